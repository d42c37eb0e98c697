// Reading a sampled compiled clip: playback time to clip time, transforms and human poses from the
// sampled values through the clip's index array, and the root motion of a step between two samplings.
#pragma once

#include <cstdint>

#include "Modules/Animation/kinetra/ClipMuscle.h"

namespace kinetra
{
    namespace controller
    {
        struct HumanPoseMask;
    }

    namespace clip
    {
        // Playback state of one evaluated clip; times are normalized (1 per cycle).
        struct ClipInput
        {
            float time = 0.0f;
            float previousTime = 0.0f;
            float speed = 1.0f;
            bool mirror = false;
            float cycleOffset = 0.0f;
            bool addWholeCycles = false;
            bool relativeToStart = false;
            // Frames per second of time quantization; 0 or below turns it off.
            float sampleRate = -1.0f;
        };

        // The root of a clip that drives it through an ordinary transform.
        struct GenericRootMotion
        {
            xform previousX = IdentityXform();
            xform currentX = IdentityXform();
            xform stopX = IdentityXform();
            xform startX = IdentityXform();
            bool hasPosition = false;
            bool hasRotation = false;
        };

        struct RootMotionOutput
        {
            // The current motion transform, absolute or relative to the start.
            xform motionX = IdentityXform();
            // The root relative to the current motion transform.
            xform rootX = IdentityXform();
            // Before whole cycles are added and before mirroring.
            xform currentX = IdentityXform();
            xform stopX = IdentityXform();
            xform startX = IdentityXform();
            bool hasPosition = false;
            bool hasRotation = false;
        };

        struct MotionOutput
        {
            float deltaTime = 0.0f;
            float3 deltaPosition = Float3(0, 0, 0);
            float4 deltaRotation = Float4(0, 0, 0, 1);
            float positionYWeight = 0.0f;
            xform leftFootX = IdentityXform();
            xform rightFootX = IdentityXform();
            xform leftFootDeltaX = IdentityXform();
            xform rightFootDeltaX = IdentityXform();
            float rootPositionXZWeight = 0.0f;
            float leftFootSpeed = 0.0f;
            float leftFootAngularSpeed = 0.0f;
            float rightFootSpeed = 0.0f;
            float rightFootAngularSpeed = 0.0f;
            // The final transform of the record.
            xform reserved = IdentityXform();

            // Without human only the root block takes part; with it the mask selects the root (bit
            // 0) and the feet (bits 56, 57), and the XZ weight always does.
            void Reset(bool human);
            void CopyMasked(const MotionOutput& source, bool human, const controller::HumanPoseMask& mask);
            void AddWeighted(const MotionOutput& source, bool human, const controller::HumanPoseMask& mask, float w);
            void Normalize(bool human, const controller::HumanPoseMask& mask, float totalWeight);
            // A weight of 1 or more, or NaN, copies instead.
            void BlendMasked(const MotionOutput& source, bool human, const controller::HumanPoseMask& mask, float w);
            const float3& GetDeltaPosition() const { return deltaPosition; }
            const float4& GetDeltaRotation() const { return deltaRotation; }
            xform GetDeltaX() const { return xform{deltaPosition, deltaRotation, Float3(1, 1, 1)}; }
            void SetDeltaPosition(const float3& t) { deltaPosition = t; }
            void SetDeltaPositionRotation(const float3& t, const float4& q)
            {
                deltaPosition = t;
                deltaRotation = q;
            }
            float3 GetVelocity() const;
            float3 GetAngularVelocity() const;
        };

        // Flags of EvaluateClipRootMotion: bit 0 ignores the motion and root curves; the second byte
        // is the loop flag.
        constexpr uint32_t kRootMotionIgnoreCurves = 0x1;
        constexpr uint32_t kRootMotionLoop = 0x100;

        // The clip time in seconds of normalized time t; normalized gets the fraction used, whole the
        // whole cycles (loops only). The cycle offset applies to loops only; rate > 0 quantizes.
        float ComputeClipTime(bool loop, bool negative, float t, float start, float stop, float cycle, float speed,
            float rate, float& normalized, float& wholeCycles);

        // Elements e..e+6 (T x, y, z, Q x, y, z, w) through the index array; a missing element reads
        // 0, the Q.w one 1.
        xform ValuesX(const ClipMuscleConstant& constant, const float* values, int element);
        xform DeltaStartX(const ClipMuscleConstant& constant, int element);
        xform DeltaStopX(const ClipMuscleConstant& constant, int element);
        // Writes the root, the goal transforms, the muscles, both hands' muscles and the translation
        // degrees of freedom; leaves every other field.
        void HumanPoseFromValues(const ClipMuscleConstant& constant, const float* values, human::HumanPose& pose);
        void HumanPoseFromDeltaStart(const ClipMuscleConstant& constant, human::HumanPose& pose);

        bool HasMotionCurves(const ClipMuscleConstant& constant);
        bool HasRootCurves(const ClipMuscleConstant& constant);
        bool HasHumanCurves(const ClipMuscleConstant& constant);
        // The length of the sampled value array (0 without curve data).
        uint32_t GetClipCurveCount(const ClipMuscleConstant& constant);

        // The change of one cycle from from to to; scales ignored.
        xform LoopDelta(const xform& from, const xform& to);
        // D composed n times; the identity for n = 0.
        xform XformPower(const xform& delta, int32_t n);
        // X with n whole cycles of start to stop added (backwards when n and speed differ in sign).
        xform AddLoopCycles(const xform& x, const xform& start, const xform& stop, int32_t n, float speed);

        // The rotation about +Y left of q; the identity when q turns +Y straight down.
        float4 Heading(const float4& q);
        // The rotation of degrees about +Y.
        float4 YRotation(float degrees);
        void ApplyRootOffset(xform& x, const float3& offset, const float4& rotation, const xform& reference,
            bool replaceRotation, bool replaceY, bool replaceXZ);

        // Root motion of the step from the previous to the current sampling. Writes only the two
        // output records.
        void EvaluateClipRootMotion(const ClipMuscleConstant& constant, const ClipInput& input,
            const float* previousValues, const float* currentValues, const GenericRootMotion* generic,
            MotionOutput& motion, RootMotionOutput& root, bool human, uint32_t flags);
    }
}
