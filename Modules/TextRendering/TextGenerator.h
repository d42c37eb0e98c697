// Text layout: characters to quads, wrapped and aligned in a box, with rich-text markup, inline quads
// and a best-fit size search. Script text generators and text meshes share TextLayoutState.
#pragma once

#include <cstdint>
#include <vector>

#include "Modules/TextRendering/Public/UIVertex.h"
#include "Modules/TextRendering/RichText.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace TextRendering
{
    class Font;
    class FontImpl;
}

struct UICharInfo
{
    Vector2f cursorPos;
    float charWidth;
};
static_assert(sizeof(UICharInfo) == 12, "UICharInfo is shared with scripts");

struct UILineInfo
{
    int32_t startCharIdx;
    int32_t height;
    float topY;
    float leading;
};
static_assert(sizeof(UILineInfo) == 16, "UILineInfo is shared with scripts");

// y grows downward during layout.
struct TextVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};
static_assert(sizeof(TextVertex) == 24, "TextVertex is 24 bytes");

struct FormatState
{
    int32_t style;
    ColorRGBA32 color;
    int32_t size;
    int32_t material;
    Rectf quad;
};

enum TextGenerationError : uint32_t
{
    kTextGenerationSizeOverride = 1,
    kTextGenerationStyleOverride = 2,
    kTextGenerationNoFont = 4,
};

struct TextGenerationSettings
{
    TextRendering::Font* font = nullptr;
    ColorRGBAf color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    int32_t fontSize = 0;
    float scaleFactor = 1.0f;
    float lineSpacing = 1.0f;
    int32_t fontStyle = 0;
    bool richText = false;
    bool bestFit = false;
    int32_t bestFitMinSize = 0;
    int32_t bestFitMaxSize = 0;
    int32_t verticalOverflow = 0;
    int32_t horizontalOverflow = 0;
    bool updateBounds = false;
    int32_t anchor = 0;
    Vector2f extents;
    Vector2f pivot;
    bool keepOverflowingLines = false;
    bool alignByGeometry = false;
};

class TextLayoutState
{
public:
    enum Flags : uint32_t
    {
        kPixelCorrect = 1,
        kKeepOverflowingLines = 2,
        kAlignByGeometry = 4,
    };

    TextLayoutState(const uint16_t* text, int32_t length, TextRendering::Font* font, ColorRGBA32 color,
        int32_t fontSize, float widthLimit, float heightLimit, bool richText, int32_t fontStyle, float scaleFactor,
        float lineSpacing, float pixelUnit, float bestFitRatio, int32_t alignment, int32_t tabSize, uint32_t flags,
        dynamic_array<TextVertex>& output, MemLabelId label);

    // False when scripts run by a rebuilt font texture destroyed the font: it is then laid out as none.
    bool Prepare();
    // True when everything fitted.
    bool Layout();
    Rectf ComputeBounds() const;
    void GroupQuadsByMaterial();

    uint32_t GetErrorFlags() const { return m_ErrorFlags; }
    int32_t GetCharacterCount() const { return int32_t(m_Positions.size()); }
    const Vector2f* GetPositions() const { return m_Positions.data(); }
    const float* GetWidths() const { return m_Widths.data(); }
    const std::vector<UILineInfo>& GetLines() const { return m_Lines; }
    int32_t GetMaterialCount() const { return int32_t(m_MaterialCharacters.size()); }
    // Quads of each material after GroupQuadsByMaterial, in material order.
    const std::vector<int32_t>& GetMaterialGlyphCounts() const { return m_MaterialGlyphCounts; }
    const std::vector<int32_t>& GetHiddenCharacters() const { return m_Hidden; }
    const dynamic_array<LinkRange>& GetLinks() const { return m_Links; }
    int32_t GetEffectiveFontSize() const { return m_FontSize; }

private:
    float Round(float value) const;
    float ScaleMetric(float value, int32_t size) const;
    float RoundedAscent(int32_t size) const;
    // False when an inline quad's wrap cut the text off.
    bool ApplyFormatChanges(int32_t& i);
    void WriteDegenerateQuad(int32_t i);
    bool PlaceGlyph(int32_t i, uint16_t c);
    void PlaceSpace(int32_t i);
    bool PlaceTab(int32_t i);
    bool BreakLine(int32_t i);
    bool WrapWord(int32_t i);
    bool FinishLine(int32_t first, int32_t end, float& advance);
    void AlignLine(int32_t first, int32_t last, int32_t moveEnd);
    void MoveCharacters(int32_t first, int32_t last, float dx, float dy);

    const uint16_t* m_Text;
    int32_t m_Length;
    TextRendering::Font* m_Font;
    TextRendering::FontImpl* m_Impl;
    ColorRGBA32 m_Color;
    int32_t m_FontSize;
    float m_ScaleFactor;
    float m_LineSpacing;
    float m_PixelUnit;
    float m_BestFitRatio;
    int32_t m_Alignment;
    int32_t m_TabStopWidth;
    float m_WidthLimit;
    float m_HeightLimit;
    bool m_RichText;
    int32_t m_FontStyle;
    bool m_PixelCorrect;
    bool m_KeepOverflowingLines;
    bool m_AlignByGeometry;
    uint32_t m_ErrorFlags = 0;

    dynamic_array<FormatChange> m_FormatChanges;
    dynamic_array<LinkRange> m_Links;
    size_t m_NextFormatChange = 0;

    std::vector<Vector2f> m_Positions;
    std::vector<float> m_Widths;
    std::vector<float> m_Sizes;
    dynamic_array<TextVertex>& m_Quads;
    std::vector<std::vector<int32_t>> m_MaterialCharacters;
    std::vector<int32_t> m_MaterialGlyphCounts;
    std::vector<int32_t> m_Hidden;
    std::vector<UILineInfo> m_Lines;
    std::vector<FormatState> m_FormatStack;

    float m_PenX = 0.0f, m_Baseline = 0.0f, m_PenZ = 0.0f;
    int32_t m_LineStart = 0, m_WordStart = 0, m_PrevWordEnd = -1, m_PendingSpaces = 0;
    float m_LineWidth = 0.0f, m_WordWidth = 0.0f, m_WordStartX = 0.0f, m_Widest = 0.0f;
    float m_MinTop = 3.4028235e38f, m_MaxBottom = 0.0f, m_PrevDescent = 0.0f;
    int32_t m_PrevChar = -1;
    bool m_Fits = true;
};

Vector3f ComputeAnchorOffset(const Vector2f& box, const Rectf& bounds, int32_t anchor, const Vector2f& pivot,
    bool round);

// The UTF-8 form of the characters of [min(a, b), max(a, b)) that a layout shows: those not in the sorted list of
// hidden ones (markup tags).
core::string GetShownText(const uint16_t* text, int32_t length, const std::vector<int32_t>& sortedHidden, int32_t a,
    int32_t b);

// The native side of a script text generator.
class NativeTextGenerator
{
public:
    NativeTextGenerator();

    // False without a font (error 4); the arrays then keep their previous contents.
    bool Populate(const uint16_t* text, int32_t length, const TextGenerationSettings& settings, uint32_t& error);

    dynamic_array<UIVertex> vertices;
    dynamic_array<UICharInfo> characters;
    dynamic_array<UILineInfo> lines;
    bool populated = false;
    Vector2f rectExtents;
    int32_t bestFitSize = 0;

private:
    dynamic_array<TextVertex> m_Quads;
};
