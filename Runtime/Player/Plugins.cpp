#include "Runtime/Player/Plugins.h"

#include <atomic>
#include <dlfcn.h>

#include "Runtime/Logging/LogAssert.h"

namespace
{
    std::atomic<int32_t> g_CurrentPluginRenderer{-1};
}

CallbackArray1<int32_t>& GetGraphicsDeviceEventCallbacks()
{
    static CallbackArray1<int32_t> callbacks;
    return callbacks;
}

void* LoadPluginLibrary(const char* path, bool logErrors)
{
    if (!path)
        return nullptr;
    void* library = dlopen(path, RTLD_NOW);
    if (!library && logErrors)
    {
        const char* error = dlerror();
        LUDEX_LOG_AT(kLogModeScriptingWarning, "Runtime/Misc/Plugins", 306, "Plugins: Couldn't open %s, error: %s",
            path, error ? error : "");
    }
    return library;
}

void* FindPluginSymbol(void* library, const char* name)
{
    return library && name ? dlsym(library, name) : nullptr;
}

void SendGfxDeviceEventToPlugins(int32_t deviceType, int32_t eventType)
{
    if (eventType == 0)
        g_CurrentPluginRenderer.store(deviceType, std::memory_order_relaxed);
    GetGraphicsDeviceEventCallbacks().Invoke(eventType);
}

int32_t GetCurrentPluginRenderer()
{
    return g_CurrentPluginRenderer.load(std::memory_order_relaxed);
}

void IssuePluginRenderEvent(int32_t) {}

int32_t GetRenderEventPluginCount()
{
    return 0;
}
