/*
 * Keeps a list of event entries on a component and, when an event of some kind arrives, invokes
 * the callbacks of the entries set to that kind. Execute obtains the list through get_triggers,
 * which creates it on first use, and passes the same event data to each matching callback in list
 * order. The tables at the end list the types, their fields and the handler interfaces that the
 * component implements.
 */
#include "Managed/LudexEngine.CoreModule/ScriptAttributes.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.UI/EventSystems.h"
#include "Managed/LudexEngine.UI/UiFormerKey.h"
#include "Managed/LudexEngine.UI/UiObsolete.h"

namespace LudexEngine::EventSystems
{
    void EventTriggerEntry::_ctor()
    {
        // A new entry is usable at once: it answers clicks until eventID is changed, and its
        // callback object already exists for listeners to be added.
        eventID = EventTriggerKind::PointerClick;
        callback = ostrel::New<EventTriggerCallback>();
    }

    List<EventTriggerEntry*>* EventTrigger::get_triggers()
    {
        // The list is created and stored on first access, so Execute can read its count without a
        // null test even when nothing was configured.
        if (m_Delegates.Get() == nullptr)
            m_Delegates = ostrel::New<List<EventTriggerEntry*>>();
        return m_Delegates;
    }

    void EventTrigger::Execute(int32_t kind, BaseEventData* eventData)
    {
        List<EventTriggerEntry*>* entries = get_triggers();
        // Entries appended by a callback wait for the next event; removed ones end the walk early.
        const int32_t count = entries->get_Count();
        // The second bound is read again on each pass because a callback may shrink the list. With
        // three entries, if the first callback removes one, the count falls to 2 and the walk
        // stops after i = 1 instead of reading index 2.
        for (int32_t i = 0; i < count && i < entries->get_Count(); ++i)
        {
            EventTriggerEntry* entry = entries->get_Item(i);
            // Null entries and entries without a callback are skipped, so a half-filled list does
            // not stop later entries from running.
            if (entry == nullptr || int32_t(entry->eventID) != kind || entry->callback.Get() == nullptr)
                continue;
            entry->callback->Invoke(eventData);
        }
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::EventSystems::UiBehaviour, LudexEngine::MonoBehaviour, Abstract)
{
    OSTREL_VIRTUAL(IsActive)
    OSTREL_METHOD(IsDestroyed)
}

OSTREL_ENUM(LudexEngine::EventSystems::EventTriggerKind)
{
    // Execute compares these values as integers, so changing the number behind a name changes
    // which entries answer a given kind.
    OSTREL_ENUM_VALUES(PointerEnter, PointerExit, PointerDown, PointerUp, PointerClick, Drag, Drop, Scroll,
        UpdateSelected, Select, Deselect, Move, InitializePotentialDrag, BeginDrag, EndDrag, Submit, Cancel)
}

OSTREL_CLASS(LudexEngine::EventSystems::EventTriggerCallback,
    LudexEngine::Events::Generic::LudexEvent<LudexEngine::EventSystems::BaseEventData*>, Serializable)
{
    OSTREL_CTOR()
}

OSTREL_CLASS(LudexEngine::EventSystems::EventTriggerEntry, System::Object, Serializable)
{
    OSTREL_FIELDS(eventID, callback)
    OSTREL_CTOR()
}

OSTREL_CLASS(LudexEngine::EventSystems::EventTrigger, LudexEngine::MonoBehaviour)
{
    // The seventeen interfaces pair with the seventeen kinds above and with the On methods below;
    // a new kind needs an addition in each place.
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::PointerEnterHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::PointerExitHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::PointerDownHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::PointerUpHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::PointerClickHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::InitializePotentialDragHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::BeginDragHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::DragHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::EndDragHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::DropHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::ScrollHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::UpdateSelectedHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::SelectHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::DeselectHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::MoveHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::SubmitHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::CancelHandler)
    OSTREL_FIELD_AS("m_Delegates", m_Delegates, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("delegates")
    OSTREL_METHODS(get_triggers, set_triggers)
    OSTREL_METHOD(get_delegates)
    UI_OBSOLETE("Please use triggers instead (LudexUpgradable) -> triggers")
    OSTREL_METHOD(set_delegates)
    UI_OBSOLETE("Please use triggers instead (LudexUpgradable) -> triggers")
    OSTREL_METHODS(Execute, OnPointerEnter, OnPointerExit,
        OnPointerDown, OnPointerUp, OnPointerClick, OnDrag, OnDrop, OnScroll, OnUpdateSelected, OnSelect, OnDeselect,
        OnMove, OnInitializePotentialDrag, OnBeginDrag, OnEndDrag, OnSubmit, OnCancel)
}
