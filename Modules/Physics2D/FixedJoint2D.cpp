/*
 * Builds a weld joint and carries its angle from one Box2D joint to the next. CreateJoint picks
 * the reference angle, lets the base make the joint, then has ApplySpringToJoint set stiffness and
 * damping on it. DestroyJoint saves the angle unless state is discarded, and the next CreateJoint
 * prefers that saved angle to a measured one.
 */
#include "Modules/Physics2D/FixedJoint2D.h"

#include <cmath>

#include <box2d/b2_body.h>
#include <box2d/b2_weld_joint.h>

#include "Modules/Physics2D/Physics2DSerialize.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

LUDEX_IMPLEMENT_MODULE_CLASS(FixedJoint2D, AnchoredJoint2D, 255, "", "Physics2D")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(FixedJoint2D)

namespace
{
    // Null for a missing joint or one of another type, so callers need a single test before use.
    b2WeldJoint* AsWeld(b2Joint* joint)
    {
        return joint && joint->GetType() == e_weldJoint ? static_cast<b2WeldJoint*>(joint) : nullptr;
    }
}

FixedJoint2D::FixedJoint2D(MemLabelId label, ObjectCreationMode mode)
    : AnchoredJoint2D(label, mode)
    , m_DampingRatio(0.0f)
    , m_Frequency(0.0f)
    , m_HasKeptAngle(false)
    , m_KeptReferenceAngle(0.0f)
{
}

void FixedJoint2D::Reset()
{
    Super::Reset();
    m_DampingRatio = 0.0f;
    m_Frequency = 0.0f;
}

void FixedJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_DampingRatio = ClampJointValue(m_DampingRatio, 0.0f, 1.0f);
    m_Frequency = ClampJointValue(m_Frequency, 0.0f, kMaxFrequency);
}

template<class TransferFunction>
void FixedJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DampingRatio, "m_DampingRatio");
    transfer.Transfer(m_Frequency, "m_Frequency");
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(FixedJoint2D)

void FixedJoint2D::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    if (!(awakeMode & 0x10))
        return;
    m_DampingRatio = ClampJointValue(m_DampingRatio, 0.0f, 1.0f);
    m_Frequency = ClampJointValue(m_Frequency, 0.0f, kMaxFrequency);
    ApplySpringToJoint();
}

void FixedJoint2D::CreateJoint()
{
    if (!AreJointObjectsActive())
        return;
    b2WeldJointDef def;
    // The kept angle wins over the present pose. If a springy weld made at 0.5 rad has bent to
    // 0.6, measuring again would make the bend permanent.
    if (m_HasKeptAngle && std::isfinite(m_KeptReferenceAngle))
        def.referenceAngle = m_KeptReferenceAngle;
    else
    {
        const b2Body* own = GetOwnBody();
        const b2Body* connected = GetConnectedBody();
        // Connected minus own: 0.5 and 0.2 rad give 0.3. With either body missing it is 0.
        const float difference = own && connected ? connected->GetAngle() - own->GetAngle() : 0.0f;
        def.referenceAngle = std::isfinite(difference) ? difference : 0.0f;
    }
    CreateJointAtAnchors(def);
    // Must follow the creation, since the spring is worked out from the joint's own two bodies.
    ApplySpringToJoint();
}

void FixedJoint2D::ApplySpringToJoint()
{
    b2WeldJoint* joint = AsWeld(m_Joint);
    if (!joint)
        return;
    // Frequency 0 gives stiffness 0: a rigid weld.
    float stiffness = 0.0f, damping = 0.0f;
    // Stiffness depends on the bodies' inertia as well as the frequency. Two inertias of 4 combine
    // to 2; at 1 Hz and ratio 0.5 that gives a stiffness of about 79 and a damping of about 12.6.
    b2AngularStiffness(stiffness, damping, ClampJointValue(m_Frequency, 0.0f, kMaxFrequency),
        ClampJointValue(m_DampingRatio, 0.0f, 1.0f), joint->GetBodyA(), joint->GetBodyB());
    joint->SetStiffness(std::isfinite(stiffness) ? stiffness : 0.0f);
    joint->SetDamping(std::isfinite(damping) ? damping : 0.0f);
}

void FixedJoint2D::DestroyJoint(bool discardState)
{
    if (discardState)
        m_HasKeptAngle = false;
    else if (b2WeldJoint* joint = AsWeld(m_Joint))
    {
        // Read before the base class destroys the joint. Without a live joint, an angle kept
        // earlier stays in force.
        m_KeptReferenceAngle = joint->GetReferenceAngle();
        m_HasKeptAngle = true;
    }
    Super::DestroyJoint(discardState);
}
