// Font assets: DejaVu assets of the content builder stored, read back and woken; the older layout
// converted; control characters synthesised; characters found across weights, italics and fallbacks;
// pair adjustments by pair key; damaged stored assets refused.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Managed/Fontrix/FontrixSettings.h"
#include "Managed/Fontrix/Tests/FontrixFontAssetFuzzInput.h"
#include "Managed/LudexEngine.UI/Tests/UiEventTestSupport.h"
#include "Testing/ObsoleteNotices.h"

using Fontrix::FNX_Character;
using Fontrix::FNX_FontAsset;
using Fontrix::FNX_FontAssetUtilities;
using LudexEngine::TextCore::Glyph;
using LudexEngine::TextCore::GlyphMetrics;
using LudexEngine::TextCore::GlyphRect;

namespace
{
    std::string Utf8(System::String* s)
    {
        std::string out;
        for (int32_t i = 0; s != nullptr && i < s->length; ++i)
            out += char(s->chars[i]);
        return out;
    }

    class FontrixFontAssetTest : public UiEventTests::UiEventTest
    {
    protected:
        void TearDown() override
        {
            Fontrix::FNX_Settings::SetInstance(nullptr);
            UiEventTest::TearDown();
        }

        static FNX_FontAsset* DejaVu(const char* file, const char32_t* characters, bool older = false)
        {
            FontAssetBuilder::Request request;
            request.trueTypePath = std::string(FontAssetBuilder::kDejaVuFolder) + file;
            request.name = file;
            request.characters = characters;
            request.olderLayout = older;
            FNX_FontAsset* asset = FontAssetBuilder::Make(request);
            EXPECT_NE(nullptr, asset) << file;
            return asset;
        }

        // The asset stored and read into a new one, as a load does, then woken.
        static FNX_FontAsset* Reload(FNX_FontAsset* stored)
        {
            const std::vector<uint8_t> bytes = FontrixFuzz::StoreFontAsset(stored);
            auto* loaded = LudexEngine::ScriptableObject::CreateInstanceFromType<FNX_FontAsset>();
            loaded->set_name(stored->get_name());
            EXPECT_TRUE(FontrixFuzz::ReadFontAsset(loaded, bytes.data(), bytes.size()));
            loaded->Awake();
            return loaded;
        }

        // A hand-made asset: one glyph per code point (glyph index = code point), no engine font.
        static FNX_FontAsset* Plain(std::initializer_list<uint32_t> codes)
        {
            auto* asset = LudexEngine::ScriptableObject::CreateInstanceFromType<FNX_FontAsset>();
            for (uint32_t code : codes)
            {
                Glyph* glyph = ostrel::New<Glyph>(code, GlyphMetrics{5, 7, 1, float(code % 50), 6}, GlyphRect{}, 1.0f,
                    int32_t(0));
                asset->m_glyphTable->Add(glyph);
                asset->m_characterTable->Add(ostrel::New<FNX_Character>(code, glyph));
            }
            asset->m_version = Fontrix::FNX_Settings::get_version();
            return asset;
        }

        static FNX_Character* Lookup(FNX_FontAsset* asset, uint32_t code)
        {
            FNX_Character* character = nullptr;
            asset->get_characterLookupTable()->TryGetValue(code, &character);
            return character;
        }
    };
}

TEST_F(FontrixFontAssetTest, DejaVuAssetLoadsWithItsGlyphsAndPairAdjustments)
{
    FNX_FontAsset* built = DejaVu("DejaVuSans.ttf", U"AVHaegx -");
    ASSERT_NE(nullptr, built);
    FNX_FontAsset* asset = Reload(built);

    EXPECT_FALSE(asset->HasCharacter(int32_t('A'))) << "the lookups are built on first request";
    ASSERT_NE(nullptr, asset->get_characterLookupTable());
    EXPECT_TRUE(asset->HasCharacter(int32_t('A')));
    EXPECT_TRUE(asset->HasCharacters(ostrel::NewString("Haxe")));
    System::Collections::Generic::List<char16_t>* missing = nullptr;
    EXPECT_FALSE(asset->HasCharacters(ostrel::NewString("AbbA"), &missing));
    ASSERT_NE(nullptr, missing);
    ASSERT_EQ(2, missing->get_Count());
    EXPECT_EQ(u'b', missing->get_Item(1));

    EXPECT_EQ("DejaVu Sans", Utf8(asset->m_faceInfo.familyName));
    EXPECT_EQ(24, asset->m_faceInfo.pointSize);
    EXPECT_EQ(Fontrix::FNX_TextUtilities::HashString(ostrel::NewString("DejaVuSans.ttf")), asset->m_hashCode);
    EXPECT_EQ(Fontrix::FNX_TextUtilities::HashString(ostrel::NewString("DejaVuSans.ttf Material")),
        asset->m_materialHashCode);
    ASSERT_EQ(1, asset->get_atlasTextures()->Length());
    EXPECT_EQ((*asset->get_atlasTextures())[0], asset->get_atlasTexture());

    // Characters point at their stored glyphs, placed in the atlas.
    FNX_Character* a = Lookup(asset, 'A');
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, a->get_glyph());
    EXPECT_EQ(a->get_glyphIndex(), a->get_glyph()->index);
    EXPECT_GT(a->get_glyph()->glyphRect.width, 0);
    EXPECT_GT(a->get_glyph()->metrics.horizontalAdvance, 0.0f);

    // A then V is kerned; the reversed pair is another record.
    FNX_Character* v = Lookup(asset, 'V');
    Fontrix::FNX_GlyphPairAdjustmentRecord* av = asset->m_fontFeatureTable->Find(a->m_glyphIndex, v->m_glyphIndex);
    ASSERT_NE(nullptr, av);
    EXPECT_LT(av->m_firstAdjustmentRecord.m_glyphValueRecord.m_xAdvance, 0.0f);
    EXPECT_NE(av, asset->m_fontFeatureTable->Find(v->m_glyphIndex, a->m_glyphIndex));

    // Control characters are synthesised into the lookup only.
    for (uint32_t code : {9u, 10u, 13u, 8203u, 8288u, 8209u})
        EXPECT_NE(nullptr, Lookup(asset, code)) << code;
    EXPECT_EQ(Lookup(asset, '-')->get_glyph(), Lookup(asset, 8209)->get_glyph());
    EXPECT_EQ(asset->m_faceInfo.tabWidth * 10, Lookup(asset, 9)->get_glyph()->metrics.horizontalAdvance);
    EXPECT_EQ(9, asset->get_characterTable()->get_Count());
    EXPECT_EQ("AVHaegx -", Utf8(FNX_FontAsset::GetCharacters(asset)));
}

TEST_F(FontrixFontAssetTest, OlderLayoutIsConvertedOnceWhenLoaded)
{
    FNX_FontAsset* built = DejaVu("DejaVuSans.ttf", U"AVH-", true);
    ASSERT_NE(nullptr, built);
    ASSERT_GT(built->m_kerningTable->kerningPairs->get_Count(), 0);
    const Fontrix::FNX_LegacyGlyph* storedA = built->m_glyphInfoList->get_Item(0);
    const float ascender = built->m_fontInfo->ascender;
    m_Log.Clear();
    FNX_FontAsset* asset = Reload(built);

    EXPECT_EQ(Utf8(Fontrix::FNX_Settings::get_version()), Utf8(asset->get_version()));
    const std::vector<std::string> logged = m_Log.Messages();
    ASSERT_EQ(3u, logged.size());
    EXPECT_EQ("Upgrading font asset [DejaVuSans.ttf] to version 1.4.0.", logged[0]);
    EXPECT_EQ("Font asset [DejaVuSans.ttf] has no space character; one was added.", logged[1]);
    EXPECT_EQ("Converting the kerning table of font asset [DejaVuSans.ttf] to glyph pair adjustment records.",
        logged[2]);

    EXPECT_EQ("DejaVu Sans", Utf8(asset->m_faceInfo.familyName));
    EXPECT_EQ(24, asset->m_faceInfo.pointSize);
    EXPECT_EQ(ascender, asset->m_faceInfo.ascentLine);
    EXPECT_EQ(256, asset->m_atlasWidth);
    EXPECT_EQ(4, asset->m_atlasPadding);
    EXPECT_EQ(16426, asset->m_atlasRenderMode);
    ASSERT_NE(nullptr, asset->get_atlasTexture());

    // Legacy glyph i becomes glyph index i + 1, its rectangle measured from the atlas bottom.
    FNX_Character* a = Lookup(asset, 'A');
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(1u, a->m_glyphIndex);
    const GlyphRect rect = a->get_glyph()->glyphRect;
    EXPECT_EQ(int32_t(storedA->x), rect.x);
    // Truncated after adding a half, as stored data was.
    EXPECT_EQ(256 - int32_t(std::trunc(storedA->y + storedA->height + 0.5f)), rect.y);
    EXPECT_EQ(int32_t(std::trunc(storedA->width + 0.5f)), rect.width);

    // No space was stored: one is added with a fifth of the ascent as its advance.
    FNX_Character* space = Lookup(asset, ' ');
    ASSERT_NE(nullptr, space);
    EXPECT_EQ(0u, space->m_glyphIndex);
    EXPECT_EQ(ascender / 5, space->get_glyph()->metrics.horizontalAdvance);

    // Kerning by code point became pair records by the new glyph indices; the table is gone.
    EXPECT_EQ(nullptr, asset->m_kerningTable.Get());
    EXPECT_NE(nullptr,
        asset->m_fontFeatureTable->Find(Lookup(asset, 'A')->m_glyphIndex, Lookup(asset, 'V')->m_glyphIndex));

    // Stored again, it is in the current layout and loads without converting.
    m_Log.Clear();
    FNX_FontAsset* again = Reload(asset);
    ASSERT_NE(nullptr, again->get_characterLookupTable());
    EXPECT_TRUE(m_Log.Messages().empty());
    EXPECT_TRUE(again->HasCharacter(int32_t('V')));

    // A stored weight array shorter than the eight entries the conversion reads is an index error.
    FNX_FontAsset* shortWeights = DejaVu("DejaVuSans.ttf", U"A", true);
    shortWeights->fontWeights = Fontrix::FontWeightArray::New(3);
    EXPECT_THROW(Reload(shortWeights), ostrel::ManagedException);
}

// Scripts reading the legacy face information see the notice that sends them to faceInfo.
TEST_F(FontrixFontAssetTest, TheLegacyFaceInfoPropertyCarriesItsObsoleteNotice)
{
    EXPECT_EQ("The fontInfo property and underlying type is now obsolete. Please use the faceInfo property and "
              "FaceInfo type instead.",
        obsolete_notices::OfMethod(ostrel::ClassOf<FNX_FontAsset>(), "get_fontInfo"));
    EXPECT_EQ("", obsolete_notices::OfMethod(ostrel::ClassOf<FNX_FontAsset>(), "get_faceInfo"));
}

TEST_F(FontrixFontAssetTest, CharactersAreFoundAcrossWeightsItalicsAndFallbacks)
{
    FNX_FontAsset* sans = DejaVu("DejaVuSans.ttf", U"AB");
    FNX_FontAsset* bold = DejaVu("DejaVuSans-Bold.ttf", U"A");
    FNX_FontAsset* oblique = DejaVu("DejaVuSans-Oblique.ttf", U"A");
    FNX_FontAsset* serif = DejaVu("DejaVuSerif.ttf", U"AQ");
    FNX_FontAsset* mono = DejaVu("DejaVuSansMono.ttf", U"M");
    ASSERT_TRUE(sans && bold && oblique && serif && mono);
    (*sans->m_fontWeightTable)[7].regularTypeface = bold;
    (*sans->m_fontWeightTable)[4].italicTypeface = oblique;
    sans->m_fallbackFontAssetTable = ostrel::New<Fontrix::List<FNX_FontAsset*>>();
    sans->m_fallbackFontAssetTable->Add(serif);
    serif->m_fallbackFontAssetTable = ostrel::New<Fontrix::List<FNX_FontAsset*>>();
    serif->m_fallbackFontAssetTable->Add(sans);  // a cycle back to the source

    struct Case
    {
        char32_t code;
        int32_t style;
        int32_t weight;
        bool fallbacks;
        FNX_FontAsset* expected;
        bool alternative;
    };
    const Case cases[] = {
        {U'A', 0, 400, true, sans, false}, {U'A', 0, 700, true, bold, true}, {U'A', 2, 400, true, oblique, true},
        {U'A', 2, 450, true, oblique, true},    // not a whole hundred: entry 4
        {U'B', 0, 700, true, sans, false},      // the bold typeface lacks it
        {U'A', 0, 300, true, sans, false},      // entry 3 is empty
        {U'Q', 0, 400, true, serif, false},     // from the fallback
        {U'Q', 0, 400, false, nullptr, false},  // without fallbacks
        {U'Z', 0, 400, true, nullptr, false},   // nowhere, through the cycle
    };
    for (const Case& c : cases)
    {
        bool alternative = true;
        FNX_FontAsset* found = nullptr;
        FNX_Character* character = FNX_FontAssetUtilities::GetCharacterFromFontAsset(uint32_t(c.code), sans,
            c.fallbacks, c.style, c.weight, &alternative, &found);
        SCOPED_TRACE(testing::Message() << char(c.code) << " style " << c.style << " weight " << c.weight);
        if (c.expected == nullptr)
        {
            EXPECT_EQ(nullptr, character);
            continue;
        }
        ASSERT_NE(nullptr, character);
        EXPECT_EQ(uint32_t(c.code), character->m_unicode);
        EXPECT_EQ(c.expected, found);
        EXPECT_EQ(c.alternative, alternative);
    }

    // The list form returns the first asset's hit.
    auto* list = ostrel::New<Fontrix::List<FNX_FontAsset*>>();
    list->Add(nullptr);
    list->Add(mono);
    list->Add(serif);
    bool alternative = false;
    FNX_FontAsset* found = nullptr;
    EXPECT_NE(nullptr,
        FNX_FontAssetUtilities::GetCharacterFromFontAssets('A', list, false, 0, 400, &alternative, &found));
    EXPECT_EQ(serif, found);

    // HasCharacter follows the fallbacks, then the settings' fallbacks and default asset.
    EXPECT_TRUE(sans->HasCharacter(int32_t('Q'), true));
    EXPECT_FALSE(sans->HasCharacter(int32_t('Q'), false));
    EXPECT_FALSE(sans->HasCharacter(int32_t('M'), true));
    auto* settings = ostrel::New<Fontrix::FNX_Settings>();
    settings->m_defaultFontAsset = mono;
    Fontrix::FNX_Settings::SetInstance(settings);
    EXPECT_TRUE(sans->HasCharacter(int32_t('M'), true));
    EXPECT_FALSE(sans->HasCharacter(int32_t('Z'), true));
}

TEST_F(FontrixFontAssetTest, DefinitionFillsMissingMetricsAndSynthesisesOnlyWhatIsMissing)
{
    // H's bearing gives the cap line, and the strikethrough follows it, when both were 0.
    FNX_FontAsset* asset = Plain({'H', 10, '-'});
    asset->LoadDefinition();
    EXPECT_EQ(float('H' % 50), asset->m_faceInfo.capLine);
    EXPECT_EQ(asset->m_faceInfo.capLine / 2.5f, asset->m_faceInfo.strikethroughOffset);
    EXPECT_EQ(1.0f, asset->m_faceInfo.scale);
    EXPECT_FALSE(asset->get_characterLookupTable()->ContainsKey(13)) << "10 was stored, so 13 is not made";
    EXPECT_TRUE(asset->get_characterLookupTable()->ContainsKey(8209));

    FNX_FontAsset* kept = Plain({'H'});
    kept->m_faceInfo.capLine = 3;
    kept->m_faceInfo.strikethroughOffset = 9;
    kept->LoadDefinition();
    EXPECT_EQ(3.0f, kept->m_faceInfo.capLine);
    EXPECT_EQ(9.0f, kept->m_faceInfo.strikethroughOffset);
    EXPECT_TRUE(kept->get_characterLookupTable()->ContainsKey(13));
    EXPECT_FALSE(kept->get_characterLookupTable()->ContainsKey(8209)) << "no '-'";

    // Duplicates: the first glyph and character win.
    FNX_FontAsset* twice = Plain({'A'});
    Glyph* second = ostrel::New<Glyph>(uint32_t('A'), GlyphMetrics{}, GlyphRect{}, 2.0f, int32_t(0));
    twice->m_glyphTable->Add(second);
    twice->m_characterTable->Add(ostrel::New<FNX_Character>(uint32_t('A'), uint32_t(99)));
    twice->LoadDefinition();
    EXPECT_EQ(1.0f, Lookup(twice, 'A')->get_glyph()->scale);
    EXPECT_EQ(1, twice->m_glyphIndexList->get_Count());

    // Sorting makes new lists ordered by glyph index and code point.
    FNX_FontAsset* unsorted = Plain({'c', 'a', 'b'});
    unsorted->SortGlyphAndCharacterTables();
    EXPECT_EQ("abc", Utf8(FNX_FontAsset::GetCharacters(unsorted)));
    EXPECT_EQ(uint32_t('a'), unsorted->m_glyphTable->get_Item(0)->index);
}

TEST_F(FontrixFontAssetTest, PairRecordsAreKeyedByTheOrderedPair)
{
    Fontrix::FNX_GlyphPairKey key;
    key._ctor(3, 5);
    EXPECT_EQ(21474836483ull, key.key);
    Fontrix::FNX_GlyphPairKey reversed;
    reversed._ctor(5, 3);
    EXPECT_NE(key.key, reversed.key);

    // Two stored records for one pair refuse the lookup build.
    FNX_FontAsset* asset = Plain({'A'});
    Fontrix::FNX_GlyphAdjustmentRecord first{3, {0, 0, -1, 0}}, second{5, {}};
    for (int i = 0; i < 2; ++i)
        asset->m_fontFeatureTable->m_glyphPairAdjustmentRecords->Add(
            ostrel::New<Fontrix::FNX_GlyphPairAdjustmentRecord>(first, second));
    std::string message;
    try
    {
        asset->LoadDefinition();
    }
    catch (const ostrel::ManagedException& e)
    {
        message = Utf8(static_cast<System::Exception*>(e.Get())->get_Message());
    }
    EXPECT_EQ("An item with the same key has already been added.", message);

    // The shared index array grows to the next power of two above the glyph count (from its first length,
    // as other tests grow it too).
    FNX_FontAsset::s_glyphIndexArray = nullptr;
    FNX_FontAsset* many = Plain({1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 14, 15, 16, 17, 18, 19, 20, 21, 22});
    many->LoadDefinition();
    ASSERT_EQ(20, many->m_glyphIndexList->get_Count());
    many->UpdateGlyphAdjustmentRecords();
    EXPECT_EQ(32, FNX_FontAsset::s_glyphIndexArray->Length());
}

// Arbitrary damage to stored assets in both layouts: each is read, converted and searched, or refused
// with a message; never a crash. The fuzz target is fuzz_FontrixFontAssetFuzz.
TEST_F(FontrixFontAssetTest, DamagedStoredAssetsAreReadOrRefused)
{
    const std::vector<std::vector<uint8_t>> seeds = FontrixFuzz::FontAssetSeeds();
    ASSERT_EQ(2u, seeds.size());
    auto* material = ostrel::New<LudexEngine::Material>(ostrel::NewString(""));
    std::mt19937 random(198);
    for (const std::vector<uint8_t>& seed : seeds)
    {
        ASSERT_TRUE(FontrixFuzz::RunFontAssetFuzz(seed.data(), seed.size(), material));
        for (int round = 0; round < 150; ++round)
        {
            std::vector<uint8_t> bytes = seed;
            const int flips = 1 + int(random() % 6);
            for (int f = 0; f < flips; ++f)
                bytes[random() % bytes.size()] = uint8_t(random());
            if (round % 10 == 0)
                bytes.resize(random() % bytes.size());
            ASSERT_TRUE(FontrixFuzz::RunFontAssetFuzz(bytes.data(), bytes.size(), material)) << round;
        }
    }
}
