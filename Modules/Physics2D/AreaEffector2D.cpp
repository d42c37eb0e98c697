/*
 * Pushes the dynamic bodies in the effector's contact list with one common force per step and
 * slows them by drag. ApplyForces works out the force from the magnitude, a random variation and
 * an angle that may follow the object's rotation, then sorts the contacts so that a body touching
 * with several fixtures is handled once. The settings arrive through Transfer, and
 * CheckConsistency brings them into range. The random state belongs to the object and moves on
 * only in steps that have contacts.
 */
#include "Modules/Physics2D/AreaEffector2D.h"

#include <algorithm>
#include <cmath>

#include <box2d/b2_body.h>
#include <box2d/b2_collision.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_shape.h>

#include "Modules/Physics2D/Physics2DSerialize.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TransferNameConversions.h"
#include "Runtime/Transform/Transform.h"

LUDEX_IMPLEMENT_CLASS_FULL_IN_MODULE(AreaEffector2D, Effector2D, 249, "", "Physics2D",
    &ProduceObjectOfType<AreaEffector2D>, false, false, &AreaEffector2D::InitializeClass, nullptr, nullptr)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(AreaEffector2D)

namespace
{
    const float kAreaDegreesToRadians = 0.017453292f;

    // NaN is caught first because it fails both comparisons and would pass through unchanged.
    // Infinities end at the limits.
    float ClampAreaValue(float value, float low, float high)
    {
        if (std::isnan(value))
            return 0.0f;
        return value < low ? low : (value > high ? high : value);
    }

    bool AreaContactOrder(const EffectorContact2D& a, const EffectorContact2D& b)
    {
        if (a.otherBody != b.otherBody)
            return a.otherBody < b.otherBody;
        return a.otherFixture < b.otherFixture;
    }
}

void AreaEffector2D::InitializeClass()
{
    // Data that stores the angle as m_ForceDirection is read into m_ForceAngle.
    AddFieldRenameConversion("AreaEffector2D", "m_ForceDirection", "m_ForceAngle");
}

// The random state must not be all zero, or the generator would return zero forever. The start
// values are the same for each effector, so the variation sequence is repeatable.
AreaEffector2D::AreaEffector2D(MemLabelId label, ObjectCreationMode mode)
    : Effector2D(label, mode)
    , m_UseGlobalAngle(false)
    , m_ForceAngle(0.0f)
    , m_ForceMagnitude(10.0f)
    , m_ForceVariation(0.0f)
    , m_Drag(0.0f)
    , m_AngularDrag(0.0f)
    , m_ForceTarget(kForceTargetRigidbody)
    , m_RandomState{0u, 1u, 1812433254u, 1900727103u}
{
}

// The random state is left alone, so a reset effector continues its sequence instead of starting
// it again.
void AreaEffector2D::Reset()
{
    Super::Reset();
    m_UseGlobalAngle = false;
    m_ForceAngle = 0.0f;
    m_ForceMagnitude = 10.0f;
    m_ForceVariation = 0.0f;
    m_Drag = 0.0f;
    m_AngularDrag = 0.0f;
    m_ForceTarget = kForceTargetRigidbody;
}

void AreaEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_ForceAngle = ClampAreaValue(m_ForceAngle, -kMaxForceAngle, kMaxForceAngle);
    m_ForceMagnitude = ClampAreaValue(m_ForceMagnitude, -kMaxValue, kMaxValue);
    m_ForceVariation = ClampAreaValue(m_ForceVariation, -kMaxValue, kMaxValue);
    m_Drag = ClampAreaValue(m_Drag, 0.0f, kMaxValue);
    m_AngularDrag = ClampAreaValue(m_AngularDrag, 0.0f, kMaxValue);
    if (m_ForceTarget > kForceTargetCollider)
        m_ForceTarget = kForceTargetRigidbody;
}

template<class TransferFunction>
void AreaEffector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TransferBool(transfer, m_UseGlobalAngle, "m_UseGlobalAngle");
    // Pads after the single bool, so the floats start on an aligned offset in both reading and
    // writing.
    transfer.Align();
    transfer.Transfer(m_ForceAngle, "m_ForceAngle");
    transfer.Transfer(m_ForceMagnitude, "m_ForceMagnitude");
    transfer.Transfer(m_ForceVariation, "m_ForceVariation");
    transfer.Transfer(m_ForceTarget, "m_ForceTarget");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    if constexpr (TransferFunction::kIsReading)
    {
        // Has to follow the transfers: version 1 data ends up with a global angle whatever was
        // read into the field.
        if (transfer.IsOldVersion(1))
            m_UseGlobalAngle = true;
    }
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(AreaEffector2D)

float AreaEffector2D::NextVariationFactor()
{
    uint32_t* s = m_RandomState;
    // An xorshift step. The old s[0] has to be mixed into t before the words move down, because
    // the next line overwrites it.
    const uint32_t t = s[0] ^ (s[0] << 11);
    s[0] = s[1];
    s[1] = s[2];
    s[2] = s[3];
    s[3] = s[3] ^ (s[3] >> 19) ^ t ^ (t >> 8);
    // The low 23 bits are scaled to the range 0 to 1; 0x400000, for example, gives about 0.5.
    return float(s[3] & 0x7FFFFFu) * 1.1920930e-7f;
}

void AreaEffector2D::ApplyForces(float dt)
{
    if (m_Contacts.empty())
        return;
    // The variation is added on one side only: magnitude 10 with variation 4 gives 10 to 14. It is
    // drawn once, so all bodies get the same force in a step.
    const float magnitude = m_ForceMagnitude + m_ForceVariation * NextVariationFactor();
    float angle = m_ForceAngle * kAreaDegreesToRadians;
    if (!m_UseGlobalAngle)
        if (Transform* transform = m_GameObject ? m_GameObject->QueryTransform() : nullptr)
        {
            Quaternionf q = transform->GetRotation();
            // q and -q are the same rotation; choosing w >= 0 keeps the angle within half a turn
            // either way. For a quarter turn about z, z and w are both about 0.707, atan2 gives 45
            // degrees and doubling gives 90.
            if (q.w < 0.0f)
                q = -q;
            angle += 2.0f * std::atan2(q.z, q.w);
        }
    const b2Vec2 force(magnitude * std::cos(angle), magnitude * std::sin(angle));
    // Leaves before any body is touched, since an infinite or NaN force would stay in its velocity
    // and position.
    if (!std::isfinite(force.x) || !std::isfinite(force.y))
        return;

    // Brings the contacts of one body together: A, B, A becomes a run of two A's and a B, so A is
    // pushed once and not twice.
    std::sort(m_Contacts.begin(), m_Contacts.end(), &AreaContactOrder);
    for (size_t begin = 0; begin < m_Contacts.size();)
    {
        b2Body* body = m_Contacts[begin].otherBody;
        size_t end = begin + 1;
        while (end < m_Contacts.size() && m_Contacts[end].otherBody == body)
            ++end;
        if (body && body->GetType() == b2_dynamicBody)
        {
            b2Vec2 point = body->GetWorldCenter();
            // Only 0 is the centre of mass: a negative target, which the consistency check keeps,
            // pushes at the fixtures' box like 1.
            if (m_ForceTarget != kForceTargetRigidbody)
            {
                b2AABB bounds;
                bool first = true;
                for (size_t i = begin; i < end; ++i)
                {
                    const EffectorContact2D& record = m_Contacts[i];
                    if (!record.otherFixture)
                        continue;
                    b2AABB box;
                    record.otherFixture->GetShape()->ComputeAABB(&box, body->GetTransform(), record.otherChildIndex);
                    // A default b2AABB is uninitialised, so the first box is assigned and only
                    // later ones are combined. Without any fixture the point stays at the centre
                    // of mass.
                    if (first)
                        bounds = box;
                    else
                        bounds.Combine(box);
                    first = false;
                }
                if (!first)
                    point = bounds.GetCenter();
            }
            // Only a sleeping body is woken: an awake one keeps the time it has rested.
            if (!body->IsAwake())
                body->SetAwake(true);
            // Box2D ignores a force on a sleeping body when the wake flag is false, so the wake
            // above has to come first. A point away from the centre of mass also turns the body.
            body->ApplyForce(force, point, false);
            // Dividing by 1 + drag * dt can't reverse the motion, however large the drag: drag 5
            // at 0.02 s keeps about 0.91 of the speed. The force just applied isn't damped yet, as
            // Box2D adds it to the velocity in its next step.
            if (m_Drag > 0.0f)
                body->SetLinearVelocity((1.0f / (1.0f + m_Drag * dt)) * body->GetLinearVelocity());
            if (m_AngularDrag > 0.0f && !body->IsFixedRotation())
                body->SetAngularVelocity(body->GetAngularVelocity() * (1.0f / (1.0f + m_AngularDrag * dt)));
        }
        begin = end;
    }
}
