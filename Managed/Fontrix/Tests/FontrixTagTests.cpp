// The rich-text tag parser: which tags are recognised (the rest print as text), what each kind does to
// the layout state, and how the stacks nest and close.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Managed/Fontrix/FontrixText.h"
#include "Managed/Fontrix/Tests/FontrixInputFuzzInput.h"
#include "Managed/Fontrix/Tests/FontrixTagValueFuzzInput.h"
#include "Managed/LudexEngine.UI/Tests/UiEventTestSupport.h"
#include "Testing/FuzzSupport.h"

using Fontrix::FNX_Text;
using LudexEngine::Color32;

namespace
{
    // What one printed character saw.
    struct Seen
    {
        char16_t c;
        Color32 color;
        // A bit mask. In these tests bold is 1, italic 2, underline 4, uppercase 16, strikethrough
        // 64, superscript 128 and subscript 256.
        int32_t style;
        int32_t weight;
        float size;
    };

    // Drives the tag parser directly on a text component, without a layout around it. Pass returns
    // what each printed character saw and leaves the final state in the component, so a test can
    // check either the returned list or the fields of text.
    class FontrixTagTest : public UiEventTests::UiEventTest
    {
    protected:
        void SetUp() override
        {
            UiEventTest::SetUp();
            if (IsSkipped())
                return;
            text = ostrel::New<FontrixFuzz::QuietText>();
        }

        // A pass over the text as the layout runs it: tags apply where they stand, everything else
        // prints and advances the character count.
        std::vector<Seen> Pass(const std::u16string& source)
        {
            // This resets what tags change but not the component's own settings: m_fontStyle,
            // m_marginWidth, m_overflowMode, m_measuring and m_textInfo last from one pass to the
            // next, so a test that changes one has to restore it if a later pass depends on it.
            FontrixFuzz::ResetTagState(text);
            // One entry for each UTF-16 unit and a zero entry at the end, which stops the loop
            // below.
            auto* buffer = FontrixFuzz::InputBuffer(source);
            std::vector<Seen> seen;
            for (int32_t i = 0; (*buffer)[i].unicode != 0; ++i)
            {
                const int32_t c = (*buffer)[i].unicode;
                int32_t end = 0;
                text->m_tagEffectsEnabled = true;
                // A refused tag prints its '<' and the scan goes on with the next unit, so a good
                // tag inside a bad one still counts: "<b<i>x" prints "<bx".
                if (c == '<' && text->ParseRichTextTag(buffer, i + 1, &end))
                {
                    // end is the position of the closing '>', and the loop's own increment steps
                    // past it.
                    i = end;
                    continue;
                }
                text->m_tagEffectsEnabled = false;
                seen.push_back(Seen{char16_t(c), text->m_tagColor, text->m_styleInEffect, text->m_weightInEffect,
                    text->m_currentFontSize});
                // Tags that record character positions, such as links, depend on this count. It
                // must rise for printed characters and not for tags.
                ++text->m_characterCount;
            }
            return seen;
        }
        std::u16string Printed(const std::u16string& source)
        {
            std::u16string out;
            for (const Seen& s : Pass(source))
                out += s.c;
            return out;
        }
        // Keeps the low byte of each unit, which is enough for the ASCII sources used here and
        // makes failures readable.
        static std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

        FontrixFuzz::QuietText* text = nullptr;
    };

    bool SameColor(Color32 a, Color32 b)
    {
        return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
    }
}

// Compares the printed characters alone. A tag that is recognised but has no visible effect
// therefore looks the same as one that works, and the tests below check the effects.
TEST_F(FontrixTagTest, KnownTagsVanishAndBadOnesPrint)
{
    // The refused tag has to come back whole: two brackets, 129 letters and the "x" make 132
    // units.
    const std::u16string longTag = u"<" + std::u16string(129, u'a') + u">x";
    struct Case
    {
        // Near misses stand side by side. "<B>" is accepted but "<Bold>" and "<Color=red>" are
        // not. An empty size is refused, while letters parse as size 0. A mark's padding needs
        // four numbers. A hex colour of seven digits is no colour, so it prints.
        std::u16string source;
        std::u16string printed;
    } cases[] = {
        {u"<b>x</b>", u"x"},
        {u"<B>x</B>", u"x"},
        {u"<b >x", u"x"},  // a space after the name leaves an empty second record
        {u"<b  >x", u"<b  >x"},
        {u"<Bold>x", u"<Bold>x"},
        {u"<Color=red>x", u"<Color=red>x"},
        {u"<b", u"<b"},
        {u"<b<i>x", u"<bx"},
        {longTag, longTag},
        {u"<size=>x", u"<size=>x"},
        {u"<size=abc>x", u"x"},
        {u"<color=\"#FF0000\">x", u"<color=\"#FF0000\">x"},
        {u"<color=#FF0000 >x", u"<color=#FF0000 >x"},
        {u"<color=pink>x", u"<color=pink>x"},
        {u"<alpha=#F>x", u"<alpha=#F>x"},
        {u"<line-height=0>x", u"<line-height=0>x"},
        {u"<align=middle>x", u"<align=middle>x"},
        {u"<width=2em>x", u"<width=2em>x"},
        {u"<cspace=10%>x", u"<cspace=10%>x"},
        {u"<margin=wide>x", u"<margin=wide>x"},
        {u"<mark=#FF0 padding=1,2,3>x", u"<mark=#FF0 padding=1,2,3>x"},
        {u"<mark=#FF0 padding=1,2,3,4>x", u"x"},
        {u"<u color=#00FF00  >x</u>", u"x"},
        {u"<u color=#00FF00  b >x", u"<u color=#00FF00  b >x"},
        {u"<font=Missing>x", u"<font=Missing>x"},
        {u"<sprite=1>x", u"<sprite=1>x"},  // no sprite asset
        {u"<noparse><b></noparse>x", u"<b>x"},
        {u"</noparse>x", u"x"},
        {u"<page>x", u"x"},
        {u"<table width=50%><tr><td align=left>x</td></tr></table></a>", u"x"},
        {u"<a b c d e f g h i>x", u"<a b c d e f g h i>x"},
        {u"<font-weight=450>x", u"x"},
        {u"<#F00>x<#FF00>y<#FF0000F>", u"xy<#FF0000F>"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Narrow(c.printed), Narrow(Printed(c.source))) << Narrow(c.source);
    }
}

// The component's size is 36, so +10 gives 46, 50% gives 18 and 2em gives 72. A letter inside a
// number is passed over, which makes "1a0" 10, and a value without digits gives 0.
TEST_F(FontrixTagTest, SizesConvertByUnit)
{
    struct Case
    {
        const char16_t* source;
        float size;
    } cases[] = {
        {u"<size=+10>x", 46.0f},
        {u"<size=-10>x", 26.0f},
        {u"<size=50%>x", 18.0f},
        {u"<size=2em>x", 72.0f},
        {u"<size=20px>x", 20.0f},
        {u"<size=1a0>x", 10.0f},
        {u"<size=abc>x", 0.0f},
    };
    for (const Case& c : cases)
    {
        const std::vector<Seen> seen = Pass(c.source);
        ASSERT_EQ(1u, seen.size()) << Narrow(c.source);
        EXPECT_FLOAT_EQ(c.size, seen[0].size) << Narrow(c.source);
    }
}

// Short forms double each digit, so #F00 is 255, 0, 0. With four digits the last one is alpha,
// which makes #FF00 yellow with alpha 0. An alpha tag replaces the alpha of the current colour and
// leaves the rest alone.
TEST_F(FontrixTagTest, ColoursParseInEveryForm)
{
    struct Case
    {
        const char16_t* source;
        Color32 color;
    } cases[] = {
        {u"<color=#F00>x", {255, 0, 0, 255}},
        {u"<color=#FF0000>x", {255, 0, 0, 255}},
        {u"<color=#FF000080>x", {255, 0, 0, 128}},
        {u"<color=#FF00>x", {255, 255, 0, 0}},
        {u"<#F00>x", {255, 0, 0, 255}},
        {u"<#FF000080>x", {255, 0, 0, 128}},
        {u"<color=yellow>x", {255, 235, 4, 255}},
        {u"<color=purple>x", {160, 32, 240, 255}},
        {u"<color=blue><alpha=#80>x", {0, 0, 255, 128}},
    };
    for (const Case& c : cases)
    {
        const std::vector<Seen> seen = Pass(c.source);
        ASSERT_EQ(1u, seen.size()) << Narrow(c.source);
        EXPECT_TRUE(SameColor(c.color, seen[0].color))
            << Narrow(c.source) << ": " << int(seen[0].color.r) << "," << int(seen[0].color.g) << ","
            << int(seen[0].color.b) << "," << int(seen[0].color.a);
    }
}

TEST_F(FontrixTagTest, StacksNestAndNeverLoseTheirDefault)
{
    const Color32 red{255, 0, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255};
    // The third closing tag has no opening left to match, and "e" still gets the default white.
    const std::vector<Seen> seen = Pass(u"<color=red>a<color=blue>b</color>c</color>d</color>e");
    ASSERT_EQ(5u, seen.size());
    const Color32 expected[] = {red, blue, red, white, white};
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_TRUE(SameColor(expected[i], seen[i].color)) << i;

    // Sixteen levels are stored: the default and 15 sizes. The sixteenth size applies unstored, so its
    // close restores the level one further out.
    std::u16string numbered;
    // Opens sizes 1 to 16 without closing any, one more than the stack can store above its
    // default.
    for (int level = 1; level <= 16; ++level)
    {
        const std::string digits = std::to_string(level);
        numbered += u"<size=" + std::u16string(digits.begin(), digits.end()) + u">";
    }
    // "a" has size 16. The first close removes 15, the last stored size, and uncovers 14 for "b";
    // the second uncovers 13 for "c".
    const std::vector<Seen> sizes = Pass(numbered + u"a</size>b</size>c");
    ASSERT_EQ(3u, sizes.size());
    EXPECT_EQ(16.0f, sizes[0].size);
    EXPECT_EQ(14.0f, sizes[1].size);
    EXPECT_EQ(13.0f, sizes[2].size);
}

TEST_F(FontrixTagTest, StylesCountTheirOpeningsAndKeepTheComponentStyle)
{
    // Two openings of bold need two closings, so "b" is still bold after the first one. Uppercase
    // and allcaps share a bit, and either name closes the other.
    const std::vector<Seen> seen = Pass(u"<b><b>a</b>b</b>c<i><u><s>d</s></u></i><uppercase>e</allcaps>f");
    ASSERT_EQ(6u, seen.size());
    const int32_t styles[] = {1, 1, 0, 2 | 4 | 64, 16, 0};
    const int32_t weights[] = {700, 700, 400, 400, 400, 400};
    for (size_t i = 0; i < seen.size(); ++i)
    {
        EXPECT_EQ(styles[i], seen[i].style) << i;
        EXPECT_EQ(weights[i], seen[i].weight) << i;
    }

    // Bold now belongs to the component. A closing tag without an opening must not take it away.
    text->m_fontStyle = 1;
    const std::vector<Seen> own = Pass(u"a</b>b");
    ASSERT_EQ(2u, own.size());
    EXPECT_EQ(1, own[1].style & 1);

    // The reset at the start of a pass reads m_fontStyle, so leaving it bold would start the next
    // pass at weight 700 and not 400.
    text->m_fontStyle = 0;
    // An invalid weight is still stacked, so its close restores the weight before it.
    const std::vector<Seen> weight = Pass(u"<font-weight=300>a<font-weight=450>b</font-weight>c</font-weight>d");
    ASSERT_EQ(4u, weight.size());
    EXPECT_EQ(300, weight[0].weight);
    EXPECT_EQ(300, weight[1].weight);
    EXPECT_EQ(300, weight[2].weight);
    EXPECT_EQ(400, weight[3].weight);
}

TEST_F(FontrixTagTest, DecorationColoursTakeTheTagAlpha)
{
    // The underline is given without alpha and takes the tag's 0x80, which is 128. The
    // strikethrough has no colour and takes the text's white with that alpha. The highlight brings
    // its own 0x40, which stays at 64.
    Pass(u"<alpha=#80><u color=#00FF00>a<s>b<mark=#FFFF0040>c");
    EXPECT_TRUE(SameColor(Color32{0, 255, 0, 128}, text->m_underlineColor));
    EXPECT_TRUE(SameColor(Color32{255, 255, 255, 128}, text->m_strikethroughColor));
    EXPECT_TRUE(SameColor(Color32{255, 255, 0, 64}, text->m_highlightColor));
    // A new pass starts at full alpha again, and closing the underline returns its colour to the
    // text's.
    Pass(u"<u color=#00FF00>a</u>b");
    EXPECT_TRUE(SameColor(Color32{255, 255, 255, 255}, text->m_underlineColor));
    EXPECT_EQ(0, text->m_styleInEffect);
}

TEST_F(FontrixTagTest, DistancesConvertByUnitAndMarginWidth)
{
    // The base for percentages, kept through all the passes of this test.
    text->m_marginWidth = 200.0f;
    struct Case
    {
        const char16_t* source;
        // A pointer to a member lets one table check a different field in each row.
        float FNX_Text::*field;
        // Pixels and ems are scaled by 0.1: 2em is 2 * 36 * 0.1 = 7.2. Percentages are not: 10% of
        // 200 is 20. After a width of 50% a margin counts from the narrower 100, so 10% is 10. A
        // negative margin leaves 0, and -1 means that no width is set.
        float value;
    } cases[] = {
        {u"<pos=50%>", &FNX_Text::m_penX, 100.0f},
        {u"<pos=30>", &FNX_Text::m_penX, 3.0f},  // 3-D, not orthographic: pixels x 0.1
        {u"<space=2em>", &FNX_Text::m_penX, 7.2f},
        {u"<indent=10%>", &FNX_Text::m_tagIndent, 20.0f},
        {u"<indent=10%>", &FNX_Text::m_penX, 20.0f},
        {u"<margin=10%>", &FNX_Text::m_tagMarginRight, 20.0f},
        {u"<margin=-5>", &FNX_Text::m_tagMarginLeft, 0.0f},
        {u"<margin left=5 right=10%>", &FNX_Text::m_tagMarginLeft, 0.5f},
        {u"<margin left=5 right=10%>", &FNX_Text::m_tagMarginRight, 20.0f},
        {u"<width=50%><margin=10%>", &FNX_Text::m_tagMarginLeft, 10.0f},
        {u"<width=50%></width>", &FNX_Text::m_tagWidth, -1.0f},
        {u"<voffset=1em>", &FNX_Text::m_baselineShift, 3.6f},
        {u"<cspace=5>", &FNX_Text::m_tagCharacterSpacing, 0.5f},
        {u"<line-height=20>", &FNX_Text::m_lineHeightOverride, 2.0f},
    };
    for (const Case& c : cases)
    {
        Pass(c.source);
        EXPECT_NEAR(c.value, text->*c.field, 1e-5f) << Narrow(c.source);
    }
    Pass(u"<align=right>a<align=flush>b</align>");
    // Closing the flush alignment uncovers the one before it, so this is the value that right
    // alignment set.
    EXPECT_EQ(516, text->m_lineAlignment);
    Pass(u"<page>");
    // The tag is recognised in other overflow modes too, but it starts a new page only in mode 5,
    // set next.
    EXPECT_EQ(0, text->m_pageNumber);
    text->m_overflowMode = 5;
    Pass(u"a<page>");
    EXPECT_EQ(1, text->m_pageNumber);
    EXPECT_TRUE(text->m_startsNewPage);
}

TEST_F(FontrixTagTest, LinksRecordTheirCharactersOnlyWhileLayingOut)
{
    // Link records are stored here, and Pass does not create it.
    text->m_textInfo = ostrel::New<Fontrix::FNX_TextInfo>();
    Pass(u"x<link=id>ab</link>c<link=open>d");
    // The second link is never closed, so it is not counted.
    ASSERT_EQ(1, text->m_textInfo->linkCount);
    const Fontrix::FNX_LinkInfo& link = (*text->m_textInfo->linkInfo)[0];
    // "x" is character 0, so the link covers characters 1 and 2. The tag itself takes up no
    // character positions.
    EXPECT_EQ(1, link.linkTextfirstCharacterIndex);
    EXPECT_EQ(2, link.linkTextLength);
    // The hash starts at 0 and for each character multiplies by 33 and then applies an exclusive
    // or: 33 * 105 = 3465, and with 100 that gives 3565.
    EXPECT_EQ(((33 * 'i') ^ 'd'), link.hashCode);
    EXPECT_EQ(7, link.linkIdFirstCharacterIndex);  // in the input buffer
    ASSERT_EQ(2, link.linkID->Length());
    EXPECT_EQ(u'i', (*link.linkID)[0]);

    // The reset in Pass leaves the link count alone, so it is cleared by hand before the measuring
    // pass.
    text->m_textInfo->linkCount = 0;
    text->m_measuring = true;
    Pass(u"<link=id>ab</link>");
    EXPECT_EQ(0, text->m_textInfo->linkCount);
}

TEST_F(FontrixTagTest, ArbitraryTagsKeepToTheBuffers)
{
    // A fixed seed gives the same random sequence on each run, so that a failure can be repeated.
    std::mt19937 random(200);
    for (const std::vector<uint8_t>& seed : FontrixFuzz::TagFuzzSeeds())
    {
        // The result is false when a recognised tag ends anywhere but at a '>' after its start, or
        // when the link count or the baseline stack outgrows its array. The unchanged seed runs
        // first.
        EXPECT_TRUE(FontrixFuzz::RunTagFuzz(text, seed.data(), seed.size()));
        for (int round = 0; round < 300; ++round)
        {
            // Each round starts from a copy of the seed, so mutations do not pile up from round to
            // round.
            std::vector<uint8_t> mutated = seed;
            fuzz_support::Mutate(mutated, random);
            // Starts as false, so a round that throws also fails the second expectation.
            bool kept = false;
            EXPECT_NO_THROW(kept = FontrixFuzz::RunTagFuzz(text, mutated.data(), mutated.size()));
            EXPECT_TRUE(kept);
        }
    }
}

TEST_F(FontrixTagTest, SuperscriptsShiftTheBaselineAndRestoreItNestedOrNot)
{
    // A font with round metrics and no glyphs, so that the expected shifts can be worked out by
    // hand.
    auto* font = LudexEngine::ScriptableObject::CreateInstanceFromType<Fontrix::FNX_FontAsset>();
    font->m_faceInfo.pointSize = 10;
    font->m_faceInfo.scale = 1.0f;
    font->m_faceInfo.superscriptSize = 0.5f;
    font->m_faceInfo.superscriptOffset = 10.0f;
    font->m_faceInfo.subscriptSize = 0.5f;
    font->m_faceInfo.subscriptOffset = -4.0f;
    text->m_currentFontAsset = font;
    text->m_orthographic = true;
    text->m_currentFontSize = 36.0f;
    // Needs the font, the orthographic switch and the size set above: 36 / 10 * 1 = 3.6.
    text->UpdateFontScale();
    ASSERT_FLOAT_EQ(3.6f, text->m_fontScale);
    struct Case
    {
        const char16_t* source;
        // The scale factor shrinks before the offset is applied: 10 * 3.6 * 0.5 = 18, and a nested
        // superscript adds 10 * 3.6 * 0.25 = 9 to reach 27. A closing tag of the other kind, or
        // one without an opening, changes nothing.
        float shift;
        float factor;
        int32_t style;
    } cases[] = {
        {u"<sup>a", 18.0f, 0.5f, 128},
        {u"<sup>a</sup>b", 0.0f, 1.0f, 0},
        {u"<sup>a<sup>b", 27.0f, 0.25f, 128},
        {u"<sup>a<sup>b</sup>c", 18.0f, 0.5f, 128},
        {u"<sub>a</sup>b", -7.2f, 0.5f, 256},
        {u"</sub>a", 0.0f, 1.0f, 0},
    };
    for (const Case& c : cases)
    {
        Pass(c.source);
        EXPECT_NEAR(c.shift, text->m_baselineShift, 1e-4f) << Narrow(c.source);
        EXPECT_FLOAT_EQ(c.factor, text->m_fontScaleFactor) << Narrow(c.source);
        EXPECT_EQ(c.style, text->m_styleInEffect) << Narrow(c.source);
    }
    // The font is destroyed after the last pass, as the component refers to it until then.
    LudexEngine::Object::DestroyImmediate(font);
}
