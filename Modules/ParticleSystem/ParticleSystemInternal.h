// What the particle system's sources share.
#pragma once

#include <algorithm>

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Runtime/Input/TimeManager.h"

inline double Now()
{
    return GetTimeSource().GetCurTime();
}

// Systems already visited by one recursive operation.
inline bool Contains(const dynamic_array<ParticleSystem*>& list, const ParticleSystem* system)
{
    return std::find(list.begin(), list.end(), system) != list.end();
}

inline void Lanes4(float v, float out[4])
{
    out[0] = out[1] = out[2] = out[3] = v;
}
