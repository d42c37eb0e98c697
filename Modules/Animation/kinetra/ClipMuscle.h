// The compiled clip: human pose, root-motion frames, loop settings and the streamed, dense and
// constant curve data, as one kinetra blob. Streamed transfers read new arrays from the kinetra
// allocator set as the transfer's user data.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "Modules/Animation/kinetra/Blob.h"
#include "Modules/Animation/kinetra/BlobTransfer.h"

namespace kinetra
{
    namespace transfer_detail
    {
        // A fixed-capacity array ("staticvector"): a count, then that many elements. Writers give the
        // capacity; a reader keeps at most the capacity and skips the surplus elements. Returns the
        // stored count (-1 when a converting read finds no such field).
        // Streamed readers take any byte other than 0 as true.
        template<class TransferFunction>
        void TransferFlag(bool& flag, const char* name, TransferFunction& transfer)
        {
            // Type trees and converting reads work by field name, so they need the named call. A
            // streamed read and a write pass the bool to TransferElement, where the name plays no
            // part and the order of calls decides which field is meant.
            if constexpr (kIsTypeTree<TransferFunction> || kIsConvertingRead<TransferFunction>)
                transfer.Transfer(flag, name);
            else
                TransferElement(flag, transfer);
        }

        // The kind of transfer picks one branch at compile time. The result is N for type trees
        // and writes. For reads it is the count found in the data, which can be larger than N, so
        // a caller must not use it as an index bound without clamping it.
        template<class T, size_t N, class TransferFunction>
        int32_t TransferStaticArray(T (&array)[N], const char* name, TransferFunction& transfer)
        {
            int32_t count = int32_t(N);
            if constexpr (kIsTypeTree<TransferFunction>)
            {
                transfer.BeginTransfer(name, "staticvector", &array, 0);
                transfer.BeginArrayTransfer("Array", "Array", nullptr, 0);
                // A type tree describes the layout, so one blank element stands for the whole
                // array and the member's own values are not touched.
                T element{};
                constexpr bool kVector = std::is_same_v<T, float3> || std::is_same_v<T, float4>;
                // Vector elements carry the same flag that single vector fields such as m_HintT
                // and m_LookAtPosition pass, which keeps their descriptions alike.
                transfer.Transfer(element, "data", kVector ? 0x200000 : 0);
                transfer.EndArrayTransfer();
                transfer.EndTransfer();
            }
            else if constexpr (kIsConvertingRead<TransferFunction>)
            {
                // Returning here leaves the array as it was. The -1 lets HumanPose tell a missing
                // field from one that was stored with 0 entries.
                if (transfer.BeginTransfer(name, "staticvector", nullptr, false) == SafeBinaryRead::kNotFound)
                    return -1;
                // Drops the N set above, so a field that is found without its inner array reports
                // 0 entries instead of a full array.
                count = 0;
                if (transfer.BeginArrayTransfer("Array", "Array", count) != SafeBinaryRead::kNotFound)
                {
                    count = transfer.CheckArrayCount(count);
                    // The clamp keeps the read inside the array while count stays unclamped for
                    // the caller: 25 stored entries for an array of 21 read 21 and return 25.
                    ReadConvertedElements(transfer, array, std::min<int32_t>(count, int32_t(N)));
                    transfer.EndArrayTransfer();
                }
                // Pairs with the BeginTransfer that succeeded above, so it also runs when the
                // inner array was not found.
                transfer.EndTransfer();
            }
            else if constexpr (TransferFunction::kIsReading)
            {
                count = transfer.ReadCount(StoredSize<T>());
                // With N = 20 and 23 stored, 20 elements go to the array and 3 to the surplus
                // loop. With 18 stored, the last two elements keep the values they had before the
                // read.
                const int32_t kept = std::min<int32_t>(count, int32_t(N));
                for (int32_t i = 0; i < kept; ++i)
                    TransferElement(array[i], transfer);
                // The surplus has to be read even though it is dropped: the stream has no names to
                // search by, so the next field would otherwise start in the middle of this array.
                T surplus{};
                for (int32_t i = kept; i < count; ++i)
                    TransferElement(surplus, transfer);
            }
            else if constexpr (TransferFunction::kIsWriting)
            {
                // The count written is the full capacity, and the loop below writes exactly that
                // many elements, so the two agree.
                transfer.TransferBasicData(count);
                for (T& element : array)
                    TransferElement(element, transfer);
            }
            return count;
        }
    }

    namespace human
    {
        // These are array sizes, not last indices: a DoF index runs from 0 to 54. Writers store
        // them as element counts, so changing one changes the stored data, and kLastTDoF also sets
        // the limit in ConvertTDoFArrayFromVersion1.
        constexpr int kLastGoal = 4;
        constexpr int kLastDoF = 55;
        constexpr int kLastTDoF = 21;
        constexpr int kHandDoF = 20;

        // m_X is relative to the pose's root when the pose is built from curve values.
        // SampleClipHumanPose then composes it with m_RootX, after which it is in the same space
        // as the root.
        struct HumanGoal
        {
            LUDEX_DECLARE_SERIALIZE(HumanGoal)

            xform m_X = IdentityXform();
            float m_WeightT = 0.0f;
            float m_WeightR = 0.0f;
            float3 m_HintT = Float3(0, 0, 0);
            float m_HintWeightT = 0.0f;

            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                using namespace transfer_detail;
                // Streamed transfers follow the order of these calls, so a field that is moved,
                // added or removed here changes the layout of stored data.
                transfer.Transfer(m_X, "m_X");
                transfer.Transfer(m_WeightT, "m_WeightT");
                transfer.Transfer(m_WeightR, "m_WeightR");
                transfer.Transfer(m_HintT, "m_HintT", 0x200000);
                transfer.Transfer(m_HintWeightT, "m_HintWeightT");
            }
        };

        struct HandPose
        {
            LUDEX_DECLARE_SERIALIZE(HandPose)

            xform m_GrabX = IdentityXform();
            float m_DoFArray[kHandDoF] = {};
            float m_Override = 0.0f;
            float m_CloseOpen = 0.0f;
            float m_InOut = 0.0f;
            float m_Grab = 0.0f;

            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                using namespace transfer_detail;
                transfer.Transfer(m_GrabX, "m_GrabX");
                TransferStaticArray(m_DoFArray, "m_DoFArray", transfer);
                transfer.Transfer(m_Override, "m_Override");
                transfer.Transfer(m_CloseOpen, "m_CloseOpen");
                transfer.Transfer(m_InOut, "m_InOut");
                transfer.Transfer(m_Grab, "m_Grab");
            }
        };

        struct HumanPose;
        // Declared ahead because HumanPose::Transfer calls it, while its body needs the complete
        // HumanPose and so has to come after the struct.
        inline void ConvertTDoFArrayFromVersion1(HumanPose& pose, int32_t storedCount);

        struct HumanPose
        {
            LUDEX_DECLARE_SERIALIZE(HumanPose)

            xform m_RootX = IdentityXform();
            float3 m_LookAtPosition = Float3(0, 0, 0);
            float4 m_LookAtWeight = Float4(0, 0, 0, 0);
            // PrecomputeClipStartStop takes entry 0 as the left foot and entry 1 as the right
            // foot, so the order of the goals matters.
            HumanGoal m_GoalArray[kLastGoal];
            HandPose m_LeftHandPose;
            HandPose m_RightHandPose;
            float m_DoFArray[kLastDoF] = {};
            float3 m_TDoFArray[kLastTDoF] = {};

            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                using namespace transfer_detail;
                // Data stored as version 1 takes the conversion at the end of this method. A
                // further layout change needs a higher number and its own conversion step.
                transfer.SetVersion(2);
                transfer.Transfer(m_RootX, "m_RootX");
                transfer.Transfer(m_LookAtPosition, "m_LookAtPosition", 0x200000);
                transfer.Transfer(m_LookAtWeight, "m_LookAtWeight", 0x200000);
                TransferStaticArray(m_GoalArray, "m_GoalArray", transfer);
                transfer.Transfer(m_LeftHandPose, "m_LeftHandPose");
                transfer.Transfer(m_RightHandPose, "m_RightHandPose");
                TransferStaticArray(m_DoFArray, "m_DoFArray", transfer);
                // The stored count is kept because the version 1 conversion must know how many
                // entries came from the data.
                const int32_t translationCount = TransferStaticArray(m_TDoFArray, "m_TDoFArray", transfer);
                if constexpr (kIsConvertingRead<TransferFunction>)
                {
                    // A missing field gives -1 and is passed on as 21, which makes the conversion
                    // return at once and leaves the array unchanged. The conversion runs after the
                    // array is read because it rearranges the entries in place.
                    if (transfer.IsOldVersion(1))
                        ConvertTDoFArrayFromVersion1(*this, translationCount < 0 ? kLastTDoF : translationCount);
                }
            }
        };
    }

    namespace human
    {
        // Data from before the pose held 21 translation DoFs: storedCount entries were read; the
        // rest are cleared and the old slots move to their current places.
        inline void ConvertTDoFArrayFromVersion1(HumanPose& pose, int32_t storedCount)
        {
            // 21 or more stored entries already fill the current layout, so they stay where they
            // are; 20 or fewer are converted.
            if (storedCount > kLastTDoF - 1)
                return;
            // With 8 entries stored, slots 8 to 20 are cleared. The clamp to 0 keeps a negative
            // count from becoming a negative index.
            for (int32_t i = std::max(storedCount, 0); i < kLastTDoF; ++i)
                pose.m_TDoFArray[i] = Float3(0, 0, 0);
            // The order matters for slot 5, which is both a source and a target: it is copied to
            // slot 9 before slot 4 overwrites it. Run in reverse, slot 9 would receive the value
            // of slot 4.
            pose.m_TDoFArray[17] = pose.m_TDoFArray[7];
            pose.m_TDoFArray[13] = pose.m_TDoFArray[6];
            pose.m_TDoFArray[9] = pose.m_TDoFArray[5];
            pose.m_TDoFArray[5] = pose.m_TDoFArray[4];
        }
    }

    namespace clip
    {
        // Frames of: time, key count, then per key the curve index and four cubic coefficients.
        // The data ends with a frame at +infinity with no keys.
        struct StreamedClip
        {
            LUDEX_DECLARE_SERIALIZE(StreamedClip)

            BlobArray<uint32_t> data;
            // This sets how many segments a ClipMemory caches. Sampling skips keys whose curve
            // index is not below it.
            uint32_t curveCount = 0;

            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                transfer.Transfer(data, "data");
                transfer.Transfer(curveCount, "curveCount");
            }
        };

        // m_FrameCount frames of m_CurveCount samples, frame i at m_BeginTime + i / m_SampleRate.
        struct DenseClip
        {
            LUDEX_DECLARE_SERIALIZE(DenseClip)

            int32_t m_FrameCount = 0;
            uint32_t m_CurveCount = 0;
            // Frames per second: at a rate of 30 and a begin time of 0.5, frame 15 lies at 1.0.
            float m_SampleRate = 0.0f;
            float m_BeginTime = 0.0f;
            // Stored frame by frame, so curve j of frame i is at i * m_CurveCount + j: with 3
            // curves, curve 1 of frame 2 is entry 7. With fewer than m_FrameCount * m_CurveCount
            // entries, sampling gives zeros.
            BlobArray<float> m_SampleArray;

            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                transfer.Transfer(m_FrameCount, "m_FrameCount");
                transfer.Transfer(m_CurveCount, "m_CurveCount");
                transfer.Transfer(m_SampleRate, "m_SampleRate");
                transfer.Transfer(m_BeginTime, "m_BeginTime");
                transfer.Transfer(m_SampleArray, "m_SampleArray");
            }
        };

        // One value per curve, so the array's length is also the number of constant curves.
        // Sampling copies the values whatever the time is.
        struct ConstantClip
        {
            LUDEX_DECLARE_SERIALIZE(ConstantClip)

            BlobArray<float> data;

            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                transfer.Transfer(data, "data");
            }
        };

        // Curves are numbered streamed first, then dense, then constant.
        struct alignas(8) Clip
        {
            LUDEX_DECLARE_SERIALIZE(Clip)

            StreamedClip m_StreamedClip;
            DenseClip m_DenseClip;
            // With 10 streamed, 4 dense and 6 constant curves, the constant ones are curves 14 to
            // 19. Moving a curve from one kind to another renumbers curves and makes m_IndexArray
            // stale.
            ConstantClip m_ConstantClip;

            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                transfer.Transfer(m_StreamedClip, "m_StreamedClip");
                transfer.Transfer(m_DenseClip, "m_DenseClip");
                transfer.Transfer(m_ConstantClip, "m_ConstantClip");
            }
        };

        // The values of one curve at the clip's start and stop times, filled in by
        // PrecomputeClipStartStop.
        struct ValueDelta
        {
            LUDEX_DECLARE_SERIALIZE(ValueDelta)

            float m_Start = 0.0f;
            float m_Stop = 0.0f;

            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                transfer.Transfer(m_Start, "m_Start");
                transfer.Transfer(m_Stop, "m_Stop");
            }
        };

        constexpr int kClipMuscleIndexCount = 200;

        struct alignas(16) ClipMuscleConstant
        {
            LUDEX_DECLARE_SERIALIZE(ClipMuscleConstant)

            ClipMuscleConstant() { std::fill(m_IndexArray, m_IndexArray + kClipMuscleIndexCount, -1); }

            // Built from the start and stop poses of a human clip. SampleClipHumanPose adds a
            // share of it that grows with normalized time when the clip loops with m_LoopBlend.
            human::HumanPose m_DeltaPose;
            // ComputeClipAverageSpeed reads this rotation when m_KeepOriginalOrientation or
            // m_LoopBlendOrientation is set, so PrecomputeClipStartStop has to fill it in first.
            xform m_StartX = IdentityXform();
            xform m_StopX = IdentityXform();
            xform m_LeftFootStartX = IdentityXform();
            xform m_RightFootStartX = IdentityXform();
            float3 m_AverageSpeed = Float3(0, 0, 0);
            // May be null. The start, stop and speed computations then return without changes, and
            // validation treats the clip as having no curves.
            OffsetPtr<Clip> m_Clip;
            float m_StartTime = 0.0f;
            float m_StopTime = 1.0f;
            float m_OrientationOffsetY = 0.0f;
            float m_Level = 0.0f;
            float m_CycleOffset = 0.0f;
            float m_AverageAngularSpeed = 0.0f;
            // Each entry is the number of a curve in m_Clip, or -1 for no curve, which is what the
            // constructor fills in.
            int32_t m_IndexArray[kClipMuscleIndexCount];
            // Entry i belongs to curve i. The array may be shorter than the curve count, and
            // PrecomputeClipStartStop fills as many entries as both allow.
            BlobArray<ValueDelta> m_ValueArrayDelta;
            BlobArray<float> m_ValueArrayReferencePose;
            // Compared with the mirror flag of the input when a pose is sampled: the pose is
            // mirrored when exactly one of the two is set.
            bool m_Mirror = false;
            bool m_LoopTime = false;
            bool m_LoopBlend = false;
            // Without motion curves, the average speed uses the start heading for all samples when
            // this is set, which makes the average turn rate zero.
            bool m_LoopBlendOrientation = false;
            bool m_LoopBlendPositionY = false;
            bool m_LoopBlendPositionXZ = false;
            bool m_StartAtOrigin = true;
            bool m_KeepOriginalOrientation = false;
            bool m_KeepOriginalPositionY = true;
            bool m_KeepOriginalPositionXZ = false;
            bool m_HeightFromFeet = false;
            // Share of gravity kept while root motion plays. Not transferred: the stored form has no
            // such field and building computes none, so read and built clips keep full gravity.
            float m_GravityWeight = 1.0f;

            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                using namespace transfer_detail;
                transfer.SetVersion(3);
                transfer.Transfer(m_DeltaPose, "m_DeltaPose");
                transfer.Transfer(m_StartX, "m_StartX");
                transfer.Transfer(m_StopX, "m_StopX");
                transfer.Transfer(m_LeftFootStartX, "m_LeftFootStartX");
                transfer.Transfer(m_RightFootStartX, "m_RightFootStartX");
                transfer.Transfer(m_AverageSpeed, "m_AverageSpeed", 0x200000);
                // The writer puts the clip's fields in place, with no offset or null marker ahead
                // of them, so the pointer is followed here instead of being transferred.
                if constexpr (TransferFunction::kIsWriting)
                {
                    // A missing clip is written as an empty one, the form a reader makes for it.
                    if (m_Clip.IsNull())
                    {
                        Clip empty;
                        empty.Transfer(transfer);
                    }
                    else
                        m_Clip->Transfer(transfer);
                }
                else
                    transfer.Transfer(m_Clip, "m_Clip");
                transfer.Transfer(m_StartTime, "m_StartTime");
                transfer.Transfer(m_StopTime, "m_StopTime");
                transfer.Transfer(m_OrientationOffsetY, "m_OrientationOffsetY");
                transfer.Transfer(m_Level, "m_Level");
                transfer.Transfer(m_CycleOffset, "m_CycleOffset");
                transfer.Transfer(m_AverageAngularSpeed, "m_AverageAngularSpeed");
                // A read with fewer than 200 stored entries leaves the rest at the constructor's
                // -1, which means no curve.
                TransferStaticArray(m_IndexArray, "m_IndexArray", transfer);
                transfer.Transfer(m_ValueArrayDelta, "m_ValueArrayDelta");
                transfer.Transfer(m_ValueArrayReferencePose, "m_ValueArrayReferencePose");
                TransferFlag(m_Mirror, "m_Mirror", transfer);
                TransferFlag(m_LoopTime, "m_LoopTime", transfer);
                TransferFlag(m_LoopBlend, "m_LoopBlend", transfer);
                TransferFlag(m_LoopBlendOrientation, "m_LoopBlendOrientation", transfer);
                TransferFlag(m_LoopBlendPositionY, "m_LoopBlendPositionY", transfer);
                TransferFlag(m_LoopBlendPositionXZ, "m_LoopBlendPositionXZ", transfer);
                TransferFlag(m_StartAtOrigin, "m_StartAtOrigin", transfer);
                TransferFlag(m_KeepOriginalOrientation, "m_KeepOriginalOrientation", transfer);
                TransferFlag(m_KeepOriginalPositionY, "m_KeepOriginalPositionY", transfer);
                TransferFlag(m_KeepOriginalPositionXZ, "m_KeepOriginalPositionXZ", transfer);
                TransferFlag(m_HeightFromFeet, "m_HeightFromFeet", transfer);
                // The run of flags can end off an alignment boundary; this brings readers and
                // writers back to the same position for whatever follows.
                transfer.Align();
                // The oldest version is tested first. Passing 3 applies no conversion, because
                // both steps in ConvertFromVersion test for lower versions.
                if constexpr (kIsConvertingRead<TransferFunction>)
                    ConvertFromVersion(transfer.IsOldVersion(1) ? 1 : transfer.IsOldVersion(2) ? 2 : 3);
            }

            // Conversions of data stored with an older version, applied after its fields are read.
            void ConvertFromVersion(int32_t storedVersion)
            {
                // The steps build on each other, so version 1 data passes through both. This one
                // overwrites m_LoopTime and therefore has to run after the flags are read.
                if (storedVersion <= 1)
                    m_LoopTime = m_LoopBlend;
                // Slot 199 takes 196 and so on down to slot 51, which takes 48; the old entries
                // 197 to 199 drop out. Going upwards would read slots already overwritten and
                // repeat the same three entries through the array.
                if (storedVersion <= 2)
                {
                    // Three curve slots were inserted at 48: entries move up from the highest down.
                    for (int i = kClipMuscleIndexCount - 1; i >= 51; --i)
                        m_IndexArray[i] = m_IndexArray[i - 3];
                }
            }
        };
    }
}
