// What the input backend asks of a registered device.
#pragma once

#include <cstdint>

class InputDeviceCallbacks
{
public:
    virtual ~InputDeviceCallbacks() {}
    // A device command by four-character code; the backend never sends one.
    virtual int64_t DeviceCommand(int32_t /*deviceId*/, uint32_t /*code*/, void* /*data*/) { return -1; }
    // Asked once at registration.
    virtual bool WantsPolling(int32_t /*deviceId*/) { return false; }
    // Called from the polling thread with a platform time stamp in ticks.
    virtual void Poll(uint64_t /*timestamp*/) {}
};
