// The parsed form of a shader through the streamed and the converting transfers, and the
// conversions of older layouts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/SerializedShaderTransfer.h"

namespace
{
    // Writes the holder with its own layout and reads it back into the target by field names.
    SerializedShader SampleShader()
    {
        // The values set here are checked one by one in ExpectSampleShader, so the two functions
        // have to be changed together.
        SerializedShader shader;
        shader.m_Name = "Lab/Transfer";
        shader.m_FallbackName = "Lab/Fallback";
        shader.m_Dependencies.emplace_back("Base", "Lab/Base");
        SerializedProperty color;
        color.m_Name = "_Color";
        color.m_Description = "Tint";
        color.m_Attributes.push_back("HDR");
        color.m_Type = kSerializedPropColor;
        color.m_Flags = kSerializedPropFlagGamma;
        color.m_DefValue[0] = 0.5f;
        color.m_DefValue[3] = 1.0f;
        shader.m_PropInfo.m_Props.push_back(color);
        SerializedProperty texture;
        texture.m_Name = "_MainTex";
        texture.m_Type = kSerializedPropTexture;
        texture.m_DefTexture.m_DefaultName = "white";
        texture.m_DefTexture.m_TexDim = 2;
        shader.m_PropInfo.m_Props.push_back(texture);

        // sub, pass, program, buffer and member are references into vectors. Adding another
        // element to one of those vectors may move its contents and leave the reference dangling,
        // so finish an element before appending the next.
        SerializedSubShader& sub = shader.m_SubShaders.emplace_back();
        sub.m_Tags["Queue"] = "Transparent";
        sub.m_LOD = 100;
        SerializedPass& pass = sub.m_Passes.emplace_back();
        pass.m_Name = "Main";
        pass.m_Tags["LightMode"] = "Always";
        pass.m_NameIndices["_Color"] = 0;
        pass.m_NameIndices["LudexPerMaterial"] = 1;
        // Bits 1 and 2, matching the two slots of m_Programs that are filled below.
        pass.m_ProgramMask = (1u << 1) | (1u << 2);
        pass.m_State.m_Name = "Main";
        pass.m_State.rtBlend[0].srcBlend.val = 5.0f;
        // Only targets 0 and 3 are changed, so the checks on targets 2 and 5 can show that nothing
        // spills from one target to another.
        pass.m_State.rtBlend[3].colMask.name.Init("_Mask");
        pass.m_State.zWrite.name.Init("_ZWrite");
        pass.m_State.culling.val = 0.0f;
        pass.m_State.m_Tags["RenderType"] = "Opaque";
        pass.m_HasProceduralInstancingVariant = true;
        SerializedSubProgram& program = pass.m_Programs[1].emplace_back();
        program.m_BlobIndex = 3;
        program.m_Channels.m_Channels.push_back(ShaderBindChannel{0, 0});
        program.m_Channels.m_Channels.push_back(ShaderBindChannel{7, 1});
        // One bit for each bound source: sources 0 and 7 give 1 + 0x80 = 0x81.
        program.m_Channels.m_SourceMap = 0x81;
        program.m_GlobalKeywordIndices.push_back(4);
        program.m_LocalKeywordIndices.push_back(5);
        program.m_ShaderHardwareTier = 1;
        program.m_GpuProgramType = 9;
        program.m_ShaderRequirements = 0x21;
        program.m_VectorParams.push_back(SerializedVectorParameter{core::string(), 0, 16, 0, 0, 4});
        program.m_TextureParams.push_back(SerializedTextureParameter{core::string(), 2, 1, 1, true, 2});
        SerializedConstantBuffer& buffer = program.m_ConstantBuffers.emplace_back();
        // Refers to the pass's m_NameIndices, where 1 is "LudexPerMaterial". The parameters' own
        // name strings stay empty.
        buffer.m_NameIndex = 1;
        buffer.m_Size = 32;
        buffer.m_MatrixParams.push_back(SerializedMatrixParameter{core::string(), 0, 0, 0, 0, 4});
        SerializedStructParameter& member = buffer.m_StructParams.emplace_back();
        member.m_ArraySize = 2;
        member.m_StructSize = 64;
        member.m_VectorMembers.push_back(SerializedVectorParameter{core::string(), 0, 8, 0, 0, 2});
        program.m_ConstantBufferBindings.push_back(SerializedBufferBinding{core::string(), 1, 2});
        program.m_UAVParams.push_back(SerializedUAVParameter{core::string(), 0, 1, 3});
        program.m_Samplers.push_back(SerializedSamplerParameter{0x12, 4});
        // Copies the program, so this line must follow the last change to it. ExpectSampleShader
        // reads the copy in slot 2.
        pass.m_Programs[2].push_back(program);
        return shader;
    }

    // The size checks are ASSERTs because the lines after them index into the containers. A failed
    // ASSERT leaves only this function; the calling test goes on.
    void ExpectSampleShader(const SerializedShader& shader)
    {
        EXPECT_EQ(std::string(shader.m_Name.c_str()), "Lab/Transfer");
        EXPECT_EQ(std::string(shader.m_FallbackName.c_str()), "Lab/Fallback");
        ASSERT_EQ(shader.m_Dependencies.size(), 1u);
        EXPECT_EQ(std::string(shader.m_Dependencies[0].second.c_str()), "Lab/Base");
        ASSERT_EQ(shader.m_PropInfo.m_Props.size(), 2u);
        EXPECT_EQ(shader.m_PropInfo.m_Props[0].m_Attributes.size(), 1u);
        EXPECT_EQ(shader.m_PropInfo.m_Props[0].m_Flags, uint32_t(kSerializedPropFlagGamma));
        EXPECT_EQ(shader.m_PropInfo.m_Props[0].m_DefValue[0], 0.5f);
        EXPECT_EQ(std::string(shader.m_PropInfo.m_Props[1].m_DefTexture.m_DefaultName.c_str()), "white");
        ASSERT_EQ(shader.m_SubShaders.size(), 1u);
        const SerializedSubShader& sub = shader.m_SubShaders[0];
        EXPECT_EQ(sub.m_LOD, 100);
        EXPECT_EQ(std::string(sub.m_Tags.at("Queue").c_str()), "Transparent");
        ASSERT_EQ(sub.m_Passes.size(), 1u);
        const SerializedPass& pass = sub.m_Passes[0];
        EXPECT_EQ(pass.m_NameIndices.at("LudexPerMaterial"), 1);
        EXPECT_EQ(pass.m_State.rtBlend[0].srcBlend.val, 5.0f);
        EXPECT_STREQ(pass.m_State.rtBlend[3].colMask.name.GetName(), "_Mask");
        // Target 2 was never given a name, so it must come back tied to no property and not as a
        // property called "<noninit>".
        EXPECT_FALSE(pass.m_State.rtBlend[2].colMask.name.IsValid());
        // An untouched target carries the default colour mask of 15 through the transfer.
        EXPECT_EQ(pass.m_State.rtBlend[5].colMask.val, 15.0f);
        EXPECT_STREQ(pass.m_State.zWrite.name.GetName(), "_ZWrite");
        EXPECT_EQ(pass.m_State.culling.val, 0.0f);
        EXPECT_EQ(std::string(pass.m_Tags.at("LightMode").c_str()), "Always");
        // A slot without programs is still stored, and must read back empty for the slots to stay
        // in step.
        EXPECT_TRUE(pass.m_Programs[3].empty());
        ASSERT_EQ(pass.m_Programs[2].size(), 1u);
        const SerializedSubProgram& program = pass.m_Programs[2][0];
        EXPECT_EQ(program.m_BlobIndex, 3);
        ASSERT_EQ(program.m_Channels.m_Channels.size(), 2u);
        EXPECT_EQ(program.m_Channels.m_Channels[1].source, 7);
        EXPECT_EQ(program.m_Channels.m_Channels[1].target, 1);
        EXPECT_EQ(program.m_Channels.m_SourceMap, 0x81u);
        EXPECT_EQ(program.m_GlobalKeywordIndices[0], 4);
        EXPECT_EQ(program.m_LocalKeywordIndices[0], 5);
        EXPECT_EQ(program.m_ShaderHardwareTier, 1);
        EXPECT_EQ(program.m_GpuProgramType, 9);
        EXPECT_EQ(program.m_ShaderRequirements, 0x21u);
        ASSERT_EQ(program.m_TextureParams.size(), 1u);
        EXPECT_EQ(program.m_TextureParams[0].m_SamplerIndex, 1);
        EXPECT_TRUE(program.m_TextureParams[0].m_MultiSampled);
        ASSERT_EQ(program.m_ConstantBuffers.size(), 1u);
        EXPECT_EQ(program.m_ConstantBuffers[0].m_Size, 32);
        ASSERT_EQ(program.m_ConstantBuffers[0].m_StructParams.size(), 1u);
        EXPECT_EQ(program.m_ConstantBuffers[0].m_StructParams[0].m_StructSize, 64);
        EXPECT_EQ(program.m_ConstantBuffers[0].m_StructParams[0].m_VectorMembers[0].m_Index, 8);
        EXPECT_EQ(program.m_ConstantBufferBindings[0].m_Index, 2);
        EXPECT_EQ(program.m_UAVParams[0].m_OriginalIndex, 3);
        EXPECT_EQ(program.m_Samplers[0].sampler, 0x12u);
        EXPECT_EQ(program.m_Samplers[0].bindPoint, 4);
    }

    // A sub-program as stored before local keywords: one keyword list.
    struct SubProgramV2
    {
        // Gives the type name of the current record, so the converting reader takes this layout as
        // an older version of SerializedSubProgram and not as an unrelated type.
        static const char* GetTypeString() { return "SerializedSubProgram"; }
        dynamic_array<uint16_t> keywords{kMemTempAlloc};
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // One below the current version, which TypeTreeCarriesRecordVersions expects to be 3.
            transfer.SetVersion(2);
            // These records are only ever written from, so fixed values can sit in locals; the
            // test looks for the 7 in the converted program.
            uint32_t blob = 7;
            transfer.Transfer(blob, "m_BlobIndex");
            transfer.Transfer(keywords, "m_KeywordIndices");
            transfer.Align();
        }
    };

    // A state as stored before per-target blending.
    struct StateV1
    {
        static const char* GetTypeString() { return "SerializedShaderState"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The current state record has version 2, so this number marks the flat layout below
            // as the older one.
            transfer.SetVersion(1);
            // Stored as true, yet the converted state is expected to hold false: the old flag is
            // not carried over.
            bool separate = true;
            transfer.Transfer(separate, "rtSeparateBlend");
            transfer.Align();
            // The three blend values lie directly under the state here, not in a per-target
            // record. Each differs from what an untouched target holds, such as 15 for the colour
            // mask, so a value that was not moved is noticed.
            SerializedShaderFloatValue src{2.0f}, dst{6.0f}, mask{7.0f};
            transfer.Transfer(src, "srcBlend");
            transfer.Transfer(dst, "destBlend");
            transfer.Transfer(mask, "colMask");
            SerializedShaderFloatValue zTest{3.0f};
            // Has the same name and place in both layouts, which shows that ordinary fields are
            // still read next to the converted ones.
            transfer.Transfer(zTest, "zTest");
        }
    };

    // A property stored with its name alone.
    struct NamedProperty
    {
        // Sets no version: this layout differs from the current one only by the fields it lacks.
        static const char* GetTypeString() { return "SerializedProperty"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            core::string name("_Tint");
            transfer.Transfer(name, "m_Name");
        }
    };

    // A pass as stored before procedural instancing variants.
    struct OldPass
    {
        // No version is set here either. What sets this layout apart is that it has
        // m_HasInstancingVariant but no field for procedural instancing.
        static const char* GetTypeString() { return "SerializedPass"; }
        std::vector<SerializedSubProgram> vertex;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            uint32_t mask = 2;
            transfer.Transfer(mask, "m_ProgramMask");
            // The record holds just the address of vertex, so the programs are written straight
            // from this pass. They arrive in m_Programs[1], the slot that bit 1 of the mask stands
            // for.
            serialized_shader_detail::ProgramRecord record{&vertex};
            transfer.Transfer(record, "progVertex");
            bool instancing = false;
            transfer.Transfer(instancing, "m_HasInstancingVariant");
            transfer.Align();
        }
    };

    // Each pair is a source and a target, kept in the order given. m_SourceMap is left alone, so
    // it does not reflect these bindings.
    SerializedSubProgram BoundProgram(std::initializer_list<ShaderBindChannel> channels)
    {
        SerializedSubProgram program;
        for (const ShaderBindChannel& channel : channels)
            program.m_Channels.m_Channels.push_back(channel);
        return program;
    }
}

TEST(SerializedShaderTransfer, ParsedFormRoundTripsStreamedAndByTypeTree)
{
    SerializedShader written = SampleShader();
    const dynamic_array<uint8_t> bytes = TransferTests::WriteStreamed(written);
    // A value tied to no property is stored under the placeholder name.
    const std::string raw(bytes.begin(), bytes.end());
    EXPECT_NE(raw.find("<noninit>"), std::string::npos);

    SerializedShader streamed;
    TransferTests::ReadStreamed(streamed, bytes);
    ExpectSampleShader(streamed);
    // Compares only the length of the second write, which would differ if a field or list entry
    // were lost or added; the values themselves are checked above.
    EXPECT_EQ(TransferTests::WriteStreamed(streamed).size(), bytes.size());

    // Read through the type tree, where fields are matched by name, in contrast to the streamed
    // read that relies on order alone.
    SerializedShader converted;
    ASSERT_EQ(1, TransferTests::ReadConverting(written, converted));
    ExpectSampleShader(converted);
}

TEST(SerializedShaderTransfer, TypeTreeCarriesRecordVersions)
{
    SerializedShader shader = SampleShader();
    TypeTree tree;
    TypeTreeBuilder builder(tree, 0);
    // The root node has to be opened and closed by hand, since Transfer describes only the fields
    // inside the shader.
    builder.BeginTransfer("Base", "SerializedShader", &shader, 0);
    shader.Transfer(builder);
    builder.EndTransfer();
    // All start at 0, so a type that never turns up in the tree fails the checks below instead of
    // passing unnoticed.
    int subProgramVersion = 0, stateVersion = 0, programNodes = 0;
    for (size_t i = 0; i < tree.data->nodes.size(); ++i)
    {
        TypeTreeIterator node(&tree, tree.data, i);
        const std::string type = node.Type();
        if (type == "SerializedSubProgram")
            subProgramVersion = node.GetNode().version;
        if (type == "SerializedShaderState")
            stateVersion = node.GetNode().version;
        // Counts slots, not sub-programs: the sample's only pass fills slots 1 and 2, yet five
        // nodes are expected.
        if (type == "SerializedProgram")
            ++programNodes;
    }
    EXPECT_EQ(subProgramVersion, 3);
    EXPECT_EQ(stateVersion, 2);
    // All five program slots are stored, empty or not.
    EXPECT_EQ(programNodes, 5);
}

TEST(SerializedShaderTransfer, OlderLayoutsAreConverted)
{
    // Version 2 sub-programs: every keyword is global.
    SubProgramV2 oldProgram;
    oldProgram.keywords.push_back(3);
    oldProgram.keywords.push_back(9);
    SerializedSubProgram program;
    // A leftover local keyword in the target. The old layout stores no local list, so the
    // conversion itself has to clear this one.
    program.m_LocalKeywordIndices.push_back(1);
    ASSERT_EQ(1, TransferTests::ReadConverting(oldProgram, program));
    EXPECT_EQ(program.m_BlobIndex, 7);
    ASSERT_EQ(program.m_GlobalKeywordIndices.size(), 2u);
    // Both old keywords, 3 and 9, land in the global list in their stored order.
    EXPECT_EQ(program.m_GlobalKeywordIndices[1], 9);
    EXPECT_TRUE(program.m_LocalKeywordIndices.empty());

    // Version 1 states: the blend fields under the state go to the first target.
    StateV1 oldState;
    SerializedShaderState state;
    ASSERT_EQ(1, TransferTests::ReadConverting(oldState, state));
    EXPECT_EQ(state.rtBlend[0].srcBlend.val, 2.0f);
    EXPECT_EQ(state.rtBlend[0].destBlend.val, 6.0f);
    EXPECT_EQ(state.rtBlend[0].colMask.val, 7.0f);
    // The old layout had one set of blend values, and it is not copied to the other targets:
    // target 1 keeps a source blend of 1 and target 7 a mask of 15.
    EXPECT_EQ(state.rtBlend[1].srcBlend.val, 1.0f);
    EXPECT_EQ(state.rtBlend[7].colMask.val, 15.0f);
    EXPECT_FALSE(state.rtSeparateBlend);
    EXPECT_EQ(state.zTest.val, 3.0f);
    // Not stored: the state names no GPU program, and every other value is 0 with no property.
    EXPECT_EQ(state.gpuProgramID, -1);
    // StateV1 writes none of these, so they show what a field missing from the stored data ends up
    // as. An index of -1 means that no property is attached.
    for (const SerializedShaderFloatValue* value : {&state.zClip, &state.zWrite, &state.culling, &state.stencilOp.comp,
             &state.stencilOpBack.comp, &state.stencilReadMask, &state.stencilWriteMask})
    {
        EXPECT_EQ(value->val, 0.0f);
        EXPECT_EQ(value->name.index, -1);
    }
    NamedProperty stored;
    SerializedProperty property;
    ASSERT_EQ(1, TransferTests::ReadConverting(stored, property));
    EXPECT_EQ(property.m_Name, "_Tint");
    // Fields that were not stored read as 0, including those inside the nested default texture.
    EXPECT_EQ(property.m_Type, 0);
    EXPECT_EQ(property.m_DefTexture.m_TexDim, 0);
}

TEST(SerializedShaderTransfer, PassesWithoutProceduralInstancingRenumberChannelsOnce)
{
    OldPass oldPass;
    // The sources 7, 3 and 0 are deliberately out of order, so the test covers the order of the
    // resulting list as well as the new numbers.
    oldPass.vertex.push_back(BoundProgram({{7, 1}, {3, 2}, {0, 0}}));
    SerializedPass pass;
    ASSERT_EQ(1, TransferTests::ReadConverting(oldPass, pass));
    ASSERT_EQ(pass.m_Programs[1].size(), 1u);
    const dynamic_array<ShaderBindChannel>& channels = pass.m_Programs[1][0].m_Channels.m_Channels;
    ASSERT_EQ(channels.size(), 3u);
    // Source 3 becomes 2, source 7 becomes 4 and source 0 stays 0, while each keeps its target.
    // The order changes as well: {7, 1}, {3, 2}, {0, 0} turns into {2, 2}, {4, 1}, {0, 0}.
    EXPECT_EQ(channels[0].source, 2);
    EXPECT_EQ(channels[0].target, 2);
    EXPECT_EQ(channels[1].source, 4);
    EXPECT_EQ(channels[1].target, 1);
    EXPECT_EQ(channels[2].source, 0);
    EXPECT_EQ(channels[2].target, 0);
    // Marks the program as converted. The numbers alone cannot tell, because a renumbered source
    // such as 2 or 4 looks like any other source.
    EXPECT_TRUE(pass.m_Programs[1][0].m_ChannelsRenumbered);

    // A pass that stores the field keeps its bindings as they are.
    SerializedPass current;
    // The procedural instancing field is left at its default here. It is the presence of the field
    // in the stored layout that prevents the renumbering, not its value.
    current.m_Programs[1].push_back(BoundProgram({{7, 1}}));
    SerializedPass read;
    ASSERT_EQ(1, TransferTests::ReadConverting(current, read));
    EXPECT_EQ(read.m_Programs[1][0].m_Channels.m_Channels[0].source, 7);
    EXPECT_EQ(read.m_Programs[1][0].m_Channels.m_Channels[0].target, 1);
    EXPECT_FALSE(read.m_Programs[1][0].m_ChannelsRenumbered);
}

// Bytes written by hand from the record layout: an empty sub-program still stores every list.
TEST(SerializedShaderTransfer, EmptySubProgramBytesArePinned)
{
    SerializedSubProgram program;
    program.m_BlobIndex = 2;
    program.m_Channels.m_SourceMap = 0x9;
    // Stored as one signed byte, 0xFF, which must come back as -1 and not as 255.
    program.m_ShaderHardwareTier = -1;
    program.m_GpuProgramType = 4;
    program.m_ShaderRequirements = 0x30;
    // Numbers are little-endian, and an empty list is a four-byte count of zero. With eleven lists
    // that makes 44 bytes; the blob index, source map, tier row and requirements add 4 each, 60 in
    // total.
    const uint8_t expected[] = {
        2, 0, 0, 0,              // m_BlobIndex
        0, 0, 0, 0, 9, 0, 0, 0,  // m_Channels: no bindings, source map
        0, 0, 0, 0, 0, 0, 0, 0,  // global and local keyword lists
        0xFF, 4, 0, 0,           // tier, program type, padding
        0, 0, 0, 0, 0, 0, 0, 0,  // vector and matrix parameters
        0, 0, 0, 0, 0, 0, 0, 0,  // textures, buffers
        0, 0, 0, 0, 0, 0, 0, 0,  // constant buffers and their bindings
        0, 0, 0, 0, 0, 0, 0, 0,  // random-write targets, samplers
        0x30, 0, 0, 0,           // m_ShaderRequirements
    };
    const dynamic_array<uint8_t> bytes = TransferTests::WriteStreamed(program);
    // Must hold before the loop, which indexes bytes up to the expected size. The elements are
    // single bytes, so sizeof is also their count.
    ASSERT_EQ(bytes.size(), sizeof(expected));
    for (size_t i = 0; i < sizeof(expected); ++i)
        EXPECT_EQ(bytes[i], expected[i]) << i;
    SerializedSubProgram read;
    TransferTests::ReadStreamed(read, bytes);
    EXPECT_EQ(read.m_ShaderHardwareTier, -1);
    EXPECT_EQ(read.m_BlobIndex, 2);
}

// A value's name is its property's name: the empty name is stored empty, no property as "<noninit>".
TEST(SerializedShaderTransfer, FloatValueBytesArePinned)
{
    const struct
    {
        const char* name;  // nullptr: no property
        // Four bytes of float, a four-byte length, the characters, then zeros up to a multiple of
        // four. "_Z" takes 4 + 4 + 2 + 2 = 12 bytes and the nine-character placeholder 4 + 4 + 9 +
        // 3 = 20.
        std::vector<uint8_t> expected;
    } cases[] = {
        {"", {0, 0, 0, 0, 0, 0, 0, 0}},
        {nullptr, {0, 0, 0, 0, 9, 0, 0, 0, '<', 'n', 'o', 'n', 'i', 'n', 'i', 't', '>', 0, 0, 0}},
        {"_Z", {0, 0, 0, 0, 2, 0, 0, 0, '_', 'Z', 0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name ? c.name : "no property");
        SerializedShaderFloatValue value;
        // Tests the pointer, not the text: the empty string is passed to Init and becomes a
        // property of its own, distinct from having none.
        if (c.name)
            value.name.Init(c.name);
        const dynamic_array<uint8_t> bytes = TransferTests::WriteStreamed(value);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), c.expected);
        SerializedShaderFloatValue read;
        // Starts out tied to another property, so reading the placeholder must detach the name;
        // leaving it untouched would fail the index check.
        read.name.Init("_Before");
        TransferTests::ReadStreamed(read, bytes);
        // Indices are compared because a name read back has to resolve to the very same property,
        // and to none where none was written.
        EXPECT_EQ(read.name.index, value.name.index);
    }
}

// The fog colour's name is a property like the float values': none is written as "<noninit>" and a
// stored name reads back as its property.
TEST(SerializedShaderTransfer, FogColorNameIsAProperty)
{
    const auto countNoninit = [](const dynamic_array<uint8_t>& bytes) {
        const std::string raw(bytes.begin(), bytes.end());
        int count = 0;
        // Resuming one character further on counts no match twice, since the placeholder cannot
        // overlap itself.
        for (size_t at = raw.find("<noninit>"); at != std::string::npos; at = raw.find("<noninit>", at + 1))
            ++count;
        return count;
    };
    // 56 blend values, 7 values, 12 stencil-op values, 3 stencil values, 3 fog values, 4 fog-colour
    // components and the fog colour itself.
    SerializedShaderState none;
    // 56 + 7 + 12 + 3 + 3 + 4 + 1 = 86. A new named value in the state changes this total and the
    // 85 below.
    EXPECT_EQ(countNoninit(TransferTests::WriteStreamed(none)), 86);

    SerializedShaderState named;
    // Names the fog colour itself but not its four components, which go on being written with the
    // placeholder.
    named.fogColorName.Init("_FogTint");
    SerializedShaderState read;
    TransferTests::ReadStreamed(read, TransferTests::WriteStreamed(named));
    EXPECT_EQ(read.fogColorName.index, named.fogColorName.index);
    // Written from the state that was read back: one placeholder fewer than 86, so the read
    // attached the fog name and left every other value without a property.
    EXPECT_EQ(countNoninit(TransferTests::WriteStreamed(read)), 85);
}
