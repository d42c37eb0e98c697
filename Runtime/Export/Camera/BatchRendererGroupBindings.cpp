// Delivery of a managed batch renderer group's culling to its "InvokeOnPerformCulling".
#include "Runtime/Camera/BatchRendererGroup.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace BatchRendererGroup_Bindings
{
    // An exception of the culling delegate is logged; the batches stay unculled.
    void InvokeManagedCulling(ScriptingObjectPtr managed, BatchCullingContext& context,
        const BatchLODParameters* lodParameters)
    {
        ScriptingInvocation invocation(managed, "InvokeOnPerformCulling");
        if (invocation.method == nullptr)
            return;
        invocation.AddPointer(&context);
        invocation.AddPointer(const_cast<BatchLODParameters*>(lodParameters));
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }

    const bool s_BatchRendererGroupCullingInstalled =
        (BatchRendererGroup::SetManagedCullingInvoker(&InvokeManagedCulling), true);
}
