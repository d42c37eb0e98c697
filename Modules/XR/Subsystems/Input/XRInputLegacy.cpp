/*
 * Carries XR devices over to three older consumers: legacy joystick and key state, a managed
 * script event, and a store of definitions for devices that have gone. The listeners join the hub
 * in their constructors, which replays the devices already connected, and leave it in their
 * destructors. Joystick mappings are worked out once at connection from static usage tables and
 * then run on each dynamic update. Script events are queued when a device comes or goes and handed
 * to managed code on a dynamic update. A record pointer may be kept just until the disconnect
 * call, since the record is deleted after it.
 */
#include "Modules/XR/Subsystems/Input/XRInputLegacy.h"

#include <algorithm>
#include <cstdio>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    const char* const kXRInputDevicesAssembly = "LudexEngine.XRModule.dll";
    // Marks a button that no device reported in a pass. It has to differ from 0 and 1, which are
    // stored for released and pressed.
    constexpr uint8_t kXRNoButtonReport = 0xFF;
    constexpr int32_t kXRAxisUsageCount = 28;

    // One default for a left- or right-handed device: the feature with this usage, if its type
    // matches, drives the targets of the device's hand. The weight, indexed by side, is the share
    // of the value that goes into the combined axis in WriteJoysticks.
    struct XRJoystickRoleRow
    {
        const char* usage;
        // Compared directly with the result of GetFeatureType, so these numbers must stay equal to
        // the feature type constants.
        int32_t type;
        int32_t left[2];
        int32_t right[2];
        bool invertSecond;
        float weight[2];
        uint32_t id;
    };

    // Targets are axis numbers for axis rows and button numbers for binary rows (left, right).
    XRJoystickRoleRow s_XRJoystickRoleRows[] = {
        {"Primary2DAxis", 4, {0, 1}, {3, 4}, true, {0, 0}, 0},
        {"DPad", 4, {5, 6}, {5, 6}, false, {0, 0}, 0},
        {"Trigger", 3, {8, -1}, {9, -1}, false, {-1.0f, 1.0f}, 0},
        {"Grip", 3, {10, -1}, {11, -1}, false, {0, 0}, 0},
        {"IndexTouch", 3, {12, -1}, {13, -1}, false, {0, 0}, 0},
        {"ThumbTouch", 3, {14, -1}, {15, -1}, false, {0, 0}, 0},
        {"Secondary2DAxis", 4, {16, 17}, {18, 19}, true, {0, 0}, 0},
        {"IndexFinger", 3, {20, -1}, {21, -1}, false, {0, 0}, 0},
        {"MiddleFinger", 3, {22, -1}, {23, -1}, false, {0, 0}, 0},
        {"RingFinger", 3, {24, -1}, {25, -1}, false, {0, 0}, 0},
        {"PinkyFinger", 3, {26, -1}, {27, -1}, false, {0, 0}, 0},
        {"PrimaryButton", 1, {2, -1}, {0, -1}, false, {0, 0}, 0},
        {"PrimaryTouch", 1, {12, -1}, {10, -1}, false, {0, 0}, 0},
        {"SecondaryButton", 1, {3, -1}, {1, -1}, false, {0, 0}, 0},
        {"SecondaryTouch", 1, {13, -1}, {11, -1}, false, {0, 0}, 0},
        {"GripButton", 1, {4, -1}, {5, -1}, false, {0, 0}, 0},
        {"TriggerButton", 1, {14, -1}, {15, -1}, false, {0, 0}, 0},
        {"MenuButton", 1, {6, -1}, {7, -1}, false, {0, 0}, 0},
        {"Primary2DAxisClick", 1, {8, -1}, {9, -1}, false, {0, 0}, 0},
        {"Primary2DAxisTouch", 1, {16, -1}, {17, -1}, false, {0, 0}, 0},
        {"Thumbrest", 1, {18, -1}, {19, -1}, false, {0, 0}, 0},
        {"2DAxisClick", 1, {8, -1}, {9, -1}, false, {0, 0}, 0},
        {"2DAxisTouch", 1, {16, -1}, {17, -1}, false, {0, 0}, 0},
    };
    uint32_t s_XRButtonUsages[XRInputManager::kButtonCount];
    uint32_t s_XRAxisUsages[kXRAxisUsageCount];  // "AxisId1" at 0

    // Runs once during static initialisation. Axis usage names count from 1 but the array from 0,
    // so AxisId5 lands in entry 4, while ButtonId5 lands in entry 5.
    const bool s_XRJoystickTablesBuilt = [] {
        char name[32];
        for (int n = 0; n < XRInputManager::kButtonCount; ++n)
        {
            std::snprintf(name, sizeof(name), "ButtonId%d", n);
            s_XRButtonUsages[n] = XRInputUsageId(name);
        }
        for (int n = 1; n <= kXRAxisUsageCount; ++n)
        {
            std::snprintf(name, sizeof(name), "AxisId%d", n);
            s_XRAxisUsages[n - 1] = XRInputUsageId(name);
        }
        for (XRJoystickRoleRow& row : s_XRJoystickRoleRows)
            row.id = XRInputUsageId(row.usage);
        return true;
    }();

    // Raised by the assembly callback and lowered by Deliver after a fresh lookup. It lives at
    // file scope because the callback is a plain function that receives no object.
    bool s_XRInputDevicesReloaded = false;
    void XRInputDevicesScriptingReloaded()
    {
        s_XRInputDevicesReloaded = true;
    }

    RuntimeStatic<XRInputManager, true> s_XRInputManager(kMemVR, 16, "XR", "XRInputManager");
    RuntimeStatic<XRInputDevices, true> s_XRInputDevices(kMemVR, 16, "XR", "XRInputDevices");
    RuntimeStatic<XRDisconnectedDeviceInfo, true> s_XRDisconnectedDeviceInfo(kMemVR, 16, "XR", "XRDisconnectedInfo");

    XRJoystickMapping XRMapping(int32_t feature, int32_t type, int32_t first, int32_t second, bool invert, float weight)
    {
        XRJoystickMapping mapping = {};
        mapping.featureIndex = feature;
        mapping.featureType = type;
        mapping.first = first;
        mapping.second = second;
        mapping.invertSecond = invert;
        mapping.triggerWeight = weight;
        return mapping;
    }

    // The mappings the default tables give a device, in table order.
    void XRBuildMappings(const LudexXRInputDeviceDefinition& definition, dynamic_array<XRJoystickMapping>& out)
    {
        for (int n = 0; n < XRInputManager::kButtonCount; ++n)
        {
            // Button usages and joystick buttons both count from 0, so ButtonId7 on a binary
            // feature becomes button 7. A feature of another type under that usage is passed over.
            const int32_t feature = FindFeatureByUsage(definition, s_XRButtonUsages[n]);
            if (feature >= 0 && GetFeatureType(definition, feature) == kLudexXRInputFeatureTypeBinary)
                out.push_back(XRMapping(feature, 1, n, -1, false, 0));
        }
        // A two-axis feature under AxisId4 drives axes 3 and 4. The last usage, AxisId28, has no
        // axis after it in the table, so its second target is -1. A usage the device lacks gets
        // type -1, which matches neither branch.
        for (int n = 1; n <= kXRAxisUsageCount; ++n)
        {
            const int32_t feature = FindFeatureByUsage(definition, s_XRAxisUsages[n - 1]);
            const int32_t type = feature >= 0 ? GetFeatureType(definition, feature) : -1;
            if (type == kLudexXRInputFeatureTypeAxis1D)
                out.push_back(XRMapping(feature, 3, n - 1, -1, false, 0));
            else if (type == kLudexXRInputFeatureTypeAxis2D)
                out.push_back(XRMapping(feature, 4, n - 1, n < kXRAxisUsageCount ? n : -1, false, 0));
        }
        const int32_t role = definition.deviceRole;
        // Devices without a hand keep just the generic button and axis mappings added above.
        if (role != kLudexXRInputDeviceRoleLeftHanded && role != kLudexXRInputDeviceRoleRightHanded)
            return;
        // Selects both targets and weight. A Trigger feature goes to axis 8 with weight -1 on a
        // left-handed device, and to axis 9 with weight 1 on a right-handed one.
        const int side = role == kLudexXRInputDeviceRoleLeftHanded ? 0 : 1;
        // These rows follow the generic mappings, so when two mappings of a device share a target,
        // the one from the later row is written last and wins on that device's own joystick.
        for (const XRJoystickRoleRow& row : s_XRJoystickRoleRows)
        {
            const int32_t feature = FindFeatureByUsage(definition, row.id);
            if (feature < 0 || GetFeatureType(definition, feature) != row.type)
                continue;
            const int32_t* targets = side == 0 ? row.left : row.right;
            out.push_back(XRMapping(feature, row.type, targets[0], targets[1], row.invertSecond, row.weight[side]));
        }
    }

    void XRSetAxis(IInputState& input, int32_t row, int32_t axis, float value)
    {
        input.SetJoystickPosition(row, axis, value);
    }
}

// --- Joystick mapping ---

XRInputManager::XRInputManager() : m_Devices(kMemVR), m_CombinedButtons(), m_CurrentBuffer(0)
{
    // The initialiser zeroes the button buffers, and zero would mean released, so the no-report
    // mark has to be put in before any update compares them.
    Reset();
    JoinHub();
}

XRInputManager::~XRInputManager()
{
    LeaveHub();
}

XRInputManager& XRInputManager::Get()
{
    return *s_XRInputManager.Get();
}

// Forgets the button reports but keeps the device list, because a hub reset does not announce
// connected devices again.
void XRInputManager::Reset()
{
    for (auto& pair : m_CombinedButtons)
        pair[0] = pair[1] = kXRNoButtonReport;
    m_CurrentBuffer = 0;
}

void XRInputManager::OnDeviceConnected(const XRInputDeviceRecord* device)
{
    // JoinHub passes on whatever FindDevice returns, which is null when the id no longer leads to
    // a device.
    if (device == nullptr)
        return;
    dynamic_array<XRJoystickMapping> mappings(kMemVR);
    XRBuildMappings(device->definition, mappings);
    // A device that maps to nothing gets no joystick, and its later disconnect finds no entry to
    // remove.
    if (mappings.empty())
        return;
    const char* name = device->definition.deviceName.c_str();
    GetJoystickIndex(name);
    SetJoystickConnected(name, true);
    DeviceEntry& entry = m_Devices.emplace_back();
    entry.deviceId = device->definition.deviceId;
    entry.device = device;
    entry.mappings.swap(mappings);
}

void XRInputManager::OnDeviceDisconnected(const XRInputDeviceRecord* device)
{
    if (device == nullptr)
        return;
    for (size_t i = 0; i < m_Devices.size(); ++i)
        if (m_Devices[i].deviceId == device->definition.deviceId)
        {
            // The name is read through the stored record pointer, so this must happen inside the
            // disconnect call, while the record still exists.
            SetJoystickConnected(m_Devices[i].device->definition.deviceName.c_str(), false);
            m_Devices.erase(m_Devices.begin() + i);
            return;
        }
}

void XRInputManager::Update(uint32_t updateType)
{
    // The before-render pass reaches this listener too and is ignored, so joystick state is
    // written in the dynamic pass alone.
    if (updateType == kLudexXRInputUpdateDynamic && !m_Devices.empty())
        WriteJoysticks();
}

// Works in three steps: axes and buttons per device, then the combined trigger axis, then the
// buttons of joystick 0, which merges the devices. A feature that cannot be read is skipped, so
// nothing is written for it in this pass.
void XRInputManager::WriteJoysticks()
{
    IInputState& input = GetInputState();
    const int current = m_CurrentBuffer, previous = 1 - m_CurrentBuffer;
    for (auto& pair : m_CombinedButtons)
        pair[current] = kXRNoButtonReport;
    bool weighted = false;
    float sum = 0;
    for (const DeviceEntry& entry : m_Devices)
    {
        const char* name = entry.device->definition.deviceName.c_str();
        // Row 0 is the merged joystick, so devices start one higher: joystick index 0 writes to
        // row 1.
        const int32_t row = GetJoystickIndex(name) + 1;
        SetJoystickConnected(name, true);
        for (const XRJoystickMapping& mapping : entry.mappings)
        {
            const uint32_t feature = uint32_t(mapping.featureIndex);
            if (mapping.featureType == kLudexXRInputFeatureTypeAxis2D)
            {
                float x = 0, y = 0;
                if (!ReadAxis2D(*entry.device, feature, x, y))
                    continue;
                XRSetAxis(input, row, mapping.first, x);
                XRSetAxis(input, row, mapping.second, mapping.invertSecond ? -y : y);
            }
            else if (mapping.featureType == kLudexXRInputFeatureTypeAxis1D)
            {
                float v = 0;
                if (!ReadAxis1D(*entry.device, feature, v))
                    continue;
                XRSetAxis(input, row, mapping.first, v);
                // Kept apart from the sum, because triggers at rest or pulled equally add up to 0,
                // and the combined axis must still be written back to 0 then.
                if (mapping.triggerWeight != 0)
                    weighted = true;
                sum += mapping.triggerWeight * v;
            }
            else
            {
                bool pressed = false;
                if (!ReadBinary(*entry.device, feature, pressed))
                    continue;
                input.SetKeyState(JoystickButtonToKey(row, mapping.first), pressed);
                uint8_t& combined = m_CombinedButtons[mapping.first][current];
                // The first report replaces the mark and later ones are ORed in, so reports of 0
                // and 1 give 1. ORing into the mark itself would leave it at 0xFF whatever was
                // reported.
                combined = combined == kXRNoButtonReport ? uint8_t(pressed) : uint8_t(combined | uint8_t(pressed));
            }
        }
    }
    if (weighted)
    {
        // Left at 0.25 and right at 1.0 give -0.25 + 1.0 = 0.75. The clamp matters when devices
        // share a side: two right triggers at 0.8 sum to 1.6 and are written as 1.
        const float combined = std::clamp(sum, -1.0f, 1.0f);
        for (const DeviceEntry& entry : m_Devices)
            XRSetAxis(input, GetJoystickIndex(entry.device->definition.deviceName.c_str()) + 1, 2, combined);
    }
    // Joystick 0 is written on a change alone. Going from 1 to the no-report mark counts as a
    // change, and as the mark is not 1, the key is released.
    for (int i = 0; i < kButtonCount; ++i)
        if (m_CombinedButtons[i][current] != m_CombinedButtons[i][previous])
            input.SetKeyState(JoystickButtonToKey(0, i), m_CombinedButtons[i][current] == 1);
    if (!IsWorldPlaying())
        input.ProcessJoystickAxes();
    // Swaps the buffers, so the reports of this pass become the ones the next pass compares with.
    m_CurrentBuffer = previous;
}

// --- Connection events for scripts ---

XRInputDevices::XRInputDevices() : m_Class(nullptr), m_Method(nullptr), m_Events(kMemVR)
{
    GlobalCallbacks::Get().assembliesLoaded.Register(&XRInputDevicesScriptingReloaded);
    // The replay runs through OnDeviceConnected, so scripts also get events for devices that were
    // connected before this object existed.
    JoinHub();
}

XRInputDevices::~XRInputDevices()
{
    LeaveHub();
    GlobalCallbacks::Get().assembliesLoaded.Unregister(&XRInputDevicesScriptingReloaded);
}

XRInputDevices& XRInputDevices::Get()
{
    return *s_XRInputDevices.Get();
}

// Queues the id and not the record, because a device may be gone and its record deleted by the
// time the event is delivered.
void XRInputDevices::OnDeviceConnected(const XRInputDeviceRecord* device)
{
    if (device != nullptr)
        m_Events.push_back({1, device->definition.deviceId});
}

void XRInputDevices::OnDeviceDisconnected(const XRInputDeviceRecord* device)
{
    if (device != nullptr)
        m_Events.push_back({0, device->definition.deviceId});
}

void XRInputDevices::Update(uint32_t updateType)
{
    if (updateType == kLudexXRInputUpdateDynamic)
        Deliver();
}

void XRInputDevices::Deliver()
{
    if (m_Events.empty())
        return;
    // Taking the queue out first lets a script handler cause new events without disturbing the
    // loop below; those wait in m_Events for a later update. The batch is used up even when no
    // method is found.
    dynamic_array<ConnectionEvent> events(kMemVR);
    events.swap(m_Events);
    // Looks the method up on first use and again after assemblies were loaded, since the old
    // pointer belongs to what was loaded before. A failed lookup leaves it null, so the next batch
    // tries again.
    if ((m_Method == nullptr || s_XRInputDevicesReloaded) && GetScriptingManager().IsRegistered())
    {
        ScriptingClassPtr klass = Scripting::FindClassInAssembly(kXRInputDevicesAssembly, "LudexEngine.XR",
            "InputDevices");
        m_Class = klass;
        m_Method = klass != nullptr ? ScriptingApi::ClassFindMethod(klass, "InvokeConnectionEvent", 2) : nullptr;
        s_XRInputDevicesReloaded = false;
    }
    if (m_Method == nullptr)
        return;
    for (const ConnectionEvent& event : events)
    {
        ScriptingInvocation invocation(static_cast<ScriptingMethodPtr>(m_Method));
        invocation.AddUInt64(event.deviceId);
        invocation.AddBoolean(event.connected != 0);  // the managed byte 0 or 1
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
        // Logged per event, so an exception from one call does not keep the remaining events from
        // being sent.
        if (exception != nullptr)
            Scripting::LogException(exception, 0);
    }
}

// --- Definitions of devices that went away ---

XRDisconnectedDeviceInfo::XRDisconnectedDeviceInfo() : m_Definitions(kMemVR)
{
    JoinHub();
}

XRDisconnectedDeviceInfo::~XRDisconnectedDeviceInfo()
{
    LeaveHub();
}

XRDisconnectedDeviceInfo& XRDisconnectedDeviceInfo::Get()
{
    return *s_XRDisconnectedDeviceInfo.Get();
}

void XRDisconnectedDeviceInfo::OnDeviceConnected(const XRInputDeviceRecord* device)
{
    if (device == nullptr)
        return;
    // A device that is back is described by its live record again, so the kept copy is dropped.
    for (size_t i = 0; i < m_Definitions.size(); ++i)
        if (m_Definitions[i].deviceId == device->definition.deviceId)
        {
            m_Definitions.erase(m_Definitions.begin() + i);
            return;
        }
}

void XRDisconnectedDeviceInfo::OnDeviceDisconnected(const XRInputDeviceRecord* device)
{
    if (device == nullptr)
        return;
    // Overwriting an entry with the same id keeps at most one definition per device. The
    // definition is copied because the record is deleted after the hub's disconnect call.
    for (LudexXRInputDeviceDefinition& kept : m_Definitions)
        if (kept.deviceId == device->definition.deviceId)
        {
            kept = device->definition;
            return;
        }
    m_Definitions.push_back(device->definition);
}

// The pointer leads into the array, so it must not be held across a connect or disconnect, which
// may move, overwrite or remove entries.
const LudexXRInputDeviceDefinition* XRDisconnectedDeviceInfo::Find(uint64_t deviceId) const
{
    for (const LudexXRInputDeviceDefinition& kept : m_Definitions)
        if (kept.deviceId == deviceId)
            return &kept;
    return nullptr;
}
