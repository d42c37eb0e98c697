// Extra sources of render nodes for a cull: objects that add nodes of their own to a node queue
// after the visible renderers' nodes. The cull results own their sources and release them, in list
// order, when they are destroyed.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/dynamic_array.h"

class RenderNodeQueue;
struct LightProbeContext;

class RenderNodeSource
{
public:
    explicit RenderNodeSource(int32_t count) : nodeCount(count) {}
    RenderNodeSource(const RenderNodeSource&) = delete;
    RenderNodeSource& operator=(const RenderNodeSource&) = delete;

    // Adds the source's nodes with RenderNodeQueue::Add, the first one at index `first`, and answers
    // the queue's new node count. `probes` is null unless the preparation samples light probes.
    virtual int32_t Append(RenderNodeQueue& queue, int32_t first, const LightProbeContext* probes) = 0;
    // The owner is done with the source.
    virtual void Release() = 0;

    // The nodes the source will add: the queue is sized for them.
    int32_t nodeCount;

protected:
    ~RenderNodeSource() = default;
};

typedef dynamic_array<RenderNodeSource*> RenderNodeSources;

int32_t SumRenderNodeSourceCounts(const RenderNodeSources& sources);
// Each source's Append in list order; a count that is not the queue's is refused with an error.
// The queue's node count afterwards.
int32_t InvokeRenderNodeSources(const RenderNodeSources& sources, RenderNodeQueue& queue,
    const LightProbeContext* probes);
// Releases every source in list order and empties the list.
void ReleaseRenderNodeSources(RenderNodeSources& sources);
