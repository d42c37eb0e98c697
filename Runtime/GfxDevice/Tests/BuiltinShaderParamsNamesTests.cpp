/*
 * Checks the name tables for built-in shader parameters in both directions, index to name and name
 * to index. The first test walks the tables through function pointers and sends each name back
 * through its own lookup. The second pins chosen names to fixed indices, so reordering a table
 * fails even where the round trip would still pass. The last covers names that must not be found.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"

namespace
{
    typedef const char* (*NameFunction)(int);
    typedef bool (*FindFunction)(const char*, int*);

    struct Table
    {
        const char* label;
        NameFunction name;
        FindFunction find;
        int count;
    };

    // Each row must pair a name function with the find function and count of the same table: the
    // tables number their entries separately, so index 0 names a different parameter in each.
    const Table kTables[] = {
        {"per-draw matrices", GetBuiltinPerDrawMatrixName, FindBuiltinPerDrawMatrix, kBuiltinPerDrawMatrixCount},
        {"matrices", GetBuiltinMatrixName, FindBuiltinMatrix, kBuiltinMatrixCount},
        {"vectors", GetBuiltinVectorName, FindBuiltinVector, kBuiltinVectorCount},
        {"textures", GetBuiltinTextureName, FindBuiltinTexture, kBuiltinTextureCount},
    };
}

TEST(BuiltinShaderParamsNames, EveryNameFindsItsOwnIndexAndTheEndsReadNoninit)
{
    // A typo, a duplicate or a sort fault in a table shows up as a name that finds another index.
    for (const Table& table : kTables)
    {
        for (int i = 0; i < table.count; ++i)
        {
            // Starts at -1, which no loop index equals, so a lookup that reports success without
            // writing its output fails the comparison below.
            int found = -1;
            ASSERT_TRUE(table.find(table.name(i), &found)) << table.label << " " << table.name(i);
            EXPECT_EQ(found, i) << table.label << " " << table.name(i);
        }
        EXPECT_STREQ(table.name(-1), "<noninit>") << table.label;
        EXPECT_STREQ(table.name(table.count), "<noninit>") << table.label;
    }
}

TEST(BuiltinShaderParamsNames, AliasesArraysAndSpotIndices)
{
    struct Case
    {
        FindFunction find;
        const char* name;
        int index;
    };
    // Different spellings can share an index: _World2Shadow and ludex_WorldToShadow are both 6.
    // Array elements count up from the base, so _World2Shadow2 is 6 + 2 = 8. Light attributes lie
    // in blocks of eight with one slot per light: light2_position is 8 + 2 = 10 and
    // light1_spotDirection is 16 + 1 = 17.
    const Case cases[] = {
        {FindBuiltinPerDrawMatrix, "_Object2World", 0},
        {FindBuiltinPerDrawMatrix, "_World2Object", 1},
        {FindBuiltinPerDrawMatrix, "ludex_MatrixVP", 5},
        {FindBuiltinMatrix, "_World2Shadow", 6},
        {FindBuiltinMatrix, "_World2Shadow2", 8},
        {FindBuiltinMatrix, "ludex_World2Shadow3", 9},
        {FindBuiltinMatrix, "_CameraToWorld", 5},
        {FindBuiltinMatrix, "_LightMatrix0", 15},
        {FindBuiltinMatrix, "_ProjectorClip", 13},
        {FindBuiltinMatrix, "ludex_WorldToShadow", 6},
        {FindBuiltinVector, "glstate_light3_diffuse", 3},
        {FindBuiltinVector, "glstate_light2_position", 10},
        {FindBuiltinVector, "glstate_light0_attenuation", 24},
        {FindBuiltinVector, "glstate_light1_spotDirection", 17},
        {FindBuiltinVector, "ludex_LightColor", 0},
        {FindBuiltinVector, "_ShadowOffsets", 48},
        {FindBuiltinVector, "ludex_CameraWorldClipPlanes", 90},
        {FindBuiltinVector, "ludex_LightIndices", 116},
        {FindBuiltinVector, "_ProjectionParams", 38},
        {FindBuiltinVector, "ludex_StereoEyeIndex", 114},
        {FindBuiltinVector, "ludex_HalfStereoSeparation", 120},
        {FindBuiltinTexture, "blackCube", 10},
        {FindBuiltinTexture, "ludex_ProbeVolumeSH", 25},
    };
    for (const Case& c : cases)
    {
        int found = -1;
        EXPECT_TRUE(c.find(c.name, &found)) << c.name;
        EXPECT_EQ(found, c.index) << c.name;
    }

    struct Size
    {
        int (*size)(int);
        int index;
        int expected;
    };
    // An array's size is reported at its first index: 116 gives 2, while 117, inside that array,
    // gives 1 as a plain parameter does.
    const Size sizes[] = {{GetBuiltinVectorArraySize, 0, 8}, {GetBuiltinVectorArraySize, 8, 8},
        {GetBuiltinVectorArraySize, 48, 4}, {GetBuiltinVectorArraySize, 90, 6}, {GetBuiltinVectorArraySize, 116, 2},
        {GetBuiltinVectorArraySize, 1, 1}, {GetBuiltinVectorArraySize, 117, 1}, {GetBuiltinMatrixArraySize, 6, 4},
        {GetBuiltinMatrixArraySize, 7, 1}, {GetBuiltinMatrixArraySize, 0, 1}};
    for (const Size& s : sizes)
        EXPECT_EQ(s.size(s.index), s.expected) << s.index;
}

TEST(BuiltinShaderParamsNames, LookupIsExactAndTheOutputOptional)
{
    // Near misses in case, in a trailing space, and one past an array: ludex_LightColor has eight
    // elements, so its last suffix is 7.
    const char* misses[] = {"Ludex_MatrixV", "ludex_matrixv", "ludex_MatrixV ", "", "ludex_LightColor8", "White"};
    for (const char* name : misses)
    {
        EXPECT_FALSE(FindBuiltinMatrix(name)) << name;
        EXPECT_FALSE(FindBuiltinVector(name)) << name;
        EXPECT_FALSE(FindBuiltinTexture(name)) << name;
    }
    EXPECT_TRUE(FindBuiltinTexture("white"));
    // Built-in names sit in one table only: the view matrix is not a vector, white is not a matrix.
    EXPECT_FALSE(FindBuiltinVector("ludex_MatrixV"));
    EXPECT_FALSE(FindBuiltinMatrix("white"));
}
