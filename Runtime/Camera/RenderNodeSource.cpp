/*
 * Counts, runs and releases a cull's extra node sources, skipping null entries; the count sizes
 * the queue before the sources append to it.
 */
#include "Runtime/Camera/RenderNodeSource.h"

#include <algorithm>

#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Logging/LogAssert.h"

int32_t SumRenderNodeSourceCounts(const RenderNodeSources& sources)
{
    // Summed in 64 bits and capped: two counts of 2,000,000,000 would overflow int32_t. A negative
    // count adds nothing.
    int64_t sum = 0;
    for (const RenderNodeSource* source : sources)
        if (source != nullptr)
            sum += std::max(source->nodeCount, 0);
    return int32_t(std::min<int64_t>(sum, INT32_MAX));
}

int32_t InvokeRenderNodeSources(const RenderNodeSources& sources, RenderNodeQueue& queue,
    const LightProbeContext* probes)
{
    for (RenderNodeSource* source : sources)
    {
        if (source == nullptr)
            continue;
        const int32_t first = int32_t(queue.size());
        const int32_t count = source->Append(queue, first, probes);
        // A mismatch is only logged; the next source starts at the queue's real size.
        if (count != int32_t(queue.size()))
            LUDEX_LOG_ERROR("RenderNodeSource: reported %d nodes, the queue holds %d", count, int32_t(queue.size()));
    }
    return int32_t(queue.size());
}

void ReleaseRenderNodeSources(RenderNodeSources& sources)
{
    for (RenderNodeSource* source : sources)
        if (source != nullptr)
            source->Release();
    sources.clear_dealloc();
}
