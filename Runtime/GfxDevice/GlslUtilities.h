// Text helpers for GLSL programs: array uniforms as the driver reports them, members of struct
// arrays, and the blocks a preprocessor symbol guards.
#pragma once

#include "Runtime/Core/Containers/String.h"

// True when the reported size is above 1 or the name (of at least 4 characters) ends in "[0]";
// outEndsWithIndex (optional) tells the latter.
bool IsArrayUniformName(const char* name, int length, int reportedSize, bool* outEndsWithIndex = nullptr);

// Whether the name denotes a member of a struct array ("A[3].m", "AArray.m"); fills the array
// name, member name and index, or an error text for the caller to log. Outputs are untouched
// when the answer is false.
bool ParseStructArrayMemberName(const core::string& name, core::string& outStructName, core::string& outMemberName,
    int& outIndex, core::string& outError);

// The text of every block "#ifdef symbol" ... "#endif" (nested #if blocks included) in the
// source; outRemainder (optional) gets the source without those blocks.
core::string ExtractIfdefBlocks(const core::string& symbol, const core::string& source,
    core::string* outRemainder = nullptr);
