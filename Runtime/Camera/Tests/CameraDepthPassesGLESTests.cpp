// A camera asking for both depth textures over two opaque sprites (near on the left, far on the
// right, overlapping in the middle) and a transparent one, on the OpenGL ES device. The opaque
// sprites' forward pass shows the camera depth texture it samples (drawn by their shadow-caster
// passes under SHADOWS_DEPTH); the depth-normals texture is drawn by the replacement shader's "Opaque" subshader. The
// picture (back buffer above, depth-normals texture below) is compared with a stored golden;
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
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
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
    // One world unit is 8 pixels both ways, because the camera below spans 4 x 2 units over 32 x
    // 16 pixels. A sprite edge at x = -1.5 lands on column (-1.5 + 2) x 8 = 4. Changing either
    // size changes the size of the golden picture too.
    constexpr int kDepthPassWidth = 32;
    constexpr int kDepthPassHeight = 16;

    // One source string serves both stages, each stage being cut out by its VERTEX or FRAGMENT
    // define. Colour and texture coordinates are declared but not used, since the fragment bodies
    // work from depth alone.
    const char* const kDepthPassVertex = R"(
#ifdef VERTEX
uniform highp mat4 ludex_ObjectToWorld;
uniform highp mat4 ludex_MatrixVP;
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
void main()
{
    gl_Position = ludex_MatrixVP * (ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
)";

    // The #version directive has to come before everything else in a GLSL ES source, so it is put
    // in front of the vertex text. GLSL ES gives fragment floats no default precision, hence the
    // precision line. fragmentUniforms must be empty or whole lines ending in a newline, because
    // the output declaration follows it directly.
    std::string DepthPassProgram(const char* fragmentUniforms, const char* fragmentBody)
    {
        return std::string("#version 300 es\n") + kDepthPassVertex + "#ifdef FRAGMENT\nprecision highp float;\n" +
            fragmentUniforms + "layout(location = 0) out mediump vec4 SV_Target0;\nvoid main()\n{\n" + fragmentBody +
            "}\n#endif\n";
    }

    // These are the uniforms each variant declares to the writer. The names must match those in
    // the vertex source above, so rename them in both places.
    const std::vector<std::string> kDepthPassMatrices = {"ludex_ObjectToWorld", "ludex_MatrixVP"};

    // Opaque: the forward pass shows the camera depth texture under the fragment; the shadow
    // caster writes depth only.
    ShaderFixtureWriter DepthPassOpaqueShader()
    {
        ShaderFixtureWriter writer("Test/Depth Opaque", kBuiltinShaderProgramType);
        SerializedSubShader& subShader = writer.SubShader(0, {{"RenderType", "Opaque"}, {"Queue", "Geometry"}});
        SerializedPass& forward = writer.Pass(subShader, "FORWARD");
        // The fetch uses the fragment's own pixel position, which works because the camera fills
        // the whole screen. The colour is what the texture holds at that pixel, not the sprite's
        // own depth, so where the sprites overlap both would write the same colour. The constant
        // blue of 0.25 tells a drawn pixel from the black background.
        writer.Variant(forward,
            DepthPassProgram("uniform highp sampler2D _CameraDepthTexture;\n",
                "    highp float d = texelFetch(_CameraDepthTexture, ivec2(gl_FragCoord.xy), 0).r;\n"
                "    SV_Target0 = vec4(d, 1.0 - d, 0.25, 1.0);\n"),
            {}, {}, kDepthPassMatrices);
        // Drawn only with the shadow keywords of a directional light.
        SerializedPass& caster = writer.Pass(subShader, "SHADOWCASTER", "ShadowCaster");
        // The variant without keywords discards every fragment. If the depth texture were drawn
        // without SHADOWS_DEPTH, it would keep its cleared value and the picture would differ from
        // the golden.
        writer.Variant(caster, DepthPassProgram("", "    discard;\n"), {}, {}, kDepthPassMatrices);
        writer.Variant(caster, DepthPassProgram("", "    SV_Target0 = vec4(0.0);\n"), {"SHADOWS_DEPTH"}, {},
            kDepthPassMatrices);
        return writer;
    }

    // The depth-normals stand-in: only objects of render type "Opaque", coloured by their depth.
    ShaderFixtureWriter DepthPassNormalsShader()
    {
        ShaderFixtureWriter writer("Test/Depth Normals", kBuiltinShaderProgramType);
        SerializedSubShader& subShader = writer.SubShader(0, {{"RenderType", "Opaque"}});
        SerializedPass& pass = writer.Pass(subShader, "");
        // This pass writes the fragment's own depth, so Near gives about (0, 0.175, 0.825) and Far
        // about (0, 0.691, 0.309). With the "Opaque" tag on its only subshader, replacement
        // rendering finds no match for the transparent sprite and leaves it out.
        writer.Variant(pass,
            DepthPassProgram("", "    SV_Target0 = vec4(0.0, gl_FragCoord.z, 1.0 - gl_FragCoord.z, 1.0);\n"), {}, {},
            kDepthPassMatrices);
        return writer;
    }

    // The caller owns the returned shader; the test destroys all three at its end.
    Shader* LoadDepthPassShader(const ShaderFixtureWriter& writer)
    {
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }
}

class CameraDepthPassesGLESTest : public GfxDeviceGLESTest
{
public:
    // Adds one sprite with one material and records the object in m_Objects, from which the test
    // body destroys it. The sprite and the material stay the caller's and are shared between
    // objects, so they must outlive them.
    GameObject& AddSprite(const char* name, Sprite* sprite, Material* material, const Vector3f& position,
        const Vector3f& scale)
    {
        GameObject& go = CreateGameObject(name, "Transform", "SpriteRenderer", nullptr);
        Transform& transform = *go.QueryComponent<Transform>();
        transform.SetLocalPosition(position);
        transform.SetLocalScale(scale);
        SpriteRenderer& renderer = *go.QueryComponent<SpriteRenderer>();
        renderer.SetSprite(sprite);
        // The material slot has to exist before index 0 can be filled.
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(material->GetInstanceID(), 0);
        m_Objects.push_back(&go);
        return go;
    }

    // Every object the test creates, the camera included, for the destruction loop at the end of
    // the test body.
    std::vector<GameObject*> m_Objects;
};

// The test swaps the depth-normals shader in the graphics settings for its own, builds the sprites
// and camera, renders once, then stacks both results into one picture. The depth texture is
// checked only through the colours of the forward pass, while the depth-normals texture is read
// back directly.
TEST_F(CameraDepthPassesGLESTest, ShadowCastersFillTheDepthTextureAndOpaqueObjectsTheDepthNormalsTexture)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kDepthPassWidth, kDepthPassHeight);
    GraphicsSettings* ownSettings = AddManagerIfMissingGLES(GetGraphicsSettingsPtr(), kGraphicsSettings);
    // Capturing starts before the shaders load, so that load messages appear in the assertion
    // below and any message from loading or rendering fails the later check for an empty log.
    LogCapture log;
    Shader* opaque = LoadDepthPassShader(DepthPassOpaqueShader());
    Shader* normals = LoadDepthPassShader(DepthPassNormalsShader());
    Shader* spriteShader = LoadDepthPassShader(MakeBuiltinShader(kBuiltinShaderSpriteDefault));
    ASSERT_TRUE(opaque->IsSupported() && normals->IsSupported() && spriteShader->IsSupported()) << log.ConsoleText();
    BuiltinShaderSettings& slot = GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderDepthNormals);
    // The slot is a reference into the graphics settings, so a copy is kept to put back
    // afterwards.
    const BuiltinShaderSettings savedSlot = slot;
    slot.m_Mode = 1;
    slot.m_Shader = normals->GetInstanceID();

    Texture2D* white = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    white->InitTexture(4, 4, kTexFormatRGBA32, 0);
    {
        // The shared data is released before the upload; each acquire needs its release. Filling
        // with 255 makes every texel opaque white, so the texture does not alter the glass tint.
        SharedTextureData* data = white->AcquireSharedTextureData();
        std::memset(data->m_Data.data(), 255, data->m_ImageSize);
        data->Release();
    }
    white->UploadTexture();
    Sprite* sprite = static_cast<Sprite*>(
        Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
    // A 4 x 4 pixel rectangle at 4 pixels per unit makes a sprite of 1 x 1 unit with its pivot in
    // the centre, so an object's scale is directly its size in units.
    sprite->Initialize(white, Rectf(0, 0, 4, 4), Vector2f(0.5f, 0.5f), 0, 0, Vector4f(), false, 4.0f, -1.0f, nullptr,
        nullptr, false, nullptr);
    Material* opaqueMaterial = Material::CreateMaterial(opaque, 0);
    Material* spriteMaterial = Material::CreateMaterial(spriteShader, 0);
    // Half-transparent magenta. The glass covers columns 4 to 27 of the four lowest rows and
    // crosses Near in rows 2 and 3. At z = 1 its depth is (1 - 0.3) / 9.7 = 0.072, so a glass
    // wrongly drawn into the depth texture would change Near's colour there from 0.175.
    spriteMaterial->SetColor(FastPropertyName("_Color").index, ColorRGBAf(1, 0, 1, 0.5f));

    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kDepthPassWidth, kDepthPassHeight));

    // The camera looks along +z from the origin over 4 x 2 units, depths 0.3 to 10.
    GameObject& cameraObject = CreateGameObject("Depth Passes Camera", "Transform", "Camera", nullptr);
    m_Objects.push_back(&cameraObject);
    Camera& camera = *cameraObject.QueryComponent<Camera>();
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(1.0f);
    camera.SetFarClipPlane(10.0f);
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    camera.SetDepthTextureMode(kDepthTexDepthBit | kDepthTexDepthNormalsBit);
    // Covers x from -1.5 to 0.5, columns 4 to 19, at depth (2 - 0.3) / 9.7 = 0.175.
    AddSprite("Near", sprite, opaqueMaterial, Vector3f(-0.5f, 0, 2.0f), Vector3f(2.0f, 1.5f, 1));
    // Covers x from -0.25 to 1.75, columns 14 to 29, at depth (7 - 0.3) / 9.7 = 0.691. Columns 14
    // to 19 are shared with Near, whose smaller depth must win in both textures.
    AddSprite("Far", sprite, opaqueMaterial, Vector3f(0.75f, 0, 7.0f), Vector3f(2.0f, 1.0f, 1));
    // In neither texture: transparent, and of render type "Transparent".
    AddSprite("Glass", sprite, spriteMaterial, Vector3f(0, -0.75f, 1.0f), Vector3f(3.0f, 0.5f, 1));

    // The depth-normals texture is read from inside the render, while the camera still has it; the
    // back buffer can wait until the frame is over.
    const std::vector<uint8_t> normalsTexture = RenderCamerasReadingTexture(camera, kCameraTextureDepthNormals,
        [this](int width, int height) { return ReadPixels(width, height); });
    m_Device->EndFrame();
    EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);
    ASSERT_EQ(size_t(kDepthPassWidth * kDepthPassHeight * 4), normalsTexture.size());

    // Two 32 x 16 images of four bytes per pixel, 4096 bytes in all. The last argument of each
    // flip below is the first row to fill: 0 for the back buffer and 16 for the texture.
    std::vector<uint8_t> picture(size_t(kDepthPassWidth) * kDepthPassHeight * 2 * 4);
    FlipRowsIntoGLES(ReadPixels(kDepthPassWidth, kDepthPassHeight), kDepthPassWidth, kDepthPassHeight, picture, 0);
    FlipRowsIntoGLES(normalsTexture, kDepthPassWidth, kDepthPassHeight, picture, kDepthPassHeight);

    ExpectMatchesGoldenGLES(std::string(LUDEX_CAMERA_GOLDEN_DIR) + "/camera-depth-passes.png", kDepthPassWidth,
        kDepthPassHeight * 2, picture);

    // Objects go first, then the pooled textures, then the materials, sprite, texture and shaders
    // they used, so nothing is destroyed while something still refers to it.
    for (GameObject* go : m_Objects)
        DestroyObjectHighLevel(go);
    GetRenderBufferManager().CleanupAll();
    // This must happen before RemoveManagerGLES below, since the slot lives inside the settings
    // that call may take away.
    slot = savedSlot;
    Object::DestroyObject(opaqueMaterial);
    Object::DestroyObject(spriteMaterial);
    Object::DestroyObject(sprite);
    Object::DestroyObject(white);
    for (Shader* shader : {opaque, normals, spriteShader})
        Object::DestroyObject(shader);
    RemoveManagerGLES(ownSettings, kGraphicsSettings);
}
