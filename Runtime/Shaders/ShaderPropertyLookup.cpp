#include "Runtime/Shaders/ShaderPropertyLookup.h"

#include <cstring>

#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
    const float kLookupZeros[16] = {};
    const float kLookupIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    ShaderLookupResult LookupDefault(int32_t id, const float* value)
    {
        if (id == kShaderPropertyIdUnset)
            return ShaderLookupResult{kLookupZeros, -1, 1, kShaderLookupUnset};
        return ShaderLookupResult{value, -1, 1, kShaderLookupDefault};
    }

    bool LookupInSheet(const ShaderPropertySheet* sheet, ShaderPropertyType type, int32_t id, uint8_t source,
        ShaderLookupResult& out)
    {
        if (sheet == nullptr)
            return false;
        const int i = sheet->Find(type, id);
        if (i < 0)
            return false;
        const int32_t word = sheet->GetOffsetWord(i);
        const void* value = sheet->GetValueData(word);
        if (value == nullptr)
            return false;
        out = ShaderLookupResult{value, ShaderPropertySheet::DataOffsetOf(word),
            ShaderPropertySheet::ElementCountOf(word), source};
        return true;
    }

    ShaderLookupResult LookupBuiltin(int32_t id)
    {
        GfxDevice* device = GetGfxDeviceUnchecked();
        const int32_t index = FastPropertyName::BuiltinIndexOf(id);
        if (device == nullptr)
            return ShaderLookupResult{kLookupZeros, index, 1, kShaderLookupBuiltin};
        const BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
        switch (FastPropertyName::KindOf(id))
        {
            case kShaderPropertyBuiltinVector:
                return ShaderLookupResult{values.GetVectorParam(index).GetPtr(), index,
                    GetBuiltinVectorArraySize(index), kShaderLookupBuiltin};
            case kShaderPropertyBuiltinMatrix:
                return ShaderLookupResult{values.GetMatrixParam(index).GetPtr(), index,
                    GetBuiltinMatrixArraySize(index), kShaderLookupBuiltin};
            default: return ShaderLookupResult{&values.GetTextureParam(index), index, 1, kShaderLookupBuiltin};
        }
    }

    ShaderLookupResult Lookup(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int32_t id,
        ShaderPropertyType type, const float* fallback)
    {
        if (id == kShaderPropertyIdUnset)
            return LookupDefault(id, fallback);
        if (FastPropertyName::IsBuiltinId(id))
            return LookupBuiltin(id);
        ShaderLookupResult result;
        if (LookupInSheet(first, type, id, kShaderLookupFirstSheet, result) ||
            LookupInSheet(second, type, id, kShaderLookupSecondSheet, result))
            return result;
        return LookupDefault(id, fallback);
    }
}

ShaderLookupResult GetFloatValue(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int32_t id)
{
    return Lookup(first, second, id, kShaderPropFloat, kLookupZeros);
}

ShaderLookupResult GetVectorValue(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int32_t id)
{
    return Lookup(first, second, id, kShaderPropVector, kLookupZeros);
}

ShaderLookupResult GetMatrixValue(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int32_t id)
{
    return Lookup(first, second, id, kShaderPropMatrix, kLookupIdentity);
}

float GetFirstFloatValue(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int32_t id)
{
    const ShaderLookupResult result = GetFloatValue(first, second, id);
    float value = 0.0f;
    if (result.source == kShaderLookupBuiltin && FastPropertyName::KindOf(id) == kShaderPropertyBuiltinTexture)
        return value;
    std::memcpy(&value, result.value, sizeof(value));
    return value;
}
