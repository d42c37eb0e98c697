/*
 * Runs prepared calls into managed code and turns the exceptions they raise into log entries. The
 * constructors only settle the method and the target; the typed Invoke forms go through Invoke,
 * which makes the call and passes an exception to Scripting::LogException. That function asks the
 * managed debug handler by means of another ScriptingInvocation, and falls back to
 * LogExceptionNative when the handler declines. Because the handler can raise too, a per-thread
 * depth counter stops the reports from calling each other without end.
 */
#include "Runtime/Scripting/ScriptingInvocation.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingStackTrace.h"

namespace
{
    // Depth of exception reports on this thread: a report made while the managed debug handler
    // runs (the handler's own exception) is logged without asking the handler again.
    thread_local int t_ExceptionReportDepth = 0;

    // The destructor restores the depth on the early return in LogException as well. Copying is
    // deleted because a copy would decrement without having incremented.
    struct ReportScope
    {
        ReportScope() { ++t_ExceptionReportDepth; }
        ~ReportScope() { --t_ExceptionReportDepth; }
        ReportScope(const ReportScope&) = delete;
        ReportScope& operator=(const ReportScope&) = delete;
    };

    // True when the managed debug handler took the exception.
    bool OfferToDebugHandler(ScriptingExceptionPtr exception, ScriptingObjectPtr context)
    {
        ScriptingMethodPtr handler = Scripting::FindMethod("LudexEngine.CoreModule.dll", "LudexEngine", "Debug",
            "CallOverridenDebugHandler");
        // A handler that cannot be found counts as declining, so the exception is still logged
        // natively.
        if (handler == nullptr)
            return false;
        ScriptingInvocation invocation(handler);
        invocation.AddObject(exception);
        invocation.AddObject(context);
        ScriptingExceptionPtr handlerException = nullptr;
        // logException is still true for this call, so an exception of the handler is reported by
        // Invoke at depth 1, hence natively. The result is then false and the first exception is
        // logged natively as well: two entries in total.
        return invocation.InvokeBoolean(&handlerException);
    }
}

ScriptingInvocation::ScriptingInvocation(ScriptingMethodPtr method_)
    : method(method_), object(nullptr), valueTypeObject(nullptr), logContextInstanceID(0), logException(true)
{
}

ScriptingInvocation::ScriptingInvocation(ScriptingObjectPtr object_, ScriptingMethodPtr method_)
    : method(method_), object(nullptr), valueTypeObject(nullptr), logContextInstanceID(0), logException(true)
{
    ScriptingApi::StoreReference(&object, object_);
}

ScriptingInvocation::ScriptingInvocation(ScriptingObjectPtr object_, const char* methodName)
    : method(nullptr), object(nullptr), valueTypeObject(nullptr), logContextInstanceID(0), logException(true)
{
    ScriptingApi::StoreReference(&object, object_);
    // A null object leaves method null. Check reports that, whereas Invoke passes the method on
    // untested.
    if (object_ != nullptr)
        method = ScriptingApi::ClassFindMethod(ScriptingApi::ObjectClass(object_), methodName, -1, 0);
}

ScriptingInvocation::ScriptingInvocation(ScriptingClassPtr klass, const char* methodName)
    : method(Scripting::FindMethodByName(klass, methodName))
    , object(nullptr)
    , valueTypeObject(nullptr)
    , logContextInstanceID(0)
    , logException(true)
{
}

ScriptingInvocation::ScriptingInvocation(const char* assembly, const char* namespaze, const char* className,
    const char* methodName)
    : method(Scripting::FindMethodInAssembly(assembly, namespaze, className, methodName))
    , object(nullptr)
    , valueTypeObject(nullptr)
    , logContextInstanceID(0)
    , logException(true)
{
}

ScriptingObjectPtr ScriptingInvocation::Invoke(ScriptingExceptionPtr* exception, bool convertArguments)
{
    *exception = nullptr;
    // object wins over valueTypeObject; with both null the target is null, as for a static call.
    ScriptingObjectPtr target = object != nullptr ? object : static_cast<ScriptingObjectPtr>(valueTypeObject);
    // The invocation is its own argument list, through its base ScriptingArguments.
    ScriptingObjectPtr result = ScriptingApi::InvokeMethod(method, target, *this, exception, convertArguments ? 1 : 0);
    if (*exception == nullptr)
        return result;
    if (logException)
        Scripting::LogException(*exception, logContextInstanceID, nullptr, true);
    // Whatever the call returned is dropped once an exception is in the slot, so callers never see
    // a result and an exception together.
    return nullptr;
}

bool ScriptingInvocation::Check() const
{
    if (method == nullptr)
    {
        LUDEX_LOG_AT(kLogModeError, "Runtime/Scripting/ScriptingInvocation", __LINE__,
            "Failed to call function because it was null");
        return false;
    }
    return MatchesParameterCount(method);
}

ScriptingObjectPtr ScriptingInvocation::InvokeChecked(ScriptingExceptionPtr* exception)
{
    // A failed check returns before Invoke clears the caller's slot, so the slot keeps its old
    // value; set it to null beforehand if it is read afterwards.
    if (!Check())
        return nullptr;
    // With no slot from the caller the exception lands here: it is still logged when logException
    // is set, and then forgotten.
    ScriptingExceptionPtr local = nullptr;
    return Invoke(exception != nullptr ? exception : &local);
}

bool ScriptingInvocation::InvokeBoolean(ScriptingExceptionPtr* exception, bool convertArguments)
{
    ScriptingExceptionPtr local = nullptr;
    ScriptingExceptionPtr* slot = exception != nullptr ? exception : &local;
    ScriptingObjectPtr result = Invoke(slot, convertArguments);
    // A null result has nothing to unbox and reads as false.
    if (*slot != nullptr || result == nullptr)
        return false;
    // The unboxed bytes are read as a bool without a type test, so the method must return a
    // Boolean.
    return *static_cast<const bool*>(ScriptingApi::ObjectUnbox(result));
}

int32_t ScriptingInvocation::InvokeInt(ScriptingExceptionPtr* exception, bool convertArguments)
{
    ScriptingExceptionPtr local = nullptr;
    ScriptingExceptionPtr* slot = exception != nullptr ? exception : &local;
    ScriptingObjectPtr result = Invoke(slot, convertArguments);
    // 0 can be a real result or the sign of an exception; a caller that must tell them apart has
    // to pass its own slot.
    if (*slot != nullptr || result == nullptr)
        return 0;
    return *static_cast<const int32_t*>(ScriptingApi::ObjectUnbox(result));
}

ScriptingObjectPtr ScriptingInvocation::InvokeObject(ScriptingExceptionPtr* exception, bool convertArguments)
{
    ScriptingExceptionPtr local = nullptr;
    return Invoke(exception != nullptr ? exception : &local, convertArguments);
}

namespace Scripting
{
    void LogException(ScriptingExceptionPtr exception, int32_t instanceID, const char* prefix, bool forwardToCallbacks)
    {
        // Only the outermost report on this thread asks the handler; the scope ends with this
        // block, so the native logging below runs at the restored depth.
        if (t_ExceptionReportDepth == 0)
        {
            ReportScope report;
            ScriptingObjectPtr context = GetManagedWrapperForInstanceID(instanceID);
            if (OfferToDebugHandler(exception, context))
                return;
        }
        LogExceptionNative(exception, instanceID, prefix, forwardToCallbacks);
    }

    void LogExceptionNative(ScriptingExceptionPtr exception, int32_t instanceID, const char* prefix,
        bool forwardToCallbacks)
    {
        ScriptingExceptionText text;
        ScriptingApi::ExceptionToString(exception, text);
        core::string message(kMemTempAlloc);
        if (prefix != nullptr)
            message.assign(prefix);
        message.append(text.message);
        // A null exception has no class to ask for and gets an empty type name.
        ScriptingClassPtr klass = exception != nullptr ? ScriptingApi::ObjectClass(exception) : nullptr;

        LogEntry entry = {};
        // The entry only borrows character pointers from message and text, so both must stay alive
        // and unchanged until DebugLogEntry returns.
        entry.message = message.c_str();
        entry.exceptionType = klass != nullptr ? ScriptingApi::ClassName(klass) : "";
        entry.strippedStackTrace = text.processedStackTrace.c_str();
        entry.stackTrace = text.stackTrace.c_str();
        entry.file = text.sourceFile.c_str();
        entry.line = text.line;
        entry.column = -1;
        entry.mode = kLogModeScriptingError | kLogModeScriptingException | kLogModeStacktraceIsPostprocessed;
        entry.instanceID = instanceID;
        entry.forwardToCallbacks = forwardToCallbacks;
        DebugLogEntry(entry);
    }
}
