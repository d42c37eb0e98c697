#include "Tools/ContentBuilder/SplashLogo.h"

#include <cmath>

SplashCubePixel SplashCubePixelAt(int x, int y)
{
    const float centre = float(kSplashCubeSize - 1) * 0.5f;
    const float radius = float(kSplashCubeSize) * 0.45f;
    const float px = float(x) - centre, py = float(y) - centre;
    const float halfWidth = radius * std::sqrt(3.0f) * 0.5f;
    const float slope = std::fabs(px) / std::sqrt(3.0f);
    if (std::fabs(px) > halfWidth || std::fabs(py) > radius - slope)
        return SplashCubePixel{0, 0, 0, 0};
    // The top face above the edges meeting at the centre, the two side faces below.
    const uint8_t grey = py >= slope ? 255 : px < 0.0f ? 190 : 130;
    return SplashCubePixel{grey, grey, grey, 255};
}
