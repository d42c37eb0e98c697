/*
 * Lays UTF-16 text out into one quad per character and turns that into vertices, cursors and
 * lines. Prepare parses markup, loads glyphs and sizes the arrays; Layout then walks the text with
 * y growing downward. Characters are placed on the previous line's baseline and moved down when
 * their line is finished, because its largest size is known only then. Grouping by material comes
 * last, as it ends the match between quads and character indices. Populate drives these steps,
 * repeatedly when it searches for a fitting size, and flips y at the end.
 */
#include "Modules/TextRendering/TextGenerator.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "Modules/TextRendering/Font.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/UTF8.h"

namespace
{
    // Material indices from markup run from 0 to 7; Prepare maps others to 0.
    constexpr int32_t kMaxTextMaterials = 8;
    // Stands for no limit: no real line reaches the largest float. For the width, a limit of 0 or
    // less turns wrapping off as well.
    constexpr float kUnboundedLimit = 3.4028235e38f;

    // Truncation toward zero that saturates instead of overflowing; NaN gives 0.
    int32_t TruncateSaturated(double value)
    {
        // NaN is the one value unequal to itself. It is caught first because both range checks are
        // false for it and the cast would then be undefined.
        if (!(value == value))
            return 0;
        if (value >= 2147483647.0)
            return INT_MAX;
        if (value <= -2147483648.0)
            return INT_MIN;
        return int32_t(value);
    }

    // Truncation after subtracting 0.99999994 from negative values.
    int32_t FloorTowardSize(double value)
    {
        // Whole negatives stay and fractions go down: -1.0 becomes -1.99999994 and gives -1, and
        // -0.5 becomes -1.49999994 and also gives -1.
        return TruncateSaturated(value < 0.0 ? value - 0.99999994 : value);
    }

    Vector2f UVAt(float u, float v)
    {
        return Vector2f(u, v);
    }
}

TextLayoutState::TextLayoutState(const uint16_t* text, int32_t length, TextRendering::Font* font, ColorRGBA32 color,
    int32_t fontSize, float widthLimit, float heightLimit, bool richText, int32_t fontStyle, float scaleFactor,
    float lineSpacing, float pixelUnit, float bestFitRatio, int32_t alignment, int32_t tabSize, uint32_t flags,
    dynamic_array<TextVertex>& output, MemLabelId label)
    : m_Text(text)
    , m_Length(text ? std::max(length, 0) : 0)
    , m_Font(font)
    , m_Impl(font ? font->GetImpl() : nullptr)
    , m_Color(color)
    , m_FontSize(0)
    , m_ScaleFactor(scaleFactor)
    , m_LineSpacing(lineSpacing)
    , m_PixelUnit(pixelUnit > 0.0f ? pixelUnit : 1.0f)
    , m_BestFitRatio(bestFitRatio)
    , m_Alignment(alignment)
    , m_TabStopWidth(tabSize)
    , m_WidthLimit(widthLimit)
    , m_HeightLimit(heightLimit)
    , m_RichText(richText)
    , m_FontStyle(fontStyle)
    , m_PixelCorrect((flags & kPixelCorrect) != 0)
    , m_KeepOverflowingLines((flags & kKeepOverflowingLines) != 0)
    , m_AlignByGeometry((flags & kAlignByGeometry) != 0)
    , m_FormatChanges(label)
    , m_Links(label)
    , m_Quads(output)
{
    const int32_t size = fontSize == 0 && font ? font->m_FontSize : fontSize;
    // Rounds to the nearest whole size: 20 with a best-fit ratio of 0.75 gives floor(15.5) = 15. A
    // requested size of 0 has already been replaced by the font's own.
    m_FontSize = TruncateSaturated(std::floor(double(size) * double(bestFitRatio) + 0.5));
    // The bottom entry of the stack is the format of text outside any tag. Closing tags do not pop
    // it, so back() is valid throughout the layout.
    FormatState initial;
    initial.style = fontStyle;
    initial.color = color;
    initial.size = m_FontSize;
    initial.material = 0;
    initial.quad = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_FormatStack.push_back(initial);
}

// Snaps to the pixel grid with halves going up, and does nothing without kPixelCorrect. With a
// pixel unit of 2 the grid is 0.5: 1.3 becomes floor(3.1) / 2 = 1.5.
float TextLayoutState::Round(float value) const
{
    return m_PixelCorrect ? std::floor(value * m_PixelUnit + 0.5f) / m_PixelUnit : value;
}

// Font metrics are stored for the font's own size: an ascent of 8 at size 10 becomes 16 at size
// 20. If either size is 0 there is no ratio, and the stored value is used.
float TextLayoutState::ScaleMetric(float value, int32_t size) const
{
    const int32_t fontSize = m_Font ? m_Font->m_FontSize : 0;
    if (size == 0 || fontSize == 0)
        return value;
    return value * float(std::min(size, TextRendering::kMaxFontSize)) / float(fontSize);
}

float TextLayoutState::RoundedAscent(int32_t size) const
{
    return Round(ScaleMetric(m_Impl ? m_Impl->m_Ascent : 0.0f, size));
}

// Must run before Layout, which relies on the arrays sized here. False means that the font was
// destroyed while its glyphs were loaded; Populate then skips the layout.
bool TextLayoutState::Prepare()
{
    if (m_RichText && m_Text)
        TextFormatting::ParseRichText(m_Text, m_Length, m_FormatChanges, m_Links);
    int32_t materialCount = 1;
    for (FormatChange& change : m_FormatChanges)
    {
        if (change.flags & TextFormatting::kFormatSize)
        {
            change.size = change.size != 0
                ? TruncateSaturated(double(change.size) * m_ScaleFactor * m_BestFitRatio)
                : TruncateSaturated(double(m_FontSize) * m_ScaleFactor);
        }
        if (change.material >= kMaxTextMaterials)
        {
            LUDEX_LOG_WARNING("Only %d materials are allowed per TextMesh.", kMaxTextMaterials);
            change.material = 0;
        }
        else if (change.material < 0)
            change.material = 0;
        // A closing image tag draws nothing, so it does not need a character list for its
        // material.
        const bool opensQuad = (change.flags & TextFormatting::kFormatImage) &&
            !(change.flags & TextFormatting::kFormatClose);
        if ((change.flags & TextFormatting::kFormatMaterial) || opensQuad)
            materialCount = std::max(materialCount, change.material + 1);
    }
    // One list for each index up to the highest in use: text that names material 3 alone still
    // gets four lists, so the index can be used directly.
    m_MaterialCharacters.assign(size_t(materialCount), std::vector<int32_t>());

    float spaceAdvance = 0.0f;
    bool fontAlive = true;
    if (m_Impl)
    {
        // A rebuilt texture runs scripts. The restriction keeps them from destroying game objects and
        // components at once, not assets: the font may be gone after either call.
        const int32_t fontID = m_Font->GetInstanceID();
        const uint32_t previous = SetExecutionRestrictions(GetExecutionRestrictions() | 1u);
        const uint16_t space = ' ';
        // The space is loaded on its own because tab stops need its advance even when the text has
        // no space.
        m_Impl->CacheFontForText(&space, 1, m_FontSize, uint32_t(m_FontStyle), nullptr, m_PixelUnit);
        fontAlive = Object::FindInstanceIDInMemory(fontID, true) != nullptr;
        if (fontAlive)
        {
            m_Impl->CacheFontForText(m_Text, m_Length, m_FontSize, uint32_t(m_FontStyle), &m_FormatChanges,
                m_PixelUnit);
            fontAlive = Object::FindInstanceIDInMemory(fontID, true) != nullptr;
        }
        SetExecutionRestrictions(previous);
        if (fontAlive)
            spaceAdvance = m_Impl->GetCharacterAdvance(' ', m_FontSize, uint32_t(m_FontStyle), nullptr, m_PixelUnit);
        else
        {
            // Both pointers go together, so that later code tests for null and does not follow a
            // dangling pointer.
            m_Font = nullptr;
            m_Impl = nullptr;
        }
    }
    // The tab size comes in as a number of spaces and becomes a distance: 4 spaces of advance 10
    // give stops 40 apart. Without a known advance a space counts as 4 units.
    m_TabStopWidth = TruncateSaturated(double(m_TabStopWidth) * (spaceAdvance != 0.0f ? spaceAdvance : 4.0f));
    // PlaceTab divides by this width, so it must not be 0.
    if (m_TabStopWidth <= 0)
        m_TabStopWidth = 1;

    m_PrevDescent = 0.0f;
    // Starts above any real value, so the first finished line replaces it. If it is still above
    // m_MaxBottom at the end, no line was finished.
    m_MinTop = 3.4028235e38f;
    m_MaxBottom = 0.0f;
    m_PenX = m_Baseline = m_PenZ = 0.0f;
    // One entry more than the text has characters, for the newline that Layout adds at the end.
    m_Positions.assign(size_t(m_Length) + 1, Vector2f());
    m_Widths.assign(size_t(m_Length) + 1, 0.0f);
    m_Sizes.assign(size_t(m_Length) + 1, 0.0f);
    m_Quads.resize((size_t(m_Length) + 1) * 4);
    m_Fits = true;
    return fontAlive;
}

// Shifts quads and cursor positions together so that they stay in step. The range includes last
// and is clamped to what the arrays hold.
void TextLayoutState::MoveCharacters(int32_t first, int32_t last, float dx, float dy)
{
    if (dx == 0.0f && dy == 0.0f)
        return;
    last = std::min(last, int32_t(m_Positions.size()) - 1);
    for (int32_t k = std::max(first, 0); k <= last; ++k)
    {
        for (int v = 0; v < 4; ++v)
        {
            m_Quads[size_t(k) * 4 + size_t(v)].position.x += dx;
            m_Quads[size_t(k) * 4 + size_t(v)].position.y += dy;
        }
        m_Positions[size_t(k)].x += dx;
        m_Positions[size_t(k)].y += dy;
    }
}

// Characters without a picture still get four vertices, so that the quad of character k starts at
// 4 * k. They are in no material list, and grouping drops them.
void TextLayoutState::WriteDegenerateQuad(int32_t i)
{
    TextVertex* q = &m_Quads[size_t(i) * 4];
    for (int v = 0; v < 4; ++v)
    {
        q[v].position = Vector3f(m_PenX, m_Baseline, m_PenZ);
        q[v].color = m_FormatStack.back().color;
        q[v].uv = Vector2f();
    }
}

// Applies the changes that start at or before i and moves i past their tags, so that the caller
// continues with a visible character. False means that wrapping an image ended the layout.
bool TextLayoutState::ApplyFormatChanges(int32_t& i)
{
    // A loop, because one tag may directly follow another: skipping the first brings i to the
    // start of the second.
    while (m_NextFormatChange < m_FormatChanges.size() && m_FormatChanges[m_NextFormatChange].startIndex <= i)
    {
        const FormatChange& change = m_FormatChanges[m_NextFormatChange++];
        const bool closing = (change.flags & TextFormatting::kFormatClose) != 0;
        if (closing)
        {
            if (m_FormatStack.size() > 1)
                m_FormatStack.pop_back();
        }
        else
        {
            // A tag copies the current format and changes its own part, so nested tags add up and
            // popping restores the outer format.
            FormatState top = m_FormatStack.back();
            if (change.flags & TextFormatting::kFormatBold)
                top.style |= TextRendering::kStyleBold;
            if (change.flags & TextFormatting::kFormatItalic)
                top.style |= TextRendering::kStyleItalic;
            if (change.flags & TextFormatting::kFormatColor)
                top.color = change.color;
            if (change.flags & TextFormatting::kFormatSize)
                top.size = change.size;
            if (change.flags & TextFormatting::kFormatMaterial)
                top.material = change.material;
            if (change.flags & TextFormatting::kFormatImage)
                top.quad = change.imageRect;
            m_FormatStack.push_back(top);
        }
        const FormatState& top = m_FormatStack.back();
        if (!closing && (change.flags & TextFormatting::kFormatImage) && i < m_Length)
        {
            // The image is as high as the current size and takes its width from the rectangle's
            // aspect: size 20 with a 0.5 by 0.25 rectangle gives 40 by 20.
            float h = Round(float(top.size));
            if (h == 0.0f)
                h = m_Font && m_Font->m_FontSize != 0
                    ? Round(float(m_Font->m_FontSize))
                    : (m_Impl ? m_Impl->m_Ascent : 0.0f);
            // A rectangle without a finite aspect gives a quad of no width.
            float w = Round(h * top.quad.width / top.quad.height);
            if (!std::isfinite(w))
                w = 0.0f;
            const Rectf& r = top.quad;
            TextVertex* q = &m_Quads[size_t(i) * 4];
            const float x = m_PenX, y = m_Baseline;
            q[0] = TextVertex{Vector3f(x, y - h, m_PenZ), top.color, UVAt(r.x, r.y + r.height)};
            q[1] = TextVertex{Vector3f(x + w, y - h, m_PenZ), top.color, UVAt(r.x + r.width, r.y + r.height)};
            q[2] = TextVertex{Vector3f(x + w, y, m_PenZ), top.color, UVAt(r.x + r.width, r.y)};
            q[3] = TextVertex{Vector3f(x, y, m_PenZ), top.color, UVAt(r.x, r.y)};
            m_MaterialCharacters[size_t(top.material)].push_back(i);
            m_Positions[size_t(i)] = Vector2f(m_PenX, m_Baseline - RoundedAscent(top.size));
            m_Widths[size_t(i)] = w;
            m_Sizes[size_t(i)] = h;
            // An image after spaces starts a new word, just as a glyph does, and can wrap on its
            // own.
            if (m_PendingSpaces > 0)
            {
                m_PendingSpaces = 0;
                m_WordStart = i;
                m_WordStartX = m_PenX;
            }
            if (m_WidthLimit > 0.0f && x + w > m_WidthLimit && !WrapWord(i))
                return false;
            m_PenX += w;
            m_LineWidth += w;
            // The image takes the first character of its tag. The loop below hides the remaining
            // ones.
            ++i;
            m_PrevChar = 0;
        }
        const int32_t tagEnd = std::min(change.startIndex + change.skipLength, m_Length);
        for (; i < tagEnd; ++i)
        {
            WriteDegenerateQuad(i);
            m_Positions[size_t(i)] = Vector2f(m_PenX, m_Baseline - RoundedAscent(top.size));
            m_Widths[size_t(i)] = 0.0f;
            m_Sizes[size_t(i)] = 0.0f;
            // Indices are added in rising order, which GetShownText needs for its binary search.
            m_Hidden.push_back(i);
        }
    }
    // FinishLine takes the largest of these sizes for the line height. The newline gets one too,
    // so an empty line is as high as the current size.
    if (i <= m_Length)
        m_Sizes[size_t(i)] = float(m_FormatStack.back().size);
    return true;
}

bool TextLayoutState::PlaceGlyph(int32_t i, uint16_t c)
{
    const FormatState top = m_FormatStack.back();
    Rectf vert, uv;
    bool flipped = false;
    float advance = 0.0f;
    // One lookup serves the glyph's rectangles and its advance.
    if (const TextRendering::CharacterInfo* glyph =
            m_Impl ? m_Impl->FindGlyph(c, top.size, uint32_t(top.style), &m_ErrorFlags, m_PixelUnit) : nullptr)
    {
        vert = glyph->vert;
        uv = glyph->uv;
        flipped = glyph->flipped;
        advance = Round(glyph->advance * m_Impl->m_Tracking);
    }
    m_Widths[size_t(i)] = advance;
    // A glyph without a rectangle becomes a flat quad as wide as its advance.
    if (vert.width == 0.0f)
    {
        vert.width = advance;
        vert.height = 0.0f;
    }
    // Font rectangles have y pointing up and the layout has y pointing down: y 8 with height -10
    // gives a top edge of -8 and a bottom edge of 2.
    float left = vert.x, right = vert.x + vert.width, topEdge = -vert.y, bottom = -(vert.y + vert.height);
    if (m_PixelCorrect)
    {
        left = Round(left);
        right = Round(right);
        topEdge = Round(topEdge);
        bottom = std::floor(0.5f - (vert.y + vert.height) * m_PixelUnit) / m_PixelUnit;
    }
    if (m_Impl && !m_Impl->m_KerningValues.empty() && m_PrevChar >= 0)
    {
        float amount = 0.0f;
        if (m_Impl->GetKerning(uint16_t(m_PrevChar), c, amount))
        {
            // Kerning is stored for the font's own size and scaled like other metrics: 1 at size
            // 10 is 2 at size 20.
            const int32_t fontSize = m_Font->m_FontSize;
            if (m_FontSize != 0 && top.size != 0 && fontSize != 0)
                amount = amount * float(top.size) / float(fontSize);
            amount = Round(amount);
            m_PenX += amount;
            m_LineWidth += amount;
            m_WordWidth += amount;
        }
    }
    if (m_Impl && m_Impl->m_CharacterPadding == 0)
    {
        Texture* texture = m_Font->GetFontTexture();
        const float texWidth = texture ? float(texture->GetDataWidth()) : 0.0f;
        if (texture && texWidth > 0.0f && texture->GetDataHeight() > 0)
        {
            // Without padding around the glyphs the quad grows by half a pixel on each side, and
            // the texture rectangle by half a texel to match, so the glyph keeps its scale.
            const float grow = 0.5f / m_PixelUnit;
            left -= grow;
            topEdge -= grow;
            right += grow;
            bottom += grow;
            // The sign follows the rectangle's direction, so one with a negative width or height
            // also grows outward. In a texture 100 wide, a width of 0.1 becomes 0.11 and x moves
            // back by 0.005.
            const float du = (uv.width >= 0.0f ? 1.0f : -1.0f) / texWidth;
            const float dv = (uv.height >= 0.0f ? 1.0f : -1.0f) / float(texture->GetDataHeight());
            uv.x -= du / 2.0f;
            uv.y -= dv / 2.0f;
            uv.width += du;
            uv.height += dv;
        }
    }
    const float x = m_PenX, y = m_Baseline;
    TextVertex* q = &m_Quads[size_t(i) * 4];
    q[0].position = Vector3f(x + left, y + topEdge, m_PenZ);
    q[1].position = Vector3f(x + right, y + topEdge, m_PenZ);
    q[2].position = Vector3f(x + right, y + bottom, m_PenZ);
    q[3].position = Vector3f(x + left, y + bottom, m_PenZ);
    if (!flipped)
    {
        q[0].uv = UVAt(uv.x, uv.y + uv.height);
        q[1].uv = UVAt(uv.x + uv.width, uv.y + uv.height);
        q[2].uv = UVAt(uv.x + uv.width, uv.y);
        q[3].uv = UVAt(uv.x, uv.y);
    }
    else
    {
        // The glyph lies turned in the texture: along the quad's top edge v changes, not u.
        q[0].uv = UVAt(uv.x + uv.width, uv.y);
        q[1].uv = UVAt(uv.x + uv.width, uv.y + uv.height);
        q[2].uv = UVAt(uv.x, uv.y + uv.height);
        q[3].uv = UVAt(uv.x, uv.y);
    }
    for (int v = 0; v < 4; ++v)
        q[v].color = top.color;
    m_MaterialCharacters[size_t(top.material)].push_back(i);
    // The first glyph after spaces opens a new word. Its x is kept so that WrapWord can move the
    // word to the start of a line.
    if (m_PendingSpaces > 0)
    {
        m_PendingSpaces = 0;
        m_WordStart = i;
        m_WordStartX = m_PenX;
    }
    // Tested before the pen moves on. WrapWord pulls the pen back to the new line, and the advance
    // is added there.
    if (m_WidthLimit > 0.0f && m_PenX + advance > m_WidthLimit && !WrapWord(i))
        return false;
    m_PenX += advance;
    m_LineWidth += advance;
    m_WordWidth += advance;
    m_PrevChar = c;
    return true;
}

// A space is a flat quad on the baseline and in no material list, so grouping removes it. There is
// no width check: spaces may hang over the limit, and the next glyph wraps.
void TextLayoutState::PlaceSpace(int32_t i)
{
    const FormatState& top = m_FormatStack.back();
    const float advance = m_Impl
        ? Round(m_Impl->GetCharacterAdvance(' ', top.size, uint32_t(top.style), &m_ErrorFlags, m_PixelUnit))
        : 0.0f;
    m_Widths[size_t(i)] = advance;
    TextVertex* q = &m_Quads[size_t(i) * 4];
    for (int v = 0; v < 4; ++v)
    {
        q[v].color = top.color;
        q[v].uv = Vector2f();
    }
    q[0].position = q[3].position = Vector3f(m_PenX, m_Baseline, m_PenZ);
    q[1].position = q[2].position = Vector3f(m_PenX + advance, m_Baseline, m_PenZ);
    // Set by the first space of a run, so that the run does not count when a wrapped line is
    // aligned.
    if (m_PendingSpaces == 0)
        m_PrevWordEnd = i - 1;
    ++m_PendingSpaces;
    m_LineWidth += advance;
    m_WordWidth = 0.0f;
    m_PenX += advance;
}

bool TextLayoutState::PlaceTab(int32_t i)
{
    if (m_PendingSpaces == 0)
        m_PrevWordEnd = i;
    ++m_PendingSpaces;
    // Goes to the next stop to the right, even from a stop: with stops 40 apart, x 30 gives 40 and
    // x 40 gives 80.
    const double k = double(FloorTowardSize(double(m_PenX) / double(m_TabStopWidth))) + 1.0;
    const float stop = Round(float(k * double(m_TabStopWidth)));
    m_Widths[size_t(i)] = stop - m_PenX;
    m_PenX = stop;
    m_LineWidth = stop;
    WriteDegenerateQuad(i);
    m_WordWidth = 0.0f;
    if (m_WidthLimit > 0.0f && double(m_WidthLimit) < k * double(m_TabStopWidth))
        return WrapWord(i);
    return true;
}

// Ends the line at a newline. False means that it passed the height limit and was removed.
bool TextLayoutState::BreakLine(int32_t i)
{
    WriteDegenerateQuad(i);
    m_Widths[size_t(i)] = 0.0f;
    // Spaces before a newline count towards the aligned width, unlike those before a wrap. The
    // newline itself does not count but moves along.
    AlignLine(m_LineStart, i - 1, i);
    m_Widest = std::max(m_Widest, m_LineWidth);
    float advance = 0.0f;
    if (!FinishLine(m_LineStart, i + 1, advance))
        return false;
    m_PenX = 0.0f;
    m_LineWidth = 0.0f;
    m_PendingSpaces = 0;
    m_WordWidth = 0.0f;
    m_WordStartX = 0.0f;
    // The next line starts after the newline with an empty first word.
    m_LineStart = m_WordStart = m_PrevWordEnd = i + 1;
    return true;
}

// Ends the line before the current word and carries the word over. With limit 45, the second b of
// "aa bbb" would end at 50: the word began at x 30, so both b move left by 30 and the pen goes
// from 40 to 10.
bool TextLayoutState::WrapWord(int32_t i)
{
    // The word is alone on its line, so it is split and character i opens the next line. A split
    // word counts as not fitting, which makes the best-fit search try a smaller size.
    if (m_WordStart == m_LineStart)
    {
        m_WordStart = i;
        m_WordWidth = 0.0f;
        m_WordStartX = m_PenX;
        m_PrevWordEnd = i - 1;
        m_Fits = false;
    }
    AlignLine(m_LineStart, m_PrevWordEnd, m_WordStart - 1);
    m_Widest = std::max(m_Widest, m_WordStartX);
    float advance = 0.0f;
    if (!FinishLine(m_LineStart, m_WordStart, advance))
        return false;
    // The word was placed on the baseline from before FinishLine, which moved just the line it
    // left. It needs the same advance to share a baseline with the characters that follow.
    MoveCharacters(m_WordStart, i, -m_WordStartX, advance);
    m_PenX -= m_WordStartX;
    m_LineWidth = m_WordWidth;
    m_WordStartX = 0.0f;
    m_LineStart = m_PrevWordEnd = m_WordStart;
    return true;
}

// Moves the characters from first up to, but not including, end down to their baseline and records
// the line. The advance is handed back for WrapWord.
bool TextLayoutState::FinishLine(int32_t first, int32_t end, float& advance)
{
    float largest = 0.0f;
    for (int32_t k = first; k < end; ++k)
        largest = std::max(largest, m_Sizes[size_t(k)]);
    const int32_t lineSize = TruncateSaturated(largest);
    const float storedAscent = m_Impl ? m_Impl->m_Ascent : 0.0f;
    const float storedDescent = m_Impl ? m_Impl->m_Descent : 0.0f;
    const float storedSpacing = m_Font ? m_Font->m_LineSpacing : 0.0f;
    const float ascent = Round(ScaleMetric(storedAscent, lineSize));
    const float descent = Round(ScaleMetric(storedDescent, lineSize));
    const float spacing = Round(ScaleMetric(storedSpacing, lineSize));
    const float leading = spacing - (ascent - descent);
    // The first line goes down by its ascent. With ascent 8, descent -2 and spacing 12 the leading
    // is 2, and the next line goes down by 2 + 8 + 2 = 12 times the line spacing factor.
    advance = m_Lines.empty() ? ascent : m_LineSpacing * (leading + ascent - m_PrevDescent);
    advance = Round(advance);
    MoveCharacters(first, end - 1, 0.0f, advance);
    m_Baseline += advance;
    if (m_Baseline - descent > m_HeightLimit)
    {
        m_Fits = false;
        if (!m_KeepOverflowingLines)
        {
            // Cuts the arrays back to the start of this line, so that whole lines remain, and
            // removes the cut characters from the material lists, which would otherwise point past
            // the end.
            m_Quads.resize(size_t(first) * 4);
            m_Positions.resize(size_t(first));
            m_Widths.resize(size_t(first));
            m_Sizes.resize(size_t(first));
            for (std::vector<int32_t>& list : m_MaterialCharacters)
                list.erase(std::remove_if(list.begin(), list.end(), [first](int32_t k) { return k >= first; }),
                    list.end());
            return false;
        }
    }
    if (m_AlignByGeometry)
    {
        // Measures the quads as placed, so the bounds follow the glyph shapes and not the font's
        // ascent and descent.
        for (int32_t k = first; k < end && size_t(k) * 4 + 3 < m_Quads.size(); ++k)
        {
            for (int v = 0; v < 4; ++v)
            {
                m_MinTop = std::min(m_MinTop, m_Quads[size_t(k) * 4 + size_t(v)].position.y);
                m_MaxBottom = std::max(m_MaxBottom, m_Quads[size_t(k) * 4 + size_t(v)].position.y);
            }
        }
    }
    else
    {
        float top = m_Baseline - ascent;
        if (m_Impl && m_Impl->m_UseLegacyBoundsCalculation)
            top -= leading;
        m_MinTop = std::min(m_MinTop, top);
        m_MaxBottom = std::max(m_MaxBottom, m_Baseline - descent);
    }
    m_PrevDescent = descent;
    UILineInfo line;
    line.startCharIdx = m_LineStart;
    line.height = TruncateSaturated(ScaleMetric(storedSpacing, lineSize));
    line.topY = m_Baseline - ascent;
    line.leading = leading;
    m_Lines.push_back(line);
    return true;
}

// Shifts a line so that x 0 is its left edge, centre or right edge: a centred line from 0 to 30
// moves by -15. The text from first to last is measured, and characters up to moveEnd move, which
// takes trailing spaces along.
void TextLayoutState::AlignLine(int32_t first, int32_t last, int32_t moveEnd)
{
    // An empty line has nothing to measure.
    if (last < first || first < 0)
        return;
    // With geometry the edges of the outer quads count, otherwise the cursor position plus the
    // advance, which may be wider than the glyph.
    const float right = m_AlignByGeometry
        ? m_Quads[size_t(last) * 4 + 1].position.x
        : m_Positions[size_t(last)].x + m_Widths[size_t(last)];
    const float left = m_AlignByGeometry ? m_Quads[size_t(first) * 4].position.x : m_Positions[size_t(first)].x;
    float dx = 0.0f;
    if (m_Alignment == 0)
        dx = -Round(left);
    else if (m_Alignment == 1)
        dx = -Round((left + right) * 0.5f);
    else if (m_Alignment == 2)
        dx = -Round(right);
    MoveCharacters(first, moveEnd, dx, 0.0f);
}

bool TextLayoutState::Layout()
{
    // Goes one past the text and treats that place as a newline, so the last line is closed in the
    // same way as the others and empty text still gives one line.
    for (int32_t i = 0; i <= m_Length; ++i)
    {
        if (!ApplyFormatChanges(i))
            return false;
        if (i > m_Length)
            break;
        const uint16_t c = i < m_Length ? m_Text[i] : uint16_t('\n');
        // The cursor position is the top of the character's line box at the pen. BreakLine and
        // WrapWord move it later together with the quad.
        m_Positions[size_t(i)] = Vector2f(m_PenX, m_Baseline - RoundedAscent(m_FormatStack.back().size));
        if (c == '\t')
        {
            if (!PlaceTab(i))
                return false;
        }
        else if (c == ' ')
            PlaceSpace(i);
        else if (c == '\n')
        {
            if (!BreakLine(i))
                return false;
        }
        else if (!PlaceGlyph(i, c))
            return false;
    }
    // Also false when the text was laid out to its end but a word was split or an overflowing line
    // was kept.
    return m_Fits;
}

// The x origin follows AlignLine: a widest line of 30 spans 0 to 30, -15 to 15 or -30 to 0.
Rectf TextLayoutState::ComputeBounds() const
{
    if (m_MinTop > m_MaxBottom)
        return Rectf();
    const float top = Round(m_MinTop), bottom = Round(m_MaxBottom);
    const float w = Round(m_Widest);
    switch (m_Alignment)
    {
        case 0: return Rectf(0.0f, top, w, bottom - top);
        case 1: return Rectf(-Round(m_Widest * 0.5f), top, w, bottom - top);
        case 2: return Rectf(-w, top, std::fabs(w), bottom - top);
        default: return Rectf(0.0f, top, 0.0f, bottom - top);
    }
}

// Drops quads that draw nothing and puts those of one material next to each other; the counts tell
// where each run ends. Positions and widths keep their character index, so after this they no
// longer match the quads.
void TextLayoutState::GroupQuadsByMaterial()
{
    m_MaterialGlyphCounts.assign(m_MaterialCharacters.size(), 0);
    if (m_MaterialCharacters.size() == 1)
    {
        // One material lists its characters in text order: compacted in place.
        size_t write = 0;
        // Indices rise and the writing place does not pass the reading place, so no quad is
        // overwritten before it is copied.
        for (int32_t k : m_MaterialCharacters[0])
        {
            if (size_t(k) * 4 + 3 >= m_Quads.size())
                continue;
            for (int v = 0; v < 4; ++v)
                m_Quads[write++] = m_Quads[size_t(k) * 4 + size_t(v)];
        }
        m_Quads.resize(write);
        m_MaterialGlyphCounts[0] = int32_t(write / 4);
        return;
    }
    size_t total = 0;
    for (const std::vector<int32_t>& list : m_MaterialCharacters)
        total += list.size() * 4;
    // Several lists interleave in the text, so copying in place would overwrite quads that are
    // still needed.
    dynamic_array<TextVertex> grouped(kMemTempAlloc);
    grouped.reserve(total);
    for (size_t m = 0; m < m_MaterialCharacters.size(); ++m)
    {
        for (int32_t k : m_MaterialCharacters[m])
        {
            if (size_t(k) * 4 + 3 >= m_Quads.size())
                continue;
            for (int v = 0; v < 4; ++v)
                grouped.push_back(m_Quads[size_t(k) * 4 + size_t(v)]);
            ++m_MaterialGlyphCounts[m];
        }
    }
    m_Quads.assign(grouped.begin(), grouped.end());
}

// Anchors 0 to 8 count row by row from the top left; the column sets x and the row sets y. For a
// 100 by 50 box, bounds 10 high from y 0, anchor 4 and a pivot of 0.5 each way, x is 50 - 50 = 0
// and y is 20 - 25 = -5.
Vector3f ComputeAnchorOffset(const Vector2f& box, const Rectf& bounds, int32_t anchor, const Vector2f& pivot,
    bool round)
{
    float x = 0.0f, y = 0.0f;
    if (anchor == 1 || anchor == 4 || anchor == 7)
        x = box.x / 2.0f;
    else if (anchor == 2 || anchor == 5 || anchor == 8)
        x = box.x;
    x -= pivot.x * box.x;
    if (anchor >= 0 && anchor <= 2)
        y = -bounds.y;
    else if (anchor >= 3 && anchor <= 5)
        y = (box.y - bounds.height) / 2.0f - bounds.y;
    else if (anchor >= 6 && anchor <= 8)
        y = box.y - (bounds.y + bounds.height);
    // The pivot's y counts from the bottom while the layout's y counts from the top, so it is
    // turned round here.
    y -= (1.0f - pivot.y) * box.y;
    if (round)
    {
        x = std::floor(x + 0.5f);
        y = std::floor(y + 0.5f);
    }
    return Vector3f(x, y, 0.0f);
}

NativeTextGenerator::NativeTextGenerator()
    : vertices(kMemDefault), characters(kMemDefault), lines(kMemDefault), m_Quads(kMemDefault)
{
}

bool NativeTextGenerator::Populate(const uint16_t* text, int32_t length, const TextGenerationSettings& settings,
    uint32_t& error)
{
    // Cleared first, so a failed call does not leave the results of an earlier one marked as
    // current.
    populated = false;
    error = 0;
    TextRendering::Font* font = settings.font;
    if (!font || !font->GetImpl())
    {
        error = kTextGenerationNoFont;
        return false;
    }
    const float scale = settings.scaleFactor;
    // The small addition keeps text that exactly fills the box from wrapping or being cut through
    // rounding.
    const float boxWidth = settings.extents.x * scale + 0.0001f;
    const float boxHeight = settings.extents.y * scale + 0.0001f;
    const float widthLimit = settings.horizontalOverflow == 1 ? kUnboundedLimit : boxWidth;
    const float heightLimit = settings.verticalOverflow == 1 ? kUnboundedLimit : boxHeight;
    // With overflow allowed both ways any size fits, so there would be nothing to search for.
    const bool bestFit = settings.bestFit && (settings.horizontalOverflow != 1 || settings.verticalOverflow != 1);
    int32_t fontSize = settings.fontSize;
    if (fontSize == 0 && font->IsDynamic())
        fontSize = font->m_FontSize;
    const int32_t size = std::min(FloorTowardSize(double(fontSize) * scale), TextRendering::kMaxFontSize);
    // Best-fit bounds below 0 mean nothing; keeping them there also keeps the search's sums in range.
    int32_t low = std::clamp(FloorTowardSize(double(settings.bestFitMinSize) * scale), 0, TextRendering::kMaxFontSize);
    int32_t high = std::clamp(
        FloorTowardSize(double(std::max(settings.bestFitMinSize, settings.bestFitMaxSize)) * scale), 0,
        TextRendering::kMaxFontSize);
    // The search starts at the requested size, moved into the allowed range. Other sizes are
    // expressed as a ratio to this base.
    const int32_t base = bestFit ? std::clamp(size, std::min(low, high), high) : size;
    int32_t current = base;
    const int32_t alignment = settings.anchor >= 0 && settings.anchor <= 8 ? settings.anchor % 3 : 0;
    const ColorRGBA32 color = settings.color.ToColorRGBA32();
    uint32_t flags = TextLayoutState::kPixelCorrect;
    if (settings.keepOverflowingLines)
        flags |= TextLayoutState::kKeepOverflowingLines;
    if (settings.alignByGeometry)
        flags |= TextLayoutState::kAlignByGeometry;

    // The font's size and style bits gather over every attempt of the search.
    uint32_t fontErrors = 0;
    bool fontGone = false;
    auto attempt = [&](int32_t candidate) {
        // The ratio goes in along with the base, because Prepare also applies it to sizes given in
        // markup.
        const float ratio = base != 0 ? float(candidate) / float(base) : 1.0f;
        auto state = std::make_unique<TextLayoutState>(text, length, font, color, base, widthLimit, heightLimit,
            settings.richText, settings.fontStyle, scale, settings.lineSpacing, 1.0f, ratio, alignment, 4, flags,
            m_Quads, kMemTempAlloc);
        // Each attempt writes into the same m_Quads, so after the search they belong to the last
        // attempt. That is why the loop ends with a layout at the final size.
        fontGone = !state->Prepare();
        const bool fitted = !fontGone && state->Layout();
        fontErrors |= state->GetErrorFlags();
        return std::make_pair(std::move(state), fitted);
    };
    auto result = attempt(current);
    // A binary search for the largest size that fits. With 10 to 14 and base 12: 12 fits, so low
    // is 12 and 13 is next; 13 fails, so high is 12 and 12 is laid out again.
    while (bestFit && low < high && !fontGone)
    {
        if (!result.second)
            high = current - 1;
        else
            low = current;
        // Rounding up makes the range shrink when low is set to current. If even the lowest size
        // fails, high falls one below low and the result is low again.
        current = (high + low + 1) / 2;
        result = attempt(current);
    }
    if (fontGone)
    {
        error = kTextGenerationNoFont;
        return false;
    }
    TextLayoutState& state = *result.first;
    const bool fitted = result.second;
    error = fontErrors & (kTextGenerationSizeOverride | kTextGenerationStyleOverride);

    bestFitSize = current;
    const Rectf bounds = state.ComputeBounds();
    // In a direction that may overflow, updateBounds replaces the box by the text's own size.
    rectExtents.x = settings.updateBounds && settings.horizontalOverflow == 1 ? bounds.width : boxWidth;
    rectExtents.y = settings.updateBounds && settings.verticalOverflow == 1 ? bounds.height : boxHeight;
    // A layout that does not fit is not compacted: its vertices stay at four per character, with
    // spaces and tags included.
    if (fitted)
        state.GroupQuadsByMaterial();
    const Vector3f offset = ComputeAnchorOffset(rectExtents, bounds, settings.anchor, settings.pivot, true);

    vertices.resize(m_Quads.size());
    for (size_t k = 0; k < m_Quads.size(); ++k)
    {
        const TextVertex& t = m_Quads[k];
        UIVertex& v = vertices[k];
        // The layout's y points down and the result's y points up, so y is negated after the
        // offset is added. Cursors and line tops below are treated alike.
        v.position = Vector3f(t.position.x + offset.x, -(t.position.y + offset.y), t.position.z);
        v.normal = Vector3f(0.0f, 0.0f, -1.0f);
        v.tangent = Vector4f(1.0f, 0.0f, 0.0f, -1.0f);
        v.color = t.color;
        v.uv0 = t.uv;
        v.uv1 = v.uv2 = v.uv3 = Vector2f();
    }
    const int32_t count = state.GetCharacterCount();
    characters.resize(size_t(count));
    for (int32_t k = 0; k < count; ++k)
    {
        const Vector2f p = state.GetPositions()[k];
        characters[size_t(k)].cursorPos = Vector2f(p.x + offset.x, -(p.y + offset.y));
        characters[size_t(k)].charWidth = state.GetWidths()[k];
    }
    const std::vector<UILineInfo>& layoutLines = state.GetLines();
    lines.resize(layoutLines.size());
    for (size_t k = 0; k < layoutLines.size(); ++k)
    {
        lines[k] = layoutLines[k];
        lines[k].topY = -(layoutLines[k].topY + offset.y);
    }
    populated = true;
    return true;
}

// Returns the characters between a and b as UTF-8, without those listed as hidden. The list must
// be sorted in rising order.
core::string GetShownText(const uint16_t* text, int32_t length, const std::vector<int32_t>& sortedHidden, int32_t a,
    int32_t b)
{
    // The ends may come in either order and are clamped to the text; a range that is empty after
    // that gives an empty string.
    const int32_t begin = std::max(std::min(a, b), 0), end = std::min(std::max(a, b), length);
    std::vector<uint16_t> shown;
    for (int32_t i = begin; i < end; ++i)
        if (!std::binary_search(sortedHidden.begin(), sortedHidden.end(), i))
            shown.push_back(text[i]);
    core::string out;
    ConvertUTF16ToUTF8(shown.data(), shown.size(), out);
    return out;
}
