// Runs the managed methods marked to run at a load moment (0 = after the scene load). Until the
// managed side is built, the moment is handed to a replaceable hook.
#pragma once

#include <cstdint>

namespace RuntimeInitializeOnLoadManager
{
    typedef void (*ExecuteHook)(int32_t loadType);

    void ExecuteInitializeOnLoad(int32_t loadType);
    // Returns the previous hook; null runs nothing.
    ExecuteHook SetExecuteHook(ExecuteHook hook);
}
