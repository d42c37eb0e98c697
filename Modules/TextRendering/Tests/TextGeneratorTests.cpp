/*
 * Lays out text with NativeTextGenerator and compares its lines, characters and vertices with
 * hand-worked numbers or with FreeType's own advances. A test builds settings with
 * LeftTopSettings, changes what it needs, and passes them through Generate into a Generated holder
 * that it then inspects. The static font gives round figures, while the dynamic one covers real
 * advances, scaling, kerning and best fit. Character entries are indexed by source position, while
 * vertices come four to a quad.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Modules/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Modules/TextRendering/TextGenerator.h"
#include "Testing/LogCapture.h"

using namespace TextRendering;
using namespace TextRenderingTests;

namespace
{
    // With the pivot at 0, 1 the origin is the top left corner of the box, so x starts at 0 and
    // lower lines have negative y. Settings not assigned here keep their defaults.
    TextGenerationSettings LeftTopSettings(Font* font, float width, float height)
    {
        TextGenerationSettings settings;
        settings.font = font;
        settings.extents = Vector2f(width, height);
        settings.pivot = Vector2f(0.0f, 1.0f);
        settings.anchor = 0;
        return settings;
    }

    // Keeps the outcome of one Populate call beside the generator it filled, so several layouts
    // can be compared side by side.
    struct Generated
    {
        NativeTextGenerator generator;
        uint32_t error = 0;
        bool ok = false;
    };

    // The converted units live just for this call; tests read the results from the generator
    // afterwards.
    void Generate(Generated& out, const std::string& text, const TextGenerationSettings& settings)
    {
        const std::vector<uint16_t> units = UTF16(text);
        out.ok = out.generator.Populate(units.data(), int32_t(units.size()), settings, out.error);
    }

    std::vector<int32_t> LineStarts(const NativeTextGenerator& g)
    {
        std::vector<int32_t> starts;
        for (const UILineInfo& line : g.lines)
            starts.push_back(line.startCharIdx);
        return starts;
    }

    // Blanks draw no quad, so a text that fits has four vertices for each character counted here.
    // It counts bytes, which is right for ASCII text.
    int VisibleGlyphs(const std::string& text)
    {
        int count = 0;
        for (char c : text)
            count += c != ' ' && c != '\n' && c != '\t';
        return count;
    }
}

TEST(TextGeneratorTests, WrapsAtWordsAndBreaksLongWords)
{
    Font* font = MakeStaticFont();
    struct WrapCase
    {
        const char* text;
        float width;
        std::vector<int32_t> lineStarts;
        bool fits;
    };
    // Each letter and space advances by 10. At width 75, "aaa bbb" takes 70 and "ccc" would end at
    // 110, so it wraps to index 8. At 35 a long word is cut after three letters, 30 wide. The last
    // row's trailing newline opens an empty line at index 6.
    const WrapCase cases[] = {
        {"aaa bbb ccc", 75.0f, {0, 8}, true},
        {"aaa bbb ccc", 55.0f, {0, 4, 8}, true},
        {"aaa bbb ccc", 200.0f, {0}, true},
        {"abcdefgh", 35.0f, {0, 3, 6}, false},
        {"ab\ncd\n", 200.0f, {0, 3, 6}, true},
    };
    for (const WrapCase& c : cases)
    {
        Generated g;
        Generate(g, c.text, LeftTopSettings(font, c.width, 1000.0f));
        ASSERT_TRUE(g.ok);
        EXPECT_EQ(c.lineStarts, LineStarts(g.generator)) << c.text;
        // Laid out lines start at x 0 and advance by whole characters.
        for (size_t k = 0; k + 1 < c.lineStarts.size(); ++k)
            EXPECT_EQ(0.0f, g.generator.characters[size_t(c.lineStarts[k])].cursorPos.x) << c.text;
        // The vertex count depends on the fit. "aaa bbb ccc" fits and gives 9 * 4 = 36, blanks
        // left out. The broken word "abcdefgh" gives (8 + 1) * 4 = 36, a quad for each character
        // plus one for the end.
        const size_t expectedVertices = c.fits
            ? size_t(VisibleGlyphs(c.text)) * 4
            : (std::string(c.text).size() + 1) * 4;
        EXPECT_EQ(expectedVertices, g.generator.vertices.size()) << c.text;
    }
    DestroyFont(font);
}

TEST(TextGeneratorTests, DynamicFontLinesMatchFreeTypeAdvances)
{
    Font* font = MakeDynamicFont(kDejaVuSans, 16);
    const std::string text = "The quick brown fox jumps over the lazy dog";
    std::vector<float> advances;
    for (char c : text)
        advances.push_back(FreeTypeAdvance(kDejaVuSans, uint32_t(c), 16));
    for (float width : {60.0f, 100.0f, 150.0f, 400.0f})
    {
        // Greedy word wrap over FreeType's own advances.
        std::vector<int32_t> expectedStarts = {0};
        // The pen is the x on the current line. The word's start is kept both as an index, to
        // report a line start, and as an x, to move the word to the next line.
        float pen = 0.0f;
        int32_t wordStart = 0, lineStart = 0;
        float wordStartX = 0.0f;
        bool pendingSpace = false;
        for (int32_t i = 0; i < int32_t(text.size()); ++i)
        {
            // A space adds its advance but never causes a break, so blanks at the end of a line
            // may run past the width.
            if (text[size_t(i)] == ' ')
            {
                pendingSpace = true;
                pen += advances[size_t(i)];
                continue;
            }
            if (pendingSpace)
            {
                pendingSpace = false;
                wordStart = i;
                wordStartX = pen;
            }
            // The word that would overflow moves down whole. A word already at the start of its
            // line is left alone, since moving it would gain nothing. The small margin absorbs
            // float rounding.
            if (pen + advances[size_t(i)] > width + 0.0001f && wordStart != lineStart)
            {
                expectedStarts.push_back(wordStart);
                lineStart = wordStart;
                // The letters already placed move with the word: if it began at 50 and the pen is
                // at 58, the pen continues at 8. The old wordStartX is not used again until the
                // next word replaces it, because wordStart now equals lineStart.
                pen -= wordStartX;
            }
            pen += advances[size_t(i)];
        }
        Generated g;
        Generate(g, text, LeftTopSettings(font, width, 1000.0f));
        ASSERT_TRUE(g.ok);
        // Has to be an assert, since the loop below takes its line bounds from these starts.
        ASSERT_EQ(expectedStarts, LineStarts(g.generator)) << width;
        // Each character sits at the sum of the advances before it on its line.
        for (size_t line = 0; line < expectedStarts.size(); ++line)
        {
            const int32_t first = expectedStarts[line];
            const int32_t end = line + 1 < expectedStarts.size() ? expectedStarts[line + 1] : int32_t(text.size());
            float x = 0.0f;
            for (int32_t i = first; i < end; ++i)
            {
                // Exact comparison works because x is summed in text order from the same advances,
                // starting from 0 on each line. Spaces at a line's end are included.
                EXPECT_EQ(x, g.generator.characters[size_t(i)].cursorPos.x) << width << " at " << i;
                EXPECT_EQ(advances[size_t(i)], g.generator.characters[size_t(i)].charWidth);
                x += advances[size_t(i)];
            }
        }
    }
    DestroyFont(font);
}

TEST(TextGeneratorTests, AlignmentAnchorsAndLineSpacing)
{
    Font* font = MakeStaticFont();
    // Three one-letter lines with line spacing 2: baselines 8, 32, 56 (leading 2, ascent 8, descent -2).
    TextGenerationSettings settings = LeftTopSettings(font, 100.0f, 1000.0f);
    settings.lineSpacing = 2.0f;
    Generated spaced;
    Generate(spaced, "a\nb\nc", settings);
    ASSERT_EQ(3u, spaced.generator.lines.size());
    EXPECT_EQ(0.0f, spaced.generator.lines[0].topY);
    // A line is 2 + 8 + 2 = 12 high, and spacing 2 doubles the step to 24. Down is negative, so
    // the tops fall at 0, -24 and -48.
    EXPECT_EQ(-24.0f, spaced.generator.lines[1].topY);
    EXPECT_EQ(-48.0f, spaced.generator.lines[2].topY);
    // The reported height stays 12: line spacing widens the step between lines, not the line
    // itself.
    EXPECT_EQ(12, spaced.generator.lines[0].height);
    EXPECT_EQ(2.0f, spaced.generator.lines[0].leading);

    // Upper left, upper centre and upper right in a 100 wide box with the pivot at the left.
    struct AnchorCase
    {
        int32_t anchor;
        float firstX;
    };
    // "ab" is 20 wide, which leaves 80 of the 100 free. The centre anchor puts half of that, 40,
    // before the text and the right anchor all 80.
    for (const AnchorCase& c : {AnchorCase{0, 0.0f}, AnchorCase{1, 40.0f}, AnchorCase{2, 80.0f}})
    {
        TextGenerationSettings s = LeftTopSettings(font, 100.0f, 50.0f);
        s.anchor = c.anchor;
        Generated g;
        Generate(g, "ab", s);
        ASSERT_EQ(8u, g.generator.vertices.size());
        EXPECT_EQ(c.firstX, g.generator.vertices[0].position.x) << c.anchor;
        EXPECT_EQ(c.firstX, g.generator.characters[0].cursorPos.x) << c.anchor;
    }

    // Middle centre with a centred pivot: the glyphs' box is centred on the origin.
    TextGenerationSettings centred = LeftTopSettings(font, 100.0f, 50.0f);
    centred.anchor = 4;
    centred.pivot = Vector2f(0.5f, 0.5f);
    Generated g;
    Generate(g, "ab", centred);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const UIVertex& v : g.generator.vertices)
    {
        minX = std::min(minX, v.position.x);
        maxX = std::max(maxX, v.position.x);
        minY = std::min(minY, v.position.y);
        maxY = std::max(maxY, v.position.y);
        // Vertices land on whole units even though the box is centred.
        EXPECT_EQ(v.position.x, std::floor(v.position.x));
    }
    // The line is centred by its advances, 20 wide from -10 to 10. A glyph's quad is 8 wide in its
    // advance of 10, so the second one, starting at 0, ends at 8 and not at 10.
    EXPECT_EQ(-10.0f, minX);
    EXPECT_EQ(8.0f, maxX);
    EXPECT_EQ(-5.0f, minY);
    EXPECT_EQ(5.0f, maxY);
    DestroyFont(font);
}

TEST(TextGeneratorTests, TabsSpacesAndEmptyText)
{
    Font* font = MakeStaticFont();
    Generated tabs;
    Generate(tabs, "\t\tx", LeftTopSettings(font, 500.0f, 100.0f));
    // Tab stops are 40 apart, four advances of 10, so the second tab moves from 40 to 80.
    EXPECT_EQ(40.0f, tabs.generator.characters[1].cursorPos.x);
    EXPECT_EQ(80.0f, tabs.generator.characters[2].cursorPos.x);

    Generated spaces;
    Generate(spaces, "   ", LeftTopSettings(font, 500.0f, 100.0f));
    // Spaces keep their width of 10 in the character list but produce no quads.
    EXPECT_TRUE(spaces.generator.vertices.empty());
    EXPECT_EQ(10.0f, spaces.generator.characters[1].charWidth);

    Generated empty;
    Generate(empty, "", LeftTopSettings(font, 500.0f, 100.0f));
    ASSERT_TRUE(empty.ok);
    EXPECT_TRUE(empty.generator.vertices.empty());
    // The single entry stands for the end of the text. An empty text also keeps one line of normal
    // height, so callers can rely on both lists having a first element.
    EXPECT_EQ(1u, empty.generator.characters.size());
    ASSERT_EQ(1u, empty.generator.lines.size());
    EXPECT_EQ(12, empty.generator.lines[0].height);
    DestroyFont(font);
}

TEST(TextGeneratorTests, VerticalOverflowTruncatesOrKeepsLines)
{
    Font* font = MakeStaticFont();
    // The box holds one line of two letters: 25 is enough for 20 but not for 30, and 12 is exactly
    // one line's height. The three words therefore need three lines.
    TextGenerationSettings settings = LeftTopSettings(font, 25.0f, 12.0f);
    Generated cut;
    Generate(cut, "aa bb cc", settings);
    ASSERT_TRUE(cut.ok);
    EXPECT_EQ(1u, cut.generator.lines.size());
    EXPECT_EQ(3u, cut.generator.characters.size());
    settings.keepOverflowingLines = true;
    Generated kept;
    Generate(kept, "aa bb cc", settings);
    EXPECT_EQ(3u, kept.generator.lines.size());
    // Cleared again so that the overflow mode alone has to keep the lines. All six letters are
    // then drawn: 6 * 4 = 24.
    settings.keepOverflowingLines = false;
    settings.verticalOverflow = 1;
    Generated overflowing;
    Generate(overflowing, "aa bb cc", settings);
    EXPECT_EQ(3u, overflowing.generator.lines.size());
    EXPECT_EQ(24u, overflowing.generator.vertices.size());
    DestroyFont(font);
}

TEST(TextGeneratorTests, RichTextColoursHidesTagsAndLimitsMaterials)
{
    Font* font = MakeStaticFont();
    TextGenerationSettings settings = LeftTopSettings(font, 500.0f, 100.0f);
    settings.richText = true;
    Generated coloured;
    Generate(coloured, "<color=red>ab</color>c", settings);
    // The tags draw nothing, which leaves three letters with 12 vertices. The third letter starts
    // at vertex 8 and is back to the default white after the closing tag.
    ASSERT_EQ(12u, coloured.generator.vertices.size());
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 255), coloured.generator.vertices[0].color);
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), coloured.generator.vertices[8].color);
    // Indices count the markup too: the opening tag fills entries 0 to 10 with zero width, so the
    // first letter is entry 11, at x 0.
    EXPECT_EQ(0.0f, coloured.generator.characters[11].cursorPos.x);
    EXPECT_EQ(10.0f, coloured.generator.characters[12].cursorPos.x);
    EXPECT_EQ(0.0f, coloured.generator.characters[0].charWidth);

    // Unbalanced markup is laid out as plain characters.
    Generated plain;
    Generate(plain, "<b>x", settings);
    // All four source characters are drawn, the three of the tag included: 4 * 4 = 16.
    EXPECT_EQ(16u, plain.generator.vertices.size());

    LogCapture log;
    Generated material;
    Generate(material, "<material=9>a</material>", settings);
    EXPECT_EQ(1u, log.Count());
    EXPECT_TRUE(log.Contains("Only 8 materials are allowed per TextMesh."));
    // The assert protects the entry lookups below, which check the reported source and that the
    // message is logged as a warning.
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Modules/TextRendering/TextGenerator", log.Entries()[0].file);
    EXPECT_EQ(int(kLogModeScriptingWarning), log.Entries()[0].mode);
    // The material number out of range costs a warning, not the text: the letter still gets its
    // quad.
    EXPECT_EQ(4u, material.generator.vertices.size());

    // An inline quad is as high as the current size, as wide as its rectangle's aspect gives, with its uvs.
    Generated quad;
    Generate(quad, "a<quad x=0.5 width=0.5>b", settings);
    // Two letters and the quad give 12 vertices. The quad starts after the first letter at 10 and
    // is 10 * 0.5 = 5 wide, so it ends at 15.
    ASSERT_EQ(12u, quad.generator.vertices.size());
    EXPECT_EQ(10.0f, quad.generator.vertices[4].position.x);
    EXPECT_EQ(15.0f, quad.generator.vertices[5].position.x);
    EXPECT_EQ(0.5f, quad.generator.vertices[4].uv0.x);
    // The last entry is the end of the text, so the one before it is the final letter, which
    // follows directly on the quad.
    EXPECT_EQ(15.0f, quad.generator.characters[quad.generator.characters.size() - 2].cursorPos.x);
    DestroyFont(font);
}

TEST(TextGeneratorTests, KerningScalesWithSizeAndSpansSpaces)
{
    Font* font = MakeDynamicFont(kDejaVuSans, 16);
    TextGenerationSettings settings = LeftTopSettings(font, 500.0f, 200.0f);
    // Twice the font's own size of 16, so a kerning value of -2 has to move the second letter by
    // -4.
    settings.fontSize = 32;
    for (const std::string& text : {std::string("AV"), std::string("A V")})
    {
        Generated plain;
        Generate(plain, text, settings);
        // The pair is added after the plain layout and removed before the next text, so both runs
        // differ in kerning alone.
        font->GetImpl()->m_KerningValues.push_back(KerningPair(std::make_pair(uint16_t('A'), uint16_t('V')), -2.0f));
        Generated kerned;
        Generate(kerned, text, settings);
        font->GetImpl()->m_KerningValues.clear();
        // The first letter owns vertices 0 to 3 and a space has none, so the second letter starts
        // at vertex 4 in both texts.
        const size_t v = 4 * 1;
        EXPECT_EQ(plain.generator.vertices[v].position.x - 4.0f, kerned.generator.vertices[v].position.x) << text;
    }
    DestroyFont(font);
}

TEST(TextGeneratorTests, BestFitFindsTheLargestSizeThatFits)
{
    Font* font = MakeDynamicFont(kDejaVuSans, 16);
    const std::string text = "Best fit sample text";
    TextGenerationSettings settings = LeftTopSettings(font, 160.0f, 60.0f);
    settings.bestFit = true;
    settings.bestFitMinSize = 10;
    settings.bestFitMaxSize = 40;
    settings.fontSize = 30;
    Generated best;
    Generate(best, text, settings);
    ASSERT_TRUE(best.ok);
    const int32_t size = best.generator.bestFitSize;
    // The result must lie strictly between the limits; otherwise a limit and not the box could
    // have decided it, and size + 1 would be outside the search range.
    ASSERT_GT(size, 10);
    ASSERT_LT(size, 40);
    // Lays the text out at one fixed size and judges the fit by the vertex count: exactly four per
    // visible glyph means that nothing was cut and no word was broken. It reads settings by
    // reference, so it has to be called before they are changed below.
    auto fitsAt = [&](int32_t candidate) {
        TextGenerationSettings fixed = settings;
        fixed.bestFit = false;
        fixed.fontSize = candidate;
        Generated g;
        Generate(g, text, fixed);
        return g.generator.vertices.size() == size_t(VisibleGlyphs(text)) * 4;
    };
    EXPECT_TRUE(fitsAt(size));
    // Together with the check before it, this pins the result as a maximum: the next whole size no
    // longer fits.
    EXPECT_FALSE(fitsAt(size + 1));

    // With both directions unbounded there is one attempt at the requested size.
    settings.horizontalOverflow = settings.verticalOverflow = 1;
    Generated unbounded;
    Generate(unbounded, text, settings);
    // Nothing can overflow here, so the requested 30 is kept although the range would allow sizes
    // up to 40.
    EXPECT_EQ(30, unbounded.generator.bestFitSize);
    settings.bestFit = false;
    settings.fontSize = 600;
    Generated huge;
    Generate(huge, "x", settings);
    // The size actually used is reported with best fit off as well, and a request for 600 is
    // limited to 500.
    EXPECT_EQ(500, huge.generator.bestFitSize);
    DestroyFont(font);
}

// A static font of size 10 fills a box 10 high only at its own size: the search tries 11 first, and the
// size request it could not honour stays reported after it settles on 10.
TEST(TextGeneratorTests, BestFitReportsSizeRequestsOfEveryAttempt)
{
    Font* font = MakeStaticFont();
    TextGenerationSettings settings = LeftTopSettings(font, 100.0f, 10.0f);
    // Leaves the height as the single limit, so the width of 100 plays no part in the choice of
    // size.
    settings.horizontalOverflow = 1;
    settings.bestFit = true;
    settings.bestFitMinSize = 10;
    settings.bestFitMaxSize = 11;
    settings.fontSize = 11;
    Generated best;
    Generate(best, "ab", settings);
    ASSERT_TRUE(best.ok);
    EXPECT_EQ(10, best.generator.bestFitSize);
    // The flag comes from the attempt at 11, which shows that errors gather over all attempts and
    // are not taken from the last one.
    EXPECT_EQ(uint32_t(kTextGenerationSizeOverride), best.error);

    settings.bestFit = false;
    // Asking for the font's own size directly needs no override, so the error stays 0.
    settings.fontSize = 10;
    Generated own;
    Generate(own, "ab", settings);
    EXPECT_EQ(0u, own.error);
    DestroyFont(font);
}

TEST(TextGeneratorTests, MissingFontHugeTextAndBadSurrogates)
{
    Generated none;
    // Without a font, Populate fails and says why through the error value.
    Generate(none, "abc", LeftTopSettings(nullptr, 100.0f, 100.0f));
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(uint32_t(kTextGenerationNoFont), none.error);

    Font* font = MakeStaticFont();
    TextGenerationSettings settings = LeftTopSettings(font, 300.0f, 100.0f);
    settings.richText = true;
    std::vector<uint16_t> units;
    // The piece mixes unpaired surrogates, a newline, a tab, and an opening tag followed by a
    // closing tag of another kind, so the markup never balances.
    const std::vector<uint16_t> piece = {'a', 'b', ' ', 0xD800, '<', 'b', '>', 0xDFFF, '\n', '\t', '<', '/', 'i', '>'};
    while (units.size() < (1u << 20))
        units.insert(units.end(), piece.begin(), piece.end());
    NativeTextGenerator generator;
    uint32_t error = 0;
    ASSERT_TRUE(generator.Populate(units.data(), int32_t(units.size()), settings, error));
    EXPECT_FALSE(generator.lines.empty());
    // The box is 100 high, so the layout is cut long before a million units are placed.
    EXPECT_LT(generator.characters.size(), units.size());
    // Unpaired surrogates have no glyph: they take no width.
    const uint16_t lone[] = {0xDC00, 'a'};
    // The same generator is filled again, so the results of the huge text must be replaced and not
    // added to.
    ASSERT_TRUE(generator.Populate(lone, 2, settings, error));
    EXPECT_EQ(0.0f, generator.characters[1].cursorPos.x);
    DestroyFont(font);
}

TEST(TextGeneratorTests, UnpaddedFontsGrowQuadsAndUvsByHalfATexel)
{
    Font* font = MakeStaticFont();
    Texture2D* texture = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    // At 256 texels a side, half a texel is 1/512 in uv, the amount expected below.
    ASSERT_TRUE(texture->InitTexture(256, 256, kTexFormatAlpha8, 0, 1, 1));
    font->m_Texture = PPtr<Texture>(texture);
    // Zero padding is what brings on the growth checked here.
    font->GetImpl()->m_CharacterPadding = 0;
    Generated g;
    Generate(g, "a", LeftTopSettings(font, 100.0f, 100.0f));
    ASSERT_EQ(4u, g.generator.vertices.size());
    // The quad normally spans 0 to 8 and grows by half a unit on both sides. Its uvs, 0 to 0.1,
    // grow by 1/512 on both sides, so the image is not stretched differently from the quad.
    EXPECT_EQ(-0.5f, g.generator.vertices[0].position.x);
    EXPECT_EQ(8.5f, g.generator.vertices[1].position.x);
    EXPECT_FLOAT_EQ(-1.0f / 512.0f, g.generator.vertices[0].uv0.x);
    EXPECT_FLOAT_EQ(0.1f + 1.0f / 512.0f, g.generator.vertices[1].uv0.x);
    DestroyFont(font);
}
