/*
 * Runs math and geometry routines on fixed inputs and folds their results into one 64-bit hash,
 * which is compared with a stored constant. Digest reduces each result to floats and hashes their
 * bits in call order, so adding, removing or swapping a call changes the expected value. Later
 * steps reuse matrices from earlier ones, so the order of the computations matters too.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Geometry/FrustumGeometry.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Simd/RotationConversions.h"

namespace
{
    // Running hash; the vector, matrix, quaternion and bool overloads all end in Add(float).
    struct Digest
    {
        uint64_t h = 1469598103934665603ull;
        void Add(float v)
        {
            uint32_t bits;
            // Copying the bits keeps the check exact: 0.0f and -0.0f compare equal as floats but
            // hash differently.
            std::memcpy(&bits, &v, 4);
            for (int i = 0; i < 4; ++i)
            {
                // Shifting takes the bytes from the lowest up, so the hash does not depend on the
                // machine's byte order.
                h ^= (bits >> (8 * i)) & 0xFF;
                h *= 1099511628211ull;
            }
        }
        void Add(const float* v, int n)
        {
            for (int i = 0; i < n; ++i)
                Add(v[i]);
        }
        void Add(const Vector3f& v) { Add(v.GetPtr(), 3); }
        void Add(const Quaternionf& q) { Add(q.GetPtr(), 4); }
        void Add(const Matrix4x4f& m) { Add(m.m_Data, 16); }
        void Add(bool b) { Add(b ? 1.0f : 0.0f); }
    };
}

// The bit patterns of a spread of results are pinned, so the debug and release builds (and any
// compiler that would fuse or reorder float operations) must agree exactly. The four-lane Euler
// conversion is left out: it starts from the processor's reciprocal estimates, which differ
// between processor makers.
TEST(MathDeterminism, ResultsArePinnedBitForBit)
{
    Digest d;
    for (int order = 0; order < 6; ++order)
    {
        Quaternionf q = EulerToQuaternion(Vector3f(0.3f + order, -0.7f, 1.1f * order), order);
        d.Add(q);
        d.Add(QuaternionToEuler(q, order));
        d.Add(QuaternionToEuler(EulerToQuaternion(Vector3f(0.4f, kHalfPI, -0.9f), order), order));
    }

    Matrix4x4f a, b, c, inverse;
    a.SetTRS(Vector3f(1, -2, 3), Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f)), Vector3f(1.5f, 0.5f, 2.0f));
    b.SetPerspective(65.0f, 1.7f, 0.3f, 300.0f);
    MultiplyMatrices4x4(b, a, c);
    d.Add(c);
    d.Add(InvertMatrix4x4Full(c, inverse));
    d.Add(inverse);
    d.Add(InvertMatrix3x4(a, inverse));
    d.Add(inverse);
    d.Add(c.GetDeterminant());
    d.Add(a.GetLossyScale());

    d.Add(Slerp(Quaternionf::identity, Normalize(Quaternionf(0.5f, -0.2f, 0.1f, 0.4f)), 0.37f));
    d.Add(FromToRotation(Vector3f(1, 2, 3), Vector3f(-3, 0.5f, 2)));
    Quaternionf look;
    d.Add(LookRotationToQuaternion(Vector3f(0.3f, -0.4f, 2.0f), Vector3f(0.1f, 1, 0), &look));
    d.Add(look);
    d.Add(SlerpVector(Vector3f(1, 2, 3), Vector3f(-2, 1, 0.5f), 0.6f));

    // The second column is nearly twice the first, which leaves a determinant of only about
    // 0.0003.
    math::float3x3 m = {math::float4(1, 2, 0, 0), math::float4(2, 4.0001f, 0, 0), math::float4(0.5f, 0, 3, 0)};
    math::float3x3 p = math::PseudoInverse3x3(m);
    // Reads the three float4 columns as 12 consecutive floats, so the w lanes are hashed too and
    // must be reproducible.
    d.Add(&p.c0.x, 12);

    AABB box;
    TransformAABB(AABB(Vector3f(1, 1, 1), Vector3f(0.5f, 2, 1)), a, box);
    d.Add(box.m_Center);
    d.Add(box.m_Extent);
    d.Add(IntersectTransformedAABBSphere(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), a, 2,
        Sphere(Vector3f(3, -1, 4), 1.2f)));

    Vector3f corners[8], slice[8];
    // The 3x4 inversion above overwrote inverse, so the inverse of c is computed again for the
    // frustum corners.
    ASSERT_TRUE(InvertMatrix4x4Full(c, inverse));
    GetFrustumCorners(inverse, corners);
    GetFrustumSliceCorners(corners, slice, 0.0f, 0.05f);
    for (const Vector3f& v : slice)
        d.Add(v);
    Vector3f center;
    float radius;
    CalculateFrustumSliceBoundingSphere(slice, center, radius);
    d.Add(center);
    d.Add(radius);
    dynamic_array<Vector3f> region(kMemDefault);
    CalculateShadowCasterRegion(slice, Normalize(Vector3f(0.3f, -1, 0.2f)),
        MinMaxAABB(Vector3f(-4, -4, -6), Vector3f(5, 3, 2)), region);
    d.Add(float(region.size()));
    for (const Vector3f& v : region)
        d.Add(v);

    EXPECT_FALSE(region.empty());
    EXPECT_EQ(d.h, 6592345835413716404ull);
}
