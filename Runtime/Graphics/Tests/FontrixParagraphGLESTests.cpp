// A paragraph of tagged text laid out by the text-mesh package (bold, italic, underline, colour,
// strikethrough, highlight, a size change and a wrap) and drawn from its first mesh buffer in DejaVu Sans
// through the built-in font shader on the OpenGL ES device; compared with a stored golden
// (LUDEX_UPDATE_GOLDEN=1 rewrites it).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LudexTestPaths.h"
#include "Managed/Fontrix/Tests/FontrixLayoutTestSupport.h"
#include "Modules/TextRendering/TextGenerator.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/Export/RegistrationLists/RegistrationLists.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/Tests/FontrixGLESTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    // The target, the golden picture and the text margin all follow these two sizes, so changing
    // either one moves the line wrap and calls for a new golden.
    constexpr int kParagraphWidth = 160;
    constexpr int kParagraphHeight = 64;

    class FontrixParagraphGLESTest : public FontrixGLESTest
    {
    protected:
        // The first mesh buffer's quads (glyphs, then decorations).
        void DrawBuffer(const Fontrix::FNX_MeshInfo& mesh)
        {
            // The full length of the vertex array is passed, not a used-vertex count, so every
            // quad in the buffer is drawn, wherever the layout placed it.
            DrawQuads(mesh.vertices, mesh.colors, mesh.uv0, mesh.vertices->Length());
        }
    };
}

TEST_F(FontrixParagraphGLESTest, ATaggedParagraphDrawsItsGlyphsAndDecorations)
{
    LogCapture log;
    // The character list must hold every letter, space and full stop the paragraph uses, since the
    // glyphs are drawn from this font's own atlas.
    Fontrix::FNX_FontAsset* font = FontrixFuzz::DejaVuAsset("DejaVuSans.ttf",
        U"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ _.,\u2026", 256, 4117);
    ASSERT_NE(nullptr, font);
    auto* text = ostrel::New<FontrixFuzz::LayoutText>();
    FontrixFuzz::UseFont(text, font);
    text->m_fontSize = 12.0f;
    text->m_alignment = 257;  // top left
    // 160 - 8 gives a 152 unit margin. With the 4 unit shift applied before drawing, lines run
    // from x = 4 to x = 156, which leaves an equal border on both sides.
    text->m_marginWidth = float(kParagraphWidth - 8);
    text->m_wordWrap = true;
    text->m_kerning = true;
    text->Lay(u"<b>Bold</b> <i>italic</i> <u>underlined</u> <color=#FF9040>warm</color> <s>struck</s> "
              u"<size=16>Big</size> <mark=#3060FF80>marked</mark> <color=#80E0FF>cool</color> end.");
    ASSERT_GE(text->m_textInfo->lineCount, 2) << "the paragraph wraps";
    ASSERT_TRUE(text->m_textInfo->meshInfo.Get() != nullptr);
    const Fontrix::FNX_MeshInfo& mesh = (*text->m_textInfo->meshInfo)[0];

    const ShaderFixtureWriter writer = MakeBuiltinShader(kBuiltinShaderFont);
    Shader* shader = LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    ASSERT_TRUE(shader->IsSupported()) << log.ConsoleText();
    Material* material = Material::CreateMaterial(shader, 0);
    // The cached pointer of the managed texture refers to the native Object, so it is cast to that
    // base first and only then down to Texture2D.
    auto* atlas = static_cast<Texture2D*>(static_cast<Object*>((*font->m_atlasTextures)[0]->m_CachedPtr.value));
    // Sends the atlas texels to the device. Without this the draw would not sample the glyphs held
    // in CPU memory.
    atlas->Apply(false, false);
    material->SetTexture(FastPropertyName("_MainTex").index, atlas);

    ColorTarget(kParagraphWidth, kParagraphHeight);
    Matrix4x4f projection, identity, place;
    // One unit equals one pixel, with y = 0 at the bottom edge and y = 64 at the top.
    projection.SetOrtho(0.0f, float(kParagraphWidth), 0.0f, float(kParagraphHeight), -1.0f, 100.0f);
    identity.SetIdentity();
    // Text lines descend from the origin into negative y, so the origin sits near the top of the
    // target, at (4, 60).
    place.SetTranslate(Vector3f(4.0f, float(kParagraphHeight) - 4.0f, 0.0f));  // the rectangle's top left
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0.05f, 0.05f, 0.1f, 1), 1.0f, 0);
    m_Device->SetProjectionMatrix(projection);
    m_Device->SetViewMatrix(identity);
    m_Device->SetWorldMatrix(place);
    ShaderPassContext context;
    // Applying the pass selects the shader and the atlas for the quads that follow. A negative
    // result means there is no usable pass, and the test stops before drawing.
    ASSERT_GE(material->SetPassWithShader(0, context, 0), 0);
    DrawBuffer(mesh);
    const std::vector<uint8_t> rows = ReadPixels(kParagraphWidth, kParagraphHeight);
    std::vector<uint8_t> picture(rows.size());
    // OpenGL ES returns the bottom row first. The picture is turned top row first before it is
    // compared with the stored file.
    FlipRowsIntoGLES(rows, kParagraphWidth, kParagraphHeight, picture, 0);
    int warm = 0, lit = 0;
    for (size_t i = 0; i < picture.size(); i += 4)
    {
        // The warm tag #FF9040 is (255, 144, 64) and meets all three limits. White fails on blue,
        // and the cool tag (128, 224, 255) fails on red as well.
        warm += picture[i] > 200 && picture[i + 1] > 100 && picture[i + 2] < 100;
        // Counts nearly white pixels, which come from well-covered parts of the untinted glyphs.
        // The dark clear colour and the coloured words stay below at least one limit.
        lit += picture[i] > 200 && picture[i + 1] > 200 && picture[i + 2] > 200;
    }
    EXPECT_GT(warm, 20) << "the colour tag reaches the vertices";
    EXPECT_GT(lit, 100);
    ExpectMatchesGoldenGLES(std::string(LudexTestSourcePath("Managed/Fontrix/Tests/Golden")) + "/tagged-paragraph.png",
        kParagraphWidth, kParagraphHeight, picture);
    // The material refers to the shader, so it goes first.
    Object::DestroyObject(material);
    Object::DestroyObject(shader);
}
