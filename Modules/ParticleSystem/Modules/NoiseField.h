// Curl noise for the noise module: lattice gradient noise in one, two or three dimensions whose
// result is its two first partial derivatives, sums over octaves, and the curl of three samples.
// Every function works on four particles at once (one lane each) and is a pure function of its input.
#pragma once

#include <cstdint>

// Partial derivatives along the first and second coordinate, one lane per particle.
struct NoiseDerivatives4
{
    float d1[4];
    float d2[4];
};

// Octave settings; a count below 2 means the plain single sample.
struct NoiseOctaveSettings
{
    int32_t count = 1;
    float scale = 2.0f;
    float multiplier = 0.5f;
};

void NoiseDerivatives1D(const float x[4], float frequency, NoiseDerivatives4& out);
void NoiseDerivatives2D(const float x[4], const float y[4], float frequency, NoiseDerivatives4& out);
// The partial along the third coordinate is not computed.
void NoiseDerivatives3D(const float x[4], const float y[4], const float z[4], float frequency, NoiseDerivatives4& out);

// Weighted mean of the derivatives over `octaves.count` octaves (at least one).
void SumNoiseOctaves1D(const float x[4], float frequency, const NoiseOctaveSettings& octaves, NoiseDerivatives4& out);
void SumNoiseOctaves2D(const float x[4], const float y[4], float frequency, const NoiseOctaveSettings& octaves,
    NoiseDerivatives4& out);
void SumNoiseOctaves3D(const float x[4], const float y[4], const float z[4], float frequency,
    const NoiseOctaveSettings& octaves, NoiseDerivatives4& out);

// The noise vector of four particles at sampling points p (x, y, z lanes) in 1, 2 or 3 dimensions,
// with the field scrolled by `scroll`; octaves == nullptr takes the single-octave derivatives.
void SampleCurlNoise(int dimensions, const float p[3][4], float scroll, float frequency,
    const NoiseOctaveSettings* octaves, float out[3][4]);
