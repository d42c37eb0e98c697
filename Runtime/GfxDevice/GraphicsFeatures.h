// The engine's graphics feature flags, set at graphics start-up from the device's capabilities.
#pragma once

#include <cstdint>

enum GraphicsFeatureFlags : uint32_t
{
    kGraphicsFeatureInstancing = 1,  // instanced draws are used
};

uint32_t GetGraphicsFeatureFlags();
void SetGraphicsFeatureFlags(uint32_t flags);

inline bool IsInstancingEnabled()
{
    return (GetGraphicsFeatureFlags() & kGraphicsFeatureInstancing) != 0;
}
