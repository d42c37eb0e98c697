// Optional VR integration classes, found by name at run time. Each call does nothing (or answers
// 0) when the class or the selector is missing; none is present in this player.
#pragma once

// 1 when the class exists and answers "loadPlugin" (which is then called), else 0.
int LoadPluginByClassName(const char* className);
void NotifyCardboardVREnabled(bool enabled);
int LoadCardboardPlugin(void* first, void* second);
void SetCardboardTransitionViewEnabled(bool enabled);
int LoadVuforiaPlugin(void* first, void* second);
// Installs the calls above as the XR module's VR integration.
void InstallVRIntegrationFunctions();

// The implementations the classes' selectors have.
typedef void (*VRLoadPluginFunction)();
typedef void (*VRBoolFunction)(bool value);
typedef bool (*VRLoadNamedPluginFunction)(void* first, void* second);
