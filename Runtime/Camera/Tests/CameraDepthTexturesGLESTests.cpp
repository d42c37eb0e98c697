// A camera asking for a depth-normals texture on the OpenGL ES device: the texture is cleared to the
// flat normal before the scene, and the camera's own clear still lands in its viewport on the back
// buffer. The picture (back buffer above, the texture below) is compared with a stored golden;
// LUDEX_UPDATE_GOLDEN=1 rewrites it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "LudexTestPaths.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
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

}

class CameraDepthTexturesGLESTest : public GfxDeviceGLESTest
{
};

TEST_F(CameraDepthTexturesGLESTest, DepthNormalsTextureIsClearedToTheFlatNormalAndTheCameraStillDrawsItsViewport)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kDepthGoldenWidth, kDepthGoldenHeight);
    GraphicsSettings* ownSettings = AddManagerIfMissingGLES(GetGraphicsSettingsPtr(), kGraphicsSettings);
    Shader* shader = ObjectModelTests::NewTestObject<Shader>();
    BuiltinShaderSettings& slot = GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderDepthNormals);
    const BuiltinShaderSettings savedSlot = slot;
    slot.m_Mode = 1;
    slot.m_Shader = shader->GetInstanceID();

    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kDepthGoldenWidth, kDepthGoldenHeight));
    m_Device->SetViewport(RectInt(0, 0, kDepthGoldenWidth, kDepthGoldenHeight));
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);

    GameObject& go = CreateGameObject("Depth Camera", "Transform", "Camera", nullptr);
    Camera& camera = *go.QueryComponent<Camera>();
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(1, 0, 0, 1));
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0, 0.5f, 1));
    camera.SetDepthTextureMode(kDepthTexDepthNormalsBit);

    // Read while the render still holds the texture.
    const std::vector<uint8_t> texture = RenderCamerasReadingTexture(camera, kCameraTextureDepthNormals,
        [this](int width, int height) { return ReadPixels(width, height); });
    m_Device->EndFrame();
    EXPECT_EQ(nullptr, camera.GetCameraTexture(kCameraTextureDepthNormals));
    EXPECT_EQ(0u, GetRenderBufferManager().GetInUseCount());
    ASSERT_EQ(size_t(kDepthGoldenWidth * kDepthGoldenHeight * 4), texture.size());

    std::vector<uint8_t> picture(size_t(kDepthGoldenWidth) * kDepthGoldenHeight * 2 * 4);
    FlipRowsIntoGLES(ReadPixels(kDepthGoldenWidth, kDepthGoldenHeight), kDepthGoldenWidth, kDepthGoldenHeight, picture,
        0);
    FlipRowsIntoGLES(texture, kDepthGoldenWidth, kDepthGoldenHeight, picture, kDepthGoldenHeight);

    ExpectMatchesGoldenGLES(std::string(LUDEX_CAMERA_GOLDEN_DIR) + "/camera-depth-normals.png", kDepthGoldenWidth,
        kDepthGoldenHeight * 2, picture);

    DestroyObjectHighLevel(&go);
    // The pooled textures belong to this device.
    GetRenderBufferManager().CleanupAll();
    slot = savedSlot;
    Object::DestroyObject(shader);
    RemoveManagerGLES(ownSettings, kGraphicsSettings);
}
