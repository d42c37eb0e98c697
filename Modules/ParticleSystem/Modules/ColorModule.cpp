#include "Modules/ParticleSystem/Modules/ColorModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Modules/ParticleSystem/Modules/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystemEmitParams.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"

namespace
{
    inline uint8_t LerpChannel8(uint8_t lo, uint8_t hi, int m)
    {
        // Arithmetic shift: floor division by 256 also for negative differences.
        return static_cast<uint8_t>(int(lo) + ((m * (int(hi) - int(lo)) + 128) >> 8));
    }

    inline ColorRGBA32 LerpColor8(ColorRGBA32 lo, ColorRGBA32 hi, int m)
    {
        return ColorRGBA32(LerpChannel8(lo.r, hi.r, m), LerpChannel8(lo.g, hi.g, m), LerpChannel8(lo.b, hi.b, m),
            LerpChannel8(lo.a, hi.a, m));
    }

    // c * s / 255 rounded to nearest.
    inline uint8_t MulChannelRounded(uint8_t c, uint8_t s)
    {
        const uint32_t x = uint32_t(c) * uint32_t(s) + 128u;
        return static_cast<uint8_t>((x + (x >> 8)) >> 8);
    }

    inline ColorRGBA32 MulColorRounded(ColorRGBA32 c, ColorRGBA32 s)
    {
        return ColorRGBA32(MulChannelRounded(c.r, s.r), MulChannelRounded(c.g, s.g), MulChannelRounded(c.b, s.b),
            MulChannelRounded(c.a, s.a));
    }

    const ColorRGBA32 kWhite32(255, 255, 255, 255);

    // Interpolates the lookup colours of the segment each time falls in.
    void EvaluateLookupBlend4(const OptimizedGradient& g, const float t[4], ColorRGBA32 out[4])
    {
        out[0] = out[1] = out[2] = out[3] = kWhite32;
        int k = g.count < 2 ? 1 : g.count;
        if (g.count >= 2)
            for (int i = 1; i < g.count; ++i)
                if (t[0] <= g.times[i] || t[1] <= g.times[i] || t[2] <= g.times[i] || t[3] <= g.times[i])
                {
                    k = i;
                    break;
                }
        bool finished[4] = {false, false, false, false};
        for (; k < g.count; ++k)
        {
            for (int lane = 0; lane < 4; ++lane)
            {
                if (finished[lane])
                    continue;
                // Lanes past this segment's end get a weight above 255 here and a later segment's
                // colour afterwards; the weight is capped so the product stays in range.
                const float f = std::clamp(t[lane] - g.times[k - 1], 0.0f, 1.0f) * g.rcpIntervals[k];
                const int m = static_cast<int>(std::min(f, 1.0f) * 255.0f);
                out[lane] = LerpColor8(g.colors[k - 1], g.colors[k], m);
            }
            bool all = true;
            for (int lane = 0; lane < 4; ++lane)
            {
                finished[lane] = finished[lane] || g.times[k] > t[lane];
                all = all && finished[lane];
            }
            if (all)
                break;
        }
    }

    // Takes the colour of the first lookup time above each time, or the last one.
    void EvaluateLookupFixed4(const OptimizedGradient& g, const float t[4], ColorRGBA32 out[4])
    {
        out[0] = out[1] = out[2] = out[3] = kWhite32;
        int k = g.count;
        for (int i = 0; i < g.count; ++i)
            if (t[0] <= g.times[i] || t[1] <= g.times[i] || t[2] <= g.times[i] || t[3] <= g.times[i])
            {
                k = i;
                break;
            }
        bool finished[4] = {false, false, false, false};
        for (; k < g.count; ++k)
        {
            bool all = true;
            for (int lane = 0; lane < 4; ++lane)
            {
                if (!finished[lane])
                    out[lane] = g.colors[k];
                finished[lane] = finished[lane] || g.times[k] > t[lane];
                all = all && finished[lane];
            }
            if (all)
                break;
        }
    }

    typedef void (*LookupEvaluator)(const OptimizedGradient&, const float*, ColorRGBA32*);

    inline LookupEvaluator PickLookup(const Gradient* gradient)
    {
        return gradient && gradient->GetMode() != 0 ? &EvaluateLookupFixed4 : &EvaluateLookupBlend4;
    }

    // Multiplies every particle's colour by the gradient at the times times(j, t) gives the group at
    // j, with the random factors of the stream at offset.
    template<class Times>
    void MultiplyByGradient(const MinMaxGradient& gradient, const ParticleSystemParticles& ps, ColorRGBA32* colors,
        uint32_t offset, Times&& times)
    {
        auto multiplyGroups = [&](auto&& shade) {
            const size_t count = ps.array_size();
            for (size_t j = 0; j < count; j += 4)
            {
                float t[4], r[4];
                times(j, t);
                for (int lane = 0; lane < 4; ++lane)
                    r[lane] = SeededRandom01(ps.randomSeed.data()[j + lane], offset);
                ColorRGBA32 s[4];
                shade(t, r, s);
                for (int lane = 0; lane < 4; ++lane)
                    colors[j + lane] = MulColorRounded(colors[j + lane], s[lane]);
            }
        };
        OptimizedGradient blocks[2];
        std::memset(static_cast<void*>(blocks), 0, sizeof(blocks));
        gradient.BuildOptimizedGradients(blocks[0], blocks[1]);
        const OptimizedGradient& maxBlock = blocks[0];
        const OptimizedGradient& minBlock = blocks[1];
        switch (gradient.minMaxState)
        {
            case kMMGColor:
            {
                const ColorRGBA32 c = PackParticleColor(gradient.maxColor);
                multiplyGroups([c](const float*, const float*, ColorRGBA32* s) { s[0] = s[1] = s[2] = s[3] = c; });
                break;
            }
            case kMMGGradient:
            {
                const LookupEvaluator evaluate = PickLookup(gradient.maxGradient);
                multiplyGroups([&](const float* t, const float*, ColorRGBA32* s) { evaluate(maxBlock, t, s); });
                break;
            }
            case kMMGRandomBetweenTwoColors:
            {
                const ColorRGBAf lo = gradient.minColor, span = gradient.maxColor - gradient.minColor;
                multiplyGroups([&](const float*, const float* r, ColorRGBA32* s) {
                    for (int lane = 0; lane < 4; ++lane)
                        s[lane] = PackParticleColor(lo + span * r[lane]);
                });
                break;
            }
            case kMMGRandomBetweenTwoGradients:
            {
                const LookupEvaluator evaluateMin = PickLookup(gradient.minGradient);
                const LookupEvaluator evaluateMax = PickLookup(gradient.maxGradient);
                multiplyGroups([&](const float* t, const float* r, ColorRGBA32* s) {
                    ColorRGBA32 lo[4], hi[4];
                    evaluateMin(minBlock, t, lo);
                    evaluateMax(maxBlock, t, hi);
                    for (int lane = 0; lane < 4; ++lane)
                        s[lane] = LerpColor8(lo[lane], hi[lane], static_cast<int>(255.0f * r[lane]));
                });
                break;
            }
            default:
            {
                if (!gradient.maxGradient)
                    break;
                const Gradient& g = *gradient.maxGradient;
                multiplyGroups([&](const float*, const float* r, ColorRGBA32* s) {
                    EvaluateGradient4ToColor32(g, r, s);
                });
                break;
            }
        }
    }
}

void ColorModule::Update(const ParticleSystemParticles& ps, ColorRGBA32* colors) const
{
    const float* age = ps.agePercent.data();
    MultiplyByGradient(gradient, ps, colors, ParticleRandomOffset::kColorOverLifetime, [age](size_t j, float t[4]) {
        for (int lane = 0; lane < 4; ++lane)
            t[lane] = age[j + size_t(lane)] * 0.01f;
    });
}

void ColorBySpeedModule::Update(const ParticleSystemParticles& ps, ColorRGBA32* colors) const
{
    const std::pair<float, float> scaleOffset = CalculateInverseLerpScaleOffset({range.x, range.y});
    MultiplyByGradient(gradient, ps, colors, ParticleRandomOffset::kColorBySpeed,
        [&ps, scaleOffset](size_t j, float t[4]) { NormalizedSpeeds4(ps, j, scaleOffset, t, true); });
}

void ColorBySpeedModule::MultiplyColor(const Particle& record, ColorRGBA32& color) const
{
    const float t = NormalizedRecordSpeed(record, range.x, range.y);
    const float r = SeededRandom01(record.randomSeed, ParticleRandomOffset::kColorBySpeed);
    color = MultiplyColorSingle(color, gradient.Evaluate(t, r));
}

ColorRGBA32 ColorModule::EvaluateSingle(const Particle& record, ColorRGBA32& color) const
{
    const float t = record.startLifetime == 0.0f
        ? 0.0f
        : (record.startLifetime - record.remainingLifetime) / record.startLifetime;
    const float r = SeededRandom01(record.randomSeed, ParticleRandomOffset::kColorOverLifetime);
    const ColorRGBA32 s = gradient.Evaluate(t, r);
    color = MultiplyColorSingle(color, s);
    return s;
}
