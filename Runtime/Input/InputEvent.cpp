/*
 * Gives each event its own heap copy of the command name, so copies can be stored and destroyed
 * independently. Copying, assignment and SetCommandName all get the string through Duplicate, and
 * the destructor frees it.
 */
#include "Runtime/Input/InputEvent.h"

#include <cstring>

namespace
{
    char* Duplicate(const char* text)
    {
        if (!text)
            return nullptr;
        // The terminator is counted, so "Copy" takes 5 bytes; an empty name still gets a block of
        // 1 byte, while null stays null.
        const size_t size = strlen(text) + 1;
        char* copy = new char[size];
        memcpy(copy, text, size);
        return copy;
    }
}

InputEvent::InputEvent(int32_t display)
    : type(kIgnore)
    , mousePosition(0, 0)
    , delta(0, 0)
    , button(0)
    , modifiers(0)
    , pressure(0)
    , clickCount(0)
    , character(0)
    , keyCode(0)
    , displayIndex(display)
    , commandName(nullptr)
    , flag(0)
{
}

InputEvent::InputEvent(const InputEvent& other)
    : type(other.type)
    , mousePosition(other.mousePosition)
    , delta(other.delta)
    , button(other.button)
    , modifiers(other.modifiers)
    , pressure(other.pressure)
    , clickCount(other.clickCount)
    , character(other.character)
    , keyCode(other.keyCode)
    , displayIndex(other.displayIndex)
    , commandName(Duplicate(other.commandName))
    , flag(other.flag)
{
}

InputEvent& InputEvent::operator=(const InputEvent& other)
{
    if (this == &other)
        return *this;
    // Copied before any field changes, so a failed allocation leaves this event as it was.
    char* name = Duplicate(other.commandName);
    type = other.type;
    mousePosition = other.mousePosition;
    delta = other.delta;
    button = other.button;
    modifiers = other.modifiers;
    pressure = other.pressure;
    clickCount = other.clickCount;
    character = other.character;
    keyCode = other.keyCode;
    displayIndex = other.displayIndex;
    flag = other.flag;
    delete[] commandName;
    commandName = name;
    return *this;
}

InputEvent::~InputEvent()
{
    delete[] commandName;
}

void InputEvent::SetCommandName(const char* name)
{
    // The copy comes before the delete because `name` may point into the current command name.
    char* copy = Duplicate(name);
    delete[] commandName;
    commandName = copy;
}
