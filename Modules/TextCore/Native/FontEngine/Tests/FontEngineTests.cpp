// The glyph font engine against FreeType's own answers for DejaVu Sans: face info, glyph metrics and
// bitmaps, atlas packing, distance fields, pair adjustments and refused font files.
#include <gtest/gtest.h>

#include <freetype/freetype.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Modules/TextCore/Fuzz/FontFaceFuzzDriver.h"
#include "Modules/TextCore/Native/FontEngine/FontEngine.h"
#include "Modules/TextCore/Native/FontEngine/Tests/FontEngineTestSupport.h"
#include "Modules/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Testing/FuzzSupport.h"

using namespace TextCore;
using FontEngineTests::AtlasPixel;
using FontEngineTests::FontWithBytes;
using FontEngineTests::FreeTypeFace;
using FontEngineTests::MakeAtlas;

namespace
{
    dynamic_array<GlyphRect> Rects(std::initializer_list<GlyphRect> rects)
    {
        dynamic_array<GlyphRect> out(kMemTempAlloc);
        for (const GlyphRect& r : rects)
            out.push_back(r);
        return out;
    }

    // Order matters as well as content. A failing ASSERT leaves this helper alone, and the calling
    // test goes on.
    void ExpectRects(const dynamic_array<GlyphRect>& actual, int32_t count, std::initializer_list<GlyphRect> expected)
    {
        ASSERT_EQ(int32_t(expected.size()), count);
        // The reported count and the size of the array have to agree, so surplus entries behind
        // the count are an error too.
        ASSERT_EQ(expected.size(), actual.size());
        size_t i = 0;
        for (const GlyphRect& e : expected)
        {
            const GlyphRect& a = actual[i++];
            EXPECT_TRUE(a.x == e.x && a.y == e.y && a.width == e.width && a.height == e.height)
                << "rect " << i - 1 << ": " << a.x << "," << a.y << " " << a.width << "x" << a.height;
        }
    }
}

TEST(FontEngineTests, WithoutAFaceEveryFaceOperationAnswersNoFace)
{
    // Whatever face an earlier test left current: releasing the current face leaves none.
    TextRendering::Font* font = FontWithBytes(TextRenderingTests::ReadFile(TextRenderingTests::kDejaVuSans));
    ASSERT_EQ(0, FontEngine::LoadFontFace(font, 12));
    FontEngine::ReleaseFontFace(font);
    TextRenderingTests::DestroyFont(font);
    FaceInfo info;
    // A marker value: it has to survive the refused call, which shows that the record is not
    // touched.
    info.capLine = 7.0f;
    EXPECT_EQ(kFontEngineNoFace, FontEngine::GetFaceInfo(info));
    EXPECT_EQ(7.0f, info.capLine);
    // The code comes back through the same unsigned result as a glyph index, so a caller cannot
    // tell the two apart by type.
    EXPECT_EQ(uint32_t(kFontEngineNoFace), FontEngine::GetGlyphIndex('A'));
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    indices.push_back(1);
    dynamic_array<GlyphPairAdjustmentRecord> pairs(kMemTempAlloc);
    int32_t count = 5;
    EXPECT_EQ(kFontEngineNoFace, FontEngine::GetGlyphPairAdjustmentTable(indices, pairs, count));
    // The glyphs and the texture are null here, yet the answer is the one for the missing face, so
    // that is settled first.
    EXPECT_EQ(kFontEngineNoFace, FontEngine::RenderGlyphsToTexture(nullptr, 0, 0, kRenderSmoothHintedBitmap, nullptr));
    EXPECT_EQ(kFontEngineNoFont, FontEngine::LoadFontFace(nullptr, 12));
}

TEST(FontEngineTests, PackingPlacesPaddedGlyphsAndSplitsTheFreeRectangles)
{
    struct Case
    {
        int32_t renderMode;
        // The padded glyph: 10 + 2 * 2 = 14 by 12 + 2 * 2 = 16 for bitmaps, and one pixel more
        // each way, 15 x 17, for distance fields.
        GlyphRect used;
        // Where the glyph lands inside its padded rectangle: after the padding of 2, or after 2 +
        // 1 = 3 for distance fields.
        int32_t glyphX, glyphY;
    };
    // Bitmap modes keep no border; distance fields keep one pixel between glyphs.
    const Case cases[] = {
        {kRenderSmoothHintedBitmap, {0, 0, 14, 16}, 2, 2},
        {kRenderSmoothUnhintedSDFAA, {0, 0, 15, 17}, 3, 3},
    };
    for (const Case& c : cases)
    {
        GlyphMarshallingStruct glyph;
        glyph.glyphRect = GlyphRect{0, 0, 10, 12};
        dynamic_array<GlyphRect> free = Rects({{0, 0, 64, 64}}), used(kMemTempAlloc);
        int32_t freeCount = 1, usedCount = 0;
        ASSERT_TRUE(FontEngine::TryPackGlyphInAtlas(glyph, 2, kPackBestShortSideFit, c.renderMode, 64, 64, free,
            freeCount, used, usedCount));
        EXPECT_EQ(c.glyphX, glyph.glyphRect.x);
        EXPECT_EQ(c.glyphY, glyph.glyphRect.y);
        ExpectRects(used, usedCount, {c.used});
        // The strip below comes before the one beside it, and they overlap in the far corner. For
        // bitmaps they are {0, 16, 64, 48} and {14, 0, 50, 64}.
        ExpectRects(free, freeCount,
            {{0, c.used.height, 64, 64 - c.used.height}, {c.used.width, 0, 64 - c.used.width, 64}});
    }

    // Too big for any free rectangle: refused, lists as they were.
    GlyphMarshallingStruct big;
    // 70 is wider than the bin's 64, while the height of 4 would fit, so the width alone refuses
    // it.
    big.glyphRect = GlyphRect{0, 0, 70, 4};
    dynamic_array<GlyphRect> free = Rects({{0, 0, 64, 64}}), used(kMemTempAlloc);
    int32_t freeCount = 1, usedCount = 0;
    EXPECT_FALSE(FontEngine::TryPackGlyphInAtlas(big, 0, kPackBestAreaFit, kRenderSmoothHintedBitmap, 64, 64, free,
        freeCount, used, usedCount));
    ExpectRects(free, freeCount, {{0, 0, 64, 64}});
    EXPECT_EQ(0, usedCount);
}

TEST(FontEngineTests, EachPackingRuleChoosesItsFreeRectangle)
{
    // Three free rectangles: a tall narrow one, a wide flat one and a roomy square one.
    struct Case
    {
        int32_t mode;
        int32_t expectedX, expectedY;
    };
    // An 8 x 8 glyph leaves 1 x 22, 16 x 2 and 12 x 12 in the three rectangles. The short side
    // rule compares 1, 2, 12; the long side rule 22, 16, 12; the area rule 206, 176, 336. The
    // bottom-left rule ties at 8 between the first two, and x 20 beats x 40.
    const Case cases[] = {
        {kPackBestShortSideFit, 20, 0},  // the narrow one: 1 pixel of width left
        {kPackBestLongSideFit, 0, 20},   // the square: at most 12 left either way
        {kPackBestAreaFit, 40, 0},       // the wide one wastes the least area
        {kPackBottomLeftRule, 20, 0},    // the lowest top edge, then the smaller x
        {kPackContactPointRule, 0, 20},  // touches the left edge and the bottom
    };
    for (const Case& c : cases)
    {
        GlyphMarshallingStruct glyph;
        glyph.glyphRect = GlyphRect{0, 0, 8, 8};
        // All three can hold the glyph, and their order is such that no single position wins under
        // every rule.
        dynamic_array<GlyphRect> free = Rects({{20, 0, 9, 30}, {40, 0, 24, 10}, {0, 20, 20, 20}}), used(kMemTempAlloc);
        int32_t freeCount = 3, usedCount = 0;
        // The bin height of 28 is there for the contact rule: at (0, 20) the glyph ends at 20 + 8
        // = 28 and touches two borders, scoring 16. The other two places touch only y 0 and score
        // 8.
        ASSERT_TRUE(FontEngine::TryPackGlyphInAtlas(glyph, 0, c.mode, kRenderSmoothHintedBitmap, 64, 28, free,
            freeCount, used, usedCount));
        EXPECT_EQ(c.expectedX, glyph.glyphRect.x) << "mode " << c.mode;
        EXPECT_EQ(c.expectedY, glyph.glyphRect.y) << "mode " << c.mode;
    }

    // Two equally good places for the contact rule: the first free rectangle keeps it.
    GlyphMarshallingStruct glyph;
    glyph.glyphRect = GlyphRect{0, 0, 4, 4};
    // Each place touches two borders, x 0 or x 60 + 4 = 64 and also y 0, so both score 8. A later
    // equal score does not replace the first.
    dynamic_array<GlyphRect> free = Rects({{0, 0, 4, 4}, {60, 0, 4, 4}}), used(kMemTempAlloc);
    int32_t freeCount = 2, usedCount = 0;
    ASSERT_TRUE(FontEngine::TryPackGlyphInAtlas(glyph, 0, kPackContactPointRule, kRenderSmoothHintedBitmap, 64, 64,
        free, freeCount, used, usedCount));
    EXPECT_EQ(0, glyph.glyphRect.x);
}

TEST(FontEngineTests, LoadedFaceReportsFreeTypesFaceInfoAndGlyphIndices)
{
    TextRendering::Font* font = FontWithBytes(TextRenderingTests::ReadFile(TextRenderingTests::kDejaVuSans));
    ASSERT_EQ(0, FontEngine::LoadFontFace(font, 32));
    FreeTypeFace reference(TextRenderingTests::kDejaVuSans, 32);
    ASSERT_NE(nullptr, reference.face);
    FT_Face f = reference.face;
    // Font units per pixel at this size: with 2048 units to the em, 2048 / 32 = 64. Dividing a
    // design measure by it gives pixels.
    const float u = float(f->units_per_EM) / 32.0f;

    FaceInfo info;
    ASSERT_EQ(0, FontEngine::GetFaceInfo(info));
    EXPECT_STREQ("DejaVu Sans", info.familyName.c_str());
    EXPECT_STREQ("Book", info.styleName.c_str());
    EXPECT_EQ(32, info.pointSize);
    EXPECT_FLOAT_EQ(float(f->height) / u, info.lineHeight);
    EXPECT_FLOAT_EQ(float(f->ascender) / u, info.ascentLine);
    EXPECT_FLOAT_EQ(float(f->descender) / u, info.descentLine);
    EXPECT_FLOAT_EQ(float(f->underline_thickness) / u, info.underlineThickness);
    // Glyph metrics are in 1/64 pixel, unlike the face's own measures above, which are in font
    // units. The cap line is the top of H, and the mean line that of x.
    EXPECT_FLOAT_EQ(reference.Metrics('H').horiBearingY / 64.0f, info.capLine);
    EXPECT_FLOAT_EQ(reference.Metrics('x').horiBearingY / 64.0f, info.meanLine);
    // Not read from the font but derived from the mean line: a mean line of 17.5 would give 7.
    EXPECT_FLOAT_EQ(info.meanLine / 2.5f, info.strikethroughOffset);
    EXPECT_FLOAT_EQ(reference.Metrics(' ').horiAdvance / 64.0f, info.tabWidth);
    EXPECT_EQ(0.5f, info.superscriptSize);
    EXPECT_EQ(FT_Get_Char_Index(f, 'A'), FontEngine::GetGlyphIndex('A'));
    // The last Unicode code point has no glyph in this font, and FreeType's index for a missing
    // glyph is 0.
    EXPECT_EQ(0u, FontEngine::GetGlyphIndex(0x10FFFF));

    // Again at another size, then at the same one.
    ASSERT_EQ(0, FontEngine::LoadFontFace(font, 16));
    ASSERT_EQ(0, FontEngine::GetFaceInfo(info));
    EXPECT_EQ(16, info.pointSize);
    // Loading the size that is already set has to succeed too, and not be taken for an error.
    ASSERT_EQ(0, FontEngine::LoadFontFace(font, 16));
    TextRenderingTests::DestroyFont(font);
}

TEST(FontEngineTests, DamagedOrCutFontFilesAreRefusedWithFreeTypesError)
{
    const std::vector<char> bytes = TextRenderingTests::ReadFile(TextRenderingTests::kDejaVuSans);
    // The damaged copy below takes the first 4096 bytes, so the file has to be longer than that.
    ASSERT_GT(bytes.size(), 4096u);
    TextRendering::Font* good = FontWithBytes(bytes);
    // Loaded first so that there is a current face which the failed loads could disturb.
    ASSERT_EQ(0, FontEngine::LoadFontFace(good, 20));

    std::vector<char> garbage(bytes.begin(), bytes.begin() + 4096);
    // The first 12 bytes are the header that names the font format and counts its tables. The cut
    // file of 11 bytes ends just short of it.
    for (size_t i = 0; i < 12; ++i)
        garbage[i] = char(0xEE);
    const std::vector<std::vector<char>> bad = {
        {},                                                    // no file at all
        std::vector<char>(bytes.begin(), bytes.begin() + 11),  // cut inside the header
        garbage,                                               // no known signature
    };
    for (const std::vector<char>& file : bad)
    {
        TextRendering::Font* font = FontWithBytes(file);
        const int32_t error = FontEngine::LoadFontFace(font, 20);
        EXPECT_NE(0, error) << file.size() << " bytes";
        // The error has to say what is wrong with the file, not merely that no face is loaded.
        EXPECT_NE(kFontEngineNoFace, error);
        // Refused faces are not kept: the same font is refused again.
        EXPECT_EQ(error, FontEngine::LoadFontFace(font, 20));
        TextRenderingTests::DestroyFont(font);
    }
    // The last good face stays current.
    FaceInfo info;
    // After six refused loads the size is still that of the good font, so a failure does not
    // replace the current face.
    ASSERT_EQ(0, FontEngine::GetFaceInfo(info));
    EXPECT_EQ(20, info.pointSize);
    TextRenderingTests::DestroyFont(good);
}

TEST(FontEngineTests, AddedGlyphsCarryFreeTypesMetricsAndBitmapsInTheAtlas)
{
    TextRendering::Font* font = FontWithBytes(TextRenderingTests::ReadFile(TextRenderingTests::kDejaVuSans));
    ASSERT_EQ(0, FontEngine::LoadFontFace(font, 24));
    // A second, independent view of the same file at the same size; the expected values below come
    // from it and not from the engine.
    FreeTypeFace reference(TextRenderingTests::kDejaVuSans, 24);
    Texture2D* atlas = MakeAtlas(128, 128);

    dynamic_array<GlyphRect> free = Rects({{0, 0, 128, 128}}), used(kMemTempAlloc);
    int32_t freeCount = 1, usedCount = 0;
    const uint32_t a = FontEngine::GetGlyphIndex('A');
    GlyphMarshallingStruct glyph;
    ASSERT_TRUE(FontEngine::TryAddGlyphToTexture(a, 1, kPackBestShortSideFit, free, freeCount, used, usedCount,
        kRenderSmoothHintedBitmap, atlas, glyph));
    ASSERT_EQ(0, FT_Load_Glyph(reference.face, a, FT_LOAD_RENDER));
    // The slot belongs to the reference face and holds the last glyph loaded, so nothing else may
    // be loaded through that face before the comparisons are done.
    const FT_GlyphSlot slot = reference.face->glyph;
    EXPECT_EQ(a, glyph.index);
    EXPECT_FLOAT_EQ(float(slot->metrics.horiAdvance) / 64.0f, glyph.metrics.horizontalAdvance);
    EXPECT_FLOAT_EQ(float(slot->metrics.horiBearingY) / 64.0f, glyph.metrics.horizontalBearingY);
    EXPECT_EQ(int32_t(slot->bitmap.width), glyph.glyphRect.width);
    EXPECT_EQ(int32_t(slot->bitmap.rows), glyph.glyphRect.height);
    // One pixel of padding in from the corner of the empty atlas.
    EXPECT_EQ(1, glyph.glyphRect.x);
    EXPECT_EQ(1, usedCount);
    // Bitmap rows run down, atlas rows up.
    int wrong = 0;
    // Bitmap row 0 is compared with the atlas row at y + height - 1. With y 1 and height 18 that
    // is row 18, and the last bitmap row matches row 1. The bitmap's pitch may differ from its
    // width, so it sets the step between rows.
    for (int32_t r = 0; r < glyph.glyphRect.height; ++r)
        for (int32_t c = 0; c < glyph.glyphRect.width; ++c)
            wrong += AtlasPixel(atlas, glyph.glyphRect.x + c, glyph.glyphRect.y + glyph.glyphRect.height - 1 - r) !=
                slot->bitmap.buffer[r * slot->bitmap.pitch + c];
    EXPECT_EQ(0, wrong);

    // A space takes no atlas space.
    ASSERT_TRUE(FontEngine::TryAddGlyphToTexture(FontEngine::GetGlyphIndex(' '), 1, kPackBestShortSideFit, free,
        freeCount, used, usedCount, kRenderSmoothHintedBitmap, atlas, glyph));
    EXPECT_EQ(0, glyph.glyphRect.width);
    // Still the one rectangle of the letter A: the space succeeds without being packed.
    EXPECT_EQ(1, usedCount);

    // Several at once into what is left: none overlaps another, and one too big fails alone.
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    for (char c : {'B', 'g', 'W', '@'})
        indices.push_back(FontEngine::GetGlyphIndex(uint32_t(c)));
    dynamic_array<GlyphMarshallingStruct> glyphs(kMemTempAlloc);
    // Goes in as the number of glyphs asked for and comes back as the number added.
    int32_t count = int32_t(indices.size());
    EXPECT_TRUE(FontEngine::TryAddGlyphsToTexture(indices, 1, kPackBestShortSideFit, free, freeCount, used, usedCount,
        kRenderSmoothHintedBitmap, atlas, glyphs, count));
    ASSERT_EQ(4, count);
    // The one for A and four new ones, as the lists carry on from the calls above.
    EXPECT_EQ(5, usedCount);
    for (int32_t i = 0; i < usedCount; ++i)
        for (int32_t j = i + 1; j < usedCount; ++j)
        {
            const GlyphRect &p = used[size_t(i)], &q = used[size_t(j)];
            // Two rectangles are apart when one ends before or where the other starts on either
            // axis. The used rectangles include the padding, so sharing an edge is allowed.
            EXPECT_TRUE(p.x + p.width <= q.x || q.x + q.width <= p.x || p.y + p.height <= q.y || q.y + q.height <= p.y);
        }
    FontEngine::ResetAtlasTexture(atlas);
    EXPECT_EQ(0, AtlasPixel(atlas, glyph.glyphRect.x + 3, 10));

    Texture2D* tiny = MakeAtlas(16, 16);
    dynamic_array<GlyphRect> tinyFree = Rects({{0, 0, 16, 16}}), tinyUsed(kMemTempAlloc);
    int32_t tinyFreeCount = 1, tinyUsedCount = 0;
    // The last call wrote its own result here, so the number asked for is set again.
    count = int32_t(indices.size());
    // Four glyphs at size 24 do not all fit in 16 x 16. The answer is false, but those that did
    // fit stay in the atlas and are counted.
    EXPECT_FALSE(FontEngine::TryAddGlyphsToTexture(indices, 0, kPackBestShortSideFit, tinyFree, tinyFreeCount, tinyUsed,
        tinyUsedCount, kRenderSmoothHintedBitmap, tiny, glyphs, count));
    EXPECT_LT(count, 4);
    // Each glyph added has one used rectangle, so a glyph that failed must not leave one behind.
    EXPECT_EQ(tinyUsedCount, count);
    Object::DestroyObject(tiny);
    Object::DestroyObject(atlas);
    TextRenderingTests::DestroyFont(font);
}

TEST(FontEngineTests, DistanceFieldsCrossTheMiddleAtTheGlyphsEdge)
{
    TextRendering::Font* font = FontWithBytes(TextRenderingTests::ReadFile(TextRenderingTests::kDejaVuSans));
    ASSERT_EQ(0, FontEngine::LoadFontFace(font, 24));
    const uint32_t l = FontEngine::GetGlyphIndex('l');  // a plain vertical bar
    // The scale-1 mode after the scaled one draws at the point size again.
    for (int32_t mode :
        {int32_t(kRenderRasterHintedSDF), int32_t(kRenderRasterHintedSDF8), int32_t(kRenderSmoothHintedSDFAA)})
    {
        // Each mode gets its own atlas, so pixels drawn in one mode cannot meet the checks of the
        // next.
        Texture2D* atlas = MakeAtlas(64, 64);
        FontEngine::ResetAtlasTexture(atlas);
        dynamic_array<GlyphRect> free = Rects({{0, 0, 64, 64}}), used(kMemTempAlloc);
        int32_t freeCount = 1, usedCount = 0;
        GlyphMarshallingStruct glyph;
        // The padding of 4 leaves room for the field around the bar, so the samples up to 4 pixels
        // left of it stay inside the atlas.
        ASSERT_TRUE(FontEngine::TryAddGlyphToTexture(l, 4, kPackBestShortSideFit, free, freeCount, used, usedCount,
            mode, atlas, glyph))
            << mode;
        const GlyphRect& r = glyph.glyphRect;
        // Checked first, because the sample places below are worked out from the rectangle.
        ASSERT_GT(r.width, 0) << mode;
        // Metrics are those of the base size whatever the raster scale.
        EXPECT_NEAR(24.0f * 0.3f, glyph.metrics.horizontalAdvance, 3.0f) << mode;
        const int32_t midY = r.y + r.height / 2, midX = r.x + r.width / 2;
        // The edge lies at the middle of the 0 to 255 range, so inside has to be 128 or more and
        // outside 127 or less.
        EXPECT_GT(AtlasPixel(atlas, midX, midY), 127) << "inside, mode " << mode;
        EXPECT_LT(AtlasPixel(atlas, r.x - 3, midY), 128) << "left of the bar, mode " << mode;
        // The first pixel outside is at x + width, so + 2 is the third one, matching x - 3 on the
        // left.
        EXPECT_LT(AtlasPixel(atlas, r.x + r.width + 2, midY), 128) << "right of the bar, mode " << mode;
        // Falls off away from the edge.
        EXPECT_LT(AtlasPixel(atlas, r.x - 4, midY), AtlasPixel(atlas, r.x - 1, midY)) << mode;
        Object::DestroyObject(atlas);
    }
    // The size has to be accepted again after the scaled modes, which raster at more than the
    // point size.
    ASSERT_EQ(0, FontEngine::LoadFontFace(font, 24));
    TextRenderingTests::DestroyFont(font);
}

// A cached face made current again at the size it already has takes that size as the point size, so a
// scaled distance field after it is drawn at that font's size, not the size of the font loaded before.
TEST(FontEngineTests, ACachedFaceMadeCurrentAgainBringsBackItsPointSize)
{
    const std::vector<char> bytes = TextRenderingTests::ReadFile(TextRenderingTests::kDejaVuSans);
    // Both fonts hold the same bytes, so only the sizes tell their results apart.
    TextRendering::Font* small = FontWithBytes(bytes);
    TextRendering::Font* large = FontWithBytes(bytes);
    ASSERT_EQ(0, FontEngine::LoadFontFace(small, 20));
    ASSERT_EQ(0, FontEngine::LoadFontFace(large, 40));
    // The step under test: the face is already cached at 20, while the size last asked for was 40.
    ASSERT_EQ(0, FontEngine::LoadFontFace(small, 20));
    FreeTypeFace reference(TextRenderingTests::kDejaVuSans, 20);
    Texture2D* atlas = MakeAtlas(128, 128);
    dynamic_array<GlyphRect> free = Rects({{0, 0, 128, 128}}), used(kMemTempAlloc);
    int32_t freeCount = 1, usedCount = 0;
    GlyphMarshallingStruct glyph;
    ASSERT_TRUE(FontEngine::TryAddGlyphToTexture(FontEngine::GetGlyphIndex('m'), 2, kPackBestShortSideFit, free,
        freeCount, used, usedCount, kRenderRasterHintedSDF8, atlas, glyph));
    // With the size left at 40 the advance would be about twice the reference at 20, far outside
    // the tolerance of 1 pixel.
    EXPECT_NEAR(reference.Metrics('m').horiAdvance / 64.0f, glyph.metrics.horizontalAdvance, 1.0f);
    ASSERT_EQ(0, FontEngine::LoadFontFace(small, 20));
    Object::DestroyObject(atlas);
    // Two fonts were loaded, so each has a face of its own to release before it is destroyed.
    FontEngine::ReleaseFontFace(small);
    FontEngine::ReleaseFontFace(large);
    TextRenderingTests::DestroyFont(small);
    TextRenderingTests::DestroyFont(large);
}

TEST(FontEngineTests, PairAdjustmentsAreFreeTypesKerningOverEveryOrderedPair)
{
    TextRendering::Font* font = FontWithBytes(TextRenderingTests::ReadFile(TextRenderingTests::kDejaVuSans));
    ASSERT_EQ(0, FontEngine::LoadFontFace(font, 32));
    FreeTypeFace reference(TextRenderingTests::kDejaVuSans, 32);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    // Five glyphs make 25 ordered pairs, including each glyph with itself.
    for (char c : {'A', 'V', 'T', 'o', 'W'})
        indices.push_back(FontEngine::GetGlyphIndex(uint32_t(c)));
    dynamic_array<GlyphPairAdjustmentRecord> records(kMemTempAlloc);
    int32_t count = -1;
    const int32_t error = FontEngine::GetGlyphPairAdjustmentTable(indices, records, count);
    // Whether this font offers kerning to FreeType depends on its tables, so the test takes either
    // answer: without kerning the engine has to say so with its own code.
    if (!FT_HAS_KERNING(reference.face))
    {
        EXPECT_EQ(kFontEngineNoKerning, error);
        TextRenderingTests::DestroyFont(font);
        return;
    }
    ASSERT_EQ(0, error);
    std::vector<GlyphPairAdjustmentRecord> expected;
    // The order of the loops is part of the check: records are compared by position, with the
    // first glyph varying slowest.
    for (uint32_t first : indices)
        for (uint32_t second : indices)
        {
            FT_Vector v{0, 0};
            // Unfitted kerning is scaled but not rounded to whole pixels, so small adjustments are
            // kept; -100 in 1/64 pixel becomes -1.5625.
            FT_Get_Kerning(reference.face, first, second, FT_KERNING_UNFITTED, &v);
            // Pairs without kerning have no record, so the count is below 25 whenever a pair has
            // none.
            if (v.x == 0 && v.y == 0)
                continue;
            GlyphPairAdjustmentRecord record;
            record.firstAdjustmentRecord.glyphIndex = first;
            record.firstAdjustmentRecord.glyphValueRecord.xAdvance = float(v.x) / 64.0f;
            record.secondAdjustmentRecord.glyphIndex = second;
            expected.push_back(record);
        }
    // With an empty list the comparisons below would pass without checking a thing.
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(int32_t(expected.size()), count);
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(expected[i].firstAdjustmentRecord.glyphIndex, records[i].firstAdjustmentRecord.glyphIndex);
        EXPECT_EQ(expected[i].secondAdjustmentRecord.glyphIndex, records[i].secondAdjustmentRecord.glyphIndex);
        EXPECT_FLOAT_EQ(expected[i].firstAdjustmentRecord.glyphValueRecord.xAdvance,
            records[i].firstAdjustmentRecord.glyphValueRecord.xAdvance);
    }
    dynamic_array<uint32_t> none(kMemTempAlloc);
    EXPECT_EQ(0, FontEngine::GetGlyphPairAdjustmentTable(none, records, count));
    // The count still held the number of kerned pairs, so the 0 shows that the call wrote it.
    EXPECT_EQ(0, count);
    TextRenderingTests::DestroyFont(font);
}

// Mutated and cut font files through face loading, glyph packing and drawing.
TEST(FontEngineTests, MutatedFontFilesLoadOrAreRefusedWithoutFault)
{
    TextRenderingTests::EnsureStarted();
    // A fixed seed gives the same mutations on each run, so the iteration number in a failure
    // message is enough to find the file again.
    std::mt19937 random(9021);
    const std::vector<std::vector<uint8_t>> seeds = font_face_fuzz::Seeds();
    // Guards against a first seed that was not read in full, which would leave the rest of the
    // test with little to mutate.
    ASSERT_GT(seeds[0].size(), 100000u);
    // The whole seed is a font the engine takes.
    TextRendering::Font* whole = FontWithBytes(std::vector<char>(seeds[0].begin(), seeds[0].end()));
    ASSERT_EQ(0, FontEngine::LoadFontFace(whole, 16));
    FontEngine::ReleaseFontFace(whole);
    TextRenderingTests::DestroyFont(whole);
    // The unchanged seeds run first, so a fault there is not mistaken for one caused by a
    // mutation. The driver answers null when all is well and otherwise a message.
    for (const std::vector<uint8_t>& seed : seeds)
        ASSERT_STREQ(nullptr, font_face_fuzz::Run(seed.data(), seed.size()));
    for (int iteration = 0; iteration < 60; ++iteration)
    {
        // Takes the seeds in turn and works on a copy, so mutations do not pile up from one
        // iteration to the next.
        std::vector<uint8_t> bytes = seeds[size_t(iteration) % seeds.size()];
        // The table directory and the tables' headers are in the first few KiB.
        std::vector<uint8_t> head(bytes.begin(), bytes.begin() + std::ptrdiff_t(std::min<size_t>(bytes.size(), 4096)));
        // The limit is drawn again before each pass. The first pass always runs and a fifth never
        // does, so there are one to four mutations.
        for (int m = 0; m < 1 + int(random() % 4); ++m)
            fuzz_support::Mutate(head, random);
        // A mutation may change the length of the head, so the shorter of the two lengths is
        // copied. The file keeps its own length, and the tables behind the head stay in place.
        std::copy(head.begin(), head.begin() + std::ptrdiff_t(std::min(head.size(), bytes.size())), bytes.begin());
        // Every third file is also cut at a random length, which can be 0. The seed itself must
        // not be empty, as its size is the divisor.
        if (iteration % 3 == 0)
            bytes.resize(random() % bytes.size());
        ASSERT_STREQ(nullptr, font_face_fuzz::Run(bytes.data(), bytes.size())) << "at iteration " << iteration;
    }
}

// The registry lists one class list per module, also for a module without native classes.
TEST(FontEngineTests, TheModuleRegistersAnEmptyClassListBesideItsThreeCallbacks)
{
    ModuleRegistry registry;
    const StaticModuleRegistration* registration = FindStaticModuleRegistration("TextCore");
    ASSERT_NE(nullptr, registration);
    // The registration function fills the registry passed to it, so a local one shows just what
    // this module adds.
    registration->function(registry);
    ASSERT_EQ(1u, registry.classLists.size());
    // The list is an array of pointers that ends with null. A null in its first place means no
    // classes, while the list itself is still registered.
    EXPECT_EQ(nullptr, *static_cast<const void* const*>(registry.classLists[0]));
    const uint32_t counts[] = {registry.staticCallbacks.GetCount(), registry.initializeCallbacks.GetCount(),
        registry.cleanupCallbacks.GetCount()};
    // One callback of each kind; printing is by count, so a failure shows how many were registered
    // instead.
    for (uint32_t count : counts)
        EXPECT_EQ(1u, count);
}
