#pragma once

// Two-dimensional improved gradient noise (z = 0). Symmetric in the sign of x and y; 0 at integer points.
// The result is not remapped; it lies roughly in [-0.7, 0.8].
float PerlinNoise2D(float x, float y);
