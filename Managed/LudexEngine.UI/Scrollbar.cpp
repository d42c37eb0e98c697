/*
 * Turns a value, a handle size and an optional step count into anchors for a handle rectangle, and
 * turns pointer input back into that value. Drags go through UpdateDrag and DoUpdateDrag, and
 * presses beside the handle go through the ClickRepeat coroutine; both end in Set, which stores
 * the raw number, redraws and then raises the change event. The flag isPointerDownAndNotDragging
 * is shared by the pointer handlers and the coroutine, and clearing it ends the repeat. The
 * container is the handle's parent, so it must be looked up again after the handle changes and
 * before anything is drawn.
 */
#include <cmath>

#include "Managed/LudexEngine.CoreModule/Coroutines.h"
#include "Managed/LudexEngine.CoreModule/Mathf.h"
#include "Managed/LudexEngine.CoreModule/ScriptAttributes.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.UI/UiAxisControl.h"
#include "Managed/LudexEngine.UI/UiSelectable.h"
#include "Managed/LudexEngine.UI/UiUtilities.h"

namespace LudexEngine::UI
{
    namespace
    {
        // Uses the engine's own object test instead of comparing the pointer with null.
        bool ScrollbarAlive(LudexEngine::Object* object)
        {
            return LudexEngine::Object::op_Implicit(object);
        }

        // Axis 0 writes x and any other axis writes y; the other component keeps its value.
        void ScrollbarSetAxis(Vector2& v, int32_t axis, float value)
        {
            (axis == 0 ? v.x : v.y) = value;
        }
    }

    // The fields here are filled before the base constructor runs, the order in which C# runs
    // field initialisers.
    void Scrollbar::_ctor()
    {
        m_Direction = Direction::LeftToRight;
        m_Size = 0.2f;
        m_OnValueChanged = ostrel::New<ScrollEvent>();
        Selectable::_ctor();
    }

    void Scrollbar::set_handleRect(RectTransform* value)
    {
        if (!SetPropertyUtility::SetClass(m_HandleRect, value))
            return;
        // The container comes from the new handle's parent, so it is refreshed before
        // UpdateVisuals reads it.
        UpdateCachedReferences();
        UpdateVisuals();
    }

    void Scrollbar::set_direction(Direction value)
    {
        if (SetPropertyUtility::SetStruct(m_Direction, value))
            UpdateVisuals();
    }

    // Rounds to the nearest step on reading, while m_Value keeps the raw number. With 5 steps, 0.3
    // becomes nearbyint(1.2) / 4 = 0.25. Counts of 0 or 1 mean a continuous value, which also
    // keeps the divisor from being zero.
    float Scrollbar::get_value()
    {
        if (m_NumberOfSteps > 1)
            return std::nearbyint(m_Value * float(m_NumberOfSteps - 1)) / float(m_NumberOfSteps - 1);
        return m_Value;
    }

    void Scrollbar::set_size(float value)
    {
        // Clamped before the comparison, so setting 1.5 on a scrollbar of size 1 compares 1 with
        // 1.
        if (SetPropertyUtility::SetStruct(m_Size, Mathf::Clamp01(value)))
            UpdateVisuals();
    }

    void Scrollbar::set_numberOfSteps(int32_t value)
    {
        if (!SetPropertyUtility::SetStruct(m_NumberOfSteps, value))
            return;
        // Storing the same raw value again still matters, because the rounding has changed. A raw
        // 0.3 under a new count of 5 reads as 0.25, which differs from 0.3, so listeners are told;
        // a raw value already on a step raises nothing.
        Set(m_Value, true);
        UpdateVisuals();
    }

    void Scrollbar::Set(float input, bool sendCallback)
    {
        const float currentValue = m_Value;
        // Not clamped: a scroll view may push the value past the ends while its content is dragged.
        m_Value = input;
        // Compares the old raw value with the new rounded one. With 5 steps and an old value of
        // 0.25, an input of 0.3 also reads as 0.25 and ends here without an event, although
        // m_Value now holds 0.3.
        if (currentValue == get_value())
            return;
        UpdateVisuals();
        if (sendCallback)
        {
            UISystemProfilerApi::AddMarker(ostrel::NewString("Scrollbar.value"), this);
            // Listeners receive the rounded value, and the handle has already been moved when they
            // run.
            m_OnValueChanged->Invoke(get_value());
        }
    }

    void Scrollbar::UpdateCachedReferences()
    {
        // Without a living handle the container becomes null, and UpdateVisuals and the drag
        // methods then do nothing.
        Transform* parent = ScrollbarAlive(m_HandleRect) ? m_HandleRect->get_parent() : nullptr;
        m_ContainerRect = parent != nullptr ? parent->GetComponent<RectTransform>() : nullptr;
    }

    // Places the handle by anchors alone, as fractions of the container, so it follows the
    // container's size. The cross axis keeps the full 0 to 1 span.
    void Scrollbar::UpdateVisuals()
    {
        if (!ScrollbarAlive(m_ContainerRect) || !ScrollbarAlive(m_HandleRect))
            return;
        Vector2 anchorMin{0.0f, 0.0f};
        Vector2 anchorMax{1.0f, 1.0f};
        // The handle can only travel over the part it does not fill. Value 0.5 with size 0.2 gives
        // a movement of 0.4 and anchors 0.4 to 0.6. The clamp keeps the handle inside when the
        // stored value lies past an end.
        const float movement = Mathf::Clamp01(get_value()) * (1.0f - m_Size);
        const int32_t axis = get_axis();
        if (get_reverseValue())
        {
            // Reversed, the movement is measured from the far end: movement 0.2 with size 0.2
            // gives anchors 0.6 to 0.8.
            ScrollbarSetAxis(anchorMin, axis, 1.0f - movement - m_Size);
            ScrollbarSetAxis(anchorMax, axis, 1.0f - movement);
        }
        else
        {
            ScrollbarSetAxis(anchorMin, axis, movement);
            ScrollbarSetAxis(anchorMax, axis, movement + m_Size);
        }
        m_HandleRect->set_anchorMin(anchorMin);
        m_HandleRect->set_anchorMax(anchorMax);
    }

    bool Scrollbar::MayDrag(PointerEventData* eventData)
    {
        return IsActive() && IsInteractable() && eventData->button == EventSystems::PointerButton::Left;
    }

    // Converts the pointer position into where the handle's lower corner should be, measured from
    // the container's lower corner. A failed conversion leaves the value as it was.
    void Scrollbar::UpdateDrag(PointerEventData* eventData)
    {
        if (eventData->button != EventSystems::PointerButton::Left || !ScrollbarAlive(m_ContainerRect))
            return;
        Vector2 position{};
        if (!MultipleDisplayUtilities::GetRelativeMousePositionForDrag(eventData, &position))
            return;
        Vector2 localCursor{};
        if (!UIModule::RectTransformUtility::ScreenPointToLocalPointInRectangle(m_ContainerRect, position,
                static_cast<Camera*>(eventData->GetPressEventCamera()), &localCursor))
            return;
        const Rect container = m_ContainerRect->get_rect();
        const Rect handle = m_HandleRect->get_rect();
        // Removing the grab offset and the container's corner gives the wanted handle centre;
        // removing half of the anchored size gives its corner. In a container 100 wide starting at
        // -50, with a handle 20 wide, no size delta and no offset, a cursor at 10 gives 10 + 50 -
        // 10 = 50.
        const Vector2 handleCorner = localCursor - m_Offset - Vector2{container.x, container.y} -
            (Vector2{handle.width, handle.height} - m_HandleRect->get_sizeDelta()) * 0.5f;
        const float parentSize = get_axis() == 0 ? container.width : container.height;
        const float remainingSize = parentSize * (1.0f - m_Size);
        // A handle that fills the container has no room to move, and the division in DoUpdateDrag
        // would be by zero.
        if (remainingSize <= 0.0f)
            return;
        DoUpdateDrag(handleCorner, remainingSize);
    }

    void Scrollbar::DoUpdateDrag(Vector2 handleCorner, float remainingSize)
    {
        // The corner divided by the free travel is the value: 50 / 80 = 0.625 for LeftToRight, and
        // 1 - 0.625 = 0.375 for RightToLeft. Unlike a direct Set, dragging is clamped to 0 to 1.
        switch (m_Direction)
        {
            case Direction::LeftToRight: Set(Mathf::Clamp01(handleCorner.x / remainingSize), true); break;
            case Direction::RightToLeft: Set(Mathf::Clamp01(1.0f - handleCorner.x / remainingSize), true); break;
            case Direction::BottomToTop: Set(Mathf::Clamp01(handleCorner.y / remainingSize), true); break;
            case Direction::TopToBottom: Set(Mathf::Clamp01(1.0f - handleCorner.y / remainingSize), true); break;
        }
    }

    void Scrollbar::OnBeginDrag(PointerEventData* eventData)
    {
        // Cleared ahead of the early return, so the click repeat stops as soon as a drag begins.
        isPointerDownAndNotDragging = false;
        if (!MayDrag(eventData) || !ScrollbarAlive(m_ContainerRect))
            return;
        // Stays zero if the press was outside the handle, in which case the handle's centre goes
        // to the pointer.
        m_Offset = Vector2{0.0f, 0.0f};
        const Vector2 press = eventData->pointerPressRaycast.screenPosition;
        Vector2 localMousePos{};
        if (UIModule::RectTransformUtility::RectangleContainsScreenPoint(m_HandleRect, press,
                static_cast<Camera*>(eventData->GetEnterEventCamera())) &&
            UIModule::RectTransformUtility::ScreenPointToLocalPointInRectangle(m_HandleRect, press,
                static_cast<Camera*>(eventData->GetPressEventCamera()), &localMousePos))
        {
            const Rect r = m_HandleRect->get_rect();
            // Distance from the handle's centre to the grab point, kept so the handle doesn't jump
            // when the drag starts. UpdateDrag subtracts it again.
            m_Offset = localMousePos - Vector2{r.x + r.width * 0.5f, r.y + r.height * 0.5f};
        }
    }

    void Scrollbar::OnDrag(PointerEventData* eventData)
    {
        if (!MayDrag(eventData) || !ScrollbarAlive(m_ContainerRect))
            return;
        UpdateDrag(eventData);
    }

    void Scrollbar::OnPointerDown(PointerEventData* eventData)
    {
        if (!MayDrag(eventData))
            return;
        Selectable::OnPointerDown(eventData);
        // Set before the coroutine is created, because its loop runs only while this is true.
        isPointerDownAndNotDragging = true;
        System::Collections::IEnumerator* routine = ClickRepeat(eventData);
        m_PointerDownRepeat = routine;
        StartCoroutine(routine);
    }

    void Scrollbar::OnPointerUp(PointerEventData* eventData)
    {
        Selectable::OnPointerUp(eventData);
        isPointerDownAndNotDragging = false;
    }

    // Pages towards a press beside the handle, one handle size per frame, until release or the
    // start of a drag. Once the handle covers the press point the value stays put, but the loop
    // keeps waiting.
    ostrel::Coroutine Scrollbar::ClickRepeat(PointerEventData* eventData)
    {
        while (isPointerDownAndNotDragging)
        {
            const Vector2 press = eventData->pointerPressRaycast.screenPosition;
            Vector2 localMousePos{};
            if (ScrollbarAlive(m_HandleRect) &&
                !UIModule::RectTransformUtility::RectangleContainsScreenPoint(m_HandleRect, press,
                    static_cast<Camera*>(eventData->GetEnterEventCamera())) &&
                UIModule::RectTransformUtility::ScreenPointToLocalPointInRectangle(m_HandleRect, press,
                    static_cast<Camera*>(eventData->GetPressEventCamera()), &localMousePos))
            {
                const float axisCoordinate = get_axis() == 0 ? localMousePos.x : localMousePos.y;
                // Towards the press point: down the value below the handle, up above it.
                float change = axisCoordinate < 0.0f ? m_Size : -m_Size;
                // The change starts out signed for a reversed bar. In a normal bar, value 0.5 and
                // size 0.2 with a press below the handle give 0.5 - 0.2 = 0.3.
                if (!get_reverseValue())
                    change = -change;
                Set(get_value() + change, true);
            }
            co_yield ostrel::New<WaitForEndOfFrame>();
        }
        m_PointerDownRepeat = nullptr;
    }

    void Scrollbar::OnMove(AxisEventData* eventData)
    {
        MoveAxisControl(*this, eventData, [](float value) { return Mathf::Clamp01(value); });
    }

    // Null means no neighbour on that side, and Selectable::Navigate ignores it. The other three
    // lookups work the same way, with axis 1 for up and down.
    Selectable* Scrollbar::FindSelectableOnLeftImpl()
    {
        return AxisControlKeepsAxis(*this, 0) ? nullptr : Selectable::FindSelectableOnLeftImpl();
    }

    Selectable* Scrollbar::FindSelectableOnRightImpl()
    {
        return AxisControlKeepsAxis(*this, 0) ? nullptr : Selectable::FindSelectableOnRightImpl();
    }

    Selectable* Scrollbar::FindSelectableOnUpImpl()
    {
        return AxisControlKeepsAxis(*this, 1) ? nullptr : Selectable::FindSelectableOnUpImpl();
    }

    Selectable* Scrollbar::FindSelectableOnDownImpl()
    {
        return AxisControlKeepsAxis(*this, 1) ? nullptr : Selectable::FindSelectableOnDownImpl();
    }

    void Scrollbar::SetDirection(Direction direction, bool includeRectLayouts)
    {
        SetAxisControlDirection(*this, direction, includeRectLayouts);
    }

    void Scrollbar::OnEnable()
    {
        Selectable::OnEnable();
        UpdateCachedReferences();
        Set(m_Value, false);
        // Needed even after Set, which returns before drawing when the value is unchanged.
        UpdateVisuals();
    }

    void Scrollbar::OnRectTransformDimensionsChange()
    {
        // An inactive scrollbar can skip this, since OnEnable redraws it.
        if (IsActive())
            UpdateVisuals();
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::UI::ScrollEvent, LudexEngine::Events::Generic::LudexEvent<float>, Serializable)
{
    OSTREL_CTOR()
}

OSTREL_CLASS(LudexEngine::UI::Scrollbar, LudexEngine::UI::Selectable)
{
    // The NotSerialized fields are working state: OnEnable finds the container again, and
    // OnBeginDrag resets the offset.
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::BeginDragHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::DragHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::InitializePotentialDragHandler)
    OSTREL_IMPLEMENTS(LudexEngine::UI::ICanvasElement)
    OSTREL_FIELD(m_HandleRect, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Direction, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Value, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Size, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_NumberOfSteps, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_OnValueChanged, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_ContainerRect, Private | NotSerialized)
    OSTREL_FIELD(m_Offset, Private | NotSerialized)
    OSTREL_FIELD(m_PointerDownRepeat, Private | NotSerialized)
    OSTREL_FIELD(isPointerDownAndNotDragging, Private | NotSerialized)
    OSTREL_CTOR()
    OSTREL_METHODS(get_handleRect, set_handleRect, get_direction, set_direction, get_value, set_value,
        SetValueWithoutNotify, get_size, set_size, get_numberOfSteps, set_numberOfSteps, get_onValueChanged,
        set_onValueChanged, Set, UpdateCachedReferences, UpdateVisuals, MayDrag, UpdateDrag, DoUpdateDrag,
        SetDirection, ClickRepeat, OnBeginDrag, OnDrag, OnPointerDown, OnPointerUp, OnMove, OnInitializePotentialDrag,
        Rebuild, OnLayoutRebuildDone, OnGraphicRebuildDone, GetTransform)
    OSTREL_OVERRIDES(FindSelectableOnLeft, FindSelectableOnRight, FindSelectableOnUp, FindSelectableOnDown)
    OSTREL_METHOD(OnEnable, Protected)
    OSTREL_METHOD(OnDisable, Protected)
    OSTREL_METHOD(OnRectTransformDimensionsChange, Protected)
}
