// Sprite assets: sprites by index, name hash and code point; searches through fallback sprite assets and the
// settings' default one, each asset once; the older layout converted; sorting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/Fontrix/FontrixSettings.h"
#include "Managed/LudexEngine.UI/Tests/UiEventTestSupport.h"

using Fontrix::FNX_SpriteAsset;
using Fontrix::FNX_SpriteCharacter;
using Fontrix::FNX_SpriteGlyph;

namespace
{
    using SpriteMetrics = LudexEngine::TextCore::GlyphMetrics;
    using SpriteRect = LudexEngine::TextCore::GlyphRect;

    // Builds small sprite assets from rows of name, code point and glyph index, and looks the
    // sprites up in them by name, hash and code point. Searches across assets also depend on the
    // settings instance, which is shared by the process and therefore set by one test and reset in
    // TearDown. The conversion test goes the other way: it fills the older sprite list, lets Awake
    // convert it and then uses the same lookups on the result.
    struct SpriteRow
    {
        const char* name;
        uint32_t unicode;
        uint32_t glyphIndex;
    };

    class FontrixSpriteAssetTest : public UiEventTests::UiEventTest
    {
    protected:
        // Drops the settings before the base class tears down; otherwise the next test would
        // search this test's default sprite asset.
        void TearDown() override
        {
            Fontrix::FNX_Settings::SetInstance(nullptr);
            UiEventTest::TearDown();
        }

        // Sprites of one 64 x 64 sheet, 16 texels a glyph in a row.
        static FNX_SpriteAsset* Sprites(const char* assetName, std::initializer_list<SpriteRow> rows)
        {
            auto* asset = LudexEngine::ScriptableObject::CreateInstanceFromType<FNX_SpriteAsset>();
            asset->set_name(ostrel::NewString(assetName));
            // Marks the asset as current. The conversion test leaves this field alone, and its
            // asset is upgraded.
            asset->m_version = Fontrix::FNX_Settings::get_version();
            for (const SpriteRow& row : rows)
            {
                auto* glyph = ostrel::New<FNX_SpriteGlyph>();
                // The column on the sheet is the glyph index modulo 4, so glyph 3 starts at x =
                // 48.
                glyph->_ctor(row.glyphIndex, SpriteMetrics{16, 16, 0, 14, 16},
                    SpriteRect{int32_t(row.glyphIndex % 4) * 16, 0, 16, 16}, 1.0f, 0, nullptr);
                asset->m_spriteGlyphTable->Add(glyph);
                auto* character = ostrel::New<FNX_SpriteCharacter>(row.unicode, glyph);
                character->set_name(ostrel::NewString(row.name));
                asset->m_spriteCharacterTable->Add(character);
            }
            return asset;
        }

        // The same hash function that sprite names go through, so the tests need no literal hash
        // values.
        static int32_t Hash(const char* name)
        {
            return Fontrix::FNX_TextUtilities::HashString(ostrel::NewString(name));
        }
    };
}

TEST_F(FontrixSpriteAssetTest, SpritesAreFoundByIndexNameAndCodePoint)
{
    // The glyph indices 3, 1, 2 differ from the table positions 0, 1, 2, so a lookup that mixes up
    // the two is noticed.
    FNX_SpriteAsset* asset = Sprites("Icons", {{"heart", 0xE001, 3}, {"star", 0xE002, 1}, {"heart", 0xE003, 2}});
    // The character table getter builds the lookups, which resolve each character's glyph.
    FNX_SpriteCharacter* star = asset->get_spriteCharacterTable()->get_Item(1);
    ASSERT_NE(nullptr, star->get_glyph());
    EXPECT_EQ(1u, star->get_glyph()->index);
    EXPECT_EQ(2, star->get_elementType());

    EXPECT_EQ(0, asset->GetSpriteIndexFromName(ostrel::NewString("heart"))) << "the first of a name";
    EXPECT_EQ(1, asset->GetSpriteIndexFromHashcode(Hash("star")));
    EXPECT_EQ(-1, asset->GetSpriteIndexFromName(ostrel::NewString("Star"))) << "names are case-sensitive";
    EXPECT_EQ(2, asset->GetSpriteIndexFromUnicode(0xE003));
    EXPECT_EQ(-1, asset->GetSpriteIndexFromUnicode('A'));

    // Renaming changes the hash; the lookups follow at the next build.
    star->set_name(ostrel::NewString("sun"));
    EXPECT_EQ(Hash("sun"), star->get_hashCode());
    // The old name still answers, because the lookup was built before the renaming.
    EXPECT_EQ(1, asset->GetSpriteIndexFromName(ostrel::NewString("star")));
    asset->UpdateLookupTables();
    EXPECT_EQ(1, asset->GetSpriteIndexFromName(ostrel::NewString("sun")));
    EXPECT_EQ(-1, asset->GetSpriteIndexFromName(ostrel::NewString("star")));

    // Sorting orders glyphs by index and characters by code point, keeping the order of equals.
    asset->m_spriteCharacterTable->Add(
        ostrel::New<FNX_SpriteCharacter>(0xE000u, asset->m_spriteGlyphTable->get_Item(0)));
    // The character just added sits last with the lowest code point, and the glyphs are stored as
    // 3, 1, 2, so both tables have to be reordered.
    asset->SortGlyphAndCharacterTables();
    std::vector<uint32_t> glyphs, codes;
    for (int32_t i = 0; i < asset->m_spriteGlyphTable->get_Count(); ++i)
        glyphs.push_back(asset->m_spriteGlyphTable->get_Item(i)->index);
    for (int32_t i = 0; i < asset->m_spriteCharacterTable->get_Count(); ++i)
        codes.push_back(asset->m_spriteCharacterTable->get_Item(i)->get_unicode());
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), glyphs);
    EXPECT_EQ((std::vector<uint32_t>{0xE000, 0xE001, 0xE002, 0xE003}), codes);
}

TEST_F(FontrixSpriteAssetTest, SearchesWalkFallbacksOnceAndThenTheDefault)
{
    FNX_SpriteAsset* main = Sprites("Main", {{"a", 0xE001, 1}});
    FNX_SpriteAsset* second = Sprites("Second", {{"b", 0xE002, 1}});
    FNX_SpriteAsset* third = Sprites("Third", {{"c", 0xE003, 1}});
    FNX_SpriteAsset* lone = Sprites("Lone", {{"a", 0xE001, 1}});
    // The name "c" is also in the third asset, under another code point, so a search by name shows
    // which asset was asked first.
    FNX_SpriteAsset* preset = Sprites("Default", {{"d", 0xE004, 1}, {"c", 0xE005, 2}});
    // With this instance set, the searches below have a default sprite asset to end in.
    auto* settings = ostrel::New<Fontrix::FNX_Settings>();
    settings->m_defaultSpriteAsset = preset;
    Fontrix::FNX_Settings::SetInstance(settings);

    // main -> [main, second, null]; second -> [main, third]: a cycle through main.
    main->m_fallbackSpriteAssets = ostrel::New<Fontrix::List<FNX_SpriteAsset*>>();
    // An asset that lists itself, a null entry and the way back from the second asset must neither
    // loop nor stop the search.
    main->m_fallbackSpriteAssets->Add(main);
    main->m_fallbackSpriteAssets->Add(second);
    main->m_fallbackSpriteAssets->Add(nullptr);
    second->m_fallbackSpriteAssets = ostrel::New<Fontrix::List<FNX_SpriteAsset*>>();
    second->m_fallbackSpriteAssets->Add(main);
    second->m_fallbackSpriteAssets->Add(third);

    struct Case
    {
        FNX_SpriteAsset* from;
        uint32_t unicode;
        bool fallbacks;
        FNX_SpriteAsset* found;
        int32_t index;
    };
    // The third asset is reached through two levels of fallbacks. A null starting asset finds
    // nothing, even though a default is set.
    const Case cases[] = {
        {main, 0xE001, true, main, 0},
        {main, 0xE002, true, second, 0},
        {main, 0xE003, true, third, 0},
        {main, 0xE002, false, nullptr, -1},
        // A fallback list that lacks the sprite ends the search: the default is not asked.
        {main, 0xE004, true, nullptr, -1},
        {lone, 0xE004, true, preset, 0},
        {lone, 0xE004, false, nullptr, -1},
        {nullptr, 0xE001, true, nullptr, -1},
    };
    for (const Case& c : cases)
    {
        // 7 is no expected result, so it shows that a failed search writes -1 and does not leave
        // the argument as it was.
        int32_t index = 7;
        EXPECT_EQ(c.found, FNX_SpriteAsset::SearchForSpriteByUnicode(c.from, c.unicode, c.fallbacks, &index))
            << std::hex << c.unicode << " fallbacks " << c.fallbacks;
        EXPECT_EQ(c.index, index) << std::hex << c.unicode;
    }

    int32_t index = -1;
    // Goes from main through the second asset to the third, before the default with the same name
    // could be asked.
    EXPECT_EQ(third, FNX_SpriteAsset::SearchForSpriteByHashCode(main, Hash("c"), true, &index));
    EXPECT_EQ(0, index);
    // This asset has no fallback list, so the search moves on to the default, where "c" is the
    // second sprite.
    EXPECT_EQ(preset, FNX_SpriteAsset::SearchForSpriteByHashCode(lone, Hash("c"), true, &index));
    EXPECT_EQ(1, index);
}

TEST_F(FontrixSpriteAssetTest, OlderLayoutBecomesGlyphsNumberedFromZero)
{
    auto* asset = LudexEngine::ScriptableObject::CreateInstanceFromType<FNX_SpriteAsset>();
    asset->set_name(ostrel::NewString("Legacy Icons"));
    asset->m_material = ostrel::New<LudexEngine::Material>(ostrel::NewString(""));
    asset->spriteInfoList = ostrel::New<Fontrix::List<Fontrix::FNX_LegacySprite*>>();
    // x, y and scale of each old sprite; the fractions show how the values are rounded.
    const float rows[][3] = {{10.7f, 40.2f, 0.5f}, {30.0f, 2.9f, 2.0f}};
    for (int i = 0; i < 2; ++i)
    {
        auto* old = ostrel::New<Fontrix::FNX_LegacySprite>();
        // The old ids are 40 and 41, so glyph indices 0 and 1 can only come from the position in
        // the list.
        old->id = 40 + i;
        old->x = rows[i][0];
        old->y = rows[i][1];
        old->width = 12.6f;
        old->height = 11.2f;
        old->xOffset = 1;
        old->yOffset = 9;
        old->xAdvance = 14;
        old->scale = rows[i][2];
        old->name = ostrel::NewString(i == 0 ? "smile" : "wink");
        old->unicode = 0xE100 + i;
        asset->spriteInfoList->Add(old);
    }
    // Cleared just before the conversion, so that the single message expected below is the
    // upgrade's own.
    m_Log.Clear();
    asset->Awake();

    const std::vector<std::string> logged = m_Log.Messages();
    ASSERT_EQ(1u, logged.size());
    EXPECT_EQ("Upgrading sprite asset [Legacy Icons] to version 1.4.0.", logged[0]);
    ASSERT_EQ(2, asset->m_spriteGlyphTable->get_Count());
    FNX_SpriteGlyph* first = asset->m_spriteGlyphTable->get_Item(0);
    EXPECT_EQ(0u, first->index);
    EXPECT_EQ(1u, asset->m_spriteGlyphTable->get_Item(1)->index);
    // The sheet rectangle takes whole texels and cuts the fraction off: 10.7 becomes 10 and 12.6
    // becomes 12, while the metrics keep 12.6.
    EXPECT_EQ(10, first->glyphRect.x);
    EXPECT_EQ(40, first->glyphRect.y) << "y is kept, not flipped";
    EXPECT_EQ(12, first->glyphRect.width);
    EXPECT_EQ(11, first->glyphRect.height);
    EXPECT_FLOAT_EQ(12.6f, first->metrics.width);
    // The old y offset becomes the vertical bearing unchanged.
    EXPECT_FLOAT_EQ(9.0f, first->metrics.horizontalBearingY);
    FNX_SpriteCharacter* wink = asset->m_spriteCharacterTable->get_Item(1);
    EXPECT_EQ(0xE101u, wink->get_unicode());
    // The scale of the old sprite ends up on the character.
    EXPECT_FLOAT_EQ(2.0f, wink->get_scale());
    EXPECT_EQ(Hash("wink"), wink->get_hashCode());
    // The lookups already answer for the converted sprites, with no separate rebuild asked for
    // here.
    EXPECT_EQ(1, asset->GetSpriteIndexFromName(ostrel::NewString("wink")));
    EXPECT_EQ(0, asset->GetSpriteIndexFromUnicode(0xE100));
    // The character refers to the very glyph object in the table, not to an equal copy.
    EXPECT_EQ(asset->m_spriteGlyphTable->get_Item(1), wink->get_glyph());

    // Converted once: a later build logs nothing.
    m_Log.Clear();
    asset->UpdateLookupTables();
    EXPECT_TRUE(m_Log.Messages().empty());
}
