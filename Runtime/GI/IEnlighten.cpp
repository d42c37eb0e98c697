/*
 * Keeps the GI interface pointer and the realtime lightmap format in plain globals; setting a new
 * pointer does not delete the previous object.
 */
#include "Runtime/GI/IEnlighten.h"

namespace
{
    IEnlighten* g_IEnlighten = nullptr;
    int32_t g_RealtimeLightmapTextureFormat = 22;
}

IEnlighten* GetIEnlighten()
{
    return g_IEnlighten;
}

void SetIEnlighten(IEnlighten* gi)
{
    g_IEnlighten = gi;
}

int32_t GetRealtimeLightmapTextureFormat()
{
    return g_RealtimeLightmapTextureFormat;
}

void SetRealtimeLightmapTextureFormat(int32_t format)
{
    g_RealtimeLightmapTextureFormat = format;
}
