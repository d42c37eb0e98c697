/*
 * Checks 4x4 and 3x3 matrix operations against hand-worked values and against each other. Vectors
 * are columns, so in a product a * b the right-hand matrix acts first, and view space looks down
 * -z with clip depth from -1 to 1. Exact comparisons are kept for results that involve no
 * rounding; the others carry a tolerance suited to the size of the numbers. Inversion failures are
 * checked for both the return value and the contents written.
 */
#include <gtest/gtest.h>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
    // Lets expected matrices be written as they look on paper. Element i goes to row i / 4, column
    // i % 4, so the storage order does not matter here. Lists must not exceed 16 values; a shorter
    // one leaves the rest of m as constructed.
    Matrix4x4f FromRows(std::initializer_list<float> rowMajor)
    {
        Matrix4x4f m;
        int i = 0;
        for (float v : rowMajor)
        {
            m.Get(i / 4, i % 4) = v;
            ++i;
        }
        return m;
    }

    // Compares exactly: -0 counts as zero, while a NaN element makes the result false.
    bool IsZero(const Matrix4x4f& m)
    {
        for (float v : m.m_Data)
            if (v != 0.0f)
                return false;
        return true;
    }

    Matrix4x4f Product(const Matrix4x4f& a, const Matrix4x4f& b)
    {
        Matrix4x4f r;
        MultiplyMatrices4x4(a, b, r);
        return r;
    }
}

TEST(Matrix4x4, StorageIsColumnMajorWithTranslationInColumnThree)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(1, 2, 3));
    // An element sits at column * 4 + row, so Get(1, 3) and m_Data[13] are the same float.
    EXPECT_EQ(m.m_Data[12], 1.0f);
    EXPECT_EQ(m.m_Data[13], 2.0f);
    EXPECT_EQ(m.m_Data[14], 3.0f);
    EXPECT_EQ(m.Get(1, 3), 2.0f);
    EXPECT_EQ(m.MultiplyPoint3(Vector3f(1, 1, 1)), Vector3f(2, 3, 4));
    // Directions ignore the translation; only points pick it up.
    EXPECT_EQ(m.MultiplyVector3(Vector3f(1, 1, 1)), Vector3f(1, 1, 1));
}

TEST(Matrix4x4, CompositionOperations)
{
    Quaternionf q = Normalize(Quaternionf(0.1f, 0.7f, -0.2f, 0.6f));
    Vector3f t(4, -5, 6), s(2, 3, -1);
    Vector3f p(0.5f, -1.5f, 2.0f);

    Matrix4x4f trs;
    trs.SetTRS(t, q, s);
    // The point is scaled first, then rotated, then moved. Unequal scales and a negative one would
    // expose any other order.
    EXPECT_TRUE(CompareApproximately(trs.MultiplyPoint3(p), RotateVectorByQuat(q, Scale(s, p)) + t, 1e-5f));

    // Scale and Translate post-multiply.
    Matrix4x4f tr, scaled, scaleMatrix, translated, translateMatrix;
    tr.SetTR(t, q);
    scaled = tr;
    scaled.Scale(s);
    EXPECT_TRUE(Matrix4x4f::CompareApproximately(scaled, trs, 1e-6f));
    scaleMatrix.SetScale(s);
    EXPECT_TRUE(Matrix4x4f::CompareApproximately(scaled, Product(tr, scaleMatrix), 1e-6f));
    translated = tr;
    translated.Translate(p);
    translateMatrix.SetTranslate(p);
    EXPECT_TRUE(Matrix4x4f::CompareApproximately(translated, Product(tr, translateMatrix), 1e-5f));

    // SetTRInverse undoes SetTR.
    Matrix4x4f inverse;
    inverse.SetTRInverse(t, q);
    EXPECT_TRUE(Matrix4x4f::CompareApproximately(Product(inverse, tr), Matrix4x4f::identity, 1e-5f));

    // operator*= is this * m, and 3x4 products agree on affine matrices.
    Matrix4x4f a = trs;
    a *= translated;
    EXPECT_TRUE(Matrix4x4f::CompareApproximately(a, Product(trs, translated), 0.0f));
    Matrix4x4f affine;
    MultiplyMatrices3x4(trs, translated, affine);
    // Both inputs have (0, 0, 0, 1) as their last row, which is what allows the 3x4 product to
    // skip it.
    EXPECT_TRUE(Matrix4x4f::CompareApproximately(affine, a, 1e-5f));

    // Basis setters.
    Matrix4x4f basis, transposed;
    // SetBasis writes the vectors as columns and SetBasisTransposed as rows, so one transpose
    // makes the two identical.
    basis.SetBasis(Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9));
    transposed.SetBasisTransposed(Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9));
    EXPECT_EQ(basis.GetAxisY(), Vector3f(4, 5, 6));
    transposed.Transpose();
    EXPECT_TRUE(Matrix4x4f::CompareApproximately(basis, transposed, 0.0f));

    // A 3x3 block assigned into a 4x4.
    Matrix3x3f block(1, 2, 3, 4, 5, 6, 7, 8, 9);
    Matrix4x4f fromBlock;
    fromBlock.SetZero();
    // Index 3 is row 3, column 0, outside the 3x3 block. The stale 9 shows that the assignment
    // resets the last row and column too. The 3x3 constructor takes its values row by row.
    fromBlock.m_Data[3] = 9.0f;
    fromBlock = block;
    EXPECT_EQ(fromBlock.GetRow(1), Vector4f(4, 5, 6, 0));
    EXPECT_EQ(fromBlock.GetRow(3), Vector4f(0, 0, 0, 1));
}

TEST(Matrix4x4, ProjectionMatrices)
{
    Matrix4x4f p;
    p.SetPerspective(90.0f, 1.0f, 1.0f, 3.0f);
    // The cotangent of half of 90 degrees is 1. With near 1 and far 3, the depth row is -(3 + 1) /
    // (3 - 1) = -2 and -2 * 3 * 1 / (3 - 1) = -3.
    Matrix4x4f expected = FromRows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -3, 0, 0, -1, 0});
    EXPECT_TRUE(Matrix4x4f::CompareApproximately(p, expected, 1e-6f));

    // Near and far map to -1 and 1.
    p.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
    Vector3f ndc;
    ASSERT_TRUE(p.PerspectiveMultiplyPoint3(Vector3f(0, 0, -0.3f), ndc));
    EXPECT_NEAR(ndc.z, -1.0f, 1e-5f);
    ASSERT_TRUE(p.PerspectiveMultiplyPoint3(Vector3f(0, 0, -100.0f), ndc));
    EXPECT_NEAR(ndc.z, 1.0f, 1e-4f);
    Matrix4x4f cotan;
    // Takes the cotangent directly and has no aspect parameter, so both axes get 2.
    cotan.SetPerspectiveCotan(2.0f, 0.5f, 10.0f);
    EXPECT_EQ(cotan.Get(0, 0), 2.0f);
    EXPECT_EQ(cotan.Get(1, 1), 2.0f);

    struct Case
    {
        float l, r, b, t, n, f;
    };
    // The last case has its near plane behind the viewer, which an orthographic projection allows.
    const Case cases[] = {{-1, 1, -1, 1, 0.1f, 100}, {-2, 3, -0.5f, 1.5f, 1, 50}, {0, 640, 0, 480, -1, 100}};
    for (const Case& c : cases)
    {
        Matrix4x4f ortho;
        ortho.SetOrtho(c.l, c.r, c.b, c.t, c.n, c.f);
        // Near and far are distances along -z, hence the negated values for the two opposite
        // corners.
        EXPECT_TRUE(CompareApproximately(ortho.MultiplyPoint3(Vector3f(c.l, c.b, -c.n)), Vector3f(-1, -1, -1), 1e-5f));
        EXPECT_TRUE(CompareApproximately(ortho.MultiplyPoint3(Vector3f(c.r, c.t, -c.f)), Vector3f(1, 1, 1), 1e-5f));
        Matrix4x4f::FrustumExtents e = ortho.GetProjectionExtents();
        EXPECT_NEAR(e.left, c.l, 1e-3f);
        EXPECT_NEAR(e.right, c.r, 1e-3f);
        EXPECT_NEAR(e.bottom, c.b, 1e-3f);
        EXPECT_NEAR(e.top, c.t, 1e-3f);
        EXPECT_NEAR(e.zNear, c.n, 1e-3f);
        EXPECT_NEAR(e.zFar, c.f, 1e-2f);

        // Depth range replaced: row 3 stays (0, 0, 0, 1) and the new far maps to 1.
        ortho.AdjustDepthRange(2.0f, 20.0f);
        EXPECT_EQ(ortho.GetRow(3), Vector4f(0, 0, 0, 1));
        EXPECT_NEAR(ortho.MultiplyPoint3(Vector3f(0, 0, -20.0f)).z, 1.0f, 1e-5f);

        // A perspective frustum needs a positive near distance, since the extents are divided by
        // it in depth.
        if (c.n <= 0.0f)
            continue;
        Matrix4x4f frustum;
        frustum.SetFrustum(c.l, c.r, c.b, c.t, c.n, c.f);
        ASSERT_TRUE(frustum.PerspectiveMultiplyPoint3(Vector3f(c.l, c.b, -c.n), ndc));
        EXPECT_TRUE(CompareApproximately(ndc, Vector3f(-1, -1, -1), 1e-4f));
        // The extents are given at the near plane and grow with distance. In the first case the
        // far corner is at 1 * 100 / 0.1 = 1000.
        ASSERT_TRUE(frustum.PerspectiveMultiplyPoint3(Vector3f(c.r * c.f / c.n, c.t * c.f / c.n, -c.f), ndc));
        EXPECT_TRUE(CompareApproximately(ndc, Vector3f(1, 1, 1), 1e-3f));
        e = frustum.GetProjectionExtents();
        EXPECT_NEAR(e.left, c.l, 1e-3f);
        EXPECT_NEAR(e.right, c.r, 1e-3f);
        EXPECT_NEAR(e.bottom, c.b, 1e-3f);
        EXPECT_NEAR(e.top, c.t, 1e-3f);
        EXPECT_NEAR(e.zNear, c.n, 1e-4f);
        // The tolerance grows with the far distance because far is recovered from a depth element
        // close to -1. For 0.1 and 100 that element is about -1.002, so a small rounding error
        // moves the result noticeably.
        EXPECT_NEAR(e.zFar, c.f, c.f * 1e-3f);

        frustum.AdjustDepthRange(2.0f, 20.0f);
        e = frustum.GetProjectionExtents();
        EXPECT_NEAR(e.zNear, 2.0f, 1e-4f);
        EXPECT_NEAR(e.zFar, 20.0f, 1e-2f);
        // The -1 that copies -z into w has to survive the change, or the matrix would stop being a
        // perspective projection.
        EXPECT_EQ(frustum.Get(3, 2), -1.0f);
    }
}

TEST(Matrix4x4, InversionAndItsFailureRules)
{
    Matrix4x4f trs;
    trs.SetTRS(Vector3f(1, 2, 3), Normalize(Quaternionf(0.2f, 0.4f, 0.1f, 0.9f)), Vector3f(2, 0.5f, 3));

    Matrix4x4f full, affine;
    ASSERT_TRUE(InvertMatrix4x4Full(trs, full));
    ASSERT_TRUE(InvertMatrix3x4(trs, affine));
    EXPECT_TRUE(Matrix4x4f::CompareApproximately(Product(trs, full), Matrix4x4f::identity, 1e-5f));
    EXPECT_TRUE(Matrix4x4f::CompareApproximately(full, affine, 1e-5f));

    // A projection has no affine inverse but a full one; input and output may alias.
    Matrix4x4f proj, projInverse;
    proj.SetPerspective(70.0f, 1.3f, 0.5f, 50.0f);
    projInverse = proj;
    ASSERT_TRUE(InvertMatrix4x4Full(projInverse, projInverse));
    EXPECT_TRUE(Matrix4x4f::CompareApproximately(Product(proj, projInverse), Matrix4x4f::identity, 1e-5f));

    // A pure permutation inverts to its transpose.
    Matrix4x4f permutation = FromRows({0, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0});
    Matrix4x4f permutationT = permutation;
    permutationT.Transpose();
    ASSERT_TRUE(InvertMatrix4x4Full(permutation, full));
    EXPECT_TRUE(Matrix4x4f::CompareApproximately(full, permutationT, 0.0f));

    // Zero row: false and all zeros.
    Matrix4x4f zeroRow = FromRows({1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 9, 1, 2, 3});
    // Starting from identity proves that the zeros were written by the failed call and were not
    // there before.
    full.SetIdentity();
    EXPECT_FALSE(InvertMatrix4x4Full(zeroRow, full));
    EXPECT_TRUE(IsZero(full));

    // Affine: det 1e-13 fails (1e-26 < 1e-25), det 1e-12 succeeds.
    Matrix4x4f tiny;
    tiny.SetScale(Vector3f(1e-13f, 1.0f, 1.0f));
    affine.SetIdentity();
    EXPECT_FALSE(InvertMatrix3x4(tiny, affine));
    EXPECT_TRUE(IsZero(affine));
    tiny.SetScale(Vector3f(1e-12f, 1.0f, 1.0f));
    EXPECT_TRUE(InvertMatrix3x4(tiny, affine));
    // 1e6 looks large but is only one millionth of the expected 1e12.
    EXPECT_NEAR(affine.Get(0, 0), 1e12f, 1e6f);

    // 3x3 inverse through the 4x4 path.
    Matrix3x3f m(2, 0, 0, 0, 4, 0, 1, 0, 1);
    ASSERT_TRUE(m.Invert());
    // Row 2 checks by hand: (1, 0, 1) times the first column (0.5, 0, -0.5) gives 0.
    EXPECT_TRUE(CompareApproximately(m, Matrix3x3f(0.5f, 0, 0, 0, 0.25f, 0, -0.5f, 0, 1), 1e-6f));
    // Row 1 is twice row 0, so the determinant is 0. The matrix is overwritten with zeros, and
    // callers who need the old values must keep a copy.
    Matrix3x3f singular(1, 2, 3, 2, 4, 6, 0, 0, 1);
    EXPECT_FALSE(singular.Invert());
    EXPECT_TRUE(CompareApproximately(singular, Matrix3x3f::zero, 0.0f));
    Matrix3x3f it(2, 0, 0, 0, 4, 0, 1, 0, 1);
    ASSERT_TRUE(it.InvertTranspose());
    EXPECT_TRUE(CompareApproximately(it, Matrix3x3f(0.5f, 0, -0.5f, 0, 0.25f, 0, 0, 0, 1), 1e-6f));
}

TEST(Matrix4x4, DeterminantScaleAndClassification)
{
    Matrix4x4f m = FromRows({2, 0, 0, 1, 0, 3, 0, 2, 0, 0, 4, 3, 0, 0, 0, 1});
    // 2 * 3 * 4 = 24; the translation column has no influence. Swapping two axes, as in perm,
    // flips the sign.
    EXPECT_FLOAT_EQ(m.GetDeterminant(), 24.0f);
    Matrix4x4f perm = FromRows({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    EXPECT_FLOAT_EQ(perm.GetDeterminant(), -1.0f);
    Matrix3x3f m3(1, 2, 3, 0, 1, 4, 5, 6, 0);
    // Along the first row: 1 * (0 - 24) - 2 * (0 - 20) + 3 * (0 - 5) = 1.
    EXPECT_FLOAT_EQ(m3.GetDeterminant(), 1.0f);

    Matrix4x4f r;
    r.SetTR(Vector3f(5, 5, 5), Normalize(Quaternionf(0.3f, 0.2f, 0.1f, 0.9f)));
    // 0 means no scale, 1 uniform and 2 non-uniform. A zero scale is reported as 2 although its
    // axes are equal.
    EXPECT_EQ(r.ClassifyScale(1e-5f), 0);
    Matrix4x4f s;
    s.SetScale(Vector3f(2, 2, 2));
    EXPECT_EQ(s.ClassifyScale(1e-5f), 1);
    s.SetScale(Vector3f(1, 2, 1));
    EXPECT_EQ(s.ClassifyScale(1e-5f), 2);
    s.SetScale(Vector3f(0, 0, 0));
    EXPECT_EQ(s.ClassifyScale(1e-5f), 2);

    s.SetScale(Vector3f(-1, 1, 1));
    // Axis lengths alone would give (1, 1, 1); the mirroring has to show up as a sign.
    EXPECT_EQ(s.GetLossyScale(), Vector3f(-1, 1, 1));
    s.SetTRS(Vector3f::zero, Normalize(Quaternionf(0.3f, 0.2f, 0.1f, 0.9f)), Vector3f(2, 3, 4));
    EXPECT_TRUE(CompareApproximately(s.GetLossyScale(), Vector3f(2, 3, 4), 1e-5f));
    EXPECT_NEAR(s.GetAxisXLength(), 2.0f, 1e-6f);
}

TEST(Matrix4x4, TransformPointsWithStrides)
{
    struct Vertex
    {
        Vector3f position;
        float pad;
    };
    Vertex in[3] = {{{1, 0, 0}, 7}, {{0, 1, 0}, 7}, {{0, 0, 1}, 7}};
    Vertex out[3] = {};
    Matrix4x4f m;
    m.SetTRS(Vector3f(10, 20, 30), Quaternionf::identity, Vector3f(2, 3, 4));
    // The stride is the whole Vertex, so the loop steps over pad. Inputs hold 7 there and outputs
    // 0, so a stray copy of pad would show. Point (0, 1, 0) becomes (10, 20 + 3, 30).
    TransformPoints3x4(m, &in[0].position, sizeof(Vertex), &out[0].position, sizeof(Vertex), 3);
    EXPECT_EQ(out[1].position, Vector3f(10, 23, 30));
    EXPECT_EQ(out[1].pad, 0.0f);
    // The 3x3 form leaves out the translation: (0, 0, 1) becomes (0, 0, 4).
    TransformPoints3x3(m, &in[0].position, sizeof(Vertex), &out[0].position, sizeof(Vertex), 3);
    EXPECT_EQ(out[2].position, Vector3f(0, 0, 4));
}
