// The runtime reflection system: the scripting layer's object that updates realtime reflection
// probes once a frame (the built-in one runs the probe manager's update). The engine reaches it
// through hooks the scripting layer installs: making the built-in system, fetching the installed one,
// and the frame's tick. The
// instance's dirty flag says scripts installed another system. Main thread.
#pragma once

#include <cstdint>

namespace ScriptableRuntimeReflectionSystem
{
    // Starts dirty: the first tick fetches the installed system.
    uint8_t GetDirty();
    void SetDirty(uint8_t dirty);

    typedef void (*CreateSystemHook)();
    typedef bool (*TickHook)();
    typedef void (*UpdateInstanceHook)();
    void SetHooks(CreateSystemHook create, TickHook tick);
    CreateSystemHook GetCreateHook();
    TickHook GetTickHook();
    void SetUpdateInstanceHook(UpdateInstanceHook update);

    // Makes the built-in system and installs it (once the assemblies load, and again before the
    // first scene loads).
    void CreateBuiltinReflectionSystem();
    // Fetches the installed system's wrapper into the cache the tick uses (at start-up, and when the
    // tick finds the cache dirty).
    void UpdateReflectionSystemInstance();
    // Once a frame, from the render manager's off-screen camera step; whether a time-sliced probe
    // refresh finished.
    bool TickRealtimeReflectionProbes();
}
