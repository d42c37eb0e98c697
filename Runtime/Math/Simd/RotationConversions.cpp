/*
 * Converts quaternions to Euler angles with polynomial arctangents, and computes the
 * pseudo-inverse of a 3x3 matrix. The Euler part builds its arcsine and two-argument arctangent on
 * one polynomial and on the refined reciprocal estimates of the float4 header. The pseudo-inverse
 * gathers its rotations as quaternions and turns them into matrices when they are applied. It
 * diagonalises m^T m to get V, triangularises m V to get U, and recombines the two with inverted
 * diagonal entries.
 */
#include "Runtime/Math/Simd/RotationConversions.h"

#include <cmath>

namespace math
{
    namespace
    {
        constexpr float kHalfPi = 1.57079632679489661923f;
        constexpr float kPi = 3.14159265358979323846f;

        // Reciprocal for the arctangent reduction: an infinite argument keeps its raw estimate (0) as a
        // zero argument does, so that an infinite ratio yields pi/2 rather than a NaN.
        inline float ReciprocalForAtan(float v)
        {
            // Refining the estimate for an infinite v would multiply infinity by 0.
            return std::isinf(v) ? 0.0f : rcp(v);
        }

        // atan(t) for t >= 0; minimax polynomial on [0, 1], reflected above 1.
        inline float AtanPositive(float t)
        {
            // Above 1 the identity atan(t) = pi/2 - atan(1/t) brings the argument back into the
            // polynomial's range.
            bool reflect = t > 1.0f;
            float u = reflect ? ReciprocalForAtan(t) : t;
            // The polynomial is odd in u: it is evaluated in u^2 by Horner's rule and multiplied
            // by u at the end.
            float u2 = u * u;
            float p = 0.007862508f;
            p = p * u2 - 0.037013143f;
            p = p * u2 + 0.08387136f;
            p = p * u2 - 0.13487266f;
            p = p * u2 + 0.19881524f;
            p = p * u2 - 0.3332646f;
            p = p * u2 + 0.99999946f;
            float a = u * p;
            return reflect ? kHalfPi - a : a;
        }

        // Works on |n / d| and restores the quadrant afterwards: a negative d reflects the angle
        // to pi - a, then the result takes the sign of n. For n = 1, d = -1 that is pi - pi/4 =
        // 3pi/4. With d = 0 and nonzero n the reciprocal is infinite and the result is +-pi/2.
        inline float Atan2Approx(float n, float d)
        {
            float t = std::fabs(n * rcp(d));
            float a = AtanPositive(t);
            float r = d >= 0.0f ? a : kPi - a;
            return std::copysign(r, n);
        }

        // Uses asin(s) = atan(s / sqrt(1 - s^2)). At s = +-1 the reciprocal root is infinite,
        // which AtanPositive maps to pi/2. The caller must keep |s| <= 1, or the root's argument
        // turns negative.
        inline float AsinApprox(float s)
        {
            float t = std::fabs(s) * rsqrt(1.0f - s * s);
            return std::copysign(AtanPositive(t), s);
        }

        struct Axes
        {
            int first, middle, last;
            float sign;
        };

        // Indexed by order. The sign matches how s is formed in the switch, so a row and its case
        // must change together.
        constexpr Axes kAxes[6] = {
            {0, 1, 2, -1.0f},
            {0, 2, 1, 1.0f},
            {1, 2, 0, -1.0f},
            {1, 0, 2, 1.0f},
            {2, 0, 1, -1.0f},
            {2, 1, 0, 1.0f},
        };
    }

    // Returns radians in x, y, z and 0 in w; an order outside 0..5 gives all zeros. The outer
    // angles come from matrix entries through Atan2Approx, and the middle one from the sine s.
    // Unlike QuaternionToEuler, it puts the whole turn on the first-applied angle at gimbal lock,
    // so the two can return different triples for the same rotation.
    float4 QuaternionToEulerSIMD(const float4& q, int order)
    {
        if (order < 0 || order >= 6)
            return float4(0.0f);

        const float x = q.x, y = q.y, z = q.z, w = q.w;
        const float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
        const float A = ww + xx - yy - zz;
        const float B = ww - xx + yy - zz;
        const float C = ww - xx - yy + zz;

        float s, firstN, firstD, lastN, lastD;
        switch (order)
        {
            case 0:
                s = 2 * (x * z - y * w);
                firstN = 2 * (y * z + x * w);
                firstD = C;
                lastN = 2 * (x * y + z * w);
                lastD = A;
                break;
            case 1:
                s = 2 * (x * y + z * w);
                firstN = 2 * (x * w - y * z);
                firstD = B;
                lastN = 2 * (y * w - x * z);
                lastD = A;
                break;
            case 2:
                s = 2 * (x * y - z * w);
                firstN = 2 * (x * z + y * w);
                firstD = A;
                lastN = 2 * (y * z + x * w);
                lastD = B;
                break;
            case 3:
                s = 2 * (y * z + x * w);
                firstN = 2 * (y * w - x * z);
                firstD = C;
                lastN = 2 * (z * w - x * y);
                lastD = B;
                break;
            case 4:
                s = 2 * (y * z - x * w);
                firstN = 2 * (x * y + z * w);
                firstD = B;
                lastN = 2 * (x * z + y * w);
                lastD = C;
                break;
            default:
                s = 2 * (x * z + y * w);
                firstN = 2 * (z * w - x * y);
                firstD = A;
                lastN = 2 * (x * w - y * z);
                lastD = C;
                break;
        }

        const Axes& axes = kAxes[order];
        float clamped = s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s);
        float4 result(0.0f);
        result[axes.middle] = axes.sign * AsinApprox(clamped);

        // Tests the unclamped s, so a value that rounding pushed beyond 1 also takes the lock
        // branch. The limit corresponds to |s| of about 0.999998.
        if (s * s < 0.99999595f)
        {
            result[axes.first] = Atan2Approx(firstN, firstD);
            result[axes.last] = Atan2Approx(lastN, lastD);
        }
        else
        {
            // Gimbal lock: the first-applied angle takes the whole rotation, 2 * atan2(f, w).
            float f = q[axes.first];
            float g = q[axes.middle];
            float h = q[axes.last];
            float gh = g * g + h * h;
            // The positive factor 4 * gh cancels in the ratio, leaving 2fw / (w^2 - f^2), the
            // tangent of twice atan2(f, w). For a 30 degree first turn with the middle angle at
            // 90, f = 0.183, w = 0.683 and gh = 0.5: the arguments are 0.5 and 0.866, giving 30
            // degrees.
            result[axes.first] = Atan2Approx(8.0f * f * w * gh, 4.0f * gh * (ww - f * f));
            result[axes.last] = 0.0f;
        }
        return result;
    }

    namespace
    {
        struct Quat
        {
            float x, y, z, w;
            // Relies on x, y, z, w being adjacent and in this order; g[axis] below selects a
            // component of the vector part.
            float& operator[](int i) { return (&x)[i]; }
        };

        // The right-hand factor acts first, so Mul(v, g) corresponds to the matrix product V * G.
        inline Quat Mul(const Quat& a, const Quat& b)
        {
            return Quat{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
        }

        typedef float Mat[3][3];  // [row][column]

        // Expects a unit quaternion; callers normalise their sine and cosine pairs beforehand.
        void ToMatrix(const Quat& q, Mat m)
        {
            float x2 = q.x * 2, y2 = q.y * 2, z2 = q.z * 2;
            m[0][0] = 1 - (q.y * y2 + q.z * z2);
            m[0][1] = q.x * y2 - q.w * z2;
            m[0][2] = q.x * z2 + q.w * y2;
            m[1][0] = q.x * y2 + q.w * z2;
            m[1][1] = 1 - (q.x * x2 + q.z * z2);
            m[1][2] = q.y * z2 - q.w * x2;
            m[2][0] = q.x * z2 - q.w * y2;
            m[2][1] = q.y * z2 + q.w * x2;
            m[2][2] = 1 - (q.x * x2 + q.y * y2);
        }

        void Multiply(const Mat a, const Mat b, Mat out)
        {
            // The result is built in a local, so out may be the same array as a or b.
            Mat r;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    out[i][j] = r[i][j];
        }

        void MultiplyTransposedLeft(const Mat a, const Mat b, Mat out)  // out = a^T * b
        {
            // The local copy matters here: the QR loop passes b as both input and output.
            Mat r;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    r[i][j] = a[0][i] * b[0][j] + a[1][i] * b[1][j] + a[2][i] * b[2][j];
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    out[i][j] = r[i][j];
        }

        // Sine and cosine of 45 degrees, the half angle of a quarter turn.
        constexpr float kSqrtHalf = 0.70710678f;
    }

    // Factors m as U * R * V^T and returns V * R^-1 * U^T, using only the diagonal of R. Diagonal
    // entries near zero are replaced by 0 instead of being inverted, so a singular matrix gives
    // finite values: diag(2, 4, 0) becomes diag(0.5, 0.25, 0). The fourth lanes of the input are
    // not read.
    float3x3 PseudoInverse3x3(const float3x3& in)
    {
        Mat m;
        // The input is indexed by column first and Mat by row first, so the indices swap.
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                m[r][c] = in[c][r];

        // Symmetric eigen-decomposition of m^T m by Jacobi sweeps with approximate Givens rotations.
        Mat s;
        // m^T m is symmetric and its eigenvectors are the columns of V. v starts as the identity
        // and collects the rotations.
        MultiplyTransposedLeft(m, m, s);
        Quat v{0, 0, 0, 1};
        static const int kPairs[3][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}};  // p, q, axis
        // The number of sweeps is fixed; there is no convergence test.
        for (int sweep = 0; sweep < 5; ++sweep)
        {
            for (const auto& pair : kPairs)
            {
                int p = pair[0], q = pair[1], axis = pair[2];
                // ch and sh approximate, up to scale, the cosine and sine of half the angle that
                // zeroes s[p][q]. The estimate is good while sh is small beside ch.
                float ch = 2.0f * (s[p][p] - s[q][q]);
                float sh = s[p][q];
                // The estimate is kept only while |ch| exceeds about 2.414 * |sh|; otherwise a
                // fixed 45 degree turn is used. With equal diagonal entries and s[p][q] = 1, ch is
                // 0 and the fixed turn is the exact answer. Writing the test negated also sends ch
                // = sh = 0 here, so the square root below never divides by zero.
                if (!(5.8284273f * sh * sh < ch * ch))
                {
                    ch = 0.9238795f;
                    sh = 0.38268343f;
                }
                float k = 1.0f / std::sqrt(ch * ch + sh * sh);
                Quat g{0, 0, 0, ch * k};
                g[axis] = sh * k;

                Mat rot, tmp;
                ToMatrix(g, rot);
                // Forms rot^T * s * rot, which keeps s symmetric up to rounding; v takes the same
                // rotation on its right.
                MultiplyTransposedLeft(rot, s, tmp);
                Multiply(tmp, rot, s);
                v = Mul(v, g);
            }
        }

        Mat vm, b;
        ToMatrix(v, vm);
        // Since V diagonalises m^T m, the columns of b = m * V are nearly orthogonal.
        Multiply(m, vm, b);

        // Order the columns by decreasing length with quarter turns (keeps det(V) = 1).
        auto columnLength = [&b](int c) { return b[0][c] * b[0][c] + b[1][c] * b[1][c] + b[2][c] * b[2][c]; };
        // Swaps two columns and negates one, which is a rotation and not a mirroring. The matching
        // quarter turn goes into v each time, so b stays equal to m * V.
        auto swapColumns = [&b](int i, int j, bool negateFirst) {
            for (int r = 0; r < 3; ++r)
            {
                float bi = b[r][i], bj = b[r][j];
                b[r][i] = negateFirst ? -bj : bj;
                b[r][j] = negateFirst ? bi : -bi;
            }
        };
        // Squared lengths move with their columns so that later tests see the new order. Lengths
        // 1, 4, 9 become 4, 1, 9, then 9, 1, 4, then 9, 4, 1.
        float rho0 = columnLength(0), rho1 = columnLength(1), rho2 = columnLength(2);
        if (rho0 < rho1)
        {
            swapColumns(0, 1, false);  // quarter turn about z
            v = Mul(v, Quat{0, 0, kSqrtHalf, kSqrtHalf});
            float t = rho0;
            rho0 = rho1;
            rho1 = t;
        }
        if (rho0 < rho2)
        {
            swapColumns(0, 2, true);  // quarter turn about y
            v = Mul(v, Quat{0, kSqrtHalf, 0, kSqrtHalf});
            float t = rho0;
            rho0 = rho2;
            rho2 = t;
        }
        if (rho1 < rho2)
        {
            swapColumns(1, 2, false);  // quarter turn about x
            v = Mul(v, Quat{kSqrtHalf, 0, 0, kSqrtHalf});
        }

        // QR decomposition b = U * R by Givens rotations.
        Quat u{0, 0, 0, 1};
        // Clears b[1][0], b[2][0] and b[2][1] in that order. The last turn mixes rows 1 and 2,
        // whose first entries are already 0, so it does not undo the earlier ones.
        static const int kQrPairs[3][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}};
        for (const auto& pair : kQrPairs)
        {
            int p = pair[0], q = pair[1], axis = pair[2];
            float a1 = b[p][p];
            float a2 = b[q][p];
            float rho = std::sqrt(a1 * a1 + a2 * a2);
            // Builds the half-angle pair without trigonometry. For a1 = 3, a2 = 4: rho = 5, sh =
            // 4, ch = 8, so the full turn has cosine 0.6 and sine 0.8 and maps the pair to (5, 0).
            // In a vanishing column sh is 0 and the 1e-15 floor keeps ch positive, so the
            // normalisation below has a nonzero divisor.
            float sh = rho > 1e-15f ? a2 : 0.0f;
            float ch = std::fabs(a1) + (rho > 1e-15f ? rho : 1e-15f);
            // Swapping the pair for a negative a1 makes the new diagonal entry come out positive:
            // (-3, 4) also becomes (5, 0).
            if (a1 < 0.0f)
            {
                float t = sh;
                sh = ch;
                ch = t;
            }
            float k = 1.0f / std::sqrt(ch * ch + sh * sh);
            ch *= k;
            sh *= k;

            // Rotation in the (p, q) plane with G(q, p) = sin; about -y for the (0, 2) plane.
            Quat g{0, 0, 0, ch};
            g[axis] = axis == 1 ? -sh : sh;
            Mat rot;
            ToMatrix(g, rot);
            // Applies the inverse turn to b while u collects the turn itself, so U * b still
            // equals m * V.
            MultiplyTransposedLeft(rot, b, b);
            u = Mul(u, g);
        }

        float r[3];
        for (int i = 0; i < 3; ++i)
            r[i] = std::fabs(b[i][i]) < 1e-6f ? 0.0f : 1.0f / b[i][i];

        Mat vFinal, uFinal;
        ToMatrix(v, vFinal);
        ToMatrix(u, uFinal);

        // V * diag(r) * U^T
        float3x3 out;
        // Column c of the result uses row c of U because U is transposed in the product.
        for (int c = 0; c < 3; ++c)
        {
            for (int row = 0; row < 3; ++row)
                out[c][row] = vFinal[row][0] * r[0] * uFinal[c][0] + vFinal[row][1] * r[1] * uFinal[c][1] +
                    vFinal[row][2] * r[2] * uFinal[c][2];
            out[c][3] = 0.0f;
        }
        return out;
    }
}
