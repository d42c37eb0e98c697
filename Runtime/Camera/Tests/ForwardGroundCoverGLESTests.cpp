// The ground cover on the OpenGL ES device: a translucent hill half under an opaque ground across the
// screen's width, drawn once with the ground's sprite shader without blending (the hill is clipped above
// the ground) and once with the default sprite shader (it blends, so nothing is clipped). The ground's
// alpha is 1, so both pictures must be the same.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    constexpr int kCoverWidth = 32;
    constexpr int kCoverHeight = 48;
}

class ForwardGroundCoverGLESTest : public GfxDeviceGLESTest
{
public:
    SpriteRenderer& AddSprite(const Vector3f& position, const Vector3f& scale, int16_t order, const ColorRGBAf& color)
    {
        GameObject& go = CreateGameObject("Sprite", "Transform", "SpriteRenderer", nullptr);
        m_Objects.push_back(&go);
        Transform& transform = *go.QueryComponent<Transform>();
        transform.SetPosition(position);
        transform.SetLocalScale(scale);
        SpriteRenderer& renderer = *go.QueryComponent<SpriteRenderer>();
        renderer.SetSprite(m_Sprite);
        renderer.SetMaterialCount(1);
        renderer.SetColor(color);
        renderer.SetSortingOrder(order);
        return renderer;
    }

    std::vector<uint8_t> Render()
    {
        GetRenderManager().RenderCameras(0, nullptr, nullptr);
        std::vector<uint8_t> picture(size_t(kCoverWidth) * kCoverHeight * 4);
        FlipRowsIntoGLES(ReadPixels(kCoverWidth, kCoverHeight), kCoverWidth, kCoverHeight, picture, 0);
        return picture;
    }

    std::vector<GameObject*> m_Objects;
    Sprite* m_Sprite = nullptr;
};

TEST_F(ForwardGroundCoverGLESTest, DrawsUnderAnOpaqueGroundLeaveThePictureAsItWas)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kCoverWidth, kCoverHeight);
    LogCapture log;
    const ShaderFixtureWriter blendedWriter = MakeBuiltinShader(kBuiltinShaderSpriteDefault);
    Shader* blended = LoadShaderAssetForTest(blendedWriter, blendedWriter.MakePlatformBlobs({kBuiltinShaderPlatform}));
    ShaderFixtureWriter opaqueWriter = MakeBuiltinShader(kBuiltinShaderSpriteDefault);
    for (SerializedSubShader& subShader : opaqueWriter.GetParsedForm().m_SubShaders)
        for (SerializedPass& pass : subShader.m_Passes)
            pass.m_State.rtBlend[0] = SerializedShaderRTBlendState();
    Shader* opaque = LoadShaderAssetForTest(opaqueWriter, opaqueWriter.MakePlatformBlobs({kBuiltinShaderPlatform}));
    ASSERT_TRUE(blended->IsSupported()) << log.ConsoleText();
    ASSERT_TRUE(opaque->IsSupported()) << log.ConsoleText();
    Material* blendedMaterial = Material::CreateMaterial(blended, 0);
    Material* opaqueMaterial = Material::CreateMaterial(opaque, 0);
    Texture2D* white = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    white->InitTexture(4, 4, kTexFormatRGBA32, 0);
    {
        SharedTextureData* data = white->AcquireSharedTextureData();
        std::memset(data->m_Data.data(), 255, data->m_ImageSize);
        data->Release();
    }
    white->UploadTexture();
    m_Sprite = static_cast<Sprite*>(
        Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Sprite->Initialize(white, Rectf(0, 0, 4, 4), Vector2f(0.5f, 0.5f), 0, 0, Vector4f(), false, 4.0f, -1.0f, nullptr,
        nullptr, false, nullptr);

    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kCoverWidth, kCoverHeight));
    GameObject& cameraObject = CreateGameObject("Ground Cover Camera", "Transform", "Camera", nullptr);
    m_Objects.push_back(&cameraObject);
    Camera& camera = *cameraObject.QueryComponent<Camera>();
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(1.0f);
    camera.SetFarClipPlane(10.0f);
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.2f, 0.4f, 0.9f, 1));

    // The screen is 1.33 wide and 2 high: the hill from y -0.9 to 0.95, the ground from -1.1 to -0.3.
    SpriteRenderer& hill = AddSprite(Vector3f(0.1f, 0.025f, 2.0f), Vector3f(0.8f, 1.85f, 1), 0,
        ColorRGBAf(1, 0, 0, 0.5f));
    hill.SetMaterial(blendedMaterial->GetInstanceID(), 0);
    SpriteRenderer& ground = AddSprite(Vector3f(0, -0.7f, 2.0f), Vector3f(2.0f, 0.8f, 1), 10,
        ColorRGBAf(0, 0.6f, 0, 1));

    ground.SetMaterial(opaqueMaterial->GetInstanceID(), 0);
    const std::vector<uint8_t> covered = Render();
    ground.SetMaterial(blendedMaterial->GetInstanceID(), 0);
    const std::vector<uint8_t> whole = Render();
    m_Device->EndFrame();
    EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);

    EXPECT_TRUE(covered == whole);
    // Rows from the top: the hill blended over the sky above the ground, the ground below.
    const auto pixel = [&](int x, int row) { return &covered[(size_t(row) * kCoverWidth + size_t(x)) * 4]; };
    for (int row : {2, 20, 30})
    {
        EXPECT_GT(pixel(16, row)[0], 100) << row;
        EXPECT_LT(pixel(2, row)[0], 100) << row;
    }
    for (int x : {0, 16, kCoverWidth - 1})
    {
        EXPECT_EQ(0, pixel(x, kCoverHeight - 1)[0]) << x;
        EXPECT_EQ(153, pixel(x, kCoverHeight - 1)[1]) << x;
        EXPECT_EQ(0, pixel(x, 36)[0]) << x;
    }

    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        DestroyObjectHighLevel(*it);
    GetRenderBufferManager().CleanupAll();
    Object::DestroyObject(blendedMaterial);
    Object::DestroyObject(opaqueMaterial);
    Object::DestroyObject(m_Sprite);
    Object::DestroyObject(white);
    Object::DestroyObject(blended);
    Object::DestroyObject(opaque);
}
