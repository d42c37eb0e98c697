// What the sprite outline's sources share.
#pragma once

#include <algorithm>
#include <cmath>

#include "Runtime/Math/Vector2.h"

// Moore neighbourhood, numbered as the tracer walks it.
inline constexpr int kNeighbourX[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
inline constexpr int kNeighbourY[8] = {0, -1, -1, -1, 0, 1, 1, 1};

inline bool SamePosition(const Vector2f& a, const Vector2f& b)
{
    return a.x == b.x && a.y == b.y;
}

inline int Sign(float v)
{
    return (v > 0.0f) - (v < 0.0f);
}

// Direction index (see kNeighbourX/Y) of a step, from the signs of its components; -1 for a zero step.
inline int StepDirection(float dx, float dy)
{
    const int sx = Sign(dx);
    const int sy = Sign(dy);
    for (int d = 0; d < 8; ++d)
        if (kNeighbourX[d] == sx && kNeighbourY[d] == sy)
            return d;
    return -1;
}

inline float DistanceToSegment(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    const float abx = b.x - a.x;
    const float aby = b.y - a.y;
    const float lengthSq = abx * abx + aby * aby;
    float t = 0.0f;
    if (lengthSq > 0.0f)
        t = std::clamp(((p.x - a.x) * abx + (p.y - a.y) * aby) / lengthSq, 0.0f, 1.0f);
    const float dx = p.x - (a.x + abx * t);
    const float dy = p.y - (a.y + aby * t);
    return std::sqrt(dx * dx + dy * dy);
}
