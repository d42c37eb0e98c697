/*
 * Mirrors each accepted XR device of the hub as a device of the input module. A connection builds
 * a mirror, which prepares a reusable state event and registers itself with a JSON description;
 * each hub update then compares the live state with that event's body and queues it on a change.
 * Commands come back through the mirror, which answers two itself and hands the rest to the hub. A
 * mirror reads the hub's record through a plain pointer, so the disconnection has to delete it
 * before the record goes.
 */
#include "Modules/XR/Subsystems/Input/XRInputToISX.h"

#include <cstring>

#include "Modules/Input/Public/InputModule.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Serialize/JSON/JSONWrite.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    // The event's size is a 16-bit field: a state that would not fit it is never sent.
    constexpr uint32_t kXRToISXMaxEventSize = 0xFFFFu;

    RuntimeStatic<XRInputToISX, true> s_XRInputToISX(kMemVR, 16, "XR", "XRInputToISX");

    // Missing settings count as off.
    bool XRToISXEnabled()
    {
        PlayerSettings* settings = GetPlayerSettingsPtr();
        return settings != nullptr && settings->enableNativePlatformBackendsForNewInputSystem;
    }

    // Copies exactly sizeof(T) bytes, so the argument's type sets the field's width; hence the
    // uint16_t casts at the callers. The caller keeps offset plus width inside the array.
    template<typename T>
    void XRToISXPut(dynamic_array<uint8_t>& bytes, size_t offset, T value)
    {
        std::memcpy(bytes.data() + offset, &value, sizeof(T));
    }

    // The id and the serial number must both agree. The mirror compares its own copies, taken at
    // connection.
    bool XRToISXSameDevice(const XRToISXDevice& device, const LudexXRInputDeviceDefinition& definition)
    {
        return device.GetXRDeviceId() == definition.deviceId && device.GetSerialNumber() == definition.serialNumber;
    }

    void XRToISXWriteFeature(JSONWrite& writer, const XRInputFeatureDefinition& feature)
    {
        writer.Transfer(feature.name, "name");
        writer.TransferWith("usageHints", 0, [&] {
            writer.GetCurrentNode()->SetArray();
            for (const XRInputFeatureUsage& usage : feature.usageHints)
                writer.TransferWith("data", 0, [&] {
                    writer.Transfer(usage.name, "content");
                    writer.Transfer(usage.id, "id");
                });
        });
        writer.Transfer(int32_t(feature.featureType), "featureType");
        writer.Transfer(feature.customSize, "customSize");
    }
}

core::string XRToISXDevice::WriteCapabilities(const LudexXRInputDeviceDefinition& definition)
{
    JSONWrite writer;
    writer.Transfer(definition.deviceName, "deviceName");
    writer.Transfer(definition.manufacturer, "manufacturer");
    writer.Transfer(definition.serialNumber, "serialNumber");
    writer.Transfer(definition.deviceRole, "deviceRole");
    // The hub index fills the high half: index 1 with provider id 5 is written as 4294967301.
    writer.Transfer(int64_t(definition.deviceId), "deviceId");
    writer.TransferWith("inputFeatures", 0, [&] {
        writer.GetCurrentNode()->SetArray();
        for (const XRInputFeatureDefinition& feature : definition.inputFeatures)
            writer.TransferWith("data", 0, [&] { XRToISXWriteFeature(writer, feature); });
    });
    writer.Transfer(definition.canQueryForDeviceStateAtTime, "CanQueryForDeviceStateAtTime");
    core::string text;
    writer.OutputToString(text, false);
    return text;
}

core::string XRToISXDevice::WriteDescription(const LudexXRInputDeviceDefinition& definition)
{
    const core::string capabilities = WriteCapabilities(definition);
    const core::string empty;
    JSONWrite writer;
    writer.Transfer(core::string("XRInputV1"), "interface");
    writer.Transfer(empty, "type");
    writer.Transfer(definition.deviceName, "product");
    writer.Transfer(definition.manufacturer, "manufacturer");
    writer.Transfer(definition.serialNumber, "serial");
    writer.Transfer(empty, "version");
    // The capabilities are JSON text inside a string value, not a nested object, so a reader has
    // to parse them a second time.
    writer.Transfer(capabilities, "capabilities");
    core::string text;
    writer.OutputToString(text, false);
    return text;
}

XRToISXDevice::XRToISXDevice(const XRInputDeviceRecord& device)
    : m_InputDeviceId(0)
    , m_XRDeviceId(device.definition.deviceId)
    , m_Device(&device)
    , m_StateEvent(kMemVR)
    , m_SerialNumber(device.definition.serialNumber)
{
    // Summed in 64 bits so a huge state size cannot wrap past the check. A 40-byte state gives 64;
    // the largest that fits is 65511 bytes. Beyond that the event stays empty: the device is still
    // registered but sends no state.
    const uint64_t total = uint64_t(kXRToISXEventHeaderSize) + device.state.size;
    if (total <= kXRToISXMaxEventSize)
    {
        m_StateEvent.resize_initialized(size_t(total), uint8_t(0));
        XRToISXPut(m_StateEvent, 0, kXRToISXStateEventType);
        XRToISXPut(m_StateEvent, 4, uint16_t(total));
        XRToISXPut(m_StateEvent, 6, uint16_t(0));
        XRToISXPut(m_StateEvent, 20, kXRToISXStateFormat);
    }
    m_InputDeviceId = GetInputModule().RegisterDevice(WriteDescription(device.definition).c_str(), this);
    // The id is known only after registration, so the header is built with 0 and patched here.
    if (!m_StateEvent.empty())
        XRToISXPut(m_StateEvent, 6, uint16_t(m_InputDeviceId));
}

XRToISXDevice::~XRToISXDevice()
{
    if (m_InputDeviceId != 0)
        GetInputModule().RemoveDevice(m_InputDeviceId, -1.0);
}

void XRToISXDevice::QueueStateEvent()
{
    if (m_StateEvent.empty())
        return;
    XRToISXPut(m_StateEvent, 8, GetInputModule().GetCurrentTime());
    GetInputModule().QueueEvent(reinterpret_cast<InputEventHeader*>(m_StateEvent.data()));
}

void XRToISXDevice::SendState()
{
    const XRInputDeviceState& state = m_Device->state;
    const size_t body = m_StateEvent.size() > kXRToISXEventHeaderSize
        ? m_StateEvent.size() - kXRToISXEventHeaderSize
        : 0;
    // The body was sized at construction; a state of another length is skipped, which keeps the
    // compare and the copy inside both buffers.
    if (state.buffer == nullptr || body == 0 || state.size != body)
        return;
    uint8_t* target = m_StateEvent.data() + kXRToISXEventHeaderSize;
    // The body doubles as the record of what was last sent. It starts zeroed, so a device whose
    // state is all zeros sends nothing until some byte changes.
    if (std::memcmp(target, state.buffer, body) == 0)
        return;
    std::memcpy(target, state.buffer, body);
    QueueStateEvent();
}

int64_t XRToISXDevice::IOCTL(uint32_t code, void* buffer, int32_t size)
{
    if (code == kXRToISXQueryEnabledCommand)
    {
        if (size != 1 || buffer == nullptr)
            return -1;
        *static_cast<uint8_t*>(buffer) = 1;
        return 1;
    }
    if (code == kXRToISXSyncCommand)
    {
        // Repeats the last body with a new time, without reading the device again; the answer is 1
        // even when there is no event to send.
        QueueStateEvent();
        return 1;
    }
    // A negative size becomes 0 instead of wrapping to a huge unsigned length.
    const uint32_t length = size > 0 ? uint32_t(size) : 0;
    return XRInputHub::Get().HandleEvent(code, m_XRDeviceId, buffer, length) == kLudexXRSuccess ? 1 : -1;
}

XRInputToISX::XRInputToISX() : m_Devices(kMemVR)
{
    JoinHub();
}

XRInputToISX::~XRInputToISX()
{
    // Leaving first means no hub callback can reach the list while its mirrors are being deleted.
    LeaveHub();
    for (XRToISXDevice* device : m_Devices)
        LUDEX_DELETE(device, kMemVR);
}

XRInputToISX& XRInputToISX::Get()
{
    return *s_XRInputToISX.Get();
}

void XRInputToISX::OnDeviceConnected(const XRInputDeviceRecord* device)
{
    // The setting is read only at connection. Turning it off later leaves existing mirrors
    // running, and disconnection does not test it, so they are still removed.
    if (device == nullptr || !XRToISXEnabled())
        return;
    for (const XRToISXDevice* existing : m_Devices)
        if (XRToISXSameDevice(*existing, device->definition))
            return;
    m_Devices.push_back(LUDEX_NEW(XRToISXDevice, kMemVR)(*device));
}

void XRInputToISX::OnDeviceDisconnected(const XRInputDeviceRecord* device)
{
    if (device == nullptr)
        return;
    for (size_t i = 0; i < m_Devices.size(); ++i)
        if (XRToISXSameDevice(*m_Devices[i], device->definition))
        {
            // One match is enough, because connecting refuses a duplicate.
            LUDEX_DELETE(m_Devices[i], kMemVR);
            m_Devices.erase(m_Devices.begin() + i);
            return;
        }
}

void XRInputToISX::Update(uint32_t)
{
    for (XRToISXDevice* device : m_Devices)
        device->SendState();
}
