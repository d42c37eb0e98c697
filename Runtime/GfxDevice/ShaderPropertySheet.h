#pragma once

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/GfxDevice/ContentVersion.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The kinds of property a sheet holds, in the order of its ranges.
enum ShaderPropertyType
{
    kShaderPropFloat = 0,
    kShaderPropVector = 1,
    kShaderPropMatrix = 2,
    kShaderPropTexture = 3,
    kShaderPropBuffer = 4,
    kShaderPropInt = 5,
    kShaderPropTypeCount = 6,
};

enum
{
    // Flags of SetFloat and SetVector: the value is a colour given in gamma space.
    kShaderPropFlagGammaColor = 1,
    // Descriptor bits above the offset and the element count.
    kShaderPropDescriptorGamma = 0x40000000,
    kShaderPropDescriptorCompanion = static_cast<int32_t>(0x80000000u),
    kShaderPropMaxArraySize = 1023,
};

// The value of a texture property: the texture, its dimension and the built-in texture that stands
// in for it when it is missing or of another dimension (-1: none).
struct ShaderPropertyTexture
{
    uint32_t texture;
    int32_t dimension;
    int32_t defaultBuiltin;
};

// The value of a buffer property (also a constant-buffer binding: buffer id and byte offset).
struct ShaderPropertyBuffer
{
    uint32_t bufferID;
    uint32_t reserved;
    uint64_t offset;
};

// A set of shader property values. Properties are kept in ranges by kind (floats, vectors,
// matrices, textures, buffers); each entry has an int32 name code (codes above 0x3FFFFFFF are
// built-in properties, index = code with the top two bits cleared) and a descriptor whose low 20
// bits give the byte offset of its value in the value buffer and whose next 10 bits give the
// element count.
class ShaderPropertySheet
{
public:
    explicit ShaderPropertySheet(MemLabelId label = kMemShader);

    static constexpr int32_t BuiltinNameCode(int32_t index)
    {
        return static_cast<int32_t>(0x40000000u | static_cast<uint32_t>(index));
    }
    static constexpr bool IsBuiltinNameCode(int32_t code) { return static_cast<uint32_t>(code) > 0x3FFFFFFFu; }
    static constexpr int32_t BuiltinIndex(int32_t code)
    {
        return static_cast<int32_t>(static_cast<uint32_t>(code) & 0x3FFFFFFFu);
    }
    static constexpr int32_t DataOffsetOf(int32_t descriptor) { return descriptor & 0xFFFFF; }
    static constexpr int ElementCountOf(int32_t descriptor) { return (descriptor >> 20) & 0x3FF; }

    // Each adds the property or overwrites its value. A float or vector flagged as a gamma colour
    // keeps the flag; in linear colour space such a value is stored converted (x, y, z, never w).
    void SetFloat(int32_t nameCode, float value, int flags = 0);
    void SetVector(int32_t nameCode, const Vector4f& value, int flags = 0);
    // One component (0..3) of a vector; a new vector starts from the default (converted like the
    // value when it is a gamma colour). Alpha is never converted.
    void SetVectorComponent(int32_t nameCode, int component, const Vector4f& defaultValue, int flags, float value);
    void SetMatrix(int32_t nameCode, const Matrix4x4f& value);
    // A vector that accompanies a texture (scale-offset, texel size, decode values): marked so that
    // it is not taken for a property of its own.
    void SetTextureCompanion(int32_t nameCode, const Vector4f& value);
    bool IsCompanionAt(int i) const { return (m_OffsetWords[i] & kShaderPropDescriptorCompanion) != 0; }
    void SetInt(int32_t nameCode, int32_t value);
    // count elements of a float, vector or matrix property, capped at 1023 and at the size the
    // property was created with (both warned about); null values zero them. Answers the entry, or
    // -1 for no elements or another kind.
    int SetArray(ShaderPropertyType type, int32_t nameCode, const float* values, int count);
    void SetTextureWithId(int32_t nameCode, uint32_t texture, int dimension, int defaultBuiltin = -1);
    void SetBuffer(int32_t nameCode, uint32_t bufferID, uint64_t offset = 0);
    // Unbinds a destroyed texture from every texture property (their dimensions stay).
    void ClearTextureReferences(uint32_t texture);
    void Clear();

    // The range [begin, end) of the kind's entries.
    int GetRangeBegin(ShaderPropertyType type) const { return type == 0 ? 0 : m_RangeEnd[type - 1]; }
    int GetRangeEnd(ShaderPropertyType type) const { return m_RangeEnd[type]; }
    int GetVectorsBegin() const { return GetRangeBegin(kShaderPropVector); }
    int GetVectorsEnd() const { return GetRangeEnd(kShaderPropVector); }
    // The entry of the kind with the name code; -1 when there is none.
    int Find(ShaderPropertyType type, int32_t nameCode) const;
    int32_t GetNameCode(int i) const { return m_Names[i]; }
    int32_t GetOffsetWord(int i) const { return m_OffsetWords[i]; }
    // The value bytes at the descriptor's offset.
    const void* GetValueData(int32_t offsetWord) const;
    // The value of a float or vector entry, converted back to gamma for a gamma colour in linear
    // colour space.
    float GetFloatAt(int i) const;
    Vector4f GetVectorAt(int i) const;
    int32_t GetIntAt(int i) const;
    // The elements of the matrix property; empty when the sheet has none of that name.
    dynamic_array<Matrix4x4f> GetMatrixArrayCopy(int32_t nameCode) const;
    int GetPropertyCount() const { return m_RangeEnd[kShaderPropTypeCount - 1]; }
    size_t GetValueBytes() const { return m_Values.size() * sizeof(float); }

    // Hashes names, descriptors and values (XXH32); both are 0 for an empty sheet.
    void ComputeHash();
    uint32_t GetHash() const { return m_Hash; }
    uint32_t GetLayoutHash() const { return m_LayoutHash; }
    // Changes with every change of the sheet; never the same for two different contents (a copy
    // keeps it, a sheet moved from takes a new one).
    uint64_t GetVersion() const { return m_Version.value; }

    // The flat form: ranges, names, descriptors, values, hash, layout hash.
    size_t GetBufferSize() const;
    void WriteToBuffer(uint8_t* buffer) const;
    // Views the arrays in the buffer without copying; the buffer must outlive the sheet's use of
    // them. Refuses (false, sheet left empty) a buffer whose ranges, descriptors or size disagree.
    bool ReadFromBuffer(const uint8_t* buffer, size_t size);
    // Copies of the values of texture and buffer entries (the value buffer is only 4-aligned).
    ShaderPropertyTexture GetTexture(int i) const;
    ShaderPropertyBuffer GetBuffer(int i) const;

private:
    // The entry of the kind with the name (whatever its count), added when new; -1 when the value
    // buffer cannot address more.
    int GetOrAdd(ShaderPropertyType type, int32_t nameCode, int count);
    // Stores the bytes under the name.
    void SetValue(ShaderPropertyType type, int32_t nameCode, const void* data, size_t size, int count);

    dynamic_array<int32_t> m_Names;
    dynamic_array<int32_t> m_OffsetWords;
    dynamic_array<float> m_Values;
    int m_RangeEnd[kShaderPropTypeCount];
    uint32_t m_Hash = 0;
    uint32_t m_LayoutHash = 0;
    ContentVersion m_Version;
};

float GammaToLinearSpace(float value);
float LinearToGammaSpace(float value);

// Lookups stay inline: the draw path finds every parameter of a program this way.
inline int ShaderPropertySheet::Find(ShaderPropertyType type, int32_t nameCode) const
{
    const int32_t* names = m_Names.data();
    int i = GetRangeBegin(type);
    const int end = GetRangeEnd(type);
#if defined(__SSE2__)
    // Eight names per step: two compares and one branch.
    const __m128i key = _mm_set1_epi32(nameCode);
    for (; i + 8 <= end; i += 8)
    {
        const __m128i low = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(names + i)), key);
        const __m128i high = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(names + i + 4)), key);
        const int mask = _mm_movemask_ps(_mm_castsi128_ps(low)) | (_mm_movemask_ps(_mm_castsi128_ps(high)) << 4);
        if (mask != 0)
            return i + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    for (; i < end; ++i)
    {
        if (names[i] == nameCode)
            return i;
    }
    return -1;
}

inline const void* ShaderPropertySheet::GetValueData(int32_t offsetWord) const
{
    const size_t index = static_cast<size_t>(DataOffsetOf(offsetWord)) / sizeof(float);
    return index < m_Values.size() ? m_Values.data() + index : nullptr;
}

// The global property sheet that every material falls back to.
ShaderPropertySheet& GetGlobalShaderPropertySheet();

// The seven SH vectors from a property sheet's built-in vector properties 68..74; defaults
// (six zero vectors and C = (0, 0, 0, 1)) for what the sheet lacks, or for a null sheet.
void GetSHShaderConstants(Vector4f out[7], const ShaderPropertySheet* sheet);
