// The layout pass, line breaking, glyph geometry and decorations against FreeType's own metrics for DejaVu.
#include <gtest/gtest.h>

#include <freetype/freetype.h>

#include <cmath>
#include <string>
#include <vector>

#include "Managed/Fontrix/FontrixLayout.h"
#include "Managed/Fontrix/Tests/FontrixLayoutTestSupport.h"
#include "Managed/LudexEngine.UI/Tests/UiEventTestSupport.h"

using Fontrix::FNX_CharacterInfo;
using FontrixFuzz::LayoutText;
using LudexEngine::Color;
using LudexEngine::Vector3;

namespace
{
    // FaceInfo values come from the font asset and the expected advances from this path, so both
    // have to load the same DejaVuSans.ttf. A different copy here would shift every expected
    // corner.
    constexpr const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    constexpr const char32_t* kCharacters = U"\u00ADAVTWoadefhilnrstuxy.,'- _\u2026<>=/%bcgkmpqvwz0123456789";

    // FreeType's unhinted metrics at 24 pixels, in pixels.
    struct Reference
    {
        // A null face is the sign that the font did not load. SetUp checks it, because Metrics and
        // Kerning use the face without a test of their own.
        FT_Library library = nullptr;
        FT_Face face = nullptr;
        // A pixel width of 0 makes FreeType take the height of 24 for both directions. 24 is also
        // the size UseFont sets, so reference pixels and layout units agree at scale 1.
        Reference()
        {
            FT_Init_FreeType(&library);
            if (FT_New_Face(library, kSans, 0, &face) != 0)
                face = nullptr;
            else
                FT_Set_Pixel_Sizes(face, 0, 24);
        }
        ~Reference()
        {
            // The face goes before the library: FT_Done_FreeType also destroys the faces still
            // open in it, so closing one afterwards would touch freed memory.
            if (face != nullptr)
                FT_Done_Face(face);
            FT_Done_FreeType(library);
        }
        // The metrics are returned by value because each FT_Load_Glyph call overwrites the face's
        // one glyph slot. Without FT_LOAD_NO_HINTING the advances could be rounded to whole pixels
        // and drift away from the layout's fractional ones.
        FT_Glyph_Metrics Metrics(char32_t c) const
        {
            FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_HINTING);
            return face->glyph->metrics;
        }
        // FreeType gives 26.6 fixed point, 64 units to the pixel: a horiAdvance of 941 is about
        // 14.70 pixels.
        float Advance(char32_t c) const { return float(Metrics(c).horiAdvance) / 64.0f; }
        // The adjustment for b following a, negative when the pair moves closer.
        // FT_KERNING_UNFITTED keeps the fraction, which the default mode would round to whole
        // pixels.
        float Kerning(char32_t a, char32_t b) const
        {
            FT_Vector v{0, 0};
            FT_Get_Kerning(face, FT_Get_Char_Index(face, a), FT_Get_Char_Index(face, b), FT_KERNING_UNFITTED, &v);
            return float(v.x) / 64.0f;
        }
    };

    class FontrixLayoutTest : public UiEventTests::UiEventTest
    {
    protected:
        // The base goes first and may skip the test, in which case nothing is built. A failed
        // ASSERT in here keeps the test body from running, so the tests may use text, font and
        // reference.face without checking them.
        void SetUp() override
        {
            UiEventTest::SetUp();
            if (IsSkipped())
                return;
            text = ostrel::New<LayoutText>();
            font = FontrixFuzz::DejaVuAsset("DejaVuSans.ttf", kCharacters);
            ASSERT_NE(nullptr, font);
            FontrixFuzz::UseFont(text, font);
            // Quad reads the padding back from the component, so a test may change it and the
            // expected corners follow.
            text->m_padding = 2.0f;
            ASSERT_NE(nullptr, reference.face);
        }
        // The expected corners of a glyph at pen x on baseline y: bottom left, top left, top right, bottom right.
        std::vector<Vector3> Quad(char32_t c, float pen, float baseline, float scale = 1.0f) const
        {
            // Bearings and sizes are unscaled pixels, and the padding scales along with them. With
            // padding 2, bearing 1 and glyph width 12 the quad starts at pen - 1 and is 16 wide.
            // At scale 0.5 it starts at pen - 0.5 and is 8 wide. The y axis points up, so the
            // bottom is the top minus the padded height.
            const FT_Glyph_Metrics m = reference.Metrics(c);
            const float p = text->m_padding;
            const float left = pen + (float(m.horiBearingX) / 64.0f - p) * scale;
            const float top = baseline + (float(m.horiBearingY) / 64.0f + p) * scale;
            const float bottom = top - (float(m.height) / 64.0f + 2.0f * p) * scale;
            const float right = left + (float(m.width) / 64.0f + 2.0f * p) * scale;
            return {{left, bottom, 0}, {left, top, 0}, {right, top, 0}, {right, bottom, 0}};
        }
        // Compares the four vertices of record i in Quad's order. The z coordinate is not
        // compared.
        void ExpectQuad(int32_t i, const std::vector<Vector3>& expected)
        {
            const FNX_CharacterInfo& r = text->Record(i);
            const Fontrix::FNX_Vertex* v[4] = {&r.vertex0, &r.vertex1, &r.vertex2, &r.vertex3};
            for (int32_t k = 0; k < 4; ++k)
            {
                EXPECT_NEAR(expected[size_t(k)].x, v[k]->position.x, 0.001f) << "character " << i << " vertex " << k;
                EXPECT_NEAR(expected[size_t(k)].y, v[k]->position.y, 0.001f) << "character " << i << " vertex " << k;
            }
        }
        // Takes a pointer to a FaceInfo member, so one helper serves every float field. It reads
        // the fixture's font, not the component's, so a test that gives text another asset still
        // gets the values of the fixture's one.
        float Face(float LudexEngine::TextCore::FaceInfo::*field) const { return font->m_faceInfo.*field; }

        // The reference is a plain member and so exists before SetUp runs. The two pointers below
        // are assigned in SetUp, and nothing in the fixture frees them.
        Reference reference;
        LayoutText* text = nullptr;
        Fontrix::FNX_FontAsset* font = nullptr;
    };
}

TEST_F(FontrixLayoutTest, QuadsFollowFreeTypesAdvancesAndKerning)
{
    const std::u32string word = U"AVAToWa.";
    // With no kerning between A and V, the round with kerning and the round without would expect
    // the same pens for this pair, and a layout that ignores the setting could pass.
    ASSERT_NE(0.0f, reference.Kerning('A', 'V')) << "DejaVu Sans kerns AV";
    for (bool kerning : {false, true})
    {
        text->m_kerning = kerning;
        text->Lay(std::u16string(word.begin(), word.end()));
        ASSERT_EQ(int32_t(word.size()), text->m_textInfo->characterCount);
        float pen = 0.0f;
        for (size_t i = 0; i < word.size(); ++i)
        {
            ExpectQuad(int32_t(i), Quad(word[i], pen, 0.0f));
            pen += reference.Advance(word[i]);
            // The pair adjustment belongs to the advance of the first character, so the xAdvance
            // of record i already includes the kerning with record i + 1. The last character has
            // no successor and gets none. The quad is checked before the pen moves.
            if (kerning && i + 1 < word.size())
                pen += reference.Kerning(word[i], word[i + 1]);
            EXPECT_NEAR(pen, text->Record(int32_t(i)).xAdvance, 0.001f) << "kerning " << kerning << " at " << i;
        }
        const auto* mesh = &(*text->m_textInfo->meshInfo)[0];
        EXPECT_EQ(int32_t(word.size()) * 4, mesh->vertexCount);
        // Each character owns four consecutive vertices in text order, so index 2 * 4 + 2 = 10 is
        // the top right corner of the third character.
        EXPECT_EQ(text->Record(2).vertex2.position.x, (*mesh->vertices)[2 * 4 + 2].x) << "quads reach the buffer";
    }
}

namespace
{
    // Copies each code point into one UTF-16 unit without making surrogate pairs, so it suits only
    // characters up to U+FFFF.
    std::u16string U16(const std::u32string& s)
    {
        return std::u16string(s.begin(), s.end());
    }
}

TEST_F(FontrixLayoutTest, WrappingBreaksAtSpacesSplitsLongWordsAndSpacesParagraphs)
{
    const float lineHeight = Face(&LudexEngine::TextCore::FaceInfo::lineHeight);
    // Adds plain advances without kerning, so the margins built from it are right only while the
    // text is laid out with kerning off.
    auto width = [&](const std::u32string& s) {
        float w = 0.0f;
        for (char32_t c : s)
            w += reference.Advance(c);
        return w;
    };
    // In the first case "aaa bbb" and one pixel fit, so ccc starts a line at character 8. In the
    // second there is no space to break at, and eight x at three to a line start lines at 0, 3 and
    // 6. In the third the line feed takes record 2, so c is record 3.
    struct Case
    {
        const char32_t* source;
        float marginWidth;
        std::vector<int32_t> lineStarts;
        int32_t checked;  // a character at the start of the last line
        float baseline;
    } cases[] = {
        {U"aaa bbb ccc", width(U"aaa bbb") + 1.0f, {0, 8}, 8, -lineHeight},
        {U"xxxxxxxx", width(U"xxx") + 0.5f, {0, 3, 6}, 6, -2.0f * lineHeight},
        {U"ab\ncd", 10000.0f, {0, 3}, 3, -lineHeight - 10.0f},  // paragraph spacing after a line feed only
    };
    text->m_wordWrap = true;
    // Set for all three cases on purpose: the baselines of the first two are whole multiples of
    // the line height, which shows that a wrapped line does not receive the paragraph spacing.
    text->m_paragraphSpacing = 10.0f;
    for (const Case& c : cases)
    {
        text->m_marginWidth = c.marginWidth;
        const std::u32string source = c.source;
        text->Lay(U16(source));
        const std::string name(source.begin(), source.end());
        ASSERT_EQ(int32_t(c.lineStarts.size()), text->m_textInfo->lineCount) << name;
        for (size_t l = 0; l < c.lineStarts.size(); ++l)
            EXPECT_EQ(c.lineStarts[l], text->Line(int32_t(l)).firstCharacterIndex) << name << " line " << l;
        EXPECT_FLOAT_EQ(c.baseline, text->Record(c.checked).baseLine) << name;
        ExpectQuad(c.checked, Quad(source[size_t(c.checked)], 0.0f, c.baseline));
        for (int32_t i = 0; i < text->m_textInfo->characterCount; ++i)
        {
            // Only visible characters have to stay inside the margin. The space that ends a
            // wrapped line stays on that line and may reach past it, like record 7 in the first
            // case.
            if (text->Record(i).isVisible)
            {
                EXPECT_LE(text->Record(i).xAdvance, c.marginWidth + 0.001f) << name << " at " << i;
            }
        }
    }
}

// Ideographs (here the hexagram symbols DejaVu has in the CJK range) break on their own after the first
// word, in the layout and in the preferred-size pass alike.
TEST_F(FontrixLayoutTest, CjkCharactersAreBreakPointsInTheLayoutAndThePreferredSize)
{
    const std::u32string source = U"xx \u4DC0\u4DC1\u4DC2\u4DC3\u4DC4\u4DC5";
    Fontrix::FNX_FontAsset* cjk = FontrixFuzz::DejaVuAsset("DejaVuSans.ttf",
        U"x _\u2026\u4DC0\u4DC1\u4DC2\u4DC3\u4DC4\u4DC5");
    ASSERT_NE(nullptr, cjk);
    // UseFont also resets the margins to 10000, so the narrow margin has to be set after this
    // call.
    FontrixFuzz::UseFont(text, cjk);
    float whole = 0.0f;
    for (char32_t c : source)
        whole += reference.Advance(c);
    // Leaves room for records 0 to 5, that is x, x, the space and the first three hexagrams, plus
    // one pixel of slack. The break is then due before U+4DC3, which is record 6, although no
    // space stands there.
    const float fits = whole - reference.Advance(U'\u4DC3') - reference.Advance(U'\u4DC4') -
        reference.Advance(U'\u4DC5') + 1.0f;
    text->m_wordWrap = true;
    text->m_marginWidth = fits;
    text->Lay(U16(source));
    ASSERT_EQ(2, text->m_textInfo->lineCount);
    EXPECT_EQ(6, text->Line(1).firstCharacterIndex);

    // Measuring takes these steps in this order: set the flag, resolve the buffer again, then ask
    // for the size. The buffer is the one Lay left behind, so both passes see the same input.
    text->m_measuring = true;
    text->ResolveTextElements(text->m_inputBuffer, true);
    const LudexEngine::Vector2 size = text->MeasurePreferred(LudexEngine::Vector2{fits, 32767.0f}, true);
    // Two lines are one baseline distance plus the ascent of the first and the descent of the
    // second. The descent line is negative, so subtracting it adds height.
    const float height = Face(&LudexEngine::TextCore::FaceInfo::lineHeight) +
        Face(&LudexEngine::TextCore::FaceInfo::ascentLine) - Face(&LudexEngine::TextCore::FaceInfo::descentLine);
    // The preferred width is the sum of both lines, not the wider of them, although the text
    // wraps. Sizes move up to a hundredth: 12.345 becomes trunc(1235.5) / 100 = 12.35. The
    // tolerance of 0.011 allows one step of difference where float error crosses a boundary.
    EXPECT_NEAR(std::trunc(whole * 100.0f + 1.0f) / 100.0f, size.x, 0.011f);
    EXPECT_NEAR(std::trunc(height * 100.0f + 1.0f) / 100.0f, size.y, 0.011f);
}

// A fallback font's character is measured with that font's face, as the layout places it, and the
// character after it with the main font again.
TEST_F(FontrixLayoutTest, ThePreferredSizeMeasuresFallbackCharactersWithTheirOwnFont)
{
    // kCharacters has no U+00E9, so the main asset cannot supply it and the fallback table has to.
    Fontrix::FNX_FontAsset* fallback = FontrixFuzz::DejaVuAsset("DejaVuSerif.ttf", U"\u00E9");
    ASSERT_NE(nullptr, fallback);
    // Both fonts have similar metrics at the same size. The doubled scale makes a measurement with
    // the wrong face differ by far more than the tolerance.
    fallback->m_faceInfo.scale = 2.0f;  // its glyphs twice as large as the main font's
    font->m_fallbackFontAssetTable = ostrel::New<System::Collections::Generic::List<Fontrix::FNX_FontAsset*>>();
    font->m_fallbackFontAssetTable->Add(fallback);
    // With the fallback character first, the pass has to return to the main font for x. With it
    // second, the pass has to leave the main font in the middle of the text.
    for (const std::u16string source : {u"\u00E9x", u"x\u00E9"})
    {
        text->Lay(source);
        // Guards the comparison below: if the fallback were not used, layout and measurement could
        // agree without showing anything about fallback fonts.
        ASSERT_EQ(fallback, text->Record(source[0] == u'x' ? 1 : 0).fontAsset.Get());
        // The layout's results are copied out before the measuring pass runs on the same
        // component, so the comparison cannot pick up values written by that pass.
        const float width = text->Record(1).xAdvance;
        const float height = text->m_textMaxAscender - text->m_textMinDescender;
        text->m_measuring = true;
        text->ResolveTextElements(text->m_inputBuffer, true);
        const LudexEngine::Vector2 size = text->MeasurePreferred(LudexEngine::Vector2{32767.0f, 32767.0f}, true);
        EXPECT_NEAR(std::trunc(width * 100.0f + 1.0f) / 100.0f, size.x, 0.011f);
        EXPECT_NEAR(std::trunc(height * 100.0f + 1.0f) / 100.0f, size.y, 0.011f);
    }
}

// Bold widens the advances, but the last character counts its plain advance (the layout's width test):
// bold text given its preferred width stays on one line.
TEST_F(FontrixLayoutTest, BoldTextFitsItsPreferredWidth)
{
    const float x = reference.Advance('x');
    // m_boldSpacing is in percent of the advance: a value of 7 gives a factor of 1.07.
    const float bold = 1.0f + font->m_boldSpacing * 0.01f;
    text->m_wordWrap = true;
    text->Lay(u"<b>xxx</b>");
    EXPECT_NEAR(3.0f * x * bold, text->Record(2).xAdvance, 1e-3f);
    text->m_measuring = true;
    text->ResolveTextElements(text->m_inputBuffer, true);
    const float width = text->MeasurePreferred(LudexEngine::Vector2{32767.0f, 32767.0f}, true).x;
    // Two bold advances and one plain one. With an advance of 10 and a factor of 1.07 that is 21.4
    // + 10 = 31.4, while the pen after the layout stands at 32.1.
    EXPECT_NEAR(std::trunc((2.0f * x * bold + x) * 100.0f + 1.0f) / 100.0f, width, 0.011f);
    text->m_marginWidth = width;
    text->Lay(u"<b>xxx x</b>");
    // The three x stay together at exactly the preferred width, and only the x after the space
    // moves down. A line start below 4 would mean that the width is too small for its own text.
    ASSERT_EQ(2, text->m_textInfo->lineCount);
    EXPECT_EQ(4, text->Line(1).firstCharacterIndex);
}

TEST_F(FontrixLayoutTest, OverflowModesCutTruncateAndPage)
{
    const float lineHeight = Face(&LudexEngine::TextCore::FaceInfo::lineHeight);
    const float a = reference.Advance('a');
    text->m_wordWrap = true;
    // Tall enough for one line but not for two, and wide enough for three letters but not for
    // four. In the modes that wrap, "aaa bbb" therefore always overflows at the first b.
    text->m_marginHeight = lineHeight * 1.2f;
    text->m_marginWidth = a * 3.5f;

    // Truncate: the second line does not fit; the text is cut after the last break of the first line.
    // The input positions of the records are not their source positions (as after escape sequences).
    text->m_overflowMode = 3;
    text->m_inputBuffer = FontrixFuzz::InputBuffer(u"aaa bbb");
    // The positions become 7, 10, 13 and so on. The first b sits in slot 4 but carries position
    // 19, so a cut that used stringIndex as a buffer index would miss the slot.
    for (int64_t i = 0; i < text->m_inputBuffer->Length(); ++i)
        (*text->m_inputBuffer)[i].stringIndex = int32_t(i * 3 + 7);
    // Lay's steps are written out because Lay would build a new buffer from the source and lose
    // the altered positions.
    text->ResolveTextElements(text->m_inputBuffer, true);
    text->m_autoSizeAttempts = 0;
    text->GenerateTextMesh();
    EXPECT_TRUE(text->m_isTruncated);
    EXPECT_EQ(4, text->m_textInfo->characterCount);
    EXPECT_EQ(1, text->m_textInfo->lineCount);
    // The text is cut by writing a terminating 0 into the buffer itself. Slot 4 held the first b,
    // which leaves "aaa " as four characters on one line.
    EXPECT_EQ(0, (*text->m_inputBuffer)[4].unicode) << "cut after the space";

    // Ellipsis without wrapping: the last character that fits becomes U+2026, and the line still fits.
    text->m_isTruncated = false;
    text->m_wordWrap = false;
    text->m_overflowMode = 1;
    text->m_marginWidth = a * 4.5f;
    text->Lay(u"aaaaaaaa");
    // The flag was cleared after the truncation above and Lay does not clear it, so a true value
    // belongs to this run.
    EXPECT_TRUE(text->m_isTruncated);
    const int32_t count = text->m_textInfo->characterCount;
    // The exact count depends on how wide U+2026 is compared with an a, so only a remaining letter
    // before it is required.
    ASSERT_GT(count, 1);
    EXPECT_EQ(u'\u2026', text->Record(count - 1).character);
    EXPECT_LE(text->Record(count - 1).xAdvance, a * 4.5f + 0.001f);
    text->Lay(u"<b>aaa</b>aaaaa");  // a tag between the last character that fits and the one that does not
    ASSERT_EQ(3, text->m_textInfo->characterCount);
    EXPECT_EQ(u'\u2026', text->Record(2).character);
    // The buffer keeps the tag characters: the opening tag fills slots 0 to 2 and the letters 3 to
    // 5. The third a in slot 5 becomes the ellipsis and slot 6, where the closing tag began,
    // becomes the terminator.
    EXPECT_EQ(0x2026, (*text->m_inputBuffer)[5].unicode);
    EXPECT_EQ(0, (*text->m_inputBuffer)[6].unicode);

    // Overflow: everything is laid out and the first overflowing character is known.
    text->m_overflowMode = 0;
    text->m_wordWrap = true;
    text->m_marginWidth = a * 3.5f;
    text->Lay(u"aaa bbb ccc");
    EXPECT_EQ(11, text->m_textInfo->characterCount);
    // Nothing is removed in this mode. The height holds only the first line, so the overflow
    // starts at the first b, record 4.
    EXPECT_EQ(4, text->m_firstOverflowCharacterIndex);

    // Pages: each line that does not fit starts the next page at its top.
    text->m_overflowMode = 5;
    // One line fits on a page, so the three words give three pages that start at records 0, 4 and
    // 8.
    for (int32_t shown : {1, 2, 3})
    {
        text->m_pageToDisplay = shown;
        text->Lay(u"aaa bbb ccc");
        ASSERT_EQ(3, text->m_textInfo->pageCount);
        for (int32_t i : {0, 4, 8})
        {
            const FNX_CharacterInfo& r = text->Record(i);
            EXPECT_EQ(i / 4, r.pageNumber);
            // pageNumber counts from 0 and m_pageToDisplay from 1. Records of the other pages keep
            // their place and page number and are only made invisible.
            EXPECT_EQ(r.pageNumber + 1 == shown, r.isVisible) << "page " << shown << " character " << i;
            EXPECT_FLOAT_EQ(0.0f, r.baseLine) << "each page starts at the top";
        }
        EXPECT_EQ(8, (*text->m_textInfo->pageInfo)[2].firstCharacterIndex);
    }
}

TEST_F(FontrixLayoutTest, AutoSizeFindsTheLargestSizeThatFits)
{
    const std::u32string source = U"aaaa bbbb";
    float natural = 0.0f;  // width at size 24
    for (char32_t c : source)
        natural += reference.Advance(c);
    // The width alone decides, since the margin height is 10000. The first width fits size 30. The
    // second would fit size 72 and is held at the maximum of 40. The third would need size 2.4 and
    // is held at the minimum of 10.
    struct Case
    {
        float width;
        float expected;  // 0: somewhere between the bounds
    } cases[] = {{natural * 30.0f / 24.0f, 0.0f}, {natural * 3.0f, 40.0f}, {natural * 0.1f, 10.0f}};
    for (const Case& c : cases)
    {
        text->m_autoSize = true;
        text->m_autoSizeMin = 10.0f;
        text->m_autoSizeMax = 40.0f;
        // The search leaves its result in m_fontSize, so the size and both search bounds are set
        // again for each case. Otherwise a case would start from where the previous one ended.
        text->m_fontSize = 40.0f;
        text->m_autoSizeLowerBound = 10.0f;
        text->m_autoSizeUpperBound = 40.0f;
        text->m_marginWidth = c.width;
        text->Lay(U16(source));
        const float size = text->m_fontSize;
        EXPECT_NEAR(std::round(size * 20.0f), size * 20.0f, 0.001f) << "a multiple of 0.05: " << size;
        if (c.expected != 0.0f)
        {
            EXPECT_FLOAT_EQ(c.expected, size);
            continue;
        }
        EXPECT_LE(natural * size / 24.0f, c.width + 0.001f) << size;
        // One step of 0.05 more, plus a little for rounding, no longer fits. Together with the
        // line above this shows that the size is the largest one, not just one that fits.
        EXPECT_GT(natural * (size + 0.051f) / 24.0f, c.width) << size;
        // The scale is relative to the asset's 24 points, so size 30 gives 1.25. A search that
        // stored its final size without building again would leave an older scale in the record.
        EXPECT_NEAR(size / 24.0f, text->Record(0).scale, 0.0001f) << "the last build laid out at that size";
    }
}

TEST_F(FontrixLayoutTest, TagsActOnTheLayout)
{
    const float a = reference.Advance('a'), b = reference.Advance('b');
    const float lineHeight = Face(&LudexEngine::TextCore::FaceInfo::lineHeight);

    text->Lay(u"<size=12>ab");
    // Half the size halves the advance of a, the glyph and its padding alike, so b starts at half
    // of a's advance and is drawn at scale 0.5.
    ExpectQuad(1, Quad('b', a * 0.5f, 0.0f, 0.5f));
    text->Lay(u"a<cspace=10>b");
    // a was placed before the tag took effect, so the spacing of 10 is added once.
    EXPECT_NEAR(a + 10.0f + b, text->Record(1).xAdvance, 0.001f);
    text->Lay(u"<indent=20>ab");
    ExpectQuad(0, Quad('a', 20.0f, 0.0f));
    text->Lay(u"<voffset=5>a");
    ExpectQuad(0, Quad('a', 0.0f, 5.0f));
    text->Lay(u"<line-height=50>a\nb");
    EXPECT_FLOAT_EQ(-50.0f, text->Record(2).baseLine);
    // The same text without the tag, to show that the line height of one build does not carry over
    // to the next. Tags get no records, so b is record 2 in both.
    text->Lay(u"a\nb");
    EXPECT_FLOAT_EQ(-lineHeight, text->Record(2).baseLine);

    text->Lay(u"<b>a</b>a");
    EXPECT_NEAR(a * (1.0f + font->m_boldSpacing * 0.01f), text->Record(0).xAdvance, 0.001f);
    EXPECT_LT(text->Record(0).vertex0.uv2.y, 0.0f) << "bold is a negative SDF scale";
    EXPECT_GT(text->Record(1).vertex0.uv2.y, 0.0f);

    text->m_marginWidth = 100.0f;
    text->Lay(u"<align=right>ab");
    // Right alignment puts the end of the last advance on the margin, not the edge of the last
    // glyph.
    EXPECT_NEAR(100.0f, text->Record(1).xAdvance, 0.001f);
    text->m_marginWidth = 10000.0f;

    text->Lay(u"<foo>a");
    // The five characters of the tag and the a after it each get a record.
    ASSERT_EQ(6, text->m_textInfo->characterCount) << "an unknown tag prints";
    EXPECT_EQ(u'<', text->Record(0).character);
    EXPECT_TRUE(text->Record(0).isVisible);
}

TEST_F(FontrixLayoutTest, CharacterMappingPacksCornersAndLimitsCollapseQuads)
{
    text->m_maxVisibleCharacters = 2;
    text->Lay(u"abcd");
    const FNX_CharacterInfo& r = text->Record(0);
    EXPECT_EQ(0.0f, r.vertex0.uv2.x);
    EXPECT_EQ(511.0f, r.vertex1.uv2.x);
    // The four values fit x * 4096 + y with a corner coordinate of 1 stored as 511. The top left
    // corner gives 511, the bottom right 511 * 4096 = 2093056, and the top right is the sum of the
    // two.
    EXPECT_EQ(2093567.0f, r.vertex2.uv2.x);
    EXPECT_EQ(2093056.0f, r.vertex3.uv2.x);
    EXPECT_FLOAT_EQ(1.0f, r.vertex0.uv2.y);
    EXPECT_TRUE(text->Record(1).isVisible);
    // Characters past the limit keep their records, but their quads shrink to the origin and draw
    // nothing. The word count still treats "abcd" as one word.
    for (int32_t i : {2, 3})
    {
        EXPECT_FALSE(text->Record(i).isVisible);
        EXPECT_EQ(0.0f, text->Record(i).vertex2.position.x);
    }
    EXPECT_EQ(16, (*text->m_textInfo->meshInfo)[0].vertexCount) << "hidden characters still take four vertices";
    EXPECT_EQ(1, text->m_textInfo->wordCount);
}

namespace
{
    // The decoration vertices after the glyph quads of the first material.
    struct Decorations
    {
        // Points into the component's mesh array, so a Decorations value is made anew after each
        // Lay.
        const Fontrix::FNX_MeshInfo* mesh;
        int32_t first;
        Vector3 At(int32_t block, int32_t size, int32_t k) const { return (*mesh->vertices)[first + block * size + k]; }
        // A block counts as empty when it would reach past the end of the buffer or when its
        // corners lie at the origin. Either can follow the last decoration, depending on whether
        // the buffer has room to spare.
        bool Empty(int32_t block, int32_t size) const
        {
            if (first + (block + 1) * size > mesh->vertices->Length())
                return true;
            const Vector3 v = At(block, size, 0);
            return v.x == 0.0f && v.y == 0.0f && At(block, size, 2).x == 0.0f;
        }
    };
}

TEST_F(FontrixLayoutTest, UnderlineAndStrikethroughRunsFollowTheirCharacters)
{
    const float underlineOffset = Face(&LudexEngine::TextCore::FaceInfo::underlineOffset);
    const float thickness = Face(&LudexEngine::TextCore::FaceInfo::underlineThickness);
    const float strikeOffset = Face(&LudexEngine::TextCore::FaceInfo::strikethroughOffset);
    const float p = text->m_padding;
    const float glyphWidth = text->m_underlineCharacter->m_glyph->metrics.width;
    struct Run
    {
        // Record indices, both inclusive. In "<u>ab  </u>" the records are a, b and two spaces,
        // and the run is 0 to 1.
        int32_t first, last;
        bool strike;
    };
    struct Case
    {
        const char16_t* source;
        std::vector<Run> runs;
    } cases[] = {
        {u"<u>ab</u>", {{0, 1, false}}}, {u"<u>a</u>", {{0, 0, false}}},
        {u"<u>ab  </u>", {{0, 1, false}}},                // trailing spaces of a line carry no underline
        {u"<u>a </u>b", {{0, 1, false}}},                 // spaces inside a line do
        {u"<u>a<size=12>b</size></u>", {{0, 1, false}}},  // one run across a size change
        {u"<s>ab</s>", {{0, 1, true}}},
        {u"<s>a<size=12>b</size></s>", {{0, 0, true}, {1, 1, true}}},  // split at the size change
        {u"<s>a<sub>b</sub></s>", {{0, 0, true}, {1, 1, true}}},       // and at a baseline change
    };
    for (const Case& c : cases)
    {
        const std::string name(c.source, c.source + std::char_traits<char16_t>::length(c.source));
        // A managed exception fails only its own case, with message and stack trace, and the
        // remaining cases still run.
        try
        {
            text->Lay(c.source);
        }
        catch (const ostrel::ManagedException& e)
        {
            auto* ex = static_cast<System::Exception*>(e.Get());
            ADD_FAILURE() << name << " " << Fontrix::FNX_AsciiName(ex->get_Message()) << " "
                          << Fontrix::FNX_AsciiName(ex->get_StackTrace());
            continue;
        }
        // The glyph quads come first, four vertices for each reference to the material, and the
        // decorations start right behind them.
        Decorations d{&(*text->m_textInfo->meshInfo)[0], (*text->m_materialReferences)[0].referenceCount * 4};
        for (size_t n = 0; n < c.runs.size(); ++n)
        {
            const Run& run = c.runs[n];
            const FNX_CharacterInfo& first = text->Record(run.first);
            const FNX_CharacterInfo& last = text->Record(run.last);
            // A strikethrough takes size and baseline from its first character, which is why it is
            // split where either changes. Each underline run in the table holds a character of
            // size 24, so scale 1 is expected even across the change to 12.
            const float scale = run.strike ? first.scale : 1.0f;
            const float y = run.strike ? first.baseLine + strikeOffset * first.scale : underlineOffset;
            const float start = first.bottomLeft.x, end = last.topRight.x;
            // An end cap is half the underline glyph wide but never more than half the run, so the
            // two caps cannot overlap. With a glyph width of 12 the cap is 6 wide, and a run of 8
            // pixels cuts it to 4.
            const float segment = std::min(glyphWidth * 0.5f * scale, (end - start) / 2.0f);
            const Vector3 expected[4] = {{start, y - (thickness + p) * scale, 0}, {start, y + p * scale, 0},
                {start + segment, y + p * scale, 0}, {end, y - (thickness + p) * scale, 0}};
            // A line is three quads: start cap, middle and end cap. The picks are the bottom left,
            // top left and top right corners of the start cap and, as number 11, the bottom right
            // corner of the end cap.
            const int32_t picked[4] = {0, 1, 2, 11};
            for (int32_t k = 0; k < 4; ++k)
            {
                EXPECT_NEAR(expected[k].x, d.At(int32_t(n), 12, picked[k]).x, 0.001f) << name << " run " << n;
                EXPECT_NEAR(expected[k].y, d.At(int32_t(n), 12, picked[k]).y, 0.001f) << name << " run " << n;
            }
            EXPECT_EQ(2093567.0f, (*d.mesh->uv2)[d.first + int32_t(n) * 12 + 10].x) << "the end cap maps to 1";
        }
        EXPECT_TRUE(d.Empty(int32_t(c.runs.size()), 12)) << name << ": no further run";
    }
}

// Runs that outgrow the first buffer leave it holding exactly the vertices drawn.
TEST_F(FontrixLayoutTest, DecorationsLeaveTheFirstBufferAtTheirEnd)
{
    std::u16string source;
    // The plain b after each underlined a ends the run, so there are 20 separate lines. The
    // underlined letters are the even records, the last of them record 38.
    for (int32_t k = 0; k < 20; ++k)
        source += u"<u>a</u>b";
    text->Lay(source);
    const Fontrix::FNX_MeshInfo& mesh = (*text->m_textInfo->meshInfo)[0];
    const int32_t first = (*text->m_materialReferences)[0].referenceCount * 4;
    ASSERT_NE(nullptr, mesh.vertices.Get());
    // An exact length, not a minimum: the buffer has to have no spare room behind the last line,
    // and the other vertex arrays have to be of the same length.
    EXPECT_EQ(int64_t(first + 20 * 12), mesh.vertices->Length());
    EXPECT_EQ(mesh.vertices->Length(), mesh.uv0->Length());
    EXPECT_EQ(mesh.vertices->Length(), mesh.colors->Length());
    // Vertex 11 of block 19 is the right end of the last line. If growing the buffer had lost
    // older or newer vertices, the length alone would not show it.
    EXPECT_NEAR(text->Record(38).topRight.x, (*mesh.vertices)[first + 19 * 12 + 11].x, 0.001f) << "last run kept";
}

TEST_F(FontrixLayoutTest, HighlightBoxesTouchWhereTheirColourChanges)
{
    text->Lay(u"<mark=#FF000080>ab</mark><mark=#0000FF80>c</mark>");
    Decorations d{&(*text->m_textInfo->meshInfo)[0], (*text->m_materialReferences)[0].referenceCount * 4};
    const FNX_CharacterInfo &a = text->Record(0), &b = text->Record(1), &c = text->Record(2);
    // The shared edge lies halfway across the gap between the glyphs: with b ending at 20 and c
    // starting at 22, both boxes meet at 21. Neither a gap nor an overlap of the half-transparent
    // colours can then be seen.
    const float middle = (b.topRight.x + c.bottomLeft.x) * 0.5f;
    // Box one: bottom left, top left, top right, bottom right.
    EXPECT_FLOAT_EQ(a.bottomLeft.x, d.At(0, 4, 0).x);
    // One box covers all characters of its colour, so it reaches from their lowest descender to
    // their highest ascender.
    EXPECT_FLOAT_EQ(std::min(a.descender, b.descender), d.At(0, 4, 0).y);
    EXPECT_FLOAT_EQ(middle, d.At(0, 4, 2).x);
    EXPECT_FLOAT_EQ(std::max(a.ascender, b.ascender), d.At(0, 4, 2).y);
    // Box two starts where box one ends.
    EXPECT_FLOAT_EQ(middle, d.At(1, 4, 0).x);
    EXPECT_FLOAT_EQ(c.topRight.x, d.At(1, 4, 2).x);
    EXPECT_EQ(255, (*d.mesh->colors)[d.first].r);
    // Each box has four vertices, so first + 4 is the first vertex of the second box and has to
    // carry the second colour.
    EXPECT_EQ(255, (*d.mesh->colors)[d.first + 4].b);
    EXPECT_EQ(0x80, (*d.mesh->colors)[d.first + 4].a);
    EXPECT_TRUE(d.Empty(2, 4));
}

namespace FontrixFuzz
{
    // Counts the highlight quads the decorations pass asks for and draws them as the base does.
    struct HighlightCountingText : LayoutText
    {
        // No constructor sets it, so the exact count the test expects depends on the object
        // starting out zeroed.
        int32_t highlights;
        void _ctor() { LayoutText::_ctor(); }
        void DrawHighlightQuadImpl(int32_t* index, Vector3 start, Vector3 end, LudexEngine::Color32 color)
        {
            // The index pointer is passed on unchanged, so the base writes to the same place as
            // without this subclass and the mesh stays comparable.
            ++highlights;
            LayoutText::DrawHighlightQuadImpl(index, start, end, color);
        }
    };
}

OSTREL_CLASS(FontrixFuzz::HighlightCountingText, FontrixFuzz::LayoutText)
{
    // The field and the override are registered by name: the entry DrawHighlightQuad is what makes
    // a call from the base reach DrawHighlightQuadImpl above.
    OSTREL_FIELDS(highlights)
    OSTREL_CTOR()
    OSTREL_OVERRIDES(DrawHighlightQuad)
}

// A subclass's highlight quad is the one the pass draws; the buffer still ends at the decorations.
TEST_F(FontrixLayoutTest, HighlightQuadsGoThroughTheOverridableDraw)
{
    // A component of its own beside the fixture's, so it needs the same font setup and padding.
    // The font asset is shared.
    auto* counting = ostrel::New<FontrixFuzz::HighlightCountingText>();
    FontrixFuzz::UseFont(counting, font);
    counting->m_padding = 2.0f;
    std::u16string source;
    // The unmarked b keeps neighbouring marks of the same colour from forming one box, so ten
    // marks mean ten draws.
    for (int32_t k = 0; k < 10; ++k)
        source += u"<mark=#FF000080>a</mark>b";
    counting->Lay(source);
    EXPECT_EQ(10, counting->highlights);
    const Fontrix::FNX_MeshInfo& mesh = (*counting->m_textInfo->meshInfo)[0];
    const int32_t first = (*counting->m_materialReferences)[0].referenceCount * 4;
    EXPECT_EQ(int64_t(first + 10 * 4), mesh.vertices->Length());
    // The flag is down again after the build. The direct call below therefore runs outside the
    // pass and has to make its own room.
    EXPECT_FALSE(counting->m_drawingDecorations);
    // Outside the pass a line decoration grows the buffer to exactly the line it writes.
    int32_t index = int32_t(mesh.vertices->Length()) + 8;
    // The line starts 8 vertices past the end, and the call moves index behind what it wrote. From
    // a length of 120 it starts at 128 and, with 12 vertices, index and length both end at 140.
    counting->AppendLineDecoration(Vector3{0, 0, 0}, Vector3{30, 0, 0}, &index, 1.0f, 1.0f, 1.0f, 1.0f,
        LudexEngine::Color32{255, 255, 255, 255});
    EXPECT_EQ(int64_t(index), mesh.vertices->Length());
}

TEST_F(FontrixLayoutTest, ArbitraryTaggedTextKeepsToTheRecordsInEveryMode)
{
    // Closing tags without an opening one, a lone '<' and a word longer than most of the margins
    // are in the list on purpose, as the pieces are joined in any order.
    const char16_t* pieces[] = {u"a", u"Wo", u" ", u"\n", u"\r", u"\t", u"\u00AD", u"\u00A0", u"-", u"<b>", u"</b>",
        u"<u>", u"</u>", u"<s>", u"<mark=#FF000080>", u"</mark>", u"<size=200%>", u"<size=10>", u"</size>", u"<sub>",
        u"</sub>", u"<line-height=5>", u"<indent=30>", u"<nobr>", u"</nobr>", u"<cspace=-8>", u"<voffset=40>",
        u"<align=justified>", u"<align=right>", u"<mspace=12>", u"<rotate=30>", u"<page>", u"<", u"xxxxxxxxxxxx",
        u"\u2026"};
    // The seed is fixed, so a failing round fails again in the next run. An added or removed call
    // of next changes every later round.
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        // Returns bits 16 to 30, a value from 0 to 32767. The low bits of such a generator repeat
        // after a few steps, which would make the choices by remainder regular.
        return (seed >> 16) & 0x7FFF;
    };
    const float a = reference.Advance('a');
    for (int32_t round = 0; round < 1000; ++round)
    {
        std::u16string source;
        const uint32_t length = 1 + next() % 24;
        for (uint32_t k = 0; k < length; ++k)
            source += pieces[next() % (sizeof(pieces) / sizeof(pieces[0]))];
        text->m_overflowMode = int32_t(next() % 7);
        text->m_wordWrap = (next() & 1) != 0;
        text->m_autoSize = (next() % 4) == 0;
        text->m_autoSizeMin = 6.0f;
        text->m_autoSizeMax = 30.0f;
        // The bounds, the font size and the width reduction are set anew each round, so a round
        // does not depend on where the size search of the one before stopped.
        text->m_autoSizeLowerBound = 6.0f;
        text->m_autoSizeUpperBound = 30.0f;
        text->m_fontSize = text->m_autoSize ? 30.0f : 24.0f;
        text->m_charWidthReduction = 0.0f;
        text->m_characterWidthAdjustment = float(next() % 3) * 5.0f;
        // Widths of 1 to 12 letters and heights of 1 to 8 letter widths, so some rounds have no
        // room even for one enlarged character.
        text->m_marginWidth = a * float(1 + next() % 12);
        text->m_marginHeight = a * float(1 + next() % 8);
        text->m_pageToDisplay = int32_t(1 + next() % 3);
        text->m_isTruncated = false;
        // Each UTF-16 unit is cut to one byte, so the trace shows tags and ASCII letters correctly
        // but other characters as something else.
        SCOPED_TRACE(std::string(source.begin(), source.end()) + " mode " + std::to_string(text->m_overflowMode));
        try
        {
            text->Lay(source);
        }
        catch (const ostrel::ManagedException& e)
        {
            auto* ex = static_cast<System::Exception*>(e.Get());
            FAIL() << Fontrix::FNX_AsciiName(ex->get_Message());
        }
        const Fontrix::FNX_TextInfo* info = text->m_textInfo;
        // The counts may not exceed the arrays that hold the records. This comes first because the
        // loop below indexes by the count.
        ASSERT_LE(info->characterCount, int32_t(info->characterInfo->Length()));
        ASSERT_LE(info->lineCount, int32_t(info->lineInfo->Length()));
        for (int32_t i = 0; i < info->characterCount; ++i)
        {
            const FNX_CharacterInfo& r = text->Record(i);
            // An infinity or NaN from a division by zero, for instance while spreading a line,
            // would spread to every later position without raising an exception.
            ASSERT_TRUE(std::isfinite(r.vertex0.position.x) && std::isfinite(r.vertex2.position.y)) << i;
            ASSERT_TRUE(std::isfinite(r.vertex0.uv2.x)) << i;
        }
    }
}

TEST_F(FontrixLayoutTest, JustifiedLinesSpreadToTheWidthButTheLastAndFedLinesDoNot)
{
    const float a = reference.Advance('a');
    // Three words, six letters and two spaces, fit into nine letter widths, but four do not. The
    // lines are therefore "aa aa aa", "aa aa" with the line feed, and "aa aa".
    const float width = a * 9.0f;
    text->m_wordWrap = true;
    text->m_marginWidth = width;
    for (int32_t alignment : {2056, 2064})  // justified, flush
    {
        text->m_alignment = alignment;
        text->Lay(u"aa aa aa aa aa\naa aa");
        ASSERT_EQ(3, text->m_textInfo->lineCount);
        const Fontrix::FNX_LineInfo& first = text->Line(0);
        ExpectQuad(0, Quad('a', 0.0f, 0.0f));
        EXPECT_NEAR(width, text->Record(first.lastVisibleCharacterIndex).xAdvance, 0.01f) << "spread to the width";
        const Fontrix::FNX_LineInfo& fed = text->Line(1);  // ends with the line feed
        const float fedEnd = text->Record(fed.lastVisibleCharacterIndex).xAdvance;
        const Fontrix::FNX_LineInfo& last = text->Line(2);
        const float lastEnd = text->Record(last.lastVisibleCharacterIndex).xAdvance;
        if (alignment == 2056)
        {
            // More than one letter short of the margin: the line feed keeps this line at its
            // natural width, although it has a space that could be stretched.
            EXPECT_LT(fedEnd, width - a);
            EXPECT_NEAR(a * 4.0f + reference.Advance(' '), lastEnd, 0.01f) << "the last line keeps its advances";
        }
        else
        {
            EXPECT_NEAR(width, fedEnd, 0.01f) << "flush spreads every line";
            EXPECT_NEAR(width, lastEnd, 0.01f);
        }
    }

    // A spread line whose only visible character is its first keeps its other records in place.
    text->m_alignment = 2064;
    // With one visible character there is no gap to share the free width among. Dividing by that
    // zero would give the records positions that are not finite.
    text->Lay(u"a\r");
    for (int32_t i = 0; i < text->m_textInfo->characterCount; ++i)
        EXPECT_TRUE(std::isfinite(text->Record(i).bottomLeft.x)) << i;
}

TEST_F(FontrixLayoutTest, SoftHyphensTabsHiddenCharactersAndLateTallGlyphs)
{
    const float a = reference.Advance('a');
    const float ascent = Face(&LudexEngine::TextCore::FaceInfo::ascentLine);
    const float lineHeight = Face(&LudexEngine::TextCore::FaceInfo::lineHeight);

    // A soft hyphen chosen as the break is drawn as a hyphen at the end of the line.
    text->m_wordWrap = true;
    // Room for three letters and a hyphen but not for a fourth letter, so the soft hyphen in
    // record 3 is the only possible break and the next line starts at record 4.
    text->m_marginWidth = a * 3.0f + reference.Advance('-') + 0.5f;
    text->Lay(u"aaa\u00ADaaa");
    // The flag is also raised when a soft hyphen is turned into a visible one, not only when text
    // is cut.
    EXPECT_TRUE(text->m_isTruncated);
    EXPECT_EQ(u'-', text->Record(3).character);
    EXPECT_TRUE(text->Record(3).isVisible);
    ASSERT_EQ(2, text->m_textInfo->lineCount);
    EXPECT_EQ(4, text->Line(1).firstCharacterIndex);
    text->m_marginWidth = 10000.0f;
    text->Lay(u"aa\u00ADaa");
    EXPECT_NEAR(a * 2.0f, text->Record(3).origin, 0.001f) << "an unused soft hyphen takes no room";

    // Tab stops: the next multiple of the step, a stop at the pen not counting.
    const float step = font->m_faceInfo.tabWidth * float(font->m_tabMultiple);
    // If the step were narrower than a, the first tab would reach a later stop and the multiples
    // below would be wrong.
    ASSERT_GT(step, a);
    text->Lay(u"a\tb\t\tb");
    EXPECT_NEAR(step, text->Record(2).origin, 0.001f);
    // The first tab puts b at one step. The next tab goes to two steps, and the one after it,
    // already on a stop, moves on to three.
    EXPECT_NEAR(step * 3.0f, text->Record(5).origin, 0.001f);

    // Characters before the first visible one take no room and become invisible zero-width spaces.
    text->m_firstVisibleCharacter = 3;
    text->Lay(u"abcdef");
    for (int32_t i : {0, 1, 2})
    {
        EXPECT_EQ(u'\u200B', text->Record(i).character);
        EXPECT_FALSE(text->Record(i).isVisible);
    }
    ExpectQuad(3, Quad('d', 0.0f, 0.0f));
    // The setting stays on the component, so it is cleared before the next texts are laid out.
    text->m_firstVisibleCharacter = 0;

    // A taller glyph late on a later line lowers the characters already placed on it.
    text->Lay(u"a\na<size=48>b");
    // The second line would normally stand one line height down. The glyph of size 48 reaches
    // twice the ascent, so the line drops by one more ascent. With a line height of 28 and an
    // ascent of 22 the baseline is at -50, for the a placed earlier as well.
    const float lowered = -(lineHeight + ascent);
    EXPECT_FLOAT_EQ(lowered, text->Record(2).baseLine);
    EXPECT_FLOAT_EQ(lowered, text->Record(3).baseLine);
    ExpectQuad(2, Quad('a', 0.0f, lowered));

    // In page mode the page keeps the lowest element descender, which the lowering leaves alone.
    const float descent = Face(&LudexEngine::TextCore::FaceInfo::descentLine);
    text->m_overflowMode = 5;
    text->m_marginHeight = 10000.0f;
    text->Lay(u"a\na<size=48>b");
    ASSERT_EQ(1, text->m_textInfo->pageCount);
    EXPECT_FLOAT_EQ(lowered, text->Record(3).baseLine);
    // Twice the descent because the b is twice the asset's size. Neither the line height nor the
    // lowering is part of the expected value.
    EXPECT_FLOAT_EQ(descent * 2.0f, (*text->m_textInfo->pageInfo)[0].descender);
    text->m_overflowMode = 0;
}

TEST_F(FontrixLayoutTest, AtlasCoordinatesGradientsAndVerticalAnchors)
{
    const float ascent = Face(&LudexEngine::TextCore::FaceInfo::ascentLine);
    const float descent = Face(&LudexEngine::TextCore::FaceInfo::descentLine);
    text->m_useVertexGradient = true;
    // Each corner has its own dominant channel, so a mix-up shows. The gradient is given row by
    // row from the top, while the vertices run bottom left, top left, top right, bottom right.
    text->m_vertexGradient = Fontrix::FNX_VertexGradient{Color{1, 0, 0, 1}, Color{0, 1, 0, 1}, Color{0, 0, 1, 1},
        Color{1, 1, 1, 0.5f}};  // top left, top right, bottom left, bottom right
    text->Lay(u"a");
    const FNX_CharacterInfo& r = text->Record(0);
    const LudexEngine::TextCore::GlyphRect rect =
        static_cast<Fontrix::FNX_TextElement*>(r.textElement)->m_glyph->glyphRect;
    // Texture coordinates cover the glyph's rectangle grown by the padding, in atlas pixels
    // divided by the atlas size. With x 10, padding 2 and width 256 the left edge is 8 / 256 =
    // 0.03125.
    const float w = float(font->m_atlasWidth), h = float(font->m_atlasHeight), p = text->m_padding;
    EXPECT_FLOAT_EQ((float(rect.x) - p) / w, r.vertex0.uv.x);
    EXPECT_FLOAT_EQ((float(rect.y) - p) / h, r.vertex0.uv.y);
    EXPECT_FLOAT_EQ((float(rect.y + rect.height) + p) / h, r.vertex1.uv.y);
    EXPECT_FLOAT_EQ((float(rect.x + rect.width) + p) / w, r.vertex2.uv.x);
    EXPECT_EQ(255, r.vertex0.color.b);  // bottom left
    EXPECT_EQ(255, r.vertex1.color.r);  // top left
    EXPECT_EQ(255, r.vertex2.color.g);  // top right
    // 0.5 * 255 is 127.5 and the fraction is dropped, not rounded up to 128.
    EXPECT_EQ(127, r.vertex3.color.a);  // bottom right
    text->m_useVertexGradient = false;

    // The rectangle from (0, -100) to (200, 0), margins 10 left, 5 top, 0 right, 7 bottom.
    auto* corners = text->m_rectTransformCorners.Get();
    (*corners)[0] = Vector3{0, -100, 0};
    (*corners)[1] = Vector3{0, 0, 0};
    (*corners)[2] = Vector3{200, 0, 0};
    (*corners)[3] = Vector3{200, -100, 0};
    text->m_margin = LudexEngine::Vector4{10, 5, 0, 7};
    // With ascent 22 and descent -6 the baselines are 0 - 22 - 5 = -27 for the top, -100 + 6 + 7 =
    // -87 for the bottom and -57 for the middle, halfway between the two. The last case puts the
    // baseline itself at half the height and ignores the top and bottom margins.
    struct Case
    {
        int32_t alignment;
        float baseline;
    } cases[] = {
        {257, 0.0f - ascent - 5.0f},
        {1025, -100.0f - descent + 7.0f},
        {513, -50.0f - (ascent + 5.0f + descent - 7.0f) / 2.0f},
        {2049, -50.0f},
    };
    for (const Case& c : cases)
    {
        text->m_alignment = c.alignment;
        text->Lay(u"a");
        EXPECT_NEAR(c.baseline, text->Record(0).baseLine, 0.001f) << c.alignment;
        EXPECT_NEAR(10.0f, text->Record(0).origin, 0.001f) << c.alignment;
    }
}

TEST(FontrixCharClasses, LettersPunctuationAndCaseFollowTheUnicodeCategories)
{
    // A character without a single counterpart has its own code as upperForm or lowerForm. The
    // category flags and the mappings are separate columns because one does not follow from the
    // other: U+1C5 is neither lower nor upper but maps in both directions.
    struct Case
    {
        int32_t c;
        bool letterOrDigit, punctuation, lower, upper;
        int32_t upperForm, lowerForm;
    } cases[] = {
        {'a', true, false, true, false, 'A', 'a'},
        {'Q', true, false, false, true, 'Q', 'q'},
        {'7', true, false, false, false, '7', '7'},
        {'$', false, false, false, false, '$', '$'},
        {'!', false, true, false, false, '!', '!'},
        {0xFF, true, false, true, false, 0x178, 0xFF},    // y with diaeresis
        {0x101, true, false, true, false, 0x100, 0x101},  // Latin Extended-A
        {0x3C2, true, false, true, false, 0x3A3, 0x3C2},  // final sigma
        {0x3AC, true, false, true, false, 0x386, 0x3AC},  // Greek with tonos
        {0x531, true, false, false, true, 0x531, 0x561},  // Armenian
        {0x1EA1, true, false, true, false, 0x1EA0, 0x1EA1},
        {0x130, true, false, false, true, 0x130, 'i'},
        {0xDF, true, false, true, false, 0xDF, 0xDF},          // lower case without a single upper form
        {0x1C5, true, false, false, false, 0x1C4, 0x1C6},      // title case
        {0x5D0, true, false, false, false, 0x5D0, 0x5D0},      // Hebrew letter
        {0x663, true, false, false, false, 0x663, 0x663},      // Arabic-Indic digit
        {0x2160, false, false, false, false, 0x2160, 0x2170},  // a letter number is no capital but maps
        {0x964, false, true, false, false, 0x964, 0x964},      // Devanagari danda
        {0xFF01, false, true, false, false, 0xFF01, 0xFF01},   // fullwidth exclamation mark
        {0x2044, false, false, false, false, 0x2044, 0x2044},  // fraction slash is a math symbol
        {0x20000, true, false, false, false, 0x20000, 0x20000},
        {0x10400, true, false, false, false, 0x10400, 0x10400},  // case beyond one UTF-16 unit is left alone
        {-1, false, false, false, false, -1, -1},
    };
    for (const Case& c : cases)
    {
        // The code is printed in hexadecimal so that a failure can be found in the table. The
        // value -1 appears there as ffffffff.
        EXPECT_EQ(c.letterOrDigit, Fontrix::FNX_IsLetterOrDigit(c.c)) << std::hex << c.c;
        EXPECT_EQ(c.punctuation, Fontrix::FNX_IsPunctuation(c.c)) << std::hex << c.c;
        EXPECT_EQ(c.lower, Fontrix::FNX_IsLower(c.c)) << std::hex << c.c;
        EXPECT_EQ(c.upper, Fontrix::FNX_IsUpper(c.c)) << std::hex << c.c;
        EXPECT_EQ(c.upperForm, Fontrix::FNX_ToUpper(c.c)) << std::hex << c.c;
        EXPECT_EQ(c.lowerForm, Fontrix::FNX_ToLower(c.c)) << std::hex << c.c;
    }
}

TEST_F(FontrixLayoutTest, CaseStylesConvertBeyondBasicLatinAndSmallCapsTheLowerCase)
{
    // The asset needs the converted forms as well as the source characters, since the glyph drawn
    // is that of the converted one. The string is a named local so that its c_str() stays valid
    // while the asset is built.
    const std::u32string characters = std::u32string(kCharacters) + U"\u00DF\u00FF\u0178\u0101\u0100\u03C2\u03A3A";
    // Replaces the fixture's font too, so that Face and the component refer to the same asset.
    font = FontrixFuzz::DejaVuAsset("DejaVuSans.ttf", characters.c_str());
    ASSERT_NE(nullptr, font);
    FontrixFuzz::UseFont(text, font);
    // This style turns letters into capitals. U+00DF has no single capital and stays as it is, so
    // it is expected unchanged at the end.
    text->m_fontStyle = 16;
    text->Lay(u"\u00FF\u0101\u03C2\u00DF");
    const std::u16string upper = u"\u0178\u0100\u03A3\u00DF";
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(upper[size_t(i)], text->Record(i).character) << i;

    // Small caps shrinks every lower-case letter, also one that keeps its own form.
    text->m_fontStyle = 32;
    text->Lay(u"\u00DF\u0100a");
    EXPECT_EQ(u'\u00DF', text->Record(0).character);
    // The capital in record 1 keeps the full size and serves as the measure. U+00DF looks the same
    // before and after conversion, so the shrinking has to follow from the letter being lower case
    // and not from its having changed.
    EXPECT_FLOAT_EQ(0.8f * text->Record(1).scale, text->Record(0).scale);
    EXPECT_FLOAT_EQ(text->Record(0).scale, text->Record(2).scale);
}

// The preferred-size pass lets a justified line run 5 % past the area before it wraps, and a soft hyphen
// chosen as the break becomes a visible hyphen that the repeated pass measures.
TEST_F(FontrixLayoutTest, PreferredSizesAllowJustifiedLinesAndShowSoftHyphens)
{
    // Measures without a layout, so no character records are made for the text. What the pass
    // changed has to be read from m_inputBuffer.
    auto measure = [&](const std::u16string& source, float areaWidth) {
        text->m_inputBuffer = FontrixFuzz::InputBuffer(source);
        text->m_measuring = true;
        text->ResolveTextElements(text->m_inputBuffer, true);
        return text->MeasurePreferred(LudexEngine::Vector2{areaWidth, 32767.0f}, true);
    };
    auto rounded = [](float v) { return std::trunc(v * 100.0f + 1.0f) / 100.0f; };
    const float a = reference.Advance('a'), b = reference.Advance('b'), hyphen = reference.Advance('-');
    const float line = Face(&LudexEngine::TextCore::FaceInfo::ascentLine) -
        Face(&LudexEngine::TextCore::FaceInfo::descentLine);
    // Two line heights plus the gap between them, where the gap is the baseline distance minus one
    // line. With 28 for a line and 30 for the baseline distance that is 56 + 2 = 58.
    const float twoLines = 2.0f * line + Face(&LudexEngine::TextCore::FaceInfo::lineHeight) - line;
    const float whole = 3.0f * a + reference.Advance(' ') + 3.0f * b;
    text->m_wordWrap = true;
    struct Case
    {
        int32_t alignment;
        float height;
    } cases[] = {{0x101, twoLines}, {0x108, line}, {0x110, line}};  // left wraps; justified and flush do not
    for (const Case& c : cases)
    {
        text->m_alignment = c.alignment;
        // The area is about 3 % too narrow for the text. Widened by 5 % it becomes 1.05 / 1.03 =
        // 1.019 times the text, so the line fits when justified or flush, while left-aligned text
        // gets no allowance and wraps.
        const LudexEngine::Vector2 size = measure(u"aaa bbb", whole / 1.03f);
        EXPECT_NEAR(rounded(whole), size.x, 0.011f) << c.alignment;
        EXPECT_NEAR(rounded(c.height), size.y, 0.011f) << c.alignment;
    }

    text->m_alignment = 0x101;
    // The area holds the three a and a hyphen with one pixel to spare, so the break has to fall at
    // the soft hyphen.
    const LudexEngine::Vector2 size = measure(u"aaa\u00ADbbb", 3.0f * a + hyphen + 1.0f);
    EXPECT_TRUE(text->m_isTruncated);
    // The replacement is written into the input buffer, in the slot of the soft hyphen, so the
    // pass that follows measures an ordinary hyphen with its full advance.
    EXPECT_EQ(u'-', (*text->m_inputBuffer)[3].unicode);
    EXPECT_NEAR(rounded(3.0f * a + hyphen + 3.0f * b), size.x, 0.011f) << "the hyphen's line plus the last";
    EXPECT_NEAR(rounded(twoLines), size.y, 0.011f);
}
