/*
 * Measures a content in a style and maps between character indices and pixel positions. The
 * queries lay the text out through the same generator type that drawing uses, then combine its
 * size with image, padding and offsets as the style asks. Generators live for one call only, so a
 * repeated query lays the text out again. Fixed sizes in the style win over measured ones. A
 * layout that fails counts as zero size, position or index, or as an empty string, while the
 * min/max width query returns false when it gets no usable font settings.
 */
#include "Modules/IMGUI/IMGUIStyleMeasuring.h"

#include <algorithm>

#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/IMGUIStyleDrawing.h"
#include "Runtime/Graphics/Texture.h"

namespace
{
    // The measuring colour: the GUI tint times the normal state's text colour.
    ColorRGBA32 MeasuringColor(const GUIStyle& style, const GUIState& state)
    {
        // The normal state's colour is used whatever state the control is in. A disabled GUI
        // halves the alpha, so 0.8 becomes 0.4.
        ColorRGBAf color = state.m_Color * state.m_ContentColor * style.states[GUIStyle::kNormal].textColor;
        if (state.m_Enabled == 0)
            color.a *= 0.5f;
        return color.ToColorRGBA32();
    }

    // Read out only after true; each caller supplies its own fallback for false.
    bool MeasuringGenerator(const GUIStyle& style, const GUIState& state, const Rectf& rect, const GUIContent& content,
        GUITextGenerator& out)
    {
        return GetGUIStyleTextGenerator(style, state, rect, content, MeasuringColor(style, state), out);
    }

    // Texels count one to one as points, whatever the pixels per point. No image gives 0 by 0,
    // which also keeps the shrinking branches from dividing by its size.
    Vector2f MeasuredImageSize(const GUIContent& content)
    {
        Texture* image = content.GetImage();
        return image != nullptr
            ? Vector2f(float(image->GetDataWidth()), float(image->GetDataHeight()))
            : Vector2f(0.0f, 0.0f);
    }
}

Vector2f CalcGUIStyleSizeWithConstraints(const GUIStyle& style, const GUIState& state, const GUIContent& content,
    const Vector2f& maxSize)
{
    // With both axes fixed the content cannot matter, so no text is laid out.
    if (style.fixedWidth != 0.0f && style.fixedHeight != 0.0f)
        return Vector2f(style.fixedWidth, style.fixedHeight);
    const float mw = maxSize.x, mh = maxSize.y;
    Vector2f text;
    GUITextGenerator generator;
    if (!content.text.empty() && style.imagePosition != 2 &&
        MeasuringGenerator(style, state, Rectf(0.0f, 0.0f, 0.0f, 0.0f), content, generator))
        text = generator.GetPreferredSize();
    const Vector2f image = MeasuredImageSize(content);
    const bool hasImage = content.GetImage() != nullptr;
    Vector2f size;
    Vector2f scaled = image;
    switch (style.imagePosition)
    {
        case 0:
            // Side by side, the image gives way and the text keeps its size. With a width limit of
            // 120, no height limit, text 60 wide and an image of 100 by 50, the image becomes 60
            // by 30.
            if (image.x > 0.0f)
            {
                if (mh > 0.0f && mh < image.y)
                {
                    if (mw > 0.0f && mw < text.x + image.x && mw / image.x <= mh / image.y)
                        scaled = Vector2f(mw - text.x, image.y * (mw - text.x) / image.x);
                    else
                        scaled = Vector2f(image.x * mh / image.y, mh);
                }
                else if (mw > 0.0f && mw < text.x + image.x)
                    scaled = Vector2f(mw - text.x, image.y * (mw - text.x) / image.x);
            }
            size = Vector2f(text.x + scaled.x, std::max(scaled.y, text.y));
            break;
        case 1:
            // Stacked, the text's height comes off the height limit first. A limit of 45 with text
            // 20 high and no width limit leaves 25, so an image of 100 by 50 becomes 50 by 25.
            if (image.y > 0.0f)
            {
                if (mh > 0.0f && mh < text.y + image.y)
                {
                    if (mw <= 0.0f || image.x <= mw || mh / image.y < mw / image.x)
                        scaled = Vector2f(image.x * (mh - text.y) / image.y, mh - text.y);
                    else
                        scaled = Vector2f(mw, image.y * mw / image.x);
                }
                else if (mw > 0.0f && mw < text.x)
                    scaled = Vector2f(mw, image.y * mw / image.x);
            }
            size = Vector2f(std::max(scaled.x, text.x), text.y + scaled.y);
            break;
        case 2: size = image; break;
        case 3: size = text; break;
        default: break;
    }
    // Empty content still gets one line of height, so a blank control does not collapse to its
    // padding.
    if (style.imagePosition != 2 && !hasImage && content.text.empty())
        size.y = GetGUIStyleLineHeight(style);
    // Padding is added after the limits were applied, so it comes on top of maxSize. A fixed size
    // is returned as it stands, without padding.
    return Vector2f(
        style.fixedWidth != 0.0f ? style.fixedWidth : size.x + float(style.padding.left + style.padding.right),
        style.fixedHeight != 0.0f ? style.fixedHeight : size.y + float(style.padding.top + style.padding.bottom));
}

Vector2f CalcGUIStyleSize(const GUIStyle& style, const GUIState& state, const GUIContent& content)
{
    // Zero limits switch the shrinking branches off, so the image counts at full size.
    return CalcGUIStyleSizeWithConstraints(style, state, content, Vector2f(0.0f, 0.0f));
}

float CalcGUIStyleHeight(const GUIStyle& style, const GUIState& state, const GUIContent& content, float width)
{
    if (style.fixedHeight != 0.0f)
        return style.fixedHeight;
    // The image is not scaled to width; its full height counts even when it is wider.
    const float image = MeasuredImageSize(content).y;
    GUITextGenerator generator;
    const float text = MeasuringGenerator(style, state, Rectf(0.0f, 0.0f, width, 1000.0f), content, generator)
        ? generator.GetTextHeight()
        : 0.0f;
    float height = 0.0f;
    switch (style.imagePosition)
    {
        // With an image 20 high and text 32 high, the four positions give 32, 52, 20 and 32 before
        // padding.
        case 0: height = std::max(image, text); break;
        case 1: height = image + text; break;
        case 2: height = image; break;
        case 3: height = text; break;
        default: break;
    }
    return height + float(style.padding.top + style.padding.bottom);
}

bool CalcGUIStyleMinMaxWidth(const GUIStyle& style, const GUIState& state, const GUIContent& content, float& minWidth,
    float& maxWidth)
{
    if (style.fixedWidth != 0.0f)
    {
        minWidth = maxWidth = style.fixedWidth;
        return true;
    }
    GUITextGeneratorSettings settings;
    // The outputs stay untouched on this return. Past it the result is true even for empty text,
    // which has width 0.
    if (!GetGUIStyleUnwrappedSettings(style, state.m_PixelsPerPoint, settings))
        return false;
    GUITextGenerator generator;
    float widest = 0.0f;
    if (!content.text.empty() && generator.Populate(content.text.data(), int32_t(content.text.size()), settings))
        widest = generator.GetPreferredSize().x;
    maxWidth = widest;
    // Wrapping text may shrink to 32, but text already narrower keeps its width, so the minimum
    // never exceeds the maximum.
    minWidth = style.wordWrap && widest >= 32.0f ? 32.0f : widest;
    // Wrapped text 200 wide beside an image 16 wide, with 8 of padding, ends as 56 to 224;
    // position 3 ignores the image.
    if (Texture* image = content.GetImage())
    {
        const float w = float(image->GetDataWidth());
        if (style.imagePosition == 2)
            minWidth = maxWidth = w;
        else if (style.imagePosition == 1)
        {
            minWidth = std::max(minWidth, w);
            maxWidth = std::max(maxWidth, w);
        }
        else if (style.imagePosition == 0)
        {
            minWidth += w;
            maxWidth += w;
        }
    }
    const float padding = float(style.padding.left + style.padding.right);
    minWidth += padding;
    maxWidth += padding;
    return true;
}

Vector2f GetGUIStyleCursorPixelPosition(const GUIStyle& style, const GUIState& state, const Rectf& rect,
    const GUIContent& content, int32_t index)
{
    GUITextGenerator generator;
    if (!MeasuringGenerator(style, state, rect, content, generator))
        return Vector2f(0.0f, 0.0f);
    const Vector2f p = generator.GetCursorPosition(GUIStyleContentRect(style, rect), index);
    // Both offsets apply after alignment. The index lookup below subtracts the same two, so change
    // them together or clicks and cursors drift apart.
    return Vector2f(p.x + style.contentOffset.x + style.clipOffset.x, p.y + style.contentOffset.y + style.clipOffset.y);
}

int32_t GetGUIStyleCursorStringIndex(const GUIStyle& style, const GUIState& state, const Rectf& rect,
    const GUIContent& content, const Vector2f& point)
{
    GUITextGenerator generator;
    if (!MeasuringGenerator(style, state, rect, content, generator))
        return 0;
    // Brings the point back to where the text lies without offsets, as GetCursorIndex expects.
    const Vector2f local(point.x - style.contentOffset.x - style.clipOffset.x,
        point.y - style.contentOffset.y - style.clipOffset.y);
    return generator.GetCursorIndex(GUIStyleContentRect(style, rect), local);
}

core::string GetGUIStyleSelectedRenderedText(const GUIStyle& style, const GUIState& state, const Rectf& rect,
    const GUIContent& content, int32_t first, int32_t last)
{
    GUITextGenerator generator;
    if (!MeasuringGenerator(style, state, rect, content, generator))
        return core::string();
    // The generator keeps no copy of the text, so this must be the very string it laid out.
    return generator.GetSelectedText(content.text.data(), int32_t(content.text.size()), first, last);
}
