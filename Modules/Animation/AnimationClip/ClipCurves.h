// The typed curve records of an animation clip and the compressed form of a rotation curve.
#pragma once

#include "Modules/Animation/AnimationClip/PackedBitVector.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Serialize/TransferFunctions/AnimationCurveTransfer.h"

struct ClassDescriptor;

namespace clip_curve_detail
{
    constexpr uint32_t kListFlags = 0x1;
}

template<class T>
struct ClipVectorCurve
{
    AnimationCurveTpl<T> curve{kMemAnimation};
    core::string path;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(path, "path");
        transfer.Align();
    }
};

struct QuaternionCurve : ClipVectorCurve<Quaternionf>
{
    LUDEX_DECLARE_SERIALIZE(QuaternionCurve)
};

struct Vector3Curve : ClipVectorCurve<Vector3f>
{
    LUDEX_DECLARE_SERIALIZE(Vector3Curve)
};

struct FloatCurve
{
    LUDEX_DECLARE_SERIALIZE(FloatCurve)

    AnimationCurve curve{kMemAnimation};
    core::string attribute;
    core::string path;
    const ClassDescriptor* classID = nullptr;
    PPtr<MonoScript> script;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(attribute, "attribute");
        transfer.Align();
        transfer.Transfer(path, "path");
        transfer.Align();
        transfer.Transfer(classID, "classID");
        transfer.Transfer(script, "script");
    }
};

struct PPtrKeyframe
{
    LUDEX_DECLARE_SERIALIZE(PPtrKeyframe)

    float time = 0.0f;
    PPtr<Object> value;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
    }
};

struct PPtrCurve
{
    LUDEX_DECLARE_SERIALIZE(PPtrCurve)

    dynamic_array<PPtrKeyframe> curve{kMemAnimation};
    core::string attribute;
    core::string path;
    const ClassDescriptor* classID = nullptr;
    PPtr<MonoScript> script;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve", clip_curve_detail::kListFlags);
        transfer.Align();
        transfer.Transfer(attribute, "attribute");
        transfer.Align();
        transfer.Transfer(path, "path");
        transfer.Align();
        transfer.Transfer(classID, "classID");
        transfer.Transfer(script, "script");
    }
};

template<>
struct SerializeTraits<PPtrKeyframe>
{
    static const char* GetTypeString() { return "PPtrKeyframe"; }
    static constexpr size_t kMinimumStoredSize = 16;
    static constexpr bool kTransfersMembers = true;

    template<class TransferFunction>
    static void Transfer(PPtrKeyframe& key, TransferFunction& transfer)
    {
        key.Transfer(transfer);
    }
};

struct CompressedAnimationCurve
{
    LUDEX_DECLARE_SERIALIZE(CompressedAnimationCurve)

    core::string m_Path;
    PackedBitVectorInt m_Times;
    PackedBitVectorQuaternion m_Values;
    PackedBitVectorFloat m_Slopes;
    int32_t m_PreInfinity = kInternalWrapModeClamp;
    int32_t m_PostInfinity = kInternalWrapModeClamp;

    // Key times in hundredths of a second (a curve starting before 0 is moved to start at 0),
    // values packed in 32 bits, slopes in 6 bits: the in-slopes only when every key's in-slope
    // equals its out-slope, else all in-slopes followed by all out-slopes.
    void FromQuaternionCurve(const QuaternionCurve& source);
    // Weights become 1/3 and weighted modes 0; the rotation order is left as it was. The key count
    // is cut to the number of values the data holds.
    void ToQuaternionCurve(QuaternionCurve& target) const;

    // Time steps in hundredths from min(0, earliest key time), truncated.
    static void PackKeyTimes(PackedBitVectorInt& times, const AnimationCurveQuat::KeyframeContainer& keys);
    // Sizes keys to count and sets their times from the running sum of the steps.
    static void UnpackKeyTimes(const PackedBitVectorInt& times, dynamic_array<AnimationCurveQuat::Keyframe>& keys,
        uint32_t count);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Path, "m_Path");
        transfer.Align();
        transfer.Transfer(m_Times, "m_Times");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Slopes, "m_Slopes");
        transfer.Transfer(m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(m_PostInfinity, "m_PostInfinity");
    }
};
