// "LudexEngine.UI.dll", namespace LudexEngine.UI: the layout controllers. Groups that place their
// children in a line or a grid, the fitters that size their own rect, and the canvas scaler.
#pragma once

#include "Managed/LudexEngine.CoreModule/Screen.h"
#include "Managed/LudexEngine.UI/UiLayout.h"
#include "Managed/LudexEngine.UIModule/UIModule.h"

namespace LudexEngine
{
    namespace UI
    {
        // Space kept free inside a rect.
        struct RectOffset : System::Object
        {
            int32_t m_Left;
            int32_t m_Right;
            int32_t m_Top;
            int32_t m_Bottom;

            void _ctor() {}
            void _ctor(int32_t left, int32_t right, int32_t top, int32_t bottom)
            {
                m_Left = left;
                m_Right = right;
                m_Top = top;
                m_Bottom = bottom;
            }
            int32_t get_left() { return m_Left; }
            void set_left(int32_t value) { m_Left = value; }
            int32_t get_right() { return m_Right; }
            void set_right(int32_t value) { m_Right = value; }
            int32_t get_top() { return m_Top; }
            void set_top(int32_t value) { m_Top = value; }
            int32_t get_bottom() { return m_Bottom; }
            void set_bottom(int32_t value) { m_Bottom = value; }
            int32_t get_horizontal() { return m_Left + m_Right; }
            int32_t get_vertical() { return m_Top + m_Bottom; }
            bool EqualsImpl(System::Object* obj);
            int32_t GetHashCodeImpl() { return m_Left ^ (m_Right << 8) ^ (m_Top << 16) ^ (m_Bottom << 24); }
        };

        // The rect transform properties a layout controller drives.
        enum class DrivenTransformProperties : int32_t
        {
            None = 0,
            AnchoredPositionX = 0x0002,
            AnchoredPositionY = 0x0004,
            Anchors = 0x0F00,
            SizeDeltaX = 0x1000,
            SizeDeltaY = 0x2000,
        };

        // Records which properties of which rects a controller drives, until cleared.
        struct DrivenRectTransformTracker : System::Object
        {
            Ref<List<RectTransform*>> m_Rects;
            Ref<List<int32_t>> m_Masks;

            void _ctor();
            void Add(LudexEngine::Object* driver, RectTransform* rect, int32_t mask);
            void Clear();
            // The masks added for the rect, or-ed together.
            int32_t DrivenOf(RectTransform* rect);
            int32_t get_Count() { return m_Rects->get_Count(); }
        };

        enum class TextAnchor : int32_t
        {
            UpperLeft = 0,
            UpperCenter = 1,
            UpperRight = 2,
            MiddleLeft = 3,
            MiddleCenter = 4,
            MiddleRight = 5,
            LowerLeft = 6,
            LowerCenter = 7,
            LowerRight = 8,
        };

        // Gathers the children that take part, reports the group's sizes and places children.
        struct LayoutGroup : EventSystems::UiBehaviour
        {
            Ref<RectOffset> m_Padding;
            TextAnchor m_ChildAlignment;
            Ref<RectTransform> m_Rect;
            Ref<DrivenRectTransformTracker> m_Tracker;
            Vector2 m_TotalMinSize;
            Vector2 m_TotalPreferredSize;
            Vector2 m_TotalFlexibleSize;
            Ref<List<RectTransform*>> m_RectChildren;

            void _ctor();
            RectOffset* get_padding() { return m_Padding; }
            void set_padding(RectOffset* value);
            TextAnchor get_childAlignment() { return m_ChildAlignment; }
            void set_childAlignment(TextAnchor value);
            RectTransform* get_rectTransform();
            List<RectTransform*>* get_rectChildren() { return m_RectChildren; }
            DrivenRectTransformTracker* get_tracker() { return m_Tracker; }

            OSTREL_DISPATCH(CalculateHorizontalInput) void CalculateHorizontalInputImpl() { CollectRectChildren(); }
            OSTREL_DISPATCH(CalculateVerticalInput) void CalculateVerticalInputImpl() {}
            OSTREL_DISPATCH(ApplyHorizontalLayout) void ApplyHorizontalLayoutImpl() {}
            OSTREL_DISPATCH(ApplyVerticalLayout) void ApplyVerticalLayoutImpl() {}
            OSTREL_DISPATCH(GetMinWidth) float GetMinWidthImpl() { return m_TotalMinSize.x; }
            OSTREL_DISPATCH(GetPreferredWidth) float GetPreferredWidthImpl() { return m_TotalPreferredSize.x; }
            OSTREL_DISPATCH(GetFlexibleWidth) float GetFlexibleWidthImpl() { return m_TotalFlexibleSize.x; }
            OSTREL_DISPATCH(GetMinHeight) float GetMinHeightImpl() { return m_TotalMinSize.y; }
            OSTREL_DISPATCH(GetPreferredHeight) float GetPreferredHeightImpl() { return m_TotalPreferredSize.y; }
            OSTREL_DISPATCH(GetFlexibleHeight) float GetFlexibleHeightImpl() { return m_TotalFlexibleSize.y; }
            OSTREL_DISPATCH(GetLayoutPriority) int32_t GetLayoutPriorityImpl() { return 0; }

            void CollectRectChildren();
            float GetTotalMinSize(int32_t axis) { return m_TotalMinSize.get_Item(axis); }
            float GetTotalPreferredSize(int32_t axis) { return m_TotalPreferredSize.get_Item(axis); }
            float GetTotalFlexibleSize(int32_t axis) { return m_TotalFlexibleSize.get_Item(axis); }
            float GetStartOffset(int32_t axis, float requiredSpaceWithoutPadding);
            float GetAlignmentOnAxis(int32_t axis);
            void SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int32_t axis);
            void SetChildAlongAxis(RectTransform* rect, int32_t axis, float pos);
            void SetChildAlongAxis(RectTransform* rect, int32_t axis, float pos, float size);
            void SetChildAlongAxisWithScale(RectTransform* rect, int32_t axis, float pos, float scaleFactor);
            void SetChildAlongAxisWithScale(RectTransform* rect, int32_t axis, float pos, float size,
                float scaleFactor);
            bool IsRootLayoutGroup();

            void OnEnable() { SetDirty(); }
            void OnDisable();
            void OnDidApplyAnimationProperties() { SetDirty(); }
            void OnRectTransformDimensionsChange();
            void OnTransformChildrenChanged() { SetDirty(); }
            void SetDirty();
            ostrel::Coroutine DelayedSetDirty(RectTransform* rectTransform);
        };

        // Lines the children up along one axis.
        struct HorizontalOrVerticalLayoutGroup : LayoutGroup
        {
            float m_Spacing;
            bool m_ChildForceExpandWidth;
            bool m_ChildForceExpandHeight;
            bool m_ChildControlWidth;
            bool m_ChildControlHeight;
            bool m_ChildScaleWidth;
            bool m_ChildScaleHeight;

            void _ctor();
            float get_spacing() { return m_Spacing; }
            void set_spacing(float value);
            bool get_childForceExpandWidth() { return m_ChildForceExpandWidth; }
            void set_childForceExpandWidth(bool value);
            bool get_childForceExpandHeight() { return m_ChildForceExpandHeight; }
            void set_childForceExpandHeight(bool value);
            bool get_childControlWidth() { return m_ChildControlWidth; }
            void set_childControlWidth(bool value);
            bool get_childControlHeight() { return m_ChildControlHeight; }
            void set_childControlHeight(bool value);
            bool get_childScaleWidth() { return m_ChildScaleWidth; }
            void set_childScaleWidth(bool value);
            bool get_childScaleHeight() { return m_ChildScaleHeight; }
            void set_childScaleHeight(bool value);

            void CalcAlongAxis(int32_t axis, bool isVertical);
            void SetChildrenAlongAxis(int32_t axis, bool isVertical);
            void GetChildSizes(RectTransform* child, int32_t axis, bool controlSize, bool childForceExpand, float* min,
                float* preferred, float* flexible);
        };

        struct HorizontalLayoutGroup : HorizontalOrVerticalLayoutGroup
        {
            void _ctor() { HorizontalOrVerticalLayoutGroup::_ctor(); }
            void CalculateHorizontalInputImpl()
            {
                LayoutGroup::CalculateHorizontalInputImpl();
                CalcAlongAxis(0, false);
            }
            void CalculateVerticalInputImpl() { CalcAlongAxis(1, false); }
            void ApplyHorizontalLayoutImpl() { SetChildrenAlongAxis(0, false); }
            void ApplyVerticalLayoutImpl() { SetChildrenAlongAxis(1, false); }
        };

        struct VerticalLayoutGroup : HorizontalOrVerticalLayoutGroup
        {
            void _ctor() { HorizontalOrVerticalLayoutGroup::_ctor(); }
            void CalculateHorizontalInputImpl()
            {
                LayoutGroup::CalculateHorizontalInputImpl();
                CalcAlongAxis(0, true);
            }
            void CalculateVerticalInputImpl() { CalcAlongAxis(1, true); }
            void ApplyHorizontalLayoutImpl() { SetChildrenAlongAxis(0, true); }
            void ApplyVerticalLayoutImpl() { SetChildrenAlongAxis(1, true); }
        };

        // Children of one cell size in rows and columns.
        struct GridLayoutGroup : LayoutGroup
        {
            enum class Corner : int32_t
            {
                UpperLeft = 0,
                UpperRight = 1,
                LowerLeft = 2,
                LowerRight = 3,
            };
            enum class Axis : int32_t
            {
                Horizontal = 0,
                Vertical = 1,
            };
            enum class Constraint : int32_t
            {
                Flexible = 0,
                FixedColumnCount = 1,
                FixedRowCount = 2,
            };

            Corner m_StartCorner;
            Axis m_StartAxis;
            Vector2 m_CellSize;
            Vector2 m_Spacing;
            Constraint m_Constraint;
            int32_t m_ConstraintCount;

            void _ctor();
            Corner get_startCorner() { return m_StartCorner; }
            void set_startCorner(Corner value);
            Axis get_startAxis() { return m_StartAxis; }
            void set_startAxis(Axis value);
            Vector2 get_cellSize() { return m_CellSize; }
            void set_cellSize(Vector2 value);
            Vector2 get_spacing() { return m_Spacing; }
            void set_spacing(Vector2 value);
            Constraint get_constraint() { return m_Constraint; }
            void set_constraint(Constraint value);
            int32_t get_constraintCount() { return m_ConstraintCount; }
            void set_constraintCount(int32_t value);

            void CalculateHorizontalInputImpl();
            void CalculateVerticalInputImpl();
            void ApplyHorizontalLayoutImpl() { SetCellsAlongAxis(0); }
            void ApplyVerticalLayoutImpl() { SetCellsAlongAxis(1); }
            void SetCellsAlongAxis(int32_t axis);
        };

        // Sets its own width and height to the sizes the layout elements of its object report.
        struct ContentSizeFitter : EventSystems::UiBehaviour
        {
            enum class FitMode : int32_t
            {
                Unconstrained = 0,
                MinSize = 1,
                PreferredSize = 2,
            };

            FitMode m_HorizontalFit;
            FitMode m_VerticalFit;
            Ref<RectTransform> m_Rect;
            Ref<DrivenRectTransformTracker> m_Tracker;

            void _ctor();
            FitMode get_horizontalFit() { return m_HorizontalFit; }
            void set_horizontalFit(FitMode value);
            FitMode get_verticalFit() { return m_VerticalFit; }
            void set_verticalFit(FitMode value);
            RectTransform* get_rectTransform();
            DrivenRectTransformTracker* get_tracker() { return m_Tracker; }

            OSTREL_DISPATCH(ApplyHorizontalLayout) void ApplyHorizontalLayoutImpl();
            OSTREL_DISPATCH(ApplyVerticalLayout) void ApplyVerticalLayoutImpl() { HandleSelfFittingAlongAxis(1); }
            void HandleSelfFittingAlongAxis(int32_t axis);
            void SetDirty();

            void OnEnable() { SetDirty(); }
            void OnDisable();
            void OnRectTransformDimensionsChange() { SetDirty(); }
        };

        // Keeps its rect at a width-to-height ratio.
        struct AspectRatioFitter : EventSystems::UiBehaviour
        {
            enum class AspectMode : int32_t
            {
                None = 0,
                WidthControlsHeight = 1,
                HeightControlsWidth = 2,
                FitInParent = 3,
                CoverParent = 4,
            };

            AspectMode m_AspectMode;
            float m_AspectRatio;
            Ref<RectTransform> m_Rect;
            Ref<DrivenRectTransformTracker> m_Tracker;

            void _ctor();
            AspectMode get_aspectMode() { return m_AspectMode; }
            void set_aspectMode(AspectMode value);
            float get_aspectRatio() { return m_AspectRatio; }
            void set_aspectRatio(float value);
            RectTransform* get_rectTransform();
            DrivenRectTransformTracker* get_tracker() { return m_Tracker; }

            OSTREL_DISPATCH(ApplyHorizontalLayout) void ApplyHorizontalLayoutImpl() {}
            OSTREL_DISPATCH(ApplyVerticalLayout) void ApplyVerticalLayoutImpl() {}
            void UpdateRect();
            float GetSizeDeltaToProduceSize(float size, int32_t axis);
            Vector2 GetParentSize();
            void SetDirty() { UpdateRect(); }

            void OnEnable() { UpdateRect(); }
            void OnDisable();
            void OnRectTransformDimensionsChange() { UpdateRect(); }
        };

        // Sets its root canvas's scale factor and reference pixels per unit every frame.
        struct CanvasScaler : EventSystems::UiBehaviour
        {
            enum class ScaleMode : int32_t
            {
                ConstantPixelSize = 0,
                ScaleWithScreenSize = 1,
                ConstantPhysicalSize = 2,
            };
            enum class ScreenMatchMode : int32_t
            {
                MatchWidthOrHeight = 0,
                Expand = 1,
                Shrink = 2,
            };
            enum class Unit : int32_t
            {
                Centimeters = 0,
                Millimeters = 1,
                Inches = 2,
                Points = 3,
                Picas = 4,
            };

            ScaleMode m_UiScaleMode;
            float m_ReferencePixelsPerUnit;
            float m_ScaleFactor;
            Vector2 m_ReferenceResolution;
            ScreenMatchMode m_ScreenMatchMode;
            float m_MatchWidthOrHeight;
            Unit m_PhysicalUnit;
            float m_FallbackScreenDPI;
            float m_DefaultSpriteDPI;
            float m_DynamicPixelsPerUnit;
            Ref<UIModule::Canvas> m_Canvas;
            float m_PrevScaleFactor;
            float m_PrevReferencePixelsPerUnit;

            void _ctor();
            ScaleMode get_uiScaleMode() { return m_UiScaleMode; }
            void set_uiScaleMode(ScaleMode value) { m_UiScaleMode = value; }
            float get_referencePixelsPerUnit() { return m_ReferencePixelsPerUnit; }
            void set_referencePixelsPerUnit(float value) { m_ReferencePixelsPerUnit = value; }
            float get_scaleFactor() { return m_ScaleFactor; }
            void set_scaleFactor(float value) { m_ScaleFactor = value > 0.01f ? value : 0.01f; }
            Vector2 get_referenceResolution() { return m_ReferenceResolution; }
            void set_referenceResolution(Vector2 value);
            ScreenMatchMode get_screenMatchMode() { return m_ScreenMatchMode; }
            void set_screenMatchMode(ScreenMatchMode value) { m_ScreenMatchMode = value; }
            float get_matchWidthOrHeight() { return m_MatchWidthOrHeight; }
            void set_matchWidthOrHeight(float value) { m_MatchWidthOrHeight = value; }
            Unit get_physicalUnit() { return m_PhysicalUnit; }
            void set_physicalUnit(Unit value) { m_PhysicalUnit = value; }
            float get_fallbackScreenDPI() { return m_FallbackScreenDPI; }
            void set_fallbackScreenDPI(float value) { m_FallbackScreenDPI = value; }
            float get_defaultSpriteDPI() { return m_DefaultSpriteDPI; }
            void set_defaultSpriteDPI(float value) { m_DefaultSpriteDPI = value > 1.0f ? value : 1.0f; }
            float get_dynamicPixelsPerUnit() { return m_DynamicPixelsPerUnit; }
            void set_dynamicPixelsPerUnit(float value) { m_DynamicPixelsPerUnit = value; }

            void OnEnable();
            void OnDisable();
            void Update();
            OSTREL_DISPATCH(Handle) void HandleImpl();
            OSTREL_DISPATCH(HandleWorldCanvas) void HandleWorldCanvasImpl();
            OSTREL_DISPATCH(HandleConstantPixelSize) void HandleConstantPixelSizeImpl();
            OSTREL_DISPATCH(HandleScaleWithScreenSize) void HandleScaleWithScreenSizeImpl();
            OSTREL_DISPATCH(HandleConstantPhysicalSize) void HandleConstantPhysicalSizeImpl();
            void SetScaleFactor(float scaleFactor);
            void SetReferencePixelsPerUnit(float referencePixelsPerUnit);
            // The factor of the screen-size mode for a screen, with the current settings.
            float ScreenSizeFactor(Vector2 screenSize);
        };
    }
}
