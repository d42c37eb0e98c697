#include "Managed/LudexEngine.IMGUIModule/IMGUIModule.h"

#include "Managed/InternalCall.h"
#include <cmath>
#include <cstring>

namespace LudexEngine::IMGUIModule
{
    namespace
    {
        LUDEX_ICALL_STUB(s_StyleCreate, LudexEngine_GUIStyle, Internal_Create)
        LUDEX_ICALL_STUB(s_StyleDestroy, LudexEngine_GUIStyle, Internal_Destroy)
        LUDEX_ICALL_STUB(s_StyleSetFontSize, LudexEngine_GUIStyle, set_fontSize)
        LUDEX_ICALL_STUB(s_StyleGetName, LudexEngine_GUIStyle, get_name)
        LUDEX_ICALL_STUB(s_StyleSetName, LudexEngine_GUIStyle, set_name)
        LUDEX_ICALL_STUB(s_StyleGetLineHeight, LudexEngine_GUIStyle, Internal_GetLineHeight)
        LUDEX_ICALL_STUB(s_StyleSetMouseTooltip, LudexEngine_GUIStyle, SetMouseTooltip_Injected)
        LUDEX_ICALL_STUB(s_StyleGetFixedWidth, LudexEngine_GUIStyle, get_fixedWidth)
        LUDEX_ICALL_STUB(s_StyleGetFixedHeight, LudexEngine_GUIStyle, get_fixedHeight)
        LUDEX_ICALL_STUB(s_StyleGetStretchWidth, LudexEngine_GUIStyle, get_stretchWidth)
        LUDEX_ICALL_STUB(s_StyleSetStretchWidth, LudexEngine_GUIStyle, set_stretchWidth)
        LUDEX_ICALL_STUB(s_StyleGetStretchHeight, LudexEngine_GUIStyle, get_stretchHeight)
        LUDEX_ICALL_STUB(s_StyleSetStretchHeight, LudexEngine_GUIStyle, set_stretchHeight)
        LUDEX_ICALL_STUB(s_StyleGetWordWrap, LudexEngine_GUIStyle, get_wordWrap)
        LUDEX_ICALL_STUB(s_StyleGetImagePosition, LudexEngine_GUIStyle, get_imagePosition)
        LUDEX_ICALL_STUB(s_StyleGetRectOffsetPtr, LudexEngine_GUIStyle, GetRectOffsetPtr)
        LUDEX_ICALL_STUB(s_StyleCalcSize, LudexEngine_GUIStyle, Internal_CalcSize_Injected)
        LUDEX_ICALL_STUB(s_StyleCalcSizeWithConstraints, LudexEngine_GUIStyle,
            Internal_CalcSizeWithConstraints_Injected)
        LUDEX_ICALL_STUB(s_StyleCalcHeight, LudexEngine_GUIStyle, Internal_CalcHeight)
        LUDEX_ICALL_STUB(s_StyleCalcMinMaxWidth, LudexEngine_GUIStyle, Internal_CalcMinMaxWidth_Injected)
        LUDEX_ICALL_STUB(s_StyleDraw2, LudexEngine_GUIStyle, Internal_Draw2_Injected)
        LUDEX_ICALL_STUB(s_StyleSetDefaultFont, LudexEngine_GUIStyle, SetDefaultFont)
        LUDEX_ICALL_STUB(s_StyleDraw, LudexEngine_GUIStyle, Internal_Draw_Injected)
    }

    void GUIStyle::_ctor()
    {
        m_Ptr.value = s_StyleCreate(this);
    }

    void GUIStyle::Finalize()
    {
        if (void* record = PlainWrapper::Take(m_Ptr))
            s_StyleDestroy(record);
    }

    void GUIStyle::set_fontSize(int32_t value)
    {
        s_StyleSetFontSize(PlainWrapper::SelfOrRaise(m_Ptr), value);
    }

    System::String* GUIStyle::get_name()
    {
        return s_StyleGetName(PlainWrapper::SelfOrRaise(m_Ptr));
    }

    void GUIStyle::set_name(System::String* value)
    {
        s_StyleSetName(PlainWrapper::SelfOrRaise(m_Ptr), value);
    }

    float GUIStyle::get_lineHeight()
    {
        return std::nearbyint(s_StyleGetLineHeight(m_Ptr.value));
    }

    void GUIStyle::SetMouseTooltip(System::String* tooltip, Rect screenRect)
    {
        s_StyleSetMouseTooltip(tooltip, &screenRect);
    }

    void GUIStyle::SetDefaultFont(TextRenderingModule::Font* font)
    {
        s_StyleSetDefaultFont(font);
    }

    float GUIStyle::get_fixedWidth()
    {
        return s_StyleGetFixedWidth(PlainWrapper::SelfOrRaise(m_Ptr));
    }

    float GUIStyle::get_fixedHeight()
    {
        return s_StyleGetFixedHeight(PlainWrapper::SelfOrRaise(m_Ptr));
    }

    bool GUIStyle::get_stretchWidth()
    {
        return s_StyleGetStretchWidth(PlainWrapper::SelfOrRaise(m_Ptr)) != 0;
    }

    void GUIStyle::set_stretchWidth(bool value)
    {
        s_StyleSetStretchWidth(PlainWrapper::SelfOrRaise(m_Ptr), value ? 1u : 0u);
    }

    bool GUIStyle::get_stretchHeight()
    {
        return s_StyleGetStretchHeight(PlainWrapper::SelfOrRaise(m_Ptr)) != 0;
    }

    void GUIStyle::set_stretchHeight(bool value)
    {
        s_StyleSetStretchHeight(PlainWrapper::SelfOrRaise(m_Ptr), value ? 1u : 0u);
    }

    bool GUIStyle::get_wordWrap()
    {
        return s_StyleGetWordWrap(PlainWrapper::SelfOrRaise(m_Ptr)) != 0;
    }

    int32_t GUIStyle::get_imagePosition()
    {
        return s_StyleGetImagePosition(PlainWrapper::SelfOrRaise(m_Ptr));
    }

    namespace
    {
        // Index 1 is the margin, 2 the padding: four int32 in the native record.
        GUIRectOffset StyleOffsets(System::IntPtr& record, int32_t index)
        {
            GUIRectOffset offsets{};
            if (const void* at = s_StyleGetRectOffsetPtr(PlainWrapper::SelfOrRaise(record), index))
                std::memcpy(&offsets, at, sizeof(offsets));
            return offsets;
        }
    }

    GUIRectOffset GUIStyle::GetMarginOffsets()
    {
        return StyleOffsets(m_Ptr, 1);
    }

    GUIRectOffset GUIStyle::GetPaddingOffsets()
    {
        return StyleOffsets(m_Ptr, 2);
    }

    bool GUIStyle::get_heightDependsOnWidth()
    {
        return get_fixedHeight() == 0.0f && get_wordWrap() && get_imagePosition() != 2;
    }

    Vector2 GUIStyle::CalcSize(GUIContent* content)
    {
        Vector2 size{};
        s_StyleCalcSize(PlainWrapper::SelfOrRaise(m_Ptr), content, &size);
        return size;
    }

    Vector2 GUIStyle::CalcSizeWithConstraints(GUIContent* content, Vector2 constraints)
    {
        Vector2 size{};
        s_StyleCalcSizeWithConstraints(PlainWrapper::SelfOrRaise(m_Ptr), content, &constraints, &size);
        return size;
    }

    float GUIStyle::CalcHeight(GUIContent* content, float width)
    {
        return s_StyleCalcHeight(PlainWrapper::SelfOrRaise(m_Ptr), content, width);
    }

    void GUIStyle::CalcMinMaxWidth(GUIContent* content, float* minWidth, float* maxWidth)
    {
        Vector2 widths{};
        s_StyleCalcMinMaxWidth(PlainWrapper::SelfOrRaise(m_Ptr), content, &widths);
        *minWidth = widths.x;
        *maxWidth = widths.y;
    }

    void GUIStyle::Draw(Rect position, GUIContent* content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
    {
        s_StyleDraw(PlainWrapper::SelfOrRaise(m_Ptr), &position, content, isHover ? 1u : 0u, isActive ? 1u : 0u,
            on ? 1u : 0u, hasKeyboardFocus ? 1u : 0u);
    }

    void GUIStyle::Draw(Rect position, GUIContent* content, int32_t controlID, bool isHover, bool isActive, bool on,
        bool hasKeyboardFocus)
    {
        if (controlID == -1)
            Draw(position, content, isHover, isActive, on, hasKeyboardFocus);
        else
            s_StyleDraw2(PlainWrapper::SelfOrRaise(m_Ptr), &position, content, controlID, on ? 1u : 0u);
    }

    void GUIStyle::Draw(Rect position, GUIContent* content, int32_t controlID)
    {
        Draw(position, content, controlID, false, false, false, false);
    }

    void GUIStyle::Draw(Rect position, GUIContent* content, int32_t controlID, bool on)
    {
        Draw(position, content, controlID, false, false, on, false);
    }

    void GUIStyle::Draw(Rect position, GUIContent* content, int32_t controlID, bool on, bool hover)
    {
        Draw(position, content, controlID, hover, false, on, controlID == GUIUtility::get_keyboardControl());
    }

    GUIStyle* GUIStyle::get_none()
    {
        if (s_None.Get() == nullptr)
            s_None = ostrel::New<GUIStyle>();
        return s_None;
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::IMGUIModule::GUIStyle, System::Object, Sealed | Serializable)
{
    OSTREL_FIELD(m_Ptr, Internal | NotSerialized)
    OSTREL_FIELD(m_Normal, Private | NotSerialized)
    OSTREL_FIELD(m_Margin, Private | NotSerialized)
    OSTREL_FIELD(m_Padding, Private | NotSerialized)
    OSTREL_CTOR()
    OSTREL_FINALIZER(Finalize)
    OSTREL_FIELD(s_None, Private)
    OSTREL_FIELD(showKeyboardFocus, Internal)
    OSTREL_METHODS(set_fontSize, get_name, set_name, get_font, get_lineHeight, SetMouseTooltip, get_fixedWidth,
        get_fixedHeight, get_stretchWidth, set_stretchWidth, get_stretchHeight, set_stretchHeight, get_wordWrap,
        get_imagePosition, get_contentOffset, set_contentOffset, set_Internal_clipOffset, get_normal, get_margin,
        get_padding, get_heightDependsOnWidth, CalcSize, CalcSizeWithConstraints, CalcHeight, CalcMinMaxWidth,
        GetCursorPixelPosition,
        GetCursorStringIndex, GetSelectedRenderedText, DrawCursor, get_none)
    OSTREL_METHOD(SetDefaultFont, Internal)
    OSTREL_OVERLOAD(DrawWithTextSelection, void(LudexEngine::Rect, LudexEngine::IMGUIModule::GUIContent*, int32_t,
        int32_t, int32_t))
    OSTREL_OVERLOAD(DrawWithTextSelection, void(LudexEngine::Rect, LudexEngine::IMGUIModule::GUIContent*, int32_t,
        int32_t, int32_t, bool))
    OSTREL_OVERLOAD(Draw, void(LudexEngine::Rect, LudexEngine::IMGUIModule::GUIContent*, int32_t, bool))
    OSTREL_OVERRIDES(ToString)
    OSTREL_OVERLOAD(Draw, void(LudexEngine::Rect, LudexEngine::IMGUIModule::GUIContent*, bool, bool, bool, bool))
    OSTREL_OVERLOAD(Draw, void(LudexEngine::Rect, LudexEngine::IMGUIModule::GUIContent*, int32_t, bool, bool, bool,
        bool))
    OSTREL_OVERLOAD(Draw, void(LudexEngine::Rect, LudexEngine::IMGUIModule::GUIContent*, int32_t))
    OSTREL_OVERLOAD(Draw, void(LudexEngine::Rect, LudexEngine::IMGUIModule::GUIContent*, int32_t, bool, bool))
}
// clang-format on
