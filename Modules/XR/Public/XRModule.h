// What the player hands the XR module: the platform's optional VR integration classes, each of which
// loads a VR library's function table by library name. Until the player installs its object a
// do-nothing one stands in, which loads nothing.
#pragma once

class IVRIntegration
{
public:
    IVRIntegration() = default;
    IVRIntegration(const IVRIntegration&) = delete;
    IVRIntegration& operator=(const IVRIntegration&) = delete;

    // (function table, library name): 1 when the table was filled.
    virtual int LoadVuforiaPlugin(void* table, void* libraryName) = 0;
    virtual int LoadCardboardPlugin(void* table, void* libraryName) = 0;
    virtual void SetCardboardTransitionViewEnabled(bool enabled) = 0;
    virtual void NotifyCardboardEnableStatus(bool enabled) = 0;

protected:
    // Integrations are static objects: nothing is destroyed at exit.
    ~IVRIntegration() = default;
};

IVRIntegration& GetVRIntegration();
// Installs the player's integration; null puts the do-nothing one back.
void SetVRIntegration(IVRIntegration* integration);
