// A pass keeps each name its subprograms use once, in its name table; records and keywords refer
// to names by their index there. Resolving turns indices back into names and keyword bits;
// building the table does the reverse before a pass is written.
#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Core/Containers/String.h"

struct SerializedPass;
struct ShaderKeywordSpace;

void ResolvePassNames(SerializedPass& pass, ShaderKeywordSpace& space);
void BuildPassNameIndices(SerializedPass& pass, const ShaderKeywordSpace& space);
// The name's index, entered with the table's size as its index when new.
int32_t InternName(std::map<core::string, int32_t>& table, const core::string& name);
