// What the files of the input field share: their includes and the helpers more than one of them calls.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwctype>

#include "Managed/LudexEngine.CoreModule/Coroutines.h"
#include "Managed/LudexEngine.CoreModule/Display.h"
#include "Managed/LudexEngine.CoreModule/Screen.h"
#include "Managed/LudexEngine.CoreModule/ScriptAttributes.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.CoreModule/Texture.h"
#include "Managed/LudexEngine.IMGUIModule/IMGUIModule.h"
#include "Managed/LudexEngine.SharedInternalsModule/StringUnits.h"
#include "Managed/LudexEngine.TextRenderingModule/TextRenderingModule.h"
#include "Managed/LudexEngine.UI/UiInputField.h"
#include "Managed/LudexEngine.UI/UiUtilities.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Utilities/UTF8.h"

namespace LudexEngine::UI
{
    inline bool FieldAlive(LudexEngine::Object* object)
    {
        return LudexEngine::Object::op_Implicit(object);
    }

    // Cuts to at most `limit` units without leaving half of a surrogate pair at the end.
    inline void FieldCut(std::u16string& text, int32_t limit)
    {
        if (limit <= 0 || int32_t(text.size()) <= limit)
            return;
        text.resize(size_t(limit));
        if (!text.empty() && IsHighSurrogate(text.back()))
            text.pop_back();
    }
}
