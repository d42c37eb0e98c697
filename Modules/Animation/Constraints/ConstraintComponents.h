// Constraint components: each drives its game object's transform from a weighted list of source
// transforms. The constraint manager collects the enabled ones every frame; the builders below turn
// a component into the record its evaluation job reads. Main thread only.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/dynamic_array.h"

class Transform;

struct ConstraintSource
{
    PPtr<Transform> sourceTransform;
    float weight = 1.0f;
};

class ConstraintComponent : public Behaviour
{
    LUDEX_DECLARE_OBJECT(ConstraintComponent, Behaviour)
public:
    ConstraintComponent(MemLabelId label, ObjectCreationMode mode);
    ~ConstraintComponent() override;

    virtual float GetWeight() const { return m_Weight; }
    virtual bool IsConstraintActive() const { return m_Active; }
    virtual bool UsesOffsets() const { return m_UsesOffsets; }
    virtual const dynamic_array<ConstraintSource>& GetSources() const { return m_Sources; }
    // 0 normally; other values change what the builders take (see ConstraintJob.h).
    virtual int32_t GetEvaluationMode() const { return m_EvaluationMode; }

    void SetWeight(float weight) { m_Weight = weight; }
    void SetConstraintActive(bool active) { m_Active = active; }
    void SetUsesOffsets(bool uses) { m_UsesOffsets = uses; }
    void SetEvaluationMode(int32_t mode) { m_EvaluationMode = mode; }
    dynamic_array<ConstraintSource>& GetSources() { return m_Sources; }
    void AddSource(Transform* source, float weight);

    // The constraint manager's list while the component is enabled and active.
    void AttachToManagers() override;
    void DetachFromManagers() override;

private:
    dynamic_array<ConstraintSource> m_Sources;
    BehaviourListNode m_ManagerNode;
    float m_Weight = 1.0f;
    int32_t m_EvaluationMode = 0;
    bool m_Active = true;
    bool m_UsesOffsets = true;
};

// Axis masks: bit 0 x, bit 1 y, bit 2 z.
class PositionConstraint : public ConstraintComponent
{
    LUDEX_DECLARE_OBJECT(PositionConstraint, ConstraintComponent)
public:
    PositionConstraint(MemLabelId label, ObjectCreationMode mode) : ConstraintComponent(label, mode) {}
    Vector3f restTranslation = Vector3f(0, 0, 0);
    Vector3f translationOffset = Vector3f(0, 0, 0);
    int32_t translationAxes = 7;
};

class RotationConstraint : public ConstraintComponent
{
    LUDEX_DECLARE_OBJECT(RotationConstraint, ConstraintComponent)
public:
    RotationConstraint(MemLabelId label, ObjectCreationMode mode) : ConstraintComponent(label, mode) {}
    Vector3f restRotation = Vector3f(0, 0, 0);  // Euler degrees
    Vector3f rotationOffset = Vector3f(0, 0, 0);
    int32_t rotationAxes = 7;
};

class ScaleConstraint : public ConstraintComponent
{
    LUDEX_DECLARE_OBJECT(ScaleConstraint, ConstraintComponent)
public:
    ScaleConstraint(MemLabelId label, ObjectCreationMode mode) : ConstraintComponent(label, mode) {}
    Vector3f restScale = Vector3f(1, 1, 1);
    Vector3f scaleOffset = Vector3f(1, 1, 1);
    int32_t scaleAxes = 7;
};

class ParentConstraint : public ConstraintComponent
{
    LUDEX_DECLARE_OBJECT(ParentConstraint, ConstraintComponent)
public:
    ParentConstraint(MemLabelId label, ObjectCreationMode mode);
    Vector3f restTranslation = Vector3f(0, 0, 0);
    Vector3f restRotation = Vector3f(0, 0, 0);
    // One entry per declared source.
    dynamic_array<Vector3f> translationOffsets;
    dynamic_array<Vector3f> rotationOffsets;  // Euler degrees
    // Bits 0-2 translation x, y, z; bits 3-5 rotation x, y, z.
    int32_t axes = 63;
};

class AimConstraint : public ConstraintComponent
{
    LUDEX_DECLARE_OBJECT(AimConstraint, ConstraintComponent)
public:
    AimConstraint(MemLabelId label, ObjectCreationMode mode) : ConstraintComponent(label, mode) {}
    Vector3f restRotation = Vector3f(0, 0, 0);
    Vector3f rotationOffset = Vector3f(0, 0, 0);
    Vector3f aimAxis = Vector3f(0, 0, 1);
    Vector3f upAxis = Vector3f(0, 1, 0);
    Vector3f worldUpVector = Vector3f(0, 1, 0);
    PPtr<Transform> worldUpTransform;
    int32_t worldUpMode = 0;  // ConstraintWorldUpMode
    int32_t rotationAxes = 7;
};

class LookAtConstraint : public ConstraintComponent
{
    LUDEX_DECLARE_OBJECT(LookAtConstraint, ConstraintComponent)
public:
    LookAtConstraint(MemLabelId label, ObjectCreationMode mode) : ConstraintComponent(label, mode) {}
    Vector3f restRotation = Vector3f(0, 0, 0);
    Vector3f rotationOffset = Vector3f(0, 0, 0);
    Vector3f upAxis = Vector3f(0, 1, 0);
    float roll = 0;  // kept for the stored form; not read by the evaluation
    PPtr<Transform> worldUpTransform;
    bool useUpTransform = false;
};

// What one constraint's evaluation reads: filled from a component on the main thread. Kinds: 1
// position, 2 rotation, 3 scale, 4 parent, 6 aim (aim and look-at).
struct ConstraintJobData
{
    ConstraintJobData();

    int32_t kind = 0;
    Vector3f restTranslation = Vector3f(0, 0, 0);
    Vector3f restRotation = Vector3f(0, 0, 0);
    Vector3f restScale = Vector3f(1, 1, 1);
    Vector3f translationOffset = Vector3f(0, 0, 0);
    Vector3f rotationOffset = Vector3f(0, 0, 0);
    Vector3f scaleOffset = Vector3f(1, 1, 1);
    float weight = 0;
    int32_t translationAxes = 0;
    int32_t rotationAxes = 0;
    int32_t scaleAxes = 0;
    Vector3f aimAxis = Vector3f(0, 0, 0);
    Vector3f upAxis = Vector3f(0, 0, 0);
    Vector3f worldUpVector = Vector3f(0, 0, 0);
    TransformAccess worldUpTransform = {nullptr, 0};
    int32_t worldUpMode = 0;
    dynamic_array<TransformAccess> sources;
    dynamic_array<float> sourceWeights;
    dynamic_array<Vector3f> translationOffsets;
    dynamic_array<Vector3f> rotationOffsets;
    TransformAccess constrained = {nullptr, 0};
};

// The class derives from ConstraintComponent, the constraint is active and it declares sources.
bool IsConstraintEvaluable(const Component* component);

ConstraintJobData BuildPositionConstraintJobData(const PositionConstraint& c);
ConstraintJobData BuildRotationConstraintJobData(const RotationConstraint& c);
ConstraintJobData BuildScaleConstraintJobData(const ScaleConstraint& c);
ConstraintJobData BuildParentConstraintJobData(const ParentConstraint& c);
ConstraintJobData BuildAimConstraintJobData(const AimConstraint& c);
ConstraintJobData BuildLookAtConstraintJobData(const LookAtConstraint& c);
