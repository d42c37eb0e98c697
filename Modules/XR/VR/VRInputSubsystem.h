// Makes the devices of a legacy VR provider XR input devices: the headset, every node owner and
// every controller the provider reports, their feature values written each frame, and device
// commands (haptics, recentring) routed back to the provider. One instance per process.
#pragma once

#include <cstdint>

#include "Modules/XR/Subsystems/Input/XRInputSubsystem.h"
#include "Modules/XR/VR/VRDeviceData.h"

class VRHapticBuffers;
struct VRDeviceDefinition;

// Position, rotation, velocity, angular velocity, acceleration, angular acceleration.
constexpr int kVRPoseFeatureCount = 6;

struct VRInputDevice
{
    explicit VRInputDevice(uint32_t providerId, const LudexXRInputDeviceDefinition& definition);

    uint32_t id;
    XRInputDeviceRecord record;
    bool updated = false;
    int32_t deviceFeatures[kVRPoseFeatureCount];
    int32_t leftEyeFeatures[kVRPoseFeatureCount];
    int32_t rightEyeFeatures[kVRPoseFeatureCount];
    int32_t centerEyeFeatures[kVRPoseFeatureCount];
    int32_t trackingStateFeature;
    int32_t isTrackedFeature;
};

// Device command codes of HandleEvent.
constexpr uint32_t kVRCommandHapticCapabilities = 0x58484330u;
constexpr uint32_t kVRCommandHapticImpulse = 0x58484930u;
constexpr uint32_t kVRCommandHapticState = 0x58485330u;
constexpr uint32_t kVRCommandHapticStop = 0x58485354u;
constexpr uint32_t kVRCommandHapticBuffer = 0x58485530u;
constexpr uint32_t kVRCommandRecenter = 0x58524330u;
constexpr uint32_t kVRHapticBufferLimit = 4096;

class VRInputSubsystem final : public IXRInputSubsystem
{
public:
    VRInputSubsystem() = default;
    ~VRInputSubsystem();
    VRInputSubsystem(const VRInputSubsystem&) = delete;
    VRInputSubsystem& operator=(const VRInputSubsystem&) = delete;

    static VRInputSubsystem& Get();

    void Initialize(const VRDeviceDefinition* definition, VRDeviceData* data, VRHapticBuffers* haptics);
    void Shutdown();
    void UpdateNodes(const VRNodeState* nodes, int32_t count);
    void UpdateControllers(const VRControllerState* controllers, int32_t count);
    void SyncConnection();

    void Update(uint32_t updateType) override;
    // 0 handled, 1 not handled, 2 payload too large.
    int32_t HandleEvent(uint32_t eventType, uint64_t deviceId, void* buffer, uint32_t size) override;
    XRInputDeviceRecord* TryGetDevice(uint64_t deviceId) override;
    dynamic_array<uint64_t> GetDeviceIds() override;
    XRInputDeviceRecord* GetDevice(uint64_t deviceId) override;
    const char* GetDescriptorId() override { return nullptr; }
    int32_t QueryDeviceStateAtTime(uint64_t, int64_t) override { return 3; }

    int32_t GetSubsystemId() const { return m_SubsystemId; }
    const dynamic_array<VRInputDevice*>& GetDevices() const { return m_Devices; }

private:
    VRInputDevice* FindDevice(uint32_t providerId) const;
    VRInputDevice* AddDevice(uint32_t providerId, const LudexXRInputDeviceDefinition& definition);
    void DestroyDevices();
    int32_t HandleHapticCommand(uint32_t code, uint32_t providerId, uint8_t* payload, uint32_t size);

    bool m_Connected = true;
    int32_t m_SubsystemId = -1;
    dynamic_array<VRInputDevice*> m_Devices{kMemVR};
    bool m_NodesUpdated = false;
    VRHapticBuffers* m_Haptics = nullptr;
    VRDeviceData* m_DeviceData = nullptr;
};
