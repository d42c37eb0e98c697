/*
 * Calls the managed StackTraceUtility to obtain stack traces for log entries and text for
 * exceptions, then passes the raw trace through PostprocessStacktrace. Callers receive both the
 * raw and the cleaned form. The two functions find their method differently: one looks it up by
 * name at each call, the other takes it from the core class table while the manager is usable.
 */
#include "Runtime/Scripting/ScriptingStackTrace.h"

#include <cstdio>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingStackTracePostprocess.h"
#include "artifacts/iOS/codegenerator/CoreScriptingClasses.h"

namespace ScriptingApi
{
    void ExtractStackTrace(const core::string&, core::string& processedStackTrace, core::string& stackTrace,
        core::string& file, int32_t& line, int32_t&, int32_t mode, int32_t)
    {
        if (mode & kLogModeDontExtractStacktrace)
            return;
        // Managed code can only be invoked from a thread the runtime knows, and logging may happen
        // on others, which get no managed trace.
        if (!IsCurrentThreadAttached())
            return;
        ScriptingClassPtr utility = Scripting::FindClassInAssembly("LudexEngine.dll", "LudexEngine",
            "StackTraceUtility");
        ScriptingMethodPtr extract = utility != nullptr ? ClassFindMethod(utility, "ExtractStackTrace", 0, 0) : nullptr;
        if (extract == nullptr)
            return;
        ScriptingExceptionPtr exception = nullptr;
        ScriptingArguments none;
        ScriptingObjectPtr result = InvokeMethod(extract, nullptr, none, &exception);
        if (exception != nullptr)
        {
            // The failure goes to the console and not to the log, since this code runs as part of
            // writing a log entry.
            ConsolePrintf("Failed to extract ostrel stacktrace from Log message\n");
            return;
        }
        stackTrace = StringToUTF8(static_cast<ScriptingStringPtr>(result));
        if (stackTrace.empty())
            return;
        if (!(mode & kLogModeFromScripting))
        {
            char location[64];
            // The file name is appended separately, so the buffer holds just the number and its
            // fixed text, at most 18 characters for any 32-bit line.
            std::snprintf(location, sizeof(location), " line %d]", line);
            stackTrace.append("\n[");
            stackTrace.append(file);
            stackTrace.append(location);
        }
        PostprocessStacktrace(stackTrace.c_str(), processedStackTrace);
    }

    void ExceptionToString(ScriptingExceptionPtr exception, ScriptingExceptionText& text)
    {
        ScriptingStringPtr message = nullptr;
        ScriptingStringPtr stackTrace = nullptr;
        const IScriptingManager& manager = GetScriptingManager();
        // During startup and teardown the class table is not consulted; the record is then filled
        // with empty traces and the fixed source fields.
        ScriptingMethodPtr extract = manager.IsRegistered() && !manager.IsBeingDestroyed()
            ? GetCoreScriptingClasses().stackTraceUtility_ExtractStringFromExceptionInternal
            : nullptr;
        if (extract != nullptr)
        {
            ScriptingInvocation invocation(extract);
            // A failure of the extraction is reported below with its own message, so the
            // invocation is told not to log it.
            invocation.logException = false;
            invocation.AddObject(exception);
            // The managed method writes through these addresses, so both locals must outlive the
            // call.
            invocation.AddOutReference(reinterpret_cast<ScriptingObjectPtr*>(&message));
            invocation.AddOutReference(reinterpret_cast<ScriptingObjectPtr*>(&stackTrace));
            ScriptingExceptionPtr thrown = nullptr;
            invocation.Invoke(&thrown);
            if (thrown != nullptr)
            {
                ScriptingClassPtr klass = ObjectClass(thrown);
                LUDEX_LOG_AT(kLogModeError, "Runtime/ScriptingBackend/Ostrel/ScriptingApi_Ostrel", __LINE__,
                    "Couldn't extract exception string from exception (another exception of class '%s' was thrown while "
                    "processing the stack trace)",
                    klass != nullptr ? ClassName(klass) : "");
                return;
            }
        }
        // Without a message the caller's text.message keeps its value, while the traces are
        // overwritten in any case.
        if (message != nullptr)
            text.message = StringToUTF8(message);
        core::string raw = stackTrace != nullptr ? StringToUTF8(stackTrace) : core::string(kMemString);
        PostprocessStacktrace(raw.c_str(), text.processedStackTrace);
        text.stackTrace = raw;
        text.sourceFile = "currently not available on ostrel";
        text.line = -1;
        text.column = -1;
    }
}
