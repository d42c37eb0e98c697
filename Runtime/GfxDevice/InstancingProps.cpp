#include "Runtime/GfxDevice/InstancingProps.h"

#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    const char* const kInstancingPropsSource = "Runtime/GfxDevice/InstancingProps";

    bool IsFloatCountHandled(int count)
    {
        switch (count)
        {
            case 1:
            case 2:
            case 3:
            case 4:
            case 6:
            case 8:
            case 12:
            case 16:
            case 32: return true;
            default: return false;
        }
    }

    // The floats a built-in (or its group) has; 0 for an index out of the table.
    int BuiltinOwnFloats(int builtin)
    {
        if (builtin < 0 || builtin >= kBuiltinInstancedPropertyCount)
            return 0;
        return GetBuiltinInstancedProperties()[builtin].GetFloatCount();
    }
}

uint32_t InstancedElementSize(int dataType)
{
    return dataType == kInstancedDataHalf ? 2u : 4u;
}

uint32_t InstancedValueSize(const InstancedProperty& property)
{
    return InstancedElementSize(InstancedDataType(property)) * property.componentCount;
}

int InstancedBuiltinGroupSize(int builtin)
{
    if (builtin < 0 || builtin >= kBuiltinInstancedPropertyCount)
        return 1;
    const int size = GetBuiltinInstancedProperties()[builtin].groupSize;
    return size >= 1 ? size : 1;
}

int InstancedBuiltinGroupFloats(int builtin)
{
    int floats = 0;
    for (int member = builtin; member < builtin + InstancedBuiltinGroupSize(builtin); ++member)
        floats += BuiltinOwnFloats(member);
    return floats;
}

uint32_t ComputeGroupedBuiltinMask(const InstancedProperty* properties, size_t count)
{
    uint32_t mask = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const int builtin = properties[i].builtinIndex;
        if (builtin >= kBuiltinInstancedPropertyCount)
            continue;
        const int groupSize = GetBuiltinInstancedProperties()[builtin].groupSize;
        if (groupSize < 1 || i + size_t(groupSize) > count)
            continue;
        bool grouped = true;
        for (int member = 1; member < groupSize && grouped; ++member)
        {
            const InstancedProperty& previous = properties[i + size_t(member) - 1];
            const InstancedProperty& next = properties[i + size_t(member)];
            grouped = next.builtinIndex == builtin + member && next.bufferIndex == previous.bufferIndex &&
                next.stride == previous.stride && InstancedDataType(next) == InstancedDataType(previous) &&
                next.offset == previous.offset + InstancedValueSize(previous);
        }
        if (grouped)
            mask |= 1u << builtin;
    }
    return mask;
}

void InstancingLODFadeValue(uint16_t fade, int fadeMode, float out[2])
{
    const float sign = fadeMode == 3 ? -1.0f : 1.0f;
    out[0] = sign * (float(fade) / 65535.0f);
    out[1] = sign * (float(fade & 0xF000) / 65535.0f);
}

void InstancingSpriteFlipValue(bool flipX, bool flipY, float out[2])
{
    out[0] = flipX ? -1.0f : 1.0f;
    out[1] = flipY ? -1.0f : 1.0f;
}

void InstancingWorldToObjectValue(const Matrix4x4f& world, Matrix4x4f& out)
{
    InvertMatrix3x4(world, out);
}

uint16_t InstancingFloatToHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const uint32_t exponent = (bits >> 23) & 0xFFu;
    uint32_t mantissa = bits & 0x7FFFFFu;
    if (exponent == 0xFFu)
        return uint16_t(sign | 0x7C00u | (mantissa != 0 ? 0x200u : 0u));
    const int halfExponent = int(exponent) - 127 + 15;
    if (halfExponent >= 31)
        return uint16_t(sign | 0x7C00u);
    if (halfExponent <= 0)
    {
        // Subnormal halves (or zero): the implicit bit joins the mantissa before the shift.
        if (halfExponent < -10)
            return uint16_t(sign);
        mantissa |= 0x800000u;
        const uint32_t shift = uint32_t(14 - halfExponent);
        uint32_t half = mantissa >> shift;
        const uint32_t rest = mantissa & ((1u << shift) - 1u);
        const uint32_t halfway = 1u << (shift - 1);
        if (rest > halfway || (rest == halfway && (half & 1u) != 0))
            ++half;
        return uint16_t(sign | half);
    }
    uint32_t half = (uint32_t(halfExponent) << 10) | (mantissa >> 13);
    const uint32_t rest = mantissa & 0x1FFFu;
    // Rounding may carry into the exponent, up to infinity, as it should.
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1u) != 0))
        ++half;
    return uint16_t(sign | half);
}

InstancedWriteResult WriteInstancedValue(void* destination, int dataType, int componentCount, bool builtin,
    const float* value)
{
    if (dataType == kInstancedDataInt)
    {
        if (componentCount < 1 || componentCount > 4)
            return kInstancedWriteUnsupported;
        if (builtin)
            return kInstancedWriteUnhandled;
        int32_t converted[4];
        for (int i = 0; i < componentCount; ++i)
        {
            // Truncated toward zero; values outside the int range saturate instead of overflowing.
            const float v = value[i];
            converted[i] = std::isnan(v) ? 0
                : v >= 2147483520.0f     ? 2147483647
                : v <= -2147483648.0f
                ? int32_t(-2147483647 - 1)
                : int32_t(v);
        }
        std::memcpy(destination, converted, sizeof(int32_t) * size_t(componentCount));
        return kInstancedWriteDone;
    }
    if (dataType != kInstancedDataFloat && dataType != kInstancedDataHalf)
        return builtin ? kInstancedWriteUnhandled : kInstancedWriteUnsupported;
    if (!IsFloatCountHandled(componentCount))
        return kInstancedWriteUnsupported;
    if (dataType == kInstancedDataFloat)
    {
        std::memcpy(destination, value, sizeof(float) * size_t(componentCount));
        return kInstancedWriteDone;
    }
    uint16_t halves[32];
    for (int i = 0; i < componentCount; ++i)
        halves[i] = InstancingFloatToHalf(value[i]);
    std::memcpy(destination, halves, sizeof(uint16_t) * size_t(componentCount));
    return kInstancedWriteDone;
}

void WriteInstancedPropertyValues(uint8_t* buffer, const InstancedProperty& property, int componentCount,
    uint32_t count, const float* values, const char* name)
{
    const bool builtin = property.builtinIndex != kInstancedOrdinaryProperty;
    // A built-in whose declared size is not the table's cannot be produced.
    if (builtin && componentCount != InstancedBuiltinGroupFloats(property.builtinIndex) &&
        componentCount != BuiltinOwnFloats(property.builtinIndex))
    {
        LUDEX_LOG_AT(kLogModeScriptingWarning, kInstancingPropsSource, 0,
            "Instancing: Unhandled property '%s'. Values are undefined.", name);
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        const InstancedWriteResult result = WriteInstancedValue(buffer + property.offset + size_t(i) * property.stride,
            InstancedDataType(property), componentCount, builtin, values + size_t(i) * size_t(componentCount));
        if (result == kInstancedWriteUnhandled)
        {
            LUDEX_LOG_AT(kLogModeScriptingWarning, kInstancingPropsSource, 0,
                "Instancing: Unhandled property '%s'. Values are undefined.", name);
            return;
        }
        if (result == kInstancedWriteUnsupported)
        {
            LUDEX_LOG_AT(kLogModeScriptingWarning, kInstancingPropsSource, 0,
                "Instancing: Ignore property '%s' because the data type is not supported. Values are undefined.", name);
            return;
        }
    }
}

namespace
{
    enum
    {
        kBuiltinLODFade = 1,
        kBuiltinSpriteFlip = 2,
        kBuiltinSHAr = 4,
        kBuiltinSHBr = 7,
        kBuiltinSHC = 10,
        kBuiltinProbesOcclusion = 11,
        kBuiltinLightmapST = 12,
        kBuiltinObjectToWorld = 14,
        kBuiltinWorldToObject = 15,
    };

    const int kKindFloats[3] = {1, 4, 16};

    int KindOfProperty(const InstancedProperty& property)
    {
        return (property.typeBits >> 4) == 2 ? 2 : (property.typeBits >> 4) == 1 ? 1 : 0;
    }

    const float* SheetElement(const ShaderPropertySheet* sheet, int kind, int32_t nameId, uint32_t element)
    {
        if (sheet == nullptr)
            return nullptr;
        const int entry = sheet->Find(static_cast<ShaderPropertyType>(kind), nameId);
        if (entry < 0)
            return nullptr;
        const int32_t word = sheet->GetOffsetWord(entry);
        if (element >= uint32_t(ShaderPropertySheet::ElementCountOf(word)))
            return nullptr;
        const float* data = static_cast<const float*>(sheet->GetValueData(word));
        return data != nullptr ? data + size_t(element) * size_t(kKindFloats[kind]) : nullptr;
    }

    const char* PropertyNameOf(int32_t nameId)
    {
        FastPropertyName name;
        name.index = nameId;
        return name.GetName();
    }

    // The block's matrix for the instance, by the index list when there is one; false when neither
    // the list nor the array reaches it.
    bool BlockObjectToWorld(const InstancedDrawSource& source, uint32_t instance, Matrix4x4f& out)
    {
        uint32_t element = instance;
        if (source.indices != nullptr)
        {
            if (instance >= source.indexCount)
                return false;
            element = source.indices[instance];
        }
        const int32_t nameId = GetBuiltinInstancedProperties()[kBuiltinObjectToWorld].elementId;
        const float* value = SheetElement(source.block, 2, nameId, element);
        if (value == nullptr)
            return false;
        std::memcpy(out.m_Data, value, sizeof(out.m_Data));
        return true;
    }

    // The floats of one built-in of the block writer for instance k (before conversion).
    void BlockBuiltinValue(int builtin, const InstancedDrawSource& source, const ShaderPropertySheet* defaults,
        uint32_t instance, float* out)
    {
        const BuiltinInstancedProperty& record = GetBuiltinInstancedProperties()[builtin];
        if (builtin == kBuiltinObjectToWorld || builtin == kBuiltinWorldToObject)
        {
            Matrix4x4f world;
            if (!BlockObjectToWorld(source, instance, world))
            {
                std::memset(out, 0, sizeof(float) * 16);
                return;
            }
            if (builtin == kBuiltinWorldToObject)
                InstancingWorldToObjectValue(world, world);
            std::memcpy(out, world.m_Data, sizeof(world.m_Data));
            return;
        }
        if (builtin >= kBuiltinSHAr && builtin < kBuiltinSHBr && source.coefficientsA != nullptr)
        {
            std::memcpy(out, &source.coefficientsA[builtin - kBuiltinSHAr], sizeof(float) * 4);
            return;
        }
        if (builtin >= kBuiltinSHBr && builtin <= kBuiltinSHC && source.coefficientsB != nullptr)
        {
            std::memcpy(out, &source.coefficientsB[builtin - kBuiltinSHBr], sizeof(float) * 4);
            return;
        }
        if (builtin == kBuiltinProbesOcclusion && source.occlusion != nullptr)
        {
            std::memcpy(out, source.occlusion, sizeof(float) * 4);
            return;
        }
        if (builtin == kBuiltinLODFade && source.lodFade != nullptr)
        {
            std::memcpy(out, source.lodFade, sizeof(float) * size_t(record.GetFloatCount()));
            return;
        }
        // Like an ordinary property, from the arrays named by the built-in's plain name.
        const int floats = record.GetFloatCount();
        const int kind = floats == 1 ? 0 : floats == 16 ? 2 : 1;
        if (const float* value = SheetElement(source.block, kind, record.elementId, instance))
            std::memcpy(out, value, sizeof(float) * size_t(floats));
        else if (const float* fallback = SheetElement(defaults, kind, record.elementId, 0))
            std::memcpy(out, fallback, sizeof(float) * size_t(floats));
        else
        {
            const float fill = builtin == kBuiltinProbesOcclusion ? 1.0f : 0.0f;
            for (int i = 0; i < floats; ++i)
                out[i] = fill;
        }
        if (builtin == kBuiltinSHC && source.occlusionChannel >= 0 && source.occlusionChannel <= 3)
        {
            const int32_t occlusionId = GetBuiltinInstancedProperties()[kBuiltinProbesOcclusion].elementId;
            if (const float* occlusion = SheetElement(source.block, 1, occlusionId, instance))
                out[3] = occlusion[source.occlusionChannel];
        }
    }
}

void InstancingBlockPropertyValue(const ShaderPropertySheet* block, const ShaderPropertySheet* defaults, int32_t nameId,
    int kind, uint32_t element, float* out)
{
    if (kind < 0 || kind > 2)
        kind = 0;
    const size_t floats = size_t(kKindFloats[kind]);
    const float* value = SheetElement(block, kind, nameId, element);
    if (value == nullptr)
        value = SheetElement(defaults, kind, nameId, 0);
    if (value != nullptr)
        std::memcpy(out, value, sizeof(float) * floats);
    else
        std::memset(out, 0, sizeof(float) * floats);
}

void WriteInstancesFromBlock(const InstancedProperty* properties, size_t propertyCount, uint32_t groupedBuiltinMask,
    uint8_t* const* bufferData, uint32_t firstInstance, uint32_t count, const ShaderPropertySheet* defaults,
    const InstancedDrawSource& source)
{
    uint32_t grouped = groupedBuiltinMask & ~((1u << kBuiltinSpriteFlip) | (1u << kBuiltinLightmapST));
    if (source.coefficientsA == nullptr)
        grouped &= ~(1u << kBuiltinSHAr);
    if (source.coefficientsB == nullptr)
        grouped &= ~(1u << kBuiltinSHBr);
    dynamic_array<float> values(kMemTempAlloc);
    for (size_t p = 0; p < propertyCount; ++p)
    {
        const InstancedProperty& property = properties[p];
        uint8_t* buffer = bufferData[property.bufferIndex];
        if (buffer == nullptr)
            continue;
        const int builtin = property.builtinIndex;
        if (builtin == kInstancedOrdinaryProperty || builtin >= kBuiltinInstancedPropertyCount)
        {
            const int kind = KindOfProperty(property);
            const int floats = kKindFloats[kind];
            values.resize_uninitialized(size_t(count) * size_t(floats));
            for (uint32_t i = 0; i < count; ++i)
                InstancingBlockPropertyValue(source.block, defaults, property.nameId, kind, firstInstance + i,
                    values.data() + size_t(i) * size_t(floats));
            // The slot takes the first componentCount floats of the value.
            const int components = property.componentCount;
            if (components < floats)
            {
                for (uint32_t i = 0; i < count; ++i)
                    std::memmove(values.data() + size_t(i) * size_t(components),
                        values.data() + size_t(i) * size_t(floats), sizeof(float) * size_t(components));
            }
            else if (components > floats)
            {
                LUDEX_LOG_AT(kLogModeScriptingWarning, kInstancingPropsSource, 0,
                    "Instancing: Ignore property '%s' because the data type is not supported. Values are undefined.",
                    PropertyNameOf(property.nameId));
                continue;
            }
            WriteInstancedPropertyValues(buffer, property, components, count, values.data(),
                PropertyNameOf(property.nameId));
            continue;
        }
        const bool isGroup = (grouped & (1u << builtin)) != 0;
        const int members = isGroup ? InstancedBuiltinGroupSize(builtin) : 1;
        const int floats = isGroup ? InstancedBuiltinGroupFloats(builtin) : BuiltinOwnFloats(builtin);
        values.resize_uninitialized(size_t(count) * size_t(floats));
        for (uint32_t i = 0; i < count; ++i)
        {
            float* out = values.data() + size_t(i) * size_t(floats);
            for (int member = builtin; member < builtin + members; ++member)
            {
                BlockBuiltinValue(member, source, defaults, firstInstance + i, out);
                out += BuiltinOwnFloats(member);
            }
        }
        const int declared = isGroup ? floats : property.componentCount;
        if (declared != floats)
        {
            LUDEX_LOG_AT(kLogModeScriptingWarning, kInstancingPropsSource, 0,
                "Instancing: Unhandled property '%s'. Values are undefined.", PropertyNameOf(property.nameId));
        }
        else
            WriteInstancedPropertyValues(buffer, property, floats, count, values.data(),
                PropertyNameOf(property.nameId));
        // The group's other members were written with it.
        p += size_t(members - 1);
    }
}
