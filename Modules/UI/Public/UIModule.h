// What code outside the UI module hands it: the probe that tells the canvases' batch update whether
// the managed will-render event has a handler, answered without a managed call. Managed code installs
// its probe at start-up, before the module starts; until then the default probe answers yes, so the
// event is called.
#pragma once

typedef bool (*WillRenderHandlersProbe)();

WillRenderHandlersProbe GetWillRenderHandlersProbe();
// Null puts the default probe back.
void SetWillRenderHandlersProbe(WillRenderHandlersProbe probe);
