#pragma once

#include "Runtime/Math/Gradient.h"

// Gradient evaluators of the particle loops: four times at once. Plain scalar loops for now.
// Float results are channel-separated: out[0..3] red, out[4..7] green, out[8..11] blue, out[12..15] alpha.

// Interpolates between the keys around each time; kinds with fewer than two keys stay 1.
void EvaluateGradientBlend4(const Gradient& gradient, const float t[4], float out[16]);
// Each time takes the key at or after it.
void EvaluateGradientFixed4(const Gradient& gradient, const float t[4], float out[16]);

void EvaluateGradientBlend4ToColor32(const Gradient& gradient, const float t[4], ColorRGBA32 out[4]);
void EvaluateGradientFixed4ToColor32(const Gradient& gradient, const float t[4], ColorRGBA32 out[4]);
// Fixed when the gradient's mode is non-zero, else blend.
void EvaluateGradient4ToColor32(const Gradient& gradient, const float t[4], ColorRGBA32 out[4]);
