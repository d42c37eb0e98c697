// "LudexEngine.UI.dll", namespace LudexEngine.UI: the layout core. The contracts of layout elements,
// controllers and ignorers, the layout rebuilder that lays out a root's subtree in four passes, the
// priority resolution of reported sizes, and the layout element component.
#pragma once

#include "Managed/LudexEngine.UI/UiGraphics.h"

namespace LudexEngine
{
    namespace UI
    {
        // Reports a minimum, preferred and flexible size per axis (negative: no opinion) and a priority.
        struct ILayoutElement : System::Object
        {
            OSTREL_DISPATCH(CalculateHorizontalInput) void CalculateHorizontalInputImpl();
            OSTREL_DISPATCH(CalculateVerticalInput) void CalculateVerticalInputImpl();
            OSTREL_DISPATCH(GetMinWidth) float GetMinWidthImpl();
            OSTREL_DISPATCH(GetPreferredWidth) float GetPreferredWidthImpl();
            OSTREL_DISPATCH(GetFlexibleWidth) float GetFlexibleWidthImpl();
            OSTREL_DISPATCH(GetMinHeight) float GetMinHeightImpl();
            OSTREL_DISPATCH(GetPreferredHeight) float GetPreferredHeightImpl();
            OSTREL_DISPATCH(GetFlexibleHeight) float GetFlexibleHeightImpl();
            OSTREL_DISPATCH(GetLayoutPriority) int32_t GetLayoutPriorityImpl();
        };

        // Sets rect transforms along one axis.
        struct ILayoutController : System::Object
        {
            OSTREL_DISPATCH(ApplyHorizontalLayout) void ApplyHorizontalLayoutImpl();
            OSTREL_DISPATCH(ApplyVerticalLayout) void ApplyVerticalLayoutImpl();
        };

        // A controller of its children's rects.
        struct ILayoutGroup : ILayoutController
        {
        };

        // A controller of its own rect.
        struct ILayoutSelfController : ILayoutController
        {
        };

        // True takes the object out of its parent group's children.
        struct ILayoutIgnorer : System::Object
        {
            OSTREL_DISPATCH(GetIgnoreLayout) bool GetIgnoreLayoutImpl();
        };

        // Lays out the subtree of one layout root when the registry runs its layout stage. Two
        // rebuilders are equal when they are for the same root.
        struct LayoutRebuilder : System::Object
        {
            static inline Ref<List<LayoutRebuilder*>> s_RebuilderPool;
            static inline bool s_DrivenSubscribed;

            Ref<RectTransform> m_Target;
            int32_t m_TargetHash;

            void _ctor() {}
            void Initialize(RectTransform* controller);
            void Clear();

            // Rect transforms whose driven properties are reapplied mark their layout, from first use on.
            static void EnsureSubscribed();
            static LayoutRebuilder* GetFromPool();
            // Logs an error and keeps the pool unchanged when the rebuilder is already in it.
            static void ReleaseToPool(LayoutRebuilder* rebuilder);
            static void OnReapplyDrivenProperties(RectTransform* driven) { MarkForRebuild(driven); }

            // Queues the top-most layout root above the rect (a rect without an active controller and
            // without an active group above queues nothing).
            static void MarkForRebuild(RectTransform* rect);
            // Lays out the rect's subtree now.
            static void ForceRebuildImmediate(RectTransform* layoutRoot);
            static void QueueLayoutRoot(RectTransform* root);
            static bool HasActiveController(RectTransform* rect);
            static void StripInactiveBehaviours(List<Component*>* components);
            // Pass 0 and 2 calculate the horizontal and vertical input, 1 and 3 apply them.
            static void CalculateSubtree(RectTransform* rect, int32_t pass);
            static void ControlSubtree(RectTransform* rect, int32_t pass);

            void Rebuild(CanvasUpdateStage executing);
            Transform* GetTransform() { return m_Target.Get(); }
            bool IsDestroyed() { return !LudexEngine::Object::op_Implicit(m_Target.Get()); }
            void OnLayoutRebuildDone() { ReleaseToPool(this); }
            void OnGraphicRebuildDone() {}
            int32_t GetHashCodeImpl() { return m_TargetHash; }
            bool EqualsImpl(System::Object* obj);
            System::String* Describe();
            System::String* ToStringImpl() { return Describe(); }
        };

        struct LayoutPropertySelector : System::MulticastDelegate
        {
            float Invoke(ILayoutElement* element) { return ostrel::InvokeDelegate<float>(this, element); }
            OSTREL_DELEGATE_ASYNC
        };

        // Resolution of the sizes the layout elements of a rect report.
        struct LayoutUtility : System::Object
        {
            static inline Ref<LayoutPropertySelector> s_MinWidth;
            static inline Ref<LayoutPropertySelector> s_PreferredWidth;
            static inline Ref<LayoutPropertySelector> s_FlexibleWidth;
            static inline Ref<LayoutPropertySelector> s_MinHeight;
            static inline Ref<LayoutPropertySelector> s_PreferredHeight;
            static inline Ref<LayoutPropertySelector> s_FlexibleHeight;

            enum : int32_t
            {
                kMinWidth = 0,
                kPreferredWidth = 1,
                kFlexibleWidth = 2,
                kMinHeight = 3,
                kPreferredHeight = 4,
                kFlexibleHeight = 5,
            };

            static void _cctor();
            // The cached selector of one size (k... above); made on first use.
            static LayoutPropertySelector* SelectorOf(int32_t which);
            static float GetMinSize(RectTransform* rect, int32_t axis);
            static float GetPreferredSize(RectTransform* rect, int32_t axis);
            static float GetFlexibleSize(RectTransform* rect, int32_t axis);
            static float GetMinWidth(RectTransform* rect);
            static float GetPreferredWidth(RectTransform* rect);
            static float GetFlexibleWidth(RectTransform* rect);
            static float GetMinHeight(RectTransform* rect);
            static float GetPreferredHeight(RectTransform* rect);
            static float GetFlexibleHeight(RectTransform* rect);
            // The value of the highest priority that has an opinion; at equal priority the largest.
            static float GetLayoutProperty(RectTransform* rect, LayoutPropertySelector* property, float defaultValue,
                ILayoutElement** source);
            static float GetLayoutProperty(RectTransform* rect, LayoutPropertySelector* property, float defaultValue)
            {
                ILayoutElement* source = nullptr;
                return GetLayoutProperty(rect, property, defaultValue, &source);
            }

            static float SelectMinWidth(ILayoutElement* e) { return e->GetMinWidth(); }
            static float SelectPreferredWidth(ILayoutElement* e) { return e->GetPreferredWidth(); }
            static float SelectFlexibleWidth(ILayoutElement* e) { return e->GetFlexibleWidth(); }
            static float SelectMinHeight(ILayoutElement* e) { return e->GetMinHeight(); }
            static float SelectPreferredHeight(ILayoutElement* e) { return e->GetPreferredHeight(); }
            static float SelectFlexibleHeight(ILayoutElement* e) { return e->GetFlexibleHeight(); }
        };

        // Sizes set by the author for its object's layout, at priority 1 by default.
        struct LayoutElement : EventSystems::UiBehaviour
        {
            bool m_IgnoreLayout;
            float m_MinWidth;
            float m_MinHeight;
            float m_PreferredWidth;
            float m_PreferredHeight;
            float m_FlexibleWidth;
            float m_FlexibleHeight;
            int32_t m_LayoutPriority;

            void _ctor();
            OSTREL_DISPATCH(GetIgnoreLayout) bool GetIgnoreLayoutImpl() { return m_IgnoreLayout; }
            OSTREL_DISPATCH(SetIgnoreLayout) void SetIgnoreLayoutImpl(bool value);
            OSTREL_DISPATCH(CalculateHorizontalInput) void CalculateHorizontalInputImpl() {}
            OSTREL_DISPATCH(CalculateVerticalInput) void CalculateVerticalInputImpl() {}
            OSTREL_DISPATCH(GetMinWidth) float GetMinWidthImpl() { return m_MinWidth; }
            OSTREL_DISPATCH(SetMinWidth) void SetMinWidthImpl(float value);
            OSTREL_DISPATCH(GetMinHeight) float GetMinHeightImpl() { return m_MinHeight; }
            OSTREL_DISPATCH(SetMinHeight) void SetMinHeightImpl(float value);
            OSTREL_DISPATCH(GetPreferredWidth) float GetPreferredWidthImpl() { return m_PreferredWidth; }
            OSTREL_DISPATCH(SetPreferredWidth) void SetPreferredWidthImpl(float value);
            OSTREL_DISPATCH(GetPreferredHeight) float GetPreferredHeightImpl() { return m_PreferredHeight; }
            OSTREL_DISPATCH(SetPreferredHeight) void SetPreferredHeightImpl(float value);
            OSTREL_DISPATCH(GetFlexibleWidth) float GetFlexibleWidthImpl() { return m_FlexibleWidth; }
            OSTREL_DISPATCH(SetFlexibleWidth) void SetFlexibleWidthImpl(float value);
            OSTREL_DISPATCH(GetFlexibleHeight) float GetFlexibleHeightImpl() { return m_FlexibleHeight; }
            OSTREL_DISPATCH(SetFlexibleHeight) void SetFlexibleHeightImpl(float value);
            OSTREL_DISPATCH(GetLayoutPriority) int32_t GetLayoutPriorityImpl() { return m_LayoutPriority; }
            OSTREL_DISPATCH(SetLayoutPriority) void SetLayoutPriorityImpl(int32_t value);

            void OnEnable() { SetDirty(); }
            void OnDisable() { SetDirty(); }
            void OnTransformParentChanged() { SetDirty(); }
            void OnDidApplyAnimationProperties() { SetDirty(); }
            void OnBeforeTransformParentChanged() { SetDirty(); }
            void SetDirty();
        };
    }
}
