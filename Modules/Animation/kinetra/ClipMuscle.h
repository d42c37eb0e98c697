// The compiled clip: human pose, root-motion frames, loop settings and the streamed, dense and
// constant curve data, as one kinetra blob. Streamed transfers read new arrays from the kinetra
// allocator set as the transfer's user data.
#pragma once

#include <algorithm>
#include <cstdint>

#include "Modules/Animation/kinetra/Blob.h"
#include "Modules/Animation/kinetra/BlobTransfer.h"

namespace kinetra
{
    namespace transfer_detail
    {
        // A fixed-capacity array: a count, then that many elements. Writers give the capacity;
        // a reader keeps at most the capacity and skips the surplus elements.
        template<class T, size_t N, class TransferFunction>
        void TransferStaticArray(T (&array)[N], TransferFunction& transfer)
        {
            int32_t count = int32_t(N);
            if constexpr (TransferFunction::kIsReading)
            {
                count = transfer.ReadCount(StoredSize<T>());
                const int32_t kept = std::min<int32_t>(count, int32_t(N));
                for (int32_t i = 0; i < kept; ++i)
                    TransferElement(array[i], transfer);
                T surplus{};
                for (int32_t i = kept; i < count; ++i)
                    TransferElement(surplus, transfer);
            }
            else
            {
                transfer.TransferBasicData(count);
                for (T& element : array)
                    TransferElement(element, transfer);
            }
        }

        template<class T, class TransferFunction>
        void TransferInline(T& value, TransferFunction& transfer)
        {
            TransferElement(value, transfer);
        }
    }

    namespace human
    {
        constexpr int kLastGoal = 4;
        constexpr int kLastDoF = 55;
        constexpr int kLastTDoF = 21;
        constexpr int kHandDoF = 20;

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
                TransferInline(m_X, transfer);
                transfer.TransferBasicData(m_WeightT);
                transfer.TransferBasicData(m_WeightR);
                TransferInline(m_HintT, transfer);
                transfer.TransferBasicData(m_HintWeightT);
            }
        };

        struct HandPose
        {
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
                TransferInline(m_GrabX, transfer);
                TransferStaticArray(m_DoFArray, transfer);
                transfer.TransferBasicData(m_Override);
                transfer.TransferBasicData(m_CloseOpen);
                transfer.TransferBasicData(m_InOut);
                transfer.TransferBasicData(m_Grab);
            }
        };

        struct HumanPose
        {
            xform m_RootX = IdentityXform();
            float3 m_LookAtPosition = Float3(0, 0, 0);
            float4 m_LookAtWeight = Float4(0, 0, 0, 0);
            HumanGoal m_GoalArray[kLastGoal];
            HandPose m_LeftHandPose;
            HandPose m_RightHandPose;
            float m_DoFArray[kLastDoF] = {};
            float3 m_TDoFArray[kLastTDoF] = {};

            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                using namespace transfer_detail;
                TransferInline(m_RootX, transfer);
                TransferInline(m_LookAtPosition, transfer);
                TransferInline(m_LookAtWeight, transfer);
                TransferStaticArray(m_GoalArray, transfer);
                m_LeftHandPose.Transfer(transfer);
                m_RightHandPose.Transfer(transfer);
                TransferStaticArray(m_DoFArray, transfer);
                TransferStaticArray(m_TDoFArray, transfer);
            }
        };
    }

    namespace human
    {
        // Data from before the pose held 21 translation DoFs: storedCount entries were read; the
        // rest are cleared and the old slots move to their current places.
        inline void ConvertTDoFArrayFromVersion1(HumanPose& pose, int32_t storedCount)
        {
            if (storedCount > kLastTDoF - 1)
                return;
            for (int32_t i = std::max(storedCount, 0); i < kLastTDoF; ++i)
                pose.m_TDoFArray[i] = Float3(0, 0, 0);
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
            BlobArray<uint32_t> data;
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
            int32_t m_FrameCount = 0;
            uint32_t m_CurveCount = 0;
            float m_SampleRate = 0.0f;
            float m_BeginTime = 0.0f;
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

        struct ConstantClip
        {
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
            ConstantClip m_ConstantClip;

            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                m_StreamedClip.Transfer(transfer);
                m_DenseClip.Transfer(transfer);
                m_ConstantClip.Transfer(transfer);
            }
        };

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

            human::HumanPose m_DeltaPose;
            xform m_StartX = IdentityXform();
            xform m_StopX = IdentityXform();
            xform m_LeftFootStartX = IdentityXform();
            xform m_RightFootStartX = IdentityXform();
            float3 m_AverageSpeed = Float3(0, 0, 0);
            OffsetPtr<Clip> m_Clip;
            float m_StartTime = 0.0f;
            float m_StopTime = 1.0f;
            float m_OrientationOffsetY = 0.0f;
            float m_Level = 0.0f;
            float m_CycleOffset = 0.0f;
            float m_AverageAngularSpeed = 0.0f;
            int32_t m_IndexArray[kClipMuscleIndexCount];
            BlobArray<ValueDelta> m_ValueArrayDelta;
            BlobArray<float> m_ValueArrayReferencePose;
            bool m_Mirror = false;
            bool m_LoopTime = false;
            bool m_LoopBlend = false;
            bool m_LoopBlendOrientation = false;
            bool m_LoopBlendPositionY = false;
            bool m_LoopBlendPositionXZ = false;
            bool m_StartAtOrigin = true;
            bool m_KeepOriginalOrientation = false;
            bool m_KeepOriginalPositionY = true;
            bool m_KeepOriginalPositionXZ = false;
            bool m_HeightFromFeet = false;

            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                using namespace transfer_detail;
                transfer.SetVersion(3);
                m_DeltaPose.Transfer(transfer);
                TransferInline(m_StartX, transfer);
                TransferInline(m_StopX, transfer);
                TransferInline(m_LeftFootStartX, transfer);
                TransferInline(m_RightFootStartX, transfer);
                TransferInline(m_AverageSpeed, transfer);
                if constexpr (!TransferFunction::kIsReading)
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
                TransferStaticArray(m_IndexArray, transfer);
                transfer.Transfer(m_ValueArrayDelta, "m_ValueArrayDelta");
                transfer.Transfer(m_ValueArrayReferencePose, "m_ValueArrayReferencePose");
                bool* flags[] = {&m_Mirror, &m_LoopTime, &m_LoopBlend, &m_LoopBlendOrientation, &m_LoopBlendPositionY,
                    &m_LoopBlendPositionXZ, &m_StartAtOrigin, &m_KeepOriginalOrientation, &m_KeepOriginalPositionY,
                    &m_KeepOriginalPositionXZ, &m_HeightFromFeet};
                for (bool* flag : flags)
                    TransferElement(*flag, transfer);
                transfer.Align();
            }

            // Conversions of data stored with an older version, applied after its fields are read.
            void ConvertFromVersion(int32_t storedVersion)
            {
                if (storedVersion <= 1)
                    m_LoopTime = m_LoopBlend;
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
