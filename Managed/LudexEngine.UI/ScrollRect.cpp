// The scroll view: drags, wheel, inertia, elastic ends, scrollbars and the viewport they free.
#include <cfloat>
#include <cmath>

#include "Managed/LudexEngine.CoreModule/Application.h"
#include "Managed/LudexEngine.CoreModule/Mathf.h"
#include "Managed/LudexEngine.CoreModule/ScriptAttributes.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.UI/UiScrollRect.h"

namespace LudexEngine::UI
{
    namespace
    {
        // Liveness goes through the engine's own conversion instead of a plain null test, so
        // callers get the engine's answer on whether the object still exists, not just whether a
        // pointer is set.
        bool ScrollAlive(LudexEngine::Object* object)
        {
            return LudexEngine::Object::op_Implicit(object);
        }

        // Axis 0 is x and any other index is y. This lets LateUpdate and SetNormalizedPositionImpl
        // run the same code for both directions.
        float ScrollAxis(Vector2 v, int32_t axis)
        {
            return axis == 0 ? v.x : v.y;
        }

        float ScrollAxis3(Vector3 v, int32_t axis)
        {
            return axis == 0 ? v.x : v.y;
        }

        // Writes one component in place through the reference and leaves the other untouched.
        void ScrollSetAxis(Vector2& v, int32_t axis, float value)
        {
            (axis == 0 ? v.x : v.y) = value;
        }

        // Drops z, because the offset arithmetic is two-dimensional while Bounds works with
        // Vector3.
        Vector2 ScrollXY(Vector3 v)
        {
            return Vector2{v.x, v.y};
        }
    }

    void ScrollRect::_ctor()
    {
        m_Horizontal = true;
        m_Vertical = true;
        m_MovementType = MovementType::Elastic;
        // Used by LateUpdate as the smoothing time of the spring that pulls overstretched content
        // back; a larger value returns more slowly.
        m_Elasticity = 0.1f;
        m_Inertia = true;
        // The share of the speed left after one second of coasting. A speed of 1000 units per
        // second is down to 135 a second later.
        m_DecelerationRate = 0.135f;
        m_ScrollSensitivity = 1.0f;
        m_OnValueChanged = ostrel::New<ScrollRectEvent>();
        m_Tracker = ostrel::New<DrivenRectTransformTracker>();
        // Exactly four slots, one for each corner that GetBounds reads. The array is kept so that
        // measuring does not allocate one on each call.
        m_Corners = ostrel::Array<Vector3>::New(4);
        // The two listener delegates are built once and stored, so that RemoveListener is handed
        // the same delegate that AddListener was given.
        m_HorizontalListener = ostrel::NewDelegate<Events::Generic::LudexEventCallback<float>,
            &ScrollRect::SetHorizontalNormalizedPosition>(this);
        m_VerticalListener =
            ostrel::NewDelegate<Events::Generic::LudexEventCallback<float>, &ScrollRect::SetVerticalNormalizedPosition>(
                this);
    }

    // ---- properties ---------------------------------------------------------------------------

    void ScrollRect::set_viewport(RectTransform* value)
    {
        m_Viewport = value;
        SetDirtyCaching();
    }

    // The listener comes off the old bar before the field is overwritten; afterwards there would
    // be no reference left to remove it through, and the old bar would go on moving the content.
    // Passing null just detaches.
    void ScrollRect::set_horizontalScrollbar(Scrollbar* value)
    {
        if (ScrollAlive(m_HorizontalScrollbar.Get()))
            m_HorizontalScrollbar->get_onValueChanged()->RemoveListener(m_HorizontalListener);
        m_HorizontalScrollbar = value;
        if (ScrollAlive(value))
            value->get_onValueChanged()->AddListener(m_HorizontalListener);
        SetDirtyCaching();
    }

    void ScrollRect::set_verticalScrollbar(Scrollbar* value)
    {
        if (ScrollAlive(m_VerticalScrollbar.Get()))
            m_VerticalScrollbar->get_onValueChanged()->RemoveListener(m_VerticalListener);
        m_VerticalScrollbar = value;
        if (ScrollAlive(value))
            value->get_onValueChanged()->AddListener(m_VerticalListener);
        SetDirtyCaching();
    }

    // Visibility feeds the expand flags that UpdateCachedData derives, so a change needs the
    // caching variant of the dirty call, not plain SetDirty.
    void ScrollRect::set_horizontalScrollbarVisibility(ScrollbarVisibility value)
    {
        m_HorizontalScrollbarVisibility = value;
        SetDirtyCaching();
    }

    void ScrollRect::set_verticalScrollbarVisibility(ScrollbarVisibility value)
    {
        m_VerticalScrollbarVisibility = value;
        SetDirtyCaching();
    }

    // Spacing is read straight from the field during the layout passes and is not part of the
    // cached data, so marking the layout is enough.
    void ScrollRect::set_horizontalScrollbarSpacing(float value)
    {
        m_HorizontalScrollbarSpacing = value;
        SetDirty();
    }

    void ScrollRect::set_verticalScrollbarSpacing(float value)
    {
        m_VerticalScrollbarSpacing = value;
        SetDirty();
    }

    // Resolves the view in order: the remembered rect, then the assigned viewport, then this
    // object's own transform. The result is kept in m_ViewRect and looked up again once that
    // object is no longer alive.
    RectTransform* ScrollRect::get_viewRect()
    {
        if (!ScrollAlive(m_ViewRect.Get()))
            m_ViewRect = m_Viewport.Get();
        if (!ScrollAlive(m_ViewRect.Get()))
            m_ViewRect = ostrel::As<RectTransform>(get_transform());
        return m_ViewRect;
    }

    RectTransform* ScrollRect::get_rectTransform()
    {
        if (m_Rect.Get() == nullptr)
            m_Rect = ostrel::As<RectTransform>(get_transform());
        return m_Rect;
    }

    // A scroll view without content counts as inactive. The begin-drag, drag and wheel handlers
    // test IsActive and then use m_Content without a check of their own.
    bool ScrollRect::IsActiveImpl()
    {
        return UiBehaviour::IsActiveImpl() && ScrollAlive(m_Content.Get());
    }

    // During play this compares the last measured sizes, so the answer is as fresh as
    // m_ContentBounds and m_ViewBounds. The 0.01 slack absorbs rounding: content 200.005 wide in a
    // view of 200 does not need scrolling. Outside play mode the answer is always yes.
    bool ScrollRect::get_hScrollingNeeded()
    {
        if (Application::get_isPlaying())
            return m_ContentBounds.get_size().x > m_ViewBounds.get_size().x + 0.01f;
        return true;
    }

    bool ScrollRect::get_vScrollingNeeded()
    {
        if (Application::get_isPlaying())
            return m_ContentBounds.get_size().y > m_ViewBounds.get_size().y + 0.01f;
        return true;
    }

    // ---- rebuild and lifecycle ----------------------------------------------------------------

    void ScrollRect::Rebuild(CanvasUpdateStage executing)
    {
        // The expand flags and bar sizes must be ready before the layout passes, which read them
        // to decide how much room the view gives up.
        if (executing == CanvasUpdateStage::BeforeLayout)
            UpdateCachedData();
        if (executing == CanvasUpdateStage::AfterLayout)
        {
            // Sizes are final at this stage, so the bounds are measured first, then the bars are
            // set from them, then both are stored as the previous state. Without that last step
            // the next LateUpdate would take the layout change for a scroll and raise the event.
            UpdateBounds();
            UpdateScrollbars(Vector2{0.0f, 0.0f});
            UpdatePrevData();
            m_HasRebuiltLayout = true;
        }
    }

    void ScrollRect::AddScrollbarListeners()
    {
        if (ScrollAlive(m_HorizontalScrollbar.Get()))
            m_HorizontalScrollbar->get_onValueChanged()->AddListener(m_HorizontalListener);
        if (ScrollAlive(m_VerticalScrollbar.Get()))
            m_VerticalScrollbar->get_onValueChanged()->AddListener(m_VerticalListener);
    }

    void ScrollRect::RemoveScrollbarListeners()
    {
        if (ScrollAlive(m_HorizontalScrollbar.Get()))
            m_HorizontalScrollbar->get_onValueChanged()->RemoveListener(m_HorizontalListener);
        if (ScrollAlive(m_VerticalScrollbar.Get()))
            m_VerticalScrollbar->get_onValueChanged()->RemoveListener(m_VerticalListener);
    }

    // Registering with the canvas registry gets Rebuild called, which fills the cached data;
    // SetDirty separately asks for the layout passes.
    void ScrollRect::OnEnable()
    {
        AddScrollbarListeners();
        CanvasUpdateRegistry::RegisterForLayoutRebuild(ostrel::As<ICanvasElement>(this));
        SetDirty();
    }

    void ScrollRect::OnDisable()
    {
        CanvasUpdateRegistry::UnregisterElement(ostrel::As<ICanvasElement>(this));
        RemoveScrollbarListeners();
        // Clearing the drag flag makes OnDrag ignore the rest of a drag that was under way, and
        // clearing the velocity keeps the content from coasting when the view is enabled again.
        // With m_HasRebuiltLayout false, the next use forces a fresh layout.
        m_Dragging = false;
        m_Scrolling = false;
        m_HasRebuiltLayout = false;
        // Gives up control of the view and bar properties that the layout passes had claimed.
        m_Tracker->Clear();
        m_Velocity = Vector2{0.0f, 0.0f};
        // Calls the rebuilder directly because SetDirty does nothing once IsActive is false.
        LayoutRebuilder::MarkForRebuild(get_rectTransform());
    }

    void ScrollRect::SetDirty()
    {
        if (IsActive())
            LayoutRebuilder::MarkForRebuild(get_rectTransform());
    }

    // Beyond what SetDirty does, this registers the element for a rebuild, whose first stage
    // refreshes the cached bar rects, sizes and expand flags.
    void ScrollRect::SetDirtyCaching()
    {
        if (!IsActive())
            return;
        CanvasUpdateRegistry::RegisterForLayoutRebuild(ostrel::As<ICanvasElement>(this));
        LayoutRebuilder::MarkForRebuild(get_rectTransform());
    }

    // Forces a canvas update if no layout has completed since the view was enabled, so that
    // positions are not computed from unmeasured rects. The second test keeps a call made during a
    // layout rebuild from starting another one inside it.
    void ScrollRect::EnsureLayoutHasRebuilt()
    {
        if (!m_HasRebuiltLayout && !CanvasUpdateRegistry::IsRebuildingLayout())
            UIModule::Canvas::ForceUpdateCanvases();
    }

    // Takes the snapshot that LateUpdate compares against to detect change, and from which it
    // estimates the drag velocity.
    void ScrollRect::UpdatePrevData()
    {
        m_PrevPosition = ScrollAlive(m_Content.Get()) ? m_Content->get_anchoredPosition() : Vector2{0.0f, 0.0f};
        m_PrevViewBounds = m_ViewBounds;
        m_PrevContentBounds = m_ContentBounds;
    }

    // ---- bounds and offsets -------------------------------------------------------------------

    Bounds ScrollRect::GetBounds()
    {
        // Without live content the result is a default box, which UpdateBounds stores as it is.
        Bounds bounds{};
        if (!ScrollAlive(m_Content.Get()))
            return bounds;
        // The corners go from world space into the view's local space, so content and view can be
        // compared directly. Taking the minimum and maximum of all four gives an enclosing upright
        // box even when the content is rotated or scaled.
        m_Content->FillWorldCorners(m_Corners);
        const Matrix4x4 toLocal = get_viewRect()->get_worldToLocalMatrix();
        // Both extremes start inverted so that the first corner replaces them. The upper one
        // starts at -FLT_MAX because FLT_MIN is the smallest positive normal float, not the most
        // negative value.
        Vector3 vMin{FLT_MAX, FLT_MAX, FLT_MAX};
        Vector3 vMax{-FLT_MAX, -FLT_MAX, -FLT_MAX};
        for (int32_t j = 0; j < 4; ++j)
        {
            const Vector3 v = toLocal.MultiplyPoint3x4((*m_Corners)[j]);
            vMin = Vector3::Min(v, vMin);
            vMax = Vector3::Max(v, vMax);
        }
        // The constructor takes a centre and a size, so the box begins as a point at the minimum
        // and is then grown to reach the maximum.
        bounds._ctor(vMin, Vector3{0.0f, 0.0f, 0.0f});
        bounds.Encapsulate(vMax);
        return bounds;
    }

    // Measures view and content again in the view's local space. Whatever moves the content has to
    // call this before offsets or normalized positions are read, since those work from the stored
    // bounds.
    void ScrollRect::UpdateBounds()
    {
        const Rect view = get_viewRect()->get_rect();
        m_ViewBounds._ctor(Vector3{view.get_center().x, view.get_center().y, 0.0f},
            Vector3{view.width, view.height, 0.0f});
        m_ContentBounds = GetBounds();
        if (!ScrollAlive(m_Content.Get()))
            return;
        Vector3 contentSize = m_ContentBounds.get_size();
        Vector3 contentPos = m_ContentBounds.get_center();
        const Vector2 contentPivot = m_Content->get_pivot();
        // Content smaller than the view is treated as if it filled it, growing away from its
        // pivot. Take a view from -100 to 100 and content 100 wide with pivot 0, lying from -100
        // to 0. The excess is 100, the centre moves from -50 to 0 and the width becomes 200, so
        // the box matches the view and no correction is due. Small content thus rests with its
        // pivot side against the view edge.
        const Vector3 excess = m_ViewBounds.get_size() - contentSize;
        if (excess.x > 0.0f)
        {
            contentPos.x -= excess.x * (contentPivot.x - 0.5f);
            contentSize.x = m_ViewBounds.get_size().x;
        }
        if (excess.y > 0.0f)
        {
            contentPos.y -= excess.y * (contentPivot.y - 0.5f);
            contentSize.y = m_ViewBounds.get_size().y;
        }
        m_ContentBounds.set_size(contentSize);
        m_ContentBounds.set_center(contentPos);
    }

    // Returns the correction that brings the content back to the view edge after a move by delta,
    // or zero where no gap opens. With a view from -100 to 100 and content from -100 to 300, a
    // delta of 30 puts the left edge at -70, and the result is -30. A disabled axis yields zero.
    Vector2 ScrollRect::CalculateOffset(Vector2 delta)
    {
        Vector2 offset{0.0f, 0.0f};
        if (m_MovementType == MovementType::Unrestricted)
            return offset;
        const Vector2 viewMin = ScrollXY(m_ViewBounds.get_min());
        const Vector2 viewMax = ScrollXY(m_ViewBounds.get_max());
        Vector2 min = ScrollXY(m_ContentBounds.get_min());
        Vector2 max = ScrollXY(m_ContentBounds.get_max());
        if (m_Horizontal)
        {
            min.x += delta.x;
            max.x += delta.x;
            const float maxOffset = viewMax.x - max.x;
            const float minOffset = viewMin.x - min.x;
            // After UpdateBounds the content is at least as large as the view, so a gap can be
            // open on one side at most. The 0.001 tolerance keeps rounding noise from being
            // treated as an overshoot that needs pulling back.
            if (minOffset < -0.001f)
                offset.x = minOffset;
            else if (maxOffset > 0.001f)
                offset.x = maxOffset;
        }
        if (m_Vertical)
        {
            min.y += delta.y;
            max.y += delta.y;
            const float maxOffset = viewMax.y - max.y;
            const float minOffset = viewMin.y - min.y;
            if (maxOffset > 0.001f)
                offset.y = maxOffset;
            else if (minOffset < -0.001f)
                offset.y = minOffset;
        }
        return offset;
    }

    // Turns a raw overshoot into the smaller one shown on screen. It keeps the sign, grows ever
    // more slowly and stays below viewSize. An overshoot of 100 in a view of 200 gives (1 -
    // 1/1.275) * 200, about 43.
    float ScrollRect::RubberDelta(float overStretching, float viewSize)
    {
        const float sign = overStretching < 0.0f ? -1.0f : 1.0f;
        return (1.0f - 1.0f / (std::fabs(overStretching) * 0.55f / viewSize + 1.0f)) * viewSize * sign;
    }

    // ---- input --------------------------------------------------------------------------------

    void ScrollRect::OnInitializePotentialDrag(PointerEventData* eventData)
    {
        if (eventData->button != EventSystems::PointerButton::Left)
            return;
        // Pressing on moving content stops the coasting at once, before it is known whether the
        // press becomes a drag.
        m_Velocity = Vector2{0.0f, 0.0f};
    }

    void ScrollRect::OnBeginDrag(PointerEventData* eventData)
    {
        if (eventData->button != EventSystems::PointerButton::Left || !IsActive())
            return;
        // The elastic maths and the cursor conversion both work in view space, so the drag begins
        // from freshly measured bounds.
        UpdateBounds();
        m_PointerStartLocalCursor = Vector2{0.0f, 0.0f};
        UIModule::RectTransformUtility::ScreenPointToLocalPointInRectangle(get_viewRect(), eventData->position,
            ostrel::As<Camera>(eventData->GetPressEventCamera()), &m_PointerStartLocalCursor);
        // The start position and start cursor stay fixed for the whole drag. OnDrag computes each
        // position from them instead of adding up small steps, so rounding errors do not
        // accumulate.
        m_ContentStartPosition = m_Content->get_anchoredPosition();
        m_Dragging = true;
    }

    // The velocity is left alone so that LateUpdate can let the content coast on with the speed
    // gathered during the drag. There is no IsActive test, so the flag is cleared even if the view
    // has become inactive.
    void ScrollRect::OnEndDrag(PointerEventData* eventData)
    {
        if (eventData->button != EventSystems::PointerButton::Left)
            return;
        m_Dragging = false;
    }

    void ScrollRect::OnDrag(PointerEventData* eventData)
    {
        if (!m_Dragging || eventData->button != EventSystems::PointerButton::Left || !IsActive())
            return;
        Vector2 localCursor{0.0f, 0.0f};
        // If the pointer cannot be projected onto the view's plane, the content stays where the
        // last event put it.
        if (!UIModule::RectTransformUtility::ScreenPointToLocalPointInRectangle(get_viewRect(), eventData->position,
                ostrel::As<Camera>(eventData->GetPressEventCamera()), &localCursor))
            return;
        UpdateBounds();
        const Vector2 pointerDelta = localCursor - m_PointerStartLocalCursor;
        Vector2 position = m_ContentStartPosition + pointerDelta;
        // The bounds were measured at the content's current place, so the delta passed in is the
        // distance from there, not from the start of the drag. Adding the offset puts the content
        // exactly at the edge, which is the final answer for Clamped movement.
        const Vector2 offset = CalculateOffset(position - m_Content->get_anchoredPosition());
        position = position + offset;
        // Elastic movement gives part of the overshoot back. Pulled 100 past the left edge of a
        // view 200 wide, the offset is -100; the content goes to the edge, and subtracting
        // RubberDelta's -43 leaves it 43 past it.
        if (m_MovementType == MovementType::Elastic)
        {
            if (offset.x != 0.0f)
                position.x -= RubberDelta(offset.x, m_ViewBounds.get_size().x);
            if (offset.y != 0.0f)
                position.y -= RubberDelta(offset.y, m_ViewBounds.get_size().y);
        }
        SetContentAnchoredPosition(position);
    }

    void ScrollRect::OnScroll(PointerEventData* data)
    {
        if (!IsActive())
            return;
        EnsureLayoutHasRebuilt();
        UpdateBounds();
        Vector2 delta = data->scrollDelta;
        // The sign is flipped so that a positive wheel step lowers the content's y and brings what
        // lies above into view.
        delta.y *= -1.0f;
        // With one axis enabled, the stronger wheel component drives it, so a sideways wheel still
        // scrolls a vertical list. A scrollDelta of (3, 1) becomes (3, -1) after the flip and then
        // (0, 3).
        if (m_Vertical && !m_Horizontal)
        {
            if (std::fabs(delta.x) > std::fabs(delta.y))
                delta.y = delta.x;
            delta.x = 0.0f;
        }
        if (m_Horizontal && !m_Vertical)
        {
            if (std::fabs(delta.y) > std::fabs(delta.x))
                delta.x = delta.y;
            delta.y = 0.0f;
        }
        // Softens the elastic pull in the next LateUpdate, which clears the flag again when it
        // ends.
        if (data->IsScrolling())
            m_Scrolling = true;
        Vector2 position = m_Content->get_anchoredPosition();
        position = position + delta * m_ScrollSensitivity;
        // Only Clamped movement is limited here. Elastic content may pass the edge and is pulled
        // back by LateUpdate over the following frames.
        if (m_MovementType == MovementType::Clamped)
            position = position + CalculateOffset(position - m_Content->get_anchoredPosition());
        SetContentAnchoredPosition(position);
        // SetContentAnchoredPosition is virtual and its base version measures again only when the
        // content really moves, so the bounds are refreshed here in any case.
        UpdateBounds();
    }

    // A disabled axis keeps its present coordinate, whatever the caller asked for; this is where
    // drags, wheel and inertia are held to the enabled directions. The limit is on the squared
    // length, so 1e-10 means moves shorter than 0.00001 are dropped and the bounds stay valid
    // without a new measurement.
    void ScrollRect::SetContentAnchoredPositionImpl(Vector2 position)
    {
        const Vector2 current = m_Content->get_anchoredPosition();
        if (!m_Horizontal)
            position.x = current.x;
        if (!m_Vertical)
            position.y = current.y;
        if ((position - current).get_sqrMagnitude() >= 1e-10f)
        {
            m_Content->set_anchoredPosition(position);
            UpdateBounds();
        }
    }

    // ---- per frame ----------------------------------------------------------------------------

    void ScrollRect::LateUpdate()
    {
        if (!ScrollAlive(m_Content.Get()))
            return;
        EnsureLayoutHasRebuilt();
        UpdateBounds();
        // Unscaled time keeps scrolling alive when the game's time scale is zero.
        const float deltaTime = Time::get_unscaledDeltaTime();
        // A zero delta asks how far the content is out of place right now.
        Vector2 offset = CalculateOffset(Vector2{0.0f, 0.0f});
        const Vector2 zero{0.0f, 0.0f};
        // While a drag is on, OnDrag owns the position; moving the content here as well would work
        // against the pointer.
        if (!m_Dragging && (offset != zero || m_Velocity != zero))
        {
            const Vector2 anchored = m_Content->get_anchoredPosition();
            Vector2 position = anchored;
            for (int32_t axis = 0; axis < 2; ++axis)
            {
                const float axisOffset = ScrollAxis(offset, axis);
                // The spring takes over an axis that is out of range, even when inertia is off. An
                // axis that is within range falls through to coasting.
                if (m_MovementType == MovementType::Elastic && axisOffset != 0.0f)
                {
                    float speed = ScrollAxis(m_Velocity, axis);
                    float smoothTime = m_Elasticity;
                    // Wheel input in this frame makes the spring three times slower, so that it
                    // does not cancel the wheel step straight away.
                    if (m_Scrolling)
                        smoothTime *= 3.0f;
                    const float from = ScrollAxis(anchored, axis);
                    // SmoothDamp reads the speed and updates it through the reference, which
                    // carries the motion over to the next frame.
                    ScrollSetAxis(position, axis,
                        Mathf::SmoothDamp(from, from + axisOffset, speed, smoothTime, INFINITY, deltaTime));
                    // Speeds below one unit per second are cut to zero. The decay alone would
                    // approach zero without reaching it, and the view would stay in motion.
                    if (std::fabs(speed) < 1.0f)
                        speed = 0.0f;
                    ScrollSetAxis(m_Velocity, axis, speed);
                }
                else if (m_Inertia)
                {
                    // Raising the rate to the frame time makes the decay independent of frame
                    // rate: two half-length frames leave the same speed as one full one. At 1000
                    // units per second and a frame of 0.1 s, about 819 remains, which moves the
                    // content by some 82 units.
                    float velocity = ScrollAxis(m_Velocity, axis) * std::pow(m_DecelerationRate, deltaTime);
                    if (std::fabs(velocity) < 1.0f)
                        velocity = 0.0f;
                    ScrollSetAxis(m_Velocity, axis, velocity);
                    ScrollSetAxis(position, axis, ScrollAxis(position, axis) + velocity * deltaTime);
                }
                else
                    ScrollSetAxis(m_Velocity, axis, 0.0f);
            }
            // Coasting may have carried the content past an edge, so the combined step of both
            // axes is corrected before it is applied.
            if (m_MovementType == MovementType::Clamped)
            {
                offset = CalculateOffset(position - anchored);
                position = position + offset;
            }
            SetContentAnchoredPosition(position);
        }

        // A frame without time gives no velocity estimate; the last one stays.
        if (m_Dragging && m_Inertia && deltaTime > 0.0f)
        {
            // The previous position is the one stored by the last frame that saw a change, so the
            // difference is the distance moved since then. The estimate is blended in at ten times
            // the frame time, 20% for a frame of 0.02 s, so one jerky frame does not decide the
            // speed at release.
            const Vector2 newVelocity = (m_Content->get_anchoredPosition() - m_PrevPosition) / deltaTime;
            m_Velocity = Vector2::Lerp(m_Velocity, newVelocity, deltaTime * 10.0f);
        }

        // One comparison catches every source of movement: drags, wheel, inertia, bars, setters
        // and layout. However many of them acted in a frame, the event below is raised once.
        if (m_ViewBounds != m_PrevViewBounds || m_ContentBounds != m_PrevContentBounds ||
            m_Content->get_anchoredPosition() != m_PrevPosition)
        {
            UpdateScrollbars(offset);
            UIModule::UISystemProfilerApi::AddMarker(ostrel::NewString("ScrollRect.value"), this);
            m_OnValueChanged->Invoke(get_normalizedPosition());
            // The snapshot comes after the listeners have run, so a move made by a listener is
            // included and does not raise the event again next frame.
            UpdatePrevData();
        }
        UpdateScrollbarVisibility();
        m_Scrolling = false;
    }

    // ---- normalized positions and scrollbars --------------------------------------------------

    Vector2 ScrollRect::get_normalizedPosition()
    {
        return Vector2{get_horizontalNormalizedPosition(), get_verticalNormalizedPosition()};
    }

    void ScrollRect::set_horizontalNormalizedPosition(float value)
    {
        SetNormalizedPosition(value, 0);
    }

    void ScrollRect::set_verticalNormalizedPosition(float value)
    {
        SetNormalizedPosition(value, 1);
    }

    void ScrollRect::SetHorizontalNormalizedPosition(float value)
    {
        SetNormalizedPosition(value, 0);
    }

    void ScrollRect::SetVerticalNormalizedPosition(float value)
    {
        SetNormalizedPosition(value, 1);
    }

    // Each call measures the bounds itself, so the y step starts from the state the x step left
    // behind.
    void ScrollRect::set_normalizedPosition(Vector2 value)
    {
        SetNormalizedPosition(value.x, 0);
        SetNormalizedPosition(value.y, 1);
    }

    // Gives 0 when the left edges meet and 1 when the right edges meet. The value is not clamped,
    // so overstretched content reports values outside that range. With a view from -100 to 100 and
    // content from -150 to 250, the result is 50 / 200 = 0.25.
    float ScrollRect::get_horizontalNormalizedPosition()
    {
        UpdateBounds();
        const float contentWidth = m_ContentBounds.get_size().x;
        const float viewWidth = m_ViewBounds.get_size().x;
        // With no hidden length the division would be by zero or by rounding noise, so the answer
        // is one of the two ends. UpdateBounds pads small content to the view's size, which makes
        // this the normal path for content that fits.
        if (contentWidth <= viewWidth || Mathf::Approximately(contentWidth, viewWidth))
            return m_ViewBounds.get_min().x > m_ContentBounds.get_min().x ? 1.0f : 0.0f;
        return (m_ViewBounds.get_min().x - m_ContentBounds.get_min().x) / (contentWidth - viewWidth);
    }

    // Same calculation on y, measured from the lower edges: 0 shows the bottom of the content and
    // 1 shows the top.
    float ScrollRect::get_verticalNormalizedPosition()
    {
        UpdateBounds();
        const float contentHeight = m_ContentBounds.get_size().y;
        const float viewHeight = m_ViewBounds.get_size().y;
        if (contentHeight <= viewHeight || Mathf::Approximately(contentHeight, viewHeight))
            return m_ViewBounds.get_min().y > m_ContentBounds.get_min().y ? 1.0f : 0.0f;
        return (m_ViewBounds.get_min().y - m_ContentBounds.get_min().y) / (contentHeight - viewHeight);
    }

    // Inverse of the normalized getters: finds where the content's minimum edge must lie and
    // shifts the content by the difference. For value 0.25, a view from -100 and 200 hidden units,
    // that edge belongs at -150; if it is at -100 now, the local position drops by 50. Value is
    // not clamped, and with nothing hidden it has no effect on the target.
    void ScrollRect::SetNormalizedPositionImpl(float value, int32_t axis)
    {
        EnsureLayoutHasRebuilt();
        UpdateBounds();
        if (!ScrollAlive(m_Content.Get()))
            return;
        const float hiddenLength = ScrollAxis3(m_ContentBounds.get_size(), axis) -
            ScrollAxis3(m_ViewBounds.get_size(), axis);
        const float contentBoundsMinPosition = ScrollAxis3(m_ViewBounds.get_min(), axis) - value * hiddenLength;
        Vector3 localPosition = m_Content->get_localPosition();
        const float current = axis == 0 ? localPosition.x : localPosition.y;
        const float newLocalPosition = current + contentBoundsMinPosition -
            ScrollAxis3(m_ContentBounds.get_min(), axis);
        // Ignoring moves up to 0.01 also breaks the loop in which a bar is set from the content
        // and reports the value back through its listener.
        if (std::fabs(current - newLocalPosition) > 0.01f)
        {
            (axis == 0 ? localPosition.x : localPosition.y) = newLocalPosition;
            m_Content->set_localPosition(localPosition);
            // Stops coasting on this axis alone; otherwise inertia would carry the content away
            // from the position just set.
            ScrollSetAxis(m_Velocity, axis, 0.0f);
            UpdateBounds();
        }
    }

    // The handle covers the visible share of the content and shrinks while the content is
    // overstretched. A view of 200 over content of 400 gives 0.5, but an overshoot of 50 makes it
    // 150 / 400 = 0.375. Content without extent gives a full handle instead of a division by zero.
    void ScrollRect::UpdateScrollbars(Vector2 offset)
    {
        if (ScrollAlive(m_HorizontalScrollbar.Get()))
        {
            const float contentWidth = m_ContentBounds.get_size().x;
            m_HorizontalScrollbar->set_size(contentWidth > 0.0f
                    ? Mathf::Clamp01((m_ViewBounds.get_size().x - std::fabs(offset.x)) / contentWidth)
                    : 1.0f);
            m_HorizontalScrollbar->set_value(get_horizontalNormalizedPosition());
        }
        if (ScrollAlive(m_VerticalScrollbar.Get()))
        {
            const float contentHeight = m_ContentBounds.get_size().y;
            m_VerticalScrollbar->set_size(contentHeight > 0.0f
                    ? Mathf::Clamp01((m_ViewBounds.get_size().y - std::fabs(offset.y)) / contentHeight)
                    : 1.0f);
            m_VerticalScrollbar->set_value(get_verticalNormalizedPosition());
        }
    }

    namespace
    {
        void ScrollShow(Scrollbar* scrollbar, bool show)
        {
            GameObject* go = scrollbar->get_gameObject();
            // LateUpdate comes through here each frame, so the state is compared first and
            // SetActive runs only on a real change.
            if (go->get_activeSelf() != show)
                go->SetActive(show);
        }
    }

    // A Permanent bar follows its axis switch. Both auto-hide modes follow the measured need for
    // scrolling and do not look at the axis switch.
    void ScrollRect::UpdateScrollbarVisibility()
    {
        if (ScrollAlive(m_VerticalScrollbar.Get()))
            ScrollShow(m_VerticalScrollbar,
                m_VerticalScrollbarVisibility == ScrollbarVisibility::Permanent ? m_Vertical : get_vScrollingNeeded());
        if (ScrollAlive(m_HorizontalScrollbar.Get()))
            ScrollShow(m_HorizontalScrollbar,
                m_HorizontalScrollbarVisibility == ScrollbarVisibility::Permanent
                    ? m_Horizontal
                    : get_hScrollingNeeded());
    }

    // Collects what the layout passes need from the bars. A missing bar leaves a null rect and a
    // size of zero.
    void ScrollRect::UpdateCachedData()
    {
        Transform* own = get_transform();
        m_HorizontalScrollbarRect = ScrollAlive(m_HorizontalScrollbar.Get())
            ? ostrel::As<RectTransform>(m_HorizontalScrollbar->get_transform())
            : nullptr;
        m_VerticalScrollbarRect = ScrollAlive(m_VerticalScrollbar.Get())
            ? ostrel::As<RectTransform>(m_VerticalScrollbar->get_transform())
            : nullptr;
        // Room can be exchanged between view and bars only if they are all direct children of this
        // object. When the view falls back to the object's own transform this is false, so the
        // scroll view does not resize itself.
        const bool viewIsChild = get_viewRect()->get_parent() == own;
        // An absent bar counts as a child so that it does not block expansion for the other one;
        // the flags below still require each direction's own bar to exist.
        const bool hScrollbarIsChild = m_HorizontalScrollbarRect.Get() == nullptr ||
            m_HorizontalScrollbarRect->get_parent() == own;
        const bool vScrollbarIsChild = m_VerticalScrollbarRect.Get() == nullptr ||
            m_VerticalScrollbarRect->get_parent() == own;
        const bool allAreChildren = viewIsChild && hScrollbarIsChild && vScrollbarIsChild;
        m_HSliderExpand = allAreChildren && m_HorizontalScrollbarRect.Get() != nullptr &&
            m_HorizontalScrollbarVisibility == ScrollbarVisibility::AutoHideAndExpandViewport;
        m_VSliderExpand = allAreChildren && m_VerticalScrollbarRect.Get() != nullptr &&
            m_VerticalScrollbarVisibility == ScrollbarVisibility::AutoHideAndExpandViewport;
        m_HSliderHeight = m_HorizontalScrollbarRect.Get() == nullptr
            ? 0.0f
            : m_HorizontalScrollbarRect->get_rect().height;
        m_VSliderWidth = m_VerticalScrollbarRect.Get() == nullptr ? 0.0f : m_VerticalScrollbarRect->get_rect().width;
    }

    // Settles how much room the view gives up for the bars. It starts from the full area and takes
    // space away step by step, measuring after the changes that later decisions depend on.
    void ScrollRect::ApplyHorizontalLayoutImpl()
    {
        m_Tracker->Clear();
        RectTransform* view = get_viewRect();
        // Measures without the padding that UpdateBounds applies. The needed tests compare plain
        // sizes and give the same answer either way.
        auto refreshBounds = [&]() {
            const Rect r = view->get_rect();
            m_ViewBounds._ctor(Vector3{r.get_center().x, r.get_center().y, 0.0f}, Vector3{r.width, r.height, 0.0f});
            m_ContentBounds = GetBounds();
        };
        if (m_HSliderExpand || m_VSliderExpand)
        {
            // The mask equals the two masks used in UpdateScrollbarLayout joined together.
            m_Tracker->Add(this, view, 0x3F06);
            // Stretched anchors with zero size delta make the view fill its parent, so the first
            // measurement assumes that no bar is shown.
            view->set_anchorMin(Vector2{0.0f, 0.0f});
            view->set_anchorMax(Vector2{1.0f, 1.0f});
            view->set_sizeDelta(Vector2{0.0f, 0.0f});
            view->set_anchoredPosition(Vector2{0.0f, 0.0f});
            // The content's size may depend on the view's, so it is laid out again before it is
            // measured.
            LayoutRebuilder::ForceRebuildImmediate(m_Content);
            refreshBounds();
        }
        if (m_VSliderExpand && get_vScrollingNeeded())
        {
            // With stretched anchors a negative size delta is space given up: a parent 200 wide, a
            // bar of 20 and spacing of 2 leave a view of 178. The content is then laid out again,
            // since a narrower width can change its height.
            view->set_sizeDelta(Vector2{-(m_VSliderWidth + m_VerticalScrollbarSpacing), view->get_sizeDelta().y});
            LayoutRebuilder::ForceRebuildImmediate(m_Content);
            refreshBounds();
        }
        if (m_HSliderExpand && get_hScrollingNeeded())
        {
            view->set_sizeDelta(Vector2{view->get_sizeDelta().x, -(m_HSliderHeight + m_HorizontalScrollbarSpacing)});
            refreshBounds();
        }
        // Room taken by the horizontal bar can create the need for the vertical one. Content 300
        // by 195 in a 200 by 200 view needs just the horizontal bar, but a bar 20 high leaves 180
        // and now 195 does not fit. A zero x delta shows that the first check took no width, and a
        // negative y delta that height was taken.
        if (m_VSliderExpand && get_vScrollingNeeded() && view->get_sizeDelta().x == 0.0f &&
            view->get_sizeDelta().y < 0.0f)
            view->set_sizeDelta(Vector2{-(m_VSliderWidth + m_VerticalScrollbarSpacing), view->get_sizeDelta().y});
    }

    // Places the bars first, then measures again, because the last step of the horizontal pass can
    // narrow the view without refreshing the bounds.
    void ScrollRect::ApplyVerticalLayoutImpl()
    {
        UpdateScrollbarLayout();
        const Rect r = get_viewRect()->get_rect();
        m_ViewBounds._ctor(Vector3{r.get_center().x, r.get_center().y, 0.0f}, Vector3{r.width, r.height, 0.0f});
        m_ContentBounds = GetBounds();
    }

    // Shortens each bar where the other one takes up the corner. That is why the horizontal bar is
    // adjusted under the vertical expand flag and the vertical bar under the horizontal one.
    void ScrollRect::UpdateScrollbarLayout()
    {
        if (m_VSliderExpand && ScrollAlive(m_HorizontalScrollbar.Get()) && ScrollAlive(m_HorizontalScrollbarRect.Get()))
        {
            RectTransform* bar = m_HorizontalScrollbarRect;
            m_Tracker->Add(this, bar, 0x0100 | 0x0400 | 0x1000 | 0x0002);
            // Only the x parts are overwritten; the bar keeps its own height and vertical
            // placement.
            bar->set_anchorMin(Vector2{0.0f, bar->get_anchorMin().y});
            bar->set_anchorMax(Vector2{1.0f, bar->get_anchorMax().y});
            bar->set_anchoredPosition(Vector2{0.0f, bar->get_anchoredPosition().y});
            // The bar spans the full width unless the vertical bar is needed, in which case it
            // ends short by that bar's width plus spacing.
            bar->set_sizeDelta(Vector2{get_vScrollingNeeded() ? -(m_VSliderWidth + m_VerticalScrollbarSpacing) : 0.0f,
                bar->get_sizeDelta().y});
        }
        if (m_HSliderExpand && ScrollAlive(m_VerticalScrollbar.Get()) && ScrollAlive(m_VerticalScrollbarRect.Get()))
        {
            RectTransform* bar = m_VerticalScrollbarRect;
            m_Tracker->Add(this, bar, 0x0200 | 0x0800 | 0x2000 | 0x0004);
            bar->set_anchorMin(Vector2{bar->get_anchorMin().x, 0.0f});
            bar->set_anchorMax(Vector2{bar->get_anchorMax().x, 1.0f});
            bar->set_anchoredPosition(Vector2{bar->get_anchoredPosition().x, 0.0f});
            bar->set_sizeDelta(Vector2{bar->get_sizeDelta().x,
                get_hScrollingNeeded() ? -(m_HSliderHeight + m_HorizontalScrollbarSpacing) : 0.0f});
        }
    }
}

// clang-format off
OSTREL_ENUM(LudexEngine::UI::ScrollRect::MovementType)
{
    OSTREL_ENUM_VALUES(Unrestricted, Elastic, Clamped)
}

// A concrete, serializable event type for m_OnValueChanged. LateUpdate passes it the normalized
// position, x for horizontal and y for vertical.
OSTREL_CLASS(LudexEngine::UI::ScrollRectEvent, LudexEngine::Events::Generic::LudexEvent<LudexEngine::Vector2>, Serializable)
{
    OSTREL_CTOR()
}

OSTREL_ENUM(LudexEngine::UI::ScrollRect::ScrollbarVisibility)
{
    // The last two values show and hide the bar alike; only AutoHideAndExpandViewport also sets
    // the expand flags that let the view reclaim the bar's space.
    OSTREL_ENUM_VALUES(Permanent, AutoHide, AutoHideAndExpandViewport)
}

// Fields marked SerializeField are the saved settings. Those marked NotSerialized are working
// state, created by the constructor, measured, or refilled by UpdateCachedData, so they need not
// survive a save.
OSTREL_CLASS(LudexEngine::UI::ScrollRect, LudexEngine::EventSystems::UiBehaviour)
{
    // The required RectTransform is what get_rectTransform and the fallback in get_viewRect rely
    // on when they cast the object's transform.
    OSTREL_ATTRIBUTE(LudexEngine::DisallowMultipleComponent)
    OSTREL_ATTRIBUTE_INIT(LudexEngine::RequireComponent,
        attribute->m_Type0 = ostrel::TypeObjectOf<LudexEngine::RectTransform>())
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::InitializePotentialDragHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::BeginDragHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::EndDragHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::DragHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::ScrollHandler)
    OSTREL_IMPLEMENTS(LudexEngine::UI::ICanvasElement)
    OSTREL_IMPLEMENTS(LudexEngine::UI::ILayoutElement)
    OSTREL_IMPLEMENTS(LudexEngine::UI::ILayoutGroup)
    OSTREL_FIELD(m_Content, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Horizontal, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Vertical, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_MovementType, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Elasticity, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Inertia, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_DecelerationRate, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_ScrollSensitivity, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Viewport, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_HorizontalScrollbar, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_VerticalScrollbar, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_HorizontalScrollbarVisibility, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_VerticalScrollbarVisibility, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_HorizontalScrollbarSpacing, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_VerticalScrollbarSpacing, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_OnValueChanged, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_PointerStartLocalCursor, Private | NotSerialized)
    OSTREL_FIELD(m_ContentStartPosition, Protected | NotSerialized)
    OSTREL_FIELD(m_ViewRect, Private | NotSerialized)
    OSTREL_FIELD(m_ContentBounds, Protected | NotSerialized)
    OSTREL_FIELD(m_ViewBounds, Private | NotSerialized)
    OSTREL_FIELD(m_Velocity, Private | NotSerialized)
    OSTREL_FIELD(m_Dragging, Private | NotSerialized)
    OSTREL_FIELD(m_Scrolling, Private | NotSerialized)
    OSTREL_FIELD(m_PrevPosition, Private | NotSerialized)
    OSTREL_FIELD(m_PrevContentBounds, Private | NotSerialized)
    OSTREL_FIELD(m_PrevViewBounds, Private | NotSerialized)
    OSTREL_FIELD(m_HasRebuiltLayout, Private | NotSerialized)
    OSTREL_FIELD(m_HSliderExpand, Private | NotSerialized)
    OSTREL_FIELD(m_VSliderExpand, Private | NotSerialized)
    OSTREL_FIELD(m_HSliderHeight, Private | NotSerialized)
    OSTREL_FIELD(m_VSliderWidth, Private | NotSerialized)
    OSTREL_FIELD(m_Rect, Private | NotSerialized)
    OSTREL_FIELD(m_HorizontalScrollbarRect, Private | NotSerialized)
    OSTREL_FIELD(m_VerticalScrollbarRect, Private | NotSerialized)
    OSTREL_FIELD(m_Tracker, Private | NotSerialized)
    OSTREL_FIELD(m_Corners, Private | NotSerialized)
    OSTREL_FIELD(m_HorizontalListener, Private | NotSerialized)
    OSTREL_FIELD(m_VerticalListener, Private | NotSerialized)
    OSTREL_CTOR()
    OSTREL_METHODS(get_content, set_content, get_horizontal, set_horizontal, get_vertical, set_vertical, get_movementType, set_movementType, get_elasticity, set_elasticity, get_inertia, set_inertia, get_decelerationRate, set_decelerationRate)
    OSTREL_METHODS(get_scrollSensitivity, set_scrollSensitivity, get_viewport, set_viewport, get_horizontalScrollbar, set_horizontalScrollbar, get_verticalScrollbar, set_verticalScrollbar, get_horizontalScrollbarVisibility, set_horizontalScrollbarVisibility, get_verticalScrollbarVisibility, set_verticalScrollbarVisibility, get_horizontalScrollbarSpacing, set_horizontalScrollbarSpacing)
    OSTREL_METHODS(get_verticalScrollbarSpacing, set_verticalScrollbarSpacing, get_onValueChanged, set_onValueChanged, get_velocity, set_velocity, get_viewRect, get_rectTransform, get_normalizedPosition, set_normalizedPosition, get_horizontalNormalizedPosition, set_horizontalNormalizedPosition, get_verticalNormalizedPosition, set_verticalNormalizedPosition)
    OSTREL_METHODS(get_hScrollingNeeded, get_vScrollingNeeded, StopMovement, Rebuild, OnLayoutRebuildDone, OnGraphicRebuildDone, GetTransform, OnInitializePotentialDrag, OnBeginDrag, OnDrag, OnEndDrag, OnScroll, SetHorizontalNormalizedPosition, SetVerticalNormalizedPosition)
    OSTREL_METHODS(SetDirty, SetDirtyCaching, UpdateBounds, GetBounds, CalculateOffset, RubberDelta, EnsureLayoutHasRebuilt, UpdatePrevData, UpdateScrollbars, UpdateScrollbarVisibility, UpdateCachedData, UpdateScrollbarLayout, AddScrollbarListeners, RemoveScrollbarListeners)
    OSTREL_OVERRIDE(IsActive)
    OSTREL_VIRTUALS(CalculateHorizontalInput, CalculateVerticalInput, GetMinWidth, GetPreferredWidth,
        GetFlexibleWidth, GetMinHeight, GetPreferredHeight, GetFlexibleHeight, GetLayoutPriority,
        ApplyHorizontalLayout, ApplyVerticalLayout, SetContentAnchoredPosition, SetNormalizedPosition)
    OSTREL_METHOD(OnEnable, Protected)
    OSTREL_METHOD(OnDisable, Protected)
    OSTREL_METHOD(OnRectTransformDimensionsChange, Protected)
    OSTREL_METHOD(LateUpdate, Protected)
}
