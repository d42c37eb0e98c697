#include "Runtime/GI/EnlightenRuntimeManager.h"

namespace
{
    EnlightenRuntimeManager* g_EnlightenRuntimeManager = nullptr;
}

EnlightenRuntimeManager* GetEnlightenRuntimeManager()
{
    return g_EnlightenRuntimeManager;
}

void SetEnlightenRuntimeManager(EnlightenRuntimeManager* manager)
{
    g_EnlightenRuntimeManager = manager;
}
