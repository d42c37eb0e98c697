// Emission settings: rates over time and distance and up to eight bursts.
#pragma once

#include <algorithm>

#include "Modules/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/Math/Random/rand.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

// Turns rates into whole counts: the fraction left over is carried into the next count.
struct ParticleSystemEmissionState
{
    // 1 / the particles (with fraction) of the last rate count, or 1 when that was below 0.0001.
    float spacing = 1.0f;
    float carry = 0.0f;
    Rand random;
};

class ParticleSystemEmissionBurst : public IParticleSystemProperties
{
public:
    LUDEX_DECLARE_SERIALIZE(ParticleSystemEmissionBurst)

    explicit ParticleSystemEmissionBurst(MemLabelId label = kMemParticles) : countCurve(label) { ResetDefaults(); }

    void ResetDefaults() override
    {
        time = 0.0f;
        countCurve.Reset(kMMCScalar, 30.0f);
        cycleCount = 1;
        repeatInterval = 0.01f;
        probability = 1.0f;
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        using namespace particle_serialize;
        transfer.SetVersion(2);
        transfer.Transfer(time, "time");
        bool converted = false;
        if constexpr (kIsSafeRead<TransferFunction>)
        {
            // Version 1 stored a count range.
            if (transfer.IsOldVersion(1))
            {
                uint32_t minCount = 30, maxCount = 30;
                transfer.Transfer(minCount, "minCount");
                transfer.Transfer(maxCount, "maxCount");
                SetCountRange(countCurve, float(minCount), float(maxCount));
                converted = true;
            }
        }
        if (!converted)
            TransferMinMaxCurve(transfer, countCurve, "countCurve");
        transfer.Transfer(cycleCount, "cycleCount");
        transfer.Transfer(repeatInterval, "repeatInterval");
        transfer.Transfer(probability, "probability");
        Clamp();
    }

    void Clamp()
    {
        using namespace particle_serialize;
        time = AtLeast(time, 0.0f);
        countCurve.scalar = AtLeast(countCurve.scalar, 0.0f);
        countCurve.minScalar = AtLeast(countCurve.minScalar, 0.0f);
        countCurve.RebuildPolynomial();
        cycleCount = std::max(cycleCount, 0);
        repeatInterval = AtLeast(repeatInterval, 0.0001f);
        probability = ClampFloat(probability, 0.0f, 1.0f);
    }

    // Equal ends give a constant, different ones two constants.
    static void SetCountRange(MinMaxCurve& curve, float minCount, float maxCount)
    {
        if (minCount == maxCount)
            curve.Reset(kMMCScalar, minCount);
        else
        {
            curve.Reset(kMMCTwoConstants, maxCount);
            curve.minScalar = minCount;
            curve.RebuildPolynomial();
        }
    }

    float time;
    MinMaxCurve countCurve;
    int32_t cycleCount;
    float repeatInterval;
    float probability;
};

class ParticleSystemEmissionData : public IParticleSystemProperties
{
public:
    enum
    {
        kMaxNumBursts = 8
    };

    explicit ParticleSystemEmissionData(MemLabelId label)
        : rateOverTime(label)
        , rateOverDistance(label)
        , bursts{ParticleSystemEmissionBurst(label), ParticleSystemEmissionBurst(label),
              ParticleSystemEmissionBurst(label), ParticleSystemEmissionBurst(label),
              ParticleSystemEmissionBurst(label), ParticleSystemEmissionBurst(label),
              ParticleSystemEmissionBurst(label), ParticleSystemEmissionBurst(label)}
    {
        ResetDefaults();
    }

    void ResetDefaults() override
    {
        rateOverTime.Reset(kMMCScalar, 10.0f);
        rateOverDistance.Reset(kMMCScalar, 0.0f);
        burstCount = 0;
        for (ParticleSystemEmissionBurst& burst : bursts)
            burst.ResetDefaults();
    }

    MinMaxCurve rateOverTime;
    MinMaxCurve rateOverDistance;
    int32_t burstCount;
    ParticleSystemEmissionBurst bursts[kMaxNumBursts];
};

class EmissionModule : public ParticleSystemModule
{
public:
    LUDEX_DECLARE_SERIALIZE(EmissionModule)

    explicit EmissionModule(MemLabelId inLabel) : label(inLabel), data(inLabel) { ResetDefaults(); }

    void ResetDefaults() override
    {
        enabled = true;
        data.ResetDefaults();
    }

    // Every burst slot, used or not, fires within one loop of lengthInSec and repeats at most every
    // 0.01 s.
    void CheckConsistency(float lengthInSec)
    {
        for (ParticleSystemEmissionBurst& burst : data.bursts)
        {
            burst.time = std::min(burst.time, lengthInSec);
            if (!(burst.time >= 0.0f))
                burst.time = 0.0f;
            if (!(burst.repeatInterval >= 0.01f))
                burst.repeatInterval = 0.01f;
        }
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        using namespace particle_serialize;
        transfer.SetVersion(4);
        TransferModuleBase(transfer);
        if constexpr (kIsSafeRead<TransferFunction>)
        {
            if (transfer.IsOldVersion(3))
            {
                TransferOlderData(transfer);
                return;
            }
        }
        TransferMinMaxCurveClamped(transfer, data.rateOverTime, "rateOverTime", 0.0f, 10000000.0f);
        TransferMinMaxCurveClamped(transfer, data.rateOverDistance, "rateOverDistance", 0.0f, 10000000.0f);
        transfer.Transfer(data.burstCount, "m_BurstCount");
        data.burstCount = ClampInt(data.burstCount, 0, ParticleSystemEmissionData::kMaxNumBursts);
        transfer.Align();

        // The stored array holds the bursts in use; on reading its length decides how many slots are
        // filled, and elements past the eighth are dropped.
        dynamic_array<ParticleSystemEmissionBurst> stored(kMemTempAlloc);
        for (int i = 0; i < data.burstCount; ++i)
            stored.push_back(data.bursts[i]);
        transfer.Transfer(stored, "m_Bursts");
        transfer.Align();
        if constexpr (TransferFunction::kIsReading)
        {
            const size_t count = std::min<size_t>(stored.size(), ParticleSystemEmissionData::kMaxNumBursts);
            for (size_t i = 0; i < count; ++i)
                data.bursts[i] = stored[i];
            data.burstCount = static_cast<int32_t>(count);
        }
        else
        {
            for (int i = 0; i < data.burstCount; ++i)
                data.bursts[i].Clamp();
        }
        for (int i = data.burstCount; i < ParticleSystemEmissionData::kMaxNumBursts; ++i)
            data.bursts[i].countCurve.Reset(kMMCScalar, 1.0f);
    }

    MemLabelId label;
    ParticleSystemEmissionData data;

private:
    // Module versions up to 3, read by name: one rate with its kind (up to 2) and four bursts kept
    // as count, maximum count and time fields.
    template<class TransferFunction>
    void TransferOlderData(TransferFunction& transfer)
    {
        using namespace particle_serialize;
        static const char* const kCount[4] = {"cnt0", "cnt1", "cnt2", "cnt3"};
        static const char* const kCountMax[4] = {"cntmax0", "cntmax1", "cntmax2", "cntmax3"};
        static const char* const kTime[4] = {"time0", "time1", "time2", "time3"};
        bool distanceKind = false;
        if (transfer.IsOldVersion(2))
        {
            int32_t type = 0;
            MinMaxCurve rate(label);
            rate = data.rateOverTime;
            transfer.Transfer(type, "m_Type");
            TransferMinMaxCurveClamped(transfer, rate, "rate", 0.0f, 10000000.0f);
            distanceKind = type != 0;
            if (distanceKind)
            {
                data.rateOverDistance = rate;
                data.rateOverTime.Reset(kMMCScalar, 0.0f);
            }
            else
            {
                data.rateOverTime = rate;
                data.rateOverDistance.Reset(kMMCScalar, 0.0f);
            }
        }
        else
        {
            TransferMinMaxCurveClamped(transfer, data.rateOverTime, "rateOverTime", 0.0f, 10000000.0f);
            TransferMinMaxCurveClamped(transfer, data.rateOverDistance, "rateOverDistance", 0.0f, 10000000.0f);
        }
        transfer.Transfer(data.burstCount, "m_BurstCount");
        for (int k = 0; k < 4; ++k)
        {
            int32_t count = 0, countMax = 0;
            float time = 0.0f;
            transfer.Transfer(count, kCount[k]);
            transfer.Transfer(time, kTime[k]);
            ParticleSystemEmissionBurst& burst = data.bursts[k];
            if (transfer.IsOldVersion(1))
                burst.countCurve.Reset(kMMCScalar, float(count));
            else
            {
                countMax = count;
                transfer.Transfer(countMax, kCountMax[k]);
                ParticleSystemEmissionBurst::SetCountRange(burst.countCurve, float(count), float(countMax));
            }
            burst.time = AtLeast(time, 0.0f);
            burst.Clamp();
        }
        // A rate over distance had no bursts.
        if (distanceKind)
            data.burstCount = 0;
        data.burstCount = ClampInt(data.burstCount, 0, 4);
        for (int i = data.burstCount; i < ParticleSystemEmissionData::kMaxNumBursts; ++i)
            data.bursts[i].countCurve.Reset(kMMCScalar, 1.0f);
    }
};

// Particles due from the rate over time and the bursts for the playback span t0..t1 (t1 < t0 when
// the span wraps past the loop end); rateCount receives the rate part.
int EmitOverTime(ParticleSystemEmissionState& state, int& rateCount, const ParticleSystemEmissionData& data, float t0,
    float t1, float length);
// Particles due from the rate over distance for a step of dt ending at playback time t.
int EmitOverDistance(ParticleSystemEmissionState& state, const ParticleSystemEmissionData& data,
    const Vector3f& emitterVelocity, float t, float dt, float length);
int CountBurstsInWindow(ParticleSystemEmissionState& state, const ParticleSystemEmissionData& data, bool repeats,
    float length, float from, float to);
// One firing of one burst at normalised time u, its probability included.
int EvaluateBurstCount(ParticleSystemEmissionState& state, const ParticleSystemEmissionBurst& burst, float u);
