/*
 * Queues haptic samples for each device channel and hands them to the provider's callbacks piece
 * by piece. RefreshCapabilities has to succeed for a device before anything can be sent to it,
 * because that call creates its channels. SendImpulse and SendBuffer then replace a channel's
 * queue, Flush moves each queue forward by at most what GetChunkSize allows, and Stop rewinds the
 * queues. The samples from readPos up to writeEnd are the ones still to be sent.
 */
#include "Modules/XR/VR/VRHapticBuffers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    constexpr uint32_t kVRMaxImpulseSamples = 1u << 24;
}

// Each refusal comes before m_Devices is indexed, so a failed call leaves the table as it was.
bool VRHapticBuffers::RefreshCapabilities(int32_t deviceId)
{
    if (m_DeviceData->getHapticCapabilities == nullptr)
        return false;
    VRHapticCapabilities capabilities = {};
    if (!m_DeviceData->getHapticCapabilities(deviceId, &capabilities))
        return false;
    if (!capabilities.supportsImpulse && !capabilities.supportsBuffer)
        return false;
    VRHapticDevice& device = m_Devices[deviceId];
    for (uint32_t i = 0; i < capabilities.numChannels; ++i)
    {
        VRHapticChannel& channel = device.channels.emplace_back();
        // A device with impulse support alone still gets its channels, since SendImpulse looks one
        // up first, but Flush skips it and no storage is reserved.
        if (capabilities.supportsBuffer)
            channel.samples.reserve(capabilities.bufferMaxSize);
    }
    device.hasPendingSamples = false;
    device.capabilities = capabilities;
    return true;
}

// The pointer leads into the device's channel array, so it must not be kept across a change to
// that array. With 2 channels, index 2 already gives null.
VRHapticChannel* VRHapticBuffers::FindChannel(int32_t deviceId, uint32_t channel)
{
    auto found = m_Devices.find(deviceId);
    if (found == m_Devices.end() || channel >= found->second.channels.size())
        return nullptr;
    return &found->second.channels[channel];
}

bool VRHapticBuffers::SendImpulse(int32_t deviceId, uint32_t channel, float amplitude, float duration)
{
    // NaN is refused too: it has no sample count or sample value.
    if (!(amplitude >= 0.0f) || !(duration >= 0.0f))
        return false;
    VRHapticChannel* queue = FindChannel(deviceId, channel);
    if (queue == nullptr)
        return false;
    // A provider with its own impulse call takes the request whole and the queue stays untouched;
    // the code below emulates the impulse with a constant run of samples.
    if (m_DeviceData->sendHapticImpulse != nullptr)
        return m_DeviceData->sendHapticImpulse(deviceId, channel, amplitude, duration);
    if (m_DeviceData->sendHapticBuffer == nullptr || m_DeviceData->getHapticCapabilities == nullptr)
        return false;
    VRHapticCapabilities capabilities = {};
    if (!m_DeviceData->getHapticCapabilities(deviceId, &capabilities))
        return false;
    // At 320 Hz, 0.25 seconds give 80 samples. A duration of 0 gives none, which empties the queue
    // and still returns true.
    const double samples = double(capabilities.bufferFrequencyHz) * double(duration);
    // An impulse of more samples than any device plays is refused rather than queued byte by byte.
    if (samples > double(kVRMaxImpulseSamples))
        return false;
    const uint32_t length = uint32_t(samples);
    // The low byte taken in floating point: an amplitude past the 64-bit range has no integer form.
    const uint8_t value = uint8_t(std::fmod(std::trunc(double(amplitude * 255.0f)), 256.0));
    // Resizing fills just the added elements, so without the clear the old samples would survive
    // at the front.
    queue->samples.clear();
    queue->samples.resize(length, value);
    queue->writeEnd = length;
    queue->readPos = 0;
    return true;
}

// The new bytes replace whatever the channel still had to play; they are copied, so the caller may
// free its buffer afterwards.
bool VRHapticBuffers::SendBuffer(int32_t deviceId, uint32_t channel, const uint8_t* bytes, uint32_t length)
{
    if (bytes == nullptr || length == 0)
        return false;
    VRHapticChannel* queue = FindChannel(deviceId, channel);
    if (queue == nullptr)
        return false;
    queue->samples.assign(bytes, bytes + length);
    queue->writeEnd = length;
    queue->readPos = 0;
    return true;
}

bool VRHapticBuffers::GetCapabilities(int32_t deviceId, VRHapticCapabilities& out) const
{
    auto found = m_Devices.find(deviceId);
    if (found == m_Devices.end())
        return false;
    out = found->second.capabilities;
    return true;
}

bool VRHapticBuffers::GetChannelBuffer(int32_t deviceId, uint32_t channel, VRHapticChannelBuffer& out) const
{
    auto found = m_Devices.find(deviceId);
    if (found == m_Devices.end() || channel >= found->second.channels.size())
        return false;
    const VRHapticChannel& queue = found->second.channels[channel];
    // Copies from the start of the queue, including samples already sent. Stop sets writeEnd to 0
    // without shrinking the storage, so the array's own size would be the wrong length here.
    out.samples.assign(queue.samples.begin(),
        queue.samples.begin() + std::min<size_t>(queue.writeEnd, queue.samples.size()));
    out.writeEnd = queue.writeEnd;
    return true;
}

// Tops the device up to its optimal fill, limited by its free room. With an optimal size of 20, 5
// queued and 10 available, 15 are wanted and 10 returned; with 30 queued the result is 0. If the
// provider has no state callback, the zeroed state also gives 0.
uint32_t VRHapticBuffers::GetChunkSize(int32_t deviceId, uint32_t channel) const
{
    VRHapticBufferState state = {};
    if (m_DeviceData->getHapticBufferState != nullptr)
        m_DeviceData->getHapticBufferState(deviceId, channel, &state);
    auto found = m_Devices.find(deviceId);
    if (found == m_Devices.end())
        return 0;
    // Signed 64-bit arithmetic lets the difference go below zero and be raised to 0, where
    // unsigned arithmetic would wrap to a huge count.
    const int64_t wanted = std::max<int64_t>(
        int64_t(found->second.capabilities.bufferOptimalSize) - state.samplesQueued, 0);
    return uint32_t(std::min<int64_t>(state.samplesAvailable, wanted));
}

void VRHapticBuffers::Flush()
{
    dynamic_array<uint8_t> scratch;
    for (auto& [deviceId, device] : m_Devices)
    {
        if (!device.capabilities.supportsBuffer)
            continue;
        bool sent = false;
        for (uint32_t j = 0; j < device.channels.size(); ++j)
        {
            VRHapticChannel& channel = device.channels[j];
            if (channel.readPos >= channel.writeEnd)
                continue;
            // A channel with samples left counts as pending even when the device has no room this
            // frame, so that Stop still drops what it holds.
            const uint32_t n = std::min(channel.writeEnd - channel.readPos, GetChunkSize(deviceId, j));
            scratch.assign(channel.samples.begin() + channel.readPos, channel.samples.begin() + channel.readPos + n);
            channel.readPos += n;
            sent = true;
            if (m_DeviceData->sendHapticBuffer != nullptr)
                m_DeviceData->sendHapticBuffer(deviceId, j, scratch.data(), n);
        }
        // Stop reads this flag to decide whether to rewind the channels. It is rewritten on each
        // pass, so it turns false on the first Flush that finds every channel played out.
        device.hasPendingSamples = sent;
    }
}

void VRHapticBuffers::Stop(int32_t deviceId)
{
    auto found = m_Devices.find(deviceId);
    if (found == m_Devices.end())
        return;
    VRHapticDevice& device = found->second;
    if (device.capabilities.supportsBuffer && device.hasPendingSamples)
        for (VRHapticChannel& channel : device.channels)
            channel.writeEnd = channel.readPos = 0;
    device.hasPendingSamples = false;
    if (m_DeviceData->stopHaptics != nullptr)
        m_DeviceData->stopHaptics(deviceId);
}
