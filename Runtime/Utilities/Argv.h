// The process arguments, kept for the process's lifetime, and the run modes derived from them.
#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/dynamic_array.h"

// Stores the arguments (program name included) and sets the run-mode flags. The vector must
// outlive every later query.
void ParseCommandLine(int argc, const char* const* argv);

// True when some argument equals "-" followed by the name (ASCII case folding).
bool HasCommandLineArgument(const char* name);
// The arguments after the first match of the name, up to the first empty one or the first that is
// "-" followed by a non-digit. A lone "-" and negative numbers are values.
dynamic_array<core::string> GetCommandLineValues(const char* name);
core::string GetCommandLineValue(const char* name);

int GetCommandLineArgumentCount();
const char* const* GetCommandLineArguments();

bool IsBatchmode();
void SetBatchmode(bool value);
bool IsHeadless();
bool IsNoGraphics();
bool IsAutomated();
bool IsTestRun();
bool IsInteractiveSession();
bool IsResourceLoadingSuppressed();
bool IsAudioOutputSuppressed();
