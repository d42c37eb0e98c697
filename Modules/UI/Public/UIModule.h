// What code outside the UI module hands it: the probe that tells the canvases' batch update whether
// the managed will-render event has a handler, answered without a managed call. Managed code installs
// its probe at start-up, before the module starts; until then the default probe answers yes, so the
// event is called.
#pragma once

class IWillRenderHandlersProbe
{
public:
    IWillRenderHandlersProbe() = default;
    IWillRenderHandlersProbe(const IWillRenderHandlersProbe&) = delete;
    IWillRenderHandlersProbe& operator=(const IWillRenderHandlersProbe&) = delete;

    virtual bool HasHandlers() = 0;

protected:
    // Probes are static objects: nothing is destroyed through the interface.
    ~IWillRenderHandlersProbe() = default;
};

IWillRenderHandlersProbe& GetWillRenderHandlersProbe();
// Null puts the default probe back.
void SetWillRenderHandlersProbe(IWillRenderHandlersProbe* probe);
