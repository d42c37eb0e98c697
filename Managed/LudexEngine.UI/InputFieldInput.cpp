// The input field's input: activation, the on-screen keyboard, the caret blink, queued key events and
// pointer and drag selection.
#include "Managed/LudexEngine.UI/InputFieldInternal.h"

namespace LudexEngine::UI
{
    // ---- activation ---------------------------------------------------------------------------

    void InputField::ActivateInputField()
    {
        // The order of the tests matters, because the label must be known to be alive before its
        // font is asked for. A failed test leaves the activation flag as it was.
        if (!FieldAlive(m_TextComponent.Get()) || !FieldAlive(m_TextComponent->GetFont()) || !IsActive() ||
            !IsInteractable())
            return;
        // A field that already has focus but whose keyboard has gone inactive gets the same
        // keyboard back, loaded with the current text. ActivateInputFieldInternal will not open
        // another one, because LateUpdate skips it for a focused field.
        if (get_isFocused() && m_Keyboard.Get() != nullptr && !m_Keyboard->get_active())
        {
            m_Keyboard->set_active(true);
            m_Keyboard->set_text(m_Text);
        }
        // Activation is only requested here and is carried out in the next LateUpdate. Callers
        // therefore can't count on m_AllowInput being set when this returns.
        m_ShouldActivateNextUpdate = true;
    }

    // Does the activation that LateUpdate found requested: selects the object, opens the on-screen
    // keyboard or selects the whole text, then turns input on and remembers the text for a cancel.
    // Without a current event system nothing happens, and the request is already used up.
    void InputField::ActivateInputFieldInternal()
    {
        EventSystems::EventSystem* system = EventSystems::EventSystem::GetCurrent();
        if (system == nullptr)
            return;
        if (system->get_currentSelectedGameObject() != get_gameObject().Get())
            system->SetSelectedGameObject(get_gameObject());
        if (TouchScreenKeyboard::get_isSupported())
        {
            EventSystems::InputModuleBase* module = system->get_currentInputModule();
            EventSystems::InputSource* input = module != nullptr ? module->get_input() : nullptr;
            if (input != nullptr && input->get_touchSupported())
                TouchScreenKeyboard::set_hideInput(get_shouldHideMobileInput());
            // The keyboard starts with the field's text, so the comparison in LateUpdate sees a
            // difference only once one side changes. The character limit is passed on, but
            // LateUpdate applies it again to whatever comes back.
            m_Keyboard = TouchScreenKeyboard::Open(m_Text, TouchScreenKeyboardType(m_KeyboardType),
                m_InputType == InputType::AutoCorrect, get_multiLine(), m_InputType == InputType::Password, false,
                ostrel::NewString(""), m_CharacterLimit);
            m_TouchKeyboardAllowsInPlaceEditing = TouchScreenKeyboard::get_inPlaceEditingAllowed();
            // With a keyboard the caret goes to the end of the text so that typing appends.
            // Without one, the other branch selects everything so that typing replaces.
            MoveTextEnd(false);
        }
        else
        {
            if (EventSystems::InputSource* source = get_input())
                source->set_imeCompositionMode(1);
            SelectAll();
        }
        // This must come before SetCaretVisible, which returns at once while m_AllowInput is
        // false.
        m_AllowInput = true;
        // Kept so that DeactivateInputField can put the old text back when the edit ends as
        // canceled. The flag is cleared here so that a cancel from an earlier edit doesn't undo
        // this one.
        m_TextBeforeEdit = m_Text;
        m_WasCanceled = false;
        SetCaretVisible();
        UpdateLabel();
    }

    // Ends the edit. Clearing m_AllowInput first makes a nested call, for instance from an
    // end-edit listener, return at the top, so the event is not sent twice. Restoring the text,
    // the event and closing the keyboard need a live label and an interactable field.
    void InputField::DeactivateInputField()
    {
        if (!m_AllowInput)
            return;
        m_HasDoneFocusTransition = false;
        m_AllowInput = false;
        if (FieldAlive(m_Placeholder.Get()))
            m_Placeholder->set_enabled(m_Text->length == 0);
        if (FieldAlive(m_TextComponent.Get()) && IsInteractable())
        {
            // The restore comes before SendOnEndEdit so that listeners receive the text from
            // before the edit and not the canceled one.
            if (m_WasCanceled)
                SetText(m_TextBeforeEdit, true);
            SendOnEndEdit();
            if (m_Keyboard.Get() != nullptr)
            {
                m_Keyboard->set_active(false);
                m_Keyboard = nullptr;
            }
            // Both ends are set to the same position, so no selection outlives the edit.
            m_CaretPosition = m_CaretSelectPosition = 0;
            if (EventSystems::InputSource* source = get_input())
                source->set_imeCompositionMode(0);
        }
        MarkGeometryAsDirty();
    }

    void InputField::OnSelect(BaseEventData* eventData)
    {
        Selectable::OnSelect(eventData);
        if (get_shouldActivateOnSelect())
            ActivateInputField();
    }

    void InputField::OnDeselect(BaseEventData* eventData)
    {
        // Deactivation comes first because it clears m_HasDoneFocusTransition. Any state change
        // the base class makes afterwards is then no longer turned into Selected by
        // DoStateTransitionImpl.
        DeactivateInputField();
        Selectable::OnDeselect(eventData);
    }

    void InputField::OnPointerClick(PointerEventData* eventData)
    {
        if (eventData->button != EventSystems::PointerButton::Left)
            return;
        ActivateInputField();
    }

    void InputField::OnSubmit(BaseEventData*)
    {
        if (!IsActive() || !IsInteractable())
            return;
        // Sets the same request flag as ActivateInputField, for LateUpdate to pick up. A field
        // that has focus already is left alone.
        if (!get_isFocused())
            m_ShouldActivateNextUpdate = true;
    }

    // The first Pressed state goes through as it is and sets the flag. From then on each state
    // asked for is shown as Selected, so hovering or releasing doesn't change the look during an
    // edit, until DeactivateInputField clears the flag.
    void InputField::DoStateTransitionImpl(SelectionState state, bool instant)
    {
        if (m_HasDoneFocusTransition)
            state = SelectionState::Selected;
        else if (state == SelectionState::Pressed)
            m_HasDoneFocusTransition = true;
        Selectable::DoStateTransitionImpl(state, instant);
    }

    // ---- the on-screen keyboard ---------------------------------------------------------------

    void InputField::LateUpdate()
    {
        // The flag is cleared before acting on it, so one request activates once. A request can
        // also arrive while the field has focus; it is then dropped, and the text saved for a
        // cancel is not overwritten in mid-edit.
        if (m_ShouldActivateNextUpdate)
        {
            m_ShouldActivateNextUpdate = false;
            if (!get_isFocused())
            {
                ActivateInputFieldInternal();
                // The keyboard that was just opened is not looked at until the next frame, so a
                // status that isn't Visible yet doesn't end the edit straight away.
                return;
            }
        }
        AssignPositioningIfNeeded();
        // The rest of the method keeps field and on-screen keyboard in step, so it is skipped
        // without focus and when the text is edited in place, where OnUpdateSelected handles the
        // keys.
        if (!get_isFocused() || get_InPlaceEditing())
            return;
        TouchScreenKeyboard* keyboard = m_Keyboard;
        if (keyboard == nullptr || keyboard->get_status() != TouchScreenKeyboard::Status::Visible)
        {
            if (keyboard != nullptr)
            {
                // The last typed text is fetched before the edit is closed, so that the end-edit
                // event carries it. If the keyboard was canceled, DeactivateInputField then
                // replaces it with the text from before the edit.
                if (!m_ReadOnly)
                    SetText(keyboard->get_text(), true);
                if (keyboard->get_status() == TouchScreenKeyboard::Status::Canceled)
                    m_WasCanceled = true;
            }
            // There is no event behind this call, so null is passed on to the base class as well.
            OnDeselect(nullptr);
            return;
        }
        System::String* typed = keyboard->get_text();
        if (!System::String::op_Equality(m_Text, typed))
        {
            // A read-only field pushes its own text back over whatever was typed, so the two sides
            // agree again.
            if (m_ReadOnly)
                keyboard->set_text(m_Text);
            else
            {
                const std::u16string k = StringUnits(typed);
                std::u16string built;
                // Validate as SetText does, with the caret after the new text: the caret of the old
                // text would let a '-' in anywhere while it sits at 0.
                m_CaretPosition = m_CaretSelectPosition = int32_t(k.size());
                const bool limited = m_CharacterLimit > 0;
                for (char16_t c : k)
                {
                    // Carriage return and code 3 both become a line feed, so the validator and the
                    // submit test below have one line-end character to deal with.
                    if (c == u'\r' || c == 3)
                        c = u'\n';
                    // The validator sees the text accepted so far and may change the character. A
                    // result of 0 drops it, by the test before push_back.
                    if (HasValidator())
                        c = RunValidator(built, c);
                    // A line feed submits also past the limit; what it keeps stays within the limit.
                    if (m_LineType == LineType::MultiLineSubmit && c == u'\n')
                    {
                        FieldCut(built, m_CharacterLimit);
                        StoreText(built);
                        keyboard->set_text(m_Text);
                        OnDeselect(nullptr);
                        return;
                    }
                    // One past the limit is kept, so that the cut below sees a pair cut in half.
                    if (c != 0 && !(limited && int32_t(built.size()) > m_CharacterLimit))
                        built.push_back(c);
                }
                // With a limit of 3 and the input a, b and one two-unit character, built holds 4
                // units. Cutting to 3 leaves the high half at the end, which FieldCut drops too,
                // so 2 units stay. A limit of 0 cuts nothing.
                FieldCut(built, m_CharacterLimit);
                StoreText(built);
                if (keyboard->get_canGetSelection())
                    UpdateCaretFromKeyboard();
                else
                    m_CaretPosition = m_CaretSelectPosition = int32_t(built.size());
                // The keyboard is written to only when validation or the limit changed something.
                // It then shows what the field really stored, and the next frame finds both texts
                // equal.
                if (built != k)
                    keyboard->set_text(m_Text);
                SendOnValueChanged();
                UpdateLabel();
            }
        }
        else if (m_HideMobileInput && keyboard->get_canSetSelection())
        {
            // With the caret at 7 and the other end at 3, start is 3 and length is 4. The
            // direction of the selection stays known only to the field.
            const int32_t start = m_CaretPosition < m_CaretSelectPosition ? m_CaretPosition : m_CaretSelectPosition;
            const int32_t length = m_CaretPosition < m_CaretSelectPosition
                ? m_CaretSelectPosition - m_CaretPosition
                : m_CaretPosition - m_CaretSelectPosition;
            // A reversed selection goes over as the same range forwards.
            RangeInt range{};
            range._ctor(start, length);
            keyboard->set_selection(range);
        }
        else if (!m_HideMobileInput && keyboard->get_canGetSelection())
            UpdateCaretFromKeyboard();
        // The status is read a second time because it may have changed since the check at the top.
        // The edit then ends in this frame and not in the next.
        if (keyboard->get_status() != TouchScreenKeyboard::Status::Visible)
        {
            if (keyboard->get_status() == TouchScreenKeyboard::Status::Canceled)
                m_WasCanceled = true;
            OnDeselect(nullptr);
        }
    }

    // Takes over the keyboard's selection: start becomes the caret and start plus length the other
    // end, so start 2 with length 3 gives 2 and 5. Label and blink are touched only if one of them
    // moved, since LateUpdate may call this each frame.
    void InputField::UpdateCaretFromKeyboard()
    {
        const RangeInt selection = m_Keyboard->get_selection();
        const int32_t start = selection.start;
        const int32_t end = selection.start + selection.length;
        bool changed = false;
        if (m_CaretPosition != start)
        {
            changed = true;
            set_caretPositionInternal(start);
        }
        if (m_CaretSelectPosition != end)
        {
            changed = true;
            set_caretSelectPositionInternal(end);
        }
        if (changed)
        {
            // Restarting the blink clock puts the caret at the start of its visible half, so it
            // can be seen right after it moved.
            m_BlinkStartTime = Time::get_unscaledTime();
            UpdateLabel();
        }
    }

    // ---- caret blink --------------------------------------------------------------------------

    void InputField::SetCaretVisible()
    {
        if (!m_AllowInput)
            return;
        m_CaretVisible = true;
        m_BlinkStartTime = Time::get_unscaledTime();
        SetCaretActive();
    }

    // Starts the blink routine unless one is running; m_BlinkCoroutine is the sign of that. A rate
    // of zero or less means a steady caret, so the flag is simply set.
    void InputField::SetCaretActive()
    {
        if (!m_AllowInput)
            return;
        if (m_CaretBlinkRate > 0.0f)
        {
            if (m_BlinkCoroutine.Get() == nullptr)
            {
                ostrel::Coroutine routine = CaretBlink();
                m_BlinkCoroutine = routine;
                StartCoroutine(m_BlinkCoroutine);
            }
        }
        else
            m_CaretVisible = true;
    }

    // Runs once per frame until focus is lost or the rate drops to zero. Both are read again on
    // each pass, so a new rate takes effect without a restart.
    ostrel::Coroutine InputField::CaretBlink()
    {
        m_CaretVisible = true;
        co_yield nullptr;
        while (get_isFocused() && m_CaretBlinkRate > 0.0f)
        {
            // The rate is in blinks per second. At a rate of 2 the period is 0.5 s and the caret
            // shows for the first 0.25 s: 0.6 s after the start the phase is 0.1 and it is
            // visible, at 0.8 s the phase is 0.3 and it is hidden.
            const float period = 1.0f / m_CaretBlinkRate;
            const float phase = std::fmod(Time::get_unscaledTime() - m_BlinkStartTime, period);
            const bool visible = phase < period / 2.0f;
            if (m_CaretVisible != visible)
            {
                m_CaretVisible = visible;
                // With a range selected the flag still flips, but no rebuild is asked for.
                if (!get_hasSelection())
                    MarkGeometryAsDirty();
            }
            co_yield nullptr;
        }
        // Must be cleared on the way out, or SetCaretActive would take the finished routine for a
        // running one and the caret would never blink again.
        m_BlinkCoroutine = nullptr;
    }

    // ---- queued key events --------------------------------------------------------------------

    void InputField::OnUpdateSelected(BaseEventData* eventData)
    {
        if (!get_isFocused())
            return;
        // One record reused for every pop, on the main thread.
        static InputEvent processingEvent;
        bool consumed = false;
        while (GetGUIEventManager().PopEvent(processingEvent))
        {
            if (processingEvent.type == InputEvent::kKeyDown)
            {
                consumed = true;
                // The event's character is cut down to one 16-bit unit, the unit in which the
                // field handles its text.
                const InputFieldKey key{int32_t(processingEvent.keyCode), processingEvent.modifiers,
                    char16_t(uint16_t(processingEvent.character))};
                if (KeyPressed(key) == EditState::Finish)
                {
                    DeactivateInputField();
                    // Events still queued after the finishing key are not popped here, as the edit
                    // is over.
                    break;
                }
            }
            else if ((processingEvent.type == 13 || processingEvent.type == 14) &&
                processingEvent.commandName != nullptr && std::strcmp(processingEvent.commandName, "SelectAll") == 0)
            {
                SelectAll();
                consumed = true;
            }
        }
        // One label update covers all the events popped in this call.
        if (consumed)
            UpdateLabel();
        // The event is marked used even if no key was waiting. StandaloneInputModule::ProcessImpl
        // then sends neither move nor submit, so keys meant for the text don't also move the
        // selection away.
        if (eventData != nullptr)
            eventData->Use();
    }

    // ---- pointer and drag selection -----------------------------------------------------------

    bool InputField::MayDrag(PointerEventData* eventData)
    {
        // Shared test of the pointer handlers. The alive check on the label lets them use
        // m_TextComponent directly. The last term leaves out a field whose text is edited in the
        // keyboard's own visible input box.
        return IsActive() && IsInteractable() && eventData->button == EventSystems::PointerButton::Left &&
            FieldAlive(m_TextComponent.Get()) && (get_InPlaceEditing() || m_HideMobileInput);
    }

    void InputField::OnPointerDown(PointerEventData* eventData)
    {
        if (!MayDrag(eventData))
            return;
        if (EventSystems::EventSystem* system = EventSystems::EventSystem::GetCurrent())
            system->SetSelectedGameObjectWithData(get_gameObject(), eventData);
        // Read before the base class and the activation below can act. It separates a press that
        // gives focus from a press that places the caret.
        const bool hadFocusBefore = m_AllowInput;
        Selectable::OnPointerDown(eventData);
        // The text is edited through the keyboard and none is up, so this press only asks for
        // activation.
        if (!get_InPlaceEditing() && (m_Keyboard.Get() == nullptr || !m_Keyboard->get_active()))
        {
            OnSelect(eventData);
            return;
        }
        // The press that gives focus doesn't move the caret, so the select-all or the caret at the
        // end that activation sets up stays in place.
        if (hadFocusBefore)
        {
            Vector2 local{};
            UIModule::RectTransformUtility::ScreenPointToLocalPointInRectangle(m_TextComponent->GetRectTransform(),
                eventData->pointerPressRaycast.screenPosition, ostrel::As<Camera>(eventData->GetPressEventCamera()),
                &local);
            // The label holds only the visible part of the text, so the hit index counts from
            // m_DrawStart. Hitting character 3 while the window starts at 10 gives 13. Setting
            // both ends to it clears any selection.
            const int32_t index = GetCharacterIndexFromPosition(local) + m_DrawStart;
            set_caretSelectPositionInternal(index);
            set_caretPositionInternal(index);
        }
        UpdateLabel();
        eventData->Use();
    }

    void InputField::OnBeginDrag(PointerEventData* eventData)
    {
        if (MayDrag(eventData))
            m_UpdateDrag = true;
    }

    void InputField::OnEndDrag(PointerEventData* eventData)
    {
        if (MayDrag(eventData))
            m_UpdateDrag = false;
    }

    void InputField::OnDrag(PointerEventData* eventData)
    {
        if (!MayDrag(eventData))
            return;
        Vector2 position{};
        if (!MultipleDisplayUtilities::GetRelativeMousePositionForDrag(eventData, &position))
            return;
        RectTransform* textRect = m_TextComponent->GetRectTransform();
        Camera* camera = ostrel::As<Camera>(eventData->GetPressEventCamera());
        Vector2 local{};
        UIModule::RectTransformUtility::ScreenPointToLocalPointInRectangle(textRect, position, camera, &local);
        // Only the selecting end follows the pointer. The caret end stays where the press put it
        // and anchors the range.
        set_caretSelectPositionInternal(GetCharacterIndexFromPosition(local) + m_DrawStart);
        MarkGeometryAsDirty();
        m_DragPositionOutOfBounds = !UIModule::RectTransformUtility::RectangleContainsScreenPoint(textRect,
            eventData->position, camera);
        // Drag events alone would not keep scrolling while the pointer rests outside the label, so
        // a routine takes over. Its handle keeps a second one from starting on the next drag
        // event.
        if (m_DragPositionOutOfBounds && m_DragCoroutine.Get() == nullptr)
        {
            ostrel::Coroutine routine = MouseDragOutsideRect(eventData);
            m_DragCoroutine = routine;
            StartCoroutine(m_DragCoroutine);
        }
        eventData->Use();
    }

    ostrel::Coroutine InputField::MouseDragOutsideRect(PointerEventData* eventData)
    {
        // Ends when OnEndDrag clears the first flag or when a later OnDrag finds the pointer
        // inside again. Each pass moves the selecting end one step towards the pointer and then
        // waits.
        while (m_UpdateDrag && m_DragPositionOutOfBounds)
        {
            Vector2 position{};
            if (!MultipleDisplayUtilities::GetRelativeMousePositionForDrag(eventData, &position))
                break;
            // The label may have gone while the scroll waited.
            if (!FieldAlive(m_TextComponent.Get()))
                break;
            RectTransform* textRect = m_TextComponent->GetRectTransform();
            Vector2 local{};
            UIModule::RectTransformUtility::ScreenPointToLocalPointInRectangle(textRect, position,
                ostrel::As<Camera>(eventData->GetPressEventCamera()), &local);
            const Rect rect = textRect->get_rect();
            // Multi-line text scrolls by lines above or below the rectangle, single-line text by
            // characters to its left or right. Between the edges nothing moves, but the routine
            // keeps waiting.
            if (get_multiLine())
            {
                if (local.y > rect.get_yMax())
                    MoveUp(true, true);
                else if (local.y < rect.get_yMin())
                    MoveDown(true, true);
            }
            else
            {
                if (local.x < rect.get_xMin())
                    MoveLeft(true, false);
                else if (local.x > rect.get_xMax())
                    MoveRight(true, false);
            }
            // Updating the label also moves the visible window along to the new selection end.
            UpdateLabel();
            // This gives about 10 lines or 20 characters a second. The wait object is kept and
            // reused, so its time is set on each pass.
            const float delay = get_multiLine() ? 0.1f : 0.05f;
            if (m_WaitForSecondsRealtime.Get() == nullptr)
            {
                m_WaitForSecondsRealtime = ostrel::New<WaitForSecondsRealtime>(delay);
            }
            else
                m_WaitForSecondsRealtime->set_realSeconds(delay);
            co_yield m_WaitForSecondsRealtime.Get();
        }
        // Lets OnDrag start a new routine when the pointer leaves the label again.
        m_DragCoroutine = nullptr;
    }
}
