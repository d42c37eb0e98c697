// Listeners of the XR input hub that older engine code and scripts understand: devices mapped onto
// legacy joysticks, connection events for scripts, and the definitions of devices that went away.
#pragma once

#include "Modules/XR/Subsystems/Input/XRInputSubsystem.h"

struct XRJoystickMapping
{
    int32_t featureIndex;
    int32_t featureType;  // 1 binary, 3 one axis, 4 two axes
    int32_t first;        // joystick axis, or joystick button for binary features
    int32_t second;       // second axis of a two-axis feature, -1 otherwise
    bool invertSecond;
    float triggerWeight;
};
static_assert(sizeof(XRJoystickMapping) == 24, "joystick mapping");

class XRInputManager final : public IXRInputSubsystemListener
{
public:
    static constexpr int kButtonCount = 20;

    XRInputManager();
    ~XRInputManager() override;
    static XRInputManager& Get();

    void Reset() override;
    void OnDeviceConnected(const XRInputDeviceRecord* device) override;
    void OnDeviceDisconnected(const XRInputDeviceRecord* device) override;
    void Update(uint32_t updateType) override;

    struct DeviceEntry
    {
        uint64_t deviceId;
        const XRInputDeviceRecord* device;
        dynamic_array<XRJoystickMapping> mappings{kMemVR};
    };
    const dynamic_array<DeviceEntry>& GetDevices() const { return m_Devices; }

private:
    void WriteJoysticks();

    dynamic_array<DeviceEntry> m_Devices;
    uint8_t m_CombinedButtons[kButtonCount][2];
    int32_t m_CurrentBuffer;
};

class XRInputDevices final : public IXRInputSubsystemListener
{
public:
    XRInputDevices();
    ~XRInputDevices() override;
    static XRInputDevices& Get();

    void OnDeviceConnected(const XRInputDeviceRecord* device) override;
    void OnDeviceDisconnected(const XRInputDeviceRecord* device) override;
    void Update(uint32_t updateType) override;

    struct ConnectionEvent
    {
        uint8_t connected;
        uint64_t deviceId;
    };
    const dynamic_array<ConnectionEvent>& GetQueuedEvents() const { return m_Events; }

private:
    void Deliver();

    void* m_Class;
    void* m_Method;
    dynamic_array<ConnectionEvent> m_Events;
};

class XRDisconnectedDeviceInfo final : public IXRInputSubsystemListener
{
public:
    XRDisconnectedDeviceInfo();
    ~XRDisconnectedDeviceInfo() override;
    static XRDisconnectedDeviceInfo& Get();

    void OnDeviceConnected(const XRInputDeviceRecord* device) override;
    void OnDeviceDisconnected(const XRInputDeviceRecord* device) override;
    void Update(uint32_t) override {}

    // The kept definition of a device that went away, or null.
    const LudexXRInputDeviceDefinition* Find(uint64_t deviceId) const;

private:
    dynamic_array<LudexXRInputDeviceDefinition> m_Definitions;
};
