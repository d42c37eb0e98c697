/*
 * Turns a rotation curve into packed integer and float arrays and builds a curve back from them.
 * Packing reduces key times to hundredths of a second stored as differences, and packs values and
 * slopes separately. Unpacking rebuilds the times first, because that step also sizes the key
 * array the values and slopes are then written into. The round trip is lossy: times are truncated
 * and key weights are not kept.
 */
#include "Modules/Animation/AnimationClip/ClipCurves.h"

#include <algorithm>
#include <cmath>

void CompressedAnimationCurve::PackKeyTimes(PackedBitVectorInt& times,
    const AnimationCurveQuat::KeyframeContainer& keys)
{
    const uint32_t count = uint32_t(keys.size());
    // Starting from 0 means only negative times shift the curve: keys at 1 and 2 stay there, while
    // keys at -0.5 and 1 become 0 and 1.5. The shift is not stored, so unpacking cannot undo it.
    float earliest = 0.0f;
    for (const auto& key : keys)
        earliest = std::min(earliest, key.time);
    dynamic_array<uint32_t> steps(count, kMemTempAlloc);
    uint32_t previous = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Truncated, not rounded; differences of unsorted keys wrap (sorted curves never have them).
        const uint32_t quantized = uint32_t((keys[i].time - earliest) * 100.0f);
        // Times 0, 0.5 and 1.25 quantize to 0, 50 and 125 and are stored as 0, 50 and 75.
        steps[i] = quantized - previous;
        previous = quantized;
    }
    times.Pack(steps.data(), count);
}

void CompressedAnimationCurve::UnpackKeyTimes(const PackedBitVectorInt& times,
    dynamic_array<AnimationCurveQuat::Keyframe>& keys, uint32_t count)
{
    dynamic_array<uint32_t> steps(count, kMemTempAlloc);
    times.Unpack(steps.data(), count);
    keys.resize_initialized(count);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Unsigned addition wraps the same way the subtraction in PackKeyTimes does, so steps 0,
        // 50 and 75 sum back to 0, 50 and 125.
        sum += steps[i];
        keys[i].time = float(double(sum) * 0.01);
    }
}

void CompressedAnimationCurve::FromQuaternionCurve(const QuaternionCurve& source)
{
    const AnimationCurveQuat::KeyframeContainer& keys = source.curve.GetKeys();
    const uint32_t count = uint32_t(keys.size());
    m_Path = source.path;
    m_PreInfinity = source.curve.GetPreInfinityInternal();
    m_PostInfinity = source.curve.GetPostInfinityInternal();
    PackKeyTimes(m_Times, keys);

    dynamic_array<Quaternionf> values(count, kMemTempAlloc);
    dynamic_array<float> slopes(size_t(count) * 8, kMemTempAlloc);
    bool sameSlopes = true;
    for (uint32_t i = 0; i < count; ++i)
    {
        values[i] = keys[i].value;
        const Quaternionf& in = keys[i].inSlope;
        const Quaternionf& out = keys[i].outSlope;
        const float inValues[4] = {in.x, in.y, in.z, in.w};
        const float outValues[4] = {out.x, out.y, out.z, out.w};
        std::copy(inValues, inValues + 4, slopes.data() + size_t(i) * 4);
        // All in slopes come first, then all out slopes: with 3 keys, the out slope of key 1
        // starts at float 16.
        std::copy(outValues, outValues + 4, slopes.data() + (size_t(count) + i) * 4);
        // Compared component by component: a NaN slope keeps both slopes.
        for (int c = 0; c < 4; ++c)
            sameSlopes &= inValues[c] == outValues[c];
    }
    m_Values.Pack(values.data(), count);
    // When every out slope equals its in slope, packing just the first half of the array drops the
    // duplicates.
    m_Slopes.Pack(slopes.data(), count * (sameSlopes ? 4 : 8), 6);
}

void CompressedAnimationCurve::ToQuaternionCurve(QuaternionCurve& target) const
{
    // Keys need a time and a 4-byte value each; counts the data cannot back are cut to it.
    const uint32_t count = std::min({m_Times.m_NumItems, m_Values.m_NumItems, uint32_t(m_Values.m_Data.size() / 4)});
    dynamic_array<AnimationCurveQuat::Keyframe> keys(kMemTempAlloc);
    UnpackKeyTimes(m_Times, keys, count);
    dynamic_array<Quaternionf> values(count, Quaternionf(0, 0, 0, 1), kMemTempAlloc);
    m_Values.Unpack(values.data(), count);
    // The item count alone tells the layouts apart: 3 keys with 24 slopes have their own out
    // slopes, otherwise the in slopes serve as both. The 64-bit product cannot overflow.
    const bool separateOut = uint64_t(m_Slopes.m_NumItems) == uint64_t(count) * 8;
    dynamic_array<float> slopes(size_t(count) * (separateOut ? 8 : 4), kMemTempAlloc);
    m_Slopes.Unpack(slopes.data(), uint32_t(slopes.size()));

    for (uint32_t i = 0; i < count; ++i)
    {
        AnimationCurveQuat::Keyframe& key = keys[i];
        key.value = values[i];
        const float* in = slopes.data() + size_t(i) * 4;
        const float* out = separateOut ? slopes.data() + (size_t(count) + i) * 4 : in;
        key.inSlope = Quaternionf(in[0], in[1], in[2], in[3]);
        key.outSlope = Quaternionf(out[0], out[1], out[2], out[3]);
        // Weights are not part of the packed form, so every key comes back unweighted with default
        // weights.
        key.weightedMode = kNotWeighted;
        key.inWeight = Quaternionf(kDefaultWeight, kDefaultWeight, kDefaultWeight, kDefaultWeight);
        key.outWeight = key.inWeight;
    }
    // Keys stay in stored order: steps of an unsorted source wrap, and their sums give its times back.
    target.curve.AssignKeysInOrder(keys.data(), int(count));
    target.curve.SetPreInfinityInternal(m_PreInfinity);
    target.curve.SetPostInfinityInternal(m_PostInfinity);
    target.path = m_Path;
    target.curve.InvalidateCache();
}
