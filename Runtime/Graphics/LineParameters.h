// The look of a line or trail ribbon, kept in one counted block that renderers share until one of
// them changes it (copy-on-write through LineBuilder::UnshareParameters).
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"

struct LineParameters
{
    MemLabelId label = kMemRenderer;
    std::atomic<int32_t> refCount{1};
    float widthMultiplier = 1.0f;
    // Width factor along the ribbon, from 0 (start) to 1 (end).
    AnimationCurve widthCurve;
    Gradient colorGradient;
    int32_t numCornerVertices = 0;
    int32_t numCapVertices = 0;
    // 0 faces the viewer; otherwise the ribbon lies in the x-y plane of the given space.
    int32_t alignment = 0;
    // 0 stretch, 1 tile, 2 distribute per segment, 3 repeat per segment.
    int32_t textureMode = 0;
    float shadowBias = 0.5f;
    bool generateLightingData = false;

    LineParameters();
    // One width key (time 0, value 1), a white opaque gradient and the defaults above.
    void Reset();
};
