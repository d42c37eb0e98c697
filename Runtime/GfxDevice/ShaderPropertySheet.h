#pragma once

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

// The kinds of property a sheet holds, in the order of its ranges.
enum ShaderPropertyType
{
    kShaderPropFloat = 0,
    kShaderPropVector = 1,
    kShaderPropMatrix = 2,
    kShaderPropTexture = 3,
    kShaderPropBuffer = 4,
    kShaderPropTypeCount = 5,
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

    // Each adds the property or overwrites its value.
    void SetFloat(int32_t nameCode, float value);
    void SetVector(int32_t nameCode, const Vector4f& value);
    void SetMatrix(int32_t nameCode, const Matrix4x4f& value);
    // count elements of a float, vector or matrix property (1 to 1023); other kinds are refused.
    bool SetArray(ShaderPropertyType type, int32_t nameCode, const float* values, int count);
    void SetTextureWithId(int32_t nameCode, uint32_t texture, int dimension, int defaultBuiltin = -1);
    void SetBuffer(int32_t nameCode, uint32_t bufferID, uint64_t offset = 0);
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
    // The four floats at the offset word's location.
    Vector4f GetVectorAt(int32_t offsetWord) const;
    // Copies of the values of texture and buffer entries (the value buffer is only 4-aligned).
    ShaderPropertyTexture GetTexture(int i) const;
    ShaderPropertyBuffer GetBuffer(int i) const;

private:
    // Stores the bytes under the name, in place when the entry exists with room for them.
    void SetValue(ShaderPropertyType type, int32_t nameCode, const void* data, size_t size, int count);

    dynamic_array<int32_t> m_Names;
    dynamic_array<int32_t> m_OffsetWords;
    dynamic_array<float> m_Values;
    int m_RangeEnd[kShaderPropTypeCount];
};

// The global property sheet that every material falls back to.
ShaderPropertySheet& GetGlobalShaderPropertySheet();

// The seven SH vectors from a property sheet's built-in vector properties 68..74; defaults
// (six zero vectors and C = (0, 0, 0, 1)) for what the sheet lacks, or for a null sheet.
void GetSHShaderConstants(Vector4f out[7], const ShaderPropertySheet* sheet);
