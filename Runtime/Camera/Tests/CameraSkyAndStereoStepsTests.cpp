// The steps of one camera render, continued: the sky and its sphere, the pool's stereo mode, stereo textures
// taking the rendering camera's viewport, script renders restoring the device, canvas callbacks after panorama
// faces, and replacement-shader renders.
#include <gtest/gtest.h>

#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/Tests/CameraRenderStepsTestSupport.h"
#include "Runtime/Math/Quaternion.h"
#include "Testing/LogCapture.h"

using namespace CameraRenderStepsTests;

// Each row renders one camera with another sky set-up and compares the whole event list, so an
// extra step fails it as surely as a missing one. A sky inserts events 14 and 15 between 11 and 12
// and leaves the rest of the order alone.
TEST_F(CameraRenderStepsFixture, TheSkyIsDrawnAfterOpaqueGeometryBetweenItsEventsOverADepthOnlyClear)
{
    ScopedRecordingGfxDevice device;
    // Stays null when the context already has render settings. A non-null value marks the settings
    // as the test's own, to be taken out of the context and destroyed at the end.
    RenderSettings* ownSettings = nullptr;
    if (GetRenderSettingsPtr() == nullptr)
    {
        ownSettings = ObjectModelTests::NewTestObject<RenderSettings>();
        SetManagerInContext(kRenderSettings, ownSettings);
    }
    RenderSettings& settings = *GetRenderSettingsPtr();
    Material* const previousSky = settings.GetSkyboxMaterial();
    Material* sceneSky = Material::CreateMaterial(m_Shader, 0);
    Material* ownSky = Material::CreateMaterial(m_Shader, 0);
    Camera& camera = MakeCamera("Sky");
    camera.SetBackgroundColor(ColorRGBAf(0.25f, 0.5f, 1.0f, 1.0f));
    Skybox& component = *static_cast<Skybox*>(AddComponent(*camera.GetGameObjectPtr(), TypeOf<Skybox>()));

    const std::vector<int> withoutSky = {10, 11, 12, 13, 16, 17, 23, 24, 18, 19, 20};
    const std::vector<int> withSky = {10, 11, 14, 15, 12, 13, 16, 17, 23, 24, 18, 19, 20};
    // The first number holds the clear flags and the next four the colour. Flags 7 and 6 differ in
    // bit 0, the colour part; 0.25, 0.5, 1, 1 is the background colour set above, while a clear
    // under a sky carries black.
    const std::string backgroundClear = "Clear(7,0.25,0.5,1,1,1,0)";
    const std::string underSkyClear = "Clear(6,0,0,0,1,1,0)";
    const std::string blackUnderSkyClear = "Clear(7,0,0,0,1,1,0)";
    struct
    {
        const char* name;
        uint32_t clearFlags;
        Material* scene;
        Material* own;
        bool ownEnabled;
        bool colorClearUnderSky;
        // The events and the clear are references to the locals above, so those must live as long
        // as this table.
        const std::vector<int>& events;
        const std::string& clear;
    } cases[] = {
        {"no sky anywhere", kCameraClearSkybox, nullptr, nullptr, true, false, withoutSky, backgroundClear},
        {"the scene's sky", kCameraClearSkybox, sceneSky, nullptr, true, false, withSky, underSkyClear},
        {"the camera's own sky", kCameraClearSkybox, nullptr, ownSky, true, false, withSky, underSkyClear},
        {"a device that clears colour under a sky", kCameraClearSkybox, sceneSky, nullptr, true, true, withSky,
            blackUnderSkyClear},
        {"a disabled component", kCameraClearSkybox, nullptr, ownSky, false, false, withoutSky, backgroundClear},
        {"a solid colour camera", kCameraClearSolidColor, sceneSky, ownSky, true, false, withoutSky, backgroundClear},
    };
    for (const auto& c : cases)
    {
        camera.SetClearFlags(c.clearFlags);
        settings.SetSkyboxMaterial(c.scene);
        component.SetMaterial(c.own);
        component.SetEnabled(c.ownEnabled);
        GetGraphicsCaps().needsColorClearUnderSkybox = c.colorClearUnderSky;
        // Both logs are emptied after the row's set-up and right before the render, so that they
        // hold nothing but what the render itself did.
        s_RenderStepEvents.clear();
        device->ClearCalls();
        GetRenderManager().RenderCameras(0);
        EXPECT_EQ(c.events, s_RenderStepEvents) << c.name;
        // Searching backwards from position 0 can match only at the start, so this keeps the calls
        // whose text begins with "Clear(". Comparing with a one-element list also checks that the
        // render clears exactly once.
        std::vector<std::string> clears;
        for (const std::string& call : device->Calls())
            if (call.rfind("Clear(", 0) == 0)
                clears.push_back(call);
        EXPECT_EQ(std::vector<std::string>{c.clear}, clears) << c.name;
    }
    GetGraphicsCaps().needsColorClearUnderSkybox = false;
    // The component's material wins over the scene's; a disabled one gives way to it.
    settings.SetSkyboxMaterial(sceneSky);
    // The last row left ownSky in the component, so from here on only its enabled state decides
    // between the two materials.
    component.SetEnabled(true);
    EXPECT_EQ(ownSky, GetCameraSkyboxMaterial(camera));
    component.SetEnabled(false);
    EXPECT_EQ(sceneSky, GetCameraSkyboxMaterial(camera));

    // The settings still point to sceneSky here, so the earlier sky goes back before that material
    // is destroyed.
    settings.SetSkyboxMaterial(previousSky);
    if (ownSettings != nullptr)
    {
        // The context lets go of the settings before they are destroyed, so that it is never left
        // pointing to a dead object.
        SetManagerInContext(kRenderSettings, nullptr);
        Object::DestroyObject(ownSettings);
    }
    Object::DestroyObject(sceneSky);
    Object::DestroyObject(ownSky);
}

namespace
{
    // Keeps every projection and world matrix set.
    class SkyMatrixDevice : public RecordingGfxDevice
    {
    public:
        // Notes a copy of the matrix and then passes the call on, so the base device's own state
        // and call log stay as they would be without this class.
        void SetProjectionMatrix(const Matrix4x4f& matrix) override
        {
            projections.push_back(matrix);
            RecordingGfxDevice::SetProjectionMatrix(matrix);
        }
        void SetWorldMatrix(const Matrix4x4f& matrix) override
        {
            worlds.push_back(matrix);
            RecordingGfxDevice::SetWorldMatrix(matrix);
        }
        // In call order. After one DrawSkybox the first entry is the sky's own projection and the
        // second is the one put back.
        std::vector<Matrix4x4f> projections;
        std::vector<Matrix4x4f> worlds;
    };
}

TEST_F(CameraRenderStepsFixture, TheSkyIsAFarCubeAroundTheCameraUnderAnInfiniteProjectionThenTheMatricesComeBack)
{
    // This device is installed by hand as both the current and the real one, with no scope object
    // to remove it, so the test has to end with DestroyGfxDevice.
    SkyMatrixDevice* device = LUDEX_NEW(SkyMatrixDevice, kMemGfxDevice)();
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    Camera& camera = MakeCamera("Far Sky");
    camera.GetGameObjectPtr()->QueryComponent<Transform>()->SetPosition(Vector3f(1, 2, 3));
    // The far plane is kept close on purpose: the sky cube is expected at a scale of 400, ten
    // times the 40 set here, so an ordinary projection from these planes would clip it away.
    camera.SetNearClipPlane(0.5f);
    camera.SetFarClipPlane(40.0f);
    Material* sky = Material::CreateMaterial(m_Shader, 0);
    // The index comes back through a pointer, and wrapping the call in a lambda lets the result be
    // const. The start value of -1 makes an index that was never written fail the assertion below.
    const int sunIndex = [] {
        int index = -1;
        FindBuiltinVector("_WorldSpaceLightPos0", &index);
        return index;
    }();
    ASSERT_GE(sunIndex, 0);

    const float previousEpsilon = GetGraphicsCaps().infiniteProjectionEpsilon;
    // The device's margin off the far plane is in millionths: 2000 keeps 0.002 of the range.
    for (const auto& [orthographic, epsilon] :
        {std::pair{false, 0.0f}, std::pair{true, 0.0f}, std::pair{false, 2000.0f}})
    {
        GetGraphicsCaps().infiniteProjectionEpsilon = epsilon;
        camera.SetOrthographic(orthographic);
        // At distance d the expected perspective depth is (1 - margin) - 0.005 * (2 - margin) / d.
        // That is -1 at the near plane of 0.005 and nears 1 - margin far away, 0.998 for an
        // epsilon of 2000, so no distance is cut off. The orthographic case starts from the
        // identity: x and y stay unscaled and element (3,3) stays 1, but it gets the same depth
        // terms.
        Matrix4x4f expected;
        if (orthographic)
            expected.SetIdentity();
        else
            expected = camera.GetNonObliqueProjectionMatrix(0.005f);
        const float margin = epsilon * 1e-6f;
        expected.Get(2, 2) = margin - 1.0f;
        expected.Get(2, 3) = 0.005f * (margin - 2.0f);
        expected.Get(3, 2) = -1.0f;
        Matrix4x4f before;
        // A scale of 2 is easy to tell from the sky's projection. It is set before the logs are
        // cleared, so seeing it in them again can only come from DrawSkybox putting it back.
        before.SetScale(Vector3f(2, 2, 2));
        device->SetProjectionMatrix(before);
        device->projections.clear();
        device->worlds.clear();
        // What a lit draw left on: light-type keywords (bits 0-4) and probe lighting (bit 16).
        ShaderKeywordSet& keywords = GetGlobalPassContext().keywords;
        for (int k : {0, 1, 2, 3, 4, 16})
            keywords.Enable(k);

        DrawSkybox(sky, camera);
        for (int k : {0, 1, 2, 3, 4, 16})
            EXPECT_FALSE(keywords.IsEnabled(k)) << "the sun is set up without a light, the sky without probes " << k;
        // Exactly two: the sky's projection and the restored one. The checks below index both
        // entries, so a wrong count must stop the test here.
        ASSERT_EQ(2u, device->projections.size()) << orthographic;
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(expected.m_Data[i], device->projections[0].m_Data[i], 1e-6f) << orthographic << " " << i;
        // The restored matrix has to match exactly, while the computed one above is allowed
        // rounding.
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(before.m_Data[i], device->projections[1].m_Data[i]) << orthographic << " " << i;
        ASSERT_FALSE(device->worlds.empty());
        const Matrix4x4f& world = device->worlds[0];
        // 400 is ten times the far plane of 40. The cube is centred on the camera's position, so
        // moving the camera brings no side of it nearer.
        EXPECT_FLOAT_EQ(400.0f, world.Get(0, 0));
        EXPECT_FLOAT_EQ(400.0f, world.Get(2, 2));
        EXPECT_EQ(Vector3f(1, 2, 3), world.GetPosition());
        // Without any light the sun points down the z axis.
        EXPECT_EQ(Vector4f(0, 0, -1, 0), device->GetBuiltinParamValues().GetVectorParam(sunIndex));
    }
    GetGraphicsCaps().infiniteProjectionEpsilon = previousEpsilon;
    Object::DestroyObject(sky);
    DestroyGfxDevice();
}

TEST(CameraSkyboxSphere, TrianglesCloseTheUnitSphereWithOneWindingAndFinerRowsAtTheHorizon)
{
    const dynamic_array<Vector3f> sphere = BuildSkyboxSphereTriangles(kMemTempAlloc);
    // The list is flat, three corners to a triangle. The loop reads i + 1 and i + 2 without a
    // check, so a leftover corner has to end the test first.
    ASSERT_EQ(0u, sphere.size() % 3);
    // Three subdivisions of the octahedron give 512 triangles; the horizon rows split some in three.
    EXPECT_GT(sphere.size() / 3, 512u);
    double solidAngle = 0.0;
    size_t nearHorizon = 0, nearPole = 0;
    for (size_t i = 0; i < sphere.size(); i += 3)
    {
        const Vector3f &a = sphere[i], &b = sphere[i + 1], &c = sphere[i + 2];
        for (const Vector3f* v : {&a, &b, &c})
            ASSERT_NEAR(1.0f, Magnitude(*v), 1e-5f);
        // Each triangle's signed solid angle; one winding everywhere sums to the whole sphere.
        const double numerator = Dot(a, Cross(b, c));
        // The formula, tan(omega / 2) = numerator / denominator, holds for unit vectors only,
        // which is why the lengths are asserted first. For a triangle with its corners on the
        // three axes both terms are 1, so omega is 2 * atan2(1, 1) = pi / 2, and eight of those
        // make the full 4 pi.
        const double denominator = 1.0 + Dot(a, b) + Dot(b, c) + Dot(c, a);
        const double omega = 2.0 * std::atan2(numerator, denominator);
        // The sign follows the winding: a triangle wound the other way comes out negative and one
        // without area comes out zero, and both stop the test. With every term positive, a gap or
        // an overlap shows up as a sum away from 4 pi.
        ASSERT_GT(omega, 0.0) << "triangle " << i / 3;
        solidAngle += omega;
        // The largest height of the three corners decides the count. At most 0.25 means the
        // triangle lies wholly in the horizon band; above 0.9 means at least one corner is in a
        // cap. Triangles in between count for neither.
        const float y = std::max(std::fabs(a.y), std::max(std::fabs(b.y), std::fabs(c.y)));
        if (y <= 0.25f)
            ++nearHorizon;
        else if (y > 0.9f)
            ++nearPole;
    }
    EXPECT_NEAR(4.0 * 3.14159265358979, solidAngle, 1e-3);
    // The band around the horizon is much finer than the caps.
    EXPECT_GT(nearHorizon, 2 * nearPole);
}

namespace
{
    // Adds a stereo answer that a test can switch between renders without installing another
    // screen.
    class StereoRenderStepsScreen : public RenderStepsScreen
    {
    public:
        bool IsStereoscopic() override { return stereo; }
        bool stereo = false;
    };

    // RenderCameras calls this with the pointer it was given beside it, so the mode is read while
    // the render is running and not after set-up has had a chance to reset it.
    void KeepPoolStereoMode(void* data)
    {
        *static_cast<int*>(data) = GetRenderBufferManager().GetStereoMode();
    }
}

// The pool's mode is 0 for one view, 1 for a stereo screen, 2 when the device is also in
// single-pass mode 1, and 3 when a VR device asks for it.
TEST_F(CameraRenderStepsFixture, ThePoolsStereoModeFollowsTheScreenAndTheSinglePassMode)
{
    ScopedRecordingGfxDevice device;
    StereoRenderStepsScreen screen;
    // The screen lives on this test's stack, so the fixture's own screen has to be installed again
    // before the test returns.
    SetScreenManager(&screen);
    Camera& camera = MakeCamera("Stereo");
    camera.SetClearFlags(kCameraClearSolidColor);
    RenderTexture* target = ObjectModelTests::NewTestObject<RenderTexture>();
    const struct
    {
        bool stereo;
        int singlePass;
        bool targetTexture;
        int expected;
    } cases[] = {
        {false, 0, false, 0},
        {true, 0, false, 1},
        {true, 1, false, 2},
        // A camera drawing into a texture renders one view.
        {true, 1, true, 0},
    };
    for (const auto& c : cases)
    {
        screen.stereo = c.stereo;
        device->StoreSinglePassStereoMode(c.singlePass);
        // The camera takes its target by instance ID, and 0 means it has none.
        camera.SetTargetTexture(c.targetTexture ? target->GetInstanceID() : 0);
        EXPECT_EQ(c.stereo && !c.targetTexture, camera.IsStereoEnabled());
        // -1 is none of the pool's modes, so a callback that never ran fails the comparison
        // instead of passing as mono.
        int during = -1;
        if (c.targetTexture)
        {
            camera.SetupStereoMode();
            during = GetRenderBufferManager().GetStereoMode();
        }
        else
            GetRenderManager().RenderCameras(0, &KeepPoolStereoMode, &during);
        EXPECT_EQ(c.expected, during) << c.stereo << " " << c.singlePass << " " << c.targetTexture;
        // Set-up leaves the pool mono again.
        camera.SetupCameraForRender(camera.BuildCameraRenderParameters(), 0);
        EXPECT_EQ(0, GetRenderBufferManager().GetStereoMode());
    }
    // A VR device may ask for mode 3 instead.
    struct PoolMode3VRDevice : IVRDevice
    {
        bool AsksForStereoPoolMode3() override { return true; }
    } vr;
    // The VR device is a local too; the one installed before is kept so that it can go back before
    // this one goes out of scope.
    IVRDevice* previousVR = InstalledVRDevice();
    SetVRDevice(&vr);
    screen.stereo = true;
    device->StoreSinglePassStereoMode(1);
    // Single-pass mode 1 alone would give 2, as in the table, so the 3 below shows that the VR
    // device's wish comes first. Clearing the target also frees the camera from the texture
    // destroyed further down.
    camera.SetTargetTexture(0);
    camera.SetupStereoMode();
    EXPECT_EQ(3, GetRenderBufferManager().GetStereoMode());
    SetVRDevice(previousVR);
    device->StoreSinglePassStereoMode(0);
    // SetupStereoMode was called here without the render set-up that makes the pool mono again, so
    // the mode is reset by hand for the tests that follow.
    GetRenderBufferManager().SetStereoMode(0);
    Object::DestroyObject(target);
    SetScreenManager(&m_Screen);
    // The pooled textures belong to this device.
    GetRenderBufferManager().CleanupAll();
}

namespace
{
    // Goes to the render callback as its data: the target is read, and the two viewports are
    // written for the test to check afterwards.
    struct StereoTargetViewports
    {
        RenderTexture* target = nullptr;
        RectInt texture, backBuffer;
    };

    void ActivateTargetsWhileRendering(void* data)
    {
        auto* seen = static_cast<StereoTargetViewports*>(data);
        // Activating a target is what sets the viewport, so each is read right after its own
        // activation. The back buffer comes second, which leaves it active when the callback
        // returns to the render.
        RenderTexture::SetActive(seen->target);
        seen->texture = GetGfxDevice().GetViewport();
        RenderTexture::SetActive(nullptr);
        seen->backBuffer = GetGfxDevice().GetViewport();
    }
}

// While a stereo camera renders, a texture made active gets the camera's part of it; outside a render the whole
// texture.
TEST_F(CameraRenderStepsFixture, StereoTexturesActivatedWhileACameraRendersTakeItsViewport)
{
    ScopedRecordingGfxDevice device;
    StereoRenderStepsScreen screen;
    screen.stereo = true;
    SetScreenManager(&screen);
    Camera& camera = MakeCamera("Stereo");
    camera.SetClearFlags(kCameraClearSolidColor);
    // The right half of the view. On the 64 by 32 texture that gives x = 0.5 * 64 = 32, a width of
    // 32 and the full height of 32.
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    RenderTexture* target = ObjectModelTests::NewTestObject<RenderTexture>();
    target->SetWidth(64);
    target->SetHeight(32);
    StereoTargetViewports seen;
    seen.target = target;
    GetRenderManager().RenderCameras(0, &ActivateTargetsWhileRendering, &seen);
    EXPECT_EQ(RectInt(32, 0, 32, 32), seen.texture);
    EXPECT_EQ(camera.GetScreenViewportRectInt(), seen.backBuffer);

    // The pool is put into a stereo mode by hand, so the one thing missing compared with the
    // render above is a camera that is rendering, and the texture gets its full 64 by 32.
    GetRenderBufferManager().SetStereoMode(1);
    RenderTexture::SetActive(target);
    EXPECT_EQ(RectInt(0, 0, 64, 32), device->GetViewport());
    GetRenderBufferManager().SetStereoMode(0);
    // The target must not be the active texture any more when it is destroyed on the next line.
    RenderTexture::SetActive(nullptr);
    Object::DestroyObject(target);
    SetScreenManager(&m_Screen);
    GetRenderBufferManager().CleanupAll();
}

// A script render gives the device back as it found it (viewport, scissor, the active render texture,
// matrices), unless its flags say the caller keeps the state.
TEST_F(CameraRenderStepsFixture, AScriptRenderPutsTheDeviceStateBackUnlessAskedNotTo)
{
    ScopedRecordingGfxDevice recording;
    GfxDevice& device = recording.Device();
    Camera& camera = MakeCamera("Scripted");
    // A shift of 7 along x is easy to recognise, so reading element (0, 3) is enough to tell
    // whether this view is still set.
    Matrix4x4f view;
    view.SetTranslate(Vector3f(7.0f, 0.0f, 0.0f));
    for (uint32_t flags : {0u, uint32_t(kCameraRenderNoStateSave)})
    {
        SCOPED_TRACE(flags);
        // Making a target active can set a viewport of its own, so it comes before the marker
        // values; afterwards it could overwrite them.
        RenderTexture::SetActive(nullptr);
        device.SetViewport(RectInt(1, 2, 3, 4));
        device.SetScissorRect(RectInt(5, 6, 7, 8));
        device.SetViewMatrix(view);
        camera.ScriptRender(flags);
        // One expectation serves both passes. With no flags all three markers must survive the
        // render; with kCameraRenderNoStateSave all three must be gone, which also proves that the
        // render does change them.
        const bool kept = flags == 0;
        EXPECT_EQ(kept, device.GetViewport() == RectInt(1, 2, 3, 4));
        EXPECT_EQ(kept, device.IsScissorEnabled());
        EXPECT_EQ(kept, device.GetViewMatrix().Get(0, 3) == 7.0f);
        device.DisableScissor();
    }
}

// The device-state record keeps the render manager's current camera and camera stack: restoring it puts
// both back, whatever a render in between left current.
TEST_F(CameraRenderStepsFixture, TheStateRecordPutsTheCurrentCameraAndItsStackBack)
{
    ScopedRecordingGfxDevice device;
    Camera& camera = MakeCamera("Recorded");
    RenderManager& manager = GetRenderManager();
    {
        // Makes the camera and its stack current until the end of this block, so saving and
        // restoring both happen while that stack still exists.
        SingleCameraStackScope scope(camera);
        CameraStackState* const stack = manager.GetCurrentStackState();
        ASSERT_NE(nullptr, stack);
        GfxStateRecord state;
        SaveGfxState(state);
        // Stands in for a render that left something else current. Had the stack been null from
        // the start, this would change nothing and prove nothing, hence the assertion above.
        manager.SetCurrentCamera(nullptr);
        manager.SetCurrentStackState(nullptr);
        RestoreGfxState(state);
        EXPECT_EQ(&camera, manager.GetCurrentCamera());
        EXPECT_EQ(stack, manager.GetCurrentStackState());
    }
}

namespace
{
    // An 8-texel cube render texture for the cameras to render into.
    RenderTexture* MakeCubeTarget()
    {
        // The caller owns the texture and destroys it at the end of its test. Size and dimension
        // are set here, before any camera renders into it.
        RenderTexture* cube = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        cube->AwakeFromLoad(4);
        cube->SetWidth(8);
        cube->SetHeight(8);
        cube->SetDimension(kTexDimCUBE);
        return cube;
    }

    // Shared with the callback, which has no data pointer to count through, so a test must zero it
    // before each render it wants to measure.
    int s_CanvasRenders = 0;
    void CountCanvasRender(Camera&)
    {
        ++s_CanvasRenders;
    }
}

// Each face of a stereo panorama eye runs the canvas callbacks after it renders, as a script render
// does before it renders; a mono cube map runs none, and a preview camera never does.
TEST_F(CameraRenderStepsFixture, CanvasCallbacksRunAfterEachPanoramaFaceAndNeverForAPreviewCamera)
{
    ScopedRecordingGfxDevice device;
    Shader* blit = MakeBuiltinShader(kBuiltinShaderBlitCopy).CreateShader();
    RenderTexture* cube = MakeCubeTarget();
    Camera& camera = MakeCamera("Panorama");
    GlobalCallbacks::Get().canvasCameraRender.Register(&CountCanvasRender);
    struct Case
    {
        // Eyes 0 and 1 are the two panorama eyes and 2 is a mono cube map. The preview row uses a
        // panorama eye, so its zero comes from the camera type and not from the eye.
        int32_t type;
        int eye;
        int cubeRuns, scriptRuns;
    } cases[] = {{kCameraTypeGame, 0, 3, 1}, {kCameraTypeGame, 1, 3, 1}, {kCameraTypeGame, 2, 0, 1},
        {kCameraTypePreview, 1, 0, 0}};
    for (const Case& c : cases)
    {
        camera.SetCameraType(c.type);
        s_CanvasRenders = 0;
        // The mask picks faces 0, 2 and 4, so callbacks that run once for each rendered face give
        // 3, not 6.
        EXPECT_TRUE(camera.RenderToCubemap(cube, (1 << 0) | (1 << 2) | (1 << 4), 1, c.eye));
        EXPECT_EQ(c.cubeRuns, s_CanvasRenders) << "type " << c.type << " eye " << c.eye;
        s_CanvasRenders = 0;
        camera.ScriptRender(0);
        EXPECT_EQ(c.scriptRuns, s_CanvasRenders) << "type " << c.type;
    }
    // The callback list is global, so an entry left in it would still be called by renders in
    // later tests.
    GlobalCallbacks::Get().canvasCameraRender.Unregister(&CountCanvasRender);
    Object::DestroyObject(cube);
    GetRenderBufferManager().CleanupAll();
    // The kept blit materials go before the shader they were made with is destroyed.
    ImageFilters::ClearBlitMaterials();
    Object::DestroyObject(blit);
}

// A cube map rendered outside a frame begins one and leaves it open for the frame's rendering to end.
TEST_F(CameraRenderStepsFixture, ACubeMapRenderedOutsideAFrameLeavesTheFrameItBeganOpen)
{
    ScopedRecordingGfxDevice device;
    Shader* blit = MakeBuiltinShader(kBuiltinShaderBlitCopy).CreateShader();
    RenderTexture* cube = MakeCubeTarget();
    Camera& camera = MakeCamera("Outside A Frame");
    GfxDevice& gfx = GetGfxDevice();
    // The device may already be inside a frame after set-up, and then the cube map would have no
    // frame to begin.
    if (gfx.IsInsideFrame())
        gfx.EndFrame();
    EXPECT_TRUE(camera.RenderToCubemap(cube, 1));
    EXPECT_TRUE(gfx.IsInsideFrame());
    // An empty mask renders no face, yet it still succeeds and must not close the frame that is
    // open.
    EXPECT_TRUE(camera.RenderToCubemap(cube, 0));
    EXPECT_TRUE(gfx.IsInsideFrame());
    // No frame rendering follows in this test, so it ends the frame itself before the clean-up.
    gfx.EndFrame();
    Object::DestroyObject(cube);
    GetRenderBufferManager().CleanupAll();
    ImageFilters::ClearBlitMaterials();
    Object::DestroyObject(blit);
}

namespace
{
    // Where the camera's own callbacks destroy it: its first OnPreCull, or its canvas callbacks.
    int s_Culls = 0;
    // A test arms one of these for a single render and clears both right after, so that clean-up
    // cannot set off another destruction.
    bool s_DestroyInCull = false, s_DestroyInCanvas = false;
    void CountCullsAndDestroy(const char* method, Camera& camera)
    {
        // The order of the conditions matters: every OnPreCull is counted, whether or not
        // destruction is armed, and only the first one can destroy the camera.
        if (std::string(method) == "FireOnPreCull" && ++s_Culls == 1 && s_DestroyInCull)
            DestroyObjectHighLevel(&camera.GetGameObject());
    }
    void DestroyInCanvasRender(Camera& camera)
    {
        if (s_DestroyInCanvas)
            DestroyObjectHighLevel(&camera.GetGameObject());
    }
}

// A camera its callbacks destroy while it renders a cube map renders no further face, and the cube map
// reports the failure; one destroyed by Camera.Render's canvas callbacks is not culled.
TEST_F(CameraRenderStepsFixture, ACameraDestroyedByItsCallbacksRendersNoFurtherCubeFace)
{
    ScopedRecordingGfxDevice device;
    Shader* blit = MakeBuiltinShader(kBuiltinShaderBlitCopy).CreateShader();
    RenderTexture* cube = MakeCubeTarget();
    Camera::SetScriptEventHook(&CountCullsAndDestroy);
    GlobalCallbacks::Get().canvasCameraRender.Register(&DestroyInCanvasRender);
    // The counts tell when the camera died. A panorama runs its canvas callbacks after a face, so
    // that face was culled: 1. Camera.Render runs them before it culls: 0. The mono row dies
    // inside its first cull, which is itself counted: 1.
    const struct
    {
        const char* what;
        bool inCull, inCanvas;
        int eye;  // -1: Camera.Render
        int culls;
    } cases[] = {
        {"OnPreCull of a mono cube's first face", true, false, 2, 1},
        {"canvas callbacks of a panorama's first face", false, true, 0, 1},
        {"canvas callbacks of Camera.Render", false, true, -1, 0},
    };
    for (const auto& c : cases)
    {
        // Each row needs a camera of its own, since the render is meant to destroy it together
        // with its object.
        GameObject& go = CreateGameObject("Doomed", "Transform", "Camera", nullptr);
        Camera& camera = *go.QueryComponent<Camera>();
        // Taken while the camera is alive: after the render the references to it and to its object
        // may be dead, and only the ID can still be asked about.
        const int32_t id = camera.GetInstanceID();
        s_Culls = 0;
        s_DestroyInCull = c.inCull;
        s_DestroyInCanvas = c.inCanvas;
        // Mask 63 asks for all six faces, so a count of 1 shows that the other five were left out.
        // The script render has no result to check.
        if (c.eye < 0)
            camera.ScriptRender(0);
        else
            EXPECT_FALSE(camera.RenderToCubemap(cube, 63, 1, c.eye)) << c.what;
        s_DestroyInCull = s_DestroyInCanvas = false;
        EXPECT_FALSE(Camera::IsAlive(id)) << c.what;
        EXPECT_EQ(c.culls, s_Culls) << c.what;
        // Reached with a live camera only when an expectation has failed. In the normal case the
        // object is already gone and must not be touched.
        if (Camera::IsAlive(id))
            DestroyObjectHighLevel(&go);
    }
    GlobalCallbacks::Get().canvasCameraRender.Unregister(&DestroyInCanvasRender);
    Camera::SetScriptEventHook(nullptr);
    Object::DestroyObject(cube);
    GetRenderBufferManager().CleanupAll();
    ImageFilters::ClearBlitMaterials();
    Object::DestroyObject(blit);
}

namespace
{
    // Lets a test lose the device and get it back by changing one flag.
    class LosableDevice : public RecordingGfxDevice
    {
    public:
        bool IsValidState() override { return valid; }
        bool valid = true;
    };
}

// The sky's sphere buffer is kept between draws, and let go after a draw on a lost device.
TEST_F(CameraRenderStepsFixture, TheSkySphereBufferGoesWithALostDevice)
{
    LosableDevice* device = LUDEX_NEW(LosableDevice, kMemGfxDevice)();
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    Shader* onePass = MakeBuiltinShader(kBuiltinShaderBlitCopy).CreateShader();
    Material* sky = Material::CreateMaterial(onePass, 0);
    // Two draws on a valid device with one buffer made and none deleted: the second draw reuses
    // what the first one built.
    DrawSkyboxSphere(*sky);
    DrawSkyboxSphere(*sky);
    EXPECT_EQ(1u, device->CountOf("CreateBuffer"));
    EXPECT_EQ(0u, device->CountOf("DeleteBuffer"));
    // The draw made in this state is the one that lets the buffer go. Nothing replaces it until
    // the next draw, which brings the total of buffers made to 2.
    device->valid = false;
    DrawSkyboxSphere(*sky);
    EXPECT_EQ(1u, device->CountOf("DeleteBuffer"));
    device->valid = true;
    DrawSkyboxSphere(*sky);
    EXPECT_EQ(2u, device->CountOf("CreateBuffer")) << "made again";
    // The buffer is kept outside the device but belongs to it, so it is released while the device
    // still exists.
    ReleaseSkyboxBuffers();
    Object::DestroyObject(sky);
    Object::DestroyObject(onePass);
    DestroyGfxDevice();
}

namespace
{
    class DrawCountingDevice : public RecordingGfxDevice
    {
    public:
        // Counts the draw and does not pass it on to the base device; only the number of draws
        // matters here.
        void DrawBuffers(GfxBuffer*, GfxBuffer* const*, const uint32_t*, int, const DrawBuffersRange*, int,
            VertexDeclaration*) override
        {
            ++draws;
        }
        size_t draws = 0;
    };
}

// A sky that is not six-sided draws, for the camera too, only its ALWAYS, VERTEX and FORWARDBASE
// passes.
TEST_F(CameraRenderStepsFixture, TheCamerasSkySphereDrawsOnlyTheSkysUnlitPasses)
{
    DrawCountingDevice* device = LUDEX_NEW(DrawCountingDevice, kMemGfxDevice)();
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    Camera& camera = MakeCamera("Sky Passes");
    // A null light mode leaves the pass without a tag, which counts as ALWAYS. Each shader is
    // expected to draw once or not at all, according to its pass's light mode.
    const struct
    {
        const char* lightMode;
        size_t draws;
    } cases[] = {{nullptr, 1}, {"Vertex", 1}, {"ForwardBase", 1}, {"ShadowCaster", 0}, {"Meta", 0}};
    for (const auto& c : cases)
    {
        // The tag has to be in the parsed form before CreateShader builds the shader from it, so
        // each row writes a shader of its own.
        ShaderFixtureWriter writer = MakeBuiltinShader(kBuiltinShaderBlitCopy);
        if (c.lightMode != nullptr)
            writer.GetParsedForm().m_SubShaders[0].m_Passes[0].m_State.m_Tags["LightMode"] = c.lightMode;
        Shader* shader = writer.CreateShader();
        Material* sky = Material::CreateMaterial(shader, 0);
        // The device's counter runs on through all rows, so a row looks at the difference across
        // its own draw.
        const size_t before = device->draws;
        DrawSkybox(sky, camera);
        EXPECT_EQ(c.draws, device->draws - before) << (c.lightMode ? c.lightMode : "(none)");
        Object::DestroyObject(sky);
        Object::DestroyObject(shader);
    }
    ReleaseSkyboxBuffers();
    DestroyGfxDevice();
}

namespace
{
    std::vector<std::string> s_ScriptEvents;
    // Keeps the names in the order they fire, so one comparison checks which callbacks ran, how
    // often and in what order.
    void RecordScriptEvent(const char* method, Camera&)
    {
        s_ScriptEvents.push_back(method);
    }
}

// A script render with a replacement shader culls with it, so the halos and flares are left out, and
// calls no render callbacks; without one both run.
TEST_F(CameraRenderStepsFixture, AScriptRenderWithAReplacementShaderSkipsTheFlaresAndTheRenderCallbacks)
{
    ScopedRecordingGfxDevice recording;
    Camera& camera = MakeCamera("Replaced");
    Camera::SetScriptEventHook(&RecordScriptEvent);
    const auto has = [](int event) {
        return std::find(s_RenderStepEvents.begin(), s_RenderStepEvents.end(), event) != s_RenderStepEvents.end();
    };
    // The cast gives both list entries the same pointer type; a bare nullptr would leave the
    // loop's list without a single type to deduce.
    for (Shader* replacement : {static_cast<Shader*>(nullptr), m_Shader})
    {
        SCOPED_TRACE(replacement != nullptr);
        s_RenderStepEvents.clear();
        s_ScriptEvents.clear();
        camera.ScriptRender(0, replacement, "RenderType");
        const bool callbacks = replacement == nullptr;
        EXPECT_EQ(callbacks, has(kCameraEventBeforeHaloAndLensFlares));
        EXPECT_EQ(callbacks, has(kCameraEventAfterHaloAndLensFlares));
        // Seen in both passes, this event shows that the replacement render ran to its end, so the
        // flare events are not missing merely because it stopped early.
        EXPECT_TRUE(has(kCameraEventAfterEverything));
        // OnPreCull belongs to culling, which a replacement render still does, so it fires in both
        // passes; only the two callbacks around the drawing drop out.
        const std::vector<std::string> expected = callbacks
            ? std::vector<std::string>{"FireOnPreCull", "FireOnPreRender", "FireOnPostRender"}
            : std::vector<std::string>{"FireOnPreCull"};
        EXPECT_EQ(expected, s_ScriptEvents);
    }
    Camera::SetScriptEventHook(nullptr);
}

// SetupSkyboxSun is called directly three times with the same light: before, during and after a
// probe capture. Only the capture scope differs, so it alone explains the change in the middle.
TEST_F(CameraRenderStepsFixture, TheSkysSunIsTheMainLightExceptWhileAReflectionProbeCaptures)
{
    ScopedRecordingGfxDevice device;
    Camera& camera = MakeCamera("Sun Sky");
    GameObject& sunObject = CreateGameObject("Sun", "Transform", "Light", nullptr);
    Light& sun = *sunObject.QueryComponent<Light>();
    sun.GetWritableData().m_Type = kLightDirectional;
    sun.SetColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    sun.SetIntensity(1.0f);
    int position = -1, color = -1;
    FindBuiltinVector("_WorldSpaceLightPos0", &position);
    FindBuiltinVector("_LightColor0", &color);
    ASSERT_GE(position, 0);
    ASSERT_GE(color, 0);
    // A reference into the device, not a copy, so each check below reads what the latest
    // SetupSkyboxSun wrote.
    const BuiltinShaderParamValues& values = device->GetBuiltinParamValues();

    // Shining straight down, the light puts the sun overhead.
    sunObject.QueryComponent<Transform>()->SetLocalRotation(EulerToQuaternion(Vector3f(1.5707964f, 0, 0), 0));
    // The light has just been turned, and this hands the changed transform to the light manager;
    // without it the sun could be set up from the old direction.
    GetLightManager().UpdateChangedTransforms();
    SetupSkyboxSun(camera, GetGfxDevice());
    // A quarter turn about x takes the light's forward z axis to (0, -1, 0). The sun vector points
    // back towards the light, so its y is 1.
    EXPECT_NEAR(1.0f, values.GetVectorParam(position).y, 1e-5f);
    EXPECT_GT(values.GetVectorParam(color).x, 0.0f);
    {
        // The capture lasts as long as this object does, up to the closing brace. Within it the
        // sun falls back to the z axis direction used when there is no light, with a black colour.
        ProbeRenderScope capturing;
        SetupSkyboxSun(camera, GetGfxDevice());
        EXPECT_EQ(Vector4f(0, 0, -1, 0), values.GetVectorParam(position));
        EXPECT_EQ(Vector4f(0, 0, 0, 0), values.GetVectorParam(color));
    }
    SetupSkyboxSun(camera, GetGfxDevice());
    EXPECT_NEAR(1.0f, values.GetVectorParam(position).y, 1e-5f) << "the sun is back after the capture";
    DestroyObjectHighLevel(&sunObject);
}

namespace
{
    std::vector<Matrix4x4f> s_FaceViews;
    // OnPreCull fires for each face once its view is set on the camera, so this gives one matrix
    // for each rendered face, in rendering order.
    void RecordFaceView(const char* method, Camera& camera)
    {
        if (std::string(method) == "FireOnPreCull")
            s_FaceViews.push_back(camera.GetWorldToCameraMatrix());
    }
}

// A panorama eye's faces turn with the camera: each view is the face rotation times the inverse of the
// camera's position and rotation, neither flipped nor scaled by its transform; a mono cube's faces only
// move with the camera.
TEST_F(CameraRenderStepsFixture, PanoramaFacesTurnWithTheCameraAndMonoFacesOnlyMoveWithIt)
{
    ScopedRecordingGfxDevice device;
    Shader* blit = MakeBuiltinShader(kBuiltinShaderBlitCopy).CreateShader();
    RenderTexture* cube = MakeCubeTarget();
    Camera& camera = MakeCamera("Turned");
    Transform& transform = *camera.GetGameObjectPtr()->QueryComponent<Transform>();
    const Vector3f position(1.0f, 2.0f, 3.0f);
    const Quaternionf rotation = AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 0.5f);
    transform.SetPositionAndRotation(position, rotation);
    // The views expected below contain no scale, so a view built from the whole transform would be
    // off by this factor of 2 and fail.
    transform.SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    Camera::SetScriptEventHook(&RecordFaceView);
    // In rising order, to match the order in which the faces are rendered: s_FaceViews[i] is
    // compared with faces[i].
    const int faces[2] = {0, 4};
    for (int eye : {0, 2})
    {
        s_FaceViews.clear();
        {
            LogCapture quiet;  // no panorama shader here
            EXPECT_TRUE(camera.RenderToCubemap(cube, (1 << faces[0]) | (1 << faces[1]), 1, eye));
        }
        ASSERT_EQ(2u, s_FaceViews.size()) << "eye " << eye;
        // What the two kinds of cube do not share. Eye 0 undoes both position and rotation; the
        // mono cube only shifts the world by (-1, -2, -3), so the camera's turn of 0.5 radians
        // must leave no trace in its views.
        Matrix4x4f base;
        if (eye == 0)
            base.SetTRInverse(position, rotation);
        else
            base.SetTranslate(-position);
        for (int i = 0; i < 2; ++i)
        {
            Matrix4x4f expected;
            MultiplyMatrices4x4(GetCubeFaceRotation(faces[i]), base, expected);
            for (int k = 0; k < 16; ++k)
                EXPECT_NEAR(expected.GetPtr()[k], s_FaceViews[i].GetPtr()[k], 1e-5f)
                    << "eye " << eye << " face " << faces[i] << " element " << k;
        }
    }
    Camera::SetScriptEventHook(nullptr);
    Object::DestroyObject(cube);
    GetRenderBufferManager().CleanupAll();
    ImageFilters::ClearBlitMaterials();
    Object::DestroyObject(blit);
}

namespace
{
    std::vector<std::pair<int, int>> s_StereoAtEvent;

    // Pairs each event with the device's single-pass mode at that moment, since the mode has
    // changed again by the time the render returns.
    void RecordSinglePassAtEvent(Camera&, int event, ShaderPassContext&)
    {
        s_StereoAtEvent.emplace_back(event, GetGfxDevice().GetSinglePassStereo());
    }
}

// In a single-pass render the stereo target spans the whole after-drawing step: the flare events,
// the final image-effect events and what runs between them see both eyes at once.
TEST_F(CameraRenderStepsFixture, TheStepsAfterDrawingOfASinglePassRenderRunOnTheStereoTarget)
{
    ScopedRecordingGfxDevice recording;
    Camera& camera = MakeCamera("Paired");
    // Global to all cameras, so it is removed straight after the render; the log is emptied first
    // because it outlives the test.
    Camera::SetRenderEventExecutor(&RecordSinglePassAtEvent);
    s_StereoAtEvent.clear();
    {
        // Render draws from these results, so culling has to fill them first.
        CameraCullResults results;
        camera.CullForFrame(results);
        camera.Render(results, kCameraRenderForce | kCameraRenderStereoInstanced);
    }
    Camera::SetRenderEventExecutor(nullptr);
    std::vector<std::pair<int, int>> steps;
    // Events from the earlier drawing steps are recorded as well. Dropping them keeps the
    // comparison to the five events around the after-drawing step, still in the order they ran.
    for (const auto& entry : s_StereoAtEvent)
        if (entry.first == kCameraEventBeforeHaloAndLensFlares || entry.first == kCameraEventAfterHaloAndLensFlares ||
            entry.first == kCameraEventBeforeImageEffects || entry.first == kCameraEventAfterImageEffects ||
            entry.first == kCameraEventAfterEverything)
            steps.push_back(entry);
    // Mode 2 holds from the first flare event to the last image-effect event. By AfterEverything
    // the stereo target has been left, so the mode is 0, and it must still be 0 on the device
    // after the render.
    const std::vector<std::pair<int, int>> expected = {{kCameraEventBeforeHaloAndLensFlares, 2},
        {kCameraEventAfterHaloAndLensFlares, 2}, {kCameraEventBeforeImageEffects, 2},
        {kCameraEventAfterImageEffects, 2}, {kCameraEventAfterEverything, 0}};
    EXPECT_EQ(expected, steps);
    EXPECT_EQ(0, GetGfxDevice().GetSinglePassStereo());
    GetRenderBufferManager().CleanupAll();
}
