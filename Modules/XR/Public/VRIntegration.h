// The platform's optional VR integration classes, as the player publishes them: each loads a VR
// library's function table by library name. Null entries (the default) load nothing.
#pragma once

struct VRIntegrationFunctions
{
    // (function table, library name): 1 when the table was filled.
    int (*loadVuforiaPlugin)(void* table, void* libraryName) = nullptr;
    int (*loadCardboardPlugin)(void* table, void* libraryName) = nullptr;
    void (*setCardboardTransitionViewEnabled)(bool enabled) = nullptr;
    void (*notifyCardboardEnableStatus)(bool enabled) = nullptr;
};

const VRIntegrationFunctions& GetVRIntegrationFunctions();
void SetVRIntegrationFunctions(const VRIntegrationFunctions& functions);
