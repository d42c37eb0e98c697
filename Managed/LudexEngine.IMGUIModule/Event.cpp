#include "Managed/LudexEngine.IMGUIModule/IMGUIModule.h"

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
    }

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
}

// clang-format off
OSTREL_ENUM(LudexEngine::IMGUIModule::EventType)
{
    OSTREL_ENUM_VALUES(MouseDown, MouseUp, MouseMove, MouseDrag, KeyDown, KeyUp, ScrollWheel, Repaint, Layout, Ignore,
        Used, ValidateCommand, ExecuteCommand, ContextClick, MouseEnterWindow, MouseLeaveWindow)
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
// clang-format on
