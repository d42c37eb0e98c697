// How a style draws a content into a rectangle of the current GUI state: the state chosen by the
// flags, the text laid out with the style's font and placed by its alignment, drawn in screen
// points (origin top left) on the device.
#pragma once

#include <cstdint>

#include "Modules/IMGUI/Public/GUIStyle.h"
#include "Runtime/Math/Rect.h"

class GUIState;
namespace TextRendering
{
    class Font;
}

// The state whose text colour a draw uses; a state counts only when it has a background texture.
const GUIStyleState& GetStyleState(const GUIStyle& style, const GUIState& state, bool isHover, bool isActive, bool on,
    bool hasKeyboardFocus);

// The style's font when it is live, else the built-in default font; null (logged) when neither is.
TextRendering::Font* GetGUIStyleFont(const GUIStyle& style);

void DrawGUIStyle(const GUIStyle& style, GUIState& state, const Rectf& position, const uint16_t* text, int32_t length,
    bool isHover, bool isActive, bool on, bool hasKeyboardFocus);

// Forgets the GUI text material.
void CleanupGUIStyleDrawing();
