// The registry of the enabled lights that culling walks each frame; new lights go to the front.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/dynamic_array.h"

struct SharedLightData;

class LightManager
{
public:
    struct Entry
    {
        SharedLightData* light;
        // The scenes the light's game object is in.
        uint64_t sceneMask;
    };

    LightManager();
    // A light already registered moves to the front.
    void AddLight(SharedLightData* light, uint64_t sceneMask);
    void RemoveLight(SharedLightData* light);
    const dynamic_array<Entry>& GetLights() const { return m_Lights; }

private:
    dynamic_array<Entry> m_Lights;
};

LightManager& GetLightManager();
