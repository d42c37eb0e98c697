/*
 * Computes a swirling, divergence-free vector for four particles by taking the curl of three noise
 * potentials. SampleCurlNoise lays out the coordinates of each potential, Sample picks the
 * dimension count and single or octave sampling, and the Derivatives templates differentiate the
 * lattice noise analytically instead of by finite differences. Cell lookup and hashing run lane by
 * lane through one constant permutation table, while the blending arithmetic runs on whole
 * vectors. Nothing is kept between calls, so the same input gives the same result in whatever
 * order particles are processed.
 */
#include "Modules/ParticleSystem/Modules/NoiseField.h"

#include <cmath>

#include "Modules/ParticleSystem/ParticleSystemKernels.h"

namespace
{
    // The classic 256-entry lattice permutation, twice, so an index up to 511 needs no wrapping.
    constexpr int32_t kPermutationOnce[256] = {
        151,
        160,
        137,
        91,
        90,
        15,
        131,
        13,
        201,
        95,
        96,
        53,
        194,
        233,
        7,
        225,
        140,
        36,
        103,
        30,
        69,
        142,
        8,
        99,
        37,
        240,
        21,
        10,
        23,
        190,
        6,
        148,
        247,
        120,
        234,
        75,
        0,
        26,
        197,
        62,
        94,
        252,
        219,
        203,
        117,
        35,
        11,
        32,
        57,
        177,
        33,
        88,
        237,
        149,
        56,
        87,
        174,
        20,
        125,
        136,
        171,
        168,
        68,
        175,
        74,
        165,
        71,
        134,
        139,
        48,
        27,
        166,
        77,
        146,
        158,
        231,
        83,
        111,
        229,
        122,
        60,
        211,
        133,
        230,
        220,
        105,
        92,
        41,
        55,
        46,
        245,
        40,
        244,
        102,
        143,
        54,
        65,
        25,
        63,
        161,
        1,
        216,
        80,
        73,
        209,
        76,
        132,
        187,
        208,
        89,
        18,
        169,
        200,
        196,
        135,
        130,
        116,
        188,
        159,
        86,
        164,
        100,
        109,
        198,
        173,
        186,
        3,
        64,
        52,
        217,
        226,
        250,
        124,
        123,
        5,
        202,
        38,
        147,
        118,
        126,
        255,
        82,
        85,
        212,
        207,
        206,
        59,
        227,
        47,
        16,
        58,
        17,
        182,
        189,
        28,
        42,
        223,
        183,
        170,
        213,
        119,
        248,
        152,
        2,
        44,
        154,
        163,
        70,
        221,
        153,
        101,
        155,
        167,
        43,
        172,
        9,
        129,
        22,
        39,
        253,
        19,
        98,
        108,
        110,
        79,
        113,
        224,
        232,
        178,
        185,
        112,
        104,
        218,
        246,
        97,
        228,
        251,
        34,
        242,
        193,
        238,
        210,
        144,
        12,
        191,
        179,
        162,
        241,
        81,
        51,
        145,
        235,
        249,
        14,
        239,
        107,
        49,
        192,
        214,
        31,
        181,
        199,
        106,
        157,
        184,
        84,
        204,
        176,
        115,
        121,
        50,
        45,
        127,
        4,
        150,
        254,
        138,
        236,
        205,
        93,
        222,
        114,
        67,
        29,
        24,
        72,
        243,
        141,
        128,
        195,
        78,
        66,
        215,
        61,
        156,
        180,
    };

    // Built at compile time from the single copy above, so the two halves cannot drift apart.
    struct PermutationTable
    {
        int32_t entries[512];
        // The empty initialiser zeroes the array first, because a constexpr constructor may have
        // to leave no member uninitialised.
        constexpr PermutationTable() : entries()
        {
            // The mask repeats the sequence: entry 256 equals entry 0 (151), and entry 257 equals
            // entry 1 (160).
            for (int i = 0; i < 512; ++i)
                entries[i] = kPermutationOnce[i & 255];
        }
    };
    constexpr PermutationTable kPermutation;

    constexpr float kGradient1[2] = {1.0f, -1.0f};
    constexpr float kDiagonal = 0.70710677f;
    // Eight directions of unit length, picked by the low three bits of a hash. The scale in
    // Derivatives2D relies on that length.
    constexpr float kGradient2[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {kDiagonal, kDiagonal},
        {-kDiagonal, kDiagonal}, {kDiagonal, -kDiagonal}, {-kDiagonal, -kDiagonal}};
    // The twelve cube edge directions, with four of them repeated to fill 16 slots, so that a hash
    // can be masked with 15 instead of taken modulo 12. The repeated ones turn up twice as often
    // as the rest.
    constexpr float kGradient3[16][3] = {{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1}, {-1, 0, 1},
        {1, 0, -1}, {-1, 0, -1}, {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}, {1, 1, 0}, {-1, 1, 0}, {0, -1, 1},
        {0, -1, -1}};

    // The argument has to stay within 0 to 511. Nested hashing keeps to that: a previous entry (at
    // most 255) plus a cell index (at most 255) plus a corner offset (at most 1) is at most 511.
    inline int32_t Perm(int32_t i)
    {
        return kPermutation.entries[i];
    }

    // Lattice cell (masked to 255) and the fraction in [0, 1) of one coordinate.
    struct Cell
    {
        int32_t index;
        float t;
    };

    inline Cell CellOf(float c, float frequency)
    {
        // Truncation rounds toward zero, so a negative non-integer needs one more step down to
        // become a floor. For s = -1.25 it gives -1, corrected to -2, which leaves the fraction
        // 0.75 and the cell -2 & 255 = 254. Without the step the cells on both sides of zero would
        // merge and fractions would go negative.
        const float s = c * frequency;
        float i = std::trunc(s);
        if (i > s)
            i -= 1.0f;
        // Coordinates beyond the integer range (or NaN) fall into cell 0 rather than overflow.
        const int32_t index = std::fabs(i) < 2147483648.0f ? static_cast<int32_t>(static_cast<int64_t>(i) & 255) : 0;
        return {index, s - i};
    }

    // The quintic 6t^5 - 15t^4 + 10t^3, going from 0 to 1 with 0.5 at t = 0.5. Its first and
    // second derivatives vanish at both ends, which matters here because the output is itself a
    // derivative: a cubic fade would leave visible creases at cell borders.
    template<class V>
    inline V Fade(const V& t)
    {
        return t * t * t * (t * (V::Splat(6.0f) * t - V::Splat(15.0f)) + V::Splat(10.0f));
    }

    // The exact derivative of Fade, 30t^2(t - 1)^2 in factored form; it is 0 at both ends and
    // 1.875 at t = 0.5. The two functions have to be changed together, or the results stop being
    // the gradient of one noise function.
    template<class V>
    inline V FadeDerivative(const V& t)
    {
        return V::Splat(30.0f) * t * t * (t * (t - V::Splat(2.0f)) + V::Splat(1.0f));
    }

    template<class V>
    inline V Lerp(const V& a, const V& b, const V& w)
    {
        return a + w * (b - a);
    }

    // The cells of four coordinates (looked up lane by lane) and their fractions as a vector.
    template<class V>
    struct Cells4
    {
        int32_t index[4];
        V t;
    };

    // The table lookups that follow need plain integer indices per lane, so only the fractions are
    // loaded into a vector.
    template<class V>
    inline Cells4<V> CellsOf(const float c[4], float frequency)
    {
        Cells4<V> out;
        float t[4];
        for (int i = 0; i < 4; ++i)
        {
            const Cell cell = CellOf(c[i], frequency);
            out.index[i] = cell.index;
            t[i] = cell.t;
        }
        out.t = V::Load(t);
        return out;
    }

    // Differentiates the blend of the two corner ramps g0 * t and g1 * (t - 1) by the product
    // rule: the blended slopes, plus the fade's own slope times the difference of the ramps.
    template<class V>
    void Derivatives1D(const float x[4], float frequency, NoiseDerivatives4& out)
    {
        const Cells4<V> cx = CellsOf<V>(x, frequency);
        float g0l[4], g1l[4];
        for (int i = 0; i < 4; ++i)
        {
            g0l[i] = kGradient1[Perm(cx.index[i]) & 1];
            g1l[i] = kGradient1[Perm(cx.index[i] + 1) & 1];
        }
        const V g0 = V::Load(g0l), g1 = V::Load(g1l), t = cx.t;
        // The frequency is the chain-rule factor of t = x * frequency. The 2 scales the noise to a
        // peak of 1: with g0 = 1 and g1 = -1 both ramps are 0.5 at t = 0.5, and there the bracket
        // is 1 - 1 + 1.875 * (0.5 - 0.5) = 0, the crest.
        const V d = V::Splat(2.0f * frequency) *
            (g0 + Fade(t) * (g1 - g0) + FadeDerivative(t) * (g1 * (t - V::Splat(1.0f)) - g0 * t));
        d.Store(out.d1);
        // There is no second coordinate, but the curl still reads d2, so it has to be zero rather
        // than unset.
        V::Splat(0.0f).Store(out.d2);
    }

    template<class V>
    void Derivatives2D(const float x[4], const float y[4], float frequency, NoiseDerivatives4& out)
    {
        const Cells4<V> cx = CellsOf<V>(x, frequency);
        const Cells4<V> cy = CellsOf<V>(y, frequency);
        // Indexed by the corner's x offset, its y offset and, for g, the gradient component; d
        // holds the corner's gradient dotted with the offset from that corner to the point.
        V g[2][2][2], d[2][2];
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b)
            {
                float lanes[2][4];
                for (int i = 0; i < 4; ++i)
                {
                    // Each lane may lie in a different cell, so its gradient is fetched on its
                    // own. Hashing x first and adding y to the result makes the corner depend on
                    // both; neighbouring cells compute the same hash for a shared corner, which
                    // keeps the noise continuous.
                    const float* grad = kGradient2[Perm(Perm(cx.index[i] + a) + cy.index[i] + b) & 7];
                    lanes[0][i] = grad[0];
                    lanes[1][i] = grad[1];
                }
                g[a][b][0] = V::Load(lanes[0]);
                g[a][b][1] = V::Load(lanes[1]);
                d[a][b] = g[a][b][0] * (cx.t - V::Splat(float(a))) + g[a][b][1] * (cy.t - V::Splat(float(b)));
            }
        const V u = Fade(cx.t), v = Fade(cy.t);
        // With these the noise value is d00 + u * k1 + v * k2 + u * v * k3. Its change with u is
        // therefore k1 + v * k3, and with v it is k2 + u * k3, the factors of the fade derivatives
        // below.
        const V k1 = d[1][0] - d[0][0];
        const V k2 = d[0][1] - d[0][0];
        const V k3 = d[1][1] - d[1][0] - d[0][1] + d[0][0];
        V blended[2];
        for (int c = 0; c < 2; ++c)
            blended[c] = g[0][0][c] + u * (g[1][0][c] - g[0][0][c]) +
                v * ((g[0][1][c] - g[0][0][c]) + u * (g[1][1][c] - g[0][1][c] - g[1][0][c] + g[0][0][c]));
        // Normalises the peak to 1 as well as applying the chain rule: at the cell centre each
        // corner is 0.7071 away, so four unit gradients pointing inward give 0.7071, and 0.7071 *
        // 1.4142 = 1.
        const V scale = V::Splat(1.4142135f * frequency);
        ((blended[0] + FadeDerivative(cx.t) * (k1 + v * k3)) * scale).Store(out.d1);
        ((blended[1] + FadeDerivative(cy.t) * (k2 + u * k3)) * scale).Store(out.d2);
    }

    template<class V>
    void Derivatives3D(const float x[4], const float y[4], const float z[4], float frequency, NoiseDerivatives4& out)
    {
        const Cells4<V> cx = CellsOf<V>(x, frequency);
        const Cells4<V> cy = CellsOf<V>(y, frequency);
        const Cells4<V> cz = CellsOf<V>(z, frequency);
        V gx[2][2][2], gy[2][2][2], d[2][2][2];
        const V zero = V::Splat(0.0f), one = V::Splat(1.0f);
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b)
                for (int c = 0; c < 2; ++c)
                {
                    float lanes[3][4];
                    for (int i = 0; i < 4; ++i)
                    {
                        const int32_t h = Perm(Perm(Perm(cx.index[i] + a) + cy.index[i] + b) + cz.index[i] + c);
                        const float* grad = kGradient3[h & 15];
                        for (int k = 0; k < 3; ++k)
                            lanes[k][i] = grad[k];
                    }
                    gx[a][b][c] = V::Load(lanes[0]);
                    gy[a][b][c] = V::Load(lanes[1]);
                    // The z component enters only the dot products. Blending it would serve the
                    // third partial alone, so it is not kept per corner.
                    const V gz = V::Load(lanes[2]);
                    d[a][b][c] = gx[a][b][c] * (cx.t - (a ? one : zero)) + gy[a][b][c] * (cy.t - (b ? one : zero)) +
                        gz * (cz.t - (c ? one : zero));
                }
        const V u = Fade(cx.t), v = Fade(cy.t), w = Fade(cz.t);
        // Blends the eight corner values over y, then z, then x; the array's first index is the x
        // corner, the second y and the third z.
        auto trilinear = [&](const V(&value)[2][2][2]) {
            V over[2];
            for (int a = 0; a < 2; ++a)
                over[a] = Lerp(Lerp(value[a][0][0], value[a][1][0], v), Lerp(value[a][0][1], value[a][1][1], v), w);
            return Lerp(over[0], over[1], u);
        };
        // The noise value's change with u: the difference between the two x corners on each of the
        // four edges along x, blended over the other two axes. The next one does the same for y,
        // blending with u and w.
        const V ex = Lerp(Lerp(d[1][0][0] - d[0][0][0], d[1][1][0] - d[0][1][0], v),
            Lerp(d[1][0][1] - d[0][0][1], d[1][1][1] - d[0][1][1], v), w);
        const V ey = Lerp(Lerp(d[0][1][0] - d[0][0][0], d[1][1][0] - d[1][0][0], u),
            Lerp(d[0][1][1] - d[0][0][1], d[1][1][1] - d[1][0][1], u), w);
        // Only the chain-rule factor is needed in 3D: at the cell centre an edge gradient such as
        // (1, 1, 0) dotted with (0.5, 0.5, 0.5) already gives 1.
        const V f = V::Splat(frequency);
        ((trilinear(gx) + FadeDerivative(cx.t) * ex) * f).Store(out.d1);
        ((trilinear(gy) + FadeDerivative(cy.t) * ey) * f).Store(out.d2);
    }

    // Sum over octaves of one of the sample functions, as a mean weighted by each octave's amplitude.
    template<class Sample>
    void SumOctaves(float frequency, const NoiseOctaveSettings& octaves, NoiseDerivatives4& out, Sample&& sample)
    {
        // The first octave goes straight into the output with weight 1, so a count of 1 or less
        // yields the plain sample unchanged.
        sample(frequency, out);
        float weight = 1.0f, amplitude = 1.0f, f = frequency;
        for (int32_t o = 1; o < octaves.count; ++o)
        {
            // Each sample already carries its own frequency as a factor. With a scale of 2 and a
            // multiplier of 0.5, the two cancel and every octave adds derivatives of similar
            // strength, although its noise value is halved.
            f *= octaves.scale;
            amplitude *= octaves.multiplier;
            NoiseDerivatives4 next;
            sample(f, next);
            for (int i = 0; i < 4; ++i)
            {
                out.d1[i] += amplitude * next.d1[i];
                out.d2[i] += amplitude * next.d2[i];
            }
            weight += amplitude;
        }
        // Keeps the strength from growing with the octave count: three octaves at a multiplier of
        // 0.5 are divided by 1 + 0.5 + 0.25 = 1.75.
        for (int i = 0; i < 4; ++i)
        {
            out.d1[i] /= weight;
            out.d2[i] /= weight;
        }
    }

    // A null `octaves` selects the single sample, and a dimension count other than 1 or 2 is
    // treated as 3. Coordinate rows beyond the count are ignored.
    void Sample(int dimensions, const float (&c)[3][4], float frequency, const NoiseOctaveSettings* octaves,
        NoiseDerivatives4& out)
    {
        if (dimensions == 1)
            octaves ? SumNoiseOctaves1D(c[0], frequency, *octaves, out) : NoiseDerivatives1D(c[0], frequency, out);
        else if (dimensions == 2)
            octaves ? SumNoiseOctaves2D(c[0], c[1], frequency, *octaves, out)
                    : NoiseDerivatives2D(c[0], c[1], frequency, out);
        else
            octaves ? SumNoiseOctaves3D(c[0], c[1], c[2], frequency, *octaves, out)
                    : NoiseDerivatives3D(c[0], c[1], c[2], frequency, out);
    }
}

void NoiseDerivatives1D(const float x[4], float frequency, NoiseDerivatives4& out)
{
    Derivatives1D<ParticleFloat4>(x, frequency, out);
}

void NoiseDerivatives2D(const float x[4], const float y[4], float frequency, NoiseDerivatives4& out)
{
    Derivatives2D<ParticleFloat4>(x, y, frequency, out);
}

void NoiseDerivatives3D(const float x[4], const float y[4], const float z[4], float frequency, NoiseDerivatives4& out)
{
    Derivatives3D<ParticleFloat4>(x, y, z, frequency, out);
}

void SumNoiseOctaves1D(const float x[4], float frequency, const NoiseOctaveSettings& octaves, NoiseDerivatives4& out)
{
    // The coordinates are the same for each octave; only the frequency handed to the lambda
    // changes.
    SumOctaves(frequency, octaves, out, [&](float f, NoiseDerivatives4& o) { NoiseDerivatives1D(x, f, o); });
}

void SumNoiseOctaves2D(const float x[4], const float y[4], float frequency, const NoiseOctaveSettings& octaves,
    NoiseDerivatives4& out)
{
    SumOctaves(frequency, octaves, out, [&](float f, NoiseDerivatives4& o) { NoiseDerivatives2D(x, y, f, o); });
}

void SumNoiseOctaves3D(const float x[4], const float y[4], const float z[4], float frequency,
    const NoiseOctaveSettings& octaves, NoiseDerivatives4& out)
{
    SumOctaves(frequency, octaves, out, [&](float f, NoiseDerivatives4& o) { NoiseDerivatives3D(x, y, z, f, o); });
}

// `dimensions` has to be 1, 2 or 3, since it selects a row of the coordinate tables. The points
// are copied before anything is written to `out`.
void SampleCurlNoise(int dimensions, const float p[3][4], float scroll, float frequency,
    const NoiseOctaveSettings* octaves, float out[3][4])
{
    // Coordinates of the three potential samples: the scroll on the last one, +100 on B's and C's x.
    float a[3][4], b[3][4], c[3][4];
    for (int i = 0; i < 4; ++i)
    {
        const float px = p[0][i], py = p[1][i], pz = p[2][i];
        // Keeps the potentials apart: for a particle with x = y = z they would otherwise read
        // identical coordinates and the curl would cancel out. The shift is scaled by the
        // frequency later, so at 0.5 it spans 50 cells.
        const float shifted = px + 100.0f;
        // Per dimension count: the coordinates of each sample, the last of which scrolls.
        const int last = dimensions - 1;
        // The first two coordinates of each potential are the axes the curl differentiates along:
        // z and y for A, x and z for B, y and x for C. Reordering them would pair the partials
        // below with the wrong axes.
        const float dimA[3][3] = {{pz, 0, 0}, {pz, py, 0}, {pz, py, px}};
        const float dimB[3][3] = {{shifted, 0, 0}, {shifted, pz, 0}, {shifted, pz, py}};
        const float dimC[3][3] = {{py, 0, 0}, {py, shifted, 0}, {py, shifted, pz}};
        for (int k = 0; k < 3; ++k)
        {
            a[k][i] = dimA[last][k];
            b[k][i] = dimB[last][k];
            c[k][i] = dimC[last][k];
        }
        // Added before the frequency is applied, so a given scroll moves through more cells at a
        // higher frequency.
        a[last][i] += scroll;
        b[last][i] += scroll;
        c[last][i] += scroll;
    }
    NoiseDerivatives4 sa, sb, sc;
    Sample(dimensions, a, frequency, octaves, sa);
    Sample(dimensions, b, frequency, octaves, sb);
    Sample(dimensions, c, frequency, octaves, sc);
    for (int i = 0; i < 4; ++i)
    {
        // The curl: dC/dy - dB/dz, dA/dz - dC/dx and dB/dx - dA/dy. In one dimension the d2 terms
        // are zero, so x follows the particle's y, y its z, and z its shifted x.
        out[0][i] = sc.d1[i] - sb.d2[i];
        out[1][i] = sa.d1[i] - sc.d2[i];
        out[2][i] = sb.d1[i] - sa.d2[i];
    }
}
