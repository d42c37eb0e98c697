#pragma once

// Real roots of a*x^3 + b*x^2 + c*x + d = 0, in double precision. Writes up to three roots and
// returns how many (0..3). Near-zero leading coefficients fall back to the quadratic and linear forms.
int SolveCubic(float a, float b, float c, float d, float roots[3]);
