// LudexEngine.Camera as scripts use it: settings, the conversions between screen, viewport and world,
// the main camera and the camera list; LudexEngine.Screen over the screen manager.
#include <gtest/gtest.h>

#include "Managed/LudexEngine.CoreModule/Camera.h"
#include "Managed/LudexEngine.CoreModule/Screen.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"

using namespace BindingsTests;

namespace
{
    // A fixed 800 by 400 screen, so the aspect ratio is 2 and the expected coordinates can be
    // worked out by hand.
    class CameraBindingsScreen : public ScreenManager
    {
    public:
        int32_t GetWidth() override { return 800; }
        int32_t GetHeight() override { return 400; }
    };

    class CameraBindingsTest : public BindingsTest
    {
    protected:
        void SetUp() override
        {
            BindingsTest::SetUp();
            // The screen manager is global, so the earlier one is kept and reinstalled in
            // TearDown, before the fixture's own screen is destroyed.
            m_Previous = InstalledScreenManager();
            SetScreenManager(&m_Screen);
        }
        void TearDown() override
        {
            SetScreenManager(m_Previous);
            BindingsTest::TearDown();
        }
        // The cast is unchecked and a failed add would come back as null, so tests that depend on
        // the camera assert on the result.
        Camera* AddCamera(GameObject& go) { return static_cast<Camera*>(AddComponentByName(go, "Camera")); }

        SceneTests::SceneBuilder m_Scene;
        CameraBindingsScreen m_Screen;
        ScreenManager* m_Previous = nullptr;
    };
}

TEST_F(CameraBindingsTest, ScriptConvertsAScreenPointToWorldAndBack)
{
    GameObject& go = m_Scene.Add("Main Camera");
    m_Scene.ActivateRoots();
    // The tag has to be set before get_main is called, as this is how the camera is found as the
    // main one.
    go.SetTag(5);
    go.QueryTransform()->SetPosition(Vector3f(1, 2, -10));
    Camera* native = AddCamera(go);
    ASSERT_NE(nullptr, native);
    LudexEngine::Camera* main = LudexEngine::Camera::get_main();
    // A wrapper and the managed struct are the same object seen through two pointer types, hence
    // the cast before comparing.
    ASSERT_EQ(reinterpret_cast<LudexEngine::Camera*>(Wrap(native)), main);

    main->set_orthographic(true);
    // The size is half the visible height: the view is 8 units high and, at aspect 2, 16 units
    // wide.
    main->set_orthographicSize(4.0f);
    EXPECT_TRUE(native->GetOrthographic());
    EXPECT_FLOAT_EQ(2.0f, main->get_aspect());
    EXPECT_EQ(800, main->get_pixelWidth());

    // The screen's centre is the camera's position; its right edge 8 units to the right.
    const LudexEngine::Vector3 world = main->ScreenToWorldPoint(LudexEngine::Vector3{800, 200, 10});
    EXPECT_NEAR(9.0f, world.x, 1e-4f);
    EXPECT_NEAR(2.0f, world.y, 1e-4f);
    EXPECT_NEAR(0.0f, world.z, 1e-4f);
    const LudexEngine::Vector3 back = main->WorldToScreenPoint(world);
    EXPECT_NEAR(800.0f, back.x, 1e-3f);
    EXPECT_NEAR(200.0f, back.y, 1e-3f);
    EXPECT_NEAR(10.0f, back.z, 1e-4f);
    const LudexEngine::Vector3 viewport = main->WorldToViewportPoint(world);
    EXPECT_NEAR(1.0f, viewport.x, 1e-5f);
    // The centre pixel of an unrotated camera looks straight along positive z.
    const LudexEngine::Ray ray = main->ScreenPointToRay(LudexEngine::Vector3{400, 200, 0});
    EXPECT_NEAR(1.0f, ray.direction.z, 1e-5f);

    // The right half of the screen: 0.5 * 800 = 400 pixels wide, beginning at pixel 400.
    main->set_rect(LudexEngine::Rect{0.5f, 0, 0.5f, 1});
    EXPECT_EQ(400, main->get_pixelWidth());
    EXPECT_FLOAT_EQ(400.0f, main->get_pixelRect().x);
    main->set_backgroundColor(LudexEngine::Color{0.1f, 0.2f, 0.3f, 1});
    EXPECT_EQ(ColorRGBAf(0.1f, 0.2f, 0.3f, 1), native->GetBackgroundColor());
    main->set_clearFlags(LudexEngine::CameraClearFlags::SolidColor);
    EXPECT_EQ(2u, native->GetClearFlags());
    main->set_depth(3.0f);
    EXPECT_FLOAT_EQ(3.0f, native->GetDepth());
    EXPECT_EQ(nullptr, main->get_targetTexture());
    RenderTexture* target = static_cast<RenderTexture*>(
        Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    native->SetTargetTexture(target->GetInstanceID());
    EXPECT_EQ(reinterpret_cast<LudexEngine::RenderTexture*>(Wrap(target)), main->get_targetTexture());
    // Detached before the texture is destroyed, so the camera does not go on naming a target that
    // no longer exists.
    native->SetTargetTexture(0);
    Object::DestroyObject(target);

    typedef float (*GetNear)(ScriptingObjectPtr);
    // Calls the registered function directly, since the null receiver must be caught by the
    // binding itself.
    EXPECT_EQ("NullReferenceException: ",
        Describe(Raised([&] { ICall<GetNear>("LudexEngine.Camera::get_nearClipPlane()")(nullptr); })));
}

TEST_F(CameraBindingsTest, ScriptConversionsForAnEyeUseThatEyesMatrices)
{
    GameObject& go = m_Scene.Add("Main Camera");
    m_Scene.ActivateRoots();
    go.SetTag(5);
    Camera* native = AddCamera(go);
    ASSERT_NE(nullptr, native);
    native->SetOrthographic(true);
    native->SetOrthographicSize(4.0f);
    LudexEngine::Camera* main = LudexEngine::Camera::get_main();
    ASSERT_NE(nullptr, main);

    // The eyes sit 3 units left and right of the camera; both see as the camera does.
    for (int eye = 0; eye < 2; ++eye)
    {
        Matrix4x4f view = native->GetWorldToCameraMatrix();
        // The view matrix moves the world opposite to the eye. For eye 0 the translation grows by
        // 3, so world x = -3 lands at view x = 0 and the eye sits 3 units to the left.
        view.Get(0, 3) -= eye == 0 ? -3.0f : 3.0f;
        native->SetStereoViewMatrix(eye, view);
        // Both eyes get the camera's own projection, so any difference in the results comes from
        // the view matrix alone.
        native->SetStereoProjectionMatrix(eye, native->GetProjectionMatrix());
    }
    using Eye = LudexEngine::Camera::MonoOrStereoscopicEye;
    // Mono expects 0, which shows that the per-eye matrices leave the camera's own conversion
    // alone.
    const struct
    {
        Eye eye;
        float x;
    } cases[] = {{Eye::Left, -3.0f}, {Eye::Right, 3.0f}, {Eye::Mono, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.eye));
        // The centre of the 800 by 400 screen, the same point as viewport (0.5, 0.5). It must map
        // to the eye's own x, and that x must map back to the centre.
        const LudexEngine::Vector3 centre{400, 200, 10};
        EXPECT_NEAR(c.x, main->ScreenToWorldPoint(centre, c.eye).x, 1e-4f);
        EXPECT_NEAR(c.x, main->ViewportToWorldPoint(LudexEngine::Vector3{0.5f, 0.5f, 10}, c.eye).x, 1e-4f);
        EXPECT_NEAR(400.0f, main->WorldToScreenPoint(LudexEngine::Vector3{c.x, 0, 10}, c.eye).x, 1e-3f);
        EXPECT_NEAR(0.5f, main->WorldToViewportPoint(LudexEngine::Vector3{c.x, 0, 10}, c.eye).x, 1e-5f);
        EXPECT_NEAR(c.x, main->ScreenPointToRay(LudexEngine::Vector2{400, 200}, c.eye).origin.x, 1e-4f);
    }
}

TEST_F(CameraBindingsTest, CameraListCountsEnabledCamerasAndChecksTheArray)
{
    GameObject& a = m_Scene.Add("A");
    GameObject& b = m_Scene.Add("B");
    m_Scene.ActivateRoots();
    Camera* first = AddCamera(a);
    Camera* second = AddCamera(b);
    second->SetEnabled(false);
    ASSERT_EQ(1, LudexEngine::Camera::get_allCamerasCount());

    // One slot more than there are enabled cameras: the return value is the number written, and
    // the spare slot stays null.
    auto* cameras = ostrel::Array<ostrel::Ref<LudexEngine::Camera>>::New(2);
    EXPECT_EQ(1, LudexEngine::Camera::GetAllCameras(cameras));
    EXPECT_EQ(reinterpret_cast<LudexEngine::Camera*>(Wrap(first)), (*cameras)[0].Get());
    EXPECT_EQ(nullptr, (*cameras)[1].Get());

    // Past the count an element keeps its camera; one whose camera is gone becomes null.
    GameObject& c = m_Scene.Add("C");
    Camera* gone = AddCamera(c);
    gone->SetEnabled(false);
    // Slot 1 holds a disabled but living camera, slot 2 one that is destroyed before the call.
    // Slot 0 starts empty and takes the enabled camera.
    auto* longer = ostrel::Array<ostrel::Ref<LudexEngine::Camera>>::New(3);
    (*longer)[1] = reinterpret_cast<LudexEngine::Camera*>(Wrap(second));
    (*longer)[2] = reinterpret_cast<LudexEngine::Camera*>(Wrap(gone));
    DestroyObjectHighLevel(gone);
    EXPECT_EQ(1, LudexEngine::Camera::GetAllCameras(longer));
    EXPECT_EQ(reinterpret_cast<LudexEngine::Camera*>(Wrap(first)), (*longer)[0].Get());
    EXPECT_EQ(reinterpret_cast<LudexEngine::Camera*>(Wrap(second)), (*longer)[1].Get());
    EXPECT_EQ(nullptr, (*longer)[2].Get());
    // With two cameras enabled, an array of one is too short and the call raises instead of
    // filling part of it.
    second->SetEnabled(true);
    auto* shortArray = ostrel::Array<ostrel::Ref<LudexEngine::Camera>>::New(1);
    EXPECT_EQ("ArgumentException: The array is shorter than the number of cameras.",
        Describe(Raised([&] { LudexEngine::Camera::GetAllCameras(shortArray); })));
    EXPECT_EQ("NullReferenceException: Object reference not set to an instance of an object",
        Describe(Raised([&] { LudexEngine::Camera::GetAllCameras(nullptr); })));
}

namespace
{
    class CameraBindingsRecordingScreen : public ScreenManager
    {
    public:
        int32_t GetWidth() override { return 750; }
        int32_t GetHeight() override { return 1334; }
        // Records the value as it arrives, after the managed and binding layers have had their
        // chance to change it.
        int32_t RequestOrientation(int32_t orientation) override
        {
            orientations.push_back(orientation);
            return orientation;
        }
        void RequestResolution(int32_t width, int32_t height, int32_t mode, int32_t refresh) override
        {
            requests.push_back({width, height, mode, refresh});
        }
        std::vector<int32_t> orientations;
        std::vector<std::vector<int32_t>> requests;
    };
}

TEST_F(CameraBindingsTest, ScreenReportsTheScreenManagerAndRewritesItsRequests)
{
    CameraBindingsRecordingScreen screen;
    // Replaces the fixture's screen with a local one, which must be uninstalled before this test
    // returns and the local is destroyed.
    SetScreenManager(&screen);
    EXPECT_EQ(750, LudexEngine::Screen::get_width());
    EXPECT_EQ(1334, LudexEngine::Screen::get_height());
    EXPECT_EQ(1334, LudexEngine::Screen::get_currentResolution().get_height());
    {
        LogCapture log;
        LudexEngine::Screen::set_orientation(LudexEngine::ScreenOrientation::Unknown);
        // Unknown logs one message. The count stays at 1 after AutoRotation, so that request is
        // accepted silently.
        EXPECT_EQ(1u, log.Count());
        LudexEngine::Screen::set_orientation(LudexEngine::ScreenOrientation::AutoRotation);
        EXPECT_EQ(1u, log.Count());
    }
    // Both requests arrive as 5: Unknown is rewritten to the same value that AutoRotation sends.
    EXPECT_EQ((std::vector<int32_t>{5, 5}), screen.orientations);
    LudexEngine::Screen::SetResolution(640, 480, true);
    LudexEngine::Screen::SetResolution(320, 240, false, 60);
    // The fullscreen flag becomes a mode, true giving 1 and false giving 3. The overload without a
    // refresh rate passes 0.
    EXPECT_EQ((std::vector<std::vector<int32_t>>{{640, 480, 1, 0}, {320, 240, 3, 60}}), screen.requests);
    SetScreenManager(&m_Screen);
}
