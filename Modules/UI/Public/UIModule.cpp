#include "Modules/UI/Public/UIModule.h"

namespace
{
    // Without managed code's answer the event is called.
    bool AssumeWillRenderHandlers()
    {
        return true;
    }

    WillRenderHandlersProbe g_WillRenderHandlersProbe = &AssumeWillRenderHandlers;
}

WillRenderHandlersProbe GetWillRenderHandlersProbe()
{
    return g_WillRenderHandlersProbe;
}

void SetWillRenderHandlersProbe(WillRenderHandlersProbe probe)
{
    g_WillRenderHandlersProbe = probe != nullptr ? probe : &AssumeWillRenderHandlers;
}
