// The device's frame statistics: upload, batching and draw counters and a frame timer.
#pragma once

#include <cstdint>

struct FrameStats
{
    // Counters, zeroed by a reset.
    uint64_t vertexUploadBytes;
    uint64_t indexUploadBytes;
    uint32_t vertexUploadCount;
    uint32_t indexUploadCount;
    uint32_t dynamicBatches;
    uint32_t dynamicBatchedMeshes;
    uint64_t dynamicBatchedPrimitives;
    uint64_t dynamicBatchedVertices;
    uint64_t setPassCalls;
    uint64_t dynamicBatchingTicks;
    uint64_t drawCalls;
    uint64_t batches;
    uint64_t primitives;
    uint64_t vertices;
    // Shadow-caster draws the shadow maps sorted.
    uint64_t shadowCasters;
    // Render-texture grabs (`RenderTexture::GrabPixels`).
    uint32_t grabs;
    // High-precision ticks spent in camera clears.
    uint64_t clearTicks;

    // Constants set at construction and kept by every reset, save and restore.
    uint32_t fixedWords[7];

    // The frame timer.
    double timerStartSeconds;
    float elapsedSeconds;
    bool timerRunning;

    FrameStats() { Clear(); }
    // Zeroes everything and sets the constants.
    void Clear();
    void ResetCounters();
    // Copies the counters and the elapsed time.
    void CopyCountersFrom(const FrameStats& other);
};
