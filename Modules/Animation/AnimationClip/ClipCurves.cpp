#include "Modules/Animation/AnimationClip/ClipCurves.h"

#include <algorithm>
#include <cmath>

void CompressedAnimationCurve::CompressQuatCurve(const QuaternionCurve& source)
{
    const AnimationCurveQuat::KeyframeContainer& keys = source.curve.GetKeys();
    const uint32_t count = uint32_t(keys.size());
    m_Path = source.path;
    m_PreInfinity = source.curve.GetPreInfinityInternal();
    m_PostInfinity = source.curve.GetPostInfinityInternal();

    float earliest = 0.0f;
    for (const auto& key : keys)
        earliest = std::min(earliest, key.time);
    dynamic_array<uint32_t> times(count, kMemTempAlloc);
    uint32_t previous = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t quantized = uint32_t((keys[i].time - earliest) * 100.0f);
        // Differences of unsorted keys wrap; sorted curves never have them.
        times[i] = quantized - previous;
        previous = quantized;
    }
    m_Times.Pack(times.data(), count);

    dynamic_array<Quaternionf> values(count, kMemTempAlloc);
    bool nanInSlope = false;
    for (uint32_t i = 0; i < count; ++i)
    {
        values[i] = keys[i].value;
        const Quaternionf& in = keys[i].inSlope;
        nanInSlope |= std::isnan(in.x) || std::isnan(in.y) || std::isnan(in.z) || std::isnan(in.w);
    }
    m_Values.Pack(values.data(), count);

    const uint32_t slopeCount = count * (nanInSlope ? 8 : 4);
    dynamic_array<float> slopes(slopeCount, kMemTempAlloc);
    for (uint32_t i = 0; i < count; ++i)
    {
        const Quaternionf& in = keys[i].inSlope;
        const Quaternionf& out = keys[i].outSlope;
        const float inValues[4] = {in.x, in.y, in.z, in.w};
        const float outValues[4] = {out.x, out.y, out.z, out.w};
        std::copy(inValues, inValues + 4, slopes.data() + i * 4);
        if (nanInSlope)
            std::copy(outValues, outValues + 4, slopes.data() + (count + i) * 4);
    }
    m_Slopes.Pack(slopes.data(), slopeCount, 6);
}

void CompressedAnimationCurve::DecompressQuatCurve(QuaternionCurve& target) const
{
    // Keys need a time and a 4-byte value each; counts the data cannot back are cut to it.
    const uint32_t count = std::min({m_Times.m_NumItems, m_Values.m_NumItems, uint32_t(m_Values.m_Data.size() / 4)});
    dynamic_array<uint32_t> times(count, kMemTempAlloc);
    m_Times.Unpack(times.data(), count);
    dynamic_array<Quaternionf> values(count, Quaternionf(0, 0, 0, 1), kMemTempAlloc);
    m_Values.Unpack(values.data(), count);
    const bool separateOut = uint64_t(m_Slopes.m_NumItems) == uint64_t(count) * 8;
    dynamic_array<float> slopes(size_t(count) * (separateOut ? 8 : 4), kMemTempAlloc);
    m_Slopes.Unpack(slopes.data(), uint32_t(slopes.size()));

    dynamic_array<AnimationCurveQuat::Keyframe> keys(count, kMemTempAlloc);
    uint32_t time = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        time += times[i];
        AnimationCurveQuat::Keyframe& key = keys[i];
        key.time = float(time) * 0.01f;
        key.value = values[i];
        const float* in = slopes.data() + i * 4;
        const float* out = separateOut ? slopes.data() + (count + i) * 4 : in;
        key.inSlope = Quaternionf(in[0], in[1], in[2], in[3]);
        key.outSlope = Quaternionf(out[0], out[1], out[2], out[3]);
        key.weightedMode = kNotWeighted;
        key.inWeight = Quaternionf(kDefaultWeight, kDefaultWeight, kDefaultWeight, kDefaultWeight);
        key.outWeight = key.inWeight;
    }
    target.curve.SetKeys(keys.data(), int(count));
    target.curve.SetPreInfinityInternal(m_PreInfinity);
    target.curve.SetPostInfinityInternal(m_PostInfinity);
    target.path = m_Path;
    target.curve.InvalidateCache();
}
