// What platform device code needs to feed the event-based input system: the event header, the
// device description and the callbacks a device may register with.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"

// Every event starts with this 20-byte little-endian header.
#pragma pack(push, 4)
struct InputEventHeader
{
    uint32_t type;         // four-character code, first character in the most significant byte
    uint16_t sizeInBytes;  // whole event, header included
    uint16_t deviceId;
    double time;      // seconds on the start-up clock
    int32_t eventId;  // set when queued
};
#pragma pack(pop)
static_assert(sizeof(InputEventHeader) == 20, "the event header is 20 bytes");

constexpr uint32_t InputFourCC(char a, char b, char c, char d)
{
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
        uint32_t(uint8_t(d));
}
constexpr uint32_t kInputEventState = InputFourCC('S', 'T', 'A', 'T');
constexpr int32_t kInputMaxEventSize = 1024;

class InputDeviceCallbacks
{
public:
    virtual ~InputDeviceCallbacks() {}
    // A device command by four-character code with its buffer: 1 handled, -1 not handled.
    virtual int64_t DeviceCommand(int32_t /*deviceId*/, uint32_t /*code*/, void* /*buffer*/, int32_t /*bufferSize*/)
    {
        return -1;
    }
    // Asked once at registration.
    virtual bool WantsPolling(int32_t /*deviceId*/) { return false; }
    // Called from the polling thread with a platform time stamp in ticks.
    virtual void Poll(uint64_t /*timestamp*/) {}
};

struct InputDeviceDescription
{
    core::string interfaceName;
    core::string type;
    core::string product;
    core::string manufacturer;
    core::string serial;
    core::string version;
    core::string capabilities;  // written only by the seven-string registration
};
