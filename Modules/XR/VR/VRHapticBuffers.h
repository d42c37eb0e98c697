// Haptics of the devices of a legacy VR provider: each device's capabilities and one sample queue
// per channel, fed to the provider a chunk at a time as the device has room.
#pragma once

#include <cstdint>
#include <map>

#include "Modules/XR/VR/VRDeviceData.h"
#include "Runtime/Utilities/dynamic_array.h"

struct VRHapticChannel
{
    dynamic_array<uint8_t> samples{kMemVR};
    uint32_t writeEnd = 0;
    uint32_t readPos = 0;
};

struct VRHapticDevice
{
    VRHapticCapabilities capabilities = {};
    dynamic_array<VRHapticChannel> channels{kMemVR};
    bool hasPendingSamples = false;
};

// What GetChannelBuffer copies out.
struct VRHapticChannelBuffer
{
    dynamic_array<uint8_t> samples{kMemVR};
    uint32_t writeEnd = 0;
};

class VRHapticBuffers
{
public:
    explicit VRHapticBuffers(VRDeviceData* data) : m_DeviceData(data) {}

    // False when the provider knows no haptics for the device.
    bool RefreshCapabilities(int32_t deviceId);
    bool SendImpulse(int32_t deviceId, uint32_t channel, float amplitude, float duration);
    bool SendBuffer(int32_t deviceId, uint32_t channel, const uint8_t* bytes, uint32_t length);
    bool GetCapabilities(int32_t deviceId, VRHapticCapabilities& out) const;
    bool GetChannelBuffer(int32_t deviceId, uint32_t channel, VRHapticChannelBuffer& out) const;
    // Sends every queued channel as far as the device has room.
    void Flush();
    uint32_t GetChunkSize(int32_t deviceId, uint32_t channel) const;
    void Stop(int32_t deviceId);

private:
    VRHapticChannel* FindChannel(int32_t deviceId, uint32_t channel);

    std::map<int32_t, VRHapticDevice> m_Devices;
    VRDeviceData* m_DeviceData;
};
