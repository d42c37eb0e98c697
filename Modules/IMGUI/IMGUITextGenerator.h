// The laid-out text of a GUI content in a style, as drawing and measuring both use it: the glyph
// quads, each character's cursor position and the text's preferred size, in GUI points with the
// origin at the top left of the laid-out text.
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class Texture;
namespace TextRendering
{
    class Font;
}

// One corner of a glyph quad (four a glyph, in the layout's order).
struct GUITextVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};

struct GUITextGeneratorSettings
{
    TextRendering::Font* font = nullptr;
    int32_t fontSize = 16;
    int32_t fontStyle = 0;
    int32_t alignment = 0;
    bool richText = true;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    // 0 lays the text out on unwrapped lines.
    float wrapWidth = 0.0f;
    float scale = 1.0f;
};

class GUITextGenerator
{
public:
    GUITextGenerator();

    // False without a usable font, also when the scripts that a rebuilt font texture runs destroyed it.
    // With the text module's layout (beside the style drawing).
    bool Populate(const uint16_t* text, int32_t length, const GUITextGeneratorSettings& settings);

    Vector2f GetPreferredSize() const { return m_PreferredSize; }
    float GetTextHeight() const { return m_PreferredSize.y; }
    int32_t GetAlignment() const { return m_Alignment; }
    Texture* GetTexture() const { return m_Texture; }
    // Quads in points relative to the top left of the laid-out text.
    const dynamic_array<GUITextVertex>& GetQuads() const { return m_Quads; }

    // The top left of the cursor before character index (after the last one at the end) relative to
    // the laid-out text placed in rect by the alignment.
    Vector2f GetCursorPosition(const Rectf& rect, int32_t index) const;
    // The index whose cursor is nearest to the point on the line under it.
    int32_t GetCursorIndex(const Rectf& rect, const Vector2f& point) const;
    // Where the laid-out text's top left lands in rect.
    Vector2f GetTextOrigin(const Rectf& rect) const;
    int32_t GetCharacterCount() const { return int32_t(m_Cursors.size()); }
    // The UTF-8 text of the characters of [min(a, b), max(a, b)) of the text laid out, markup tags left out.
    core::string GetSelectedText(const uint16_t* text, int32_t length, int32_t a, int32_t b) const;
    float GetLineHeight() const { return m_LineHeight; }

private:
    dynamic_array<GUITextVertex> m_Quads;
    dynamic_array<Vector2f> m_Cursors;
    dynamic_array<float> m_Widths;
    std::vector<int32_t> m_Hidden;  // sorted
    Vector2f m_PreferredSize;
    float m_LineHeight = 0.0f;
    int32_t m_Alignment = 0;
    Texture* m_Texture = nullptr;
};
