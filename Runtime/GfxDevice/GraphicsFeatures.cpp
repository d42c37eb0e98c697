/*
 * Keeps one relaxed atomic word: setting it replaces all bits and orders no other memory accesses.
 */
#include "Runtime/GfxDevice/GraphicsFeatures.h"

#include <atomic>

namespace
{
    std::atomic<uint32_t> s_Flags{0};
}

uint32_t GetGraphicsFeatureFlags()
{
    return s_Flags.load(std::memory_order_relaxed);
}

void SetGraphicsFeatureFlags(uint32_t flags)
{
    s_Flags.store(flags, std::memory_order_relaxed);
}
