// The light probes as the GI runtime sees them: how many probes there are and where each probe
// set's probes start. The light-probe asset answers through an installed query; without one the
// probes hold no probe sets.
#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Utilities/Hash128.h"

class Object;

struct GIProbeSetIndex
{
    bool hasLightProbes = false;
    int32_t probeCount = 0;
    std::map<Hash128, int32_t> firstProbe;

    // -1 when the light probes hold no such probe set.
    int32_t FindFirstProbe(const Hash128& probeSetHash) const
    {
        auto found = firstProbe.find(probeSetHash);
        return found != firstProbe.end() ? found->second : -1;
    }
};

typedef bool (*GIProbeSetIndexQuery)(Object& lightProbes, GIProbeSetIndex& out);
// Returns the previous query.
GIProbeSetIndexQuery SetGIProbeSetIndexQuery(GIProbeSetIndexQuery query);
// Of the lightmap settings' light probes; empty without them.
GIProbeSetIndex BuildGIProbeSetIndex();
