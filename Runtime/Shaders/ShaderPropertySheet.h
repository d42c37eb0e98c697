#pragma once

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

// A set of shader property values. Properties are kept in ranges by kind; each entry has an int32
// name code (codes above 0x3FFFFFFF are built-in properties, index = code with the top two bits
// cleared) and an offset word whose low 20 bits give the byte offset of its value in the value buffer.
// Only vector properties are held so far.
class ShaderPropertySheet
{
public:
    explicit ShaderPropertySheet(MemLabelId label = kMemShader);

    static constexpr int32_t BuiltinNameCode(int32_t index) { return static_cast<int32_t>(0x40000000u | static_cast<uint32_t>(index)); }
    static constexpr bool IsBuiltinNameCode(int32_t code) { return static_cast<uint32_t>(code) > 0x3FFFFFFFu; }
    static constexpr int32_t BuiltinIndex(int32_t code) { return static_cast<int32_t>(static_cast<uint32_t>(code) & 0x3FFFFFFFu); }

    // Adds the property or overwrites its value.
    void SetVector(int32_t nameCode, const Vector4f& value);
    void Clear();

    // The range [first, end) of vector properties.
    int GetVectorsBegin() const { return 0; }
    int GetVectorsEnd() const { return static_cast<int>(m_Names.size()); }
    int32_t GetNameCode(int i) const { return m_Names[i]; }
    int32_t GetOffsetWord(int i) const { return m_OffsetWords[i]; }
    // The four floats at the offset word's location.
    Vector4f GetVectorAt(int32_t offsetWord) const;

private:
    dynamic_array<int32_t> m_Names;
    dynamic_array<int32_t> m_OffsetWords;
    dynamic_array<float> m_Values;
};

// The seven SH vectors from a property sheet's built-in vector properties 68..74; defaults
// (six zero vectors and C = (0, 0, 0, 1)) for what the sheet lacks, or for a null sheet.
void GetSHShaderConstants(Vector4f out[7], const ShaderPropertySheet* sheet);
