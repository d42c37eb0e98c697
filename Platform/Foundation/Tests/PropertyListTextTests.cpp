/*
 * Feeds brace-and-semicolon property lists to plat::ParsePropertyList and checks the values or the
 * refusal that comes back. ParseText is the shared way in. One test walks through a sound list and
 * then a file of bare pairs; the other pairs each malformed text with the exact reason expected.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/Foundation/PropertyList.h"

namespace
{
    bool ParseText(const std::string& data, plat::PlistValue& root, std::string& error)
    {
        error.clear();
        return plat::ParsePropertyList(data.data(), data.size(), root, error);
    }
}

// Dictionaries, arrays with a trailing comma, bare and quoted strings with their escapes, data and
// both kinds of comment, through the same entry point as XML and binary lists.
TEST(TextPropertyList, ReadsEveryValueKind)
{
    // The text opens with a UTF-8 byte order mark, which must be skipped before the comment and
    // the first brace are recognised.
    const std::string text =
        "\xEF\xBB\xBF// settings\n"
        "{\n"
        "  PreferenceSpecifiers = ( { Type = PSToggleSwitchSpecifier; Key = sound; DefaultValue = YES; },\n"
        "      /* a child pane */ { Type = \"PSChildPaneSpecifier\"; File = Advanced; }, );\n"
        "  \"quoted key\" = \"tab\\there \\\"q\\\" \\101\\U00e9\\Ud83d\\Ude00\";\n"
        "  path = /usr/lib-1.2:x$y+z_;\n"
        "  blob = <0001 fF>;\n"
        "  empty = {};\n"
        "  'single' = 'it\\'s';\n"
        "}\n";
    plat::PlistValue root;
    std::string error;
    ASSERT_TRUE(ParseText(text, root, error)) << error;
    ASSERT_EQ(root.type, plat::PlistValue::kDictionary);
    const plat::PlistValue* specifiers = root.Find("PreferenceSpecifiers");
    ASSERT_NE(specifiers, nullptr);
    ASSERT_EQ(specifiers->type, plat::PlistValue::kArray);
    ASSERT_EQ(specifiers->elements.size(), 2u);
    EXPECT_EQ(specifiers->elements[0].Find("DefaultValue")->text, "YES");
    // Bare words are not converted: YES stays a string and does not become a boolean.
    EXPECT_EQ(specifiers->elements[0].Find("DefaultValue")->type, plat::PlistValue::kString);
    EXPECT_EQ(specifiers->elements[1].Find("File")->text, "Advanced");
    // Octal \101 is 65, the letter A. The surrogates D83D and DE00 join into one character:
    // 0x10000 + (0x3D << 10) + 0x200 = U+1F600, four bytes in UTF-8.
    EXPECT_EQ(root.Find("quoted key")->text, "tab\there \"q\" A\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(root.Find("path")->text, "/usr/lib-1.2:x$y+z_");
    EXPECT_EQ(root.Find("blob")->type, plat::PlistValue::kData);
    // The length is given because the data starts with a zero byte, which would otherwise end the
    // literal.
    EXPECT_EQ(root.Find("blob")->text, std::string("\x00\x01\xff", 3));
    EXPECT_EQ(root.Find("empty")->type, plat::PlistValue::kDictionary);
    EXPECT_TRUE(root.Find("empty")->entries.empty());
    EXPECT_EQ(root.Find("single")->text, "it's");

    // A strings file: bare pairs without braces.
    ASSERT_TRUE(ParseText("a = 1; \"b c\" = (x);", root, error)) << error;
    ASSERT_EQ(root.type, plat::PlistValue::kDictionary);
    EXPECT_EQ(root.Find("a")->text, "1");
    EXPECT_EQ(root.Find("b c")->elements.size(), 1u);
}

TEST(TextPropertyList, RefusesMalformedText)
{
    std::string deep;
    for (int i = 0; i < 1000; ++i)
        deep += "(";
    // "(a," asks for a value because a comma may be followed by ')' or another element, but not by
    // the end of the text.
    const std::pair<std::string, std::string> kBad[] = {
        {"{ a = 1 }", "expected ';' after a dictionary value"},
        {"{ a 1; }", "expected '=' after a dictionary key"},
        {"{ a = 1;", "unterminated dictionary"},
        {"( a b )", "expected ',' or ')' in an array"},
        {"(a,", "expected a value"},
        {"\"open", "unterminated string"},
        {"<0g>", "bad data digit"},
        {"<012>", "odd number of data digits"},
        {"<01", "unterminated data"},
        {"\"\\Ud800\"", "unpaired surrogate in a \\U escape"},
        {"\"\\U12\"", "bad \\U escape"},
        {"\"\xff\"", "string is not UTF-8"},
        {"/* open", "unterminated comment"},
        {"{ } extra", "unexpected text after the property list"},
        {"{ a = ; }", "expected a value"},
        {deep, "nested too deeply"},
    };
    plat::PlistValue root;
    std::string error;
    for (const auto& [bad, reason] : kBad)
    {
        EXPECT_FALSE(ParseText(bad, root, error)) << bad;
        EXPECT_EQ(error, reason) << bad;
        // Some cases fail late, such as "{ a = 1 }" after its key and value were read; nothing of
        // that partial result may remain.
        EXPECT_EQ(root.type, plat::PlistValue::kNone) << bad;
    }
}
