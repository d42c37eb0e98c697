/*
 * Forwards each query to the installed source and answers zero or false while none is set; only
 * the pointer is kept, so the source must outlive its use.
 */
#include "Runtime/Input/GetInput.h"

namespace
{
    const TouchSource* s_TouchSource = nullptr;
}

void SetTouchSource(const TouchSource* source)
{
    s_TouchSource = source;
}

size_t GetTouchCount()
{
    return s_TouchSource ? s_TouchSource->touchCount() : 0;
}

bool GetTouch(unsigned index, Touch& touch)
{
    return s_TouchSource ? s_TouchSource->touch(index, touch) : false;
}

size_t GetActiveTouchCount()
{
    return s_TouchSource ? s_TouchSource->activeTouchCount() : 0;
}

bool IsMousePresent()
{
    return s_TouchSource ? s_TouchSource->mousePresent() : false;
}
