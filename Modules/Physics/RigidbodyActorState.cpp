// The body's mass frame, velocities and solver counts, and what an inactive body keeps of them for
// its next actor.
#include <cmath>

#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Logging/LogAssert.h"

// Reads everything from the live actor, so it has to run while "m_Actor" is still set: the pointer
// is used without a check. It replaces whatever was kept before, and "RestoreActorState" hands the
// result to the next actor.
void Rigidbody::KeepActorState()
{
    KeptActorState& k = m_KeptState;
    k.kept = true;
    k.massFrame = m_Actor->getCMassLocalPose();
    k.inertia = m_Actor->getMassSpaceInertiaTensor();
    k.velocity = m_Actor->getLinearVelocity();
    k.angularVelocity = m_Actor->getAngularVelocity();
    m_Actor->getSolverIterationCounts(k.positionIterations, k.velocityIterations);
    k.sleepThreshold = m_Actor->getSleepThreshold();
    k.maxAngularVelocity = m_Actor->getMaxAngularVelocity();
}

// Lets setters on an inactive body build up one state. The first call fills in defaults and marks
// it kept; later calls return it untouched, so setting the velocity and then the centre of mass
// keeps both.
Rigidbody::KeptActorState& Rigidbody::PendingActorState()
{
    KeptActorState& k = m_KeptState;
    if (k.kept)
        return k;
    // Without a manager the fixed fallbacks apply: 6 position and 1 velocity iterations, threshold
    // 0.005, maximum angular velocity 50.
    const PhysicsManager* manager = GetPhysicsManager();
    k = KeptActorState();
    k.kept = true;
    k.inertia = physx::PxVec3(1, 1, 1);
    k.positionIterations = physx::PxU32(manager ? manager->GetDefaultSolverIterations() : 6);
    k.velocityIterations = physx::PxU32(manager ? manager->GetDefaultSolverVelocityIterations() : 1);
    k.sleepThreshold = manager ? manager->GetSleepThreshold() : 0.005f;
    k.maxAngularVelocity = manager ? manager->GetDefaultMaxAngularSpeed() : 50.0f;
    return k;
}

// Needs both an actor and a kept state, otherwise it leaves the actor as it is. The state is used
// up, so a second call in a row does nothing.
void Rigidbody::RestoreActorState()
{
    if (!m_KeptState.kept || !m_Actor)
        return;
    const KeptActorState k = m_KeptState;
    m_KeptState.kept = false;
    // The mass frame only where a script set it; the colliders give the rest.
    physx::PxTransform frame = m_Actor->getCMassLocalPose();
    // The tensor holds the inertia along the axes of the mass frame, so its values and the frame's
    // rotation are restored together. With only the centre set by script, the new actor keeps its
    // own rotation and tensor and takes just the kept position.
    if (!m_ImplicitTensor)
    {
        frame.q = k.massFrame.q;
        m_Actor->setMassSpaceInertiaTensor(k.inertia);
    }
    if (!m_ImplicitCenterOfMass)
        frame.p = k.massFrame.p;
    m_Actor->setCMassLocalPose(frame);
    // Going through the setters applies the constraints of this moment: a kept velocity of (3, 2,
    // 0) on a body whose Y position was frozen meanwhile arrives as (3, 0, 0).
    SetVelocity(Vector3f(k.velocity.x, k.velocity.y, k.velocity.z));
    SetAngularVelocity(Vector3f(k.angularVelocity.x, k.angularVelocity.y, k.angularVelocity.z));
    m_Actor->setSolverIterationCounts(k.positionIterations, k.velocityIterations);
    m_Actor->setSleepThreshold(k.sleepThreshold);
    m_Actor->setMaxAngularVelocity(k.maxAngularVelocity);
}

// These are the three diagonal values in the mass frame, not along the body's own axes;
// "GetInertiaTensorRotation" gives the turn between the two.
Vector3f Rigidbody::GetInertiaTensor() const
{
    if (!m_Actor)
        return m_KeptState.kept
            ? Vector3f(m_KeptState.inertia.x, m_KeptState.inertia.y, m_KeptState.inertia.z)
            : Vector3f(1, 1, 1);
    const physx::PxVec3 tensor = m_Actor->getMassSpaceInertiaTensor();
    return Vector3f(tensor.x, tensor.y, tensor.z);
}

void Rigidbody::SetInertiaTensor(const Vector3f& tensor)
{
    m_ImplicitTensor = false;
    const float floor = 1.1920929e-7f;
    // Written as a negated "greater than" so that NaN, which fails every comparison, is refused
    // too. Infinity passes that test and is caught by the finite checks.
    if (!(tensor.x > floor && tensor.y > floor && tensor.z > floor) || !std::isfinite(tensor.x) ||
        !std::isfinite(tensor.y) || !std::isfinite(tensor.z))
    {
        LogFormattedWithMode(kLogModeError, "Modules/Physics/Rigidbody", __LINE__, GetInstanceID(),
            "Inertia tensor must be larger then zero in all coordinates.");
        return;
    }
    if (!m_Actor)
    {
        PendingActorState().inertia = physx::PxVec3(tensor.x, tensor.y, tensor.z);
        return;
    }
    // The kit does not allow writes to an actor while its scene simulates, so this setter and the
    // others wait for the jobs first.
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->WaitForPhysicsJobs();
    m_Actor->setMassSpaceInertiaTensor(physx::PxVec3(tensor.x, tensor.y, tensor.z));
}

Vector3f Rigidbody::GetVelocity() const
{
    // An inactive body answers the motion it keeps for its next actor.
    if (!m_Actor)
        return m_KeptState.kept
            ? Vector3f(m_KeptState.velocity.x, m_KeptState.velocity.y, m_KeptState.velocity.z)
            : Vector3f(0, 0, 0);
    const physx::PxVec3 v = m_Actor->getLinearVelocity();
    return Vector3f(v.x, v.y, v.z);
}

void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    // Frozen axes are zeroed before the actor check, so the kept velocity obeys the constraints as
    // well. A component dropped here does not come back when the axis is freed later.
    const physx::PxVec3 v((m_Constraints & kFreezePositionX) ? 0.0f : velocity.x,
        (m_Constraints & kFreezePositionY) ? 0.0f : velocity.y, (m_Constraints & kFreezePositionZ) ? 0.0f : velocity.z);
    if (!m_Actor)
    {
        PendingActorState().velocity = v;
        return;
    }
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->WaitForPhysicsJobs();
    // The second argument lets the kit wake a sleeping body, which would otherwise not move with
    // its new velocity.
    m_Actor->setLinearVelocity(v, true);
}

// Same path as "SetVelocity" but with the rotation bits: constraints of 80 (16 + 64) turn (1, 2,
// 3) into (0, 2, 0).
void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    const physx::PxVec3 v((m_Constraints & kFreezeRotationX) ? 0.0f : velocity.x,
        (m_Constraints & kFreezeRotationY) ? 0.0f : velocity.y, (m_Constraints & kFreezeRotationZ) ? 0.0f : velocity.z);
    if (!m_Actor)
    {
        PendingActorState().angularVelocity = v;
        return;
    }
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->WaitForPhysicsJobs();
    m_Actor->setAngularVelocity(v, true);
}

Vector3f Rigidbody::GetCenterOfMass() const
{
    if (!m_Actor)
        return m_KeptState.kept
            ? Vector3f(m_KeptState.massFrame.p.x, m_KeptState.massFrame.p.y, m_KeptState.massFrame.p.z)
            : Vector3f(0, 0, 0);
    const physx::PxVec3 p = m_Actor->getCMassLocalPose().p;
    return Vector3f(p.x, p.y, p.z);
}

void Rigidbody::SetCenterOfMass(const Vector3f& center)
{
    if (!m_Actor)
    {
        // Clearing the flag below is what makes "RestoreActorState" take this position instead of
        // the one the colliders give.
        PendingActorState().massFrame.p = physx::PxVec3(center.x, center.y, center.z);
        m_ImplicitCenterOfMass = false;
        return;
    }
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->WaitForPhysicsJobs();
    physx::PxTransform pose = m_Actor->getCMassLocalPose();
    pose.p = physx::PxVec3(center.x, center.y, center.z);
    m_Actor->setCMassLocalPose(pose);
    // Must be cleared before the mass update, which would otherwise compute the centre from the
    // colliders and overwrite the one just set. The update is still needed because an inertia not
    // set by hand depends on the centre.
    m_ImplicitCenterOfMass = false;
    UpdateMassDistribution();
}

Quaternionf Rigidbody::GetInertiaTensorRotation() const
{
    const physx::PxQuat q = m_Actor
        ? m_Actor->getCMassLocalPose().q
        : (m_KeptState.kept ? m_KeptState.massFrame.q : physx::PxQuat());
    return Quaternionf(q.x, q.y, q.z, q.w);
}

void Rigidbody::SetInertiaTensorRotation(const Quaternionf& rotation)
{
    // Checked before anything changes, so a refused rotation leaves both the flag and the mass
    // frame as they were.
    if (!CheckUnitRotation(rotation))
        return;
    m_ImplicitTensor = false;
    if (!m_Actor)
    {
        PendingActorState().massFrame.q = ToKitRotation(rotation);
        return;
    }
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->WaitForPhysicsJobs();
    // Position and rotation share one pose in the kit, so it is read first to keep the centre of
    // mass.
    physx::PxTransform pose = m_Actor->getCMassLocalPose();
    pose.q = ToKitRotation(rotation);
    m_Actor->setCMassLocalPose(pose);
}

namespace
{
    physx::PxU32 ClampBodySolverIterations(int32_t iterations)
    {
        // Clamps while the value is still signed: -5 gives 1 and 300 gives 255. Converted first,
        // -5 would become a huge unsigned number and end up as 255.
        return physx::PxU32(iterations < 1 ? 1 : (iterations > 255 ? 255 : iterations));
    }
}

void Rigidbody::SetSolverIterations(int32_t iterations)
{
    if (!m_Actor)
    {
        PendingActorState().positionIterations = ClampBodySolverIterations(iterations);
        return;
    }
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->WaitForPhysicsJobs();
    // The kit sets both counts in one call, so the velocity count is read and passed back
    // unchanged.
    physx::PxU32 position = 0, velocity = 0;
    m_Actor->getSolverIterationCounts(position, velocity);
    m_Actor->setSolverIterationCounts(ClampBodySolverIterations(iterations), velocity);
}

void Rigidbody::SetSolverVelocityIterations(int32_t iterations)
{
    if (!m_Actor)
    {
        PendingActorState().velocityIterations = ClampBodySolverIterations(iterations);
        return;
    }
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->WaitForPhysicsJobs();
    physx::PxU32 position = 0, velocity = 0;
    m_Actor->getSolverIterationCounts(position, velocity);
    m_Actor->setSolverIterationCounts(position, ClampBodySolverIterations(iterations));
}

// Answers from the actor, else from the kept state, else with the default that "PendingActorState"
// would start from, but without creating a kept state.
int32_t Rigidbody::GetSolverVelocityIterations() const
{
    if (!m_Actor && m_KeptState.kept)
        return int32_t(m_KeptState.velocityIterations);
    if (!m_Actor)
    {
        const PhysicsManager* manager = GetPhysicsManager();
        return manager ? manager->GetDefaultSolverVelocityIterations() : 1;
    }
    physx::PxU32 position = 0, velocity = 0;
    m_Actor->getSolverIterationCounts(position, velocity);
    return int32_t(velocity);
}

Vector3f Rigidbody::GetAngularVelocity() const
{
    if (!m_Actor)
        return m_KeptState.kept
            ? Vector3f(m_KeptState.angularVelocity.x, m_KeptState.angularVelocity.y, m_KeptState.angularVelocity.z)
            : Vector3f(0, 0, 0);
    const physx::PxVec3 v = m_Actor->getAngularVelocity();
    return Vector3f(v.x, v.y, v.z);
}
