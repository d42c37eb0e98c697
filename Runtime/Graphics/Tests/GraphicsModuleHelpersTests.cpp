// The graphics module's helpers: barycentric coordinates, the scene-renderer enumeration, the
// immediate-mode matrix stacks and the "_EmissionColor" id.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/GraphicsModuleHelpers.h"
#include "Runtime/Graphics/SpriteRenderer.h"

TEST(GraphicsModuleHelpers, BarycentricCoordinatesInEachProjectionPlane)
{
    // The weights come back in vertex order: x belongs to a, y to b and z to c. Among the rows are
    // triangles lying in the x-y, x-z and y-z planes, because a projection that dropped the wrong
    // axis would flatten such a triangle to a line. For the tilted row the edge cross product is
    // (-1, -1, 4), so z is dropped and p = (1, 0) lies halfway between a and b, giving (0.5, 0.5,
    // 0).
    const struct
    {
        const char* what;
        Vector3f a, b, c, p, expected;
    } cases[] = {
        {"vertex a, x-y plane", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}},
        {"vertex b, x-y plane", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}},
        {"vertex c, x-y plane", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {0, 0, 1}},
        {"centroid, x-z plane", {0, 0, 0}, {3, 0, 0}, {0, 0, 3}, {1, 0, 1}, {1.0f / 3, 1.0f / 3, 1.0f / 3}},
        {"centroid, reversed x-z plane", {0, 0, 0}, {0, 0, 3}, {3, 0, 0}, {1, 0, 1}, {1.0f / 3, 1.0f / 3, 1.0f / 3}},
        {"edge midpoint, y-z plane", {2, 0, 0}, {2, 4, 0}, {2, 0, 4}, {2, 2, 2}, {0, 0.5f, 0.5f}},
        {"point off the plane projects", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.25f, 0.25f, 9}, {0.5f, 0.25f, 0.25f}},
        {"tilted, z dominant", {0, 0, 0}, {2, 0, 0.5f}, {0, 2, 0.5f}, {1, 0, 0.25f}, {0.5f, 0.5f, 0}},
    };
    for (const auto& c : cases)
    {
        const Vector3f got = ComputeBarycentric(c.a, c.b, c.c, c.p);
        EXPECT_NEAR(c.expected.x, got.x, 1e-6f) << c.what;
        EXPECT_NEAR(c.expected.y, got.y, 1e-6f) << c.what;
        EXPECT_NEAR(c.expected.z, got.z, 1e-6f) << c.what;
    }
    // All three vertices lie on one line, so the triangle has no area and no finite weights exist.
    // Callers get a non-finite x here and must test for it themselves.
    const Vector3f degenerate = ComputeBarycentric({0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {1, 0, 0});
    EXPECT_FALSE(std::isfinite(degenerate.x));
}

TEST(GraphicsModuleHelpers, SceneRenderersSkipThoseLoadedFromFiles)
{
    ObjectModelTests::EnsureObjectModelStarted();
    GameObject& scene = CreateGameObject("scene", "Transform", "SpriteRenderer", nullptr);
    GameObject& asset = CreateGameObject("asset", "Transform", "SpriteRenderer", nullptr);
    SpriteRenderer* inScene = scene.QueryComponent<SpriteRenderer>();
    SpriteRenderer* fromFile = asset.QueryComponent<SpriteRenderer>();
    // Only the renderer component is marked, not its GameObject, so the exclusion checked below
    // rests on the renderer's own flag.
    Object::SetIsPersistent(fromFile, true);
    dynamic_array<BaseRenderer*> found(kMemTempAlloc);
    found.push_back(nullptr);  // appended to, not replaced
    CollectSceneRenderers(found);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(nullptr, found[0]);
    // Membership is tested instead of a count, so renderers left alive by other tests cannot upset
    // the result.
    EXPECT_NE(found.end(), std::find(found.begin(), found.end(), static_cast<BaseRenderer*>(inScene)));
    EXPECT_EQ(found.end(), std::find(found.begin(), found.end(), static_cast<BaseRenderer*>(fromFile)));
    Object::SetIsPersistent(fromFile, false);
    DestroyObjectHighLevel(&scene);
    DestroyObjectHighLevel(&asset);
}

TEST(GraphicsModuleHelpers, MatrixStacksStartWithOneIdentityAndTheEmissionIdIsResolved)
{
    for (int i = 0; i < kImmediateMatrixStackCount; ++i)
    {
        const MatrixStack& stack = GetImmediateMatrixStack(i);
        EXPECT_EQ(1, stack.depth) << i;
        const Matrix4x4f identity{Matrix4x4f::IdentityTag{}};
        for (int e = 0; e < 16; ++e)
        {
            // Exact comparison is right here, since an identity holds only zeros and ones.
            EXPECT_EQ(identity.m_Data[e], stack.matrices[0].m_Data[e]) << i << " " << e;
        }
    }
    // Compares addresses: two indices must give separate stacks, or a push on one would show up in
    // the other.
    EXPECT_NE(&GetImmediateMatrixStack(2), &GetImmediateMatrixStack(3));
    EXPECT_EQ(FastPropertyName("_EmissionColor"), GetEmissionColorPropertyName());
    EXPECT_NE(-1, GetEmissionColorPropertyName().index);
}
