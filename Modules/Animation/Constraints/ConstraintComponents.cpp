/*
 * Turns constraint components into self-contained records that the evaluation job can read without
 * touching the components. Each builder fills the shared part through CommonRecord, then asks
 * Rules which of the component's own values count and substitutes neutral ones for the rest: zero
 * for translations and Euler angles, one for scales, 7 for axis masks. The evaluation mode and the
 * offsets flag therefore take effect here, and the job sees only their result. Components enter
 * and leave the constraint manager's list through the attach and detach hooks.
 */
#include "Modules/Animation/Constraints/ConstraintComponents.h"

#include <algorithm>
#include <cmath>

#include "Modules/Animation/Constraints/ConstraintManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Transform/Transform.h"

LUDEX_IMPLEMENT_MODULE_ABSTRACT_CLASS(ConstraintComponent, Behaviour, 2001, "", "Animation")
LUDEX_IMPLEMENT_MODULE_CLASS(PositionConstraint, ConstraintComponent, 2002, "", "Animation")
LUDEX_IMPLEMENT_MODULE_CLASS(RotationConstraint, ConstraintComponent, 2003, "", "Animation")
LUDEX_IMPLEMENT_MODULE_CLASS(ScaleConstraint, ConstraintComponent, 2004, "", "Animation")
LUDEX_IMPLEMENT_MODULE_CLASS(ParentConstraint, ConstraintComponent, 2005, "", "Animation")
LUDEX_IMPLEMENT_MODULE_CLASS(AimConstraint, ConstraintComponent, 2006, "", "Animation")
LUDEX_IMPLEMENT_MODULE_CLASS(LookAtConstraint, ConstraintComponent, 2007, "", "Animation")

ConstraintComponent::ConstraintComponent(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Sources(kMemAnimation)
{
    m_ManagerNode.behaviour = this;
}

ConstraintComponent::~ConstraintComponent() = default;

void ConstraintComponent::AddSource(Transform* source, float weight)
{
    ConstraintSource s;
    s.sourceTransform = PPtr<Transform>(source);
    s.weight = weight;
    m_Sources.push_back(s);
}

void ConstraintComponent::AttachToManagers()
{
    if (ConstraintManager* manager = GetConstraintManager())
        manager->AddBehaviour(m_ManagerNode, 0);
}

void ConstraintComponent::DetachFromManagers()
{
    m_ManagerNode.RemoveFromList();
}

ParentConstraint::ParentConstraint(MemLabelId label, ObjectCreationMode mode)
    : ConstraintComponent(label, mode), translationOffsets(kMemAnimation), rotationOffsets(kMemAnimation)
{
}

ConstraintJobData::ConstraintJobData()
    : sources(kMemDynamicArray)
    , sourceWeights(kMemDynamicArray)
    , translationOffsets(kMemDynamicArray)
    , rotationOffsets(kMemDynamicArray)
{
}

// The type test must come first, since the cast after it is unchecked. Sources count as declared
// even if their transforms no longer resolve; such a constraint still passes, and its record,
// having no sources, evaluates to the rest pose.
bool IsConstraintEvaluable(const Component* component)
{
    if (component == nullptr || !component->Is<ConstraintComponent>())
        return false;
    const ConstraintComponent& c = static_cast<const ConstraintComponent&>(*component);
    return c.IsConstraintActive() && !c.GetSources().empty();
}

namespace
{
    const Vector3f kZero(0, 0, 0);
    const Vector3f kOne(1, 1, 1);

    // A null transform becomes an access with a null hierarchy, which the aim evaluation tests to
    // see whether an up transform exists.
    TransformAccess AccessOf(Transform* t)
    {
        return t != nullptr ? t->GetTransformAccess() : TransformAccess{nullptr, 0};
    }

    // The record's common part: the constrained transform and the sources that resolve.
    ConstraintJobData CommonRecord(const ConstraintComponent& c, int32_t kind, bool zeroOffsets)
    {
        ConstraintJobData r;
        r.kind = kind;
        const GameObject* go = c.GetGameObjectPtr();
        r.constrained = AccessOf(go != nullptr ? go->QueryTransform() : nullptr);
        for (const ConstraintSource& s : c.GetSources())
        {
            // An unresolved source is dropped together with its weight, so sources and
            // sourceWeights stay parallel. The job later sums only the weights that remain: of two
            // sources weighted 1 and 3, losing the second leaves a lone weight of 1.
            Transform* t = s.sourceTransform;
            if (t == nullptr)
                continue;
            r.sources.push_back(t->GetTransformAccess());
            r.sourceWeights.push_back(s.weight);
            // The parent builder passes false because it copies its own offsets in afterwards.
            if (zeroOffsets)
            {
                r.translationOffsets.push_back(kZero);
                r.rotationOffsets.push_back(kZero);
            }
        }
        return r;
    }

    // min(max(w, 0), 1); NaN gives 0.
    float ClampWeight(float w)
    {
        return w > 0 ? std::min(w, 1.0f) : 0.0f;
    }

    // Decides by evaluation mode which component values reach the record. Mode 0 takes the rest
    // pose, and also the offsets and axis masks if the component uses offsets. Mode 2 forces full
    // weight, and mode 3 takes the offsets whatever the flag says. Outside mode 0 the rest pose is
    // neutral and the three axes are open.
    struct Rules
    {
        int32_t mode;
        bool uses;
        bool Rest() const { return mode == 0; }
        bool Offset() const { return (uses && mode == 0) || mode == 3; }
        bool Masked() const { return uses && mode == 0; }
        float Weight(float w) const { return mode == 2 ? 1.0f : ClampWeight(w); }
    };

    Rules RulesOf(const ConstraintComponent& c)
    {
        return Rules{c.GetEvaluationMode(), c.UsesOffsets()};
    }
}

ConstraintJobData BuildPositionConstraintJobData(const PositionConstraint& c)
{
    const Rules rules = RulesOf(c);
    ConstraintJobData r = CommonRecord(c, 1, true);
    // A neutral rest still takes part in the blend: in mode 1 with weight 0.5, the result lies
    // halfway between zero and the sources' position.
    r.restTranslation = rules.Rest() ? c.restTranslation : kZero;
    r.translationOffset = rules.Offset() ? c.translationOffset : kZero;
    r.weight = rules.Weight(c.GetWeight());
    r.translationAxes = rules.Masked() ? (c.translationAxes & 7) : 7;
    return r;
}

ConstraintJobData BuildRotationConstraintJobData(const RotationConstraint& c)
{
    const Rules rules = RulesOf(c);
    ConstraintJobData r = CommonRecord(c, 2, true);
    r.restRotation = rules.Rest() ? c.restRotation : kZero;
    r.rotationOffset = rules.Offset() ? c.rotationOffset : kZero;
    r.weight = rules.Weight(c.GetWeight());
    r.rotationAxes = rules.Masked() ? c.rotationAxes : 7;
    return r;
}

ConstraintJobData BuildScaleConstraintJobData(const ScaleConstraint& c)
{
    const Rules rules = RulesOf(c);
    ConstraintJobData r = CommonRecord(c, 3, true);
    // Scale falls back to one, not zero, because its offset is multiplied in and a zero rest would
    // shrink the object as the weight drops.
    r.restScale = rules.Rest() ? c.restScale : kOne;
    r.scaleOffset = rules.Offset() ? c.scaleOffset : kOne;
    r.weight = rules.Weight(c.GetWeight());
    r.scaleAxes = rules.Masked() ? c.scaleAxes : 7;
    return r;
}

ConstraintJobData BuildParentConstraintJobData(const ParentConstraint& c)
{
    const Rules rules = RulesOf(c);
    ConstraintJobData r = CommonRecord(c, 4, false);
    // One offset per declared source, whether or not its transform resolved.
    r.translationOffsets.assign(c.translationOffsets.begin(), c.translationOffsets.end());
    r.rotationOffsets.assign(c.rotationOffsets.begin(), c.rotationOffsets.end());
    r.restTranslation = rules.Rest() ? c.restTranslation : kZero;
    r.restRotation = rules.Rest() ? c.restRotation : kZero;
    r.scaleOffset = kZero;
    r.weight = rules.Weight(c.GetWeight());
    r.translationAxes = rules.Masked() ? (c.axes & 7) : 7;
    // Splits the packed mask into two three-bit masks. For axes = 10 (binary 001010), the low bits
    // give 2, translation y, and the shifted bits give 1, rotation x.
    r.rotationAxes = rules.Masked() ? ((c.axes >> 3) & 7) : 7;
    return r;
}

ConstraintJobData BuildAimConstraintJobData(const AimConstraint& c)
{
    const Rules rules = RulesOf(c);
    // Aim and look-at share kind 6, so one evaluation serves both and the differences are settled
    // in their builders.
    ConstraintJobData r = CommonRecord(c, 6, true);
    r.restRotation = rules.Rest() ? c.restRotation : kZero;
    r.rotationOffset = rules.Offset() ? c.rotationOffset : kZero;
    r.weight = rules.Weight(c.GetWeight());
    r.rotationAxes = rules.Masked() ? c.rotationAxes : 7;
    r.aimAxis = c.aimAxis;
    r.upAxis = c.upAxis;
    r.worldUpVector = c.worldUpVector;
    r.worldUpMode = c.worldUpMode;
    r.worldUpTransform = AccessOf(c.worldUpTransform);
    return r;
}

ConstraintJobData BuildLookAtConstraintJobData(const LookAtConstraint& c)
{
    const Rules rules = RulesOf(c);
    ConstraintJobData r = CommonRecord(c, 6, true);
    // Unlike in the other builders, the rest rotation here also depends on the offsets flag: with
    // it off, the blend starts from zero angles even in mode 0.
    r.restRotation = rules.uses && rules.mode == 0 ? c.restRotation : kZero;
    r.rotationOffset = rules.Offset() ? c.rotationOffset : kZero;
    // The look-at weight is not clamped.
    r.weight = c.GetWeight();
    r.rotationAxes = 7;
    // Look-at has no aim axis of its own: the local +Z axis is pointed at the target and no
    // rotation axis is masked.
    r.aimAxis = Vector3f(0, 0, 1);
    r.upAxis = c.upAxis;
    // The flag picks between two world-up modes. The record's worldUpVector keeps its zero
    // default, as the component has no such field.
    r.worldUpMode = c.useUpTransform ? 1 : 0;
    r.worldUpTransform = AccessOf(c.worldUpTransform);
    return r;
}
