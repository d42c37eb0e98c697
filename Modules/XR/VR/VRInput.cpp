/*
 * Keeps the VR provider's node and controller records and answers pose queries from them.
 * UpdateNodeStates and UpdateControllers let the provider fill the records and pass them on to
 * VRInputSubsystem; the queries then read the node table left by the last update. Tracked objects
 * have their local pose stored when added, as the base that node poses are combined with, and get
 * it back when removed or reset. The VRInputTracking methods forward to the current device and
 * fall back to neutral values without one.
 */
#include "Modules/XR/VR/VRInput.h"

#include <cmath>
#include <cstring>

#include "Modules/Analytics/Public/AnalyticsModule.h"
#include "Modules/XR/VR/VRDevice.h"
#include "Modules/XR/VR/VRInputSubsystem.h"
#include "Modules/XR/VRDeviceShim.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/JSON/JSONWrite.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    const char* const kVRInputSource = "Modules/VR/VRInput";
    constexpr int32_t kFirstNonSingletonNode = 6;

    // Null both when the id resolves to no object and when the object is not a Transform, so
    // callers need a single check.
    Transform* FindTransform(int32_t instanceId)
    {
        return dynamic_cast<Transform*>(static_cast<Object*>(PPtr<Object>::FromInstanceID(instanceId)));
    }

    Vector3f ToVector(const float (&v)[3])
    {
        return Vector3f(v[0], v[1], v[2]);
    }

    // The fourth element is w, which is why ResetTrackedNodes sets rotation[3] to 1 for an
    // identity rotation.
    Quaternionf ToQuaternion(const float (&q)[4])
    {
        return Quaternionf(q[0], q[1], q[2], q[3]);
    }

    // Each event carries a single value, stored under the member name as its JSON key.
    template<class T>
    void SendStatus(const char* member, const T& value)
    {
        JSONWrite payload;
        payload.Transfer(value, member);
        GetAnalyticsModule().SendEvent("deviceStatus", payload);
    }

    // Null when there is no device and also when the current one is another kind of IVRDevice.
    VRDevice* CurrentVRDevice()
    {
        return dynamic_cast<VRDevice*>(GetUnderlyingVRDevice());
    }
}

void SendVRDeviceStatus(const char* member, float value)
{
    SendStatus(member, value);
}

void SendVRDeviceStatus(const char* member, int32_t value)
{
    SendStatus(member, value);
}

void SendVRDeviceStatus(const char* member, bool value)
{
    SendStatus(member, value);
}

void SendVRDeviceStatus(const char* member, const std::vector<core::string>& values)
{
    SendStatus(member, values);
}

void VRInputTracking::Recenter()
{
    if (VRDevice* device = CurrentVRDevice())
        device->Recenter();
}

// Works through the IVRDevice interface, so unlike Recenter or GetNodeStates it also serves
// devices that are not a VRDevice.
Vector3f VRInputTracking::GetLocalPosition(int32_t node)
{
    IVRDevice* device = GetUnderlyingVRDevice();
    return device != nullptr ? device->GetNodePosition(node) : Vector3f::zero;
}

Quaternionf VRInputTracking::GetLocalRotation(int32_t node)
{
    IVRDevice* device = GetUnderlyingVRDevice();
    return device != nullptr ? device->GetNodeRotation(node) : Quaternionf::identity;
}

// Without a device or its input object the list is left exactly as the caller passed it.
void VRInputTracking::GetNodeStates(dynamic_array<VRNodeState>& list)
{
    VRDevice* device = CurrentVRDevice();
    if (device != nullptr && device->GetInput() != nullptr)
        device->GetInput()->GetNodeStates(list);
}

bool VRInputTracking::GetDisablePositionalTracking()
{
    VRDevice* device = CurrentVRDevice();
    return device != nullptr && device->IsPositionalTrackingDisabled();
}

void VRInputTracking::SetDisablePositionalTracking(bool disabled)
{
    if (VRDevice* device = CurrentVRDevice())
        device->SetPositionalTrackingDisabled(disabled);
}

// The provider data must not be null, as ResetTrackedNodes already reads a callback from it. The
// haptics have to exist before Initialize, which receives a raw pointer to them.
VRInput::VRInput(const VRDeviceDefinition* definition, VRDeviceData* data) : m_DeviceData(data)
{
    ResetTrackedNodes();
    m_Haptics = std::make_unique<VRHapticBuffers>(data);
    SetBackupTrackingProvider(&m_Tracking);
    VRInputSubsystem::Get().Initialize(definition, data, m_Haptics.get());
}

VRInput::~VRInput()
{
    // The subsystem was given a pointer to the haptics, so it is shut down here in the body, while
    // m_Haptics is still alive; members are destroyed only after the body ends.
    VRInputSubsystem::Get().Shutdown();
    ClearBackupTrackingProvider(&m_Tracking);
}

void VRInput::ResetTrackedNodes()
{
    // Objects that no longer exist are passed over; the rest return to the local pose they had
    // when added, before the table that remembers it is cleared.
    for (const auto& [instanceId, pose] : m_TrackedObjects)
        if (Transform* transform = FindTransform(instanceId))
        {
            transform->SetLocalPosition(pose.localPosition);
            transform->SetLocalRotation(pose.localRotation);
        }
    m_TrackedObjects.clear();
    m_NodeStates.clear();
    // Zero positions with identity rotations make GetEyeSeparation return 0 until the provider has
    // written real poses.
    VRNodeState unused = {};
    unused.nodeType = kVRNodeUnused;
    unused.rotation[3] = 1.0f;
    m_NodeStates.resize(kVRNodeTableSize, unused);
    // Refilling the table may move its storage, so both pointers have to be taken again.
    m_FirstNode = &m_NodeStates[0];
    m_SecondNode = &m_NodeStates[1];
    if (m_DeviceData->onNodesReset != nullptr)
        m_DeviceData->onNodesReset();
}

void VRInput::UpdateNodeStates()
{
    if (m_DeviceData->updateNodeStates == nullptr)
        return;
    // Only the type is reset. A node the provider does not report this time stays unused, and so
    // disappears from FindNode and GetNodeStates, while its old pose remains in the record.
    for (VRNodeState& node : m_NodeStates)
        node.nodeType = kVRNodeUnused;
    m_DeviceData->updateNodeStates(m_NodeStates.data(), int32_t(m_NodeStates.size()));
    VRInputSubsystem::Get().UpdateNodes(m_NodeStates.data(), int32_t(m_NodeStates.size()));
    ++m_UpdateCount;
    m_Tracking.CountUpdate();
    m_FirstNode = &m_NodeStates[0];
    m_SecondNode = &m_NodeStates[1];
}

void VRInput::UpdateControllers()
{
    if (m_DeviceData->getControllerStates == nullptr)
        return;
    // The records are filled with absent markers first, so an axis or button the provider leaves
    // alone can be told apart from one reported at rest.
    VRControllerState controllers[kVRControllerCount];
    for (VRControllerState& controller : controllers)
    {
        memset(controller.name, 0, sizeof(controller.name));
        controller.deviceId = 0;
        for (float& axis : controller.axes)
            axis = kVRAxisAbsent;
        memset(controller.buttons, kVRButtonAbsent, sizeof(controller.buttons));
    }
    m_DeviceData->getControllerStates(controllers, kVRControllerCount);
    VRInputSubsystem::Get().UpdateControllers(controllers, kVRControllerCount);
    ReportActiveControllers(controllers, kVRControllerCount);
}

// A controller counts as active when its record has a name.
void VRInput::ReportActiveControllers(const VRControllerState* controllers, int32_t count)
{
    std::vector<core::string> names;
    // A name may fill its whole array without a terminator, hence the bounded length.
    for (int32_t i = 0; i < count; ++i)
        if (controllers[i].name[0] != '\0')
            names.emplace_back(controllers[i].name, strnlen(controllers[i].name, sizeof(controllers[i].name)));
    // Sends an event on a change only, not on every update. The comparison is by order too, so the
    // same controllers in swapped records count as a change, and so does the last one
    // disappearing.
    if (names == m_ActiveControllerNames)
        return;
    m_ActiveControllerNames = names;
    SendVRDeviceStatus("vr_active_controllers", names);
}

// Adding an object twice keeps the first stored pose. By the second call tracking may have moved
// the transform, and saving that pose would lose the one to restore.
void VRInput::AddTrackedObject(int32_t instanceId)
{
    Transform* transform = FindTransform(instanceId);
    if (transform == nullptr || m_TrackedObjects.count(instanceId) != 0)
        return;
    TrackedObjectPose& pose = m_TrackedObjects[instanceId];
    pose.localPosition = transform->GetLocalPosition();
    pose.localRotation = transform->GetLocalRotation();
    // The provider receives pointers to the stored pose's first components, three consecutive
    // floats for the position and four for the rotation.
    if (m_DeviceData->onTrackedObjectAdded != nullptr)
        m_DeviceData->onTrackedObjectAdded(instanceId, &pose.localPosition.x, &pose.localRotation.x);
}

void VRInput::RemoveTrackedObject(int32_t instanceId)
{
    Transform* transform = FindTransform(instanceId);
    auto found = m_TrackedObjects.find(instanceId);
    if (transform == nullptr || found == m_TrackedObjects.end())
        return;
    // The stored pose is written back before the erase, which invalidates the iterator it is read
    // through.
    transform->SetLocalPosition(found->second.localPosition);
    transform->SetLocalRotation(found->second.localRotation);
    m_TrackedObjects.erase(found);
}

// An object that was never added gets a default-constructed pose, not its transform's current one.
TrackedObjectPose VRInput::GetTrackedObjectPose(int32_t instanceId) const
{
    auto found = m_TrackedObjects.find(instanceId);
    return found != m_TrackedObjects.end() ? found->second : TrackedObjectPose();
}

// Returns the first match, which is enough for node types that occur once; types from
// kFirstNonSingletonNode up can occur several times, so the pose getters refuse them. The pointer
// leads into m_NodeStates and is outdated by the next update or reset.
const VRNodeState* VRInput::FindNode(int32_t nodeType) const
{
    for (const VRNodeState& node : m_NodeStates)
        if (node.nodeType == nodeType)
            return &node;
    return nullptr;
}

Vector3f VRInput::GetLocalPosition(int32_t node, int32_t instanceId) const
{
    if (node >= kFirstNonSingletonNode)
    {
        LogMessageWithMode(
            "Calling InputTracking.GetLocalPosition(XRNode) with a non-singleton node.  Please use "
            "InputTracking.GetNodeStates to retrieve variable quantity XRNode types.",
            kLogModeScriptingWarning, kVRInputSource, 0);
        return Vector3f::zero;
    }
    const VRNodeState* record = FindNode(node);
    if (record == nullptr)
        return Vector3f::zero;
    // Without a transform the node's pose is returned as the provider reported it.
    if (FindTransform(instanceId) == nullptr)
        return ToVector(record->position);
    const TrackedObjectPose pose = GetTrackedObjectPose(instanceId);
    // The node's offset is turned by the base rotation and then added to the base position. With
    // the base at (1, 0, 0) turned 90 degrees about y, a node at (0, 0, 1) becomes (1, 0, 0) and
    // the result is (2, 0, 0).
    return pose.localPosition + RotateVectorByQuat(pose.localRotation, ToVector(record->position));
}

Quaternionf VRInput::GetLocalRotation(int32_t node, int32_t instanceId) const
{
    if (node >= kFirstNonSingletonNode)
    {
        LogMessageWithMode(
            "Calling InputTracking.GetLocalRotation(XRNode) with a non-singleton node.  Please use "
            "InputTracking.GetNodeStates to retrieve variable quantity XRNode types.",
            kLogModeScriptingWarning, kVRInputSource, 0);
        return Quaternionf::identity;
    }
    const VRNodeState* record = FindNode(node);
    if (record == nullptr)
        return Quaternionf::identity;
    if (FindTransform(instanceId) == nullptr)
        return ToQuaternion(record->rotation);
    // The base rotation stands on the left, so the node's own rotation applies first, matching the
    // order used for positions.
    return GetTrackedObjectPose(instanceId).localRotation * ToQuaternion(record->rotation);
}

// Expresses the node relative to the centre node, then places that offset at the object's world
// pose. If either record is absent the offset is the identity and the object's own pose results.
Matrix4x4f VRInput::GetNodeToWorldMatrix(int32_t node, int32_t instanceId) const
{
    const VRNodeState* centre = FindNode(2);
    const VRNodeState* record = FindNode(node);
    Vector3f position = Vector3f::zero;
    Quaternionf rotation = Quaternionf::identity;
    if (centre != nullptr && record != nullptr)
    {
        // The conjugate equals the inverse only for unit quaternions, so the provider's rotations
        // are taken to be normalised. With an unrotated centre at (0, 1.6, 0), a node at (0.03,
        // 1.6, 0) gets the offset (0.03, 0, 0).
        const Quaternionf inverse = Conjugate(ToQuaternion(centre->rotation));
        rotation = inverse * ToQuaternion(record->rotation);
        position = RotateVectorByQuat(inverse, ToVector(record->position) - ToVector(centre->position));
    }
    Matrix4x4f relative;
    relative.SetTRS(position, NormalizeSafe(rotation), Vector3f(1.0f, 1.0f, 1.0f));
    const Transform* transform = FindTransform(instanceId);
    if (transform == nullptr)
        return relative;
    // The transform's world pose as position, rotation and the product of the local scales up to the
    // root, so a parent's scale does not skew a rotated child.
    Vector3f scale(1.0f, 1.0f, 1.0f);
    // A local scale of 3 under a parent scaled by 2 gives 6, component by component.
    for (const Transform* level = transform; level != nullptr; level = level->GetParent())
        scale = Scale(scale, level->GetLocalScale());
    Matrix4x4f world;
    world.SetTRS(transform->GetPosition(), transform->GetRotation(), scale);
    Matrix4x4f out;
    MultiplyMatrices4x4(world, relative, out);
    return out;
}

// Each position is turned back by its own node's rotation, so the sideways distance lands on x
// whichever way the head faces. Unrotated nodes at x = -0.032 and 0.032 give 0.064. The first two
// records are read whatever their type, so the provider has to keep the eyes there.
float VRInput::GetEyeSeparation() const
{
    const float first =
        RotateVectorByQuat(Conjugate(ToQuaternion(m_FirstNode->rotation)), ToVector(m_FirstNode->position)).x;
    const float second =
        RotateVectorByQuat(Conjugate(ToQuaternion(m_SecondNode->rotation)), ToVector(m_SecondNode->position)).x;
    return std::fabs(first - second);
}

// Appends without clearing, so entries already in the caller's array stay in front.
void VRInput::GetNodeStates(dynamic_array<VRNodeState>& out) const
{
    for (const VRNodeState& node : m_NodeStates)
        if (node.nodeType != kVRNodeUnused)
            out.push_back(node);
}
