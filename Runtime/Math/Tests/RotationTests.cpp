/*
 * Tests two conversions from quaternion to Euler angles, one scalar and one SIMD, and a 3x3
 * pseudo-inverse. Angles are turned into a quaternion, converted back and compared, with a product
 * of single-axis turns as the independent reference. Where the middle angle reaches a quarter turn
 * the angles are no longer unique, so those tests rebuild the rotation and compare matrices. The
 * pseudo-inverse is checked against known answers and then against its defining equations on
 * generated matrices.
 */
#include <gtest/gtest.h>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Simd/RotationConversions.h"

namespace
{
    struct OrderAxes
    {
        int first, middle, last;
    };
    // Indexed by the order number; entries are axis indices with x = 0. Row 3, {1, 0, 2}, turns
    // about y first, then x, then z, matching qz * qx * qy in Compose.
    constexpr OrderAxes kAxes[6] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};

    // Reference built from three single-axis turns. The rightmost factor acts first, so each
    // product reads in the reverse of its kAxes row.
    Quaternionf Compose(const Vector3f& e, int order)
    {
        Quaternionf qx = AxisAngleToQuaternion(Vector3f::xAxis, e.x);
        Quaternionf qy = AxisAngleToQuaternion(Vector3f::yAxis, e.y);
        Quaternionf qz = AxisAngleToQuaternion(Vector3f::zAxis, e.z);
        switch (order)
        {
            case 0: return qz * qy * qx;
            case 1: return qy * qz * qx;
            case 2: return qx * qz * qy;
            case 3: return qz * qx * qy;
            case 4: return qy * qx * qz;
            default: return qx * qy * qz;
        }
    }

    // Same rotation: the rotation matrices agree.
    ::testing::AssertionResult SameRotation(const Quaternionf& a, const Quaternionf& b, float eps)
    {
        // Matrices are compared because q and -q are the same rotation, and their components would
        // differ.
        Matrix3x3f ma, mb;
        QuaternionToMatrix(a, ma);
        QuaternionToMatrix(b, mb);
        if (CompareApproximately(ma, mb, eps))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
            << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x << ", " << b.y << ", " << b.z
            << ", " << b.w << ")";
    }

    // (first-applied, middle, last-applied) angles; the middle one stays inside (-pi/2, pi/2).
    const Vector3f kRegularAngles[] = {
        {0.1f, 0.2f, 0.3f},
        {-1.2f, 0.7f, 2.5f},
        {3.0f, -1.4f, -2.9f},
        {0.0f, 0.0f, 1.0f},
        {-0.5f, 1.3f, 0.0f},
        {2.0f, -0.01f, -3.1f},
    };

    // Moves angles listed by order of application into x, y, z slots. For order 3, (-1.2, 0.7,
    // 2.5) becomes x = 0.7, y = -1.2, z = 2.5.
    Vector3f InOrder(const Vector3f& angles, int order)
    {
        Vector3f e;
        e[kAxes[order].first] = angles.x;
        e[kAxes[order].middle] = angles.y;
        e[kAxes[order].last] = angles.z;
        return e;
    }
}

TEST(EulerConversion, EulerToQuaternionMatchesCompositionTable)
{
    // The angles go in as plain x, y, z, so the middle one may pass a quarter turn, as 2.5 does in
    // order 1. That does no harm here, since no angles are recovered.
    for (int order = 0; order < 6; ++order)
        for (const Vector3f& e : kRegularAngles)
            EXPECT_TRUE(SameRotation(EulerToQuaternion(e, order), Compose(e, order), 1e-5f)) << "order " << order;
    EXPECT_EQ(EulerToQuaternion(Vector3f(1, 2, 3), 6), Quaternionf::identity);
}

TEST(EulerConversion, ScalarRoundTripsAwayFromGimbalLock)
{
    for (int order = 0; order < 6; ++order)
    {
        for (const Vector3f& angles : kRegularAngles)
        {
            // Every rotation has more than one set of Euler angles. Keeping the middle angle
            // within a quarter turn and the outer two within half a turn selects the one set that
            // the conversion should return.
            Vector3f e = InOrder(angles, order);
            Vector3f back = QuaternionToEuler(EulerToQuaternion(e, order), order);
            EXPECT_TRUE(CompareApproximately(back, e, 2e-5f))
                << "order " << order << " got " << back.x << " " << back.y << " " << back.z;
        }
    }
}

TEST(EulerConversion, SimdRoundTripsAwayFromGimbalLock)
{
    for (int order = 0; order < 6; ++order)
    {
        for (const Vector3f& angles : kRegularAngles)
        {
            Vector3f e = InOrder(angles, order);
            Quaternionf q = EulerToQuaternion(e, order);
            math::float4 r = math::QuaternionToEulerSIMD(math::float4(q.x, q.y, q.z, q.w), order);
            EXPECT_TRUE(CompareApproximately(Vector3f(r.x, r.y, r.z), e, 1e-5f))
                << "order " << order << " got " << r.x << " " << r.y << " " << r.z;
        }
    }
}

TEST(EulerConversion, IdentityAndInvalidOrders)
{
    // Orders 6 and 7 are outside the table and must give zero as well.
    for (int order = 0; order < 8; ++order)
    {
        EXPECT_EQ(QuaternionToEuler(Quaternionf::identity, order), Vector3f::zero) << order;
        math::float4 r = math::QuaternionToEulerSIMD(math::float4(0, 0, 0, 1), order);
        EXPECT_EQ(r.x, 0.0f);
        EXPECT_EQ(r.y, 0.0f);
        EXPECT_EQ(r.z, 0.0f);
    }
    // Identity alone cannot show that a bad order is rejected, because its angles are zero anyway.
    // This is a real rotation, which no valid order could describe with three zero angles.
    math::float4 r = math::QuaternionToEulerSIMD(math::float4(0.5f, 0.5f, 0.5f, 0.5f), 6);
    EXPECT_EQ(r.x, 0.0f);
    EXPECT_EQ(r.w, 0.0f);
    EXPECT_EQ(QuaternionToEuler(Quaternionf(0.5f, 0.5f, 0.5f, 0.5f), 7), Vector3f::zero);
}

TEST(EulerConversion, GimbalLockInEveryOrder)
{
    // Each pair holds the first-applied and last-applied angles. With the middle at a quarter turn
    // their axes line up, so only their sum or difference survives.
    const float kAngles[][2] = {{0.2f, 0.5f}, {-1.0f, 2.0f}, {0.0f, 0.7f}, {1.5f, -0.3f}};
    for (int order = 0; order < 6; ++order)
    {
        for (float middleSign : {1.0f, -1.0f})
        {
            for (const auto& pair : kAngles)
            {
                Vector3f e;
                e[kAxes[order].first] = pair[0];
                e[kAxes[order].middle] = middleSign * kHalfPI;
                e[kAxes[order].last] = pair[1];
                Quaternionf q = EulerToQuaternion(e, order);

                // Scalar: first-applied angle 0, the last takes the remaining rotation.
                Vector3f s = QuaternionToEuler(q, order);
                EXPECT_EQ(s[kAxes[order].first], 0.0f);
                // The sine is flat near a quarter turn: an error of 6e-8 in it moves the angle by
                // about 3.5e-4, so the match has to be loose.
                EXPECT_NEAR(s[kAxes[order].middle], middleSign * kHalfPI, 2e-3f);
                // The input angles cannot be recovered here, so the test asks only that the result
                // describes the same rotation.
                EXPECT_TRUE(SameRotation(EulerToQuaternion(s, order), q, 2e-3f)) << "scalar order " << order;

                // Four-lane: last-applied angle exactly 0, the first takes the rotation.
                math::float4 v = math::QuaternionToEulerSIMD(math::float4(q.x, q.y, q.z, q.w), order);
                Vector3f ve(v.x, v.y, v.z);
                // The two versions zero opposite ends, so their angles are not interchangeable at
                // this point even though the rotations agree.
                EXPECT_EQ(ve[kAxes[order].last], 0.0f);
                EXPECT_NEAR(ve[kAxes[order].middle], middleSign * kHalfPI, 6e-4f);
                EXPECT_TRUE(SameRotation(EulerToQuaternion(ve, order), q, 2e-3f)) << "simd order " << order;
            }
        }
    }
}

TEST(EulerConversion, SimdGimbalExamples)
{
    Quaternionf q = EulerToQuaternion(Vector3f(0.2f, kHalfPI, 0.5f), kOrderXYZ);
    math::float4 r = math::QuaternionToEulerSIMD(math::float4(q.x, q.y, q.z, q.w), kOrderXYZ);
    // At +pi/2 the turns about x and z oppose each other, so x takes 0.2 - 0.5 = -0.3.
    EXPECT_NEAR(r.x, -0.3f, 1e-4f);
    EXPECT_NEAR(r.y, kHalfPI, 6e-4f);
    EXPECT_EQ(r.z, 0.0f);

    q = EulerToQuaternion(Vector3f(0.2f, -kHalfPI, 0.5f), kOrderXYZ);
    r = math::QuaternionToEulerSIMD(math::float4(q.x, q.y, q.z, q.w), kOrderXYZ);
    // At -pi/2 they add up instead: 0.2 + 0.5 = 0.7.
    EXPECT_NEAR(r.x, 0.7f, 1e-4f);
    EXPECT_NEAR(r.y, -kHalfPI, 6e-4f);

    // Scalar order 0 at y = pi/2 puts the whole common-axis rotation in z.
    Vector3f s = QuaternionToEuler(EulerToQuaternion(Vector3f(0.2f, kHalfPI, 0.5f), kOrderXYZ), kOrderXYZ);
    EXPECT_EQ(s.x, 0.0f);
    // The same rotation as the first example, now held by z, so the sign flips: 0.5 - 0.2 = 0.3.
    EXPECT_NEAR(s.z, 0.3f, 1e-3f);
}

namespace
{
    // The SIMD matrix is indexed by column first and Matrix3x3f by row first, so the indices swap
    // here and again in FromF3x3. The fourth lane is only filler.
    math::float3x3 ToF3x3(const Matrix3x3f& m)
    {
        math::float3x3 r;
        for (int c = 0; c < 3; ++c)
            r[c] = math::float4(m(0, c), m(1, c), m(2, c), 0.0f);
        return r;
    }

    Matrix3x3f FromF3x3(const math::float3x3& m)
    {
        Matrix3x3f r;
        for (int c = 0; c < 3; ++c)
            for (int row = 0; row < 3; ++row)
                r(row, c) = m[c][row];
        return r;
    }

    Matrix3x3f Mul(const Matrix3x3f& a, const Matrix3x3f& b)
    {
        Matrix3x3f r;
        MultiplyMatrices3x3(a, b, r);
        return r;
    }
}

TEST(PseudoInverse, TableOfCases)
{
    Matrix3x3f rotation;
    QuaternionToMatrix(Normalize(Quaternionf(0.3f, -0.5f, 0.1f, 0.8f)), rotation);
    // For a pure rotation the transpose is the inverse, which gives an expected value without
    // calling Invert.
    Matrix3x3f rotationT = rotation;
    rotationT.Transpose();

    // The determinant is 30.53, far from zero, so the ordinary inverse exists and the
    // pseudo-inverse must equal it.
    Matrix3x3f general(2, -1, 0.5f, 0.3f, 4, 1, -2, 0.2f, 3);
    Matrix3x3f generalInv = general;
    ASSERT_TRUE(generalInv.Invert());

    struct Case
    {
        const char* name;
        Matrix3x3f in;
        Matrix3x3f expected;
        float eps;
    };
    // Directions that the matrix flattens must get 0, not an infinite reciprocal: diag(2, 3, 0)
    // gives diag(1/2, 1/3, 0). The rank 1 row is the product of (1, 2, 0) and (1, 2, 3), so its
    // answer is the transpose divided by 5 * 14 = 70.
    const Case cases[] = {
        {"zero", Matrix3x3f::zero, Matrix3x3f::zero, 0.0f},
        {"identity", Matrix3x3f::identity, Matrix3x3f::identity, 1e-5f},
        {"rotation", rotation, rotationT, 1e-5f},
        {"general", general, generalInv, 1e-5f},
        {"diag(2,3,0)", Matrix3x3f(2, 0, 0, 0, 3, 0, 0, 0, 0), Matrix3x3f(0.5f, 0, 0, 0, 1.0f / 3.0f, 0, 0, 0, 0),
            1e-5f},
        {"rank 2", Matrix3x3f(1, 1, 0, 1, 1, 0, 0, 0, 1), Matrix3x3f(0.25f, 0.25f, 0, 0.25f, 0.25f, 0, 0, 0, 1), 1e-5f},
        {"diag(0,5,-4)", Matrix3x3f(0, 0, 0, 0, 5, 0, 0, 0, -4), Matrix3x3f(0, 0, 0, 0, 0.2f, 0, 0, 0, -0.25f), 1e-5f},
        {"rank 1", Matrix3x3f(1, 2, 3, 2, 4, 6, 0, 0, 0), Matrix3x3f(1, 2, 0, 2, 4, 0, 3, 6, 0) *= 1.0f / 70.0f, 1e-5f},
    };
    for (const Case& c : cases)
    {
        Matrix3x3f result = FromF3x3(math::PseudoInverse3x3(ToF3x3(c.in)));
        EXPECT_TRUE(CompareApproximately(result, c.expected, c.eps)) << c.name;
        // Moore-Penrose conditions A P A = A and P A P = P.
        EXPECT_TRUE(CompareApproximately(Mul(Mul(c.in, result), c.in), c.in, 1e-4f)) << c.name;
        // The first condition alone also holds for matrices with extra content in the flattened
        // directions. This one rules them out.
        EXPECT_TRUE(CompareApproximately(Mul(Mul(result, c.in), result), result, 1e-4f)) << c.name;
    }
}

TEST(PseudoInverse, RandomMatricesStayFiniteAndSatisfyPenroseConditions)
{
    // A fixed starting state gives the same matrices on every run, so a reported index can be
    // reproduced.
    uint32_t state = 12345u;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        // 24 bits fit a float exactly, so the division does not round and the result stays below
        // 1.
        return float(state >> 8) / float(1u << 24) * 2.0f - 1.0f;  // [-1, 1)
    };
    const float scales[] = {1e-3f, 0.1f, 1.0f, 30.0f, 1e3f};
    int checked = 0;
    for (int i = 0; i < 300; ++i)
    {
        float scale = scales[i % 5];
        Vector3f c0(next(), next(), next()), c1(next(), next(), next()), c2(next(), next(), next());
        const int kind = i % 3;  // 0 full rank, 1 rank 2, 2 rank 1
        if (kind >= 1)
            c2 = c0 * next() + c1 * next();
        if (kind == 2)
            c1 = c0 * next();
        Matrix3x3f m;
        m.SetBasis(c0 * scale, c1 * scale, c2 * scale);

        Matrix3x3f p = FromF3x3(math::PseudoInverse3x3(ToF3x3(m)));
        // Checked for every matrix, including those skipped below.
        for (float v : p.m_Data)
            ASSERT_TRUE(std::isfinite(v)) << i;

        // The conditions are checked where the 1e-6 cut-off separates the singular values cleanly.
        Matrix3x3f inverse = m;
        // The order matters: Invert overwrites the copy and runs only for kind 0, so inverse may
        // be used only when this is true. A determinant grows with the cube of the scale, so at
        // scale 30 the limit is 0.05 * 27000 = 1350.
        bool wellConditioned = kind == 0 && inverse.Invert() &&
            std::fabs(m.GetDeterminant()) > 0.05f * scale * scale * scale;
        if (!(wellConditioned || (kind > 0 && scale == 1.0f)))
            continue;
        ++checked;
        // The product m * p * m has the size of m, so its tolerance follows the scale. The product
        // m * p has no scale, so its tolerance below is fixed.
        float tolerance = 2e-3f * scale;
        EXPECT_TRUE(CompareApproximately(Mul(Mul(m, p), m), m, tolerance)) << i;
        Matrix3x3f mp = Mul(m, p), mpT = mp;
        mpT.Transpose();
        EXPECT_TRUE(CompareApproximately(mp, mpT, 2e-3f)) << i;
        if (wellConditioned)
        {
            float largest = 0.0f;
            for (float v : inverse.m_Data)
                largest = FloatMax(largest, std::fabs(v));
            // The inverse shrinks as the matrix grows, so the error is measured against its
            // largest element.
            EXPECT_TRUE(CompareApproximately(p, inverse, 1e-3f * largest)) << i;
        }
    }
    // Guards against a filter that skips nearly everything. Kinds 1 and 2 supply 40 matrices at
    // scale 1, so at least 41 of the 100 of kind 0 must pass too.
    EXPECT_GT(checked, 80);
}
