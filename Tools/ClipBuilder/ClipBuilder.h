// Builds compiled clips for fixtures and tests: float curves become the streamed key stream
// (clamped outside their keys), sampled frames the dense part, single values the constant part.
#pragma once

#include <cstdint>
#include <vector>

#include "Modules/Animation/kinetra/ClipMuscle.h"
#include "Runtime/Animation/AnimationCurve.h"

namespace clip_builder
{
    struct ClipSource
    {
        // Streamed curves, numbered first.
        std::vector<const AnimationCurve*> streamed;
        // Dense frames: frameCount rows of denseCurveCount values.
        uint32_t denseCurveCount = 0;
        float denseSampleRate = 30.0f;
        float denseBeginTime = 0.0f;
        std::vector<float> denseSamples;
        std::vector<float> constants;
    };

    // The key stream of the streamed curves as words: a first frame keying every curve, a frame per
    // distinct key time, and the closing +infinity frame.
    std::vector<uint32_t> BuildKeyStream(const std::vector<const AnimationCurve*>& curves);

    // A clip allocated in one piece after another from the allocator.
    kinetra::clip::Clip* BuildClip(const ClipSource& source, RuntimeBaseAllocator& allocator);
    // A muscle clip with default settings around BuildClip's clip; the index array stays all -1.
    kinetra::clip::ClipMuscleConstant* BuildMuscleClip(const ClipSource& source, RuntimeBaseAllocator& allocator);
}
