#include "Runtime/GfxDevice/ColorSpace.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace
{
    std::atomic<int> s_ColorSpace{kColorSpaceUninitialized};
    std::atomic<int> s_ColorGamut{0};

    // The computed gamut: the cached list, the answer and the frame it was worked out in.
    struct ActiveGamutCache
    {
        ColorGamutSource source{};
        bool installed = false;
        std::vector<int> gamuts;
        int gamut = 0;
        int stamp = -1;
        bool computed = false;
    };
    ActiveGamutCache s_GamutCache;
    // The shell (main thread) and the device set-up (possibly the render thread) both ask.
    std::mutex s_GamutMutex;
}

ColorSpace GetActiveColorSpace()
{
    return static_cast<ColorSpace>(s_ColorSpace.load(std::memory_order_relaxed));
}

void SetActiveColorSpace(ColorSpace space)
{
    s_ColorSpace.store(space, std::memory_order_relaxed);
}

int GetActiveColorGamut()
{
    std::lock_guard<std::mutex> lock(s_GamutMutex);
    ActiveGamutCache& cache = s_GamutCache;
    if (!cache.installed)
        return s_ColorGamut.load(std::memory_order_relaxed);
    const int* gamuts = nullptr;
    int count = 0;
    const bool haveSettings = cache.source.getPreferredGamuts != nullptr &&
        cache.source.getPreferredGamuts(gamuts, count) && gamuts != nullptr;
    if (!haveSettings)
        count = 0;
    if (cache.gamuts.empty() && count > 0)
    {
        cache.gamuts.assign(gamuts, gamuts + count);
        cache.gamut = cache.gamuts[0];
    }
    const int stamp = cache.source.getFrameStamp != nullptr ? cache.source.getFrameStamp() : -1;
    // The first call always works the answer out, so an unsupported first entry is never reported.
    if (cache.computed && stamp == cache.stamp)
        return cache.gamut;
    int active = 0;
    for (int i = 0; i < count; ++i)
    {
        if (cache.source.isSupported != nullptr && cache.source.isSupported(gamuts[i]))
        {
            active = gamuts[i];
            break;
        }
    }
    cache.gamut = active;
    cache.stamp = stamp;
    cache.computed = true;
    return active;
}

bool IsDisplayP3Active()
{
    return GetActiveColorGamut() == 3;
}

void SetColorGamutSource(const ColorGamutSource* source)
{
    std::lock_guard<std::mutex> lock(s_GamutMutex);
    s_GamutCache = ActiveGamutCache();
    if (source != nullptr)
    {
        s_GamutCache.source = *source;
        s_GamutCache.installed = true;
    }
}

void SetActiveColorGamut(int gamut)
{
    s_ColorGamut.store(gamut, std::memory_order_relaxed);
}
