/*
 * Turns a left click or a submit into the button's click event, and describes the button to the
 * runtime's reflection. Both inputs go through Press, which raises the event only while the button
 * is active and interactable. A submit also shows the pressed state and starts a coroutine that
 * leaves it once the fade time has passed.
 */
#include "Managed/LudexEngine.CoreModule/Application.h"
#include "Managed/LudexEngine.CoreModule/ScriptAttributes.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.UI/UiFormerKey.h"
#include "Managed/LudexEngine.UI/UiSelectable.h"

namespace LudexEngine::UI
{
    void Button::_ctor()
    {
        m_OnClick = ostrel::New<ButtonClickedEvent>();
        Selectable::_ctor();
    }

    void Button::Press()
    {
        if (!IsActive() || !IsInteractable())
            return;
        UISystemProfilerApi::AddMarker(ostrel::NewString("Button.onClick"), this);
        m_OnClick->Invoke();
    }

    void Button::OnPointerClick(PointerEventData* eventData)
    {
        if (eventData->button != EventSystems::PointerButton::Left)
            return;
        Press();
    }

    void Button::OnSubmit(BaseEventData*)
    {
        Press();
        // The click may have turned the button off or made it non-interactable.
        if (!IsActive() || !IsInteractable())
            return;
        DoStateTransition(SelectionState::Pressed, false);
        StartCoroutine(OnFinishSubmit());
    }

    ostrel::Coroutine Button::OnFinishSubmit()
    {
        // Read once, so a change to the colours during the wait does not alter its length.
        const float fadeTime = m_Colors.m_FadeDuration;
        float elapsedTime = 0.0f;
        while (elapsedTime < fadeTime)
        {
            // Unscaled time lets the wait end even while the game's time scale is zero.
            elapsedTime += Time::get_unscaledDeltaTime();
            co_yield nullptr;
        }
        // The state is read after the wait, so the button settles on whatever holds by then.
        DoStateTransition(get_currentSelectionState(), false);
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::UI::Button::ButtonClickedEvent, LudexEngine::Events::LudexEvent, Serializable)
{
    OSTREL_CTOR()
}

OSTREL_CLASS(LudexEngine::UI::Button, LudexEngine::UI::Selectable)
{
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::PointerClickHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::SubmitHandler)
    OSTREL_FIELD(m_OnClick, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("onClick")
    OSTREL_CTOR()
    OSTREL_METHODS(get_onClick, set_onClick, Press, OnPointerClick, OnSubmit)
    OSTREL_METHOD(OnFinishSubmit, Private)
}
