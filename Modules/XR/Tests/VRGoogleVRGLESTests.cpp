// The "cardboard" VR device on the OpenGL ES device: the eye textures are the stand-in library's
// swap chain buffers, so what a camera renders into each eye is what the library reads back when the
// frame is submitted.
#include <gtest/gtest.h>

#include <vector>

#include "Modules/XR/Tests/VRGoldenTestSupport.h"
#include "Modules/XR/Tests/VRGoogleVRTestSupport.h"
#include "Runtime/BaseClasses/Tests/ScopedTestManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestDevice.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Testing/LogCapture.h"

using GoogleVRTests::Viewer;

namespace
{
    struct VRGoogleVRGLESTest : GoogleVRTests::Fixture
    {
    };

    void RenderEyes(VRDevice& vr, Camera& camera, const ColorRGBAf (&clear)[2])
    {
        vr.EarlyUpdate();
        vr.BeginFrame();
        for (int eye = 0; eye < 2; ++eye)
        {
            RenderTexture* target = dynamic_cast<RenderTexture*>(vr.GetEyeTexture(eye));
            ASSERT_NE(target, nullptr);
            vr.SetupStereoEye(&camera, eye, 0);
            camera.SetBackgroundColor(clear[eye]);
            camera.SetTargetTexture(target->GetInstanceID());
            GetRenderManager().RenderOffscreenCameras();
            vr.EndStereoEye(&camera, eye);
        }
        camera.SetTargetTexture(0);
        vr.FrameComplete();
        vr.PostPresent();
    }

    // The middle pixel of a submitted buffer.
    const uint8_t* Middle(int eye)
    {
        const GoogleVRFakeState& viewer = Viewer();
        const size_t middle = size_t(viewer.submittedHeight / 2) * size_t(viewer.submittedWidth) +
            size_t(viewer.submittedWidth / 2);
        return viewer.submitted[eye].data() + middle * 4;
    }
}

TEST_F(VRGoogleVRGLESTest, EachEyeRendersIntoItsSwapChainBufferAndReachesTheLibraryOnSubmission)
{
    GraphicsCaps savedCaps;
    std::string reason;
    GfxDeviceGLES* device = StartTestDeviceGLES(savedCaps, reason);
    if (device == nullptr)
        GTEST_SKIP() << reason;
    std::vector<RenderSurfaceHandle> surfaces;
    ScopedScreenGLES screen(64, 32);
    ASSERT_TRUE(UseBackBufferGLES(*device, surfaces, 64, 32));
    InstallIntegrationClass();
    LogCapture log;
    {
        GameObject& eyes = CreateGameObject("Eyes", "Transform", "Camera", nullptr);
        Camera& camera = *eyes.QueryComponent<Camera>();
        camera.SetClearFlags(kCameraClearSolidColor);

        VRModule::Get()->LoadDevice({"cardboard"}, true);
        VRDevice* vr = GetLoadedVRDevice();
        ASSERT_NE(vr, nullptr);
        ASSERT_TRUE(vr->IsActive()) << log.ConsoleText();
        EXPECT_EQ(vr->GetData().eyeTextureFlags & 0x20, 0x20) << "the swap chain allocates the eye colour";
        EXPECT_NE(vr->GetData().mirrorBlitMode, 5);
        // The chain is remade at the eye textures' size: the render scale starts at 0.7.
        EXPECT_EQ(Viewer().swapChainsLive, 1);
        EXPECT_EQ(Viewer().lastBufferCount, 2);
        EXPECT_EQ(Viewer().lastWidth, 45);
        EXPECT_EQ(Viewer().lastHeight, 45);
        EXPECT_EQ(Viewer().lastColorFormat, 1);
        EXPECT_EQ(Viewer().submits, 0);

        const ColorRGBAf redBlue[2] = {ColorRGBAf(0.8f, 0, 0, 1), ColorRGBAf(0, 0, 0.8f, 1)};
        RenderEyes(*vr, camera, redBlue);
        ASSERT_EQ(Viewer().submits, 1);
        for (int eye = 0; eye < 2; ++eye)
        {
            RenderTexture* texture = dynamic_cast<RenderTexture*>(vr->GetEyeTexture(eye));
            ASSERT_NE(texture, nullptr);
            EXPECT_EQ(device->GetNativeTexturePointer(texture->GetTextureID()),
                reinterpret_cast<void*>(uintptr_t(Viewer().bufferTextures[eye])))
                << "eye " << eye << ": the buffer's texture";
        }
        ASSERT_EQ(Viewer().submittedWidth, 45);
        EXPECT_NEAR(Middle(0)[0], 204, 3);
        EXPECT_NEAR(Middle(0)[2], 0, 3);
        EXPECT_NEAR(Middle(1)[0], 0, 3);
        EXPECT_NEAR(Middle(1)[2], 204, 3);

        // The next frame is acquired and bound again: the eyes keep rendering into the library's buffers.
        // A new viewport scale (snapped to whole pixels) reaches the library's source rectangles at the next
        // frame start.
        vr->SetRenderViewportScale(0.5f);
        const ColorRGBAf greenWhite[2] = {ColorRGBAf(0, 0.8f, 0, 1), ColorRGBAf(1, 1, 1, 1)};
        RenderEyes(*vr, camera, greenWhite);
        EXPECT_NEAR(Viewer().lastSourceRect[1], 0.5f, 1.0f / 45.0f);
        EXPECT_FLOAT_EQ(Viewer().lastSourceRect[3], Viewer().lastSourceRect[1]);
        ASSERT_EQ(Viewer().submits, 2);
        EXPECT_NEAR(Middle(0)[1], 204, 3);
        EXPECT_NEAR(Middle(0)[0], 0, 3);
        EXPECT_NEAR(Middle(1)[0], 255, 3);

        // The frame start refreshes only the anti-aliasing value: a chain made later keeps the colour format
        // the device started with, which its eye texture format matches.
        {
            ScopedTestManager<PlayerSettings> settings{kPlayerSettings};
            settings->use32BitDisplayBuffer = !settings->use32BitDisplayBuffer;
            RenderEyes(*vr, camera, greenWhite);
            vr->StopRendering();
            vr->StartRendering();
            EXPECT_EQ(Viewer().lastColorFormat, 1);
            EXPECT_EQ(Viewer().swapChainsLive, 1);
        }

        VRModule::Get()->UnloadDevice();
        EXPECT_EQ(Viewer().swapChainsLive, 0);
        EXPECT_EQ(log.CountOfType(LogType_Error), 0u) << log.ConsoleText();
        DestroyObjectHighLevel(&eyes);
        GetRenderBufferManager().CleanupAll();
        RenderTexture::SetActive(nullptr);
        device->EndFrame();
    }
    StopTestDeviceWithSurfacesVR(device, savedCaps, surfaces);
}
