/*
 * Ties a game object's transform to one agent in the crowd simulation, in both directions. A
 * non-zero m_CrowdHandle means the agent exists; attaching creates it, detaching removes it, and
 * parameter changes are clamped before they are pushed to it. Requests such as SetDestination
 * first check the handle, then bring in a pending move of the transform, so the crowd answers from
 * the current place. In the other direction, UpdateTransformFromCrowd copies the simulated up
 * axis, position and heading back to the transform, as m_UpdateFlags allows.
 */
#include "Modules/AI/Components/NavMeshAgent.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Modules/AI/Components/ComponentTransforms.h"
#include "Modules/AI/Crowd/CrowdManager.h"
#include "Modules/AI/NavMesh/NavMesh.h"
#include "Modules/AI/NavMeshManager.h"
#include "Modules/AI/NavMeshPath.h"
#include "Modules/AI/NavMeshProjectSettings.h"
#include "Runtime/BaseClasses/ExecutionOrderManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Graphics/RendererBounds.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

LUDEX_IMPLEMENT_CLASS_FULL_IN_MODULE(NavMeshAgent, Behaviour, 195, "", "AI", &ProduceObjectOfType<NavMeshAgent>, false,
    false, &NavMeshAgent::InitializeClass, nullptr, &NavMeshAgent::CleanupClass)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(NavMeshAgent)

int32_t NavMeshAgent::s_MoveInterest = -1;
// Stays -1 until InitializeClass registers the system; SetTransformInterest ignores negative ids.
int32_t NavMeshAgent::s_ScaleInterest = -1;

namespace
{
    const char* const kNavMeshAgentSource = "Modules/AI/Components/NavMeshAgent";

    // Null when there is no navigation manager or it has no crowd. Methods that use the result
    // unchecked must have passed InCrowdOrLog first.
    CrowdManager* Crowd()
    {
        NavMeshManager* manager = GetNavMeshManager();
        return manager ? manager->GetCrowdManager() : nullptr;
    }

    // The transform's scale in its own frame (the world rotation taken out of its world matrix).
    Vector3f LossyScaleOf(const Transform& transform)
    {
        return transform.GetLossyScale();
    }

    // A quaternion of almost zero length has no direction to normalize, so it becomes identity. A
    // NaN length fails the comparison too and also gives identity, which keeps NaN out of the
    // transform.
    Quaternionf NormalizedOrIdentity(const Quaternionf& q)
    {
        const float lengthSqr = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
        return lengthSqr > 1e-30f ? Normalize(q) : Quaternionf::identity;
    }
}

NavMeshAgent::NavMeshAgent(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_AgentTypeID(0)
    , m_Radius(0.5f)
    , m_Height(2.0f)
    , m_BaseOffset(0.0f)
    , m_Speed(3.5f)
    , m_AngularSpeed(120.0f)
    , m_Acceleration(8.0f)
    , m_StoppingDistance(0.0f)
    , m_CrowdHandle(0)
    , m_ManagerIndex(-1)
    , m_ObstacleAvoidanceType(4)
    , m_WalkableMask(0xFFFFFFFFu)
    , avoidancePriority(50)
    , m_AutoTraverseOffMeshLink(true)
    , m_AutoBraking(true)
    , m_AutoRepath(true)
    , m_UpdateFlags(kAgentUpdatePosition | kAgentUpdateRotation | kAgentUpdateUpAxis)
{
}

// Movement and scale are separate systems because they are switched separately: CreateCrowdAgent
// watches scale for every agent it places, but movement only when the agent drives the transform's
// position.
void NavMeshAgent::InitializeClass()
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    s_MoveInterest = dispatch.RegisterSystem("NavMeshAgent.move",
        (1u << kInterestTranslation) | (1u << kInterestRotation));
    s_ScaleInterest = dispatch.RegisterSystem("NavMeshAgent.scale", 1u << kInterestScale);
    GetExecutionOrderManager().SetOrders(TypeOf<NavMeshAgent>(), 20, -100);
}

void NavMeshAgent::CleanupClass()
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    dispatch.UnregisterSystem(s_MoveInterest);
    dispatch.UnregisterSystem(s_ScaleInterest);
}

// The quoted names are the keys of the stored data, so renaming one loses the saved value. The
// crowd handle, the manager index and m_UpdateFlags are not stored.
template<class TransferFunction>
void NavMeshAgent::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AgentTypeID, "m_AgentTypeID", 0x800000);
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_Acceleration, "m_Acceleration");
    transfer.Transfer(avoidancePriority, "avoidancePriority");
    transfer.Transfer(m_AngularSpeed, "m_AngularSpeed");
    transfer.Transfer(m_StoppingDistance, "m_StoppingDistance");
    transfer.Transfer(m_AutoTraverseOffMeshLink, "m_AutoTraverseOffMeshLink");
    transfer.Transfer(m_AutoBraking, "m_AutoBraking");
    transfer.Transfer(m_AutoRepath, "m_AutoRepath");
    // Three one-byte bools come just before this; the alignment pads the stream so that m_Height
    // starts on a boundary again. Moving it or adding a bool after it changes the layout.
    transfer.Align();
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_BaseOffset, "m_BaseOffset");
    transfer.Transfer(m_WalkableMask, "m_WalkableMask");
    // The local serves both directions: when writing it carries the field out, when reading it
    // brings the stored value back.
    int32_t avoidanceType = m_ObstacleAvoidanceType;
    transfer.Transfer(avoidanceType, "m_ObstacleAvoidanceType");
    m_ObstacleAvoidanceType = avoidanceType;
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(NavMeshAgent)

void NavMeshAgent::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    // Loaded values are clamped here before a live crowd agent sees them.
    ApplyParameters();
}

void NavMeshAgent::Reset()
{
    Super::Reset();
    m_AgentTypeID = 0;
    m_Radius = 0.5f;
    m_Height = 2.0f;
    m_BaseOffset = 0.0f;
    m_Speed = 3.5f;
    m_AngularSpeed = 120.0f;
    m_Acceleration = 8.0f;
    m_StoppingDistance = 0.0f;
    m_ObstacleAvoidanceType = 4;
    m_WalkableMask = 0xFFFFFFFFu;
    avoidancePriority = 50;
    m_AutoTraverseOffMeshLink = m_AutoBraking = m_AutoRepath = true;
    m_UpdateFlags |= kAgentUpdatePosition | kAgentUpdateRotation | kAgentUpdateUpAxis;
}

void NavMeshAgent::CheckConsistency()
{
    Super::CheckConsistency();
    // The two tests together hold the priority in 0 to 99, the range that FillCrowdParameters
    // inverts.
    if (avoidancePriority < 1)
        avoidancePriority = 0;
    if (avoidancePriority > 99)
        avoidancePriority = 99;
    m_Speed = std::clamp(m_Speed, 0.0f, 1e15f);
    // A NaN passes the clamp; the crowd would integrate it into the agent's position.
    if (!(m_Speed >= 0.0f))
        m_Speed = 0.0f;
    // The negated comparison catches NaN as well as negative values, since any comparison with NaN
    // is false.
    for (float* value : {&m_StoppingDistance, &m_Acceleration, &m_AngularSpeed})
        if (!(*value > 0.0f))
            *value = 0.0f;
    // Height and radius may not reach zero: zero, negative and NaN values all become 1e-5.
    for (float* value : {&m_Height, &m_Radius})
        if (!(*value > 1e-5f))
            *value = 1e-5f;
}

void NavMeshAgent::AttachToManagers()
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RegisterAgent(*this);
    CreateCrowdAgent();
}

// Undoes AttachToManagers in reverse order, so the crowd agent is gone before the manager forgets
// the component.
void NavMeshAgent::DetachFromManagers()
{
    RemoveCrowdAgent();
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnregisterAgent(*this);
}

void NavMeshAgent::SetUpdateFlag(uint8_t flag, bool set)
{
    m_UpdateFlags = set ? uint8_t(m_UpdateFlags | flag) : uint8_t(m_UpdateFlags & ~flag);
}

// Turns the component's local sizes into world sizes and packs its switches into flags. The radius
// follows the larger horizontal scale, and signs are dropped so that a mirrored object keeps a
// positive size: radius 0.5 with scale (2, 1, -3) gives 1.5. The lower bounds matter even after
// CheckConsistency, because a zero scale would bring the product back to zero.
CrowdAgentParams NavMeshAgent::FillCrowdParameters() const
{
    const Vector3f s = LossyScaleOf(*GetGameObject().QueryTransform());
    CrowdAgentParams params;
    params.radius = std::max(m_Radius * std::max(std::fabs(s.x), std::fabs(s.z)), 1e-5f);
    params.height = std::max(m_Height * std::fabs(s.y), 1e-5f);
    params.maxAcceleration = m_Acceleration;
    params.maxSpeed = m_Speed;
    params.stoppingDistance = m_StoppingDistance;
    // The crowd's priority runs the other way from the component's: 0 becomes 99, 50 becomes 49
    // and 99 becomes 0.
    params.priority = uint8_t(99 - std::clamp(avoidancePriority, 0, 99));
    params.updateFlags = uint8_t((m_ObstacleAvoidanceType != 0 ? kCrowdUpdateAvoidance : 0) |
        (m_AutoTraverseOffMeshLink ? kCrowdUpdateAutoTraverse : 0) | (m_AutoBraking ? kCrowdUpdateAutoBraking : 0) |
        (m_AutoRepath ? kCrowdUpdateAutoRepath : 0));
    // Clamped before narrowing, since 256 would otherwise wrap to 0, the value that turns
    // avoidance off in the flags above.
    params.obstacleAvoidanceType = uint8_t(std::clamp(m_ObstacleAvoidanceType, 0, 255));
    return params;
}

// To be called after changing a parameter field directly. Without a crowd agent the values are
// just clamped and wait in the fields until CreateCrowdAgent reads them.
void NavMeshAgent::ApplyParameters()
{
    CheckConsistency();
    if (m_CrowdHandle)
        UpdateCrowdParameters();
}

void NavMeshAgent::UpdateCrowdParameters()
{
    CrowdManager* crowd = Crowd();
    if (!crowd || !m_CrowdHandle)
        return;
    crowd->UpdateAgentParameters(m_CrowdHandle, FillCrowdParameters());
    // The walkable mask and agent type are not part of CrowdAgentParams, so they need this second
    // call to reach the agent.
    crowd->SetAgentFilter(m_CrowdHandle, m_WalkableMask, m_AgentTypeID);
}

// The inverse of the position step in UpdateTransformFromCrowd, so both must use the same offset
// and axis. With base offset 1, a y scale of 2 and up along y, a pivot at height 5 gives a crowd
// position at height 3.
Vector3f NavMeshAgent::CrowdPositionOfTransform() const
{
    const Transform& transform = *GetGameObject().QueryTransform();
    return transform.GetPosition() - GetUpAxis() * (m_BaseOffset * LossyScaleOf(transform).y);
}

void NavMeshAgent::CreateCrowdAgent()
{
    // A handle that is already set ends the call here, so repeated calls never add a second agent.
    // The remaining tests keep agents out of edit mode and off disabled or inactive objects.
    if (!IsWorldPlaying() || !GetEnabled() || !GetGameObjectPtr() || !GetGameObject().IsActive() || m_CrowdHandle)
        return;
    NavMeshManager* manager = GetNavMeshManager();
    if (!manager || !manager->GetNavMesh() || manager->GetSurfaceCount() == 0 || !manager->GetCrowdManager())
    {
        LogFormattedWithMode(kLogModeScriptingWarning, kNavMeshAgentSource, __LINE__, 0,
            "Failed to create agent because there is no valid NavMesh");
        return;
    }
    Transform& transform = *GetGameObject().QueryTransform();
    // There is no crowd agent yet to supply an up axis, so the offset is taken along the
    // transform's own y axis; TransformPoint applies rotation and scale.
    const Vector3f position = transform.TransformPoint(Vector3f(0.0f, -m_BaseOffset, 0.0f));
    CrowdManager& crowd = *manager->GetCrowdManager();
    m_CrowdHandle = crowd.AddAgent(position, FillCrowdParameters(), m_WalkableMask, m_AgentTypeID);
    // A zero handle means that the crowd found no place for the agent. The component stays
    // registered with the manager, and EnsureInCrowd can try again later.
    if (!m_CrowdHandle)
    {
        LogFormattedWithMode(kLogModeScriptingWarning, kNavMeshAgentSource, __LINE__, GetInstanceID(),
            "Failed to create agent because it is not close enough to the NavMesh");
        return;
    }
    float costs[32];
    const NavMeshProjectSettings* settings = GetNavMeshProjectSettings();
    // The costs are copied into the agent at creation; without project settings each of the 32
    // areas costs 1.
    for (unsigned i = 0; i < 32; ++i)
        costs[i] = settings ? settings->GetAreaCost(i) : 1.0f;
    crowd.SetAgentAreaCosts(m_CrowdHandle, costs, 32);
    // Both interests start out marked as changed, so the first look at the transform's change bits
    // finds this agent even if nothing has moved since.
    if (m_UpdateFlags & kAgentUpdatePosition)
        SetTransformInterest(transform, s_MoveInterest, true, true);
    SetTransformInterest(transform, s_ScaleInterest, true, true);
}

// Does nothing when the agent is already placed, so it can be called repeatedly to retry a
// placement that failed.
void NavMeshAgent::EnsureInCrowd()
{
    if (m_CrowdHandle == 0)
        CreateCrowdAgent();
}

// Turns off both transform interests, then frees the crowd agent. Calling it without an agent does
// nothing.
void NavMeshAgent::RemoveCrowdAgent()
{
    if (!m_CrowdHandle)
        return;
    if (Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryTransform() : nullptr)
    {
        SetTransformInterest(*transform, s_MoveInterest, false, false);
        SetTransformInterest(*transform, s_ScaleInterest, false, false);
    }
    if (CrowdManager* crowd = Crowd())
        crowd->RemoveAgent(m_CrowdHandle);
    // Cleared even when the crowd itself is already gone, so that no stale handle survives and
    // CreateCrowdAgent can run again.
    m_CrowdHandle = 0;
}

// The guard for the script-facing requests. It tests the crowd as well as the handle, because the
// handle can outlive the manager; after a true result callers use Crowd() without another null
// check.
bool NavMeshAgent::InCrowdOrLog(const char* method) const
{
    if (m_CrowdHandle && Crowd())
        return true;
    LogFormattedWithMode(kLogModeError, kNavMeshAgentSource, __LINE__, 0,
        "\"%s\" can only be called on an active agent that has been placed on a NavMesh.", method);
    return false;
}

bool NavMeshAgent::SetDestination(const Vector3f& target)
{
    if (!InCrowdOrLog("SetDestination"))
        return false;
    // A move made by script since the last update must reach the crowd first, or the request would
    // start from the agent's old place.
    SynchronizeSimulationIfMoved();
    return Crowd()->RequestMoveTarget(m_CrowdHandle, target);
}

// Hands the agent to the manager at once if its transform has a pending move, instead of waiting
// for the regular update. The interest is turned on only for agents created with
// kAgentUpdatePosition, so for others this does nothing.
void NavMeshAgent::SynchronizeSimulationIfMoved()
{
    if (!InCrowdOrLog("SynchronizeSimulationIfMoved"))
        return;
    const TransformAccess access = GetGameObject().QueryTransform()->GetTransformAccess();
    if (access.hierarchy && access.hierarchy->IsSystemInterested(access.index, s_MoveInterest) &&
        (access.hierarchy->changedSystems[access.index] & (uint64_t(1) << s_MoveInterest)))
    {
        if (NavMeshManager* manager = GetNavMeshManager())
            manager->SyncMovedAgent(*this);
    }
}

float NavMeshAgent::GetRemainingDistance()
{
    // Infinity rather than zero, so that a test such as "remaining distance below stopping
    // distance" does not report arrival for an agent that is not on the mesh.
    if (!InCrowdOrLog("GetRemainingDistance"))
        return std::numeric_limits<float>::infinity();
    SynchronizeSimulationIfMoved();
    return Crowd()->GetRemainingDistance(m_CrowdHandle);
}

// Fills the path without giving it to the agent to follow. It starts at the agent's corridor
// position, not at the transform, and uses the agent's own filter. A non-finite target or a
// missing agent returns 0.
int32_t NavMeshAgent::CalculatePolygonPath(const Vector3f& target, NavMeshPath& path)
{
    if (!InCrowdOrLog("CalculatePolygonPath"))
        return 0;
    SynchronizeSimulationIfMoved();
    if (!IsFinite(target))
        return 0;
    const CrowdAgent* agent = Crowd()->GetAgent(m_CrowdHandle);
    const QueryFilter* filter = Crowd()->GetAgentFilter(m_CrowdHandle);
    NavMeshManager* manager = GetNavMeshManager();
    if (!agent || !filter || !manager)
        return 0;
    return manager->CalculatePolygonPath(path, agent->corridor.position, target, *filter);
}

void NavMeshAgent::Stop()
{
    if (InCrowdOrLog("Stop"))
        Crowd()->SetAgentStopped(m_CrowdHandle, true);
}

// The value is stored in any case, but the transform moves at once only if a crowd agent drives
// its position. A pending move must be synchronized first; otherwise SyncTransformToAgent would
// put the object back at the agent's old position.
void NavMeshAgent::SetBaseOffset(float value)
{
    m_BaseOffset = value;
    if (!m_CrowdHandle || !(m_UpdateFlags & kAgentUpdatePosition))
        return;
    SynchronizeSimulationIfMoved();
    SyncTransformToAgent();
}

// Moves the transform so that the local point one base offset below the pivot lands on the agent's
// position. Passing a local point lets rotation and scale take part.
void NavMeshAgent::SyncTransformToAgent()
{
    const CrowdAgent* agent = Crowd() ? Crowd()->GetAgent(m_CrowdHandle) : nullptr;
    if (agent)
        GetGameObject().QueryTransform()->MoveLocalPointToWorldPoint(agent->position,
            Vector3f(0.0f, -m_BaseOffset, 0.0f));
}

// World y when there is no agent, so CrowdPositionOfTransform works before placement too.
Vector3f NavMeshAgent::GetUpAxis() const
{
    CrowdManager* crowd = Crowd();
    return crowd && m_CrowdHandle ? crowd->GetAgentUpAxis(m_CrowdHandle) : Vector3f(0.0f, 1.0f, 0.0f);
}

PolyRef NavMeshAgent::GetCurrentOffMeshLink() const
{
    CrowdManager* crowd = Crowd();
    const OffMeshLinkTraversal* traversal = crowd && m_CrowdHandle
        ? crowd->GetAgentOffMeshLinkTraversal(m_CrowdHandle)
        : nullptr;
    return traversal ? traversal->link : 0;
}

void NavMeshAgent::SetCurrentOffMeshLink(PolyRef link)
{
    if (CrowdManager* crowd = Crowd(); crowd && m_CrowdHandle)
        crowd->SetAgentOffMeshLink(m_CrowdHandle, link);
}

// The up axis is settled first, so that the heading step turns around the new up direction. Each
// step compares the local value before and after, and the result is true only if one of them
// really differs.
bool NavMeshAgent::UpdateTransformFromCrowd(float deltaTime)
{
    CrowdManager* crowd = Crowd();
    const CrowdAgent* agent = crowd && m_CrowdHandle ? crowd->GetAgent(m_CrowdHandle) : nullptr;
    if (!agent)
        return false;
    Transform& transform = *GetGameObject().QueryTransform();
    const Vector3f n = crowd->GetAgentUpAxis(m_CrowdHandle);
    bool changed = false;
    if (m_UpdateFlags & kAgentUpdateUpAxis)
    {
        const Quaternionf old = transform.GetRotation();
        // The first turn tilts the old up axis onto n, which can also swing the heading. The old
        // forward direction, flattened into the plane of n, is then used to turn the heading back.
        Quaternionf q = FromToRotation(RotateVectorByQuat(old, Vector3f(0, 1, 0)), n) * old;
        Vector3f f = RotateVectorByQuat(old, Vector3f(0, 0, 1));
        f -= n * Dot(f, n);
        // When forward points almost along n, its flattened remainder is too short to give a
        // direction, and the tilt alone is kept.
        if (Magnitude(f) > 0.001f)
            q = FromToRotation(RotateVectorByQuat(q, Vector3f(0, 0, 1)), f) * q;
        const Quaternionf before = transform.GetLocalRotation();
        transform.SetRotationWithoutQueue(NormalizedOrIdentity(q));
        changed |= !(transform.GetLocalRotation() == before);
    }
    if (m_UpdateFlags & kAgentUpdatePosition)
    {
        const float k = m_BaseOffset * LossyScaleOf(transform).y;
        const Vector3f before = transform.GetLocalPosition();
        transform.SetPositionWithoutQueue(agent->position + n * k);
        changed |= !(transform.GetLocalPosition() == before);
    }
    if (m_UpdateFlags & kAgentUpdateRotation)
    {
        // In the transform's own frame the forward direction is +z, so atan2(x, z) is the signed
        // angle still to turn: a velocity of (1, 0, 1) gives 45 degrees. Speeds below about 0.03
        // are skipped, because their direction is mostly noise.
        const Vector3f v = transform.InverseTransformDirection(agent->velocity);
        const float horizontal = v.x * v.x + v.z * v.z;
        if (horizontal > 0.001f)
        {
            const float angle = std::atan2(v.x, v.z);
            // Degrees per second to radians per second: 120 gives about 2.09.
            const float maxTurn = m_AngularSpeed / 360.0f * 2.0f * float(M_PI);
            // Slows the turn as the heading nears its goal. At 0.1 radians off and a speed of 3
            // the limit is 0.1 * (3 + 1) = 0.4 radians per second, well under 2.09, so a frame of
            // 0.02 s turns 0.008 radians.
            const float limit = std::fabs(angle) * (std::sqrt(horizontal) + 1.0f);
            const float step = std::min(maxTurn, limit) * deltaTime;
            // A long frame could step past the goal, so the turn is capped at the remaining angle;
            // copysign gives it back its direction.
            const float turn = std::copysign(std::min(step, std::fabs(angle)), angle);
            const Quaternionf world = transform.GetRotation();
            const Vector3f up = RotateVectorByQuat(world, Vector3f(0, 1, 0));
            const Quaternionf before = transform.GetLocalRotation();
            transform.SetRotationWithoutQueue(NormalizedOrIdentity(AxisAngleToQuaternion(up, turn) * world));
            changed |= !(transform.GetLocalRotation() == before);
        }
    }
    return changed;
}

// Sizes the agent from the renderer's local bounds, or from the default sizes when there are none
// or they are not finite, then picks an agent type to match. Bounds centred on the pivot with
// extents (0.5, 1, 0.5) give radius 0.5, base offset 1 and height 2.
void NavMeshAgent::FitToRenderer()
{
    float radius = 0.5f, height = 2.0f, baseOffset = 0.0f;
    // The renderer's bounds in the object's own space, so the size does not depend on where it stands.
    AABB bounds;
    if (GetGameObjectPtr() && GetRendererBoundsInLocalSpace(GetGameObject(), bounds))
    {
        const Vector3f c = bounds.GetCenter(), e = bounds.GetExtent();
        if (IsFinite(c) && IsFinite(e))
        {
            radius = std::max(c.x + e.x, c.z + e.z);
            baseOffset = c.y + e.y;
            height = 2.0f * baseOffset;
        }
    }
    m_Radius = radius;
    ApplyParameters();
    m_Height = height;
    ApplyParameters();
    SetBaseOffset(baseOffset);
    // The agent type nearest the scaled size.
    const Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryTransform() : nullptr;
    const Vector3f s = transform ? LossyScaleOf(*transform) : Vector3f(1, 1, 1);
    // The build settings are compared in world size, so the local size is scaled the same way as
    // in FillCrowdParameters.
    const float r = m_Radius * std::max(std::fabs(s.x), std::fabs(s.z)), h = m_Height * std::fabs(s.y);
    const NavMeshProjectSettings* settings = GetNavMeshProjectSettings();
    m_AgentTypeID = 0;
    float best = std::numeric_limits<float>::infinity();
    for (int i = 0; settings && i < settings->GetSettingsCount(); ++i)
    {
        const NavMeshBuildSettings& type = *settings->GetSettingsByIndex(i);
        // For a size of 0.5 by 2, a type of 0.4 by 1.8 scores 0.01 + 0.2 = 0.21. Squaring makes
        // small radius differences count far less than height differences. On equal scores the
        // earlier type wins, and with no settings the id stays 0.
        const float score = (type.agentRadius - r) * (type.agentRadius - r) + std::fabs(type.agentHeight - h);
        if (score < best)
        {
            best = score;
            m_AgentTypeID = type.agentTypeID;
        }
    }
}
