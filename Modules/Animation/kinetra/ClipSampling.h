// Sampling a compiled clip at a time into one float per curve: streamed curves through a per-user
// cache of their current cubic segments, dense curves between two sampled frames, constants copied.
#pragma once

#include <cstdint>

#include "Modules/Animation/kinetra/ClipMuscle.h"

namespace kinetra
{
    namespace clip
    {
        // One streamed curve's current segment: its start time and cubic coefficients.
        struct CachedSegment
        {
            float time;
            float coeff[4];
        };

        struct ClipMemory
        {
            CachedSegment* cache = nullptr;
            uint32_t cacheSize = 0;
            float cachedTime = 0.0f;
            // Byte offset in the key stream of the first frame not yet applied.
            uint32_t readPosition = 0;
            uint32_t constantCount = 0;
        };

        struct ClipOutput
        {
            float* values = nullptr;
        };

        uint32_t GetClipCurveCount(const Clip& clip);

        // Memory for every curve, or for the first totalCount curves (at least the streamed and
        // dense ones: only trailing constant curves can be left out).
        ClipMemory* CreateClipMemory(const Clip& clip, RuntimeBaseAllocator& allocator);
        ClipMemory* CreateClipMemory(const Clip& clip, uint32_t totalCount, RuntimeBaseAllocator& allocator);
        void DestroyClipMemory(ClipMemory* memory, RuntimeBaseAllocator& allocator);

        ClipOutput* CreateClipOutput(const Clip& clip, RuntimeBaseAllocator& allocator);
        void ClearClipOutput(ClipOutput& output, uint32_t count);
        void DestroyClipOutput(ClipOutput* output, RuntimeBaseAllocator& allocator);

        // Writes every sampled curve's value at time. Moving forward reads only the frames passed;
        // moving back restarts the stream.
        void SampleClipCurves(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output);

        // True when the curve data is whole: the key stream is frames in ascending time whose keys
        // name streamed curves, its first frame sets every curve and its last is the +infinity end;
        // the dense samples cover their frames. Data read from outside is checked before use.
        bool IsClipDataValid(const Clip& clip);
        // The clip data is valid and every index entry names a sampled curve (or is -1).
        bool IsClipMuscleConstantValid(const ClipMuscleConstant& constant);
    }
}
