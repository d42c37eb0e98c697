// Both eyes of the test provider's display rendered on the OpenGL ES device: a camera renders each
// eye into the display texture the provider asked for, with the eye's view and projection from the
// legacy device bridge, and each texture reads back its eye's clear colour around a white quad
// where the eye's matrices put it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Modules/XR/Subsystems/Display/XRDisplaySubsystem.h"
#include "Modules/XR/Tests/VRGoldenTestSupport.h"
#include "Modules/XR/Tests/XRDisplayTestSupport.h"
#include "Modules/XR/Tests/XRTestSupport.h"
#include "Modules/XR/XRCallbacks.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/Camera/Tests/MeshSceneGLESTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/VR/VRDevice.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"

namespace
{
    constexpr int kXREyeSize = 32;

    // Reads whichever target is active, so the caller has to bind the eye's texture first. The
    // image writes into the vector's own storage, with rows of 32 * 4 = 128 bytes.
    std::vector<uint8_t> ReadActiveTarget(GfxDevice& device)
    {
        // The filler is neither 0 nor 255, the two values the checks expect, so a pixel the
        // readback did not write cannot pass for a rendered one.
        std::vector<uint8_t> pixels(size_t(kXREyeSize) * kXREyeSize * 4, 0xCD);
        ImageReference image(kXREyeSize, kXREyeSize, kXREyeSize * 4, kTexFormatRGBA32, pixels.data());
        EXPECT_TRUE(device.ReadbackImage(image, 0, 0, kXREyeSize, kXREyeSize, 0, 0));
        return pixels;
    }

    // Where a world point lands in the eye's texture, in pixels from the lower left.
    Vector3f ProjectToPixels(const Matrix4x4f& projection, const Matrix4x4f& view, const Vector3f& point)
    {
        // Works on a copy, because the multiplication changes the matrix in place and the caller
        // needs its projection again for the next point.
        Matrix4x4f viewProjection = projection;
        viewProjection *= view;
        Vector3f clip;
        viewProjection.PerspectiveMultiplyPoint3(point, clip);
        // Maps the range -1 to 1 onto the 32 pixels: -1 gives 0, 0 gives 16 and 1 gives 32. The
        // result stays fractional so that the caller chooses how to round at an edge.
        return Vector3f((clip.x + 1.0f) * 0.5f * kXREyeSize, (clip.y + 1.0f) * 0.5f * kXREyeSize, clip.z);
    }

    void ExpectPixel(const std::vector<uint8_t>& pixels, int x, int y, uint8_t r, uint8_t g, uint8_t b,
        const char* what)
    {
        // Four bytes a pixel, row after row: x 31, y 31 starts at byte 4092. Both coordinates must
        // lie in 0 to 31, as nothing here checks them. Alpha is not compared.
        const size_t at = (size_t(y) * kXREyeSize + size_t(x)) * 4;
        EXPECT_EQ(pixels[at + 0], r) << what << " at " << x << "," << y;
        EXPECT_EQ(pixels[at + 1], g) << what << " at " << x << "," << y;
        EXPECT_EQ(pixels[at + 2], b) << what << " at " << x << "," << y;
    }
}

// Renders both eyes by hand, one after the other, and then reads both textures back. The matrices
// used for drawing are kept, so the expected edges of the quad come from the same numbers as the
// picture.
TEST(XRDisplayEyesGLES, EachEyeRendersItsClearColourAndTheQuadIntoItsDisplayTexture)
{
    GraphicsCaps savedCaps;
    std::string reason;
    GfxDeviceGLES* device = StartTestDeviceGLES(savedCaps, reason);
    if (device == nullptr)
        GTEST_SKIP() << reason;
    Physics2DTests::EnsureEngineStarted();
    std::vector<RenderSurfaceHandle> surfaces;
    ScopedScreenGLES screen(kXREyeSize, kXREyeSize);
    ASSERT_TRUE(UseBackBufferGLES(*device, surfaces, kXREyeSize, kXREyeSize));
    // Its text is added to the shader assertion below, so a failure there shows what was logged.
    LogCapture log;

    GetXRCallbacks().InstallSteps();
    {
        // The inner block makes the plugin folder and the scene go out of scope before the device
        // is stopped at the end of the test.
        XRPluginFolder plugins;
        const std::string folder = plugins.Add("provider", XRTestProviderManifest(), "XRTestProvider");
        XRSubsystemManager::RegisterInterfacesAndDiscover();
        XRTestProviderState setup = {};
        // One pass for each eye, matching the two eye textures asked for below.
        setup.displayPassCount = 2;
        setup.displayTextureSize = kXREyeSize;
        XRTestProviderState* state = nullptr;
        XRDisplaySubsystem* display = XRDisplayTest::CreateTestDisplay(folder, setup, state);
        ASSERT_NE(display, nullptr);
        ASSERT_EQ(display->Start(), 0);
        XRDisplayTest::RunFrame();

        WhiteQuadSceneVR scene(0.5f, Vector3f(0.0f, 0.0f, 2.0f));
        ASSERT_TRUE(scene.shader->IsSupported()) << log.ConsoleText();
        const Vector3f quadPosition = scene.quadPosition;
        const Vector3f* corners = scene.corners;
        Camera& camera = *scene.camera;

        IVRDevice* vr = InstalledVRDevice();
        ASSERT_NE(vr, nullptr);
        // Red for eye 0 and blue for eye 1, so swapped or shared textures show. Neither has any
        // green, which sets both apart from the white quad.
        const ColorRGBAf clear[2] = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 0, 1, 1)};
        RenderTexture* targets[2] = {};
        Matrix4x4f views[2], projections[2];
        for (int eye = 0; eye < 2; ++eye)
        {
            // The bridge returns a more general texture type. The cast gives null for anything but
            // a render texture, and the assertion stops the test before the pointer is used.
            targets[eye] = dynamic_cast<RenderTexture*>(vr->GetEyeTexture(eye));
            ASSERT_NE(targets[eye], nullptr);
            // Opens the eye before its matrices are read and the camera renders. EndStereoEye
            // closes it again before the next eye begins.
            vr->SetupStereoEye(&camera, eye, 0);
            views[eye] = vr->GetStereoViewMatrix(&camera, eye);
            projections[eye] = vr->GetStereoProjectionMatrix(&camera, eye);
            // The matrices are set on the camera explicitly, so this picture does not depend on
            // the camera finding the eye's view by itself.
            camera.SetWorldToCameraMatrix(views[eye]);
            camera.SetProjectionMatrix(projections[eye]);
            camera.SetBackgroundColor(clear[eye]);
            // The target has to be set before the offscreen render, which is how the camera's
            // output reaches this eye's texture.
            camera.SetTargetTexture(targets[eye]->GetInstanceID());
            GetRenderManager().RenderOffscreenCameras();
            vr->EndStereoEye(&camera, eye);
        }
        EXPECT_NE(targets[0], targets[1]);

        // Reads back only after both eyes are drawn, so a second eye that painted over the first
        // eye's texture would be noticed.
        for (int eye = 0; eye < 2; ++eye)
        {
            ASSERT_TRUE(RenderTexture::SetActive(targets[eye]));
            const std::vector<uint8_t> pixels = ReadActiveTarget(*device);
            const uint8_t r = eye == 0 ? 255 : 0, b = eye == 0 ? 0 : 255;
            // Two opposite corners lie outside the quad and show that the clear covered the
            // texture from end to end.
            ExpectPixel(pixels, 0, 0, r, 0, b, "clear colour");
            ExpectPixel(pixels, kXREyeSize - 1, kXREyeSize - 1, r, 0, b, "clear colour");
            // The quad's left and right edges in this eye: inside them white, outside the clear colour.
            const Vector3f lowerLeft = ProjectToPixels(projections[eye], views[eye], quadPosition + corners[0]);
            const Vector3f upperRight = ProjectToPixels(projections[eye], views[eye], quadPosition + corners[2]);
            const int y = kXREyeSize / 2;
            const int inside = int(std::floor((lowerLeft.x + upperRight.x) * 0.5f));
            ExpectPixel(pixels, inside, y, 255, 255, 255, "quad");
            // The edge checks keep clear of the pixel that the edge cuts through. A left edge at
            // 8.3 tests pixel 10 for white and pixel 6 for the clear colour; a right edge at 23.6
            // tests 22 for white and 25 for clear.
            ExpectPixel(pixels, int(std::ceil(lowerLeft.x)) + 1, y, 255, 255, 255, "quad's left edge");
            ExpectPixel(pixels, int(std::floor(lowerLeft.x)) - 2, y, r, 0, b, "left of the quad");
            ExpectPixel(pixels, int(std::floor(upperRight.x)) - 1, y, 255, 255, 255, "quad's right edge");
            ExpectPixel(pixels, int(std::ceil(upperRight.x)) + 1, y, r, 0, b, "right of the quad");
        }
        // The eyes see the quad apart: the left eye's view has it further right.
        EXPECT_GT(ProjectToPixels(projections[0], views[0], quadPosition).x,
            ProjectToPixels(projections[1], views[1], quadPosition).x);
        // The second eye's texture is still active from the readback, so it is unbound before the
        // textures are cleaned up.
        RenderTexture::SetActive(nullptr);
        device->EndFrame();

        // Takes the eye's texture off the camera before the scene and the render buffers go.
        camera.SetTargetTexture(0);
        scene.Destroy();
        GetRenderBufferManager().CleanupAll();
        // Destroys the display while the plugin folder it came from is still in scope.
        GetXRSubsystemManager().DestroyAllInstances();
    }
    StopTestDeviceWithSurfacesVR(device, savedCaps, surfaces);
}
