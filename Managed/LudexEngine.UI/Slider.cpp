/*
 * Turns a number within a range into the anchors or fill amount of a fill rect and a handle rect,
 * and turns pointer drags back into that number. Values arriving through the setters, dragging or
 * OnEnable meet in SetImpl, which clamps, stores, redraws and then optionally tells listeners.
 * Drawing and dragging work on cached container rects, so UpdateCachedReferences has to run before
 * UpdateVisuals or UpdateDrag can have any effect. Animation writes the fields directly and
 * bypasses SetImpl, so it has a path of its own that recovers the old value from what is still
 * drawn.
 */
#include <cmath>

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
        // Goes through the engine object's own bool conversion rather than comparing the raw
        // pointer with null.
        bool SliderAlive(LudexEngine::Object* object)
        {
            return LudexEngine::Object::op_Implicit(object);
        }

        // Round half to even, as the runtime's Math.Round.
        float SliderRoundEven(float value)
        {
            return std::nearbyint(value);
        }

        // Axis 0 selects x and any other value selects y, here and in GetAxis.
        void SetAxis(Vector2& v, int32_t axis, float value)
        {
            (axis == 0 ? v.x : v.y) = value;
        }

        float GetAxis(Vector2 v, int32_t axis)
        {
            return axis == 0 ? v.x : v.y;
        }
    }

    // The defaults are assigned before the base constructor runs, the order in which C# runs field
    // initialisers.
    void Slider::_ctor()
    {
        m_Direction = Direction::LeftToRight;
        m_MinValue = 0.0f;
        m_MaxValue = 1.0f;
        m_OnValueChanged = ostrel::New<SliderEvent>();
        Selectable::_ctor();
    }

    void Slider::set_fillRect(RectTransform* value)
    {
        if (!SetPropertyUtility::SetClass(m_FillRect, value))
            return;
        // The cache comes first because UpdateVisuals tests the container found here, then writes
        // to the rect itself.
        UpdateCachedReferences();
        UpdateVisuals();
    }

    void Slider::set_handleRect(RectTransform* value)
    {
        if (!SetPropertyUtility::SetClass(m_HandleRect, value))
            return;
        UpdateCachedReferences();
        UpdateVisuals();
    }

    // Changing direction leaves the value alone, so no callback is sent; the same number is just
    // drawn along another axis or from the other end.
    void Slider::set_direction(Direction value)
    {
        if (SetPropertyUtility::SetStruct(m_Direction, value))
            UpdateVisuals();
    }

    void Slider::set_minValue(float value)
    {
        if (!SetPropertyUtility::SetStruct(m_MinValue, value))
            return;
        // Setting the current value again clamps it to the new range, and notifies listeners if
        // that moves it.
        Set(m_Value, true);
        // Set skips drawing when the value stays the same, yet its place in the range may have
        // moved: value 1 goes from normalized 1 to 0.5 when the maximum rises from 1 to 2.
        UpdateVisuals();
    }

    void Slider::set_maxValue(float value)
    {
        if (!SetPropertyUtility::SetStruct(m_MaxValue, value))
            return;
        Set(m_Value, true);
        UpdateVisuals();
    }

    void Slider::set_wholeNumbers(bool value)
    {
        if (!SetPropertyUtility::SetStruct(m_WholeNumbers, value))
            return;
        // Switching to whole numbers rounds the stored value at once, so 2.6 becomes 3 and
        // listeners hear of it. Switching back does not restore the lost fraction.
        Set(m_Value, true);
        UpdateVisuals();
    }

    // Rounds on reading as well, because m_Value is a serialized field and can hold a fraction
    // that never passed through ClampValue.
    float Slider::get_valueImpl()
    {
        return m_WholeNumbers ? SliderRoundEven(m_Value) : m_Value;
    }

    void Slider::set_valueImpl(float value)
    {
        Set(value, true);
    }

    // Still clamps and redraws; just the profiler marker and the callback are left out.
    void Slider::SetValueWithoutNotify(float value)
    {
        Set(value, false);
    }

    // Position of the value within the range. A range of almost no width gives 0, as there is no
    // distance to divide by. Whole-number rounding is included: a stored 2.5 in the range 0 to 10
    // reads as 2, hence 0.2.
    float Slider::get_normalizedValue()
    {
        if (Mathf::Approximately(m_MinValue, m_MaxValue))
            return 0.0f;
        return Mathf::InverseLerp(m_MinValue, m_MaxValue, get_value());
    }

    // Reading back may give another number when whole numbers are on: 0.5 in the range 0 to 3
    // becomes 1.5, is rounded to 2, and then reads as about 0.67.
    void Slider::set_normalizedValue(float value)
    {
        set_value(Mathf::Lerp(m_MinValue, m_MaxValue, value));
    }

    float Slider::ClampValue(float input)
    {
        float newValue = input < m_MinValue ? m_MinValue : (input > m_MaxValue ? m_MaxValue : input);
        // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
        if (m_WholeNumbers)
            newValue = SliderRoundEven(newValue);
        return newValue;
    }

    // The value is stored and drawn before listeners run, so a listener that reads the slider sees
    // the new state. The exact comparison after clamping also ends recursion when a listener sets
    // the same value again.
    void Slider::SetImpl(float input, bool sendCallback)
    {
        const float newValue = ClampValue(input);
        if (m_Value == newValue)
            return;
        m_Value = newValue;
        UpdateVisuals();
        if (sendCallback)
        {
            UISystemProfilerApi::AddMarker(ostrel::NewString("Slider.value"), this);
            m_OnValueChanged->Invoke(newValue);
        }
    }

    // Derives the containers, transforms and fill image from the two assigned rects. The container
    // is the parent, since anchors are fractions of the parent's rect.
    void Slider::UpdateCachedReferences()
    {
        RectTransform* own = ostrel::As<RectTransform>(get_transform());
        // The slider's own rect is refused as fill, and below as handle, because UpdateVisuals
        // would then move the slider's own anchors.
        if (SliderAlive(m_FillRect) && !LudexEngine::Object::op_Equality(m_FillRect, own))
        {
            m_FillTransform = m_FillRect->get_transform();
            m_FillImage = m_FillRect->GetComponent<Image>();
            if (Transform* parent = m_FillTransform->get_parent())
                m_FillContainerRect = parent->GetComponent<RectTransform>();
        }
        else
        {
            m_FillRect = nullptr;
            // A null container is what switches the fill off in UpdateVisuals and rules it out as
            // drag area in UpdateDrag.
            m_FillContainerRect = nullptr;
            m_FillImage = nullptr;
        }
        if (SliderAlive(m_HandleRect) && !LudexEngine::Object::op_Equality(m_HandleRect, own))
        {
            m_HandleTransform = m_HandleRect->get_transform();
            if (Transform* parent = m_HandleTransform->get_parent())
                m_HandleContainerRect = parent->GetComponent<RectTransform>();
        }
        else
        {
            m_HandleRect = nullptr;
            m_HandleContainerRect = nullptr;
        }
    }

    // Draws the current value without changing it or notifying anyone. Both rects start from
    // full-stretch anchors, and then just the slider's axis is narrowed.
    void Slider::UpdateVisuals()
    {
        const float n = get_normalizedValue();
        const int32_t axis = get_axis();
        if (SliderAlive(m_FillContainerRect))
        {
            Vector2 anchorMin{0.0f, 0.0f};
            Vector2 anchorMax{1.0f, 1.0f};
            // A filled image keeps its full-stretch anchors and shows the value by its fill
            // amount. Otherwise the rect is cut: at 0.25 it spans 0 to 0.25, or 0.75 to 1 when
            // reversed.
            if (SliderAlive(m_FillImage) && m_FillImage->GetImageType() == ImageType::Filled)
                m_FillImage->SetFillAmount(n);
            else if (get_reverseValue())
                SetAxis(anchorMin, axis, 1.0f - n);
            else
                SetAxis(anchorMax, axis, n);
            m_FillRect->set_anchorMin(anchorMin);
            m_FillRect->set_anchorMax(anchorMax);
        }
        if (SliderAlive(m_HandleContainerRect))
        {
            Vector2 anchorMin{0.0f, 0.0f};
            Vector2 anchorMax{1.0f, 1.0f};
            // Both anchors get the same number, so the handle sits at a point on the axis and does
            // not stretch: 0.25, or 0.75 when reversed.
            const float at = get_reverseValue() ? 1.0f - n : n;
            SetAxis(anchorMin, axis, at);
            SetAxis(anchorMax, axis, at);
            m_HandleRect->set_anchorMin(anchorMin);
            m_HandleRect->set_anchorMax(anchorMax);
        }
    }

    bool Slider::MayDrag(PointerEventData* eventData)
    {
        return IsActive() && IsInteractable() && eventData->button == EventSystems::PointerButton::Left;
    }

    // Maps the pointer to a value along the container. With a rect starting at x -100 and 200
    // wide, a local cursor at -40 and an offset of 10, the result is (60 - 10) / 200 = 0.25, or
    // 0.75 when reversed. Each early return leaves the value as it was.
    void Slider::UpdateDrag(PointerEventData* eventData, Camera* cam)
    {
        // The handle's container is preferred; the fill's container serves a slider without a
        // handle.
        RectTransform* clickRect = SliderAlive(m_HandleContainerRect)
            ? m_HandleContainerRect.Get()
            : m_FillContainerRect.Get();
        const int32_t axis = get_axis();
        if (!SliderAlive(clickRect))
            return;
        const Rect r = clickRect->get_rect();
        const Vector2 size{r.width, r.height};
        // The size is the divisor below, so a collapsed rect must stop here.
        if (GetAxis(size, axis) <= 0.0f)
            return;
        Vector2 position{};
        if (!MultipleDisplayUtilities::GetRelativeMousePositionForDrag(eventData, &position))
            return;
        Vector2 localCursor{};
        if (!UIModule::RectTransformUtility::ScreenPointToLocalPointInRectangle(clickRect, position, cam, &localCursor))
            return;
        // Local points are measured from the pivot; subtracting the rect's corner makes them start
        // at 0.
        localCursor = localCursor - Vector2{r.x, r.y};
        const float t = Mathf::Clamp01(GetAxis(localCursor - m_Offset, axis) / GetAxis(size, axis));
        set_normalizedValue(get_reverseValue() ? 1.0f - t : t);
    }

    // A press on the handle records where it was gripped and leaves the value alone, so the handle
    // does not jump under the pointer. A press elsewhere moves the value there at once.
    void Slider::OnPointerDown(PointerEventData* eventData)
    {
        if (!MayDrag(eventData))
            return;
        Selectable::OnPointerDown(eventData);
        // Cleared first, or the grip of an earlier press would shift a jump made by this one.
        m_Offset = Vector2{0.0f, 0.0f};
        Camera* pressCamera = static_cast<Camera*>(eventData->GetPressEventCamera());
        if (SliderAlive(m_HandleContainerRect) &&
            UIModule::RectTransformUtility::RectangleContainsScreenPoint(m_HandleRect,
                eventData->pointerPressRaycast.screenPosition, static_cast<Camera*>(eventData->GetEnterEventCamera())))
        {
            Vector2 localMousePos{};
            if (UIModule::RectTransformUtility::ScreenPointToLocalPointInRectangle(m_HandleRect,
                    eventData->pointerPressRaycast.screenPosition, pressCamera, &localMousePos))
                m_Offset = localMousePos;
        }
        else
            UpdateDrag(eventData, pressCamera);
    }

    void Slider::OnDrag(PointerEventData* eventData)
    {
        // Asked again on each drag event, so a slider that stops being interactable midway stops
        // following the pointer.
        if (!MayDrag(eventData))
            return;
        UpdateDrag(eventData, static_cast<Camera*>(eventData->GetPressEventCamera()));
    }

    void Slider::OnMove(AxisEventData* eventData)
    {
        MoveAxisControl(*this, eventData, [](float value) { return value; });
    }

    // Returning null gives navigation no neighbour on an axis the slider keeps for itself. The
    // vertical pair below does the same with axis 1.
    Selectable* Slider::FindSelectableOnLeftImpl()
    {
        return AxisControlKeepsAxis(*this, 0) ? nullptr : Selectable::FindSelectableOnLeftImpl();
    }

    Selectable* Slider::FindSelectableOnRightImpl()
    {
        return AxisControlKeepsAxis(*this, 0) ? nullptr : Selectable::FindSelectableOnRightImpl();
    }

    Selectable* Slider::FindSelectableOnUpImpl()
    {
        return AxisControlKeepsAxis(*this, 1) ? nullptr : Selectable::FindSelectableOnUpImpl();
    }

    Selectable* Slider::FindSelectableOnDownImpl()
    {
        return AxisControlKeepsAxis(*this, 1) ? nullptr : Selectable::FindSelectableOnDownImpl();
    }

    void Slider::SetDirection(Direction direction, bool includeRectLayouts)
    {
        SetAxisControlDirection(*this, direction, includeRectLayouts);
    }

    // The cached references are not serialized, so they are rebuilt before anything is drawn. The
    // stored value is then clamped silently, and the explicit redraw covers the case where
    // clamping changed nothing.
    void Slider::OnEnable()
    {
        Selectable::OnEnable();
        UpdateCachedReferences();
        Set(m_Value, false);
        UpdateVisuals();
    }

    void Slider::OnRectTransformDimensionsChange()
    {
        if (IsActive())
            UpdateVisuals();
    }

    // By now m_Value already holds the animated number, so the previous one is read from the
    // anchors or fill amount. A fill end still at 0.25 with an animated value of 0.5 in the range
    // 0 to 1 therefore notifies listeners.
    void Slider::OnDidApplyAnimationProperties()
    {
        m_Value = ClampValue(m_Value);
        // With neither container there is no drawn state to compare, so old equals new and no
        // callback is sent.
        float oldNormalizedValue = get_normalizedValue();
        const int32_t axis = get_axis();
        if (SliderAlive(m_FillContainerRect))
        {
            if (SliderAlive(m_FillImage) && m_FillImage->GetImageType() == ImageType::Filled)
                oldNormalizedValue = m_FillImage->GetFillAmount();
            else
                oldNormalizedValue = get_reverseValue()
                    ? 1.0f - GetAxis(m_FillRect->get_anchorMin(), axis)
                    : GetAxis(m_FillRect->get_anchorMax(), axis);
        }
        else if (SliderAlive(m_HandleContainerRect))
            oldNormalizedValue = get_reverseValue()
                ? 1.0f - GetAxis(m_HandleRect->get_anchorMin(), axis)
                : GetAxis(m_HandleRect->get_anchorMin(), axis);
        // Must follow the reads above, since it overwrites the anchors that hold the old value.
        UpdateVisuals();
        if (oldNormalizedValue != get_normalizedValue())
        {
            UISystemProfilerApi::AddMarker(ostrel::NewString("Slider.value"), this);
            m_OnValueChanged->Invoke(m_Value);
        }
    }
}

// clang-format off
OSTREL_ENUM(LudexEngine::UI::SliderDirection)
{
    OSTREL_ENUM_VALUES(LeftToRight, RightToLeft, BottomToTop, TopToBottom)
}

// The float argument carries the new value to listeners.
OSTREL_CLASS(LudexEngine::UI::SliderEvent, LudexEngine::Events::Generic::LudexEvent<float>, Serializable)
{
    OSTREL_CTOR()
}

// Fields marked NotSerialized are working state: the references come from UpdateCachedReferences
// and m_Offset is rewritten on each accepted press.
OSTREL_CLASS(LudexEngine::UI::Slider, LudexEngine::UI::Selectable)
{
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::DragHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::InitializePotentialDragHandler)
    OSTREL_IMPLEMENTS(LudexEngine::UI::ICanvasElement)
    OSTREL_FIELD(m_FillRect, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_HandleRect, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Direction, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_MinValue, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_MaxValue, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_WholeNumbers, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Value, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_OnValueChanged, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_FillImage, Private | NotSerialized)
    OSTREL_FIELD(m_FillTransform, Private | NotSerialized)
    OSTREL_FIELD(m_FillContainerRect, Private | NotSerialized)
    OSTREL_FIELD(m_HandleTransform, Private | NotSerialized)
    OSTREL_FIELD(m_HandleContainerRect, Private | NotSerialized)
    OSTREL_FIELD(m_Offset, Private | NotSerialized)
    OSTREL_CTOR()
    OSTREL_METHODS(get_fillRect, set_fillRect, get_handleRect, set_handleRect, get_direction, set_direction,
        get_minValue, set_minValue, get_maxValue, set_maxValue, get_wholeNumbers, set_wholeNumbers)
    OSTREL_VIRTUALS(get_value, set_value)
    OSTREL_METHODS(SetValueWithoutNotify, get_normalizedValue, set_normalizedValue, get_onValueChanged,
        set_onValueChanged, ClampValue)
    OSTREL_VIRTUAL(Set, Protected)
    OSTREL_METHODS(UpdateCachedReferences, UpdateVisuals, MayDrag, UpdateDrag, SetDirection, OnPointerDown, OnDrag,
        OnInitializePotentialDrag, OnMove, Rebuild, OnLayoutRebuildDone, OnGraphicRebuildDone, GetTransform)
    OSTREL_OVERRIDES(FindSelectableOnLeft, FindSelectableOnRight, FindSelectableOnUp, FindSelectableOnDown)
    OSTREL_METHOD(OnEnable, Protected)
    OSTREL_METHOD(OnDisable, Protected)
    OSTREL_METHOD(OnRectTransformDimensionsChange, Protected)
    OSTREL_METHOD(OnDidApplyAnimationProperties, Protected)
}
