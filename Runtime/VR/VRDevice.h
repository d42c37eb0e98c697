// The VR device as the graphics code sees it. None is built in: the getter answers null until a
// device installs itself.
#pragma once

class IVRDevice
{
public:
    virtual ~IVRDevice() {}
    // Whether the device is running.
    virtual bool GetActive() const = 0;
    // The display's multisample count or v-sync changed: the device refreshes its display.
    virtual void DisplaySettingsChanged() = 0;
};

IVRDevice* GetVRDevice();
void SetVRDevice(IVRDevice* device);
