/*
 * Answers position queries on text already laid out, by first finding where the alignment puts it
 * in the rectangle and then reading the per-character cursors and widths, which run in parallel.
 */
#include "Modules/IMGUI/IMGUITextGenerator.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float kGUITextUnbounded = 3.4028235e38f;
}

GUITextGenerator::GUITextGenerator() : m_Quads(kMemEditorGui), m_Cursors(kMemEditorGui), m_Widths(kMemEditorGui) {}

Vector2f GUITextGenerator::GetTextOrigin(const Rectf& rect) const
{
    // Alignment counts row by row, three columns each: 5 is row 1, column 2, so text 40 wide in a
    // rectangle of 100 starts 60 in.
    const int row = m_Alignment / 3;
    const float fx = float(m_Alignment % 3) * 0.5f, fy = float(row) * 0.5f;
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
    // An index at or past the end lands behind the last character.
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
    // A point above the text stays on the first line.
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
        // Exact comparison works because lineTop is copied from a cursor.
        if (c.y != lineTop)
            continue;
        const float distance = std::fabs(c.x - local.x);
        // On a tie the lower index stays.
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}
