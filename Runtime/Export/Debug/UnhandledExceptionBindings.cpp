// The internal calls of LudexEngine.UnhandledExceptionHandler and LudexEngine.LudexLogWriter: the
// crash-report texts of an exception nothing caught, and console output printed as it comes.
#include "Runtime/Export/Debug/UnhandledExceptionReport.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

namespace
{
    Mutex s_UnhandledReportMutex;
    UnhandledManagedException* s_UnhandledReport = nullptr;  // never freed: a crash report outlives statics

    void UnhandledExceptionHandler_iOSNativeUnhandledExceptionHandler(ScriptingStringPtr managedExceptionType,
        ScriptingStringPtr managedExceptionMessage, ScriptingStringPtr managedExceptionStack)
    {
        StringArgumentMarshaller type(managedExceptionType);
        StringArgumentMarshaller message(managedExceptionMessage);
        StringArgumentMarshaller stack(managedExceptionStack);
        // Off the main thread the call has no effect: nothing is recorded and the process goes on.
        if (!Thread::IsMainThread())
            return;
        {
            Mutex::AutoLock lock(s_UnhandledReportMutex);
            if (s_UnhandledReport == nullptr)
                // NOLINTNEXTLINE(bugprone-throw-keyword-missing): a report record, not an exception object
                s_UnhandledReport = new UnhandledManagedException();
            s_UnhandledReport->type.assign(type.GetCStringOrEmpty());
            s_UnhandledReport->message.assign(message.GetCStringOrEmpty());
            s_UnhandledReport->stackTrace.assign(stack.GetCStringOrEmpty());
            s_UnhandledReport->present = true;
        }
        // The process ends, through the fatal action.
        core::string text(kMemTempAlloc);
        text.assign("Unhandled managed exception: ");
        text.append(type.IsNull() ? "(not an exception)" : type.GetCStringOrEmpty());
        if (!message.IsNull())
        {
            text.append(": ");
            text.append(message.GetCStringOrEmpty());
        }
        LogMessageWithMode(text.c_str(), kLogModeFatalError | kLogModeDontExtractStacktrace,
            "Runtime/Export/Debug/UnhandledExceptionBindings", __LINE__, 0);
    }

    // Unchanged, without a line end of its own.
    void LudexLogWriter_WriteStringToLudexLogImpl(ScriptingStringPtr s)
    {
        StringArgumentMarshaller text(s);
        ConsolePrintf("%s", text.GetCStringOrEmpty());
    }
}

UnhandledManagedException GetLastUnhandledManagedException()
{
    Mutex::AutoLock lock(s_UnhandledReportMutex);
    return s_UnhandledReport != nullptr ? *s_UnhandledReport : UnhandledManagedException();
}

void ClearLastUnhandledManagedException()
{
    Mutex::AutoLock lock(s_UnhandledReportMutex);
    if (s_UnhandledReport != nullptr)
        *s_UnhandledReport = UnhandledManagedException();
}

LUDEX_BINDING_REGISTRATION(LudexEngine_UnhandledExceptionHandler, iOSNativeUnhandledExceptionHandler,
    &UnhandledExceptionHandler_iOSNativeUnhandledExceptionHandler)
LUDEX_BINDING_REGISTRATION(LudexEngine_LudexLogWriter, WriteStringToLudexLogImpl,
    &LudexLogWriter_WriteStringToLudexLogImpl)
