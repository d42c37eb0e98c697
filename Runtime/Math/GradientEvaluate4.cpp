/*
 * Evaluates a gradient at four times at once, in blend or fixed mode. The public functions all
 * lead to one shared routine, which fills the output with 1 and then runs the key search twice:
 * over r, g, b with the colour times and over a with the alpha times. The variants for byte
 * colours evaluate into a channel-separated buffer first and then regroup it by lane.
 */
#include "Runtime/Math/GradientEvaluate4.h"

#include <algorithm>
#include <cmath>

namespace
{
    // One kind of key (colour channels or alpha) over the four lanes.
    // channels: which of r, g, b, a this kind writes; out is channel-separated.
    void EvaluateKind(const Gradient& gradient, const uint16_t* keyTimes, int keyCount, int firstChannel,
        int channelCount, bool fixed, const float t[4], float out[16])
    {
        keyCount = std::min(keyCount, static_cast<int>(Gradient::kMaxKeys));
        if (keyCount < 2)
            return;

        // Clamping to the first and last key time holds the end values outside the keys and, with
        // sorted times, lets the last key finish each lane. A NaN time becomes the first key time,
        // since fmax returns its other argument.
        const float first = keyTimes[0];
        const float last = keyTimes[keyCount - 1];
        float lane[4];
        for (int i = 0; i < 4; ++i)
            lane[i] = std::fmin(std::fmax(t[i] * 65535.0f, first), last);

        // Start at the first key that not every lane lies beyond.
        int k = fixed ? 0 : 1;
        while (k < keyCount - 1 && lane[0] > keyTimes[k] && lane[1] > keyTimes[k] && lane[2] > keyTimes[k] &&
            lane[3] > keyTimes[k])
            ++k;

        bool done[4] = {false, false, false, false};
        // Unfinished lanes are written at each key and overwritten at the next, until the lane's
        // time is at or before the key. Blend mode starts at key 1 because it reads key k - 1.
        for (; k < keyCount && !(done[0] && done[1] && done[2] && done[3]); ++k)
        {
            const ColorRGBAf& key = gradient.GetKey(k);
            for (int i = 0; i < 4; ++i)
            {
                if (done[i])
                    continue;
                for (int c = firstChannel; c < firstChannel + channelCount; ++c)
                {
                    if (fixed)
                    {
                        out[c * 4 + i] = key[c];
                    }
                    else
                    {
                        const ColorRGBAf& prev = gradient.GetKey(k - 1);
                        // Keys with equal times would otherwise divide by zero.
                        const float span = std::max(
                            static_cast<float>(keyTimes[k]) - static_cast<float>(keyTimes[k - 1]), 1e-6f);
                        // With keys at 0 and 65535, t = 0.25 gives lane 16383.75 and f = 0.25. A
                        // lane beyond this key is capped at 1 until a later key replaces the
                        // value.
                        const float f = std::min((lane[i] - keyTimes[k - 1]) / span, 1.0f);
                        out[c * 4 + i] = prev[c] + f * (key[c] - prev[c]);
                    }
                }
            }
            for (int i = 0; i < 4; ++i)
            {
                if (lane[i] <= keyTimes[k])
                    done[i] = true;
            }
        }
    }

    void Evaluate4(const Gradient& gradient, bool fixed, const float t[4], float out[16])
    {
        std::fill(out, out + 16, 1.0f);
        uint16_t colorTimes[Gradient::kMaxKeys], alphaTimes[Gradient::kMaxKeys];
        for (int i = 0; i < Gradient::kMaxKeys; ++i)
        {
            colorTimes[i] = gradient.GetColorTime(i);
            alphaTimes[i] = gradient.GetAlphaTime(i);
        }
        EvaluateKind(gradient, colorTimes, gradient.GetNumColorKeys(), 0, 3, fixed, t, out);
        EvaluateKind(gradient, alphaTimes, gradient.GetNumAlphaKeys(), 3, 1, fixed, t, out);
    }

    void Pack(const float channels[16], ColorRGBA32 out[4])
    {
        // Lane 2, for example, collects elements 2, 6, 10 and 14.
        for (int i = 0; i < 4; ++i)
            out[i] = ColorRGBAf(channels[i], channels[4 + i], channels[8 + i], channels[12 + i]).ToColorRGBA32();
    }
}

void EvaluateGradientBlend4(const Gradient& gradient, const float t[4], float out[16])
{
    Evaluate4(gradient, false, t, out);
}

void EvaluateGradientFixed4(const Gradient& gradient, const float t[4], float out[16])
{
    Evaluate4(gradient, true, t, out);
}

void EvaluateGradientBlend4ToColor32(const Gradient& gradient, const float t[4], ColorRGBA32 out[4])
{
    float channels[16];
    Evaluate4(gradient, false, t, channels);
    Pack(channels, out);
}

void EvaluateGradientFixed4ToColor32(const Gradient& gradient, const float t[4], ColorRGBA32 out[4])
{
    float channels[16];
    Evaluate4(gradient, true, t, channels);
    Pack(channels, out);
}

void EvaluateGradient4ToColor32(const Gradient& gradient, const float t[4], ColorRGBA32 out[4])
{
    if (gradient.GetMode() != 0)
        EvaluateGradientFixed4ToColor32(gradient, t, out);
    else
        EvaluateGradientBlend4ToColor32(gradient, t, out);
}
