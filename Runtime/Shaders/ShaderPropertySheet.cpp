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
