// A human clip's sampling as a human pose placed by its root motion, and the compile-time
// description of a clip's ends and average motion.
#pragma once

#include <cstdint>

#include "Modules/Animation/kinetra/MuscleClipMotion.h"

namespace kinetra
{
    namespace clip
    {
        void SampleClipHumanPose(const ClipMuscleConstant& constant, const ClipInput& input, const float* values,
            const RootMotionOutput& root, human::HumanPose& pose, bool loop);
        // Start and stop values, start and stop transforms and, for human clips, the delta pose and
        // the feet at the start. Nothing without a clip.
        void PrecomputeClipStartStop(ClipMuscleConstant& constant, bool human);
        // Average speed and turn rate over sampleCount steps (sampleCount + 1 samples); 0 samples
        // leave both as they were.
        void ComputeClipAverageSpeed(ClipMuscleConstant& constant, uint32_t sampleCount);
    }
}
