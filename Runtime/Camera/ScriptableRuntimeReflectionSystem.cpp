#include "Runtime/Camera/ScriptableRuntimeReflectionSystem.h"

namespace
{
    uint8_t s_ReflectionSystemDirty = 0;
}

namespace ScriptableRuntimeReflectionSystem
{
    uint8_t GetDirty()
    {
        return s_ReflectionSystemDirty;
    }

    void SetDirty(uint8_t dirty)
    {
        s_ReflectionSystemDirty = dirty;
    }
}
