// Light halos and lens flares: the halo strip and its fade, halo ids, which halos a camera draws,
// lights creating and dropping their halos, the flare texture layouts, flare fading and occlusion,
// flare quads, and one draw per run of flares sharing a texture.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "Modules/Physics/Public/PhysicsModule.h"
#include "Modules/Physics2D/Public/Physics2DModule.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/IRaycast.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPrivate.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Tests/LightGlowTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // Only these three fields are filled. The stereo path works from worldPosition, which its test
    // sets separately.
    HaloRecord MakeHalo(const Vector3f& view, float size, ColorRGBA32 color)
    {
        HaloRecord halo;
        halo.viewPosition = view;
        halo.size = size;
        halo.color = color;
        return halo;
    }
}

TEST(HaloGeometry, TheStripCirclesTheCentreAndFadesWithinTwoSizesOfTheCamera)
{
    LightGlowVertex v[kHaloVertexCount];
    BuildHaloVertices(MakeHalo(Vector3f(1, 2, -10), 2.0f, ColorRGBA32(200, 100, 50, 255)), false, Vector3f(0, 0, 0),
        false, v);
    // c, c, W, c, SW, c, S, c, SE, c, E, c, NE, c, N, c, NW, c, W, c, c.
    const float ring[9][4] = {{-1, 2, 0, 0.5f}, {-1, 0, 0, 0}, {1, 0, 0.5f, 0}, {3, 0, 1, 0}, {3, 2, 1, 0.5f},
        {3, 4, 1, 1}, {1, 4, 0.5f, 1}, {-1, 4, 0, 1}, {-1, 2, 0, 0.5f}};
    for (int i = 0; i < kHaloVertexCount; ++i)
    {
        // The centre is doubled at both ends of the strip. When halos follow each other in one
        // strip, the triangles between them then have repeated corners and no area, so nothing is
        // drawn from one halo to the next.
        const bool centre = i % 2 == 1 || i == 0 || i == 20;
        const LightGlowVertex& vertex = v[i];
        if (centre)
        {
            // The centre is pulled towards the camera by a third of the size, 2 x 0.333 = 0.666.
            // In view space the camera looks down -z, so this is added: -10 becomes -9.334.
            EXPECT_EQ(Vector3f(1, 2, -10 + 0.666f), vertex.position) << i;
            EXPECT_EQ(Vector2f(0.5f, 0.5f), vertex.uv) << i;
        }
        else
        {
            // Even vertices 2 to 18 map to ring entries 0 to 8, and the last entry repeats the
            // first to close the loop. With centre (1, 2) and size 2 the ring is a square from
            // (-1, 0) to (3, 4), and its uv runs from 0 to 1 across it.
            const float* r = ring[i / 2 - 1];
            EXPECT_EQ(Vector3f(r[0], r[1], -10), vertex.position) << i;
            EXPECT_EQ(Vector2f(r[2], r[3]), vertex.uv) << i;
        }
        EXPECT_EQ(ColorRGBA32(200, 100, 50, 255), vertex.color) << i;
    }

    struct Case
    {
        float z;
        ColorRGBA32 color;
    };
    // The fade factor is distance / size - 1, limited to the range 0 to 1. For size 2, distance 4
    // gives 1, distance 3 gives 0.5 and distance 2 gives 0. Alpha is scaled along with the colour:
    // 255 x 0.5 rounds to 128.
    for (const Case& c : {Case{-4.0f, ColorRGBA32(200, 100, 50, 255)}, Case{-3.0f, ColorRGBA32(100, 50, 25, 128)},
             Case{-2.0f, ColorRGBA32(0, 0, 0, 0)}})
    {
        BuildHaloVertices(MakeHalo(Vector3f(0, 0, c.z), 2.0f, ColorRGBA32(200, 100, 50, 255)), false, Vector3f(0, 0, 0),
            false, v);
        EXPECT_EQ(c.color, v[0].color) << c.z;
    }
}

TEST(HaloGeometry, StereoHalosFaceTheCameraInWorldSpace)
{
    // The view and world positions have opposite signs in z, so a result built from the wrong one
    // shows up at once.
    HaloRecord halo = MakeHalo(Vector3f(0, 0, -5), 1.0f, ColorRGBA32(255, 255, 255, 255));
    halo.worldPosition = Vector3f(0, 0, 5);
    LightGlowVertex v[kHaloVertexCount];
    BuildHaloVertices(halo, true, Vector3f(0, 0, 0), false, v);
    // In world space the camera at the origin lies on the low-z side of the halo, so the pull
    // towards it is subtracted here: 5 - 0.333.
    EXPECT_NEAR(5.0f - 0.333f, v[0].position.z, 1e-5f);
    for (int i : {2, 4, 6, 8, 10, 12, 14, 16, 18})
    {
        EXPECT_FLOAT_EQ(5.0f, v[i].position.z) << i;
        // The larger of |x| and |y| is 1 at the corners and edge midpoints alike, so this checks
        // the square's outline without fixing which way round the ring runs.
        EXPECT_FLOAT_EQ(1.0f, std::max(std::fabs(v[i].position.x), std::fabs(v[i].position.y))) << i;
    }
}

TEST_F(LightGlowFixture, HaloIdsFollowTheLastRecordAndStartAgainAtOne)
{
    HaloManager& halos = *GetHaloManagerPtr();
    const int32_t a = halos.AddHalo(0);
    const int32_t b = halos.AddHalo(0);
    EXPECT_EQ(a + 1, b);
    halos.DeleteHalo(a);
    // The next id is one past the last record's, so the gap left by deleting the first record is
    // not filled.
    EXPECT_EQ(b + 1, halos.AddHalo(0));
    halos.DeleteHalo(b);
    halos.DeleteHalo(b + 1);
    // The count starts again only when no record is left, so a halo still held by something else
    // would make the next check meaningless.
    ASSERT_FALSE(halos.HasHalos());
    EXPECT_EQ(1, halos.AddHalo(0));
    halos.DeleteHalo(1);
}

TEST_F(LightGlowFixture, TheCameraDrawsHalosInFrontOfItAndInItsCullingMaskInOneStrip)
{
    Light& far = MakeLight(Vector3f(0, 0, 10));
    Light& near = MakeLight(Vector3f(0, 0, 0.5f));
    Light& hidden = MakeLight(Vector3f(0, 0, 10));
    hidden.GetGameObject().SetLayer(5);
    // Clears bit 5 alone, so the two lights on other layers still pass the mask.
    camera->SetCullingMask(~(1u << 5));
    for (Light* light : {&far, &near, &hidden})
    {
        light->GetWritableData().m_Range = 2.0f;  // size 1 at the default strength of 0.5
        light->GetWritableData().m_DrawHalo = true;
        // Precalc creates the halo record and stores its id in the light. Ids start at 1, which
        // leaves 0 to mean no halo.
        light->Precalc();
        ASSERT_NE(0, light->GetHaloHandle());
    }
    const HaloRecord* record = GetHaloManagerPtr()->FindHalo(far.GetHaloHandle());
    ASSERT_NE(nullptr, record);
    EXPECT_FLOAT_EQ(1.0f, record->size);
    // The record keeps the layer as a bit, 32 for layer 5, ready to be tested against the culling
    // mask. The layer was set before Precalc, which copied it.
    EXPECT_EQ(1 << 5, GetHaloManagerPtr()->FindHalo(hidden.GetHaloHandle())->layerMask);

    GetHaloManagerPtr()->RenderHalos(GetGlobalPassContext(), camera->GetWorldToCameraMatrix());
    ASSERT_EQ(1u, device.draws.size());
    const LightGlowTestDevice::Draw& draw = device.draws[0];
    EXPECT_EQ(kPrimitiveTriangleStrip, draw.topology);
    // One halo's worth of vertices shows that two of the three were left out: hidden by the mask,
    // and near, which sits on the near plane at a depth of half its own size.
    ASSERT_EQ(size_t(kHaloVertexCount), draw.vertices.size());
    // Vertex 2 is the first ring vertex and lies at the halo's true depth. Vertices 0 and 1 are
    // the centre, which is shifted forward.
    EXPECT_FLOAT_EQ(-10.0f, draw.vertices[2].position.z);
    // The vertices are already in view space, so the device's view matrix has to be identity or
    // they would be transformed twice.
    EXPECT_TRUE(Matrix4x4f::CompareApproximately(draw.view, Matrix4x4f::identity));

    // Switching the halo off, or disabling the light, drops its record.
    far.GetWritableData().m_DrawHalo = false;
    // The changed flag is applied by Precalc, whereas SetEnabled below drops the record on its
    // own.
    far.Precalc();
    EXPECT_EQ(0, far.GetHaloHandle());
    near.SetEnabled(false);
    EXPECT_EQ(0, near.GetHaloHandle());
    // The record on layer 5 remains, because the culling mask decides only what is drawn and not
    // which records exist.
    EXPECT_EQ(1u, GetHaloManagerPtr()->GetHalos().size());
}

// In single-pass stereo the render loop draws the halos once per eye, that eye alone active and the
// halos placed in its view; the eyes that were active come back.
TEST_F(LightGlowFixture, InSinglePassStereoEachEyeDrawsTheHalosInItsOwnView)
{
    Light& light = MakeLight(Vector3f(0, 0, 10));
    light.GetWritableData().m_Range = 2.0f;
    light.GetWritableData().m_DrawHalo = true;
    light.Precalc();
    for (int eye = 0; eye < 2; ++eye)
    {
        Matrix4x4f view = camera->GetWorldToCameraMatrix();
        // Shifts the view's x translation by half a unit, to opposite sides for the two eyes. The
        // light at x = 0 then appears at 0.5 for eye 0 and -0.5 for eye 1.
        view.Get(0, 3) += eye == 0 ? 0.5f : -0.5f;
        camera->SetStereoViewMatrix(eye, view);
    }
    CullResults cull;
    device.SetSinglePassStereo(1);
    RenderHalosForCamera(cull, *camera);
    // Switched off before the checks, so a failed ASSERT cannot leave the device in stereo.
    device.SetSinglePassStereo(0);
    ASSERT_EQ(2u, device.draws.size());
    for (int eye = 0; eye < 2; ++eye)
    {
        EXPECT_EQ(1 << eye, device.draws[eye].eyes);
        ASSERT_EQ(size_t(kHaloVertexCount), device.draws[eye].vertices.size());
        EXPECT_FLOAT_EQ(eye == 0 ? 0.5f : -0.5f, device.draws[eye].vertices[1].position.x) << "the centre, eye " << eye;
    }
    EXPECT_EQ(3, device.GetStereoActiveEye());
}

TEST_F(LightGlowFixture, SixtyFiveHalosAreTwoGeometryJobsAndOneDraw)
{
    HaloManager& halos = *GetHaloManagerPtr();
    std::vector<int32_t> ids;
    // One more than a full chunk of 64, which leaves the second job a single halo.
    for (int i = 0; i < kHaloChunkSize + 1; ++i)
    {
        Light& light = MakeLight(Vector3f(float(i % 8), float(int(i / 8)), 20));
        ids.push_back(halos.AddHalo(1));
        // These records are made directly through the manager. The lights only lend their
        // transforms and hold no halo handle, so the test must delete the ids itself at the end.
        halos.UpdateHalo(ids.back(), light.GetGameObject().QueryTransform(), ColorRGBA32(255, 255, 255, 255), 1, 1.0f);
    }
    halos.RenderHalos(GetGlobalPassContext(), camera->GetWorldToCameraMatrix());
    ASSERT_EQ(1u, device.draws.size());
    // 65 halos of 21 vertices make 1365 in a single draw. Halo 64 starts at vertex 1344, and its
    // place in the grid of eight columns is x = 0, y = 8.
    ASSERT_EQ(size_t(65 * kHaloVertexCount), device.draws[0].vertices.size());
    // The last halo, written by the second job, sits where its light is.
    EXPECT_FLOAT_EQ(0.0f, device.draws[0].vertices[64 * kHaloVertexCount].position.x);
    EXPECT_FLOAT_EQ(8.0f, device.draws[0].vertices[64 * kHaloVertexCount].position.y);
    for (int32_t id : ids)
        halos.DeleteHalo(id);
}

TEST(FlareLayouts, EachLayoutPicksItsImageRectangle)
{
    // The inset differs between u and v, so swapping the two axes would fail the checks.
    const Vector2f h(0.01f, 0.02f);
    struct Case
    {
        int32_t layout;
        uint32_t image;
        float uMin, uMax, vMin, vMax;  // v from the top, before the flip
    };
    // Layout 5, image 15 is the last cell of a 4x4 grid: u from 0.75 to 1 and v from 0.75 to 1,
    // each end moved in by the inset, giving 0.76 to 0.99 and 0.77 to 0.98. Layout 2 has one
    // image, so every index gives the whole texture. Layout 1 has no inset at the texture's left
    // and top edges for its first images.
    const Case cases[] = {
        {0, 0, 0.01f, 0.99f, 0.02f, 0.48f},
        {0, 3, 0.01f, 0.49f, 0.77f, 0.98f},
        {1, 0, 0.0f, 0.99f, 0.0f, 0.48f},
        {1, 2, 0.0f, 0.49f, 0.75f, 0.98f},
        {1, 6, 0.76f, 0.99f, 0.645f, 0.73f},
        {2, 0, 0.01f, 0.99f, 0.02f, 0.98f},
        {2, 7, 0.01f, 0.99f, 0.02f, 0.98f},
        {4, 4, 1.0f / 3 + 0.01f, 2.0f / 3 - 0.01f, 1.0f / 3 + 0.02f, 2.0f / 3 - 0.02f},
        {5, 15, 0.76f, 0.99f, 0.77f, 0.98f},
    };
    for (const Case& c : cases)
    {
        const FlareImageRect r = GetFlareImageRect(c.layout, c.image, h);
        EXPECT_NEAR(c.uMin, r.uMin, 1e-6f) << c.layout << "/" << c.image;
        EXPECT_NEAR(c.uMax, r.uMax, 1e-6f) << c.layout << "/" << c.image;
        // Turns the table's v, counted from the top, into one counted from the bottom. For layout
        // 5, image 15 the top is 1 - 0.77 = 0.23 and the bottom 1 - 0.98 = 0.02.
        EXPECT_NEAR(1.0f - c.vMin, r.vTop, 1e-6f) << c.layout << "/" << c.image;
        EXPECT_NEAR(1.0f - c.vMax, r.vBottom, 1e-6f) << c.layout << "/" << c.image;
    }
}

TEST(FlareGeometry, ElementsLieOnTheLineThroughTheScreenCentre)
{
    // An element's position runs along the line from the light through the screen centre: 0 is at
    // the light and 2 is as far beyond the centre. With the light at (3, 4, -10) the second
    // element is centred on (-3, -4, -10).
    FlareElement plain;
    plain.position = 0.0f;
    plain.size = 100.0f;
    plain.color = ColorRGBAf(1, 0.5f, 1, 1);
    FlareElement mirrored = plain;
    mirrored.position = 2.0f;
    mirrored.useLightColor = false;
    mirrored.rotate = true;
    const FlareElement elements[] = {plain, mirrored};
    FlareGeometryRecord flare{Matrix4x4f::identity, Matrix4x4f::identity, 1.0f, ColorRGBAf(1, 1, 0.5f, 1),
        kFlareLayout1x1, 0.0f, 1.0f, false, false, Vector3f(3, 4, -10), false, Vector2f(0, 0), elements, 2};
    LightGlowVertex v[8];
    uint16_t indices[12];
    // The last argument is the number of the first vertex, added to each index. This lets several
    // flares share one vertex and index range.
    BuildFlareGeometry(flare, false, v, indices, 4);
    // s = z * size * 0.01 = -10: corner 0 is P - (s, s).
    EXPECT_EQ(Vector3f(13, 14, -10), v[0].position);
    // The negative z makes s negative, so corner 0 ends up at the larger x and y, and the corners
    // go on from there round the quad.
    EXPECT_EQ(Vector3f(-7, 14, -10), v[1].position);
    EXPECT_EQ(Vector3f(-7, -6, -10), v[2].position);
    EXPECT_EQ(Vector3f(13, -6, -10), v[3].position);
    EXPECT_EQ(Vector2f(1, 1), v[0].uv);
    EXPECT_EQ(Vector2f(0, 0), v[2].uv);
    // The element's colour is multiplied by the light's: (1, 0.5, 1) x (1, 1, 0.5) = (1, 0.5,
    // 0.5), and 0.5 becomes 128.
    EXPECT_EQ(ColorRGBA32(255, 128, 128, 255), v[0].color);
    // Past the centre, turned along the line: H = (3, 4) / 5 x 1.4 x -10.
    EXPECT_NEAR(-3.0f + 8.4f, v[4].position.x, 1e-4f);
    // H is (-8.4, -11.2) and corner 0 is the centre minus H, giving (5.4, 7.2). The length of 14
    // is close to the unturned quad's half diagonal of 14.14, so turning barely changes the size.
    EXPECT_NEAR(-4.0f + 11.2f, v[4].position.y, 1e-4f);
    // With useLightColor off the light's halved blue is not applied, and blue stays at 255.
    EXPECT_EQ(ColorRGBA32(255, 128, 255, 255), v[4].color);
    // Each quad is two triangles, corners 0 1 2 and 0 2 3, and the second quad's indices are 4
    // higher than the first's.
    const uint16_t expected[12] = {4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(expected[i], indices[i]) << i;
}

TEST_F(LightGlowFixture, FlaresFadeInTwiceAsFastAsTheyFadeOut)
{
    AddFlareLayer();
    Texture2D& texture = MakeTexture(8);
    Light& light = MakeLight(Vector3f(0, 0, 10));
    Flare& asset = MakeFlare(texture, 1);
    light.SetFlare(asset.GetInstanceID());
    ASSERT_GE(light.GetFlareHandle(), 0);
    FlareManager& flares = *GetFlareManagerPtr();
    const int32_t handle = light.GetFlareHandle();
    // Outside play the step is the fade speed itself: 0.05 is 3 per second at 60 frames per second.
    flares.UpdateFlare(handle, &asset, light.GetGameObject().QueryTransform(), false, ColorRGBAf(1, 1, 1, 1), 1, 6,
        1.0f, 0.05f);
    // The reference stays in use across the updates below, and the flare's handle is the index
    // into it.
    const std::vector<float>& values = *flares.GetVisibility(*camera);
    int frames = 0;
    // The full step of 0.05 takes 20 updates to go from 0 to 1. The limit of 100 ends the loop if
    // the value stops rising.
    while (values[size_t(handle)] < 1.0f && frames < 100)
    {
        flares.UpdateVisibility(*camera);
        ++frames;
    }
    EXPECT_EQ(20, frames);
    raycast.blockingLayer = 0;
    // Fading out uses half the step, 0.025. After 39 updates 1 - 0.975 = 0.025 is left, and the
    // fortieth reaches 0.
    for (frames = 0; frames < 39; ++frames)
        flares.UpdateVisibility(*camera);
    EXPECT_NEAR(0.025f, values[size_t(handle)], 1e-5f);
    flares.UpdateVisibility(*camera);
    EXPECT_NEAR(0.0f, values[size_t(handle)], 1e-5f);
}

namespace
{
    // A 3D module whose only state is the auto-sync setting.
    class AutoSyncPhysics : public IPhysics
    {
    public:
        int32_t GetDefaultPhysicsSceneHandle() override { return 0; }
        int32_t CreatePhysicsScene() override { return 0; }
        bool DestroyPhysicsScene(int32_t) override { return false; }
        bool GetAutoSyncTransforms() override { return autoSync; }
        void SetAutoSyncTransforms(bool value) override { autoSync = value; }
        // Atomic, as are the counters below, so that rays cast from several threads can read and
        // count without a data race.
        std::atomic<bool> autoSync{true};
    };

    // Counts the rays cast while the 3D module would sync transforms on the querying thread.
    class AutoSyncWatchingRaycast : public LayerBlockingRaycast
    {
    public:
        bool Raycast(int32_t scene, const Ray& ray, uint32_t mask, int32_t triggers, RaycastHit& hit,
            float distance) override
        {
            ++rays;
            // The setting is read through the installed module at the moment of the ray, so a ray
            // cast before it is switched off, or after it is put back, is counted.
            if (GetPhysicsModule().GetAutoSyncTransforms())
                ++raysWithAutoSync;
            return LayerBlockingRaycast::Raycast(scene, ray, mask, triggers, hit, distance);
        }
        std::atomic<int> rays{0};
        std::atomic<int> raysWithAutoSync{0};
    };

    // A 2D module that hits nothing and counts the rays cast while it would sync transforms.
    class AutoSyncPhysics2D : public IPhysics2D
    {
    public:
        int32_t CreatePhysicsScene() override { return 0; }
        bool DestroyPhysicsScene(int32_t) override { return false; }
        bool IsDefaultPhysicsScene(int32_t handle) override { return handle == 0; }
        // A null result means nothing was hit, so the 2D query does not hide a flare.
        GameObject* RaycastGameObject(GameObject&, const Vector3f&, const Vector3f&, float, int32_t) override
        {
            ++rays;
            if (autoSync.load())
                ++raysWithAutoSync;
            return nullptr;
        }
        bool GetAutoSyncTransforms() override { return autoSync; }
        void SetAutoSyncTransforms(bool value) override { autoSync = value; }
        std::atomic<bool> autoSync{true};
        std::atomic<int> rays{0};
        std::atomic<int> raysWithAutoSync{0};
    };
}

TEST_F(LightGlowFixture, VisibilityRaysRunWithAutoSyncOffAndTheSettingIsPutBack)
{
    AddFlareLayer();
    Texture2D& texture = MakeTexture(8);
    Flare& asset = MakeFlare(texture, 1);
    for (int i = 0; i < 12; ++i)
        MakeLight(Vector3f(0.1f * float(i), 0, 10)).SetFlare(asset.GetInstanceID());
    AutoSyncPhysics physics;
    AutoSyncPhysics2D physics2D;
    AutoSyncWatchingRaycast watching;
    // The current modules are kept before the local ones are installed. The locals die with this
    // test, so all three globals are pointed elsewhere before the checks.
    IPhysics& previous = GetPhysicsModule();
    IPhysics2D& previous2D = GetPhysics2DModule();
    SetPhysicsModule(&physics);
    SetPhysics2DModule(&physics2D);
    SetRaycastInterface(&watching);
    GetFlareManagerPtr()->UpdateVisibility(*camera);
    SetRaycastInterface(&raycast);
    SetPhysics2DModule(&previous2D);
    SetPhysicsModule(&previous);
    // One ray for each of the 12 flares. The watching service has no blocking layer, so all of
    // them miss and each flare goes on to a 2D ray.
    EXPECT_EQ(12, watching.rays.load());
    EXPECT_EQ(0, watching.raysWithAutoSync.load());
    EXPECT_TRUE(physics.autoSync.load());
    // The 2D rays of the flares the 3D rays missed, with the 2D setting off as well.
    EXPECT_EQ(12, physics2D.rays.load());
    EXPECT_EQ(0, physics2D.raysWithAutoSync.load());
    EXPECT_TRUE(physics2D.autoSync.load());
}

TEST_F(LightGlowFixture, ViewportBordersAndBlockingLayersDecideVisibility)
{
    AddFlareLayer();
    Texture2D& texture = MakeTexture(8);
    Flare& asset = MakeFlare(texture, 1);
    // On the left border (viewport x = 0) of an orthographic camera, and just inside it.
    camera->SetOrthographic(true);
    // The size is half the view's height, so with an aspect of 1 the view covers x from -5 to 5.
    // The point at -5 maps to viewport 0 and the one at -4.9 to 0.1 / 10 = 0.01.
    camera->SetOrthographicSize(5.0f);
    Light& edge = MakeLight(Vector3f(-5, 0, 10));
    Light& inside = MakeLight(Vector3f(-4.9f, 0, 10));
    // The comparison is exact on purpose: a value slightly to either side would no longer test the
    // border itself.
    ASSERT_EQ(0.0f, camera->WorldToViewportPoint(Vector3f(-5, 0, 10)).x);
    // A sun behind the camera's back shining at it: its flare is ahead, against the light.
    Light& sun = MakeLight(Vector3f(0, 0, -50), kLightDirectional);
    // Half a turn about y points the light along -z. The flare lies opposite to that, along +z,
    // where the camera looks.
    sun.GetGameObject().QueryTransform()->SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 3.14159265f));
    for (Light* light : {&edge, &inside, &sun})
        light->SetFlare(asset.GetInstanceID());
    // Colliders on layers 1 and 2 are ignored; one on layer 0 blocks.
    FlareManager& flares = *GetFlareManagerPtr();
    const std::vector<float>& values = *flares.GetVisibility(*camera);
    struct Case
    {
        int blockingLayer;
        float shown;
    };
    // The ignored layers come first so that the values have risen to 1 before layer 0 blocks, and
    // the last case then shows them falling.
    for (const Case& c : {Case{1, 1.0f}, Case{2, 1.0f}, Case{0, 0.0f}})
    {
        raycast.blockingLayer = c.blockingLayer;
        // Fading out takes twice as long as fading in, so a value that rises to 1 in one update
        // may need two to get back to 0.
        for (int i = 0; i < 2; ++i)
            flares.UpdateVisibility(*camera);
        // A flare exactly on the border counts as outside and stays at 0 whatever layer blocks.
        EXPECT_FLOAT_EQ(0.0f, values[size_t(edge.GetFlareHandle())]) << c.blockingLayer;
        EXPECT_FLOAT_EQ(c.shown, values[size_t(inside.GetFlareHandle())]) << c.blockingLayer;
        EXPECT_FLOAT_EQ(c.shown, values[size_t(sun.GetFlareHandle())]) << c.blockingLayer;
    }
}

TEST_F(LightGlowFixture, OnlyCamerasWithAFlareLayerKeepFadeValuesAndDrawFlares)
{
    Texture2D& first = MakeTexture(8);
    Texture2D& second = MakeTexture(16);
    Flare& a = MakeFlare(first, 2);
    Flare& b = MakeFlare(first, 1);
    Flare& c = MakeFlare(second, 3);
    Flare& gone = MakeFlare(second, 1);
    std::vector<Light*> lights;
    // Creation order matters: the two flares sharing the first texture are neighbours, so they
    // form one run.
    for (Flare* asset : {&a, &b, &c, &gone})
    {
        lights.push_back(&MakeLight(Vector3f(float(lights.size()), 0, 10)));
        lights.back()->SetFlare(asset->GetInstanceID());
    }
    FlareManager& flares = *GetFlareManagerPtr();
    EXPECT_EQ(nullptr, flares.GetVisibility(*camera));
    flares.RenderFlares(camera->GetWorldToCameraMatrix());
    EXPECT_TRUE(device.draws.empty());

    AddFlareLayer();
    // The texture is taken away after the light has its flare, so the record still exists when the
    // flares are drawn.
    gone.m_FlareTexture = 0;
    flares.RenderFlares(camera->GetWorldToCameraMatrix());
    // One draw for the two flares of the first texture, one for the third.
    ASSERT_EQ(2u, device.draws.size());
    // Six indices per element: (2 + 1) x 6 for the merged flares, and 3 x 6 for the flare with the
    // second texture.
    EXPECT_EQ(18u, device.draws[0].indices.size());
    EXPECT_EQ(18u, device.draws[1].indices.size());
    // Four vertices per element, 3 x 4 = 12, so the second flare's indices continue after the
    // first's.
    EXPECT_EQ(size_t(12), device.draws[0].vertices.size());
    // The flare without a texture is not drawn but keeps fading in.
    EXPECT_FLOAT_EQ(1.0f, (*flares.GetVisibility(*camera))[size_t(lights[3]->GetFlareHandle())]);
    // A disabled layer counts as no layer at all: the camera's fade values are no longer
    // available.
    camera->GetGameObject().QueryComponent<FlareLayer>()->SetEnabled(false);
    EXPECT_EQ(nullptr, flares.GetVisibility(*camera));
}

// With a stereo flag each eye draws the flares alone, placed in its own view, as the flares drawn in
// that view; both eyes are active after. Without one the camera's own view draws them once.
TEST_F(LightGlowFixture, InSinglePassStereoEachEyeDrawsTheFlaresInItsOwnView)
{
    Texture2D& texture = MakeTexture(8);
    Light& light = MakeLight(Vector3f(0, 0, 10));
    light.SetFlare(MakeFlare(texture, 2).GetInstanceID());
    // Added after the light got its flare, so the layer has to take in flares that already exist.
    AddFlareLayer();
    FlareManager& flares = *GetFlareManagerPtr();
    Matrix4x4f views[3] = {camera->GetWorldToCameraMatrix(), camera->GetWorldToCameraMatrix(),
        camera->GetWorldToCameraMatrix()};
    for (int eye = 0; eye < 2; ++eye)
    {
        views[eye].Get(0, 3) += eye == 0 ? 0.5f : -0.5f;
        camera->SetStereoViewMatrix(eye, views[eye]);
    }
    // Faded in, then each view's flares on their own.
    flares.RenderFlares(views[2]);
    std::vector<LightGlowTestDevice::Draw> alone;
    for (const Matrix4x4f& view : views)
    {
        device.draws.clear();
        flares.RenderFlares(view);
        ASSERT_EQ(1u, device.draws.size());
        alone.push_back(device.draws[0]);
    }
    // If both eyes gave the same vertices, the comparisons below could not tell one view from the
    // other.
    EXPECT_NE(alone[0].vertices[0].position.x, alone[1].vertices[0].position.x) << "the eyes see them apart";

    struct Case
    {
        uint32_t flags;
        std::vector<int> eyes;  // the view of each draw: 0, 1 the eyes, 2 the camera's own
    };
    const Case cases[] = {
        {kCameraRenderSetViewport, {2}},
        {kCameraRenderSetViewport | kCameraRenderStereoDoubleWide, {0, 1}},
        {kCameraRenderStereoInstanced, {0, 1}},
        {kCameraRenderStereoMultiview, {0, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        device.draws.clear();
        RenderCameraLensFlares(*camera, c.flags);
        // Stops before the loop indexes a draw that was not recorded.
        ASSERT_EQ(c.eyes.size(), device.draws.size());
        for (size_t i = 0; i < c.eyes.size(); ++i)
        {
            const int eye = c.eyes[i];
            // The camera's own view draws with both eyes active, mask 3; the single eyes give 1
            // and 2.
            EXPECT_EQ(eye == 2 ? 3 : 1 << eye, device.draws[i].eyes);
            const std::vector<LightGlowVertex>& expected = alone[size_t(eye)].vertices;
            ASSERT_EQ(expected.size(), device.draws[i].vertices.size());
            for (size_t v = 0; v < expected.size(); ++v)
                EXPECT_FLOAT_EQ(expected[v].position.x, device.draws[i].vertices[v].position.x) << eye << " " << v;
        }
        EXPECT_EQ(3, device.GetStereoActiveEye());
    }
}

TEST_F(LightGlowFixture, AppliedRenderSettingsRefreshHaloAndFlareStrengths)
{
    // Kept so that the settings active before the test can be put back.
    Object* savedActive = GetManagerFromContext(kRenderSettings);
    RenderSettings* settings = ObjectModelTests::NewTestObject<RenderSettings>();
    SetManagerInContext(kRenderSettings, settings);
    Light& light = MakeLight(Vector3f(0, 0, 10));
    light.SetColor(ColorRGBAf(1, 0.5f, 0.25f, 1));
    light.GetWritableData().m_DrawHalo = true;
    light.SetFlare(MakeFlare(MakeTexture(8), 1).GetInstanceID());
    light.Precalc();
    settings->m_HaloStrength = 0.25f;
    settings->m_FlareStrength = 0.75f;
    settings->m_FlareFadeSpeed = 6.0f;
    // The halo and flare already exist with the earlier strengths, so this call has to push the
    // new values into their records.
    settings->ApplyRenderSettings();
    const HaloRecord* halo = GetHaloManagerPtr()->FindHalo(light.GetHaloHandle());
    ASSERT_NE(nullptr, halo);
    // Range 10 times the strength; the light's colour times the strength.
    EXPECT_FLOAT_EQ(2.5f, halo->size);
    // Alpha is scaled by the strength too: 255 x 0.25 = 63.75 rounds to 64, and green is 255 x 0.5
    // x 0.25, which rounds to 32.
    EXPECT_EQ(ColorRGBA32(64, 32, 16, 64), halo->color);
    const FlareRecord& flare = GetFlareManagerPtr()->GetFlares()[size_t(light.GetFlareHandle())];
    EXPECT_FLOAT_EQ(0.75f, flare.brightness);
    EXPECT_FLOAT_EQ(6.0f, flare.fadeSpeed);
    // Bits 1 and 2, the two layers whose colliders do not block a flare.
    EXPECT_EQ(6, flare.ignoreLayers);
    // The manager slot is switched back before the settings object is destroyed, so it does not
    // point at freed memory.
    SetManagerInContext(kRenderSettings, savedActive);
    Object::DestroyObject(settings);
}

TEST_F(LightGlowFixture, HaloAndFlareRecordsFollowAReplacedTransform)
{
    Light& light = MakeLight(Vector3f(1, 2, 10));
    light.GetWritableData().m_DrawHalo = true;
    light.Precalc();
    light.SetFlare(MakeFlare(MakeTexture(8), 1).GetInstanceID());
    // A game object has one transform, so adding a RectTransform replaces the plain one. The
    // records hold a transform pointer, which would go stale if it were not updated at the swap.
    Transform* replaced = static_cast<Transform*>(AddComponent(light.GetGameObject(), TypeOf<UI::RectTransform>()));
    ASSERT_NE(nullptr, replaced);
    // Confirms that the swap took place; otherwise the two checks below would say nothing about
    // replacement.
    ASSERT_EQ(replaced, light.GetGameObject().QueryTransform());
    EXPECT_EQ(replaced, GetHaloManagerPtr()->FindHalo(light.GetHaloHandle())->transform);
    EXPECT_EQ(replaced, GetFlareManagerPtr()->GetFlares()[size_t(light.GetFlareHandle())].transform);
}
