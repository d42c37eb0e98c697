/*
 * Finds or appends the storage slot of a property, then writes its value there. GetOrAddProperty
 * searches the declared properties first, then the added ones, and only then grows the shared
 * float buffer; SetVector copies into the byte offset it returns. Both sorts of property share
 * that one buffer, so an offset reads back the same way through GetValueAtOffset.
 */
#include "Runtime/GI/DynamicPropertySheet.h"

#include <cstring>

#include "Runtime/GI/GIUtilities.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

namespace
{
    constexpr uint32_t kOffsetMask = 0xFFFFF;
    constexpr uint32_t kGammaBit = 0x40000000;
}

DynamicPropertySheet::DynamicPropertySheet(MemLabelId label) : ShaderPropertySheet(label), m_DynamicProperties(label) {}

int32_t DynamicPropertySheet::GetOrAddProperty(int32_t nameId, ShaderPropertyType kind, uint32_t byteSize,
    int32_t flags, int32_t arraySize, int32_t& outBaseIndex)
{
    outBaseIndex = -1;
    const bool lookup = (flags & kFlagNoLookup) == 0;
    if (lookup && GetPropertyCount() > 0)
    {
        const int index = Find(kind, nameId);
        if (index >= 0)
        {
            // The mark stays on the declared property, so later SetVector calls convert its values
            // even without the flag.
            if ((flags & kFlagGamma) != 0)
                m_OffsetWords[index] |= kShaderPropDescriptorGamma;
            outBaseIndex = index;
            return DataOffsetOf(m_OffsetWords[index]);
        }
    }
    if (lookup)
        for (const DynamicProperty& entry : m_DynamicProperties)
            if (entry.nameId == nameId && entry.kind == int32_t(kind))
                return int32_t(entry.packed & kOffsetMask);

    const size_t offset = m_Values.size() * sizeof(float);
    // Offsets have 20 bits: a buffer that large cannot take more.
    if (offset + byteSize > kOffsetMask)
        return -1;
    const uint32_t gamma = (flags & kFlagGamma) != 0 ? kGammaBit : 0;
    // The byte offset sits in the low 20 bits: one array element at offset 32 without gamma packs
    // to 0x100020.
    m_DynamicProperties.push_back(
        DynamicProperty{int32_t(kind), nameId, (uint32_t(arraySize) & 0x3FF) << 20 | gamma | uint32_t(offset)});
    // The size is rounded up to whole floats, so 6 bytes take 2 floats and the next offset is
    // still a multiple of 4.
    m_Values.resize_initialized(m_Values.size() + (byteSize + sizeof(float) - 1) / sizeof(float), 0.0f);
    m_Version.Change();
    return int32_t(offset);
}

void DynamicPropertySheet::SetVector(int32_t nameId, const Vector4f& value, int32_t flags)
{
    int32_t baseIndex = -1;
    const int32_t offset = GetOrAddProperty(nameId, kShaderPropVector, sizeof(Vector4f), flags, 1, baseIndex);
    if (offset < 0)
        return;
    const bool declaredGamma = baseIndex >= 0 && (m_OffsetWords[baseIndex] & kShaderPropDescriptorGamma) != 0;
    Vector4f stored = value;
    if (((flags & kFlagGamma) != 0 || declaredGamma) && GetActiveColorSpace() == kColorSpaceLinear)
    {
        stored.x = GammaToLinear(value.x);
        stored.y = GammaToLinear(value.y);
        stored.z = GammaToLinear(value.z);
    }
    // The pointer is taken only now because adding the property may have moved the buffer.
    std::memcpy(m_Values.data() + size_t(offset) / sizeof(float), stored.GetPtr(), sizeof(Vector4f));
    m_Version.Change();
}

const void* DynamicPropertySheet::GetValueAtOffset(int32_t offset) const
{
    if (offset < 0 || size_t(offset) / sizeof(float) >= m_Values.size())
        return nullptr;
    return m_Values.data() + size_t(offset) / sizeof(float);
}

ShaderPropertyContext::ShaderPropertyContext()
    : builtins(&GetGfxDevice().GetBuiltinParamValues()), device(&GetGfxDevice())
{
}
