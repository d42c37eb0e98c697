// Cleaning of managed stack-trace text: runtime and engine frames dropped, offsets and unknown
// locations removed, paths made relative to the project folder, locations as " (at file:line)".
#pragma once

#include "Runtime/Core/Containers/String.h"

// Writes the cleaned text to output; a null text leaves output untouched.
void PostprocessStacktrace(const char* text, core::string& output);
// With the project folder given instead of the current directory's.
void PostprocessStacktrace(const char* text, core::string& output, const core::string& projectFolder);
// The line begins with the name of an engine or library namespace.
bool IsEngineNamespaceFrame(const char* line);
// The current directory with "/" appended when not empty, backslashes as slashes.
core::string GetStacktraceProjectFolder();
