/*
 * Turns sampled curve values into a human pose placed by root motion, and works out a clip's
 * start, stop and average motion ahead of playback. The pose function takes values its caller has
 * already sampled, while the other two sample the clip themselves through temporary memory and
 * outputs that they release before returning. Their results are stored in the ClipMuscleConstant,
 * where the pose function later reads the delta pose. PrecomputeClipStartStop has to run before
 * ComputeClipAverageSpeed, which may use the start rotation.
 */
#include "Modules/Animation/kinetra/ClipPose.h"

#include <cmath>

#include "Modules/Animation/kinetra/ClipSampling.h"
#include "Modules/Animation/kinetra/HumanPose.h"
#include "Modules/Animation/kinetra/XformMath.h"

namespace kinetra
{
    namespace clip
    {
        using namespace math;

        // The values must have been sampled for the same input, because the time is used here just
        // to weight the loop correction. The steps depend on their order: loop correction,
        // mirroring, then placement by the root.
        void SampleClipHumanPose(const ClipMuscleConstant& constant, const ClipInput& input, const float* values,
            const RootMotionOutput& root, human::HumanPose& pose, bool loop)
        {
            float normalized = 0.0f;
            float wholeCycles = 0.0f;
            // The clip's own cycle offset and the input's add up. wholeCycles is an output the
            // call requires and is not used further.
            ComputeClipTime(loop, input.time < 0.0f, input.time, constant.m_StartTime, constant.m_StopTime,
                constant.m_CycleOffset + input.cycleOffset, input.speed, input.sampleRate, normalized, wholeCycles);
            HumanPoseFromValues(constant, values, pose);
            if (loop && constant.m_LoopBlend)
            {
                human::HumanPose delta;
                // The correction grows with the cycle: nothing is added at normalized time 0 and
                // the whole delta at 1, so the end of one cycle leads into the start of the next.
                human::HumanPoseScale(delta, constant.m_DeltaPose, normalized);
                human::HumanPoseAdd(pose, pose, delta);
            }
            // A mirrored clip played with a mirrored input cancels out and is left as it is.
            if (constant.m_Mirror != input.mirror)
                human::HumanPoseMirror(pose);
            // Set after mirroring so that the given root is used unchanged. The goals were
            // relative to the root until here and are composed with it once.
            pose.m_RootX = root.rootX;
            for (human::HumanGoal& goal : pose.m_GoalArray)
                goal.m_X = Compose(pose.m_RootX, goal.m_X);
        }

        void PrecomputeClipStartStop(ClipMuscleConstant& constant, bool human)
        {
            const Clip* clip = constant.m_Clip.Get();
            if (clip == nullptr)
                return;
            memory::HeapAllocator heap(kMemTempAlloc);
            // One memory serves both samples, since going from start to stop lets the streamed
            // cache move forward instead of starting again. Two outputs are needed because both
            // sets of values are used together below.
            ClipMemory* memory = CreateClipMemory(*clip, heap);
            ClipOutput* start = CreateClipOutput(*clip, heap);
            ClipOutput* stop = CreateClipOutput(*clip, heap);
            SampleClipCurves(*clip, constant.m_StartTime, *memory, *start);
            SampleClipCurves(*clip, constant.m_StopTime, *memory, *stop);
            const uint32_t curves = GetClipCurveCount(constant);
            // Bounded by both sizes, as the delta array need not match the clip's curve count.
            for (uint32_t i = 0; i < constant.m_ValueArrayDelta.count && i < curves; ++i)
            {
                constant.m_ValueArrayDelta[i].m_Start = start->values[i];
                constant.m_ValueArrayDelta[i].m_Stop = stop->values[i];
            }
            constant.m_StartX = ValuesX(constant, start->values, 7);
            constant.m_StopX = ValuesX(constant, stop->values, 7);
            if (human)
            {
                // These poses come straight from the curve values, without loop correction,
                // mirroring or root placement, so the foot transforms stored below are relative to
                // the root.
                human::HumanPose a;
                human::HumanPose b;
                HumanPoseFromValues(constant, start->values, a);
                HumanPoseFromValues(constant, stop->values, b);
                human::HumanPoseSub(constant.m_DeltaPose, a, b);
                constant.m_LeftFootStartX = a.m_GoalArray[0].m_X;
                constant.m_RightFootStartX = a.m_GoalArray[1].m_X;
            }
            DestroyClipOutput(stop, heap);
            DestroyClipOutput(start, heap);
            DestroyClipMemory(memory, heap);
        }

        void ComputeClipAverageSpeed(ClipMuscleConstant& constant, uint32_t sampleCount)
        {
            const Clip* clip = constant.m_Clip.Get();
            if (clip == nullptr || sampleCount == 0)
                return;
            // From 0 to 2 seconds with 40 samples, the step is 0.05.
            const float step = (constant.m_StopTime - constant.m_StartTime) / float(sampleCount);
            // A clip without duration moves nowhere; the rates below would be 0 / 0.
            if (step == 0.0f)
            {
                constant.m_AverageSpeed = Float3(0, 0, 0);
                constant.m_AverageAngularSpeed = 0.0f;
                return;
            }
            memory::HeapAllocator heap(kMemTempAlloc);
            ClipMemory* memory = CreateClipMemory(*clip, heap);
            ClipOutput* output = CreateClipOutput(*clip, heap);
            const bool motion = HasMotionCurves(constant);
            float4 offset = YRotation(constant.m_OrientationOffsetY);
            // Cancels the clip's start rotation, so that headings are measured from it before the
            // orientation offset applies.
            if (constant.m_KeepOriginalOrientation)
                offset = math::Normalize(QuatProduct(offset, Conjugate(constant.m_StartX.q)));
            float3 velocity = Float3(0, 0, 0);
            float angular = 0.0f;
            float t = constant.m_StartTime;
            xform previous = IdentityXform();
            // Runs sampleCount + 1 times, because sampleCount differences need one sample more.
            // The first pass just sets previous.
            for (uint32_t i = 0; i <= sampleCount; ++i, t += step)
            {
                SampleClipCurves(*clip, t, *memory, *output);
                xform x;
                if (motion)
                    x = ValuesX(constant, output->values, 0);
                else
                {
                    const xform r = ValuesX(constant, output->values, 7);
                    const float4 source = constant.m_LoopBlendOrientation ? constant.m_StartX.q : r.q;
                    // Without motion curves, the position is taken as sampled but the rotation is
                    // reduced to its heading, so leaning does not count as turning.
                    x = xform{r.t, math::Normalize(QuatProduct(offset, Heading(source))), r.s};
                }
                if (i >= 1)
                {
                    // The movement is expressed in the frame of the previous sample. Walking in a
                    // circle thus averages to a forward speed instead of cancelling out.
                    float3 m = Rotate(Conjugate(previous.q), x.t - previous.t);
                    float4 g = QuatProduct(Conjugate(previous.q), x.q);
                    if (constant.m_Mirror)
                    {
                        // Mirroring flips sideways movement and the direction of turns about y and
                        // z.
                        m.x = -m.x;
                        g = Float4(g.x, -g.y, -g.z, g.w);
                    }
                    velocity = velocity + m * (1.0f / step);
                    // Keeps the division defined at a half turn, where w reaches 0. The ratio g.y
                    // / w is the same for a quaternion and its negative, so the sign of g does not
                    // matter. A quarter turn has y equal to w and gives 2 * atan(1), about 1.57
                    // radians.
                    const float w = std::fabs(g.w) < 1e-6f ? 1e-6f : g.w;
                    angular += 2.0f * std::atan(g.y / w) / step;
                }
                previous = x;
            }
            constant.m_AverageAngularSpeed = angular / float(sampleCount);
            float3 average = velocity * (1.0f / float(sampleCount));
            // Movement along axes that are blended into the pose is left out of the average.
            if (constant.m_LoopBlendPositionXZ)
                average.x = average.z = 0.0f;
            if (constant.m_LoopBlendPositionY)
                average.y = 0.0f;
            constant.m_AverageSpeed = average;
            DestroyClipOutput(output, heap);
            DestroyClipMemory(memory, heap);
        }
    }
}
