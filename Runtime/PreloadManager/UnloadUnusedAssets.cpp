/*
 * Forwards a collection request to the installed function, loading the pointer once so that a
 * concurrent change cannot null it between check and call.
 */
#include "Runtime/PreloadManager/UnloadUnusedAssets.h"

#include <atomic>

namespace
{
    std::atomic<UnloadUnusedAssetsFunction> g_Collect{nullptr};
}

void UnloadUnusedAssets(bool includeScriptReferences, bool forceUnload)
{
    if (UnloadUnusedAssetsFunction f = g_Collect.load(std::memory_order_acquire))
        f(includeScriptReferences, forceUnload);
}

void SetUnloadUnusedAssetsFunction(UnloadUnusedAssetsFunction function)
{
    g_Collect.store(function, std::memory_order_release);
}
