// The engine's splash logo, a cube seen corner-on, drawn in three grey levels on transparent pixels
// (the splash tints it black or white).
#pragma once

#include <cstdint>

constexpr int kSplashCubeSize = 64;

struct SplashCubePixel
{
    uint8_t r, g, b, a;
};

// The pixel at (x right, y up from the bottom row) of the kSplashCubeSize square.
SplashCubePixel SplashCubePixelAt(int x, int y);
