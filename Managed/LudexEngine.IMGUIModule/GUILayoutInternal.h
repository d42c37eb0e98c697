// What the layout classes' sources share.
#pragma once

#include <string>

#include "Managed/LudexEngine.IMGUIModule/GUILayout.h"

namespace LudexEngine::IMGUIModule
{
    inline float Clamp(float value, float min, float max)
    {
        return value < min ? min : (value > max ? max : value);
    }

    inline Event* LayoutEvent()
    {
        Event* current = Event::get_current();
        if (current == nullptr)
            ostrel_aot_throw_null_reference();
        return current;
    }

    // An entry's line of the text form, after the current indentation.
    std::string LayoutEntryLine(GUILayoutEntry* entry);

    inline GUILayoutOption* OptionAt(GUILayoutOptions* options, int64_t i)
    {
        GUILayoutOption* option = (*options)[i].Get();
        if (option == nullptr)
            ostrel_aot_throw_null_reference();
        return option;
    }
}
