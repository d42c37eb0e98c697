#include "Managed/LudexEngine.IMGUIModule/IMGUIModule.h"

#include <cmath>
#include <cstring>

#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.IMGUIModule/GUILayout.h"

namespace LudexEngine::IMGUIModule
{
    namespace
    {
        OSTREL_ICALL(s_EventCreate, "LudexEngine.Event::Internal_Create(System.Int32)", void*(int32_t))
        OSTREL_ICALL(s_EventDestroy, "LudexEngine.Event::Internal_Destroy(System.IntPtr)", void(void*))
        OSTREL_ICALL(s_EventSetNativeEvent, "LudexEngine.Event::Internal_SetNativeEvent(System.IntPtr)", void(void*))
        OSTREL_ICALL(s_EventGetRawType, "LudexEngine.Event::get_rawType()", int32_t(void*))
        OSTREL_ICALL(s_EventGetType, "LudexEngine.Event::get_type()", int32_t(void*))
        OSTREL_ICALL(s_EventSetType, "LudexEngine.Event::set_type(LudexEngine.EventType)", void(void*, int32_t))
        OSTREL_ICALL(s_EventSetDisplayIndex, "LudexEngine.Event::set_displayIndex(System.Int32)", void(void*, int32_t))
        OSTREL_ICALL(s_EventUse, "LudexEngine.Event::Internal_Use()", void(void*))
        OSTREL_ICALL(s_EventGetMousePosition, "LudexEngine.Event::get_mousePosition_Injected(LudexEngine.Vector2&)",
            void(void*, Vector2*))
        OSTREL_ICALL(s_EventGetModifiers, "LudexEngine.Event::get_modifiers()", int32_t(void*))
        OSTREL_ICALL(s_EventGetKeyCode, "LudexEngine.Event::get_keyCode()", uint16_t(void*))
        OSTREL_ICALL(s_EventSetKeyCode, "LudexEngine.Event::set_keyCode(LudexEngine.KeyCode)", void(void*, uint16_t))
        OSTREL_ICALL(s_EventSetModifiers, "LudexEngine.Event::set_modifiers(LudexEngine.EventModifiers)",
            void(void*, int32_t))
        OSTREL_ICALL(s_EventGetClickCount, "LudexEngine.Event::get_clickCount()", int32_t(void*))
        OSTREL_ICALL(s_EventGetCharacter, "LudexEngine.Event::get_character()", uint16_t(void*))
        OSTREL_ICALL(s_EventSetCharacter, "LudexEngine.Event::set_character(System.Char)", void(void*, uint16_t))
        OSTREL_ICALL(s_EventGetCommandName, "LudexEngine.Event::get_commandName()", System::String*(void*))
        OSTREL_ICALL(s_EventPopEvent, "LudexEngine.Event::PopEvent(LudexEngine.Event)", uint8_t(void*))

        OSTREL_ICALL(s_ClipUnclip,
            "LudexEngine.GUIClip::Unclip_Vector2_Injected(LudexEngine.Vector2&,LudexEngine.Vector2&)",
            void(const Vector2*, Vector2*))
        OSTREL_ICALL(s_ClipGetMatrix, "LudexEngine.GUIClip::GetMatrix_Injected(LudexEngine.Matrix4x4&)",
            void(Matrix4x4*))
        OSTREL_ICALL(s_ClipSetMatrix, "LudexEngine.GUIClip::SetMatrix_Injected(LudexEngine.Matrix4x4&)",
            void(const Matrix4x4*))
        OSTREL_ICALL(s_ClipGetVisibleRect, "LudexEngine.GUIClip::get_visibleRect_Injected(LudexEngine.Rect&)",
            void(Rect*))

        OSTREL_ICALL(s_StyleCreate, "LudexEngine.GUIStyle::Internal_Create(LudexEngine.GUIStyle)", void*(GUIStyle*))
        OSTREL_ICALL(s_StyleDestroy, "LudexEngine.GUIStyle::Internal_Destroy(System.IntPtr)", void(void*))
        OSTREL_ICALL(s_StyleSetFontSize, "LudexEngine.GUIStyle::set_fontSize(System.Int32)", void(void*, int32_t))
        OSTREL_ICALL(s_StyleGetName, "LudexEngine.GUIStyle::get_name()", System::String*(void*))
        OSTREL_ICALL(s_StyleSetName, "LudexEngine.GUIStyle::set_name(System.String)", void(void*, System::String*))
        OSTREL_ICALL(s_StyleGetLineHeight, "LudexEngine.GUIStyle::Internal_GetLineHeight(System.IntPtr)", float(void*))
        OSTREL_ICALL(s_StyleSetMouseTooltip,
            "LudexEngine.GUIStyle::SetMouseTooltip_Injected(System.String,LudexEngine.Rect&)",
            void(System::String*, const Rect*))
        OSTREL_ICALL(s_StyleGetFixedWidth, "LudexEngine.GUIStyle::get_fixedWidth()", float(void*))
        OSTREL_ICALL(s_StyleGetFixedHeight, "LudexEngine.GUIStyle::get_fixedHeight()", float(void*))
        OSTREL_ICALL(s_StyleGetStretchWidth, "LudexEngine.GUIStyle::get_stretchWidth()", uint8_t(void*))
        OSTREL_ICALL(s_StyleSetStretchWidth, "LudexEngine.GUIStyle::set_stretchWidth(System.Boolean)",
            void(void*, uint32_t))
        OSTREL_ICALL(s_StyleGetStretchHeight, "LudexEngine.GUIStyle::get_stretchHeight()", uint8_t(void*))
        OSTREL_ICALL(s_StyleSetStretchHeight, "LudexEngine.GUIStyle::set_stretchHeight(System.Boolean)",
            void(void*, uint32_t))
        OSTREL_ICALL(s_StyleGetWordWrap, "LudexEngine.GUIStyle::get_wordWrap()", uint8_t(void*))
        OSTREL_ICALL(s_StyleGetImagePosition, "LudexEngine.GUIStyle::get_imagePosition()", int32_t(void*))
        OSTREL_ICALL(s_StyleGetRectOffsetPtr, "LudexEngine.GUIStyle::GetRectOffsetPtr(System.Int32)",
            void*(void*, int32_t))
        OSTREL_ICALL(s_StyleCalcSize,
            "LudexEngine.GUIStyle::Internal_CalcSize_Injected(LudexEngine.GUIContent,LudexEngine.Vector2&)",
            void(void*, GUIContent*, Vector2*))
        OSTREL_ICALL(s_StyleCalcSizeWithConstraints,
            "LudexEngine.GUIStyle::Internal_CalcSizeWithConstraints_Injected(LudexEngine.GUIContent,"
            "LudexEngine.Vector2&,LudexEngine.Vector2&)",
            void(void*, GUIContent*, const Vector2*, Vector2*))
        OSTREL_ICALL(s_StyleCalcHeight,
            "LudexEngine.GUIStyle::Internal_CalcHeight(LudexEngine.GUIContent,System.Single)",
            float(void*, GUIContent*, float))
        OSTREL_ICALL(s_StyleCalcMinMaxWidth,
            "LudexEngine.GUIStyle::Internal_CalcMinMaxWidth_Injected(LudexEngine.GUIContent,LudexEngine.Vector2&)",
            void(void*, GUIContent*, Vector2*))
        OSTREL_ICALL(s_StyleDraw2,
            "LudexEngine.GUIStyle::Internal_Draw2_Injected(LudexEngine.Rect&,LudexEngine.GUIContent,System.Int32,"
            "System.Boolean)",
            void(void*, Rect*, GUIContent*, int32_t, uint32_t))
        OSTREL_ICALL(s_StyleSetDefaultFont, "LudexEngine.GUIStyle::SetDefaultFont(LudexEngine.Font)",
            void(LudexEngine::Object*))
        OSTREL_ICALL(s_StyleDraw,
            "LudexEngine.GUIStyle::Internal_Draw_Injected(LudexEngine.Rect&,LudexEngine.GUIContent,System.Boolean,"
            "System.Boolean,System.Boolean,System.Boolean)",
            void(void*, Rect*, GUIContent*, uint32_t, uint32_t, uint32_t, uint32_t))

        OSTREL_ICALL(s_GUIGetColor, "LudexEngine.GUI::get_color_Injected(LudexEngine.Color&)", void(Color*))
        OSTREL_ICALL(s_GUISetColor, "LudexEngine.GUI::set_color_Injected(LudexEngine.Color&)", void(Color*))
        OSTREL_ICALL(s_GUISetChanged, "LudexEngine.GUI::set_changed(System.Boolean)", void(uint32_t))
        OSTREL_ICALL(s_GUISetBackgroundColor, "LudexEngine.GUI::set_backgroundColor_Injected(LudexEngine.Color&)",
            void(Color*))
        OSTREL_ICALL(s_GUIGrabMouseControl, "LudexEngine.GUI::GrabMouseControl(System.Int32)", void(int32_t))
        OSTREL_ICALL(s_GUIHasMouseControl, "LudexEngine.GUI::HasMouseControl(System.Int32)", uint8_t(int32_t))
        OSTREL_ICALL(s_GUIReleaseMouseControl, "LudexEngine.GUI::ReleaseMouseControl()", void())
        OSTREL_ICALL(s_GUIGetBlendMaterial, "LudexEngine.GUI::get_blendMaterial()", LudexEngine::Object*())
        OSTREL_ICALL(s_GUIGetBlitMaterial, "LudexEngine.GUI::get_blitMaterial()", LudexEngine::Object*())
        OSTREL_ICALL(s_GUIGetRoundedRectMaterial, "LudexEngine.GUI::get_roundedRectMaterial()", LudexEngine::Object*())

        OSTREL_ICALL(s_UtilityGetGuiDepth, "LudexEngine.GUIUtility::get_guiDepth()", int32_t())
        OSTREL_ICALL(s_UtilityExitGUI, "LudexEngine.GUIUtility::Internal_ExitGUI()", void())
        OSTREL_ICALL(s_UtilityGetPixelsPerPoint, "LudexEngine.GUIUtility::get_pixelsPerPoint()", float())
        OSTREL_ICALL(s_UtilityGetControlID,
            "LudexEngine.GUIUtility::GetControlID_Injected(System.Int32,LudexEngine.FocusType,LudexEngine.Rect&)",
            int32_t(int32_t, int32_t, const Rect*))
        OSTREL_ICALL(s_UtilityGetHotControl, "LudexEngine.GUIUtility::Internal_GetHotControl()", int32_t())
        OSTREL_ICALL(s_UtilitySetHotControl, "LudexEngine.GUIUtility::Internal_SetHotControl(System.Int32)",
            void(int32_t))
        OSTREL_ICALL(s_UtilityGetKeyboardControl, "LudexEngine.GUIUtility::Internal_GetKeyboardControl()", int32_t())
        OSTREL_ICALL(s_UtilitySetKeyboardControl, "LudexEngine.GUIUtility::Internal_SetKeyboardControl(System.Int32)",
            void(int32_t))
        OSTREL_ICALL(s_UtilityGetDefaultSkin, "LudexEngine.GUIUtility::Internal_GetDefaultSkin(System.Int32)",
            LudexEngine::Object*(int32_t))

        constexpr int32_t kModifierShift = 1, kModifierControl = 2, kModifierAlt = 4, kModifierCommand = 8;
        constexpr int32_t kKeyReturn = 13, kKeySpace = 32, kKeyKeypadEnter = 271;
    }

    // ---- event ----

    void Event::_ctor(int32_t displayIndex)
    {
        m_Ptr.value = s_EventCreate(displayIndex);
    }

    void Event::Finalize()
    {
        if (void* record = PlainWrapper::Take(m_Ptr))
            s_EventDestroy(record);
    }

    EventType Event::get_rawType()
    {
        return EventType(s_EventGetRawType(PlainWrapper::SelfOrRaise(m_Ptr)));
    }

    EventType Event::get_type()
    {
        return EventType(s_EventGetType(PlainWrapper::SelfOrRaise(m_Ptr)));
    }

    void Event::set_type(EventType value)
    {
        s_EventSetType(PlainWrapper::SelfOrRaise(m_Ptr), int32_t(value));
    }

    Vector2 Event::get_mousePosition()
    {
        Vector2 position{};
        s_EventGetMousePosition(PlainWrapper::SelfOrRaise(m_Ptr), &position);
        return position;
    }

    int32_t Event::get_modifiers()
    {
        return s_EventGetModifiers(PlainWrapper::SelfOrRaise(m_Ptr));
    }

    int32_t Event::get_keyCode()
    {
        return s_EventGetKeyCode(PlainWrapper::SelfOrRaise(m_Ptr));
    }

    void Event::set_keyCode(int32_t value)
    {
        s_EventSetKeyCode(PlainWrapper::SelfOrRaise(m_Ptr), uint16_t(value));
    }

    void Event::set_modifiers(int32_t value)
    {
        s_EventSetModifiers(PlainWrapper::SelfOrRaise(m_Ptr), value);
    }

    int32_t Event::get_clickCount()
    {
        return s_EventGetClickCount(PlainWrapper::SelfOrRaise(m_Ptr));
    }

    char16_t Event::get_character()
    {
        return char16_t(s_EventGetCharacter(PlainWrapper::SelfOrRaise(m_Ptr)));
    }

    void Event::set_character(char16_t value)
    {
        s_EventSetCharacter(PlainWrapper::SelfOrRaise(m_Ptr), uint16_t(value));
    }

    System::String* Event::get_commandName()
    {
        return s_EventGetCommandName(PlainWrapper::SelfOrRaise(m_Ptr));
    }

    bool Event::get_isKey()
    {
        const EventType type = get_type();
        return type == EventType::KeyDown || type == EventType::KeyUp;
    }

    bool Event::get_isMouse()
    {
        const int32_t type = int32_t(get_type());
        return (type >= 0 && type <= 3) || type == 16 || type == 20 || type == 21;
    }

    bool Event::PopEvent(Event* outEvent)
    {
        if (outEvent == nullptr)
            ostrel_aot_throw_null_reference();
        return s_EventPopEvent(PlainWrapper::SelfOrRaise(outEvent->m_Ptr)) != 0;
    }

    void Event::set_displayIndex(int32_t value)
    {
        s_EventSetDisplayIndex(PlainWrapper::SelfOrRaise(m_Ptr), value);
    }

    void Event::Use()
    {
        const EventType type = get_type();
        if (type == EventType::Repaint || type == EventType::Layout)
            Debug::LogWarning(ostrel::NewString(type == EventType::Repaint
                    ? "Event.Use() should not be called for events of type Repaint"
                    : "Event.Use() should not be called for events of type Layout"));
        s_EventUse(PlainWrapper::SelfOrRaise(m_Ptr));
    }

    void Event::Internal_MakeMasterEventCurrent(int32_t displayIndex)
    {
        if (s_MasterEvent.Get() == nullptr)
            s_MasterEvent = ostrel::New<Event>(displayIndex);
        Event* master = s_MasterEvent;
        master->set_displayIndex(displayIndex);
        s_Current = master;
        s_EventSetNativeEvent(PlainWrapper::SelfOrRaise(master->m_Ptr));
    }

    // ---- content ----

    void GUIContent::_ctor()
    {
        _ctor(ostrel::NewString(""), nullptr, ostrel::NewString(""));
    }

    void GUIContent::_ctor(System::String* text)
    {
        _ctor(text, nullptr, ostrel::NewString(""));
    }

    void GUIContent::_ctor(System::String* text, Texture* image, System::String* tooltip)
    {
        m_Text = text;
        m_Image = image;
        m_Tooltip = tooltip;
    }

    void GUIContent::_ctor(GUIContent* source)
    {
        if (source == nullptr)
            ostrel_aot_throw_null_reference();
        _ctor(source->m_Text, source->m_Image, source->m_Tooltip);
    }

    GUIContent* GUIContent::Temp(System::String* text)
    {
        if (s_Text.Get() == nullptr)
            s_Text = ostrel::New<GUIContent>();
        GUIContent* content = s_Text;
        content->m_Text = text;
        content->m_Tooltip = ostrel::NewString("");
        return content;
    }

    void GUIContent::ClearTempContents()
    {
        if (GUIContent* content = s_Text.Get())
        {
            content->m_Text = nullptr;
            content->m_Tooltip = ostrel::NewString("");
            content->m_Image = nullptr;
        }
    }

    GUIContent* GUIContent::get_none()
    {
        if (s_None.Get() == nullptr)
            s_None = ostrel::New<GUIContent>();
        return s_None;
    }

    // ---- clip ----

    Rect GUIClip::get_visibleRect()
    {
        Rect visible{};
        s_ClipGetVisibleRect(&visible);
        return visible;
    }

    Vector2 GUIClip::Unclip(Vector2 position)
    {
        Vector2 unclipped{};
        s_ClipUnclip(&position, &unclipped);
        return unclipped;
    }

    Matrix4x4 GUIClip::GetMatrix()
    {
        Matrix4x4 m{};
        s_ClipGetMatrix(&m);
        return m;
    }

    void GUIClip::SetMatrix(Matrix4x4 m)
    {
        s_ClipSetMatrix(&m);
    }

    // ---- style ----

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

    // ---- target displays ----

    int32_t GUITargetAttribute::GetGUITargetAttrValue(System::Type*, System::String*)
    {
        return -1;
    }

    // ---- utility ----

    int32_t GUIUtility::get_guiDepth()
    {
        return s_UtilityGetGuiDepth();
    }

    float GUIUtility::get_pixelsPerPoint()
    {
        return s_UtilityGetPixelsPerPoint();
    }

    int32_t GUIUtility::get_hotControl()
    {
        return s_UtilityGetHotControl();
    }

    void GUIUtility::set_hotControl(int32_t value)
    {
        s_UtilitySetHotControl(value);
    }

    int32_t GUIUtility::get_keyboardControl()
    {
        return s_UtilityGetKeyboardControl();
    }

    void GUIUtility::set_keyboardControl(int32_t value)
    {
        s_UtilitySetKeyboardControl(value);
    }

    int32_t GUIUtility::GetControlID(int32_t hint, FocusType focus, Rect position)
    {
        return s_UtilityGetControlID(hint, int32_t(focus), &position);
    }

    GUISkin* GUIUtility::GetDefaultSkin()
    {
        LudexEngine::Object* skin = s_UtilityGetDefaultSkin(s_SkinMode);
        return skin != nullptr && skin->klass == ostrel::ClassOf<GUISkin>() ? static_cast<GUISkin*>(skin) : nullptr;
    }

    void GUIUtility::CheckOnGUI()
    {
        if (get_guiDepth() <= 0)
            ostrel::ThrowNew("System", "ArgumentException", "You can only call GUI functions from inside OnGUI.");
    }

    void GUIUtility::BeginGUI(int32_t skinMode, int32_t instanceID, int32_t useGUILayout)
    {
        s_SkinMode = skinMode;
        s_OriginalID = instanceID;
        GUI::set_skin(nullptr);
        GUI::set_changed(false);
        if (useGUILayout != 0)
            GUILayoutUtility::Begin(instanceID);
    }

    void GUIUtility::EndGUI(int32_t layoutType)
    {
        try
        {
            Event* current = Event::get_current();
            if (current != nullptr && current->get_type() == EventType::Layout)
            {
                if (layoutType == 1)
                    GUILayoutUtility::Layout();
                else if (layoutType == 2)
                    GUILayoutUtility::LayoutToScreen();
            }
            GUILayoutUtility::SelectLayoutCache(s_OriginalID, false);
            GUIContent::ClearTempContents();
        }
        catch (...)
        {
            Internal_ExitGUI();
            throw;
        }
        Internal_ExitGUI();
    }

    bool GUIUtility::EndGUIFromException(System::Exception* exception)
    {
        Internal_ExitGUI();
        return IsExitGUIException(exception);
    }

    bool GUIUtility::IsExitGUIException(System::Exception* exception)
    {
        while (exception != nullptr && std::strcmp(exception->klass->name, "TargetInvocationException") == 0 &&
            exception->_innerException.Get() != nullptr)
            exception = exception->_innerException.Get();
        return exception != nullptr && exception->klass == ostrel::ClassOf<ExitGUIException>();
    }

    void GUIUtility::RotateAroundPivot(float angle, Vector2 pivotPoint)
    {
        const Matrix4x4 m = GUIClip::GetMatrix();
        GUIClip::SetMatrix(Matrix4x4::get_identity());
        const Vector2 unclipped = GUIClip::Unclip(pivotPoint);
        const Vector3 pivot{unclipped.x, unclipped.y, 0.0f};
        const Vector3 one{1.0f, 1.0f, 1.0f};
        const Matrix4x4 r = Matrix4x4::op_Multiply(Matrix4x4::TRS(pivot, Quaternion::Euler(0.0f, 0.0f, angle), one),
            Matrix4x4::TRS(Vector3{-pivot.x, -pivot.y, -pivot.z}, Quaternion::get_identity(), one));
        GUIClip::SetMatrix(Matrix4x4::op_Multiply(r, m));
    }

    void GUIUtility::Internal_ExitGUI()
    {
        s_UtilityExitGUI();
    }

    // ---- GUI ----

    GUISkin* GUI::get_skin()
    {
        GUIUtility::CheckOnGUI();
        return s_Skin;
    }

    void GUI::set_skin(GUISkin* value)
    {
        GUIUtility::CheckOnGUI();
        if (!LudexEngine::Object::op_Implicit(value))
            value = GUIUtility::GetDefaultSkin();
        s_Skin = value;
        if (value != nullptr)
            value->MakeCurrent();
    }

    void GUI::GrabMouseControl(int32_t id)
    {
        s_GUIGrabMouseControl(id);
    }

    bool GUI::HasMouseControl(int32_t id)
    {
        return s_GUIHasMouseControl(id) != 0;
    }

    void GUI::ReleaseMouseControl()
    {
        s_GUIReleaseMouseControl();
    }

    Color GUI::get_color()
    {
        Color color;
        s_GUIGetColor(&color);
        return color;
    }

    void GUI::set_color(Color value)
    {
        s_GUISetColor(&value);
    }

    void GUI::set_backgroundColor(Color value)
    {
        s_GUISetBackgroundColor(&value);
    }

    Material* GUI::get_blendMaterial()
    {
        return ostrel::As<Material>(s_GUIGetBlendMaterial());
    }

    Material* GUI::get_blitMaterial()
    {
        return ostrel::As<Material>(s_GUIGetBlitMaterial());
    }

    Material* GUI::get_roundedRectMaterial()
    {
        return ostrel::As<Material>(s_GUIGetRoundedRectMaterial());
    }

    void GUI::DrawTexture(Rect position, Texture* image)
    {
        DrawTexture(position, image, TextureScaleMode::Stretch);
    }

    void GUI::DrawTexture(Rect position, Texture* image, TextureScaleMode scaleMode)
    {
        DrawTexture(position, image, scaleMode, true);
    }

    void GUI::DrawTexture(Rect position, Texture* image, TextureScaleMode scaleMode, bool alphaBlend)
    {
        DrawTexture(position, image, scaleMode, alphaBlend, 0.0f);
    }

    void GUI::DrawTexture(Rect position, Texture* image, TextureScaleMode scaleMode, bool alphaBlend, float imageAspect)
    {
        DrawTexture(position, image, scaleMode, alphaBlend, imageAspect, get_color(), 0.0f, 0.0f);
    }

    void GUI::DrawTexture(Rect position, Texture* image, TextureScaleMode scaleMode, bool alphaBlend, float imageAspect,
        Color color, float borderWidth, float borderRadius)
    {
        const Vector4 one{1.0f, 1.0f, 1.0f, 1.0f};
        DrawTexture(position, image, scaleMode, alphaBlend, imageAspect, color, Vector4::op_Multiply(one, borderWidth),
            Vector4::op_Multiply(one, borderRadius));
    }

    void GUI::DrawTexture(Rect position, Texture* image, TextureScaleMode scaleMode, bool alphaBlend, float imageAspect,
        Color color, Vector4 borderWidths, Vector4 borderRadiuses)
    {
        GUIUtility::CheckOnGUI();
        Event* current = Event::get_current();
        if (current == nullptr)
            ostrel_aot_throw_null_reference();
        if (current->get_type() != EventType::Repaint)
            return;
        if (!LudexEngine::Object::op_Implicit(image))
        {
            Debug::LogWarning(ostrel::NewString("null texture passed to GUI.DrawTexture"));
            return;
        }
        if (imageAspect == 0.0f)
            imageAspect = float(image->get_width()) / float(image->get_height());
        Material* material = Vector4::op_Inequality(borderWidths, Vector4::get_zero()) ||
                Vector4::op_Inequality(borderRadiuses, Vector4::get_zero())
            ? get_roundedRectMaterial()
            : (alphaBlend ? get_blendMaterial() : get_blitMaterial());
        Internal_DrawTextureArguments arguments{};
        ComputeScaledTextureRects(position, scaleMode, imageAspect, &arguments.screenRect, &arguments.sourceRect);
        arguments.color = color;
        arguments.borderWidths = borderWidths;
        arguments.cornerRadiuses = borderRadiuses;
        arguments.pass = 0;
        arguments.texture = image;
        arguments.mat = material;
        Graphics::Internal_DrawTexture(&arguments);
    }

    bool GUI::ComputeScaledTextureRects(Rect position, TextureScaleMode scaleMode, float imageAspect, Rect* screenRect,
        Rect* sourceRect)
    {
        const float rectAspect = position.width / position.height;
        const float f = imageAspect / rectAspect, g = rectAspect / imageAspect;
        switch (scaleMode)
        {
            case TextureScaleMode::Stretch:
                *screenRect = position;
                *sourceRect = Rect{0.0f, 0.0f, 1.0f, 1.0f};
                return true;
            case TextureScaleMode::Crop:
                *screenRect = position;
                *sourceRect = imageAspect < rectAspect
                    ? Rect{0.0f, (1.0f - f) * 0.5f, 1.0f, f}
                    : Rect{0.5f - g * 0.5f, 0.0f, g, 1.0f};
                return true;
            case TextureScaleMode::Fit:
                *screenRect = imageAspect < rectAspect
                    ? Rect{position.x + (1.0f - f) * position.width * 0.5f, position.y, f * position.width,
                          position.height}
                    : Rect{position.x, position.y + (1.0f - g) * position.height * 0.5f, position.width,
                          g * position.height};
                *sourceRect = Rect{0.0f, 0.0f, 1.0f, 1.0f};
                return true;
            default: return false;
        }
    }

    void GUI::set_changed(bool value)
    {
        s_GUISetChanged(value ? 1u : 0u);
    }

    void GUI::Label(Rect position, System::String* text)
    {
        GUISkin* skin = s_Skin.Get();
        Label(position, GUIContent::Temp(text), skin != nullptr ? skin->label.Get() : nullptr);
    }

    void GUI::Label(Rect position, System::String* text, GUIStyle* style)
    {
        Label(position, GUIContent::Temp(text), style);
    }

    void GUI::Label(Rect position, GUIContent* content, GUIStyle* style)
    {
        GUIUtility::CheckOnGUI();
        Event* current = Event::get_current();
        if (current == nullptr || current->get_type() != EventType::Repaint)
            return;
        if (style == nullptr)
            ostrel::Throw(ostrel_api_new_argument_null("style"));
        style->Draw(position, content, false, false, false, false);
        if (content == nullptr)
            ostrel_aot_throw_null_reference();
        System::String* tooltip = content->m_Tooltip.Get();
        const Vector2 mouse = current->get_mousePosition();
        if (!System::String::IsNullOrEmpty(tooltip) && position.Contains(mouse) &&
            GUIClip::get_visibleRect().Contains(mouse))
            GUIStyle::SetMouseTooltip(tooltip, position);
    }

    namespace
    {
        GUIStyle* SkinStyle(ostrel::Ref<GUIStyle> GUISkin::*slot)
        {
            GUISkin* skin = GUI::s_Skin.Get();
            return skin != nullptr ? (skin->*slot).Get() : nullptr;
        }

        Event* ControlEvent()
        {
            Event* current = Event::get_current();
            if (current == nullptr)
                ostrel_aot_throw_null_reference();
            return current;
        }
    }

    void GUI::Box(Rect position, System::String* text)
    {
        Box(position, GUIContent::Temp(text), SkinStyle(&GUISkin::box));
    }

    void GUI::Box(Rect position, GUIContent* content, GUIStyle* style)
    {
        GUIUtility::CheckOnGUI();
        const int32_t id = GUIUtility::GetControlID(kBoxControlHint, FocusType::Passive);
        if (ControlEvent()->get_type() != EventType::Repaint)
            return;
        if (style == nullptr)
            ostrel_aot_throw_null_reference();
        style->Draw(position, content, id);
    }

    bool GUI::Button(Rect position, System::String* text)
    {
        return Button(position, GUIContent::Temp(text), SkinStyle(&GUISkin::button));
    }

    bool GUI::Button(Rect position, GUIContent* content, GUIStyle* style)
    {
        const int32_t id = GUIUtility::GetControlID(kButtonControlHint, FocusType::Passive, position);
        GUIUtility::CheckOnGUI();
        const bool hover = position.Contains(ControlEvent()->get_mousePosition());
        return DoButtonControl(id, false, hover, content, style, position);
    }

    void GUI::CallWindowDelegate(WindowFunction* func, int32_t id, int32_t, GUISkin* skin, int32_t forceRect,
        float width, float height, GUIStyle* style)
    {
        GUILayoutUtility::SelectLayoutCache(id, true);
        GUISkin* previous = get_skin();
        const bool layout = ControlEvent()->get_type() == EventType::Layout;
        if (layout)
        {
            if (style == nullptr)
                ostrel_aot_throw_null_reference();
            GUILayoutOptions* options = nullptr;
            if (forceRect != 0)
            {
                options = GUILayoutOptions::New(2);
                (*options)[0] = GUILayout::Width(width);
                (*options)[1] = GUILayout::Height(height);
            }
            GUILayoutUtility::BeginWindow(id, style, options);
        }
        else
            GUILayoutUtility::BeginWindow(id, GUIStyle::get_none(), nullptr);
        set_skin(skin);
        if (func == nullptr)
            ostrel_aot_throw_null_reference();
        func->Invoke(id);
        if (layout)
            GUILayoutUtility::Layout();
        set_skin(previous);
    }

    bool GUI::DoButtonControl(int32_t id, bool on, bool hover, GUIContent* content, GUIStyle* style, Rect position)
    {
        Event* current = ControlEvent();
        switch (current->get_type())
        {
            case EventType::MouseDown:
                if (position.Contains(current->get_mousePosition()))
                {
                    GrabMouseControl(id);
                    current->Use();
                }
                return on;
            case EventType::MouseUp:
                if (!HasMouseControl(id))
                    return on;
                ReleaseMouseControl();
                current->Use();
                if (!position.Contains(current->get_mousePosition()))
                    return on;
                set_changed(true);
                return !on;
            case EventType::MouseDrag:
                if (HasMouseControl(id))
                    current->Use();
                return on;
            case EventType::KeyDown:
            {
                const int32_t held = kModifierShift | kModifierControl | kModifierAlt | kModifierCommand;
                const int32_t key = current->get_keyCode();
                if ((current->get_modifiers() & held) != 0 ||
                    (key != kKeySpace && key != kKeyReturn && key != kKeyKeypadEnter) ||
                    GUIUtility::get_keyboardControl() != id)
                    return on;
                current->Use();
                set_changed(true);
                return !on;
            }
            case EventType::Repaint:
                if (style == nullptr)
                    ostrel_aot_throw_null_reference();
                style->Draw(position, content, id, on, hover);
                return on;
            default: return on;
        }
    }
}

// clang-format off
OSTREL_NAMESPACE(LudexEngine::IMGUIModule, "LudexEngine.IMGUIModule.dll", "LudexEngine")

OSTREL_ENUM(LudexEngine::IMGUIModule::EventType)
{
    OSTREL_ENUM_VALUES(MouseDown, MouseUp, MouseMove, MouseDrag, KeyDown, KeyUp, ScrollWheel, Repaint, Layout, Ignore,
        Used, ValidateCommand, ExecuteCommand, ContextClick, MouseEnterWindow, MouseLeaveWindow)
}

OSTREL_ENUM(LudexEngine::IMGUIModule::TextureScaleMode)
{
    OSTREL_ENUM_VALUES(Stretch, Crop, Fit)
}

OSTREL_ENUM(LudexEngine::IMGUIModule::FocusType)
{
    OSTREL_ENUM_VALUES(Keyboard, Passive)
}

OSTREL_CLASS(LudexEngine::IMGUIModule::Event, System::Object, Sealed)
{
    OSTREL_FIELD(m_Ptr, Internal)
    OSTREL_FIELD(s_Current, Private)
    OSTREL_FIELD(s_MasterEvent, Private)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(int32_t))
    OSTREL_FINALIZER(Finalize)
    OSTREL_METHODS(get_rawType, get_mousePosition, get_modifiers, set_modifiers, get_shift, get_control, get_alt,
        get_command, get_clickCount, get_character, set_character, get_keyCode, set_keyCode, get_commandName,
        get_isKey, get_isMouse, PopEvent, get_type, set_type, set_displayIndex, Use, get_current, set_current,
        FromKeyDescription)
    OSTREL_METHOD(Internal_MakeMasterEventCurrent, Private)
    OSTREL_OVERRIDES(Equals, GetHashCode, ToString)
}

OSTREL_CLASS(LudexEngine::IMGUIModule::GUIContent, System::Object, Serializable)
{
    OSTREL_FIELD(m_Text, Private)
    OSTREL_FIELD(m_Image, Private)
    OSTREL_FIELD(m_Tooltip, Private)
    OSTREL_FIELD(s_Text, Private)
    OSTREL_FIELD(s_None, Private)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(System::String*))
    OSTREL_CTOR(void(System::String*, LudexEngine::Texture*, System::String*))
    OSTREL_CTOR(void(LudexEngine::IMGUIModule::GUIContent*))
    OSTREL_METHODS(get_text, set_text, set_image, get_tooltip, set_tooltip, get_none)
    OSTREL_METHOD(Temp, Internal)
    OSTREL_METHOD(ClearTempContents, Internal)
}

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
        get_padding, get_heightDependsOnWidth, CalcSize, CalcSizeWithConstraints, CalcHeight, GetCursorPixelPosition,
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

OSTREL_CLASS(LudexEngine::IMGUIModule::GUIClip, System::Object)
{
    OSTREL_METHODS(get_visibleRect, Unclip, GetMatrix, SetMatrix)
}

OSTREL_CLASS(LudexEngine::IMGUIModule::ExitGUIException, System::Exception, Sealed)
{
    OSTREL_CTOR()
}

OSTREL_CLASS(LudexEngine::IMGUIModule::GUITargetAttribute, System::Attribute, Sealed)
{
    OSTREL_FIELD(displayMask, Internal)
    OSTREL_METHOD(GetGUITargetAttrValue, Private)
}

OSTREL_CLASS(LudexEngine::IMGUIModule::GUIUtility, System::Object)
{
    OSTREL_FIELD(s_SkinMode, Internal)
    OSTREL_FIELD(s_OriginalID, Internal)
    OSTREL_METHODS(get_guiDepth, get_pixelsPerPoint, get_hotControl, set_hotControl, get_keyboardControl,
        set_keyboardControl, GetDefaultSkin, CheckOnGUI, get_systemCopyBuffer, set_systemCopyBuffer,
        get_compositionString, set_compositionCursorPos)
    OSTREL_METHOD(set_textFieldInput, Internal)
    OSTREL_STATIC_OVERLOAD(GetControlID, int32_t(int32_t, LudexEngine::IMGUIModule::FocusType, LudexEngine::Rect))
    OSTREL_STATIC_OVERLOAD(GetControlID, int32_t(int32_t, LudexEngine::IMGUIModule::FocusType))
    OSTREL_STATIC_OVERLOAD(GetControlID, int32_t(LudexEngine::IMGUIModule::FocusType, LudexEngine::Rect))
    OSTREL_STATIC_OVERLOAD(GetControlID, int32_t(LudexEngine::IMGUIModule::FocusType))
    OSTREL_METHOD(BeginGUI, Internal)
    OSTREL_METHOD(EndGUI, Internal)
    OSTREL_METHOD(EndGUIFromException, Internal)
    OSTREL_METHOD(EndContainerGUIFromException, Internal)
    OSTREL_METHOD(ProcessEvent, Internal)
    OSTREL_METHOD(MarkGUIChanged, Internal)
    OSTREL_METHOD(TakeCapture, Internal)
    OSTREL_METHOD(RemoveCapture, Internal)
    OSTREL_METHOD(IsExitGUIException, Internal)
    OSTREL_METHODS(RotateAroundPivot)
    OSTREL_METHOD(Internal_ExitGUI, Private)
}

OSTREL_CLASS(LudexEngine::IMGUIModule::GUI, System::Object)
{
    OSTREL_FIELD(s_Skin, Private)
    OSTREL_METHODS(get_skin, set_skin, GrabMouseControl, HasMouseControl, ReleaseMouseControl, get_color, set_color,
        set_backgroundColor, get_matrix, set_matrix, set_changed, DoButtonControl, get_blendMaterial,
        get_blitMaterial, get_roundedRectMaterial)
    OSTREL_STATIC_OVERLOAD(DrawTexture, void(LudexEngine::Rect, LudexEngine::Texture*))
    OSTREL_STATIC_OVERLOAD(DrawTexture, void(LudexEngine::Rect, LudexEngine::Texture*,
        LudexEngine::IMGUIModule::TextureScaleMode))
    OSTREL_STATIC_OVERLOAD(DrawTexture, void(LudexEngine::Rect, LudexEngine::Texture*,
        LudexEngine::IMGUIModule::TextureScaleMode, bool))
    OSTREL_STATIC_OVERLOAD(DrawTexture, void(LudexEngine::Rect, LudexEngine::Texture*,
        LudexEngine::IMGUIModule::TextureScaleMode, bool, float))
    OSTREL_STATIC_OVERLOAD(DrawTexture, void(LudexEngine::Rect, LudexEngine::Texture*,
        LudexEngine::IMGUIModule::TextureScaleMode, bool, float, LudexEngine::Color, float, float))
    OSTREL_STATIC_OVERLOAD(DrawTexture, void(LudexEngine::Rect, LudexEngine::Texture*,
        LudexEngine::IMGUIModule::TextureScaleMode, bool, float, LudexEngine::Color, LudexEngine::Vector4,
        LudexEngine::Vector4))
    OSTREL_METHOD(ComputeScaledTextureRects, Internal)
    OSTREL_STATIC_OVERLOAD(Box, void(LudexEngine::Rect, System::String*))
    OSTREL_STATIC_OVERLOAD(Box, void(LudexEngine::Rect, LudexEngine::IMGUIModule::GUIContent*,
        LudexEngine::IMGUIModule::GUIStyle*))
    OSTREL_STATIC_OVERLOAD(Button, bool(LudexEngine::Rect, System::String*))
    OSTREL_STATIC_OVERLOAD(Button, bool(LudexEngine::Rect, LudexEngine::IMGUIModule::GUIContent*,
        LudexEngine::IMGUIModule::GUIStyle*))
    OSTREL_STATIC_OVERLOAD(Label, void(LudexEngine::Rect, System::String*))
    OSTREL_STATIC_OVERLOAD(Label, void(LudexEngine::Rect, System::String*, LudexEngine::IMGUIModule::GUIStyle*))
    OSTREL_STATIC_OVERLOAD(Label, void(LudexEngine::Rect, LudexEngine::IMGUIModule::GUIContent*,
        LudexEngine::IMGUIModule::GUIStyle*))
    OSTREL_METHOD(CallWindowDelegate, Internal)
    OSTREL_FIELD(s_HotTextField, Private)
    OSTREL_FIELD(s_TextInputPath, Internal)
    OSTREL_METHODS(TextField, get_hotTextFieldId, set_hotTextFieldId, MaskedText)
    OSTREL_STATIC_OVERLOAD(DoTextField, void(LudexEngine::Rect, int32_t, LudexEngine::IMGUIModule::GUIContent*, bool,
        int32_t, LudexEngine::IMGUIModule::GUIStyle*))
    OSTREL_STATIC_OVERLOAD(DoTextField, void(LudexEngine::Rect, int32_t, LudexEngine::IMGUIModule::GUIContent*, bool,
        int32_t, LudexEngine::IMGUIModule::GUIStyle*, System::String*, char16_t))
}

OSTREL_CLASS(LudexEngine::IMGUIModule::GUI::WindowFunction, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}
// clang-format on
