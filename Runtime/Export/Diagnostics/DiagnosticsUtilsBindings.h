// Crashes on request, for testing crash reporting.
#pragma once

#include <cstdint>

enum ForcedCrashCategory : int32_t
{
    kForcedCrashAccessViolation = 0,
    kForcedCrashFatalError = 1,
    kForcedCrashAbort = 2,
    kForcedCrashPureVirtualFunction = 3,
};

namespace DiagnosticsUtils_Bindings
{
    // Ends the process the chosen way; any other category raises ArgumentException
    // "Invalid crash type: <category>".
    void ForceCrash(ForcedCrashCategory category);
}
