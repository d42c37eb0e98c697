/*
 * Tests fonts through their native interface: glyph lookup, rendering and packing into the
 * texture, system font matching, and the reading of stored fonts of several versions. Static fonts
 * start with a ready table of character records, while dynamic ones fill theirs as
 * CacheFontForText asks for glyphs. Many tests edit the fields of a FontImpl directly, and after a
 * change to the records RebuildLookupSet has to run before lookups see it. The system font source,
 * the remembered system font maps and the graphics caps are shared by the whole process, so the
 * tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>

#include "Modules/TextRendering/SystemFonts.h"
#include "Modules/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/Material.h"
#include "Testing/LogCapture.h"

using namespace TextRendering;
using namespace TextRenderingTests;

namespace
{
    // One request to a static font and its expected outcome. In flags, 1 reports a size other than
    // the font's own and 2 a requested style; 3 is both.
    struct StaticLookupCase
    {
        int32_t fontSize;
        int32_t requestedSize;
        uint32_t style;
        bool found;
        uint32_t flags;
    };
}

TEST(FontTests, StaticFontLookupsFollowTheFontSizeAndReportOverrides)
{
    // A requested size of 0 stands for the font's own size. A font of size 10 does not answer a
    // request for 20, while a font of size 0 answers any size but still reports the difference. A
    // style never prevents a match, it only sets its flag.
    const StaticLookupCase cases[] = {
        {10, 0, 0, true, 0},
        {10, 10, 0, true, 0},
        {10, 10, 1, true, 2},
        {10, 20, 0, false, 1},
        {10, 20, 2, false, 3},
        {0, 20, 0, true, 1},
        {0, 0, 1, true, 2},
    };
    for (const StaticLookupCase& c : cases)
    {
        Font* font = MakeStaticFont();
        font->m_FontSize = c.fontSize;
        // A zero size is filled in from the font when the set is rebuilt, so clearing it lets the
        // records follow the size assigned above.
        for (CharacterInfo& info : font->GetImpl()->m_CharacterRects)
            info.size = 0;
        font->GetImpl()->RebuildLookupSet();
        uint32_t flags = 0;
        // The test font's characters advance by 10, so that value coming back means the record was
        // found.
        const float advance = font->GetImpl()->GetCharacterAdvance('A', c.requestedSize, c.style, &flags);
        EXPECT_EQ(c.found, advance == 10.0f) << c.fontSize << " " << c.requestedSize;
        EXPECT_EQ(c.flags, flags) << c.fontSize << " " << c.requestedSize << " " << c.style;
        DestroyFont(font);
    }
}

TEST(FontTests, LookupSetFillsIndexAndSizeAndKeepsTheFirstOfEqualKeys)
{
    Font* font = MakeStaticFont();
    FontImpl* impl = font->GetImpl();
    impl->m_CharacterRects.clear();
    CharacterInfo positional;  // index -1: found under its array position
    positional.advance = 3.0f;
    CharacterInfo first;
    first.index = 65;
    first.advance = 5.0f;
    // A copy with the same index, size and style. Only the advance differs, which shows which of
    // the two the set kept.
    CharacterInfo second = first;
    second.advance = 7.0f;
    impl->m_CharacterRects.push_back(positional);
    impl->m_CharacterRects.push_back(first);
    impl->m_CharacterRects.push_back(second);
    impl->RebuildLookupSet();
    // The record without an index sits at position 0 and therefore answers for code 0.
    EXPECT_EQ(3.0f, impl->GetCharacterAdvance(0, 0, 0));
    EXPECT_EQ(5.0f, impl->GetCharacterAdvance('A', 0, 0));
    // The record was added without a size, and the rebuild wrote the font's size into it.
    EXPECT_EQ(10, impl->m_CharacterRects[1].size);
    // Tracking is a factor applied at lookup, 5 * 2 = 10, so the set needs no rebuild after this
    // change.
    impl->m_Tracking = 2.0f;
    EXPECT_EQ(10.0f, impl->GetCharacterAdvance('A', 0, 0));
    DestroyFont(font);
}

TEST(FontTests, CaseConversionUsesTheSignedLowByte)
{
    Font* font = MakeStaticFont();
    FontImpl* impl = font->GetImpl();
    impl->m_ConvertCase = 1;
    EXPECT_EQ('A', impl->ConvertCharacter('a'));
    // Only the low byte counts: 0x0161 becomes 0x61, which is 'a', and that converts to 'A'.
    EXPECT_EQ('A', impl->ConvertCharacter(0x0161));
    // 0xE9 has its top bit set and reads as 233 - 256 = -23. It is no ASCII letter, so it passes
    // through in that signed form.
    EXPECT_EQ(-23, impl->ConvertCharacter(0x00E9));
    impl->m_ConvertCase = 2;
    EXPECT_EQ('a', impl->ConvertCharacter('A'));
    impl->m_ConvertCase = 0;
    impl->m_AsciiStartOffset = 32;
    // With conversion off the full code is kept and only the start offset is subtracted: 353 - 32
    // = 321.
    EXPECT_EQ(0x0161 - 32, impl->ConvertCharacter(0x0161));
    DestroyFont(font);
}

TEST(FontTests, CharacterCountThatFits)
{
    Font* font = MakeStaticFont();
    const std::vector<uint16_t> text = UTF16("abcd");
    FontImpl* impl = font->GetImpl();
    EXPECT_EQ(0, impl->GetCharacterCountThatFits(text.data(), 4, 0, 0, 5.0f));
    // Each character is 10 wide: two take 20 of the 25, a third would need 30. In the next check a
    // width of exactly 40 still holds all four.
    EXPECT_EQ(2, impl->GetCharacterCountThatFits(text.data(), 4, 0, 0, 25.0f));
    EXPECT_EQ(4, impl->GetCharacterCountThatFits(text.data(), 4, 0, 0, 40.0f));
    EXPECT_EQ(0, impl->GetCharacterCountThatFits(text.data(), 0, 0, 0, 40.0f));
    const uint16_t missing[] = {0x4E00};
    // -1 marks a character the font lacks, which 0 could not express, since 0 also means an empty
    // text or too little room.
    EXPECT_EQ(-1, impl->GetCharacterCountThatFits(missing, 1, 0, 0, 40.0f));
    EXPECT_TRUE(font->HasCharacter('a'));
    EXPECT_FALSE(font->HasCharacter(0x4E00));
    DestroyFont(font);
}

TEST(FontTests, StreamedRoundTripKeepsTablesAndDropsDynamicGlyphs)
{
    Font* font = MakeStaticFont();
    FontImpl* impl = font->GetImpl();
    impl->m_KerningValues.push_back(KerningPair(std::make_pair(uint16_t('A'), uint16_t('V')), -2.0f));
    impl->m_FontNames.push_back(core::string("Family"));
    impl->m_Descent = -3.0f;
    // Set on a single record away from the start, so a flag lost or shifted in the stream shows
    // up.
    impl->m_CharacterRects[5].flipped = true;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(*font, bytes);
    Font* read = MakeStaticFont();
    // Emptied so that records found after the read can only come from the stream.
    read->GetImpl()->m_CharacterRects.clear();
    ReadObjectFromVector(read, bytes);
    read->AwakeFromLoad(0);
    EXPECT_EQ(10, read->m_FontSize);
    EXPECT_EQ(12.0f, read->m_LineSpacing);
    ASSERT_EQ(impl->m_CharacterRects.size(), read->GetImpl()->m_CharacterRects.size());
    EXPECT_TRUE(read->GetImpl()->m_CharacterRects[5].flipped);
    EXPECT_EQ(8.0f, read->GetImpl()->m_CharacterRects[5].vert.y);
    float amount = 0.0f;
    // The pair is queried in the order it was stored, first 'A', then 'V'.
    EXPECT_TRUE(read->GetImpl()->GetKerning('A', 'V', amount));
    EXPECT_EQ(-2.0f, amount);
    EXPECT_EQ(-3.0f, read->GetImpl()->m_Descent);
    ASSERT_EQ(1u, read->GetImpl()->m_FontNames.size());
    EXPECT_STREQ("Family", read->GetImpl()->m_FontNames[0].c_str());

    // A dynamic font writes no character records: its glyphs are rendered again after loading.
    Font* dynamicFont = MakeDynamicFont(kDejaVuSans, 16);
    const std::vector<uint16_t> text = UTF16("abc");
    // Glyphs are cached before writing. Without them the empty table after the read would prove
    // nothing.
    ASSERT_TRUE(dynamicFont->GetImpl()->CacheFontForText(text.data(), 3, 0, 0, nullptr, 1.0f));
    ASSERT_FALSE(dynamicFont->GetImpl()->m_CharacterRects.empty());
    WriteObjectToVector(*dynamicFont, bytes);
    // The target begins as a static font with records of its own, so the read has to remove them
    // as well as make the font dynamic.
    Font* dynamicRead = MakeStaticFont();
    ReadObjectFromVector(dynamicRead, bytes);
    EXPECT_TRUE(dynamicRead->IsDynamic());
    EXPECT_TRUE(dynamicRead->GetImpl()->m_CharacterRects.empty());
    // The font file's bytes do travel with the font, and from them the glyphs can be rendered
    // again.
    EXPECT_EQ(dynamicFont->GetImpl()->m_FontData.size(), dynamicRead->GetImpl()->m_FontData.size());
    for (Font* f : {font, read, dynamicFont, dynamicRead})
        DestroyFont(f);
}

TEST(FontTests, DynamicFontSetsUpFacesMetricsAndItsTexture)
{
    Font* font = MakeDynamicFont(kDejaVuSans, 16);
    FontImpl* impl = font->GetImpl();
    ASSERT_FALSE(impl->m_FontNames.empty());
    EXPECT_STREQ("DejaVu Sans", impl->m_FontNames[0].c_str());
    EXPECT_GT(impl->m_Ascent, 10.0f);
    EXPECT_GT(font->m_LineSpacing, impl->m_Ascent);
    // The state before any growth: a texture 256 wide, divided into cells of 128.
    EXPECT_EQ(256u, impl->m_TexWidth);
    EXPECT_EQ(128u, impl->m_CellSize);
    Texture2D* texture = FontTexture(font);
    EXPECT_EQ(256, texture->GetDataWidth());
    EXPECT_EQ(kTexFormatAlpha8, texture->GetTextureFormat());
    EXPECT_TRUE(font->HasCharacter(' '));
    EXPECT_FALSE(font->HasCharacter(0x1F));

    // After the device lost its textures every dynamic font starts over; static fonts keep their tables.
    const uint16_t text[] = {'a', 'b'};
    // Fills the table first, so that the empty table after the rebuild is a change.
    ASSERT_TRUE(impl->CacheFontForText(text, 2, 0, 0, nullptr, 1.0f));
    Font* fixed = MakeStaticFont();
    RebuildAllDynamicFontTextures();
    EXPECT_TRUE(impl->m_CharacterRects.empty());
    // The lookup must forget the glyph too, or text would go on using a place in the texture that
    // no longer holds it.
    EXPECT_FALSE(impl->HasCharacterInTexture('a', 16, 0));
    EXPECT_EQ(95u, fixed->GetImpl()->m_CharacterRects.size());
    DestroyFont(fixed);
    DestroyFont(font);
}

TEST(FontTests, WithoutItsOwnTextureAFontUsesItsDefaultMaterialsMainTexture)
{
    Font* font = MakeStaticFont();
    Texture2D* own = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    Texture2D* onMaterial = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    Material* material = static_cast<Material*>(
        Object::Produce(TypeOf<Material>(), TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault));
    // Follows the search from its empty end: nothing set, a material without the property, a
    // material with it, and then the font's own texture in front of both.
    EXPECT_EQ(0, font->GetTextureInstanceID()) << "no texture, no material";
    font->m_DefaultMaterial.instanceID = material->GetInstanceID();
    EXPECT_EQ(0, font->GetTextureInstanceID()) << "a material without \"_MainTex\"";
    // Writes the saved property directly, so no shader that declares the property is needed.
    material->GetSavedProperties().m_TexEnvs[FastPropertyName("_MainTex").index].m_Texture =
        onMaterial->GetInstanceID();
    EXPECT_EQ(onMaterial->GetInstanceID(), font->GetTextureInstanceID());
    EXPECT_EQ(onMaterial, font->GetFontTexture());
    font->m_Texture = PPtr<Texture>(own);
    EXPECT_EQ(own->GetInstanceID(), font->GetTextureInstanceID()) << "its own texture comes first";
    EXPECT_EQ(own, font->GetFontTexture());
    Object::DestroyObject(own);
    // The font still stores the ID of the destroyed texture. The search has to see that no object
    // is behind it and go on to the material.
    EXPECT_EQ(onMaterial->GetInstanceID(), font->GetTextureInstanceID()) << "a stored texture that is gone";
    Object::DestroyObject(material);
    // The texture itself is still alive here, but the material that led to it is gone.
    EXPECT_EQ(0, font->GetTextureInstanceID());
    EXPECT_EQ(nullptr, font->GetFontTexture());
    Object::DestroyObject(onMaterial);
    Object::DestroyObject(font);
}

TEST(FontTests, ADynamicFontWhoseMaterialTextureIsGoneCachesNoGlyph)
{
    Font* font = MakeDynamicFont(kDejaVuSans, 16);
    // Held separately because the font's reference to it is cleared below, after which the test
    // has to destroy it by hand.
    Texture2D* own = FontTexture(font);
    Texture2D* onMaterial = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    Material* material = static_cast<Material*>(
        Object::Produce(TypeOf<Material>(), TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault));
    material->GetSavedProperties().m_TexEnvs[FastPropertyName("_MainTex").index].m_Texture =
        onMaterial->GetInstanceID();
    font->m_DefaultMaterial.instanceID = material->GetInstanceID();
    font->m_Texture = PPtr<Texture>();
    Object::DestroyObject(onMaterial);
    // The material still names the texture: an ID, but no live object to draw into.
    ASSERT_NE(0, font->GetTextureInstanceID());
    const uint16_t text[] = {'q'};
    EXPECT_FALSE(font->GetImpl()->CacheFontForText(text, 1, 0, 0, nullptr, 1.0f));
    // A failed request must not leave a record behind, or later text would count the glyph as
    // present.
    EXPECT_FALSE(font->GetImpl()->HasCharacterInTexture('q', 16, 0));
    Object::DestroyObject(material);
    Object::DestroyObject(own);
    DestroyFont(font);
}

TEST(FontTests, DynamicGlyphsAreRenderedPackedAndReused)
{
    Font* font = MakeDynamicFont(kDejaVuSans, 16);
    FontImpl* impl = font->GetImpl();
    // Seven units: H and g twice, a hyphen, a control code and a space. Without the repeats and
    // the control code, four glyphs remain.
    const std::vector<uint16_t> text = UTF16("Hg-\x01 Hg");
    ASSERT_TRUE(impl->CacheFontForText(text.data(), int32_t(text.size()), 0, 0, nullptr, 1.0f));
    // H, g, '-' and the space; the control character is never requested.
    EXPECT_EQ(4u, impl->m_CharacterRects.size());
    EXPECT_FALSE(impl->HasCharacterInTexture(1, 16, 0));
    for (uint16_t c : {uint16_t('H'), uint16_t('g'), uint16_t('-'), uint16_t(' ')})
        EXPECT_EQ(FreeTypeAdvance(kDejaVuSans, c, 16), impl->GetCharacterAdvance(c, 16, 0)) << char(c);

    // The glyph's texels (inside its padding) hold coverage.
    Rectf vert, uv;
    bool flipped = true;
    ASSERT_TRUE(impl->GetCharacterRenderInfo('H', 16, 0, vert, uv, flipped));
    EXPECT_FALSE(flipped);
    // The texture rectangle has a negative height: y is its far edge, and the glyph's rows run
    // from y + height up to y.
    EXPECT_LT(uv.height, 0.0f);
    const SharedTextureData* data = FontTexture(font)->GetSharedTextureData();
    ASSERT_NE(nullptr, data);
    // Converts texture coordinates back to texels of the 256 wide texture. Rounding absorbs the
    // small error of the division, where plain truncation could land one texel short.
    const int x0 = int(std::lround(uv.x * 256.0f)), y1 = int(std::lround(uv.y * 256.0f));
    const int w = int(std::lround(uv.width * 256.0f)), h = int(std::lround(-uv.height * 256.0f));
    int covered = 0;
    for (int y = y1 - h; y < y1; ++y)
        for (int x = x0; x < x0 + w; ++x)
            covered += data->m_Data[size_t(y) * 256 + size_t(x)] != 0;
    // A loose lower bound: it shows that something was drawn without depending on the exact shape
    // FreeType produces.
    EXPECT_GT(covered, 10);
    for (int x = x0; x < x0 + w; ++x)
        EXPECT_EQ(0, data->m_Data[size_t(y1 - h) * 256 + size_t(x)]) << "padding row";

    // A glyph wider than tall is stored rotated.
    ASSERT_TRUE(impl->GetCharacterRenderInfo('-', 16, 0, vert, uv, flipped));
    // A hyphen is wide and low, so it takes the rotated path that the upright H above does not.
    EXPECT_TRUE(flipped);
    EXPECT_GT(vert.width, -vert.height);

    // Asking again adds nothing; sizes past 500 are kept as 500.
    ASSERT_TRUE(impl->CacheFontForText(text.data(), int32_t(text.size()), 0, 0, nullptr, 1.0f));
    EXPECT_EQ(4u, impl->m_CharacterRects.size());
    DestroyFont(font);
    Font* fresh = MakeDynamicFont(kDejaVuSans, 16);
    const uint16_t big[] = {'i'};
    // 600 is above the limit, so the record is stored under 500, and the request itself still
    // succeeds.
    ASSERT_TRUE(fresh->GetImpl()->CacheFontForText(big, 1, 600, 0, nullptr, 1.0f));
    EXPECT_EQ(500, fresh->GetImpl()->m_CharacterRects.back().size);
    DestroyFont(fresh);
}

TEST(FontTests, FullTextureGrowsRebuildsAndKeepsEveryRequestedGlyph)
{
    Font* font = MakeDynamicFont(kDejaVuSans, 16);
    FontImpl* impl = font->GetImpl();
    std::vector<uint16_t> text;
    for (uint16_t c = 33; c < 127; ++c)
        text.push_back(c);
    // 94 glyphs at size 64 cannot share the first texture, so this one call has to grow it and
    // place again what was already there.
    ASSERT_TRUE(impl->CacheFontForText(text.data(), int32_t(text.size()), 64, 0, nullptr, 1.0f));
    EXPECT_GT(uint64_t(impl->m_TexWidth) * impl->m_TexHeight, 256u * 256u);
    EXPECT_GE(impl->m_TexHeight, impl->m_TexWidth);
    // The font's own idea of the size and the texture object must agree, since texture coordinates
    // are computed from one and used on the other.
    EXPECT_EQ(int(impl->m_TexWidth), FontTexture(font)->GetDataWidth());
    EXPECT_EQ(int(impl->m_TexHeight), FontTexture(font)->GetDataHeight());
    for (uint16_t c : text)
        EXPECT_TRUE(impl->HasCharacterInTexture(c, 64, 0)) << char(c);
    // No two glyph rectangles overlap.
    const auto& rects = impl->m_CharacterRects;
    // Compares each pair once. Stored heights are negative, so a rectangle covers y + height to y,
    // which is why the vertical test adds the height to the lower side. The comparisons are
    // strict, so rectangles that merely touch pass.
    for (size_t a = 0; a < rects.size(); ++a)
        for (size_t b = a + 1; b < rects.size(); ++b)
        {
            const Rectf& p = rects[a].uv;
            const Rectf& q = rects[b].uv;
            const bool overlap = p.x < q.x + q.width && q.x < p.x + p.width && p.y + p.height < q.y &&
                q.y + q.height < p.y;
            EXPECT_FALSE(overlap) << a << " " << b;
        }
    DestroyFont(font);
}

TEST(FontTests, GrowthSizesCellsForTheLargestGlyphUsedThisFrame)
{
    Font* font = MakeDynamicFont(kDejaVuSans, 16);
    FontImpl* impl = font->GetImpl();
    // A large glyph drawn this frame, then smaller text that overflows the texture: the rebuild keeps
    // the large glyph, so the cells are sized for it.
    const uint16_t large[] = {'A'};
    ASSERT_TRUE(impl->CacheFontForText(large, 1, 120, 0, nullptr, 1.0f));
    // A glyph of size 120 still fits the first cell size of 128, so nothing has grown yet.
    ASSERT_EQ(128u, impl->m_CellSize);
    std::vector<uint16_t> text;
    for (uint16_t c = 33; c < 127; ++c)
        text.push_back(c);
    // At size 60 these glyphs alone would get by with smaller cells than the large one needs.
    ASSERT_TRUE(impl->CacheFontForText(text.data(), int32_t(text.size()), 60, 0, nullptr, 1.0f));
    EXPECT_TRUE(impl->HasCharacterInTexture('A', 120, 0));
    ASSERT_GE(impl->m_TexWidth, 512u);
    // The width is at least 512 by the check above, so the expected cell is 512. The minimum
    // states the general rule that a cell is never wider than the texture.
    EXPECT_EQ(std::min(impl->m_TexWidth, 512u), impl->m_CellSize);
    DestroyFont(font);
}

TEST(FontTests, TextureBeyondTheDeviceLimitFailsWithTheFontName)
{
    // A copy and not a reference, since the next line changes the live caps.
    const GraphicsCaps saved = GetGraphicsCaps();
    // 256 is also the width a font starts with, so the first attempt to grow already meets the
    // limit.
    GetGraphicsCaps().maxTextureSize = 256;
    Font* font = MakeDynamicFont(kDejaVuSans, 16);
    std::vector<uint16_t> text;
    for (uint16_t c = 33; c < 127; ++c)
        text.push_back(c);
    LogCapture log;
    // An EXPECT, like the checks after it: an ASSERT would return at once and leave the lowered
    // limit to the tests that follow.
    EXPECT_FALSE(font->GetImpl()->CacheFontForText(text.data(), int32_t(text.size()), 200, 0, nullptr, 1.0f));
    EXPECT_TRUE(log.Contains(
        "Failed to update dynamic font (TestFont) texture; all the needed characters do not fit "
        "onto a single texture (max size 256). Try using less text or a smaller font size."));
    // The failed growth leaves the old width in place.
    EXPECT_EQ(256u, font->GetImpl()->m_TexWidth);
    GetGraphicsCaps() = saved;
    DestroyFont(font);
}

TEST(FontTests, BadFontDataAndUnknownFamiliesFallBackToSystemFaces)
{
    LogCapture log;
    const std::string garbage = testing::TempDir() + "/not-a-font.ttf";
    // The stream is a temporary, so it is closed and flushed at the end of this statement, before
    // the font reads the file.
    std::ofstream(garbage) << std::string(100, 'x');
    Font* corrupt = MakeDynamicFont(garbage.c_str(), 16, {"No Such Family"});
    EXPECT_TRUE(log.Contains("Failed to load font from memory"));
    // The platform's fallback family renders what the font itself cannot.
    const uint16_t a[] = {'a'};
    // Neither the data nor the given name leads to a face, so the glyph has to come from the
    // fallback families.
    ASSERT_TRUE(corrupt->GetImpl()->CacheFontForText(a, 1, 0, 0, nullptr, 1.0f));
    EXPECT_EQ(FreeTypeAdvance(kDejaVuSans, 'a', 16), corrupt->GetImpl()->GetCharacterAdvance('a', 16, 0));

    // With neither data nor names the font reports the lack and takes "Arial" as its name, so the
    // later search has something to start from.
    Font* unnamed = MakeDynamicFont(nullptr, 16, {});
    EXPECT_TRUE(log.Contains("Font does not contain font names!"));
    ASSERT_FALSE(unnamed->GetImpl()->m_FontNames.empty());
    EXPECT_STREQ("Arial", unnamed->GetImpl()->m_FontNames[0].c_str());
    // A character no face has is cached empty and not asked for again.
    const uint16_t none[] = {0xE000};
    // Success, although nothing can be drawn. The empty record makes later requests for this code
    // end at the lookup instead of searching every face again.
    ASSERT_TRUE(unnamed->GetImpl()->CacheFontForText(none, 1, 0, 0, nullptr, 1.0f));
    EXPECT_TRUE(unnamed->GetImpl()->HasCharacterInTexture(0xE000, 16, 0));
    EXPECT_EQ(0.0f, unnamed->GetImpl()->GetCharacterAdvance(0xE000, 16, 0));
    DestroyFont(corrupt);
    DestroyFont(unnamed);
}

TEST(FontTests, FallbackFamilyListFramesThePlatformNames)
{
    const std::vector<core::string>& names = GetFallbackFontNames();
    ASSERT_GE(names.size(), 11u);
    EXPECT_STREQ("Arial", names.front().c_str());
    EXPECT_STREQ("Nirmala UI", names[8].c_str());
    // Index 9 is the one name GetPlatformFallbackFontNames supplies here. Nine names stand before
    // it and at least one after it, which gives the minimum of 11.
    EXPECT_STREQ("DejaVu Sans", names[9].c_str());
    EXPECT_STREQ("LastResort", names.back().c_str());
}

namespace
{
    int g_FindSystemFontCalls = 0;
    std::vector<SystemFontInfo> NoListedFonts()
    {
        return {};
    }
    // Knows a single name, "Generic", and answers it with a different family, as a real lookup
    // does for a generic name. Any other name gets an empty result. The calls are counted so that
    // the test can tell a remembered answer from a new question.
    SystemFontInfo FindOnlyGeneric(const char* family, bool, bool)
    {
        ++g_FindSystemFontCalls;
        SystemFontInfo info;
        if (std::strcmp(family, "Generic") == 0)
        {
            info.familyName = "DejaVu Sans";
            info.path = kDejaVuSans;
        }
        return info;
    }
}

TEST(FontTests, SystemLookupAsksOnceAndAliasesMatchedFamilies)
{
    Font* font = MakeDynamicFont(kDejaVuSans, 16);
    // The setter stores the address of this local, so null has to be set again before the test
    // ends.
    const SystemFontSource source = {&NoListedFonts, &FindOnlyGeneric};
    SetSystemFontSource(&source);
    // Answers remembered from the real source would otherwise hide the replacement.
    ForgetSystemFontMaps();
    g_FindSystemFontCalls = 0;
    EXPECT_EQ(nullptr, font->GetImpl()->LoadFace(FaceKey{core::string("Unknown"), 0}));
    // The second request for the same missing family must be served from memory: a failed search
    // is remembered as well.
    EXPECT_EQ(nullptr, font->GetImpl()->LoadFace(FaceKey{core::string("Unknown"), 0}));
    EXPECT_EQ(1, g_FindSystemFontCalls);
    // A generic name matched to another family becomes an alias of that family's file.
    FT_FaceRec_* face = font->GetImpl()->LoadFace(FaceKey{core::string("Generic"), 0});
    EXPECT_NE(nullptr, face);
    EXPECT_EQ(face, font->GetImpl()->LoadFace(FaceKey{core::string("Generic"), 0}));
    // One question for "Unknown" and one for "Generic", although each was requested twice.
    EXPECT_EQ(2, g_FindSystemFontCalls);
    SetSystemFontSource(nullptr);
    // After the source is restored, so that answers from the replacement do not outlive it.
    ForgetSystemFontMaps();
    DestroyFont(font);
}

TEST(FontTests, FontconfigFindsInstalledFamiliesAndStyles)
{
    // Needs DejaVu Sans with a bold face on the machine, as do other tests here that use its file.
    const SystemFontInfo bold = FindSystemFont("DejaVu Sans", true, false);
    EXPECT_STREQ("DejaVu Sans", bold.familyName.c_str());
    EXPECT_TRUE(bold.bold);
    EXPECT_FALSE(bold.path.empty());
    // Fontconfig would offer a substitute for this name. The empty path shows that the substitute
    // was turned down.
    EXPECT_TRUE(FindSystemFont("No Such Family Anywhere", false, false).path.empty());
    bool listed = false;
    for (const SystemFontInfo& info : GetSystemFonts())
        listed |= info.familyName.view() == "DejaVu Sans";
    EXPECT_TRUE(listed);
}

namespace
{
    // Reads the font's bytes through the converting reader under its type tree, with the version of
    // every node of the given type replaced.
    void ReadFontAsVersion(Font& stored, Font& target, const char* typeName, int16_t version)
    {
        TypeTree tree(kMemTypeTree);
        TypeTreeBuilder builder(tree, 0);
        builder.SetObjectRange(&stored, uint32_t(stored.GetType()->GetSize()));
        // Running the font's own transfer against the builder records the layout it has today;
        // nothing is written yet.
        stored.VirtualTransfer(builder);
        // Only the version numbers change. The bytes keep the present layout, so any value that
        // differs after the read comes from the conversion code.
        for (TypeTreeNode& node : tree.data->nodes)
        {
            if (std::strcmp(tree.GetString(node.typeStrOffset), typeName) == 0)
                node.version = version;
        }
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToVector(stored, bytes);
        MemoryCacheReader source(bytes);
        SafeBinaryRead read;
        read.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemBaseObject);
        read.InitRead(source);
        // The target is not woken afterwards, so callers see the values as the read left them.
        target.VirtualTransfer(read);
    }
}

TEST(FontTests, OlderStoredVersionsAreConverted)
{
    Font* stored = MakeStaticFont();
    // The width of 6 differs from the advance of 10, so the result tells which of the two the
    // advance was taken from.
    stored->GetImpl()->m_CharacterRects[0].vert.width = 6.0f;
    stored->GetImpl()->m_Descent = -7.0f;
    // One version and the values it should lead to. The ascent follows from the table: with a line
    // spacing of 12 a descent of -4 means 8. For version 1 the spacing first grows to 13, and 8 -
    // 13 = -5, so the order of the two conversions matters.
    struct VersionCase
    {
        const char* typeName;
        int16_t version;
        float lineSpacing;
        float descent;
        float firstAdvance;
    };
    // Version 1 adds 1 to the line spacing; up to version 4 the descent is ascent minus line spacing;
    // an old character record takes its advance from its quad's width.
    const VersionCase cases[] = {
        {"Font", 5, 12.0f, -7.0f, 10.0f},
        {"Font", 4, 12.0f, -4.0f, 10.0f},
        {"Font", 1, 13.0f, -5.0f, 10.0f},
        {"CharacterInfo", 1, 12.0f, -7.0f, 6.0f},
    };
    for (const VersionCase& c : cases)
    {
        Font* read = MakeStaticFont();
        ReadFontAsVersion(*stored, *read, c.typeName, c.version);
        EXPECT_EQ(c.lineSpacing, read->m_LineSpacing) << c.typeName << c.version;
        EXPECT_EQ(c.descent, read->GetImpl()->m_Descent) << c.typeName << c.version;
        ASSERT_FALSE(read->GetImpl()->m_CharacterRects.empty());
        EXPECT_EQ(c.firstAdvance, read->GetImpl()->m_CharacterRects[0].advance) << c.typeName << c.version;
        DestroyFont(read);
    }
    DestroyFont(stored);
}

// The stored fields in order, with their meta flag, an alignment after the field and one after the
// field's elements (inside it).
TEST(FontTests, TypeTreeListsTheStoredFieldsWithTheirAlignment)
{
    struct Field
    {
        const char* name;
        const char* type;
        uint32_t flag;
        bool alignAfter;
        bool alignAfterElements;
    };
    // The order is part of the check, because fields are compared one by one with the children of
    // the root. A field added to the font's transfer needs its entry at the same position here.
    const Field expected[] = {{"m_Name", "string", 1, true, true}, {"m_LineSpacing", "float", 0, false, false},
        {"m_DefaultMaterial", "PPtr<Material>", 0, false, false}, {"m_FontSize", "float", 1, false, false},
        {"m_Texture", "PPtr<Texture>", 1, true, false}, {"m_AsciiStartOffset", "int", 0, false, false},
        {"m_Tracking", "float", 0, false, false}, {"m_CharacterSpacing", "int", 0, false, false},
        {"m_CharacterPadding", "int", 0, false, false}, {"m_ConvertCase", "int", 0, false, false},
        {"m_CharacterRects", "vector", 0, true, false}, {"m_KerningValues", "map", 1, false, false},
        {"m_PixelScale", "float", 1, true, false}, {"m_FontData", "vector", 1, true, true},
        {"m_Ascent", "float", 1, false, false}, {"m_Descent", "float", 1, false, false},
        {"m_DefaultStyle", "unsigned int", 1, false, false}, {"m_FontNames", "vector", 1, true, false},
        {"m_FallbackFonts", "vector", 1, true, true}, {"m_FontRenderingMode", "int", 0, false, false},
        {"m_UseLegacyBoundsCalculation", "bool", 1, false, false},
        {"m_ShouldRoundAdvanceValue", "bool", 1, false, false}};
    Font* font = MakeStaticFont();
    TypeTree tree(kMemTypeTree);
    TypeTreeBuilder builder(tree, 0);
    builder.SetObjectRange(font, uint32_t(font->GetType()->GetSize()));
    font->VirtualTransfer(builder);
    EXPECT_EQ(5, tree.Root().GetNode().version);
    // An ASSERT, because the loop below steps through the children and must not run past the last
    // one.
    ASSERT_EQ(std::size(expected), tree.Root().ChildCount());
    TypeTreeIterator child = tree.Root().Children();
    for (const Field& f : expected)
    {
        const uint32_t flags = child.GetNode().metaFlags;
        EXPECT_STREQ(f.name, child.Name());
        EXPECT_STREQ(f.type, child.Type()) << f.name;
        EXPECT_EQ(f.flag, flags & 1u) << f.name;
        EXPECT_EQ(f.alignAfter, (flags & TransferMetaFlags::AlignAfter) != 0) << f.name;
        const TypeTreeIterator elements = child.Children();
        // A plain field has no children, so the iterator is tested before its node is read.
        const bool elementsAlign = elements && (elements.GetNode().metaFlags & TransferMetaFlags::AlignAfter) != 0;
        EXPECT_EQ(f.alignAfterElements, elementsAlign) << f.name;
        child = child.Next();
    }

    // Five font file bytes and a fallback font, read back under that tree.
    Font* fallback = MakeStaticFont();
    // Five bytes do not fill a multiple of four, so the next field is read correctly only if the
    // padding is applied on both sides.
    font->GetImpl()->m_FontData = {1, 2, 3, 4, 5};
    font->GetImpl()->m_FallbackFonts.push_back(PPtr<Font>(fallback));
    font->GetImpl()->m_FontRenderingMode = 3;
    font->GetImpl()->m_ShouldRoundAdvanceValue = false;
    Font* read = MakeStaticFont();
    // 5 is the current version, so no conversion interferes and the values must come back as they
    // were set.
    ReadFontAsVersion(*font, *read, "Font", 5);
    EXPECT_EQ(font->GetImpl()->m_FontData, read->GetImpl()->m_FontData);
    ASSERT_EQ(1u, read->GetImpl()->m_FallbackFonts.size());
    EXPECT_EQ(fallback->GetInstanceID(), read->GetImpl()->m_FallbackFonts[0].GetInstanceID());
    EXPECT_EQ(3, read->GetImpl()->m_FontRenderingMode);
    EXPECT_FALSE(read->GetImpl()->m_ShouldRoundAdvanceValue);
    for (Font* f : {font, fallback, read})
        DestroyFont(f);
}

namespace
{
    // A font stored at version 3 as a grid of 4 x 2 cells, with per-character advances.
    struct StoredGridFont
    {
        float lineSpacing = 8.0f;
        float fontSize = 0.0f;
        int32_t asciiStartOffset = 32;
        float pixelScale = 0.1f;
        int32_t renderingMode = 0;
        bool gridFont = true;
        int32_t countX = 4, countY = 2;
        // Code 33 appears twice with different advances, which settles what a repeated key does:
        // the later 0.75 replaces 0.5.
        std::vector<std::pair<int32_t, float>> kerning = {{33, 0.5f}, {34, 2.0f}, {33, 0.75f}};

        static const char* GetTypeString() { return "Font"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // Version 3 and the old field names below are what send the font's read down its grid
            // conversion.
            transfer.SetVersion(3);
            transfer.Transfer(lineSpacing, "m_LineSpacing");
            transfer.Transfer(fontSize, "m_FontSize");
            transfer.Transfer(asciiStartOffset, "m_AsciiStartOffset");
            transfer.Transfer(pixelScale, "m_PixelScale");
            transfer.Transfer(renderingMode, "m_FontRenderingMode");
            transfer.Transfer(gridFont, "m_GridFont");
            // The bool takes a single byte, and the integers after it start at the next multiple
            // of four.
            transfer.Align();
            transfer.Transfer(countX, "m_FontCountX");
            transfer.Transfer(countY, "m_FontCountY");
            transfer.Transfer(kerning, "m_PerCharacterKerning");
        }
    };
}

TEST(FontTests, LegacyGridFontsBecomeCellsScaledByTheTextureWidth)
{
    StoredGridFont stored;
    TypeTree tree(kMemTypeTree);
    TransferTests::BuildTree(stored, tree);
    Font* font = MakeStaticFont();
    // Leaves only the cells the conversion creates.
    font->GetImpl()->m_CharacterRects.clear();
    TransferTests::ReadObjectThroughTree(*font, tree, TransferTests::WriteStreamed(stored));
    FontImpl* impl = font->GetImpl();
    // The conversion needs the texture's width, which is not known while reading. Until then the
    // field holds the column count with a negative sign, which also marks the font as unfinished.
    EXPECT_EQ(-4.0f, impl->m_PixelScale) << "minus the columns until the font wakes";
    // Without a texture the width is 1: the scale is 4 and every quad a quarter unit square.
    font->AwakeFromLoad(0);
    EXPECT_EQ(4.0f, impl->m_PixelScale);
    // The stored 8 is divided by the scale of 4, like the advances below.
    EXPECT_EQ(2.0f, font->m_LineSpacing);
    // 4 columns by 2 rows.
    ASSERT_EQ(8u, impl->m_CharacterRects.size());
    for (size_t i = 0; i < impl->m_CharacterRects.size(); ++i)
    {
        const CharacterInfo& cell = impl->m_CharacterRects[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(uint32_t(i), cell.index);
        // The column gives x and the row gives y. Cell 5 is column 1 of row 1: x = 1 / 4 = 0.25
        // and y = 1 - 0.5 - 0.5 = 0. Row 0 is at the top of the texture, with y = 0.5.
        EXPECT_EQ(float(i % 4) / 4.0f, cell.uv.x);
        const int row = i / 4;
        EXPECT_EQ(1.0f - float(row) / 2.0f - 0.5f, cell.uv.y);
        EXPECT_EQ(0.25f, cell.uv.width);
        EXPECT_EQ(0.5f, cell.uv.height);
        // The quad is square and uses the column width both ways, although the cell is twice as
        // high as wide in texture coordinates.
        EXPECT_EQ(0.25f, cell.vert.width);
        EXPECT_EQ(-0.25f, cell.vert.height);
        // Character 33 is cell 1 (its last advance wins), 34 cell 2; the others advance 1.
        const float advance = i == 1 ? 0.75f : i == 2 ? 2.0f : 1.0f;
        EXPECT_EQ(advance / 4.0f, cell.advance);
    }
    // The start offset applies at lookup: 33 - 32 = 1, the cell whose advance was given twice.
    EXPECT_EQ(0.75f / 4.0f, impl->GetCharacterAdvance(33, 0, 0));
    DestroyFont(font);
}

TEST(FontTests, RenderingModesStylesAndScriptRecords)
{
    Font* font = MakeDynamicFont(kDejaVuSans, 16);
    FontImpl* impl = font->GetImpl();
    const uint16_t l[] = {'l'};
    ASSERT_TRUE(impl->CacheFontForText(l, 1, 0, 0, nullptr, 1.0f));
    // The same letter at the same size in another style is a glyph of its own, with its own
    // record.
    ASSERT_TRUE(impl->CacheFontForText(l, 1, 0, kStyleItalic, nullptr, 1.0f));
    Rectf regular, italic, uv;
    bool flipped = false;
    ASSERT_TRUE(impl->GetCharacterRenderInfo('l', 16, 0, regular, uv, flipped));
    ASSERT_TRUE(impl->GetCharacterRenderInfo('l', 16, kStyleItalic, italic, uv, flipped));
    // No italic DejaVu Sans is installed: the regular face is sheared.
    EXPECT_GT(italic.width, regular.width + 2.0f);

    ScriptCharacterInfo info{};
    // Shows that the failed call below leaves the record as it was.
    info.index = -5;
    EXPECT_FALSE(font->GetCharacterInfo('q', info, 16, 0));
    EXPECT_EQ(-5, info.index);
    impl->m_Tracking = 2.0f;
    ASSERT_TRUE(font->GetCharacterInfo('l', info, 16, 0));
    EXPECT_EQ('l', info.index);
    // The advance handed to scripts already includes the tracking factor of 2 set above.
    EXPECT_EQ(2.0f * FreeTypeAdvance(kDejaVuSans, 'l', 16), info.advance);
    DestroyFont(font);

    // Monochrome rendering is widened to full coverage; an unknown mode renders unhinted with an error.
    Font* mono = MakeDynamicFont(kDejaVuSans, 16);
    // Set before the first request, since glyphs that are already cached are not rendered again.
    mono->GetImpl()->m_FontRenderingMode = 2;
    const uint16_t w[] = {'W'};
    ASSERT_TRUE(mono->GetImpl()->CacheFontForText(w, 1, 0, 0, nullptr, 1.0f));
    int full = 0;
    const SharedTextureData* pixels = FontTexture(mono)->GetSharedTextureData();
    // Goes over the whole texture, so the unused area counts as well and must be 0.
    for (uint64_t k = 0; k < pixels->m_ImageSize; ++k)
    {
        const uint8_t texel = pixels->m_Data[size_t(k)];
        EXPECT_TRUE(texel == 0 || texel == 255) << int(texel);
        full += texel == 255;
    }
    // An empty texture would pass the loop above; this makes sure the letter was drawn.
    EXPECT_GT(full, 20);
    LogCapture log;
    mono->GetImpl()->m_FontRenderingMode = 7;
    // Asks for a letter this font has not cached yet. A repeated 'W' would be answered from the
    // table and never reach the unknown mode. The call still succeeds, so the error is only
    // logged.
    ASSERT_TRUE(mono->GetImpl()->CacheFontForText(l, 1, 0, 0, nullptr, 1.0f));
    EXPECT_TRUE(log.Contains("Unknown font rendering mode."));
    DestroyFont(mono);
}

TEST(FontTests, StyledFontDataAndStyleWordsInFamilyNames)
{
    // Bold font data answers both its bold and its regular key, and its family goes first.
    Font* bold = MakeDynamicFont("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 16, {"Old Name"});
    FontImpl* impl = bold->GetImpl();
    // The family read from the file goes to the front and the given name stays behind it.
    ASSERT_EQ(2u, impl->m_FontNames.size());
    EXPECT_STREQ("DejaVu Sans", impl->m_FontNames[0].c_str());
    EXPECT_STREQ("Old Name", impl->m_FontNames[1].c_str());
    const FaceKey boldKey{core::string("DejaVu Sans"), kStyleBold};
    const FaceKey regularKey{core::string("DejaVu Sans"), 0};
    FT_FaceRec_* boldFace = impl->m_FaceCache[boldKey];
    FT_FaceRec_* regularFace = impl->m_FaceCache[regularKey];
    ASSERT_NE(nullptr, boldFace);
    ASSERT_NE(nullptr, regularFace);
    // The two keys hold separate face objects, although both answer for the same bold data.
    EXPECT_NE(boldFace, regularFace);
    // A request without a style finds the regular key, so the font's own data is used and no other
    // installed face.
    EXPECT_EQ(regularFace, impl->GetFaceForCharacter(0, 'a'));
    DestroyFont(bold);

    // "DejaVu Sans Bold" is no family: its style word is stripped into the bold bit.
    Font* named = MakeDynamicFont(nullptr, 16, {"DejaVu Sans Bold"});
    // No style is requested here. The bold bit comes from the name alone.
    FT_FaceRec_* face = named->GetImpl()->GetFaceForCharacter(0, 'a');
    ASSERT_NE(nullptr, face);
    const FaceKey strippedKey{core::string("DejaVu Sans"), kStyleBold};
    // The face is stored under the shortened name with the bold bit, not under the name as given.
    EXPECT_EQ(face, named->GetImpl()->m_FaceCache[strippedKey]);
    DestroyFont(named);
}

// Synthetic bold raises the glyph's top by its strength: a fifty-fifth of the pixel size, at least one
// pixel. A space has an advance but no bitmap.
TEST(FontTests, SyntheticBoldStrengthAndBlankGlyphs)
{
    // A family with no bold face installed.
    Font* font = MakeDynamicFont("/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf", 16);
    FontImpl* impl = font->GetImpl();
    struct Case
    {
        int32_t size;
        float scale, strength;
    };
    // The pixel size is size times scale. 11 / 55 is below one and is raised to 1, 110 / 55 gives
    // 2, and size 55 at scale 2 is again 110 pixels and gives 2.
    for (const Case& c : {Case{11, 1.0f, 1.0f}, Case{110, 1.0f, 2.0f}, Case{55, 2.0f, 2.0f}})
    {
        RenderedGlyph regular, bold;
        ASSERT_TRUE(impl->RenderCharacter('H', c.size, 0, c.scale, regular));
        ASSERT_TRUE(impl->RenderCharacter('H', c.size, kStyleBold, c.scale, bold));
        // The strength is in pixels while the glyph's quad is in unscaled units, so the last case
        // expects 2 / 2 = 1.
        EXPECT_FLOAT_EQ(c.strength / c.scale, bold.vert.y - regular.vert.y) << c.size << " x " << c.scale;
        EXPECT_GT(bold.width, regular.width) << c.size;
    }
    RenderedGlyph space;
    // Success with a null bitmap is a valid result, so callers have to test the bitmap before
    // copying it.
    ASSERT_TRUE(impl->RenderCharacter(' ', 16, 0, 1.0f, space));
    EXPECT_EQ(nullptr, space.bitmap);
    EXPECT_GT(space.advance, 0.0f);
    DestroyFont(font);
}

// A free rectangle slides left, then up, exactly as far as one-texel steps take it, whatever the
// placed rectangles (empty ones included).
TEST(FontTests, PackedGlyphsSlideAsFarAsTexelStepsTakeThem)
{
    Font* font = MakeDynamicFont(kDejaVuSans, 16);
    FontImpl* impl = font->GetImpl();
    impl->m_CellSize = 64;
    // A fixed seed. The generator's sequence is set by the C++ standard and braced lists are
    // evaluated left to right, so a failing round and probe can be reproduced.
    std::mt19937 random(7);
    int compared = 0;
    for (int round = 0; round < 200; ++round)
    {
        impl->m_PlacedRects.clear();
        // Between 0 and 11 rectangles, written straight into the list, so no glyph is rendered and
        // even overlapping arrangements occur.
        const int count = int(random() % 12);
        for (int i = 0; i < count; ++i)
            impl->m_PlacedRects.push_back(
                {int32_t(random() % 60), int32_t(random() % 60), int32_t(random() % 12), int32_t(random() % 12)});
        for (int probe = 0; probe < 20; ++probe)
        {
            TextRendering::PackedRect rect = {int32_t(random() % 60), int32_t(random() % 60), int32_t(random() % 10),
                int32_t(random() % 10)};
            // Sliding is defined only for a rectangle that starts out free.
            if (!impl->IsRectFree(rect))
                continue;
            TextRendering::PackedRect stepped = rect;
            // The condition moves next one texel ahead and tests it; stepped follows only if that
            // place is free. It therefore stops at the last free position or at 0, and never jumps
            // over an obstacle to free room behind it.
            for (TextRendering::PackedRect next = stepped; next.x > 0 && (--next.x, impl->IsRectFree(next));)
                stepped = next;
            // Starts from the place the left slide reached, which is why the order of the two
            // directions affects the result.
            for (TextRendering::PackedRect next = stepped; next.y > 0 && (--next.y, impl->IsRectFree(next));)
                stepped = next;
            impl->SlideLeftThenUp(rect);
            ASSERT_EQ(stepped.x, rect.x) << round << " " << probe;
            ASSERT_EQ(stepped.y, rect.y) << round << " " << probe;
            ++compared;
        }
    }
    // Probes that hit a placed rectangle are skipped. Of the 200 * 20 = 4000 tried, enough must
    // remain for the comparison to mean something.
    EXPECT_GT(compared, 1000);
    // Removes the made-up rectangles, which belong to no glyph, before the font is destroyed.
    impl->m_PlacedRects.clear();
    DestroyFont(font);
}
