#include "Modules/IMGUI/IMGUITextGenerator.h"

#include <algorithm>
#include <cmath>

#include "Modules/TextRendering/Font.h"

namespace
{
    constexpr float kGUITextUnbounded = 3.4028235e38f;
}

GUITextGenerator::GUITextGenerator() : m_Quads(kMemEditorGui), m_Cursors(kMemEditorGui), m_Widths(kMemEditorGui) {}

bool GUITextGenerator::Populate(const uint16_t* text, int32_t length, const GUITextGeneratorSettings& settings)
{
    m_Quads.clear();
    m_Cursors.clear();
    m_Widths.clear();
    m_PreferredSize = Vector2f();
    TextRendering::Font* font = settings.font;
    if (font == nullptr || font->GetImpl() == nullptr || text == nullptr || length < 0)
        return false;
    const float scale = settings.scale > 0.0f ? settings.scale : 1.0f;
    m_Alignment = settings.alignment >= 0 && settings.alignment <= 8 ? settings.alignment : 0;
    m_Texture = font->GetFontTexture();
    dynamic_array<TextVertex> quads(kMemTempAlloc);
    const float widthLimit = settings.wrapWidth > 0.0f ? settings.wrapWidth * scale : kGUITextUnbounded;
    TextLayoutState layout(text, length, font, settings.color, settings.fontSize, widthLimit, kGUITextUnbounded,
        settings.richText, settings.fontStyle, scale, 1.0f, 1.0f, 1.0f, m_Alignment % 3, 16,
        TextLayoutState::kPixelCorrect, quads, kMemTempAlloc);
    layout.Prepare();
    layout.Layout();
    const Rectf bounds = layout.ComputeBounds();
    m_PreferredSize = Vector2f(bounds.width / scale, bounds.height / scale);
    const std::vector<UILineInfo>& lines = layout.GetLines();
    m_LineHeight = !lines.empty() ? float(lines[0].height) / scale : 0.0f;

    // Everything relative to the top left of the laid-out text, in points.
    m_Quads.reserve(quads.size());
    for (const TextVertex& v : quads)
    {
        TextVertex moved = v;
        moved.position.x = (v.position.x - bounds.x) / scale;
        moved.position.y = (v.position.y - bounds.y) / scale;
        m_Quads.push_back(moved);
    }
    const int32_t count = layout.GetCharacterCount();
    for (int32_t i = 0; i < count; ++i)
    {
        const Vector2f p = layout.GetPositions()[i];
        m_Cursors.push_back(Vector2f((p.x - bounds.x) / scale, (p.y - bounds.y) / scale));
        m_Widths.push_back(layout.GetWidths()[i] / scale);
    }
    return true;
}

Vector2f GUITextGenerator::GetTextOrigin(const Rectf& rect) const
{
    const float fx = float(m_Alignment % 3) * 0.5f, fy = float(m_Alignment / 3) * 0.5f;
    return Vector2f(rect.x + fx * (rect.width - m_PreferredSize.x), rect.y + fy * (rect.height - m_PreferredSize.y));
}

Vector2f GUITextGenerator::GetCursorPosition(const Rectf& rect, int32_t index) const
{
    const Vector2f origin = GetTextOrigin(rect);
    const int32_t count = int32_t(m_Cursors.size());
    if (count == 0)
        return origin;
    if (index < 0)
        index = 0;
    if (index < count)
        return origin + m_Cursors[size_t(index)];
    const Vector2f last = m_Cursors[size_t(count - 1)];
    return origin + Vector2f(last.x + m_Widths[size_t(count - 1)], last.y);
}

int32_t GUITextGenerator::GetCursorIndex(const Rectf& rect, const Vector2f& point) const
{
    const int32_t count = int32_t(m_Cursors.size());
    if (count == 0)
        return 0;
    const Vector2f local = point - GetTextOrigin(rect);
    // The line: the last whose top is at or above the point.
    float lineTop = m_Cursors[0].y;
    for (const Vector2f& c : m_Cursors)
        if (c.y <= local.y && c.y > lineTop)
            lineTop = c.y;
    int32_t best = 0;
    float bestDistance = kGUITextUnbounded;
    for (int32_t i = 0; i <= count; ++i)
    {
        const Vector2f c = i < count
            ? m_Cursors[size_t(i)]
            : Vector2f(m_Cursors[size_t(count - 1)].x + m_Widths[size_t(count - 1)], m_Cursors[size_t(count - 1)].y);
        if (c.y != lineTop)
            continue;
        const float distance = std::fabs(c.x - local.x);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}
