/*
 * Drives a live Box2D body: its pose, velocity, forces, one-step moves, root motion and the
 * changes made to its transform. MovePosition and MoveRotation replace the live velocity and
 * damping and keep the former velocity in m_MotionState; until it is put back, the velocity
 * getters and setters work on that saved value. FinishPendingMoves puts both back, and so do a
 * direct SetPosition or SetRotation and a transform change that is not animated, each for its own
 * part. Angles are degrees in the public methods but radians in Box2D and in the saved state.
 * EnforceFrozenAxes relies on currentPose still holding the pose from before the step.
 */
#include "Modules/Physics2D/Rigidbody2D.h"

#include <cmath>

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_joint.h>
#include <box2d/b2_world.h>

#include "Modules/Physics2D/Physics2DSerialize.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PhysicsQuery2D.h"
#include "Modules/Physics2D/Rigidbody2DInternal.h"
#include "Runtime/Animation/RootMotionData.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace
{
    const char* const kRigidbodyMotionSource = "Modules/Physics2D/Public/Rigidbody2D";
    const float kRigidbodyDegreesToRadians = 0.017453292f;
    const float kRigidbodyRadiansToDegrees = 57.29578f;

    // Called before a pose is read or a move is aimed, so that the manager can first bring changed
    // transforms to their bodies. Without a manager it does nothing.
    void AutoSyncRigidbodyTransforms()
    {
        if (PhysicsManager2D* manager = GetPhysicsManager2D())
            manager->AutoSyncTransforms();
    }

    // The step that MovePosition and MoveRotation divide by. It falls back to 0.02 without a
    // manager, but a manager may still report 0, so callers check before dividing.
    float FixedStepOfRigidbodies()
    {
        const PhysicsManager2D* manager = GetPhysicsManager2D();
        return manager ? manager->GetFixedDeltaTime() : 0.02f;
    }
}

// Tests the stored body type rather than the Box2D body, so a static rigidbody gets the warning
// even while it has no body. Callers put it first in their conditions for that reason.
bool Rigidbody2D::WarnIfStatic(const char* operation) const
{
    if (m_BodyType != kRigidbodyType2DStatic)
        return false;
    core::string message("Cannot use '");
    message.append(operation);
    message.append("' on a static body.");
    LogFormattedWithMode(kLogModeScriptingWarning, kRigidbodyMotionSource, __LINE__, GetInstanceID(), "%s",
        message.c_str());
    return true;
}

// Takes the squared speed to spare a square root. A speed of zero or NaN fails the comparison and
// leaves a sleeping body asleep.
void Rigidbody2D::WakeIfMoving(float speedSquared)
{
    if (m_Body && speedSquared > 0.0f)
        m_Body->SetAwake(true);
}

Vector2f Rigidbody2D::GetPosition() const
{
    AutoSyncRigidbodyTransforms();
    if (m_Body)
        return Vector2f(m_Body->GetPosition().x, m_Body->GetPosition().y);
    Pose2D pose;
    ReadTransformPose(pose);
    return Vector2f(pose.position.x, pose.position.y);
}

void Rigidbody2D::SetPosition(const Vector2f& position)
{
    if (!m_Body)
        return;
    // A NaN component falls back to the current one, so (NaN, 3) moves the body in y alone.
    const b2Vec2& current = m_Body->GetPosition();
    const b2Vec2 target(ClampValue(position.x, -kMaxValue, kMaxValue, current.x),
        ClampValue(position.y, -kMaxValue, kMaxValue, current.y));
    m_Body->SetTransform(target, m_Body->GetAngle());
    if (m_Body->GetType() != b2_staticBody)
        m_Body->SetAwake(true);
    // A pending move was aimed from the old position; ending it here keeps its velocity from
    // carrying the body away from the new one.
    RestoreMovePosition();
    m_MotionState.hasPreviousPose = 0;
}

float Rigidbody2D::GetRotation() const
{
    AutoSyncRigidbodyTransforms();
    if (m_Body)
        return m_Body->GetAngle() * kRigidbodyRadiansToDegrees;
    Pose2D pose;
    ReadTransformPose(pose);
    return ZAngleOfRotation(pose.rotation) * kRigidbodyRadiansToDegrees;
}

void Rigidbody2D::SetRotation(float degrees)
{
    if (!m_Body)
        return;
    // The clamp works in degrees, so the current angle is converted to degrees as the NaN fallback
    // before the result goes back to radians.
    const float angle = ClampValue(degrees, -kMaxValue, kMaxValue, m_Body->GetAngle() * kRigidbodyRadiansToDegrees) *
        kRigidbodyDegreesToRadians;
    m_Body->SetTransform(m_Body->GetPosition(), angle);
    if (m_Body->GetType() != b2_staticBody)
        m_Body->SetAwake(true);
    RestoreMoveRotation();
    m_MotionState.hasPreviousPose = 0;
}

void Rigidbody2D::MovePosition(const Vector2f& target)
{
    if (WarnIfStatic("MovePosition"))
        return;
    AutoSyncRigidbodyTransforms();
    if (!m_Body)
        return;
    const b2Vec2 origin = m_Body->GetPosition();
    // Saves the velocity on the first call alone. A second MovePosition before the step would
    // otherwise save the velocity of the first move and resume that afterwards.
    if (!m_MotionState.movePositionPending)
        m_MotionState.savedLinearVelocity = Vector2f(m_Body->GetLinearVelocity().x, m_Body->GetLinearVelocity().y);
    const float step = FixedStepOfRigidbodies();
    if (m_Body->GetType() != b2_staticBody && step > 0.0f)
    {
        const b2Vec2 goal(ClampValue(target.x, -kMaxValue, kMaxValue, origin.x),
            ClampValue(target.y, -kMaxValue, kMaxValue, origin.y));
        // The velocity that covers the distance in one step: from x = 1 to x = 1.5 with a step of
        // 0.02 gives 0.5 / 0.02 = 25 units per second.
        const b2Vec2 velocity = (1.0f / step) * (goal - origin);
        m_Body->SetLinearVelocity(velocity);
        WakeIfMoving(velocity.LengthSquared());
    }
    // Damping would slow the body within the step and leave it short of the target.
    // RestoreMovePosition sets it back to m_LinearDrag.
    m_Body->SetLinearDamping(0.0f);
    m_MotionState.movePositionPending = 1;
}

void Rigidbody2D::MoveRotation(float degrees)
{
    if (WarnIfStatic("MoveRotation"))
        return;
    AutoSyncRigidbodyTransforms();
    if (!m_Body)
        return;
    // Box2D angles are not wrapped, so a plain difference could span several turns. From 350 to 10
    // degrees it is -340, which the atan2 below turns into +20.
    const float current = m_Body->GetAngle();
    const float angle = ClampValue(degrees, -kMaxValue, kMaxValue, current * kRigidbodyRadiansToDegrees) *
        kRigidbodyDegreesToRadians;
    // The shortest turn, within half a turn either way.
    const float delta = std::atan2(std::sin(angle - current), std::cos(angle - current));
    if (!m_MotionState.moveRotationPending)
        m_MotionState.savedAngularVelocity = m_Body->GetAngularVelocity();
    const float step = FixedStepOfRigidbodies();
    // A body with fixed rotation gets no spin, yet the move still becomes pending, so the damping
    // is restored along the same path.
    if (m_Body->GetType() != b2_staticBody && !m_Body->IsFixedRotation() && step > 0.0f)
    {
        const float spin = delta / step;
        m_Body->SetAngularVelocity(spin);
        WakeIfMoving(spin * spin);
    }
    m_Body->SetAngularDamping(0.0f);
    m_MotionState.moveRotationPending = 1;
}

// While a move is pending, the live velocity is that of the move, so the saved one, which the body
// will resume, is reported.
Vector2f Rigidbody2D::GetVelocity() const
{
    if (!m_Body || m_Body->GetType() == b2_staticBody)
        return Vector2f(0.0f, 0.0f);
    if (m_MotionState.movePositionPending)
        return m_MotionState.savedLinearVelocity;
    const b2Vec2& velocity = m_Body->GetLinearVelocity();
    return Vector2f(velocity.x, velocity.y);
}

void Rigidbody2D::SetVelocity(const Vector2f& velocity)
{
    if (WarnIfStatic("velocity") || !m_Body)
        return;
    if (m_MotionState.movePositionPending)
    {
        // Changes what the body resumes after the move and leaves the move itself on course.
        // RestoreMovePosition later applies the value and wakes the body if it is not zero.
        m_MotionState.savedLinearVelocity = velocity;
        return;
    }
    if (m_Body->GetType() == b2_staticBody)
        return;
    m_Body->SetLinearVelocity(b2Vec2(velocity.x, velocity.y));
    WakeIfMoving(SqrMagnitude(velocity));
}

float Rigidbody2D::GetAngularVelocity() const
{
    if (!m_Body || m_Body->GetType() == b2_staticBody)
        return 0.0f;
    // Both sources are in radians per second, so one conversion serves either branch.
    const float spin = m_MotionState.moveRotationPending
        ? m_MotionState.savedAngularVelocity
        : m_Body->GetAngularVelocity();
    return spin * kRigidbodyRadiansToDegrees;
}

void Rigidbody2D::SetAngularVelocity(float degreesPerSecond)
{
    if (WarnIfStatic("angularVelocity") || !m_Body)
        return;
    // Converted before the pending check because the saved value goes straight to Box2D in
    // RestoreMoveRotation: 180 degrees per second is kept as about 3.1416.
    const float spin = degreesPerSecond * kRigidbodyDegreesToRadians;
    if (m_MotionState.moveRotationPending)
    {
        m_MotionState.savedAngularVelocity = spin;
        return;
    }
    if (m_Body->GetType() == b2_staticBody || m_Body->IsFixedRotation())
        return;
    m_Body->SetAngularVelocity(spin);
    WakeIfMoving(spin * spin);
}

// A force acts over the coming step, an impulse changes the velocity at once. On a mass of 2, a
// force of 4 adds 0.04 over a step of 0.02, while an impulse of 4 adds 2.
void Rigidbody2D::AddForce(const Vector2f& force, int32_t mode)
{
    if (!m_Body || m_BodyType != kRigidbodyType2DDynamic)
        return;
    m_Body->SetAwake(true);
    if (mode == 0)
        m_Body->ApplyForceToCenter(b2Vec2(force.x, force.y), true);
    else
        m_Body->ApplyLinearImpulseToCenter(b2Vec2(force.x, force.y), true);
}

// The position is a world point. Away from the centre of mass, the push also turns the body.
void Rigidbody2D::AddForceAtPosition(const Vector2f& force, const Vector2f& position, int32_t mode)
{
    if (!m_Body || m_BodyType != kRigidbodyType2DDynamic)
        return;
    m_Body->SetAwake(true);
    if (mode == 0)
        m_Body->ApplyForce(b2Vec2(force.x, force.y), b2Vec2(position.x, position.y), true);
    else
        m_Body->ApplyLinearImpulse(b2Vec2(force.x, force.y), b2Vec2(position.x, position.y), true);
}

// Stops at the first collider that touches a layer in the mask; without attached colliders the
// answer is false.
bool Rigidbody2D::IsTouchingLayers(int32_t layerMask) const
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    if (GetAttachedColliders(colliders) == 0)
        return false;
    for (const Collider2D* collider : colliders)
        if (PhysicsQuery2D::IsTouchingLayers(*collider, layerMask))
            return true;
    return false;
}

// Sets data.didApply once it has acted, and does nothing if the flag is already set, so the same
// motion is not applied twice.
void Rigidbody2D::ApplyRootMotion(RootMotionData& data)
{
    if (!m_Body || m_BodyType == kRigidbodyType2DStatic || data.didApply)
        return;
    // A kinematic body is placed directly: the delta is added to its position, while the target
    // rotation replaces its angle. A result that is not finite leaves the pose as it was.
    if (m_Body->GetType() == b2_kinematicBody)
    {
        const b2Vec2 origin = m_Body->GetPosition();
        const float angle = ZAngleOfRotation(data.targetRotation);
        const b2Vec2 target(origin.x + data.deltaPosition.x, origin.y + data.deltaPosition.y);
        if (std::isfinite(target.x) && std::isfinite(target.y) && std::isfinite(angle))
            m_Body->SetTransform(target, angle);
    }
    else
    {
        const float w = data.gravityWeight;
        const Physics2DSettings* settings = GetPhysics2DSettings();
        // Cancels the part of gravity that root motion takes over. With a weight of 0.25 the force
        // is -0.75 times the body's gravity; with a weight of 1 it is zero.
        if (m_GravityScale > 0.0f && settings)
            AddForce(settings->GetGravity() * (m_GravityScale * m_Mass * -(1.0f - w)), 0);
        Pose2D pose;
        ReadTransformPose(pose);
        const Quaternionf toLocal = Inverse(pose.rotation);
        const float inverseStep = GetTimeSource().GetInvDeltaTime();
        const Vector2f current = m_MotionState.movePositionPending
            ? m_MotionState.savedLinearVelocity
            : Vector2f(m_Body->GetLinearVelocity().x, m_Body->GetLinearVelocity().y);
        Vector3f local = RotateVectorByQuat(toLocal, data.deltaPosition * inverseStep);
        const Vector3f own = RotateVectorByQuat(toLocal, Vector3f(current.x, current.y, 0.0f));
        // Blends along the transform's own y axis, not the world's. With w = 0.25, an own speed of
        // -4 and a motion speed of 2 give -1 + 1.5 = 0.5. The local x comes from the motion alone.
        local.y = w * own.y + (1.0f - w) * local.y;
        const Vector3f world = RotateVectorByQuat(pose.rotation, local);
        if (std::isfinite(world.x) && std::isfinite(world.y))
            m_Body->SetLinearVelocity(b2Vec2(world.x, world.y));
        // Turns the body through a pending move, so its former spin comes back when the move is
        // finished.
        MoveRotation(ZAngleOfRotation(data.targetRotation) * kRigidbodyRadiansToDegrees);
    }
    m_Body->SetAwake(true);
    data.didApply = true;
}

void Rigidbody2D::FinishPendingMoves()
{
    RestoreMovePosition();
    RestoreMoveRotation();
}

// Does nothing unless a move is pending, so it may be called repeatedly. A static body takes no
// velocity back, but its damping is restored all the same.
void Rigidbody2D::RestoreMovePosition()
{
    if (m_MotionState.movePositionPending)
    {
        m_MotionState.movePositionPending = 0;
        if (m_Body && m_Body->GetType() != b2_staticBody)
        {
            const b2Vec2 velocity(m_MotionState.savedLinearVelocity.x, m_MotionState.savedLinearVelocity.y);
            m_Body->SetLinearVelocity(velocity);
            if (velocity.LengthSquared() > 0.0f)
                m_Body->SetAwake(true);
        }
        if (m_Body)
            m_Body->SetLinearDamping(m_LinearDrag);
    }
}

void Rigidbody2D::RestoreMoveRotation()
{
    if (m_MotionState.moveRotationPending)
    {
        m_MotionState.moveRotationPending = 0;
        if (m_Body && m_Body->GetType() != b2_staticBody && !m_Body->IsFixedRotation())
        {
            m_Body->SetAngularVelocity(m_MotionState.savedAngularVelocity);
            if (m_MotionState.savedAngularVelocity != 0.0f)
                m_Body->SetAwake(true);
        }
        if (m_Body)
            m_Body->SetAngularDamping(m_AngularDrag);
    }
}

void Rigidbody2D::EnforceFrozenAxes()
{
    // Rotation is masked out: constraints of 5 (x and rotation) leave 1, so x alone is handled
    // here.
    const int32_t frozen = m_Constraints & (kFreezePositionX | kFreezePositionY);
    if (!frozen || !m_Body || m_Body->GetType() != b2_dynamicBody)
        return;
    b2Vec2 position = m_Body->GetPosition();
    b2Vec2 velocity = m_Body->GetLinearVelocity();
    // If x was 2 before the step and the solver moved it to 2.01, x returns to 2 and its velocity
    // to 0, while a free y keeps both. An axis whose earlier value is not finite is left alone.
    const Vector3f& before = m_MotionState.currentPose.position;
    if ((frozen & kFreezePositionX) && std::isfinite(before.x))
    {
        position.x = before.x;
        velocity.x = 0.0f;
    }
    if ((frozen & kFreezePositionY) && std::isfinite(before.y))
    {
        position.y = before.y;
        velocity.y = 0.0f;
    }
    // Skips SetTransform when nothing drifted, since it updates every fixture of the body in the
    // broad phase.
    if (position.x != m_Body->GetPosition().x || position.y != m_Body->GetPosition().y)
        m_Body->SetTransform(position, m_Body->GetAngle());
    m_Body->SetLinearVelocity(velocity);
}

void Rigidbody2D::SyncFromTransform(bool translated, bool rotated, bool scaled, bool animatedChange)
{
    if (!m_Body)
        return;
    // An animated change on a body that is not static moves the body but keeps its interpolation,
    // pending moves and joints.
    const bool animated = animatedChange && m_Body->GetType() != b2_staticBody;
    bool moved = translated;
    Pose2D pose;
    if (translated || rotated)
        ReadTransformPose(pose);
    // While interpolating, the transform is compared with the pose last noted for it. This has to
    // happen before transformPose is overwritten below, or the difference would always be zero.
    if (translated && m_MotionState.hasPreviousPose && m_Interpolate == kInterpolate)
        moved = std::fabs(pose.position.x - m_MotionState.transformPose.position.x) > 1e-4f ||
            std::fabs(pose.position.y - m_MotionState.transformPose.position.y) > 1e-4f;
    if (translated || rotated)
    {
        m_MotionState.transformPose = pose;
        b2Vec2 target = translated ? b2Vec2(pose.position.x, pose.position.y) : m_Body->GetPosition();
        float angle = 0.0f;
        bool write = true;
        // A rotation takes the transform's angle, a plain move keeps the body's own. With neither,
        // nothing is written and the angle of 0 goes unused.
        if (rotated)
            angle = ZAngleOfRotation(pose.rotation);
        else if (moved)
            angle = m_Body->GetAngle();
        else
            write = false;
        // A pose Box2D cannot take is not handed on.
        if (write && std::isfinite(target.x) && std::isfinite(target.y) && std::isfinite(angle))
        {
            m_Body->SetTransform(target, angle);
            RefreshColliderFixtures();
        }
        // A transform left within 1e-4 of the written pose is no move: interpolation goes on.
        if (write && !animated)
            RestartInterpolation();
    }
    if (!animated)
    {
        if (translated)
            RestoreMovePosition();
        if (rotated)
            RestoreMoveRotation();
        if (translated || rotated || scaled)
            RecreateJoints();
    }
}
