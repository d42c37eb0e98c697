/*
 * Fills the in-memory record of a compiled subprogram: its vertex channel bindings and its
 * parameter lists. The Add methods are not told a parent, so call order matters: vector, matrix
 * and struct parameters go to the constant buffer added last, and a dotted name goes into a
 * matching struct of that buffer. Textures, buffers, UAVs, samplers and buffer bindings go
 * straight to the subprogram's own lists. ParserBindChannels keeps a bit mask of sources beside
 * its entries, and both Bind and the renumbering update the two.
 */
#include "Runtime/Shaders/SerializedShader.h"

#include <cstdint>
#include <cstring>

void ParserBindChannels::Bind(int32_t source, int32_t target)
{
    // A target of -1 stores no entry, yet the source's bit is still set below.
    if (target != -1)
    {
        bool found = false;
        for (ShaderBindChannel& channel : m_Channels)
        {
            if (channel.target == target)
            {
                // The mask keeps the bit of the replaced source: Bind(3, 0) and then Bind(5, 0)
                // leave one entry and bits 3 and 5, while GetSourceMap gives bit 5 alone.
                channel.source = source;
                found = true;
                break;
            }
        }
        if (!found)
            m_Channels.push_back(ShaderBindChannel{source, target});
    }
    // The remainder keeps the shift below 32, beyond which it would be undefined; source 33 shares
    // bit 1.
    m_SourceMap |= 1u << (static_cast<uint32_t>(source) % 32);
}

uint32_t ParserBindChannels::GetSourceMap() const
{
    uint32_t map = 0;
    for (const ShaderBindChannel& channel : m_Channels)
    {
        if (channel.target != -1)
            map |= 1u << (static_cast<uint32_t>(channel.source) % 32);
    }
    return map;
}

// Must run once only on old data, because a second run would shift the numbers again.
void ParserBindChannels::ConvertFromOldChannelLayout()
{
    const uint32_t old = m_SourceMap;
    // Applies the sources' renumbering to the bits: 0 and 1 stay, 7 becomes 2, the others move up
    // by one. The mask 0x107 clears the places where shifted bits 0, 1 and 7 would land. For old
    // 0x85 (bits 0, 2, 7) the parts are 1, 8 and 4, giving 0xD (bits 0, 2, 3).
    m_SourceMap = (old & 3) | ((old << 1) & ~0x107u) | ((old >> 5) & 4);
    for (ShaderBindChannel& channel : m_Channels)
    {
        // Values beyond any channel stay as they are rather than overflow.
        if (channel.source == 7)
            channel.source = 2;
        else if (channel.source >= 2 && channel.source < INT32_MAX)
            channel.source += 1;
        if (channel.target == 1)
            channel.target = 3;
        else if (channel.target == 2)
            channel.target = 1;
        else if (channel.target >= 3 && channel.target < INT32_MAX)
            channel.target += 1;
        // Tests the new number, so this is the old source 7, as old source 2 is 3 by now. No
        // target rule above yields 2, which leaves that number to this source.
        if (channel.source == 2)
            channel.target = 2;
    }
}

namespace
{
    // The struct of the last constant buffer named by the text before the first '.', and the
    // member name after it; null when the name has no '.' or no struct matches.
    SerializedStructParameter* FindStructFor(SerializedSubProgram& program, const char* name, const char** member)
    {
        const char* dot = std::strchr(name, '.');
        if (dot == nullptr || program.m_ConstantBuffers.empty())
            return nullptr;
        const size_t prefix = static_cast<size_t>(dot - name);
        for (SerializedStructParameter& structParam : program.m_ConstantBuffers.back().m_StructParams)
        {
            // The prefix is not null-terminated, hence the length test and memcmp; "light" does
            // not match "lights.pos".
            if (structParam.m_Name.size() == prefix && std::memcmp(structParam.m_Name.c_str(), name, prefix) == 0)
            {
                *member = dot + 1;
                return &structParam;
            }
        }
        return nullptr;
    }
}

void SerializedSubProgram::AddConstantBuffer(const char* name, int32_t size)
{
    SerializedConstantBuffer& buffer = m_ConstantBuffers.emplace_back();
    buffer.m_Name = name;
    buffer.m_Size = size;
}

void SerializedSubProgram::AddVectorParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t dim)
{
    // Stays the full name unless a struct matches: with a struct "light" in the last buffer,
    // "light.color" is stored there as "color".
    const char* member = name;
    SerializedStructParameter* structParam = FindStructFor(*this, name, &member);
    std::vector<SerializedVectorParameter>& list = structParam ? structParam->m_VectorMembers
        : m_ConstantBuffers.empty()
        ? m_VectorParams
        : m_ConstantBuffers.back().m_VectorParams;
    SerializedVectorParameter& param = list.emplace_back();
    param.m_Name = member;
    param.m_Index = index;
    param.m_ArraySize = arraySize;
    param.m_Type = type;
    param.m_Dim = static_cast<int8_t>(dim);
}

void SerializedSubProgram::AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t type,
    int32_t rowCount)
{
    const char* member = name;
    SerializedStructParameter* structParam = FindStructFor(*this, name, &member);
    std::vector<SerializedMatrixParameter>& list = structParam ? structParam->m_MatrixMembers
        : m_ConstantBuffers.empty()
        ? m_MatrixParams
        : m_ConstantBuffers.back().m_MatrixParams;
    SerializedMatrixParameter& param = list.emplace_back();
    param.m_Name = member;
    param.m_Index = index;
    param.m_ArraySize = arraySize;
    param.m_Type = type;
    param.m_RowCount = static_cast<int8_t>(rowCount);
}

void SerializedSubProgram::AddStructParam(const char* name, int32_t index, int32_t arraySize, int32_t structSize)
{
    // Later members of a dropped struct find no match and land in the subprogram's own lists under
    // their full dotted names.
    if (m_ConstantBuffers.empty())
        return;
    SerializedStructParameter& param = m_ConstantBuffers.back().m_StructParams.emplace_back();
    param.m_Name = name;
    param.m_Index = index;
    param.m_ArraySize = arraySize;
    param.m_StructSize = structSize;
}

void SerializedSubProgram::AddConstantBufferBinding(const char* name, int32_t index)
{
    SerializedBufferBinding& binding = m_ConstantBufferBindings.emplace_back();
    binding.m_Name = name;
    binding.m_Index = index;
}

void SerializedSubProgram::AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, bool multisampled,
    int32_t dim)
{
    SerializedTextureParameter& param = m_TextureParams.emplace_back();
    param.m_Name = name;
    param.m_Index = index;
    param.m_SamplerIndex = samplerIndex;
    param.m_MultiSampled = multisampled;
    param.m_Dim = dim;
}

void SerializedSubProgram::AddBufferParam(const char* name, int32_t index, int32_t value)
{
    SerializedBufferParameter& param = m_BufferParams.emplace_back();
    param.m_Name = name;
    param.m_Index = index;
    param.m_Value = value;
}

void SerializedSubProgram::AddUAVParam(const char* name, int32_t index, int32_t originalIndex)
{
    SerializedUAVParameter& param = m_UAVParams.emplace_back();
    param.m_Name = name;
    param.m_Index = index;
    param.m_OriginalIndex = originalIndex;
}

void SerializedSubProgram::AddSampler(uint32_t sampler, int32_t bindPoint)
{
    m_Samplers.push_back(SerializedSamplerParameter{sampler, bindPoint});
}
