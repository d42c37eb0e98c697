// What the player loop reaches of managed code: the managed types of its phases and steps, the
// managed update of a custom loop's nodes, the scripts' posted tasks and their before-render event.
#pragma once

#include <atomic>
#include <cstdint>

// Work posted to the scripts' synchronisation contexts and not yet taken by a drain, kept by the
// contexts; the frame's drain is not called into managed code while it is 0.
std::atomic<int64_t>& PostedScriptTaskCount();

// Whether the managed before-render event has callbacks, answered by the core module without a
// managed call; while it answers false the frame does not call into managed code for the event.
typedef bool (*BeforeRenderCallbacksProbe)();
void SetBeforeRenderCallbacksProbe(BeforeRenderCallbacksProbe probe);

// Installs the scripting side of the player loop and of the player core's steps.
void InstallPlayerLoopScripting();
