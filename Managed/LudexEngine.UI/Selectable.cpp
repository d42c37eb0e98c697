/*
 * Keeps the interaction state of a UI control, shows it as a tint, a sprite or an animation
 * trigger, and finds the neighbour to move to in a direction. Event handlers change the pointer
 * and selection flags, get_currentSelectionState reduces those to one state, and DoStateTransition
 * applies it through the chosen transition. Enabled controls sit in a static array that
 * FindSelectable searches. OnDisable only marks an entry for removal, so code that reads the array
 * first compacts it when the dirty flag is set. The value records at the top hold the settings
 * that these steps read.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include "Managed/LudexEngine.AnimationModule/AnimationModule.h"
#include "Managed/LudexEngine.CoreModule/Mathf.h"
#include "Managed/LudexEngine.CoreModule/ScriptAttributes.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.UI/UiFormerKey.h"
#include "Managed/LudexEngine.UI/UiObsolete.h"
#include "Managed/LudexEngine.UI/UiSelectable.h"

namespace LudexEngine::UI
{
    namespace
    {
        // Asks the engine whether the object is usable; a plain null check is used below only
        // where that is enough.
        bool SelectableAlive(LudexEngine::Object* object)
        {
            return LudexEngine::Object::op_Implicit(object);
        }

        // Compares by the engine's equality operator instead of by raw pointer.
        bool SameEngineObject(LudexEngine::Object* a, LudexEngine::Object* b)
        {
            return LudexEngine::Object::op_Equality(a, b);
        }

        // Maps 0 to 255 channels onto 0 to 1, so 245 becomes about 0.961 and 128 about 0.502.
        Color SelectableColor(int r, int g, int b, int a)
        {
            return Color{float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, float(a) / 255.0f};
        }

        // A trigger name of the selectable's triggers; none when a script cleared the triggers.
        System::String* TriggerOf(AnimationTriggers* triggers, System::String* (AnimationTriggers::*get)())
        {
            return triggers != nullptr ? (triggers->*get)() : nullptr;
        }

        // The engine's colour equality: squared length of the difference below 1e-10.
        bool NearColor(Color a, Color b)
        {
            // The limit corresponds to a distance of about 0.00001 over all four channels. A
            // single 8-bit step in one channel is 1/255, whose square is about 0.000015, so
            // colours that differ by one such step still count as different.
            const float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b, da = a.a - b.a;
            return dr * dr + dg * dg + db * db + da * da < 9.99999944e-11f;
        }
    }

    // ---- value records ------------------------------------------------------------------------

    Navigation Navigation::get_defaultNavigation()
    {
        // Value initialisation leaves the four explicit targets empty; only the mode needs
        // setting.
        Navigation navigation{};
        navigation.m_Mode = Mode::Automatic;
        return navigation;
    }

    // The explicit targets are compared in every mode, so two records that differ only in a target
    // unused by their mode are still unequal.
    bool Navigation::Equals(Navigation other)
    {
        return m_Mode == other.m_Mode && SameEngineObject(m_SelectOnUp, other.m_SelectOnUp) &&
            SameEngineObject(m_SelectOnDown, other.m_SelectOnDown) &&
            SameEngineObject(m_SelectOnLeft, other.m_SelectOnLeft) &&
            SameEngineObject(m_SelectOnRight, other.m_SelectOnRight);
    }

    // Highlighted and selected share one tint, and disabled uses the pressed grey at about half
    // alpha.
    ColorBlock ColorBlock::get_defaultColorBlock()
    {
        ColorBlock block{};
        block.m_NormalColor = SelectableColor(255, 255, 255, 255);
        block.m_HighlightedColor = SelectableColor(245, 245, 245, 255);
        block.m_PressedColor = SelectableColor(200, 200, 200, 255);
        block.m_SelectedColor = SelectableColor(245, 245, 245, 255);
        block.m_DisabledColor = SelectableColor(200, 200, 200, 128);
        // Must not stay at the zero left by value initialisation, since DoStateTransitionImpl
        // multiplies each state's tint by it.
        block.m_ColorMultiplier = 1.0f;
        block.m_FadeDuration = 0.1f;
        return block;
    }

    // Colours match within the NearColor tolerance, while the multiplier and the fade duration
    // must be exactly equal.
    bool ColorBlock::Equals(ColorBlock other)
    {
        return NearColor(m_NormalColor, other.m_NormalColor) &&
            NearColor(m_HighlightedColor, other.m_HighlightedColor) &&
            NearColor(m_PressedColor, other.m_PressedColor) && NearColor(m_SelectedColor, other.m_SelectedColor) &&
            NearColor(m_DisabledColor, other.m_DisabledColor) && m_ColorMultiplier == other.m_ColorMultiplier &&
            m_FadeDuration == other.m_FadeDuration;
    }

    // The class must be exactly ColorBlock before unboxing, because Unbox reads the object's
    // contents as that type.
    bool ColorBlock::EqualsImpl(System::Object* obj)
    {
        if (obj == nullptr || obj->klass != ostrel::ClassOf<ColorBlock>())
            return false;
        return Equals(ostrel::Unbox<ColorBlock>(obj));
    }

    // Folds the 22 floats into one number in a fixed order, by multiplying by 31 and adding the
    // bits of each. Changing the order of the lists changes the hash.
    int32_t ColorBlock::GetHashCodeImpl()
    {
        // Unsigned, so that overflow wraps around as defined; the same arithmetic on a signed
        // integer would be undefined behaviour.
        uint32_t hash = 17;
        for (const Color& c : {m_NormalColor, m_HighlightedColor, m_PressedColor, m_SelectedColor, m_DisabledColor})
            for (float f : {c.r, c.g, c.b, c.a})
            {
                uint32_t bits;
                // Copies the raw bits, which avoids reading a float through an integer pointer.
                std::memcpy(&bits, &f, sizeof bits);
                hash = hash * 31u + bits;
            }
        for (float f : {m_ColorMultiplier, m_FadeDuration})
        {
            uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            hash = hash * 31u + bits;
        }
        return int32_t(hash);
    }

    bool SpriteState::Equals(SpriteState other)
    {
        return SameEngineObject(m_HighlightedSprite, other.m_HighlightedSprite) &&
            SameEngineObject(m_PressedSprite, other.m_PressedSprite) &&
            SameEngineObject(m_SelectedSprite, other.m_SelectedSprite) &&
            SameEngineObject(m_DisabledSprite, other.m_DisabledSprite);
    }

    // These names have to match trigger parameters in the control's animator, unless they are
    // replaced per control.
    void AnimationTriggers::_ctor()
    {
        m_NormalTrigger = ostrel::NewString("Normal");
        m_HighlightedTrigger = ostrel::NewString("Highlighted");
        m_PressedTrigger = ostrel::NewString("Pressed");
        m_SelectedTrigger = ostrel::NewString("Selected");
        m_DisabledTrigger = ostrel::NewString("Disabled");
    }

    // Reports whether anything changed, so a caller can skip its refresh. The comparison is exact,
    // unlike NearColor: even a tiny difference is stored.
    bool SetPropertyUtility::SetColor(Color& current, Color value)
    {
        if (current.r == value.r && current.g == value.g && current.b == value.b && current.a == value.a)
            return false;
        current = value;
        return true;
    }

    // ---- the list of enabled selectables -------------------------------------------------------

    void Selectable::_cctor()
    {
        // The starting size must not be zero, since OnEnable grows the array by doubling its
        // length.
        s_Selectables = ostrel::Array<Ref<Selectable>>::New(10);
        s_SelectableCount = 0;
        s_SelectablesDirty = false;
    }

    // Both interaction flags start as true, so a new control is not blocked before any canvas
    // group has been looked at.
    void Selectable::_ctor()
    {
        m_Navigation = Navigation::get_defaultNavigation();
        m_Transition = Transition::ColorTint;
        m_Colors = ColorBlock::get_defaultColorBlock();
        m_AnimationTriggers = ostrel::New<AnimationTriggers>();
        m_Interactable = true;
        m_GroupsAllowInteraction = true;
        // One list per control, reused for each transform that OnCanvasGroupChanged visits.
        m_CanvasGroupCache = ostrel::New<List<CanvasGroup*>>();
    }

    // Removes dead and disabled entries by moving the last entry into the gap, so the order of the
    // array is not kept. With A, B and C where B is pending removal, B's slot takes C, the third
    // slot is cleared and the count becomes 2.
    void Selectable::CompactSelectables()
    {
        // Going backwards means that the entry moved into a gap has already been checked. A
        // forward walk would step over it.
        for (int32_t i = s_SelectableCount - 1; i >= 0; --i)
        {
            Selectable* entry = (*s_Selectables)[i];
            if (!SelectableAlive(entry) || entry->m_PendingRemoval)
            {
                // The count drops first so that it indexes the last live slot. The vacated slot is
                // then cleared, which keeps the array from holding on to the control.
                --s_SelectableCount;
                (*s_Selectables)[i] = (*s_Selectables)[s_SelectableCount];
                (*s_Selectables)[s_SelectableCount] = nullptr;
            }
        }
        // Must be reset here, or each later lookup would repeat the whole walk.
        s_SelectablesDirty = false;
    }

    // Returns a new array of exactly the live length, so a caller can change it or enable and
    // disable controls without disturbing the shared one.
    ostrel::Array<Ref<Selectable>>* Selectable::get_allSelectablesArray()
    {
        if (s_SelectablesDirty)
            CompactSelectables();
        auto* copy = ostrel::Array<Ref<Selectable>>::New(s_SelectableCount);
        for (int32_t i = 0; i < s_SelectableCount; ++i)
            (*copy)[i] = (*s_Selectables)[i];
        return copy;
    }

    // Copies twice, first into an array and then into a list, so it costs more than
    // get_allSelectablesArray.
    List<Selectable*>* Selectable::get_allSelectables()
    {
        ostrel::Array<Ref<Selectable>>* all = get_allSelectablesArray();
        auto* list = ostrel::New<List<Selectable*>>();
        for (int64_t i = 0; i < all->Length(); ++i)
            list->Add((*all)[i]);
        return list;
    }

    // Fills the caller's array and returns how many entries were written. With 12 live controls
    // and an array of 8 it writes 8; with an array of 20 it writes 12 and leaves the other slots
    // as they were.
    int32_t Selectable::AllSelectablesNoAlloc(ostrel::Array<Ref<Selectable>>* selectables)
    {
        if (selectables == nullptr)
            ostrel::ThrowNew("System", "ArgumentNullException", "selectables");
        if (s_SelectablesDirty)
            CompactSelectables();
        // Compaction has to come before this, as it can lower the count.
        const int32_t count = int32_t(std::min<int64_t>(selectables->Length(), s_SelectableCount));
        for (int32_t i = 0; i < count; ++i)
            (*selectables)[i] = (*s_Selectables)[i];
        return count;
    }

    // ---- properties ----------------------------------------------------------------------------

    void Selectable::set_navigation(Navigation value)
    {
        // The setters here share this pattern: OnSetProperty runs only when the setter utility
        // reports a change.
        if (SetPropertyUtility::SetStruct(m_Navigation, value))
            OnSetProperty();
    }

    void Selectable::set_transition(Transition value)
    {
        if (SetPropertyUtility::SetStruct(m_Transition, value))
            OnSetProperty();
    }

    void Selectable::set_colors(ColorBlock value)
    {
        if (SetPropertyUtility::SetStruct(m_Colors, value))
            OnSetProperty();
    }

    void Selectable::set_spriteState(SpriteState value)
    {
        if (SetPropertyUtility::SetStruct(m_SpriteState, value))
            OnSetProperty();
    }

    void Selectable::set_animationTriggers(AnimationTriggers* value)
    {
        if (SetPropertyUtility::SetClass(m_AnimationTriggers, value))
            OnSetProperty();
    }

    void Selectable::set_targetGraphic(Graphic* value)
    {
        if (SetPropertyUtility::SetClass(m_TargetGraphic, value))
            OnSetProperty();
    }

    // Turning a control off also takes the selection away from it, so that input is not left with
    // a control that cannot respond.
    void Selectable::set_interactable(bool value)
    {
        if (!SetPropertyUtility::SetStruct(m_Interactable, value))
            return;
        EventSystems::EventSystem* system = EventSystems::EventSystem::GetCurrent();
        // Reads the new value, already stored above. The selection is dropped only if this
        // control's own object holds it; a selection elsewhere is left alone.
        if (!m_Interactable && SelectableAlive(system) &&
            SameEngineObject(system->get_currentSelectedGameObject(), get_gameObject()))
            system->SetSelectedGameObject(nullptr);
        OnSetProperty();
    }

    // Null when the target graphic is missing or is some other kind of graphic, and DoSpriteSwap
    // then does nothing.
    Image* Selectable::get_image()
    {
        return ostrel::As<Image>(m_TargetGraphic.Get());
    }

    // Looked up on each call instead of being cached, so an animator added or removed later is
    // picked up.
    AnimationModule::Animator* Selectable::get_animator()
    {
        return GetComponent<AnimationModule::Animator>();
    }

    // ---- state ---------------------------------------------------------------------------------

    Selectable::SelectionState Selectable::get_currentSelectionState()
    {
        // The order of the tests sets the priority: disabled, pressed, selected, highlighted,
        // normal. A selected control with the pointer over it therefore reports Selected, and it
        // reports Pressed while the button is held.
        if (!IsInteractable())
            return SelectionState::Disabled;
        if (m_IsPointerDown)
            return SelectionState::Pressed;
        if (m_HasSelection)
            return SelectionState::Selected;
        if (m_IsPointerInside)
            return SelectionState::Highlighted;
        return SelectionState::Normal;
    }

    // Stricter than having the pointer inside, because a press or a selection takes precedence, as
    // in get_currentSelectionState.
    bool Selectable::IsHighlighted()
    {
        if (!IsActive() || !IsInteractable())
            return false;
        return m_IsPointerInside && !m_IsPointerDown && !m_HasSelection;
    }

    bool Selectable::IsPressed()
    {
        if (!IsActive() || !IsInteractable())
            return false;
        return m_IsPointerDown;
    }

    // Called after a flag changes. Inactive or non-interactable controls keep their present look,
    // but the flag itself has already been updated, so the next transition starts from the right
    // state.
    void Selectable::EvaluateAndTransitionToSelectionState()
    {
        if (!IsActive() || !IsInteractable())
            return;
        DoStateTransition(get_currentSelectionState(), false);
    }

    // Forgets pointer and selection state and returns the visuals to neutral at once. OnDisable
    // relies on it so that a hidden control does not keep a pressed or highlighted look.
    void Selectable::InstantClearStateImpl()
    {
        System::String* triggerName = TriggerOf(m_AnimationTriggers, &AnimationTriggers::get_normalTrigger);
        m_IsPointerInside = false;
        m_IsPointerDown = false;
        m_HasSelection = false;
        switch (m_Transition)
        {
            // Uses plain white and not the configured normal colour, so no tint from the colour
            // block remains.
            case Transition::ColorTint: StartColorTween(Color{1.0f, 1.0f, 1.0f, 1.0f}, true); break;
            // A null sprite takes the override away.
            case Transition::SpriteSwap: DoSpriteSwap(nullptr); break;
            case Transition::Animation: TriggerAnimation(triggerName); break;
            default: break;
        }
    }

    // Collects the tint, sprite and trigger for the state first, then uses only the one that the
    // transition mode calls for.
    void Selectable::DoStateTransitionImpl(SelectionState state, bool instant)
    {
        // An object that is not active in the hierarchy has nothing to show, and OnEnable applies
        // the state when it comes back.
        if (!get_gameObject()->get_activeInHierarchy())
            return;
        Color tintColor;
        // Stays null for the normal state, which has no sprite of its own, so a sprite swap then
        // clears the override.
        Sprite* transitionSprite = nullptr;
        System::String* triggerName = nullptr;
        switch (state)
        {
            case SelectionState::Normal:
                tintColor = m_Colors.m_NormalColor;
                triggerName = TriggerOf(m_AnimationTriggers, &AnimationTriggers::get_normalTrigger);
                break;
            case SelectionState::Highlighted:
                tintColor = m_Colors.m_HighlightedColor;
                transitionSprite = m_SpriteState.m_HighlightedSprite;
                triggerName = TriggerOf(m_AnimationTriggers, &AnimationTriggers::get_highlightedTrigger);
                break;
            case SelectionState::Pressed:
                tintColor = m_Colors.m_PressedColor;
                transitionSprite = m_SpriteState.m_PressedSprite;
                triggerName = TriggerOf(m_AnimationTriggers, &AnimationTriggers::get_pressedTrigger);
                break;
            case SelectionState::Selected:
                tintColor = m_Colors.m_SelectedColor;
                transitionSprite = m_SpriteState.m_SelectedSprite;
                triggerName = TriggerOf(m_AnimationTriggers, &AnimationTriggers::get_selectedTrigger);
                break;
            case SelectionState::Disabled:
                tintColor = m_Colors.m_DisabledColor;
                transitionSprite = m_SpriteState.m_DisabledSprite;
                triggerName = TriggerOf(m_AnimationTriggers, &AnimationTriggers::get_disabledTrigger);
                break;
            default:
                // Values outside the five named states tint opaque black.
                tintColor = Color{0.0f, 0.0f, 0.0f, 1.0f};
                triggerName = ostrel::NewString("");
                break;
        }
        switch (m_Transition)
        {
            // The multiplier applies to the tint only; sprites and triggers ignore it.
            case Transition::ColorTint: StartColorTween(tintColor * m_Colors.m_ColorMultiplier, instant); break;
            case Transition::SpriteSwap: DoSpriteSwap(transitionSprite); break;
            case Transition::Animation: TriggerAnimation(triggerName); break;
            // A transition of None ends here, so the state changes with no visible effect.
            default: break;
        }
    }

    void Selectable::StartColorTween(Color targetColor, bool instant)
    {
        if (!SelectableAlive(m_TargetGraphic))
            return;
        // An instant change is a fade of zero length; otherwise the duration comes from the colour
        // block.
        m_TargetGraphic->CrossFadeColor(targetColor, instant ? 0.0f : m_Colors.m_FadeDuration, true, true);
    }

    void Selectable::DoSpriteSwap(Sprite* newSprite)
    {
        Image* target = get_image();
        if (SelectableAlive(target))
            target->SetOverrideSprite(newSprite);
    }

    // Fires one trigger after clearing the others. It does nothing unless the mode is Animation,
    // the animator is alive, active and has bound playables, and the name is not empty.
    void Selectable::TriggerAnimation(System::String* triggername)
    {
        AnimationModule::Animator* animator = get_animator();
        if (m_Transition != Transition::Animation || !SelectableAlive(animator) ||
            !animator->get_isActiveAndEnabled() || !animator->get_hasBoundPlayables() || triggername == nullptr ||
            triggername->length == 0)
            return;
        // A trigger stays set until a transition consumes it. Without the resets, quick changes
        // from highlighted to pressed to normal could leave old triggers waiting and play them
        // later. Missing names are skipped.
        for (auto get : {&AnimationTriggers::get_normalTrigger, &AnimationTriggers::get_highlightedTrigger,
                 &AnimationTriggers::get_pressedTrigger, &AnimationTriggers::get_selectedTrigger,
                 &AnimationTriggers::get_disabledTrigger})
            if (System::String* reset = TriggerOf(m_AnimationTriggers, get))
                animator->ResetTrigger(reset);
        animator->SetTrigger(triggername);
    }

    // ---- navigation ----------------------------------------------------------------------------

    Vector3 Selectable::GetPointOnRectEdge(RectTransform* rect, Vector2 dir)
    {
        // Also covers a transform that is not a RectTransform, for which the cast in
        // FindSelectable gives null; the search then starts at the transform's own origin.
        if (!SelectableAlive(rect))
            return Vector3{0.0f, 0.0f, 0.0f};
        // Scales the direction until its larger component is 1 or -1, which puts the point on the
        // rectangle's border: (0.6, 0.8) becomes (0.75, 1). A near-zero direction is left alone,
        // to avoid dividing by zero, and gives a point at or very near the centre.
        if (dir.get_sqrMagnitude() >= 1e-10f)
            dir = dir / std::max(std::fabs(dir.x), std::fabs(dir.y));
        const Rect r = rect->get_rect();
        // Measured from the rectangle itself, so a pivot that is off centre does not shift the
        // result.
        const Vector2 centre{r.x + r.width * 0.5f, r.y + r.height * 0.5f};
        // In a rectangle of 100 by 40 centred on the origin, direction (0.75, 1) gives the point
        // (37.5, 20) on the top edge.
        return Vector3{centre.x + r.width * dir.x * 0.5f, centre.y + r.height * dir.y * 0.5f, 0.0f};
    }

    // Picks the enabled control that lies best in a world-space direction, preferring close ones
    // that are well aligned. Returns null when nothing suitable lies ahead.
    Selectable* Selectable::FindSelectable(Vector3 dir)
    {
        dir = dir.get_normalized();
        Transform* own = get_transform();
        // The rectangle is in local space, so the world direction is rotated back first.
        // TransformPoint then takes the edge point out to world space, where the candidates are
        // compared.
        const Vector3 localDir = Quaternion::Inverse(own->get_rotation()) * dir;
        const Vector3 pos = own->TransformPoint(
            GetPointOnRectEdge(ostrel::As<RectTransform>(own), Vector2{localDir.x, localDir.y}));
        if (s_SelectablesDirty)
            CompactSelectables();
        Selectable* best = nullptr;
        float bestScore = -std::numeric_limits<float>::infinity();
        for (int32_t i = 0; i < s_SelectableCount; ++i)
        {
            Selectable* sel = (*s_Selectables)[i];
            if (sel == this || sel == nullptr)
                continue;
            // Mode None keeps a control from being reached by a search as well as from being
            // selected by a click.
            if (!sel->IsInteractable() || sel->m_Navigation.m_Mode == Navigation::Mode::None)
                continue;
            Transform* candidate = sel->get_transform();
            // For a transform without a rectangle, its own origin stands in for the centre.
            Vector3 centre{0.0f, 0.0f, 0.0f};
            if (auto* rect = ostrel::As<RectTransform>(candidate))
            {
                const Rect r = rect->get_rect();
                centre = Vector3{r.x + r.width * 0.5f, r.y + r.height * 0.5f, 0.0f};
            }
            // Runs from the edge of this control to the centre of the candidate, so this control's
            // own size does not count as distance.
            const Vector3 v = candidate->TransformPoint(centre) - pos;
            const float dot = Vector3::Dot(dir, v);
            // Drops candidates behind or exactly beside the edge point. It also drops one lying on
            // that point, where the division below would be by zero.
            if (dot <= 0.0f)
                continue;
            // Equals the cosine of the angle divided by the distance. A control 100 units straight
            // ahead scores 100 / 10000 = 0.01, while one 100 ahead and 100 to the side scores 100
            // / 20000 = 0.005.
            const float score = dot / v.get_sqrMagnitude();
            // A strict comparison, so the first of two equal scores wins. Compaction reorders the
            // array, so which one comes first can change.
            if (score > bestScore)
            {
                bestScore = score;
                best = sel;
            }
        }
        return best;
    }

    // Explicit mode returns the assigned target as it is, even when empty, and never falls back to
    // a search. This holds for the other three directions too.
    Selectable* Selectable::FindSelectableOnLeftImpl()
    {
        if (m_Navigation.m_Mode == Navigation::Mode::Explicit)
            return m_Navigation.m_SelectOnLeft;
        // The mode is tested as bits, so a mode that contains the horizontal bit searches here.
        // Left is taken in the control's own orientation, so a rotated control searches along its
        // rotated axis.
        if ((int32_t(m_Navigation.m_Mode) & int32_t(Navigation::Mode::Horizontal)) != 0)
            return FindSelectable(get_transform()->get_rotation() * Vector3{-1.0f, 0.0f, 0.0f});
        return nullptr;
    }

    Selectable* Selectable::FindSelectableOnRightImpl()
    {
        if (m_Navigation.m_Mode == Navigation::Mode::Explicit)
            return m_Navigation.m_SelectOnRight;
        if ((int32_t(m_Navigation.m_Mode) & int32_t(Navigation::Mode::Horizontal)) != 0)
            return FindSelectable(get_transform()->get_rotation() * Vector3{1.0f, 0.0f, 0.0f});
        return nullptr;
    }

    Selectable* Selectable::FindSelectableOnUpImpl()
    {
        if (m_Navigation.m_Mode == Navigation::Mode::Explicit)
            return m_Navigation.m_SelectOnUp;
        // Vertical movement has its own bit, so a control can allow one axis and not the other.
        if ((int32_t(m_Navigation.m_Mode) & int32_t(Navigation::Mode::Vertical)) != 0)
            return FindSelectable(get_transform()->get_rotation() * Vector3{0.0f, 1.0f, 0.0f});
        return nullptr;
    }

    Selectable* Selectable::FindSelectableOnDownImpl()
    {
        if (m_Navigation.m_Mode == Navigation::Mode::Explicit)
            return m_Navigation.m_SelectOnDown;
        if ((int32_t(m_Navigation.m_Mode) & int32_t(Navigation::Mode::Vertical)) != 0)
            return FindSelectable(get_transform()->get_rotation() * Vector3{0.0f, -1.0f, 0.0f});
        return nullptr;
    }

    void Selectable::Navigate(AxisEventData* eventData, Selectable* sel)
    {
        // The target is checked at the moment of moving, because an explicit target may be
        // destroyed or inactive. The selection then stays where it is.
        if (SelectableAlive(sel) && sel->IsActive())
            eventData->set_selectedObject(sel->get_gameObject());
    }

    // Asks the virtual lookups, so a derived control such as Scrollbar can withhold a neighbour on
    // an axis that it uses itself.
    void Selectable::OnMove(AxisEventData* eventData)
    {
        switch (eventData->moveDir)
        {
            case MoveDirection::Right: Navigate(eventData, FindSelectableOnRight()); break;
            case MoveDirection::Up: Navigate(eventData, FindSelectableOnUp()); break;
            case MoveDirection::Left: Navigate(eventData, FindSelectableOnLeft()); break;
            case MoveDirection::Down: Navigate(eventData, FindSelectableOnDown()); break;
            default: break;
        }
    }

    // ---- input ---------------------------------------------------------------------------------

    void Selectable::OnPointerDown(PointerEventData* eventData)
    {
        if (eventData->button != EventSystems::PointerButton::Left)
            return;
        EventSystems::EventSystem* system = EventSystems::EventSystem::GetCurrent();
        // A click also selects the control, unless it is not interactable or navigation is off.
        // The press is still recorded below in those cases.
        if (IsInteractable() && m_Navigation.m_Mode != Navigation::Mode::None && SelectableAlive(system))
            system->SetSelectedGameObjectWithData(get_gameObject(), eventData);
        m_IsPointerDown = true;
        EvaluateAndTransitionToSelectionState();
    }

    void Selectable::OnPointerUp(PointerEventData* eventData)
    {
        if (eventData->button != EventSystems::PointerButton::Left)
            return;
        // Cleared wherever the pointer is on release; the state then falls back to selected,
        // highlighted or normal.
        m_IsPointerDown = false;
        EvaluateAndTransitionToSelectionState();
    }

    void Selectable::OnPointerEnter(PointerEventData*)
    {
        // Tracked apart from the press, so that dragging out and back while holding the button
        // keeps the pressed state.
        m_IsPointerInside = true;
        EvaluateAndTransitionToSelectionState();
    }

    void Selectable::OnPointerExit(PointerEventData*)
    {
        m_IsPointerInside = false;
        EvaluateAndTransitionToSelectionState();
    }

    void Selectable::OnSelect(BaseEventData*)
    {
        // Selection outranks hovering in get_currentSelectionState, so entering or leaving with
        // the pointer does not change the look of a selected control.
        m_HasSelection = true;
        EvaluateAndTransitionToSelectionState();
    }

    void Selectable::OnDeselect(BaseEventData*)
    {
        m_HasSelection = false;
        EvaluateAndTransitionToSelectionState();
    }

    void Selectable::Select()
    {
        EventSystems::EventSystem* system = EventSystems::EventSystem::GetCurrent();
        // The guard is tested so that a new selection is not requested while the event system
        // reports one as guarded.
        if (!SelectableAlive(system) || system->get_selectionGuard())
            return;
        system->SetSelectedGameObject(get_gameObject());
    }

    // ---- lifecycle -----------------------------------------------------------------------------

    void Selectable::Awake()
    {
        // Only fills in a missing target, so a graphic assigned by hand is kept.
        if (!SelectableAlive(m_TargetGraphic))
            m_TargetGraphic = GetComponent<Graphic>();
    }

    void Selectable::OnEnable()
    {
        // Has to come before the flag is cleared. A control disabled and enabled again may still
        // have its old entry; compaction removes that entry while it is marked. With the mark gone
        // first, the entry would survive and the control would be listed twice.
        if (s_SelectablesDirty)
            CompactSelectables();
        m_PendingRemoval = false;
        // Grows only when full, from 10 to 20 to 40, and copies the live entries before the new
        // array replaces the old one.
        if (s_SelectableCount == int32_t(s_Selectables->Length()))
        {
            auto* grown = ostrel::Array<Ref<Selectable>>::New(s_Selectables->Length() * 2);
            for (int32_t i = 0; i < s_SelectableCount; ++i)
                (*grown)[i] = (*s_Selectables)[i];
            s_Selectables = grown;
        }
        (*s_Selectables)[s_SelectableCount] = this;
        ++s_SelectableCount;
        m_IsPointerDown = false;
        // Applied instantly, so a control that appears shows its proper look without fading into
        // it.
        DoStateTransition(get_currentSelectionState(), true);
    }

    void Selectable::OnDisable()
    {
        // Removal is deferred to the next compaction, so disabling many controls costs one walk
        // instead of one for each.
        m_PendingRemoval = true;
        s_SelectablesDirty = true;
        InstantClearState();
    }

    // Works out whether the canvas groups on this object and its ancestors allow interaction,
    // walking from the inside out.
    void Selectable::OnCanvasGroupChanged()
    {
        bool allow = true;
        for (Transform* t = get_transform(); t != nullptr && allow; t = t->get_parent())
        {
            t->GetComponents(m_CanvasGroupCache.Get());
            bool stop = false;
            for (int32_t i = 0; i < m_CanvasGroupCache->get_Count(); ++i)
            {
                CanvasGroup* group = m_CanvasGroupCache->get_Item(i);
                // One blocking group is enough, and no outer group can undo it.
                if (!group->get_interactable())
                {
                    allow = false;
                    stop = true;
                }
                // The walk ends at a group that ignores its parents. If that group is
                // interactable, a blocking group further out has no effect; if it is not, the
                // result is still false.
                if (group->get_ignoreParentGroups())
                    stop = true;
                if (stop)
                    break;
            }
            if (stop)
                break;
        }
        // Refreshes only when the answer differs from the stored one, as many group changes leave
        // it the same.
        if (allow != m_GroupsAllowInteraction)
        {
            m_GroupsAllowInteraction = allow;
            OnSetProperty();
        }
    }
}

// clang-format off
OSTREL_ENUM(LudexEngine::UI::Navigation::Mode)
{
    // Horizontal and Vertical are tested as bits in the lookups, whereas Explicit and None are
    // compared as whole values.
    OSTREL_ENUM_VALUES(None, Horizontal, Vertical, Automatic, Explicit)
}

OSTREL_STRUCT(LudexEngine::UI::Navigation, Serializable)
{
    // The four targets are saved in every mode, though only Explicit reads them.
    OSTREL_FIELD(m_Mode, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_SelectOnUp, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_SelectOnDown, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_SelectOnLeft, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_SelectOnRight, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_METHODS(get_mode, set_mode, get_selectOnUp, set_selectOnUp, get_selectOnDown, set_selectOnDown,
        get_selectOnLeft, set_selectOnLeft, get_selectOnRight, set_selectOnRight, get_defaultNavigation, Equals)
}

OSTREL_STRUCT(LudexEngine::UI::ColorBlock, Serializable)
{
    // Former keys are plain strings and do not follow a rename of a field. The selected colour
    // lists the highlighted field's present name as its former key, so that string appears here in
    // two roles.
    OSTREL_FIELD(m_NormalColor, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("normalColor")
    OSTREL_FIELD(m_HighlightedColor, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("highlightedColor")
    OSTREL_FIELD(m_PressedColor, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("pressedColor")
    OSTREL_FIELD(m_SelectedColor, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("m_HighlightedColor")
    OSTREL_FIELD(m_DisabledColor, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("disabledColor")
    OSTREL_FIELD(m_ColorMultiplier, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_FadeDuration, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("fadeDuration")
    OSTREL_METHODS(get_normalColor, set_normalColor, get_highlightedColor, set_highlightedColor, get_pressedColor,
        set_pressedColor, get_selectedColor, set_selectedColor, get_disabledColor, set_disabledColor,
        get_colorMultiplier, set_colorMultiplier, get_fadeDuration, set_fadeDuration, get_defaultColorBlock,
        op_Equality, op_Inequality)
    OSTREL_OVERRIDES(GetHashCode, Equals)
    OSTREL_OVERLOAD(Equals, bool(LudexEngine::UI::ColorBlock))
}

OSTREL_STRUCT(LudexEngine::UI::SpriteState, Serializable)
{
    // There is no normal sprite, which fits the null override used for the normal state.
    OSTREL_FIELD(m_HighlightedSprite, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_PressedSprite, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_SelectedSprite, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("m_HighlightedSprite")
    OSTREL_FIELD(m_DisabledSprite, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_METHODS(get_highlightedSprite, set_highlightedSprite, get_pressedSprite, set_pressedSprite,
        get_selectedSprite, set_selectedSprite, get_disabledSprite, set_disabledSprite, Equals)
}

OSTREL_CLASS(LudexEngine::UI::AnimationTriggers, System::Object, Serializable)
{
    OSTREL_FIELD(m_NormalTrigger, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("normalTrigger")
    OSTREL_FIELD(m_HighlightedTrigger, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("highlightedTrigger")
    OSTREL_FIELD(m_PressedTrigger, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("pressedTrigger")
    OSTREL_FIELD(m_SelectedTrigger, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("m_HighlightedTrigger")
    OSTREL_FIELD(m_DisabledTrigger, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("disabledTrigger")
    OSTREL_CTOR()
    OSTREL_METHODS(get_normalTrigger, set_normalTrigger, get_highlightedTrigger, set_highlightedTrigger,
        get_pressedTrigger, set_pressedTrigger, get_selectedTrigger, set_selectedTrigger, get_disabledTrigger,
        set_disabledTrigger)
}

OSTREL_CLASS(LudexEngine::UI::SetPropertyUtility, System::Object, Abstract | Sealed)
{
    OSTREL_METHOD(SetColor)
}

OSTREL_ENUM(LudexEngine::UI::Selectable::Transition)
{
    // None has no case of its own in the switches and falls to their default branch.
    OSTREL_ENUM_VALUES(None, ColorTint, SpriteSwap, Animation)
}

OSTREL_ENUM(LudexEngine::UI::Selectable::SelectionState)
{
    // Each name here has a matching case in DoStateTransitionImpl; a new state needs one there and
    // a place in the priority order of get_currentSelectionState.
    OSTREL_ENUM_VALUES(Normal, Highlighted, Pressed, Selected, Disabled)
}

OSTREL_CLASS(LudexEngine::UI::Selectable, LudexEngine::EventSystems::UiBehaviour)
{
    // The pointer, selection and pending-removal flags are not serialized: they describe the
    // running session and are rebuilt from events and from OnEnable.
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::MoveHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::PointerDownHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::PointerUpHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::PointerEnterHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::PointerExitHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::SelectHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::DeselectHandler)
    OSTREL_FIELD(s_Selectables, Private)
    OSTREL_FIELD(s_SelectableCount, Private)
    OSTREL_FIELD(s_SelectablesDirty, Private)
    OSTREL_FIELD(m_Navigation, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("navigation")
    OSTREL_FIELD(m_Transition, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("transition")
    OSTREL_FIELD(m_Colors, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("colors")
    OSTREL_FIELD(m_SpriteState, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("spriteState")
    OSTREL_FIELD(m_AnimationTriggers, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("animationTriggers")
    OSTREL_FIELD(m_Interactable, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_TargetGraphic, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("highlightGraphic")
    UI_FORMER_KEY("m_HighlightGraphic")
    OSTREL_FIELD(m_GroupsAllowInteraction, Private | NotSerialized)
    OSTREL_FIELD(m_PendingRemoval, Private | NotSerialized)
    OSTREL_FIELD(m_IsPointerInside, Private | NotSerialized)
    OSTREL_FIELD(m_IsPointerDown, Private | NotSerialized)
    OSTREL_FIELD(m_HasSelection, Private | NotSerialized)
    OSTREL_FIELD(m_CanvasGroupCache, Private | NotSerialized)
    OSTREL_CCTOR(_cctor)
    OSTREL_CTOR()
    OSTREL_METHODS(get_allSelectablesArray, get_allSelectableCount)
    OSTREL_METHOD(get_allSelectables)
    UI_OBSOLETE("Replaced with allSelectablesArray to have better performance when disabling a element")
    OSTREL_METHODS(AllSelectablesNoAlloc,
        get_navigation, set_navigation, get_transition, set_transition, get_colors, set_colors, get_spriteState,
        set_spriteState, get_animationTriggers, set_animationTriggers, get_targetGraphic, set_targetGraphic,
        get_interactable, set_interactable, get_image, set_image, get_animator, get_isPointerInside,
        set_isPointerInside, get_isPointerDown, set_isPointerDown, get_hasSelection, set_hasSelection)
    OSTREL_VIRTUAL(IsInteractable)
    OSTREL_METHODS(get_currentSelectionState, IsHighlighted, IsPressed)
    OSTREL_VIRTUAL(InstantClearState, Protected)
    OSTREL_VIRTUAL(DoStateTransition, Protected)
    OSTREL_VIRTUALS(FindSelectableOnLeft, FindSelectableOnRight, FindSelectableOnUp, FindSelectableOnDown)
    OSTREL_METHODS(FindSelectable, GetPointOnRectEdge, Navigate, EvaluateAndTransitionToSelectionState,
        OnSetProperty, StartColorTween, DoSpriteSwap, TriggerAnimation, OnMove, OnPointerDown, OnPointerUp,
        OnPointerEnter, OnPointerExit, OnSelect, OnDeselect, Select)
    OSTREL_METHOD(Awake, Protected)
    OSTREL_METHOD(OnEnable, Protected)
    OSTREL_METHOD(OnDisable, Protected)
    OSTREL_METHOD(OnTransformParentChanged, Protected)
    OSTREL_METHOD(OnCanvasGroupChanged, Protected)
    OSTREL_METHOD(OnDidApplyAnimationProperties, Protected)
}

#undef UI_FORMER_KEY
