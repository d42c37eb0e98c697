/*
 * Draws with materials on the OpenGL ES device and checks the pixels that come out. GLSL text goes
 * through the fixture writer into a shader, a material takes its colour and texture,
 * SetPassWithShader applies the pass, and a triangle over the whole target is drawn and read back.
 * The pass must be applied before the draw, because the draw uses whatever program and values are
 * bound at that moment. The device's built-in vectors are shared by all materials, so a test that
 * depends on one sets it first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

namespace
{
    // Holds both stages, each picked by its define. The literal starts right at #version because
    // GLSL ES accepts nothing but blanks and comments before it. The texture coordinate is derived
    // from the position: clip coordinate -1 gives 0 and 1 gives 1.
    const char* const kTintedTextureProgram = R"(#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
out mediump vec2 vs_UV;
void main()
{
    gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0);
    vs_UV = in_POSITION0.xy * 0.5 + 0.5;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Color;
uniform mediump sampler2D _MainTex;
in mediump vec2 vs_UV;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = texture(_MainTex, vs_UV) * _Color;
}
#endif
)";

    // Two programs that scale the material colour by a built-in vector: one through a texture (its
    // values are prepared and compared on every pass), one without (they are reused unprepared).
    const char* const kScaledColorPrograms[2] = {R"(#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
void main() { gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0); }
#endif
#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Color;
uniform mediump vec4 ludex_SHC;
uniform mediump sampler2D _MainTex;
layout(location = 0) out mediump vec4 SV_Target0;
void main() { SV_Target0 = texture(_MainTex, vec2(0.5)) * _Color * ludex_SHC; }
#endif
)",
        R"(#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
void main() { gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0); }
#endif
#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Color;
uniform mediump vec4 ludex_SHC;
layout(location = 0) out mediump vec4 SV_Target0;
void main() { SV_Target0 = _Color * ludex_SHC; }
#endif
)"};

    int32_t MaterialPropertyId(const char* name)
    {
        FastPropertyName property;
        property.Init(name);
        return property.index;
    }

    // A 4x4 texture of one opaque colour, so the place and filter of a sample do not affect the
    // result. The caller owns it and must destroy it.
    Texture2D* SolidTexture(uint8_t r, uint8_t g, uint8_t b)
    {
        Texture2D* texture = static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->InitTexture(4, 4, kTexFormatRGBA32, 0);
        SharedTextureData* data = texture->AcquireSharedTextureData();
        // Steps by texel, 4 bytes each: 4 x 4 texels are 64 bytes, or 16 steps.
        for (uint64_t i = 0; i < data->m_ImageSize; i += 4)
        {
            data->m_Data[i] = r;
            data->m_Data[i + 1] = g;
            data->m_Data[i + 2] = b;
            data->m_Data[i + 3] = 255;
        }
        // Gives back the reference taken above. The upload comes after the writes because drawing
        // samples the device's copy, not these bytes.
        data->Release();
        texture->UploadTexture();
        return texture;
    }

    // Compares one RGBA pixel and allows a difference of 2 per channel for rounding, such as 0.5 *
    // 255 = 127.5 against 128. In a 16 wide image, pixel (8, 8) starts at byte (8 * 16 + 8) * 4 =
    // 544.
    void ExpectPixel(const std::vector<uint8_t>& pixels, int width, int x, int y, const int (&rgba)[4])
    {
        for (int c = 0; c < 4; ++c)
            EXPECT_LE(std::abs(int(pixels[(size_t(y) * width + x) * 4 + c]) - rgba[c]), 2) << x << "," << y << " " << c;
    }
}

// A material's colour and texture set through its properties reach the next draw of its pass.
TEST_F(GfxDeviceGLESTest, MaterialPassDrawsWithItsColorAndTexture)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ShaderFixtureWriter writer("Lab/Tinted", GetGraphicsCaps().supportedShaderTypes[0]);
    writer.ColorProperty("_Color", 1.0f, 1.0f, 1.0f, 1.0f);
    writer.TextureProperty("_MainTex", "white");
    SerializedPass& pass = writer.Pass(writer.SubShader(), "Tint");
    pass.m_State.culling.val = 0.0f;
    pass.m_State.zTest.val = 8.0f;
    pass.m_State.zWrite.val = 0.0f;
    writer.Variant(pass, kTintedTextureProgram);
    Shader* shader = writer.CreateShader();
    ASSERT_TRUE(shader->IsSupported());

    Texture2D* cyan = SolidTexture(0, 255, 255);
    Material* material = Material::CreateMaterial(shader, 0);
    const int32_t color = MaterialPropertyId("_Color");
    const int32_t mainTex = MaterialPropertyId("_MainTex");
    material->SetColor(color, ColorRGBAf(1.0f, 0.5f, 1.0f, 1.0f));
    material->SetTexture(mainTex, cyan);
    EXPECT_EQ(material->GetColor(color).g, 0.5f);
    EXPECT_EQ(material->GetTexture(mainTex), cyan);

    ColorTarget(16, 16);
    // One triangle with corners (-1, -1), (3, -1) and (-1, 3), each followed by four ones. It
    // covers the whole clip square, so every pixel of the target is drawn; the program reads only
    // the position.
    const std::vector<float> screen = {-1, -1, 1, 1, 1, 1, 3, -1, 1, 1, 1, 1, -1, 3, 1, 1, 1, 1};
    ShaderPassContext context;
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    EXPECT_GE(material->SetPassWithShader(0, context, 0), 0);
    DrawColoredTriangles(screen);
    // Cyan (0, 1, 1) times the colour (1, 0.5, 1) is (0, 0.5, 1), which is 0, 128, 255 in bytes.
    ExpectPixel(ReadPixels(16, 16), 16, 8, 8, {0, 128, 255, 255});

    // The new colour reaches the program when the pass is applied again: cyan times (1, 1, 0)
    // leaves green alone. The target is not cleared in between, as the triangle covers the earlier
    // draw.
    material->SetColor(color, ColorRGBAf(1.0f, 1.0f, 0.0f, 1.0f));
    material->SetPassWithShader(0, context, 0);
    DrawColoredTriangles(screen);
    ExpectPixel(ReadPixels(16, 16), 16, 3, 12, {0, 255, 0, 255});

    Object::DestroyObject(material);
    Object::DestroyObject(shader);
    Object::DestroyObject(cyan);
}

// A pass applied again unchanged keeps drawing with its values, and whatever changes after it (the
// material's colour, another material's pass or a property block in between, a built-in value)
// reaches the next draw.
TEST_F(GfxDeviceGLESTest, MaterialPassAppliedAgainDrawsEveryLaterChange)
{
    ObjectModelTests::EnsureObjectModelStarted();
    int scaleIndex = -1;
    // Finds the slot of the built-in vector by name, so the test can change the value that both
    // programs multiply by.
    ASSERT_TRUE(FindBuiltinVector("ludex_SHC", &scaleIndex));
    const int32_t color = MaterialPropertyId("_Color");
    const int32_t mainTex = MaterialPropertyId("_MainTex");
    Texture2D* white = SolidTexture(255, 255, 255);
    ColorTarget(8, 8);
    const std::vector<float> screen = {-1, -1, 1, 1, 1, 1, 3, -1, 1, 1, 1, 1, -1, 3, 1, 1, 1, 1};
    for (const char* program : kScaledColorPrograms)
    {
        SCOPED_TRACE(program == kScaledColorPrograms[0] ? "textured" : "plain");
        ShaderFixtureWriter writer("Lab/Scaled", GetGraphicsCaps().supportedShaderTypes[0]);
        writer.ColorProperty("_Color", 1.0f, 1.0f, 1.0f, 1.0f);
        writer.TextureProperty("_MainTex", "white");
        SerializedPass& pass = writer.Pass(writer.SubShader(), "Scaled");
        pass.m_State.culling.val = 0.0f;
        pass.m_State.zTest.val = 8.0f;
        pass.m_State.zWrite.val = 0.0f;
        writer.Variant(pass, program);
        Shader* shader = writer.CreateShader();
        ASSERT_TRUE(shader->IsSupported());
        Material* first = Material::CreateMaterial(shader, 0);
        Material* second = Material::CreateMaterial(shader, 0);
        first->SetColor(color, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
        second->SetColor(color, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
        first->SetTexture(mainTex, white);
        second->SetTexture(mainTex, white);
        // Back to ones for each program, because the end of the previous round leaves it at one
        // half.
        m_Device->GetBuiltinParamValues().SetVectorParam(scaleIndex, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
        ShaderPassContext context;
        // Applies the pass before every draw, even when nothing changed, since repeated
        // application is what is being tested.
        auto drawWith = [&](Material* material) {
            EXPECT_GE(material->SetPassWithShader(0, context, 0), 0);
            DrawColoredTriangles(screen);
            return ReadPixels(8, 8);
        };

        ExpectPixel(drawWith(first), 8, 4, 4, {255, 0, 0, 255});
        // The same material with the same values, so a pass that skips work on the second
        // application must still draw red.
        ExpectPixel(drawWith(first), 8, 4, 4, {255, 0, 0, 255});
        first->SetColor(color, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
        ExpectPixel(drawWith(first), 8, 4, 4, {0, 255, 0, 255});
        // Both materials share one shader, so the second overwrites the first one's colour in the
        // same program; going back to the first must bring its green back.
        ExpectPixel(drawWith(second), 8, 4, 4, {0, 0, 255, 255});
        ExpectPixel(drawWith(first), 8, 4, 4, {0, 255, 0, 255});
        // Values copied onto the bound program (a property block) last only for that draw.
        ShaderPropertySheet block;
        block.SetVector(color, Vector4f(1.0f, 0.0f, 1.0f, 1.0f));
        m_Device->SetShaderPropertiesCopied(block);
        // Drawn without applying the pass again, which would replace the block's magenta with the
        // material's green, as the next draw shows.
        DrawColoredTriangles(screen);
        ExpectPixel(ReadPixels(8, 8), 8, 4, 4, {255, 0, 255, 255});
        ExpectPixel(drawWith(first), 8, 4, 4, {0, 255, 0, 255});
        // Only the built-in value changes here, not the material: green 1 * 0.5 gives 128, and
        // alpha stays 255 because the fourth component is 1.
        m_Device->GetBuiltinParamValues().SetVectorParam(scaleIndex, Vector4f(0.5f, 0.5f, 0.5f, 1.0f));
        ExpectPixel(drawWith(first), 8, 4, 4, {0, 128, 0, 255});

        // The materials go before the shader they were created from; the white texture serves both
        // rounds and is destroyed after the loop.
        Object::DestroyObject(first);
        Object::DestroyObject(second);
        Object::DestroyObject(shader);
    }
    Object::DestroyObject(white);
}
