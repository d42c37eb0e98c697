/*
 * Checks the tables that turn shader names into numbers: keyword maps and sets, tag ids, property
 * ids of stereo buffers, name indices of serialized passes and aliases of old shader names. It
 * also covers how bind channels and subprogram parameters are collected before such names are
 * resolved. Some tests add names to tables shared by the whole process, so those names carry a
 * prefix of their own, and new ids are checked against lower bounds instead of exact values. Tests
 * that need exact new indices make their own map or keyword space.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/extensions/RenderingExtensions.h"
#include "Runtime/Shaders/BuiltinStereoBuffers.h"
#include "Runtime/Shaders/PassNameIndices.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/LogMessageOnce.h"
#include "Testing/LogCapture.h"

namespace
{
    // Converts to standard strings so that a whole list can be compared, and printed on failure,
    // in one expectation.
    std::vector<std::string> Strings(const std::vector<core::string>& names)
    {
        std::vector<std::string> out;
        for (const core::string& name : names)
            out.emplace_back(name.c_str());
        return out;
    }
}

TEST(ShaderKeywords, BuiltinKeywordsHaveFixedIndicesAndTypes)
{
    ShaderGlobalKeywordMap* global = GetGlobalKeywordMap();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->Find("SPOT"), 0);
    EXPECT_EQ(global->Find("SHADOWS_SCREEN"), 6);
    EXPECT_EQ(global->Find("INSTANCING_ON"), kShaderKeywordInstancingOn);
    EXPECT_EQ(global->Find("EDITOR_VISUALIZATION"), 32);
    EXPECT_EQ(global->GetKeywordType(11), kShaderKeywordTypeBuiltinAutoStripped);
    EXPECT_EQ(global->GetKeywordType(0), kShaderKeywordTypeBuiltin);
    EXPECT_STREQ(global->GetKeywordName(1), "DIRECTIONAL");
    // Index 255 is the last global slot. This expects fewer than 256 global keywords to exist when
    // the test runs, so that the slot is still empty and answers the None type.
    EXPECT_EQ(global->GetKeywordType(255), kShaderKeywordTypeNone);
    EXPECT_EQ(global->Find("ShaderKeywordsTests_Never"), -1);
}

// A keyword a shader-compiler extension reserves is a global keyword, made when new.
TEST(ShaderKeywords, KeywordsReservedByExtensionsAreGlobalKeywords)
{
    LudexShaderCompilerExtPluginConfigure& configure = GetShaderCompilerExtPluginConfigure();
    configure.AddReservedKeyword("ShaderKeywordsTests_Reserved");
    const int index = GetGlobalKeywordMap()->Find("ShaderKeywordsTests_Reserved");
    // Find answers -1 for an unknown name; stopping here keeps that value from reaching Enable as
    // an index.
    ASSERT_GE(index, 0);
    ShaderKeywordSet reserved, other;
    reserved.Enable(index);
    other.Enable(GetGlobalKeywordMap()->Find("SPOT"));
    EXPECT_TRUE(ShaderKeywordsNeedExtension(reserved.words));
    EXPECT_FALSE(ShaderKeywordsNeedExtension(other.words));
    // The configure object is shared, so it is reset for the tests that run later.
    configure.Reset();
}

TEST(ShaderKeywords, TypesOnlyMoveFromUserDefinedToModule)
{
    // A map of its own starts empty, which is why the first keyword can be expected at index 0.
    ShaderGlobalKeywordMap map;
    const int k = map.Create("K");
    EXPECT_EQ(k, 0);
    EXPECT_EQ(map.Create("K"), k);
    EXPECT_EQ(map.GetKeywordType(k), kShaderKeywordTypeUserDefined);
    // Create on a known name returns the old index but may still change the type. User-defined
    // becomes module here, while the builtin request below leaves module in place. Only a new
    // name, such as "L", takes the builtin type directly.
    EXPECT_EQ(map.Create("K", kShaderKeywordTypeModule), k);
    EXPECT_EQ(map.GetKeywordType(k), kShaderKeywordTypeModule);
    map.Create("K", kShaderKeywordTypeBuiltin);
    EXPECT_EQ(map.GetKeywordType(k), kShaderKeywordTypeModule);
    EXPECT_EQ(map.Create("L", kShaderKeywordTypeBuiltin), 1);
    EXPECT_EQ(map.GetKeywordType(1), kShaderKeywordTypeBuiltin);
}

TEST(ShaderKeywords, FullMapsLogOnceAndAnswerTheirLastIndex)
{
    // The overflow errors are logged once per message, so the memory of earlier ones is cleared
    // first; otherwise a repeated run in the same process would log nothing and the counts below
    // would fail.
    ClearLogMessagesOnce();
    LogCapture log;
    ShaderGlobalKeywordMap global;
    // Counting from 1000 gives all names the same width, so sorting them by name or by index lists
    // them alike in the message: G1000 up to G1255.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(global.Create(("G" + std::to_string(1000 + i)).c_str()), i);
    // A full map still answers a valid index, 255, which belongs to G1255. The caller cannot see
    // the overflow from the result; Find, which answers -1, shows that the keyword was not added.
    EXPECT_EQ(global.Create("Overflow"), 255);
    EXPECT_EQ(global.Find("Overflow"), -1);
    EXPECT_EQ(global.GetCount(), 256);
    ASSERT_EQ(log.CountOfType(LogType_Error), 1u);
    const std::string message = log.Messages()[0];
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // The list of names runs on past the prefix, and its last entry is checked separately.
    EXPECT_EQ(
        message.rfind(
            "Maximum number (256) of shader global keywords exceeded, keyword Overflow will be "
            "ignored.\nYou will have to delete some shaders or make them use less keywords.\nKeywords "
            "used in project now: G1000 G1001",
            0),
        0u);
    EXPECT_NE(message.find(" G1255"), std::string::npos);
    // The same keyword gives the same message and is not logged again. Another keyword name makes
    // a new message, so the count rises to 2.
    global.Create("Overflow");
    EXPECT_EQ(log.CountOfType(LogType_Error), 1u);
    global.Create("Overflow2");
    EXPECT_EQ(log.CountOfType(LogType_Error), 2u);

    ShaderLocalKeywordMap local;
    // Local keywords share one index range with the global ones and start after them: the 64 slots
    // are 256 to 319, and a full local map answers 319.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(local.Create(("L" + std::to_string(i)).c_str()), 256 + i);
    EXPECT_EQ(local.Create("LocalOverflow"), 319);
    EXPECT_TRUE(
        log.Messages().back().rfind(
            "Maximum number (64) of shader local keywords exceeded, keyword "
            "LocalOverflow will be ignored.",
            0) == 0);
    ClearLogMessagesOnce();
}

TEST(ShaderKeywords, IteratorAndNamesWalkTheSetInOrder)
{
    ShaderKeywordSet empty;
    EXPECT_EQ(ShaderKeywordSetIterator(empty).Next(), -1);
    ShaderKeywordSet set;
    // The indices are enabled out of order. They take in the first and last possible index and
    // both sides of 32 and 64, where a scan over packed words passes from one word to the next.
    for (int index : {319, 0, 31, 32, 63, 64, 200})
        set.Enable(index);
    ShaderKeywordSetIterator it(set);
    std::vector<int> seen;
    // Index 0 is a real keyword, so the loop must run while the result is at least 0; only a
    // negative result means the end.
    for (int i = it.Next(); i >= 0; i = it.Next())
        seen.push_back(i);
    EXPECT_EQ(seen, (std::vector<int>{0, 31, 32, 63, 64, 200, 319}));

    ShaderKeywordSpace space;
    space.global = GetGlobalKeywordMap();
    ASSERT_EQ(space.local.Create("ZLOCAL"), 256);
    ShaderKeywordSet named;
    // Index 25 is INSTANCING_ON and 6 is SHADOWS_SCREEN, yet INSTANCING_ON is expected first: the
    // names come back sorted by text, not by index. Index 256 is the local keyword and goes to the
    // second list.
    named.Enable(25);
    named.Enable(6);
    named.Enable(256);
    std::vector<core::string> globalNames, localNames;
    GetKeywordNames(space, named, globalNames, localNames);
    EXPECT_EQ(Strings(globalNames), (std::vector<std::string>{"INSTANCING_ON", "SHADOWS_SCREEN"}));
    EXPECT_EQ(Strings(localNames), (std::vector<std::string>{"ZLOCAL"}));

    LogCapture log;
    // Index 300 is local slot 44, while this space has only slot 0 in use. The lookup logs the
    // index and returns null, so callers have to check the result.
    EXPECT_EQ(space.GetKeywordName(300), nullptr);
    EXPECT_TRUE(log.Contains("Requesting non existent keyword at index 300."));
}

TEST(ShaderTags, NamesCompareWithoutCaseAndBuiltinsHaveFixedIds)
{
    EXPECT_EQ(ShaderTags::NameToID("lightmode"), 1);
    EXPECT_EQ(ShaderTags::NameToID("LightMode"), 1);
    // The stored name is in capitals whichever spelling was looked up, so an id does not give back
    // the caller's own spelling.
    EXPECT_STREQ(ShaderTags::IDToName(1).c_str(), "LIGHTMODE");
    EXPECT_EQ(ShaderTags::kRenderPipelineID, 17);
    // The position is the light mode and the value is its tag id. The ids do not rise with the
    // position (18, then 4), so one cannot be computed from the other.
    const int32_t expected[ShaderTags::kLightModeCount] = {18, 4, 5, 6, 19, 20, 21, 22, 2, 3, 23, 24, 25, 26, 27};
    for (int i = 0; i < ShaderTags::kLightModeCount; ++i)
        EXPECT_EQ(ShaderTags::kLightModeValueIDs[i], expected[i]) << i;
    EXPECT_EQ(ShaderTags::NameToID(""), 0);
    EXPECT_STREQ(ShaderTags::IDToName(0).c_str(), "");
    // An id that was never handed out gives a placeholder text instead of failing.
    EXPECT_STREQ(ShaderTags::IDToName(100000).c_str(), "<unknown tag>");
    const int32_t id = ShaderTags::NameToID("ShaderTagsTests_New");
    // The built-in ids in the table above reach 27, so a new tag gets 28 or more. The exact value
    // depends on the tags added earlier in the process.
    EXPECT_GE(id, 28);
    EXPECT_EQ(ShaderTags::NameToID("SHADERTAGSTESTS_NEW"), id);
}

TEST(BuiltinStereoBuffers, DescriptorsPairPropertyIdsWithSizes)
{
    struct Case
    {
        BuiltinConstantBuffer buffer;
        const char* name;
        int32_t size;
    };
    const Case cases[] = {
        {kBuiltinCBStereoGlobals, "LudexStereoGlobals", 1088},
        {kBuiltinCBStereoEyeIndices, "LudexStereoEyeIndices", 32},
        {kBuiltinCBDrawCallInfo, "LudexDrawCallInfo", 16},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetBuiltinConstantBufferNameID(c.buffer), PropertyIdFromName(c.name)) << c.name;
        EXPECT_EQ(GetBuiltinConstantBufferSize(c.buffer), c.size) << c.name;
    }
}

TEST(ParserBindChannels, BindKeepsOneEntryPerTargetAndConvertsOldNumbering)
{
    ParserBindChannels channels;
    // Target 2 is bound twice and the later source, 5, replaces 3. Target -1 makes no entry but
    // still marks source 4 in m_SourceMap. That field therefore gathers bits 3, 4 and 5, while
    // GetSourceMap counts just the entries still present and gives bit 5.
    channels.Bind(3, 2);
    channels.Bind(5, 2);
    channels.Bind(4, -1);
    ASSERT_EQ(channels.m_Channels.size(), 1u);
    EXPECT_EQ(channels.m_Channels[0].source, 5);
    EXPECT_EQ(channels.m_SourceMap, (1u << 3) | (1u << 4) | (1u << 5));
    EXPECT_EQ(channels.GetSourceMap(), 1u << 5);

    struct Case
    {
        ShaderBindChannel before;
        ShaderBindChannel after;
    };
    const Case cases[] = {{{7, 5}, {2, 2}}, {{3, 1}, {4, 3}}, {{0, 0}, {0, 0}}, {{1, 2}, {1, 1}}};
    for (const Case& c : cases)
    {
        ParserBindChannels old;
        old.m_Channels.push_back(c.before);
        old.ConvertFromOldChannelLayout();
        EXPECT_EQ(old.m_Channels[0].source, c.after.source) << c.before.source << "," << c.before.target;
        EXPECT_EQ(old.m_Channels[0].target, c.after.target) << c.before.source << "," << c.before.target;
    }
    ParserBindChannels map;
    // 0x83 has bits 0, 1 and 7 set. Bits 0 and 1 stay and bit 7 moves to bit 2, as 7 becomes 2 in
    // the first case above, which gives 0x7.
    map.m_SourceMap = 0x83;
    map.ConvertFromOldChannelLayout();
    EXPECT_EQ(map.m_SourceMap, 0x7u);
}

TEST(SerializedSubProgram, ParametersLandInTheLastBufferAndTheirStructs)
{
    SerializedSubProgram program;
    // Order matters in these calls, because a parameter goes to the constant buffer added last. No
    // buffer exists yet, so this vector stays in the program's own list, and the struct after it
    // has nowhere to go and is dropped.
    program.AddVectorParam("_Loose", 0, 0, 0, 4);
    program.AddStructParam("Dropped", 0, 1, 16);
    program.AddConstantBuffer("B", 64);
    program.AddStructParam("S", 16, 2, 32);
    // The part before the dot names a struct of the current buffer. "S" exists, so the member is
    // stored there as "member". There is no struct "T", so "T.other" stays in the buffer's own
    // list under its full name.
    program.AddVectorParam("S.member", 0, 0, 0, 4);
    program.AddMatrixParam("S.matrix", 16, 0, 0, 4);
    program.AddVectorParam("T.other", 0, 0, 0, 4);
    program.AddMatrixParam("_M", 32, 0, 0, 4);
    ASSERT_EQ(program.m_VectorParams.size(), 1u);
    EXPECT_STREQ(program.m_VectorParams[0].m_Name.c_str(), "_Loose");
    ASSERT_EQ(program.m_ConstantBuffers.size(), 1u);
    const SerializedConstantBuffer& buffer = program.m_ConstantBuffers[0];
    ASSERT_EQ(buffer.m_StructParams.size(), 1u);
    ASSERT_EQ(buffer.m_StructParams[0].m_VectorMembers.size(), 1u);
    EXPECT_STREQ(buffer.m_StructParams[0].m_VectorMembers[0].m_Name.c_str(), "member");
    EXPECT_STREQ(buffer.m_StructParams[0].m_MatrixMembers[0].m_Name.c_str(), "matrix");
    ASSERT_EQ(buffer.m_VectorParams.size(), 1u);
    EXPECT_STREQ(buffer.m_VectorParams[0].m_Name.c_str(), "T.other");
    ASSERT_EQ(buffer.m_MatrixParams.size(), 1u);
    EXPECT_STREQ(buffer.m_MatrixParams[0].m_Name.c_str(), "_M");
}

TEST(PassNameIndices, ResolveAndBuildAreInverse)
{
    ShaderKeywordSpace space;
    space.global = GetGlobalKeywordMap();
    SerializedPass pass;
    // Bit 2 of the mask goes with m_Programs[2], the list that gets the subprogram below.
    pass.m_ProgramMask = 1u << 2;
    pass.m_NameIndices = {{core::string("_MainTex"), 0}, {core::string("SHADOWS_SCREEN"), 1},
        {core::string("PassNameTests_NewGlobal"), 2}, {core::string("PassNameTests_Local"), 3}};
    // The reference is used to the end of the test, so nothing more may be added to this list.
    SerializedSubProgram& program = pass.m_Programs[2].emplace_back();
    program.AddTextureParam("", 0, 0, false, 2);
    // The texture has an empty name and name index 0, so resolving gives it "_MainTex". The vector
    // below already has a name and must keep it.
    program.m_TextureParams[0].m_NameIndex = 0;
    program.AddVectorParam("_Kept", 0, 0, 0, 4);
    program.m_GlobalKeywordIndices.push_back(1);
    program.m_GlobalKeywordIndices.push_back(2);
    // No name in the table has index 77. Resolving skips it, and the rebuilt list of global
    // keywords has two entries.
    program.m_GlobalKeywordIndices.push_back(77);
    program.m_LocalKeywordIndices.push_back(3);

    ResolvePassNames(pass, space);
    EXPECT_STREQ(program.m_TextureParams[0].m_Name.c_str(), "_MainTex");
    EXPECT_STREQ(program.m_VectorParams[0].m_Name.c_str(), "_Kept");
    const int newGlobal = space.global->Find("PassNameTests_NewGlobal");
    // The name was not in the global map, so resolving created it, as a user-defined keyword
    // behind the built-in ones, of which index 32 is the highest checked in this file.
    ASSERT_GT(newGlobal, 32);
    EXPECT_EQ(space.global->GetKeywordType(newGlobal), kShaderKeywordTypeUserDefined);
    EXPECT_TRUE(program.m_KeywordSet.IsEnabled(6));
    EXPECT_TRUE(program.m_KeywordSet.IsEnabled(newGlobal));
    // The space's local map was empty, so the one local keyword takes the first local index, 256.
    EXPECT_TRUE(program.m_KeywordSet.IsEnabled(256));

    BuildPassNameIndices(pass, space);
    // A copy, not a reference, because the second build writes m_NameIndices again and the two
    // results are compared.
    const std::map<core::string, int32_t> first = pass.m_NameIndices;
    // Parameters first, then global keywords in byte order, then local ones.
    EXPECT_EQ(first.at(core::string("_Kept")), 0);
    EXPECT_EQ(first.at(core::string("_MainTex")), 1);
    // "P" sorts before "S", so the new keyword comes ahead of SHADOWS_SCREEN although its keyword
    // index is the higher one (above 32 against 6).
    EXPECT_EQ(first.at(core::string("PassNameTests_NewGlobal")), 2);
    EXPECT_EQ(first.at(core::string("SHADOWS_SCREEN")), 3);
    EXPECT_EQ(first.at(core::string("PassNameTests_Local")), 4);
    EXPECT_EQ(program.m_GlobalKeywordIndices.size(), 2u);
    BuildPassNameIndices(pass, space);
    EXPECT_EQ(pass.m_NameIndices, first);
}

TEST(ScriptMapper, OldShaderNamesTranslateExactly)
{
    struct Case
    {
        const char* name;
        const char* alias;
    };
    // The match is by exact case, so "diffuse" has no alias, but a leading space is tolerated. A
    // name that is already a translation has no further alias, so a translated name is not
    // translated again.
    const Case cases[] = {
        {"Diffuse", "Legacy Shaders/Diffuse"},
        {"RenderFX/Skybox", "Skybox/6 Sided"},
        {" Diffuse", "Legacy Shaders/Diffuse"},
        {"Diffuse Fast", "Legacy Shaders/Diffuse Fast"},
        {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"},
        {"diffuse", nullptr},
        {"Legacy Shaders/Diffuse", nullptr},
    };
    for (const Case& c : cases)
    {
        const char* alias = LookupShaderAlias(c.name);
        if (c.alias == nullptr)
        {
            // Comparing the pointers is enough for the null case; the other branch has to compare
            // the text.
            EXPECT_EQ(alias, nullptr) << c.name;
        }
        else
        {
            EXPECT_STREQ(alias, c.alias) << c.name;
        }
    }
}
