#include "Managed/LudexEngine.IMGUIModule/IMGUIModule.h"

#include "Managed/LudexEngine.CoreModule/Logging.h"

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

        OSTREL_ICALL(s_StyleCreate, "LudexEngine.GUIStyle::Internal_Create(LudexEngine.GUIStyle)", void*(GUIStyle*))
        OSTREL_ICALL(s_StyleDestroy, "LudexEngine.GUIStyle::Internal_Destroy(System.IntPtr)", void(void*))
        OSTREL_ICALL(s_StyleSetFontSize, "LudexEngine.GUIStyle::set_fontSize(System.Int32)", void(void*, int32_t))
        OSTREL_ICALL(s_StyleDraw,
            "LudexEngine.GUIStyle::Internal_Draw_Injected(LudexEngine.Rect&,LudexEngine.GUIContent,System.Boolean,"
            "System.Boolean,System.Boolean,System.Boolean)",
            void(void*, Rect*, GUIContent*, uint32_t, uint32_t, uint32_t, uint32_t))

        OSTREL_ICALL(s_GUIGetColor, "LudexEngine.GUI::get_color_Injected(LudexEngine.Color&)", void(Color*))
        OSTREL_ICALL(s_GUISetColor, "LudexEngine.GUI::set_color_Injected(LudexEngine.Color&)", void(Color*))
        OSTREL_ICALL(s_GUISetChanged, "LudexEngine.GUI::set_changed(System.Boolean)", void(uint32_t))

        OSTREL_ICALL(s_UtilityGetGuiDepth, "LudexEngine.GUIUtility::get_guiDepth()", int32_t())
        OSTREL_ICALL(s_UtilityExitGUI, "LudexEngine.GUIUtility::Internal_ExitGUI()", void())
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

    GUIContent* GUIContent::Temp(System::String* text)
    {
        if (s_Text.Get() == nullptr)
            s_Text = ostrel::New<GUIContent>();
        GUIContent* content = s_Text;
        content->m_Text = text;
        content->m_Tooltip = nullptr;
        content->m_Image = nullptr;
        return content;
    }

    void GUIContent::ClearStaticCache()
    {
        if (GUIContent* content = s_Text.Get())
        {
            content->m_Text = nullptr;
            content->m_Tooltip = nullptr;
            content->m_Image = nullptr;
        }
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

    void GUIStyle::Draw(Rect position, GUIContent* content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
    {
        s_StyleDraw(PlainWrapper::SelfOrRaise(m_Ptr), &position, content, isHover ? 1u : 0u, isActive ? 1u : 0u,
            on ? 1u : 0u, hasKeyboardFocus ? 1u : 0u);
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

    void GUIUtility::CheckOnGUI()
    {
        if (get_guiDepth() <= 0)
            ostrel::ThrowNew("System", "ArgumentException", "You can only call GUI functions from inside OnGUI.");
    }

    void GUIUtility::BeginGUI(int32_t skinMode, int32_t instanceID, int32_t)
    {
        s_SkinMode = skinMode;
        s_OriginalID = instanceID;
        GUI::set_changed(false);
    }

    void GUIUtility::EndGUI(int32_t)
    {
        GUIContent::ClearStaticCache();
        Internal_ExitGUI();
    }

    bool GUIUtility::EndGUIFromException(System::Exception* exception)
    {
        Internal_ExitGUI();
        return IsExitGUIException(exception);
    }

    bool GUIUtility::IsExitGUIException(System::Exception* exception)
    {
        return exception != nullptr && exception->klass == ostrel::ClassOf<ExitGUIException>();
    }

    void GUIUtility::Internal_ExitGUI()
    {
        s_UtilityExitGUI();
    }

    // ---- GUI ----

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

    void GUI::set_changed(bool value)
    {
        s_GUISetChanged(value ? 1u : 0u);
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
    }
}

// clang-format off
OSTREL_NAMESPACE(LudexEngine::IMGUIModule, "LudexEngine.IMGUIModule.dll", "LudexEngine")

OSTREL_ENUM(LudexEngine::IMGUIModule::EventType)
{
    OSTREL_ENUM_VALUES(MouseDown, MouseUp, MouseMove, MouseDrag, KeyDown, KeyUp, ScrollWheel, Repaint, Layout, Ignore,
        Used)
}

OSTREL_CLASS(LudexEngine::IMGUIModule::Event, System::Object, Sealed)
{
    OSTREL_FIELD(m_Ptr, Internal)
    OSTREL_FIELD(s_Current, Private)
    OSTREL_FIELD(s_MasterEvent, Private)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(int32_t))
    OSTREL_FINALIZER(Finalize)
    OSTREL_METHODS(get_rawType, get_type, set_type, set_displayIndex, Use, get_current, set_current)
    OSTREL_METHOD(Internal_MakeMasterEventCurrent, Private)
}

OSTREL_CLASS(LudexEngine::IMGUIModule::GUIContent, System::Object, Serializable)
{
    OSTREL_FIELD(m_Text, Private)
    OSTREL_FIELD(m_Image, Private)
    OSTREL_FIELD(m_Tooltip, Private)
    OSTREL_FIELD(s_Text, Private)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(System::String*))
    OSTREL_METHODS(get_text, set_text)
    OSTREL_METHOD(Temp, Internal)
    OSTREL_METHOD(ClearStaticCache, Internal)
}

OSTREL_CLASS(LudexEngine::IMGUIModule::GUIStyle, System::Object, Sealed | Serializable)
{
    OSTREL_FIELD(m_Ptr, Internal | NotSerialized)
    OSTREL_CTOR()
    OSTREL_FINALIZER(Finalize)
    OSTREL_METHODS(set_fontSize, Draw)
}

OSTREL_CLASS(LudexEngine::IMGUIModule::GUISkin, LudexEngine::ScriptableObject)
{
    OSTREL_FIELDS(font, box, button, reservedStyle3, label)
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
    OSTREL_METHODS(get_guiDepth, CheckOnGUI)
    OSTREL_METHOD(BeginGUI, Internal)
    OSTREL_METHOD(EndGUI, Internal)
    OSTREL_METHOD(EndGUIFromException, Internal)
    OSTREL_METHOD(EndContainerGUIFromException, Internal)
    OSTREL_METHOD(ProcessEvent, Internal)
    OSTREL_METHOD(MarkGUIChanged, Internal)
    OSTREL_METHOD(TakeCapture, Internal)
    OSTREL_METHOD(RemoveCapture, Internal)
    OSTREL_METHOD(IsExitGUIException, Internal)
    OSTREL_METHOD(Internal_ExitGUI, Private)
}

OSTREL_CLASS(LudexEngine::IMGUIModule::GUI, System::Object)
{
    OSTREL_METHODS(get_color, set_color, set_changed)
    OSTREL_STATIC_OVERLOAD(Label, void(LudexEngine::Rect, System::String*, LudexEngine::IMGUIModule::GUIStyle*))
    OSTREL_STATIC_OVERLOAD(Label, void(LudexEngine::Rect, LudexEngine::IMGUIModule::GUIContent*,
        LudexEngine::IMGUIModule::GUIStyle*))
    OSTREL_METHOD(CallWindowDelegate, Internal)
}
// clang-format on
