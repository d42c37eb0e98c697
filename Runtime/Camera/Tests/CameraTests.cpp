// Cameras: settings clamped on load, projection matrices, viewports and conversions against values
// worked out by hand, the render manager's order, and what one frame's rendering asks of the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/Tests/LightCullingTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Graphics/IntermediateRendererManager.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // A fixed screen of 1000 x 500, so that the aspect is exactly 2 and the expected pixels can be
    // worked out by hand, whatever window the test runs in.
    class CameraTestScreen : public ScreenManager
    {
    public:
        int32_t GetWidth() override { return 1000; }
        int32_t GetHeight() override { return 500; }
    };

    // The script event hook takes a plain function without captured state, so what it records has
    // to live in static storage. SetUp empties it before each test.
    std::vector<std::string> s_CameraEvents;
    // Stores entries such as "FireOnPreCull:A", so that one list shows both which callback ran and
    // for which camera, in order.
    void RecordCameraEvent(const char* method, Camera& camera)
    {
        s_CameraEvents.push_back(std::string(method) + ":" + camera.GetGameObject().GetName());
    }

    struct CameraFixture : ::testing::Test
    {
        // The object model has to run before cameras can be made, and the installed screen manager
        // is remembered before it is replaced.
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            m_PreviousScreen = InstalledScreenManager();
            SetScreenManager(&m_Screen);
            s_CameraEvents.clear();
        }
        // The objects go while the test's screen is still installed. The former one is put back
        // after that, because m_Screen ends with the fixture.
        void TearDown() override
        {
            for (GameObject* go : m_Made)
                DestroyObjectHighLevel(go);
            SetScreenManager(m_PreviousScreen);
        }
        // Hands the object to m_Made, which TearDown destroys. A test that destroys such an object
        // itself must take it out of m_Made first. The depth is set after the camera has been
        // made, so a depth other than the default can move it within its list.
        Camera& MakeCamera(const char* name, float depth = 0.0f)
        {
            GameObject& go = CreateGameObject(name, "Transform", "Camera", nullptr);
            m_Made.push_back(&go);
            Camera& camera = *go.QueryComponent<Camera>();
            camera.SetDepth(depth);
            return camera;
        }
        // Names in the order of the render manager's list. IDs that no longer lead to a live
        // camera are skipped, so a missing name can mean a stale entry as well as none.
        static std::vector<std::string> OnScreenNames()
        {
            std::vector<std::string> names;
            for (int32_t id : GetRenderManager().GetOnScreenCameraIDs())
                if (Camera* camera = dynamic_cast<Camera*>(static_cast<Object*>(PPtr<Object>::FromInstanceID(id))))
                    names.push_back(camera->GetGameObject().GetName());
            return names;
        }

        CameraTestScreen m_Screen;
        ScreenManager* m_PreviousScreen = nullptr;
        std::vector<GameObject*> m_Made;
    };

    // Compares each axis on its own; a tolerance of 0 asks for equal values.
    void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance, const char* what)
    {
        EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
        EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
        EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
    }
}

TEST(CameraUtil, RectfToRectIntRoundsTheEdges)
{
    // The edges are rounded and the size is their difference, so a size can change with its
    // position. For x = 0.4 and width 0.2 the edges 0.4 and 0.6 become 0 and 1, width 1; for y =
    // 0.6 and height 0.8 the edges 0.6 and 1.4 both become 1, height 0. Halves go up: -1.5 gives
    // -1.
    struct
    {
        Rectf in;
        RectInt out;
    } cases[] = {
        {Rectf(0.5f, 0.5f, 10, 10), RectInt(1, 1, 10, 10)},
        {Rectf(-0.5f, -1.5f, 2, 2), RectInt(0, -1, 2, 2)},
        {Rectf(0.4f, 0.6f, 0.2f, 0.8f), RectInt(0, 1, 1, 0)},
        {Rectf(-5, -5, 2, 2), RectInt(-5, -5, 5, 5)},  // negative right and top edges become 0
        // Script values out of range are clamped.
        {Rectf(NAN, 0, 1e30f, 1), RectInt(0, 0, 0, 1)},
        {Rectf(0, 0, 1e30f, 1), RectInt(0, 0, INT32_MAX, 1)},
    };
    for (const auto& c : cases)
    {
        const RectInt r = RectfToRectInt(c.in);
        EXPECT_EQ(c.out, r)
            << c.in.x << "," << c.in.y << " -> " << r.x << "," << r.y << "," << r.width << "," << r.height;
    }
}

TEST(CameraUtil, ProjectionFailsOnTheCameraPlaneAndUnprojectsOrthographicAtTheDistance)
{
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, 1.0f, 100.0f);
    const Matrix4x4f cameraToWorld = Matrix4x4f::identity;  // looks down -z
    // Starts away from zero, so the check after the failed call proves that the function writes
    // zeros. At z = 0 the clip w is 0 and there is nothing to divide by.
    Vector3f out(1, 1, 1);
    EXPECT_FALSE(ProjectWorldToScreen(Vector3f(3, 2, 0), cameraToWorld, projection, RectInt(0, 0, 100, 100), out));
    ExpectNear(Vector3f(0, 0, 0), out, 0.0f, "on the plane");

    Matrix4x4f ortho;
    // Pixel 75 of 100 is 0.5 in clip space and 0.5 * 2 = 1 in the world; pixel 25 gives -1. The
    // third value is a distance in front of the camera, so 7.5 becomes z = -7.5.
    ortho.SetOrtho(-2, 2, -2, 2, 0.5f, 50.0f);
    Matrix4x4f clipToWorld;
    ASSERT_TRUE(InvertMatrix4x4Full(ortho, clipToWorld));
    ASSERT_TRUE(
        UnprojectScreenToWorld(Vector3f(75, 25, 7.5f), cameraToWorld, clipToWorld, RectInt(0, 0, 100, 100), out));
    ExpectNear(Vector3f(1, -1, -7.5f), out, 1e-4f, "orthographic");

    FrustumPlane planes[6];
    // A point is inside where x * px + y * py + z * pz + w is not negative, so (1, 0, 0, 2) stands
    // for x >= -2. Index 0 is the left plane, 4 the near and 5 the far one.
    ExtractFrustumPlanes(ortho, planes);
    // Left plane x >= -2, near plane -z >= 0.5.
    EXPECT_NEAR(1.0f, planes[0].x, 1e-6f);
    EXPECT_NEAR(2.0f, planes[0].w, 1e-5f);
    EXPECT_NEAR(-1.0f, planes[4].z, 1e-6f);
    EXPECT_NEAR(-0.5f, planes[4].w, 1e-5f);

    // A matrix without x, y or z rows gives planes without normals: they stay finite.
    Matrix4x4f flat;
    // With its first three rows zero the matrix leaves only the w row, so each plane's normal has
    // length 0, and dividing by that length would give infinities or NaN.
    flat.SetIdentity();
    for (int c = 0; c < 4; ++c)
        flat.Get(0, c) = flat.Get(1, c) = flat.Get(2, c) = 0.0f;
    ExtractFrustumPlanes(flat, planes);
    for (const FrustumPlane& plane : planes)
        EXPECT_TRUE(std::isfinite(plane.x) && std::isfinite(plane.w));
}

// The first case drops x = 1e-16 but keeps z = 2e-16, and dividing by what is left gives w = 4e-16
// / 2e-16 = 2. The second has length 5e30, although the square of 3e30 does not fit a float. In
// the third nothing is large enough, and the plane becomes (0, 1, 0, 0) whatever its w was.
TEST(CameraUtil, SafeFarPlaneDropsTinyComponentsAndFallsBackWhenNothingIsLeft)
{
    // Row 3 minus row 2 gives the far plane; rows 0 and 1 are left zero.
    struct Case
    {
        Vector4f far;
        Vector4f expected;
    };
    const Case cases[] = {
        {Vector4f(1e-16f, 0.0f, 2e-16f, 4e-16f), Vector4f(0.0f, 0.0f, 1.0f, 2.0f)},
        {Vector4f(3e30f, 0.0f, 4e30f, 5e30f), Vector4f(0.6f, 0.0f, 0.8f, 1.0f)},
        {Vector4f(1e-17f, -1e-16f, 0.0f, 3.0f), Vector4f(0.0f, 1.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        Matrix4x4f m;
        m.SetIdentity();
        for (int column = 0; column < 4; ++column)
        {
            m.Get(0, column) = 0.0f;
            m.Get(1, column) = 0.0f;
            m.Get(2, column) = 0.0f;
            // Row 2 is zero, so row 3 minus row 2 is exactly the far plane of the case.
            m.Get(3, column) = c.far[column];
        }
        m.Get(0, 0) = 1.0f;
        FrustumPlane planes[6];
        ExtractFrustumPlanesSafeFar(m, planes);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(c.expected[i], planes[5][i], 1e-5f) << c.far[0] << " component " << i;
    }
}

TEST_F(CameraFixture, LoadedSettingsAreClampedAndResetGivesTheDefaults)
{
    Camera& camera = MakeCamera("Clamp");
    EXPECT_EQ(Rectf(0, 0, 1, 1), camera.GetNormalizedViewportRect());
    EXPECT_EQ(1u, camera.GetClearFlags());
    EXPECT_FLOAT_EQ(60.0f, camera.GetFieldOfView());
    EXPECT_FLOAT_EQ(2.0f, camera.GetAspect());  // follows the 1000 x 500 screen

    // A perspective camera gets a near plane of at least 0.01, an orthographic one may keep a
    // negative near plane. The far plane is kept at least 0.01 beyond the near one: near -3 with
    // far -4 gives -2.99. The field of view stays within 0.00001 to 179, with NaN going to the
    // lower end, and the rendering path within -1 to 3.
    struct
    {
        bool orthographic;
        float nearPlane, farPlane, fov;
        int32_t path;
        float expectNear, expectFar, expectFov;
        int32_t expectPath;
    } cases[] = {
        {false, 0.0f, 0.0f, 0.0f, 7, 0.01f, 0.02f, 0.00001f, 3},
        {false, 1.0f, 50.0f, 200.0f, -5, 1.0f, 50.0f, 179.0f, -1},
        {true, -3.0f, -4.0f, 60.0f, 1, -3.0f, -2.99f, 60.0f, 1},
        {true, 0.0f, 10.0f, NAN, 2, 0.0f, 10.0f, 0.00001f, 2},
    };
    for (const auto& c : cases)
    {
        camera.SetOrthographic(c.orthographic);
        camera.SetNearClipPlane(c.nearPlane);
        camera.SetFarClipPlane(c.farPlane);
        camera.SetFieldOfView(c.fov);
        camera.SetRenderingPath(c.path);
        // The limits are checked only after this call, the one that brings all the settings into
        // range together; the far plane's limit depends on the near plane already corrected.
        camera.CheckConsistency();
        EXPECT_FLOAT_EQ(c.expectNear, camera.GetNearClipPlane());
        EXPECT_FLOAT_EQ(c.expectFar, camera.GetFarClipPlane());
        EXPECT_FLOAT_EQ(c.expectFov, camera.GetFieldOfView());
        EXPECT_EQ(c.expectPath, camera.GetRenderingPath());
    }
}

// Cameras at (0, 0, -10) looking along +z onto a 1000 x 500 screen.
TEST_F(CameraFixture, ProjectionViewportsAndConversionsMatchHandValues)
{
    Camera& camera = MakeCamera("Projection");
    camera.GetGameObject().QueryTransform()->SetPosition(Vector3f(0, 0, -10));
    // First case: x = 5 within -10..10 is three quarters of 1000, so 750; y = 2.5 within -5..5
    // gives 375; the third value is the distance from the camera, 10. Last case: x = -5 within
    // -10..10 is a quarter of 500, plus the viewport's start at 500, so 625. Its rectangle reaches
    // past the right edge and is cut to 500 pixels.
    struct
    {
        bool orthographic;
        float fovOrSize;
        Rectf viewport;
        Vector3f world;
        Vector3f screen;
        Rectf pixels;
    } cases[] = {
        // Size 5, aspect 2: x spans -10..10, y -5..5.
        {true, 5.0f, Rectf(0, 0, 1, 1), Vector3f(5, 2.5f, 0), Vector3f(750, 375, 10), Rectf(0, 0, 1000, 500)},
        // 90 degrees, aspect 2: at distance 12, x spans -24..24 and y -12..12.
        {false, 90.0f, Rectf(0, 0, 1, 1), Vector3f(12, 6, 2), Vector3f(750, 375, 12), Rectf(0, 0, 1000, 500)},
        // The right half: 500 x 500, aspect 1.
        {false, 90.0f, Rectf(0.5f, 0, 1, 1), Vector3f(-5, 0, 0), Vector3f(625, 250, 10), Rectf(500, 0, 500, 500)},
    };
    for (const auto& c : cases)
    {
        camera.SetOrthographic(c.orthographic);
        if (c.orthographic)
            camera.SetOrthographicSize(c.fovOrSize);
        else
            camera.SetFieldOfView(c.fovOrSize);
        // The viewport comes into the projection through its aspect, so it must be set before
        // anything is converted.
        camera.SetNormalizedViewportRect(c.viewport);
        EXPECT_EQ(c.pixels, camera.GetScreenViewportRect());
        EXPECT_EQ(int32_t(c.pixels.width), camera.GetScreenViewportRectInt().width);

        const Vector3f screen = camera.WorldToScreenPoint(c.world);
        ExpectNear(c.screen, screen, 1e-3f, "world to screen");
        // Going back from the projected point has to give the world point again, with a wider
        // tolerance since the errors of both directions add up.
        ExpectNear(c.world, camera.ScreenToWorldPoint(screen), 2e-3f, "screen to world");
        const Vector3f viewport = camera.WorldToViewportPoint(c.world);
        ExpectNear(camera.ScreenToViewportPoint(screen), viewport, 1e-5f, "viewport");
        ExpectNear(c.world, camera.ViewportToWorldPoint(viewport), 2e-3f, "viewport to world");
    }

    // The perspective matrix by hand: cot(45) = 1, aspect 1 in the right half.
    const Matrix4x4f& p = camera.GetProjectionMatrix();
    EXPECT_NEAR(1.0f, p.Get(0, 0), 1e-6f);
    EXPECT_NEAR(1.0f, p.Get(1, 1), 1e-6f);
    EXPECT_NEAR((0.3f + 1000.0f) / (0.3f - 1000.0f), p.Get(2, 2), 1e-6f);
    EXPECT_NEAR(2.0f * 0.3f * 1000.0f / (0.3f - 1000.0f), p.Get(2, 3), 1e-5f);
    EXPECT_EQ(-1.0f, p.Get(3, 2));

    // An orthographic ray always points along the view, wherever it starts.
    camera.SetOrthographic(true);
    // Both points lie inside the right half, columns 500 to 999, which is still the camera's
    // viewport.
    for (const Vector2f point : {Vector2f(600, 10), Vector2f(990, 490)})
        ExpectNear(Vector3f(0, 0, 1), camera.ScreenPointToRay(point).GetDirection(), 1e-6f, "ray");
    camera.SetOrthographic(false);
    // Half way from the centre of the right half to its top edge: 45 degrees of view, so y / z = 0.5.
    const Ray ray = camera.ScreenPointToRay(Vector2f(750, 375));
    ExpectNear(Normalize(Vector3f(0, 0.5f, 1)), ray.GetDirection(), 1e-4f, "perspective ray");
}

TEST_F(CameraFixture, ExplicitBuffersGiveTheTargetSizeAndTheirDynamicScaleBit)
{
    Camera& camera = MakeCamera("Buffers");
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0, 0.5f, 1));
    // The back buffer flag alone does not decide the size. A surface with a texture ID of its own
    // counts with its 400 x 300 even when flagged; only the flagged one with ID 0 takes the
    // screen's 1000 x 500.
    struct Case
    {
        const char* name;
        uint8_t backBuffer;
        TextureID id;
        uint32_t flags;
        Vector2f size;
        bool dynamic;
    } cases[] = {
        {"off-screen buffer", 0, 3, 0, Vector2f(400, 300), false},
        {"off-screen buffer that follows the scale", 0, 3, kSurfaceCreateDynamicScale, Vector2f(400, 300), true},
        {"a back buffer naming its own surface", 1, 7, 0, Vector2f(400, 300), false},
        {"the device's back buffer", 1, 0, 0, Vector2f(1000, 500), false},
    };
    for (const Case& c : cases)
    {
        // The camera is given the address of this local surface, so the target is reset at the end
        // of each round, before the surface goes out of scope.
        RenderSurfaceBase surface{};
        surface.width = 400;
        surface.height = 300;
        surface.isColor = 1;
        surface.isBackBuffer = c.backBuffer;
        surface.textureID = c.id;
        surface.flags = c.flags;
        RenderSurfaceBase* colors[1] = {&surface};
        camera.SetTargetBuffers(1, colors, nullptr, nullptr);
        EXPECT_EQ(c.size, camera.GetTargetSize()) << c.name;
        // The right half of the target in its own pixels: 400 x 300 gives (200, 0, 200, 300).
        EXPECT_EQ(Rectf(c.size.x * 0.5f, 0, c.size.x * 0.5f, c.size.y), camera.GetScreenViewportRect()) << c.name;
        EXPECT_EQ(c.dynamic, camera.UsesDynamicResolution()) << c.name;
        camera.SetTargetTexture(0);
    }

    // Without a target the camera's own wish counts, on a device that supports dynamic resolution.
    GraphicsCaps& caps = GetGraphicsCaps();
    // The capabilities are shared by the whole process, so the device's real value is put back at
    // the end. The camera's wish stays on throughout, which shows that the second answer comes
    // from the device alone.
    const bool supported = caps.supportsDynamicResolution;
    caps.supportsDynamicResolution = true;
    camera.SetAllowDynamicResolution(true);
    EXPECT_TRUE(camera.UsesDynamicResolution());
    caps.supportsDynamicResolution = false;
    EXPECT_FALSE(camera.UsesDynamicResolution());
    caps.supportsDynamicResolution = supported;
}

// No target texture means the back buffer, whether its surfaces are named or left null: going from the
// one to the other changes nothing, so the camera keeps its place among cameras of equal depth.
TEST_F(CameraFixture, BackBufferNamedOrNullIsTheSameTarget)
{
    ScopedRecordingGfxDevice device;
    RenderSurfaceBase colorDesc{};
    colorDesc.isColor = 1;
    RenderSurfaceBase depthDesc{};
    // The recording device keeps no back buffer of its own: the base device records it.
    device->GfxDevice::SetBackBufferColorDepthSurface(&colorDesc, &depthDesc);
    RenderSurfaceBase* backColor[1] = {device->GetBackBufferColorSurface().object};
    RenderSurfaceBase* backDepth = device->GetBackBufferDepthSurface().object;
    ASSERT_NE(nullptr, backColor[0]);
    ASSERT_NE(nullptr, backDepth);

    // Both have depth 0, so their order is the order of joining. A camera that left and joined
    // again would land behind the other, and its name would move.
    Camera& a = MakeCamera("A");
    Camera& b = MakeCamera("B");
    ASSERT_EQ((std::vector<std::string>{"A", "B"}), OnScreenNames());
    // If each change re-listed its camera, these three steps would give B A, then A B, then B A,
    // so the check after them would fail; the moves cannot cancel out.
    a.SetTargetBuffers(1, backColor, backDepth, nullptr);
    b.SetTargetBuffers(1, backColor, backDepth, nullptr);
    a.SetTargetTexture(0);
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), OnScreenNames());
    EXPECT_FALSE(a.GetUseTargetBuffers());
    a.SetTargetBuffers(1, backColor, backDepth, nullptr);
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), OnScreenNames());
}

// The view's size and corners at a distance, by projection kind, against values worked out by hand.
TEST_F(CameraFixture, FrustumSizeCornersAndLensShiftOffsetAtADistance)
{
    Camera& camera = MakeCamera("Frustum");  // the screen's aspect: 2
    camera.SetFieldOfView(90.0f);
    // 90 degrees at distance 3: height 6, width 12.
    Vector2f size = camera.CalculateFrustumSizeAtDistance(3.0f);
    EXPECT_NEAR(6.0f, size.y, 1e-4f);
    EXPECT_NEAR(12.0f, size.x, 1e-4f);
    EXPECT_NEAR(2.0f * 1000.0f * 2.0f, camera.GetFrustumWidthAtFarPlane(), 0.5f);
    Vector3f corners[4];
    // The third argument picks the projection: 2 the camera's own, 1 that of the eye set further
    // down. Corners come as bottom left, top left, top right, bottom right, with z positive in
    // front of the camera.
    camera.CalculateFrustumCorners(Rectf(0, 0, 1, 1), 3.0f, 2, corners);
    const Vector3f expected[4] = {Vector3f(-6, -3, 3), Vector3f(-6, 3, 3), Vector3f(6, 3, 3), Vector3f(6, -3, 3)};
    for (int i = 0; i < 4; ++i)
        ExpectNear(expected[i], corners[i], 1e-3f, "corner");
    // An eye's corners come from that eye's projection, also on a camera that is not rendering in stereo.
    Matrix4x4f eyeProjection;
    // Aspect 1 and a tangent of 0.5 give a half size of 3 * 0.5 = 1.5 at distance 3, clearly apart
    // from the camera's own 6 and 3.
    eyeProjection.SetPerspective(53.130102f, 1.0f, 0.3f, 100.0f);  // tan of half the view: 0.5
    camera.SetStereoProjectionMatrix(1, eyeProjection);
    camera.CalculateFrustumCorners(Rectf(0, 0, 1, 1), 3.0f, 1, corners);
    const Vector3f eyeExpected[4] = {Vector3f(-1.5f, -1.5f, 3), Vector3f(-1.5f, 1.5f, 3), Vector3f(1.5f, 1.5f, 3),
        Vector3f(1.5f, -1.5f, 3)};
    for (int i = 0; i < 4; ++i)
        ExpectNear(eyeExpected[i], corners[i], 1e-3f, "eye corner");
    // Without a physical lens the offset is straight ahead.
    EXPECT_EQ(Vector3f(0, 0, 1), camera.GetLensShiftOffset());

    camera.SetOrthographic(true);
    camera.SetOrthographicSize(4.0f);
    // An orthographic view is the same at any distance: twice the size of 4 is 8 high, and 16
    // wide.
    size = camera.CalculateFrustumSizeAtDistance(50.0f);
    EXPECT_NEAR(8.0f, size.y, 1e-5f);
    EXPECT_NEAR(16.0f, size.x, 1e-5f);
    camera.SetOrthographic(false);

    // An explicit projection: diagonal from its scale terms; skewed measured between the edges.
    Matrix4x4f projection;
    // At distance 5 the height is 2 * 5 / element (1, 1); for 60 degrees that element is about
    // 1.732 and the height about 5.77.
    projection.SetPerspective(60.0f, 2.0f, 0.3f, 100.0f);
    camera.SetProjectionMatrix(projection);
    size = camera.CalculateFrustumSizeAtDistance(5.0f);
    EXPECT_NEAR(2.0f * 5.0f / projection.Get(1, 1), size.y, 1e-4f);
    EXPECT_NEAR(2.0f * 5.0f / projection.Get(0, 0), size.x, 1e-4f);
    Matrix4x4f skewed = projection;
    // This element moves the left and right edges by the same amount. The view is no longer
    // symmetric, so its size has to be measured between its edges, with a looser tolerance, but it
    // must come out unchanged.
    skewed.Get(0, 2) = 0.5f;
    camera.SetProjectionMatrix(skewed);
    size = camera.CalculateFrustumSizeAtDistance(5.0f);
    EXPECT_NEAR(2.0f * 5.0f / projection.Get(0, 0), size.x, 1e-2f) << "a shear keeps the width";
    EXPECT_NEAR(2.0f * 5.0f / projection.Get(1, 1), size.y, 1e-2f);
    // At the camera's far clip plane, wherever the explicit projection puts its own.
    EXPECT_NEAR(2.0f * camera.GetFarClipPlane() / projection.Get(0, 0), camera.GetFrustumWidthAtFarPlane(), 1.0f);
    // Drops the explicit matrix before the physical settings are tested.
    camera.ResetProjectionMatrix();

    // Physical, gate fit none: the sensor's aspect; the lens shift at unit distance.
    camera.SetLensShift(Vector2f(0.1f, -0.2f));
    camera.SetGateFitMode(kGateFitNone);
    camera.SetProjectionMatrixMode(kProjectionMatrixPhysical);
    // Half the view's height at distance 1. At distance 2 the full height is therefore 4 * t, and
    // with gate fit none the width follows the sensor's sides, not the viewport's.
    const float t = std::tan(camera.GetPhysicalFieldOfView() * 0.5f * 3.14159265f / 180.0f);
    size = camera.CalculateFrustumSizeAtDistance(2.0f);
    EXPECT_NEAR(4.0f * t, size.y, 1e-4f);
    EXPECT_NEAR(4.0f * t * camera.GetSensorSize().x / camera.GetSensorSize().y, size.x, 1e-4f);
    // The shift is a fraction of the whole view, which at distance 1 is 2 * t high and 2 * t *
    // aspect wide.
    const Vector2f shift = camera.GetPhysicalLensShift();
    ExpectNear(Vector3f(shift.x * 2.0f * t * camera.GetAspect(), shift.y * 2.0f * t, 1.0f), camera.GetLensShiftOffset(),
        1e-5f, "lens shift offset");
}

TEST_F(CameraFixture, CullingParametersRebuildTheNearAndFarPlanesAndOffsetLayerDistances)
{
    Camera& camera = MakeCamera("Culling");
    camera.GetGameObject().QueryTransform()->SetPosition(Vector3f(0, 0, -10));
    camera.SetNearClipPlane(1.0f);
    camera.SetFarClipPlane(100.0f);
    // A zero means the layer has no distance of its own. Planar culling then uses the far plane,
    // while spherical culling passes the zero on.
    float distances[32] = {};
    distances[3] = 20.0f;
    camera.SetLayerCullDistances(distances);
    CameraCullingParameters parameters;
    camera.CalculateCullingParameters(parameters);
    // Forward is +z from z = -10: near plane z >= -9, far plane z <= 90.
    EXPECT_NEAR(1.0f, parameters.planes[4].z, 1e-6f);
    EXPECT_NEAR(9.0f, parameters.planes[4].w, 1e-4f);
    EXPECT_NEAR(-1.0f, parameters.planes[5].z, 1e-6f);
    EXPECT_NEAR(90.0f, parameters.planes[5].w, 1e-4f);
    // Planar distances are plane distances like the far plane's: base (-10) plus the layer's distance.
    EXPECT_EQ(1, parameters.layerCullMode);
    // Layer 3 ends at -10 + 20 = 10 along the view, and layer 0 at the far plane, -10 + 100 = 90.
    EXPECT_NEAR(10.0f, parameters.layerCullDistances[3], 1e-4f);
    EXPECT_NEAR(90.0f, parameters.layerCullDistances[0], 1e-4f);
    EXPECT_EQ(500, parameters.viewportPixelHeight);
    camera.SetLayerCullSpherical(true);
    camera.CalculateCullingParameters(parameters);
    // Mode 2 measures from the camera itself, so the distances go through as they were set,
    // without the base added.
    EXPECT_EQ(2, parameters.layerCullMode);
    EXPECT_EQ(20.0f, parameters.layerCullDistances[3]);
    EXPECT_EQ(0.0f, parameters.layerCullDistances[0]);

    // A forced rebuild under a set view (that of z = -30) keeps its direction but the camera's own position.
    Transform& transform = *camera.GetGameObject().QueryTransform();
    // The view matrix is taken at z = -30 and set only after the camera is back at -10, so view
    // and transform disagree from here on.
    transform.SetPosition(Vector3f(0, 0, -30));
    const Matrix4x4f view = camera.GetWorldToCameraMatrix();
    transform.SetPosition(Vector3f(0, 0, -10));
    camera.SetWorldToCameraMatrix(view);
    FrustumPlane planes[6];
    // The result is the camera's position along its direction, and the given 50 replaces the far
    // clip plane: -10 + 50 = 40. Had the position come from the view matrix, the result would be
    // -30 and the planes' w values 29 and 20.
    EXPECT_NEAR(-10.0f, camera.CalculateFrustumPlanes(camera.GetCullingMatrix(), 50.0f, planes, true), 1e-4f);
    EXPECT_NEAR(1.0f, planes[4].z, 1e-6f);
    EXPECT_NEAR(9.0f, planes[4].w, 1e-4f);
    EXPECT_NEAR(-1.0f, planes[5].z, 1e-6f);
    EXPECT_NEAR(40.0f, planes[5].w, 1e-4f);
}

TEST_F(CameraFixture, PhysicalCameraAndValidity)
{
    Camera& camera = MakeCamera("Physical");
    camera.SetAspect(1.5f);
    camera.SetProjectionMatrixMode(kProjectionMatrixPhysical);
    // At an aspect of 1.5 each gate fit must give the same view. Half the sensor's height, 12,
    // over the focal length of 50 gives about 27 degrees, so element (1, 1) is 50 / 12, about
    // 4.17.
    for (int fit = 0; fit <= 4; ++fit)
    {
        camera.SetGateFitMode(fit);
        camera.SetProjectionMatrixMode(kProjectionMatrixPhysical);
        const float fov = 2.0f * std::atan(12.0f / 50.0f) * 57.29578f;
        EXPECT_NEAR(fov, camera.GetFieldOfView(), 1e-3f);
        const Matrix4x4f& m = camera.GetProjectionMatrix();
        EXPECT_NEAR(1.0f / std::tan(fov * 0.5f * 0.017453292f), m.Get(1, 1), 1e-4f) << fit;
        EXPECT_NEAR(m.Get(1, 1) / 1.5f, m.Get(0, 0), 1e-4f) << fit;
    }
    camera.SetFieldOfViewUnlessPhysical(10.0f);  // the lens decides
    EXPECT_NEAR(camera.GetFieldOfViewForAnimation(), camera.GetFieldOfView(), 1e-3f);
    // A focal length of 0 would open the view to 180 degrees, where the projection breaks down;
    // the field of view stops at 179.
    camera.SetFocalLength(0.0f);
    EXPECT_NEAR(179.0f, camera.GetFieldOfView(), 1e-3f);

    // Saved geometry comes back after a temporary explicit projection.
    CameraMatricesState saved;
    // Taken while the mode is physical, so restoring has to bring back the mode along with the
    // matrix; the matrix alone would leave the camera explicit.
    camera.SaveMatrices(saved);
    Matrix4x4f explicitProjection;
    explicitProjection.SetOrtho(-1, 1, -1, 1, 0.1f, 10.0f);
    camera.SetProjectionMatrix(explicitProjection);
    EXPECT_EQ(kProjectionMatrixExplicit, camera.GetProjectionMatrixMode());
    camera.RestoreMatrices(saved);
    EXPECT_EQ(kProjectionMatrixPhysical, camera.GetProjectionMatrixMode());
    EXPECT_TRUE(Matrix4x4f::CompareApproximately(saved.projection, camera.GetProjectionMatrix(), 1e-6f));

    // Leaves the zero focal length behind, so that validity below depends on the viewport
    // rectangle alone.
    camera.SetProjectionMatrixMode(kProjectionMatrixImplicit);
    camera.SetFieldOfView(60.0f);
    // A width of exactly 0.00001 is still too small, and one slightly above it is enough. The
    // rectangle that starts at x = 1 has a full width but lies wholly off the screen.
    camera.SetNormalizedViewportRect(Rectf(0, 0, 0.00001f, 1));
    EXPECT_FALSE(camera.IsValidToRender());
    camera.SetNormalizedViewportRect(Rectf(0, 0, 0.0000101f, 1));
    EXPECT_TRUE(camera.IsValidToRender());
    camera.SetNormalizedViewportRect(Rectf(1, 0, 1, 1));
    EXPECT_FALSE(camera.IsValidToRender());
}

TEST_F(CameraFixture, RenderManagerKeepsDepthOrderAndDefersChangesDuringTheFrame)
{
    // Cameras are ordered by rising depth and, at equal depth, by when they joined: B at 0 comes
    // first, then A before C at 1.
    MakeCamera("A", 1.0f);
    Camera& b = MakeCamera("B", 0.0f);
    Camera& c = MakeCamera("C", 1.0f);
    EXPECT_EQ((std::vector<std::string>{"B", "A", "C"}), OnScreenNames());
    b.SetDepth(2.0f);
    EXPECT_EQ((std::vector<std::string>{"A", "C", "B"}), OnScreenNames());
    // Asked for while C is enabled, so that the manager can hold something for this camera that
    // disabling it has to drop.
    GetIntermediateRendererManager().GetIntermediateRenderers(c.GetInstanceID());
    c.SetEnabled(false);
    EXPECT_EQ(2, GetRenderManager().GetAllCamerasCount());
    EXPECT_FALSE(GetIntermediateRendererManager().HasCamera(c.GetInstanceID()));  // dropped with the camera

    // A camera disabled by an earlier camera's callback is skipped, and leaves the list afterwards.
    ScopedRecordingGfxDevice device;
    // C comes back with depth 1 behind A, and B has depth 2, so the frame would draw A, C, B.
    c.SetEnabled(true);
    Camera::ScriptEventHook previous = nullptr;
    // The function cannot capture C, so it looks it up by name. It acts in A's pre-render
    // callback, when the frame has begun but C's turn has not come.
    Camera::SetScriptEventHook([](const char* method, Camera& camera) {
        RecordCameraEvent(method, camera);
        if (std::string(method) == "FireOnPreRender" && std::string(camera.GetGameObject().GetName()) == "A")
            for (Camera* other : Camera::GetAllCameras())
                if (std::string(other->GetGameObject().GetName()) == "C")
                    other->SetEnabled(false);
    });
    GetRenderManager().RenderCameras(0);
    Camera::SetScriptEventHook(previous);
    // C is missing from the very first callback on: whether it is enabled is looked at when its
    // turn comes, not when the frame starts.
    EXPECT_EQ((std::vector<std::string>{"FireOnPreCull:A", "FireOnPreRender:A", "FireOnPostRender:A", "FireOnPreCull:B",
                  "FireOnPreRender:B", "FireOnPostRender:B"}),
        s_CameraEvents);
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), OnScreenNames());
    // Only display 0 renders.
    s_CameraEvents.clear();
    GetRenderManager().RenderCameras(1);
    EXPECT_TRUE(s_CameraEvents.empty());

    // A target texture moves the camera to the off-screen list; it leaves the screen alone.
    Texture2D* target = ObjectModelTests::NewTestObject<Texture2D>();
    // The target is a plain Texture2D, not a render texture. Its ID is enough to move the camera
    // to the off-screen list and the callbacks still run, but no clear reaches the device.
    b.SetTargetTexture(target->GetInstanceID());
    EXPECT_EQ((std::vector<std::string>{"A"}), OnScreenNames());
    ASSERT_EQ(1u, GetRenderManager().GetOffScreenCameraIDs().size());
    device->ClearCalls();
    Camera::SetScriptEventHook(&RecordCameraEvent);
    GetRenderManager().RenderOffscreenCameras();
    Camera::SetScriptEventHook(nullptr);
    EXPECT_EQ("FireOnPostRender:B", s_CameraEvents.back());
    EXPECT_EQ(0u, device->CountOf("Clear"));
    // The target is taken off before the texture is destroyed. B returns behind A because of its
    // depth of 2, and C stays out because it is still disabled.
    b.SetTargetTexture(0);
    Object::DestroyObject(target);
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), OnScreenNames());
}

namespace
{
    // Filled from inside the callback and compared after the frame; static because the hook has no
    // captured state.
    std::vector<std::string> s_ListedDuringFrame;
}

// A camera destroyed by another camera's callback stays listed until the frame ends, but the camera
// enumeration only hands out live cameras.
TEST_F(CameraFixture, CamerasDestroyedDuringTheFrameAreNotEnumerated)
{
    MakeCamera("A", 0.0f);
    Camera& doomed = MakeCamera("Doomed", 1.0f);
    MakeCamera("B", 2.0f);
    GameObject* doomedObject = &doomed.GetGameObject();
    // The callback destroys this object, so it must leave m_Made or TearDown would destroy it a
    // second time.
    m_Made.erase(std::find(m_Made.begin(), m_Made.end(), doomedObject));
    static GameObject* s_Doomed = nullptr;
    s_Doomed = doomedObject;
    s_ListedDuringFrame.clear();

    ScopedRecordingGfxDevice device;
    Camera::SetScriptEventHook([](const char* method, Camera& camera) {
        // Acts exactly once, in A's pre-render callback, before the doomed camera's turn.
        if (std::string(method) != "FireOnPreRender" || std::string(camera.GetGameObject().GetName()) != "A")
            return;
        DestroyObjectHighLevel(s_Doomed);
        RenderManager& manager = GetRenderManager();
        // The count only sizes the buffer; the number written is what holds. An empty slot among
        // the written ones would be recorded as "null" and fail the comparison.
        std::vector<Camera*> cameras(size_t(manager.GetAllCamerasCount()), nullptr);
        const int32_t written = manager.GetAllCameras(cameras.data(), int32_t(cameras.size()));
        for (int32_t i = 0; i < written; ++i)
            s_ListedDuringFrame.push_back(
                cameras[size_t(i)] != nullptr ? cameras[size_t(i)]->GetGameObject().GetName() : "null");
    });
    GetRenderManager().RenderCameras(0);
    Camera::SetScriptEventHook(nullptr);
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), s_ListedDuringFrame);
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), OnScreenNames());
}

TEST_F(CameraFixture, RenderClearsItsRectangleAsTheClearFlagsSay)
{
    ScopedRecordingGfxDevice device;
    Camera& camera = MakeCamera("Clear");
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0, 0.5f, 1));
    camera.SetBackgroundColor(ColorRGBAf(0.25f, 0.5f, 1.0f, 1.0f));
    // The numbers are the mask, the four colour channels, depth and stencil. Skybox and solid
    // colour clear with mask 7 and the background colour; depth-only uses 6, which leaves the
    // colour out. A null string means that no clear may be recorded at all.
    struct
    {
        uint32_t flags;
        const char* clear;
    } cases[] = {
        {kCameraClearSkybox, "Clear(7,0.25,0.5,1,1,1,0)"},
        {kCameraClearSolidColor, "Clear(7,0.25,0.5,1,1,1,0)"},
        {kCameraClearDepthOnly, "Clear(6,0.25,0.5,1,1,1,0)"},
        {kCameraClearNothing, nullptr},
    };
    for (const auto& c : cases)
    {
        camera.SetClearFlags(c.flags);
        // Forgets the previous round's calls, so that the count belongs to this clear mode alone.
        device->ClearCalls();
        GetRenderManager().RenderCameras(0);
        EXPECT_EQ(c.clear ? 1u : 0u, device->CountOf("Clear")) << c.flags;
        if (c.clear)
        {
            EXPECT_TRUE(device->Contains(c.clear)) << c.flags;
        }
    }
    EXPECT_EQ(RectInt(500, 0, 500, 500), device->GetViewport());

    // Recursive rendering is refused; the flag does not stay set after an abandoned render.
    CameraCullResults results;
    camera.CullForFrame(results);
    // Fatal, because the results are read through a pointer right after it.
    ASSERT_TRUE(results.isCulled);
    // A frame's cull asks for lights and reflection probes; without occlusion data no occlusion.
    EXPECT_TRUE(results.cullResults->sceneCullParameters.cullLights);
    EXPECT_TRUE(results.cullResults->sceneCullParameters.cullReflectionProbes);
    EXPECT_FALSE(results.cullResults->sceneCullParameters.stereo);
    EXPECT_FALSE(results.cullResults->output.useOcclusion);
    // Empties the viewport in the middle of the render, after culling has succeeded, so the camera
    // has to give up between its callback and its drawing.
    Camera::SetScriptEventHook([](const char* method, Camera& cam) {
        if (std::string(method) == "FireOnPreRender")
            cam.SetNormalizedViewportRect(Rectf(0, 0, 0, 0));
    });
    {
        LogCapture log;
        camera.Render(results, kCameraRenderSetViewport);
        EXPECT_TRUE(log.Contains(
            "After executing OnPreRender callback, Camera 'Clear' is no longer valid to use for rendering."));
    }
    Camera::SetScriptEventHook(nullptr);
    // The abandoned render must take its flag down as well; left set, it would make each later
    // render look recursive and be refused.
    EXPECT_FALSE(camera.IsRendering());
}

// Shadow-caster culling leaves lightmapped casters to the shadow mask only when the scene's lightmaps use
// shadow masks and the quality level does not draw static casters' shadows within the shadow distance.
TEST_F(CameraFixture, CullTellsShadowCullingWhetherShadowMasksReplaceStaticCasters)
{
    Camera& camera = MakeCamera("Shadowmask");
    // The test installs its own quality and lightmap managers, so the outcome does not depend on
    // which ones were there.
    QualitySettings* quality = ObjectModelTests::NewTestObject<QualitySettings>();
    quality->Reset();
    LightmapSettings* lightmaps = ObjectModelTests::NewTestObject<LightmapSettings>();
    lightmaps->Reset();
    Object* previousQuality = GetManagerFromContext(kQualitySettings);
    Object* previousLightmaps = GetManagerFromContext(kLightmapSettings);
    SetManagerInContext(kQualitySettings, quality);
    // Only lightmaps together with shadow mask mode 0 give true. Mode 1 turns it off, and so does
    // a missing lightmap manager, which stands for a scene without lightmaps.
    const struct
    {
        bool withLightmaps;
        int32_t shadowmaskMode;
        bool lightmapped;
    } cases[] = {{true, 0, true}, {true, 1, false}, {false, 0, false}};
    for (const auto& c : cases)
    {
        SetManagerInContext(kLightmapSettings, c.withLightmaps ? lightmaps : nullptr);
        // Only the current quality level counts, so that is the one changed.
        quality->GetLevels()[size_t(quality->GetCurrentIndex())].shadowmaskMode = c.shadowmaskMode;
        CameraCullResults results;
        camera.CullForFrame(results);
        ASSERT_TRUE(results.isCulled);
        EXPECT_EQ(c.lightmapped, results.cullResults->sceneCullParameters.lightmapped)
            << c.withLightmaps << " " << c.shadowmaskMode;
    }
    // The former managers go back before the test's own are destroyed, so the context does not
    // keep pointing at dead objects.
    SetManagerInContext(kLightmapSettings, previousLightmaps);
    SetManagerInContext(kQualitySettings, previousQuality);
    Object::DestroyObject(lightmaps);
    Object::DestroyObject(quality);
}

TEST_F(CameraFixture, FrameCullListsTheLightsTheCameraSees)
{
    Camera& camera = MakeCamera("Lights");
    camera.GetGameObject().QueryTransform()->SetPosition(Vector3f(0, 0, -10));
    camera.SetFieldOfView(90.0f);
    TestLights lights;
    SharedLightData& ahead = lights.Add(kLightPoint, Vector3f(0, 0, 0), 1.0f);
    // Twenty units behind the camera with a range of 1, so no part of it reaches the view.
    lights.Add(kLightPoint, Vector3f(0, 0, -30), 1.0f);
    SharedLightData& sun = lights.Add(kLightDirectional, Vector3f(), 0.0f);
    CameraCullResults results;
    camera.CullForFrame(results);
    ASSERT_TRUE(results.isCulled);
    // Culling can still be running in jobs, so the list of lights is read only after their fences.
    results.cullResults->SyncAllFences();
    const ActiveLights& active = results.cullResults->activeLights;
    ASSERT_EQ(2u, active.lights.size());
    // The directional light was added last but is listed first, ahead of the point light.
    EXPECT_EQ(&sun, active.lights[0].light);
    const ActiveLight& point = active.lights[1];
    EXPECT_EQ(&ahead, point.light);
    EXPECT_TRUE(point.onScreen);
    // Centred: the near face of its cube at distance 9 spans 1/9 of the half height.
    EXPECT_NEAR(0.5f, point.screenRects[0].y + point.screenRects[0].height * 0.5f, 1e-4f);
    EXPECT_NEAR(1.0f / 9.0f, point.screenRects[0].height, 1e-4f);
    EXPECT_FALSE(point.crossesNearPlane);
}

TEST(CameraCullRequest, FlagsReachSceneCullingAndOcclusionNeedsOcclusionData)
{
    SceneCullingParameters parameters;
    CullingOutput output;
    // Occlusion is asked for but the parameters hold no occlusion data yet, so the output must
    // keep it off.
    SetCullRequestFlags(kCameraCullOcclusion | kCameraCullStereo, 3, parameters, output);
    EXPECT_FALSE(parameters.cullLights);
    EXPECT_FALSE(parameters.cullReflectionProbes);
    EXPECT_TRUE(parameters.stereo);
    EXPECT_EQ(3, parameters.renderingPath);
    EXPECT_FALSE(output.useOcclusion);
    // Only the address matters: it makes the pointer non-null. It must not be read as occlusion
    // data.
    const int occlusionData = 0;
    parameters.occlusionData = reinterpret_cast<const OcclusionData*>(&occlusionData);
    // The same parameters are used again. Stereo has to go back to false, which shows that the
    // flags are written anew by each call and not added up.
    SetCullRequestFlags(kCameraCullOcclusion | kCameraCullLights, 1, parameters, output);
    EXPECT_TRUE(parameters.cullLights);
    EXPECT_FALSE(parameters.stereo);
    EXPECT_TRUE(output.useOcclusion);
    // The data is still there, but without the request occlusion goes off again.
    SetCullRequestFlags(kCameraCullLights, 1, parameters, output);
    EXPECT_FALSE(output.useOcclusion);
}

TEST_F(CameraFixture, StoredCameraReadsBackWithItsSettingsAndTheOldOrthographicName)
{
    Camera& camera = MakeCamera("Stored");
    // Each value differs from what a new camera has or is unusual enough that a field skipped by
    // the reader would show up in the comparison.
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(7.5f);
    camera.SetBackgroundColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 1.0f));
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetCullingMask(0x55u);
    camera.SetNormalizedViewportRect(Rectf(0.1f, 0.2f, 0.5f, 0.6f));

    // A private copy of the cached tree, whose "orthographic" field has the old name.
    TypeTree generated;
    ASSERT_TRUE(GenerateTypeTree(&camera, 0, generated));
    EXPECT_EQ(2, generated.data->nodes[0].version);
    TypeTree tree;
    tree.data->CopyFrom(*generated.data);
    // Without this check the test could pass on the current name and prove nothing about the old
    // one.
    bool renamed = false;
    for (TypeTreeNode& node : tree.data->nodes)
        if (node.level == 1 && std::string(tree.GetString(node.nameStrOffset)) == "orthographic")
        {
            node.nameStrOffset = tree.StoreString("is ortho graphic");
            renamed = true;
        }
    ASSERT_TRUE(renamed);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter sink(bytes);
        StreamedWriteTransfer write(0);
        write.GetCachedWriter().InitWrite(sink);
        camera.VirtualTransfer(write);
        // Moves what is still in the writer's cache into the byte array, whose size and contents
        // are used below.
        write.GetCachedWriter().CompleteWriting();
    }
    Camera& loaded = MakeCamera("Loaded");
    MemoryCacheReader source(bytes);
    SafeBinaryRead read;
    // The reader gets the altered tree as the description of the bytes, so it has to find
    // "orthographic" under the old name and match the other fields by theirs.
    read.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemBaseObject);
    read.InitRead(source);
    // The stored form names the first camera's game object; the copy stays on its own.
    GameObject* own = loaded.GetGameObjectPtr();
    loaded.VirtualTransfer(read);
    loaded.SetGameObjectInternal(own);
    EXPECT_TRUE(loaded.GetOrthographic());
    EXPECT_FLOAT_EQ(7.5f, loaded.GetOrthographicSize());
    EXPECT_EQ(ColorRGBAf(0.1f, 0.2f, 0.3f, 1.0f), loaded.GetBackgroundColor());
    EXPECT_EQ(uint32_t(kCameraClearSolidColor), loaded.GetClearFlags());
    EXPECT_EQ(0x55u, loaded.GetCullingMask());
    EXPECT_EQ(Rectf(0.1f, 0.2f, 0.5f, 0.6f), loaded.GetNormalizedViewportRect());
}

TEST_F(CameraFixture, ShadowCullDataSphereAndFade)
{
    Camera& camera = MakeCamera("Shadows");
    camera.GetGameObject().QueryTransform()->SetPosition(Vector3f(0, 0, -10));
    camera.SetFarClipPlane(100.0f);
    struct Case
    {
        bool orthographic;
        float fieldOfView;
        int32_t projection;
        float fraction;
    } cases[] = {{false, 90.0f, 1, 0.2f}, {false, 179.0f, 1, 0.4f / 180.0f}, {true, 90.0f, 1, 0.4f},
        {false, 90.0f, 0, -1.0f}};
    for (const Case& c : cases)
    {
        camera.SetOrthographic(c.orthographic);
        camera.SetFieldOfView(c.fieldOfView);
        SceneCullingParameters parameters;
        ShadowCullData data;
        SetupShadowCullData(camera, nullptr, 0, &parameters, c.projection, data, 50.0f);
        EXPECT_EQ(100.0f, data.farClipPlane);
        EXPECT_EQ(50.0f, data.shadowFar);
        // The shadow range's far corner is at the shadow distance.
        Vector3f farCorner;
        data.shadowRangeClipToWorld.PerspectiveMultiplyPoint3(Vector3f(0, 0, 1), farCorner);
        // The camera stands at z = -10 and shadows reach 50, so the far end is at 40, well before
        // the far clip plane at 90.
        EXPECT_NEAR(40.0f, farCorner.z, 1e-2f);
        Vector4f fade;
        float shadowDistance = 0.0f, fadeDistance = 0.0f;
        GetShadowFadeCenterAndType(data, fade, shadowDistance, fadeDistance);
        if (c.fraction < 0.0f)
        {
            // Without a sphere the radius is simply huge, fade.w is 0, and the fade uses the
            // shadow distance itself.
            EXPECT_FALSE(data.useCullingSphere);
            EXPECT_EQ(1e15f, data.cullingSphereRadius);
            EXPECT_EQ(0.0f, fade.w);
            EXPECT_EQ(50.0f, fadeDistance);
            continue;
        }
        EXPECT_TRUE(data.useCullingSphere);
        // For 90 degrees the centre is at -10 + 0.2 * 50 = 0 and the radius is 0.8 * 50 = 40, so
        // the sphere touches the end of the shadow range at z = 40.
        ExpectNear(Vector3f(0, 0, -10 + c.fraction * 50.0f), data.cullingSphereCenter, 1e-3f, "sphere centre");
        EXPECT_NEAR((1.0f - c.fraction) * 50.0f, data.cullingSphereRadius, 1e-3f);
        EXPECT_EQ(1.0f, fade.w);
        EXPECT_EQ(data.cullingSphereRadius, fadeDistance);
    }
    // Past 180 degrees the offset goes negative: only the sphere set-up clamps it.
    EXPECT_NEAR(0.4f * (1.0f - 200.0f / 180.0f), GetShadowCullingSphereOffset(false, 200.0f, 0.3f), 1e-6f);
    // An orthographic view returns the given offset unchanged, whatever the field of view.
    EXPECT_EQ(0.3f, GetShadowCullingSphereOffset(true, 60.0f, 0.3f));

    Vector4f shadowData;
    // A strength of 0.75 leaves 0.25 of the light in shadow, and the far plane of 100 over 50
    // gives 2. The last two are a ramp: distance * 0.1 - 4 is 0 at 40 and 1 at 50, so shadows fade
    // over the last fifth.
    CalculateLightShadowData(camera, shadowData, 0.75f, 50.0f, 50.0f);
    EXPECT_NEAR(0.25f, shadowData.x, 1e-6f);
    EXPECT_NEAR(2.0f, shadowData.y, 1e-6f);
    EXPECT_NEAR(0.1f, shadowData.z, 1e-6f);
    EXPECT_NEAR(-4.0f, shadowData.w, 1e-5f);
    // With a last argument of 0 the quotient becomes infinite, and the ramp turns into a constant
    // 1 at each distance, with no division of zero by zero.
    CalculateLightShadowData(camera, shadowData, 1.0f, 50.0f, 0.0f);
    EXPECT_EQ((Vector4f(0.0f, kInfinity, 0.0f, 1.0f)), shadowData);
}

// The list of all cameras is the start-up registered "Managers"/"AllCameras" static; the shutdown pass frees it,
// and a camera that outlives that pass leaves without touching the freed list.
TEST_F(CameraFixture, AllCamerasListIsFreedByTheShutdownPass)
{
    RuntimeStaticBase& storage = Camera::GetAllCamerasStatic();
    EXPECT_STREQ("Managers", storage.GetAreaName());
    EXPECT_STREQ("AllCameras", storage.GetObjectName());
    // Cameras listed before the pass would be left with places in a list that is gone.
    ASSERT_TRUE(Camera::GetAllCameras().empty());
    // Made without m_Made, because the test destroys it itself after the list is gone.
    Camera* survivor = ObjectModelTests::NewTestObject<Camera>();
    ASSERT_TRUE(storage.IsInitialized());
    InitCleanupRegistration& node = storage.GetRegistration();
    ASSERT_NE(nullptr, node.cleanupFunction);
    // Runs the registered clean-up by hand, just as it is stored, while the survivor is still
    // alive.
    node.cleanupFunction(node.userData);
    EXPECT_FALSE(storage.IsInitialized());
    DestroyObjectHighLevel(survivor);
    // Asking for the list after it was freed must work and give an empty one.
    EXPECT_TRUE(Camera::GetAllCameras().empty());
}

// A leaving camera's place goes to the last one, and each later camera still leaves from where it sits; leaving
// costs the same however many cameras there are (each used to search the list from its front).
TEST_F(CameraFixture, CamerasLeaveTheListOfAllCamerasInConstantTime)
{
    // Turns the list into creation numbers, so that the expected orders below read as places.
    // Cameras that are not in the given set are skipped.
    auto listed = [](const std::vector<Camera*>& made) {
        std::vector<int> order;
        for (Camera* camera : Camera::GetAllCameras())
            for (size_t i = 0; i < made.size(); ++i)
                if (made[i] == camera)
                    order.push_back(int(i));
        return order;
    };
    std::vector<Camera*> made;
    for (int i = 0; i < 5; ++i)
        made.push_back(ObjectModelTests::NewTestObject<Camera>());
    // Removing 1 from 0 1 2 3 4 moves 4 into its place: 0 4 2 3. Removing 0 brings 3 to the front:
    // 3 4 2.
    DestroyObjectHighLevel(made[1]);
    EXPECT_EQ((std::vector<int>{0, 4, 2, 3}), listed(made));
    DestroyObjectHighLevel(made[0]);
    EXPECT_EQ((std::vector<int>{3, 4, 2}), listed(made));
    // This camera was moved earlier. If its stored place had not followed the move, the wrong
    // entry would leave here; it has to give up place 1, which 2 then takes.
    DestroyObjectHighLevel(made[4]);
    EXPECT_EQ((std::vector<int>{3, 2}), listed(made));
    // After this only 2 is left, which is both the leaving camera and the last one, so it must not
    // be moved into its own place.
    DestroyObjectHighLevel(made[3]);
    DestroyObjectHighLevel(made[2]);
    EXPECT_TRUE(listed(made).empty());

#if defined(LUDEX_SANITIZED)
    // Ends the test here in such a build; the checks of the order above have already run.
    GTEST_SKIP() << "timed in the release build";
#endif
    // Processor time of this thread, the best of five runs, which the machine's other work leaves about the same.
    auto seconds = [](int count) {
        auto used = [] {
            timespec now = {};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
            return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
        };
        double best = 1e9;
        for (int run = 0; run < 5; ++run)
        {
            std::vector<Camera*> cameras;
            for (int i = 0; i < count; ++i)
                cameras.push_back(ObjectModelTests::NewTestObject<Camera>());
            // The clock starts after the cameras are made, so only leaving the list and
            // destruction are timed.
            const double start = used();
            for (Camera* camera : cameras)
                DestroyObjectHighLevel(camera);
            best = std::min(best, used() - start);
        }
        return best;
    };
    // 25 times the cameras cost 45-70 times the time here (the larger set leaves the caches); a search per
    // camera made it near 200.
    const double few = seconds(1000), many = seconds(25000);
    EXPECT_LT(many, 120 * few) << "seconds for 1,000 and 25,000 cameras: " << few << ", " << many;
}

// Joining and leaving the render manager's lists costs the same per camera however many cameras are live (each
// used to search the lists and read every listed camera's depth).
TEST_F(CameraFixture, LiveCamerasJoinAndLeaveTheRenderListsInTimeLinearInTheirCount)
{
#if defined(LUDEX_SANITIZED)
    GTEST_SKIP() << "timed in the release build";
#endif
    auto used = [] {
        timespec now = {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    };
    // Processor time of this thread per camera, the best of three runs.
    auto perCamera = [&](int count) {
        double best = 1e9;
        for (int run = 0; run < 3; ++run)
        {
            std::vector<GameObject*> made;
            // Reserved before the clock starts, so that growing the array does not count as work
            // of the cameras.
            made.reserve(size_t(count));
            // Unlike the test before, this one times both making and destroying, since joining the
            // list is measured as well.
            const double start = used();
            for (int i = 0; i < count; ++i)
                made.push_back(&CreateGameObject("Live", "Transform", "Camera", nullptr));
            // Shows that each camera really joined the on-screen list. It needs that list to be
            // empty at the start of the run, which the check after the runs confirms.
            EXPECT_EQ(size_t(count), GetRenderManager().GetOnScreenCameraIDs().size());
            for (GameObject* go : made)
                DestroyObjectHighLevel(go);
            // Divided by the count, so a linear total gives about the same figure for both sizes.
            best = std::min(best, (used() - start) / count);
        }
        EXPECT_TRUE(GetRenderManager().GetOnScreenCameraIDs().empty());
        return best;
    };
    // With four times the cameras, a search through the list would cost about four times as much
    // per camera; the limit of 2 separates that from a constant cost.
    const double few = perCamera(10000), many = perCamera(40000);
    EXPECT_LT(many, 2 * few) << "seconds a camera for 10,000 and 40,000 cameras: " << few << ", " << many;
}

TEST_F(CameraFixture, PixelMatrixForADisplayUsesItsSizeAndTheMainScreenForAnUnknownOne)
{
    struct TwoDisplayScreen : CameraTestScreen
    {
        // Knows only display 1. Returning false leaves the sizes untouched, and the caller is
        // expected to use the main screen's 1000 x 500 instead.
        bool GetDisplaySize(int32_t index, int32_t& width, int32_t& height) override
        {
            if (index != 1)
                return false;
            width = 640;
            height = 480;
            return true;
        }
    } screen;
    SetScreenManager(&screen);
    ScopedRecordingGfxDevice device;
    struct Case
    {
        int display;
        RectInt viewport;
    };
    for (const Case& c :
        {Case{0, RectInt(0, 0, 1000, 500)}, Case{1, RectInt(0, 0, 640, 480)}, Case{3, RectInt(0, 0, 1000, 500)}})
    {
        // Sets both the viewport and the projection on the device, and the two have to agree: for
        // display 1 the point (640, 480) must give (1, 1).
        LoadPixelMatrixForDisplay(c.display);
        EXPECT_EQ(c.viewport, device->GetViewport()) << c.display;
        // Pixel (width, height) lands on the top-right corner of clip space.
        const Matrix4x4f& projection = device->GetProjectionMatrix();
        const Vector3f corner = projection.MultiplyPoint3(
            Vector3f(float(c.viewport.width), float(c.viewport.height), 0));
        EXPECT_NEAR(1.0f, corner.x, 1e-5f) << c.display;
        EXPECT_NEAR(1.0f, corner.y, 1e-5f) << c.display;
    }
    // The local screen ends with this function, before TearDown runs, so the fixture's own is
    // installed again here.
    SetScreenManager(&m_Screen);
}
