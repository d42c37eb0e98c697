// The native form of a managed GUIContent: text and tooltip as UTF-16, the image as the instance ID
// of a texture (0 for none).
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Utilities/dynamic_array.h"

class Texture;

struct GUIContent
{
    GUIContent() : text(kMemEditorGui), tooltip(kMemEditorGui) {}

    dynamic_array<uint16_t> text;
    dynamic_array<uint16_t> tooltip;
    int32_t image = 0;

    void SetText(const char* utf8);
    // Null when there is no image or it is not loaded.
    Texture* GetImage() const;

    // Reads m_Text, m_Tooltip and m_Image; a null content is warned about and comes back empty.
    static void FromManaged(ScriptingObjectPtr managed, GUIContent& out);
};

// UTF-8 of UTF-16 text (unpaired surrogates become U+FFFD).
core::string GUITextToUtf8(const uint16_t* text, int32_t length);

// Converts into the next of four ring slots: a content stays valid for four further conversions.
GUIContent& GetTemporaryGUIContent(ScriptingObjectPtr managed);
void CleanupTemporaryGUIContents();
