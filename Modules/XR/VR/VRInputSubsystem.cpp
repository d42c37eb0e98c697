/*
 * Presents the records a VR provider reports as XR input devices and passes device commands back
 * to the provider. Initialize registers with the hub and creates one device from the device data.
 * After that UpdateNodes and UpdateControllers find or create the device for each used record,
 * write its values into the device's state and mark it as updated. UpdateControllers must come
 * after UpdateNodes, because it also ends the pass by removing devices that neither call marked.
 * HandleEvent runs the other way, from a device ID to the provider's event callback or the haptic
 * buffers.
 */
#include "Modules/XR/VR/VRInputSubsystem.h"

#include <cstdio>
#include <cstring>

#include "Modules/XR/VR/VRHapticBuffers.h"
#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
    const char* const kPoseNames[kVRPoseFeatureCount] = {"Position", "Rotation", "Velocity", "AngularVelocity",
        "Acceleration", "AngularAcceleration"};
    // Parallel to kPoseNames: entry i of both tables, bit i of a node's availableFeatures and
    // entry i of the arrays in WriteGroup all mean the same value. Type 6 is written as a rotation
    // and type 5 as three axes, so a reordering has to touch all of them.
    const uint32_t kPoseTypes[kVRPoseFeatureCount] = {5, 6, 5, 5, 5, 5};
    const char* const kGroupPrefixes[4] = {"Device", "LeftEye", "RightEye", "CenterEye"};

    constexpr uint32_t kRoleHeadMounted = 1;

    // The usage carries the group prefix in both naming schemes, since LookUpGroup finds features
    // by usage and not by name. Group 1 with entry 0 gives the name "LeftEye - Position" and the
    // usage "LeftEyePosition"; with controllerNames, group 0 gives "Position" and
    // "DevicePosition".
    void AddPoseGroup(ILudexXRInputDeviceDefinition& definition, int group, bool controllerNames)
    {
        char name[128];
        char usage[128];
        for (int i = 0; i < kVRPoseFeatureCount; ++i)
        {
            if (controllerNames)
                snprintf(name, sizeof(name), "%s", kPoseNames[i]);
            else
                snprintf(name, sizeof(name), "%s - %s", kGroupPrefixes[group], kPoseNames[i]);
            snprintf(usage, sizeof(usage), "%s%s", kGroupPrefixes[group], kPoseNames[i]);
            definition.AddFeatureForUsage(name, kPoseTypes[i], usage);
        }
    }

    void AddTrackingFeatures(ILudexXRInputDeviceDefinition& definition)
    {
        definition.AddFeatureForUsage("TrackingState", 2, "TrackingState");
        definition.AddFeatureForUsage("IsTracked", 1, "IsTracked");
    }

    void DefineHeadset(ILudexXRInputDeviceDefinition& definition)
    {
        definition.SetName("HMD");
        definition.SetRole(kRoleHeadMounted);
        AddTrackingFeatures(definition);
        for (int group = 0; group < 4; ++group)
            AddPoseGroup(definition, group, false);
    }

    void DefineNodeOwner(ILudexXRInputDeviceDefinition& definition, const char* name)
    {
        definition.SetName(name);
        AddTrackingFeatures(definition);
        AddPoseGroup(definition, 0, false);
    }

    // Axes come first, then buttons, then the pose and tracking features. WriteControllerInputs
    // has no lookup for axes and buttons and relies on this order.
    void DefineController(ILudexXRInputDeviceDefinition& definition, const VRControllerState& controller)
    {
        char name[128];
        definition.SetName(controller.name);
        // Absent axes get no feature, but the names keep the provider's index. With only axes 0
        // and 2 present, features 0 and 1 are "Axis0" and "Axis2".
        for (int i = 0; i < kVRControllerAxisCount; ++i)
            if (controller.axes[i] < kVRAxisAbsent)
            {
                snprintf(name, sizeof(name), "Axis%d", i);
                definition.AddFeature(name, 3);
            }
        for (int i = 0; i < kVRControllerButtonCount; ++i)
            if (controller.buttons[i] != kVRButtonAbsent)
            {
                snprintf(name, sizeof(name), "Button%d", i);
                definition.AddFeature(name, 1);
            }
        AddPoseGroup(definition, 0, true);
        AddTrackingFeatures(definition);
    }

    // Rebuilds the usage strings of AddPoseGroup, so the two formats must stay equal. The group
    // number picks the prefix for both.
    void LookUpGroup(const LudexXRInputDeviceDefinition& definition, int group,
        int32_t (&features)[kVRPoseFeatureCount])
    {
        char usage[128];
        for (int i = 0; i < kVRPoseFeatureCount; ++i)
        {
            snprintf(usage, sizeof(usage), "%s%s", kGroupPrefixes[group], kPoseNames[i]);
            features[i] = FindFeatureByUsage(definition, XRInputUsageId(usage));
        }
    }

    // Writes only values that the node reports and the device has a feature for; the others keep
    // what the state held before. With availableFeatures 3, position and rotation are written and
    // the four remaining entries are skipped.
    void WriteGroup(XRInputDeviceState& state, const int32_t (&features)[kVRPoseFeatureCount], const VRNodeState& node)
    {
        const uint32_t bits = node.availableFeatures;
        // The rotation slot is null because a rotation has four components and takes its own
        // branch below.
        const float* vectors[kVRPoseFeatureCount] = {node.position, nullptr, node.velocity, node.angularVelocity,
            node.acceleration, node.angularAcceleration};
        for (int i = 0; i < kVRPoseFeatureCount; ++i)
        {
            if ((bits & (1u << i)) == 0 || features[i] < 0)
                continue;
            if (i == 1)
                XRInputStateWriters::WriteRotation(&state, uint32_t(features[i]), node.rotation[0], node.rotation[1],
                    node.rotation[2], node.rotation[3]);
            else
                XRInputStateWriters::WriteAxis3D(&state, uint32_t(features[i]), vectors[i][0], vectors[i][1],
                    vectors[i][2]);
        }
    }

    // The controller's axes and buttons into the features in definition order (see UpdateControllers).
    void WriteControllerInputs(VRInputDevice& device, const VRControllerState& controller)
    {
        // One cursor runs over the features for both loops. With axes 0 and 2 present and two
        // one-axis features, axis 0 goes to feature 0, axis 1 is passed over without moving the
        // cursor, and axis 2 goes to feature 1.
        const dynamic_array<XRInputFeatureDefinition>& features = device.record.definition.inputFeatures;
        XRInputDeviceState& state = device.record.state;
        uint32_t cursor = 0;
        for (int axis = 0; axis < kVRControllerAxisCount && cursor < features.size();)
        {
            if (controller.axes[axis] >= kVRAxisAbsent)
            {
                ++axis;
                continue;
            }
            const uint32_t type = features[cursor].featureType;
            const float* values = &controller.axes[axis];
            // A two- or three-axis feature past the last axes takes nothing: reading on would take
            // bytes after the record's axes as values. The axis stays unassigned, as for other types.
            const int available = kVRControllerAxisCount - axis;
            int consumed = 1;
            // A feature of type 0 takes no value: the cursor moves on and the same axis is tried
            // against the next feature.
            if (type == 0)
            {
                ++cursor;
                continue;
            }
            if (type == 3)
                XRInputStateWriters::WriteAxis1D(&state, cursor++, values[0]);
            else if (type == 4 && available >= 2)
            {
                XRInputStateWriters::WriteAxis2D(&state, cursor++, values[0], values[1]);
                consumed = 2;
            }
            else if (type == 5 && available >= 3)
            {
                XRInputStateWriters::WriteAxis3D(&state, cursor++, values[0], values[1], values[2]);
                consumed = 3;
            }
            // A type that is no axis type leaves the cursor where it is while the axes run out.
            // The cursor therefore still stands on the first button feature when the button loop
            // starts.
            axis += consumed;
        }
        for (int button = 0; button < kVRControllerButtonCount && cursor < features.size();)
        {
            if (controller.buttons[button] == kVRButtonAbsent)
            {
                ++button;
                continue;
            }
            // As with the axes, a type 0 feature is stepped over and the button is kept for the
            // next one. Features of other types take one button each.
            if (features[cursor].featureType != 0)
            {
                XRInputStateWriters::WriteBinary(&state, cursor, controller.buttons[button] != 0);
                ++button;
            }
            ++cursor;
        }
    }
}

// The indices are looked up in the device's own copy of the definition, once, so that the
// per-frame writes need no string search. A negative index means that the definition lacks the
// usage, and the writers skip it.
VRInputDevice::VRInputDevice(uint32_t providerId, const LudexXRInputDeviceDefinition& definition)
    : id(providerId), record(definition)
{
    LookUpGroup(record.definition, 0, deviceFeatures);
    LookUpGroup(record.definition, 1, leftEyeFeatures);
    LookUpGroup(record.definition, 2, rightEyeFeatures);
    LookUpGroup(record.definition, 3, centerEyeFeatures);
    trackingStateFeature = FindFeatureByUsage(record.definition, XRInputUsageId("TrackingState"));
    isTrackedFeature = FindFeatureByUsage(record.definition, XRInputUsageId("IsTracked"));
}

// Frees devices still in the list. Unlike DestroyDevices, it sends the hub no disconnects.
VRInputSubsystem::~VRInputSubsystem()
{
    for (VRInputDevice* device : m_Devices)
        LUDEX_DELETE(device, kMemVR);
}

VRInputSubsystem& VRInputSubsystem::Get()
{
    static VRInputSubsystem s_Instance;
    return s_Instance;
}

// The data pointer must not be null, as its hash becomes the first device's provider ID. The data
// and haptics objects are borrowed and have to stay alive until Shutdown.
void VRInputSubsystem::Initialize(const VRDeviceDefinition*, VRDeviceData* data, VRHapticBuffers* haptics)
{
    m_DeviceData = data;
    // Registration has to come before any definition is built, because the subsystem ID is part of
    // each device ID.
    m_SubsystemId = XRInputHub::Get().RegisterSubsystem(this);
    m_Haptics = haptics;
    // Brings m_Connected up to date before AddDevice reads it to decide whether the hub hears of
    // the new device.
    SyncConnection();
    const uint32_t providerId = uint32_t(data->deviceIdHash);
    LudexXRInputDeviceDefinition definition;
    definition.deviceId = MakeXRInputDeviceId(m_SubsystemId, providerId);
    // A provider callback replaces the built-in layout completely; DefineHeadset serves only
    // providers without one.
    if (data->defineInputDevice != nullptr)
        data->defineInputDevice(providerId, static_cast<ILudexXRInputDeviceDefinition*>(&definition));
    else
        DefineHeadset(definition);
    AddDevice(providerId, definition);
}

// The list owns the device. Each one is allocated separately, so the record address given to the
// hub stays the same when m_Devices grows or is compacted.
VRInputDevice* VRInputSubsystem::AddDevice(uint32_t providerId, const LudexXRInputDeviceDefinition& definition)
{
    VRInputDevice* device = LUDEX_NEW(VRInputDevice, kMemVR)(providerId, definition);
    m_Devices.push_back(device);
    if (m_Connected)
        XRInputHub::Get().OnDeviceConnected(&device->record);
    return device;
}

void VRInputSubsystem::DestroyDevices()
{
    for (VRInputDevice* device : m_Devices)
    {
        // The hub is told while the record still exists, since it is passed the record's address.
        if (m_Connected)
            XRInputHub::Get().OnDeviceDisconnected(&device->record);
        LUDEX_DELETE(device, kMemVR);
    }
    m_Devices.clear();
}

// Devices are disconnected while the subsystem is still registered, and the ID is dropped
// afterwards. With the data pointer null, the loops of UpdateNodes and UpdateControllers do not
// run until the next Initialize.
void VRInputSubsystem::Shutdown()
{
    m_DeviceData = nullptr;
    DestroyDevices();
    XRInputHub::Get().UnregisterSubsystem(m_SubsystemId);
    m_SubsystemId = -1;
    m_Haptics = nullptr;
    m_NodesUpdated = false;
}

// Reports a device only when the legacy input setting has changed. If it goes off with two devices
// present, the hub gets two disconnects, but the devices stay in the list and keep receiving
// values, ready to be connected again.
void VRInputSubsystem::SyncConnection()
{
    const bool connected = XRInputHub::Get().IsLegacyInputEnabled();
    if (connected == m_Connected)
        return;
    for (VRInputDevice* device : m_Devices)
    {
        if (connected)
            XRInputHub::Get().OnDeviceConnected(&device->record);
        else
            XRInputHub::Get().OnDeviceDisconnected(&device->record);
    }
    m_Connected = connected;
}

// Returns the first match. UpdateControllers also compares names, so two entries can share a
// provider ID, and then the older one is found here.
VRInputDevice* VRInputSubsystem::FindDevice(uint32_t providerId) const
{
    for (VRInputDevice* device : m_Devices)
        if (device->id == providerId)
            return device;
    return nullptr;
}

// Nodes with the same unique ID feed one device, each through its own feature group. Unused
// records are skipped.
void VRInputSubsystem::UpdateNodes(const VRNodeState* nodes, int32_t count)
{
    for (int32_t i = 0; i < count && m_DeviceData != nullptr; ++i)
    {
        const VRNodeState& node = nodes[i];
        if (node.nodeType == kVRNodeUnused)
            continue;
        const uint32_t providerId = uint32_t(node.uniqueId);
        VRInputDevice* device = FindDevice(providerId);
        if (device == nullptr)
        {
            LudexXRInputDeviceDefinition definition;
            definition.deviceId = MakeXRInputDeviceId(m_SubsystemId, providerId);
            if (m_DeviceData->defineInputDevice != nullptr)
                m_DeviceData->defineInputDevice(providerId, static_cast<ILudexXRInputDeviceDefinition*>(&definition));
            else
            {
                // The name may fill its array without a terminator; the extra zeroed byte ends the
                // string.
                char name[sizeof(node.name) + 1] = {};
                memcpy(name, node.name, sizeof(node.name));
                DefineNodeOwner(definition, name);
            }
            if (m_Haptics != nullptr)
                m_Haptics->RefreshCapabilities(node.uniqueId);
            device = AddDevice(providerId, definition);
        }
        XRInputDeviceState& state = device->record.state;
        // Types 0 to 2 fill the eye groups. The remaining types fill the device group and are the
        // only ones that set the tracked flag and the tracking state.
        if (node.nodeType == 0)
            WriteGroup(state, device->leftEyeFeatures, node);
        else if (node.nodeType == 1)
            WriteGroup(state, device->rightEyeFeatures, node);
        else if (node.nodeType == 2)
            WriteGroup(state, device->centerEyeFeatures, node);
        else
        {
            WriteGroup(state, device->deviceFeatures, node);
            if (device->isTrackedFeature >= 0)
                XRInputStateWriters::WriteBinary(&state, uint32_t(device->isTrackedFeature), node.tracked != 0);
            // The state value is the same bit mask that WriteGroup tests, so it tells readers
            // which pose values were written.
            if (device->trackingStateFeature >= 0)
                XRInputStateWriters::WriteDiscreteStates(&state, uint32_t(device->trackingStateFeature),
                    node.availableFeatures);
        }
        device->updated = true;
    }
    // Set even for a count of zero, which lets the next UpdateControllers remove devices that got
    // no values.
    m_NodesUpdated = true;
}

// A device is matched by provider ID and name together, so a controller that keeps its ID but
// changes its name gets a new device.
void VRInputSubsystem::UpdateControllers(const VRControllerState* controllers, int32_t count)
{
    for (int32_t i = 0; i < count && m_DeviceData != nullptr; ++i)
    {
        const VRControllerState& controller = controllers[i];
        char name[sizeof(controller.name) + 1] = {};
        memcpy(name, controller.name, sizeof(controller.name));
        // A record with an empty name is an unused slot and creates nothing.
        if (name[0] == '\0')
            continue;
        const uint32_t providerId = uint32_t(controller.deviceId);
        VRInputDevice* device = nullptr;
        for (VRInputDevice* candidate : m_Devices)
            if (candidate->id == providerId && candidate->record.definition.deviceName == name)
                device = candidate;
        if (device == nullptr)
        {
            LudexXRInputDeviceDefinition definition;
            definition.deviceId = MakeXRInputDeviceId(m_SubsystemId, providerId);
            VRControllerState named = controller;
            memcpy(named.name, name, sizeof(named.name));
            if (m_DeviceData->defineInputDevice != nullptr)
                m_DeviceData->defineInputDevice(providerId, static_cast<ILudexXRInputDeviceDefinition*>(&definition));
            else
                DefineController(definition, named);
            if (m_Haptics != nullptr)
                m_Haptics->RefreshCapabilities(controller.deviceId);
            device = AddDevice(providerId, definition);
        }
        WriteControllerInputs(*device, controller);
        device->updated = true;
    }
    // Without a node pass since the last removal, node owners carry no mark and would be deleted
    // here, so the removal waits for one.
    if (!m_NodesUpdated)
        return;
    // The index moves on only for a device that stays. With A, B and C in the list and B unmarked,
    // erasing B at index 1 moves C there, and C is tested next.
    for (size_t i = 0; i < m_Devices.size();)
    {
        VRInputDevice* device = m_Devices[i];
        if (device->updated)
        {
            device->updated = false;
            ++i;
            continue;
        }
        if (m_Connected)
            XRInputHub::Get().OnDeviceDisconnected(&device->record);
        LUDEX_DELETE(device, kMemVR);
        m_Devices.erase(m_Devices.begin() + i);
    }
    m_NodesUpdated = false;
}

// Only the connection state is followed here; the feature values are written by UpdateNodes and
// UpdateControllers.
void VRInputSubsystem::Update(uint32_t)
{
    SyncConnection();
}

XRInputDeviceRecord* VRInputSubsystem::TryGetDevice(uint64_t deviceId)
{
    return GetDevice(deviceId);
}

// Only the low 32 bits are compared, so the ID 0x100000007 finds the device whose provider ID is
// 7. No match gives null.
XRInputDeviceRecord* VRInputSubsystem::GetDevice(uint64_t deviceId)
{
    VRInputDevice* device = FindDevice(uint32_t(deviceId));
    return device != nullptr ? &device->record : nullptr;
}

// These are the provider IDs widened to 64 bits, not the composed IDs of the definitions.
// GetDevice accepts them as they are.
dynamic_array<uint64_t> VRInputSubsystem::GetDeviceIds()
{
    dynamic_array<uint64_t> ids(kMemVR);
    for (VRInputDevice* device : m_Devices)
        ids.push_back(device->id);
    return ids;
}

// The buffer must not be null even for commands that read nothing from it, and the device must
// exist. Otherwise the answer is 1, not handled.
int32_t VRInputSubsystem::HandleEvent(uint32_t eventType, uint64_t deviceId, void* buffer, uint32_t size)
{
    const uint32_t providerId = uint32_t(deviceId);
    if (buffer == nullptr || m_Haptics == nullptr || FindDevice(providerId) == nullptr)
        return 1;
    if (eventType == kVRCommandRecenter)
    {
        if (m_DeviceData == nullptr || m_DeviceData->onEvent == nullptr)
            return 1;
        m_DeviceData->onEvent(kVREventRecenter, 0);
        return 0;
    }
    return HandleHapticCommand(eventType, providerId, static_cast<uint8_t*>(buffer), size);
}

// Relies on the null checks of HandleEvent. Except for stop, a command matches only with its exact
// payload size; a wrong size falls through to 1.
int32_t VRInputSubsystem::HandleHapticCommand(uint32_t code, uint32_t providerId, uint8_t* payload, uint32_t size)
{
    const int32_t id = int32_t(providerId);
    if (code == kVRCommandHapticStop)
    {
        m_Haptics->Stop(id);
        return 0;
    }
    VRHapticCapabilities capabilities = {};
    const bool known = m_Haptics->GetCapabilities(id, capabilities);
    uint32_t channel = 0;
    // Copied bytewise because the payload has no guaranteed alignment.
    if (size >= 4)
        memcpy(&channel, payload, 4);
    // A device without a capability record takes the commands and does nothing with them.
    if (code == kVRCommandHapticCapabilities && size == 20)
    {
        if (!known)
            return 0;
        const int32_t limit = int32_t(kVRHapticBufferLimit);
        memcpy(payload, &capabilities, 16);
        // Has to follow the 16-byte copy, which would otherwise overwrite bytes 12 to 15. The
        // caller finds the limit of 4096 there and the optimal size in bytes 16 to 19.
        memcpy(payload + 12, &limit, 4);
        memcpy(payload + 16, &capabilities.bufferOptimalSize, 4);
        return 0;
    }
    if (code == kVRCommandHapticImpulse && size == 12)
    {
        float amplitude = 0.0f;
        float duration = 0.0f;
        memcpy(&amplitude, payload + 4, 4);
        memcpy(&duration, payload + 8, 4);
        // An impulse that the device does not support is dropped but still counts as handled.
        if (known && capabilities.supportsImpulse)
            m_Haptics->SendImpulse(id, channel, amplitude, duration);
        return 0;
    }
    if (code == kVRCommandHapticState && size == 12)
    {
        VRHapticChannelBuffer state;
        // Bytes 4 to 11 receive the write position and the sample count. Without a channel buffer
        // the payload stays unchanged and the answer is still 0.
        if (m_Haptics->GetChannelBuffer(id, channel, state))
        {
            const int32_t values[2] = {int32_t(state.writeEnd), int32_t(state.samples.size())};
            memcpy(payload + 4, values, 8);
        }
        return 0;
    }
    // The payload is always 4104 bytes: channel, length and room for 4096 samples, however few are
    // used.
    if (code == kVRCommandHapticBuffer && size == 8 + kVRHapticBufferLimit)
    {
        // Only a device that takes buffers reads the payload's length.
        if (!known || !capabilities.supportsBuffer)
            return 0;
        uint32_t length = 0;
        memcpy(&length, payload + 4, 4);
        // Keeps SendBuffer within the payload: a length of 4096 passes and 4097 answers 2.
        if (length > kVRHapticBufferLimit)
            return 2;
        m_Haptics->SendBuffer(id, channel, payload + 8, length);
        return 0;
    }
    return 1;
}
