// A line of text with inline sprites (by index, by name, tinted by the text colour, and a code point only
// the sprite asset has) laid out by the text-mesh package: the glyphs drawn from the first mesh buffer in
// DejaVu Sans through the built-in font shader, the sprites from the sprite material's buffer through the
// UI shader with their generated sheet, on the OpenGL ES device; compared with a stored golden
// (LUDEX_UPDATE_GOLDEN=1 rewrites it).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "LudexTestPaths.h"
#include "Managed/Fontrix/Tests/FontrixLayoutTestSupport.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/Graphics/Tests/FontrixGLESTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"
#include "Tools/ContentBuilder/SpriteAssetBuilder.h"

namespace
{
    constexpr int kLineWidth = 160;
    constexpr int kLineHeight = 32;

    // A disc, a ring and a diamond, white where drawn (so that a tint shows), clear elsewhere.
    SpriteAssetBuilder::Texel PaintIcon(size_t sprite, int32_t x, int32_t y)
    {
        // 15.5 is the midpoint of texels 0 to 31, so x = 0 and x = 31 lie at -15.5 and 15.5 and
        // each shape comes out symmetric.
        const float dx = float(x) - 15.5f;
        const float dy = float(y) - 15.5f;
        const float r = std::sqrt(dx * dx + dy * dy);
        bool inside = false;
        // White remains the colour of sprite 1 only, as the other two branches replace it. A tint
        // multiplied into white gives the tint itself, which is what the test looks for on the
        // ring.
        SpriteAssetBuilder::Texel colour{255, 255, 255, 255};
        if (sprite == 0)
        {
            inside = r < 14.0f;
            colour = {255, 170, 40, 255};
        }
        else if (sprite == 1)
            inside = r < 14.0f && r > 8.0f;
        else
        {
            // Adding the two distances gives a diamond. On row 15, x = 2 gives 13.5 + 0.5 = 14 and
            // is inside, while x = 1 gives exactly 15 and is outside.
            inside = std::fabs(dx) + std::fabs(dy) < 15.0f;
            colour = {250, 230, 60, 255};
        }
        // Texels outside the shape have zero alpha, so blending leaves the background visible
        // around the icon and through the ring's hole.
        return inside ? colour : SpriteAssetBuilder::Texel{0, 0, 0, 0};
    }

    Texture2D* NativeTexture(LudexEngine::Texture* texture)
    {
        // The wrapper's cached pointer refers to an Object, hence the step through that base
        // before the cast down. The texture must already have its native object.
        return static_cast<Texture2D*>(static_cast<Object*>(texture->m_CachedPtr.value));
    }

    class FontrixSpriteTextGLESTest : public FontrixGLESTest
    {
    protected:
        // Applies the material's first pass and then draws the mesh's used vertices, so two
        // buffers with different shaders can be drawn one after the other. A failed ASSERT leaves
        // only this helper, not the calling test.
        void Draw(Material* material, const Fontrix::FNX_MeshInfo& mesh)
        {
            ShaderPassContext context;
            ASSERT_GE(material->SetPassWithShader(0, context, 0), 0);
            // Only vertexCount vertices are drawn, so spare room at the end of the arrays is
            // ignored.
            DrawQuads(mesh.vertices, mesh.colors, mesh.uv0, mesh.vertexCount);
        }
    };
}

TEST_F(FontrixSpriteTextGLESTest, SpritesDrawInlineWithTheGlyphs)
{
    LogCapture log;
    // The star U+2605 is deliberately absent from this list, so that the layout has to find it in
    // the sprite asset instead of the font.
    Fontrix::FNX_FontAsset* font = FontrixFuzz::DejaVuAsset("DejaVuSans.ttf", U"Gdnotir _.,\u2026", 256, 4117);
    ASSERT_NE(nullptr, font);
    SpriteAssetBuilder::Request request;
    request.name = "Icons";
    // The order matters: PaintIcon picks its shape by position here, and the text refers to
    // positions 0 and 1. The ring is also found by its name and the star by its code point.
    request.sprites = {{"disc", 0xE100}, {"ring", 0xE101}, {"star", 0x2605}};
    request.paint = &PaintIcon;
    Fontrix::FNX_SpriteAsset* icons = SpriteAssetBuilder::Make(request);
    ASSERT_NE(nullptr, icons);

    const ShaderFixtureWriter uiWriter = MakeBuiltinShader(kBuiltinShaderUIDefault);
    Shader* uiShader = LoadShaderAssetForTest(uiWriter, uiWriter.MakePlatformBlobs({kBuiltinShaderPlatform}));
    ASSERT_TRUE(uiShader->IsSupported()) << log.ConsoleText();
    Material* spriteMaterial = Material::CreateMaterial(uiShader, 0);
    Texture2D* sheet = NativeTexture(icons->m_spriteSheet);
    // Uploads the painted sheet, so that the sprite material samples the finished icons.
    sheet->Apply(false, false);
    spriteMaterial->SetTexture(FastPropertyName("_MainTex").index, sheet);
    // The asset holds a managed material, so it gets the wrapper of the native one. This is set
    // before the text is laid out, because the layout gives sprites a buffer of their own
    // material.
    icons->m_material = reinterpret_cast<LudexEngine::Material*>(Scripting::GetManagedWrapper(spriteMaterial));

    auto* text = ostrel::New<FontrixFuzz::LayoutText>();
    FontrixFuzz::UseFont(text, font);
    text->m_spriteAsset = icons;
    text->m_fontSize = 14.0f;
    text->m_alignment = 257;  // top left
    text->m_marginWidth = float(kLineWidth - 8);
    // Four sprites result: the disc by index, the ring by name, the ring again with tint=1, and
    // the star from its plain character. Only the third asks for the text colour, so the first
    // ring stays white.
    text->Lay(u"Go <sprite=0> to <sprite name=\"ring\"> <color=#60C0FF>or<sprite=1 tint=1></color> \u2605.");
    ASSERT_EQ(4, text->m_textInfo->spriteCount);
    // One material is the font's and the other the sprites', which gives the two mesh buffers read
    // below.
    ASSERT_EQ(2, text->m_textInfo->materialCount);
    const Fontrix::FNX_MeshInfo& glyphs = (*text->m_textInfo->meshInfo)[0];
    const Fontrix::FNX_MeshInfo& sprites = (*text->m_textInfo->meshInfo)[1];
    // Four sprites with four corners each make 16 vertices.
    ASSERT_EQ(16, sprites.vertexCount);

    const ShaderFixtureWriter fontWriter = MakeBuiltinShader(kBuiltinShaderFont);
    Shader* fontShader = LoadShaderAssetForTest(fontWriter, fontWriter.MakePlatformBlobs({kBuiltinShaderPlatform}));
    ASSERT_TRUE(fontShader->IsSupported()) << log.ConsoleText();
    Material* fontMaterial = Material::CreateMaterial(fontShader, 0);
    Texture2D* atlas = NativeTexture((*font->m_atlasTextures)[0]);
    atlas->Apply(false, false);
    fontMaterial->SetTexture(FastPropertyName("_MainTex").index, atlas);

    ColorTarget(kLineWidth, kLineHeight);
    Matrix4x4f projection, identity, place;
    projection.SetOrtho(0.0f, float(kLineWidth), 0.0f, float(kLineHeight), -1.0f, 100.0f);
    identity.SetIdentity();
    // Places the text origin at (4, 26) in a target 32 units high, with the line reaching
    // downwards from there.
    place.SetTranslate(Vector3f(4.0f, float(kLineHeight) - 6.0f, 0.0f));  // the rectangle's top left
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0.05f, 0.05f, 0.1f, 1), 1.0f, 0);
    m_Device->SetProjectionMatrix(projection);
    m_Device->SetViewMatrix(identity);
    m_Device->SetWorldMatrix(place);
    // Each call applies its own pass before drawing, so the font shader and atlas serve the glyphs
    // and the UI shader and sheet serve the sprites.
    Draw(fontMaterial, glyphs);
    Draw(spriteMaterial, sprites);
    const std::vector<uint8_t> rows = ReadPixels(kLineWidth, kLineHeight);
    std::vector<uint8_t> picture(rows.size());
    FlipRowsIntoGLES(rows, kLineWidth, kLineHeight, picture, 0);
    int orange = 0, blue = 0, yellow = 0;
    for (size_t i = 0; i < picture.size(); i += 4)
    {
        const int r = picture[i], g = picture[i + 1], b = picture[i + 2];
        // The green limits keep disc and star apart: the disc's (255, 170, 40) lies between 120
        // and 200, while the star's (250, 230, 60) is above 200 and counts as yellow.
        orange += r > 200 && g > 120 && g < 200 && b < 80;
        // The tint #60C0FF is (96, 192, 255), which meets all three limits. Untinted white fails
        // on red.
        blue += r < 140 && g > 150 && b > 200;
        yellow += r > 200 && g > 200 && b < 100;
    }
    EXPECT_GT(orange, 60) << "the disc";
    EXPECT_GT(blue, 20) << "the ring tinted by the text colour";
    EXPECT_GT(yellow, 40) << "the star found by its code point";
    ExpectMatchesGoldenGLES(std::string(LudexTestSourcePath("Managed/Fontrix/Tests/Golden")) + "/inline-sprites.png",
        kLineWidth, kLineHeight, picture);
    // Each material is destroyed before the shader it was created from.
    Object::DestroyObject(fontMaterial);
    Object::DestroyObject(fontShader);
    Object::DestroyObject(spriteMaterial);
    Object::DestroyObject(uiShader);
}
