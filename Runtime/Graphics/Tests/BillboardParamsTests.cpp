// Billboard facing vectors from a view matrix, the face-camera keyword, and a shadow view's override
// put back by its restore.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Graphics/Billboard/BillboardParams.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
    // Only the upper-left 3 x 3 part is written, so the translation stays zero and the last row
    // stays that of the identity. The rows are neither normalised nor made orthogonal, which lets
    // a case pass a depth row such as (s, 0.2, s) exactly as written.
    Matrix4x4f ViewFromRows(const Vector3f& right, const Vector3f& up, const Vector3f& depth)
    {
        Matrix4x4f view = Matrix4x4f::identity;
        const Vector3f rows[3] = {right, up, depth};
        for (int r = 0; r < 3; ++r)
        {
            view.Get(r, 0) = rows[r].x;
            view.Get(r, 1) = rows[r].y;
            view.Get(r, 2) = rows[r].z;
        }
        return view;
    }

    void ExpectVector(const Vector4f& want, const Vector4f& got, const char* what)
    {
        EXPECT_NEAR(want.x, got.x, 1e-5f) << what;
        EXPECT_NEAR(want.y, got.y, 1e-5f) << what;
        EXPECT_NEAR(want.z, got.z, 1e-5f) << what;
        EXPECT_NEAR(want.w, got.w, 1e-5f) << what;
    }
}

// The other tests build the keyword map when it is absent. This one must not, because a map built
// here would hide a start-up that failed to register the keyword.
TEST(BillboardParams, FaceCameraKeywordIsKnownFromStartUp)
{
    // Start-up alone, before any camera sets the billboard values.
    ASSERT_NE(GetGlobalKeywordMap(), nullptr);
    EXPECT_GE(GetGlobalKeywordMap()->Find("BILLBOARD_FACE_CAMERA_POS"), 0);
}

TEST(BillboardParams, VectorsAndHeadingFollowTheViewsDepthAxis)
{
    if (GetGlobalKeywordMap() == nullptr)
    {
        InitShaderKeywords();
    }
    const float s = std::sqrt(0.5f);
    const float pi = 3.14159265f;
    struct Case
    {
        const char* name;
        Vector3f right, up, depth;
        Vector4f tangent, normal;
        float angle;
    };
    // The expected values come from the depth row with y dropped, n = (x, 0, z). The tangent is
    // (-n.z, 0, n.x) and the angle is atan2(n.z, n.x) wrapped to 0..2 pi: n = (0, 0, -1) gives
    // tangent (1, 0, 0) and -pi/2 + 2 pi = 1.5 pi. In the tilted case the tangent is opposite to
    // the right row, so a result read from that row would fail.
    const Case cases[] = {
        {"looking along +z", {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {1, 0, 0, 0}, {0, 0, -1, 0}, 1.5f * pi},
        {"looking along -z", {-1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0, 0}, {0, 0, 1, 0}, 0.5f * pi},
        {"turned and tilted", {s, 0, -s}, {0, 1, 0}, {s, 0.2f, s}, {-s, 0, s, 0}, {s, 0, s, 0}, 0.25f * pi},
        // Straight down: the view's own right and up rows.
        {"looking down", {1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0, 0}, {0, 0, -1, 0}, 1.5f * pi},
    };
    for (const Case& c : cases)
    {
        ShaderKeywordSet keywords;
        BuiltinShaderParamValues values;
        // Cleared first so that the IsDirty check below can be satisfied by Set alone.
        values.SetDirty(false);
        BillboardParams::Set(keywords, values, true, ViewFromRows(c.right, c.up, c.depth), Vector3f(1, 2, 3));
        ExpectVector(c.tangent, values.GetVectorParam(kShaderVecBillboardTangent), c.name);
        ExpectVector(c.normal, values.GetVectorParam(kShaderVecBillboardNormal), c.name);
        ExpectVector(Vector4f(1, 2, 3, c.angle), values.GetVectorParam(kShaderVecBillboardCameraParams), c.name);
        EXPECT_TRUE(values.IsDirty()) << c.name;
        EXPECT_TRUE(keywords.IsEnabled(BillboardParams::GetFaceCameraPositionKeyword())) << c.name;
    }
}

TEST(BillboardParams, ShadowViewsClearTheKeywordUntilRestored)
{
    if (GetGlobalKeywordMap() == nullptr)
    {
        InitShaderKeywords();
    }
    const int keyword = BillboardParams::GetFaceCameraPositionKeyword();
    ASSERT_GE(keyword, 0);
    EXPECT_EQ(keyword, GetGlobalKeywordMap()->Find("BILLBOARD_FACE_CAMERA_POS"));
    ShaderKeywordSet keywords;
    BuiltinShaderParamValues values;
    const Matrix4x4f camera = ViewFromRows({-1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    BillboardParams::Set(keywords, values, true, camera, Vector3f(4, 5, 6));
    const Vector4f cameraParams = values.GetVectorParam(kShaderVecBillboardCameraParams);

    // Override and Restore receive just this state, yet they change keywords and values, so it
    // refers to both objects and they have to outlive it.
    BillboardParams::SavedState saved = BillboardParams::Save(keywords, values);
    BillboardParams::Restore(saved);
    EXPECT_TRUE(keywords.IsEnabled(keyword)) << "nothing to restore before an override";
    // The override differs from the camera in keyword, position and facing, so a part missed by
    // the restore would show. Position x goes from 4 to 0, and the tangent flips from (-1, 0, 0)
    // to (1, 0, 0).
    BillboardParams::Override(saved, false, ViewFromRows({1, 0, 0}, {0, 1, 0}, {0, 0, -1}), Vector3f(0, 0, 0));
    EXPECT_FALSE(keywords.IsEnabled(keyword));
    EXPECT_EQ(0.0f, values.GetVectorParam(kShaderVecBillboardCameraParams).x);
    // The override may have left the values dirty; clearing the flag makes the later check prove
    // that Restore marks them itself.
    values.SetDirty(false);
    BillboardParams::Restore(saved);
    EXPECT_TRUE(keywords.IsEnabled(keyword));
    ExpectVector(cameraParams, values.GetVectorParam(kShaderVecBillboardCameraParams), "restored");
    ExpectVector(Vector4f(-1, 0, 0, 0), values.GetVectorParam(kShaderVecBillboardTangent), "restored");
    EXPECT_TRUE(values.IsDirty());

    // With the quality level's setting off, a camera clears the keyword.
    BillboardParams::Set(keywords, values, false, camera, Vector3f(4, 5, 6));
    EXPECT_FALSE(keywords.IsEnabled(keyword));
}
