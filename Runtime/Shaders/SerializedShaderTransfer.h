// Transfer of a shader's parsed form. Include where a transfer kind is instantiated over it.
#pragma once

#include <type_traits>

#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/SerializedShader.h"

namespace serialized_shader_detail
{
    // True for exactly one transfer kind. Callers test it with if constexpr, so the branches for
    // old data, with their calls to IsOldVersion and DidReadLastProperty, are compiled for
    // SafeBinaryRead alone and are dropped from the other kinds.
    template<class TransferFunction>
    constexpr bool IsSafeRead()
    {
        return std::is_same_v<TransferFunction, SafeBinaryRead>;
    }

    // A field kept wider in memory than it is stored.
    template<class Stored, class TransferFunction, class Held>
    void TransferNarrow(TransferFunction& transfer, Held& value, const char* name)
    {
        // The transfer works on a copy of the stored width, and a read converts the copy back. A
        // held value must therefore fit the stored type: with int8_t, -1 in an int survives a
        // round trip, while 200 is stored as -56 and comes back as -56. If a read leaves the copy
        // untouched, the held value gets its own narrowed value back.
        Stored stored = static_cast<Stored>(value);
        transfer.Transfer(stored, name);
        // Stored bytes are small signed numbers (-1 is common), so sign extension is meant.
        if constexpr (TransferFunction::kIsReading)
            value = static_cast<Held>(stored);  // NOLINT(bugprone-signed-char-misuse)
    }

    // Padding follows the data, after the last element. Writing and reading run this same code, so
    // the padding falls in the same place on both sides; an Align added or dropped in one list
    // shifts what is read after it.
    template<class TransferFunction, class Container>
    void TransferAligned(TransferFunction& transfer, Container& data, const char* name)
    {
        transfer.Transfer(data, name);
        transfer.Align();
    }

    // Puts the tag map one level down in the stored data: a field of this record type that holds a
    // field "tags". It keeps only the address of the caller's map, so a read fills that map
    // directly, and the record must not outlive it.
    struct TagMapRecord
    {
        SerializedTagMap* tags;
        static const char* GetTypeString() { return "SerializedTagMap"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(*tags, "tags");
        }
    };

    template<class TransferFunction>
    void TransferTags(TransferFunction& transfer, SerializedTagMap& tags, const char* name)
    {
        // The record lives on the stack for this one call. Nothing has to be copied back after a
        // read, because the record points at the caller's map.
        TagMapRecord record{&tags};
        transfer.Transfer(record, name);
    }

    // Gives one shader stage its own stored level: the list lies in "m_SubPrograms" inside the
    // stage's record, although memory holds a plain vector. Like TagMapRecord, it borrows the
    // vector and owns nothing.
    struct ProgramRecord
    {
        std::vector<SerializedSubProgram>* programs;
        static const char* GetTypeString() { return "SerializedProgram"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            TransferAligned(transfer, *programs, "m_SubPrograms");
        }
    };

    // Stored as the property's name; no property is stored as "<noninit>", which reads back as none.
    template<class TransferFunction>
    void TransferPropertyName(TransferFunction& transfer, FastPropertyName& name)
    {
        // The name travels as text in a temporary string. It starts out as the current name, which
        // is what a write stores; a read passes whatever the string then holds to Init.
        core::string stored(name.GetName(), kMemTempAlloc);
        transfer.Transfer(stored, "name");
        if constexpr (TransferFunction::kIsReading)
            name.Init(stored.c_str());
    }

    // Stores four float values and one name as a single record. The pointer must lead to at least
    // four values in a row, which become "x", "y", "z" and "w". Each of them carries a value and a
    // property name of its own, and the record's name comes last, for a property that supplies the
    // whole vector.
    struct VectorValueRecord
    {
        SerializedShaderFloatValue* components;
        FastPropertyName* name;
        static const char* GetTypeString() { return "SerializedShaderVectorValue"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(components[0], "x");
            transfer.Transfer(components[1], "y");
            transfer.Transfer(components[2], "z");
            transfer.Transfer(components[3], "w");
            TransferPropertyName(transfer, *name);
        }
    };

    // Stored form of one pair in the shader's dependency list. Unlike the records above it owns
    // its strings, since a read has to create the elements before there are pairs to point at.
    struct DependencyRecord
    {
        core::string from{kMemShader};
        core::string to{kMemShader};
        static const char* GetTypeString() { return "SerializedShaderDependency"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(from, "from");
            transfer.Transfer(to, "to");
        }
    };
}

// Both halves are stored as one signed byte, so a channel takes two bytes and a list can end off
// alignment: three channels take six. ParserBindChannels aligns after its list for that reason.
template<class TransferFunction>
void ShaderBindChannel::Transfer(TransferFunction& transfer)
{
    using namespace serialized_shader_detail;
    TransferNarrow<int8_t>(transfer, source, "source");
    TransferNarrow<int8_t>(transfer, target, "target");
}

template<class TransferFunction>
void ParserBindChannels::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Channels, "m_Channels");
    // The channels are made of single bytes, so padding is needed before the source map; without
    // it the map would be read from the wrong position.
    transfer.Align();
    transfer.Transfer(m_SourceMap, "m_SourceMap");
}

template<class TransferFunction>
void SerializedVectorParameter::Transfer(TransferFunction& transfer)
{
    using namespace serialized_shader_detail;
    transfer.Transfer(m_NameIndex, "m_NameIndex");
    transfer.Transfer(m_Index, "m_Index");
    transfer.Transfer(m_ArraySize, "m_ArraySize");
    // The type takes one signed byte in the data, however wide the member is. The Align after the
    // last small field pads the record, so the next parameter in a list starts aligned.
    TransferNarrow<int8_t>(transfer, m_Type, "m_Type");
    transfer.Transfer(m_Dim, "m_Dim");
    transfer.Align();
}

// Same layout as a vector parameter, with the row count in the place of the dimension. The two
// stay separate types because their lists are stored under separate names.
template<class TransferFunction>
void SerializedMatrixParameter::Transfer(TransferFunction& transfer)
{
    using namespace serialized_shader_detail;
    transfer.Transfer(m_NameIndex, "m_NameIndex");
    transfer.Transfer(m_Index, "m_Index");
    transfer.Transfer(m_ArraySize, "m_ArraySize");
    TransferNarrow<int8_t>(transfer, m_Type, "m_Type");
    transfer.Transfer(m_RowCount, "m_RowCount");
    transfer.Align();
}

template<class TransferFunction>
void SerializedTextureParameter::Transfer(TransferFunction& transfer)
{
    using namespace serialized_shader_detail;
    transfer.Transfer(m_NameIndex, "m_NameIndex");
    transfer.Transfer(m_Index, "m_Index");
    transfer.Transfer(m_SamplerIndex, "m_SamplerIndex");
    transfer.Transfer(m_MultiSampled, "m_MultiSampled");
    // The dimension is narrowed to a signed byte here, whereas SerializedVectorParameter transfers
    // its own m_Dim as it is held. A stored -1 comes back as -1 in a signed member.
    TransferNarrow<int8_t>(transfer, m_Dim, "m_Dim");
    transfer.Align();
}

template<class TransferFunction>
void SerializedBufferBinding::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NameIndex, "m_NameIndex");
    transfer.Transfer(m_Index, "m_Index");
}

template<class TransferFunction>
void SerializedBufferParameter::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NameIndex, "m_NameIndex");
    transfer.Transfer(m_Index, "m_Index");
}

template<class TransferFunction>
void SerializedUAVParameter::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NameIndex, "m_NameIndex");
    transfer.Transfer(m_Index, "m_Index");
    transfer.Transfer(m_OriginalIndex, "m_OriginalIndex");
}

template<class TransferFunction>
void SerializedStructParameter::Transfer(TransferFunction& transfer)
{
    using namespace serialized_shader_detail;
    transfer.Transfer(m_NameIndex, "m_NameIndex");
    transfer.Transfer(m_Index, "m_Index");
    transfer.Transfer(m_ArraySize, "m_ArraySize");
    transfer.Transfer(m_StructSize, "m_StructSize");
    // Vectors come before matrices here, the reverse of SerializedConstantBuffer. The order is
    // part of the stored layout, so the two cannot be made alike without breaking existing data.
    TransferAligned(transfer, m_VectorMembers, "m_VectorMembers");
    TransferAligned(transfer, m_MatrixMembers, "m_MatrixMembers");
}

template<class TransferFunction>
void SerializedConstantBuffer::Transfer(TransferFunction& transfer)
{
    using namespace serialized_shader_detail;
    transfer.Transfer(m_NameIndex, "m_NameIndex");
    // Matrices, vectors and structs are separate lists, with padding after each. The buffer's size
    // follows them, so a sequential read reaches it only once all three lists were read in full.
    TransferAligned(transfer, m_MatrixParams, "m_MatrixParams");
    TransferAligned(transfer, m_VectorParams, "m_VectorParams");
    TransferAligned(transfer, m_StructParams, "m_StructParams");
    transfer.Transfer(m_Size, "m_Size");
}

template<class TransferFunction>
void SerializedSamplerParameter::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(sampler, "sampler");
    transfer.Transfer(bindPoint, "bindPoint");
}

template<class TransferFunction>
void SerializedSubProgram::Transfer(TransferFunction& transfer)
{
    using namespace serialized_shader_detail;
    // Marks the current layout. The keyword branch below compares the data against version 2, so a
    // further change of layout needs a higher number here and a branch of its own.
    transfer.SetVersion(3);
    TransferNarrow<uint32_t>(transfer, m_BlobIndex, "m_BlobIndex");
    transfer.Transfer(m_Channels, "m_Channels");
    // These two members are not stored. The first records whether the data brought channels at
    // all. The second starts as false, and SerializedPass::Transfer may set it to true later, once
    // the whole program list has been read.
    if constexpr (TransferFunction::kIsReading)
    {
        m_HasSerializedChannels = !m_Channels.m_Channels.empty();
        m_ChannelsRenumbered = false;
    }
    // Stays false for writes and for kinds other than SafeBinaryRead, so those go on to the two
    // current lists. Only the old layout sets it, which keeps the current names from being looked
    // up in data that has the single list.
    bool keywordsRead = false;
    if constexpr (IsSafeRead<TransferFunction>())
    {
        if (transfer.IsOldVersion(2))
        {
            // One list of keywords before local keyword spaces: all of them are global.
            TransferAligned(transfer, m_GlobalKeywordIndices, "m_KeywordIndices");
            // The old layout has no local keywords. The object may still hold some from an earlier
            // read, and they would otherwise mix with the new global list.
            m_LocalKeywordIndices.clear();
            keywordsRead = true;
        }
    }
    if (!keywordsRead)
    {
        TransferAligned(transfer, m_GlobalKeywordIndices, "m_GlobalKeywordIndices");
        TransferAligned(transfer, m_LocalKeywordIndices, "m_LocalKeywordIndices");
    }
    // Tier and program type are a single byte each, so two bytes are stored before the padding
    // that precedes the vector list.
    TransferNarrow<int8_t>(transfer, m_ShaderHardwareTier, "m_ShaderHardwareTier");
    TransferNarrow<int8_t>(transfer, m_GpuProgramType, "m_GpuProgramType");
    transfer.Align();
    TransferAligned(transfer, m_VectorParams, "m_VectorParams");
    TransferAligned(transfer, m_MatrixParams, "m_MatrixParams");
    TransferAligned(transfer, m_TextureParams, "m_TextureParams");
    TransferAligned(transfer, m_BufferParams, "m_BufferParams");
    TransferAligned(transfer, m_ConstantBuffers, "m_ConstantBuffers");
    TransferAligned(transfer, m_ConstantBufferBindings, "m_ConstantBufferBindings");
    TransferAligned(transfer, m_UAVParams, "m_UAVParams");
    TransferAligned(transfer, m_Samplers, "m_Samplers");
    TransferNarrow<int32_t>(transfer, m_ShaderRequirements, "m_ShaderRequirements");
}

template<class TransferFunction>
void SerializedShaderFloatValue::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(val, "val");
    serialized_shader_detail::TransferPropertyName(transfer, name);
}

template<class TransferFunction>
void SerializedShaderRTBlendState::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(srcBlend, "srcBlend");
    transfer.Transfer(destBlend, "destBlend");
    transfer.Transfer(srcBlendAlpha, "srcBlendAlpha");
    transfer.Transfer(destBlendAlpha, "destBlendAlpha");
    transfer.Transfer(blendOp, "blendOp");
    transfer.Transfer(blendOpAlpha, "blendOpAlpha");
    transfer.Transfer(colMask, "colMask");
}

template<class TransferFunction>
void SerializedStencilOp::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(pass, "pass");
    transfer.Transfer(fail, "fail");
    transfer.Transfer(zFail, "zFail");
    transfer.Transfer(comp, "comp");
}

template<class TransferFunction>
void SerializedShaderState::Transfer(TransferFunction& transfer)
{
    using namespace serialized_shader_detail;
    // Version 2 has one blend state per render target; the branch for version 1 further down
    // handles data with a single state.
    transfer.SetVersion(2);
    transfer.Transfer(m_Name, "m_Name");
    // The longest name, "rtBlend7", needs nine characters with its terminator, so the buffer has
    // room. The names are stored field names and must keep this spelling.
    char field[16];
    for (int i = 0; i < 8; ++i)
    {
        snprintf(field, sizeof(field), "rtBlend%d", i);
        transfer.Transfer(rtBlend[i], field);
    }
    transfer.Transfer(rtSeparateBlend, "rtSeparateBlend");
    transfer.Align();
    if constexpr (IsSafeRead<TransferFunction>())
    {
        // Only target 0 is filled from old data, and entries 1 to 7 are not touched here. Clearing
        // rtSeparateBlend marks the state as a single one. The branch comes after the rtBlend
        // loop, so for target 0 the values under the old names are the ones that remain.
        if (transfer.IsOldVersion(1))
        {
            // One blend state for every target, stored under the state itself.
            transfer.Transfer(rtBlend[0].srcBlend, "srcBlend");
            transfer.Transfer(rtBlend[0].destBlend, "destBlend");
            transfer.Transfer(rtBlend[0].srcBlendAlpha, "srcBlendAlpha");
            transfer.Transfer(rtBlend[0].destBlendAlpha, "destBlendAlpha");
            transfer.Transfer(rtBlend[0].blendOp, "blendOp");
            transfer.Transfer(rtBlend[0].blendOpAlpha, "blendOpAlpha");
            transfer.Transfer(rtBlend[0].colMask, "colMask");
            rtSeparateBlend = false;
        }
    }
    transfer.Transfer(zClip, "zClip");
    transfer.Transfer(zTest, "zTest");
    transfer.Transfer(zWrite, "zWrite");
    transfer.Transfer(culling, "culling");
    transfer.Transfer(offsetFactor, "offsetFactor");
    transfer.Transfer(offsetUnits, "offsetUnits");
    transfer.Transfer(alphaToMask, "alphaToMask");
    transfer.Transfer(stencilOp, "stencilOp");
    transfer.Transfer(stencilOpFront, "stencilOpFront");
    transfer.Transfer(stencilOpBack, "stencilOpBack");
    transfer.Transfer(stencilReadMask, "stencilReadMask");
    transfer.Transfer(stencilWriteMask, "stencilWriteMask");
    transfer.Transfer(stencilRef, "stencilRef");
    transfer.Transfer(fogStart, "fogStart");
    transfer.Transfer(fogEnd, "fogEnd");
    transfer.Transfer(fogDensity, "fogDensity");
    // The colour's four components and its name are separate members in memory but one record in
    // the data. The record points at both, so a read writes straight into this state.
    VectorValueRecord color{fogColor.data(), &fogColorName};
    transfer.Transfer(color, "fogColor");
    transfer.Transfer(fogMode, "fogMode");
    transfer.Transfer(gpuProgramID, "gpuProgramID");
    TransferTags(transfer, m_Tags, "m_Tags");
    transfer.Transfer(m_LOD, "m_LOD");
    transfer.Transfer(lighting, "lighting");
    transfer.Align();
}

template<class TransferFunction>
void SerializedPass::Transfer(TransferFunction& transfer)
{
    using namespace serialized_shader_detail;
    transfer.Transfer(m_NameIndices, "m_NameIndices");
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_State, "m_State");
    transfer.Transfer(m_ProgramMask, "m_ProgramMask");
    // Slot 0 has no stored name, and the loop starts at 1, so programs in slot 0 are not
    // transferred. Slot 3, for example, is stored as "progGeometry". A new stage needs a name
    // here, or a null name would reach the transfer.
    static const char* const kSlotNames[kShaderStageCount] = {nullptr, "progVertex", "progFragment", "progGeometry",
        "progHull", "progDomain"};
    for (int slot = 1; slot < kShaderStageCount; ++slot)
    {
        ProgramRecord record{&m_Programs[slot]};
        transfer.Transfer(record, kSlotNames[slot]);
    }
    // The order of these two flags matters: the check below asks about the property transferred
    // last, so nothing may come between m_HasProceduralInstancingVariant and DidReadLastProperty.
    transfer.Transfer(m_HasInstancingVariant, "m_HasInstancingVariant");
    transfer.Transfer(m_HasProceduralInstancingVariant, "m_HasProceduralInstancingVariant");
    if constexpr (IsSafeRead<TransferFunction>())
    {
        // Data older than that field numbers vertex channels the old way.
        if (!transfer.DidReadLastProperty())
        {
            // The programs were read before the age of the data was known, so their channels are
            // converted afterwards. Setting m_ChannelsRenumbered overrides the false that
            // SerializedSubProgram::Transfer left, and records that the conversion was done.
            for (std::vector<SerializedSubProgram>& programs : m_Programs)
                for (SerializedSubProgram& program : programs)
                {
                    program.m_Channels.ConvertFromOldChannelLayout();
                    program.m_ChannelsRenumbered = true;
                }
        }
    }
    // Pads after the two flags, before the name fields. It comes after the check for old data,
    // which must directly follow the last flag.
    transfer.Align();
    transfer.Transfer(m_UseName, "m_UseName");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_TextureName, "m_TextureName");
    TransferTags(transfer, m_Tags, "m_Tags");
}

template<class TransferFunction>
void SerializedSubShader::Transfer(TransferFunction& transfer)
{
    using namespace serialized_shader_detail;
    // Reading a pass may also convert its channels, so by the time the tags are read the passes
    // already use the current numbering.
    TransferAligned(transfer, m_Passes, "m_Passes");
    TransferTags(transfer, m_Tags, "m_Tags");
    transfer.Transfer(m_LOD, "m_LOD");
}

template<class TransferFunction>
void SerializedTextureProperty::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_DefaultName, "m_DefaultName");
    transfer.Transfer(m_TexDim, "m_TexDim");
}

template<class TransferFunction>
void SerializedProperty::Transfer(TransferFunction& transfer)
{
    using namespace serialized_shader_detail;
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_Description, "m_Description");
    TransferAligned(transfer, m_Attributes, "m_Attributes");
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_Flags, "m_Flags");
    // The four defaults are stored as separate fields whose names contain the brackets, not as an
    // array. Changing this to an array transfer would change the stored layout.
    transfer.Transfer(m_DefValue[0], "m_DefValue[0]");
    transfer.Transfer(m_DefValue[1], "m_DefValue[1]");
    transfer.Transfer(m_DefValue[2], "m_DefValue[2]");
    transfer.Transfer(m_DefValue[3], "m_DefValue[3]");
    transfer.Transfer(m_DefTexture, "m_DefTexture");
}

template<class TransferFunction>
void SerializedProperties::Transfer(TransferFunction& transfer)
{
    // The list sits inside a record of its own, which SerializedShader stores as "m_PropInfo",
    // ahead of the subshaders.
    serialized_shader_detail::TransferAligned(transfer, m_Props, "m_Props");
}

template<class TransferFunction>
void SerializedShader::Transfer(TransferFunction& transfer)
{
    using namespace serialized_shader_detail;
    transfer.Transfer(m_PropInfo, "m_PropInfo");
    TransferAligned(transfer, m_SubShaders, "m_SubShaders");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_CustomEditorName, "m_CustomEditorName");
    transfer.Transfer(m_FallbackName, "m_FallbackName");
    // Memory holds pairs and the data holds records with "from" and "to", so the list passes
    // through this temporary. It is filled only for a write; a read starts from an empty one.
    // Order and duplicates are kept both ways.
    std::vector<DependencyRecord> dependencies;
    if constexpr (!TransferFunction::kIsReading)
    {
        for (const auto& dependency : m_Dependencies)
            dependencies.push_back(DependencyRecord{dependency.first, dependency.second});
    }
    TransferAligned(transfer, dependencies, "m_Dependencies");
    if constexpr (TransferFunction::kIsReading)
    {
        // Reading into a shader that already has dependencies replaces them. Without this the new
        // pairs would be appended to the old ones.
        m_Dependencies.clear();
        for (const DependencyRecord& dependency : dependencies)
            m_Dependencies.emplace_back(dependency.from, dependency.to);
    }
    transfer.Transfer(m_DisableNoSubshadersMessage, "m_DisableNoSubshadersMessage");
    // Ends the whole form on an aligned position, so the platform lists that Shader::Transfer
    // handles next start aligned.
    transfer.Align();
}
