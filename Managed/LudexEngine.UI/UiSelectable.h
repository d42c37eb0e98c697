// "LudexEngine.UI.dll", namespace LudexEngine.UI: the interactive controls. Selectable (its three
// input flags, the visual state shown by colour tint, sprite swap or animation triggers, navigation
// over the list of enabled selectables) with its value records, and the controls built on it:
// Button, Toggle and ToggleGroup, Slider and Scrollbar. Main thread only.
#pragma once

#include "Managed/LudexEngine.CoreModule/Events.h"
#include "Managed/LudexEngine.CoreModule/Sprite.h"
#include "Managed/LudexEngine.UI/UiGraphics.h"
#include "Managed/LudexEngine.UI/UiImage.h"

namespace LudexEngine
{
    namespace AnimationModule
    {
        // A forward declaration is enough here, because this header uses Animator just as a
        // returned pointer. Code that calls members on the result of get_animator needs the full
        // definition.
        struct Animator;
    }

    namespace UI
    {
        using EventSystems::AxisEventData;
        using EventSystems::BaseEventData;
        using EventSystems::MoveDirection;
        using EventSystems::PointerEventData;

        // Declared ahead because Navigation holds references to Selectable, while Selectable holds
        // a Navigation by value. Navigation must therefore be complete before Selectable is
        // defined, and this line breaks the circle.
        struct Selectable;

        // How a selectable takes part in keyboard and gamepad navigation; a value record.
        struct Navigation
        {
            // Bit 1 allows left and right moves, bit 2 up and down moves.
            enum class Mode : int32_t
            {
                // The numbers work as bit flags. Automatic is 3, which is 1 | 2, so a test of the
                // Horizontal bit succeeds for both Horizontal and Automatic. Explicit is 4 and
                // sets neither direction bit (4 & 3 is 0), so it must be compared for by itself.
                // Renumbering breaks these tests.
                None = 0,
                Horizontal = 1,
                Vertical = 2,
                Automatic = 3,
                Explicit = 4,
            };

            Mode m_Mode;
            // The four neighbours are stored whatever the mode is. Setting one does not switch
            // m_Mode to Explicit, and leaving Explicit does not clear them.
            Ref<Selectable> m_SelectOnUp;
            Ref<Selectable> m_SelectOnDown;
            Ref<Selectable> m_SelectOnLeft;
            Ref<Selectable> m_SelectOnRight;

            Mode get_mode() { return m_Mode; }
            void set_mode(Mode value) { m_Mode = value; }
            Selectable* get_selectOnUp() { return m_SelectOnUp; }
            void set_selectOnUp(Selectable* value) { m_SelectOnUp = value; }
            Selectable* get_selectOnDown() { return m_SelectOnDown; }
            void set_selectOnDown(Selectable* value) { m_SelectOnDown = value; }
            Selectable* get_selectOnLeft() { return m_SelectOnLeft; }
            void set_selectOnLeft(Selectable* value) { m_SelectOnLeft = value; }
            Selectable* get_selectOnRight() { return m_SelectOnRight; }
            void set_selectOnRight(Selectable* value) { m_SelectOnRight = value; }
            static Navigation get_defaultNavigation();
            // Modes equal and the neighbours equal as engine objects.
            bool Equals(Navigation other);
        };

        // The colours of the colour tint; a value record.
        struct ColorBlock
        {
            Color m_NormalColor;
            Color m_HighlightedColor;
            Color m_PressedColor;
            Color m_SelectedColor;
            Color m_DisabledColor;
            float m_ColorMultiplier;
            float m_FadeDuration;

            Color get_normalColor() { return m_NormalColor; }
            void set_normalColor(Color value) { m_NormalColor = value; }
            Color get_highlightedColor() { return m_HighlightedColor; }
            void set_highlightedColor(Color value) { m_HighlightedColor = value; }
            Color get_pressedColor() { return m_PressedColor; }
            void set_pressedColor(Color value) { m_PressedColor = value; }
            Color get_selectedColor() { return m_SelectedColor; }
            void set_selectedColor(Color value) { m_SelectedColor = value; }
            Color get_disabledColor() { return m_DisabledColor; }
            void set_disabledColor(Color value) { m_DisabledColor = value; }
            float get_colorMultiplier() { return m_ColorMultiplier; }
            // Neither the multiplier nor the fade duration is checked for range here; a zero or
            // negative value is stored as given.
            void set_colorMultiplier(float value) { m_ColorMultiplier = value; }
            float get_fadeDuration() { return m_FadeDuration; }
            void set_fadeDuration(float value) { m_FadeDuration = value; }
            static ColorBlock get_defaultColorBlock();
            // The colours under the engine's colour equality, multiplier and fade exactly.
            bool Equals(ColorBlock other);
            // Takes a boxed object, where the overload above takes the record itself. It forms a
            // pair with GetHashCodeImpl: blocks that compare equal have to yield equal hashes, so
            // a change to one method must be matched in the other.
            bool EqualsImpl(System::Object* obj);
            int32_t GetHashCodeImpl();
            // Both operators go through the typed Equals, so they give opposite answers for the
            // same pair and follow its colour comparison.
            static bool op_Equality(ColorBlock a, ColorBlock b) { return a.Equals(b); }
            static bool op_Inequality(ColorBlock a, ColorBlock b) { return !a.Equals(b); }
        };

        // The sprites of the sprite swap; a value record.
        struct SpriteState
        {
            // Four sprites serve five selection states: SelectionState::Normal has no slot in this
            // record.
            Ref<Sprite> m_HighlightedSprite;
            Ref<Sprite> m_PressedSprite;
            Ref<Sprite> m_SelectedSprite;
            Ref<Sprite> m_DisabledSprite;

            Sprite* get_highlightedSprite() { return m_HighlightedSprite; }
            void set_highlightedSprite(Sprite* value) { m_HighlightedSprite = value; }
            Sprite* get_pressedSprite() { return m_PressedSprite; }
            void set_pressedSprite(Sprite* value) { m_PressedSprite = value; }
            Sprite* get_selectedSprite() { return m_SelectedSprite; }
            void set_selectedSprite(Sprite* value) { m_SelectedSprite = value; }
            Sprite* get_disabledSprite() { return m_DisabledSprite; }
            void set_disabledSprite(Sprite* value) { m_DisabledSprite = value; }
            bool Equals(SpriteState other);
        };

        // The animator trigger names of the animation transition.
        struct AnimationTriggers : System::Object
        {
            // One name for each value of SelectionState, in the order of that enum. Because this
            // type is an object and not a value record, code that gets it from a selectable edits
            // the selectable's own names in place, without passing through set_animationTriggers.
            Ref<System::String> m_NormalTrigger;
            Ref<System::String> m_HighlightedTrigger;
            Ref<System::String> m_PressedTrigger;
            Ref<System::String> m_SelectedTrigger;
            Ref<System::String> m_DisabledTrigger;

            void _ctor();
            System::String* get_normalTrigger() { return m_NormalTrigger; }
            void set_normalTrigger(System::String* value) { m_NormalTrigger = value; }
            System::String* get_highlightedTrigger() { return m_HighlightedTrigger; }
            void set_highlightedTrigger(System::String* value) { m_HighlightedTrigger = value; }
            System::String* get_pressedTrigger() { return m_PressedTrigger; }
            void set_pressedTrigger(System::String* value) { m_PressedTrigger = value; }
            System::String* get_selectedTrigger() { return m_SelectedTrigger; }
            void set_selectedTrigger(System::String* value) { m_SelectedTrigger = value; }
            System::String* get_disabledTrigger() { return m_DisabledTrigger; }
            void set_disabledTrigger(System::String* value) { m_DisabledTrigger = value; }
        };

        // The change-detecting setters of the controls' properties: true when the field changed.
        struct SetPropertyUtility : System::Object
        {
            // Exact comparison of the four components.
            static bool SetColor(Color& current, Color value);
            // Writes the field and returns true when the value differs; otherwise leaves the field
            // alone and returns false, so a caller can skip its refresh. With a float field at
            // 0.5, passing 0.5 gives false, and passing 0.7 stores it and gives true. A float NaN
            // is unequal even to itself, so setting it reports a change every time.
            template<typename T>
            static bool SetStruct(T& current, T value)
            {
                // Decided at compile time for each T. Navigation, ColorBlock and SpriteState have
                // an Equals but no operator==, so the other branch would not compile for them;
                // enums, bool and float take that other branch.
                if constexpr (requires { current.Equals(value); })
                {
                    // Equality follows the type's own rule. When that rule calls two records
                    // equal, the stored one is kept, even if the new one is not identical bit for
                    // bit.
                    if (current.Equals(value))
                        return false;
                }
                else if (current == value)
                    return false;
                current = value;
                return true;
            }
            // The reference counterpart of SetStruct. T must be a complete type where this is
            // used, since the base class test below needs its definition.
            template<typename T>
            static bool SetClass(Ref<T>& current, T* value)
            {
                T* old = current.Get();
                // Null to null is no change. If just the old reference is null, the comparison
                // block is skipped and the new value is stored. That order also keeps Equals from
                // being called on a null object.
                if (old == nullptr && value == nullptr)
                    return false;
                if (old != nullptr)
                {
                    // Engine objects are compared by the engine's own operator and other objects
                    // by Equals. When the old reference is set and the new value is null, that
                    // comparison decides whether this counts as a change.
                    if constexpr (std::is_base_of_v<LudexEngine::Object, T>)
                    {
                        if (LudexEngine::Object::op_Equality(old, value))
                            return false;
                    }
                    else if (static_cast<System::Object*>(old)->Equals(value))
                        return false;
                }
                current = value;
                return true;
            }
        };

        // Input handlers and property setters change the flags and settings,
        // get_currentSelectionState reduces them to one state, and DoStateTransition shows that
        // state. StartColorTween, DoSpriteSwap and TriggerAnimation correspond to the three
        // visible transitions. Code that writes a flag or field directly has to start a transition
        // itself, or the visuals stay on the former state.
        struct Selectable : EventSystems::UiBehaviour
        {
            enum class Transition : int32_t
            {
                None = 0,
                ColorTint = 1,
                SpriteSwap = 2,
                Animation = 3,
            };
            // The three input flags are independent and can all be true at once, while one state
            // is shown at a time. The choice between them belongs in get_currentSelectionState and
            // does not follow from these numbers.
            enum class SelectionState : int32_t
            {
                Normal = 0,
                Highlighted = 1,
                Pressed = 2,
                Selected = 3,
                Disabled = 4,
            };

            // One list shared by all selectables in the process. The array is read together with
            // s_SelectableCount, which says how many entries are in use; do not take the array's
            // length for that count.
            static inline Ref<ostrel::Array<Ref<Selectable>>> s_Selectables;
            static inline int32_t s_SelectableCount;
            // Works with m_PendingRemoval on the single entries: the flag here concerns the list
            // as a whole, the other one selectable. CompactSelectables is the step that tidies the
            // list.
            static inline bool s_SelectablesDirty;

            Navigation m_Navigation;
            Transition m_Transition;
            ColorBlock m_Colors;
            SpriteState m_SpriteState;
            Ref<AnimationTriggers> m_AnimationTriggers;
            // The control's own switch. m_GroupsAllowInteraction holds the separate verdict of the
            // canvas groups, so a group that blocks input and later allows it again does not
            // overwrite what was set here.
            bool m_Interactable;
            Ref<Graphic> m_TargetGraphic;
            bool m_GroupsAllowInteraction;
            bool m_PendingRemoval;
            // The setters of these three flags store the value and start no transition. Call
            // EvaluateAndTransitionToSelectionState after changing them if the visuals should
            // follow.
            bool m_IsPointerInside;
            bool m_IsPointerDown;
            bool m_HasSelection;
            Ref<List<CanvasGroup*>> m_CanvasGroupCache;

            static void _cctor();
            void _ctor();

            static ostrel::Array<Ref<Selectable>>* get_allSelectablesArray();
            // Returns the counter as it stands, without calling CompactSelectables first.
            static int32_t get_allSelectableCount() { return s_SelectableCount; }
            static List<Selectable*>* get_allSelectables();
            // The caller supplies the array and gets a count back, so no new array is needed for
            // each query. Read the array up to that count, since entries beyond it may be left
            // from earlier use.
            static int32_t AllSelectablesNoAlloc(ostrel::Array<Ref<Selectable>>* selectables);
            static void CompactSelectables();

            // Returns a copy, as do get_colors and get_spriteState. Editing the copy leaves the
            // control unchanged until it is handed back through the matching setter.
            Navigation get_navigation() { return m_Navigation; }
            void set_navigation(Navigation value);
            Transition get_transition() { return m_Transition; }
            void set_transition(Transition value);
            ColorBlock get_colors() { return m_Colors; }
            void set_colors(ColorBlock value);
            SpriteState get_spriteState() { return m_SpriteState; }
            void set_spriteState(SpriteState value);
            AnimationTriggers* get_animationTriggers() { return m_AnimationTriggers; }
            void set_animationTriggers(AnimationTriggers* value);
            Graphic* get_targetGraphic() { return m_TargetGraphic; }
            void set_targetGraphic(Graphic* value);
            bool get_interactable() { return m_Interactable; }
            void set_interactable(bool value);
            Image* get_image();
            // There is no separate image field: the image shares m_TargetGraphic. This writes the
            // field directly, so it makes no change test and starts no transition, and a graphic
            // of another kind that was stored there is replaced.
            void set_image(Image* value) { m_TargetGraphic = value; }
            AnimationModule::Animator* get_animator();
            bool get_isPointerInside() { return m_IsPointerInside; }
            void set_isPointerInside(bool value) { m_IsPointerInside = value; }
            bool get_isPointerDown() { return m_IsPointerDown; }
            void set_isPointerDown(bool value) { m_IsPointerDown = value; }
            bool get_hasSelection() { return m_HasSelection; }
            void set_hasSelection(bool value) { m_HasSelection = value; }

            // Both switches must be on. With m_Interactable true and the groups' verdict false
            // this gives false, although get_interactable still returns true. Ask this method, not
            // the property, whether the control may respond.
            OSTREL_DISPATCH(IsInteractable) bool IsInteractableImpl()
            {
                return m_GroupsAllowInteraction && m_Interactable;
            }
            SelectionState get_currentSelectionState();
            bool IsHighlighted();
            bool IsPressed();

            OSTREL_DISPATCH(InstantClearState) void InstantClearStateImpl();
            OSTREL_DISPATCH(DoStateTransition) void DoStateTransitionImpl(SelectionState state, bool instant);
            OSTREL_DISPATCH(FindSelectableOnLeft) Selectable* FindSelectableOnLeftImpl();
            OSTREL_DISPATCH(FindSelectableOnRight) Selectable* FindSelectableOnRightImpl();
            OSTREL_DISPATCH(FindSelectableOnUp) Selectable* FindSelectableOnUpImpl();
            OSTREL_DISPATCH(FindSelectableOnDown) Selectable* FindSelectableOnDownImpl();
            Selectable* FindSelectable(Vector3 dir);
            static Vector3 GetPointOnRectEdge(RectTransform* rect, Vector2 dir);
            void Navigate(AxisEventData* eventData, Selectable* sel);

            void EvaluateAndTransitionToSelectionState();
            // Replays the current state without comparing it to the last one shown. That is needed
            // because a new colour or sprite has to appear even when the state itself has not
            // changed. Passing false for instant leaves room for a fade.
            void OnSetProperty() { DoStateTransition(get_currentSelectionState(), false); }
            void StartColorTween(Color targetColor, bool instant);
            void DoSpriteSwap(Sprite* newSprite);
            void TriggerAnimation(System::String* triggername);

            void OnMove(AxisEventData* eventData);
            void OnPointerDown(PointerEventData* eventData);
            void OnPointerUp(PointerEventData* eventData);
            void OnPointerEnter(PointerEventData* eventData);
            void OnPointerExit(PointerEventData* eventData);
            void OnSelect(BaseEventData* eventData);
            void OnDeselect(BaseEventData* eventData);
            void Select();

            void Awake();
            void OnEnable();
            void OnDisable();
            // A new parent can bring a different set of canvas groups above the control, so the
            // same check runs as when a group itself changes.
            void OnTransformParentChanged() { OnCanvasGroupChanged(); }
            void OnCanvasGroupChanged();
            // Animation writes the serialized fields without going through the setters, so the
            // refresh that a setter would start has to be started here.
            void OnDidApplyAnimationProperties() { OnSetProperty(); }
        };

        struct Button : Selectable
        {
            // The click event; adds nothing to the engine's event.
            struct ButtonClickedEvent : Events::LudexEvent
            {
                void _ctor() { Events::LudexEvent::_ctor(); }
            };

            Ref<ButtonClickedEvent> m_OnClick;

            void _ctor();
            ButtonClickedEvent* get_onClick() { return m_OnClick; }
            // Swaps the event object itself. Listeners registered on the former event stay with
            // that object and are not called through the new one.
            void set_onClick(ButtonClickedEvent* value) { m_OnClick = value; }
            void Press();
            void OnPointerClick(PointerEventData* eventData);
            void OnSubmit(BaseEventData* eventData);
            // A coroutine, so its body can run on after OnSubmit has returned; the button may have
            // changed state by the time it resumes.
            ostrel::Coroutine OnFinishSubmit();
        };

        // Toggle refers to its group and the group lists its toggles, so one of the two has to be
        // declared ahead.
        struct ToggleGroup;

        // The toggle's event, with the new on state; adds nothing to the engine's one-argument event.
        struct ToggleEvent : Events::Generic::LudexEvent<bool>
        {
            // LudexEvent here is the base class's own name, found by inheritance, so the bool
            // argument need not be repeated. The call is explicit because _ctor methods are not
            // chained by the language.
            void _ctor() { LudexEvent::_ctor(); }
        };

        struct Toggle : Selectable
        {
            enum class ToggleTransition : int32_t
            {
                None = 0,
                Fade = 1,
            };

            // This field, graphic and onValueChanged are set directly, with no setter between.
            // Assigning a new graphic therefore does not run PlayEffect; the new graphic shows the
            // on or off state when that next runs.
            ToggleTransition toggleTransition;
            Ref<Graphic> graphic;
            Ref<ToggleGroup> m_Group;
            Ref<ToggleEvent> onValueChanged;
            bool m_IsOn;

            void _ctor();
            ToggleGroup* get_group() { return m_Group; }
            void set_group(ToggleGroup* value);
            bool get_isOn() { return m_IsOn; }
            // Both ways of setting the state lead to Set and differ just in the callback flag. Use
            // SetIsOnWithoutNotify when a listener itself updates the toggle, so that the change
            // does not call it again.
            void set_isOn(bool value) { Set(value, true); }
            void SetIsOnWithoutNotify(bool value) { Set(value, false); }
            void Set(bool value, bool sendCallback);
            void PlayEffect(bool instant);
            void SetToggleGroup(ToggleGroup* newGroup, bool setMemberValue);
            void InternalToggle();
            void OnPointerClick(PointerEventData* eventData);
            void OnSubmit(BaseEventData* eventData);

            // The toggle takes part in canvas rebuilds but has nothing to do at any stage, hence
            // the unnamed parameter and the three empty bodies.
            void Rebuild(CanvasUpdateStage) {}
            void OnLayoutRebuildDone() {}
            void OnGraphicRebuildDone() {}
            Transform* GetTransform() { return get_transform(); }

            // Shows the initial on or off state at once; a fade at this point would make the
            // checkmark appear to change when nothing was toggled.
            void Start() { PlayEffect(true); }
            void OnEnable();
            void OnDisable();
            void OnDestroy();
            void OnDidApplyAnimationProperties();
        };

        // A walk over a group's registered toggles that yields those on when the walk reaches them.
        struct ActiveToggleEnumerator : System::Object
        {
            Ref<ToggleGroup> group;
            int32_t index;
            Ref<Toggle> current;

            void _ctor(ToggleGroup* owner)
            {
                group = owner;
                // -1 stands for the place before the first toggle, so a walk must call MoveNext
                // before it reads the current item.
                index = -1;
            }
            bool MoveNext();
            System::Object* get_Current();
            void Reset()
            {
                // Puts the walk back before the first toggle and drops the last one found, so that
                // get_Current does not keep handing out an item from the former walk.
                index = -1;
                current = nullptr;
            }
        };

        // The toggles of a group that are on, in list order, evaluated only while walked.
        struct ActiveToggleSequence : System::Object
        {
            // Holds the group and no list of results. Two walks over the same sequence can yield
            // different toggles if some were switched in between.
            Ref<ToggleGroup> group;

            void _ctor(ToggleGroup* owner) { group = owner; }
            System::Collections::IEnumerator* GetEnumerator();
        };

        struct ToggleGroup : EventSystems::UiBehaviour
        {
            bool m_AllowSwitchOff;
            Ref<List<Toggle*>> m_Toggles;

            // The list exists from construction on, so a toggle that registers finds it ready.
            void _ctor() { m_Toggles = ostrel::New<List<Toggle*>>(); }
            bool get_allowSwitchOff() { return m_AllowSwitchOff; }
            // Stores the rule without enforcing it: turning it off while no toggle is on does not
            // switch one on until EnsureValidState is called.
            void set_allowSwitchOff(bool value) { m_AllowSwitchOff = value; }
            void RegisterToggle(Toggle* toggle);
            void UnregisterToggle(Toggle* toggle);
            void NotifyToggleOn(Toggle* toggle, bool sendCallback);
            bool AnyTogglesOn();
            // The registered toggles that are on, in list order, tested as a walk reaches them.
            ActiveToggleSequence* ActiveToggles();
            void SetAllTogglesOff(bool sendCallback);
            void EnsureValidState();
            // The check waits for Start because the list made in the constructor is still empty
            // there, and there would be no toggle to check.
            void Start() { EnsureValidState(); }
        };

        // Shared by Slider and Scrollbar. The order carries meaning: values up to 1 are horizontal
        // and those above 1 vertical, which both get_axis methods rely on. Add or reorder values
        // with those methods and get_reverseValue in mind.
        enum class SliderDirection : int32_t
        {
            LeftToRight = 0,
            RightToLeft = 1,
            BottomToTop = 2,
            TopToBottom = 3,
        };

        // The slider's event, with the new value; adds nothing to the engine's one-argument event.
        struct SliderEvent : Events::Generic::LudexEvent<float>
        {
            void _ctor() { LudexEvent::_ctor(); }
        };

        struct Slider : Selectable
        {
            using Direction = SliderDirection;

            Ref<RectTransform> m_FillRect;
            Ref<RectTransform> m_HandleRect;
            Direction m_Direction;
            float m_MinValue;
            float m_MaxValue;
            bool m_WholeNumbers;
            float m_Value;
            Ref<SliderEvent> m_OnValueChanged;
            // From here to m_HandleContainerRect the fields are derived from m_FillRect and
            // m_HandleRect. They go stale when either rect is replaced, and UpdateCachedReferences
            // is the place to renew them.
            Ref<Image> m_FillImage;
            Ref<Transform> m_FillTransform;
            Ref<RectTransform> m_FillContainerRect;
            Ref<Transform> m_HandleTransform;
            Ref<RectTransform> m_HandleContainerRect;
            Vector2 m_Offset;

            void _ctor();
            RectTransform* get_fillRect() { return m_FillRect; }
            void set_fillRect(RectTransform* value);
            RectTransform* get_handleRect() { return m_HandleRect; }
            void set_handleRect(RectTransform* value);
            Direction get_direction() { return m_Direction; }
            void set_direction(Direction value);
            float get_minValue() { return m_MinValue; }
            void set_minValue(float value);
            float get_maxValue() { return m_MaxValue; }
            void set_maxValue(float value);
            bool get_wholeNumbers() { return m_WholeNumbers; }
            void set_wholeNumbers(bool value);
            // The value is read and written through overridable accessors, so a derived slider can
            // change what either does. Reading m_Value directly bypasses such an override.
            OSTREL_DISPATCH(get_value) float get_valueImpl();
            OSTREL_DISPATCH(set_value) void set_valueImpl(float value);
            void SetValueWithoutNotify(float value);
            float get_normalizedValue();
            void set_normalizedValue(float value);
            SliderEvent* get_onValueChanged() { return m_OnValueChanged; }
            void set_onValueChanged(SliderEvent* value) { m_OnValueChanged = value; }
            // Whole-number sliders step by 1 whatever the range; others step by a tenth of it.
            // From 0 to 50 the step is 5, or 1 with whole numbers on. Equal limits give a step of
            // 0, so a move by it changes nothing.
            float get_stepSize() { return m_WholeNumbers ? 1.0f : (m_MaxValue - m_MinValue) * 0.1f; }
            // Gives 0 for horizontal and 1 for vertical: RightToLeft is 1, not above 1, so it
            // yields 0, and BottomToTop is 2, so it yields 1.
            int32_t get_axis() { return int32_t(m_Direction) > 1 ? 1 : 0; }
            bool get_reverseValue()
            {
                // True for the two directions in which the value grows against the axis, that is
                // toward the left or toward the bottom.
                return m_Direction == Direction::RightToLeft || m_Direction == Direction::TopToBottom;
            }

            float ClampValue(float input);
            // Takes the raw input and the callback flag, so the notifying and the silent way of
            // setting a value can share one overridable method.
            OSTREL_DISPATCH(Set) void SetImpl(float input, bool sendCallback);
            void UpdateCachedReferences();
            void UpdateVisuals();
            bool MayDrag(PointerEventData* eventData);
            void UpdateDrag(PointerEventData* eventData, Camera* cam);
            void SetDirection(Direction direction, bool includeRectLayouts);

            void OnPointerDown(PointerEventData* eventData);
            void OnDrag(PointerEventData* eventData);
            // Cleared before the drag begins, so that the handle follows small movements at once
            // and does not wait for the pointer to pass the threshold. The event data must not be
            // null.
            void OnInitializePotentialDrag(PointerEventData* eventData) { eventData->dragThresholdEnabled = false; }
            void OnMove(AxisEventData* eventData);
            // These four replace the bodies inherited from Selectable. They are declared without
            // the dispatch macro because Selectable already introduces the names that callers use.
            Selectable* FindSelectableOnLeftImpl();
            Selectable* FindSelectableOnRightImpl();
            Selectable* FindSelectableOnUpImpl();
            Selectable* FindSelectableOnDownImpl();

            void Rebuild(CanvasUpdateStage) {}
            void OnLayoutRebuildDone() {}
            void OnGraphicRebuildDone() {}
            Transform* GetTransform() { return get_transform(); }

            void OnEnable();
            void OnDisable() { Selectable::OnDisable(); }
            void OnRectTransformDimensionsChange();
            void OnDidApplyAnimationProperties();
        };

        // The scrollbar's event, with the new value; adds nothing to the engine's one-argument event.
        struct ScrollEvent : Events::Generic::LudexEvent<float>
        {
            void _ctor() { LudexEvent::_ctor(); }
        };

        struct Scrollbar : Selectable
        {
            using Direction = SliderDirection;

            Ref<RectTransform> m_HandleRect;
            Direction m_Direction;
            float m_Value;
            float m_Size;
            // Values above 1 divide the bar into that many positions; 0 and 1 both mean that no
            // steps apply in get_stepSize.
            int32_t m_NumberOfSteps;
            Ref<ScrollEvent> m_OnValueChanged;
            Ref<RectTransform> m_ContainerRect;
            Vector2 m_Offset;
            Ref<System::Collections::IEnumerator> m_PointerDownRepeat;
            // Kept apart from the inherited m_IsPointerDown, which stays silent about dragging; a
            // held press and a drag need different handling.
            bool isPointerDownAndNotDragging;

            void _ctor();
            RectTransform* get_handleRect() { return m_HandleRect; }
            void set_handleRect(RectTransform* value);
            Direction get_direction() { return m_Direction; }
            void set_direction(Direction value);
            float get_value();
            // As on the toggle, both setters lead to one Set method and differ in whether
            // listeners are told.
            void set_value(float value) { Set(value, true); }
            void SetValueWithoutNotify(float value) { Set(value, false); }
            float get_size() { return m_Size; }
            void set_size(float value);
            int32_t get_numberOfSteps() { return m_NumberOfSteps; }
            void set_numberOfSteps(int32_t value);
            ScrollEvent* get_onValueChanged() { return m_OnValueChanged; }
            void set_onValueChanged(ScrollEvent* value) { m_OnValueChanged = value; }
            // With n steps there are n - 1 gaps between 0 and 1. Five steps give 1 / 4 = 0.25, so
            // the positions are 0, 0.25, 0.5, 0.75 and 1; two steps give 1. The test for more than
            // 1 also avoids dividing by zero at one step, where the default of 0.1 is used.
            float get_stepSize() { return m_NumberOfSteps > 1 ? 1.0f / float(m_NumberOfSteps - 1) : 0.1f; }
            int32_t get_axis() { return int32_t(m_Direction) > 1 ? 1 : 0; }
            bool get_reverseValue()
            {
                return m_Direction == Direction::RightToLeft || m_Direction == Direction::TopToBottom;
            }

            void Set(float input, bool sendCallback);
            void UpdateCachedReferences();
            void UpdateVisuals();
            bool MayDrag(PointerEventData* eventData);
            void UpdateDrag(PointerEventData* eventData);
            void DoUpdateDrag(Vector2 handleCorner, float remainingSize);
            void SetDirection(Direction direction, bool includeRectLayouts);
            // Runs as a coroutine over several frames, so the event data passed in must remain
            // valid while it runs, not just during the pointer call.
            ostrel::Coroutine ClickRepeat(PointerEventData* eventData);

            void OnBeginDrag(PointerEventData* eventData);
            void OnDrag(PointerEventData* eventData);
            void OnPointerDown(PointerEventData* eventData);
            void OnPointerUp(PointerEventData* eventData);
            void OnMove(AxisEventData* eventData);
            void OnInitializePotentialDrag(PointerEventData* eventData) { eventData->dragThresholdEnabled = false; }
            Selectable* FindSelectableOnLeftImpl();
            Selectable* FindSelectableOnRightImpl();
            Selectable* FindSelectableOnUpImpl();
            Selectable* FindSelectableOnDownImpl();

            void Rebuild(CanvasUpdateStage) {}
            void OnLayoutRebuildDone() {}
            void OnGraphicRebuildDone() {}
            Transform* GetTransform() { return get_transform(); }

            void OnEnable();
            // Adds nothing to the base behaviour, but the call must stay: this method hides
            // Selectable's, whose own disabling work would otherwise be skipped.
            void OnDisable() { Selectable::OnDisable(); }
            void OnRectTransformDimensionsChange();
        };
    }
}
