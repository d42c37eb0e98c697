#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/GlslUtilities.h"

TEST(GlslUtilities, ArrayUniformNames)
{
    const struct
    {
        const char* name;
        int size;
        bool answer;
        bool endsWithIndex;
    } cases[] = {{"a[0]", 1, true, true}, {"[0]", 1, false, false}, {"_Color", 4, true, false},
        {"_Color", 1, false, false}, {"_Lights[0]", 8, true, true}, {"a[1]", 1, false, false}};
    for (const auto& c : cases)
    {
        bool endsWithIndex = !c.endsWithIndex;
        EXPECT_EQ(IsArrayUniformName(c.name, static_cast<int>(strlen(c.name)), c.size, &endsWithIndex), c.answer)
            << c.name;
        EXPECT_EQ(endsWithIndex, c.endsWithIndex) << c.name;
    }
    EXPECT_TRUE(IsArrayUniformName("b[0]", 4, 1));
}

TEST(GlslUtilities, StructArrayMemberNames)
{
    const struct
    {
        const char* name;
        bool answer;
        const char* structName;
        const char* member;
        int index;
        const char* error;
    } cases[] = {
        {"Lights[3].color", true, "Lights", "color", 3, ""},
        {"Lights[0].color", true, "Lights", "color", 0, ""},
        {"Lights[x].color", true, "-", "-", -1,
            "array index of struct parameter 'Lights[x].color' cannot be recognized"},
        {"LightArray.color", true, "LightArray", "color", 0, ""},
        {"A[1].b[2].c", true, "-", "-", -1, "struct parameter 'A[1].b[2].c' has nested arrays"},
        {"_PlainName", false, "-", "-", -1, ""},
        {"Lights].color", true, "-", "-", -1, "array index of struct parameter 'Lights].color' cannot be recognized"},
    };
    for (const auto& c : cases)
    {
        core::string structName = "-", member = "-", error;
        int index = -1;
        EXPECT_EQ(ParseStructArrayMemberName(c.name, structName, member, index, error), c.answer) << c.name;
        EXPECT_EQ(structName, c.structName) << c.name;
        EXPECT_EQ(member, c.member) << c.name;
        EXPECT_EQ(index, c.index) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

TEST(GlslUtilities, IfdefBlocksAreCutOut)
{
    const core::string source =
        "x\n#ifdef VERTEX\nb1\n#if FOO\nq\n#endif\nb2\n#endif\ny\n"
        "#ifdef VERTEX_EXTRA\nkeep\n#endif\n#ifdef VERTEX\tb3\n#endif\nz";
    core::string remainder;
    EXPECT_EQ(ExtractIfdefBlocks("VERTEX", source, &remainder), "\nb1\n#if FOO\nq\n#endif\nb2\n\tb3\n");
    EXPECT_EQ(remainder, "x\ny\n#ifdef VERTEX_EXTRA\nkeep\n#endif\nz");

    EXPECT_EQ(ExtractIfdefBlocks("FRAGMENT", source, &remainder), "");
    EXPECT_EQ(remainder, source);

    // An unbalanced block ends the search with what was collected.
    const core::string unbalanced = "a\n#ifdef V\nb\n#endif\nc\n#ifdef V\nnever closed";
    EXPECT_EQ(ExtractIfdefBlocks("V", unbalanced, &remainder), "\nb\n");
    EXPECT_EQ(remainder, "a\nc\n#ifdef V\nnever closed");
    EXPECT_EQ(ExtractIfdefBlocks("V", "#ifdef V", nullptr), "");
}

TEST(GlslUtilities, IfdefBlockRightAfterEndifIsCutWhole)
{
    struct Case
    {
        const char* source;
        const char* blocks;
        const char* remainder;
    };
    const Case cases[] = {
        {"#ifdef N\na\n#endif#ifdef N\nb\n#endif\ny", "\na\n\nb\n", "y"},
        {"x\n#ifdef N a #endif\n#ifdef N b #endif", " a  b ", "x\n"},
        {"#ifdef N\n1\n#endif#ifdef N\n2\n#endif#ifdef N\n3\n#endif", "\n1\n\n2\n\n3\n", ""},
        {"#ifdef N\n1\n#endif#ifdef NX\nk\n#endif\nz", "\n1\n", "#ifdef NX\nk\n#endif\nz"},
    };
    for (const Case& c : cases)
    {
        core::string remainder;
        EXPECT_EQ(ExtractIfdefBlocks("N", c.source, &remainder), c.blocks) << c.source;
        EXPECT_EQ(remainder, c.remainder) << c.source;
    }
}
