// Sprites inside text: the sprite tag by index, name and asset, code points that only a sprite asset has,
// the refused forms that print as text, tinting, and the quads in the sprite material's own buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/Fontrix/FontrixLayout.h"
#include "Managed/Fontrix/FontrixMaterialReference.h"
#include "Managed/Fontrix/FontrixSettings.h"
#include "Managed/Fontrix/Tests/FontrixLayoutTestSupport.h"
#include "Managed/LudexEngine.UI/Tests/UiEventTestSupport.h"
#include "Tools/ContentBuilder/SpriteAssetBuilder.h"

using Fontrix::FNX_CharacterInfo;
using Fontrix::FNX_SpriteAsset;
using FontrixFuzz::LayoutText;
using LudexEngine::Color32;

namespace
{
    constexpr uint32_t kStar = 0x2605;  // not in the font asset below

    // Builds a font asset, a sprite asset and a text component that uses both before each test.
    // The tests call Lay with a source string and then read the records and counts from
    // m_textInfo, so a value needed after a further Lay has to be copied first.
    class FontrixSpriteTextTest : public UiEventTests::UiEventTest
    {
    protected:
        void SetUp() override
        {
            UiEventTest::SetUp();
            // A skip in the base SetUp returns from that function alone, so it has to be asked for
            // here before the members are built.
            if (IsSkipped())
                return;
            // The underscore and the ellipsis are the special characters a text looks for.
            font = FontrixFuzz::DejaVuAsset("DejaVuSans.ttf", U"abcx <>=\"_\u2026");
            // A fatal failure in SetUp keeps the test body from running, so the tests use font and
            // text without a null check.
            ASSERT_NE(nullptr, font);
            icons = Icons("Icons");
            text = ostrel::New<LayoutText>();
            FontrixFuzz::UseFont(text, font);
            text->m_spriteAsset = icons;
        }
        void TearDown() override
        {
            // The settings instance is static state that two of the tests install. Clearing it
            // keeps their default sprite asset out of the next test.
            Fontrix::FNX_Settings::SetInstance(nullptr);
            UiEventTest::TearDown();
        }
        // "dot", "ring" and "star" (U+2605), 32 texels each, with a material of their own.
        static FNX_SpriteAsset* Icons(const char* name)
        {
            SpriteAssetBuilder::Request request;
            request.name = name;
            // The order fixes the indexes the tags use: "dot" is 0, "ring" is 1 and "star" is 2.
            // One test also removes "star" by that position.
            request.sprites = {{"dot", 0xE100}, {"ring", 0xE101}, {"star", kStar}};
            // Red tells the sprites apart (0, 80, 160), while green and blue give the position in
            // the cell. With 32 texels the largest value is 31 * 8 = 248, which still fits a byte.
            request.paint = [](size_t sprite, int32_t x, int32_t y) {
                return SpriteAssetBuilder::Texel{uint8_t(80 * sprite), uint8_t(x * 8), uint8_t(y * 8), 255};
            };
            FNX_SpriteAsset* asset = SpriteAssetBuilder::Make(request);
            auto* material = ostrel::New<LudexEngine::Material>(ostrel::NewString(""));
            material->set_name(ostrel::NewString((std::string(name) + " Material").c_str()));
            asset->m_material = material;
            return asset;
        }
        const FNX_CharacterInfo& Record(int32_t i) { return text->Record(i); }
        int32_t Count() { return text->m_textInfo->characterCount; }

        Fontrix::FNX_FontAsset* font = nullptr;
        FNX_SpriteAsset* icons = nullptr;
        LayoutText* text = nullptr;
    };
}

TEST_F(FontrixSpriteTextTest, SpriteTagsAndSpriteCodePointsBecomeSpriteRecords)
{
    struct Case
    {
        const char16_t* source;
        int32_t sprite;  // index of the sprite drawn after "a"
        // A tag reports 0xE000 plus the sprite index, not the asset's code point: "ring" is stored
        // at 0xE101 but its record says 0xE001. A code point typed in the text keeps its own
        // value.
        char16_t character;
    };
    const Case cases[] = {
        {u"a<sprite=1>b", 1, 0xE001}, {u"a<sprite index=2>b", 2, 0xE002}, {u"a<sprite name=\"ring\">b", 1, 0xE001},
        {u"a<SPRITE NAME=\"star\">b", 2, 0xE002}, {u"a<sprite=\"Icons\" name=\"dot\">b", 0, 0xE000},
        {u"a\u2605b", 2, 0x2605},  // only the sprite asset has the code point
    };
    // Registers the asset under the hash of "Icons", for the case whose tag names the asset
    // itself.
    Fontrix::FNX_MaterialReferenceManager::AddSpriteAsset(
        Fontrix::FNX_TextUtilities::HashString(ostrel::NewString("Icons")), icons);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.source, c.source + std::char_traits<char16_t>::length(c.source)).c_str());
        text->Lay(c.source);
        // The records are "a", the sprite and "b". Another count ends the test here, because
        // records 1 and 2 are read next.
        ASSERT_EQ(3, Count());
        const FNX_CharacterInfo& sprite = Record(1);
        EXPECT_EQ(1, sprite.elementType);
        EXPECT_EQ(c.sprite, sprite.spriteIndex);
        EXPECT_EQ(c.character, sprite.character);
        EXPECT_EQ(icons, sprite.spriteAsset.Get());
        EXPECT_EQ(1, sprite.materialReferenceIndex) << "the sprite material has a reference of its own";
        EXPECT_EQ(0, Record(2).materialReferenceIndex) << "the text after it is back on the font's material";
        EXPECT_EQ(1, text->m_textInfo->spriteCount);
        EXPECT_EQ(2, text->m_textInfo->materialCount);
        // Its quad is in the sprite material's buffer; the two glyphs are in the font's.
        EXPECT_EQ(4, (*text->m_textInfo->meshInfo)[1].vertexCount);
        // Two glyphs of four vertices each. Meshes are indexed by material reference, so a quad
        // filed under the wrong material would upset both counts.
        EXPECT_EQ(8, (*text->m_textInfo->meshInfo)[0].vertexCount);
        // The sheet is 96 x 32: sprite i spans u from i / 3 to (i + 1) / 3, v from 0 to 1.
        const Fontrix::FNX_Vertex& bottomLeft = sprite.vertex0;
        const Fontrix::FNX_Vertex& topRight = sprite.vertex2;
        EXPECT_FLOAT_EQ(float(c.sprite) / 3.0f, bottomLeft.uv.x);
        EXPECT_FLOAT_EQ(float(c.sprite + 1) / 3.0f, topRight.uv.x);
        EXPECT_FLOAT_EQ(0.0f, bottomLeft.uv.y);
        EXPECT_FLOAT_EQ(1.0f, topRight.uv.y);
    }
}

TEST_F(FontrixSpriteTextTest, AnAnimatedSpriteReadsItsFramesIntoTheTextsOwnParameterList)
{
    // Taken before the layout, so that the comparison below notices if the tag put a new array in
    // its place.
    ostrel::Array<float>* parameters = text->m_tagParameters;
    text->Lay(u"a<sprite anim=\"1,2,10\">b");
    ASSERT_EQ(3, Count());
    EXPECT_EQ(1, Record(1).spriteIndex) << "the first frame is drawn";
    // The list is the component's own, reused by every tag that carries numbers.
    ASSERT_EQ(parameters, text->m_tagParameters.Get());
    EXPECT_EQ(1.0f, (*parameters)[0]);
    EXPECT_EQ(2.0f, (*parameters)[1]);
    EXPECT_EQ(10.0f, (*parameters)[2]);
}

TEST_F(FontrixSpriteTextTest, ASpriteStandsOnTheBaselineAsTallAsTheAscentAndAdvancesItsWidth)
{
    text->Lay(u"x<sprite=0>x");
    ASSERT_EQ(3, Count());
    const Fontrix::FNX_FontAsset& face = *font;
    // Font size 24 is the asset's point size: the sprite scales to the face's ascent line.
    const float ascent = face.m_faceInfo.ascentLine;
    const FNX_CharacterInfo& sprite = Record(1);
    EXPECT_NEAR(ascent, sprite.topLeft.y - sprite.bottomLeft.y, 1e-3f);
    EXPECT_NEAR(0.0f, sprite.bottomLeft.y, 1e-3f);
    // Advances and corners are positions along the line, not widths: the sprite starts where the
    // first "x" ended, and the second "x" has its origin where the sprite ended.
    EXPECT_NEAR(Record(0).xAdvance, sprite.bottomLeft.x, 1e-3f);
    EXPECT_NEAR(sprite.topRight.x, sprite.xAdvance, 1e-3f) << "a square sprite advances its width";
    EXPECT_NEAR(sprite.xAdvance, Record(2).origin, 1e-3f);
    EXPECT_TRUE(sprite.isVisible);
    // The measuring pass agrees with the layout.
    text->Lay(u"x<sprite=0>x");
    // The line starts at 0, so the advance of the last record is the width of the whole line.
    const float laidOut = Record(2).xAdvance;
    text->ResolveTextElements(text->m_inputBuffer, true);
    // The box is far wider than the text, so wrapping cannot change the measured width.
    const LudexEngine::Vector2 preferred = text->ComputePreferredValues(24.0f, LudexEngine::Vector2{10000.0f, 10000.0f},
        true);
    EXPECT_NEAR(laidOut, preferred.x, 0.02f);
}

TEST_F(FontrixSpriteTextTest, BoldAndItalicShapeTheCharactersButNotTheSprites)
{
    text->Lay(u"x<sprite=0>x");
    // Held by value because the layouts below run before its corners and advance are compared.
    const FNX_CharacterInfo plain = Record(1);
    const float plainX = Record(0).xAdvance;
    text->Lay(u"<b>x<sprite=0>x</b>");
    ASSERT_EQ(3, Count());
    // The bold "x" advances further; the sprite after it still advances its own width.
    EXPECT_GT(Record(0).xAdvance, plainX + 1e-3f);
    // Subtracting the advance of the "x" before it leaves the width of the sprite alone, since
    // bold has already moved the sprite's start.
    EXPECT_NEAR(plain.xAdvance - plainX, Record(1).xAdvance - Record(0).xAdvance, 1e-3f);
    // The measuring pass (rounded to 0.01) widens by what bold adds to the characters alone.
    auto preferredWidth = [&](const char16_t* source) {
        text->Lay(source);
        text->ResolveTextElements(text->m_inputBuffer, true);
        return text->ComputePreferredValues(24.0f, LudexEngine::Vector2{10000.0f, 10000.0f}, true).x;
    };
    // Both differences contain what bold adds to two "x" characters. If bold widened the sprite
    // too, the second would be larger. Four rounded widths go into the comparison, hence the
    // looser tolerance.
    EXPECT_NEAR(preferredWidth(u"<b>xx</b>") - preferredWidth(u"xx"),
        preferredWidth(u"<b>x<sprite=0>x</b>") - preferredWidth(u"x<sprite=0>x"), 0.02f);

    text->Lay(u"<i>x<sprite=0>x</i>");
    ASSERT_EQ(3, Count());
    EXPECT_GT(Record(0).topLeft.x, Record(0).bottomLeft.x + 1e-3f) << "the character slants";
    EXPECT_NEAR(Record(1).topLeft.x, Record(1).bottomLeft.x, 1e-4f) << "the sprite stands upright";
    // The top edge keeps its plain length, so the sprite is neither slanted nor stretched.
    EXPECT_NEAR(Record(1).topRight.x - Record(1).topLeft.x, plain.topRight.x - plain.topLeft.x, 1e-3f);
}

TEST_F(FontrixSpriteTextTest, SpriteTagsThatFindNoSpritePrintAsText)
{
    // The valid indexes are 0 to 2, so 3, -1 and the frames 5 and 6 are out of range. The others
    // name an unknown sprite or asset, give two animation numbers in place of three, give no value
    // at all, or carry an unknown attribute or a tint without a value.
    for (const char16_t* source : {u"<sprite=3>", u"<sprite index=-1>", u"<sprite name=\"none\">",
             u"<sprite=\"Missing\" index=0>", u"<sprite anim=\"5,6,7\">", u"<sprite anim=\"0,1\">", u"<sprite>",
             u"<sprite=0 size=2>", u"<sprite=0 tint>"})
    {
        text->Lay(source);
        // A refused tag gives one record for each source character, brackets and spaces included:
        // "<sprite=3>" leaves 10.
        EXPECT_EQ(int32_t(std::char_traits<char16_t>::length(source)), Count())
            << std::string(source, source + std::char_traits<char16_t>::length(source));
        EXPECT_EQ(0, text->m_textInfo->spriteCount);
    }
    // Without a sprite asset of the text, the settings' default one serves.
    text->m_spriteAsset = nullptr;
    // Drops a default that an earlier layout may have cached, so that the lookup has to go to the
    // settings installed below.
    text->m_cachedDefaultSpriteAsset = nullptr;
    auto* settings = LudexEngine::ScriptableObject::CreateInstanceFromType<Fontrix::FNX_Settings>();
    // A separate asset from icons, so the pointer comparison at the end shows which of the two was
    // used.
    settings->m_defaultSpriteAsset = Icons("Default Icons");
    Fontrix::FNX_Settings::SetInstance(settings);
    text->Lay(u"<sprite=2>");
    ASSERT_EQ(1, Count());
    EXPECT_EQ(settings->m_defaultSpriteAsset.Get(), Record(0).spriteAsset.Get());
}

TEST_F(FontrixSpriteTextTest, ACodePointSearchesTheTextsSpriteAssetWithItsFallbacksAndTheDefaultOneAlone)
{
    // "Front" lacks the star; its fallback has it.
    FNX_SpriteAsset* front = Icons("Front");
    front->m_spriteCharacterTable->RemoveAt(2);
    // The lookup tables are rebuilt after the removal, so that they no longer list the star.
    front->UpdateLookupTables();
    front->m_fallbackSpriteAssets = ostrel::New<System::Collections::Generic::List<FNX_SpriteAsset*>>();
    front->m_fallbackSpriteAssets->Add(icons);
    auto* settings = LudexEngine::ScriptableObject::CreateInstanceFromType<Fontrix::FNX_Settings>();
    Fontrix::FNX_Settings::SetInstance(settings);
    struct Case
    {
        // As the text's own asset, "Front" leads on to its fallback, and the star comes from
        // icons. As the settings' default it is searched without its fallbacks, so the star stays
        // missing. With icons as the default the star is found directly.
        FNX_SpriteAsset* own;
        FNX_SpriteAsset* fallbackDefault;
        FNX_SpriteAsset* drawnFrom;  // none: the star is missing
    } cases[] = {
        {front, nullptr, icons},
        {nullptr, front, nullptr},
        {nullptr, icons, icons},
    };
    for (const Case& c : cases)
    {
        text->m_spriteAsset = c.own;
        settings->m_defaultSpriteAsset = c.fallbackDefault;
        text->Lay(u"a\u2605b");
        ASSERT_EQ(3, Count());
        // The record count stays 3 when the star is missing: an ordinary character record, with
        // element type 0 and no sprite asset, takes its place.
        EXPECT_EQ(c.drawnFrom != nullptr ? 1 : 0, Record(1).elementType);
        EXPECT_EQ(c.drawnFrom, Record(1).spriteAsset.Get());
        EXPECT_EQ(c.drawnFrom != nullptr ? 1 : 0, text->m_textInfo->spriteCount);
    }
}

TEST_F(FontrixSpriteTextTest, SpritesAreWhiteUnlessTintedByTheTextColourOrColouredByTheTag)
{
    struct Case
    {
        const char16_t* source;
        Color32 expected;
        bool tintSprites = false;
    };
    // A tint multiplies the sprite's colour by the text's, channel by channel: #8080FF under
    // #FF8000 gives 128 * 255 / 255 = 128, 128 * 128 / 255 = 64 and 255 * 0 = 0. An untinted
    // sprite ignores the alpha of the text as well as its colour.
    const Case cases[] = {
        {u"<color=#FF8000>x<sprite=0></color>", {255, 255, 255, 255}},
        {u"<color=#FF8000>x<sprite=0 tint=1></color>", {255, 128, 0, 255}},
        {u"<color=#FF8000>x<sprite=0></color>", {255, 128, 0, 255}, true},
        {u"<sprite=0 color=#40FF40>", {64, 255, 64, 255}},
        {u"<color=#FF8000>x<sprite=0 tint=1 color=#8080FF></color>", {128, 64, 0, 255}},
        {u"<alpha=#80>x<sprite=0>", {255, 255, 255, 255}},
        {u"<alpha=#80>x<sprite=0 tint=1>", {255, 255, 255, 128}},
    };
    for (const Case& c : cases)
    {
        // Set for each case, as the component is shared by the loop and a true value would carry
        // over to the next source.
        text->m_tintSprites = c.tintSprites;
        text->Lay(c.source);
        // Closing tags leave no record, so the sprite is the last one in each of these sources.
        const FNX_CharacterInfo& sprite = Record(Count() - 1);
        ASSERT_EQ(1, sprite.elementType);
        const Color32 got = sprite.vertex2.color;
        // Compared as integers, so that a failure prints numbers and not byte-sized characters.
        EXPECT_EQ((std::vector<int>{c.expected.r, c.expected.g, c.expected.b, c.expected.a}),
            (std::vector<int>{got.r, got.g, got.b, got.a}))
            << std::string(c.source, c.source + std::char_traits<char16_t>::length(c.source));
    }
}
