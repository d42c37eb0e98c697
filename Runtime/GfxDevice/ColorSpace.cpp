#include "Runtime/GfxDevice/ColorSpace.h"

#include <atomic>

namespace
{
    std::atomic<int> s_ColorSpace{kColorSpaceGamma};
    std::atomic<int> s_ColorGamut{0};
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
    return s_ColorGamut.load(std::memory_order_relaxed);
}

void SetActiveColorGamut(int gamut)
{
    s_ColorGamut.store(gamut, std::memory_order_relaxed);
}
