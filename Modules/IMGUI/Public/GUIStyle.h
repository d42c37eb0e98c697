// The native style record behind a managed GUIStyle. Object references are kept as instance IDs
// (0 for none).
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Math/Vector2.h"

struct GUIStyleState
{
    int32_t background = 0;
    ColorRGBAf textColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
};

struct GUIStyle
{
    enum
    {
        kNormal,
        kHover,
        kActive,
        kFocused,
        kOnNormal,
        kOnHover,
        kOnActive,
        kOnFocused,
        kStateCount
    };

    core::string name;
    GUIStyleState states[kStateCount];
    RectOffset border, margin, padding, overflow;
    int32_t font = 0;
    int32_t fontSize = 0;
    int32_t fontStyle = 0;
    int32_t alignment = 0;
    bool wordWrap = false;
    bool richText = true;
    int32_t textClipping = 0;
    int32_t imagePosition = 0;
    Vector2f contentOffset;
    // Scrolled text fields move their content by this; not stored.
    Vector2f clipOffset;
    float fixedWidth = 0.0f;
    float fixedHeight = 0.0f;
    bool stretchWidth = true;
    bool stretchHeight = false;
};
