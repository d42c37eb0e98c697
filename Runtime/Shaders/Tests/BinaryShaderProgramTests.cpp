/*
 * Tests the parser of binary shader program records against records built in memory.
 * ProgramRecordWriter appends the words and padded texts, RecordHead writes the part common to all
 * tests, and each test adds its constant buffers and bindings before calling Parse. The tests
 * cover the version limits, a record with every binding kind, the texture encodings of different
 * versions, truncated or oversized counts, and randomly changed bytes. Because fields are read in
 * sequence, the order of the writer calls is the record format itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Shaders/BinaryShaderProgram.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Testing/LogCapture.h"

namespace
{
    // Writes program records word by word, as the shader build lays them out.
    class ProgramRecordWriter
    {
    public:
        // Appends the value as four bytes, lowest first, whatever the host's byte order:
        // 0x01020304 becomes 04 03 02 01. The writer returns itself so that calls can be chained
        // in field order.
        ProgramRecordWriter& Word(uint32_t value)
        {
            for (int i = 0; i < 4; ++i)
                bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
            return *this;
        }
        // Writes the unpadded length, then the text, then zeros up to the next multiple of four.
        // The 14 characters of SHADOWS_SCREEN take 4 + 14 + 2 = 20 bytes. Padding goes by the
        // total size, which works because each field starts on a multiple of four.
        ProgramRecordWriter& Text(const std::string& text)
        {
            Word(static_cast<uint32_t>(text.size()));
            bytes.insert(bytes.end(), text.begin(), text.end());
            while (bytes.size() % 4 != 0)
                bytes.push_back(0);
            return *this;
        }
        // A parameter is its name followed by six words, in the order of the arguments; the matrix
        // flag also takes a whole word.
        ProgramRecordWriter& Param(const std::string& name, uint32_t type, uint32_t rows, uint32_t dim, bool matrix,
            uint32_t arraySize, uint32_t index)
        {
            Text(name);
            return Word(type).Word(rows).Word(dim).Word(matrix ? 1 : 0).Word(arraySize).Word(index);
        }
        std::vector<uint8_t> bytes;
    };

    // Parsed programs must go back through DestroySerializedSubProgram, so the smart pointer
    // carries that call instead of a plain delete.
    struct DeleteSubProgram
    {
        void operator()(SerializedSubProgram* program) const { DestroySerializedSubProgram(program); }
    };
    typedef std::unique_ptr<SerializedSubProgram, DeleteSubProgram> SubProgramPtr;

    // Header, keywords, code "void main(){}", two channels.
    ProgramRecordWriter RecordHead(uint32_t version, bool localKeywords)
    {
        ProgramRecordWriter w;
        // These six words fill bytes 0 to 23, which puts the keyword count at offset 24. The
        // offsets in the refusal test depend on this layout.
        w.Word(version).Word(9).Word(0).Word(0).Word(0).Word(0);
        w.Word(2).Text("SHADOWS_SCREEN").Text("BinaryProgramTests_Global");
        if (localKeywords)
            w.Word(1).Text("BinaryProgramTests_Local");
        w.Text("void main(){}");
        // A source map of 0x10, two channels, then the pairs (0, 0) and (3, 4). The first number
        // of each pair adds its bit to the map, so the parsed value is 0x10 | 1 | 8 = 0x19.
        w.Word(0x10).Word(2).Word(0).Word(0).Word(3).Word(4);
        return w;
    }

    SubProgramPtr Parse(const std::vector<uint8_t>& bytes, ShaderKeywordSpace& space, size_t* codeOffset = nullptr)
    {
        return SubProgramPtr(ParseBinaryShaderProgram(bytes.data(), bytes.data() + bytes.size(), codeOffset, space));
    }

    class BinaryShaderProgramTest : public ::testing::Test
    {
    protected:
        void SetUp() override { m_Space.global = GetGlobalKeywordMap(); }
        ShaderKeywordSpace m_Space;
    };
}

TEST_F(BinaryShaderProgramTest, VersionsDecideWhatTheRecordHolds)
{
    struct Case
    {
        uint32_t version;
        bool localList;
        bool parsed;
    };
    // The versions sit on both sides of two limits: 201609010 is the first one accepted, and
    // 201806140 the first whose record has a list of local keywords.
    const Case cases[] = {
        {201609009, false, false},
        {201609010, false, true},
        {201806139, false, true},
        {201806140, true, true},
    };
    for (const Case& c : cases)
    {
        ProgramRecordWriter w = RecordHead(c.version, c.localList);
        w.Word(0);  // constant buffers
        w.Word(0);  // bindings
        // Before the struct lists existed the buffer list has no struct counts; with none it is the same.
        SubProgramPtr program = Parse(w.bytes, m_Space);
        EXPECT_EQ(program != nullptr, c.parsed) << c.version;
        // The type getter must agree with the parser: it gives the 9 from the second header word,
        // or 0 for a version that is refused.
        EXPECT_EQ(GetBinaryProgramType(w.bytes.data(), w.bytes.data() + w.bytes.size()), c.parsed ? 9 : 0);
        if (!program)
            continue;
        EXPECT_EQ(program->m_GpuProgramType, 9);
        EXPECT_EQ(program->m_ShaderHardwareTier, 3);
        EXPECT_EQ(program->m_BlobIndex, -1);
        EXPECT_TRUE(program->m_KeywordSet.IsEnabled(6));
        EXPECT_TRUE(program->m_KeywordSet.IsEnabled(m_Space.global->Find("BinaryProgramTests_Global")));
        // Local keywords are numbered from 256, so this bit is set only in the case whose record
        // lists one.
        EXPECT_EQ(program->m_KeywordSet.IsEnabled(256), c.localList) << c.version;
    }
    // Seven bytes stop one short of the end of the type word; the expected answer is 0, as for a
    // refused version.
    const uint8_t shortRecord[7] = {0x2a, 0x59, 0x03, 0x0c, 9, 0, 0};
    EXPECT_EQ(GetBinaryProgramType(shortRecord, shortRecord + sizeof(shortRecord)), 0);
}

TEST_F(BinaryShaderProgramTest, FullRecordFillsCodeChannelsBuffersAndBindings)
{
    ProgramRecordWriter w = RecordHead(201806140, true);
    w.Word(2);
    // Buffer 0: loose uniforms.
    w.Text("$Globals").Word(16).Word(1).Param("_Color", 0, 1, 4, false, 0, 0);
    w.Word(0);
    // Buffer 1 with a vector, a matrix and a struct of one member.
    w.Text("LudexPerDrawLike").Word(100).Word(2);
    // For _V the last words mean array size 2 and index 16, with dimension 3 before them; the
    // checks below look for just these values.
    w.Param("_V", 0, 1, 3, false, 2, 16).Param("_M", 0, 4, 4, true, 0, 32);
    w.Word(1).Text("Light").Word(96).Word(4).Word(16).Word(1).Param("color", 0, 1, 4, false, 0, 0);
    // Bindings: texture, buffer binding, UAV, buffer, sampler, unknown kind.
    w.Word(6);
    // The last word packs the dimension above a multisample bit: 7 is (3 << 1) | 1, so dimension 3
    // and multisampled.
    w.Text("_MainTex").Word(0).Word(1).Word(5).Word(0x7);
    w.Text("LudexPerDrawLike").Word(1).Word(2).Word(0);
    w.Text("_Out").Word(2).Word(3).Word(0);
    w.Text("_Data").Word(3).Word(4).Word(77);
    w.Text("").Word(4).Word(5).Word(0x1234);
    // Kind 9 matches none of the lists. The record must still parse, and each list checked below
    // must hold only its own entry.
    w.Text("_Skipped").Word(9).Word(0).Word(0);

    size_t codeOffset = 0;
    SubProgramPtr program = Parse(w.bytes, m_Space, &codeOffset);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->m_Code.size(), 13u);
    // The reported offset must point at the code inside the record, where the same 13 bytes stand
    // as in the parsed copy.
    EXPECT_EQ(std::memcmp(w.bytes.data() + codeOffset, "void main(){}", 13), 0);
    EXPECT_EQ(std::memcmp(program->m_Code.data(), "void main(){}", 13), 0);
    EXPECT_EQ(program->m_Channels.m_SourceMap, 0x10u | 1u | 8u);
    ASSERT_EQ(program->m_Channels.m_Channels.size(), 2u);

    // The $Globals parameters land in the program's own list, so of the two buffers written only
    // the second appears among the constant buffers.
    ASSERT_EQ(program->m_VectorParams.size(), 1u);
    EXPECT_STREQ(program->m_VectorParams[0].m_Name.c_str(), "_Color");
    ASSERT_EQ(program->m_ConstantBuffers.size(), 1u);
    const SerializedConstantBuffer& buffer = program->m_ConstantBuffers[0];
    EXPECT_EQ(buffer.m_Size, 100);
    ASSERT_EQ(buffer.m_VectorParams.size(), 1u);
    EXPECT_EQ(buffer.m_VectorParams[0].m_Index, 16);
    EXPECT_EQ(buffer.m_VectorParams[0].m_ArraySize, 2);
    EXPECT_EQ(buffer.m_VectorParams[0].m_Dim, 3);
    ASSERT_EQ(buffer.m_MatrixParams.size(), 1u);
    EXPECT_EQ(buffer.m_MatrixParams[0].m_RowCount, 4);
    ASSERT_EQ(buffer.m_StructParams.size(), 1u);
    ASSERT_EQ(buffer.m_StructParams[0].m_VectorMembers.size(), 1u);
    EXPECT_STREQ(buffer.m_StructParams[0].m_VectorMembers[0].m_Name.c_str(), "color");

    ASSERT_EQ(program->m_TextureParams.size(), 1u);
    EXPECT_EQ(program->m_TextureParams[0].m_SamplerIndex, 5);
    EXPECT_EQ(program->m_TextureParams[0].m_Dim, 3);
    EXPECT_TRUE(program->m_TextureParams[0].m_MultiSampled);
    ASSERT_EQ(program->m_ConstantBufferBindings.size(), 1u);
    EXPECT_EQ(program->m_ConstantBufferBindings[0].m_Index, 2);
    ASSERT_EQ(program->m_UAVParams.size(), 1u);
    EXPECT_EQ(program->m_UAVParams[0].m_OriginalIndex, -1);
    ASSERT_EQ(program->m_BufferParams.size(), 1u);
    EXPECT_EQ(program->m_BufferParams[0].m_Value, 77);
    ASSERT_EQ(program->m_Samplers.size(), 1u);
    EXPECT_EQ(program->m_Samplers[0].sampler, 0x1234u);
    EXPECT_EQ(program->m_Samplers[0].bindPoint, 5);
}

TEST_F(BinaryShaderProgramTest, TextureBindingsDecodeByVersion)
{
    struct Case
    {
        uint32_t version;
        uint32_t value;
        uint32_t extra;
        int32_t sampler;
        int32_t dim;
        bool multisampled;
    };
    // Up to 201802149 the value packs the dimension in its low byte and a signed sampler index
    // above it: 0x502 is dimension 2 with sampler 5, and 0xFFFFFF03 is dimension 3 with sampler
    // -1. From 201708220 an extra word carries the multisample flag. From 201802150 the value is
    // the sampler alone, and the extra word holds the dimension too: (4 << 1) | 1 is dimension 4,
    // multisampled.
    const Case cases[] = {
        {201708219, 0x00000502, 0, 5, 2, false},
        {201708219, 0xFFFFFF03, 0, -1, 3, false},
        {201708220, 0xFFFFFF03, 1, -1, 3, true},
        {201802149, 0x00000104, 0, 1, 4, false},
        {201802150, 7, (4 << 1) | 1, 7, 4, true},
    };
    for (const Case& c : cases)
    {
        ProgramRecordWriter w = RecordHead(c.version, false);
        w.Word(0).Word(1).Text("_T").Word(0).Word(0).Word(c.value);
        // The extra word must be left out for older versions, whose records end with the value.
        if (c.version >= 201708220)
            w.Word(c.extra);
        SubProgramPtr program = Parse(w.bytes, m_Space);
        ASSERT_NE(program, nullptr) << c.version;
        ASSERT_EQ(program->m_TextureParams.size(), 1u);
        EXPECT_EQ(program->m_TextureParams[0].m_SamplerIndex, c.sampler) << c.version << " " << c.value;
        EXPECT_EQ(program->m_TextureParams[0].m_Dim, c.dim) << c.version << " " << c.value;
        EXPECT_EQ(program->m_TextureParams[0].m_MultiSampled, c.multisampled) << c.version << " " << c.value;
    }
}

TEST_F(BinaryShaderProgramTest, CountsAndLengthsPastTheRecordAreRefused)
{
    ProgramRecordWriter w = RecordHead(201806140, true);
    w.Word(1).Text("$Globals").Word(16).Word(1).Param("_Color", 0, 1, 4, false, 0, 0).Word(0);
    w.Word(1).Text("_MainTex").Word(0).Word(0).Word(0).Word(0);
    // The uncut record has to parse first; otherwise the refusals below would prove nothing.
    ASSERT_NE(Parse(w.bytes, m_Space), nullptr);

    // Every shorter record is cut inside some field.
    for (size_t size = 0; size < w.bytes.size(); ++size)
    {
        std::vector<uint8_t> cut(w.bytes.begin(), w.bytes.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(Parse(cut, m_Space), nullptr) << size;
    }
    // Huge counts and lengths in each counted field; keywords read on the way go to a map of their own.
    ShaderGlobalKeywordMap scratchGlobal;
    ShaderKeywordSpace scratch;
    scratch.global = &scratchGlobal;
    // Offset 24 is the keyword count and 28 the length of the first keyword. The last sum, 84,
    // skips both global keywords (4 + 16 and 4 + 28 bytes) and the local count, and lands on the
    // length of the local keyword.
    const size_t countOffsets[] = {24, 28, 28 + 4 + 16 + 4 + 28 + 4};
    for (size_t offset : countOffsets)
    {
        // The values aim at 32-bit wrap-around: 0x40000000 times four is 0, and so is 0xFFFFFFFD
        // rounded up to a multiple of four. A bounds check done on such a result would let them
        // through.
        for (uint32_t huge : {0x40000000u, 0xFFFFFFFFu, 0xFFFFFFFDu})
        {
            std::vector<uint8_t> bad = w.bytes;
            std::memcpy(bad.data() + offset, &huge, 4);
            EXPECT_EQ(Parse(bad, scratch), nullptr) << offset << " " << huge;
        }
    }
}

TEST_F(BinaryShaderProgramTest, MutatedRecordsNeverReadPastTheirEnd)
{
    ProgramRecordWriter w = RecordHead(201806140, true);
    w.Word(2).Text("$Globals").Word(16).Word(1).Param("_Color", 0, 1, 4, false, 0, 0).Word(0);
    w.Text("B").Word(32).Word(0).Word(1).Text("S").Word(0).Word(1).Word(16).Word(1).Param("m", 0, 1, 4, false, 0, 0);
    w.Word(2).Text("_MainTex").Word(0).Word(0).Word(0).Word(0).Text("B").Word(1).Word(0).Word(0);
    // Mutated keyword names go to a map of their own, whose overflow messages are captured.
    ShaderGlobalKeywordMap scratchGlobal;
    ShaderKeywordSpace scratch;
    scratch.global = &scratchGlobal;
    LogCapture log;
    // The fixed seed makes all 2000 rounds repeatable, so a failing round comes back on the next
    // run.
    uint32_t seed = 12345;
    for (int round = 0; round < 2000; ++round)
    {
        // Each mutated copy lives in its own exact-size block, so a read past it is caught by the sanitizers.
        std::vector<uint8_t> bytes = w.bytes;
        for (int flips = 0; flips < 4; ++flips)
        {
            seed = seed * 1664525u + 1013904223u;
            // The generator's top byte becomes the new value and the bits from 8 up choose the
            // position. Positions may repeat, so a round changes at most four bytes.
            bytes[(seed >> 8) % bytes.size()] = static_cast<uint8_t>(seed >> 24);
        }
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
        std::memcpy(exact.get(), bytes.data(), bytes.size());
        SubProgramPtr program(ParseBinaryShaderProgram(exact.get(), exact.get() + bytes.size(), nullptr, scratch));
        if (program)
        {
            // A changed record may still parse, so success is allowed; the code taken from it just
            // cannot be longer than the record.
            EXPECT_LE(program->m_Code.size(), bytes.size());
        }
    }
}
