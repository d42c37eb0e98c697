// The light probes as the GI runtime sees them: how many probes there are and where each probe
// set's probes start. The light-probe asset answers through an installed query; without one the
// probes hold no probe sets.
#pragma once

#include <cstdint>

#include "Runtime/Camera/LightManager.h"
#include "Runtime/Utilities/Hash128.h"

class Object;

struct GIProbeSetIndex
{
    bool hasLightProbes = false;
    int32_t probeCount = 0;
    // {probe-set hash, first probe}; BuildGIProbeSetIndex sorts what the query gives by hash.
    dynamic_array<HashIndexPair> firstProbe{kMemGI};

    // -1 when the light probes hold no such probe set.
    int32_t FindFirstProbe(const Hash128& probeSetHash) const { return FindIndexByHash(firstProbe, probeSetHash); }
};

typedef bool (*GIProbeSetIndexQuery)(Object& lightProbes, GIProbeSetIndex& out);
// Returns the previous query.
GIProbeSetIndexQuery SetGIProbeSetIndexQuery(GIProbeSetIndexQuery query);
// Of the lightmap settings' light probes; empty without them.
GIProbeSetIndex BuildGIProbeSetIndex();
