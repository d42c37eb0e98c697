/*
 * Checks how Metal GPU programs are built from serialized shader bytes and how their parameters
 * reach the GPU. The bytes come from the fixture writers, from the built-in shaders' platform
 * blobs or from deliberate damage, and CreateGpuProgramMetal turns them into a program that either
 * is supported or reports that it is not. The parameter tests go on from there: they assemble a
 * values block byte by byte, hand it to ApplyParameters and read the outcome from constant buffer
 * memory or from the command log. Each test constructs MetalDeviceTestSupport first, so the device
 * is destroyed after the programs that were made on it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"
#include "Runtime/Shaders/BinaryShaderProgram.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Testing/FuzzSupport.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

namespace
{
    // The function names matter: tests pass "vertMain" and "fragMain" as entry points, and a name
    // that the source does not define makes the program unsupported.
    const char* const kVertexSource =
        "struct Input { float4 position [[attribute(0)]]; half4 color [[attribute(3)]]; };\n"
        "vertex float4 vertMain(Input input [[stage_in]]) { return input.position; }\n";
    const char* const kFragmentSource = "fragment half4 fragMain() { return half4(1); }\n";

    // Copies a writer's std::vector into the engine's own array type, which is what
    // CreateGpuProgramMetal takes.
    dynamic_array<uint8_t> ProgramData(const std::vector<uint8_t>& bytes)
    {
        dynamic_array<uint8_t> data(kMemTempAlloc);
        for (uint8_t byte : bytes)
            data.push_back(byte);
        return data;
    }

    // Programs come from the engine's allocator, so they have to be released by LUDEX_DELETE with
    // the matching label; the default deleter of unique_ptr would use plain delete.
    struct ProgramDeleter
    {
        void operator()(GpuProgram* program) const { LUDEX_DELETE(program, kMemShader); }
    };
    using ProgramPtr = std::unique_ptr<GpuProgram, ProgramDeleter>;

    // The cast is unchecked, so it is valid only for programs made by CreateGpuProgramMetal.
    // Ownership stays with the smart pointer.
    GpuProgramMetal* AsMetal(const ProgramPtr& program)
    {
        return static_cast<GpuProgramMetal*>(program.get());
    }
}

TEST(MetalGpuProgram, DataFromTheShaderWriterCompilesAndItsHeaderIsRead)
{
    MetalDeviceTestSupport support;
    // Both values set here travel through the written bytes and are read back from the parsed
    // header below.
    MetalProgramTessellation tessellation;
    tessellation.partitionMode = 2;
    tessellation.bufferIndex = 9;
    const std::vector<uint8_t> bytes = WriteMetalProgramData("vertMain", kVertexSource, tessellation);
    // The header as the format fixes it, word by word.
    const uint8_t golden[36] = {0xFE, 0xCA, 0x0D, 0xF0, 36, 0, 0, 0, 2, 0, 0, 0, 45, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0};
    // The length is asserted first because memcmp reads 36 bytes from the data whatever its size.
    ASSERT_GE(bytes.size(), sizeof(golden));
    EXPECT_EQ(0, std::memcmp(golden, bytes.data(), sizeof(golden)));
    ProgramPtr program(CreateGpuProgramMetal(23, ProgramData(bytes)));
    GpuProgramMetal& metal = *AsMetal(program);
    EXPECT_TRUE(metal.IsSupported());
    EXPECT_EQ(1u, metal.GetStage());
    EXPECT_EQ(kGpuProgramKindMetalVertex, metal.GetKind());
    EXPECT_EQ("vertMain", std::string(metal.GetEntryName().c_str()));
    EXPECT_EQ(2u, metal.GetHeader().tessPartitionMode);
    EXPECT_EQ(9u, metal.GetHeader().tessBufferIndex);
    EXPECT_EQ(1u, metal.GetFunctionCount()) << "the plain function is built at creation";

    // Data in the legacy layout is still accepted; its header then reports version 0. Type 23 goes
    // with stage 1 and type 24 with stage 2.
    ProgramPtr legacy(CreateGpuProgramMetal(24, ProgramData(WriteLegacyMetalProgramData("fragMain", kFragmentSource))));
    EXPECT_TRUE(legacy->IsSupported());
    EXPECT_EQ(0u, AsMetal(legacy)->GetHeader().version);
    EXPECT_EQ(2u, AsMetal(legacy)->GetStage());
}

// The engine's own shaders as the bundle stores them: the Metal platform's blob holds, for each pass
// and variant, a vertex record of type 23 and a fragment record of type 24 that compile on the
// device, with their constant blocks and textures; the OpenGL ES blob holds its record at both
// stages' indices, and the parsed form leaves the type to the record.
TEST(MetalGpuProgram, TheBuiltinShadersCarryMetalProgramsForBothStages)
{
    MetalDeviceTestSupport support;
    ShaderKeywordSpace space;
    space.global = GetGlobalKeywordMap();
    std::vector<ShaderFixtureWriter> writers;
    // Counting up to kBuiltinShaderKindCount picks up a newly added kind by itself. The two skybox
    // shaders have their own functions and are not reached by the loop, so they are added by hand.
    for (int kind = 0; kind < kBuiltinShaderKindCount; ++kind)
        writers.push_back(MakeBuiltinShader(static_cast<BuiltinShaderKind>(kind)));
    writers.push_back(MakeSkyboxSixSidedShader());
    writers.push_back(MakeSkyboxCubemapShader());
    for (const ShaderFixtureWriter& writer : writers)
    {
        const std::string name = writer.GetParsedForm().m_Name.c_str();
        // The position in this list is the index used for unpacking: 0 gives the OpenGL ES blob, 1
        // the Metal blob.
        const ShaderPlatformBlobs blobs = writer.MakePlatformBlobs({kBuiltinShaderPlatform, kMetalShaderPlatform});
        dynamic_array<uint8_t> gles(kMemTempAlloc), metal(kMemTempAlloc);
        ASSERT_TRUE(UnpackShaderPlatformBlob(blobs, 0, gles)) << name;
        ASSERT_TRUE(UnpackShaderPlatformBlob(blobs, 1, metal)) << name;
        // Counts the programs visited, since a shader with no passes or programs would otherwise
        // run through the loops without a single check.
        int programs = 0;
        for (const SerializedSubShader& subShader : writer.GetParsedForm().m_SubShaders)
            for (const SerializedPass& pass : subShader.m_Passes)
                for (int stage = 1; stage <= 2; ++stage)
                    for (const SerializedSubProgram& program : pass.m_Programs[stage])
                    {
                        ++programs;
                        EXPECT_EQ(0, program.m_GpuProgramType) << name;
                        // Both lookups write to this pair, first for the OpenGL ES record and then
                        // for the Metal one. They use the same blob index, so the two blobs must
                        // number their records alike.
                        const uint8_t* data = nullptr;
                        size_t size = 0;
                        ASSERT_TRUE(GetShaderBlobEntry(gles, program.m_BlobIndex, &data, &size)) << name;
                        EXPECT_EQ(kBuiltinShaderProgramType, GetBinaryProgramType(data, data + size)) << name;
                        ASSERT_TRUE(GetShaderBlobEntry(metal, program.m_BlobIndex, &data, &size)) << name;
                        // The parser hands over ownership of a raw pointer, which has to go back
                        // through DestroySerializedSubProgram; hence the function as deleter.
                        std::unique_ptr<SerializedSubProgram, void (*)(SerializedSubProgram*)> parsed(
                            ParseBinaryShaderProgram(data, data + size, nullptr, space), &DestroySerializedSubProgram);
                        ASSERT_TRUE(parsed != nullptr) << name;
                        EXPECT_EQ(stage == 1 ? 23 : 24, parsed->m_GpuProgramType) << name;
                        ProgramPtr device(CreateGpuProgramMetal(parsed->m_GpuProgramType, parsed->m_Code));
                        EXPECT_TRUE(device->IsSupported()) << name << " stage " << stage;
                        EXPECT_EQ(kMetalEntryName, std::string(AsMetal(device)->GetEntryName().c_str()));
                        if (stage == 1)
                        {
                            // Bit 0 of the source map stands for the position, which each built-in
                            // vertex program has to read.
                            EXPECT_EQ(1u, parsed->m_Channels.m_SourceMap & 1) << name << " reads no position";
                            // The source declares an attribute for each channel read.
                            const mtl::Ref<mtl::Function> function = AsMetal(device)->GetFunction(metal::kNoRemap);
                            // kNoRemap selects the plain function, the one built at creation. The
                            // check stops the test on null because the next line dereferences it.
                            ASSERT_TRUE(function) << name;
                            EXPECT_EQ(parsed->m_Channels.m_Channels.size(), function->vertexAttributes.size()) << name;
                            EXPECT_TRUE(parsed->m_TextureParams.empty()) << name;
                        }
                        else
                        {
                            // Channels are vertex inputs, so a fragment record must list none,
                            // just as the vertex records list no textures.
                            EXPECT_TRUE(parsed->m_Channels.m_Channels.empty()) << name;
                        }
                    }
        EXPECT_GT(programs, 0) << name;
    }

    // The sprite shader's two stages in detail: the matrices in "VGlobals", the colour in
    // "FGlobals", the sprite's texture at 0, position, colour and texture coordinate read.
    const ShaderFixtureWriter sprite = MakeBuiltinShader(kBuiltinShaderSpriteDefault);
    dynamic_array<uint8_t> metal(kMemTempAlloc);
    ASSERT_TRUE(UnpackShaderPlatformBlob(sprite.MakePlatformBlobs({kMetalShaderPlatform}), 0, metal));
    // m_Programs is indexed by stage, 1 for vertex and 2 for fragment.
    const SerializedPass& pass = sprite.GetParsedForm().m_SubShaders[0].m_Passes[0];
    const uint8_t* data = nullptr;
    size_t size = 0;
    ASSERT_TRUE(GetShaderBlobEntry(metal, pass.m_Programs[1][0].m_BlobIndex, &data, &size));
    std::unique_ptr<SerializedSubProgram, void (*)(SerializedSubProgram*)> vertex(
        ParseBinaryShaderProgram(data, data + size, nullptr, space), &DestroySerializedSubProgram);
    ASSERT_TRUE(GetShaderBlobEntry(metal, pass.m_Programs[2][0].m_BlobIndex, &data, &size));
    std::unique_ptr<SerializedSubProgram, void (*)(SerializedSubProgram*)> fragment(
        ParseBinaryShaderProgram(data, data + size, nullptr, space), &DestroySerializedSubProgram);
    ASSERT_TRUE(vertex != nullptr && fragment != nullptr);
    // 0x19 is binary 11001: three bits for the three inputs, with the position in bit 0.
    EXPECT_EQ(0x19u, vertex->m_Channels.m_SourceMap);
    ASSERT_EQ(1u, vertex->m_ConstantBuffers.size());
    EXPECT_EQ("VGlobals", std::string(vertex->m_ConstantBuffers[0].m_Name.c_str()));
    // Two 4x4 float matrices of 64 bytes each fill the block: 2 * 64 = 128.
    EXPECT_EQ(128, vertex->m_ConstantBuffers[0].m_Size);
    EXPECT_EQ(2u, vertex->m_ConstantBuffers[0].m_MatrixParams.size());
    ASSERT_EQ(1u, fragment->m_ConstantBuffers.size());
    EXPECT_EQ("FGlobals", std::string(fragment->m_ConstantBuffers[0].m_Name.c_str()));
    EXPECT_EQ(1u, fragment->m_ConstantBuffers[0].m_VectorParams.size());
    ASSERT_EQ(1u, fragment->m_TextureParams.size());

    // The GUI rounded rectangle's three arrays of four floats, packed after its one float.
    const ShaderFixtureWriter rounded = MakeBuiltinShader(kBuiltinShaderGUIRoundedRect);
    // Reuses the array that held the sprite's blob. The pointer in data belonged to that blob, so
    // it is looked up again before the next read.
    ASSERT_TRUE(UnpackShaderPlatformBlob(rounded.MakePlatformBlobs({kMetalShaderPlatform}), 0, metal));
    ASSERT_TRUE(GetShaderBlobEntry(metal,
        rounded.GetParsedForm().m_SubShaders[0].m_Passes[0].m_Programs[2][0].m_BlobIndex, &data, &size));
    // The record holds the shader source as readable text among binary fields. Giving the size
    // explicitly keeps zero bytes from cutting the string short.
    const std::string code(reinterpret_cast<const char*>(data), size);
    EXPECT_NE(std::string::npos, code.find("    float _Rect[4];\n    float _BorderWidths[4];\n"));
    fragment.reset(ParseBinaryShaderProgram(data, data + size, nullptr, space));
    ASSERT_TRUE(fragment != nullptr);
    ASSERT_EQ(1u, fragment->m_ConstantBuffers.size());
    // The arrays start at 16 and take 4 * 4 = 16 bytes each, so they lie at 16, 32 and 48 and end
    // at 64.
    EXPECT_EQ(64, fragment->m_ConstantBuffers[0].m_Size);
    std::vector<std::string> layout;
    // Writes each parameter as name@offset, then x and the array size. A size of 0 marks a plain
    // value that is not an array.
    for (const SerializedVectorParameter& param : fragment->m_ConstantBuffers[0].m_VectorParams)
        layout.push_back(std::string(param.m_Name.c_str()) + "@" + std::to_string(param.m_Index) + "x" +
            std::to_string(param.m_ArraySize));
    EXPECT_EQ(
        (std::vector<std::string>{"_ManualTex2SRGB@0x0", "_Rect@16x4", "_BorderWidths@32x4", "_CornerRadiuses@48x4"}),
        layout);
}

TEST(MetalGpuProgram, DamagedDataAndFailedCompilesAreRefusedWithAMessage)
{
    MetalDeviceTestSupport support;
    std::vector<uint8_t> outside = WriteMetalProgramData("vertMain", kVertexSource);
    // Byte 12 is the low byte of the little-endian source offset. In the header checked earlier it
    // is 45: 36 header bytes plus 9 for "vertMain" and its NUL.
    outside[12] = 0xFF;  // the source offset points past the data
    // With an empty source, the entry name is the last thing in the data, so its NUL is the byte
    // that pop_back removes.
    std::vector<uint8_t> unterminated = WriteMetalProgramData("vertMain", "");
    unterminated.pop_back();  // the entry name's NUL is gone
    struct Case
    {
        std::vector<uint8_t> bytes;
        const char* message;
    };
    // The first three cases fail on the layout itself; the third keeps just 20 bytes, fewer than
    // the 36 of a full header. The last two are well formed and fail later, one on an entry point
    // that the source lacks and one on a compile error whose text has to reach the log.
    const Case cases[] = {
        {outside, "Metal: Damaged GPU program data"},
        {unterminated, "Metal: Damaged GPU program data"},
        {std::vector<uint8_t>(outside.begin(), outside.begin() + 20), "Metal: Damaged GPU program data"},
        {WriteMetalProgramData("missing", kVertexSource), "Metal: Failed to get shader entry point 'missing'"},
        {WriteMetalProgramData("vertMain", std::string("#error bad token\n") + kVertexSource),
            "Compilation failed: bad token"},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case, so a message from an earlier case cannot satisfy this one.
        LogCapture log;
        // Bad data still yields an object: the refusal shows in IsSupported and in the log, not as
        // a null pointer.
        ProgramPtr program(CreateGpuProgramMetal(23, ProgramData(c.bytes)));
        EXPECT_FALSE(program->IsSupported()) << c.message;
        EXPECT_NE(std::string::npos, log.ConsoleText().find(c.message)) << log.ConsoleText();
    }
}

TEST(MetalGpuProgram, RemapWordsAddAPreambleAndFastMathCanBeTurnedOff)
{
    MetalDeviceTestSupport support;
    // Each hex digit of the word is one table entry, lowest digit first. The low 32 bits fill
    // XLT_REMAP_I and the high 32 bits XLT_REMAP_O, so 0x76543210 in the low half reads 0, 1, 2
    // and so on up to 7.
    EXPECT_EQ("#define XLT_REMAP_I {0,1,2,3,4,5,6,7}\n#define XLT_REMAP_O {0,0,0,0,0,0,0,0}",
        std::string(MetalRemapPreamble(0x0000000076543210ull).c_str()));
    EXPECT_EQ("#define XLT_REMAP_I {0,0,0,0,0,0,0,0}\n#define XLT_REMAP_O {7,7,7,7,7,7,7,7}",
        std::string(MetalRemapPreamble(0x7777777700000000ull).c_str()));
    const std::string source = kFragmentSource;
    mtl::Ref<mtl::Library> plain = CompileMetalLibrary(source.c_str(), source.size(), metal::kNoRemap);
    EXPECT_EQ(source, plain->source()) << "no preamble without a remap";
    EXPECT_TRUE(plain->fastMathEnabled());
    // Fast math is on by default, and a marker comment inside the shader source turns it off, so
    // the choice travels with the shader's text.
    const std::string slow = "// LUDEX_DISABLE_FASTMATH\n" + source;
    EXPECT_FALSE(CompileMetalLibrary(slow.c_str(), slow.size(), metal::kNoRemap)->fastMathEnabled());
    // The low half is 0x01234560; read from its lowest digit, it gives 0,6,5,4,3,2,1,0. The
    // preamble must stand at position 0, ahead of any code that uses the macros.
    mtl::Ref<mtl::Library> remapped = CompileMetalLibrary(source.c_str(), source.size(), 0x0123456701234560ull);
    EXPECT_EQ(0u, remapped->source().find("#define XLT_REMAP_I {0,6,5,4,3,2,1,0}"));
}

TEST(MetalGpuProgram, TessellatedVertexProgramsReadTheirPatch)
{
    MetalDeviceTestSupport support;
    GetCapsMetal(GetGraphicsCaps()).hasTessellation = true;
    const std::string patchVertex =
        "struct Point { float4 position [[attribute(0)]]; };\n"
        "[[patch(triangle, 3)]] vertex float4 domainMain(Point p [[stage_in]]) { return p.position; }\n";
    struct Case
    {
        uint32_t maxFactor;
        bool kernel;
        uint32_t expectedFactor;
        uint64_t stepFunction;
    };
    // A stored factor of 15 comes out as 16, and 0 comes out as 64. The case without a patch
    // kernel expects step function 0, the one with a kernel expects 1.
    const Case cases[] = {{15, false, 16, 0}, {0, true, 64, 1}};
    for (const Case& c : cases)
    {
        MetalProgramTessellation tessellation;
        tessellation.maxFactor = c.maxFactor;
        const std::string source = patchVertex + (c.kernel ? "kernel void patchKernel(uint id) {}\n" : "");
        ProgramPtr program(
            CreateGpuProgramMetal(23, ProgramData(WriteMetalProgramData("domainMain", source, tessellation))));
        GpuProgramMetal& metal = *AsMetal(program);
        EXPECT_EQ(uint64_t(mtl::kPatchTypeTriangle), metal.GetPatchType());
        EXPECT_EQ(3, metal.GetPatchControlPointCount());
        // Integer division keeps whole patches: ten patches of 3 control points make 30, and an
        // eleventh would need 33.
        EXPECT_EQ(10u, metal.GetHeader().patchesPerThreadgroup) << "32 / 3";
        EXPECT_EQ(c.expectedFactor, metal.GetHeader().maxTessFactor);
        EXPECT_EQ(c.stepFunction, metal.GetTessFactorStepFunction());
        EXPECT_EQ(c.kernel, bool(metal.GetPatchKernel()));
    }
}

// Values arrive as floats and are stored in the type that each parameter declares. The test lays
// out one constant buffer with a bool array and a half vector, feeds both through a values block
// and inspects the bytes written.
TEST(MetalGpuProgram, ParametersAreConvertedToTheirTypesIntoTheConstantBuffer)
{
    MetalDeviceTestSupport support;
    GfxDeviceMetal& device = support.Device();
    ProgramPtr program(CreateGpuProgramMetal(24, ProgramData(WriteMetalProgramData("fragMain", kFragmentSource))));
    GpuProgramParameters parameters;
    const int buffer = parameters.AddConstantBuffer("Globals", 32, 0);
    parameters.AddValueParam("_Flags", 0, 3, kGpuValueBool, 1, buffer, -1, nullptr);
    parameters.AddValueParam("_Halves", 16, 0, kGpuValueHalf, 4, buffer, -1, nullptr);
    parameters.ComputeValuesSize();
    const GpuProgramConstantBuffer& layout = parameters.GetConstantBuffers()[0];
    // The key holds the buffer size in its upper 32 bits and the name ID in its lower 32. The
    // unsigned cast keeps the sign bits of a negative ID out of the size half.
    const uint64_t key = (uint64_t(32) << 32) | static_cast<uint32_t>(layout.nameID);
    // ApplyParameters writes into the entry found under this key, so the entry must exist before
    // the call.
    device.GetConstantBuffers().AddEntry(key, 32, false, 2, 0);
    const int entry = device.GetConstantBuffers().FindEntry(key);
    ASSERT_GE(entry, 0);
    // The values block refers to a parameter by its index in the layout, which need not be the
    // order of the AddValueParam calls, so the index is looked up. With two values, the other one
    // is 1 - flagsIndex.
    const uint16_t flagsIndex = layout.values[0].type == kGpuValueBool ? 0 : 1;
    // The values block: no loose values; the buffer's section; then no textures, buffers,
    // samplers or overrides.
    std::vector<uint8_t> block;
    // Appends raw bytes with no padding, so the block contains just what is put, in that order.
    auto put = [&block](const void* bytes, size_t size) {
        block.insert(block.end(), static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
    };
    // Empty sections are not all written alike: an empty buffer list is the word 0xFFFFFFFF, while
    // textures, samplers and overrides use a count of 0.
    const uint32_t end = kGpuValueSectionEnd, none = 0, noBuffers = 0xFFFFFFFFu;
    put(&end, 4);
    // A value starts with two 16-bit numbers, its index and its element count. The flags are an
    // array of 3; the halves below are a single vector of four components, so their count is 1.
    const uint16_t flagsHeader[2] = {flagsIndex, 3};
    // -0.0f has a nonzero bit pattern but equals zero, so it must become false. 2.5f must become
    // exactly 1, not a truncated 2.
    const float flags[3] = {0.0f, -0.0f, 2.5f};
    put(flagsHeader, 4);
    put(flags, sizeof(flags));
    const uint16_t halvesHeader[2] = {uint16_t(1 - flagsIndex), 1};
    const float halves[4] = {1.0f, -2.0f, 0.5f, 0.0f};
    put(halvesHeader, 4);
    put(halves, sizeof(halves));
    put(&end, 4);
    put(&none, 4);
    put(&noBuffers, 4);
    put(&none, 4);
    put(&none, 4);
    AsMetal(program)->ApplyParameters(parameters, block.data());
    const ConstantBufferGroup& group = device.GetConstantBuffers().GetGroup(
        static_cast<int>(device.GetConstantBuffers().GetEntry(entry).group));
    // The address is a sum of four parts: the start of the memory, the allocation's offset in it,
    // the group's position in the allocation and the entry's offset in the group.
    const uint8_t* bytes = static_cast<const uint8_t*>(group.allocation.contents) + group.allocation.offset +
        group.position + device.GetConstantBuffers().GetEntry(entry).offset;
    // Bools take one byte each in the buffer, so the three elements lie at offsets 0, 1 and 2.
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 1}), std::vector<uint8_t>(bytes, bytes + 3));
    uint16_t written[4] = {};
    std::memcpy(written, bytes + 16, sizeof(written));
    // Half floats have a sign bit, five exponent bits with a bias of 15 and ten fraction bits. 1.0
    // is 15 << 10 = 0x3C00, 0.5 is 14 << 10 = 0x3800, and -2.0 is 16 << 10 with the sign bit set,
    // 0xC000.
    EXPECT_EQ((std::vector<uint16_t>{0x3C00, 0xC000, 0x3800, 0}), std::vector<uint16_t>(written, written + 4));
}

// A constant-buffer override binds the compute buffer's own bytes: its offset counts from where
// the buffer's memory starts, which need not be the start of the Metal buffer holding it.
TEST(MetalGpuProgram, AConstantBufferOverrideBindsAtTheBuffersOwnOffset)
{
    MetalDeviceTestSupport support;
    GfxDeviceMetal& device = support.Device();
    ProgramPtr program(CreateGpuProgramMetal(24, ProgramData(WriteMetalProgramData("fragMain", kFragmentSource))));
    GpuProgramParameters parameters;
    parameters.ComputeValuesSize();
    // The first allocation only pushes the second away from the start of the scratch memory. At
    // offset 0, code that forgot to add the region's offset would still pass, which the later
    // check on region.offset rules out.
    MetalScratchAllocation before, region;
    device.GetConstantScratch().Allocate(64, &before, 16);
    ASSERT_NE(nullptr, device.GetConstantScratch().Allocate(256, &region, 16));
    ASSERT_NE(0u, region.offset);
    GfxBufferDesc bufferDesc;
    bufferDesc.size = 256;
    bufferDesc.target = 0x10;
    bufferDesc.usage = 1;
    // The override record below names the buffer by this ID, and the lookup goes through the
    // device's table of compute buffers.
    bufferDesc.bufferID = 41;
    BufferMetal buffer(device, bufferDesc, nullptr, true);
    buffer.SetExternalRegion(region);
    ASSERT_EQ(1u, device.GetComputeBuffers().count(41));

    // No values, textures, buffers or samplers; one override: index 3, buffer 41, offset 16.
    std::vector<uint8_t> block;
    auto put = [&block](const void* bytes, size_t size) {
        block.insert(block.end(), static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
    };
    const uint32_t end = kGpuValueSectionEnd, none = 0, noBuffers = 0xFFFFFFFFu, one = 1;
    const uint32_t record[4] = {3, 41, 16, 0};
    // The words follow the section order of the values block: end of loose values, textures,
    // buffers, samplers, and the number of overrides. The parameters have no constant buffer, so
    // no second end marker is needed.
    for (const uint32_t* word : {&end, &none, &noBuffers, &none, &one})
        put(word, 4);
    put(record, sizeof(record));
    // Bindings are set on an open render encoder, so ApplyBufferBindings has to run before
    // EndRenderEncoder.
    support.Context().BeginRenderEncoder(mtl::Make<mtl::RenderPassDescriptor>());
    AsMetal(program)->ApplyParameters(parameters, block.data());
    device.GetConstantBuffers().ApplyBufferBindings(true, 1, 2);
    support.Context().EndRenderEncoder();
    support.Context().Commit(0);
    mtl::CompleteCommandBuffers(size_t(-1));
    const std::vector<std::string> lines = support.LogLines();
    // The two offsets add up: for a region at 64, the override's 16 must bind at 80, to index 3.
    const std::string bound = "setFragmentBuffer:offset:atIndex: " + std::to_string(region.offset + 16) + " 3";
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), bound)) << testing::PrintToString(lines);
}

// Passing means that creating, querying and destroying each program finishes. Whether it is
// supported goes unchecked, because a mutation may leave the data usable.
TEST(MetalGpuProgram, MutatedProgramDataNeverCrashes)
{
    MetalDeviceTestSupport support;
    LogCapture log;
    // A fixed seed makes the generator deliver the same numbers on each run, so a failing round
    // can be repeated.
    std::mt19937 random(20261230);
    const std::vector<uint8_t> seeds[] = {WriteMetalProgramData("vertMain", kVertexSource),
        WriteLegacyMetalProgramData("fragMain", kFragmentSource)};
    for (int round = 0; round < 400; ++round)
    {
        // Each round mutates a fresh copy, so damage does not pile up over the rounds. Even rounds
        // use the current layout with type 23, odd rounds the legacy layout with type 24.
        std::vector<uint8_t> bytes = seeds[round & 1];
        fuzz_support::Mutate(bytes, random);
        ProgramPtr program(CreateGpuProgramMetal((round & 1) ? 24 : 23, ProgramData(bytes)));
        (void)program->IsSupported();
    }
}
