/*
 * Turns keyed curves into one packed stream of polynomial segments. The Add functions append one
 * key per curve component and segment to the builder in whatever order they are called;
 * BuildStreamedClip then sorts the keys by time and writes keys of equal time as one frame. The
 * stream is copied into memory from the given allocator, so the builder can be destroyed once the
 * clip is built.
 */
#include "Modules/Animation/StreamedClipBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
    // The most negative finite float stands in for minus infinity, so a key placed here sorts
    // ahead of those at any later time.
    constexpr float kStreamLowestTime = -std::numeric_limits<float>::max();

    void AddStreamedKey(StreamedClipBuilder& builder, float time, uint32_t curveIndex, float c0, float c1, float c2,
        float c3)
    {
        builder.keys.push_back(StreamedKey{time, curveIndex, {c0, c1, c2, c3}});
    }

    // Lets the component code index a vector or quaternion as an array starting at x. It relies on
    // the components being consecutive floats; the overload below covers plain floats.
    template<class T>
    const float* SlotValues(const T& value)
    {
        return &value.x;
    }
    inline const float* SlotValues(const float& value)
    {
        return &value;
    }

    // Leading, segment and trailing keys of a curve of `count` components, one slot per component.
    template<class T>
    void AddComponentCurves(StreamedClipBuilder& builder, uint32_t first, const AnimationCurveTpl<T>& curve, int count)
    {
        const int keyCount = curve.GetKeyCount();
        // Zero upper coefficients reduce the polynomial to c3, so the value holds until the slot's
        // next key.
        const auto constant = [&](float time, const T& value) {
            for (int j = 0; j < count; ++j)
                AddStreamedKey(builder, time, first + uint32_t(j), 0.0f, 0.0f, 0.0f, SlotValues(value)[j]);
        };
        // If the first key is already at the lowest time, its own segment or the trailing key
        // covers it, and a leading key would duplicate that time.
        if (curve.GetKey(0).time != kStreamLowestTime)
            constant(kStreamLowestTime, curve.GetKey(0).value);
        typename AnimationCurveTpl<T>::Cache cache;
        // n keys give n - 1 segments. A Vector3 curve with 3 keys, the first at time 0, adds 1
        // leading, 2 segment and 1 trailing key for each of 3 components, 12 in all. A curve with
        // one key skips the loop.
        for (int i = 0; i + 1 < keyCount; ++i)
        {
            curve.CalculateCacheData(cache, i, i + 1, 0.0f);
            for (int j = 0; j < count; ++j)
                AddStreamedKey(builder, curve.GetKey(i).time, first + uint32_t(j), SlotValues(cache.coeff[0])[j],
                    SlotValues(cache.coeff[1])[j], SlotValues(cache.coeff[2])[j], SlotValues(cache.coeff[3])[j]);
        }
        // Ends the last cubic at its end time; without this key the polynomial would run on past
        // the curve.
        constant(curve.GetKey(keyCount - 1).time, curve.GetKey(keyCount - 1).value);
    }

    void AppendStreamWord(dynamic_array<uint8_t>& bytes, const void* word)
    {
        const size_t at = bytes.size();
        bytes.resize_uninitialized(at + 4);
        std::memcpy(&bytes[at], word, 4);
    }
}

StreamedClipBuilder* CreateStreamedClipBuilder(int32_t curveCount, uint32_t keyReserve)
{
    StreamedClipBuilder* builder = LUDEX_NEW(StreamedClipBuilder, kMemTempAlloc)();
    builder->curveCount = curveCount;
    if (keyReserve != 0)
        builder->keys.reserve(keyReserve);
    return builder;
}

void DestroyStreamedClipBuilder(StreamedClipBuilder* builder)
{
    LUDEX_DELETE(builder, kMemTempAlloc);
}

void AddDiscreteCurve(StreamedClipBuilder& builder, uint32_t curveIndex, const float* times, const int32_t* values,
    int32_t count)
{
    // times[0] is not read: the first value starts at the lowest time whatever its own time is.
    for (int32_t i = 0; i < count; ++i)
        AddStreamedKey(builder, i == 0 ? kStreamLowestTime : times[i], curveIndex, 0.0f, 0.0f, 0.0f, float(values[i]));
}

void AddCurve(StreamedClipBuilder& builder, uint32_t curveIndex, const AnimationCurve& curve)
{
    AddComponentCurves(builder, curveIndex, curve, 1);
}

void AddVector3Curve(StreamedClipBuilder& builder, uint32_t firstCurveIndex, const AnimationCurveTpl<Vector3f>& curve)
{
    AddComponentCurves(builder, firstCurveIndex, curve, 3);
}

void AddQuaternionCurve(StreamedClipBuilder& builder, uint32_t firstCurveIndex,
    const AnimationCurveTpl<Quaternionf>& curve)
{
    AddComponentCurves(builder, firstCurveIndex, curve, 4);
}

void BuildStreamedClip(StreamedClipBuilder& builder, kinetra::clip::StreamedClip& streamedClip,
    RuntimeBaseAllocator& allocator)
{
    dynamic_array<StreamedKey>& keys = builder.keys;
    // Stable, so keys of one slot at one time keep the order they were added in; a time that is not
    // a number sorts last, so the order stays a strict one whatever the keys.
    std::stable_sort(keys.begin(), keys.end(), [](const StreamedKey& a, const StreamedKey& b) {
        const bool aNumber = !std::isnan(a.time), bNumber = !std::isnan(b.time);
        if (aNumber != bNumber)
            return aNumber;
        if (aNumber && a.time != b.time)
            return a.time < b.time;
        return int32_t(a.curveIndex) < int32_t(b.curveIndex);
    });

    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    // A key alone in its frame is the largest case: time, count, slot and 4 coefficients make 7
    // words, or 28 bytes. Keys sharing a frame need less, and the extra 28 cover the 8-byte end
    // frame.
    bytes.reserve(28 * keys.size() + 28);
    for (size_t run = 0; run < keys.size();)
    {
        size_t end = run + 1;
        // Times must be exactly equal to share a frame. A NaN differs even from itself, so such a
        // key forms a frame of its own.
        while (end < keys.size() && keys[end].time == keys[run].time)
            ++end;
        const uint32_t runLength = uint32_t(end - run);
        AppendStreamWord(bytes, &keys[run].time);
        AppendStreamWord(bytes, &runLength);
        // Advances run to end, which is also the step of the outer loop. A frame of two keys takes
        // 2 + 2 * 5 = 12 words.
        for (; run < end; ++run)
        {
            AppendStreamWord(bytes, &keys[run].curveIndex);
            for (const float& coefficient : keys[run].coeff)
                AppendStreamWord(bytes, &coefficient);
        }
    }
    // The stream ends with a frame at infinity that holds no keys, later than any finite time. It
    // is written even when there are no keys, so the stream has at least 2 words.
    const float infinity = std::numeric_limits<float>::infinity();
    const uint32_t none = 0;
    AppendStreamWord(bytes, &infinity);
    AppendStreamWord(bytes, &none);

    const uint32_t wordCount = uint32_t(bytes.size() / 4);
    // The size is in bytes here, while the clip's count is in 32-bit words. The memory comes from
    // the caller's allocator and does not depend on the builder.
    uint32_t* words = static_cast<uint32_t*>(allocator.Allocate(bytes.size(), 4));
    std::memset(words, 0, bytes.size());
    streamedClip.data.count = wordCount;
    streamedClip.data.data.Set(words);
    std::memcpy(words, bytes.data(), bytes.size());
    streamedClip.curveCount = uint32_t(builder.curveCount);
}
