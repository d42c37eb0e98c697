// Calls a script's readback completion delegate: its "Invoke" with the request value as its one
// argument; an exception is logged here.
#include "Runtime/Graphics/AsyncGPUReadback.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
    void InvokeReadbackDelegate(ScriptingObjectPtr managedDelegate, const AsyncGPUReadbackRequest& request)
    {
        AsyncGPUReadbackRequest value = request;
        ScriptingInvocation invocation(managedDelegate, "Invoke");
        invocation.AddPointer(&value);
        invocation.logException = false;
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
        if (exception != nullptr)
            Scripting::LogException(exception, 0);
    }

    struct InstallReadbackCompletionCall
    {
        InstallReadbackCompletionCall() { SetAsyncGPUReadbackCompletionCall(&InvokeReadbackDelegate); }
    } s_InstallReadbackCompletionCall;
}
