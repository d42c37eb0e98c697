/*
 * Checks the rotation, vector, colour and rectangle math against values worked out by hand or
 * against a second way to the same result. Quaternions go to a matrix and back, and results are
 * compared by what they do to a vector as well as by their components. Tables of cases run through
 * one loop, so a new edge case is mostly a new row. The tests share no state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"

TEST(Quaternion, MatrixConversionsRoundTrip)
{
    // Cover the trace > 0 branch and each largest-diagonal branch.
    const Quaternionf cases[] = {
        Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f)),
        Normalize(Quaternionf(0.9f, 0.2f, 0.1f, 0.05f)),
        Normalize(Quaternionf(0.1f, -0.9f, 0.2f, 0.05f)),
        Normalize(Quaternionf(0.2f, 0.1f, 0.95f, -0.05f)),
        Quaternionf(1, 0, 0, 0),
        Quaternionf(0, 0, 1, 0),
    };
    for (const Quaternionf& q : cases)
    {
        // q and -q give the same matrix, so the matrix cannot carry the sign of q back. No row
        // here is the negative of another.
        Matrix3x3f m;
        QuaternionToMatrix(q, m);
        // A determinant of 1 rules out a mirrored or scaled matrix, which the round trip alone
        // might hide.
        EXPECT_NEAR(m.GetDeterminant(), 1.0f, 1e-5f);
        Quaternionf back;
        MatrixToQuaternion(m, back);
        EXPECT_TRUE(CompareApproximately(back, q, 1e-5f));
        EXPECT_NEAR(Magnitude(back), 1.0f, 1e-6f);

        // Matrix and quaternion rotate alike; the 4x4 form holds the same block.
        Vector3f v(0.3f, -2.0f, 1.0f);
        EXPECT_TRUE(CompareApproximately(m.MultiplyVector3(v), RotateVectorByQuat(q, v), 1e-5f));
        Matrix4x4f m4;
        QuaternionToMatrix(q, m4);
        // The last column must be exactly (0, 0, 0, 1), so the 4x4 form adds no translation.
        EXPECT_EQ(m4.GetColumn(3), Vector4f(0, 0, 0, 1));
        MatrixToQuaternion(m4, back);
        EXPECT_TRUE(CompareApproximately(back, q, 1e-5f));
    }

    Matrix3x3f axisAngle;
    // The same turn is built directly as a matrix and by way of a quaternion, so an error in sign
    // or handedness in one of them shows up. The axis is normalised first for both.
    axisAngle.SetAxisAngle(Normalize(Vector3f(1, 2, 3)), 0.8f);
    Matrix3x3f fromQuat;
    QuaternionToMatrix(AxisAngleToQuaternion(Normalize(Vector3f(1, 2, 3)), 0.8f), fromQuat);
    EXPECT_TRUE(CompareApproximately(axisAngle, fromQuat, 1e-6f));

    Quaternionf out;
    // By the Hamilton rules k * j = -i and -i * i = 1, so the product is (0, 0, 0, 1). Components
    // of 0 and 1 multiply without rounding, which is why an exact comparison works.
    QuaternionMultiply3(Quaternionf(0, 0, 1, 0), Quaternionf(0, 1, 0, 0), Quaternionf(1, 0, 0, 0), out);
    EXPECT_EQ(out, (Quaternionf(0, 0, 1, 0) * Quaternionf(0, 1, 0, 0)) * Quaternionf(1, 0, 0, 0));
}

TEST(Quaternion, SlerpAndAngle)
{
    Quaternionf a = Quaternionf::identity;
    // A turn of 2 rad makes the expected angle simply 2 * t, for example 0.5 rad at t = 0.25.
    Quaternionf b = AxisAngleToQuaternion(Vector3f::yAxis, 2.0f);
    struct Case
    {
        float t;
        float expectedAngle;
    };
    for (const Case& c : {Case{0.0f, 0.0f}, Case{0.25f, 0.5f}, Case{0.5f, 1.0f}, Case{1.0f, 2.0f}})
    {
        Quaternionf r = Slerp(a, b, c.t);
        EXPECT_TRUE(CompareApproximately(r, AxisAngleToQuaternion(Vector3f::yAxis, c.expectedAngle), 1e-5f)) << c.t;
        // The tolerance is wide because an arc cosine is coarse near 1: a dot product off by 6e-8
        // already moves the angle by about 2 * sqrt(1.2e-7) = 7e-4.
        EXPECT_NEAR(QuaternionAngle(a, r), c.expectedAngle, 1e-3f);
    }

    // The shorter arc: q and -q are the same rotation.
    Quaternionf q = Normalize(Quaternionf(0.3f, 0.1f, -0.4f, 0.8f));
    // The dot product is -1 here. Without flipping one sign, the halfway blend of q and -q would
    // be the zero quaternion, which has no direction to normalise.
    EXPECT_TRUE(CompareApproximately(Slerp(q, -q, 0.5f), q, 1e-6f));
    // Across a sign flip the path still takes the short way (angle 0.5 rad, not 2*pi - 0.5).
    Quaternionf c = AxisAngleToQuaternion(Vector3f::zAxis, 0.5f);
    Quaternionf mid = Slerp(Quaternionf::identity, -c, 0.5f);
    EXPECT_NEAR(QuaternionAngle(Quaternionf::identity, mid), 0.25f, 1e-3f);

    // Close inputs take the normalised linear path and stay unit length.
    Quaternionf close = AxisAngleToQuaternion(Vector3f::xAxis, 0.1f);
    // A plain average of these two has length cos(0.025) = 0.9997, so the 1e-6 tolerance below
    // fails if the normalising step is dropped.
    Quaternionf lerped = Slerp(Quaternionf::identity, close, 0.5f);
    EXPECT_NEAR(Magnitude(lerped), 1.0f, 1e-6f);
    EXPECT_NEAR(QuaternionAngle(Quaternionf::identity, lerped), 0.05f, 1e-3f);

    // The scaled copy can push the dot product just above 1, where an arc cosine returns NaN, and
    // NaN would fail this comparison.
    EXPECT_EQ(QuaternionAngle(q, q * 1.0000001f), 0.0f);  // |dot| clamped to 1
}

TEST(Quaternion, FromToRotation)
{
    struct Case
    {
        Vector3f from, to;
    };
    // Rows cover perpendicular, general, opposite and parallel pairs. Opposite pairs have a zero
    // cross product and so need another axis; the third of them lies off the coordinate axes.
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}},
        {{0, 0, 2}, {3, 0, 0}},
        {{1, 2, 3}, {-2, 0.5f, 1}},
        {{1, 0, 0}, {-1, 0, 0}},
        {{0, 1, 0}, {0, -1, 0}},
        {{0.3f, -0.2f, 0.9f}, {-0.3f, 0.2f, -0.9f}},
        {{0, 0, 1}, {0, 0, 5}},
    };
    for (const Case& c : cases)
    {
        Quaternionf q = FromToRotation(c.from, c.to);
        EXPECT_NEAR(Magnitude(q), 1.0f, 1e-5f);
        // A rotation keeps length, so (0, 0, 2) can reach (3, 0, 0) only in direction. Both sides
        // are normalised for that reason.
        EXPECT_TRUE(CompareApproximately(RotateVectorByQuat(q, Normalize(c.from)), Normalize(c.to), 1e-4f));
    }
    EXPECT_TRUE(
        CompareApproximately(FromToRotation(Vector3f(0, 0, 1), Vector3f(0, 0, 5)), Quaternionf::identity, 1e-6f));
    // Opposite directions: a half-turn.
    EXPECT_NEAR(QuaternionAngle(FromToRotation(Vector3f::xAxis, -Vector3f::xAxis), Quaternionf::identity), kPI, 1e-3f);
    // Too short: identity.
    EXPECT_EQ(FromToRotation(Vector3f(0.000001f, 0, 0), Vector3f::yAxis), Quaternionf::identity);
    // A zero target has no direction either, so both arguments need the length check.
    EXPECT_EQ(FromToRotation(Vector3f::yAxis, Vector3f::zero), Quaternionf::identity);

    // The matrix form builds a proper rotation.
    Matrix3x3f m;
    // The inputs are unit vectors 60 degrees apart, since their dot product is 1/2.
    FromToRotationMatrix(Normalize(Vector3f(1, 1, 0)), Normalize(Vector3f(0, 1, 1)), m);
    EXPECT_NEAR(m.GetDeterminant(), 1.0f, 1e-5f);
    EXPECT_TRUE(
        CompareApproximately(m.MultiplyVector3(Normalize(Vector3f(1, 1, 0))), Normalize(Vector3f(0, 1, 1)), 1e-5f));
}

TEST(Quaternion, LookRotation)
{
    Quaternionf q;
    // Asserted rather than expected, because q holds no useful result if the call fails.
    ASSERT_TRUE(LookRotationToQuaternion(Vector3f(0, 0, 5), Vector3f::yAxis, &q));
    EXPECT_TRUE(CompareApproximately(q, Quaternionf::identity, 1e-6f));

    ASSERT_TRUE(LookRotationToQuaternion(Vector3f(1, 0, 0), Vector3f(0, 2, 0), &q));
    // Forward is the local z axis and up the local y axis. The up vector of length 2 shows that
    // its length does not matter.
    EXPECT_TRUE(CompareApproximately(RotateVectorByQuat(q, Vector3f::zAxis), Vector3f::xAxis, 1e-5f));
    EXPECT_TRUE(CompareApproximately(RotateVectorByQuat(q, Vector3f::yAxis), Vector3f::yAxis, 1e-5f));

    // Up not perpendicular to forward: up' is made orthogonal.
    Matrix3x3f m;
    // Forward wins and up gives way. Removing the part of (0, 1, 0) along forward leaves (0, 0.5,
    // -0.5), which becomes (0, 0.707, -0.707) in column 1.
    ASSERT_TRUE(LookRotationToMatrix(Vector3f(0, 1, 1), Vector3f(0, 1, 0), &m));
    EXPECT_TRUE(CompareApproximately(m.GetColumn(2), Normalize(Vector3f(0, 1, 1)), 1e-6f));
    EXPECT_NEAR(Dot(m.GetColumn(1), m.GetColumn(2)), 0.0f, 1e-6f);
    EXPECT_NEAR(m.GetDeterminant(), 1.0f, 1e-5f);

    // Failures leave the quaternion untouched; the matrix form writes the identity.
    const Quaternionf sentinel(0.5f, 0.5f, 0.5f, 0.5f);
    struct Case
    {
        Vector3f forward, up;
    };
    // The rows are up parallel to forward, forward too short, and a zero up vector.
    for (const Case& c : {Case{{0, 3, 0}, {0, 1, 0}}, Case{{0, 0, 0.000001f}, {0, 1, 0}}, Case{{0, 0, 1}, {0, 0, 0}}})
    {
        q = sentinel;
        EXPECT_FALSE(LookRotationToQuaternion(c.forward, c.up, &q));
        EXPECT_EQ(q, sentinel);
        // Clearing first proves that the identity was written by the failing call and is not left
        // from an earlier round.
        m.SetZero();
        EXPECT_FALSE(LookRotationToMatrix(c.forward, c.up, &m));
        EXPECT_TRUE(CompareApproximately(m, Matrix3x3f::identity, 0.0f));
    }
}

TEST(Vector3, NormalizeRobust)
{
    struct Case
    {
        Vector3f in;
        float epsilon;
        Vector3f expected;
        float reciprocal;
    };
    // Squaring 1e30 overflows a float and squaring 1e-30 underflows to zero, so the first and
    // fourth rows fail if the length is taken without scaling. A vector with no component above
    // epsilon yields (0, 1, 0) and reciprocal 0.
    const Case cases[] = {
        {{1e30f, 1e30f, 0}, 0.0f, {0.70710677f, 0.70710677f, 0}, 0.70710677f / 1e30f},
        {{3, 0, -4}, 0.0f, {0.6f, 0, -0.8f}, 0.2f},
        {{0, -2, 0}, 0.0f, {0, -1, 0}, 0.5f},
        {{1e-30f, 0, 1e-30f}, 0.0f, {0.70710677f, 0, 0.70710677f}, 0.70710677f / 1e-30f},
        {{0, 0, 0}, 0.0f, {0, 1, 0}, 0.0f},
        {{1e-6f, -1e-6f, 0}, 1e-5f, {0, 1, 0}, 0.0f},
        {{1e-6f, 0, 2}, 1e-5f, {0, 0, 1}, 0.5f},
    };
    for (const Case& c : cases)
    {
        // Starting at -1 makes an output that was not written fail the checks below.
        float reciprocal = -1.0f;
        Vector3f r = NormalizeRobust(c.in, c.epsilon, reciprocal);
        EXPECT_TRUE(CompareApproximately(r, c.expected, 1e-6f)) << c.in.x << " " << c.in.y << " " << c.in.z;
        // The reciprocals run from about 7e-31 to 7e29, so the tolerance is relative. For an
        // expected 0 it becomes 0 and the match must be exact.
        EXPECT_NEAR(reciprocal, c.reciprocal, std::fabs(c.reciprocal) * 1e-5f);
        EXPECT_GE(reciprocal, 0.0f);  // a length's reciprocal, even for a negative dominant component
    }
}

TEST(Vector3, OrthoNormalAndSlerpVector)
{
    for (const Vector3f& v : {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0.2f, -3, 0.9f), Vector3f(0, 0.1f, -5)})
    {
        Vector3f o = OrthoNormalVector(v);
        EXPECT_NEAR(Magnitude(o), 1.0f, 1e-6f);
        EXPECT_NEAR(Dot(o, v), 0.0f, 1e-5f);
    }

    // Rotates direction and interpolates length.
    Vector3f r = SlerpVector(Vector3f(2, 0, 0), Vector3f(0, 4, 0), 0.5f);
    // Lengths 2 and 4 meet at 3, at 45 degrees. A straight blend would give (1, 2, 0), of length
    // 2.24.
    EXPECT_TRUE(CompareApproximately(r, Vector3f(1, 1, 0) * (3.0f / std::sqrt(2.0f)), 1e-5f));
    // Antiparallel: half a turn about an orthogonal axis.
    r = SlerpVector(Vector3f(1, 0, 0), Vector3f(-1, 0, 0), 0.5f);
    // The turning axis is free to vary, so only the length and the vanished x are checked. A
    // straight blend would give the zero vector.
    EXPECT_NEAR(Magnitude(r), 1.0f, 1e-5f);
    EXPECT_NEAR(r.x, 0.0f, 1e-5f);
    // Nearly parallel or too short: linear.
    EXPECT_EQ(SlerpVector(Vector3f(1, 0, 0), Vector3f(3, 0, 0), 0.5f), Vector3f(2, 0, 0));
    EXPECT_EQ(SlerpVector(Vector3f(0, 0, 0), Vector3f(0, 2, 0), 0.25f), Vector3f(0, 0.5f, 0));
}

TEST(ColorAndRect, Conversions)
{
    struct Case
    {
        ColorRGBAf in;
        ColorRGBA32 out;
    };
    // Channels are clamped to 0..1, scaled by 255 and rounded to nearest: 0.5 gives 127.5 and then
    // 128, 0.998 gives 254.49 and then 254, 0.002 gives 0.51 and then 1.
    const Case cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{1, 1, 1, 1}, {255, 255, 255, 255}},
        {{-0.5f, 2.0f, 0.5f, 0.998f}, {0, 255, 128, 254}},
        {{0.0019f, 0.002f, 0.25f, 0.75f}, {0, 1, 64, 191}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.in.ToColorRGBA32(), c.out);
    // Red sits in the lowest byte and alpha in the highest.
    EXPECT_EQ(ColorRGBA32(1, 2, 3, 4).AsUInt32(), 0x04030201u);

    Rectf r(0, 0, 10, 10);
    // The arguments are x, y, width, height. The clamp area spans x 5..25 and y -5..5, so 5..10 by
    // 0..5 remains.
    r.Clamp(Rectf(5, -5, 20, 10));
    EXPECT_EQ(r, Rectf(5, 0, 5, 5));
    // With no overlap the size stops at 0 instead of going negative.
    r.Clamp(Rectf(100, 100, 1, 1));
    EXPECT_EQ(r.width, 0.0f);
    EXPECT_EQ(r.height, 0.0f);
    RectInt ri(0, 0, 4, 4);
    // The near edges belong to the rectangle and the far edges do not, so 3 is inside and 4 is
    // outside.
    EXPECT_TRUE(ri.Contains(0, 3));
    EXPECT_FALSE(ri.Contains(4, 0));
}
