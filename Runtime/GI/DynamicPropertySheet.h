// A property sheet for values set while rendering: a property the sheet already declares is
// written in place, any other is appended to a list of its own, its value to the sheet's value
// buffer. Built on the stack for one pass or one object, inside a property context that also
// holds the device's built-in parameter block.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

class BuiltinShaderParamValues;
class GfxDevice;

class DynamicPropertySheet : public ShaderPropertySheet
{
public:
    // Flags of GetOrAddProperty and SetVector.
    enum
    {
        kFlagGamma = 1,
        // Neither the declared properties nor the added ones are looked at: always a new entry.
        kFlagNoLookup = 2,
    };

    struct DynamicProperty
    {
        int32_t kind;
        int32_t nameId;
        // Bits 0-19 value offset, 20-29 array size, 30 gamma.
        uint32_t packed;
    };

    explicit DynamicPropertySheet(MemLabelId label = kMemTempAlloc);
    ~DynamicPropertySheet() override = default;

    bool HasDynamicProperties() const override { return !m_DynamicProperties.empty(); }

    // The value offset of the property (-1 when the value buffer cannot address it); outBaseIndex
    // is the declared property's index, -1 for an added one.
    int32_t GetOrAddProperty(int32_t nameId, ShaderPropertyType kind, uint32_t byteSize, int32_t flags,
        int32_t arraySize, int32_t& outBaseIndex);
    // A gamma value (the flag, or a declared gamma property) has x, y and z linearised in linear
    // colour space; w is kept.
    void SetVector(int32_t nameId, const Vector4f& value, int32_t flags);

    const dynamic_array<DynamicProperty>& GetDynamicProperties() const { return m_DynamicProperties; }
    // The value bytes at an offset; null past the buffer.
    const void* GetValueAtOffset(int32_t offset) const;

private:
    dynamic_array<DynamicProperty> m_DynamicProperties;
};

// The device's built-in parameter block and an empty dynamic sheet, for one pass or one object.
struct ShaderPropertyContext
{
    BuiltinShaderParamValues* builtins;
    GfxDevice* device;
    DynamicPropertySheet sheet;

    // For the current device (GetGfxDevice).
    ShaderPropertyContext();
};
