/*
 * Feeds markup to ParseRichText as UTF-16 units and checks the format changes, links and balance
 * result it returns. The helpers widen a plain string, run the parser and flatten its records into
 * text, so that a table row can state a whole result. One test covers tag positions and nesting,
 * the next the values inside tags, and the last very long malformed input. Positions are indices
 * into the source text with its tags included.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/TextRendering/RichText.h"

using namespace TextFormatting;

namespace
{
    struct ParsedMarkup
    {
        bool balanced;
        dynamic_array<FormatChange> changes;
        dynamic_array<LinkRange> links;
    };

    // Widens each char to one unit, so record positions equal string indices. This holds for the
    // ASCII literals used here; multi-byte text would not be decoded.
    ParsedMarkup ParseMarkup(const std::string& text)
    {
        std::vector<uint16_t> units(text.begin(), text.end());
        ParsedMarkup result;
        result.balanced = ParseRichText(units.data(), int32_t(units.size()), result.changes, result.links);
        return result;
    }

    // "start:length:flags" per record.
    std::string DescribeChanges(const ParsedMarkup& parsed)
    {
        std::string out;
        for (const FormatChange& c : parsed.changes)
            out += std::to_string(c.startIndex) + ":" + std::to_string(c.skipLength) + ":" + std::to_string(c.flags) +
                " ";
        return out;
    }

    // The records string must end in a space when it is not empty, because DescribeChanges writes
    // one after each record.
    struct MarkupCase
    {
        const char* text;
        bool balanced;
        const char* records;
    };
}

TEST(RichTextTests, TagTableNestingAndUnknownTags)
{
    // In the first row the opening tag starts at 0 and is 3 long, and the closing tag starts at 3
    // + 4 = 7 and is 4 long. A closing record repeats the flag plus 32768, giving 32769. The quad
    // has no closing tag, so its 13 units are followed by a zero-length closing record: 32768 + 32
    // + 8 = 32808.
    const MarkupCase cases[] = {
        {"<b>word</b>", true, "0:3:1 7:4:32769 "},
        {"<B>x</B><I>y</i>", true, "0:3:1 4:4:32769 8:3:2 12:4:32770 "},
        {"<br>line", true, ""},
        {"<b><i>x</b></i>", false, ""},
        {"<b>open", false, ""},
        {"x</b>", false, ""},
        {"<size=20>a</size><material=2>b</material>", true, "0:9:8 10:7:32776 17:12:16 30:11:32784 "},
        {"a<", true, ""},
        {"<colo", true, ""},
        {"<x>a", false, ""},
        {"<quad size=5>", true, "0:13:40 0:0:32808 "},
        {"<quad>x</quad>", false, ""},
        {"<color=red>c</color>", true, "0:11:4 12:8:32772 "},
        {"<unknown>plain</unknown>", true, ""},
    };
    for (const MarkupCase& c : cases)
    {
        const ParsedMarkup parsed = ParseMarkup(c.text);
        EXPECT_EQ(c.balanced, parsed.balanced) << c.text;
        EXPECT_EQ(c.records, DescribeChanges(parsed)) << c.text;
        // A failed parse must leave no partial results: the table expects empty records for these
        // rows, and the links are checked here.
        if (!c.balanced)
        {
            EXPECT_TRUE(parsed.links.empty()) << c.text;
        }
    }
}

TEST(RichTextTests, TagValues)
{
    struct ColorCase
    {
        const char* text;
        ColorRGBA32 color;
    };
    // Hex digits may include alpha, 80 being 128, and a three-digit form doubles each digit, so f
    // becomes 255. Names ignore case and quotes are optional. Unknown names and a five-digit value
    // give white.
    const ColorCase colors[] = {
        {"<color=\"#FF000080\">x</color>", ColorRGBA32(255, 0, 0, 128)},
        {"<color='blue'>x</color>", ColorRGBA32(0, 0, 255, 255)},
        {"<color=#0f0>x</color>", ColorRGBA32(0, 255, 0, 255)},
        {"<color=nosuch>x</color>", ColorRGBA32(255, 255, 255, 255)},
        {"<color=#12345>x</color>", ColorRGBA32(255, 255, 255, 255)},
        {"<color=TransParent>x</color>", ColorRGBA32(0, 0, 0, 0)},
        {"<color=\"transparent\">x</color>", ColorRGBA32(0, 0, 0, 0)},
        {"<color=MAGENTA>x</color>", ColorRGBA32(255, 0, 255, 255)},
    };
    for (const ColorCase& c : colors)
    {
        const ParsedMarkup parsed = ParseMarkup(c.text);
        // A bad colour value still yields an opening and a closing record, so the tags stay
        // balanced. The assert also guards the index below.
        ASSERT_EQ(2u, parsed.changes.size()) << c.text;
        EXPECT_EQ(c.color, parsed.changes[0].color) << c.text;
    }

    const ParsedMarkup quad = ParseMarkup("<quad material=1 size=20 x=0.5 y=0 width=0.5 height=1>");
    ASSERT_EQ(2u, quad.changes.size());
    const FormatChange& image = quad.changes[0];
    // The flags combine the image itself with the attributes that were written, here material and
    // size.
    EXPECT_EQ(kFormatImage | kFormatMaterial | kFormatSize, image.flags);
    EXPECT_EQ(1, image.material);
    EXPECT_EQ(20, image.size);
    EXPECT_EQ(Rectf(0.5f, 0.0f, 0.5f, 1.0f).x, image.imageRect.x);
    EXPECT_EQ(0.0f, image.imageRect.y);
    EXPECT_EQ(0.5f, image.imageRect.width);
    EXPECT_EQ(1.0f, image.imageRect.height);
    EXPECT_EQ(0, quad.changes[1].skipLength);

    const std::string linked = "<a href=x>link</a>";
    const ParsedMarkup link = ParseMarkup(linked);
    ASSERT_EQ(1u, link.links.size());
    EXPECT_EQ(0, link.links[0].start);
    // The end is inclusive and covers the closing tag: 10 + 4 + 4 = 18 units give 17.
    EXPECT_EQ(int32_t(linked.size()) - 1, link.links[0].end);
    EXPECT_EQ(ColorRGBA32(0, 0, 255, 255), link.changes[0].color);
    EXPECT_EQ(10, link.changes[0].skipLength);
}

TEST(RichTextTests, HugeAndHostileInputStaysLinear)
{
    // A megabyte of unterminated values, lone brackets and surrogates: parsed once, nothing kept.
    std::vector<uint16_t> units;
    // Ten units are added per round, so the loop stops at 1048580, just past 2^20. No closing
    // bracket occurs anywhere.
    while (units.size() < (1u << 20))
    {
        for (uint16_t u : {uint16_t('<'), uint16_t('c'), uint16_t('o'), uint16_t('l'), uint16_t('o'), uint16_t('r'),
                 uint16_t('='), uint16_t(0xD800), uint16_t('<'), uint16_t(0xDC00)})
            units.push_back(u);
    }
    dynamic_array<FormatChange> changes;
    dynamic_array<LinkRange> links;
    EXPECT_FALSE(ParseRichText(units.data(), int32_t(units.size()), changes, links));
    EXPECT_TRUE(changes.empty());
    // A null pointer is valid with length 0 and counts as balanced.
    EXPECT_TRUE(ParseRichText(nullptr, 0, changes, links));
}
