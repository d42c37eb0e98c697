/*
 * Keeps a single hook and forwards each load moment to it; with no hook set, the call does
 * nothing.
 */
#include "Runtime/Misc/RuntimeInitializeOnLoadManager.h"

namespace
{
    RuntimeInitializeOnLoadManager::ExecuteHook g_ExecuteHook = nullptr;
}

void RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(int32_t loadType)
{
    if (g_ExecuteHook)
        g_ExecuteHook(loadType);
}

// Handing back the old hook lets a caller restore it afterwards.
RuntimeInitializeOnLoadManager::ExecuteHook RuntimeInitializeOnLoadManager::SetExecuteHook(ExecuteHook hook)
{
    ExecuteHook previous = g_ExecuteHook;
    g_ExecuteHook = hook;
    return previous;
}
