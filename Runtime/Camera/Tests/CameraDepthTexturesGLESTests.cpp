// A camera asking for a depth-normals texture on the OpenGL ES device: the texture is cleared to the
// flat normal before the scene, and the camera's own clear still lands in its viewport on the back
// buffer. The picture (back buffer above, the texture below) is compared with a stored golden;
// LUDEX_UPDATE_GOLDEN=1 rewrites it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
    constexpr int kDepthGoldenWidth = 32;
    constexpr int kDepthGoldenHeight = 16;

    class DepthGoldenScreen : public ScreenManager
    {
    public:
        int32_t GetWidth() override { return kDepthGoldenWidth; }
        int32_t GetHeight() override { return kDepthGoldenHeight; }
    };

    struct DepthGoldenCapture
    {
        GfxDeviceGLESTest* test = nullptr;
        Camera* camera = nullptr;
        std::vector<uint8_t> texture;
    };

    // Rows bottom first (as read back) to a file's top-first order.
    void FlipRowsInto(const std::vector<uint8_t>& rows, int width, int height, std::vector<uint8_t>& out, int atRow)
    {
        for (int y = 0; y < height; ++y)
            std::memcpy(&out[size_t(atRow + y) * size_t(width) * 4], &rows[size_t(height - 1 - y) * size_t(width) * 4],
                size_t(width) * 4);
    }
}

class CameraDepthTexturesGLESTest : public GfxDeviceGLESTest
{
public:
    // What the render hands its after-drawing callback: the depth-normals texture is still held.
    std::vector<uint8_t> ReadActive(int width, int height) { return ReadPixels(width, height); }
};

TEST_F(CameraDepthTexturesGLESTest, DepthNormalsTextureIsClearedToTheFlatNormalAndTheCameraStillDrawsItsViewport)
{
    ObjectModelTests::EnsureObjectModelStarted();
    DepthGoldenScreen screen;
    ScreenManager* previousScreen = GetScreenManagerPtr();
    SetScreenManager(&screen);
    GraphicsSettings* ownSettings = nullptr;
    if (GetGraphicsSettingsPtr() == nullptr)
    {
        ownSettings = ObjectModelTests::NewTestObject<GraphicsSettings>();
        SetManagerInContext(kGraphicsSettings, ownSettings);
    }
    Shader* shader = ObjectModelTests::NewTestObject<Shader>();
    BuiltinShaderSettings& slot = GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderDepthNormals);
    const BuiltinShaderSettings savedSlot = slot;
    slot.m_Mode = 1;
    slot.m_Shader = shader->GetInstanceID();

    RenderSurfaceHandle backColor = m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), kDepthGoldenWidth,
        kDepthGoldenHeight, 1, 1, -1, 2, 8, 0);
    RenderSurfaceHandle backDepth = m_Device->CreateRenderDepthSurface(0, kDepthGoldenWidth, kDepthGoldenHeight, 1, 1,
        2, 2, 0);
    m_Surfaces.push_back(backColor);
    m_Surfaces.push_back(backDepth);
    m_Device->SetBackBufferColorDepthSurface(backColor.object, backDepth.object);
    ASSERT_TRUE(RenderTexture::SetActive(nullptr));
    // Inside the frame already, so the render's frame start does not drop what is drawn here.
    if (!m_Device->IsInsideFrame())
        m_Device->BeginFrame();
    m_Device->SetViewport(RectInt(0, 0, kDepthGoldenWidth, kDepthGoldenHeight));
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);

    GameObject& go = CreateGameObject("Depth Camera", "Transform", "Camera", nullptr);
    Camera& camera = *go.QueryComponent<Camera>();
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(1, 0, 0, 1));
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0, 0.5f, 1));
    camera.SetDepthTextureMode(kDepthTexDepthNormalsBit);

    DepthGoldenCapture capture;
    capture.test = this;
    capture.camera = &camera;
    GetRenderManager().RenderCameras(
        0,
        [](void* data) {
            DepthGoldenCapture& c = *static_cast<DepthGoldenCapture*>(data);
            RenderTexture* texture = c.camera->GetCameraTexture(kCameraTextureDepthNormals);
            if (texture == nullptr || !RenderTexture::SetActive(texture))
                return;
            c.texture = static_cast<CameraDepthTexturesGLESTest*>(c.test)->ReadActive(texture->GetWidth(),
                texture->GetHeight());
            RenderTexture::SetActive(nullptr);
        },
        &capture);
    m_Device->EndFrame();
    EXPECT_EQ(nullptr, camera.GetCameraTexture(kCameraTextureDepthNormals));
    EXPECT_EQ(0u, GetRenderBufferManager().GetInUseCount());
    ASSERT_EQ(size_t(kDepthGoldenWidth * kDepthGoldenHeight * 4), capture.texture.size());

    std::vector<uint8_t> picture(size_t(kDepthGoldenWidth) * kDepthGoldenHeight * 2 * 4);
    FlipRowsInto(ReadPixels(kDepthGoldenWidth, kDepthGoldenHeight), kDepthGoldenWidth, kDepthGoldenHeight, picture, 0);
    FlipRowsInto(capture.texture, kDepthGoldenWidth, kDepthGoldenHeight, picture, kDepthGoldenHeight);

    const std::string golden = std::string(LUDEX_CAMERA_GOLDEN_DIR) + "/camera-depth-normals.png";
    const char* update = std::getenv("LUDEX_UPDATE_GOLDEN");
    if (update != nullptr && std::strcmp(update, "1") == 0)
    {
        ASSERT_TRUE(WritePngRGBA(golden, kDepthGoldenWidth, kDepthGoldenHeight * 2, picture)) << golden;
    }
    else
    {
        int width = 0, height = 0;
        std::vector<uint8_t> expected;
        ASSERT_TRUE(ReadPngRGBA(golden, width, height, expected)) << golden;
        ASSERT_EQ(kDepthGoldenWidth, width);
        ASSERT_EQ(kDepthGoldenHeight * 2, height);
        int worst = 0;
        for (size_t i = 0; i < picture.size(); ++i)
            worst = std::max(worst, std::abs(int(picture[i]) - int(expected[i])));
        EXPECT_LE(worst, 3);
    }

    DestroyObjectHighLevel(&go);
    // The pooled textures belong to this device.
    GetRenderBufferManager().CleanupAll();
    slot = savedSlot;
    Object::DestroyObject(shader);
    if (ownSettings != nullptr)
    {
        SetManagerInContext(kGraphicsSettings, nullptr);
        Object::DestroyObject(ownSettings);
    }
    SetScreenManager(previousScreen);
}
