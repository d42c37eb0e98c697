// Property values for a pass, looked up by id: the first sheet, then the second, then the
// device's built-in values, else a default.
#pragma once

#include <cstdint>

class ShaderPropertySheet;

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
