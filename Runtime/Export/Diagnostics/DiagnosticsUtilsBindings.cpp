/*
 * Brings the process down on purpose in the way the caller picks: a signal, a fatal log entry, an
 * abort or the pure-virtual handler. A single switch makes the choice, and an unknown category
 * becomes a managed exception instead of a crash.
 */
#include "Runtime/Export/Diagnostics/DiagnosticsUtilsBindings.h"

#include <csignal>
#include <cstdlib>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

extern "C" void __cxa_pure_virtual();  // NOLINT(bugprone-reserved-identifier): the C++ runtime's own handler

namespace DiagnosticsUtils_Bindings
{
    void ForceCrash(ForcedCrashCategory category)
    {
        // As unsigned, -1 becomes 4294967295 and lands in the default case, whose message casts it
        // back and prints -1.
        switch (uint32_t(category))
        {
            case kForcedCrashAccessViolation:
                ConsolePrintf("Forcing a crash -- Intentionally Dereferencing NULL pointer\n");
                // The signal is raised directly because a real null dereference is undefined
                // behaviour, which the compiler may remove.
                std::raise(SIGSEGV);
                break;
            case kForcedCrashFatalError:
                LUDEX_LOG_AT(kLogModeFatalError | kLogModeOutOfMemory,
                    "Runtime/Export/Diagnostics/DiagnosticsUtils.bindings", 38, "Intentionally caused fatal error");
                break;
            // Needs no break, since abort does not return.
            case kForcedCrashAbort: std::abort();
            case kForcedCrashPureVirtualFunction:
            {
                // What a call of a pure virtual operation reaches: the runtime's handler, which ends
                // the process.
                __cxa_pure_virtual();
                break;
            }
            default: Scripting::RaiseArgumentException("Invalid crash type: %d", int(category));
        }
    }
}
