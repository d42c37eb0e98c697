/*
 * Forwards the members of a GUI event to the engine's native event record through internal-call
 * stubs. The constructor stores the record it creates in m_Ptr, the accessors pass that pointer
 * through PlainWrapper::SelfOrRaise to their stub, and Finalize hands it to the destroy stub. The
 * key and mouse tests build on get_type instead of calling a stub themselves. Two statics are
 * shared: the master event, created on first demand, and the current event, which
 * Internal_MakeMasterEventCurrent points at the master. The macros at the end list the enum values
 * and class members.
 */
#include "Managed/InternalCall.h"
#include "Managed/LudexEngine.IMGUIModule/IMGUIModule.h"

namespace LudexEngine::IMGUIModule
{
    namespace
    {
        // The last argument is the engine's own method name, which can differ from the member that
        // uses the stub: _ctor reaches Internal_Create and Use reaches Internal_Use.
        LUDEX_ICALL_STUB(s_EventCreate, LudexEngine_Event, Internal_Create)
        LUDEX_ICALL_STUB(s_EventDestroy, LudexEngine_Event, Internal_Destroy)
        LUDEX_ICALL_STUB(s_EventSetNativeEvent, LudexEngine_Event, Internal_SetNativeEvent)
        LUDEX_ICALL_STUB(s_EventGetRawType, LudexEngine_Event, get_rawType)
        LUDEX_ICALL_STUB(s_EventGetType, LudexEngine_Event, get_type)
        LUDEX_ICALL_STUB(s_EventSetType, LudexEngine_Event, set_type)
        LUDEX_ICALL_STUB(s_EventSetDisplayIndex, LudexEngine_Event, set_displayIndex)
        LUDEX_ICALL_STUB(s_EventUse, LudexEngine_Event, Internal_Use)
        LUDEX_ICALL_STUB(s_EventGetMousePosition, LudexEngine_Event, get_mousePosition_Injected)
        LUDEX_ICALL_STUB(s_EventGetModifiers, LudexEngine_Event, get_modifiers)
        LUDEX_ICALL_STUB(s_EventGetKeyCode, LudexEngine_Event, get_keyCode)
        LUDEX_ICALL_STUB(s_EventSetKeyCode, LudexEngine_Event, set_keyCode)
        LUDEX_ICALL_STUB(s_EventSetModifiers, LudexEngine_Event, set_modifiers)
        LUDEX_ICALL_STUB(s_EventGetClickCount, LudexEngine_Event, get_clickCount)
        LUDEX_ICALL_STUB(s_EventGetCharacter, LudexEngine_Event, get_character)
        LUDEX_ICALL_STUB(s_EventSetCharacter, LudexEngine_Event, set_character)
        LUDEX_ICALL_STUB(s_EventGetCommandName, LudexEngine_Event, get_commandName)
        LUDEX_ICALL_STUB(s_EventPopEvent, LudexEngine_Event, PopEvent)
    }

    void Event::_ctor(int32_t displayIndex)
    {
        m_Ptr.value = s_EventCreate(displayIndex);
    }

    void Event::Finalize()
    {
        // A null result from Take means there is no native record, so the destroy stub is skipped.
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
        // The stub writes the vector through a pointer instead of returning it, so the local has
        // to exist before the call.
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
        // Only the low 16 bits reach the engine: 0x10041 would be stored as 0x41.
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
        // Compared as a number because the accepted values are one range plus three single values.
        // Type 3 passes and type 4 does not.
        const int32_t type = int32_t(get_type());
        return (type >= 0 && type <= 3) || type == 16 || type == 20 || type == 21;
    }

    bool Event::PopEvent(Event* outEvent)
    {
        // No event to fill: the queue keeps its events.
        if (outEvent == nullptr)
            return false;
        // The stub receives the record outEvent already holds, so the caller must pass a
        // constructed event, not just a non-null one.
        return s_EventPopEvent(PlainWrapper::SelfOrRaise(outEvent->m_Ptr)) != 0;
    }

    void Event::set_displayIndex(int32_t value)
    {
        s_EventSetDisplayIndex(PlainWrapper::SelfOrRaise(m_Ptr), value);
    }

    void Event::Use()
    {
        // Read before the native call, so the warning names the type the event had on entry.
        const EventType type = get_type();
        // The warning does not return early: the native call below also runs for Repaint and
        // Layout.
        if (type == EventType::Repaint || type == EventType::Layout)
            Debug::LogWarning(ostrel::NewString(type == EventType::Repaint
                    ? "Event.Use() should not be called for events of type Repaint"
                    : "Event.Use() should not be called for events of type Layout"));
        s_EventUse(PlainWrapper::SelfOrRaise(m_Ptr));
    }

    void Event::Internal_MakeMasterEventCurrent(int32_t displayIndex)
    {
        // One master event serves all display indices; later calls reuse it instead of creating a
        // new record.
        if (s_MasterEvent.Get() == nullptr)
            s_MasterEvent = ostrel::New<Event>(displayIndex);
        Event* master = s_MasterEvent;
        // A reused master still carries the index of the previous call, so it is set each time. On
        // the first call this repeats what the constructor was given.
        master->set_displayIndex(displayIndex);
        s_Current = master;
        // The engine gets the same record that s_Current now wraps, so both sides work on one
        // event.
        s_EventSetNativeEvent(PlainWrapper::SelfOrRaise(master->m_Ptr));
    }
}

// clang-format off
OSTREL_ENUM(LudexEngine::IMGUIModule::EventType)
{
    // EventTypeName has a case for each of these names. A value added here without a case there is
    // printed as a number.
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
