/*
 * Runs the UI's input modules, sorts raycast hits and tracks the selected object. Enabled systems
 * share one static list whose front is the current system: OnEnable appends, OnDisable removes and
 * SetCurrent moves a system to the front. The front system's Update ticks its modules, picks the
 * active one and, if the choice did not change, lets it process input, so UpdateModules must have
 * filled the module list first. Selection changes send deselect and then select under a guard
 * against nested calls.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/ScriptAttributes.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.UI/EngineQueries.h"
#include "Managed/LudexEngine.UI/EventSystems.h"
#include "Managed/LudexEngine.UI/UiObsolete.h"
#include "Managed/LudexEngine.UI/UiText.h"

namespace LudexEngine::EventSystems
{
    namespace
    {
        List<EventSystem*>* EnabledEventSystems()
        {
            if (EventSystem::m_EventSystems.Get() == nullptr)
                EventSystem::m_EventSystems = ostrel::New<List<EventSystem*>>();
            return EventSystem::m_EventSystems;
        }

        // Compares raw pointers, so a destroyed system can still be found and removed; callers
        // must test for -1 before RemoveAt.
        int32_t EventSystemIndexOf(List<EventSystem*>* list, EventSystem* system)
        {
            for (int32_t i = 0; i < list->get_Count(); ++i)
                if (list->get_Item(i) == system)
                    return i;
            return -1;
        }

        // Compares instead of subtracting because a priority may be INT32_MIN, the RaycasterBase
        // default, and 0 - INT32_MIN would overflow.
        int32_t CompareInts(int32_t a, int32_t b)
        {
            return a < b ? -1 : (a > b ? 1 : 0);
        }

        // NaN orders before every number and equals another NaN.
        int32_t CompareFloats(float a, float b)
        {
            if (std::isnan(a))
                return std::isnan(b) ? 0 : -1;
            if (std::isnan(b))
                return 1;
            return a < b ? -1 : (a > b ? 1 : 0);
        }

        // The comparison is a total order (the list index decides last), so any sort gives one result.
        void SortRaycastResults(RaycastResult* items, int32_t count)
        {
            // std::sort needs a strict less-than, so a comparison result of 0 has to give false.
            std::sort(items, items + count, [](RaycastResult& a, RaycastResult& b) {
                return EventSystem::CompareRaycastResults(a, b) < 0;
            });
        }
    }

    void EventSystem::_ctor()
    {
        m_SystemInputModules = ostrel::New<List<InputModuleBase*>>();
        m_sendNavigationEvents = true;
        m_DragThreshold = 10;
        m_HasFocus = true;
    }

    EventSystem* EventSystem::GetCurrent()
    {
        List<EventSystem*>* list = EnabledEventSystems();
        return list->get_Count() > 0 ? list->get_Item(0) : nullptr;
    }

    void EventSystem::SetCurrent(EventSystem* value)
    {
        List<EventSystem*>* list = EnabledEventSystems();
        const int32_t index = EventSystemIndexOf(list, value);
        if (index < 0)
            return;
        // Moves value to the front and keeps the others in order. Choosing C from [A, B, C] leaves
        // [A, B]; Add makes room again, the backward shift gives [A, A, B] and the last write
        // gives [C, A, B].
        list->RemoveAt(index);
        list->Add(value);
        for (int32_t i = list->get_Count() - 1; i > 0; --i)
            list->set_Item(i, list->get_Item(i - 1));
        list->set_Item(0, value);
    }

    void EventSystem::UpdateModules()
    {
        get_gameObject()->GetComponents<InputModuleBase>(m_SystemInputModules);
        // Walks backwards so that RemoveAt shifts only items already checked; a forward loop would
        // skip the item after each removal.
        for (int32_t i = m_SystemInputModules->get_Count() - 1; i >= 0; --i)
        {
            InputModuleBase* module = m_SystemInputModules->get_Item(i);
            if (!LudexEngine::Object::op_Implicit(module) || !module->IsActive())
                m_SystemInputModules->RemoveAt(i);
        }
    }

    void EventSystem::OnEnable()
    {
        EnabledEventSystems()->Add(this);
    }

    void EventSystem::OnDisable()
    {
        // Deactivation comes before the list removal, so if this system is current, code reached
        // from DeactivateModule still gets it from GetCurrent.
        if (IsAlive(m_CurrentInputModule))
        {
            m_CurrentInputModule->DeactivateModule();
            m_CurrentInputModule = nullptr;
        }
        List<EventSystem*>* list = EnabledEventSystems();
        const int32_t index = EventSystemIndexOf(list, this);
        if (index >= 0)
            list->RemoveAt(index);
    }

    // The old module is deactivated before the new one is activated, and m_CurrentInputModule
    // changes last, so during both calls it still names the old module. Passing the current module
    // does nothing.
    void EventSystem::ChangeEventModule(InputModuleBase* module)
    {
        if (m_CurrentInputModule.Get() == module)
            return;
        if (IsAlive(m_CurrentInputModule))
            m_CurrentInputModule->DeactivateModule();
        if (IsAlive(module))
            module->ActivateModule();
        m_CurrentInputModule = module;
    }

    void EventSystem::Update()
    {
        if (GetCurrent() != this)
            return;
        List<InputModuleBase*>* modules = m_SystemInputModules;
        // Modules that are not current are updated as well, before any is asked whether it should
        // activate.
        for (int32_t i = 0; i < modules->get_Count(); ++i)
        {
            InputModuleBase* module = modules->get_Item(i);
            if (LudexEngine::Object::op_Implicit(module))
                module->UpdateModule();
        }
        bool changedModule = false;
        // The first supported module that wants activation wins, so list order is the priority.
        // The loop stops there even when that module is already current; otherwise a later one
        // could take over.
        for (int32_t i = 0; i < modules->get_Count(); ++i)
        {
            InputModuleBase* module = modules->get_Item(i);
            if (LudexEngine::Object::op_Implicit(module) && module->IsModuleSupported() &&
                module->ShouldActivateModule())
            {
                if (m_CurrentInputModule.Get() != module)
                {
                    ChangeEventModule(module);
                    changedModule = true;
                }
                break;
            }
        }
        // Fallback when no live module is current: take the first supported one although it did
        // not ask. If the first module is unsupported and the second is supported but not asking,
        // the second is chosen.
        if (!IsAlive(m_CurrentInputModule))
        {
            for (int32_t i = 0; i < modules->get_Count(); ++i)
            {
                InputModuleBase* module = modules->get_Item(i);
                if (LudexEngine::Object::op_Implicit(module) && module->IsModuleSupported())
                {
                    ChangeEventModule(module);
                    changedModule = true;
                    break;
                }
            }
        }
        // A module chosen in this pass starts processing on the next Update; one that stayed
        // current processes now.
        if (!changedModule && IsAlive(m_CurrentInputModule))
            m_CurrentInputModule->Process();
    }

    // A negative result puts a in front. Distance and index sort low to high, the other keys high
    // to low, and a key decides only when those before it tie or do not apply.
    int32_t EventSystem::CompareRaycastResults(RaycastResult& a, RaycastResult& b)
    {
        RaycasterBase* moduleA = a.module;
        RaycasterBase* moduleB = b.module;
        if (!LudexEngine::Object::op_Equality(moduleA, moduleB))
        {
            LudexEngine::Object* cameraA = moduleA->get_eventCamera();
            LudexEngine::Object* cameraB = moduleB->get_eventCamera();
            // Without two live cameras the depths are skipped and the priorities below decide.
            // Camera depths 2 for a and 0 for b return -1, so a comes first.
            if (LudexEngine::Object::op_Implicit(cameraA) && LudexEngine::Object::op_Implicit(cameraB))
            {
                const float depthA = EngineQueries::CameraDepth(cameraA);
                const float depthB = EngineQueries::CameraDepth(cameraB);
                if (depthA != depthB)
                    return depthA < depthB ? 1 : -1;
            }
            // Swapped arguments give descending order: with 5 in a and INT32_MIN in b,
            // CompareInts(INT32_MIN, 5) is -1 and a leads.
            if (moduleA->get_sortOrderPriority() != moduleB->get_sortOrderPriority())
                return CompareInts(moduleB->get_sortOrderPriority(), moduleA->get_sortOrderPriority());
            if (moduleA->get_renderOrderPriority() != moduleB->get_renderOrderPriority())
                return CompareInts(moduleB->get_renderOrderPriority(), moduleA->get_renderOrderPriority());
        }
        if (a.sortingLayer != b.sortingLayer)
        {
            // Layers rank by SortingLayerValue, not by the stored number. If two numbers map to
            // one value, the zero result falls through to the next key.
            const int32_t result = CompareInts(EngineQueries::SortingLayerValue(b.sortingLayer),
                EngineQueries::SortingLayerValue(a.sortingLayer));
            if (result != 0)
                return result;
        }
        if (a.sortingOrder != b.sortingOrder)
            return CompareInts(b.sortingOrder, a.sortingOrder);
        // Depths count only under one shared root raycaster; otherwise the comparison moves on to
        // distance.
        if (a.depth != b.depth && LudexEngine::Object::op_Implicit(moduleA) &&
            LudexEngine::Object::op_Implicit(moduleB) && moduleA->get_rootRaycaster() == moduleB->get_rootRaycaster())
            return CompareInts(b.depth, a.depth);
        if (CompareFloats(a.distance, b.distance) != 0)
            return CompareFloats(a.distance, b.distance);
        return CompareFloats(a.index, b.index);
    }

    void EventSystem::RaycastAll(PointerEventData* eventData, List<RaycastResult>* results)
    {
        results->Clear();
        List<RaycasterBase*>* raycasters = RaycasterRegistry::GetRaycasters();
        for (int32_t i = 0; i < raycasters->get_Count(); ++i)
        {
            RaycasterBase* raycaster = raycasters->get_Item(i);
            if (!LudexEngine::Object::op_Implicit(raycaster))
                continue;
            if (raycaster->IsActive())
                raycaster->Raycast(eventData, results);
        }
        // Sorts the list's backing array in place, limited to the counted items; the count test
        // also keeps element 0 from being taken on an empty list.
        if (results->get_Count() > 1)
            SortRaycastResults(&(*results->_items)[0], results->get_Count());
    }

    bool EventSystem::IsPointerOverGameObject(int32_t pointerId)
    {
        if (!IsAlive(m_CurrentInputModule))
            return false;
        return m_CurrentInputModule->IsPointerOverGameObject(pointerId);
    }

    BaseEventData* EventSystem::GetBaseEventData()
    {
        // One record per system, created on demand and handed out again as it was left, including
        // its used flag.
        if (m_DummyData.Get() == nullptr)
            m_DummyData = ostrel::New<BaseEventData>(this);
        return m_DummyData;
    }

    void EventSystem::SetSelectedGameObject(GameObject* selected)
    {
        SetSelectedGameObjectWithData(selected, GetBaseEventData());
    }

    void EventSystem::SetSelectedGameObjectWithData(GameObject* selected, BaseEventData* pointer)
    {
        // A select or deselect handler that selects something itself lands here: the nested call
        // is logged and dropped, and the outer one completes.
        if (m_SelectionGuard)
        {
            const std::string text = "Attempting to select " + UiText::NameOf(selected) +
                " while already selecting an object.";
            Debug::LogError(ostrel::NewString(text.c_str()));
            return;
        }
        m_SelectionGuard = true;
        // Selecting the current object again sends no events. The guard must be cleared on this
        // path too, or later selections would be refused.
        if (LudexEngine::Object::op_Equality(selected, m_CurrentSelected))
        {
            m_SelectionGuard = false;
            return;
        }
        // The old object gets deselect while it is still the selected one; the new object gets
        // select after the field has changed.
        EventDispatch::Execute(m_CurrentSelected, pointer, EventDispatch::get_deselectHandler());
        m_CurrentSelected = selected;
        EventDispatch::Execute(m_CurrentSelected, pointer, EventDispatch::get_selectHandler());
        m_SelectionGuard = false;
    }

    System::String* EventSystem::ToStringImpl()
    {
        std::string text = "<b>Selected:</b>" + UiText::NameOf(m_CurrentSelected) + "\n\n\n";
        text += IsAlive(m_CurrentInputModule) ? UiText::Utf8(m_CurrentInputModule->ToString()) : "No module";
        return ostrel::NewString(text.c_str());
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::EventSystems::EventSystem, LudexEngine::EventSystems::UiBehaviour)
{
    OSTREL_FIELD(m_SystemInputModules, Private | NotSerialized)
    OSTREL_FIELD(m_CurrentInputModule, Private | NotSerialized)
    OSTREL_FIELD_AS("m_FirstSelected", m_FirstSelected, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_sendNavigationEvents, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_DragThreshold, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_CurrentSelected, Private | NotSerialized)
    OSTREL_FIELD(m_HasFocus, Private | NotSerialized)
    OSTREL_FIELD(m_SelectionGuard, Private | NotSerialized)
    OSTREL_FIELD(m_DummyData, Private | NotSerialized)
    OSTREL_FIELD(m_EventSystems, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(GetCurrent, SetCurrent, get_currentInputModule, get_currentSelectedGameObject,
        get_firstSelectedGameObject, set_firstSelectedGameObject, get_sendNavigationEvents, set_sendNavigationEvents,
        get_dragThreshold, set_dragThreshold, get_hasFocus, get_selectionGuard)
    OSTREL_METHOD(get_lastSelectedGameObject)
    UI_OBSOLETE("lastSelectedGameObject is no longer supported")
    OSTREL_METHODS(UpdateModules, RaycastAll, GetBaseEventData, ChangeEventModule, OnEnable, OnDisable, Update,
        OnApplicationFocus)
    OSTREL_METHODS(SetSelectedGameObject, SetSelectedGameObjectWithData)
    OSTREL_OVERLOAD(IsPointerOverGameObject, bool())
    OSTREL_OVERLOAD(IsPointerOverGameObject, bool(int32_t))
    OSTREL_OVERRIDE(ToString)
}
