#pragma once

#include <cstdint>

// Insets of a rectangle on each side (the native value behind the managed RectOffset).
struct RectOffset
{
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;
};
