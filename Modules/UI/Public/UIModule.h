// The UI module as engine code below it sees it, and what code outside hands it.
#pragma once

class Camera;

// The module's side of a render outside the frame's loop (a camera's script render). Until the module
// starts (and again after it stops) the getter answers a do-nothing object.
class IUIModule
{
public:
    IUIModule() = default;
    IUIModule(const IUIModule&) = delete;
    IUIModule& operator=(const IUIModule&) = delete;

    // Runs the installed canvas update hooks of the player's hook table, in their order, so canvases
    // are up to date before the camera draws them.
    virtual void RunCanvasUpdateHooks() = 0;

protected:
    // Module objects are static: nothing is destroyed through the interface.
    ~IUIModule() = default;
};

IUIModule& GetUIModule();
// Installs the module's object; null puts the do-nothing one back.
void SetUIModule(IUIModule* module);

// The probe that tells the canvases' batch update whether the managed will-render event has a
// handler, answered without a managed call. Managed code installs its probe at start-up, before the
// module starts; until then the default probe answers yes, so the event is called.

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
