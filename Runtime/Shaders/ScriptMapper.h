// The shader name registry's fixed alias table: old shader names and the names that replaced them.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/dynamic_array.h"

class Shader;

// The current name for an old shader name (exact, case-sensitive), or null when it has none.
const char* LookupShaderAlias(const char* name);

namespace ScriptMapper
{
    // The loaded shader of the name (an old name's replacement tried next): the last one that is
    // not hidden and unsaved, else the first.
    Shader* FindShader(const char* name);
}

// Finds a shader by name for a shader under construction: in the list only when resolveFromList,
// else among the loaded shaders, adding what is found to the list.
Shader* FindReferencedShader(const char* name, dynamic_array<int32_t>& referenced, bool resolveFromList);
