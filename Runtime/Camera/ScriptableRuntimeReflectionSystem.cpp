/*
 * Holds the reflection system's dirty flag and hooks in file-level variables, and forwards engine
 * calls to whichever hooks are installed. Calls made before a hook is set do nothing. The flag is
 * only stored here: no function in the namespace checks or clears it on its own.
 */
#include "Runtime/Camera/ScriptableRuntimeReflectionSystem.h"

namespace
{
    uint8_t s_ReflectionSystemDirty = 1;
    ScriptableRuntimeReflectionSystem::CreateSystemHook s_CreateHook = nullptr;
    ScriptableRuntimeReflectionSystem::TickHook s_TickHook = nullptr;
    ScriptableRuntimeReflectionSystem::UpdateInstanceHook s_UpdateHook = nullptr;
}

namespace ScriptableRuntimeReflectionSystem
{
    uint8_t GetDirty()
    {
        return s_ReflectionSystemDirty;
    }

    void SetDirty(uint8_t dirty)
    {
        s_ReflectionSystemDirty = dirty;
    }

    void SetHooks(CreateSystemHook create, TickHook tick)
    {
        s_CreateHook = create;
        s_TickHook = tick;
    }

    CreateSystemHook GetCreateHook()
    {
        return s_CreateHook;
    }

    TickHook GetTickHook()
    {
        return s_TickHook;
    }

    void SetUpdateInstanceHook(UpdateInstanceHook update)
    {
        s_UpdateHook = update;
    }

    void UpdateReflectionSystemInstance()
    {
        if (s_UpdateHook != nullptr)
            s_UpdateHook();
    }

    void CreateBuiltinReflectionSystem()
    {
        if (s_CreateHook != nullptr)
            s_CreateHook();
    }

    bool TickRealtimeReflectionProbes()
    {
        // Without a tick hook this reports false, the same answer as a tick in which no refresh
        // finished.
        return s_TickHook != nullptr && s_TickHook();
    }
}
