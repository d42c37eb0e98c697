// How big a content is in a style and where its characters are, from the same laid-out text that
// drawing uses.
#pragma once

#include <cstdint>

#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/Public/GUIStyle.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

class GUIState;

// maxSize 0 on an axis means no limit.
Vector2f CalcGUIStyleSizeWithConstraints(const GUIStyle& style, const GUIState& state, const GUIContent& content,
    const Vector2f& maxSize);
Vector2f CalcGUIStyleSize(const GUIStyle& style, const GUIState& state, const GUIContent& content);
float CalcGUIStyleHeight(const GUIStyle& style, const GUIState& state, const GUIContent& content, float width);
// False (nothing written) without a font.
bool CalcGUIStyleMinMaxWidth(const GUIStyle& style, const GUIState& state, const GUIContent& content, float& minWidth,
    float& maxWidth);
Vector2f GetGUIStyleCursorPixelPosition(const GUIStyle& style, const GUIState& state, const Rectf& rect,
    const GUIContent& content, int32_t index);
int32_t GetGUIStyleCursorStringIndex(const GUIStyle& style, const GUIState& state, const Rectf& rect,
    const GUIContent& content, const Vector2f& point);
// UTF-8 of the characters from first to last (either order), empty without laid-out text.
core::string GetGUIStyleSelectedRenderedText(const GUIStyle& style, const GUIState& state, const Rectf& rect,
    const GUIContent& content, int32_t first, int32_t last);
