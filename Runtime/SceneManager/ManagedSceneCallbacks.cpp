/*
 * Passes scene events on to the function pointers of one process-wide table and drops an event
 * whose entry is empty.
 */
#include "Runtime/SceneManager/ManagedSceneCallbacks.h"

ManagedSceneCallbacks& ManagedSceneCallbacks::Get()
{
    // Built on first use, so it can be filled at any point of start-up.
    static ManagedSceneCallbacks table;
    return table;
}

void ManagedSceneCallbacks::SceneLoaded(int32_t handle, int32_t loadMode)
{
    if (auto f = Get().sceneLoaded)
        f(handle, loadMode);
}

void ManagedSceneCallbacks::SceneUnloaded(int32_t handle)
{
    if (auto f = Get().sceneUnloaded)
        f(handle);
}

void ManagedSceneCallbacks::ActiveSceneChanged(int32_t previousHandle, int32_t newHandle)
{
    if (auto f = Get().activeSceneChanged)
        f(previousHandle, newHandle);
}
