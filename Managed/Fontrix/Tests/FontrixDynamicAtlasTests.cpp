// Dynamic font assets over DejaVu Sans: glyphs rasterised on demand into a page that takes its size at the
// first addition (read back), batched additions with their missing lists, glyphs handed in and packed apart,
// a full atlas, and clearing back to an empty page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/Fontrix/FontrixFontAsset.h"
#include "Managed/Fontrix/FontrixSettings.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.UI/Tests/UiEventTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"
#include "Tools/ContentBuilder/FontAssetBuilder.h"

using Fontrix::CodePointArray;
using Fontrix::FNX_Character;
using Fontrix::FNX_FontAsset;
using LudexEngine::TextCore::Glyph;
using LudexEngine::TextCore::GlyphMetrics;
using LudexEngine::TextCore::GlyphRect;

namespace
{
    using AtlasPage = LudexEngine::Texture2D;

    // A null string becomes a marker text, so a test can tell "no string" from an empty one. The
    // length counts UTF-16 units, not characters.
    std::u16string Units(System::String* s)
    {
        return s != nullptr ? std::u16string(s->chars, size_t(s->length)) : u"<none>";
    }

    // Sum of the page's bytes inside a rectangle (Alpha8, one byte a texel).
    int64_t Coverage(AtlasPage* page, GlyphRect r)
    {
        // Rows are packed without padding, so a texel is found at y * width + x: in a page 256
        // wide, (3, 2) is byte 2 * 256 + 3 = 515. The page must still be readable and already have
        // its size, and the rectangle must lie inside it. An empty rectangle gives 0.
        ostrel::Array<uint8_t>* bytes = page->GetRawTextureData();
        int64_t sum = 0;
        for (int32_t y = r.y; y < r.y + r.height; ++y)
            for (int32_t x = r.x; x < r.x + r.width; ++x)
                sum += (*bytes)[int64_t(y) * page->get_width() + x];
        return sum;
    }

    // Puts a test graphics device, the capabilities, the two shaders and the package settings in
    // place, so that font assets can make their page and material without a real GPU. Tests get
    // their assets from Dynamic and read the texels through Coverage.
    class FontrixDynamicAtlasTest : public UiEventTests::UiEventTest
    {
    protected:
        void SetUp() override
        {
            UiEventTest::SetUp();
            if (IsSkipped())
                return;
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
            // The capabilities are global, so they are copied before the changes below and put
            // back in TearDown.
            m_SavedCaps = GetGraphicsCaps();
            GetGraphicsCaps().maxTextureSize = 4096;
            // Marks Alpha8, the format of the atlas pages, as one that can be sampled. The bit is
            // added to whatever the format already allows.
            GetGraphicsCaps().formatUsage[GetTextureGraphicsFormat(kTexFormatAlpha8, false)] |= 1u << kUsageSample;
            // The package's two text shaders, found by name when an asset makes its material.
            for (const char* name : {"Fontrix/Distance Field", "Fontrix/Bitmap"})
            {
                // Each is the default UI shader under another name, plus the float properties a
                // font material works with. They have to exist before the first call to Dynamic,
                // and a property has to be declared here for a test to read it back from the
                // material.
                ShaderFixtureWriter writer = MakeBuiltinShader(kBuiltinShaderUIDefault);
                writer.GetParsedForm().m_Name = name;
                for (const char* property :
                    {"_GradientScale", "_RegularWeight", "_BoldWeight", "_AtlasWidth", "_AtlasHeight"})
                    writer.FloatProperty(property, 0.0f);
                m_Shaders.push_back(writer.CreateShader());
            }
            // A fresh settings object for each test, so that nothing set in one reaches the next;
            // TearDown removes it again.
            Fontrix::FNX_Settings::SetInstance(ostrel::New<Fontrix::FNX_Settings>());
            m_font = FontAssetBuilder::MakeFont(std::string(FontAssetBuilder::kDejaVuFolder) + "DejaVuSans.ttf");
            ASSERT_NE(nullptr, m_font);
        }
        void TearDown() override
        {
            Fontrix::FNX_Settings::SetInstance(nullptr);
            // The fixture made these shaders and has to destroy them, which it does while the test
            // device is still installed.
            for (Shader* shader : m_Shaders)
                Object::DestroyObject(shader);
            // A filled list shows that SetUp got past the skip and installed the device. Otherwise
            // the current device is not this fixture's and is left alone.
            if (!m_Shaders.empty())
            {
                // m_Device is a member and dies with the fixture, so the global pointers must let
                // go of it first.
                SetGfxDevice(nullptr);
                SetRealGfxDevice(nullptr);
            }
            UiEventTest::TearDown();
            GetGraphicsCaps() = m_SavedCaps;
        }

        // The page is square: size is used for both width and height. Mode 1 gives an asset that
        // adds glyphs on demand, mode 0 a static one. The name is set because a test looks for it
        // in a warning.
        FNX_FontAsset* Dynamic(int32_t size = 256, int32_t mode = 1)
        {
            FNX_FontAsset* asset = FNX_FontAsset::CreateFontAsset(m_font, 24, 4, 4165, size, size, mode);
            asset->set_name(ostrel::NewString("Dynamic Sans"));
            return asset;
        }

        // The first page only. The array must hold at least one, which is so from the asset's
        // creation on.
        static AtlasPage* Page(FNX_FontAsset* asset) { return (*asset->m_atlasTextures)[0]; }

        // Clears the log before running the body, so the returned messages are the body's alone
        // and a test can check their exact number. Earlier messages are lost.
        template<typename F>
        std::vector<std::string> CaptureLogs(F body)
        {
            m_Log.Clear();
            body();
            return m_Log.Messages();
        }

        LudexEngine::TextRenderingModule::Font* m_font = nullptr;
        ShaderTestDevice m_Device;
        std::vector<Shader*> m_Shaders;
        GraphicsCaps m_SavedCaps;
    };
}

TEST_F(FontrixDynamicAtlasTest, GlyphsAreRasterisedIntoThePageOnDemand)
{
    FNX_FontAsset* asset = Dynamic();
    AtlasPage* page = Page(asset);
    // The page has no size yet, but the free space is already laid out for the size asked for: one
    // rectangle of 255 x 255, a texel less than 256 each way.
    EXPECT_EQ(0, page->get_width());
    EXPECT_EQ(1, asset->m_freeGlyphRects->get_Count());
    const GlyphRect full = asset->m_freeGlyphRects->get_Item(0);
    EXPECT_EQ(255, full.width);
    EXPECT_EQ(255, full.height);
    EXPECT_EQ(5.0f, asset->m_material->GetFloat(ostrel::NewString("_GradientScale")));
    EXPECT_EQ(page, asset->m_material->GetTexture(ostrel::NewString("_MainTex")));
    EXPECT_TRUE(asset->get_characterLookupTable()->ContainsKey(10)) << "control characters made at creation";

    FNX_Character* a = asset->FindOrAddCharacter('A');
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, a->m_glyph.Get());
    EXPECT_EQ(256, page->get_width());
    EXPECT_EQ(256, page->get_height());
    EXPECT_EQ(1, asset->m_glyphTable->get_Count());
    EXPECT_EQ(1, asset->m_characterTable->get_Count());
    // New glyph indices are appended, so the latest one is the last entry.
    EXPECT_EQ(a->m_glyphIndex, asset->m_glyphIndexList->get_Item(asset->m_glyphIndexList->get_Count() - 1));
    EXPECT_EQ(1, asset->m_usedGlyphRects->get_Count());
    const GlyphRect r = a->m_glyph->glyphRect;
    EXPECT_GT(r.width, 0);
    EXPECT_GT(Coverage(page, r), 0) << "the glyph is drawn into the page's CPU copy";
    // A single glyph is placed well away from this far region (200 to 239 both ways), so any ink
    // here would mean drawing outside its rectangle.
    EXPECT_EQ(0, Coverage(page, GlyphRect{200, 200, 40, 40})) << "the rest of the page stays clear";

    // Two code points of one glyph (the Angstrom sign and A with ring): the second adds only a character.
    ASSERT_NE(nullptr, asset->FindOrAddCharacter(0x00C5));
    // Taken after the first of the two code points, so the count must stay the same if the second
    // shares its glyph.
    const int32_t glyphs = asset->m_glyphTable->get_Count();
    // Whether both code points share a glyph is up to the font, so the check only runs when they
    // do.
    if (asset->GetGlyphIndex(0x212B) == asset->GetGlyphIndex(0x00C5))
    {
        FNX_Character* angstrom = asset->FindOrAddCharacter(0x212B);
        ASSERT_NE(nullptr, angstrom);
        EXPECT_EQ(glyphs, asset->m_glyphTable->get_Count());
        EXPECT_EQ(asset->FindOrAddCharacter(0x00C5)->m_glyph.Get(), angstrom->m_glyph.Get());
    }

    // No glyph in the font: nothing changes.
    FNX_Character* none = nullptr;
    // The request reports failure, leaves the out value null and adds no glyph.
    EXPECT_FALSE(asset->TryAddCharacterInternal(0xE000, &none));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(glyphs, asset->m_glyphTable->get_Count());

    // A static asset never adds.
    FNX_FontAsset* fixed = Dynamic(256, 0);
    // The letter is in the font, so the null comes from the mode alone. The page is not even given
    // its size.
    EXPECT_EQ(nullptr, fixed->FindOrAddCharacter('A'));
    EXPECT_EQ(0, Page(fixed)->get_width());
}

TEST_F(FontrixDynamicAtlasTest, PairsFoundForAddedGlyphsRefillAListAScriptDropped)
{
    FNX_FontAsset* asset = Dynamic();
    FNX_Character* a = asset->FindOrAddCharacter('A');
    ASSERT_NE(nullptr, a);
    // The list is dropped between the two additions: the pair of A and V can only be found once V
    // arrives, and by then there is no list to put it in.
    asset->m_fontFeatureTable->set_glyphPairAdjustmentRecords(nullptr);
    FNX_Character* v = asset->FindOrAddCharacter('V');
    ASSERT_NE(nullptr, v);
    ASSERT_NE(nullptr, asset->m_fontFeatureTable->get_glyphPairAdjustmentRecords());
    Fontrix::FNX_GlyphPairAdjustmentRecord* av = asset->m_fontFeatureTable->Find(a->m_glyphIndex, v->m_glyphIndex);
    ASSERT_NE(nullptr, av);
    auto* records = asset->m_fontFeatureTable->get_glyphPairAdjustmentRecords();
    bool listed = false;
    // Compared by identity: the record found through the lookup must be the same object as the one
    // in the list, not an equal copy.
    for (int32_t i = 0; i < records->get_Count(); ++i)
        listed = listed || records->get_Item(i) == av;
    EXPECT_TRUE(listed);
}

TEST_F(FontrixDynamicAtlasTest, AnUnreadableEmptyPageRefusesWithAWarning)
{
    FNX_FontAsset* asset = Dynamic();
    Page(asset)->set_name(ostrel::NewString("Sealed"));
    // The second argument gives up the page's CPU copy, so it can no longer be read or filled.
    // This happens while the page is still empty, before any glyph was added.
    Page(asset)->Apply(false, true);
    std::vector<std::string> logged = CaptureLogs([&] { EXPECT_EQ(nullptr, asset->FindOrAddCharacter('A')); });
    // Exactly one warning, which names both the asset and the page so that a user can find them.
    ASSERT_EQ(1u, logged.size());
    EXPECT_NE(std::string::npos, logged[0].find("Dynamic Sans")) << logged[0];
    EXPECT_NE(std::string::npos, logged[0].find("Sealed")) << logged[0];
    EXPECT_EQ(0, asset->m_glyphTable->get_Count());
}

TEST_F(FontrixDynamicAtlasTest, BatchedAdditionsReportWhatIsMissing)
{
    FNX_FontAsset* asset = Dynamic();
    System::String* missing = nullptr;
    // Repeated letters are taken once.
    EXPECT_TRUE(asset->TryAddCharacters(ostrel::NewString("hello"), &missing));
    EXPECT_EQ(u"", Units(missing));
    // h, e, l and o: five letters with one repeated make four characters and four glyphs.
    EXPECT_EQ(4, asset->m_characterTable->get_Count());
    EXPECT_EQ(4, asset->m_glyphTable->get_Count());
    EXPECT_GT(Coverage(Page(asset), asset->FindOrAddCharacter('h')->m_glyph->glyphRect), 0);

    // All present: false, and the whole request comes back.
    EXPECT_FALSE(asset->TryAddCharacters(ostrel::NewString("ohe"), &missing));
    EXPECT_EQ(u"ohe", Units(missing));

    // A code point without a glyph fails the request but is not a glyph that did not fit.
    auto* codes = CodePointArray::New(2);
    (*codes)[0] = 'Z';
    (*codes)[1] = 0xE000;
    // Starts out non-null on purpose, so the null expected below proves that the call wrote to it.
    CodePointArray* missingCodes = codes;
    EXPECT_FALSE(asset->TryAddCharacters(codes, &missingCodes));
    EXPECT_EQ(nullptr, missingCodes);
    // The false result does not undo the rest of the batch: Z was added although its neighbour has
    // no glyph.
    EXPECT_TRUE(asset->get_characterLookupTable()->ContainsKey('Z'));

    // Static or empty requests warn and hand the input back.
    FNX_FontAsset* fixed = Dynamic(256, 0);
    std::vector<std::string> logged = CaptureLogs([&] {
        EXPECT_FALSE(fixed->TryAddCharacters(ostrel::NewString("xy"), &missing));
        EXPECT_EQ(u"xy", Units(missing));
        // An empty request hands back an empty array, not null, and logs its own warning. That
        // makes two messages in all, in the order of the calls.
        EXPECT_FALSE(asset->TryAddCharacters(CodePointArray::New(0), &missingCodes));
        ASSERT_NE(nullptr, missingCodes);
        EXPECT_EQ(0, missingCodes->Length());
    });
    ASSERT_EQ(2u, logged.size());
    EXPECT_NE(std::string::npos, logged[0].find("static")) << logged[0];
    EXPECT_NE(std::string::npos, logged[1].find("nothing was requested")) << logged[1];
    CaptureLogs([&] {
        // A null array throws even on a static asset, where a real request would only be refused
        // with a warning.
        EXPECT_THROW(fixed->TryAddCharacters(static_cast<CodePointArray*>(nullptr), &missingCodes),
            ostrel::ManagedException);
    });
}

TEST_F(FontrixDynamicAtlasTest, AFullAtlasLeavesTheRestMissing)
{
    // Another asset's batch first leaves more glyphs in the engine's shared result buffer.
    ASSERT_TRUE(Dynamic()->TryAddCharacters(ostrel::NewString("abcdefghijklmnop")));
    // At most six glyphs belong to this request, against sixteen left by the batch above. Reading
    // the shared buffer too far would show in the counts below.
    FNX_FontAsset* asset = Dynamic(48);
    System::String* missing = nullptr;
    EXPECT_FALSE(asset->TryAddCharacters(ostrel::NewString("WMQBDG"), &missing));
    const int32_t placed = asset->m_glyphTable->get_Count();
    // The exact number that fits depends on the letters' sizes, so only the bounds are checked: at
    // least one is placed and at least one is not.
    EXPECT_GT(placed, 0);
    EXPECT_LT(placed, 6);
    // Placed and missing add up to the six different letters: with 4 placed, for example, 2 must
    // come back.
    EXPECT_EQ(size_t(6 - placed), Units(missing).size());
    for (char16_t c : Units(missing))
        EXPECT_FALSE(asset->get_characterLookupTable()->ContainsKey(c));

    // One at a time: the page never grows and nothing changes on refusal.
    const int32_t free = asset->m_freeGlyphRects->get_Count();
    FNX_Character* character = nullptr;
    EXPECT_FALSE(asset->TryAddCharacterInternal(Units(missing)[0], &character));
    EXPECT_EQ(placed, asset->m_glyphTable->get_Count());
    EXPECT_EQ(free, asset->m_freeGlyphRects->get_Count());
    EXPECT_EQ(48, Page(asset)->get_width());
}

TEST_F(FontrixDynamicAtlasTest, GlyphsHandedInArePackedApartAndRendered)
{
    FNX_FontAsset* asset = Dynamic();
    // An empty rectangle is stored as it is and stays out of the glyph lookup.
    auto* blank = ostrel::New<Glyph>(7000u, GlyphMetrics{0, 0, 0, 0, 5}, GlyphRect{}, 1.0f, int32_t(0));
    FNX_Character* space = asset->AddCharacterWithGlyph(0x2002, blank);
    ASSERT_NE(nullptr, space);
    // The table keeps the very object handed in, not a copy.
    EXPECT_EQ(blank, asset->m_glyphTable->get_Item(0));
    EXPECT_FALSE(asset->get_glyphLookupTable()->ContainsKey(7000));
    // With nothing to draw, it takes no room in the page either.
    EXPECT_EQ(0, asset->m_usedGlyphRects->get_Count());
    EXPECT_EQ(space, asset->AddCharacterWithGlyph(0x2002, blank)) << "a known code point keeps its character";

    // A real glyph (its metrics from another dynamic asset) is packed, then rendered with the pending list.
    Glyph* measured = Dynamic()->FindOrAddCharacter('K')->m_glyph;
    // Page index 3 is deliberately wrong for an asset with one page; packing has to replace it
    // with 0, as checked below.
    auto* glyph = ostrel::New<Glyph>(measured->index, measured->metrics, measured->glyphRect, 1.0f, int32_t(3));
    ASSERT_NE(nullptr, asset->AddCharacterWithGlyph('K', glyph));
    EXPECT_EQ(0, glyph->atlasIndex);
    EXPECT_TRUE(asset->get_glyphLookupTable()->ContainsKey(glyph->index));
    // One rectangle in use, for K alone, since the blank glyph took none.
    EXPECT_EQ(1, asset->m_usedGlyphRects->get_Count());
    // The pending list is emptied once its glyphs are drawn, so the next addition does not render
    // them again.
    EXPECT_EQ(0, asset->m_glyphsToRender->get_Count());
    EXPECT_GT(Coverage(Page(asset), glyph->glyphRect), 0);
}

TEST_F(FontrixDynamicAtlasTest, ClearingEmptiesThePagesAndTables)
{
    FNX_FontAsset* asset = Dynamic();
    ASSERT_TRUE(asset->TryAddCharacters(ostrel::NewString("ab")));
    // A second page is attached by hand, to show that clearing keeps the first page and destroys
    // the others.
    auto* pages = Fontrix::TextureArray::New(2);
    (*pages)[0] = Page(asset);
    (*pages)[1] = ostrel::New<AtlasPage>(int32_t(8), int32_t(8), LudexEngine::TextureFormat::Alpha8, false);
    AtlasPage* second = (*pages)[1];
    asset->m_atlasTextures = pages;

    asset->ClearFontAssetData(false);
    EXPECT_EQ(0, asset->m_glyphTable->get_Count());
    EXPECT_EQ(0, asset->m_characterTable->get_Count());
    EXPECT_EQ(0, asset->m_usedGlyphRects->get_Count());
    EXPECT_EQ(1, asset->m_freeGlyphRects->get_Count());
    // The engine's own test for a live object: the pointer is still set, but the texture behind it
    // is destroyed.
    EXPECT_FALSE(LudexEngine::Object::op_Implicit(second));
    // With false the first page keeps its size and only its texels are wiped; with true, at the
    // end, it goes back to no size at all.
    EXPECT_EQ(256, Page(asset)->get_width());
    EXPECT_EQ(0, Coverage(Page(asset), GlyphRect{0, 0, 256, 256}));
    EXPECT_FALSE(asset->get_characterLookupTable()->ContainsKey('a'));
    // The letters are gone, but the characters every asset gets at creation, such as tab (9) and
    // the zero-width space (8203), are there again.
    EXPECT_TRUE(asset->get_characterLookupTable()->ContainsKey(9));
    EXPECT_TRUE(asset->get_characterLookupTable()->ContainsKey(8203));

    ASSERT_NE(nullptr, asset->FindOrAddCharacter('a')) << "the cleared page takes glyphs again";
    asset->ClearFontAssetData(true);
    EXPECT_EQ(0, Page(asset)->get_width());
}
