/*
 * Turns connected XR devices into tracked nodes such as eyes, head and hands, reports their
 * changes to script and answers pose queries. A connection matches the device's role and feature
 * usages against a fixed table and adds a node for each fitting row. Connections, disconnections
 * and updates queue events, which Update hands to one script method once a level or scene load has
 * enabled them. The local position and rotation getters ask the nodes first and fall back on a
 * backup provider. Nodes point at the hub's device records, so they must be removed when the
 * device disconnects.
 */
#include "Modules/XR/Subsystems/Input/XRInputTracking.h"

#include <cmath>
#include <cstdio>

#include "Modules/XR/Subsystems/Input/Public/XRInputTrackingFacade.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    const char* const kXRTrackingFacadeSource = "Modules/XR/Subsystems/Input/Public/XRInputTrackingFacade";
    const char* const kXRTrackingAssembly = "LudexEngine.XRModule.dll";
    // Node types 0 to 5 can be asked for by type alone; from 6 up the local pose getters warn and
    // return a default.
    constexpr int32_t kXRTrackingSingleNodeCount = 6;
    constexpr int32_t kXRTrackingPositionBit = 1;
    constexpr int32_t kXRTrackingRotationBit = 2;
    // The six low bits set, position and rotation among them, for nodes that have no tracking
    // state feature.
    constexpr uint32_t kXRTrackingAllStates = 63;

    // Indexed by node type, so only types 0 to 3 may be looked up here.
    const char* const kXRNodeDisplayNames[] = {"Left Eye", "Right Eye", "Center Eye", "Head"};

    // One row of the node table: the usages are the prefix and a pose name, as ids.
    struct XRTrackingNodeRow
    {
        int32_t role;
        const char* prefix;
        int32_t nodeType;
        uint32_t usages[6];  // position, rotation, velocity, angular velocity, acceleration, angular acceleration
    };

    // One device can match several rows: role 1 with CenterEyeRotation and DeviceRotation yields a
    // node of type 2 and one of type 3. Row order matters, since CenterEye and Camera share type 2
    // and FindNode stops at the first node of a type.
    XRTrackingNodeRow s_XRTrackingNodeRows[] = {
        {1, "LeftEye", 0, {}},
        {1, "RightEye", 1, {}},
        {1, "CenterEye", 2, {}},
        {1, "Camera", 2, {}},
        {1, "Device", 3, {}},
        {2, "Device", 4, {}},
        {3, "Device", 5, {}},
        {4, "Device", 6, {}},
        {5, "Device", 7, {}},
        {6, "Device", 8, {}},
    };
    uint32_t s_XRTrackingStateUsage = 0;
    uint32_t s_XRIsTrackedUsage = 0;

    // The bool exists only to run this fill during static initialization, before any device can be
    // matched by usage. The LeftEye row's second id, for instance, is the hash of
    // "LeftEyeRotation". The order of the poses must match the usages array, which is read by
    // fixed index later.
    const bool s_XRTrackingTableBuilt = [] {
        const char* const poses[] = {"Position", "Rotation", "Velocity", "AngularVelocity", "Acceleration",
            "AngularAcceleration"};
        for (XRTrackingNodeRow& row : s_XRTrackingNodeRows)
            for (int i = 0; i < 6; ++i)
            {
                char name[64];
                std::snprintf(name, sizeof(name), "%s%s", row.prefix, poses[i]);
                row.usages[i] = XRInputUsageId(name);
            }
        s_XRTrackingStateUsage = XRInputUsageId("TrackingState");
        s_XRIsTrackedUsage = XRInputUsageId("IsTracked");
        return true;
    }();

    bool s_XRTrackingEventsEnabled = false;
    bool s_XRTrackingScriptingReloaded = false;

    void XRTrackingEnableEvents()
    {
        XRInputTracking::EnableEvents();
    }
    void XRTrackingScriptingReloaded()
    {
        s_XRTrackingScriptingReloaded = true;
    }

    // A device without the feature counts as valid in every respect, while a feature that cannot
    // be read counts as valid in none.
    uint32_t XRTrackingState(const XRTrackedNode& node)
    {
        if (node.trackingState < 0)
            return kXRTrackingAllStates;
        uint32_t state = 0;
        return ReadDiscreteStates(*node.device, uint32_t(node.trackingState), state) ? state : 0;
    }

    void XRTrackingFacadeWarning(const char* message)
    {
        LogMessageWithMode(message, kLogModeScriptingWarning, kXRTrackingFacadeSource, 0);
    }

    RuntimeStatic<XRInputTracking, true> s_XRInputTracking(kMemVR, 16, "XR", "XRInputTracking");
    RuntimeStatic<XRInputBackupTrackingProviderHolder> s_XRBackupTrackingHolder(kMemVR, 16, "XR", "XRBackupTracking");
}

// A device without the feature is taken as tracked; one whose feature cannot be read is not.
bool IsXRTrackedNodeTracked(const XRTrackedNode& node)
{
    if (node.isTracked < 0)
        return true;
    bool tracked = false;
    return ReadBinary(*node.device, uint32_t(node.isTracked), tracked) && tracked;
}

XRInputTracking::XRInputTracking()
    : m_Nodes(kMemVR), m_PendingEvents(kMemVR), m_Class(nullptr), m_Method(nullptr), m_UpdateCount(0)
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.levelLoaded.Register(&XRTrackingEnableEvents);
    callbacks.didLoadScene.Register(&XRTrackingEnableEvents);
    callbacks.assembliesLoaded.Register(&XRTrackingScriptingReloaded);
    // Joining comes last because it replays the devices already connected, which fills the node
    // list and the event queue at once.
    JoinHub();
}

XRInputTracking::~XRInputTracking()
{
    LeaveHub();
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.levelLoaded.Unregister(&XRTrackingEnableEvents);
    callbacks.didLoadScene.Unregister(&XRTrackingEnableEvents);
    callbacks.assembliesLoaded.Unregister(&XRTrackingScriptingReloaded);
}

XRInputTracking& XRInputTracking::Get()
{
    return *s_XRInputTracking.Get();
}

void XRInputTracking::EnableEvents()
{
    s_XRTrackingEventsEnabled = true;
}

bool XRInputTracking::AreEventsEnabled()
{
    return s_XRTrackingEventsEnabled;
}

// Only stores the event. Whatever is queued before events are enabled waits for the first Update
// after that.
void XRInputTracking::Queue(int32_t eventType, int32_t nodeType, uint64_t deviceId, bool tracked)
{
    XRTrackingEvent event = {};
    event.eventType = eventType;
    event.nodeType = nodeType;
    event.deviceId = deviceId;
    event.tracked = tracked;
    m_PendingEvents.push_back(event);
}

void XRInputTracking::OnDeviceConnected(const XRInputDeviceRecord* device)
{
    if (device == nullptr)
        return;
    const LudexXRInputDeviceDefinition& definition = device->definition;
    for (const XRTrackingNodeRow& row : s_XRTrackingNodeRows)
    {
        if (row.role != definition.deviceRole)
            continue;
        // Rotation decides whether a row becomes a node. The other features are optional and stay
        // at -1 when missing, which the readers test for.
        const int32_t rotation = FindFeatureByUsage(definition, row.usages[1]);
        if (rotation < 0)
            continue;
        XRTrackedNode& node = m_Nodes.emplace_back();
        if (row.nodeType < 4)
        {
            char name[320];
            // Device name plus node name, as in "Headset - Left Eye"; snprintf cuts anything
            // beyond 319 characters. Types from 4 up use the device name alone.
            std::snprintf(name, sizeof(name), "%s - %s", definition.deviceName.c_str(),
                kXRNodeDisplayNames[row.nodeType]);
            node.name = name;
        }
        else
            node.name = definition.deviceName;
        node.nodeType = row.nodeType;
        node.deviceId = definition.deviceId;
        node.device = device;
        node.rotation = rotation;
        node.position = FindFeatureByUsage(definition, row.usages[0]);
        node.velocity = FindFeatureByUsage(definition, row.usages[2]);
        node.angularVelocity = FindFeatureByUsage(definition, row.usages[3]);
        node.acceleration = FindFeatureByUsage(definition, row.usages[4]);
        node.angularAcceleration = FindFeatureByUsage(definition, row.usages[5]);
        // These two usages carry no prefix, so all nodes of one device share the same tracking
        // state and tracked features.
        node.trackingState = FindFeatureByUsage(definition, s_XRTrackingStateUsage);
        node.isTracked = FindFeatureByUsage(definition, s_XRIsTrackedUsage);
        // Announced as not tracked, without reading the state; a later Update queues the acquired
        // event.
        Queue(kXRTrackingNodeAdded, row.nodeType, definition.deviceId, false);
    }
}

void XRInputTracking::OnDeviceDisconnected(const XRInputDeviceRecord* device)
{
    if (device == nullptr)
        return;
    const uint64_t id = device->definition.deviceId;
    for (size_t i = 0; i < m_Nodes.size();)
    {
        const XRTrackedNode& node = m_Nodes[i];
        if (node.deviceId != id)
        {
            ++i;
            continue;
        }
        // A tracked node is reported lost before it is reported removed. Both events are queued
        // before the erase, which ends the life of the node reference.
        if (node.tracked)
            Queue(kXRTrackingLost, node.nodeType, id, true);
        Queue(kXRTrackingNodeRemoved, node.nodeType, id, node.tracked);
        // The index stays put, as the next node slides into this place.
        m_Nodes.erase(m_Nodes.begin() + i);
    }
}

void XRInputTracking::Update(uint32_t)
{
    // While events are off the stored flags are not touched either, so the first enabled Update
    // still sees each change.
    if (!s_XRTrackingEventsEnabled)
        return;
    for (XRTrackedNode& node : m_Nodes)
    {
        const bool tracked = IsXRTrackedNodeTracked(node);
        // Only a change is queued: a node tracked through ten updates gives one acquired event.
        if (tracked == node.tracked)
            continue;
        Queue(tracked ? kXRTrackingAcquired : kXRTrackingLost, node.nodeType, node.deviceId, tracked);
        node.tracked = tracked;
    }
    ++m_UpdateCount;
    Deliver();
}

void XRInputTracking::Deliver()
{
    if (m_PendingEvents.empty())
        return;
    dynamic_array<XRTrackingEvent> events(kMemVR);
    // Taking the queue out first lets script code that causes new events add them to the member
    // queue without disturbing the array being walked.
    events.swap(m_PendingEvents);
    // The lookup is kept between deliveries and redone after a reload, when the old class and
    // method pointers may no longer hold. While the class is not found, each delivery that has
    // events looks again.
    if (m_Class == nullptr || s_XRTrackingScriptingReloaded)
    {
        ScriptingClassPtr klass = Scripting::FindClassInAssembly(kXRTrackingAssembly, "LudexEngine.XR",
            "InputTracking");
        m_Class = klass;
        m_Method = klass != nullptr ? ScriptingApi::ClassFindMethod(klass, "InvokeTrackingEvent", 4) : nullptr;
        s_XRTrackingScriptingReloaded = false;
    }
    // The events were already taken out of the queue, so without the method they are dropped, not
    // kept for later.
    if (m_Method == nullptr)
        return;
    for (const XRTrackingEvent& event : events)
    {
        ScriptingInvocation invocation(static_cast<ScriptingMethodPtr>(m_Method));
        // The four arguments must keep the order and number of the script method's parameters.
        invocation.AddInt(event.eventType);
        invocation.AddEnum(event.nodeType);
        invocation.AddUInt64(event.deviceId);
        invocation.AddBoolean(event.tracked);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
        // An exception is logged and the loop goes on, so one failing event does not hold back the
        // rest.
        if (exception != nullptr)
            Scripting::LogException(exception, 0);
    }
}

const XRTrackedNode* XRInputTracking::FindNode(int32_t nodeType, int32_t validityBit) const
{
    for (const XRTrackedNode& node : m_Nodes)
    {
        if (node.nodeType != nodeType)
            continue;
        // The first node of the type decides, even if a later one would be valid. With a tracking
        // state of 2, a position query (bit 1) gets null and a rotation query (bit 2) gets the
        // node, provided it is tracked.
        const bool valid = (XRTrackingState(node) & uint32_t(validityBit)) != 0 && IsXRTrackedNodeTracked(node);
        return valid ? &node : nullptr;
    }
    return nullptr;
}

bool XRInputTracking::GetNodePosition(int32_t nodeType, Vector3f& position) const
{
    const XRTrackedNode* node = FindNode(nodeType, kXRTrackingPositionBit);
    // The position feature is optional, so -1 is ruled out before the cast to unsigned.
    return node != nullptr && node->position >= 0 && ReadAxis3D(*node->device, uint32_t(node->position), position);
}

bool XRInputTracking::GetNodeRotation(int32_t nodeType, Quaternionf& rotation) const
{
    const XRTrackedNode* node = FindNode(nodeType, kXRTrackingRotationBit);
    float q[4];
    if (node == nullptr || !ReadRotation(*node->device, uint32_t(node->rotation), q))
        return false;
    const float lengthSquared = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    // The provider's value is scaled to unit length: (0, 0, 0, 2) has a squared length of 4 and
    // becomes (0, 0, 0, 1). A slot still filled with zeros would divide by zero, so it gives the
    // identity and still counts as an answer.
    if (lengthSquared > 1e-30f)
    {
        const float length = std::sqrt(lengthSquared);
        rotation = Quaternionf(q[0] / length, q[1] / length, q[2] / length, q[3] / length);
    }
    else
        rotation = Quaternionf(0, 0, 0, 1);
    return true;
}

XRInputBackupTrackingProviderHolder& GetBackupTrackingProviderHolder()
{
    return *s_XRBackupTrackingHolder.Get();
}

// Replaces any earlier provider. The getters call through this pointer, so a provider has to clear
// itself before it is destroyed.
void SetBackupTrackingProvider(IXRInputBackupTrackingProvider* provider)
{
    GetBackupTrackingProviderHolder().provider = provider;
}

void ClearBackupTrackingProvider(IXRInputBackupTrackingProvider* provider)
{
    XRInputBackupTrackingProviderHolder& holder = GetBackupTrackingProviderHolder();
    // Only the current provider can clear the slot; one that was already replaced leaves its
    // successor in place.
    if (holder.provider == provider)
        holder.provider = nullptr;
}

Vector3f GetLocalPosition(XRInputBackupTrackingProviderHolder& holder, int32_t node)
{
    if (node >= kXRTrackingSingleNodeCount)
    {
        XRTrackingFacadeWarning(
            "Calling InputTracking.GetLocalPosition(XRNode) with a non-singleton node.  Please "
            "use InputTracking.GetNodeStates to retrieve variable quantity XRNode types.");
        return Vector3f(0, 0, 0);
    }
    Vector3f position(0, 0, 0);
    // A negative node type matches no node and so goes on to the backup provider.
    if (XRInputTracking::Get().GetNodePosition(node, position))
        return position;
    return holder.provider != nullptr ? holder.provider->GetLocalPosition(node) : Vector3f(0, 0, 0);
}

Quaternionf GetLocalRotation(XRInputBackupTrackingProviderHolder& holder, int32_t node)
{
    if (node >= kXRTrackingSingleNodeCount)
    {
        XRTrackingFacadeWarning(
            "Calling InputTracking.GetLocalRotation(XRNode) with a non-singleton node.  Please "
            "use InputTracking.GetNodeStates to retrieve variable quantity XRNode types.");
        return Quaternionf(0, 0, 0, 1);
    }
    Quaternionf rotation(0, 0, 0, 1);
    // Position and rotation are settled separately, so one may come from the device and the other
    // from the backup provider.
    if (XRInputTracking::Get().GetNodeRotation(node, rotation))
        return rotation;
    return holder.provider != nullptr ? holder.provider->GetLocalRotation(node) : Quaternionf(0, 0, 0, 1);
}
