// "LudexEngine.UI.dll", namespace LudexEngine.UI: the scroll view. It moves a content rect inside a
// viewport by drags, the wheel, scrollbars and code, with elastic or clamped ends and inertia.
#pragma once

#include "Managed/LudexEngine.UI/UiLayoutGroups.h"
#include "Managed/LudexEngine.UI/UiSelectable.h"

namespace LudexEngine
{
    namespace UI
    {
        // The scroll view's event, with the normalized position; adds nothing to the engine's one-argument event.
        struct ScrollRectEvent : Events::Generic::LudexEvent<Vector2>
        {
            // A _ctor here is an ordinary method, so C++ does not chain it to the base by itself.
            // Without this explicit call the base event would stay unconstructed.
            void _ctor() { LudexEvent::_ctor(); }
        };

        // Plays three parts beside its own scrolling. It answers the canvas rebuild callbacks
        // (Rebuild and the two hooks after it), reports layout sizes as an element, and lays out
        // along each axis as a controller. Settings come first in the fields, then the drag and
        // movement state, then the cached rects, bounds and listeners that go stale when a setting
        // or a rect changes.
        struct ScrollRect : EventSystems::UiBehaviour
        {
            enum class MovementType : int32_t
            {
                Unrestricted = 0,
                Elastic = 1,
                Clamped = 2,
            };
            enum class ScrollbarVisibility : int32_t
            {
                Permanent = 0,
                AutoHide = 1,
                AutoHideAndExpandViewport = 2,
            };

            // The setter stores this reference and nothing else. Bounds cached in m_ContentBounds
            // still describe the former content until they are next computed.
            Ref<RectTransform> m_Content;
            bool m_Horizontal;
            bool m_Vertical;
            MovementType m_MovementType;
            float m_Elasticity;
            bool m_Inertia;
            float m_DecelerationRate;
            float m_ScrollSensitivity;
            Ref<RectTransform> m_Viewport;
            Ref<Scrollbar> m_HorizontalScrollbar;
            Ref<Scrollbar> m_VerticalScrollbar;
            ScrollbarVisibility m_HorizontalScrollbarVisibility;
            ScrollbarVisibility m_VerticalScrollbarVisibility;
            float m_HorizontalScrollbarSpacing;
            float m_VerticalScrollbarSpacing;
            Ref<ScrollRectEvent> m_OnValueChanged;

            // This field and the next form a pair: the pointer position and the content position
            // at one moment. A drag is measured against both, so they have to be taken together.
            Vector2 m_PointerStartLocalCursor;
            Vector2 m_ContentStartPosition;
            Ref<RectTransform> m_ViewRect;
            Bounds m_ContentBounds;
            Bounds m_ViewBounds;
            Vector2 m_Velocity;
            bool m_Dragging;
            bool m_Scrolling;
            // The three m_Prev fields are one snapshot, matching the current position,
            // m_ContentBounds and m_ViewBounds. Refresh them together, because a mix of old and
            // new values would make a comparison report a change that did not happen, or miss one.
            Vector2 m_PrevPosition;
            Bounds m_PrevContentBounds;
            Bounds m_PrevViewBounds;
            bool m_HasRebuiltLayout;
            bool m_HSliderExpand;
            bool m_VSliderExpand;
            float m_HSliderHeight;
            float m_VSliderWidth;
            Ref<RectTransform> m_Rect;
            Ref<RectTransform> m_HorizontalScrollbarRect;
            Ref<RectTransform> m_VerticalScrollbarRect;
            Ref<DrivenRectTransformTracker> m_Tracker;
            Ref<ostrel::Array<Vector3>> m_Corners;
            // Keeping the callback objects in fields means that AddScrollbarListeners and
            // RemoveScrollbarListeners can refer to the same two objects.
            Ref<Events::Generic::LudexEventCallback<float>> m_HorizontalListener;
            Ref<Events::Generic::LudexEventCallback<float>> m_VerticalListener;

            void _ctor();
            RectTransform* get_content() { return m_Content; }
            void set_content(RectTransform* value) { m_Content = value; }
            bool get_horizontal() { return m_Horizontal; }
            void set_horizontal(bool value) { m_Horizontal = value; }
            bool get_vertical() { return m_Vertical; }
            void set_vertical(bool value) { m_Vertical = value; }
            MovementType get_movementType() { return m_MovementType; }
            // Stores the mode without moving the content or marking the layout dirty. The same
            // holds for the other inline setters of this class, and none of them checks a range: a
            // negative elasticity or deceleration rate is kept as given.
            void set_movementType(MovementType value) { m_MovementType = value; }
            float get_elasticity() { return m_Elasticity; }
            void set_elasticity(float value) { m_Elasticity = value; }
            bool get_inertia() { return m_Inertia; }
            void set_inertia(bool value) { m_Inertia = value; }
            float get_decelerationRate() { return m_DecelerationRate; }
            void set_decelerationRate(float value) { m_DecelerationRate = value; }
            float get_scrollSensitivity() { return m_ScrollSensitivity; }
            void set_scrollSensitivity(float value) { m_ScrollSensitivity = value; }
            RectTransform* get_viewport() { return m_Viewport; }
            void set_viewport(RectTransform* value);
            Scrollbar* get_horizontalScrollbar() { return m_HorizontalScrollbar; }
            void set_horizontalScrollbar(Scrollbar* value);
            Scrollbar* get_verticalScrollbar() { return m_VerticalScrollbar; }
            void set_verticalScrollbar(Scrollbar* value);
            ScrollbarVisibility get_horizontalScrollbarVisibility() { return m_HorizontalScrollbarVisibility; }
            void set_horizontalScrollbarVisibility(ScrollbarVisibility value);
            ScrollbarVisibility get_verticalScrollbarVisibility() { return m_VerticalScrollbarVisibility; }
            void set_verticalScrollbarVisibility(ScrollbarVisibility value);
            float get_horizontalScrollbarSpacing() { return m_HorizontalScrollbarSpacing; }
            void set_horizontalScrollbarSpacing(float value);
            float get_verticalScrollbarSpacing() { return m_VerticalScrollbarSpacing; }
            void set_verticalScrollbarSpacing(float value);
            ScrollRectEvent* get_onValueChanged() { return m_OnValueChanged; }
            // Replaces the whole event object, null included. Listeners added to the former event
            // are not carried over to the new one.
            void set_onValueChanged(ScrollRectEvent* value) { m_OnValueChanged = value; }
            Vector2 get_velocity() { return m_Velocity; }
            void set_velocity(Vector2 value) { m_Velocity = value; }
            RectTransform* get_viewRect();
            RectTransform* get_rectTransform();
            Vector2 get_normalizedPosition();
            void set_normalizedPosition(Vector2 value);
            float get_horizontalNormalizedPosition();
            void set_horizontalNormalizedPosition(float value);
            float get_verticalNormalizedPosition();
            void set_verticalNormalizedPosition(float value);
            bool get_hScrollingNeeded();
            bool get_vScrollingNeeded();

            bool IsActiveImpl();
            // Clears the velocity on both axes at once. The content stays where it is and
            // m_Dragging is untouched, so a drag in progress is not ended by this call.
            void StopMovement() { m_Velocity = Vector2{0.0f, 0.0f}; }

            void Rebuild(CanvasUpdateStage executing);
            // Both completion hooks are empty because the scroll view has no work left once a
            // stage is done; its rebuild work belongs in Rebuild.
            void OnLayoutRebuildDone() {}
            void OnGraphicRebuildDone() {}
            Transform* GetTransform() { return get_transform(); }

            // The macro's argument is the name that callers use, and the Impl method holds this
            // class's body. The two input passes are empty because the size queries below return
            // constants and have nothing to gather first.
            OSTREL_DISPATCH(CalculateHorizontalInput) void CalculateHorizontalInputImpl() {}
            OSTREL_DISPATCH(CalculateVerticalInput) void CalculateVerticalInputImpl() {}
            // The six size queries all answer -1 unless overridden, whatever the content measures.
            // Growing the content from 100 to 1000 units therefore changes none of the reported
            // sizes, and the scroll view does not pass its content's size on to a parent layout.
            OSTREL_DISPATCH(GetMinWidth) float GetMinWidthImpl() { return -1.0f; }
            OSTREL_DISPATCH(GetPreferredWidth) float GetPreferredWidthImpl() { return -1.0f; }
            OSTREL_DISPATCH(GetFlexibleWidth) float GetFlexibleWidthImpl() { return -1.0f; }
            OSTREL_DISPATCH(GetMinHeight) float GetMinHeightImpl() { return -1.0f; }
            OSTREL_DISPATCH(GetPreferredHeight) float GetPreferredHeightImpl() { return -1.0f; }
            OSTREL_DISPATCH(GetFlexibleHeight) float GetFlexibleHeightImpl() { return -1.0f; }
            OSTREL_DISPATCH(GetLayoutPriority) int32_t GetLayoutPriorityImpl() { return -1; }
            OSTREL_DISPATCH(ApplyHorizontalLayout) void ApplyHorizontalLayoutImpl();
            OSTREL_DISPATCH(ApplyVerticalLayout) void ApplyVerticalLayoutImpl();

            void OnInitializePotentialDrag(PointerEventData* eventData);
            void OnBeginDrag(PointerEventData* eventData);
            void OnDrag(PointerEventData* eventData);
            void OnEndDrag(PointerEventData* eventData);
            void OnScroll(PointerEventData* eventData);
            void OnEnable();
            void OnDisable();
            // A new size makes the layout stale, while the cached component references are still
            // the right ones. That is why this calls SetDirty and not SetDirtyCaching.
            void OnRectTransformDimensionsChange() { SetDirty(); }
            void LateUpdate();

            OSTREL_DISPATCH(SetContentAnchoredPosition) void SetContentAnchoredPositionImpl(Vector2 position);
            // One method serves both axes, told apart by the axis index.
            // SetHorizontalNormalizedPosition and SetVerticalNormalizedPosition take just a float,
            // which is the signature that the LudexEventCallback<float> listeners need.
            OSTREL_DISPATCH(SetNormalizedPosition) void SetNormalizedPositionImpl(float value, int32_t axis);
            void SetHorizontalNormalizedPosition(float value);
            void SetVerticalNormalizedPosition(float value);
            void SetDirty();
            void SetDirtyCaching();

            void UpdateBounds();
            Bounds GetBounds();
            Vector2 CalculateOffset(Vector2 delta);
            // Being static, it depends on its two arguments alone; the caller supplies the view
            // size for the axis it is working on.
            static float RubberDelta(float overStretching, float viewSize);
            void EnsureLayoutHasRebuilt();
            void UpdatePrevData();
            void UpdateScrollbars(Vector2 offset);
            void UpdateScrollbarVisibility();
            void UpdateCachedData();
            void UpdateScrollbarLayout();
            void AddScrollbarListeners();
            void RemoveScrollbarListeners();
        };
    }
}
