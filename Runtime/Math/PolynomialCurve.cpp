/*
 * Finds real cubic roots by computing one root in closed form and dividing it out, which leaves a
 * quadratic for the rest. Nearly zero leading coefficients are caught first, so the later
 * divisions by them never see a tiny value. The returned count tells how many entries of roots
 * were written; the others keep their old contents.
 */
#include "Runtime/Math/PolynomialCurve.h"

#include <algorithm>
#include <cmath>

namespace
{
    inline double SignedCubeRoot(double v)
    {
        // std::pow gives NaN for a negative base with a fractional exponent, so the sign is taken
        // out first: -8 becomes -(8^(1/3)) = -2.
        return v < 0.0 ? -std::pow(-v, 1.0 / 3.0) : std::pow(v, 1.0 / 3.0);
    }
}

int SolveCubic(float af, float bf, float cf, float df, float roots[3])
{
    const double a = af, b = bf, c = cf, d = df;
    if (std::fabs(a) < 0.0001)
    {
        if (std::fabs(b) < 0.00001)
        {
            if (std::fabs(c) > 0.00001)
            {
                roots[0] = static_cast<float>(-d / c);
                return 1;
            }
            return 0;
        }
        double disc = c * c - 4.0 * b * d;
        if (disc < 0.0)
            return 0;
        double q = std::sqrt(disc);
        // A double root is written twice and still counts as 2.
        roots[0] = static_cast<float>((-c + q) / (2.0 * b));
        roots[1] = static_cast<float>((-c - q) / (2.0 * b));
        return 2;
    }

    // One real root of the normalised cubic x^3 + B x^2 + C x + D.
    const double B = b / a, C = c / a, D = d / a;
    // Substituting x = t - B/3 gives t^3 + p t + q. For x^3 - 6x^2 + 11x - 6, p = -1 and q = 0, so
    // disc = -1/27 and the trigonometric branch finds 3; deflation leaves x^2 - 3x + 2, which
    // yields 2 and 1.
    const double p = C - B * B / 3.0;
    const double q = 2.0 * B * B * B / 27.0 - B * C / 3.0 + D;
    const double disc = q * q / 4.0 + p * p * p / 27.0;
    double r;
    if (disc > 0.0)
    {
        double s = std::sqrt(disc);
        r = SignedCubeRoot(-q / 2.0 + s) + SignedCubeRoot(-q / 2.0 - s) - B / 3.0;
    }
    else
    {
        // Three real roots (some repeated): take the largest of the trigonometric solutions.
        double rho = std::sqrt(std::max(-p * p * p / 27.0, 0.0));
        if (rho == 0.0)
        {
            // With disc <= 0, p = 0 forces q = 0 as well: a triple root.
            r = -B / 3.0;
        }
        else
        {
            // Rounding can push the ratio just past 1, where acos would return NaN.
            double cosTheta = std::clamp(-q / (2.0 * rho), -1.0, 1.0);
            double theta = std::acos(cosTheta);
            double m = 2.0 * SignedCubeRoot(rho);
            const double kTwoPi = 6.283185307179586;
            r = -HUGE_VAL;
            for (int k = 0; k < 3; ++k)
                r = std::max(r, m * std::cos((theta + kTwoPi * k) / 3.0) - B / 3.0);
        }
    }
    roots[0] = static_cast<float>(r);

    // Deflate to a*x^2 + (a*r + b)*x + (a*r^2 + b*r + c).
    const double qa = a, qb = a * r + b, qc = a * r * r + b * r + c;
    if (std::fabs(qa) < 0.00001)
    {
        if (std::fabs(qb) > 0.00001)
        {
            roots[1] = static_cast<float>(-qc / qb);
            return 2;
        }
        return 1;
    }
    double qdisc = qb * qb - 4.0 * qa * qc;
    if (qdisc < 0.0)
        return 1;
    double sq = std::sqrt(qdisc);
    roots[1] = static_cast<float>((-qb + sq) / (2.0 * qa));
    roots[2] = static_cast<float>((-qb - sq) / (2.0 * qa));
    return 3;
}
