// The runtime reflection system: the scripting layer's object that updates realtime reflection
// probes once a frame (the built-in one runs the probe manager's update). The engine reaches it
// through hooks the scripting layer installs: making the built-in system, and the frame's tick. The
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
    void SetHooks(CreateSystemHook create, TickHook tick);

    // Makes the built-in system and installs it (before the first scene loads).
    void CreateBuiltinReflectionSystem();
    // Once a frame from the player loop; whether a time-sliced probe refresh finished.
    bool TickRealtimeReflectionProbes();
}
