#pragma once

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <limits>
#include <utility>

struct Vector3f;
struct Quaternionf;

// Bits of Keyframe::weightedMode.
enum WeightedMode : int32_t
{
    kNotWeighted = 0,
    kInWeighted = 1,
    kOutWeighted = 2,
    kBothWeighted = 3,
};

// Internal wrap modes of m_PreInfinity / m_PostInfinity. Values above 2 behave as repeat.
enum InternalWrapMode : int32_t
{
    kInternalWrapModePingPong = 0,
    kInternalWrapModeRepeat = 1,
    kInternalWrapModeClamp = 2,
    kInternalWrapModeDefault = 3,
};

// The weights of a key without explicit weights: the nearest float to 1/3.
constexpr float kDefaultWeight = 1.0f / 3.0f;

template<class T>
struct KeyframeTpl
{
    float time;
    T value;
    T inSlope;
    T outSlope;
    int32_t weightedMode;
    T inWeight;
    T outWeight;

    KeyframeTpl();
    KeyframeTpl(float inTime, const T& inValue);
};

// A keyframed curve of cubic segments (Hermite, or weighted Bezier where a key asks for weights),
// with a per-curve segment cache and wrap modes before the first and after the last key.
template<class T>
class AnimationCurveTpl
{
public:
    typedef KeyframeTpl<T> Keyframe;
    typedef dynamic_array<Keyframe> KeyframeContainer;

    // The polynomial of the segment last evaluated; invalid while time is +infinity.
    // coeff[0..3]: cubic, quadratic, linear, constant in d = t - time.
    struct Cache
    {
        int32_t index;
        float time;
        float timeEnd;
        T coeff[4];

        Cache() { Invalidate(); }
        void Invalidate();
    };

    explicit AnimationCurveTpl(MemLabelId label = kMemAnimation);

    // Value at the time through the curve's evaluation cache, or through the given one
    // (a curve shared between threads must be evaluated with a cache per caller).
    T Evaluate(float time, Cache* cache = nullptr);
    // Value with constant extension outside the keys whatever the wrap modes, through the clamp cache.
    T EvaluateClamp(float time, Cache* cache = nullptr);
    // Value with the wrap modes applied; reads the evaluation cache's index only as a search hint.
    T EvaluateWithoutCache(float time) const;

    std::pair<int, int> FindIndexForSampling(const Cache& cache, float time) const;
    void CalculateCacheData(Cache& cache, int lhs, int rhs, float timeOffset) const;

    void InvalidateCache();

    // Inserts in time order and returns the index, or -1 when a key with that exact time exists.
    int AddKey(const Keyframe& key);
    void RemoveInvalidKeys();
    // Replaces every key and sorts them by time.
    void SetKeys(const Keyframe* keys, int count);
    // Replaces every key in the order given (a decoded form keeps the order its keys were stored in).
    void AssignKeysInOrder(const Keyframe* keys, int count)
    {
        m_Curve.assign(keys, keys + (keys != nullptr && count > 0 ? count : 0));
        InvalidateCache();
    }
    void RemoveKeys(int first, int end);

    int GetKeyCount() const { return static_cast<int>(m_Curve.size()); }
    const Keyframe& GetKey(int index) const { return m_Curve[index]; }
    // Out of range: a fresh key at time 0 and *outOfRange = true (script callers raise the index exception).
    Keyframe GetKey(int index, bool* outOfRange) const;
    const KeyframeContainer& GetKeys() const { return m_Curve; }

    // (first key time, last key time), or (+infinity, -infinity) without keys.
    std::pair<float, float> GetRange() const;
    void ScaleTime(float factor);
    void SetLinearTangents(int index);
    void SetAllLinearTangents();
    bool HasWeightedKeys() const;
    // Writes into target an equivalent curve without weighted segments, sampled at sampleRate.
    // Returns false (target untouched) when no segment is weighted.
    bool BakeWeightedSegments(AnimationCurveTpl& target, float sampleRate);

    int32_t GetPreInfinityInternal() const { return m_PreInfinity; }
    int32_t GetPostInfinityInternal() const { return m_PostInfinity; }
    void SetPreInfinityInternal(int32_t mode)
    {
        m_PreInfinity = mode;
        InvalidateCache();
    }
    void SetPostInfinityInternal(int32_t mode)
    {
        m_PostInfinity = mode;
        InvalidateCache();
    }
    // Script wrap modes: ping-pong 4, repeat 2, clamp 8, default 0.
    int32_t GetPreInfinity() const { return InternalToScriptWrapMode(m_PreInfinity); }
    int32_t GetPostInfinity() const { return InternalToScriptWrapMode(m_PostInfinity); }
    static int32_t InternalToScriptWrapMode(int32_t mode);

    int32_t GetRotationOrder() const { return m_RotationOrder; }
    void SetRotationOrder(int32_t order) { m_RotationOrder = order; }

    // Defined in Runtime/Serialize/TransferFunctions/AnimationCurveTransfer.h.
    static const char* GetTypeString() { return "AnimationCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    bool operator==(const AnimationCurveTpl& other) const;
    bool operator!=(const AnimationCurveTpl& other) const { return !(*this == other); }

private:
    T EvaluateSlow(float time, Cache& cache);
    T EvaluateInside(float time, float timeOffset, Cache& cache);
    static void SetConstantCache(Cache& cache, int index, float start, float end, const T& value);
    static T EvaluateCache(const Cache& cache, float time);
    float WrapTime(float time) const;

    Cache m_Cache;
    Cache m_ClampCache;
    KeyframeContainer m_Curve;
    int32_t m_PreInfinity;
    int32_t m_PostInfinity;
    int32_t m_RotationOrder;
};

typedef KeyframeTpl<float> Keyframe;
typedef AnimationCurveTpl<float> AnimationCurve;
typedef AnimationCurveTpl<Vector3f> AnimationCurveVec3;
typedef AnimationCurveTpl<Quaternionf> AnimationCurveQuat;

template<>
inline float AnimationCurveTpl<float>::EvaluateCache(const Cache& cache, float time)
{
    float d = time - cache.time;
    return cache.coeff[3] + d * (cache.coeff[2] + d * (cache.coeff[1] + d * cache.coeff[0]));
}

template<>
inline float AnimationCurveTpl<float>::Evaluate(float time, Cache* cache)
{
    Cache& c = cache ? *cache : m_Cache;
    if (m_Curve.size() == 1)
        return m_Curve[0].value;
    // Hot path: the time falls inside the cached segment.
    if (time >= c.time && time < c.timeEnd)
        return EvaluateCache(c, time);
    return EvaluateSlow(time, c);
}
