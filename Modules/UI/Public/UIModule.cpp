#include "Modules/UI/Public/UIModule.h"

namespace
{
    // Without managed code's answer the event is called.
    class DefaultWillRenderHandlersProbe : public IWillRenderHandlersProbe
    {
    public:
        bool HasHandlers() override { return true; }
    };

    DefaultWillRenderHandlersProbe s_DefaultWillRenderHandlersProbe;
    IWillRenderHandlersProbe* g_WillRenderHandlersProbe = &s_DefaultWillRenderHandlersProbe;
}

IWillRenderHandlersProbe& GetWillRenderHandlersProbe()
{
    return *g_WillRenderHandlersProbe;
}

void SetWillRenderHandlersProbe(IWillRenderHandlersProbe* probe)
{
    g_WillRenderHandlersProbe = probe != nullptr ? probe : &s_DefaultWillRenderHandlersProbe;
}
