// The input module's interface as platform device code sees it. The module publishes its object
// when it initialises and clears it at clean-up; until then the getter answers null.
#pragma once

#include <cstdint>

struct InputEventHeader;
struct InputDeviceDescription;
class InputDeviceCallbacks;

class IInput
{
public:
    virtual ~IInput() {}
    virtual void Initialize() = 0;
    virtual void Shutdown() = 0;
    virtual void DeviceConfigurationChanged(int32_t deviceId, double time) = 0;
    virtual double GetCurrentTime() = 0;
    virtual void Unused(int32_t) = 0;
    virtual bool QueueEvent(InputEventHeader* event) = 0;
    virtual bool QueueValueEvent(uint32_t type, int32_t deviceId, int32_t value, double time) = 0;
    virtual void RemoveDevice(int32_t deviceId, double time) = 0;
    // The description's capabilities are not written.
    virtual int32_t RegisterDevice(const InputDeviceDescription& description, InputDeviceCallbacks* callbacks) = 0;
    // The JSON description is registered unchanged.
    virtual int32_t RegisterDevice(const char* descriptionJSON, InputDeviceCallbacks* callbacks) = 0;
    virtual int32_t RegisterDeviceWithCapabilities(const InputDeviceDescription& description,
        InputDeviceCallbacks* callbacks) = 0;
};

IInput* GetInputModule();
void SetInputModule(IInput* module);
