// How a style draws a content into a rectangle of the current GUI state: the state chosen by the
// flags, the background with its unstretched borders, text and image placed by alignment, padding
// and offsets, cut at the clip rectangle; text selections, composition underlines and cursors.
#pragma once

#include <cstdint>

#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/IMGUITextGenerator.h"
#include "Modules/IMGUI/Public/GUIStyle.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Utilities/dynamic_array.h"

class GUIState;
class Material;
class Texture;
namespace TextRendering
{
    class Font;
}

// The state a draw uses; a state counts only when it has a background texture.
const GUIStyleState& GetStyleState(const GUIStyle& style, const GUIState& state, bool isHover, bool isActive, bool on,
    bool hasKeyboardFocus);

// The style's font when it is live, else the user default font, else the built-in default font;
// null (logged) when none is.
TextRendering::Font* GetGUIStyleFont(const GUIStyle& style);
// The font of styles without one (0 puts the built-in one back); the built-in default font, null
// (logged) when it cannot be loaded.
void SetGUIUserDefaultFont(int32_t fontInstanceID);
TextRendering::Font* GetGUIUserDefaultFont();
TextRendering::Font* GetGUIBuiltinDefaultFont();
void ForgetGUIDefaultFonts();
float GetGUIStyleLineHeight(const GUIStyle& style);
// The style's font and text settings without wrapping at a scale; false without a usable font.
bool GetGUIStyleUnwrappedSettings(const GUIStyle& style, float scale, GUITextGeneratorSettings& settings);
// The font size a style lays text out with: its own, else the font's, else 16.
int32_t GetGUIStyleFontSize(const GUIStyle& style, const TextRendering::Font* font);

// The rectangle less the style's padding.
Rectf GUIStyleContentRect(const GUIStyle& style, const Rectf& rect);

struct GUIContentPlacement
{
    Rectf textRect;   // width 0 when there is no text
    Rectf imageRect;  // width 0 when there is no image
    Vector2f contentSize;
};
// Text and image of the given sizes placed in the content rectangle by image position, alignment
// and content offset (the image shrinks to fit).
GUIContentPlacement PlaceGUIContent(const GUIStyle& style, const Rectf& contentRect, Vector2f imageSize,
    Vector2f textSize);

// The laid-out content text for the rectangle; false when there is none to draw (no text, no font,
// image only with word wrap).
bool GetGUIStyleTextGenerator(const GUIStyle& style, const GUIState& state, const Rectf& rect,
    const GUIContent& content, ColorRGBA32 color, GUITextGenerator& out);

void DrawGUIStyle(const GUIStyle& style, GUIState& state, const Rectf& position, const GUIContent& content,
    bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
// With the flags derived from the control ID, the hot control and the mouse.
void DrawGUIStyle2(const GUIStyle& style, GUIState& state, const Rectf& position, const GUIContent& content,
    int32_t controlID, bool on);
void DrawGUIStyleWithTextSelection(const GUIStyle& style, GUIState& state, const Rectf& position,
    const GUIContent& content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus, bool asComposition,
    int32_t first, int32_t last, const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor);
void DrawGUIStyleCursor(const GUIStyle& style, GUIState& state, const Rectf& position, const GUIContent& content,
    int32_t index, const ColorRGBAf& cursorColor);

// The rectangles of a selection from a to b (cursor positions, a first) of lines lineHeight high in
// the content rectangle: one on one line, else up to three.
void GUISelectionRects(const Vector2f& a, const Vector2f& b, float lineHeight, const Rectf& content,
    dynamic_array<Rectf>& out);
// The underline rectangles of a composition from a to b.
void GUICompositionUnderlineRects(Vector2f a, Vector2f b, float lineHeight, const Rectf& content,
    dynamic_array<Rectf>& out);

// The texture drawn into the rectangle (border texels unstretched), tinted, cut at the state's
// GUI clip rectangle.
void DrawGUITexture(GUIState& state, const Rectf& rect, Texture* texture, const RectOffset& border,
    const ColorRGBAf& color, Material* material);

// Forgets the GUI materials.
void CleanupGUIStyleDrawing();
