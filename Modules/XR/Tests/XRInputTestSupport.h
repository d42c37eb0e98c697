// Test support for the XR input tests: the test provider's input devices, a listener that records
// what the hub tells it, and an input subsystem of the test provider made and initialised.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "Modules/XR/Subsystems/Input/XRInputSubsystem.h"
#include "Modules/XR/Tests/XRTestSupport.h"
#include "Modules/XR/XRCallbacks.h"

// Short names of the feature types for device tables.
constexpr uint32_t kXRBinary = kLudexXRInputFeatureTypeBinary;
constexpr uint32_t kXRDiscrete = kLudexXRInputFeatureTypeDiscreteStates;
constexpr uint32_t kXRAxis1D = kLudexXRInputFeatureTypeAxis1D;
constexpr uint32_t kXRAxis2D = kLudexXRInputFeatureTypeAxis2D;
constexpr uint32_t kXRAxis3D = kLudexXRInputFeatureTypeAxis3D;
constexpr uint32_t kXRRotation = kLudexXRInputFeatureTypeRotation;

struct XRTestFeatureDesc
{
    const char* name;
    uint32_t type;
    const char* usage;
    float values[4];
    uint32_t customSize = 0;
};

// Adds (or replaces) a device the test provider describes when it connects.
inline XRTestInputDevice& AddXRTestInputDevice(XRTestProviderState& state, uint32_t id, const char* name, uint32_t role,
    const std::vector<XRTestFeatureDesc>& features, const char* serial = "SN-1")
{
    XRTestInputDevice* device = nullptr;
    for (int i = 0; i < state.inputDeviceCount; ++i)
        if (state.inputDevices[i].id == id)
            device = &state.inputDevices[i];
    if (device == nullptr)
        device = &state.inputDevices[state.inputDeviceCount++];
    *device = {};
    device->id = id;
    std::snprintf(device->name, sizeof(device->name), "%s", name);
    std::snprintf(device->manufacturer, sizeof(device->manufacturer), "%s", "Ludex Test");
    std::snprintf(device->serial, sizeof(device->serial), "%s", serial);
    device->role = role;
    for (const XRTestFeatureDesc& desc : features)
    {
        XRTestInputFeature& feature = device->features[device->featureCount++];
        std::snprintf(feature.name, sizeof(feature.name), "%s", desc.name);
        feature.type = desc.type;
        feature.customSize = desc.customSize;
        std::snprintf(feature.usages[0], sizeof(feature.usages[0]), "%s", desc.usage ? desc.usage : "");
        std::memcpy(feature.values, desc.values, sizeof(feature.values));
    }
    return *device;
}

// The feature of that name on a test device (to change its values between frames).
inline XRTestInputFeature& XRTestFeature(XRTestInputDevice& device, const char* name)
{
    for (int i = 0; i < device.featureCount; ++i)
        if (std::strcmp(device.features[i].name, name) == 0)
            return device.features[i];
    return device.features[0];
}

class XRRecordingInputListener : public IXRInputSubsystemListener
{
public:
    XRRecordingInputListener() { JoinHub(); }
    ~XRRecordingInputListener() override { LeaveHub(); }
    void OnDeviceConnected(const XRInputDeviceRecord* device) override
    {
        events.push_back("+" + std::string(device ? device->definition.deviceName.c_str() : "null"));
    }
    void OnDeviceDisconnected(const XRInputDeviceRecord* device) override
    {
        events.push_back("-" + std::string(device ? device->definition.deviceName.c_str() : "null"));
    }
    void Update(uint32_t updateType) override { ++updates[updateType & 1]; }
    void Reset() override { ++resets; }

    std::vector<std::string> events;
    int updates[2] = {};
    int resets = 0;
};

// The test provider's plug-in folder, its "TestInput" subsystem created and initialised, and the
// provider's state; the subsystem is destroyed with the folder.
class XRTestInputRig
{
public:
    explicit XRTestInputRig(const std::string& extraInput = "", bool useOldTable = false)
    {
        std::string manifest = XRTestProviderManifest();
        if (!extraInput.empty())
            manifest.replace(manifest.find("{\"id\":\"TestInput\"}"), std::strlen("{\"id\":\"TestInput\"}"),
                "{\"id\":\"TestInput\"," + extraInput + "}");
        folder = plugins.Add("provider", manifest, "XRTestProvider");
        XRSubsystemManager::RegisterInterfacesAndDiscover();
        XRSubsystemManager& manager = GetXRSubsystemManager();
        XRSubsystemDescriptor* descriptor = manager.FindNativeDescriptor("TestInput");
        if (descriptor == nullptr)
            return;
        // Loading the library happens when the first subsystem is created; steer the provider
        // before that by loading it here.
        if (useOldTable)
        {
            descriptor->plugin->library.Load(descriptor->plugin->libraryName, descriptor->plugin->GetFolder());
            if (XRTestProviderState* loaded = XRPluginFolder::ProviderState(folder, "XRTestProvider"))
                loaded->inputUseOldTable = 1;
        }
        input = static_cast<XRInputSubsystem*>(manager.CreateSubsystem(descriptor));
        state = XRPluginFolder::ProviderState(folder, "XRTestProvider");
    }

    // Runs one frame's two input updates.
    static void Frame()
    {
        XRUpdateStep();
        XRFrameStartedStep();
    }

    XRPluginFolder plugins;
    std::string folder;
    XRInputSubsystem* input = nullptr;
    XRTestProviderState* state = nullptr;
};
