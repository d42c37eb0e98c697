// The managed scene manager's notifications ("Internal_SceneLoaded", "Internal_SceneUnloaded",
// "Internal_ActiveSceneChanged"). The scripting layer fills the table once the managed class is
// found; an empty entry means there is nothing to notify.
#pragma once

#include <cstdint>

struct ManagedSceneCallbacks
{
    void (*sceneLoaded)(int32_t handle, int32_t loadMode) = nullptr;
    void (*sceneUnloaded)(int32_t handle) = nullptr;
    void (*activeSceneChanged)(int32_t previousHandle, int32_t newHandle) = nullptr;

    static ManagedSceneCallbacks& Get();

    static void SceneLoaded(int32_t handle, int32_t loadMode);
    static void SceneUnloaded(int32_t handle);
    static void ActiveSceneChanged(int32_t previousHandle, int32_t newHandle);
};
