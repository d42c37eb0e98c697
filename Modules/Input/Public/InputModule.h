// The input module as platform device code sees it. Until the module installs its object (and
// again after clean-up) the getter answers a do-nothing object, so callers never check for null.
#pragma once

#include <cstdint>

#include "Modules/Input/Public/InputDevice.h"

class IInput
{
public:
    IInput() = default;
    IInput(const IInput&) = delete;
    IInput& operator=(const IInput&) = delete;
    virtual ~IInput() {}

    virtual void Initialize() = 0;
    virtual void Shutdown() = 0;
    // Seconds on the input system's time base.
    virtual double GetCurrentTime() = 0;
    // An event of 8 to 1024 bytes; its id is set in place. False when it was dropped.
    virtual bool QueueEvent(InputEventHeader* event) = 0;
    // A command for a registered device (scripts send them through the core); -1 when not handled.
    virtual int64_t DeviceCommand(int32_t deviceId, uint32_t code, void* buffer, int32_t bufferSize) = 0;
    virtual void DeviceConfigurationChanged(int32_t deviceId, double time) = 0;
    // False when the event was not queued.
    virtual bool QueueValueEvent(uint32_t type, int32_t deviceId, int32_t value, double time) = 0;
    virtual void RemoveDevice(int32_t deviceId, double time) = 0;
    // The new device's id, 0 when none was registered. The description's capabilities are not
    // written.
    virtual int32_t RegisterDevice(const InputDeviceDescription& description, InputDeviceCallbacks* callbacks) = 0;
    // The JSON description is registered unchanged.
    virtual int32_t RegisterDevice(const char* descriptionJSON, InputDeviceCallbacks* callbacks) = 0;
    virtual int32_t RegisterDeviceWithCapabilities(const InputDeviceDescription& description,
        InputDeviceCallbacks* callbacks) = 0;
};

IInput& GetInputModule();
// Installs the module's object; null puts the do-nothing one back.
void SetInputModule(IInput* module);
