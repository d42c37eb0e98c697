/*
 * Implements an on/off control and the group that keeps its members mutually exclusive. Clicks and
 * submits pass through InternalToggle to a state change in Set, which consults the group, fades
 * the check graphic and raises the value event. Toggle and group call each other: Set notifies the
 * group, and the group calls Set(false) on the other members. Only registered toggles may notify,
 * so registration, which follows enabling and disabling, has to come first. The group also offers
 * a lazy walk over its members that are on.
 */
#include <string>

#include "Managed/LudexEngine.CoreModule/Mathf.h"
#include "Managed/LudexEngine.CoreModule/ScriptAttributes.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.UI/UiSelectable.h"
#include "Managed/LudexEngine.UI/UiText.h"

namespace LudexEngine::UI
{
    namespace
    {
        bool ToggleAlive(LudexEngine::Object* object)
        {
            return LudexEngine::Object::op_Implicit(object);
        }

        // The position of the toggle in the list (by reference), or -1.
        int32_t ToggleIndex(List<Toggle*>* toggles, Toggle* toggle)
        {
            // Compares raw pointers, not engine equality, so an entry is matched by identity
            // alone.
            for (int32_t i = 0; i < toggles->get_Count(); ++i)
                if (toggles->get_Item(i) == toggle)
                    return i;
            return -1;
        }
    }

    // ---- toggle --------------------------------------------------------------------------------

    void Toggle::_ctor()
    {
        // The defaults are in place before the base constructor runs, so anything it calls already
        // sees them.
        toggleTransition = ToggleTransition::Fade;
        onValueChanged = ostrel::New<ToggleEvent>();
        Selectable::_ctor();
    }

    void Toggle::set_group(ToggleGroup* value)
    {
        SetToggleGroup(value, true);
        // Joining a group is not a user action, so the graphic jumps to its state without a fade.
        PlayEffect(true);
    }

    // Moves the registration from the stored group to newGroup. With setMemberValue false the
    // stored group is kept, which lets OnDisable leave the group and OnEnable return to it.
    void Toggle::SetToggleGroup(ToggleGroup* newGroup, bool setMemberValue)
    {
        // Must run before m_Group is overwritten, or the old group would keep this toggle in its
        // list.
        if (ToggleAlive(m_Group))
            m_Group->UnregisterToggle(this);
        if (setMemberValue)
            m_Group = newGroup;
        if (ToggleAlive(newGroup) && IsActive())
            newGroup->RegisterToggle(this);
        // A toggle that joins while on switches the others off. This has to follow RegisterToggle,
        // because NotifyToggleOn throws for a toggle that is not in the list.
        if (ToggleAlive(newGroup) && m_IsOn && IsActive())
            newGroup->NotifyToggleOn(this, true);
    }

    void Toggle::Set(bool value, bool sendCallback)
    {
        if (m_IsOn == value)
            return;
        // Written before the group is told. When B turns on while A is on, the group calls
        // A.Set(false), and A finds B already on through AnyTogglesOn, so A may stay off.
        m_IsOn = value;
        if (ToggleAlive(m_Group) && IsActive())
        {
            if (m_IsOn)
                m_Group->NotifyToggleOn(this, sendCallback);
            else if (!m_Group->AnyTogglesOn() && !m_Group->get_allowSwitchOff())
            {
                // The last active toggle of a group that forbids switching off is turned back on.
                // The code below still runs, and the event then reports true although false was
                // requested.
                m_IsOn = true;
                m_Group->NotifyToggleOn(this, sendCallback);
            }
        }
        PlayEffect(toggleTransition == ToggleTransition::None);
        if (sendCallback)
        {
            UISystemProfilerApi::AddMarker(ostrel::NewString("Toggle.value"), this);
            onValueChanged->Invoke(m_IsOn);
        }
    }

    void Toggle::PlayEffect(bool instant)
    {
        if (!ToggleAlive(graphic))
            return;
        // Fades over 0.1 seconds on the unscaled clock, so the check mark also animates while the
        // game's time scale is zero.
        graphic->CrossFadeAlpha(m_IsOn ? 1.0f : 0.0f, instant ? 0.0f : 0.1f, true);
    }

    void Toggle::InternalToggle()
    {
        if (!IsActive() || !IsInteractable())
            return;
        set_isOn(!m_IsOn);
    }

    void Toggle::OnPointerClick(PointerEventData* eventData)
    {
        if (eventData->button != EventSystems::PointerButton::Left)
            return;
        InternalToggle();
    }

    void Toggle::OnSubmit(BaseEventData*)
    {
        InternalToggle();
    }

    void Toggle::OnEnable()
    {
        Selectable::OnEnable();
        // Registers again with the remembered group, which OnDisable left in m_Group.
        SetToggleGroup(m_Group, false);
        PlayEffect(true);
    }

    void Toggle::OnDisable()
    {
        SetToggleGroup(nullptr, false);
        Selectable::OnDisable();
    }

    void Toggle::OnDestroy()
    {
        // The toggle that goes away may have been the one that was on, so the group gets a chance
        // to pick another.
        if (ToggleAlive(m_Group))
            m_Group->EnsureValidState();
    }

    void Toggle::OnDidApplyAnimationProperties()
    {
        if (ToggleAlive(graphic))
        {
            const bool visible = !Mathf::Approximately(graphic->GetCanvasRenderer()->GetColor().a, 0.0f);
            if (m_IsOn != visible)
            {
                // The animation wrote m_IsOn directly, bypassing Set. The graphic's alpha still
                // shows the earlier state, so that is restored first and the new value is applied
                // properly. With m_IsOn true and alpha 0, m_IsOn becomes false and Set(true) then
                // runs the group logic, the fade and the event.
                m_IsOn = visible;
                Set(!visible, true);
            }
        }
        Selectable::OnDidApplyAnimationProperties();
    }

    // ---- group ---------------------------------------------------------------------------------

    void ToggleGroup::RegisterToggle(Toggle* toggle)
    {
        // Enabling or regrouping can register the same toggle again; a second entry would survive
        // a single UnregisterToggle.
        if (ToggleIndex(m_Toggles, toggle) < 0)
            m_Toggles->Add(toggle);
    }

    void ToggleGroup::UnregisterToggle(Toggle* toggle)
    {
        const int32_t index = ToggleIndex(m_Toggles, toggle);
        if (index >= 0)
            m_Toggles->RemoveAt(index);
    }

    void ToggleGroup::NotifyToggleOn(Toggle* toggle, bool sendCallback)
    {
        // A null toggle or one outside the list is a caller error and raises ArgumentException
        // before any member is changed.
        if (toggle == nullptr || ToggleIndex(m_Toggles, toggle) < 0)
        {
            const std::string text = "Toggle " + EventSystems::UiText::NameOf(toggle) + " is not part of ToggleGroup " +
                EventSystems::UiText::NameOf(this);
            ostrel::ThrowNew("System", "ArgumentException", text.c_str());
        }
        for (int32_t i = 0; i < m_Toggles->get_Count(); ++i)
        {
            Toggle* other = m_Toggles->get_Item(i);
            if (LudexEngine::Object::op_Equality(other, toggle))
                continue;
            // Members that are already off return at once from Set, so only those that were on
            // fade and raise events.
            other->Set(false, sendCallback);
        }
    }

    bool ToggleGroup::AnyTogglesOn()
    {
        for (int32_t i = 0; i < m_Toggles->get_Count(); ++i)
            if (m_Toggles->get_Item(i)->get_isOn())
                return true;
        return false;
    }

    ActiveToggleSequence* ToggleGroup::ActiveToggles()
    {
        return ostrel::New<ActiveToggleSequence>(this);
    }

    System::Collections::IEnumerator* ActiveToggleSequence::GetEnumerator()
    {
        // Each call starts a new, independent walk.
        return reinterpret_cast<System::Collections::IEnumerator*>(ostrel::New<ActiveToggleEnumerator>(group.Get()));
    }

    bool ActiveToggleEnumerator::MoveNext()
    {
        // Reads the group's live list instead of a snapshot, so toggles that change state during
        // the walk are seen as they are when reached.
        List<Toggle*>* toggles = group->m_Toggles;
        while (++index < toggles->get_Count())
            if (toggles->get_Item(index)->get_isOn())
            {
                current = toggles->get_Item(index);
                return true;
            }
        // Parks the index at the end, so further calls keep returning false and the index does not
        // creep upwards.
        index = toggles->get_Count();
        current = nullptr;
        return false;
    }

    System::Object* ActiveToggleEnumerator::get_Current()
    {
        return reinterpret_cast<System::Object*>(current.Get());
    }

    void ToggleGroup::SetAllTogglesOff(bool sendCallback)
    {
        const bool oldAllowSwitchOff = m_AllowSwitchOff;
        // Switching off is allowed for the duration of the loop. Otherwise Set would turn the last
        // active toggle straight back on. The previous setting is restored afterwards.
        m_AllowSwitchOff = true;
        for (int32_t i = 0; i < m_Toggles->get_Count(); ++i)
            m_Toggles->get_Item(i)->Set(false, sendCallback);
        m_AllowSwitchOff = oldAllowSwitchOff;
    }

    void ToggleGroup::EnsureValidState()
    {
        // Nothing to do if an empty selection is allowed, a toggle is already on, or the group has
        // no members. Otherwise the earliest registered toggle is chosen.
        if (m_AllowSwitchOff || AnyTogglesOn() || m_Toggles->get_Count() == 0)
            return;
        Toggle* first = m_Toggles->get_Item(0);
        first->set_isOn(true);
        // Set informs the group only while the toggle is active, so the group is also notified
        // directly here.
        NotifyToggleOn(first, true);
    }
}

// clang-format off
OSTREL_ENUM(LudexEngine::UI::Toggle::ToggleTransition)
{
    OSTREL_ENUM_VALUES(None, Fade)
}

OSTREL_CLASS(LudexEngine::UI::ToggleEvent, LudexEngine::Events::Generic::LudexEvent<bool>, Serializable)
{
    OSTREL_CTOR()
}

OSTREL_CLASS(LudexEngine::UI::Toggle, LudexEngine::UI::Selectable)
{
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::PointerClickHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::SubmitHandler)
    OSTREL_IMPLEMENTS(LudexEngine::UI::ICanvasElement)
    OSTREL_FIELDS(toggleTransition, graphic)
    OSTREL_FIELD(m_Group, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(onValueChanged)
    OSTREL_FIELD(m_IsOn, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_CTOR()
    OSTREL_METHODS(get_group, set_group, get_isOn, set_isOn, SetIsOnWithoutNotify, Set, PlayEffect, SetToggleGroup,
        InternalToggle, OnPointerClick, OnSubmit, Rebuild, OnLayoutRebuildDone, OnGraphicRebuildDone, GetTransform)
    OSTREL_METHOD(Start, Protected)
    OSTREL_METHOD(OnEnable, Protected)
    OSTREL_METHOD(OnDisable, Protected)
    OSTREL_METHOD(OnDestroy, Protected)
    OSTREL_METHOD(OnDidApplyAnimationProperties, Protected)
}

OSTREL_CLASS(LudexEngine::UI::ActiveToggleEnumerator, System::Object, Sealed)
{
    OSTREL_IMPLEMENTS(System::Collections::IEnumerator)
    OSTREL_FIELDS(group, index, current)
    OSTREL_CTOR(void(LudexEngine::UI::ToggleGroup*))
    OSTREL_METHODS(MoveNext, get_Current, Reset)
}

OSTREL_CLASS(LudexEngine::UI::ActiveToggleSequence, System::Object, Sealed)
{
    OSTREL_FIELDS(group)
    OSTREL_CTOR(void(LudexEngine::UI::ToggleGroup*))
    OSTREL_METHODS(GetEnumerator)
}

OSTREL_CLASS(LudexEngine::UI::ToggleGroup, LudexEngine::EventSystems::UiBehaviour)
{
    // The member list is not saved; it fills again as toggles register themselves when enabled.
    OSTREL_FIELD(m_AllowSwitchOff, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Toggles, Private | NotSerialized)
    OSTREL_CTOR()
    OSTREL_METHODS(get_allowSwitchOff, set_allowSwitchOff, RegisterToggle, UnregisterToggle, NotifyToggleOn,
        AnyTogglesOn, ActiveToggles, SetAllTogglesOff, EnsureValidState)
    OSTREL_METHOD(Start, Protected)
}
