#include "Modules/IMGUI/IMGUIStyleDrawing.h"

#include <algorithm>
#include <cmath>

#include "Modules/IMGUI/GUIState.h"
#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/TextGenerator.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
    constexpr float kUnbounded = 3.4028235e38f;
    PPtr<Material> s_TextMaterial;

    bool HasBackground(const GUIStyleState& state)
    {
        PPtr<Object> background;
        background.SetInstanceID(state.background);
        return state.background != 0 && static_cast<Object*>(background) != nullptr;
    }

    const GUIStyleState* Textured(const GUIStyleState& state)
    {
        return HasBackground(state) ? &state : nullptr;
    }

    // The engine's font shader stands for the clip-text shader, which this engine does not have.
    Material* GetGUITextMaterial(TextRendering::Font& font)
    {
        if (Material* material = s_TextMaterial)
            return material;
        Shader* shader = ScriptMapper::FindShader("GUI/Text Shader");
        if (shader == nullptr)
        {
            PPtr<Material> fontMaterial;
            fontMaterial.SetInstanceID(font.GetDefaultMaterialInstanceID());
            if (Material* own = fontMaterial)
                shader = own->GetShader();
        }
        if (shader == nullptr)
            return nullptr;
        Material* material = Material::CreateMaterial(shader, 61);
        s_TextMaterial = material;
        return material;
    }

    float Snap(float value)
    {
        return std::floor(value + 0.5f);
    }

    Vector2f ScreenSize()
    {
        ScreenManager* screen = GetScreenManagerPtr();
        return screen ? Vector2f(float(screen->GetWidth()), float(screen->GetHeight())) : Vector2f(0.0f, 0.0f);
    }

    void DrawQuads(GfxDevice& device, Material& material, Texture* texture, const dynamic_array<TextVertex>& quads,
        const Vector2f& origin)
    {
        static FastPropertyName s_MainTex("_MainTex");
        static FastPropertyName s_Color("_Color");
        material.SetTexture(s_MainTex.index, texture);
        material.SetColor(s_Color.index, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));

        const Vector2f size = ScreenSize();
        const Matrix4x4f world = device.GetWorldMatrix();
        const Matrix4x4f view = device.GetViewMatrix();
        const Matrix4x4f projection = device.GetProjectionMatrix();
        Matrix4x4f ortho;
        ortho.SetOrtho(0.0f, size.x, size.y, 0.0f, -1.0f, 100.0f);
        Matrix4x4f translation;
        translation.SetTranslate(Vector3f(origin.x, origin.y, 0.0f));
        device.SetViewport(RectInt(0, 0, int(size.x), int(size.y)));
        device.SetProjectionMatrix(ortho);
        device.SetViewMatrix(translation);
        device.SetWorldMatrix(Matrix4x4f::identity);
        const int passes = material.GetPassCount();
        for (int pass = 0; pass < passes; ++pass)
        {
            const int channels = material.SetPassWithShader(pass, GetGlobalPassContext(), 0);
            if (channels < 0)
                continue;
            device.ImmediateBegin(kPrimitiveQuads, uint32_t(channels));
            for (const TextVertex& v : quads)
            {
                device.ImmediateColor(v.color.r / 255.0f, v.color.g / 255.0f, v.color.b / 255.0f, v.color.a / 255.0f);
                device.ImmediateTexCoordAll(v.uv.x, v.uv.y, 0.0f);
                device.ImmediateVertex(v.position.x, v.position.y, 0.0f);
            }
            device.ImmediateEnd();
        }
        device.SetWorldMatrix(world);
        device.SetViewMatrix(view);
        device.SetProjectionMatrix(projection);
    }
}

const GUIStyleState& GetStyleState(const GUIStyle& style, const GUIState& state, bool isHover, bool isActive, bool on,
    bool hasKeyboardFocus)
{
    const int base = on ? GUIStyle::kOnNormal : GUIStyle::kNormal;
    const GUIStyleState* choice = nullptr;
    if (state.m_Enabled != 0)
    {
        if (isHover)
            choice = Textured(style.states[base + GUIStyle::kHover]);
        if (hasKeyboardFocus)
        {
            if (const GUIStyleState* focused = Textured(style.states[base + GUIStyle::kFocused]))
                choice = focused;
            else if (const GUIStyleState* hover = Textured(style.states[base + GUIStyle::kHover]))
                choice = hover;
        }
        if (isHover && isActive)
            if (const GUIStyleState* active = Textured(style.states[base + GUIStyle::kActive]))
                choice = active;
    }
    if (choice != nullptr)
        return *choice;
    if (on && HasBackground(style.states[GUIStyle::kOnNormal]))
        return style.states[GUIStyle::kOnNormal];
    return style.states[GUIStyle::kNormal];
}

TextRendering::Font* GetGUIStyleFont(const GUIStyle& style)
{
    PPtr<Object> own;
    own.SetInstanceID(style.font);
    if (auto* font = dynamic_ludex_cast<TextRendering::Font>(static_cast<Object*>(own)))
        return font;
    if (TextRendering::Font* builtin = TextRendering::GetBuiltinDefaultFont())
        return builtin;
    LUDEX_LOG_AT(kLogModeLog, "Modules/IMGUI/GUIStyle", 426, "Couldn't load default font or font material!");
    return nullptr;
}

void DrawGUIStyle(const GUIStyle& style, GUIState& state, const Rectf& position, const uint16_t* text, int32_t length,
    bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    if (text == nullptr || length <= 0 || style.imagePosition == 2)
        return;
    Rectf rect = position;
    if (style.fixedWidth != 0.0f)
        rect.width = style.fixedWidth;
    if (style.fixedHeight != 0.0f)
        rect.height = style.fixedHeight;
    rect = Rectf(Snap(rect.x), Snap(rect.y), Snap(rect.width), Snap(rect.height));

    const GUIStyleState& chosen = GetStyleState(style, state, isHover && state.m_Shared->m_AllowHover != 0, isActive,
        on, hasKeyboardFocus);
    ColorRGBAf color = state.m_Color * state.m_ContentColor * chosen.textColor;
    if (state.m_Enabled == 0)
        color.a *= 0.5f;

    TextRendering::Font* font = GetGUIStyleFont(style);
    if (font == nullptr || font->GetImpl() == nullptr)
        return;
    const int32_t fontSize = style.fontSize >= 1 ? style.fontSize : (font->m_FontSize >= 1 ? font->m_FontSize : 16);
    const int32_t alignment = style.alignment >= 0 && style.alignment <= 8 ? style.alignment : 0;
    const Rectf content(rect.x + float(style.padding.left), rect.y + float(style.padding.top),
        rect.width - float(style.padding.left + style.padding.right),
        rect.height - float(style.padding.top + style.padding.bottom));

    dynamic_array<TextVertex> quads(kMemTempAlloc);
    TextLayoutState layout(text, length, font, color.ToColorRGBA32(), fontSize, kUnbounded, kUnbounded, style.richText,
        style.fontStyle, state.m_PixelsPerPoint, 1.0f, 1.0f, 1.0f, alignment % 3, 16, TextLayoutState::kPixelCorrect,
        quads, kMemTempAlloc);
    layout.Prepare();
    layout.Layout();
    if (quads.empty())
        return;
    const Rectf bounds = layout.ComputeBounds();

    // Anchor factors of the nine alignments: column and row.
    const int column = alignment % 3, row = alignment / 3;
    const float fx = float(column) * 0.5f, fy = float(row) * 0.5f;
    const Vector2f origin(Snap(style.contentOffset.x + content.x + fx * (content.width - bounds.width)),
        Snap(style.contentOffset.y + content.y + fy * (content.height - bounds.height)));
    Material* material = GetGUITextMaterial(*font);
    if (material == nullptr)
        return;
    DrawQuads(GetGfxDevice(), *material, font->GetFontTexture(), quads,
        Vector2f(origin.x - bounds.x, origin.y - bounds.y));
}

void CleanupGUIStyleDrawing()
{
    s_TextMaterial = PPtr<Material>();
}
