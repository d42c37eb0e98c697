// A prepared call into managed code (method, target, arguments), invoked once. A managed exception
// never propagates into native code: it comes back in the caller's slot and, unless the caller
// clears logException, is logged against the object named by logContextInstanceID.
#pragma once

#include <cstdint>

#include "Runtime/ScriptingBackend/ScriptingArguments.h"

class ScriptingInvocation : public ScriptingArguments
{
public:
    // A static call of the method.
    explicit ScriptingInvocation(ScriptingMethodPtr method);
    ScriptingInvocation(ScriptingObjectPtr object, ScriptingMethodPtr method);
    // The first method of that name of the object's class (or its nearest base that has one).
    ScriptingInvocation(ScriptingObjectPtr object, const char* methodName);
    // A static call of the first method of that name of the class.
    ScriptingInvocation(ScriptingClassPtr klass, const char* methodName);
    // A static call; the class is looked up through the scripting manager.
    ScriptingInvocation(const char* assembly, const char* namespaze, const char* className, const char* methodName);

    // slot must not be null; the result is null on an exception (which stays in the slot).
    ScriptingObjectPtr Invoke(ScriptingExceptionPtr* exception, bool convertArguments = false);
    // False for a null method (logged) or an argument count other than the method's.
    bool Check() const;
    ScriptingObjectPtr InvokeChecked(ScriptingExceptionPtr* exception = nullptr);
    // The unboxed result; false, 0 or null when an exception was raised. A null slot is allowed.
    bool InvokeBoolean(ScriptingExceptionPtr* exception = nullptr, bool convertArguments = false);
    int32_t InvokeInt(ScriptingExceptionPtr* exception = nullptr, bool convertArguments = false);
    ScriptingObjectPtr InvokeObject(ScriptingExceptionPtr* exception = nullptr, bool convertArguments = false);
    // Drops the arguments past the method's parameter count.
    void TrimArguments() { TrimToParameterCount(method); }

    ScriptingMethodPtr method;
    ScriptingObjectPtr object;
    // The unboxed `this` of a value-type method, used when object is null.
    void* valueTypeObject;
    int32_t logContextInstanceID;
    bool logException;
};

namespace Scripting
{
    // Offers the exception to the managed debug handler (with the context object's wrapper); when
    // the handler does not take it, logs it natively. Nested reports (an exception of the handler
    // itself) are logged natively without asking the handler again.
    void LogException(ScriptingExceptionPtr exception, int32_t instanceID, const char* prefix = nullptr,
        bool forwardToCallbacks = true);
    // One log entry with the exception's text and stack traces (mode 0x420100).
    void LogExceptionNative(ScriptingExceptionPtr exception, int32_t instanceID, const char* prefix,
        bool forwardToCallbacks);
}
