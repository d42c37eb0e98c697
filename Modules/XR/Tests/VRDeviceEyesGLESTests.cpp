// A two-eye frame of the VR device on the OpenGL ES device: a camera renders each eye into the
// device's eye texture with the eye's stereo view and projection, the mirror draws both eyes side
// by side onto the screen (compared with a stored golden; LUDEX_UPDATE_GOLDEN=1 rewrites it), the
// eye capture reads the same picture back, and a compositor layer's buffer reaches the provider.
#include <gtest/gtest.h>

#include <vector>

#include "Modules/XR/Tests/VRDeviceTestFixture.h"
#include "Modules/XR/Tests/VRGoldenTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/Camera/Tests/MeshSceneGLESTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestDevice.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/StereoRenderTexture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    // Four tests run a fake VR device on a real OpenGL ES device, with eyes of 32 by 32 pixels and
    // a screen of 64 by 32 that holds both. Each one starts the graphics device or skips, picks a
    // configuration function, loads the fake, begins a frame, and then checks pixels read back or
    // draw calls counted. Teardown runs in the opposite direction: the VR device is unloaded
    // first, then pooled buffers, blit materials and shaders go where they were used, and the
    // graphics device stops last.
    constexpr int kEye = 32;
    // The submit callback captures nothing, so it passes the layer's native texture to the test
    // through this global. The test clears it first, so that a value from an earlier run cannot
    // pass.
    void* g_SubmittedTexture = nullptr;

    void EyesOnScreen(VRDeviceData* data)
    {
        data->supportedEyeTextureLayouts = kVREyeLayoutSeparate;
        data->eyeTextureWidth = kEye;
        data->eyeTextureHeight = kEye;
        data->eyeTextureSetCount = 1;
        data->mirrorBlitMode = 3;
        data->compositorLayerLimit = 1;
        data->compositorLayerBufferCount = 1;
        // Reads the first layer and ignores the count, which fits the single layer allowed above.
        data->submitCompositorLayers = [](const void* layers, int32_t) {
            g_SubmittedTexture = static_cast<const XRCompositorLayerDesc*>(layers)->nativeTexture;
        };
    }

    // Eyes the provider's textures cannot take directly: the cameras render into an intermediate set.
    void IntermediateEyes(VRDeviceData* data)
    {
        data->supportedEyeTextureLayouts = kVREyeLayoutSeparate;
        data->eyeTextureWidth = kEye;
        data->eyeTextureHeight = kEye;
        data->eyeTextureSetCount = 1;
        // This flag brings about the intermediate set; the test that uses it asserts
        // UsesIntermediate before it draws.
        data->eyeTextureFlags = kVREyeFlagNeverDirect;
        data->mirrorBlitMode = 3;
    }

    // Eyes on the screen from a device that also takes a mirror target.
    void MirrorTargetEyes(VRDeviceData* data)
    {
        // EyesOnScreen leaves eyeTextureFlags alone, so the flag simply adds to its settings.
        EyesOnScreen(data);
        data->eyeTextureFlags = kVREyeFlagMirrorTarget;
    }

    // The copy blit and the depth blits the mirror and the eye copies draw with, as the game's bundle has them.
    std::vector<Shader*> MakeBlitShaders()
    {
        // The caller owns the shaders and destroys them itself, after ImageFilters has dropped the
        // blit materials.
        std::vector<Shader*> shaders;
        for (BuiltinShaderKind kind : {kBuiltinShaderBlitCopy, kBuiltinShaderBlitToDepth, kBuiltinShaderBlitToDepthMSAA,
                 kBuiltinShaderBlitTexArraySliceToDepth, kBuiltinShaderBlitTexArraySliceToDepthMSAA})
            shaders.push_back(MakeBuiltinShader(kind).CreateShader());
        return shaders;
    }

    // The red, green and blue of the picture's pixel (rows top first).
    std::vector<int> PixelAt(const std::vector<uint8_t>& picture, int width, int x, int y)
    {
        // Four bytes a pixel: in a picture 64 wide, x 48 and y 16 give (16 * 64 + 48) * 4 = 4288.
        // The position is not checked, so it must lie inside the picture.
        const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 4;
        return {picture[at], picture[at + 1], picture[at + 2]};
    }

    // The column of the quad's centre in one half of the picture's middle row: the mean of its white pixels.
    float WhiteCentre(const std::vector<uint8_t>& picture, int width, int from, int to)
    {
        const size_t row = size_t(kEye / 2) * size_t(width);
        float sum = 0.0f;
        int count = 0;
        // Green tells the quad from the background, because the clear colours of the test that
        // calls this are pure red and pure blue.
        for (int x = from; x < to; ++x)
            if (picture[(row + size_t(x)) * 4 + 1] > 200)
            {
                // Counted from the start of the half, so the two eyes can be compared directly.
                // White at columns 40 to 43 of a half that starts at 32 gives (8 + 9 + 10 + 11) /
                // 4 = 9.5.
                sum += float(x - from);
                ++count;
            }
        // No white pixel gives -1, which fails the caller's checks for a centre above 0.
        return count > 0 ? sum / float(count) : -1.0f;
    }
}

TEST_F(VRDeviceTest, BothEyesRenderIntoTheEyeTexturesAndTheMirrorShowsThemSideBySide)
{
    GraphicsCaps savedCaps;
    std::string reason;
    GfxDeviceGLES* device = StartTestDeviceGLES(savedCaps, reason);
    if (device == nullptr)
        GTEST_SKIP() << reason;
    // Collects the surfaces made for the back buffer, which are handed back when the device is
    // stopped.
    std::vector<RenderSurfaceHandle> surfaces;
    ScopedScreenGLES screen(kEye * 2, kEye);
    ASSERT_TRUE(UseBackBufferGLES(*device, surfaces, kEye * 2, kEye));
    // Set before LoadFake, so that the device comes up with these settings.
    FakeVR().configure = &EyesOnScreen;
    g_SubmittedTexture = nullptr;
    LogCapture log;
    {
        // The inner scope ends the life of the scene and the pictures before the graphics device
        // is stopped below it.
        const std::vector<Shader*> blits = MakeBlitShaders();
        WhiteQuadSceneVR scene(0.4f, Vector3f(0.0f, 0.0f, 2.0f));
        ASSERT_TRUE(scene.shader->IsSupported()) << log.ConsoleText();
        Camera& camera = *scene.camera;
        // A wide eye distance shifts the quad by more than a pixel between eyes of only 32 pixels,
        // which the comparison of the two centres needs.
        camera.SetStereoSeparation(0.4f);

        VRDevice* vr = LoadFake();
        ASSERT_NE(vr, nullptr);
        ASSERT_TRUE(vr->IsActive());
        vr->EarlyUpdate();
        const XRCompositorLayerRequest request = {16, 16, 0, 0};
        const XRCompositorLayerRequests requests = {&request, 1};
        // One request of 16 by 16, within the limit of one layer that EyesOnScreen sets.
        ASSERT_EQ(vr->RegisterCompositorLayers(&requests, 1), 1);
        vr->BeginFrame();
        // Different colours show which eye ended up in which half, and neither has any green.
        const ColorRGBAf clear[2] = {ColorRGBAf(0.8f, 0, 0, 1), ColorRGBAf(0, 0, 0.8f, 1)};
        for (int eye = 0; eye < 2; ++eye)
        {
            RenderTexture* target = dynamic_cast<RenderTexture*>(vr->GetEyeTexture(eye));
            ASSERT_NE(target, nullptr);
            ASSERT_TRUE(target->IsCreated());
            // The full viewport is restored before each eye is set up, so nothing left over from
            // the previous eye can shrink the picture.
            camera.SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
            vr->SetupStereoEye(&camera, eye, 0);
            // The matrices are taken from the device for this eye and set on the camera by hand,
            // since the test drives each eye itself rather than going through a stereo render
            // loop.
            camera.SetWorldToCameraMatrix(vr->GetStereoViewMatrix(&camera, eye));
            camera.SetProjectionMatrix(vr->GetStereoProjectionMatrix(&camera, eye));
            camera.SetBackgroundColor(clear[eye]);
            // With a target texture the camera counts as an offscreen one, which is what the next
            // call renders.
            camera.SetTargetTexture(target->GetInstanceID());
            GetRenderManager().RenderOffscreenCameras();
            vr->EndStereoEye(&camera, eye);
        }
        // Detaches the camera from the last eye texture before the frame is completed.
        camera.SetTargetTexture(0);
        RenderTexture* layer = vr->GetCompositorLayerTexture(0);
        ASSERT_NE(layer, nullptr);
        vr->FrameComplete();
        // Checked after FrameComplete, by which time the provider must have been given the layer.
        // Comparing with the layer's own native pointer proves that it is this buffer and not just
        // any texture.
        EXPECT_EQ(g_SubmittedTexture, device->GetNativeTexturePointer(layer->GetTextureID()));
        EXPECT_NE(g_SubmittedTexture, nullptr);

        {
            // Between the cameras of a stack the mirror waits.
            CameraStackState midStack;
            // A current camera on the stack state is what puts the mirror between two cameras of a
            // stack.
            midStack.SetCurrentCamera(&camera);
            CameraStackState* saved = GetRenderManager().GetCurrentStackState();
            GetRenderManager().SetCurrentStackState(&midStack);
            RenderTexture::SetActive(nullptr);
            // Filled with green so that a mirror drawn too early would show: the top left pixel
            // would take the left eye's red.
            device->Clear(kGfxClearAll, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
            vr->BlitMirrorView();
            // Put back before the real mirror blit, and before midStack goes out of scope and
            // leaves the render manager with a dangling pointer.
            GetRenderManager().SetCurrentStackState(saved);
            RenderTexture::SetActive(nullptr);
            const std::vector<uint8_t> waiting = ReadActiveTopFirstVR(*device, kEye * 2, kEye);
            EXPECT_EQ(waiting[1], 255);
            EXPECT_EQ(waiting[0], 0);
        }
        RenderTexture::SetActive(nullptr);
        vr->BlitMirrorView();
        RenderTexture::SetActive(nullptr);
        const std::vector<uint8_t> mirror = ReadActiveTopFirstVR(*device, kEye * 2, kEye);
        ExpectMatchesGoldenVR(mirror, kEye * 2, kEye, "two-eye-mirror.png");
        // Each half shows its eye's clear colour; the left eye sees the quad further right.
        EXPECT_GT(mirror[0], 150);
        // The blue of the last pixel in the top row, byte 63 * 4 + 2 = 254. A clear value of 0.8
        // is about 204, so the limit of 150 leaves room for rounding.
        EXPECT_GT(mirror[size_t(kEye * 2 - 1) * 4 + 2], 150);
        const float left = WhiteCentre(mirror, kEye * 2, 0, kEye);
        const float right = WhiteCentre(mirror, kEye * 2, kEye, kEye * 2);
        EXPECT_GT(left, 0.0f);
        EXPECT_GT(right, 0.0f);
        // The centres must differ by more than one column, so rounding alone cannot satisfy the
        // check.
        EXPECT_GT(left, right + 1.0f);

        vr->SetupEyeCapture(kEye * 2, kEye, 2);
        Image* captured = static_cast<Image*>(vr->CaptureEyeImage());
        ASSERT_NE(captured, nullptr);
        EXPECT_EQ(captured->width, kEye * 2);
        // The capture is read bottom row first, as the device reads any target.
        const uint8_t* bottomLeft = captured->GetRow(0);
        // The mirror is stored top row first, so its bottom row starts at 31 * 64 * 4 = 7936. That
        // pixel has to match the first one of the capture, give or take 3 levels.
        const size_t lastRow = size_t(kEye - 1) * size_t(kEye * 2) * 4;
        EXPECT_NEAR(bottomLeft[0], mirror[lastRow], 3);
        EXPECT_NEAR(bottomLeft[2], mirror[lastRow + 2], 3);
        // The image belongs to the caller.
        delete captured;
        EXPECT_EQ(vr->CaptureEyeImage(), nullptr) << "one capture per set-up";

        // The VR device goes first while the graphics device is still running, then the scene, the
        // pooled buffers and the blit materials. The shaders come after the materials that draw
        // with them.
        VRModule::Get()->UnloadDevice();
        scene.Destroy();
        GetRenderBufferManager().CleanupAll();
        ImageFilters::ClearBlitMaterials();
        for (Shader* blit : blits)
            Object::DestroyObject(blit);
        RenderTexture::SetActive(nullptr);
        device->EndFrame();
    }
    StopTestDeviceWithSurfacesVR(device, savedCaps, surfaces);
}

// The frame completion copies what the cameras drew into the intermediate set over to the provider's
// textures of the frame, and draws the mirror (both eyes side by side) on the screen.
TEST_F(VRDeviceTest, TheFrameCompletionFillsTheProvidersTexturesFromTheIntermediateSetAndShowsTheMirror)
{
    GraphicsCaps savedCaps;
    std::string reason;
    GfxDeviceGLES* device = StartTestDeviceGLES(savedCaps, reason);
    if (device == nullptr)
        GTEST_SKIP() << reason;
    std::vector<RenderSurfaceHandle> surfaces;
    ScopedScreenGLES screen(kEye * 2, kEye);
    ASSERT_TRUE(UseBackBufferGLES(*device, surfaces, kEye * 2, kEye));
    FakeVR().configure = &IntermediateEyes;
    LogCapture log;
    {
        const std::vector<Shader*> blits = MakeBlitShaders();
        VRDevice* vr = LoadFake();
        ASSERT_NE(vr, nullptr);
        ASSERT_TRUE(vr->IsActive());
        vr->BeginFrame();
        VREyeTextureManager* manager = vr->GetEyeTextureManager();
        ASSERT_NE(manager, nullptr);
        // Guards the rest of the test: without an intermediate set, drawing would go straight to
        // the provider's textures and the copy would not be exercised.
        ASSERT_TRUE(manager->UsesIntermediate());
        const ColorRGBAf colors[2] = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1)};
        const std::vector<int> expected[2] = {{255, 0, 0}, {0, 255, 0}};
        for (int eye = 0; eye < 2; ++eye)
        {
            RenderTexture* drawn = dynamic_cast<RenderTexture*>(vr->GetEyeTexture(eye));
            ASSERT_NE(drawn, nullptr);
            ASSERT_NE(drawn, manager->GetDeviceEyeTexture(eye)) << "the cameras draw into the intermediate set";
            RenderTexture::SetActive(drawn);
            device->Clear(kGfxClearAll, colors[eye], 1.0f, 0);
        }
        RenderTexture::SetActive(nullptr);
        // The screen starts black, so the red and green found there later can only come from
        // FrameComplete.
        device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        vr->FrameComplete();
        for (int eye = 0; eye < 2; ++eye)
        {
            // Reads the provider's own texture, not the one the colours were cleared into, so the
            // match proves the copy.
            RenderTexture::SetActive(manager->GetDeviceEyeTexture(eye));
            const std::vector<uint8_t> provider = ReadActiveTopFirstVR(*device, kEye, kEye);
            EXPECT_EQ(PixelAt(provider, kEye, kEye / 2, kEye / 2), expected[eye]) << "provider's eye " << eye;
        }
        RenderTexture::SetActive(nullptr);
        const std::vector<uint8_t> mirror = ReadActiveTopFirstVR(*device, kEye * 2, kEye);
        EXPECT_EQ(PixelAt(mirror, kEye * 2, kEye / 2, kEye / 2), expected[0]);
        // The middle of the right half is column 32 + 16 = 48; the left eye is checked at column
        // 16.
        EXPECT_EQ(PixelAt(mirror, kEye * 2, kEye + kEye / 2, kEye / 2), expected[1]);

        VRModule::Get()->UnloadDevice();
        GetRenderBufferManager().CleanupAll();
        ImageFilters::ClearBlitMaterials();
        for (Shader* blit : blits)
            Object::DestroyObject(blit);
        RenderTexture::SetActive(nullptr);
        device->EndFrame();
    }
    StopTestDeviceWithSurfacesVR(device, savedCaps, surfaces);
}

// A camera stack's multisampled stereo intermediate handed over after its cameras: each eye's picture
// is resolved into the device's eye texture of that eye (the intermediate is released right after).
TEST_F(VRDeviceTest, AResolvedStereoIntermediateReachesTheEyeTextures)
{
    GraphicsCaps savedCaps;
    std::string reason;
    GfxDeviceGLES* device = StartTestDeviceGLES(savedCaps, reason);
    if (device == nullptr)
        GTEST_SKIP() << reason;
    std::vector<RenderSurfaceHandle> surfaces;
    ScopedScreenGLES screen(kEye * 2, kEye);
    ASSERT_TRUE(UseBackBufferGLES(*device, surfaces, kEye * 2, kEye));
    FakeVR().configure = &EyesOnScreen;
    LogCapture log;
    {
        VRDevice* vr = LoadFake();
        ASSERT_NE(vr, nullptr);
        vr->BeginFrame();
        const ColorRGBAf black(0, 0, 0, 1), colors[2] = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1)};
        const std::vector<int> expected[2] = {{255, 0, 0}, {0, 255, 0}};
        for (int eye = 0; eye < 2; ++eye)
        {
            RenderTexture::SetActive(dynamic_cast<RenderTexture*>(vr->GetEyeTexture(eye)));
            // Black first, so that a colour found later must have come from the handover.
            device->Clear(kGfxClearAll, black, 1.0f, 0);
        }
        RenderTextureDesc desc = vr->GetEyeTextureManager()->GetEyeTextureDesc();
        // Four samples a pixel, while the rest of the size and format follows the eye textures, so
        // the handover has to resolve and not merely copy.
        desc.antiAliasing = 4;
        desc.vrUsage = 1;
        {
            // Its own scope, so the intermediate is gone before the eye textures are read; they
            // must hold the pictures themselves.
            StereoRenderTexture intermediate;
            intermediate.AllocateTemp(desc);
            for (int eye = 0; eye < 2; ++eye)
            {
                ASSERT_NE(intermediate.GetEye(eye), nullptr);
                // The surfaces have to exist before they can be made active and cleared.
                ASSERT_TRUE(intermediate.GetEye(eye)->Create(false));
                RenderTexture::SetActive(intermediate.GetEye(eye));
                device->Clear(kGfxClearAll, colors[eye], 1.0f, 0);
            }
            // If both eyes shared one target, the second clear would overwrite the first and the
            // check for each eye would mean nothing.
            ASSERT_NE(intermediate.GetEye(0), intermediate.GetEye(1));
            vr->PrepareEyeTexturesForBlit(&intermediate, true);
        }
        for (int eye = 0; eye < 2; ++eye)
        {
            RenderTexture::SetActive(dynamic_cast<RenderTexture*>(vr->GetEyeTexture(eye)));
            const std::vector<uint8_t> picture = ReadActiveTopFirstVR(*device, kEye, kEye);
            EXPECT_EQ(PixelAt(picture, kEye, kEye / 2, kEye / 2), expected[eye]) << "eye " << eye;
        }
        VRModule::Get()->UnloadDevice();
        GetRenderBufferManager().CleanupAll();
        RenderTexture::SetActive(nullptr);
        device->EndFrame();
    }
    StopTestDeviceWithSurfacesVR(device, savedCaps, surfaces);
}

// With a device that takes a mirror target, the resolved intermediate is also blitted for the mirror copy
// (one draw per eye); without it, or without resolving, nothing is drawn.
TEST_F(VRDeviceTest, AResolvedStereoIntermediateFeedsTheMirrorCopyOnlyWhenTheDeviceTakesAMirrorTarget)
{
    GraphicsCaps savedCaps;
    std::string reason;
    GfxDeviceGLES* device = StartTestDeviceGLES(savedCaps, reason);
    if (device == nullptr)
        GTEST_SKIP() << reason;
    std::vector<RenderSurfaceHandle> surfaces;
    ScopedScreenGLES screen(kEye * 2, kEye);
    ASSERT_TRUE(UseBackBufferGLES(*device, surfaces, kEye * 2, kEye));
    // Made once for all the cases and destroyed after the last one, because the blit materials
    // that use them outlive each round.
    const std::vector<Shader*> blits = MakeBlitShaders();
    LogCapture log;
    struct MirrorCopyCase
    {
        bool mirrorTargetAllowed;
        bool resolve;
        uint64_t draws;
    };
    // Both conditions are needed for the two draws; each of the other cases takes one of them
    // away.
    for (const MirrorCopyCase& c :
        {MirrorCopyCase{true, true, 2}, MirrorCopyCase{false, true, 0}, MirrorCopyCase{true, false, 0}})
    {
        // Each round loads a fresh device with the mirror target flag, so the cases differ only in
        // the values set on it below.
        FakeVR().configure = &MirrorTargetEyes;
        VRDevice* vr = LoadFake();
        ASSERT_NE(vr, nullptr);
        // Set before the frame begins, so the whole frame runs under the case's setting.
        vr->SetMirrorTargetAllowed(c.mirrorTargetAllowed);
        vr->BeginFrame();
        RenderTextureDesc desc = vr->GetEyeTextureManager()->GetEyeTextureDesc();
        desc.antiAliasing = 4;
        desc.vrUsage = 1;
        {
            StereoRenderTexture intermediate;
            intermediate.AllocateTemp(desc);
            // The eyes are created but never cleared, since this test counts draws and does not
            // look at pixels.
            for (int eye = 0; eye < 2; ++eye)
                ASSERT_TRUE(intermediate.GetEye(eye)->Create(false));
            // Taken right before the handover, so draws from loading the device, beginning the
            // frame or an earlier case do not count.
            const uint64_t before = device->GetFrameStats().drawCalls;
            vr->PrepareEyeTexturesForBlit(&intermediate, c.resolve);
            EXPECT_EQ(c.draws, device->GetFrameStats().drawCalls - before)
                << "mirror target " << c.mirrorTargetAllowed << ", resolve " << c.resolve;
        }
        // Unloaded in every round, so the next LoadFake starts without the previous device.
        VRModule::Get()->UnloadDevice();
        GetRenderBufferManager().CleanupAll();
        RenderTexture::SetActive(nullptr);
    }
    // Left until after the loop, then done in the usual order: the materials first, the shaders
    // they use next, and the device last.
    ImageFilters::ClearBlitMaterials();
    for (Shader* blit : blits)
        Object::DestroyObject(blit);
    device->EndFrame();
    StopTestDeviceWithSurfacesVR(device, savedCaps, surfaces);
}
