/*
 * Checks how the device derives its matrices: the projection is adapted to the clip space
 * described by the graphics caps, then combined with the view into the built-in shader values,
 * while world-view is computed on request. Each setter updates some results at once and only marks
 * others as stale, so the tests clear the change and dirty flags first and then look at what a
 * single call raised. Expected values are built with the same matrix functions, which allows exact
 * comparison in most places. The caps are process-wide, so a fixture saves and restores them
 * around every test.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Quaternion.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // Keeps the two depth capabilities as it found them.
    class GfxDeviceTransformTest : public testing::Test
    {
    protected:
        void SetUp() override { m_Caps = GetGraphicsCaps(); }
        // Runs even when a fatal assertion ends the test body early, so changed caps do not reach
        // the next test.
        void TearDown() override { GetGraphicsCaps() = m_Caps; }

        // Call this before giving a device its projection, because the adapted matrix depends on
        // these values.
        static void SetCaps(bool reverseZ, bool glDepth)
        {
            GetGraphicsCaps().usesReverseZ = reverseZ;
            GetGraphicsCaps().keepsGLDepthRange = glDepth;
        }

    private:
        GraphicsCaps m_Caps;
    };

    // Compares without tolerance, so the expected matrix must come from the same operations in the
    // same order as the device uses.
    void ExpectMatrixEq(const Matrix4x4f& a, const Matrix4x4f& b, const char* what)
    {
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(a[i], b[i]) << what << " element " << i;
    }

    // For results that carry rounding error, such as a matrix multiplied by its inverse.
    void ExpectMatrixNear(const Matrix4x4f& a, const Matrix4x4f& b, float eps, const char* what)
    {
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(a[i], b[i], eps) << what << " element " << i;
    }

    Matrix4x4f Mat(const Vector3f& t, const Quaternionf& q, const Vector3f& s)
    {
        Matrix4x4f m;
        m.SetTRS(t, q, s);
        return m;
    }

    // Returns the clip-space position before the division by w; callers divide z by w themselves
    // to get a depth.
    Vector4f Clip(const Matrix4x4f& m, const Vector3f& p)
    {
        return m.MultiplyVector4(Vector4f(p.x, p.y, p.z, 1.0f));
    }

    // The reference points into the device and follows later changes; copy the matrix to keep an
    // old value.
    const Matrix4x4f& Builtin(const GfxDevice& device, int index)
    {
        return device.GetBuiltinParamValues().GetMatrixParam(index);
    }
}

TEST_F(GfxDeviceTransformTest, ViewMatrixUpdatesInverseViewProjectionAndWorldView)
{
    RecordingGfxDevice device;
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
    device.SetProjectionMatrix(projection);
    // Copied, and valid for all the views below because setting a view does not alter the
    // projection.
    const Matrix4x4f deviceProjection = device.GetDeviceProjectionMatrix();

    const Quaternionf rotation = EulerToQuaternion(Vector3f(0.3f, -1.1f, 0.25f), 0);
    // The views cover identity, a rigid transform, uneven scale, a mirrored axis and a scale of
    // zero on y, which has no inverse.
    const Matrix4x4f views[] = {
        Matrix4x4f::identity, Mat(Vector3f(1, -2, 3), rotation, Vector3f(1, 1, 1)),
        Mat(Vector3f(-4, 0.5f, 9), rotation, Vector3f(2, 0.5f, 3)),
        Mat(Vector3f(0, 0, -10), Quaternionf::identity, Vector3f(-1, 1, 1)),
        Mat(Vector3f(1, 1, 1), rotation, Vector3f(1, 0, 1)),  // singular
    };
    const Matrix4x4f world = Mat(Vector3f(5, 6, 7), EulerToQuaternion(Vector3f(1, 0, 0.5f), 0), Vector3f(1, 2, 1));
    for (const Matrix4x4f& view : views)
    {
        // A world matrix other than identity is set first, so that its reset by SetViewMatrix can
        // be seen.
        device.SetWorldMatrix(world);
        device.ClearMatrixChangeFlags();
        device.GetBuiltinParamValues().SetDirty(false);
        device.SetViewMatrix(view);

        Matrix4x4f inverse;
        const bool invertible = InvertMatrix3x4(view, inverse);
        Matrix4x4f viewProjection;
        // The built-in product uses the adapted projection, not the one passed to
        // SetProjectionMatrix, with the projection on the left.
        MultiplyMatrices4x4(deviceProjection, view, viewProjection);
        ExpectMatrixEq(device.GetViewMatrix(), view, "view");
        ExpectMatrixEq(Builtin(device, kShaderMatView), view, "ludex_MatrixV");
        ExpectMatrixEq(Builtin(device, kShaderMatInvView), inverse, "ludex_MatrixInvV");
        ExpectMatrixEq(Builtin(device, kShaderMatViewProj), viewProjection, "ludex_MatrixVP");
        ExpectMatrixEq(device.GetWorldMatrix(), Matrix4x4f::identity, "world reset");
        // Exactly one flag is expected: the world matrix goes back to identity as well, but that
        // raises no flag of its own.
        EXPECT_EQ(device.GetMatrixChangeFlags(), static_cast<uint32_t>(kGfxViewMatrixChanged));
        EXPECT_TRUE(device.GetBuiltinParamValues().IsDirty());
        EXPECT_TRUE(device.IsWorldViewDirty());
        if (invertible)
        {
            Matrix4x4f product;
            MultiplyMatrices4x4(view, inverse, product);
            ExpectMatrixNear(product, Matrix4x4f::identity, 1e-5f, "view x inverse");
        }

        // World-view follows the view alone until a world matrix is set, then view x world.
        GfxTransformParams params = device.UpdateTransformParams();
        ExpectMatrixEq(*params.worldView, view, "world-view after view");
        // The params point at the device's own matrix instead of holding a copy.
        EXPECT_EQ(params.projection, &device.GetDeviceProjectionMatrix());
        // The update has consumed the flag, and the next SetWorldMatrix raises it again.
        EXPECT_FALSE(device.IsWorldViewDirty());
        device.SetWorldMatrix(world);
        EXPECT_TRUE(device.IsWorldViewDirty());
        Matrix4x4f worldView;
        MultiplyMatrices4x4(view, world, worldView);
        ExpectMatrixEq(*device.UpdateTransformParams().worldView, worldView, "world-view");
    }
    Matrix4x4f scratch, zero;
    EXPECT_FALSE(InvertMatrix3x4(views[4], scratch));
    // The device still holds the last view of the loop, the singular one, so its stored inverse
    // must be all zeros rather than left over from the view before.
    ExpectMatrixEq(Builtin(device, kShaderMatInvView), zero.SetZero(), "singular view inverts to zeros");
}

TEST_F(GfxDeviceTransformTest, ProjectionIsAdaptedToTheClipSpace)
{
    Matrix4x4f perspective, ortho, frustum;
    perspective.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
    ortho.SetOrtho(-2.0f, 2.0f, -1.0f, 1.0f, 0.1f, 100.0f);
    frustum.SetFrustum(-0.2f, 0.4f, -0.1f, 0.3f, 0.5f, 50.0f);
    struct Projection
    {
        const Matrix4x4f* matrix;
        float zNear, zFar;
    };
    const Projection projections[] = {{&perspective, 0.3f, 1000.0f}, {&ortho, 0.1f, 100.0f}, {&frustum, 0.5f, 50.0f}};
    struct Case
    {
        bool reverseZ, glDepth, invert;
        float nearDepth, farDepth;  // z / w at the near and far planes
        float ySign;
    };
    // A matrix left as passed gives z / w of -1 at the near plane and 1 at the far plane. Without
    // the OpenGL range this becomes 0 to 1, since (-1 + 1) / 2 = 0 and (1 + 1) / 2 = 1. Reversed
    // depth swaps the two ends in either range.
    const Case cases[] = {
        {false, false, false, 0.0f, 1.0f, 1.0f},
        {true, false, false, 1.0f, 0.0f, 1.0f},
        {false, false, true, 0.0f, 1.0f, -1.0f},
        {true, false, true, 1.0f, 0.0f, -1.0f},
        {false, true, false, -1.0f, 1.0f, 1.0f},
        {false, true, true, -1.0f, 1.0f, 1.0f},  // the OpenGL range ignores the flip
        {true, true, false, 1.0f, -1.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SetCaps(c.reverseZ, c.glDepth);
        for (const Projection& p : projections)
        {
            RecordingGfxDevice device;
            device.SetInvertProjectionMatrix(c.invert);
            // SetInvertProjectionMatrix raises the projection flag too, so it is cleared to show
            // that SetProjectionMatrix raises it by itself.
            device.ClearMatrixChangeFlags();
            device.SetProjectionMatrix(*p.matrix);
            ExpectMatrixEq(device.GetProjectionMatrix(), *p.matrix, "as passed");
            EXPECT_EQ(device.GetMatrixChangeFlags(), static_cast<uint32_t>(kGfxProjectionMatrixChanged));

            const Matrix4x4f& adapted = device.GetDeviceProjectionMatrix();
            // The camera looks along negative z, so a plane at distance 0.3 lies at z = -0.3. The
            // points are off the axis, so x and y are not trivially zero.
            const Vector3f onNear(0.05f, 0.02f, -p.zNear), onFar(0.7f, -0.4f, -p.zFar);
            const Vector4f nearClip = Clip(adapted, onNear), farClip = Clip(adapted, onFar);
            EXPECT_NEAR(nearClip.z / nearClip.w, c.nearDepth, 1e-4f) << c.reverseZ << c.glDepth << c.invert;
            EXPECT_NEAR(farClip.z / farClip.w, c.farDepth, 1e-4f) << c.reverseZ << c.glDepth << c.invert;
            // x and w are untouched; y only changes sign.
            const Vector4f original = Clip(*p.matrix, onFar);
            EXPECT_EQ(farClip.x, original.x);
            EXPECT_EQ(farClip.w, original.w);
            // For the orthographic case y runs from -1 to 1, so -0.4 stays -0.4 in clip space and
            // becomes 0.4 when flipped.
            EXPECT_EQ(farClip.y, c.ySign * original.y);
        }
    }
}

TEST_F(GfxDeviceTransformTest, ViewProjectionStaysStaleUntilUpdated)
{
    SetCaps(false, false);
    RecordingGfxDevice device;
    Matrix4x4f first, second, view;
    first.SetPerspective(60.0f, 1.0f, 1.0f, 10.0f);
    second.SetOrtho(-1, 1, -1, 1, 1, 10);
    view.SetTranslate(Vector3f(0, 0, -5));
    device.SetProjectionMatrix(first);
    device.SetViewMatrix(view);
    // Taken by value, since the reference from Builtin would change along with the device.
    const Matrix4x4f stale = Builtin(device, kShaderMatViewProj);

    // SetViewMatrix recomputes view-projection but this call does not. Code that changes the
    // projection after the view must call UpdateViewProjectionMatrix before the shaders read the
    // product.
    device.SetProjectionMatrix(second);
    ExpectMatrixEq(Builtin(device, kShaderMatViewProj), stale, "not recomputed by SetProjectionMatrix");
    // Cleared so that the last check shows the update itself marking the values dirty.
    device.GetBuiltinParamValues().SetDirty(false);
    device.UpdateViewProjectionMatrix();
    Matrix4x4f expected;
    MultiplyMatrices4x4(device.GetDeviceProjectionMatrix(), view, expected);
    ExpectMatrixEq(Builtin(device, kShaderMatViewProj), expected, "after UpdateViewProjectionMatrix");
    EXPECT_TRUE(device.GetBuiltinParamValues().IsDirty());
}

TEST_F(GfxDeviceTransformTest, InvertProjectionFlipsTheSecondRowOnceButItsFirstColumn)
{
    SetCaps(false, false);
    // A projection rolled about the view axis has a non-zero second-row element in every column.
    Matrix4x4f roll, perspective, rolled;
    roll.SetTR(Vector3f(0, 0, 0), EulerToQuaternion(Vector3f(0, 0, 0.4f), 0));
    perspective.SetFrustum(-0.3f, 0.5f, -0.2f, 0.35f, 0.5f, 40.0f);
    MultiplyMatrices4x4(perspective, roll, rolled);
    Matrix4x4f view;
    view.SetTranslate(Vector3f(1, 2, -3));

    RecordingGfxDevice device;
    device.SetViewMatrix(view);
    // Set after the view, so the built-in view-projection is stale at this point; the flip below
    // is what brings it up to date.
    device.SetProjectionMatrix(rolled);
    const Matrix4x4f upright = device.GetDeviceProjectionMatrix();
    // With a zero here, a negated and an unchanged element would compare equal and the check of
    // the first column would prove nothing.
    ASSERT_NE(upright.Get(1, 0), 0.0f);
    // This parameter stays 0 until the flip is set for the first time; from then on it is -1 when
    // flipped and 1 when not.
    EXPECT_EQ(device.GetBuiltinParamValues().GetVectorParam(kShaderVecProjectionParams).x, 0.0f);
    device.ClearStateDirty();
    device.ClearMatrixChangeFlags();
    device.SetInvertProjectionMatrix(true);
    // Repeating the same value must not flip the row back, so the setter cannot simply negate on
    // every call.
    device.SetInvertProjectionMatrix(true);
    EXPECT_TRUE(device.GetInvertProjectionMatrix());
    EXPECT_TRUE(device.IsStateDirty());
    EXPECT_EQ(device.GetMatrixChangeFlags(), static_cast<uint32_t>(kGfxProjectionMatrixChanged));
    EXPECT_EQ(device.GetBuiltinParamValues().GetVectorParam(kShaderVecProjectionParams).x, -1.0f);

    const Matrix4x4f& flipped = device.GetDeviceProjectionMatrix();
    EXPECT_EQ(flipped.Get(1, 0), upright.Get(1, 0));
    for (int column = 1; column < 4; ++column)
        EXPECT_EQ(flipped.Get(1, column), -upright.Get(1, column)) << column;
    for (int row = 0; row < 4; ++row)
    {
        // Row 1 is left out because it was checked above; the other twelve elements must be
        // untouched.
        for (int column = 0; column < 4 && row != 1; ++column)
            EXPECT_EQ(flipped.Get(row, column), upright.Get(row, column)) << row << "," << column;
    }
    Matrix4x4f viewProjection;
    MultiplyMatrices4x4(flipped, view, viewProjection);
    ExpectMatrixEq(Builtin(device, kShaderMatViewProj), viewProjection, "view-projection follows the flip");

    device.SetInvertProjectionMatrix(false);
    // Exact equality is possible because flipping only changes signs and loses no precision.
    ExpectMatrixEq(device.GetDeviceProjectionMatrix(), upright, "unflipped exactly");
    EXPECT_EQ(device.GetBuiltinParamValues().GetVectorParam(kShaderVecProjectionParams).x, 1.0f);
}

TEST_F(GfxDeviceTransformTest, GLDepthRangeWithoutReversedDepthLeavesTheMatrixAlone)
{
    SetCaps(false, true);
    RecordingGfxDevice device;
    Matrix4x4f m;
    m.SetPerspective(45.0f, 2.0f, 0.1f, 20.0f);
    Matrix4x4f adapted = m;
    // Works in place on its argument. With these caps the matrix stays as it was even though both
    // options are on.
    device.CalculateDeviceProjectionMatrix(adapted, true, true);
    ExpectMatrixEq(adapted, m, "identity operation");
}

TEST_F(GfxDeviceTransformTest, WorldMatrixTypeAndEyeIndex)
{
    RecordingGfxDevice device;
    struct Case
    {
        uint32_t flags;
        bool odd;
    };
    // Only the bit with value 4 decides: 7 contains it, 3 does not, and 0xFFFFFFFB has every bit
    // except that one.
    const Case cases[] = {{4, true}, {3, false}, {7, true}, {0, false}, {0xFFFFFFFB, false}};
    Matrix4x4f world;
    world.SetTranslate(Vector3f(1, 2, 3));
    for (const Case& c : cases)
    {
        device.GetBuiltinParamValues().SetDirty(false);
        device.SetWorldMatrixAndType(world, c.flags);
        EXPECT_EQ(device.GetOddNegativeScale(), c.odd) << c.flags;
        ExpectMatrixEq(device.GetWorldMatrix(), world, "world");
        EXPECT_FALSE(device.GetBuiltinParamValues().IsDirty());  // the world matrix is not a built-in
    }

    device.SetStereoEyeIndex(1);
    // The index is kept as an integer and also written as a float to the x of a built-in vector,
    // so both copies must change together.
    EXPECT_EQ(device.GetBuiltinParamValues().GetVectorParam(kShaderVecStereoEyeIndex).x, 1.0f);
    EXPECT_EQ(device.GetStereoEyeIndex(), 1);
    device.SetStereoEyeIndex(0);
    EXPECT_EQ(device.GetBuiltinParamValues().GetVectorParam(kShaderVecStereoEyeIndex).x, 0.0f);
}

TEST_F(GfxDeviceTransformTest, SavedStateRestoresMatricesAndFlagsAsSaved)
{
    SetCaps(false, false);
    RecordingGfxDevice source;
    Matrix4x4f projection, view, world;
    projection.SetPerspective(70.0f, 1.2f, 0.2f, 30.0f);
    view.SetTranslate(Vector3f(0, -1, -4));
    world.SetScale(Vector3f(2, 2, 2));
    source.SetInvertProjectionMatrix(true);
    source.SetProjectionMatrix(projection);
    source.SetViewMatrix(view);
    // This has to come after SetViewMatrix, which would reset the world matrix to identity.
    source.SetWorldMatrix(world);
    source.SetGlobalDepthBias(1.5f, 2.5f);

    GfxDeviceState saved;
    source.SaveDeviceState(saved);
    // Nothing has called UpdateTransformParams since the world matrix was set, so world-view is
    // still pending and is saved as such.
    EXPECT_TRUE(saved.worldViewDirty);
    EXPECT_TRUE(saved.builtinParams.IsDirty());

    RecordingGfxDevice target;
    // Makes both flags of the target clean, so the dirty flags seen after the restore can only
    // come from the saved state.
    target.UpdateTransformParams();
    target.GetBuiltinParamValues().SetDirty(false);
    target.RestoreDeviceState(saved);
    EXPECT_TRUE(target.IsWorldViewDirty());
    EXPECT_TRUE(target.GetBuiltinParamValues().IsDirty());
    EXPECT_TRUE(target.GetInvertProjectionMatrix());
    ExpectMatrixEq(target.GetWorldMatrix(), world, "world");
    ExpectMatrixEq(target.GetProjectionMatrix(), projection, "projection");
    // The saved projection was flipped, so the adapted matrix has to match along with the flag and
    // the matrix as passed.
    ExpectMatrixEq(target.GetDeviceProjectionMatrix(), source.GetDeviceProjectionMatrix(), "device projection");
    float bias, slope;
    target.GetGlobalDepthBias(bias, slope);
    EXPECT_EQ(bias, 1.5f);
    EXPECT_EQ(slope, 2.5f);

    // A state saved clean restores clean.
    source.UpdateTransformParams();
    source.GetBuiltinParamValues().SetDirty(false);
    RecordingGfxDevice copy;
    // Leaves the copy dirty, so a clean flag afterwards shows that copying overwrites it.
    copy.SetWorldMatrix(world);
    copy.CopyDeviceStateFrom(source);
    EXPECT_FALSE(copy.IsWorldViewDirty());
    EXPECT_FALSE(copy.GetBuiltinParamValues().IsDirty());
    // With a clean flag nothing recomputes this product, so the matrix itself must be copied too.
    ExpectMatrixEq(copy.GetWorldViewMatrix(), source.GetWorldViewMatrix(), "world-view");
}
