// Numeric particle settings: a constant, a curve times a scalar, a random value between two curves,
// or a random value between two constants, with the polynomial forms the update loops evaluate.
#pragma once

#include <cstdint>
#include <utility>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Animation/PolynomialCurve.h"

enum MinMaxCurveState : uint16_t
{
    kMMCScalar = 0,
    kMMCCurve = 1,
    kMMCTwoCurves = 2,
    kMMCTwoConstants = 3,
};

// A curve record: the keys and their two-segment form (valid while the owner is polynomial).
struct alignas(16) MinMaxCurveData
{
    PolynomialCurve polynomial;
    AnimationCurve curve;

    explicit MinMaxCurveData(MemLabelId label);
};

class MinMaxCurve
{
public:
    explicit MinMaxCurve(MemLabelId label = kMemParticles);
    MinMaxCurve(const MinMaxCurve& other);
    MinMaxCurve& operator=(const MinMaxCurve& other);
    ~MinMaxCurve();

    void Reset(int mode, float value);
    MinMaxCurveData& GetOrCreateMaxCurve();
    MinMaxCurveData& GetOrCreateMinCurve();
    // Two keys at 0 and 1 of value 1 when |scalar| > 1e-6, else 0.
    void ResetMaxCurve();
    void ResetMinCurve();

    // Whether every curve the mode uses fits the two-segment form; rebuilds those forms.
    bool BuildCurves();
    void RebuildPolynomial() { SetPolynomial(BuildCurves()); }

    bool IsPolynomial() const { return (flags & 1) != 0; }
    void SetPolynomial(bool on) { flags = static_cast<uint8_t>(on ? (flags | 1) : (flags & ~1)); }
    int GetMode() const { return minMaxState; }

    // The setting at input t with random factor r: keys when not polynomial, else the forms (the
    // segment chosen by min(t, 0.99999) and evaluated at t, as the loops do).
    float Evaluate(float t, float r) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "MinMaxCurve"; }

    MemLabelId label;
    uint16_t minMaxState;
    uint8_t flags;
    float minScalar;
    float scalar;
    MinMaxCurveData* minCurve;
    MinMaxCurveData* maxCurve;

private:
    MinMaxCurveData* CreateRecord(const MinMaxCurveData* source) const;
    void FreeRecords();
};

// Clamps both scalars to [lo, hi] and rebuilds the polynomial flag.
void ClampMinMaxCurveScalars(MinMaxCurve& curve, float lo, float hi);

// One particle's random factor in [0, 1] for one setting: one xorshift128 step from (seed + offset).
inline float ParticleRandom(uint32_t seed, uint32_t offset)
{
    const uint32_t x = seed + offset;
    const uint32_t w = x * 1790253981u + 1900727103u;
    const uint32_t s = x ^ (x << 11);
    const uint32_t next = w ^ (w >> 19) ^ s ^ (s >> 8);
    union
    {
        uint32_t bits;
        float value;
    } factor = {0x34000001u};
    return static_cast<float>(next & 0x7FFFFFu) * factor.value;
}

struct DualPolynomialCurve
{
    PolynomialCurve max;
    PolynomialCurve min;

    // Only valid for a polynomial curve.
    void BuildFrom(const MinMaxCurve& curve);
    void Integrate();
    void DoubleIntegrate();
};

struct DualMultiSegmentPolynomialCurve
{
    OptimizedPolynomialCurve max;
    OptimizedPolynomialCurve min;

    void BuildFrom(const MinMaxCurve& curve);
    void Integrate();
    void DoubleIntegrate();
};

// Whether the closed forms can integrate the setting: a constant mode, or curves the multi-segment
// form holds.
bool IsMinMaxCurveIntegrable(const MinMaxCurve& curve);

// Running integrals of a setting over normalised time from 0, for the closed forms: constants
// directly, curves through their two-segment forms when `polynomial`, else their multi-segment forms.
class MinMaxCurveIntegrals
{
public:
    MinMaxCurveIntegrals(const MinMaxCurve& curve, bool polynomial, bool withDoubleIntegral);

    // Per lane, blended between the min and max forms by r: the integral at t, and the double
    // integral into `twice` when built with it.
    void Evaluate(const float t[4], const float r[4], float once[4], float* twice = nullptr) const;

private:
    const MinMaxCurve& m_Curve;
    bool m_Constant;
    bool m_Polynomial;
    DualPolynomialCurve m_Poly;
    DualPolynomialCurve m_PolyTwice;
    DualMultiSegmentPolynomialCurve m_Generic;
    DualMultiSegmentPolynomialCurve m_GenericTwice;
};

// Widens range by the values the keys take (the caller multiplies by the scalar).
void CalculateCurveValueRange(std::pair<float, float>& range, const AnimationCurve& curve);
std::pair<float, float> CalculateMinMaxCurveIntegralRange(const MinMaxCurve& curve);
std::pair<float, float> CalculateMinMaxCurveDoubleIntegralRange(const MinMaxCurve& curve);
// (scale, offset) mapping the range onto [0, 1]; a range not wider than 1e-9 maps everything to 0.
std::pair<float, float> CalculateInverseLerpScaleOffset(std::pair<float, float> range);

// (min, max) of the running integral of an Integrate()d two-segment form over [0, 1], from (0, 0).
std::pair<float, float> FindMinMaxIntegrated(const PolynomialCurve& curve);

// ---- Stored form ----

#include <type_traits>

#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"

class PPtrRemapTransfer;
class SafeBinaryRead;

namespace particle_serialize
{
    // Marks the curve node's children and the gradient's keys.
    constexpr uint32_t kCurveFieldMetaFlags = 1;

    struct StoredKeyframe
    {
        LUDEX_DECLARE_SERIALIZE(Keyframe)
        Keyframe key;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(3);
            transfer.Transfer(key.time, "time");
            transfer.Transfer(key.value, "value");
            transfer.Transfer(key.inSlope, "inSlope");
            transfer.Transfer(key.outSlope, "outSlope");
            transfer.Transfer(key.weightedMode, "weightedMode");
            transfer.Transfer(key.inWeight, "inWeight");
            transfer.Transfer(key.outWeight, "outWeight");
        }
    };

    // An AnimationCurve as the particle settings store it: the keys, then the wrap modes and rotation order.
    struct StoredAnimationCurve
    {
        LUDEX_DECLARE_SERIALIZE(AnimationCurve)
        AnimationCurve& curve;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(2);
            dynamic_array<StoredKeyframe> keys(kMemTempAlloc);
            if constexpr (!TransferFunction::kIsReading)
            {
                keys.resize_initialized(static_cast<size_t>(curve.GetKeyCount()));
                for (int i = 0; i < curve.GetKeyCount(); ++i)
                    keys[static_cast<size_t>(i)].key = curve.GetKey(i);
            }
            else
            {
                keys.resize_initialized(static_cast<size_t>(curve.GetKeyCount()));
                for (int i = 0; i < curve.GetKeyCount(); ++i)
                    keys[static_cast<size_t>(i)].key = curve.GetKey(i);
            }
            transfer.Transfer(keys, "m_Curve", kCurveFieldMetaFlags);
            transfer.Align();
            int32_t pre = curve.GetPreInfinityInternal();
            int32_t post = curve.GetPostInfinityInternal();
            int32_t order = curve.GetRotationOrder();
            transfer.Transfer(pre, "m_PreInfinity", kCurveFieldMetaFlags);
            transfer.Transfer(post, "m_PostInfinity", kCurveFieldMetaFlags);
            transfer.Transfer(order, "m_RotationOrder", kCurveFieldMetaFlags);
            if constexpr (TransferFunction::kIsReading)
            {
                static_assert(sizeof(StoredKeyframe) == sizeof(Keyframe));
                dynamic_array<Keyframe> plain(kMemTempAlloc);
                plain.resize_initialized(keys.size());
                for (size_t i = 0; i < keys.size(); ++i)
                    plain[i] = keys[i].key;
                curve.SetKeys(plain.data(), static_cast<int>(plain.size()));
                curve.RemoveInvalidKeys();
                curve.SetPreInfinityInternal(pre);
                curve.SetPostInfinityInternal(post);
                curve.SetRotationOrder(order);
                curve.InvalidateCache();
            }
        }
    };

    // An empty curve: no keys, clamp before and after, rotation order 4.
    inline void MakeEmptyCurve(AnimationCurve& curve)
    {
        curve.SetKeys(nullptr, 0);
        curve.SetPreInfinityInternal(kInternalWrapModeClamp);
        curve.SetPostInfinityInternal(kInternalWrapModeClamp);
        curve.SetRotationOrder(4);
    }

    template<class TransferFunction>
    void TransferCurve(TransferFunction& transfer, AnimationCurve& curve, const char* name)
    {
        StoredAnimationCurve stored{curve};
        transfer.Transfer(stored, name);
    }

    template<class TransferFunction>
    constexpr bool kIsRemap = std::is_same_v<TransferFunction, PPtrRemapTransfer>;
    template<class TransferFunction>
    constexpr bool kIsSafeRead = std::is_same_v<TransferFunction, SafeBinaryRead>;
}

template<class TransferFunction>
void MinMaxCurve::Transfer(TransferFunction& transfer)
{
    using namespace particle_serialize;
    if constexpr (kIsRemap<TransferFunction>)
    {
        if (minMaxState == kMMCCurve || minMaxState == kMMCTwoCurves)
            GetOrCreateMaxCurve();
        if (minMaxState == kMMCTwoCurves)
            GetOrCreateMinCurve();
        return;
    }
    else
    {
        transfer.SetVersion(2);
        transfer.Transfer(minMaxState, "minMaxState");
        transfer.Align();
        transfer.Transfer(scalar, "scalar");
        transfer.Transfer(minScalar, "minScalar");

        const bool usesMax = minMaxState == kMMCCurve || minMaxState == kMMCTwoCurves;
        const bool usesMin = minMaxState == kMMCTwoCurves;
        if constexpr (TransferFunction::kIsReading)
        {
            // Version 1 kept the two constants of mode 3 in the first keys of the curves.
            if constexpr (kIsSafeRead<TransferFunction>)
            {
                if (transfer.IsVersion(1) && minMaxState == kMMCTwoConstants)
                {
                    AnimationCurve temp(label);
                    TransferCurve(transfer, temp, "minCurve");
                    const float storedScalar = scalar;
                    minScalar = temp.GetKeyCount() > 0 ? temp.GetKey(0).value * storedScalar : 0.0f;
                    MakeEmptyCurve(temp);
                    TransferCurve(transfer, temp, "maxCurve");
                    scalar = temp.GetKeyCount() > 0 ? temp.GetKey(0).value * storedScalar : 0.0f;
                    RebuildPolynomial();
                    return;
                }
            }
            if (usesMax)
                TransferCurve(transfer, GetOrCreateMaxCurve().curve, "maxCurve");
            else
            {
                AnimationCurve temp(label);
                MakeEmptyCurve(temp);
                TransferCurve(transfer, temp, "maxCurve");
            }
            if (usesMin)
                TransferCurve(transfer, GetOrCreateMinCurve().curve, "minCurve");
            else
            {
                AnimationCurve temp(label);
                MakeEmptyCurve(temp);
                TransferCurve(transfer, temp, "minCurve");
            }
            RebuildPolynomial();
        }
        else
        {
            AnimationCurve empty(label);
            MakeEmptyCurve(empty);
            TransferCurve(transfer, usesMax && maxCurve ? maxCurve->curve : empty, "maxCurve");
            TransferCurve(transfer, usesMin && minCurve ? minCurve->curve : empty, "minCurve");
        }
    }
}
