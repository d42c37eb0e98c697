/*
 * Computes 2D gradient noise by hashing the four corners of the lattice cell around a point and
 * blending their gradient contributions. PerlinNoise2D splits each coordinate into a cell index
 * and a fraction; Perm turns indices into hashes, Grad turns a hash and an offset into a
 * contribution, and Fade shapes the blend weights. No state is kept, so equal inputs give equal
 * results.
 */
#include "Runtime/Math/PerlinNoise.h"

#include <cmath>
#include <cstdint>

namespace
{
    // The reference permutation of 0..255, repeated so that index + 1 never wraps.
    constexpr uint8_t kPermutation[256] = {151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225, 140,
        36, 103, 30, 69, 142, 8, 99, 37, 240, 21, 10, 23, 190, 6, 148, 247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219,
        203, 117, 35, 11, 32, 57, 177, 33, 88, 237, 149, 56, 87, 174, 20, 125, 136, 171, 168, 68, 175, 74, 165, 71, 134,
        139, 48, 27, 166, 77, 146, 158, 231, 83, 111, 229, 122, 60, 211, 133, 230, 220, 105, 92, 41, 55, 46, 245, 40,
        244, 102, 143, 54, 65, 25, 63, 161, 1, 216, 80, 73, 209, 76, 132, 187, 208, 89, 18, 169, 200, 196, 135, 130,
        116, 188, 159, 86, 164, 100, 109, 198, 173, 186, 3, 64, 52, 217, 226, 250, 124, 123, 5, 202, 38, 147, 118, 126,
        255, 82, 85, 212, 207, 206, 59, 227, 47, 16, 58, 17, 182, 189, 28, 42, 223, 183, 170, 213, 119, 248, 152, 2, 44,
        154, 163, 70, 221, 153, 101, 155, 167, 43, 172, 9, 129, 22, 39, 253, 19, 98, 108, 110, 79, 113, 224, 232, 178,
        185, 112, 104, 218, 246, 97, 228, 251, 34, 242, 193, 238, 210, 144, 12, 191, 179, 162, 241, 81, 51, 145, 235,
        249, 14, 239, 107, 49, 192, 214, 31, 181, 199, 106, 157, 184, 84, 204, 176, 115, 121, 50, 45, 127, 4, 150, 254,
        138, 236, 205, 93, 222, 114, 67, 29, 24, 72, 243, 141, 128, 195, 78, 66, 215, 61, 156, 180};

    inline int Perm(int i)
    {
        // The mask wraps indices past 255 to the start of the table; the sums below reach 511.
        return kPermutation[i & 255];
    }

    inline float Fade(float f)
    {
        // Maps 0 to 0, 0.5 to 0.5 and 1 to 1 with zero slope at both ends, so neighbouring cells
        // join without a crease.
        return f * f * f * (f * (f * 6.0f - 15.0f) + 10.0f);
    }

    inline float PerlinLerp(float t, float a, float b)
    {
        return a + t * (b - a);
    }

    // Gradient of the improved noise at z = 0.
    inline float Grad(int hash, float a, float b)
    {
        // The low four bits choose the gradient: hash 0 gives a + b, hash 9 gives -b.
        int h = hash & 15;
        float u = h < 8 ? a : b;
        float v = h < 4 ? b : (h == 12 || h == 14 ? a : 0.0f);
        return ((h & 1) == 0 ? u : -u) + ((h & 2) == 0 ? v : -v);
    }
}

float PerlinNoise2D(float x, float y)
{
    // Non-finite input has no lattice cell (and would make the integer conversion undefined).
    if (!std::isfinite(x) || !std::isfinite(y))
        return 0.0f;
    // Folding negative input makes the noise mirror-symmetric about both axes.
    x = std::fabs(x);
    y = std::fabs(y);
    float tx = std::trunc(x);
    float ty = std::trunc(y);
    // fmod keeps huge inputs in range before the integer conversion.
    int X = static_cast<int>(std::fmod(tx, 256.0f));
    // The pattern repeats every 256 units: 300.25 becomes cell 44 with fraction 0.25.
    int Y = static_cast<int>(std::fmod(ty, 256.0f));
    float fx = std::fmin(x - tx, 1.0f);
    float fy = std::fmin(y - ty, 1.0f);
    float u = Fade(fx);
    float v = Fade(fy);
    // A and B hash the cell's left and right columns; adding 1 to either selects the corner at the
    // next y.
    int A = Perm(X) + Y;
    int B = Perm(X + 1) + Y;
    // Blends along x, then along y. At whole-number coordinates the result is 0, as the only
    // corner with weight has a zero offset.
    return PerlinLerp(v, PerlinLerp(u, Grad(Perm(A), fx, fy), Grad(Perm(B), fx - 1.0f, fy)),
        PerlinLerp(u, Grad(Perm(A + 1), fx, fy - 1.0f), Grad(Perm(B + 1), fx - 1.0f, fy - 1.0f)));
}
