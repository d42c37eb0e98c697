// The input field: its text model, validation, key editing, activation and the on-screen keyboard.
#include <cmath>
#include <cwctype>

#include "Managed/LudexEngine.CoreModule/Coroutines.h"
#include "Managed/LudexEngine.CoreModule/ScriptAttributes.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.TextRenderingModule/TextRenderingModule.h"
#include "Managed/LudexEngine.UI/UiInputField.h"

namespace LudexEngine::UI
{
    namespace
    {
        const char16_t kFieldSeparators[] = {u' ', u'.', u',', u'\t', u'\r', u'\n'};
        const char16_t kEmailSpecialCharacters[] = u"!#$%&'*+-/=?^_`{|}~";
        const char16_t kNameApostrophe = u'\'';

        bool FieldAlive(LudexEngine::Object* object)
        {
            return LudexEngine::Object::op_Implicit(object);
        }

        std::u16string FieldChars(System::String* s)
        {
            if (s == nullptr)
                return std::u16string();
            return std::u16string(s->chars, size_t(s->length));
        }

        System::String* FieldString(const std::u16string& s)
        {
            return ostrel::NewStringUTF16(s.data(), int32_t(s.size()));
        }

        bool FieldIsSurrogate(char16_t c)
        {
            return c >= 0xD800 && c <= 0xDFFF;
        }

        bool FieldIsSeparator(char16_t c)
        {
            for (char16_t s : kFieldSeparators)
                if (s == c)
                    return true;
            return false;
        }

        bool FieldIsAsciiLetterOrDigit(char16_t c)
        {
            return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
        }

        // Cuts to at most `limit` units without leaving half of a surrogate pair at the end.
        void FieldCut(std::u16string& text, int32_t limit)
        {
            if (limit <= 0 || int32_t(text.size()) <= limit)
                return;
            text.resize(size_t(limit));
            if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF)
                text.pop_back();
        }
    }

    void InputField::_ctor()
    {
        m_AsteriskChar = u'*';
        m_CaretColor = Color{50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 1.0f};
        m_SelectionColor = Color{168.0f / 255.0f, 206.0f / 255.0f, 1.0f, 192.0f / 255.0f};
        m_Text = ostrel::NewString("");
        m_TextBeforeEdit = ostrel::NewString("");
        m_CaretBlinkRate = 0.85f;
        m_CaretWidth = 1;
        m_OnEndEdit = ostrel::New<InputFieldEvent>();
        m_OnValueChanged = ostrel::New<InputFieldEvent>();
        Selectable::_ctor();
        EnforceTextHOverflow();
    }

    std::u16string InputField::TextChars()
    {
        return FieldChars(m_Text);
    }

    void InputField::StoreText(const std::u16string& text)
    {
        m_Text = FieldString(text);
    }

    int32_t InputField::ClampPos(int32_t pos)
    {
        const int32_t length = m_Text.Get() != nullptr ? m_Text->length : 0;
        return pos < 0 ? 0 : (pos > length ? length : pos);
    }

    System::String* InputField::get_clipboard()
    {
        return s_Clipboard.Get() != nullptr ? s_Clipboard.Get() : ostrel::NewString("");
    }

    bool InputField::get_shouldHideMobileInput()
    {
        const int32_t platform = Application::get_platform();
        if (platform == 8 || platform == 11 || platform == 31)
            return m_HideMobileInput;
        return true;
    }

    // ---- properties ---------------------------------------------------------------------------

    void InputField::set_textComponent(Text* value)
    {
        if (SetPropertyUtility::SetClass(m_TextComponent, value))
            EnforceTextHOverflow();
    }

    void InputField::set_characterLimit(int32_t value)
    {
        if (!SetPropertyUtility::SetStruct(m_CharacterLimit, value > 0 ? value : 0))
            return;
        UpdateLabel();
        if (m_Keyboard.Get() != nullptr)
            m_Keyboard->set_characterLimit(value);
    }

    void InputField::set_contentType(ContentType value)
    {
        if (SetPropertyUtility::SetStruct(m_ContentType, value))
            EnforceContentType();
    }

    void InputField::set_lineType(LineType value)
    {
        if (!SetPropertyUtility::SetStruct(m_LineType, value))
            return;
        SetToCustomIfContentTypeIsNot(ContentType::Standard, ContentType::Autocorrected);
        EnforceTextHOverflow();
    }

    void InputField::set_inputType(InputType value)
    {
        if (SetPropertyUtility::SetStruct(m_InputType, value))
            SetToCustom();
    }

    void InputField::set_keyboardType(int32_t value)
    {
        if (SetPropertyUtility::SetStruct(m_KeyboardType, value))
            SetToCustom();
    }

    void InputField::set_characterValidation(CharacterValidation value)
    {
        if (SetPropertyUtility::SetStruct(m_CharacterValidation, value))
            SetToCustom();
    }

    void InputField::set_asteriskChar(char16_t value)
    {
        if (SetPropertyUtility::SetStruct(m_AsteriskChar, value))
            UpdateLabel();
    }

    void InputField::set_caretBlinkRate(float value)
    {
        if (SetPropertyUtility::SetStruct(m_CaretBlinkRate, value) && m_AllowInput)
            SetCaretActive();
    }

    // ---- presets ------------------------------------------------------------------------------

    void InputField::EnforceContentType()
    {
        struct Preset
        {
            bool singleLine;
            InputType input;
            int32_t keyboard;
            CharacterValidation validation;
        };
        static const Preset kPresets[] = {
            {false, InputType::Standard, 0, CharacterValidation::None},
            {false, InputType::AutoCorrect, 0, CharacterValidation::None},
            {true, InputType::Standard, 4, CharacterValidation::Integer},
            {true, InputType::Standard, 2, CharacterValidation::Decimal},
            {true, InputType::Standard, 1, CharacterValidation::Alphanumeric},
            {true, InputType::Standard, 6, CharacterValidation::Name},
            {true, InputType::Standard, 7, CharacterValidation::EmailAddress},
            {true, InputType::Password, 0, CharacterValidation::None},
            {true, InputType::Password, 4, CharacterValidation::Integer},
        };
        const int32_t index = int32_t(m_ContentType);
        if (index < 0 || index > 8)
            return;
        const Preset& preset = kPresets[index];
        if (preset.singleLine)
            m_LineType = LineType::SingleLine;
        m_InputType = preset.input;
        m_KeyboardType = preset.keyboard;
        m_CharacterValidation = preset.validation;
        EnforceTextHOverflow();
    }

    void InputField::EnforceTextHOverflow()
    {
        if (m_TextComponent.Get() != nullptr)
            m_TextComponent->SetHorizontalOverflow(get_multiLine() ? 0 : 1);
    }

    void InputField::SetToCustom()
    {
        if (m_ContentType != ContentType::Custom)
            set_contentType(ContentType::Custom);
    }

    void InputField::SetToCustomIfContentTypeIsNot(ContentType a, ContentType b)
    {
        if (m_ContentType == ContentType::Custom || m_ContentType == a || m_ContentType == b)
            return;
        set_contentType(ContentType::Custom);
    }

    // ---- text ---------------------------------------------------------------------------------

    char16_t InputField::RunValidator(const std::u16string& text, char16_t ch)
    {
        if (m_OnValidateInput.Get() != nullptr)
            return m_OnValidateInput->Invoke(FieldString(text), int32_t(text.size()), ch);
        return ValidateChars(text, int32_t(text.size()), ch);
    }

    void InputField::SetText(System::String* value, bool sendCallback)
    {
        if (m_Text.Get() != nullptr && System::String::op_Equality(m_Text, value))
            return;
        std::u16string cleaned;
        if (value != nullptr)
        {
            cleaned.reserve(size_t(value->length));
            const bool singleLine = m_LineType == LineType::SingleLine;
            for (int32_t i = 0; i < value->length; ++i)
            {
                const char16_t c = value->chars[i];
                if (c == 0 || (singleLine && (c == u'\n' || c == u'\t')))
                    continue;
                cleaned.push_back(c);
            }
        }
        std::u16string result;
        if (HasValidator())
        {
            m_CaretPosition = m_CaretSelectPosition = int32_t(cleaned.size());
            const int32_t count = m_CharacterLimit > 0 && m_CharacterLimit < int32_t(cleaned.size())
                ? m_CharacterLimit
                : int32_t(cleaned.size());
            for (int32_t i = 0; i < count; ++i)
            {
                const char16_t c = RunValidator(result, cleaned[size_t(i)]);
                if (c != 0)
                    result.push_back(c);
            }
        }
        else
        {
            result = cleaned;
            FieldCut(result, m_CharacterLimit);
        }
        StoreText(result);
        const int32_t length = int32_t(result.size());
        if (m_Keyboard.Get() != nullptr)
            m_Keyboard->set_text(m_Text);
        if (m_CaretPosition > length)
            m_CaretPosition = m_CaretSelectPosition = length;
        else if (m_CaretSelectPosition > length)
            m_CaretSelectPosition = length;
        if (sendCallback)
            SendOnValueChanged();
        UpdateLabel();
    }

    char16_t InputField::Validate(System::String* text, int32_t pos, char16_t ch)
    {
        return ValidateChars(FieldChars(text), pos, ch);
    }

    char16_t InputField::ValidateChars(const std::u16string& text, int32_t pos, char16_t ch)
    {
        if (m_CharacterValidation == CharacterValidation::None || !get_enabled())
            return ch;
        const int32_t length = int32_t(text.size());
        switch (m_CharacterValidation)
        {
            case CharacterValidation::Integer:
            case CharacterValidation::Decimal:
            {
                const bool startsWithDash = length > 0 && text[0] == u'-';
                const bool cursorBeforeDash = pos == 0 && startsWithDash;
                const int32_t anchor = get_caretPositionInternal();
                const int32_t focus = get_caretSelectPositionInternal();
                const bool dashInSelection = startsWithDash &&
                    ((anchor == 0 && focus > 0) || (focus == 0 && anchor > 0));
                const bool selectionAtStart = anchor == 0 || focus == 0;
                if (cursorBeforeDash && !dashInSelection)
                    return 0;
                if (ch >= u'0' && ch <= u'9')
                    return ch;
                if (ch == u'-')
                    return pos == 0 || selectionAtStart ? ch : 0;
                if ((ch == u'.' || ch == u',') && m_CharacterValidation == CharacterValidation::Decimal &&
                    text.find(u'.') == std::u16string::npos && text.find(u',') == std::u16string::npos)
                    return ch;
                return 0;
            }
            case CharacterValidation::Alphanumeric: return FieldIsAsciiLetterOrDigit(ch) ? ch : 0;
            case CharacterValidation::Name:
            {
                const char16_t previous = pos > 0 && pos <= length ? text[size_t(pos - 1)] : 0;
                const char16_t next = pos >= 0 && pos < length ? text[size_t(pos)] : 0;
                if (std::iswalpha(wint_t(ch)))
                {
                    if (std::iswlower(wint_t(ch)) && (pos == 0 || previous == u' '))
                        return char16_t(std::towupper(wint_t(ch)));
                    if (std::iswupper(wint_t(ch)) && pos > 0 && previous != u' ' && previous != kNameApostrophe)
                        return char16_t(std::towlower(wint_t(ch)));
                    return ch;
                }
                if (ch == u' ')
                {
                    if (pos <= 0 || previous == u' ' || previous == kNameApostrophe || next == u' ' ||
                        next == kNameApostrophe)
                        return 0;
                    return ch;
                }
                if (ch == kNameApostrophe)
                {
                    if (text.find(kNameApostrophe) != std::u16string::npos)
                        return 0;
                    if (previous == u' ' || previous == kNameApostrophe || next == u' ' || next == kNameApostrophe)
                        return 0;
                    return ch;
                }
                return 0;
            }
            case CharacterValidation::EmailAddress:
            {
                if (FieldIsAsciiLetterOrDigit(ch))
                    return ch;
                if (ch == u'@' && text.find(u'@') == std::u16string::npos)
                    return ch;
                for (const char16_t* s = kEmailSpecialCharacters; *s != 0; ++s)
                    if (*s == ch)
                        return ch;
                if (ch == u'.')
                {
                    if (length == 0)
                        return ch;
                    auto at = [&](int32_t i) { return text[size_t(i < 0 ? 0 : (i > length - 1 ? length - 1 : i))]; };
                    return at(pos) == u'.' || at(pos + 1) == u'.' ? 0 : ch;
                }
                return 0;
            }
            default: return 0;
        }
    }

    void InputField::AppendImpl(System::String* input)
    {
        if (m_ReadOnly || !get_InPlaceEditing() || input == nullptr)
            return;
        for (int32_t i = 0; i < input->length; ++i)
        {
            const char16_t c = input->chars[i];
            if (c >= 32 || c == u'\t' || c == u'\n' || c == u'\r')
                AppendChar(c);
        }
    }

    void InputField::AppendChar(char16_t input)
    {
        if (FieldIsSurrogate(input) || m_ReadOnly || m_Text->length >= kMaxTypedLength || !get_InPlaceEditing())
            return;
        const int32_t insertionPoint = m_CaretSelectPosition < m_CaretPosition
            ? m_CaretSelectPosition
            : m_CaretPosition;
        char16_t c = input;
        if (m_OnValidateInput.Get() != nullptr)
            c = m_OnValidateInput->Invoke(m_Text, insertionPoint, input);
        else if (m_CharacterValidation != CharacterValidation::None)
            c = Validate(m_Text, insertionPoint, input);
        if (c != 0)
            Insert(c);
    }

    void InputField::Insert(char16_t c)
    {
        if (m_ReadOnly)
            return;
        Delete();
        if (m_CharacterLimit > 0 && m_Text->length >= m_CharacterLimit)
            return;
        std::u16string text = TextChars();
        text.insert(size_t(ClampPos(m_CaretPosition)), 1, c);
        StoreText(text);
        const int32_t next = m_CaretPosition + 1;
        set_caretPositionInternal(next);
        set_caretSelectPositionInternal(next);
        UpdateTouchKeyboardFromEditChanges();
        SendOnValueChanged();
    }

    void InputField::Delete()
    {
        if (m_ReadOnly || !get_hasSelection())
            return;
        std::u16string text = TextChars();
        const int32_t anchor = ClampPos(m_CaretPosition);
        const int32_t focus = ClampPos(m_CaretSelectPosition);
        if (anchor < focus)
        {
            text.erase(size_t(anchor), size_t(focus - anchor));
            StoreText(text);
            m_CaretSelectPosition = anchor;
        }
        else
        {
            text.erase(size_t(focus), size_t(anchor - focus));
            StoreText(text);
            m_CaretPosition = focus;
        }
    }

    void InputField::Backspace()
    {
        if (m_ReadOnly)
            return;
        if (get_hasSelection())
            Delete();
        else
        {
            if (m_CaretPosition <= 0)
                return;
            std::u16string text = TextChars();
            text.erase(size_t(m_CaretPosition - 1), 1);
            StoreText(text);
            m_CaretPosition = m_CaretSelectPosition = m_CaretPosition - 1;
        }
        UpdateTouchKeyboardFromEditChanges();
        SendOnValueChanged();
        UpdateLabel();
    }

    void InputField::ForwardSpace()
    {
        if (m_ReadOnly)
            return;
        if (get_hasSelection())
            Delete();
        else
        {
            if (m_CaretPosition >= m_Text->length)
                return;
            std::u16string text = TextChars();
            text.erase(size_t(m_CaretPosition), 1);
            StoreText(text);
        }
        UpdateTouchKeyboardFromEditChanges();
        SendOnValueChanged();
        UpdateLabel();
    }

    System::String* InputField::GetSelectedString()
    {
        if (!get_hasSelection())
            return ostrel::NewString("");
        const int32_t a = ClampPos(m_CaretPosition);
        const int32_t b = ClampPos(m_CaretSelectPosition);
        const int32_t start = a < b ? a : b;
        const int32_t end = a < b ? b : a;
        return FieldString(TextChars().substr(size_t(start), size_t(end - start)));
    }

    void InputField::UpdateTouchKeyboardFromEditChanges()
    {
        if (m_Keyboard.Get() != nullptr && get_InPlaceEditing())
            m_Keyboard->set_text(m_Text);
    }

    bool InputField::IsValidChar(char16_t c)
    {
        if (c == 127)
            return false;
        if (c == u'\t' || c == u'\n')
            return true;
        if (m_TextComponent.Get() == nullptr || m_TextComponent->GetFont() == nullptr)
            return false;
        return m_TextComponent->GetFont()->HasCharacter(int32_t(c));
    }

    InputField::EditState InputField::KeyPressed(InputFieldKey key)
    {
        const bool shift = (key.modifiers & 1) != 0;
        const bool ctrl = (key.modifiers & 2) != 0;
        const bool alt = (key.modifiers & 4) != 0;
        const bool ctrlOnly = ctrl && !alt && !shift;
        switch (key.keyCode)
        {
            case 8: Backspace(); return EditState::Continue;
            case 127: ForwardSpace(); return EditState::Continue;
            case 278: MoveTextStart(shift); return EditState::Continue;
            case 279: MoveTextEnd(shift); return EditState::Continue;
            case 97:
                if (ctrlOnly)
                {
                    SelectAll();
                    return EditState::Continue;
                }
                break;
            case 99:
                if (ctrlOnly)
                {
                    set_clipboard(m_InputType != InputType::Password ? GetSelectedString() : ostrel::NewString(""));
                    return EditState::Continue;
                }
                break;
            case 118:
                if (ctrlOnly)
                {
                    Append(get_clipboard());
                    UpdateLabel();
                    return EditState::Continue;
                }
                break;
            case 120:
                if (ctrlOnly)
                {
                    set_clipboard(m_InputType != InputType::Password ? GetSelectedString() : ostrel::NewString(""));
                    Delete();
                    UpdateTouchKeyboardFromEditChanges();
                    SendOnValueChanged();
                    UpdateLabel();
                    return EditState::Continue;
                }
                break;
            case 276: MoveLeft(shift, ctrl); return EditState::Continue;
            case 275: MoveRight(shift, ctrl); return EditState::Continue;
            case 273: MoveUp(shift); return EditState::Continue;
            case 274: MoveDown(shift); return EditState::Continue;
            case 13:
            case 271:
                if (m_LineType != LineType::MultiLineNewline)
                    return EditState::Finish;
                break;
            case 27: m_WasCanceled = true; return EditState::Finish;
            default: break;
        }
        char16_t c = key.character;
        if (!get_multiLine() && (c == u'\t' || c == u'\r' || c == u'\n'))
            return EditState::Continue;
        if (c == u'\r' || c == 3)
            c = u'\n';
        if (IsValidChar(c))
            AppendChar(c);
        return EditState::Continue;
    }

    // ---- caret movement -----------------------------------------------------------------------

    namespace
    {
        void FieldMoveTo(InputField* field, int32_t target, bool shift)
        {
            if (shift)
                field->set_caretSelectPositionInternal(target);
            else
            {
                field->set_caretSelectPositionInternal(target);
                field->set_caretPositionInternal(target);
            }
        }
    }

    void InputField::MoveLeft(bool shift, bool ctrl)
    {
        if (get_hasSelection() && !shift)
        {
            const int32_t p = m_CaretPosition < m_CaretSelectPosition ? m_CaretPosition : m_CaretSelectPosition;
            m_CaretPosition = m_CaretSelectPosition = p;
            return;
        }
        FieldMoveTo(this, ctrl ? FindPrevWordBegin() : m_CaretSelectPosition - 1, shift);
    }

    void InputField::MoveRight(bool shift, bool ctrl)
    {
        if (get_hasSelection() && !shift)
        {
            const int32_t p = m_CaretPosition > m_CaretSelectPosition ? m_CaretPosition : m_CaretSelectPosition;
            m_CaretPosition = m_CaretSelectPosition = p;
            return;
        }
        FieldMoveTo(this, ctrl ? FindNextWordBegin() : m_CaretSelectPosition + 1, shift);
    }

    void InputField::MoveUp(bool shift)
    {
        if (get_hasSelection() && !shift)
            m_CaretPosition = m_CaretSelectPosition = m_CaretPosition < m_CaretSelectPosition
                ? m_CaretPosition
                : m_CaretSelectPosition;
        // Lines are not measured here: up goes to the start.
        FieldMoveTo(this, 0, shift);
    }

    void InputField::MoveDown(bool shift)
    {
        if (get_hasSelection() && !shift)
            m_CaretPosition = m_CaretSelectPosition = m_CaretPosition > m_CaretSelectPosition
                ? m_CaretPosition
                : m_CaretSelectPosition;
        FieldMoveTo(this, m_Text->length, shift);
    }

    void InputField::MoveTextStart(bool shift)
    {
        if (shift)
            set_caretSelectPositionInternal(0);
        else
        {
            set_caretPositionInternal(0);
            set_caretSelectPositionInternal(m_CaretPosition);
        }
        UpdateLabel();
    }

    void InputField::MoveTextEnd(bool shift)
    {
        const int32_t length = m_Text->length;
        if (shift)
            set_caretSelectPositionInternal(length);
        else
        {
            set_caretPositionInternal(length);
            set_caretSelectPositionInternal(m_CaretPosition);
        }
        UpdateLabel();
    }

    void InputField::SelectAll()
    {
        set_caretPositionInternal(m_Text->length);
        set_caretSelectPositionInternal(0);
    }

    int32_t InputField::FindNextWordBegin()
    {
        const int32_t length = m_Text->length;
        if (m_CaretSelectPosition + 1 >= length)
            return length;
        for (int32_t i = m_CaretSelectPosition + 1; i < length; ++i)
            if (FieldIsSeparator(m_Text->chars[i]))
                return i + 1;
        return length;
    }

    int32_t InputField::FindPrevWordBegin()
    {
        if (m_CaretSelectPosition - 2 < 0)
            return 0;
        for (int32_t i = m_CaretSelectPosition - 2; i >= 0; --i)
            if (FieldIsSeparator(m_Text->chars[i]))
                return i + 1;
        return 0;
    }

    // ---- activation ---------------------------------------------------------------------------

    void InputField::ActivateInputField()
    {
        if (m_TextComponent.Get() == nullptr || m_TextComponent->GetFont() == nullptr || !IsActive() ||
            !IsInteractable())
            return;
        if (get_isFocused() && m_Keyboard.Get() != nullptr && !m_Keyboard->get_active())
        {
            m_Keyboard->set_active(true);
            m_Keyboard->set_text(m_Text);
        }
        m_ShouldActivateNextUpdate = true;
    }

    void InputField::ActivateInputFieldInternal()
    {
        EventSystems::EventSystem* system = EventSystems::EventSystem::GetCurrent();
        if (system == nullptr)
            return;
        if (system->get_currentSelectedGameObject() != get_gameObject())
            system->SetSelectedGameObject(get_gameObject());
        if (TouchScreenKeyboard::get_isSupported())
        {
            EventSystems::InputModuleBase* module = system->get_currentInputModule();
            EventSystems::InputSource* input = module != nullptr ? module->get_input() : nullptr;
            if (input != nullptr && input->get_touchSupported())
                TouchScreenKeyboard::set_hideInput(get_shouldHideMobileInput());
            m_Keyboard = TouchScreenKeyboard::Open(m_Text, TouchScreenKeyboardType(m_KeyboardType),
                m_InputType == InputType::AutoCorrect, get_multiLine(), m_InputType == InputType::Password, false,
                ostrel::NewString(""), m_CharacterLimit);
            m_TouchKeyboardAllowsInPlaceEditing = TouchScreenKeyboard::get_inPlaceEditingAllowed();
            MoveTextEnd(false);
        }
        else
            SelectAll();
        m_AllowInput = true;
        m_TextBeforeEdit = m_Text;
        m_WasCanceled = false;
        SetCaretVisible();
        UpdateLabel();
    }

    void InputField::DeactivateInputField()
    {
        if (!m_AllowInput)
            return;
        m_HasDoneFocusTransition = false;
        m_AllowInput = false;
        if (FieldAlive(m_Placeholder.Get()))
            m_Placeholder->set_enabled(m_Text->length == 0);
        if (m_TextComponent.Get() != nullptr && IsInteractable())
        {
            if (m_WasCanceled)
                SetText(m_TextBeforeEdit, true);
            SendOnEndEdit();
            if (m_Keyboard.Get() != nullptr)
            {
                m_Keyboard->set_active(false);
                m_Keyboard = nullptr;
            }
            m_CaretPosition = m_CaretSelectPosition = 0;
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
        if (!get_isFocused())
            m_ShouldActivateNextUpdate = true;
    }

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
        if (m_ShouldActivateNextUpdate)
        {
            m_ShouldActivateNextUpdate = false;
            if (!get_isFocused())
            {
                ActivateInputFieldInternal();
                return;
            }
        }
        if (!get_isFocused() || get_InPlaceEditing())
            return;
        TouchScreenKeyboard* keyboard = m_Keyboard;
        if (keyboard == nullptr || keyboard->get_status() != TouchScreenKeyboard::Status::Visible)
        {
            if (keyboard != nullptr)
            {
                if (!m_ReadOnly)
                    SetText(keyboard->get_text(), true);
                if (keyboard->get_status() == TouchScreenKeyboard::Status::Canceled)
                    m_WasCanceled = true;
            }
            OnDeselect(nullptr);
            return;
        }
        System::String* typed = keyboard->get_text();
        if (!System::String::op_Equality(m_Text, typed))
        {
            if (m_ReadOnly)
                keyboard->set_text(m_Text);
            else
            {
                const std::u16string k = FieldChars(typed);
                std::u16string built;
                // Validate as SetText does, with the caret after the new text: the caret of the old
                // text would let a '-' in anywhere while it sits at 0.
                m_CaretPosition = m_CaretSelectPosition = int32_t(k.size());
                const bool limited = m_CharacterLimit > 0;
                for (char16_t c : k)
                {
                    // Whatever would follow the limit is cut anyway.
                    if (limited && int32_t(built.size()) >= m_CharacterLimit)
                        break;
                    if (c == u'\r' || c == 3)
                        c = u'\n';
                    if (HasValidator())
                        c = RunValidator(built, c);
                    if (m_LineType == LineType::MultiLineSubmit && c == u'\n')
                    {
                        StoreText(built);
                        keyboard->set_text(m_Text);
                        OnDeselect(nullptr);
                        return;
                    }
                    if (c != 0)
                        built.push_back(c);
                }
                FieldCut(built, m_CharacterLimit);
                StoreText(built);
                if (keyboard->get_canGetSelection())
                    UpdateCaretFromKeyboard();
                else
                    m_CaretPosition = m_CaretSelectPosition = int32_t(built.size());
                if (built != k)
                    keyboard->set_text(m_Text);
                SendOnValueChanged();
                UpdateLabel();
            }
        }
        else if (m_HideMobileInput && keyboard->get_canSetSelection())
        {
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
        if (keyboard->get_status() != TouchScreenKeyboard::Status::Visible)
        {
            if (keyboard->get_status() == TouchScreenKeyboard::Status::Canceled)
                m_WasCanceled = true;
            OnDeselect(nullptr);
        }
    }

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

    ostrel::Coroutine InputField::CaretBlink()
    {
        m_CaretVisible = true;
        co_yield nullptr;
        while (get_isFocused() && m_CaretBlinkRate > 0.0f)
        {
            const float period = 1.0f / m_CaretBlinkRate;
            const float phase = std::fmod(Time::get_unscaledTime() - m_BlinkStartTime, period);
            const bool visible = phase < period / 2.0f;
            if (m_CaretVisible != visible)
            {
                m_CaretVisible = visible;
                if (!get_hasSelection())
                    MarkGeometryAsDirty();
            }
            co_yield nullptr;
        }
        m_BlinkCoroutine = nullptr;
    }

    // ---- events and label ---------------------------------------------------------------------

    void InputField::SendOnValueChanged()
    {
        UIModule::UISystemProfilerApi::AddMarker(ostrel::NewString("InputField.value"), this);
        if (m_OnValueChanged.Get() != nullptr)
            m_OnValueChanged->Invoke(m_Text);
    }

    void InputField::SendOnEndEdit()
    {
        UIModule::UISystemProfilerApi::AddMarker(ostrel::NewString("InputField.onEndEdit"), this);
        if (m_OnEndEdit.Get() != nullptr)
            m_OnEndEdit->Invoke(m_Text);
    }

    void InputField::UpdateLabel()
    {
        if (m_TextComponent.Get() == nullptr || m_TextComponent->GetFont() == nullptr || m_PreventFontCallback)
            return;
        m_PreventFontCallback = true;
        std::u16string shown = TextChars();
        if (m_InputType == InputType::Password)
            shown.assign(shown.size(), m_AsteriskChar);
        if (FieldAlive(m_Placeholder.Get()))
            m_Placeholder->set_enabled(shown.empty());
        m_DrawStart = 0;
        m_DrawEnd = int32_t(shown.size());
        m_TextComponent->SetText(FieldString(shown));
        MarkGeometryAsDirty();
        m_PreventFontCallback = false;
    }

    void InputField::MarkGeometryAsDirty()
    {
        CanvasUpdateRegistry::RegisterForGraphicRebuild(ostrel::As<ICanvasElement>(this));
    }

    void InputField::OnEnable()
    {
        Selectable::OnEnable();
        if (m_Text.Get() == nullptr)
            m_Text = ostrel::NewString("");
        m_DrawStart = 0;
        m_DrawEnd = m_Text->length;
        UpdateLabel();
    }

    void InputField::OnDisable()
    {
        m_BlinkCoroutine = nullptr;
        DeactivateInputField();
        CanvasUpdateRegistry::UnregisterElement(ostrel::As<ICanvasElement>(this));
        Selectable::OnDisable();
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::UI::OnValidateInput, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_ENUM(LudexEngine::UI::InputField::ContentType)
{
    OSTREL_ENUM_VALUES(Standard, Autocorrected, IntegerNumber, DecimalNumber, Alphanumeric, Name, EmailAddress,
        Password, Pin, Custom)
}

OSTREL_ENUM(LudexEngine::UI::InputField::InputType)
{
    OSTREL_ENUM_VALUES(Standard, AutoCorrect, Password)
}

OSTREL_ENUM(LudexEngine::UI::InputField::CharacterValidation)
{
    OSTREL_ENUM_VALUES(None, Integer, Decimal, Alphanumeric, Name, EmailAddress)
}

OSTREL_ENUM(LudexEngine::UI::InputField::LineType)
{
    OSTREL_ENUM_VALUES(SingleLine, MultiLineSubmit, MultiLineNewline)
}

OSTREL_ENUM(LudexEngine::UI::InputField::EditState)
{
    OSTREL_ENUM_VALUES(Continue, Finish)
}

OSTREL_CLASS(LudexEngine::UI::InputField, LudexEngine::UI::Selectable)
{
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::PointerClickHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::SubmitHandler)
    OSTREL_IMPLEMENTS(LudexEngine::UI::ICanvasElement)
    OSTREL_FIELD_AS("m_TextComponent", m_TextComponent, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Placeholder, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_ContentType, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_InputType, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_AsteriskChar, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_KeyboardType, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_LineType, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_HideMobileInput, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_CharacterValidation, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_CharacterLimit, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_OnEndEdit, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_OnValueChanged, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_OnValidateInput, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_CaretColor, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_CustomCaretColor, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_SelectionColor, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Text, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_CaretBlinkRate, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_CaretWidth, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_ReadOnly, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Keyboard, Protected | NotSerialized)
    OSTREL_FIELD(m_CaretPosition, Protected | NotSerialized)
    OSTREL_FIELD(m_CaretSelectPosition, Protected | NotSerialized)
    OSTREL_FIELD(m_DrawStart, Protected | NotSerialized)
    OSTREL_FIELD(m_DrawEnd, Protected | NotSerialized)
    OSTREL_FIELD(m_AllowInput, Private | NotSerialized)
    OSTREL_FIELD(m_ShouldActivateNextUpdate, Private | NotSerialized)
    OSTREL_FIELD(m_CaretVisible, Protected | NotSerialized)
    OSTREL_FIELD(m_WasCanceled, Private | NotSerialized)
    OSTREL_FIELD(m_HasDoneFocusTransition, Private | NotSerialized)
    OSTREL_FIELD(m_TouchKeyboardAllowsInPlaceEditing, Private | NotSerialized)
    OSTREL_FIELD(m_PreventFontCallback, Private | NotSerialized)
    OSTREL_FIELD(m_BlinkCoroutine, Private | NotSerialized)
    OSTREL_FIELD(m_BlinkStartTime, Private | NotSerialized)
    OSTREL_FIELD(m_TextBeforeEdit, Private | NotSerialized)
    OSTREL_FIELD(s_Clipboard, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(get_text, set_text, SetTextWithoutNotify, get_textComponent, set_textComponent, get_placeholder,
        set_placeholder, get_characterLimit, set_characterLimit, get_contentType, set_contentType, get_lineType,
        set_lineType, get_inputType)
    OSTREL_METHODS(set_inputType, get_keyboardType, set_keyboardType, get_characterValidation,
        set_characterValidation, get_readOnly, set_readOnly, get_asteriskChar, set_asteriskChar, get_multiLine,
        get_isFocused, get_wasCanceled, get_touchScreenKeyboard, get_onEndEdit)
    OSTREL_METHODS(set_onEndEdit, get_onValueChanged, set_onValueChanged, get_onValidateInput, set_onValidateInput,
        get_shouldHideMobileInput, set_shouldHideMobileInput, get_shouldActivateOnSelect, get_caretBlinkRate,
        set_caretBlinkRate, get_caretPosition, set_caretPosition, get_selectionAnchorPosition,
        set_selectionAnchorPosition)
    OSTREL_METHODS(get_selectionFocusPosition, set_selectionFocusPosition, get_clipboard, set_clipboard, ClampPos,
        SetText, Validate, AppendChar, Insert, Delete, Backspace, ForwardSpace, GetSelectedString,
        UpdateTouchKeyboardFromEditChanges)
    OSTREL_METHODS(IsValidChar, MoveLeft, MoveRight, MoveUp, MoveDown, MoveTextStart, MoveTextEnd, SelectAll,
        FindNextWordBegin, FindPrevWordBegin, ActivateInputField, ActivateInputFieldInternal, DeactivateInputField,
        OnSelect)
    OSTREL_METHODS(OnDeselect, OnPointerClick, OnSubmit, UpdateCaretFromKeyboard, SetCaretVisible, SetCaretActive,
        CaretBlink, EnforceContentType, EnforceTextHOverflow, SetToCustom, SetToCustomIfContentTypeIsNot,
        SendOnValueChanged, SendOnEndEdit, UpdateLabel)
    OSTREL_METHODS(ForceLabelUpdate, MarkGeometryAsDirty, Rebuild, OnLayoutRebuildDone, OnGraphicRebuildDone,
        GetTransform, get_caretPositionInternal, set_caretPositionInternal, get_caretSelectPositionInternal,
        set_caretSelectPositionInternal, get_hasSelection, get_InPlaceEditing)
    OSTREL_VIRTUAL(Append)
    OSTREL_OVERRIDE(DoStateTransition)
    OSTREL_METHOD(OnEnable, Protected)
    OSTREL_METHOD(OnDisable, Protected)
    OSTREL_METHOD(LateUpdate, Protected)
}
