// The touch state the platform layer publishes once per frame, read by the input manager's
// mouse emulation and the scripting API. The platform layer installs the source of it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Vector2.h"

// The scripting API's touch value: 14 fields, 68 bytes, copied as one block.
struct Touch
{
    int32_t id;
    Vector2f position;     // screen pixels, origin bottom-left
    Vector2f rawPosition;  // view points, origin top-left
    Vector2f deltaPosition;
    float deltaTime;
    int32_t tapCount;
    int32_t phase;  // 0 began, 1 moved, 2 stationary, 3 ended, 4 cancelled
    int32_t type;   // 0 direct, 1 indirect, 2 stylus
    float pressure;
    float maximumPossiblePressure;
    float radius;
    float radiusVariance;
    float altitudeAngle;
    float azimuthAngle;
};
static_assert(sizeof(Touch) == 68, "the scripting API's touch layout");

enum TouchPhase
{
    kTouchBegan = 0,
    kTouchMoved = 1,
    kTouchStationary = 2,
    kTouchEnded = 3,
    kTouchCanceled = 4,
};

// Where the functions below read from; installed by the platform layer. Without one there are
// no touches and no mouse.
struct TouchSource
{
    size_t (*touchCount)();
    bool (*touch)(unsigned index, Touch& touch);
    size_t (*activeTouchCount)();
    bool (*mousePresent)();
};
void SetTouchSource(const TouchSource* source);

// Touches published this frame.
size_t GetTouchCount();
// False, copying nothing, when the index is not below the count.
bool GetTouch(unsigned index, Touch& touch);
// Published touches that are held down (not ended or cancelled) and not indirect.
size_t GetActiveTouchCount();
// Whether a mouse is attached (never on the phone).
bool IsMousePresent();
