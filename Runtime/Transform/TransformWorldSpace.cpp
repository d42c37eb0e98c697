// World-space queries and setters of Transform: walks over the parent indices of the storage.
// Negative scale is not folded into a matrix for rotations: a mirrored ancestor flips the signs
// of its descendants' rotations instead.
#include <cmath>
#include <cstring>

#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

namespace
{
    // Tests the sign bit rather than c < 0, so -0.0f yields -1 while +0.0f yields 1. Mirror
    // compares with zero instead and leaves a component alone when its scale is -0.0f.
    inline float Sigma(float c)
    {
        uint32_t bits;
        std::memcpy(&bits, &c, 4);
        return (bits & 0x80000000u) ? -1.0f : 1.0f;
    }

    // With S the diagonal matrix of the signs of s, returns the quaternion of S R(q) S, so S R(q)
    // equals R(Flip(q, s)) S and the signs can be carried past a rotation. The magnitudes of s
    // play no part, w is kept, and flipping twice with the same s gives q back. For signs (-1, 1,
    // 1), x stays while y and z change sign.
    inline Quaternionf Flip(const Quaternionf& q, const TransformFloat4& s)
    {
        const float sx = Sigma(s.x), sy = Sigma(s.y), sz = Sigma(s.z);
        return Quaternionf(q.x * sy * sz, q.y * sx * sz, q.z * sx * sy, q.w);
    }

    inline Vector3f Mirror(const Vector3f& d, const TransformFloat4& s)
    {
        return Vector3f(s.x < 0.0f ? -d.x : d.x, s.y < 0.0f ? -d.y : d.y, s.z < 0.0f ? -d.z : d.z);
    }

    // An axis scaled to almost nothing inverts to 0 instead of a huge or infinite factor, so the
    // inverse transforms flatten that axis. A scale of 4 gives 0.25, a scale of 1e-10 gives 0.
    inline float SafeReciprocal(float c)
    {
        return std::fabs(c) < 1e-9f ? 0.0f : 1.0f / c;
    }

    inline Vector3f Scale(const Vector3f& v, const TransformFloat4& s)
    {
        return Vector3f(v.x * s.x, v.y * s.y, v.z * s.z);
    }

    // A zero quaternion has no direction to normalize and becomes the identity. So does one with a
    // NaN component, because the comparison with 1e-30 is then false.
    inline Quaternionf NormalizeOrIdentity(const Quaternionf& q)
    {
        const float d = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
        if (d > 1e-30f)
        {
            const float s = std::sqrt(d);
            return Quaternionf(q.x / s, q.y / s, q.z / s, q.w / s);
        }
        return Quaternionf::identity;
    }

    // Scales, then rotates, then translates. This is the order TRSMatrix encodes, so walking a
    // chain with this function lands on the same point as multiplying the matrices, up to
    // rounding.
    inline Vector3f ApplyTRS(const TransformTRS& trs, const Vector3f& v)
    {
        return trs.position.ToVector() + RotateVectorByQuat(trs.rotation.ToQuaternion(), Scale(v, trs.scale));
    }

    // [R(q) S(s) | p]
    Matrix4x4f TRSMatrix(const TransformTRS& trs)
    {
        Matrix4x4f m;
        m.SetTRS(trs.position.ToVector(), trs.rotation.ToQuaternion(), trs.scale.ToVector());
        return m;
    }

    // [S' R(q)^T | S' R(q)^T (-p)] with safe reciprocals S'.
    Matrix4x4f InverseTRSMatrix(const TransformTRS& trs)
    {
        Matrix3x3f r;
        QuaternionToMatrix(trs.rotation.ToQuaternion(), r);
        const float inv[3] = {SafeReciprocal(trs.scale.x), SafeReciprocal(trs.scale.y), SafeReciprocal(trs.scale.z)};
        Matrix4x4f m;
        m.SetIdentity();
        // r.Get(j, i) reads the transpose, which undoes a unit rotation. Scaling row i by inv[i]
        // applies the reciprocal scale after that, the reverse of the forward order.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m.Get(i, j) = inv[i] * r.Get(j, i);
        // The negated position goes through the 3x3 part, so that part has to be complete before
        // the translation is derived from it.
        const Vector3f t = m.MultiplyVector3(-trs.position.ToVector());
        m.SetPosition(t);
        return m;
    }

    // Climbs from e to the root. At each ancestor the result so far is flipped by the signs of
    // that ancestor's scale, then the ancestor's rotation goes in front. The scale of e itself is
    // not read. Under an unrotated parent scaled (-1, 1, 1), a child turned 90 degrees about z
    // comes out turned -90 degrees.
    Quaternionf WorldRotation(const TransformHierarchy& h, int32_t e)
    {
        Quaternionf w = h.localRotationScales[e].rotation.ToQuaternion();
        for (int32_t a = h.parentIndex[e]; a != -1; a = h.parentIndex[a])
            w = h.localRotationScales[a].rotation.ToQuaternion() * Flip(w, h.localRotationScales[a].scale);
        return w;
    }

    // Each ancestor multiplies from the left, giving root * ... * parent * e. Full scales take
    // part, so the result can hold shear that WorldRotation cannot express.
    Matrix4x4f LocalToWorld(const TransformHierarchy& h, int32_t e)
    {
        Matrix4x4f m = TRSMatrix(h.GetLocalTRS(e));
        for (int32_t a = h.parentIndex[e]; a != -1; a = h.parentIndex[a])
        {
            Matrix4x4f product;
            MultiplyMatrices4x4(TRSMatrix(h.GetLocalTRS(a)), m, product);
            m = product;
        }
        return m;
    }

    // The inverse of a product reverses its factors, so here the ancestors multiply from the
    // right: inverse(e) * inverse(parent) * ... * inverse(root).
    Matrix4x4f WorldToLocal(const TransformHierarchy& h, int32_t e)
    {
        Matrix4x4f n = InverseTRSMatrix(h.GetLocalTRS(e));
        for (int32_t a = h.parentIndex[e]; a != -1; a = h.parentIndex[a])
        {
            Matrix4x4f product;
            MultiplyMatrices4x4(n, InverseTRSMatrix(h.GetLocalTRS(a)), product);
            n = product;
        }
        return n;
    }

    // A world position into the space of entry e (the chain from the root down to e).
    Vector3f InverseTransformPosition(const TransformHierarchy& h, int32_t e, Vector3f v)
    {
        // The recursion goes up to the root first, because the outermost transform has to be
        // undone before the inner ones. On the way back each entry takes off its translation,
        // rotation and scale, in that order. Call depth grows with the depth of e.
        if (h.parentIndex[e] != -1)
            v = InverseTransformPosition(h, h.parentIndex[e], v);
        const TransformTRS trs = h.GetLocalTRS(e);
        v = RotateVectorByQuat(Conjugate(trs.rotation.ToQuaternion()), v - trs.position.ToVector());
        return Vector3f(v.x * SafeReciprocal(trs.scale.x), v.y * SafeReciprocal(trs.scale.y),
            v.z * SafeReciprocal(trs.scale.z));
    }

    // A world rotation into the space of entry e (the ancestors from the root down to e itself).
    Quaternionf InverseAncestorRotations(const TransformHierarchy& h, int32_t e, Quaternionf w)
    {
        // Undoes the step w = q * Flip(x, s) of WorldRotation: the conjugate removes q, and Flip,
        // being its own inverse, recovers x. Entry e is undone as well, so a setter that wants a
        // local rotation for a child passes the parent's index. The conjugate is the inverse for
        // unit quaternions, which is why the setters here normalize before storing.
        if (h.parentIndex[e] != -1)
            w = InverseAncestorRotations(h, h.parentIndex[e], w);
        return Flip(Conjugate(h.localRotationScales[e].rotation.ToQuaternion()) * w, h.localRotationScales[e].scale);
    }

    // Reverses TransformDirection, which mirrors by the ancestors' scale signs but ignores the
    // scale of the starting entry. isTarget marks that entry so its mirror is skipped; the
    // recursive calls pass false.
    Vector3f InverseDirection(const TransformHierarchy& h, int32_t c, Vector3f d, bool isTarget)
    {
        if (h.parentIndex[c] != -1)
            d = InverseDirection(h, h.parentIndex[c], d, false);
        d = RotateVectorByQuat(Conjugate(h.localRotationScales[c].rotation.ToQuaternion()), d);
        return isTarget ? d : Mirror(d, h.localRotationScales[c].scale);
    }

    Matrix3x3f Upper3x3(const Matrix4x4f& m)
    {
        Matrix3x3f r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r.Get(i, j) = m.Get(i, j);
        return r;
    }

    // R(w)^T * m
    Matrix3x3f RotateBackTransposed(const Quaternionf& w, const Matrix3x3f& m)
    {
        Matrix3x3f r;
        QuaternionToMatrix(w, r);
        Matrix3x3f out;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                out.Get(i, j) = r.Get(0, i) * m.Get(0, j) + r.Get(1, i) * m.Get(1, j) + r.Get(2, i) * m.Get(2, j);
        return out;
    }

    // Sine and cosine of x from one odd polynomial over the range-reduced argument.
    float CosineTurns(float turns)
    {
        // u lands in -0.5 to 0.5, and cos(2 pi u) equals sin(2 pi a) with a = 0.25 - |u|, so the
        // polynomial stays within a quarter turn of zero. An input of 0 gives a = 0.25 and a
        // result near 1, 0.25 gives 0, and 0.5 wraps to u = -0.5, a = -0.25 and a result near -1.
        const float u = turns - std::floor(turns + 0.5f);
        const float a = 0.25f - std::fabs(u);
        const float a2 = a * a;
        return a * (6.283185f + a2 * (-41.34166f + a2 * (81.60182f + a2 * (-76.56862f + a2 * 39.657032f))));
    }

    // Compares exactly, without a tolerance, and leaves w out. A NaN component never compares
    // equal, so storing one counts as a change.
    bool Same(const TransformFloat4& a, const Vector3f& b)
    {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    }
    // q and -q describe the same rotation but count as different here.
    bool Same(const TransformFloat4& a, const Quaternionf& b)
    {
        return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    }
}

Quaternionf Transform::GetRotation() const
{
    const TransformAccess a = GetTransformAccess();
    if (!a.hierarchy)
        return m_Side->localRotation;
    return WorldRotation(*a.hierarchy, a.index);
}

void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    const TransformAccess a = GetTransformAccess();
    if (!a.hierarchy)
    {
        position = m_Side->localPosition;
        rotation = m_Side->localRotation;
        return;
    }
    const TransformHierarchy& h = *a.hierarchy;
    Vector3f p = h.localPositions[a.index].ToVector();
    Quaternionf w = h.localRotationScales[a.index].rotation.ToQuaternion();
    // One climb serves both results. The position takes each ancestor's full scale, the rotation
    // just its signs.
    for (int32_t i = h.parentIndex[a.index]; i != -1; i = h.parentIndex[i])
    {
        p = ApplyTRS(h.GetLocalTRS(i), p);
        w = h.localRotationScales[i].rotation.ToQuaternion() * Flip(w, h.localRotationScales[i].scale);
    }
    position = p;
    rotation = w;
}

Matrix3x3f Transform::GetWorldRotationAndScale() const
{
    const TransformAccess a = GetTransformAccess();
    if (!a.hierarchy)
    {
        // Without ancestors the rotation would cancel out of R^T * R * S, so the diagonal scale is
        // written directly.
        Matrix3x3f s(Matrix3x3f::ZeroTag{});
        s.Get(0, 0) = m_Side->localScale.x;
        s.Get(1, 1) = m_Side->localScale.y;
        s.Get(2, 2) = m_Side->localScale.z;
        return s;
    }
    // Taking the world rotation off the world matrix leaves the scale, plus off-diagonal shear
    // when a non-uniformly scaled ancestor sits above a rotated entry.
    return RotateBackTransposed(WorldRotation(*a.hierarchy, a.index), Upper3x3(LocalToWorld(*a.hierarchy, a.index)));
}

// Keeps the diagonal and drops shear, so the result is exact just when the matrix is diagonal.
// With a parent scaled (2, 1, 1) and an unscaled child turned 90 degrees about z, the child's y
// axis lies along the parent's x, and the result is (1, 2, 1).
Vector3f Transform::GetLossyScale() const
{
    const Matrix3x3f m = GetWorldRotationAndScale();
    return Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
}

Matrix4x4f Transform::GetLocalToWorldMatrix() const
{
    const TransformAccess a = GetTransformAccess();
    if (!a.hierarchy)
        return TRSMatrix(TransformTRS{TransformFloat4::FromVector(m_Side->localPosition),
            TransformFloat4::FromQuaternion(m_Side->localRotation), TransformFloat4::FromVector(m_Side->localScale)});
    return LocalToWorld(*a.hierarchy, a.index);
}

void Transform::GetLocalToWorldMatrix(Matrix4x4f& out) const
{
    const TransformAccess a = GetTransformAccess();
    // A root entry has no chain to multiply, so its matrix is built straight into out.
    if (a.hierarchy && a.hierarchy->parentIndex[a.index] == -1)
    {
        const TransformTRS trs = a.hierarchy->GetLocalTRS(a.index);
        out.SetTRS(trs.position.ToVector(), trs.rotation.ToQuaternion(), trs.scale.ToVector());
        return;
    }
    out = GetLocalToWorldMatrix();
}

// The entry at access.index is undone too, not just those above it. The index must name a real
// entry: the recursion reads its parent before testing for -1.
void TransformHierarchy::ApplyInverseAncestorRotations(const TransformAccess& access, Quaternionf& rotation)
{
    rotation = InverseAncestorRotations(*access.hierarchy, access.index, rotation);
}

// The whole bottom row is cleared, element (3, 3) included. A caller that needs an ordinary affine
// matrix has to put the 1 back, as GetWorldToLocalMatrix does.
Matrix4x4f TransformHierarchy::CalculateWorldToLocalMatrix(const TransformHierarchy& hierarchy, int32_t index)
{
    Matrix4x4f m = WorldToLocal(hierarchy, index);
    for (int column = 0; column < 4; ++column)
        m.Get(3, column) = 0.0f;
    return m;
}

Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    const TransformAccess a = GetTransformAccess();
    if (!a.hierarchy)
        return InverseTRSMatrix(TransformTRS{TransformFloat4::FromVector(m_Side->localPosition),
            TransformFloat4::FromQuaternion(m_Side->localRotation), TransformFloat4::FromVector(m_Side->localScale)});
    Matrix4x4f m = TransformHierarchy::CalculateWorldToLocalMatrix(*a.hierarchy, a.index);
    m.Get(3, 3) = 1.0f;
    return m;
}

// The axes carry no scale, but the position still reflects the scales of the ancestors.
Matrix4x4f Transform::GetLocalToWorldMatrixNoScale() const
{
    Vector3f p;
    Quaternionf w;
    GetPositionAndRotation(p, w);
    Matrix4x4f m;
    m.SetTR(p, w);
    return m;
}

Matrix4x4f Transform::GetWorldToLocalMatrixNoScale() const
{
    Vector3f p;
    Quaternionf w;
    GetPositionAndRotation(p, w);
    Matrix4x4f m;
    m.SetTRInverse(p, w);
    return m;
}

Vector3f Transform::TransformPoint(const Vector3f& point) const
{
    const TransformAccess a = GetTransformAccess();
    if (!a.hierarchy)
        return m_Side->localPosition +
            RotateVectorByQuat(m_Side->localRotation,
                Vector3f(point.x * m_Side->localScale.x, point.y * m_Side->localScale.y,
                    point.z * m_Side->localScale.z));
    const TransformHierarchy& h = *a.hierarchy;
    Vector3f v = point;
    // The walk starts at the entry itself, so its own scale, rotation and position apply before
    // those of its parent.
    for (int32_t i = a.index; i != -1; i = h.parentIndex[i])
        v = ApplyTRS(h.GetLocalTRS(i), v);
    return v;
}

void TransformHierarchy::InverseTransformPosition(uint32_t index, TransformFloat4& point) const
{
    // The leading :: selects the free function; inside this member the plain name would find the
    // member itself. The w of the point passes through unchanged.
    const Vector3f v = ::InverseTransformPosition(*this, int32_t(index), point.ToVector());
    point = TransformFloat4(v.x, v.y, v.z, point.w);
}

Vector3f Transform::InverseTransformPoint(const Vector3f& point) const
{
    const TransformAccess a = GetTransformAccess();
    // Both routes use SafeReciprocal, so a zero-scaled axis gives 0 for that coordinate.
    if (!a.hierarchy)
        return GetWorldToLocalMatrix().MultiplyPoint3(point);
    return InverseTransformPosition(*a.hierarchy, a.index, point);
}

// Ancestor scales contribute their signs and no magnitudes, so unit rotations preserve the length
// of the direction. The entry's own scale is ignored altogether.
Vector3f Transform::TransformDirection(const Vector3f& direction) const
{
    const TransformAccess a = GetTransformAccess();
    if (!a.hierarchy)
        return RotateVectorByQuat(m_Side->localRotation, direction);
    const TransformHierarchy& h = *a.hierarchy;
    Vector3f d = RotateVectorByQuat(h.localRotationScales[a.index].rotation.ToQuaternion(), direction);
    for (int32_t i = h.parentIndex[a.index]; i != -1; i = h.parentIndex[i])
        d = RotateVectorByQuat(h.localRotationScales[i].rotation.ToQuaternion(),
            Mirror(d, h.localRotationScales[i].scale));
    return d;
}

Vector3f Transform::InverseTransformDirection(const Vector3f& direction) const
{
    const TransformAccess a = GetTransformAccess();
    if (!a.hierarchy)
        return RotateVectorByQuat(Conjugate(m_Side->localRotation), direction);
    return InverseDirection(*a.hierarchy, a.index, direction, true);
}

namespace
{
    // Parent space is world space for a detached transform and for index 0, so the value returns
    // as it came. Otherwise the chain is undone from the root through the parent, leaving out the
    // entry's own transform.
    Vector3f ToParentPosition(const TransformAccess& a, const Vector3f& v)
    {
        if (!a.hierarchy || a.index == 0)
            return v;
        return InverseTransformPosition(*a.hierarchy, a.hierarchy->parentIndex[a.index], v);
    }

    Quaternionf ToParentRotation(const TransformAccess& a, const Quaternionf& w)
    {
        if (!a.hierarchy || a.index == 0)
            return w;
        Quaternionf q = w;
        // Passing the parent's index keeps the entry's current rotation, which is about to be
        // replaced, out of the conversion.
        TransformHierarchy::ApplyInverseAncestorRotations(
            TransformAccess{a.hierarchy, a.hierarchy->parentIndex[a.index]}, q);
        return q;
    }
}

void Transform::SetPosition(const Vector3f& position)
{
    StorePosition(TransformFloat4::FromVector(ToParentPosition(GetTransformAccess(), position)), 0, 0, true);
}

void Transform::SetPositionWithoutQueue(const Vector3f& position)
{
    StorePosition(TransformFloat4::FromVector(ToParentPosition(GetTransformAccess(), position)), 0, 0, false);
}

void Transform::SetRotation(const Quaternionf& rotation)
{
    StoreRotation(ToParentRotation(GetTransformAccess(), rotation), 0, true);
}

void Transform::SetRotationWithoutQueue(const Quaternionf& rotation)
{
    StoreRotation(ToParentRotation(GetTransformAccess(), rotation), 0, false);
}

void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    SetPositionAndRotation(position, rotation, 0);
}

// Stores both parts, then marks once with the combined masks. Bits in unmarkedSystems are removed
// from both masks, but the values are stored regardless. A detached transform is written without
// marking.
void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation, uint64_t unmarkedSystems)
{
    const TransformAccess a = GetTransformAccess();
    if (!a.hierarchy)
    {
        m_Side->localPosition = position;
        m_Side->localRotation = NormalizeOrIdentity(rotation);
        return;
    }
    TransformHierarchy& h = *a.hierarchy;
    const Vector3f p = ToParentPosition(a, position);
    const Quaternionf q = NormalizeOrIdentity(ToParentRotation(a, rotation));
    TransformFloat4& storedPosition = h.localPositions[a.index];
    TransformFloat4& storedRotation = h.localRotationScales[a.index].rotation;
    // Both comparisons have to come before the stores below, which overwrite the old values
    // through these references.
    const bool pc = !Same(storedPosition, p);
    const bool rc = !Same(storedRotation, q);
    storedPosition = TransformFloat4::FromVector(p);
    storedRotation = TransformFloat4::FromQuaternion(q);
    if (!pc && !rc)
        return;
    // A rotation change adds translationMask to the second mask, because turning an entry also
    // moves the world positions of its descendants.
    const uint64_t changed = (pc ? h.translationMask : 0) | (rc ? h.rotationMask : 0);
    MarkAndQueue((h.selfOnlyMask | changed) & ~unmarkedSystems,
        (changed | (rc ? h.translationMask : 0)) & ~unmarkedSystems, true);
}

// Moving the transform shifts its points by the same world offset, so the gap between target and
// current point is added to the position. With the position at x = 1, the local point at x = 3 and
// the target at x = 10, the new x is 1 + 10 - 3 = 8.
void Transform::MoveLocalPointToWorldPoint(const Vector3f& worldPoint, const Vector3f& localPoint)
{
    SetPosition(GetPosition() + worldPoint - TransformPoint(localPoint));
}

// Turns the transform about a world-space axis by an angle in radians, leaving its local position
// alone. The axis need not be unit length; one of almost zero length gives no turn.
void Transform::RotateAround(const Vector3f& axis, float angle)
{
    const float lengthSquared = Dot(axis, axis);
    const Vector3f a = (lengthSquared > 1e-30f ? axis / std::sqrt(lengthSquared) : Vector3f(0.0f, 0.0f, 0.0f)) * angle;
    const float theta = Magnitude(a);
    Quaternionf r = Quaternionf::identity;
    if (theta != 0.0f)
    {
        // Half the angle, converted from radians to turns. The sine is the cosine a quarter turn
        // earlier, and dividing it by theta cancels the length of a. An angle of pi about z gives
        // turns = 0.25, hence z near 1 and w near 0. A negative angle reverses a, while theta
        // stays positive.
        const float turns = theta * 0.5f * 0.15915494f;
        const float s = CosineTurns(turns - 0.25f) / theta;
        r = Quaternionf(a.x * s, a.y * s, a.z * s, CosineTurns(turns));
    }
    const TransformAccess access = GetTransformAccess();
    // Multiplying from the left makes the axis a world axis; the other order would turn about the
    // transform's own axes.
    const Quaternionf world = r * GetRotation();
    const Quaternionf local = NormalizeOrIdentity(ToParentRotation(access, world));
    if (!access.hierarchy)
    {
        m_Side->localRotation = local;
        return;
    }
    TransformHierarchy& h = *access.hierarchy;
    if (Same(h.localRotationScales[access.index].rotation, local))
        return;
    h.localRotationScales[access.index].rotation = TransformFloat4::FromQuaternion(local);
    MarkAndQueue(h.selfOnlyMask | h.rotationMask, h.translationMask | h.rotationMask, true);
}

// Gives entry e the wanted world position and rotation, then fits a local scale to
// rotationFreeScale, a matrix of the kind GetWorldRotationAndScale returns. Position and rotation
// are marked apart from scale, and the result tells whether a stored value changed.
bool TransformHierarchy::SetWorldPose(int32_t e, const Vector3f& position, const Quaternionf& rotation,
    const Matrix3x3f& rotationFreeScale)
{
    const int32_t parent = parentIndex[e];
    Vector3f p = position;
    Quaternionf q = rotation;
    if (e != 0 && parent != -1)
    {
        p = ::InverseTransformPosition(*this, parent, p);
        q = InverseAncestorRotations(*this, parent, q);
    }
    // Normalized before the comparison and the store, and used again below to take the local
    // rotation off the scale matrix.
    q = NormalizeOrIdentity(q);
    TransformFloat4& storedPosition = localPositions[e];
    TransformRotationScale& rs = localRotationScales[e];
    const bool pc = !Same(storedPosition, p);
    const bool rc = !Same(rs.rotation, q);
    storedPosition = TransformFloat4::FromVector(p);
    rs.rotation = TransformFloat4::FromQuaternion(q);
    if (pc || rc)
    {
        const uint64_t changed = (pc ? translationMask : 0) | (rc ? rotationMask : 0);
        MarkChanged(e, selfOnlyMask | changed, changed | (rc ? translationMask : 0));
    }

    // The world rotation-and-scale matrix into the parent's space, then the rotation removed.
    Matrix3x3f r;
    QuaternionToMatrix(rotation, r);
    Matrix3x3f world;
    MultiplyMatrices3x3(r, rotationFreeScale, world);
    Matrix3x3f local = world;
    // The parent's inverse carries its scale as well, so what remains is e's own share: a wanted
    // scale of 6 under an unrotated parent of scale 2 leaves 3.
    if (e != 0 && parent != -1)
        MultiplyMatrices3x3(Upper3x3(WorldToLocal(*this, parent)), world, local);
    const Matrix3x3f scaleMatrix = RotateBackTransposed(q, local);
    // Local scale holds three numbers, so off-diagonal shear is dropped and the world matrix may
    // be met just approximately.
    const Vector3f s(scaleMatrix.Get(0, 0), scaleMatrix.Get(1, 1), scaleMatrix.Get(2, 2));
    const bool sc = !Same(rs.scale, s);
    if (sc)
    {
        rs.scale = TransformFloat4::FromVector(s);
        UpdateLocalTransformType(e);
        // A new scale affects the positions, rotation signs and scales of descendants, hence the
        // three masks together.
        MarkChanged(e, selfOnlyMask | scaleMask, translationMask | rotationMask | scaleMask);
    }
    return pc || rc || sc;
}
