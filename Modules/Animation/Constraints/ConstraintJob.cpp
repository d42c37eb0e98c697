/*
 * Evaluates constraint records into local translations, rotations and scales for the constrained
 * transforms, with flags telling which of them were written. EvaluateConstraint normalizes the
 * source weights and dispatches on the record's kind, or falls back to the rest pose when there is
 * nothing to weigh. The kinds share one path: blend the sources in world space, convert to the
 * parent's space, blend from rest by the record's weight, then let masked-out axes keep their
 * current local value. Transforms are only read here; results go to the caller's arrays.
 */
#include "Modules/Animation/Constraints/ConstraintJob.h"

#include <cmath>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    const float kConstraintTiny = 1e-30f;

    // Requires a non-null hierarchy. World values come from the live transform, so they reflect
    // its state at the moment of evaluation.
    Transform& OwnerOf(const TransformAccess& access)
    {
        return *access.hierarchy->owners[access.index];
    }

    Vector3f WorldPosition(const TransformAccess& access)
    {
        return OwnerOf(access).GetPosition();
    }

    Quaternionf WorldRotation(const TransformAccess& access)
    {
        return OwnerOf(access).GetRotation();
    }

    Quaternionf NormalizeOr(const Quaternionf& q, const Quaternionf& fallback)
    {
        const float length2 = Dot(q, q);
        // Written as a negated comparison so that a NaN length also takes the fallback instead of
        // spreading through the division.
        if (!(length2 > kConstraintTiny))
            return fallback;
        const float inv = 1.0f / std::sqrt(length2);
        return Quaternionf(q.x * inv, q.y * inv, q.z * inv, q.w * inv);
    }

    Vector3f NormalizeOrZero(const Vector3f& v)
    {
        const float length2 = SqrMagnitude(v);
        if (!(length2 > kConstraintTiny))
            return Vector3f(0, 0, 0);
        return v / std::sqrt(length2);
    }

    Quaternionf Negated(const Quaternionf& q)
    {
        return Quaternionf(-q.x, -q.y, -q.z, -q.w);
    }

    // a + (b - a) t, scaled to unit length (the identity when degenerate).
    Quaternionf BlendToward(const Quaternionf& a, const Quaternionf& b, float t)
    {
        const Quaternionf q(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t);
        return NormalizeOr(q, Quaternionf(0, 0, 0, 1));
    }

    // q and -q are the same rotation, so b is negated when it lies in the opposite half-space;
    // otherwise the blend would take the long way round or pass near zero length.
    Quaternionf Nlerp(const Quaternionf& a, const Quaternionf& b, float t)
    {
        return BlendToward(a, Dot(a, b) < 0 ? Negated(b) : b, t);
    }

    // Expanded product of the y, x and z axis quaternions in that order, so a vector turns about z
    // first, then x, then y. It has to match the kOrderZXY order that MaskRotation uses to extract
    // angles, or masking would alter the rotation even with every axis open.
    Quaternionf EulerRadiansToQuaternion(const Vector3f& radians)
    {
        const float hx = radians.x * 0.5f, hy = radians.y * 0.5f, hz = radians.z * 0.5f;
        const float sx = std::sin(hx), cx = std::cos(hx);
        const float sy = std::sin(hy), cy = std::cos(hy);
        const float sz = std::sin(hz), cz = std::cos(hz);
        return Quaternionf(sx * cy * cz + cx * sy * sz, cx * sy * cz - sx * cy * sz, cx * cy * sz - sx * sy * cz,
            cx * cy * cz + sx * sy * sz);
    }

    // Index 0 is the hierarchy's root, whose local space is world space, so the conversions below
    // return their input for it. ParentIndex is meaningful only after this test.
    bool HasParent(const TransformAccess& constrained)
    {
        return constrained.index != 0;
    }

    int32_t ParentIndex(const TransformAccess& constrained)
    {
        return constrained.hierarchy->parentIndex[constrained.index];
    }

    Vector3f ToParentPosition(const TransformAccess& constrained, const Vector3f& p)
    {
        if (!HasParent(constrained))
            return p;
        TransformFloat4 point(p.x, p.y, p.z, 0);
        constrained.hierarchy->InverseTransformPosition(uint32_t(ParentIndex(constrained)), point);
        return Vector3f(point.x, point.y, point.z);
    }

    Quaternionf ToParentRotation(const TransformAccess& constrained, const Quaternionf& q)
    {
        if (!HasParent(constrained))
            return q;
        // The ancestors' conjugates from the root down, each mirrored by its scale.
        Quaternionf local = q;
        TransformHierarchy::ApplyInverseAncestorRotations(
            TransformAccess{constrained.hierarchy, ParentIndex(constrained)}, local);
        return local;
    }

    Vector3f ToParentScale(const TransformAccess& constrained, Vector3f s)
    {
        if (!HasParent(constrained))
            return s;
        const TransformHierarchy& h = *constrained.hierarchy;
        // From the root down to the parent: the products round in that order.
        dynamic_array<int32_t> ancestors(kMemTempJobAlloc);
        // Collects from the parent up to the root, whose parent index is negative and ends the
        // loop; the loop below then walks the list backwards.
        for (int32_t i = ParentIndex(constrained); i >= 0; i = h.parentIndex[i])
            ancestors.push_back(i);
        for (size_t a = ancestors.size(); a-- > 0;)
        {
            const TransformFloat4& local = h.localRotationScales[ancestors[a]].scale;
            const float parts[3] = {local.x, local.y, local.z};
            float* out[3] = {&s.x, &s.y, &s.z};
            // Divides each ancestor's scale out per axis. Under ancestors scaled 2 and 4, a world
            // scale of 8 becomes 1. A near-zero ancestor scale gives 0 rather than infinity.
            for (int k = 0; k < 3; ++k)
                *out[k] *= std::fabs(parts[k]) < 1e-9f ? 0.0f : 1.0f / parts[k];
        }
        return s;
    }

    // Set bits take the new value, clear bits keep the current one: mask 5 takes x and z and
    // leaves y alone.
    Vector3f MaskVector(const Vector3f& v, int32_t mask, const Vector3f& current)
    {
        return Vector3f((mask & 1) ? v.x : current.x, (mask & 2) ? v.y : current.y, (mask & 4) ? v.z : current.z);
    }

    // The mask works on Euler angles, not on quaternion components, so both rotations are split
    // into angles, mixed per axis and rebuilt. The angles are in radians throughout.
    Quaternionf MaskRotation(const Quaternionf& q, int32_t mask, const Quaternionf& current)
    {
        const Vector3f e = QuaternionToEuler(q, kOrderZXY);
        const Vector3f c = QuaternionToEuler(current, kOrderZXY);
        return EulerRadiansToQuaternion(MaskVector(e, mask, c));
    }

    // The source's world scale: the diagonal of its inverse world rotation times its world
    // rotation-and-scale matrix.
    Vector3f WorldScale(const TransformAccess& access)
    {
        const Transform& t = OwnerOf(access);
        const Matrix3x3f m = t.GetWorldRotationAndScale();
        const Quaternionf inverse = Inverse(t.GetRotation());
        Vector3f diagonal;
        float* out[3] = {&diagonal.x, &diagonal.y, &diagonal.z};
        for (int column = 0; column < 3; ++column)
        {
            // Undoing the world rotation column by column leaves the scale on the diagonal with
            // its sign, so a mirrored axis stays negative.
            const Vector3f v = RotateVectorByQuat(inverse,
                Vector3f(m.Get(0, column), m.Get(1, column), m.Get(2, column)));
            const float parts[3] = {v.x, v.y, v.z};
            *out[column] = parts[column];
        }
        return diagonal;
    }

    float Sign(float v)
    {
        return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f);
    }

    // sign(v) * 2^max(log2 |v| * power, -127) per component, without the sign when asked.
    float WeightedPower(float v, float power, bool withSign)
    {
        const float magnitude = std::exp2(std::max(std::log2(std::fabs(v)) * power, -127.0f));
        return withSign ? Sign(v) * magnitude : magnitude;
    }

    Vector3f CurrentLocalPosition(const ConstraintJobData& r)
    {
        return OwnerOf(r.constrained).GetLocalPosition();
    }

    Quaternionf CurrentLocalRotation(const ConstraintJobData& r)
    {
        return OwnerOf(r.constrained).GetLocalRotation();
    }

    // The rotation kind's steps from the parent-space conversion on: offset, rest blend, mask.
    Quaternionf FinishRotation(const ConstraintJobData& r, Quaternionf world, bool normalizeOffset)
    {
        // The offset is multiplied on the right, so it turns about the constrained object's own
        // axes after the source rotation has been brought into the parent's space.
        Quaternionf q = ToParentRotation(r.constrained, world) * ConstraintEulerDegreesToQuaternion(r.rotationOffset);
        if (normalizeOffset)
            q = NormalizeOr(q, Quaternionf(0, 0, 0, 1));
        const Quaternionf rest = ConstraintEulerDegreesToQuaternion(r.restRotation);
        // Masking comes last so that closed axes keep the current local angles exactly, untouched
        // by the weight. Weight 0 yields the rest rotation on the open axes.
        return MaskRotation(Nlerp(rest, q, r.weight), r.rotationAxes, CurrentLocalRotation(r));
    }

    void EvaluatePosition(const ConstraintJobData& r, const float* w, ConstraintResult& result, int32_t& flags)
    {
        Vector3f h(0, 0, 0);
        for (size_t k = 0; k < r.sources.size(); ++k)
            h += WorldPosition(r.sources[k]) * w[k];
        // The offset is added after the conversion, so it is measured along the parent's axes and
        // in its units.
        const Vector3f p = ToParentPosition(r.constrained, h) + r.translationOffset;
        // With rest 2, target 6 and weight 0.25 the result is 3.
        const Vector3f t = r.restTranslation + (p - r.restTranslation) * r.weight;
        result.translation = MaskVector(t, r.translationAxes, CurrentLocalPosition(r));
        flags = kConstraintWroteTranslation;
    }

    // Folds the rotations in one after another, so the result depends on source order. With three
    // weights of 1/3, their shares before renormalizing are 4/9, 2/9 and 3/9. Reordering the
    // sources changes the pose.
    Quaternionf BlendRotations(const Quaternionf* rotations, const float* w, size_t count)
    {
        Quaternionf blended(0, 0, 0, 1);
        bool first = true;
        for (size_t k = 0; k < count; ++k)
        {
            // Skips sources with negligible or negative weight; if none is left, the identity
            // comes back.
            if (w[k] < 1e-6f)
                continue;
            Quaternionf q = rotations[k];
            if (Dot(blended, q) < 0)
                q = Negated(q);
            // The first source kept is taken whole, replacing the identity start value, which
            // would otherwise leak into the blend.
            blended = BlendToward(blended, q, first ? 1.0f : w[k]);
            first = false;
        }
        return NormalizeOr(blended, Quaternionf(0, 0, 0, 1));
    }

    void EvaluateRotation(const ConstraintJobData& r, const float* w, ConstraintResult& result, int32_t& flags)
    {
        dynamic_array<Quaternionf> rotations(kMemTempJobAlloc);
        rotations.resize_initialized(r.sources.size());
        for (size_t k = 0; k < r.sources.size(); ++k)
            rotations[k] = WorldRotation(r.sources[k]);
        result.rotation = FinishRotation(r, BlendRotations(rotations.data(), w, rotations.size()), false);
        flags = kConstraintWroteRotation;
    }

    // Blends scales as a weighted geometric mean: each source is raised to its share of the weight
    // sum and the powers are multiplied. Two equally weighted sources scaled 2 and 8 give 4. It
    // takes the raw sum instead of the normalized weights because the offset's exponent needs it
    // too.
    void EvaluateScale(const ConstraintJobData& r, float rawSum, ConstraintResult& result, int32_t& flags)
    {
        const float inv = 1.0f / rawSum;
        Vector3f s(1, 1, 1);
        for (size_t k = 0; k < r.sources.size(); ++k)
        {
            const Vector3f source = WorldScale(r.sources[k]);
            const float power = r.sourceWeights[k] * inv;
            s.x *= WeightedPower(source.x, power, true);
            s.y *= WeightedPower(source.y, power, true);
            s.z *= WeightedPower(source.z, power, true);
        }
        s = ToParentScale(r.constrained, s);
        const float n = float(r.sources.size());
        // The offset acts as if it were multiplied in once per source, each time to the power 1 /
        // sum. Two sources weighted 1 give exponent 2 * 0.5 = 1, the plain offset. A negative sign
        // cancels over an even number of factors, so it is kept only for an odd source count.
        const bool odd = (r.sources.size() % 2) == 1;
        s.x *= WeightedPower(r.scaleOffset.x, n * inv, odd);
        s.y *= WeightedPower(r.scaleOffset.y, n * inv, odd);
        s.z *= WeightedPower(r.scaleOffset.z, n * inv, odd);
        float* parts[3] = {&s.x, &s.y, &s.z};
        // An infinite or NaN component is replaced by 1 before the rest blend, so it cannot reach
        // the transform.
        for (float* p : parts)
            if (!std::isfinite(*p))
                *p = 1.0f;
        const Vector3f v = r.restScale + (s - r.restScale) * r.weight;
        result.scale = MaskVector(v, r.scaleAxes, OwnerOf(r.constrained).GetLocalScale());
        flags = kConstraintWroteScale;
    }

    void EvaluateParent(const ConstraintJobData& r, const float* w, ConstraintResult& result, int32_t& flags)
    {
        const size_t n = r.sources.size();
        dynamic_array<Quaternionf> rotations(kMemTempJobAlloc);
        rotations.resize_initialized(n);
        Vector3f p(0, 0, 0);
        for (size_t k = 0; k < n; ++k)
        {
            const Quaternionf rotation = NormalizeOr(WorldRotation(r.sources[k]), Quaternionf(0, 0, 0, 1));
            // An offset missing from the list counts as zero.
            const Vector3f offset = k < r.translationOffsets.size() ? r.translationOffsets[k] : Vector3f(0, 0, 0);
            // The translation offset is turned by the source's rotation but not scaled by the
            // source, so it orbits with the source at a fixed distance.
            p += (WorldPosition(r.sources[k]) + RotateVectorByQuat(rotation, offset)) * w[k];
            const Vector3f rotationOffset = k < r.rotationOffsets.size() ? r.rotationOffsets[k] : Vector3f(0, 0, 0);
            rotations[k] = rotation *
                NormalizeOr(ConstraintEulerDegreesToQuaternion(rotationOffset), Quaternionf(0, 0, 0, 1));
        }
        const Quaternionf blended = BlendRotations(rotations.data(), w, n);
        // Position and rotation are converted to the parent's space separately, then blended from
        // rest with the same weight and masked by their own axes.
        p = ToParentPosition(r.constrained, p);
        p = r.restTranslation + (p - r.restTranslation) * r.weight;
        result.translation = MaskVector(p, r.translationAxes, CurrentLocalPosition(r));
        const Quaternionf rest = ConstraintEulerDegreesToQuaternion(r.restRotation);
        const Quaternionf q = Nlerp(rest, ToParentRotation(r.constrained, blended), r.weight);
        result.rotation = MaskRotation(q, r.rotationAxes, CurrentLocalRotation(r));
        flags = kConstraintWroteTranslation | kConstraintWroteRotation;
    }

    // Returns a direction that need not be unit length; the caller normalizes it. Without an up
    // transform, the first mode aims at the world origin and the second uses the vector unrotated.
    // A zero result means no preferred up and suppresses the roll; unlisted modes use world +Y.
    Vector3f WorldUpDirection(const ConstraintJobData& r, const Vector3f& constrainedPosition)
    {
        const bool hasUp = r.worldUpTransform.hierarchy != nullptr;
        switch (r.worldUpMode)
        {
            case kConstraintTowardsUpTransform:
                return (hasUp ? WorldPosition(r.worldUpTransform) : Vector3f(0, 0, 0)) - constrainedPosition;
            case kConstraintUpTransformRotation:
                return hasUp ? RotateVectorByQuat(WorldRotation(r.worldUpTransform), r.worldUpVector) : r.worldUpVector;
            case kConstraintFixedVector: return r.worldUpVector;
            case kConstraintNoWorldUp: return Vector3f(0, 0, 0);
            default: return Vector3f(0, 1, 0);
        }
    }

    void EvaluateAim(const ConstraintJobData& r, const float* w, ConstraintResult& result, int32_t& flags)
    {
        Vector3f target(0, 0, 0);
        for (size_t k = 0; k < r.sources.size(); ++k)
            target += WorldPosition(r.sources[k]) * w[k];
        const Vector3f position = WorldPosition(r.constrained);
        const Vector3f d = NormalizeOrZero(target - position);
        const Vector3f a = NormalizeOrZero(r.aimAxis);
        const Vector3f u = NormalizeOrZero(r.upAxis);
        const Vector3f up = NormalizeOrZero(WorldUpDirection(r, position));
        // First step: the shortest rotation that brings the aim axis onto the target direction. It
        // leaves the roll about that direction arbitrary, which the steps below settle.
        const Quaternionf q1 = ConstraintFromToRotation(a, d);
        const Vector3f z = NormalizeOrZero(RotateVectorByQuat(q1, u));
        // The double cross product gives the part of a vector perpendicular to d, negated. Both
        // the wanted up and the rotated up axis are negated alike, so the rotation between them is
        // unaffected.
        const Vector3f pW = NormalizeOrZero(Cross(NormalizeOrZero(Cross(up, d)), d));
        const Vector3f pZ = NormalizeOrZero(Cross(NormalizeOrZero(Cross(z, d)), d));
        Quaternionf roll(0, 0, 0, 1);
        // When up is parallel to the aim direction or absent, the projection vanishes and the roll
        // stays the identity.
        if (SqrMagnitude(pW) > 1e-12f)
            roll = ConstraintFromToRotation(pZ, pW);
        // For opposite vectors ConstraintFromToRotation picks some perpendicular axis, and a half
        // turn about that could swing the object off its target. The half turn is therefore made
        // about the aim direction d itself.
        if (std::fabs(roll.w) <= 1e-6f)
            roll = Quaternionf(d.x, d.y, d.z, roll.w);
        const Quaternionf world = NormalizeOr(roll * q1, Quaternionf(0, 0, 0, 1));
        result.rotation = FinishRotation(r, world, true);
        flags = kConstraintWroteRotation;
    }

    // Writes the rest pose as it stands, without weight or axis masks. An unlisted kind leaves
    // both result and flags untouched.
    void EvaluateRest(const ConstraintJobData& r, ConstraintResult& result, int32_t& flags)
    {
        switch (r.kind)
        {
            case 1:
                result.translation = r.restTranslation;
                flags = kConstraintWroteTranslation;
                break;
            case 2:
            case 6:
                result.rotation = ConstraintEulerDegreesToQuaternion(r.restRotation);
                flags = kConstraintWroteRotation;
                break;
            case 3:
                result.scale = r.restScale;
                flags = kConstraintWroteScale;
                break;
            case 4:
                result.translation = r.restTranslation;
                result.rotation = ConstraintEulerDegreesToQuaternion(r.restRotation);
                flags = kConstraintWroteTranslation | kConstraintWroteRotation;
                break;
            default: break;
        }
    }
}

Quaternionf ConstraintEulerDegreesToQuaternion(const Vector3f& degrees)
{
    return EulerRadiansToQuaternion(degrees * 0.017453292f);
}

// Shortest rotation between two directions, which need not be unit length. If either is zero, or
// they already agree, the result is the identity.
Quaternionf ConstraintFromToRotation(const Vector3f& from, const Vector3f& to)
{
    const Vector3f a = NormalizeOrZero(from);
    const Vector3f b = NormalizeOrZero(to);
    if (SqrMagnitude(a) == 0 || SqrMagnitude(b) == 0)
        return Quaternionf(0, 0, 0, 1);
    const float d = Dot(a, b);
    if (d >= 1.0f)
        return Quaternionf(0, 0, 0, 1);
    if (d <= -0.999999f)
    {
        // Opposite vectors have a zero cross product, so an axis is made by crossing with x, or
        // with y when the input itself lies along x. A quaternion with w = 0 is a half turn about
        // it.
        Vector3f axis = Cross(Vector3f(1, 0, 0), a);
        if (SqrMagnitude(axis) <= 1e-6f)
            axis = Cross(Vector3f(0, 1, 0), a);
        axis = NormalizeOrZero(axis);
        return NormalizeOr(Quaternionf(axis.x, axis.y, axis.z, 0), Quaternionf(0, 0, 0, 1));
    }
    const Vector3f c = Cross(a, b);
    // The cross product with 1 + cos as w is an unnormalized half-angle quaternion, which avoids
    // trigonometry. From x to y it is (0, 0, 1, 1), normalized to a 90 degree turn about z.
    const Quaternionf q(c.x, c.y, c.z, d + std::sqrt(SqrMagnitude(a) * SqrMagnitude(b)));
    return NormalizeOr(q, Quaternionf(0, 0, 0, 1));
}

void EvaluateConstraint(const ConstraintJobData& r, ConstraintResult& result, int32_t& flags)
{
    const size_t n = r.sourceWeights.size();
    float sum = 0;
    for (size_t k = 0; k < n; ++k)
        sum += r.sourceWeights[k];
    // A NaN sum counts as not zero.
    if (n == 0 || sum == 0.0f || r.sources.empty())
    {
        EvaluateRest(r, result, flags);
        return;
    }
    dynamic_array<float> w(kMemTempJobAlloc);
    w.resize_uninitialized(n);
    for (size_t k = 0; k < n; ++k)
        w[k] = n == 1 ? r.sourceWeights[k] : (std::isnan(sum) ? 0.0f : r.sourceWeights[k] / sum);
    switch (r.kind)
    {
        case 1: EvaluatePosition(r, w.data(), result, flags); break;
        case 2: EvaluateRotation(r, w.data(), result, flags); break;
        case 3: EvaluateScale(r, sum, result, flags); break;
        case 4: EvaluateParent(r, w.data(), result, flags); break;
        case 6: EvaluateAim(r, w.data(), result, flags); break;
        default: break;
    }
}

void ConstraintJob(ConstraintJobContext* context, unsigned index)
{
    // Each job index handles one contiguous range, and records, results and flags share the same
    // indexing. Ranges must not overlap, because the slots are written without locking.
    const JobRange& range = context->ranges[index];
    for (int64_t i = range.start; i < range.start + range.count; ++i)
        EvaluateConstraint(context->records[i], context->results[i], context->flags[i]);
}
