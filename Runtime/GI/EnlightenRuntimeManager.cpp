#include "Runtime/GI/EnlightenRuntimeManager.h"

namespace
{
    EnlightenRuntimeManager* g_EnlightenRuntimeManager = nullptr;
    int32_t g_RealtimeLightmapTextureFormat = 4;
}

int32_t GetRealtimeLightmapTextureFormat()
{
    return g_RealtimeLightmapTextureFormat;
}

void SetRealtimeLightmapTextureFormat(int32_t format)
{
    g_RealtimeLightmapTextureFormat = format;
}

EnlightenRuntimeManager* GetEnlightenRuntimeManager()
{
    return g_EnlightenRuntimeManager;
}

void SetEnlightenRuntimeManager(EnlightenRuntimeManager* manager)
{
    g_EnlightenRuntimeManager = manager;
}
