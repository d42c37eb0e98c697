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

    std::vector<uint8_t> ReadActiveTarget(GfxDevice& device)
    {
        std::vector<uint8_t> pixels(size_t(kXREyeSize) * kXREyeSize * 4, 0xCD);
        ImageReference image(kXREyeSize, kXREyeSize, kXREyeSize * 4, kTexFormatRGBA32, pixels.data());
        EXPECT_TRUE(device.ReadbackImage(image, 0, 0, kXREyeSize, kXREyeSize, 0, 0));
        return pixels;
    }

    // Where a world point lands in the eye's texture, in pixels from the lower left.
    Vector3f ProjectToPixels(const Matrix4x4f& projection, const Matrix4x4f& view, const Vector3f& point)
    {
        Matrix4x4f viewProjection = projection;
        viewProjection *= view;
        Vector3f clip;
        viewProjection.PerspectiveMultiplyPoint3(point, clip);
        return Vector3f((clip.x + 1.0f) * 0.5f * kXREyeSize, (clip.y + 1.0f) * 0.5f * kXREyeSize, clip.z);
    }

    void ExpectPixel(const std::vector<uint8_t>& pixels, int x, int y, uint8_t r, uint8_t g, uint8_t b,
        const char* what)
    {
        const size_t at = (size_t(y) * kXREyeSize + size_t(x)) * 4;
        EXPECT_EQ(pixels[at + 0], r) << what << " at " << x << "," << y;
        EXPECT_EQ(pixels[at + 1], g) << what << " at " << x << "," << y;
        EXPECT_EQ(pixels[at + 2], b) << what << " at " << x << "," << y;
    }
}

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
    LogCapture log;

    GetXRCallbacks().InstallSteps();
    {
        XRPluginFolder plugins;
        const std::string folder = plugins.Add("provider", XRTestProviderManifest(), "XRTestProvider");
        XRSubsystemManager::RegisterInterfacesAndDiscover();
        XRTestProviderState setup = {};
        setup.displayPassCount = 2;
        setup.displayTextureSize = kXREyeSize;
        XRTestProviderState* state = nullptr;
        XRDisplaySubsystem* display = XRDisplayTest::CreateTestDisplay(folder, setup, state);
        ASSERT_NE(display, nullptr);
        ASSERT_EQ(display->Start(), 0);
        XRDisplayTest::RunFrame();

        Shader* shader = LoadUnlitMeshShaderGLES();
        ASSERT_TRUE(shader->IsSupported()) << log.ConsoleText();
        Material* white = Material::CreateMaterial(shader, 0);
        white->SetColor(FastPropertyName("_Color").index, ColorRGBAf(1, 1, 1, 1));
        Mesh* mesh = ObjectModelTests::NewTestObject<Mesh>();
        const Vector3f corners[4] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
        const ColorRGBA32 colors[4] = {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255},
            {255, 255, 255, 255}};
        mesh->SetVertices(corners, 4);
        mesh->SetColors(colors, 4);
        const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
        mesh->SetIndices(indices, 6, 0, Mesh::kTopologyTriangles, 0, 0);
        mesh->RecalculateBounds();
        const Vector3f quadPosition(0.0f, 0.0f, 2.0f);
        GameObject& quad = CreateGameObject("Quad", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        quad.QueryComponent<Transform>()->SetLocalPosition(quadPosition);
        quad.QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
        quad.QueryComponent<MeshRenderer>()->SetMaterial(white->GetInstanceID(), 0);
        GameObject& eyes = CreateGameObject("Eyes", "Transform", "Camera", nullptr);
        Camera& camera = *eyes.QueryComponent<Camera>();
        camera.SetClearFlags(kCameraClearSolidColor);
        camera.SetNearClipPlane(0.1f);
        camera.SetFarClipPlane(10.0f);

        IVRDevice* vr = InstalledVRDevice();
        ASSERT_NE(vr, nullptr);
        const ColorRGBAf clear[2] = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 0, 1, 1)};
        RenderTexture* targets[2] = {};
        Matrix4x4f views[2], projections[2];
        for (int eye = 0; eye < 2; ++eye)
        {
            targets[eye] = dynamic_cast<RenderTexture*>(vr->GetEyeTexture(eye));
            ASSERT_NE(targets[eye], nullptr);
            vr->SetupStereoEye(&camera, eye, 0);
            views[eye] = vr->GetStereoViewMatrix(&camera, eye);
            projections[eye] = vr->GetStereoProjectionMatrix(&camera, eye);
            camera.SetWorldToCameraMatrix(views[eye]);
            camera.SetProjectionMatrix(projections[eye]);
            camera.SetBackgroundColor(clear[eye]);
            camera.SetTargetTexture(targets[eye]->GetInstanceID());
            GetRenderManager().RenderOffscreenCameras();
            vr->EndStereoEye(&camera, eye);
        }
        EXPECT_NE(targets[0], targets[1]);

        for (int eye = 0; eye < 2; ++eye)
        {
            ASSERT_TRUE(RenderTexture::SetActive(targets[eye]));
            const std::vector<uint8_t> pixels = ReadActiveTarget(*device);
            const uint8_t r = eye == 0 ? 255 : 0, b = eye == 0 ? 0 : 255;
            ExpectPixel(pixels, 0, 0, r, 0, b, "clear colour");
            ExpectPixel(pixels, kXREyeSize - 1, kXREyeSize - 1, r, 0, b, "clear colour");
            // The quad's left and right edges in this eye: inside them white, outside the clear colour.
            const Vector3f lowerLeft = ProjectToPixels(projections[eye], views[eye], quadPosition + corners[0]);
            const Vector3f upperRight = ProjectToPixels(projections[eye], views[eye], quadPosition + corners[2]);
            const int y = kXREyeSize / 2;
            const int inside = int(std::floor((lowerLeft.x + upperRight.x) * 0.5f));
            ExpectPixel(pixels, inside, y, 255, 255, 255, "quad");
            ExpectPixel(pixels, int(std::ceil(lowerLeft.x)) + 1, y, 255, 255, 255, "quad's left edge");
            ExpectPixel(pixels, int(std::floor(lowerLeft.x)) - 2, y, r, 0, b, "left of the quad");
            ExpectPixel(pixels, int(std::floor(upperRight.x)) - 1, y, 255, 255, 255, "quad's right edge");
            ExpectPixel(pixels, int(std::ceil(upperRight.x)) + 1, y, r, 0, b, "right of the quad");
        }
        // The eyes see the quad apart: the left eye's view has it further right.
        EXPECT_GT(ProjectToPixels(projections[0], views[0], quadPosition).x,
            ProjectToPixels(projections[1], views[1], quadPosition).x);
        RenderTexture::SetActive(nullptr);
        device->EndFrame();

        camera.SetTargetTexture(0);
        DestroyObjectHighLevel(&eyes);
        DestroyObjectHighLevel(&quad);
        GetRenderBufferManager().CleanupAll();
        GetXRSubsystemManager().DestroyAllInstances();
        for (Object* object : std::vector<Object*>{white, mesh, shader})
            Object::DestroyObject(object);
    }
    StopTestDeviceWithSurfacesVR(device, savedCaps, surfaces);
}
