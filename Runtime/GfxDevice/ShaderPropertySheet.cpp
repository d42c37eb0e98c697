#include "Runtime/GfxDevice/ShaderPropertySheet.h"

#include <cstring>

#include "Runtime/Utilities/RuntimeStatic.h"

ShaderPropertySheet::ShaderPropertySheet(MemLabelId label)
    : m_Names(label), m_OffsetWords(label), m_Values(label), m_RangeEnd{}
{
}

int ShaderPropertySheet::Find(ShaderPropertyType type, int32_t nameCode) const
{
    for (int i = GetRangeBegin(type); i < GetRangeEnd(type); ++i)
    {
        if (m_Names[i] == nameCode)
            return i;
    }
    return -1;
}

void ShaderPropertySheet::SetValue(ShaderPropertyType type, int32_t nameCode, const void* data, size_t size, int count)
{
    const int existing = Find(type, nameCode);
    if (existing >= 0 && ElementCountOf(m_OffsetWords[existing]) == count)
    {
        memcpy(m_Values.data() + DataOffsetOf(m_OffsetWords[existing]) / sizeof(float), data, size);
        return;
    }
    const size_t offset = m_Values.size() * sizeof(float);
    if (offset + size > 0xFFFFF)
        return;  // the descriptor cannot address it
    const size_t floats = size / sizeof(float);
    m_Values.resize_uninitialized(m_Values.size() + floats);
    memcpy(m_Values.data() + offset / sizeof(float), data, size);
    const int32_t descriptor = static_cast<int32_t>(offset) | (count << 20);
    if (existing >= 0)
    {
        m_OffsetWords[existing] = descriptor;
        return;
    }
    const int position = m_RangeEnd[type];
    m_Names.insert(m_Names.begin() + position, nameCode);
    m_OffsetWords.insert(m_OffsetWords.begin() + position, descriptor);
    for (int t = type; t < kShaderPropTypeCount; ++t)
        ++m_RangeEnd[t];
}

void ShaderPropertySheet::SetFloat(int32_t nameCode, float value)
{
    SetValue(kShaderPropFloat, nameCode, &value, sizeof(value), 1);
}

void ShaderPropertySheet::SetVector(int32_t nameCode, const Vector4f& value)
{
    SetValue(kShaderPropVector, nameCode, value.GetPtr(), sizeof(Vector4f), 1);
}

void ShaderPropertySheet::SetMatrix(int32_t nameCode, const Matrix4x4f& value)
{
    SetValue(kShaderPropMatrix, nameCode, value.GetPtr(), sizeof(Matrix4x4f), 1);
}

bool ShaderPropertySheet::SetArray(ShaderPropertyType type, int32_t nameCode, const float* values, int count)
{
    static const size_t kElementSize[] = {4, 16, 64};
    if (type > kShaderPropMatrix || count < 1 || count > 0x3FF || values == nullptr)
        return false;
    SetValue(type, nameCode, values, kElementSize[type] * count, count);
    return true;
}

void ShaderPropertySheet::SetTextureWithId(int32_t nameCode, uint32_t texture, int dimension, int defaultBuiltin)
{
    const ShaderPropertyTexture value = {texture, dimension, defaultBuiltin};
    SetValue(kShaderPropTexture, nameCode, &value, sizeof(value), 1);
}

void ShaderPropertySheet::SetBuffer(int32_t nameCode, uint32_t bufferID, uint64_t offset)
{
    const ShaderPropertyBuffer value = {bufferID, 0, offset};
    SetValue(kShaderPropBuffer, nameCode, &value, sizeof(value), 1);
}

void ShaderPropertySheet::Clear()
{
    m_Names.clear();
    m_OffsetWords.clear();
    m_Values.clear();
    for (int& end : m_RangeEnd)
        end = 0;
}

const void* ShaderPropertySheet::GetValueData(int32_t offsetWord) const
{
    const size_t index = static_cast<size_t>(DataOffsetOf(offsetWord)) / sizeof(float);
    return index < m_Values.size() ? m_Values.data() + index : nullptr;
}

Vector4f ShaderPropertySheet::GetVectorAt(int32_t offsetWord) const
{
    const size_t index = static_cast<size_t>(DataOffsetOf(offsetWord)) / sizeof(float);
    Vector4f v;
    if (index + 4 <= m_Values.size())
        memcpy(v.GetPtr(), m_Values.data() + index, sizeof(Vector4f));
    return v;
}

ShaderPropertyTexture ShaderPropertySheet::GetTexture(int i) const
{
    ShaderPropertyTexture value = {0, 0, -1};
    if (const void* data = GetValueData(m_OffsetWords[i]))
        memcpy(&value, data, sizeof(value));
    return value;
}

ShaderPropertyBuffer ShaderPropertySheet::GetBuffer(int i) const
{
    ShaderPropertyBuffer value = {0, 0, 0};
    if (const void* data = GetValueData(m_OffsetWords[i]))
        memcpy(&value, data, sizeof(value));
    return value;
}

namespace
{
    RuntimeStatic<ShaderPropertySheet> s_GlobalSheet(kMemShader, 16, "Shaders", "GlobalPropertySheet");
}

ShaderPropertySheet& GetGlobalShaderPropertySheet()
{
    return *s_GlobalSheet.Get();
}

void GetSHShaderConstants(Vector4f out[7], const ShaderPropertySheet* sheet)
{
    for (int i = 0; i < 6; ++i)
        out[i] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    out[6] = Vector4f(0.0f, 0.0f, 0.0f, 1.0f);
    if (sheet == nullptr)
        return;
    for (int i = sheet->GetVectorsBegin(); i < sheet->GetVectorsEnd(); ++i)
    {
        const int32_t code = sheet->GetNameCode(i);
        if (!ShaderPropertySheet::IsBuiltinNameCode(code))
            continue;
        const int32_t index = ShaderPropertySheet::BuiltinIndex(code);
        if (index >= 68 && index <= 74)
            out[index - 68] = sheet->GetVectorAt(sheet->GetOffsetWord(i));
    }
}
