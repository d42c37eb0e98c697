// What the 2D rigidbody's sources share.
#pragma once

#include <cmath>

// A NaN is not a value in range: it takes the fallback.
inline float ClampValue(float value, float low, float high, float fallback)
{
    if (std::isnan(value))
        return fallback;
    return value < low ? low : (value > high ? high : value);
}
