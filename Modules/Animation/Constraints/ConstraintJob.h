// The evaluation of constraint records on the job system: blends the sources' world values by
// their weights, brings the blend into the constrained transform's parent space, applies the
// offset, blends from the rest value by the constraint's weight and keeps the current local value
// on the axes the mask leaves free. Transforms are only read; each record writes its own result.
#pragma once

#include <cstdint>

#include "Modules/Animation/Constraints/ConstraintComponents.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

enum ConstraintWorldUpMode : int32_t
{
    kConstraintGlobalUp = 0,
    kConstraintTowardsUpTransform = 1,
    kConstraintUpTransformRotation = 2,
    kConstraintFixedVector = 3,
    kConstraintNoWorldUp = 4,
};

enum ConstraintResultFlags : int32_t
{
    kConstraintWroteTranslation = 1,
    kConstraintWroteRotation = 2,
    kConstraintWroteScale = 4,
};

struct ConstraintResult
{
    Vector3f translation = Vector3f(0, 0, 0);
    Quaternionf rotation = Quaternionf(0, 0, 0, 1);
    Vector3f scale = Vector3f(1, 1, 1);
};

// One batch's job: at most 16 ranges over the records.
struct ConstraintJobContext
{
    static constexpr int kMaxRanges = 16;
    JobRange ranges[kMaxRanges];
    int rangeCount = 0;
    const ConstraintJobData* records = nullptr;
    ConstraintResult* results = nullptr;
    int32_t* flags = nullptr;
};

void ConstraintJob(ConstraintJobContext* context, unsigned index);
// One record, as the job evaluates it.
void EvaluateConstraint(const ConstraintJobData& record, ConstraintResult& result, int32_t& flags);

// Helpers (Euler angles in degrees, order z, then x, then y).
Quaternionf ConstraintEulerDegreesToQuaternion(const Vector3f& degrees);
// The shortest-arc rotation taking a's direction onto b's; the identity when either is zero.
Quaternionf ConstraintFromToRotation(const Vector3f& a, const Vector3f& b);
