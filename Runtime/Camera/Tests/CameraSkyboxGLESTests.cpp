// Cameras clearing to a sky on the OpenGL ES device: the left camera draws the scene's six-sided
// sky (a cube face per pass), the middle one its own Skybox component's tinted copy, the right one
// a one-pass cube-texture sky (the sphere); all are turned so three faces show. The picture is
// compared with a stored golden; LUDEX_UPDATE_GOLDEN=1 rewrites it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "LudexTestPaths.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    // The width splits into three camera strips of 96 / 3 = 32 pixels, so each sky is drawn into a
    // 32x32 square.
    constexpr int kSkyGoldenWidth = 96;
    constexpr int kSkyGoldenHeight = 32;

    // Builds the shader for the one platform the device under test runs and loads it through the
    // asset path. The test destroys the returned shader itself, after the materials made from it.
    Shader* LoadSkyTestShader(const ShaderFixtureWriter& writer)
    {
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }

    // The camera belongs to the game object made here, so the test frees it by destroying that
    // object.
    Camera& SkyCamera(const char* name, const Rectf& viewport)
    {
        GameObject& go = CreateGameObject(name, "Transform", "Camera", nullptr);
        Camera& camera = *go.QueryComponent<Camera>();
        // The magenta set below is 255, 0, 255 in the picture, while the face colours stop at 200,
        // so even the magenta face cannot be taken for background by the pixel check.
        camera.SetClearFlags(kCameraClearSkybox);
        // The background colour must not show under a sky.
        camera.SetBackgroundColor(ColorRGBAf(1, 0, 1, 1));
        camera.SetNormalizedViewportRect(viewport);
        camera.SetFieldOfView(100.0f);
        // The Euler angles are in radians: 45 degrees becomes about 0.785.
        const float kDegrees = 3.14159265f / 180.0f;
        // The yaw of 45 degrees aims at the edge between two side faces, and the pitch of 25
        // degrees with the wide field of view brings a third face into the square.
        go.QueryComponent<Transform>()->SetRotation(
            EulerToQuaternion(Vector3f(-25.0f * kDegrees, 45.0f * kDegrees, 0.0f), 4));
        return camera;
    }
}

TEST_F(GfxDeviceGLESTest, CamerasClearToTheScenesSkyOrTheirOwnSkyboxComponents)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kSkyGoldenWidth, kSkyGoldenHeight);
    // The result is passed to RemoveManagerGLES at the end, which pairs the two calls around the
    // test.
    RenderSettings* ownSettings = AddManagerIfMissingGLES(GetRenderSettingsPtr(), kRenderSettings);
    RenderSettings& settings = *GetRenderSettingsPtr();
    // Kept because the settings may outlive the test, and must not go on pointing at the sky
    // destroyed below.
    Material* const previousSky = settings.GetSkyboxMaterial();

    // Capturing starts before the shaders load, so their messages appear in the asserts, and a
    // message logged anywhere up to the end of the frame fails the test.
    LogCapture log;
    Shader* shader = LoadSkyTestShader(MakeSkyboxSixSidedShader());
    Shader* cubeShader = LoadSkyTestShader(MakeSkyboxCubemapShader());
    ASSERT_TRUE(shader->IsSupported()) << log.ConsoleText();
    ASSERT_TRUE(cubeShader->IsSupported()) << log.ConsoleText();
    Material* sky = Material::CreateMaterial(shader, 0);
    // +Z red, -Z green, +X blue, -X yellow, +Y cyan, -Y magenta.
    const uint8_t colors[6][3] = {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {200, 200, 0}, {0, 200, 200}, {200, 0, 200}};
    // Entry f takes the colour at index f, so _LeftTex gets the +X blue and _RightTex the -X
    // yellow.
    const char* const faces[6] = {"_FrontTex", "_BackTex", "_LeftTex", "_RightTex", "_UpTex", "_DownTex"};
    std::vector<Texture2D*> textures;
    for (int f = 0; f < 6; ++f)
    {
        textures.push_back(MakeSkyFaceTextureGLES(colors[f][0], colors[f][1], colors[f][2]));
        sky->SetTexture(FastPropertyName(faces[f]).index, textures.back());
    }
    // The copy takes over the six textures, so it has to be made after the loop has set them on
    // the first material.
    Material* tinted = Material::CreateMaterial(shader, 0);
    tinted->CopyPropertiesFromMaterial(*sky);
    tinted->SetColor(FastPropertyName("_Tint").index, ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    settings.SetSkyboxMaterial(sky);
    // The cube texture's faces in the device's order +X, -X, +Y, -Y, +Z, -Z, in the colours above.
    Cubemap* cube = static_cast<Cubemap*>(
        Object::Produce(TypeOf<Cubemap>(), TypeOf<Cubemap>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(cube->InitCubemap(2, 2, GetTextureGraphicsFormat(kTexFormatRGBA32, false), 0));
    // Maps a device face to its index in the colour table: face 0, +X, takes entry 2, blue, and
    // face 4, +Z, takes entry 0, red.
    const int cubeFaceColor[6] = {2, 3, 4, 5, 0, 1};
    for (int face = 0; face < 6; ++face)
    {
        ImageReference level;
        ASSERT_TRUE(cube->GetWritableImageReference(&level, face, 0));
        // A face is 2x2 texels of four bytes, 16 in all, so i visits 0, 4, 8 and 12 and the alpha
        // byte sits at i + 3.
        for (int i = 0; i < 2 * 2 * 4; i += 4)
        {
            for (int channel = 0; channel < 3; ++channel)
                level.image[i + channel] = colors[cubeFaceColor[face]][channel];
            level.image[i + 3] = 255;
        }
    }
    cube->SetFilterMode(kTexFilterNearest);
    // Apply follows the last face, since it passes on the pixels as they stand at that moment.
    cube->Apply(false, false);
    Material* cubeSky = Material::CreateMaterial(cubeShader, 0);
    cubeSky->SetTexture(FastPropertyName("_Tex").index, cube);

    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kSkyGoldenWidth, kSkyGoldenHeight));

    const float third = 1.0f / 3.0f;
    Camera& left = SkyCamera("Scene Sky", Rectf(0, 0, third, 1));
    Camera& middle = SkyCamera("Own Sky", Rectf(third, 0, third, 1));
    Camera& right = SkyCamera("Cube Sky", Rectf(2 * third, 0, third, 1));
    static_cast<Skybox*>(AddComponent(*middle.GetGameObjectPtr(), TypeOf<Skybox>()))->SetMaterial(tinted);
    static_cast<Skybox*>(AddComponent(*right.GetGameObjectPtr(), TypeOf<Skybox>()))->SetMaterial(cubeSky);
    // No camera is passed in: creating the three is enough for the render manager to draw them.
    GetRenderManager().RenderCameras(0, nullptr, nullptr);
    m_Device->EndFrame();
    EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);

    // OpenGL returns the bottom row first and the golden image starts at the top, hence the flip.
    const std::vector<uint8_t> rows = ReadPixels(kSkyGoldenWidth, kSkyGoldenHeight);
    std::vector<uint8_t> picture(rows.size());
    FlipRowsIntoGLES(rows, kSkyGoldenWidth, kSkyGoldenHeight, picture, 0);
    // No pixel keeps the background colour.
    for (size_t i = 0; i < picture.size(); i += 4)
        ASSERT_FALSE(picture[i] == 255 && picture[i + 1] == 0 && picture[i + 2] == 255) << "pixel " << i / 4;

    ExpectMatchesGoldenGLES(std::string(LUDEX_CAMERA_GOLDEN_DIR) + "/camera-skybox.png", kSkyGoldenWidth,
        kSkyGoldenHeight, picture);

    // The cameras and their Skybox components go before the materials they use. The settings get
    // the old sky back before the new one is destroyed, and the textures and shaders go after the
    // materials that refer to them.
    DestroyObjectHighLevel(left.GetGameObjectPtr());
    DestroyObjectHighLevel(middle.GetGameObjectPtr());
    DestroyObjectHighLevel(right.GetGameObjectPtr());
    ReleaseSkyboxBuffers();
    settings.SetSkyboxMaterial(previousSky);
    RemoveManagerGLES(ownSettings, kRenderSettings);
    Object::DestroyObject(tinted);
    Object::DestroyObject(sky);
    for (Texture2D* texture : textures)
        Object::DestroyObject(texture);
    Object::DestroyObject(cubeSky);
    Object::DestroyObject(cube);
    Object::DestroyObject(shader);
    Object::DestroyObject(cubeShader);
}
