// The ground cover on the OpenGL ES device: a translucent hill half under an opaque ground across the
// screen's width, drawn once with the ground's sprite shader without blending (the hill is clipped above
// the ground) and once with the same shader blending (nothing is clipped). The ground's alpha is 1, so
// both pictures must be the same.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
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
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/StandardVertexProgram.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaderPrograms.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    constexpr int kCoverWidth = 32;
    constexpr int kCoverHeight = 48;

    // The default sprite shader, or one like it whose vertex program moves every vertex down by a sixth
    // of the screen (a user's own shader), with blending or without.
    ShaderFixtureWriter SpriteShader(bool lowered, bool blends)
    {
        ShaderFixtureWriter writer = MakeBuiltinShader(kBuiltinShaderSpriteDefault);
        if (lowered)
        {
            using namespace builtin_shaders;
            writer = ShaderFixtureWriter("Test/Lowered Sprite", kBuiltinShaderProgramType);
            writer.TextureProperty("_MainTex", "white");
            writer.ColorProperty("_Color", 1.0f, 1.0f, 1.0f, 1.0f);
            SerializedPass& pass = writer.Pass(writer.SubShader(0, kTransparentTags), "");
            Overlay(pass);
            AlphaBlended(pass);
            std::string vertex = kStandardTransformedVertex;
            const std::string place =
                "gl_Position = ludex_MatrixVP * (ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));";
            vertex.insert(vertex.find(place) + place.size(), "\n    gl_Position.y -= gl_Position.w / 3.0;");
            writer.Variant(pass,
                Program(vertex.c_str(), "    SV_Target0 = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0 * _Color;\n",
                    "uniform mediump vec4 _Color;\nuniform mediump sampler2D _MainTex;\n"),
                {}, {"_Color"}, kMatrices);
        }
        if (!blends)
            for (SerializedSubShader& subShader : writer.GetParsedForm().m_SubShaders)
                for (SerializedPass& pass : subShader.m_Passes)
                    pass.m_State.rtBlend[0] = SerializedShaderRTBlendState();
        return writer;
    }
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

    // The hill and the ground, the ground drawn with the opaque shader and then with the blending one.
    void RenderBoth(bool lowered, std::vector<uint8_t>& covered, std::vector<uint8_t>& whole)
    {
        ObjectModelTests::EnsureObjectModelStarted();
        m_Screen = std::make_unique<ScopedScreenGLES>(kCoverWidth, kCoverHeight);
        LogCapture log;
        const ShaderFixtureWriter blendedWriter = SpriteShader(lowered, true);
        m_Blended = LoadShaderAssetForTest(blendedWriter, blendedWriter.MakePlatformBlobs({kBuiltinShaderPlatform}));
        const ShaderFixtureWriter opaqueWriter = SpriteShader(lowered, false);
        m_Opaque = LoadShaderAssetForTest(opaqueWriter, opaqueWriter.MakePlatformBlobs({kBuiltinShaderPlatform}));
        ASSERT_TRUE(m_Blended->IsSupported()) << log.ConsoleText();
        ASSERT_TRUE(m_Opaque->IsSupported()) << log.ConsoleText();
        // What the ground cover reads of the ground's programs, from the code as loaded.
        EXPECT_EQ(!lowered, m_Opaque->GetShaderLabShader()->GetActiveSubShader().GetPass(0)->state.PlacesByTransform());
        m_BlendedMaterial = Material::CreateMaterial(m_Blended, 0);
        m_OpaqueMaterial = Material::CreateMaterial(m_Opaque, 0);
        m_White = static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_White->InitTexture(4, 4, kTexFormatRGBA32, 0);
        {
            SharedTextureData* data = m_White->AcquireSharedTextureData();
            std::memset(data->m_Data.data(), 255, data->m_ImageSize);
            data->Release();
        }
        m_White->UploadTexture();
        m_Sprite = static_cast<Sprite*>(
            Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Sprite->Initialize(m_White, Rectf(0, 0, 4, 4), Vector2f(0.5f, 0.5f), 0, 0, Vector4f(), false, 4.0f, -1.0f,
            nullptr, nullptr, false, nullptr);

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
        hill.SetMaterial(m_BlendedMaterial->GetInstanceID(), 0);
        SpriteRenderer& ground = AddSprite(Vector3f(0, -0.7f, 2.0f), Vector3f(2.0f, 0.8f, 1), 10,
            ColorRGBAf(0, 0.6f, 0, 1));

        ground.SetMaterial(m_OpaqueMaterial->GetInstanceID(), 0);
        covered = Render();
        ground.SetMaterial(m_BlendedMaterial->GetInstanceID(), 0);
        whole = Render();
        m_Device->EndFrame();
        EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);
    }

    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObjectHighLevel(*it);
        GetRenderBufferManager().CleanupAll();
        for (Object* object : {static_cast<Object*>(m_BlendedMaterial), static_cast<Object*>(m_OpaqueMaterial),
                 static_cast<Object*>(m_Sprite), static_cast<Object*>(m_White), static_cast<Object*>(m_Blended),
                 static_cast<Object*>(m_Opaque)})
            if (object != nullptr)
                Object::DestroyObject(object);
        m_Screen.reset();
        GfxDeviceGLESTest::TearDown();
    }

    std::unique_ptr<ScopedScreenGLES> m_Screen;
    std::vector<GameObject*> m_Objects;
    Sprite* m_Sprite = nullptr;
    Texture2D* m_White = nullptr;
    Shader* m_Blended = nullptr;
    Shader* m_Opaque = nullptr;
    Material* m_BlendedMaterial = nullptr;
    Material* m_OpaqueMaterial = nullptr;
};

TEST_F(ForwardGroundCoverGLESTest, DrawsUnderAnOpaqueGroundLeaveThePictureAsItWas)
{
    std::vector<uint8_t> covered, whole;
    RenderBoth(false, covered, whole);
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
}

TEST_F(ForwardGroundCoverGLESTest, AGroundWhoseVertexProgramMovesItClipsNothing)
{
    // Lowered by a sixth of the screen (8 rows), the ground's top is at row 40 from the top, not 32: the
    // hill shows in the rows between.
    std::vector<uint8_t> covered, whole;
    RenderBoth(true, covered, whole);
    EXPECT_TRUE(covered == whole);
    const auto pixel = [&](int x, int row) { return &covered[(size_t(row) * kCoverWidth + size_t(x)) * 4]; };
    EXPECT_GT(pixel(16, 36)[0], 100);
    EXPECT_EQ(0, pixel(16, kCoverHeight - 1)[0]);
}
