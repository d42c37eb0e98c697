// The choice of VR device: the registry of device definitions providers register by name, the
// ordered list of names to try (build settings and the "vrmode" argument), and the loading,
// initialising, unloading and re-loading of the one current VRDevice.
#pragma once

#include <map>
#include <vector>

#include "Modules/XR/VR/VRDeviceData.h"
#include "Runtime/Core/Containers/String.h"

class AwakeFromLoadQueue;
class VRDevice;

struct VRDeviceSettings
{
    float renderScale = 1.0f;
    float renderViewportScale = 1.0f;
};

class VRModule
{
public:
    VRModule() = default;
    VRModule(const VRModule&) = delete;
    VRModule& operator=(const VRModule&) = delete;

    // Null before CreateVRModule and after DestroyVRModule.
    static VRModule* Get();

    static std::vector<core::string> BuildDeviceList();
    void LoadDevice(const std::vector<core::string>& names, bool initialise);
    void UnloadDevice();
    void EnsureDeviceInitialized();
    // Queues a load for the next Update; nothing when the module does not exist.
    static void RequestDeviceLoad(const std::vector<core::string>& names, bool enable, bool warnIfAlreadyLoaded);
    void Update();
    void PollApplicationQuit();
    void NotifyDeviceLoaded();
    static void LoadInitialDevice();
    // The scene-loaded callback: a single load resets the tracked nodes; first-scene and additive
    // loads keep them.
    static void OnSceneLoaded(int32_t scene, AwakeFromLoadQueue& loadedObjects, int32_t loadMode);

    const core::string& GetLoadedDeviceName() const { return m_LoadedDeviceName; }
    bool IsDeviceInitialized() const { return m_DeviceInitialized; }
    bool IsLoadRequested() const { return m_LoadRequested; }

private:
    bool m_LoadRequested = false;
    bool m_EnableRequested = false;
    std::vector<core::string> m_RequestedDevices;
    core::string m_LoadedDeviceName = "None";
    bool m_DeviceInitialized = false;
    bool m_NotifyPending = false;
    std::map<core::string, VRDeviceSettings> m_DeviceSettings;
    bool m_WarnIfAlreadyLoaded = false;
    float m_SavedTargetFrameRate = 0.0f;
};

void CreateVRModule();
void DestroyVRModule();

// The registry. Registration is ignored unless the build settings list the name (any case); a
// later registration of a name replaces the earlier one.
void RegisterVRDevice(VRDeviceDefinition definition);
const VRDeviceDefinition* FindVRDeviceDefinition(const char* name);
// The definitions in registration order.
const std::vector<VRDeviceDefinition>& GetVRDeviceDefinitions();
void ClearVRDeviceRegistry();
// Publishes the registration table in the plug-in interface registry (once) and registers through
// it "cardboard", "Vuforia" and then the "None" definition.
void RegisterBuiltInVRDevices();
const VRDeviceRegistrationInterface& GetVRDeviceRegistrationInterface();

// The internal call "LudexEngine.XR.XRSettings::get_enabled": false without a device.
bool XRSettingsGetEnabled();

// The current VR device when it is a loaded device (not a shim).
VRDevice* GetLoadedVRDevice();
