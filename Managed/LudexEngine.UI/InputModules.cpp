/*
 * Turns mouse, touch and navigation input into events on game objects. The event system calls a
 * module's update, activation and process steps, and the module reads its input source, keeps one
 * event record per pointer id, raycasts, and sends press, hover, drag, click, scroll, move and
 * submit events. The standalone and touch modules share the press, release and touch functions.
 * Records live across frames, so a release relies on what the press stored in them. The tables at
 * the end register the classes.
 */
#include <cstdio>
#include <string>

#include "Managed/LudexEngine.CoreModule/Application.h"
#include "Managed/LudexEngine.CoreModule/Mathf.h"
#include "Managed/LudexEngine.CoreModule/ScriptAttributes.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.UI/EngineQueries.h"
#include "Managed/LudexEngine.UI/EventSystems.h"
#include "Managed/LudexEngine.UI/UiFormerKey.h"
#include "Managed/LudexEngine.UI/UiObsolete.h"
#include "Managed/LudexEngine.UI/UiText.h"
#include "Managed/LudexEngine.UI/UiUtilities.h"

namespace LudexEngine::EventSystems
{
    namespace
    {
        // Removes the first match only, and does nothing if the object isn't in the list.
        void RemoveHovered(List<GameObject*>* list, GameObject* go)
        {
            for (int32_t i = 0; i < list->get_Count(); ++i)
                if (list->get_Item(i) == go)
                {
                    list->RemoveAt(i);
                    return;
                }
        }

        const float kDoubleClickSeconds = 0.3f;
    }

    // ---- input source -----------------------------------------------------------------------

    Vector2 InputSource::get_mousePositionImpl()
    {
        return UI::MultipleDisplayUtilities::GetMousePositionRelativeToMainDisplayWindow();
    }

    // ---- module base ------------------------------------------------------------------------

    void InputModuleBase::_ctor()
    {
        // The list is reused for each raycast. Whoever fills it takes the first valid hit and then
        // clears it.
        m_RaycastResultCache = ostrel::New<List<RaycastResult>>();
    }

    // Looks for the input source in a fixed order: a live override, the source found earlier, a
    // plain InputSource on this object, and at last a newly added one. The override is tested on
    // each call, so it takes effect at once and the default returns when it is gone.
    InputSource* InputModuleBase::get_input()
    {
        if (LudexEngine::Object::op_Implicit(m_InputOverride))
            return m_InputOverride;
        if (LudexEngine::Object::op_Implicit(m_DefaultInput))
            return m_DefaultInput;
        auto* sources = ostrel::New<List<InputSource*>>();
        get_gameObject()->GetComponents<InputSource>(sources);
        for (int32_t i = 0; i < sources->get_Count(); ++i)
        {
            InputSource* source = sources->get_Item(i);
            // A derived source does not count.
            if (source != nullptr && source->klass == ostrel::ClassOf<InputSource>())
            {
                // Remembered so that the component search is not repeated while this source is
                // alive.
                m_DefaultInput = source;
                return source;
            }
        }
        m_DefaultInput = get_gameObject()->AddComponent<InputSource>();
        return m_DefaultInput;
    }

    // One record is reused for all axis events of the module and reset on each call. A handler
    // that keeps the pointer will see it change with the next move.
    AxisEventData* InputModuleBase::GetAxisEventDataImpl(float x, float y, float deadZone)
    {
        if (m_AxisEventData.Get() == nullptr)
            m_AxisEventData = ostrel::New<AxisEventData>(m_EventSystem.Get());
        m_AxisEventData->Reset();
        m_AxisEventData->moveVector = Vector2{x, y};
        m_AxisEventData->moveDir = ClassifyMoveDirection(x, y, deadZone);
        return m_AxisEventData;
    }

    // Hands out a single shared record, freshly reset, so a used mark from one event doesn't leak
    // into the next. It holds good until the next call.
    BaseEventData* InputModuleBase::GetBaseEventDataImpl()
    {
        if (m_BaseEventData.Get() == nullptr)
            m_BaseEventData = ostrel::New<BaseEventData>(m_EventSystem.Get());
        m_BaseEventData->Reset();
        return m_BaseEventData;
    }

    bool InputModuleBase::ShouldActivateModuleImpl()
    {
        return get_enabled() && get_gameObject()->get_activeInHierarchy();
    }

    void InputModuleBase::OnEnable()
    {
        // The event system has to be stored before it is told to update its modules. It must sit
        // on the same object, which the RequireComponent attribute on the class asks for, and the
        // result is used without a null test.
        m_EventSystem = get_gameObject()->GetComponent<EventSystem>();
        m_EventSystem->UpdateModules();
    }

    void InputModuleBase::OnDisable()
    {
        m_EventSystem->UpdateModules();
    }

    // Returns the first candidate whose object is still alive, so the order of the list decides.
    // If there is none, the result is empty and its game object is null.
    RaycastResult InputModuleBase::FirstValidRaycast(List<RaycastResult>* candidates)
    {
        for (int32_t i = 0; i < candidates->get_Count(); ++i)
        {
            RaycastResult candidate = candidates->get_Item(i);
            if (LudexEngine::Object::op_Implicit(candidate.gameObject))
                return candidate;
        }
        return RaycastResult{};
    }

    // Inside the dead zone the result is None. With a dead zone of 0.6, (0.5, 0.3) has a squared
    // length of 0.34, below 0.36, and gives None. Otherwise the larger axis wins, and a tie such
    // as (0.5, 0.5) goes to the vertical one, here Up.
    MoveDirection InputModuleBase::ClassifyMoveDirection(float x, float y, float deadZone)
    {
        if (x * x + y * y < deadZone * deadZone)
            return MoveDirection::None;
        if (std::fabs(x) > std::fabs(y))
            return x > 0.0f ? MoveDirection::Right : MoveDirection::Left;
        return y > 0.0f ? MoveDirection::Up : MoveDirection::Down;
    }

    // Finds the nearest object that is above both or is one of them, so an object and its child
    // give the object itself. Null means that one of them is dead or that they share no root.
    GameObject* InputModuleBase::FindCommonAncestor(GameObject* g1, GameObject* g2)
    {
        if (!LudexEngine::Object::op_Implicit(g1) || !LudexEngine::Object::op_Implicit(g2))
            return nullptr;
        for (Transform* t1 = g1->get_transform(); t1 != nullptr; t1 = t1->GetParent())
            for (Transform* t2 = g2->get_transform(); t2 != nullptr; t2 = t2->GetParent())
                if (t1 == t2)
                    return t1->get_gameObject();
        return nullptr;
    }

    // Moves the pointer's hover from its old object to a new one. Exits go out from the old object
    // upwards and enters from the new one upwards, both stopping below the common ancestor. Going
    // from one child of a panel to another therefore doesn't leave and re-enter the panel.
    void InputModuleBase::UpdateHover(PointerEventData* currentPointerData, GameObject* newEnterTarget)
    {
        PointerEventData* p = currentPointerData;
        // With no live object on one side there is no path to compare, so everything recorded as
        // hovered gets its exit. This also reaches the parents of an old object that has been
        // destroyed.
        if (!LudexEngine::Object::op_Implicit(newEnterTarget) || !LudexEngine::Object::op_Implicit(p->pointerEnter))
        {
            List<GameObject*>* hovered = p->hovered;
            for (int32_t i = 0; i < hovered->get_Count(); ++i)
                EventDispatch::Execute(hovered->get_Item(i), p, EventDispatch::get_pointerExitHandler());
            hovered->Clear();
            if (!LudexEngine::Object::op_Implicit(newEnterTarget))
            {
                p->pointerEnter = nullptr;
                return;
            }
        }
        // Nothing changed, which is the usual case while the pointer moves within one object.
        if (p->pointerEnter.Get() == newEnterTarget && LudexEngine::Object::op_Implicit(newEnterTarget))
            return;
        // Null when the old object is gone. The enter loop below then runs up to the root.
        GameObject* commonRoot = FindCommonAncestor(p->pointerEnter, newEnterTarget);
        if (LudexEngine::Object::op_Implicit(p->pointerEnter))
        {
            Transform* stop = commonRoot != nullptr ? commonRoot->get_transform() : nullptr;
            for (Transform* t = p->pointerEnter->get_transform(); t != nullptr; t = t->GetParent())
            {
                if (stop != nullptr && t == stop)
                    break;
                GameObject* go = t->get_gameObject();
                EventDispatch::Execute(go, p, EventDispatch::get_pointerExitHandler());
                // The hovered list must match the enters sent, because a later call with no target
                // sends exits from this list alone.
                RemoveHovered(p->hovered, go);
            }
        }
        // Stored before the enter events go out, so handlers already see the new object in the
        // event record.
        p->pointerEnter = newEnterTarget;
        if (newEnterTarget == nullptr)
            return;
        for (Transform* t = newEnterTarget->get_transform(); t != nullptr; t = t->GetParent())
        {
            GameObject* go = t->get_gameObject();
            if (go == commonRoot)
                break;
            EventDispatch::Execute(go, p, EventDispatch::get_pointerEnterHandler());
            p->hovered->Add(go);
        }
    }

    // ---- mouse button states ----------------------------------------------------------------

    void MouseButtonStates::_ctor()
    {
        m_TrackedButtons = ostrel::New<List<TrackedButton*>>();
    }

    // Creates the entry on first use, so the result is never null and each button has at most one.
    // The event data of a new entry stays unset until SetButtonState stores it.
    TrackedButton* MouseButtonStates::GetButtonState(PointerButton button)
    {
        for (int32_t i = 0; i < m_TrackedButtons->get_Count(); ++i)
            if (m_TrackedButtons->get_Item(i)->button == button)
                return m_TrackedButtons->get_Item(i);
        auto* tracked = ostrel::New<TrackedButton>();
        tracked->button = button;
        tracked->eventData = ostrel::New<MouseButtonFrameData>();
        m_TrackedButtons->Add(tracked);
        return tracked;
    }

    void MouseButtonStates::SetButtonState(PointerButton button, ButtonFrameState state, PointerEventData* data)
    {
        TrackedButton* tracked = GetButtonState(button);
        tracked->eventData->buttonState = state;
        tracked->eventData->buttonData = data;
    }

    bool MouseButtonStates::AnyPressesThisFrame()
    {
        for (int32_t i = 0; i < m_TrackedButtons->get_Count(); ++i)
            if (m_TrackedButtons->get_Item(i)->eventData->PressedThisFrame())
                return true;
        return false;
    }

    bool MouseButtonStates::AnyReleasesThisFrame()
    {
        for (int32_t i = 0; i < m_TrackedButtons->get_Count(); ++i)
            if (m_TrackedButtons->get_Item(i)->eventData->ReleasedThisFrame())
                return true;
        return false;
    }

    // ---- pointer module ---------------------------------------------------------------------

    void PointerModuleBase::_ctor()
    {
        InputModuleBase::_ctor();
        m_PointerData = ostrel::New<List<PointerEventData*>>();
        m_MouseState = ostrel::New<MouseButtonStates>();
    }

    // Returns true only when a new record was made. A record that was found returns false with
    // data set, and so does a miss without create, which leaves data null. Callers use the result
    // to detect a pointer they haven't seen before.
    bool PointerModuleBase::GetPointerData(int32_t id, PointerEventData*& data, bool create)
    {
        data = GetLastPointerEventData(id);
        if (data != nullptr || !create)
            return false;
        data = ostrel::New<PointerEventData>(m_EventSystem.Get());
        data->pointerId = id;
        m_PointerData->Add(data);
        return true;
    }

    PointerEventData* PointerModuleBase::GetLastPointerEventData(int32_t id)
    {
        for (int32_t i = 0; i < m_PointerData->get_Count(); ++i)
            if (m_PointerData->get_Item(i)->pointerId == id)
                return m_PointerData->get_Item(i);
        return nullptr;
    }

    // Matches by pointer id and not by address, so any record with the same id removes the stored
    // one.
    void PointerModuleBase::RemovePointerData(PointerEventData* data)
    {
        for (int32_t i = 0; i < m_PointerData->get_Count(); ++i)
            if (m_PointerData->get_Item(i)->pointerId == data->pointerId)
            {
                m_PointerData->RemoveAt(i);
                return;
            }
    }

    // Brings the record of one finger up to date and reports whether it was pressed or released in
    // this frame. The record is kept between frames under the finger id, until ProcessTouches
    // removes it after the release.
    PointerEventData* PointerModuleBase::GetTouchPointerEventData(Touch input, bool& pressed, bool& released)
    {
        PointerEventData* p = nullptr;
        const bool created = GetPointerData(input.get_fingerId(), p, true);
        p->Reset();
        // A finger without a record counts as pressed whatever its phase, so a touch whose
        // beginning was not seen still gets its press before any release.
        pressed = created || input.get_phase() == TouchPhase::Began;
        released = input.get_phase() == TouchPhase::Ended || input.get_phase() == TouchPhase::Canceled;
        if (created)
            p->position = input.get_position();
        // Must be worked out before the position is overwritten. Going from (10, 10) to (14, 9)
        // gives (4, -1). A press has no movement, so its delta is zero.
        p->delta = pressed ? Vector2{0.0f, 0.0f} : Vector2::op_Subtraction(input.get_position(), p->position);
        p->position = input.get_position();
        p->button = PointerButton::Left;
        // A canceled touch gets an empty hit, so the release that follows finds no object under
        // the finger to drop on.
        if (input.get_phase() == TouchPhase::Canceled)
            p->pointerCurrentRaycast = RaycastResult{};
        else
        {
            m_EventSystem->RaycastAll(p, m_RaycastResultCache);
            p->pointerCurrentRaycast = FirstValidRaycast(m_RaycastResultCache);
            m_RaycastResultCache->Clear();
        }
        return p;
    }

    // Copies what the buttons of one mouse have in common. Press, drag and click data are left
    // out, since each button keeps its own.
    void PointerModuleBase::CopyFromTo(PointerEventData* from, PointerEventData* to)
    {
        to->position = from->position;
        to->delta = from->delta;
        to->scrollDelta = from->scrollDelta;
        to->pointerCurrentRaycast = from->pointerCurrentRaycast;
        to->pointerEnter = from->pointerEnter;
    }

    // Both flags can be set when a button goes down and up between two frames. That case has its
    // own state, so that neither the press nor the release gets lost.
    ButtonFrameState PointerModuleBase::StateForMouseButton(int32_t buttonId)
    {
        const bool down = get_input()->GetMouseButtonDown(buttonId);
        const bool up = get_input()->GetMouseButtonUp(buttonId);
        if (down && up)
            return ButtonFrameState::PressedAndReleased;
        if (down)
            return ButtonFrameState::Pressed;
        if (up)
            return ButtonFrameState::Released;
        return ButtonFrameState::NotChanged;
    }

    MouseButtonStates* PointerModuleBase::GetMousePointerEventDataImpl()
    {
        return GetMousePointerEventData(0);
    }

    // Fills the records of the three mouse buttons, kept under the ids -1, -2 and -3. The id
    // passed in is not used. The result is the one state object of this module, overwritten by the
    // next call.
    MouseButtonStates* PointerModuleBase::GetMousePointerEventDataWithIdImpl(int32_t)
    {
        PointerEventData* left = nullptr;
        const bool created = GetPointerData(-1, left, true);
        // A new record takes the current position first, so that the first delta is zero and not
        // the distance from the origin.
        left->Reset();
        if (created)
            left->position = get_input()->get_mousePosition();
        if (EngineQueries::CursorLocked())
        {
            // A locked cursor has no place on the screen, so the position is put outside it and
            // the delta is zero.
            left->position = Vector2{-1.0f, -1.0f};
            left->delta = Vector2{0.0f, 0.0f};
        }
        else
        {
            const Vector2 position = get_input()->get_mousePosition();
            left->delta = Vector2::op_Subtraction(position, left->position);
            left->position = position;
        }
        left->scrollDelta = get_input()->get_mouseScrollDelta();
        left->button = PointerButton::Left;
        m_EventSystem->RaycastAll(left, m_RaycastResultCache);
        left->pointerCurrentRaycast = FirstValidRaycast(m_RaycastResultCache);
        m_RaycastResultCache->Clear();

        // Only the left record does the raycast; the other two copy its position and hit. The
        // button is set after the copy, as CopyFromTo doesn't touch it.
        PointerEventData* right = nullptr;
        GetPointerData(-2, right, true);
        CopyFromTo(left, right);
        right->button = PointerButton::Right;
        PointerEventData* middle = nullptr;
        GetPointerData(-3, middle, true);
        CopyFromTo(left, middle);
        middle->button = PointerButton::Middle;

        m_MouseState->SetButtonState(PointerButton::Left, StateForMouseButton(0), left);
        m_MouseState->SetButtonState(PointerButton::Right, StateForMouseButton(1), right);
        m_MouseState->SetButtonState(PointerButton::Middle, StateForMouseButton(2), middle);
        return m_MouseState;
    }

    // Compares squared lengths and so needs no root. With a threshold of 5, moving from (0, 0) to
    // (3, 4) gives 25 against 25 and starts the drag. Without the threshold a drag starts at once.
    bool PointerModuleBase::ShouldStartDrag(Vector2 pressPos, Vector2 currentPos, float threshold,
        bool useDragThreshold)
    {
        if (!useDragThreshold)
            return true;
        return Vector2::op_Subtraction(pressPos, currentPos).get_sqrMagnitude() >= threshold * threshold;
    }

    // With the cursor locked the target is null, so whatever was hovered gets its exit.
    void PointerModuleBase::ProcessMoveImpl(PointerEventData* pointerEvent)
    {
        GameObject* target = EngineQueries::CursorLocked()
            ? nullptr
            : pointerEvent->pointerCurrentRaycast.gameObject.Get();
        UpdateHover(pointerEvent, target);
    }

    // Needs a moving pointer, a free cursor and the drag object that PressPointer stored. The
    // frame that passes the threshold sends the begin event and then the first drag event as well.
    void PointerModuleBase::ProcessDragImpl(PointerEventData* pointerEvent)
    {
        PointerEventData* p = pointerEvent;
        if (!p->IsPointerMoving() || EngineQueries::CursorLocked() || !LudexEngine::Object::op_Implicit(p->pointerDrag))
            return;
        if (!p->dragging &&
            ShouldStartDrag(p->pressPosition, p->position, float(m_EventSystem->get_dragThreshold()),
                p->dragThresholdEnabled))
        {
            EventDispatch::Execute(p->pointerDrag, p, EventDispatch::get_beginDragHandler());
            p->dragging = true;
        }
        if (!p->dragging)
            return;
        // The pressed object differs from the dragged one, such as a button inside a scrolling
        // list. It gets its pointer-up now and loses the press, so letting go after the drag
        // doesn't click it.
        if (!LudexEngine::Object::op_Equality(p->get_pointerPress(), p->pointerDrag))
        {
            EventDispatch::Execute(p->get_pointerPress(), p, EventDispatch::get_pointerUpHandler());
            p->clickEligible = false;
            p->set_pointerPress(nullptr);
            p->rawPointerPress = nullptr;
        }
        EventDispatch::Execute(p->pointerDrag, p, EventDispatch::get_dragHandler());
    }

    bool PointerModuleBase::IsPointerOverGameObjectImpl(int32_t pointerId)
    {
        PointerEventData* last = GetLastPointerEventData(pointerId);
        return last != nullptr && LudexEngine::Object::op_Implicit(last->pointerEnter);
    }

    // The hover exits have to go out before the records are cleared, since they are sent from each
    // record's hovered list. After that the selection is dropped.
    void PointerModuleBase::ClearSelection()
    {
        BaseEventData* baseEventData = GetBaseEventData();
        for (int32_t i = 0; i < m_PointerData->get_Count(); ++i)
            UpdateHover(m_PointerData->get_Item(i), nullptr);
        m_PointerData->Clear();
        m_EventSystem->SetSelectedGameObjectWithData(nullptr, baseEventData);
    }

    // Compares the object that would handle selection, not the one that was hit. Pressing a child
    // of the selected control therefore keeps the selection, and pressing elsewhere clears it.
    void PointerModuleBase::DeselectIfSelectionChanged(GameObject* currentOverGo, BaseEventData* pointerEvent)
    {
        GameObject* selectHandler = EventDispatch::GetEventHandler<SelectHandler>(currentOverGo);
        if (!LudexEngine::Object::op_Equality(selectHandler, m_EventSystem->get_currentSelectedGameObject()))
            m_EventSystem->SetSelectedGameObjectWithData(nullptr, pointerEvent);
    }

    System::String* PointerModuleBase::ToStringImpl()
    {
        std::string text = std::string("<b>Pointer Input Module of type: </b>") + ostrel_api_class_name(klass) + "\n\n";
        for (int32_t i = 0; i < m_PointerData->get_Count(); ++i)
        {
            PointerEventData* p = m_PointerData->get_Item(i);
            // Empty slots in the list are skipped, since the text below reads from the record.
            if (p == nullptr)
                continue;
            text += "<B>Pointer:</b> " + std::to_string(p->pointerId) + "\n" + UiText::Utf8(p->ToString()) + "\n";
        }
        return ostrel::NewString(text.c_str());
    }

    // ---- shared press and release ---------------------------------------------------------

    void PressPointer(PointerModuleBase* module, PointerEventData* p, GameObject* obj, bool updateHover)
    {
        p->clickEligible = true;
        p->delta = Vector2{0.0f, 0.0f};
        p->dragging = false;
        p->dragThresholdEnabled = true;
        p->pressPosition = p->position;
        // Must be in place before the pointer-down event, because a handler may read it, as
        // InputField::OnPointerDown does to place the caret.
        p->pointerPressRaycast = p->pointerCurrentRaycast;
        module->DeselectIfSelectionChanged(obj, p);
        // Used for touches, which have no hover before the finger lands. For the mouse,
        // ProcessMove does this right after the press.
        if (updateHover && p->pointerEnter.Get() != obj)
        {
            module->UpdateHover(p, obj);
            p->pointerEnter = obj;
        }
        // The pointer-down event climbs the hierarchy to the first object that handles it. If none
        // does, the click handler counts as pressed, so objects that only handle clicks still
        // work.
        GameObject* pressed = EventDispatch::ExecuteHierarchy(obj, p, EventDispatch::get_pointerDownHandler());
        if (pressed == nullptr)
            pressed = EventDispatch::GetEventHandler<PointerClickHandler>(obj);
        const float time = Time::get_unscaledTime();
        if (LudexEngine::Object::op_Equality(pressed, p->lastPress))
        {
            // A second press on the same object in under 0.3 s raises the count. Presses at 1.0 s,
            // 1.2 s and 1.6 s give 1, 2 and, after a gap of 0.4 s, 1 again. Another object also
            // starts at 1.
            p->clickCount = time - p->clickTime < kDoubleClickSeconds ? p->clickCount + 1 : 1;
            p->clickTime = time;
        }
        else
            p->clickCount = 1;
        p->set_pointerPress(pressed);
        p->rawPointerPress = obj;
        p->clickTime = time;
        // Only a candidate so far: the drag begins in ProcessDragImpl once the pointer has moved
        // far enough.
        p->pointerDrag = EventDispatch::GetEventHandler<DragHandler>(obj);
        if (LudexEngine::Object::op_Implicit(p->pointerDrag))
            EventDispatch::Execute(p->pointerDrag, p, EventDispatch::get_initializePotentialDragHandler());
    }

    // Ends a press in a fixed order: pointer-up, then click or drop, then end of drag. The drop
    // and the end of the drag both need the dragging flag and the drag object, so these are
    // cleared last.
    void ReleasePointer(PointerEventData* p, GameObject* obj)
    {
        EventDispatch::Execute(p->get_pointerPress(), p, EventDispatch::get_pointerUpHandler());
        GameObject* clickHandler = EventDispatch::GetEventHandler<PointerClickHandler>(obj);
        // A click needs the release to be over the object that was pressed, and the press must
        // still be eligible. A drag that took the press away has cleared that, and the release
        // counts as a drop on the object underneath.
        if (LudexEngine::Object::op_Equality(p->get_pointerPress(), clickHandler) && p->clickEligible)
            EventDispatch::Execute(p->get_pointerPress(), p, EventDispatch::get_pointerClickHandler());
        else if (LudexEngine::Object::op_Implicit(p->pointerDrag) && p->dragging)
            EventDispatch::ExecuteHierarchy(obj, p, EventDispatch::get_dropHandler());
        p->clickEligible = false;
        p->set_pointerPress(nullptr);
        p->rawPointerPress = nullptr;
        if (LudexEngine::Object::op_Implicit(p->pointerDrag) && p->dragging)
            EventDispatch::Execute(p->pointerDrag, p, EventDispatch::get_endDragHandler());
        p->dragging = false;
        p->pointerDrag = nullptr;
    }

    // Press and release may come in the same call, for a short tap. The last pointer is handed
    // back through inputPointerEvent, so that the module can end its drag when focus is lost.
    void ProcessTouchPressAndRelease(PointerModuleBase* module, PointerEventData* p, bool pressed, bool released,
        Ref<PointerEventData>& inputPointerEvent)
    {
        GameObject* obj = p->pointerCurrentRaycast.gameObject;
        if (pressed)
        {
            PressPointer(module, p, obj, true);
            inputPointerEvent = p;
        }
        if (released)
        {
            ReleasePointer(p, obj);
            // A lifted finger hovers over nothing, so the exit is sent and the entered object is
            // forgotten.
            EventDispatch::ExecuteHierarchy(p->pointerEnter, p, EventDispatch::get_pointerExitHandler());
            p->pointerEnter = nullptr;
            inputPointerEvent = p;
        }
    }

    // Runs each direct touch through press, release, move and drag. The result says whether there
    // are touches, indirect ones included; StandaloneInputModule then leaves the mouse out for
    // this frame.
    bool ProcessTouches(PointerModuleBase* module, Ref<PointerEventData>& inputPointerEvent)
    {
        // The count is read again on every pass.
        for (int32_t i = 0; i < module->get_input()->get_touchCount(); ++i)
        {
            Touch touch = module->get_input()->GetTouch(i);
            if (touch.get_type() == TouchType::Indirect)
                continue;
            bool pressed = false, released = false;
            PointerEventData* pointer = module->GetTouchPointerEventData(touch, pressed, released);
            ProcessTouchPressAndRelease(module, pointer, pressed, released, inputPointerEvent);
            // A released finger doesn't move or drag any more. Its record is removed, so a later
            // touch with the same id starts with a new one and counts as a press.
            if (!released)
            {
                module->ProcessMove(pointer);
                module->ProcessDrag(pointer);
            }
            else
                module->RemovePointerData(pointer);
        }
        return module->get_input()->get_touchCount() > 0;
    }

    // ---- standalone module ------------------------------------------------------------------

    void StandaloneInputModule::_ctor()
    {
        // The base constructor makes the pointer list and the mouse state, which the other methods
        // use without a null test.
        PointerModuleBase::_ctor();
        m_HorizontalAxis = ostrel::NewString("Horizontal");
        m_VerticalAxis = ostrel::NewString("Vertical");
        m_SubmitButton = ostrel::NewString("Submit");
        m_CancelButton = ostrel::NewString("Cancel");
        // Ten moves a second means 0.1 s between repeats. The first repeat waits for the longer
        // delay set below.
        m_InputActionsPerSecond = 10.0f;
        m_RepeatDelay = 0.5f;
    }

    bool StandaloneInputModule::ShouldIgnoreEventsOnNoFocus()
    {
        const int32_t family = EngineQueries::OperatingSystemFamily();
        return family == 1 || family == 2 || family == 3;
    }

    // Missing focus matters only for the system families listed in ShouldIgnoreEventsOnNoFocus. On
    // others the module keeps working without it.
    bool StandaloneInputModule::NoFocus()
    {
        return !m_EventSystem->get_hasFocus() && ShouldIgnoreEventsOnNoFocus();
    }

    void StandaloneInputModule::UpdateModuleImpl()
    {
        if (NoFocus())
        {
            // The release of the button may go unnoticed without focus, so a running drag is
            // finished here as if the button had been let go over the last object hit.
            if (m_InputPointerEvent.Get() != nullptr &&
                LudexEngine::Object::op_Implicit(m_InputPointerEvent->pointerDrag) && m_InputPointerEvent->dragging)
                ReleaseMouse(m_InputPointerEvent, m_InputPointerEvent->pointerCurrentRaycast.gameObject);
            m_InputPointerEvent = nullptr;
            return;
        }
        // The last two positions are kept so that ShouldActivateModuleImpl can tell whether the
        // mouse has moved.
        m_LastMousePosition = m_MousePosition;
        m_MousePosition = get_input()->get_mousePosition();
    }

    bool StandaloneInputModule::IsModuleSupportedImpl()
    {
        return m_ForceModuleActive || get_input()->get_mousePresent() || get_input()->get_touchSupported();
    }

    // Asks for activation on any sign of use: submit or cancel, a navigation axis, mouse movement,
    // a left press or a touch. The base test comes first, so a disabled module or inactive object
    // never asks.
    bool StandaloneInputModule::ShouldActivateModuleImpl()
    {
        if (!InputModuleBase::ShouldActivateModuleImpl())
            return false;
        InputSource* input = get_input();
        return m_ForceModuleActive || input->GetButtonDown(m_SubmitButton) || input->GetButtonDown(m_CancelButton) ||
            !Mathf::Approximately(input->GetAxisRaw(m_HorizontalAxis), 0.0f) ||
            !Mathf::Approximately(input->GetAxisRaw(m_VerticalAxis), 0.0f) ||
            Vector2::op_Subtraction(m_MousePosition, m_LastMousePosition).get_sqrMagnitude() > 0.0f ||
            input->GetMouseButtonDown(0) || input->get_touchCount() > 0;
    }

    void StandaloneInputModule::ActivateModuleImpl()
    {
        if (NoFocus())
            return;
        m_MousePosition = get_input()->get_mousePosition();
        // Both positions start out equal, so the jump from an old position doesn't look like
        // movement.
        m_LastMousePosition = m_MousePosition;
        GameObject* toSelect = m_EventSystem->get_currentSelectedGameObject();
        // A selection that is still alive is kept. Otherwise the event system's first object is
        // selected, so that keyboard and gamepad have a place to start.
        if (!IsAlive(toSelect))
            toSelect = m_EventSystem->get_firstSelectedGameObject();
        m_EventSystem->SetSelectedGameObjectWithData(toSelect, GetBaseEventData());
    }

    // One frame of input: the selected object's update event first, then touches or else the
    // mouse, then navigation. Each navigation step runs only if the one before it was not marked
    // used.
    void StandaloneInputModule::ProcessImpl()
    {
        if (NoFocus())
            return;
        bool usedEvent = SendUpdateEventToSelectedObject();
        // The mouse is left out while there are touches, so a press that shows up as both is not
        // handled twice.
        if (!ProcessTouchEvents() && get_input()->get_mousePresent())
            ProcessMouseEvent(0);
        if (m_EventSystem->get_sendNavigationEvents())
        {
            if (!usedEvent)
                usedEvent = SendMoveEventToSelectedObject();
            if (!usedEvent)
                SendSubmitEventToSelectedObject();
        }
    }

    bool StandaloneInputModule::ProcessTouchEvents()
    {
        return ProcessTouches(this, m_InputPointerEvent);
    }

    void StandaloneInputModule::ProcessTouchPress(PointerEventData* pointerEvent, bool pressed, bool released)
    {
        ProcessTouchPressAndRelease(this, pointerEvent, pressed, released, m_InputPointerEvent);
    }

    // Handles the three buttons in turn from one set of records. Hover is updated for the left
    // button alone, as all three share one position. The parameter is not used.
    void StandaloneInputModule::ProcessMouseEvent(int32_t)
    {
        MouseButtonStates* mouseData = GetMousePointerEventData();
        MouseButtonFrameData* leftButtonData = mouseData->GetButtonState(PointerButton::Left)->eventData;
        m_CurrentFocusedGameObject = leftButtonData->buttonData->pointerCurrentRaycast.gameObject;
        // The press comes before the drag, because it stores the object that ProcessDrag works on.
        ProcessMousePress(leftButtonData);
        ProcessMove(leftButtonData->buttonData);
        ProcessDrag(leftButtonData->buttonData);
        MouseButtonFrameData* rightButtonData = mouseData->GetButtonState(PointerButton::Right)->eventData;
        ProcessMousePress(rightButtonData);
        ProcessDrag(rightButtonData->buttonData);
        MouseButtonFrameData* middleButtonData = mouseData->GetButtonState(PointerButton::Middle)->eventData;
        ProcessMousePress(middleButtonData);
        ProcessDrag(middleButtonData->buttonData);
        PointerEventData* left = leftButtonData->buttonData;
        // Scrolling goes to the nearest handler at or above the object under the pointer, and only
        // if the wheel has moved.
        if (!Mathf::Approximately(left->scrollDelta.get_sqrMagnitude(), 0.0f))
        {
            GameObject* scrollHandler = EventDispatch::GetEventHandler<ScrollHandler>(
                left->pointerCurrentRaycast.gameObject);
            EventDispatch::ExecuteHierarchy(scrollHandler, left, EventDispatch::get_scrollHandler());
        }
    }

    void StandaloneInputModule::ProcessMousePress(MouseButtonFrameData* data)
    {
        PointerEventData* p = data->buttonData;
        GameObject* obj = p->pointerCurrentRaycast.gameObject;
        // Two separate tests and no else, so a button that went down and up within one frame gets
        // both its press and its release.
        if (data->PressedThisFrame())
        {
            PressPointer(this, p, obj, false);
            m_InputPointerEvent = p;
        }
        if (data->ReleasedThisFrame())
            ReleaseMouse(p, obj);
    }

    void StandaloneInputModule::ReleaseMouse(PointerEventData* pointerEvent, GameObject* currentOverGo)
    {
        ReleasePointer(pointerEvent, currentOverGo);
        // After a release, the record's entered object may differ from the object under the
        // pointer. Leaving everything and entering again brings the two into step.
        if (pointerEvent->pointerEnter.Get() != currentOverGo)
        {
            UpdateHover(pointerEvent, nullptr);
            UpdateHover(pointerEvent, currentOverGo);
        }
        m_InputPointerEvent = pointerEvent;
    }

    // Lets the selected object handle its own input first, as a text field does with its keys. The
    // result is true if it marked the event used, and ProcessImpl then sends no navigation.
    bool StandaloneInputModule::SendUpdateEventToSelectedObject()
    {
        GameObject* selected = m_EventSystem->get_currentSelectedGameObject();
        if (selected == nullptr)
            return false;
        BaseEventData* data = GetBaseEventData();
        EventDispatch::Execute(selected, data, EventDispatch::get_updateSelectedHandler());
        return data->get_used();
    }

    // Submit and cancel share one event record, so when both buttons go down in a frame, the
    // cancel handler sees a used mark left by the submit handler.
    bool StandaloneInputModule::SendSubmitEventToSelectedObject()
    {
        GameObject* selected = m_EventSystem->get_currentSelectedGameObject();
        if (selected == nullptr)
            return false;
        BaseEventData* data = GetBaseEventData();
        if (get_input()->GetButtonDown(m_SubmitButton))
            EventDispatch::Execute(selected, data, EventDispatch::get_submitHandler());
        if (get_input()->GetButtonDown(m_CancelButton))
            EventDispatch::Execute(selected, data, EventDispatch::get_cancelHandler());
        return data->get_used();
    }

    // In the frame an axis button goes down, its value jumps to full strength. A raw value of 0.3
    // becomes 1, so a short tap gets over the dead zone while the axis is still rising. A value of
    // exactly 0 stays 0.
    Vector2 StandaloneInputModule::GetRawMoveVector()
    {
        InputSource* input = get_input();
        Vector2 move{input->GetAxisRaw(m_HorizontalAxis), input->GetAxisRaw(m_VerticalAxis)};
        if (input->GetButtonDown(m_HorizontalAxis))
        {
            if (move.x < 0.0f)
                move.x = -1.0f;
            if (move.x > 0.0f)
                move.x = 1.0f;
        }
        if (input->GetButtonDown(m_VerticalAxis))
        {
            if (move.y < 0.0f)
                move.y = -1.0f;
            if (move.y > 0.0f)
                move.y = 1.0f;
        }
        return move;
    }

    // Sends a move event to the selected object, with a longer pause before the first repeat. Time
    // is unscaled, so menus still respond while the game's time is stopped.
    bool StandaloneInputModule::SendMoveEventToSelectedObject()
    {
        const float time = Time::get_unscaledTime();
        const Vector2 movement = GetRawMoveVector();
        if (Mathf::Approximately(movement.x, 0.0f) && Mathf::Approximately(movement.y, 0.0f))
        {
            // Letting go ends the run, so the next press waits only the short interval and not the
            // repeat delay.
            m_ConsecutiveMoveCount = 0;
            return false;
        }
        // Less than 90 degrees from the last move counts as the same direction. Before the first
        // move the last vector is zero, the product is 0 and the directions count as different.
        const bool similarDir = Vector2::Dot(movement, m_LastMoveVector) > 0.0f;
        // With the defaults, a direction held from 1.0 s moves at once, again just after 1.5 s and
        // then about every 0.1 s. Turning to another direction needs only the 0.1 s.
        const float wait = similarDir && m_ConsecutiveMoveCount == 1 ? m_RepeatDelay : 1.0f / m_InputActionsPerSecond;
        if (!(time > m_PrevActionTime + wait))
            return false;
        AxisEventData* axisEventData = GetAxisEventData(movement.x, movement.y, 0.6f);
        if (axisEventData->moveDir != MoveDirection::None)
        {
            EventDispatch::Execute(m_EventSystem->get_currentSelectedGameObject(), axisEventData,
                EventDispatch::get_moveHandler());
            // A new direction starts counting again, so the increment makes it 1 and the next
            // repeat waits for the long delay.
            if (!similarDir)
                m_ConsecutiveMoveCount = 0;
            ++m_ConsecutiveMoveCount;
            m_PrevActionTime = time;
            m_LastMoveVector = movement;
        }
        else
            m_ConsecutiveMoveCount = 0;
        return axisEventData->get_used();
    }

    // ---- touch module -----------------------------------------------------------------------

    void TouchInputModule::UpdateModuleImpl()
    {
        if (!m_EventSystem->get_hasFocus())
        {
            // Without focus a running drag gets its end event and the pointer is forgotten, so the
            // end is not sent again in the next frame. The mouse position is still followed below.
            if (m_InputPointerEvent.Get() != nullptr &&
                LudexEngine::Object::op_Implicit(m_InputPointerEvent->pointerDrag) && m_InputPointerEvent->dragging)
                EventDispatch::Execute(m_InputPointerEvent->pointerDrag, m_InputPointerEvent,
                    EventDispatch::get_endDragHandler());
            m_InputPointerEvent = nullptr;
        }
        m_LastMousePosition = m_MousePosition;
        m_MousePosition = get_input()->get_mousePosition();
    }

    bool TouchInputModule::IsModuleSupportedImpl()
    {
        return m_ForceModuleActive || get_input()->get_touchSupported();
    }

    // Without touch support the left mouse button stands in for a finger.
    bool TouchInputModule::UseFakeInput()
    {
        return !get_input()->get_touchSupported();
    }

    bool TouchInputModule::ShouldActivateModuleImpl()
    {
        if (!InputModuleBase::ShouldActivateModuleImpl())
            return false;
        if (m_ForceModuleActive)
            return true;
        // With the mouse as a finger, a left press or any movement is enough. With real touch
        // there has to be a finger on the screen.
        if (UseFakeInput())
            return get_input()->GetMouseButtonDown(0) ||
                Vector2::op_Subtraction(m_MousePosition, m_LastMousePosition).get_sqrMagnitude() > 0.0f;
        return get_input()->get_touchCount() > 0;
    }

    void TouchInputModule::ProcessImpl()
    {
        if (UseFakeInput())
            FakeTouches();
        else
            ProcessTouchEvents();
    }

    // Feeds the left button through the same press and release as a touch. The release also sends
    // the hover exit, as for a lifted finger.
    void TouchInputModule::FakeTouches()
    {
        MouseButtonFrameData* leftButtonData =
            GetMousePointerEventData()->GetButtonState(PointerButton::Left)->eventData;
        PointerEventData* p = leftButtonData->buttonData;
        if (leftButtonData->PressedThisFrame())
            p->delta = Vector2{0.0f, 0.0f};
        ProcessTouchPress(p, leftButtonData->PressedThisFrame(), leftButtonData->ReleasedThisFrame());
        // Move and drag run only while the button is held, since a finger that isn't touching
        // can't hover.
        if (get_input()->GetMouseButton(0))
        {
            ProcessMove(p);
            ProcessDrag(p);
        }
    }

    void TouchInputModule::ProcessTouchEvents()
    {
        // The result is ignored, as this module doesn't handle the mouse next to real touches.
        ProcessTouches(this, m_InputPointerEvent);
    }

    void TouchInputModule::ProcessTouchPress(PointerEventData* pointerEvent, bool pressed, bool released)
    {
        ProcessTouchPressAndRelease(this, pointerEvent, pressed, released, m_InputPointerEvent);
    }

    System::String* TouchInputModule::ToStringImpl()
    {
        std::string text = UseFakeInput() ? "Input: Faked" : "Input: Touch";
        text += "\n";
        if (UseFakeInput())
        {
            // The faked finger is the left mouse record with the id -1, which doesn't exist until
            // the mouse has been processed once.
            if (PointerEventData* p = GetLastPointerEventData(-1))
                text += UiText::Utf8(p->ToString());
            return ostrel::NewString(text.c_str());
        }
        for (int32_t i = 0; i < m_PointerData->get_Count(); ++i)
        {
            PointerEventData* p = m_PointerData->get_Item(i);
            text += std::to_string(p->pointerId) + "\n" + UiText::Utf8(p->ToString()) + "\n";
        }
        return ostrel::NewString(text.c_str());
    }
}

namespace
{
    // The two notices are constants because the getter and the setter are registered with the same
    // text.
    constexpr const char* kAllowActivationOnMobileDeviceNotice =
        "allowActivationOnMobileDevice has been deprecated. Use forceModuleActive instead (LudexUpgradable) -> "
        "forceModuleActive";
    constexpr const char* kAllowActivationOnStandaloneNotice =
        "allowActivationOnStandalone has been deprecated. Use forceModuleActive instead (LudexUpgradable) -> "
        "forceModuleActive";
}

// clang-format off
OSTREL_CLASS(LudexEngine::EventSystems::InputSource, LudexEngine::EventSystems::UiBehaviour)
{
    // Registering these as virtual lets a derived source replace single queries. Such a source has
    // to be set as the override, as get_input doesn't pick it up by itself.
    OSTREL_VIRTUALS(get_mousePresent, GetMouseButtonDown, GetMouseButtonUp, GetMouseButton, get_mousePosition,
        get_mouseScrollDelta, get_touchSupported, get_touchCount, GetTouch, GetAxisRaw, GetButtonDown)
    OSTREL_VIRTUALS(get_compositionString, get_imeCompositionMode, set_imeCompositionMode, get_compositionCursorPos,
        set_compositionCursorPos)
}

// Process is the one abstract method, so a concrete module has to supply it. ClassifyMoveDirection
// is registered twice, with and without the dead zone.
OSTREL_CLASS(LudexEngine::EventSystems::InputModuleBase, LudexEngine::EventSystems::UiBehaviour, Abstract)
{
    // The fields are marked NotSerialized because they hold caches and links that get_input,
    // OnEnable and the event data getters set up at run time.
    OSTREL_ATTRIBUTE_INIT(
        LudexEngine::RequireComponent, attribute->m_Type0 = ostrel::TypeObjectOf<LudexEngine::EventSystems::EventSystem>())
    OSTREL_FIELD(m_RaycastResultCache, Protected | NotSerialized)
    OSTREL_FIELD(m_AxisEventData, Private | NotSerialized)
    OSTREL_FIELD(m_EventSystem, Private | NotSerialized)
    OSTREL_FIELD(m_BaseEventData, Private | NotSerialized)
    OSTREL_FIELD(m_InputOverride, Protected | NotSerialized)
    OSTREL_FIELD(m_DefaultInput, Private | NotSerialized)
    OSTREL_CTOR()
    OSTREL_ABSTRACT(Process)
    OSTREL_VIRTUALS(GetAxisEventData, GetBaseEventData, IsPointerOverGameObject, ShouldActivateModule,
        DeactivateModule, ActivateModule, UpdateModule, IsModuleSupported)
    OSTREL_METHODS(get_input, get_inputOverride, set_inputOverride, get_eventSystem, OnEnable, OnDisable,
        FirstValidRaycast, FindCommonAncestor, UpdateHover)
    OSTREL_STATIC_OVERLOAD(ClassifyMoveDirection, LudexEngine::EventSystems::MoveDirection(float, float))
    OSTREL_STATIC_OVERLOAD(ClassifyMoveDirection, LudexEngine::EventSystems::MoveDirection(float, float, float))
}

OSTREL_CLASS(LudexEngine::EventSystems::MouseButtonFrameData, System::Object)
{
    OSTREL_FIELDS(buttonState, buttonData)
    OSTREL_METHODS(PressedThisFrame, ReleasedThisFrame)
}

OSTREL_CLASS(LudexEngine::EventSystems::TrackedButton, System::Object)
{
    OSTREL_FIELDS(button, eventData)
}

// Holds the one list that SetButtonState fills and the two queries at its end read.
OSTREL_CLASS(LudexEngine::EventSystems::MouseButtonStates, System::Object)
{
    OSTREL_FIELD(m_TrackedButtons, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(GetButtonState, SetButtonState, AnyPressesThisFrame, AnyReleasesThisFrame)
}

// Both forms of GetMousePointerEventData are registered under the same name, one without a
// parameter and one with an id. The second is written out by hand because its C++ name differs
// from the registered one.
OSTREL_CLASS(LudexEngine::EventSystems::PointerModuleBase, LudexEngine::EventSystems::InputModuleBase, Abstract)
{
    OSTREL_FIELD(m_PointerData, Protected | NotSerialized)
    OSTREL_FIELD(m_MouseState, Private | NotSerialized)
    OSTREL_CTOR()
    OSTREL_VIRTUAL(GetMousePointerEventData)
    ostrel_b.template Virtual<&Self::OstrelDispatches_GetMousePointerEventDataWithId,
        &Self::GetMousePointerEventDataWithIdImpl>("GetMousePointerEventData");
    OSTREL_VIRTUALS(ProcessMove, ProcessDrag)
    OSTREL_METHODS(GetPointerData, GetLastPointerEventData, RemovePointerData, GetTouchPointerEventData, CopyFromTo, StateForMouseButton, ShouldStartDrag,
        ClearSelection, DeselectIfSelectionChanged)
    OSTREL_OVERRIDES(IsPointerOverGameObject, ToString)
}

// The fields fall into two groups: run-time state, marked NotSerialized, and settings, marked
// SerializeField. The constructor's values for axes, buttons and timing are the defaults of the
// second group.
OSTREL_CLASS(LudexEngine::EventSystems::StandaloneInputModule, LudexEngine::EventSystems::PointerModuleBase)
{
    OSTREL_FIELD(m_PrevActionTime, Private | NotSerialized)
    OSTREL_FIELD(m_LastMoveVector, Private | NotSerialized)
    OSTREL_FIELD(m_ConsecutiveMoveCount, Private | NotSerialized)
    OSTREL_FIELD(m_LastMousePosition, Private | NotSerialized)
    OSTREL_FIELD(m_MousePosition, Private | NotSerialized)
    OSTREL_FIELD(m_CurrentFocusedGameObject, Private | NotSerialized)
    OSTREL_FIELD(m_InputPointerEvent, Private | NotSerialized)
    OSTREL_FIELD(m_HorizontalAxis, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_VerticalAxis, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_SubmitButton, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_CancelButton, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_InputActionsPerSecond, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_RepeatDelay, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_ForceModuleActive, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("m_AllowActivationOnMobileDevice")
    OSTREL_CTOR()
    OSTREL_METHODS(get_forceModuleActive, set_forceModuleActive)
    OSTREL_METHOD(get_allowActivationOnMobileDevice)
    UI_OBSOLETE(kAllowActivationOnMobileDeviceNotice)
    OSTREL_METHOD(set_allowActivationOnMobileDevice)
    UI_OBSOLETE(kAllowActivationOnMobileDeviceNotice)
    OSTREL_METHOD(get_inputMode)
    UI_OBSOLETE("Mode is no longer needed on input module as it handles both mouse and keyboard simultaneously.")
    OSTREL_METHODS(get_horizontalAxis, set_horizontalAxis, get_verticalAxis, set_verticalAxis, get_submitButton,
        set_submitButton, get_cancelButton, set_cancelButton)
    OSTREL_METHODS(get_inputActionsPerSecond, set_inputActionsPerSecond, get_repeatDelay, set_repeatDelay, get_currentFocusedGameObject, ShouldIgnoreEventsOnNoFocus,
        ProcessTouchEvents, ProcessTouchPress, ProcessMouseEvent, ProcessMousePress, ReleaseMouse,
        SendUpdateEventToSelectedObject, SendMoveEventToSelectedObject, SendSubmitEventToSelectedObject,
        GetRawMoveVector)
    OSTREL_OVERRIDES(UpdateModule, IsModuleSupported, ShouldActivateModule, ActivateModule, DeactivateModule, Process)
}

// Registered as obsolete in favor of the standalone module, which runs touches through the same
// ProcessTouches function.
OSTREL_CLASS(LudexEngine::EventSystems::TouchInputModule, LudexEngine::EventSystems::PointerModuleBase)
{
    UI_OBSOLETE("TouchInputModule is no longer required as Touch input is now handled in StandaloneInputModule.")
    OSTREL_FIELD(m_LastMousePosition, Private | NotSerialized)
    OSTREL_FIELD(m_MousePosition, Private | NotSerialized)
    OSTREL_FIELD(m_InputPointerEvent, Private | NotSerialized)
    OSTREL_FIELD(m_ForceModuleActive, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("m_AllowActivationOnStandalone")
    OSTREL_CTOR()
    OSTREL_METHODS(get_forceModuleActive, set_forceModuleActive)
    OSTREL_METHOD(get_allowActivationOnStandalone)
    UI_OBSOLETE(kAllowActivationOnStandaloneNotice)
    OSTREL_METHOD(set_allowActivationOnStandalone)
    UI_OBSOLETE(kAllowActivationOnStandaloneNotice)
    OSTREL_METHODS(UseFakeInput, FakeTouches, ProcessTouchEvents, ProcessTouchPress)
    OSTREL_OVERRIDES(UpdateModule, IsModuleSupported, ShouldActivateModule, DeactivateModule, Process, ToString)
}
