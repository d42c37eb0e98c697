// Every connected XR input device as a device of the new input system's backend, while the player
// setting asks for native backends: a JSON description with the features as its capabilities, the
// device state sent as state events when its bytes change, and commands answered or passed on.
#pragma once

#include "Modules/Input/Public/InputDevice.h"
#include "Modules/XR/Subsystems/Input/XRInputSubsystem.h"

// The header of the state events: type, size, device id, time, event id, state format.
constexpr uint32_t kXRToISXStateEventType = kInputEventState;
constexpr uint32_t kXRToISXStateFormat = 0x58525330u;  // XRS0
constexpr uint32_t kXRToISXEventHeaderSize = 24;
constexpr uint32_t kXRToISXQueryEnabledCommand = 0x51524942u;
constexpr uint32_t kXRToISXSyncCommand = 0x53594E43u;

class XRToISXDevice final : public InputDeviceCallbacks
{
public:
    explicit XRToISXDevice(const XRInputDeviceRecord& device);
    ~XRToISXDevice() override;
    XRToISXDevice(const XRToISXDevice&) = delete;
    XRToISXDevice& operator=(const XRToISXDevice&) = delete;

    int64_t IOCTL(uint32_t code, void* buffer, int32_t size);
    // The backend's commands for the device.
    int64_t DeviceCommand(int32_t, uint32_t code, void* buffer, int32_t bufferSize) override
    {
        return IOCTL(code, buffer, bufferSize);
    }

    // Sends the state when its bytes differ from the last event's body.
    void SendState();

    int32_t GetInputDeviceId() const { return m_InputDeviceId; }
    uint64_t GetXRDeviceId() const { return m_XRDeviceId; }
    const core::string& GetSerialNumber() const { return m_SerialNumber; }
    const dynamic_array<uint8_t>& GetStateEvent() const { return m_StateEvent; }

    // The description and its capabilities text, compact JSON.
    static core::string WriteDescription(const LudexXRInputDeviceDefinition& definition);
    static core::string WriteCapabilities(const LudexXRInputDeviceDefinition& definition);

private:
    void QueueStateEvent();

    int32_t m_InputDeviceId;
    uint64_t m_XRDeviceId;
    const XRInputDeviceRecord* m_Device;
    dynamic_array<uint8_t> m_StateEvent;
    core::string m_SerialNumber;
};

class XRInputToISX final : public IXRInputSubsystemListener
{
public:
    XRInputToISX();
    ~XRInputToISX() override;
    static XRInputToISX& Get();

    void OnDeviceConnected(const XRInputDeviceRecord* device) override;
    void OnDeviceDisconnected(const XRInputDeviceRecord* device) override;
    void Update(uint32_t updateType) override;

    const dynamic_array<XRToISXDevice*>& GetDevices() const { return m_Devices; }

private:
    dynamic_array<XRToISXDevice*> m_Devices;
};
