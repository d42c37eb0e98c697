/*
 * Resolves a property id to a pointer or texture binding together with a source code telling where
 * it was found. For floats, vectors and matrices the id itself decides the route: a built-in id
 * goes straight to the device's values, any other id to the first sheet, then the second, then a
 * constant default. Integers and buffers search only the sheets and pass over values starting with
 * a zero word, while textures must also match a dimension and may fall back to a built-in texture
 * named by the sheet's binding. Value results point into the sheet, the device's values or static
 * constants, so callers should read them before that storage changes.
 */
#include "Runtime/Shaders/ShaderPropertyLookup.h"

#include <cstring>

#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
    // Sixteen floats, so that the same zeros can stand in for a float, a vector or a whole matrix.
    const float kLookupZeros[16] = {};
    const float kLookupIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    ShaderLookupResult LookupDefault(int32_t id, const float* value)
    {
        // The unset id ignores the caller's fallback: a matrix lookup with it yields zeros, not
        // the identity.
        if (id == kShaderPropertyIdUnset)
            return ShaderLookupResult{kLookupZeros, -1, 1, kShaderLookupUnset};
        return ShaderLookupResult{value, -1, 1, kShaderLookupDefault};
    }

    // Writes out only on success, so a caller can try the next sheet with the same result
    // variable. The index reported is the value's byte offset in the sheet, not its position i.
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
        const int32_t index = FastPropertyName::BuiltinIndexOf(id);
        // Without a real device there are no built-in values to point at, so every kind reads as
        // zeros with a count of 1.
        if (IsNullGfxDevice())
            return ShaderLookupResult{kLookupZeros, index, 1, kShaderLookupBuiltin};
        const BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
        // The kind comes from the id, not from the type the caller asked for, so a float lookup of
        // a built-in vector id points at that vector's first component.
        switch (FastPropertyName::KindOf(id))
        {
            case kShaderPropertyBuiltinVector:
                return ShaderLookupResult{values.GetVectorParam(index).GetPtr(), index,
                    GetBuiltinVectorArraySize(index), kShaderLookupBuiltin};
            case kShaderPropertyBuiltinMatrix:
                return ShaderLookupResult{values.GetMatrixParam(index).GetPtr(), index,
                    GetBuiltinMatrixArraySize(index), kShaderLookupBuiltin};
            // Here the pointer leads to a texture record rather than floats; GetFirstFloatValue
            // checks for this case.
            default: return ShaderLookupResult{&values.GetTextureParam(index), index, 1, kShaderLookupBuiltin};
        }
    }

    // The device's record of the built-in texture when it has a texture of the wanted dimension.
    bool BuiltinTextureFits(int32_t index, int wantedDimension, ShaderTextureProperty& out)
    {
        if (IsNullGfxDevice() || index < 0 || index >= kBuiltinTextureCount)
            return false;
        const BuiltinTextureRecord& record = GetGfxDevice().GetBuiltinParamValues().GetTextureParam(index);
        const TextureID texture = static_cast<TextureID>(record.words[0]);
        const int dimension = static_cast<int>(record.words[1]);
        // A wanted dimension of 1 accepts any texture; otherwise the dimensions must be equal, so
        // wanting 3 with a record of 2 fails. The out binding is untouched on failure.
        if (texture == 0 || (wantedDimension != 1 && dimension != wantedDimension))
            return false;
        out = ShaderTextureProperty();
        out.textureId = texture;
        out.textureDimension = dimension;
        return true;
    }

    bool SheetTexture(const ShaderPropertySheet* sheet, int32_t id, int wantedDimension, uint8_t source,
        ShaderTextureLookupResult& out)
    {
        const int i = sheet != nullptr ? sheet->Find(kShaderPropTexture, id) : -1;
        if (i < 0)
            return false;
        const ShaderTextureProperty binding = sheet->GetTexture(i);
        if (binding.textureId != 0 && (wantedDimension == 1 || binding.textureDimension == wantedDimension))
        {
            out = ShaderTextureLookupResult{binding, ShaderPropertySheet::DataOffsetOf(sheet->GetOffsetWord(i)), 1,
                source};
            return true;
        }
        // The sheet has the property, but its texture is missing or of another dimension, so the
        // built-in texture named as its default is tried. A hit reports the built-in source and
        // index although the sheet led to it.
        const int32_t name = binding.defaultTextureName;
        if (FastPropertyName::KindOf(name) == kShaderPropertyBuiltinTexture &&
            BuiltinTextureFits(FastPropertyName::BuiltinIndexOf(name), wantedDimension, out.binding))
        {
            out.index = FastPropertyName::BuiltinIndexOf(name);
            out.count = 1;
            out.source = kShaderLookupBuiltin;
            return true;
        }
        return false;
    }

    // The first sheet's value of the kind whose first word is not 0.
    ShaderLookupResult LookupSet(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int32_t id,
        ShaderPropertyType type)
    {
        const ShaderPropertySheet* sheets[2] = {first, second};
        for (int s = 0; s < 2; ++s)
        {
            ShaderLookupResult result;
            // The loop index doubles as the source code: 0 and 1 equal kShaderLookupFirstSheet and
            // kShaderLookupSecondSheet.
            if (!LookupInSheet(sheets[s], type, id, static_cast<uint8_t>(s), result))
                continue;
            uint32_t word = 0;
            std::memcpy(&word, result.value, sizeof(word));
            // A zero word passes the search on: with 0 in the first sheet and 5 in the second, the
            // result is 5 from source 1.
            if (word != 0)
                return result;
        }
        // Static because the result carries its address out of the function; an integer reader
        // sees 0 in its first word.
        static const ShaderPropertyBuffer s_Unset = {0, 0, 0};
        return ShaderLookupResult{&s_Unset, -1, 1, kShaderLookupDefault};
    }

    ShaderLookupResult Lookup(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int32_t id,
        ShaderPropertyType type, const float* fallback)
    {
        if (id == kShaderPropertyIdUnset)
            return LookupDefault(id, fallback);
        // Built-in ids return here, so a sheet entry under such an id is not consulted for floats,
        // vectors or matrices.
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
    // A texture record's first word is not a float, so a built-in texture id gives 0 instead of
    // reinterpreted bits.
    if (result.source == kShaderLookupBuiltin && FastPropertyName::KindOf(id) == kShaderPropertyBuiltinTexture)
        return value;
    std::memcpy(&value, result.value, sizeof(value));
    return value;
}

ShaderTextureLookupResult GetSheetTextureOrBuiltin(const ShaderPropertySheet* sheet, int32_t id, int wantedDimension)
{
    ShaderTextureLookupResult result = {ShaderTextureProperty(), -1, 1, kShaderLookupDefault};
    // The return value can be ignored: a failed search leaves the preset default result as it was.
    SheetTexture(sheet, id, wantedDimension, kShaderLookupFirstSheet, result);
    return result;
}

ShaderTextureLookupResult GetTextureValue(const ShaderPropertySheet* first, const ShaderPropertySheet* second,
    int32_t id, int wantedDimension, bool defaultFlag)
{
    ShaderTextureLookupResult result = {ShaderTextureProperty(), -1, 1, kShaderLookupDefault};
    // Unlike the numeric lookups, a built-in id whose device texture is absent or of the wrong
    // dimension still goes on to both sheets.
    if (FastPropertyName::KindOf(id) == kShaderPropertyBuiltinTexture &&
        BuiltinTextureFits(FastPropertyName::BuiltinIndexOf(id), wantedDimension, result.binding))
    {
        result.index = FastPropertyName::BuiltinIndexOf(id);
        result.source = kShaderLookupBuiltin;
        return result;
    }
    if (SheetTexture(first, id, wantedDimension, kShaderLookupFirstSheet, result) ||
        SheetTexture(second, id, wantedDimension, kShaderLookupSecondSheet, result))
        return result;
    return ShaderTextureLookupResult{GetDefaultTexEnv(wantedDimension, defaultFlag), -1, 1, kShaderLookupDefault};
}

ShaderLookupResult GetIntValue(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int32_t id)
{
    return LookupSet(first, second, id, kShaderPropInt);
}

ShaderLookupResult GetConstantBufferValue(const ShaderPropertySheet* first, const ShaderPropertySheet* second,
    int32_t id)
{
    return LookupSet(first, second, id, kShaderPropBuffer);
}

// Fills out for one texture slot. The binding's own texture is used only if its multisampling
// agrees with the sampler's; on a mismatch an error is logged and the default texture of the same
// dimension takes its place.
void ShaderTextureProperty::PrepareBinding(int bindIndex, int samplerIndex, bool samplerMultisampled,
    GfxTextureParam& out) const
{
    out.index = bindIndex;
    out.samplerIndex = samplerIndex;
    // Only the value 1 counts as multisampled; any other flag value is treated as single-sampled.
    const bool multisampled = textureFlag == 1;
    out.flags = multisampled ? 1u : 0u;
    if (multisampled == samplerMultisampled)
    {
        // A zero ID means nothing is bound, so the dimension's default is used without logging an
        // error.
        out.textureID = textureId != 0 ? textureId : GetDefaultTextureIDForDimension(textureDimension);
        return;
    }
    if (multisampled)
        LUDEX_LOG_ERROR(
            "A multisampled texture being bound to a non-multisampled sampler. Disabling in order to avoid undefined "
            "behavior. Please use Texture2DMS in the shader.");
    else
        LUDEX_LOG_ERROR(
            "A non-multisampled texture being bound to a multisampled sampler. Disabling in order to avoid undefined "
            "behavior. Please enable the bindMS flag on the texture.");
    out.textureID = GetDefaultTextureIDForDimension(textureDimension);
}
