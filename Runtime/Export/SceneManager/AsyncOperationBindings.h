// The managed LudexEngine.AsyncOperation's hold on its native operation.
#pragma once

#include "Runtime/ScriptingBackend/ScriptingApi.h"

class AsyncOperation;

namespace AsyncOperationBindings
{
    // Gives the caller's reference to the managed object. Its finalizer drops it; for a managed
    // object never finalized, the engine's clean-up does.
    void HandToManagedObject(ScriptingObjectPtr managed, AsyncOperation* operation);
    // What the managed object's finalizer does: drops its hold on the operation (once).
    void InternalDestroy(AsyncOperation* operation);
}
