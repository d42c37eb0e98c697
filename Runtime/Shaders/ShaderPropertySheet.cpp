/*
 * Stores named vectors in parallel arrays: entry i pairs a name code with a word whose low 20 bits
 * are a byte offset into one shared float array. SetVector overwrites a known name in place or
 * appends, and GetSHShaderConstants reads seven built-in vectors back through those offsets.
 */
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstring>

ShaderPropertySheet::ShaderPropertySheet(MemLabelId label)
    : m_Names(label), m_OffsetWords(label), m_Values(label)
{
}

void ShaderPropertySheet::SetVector(int32_t nameCode, const Vector4f& value)
{
    for (size_t i = 0; i < m_Names.size(); ++i)
    {
        if (m_Names[i] == nameCode)
        {
            memcpy(m_Values.data() + (m_OffsetWords[i] & 0xFFFFF) / sizeof(float), value.GetPtr(), sizeof(Vector4f));
            return;
        }
    }
    // With two vectors stored, the array has 8 floats, so the third gets byte offset 32, which
    // readers divide by 4 to reach float 8.
    const size_t offset = m_Values.size() * sizeof(float);
    m_Names.push_back(nameCode);
    m_OffsetWords.push_back(static_cast<int32_t>(offset & 0xFFFFF));
    for (int c = 0; c < 4; ++c)
        m_Values.push_back(value[c]);
}

void ShaderPropertySheet::Clear()
{
    m_Names.clear();
    m_OffsetWords.clear();
    m_Values.clear();
}

Vector4f ShaderPropertySheet::GetVectorAt(int32_t offsetWord) const
{
    const size_t index = static_cast<size_t>(offsetWord & 0xFFFFF) / sizeof(float);
    Vector4f v;
    if (index + 4 <= m_Values.size())
        memcpy(v.GetPtr(), m_Values.data() + index, sizeof(Vector4f));
    return v;
}

void GetSHShaderConstants(Vector4f out[7], const ShaderPropertySheet* sheet)
{
    // Defaults go in first, so vectors the sheet lacks keep them.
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
        // Index 70, for example, fills out[2].
        if (index >= 68 && index <= 74)
            out[index - 68] = sheet->GetVectorAt(sheet->GetOffsetWord(i));
    }
}
