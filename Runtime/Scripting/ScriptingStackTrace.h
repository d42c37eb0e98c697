// Managed stack traces for log entries and the text of managed exceptions, both produced by the
// engine's managed class StackTraceUtility.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"

struct ScriptingExceptionText
{
    core::string message;
    core::string processedStackTrace;
    core::string stackTrace;
    core::string sourceFile;
    int32_t line = -1;
    int32_t column = -1;
};

namespace ScriptingApi
{
    // The log entry point's managed stack-trace callback: fills both traces from attached threads,
    // unless the mode opts out (bit 18).
    void ExtractStackTrace(const core::string& message, core::string& processedStackTrace, core::string& stackTrace,
        core::string& file, int32_t& line, int32_t& column, int32_t mode, int32_t instanceID);
    // Fills the record, or logs why it cannot (leaving it untouched).
    void ExceptionToString(ScriptingExceptionPtr exception, ScriptingExceptionText& text);
}
