// Property values for a pass, looked up by id: the first sheet, then the second, then the
// device's built-in values, else a default.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/ShaderPropertySheet.h"

enum ShaderLookupSource
{
    kShaderLookupFirstSheet = 0,
    kShaderLookupSecondSheet = 1,
    kShaderLookupBuiltin = 2,
    kShaderLookupUnset = 3,
    kShaderLookupDefault = 4,
};

struct ShaderLookupResult
{
    const void* value;
    int32_t index;
    int32_t count;
    uint8_t source;
};

ShaderLookupResult GetFloatValue(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int32_t id);
ShaderLookupResult GetVectorValue(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int32_t id);
ShaderLookupResult GetMatrixValue(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int32_t id);
// The first float of the property: what render-state values read.
float GetFirstFloatValue(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int32_t id);

// A texture binding found by a lookup: index is its byte offset in its sheet, or the built-in index.
struct ShaderTextureLookupResult
{
    ShaderTextureProperty binding;
    int32_t index;
    int32_t count;
    uint8_t source;
};

// The binding of the texture property of the wanted dimension (1: any): a built-in id's device
// record, else the first sheet's, then the second's binding (or the built-in default texture it
// names) that fits, else the default binding of that dimension (defaultFlag: the alternate one).
ShaderTextureLookupResult GetTextureValue(const ShaderPropertySheet* first, const ShaderPropertySheet* second,
    int32_t id, int wantedDimension, bool defaultFlag);
// The sheet's own fitting binding or the built-in default it names; source 4 (default) when neither.
ShaderTextureLookupResult GetSheetTextureOrBuiltin(const ShaderPropertySheet* sheet, int32_t id, int wantedDimension);
// Integer and constant-buffer values: a value whose first word is 0 counts as unset; either sheet
// may be null.
ShaderLookupResult GetIntValue(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int32_t id);
ShaderLookupResult GetConstantBufferValue(const ShaderPropertySheet* first, const ShaderPropertySheet* second,
    int32_t id);
