// Loading from the resource folders by managed type, and the start of an asynchronous unload of the
// assets nothing uses any more. Main thread only.
#pragma once

#include <cstdint>

#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace Resources
{
    // The first object stored under the path (lowered; "\" read as "/"; null is the empty path) whose
    // managed class is the type or derives from it, else, for a game object, its first component of
    // the type. Each entry's dependencies are loaded before it. Null when nothing matches; an
    // exception of the component search lands in the slot.
    ScriptingObjectPtr Load(const char* path, ScriptingObjectPtr systemType, ScriptingExceptionPtr* exception);
    // The instance IDs, in entry order, of the matching objects of every entry whose key is the path
    // or lies in the folder it names (letters without case, "/" and "\" both separators, a trailing
    // separator ignored, the empty path taking every entry). An exception of the component search
    // lands in the slot and ends the walk.
    void LoadAll(dynamic_array<int32_t>& instanceIDs, const char* path, ScriptingObjectPtr systemType,
        ScriptingExceptionPtr* exception);
    // Queues an unload of unused assets and returns a new managed AsyncOperation that owns the
    // operation; null (nothing queued) when the managed class is not loaded.
    ScriptingObjectPtr UnloadUnusedAssetsAsync();
}
