#include "Runtime/GfxDevice/ShaderPropertySheet.h"

#include <cmath>
#include <cstring>

#include <xxhash.h>

#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/RuntimeStatic.h"

ShaderPropertySheet::ShaderPropertySheet(MemLabelId label)
    : m_Names(label), m_OffsetWords(label), m_Values(label), m_RangeEnd{}
{
}

namespace
{
    const size_t kPropertyElementSize[kShaderPropTypeCount] = {4, 16, 64, 12, 16, 4};
    const uint32_t kSheetHashSeed = 0x8F37154Bu;

    bool IsLinearColorSpace()
    {
        return GetActiveColorSpace() == kColorSpaceLinear;
    }
}

float GammaToLinearSpace(float value)
{
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    if (value == 1.0f)
        return 1.0f;
    return std::pow(value, 2.2f);
}

float LinearToGammaSpace(float value)
{
    if (value <= 0.0f)
        return 0.0f;
    if (value <= 0.0031308f)
        return value * 12.92f;
    if (value < 1.0f)
        return 1.055f * std::pow(value, 0.4166667f) - 0.055f;
    if (value == 1.0f)
        return 1.0f;
    return std::pow(value, 0.45454547f);
}

int ShaderPropertySheet::GetOrAdd(ShaderPropertyType type, int32_t nameCode, int count)
{
    m_Version.Change();
    const int existing = Find(type, nameCode);
    if (existing >= 0)
        return existing;
    const size_t offset = m_Values.size() * sizeof(float);
    const size_t size = kPropertyElementSize[type] * static_cast<size_t>(count);
    if (offset + size > 0xFFFFF)
        return -1;  // the descriptor cannot address it
    m_Values.resize_uninitialized(m_Values.size() + size / sizeof(float));
    const int32_t descriptor = static_cast<int32_t>(offset) | (count << 20);
    const int position = m_RangeEnd[type];
    m_Names.insert(m_Names.begin() + position, nameCode);
    m_OffsetWords.insert(m_OffsetWords.begin() + position, descriptor);
    for (int t = type; t < kShaderPropTypeCount; ++t)
        ++m_RangeEnd[t];
    return position;
}

void ShaderPropertySheet::SetValue(ShaderPropertyType type, int32_t nameCode, const void* data, size_t size, int count)
{
    const int index = GetOrAdd(type, nameCode, count);
    if (index < 0)
        return;
    memcpy(m_Values.data() + DataOffsetOf(m_OffsetWords[index]) / sizeof(float), data, size);
}

void ShaderPropertySheet::SetFloat(int32_t nameCode, float value, int flags)
{
    const int index = GetOrAdd(kShaderPropFloat, nameCode, 1);
    if (index < 0)
        return;
    if (flags & kShaderPropFlagGammaColor)
        m_OffsetWords[index] |= kShaderPropDescriptorGamma;
    if ((m_OffsetWords[index] & kShaderPropDescriptorGamma) && IsLinearColorSpace())
        value = GammaToLinearSpace(value);
    memcpy(m_Values.data() + DataOffsetOf(m_OffsetWords[index]) / sizeof(float), &value, sizeof(value));
}

void ShaderPropertySheet::SetVector(int32_t nameCode, const Vector4f& value, int flags)
{
    const int index = GetOrAdd(kShaderPropVector, nameCode, 1);
    if (index < 0)
        return;
    if (flags & kShaderPropFlagGammaColor)
        m_OffsetWords[index] |= kShaderPropDescriptorGamma;
    Vector4f stored = value;
    if ((m_OffsetWords[index] & kShaderPropDescriptorGamma) && IsLinearColorSpace())
    {
        stored.x = GammaToLinearSpace(value.x);
        stored.y = GammaToLinearSpace(value.y);
        stored.z = GammaToLinearSpace(value.z);
    }
    memcpy(m_Values.data() + DataOffsetOf(m_OffsetWords[index]) / sizeof(float), stored.GetPtr(), sizeof(Vector4f));
}

void ShaderPropertySheet::SetVectorComponent(int32_t nameCode, int component, const Vector4f& defaultValue, int flags,
    float value)
{
    const bool gamma = (flags & kShaderPropFlagGammaColor) != 0;
    int index = Find(kShaderPropVector, nameCode);
    Vector4f stored;
    if (index >= 0)
        memcpy(stored.GetPtr(), GetValueData(m_OffsetWords[index]), sizeof(Vector4f));
    else
    {
        stored = defaultValue;
        if (gamma && component != 3 && IsLinearColorSpace())
        {
            stored.x = GammaToLinearSpace(stored.x);
            stored.y = GammaToLinearSpace(stored.y);
            stored.z = GammaToLinearSpace(stored.z);
        }
        index = GetOrAdd(kShaderPropVector, nameCode, 1);
        if (index < 0)
            return;
        if (gamma)
            m_OffsetWords[index] |= kShaderPropDescriptorGamma;
    }
    if (component < 0 || component > 3)
        return;
    if (component != 3 && (m_OffsetWords[index] & kShaderPropDescriptorGamma) && IsLinearColorSpace())
        value = GammaToLinearSpace(value);
    stored.GetPtr()[component] = value;
    memcpy(m_Values.data() + DataOffsetOf(m_OffsetWords[index]) / sizeof(float), stored.GetPtr(), sizeof(Vector4f));
}

void ShaderPropertySheet::SetTextureCompanion(int32_t nameCode, const Vector4f& value)
{
    const int index = GetOrAdd(kShaderPropVector, nameCode, 1);
    if (index < 0)
        return;
    m_OffsetWords[index] |= kShaderPropDescriptorCompanion;
    memcpy(m_Values.data() + DataOffsetOf(m_OffsetWords[index]) / sizeof(float), value.GetPtr(), sizeof(Vector4f));
}

void ShaderPropertySheet::SetMatrix(int32_t nameCode, const Matrix4x4f& value)
{
    SetValue(kShaderPropMatrix, nameCode, value.GetPtr(), sizeof(Matrix4x4f), 1);
}

void ShaderPropertySheet::SetInt(int32_t nameCode, int32_t value)
{
    SetValue(kShaderPropInt, nameCode, &value, sizeof(value), 1);
}

int ShaderPropertySheet::SetArray(ShaderPropertyType type, int32_t nameCode, const float* values, int count)
{
    if (type > kShaderPropMatrix || count <= 0)
        return -1;
    FastPropertyName name;
    name.index = nameCode;
    if (count > kShaderPropMaxArraySize)
    {
        LUDEX_LOG_WARNING("Property (%s) exceeds maximum allowed array size (%d). Cap to (%d).", name.GetName(), count,
            static_cast<int>(kShaderPropMaxArraySize));
        count = kShaderPropMaxArraySize;
    }
    const int index = GetOrAdd(type, nameCode, count);
    if (index < 0)
        return -1;
    const int existing = ElementCountOf(m_OffsetWords[index]);
    if (existing < count)
    {
        LUDEX_LOG_WARNING("Property (%s) exceeds previous array size (%d vs %d). Cap to previous size.", name.GetName(),
            count, existing);
        count = existing;
    }
    float* target = m_Values.data() + DataOffsetOf(m_OffsetWords[index]) / sizeof(float);
    const size_t bytes = kPropertyElementSize[type] * static_cast<size_t>(count);
    if (values != nullptr)
        memcpy(target, values, bytes);
    else
        memset(target, 0, bytes);
    return index;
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

void ShaderPropertySheet::ClearTextureReferences(uint32_t texture)
{
    m_Version.Change();
    for (int i = GetRangeBegin(kShaderPropTexture); i < GetRangeEnd(kShaderPropTexture); ++i)
    {
        ShaderPropertyTexture binding = GetTexture(i);
        if (binding.texture != texture)
            continue;
        binding.texture = 0;
        memcpy(m_Values.data() + DataOffsetOf(m_OffsetWords[i]) / sizeof(float), &binding, sizeof(binding));
    }
}

void ShaderPropertySheet::Clear()
{
    m_Version.Change();
    m_Names.clear();
    m_OffsetWords.clear();
    m_Values.clear();
    for (int& end : m_RangeEnd)
        end = 0;
    m_Hash = 0;
    m_LayoutHash = 0;
}

float ShaderPropertySheet::GetFloatAt(int i) const
{
    float value = 0.0f;
    if (const void* data = GetValueData(m_OffsetWords[i]))
        memcpy(&value, data, sizeof(value));
    if ((m_OffsetWords[i] & kShaderPropDescriptorGamma) && IsLinearColorSpace())
        value = LinearToGammaSpace(value);
    return value;
}

Vector4f ShaderPropertySheet::GetVectorAt(int i) const
{
    const size_t index = static_cast<size_t>(DataOffsetOf(m_OffsetWords[i])) / sizeof(float);
    Vector4f v(0.0f, 0.0f, 0.0f, 0.0f);
    if (index + 4 <= m_Values.size())
        memcpy(v.GetPtr(), m_Values.data() + index, sizeof(Vector4f));
    if ((m_OffsetWords[i] & kShaderPropDescriptorGamma) && IsLinearColorSpace())
    {
        v.x = LinearToGammaSpace(v.x);
        v.y = LinearToGammaSpace(v.y);
        v.z = LinearToGammaSpace(v.z);
    }
    return v;
}

int32_t ShaderPropertySheet::GetIntAt(int i) const
{
    int32_t value = 0;
    if (const void* data = GetValueData(m_OffsetWords[i]))
        memcpy(&value, data, sizeof(value));
    return value;
}

dynamic_array<Matrix4x4f> ShaderPropertySheet::GetMatrixArrayCopy(int32_t nameCode) const
{
    dynamic_array<Matrix4x4f> result(kMemDynamicArray);
    const int i = Find(kShaderPropMatrix, nameCode);
    if (i < 0)
        return result;
    const void* data = GetValueData(m_OffsetWords[i]);
    const int count = ElementCountOf(m_OffsetWords[i]);
    if (data == nullptr || count <= 0)
        return result;
    result.resize_initialized(static_cast<size_t>(count));
    memcpy(result.data(), data, static_cast<size_t>(count) * sizeof(Matrix4x4f));
    return result;
}

void ShaderPropertySheet::ComputeHash()
{
    const size_t count = static_cast<size_t>(GetPropertyCount());
    if (count == 0)
    {
        m_Hash = 0;
        m_LayoutHash = 0;
        return;
    }
    const uint32_t h = XXH32(m_Names.data(), count * sizeof(int32_t), kSheetHashSeed);
    m_LayoutHash = XXH32(m_OffsetWords.data(), count * sizeof(int32_t), h);
    m_Hash = XXH32(m_Values.data(), m_Values.size() * sizeof(float), m_LayoutHash);
}

size_t ShaderPropertySheet::GetBufferSize() const
{
    return 36 + 8 * static_cast<size_t>(GetPropertyCount()) + m_Values.size() * sizeof(float);
}

void ShaderPropertySheet::WriteToBuffer(uint8_t* buffer) const
{
    const size_t count = static_cast<size_t>(GetPropertyCount());
    int32_t ranges[kShaderPropTypeCount + 1];
    ranges[0] = 0;
    for (int t = 0; t < kShaderPropTypeCount; ++t)
        ranges[t + 1] = m_RangeEnd[t];
    uint8_t* p = buffer;
    memcpy(p, ranges, sizeof(ranges));
    p += sizeof(ranges);
    memcpy(p, m_Names.data(), count * 4);
    p += count * 4;
    memcpy(p, m_OffsetWords.data(), count * 4);
    p += count * 4;
    memcpy(p, m_Values.data(), m_Values.size() * sizeof(float));
    p += m_Values.size() * sizeof(float);
    memcpy(p, &m_Hash, 4);
    memcpy(p + 4, &m_LayoutHash, 4);
}

bool ShaderPropertySheet::ReadFromBuffer(const uint8_t* buffer, size_t size)
{
    m_Names.clear_dealloc();
    m_OffsetWords.clear_dealloc();
    m_Values.clear_dealloc();
    Clear();
    int32_t ranges[kShaderPropTypeCount + 1];
    if (size < 36 || reinterpret_cast<uintptr_t>(buffer) % 4 != 0)
        return false;
    memcpy(ranges, buffer, sizeof(ranges));
    if (ranges[0] != 0)
        return false;
    for (int t = 0; t < kShaderPropTypeCount; ++t)
    {
        if (ranges[t + 1] < ranges[t])
            return false;
    }
    const size_t count = static_cast<size_t>(ranges[kShaderPropTypeCount]);
    if (count > (size - 36) / 8)
        return false;
    const size_t valueBytes = size - 36 - 8 * count;
    int32_t* names = reinterpret_cast<int32_t*>(const_cast<uint8_t*>(buffer) + 28);
    int32_t* descriptors = names + count;
    for (int t = 0; t < kShaderPropTypeCount; ++t)
    {
        for (int32_t i = ranges[t]; i < ranges[t + 1]; ++i)
        {
            int32_t descriptor;
            memcpy(&descriptor, descriptors + i, sizeof(descriptor));
            const size_t end = static_cast<size_t>(DataOffsetOf(descriptor)) +
                kPropertyElementSize[t] * static_cast<size_t>(ElementCountOf(descriptor));
            if (end > valueBytes)
                return false;
        }
    }
    float* values = reinterpret_cast<float*>(descriptors + count);
    m_Names.assign_external(names, names + count);
    m_OffsetWords.assign_external(descriptors, descriptors + count);
    m_Values.assign_external(values, values + valueBytes / sizeof(float));
    for (int t = 0; t < kShaderPropTypeCount; ++t)
        m_RangeEnd[t] = ranges[t + 1];
    memcpy(&m_Hash, buffer + size - 8, 4);
    memcpy(&m_LayoutHash, buffer + size - 4, 4);
    return true;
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
            out[index - 68] = sheet->GetVectorAt(i);
    }
}
