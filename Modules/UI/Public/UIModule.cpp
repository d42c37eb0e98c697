/*
 * Holds the current UI module and will-render probe as two pointers that start at static default
 * objects and go back to them when null is set, so the getters can return a reference without a
 * check. The setters store only the pointer, so an installed object must live until it is
 * replaced.
 */
#include "Modules/UI/Public/UIModule.h"

namespace
{
    // Answers as an absent module: no canvas to update.
    class NullUIModule : public IUIModule
    {
    public:
        void RunCanvasUpdateHooks() override {}
    };

    NullUIModule s_NullUIModule;
    IUIModule* g_UIModule = &s_NullUIModule;

    // Without managed code's answer the event is called.
    class DefaultWillRenderHandlersProbe : public IWillRenderHandlersProbe
    {
    public:
        bool HasHandlers() override { return true; }
    };

    DefaultWillRenderHandlersProbe s_DefaultWillRenderHandlersProbe;
    IWillRenderHandlersProbe* g_WillRenderHandlersProbe = &s_DefaultWillRenderHandlersProbe;
}

IUIModule& GetUIModule()
{
    return *g_UIModule;
}

void SetUIModule(IUIModule* module)
{
    g_UIModule = module != nullptr ? module : &s_NullUIModule;
}

IWillRenderHandlersProbe& GetWillRenderHandlersProbe()
{
    return *g_WillRenderHandlersProbe;
}

void SetWillRenderHandlersProbe(IWillRenderHandlersProbe* probe)
{
    g_WillRenderHandlersProbe = probe != nullptr ? probe : &s_DefaultWillRenderHandlersProbe;
}
