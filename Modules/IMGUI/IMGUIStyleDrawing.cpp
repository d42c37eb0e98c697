/*
 * Draws GUI styles: it picks a style state, paints the background, lays out image and text, and
 * adds cursor, selection or composition marks. Layout is in points; the text generator works in
 * scaled pixels and divides its results back, so placement and drawing share one unit.
 * Backgrounds, images and marks go through DrawGUITexture and glyphs through DrawGUIText, and both
 * end in EmitGUIQuads, which sends the vertices. The clip rectangle is shared state: steps that
 * narrow it set it back to visibleRect when they have drawn. Fonts come from the style, then the
 * user default, then the built-in default.
 */
#include "Modules/IMGUI/IMGUIStyleDrawing.h"

#include <algorithm>
#include <cmath>

#include "Modules/IMGUI/GUIClip.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/IMGUIResources.h"
#include "Modules/IMGUI/IMGUIStyleMeasuring.h"
#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/TextGenerator.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
    // A nonzero ID is not enough: the object must still exist. A state whose background was
    // destroyed counts as having none, and GetStyleState passes over it.
    bool StyleStateHasBackground(const GUIStyleState& state)
    {
        PPtr<Object> background;
        background.SetInstanceID(state.background);
        return state.background != 0 && static_cast<Object*>(background) != nullptr;
    }

    const GUIStyleState* TexturedStyleState(const GUIStyleState& state)
    {
        return StyleStateHasBackground(state) ? &state : nullptr;
    }

    Texture* StyleStateBackground(const GUIStyleState& state)
    {
        PPtr<Object> background;
        background.SetInstanceID(state.background);
        return dynamic_ludex_cast<Texture>(static_cast<Object*>(background));
    }

    // A disabled GUI draws at half opacity: alpha 0.8 becomes 0.4, while red, green and blue stay
    // as they are.
    ColorRGBAf DrawingAlpha(const GUIState& state, ColorRGBAf color)
    {
        if (state.m_Enabled == 0)
            color.a *= 0.5f;
        return color;
    }

    float ClampUnit(float value)
    {
        return std::min(std::max(value, 0.0f), 1.0f);
    }

    // Rounds halves up to whole units: a side of 33 at scale 0.5 is 16.5 and becomes 17.
    float RoundScaled(float side, float scale)
    {
        return std::floor(side * scale + 0.5f);
    }

    // One textured quad with the texture coordinates of its top left, top right, bottom left and bottom
    // right corners (a glyph may lie turned in its atlas). The GUI shaders cut it at the clip rectangle.
    struct GUIQuad
    {
        Rectf rect;
        Vector2f uv[4];
    };

    // Draws all quads in one colour, once per usable material pass. The device's view matrix is
    // replaced by a move to origin and its world matrix by identity, so quad positions are
    // relative to origin.
    void EmitGUIQuads(Material& material, const dynamic_array<GUIQuad>& quads, const ColorRGBAf& color,
        const Vector2f& origin)
    {
        GfxDevice& device = GetGfxDevice();
        const Matrix4x4f world = device.GetWorldMatrix();
        const Matrix4x4f view = device.GetViewMatrix();
        Matrix4x4f translation;
        translation.SetTranslate(Vector3f(origin.x, origin.y, 0.0f));
        device.SetViewMatrix(translation);
        device.SetWorldMatrix(Matrix4x4f::identity);
        const int passes = material.GetPassCount();
        for (int pass = 0; pass < passes; ++pass)
        {
            // The result is the set of vertex channels the pass wants; a negative one means the
            // pass could not be set and is skipped.
            const int channels = material.SetPassWithShader(pass, GetGlobalPassContext(), 0);
            if (channels < 0)
                continue;
            device.ImmediateBegin(kPrimitiveQuads, uint32_t(channels));
            for (const GUIQuad& q : quads)
            {
                // Around the quad: top left, top right, bottom right, bottom left.
                const float xs[4] = {q.rect.x, q.rect.GetXMax(), q.rect.GetXMax(), q.rect.x};
                const float ys[4] = {q.rect.y, q.rect.y, q.rect.GetYMax(), q.rect.GetYMax()};
                // Texture coordinates are stored row by row, but vertices run around the quad, so
                // the third vertex (bottom right) takes entry 3 and the fourth (bottom left) entry
                // 2.
                const int corners[4] = {0, 1, 3, 2};
                for (int v = 0; v < 4; ++v)
                {
                    device.ImmediateColor(color.r, color.g, color.b, color.a);
                    device.ImmediateTexCoordAll(q.uv[corners[v]].x, q.uv[corners[v]].y, 0.0f);
                    device.ImmediateVertex(xs[v], ys[v], 0.0f);
                }
            }
            device.ImmediateEnd();
        }
        // Later drawing relies on the caller's matrices, so both are put back even if every pass
        // was skipped.
        device.SetViewMatrix(view);
        device.SetWorldMatrix(world);
    }

    // The glyph quads of the generator at origin.
    void DrawGUIText(GUIState& state, const GUITextGenerator& generator, const Rectf& textRect)
    {
        Material* material = GetGUIClipTextMaterial();
        if (material == nullptr || IsNullGfxDevice())
            return;
        static FastPropertyName s_MainTex("_MainTex");
        static FastPropertyName s_Color("_Color");
        material->SetTexture(s_MainTex.index, generator.GetTexture());
        // The material colour stays white because each glyph run brings its own colour through the
        // vertices.
        material->SetColor(s_Color.index, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
        GUIClipState& clip = state.GetClipState();
        // Only the common origin is snapped. Snapping glyphs one by one would change the spacing
        // between them.
        const Vector2f origin = GUIClip::SnapPoint(clip, generator.GetTextOrigin(textRect));

        // Glyphs keep their own colours: drawn one colour run at a time.
        const dynamic_array<GUITextVertex>& vertices = generator.GetQuads();
        dynamic_array<GUIQuad> run(kMemTempAlloc);
        ColorRGBA32 runColor;
        // Draws the collected quads in runColor and empties the run. Vertex colours are bytes, so
        // 255 becomes 1.0.
        auto flush = [&]() {
            if (!run.empty())
                EmitGUIQuads(*material, run,
                    ColorRGBAf(runColor.r / 255.0f, runColor.g / 255.0f, runColor.b / 255.0f, runColor.a / 255.0f),
                    origin);
            run.clear();
        };
        // Four vertices make a glyph; an incomplete group at the end is ignored.
        for (size_t i = 0; i + 3 < vertices.size(); i += 4)
        {
            // Vertices 0 and 2 are opposite corners, so the minimum and the absolute difference
            // give the rectangle whichever way the glyph lies.
            const GUITextVertex& a = vertices[i];
            const GUITextVertex& c = vertices[i + 2];
            GUIQuad quad{Rectf(std::min(a.position.x, c.position.x), std::min(a.position.y, c.position.y),
                             std::fabs(c.position.x - a.position.x), std::fabs(c.position.y - a.position.y)),
                {}};
            // Each vertex's texture coordinates go to the corner it sits at.
            const Vector2f middle(quad.rect.x + quad.rect.width * 0.5f, quad.rect.y + quad.rect.height * 0.5f);
            for (size_t v = 0; v < 4; ++v)
            {
                const GUITextVertex& corner = vertices[i + v];
                // Right of the middle adds 1 and below it adds 2, which matches the GUIQuad order:
                // a bottom right vertex goes to entry 3, a top right one to entry 1.
                quad.uv[(corner.position.x > middle.x ? 1 : 0) + (corner.position.y > middle.y ? 2 : 0)] = corner.uv;
            }
            // Glyphs without area are dropped before the colour test, so they never split a run.
            if (quad.rect.width <= 0.0f || quad.rect.height <= 0.0f)
                continue;
            // The first vertex's colour stands for the whole glyph. Glyphs coloured red, red, blue
            // need two draws: this flush for the red pair and the one after the loop for the blue.
            if (!run.empty() &&
                (a.color.r != runColor.r || a.color.g != runColor.g || a.color.b != runColor.b ||
                    a.color.a != runColor.a))
                flush();
            runColor = a.color;
            run.push_back(quad);
        }
        flush();
    }

    // Background, then content, for the chosen state; the text generator is made here.
    void DrawGUIStyleBackground(const GUIStyle& style, GUIState& state, const Rectf& rect, const GUIStyleState& chosen)
    {
        GUIClipState& clip = state.GetClipState();
        // Set before the background test, so the full visible rectangle applies even when the
        // state has nothing to draw.
        GUIClip::SetGUIClipRect(clip, clip.visibleRect);
        Texture* background = StyleStateBackground(chosen);
        if (background == nullptr)
            return;
        // Overflow enlarges the background beyond the style's rectangle without moving the
        // content: with 2 on the left and 3 on the right, x = 10 and width 100 become x = 8 and
        // width 105.
        const Rectf grown(rect.x - float(style.overflow.left), rect.y - float(style.overflow.top),
            rect.width + float(style.overflow.left + style.overflow.right),
            rect.height + float(style.overflow.top + style.overflow.bottom));
        DrawGUITexture(state, grown, background, style.border,
            DrawingAlpha(state, state.m_Color * state.m_BackgroundColor), GetGUIBlendMaterial());
    }

    void DrawGUIStyleContent(const GUIStyle& style, GUIState& state, const Rectf& rect, const GUIContent& content,
        const GUIStyleState& chosen)
    {
        GUIClipState& clip = state.GetClipState();
        const ColorRGBAf base = state.m_Color * state.m_ContentColor;
        // Text is tinted by the state's text colour, the image only by the GUI colours; both are
        // halved in alpha when the GUI is disabled.
        const ColorRGBAf textColor = DrawingAlpha(state, base * chosen.textColor);
        const ColorRGBAf imageColor = DrawingAlpha(state, base);

        GUITextGenerator generator;
        bool hasText = false;
        Vector2f textSize;
        // Image position 2 shows the image alone and 3 the text alone. The unused part keeps size
        // zero, which PlaceGUIContent turns into an empty rectangle.
        if (style.imagePosition != 2 && !content.text.empty())
        {
            hasText = GetGUIStyleTextGenerator(style, state, rect, content, textColor.ToColorRGBA32(), generator);
            if (hasText)
                textSize = generator.GetPreferredSize();
        }
        Texture* image = style.imagePosition != 3 ? content.GetImage() : nullptr;
        const Vector2f imageSize = image != nullptr
            ? Vector2f(float(image->GetDataWidth()), float(image->GetDataHeight()))
            : Vector2f(0.0f, 0.0f);
        const Rectf contentRect = GUIClip::SnapRect(clip, GUIStyleContentRect(style, rect));
        // Placement needs both measured sizes, so the text is generated first even though it is
        // drawn last.
        GUIContentPlacement placed = PlaceGUIContent(style, contentRect, imageSize, textSize);
        placed.textRect = GUIClip::SnapRect(clip, placed.textRect);

        bool narrowed = false;
        // Content that fits is not cut, even if the style clips: only content larger than the
        // content rectangle in some direction narrows the clip rectangle.
        if (style.textClipping != 0 &&
            (placed.contentSize.x > contentRect.width || placed.contentSize.y > contentRect.height))
        {
            // The cut gets a margin of h on each side and is widened to whole numbers. With 2
            // pixels per point and scale 1, h is 1: a content left edge of 10 and width of 50 give
            // a cut from 9 to 61.
            const float h = state.m_PixelsPerPoint * clip.scale * 0.5f;
            const Vector2f t(contentRect.x + style.contentOffset.x + style.clipOffset.x,
                contentRect.y + style.contentOffset.y + style.clipOffset.y);
            const float x0 = std::floor(t.x - h), y0 = std::floor(t.y - h);
            const Rectf cut = GUIClip::Intersect(
                Rectf(x0, y0, std::floor(t.x + contentRect.width + h + 0.5f) - x0,
                    std::floor(t.y + contentRect.height + h + 0.5f) - y0),
                clip.visibleRect);
            // Nothing of the content would be visible. The clip rectangle has not been touched
            // yet, so there is nothing to restore.
            if (cut.width <= 0.0f || cut.height <= 0.0f)
                return;
            GUIClip::SetGUIClipRect(clip, cut);
            narrowed = true;
        }
        else
            GUIClip::SetGUIClipRect(clip, clip.visibleRect);

        // PlaceGUIContent marks an unplaced part by zero width, hence the test on width alone.
        if (hasText && placed.textRect.width != 0.0f)
            DrawGUIText(state, generator, placed.textRect);
        if (image != nullptr && placed.imageRect.width != 0.0f)
            DrawGUITexture(state, placed.imageRect, image, RectOffset(), imageColor, GetGUIBlendMaterial());
        if (narrowed)
            GUIClip::SetGUIClipRect(clip, clip.visibleRect);
    }

    Rectf GUIStyleDrawRect(const GUIStyle& style, const GUIState& state, const Rectf& position)
    {
        Rectf rect = position;
        // A fixed size of 0 means not fixed. Fixed sizes replace width or height but keep the top
        // left corner, and snapping comes last so that it sees the final size.
        if (style.fixedWidth != 0.0f)
            rect.width = style.fixedWidth;
        if (style.fixedHeight != 0.0f)
            rect.height = style.fixedHeight;
        return GUIClip::SnapRect(const_cast<GUIState&>(state).GetClipState(), rect);
    }

    // The clip rectangle for a selection or underline: the content rectangle, moved and cut when
    // the style clips.
    Rectf GUIStyleSelectionArea(const GUIStyle& style, GUIState& state, const Rectf& rect, bool& narrowed)
    {
        GUIClipState& clip = state.GetClipState();
        GUIClip::SetGUIClipRect(clip, clip.visibleRect);
        Rectf content = GUIStyleContentRect(style, rect);
        // Tells the caller that the clip rectangle was changed and has to go back to visibleRect
        // after drawing.
        narrowed = false;
        if (style.textClipping != 0)
        {
            content.x += style.contentOffset.x + style.clipOffset.x;
            content.y += style.contentOffset.y + style.clipOffset.y;
            // Cut against visibleRect rather than the current clip rectangle, so a second call for
            // the same style does not shrink the area further.
            content = GUIClip::Intersect(content, clip.visibleRect);
            GUIClip::SetGUIClipRect(clip, content);
            narrowed = true;
        }
        return content;
    }

    void DrawGUIRects(GUIState& state, const dynamic_array<Rectf>& rects, const ColorRGBAf& color)
    {
        for (const Rectf& r : rects)
            DrawGUITexture(state, r, GetWhiteTexture(), RectOffset(), color, GetGUIBlendMaterial());
    }

    // The cursor position of the index as the selection drawing uses it: less the clip offset.
    Vector2f SelectionPoint(const GUIStyle& style, const GUIState& state, const Rectf& rect, const GUIContent& content,
        int32_t index)
    {
        const Vector2f p = GetGUIStyleCursorPixelPosition(style, state, rect, content, index);
        // GUIStyleSelectionArea adds the clip offset to the area, while cursor positions have it
        // taken off here.
        return Vector2f(p.x - style.clipOffset.x, p.y - style.clipOffset.y);
    }
}

// ---- the text module: fonts and layout ----

namespace
{
    // The largest finite float, used as a width or height limit that text never reaches.
    constexpr float kGUIStyleTextUnbounded = 3.4028235e38f;
    int32_t s_GUIUserDefaultFont = 0;
    int32_t s_GUIBuiltinDefaultFont = 0;

    // Null for ID 0, for a destroyed object and for one that is not a font, so stored font IDs can
    // go stale without harm.
    TextRendering::Font* LiveGUIFont(int32_t instanceID)
    {
        if (instanceID == 0)
            return nullptr;
        PPtr<Object> font;
        font.SetInstanceID(instanceID);
        return dynamic_ludex_cast<TextRendering::Font>(static_cast<Object*>(font));
    }
}

// Lays the text out in pixels and keeps quads, cursor positions, widths and sizes in points. False
// means no layout: no usable font, null text, a negative length or a failed Prepare. Empty text
// with length 0 is still laid out.
bool GUITextGenerator::Populate(const uint16_t* text, int32_t length, const GUITextGeneratorSettings& settings)
{
    // Results of an earlier call are dropped before anything can fail, so a failed call leaves no
    // old glyphs to draw.
    m_Quads.clear();
    m_Cursors.clear();
    m_Widths.clear();
    m_Hidden.clear();
    m_PreferredSize = Vector2f();
    TextRendering::Font* font = settings.font;
    if (font == nullptr || font->GetImpl() == nullptr || text == nullptr || length < 0)
        return false;
    const float scale = settings.scale > 0.0f ? settings.scale : 1.0f;
    // Values outside 0 to 8 count as 0. The remainder by 3 passed to the layout is the column: 5
    // gives 2, the right-hand one.
    m_Alignment = settings.alignment >= 0 && settings.alignment <= 8 ? settings.alignment : 0;
    dynamic_array<TextVertex> quads(kMemTempAlloc);
    // The wrap width comes in points and the layout wants pixels: 100 points at scale 2 allow 200
    // pixels. Zero or less turns wrapping off.
    const float widthLimit = settings.wrapWidth > 0.0f ? settings.wrapWidth * scale : kGUIStyleTextUnbounded;
    TextLayoutState layout(text, length, font, settings.color, settings.fontSize, widthLimit, kGUIStyleTextUnbounded,
        settings.richText, settings.fontStyle, scale, 1.0f, 1.0f, 1.0f, m_Alignment % 3, 16,
        TextLayoutState::kPixelCorrect, quads, kMemTempAlloc);
    // Scripts that a rebuilt font texture runs may destroy the font: then there is no text.
    if (!layout.Prepare())
        return false;
    // Read after Prepare, since that step may rebuild the font texture the glyphs refer to.
    m_Texture = font->GetFontTexture();
    layout.Layout();
    const Rectf bounds = layout.ComputeBounds();
    // Back to points: bounds 240 pixels wide at scale 2 give a preferred width of 120.
    m_PreferredSize = Vector2f(bounds.width / scale, bounds.height / scale);
    const std::vector<UILineInfo>& lines = layout.GetLines();
    m_LineHeight = !lines.empty() ? float(lines[0].height) / scale : 0.0f;

    // Everything relative to the top left of the laid-out text, in points.
    m_Quads.reserve(quads.size());
    // Moved first, then scaled: with bounds starting at 10 and scale 2, a vertex at x = 50 ends at
    // (50 - 10) / 2 = 20.
    for (const TextVertex& v : quads)
        m_Quads.push_back(GUITextVertex{
            Vector3f((v.position.x - bounds.x) / scale, (v.position.y - bounds.y) / scale, v.position.z), v.color,
            v.uv});
    const int32_t count = layout.GetCharacterCount();
    // Cursor positions and widths are filled together, so one character index is valid for both.
    for (int32_t i = 0; i < count; ++i)
    {
        const Vector2f p = layout.GetPositions()[i];
        m_Cursors.push_back(Vector2f((p.x - bounds.x) / scale, (p.y - bounds.y) / scale));
        m_Widths.push_back(layout.GetWidths()[i] / scale);
    }
    m_Hidden = layout.GetHiddenCharacters();
    // The indices are kept in ascending order for GetShownText, which GetSelectedText calls.
    std::sort(m_Hidden.begin(), m_Hidden.end());
    return true;
}

// The text must be the one given to Populate, because the hidden indices count positions in that
// text.
core::string GUITextGenerator::GetSelectedText(const uint16_t* text, int32_t length, int32_t a, int32_t b) const
{
    return GetShownText(text, length, m_Hidden, a, b);
}

void SetGUIUserDefaultFont(int32_t fontInstanceID)
{
    // An ID that does not lead to a live font is stored as 0, which removes the previous user font
    // as well.
    s_GUIUserDefaultFont = LiveGUIFont(fontInstanceID) != nullptr ? fontInstanceID : 0;
}

TextRendering::Font* GetGUIUserDefaultFont()
{
    return LiveGUIFont(s_GUIUserDefaultFont);
}

TextRendering::Font* GetGUIBuiltinDefaultFont()
{
    // Only a success is remembered; after a failure each call asks for the font again and logs
    // again.
    if (TextRendering::Font* font = LiveGUIFont(s_GUIBuiltinDefaultFont))
        return font;
    TextRendering::Font* font = TextRendering::GetBuiltinDefaultFont();
    if (font == nullptr)
    {
        constexpr int kNoDefaultFontLogLine = 426;
        LUDEX_LOG_AT(kLogModeLog, "Modules/IMGUI/GUIStyle", kNoDefaultFontLogLine,
            "Couldn't load default font or font material!");
        return nullptr;
    }
    s_GUIBuiltinDefaultFont = font->GetInstanceID();
    return font;
}

void ForgetGUIDefaultFonts()
{
    // The user's default font is left as set; only the cached built-in one is forgotten.
    s_GUIBuiltinDefaultFont = 0;
}

float GetGUIStyleLineHeight(const GUIStyle& style)
{
    TextRendering::Font* font = GetGUIStyleFont(style);
    if (font == nullptr)
        return 0.0f;
    const int32_t size = style.fontSize >= 1 ? style.fontSize : font->m_FontSize;
    // A font size of 0 cannot be divided by, so the spacing is returned unscaled.
    if (font->m_FontSize == 0)
        return font->m_LineSpacing;
    // Spacing grows with the size, which is capped at 500: spacing 20 in a font of size 16 becomes
    // 40 for a style size of 32. A style size below 1 uses the font's own size.
    return font->m_LineSpacing * float(std::min(size, 500)) / float(font->m_FontSize);
}

bool GetGUIStyleUnwrappedSettings(const GUIStyle& style, float scale, GUITextGeneratorSettings& settings)
{
    TextRendering::Font* font = GetGUIStyleFont(style);
    if (font == nullptr || font->GetImpl() == nullptr)
        return false;
    // Starts from default settings, so nothing from an earlier use remains, and sets neither wrap
    // width nor colour. When the function returns false, the caller's settings are untouched.
    settings = GUITextGeneratorSettings();
    settings.font = font;
    settings.fontSize = GetGUIStyleFontSize(style, font);
    settings.fontStyle = style.fontStyle;
    settings.alignment = style.alignment;
    settings.richText = style.richText;
    settings.scale = scale > 0.0f ? scale : 1.0f;
    return true;
}

// ---- styles ----

const GUIStyleState& GetStyleState(const GUIStyle& style, const GUIState& state, bool isHover, bool isActive, bool on,
    bool hasKeyboardFocus)
{
    // The "on" states are reached by adding the same offsets to a different base, so both groups
    // must list their states in the same order.
    const int base = on ? GUIStyle::kOnNormal : GUIStyle::kNormal;
    const GUIStyleState* choice = nullptr;
    // Later tests override earlier ones: hover, then keyboard focus, then active. Only states with
    // a background can win, so a hovered, focused and pressed control with no active background
    // shows the focused one.
    if (state.m_Enabled != 0)
    {
        if (isHover)
            choice = TexturedStyleState(style.states[base + GUIStyle::kHover]);
        if (hasKeyboardFocus)
        {
            // A focused control without a focused background borrows the hover one, even when the
            // pointer is elsewhere.
            if (const GUIStyleState* focused = TexturedStyleState(style.states[base + GUIStyle::kFocused]))
                choice = focused;
            else if (const GUIStyleState* hover = TexturedStyleState(style.states[base + GUIStyle::kHover]))
                choice = hover;
        }
        if (isHover && isActive)
            if (const GUIStyleState* active = TexturedStyleState(style.states[base + GUIStyle::kActive]))
                choice = active;
    }
    if (choice != nullptr)
        return *choice;
    // Reached when disabled or when no special state has a background. A switched-on style without
    // an on-normal background falls back to plain normal, including that state's text colour.
    if (on && StyleStateHasBackground(style.states[GUIStyle::kOnNormal]))
        return style.states[GUIStyle::kOnNormal];
    return style.states[GUIStyle::kNormal];
}

TextRendering::Font* GetGUIStyleFont(const GUIStyle& style)
{
    PPtr<Object> own;
    own.SetInstanceID(style.font);
    if (auto* font = dynamic_ludex_cast<TextRendering::Font>(static_cast<Object*>(own)))
        return font;
    if (TextRendering::Font* user = GetGUIUserDefaultFont())
        return user;
    return GetGUIBuiltinDefaultFont();
}

int32_t GetGUIStyleFontSize(const GUIStyle& style, const TextRendering::Font* font)
{
    if (style.fontSize >= 1)
        return style.fontSize;
    // The size of 16 is used only when the style sets none and the font is null or reports a size
    // below 1.
    return font != nullptr && font->m_FontSize >= 1 ? font->m_FontSize : 16;
}

Rectf GUIStyleContentRect(const GUIStyle& style, const Rectf& rect)
{
    // Padding comes off both sides: x = 10 and width 100 with 4 left and 6 right give x = 14 and
    // width 90.
    return Rectf(rect.x + float(style.padding.left), rect.y + float(style.padding.top),
        rect.width - float(style.padding.left + style.padding.right),
        rect.height - float(style.padding.top + style.padding.bottom));
}

// Sizes and places image and text inside the content rectangle c. The image may shrink but never
// grows, and the text keeps its size. A size of zero means the part is absent, and the tests on
// image.x also keep the divisions away from an absent image.
GUIContentPlacement PlaceGUIContent(const GUIStyle& style, const Rectf& c, Vector2f image, Vector2f text)
{
    GUIContentPlacement placed;
    Vector2f size;
    switch (style.imagePosition)
    {
        case 0:
            if (image.x > 0.0f)
            {
                // Image beside text: the text's width is reserved first. A 100 x 50 image with
                // text 40 wide in a 200 x 25 area gives min(25 / 50, 160 / 100) = 0.5, so 50 x 25.
                // If the text fills the width, the scale is clamped to 0 and the image vanishes.
                const float s = ClampUnit(std::min(c.height / image.y, (c.width - text.x) / image.x));
                image = Vector2f(RoundScaled(image.x, s), RoundScaled(image.y, s));
            }
            size = Vector2f(image.x + text.x, std::max(image.y, text.y));
            break;
        case 1:
            if (image.x > 0.0f)
            {
                // Image above text: now the text's height is reserved. A 100 x 100 image over text
                // 30 high in a 100 x 80 area gets min(1, 50 / 100) = 0.5.
                const float s = ClampUnit(std::min(c.width / image.x, (c.height - text.y) / image.y));
                image = Vector2f(RoundScaled(image.x, s), RoundScaled(image.y, s));
            }
            size = Vector2f(std::max(image.x, text.x), image.y + text.y);
            break;
        case 2:
            if (image.x > 0.0f)
            {
                const float s = std::min(std::min(c.height / image.y, c.width / image.x), 1.0f);
                image = Vector2f(RoundScaled(image.x, s), RoundScaled(image.y, s));
            }
            size = image;
            break;
        default: size = text; break;
    }
    placed.contentSize = size;
    const int alignment = style.alignment >= 0 && style.alignment <= 8 ? style.alignment : 0;
    const int row = alignment / 3;
    // Alignment counts row by row over a 3 x 3 grid: 5 is row 1, column 2, so fx = 1 and fy = 0.5.
    // Content 50 wide in a 200 wide area then starts 150 further right, centred vertically.
    const float fx = float(alignment % 3) * 0.5f, fy = float(row) * 0.5f;
    const Vector2f o(style.contentOffset.x + c.x + fx * (c.width - size.x),
        style.contentOffset.y + c.y + fy * (c.height - size.y));
    // Anything without positive width becomes an empty rectangle, which DrawGUIStyleContent takes
    // as nothing to draw.
    auto produce = [](const Rectf& r) { return r.width > 0.0f ? r : Rectf(); };
    switch (style.imagePosition)
    {
        case 0:
            placed.imageRect = produce(Rectf(o.x, o.y + (size.y - image.y) / 2.0f, image.x, image.y));
            // One point separates text from image, and only if there is an image. This gap is not
            // counted in contentSize.
            placed.textRect = produce(Rectf(placed.imageRect.width > 0.0f ? o.x + image.x + 1.0f : o.x,
                o.y + (size.y - text.y) / 2.0f, text.x, text.y));
            break;
        case 1:
        case 2:
            // The centred image is rounded to a whole x: a free space of 15 gives 7.5 and moves it
            // by 8 from a whole-numbered origin.
            placed.imageRect = produce(
                Rectf(std::floor(o.x + (size.x - image.x) / 2.0f + 0.5f), o.y, image.x, image.y));
            if (style.imagePosition == 1)
                placed.textRect = produce(Rectf(o.x + (size.x - text.x) / 2.0f, o.y + image.y, text.x, text.y));
            break;
        case 3: placed.textRect = produce(Rectf(o.x, o.y, text.x, text.y)); break;
        default: break;
    }
    return placed;
}

// Fills out with the content's text laid out for the style and rectangle. False means there is no
// text to draw or measure: it is empty, the font is unusable, or the layout failed.
bool GetGUIStyleTextGenerator(const GUIStyle& style, const GUIState& state, const Rectf& rect,
    const GUIContent& content, ColorRGBA32 color, GUITextGenerator& out)
{
    if (content.text.empty())
        return false;
    GUIClipState& clip = const_cast<GUIState&>(state).GetClipState();
    const float scale = state.m_PixelsPerPoint * clip.scale;
    // Snapped the same way as in DrawGUIStyleContent, so wrapping and placement work from the same
    // rectangle.
    Rectf r = GUIClip::SnapRect(clip, GUIStyleContentRect(style, rect));
    // Rounded up to the next 1/128, so a small loss in float arithmetic cannot narrow the line and
    // wrap a word early: 100.001 becomes 100.0078125.
    r.width = std::ceil(r.width * 128.0f) / 128.0f;
    TextRendering::Font* font = GetGUIStyleFont(style);
    if (font == nullptr || font->GetImpl() == nullptr)
        return false;
    float wrapWidth = 0.0f;
    if (style.wordWrap)
    {
        if (style.imagePosition == 2)
            return false;
        wrapWidth = r.width;
        Texture* image = content.GetImage();
        if (style.imagePosition == 0 && image != nullptr && image->GetDataWidth() > 0 && image->GetDataHeight() > 0)
        {
            const float w = float(image->GetDataWidth()), h = float(image->GetDataHeight());
            // An image beside the text takes its share of the line. A 64 x 64 image in a 200 x 32
            // area scales to 32, leaving 168 for the text. The text width is not known yet, so
            // only the rectangle limits the image here.
            wrapWidth -= RoundScaled(w, ClampUnit(std::min(r.width / w, r.height / h)));
        }
    }
    GUITextGeneratorSettings settings;
    settings.font = font;
    settings.fontSize = GetGUIStyleFontSize(style, font);
    settings.fontStyle = style.fontStyle;
    settings.alignment = style.alignment;
    settings.richText = style.richText;
    settings.color = color;
    settings.wrapWidth = wrapWidth;
    settings.scale = scale > 0.0f ? scale : 1.0f;
    return out.Populate(content.text.data(), int32_t(content.text.size()), settings);
}

// Draws with the interaction flags the caller supplies; DrawGUIStyle2 works them out from a
// control ID instead. Background comes before content, so text and image lie on top.
void DrawGUIStyle(const GUIStyle& style, GUIState& state, const Rectf& position, const GUIContent& content,
    bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    if (IsNullGfxDevice())
        return;
    const Rectf rect = GUIStyleDrawRect(style, state, position);
    // Hover is dropped here when the shared state does not allow it, and with it the active look,
    // which requires hover.
    const GUIStyleState& chosen = GetStyleState(style, state, isHover && state.m_Shared->m_AllowHover != 0, isActive,
        on, hasKeyboardFocus);
    DrawGUIStyleBackground(style, state, rect, chosen);
    DrawGUIStyleContent(style, state, rect, content, chosen);
}

void DrawGUIStyle2(const GUIStyle& style, GUIState& state, const Rectf& position, const GUIContent& content,
    int32_t controlID, bool on)
{
    const Vector2f mouse = state.m_CurrentEvent->mousePosition;
    // Tested against the position as given, before any fixed size of the style is applied.
    const bool inside = position.Contains(mouse.x, mouse.y);
    const int32_t hot = state.m_Shared->m_HotControl;
    bool isHover = false, pointedAt = false;
    if (inside && state.GetClipState().mouseInside != 0)
    {
        state.m_MouseUsed = 1;
        // While some control is hot, only that one may look hovered. pointedAt ignores this, so
        // the tooltip still follows the pointer.
        isHover = controlID == hot || hot == 0;
        pointedAt = true;
    }
    const bool focus = controlID == state.m_KeyboardControl && state.m_Enabled != 0 &&
        state.m_KeyboardFocusAllowed != 0;
    const bool active = controlID == hot && inside && state.m_Enabled != 0;
    DrawGUIStyle(style, state, position, content, isHover, active, on, focus);
    if (!content.tooltip.empty())
    {
        const core::string tooltip = GUITextToUtf8(content.tooltip.data(), int32_t(content.tooltip.size()));
        // The hot control keeps its tooltip even after the pointer has left it, as during a drag.
        if (controlID == hot || pointedAt)
            state.SetMouseTooltip(tooltip);
        if (focus)
            state.SetKeyboardTooltip(tooltip);
    }
}

// Covers a selection from a to b, where a must come first in the text. With line height 20 and c
// from 0 to 200, a = (50, 0) and b = (30, 40) give 150 x 20 at (50, 0), 200 x 20 at (0, 20) and 31
// x 20 at (0, 40).
void GUISelectionRects(const Vector2f& a, const Vector2f& b, float lineHeight, const Rectf& c,
    dynamic_array<Rectf>& out)
{
    out.clear();
    if (a.y == b.y)
    {
        out.push_back(Rectf(a.x, a.y, b.x - a.x + 1.0f, lineHeight));
        return;
    }
    out.push_back(Rectf(a.x, a.y, c.x + c.width - a.x, lineHeight));
    // Whole lines in between. For neighbouring lines the height is 0, and DrawGUITexture draws
    // nothing for it.
    out.push_back(Rectf(c.x, a.y + lineHeight, c.width, b.y - a.y - lineHeight));
    // A selection that ends at the start of a line adds no one-point sliver there.
    if (b.x != c.x)
        out.push_back(Rectf(c.x, b.y, b.x - c.x + 1.0f, lineHeight));
}

void GUICompositionUnderlineRects(Vector2f a, Vector2f b, float lineHeight, const Rectf& c, dynamic_array<Rectf>& out)
{
    out.clear();
    // Thickness is 3% of the line height but at least 1, and the bottom edge lies at 95%: height
    // 100 gives a bar 3 thick at offset 92, height 20 one 1 thick at offset 18.
    const float w = std::max(lineHeight * 0.03f, 1.0f);
    const float offset = lineHeight * 0.95f - w;
    // A small tolerance, so that rounding in b.y does not add a further line when a.y has already
    // reached b's line.
    b.y -= 0.01f;
    // A line never advances by less than one point.
    const float step = std::max(std::ceil(lineHeight), 1.0f);
    // Each line before the last is underlined to the right edge, and the next one starts at the
    // left edge of c. The last line, or the only one, is added after the loop and stops at b.
    while (b.y > a.y)
    {
        out.push_back(Rectf(a.x, a.y + offset, c.x + c.width - a.x + 1.0f, w));
        a.x = c.x;
        a.y += step;
    }
    out.push_back(Rectf(a.x, a.y + offset, b.x - a.x + 1.0f, w));
}

// Paints background, then marks, then content, so the text stays readable over a selection. Marks
// appear only with keyboard focus in an enabled GUI; without them the result is the background and
// content alone.
void DrawGUIStyleWithTextSelection(const GUIStyle& style, GUIState& state, const Rectf& position,
    const GUIContent& content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus, bool asComposition,
    int32_t first, int32_t last, const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor)
{
    if (IsNullGfxDevice())
        return;
    const Rectf rect = GUIStyleDrawRect(style, state, position);
    const GUIStyleState& chosen = GetStyleState(style, state, isHover, isActive, on, hasKeyboardFocus);
    DrawGUIStyleBackground(style, state, rect, chosen);
    if (hasKeyboardFocus && state.m_Enabled != 0)
    {
        const float lineHeight = GetGUIStyleLineHeight(style);
        bool narrowed = false;
        dynamic_array<Rectf> rects(kMemTempAlloc);
        if (asComposition)
        {
            const Rectf area = GUIStyleSelectionArea(style, state, rect, narrowed);
            GUICompositionUnderlineRects(SelectionPoint(style, state, rect, content, std::min(first, last)),
                SelectionPoint(style, state, rect, content, std::max(first, last)), lineHeight, area, rects);
            DrawGUIRects(state, rects, state.m_Color * state.m_ContentColor * chosen.textColor);
            // After the underline the range collapses to its end, so the code below draws a cursor
            // there instead of a selection.
            first = last;
        }
        // Sets the clip rectangle anew, whether or not the composition branch ran before.
        const Rectf area = GUIStyleSelectionArea(style, state, rect, narrowed);
        if (first == last)
        {
            Vector2f p = SelectionPoint(style, state, rect, content, first);
            // A cursor after the last character would fall just outside a full field: with the
            // right edge at 200, p.x = 200 moves to 199 and stays visible.
            if (first == int32_t(content.text.size()) && p.x >= rect.GetXMax())
                p.x -= 1.0f;
            rects.clear();
            rects.push_back(Rectf(p.x, p.y, 1.0f, lineHeight));
            DrawGUIRects(state, rects, cursorColor * state.m_Color);
        }
        else
        {
            // A selection may run backwards, with last before first; the smaller index goes first
            // because GUISelectionRects expects that order.
            GUISelectionRects(SelectionPoint(style, state, rect, content, std::min(first, last)),
                SelectionPoint(style, state, rect, content, std::max(first, last)), lineHeight, area, rects);
            DrawGUIRects(state, rects, selectionColor * state.m_Color);
        }
        if (narrowed)
            GUIClip::SetGUIClipRect(state.GetClipState(), state.GetClipState().visibleRect);
    }
    DrawGUIStyleContent(style, state, rect, content, chosen);
}

// Draws the cursor alone, one point wide and one line high, over whatever is already there. It
// uses the position as given and leaves the clip rectangle as it finds it.
void DrawGUIStyleCursor(const GUIStyle& style, GUIState& state, const Rectf& position, const GUIContent& content,
    int32_t index, const ColorRGBAf& cursorColor)
{
    if (state.m_Enabled == 0 || IsNullGfxDevice())
        return;
    const Vector2f p = SelectionPoint(style, state, position, content, index);
    dynamic_array<Rectf> rects(kMemTempAlloc);
    rects.push_back(Rectf(p.x, p.y, 1.0f, GetGUIStyleLineHeight(style)));
    DrawGUIRects(state, rects, cursorColor * state.m_Color);
}

// Cuts rectangle and texture into a 3 x 3 grid so that corners keep their size while edges and
// middle stretch. The texture is set on the passed material, which is shared, so every call sets
// it again.
void DrawGUITexture(GUIState&, const Rectf& rect, Texture* texture, const RectOffset& border, const ColorRGBAf& color,
    Material* material)
{
    if (material == nullptr || texture == nullptr || IsNullGfxDevice())
        return;
    static FastPropertyName s_MainTex("_MainTex");
    material->SetTexture(s_MainTex.index, texture);
    // At least 1, because the border fractions below divide by these sizes.
    const float tw = float(std::max(texture->GetDataWidth(), 1)), th = float(std::max(texture->GetDataHeight(), 1));
    // Cuts across and down: the borders keep their texel size, the middle stretches; borders wider
    // than the rectangle share it in proportion.
    float left = float(std::max(border.left, 0)), right = float(std::max(border.right, 0));
    float top = float(std::max(border.top, 0)), bottom = float(std::max(border.bottom, 0));
    // Borders of 30 and 10 in a rectangle 20 wide get k = 0.5 and become 15 and 5, leaving no
    // middle column. Without this the cuts would cross.
    if (left + right > rect.width && left + right > 0.0f)
    {
        const float k = std::max(rect.width, 0.0f) / (left + right);
        left *= k;
        right *= k;
    }
    if (top + bottom > rect.height && top + bottom > 0.0f)
    {
        const float k = std::max(rect.height, 0.0f) / (top + bottom);
        top *= k;
        bottom *= k;
    }
    const float xs[4] = {rect.x, rect.x + left, rect.GetXMax() - right, rect.GetXMax()};
    const float ys[4] = {rect.y, rect.y + top, rect.GetYMax() - bottom, rect.GetYMax()};
    // Texture rows run bottom up: the rectangle's top is the texture's last row.
    const float us[4] = {0.0f, float(std::max(border.left, 0)) / tw, 1.0f - float(std::max(border.right, 0)) / tw,
        1.0f};
    // Texture cuts use the full borders, not the shrunken ones, so a narrow rectangle squeezes the
    // border image instead of cropping it. A top border of 8 in a texture 64 high cuts at 1 - 8 /
    // 64 = 0.875.
    const float vs[4] = {1.0f, 1.0f - float(std::max(border.top, 0)) / th, float(std::max(border.bottom, 0)) / th,
        0.0f};
    dynamic_array<GUIQuad> quads(kMemTempAlloc);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
        {
            GUIQuad quad{Rectf(xs[column], ys[row], xs[column + 1] - xs[column], ys[row + 1] - ys[row]),
                {Vector2f(us[column], vs[row]), Vector2f(us[column + 1], vs[row]), Vector2f(us[column], vs[row + 1]),
                    Vector2f(us[column + 1], vs[row + 1])}};
            // Cells without area are left out: with no borders, only the middle cell remains and
            // one quad is drawn.
            if (quad.rect.width > 0.0f && quad.rect.height > 0.0f)
                quads.push_back(quad);
        }
    // The rectangles already hold their final positions, so the origin is zero, unlike for glyphs.
    if (!quads.empty())
        EmitGUIQuads(*material, quads, color, Vector2f(0.0f, 0.0f));
}

void CleanupGUIStyleDrawing()
{
    CleanupGUIResources();
    ForgetGUIDefaultFonts();
}
