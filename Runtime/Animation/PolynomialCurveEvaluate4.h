#pragma once

#include "Runtime/Animation/PolynomialCurve.h"

// Particle curve evaluators: four inputs at once, as the particle update loops use them.
// Plain scalar loops for now; the values are those of the vector forms.

// Curve value. Segment 1 is chosen when min(t, 0.99999) reaches splitTime, and evaluated at t - splitTime.
void EvaluatePolynomialCurve4(const PolynomialCurve& curve, const float t[4], float out[4]);
// Running integral of an Integrate()d curve.
void EvaluateIntegratedPolynomialCurve4(const PolynomialCurve& curve, const float t[4], float out[4]);
// Running double integral of a DoubleIntegrate()d curve.
void EvaluateDoubleIntegratedPolynomialCurve4(const PolynomialCurve& curve, const float t[4], float out[4]);

void EvaluatePolynomialCurve4(const OptimizedPolynomialCurve& curve, const float t[4], float out[4]);
void EvaluateIntegratedPolynomialCurve4(const OptimizedPolynomialCurve& curve, const float t[4], float out[4]);
void EvaluateDoubleIntegratedPolynomialCurve4(const OptimizedPolynomialCurve& curve, const float t[4], float out[4]);
