// A camera with a target texture draws into that texture on the OpenGL ES device, within its
// viewport, and leaves the back buffer as it was.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/Shader.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    // Alpha is left out, so a test that lists these pixels says nothing about the alpha channel.
    // Rows count in the same direction as viewport and scissor rectangles, so y = 0 is the lowest
    // row.
    struct CameraTargetPixel
    {
        int x, y;
        uint8_t r, g, b;
    };

    // Compares only the listed pixels, as non-fatal checks, so one run reports each wrong channel.
    // The width must be that of the area that was read and the coordinates must lie inside it,
    // because nothing here checks the index against the buffer.
    void ExpectCameraTargetPixels(const std::vector<uint8_t>& pixels, int width,
        std::initializer_list<CameraTargetPixel> expected, const char* what)
    {
        for (const CameraTargetPixel& p : expected)
        {
            // Four bytes per pixel, rows one after another: pixel (8, 1) in a picture 16 wide
            // starts at byte (1 * 16 + 8) * 4 = 96.
            const size_t at = (size_t(p.y) * size_t(width) + size_t(p.x)) * 4;
            EXPECT_EQ(p.r, pixels[at + 0]) << what << " at " << p.x << "," << p.y;
            EXPECT_EQ(p.g, pixels[at + 1]) << what << " at " << p.x << "," << p.y;
            EXPECT_EQ(p.b, pixels[at + 2]) << what << " at " << p.x << "," << p.y;
        }
    }
}

// Three colours tell who wrote a pixel: green is the back buffer's own clear, blue the texture's
// own clear, red the camera's background. Both surfaces are painted before the camera exists, so
// any red is the camera's work and any lost blue or green is damage.
TEST_F(GfxDeviceGLESTest, CameraWithTargetTextureClearsItsViewportInTheTexture)
{
    ObjectModelTests::EnsureObjectModelStarted();
    constexpr int kBack = 32;
    RenderSurfaceHandle backColor = m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), kBack, kBack, 1, 1,
        -1, 2, 8, 0);
    RenderSurfaceHandle backDepth = m_Device->CreateRenderDepthSurface(0, kBack, kBack, 1, 1, 2, 2, 0);
    m_Surfaces.push_back(backColor);
    m_Surfaces.push_back(backDepth);
    // From here on, having no active render texture means drawing into these two surfaces, which
    // the checks through ReadPixels rely on.
    m_Device->SetBackBufferColorDepthSurface(backColor.object, backDepth.object);

    RenderTexture* rt = static_cast<RenderTexture*>(
        Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    rt->AwakeFromLoad(4);
    // The size differs from the back buffer's 32 x 32 and the sides are unequal, so a viewport
    // computed from the wrong surface or with swapped axes would put the red edge in the wrong
    // column.
    rt->SetWidth(16);
    rt->SetHeight(8);
    ASSERT_TRUE(RenderTexture::SetActive(rt));
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    ASSERT_TRUE(RenderTexture::SetActive(nullptr));
    // The viewport is set by hand after the switch back, so that the green clear does not depend
    // on what activating the smaller texture left behind.
    m_Device->SetViewport(RectInt(0, 0, kBack, kBack));
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);

    GameObject& go = CreateGameObject("Target Camera", "Transform", "Camera", nullptr);
    Camera& camera = *go.QueryComponent<Camera>();
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(1, 0, 0, 1));
    // The right half of the 16 x 8 texture: columns 0.5 * 16 = 8 to 15, all 8 rows.
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0, 0.5f, 1));
    // Setting the target moves the camera from the on-screen list to the off-screen one, and the
    // next two checks need that move. They also need no other live camera in either list.
    camera.SetTargetTexture(rt->GetInstanceID());
    ASSERT_EQ(1u, GetRenderManager().GetOffScreenCameraIDs().size());
    EXPECT_TRUE(GetRenderManager().GetOnScreenCameraIDs().empty());

    GetRenderManager().RenderCameras(0);  // no on-screen camera: nothing drawn
    GetRenderManager().RenderOffscreenCameras();
    // The off-screen pass must end with the back buffer active again; the read of the back buffer
    // below depends on it too.
    EXPECT_EQ(nullptr, RenderTexture::GetActiveFromDevice(0));
    m_Device->EndFrame();

    ExpectCameraTargetPixels(ReadPixels(kBack, kBack), kBack, {{1, 1, 0, 255, 0}, {30, 30, 0, 255, 0}}, "back buffer");
    ASSERT_TRUE(RenderTexture::SetActive(rt));
    // Columns 7 and 8 lie on either side of the viewport's left edge, so an error of a single
    // pixel shows. (15, 7) is the texture's last pixel.
    ExpectCameraTargetPixels(ReadPixels(16, 8), 16,
        {{1, 1, 0, 0, 255}, {7, 6, 0, 0, 255}, {8, 1, 255, 0, 0}, {15, 7, 255, 0, 0}}, "target");
    RenderTexture::SetActive(nullptr);

    // The camera goes before its texture: destroying a texture that an enabled camera still
    // targets logs an error.
    DestroyObjectHighLevel(&go);
    Object::DestroyObject(rt);
}

namespace
{
    // Gives a texture with its size set but without asking for its surfaces. A test either
    // activates it or calls Create itself, and has to destroy it with Object::DestroyObject.
    RenderTexture* MakeCameraTargetGLES(int width, int height)
    {
        RenderTexture* rt = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        rt->AwakeFromLoad(4);
        rt->SetWidth(width);
        rt->SetHeight(height);
        return rt;
    }
}

// Explicit target buffers get the frame; releasing their texture warns and puts the camera back
// on the back buffer. Destroying a target texture takes it from the camera, with an error only
// for an enabled camera.
TEST_F(GfxDeviceGLESTest, CameraTargetBuffersGetTheFrameAndReleasedTexturesLeaveTheCamera)
{
    ObjectModelTests::EnsureObjectModelStarted();
    constexpr int kSize = 8;
    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kSize, kSize));
    RenderTexture* rt = MakeCameraTargetGLES(kSize, kSize);
    // The surfaces are handed to the camera before the texture has ever been active, so it is
    // created explicitly here.
    ASSERT_TRUE(rt->Create(false));
    GameObject& go = CreateGameObject("Buffers Camera", "Transform", "Camera", nullptr);
    Camera& camera = *go.QueryComponent<Camera>();
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(1, 0, 0, 1));
    RenderSurfaceBase* color = rt->GetColorSurface();
    // The texture goes in beside its surfaces, and the release below expects the camera to let go
    // of them when that texture is released.
    camera.SetTargetBuffers(1, &color, rt->GetDepthSurface(), &rt);
    // No texture is active at this point, so the green lands in the back buffer.
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);

    // Unlike a camera with a target texture, one with explicit buffers is drawn by the on-screen
    // pass.
    GetRenderManager().RenderCameras(0);
    ExpectCameraTargetPixels(ReadPixels(kSize, kSize), kSize, {{1, 1, 0, 255, 0}}, "back buffer");
    ASSERT_TRUE(RenderTexture::SetActive(rt));
    ExpectCameraTargetPixels(ReadPixels(kSize, kSize), kSize, {{1, 1, 255, 0, 0}, {6, 6, 255, 0, 0}}, "buffers");
    RenderTexture::SetActive(nullptr);

    {
        // The capture covers the release alone, so the count of one message is about nothing else.
        // The count is a fatal check because the first entry is read right after it.
        LogCapture log;
        rt->Release();
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ("Releasing a render texture which is being used as a camera target (via Camera.SetTargetBuffers) "
                  "for camera with name 'Buffers Camera'.",
            log.Entries()[0].message);
        // Null surfaces stand for the back buffer, which is where the camera now draws.
        EXPECT_EQ(nullptr, camera.GetTargetColorBuffer(0));
        EXPECT_EQ(nullptr, camera.GetTargetDepthBuffer());
    }

    // A target texture destroyed: an error for the enabled camera, silence for a disabled one.
    GameObject& other = CreateGameObject("Disabled Camera", "Transform", "Camera", nullptr);
    Camera& disabled = *other.QueryComponent<Camera>();
    // Release gave up the surfaces, but the texture object is still alive and its instance ID can
    // be set as a target again.
    camera.SetTargetTexture(rt->GetInstanceID());
    disabled.SetTargetTexture(rt->GetInstanceID());
    disabled.SetEnabled(false);
    // Counted after the second camera is disabled, so it holds the enabled one but not the
    // disabled one. The last check expects it to fall by exactly one, although both cameras lose
    // their target.
    const size_t offScreen = GetRenderManager().GetOffScreenCameraIDs().size();
    camera.SetTargetTexture(rt->GetInstanceID());  // the same again: nothing moves
    EXPECT_EQ(offScreen, GetRenderManager().GetOffScreenCameraIDs().size());
    {
        LogCapture log;
        // Two cameras hold this texture, yet only one message is expected: the disabled camera
        // loses its target silently.
        Object::DestroyObject(rt);
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ("Releasing render texture that is set as Camera.targetTexture!", log.Entries()[0].message);
    }
    EXPECT_EQ(0, camera.GetTargetTextureID());
    EXPECT_EQ(0, disabled.GetTargetTextureID());
    EXPECT_EQ(offScreen - 1, GetRenderManager().GetOffScreenCameraIDs().size()) << "back on the screen";

    DestroyObjectHighLevel(&other);
    DestroyObjectHighLevel(&go);
}

// A first camera that keeps what is there (depth-only clear) while drawing into its stack's
// intermediate starts from a copy of the back buffer, so the final copy keeps the picture.
TEST_F(GfxDeviceGLESTest, ADepthOnlyCameraOnAnIntermediateStartsFromTheTargetsPicture)
{
    ObjectModelTests::EnsureObjectModelStarted();
    constexpr int kSize = 8;
    ScopedScreenGLES screen(kSize, kSize);
    // The shader has to exist before the first copy between target and intermediate. It is
    // destroyed last, after the blit materials have been cleared.
    Shader* blit = MakeBuiltinShader(kBuiltinShaderBlitCopy).CreateShader();
    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kSize, kSize));
    // Nothing in the scene draws, so the blue read at the end can only be this picture, copied
    // into the intermediate and back again.
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    GameObject& go = CreateGameObject("Keeping Camera", "Transform", "Camera", nullptr);
    Camera& camera = *go.QueryComponent<Camera>();
    camera.SetClearFlags(kCameraClearDepthOnly);
    // Forces the intermediate even though nothing else about this camera asks for one. With a
    // depth-only clear its colour would be undefined without the first copy.
    camera.SetForceIntoRT(true);

    LogCapture log;
    GetRenderManager().RenderCameras(0);
    EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);
    EXPECT_EQ(nullptr, RenderTexture::GetActiveFromDevice(0));
    ExpectCameraTargetPixels(ReadPixels(kSize, kSize), kSize, {{1, 1, 0, 0, 255}, {6, 6, 0, 0, 255}}, "back buffer");

    DestroyObjectHighLevel(&go);
    // The intermediates are freed once the camera is gone, so that none is carried over into
    // another test.
    GetRenderBufferManager().CleanupAll();
    ImageFilters::ClearBlitMaterials();
    Object::DestroyObject(blit);
}

// A camera on part of the screen draws into an intermediate of its own pixel size: it clears and
// draws over the whole intermediate, which then lands on its part of the screen.
TEST_F(GfxDeviceGLESTest, ACameraOnPartOfTheScreenDrawsOverItsWholeIntermediate)
{
    ObjectModelTests::EnsureObjectModelStarted();
    constexpr int kWidth = 16, kHeight = 8;
    ScopedScreenGLES screen(kWidth, kHeight);
    Shader* blit = MakeBuiltinShader(kBuiltinShaderBlitCopy).CreateShader();
    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kWidth, kHeight));
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    GameObject& go = CreateGameObject("Right Camera", "Transform", "Camera", nullptr);
    Camera& camera = *go.QueryComponent<Camera>();
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(1, 0, 0, 1));
    // On the 16 x 8 screen this is columns 8 to 15, so the intermediate is 8 x 8 with columns 0 to
    // 7. Applying the screen's offset of 8 inside it as well would put the clear wholly outside.
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0, 0.5f, 1));
    camera.SetForceIntoRT(true);

    LogCapture log;
    GetRenderManager().RenderCameras(0);
    EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);
    // Columns 7 and 8 again straddle the edge: the copy to the screen must start at 8 and leave
    // the green left half alone.
    ExpectCameraTargetPixels(ReadPixels(kWidth, kHeight), kWidth,
        {{1, 1, 0, 255, 0}, {7, 6, 0, 255, 0}, {8, 1, 255, 0, 0}, {15, 6, 255, 0, 0}}, "back buffer");

    DestroyObjectHighLevel(&go);
    GetRenderBufferManager().CleanupAll();
    ImageFilters::ClearBlitMaterials();
    Object::DestroyObject(blit);
}

// An HDR camera on the lower half of an LDR target texture keeps (depth-only clear) the picture of
// that half: its intermediate starts from the rows it covers, and the upper half is left as it was.
TEST_F(GfxDeviceGLESTest, AKeepingCameraOnPartOfItsTargetStartsFromThePictureItCovers)
{
    ObjectModelTests::EnsureObjectModelStarted();
    constexpr int kSize = 8;
    ScopedScreenGLES screen(kSize, kSize);
    // The tier settings are read through this manager, so it must be present before the next line.
    // At the end the saved value goes back first and the manager is removed after that.
    GraphicsSettings* settings = AddManagerIfMissingGLES(GetGraphicsSettingsPtr(), kGraphicsSettings);
    const bool savedHDR = GetGraphicsSettings().GetActiveTierSettings().useHDR;
    // HDR is switched on both here and on the camera, which gives the camera an intermediate in
    // another format than its target.
    GetGraphicsSettings().GetActiveTierSettings().useHDR = true;
    Shader* blit = MakeBuiltinShader(kBuiltinShaderBlitCopy).CreateShader();
    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kSize, kSize));
    RenderTexture* rt = MakeCameraTargetGLES(kSize, kSize);
    ASSERT_TRUE(RenderTexture::SetActive(rt));
    m_Device->SetViewport(RectInt(0, 0, kSize, kSize));
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);  // lower half blue
    // In OpenGL a clear ignores the viewport but respects the scissor, so the scissor is what
    // limits the red to rows 4 to 7.
    m_Device->SetScissorRect(RectInt(0, 4, kSize, 4));
    m_Device->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);  // upper half red
    m_Device->DisableScissor();
    // Checks the starting picture itself, so that a failure after rendering cannot come from the
    // preparation.
    ExpectCameraTargetPixels(ReadPixels(kSize, kSize), kSize,
        {{1, 1, 0, 0, 255}, {6, 2, 0, 0, 255}, {1, 5, 255, 0, 0}, {6, 6, 255, 0, 0}}, "before");
    RenderTexture::SetActive(nullptr);

    GameObject& go = CreateGameObject("Lower Camera", "Transform", "Camera", nullptr);
    Camera& camera = *go.QueryComponent<Camera>();
    camera.SetClearFlags(kCameraClearDepthOnly);
    camera.SetHDR(true);
    // Rows 0 to 3 of the target. An intermediate filled from the whole picture or from the wrong
    // rows would bring red into the blue half.
    camera.SetNormalizedViewportRect(Rectf(0, 0, 1, 0.5f));
    camera.SetTargetTexture(rt->GetInstanceID());
    LogCapture log;
    GetRenderManager().RenderOffscreenCameras();
    EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);

    // The copy back covers only the viewport: the upper half keeps its pixels.
    ASSERT_TRUE(RenderTexture::SetActive(rt));
    ExpectCameraTargetPixels(ReadPixels(kSize, kSize), kSize,
        {{1, 1, 0, 0, 255}, {6, 2, 0, 0, 255}, {1, 5, 255, 0, 0}, {6, 6, 255, 0, 0}}, "target");
    RenderTexture::SetActive(nullptr);

    DestroyObjectHighLevel(&go);
    Object::DestroyObject(rt);
    GetRenderBufferManager().CleanupAll();
    ImageFilters::ClearBlitMaterials();
    Object::DestroyObject(blit);
    GetGraphicsSettings().GetActiveTierSettings().useHDR = savedHDR;
    RemoveManagerGLES(settings, kGraphicsSettings);
}

// Camera.Render from a script puts back the caller's target, viewport and scissor, unless told not to.
TEST_F(GfxDeviceGLESTest, AScriptRenderLeavesTheDeviceAsItFoundItUnlessToldNotTo)
{
    ObjectModelTests::EnsureObjectModelStarted();
    constexpr int kSize = 8;
    ScopedScreenGLES screen(kSize, kSize);
    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kSize, kSize));
    RenderTexture* callers = MakeCameraTargetGLES(kSize, kSize);
    GameObject& go = CreateGameObject("Scripted Camera", "Transform", "Camera", nullptr);
    Camera& camera = *go.QueryComponent<Camera>();
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(1, 0, 0, 1));
    // The state is set afresh in each pass, because the second one gives no promise about what it
    // leaves behind.
    for (bool keep : {true, false})
    {
        ASSERT_TRUE(RenderTexture::SetActive(callers));
        // Both rectangles differ from each other and from the 8 x 8 area the camera uses, so
        // leftovers of the camera's own state cannot pass for a restored one.
        m_Device->SetViewport(RectInt(1, 2, 3, 4));
        m_Device->SetScissorRect(RectInt(2, 2, 2, 2));
        camera.ScriptRender(keep ? 0u : uint32_t(kCameraRenderNoStateSave));
        if (keep)
        {
            EXPECT_EQ(callers, RenderTexture::GetActiveFromDevice(0));
            EXPECT_EQ(RectInt(1, 2, 3, 4), m_Device->GetViewport());
            EXPECT_TRUE(m_Device->IsScissorEnabled());
            EXPECT_EQ(RectInt(2, 2, 2, 2), m_Device->GetScissorRect());
        }
        else
            EXPECT_EQ(nullptr, RenderTexture::GetActiveFromDevice(0)) << "the camera's back buffer stays active";
    }
    // The pass without saving checks neither viewport nor scissor, so the scissor is switched off
    // here whatever its state.
    m_Device->DisableScissor();

    DestroyObjectHighLevel(&go);
    Object::DestroyObject(callers);
}
