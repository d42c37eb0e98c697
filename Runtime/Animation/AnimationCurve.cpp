/*
 * Evaluates, edits and bakes keyframed curves of float, vector and rotation values. Evaluate
 * answers from a cached polynomial when the time lies in its window; otherwise EvaluateSlow
 * applies the wrap mode, finds the segment and refills the cache. Segments with weights have no
 * such polynomial in time, so they go through EvaluateWithoutCache and SegmentValue on each call.
 * The segment search relies on keys sorted by time, and edits to the keys reset both of the
 * curve's caches. CurveValue lets the same component loops serve all three value types.
 */
#include "Runtime/Animation/AnimationCurve.h"

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Positive infinity has two jobs: as a slope it marks a stepped segment, and as a cache start
    // time it marks an empty cache.
    const float kCurveInfinity = std::numeric_limits<float>::infinity();

    // Component access for the three value kinds.
    template<class T>
    struct CurveValue;

    template<>
    struct CurveValue<float>
    {
        static const int kCount = 1;
        // A stepped tangent holds each component by itself.
        static const bool kStepWholeValue = false;
        static float* Ptr(float& v) { return &v; }
        static const float* Ptr(const float& v) { return &v; }
    };

    // Ptr hands out the address of x and callers index from it, so the components must lie
    // contiguously in memory, in order.
    template<>
    struct CurveValue<Vector3f>
    {
        static const int kCount = 3;
        static const bool kStepWholeValue = false;
        static float* Ptr(Vector3f& v) { return &v.x; }
        static const float* Ptr(const Vector3f& v) { return &v.x; }
    };

    template<>
    struct CurveValue<Quaternionf>
    {
        static const int kCount = 4;
        // Any stepped component makes the whole rotation segment constant.
        static const bool kStepWholeValue = true;
        static float* Ptr(Quaternionf& v) { return &v.x; }
        static const float* Ptr(const Quaternionf& v) { return &v.x; }
    };

    template<class T>
    T Splat(float f)
    {
        T v;
        float* p = CurveValue<T>::Ptr(v);
        for (int i = 0; i < CurveValue<T>::kCount; ++i)
            p[i] = f;
        return v;
    }

    // Exact comparison: 0 and -0 are equal, while a NaN component makes a value unequal even to
    // itself.
    template<class T>
    bool ValuesEqual(const T& a, const T& b)
    {
        const float* pa = CurveValue<T>::Ptr(a);
        const float* pb = CurveValue<T>::Ptr(b);
        for (int i = 0; i < CurveValue<T>::kCount; ++i)
        {
            if (!(pa[i] == pb[i]))
                return false;
        }
        return true;
    }

    // Matches positive infinity only; negative infinity and NaN do not count as a step.
    template<class T>
    bool AnyInfinite(const T& v)
    {
        const float* p = CurveValue<T>::Ptr(v);
        for (int i = 0; i < CurveValue<T>::kCount; ++i)
        {
            if (p[i] == kCurveInfinity)
                return true;
        }
        return false;
    }

    template<class T>
    bool AllFinite(const T& v)
    {
        const float* p = CurveValue<T>::Ptr(v);
        for (int i = 0; i < CurveValue<T>::kCount; ++i)
        {
            if (!std::isfinite(p[i]))
                return false;
        }
        return true;
    }

    // Works through log and exp, so the sign is split off first because the log of a negative
    // number is NaN. Zero still gives 0, as log(0) is -infinity and exp of that is 0.
    inline double CubeRoot(double v)
    {
        if (v < 0.0)
            return -std::exp(std::log(-v) / 3.0);
        return std::exp(std::log(v) / 3.0);
    }

    // The parameter u in [0, 1] with X(u) = s, X the cubic Bezier with control values 0, p1, p2, 1.
    float BezierParameterForTime(float s, float p1, float p2)
    {
        // Power form of the Bezier: a3*u^3 + a2*u^2 + a1*u = s. The coefficients sum to 1, so that
        // X(1) = 1. Control values 1/3 and 2/3 give a3 = 0, a2 = 0 and a1 = 1, hence u = s.
        const float a3 = 3.0f * p1 - 3.0f * p2 + 1.0f;
        const float a2 = 3.0f * p2 - 6.0f * p1;
        const float a1 = 3.0f * p1;
        // Used when no root lies in [0, 1], for instance when rounding puts the root for s = 0
        // slightly below 0; the nearer end of the segment is taken.
        const float fallback = s < 0.5f ? 0.0f : 1.0f;
        auto inside = [](float u) { return u >= 0.0f && u <= 1.0f; };

        // Near zero a3 would blow up the divisions below, so the equation is then solved as a
        // quadratic or a linear one.
        if (std::fabs(a3) > 0.001f)
        {
            // Substituting u = g + y removes the squared term and leaves y^3 + 3*p*y - 2*x = 0.
            // The sign of d then tells one real root (Cardano's formula) from three.
            const float g = -a2 / (3.0f * a3);
            const float x = g * g * g + (a1 * a2 + 3.0f * a3 * s) / (6.0f * a3 * a3);
            const float p = a1 / (3.0f * a3) - g * g;
            const float d = x * x + p * p * p;
            if (d >= 0.0f)
            {
                const float root = std::sqrt(d);
                const float u = g + static_cast<float>(CubeRoot(x + root)) + static_cast<float>(CubeRoot(x - root));
                return inside(u) ? u : fallback;
            }
            // Three real roots: r is 2*sqrt(-p), since x*x - d equals -p^3, and the roots are
            // cosines a third of a turn apart (2.0943952 is 2*pi/3). The first one inside [0, 1]
            // is used.
            const float theta = std::atan2(std::sqrt(-d), x);
            const float r = 2.0f * static_cast<float>(CubeRoot(std::sqrt(x * x - d)));
            const float candidates[3] = {
                g + r * std::cos(theta / 3.0f),
                g + r * std::cos(theta / 3.0f + 2.0943952f),
                g + r * std::cos(theta / 3.0f - 2.0943952f),
            };
            for (float u : candidates)
            {
                if (inside(u))
                    return u;
            }
            return fallback;
        }
        if (std::fabs(a2) > 0.001f)
        {
            // A negative discriminant makes q NaN; both range tests then fail and the fallback is
            // returned.
            const float q = std::sqrt(a1 * a1 + 4.0f * a2 * s);
            const float u0 = (-a1 - q) / (2.0f * a2);
            if (inside(u0))
                return u0;
            const float u1 = (q - a1) / (2.0f * a2);
            if (inside(u1))
                return u1;
            return fallback;
        }
        // With a3 and a2 both near 0, a1 must be near 1 because the three sum to 1. Getting past
        // this test therefore takes a NaN input, which ends as 0.
        if (std::fabs(a1) > 0.001f)
            return s / a1;
        return 0.0f;
    }

    // A segment uses only the out side of its left key and the in side of its right key; the other
    // weight bits of the two keys belong to the neighbouring segments.
    inline bool IsWeightedSegment(int32_t lhsMode, int32_t rhsMode)
    {
        return (lhsMode & kOutWeighted) != 0 || (rhsMode & kInWeighted) != 0;
    }

    // Segment value between two keys at time t (Hermite, weighted Bezier or stepped).
    template<class T>
    T SegmentValue(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, float t)
    {
        typedef CurveValue<T> CV;
        const float dt = rhs.time - lhs.time;
        // Both indices are the same when the time is at or past the last key, so dt is 0 here;
        // returning early avoids dividing by it.
        if (dt == 0.0f)
            return lhs.value;
        if (CV::kStepWholeValue && (AnyInfinite(lhs.outSlope) || AnyInfinite(rhs.inSlope)))
            return lhs.value;

        const float s = (t - lhs.time) / dt;
        const bool lhsOutWeighted = (lhs.weightedMode & kOutWeighted) != 0;
        const bool rhsInWeighted = (rhs.weightedMode & kInWeighted) != 0;
        const bool weighted = lhsOutWeighted || rhsInWeighted;

        T result = lhs.value;
        float* out = CV::Ptr(result);
        const float* v0 = CV::Ptr(lhs.value);
        const float* v1 = CV::Ptr(rhs.value);
        const float* m0 = CV::Ptr(lhs.outSlope);
        const float* m1 = CV::Ptr(rhs.inSlope);
        const float* w0s = CV::Ptr(lhs.outWeight);
        const float* w1s = CV::Ptr(rhs.inWeight);
        for (int i = 0; i < CV::kCount; ++i)
        {
            // Stepped: an infinite tangent holds the left value (checked first so no inf reaches the sums).
            if (m0[i] == kCurveInfinity || m1[i] == kCurveInfinity)
            {
                out[i] = v0[i];
                continue;
            }
            if (weighted)
            {
                // Weights are fractions of the segment's duration. The side without an explicit
                // weight gets 1/3, at which the Bezier control value v0 + dt*m0/3 matches the
                // Hermite form, so two default weights would reproduce the unweighted curve.
                const float w0 = lhsOutWeighted ? w0s[i] : kDefaultWeight;
                const float w1 = rhsInWeighted ? w1s[i] : kDefaultWeight;
                // Solved for each component, as their weights can differ. Time runs through
                // control values w0 and 1 - w1, and the u found there is then applied to the
                // value's own Bezier.
                const float u = BezierParameterForTime(s, w0, 1.0f - w1);
                const float iu = 1.0f - u;
                const float c1 = v0[i] + w0 * dt * m0[i];
                const float c2 = v1[i] - w1 * dt * m1[i];
                out[i] = iu * iu * iu * v0[i] + 3.0f * u * iu * iu * c1 + 3.0f * u * u * iu * c2 + u * u * u * v1[i];
            }
            else
            {
                // Hermite basis. Halfway (s = 0.5) the factors are 0.5 for each value, 0.125*dt
                // for the left slope and -0.125*dt for the right one, so values 0 and 10 with flat
                // slopes give 5.
                const float s2 = s * s;
                const float s3 = s2 * s;
                out[i] = (2.0f * s3 - 3.0f * s2 + 1.0f) * v0[i] + (s3 - 2.0f * s2 + s) * dt * m0[i] +
                    (-2.0f * s3 + 3.0f * s2) * v1[i] + (s3 - s2) * dt * m1[i];
            }
        }
        return result;
    }

    // Orders by time with NaN last, so sorting stays well defined for any input.
    template<class K>
    bool KeyTimeLess(const K& a, const K& b)
    {
        return a.time < b.time || (!std::isnan(a.time) && std::isnan(b.time));
    }
}

template<class T>
KeyframeTpl<T>::KeyframeTpl()
    : time(0.0f)
    , value(Splat<T>(0.0f))
    , inSlope(Splat<T>(0.0f))
    , outSlope(Splat<T>(0.0f))
    , weightedMode(kNotWeighted)
    , inWeight(Splat<T>(kDefaultWeight))
    , outWeight(Splat<T>(kDefaultWeight))
{
}

template<class T>
KeyframeTpl<T>::KeyframeTpl(float inTime, const T& inValue)
    : time(inTime)
    , value(inValue)
    , inSlope(Splat<T>(0.0f))
    , outSlope(Splat<T>(0.0f))
    , weightedMode(kNotWeighted)
    , inWeight(Splat<T>(kDefaultWeight))
    , outWeight(Splat<T>(kDefaultWeight))
{
}

// With both bounds at +infinity the window test fails for any time, including +infinity itself,
// because time < timeEnd cannot hold. Index 0 remains usable as a search hint.
template<class T>
void AnimationCurveTpl<T>::Cache::Invalidate()
{
    index = 0;
    time = kCurveInfinity;
    timeEnd = kCurveInfinity;
    for (T& c : coeff)
        c = Splat<T>(0.0f);
}

template<class T>
AnimationCurveTpl<T>::AnimationCurveTpl(MemLabelId label)
    : m_Curve(label), m_PreInfinity(kInternalWrapModeClamp), m_PostInfinity(kInternalWrapModeClamp), m_RotationOrder(4)
{
}

// Resets only the curve's own two caches. A cache passed in by a caller keeps its old segment, so
// its owner has to invalidate it after an edit to the curve.
template<class T>
void AnimationCurveTpl<T>::InvalidateCache()
{
    m_Cache.Invalidate();
    m_ClampCache.Invalidate();
}

// Horner evaluation in d, the distance from the window's start. That start includes any repeat
// offset, so time is passed unwrapped. The header specialises this method for float; a change here
// must be made there too.
template<class T>
T AnimationCurveTpl<T>::EvaluateCache(const Cache& cache, float time)
{
    typedef CurveValue<T> CV;
    const float d = time - cache.time;
    T result;
    float* out = CV::Ptr(result);
    const float* a = CV::Ptr(cache.coeff[0]);
    const float* b = CV::Ptr(cache.coeff[1]);
    const float* c = CV::Ptr(cache.coeff[2]);
    const float* k = CV::Ptr(cache.coeff[3]);
    for (int i = 0; i < CV::kCount; ++i)
        out[i] = k[i] + d * (c[i] + d * (b[i] + d * a[i]));
    return result;
}

// The header holds a float specialisation with the same steps, so the two must be kept alike. A
// single key is answered before the cache is looked at, whatever the wrap modes.
template<class T>
T AnimationCurveTpl<T>::Evaluate(float time, Cache* cache)
{
    Cache& c = cache ? *cache : m_Cache;
    if (m_Curve.size() == 1)
        return m_Curve[0].value;
    if (time >= c.time && time < c.timeEnd)
        return EvaluateCache(c, time);
    return EvaluateSlow(time, c);
}

// Stores a flat segment: only the constant term is set, so each time in [start, end) evaluates to
// the value.
template<class T>
void AnimationCurveTpl<T>::SetConstantCache(Cache& cache, int index, float start, float end, const T& value)
{
    cache.index = index;
    cache.time = start;
    cache.timeEnd = end;
    cache.coeff[0] = cache.coeff[1] = cache.coeff[2] = Splat<T>(0.0f);
    cache.coeff[3] = value;
}

template<class T>
T AnimationCurveTpl<T>::EvaluateInside(float time, float timeOffset, Cache& cache)
{
    // time - timeOffset is the curve time; the cache covers the segment shifted by the offset.
    const std::pair<int, int> keys = FindIndexForSampling(cache, time - timeOffset);
    const Keyframe& lhs = m_Curve[keys.first];
    const Keyframe& rhs = m_Curve[keys.second];
    // Weighted segments leave the cache as it was. The unshifted time is passed on because
    // EvaluateWithoutCache does its own wrapping.
    if (IsWeightedSegment(lhs.weightedMode, rhs.weightedMode))
        return EvaluateWithoutCache(time);
    CalculateCacheData(cache, keys.first, keys.second, timeOffset);
    return EvaluateCache(cache, time);
}

template<class T>
T AnimationCurveTpl<T>::EvaluateSlow(float time, Cache& cache)
{
    const size_t n = m_Curve.size();
    if (n == 0)
        return Splat<T>(0.0f);
    const float e = m_Curve[0].time;
    const float f = m_Curve[n - 1].time;
    if (!std::isfinite(e) || !std::isfinite(f))
        return Splat<T>(0.0f);

    // Half-open on purpose: a time equal to the last key's belongs to the wrap handling after the
    // keys.
    if (time >= e && time < f)
        return EvaluateInside(time, 0.0f, cache);

    if (time < e)
    {
        if (m_PreInfinity == kInternalWrapModeClamp)
        {
            // The window reaches 1000 units further back so that nearby earlier times also hit the
            // cache. With the first key at 0, a call at -5 caches [-1005, 0); the end is
            // exclusive, leaving the key itself to its segment.
            SetConstantCache(cache, 0, time - 1000.0f, e, m_Curve[0].value);
            return m_Curve[0].value;
        }
        // Ping-pong plays some passes backwards, which the cache cannot hold because it only knows
        // a time offset. The remaining modes are wrapped as repeat by WrapTime, without caching.
        if (m_PreInfinity != kInternalWrapModeRepeat)
            return EvaluateWithoutCache(time);
        // All keys at one time: nothing to repeat, the curve is constant before it.
        if (!(f > e))
            return m_Curve[0].value;
        const float length = f - e;
        // floor also brings times before the curve into range. Keys from 1 to 3 and time -0.5:
        // -1.5 - 2*floor(-0.75) = 0.5, so g = 1.5. The offset time - g = -2 moves the cached
        // segment to where the caller's time is.
        const float g = e + ((time - e) - length * std::floor((time - e) / length));
        return EvaluateInside(time, time - g, cache);
    }

    if (m_PostInfinity == kInternalWrapModeClamp)
    {
        SetConstantCache(cache, static_cast<int>(n - 1), f, kCurveInfinity, m_Curve[n - 1].value);
        return m_Curve[n - 1].value;
    }
    if (m_PostInfinity != kInternalWrapModeRepeat)
        return EvaluateWithoutCache(time);
    if (!(f > e))
        return m_Curve[n - 1].value;
    const float length = f - e;
    float g = e + ((time - e) - length * std::floor((time - e) / length));
    // Rounding at large times can put g slightly outside the keys, so it is pulled back. Time 3 on
    // keys from 1 to 3 gives g = 1, the start of the next pass.
    g = std::min(std::max(g, e), f);
    return EvaluateInside(time, time - g, cache);
}

template<class T>
T AnimationCurveTpl<T>::EvaluateClamp(float time, Cache* cache)
{
    // A cache of its own is needed: the constant windows stored below would give wrong answers to
    // Evaluate on a curve that repeats.
    Cache& c = cache ? *cache : m_ClampCache;
    const size_t n = m_Curve.size();
    if (n == 1)
        return m_Curve[0].value;
    if (n == 0)
        return Splat<T>(0.0f);
    if (time >= c.time && time < c.timeEnd)
        return EvaluateCache(c, time);

    const float e = m_Curve[0].time;
    const float f = m_Curve[n - 1].time;
    // As the wrapped evaluations: a key time that is not finite gives 0, never NaN.
    if (!std::isfinite(e) || !std::isfinite(f))
        return Splat<T>(0.0f);
    // Unlike EvaluateSlow, a time equal to the last key's goes on to EvaluateInside, which finds a
    // zero-length segment there and returns the last value.
    if (time > f)
    {
        SetConstantCache(c, static_cast<int>(n - 1), f, kCurveInfinity, m_Curve[n - 1].value);
        return m_Curve[n - 1].value;
    }
    if (time < e)
    {
        SetConstantCache(c, 0, time - 1000.0f, e, m_Curve[0].value);
        return m_Curve[0].value;
    }
    return EvaluateInside(time, 0.0f, c);
}

// Maps a time outside the keys into their range. Needs at least one key, and a length above 0 for
// the looping modes; EvaluateWithoutCache checks both before calling. Times from the first to the
// last key, both included, come back unchanged.
template<class T>
float AnimationCurveTpl<T>::WrapTime(float time) const
{
    const size_t n = m_Curve.size();
    const float e = m_Curve[0].time;
    const float f = m_Curve[n - 1].time;
    int32_t mode;
    if (time < e)
        mode = m_PreInfinity;
    else if (time > f)
        mode = m_PostInfinity;
    else
        return time;

    if (mode == kInternalWrapModeClamp)
        return time < e ? e : f;
    const float c = time - e;
    const float length = f - e;
    // A triangle wave with period 2*length. For keys from 0 to 2, time 3 gives 2 - |3 - 0 - 2| = 1
    // on the way back, and time 5 gives 2 - |5 - 4 - 2| = 1 on the next way forward.
    if (mode == kInternalWrapModePingPong)
        return e + (length - std::fabs(c - 2.0f * length * std::floor(c / (2.0f * length)) - length));
    return e + (c - length * std::floor(c / length));
}

template<class T>
T AnimationCurveTpl<T>::EvaluateWithoutCache(float time) const
{
    const size_t n = m_Curve.size();
    if (n == 0)
        return Splat<T>(0.0f);
    if (n == 1)
        return m_Curve[0].value;
    const float e = m_Curve[0].time;
    const float f = m_Curve[n - 1].time;
    if (!std::isfinite(e) || !std::isfinite(f))
        return Splat<T>(0.0f);
    // All keys at one time: constant, the first value before it and the last from it on.
    if (!(f > e))
        return time < e ? m_Curve[0].value : m_Curve[n - 1].value;

    const float t = WrapTime(time);
    const std::pair<int, int> keys = FindIndexForSampling(m_Cache, t);
    return SegmentValue(m_Curve[keys.first], m_Curve[keys.second], t);
}

// Returns the last key at or before the time and the key after it. Before the first key it gives
// the first pair; at or past the last key both indices are n - 1, which callers treat as a
// zero-length segment.
template<class T>
std::pair<int, int> AnimationCurveTpl<T>::FindIndexForSampling(const Cache& cache, float time) const
{
    const int n = static_cast<int>(m_Curve.size());
    if (n == 0)
        return {0, 0};
    const Keyframe* keys = m_Curve.data();
    int lhs = -1;
    // Playback tends to move to neighbouring segments, so a few keys around the hint are tried
    // before the binary search. With keys at 0, 1, 2 and so on, hint 4 and time 6.5, the loop
    // stops at key 7 and returns (6, 7).
    const int hint = cache.index;
    if (hint >= 0 && hint < n)
    {
        if (time > keys[hint].time)
        {
            for (int k = hint + 1; k <= hint + 3 && k < n; ++k)
            {
                if (keys[k].time > time)
                {
                    lhs = k - 1;
                    break;
                }
            }
        }
        else
        {
            for (int k = hint; k >= hint - 2 && k >= 0; --k)
            {
                if (keys[k].time <= time)
                {
                    lhs = k;
                    break;
                }
            }
        }
    }
    if (lhs < 0)
    {
        const Keyframe* it = std::upper_bound(keys, keys + n, time, [](float t, const Keyframe& k) {
            return t < k.time;
        });
        lhs = std::max(static_cast<int>(it - keys) - 1, 0);
    }
    return {lhs, std::min(lhs + 1, n - 1)};
}

template<class T>
void AnimationCurveTpl<T>::CalculateCacheData(Cache& cache, int lhsIndex, int rhsIndex, float timeOffset) const
{
    typedef CurveValue<T> CV;
    const Keyframe& lhs = m_Curve[lhsIndex];
    const Keyframe& rhs = m_Curve[rhsIndex];
    cache.index = lhsIndex;
    cache.time = lhs.time + timeOffset;
    cache.timeEnd = rhs.time + timeOffset;

    // A segment of zero length holds its left value (its slopes may be anything, even NaN).
    if (!(rhs.time - lhs.time > 0.0f) ||
        (CV::kStepWholeValue && (AnyInfinite(lhs.outSlope) || AnyInfinite(rhs.inSlope))))
    {
        SetConstantCache(cache, lhsIndex, cache.time, cache.timeEnd, lhs.value);
        return;
    }

    // The floor on dt keeps its cube from underflowing to 0 in the divisions below when two keys
    // are extremely close.
    const float dt = std::max(rhs.time - lhs.time, 0.0001f);
    const float* v0 = CV::Ptr(lhs.value);
    const float* v1 = CV::Ptr(rhs.value);
    const float* m0s = CV::Ptr(lhs.outSlope);
    const float* m1s = CV::Ptr(rhs.inSlope);
    float* cubic = CV::Ptr(cache.coeff[0]);
    float* quadratic = CV::Ptr(cache.coeff[1]);
    float* linear = CV::Ptr(cache.coeff[2]);
    float* constant = CV::Ptr(cache.coeff[3]);
    for (int i = 0; i < CV::kCount; ++i)
    {
        const float m0 = m0s[i];
        const float m1 = m1s[i];
        constant[i] = v0[i];
        if (m0 == kCurveInfinity || m1 == kCurveInfinity)
        {
            // A stepped component keeps just its constant term, while the other components of a
            // vector still interpolate.
            cubic[i] = quadratic[i] = linear[i] = 0.0f;
            continue;
        }
        const float dv = v1[i] - v0[i];
        // These make the cubic meet both values and both slopes. Values 0 and 10, flat slopes and
        // dt = 2 give cubic -2.5 and quadratic 7.5; at d = 2 that is -20 + 30 = 10.
        cubic[i] = (m0 * dt + m1 * dt - 2.0f * dv) / (dt * dt * dt);
        quadratic[i] = (3.0f * dv - 2.0f * m0 * dt - m1 * dt) / (dt * dt);
        linear[i] = m0;
    }
}

template<class T>
int AnimationCurveTpl<T>::AddKey(const Keyframe& key)
{
    InvalidateCache();
    Keyframe* it = std::lower_bound(m_Curve.begin(), m_Curve.end(), key.time, [](const Keyframe& k, float t) {
        return k.time < t;
    });
    if (it != m_Curve.end() && it->time == key.time)
        return -1;
    // Taken before the insertion, which may move the storage and leave the iterator dangling.
    const size_t index = static_cast<size_t>(it - m_Curve.begin());
    m_Curve.insert(m_Curve.begin() + index, key);
    return static_cast<int>(index);
}

template<class T>
void AnimationCurveTpl<T>::RemoveInvalidKeys()
{
    Keyframe* out = m_Curve.begin();
    for (Keyframe* it = m_Curve.begin(); it != m_Curve.end(); ++it)
    {
        // Compacts in place, keeping the order. Slopes are not tested, since an infinite one is a
        // legitimate step.
        if (std::isfinite(it->time) && AllFinite(it->value))
            *out++ = *it;
    }
    m_Curve.erase(out, m_Curve.end());
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::SetKeys(const Keyframe* keys, int count)
{
    if (keys == nullptr || count < 0)
        count = 0;
    m_Curve.assign(keys, keys + count);
    // Stable, so keys with equal times stay in the order given. Such duplicates are kept here,
    // whereas AddKey refuses them.
    std::stable_sort(m_Curve.begin(), m_Curve.end(), KeyTimeLess<Keyframe>);
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::RemoveKeys(int first, int end)
{
    const int n = GetKeyCount();
    first = std::clamp(first, 0, n);
    // The end is exclusive and is clamped after first, so a reversed range removes nothing: with 5
    // keys, (3, 1) becomes (3, 3).
    end = std::clamp(end, first, n);
    m_Curve.erase(m_Curve.begin() + first, m_Curve.begin() + end);
    InvalidateCache();
}

template<class T>
KeyframeTpl<T> AnimationCurveTpl<T>::GetKey(int index, bool* outOfRange) const
{
    const bool bad = index < 0 || index >= GetKeyCount();
    if (outOfRange)
        *outOfRange = bad;
    return bad ? Keyframe() : m_Curve[index];
}

template<class T>
std::pair<float, float> AnimationCurveTpl<T>::GetRange() const
{
    if (m_Curve.empty())
        return {kCurveInfinity, -kCurveInfinity};
    return {m_Curve[0].time, m_Curve.back().time};
}

// Slopes are value per time and so shrink as time stretches: with factor 2, a key at 1 with slope
// 3 moves to 2 with slope 1.5. Weights are fractions of a segment and stay. Expects a positive
// factor, as the keys are not sorted again.
template<class T>
void AnimationCurveTpl<T>::ScaleTime(float factor)
{
    typedef CurveValue<T> CV;
    for (Keyframe& k : m_Curve)
    {
        k.time *= factor;
        float* in = CV::Ptr(k.inSlope);
        float* out = CV::Ptr(k.outSlope);
        for (int i = 0; i < CV::kCount; ++i)
        {
            in[i] /= factor;
            out[i] /= factor;
        }
    }
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::SetLinearTangents(int index)
{
    typedef CurveValue<T> CV;
    if (GetKeyCount() < 2 || index < 0 || index + 1 >= GetKeyCount())
        return;
    Keyframe& a = m_Curve[index];
    Keyframe& b = m_Curve[index + 1];
    // The differences in time and in value are both taken left minus right, so the signs cancel:
    // keys (0, 0) and (2, 10) give -10 / -2 = 5.
    const float dt = a.time - b.time;
    const float* va = CV::Ptr(a.value);
    const float* vb = CV::Ptr(b.value);
    float* outA = CV::Ptr(a.outSlope);
    float* inB = CV::Ptr(b.inSlope);
    for (int i = 0; i < CV::kCount; ++i)
    {
        const float slope = (va[i] - vb[i]) / dt;
        outA[i] = slope;
        inB[i] = slope;
    }
    InvalidateCache();
}

// The first key's in slope and the last key's out slope belong to no segment and are left alone.
template<class T>
void AnimationCurveTpl<T>::SetAllLinearTangents()
{
    for (int i = 0; i + 1 < GetKeyCount(); ++i)
        SetLinearTangents(i);
}

// Looks at keys, not segments: a weight on the first key's in side counts here, yet
// BakeWeightedSegments may find no weighted segment and return false.
template<class T>
bool AnimationCurveTpl<T>::HasWeightedKeys() const
{
    if (m_Curve.size() < 2)
        return false;
    for (const Keyframe& k : m_Curve)
    {
        if (k.weightedMode != kNotWeighted)
            return true;
    }
    return false;
}

template<class T>
bool AnimationCurveTpl<T>::BakeWeightedSegments(AnimationCurveTpl& target, float sampleRate)
{
    const int n = GetKeyCount();
    bool baking = false;
    // Built apart and swapped in at the end, so target keeps its keys until then and may even be
    // this curve. It takes target's memory label because the two containers trade contents.
    AnimationCurveTpl baked(target.m_Curve.get_memory_label());
    KeyframeContainer& bakedKeys = baked.m_Curve;

    // Appends a key and joins it to the previous one with straight tangents.
    auto appendLinear = [&baked, &bakedKeys](const Keyframe& key) {
        bakedKeys.push_back(key);
        baked.SetLinearTangents(static_cast<int>(bakedKeys.size()) - 2);
    };

    for (int i = 0; i + 1 < n; ++i)
    {
        const Keyframe lhs = m_Curve[i];
        const Keyframe rhs = m_Curve[i + 1];
        const bool weighted = IsWeightedSegment(lhs.weightedMode, rhs.weightedMode);
        if (!baking)
        {
            if (!weighted)
                continue;
            baking = true;
            // The first weighted segment starts the copy: keys before it are taken over unchanged.
            // Its left key keeps its in slope for the segment before, and appendLinear later
            // replaces the zero out slope.
            bakedKeys.assign(m_Curve.begin(), m_Curve.begin() + i);
            Keyframe start = lhs;
            start.outSlope = Splat<T>(0.0f);
            start.weightedMode = kNotWeighted;
            start.inWeight = start.outWeight = Splat<T>(kDefaultWeight);
            bakedKeys.push_back(start);
        }
        if (!weighted)
        {
            bakedKeys.push_back(rhs);
            continue;
        }
        // Rounds both key times to frames; only frames strictly between them are sampled, as the
        // keys themselves keep their exact times. At rate 60, keys at 0 and 0.1 give frames 0 and
        // 6, so 1 to 5 are sampled.
        const float a = std::floor(lhs.time * sampleRate + 0.5f);
        const float b = std::floor(rhs.time * sampleRate + 0.5f);
        // Keeps the conversion to int64_t in range, whose limit is about 9.22e18; NaN and infinity
        // fail the test too, and the segment becomes one straight line.
        if (std::fabs(a) < 9.0e18f && std::fabs(b) < 9.0e18f)
        {
            // Integer steps: a float counter would stop advancing past 2^24. A segment longer than
            // kMaxSegmentSamples frames is sampled that many times, evenly: a huge range would bake
            // billions of keys.
            constexpr double kMaxSegmentSamples = 4096.0;
            const int64_t first = static_cast<int64_t>(a) + 1;
            const int64_t last = static_cast<int64_t>(b);
            const double span = static_cast<double>(last) - static_cast<double>(first);
            // A span of 10000 frames gives ceil(10000 / 4096) = 3, so every third frame is used,
            // 3334 samples in all.
            const int64_t stride = span > kMaxSegmentSamples
                ? static_cast<int64_t>(std::ceil(span / kMaxSegmentSamples))
                : 1;
            for (int64_t s = first; s < last; s += stride)
            {
                const float time = static_cast<float>(s) / sampleRate;
                appendLinear(Keyframe(time, Evaluate(time)));
            }
        }
        Keyframe end(rhs.time, rhs.value);
        // Carried over for the next segment, which may be an unweighted one that is copied as it
        // stands.
        end.outSlope = rhs.outSlope;
        appendLinear(end);
    }
    if (!baking)
        return false;

    target.m_Curve.swap(bakedKeys);
    target.m_PreInfinity = m_PreInfinity;
    target.m_PostInfinity = m_PostInfinity;
    target.m_RotationOrder = m_RotationOrder;
    target.InvalidateCache();
    return true;
}

// The two numberings overlap with different meanings: 2 is clamp internally but repeat for
// scripts, so a result from here must not be given to the internal setters.
template<class T>
int32_t AnimationCurveTpl<T>::InternalToScriptWrapMode(int32_t mode)
{
    switch (mode)
    {
        case kInternalWrapModePingPong: return 4;
        case kInternalWrapModeRepeat: return 2;
        case kInternalWrapModeClamp: return 8;
        case kInternalWrapModeDefault: return 0;
        default: return 8;
    }
}

// Compares keys and settings but not the caches, so evaluating a curve does not change equality. A
// curve holding a NaN is unequal to itself.
template<class T>
bool AnimationCurveTpl<T>::operator==(const AnimationCurveTpl& other) const
{
    if (m_Curve.size() != other.m_Curve.size() || m_PreInfinity != other.m_PreInfinity ||
        m_PostInfinity != other.m_PostInfinity || m_RotationOrder != other.m_RotationOrder)
        return false;
    for (size_t i = 0; i < m_Curve.size(); ++i)
    {
        const Keyframe& a = m_Curve[i];
        const Keyframe& b = other.m_Curve[i];
        if (!(a.time == b.time) || !ValuesEqual(a.value, b.value) || !ValuesEqual(a.inSlope, b.inSlope) ||
            !ValuesEqual(a.outSlope, b.outSlope) || a.weightedMode != b.weightedMode ||
            !ValuesEqual(a.inWeight, b.inWeight) || !ValuesEqual(a.outWeight, b.outWeight))
            return false;
    }
    return true;
}

// The template bodies are in this file, so a further value type needs its own CurveValue
// specialisation and instantiation lines here.
template struct KeyframeTpl<float>;
template struct KeyframeTpl<Vector3f>;
template struct KeyframeTpl<Quaternionf>;
template class AnimationCurveTpl<float>;
template class AnimationCurveTpl<Vector3f>;
template class AnimationCurveTpl<Quaternionf>;
