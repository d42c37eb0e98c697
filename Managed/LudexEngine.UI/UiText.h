// Text helpers of the event system's debugging descriptions.
#pragma once

#include <string>

#include "Managed/LudexEngine.CoreModule/CoreModule.h"

namespace LudexEngine::EventSystems::UiText
{
    std::string Utf8(System::String* text);
    // The object's name, or "Null" when it is null or destroyed.
    std::string NameOf(LudexEngine::Object* object);
}
