// One keyboard or mouse event for the immediate-mode GUI: made per touch phase (as an emulated
// mouse event) and per key press or release, queued by the GUI event queue and read by scripts.
#pragma once

#include <cstdint>

#include "Runtime/Math/Vector2.h"

struct InputEvent
{
    enum Type : int64_t
    {
        kMouseDown = 0,
        kMouseUp = 1,
        kMouseMove = 2,
        kMouseDrag = 3,
        kKeyDown = 4,
        kKeyUp = 5,
        kScrollWheel = 6,
        kRepaint = 7,
        kLayout = 8,
        kIgnore = 11,
        kUsed = 12,
    };

    int64_t type;
    Vector2f mousePosition;
    Vector2f delta;
    int32_t button;
    int32_t modifiers;
    float pressure;
    int32_t clickCount;
    int16_t character;
    uint16_t keyCode;
    int32_t displayIndex;
    // Owned; null when the event carries no command.
    char* commandName;
    uint8_t flag;

    explicit InputEvent(int32_t displayIndex = 0);
    InputEvent(const InputEvent& other);
    InputEvent& operator=(const InputEvent& other);
    ~InputEvent();

    void SetCommandName(const char* name);
};
