/*
 * Keeps the current renderer number and the listeners for device events, and offers both to
 * plug-ins as a table of plain functions. An event enters through SendGfxDeviceEventToPlugins,
 * which stores the renderer for event 0 before it runs the listeners, so a callback that asks for
 * the renderer type already gets the new one. The table is filled at start-up and added only if
 * the plug-in registry exists by then.
 */
#include "Runtime/GfxDevice/PluginDeviceEvents.h"

#include <atomic>

#include "Runtime/GfxDevice/PluginInterface.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    std::atomic<int32_t> g_CurrentPluginRenderer{-1};
    std::atomic<int32_t> g_NextPluginEventId{11};

    // The graphics interface plug-ins find in the registry.
    int32_t PluginGetRendererType()
    {
        const int32_t renderer = g_CurrentPluginRenderer.load(std::memory_order_relaxed);
        // -1 means that no event 0 has arrived; plug-ins then get 4, while
        // GetCurrentPluginRenderer returns the raw -1.
        return renderer < 0 ? 4 : renderer;
    }
    // A null callback is not registered: every device event would call it.
    void PluginAddDeviceEventCallback(PluginDeviceEventCallback callback)
    {
        if (callback)
            GetGraphicsDeviceEventCallbacks().Register(callback);
    }
    void PluginRemoveDeviceEventCallback(PluginDeviceEventCallback callback)
    {
        GetGraphicsDeviceEventCallbacks().Unregister(callback);
    }
    int32_t PluginAllocateEventIds(int32_t count)
    {
        // From the initial 11, a request for 3 returns 14 and leaves 14 in the counter.
        return g_NextPluginEventId.fetch_add(count, std::memory_order_seq_cst) + count;
    }

    PluginGraphicsInterface s_PluginGraphicsTable = {};

    void RegisterPluginGraphicsInterface(void*)
    {
        s_PluginGraphicsTable = {PluginGetRendererType, PluginAddDeviceEventCallback, PluginRemoveDeviceEventCallback,
            PluginAllocateEventIds};
        if (PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry())
            registry->AddInterface(kPluginGraphicsInterfaceGUID, &s_PluginGraphicsTable);
    }

    RegisterRuntimeInitializeAndCleanup s_PluginGraphicsInterfaceRegistration(RegisterPluginGraphicsInterface, nullptr,
        0);
}

CallbackArray1<int32_t>& GetGraphicsDeviceEventCallbacks()
{
    // Built on the first call, so it is ready however early a caller asks.
    static CallbackArray1<int32_t> callbacks;
    return callbacks;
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
