// The layout rebuilder, the resolution of reported sizes and the layout element component.
#include <climits>

#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/ScriptAttributes.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.UI/UiLayout.h"

namespace LudexEngine::UI
{
    namespace
    {
        // Rejects whatever op_Implicit reports as not live, which is a broader test than comparing
        // the pointer with null. The tree walks below run it before they touch a rect or its game
        // object.
        bool IsLiveRect(LudexEngine::Object* object)
        {
            return LudexEngine::Object::op_Implicit(object);
        }

        // A component that is not a Behaviour gives false here, because it has no enabled state to
        // ask for. StripInactiveBehaviours therefore tests the type separately, so that it can
        // keep such components.
        bool IsActiveBehaviour(System::Object* component)
        {
            auto* behaviour = ostrel::As<Behaviour>(component);
            return behaviour != nullptr && behaviour->get_isActiveAndEnabled();
        }

        // Gives null when the parent is not a RectTransform, which is how the upward walk in
        // MarkForRebuild finds its end.
        RectTransform* ParentRect(RectTransform* rect)
        {
            return ostrel::As<RectTransform>(rect->GetParent());
        }

        // Even passes cast to ILayoutElement and odd passes to ILayoutController, with no check on
        // the cast. A caller must pair the pass number with a list that was fetched for that
        // interface: CalculateSubtree uses 0 and 2, ControlSubtree uses 1 and 3.
        void RunPass(Component* component, int32_t pass)
        {
            switch (pass)
            {
                case 0: ostrel::As<ILayoutElement>(component)->CalculateHorizontalInput(); break;
                case 1: ostrel::As<ILayoutController>(component)->ApplyHorizontalLayout(); break;
                case 2: ostrel::As<ILayoutElement>(component)->CalculateVerticalInput(); break;
                // Pass 3 lands here, and so would any number outside 0 to 2.
                default: ostrel::As<ILayoutController>(component)->ApplyVerticalLayout(); break;
            }
        }
    }

    // ---- rebuilder ----------------------------------------------------------------------------

    void LayoutRebuilder::Initialize(RectTransform* controller)
    {
        // The hash is taken once and stored next to the target, so later comparisons do not have
        // to call into the target again. A null controller gives hash 0, the same state that Clear
        // leaves.
        m_Target = controller;
        m_TargetHash = controller != nullptr ? static_cast<System::Object*>(controller)->GetHashCode() : 0;
    }

    // Drops the target so that an instance waiting in the pool does not keep a reference to a rect
    // it has finished with.
    void LayoutRebuilder::Clear()
    {
        m_Target = nullptr;
        m_TargetHash = 0;
    }

    // Equality rests on the hash alone: an object matches when its GetHashCode equals the hash
    // stored for the target. The type of the object is not looked at, and null never matches.
    bool LayoutRebuilder::EqualsImpl(System::Object* obj)
    {
        return obj != nullptr && obj->GetHashCode() == m_TargetHash;
    }

    System::String* LayoutRebuilder::Describe()
    {
        // A rebuilder without a target still yields a readable text, with "null" in place of the
        // name.
        System::String* target = m_Target.Get() != nullptr
            ? static_cast<System::Object*>(m_Target.Get())->ToString()
            : ostrel::NewString("null");
        return System::String::Concat(ostrel::NewString("(Layout Rebuilder for) "), target);
    }

    // Runs at the start of both GetFromPool and MarkForRebuild, so the handler is in place before
    // the first rebuild is queued. The static flag keeps it to one subscription however often
    // those are called.
    void LayoutRebuilder::EnsureSubscribed()
    {
        if (s_DrivenSubscribed)
            return;
        // Without this flag each call would add the handler once more, and a single event would
        // then run it several times.
        s_DrivenSubscribed = true;
        RectTransform::add_reapplyDrivenProperties(ostrel::NewDelegate<RectTransform::DrivenPropertiesCallback,
            &LayoutRebuilder::OnReapplyDrivenProperties>());
    }

    // The caller owns the returned rebuilder and must call Initialize before use, since a pooled
    // one was cleared on release. It goes back through ReleaseToPool.
    LayoutRebuilder* LayoutRebuilder::GetFromPool()
    {
        EnsureSubscribed();
        if (s_RebuilderPool.Get() == nullptr)
            s_RebuilderPool = ostrel::New<List<LayoutRebuilder*>>();
        const int32_t count = s_RebuilderPool->get_Count();
        if (count == 0)
            return ostrel::New<LayoutRebuilder>();
        // Taking the last entry means RemoveAt has no later entries to shift.
        LayoutRebuilder* rebuilder = s_RebuilderPool->get_Item(count - 1);
        s_RebuilderPool->RemoveAt(count - 1);
        return rebuilder;
    }

    void LayoutRebuilder::ReleaseToPool(LayoutRebuilder* rebuilder)
    {
        if (s_RebuilderPool.Get() == nullptr)
            s_RebuilderPool = ostrel::New<List<LayoutRebuilder*>>();
        // A linear search guards against a double release. If one instance were stored twice, two
        // later GetFromPool calls would hand it out to two users, and the second Initialize would
        // overwrite the first user's target.
        for (int32_t i = 0; i < s_RebuilderPool->get_Count(); ++i)
            if (s_RebuilderPool->get_Item(i) == rebuilder)
            {
                Debug::LogError(
                    ostrel::NewString("Internal error. Trying to release a layout rebuilder that is already pooled."));
                return;
            }
        // Clearing comes after the duplicate check, so a refused release leaves the rebuilder as
        // it was.
        rebuilder->Clear();
        s_RebuilderPool->Add(rebuilder);
    }

    // Edits the list in place. Components that are not Behaviours stay, as they cannot be
    // disabled; Behaviours stay only while active and enabled.
    void LayoutRebuilder::StripInactiveBehaviours(List<Component*>* components)
    {
        // Walks backwards because RemoveAt shifts the later entries down. A forward loop would
        // skip the entry that follows each removed one.
        for (int32_t i = components->get_Count() - 1; i >= 0; --i)
        {
            Component* component = components->get_Item(i);
            if (ostrel::As<Behaviour>(component) != nullptr && !IsActiveBehaviour(component))
                components->RemoveAt(i);
        }
    }

    // Counts active Behaviours only, so a controller that is not a Behaviour does not make this
    // true, although ControlSubtree would still run it.
    bool LayoutRebuilder::HasActiveController(RectTransform* rect)
    {
        PooledList<Component*> controllers;
        rect->GetComponents(ostrel::TypeObjectOf<ILayoutController>(), controllers.list);
        for (int32_t i = 0; i < controllers.list->get_Count(); ++i)
            if (IsActiveBehaviour(controllers.list->get_Item(i)))
                return true;
        return false;
    }

    // Finds the topmost rect whose layout the change can affect and queues that one, so that one
    // rebuild covers the whole chain of groups. For example, if C sits in group B and B sits in
    // group A, marking C queues A.
    void LayoutRebuilder::MarkForRebuild(RectTransform* rect)
    {
        EnsureSubscribed();
        if (!IsLiveRect(rect) || !IsLiveRect(rect->get_gameObject()))
            return;
        PooledList<Component*> groups;
        RectTransform* root = rect;
        // Each step needs a live parent rect with a live game object. The walk ends at the first
        // parent that fails this or has no active layout group.
        for (RectTransform* parent = ParentRect(rect); IsLiveRect(parent) && IsLiveRect(parent->get_gameObject());
             parent = ParentRect(parent))
        {
            parent->GetComponents(ostrel::TypeObjectOf<ILayoutGroup>(), groups.list);
            bool anyActive = false;
            // The loop stops as soon as one active group is found, since one is enough to let the
            // walk go on.
            for (int32_t i = 0; i < groups.list->get_Count() && !anyActive; ++i)
                anyActive = IsActiveBehaviour(groups.list->get_Item(i));
            // The chain of groups must be unbroken. With C inside plain rect B inside group A, the
            // walk stops at B and never looks at A.
            if (!anyActive)
                break;
            root = parent;
        }
        // When no parent group was found and the rect has no active controller of its own, nothing
        // would place or size anything, so no rebuild is queued.
        if (root == rect && !HasActiveController(rect))
            return;
        QueueLayoutRoot(root);
    }

    // Takes a rebuilder from the pool and offers it to the registry. If the registry accepts, the
    // rebuilder must stay out of the pool while it is queued.
    void LayoutRebuilder::QueueLayoutRoot(RectTransform* root)
    {
        if (root == nullptr)
            return;
        LayoutRebuilder* rebuilder = GetFromPool();
        rebuilder->Initialize(root);
        // On refusal nobody else holds the rebuilder, so it is returned here at once rather than
        // lost to the pool.
        if (!CanvasUpdateRegistry::TryRegisterForLayoutRebuild(ostrel::As<ICanvasElement>(rebuilder)))
            ReleaseToPool(rebuilder);
    }

    // Runs all four passes before returning, without going through CanvasUpdateRegistry. It starts
    // at exactly the rect it is given and does not look for a higher root as MarkForRebuild does.
    void LayoutRebuilder::ForceRebuildImmediate(RectTransform* layoutRoot)
    {
        LayoutRebuilder* rebuilder = GetFromPool();
        rebuilder->Initialize(layoutRoot);
        rebuilder->Rebuild(CanvasUpdateStage::Layout);
        ReleaseToPool(rebuilder);
    }

    // Does its work in the Layout stage and ignores calls for other stages. Both horizontal passes
    // finish before the vertical ones start, because a height may depend on the width just set, as
    // with wrapped text. Within an axis, sizes are gathered before they are applied.
    void LayoutRebuilder::Rebuild(CanvasUpdateStage executing)
    {
        if (executing != CanvasUpdateStage::Layout)
            return;
        RectTransform* target = m_Target;
        CalculateSubtree(target, 0);
        ControlSubtree(target, 1);
        CalculateSubtree(target, 2);
        ControlSubtree(target, 3);
    }

    // Works from the leaves up: children are calculated before the elements on this rect, so a
    // group can add up sizes its children have already refreshed.
    void LayoutRebuilder::CalculateSubtree(RectTransform* rect, int32_t pass)
    {
        // Also ends the walk for a child that is not a RectTransform, as the failed cast below
        // passes null.
        if (!IsLiveRect(rect))
            return;
        PooledList<Component*> elements;
        rect->GetComponents(ostrel::TypeObjectOf<ILayoutElement>(), elements.list);
        StripInactiveBehaviours(elements.list);
        if (elements.list->get_Count() == 0)
        {
            // With no active element on the rect, the walk goes on only if a layout group is
            // present. This list is not stripped, so a disabled group still lets its children be
            // calculated.
            PooledList<Component*> groups;
            rect->GetComponents(ostrel::TypeObjectOf<ILayoutGroup>(), groups.list);
            if (groups.list->get_Count() == 0)
                return;
        }
        const int32_t children = rect->get_childCount();
        for (int32_t i = 0; i < children; ++i)
            CalculateSubtree(ostrel::As<RectTransform>(rect->GetChild(i)), pass);
        // The list was filled before the recursion and is read after it, which is why each level
        // holds a pooled list of its own.
        for (int32_t i = 0; i < elements.list->get_Count(); ++i)
            RunPass(elements.list->get_Item(i), pass);
    }

    // Works from the root down, the reverse of CalculateSubtree: a rect must have its own size
    // before its children can be placed inside it. A rect without a usable controller ends the
    // walk for its whole branch.
    void LayoutRebuilder::ControlSubtree(RectTransform* rect, int32_t pass)
    {
        if (!IsLiveRect(rect))
            return;
        PooledList<Component*> controllers;
        rect->GetComponents(ostrel::TypeObjectOf<ILayoutController>(), controllers.list);
        StripInactiveBehaviours(controllers.list);
        if (controllers.list->get_Count() == 0)
            return;
        // Self controllers first, so a fitter sizes the rect before a group places children in it.
        for (int32_t i = 0; i < controllers.list->get_Count(); ++i)
            if (ostrel::As<ILayoutSelfController>(controllers.list->get_Item(i)) != nullptr)
                RunPass(controllers.list->get_Item(i), pass);
        // The second loop takes exactly the controllers the first one left out, so each runs once
        // per pass.
        for (int32_t i = 0; i < controllers.list->get_Count(); ++i)
            if (ostrel::As<ILayoutSelfController>(controllers.list->get_Item(i)) == nullptr)
                RunPass(controllers.list->get_Item(i), pass);
        const int32_t children = rect->get_childCount();
        for (int32_t i = 0; i < children; ++i)
            ControlSubtree(ostrel::As<RectTransform>(rect->GetChild(i)), pass);
    }

    // ---- utility ------------------------------------------------------------------------------

    void LayoutUtility::_cctor()
    {
        // Each delegate is made once and then reused, so reading a layout property does not
        // allocate a new one every time.
        s_MinWidth = ostrel::NewDelegate<LayoutPropertySelector, &LayoutUtility::SelectMinWidth>();
        s_PreferredWidth = ostrel::NewDelegate<LayoutPropertySelector, &LayoutUtility::SelectPreferredWidth>();
        s_FlexibleWidth = ostrel::NewDelegate<LayoutPropertySelector, &LayoutUtility::SelectFlexibleWidth>();
        s_MinHeight = ostrel::NewDelegate<LayoutPropertySelector, &LayoutUtility::SelectMinHeight>();
        s_PreferredHeight = ostrel::NewDelegate<LayoutPropertySelector, &LayoutUtility::SelectPreferredHeight>();
        s_FlexibleHeight = ostrel::NewDelegate<LayoutPropertySelector, &LayoutUtility::SelectFlexibleHeight>();
    }

    LayoutPropertySelector* LayoutUtility::SelectorOf(int32_t which)
    {
        // Covers a call that arrives before the static constructor has run. Testing one field is
        // enough, because _cctor fills all six together.
        if (s_MinWidth.Get() == nullptr)
            _cctor();
        switch (which)
        {
            case kMinWidth: return s_MinWidth;
            case kPreferredWidth: return s_PreferredWidth;
            case kFlexibleWidth: return s_FlexibleWidth;
            case kMinHeight: return s_MinHeight;
            case kPreferredHeight: return s_PreferredHeight;
            // kFlexibleHeight comes through the default, as does any value not listed above.
            default: return s_FlexibleHeight;
        }
    }

    // Axis 0 is horizontal and any other value is treated as vertical. The two methods below
    // follow the same rule.
    float LayoutUtility::GetMinSize(RectTransform* rect, int32_t axis)
    {
        return axis == 0 ? GetMinWidth(rect) : GetMinHeight(rect);
    }
    float LayoutUtility::GetPreferredSize(RectTransform* rect, int32_t axis)
    {
        return axis == 0 ? GetPreferredWidth(rect) : GetPreferredHeight(rect);
    }
    float LayoutUtility::GetFlexibleSize(RectTransform* rect, int32_t axis)
    {
        return axis == 0 ? GetFlexibleWidth(rect) : GetFlexibleHeight(rect);
    }
    float LayoutUtility::GetMinWidth(RectTransform* rect)
    {
        return GetLayoutProperty(rect, SelectorOf(kMinWidth), 0.0f);
    }
    // The preferred width is never reported below the minimum: a minimum of 120 with a preferred
    // width of 80 gives 120. The two values are resolved separately and may come from different
    // components.
    float LayoutUtility::GetPreferredWidth(RectTransform* rect)
    {
        const float minimum = GetLayoutProperty(rect, SelectorOf(kMinWidth), 0.0f);
        const float preferred = GetLayoutProperty(rect, SelectorOf(kPreferredWidth), 0.0f);
        return preferred > minimum ? preferred : minimum;
    }
    float LayoutUtility::GetFlexibleWidth(RectTransform* rect)
    {
        return GetLayoutProperty(rect, SelectorOf(kFlexibleWidth), 0.0f);
    }
    float LayoutUtility::GetMinHeight(RectTransform* rect)
    {
        return GetLayoutProperty(rect, SelectorOf(kMinHeight), 0.0f);
    }
    // Applies the same floor as GetPreferredWidth, using the two heights.
    float LayoutUtility::GetPreferredHeight(RectTransform* rect)
    {
        const float minimum = GetLayoutProperty(rect, SelectorOf(kMinHeight), 0.0f);
        const float preferred = GetLayoutProperty(rect, SelectorOf(kPreferredHeight), 0.0f);
        return preferred > minimum ? preferred : minimum;
    }
    float LayoutUtility::GetFlexibleHeight(RectTransform* rect)
    {
        return GetLayoutProperty(rect, SelectorOf(kFlexibleHeight), 0.0f);
    }

    // Picks one value from all layout elements on the rect. The highest priority wins, and among
    // equals the largest size. With 50 and 80 at priority 1, the result is 80; adding 30 at
    // priority 2 makes it 30. The winning element is written to source, which must not be null and
    // stays null when no element supplies a value.
    float LayoutUtility::GetLayoutProperty(RectTransform* rect, LayoutPropertySelector* property, float defaultValue,
        ILayoutElement** source)
    {
        *source = nullptr;
        // A rect that is not live gives 0, whatever defaultValue was passed.
        if (!IsLiveRect(rect))
            return 0.0f;
        float value = defaultValue;
        // Starts at the lowest possible value so that ordinary priorities, negative ones included,
        // can replace the default.
        int32_t bestPriority = INT32_MIN;
        PooledList<Component*> elements;
        rect->GetComponents(ostrel::TypeObjectOf<ILayoutElement>(), elements.list);
        for (int32_t i = 0; i < elements.list->get_Count(); ++i)
        {
            Component* component = elements.list->get_Item(i);
            if (ostrel::As<Behaviour>(component) != nullptr && !IsActiveBehaviour(component))
                continue;
            auto* element = ostrel::As<ILayoutElement>(component);
            const int32_t priority = element->GetLayoutPriority();
            if (priority < bestPriority)
                continue;
            const float size = property->Invoke(element);
            // A negative size means the element has no opinion. It is skipped before bestPriority
            // changes, so a high-priority element that leaves this property unset does not hide a
            // value from a lower one.
            if (size < 0.0f)
                continue;
            // A higher priority replaces the value even when its size is smaller; sizes are
            // compared only between equal priorities.
            if (priority > bestPriority)
            {
                value = size;
                bestPriority = priority;
                *source = element;
            }
            else if (size > value)
            {
                value = size;
                *source = element;
            }
        }
        return value;
    }

    // ---- layout element -----------------------------------------------------------------------

    void LayoutElement::_ctor()
    {
        // A new element sets none of its sizes: -1 is negative, so GetLayoutProperty passes over
        // it until a value of 0 or more is stored.
        m_MinWidth = -1.0f;
        m_MinHeight = -1.0f;
        m_PreferredWidth = -1.0f;
        m_PreferredHeight = -1.0f;
        m_FlexibleWidth = -1.0f;
        m_FlexibleHeight = -1.0f;
        m_LayoutPriority = 1;
    }

    namespace
    {
        // Reports whether the value changed, so that the setters below queue a rebuild only for a
        // real change. NaN is unequal to itself, so storing NaN counts as a change every time.
        template<typename T>
        bool SetStruct(T& field, T value)
        {
            if (field == value)
                return false;
            field = value;
            return true;
        }
    }

    void LayoutElement::SetIgnoreLayoutImpl(bool value)
    {
        if (SetStruct(m_IgnoreLayout, value))
            SetDirty();
    }
    void LayoutElement::SetMinWidthImpl(float value)
    {
        if (SetStruct(m_MinWidth, value))
            SetDirty();
    }
    void LayoutElement::SetMinHeightImpl(float value)
    {
        if (SetStruct(m_MinHeight, value))
            SetDirty();
    }
    void LayoutElement::SetPreferredWidthImpl(float value)
    {
        if (SetStruct(m_PreferredWidth, value))
            SetDirty();
    }
    void LayoutElement::SetPreferredHeightImpl(float value)
    {
        if (SetStruct(m_PreferredHeight, value))
            SetDirty();
    }
    void LayoutElement::SetFlexibleWidthImpl(float value)
    {
        if (SetStruct(m_FlexibleWidth, value))
            SetDirty();
    }
    void LayoutElement::SetFlexibleHeightImpl(float value)
    {
        if (SetStruct(m_FlexibleHeight, value))
            SetDirty();
    }
    // Changing the priority alone can change which component wins in GetLayoutProperty, so it
    // needs a rebuild just as a new size does.
    void LayoutElement::SetLayoutPriorityImpl(int32_t value)
    {
        if (SetStruct(m_LayoutPriority, value))
            SetDirty();
    }

    // An inactive element queues nothing, because the passes would strip it from their lists
    // anyway.
    void LayoutElement::SetDirty()
    {
        if (!IsActive())
            return;
        LayoutRebuilder::MarkForRebuild(ostrel::As<RectTransform>(get_transform()));
    }
}

// clang-format off
OSTREL_INTERFACE(LudexEngine::UI::ILayoutElement)
{
    OSTREL_ABSTRACTS(CalculateHorizontalInput, CalculateVerticalInput, GetMinWidth, GetPreferredWidth,
        GetFlexibleWidth, GetMinHeight, GetPreferredHeight, GetFlexibleHeight, GetLayoutPriority)
}

OSTREL_INTERFACE(LudexEngine::UI::ILayoutController)
{
    OSTREL_ABSTRACTS(ApplyHorizontalLayout, ApplyVerticalLayout)
}

// Adds no methods to ILayoutController. It exists as a mark that MarkForRebuild looks for on
// parents, to decide whether a change travels upward.
OSTREL_INTERFACE(LudexEngine::UI::ILayoutGroup)
{
    OSTREL_IMPLEMENTS(LudexEngine::UI::ILayoutController)
}

// Also a mark without methods of its own. ControlSubtree tests for it to run these controllers
// ahead of the others on the same rect.
OSTREL_INTERFACE(LudexEngine::UI::ILayoutSelfController)
{
    OSTREL_IMPLEMENTS(LudexEngine::UI::ILayoutController)
}

OSTREL_INTERFACE(LudexEngine::UI::ILayoutIgnorer)
{
    OSTREL_ABSTRACT(GetIgnoreLayout)
}

OSTREL_CLASS(LudexEngine::UI::LayoutRebuilder, System::Object)
{
    OSTREL_IMPLEMENTS(LudexEngine::UI::ICanvasElement)
    OSTREL_FIELD(s_RebuilderPool, Private | ReadOnly)
    OSTREL_FIELD(s_DrivenSubscribed, Private)
    OSTREL_FIELD(m_Target, Private)
    OSTREL_FIELD(m_TargetHash, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(Initialize, Clear, EnsureSubscribed, GetFromPool, ReleaseToPool, OnReapplyDrivenProperties, MarkForRebuild,
        ForceRebuildImmediate, QueueLayoutRoot, HasActiveController, StripInactiveBehaviours, CalculateSubtree,
        ControlSubtree, Rebuild, GetTransform, IsDestroyed, OnLayoutRebuildDone, OnGraphicRebuildDone, Describe)
    OSTREL_OVERRIDES(GetHashCode, Equals, ToString)
}

OSTREL_CLASS(LudexEngine::UI::LayoutPropertySelector, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

// Abstract and sealed together describe a static class, which can be neither created nor derived
// from.
OSTREL_CLASS(LudexEngine::UI::LayoutUtility, System::Object, Abstract | Sealed)
{
    OSTREL_FIELD(s_MinWidth, Private)
    OSTREL_FIELD(s_PreferredWidth, Private)
    OSTREL_FIELD(s_FlexibleWidth, Private)
    OSTREL_FIELD(s_MinHeight, Private)
    OSTREL_FIELD(s_PreferredHeight, Private)
    OSTREL_FIELD(s_FlexibleHeight, Private)
    OSTREL_CCTOR(_cctor)
    OSTREL_METHODS(GetMinSize, GetPreferredSize, GetFlexibleSize, GetMinWidth, GetPreferredWidth, GetFlexibleWidth,
        GetMinHeight, GetPreferredHeight, GetFlexibleHeight, SelectorOf, SelectMinWidth, SelectPreferredWidth, SelectFlexibleWidth,
        SelectMinHeight, SelectPreferredHeight, SelectFlexibleHeight)
    OSTREL_STATIC_OVERLOAD(GetLayoutProperty, float(LudexEngine::RectTransform*,
        LudexEngine::UI::LayoutPropertySelector*, float, LudexEngine::UI::ILayoutElement**))
    OSTREL_STATIC_OVERLOAD(GetLayoutProperty, float(LudexEngine::RectTransform*,
        LudexEngine::UI::LayoutPropertySelector*, float))
}

OSTREL_CLASS(LudexEngine::UI::LayoutElement, LudexEngine::EventSystems::UiBehaviour)
{
    // The required RectTransform is what lets SetDirty cast the transform and pass it on without a
    // check.
    OSTREL_ATTRIBUTE_INIT(LudexEngine::RequireComponent,
        attribute->m_Type0 = ostrel::TypeObjectOf<LudexEngine::RectTransform>())
    OSTREL_ATTRIBUTE(LudexEngine::ExecuteAlways)
    OSTREL_IMPLEMENTS(LudexEngine::UI::ILayoutElement)
    OSTREL_IMPLEMENTS(LudexEngine::UI::ILayoutIgnorer)
    OSTREL_FIELD(m_IgnoreLayout, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_MinWidth, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_MinHeight, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_PreferredWidth, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_PreferredHeight, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_FlexibleWidth, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_FlexibleHeight, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_LayoutPriority, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_CTOR()
    OSTREL_VIRTUALS(GetIgnoreLayout, SetIgnoreLayout, CalculateHorizontalInput, CalculateVerticalInput, GetMinWidth,
        SetMinWidth, GetMinHeight, SetMinHeight, GetPreferredWidth, SetPreferredWidth, GetPreferredHeight,
        SetPreferredHeight, GetFlexibleWidth, SetFlexibleWidth, GetFlexibleHeight, SetFlexibleHeight,
        GetLayoutPriority, SetLayoutPriority)
    OSTREL_METHODS(OnEnable, OnDisable, OnTransformParentChanged, OnDidApplyAnimationProperties,
        OnBeforeTransformParentChanged, SetDirty)
}
