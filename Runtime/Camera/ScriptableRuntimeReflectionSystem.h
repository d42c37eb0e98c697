// The reflection-system instance's dirty flag: scripts set it to say the reflection probes need an
// update; the reflection-probe system reads and clears it. Main thread.
#pragma once

#include <cstdint>

namespace ScriptableRuntimeReflectionSystem
{
    uint8_t GetDirty();
    void SetDirty(uint8_t dirty);
}
