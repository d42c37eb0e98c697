// Arbitrary bytes (NaN, infinities, huge values, odd modes) through curve, polynomial-curve, gradient
// and HTML-colour code. Shared by the fuzz target and the mutation test; crashes and sanitizer
// reports are the failures it looks for.
#pragma once

#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Animation/PolynomialCurve.h"
#include "Runtime/Animation/PolynomialCurveEvaluate4.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/GradientEvaluate4.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace curve_fuzz
{
    // A cursor over bytes it does not own. Reading past the end yields zeros instead of failing,
    // so even an empty input drives Run to its end.
    struct Reader
    {
        const uint8_t* data;
        size_t size;

        uint8_t Byte()
        {
            if (size == 0)
                return 0;
            --size;
            return *data++;
        }
        // With fewer than four bytes left this gives 0 and does not move, so the leftover bytes
        // can still be read by a later Byte().
        float Float()
        {
            float v = 0.0f;
            if (size >= 4)
            {
                // memcpy accepts any alignment and any bit pattern, which is how NaN and infinity
                // get in.
                memcpy(&v, data, 4);
                data += 4;
                size -= 4;
            }
            return v;
        }
    };

    // Counts NaN results instead of adding the values, since one NaN added to sink would swallow
    // everything after it.
    inline void Consume(float v, float& sink)
    {
        // Keeps the evaluations from being optimised away.
        sink += std::isnan(v) ? 1.0f : 0.0f;
    }

    // The order of the reads below is the input format. Moving, adding or dropping one changes
    // what every later byte of a stored input means.
    inline float Run(const uint8_t* data, size_t size)
    {
        float sink = 0.0f;
        {
            // The input has no terminator, so at most 16 bytes are copied and a zero is added for
            // the parser.
            std::vector<char> text(data, data + std::min<size_t>(size, 16));
            text.push_back('\0');
            uint32_t color;
            ParseHtmlColor(text.data(), color);
            sink += static_cast<float>(color & 1u);
        }

        // Starts again at the first byte: the bytes parsed as text above also serve as key count
        // and modes.
        Reader in{data, size};
        const int keyCount = in.Byte() % 10;
        // Signed bytes on purpose: negative modes are fuzzed too.
        const int pre = static_cast<int8_t>(in.Byte());   // NOLINT(bugprone-signed-char-misuse)
        const int post = static_cast<int8_t>(in.Byte());  // NOLINT(bugprone-signed-char-misuse)
        std::vector<Keyframe> keys;
        for (int i = 0; i < keyCount; ++i)
        {
            Keyframe k(in.Float(), in.Float());
            k.inSlope = in.Float();
            k.outSlope = in.Float();
            k.weightedMode = static_cast<int8_t>(in.Byte());  // NOLINT(bugprone-signed-char-misuse)
            k.inWeight = in.Float();
            k.outWeight = in.Float();
            keys.push_back(k);
        }
        AnimationCurve curve;
        curve.SetKeys(keys.data(), keyCount);
        curve.SetPreInfinityInternal(pre);
        curve.SetPostInfinityInternal(post);

        // Kept across all eight times, so a later time may meet a segment stored for an earlier
        // one.
        AnimationCurve::Cache external;
        for (int i = 0; i < 8; ++i)
        {
            const float t = in.Float();
            Consume(curve.Evaluate(t), sink);
            Consume(curve.Evaluate(t, &external), sink);
            Consume(curve.EvaluateClamp(t), sink);
            Consume(curve.EvaluateWithoutCache(t), sink);
        }

        const std::pair<float, float> range = curve.GetRange();
        // 0 to 60 samples a second, zero included.
        const float rate = static_cast<float>(in.Byte() % 61);
        // Baking is tried only when the range is finite and within 10,000 seconds of zero. When it
        // is skipped, the float inside is not read, and the fields that follow start four bytes
        // earlier.
        if (keyCount >= 2 && std::isfinite(range.first) && std::isfinite(range.second) &&
            std::fabs(range.first) < 1e4f && std::fabs(range.second) < 1e4f)
        {
            AnimationCurve baked;
            curve.BakeWeightedSegments(baked, rate);
            Consume(baked.Evaluate(in.Float()), sink);
        }

        PolynomialCurve poly;
        // The scale is read whether or not the build succeeds, so the reads after it do not depend
        // on the result.
        if (poly.BuildFromAnimationCurve(curve, in.Float()))
        {
            poly.DoubleIntegrate();
            Consume(poly.FindMinMaxDoubleIntegrated().second, sink);
            Consume(FindMinMaxBySampling(poly).first, sink);
        }
        sink += static_cast<float>(ClassifyOptimizedCurve(curve));
        OptimizedPolynomialCurve optimized;
        // Built whatever the classification above says, so refused curves go through the cutting
        // of surplus segments too.
        optimized.BuildFromAnimationCurve(curve, in.Float());
        optimized.Integrate();
        Consume(optimized.FindMinMaxIntegrated().first, sink);

        curve.AddKey(Keyframe(in.Float(), in.Float()));
        curve.RemoveInvalidKeys();
        Consume(curve.Evaluate(in.Float()), sink);
        curve.ScaleTime(in.Float());
        curve.SetAllLinearTangents();
        Consume(curve.EvaluateWithoutCache(in.Float()), sink);

        Gradient gradient;
        GradientColorKey colors[10];
        GradientAlphaKey alphas[10];
        for (int i = 0; i < 10; ++i)
        {
            colors[i] = {ColorRGBAf(in.Float(), in.Float(), in.Float(), in.Float()), in.Float()};
            alphas[i] = {in.Float(), in.Float()};
        }
        // The remainder by 11 gives 0 to 10, which never exceeds the ten array entries.
        gradient.SetColorKeys(colors, in.Byte() % 11);
        gradient.SetAlphaKeys(alphas, in.Byte() % 11);
        gradient.SetMode(in.Byte() & 1);
        // A byte divisible by three asks for 200 keys more than are set. An exhausted input reads
        // 0 and so takes this path.
        gradient.SetNumColorKeys(gradient.GetNumColorKeys() + (in.Byte() % 3 == 0 ? 200 : 0));
        OptimizedGradient baked;
        gradient.Bake(baked);
        sink += static_cast<float>(baked.count);
        return sink;
    }
}
