/*
 * Decides when an obstacle's hole in the navigation mesh has to be carved again, and describes its
 * shape in world space. Transform changes gather as bits in m_ChangeMask, and UpdateCarveState
 * measures them against the transform last remembered. When the change is large enough, or a
 * forced update is pending, it advances m_CarveVersion, the signal to take the shape again through
 * GetCarveShape. With m_CarveOnlyStationary set, the version advances when movement starts and
 * again once the obstacle has rested long enough.
 */
#include "Modules/AI/Components/NavMeshObstacle.h"

#include <algorithm>
#include <cmath>

#include "Modules/AI/Components/ComponentTransforms.h"
#include "Modules/AI/Crowd/CrowdTypes.h"
#include "Modules/AI/NavMeshManager.h"

int32_t NavMeshObstacle::s_ChangeInterest = -1;

namespace
{
    // The angle of the turn from a to b, in radians.
    float AngleBetween(const Quaternionf& a, const Quaternionf& b)
    {
        // The absolute dot product is used because q and -q are the same rotation. Capping at 1
        // keeps rounding from making acos return NaN. For a quarter turn the cosine is 0.7071,
        // acos gives 0.785, and doubling gives 1.571 radians.
        const float lengths = Magnitude(a) * Magnitude(b);
        if (!(lengths > 0.0f))
            return 0.0f;
        const float cosHalf = std::min(std::fabs(Dot(a, b)) / lengths, 1.0f);
        return 2.0f * std::acos(cosHalf);
    }

    Vector3f Absolute(const Vector3f& v)
    {
        return Vector3f(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z));
    }
}

NavMeshObstacle::NavMeshObstacle(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_Shape(kObstacleShapeBox)
    , m_Center(Vector3f::zero)
    , m_Extents(0.5f, 0.5f, 0.5f)
    , m_Carve(false)
    , m_CarveOnlyStationary(true)
    , m_MoveThreshold(0.1f)
    , m_TimeToStationary(0.5f)
    , m_Velocity(Vector3f::zero)
    , m_LastPosition(Vector3f::zero)
    , m_LastRotation(Quaternionf::identity)
    , m_LastScale(1.0f, 1.0f, 1.0f)
    , m_LastExtentsSqr(0.0f)
    , m_ChangeMask(0)
    , m_Moving(0)
    , m_StationaryTime(0.0f)
    , m_CarveVersion(0)
    , m_ManagerIndex(-1)
{
}

// One system covers movement, rotation and scale, as each of them can change the carved shape.
void NavMeshObstacle::InitializeClass()
{
    s_ChangeInterest = GetTransformChangeDispatch().RegisterSystem("NavMeshObstacle.change",
        (1u << kInterestTranslation) | (1u << kInterestRotation) | (1u << kInterestScale));
}

void NavMeshObstacle::CleanupClass()
{
    GetTransformChangeDispatch().UnregisterSystem(s_ChangeInterest);
}

void NavMeshObstacle::Reset()
{
    Super::Reset();
    m_Shape = kObstacleShapeBox;
    m_Center = Vector3f::zero;
    m_Extents = Vector3f(0.5f, 0.5f, 0.5f);
    m_Carve = false;
    m_CarveOnlyStationary = true;
    m_MoveThreshold = 0.1f;
    m_TimeToStationary = 0.5f;
    m_Velocity = Vector3f::zero;
    ForceUpdate();
}

void NavMeshObstacle::AttachToManagers()
{
    // The change is not marked here, because the forced update below already covers the first one.
    if (Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryTransform() : nullptr)
        SetTransformInterest(*transform, s_ChangeInterest, true, false);
    // The first update takes the transform and the carve shape.
    ForceUpdate();
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RegisterObstacle(*this);
}

// Leaves the manager before the transform interest is dropped, the reverse of AttachToManagers.
void NavMeshObstacle::DetachFromManagers()
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnregisterObstacle(*this);
    if (Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryTransform() : nullptr)
        SetTransformInterest(*transform, s_ChangeInterest, false, false);
}

Vector3f NavMeshObstacle::GetScaledExtents() const
{
    const Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryTransform() : nullptr;
    const Vector3f a = transform ? Absolute(transform->GetLossyScale()) : Vector3f(1.0f, 1.0f, 1.0f);
    if (m_Shape == kObstacleShapeBox)
        return Vector3f(a.x * m_Extents.x, a.y * m_Extents.y, a.z * m_Extents.z);
    const float r = std::max(a.x, a.z) * m_Extents.x;
    return Vector3f(r, a.y * m_Extents.y, r);
}

// The axes come from rotation alone and so keep unit length; scale is left to GetScaledExtents,
// and applying it here too would count it twice. Without a transform, local space is taken as
// world space.
void NavMeshObstacle::GetWorldTransform(Vector3f& position, Vector3f& xAxis, Vector3f& yAxis, Vector3f& zAxis) const
{
    const Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryTransform() : nullptr;
    if (!transform)
    {
        position = m_Center;
        xAxis = Vector3f::xAxis;
        yAxis = Vector3f::yAxis;
        zAxis = Vector3f::zAxis;
        return;
    }
    position = transform->TransformPoint(m_Center);
    const Quaternionf rotation = transform->GetRotation();
    xAxis = RotateVectorByQuat(rotation, Vector3f::xAxis);
    yAxis = RotateVectorByQuat(rotation, Vector3f::yAxis);
    zAxis = RotateVectorByQuat(rotation, Vector3f::zAxis);
}

void NavMeshObstacle::GetCarveShape(NavMeshCarveShape& shape) const
{
    shape = NavMeshCarveShape{};
    shape.shape = m_Shape == kObstacleShapeCapsule ? 0 : 1;
    GetWorldTransform(shape.center, shape.xAxis, shape.yAxis, shape.zAxis);
    shape.extents = GetScaledExtents();
    // A temporary crowd obstacle is filled just to reuse the crowd's bounding calculation, which
    // gives the world-aligned half extents of the rotated shape.
    CrowdObstacle probe;
    probe.kind = m_Shape == kObstacleShapeCapsule ? kCrowdObstacleCapsule : kCrowdObstacleBox;
    probe.extents = shape.extents;
    probe.axes[0] = shape.xAxis;
    probe.axes[1] = shape.yAxis;
    probe.axes[2] = shape.zAxis;
    const Vector3f half = GetObstacleBoundingHalfExtents(probe);
    shape.bounds = MinMaxAABB(shape.center - half, shape.center + half);
}

// Compares against the remembered transform, not the previous frame, so slow drift adds up until
// it passes the threshold. Only the kinds of change recorded in the mask are measured, and a
// forced update counts as moved at any threshold.
bool NavMeshObstacle::HasMovedBeyond(float threshold) const
{
    if (m_ChangeMask == 0)
        return false;
    if (m_ChangeMask & kObstacleForceUpdate)
        return true;
    const Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryTransform() : nullptr;
    if (!transform)
        return false;
    const float t2 = threshold * threshold;
    if ((m_ChangeMask & kObstaclePositionChanged) && SqrMagnitude(transform->GetPosition() - m_LastPosition) > t2)
        return true;
    if (m_ChangeMask & kObstacleRotationChanged)
    {
        // Turns the angle into a distance, roughly how far the outer parts swing. With extents of
        // 0.5 on each axis and unit scale, the factors are 0.75 * 3 = 2.25, so a turn of 0.1
        // radians gives 0.0225 and passes a threshold of 0.1, whose square is 0.01.
        const float a = AngleBetween(m_LastRotation, transform->GetRotation());
        if (t2 < a * a * m_LastExtentsSqr * SqrMagnitude(m_LastScale))
            return true;
    }
    if ((m_ChangeMask & kObstacleScaleChanged) &&
        t2 < m_LastExtentsSqr * SqrMagnitude(transform->GetLossyScale() - m_LastScale))
        return true;
    return false;
}

// Starts a new measurement: later changes count from this transform, and clearing the mask makes
// HasMovedBeyond false until another change is recorded.
void NavMeshObstacle::RememberTransform()
{
    if (const Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryTransform() : nullptr)
    {
        m_LastPosition = transform->GetPosition();
        m_LastRotation = transform->GetRotation();
        m_LastScale = transform->GetLossyScale();
    }
    m_LastExtentsSqr = SqrMagnitude(GetScaledExtents());
    m_ChangeMask = 0;
}

void NavMeshObstacle::UpdateCarveState(float deltaTime)
{
    // The lower bound keeps a zero or negative threshold from reacting to rounding noise.
    const float m = std::max(m_MoveThreshold, 1e-5f);
    // Handled first, and RememberTransform clears the mask, so the movement tests below do not
    // advance the version a second time in the same update.
    if (m_ChangeMask & kObstacleForceUpdate)
    {
        ++m_CarveVersion;
        RememberTransform();
    }
    if (!m_CarveOnlyStationary)
    {
        if (HasMovedBeyond(m))
        {
            ++m_CarveVersion;
            RememberTransform();
        }
        m_Moving = 0;
        m_StationaryTime = 0.0f;
        return;
    }
    if (m_Moving)
    {
        // While moving, a tenth of the threshold is enough to count as still moving: 0.01 for a
        // threshold of 0.1. Each such move restarts the rest timer.
        if (HasMovedBeyond(std::max(0.1f * m, 1e-5f)))
        {
            m_StationaryTime = 0.0f;
            RememberTransform();
            return;
        }
        m_StationaryTime += deltaTime;
        // With a rest time of 0.5 and updates of 0.2 s, the sum goes 0.2, 0.4, 0.6, so the third
        // quiet update ends the movement and advances the version.
        if (m_StationaryTime > m_TimeToStationary)
        {
            m_Moving = 0;
            ++m_CarveVersion;
        }
    }
    else if (HasMovedBeyond(m))
    {
        m_Moving = 1;
        m_StationaryTime = 0.0f;
        ++m_CarveVersion;
        RememberTransform();
    }
}

// Any value other than the capsule becomes a box. An unchanged shape returns early, which avoids a
// needless new carve.
void NavMeshObstacle::SetShape(int32_t shape)
{
    const int32_t value = shape == kObstacleShapeCapsule ? kObstacleShapeCapsule : kObstacleShapeBox;
    if (value == m_Shape)
        return;
    m_Shape = value;
    ForceUpdate();
}

// Unlike SetShape, there is no test for an equal value, so setting the same centre again still
// forces an update.
void NavMeshObstacle::SetCenter(const Vector3f& center)
{
    m_Center = center;
    ForceUpdate();
}

void NavMeshObstacle::SetExtents(const Vector3f& extents)
{
    m_Extents = extents;
    ForceUpdate();
}

void NavMeshObstacle::SetCarving(bool carve)
{
    if (carve == m_Carve)
        return;
    m_Carve = carve;
    ForceUpdate();
}

void NavMeshObstacle::SetCarveOnlyStationary(bool only)
{
    if (only == m_CarveOnlyStationary)
        return;
    m_CarveOnlyStationary = only;
    ForceUpdate();
}
