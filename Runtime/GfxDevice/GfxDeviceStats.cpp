/*
 * Zeroes, resets and copies the frame statistics. Clear covers the whole record, while the other
 * two go field by field and leave the fixed words alone, so a new counter has to be added to both
 * lists.
 */
#include "Runtime/GfxDevice/GfxDeviceStats.h"

#include <cstring>

namespace
{
    const uint32_t kFixedWords[7] = {64, 64, 4, 4, 4, 49152, 0};
}

void FrameStats::Clear()
{
    // Wiping the raw bytes clears fixedWords as well, so the constants must be copied in
    // afterwards.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    std::memcpy(fixedWords, kFixedWords, sizeof(fixedWords));
}

// The three timer fields keep their values, so a reset does not disturb a running timer.
void FrameStats::ResetCounters()
{
    vertexUploadBytes = indexUploadBytes = 0;
    vertexUploadCount = indexUploadCount = 0;
    dynamicBatches = dynamicBatchedMeshes = 0;
    dynamicBatchedPrimitives = dynamicBatchedVertices = 0;
    setPassCalls = dynamicBatchingTicks = 0;
    drawCalls = batches = primitives = vertices = 0;
    shadowCasters = 0;
    grabs = 0;
    clearTicks = 0;
}

// The timer's start and running flag stay the target's own.
void FrameStats::CopyCountersFrom(const FrameStats& other)
{
    vertexUploadBytes = other.vertexUploadBytes;
    indexUploadBytes = other.indexUploadBytes;
    vertexUploadCount = other.vertexUploadCount;
    indexUploadCount = other.indexUploadCount;
    dynamicBatches = other.dynamicBatches;
    dynamicBatchedMeshes = other.dynamicBatchedMeshes;
    dynamicBatchedPrimitives = other.dynamicBatchedPrimitives;
    dynamicBatchedVertices = other.dynamicBatchedVertices;
    setPassCalls = other.setPassCalls;
    dynamicBatchingTicks = other.dynamicBatchingTicks;
    drawCalls = other.drawCalls;
    batches = other.batches;
    primitives = other.primitives;
    vertices = other.vertices;
    shadowCasters = other.shadowCasters;
    grabs = other.grabs;
    clearTicks = other.clearTicks;
    elapsedSeconds = other.elapsedSeconds;
}
