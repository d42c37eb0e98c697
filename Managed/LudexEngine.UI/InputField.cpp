// The input field: its text model, validation, key editing, activation and the on-screen keyboard;
// its label's visible window, line movement, hit testing, caret and selection mesh and layout sizes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwctype>

#include "Managed/LudexEngine.CoreModule/Coroutines.h"
#include "Managed/LudexEngine.CoreModule/Display.h"
#include "Managed/LudexEngine.CoreModule/Screen.h"
#include "Managed/LudexEngine.CoreModule/ScriptAttributes.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.CoreModule/Texture.h"
#include "Managed/LudexEngine.TextRenderingModule/TextRenderingModule.h"
#include "Managed/LudexEngine.UI/UiInputField.h"
#include "Managed/LudexEngine.UI/UiUtilities.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"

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
        // The same component again keeps its handlers: dropping them would leave its changes unseen.
        if (value == m_TextComponent.Get())
            return;
        UnregisterTextCallbacks(m_TextComponent);
        if (!SetPropertyUtility::SetClass(m_TextComponent, value))
            return;
        EnforceTextHOverflow();
        RegisterTextCallbacks(m_TextComponent);
    }

    void InputField::RegisterTextCallbacks(Text* text)
    {
        if (text == nullptr)
            return;
        text->RegisterDirtyVerticesCallback(ostrel::NewDelegate<DirtyCallback, &InputField::MarkGeometryAsDirty>(this));
        text->RegisterDirtyVerticesCallback(ostrel::NewDelegate<DirtyCallback, &InputField::UpdateLabel>(this));
        text->RegisterDirtyMaterialCallback(ostrel::NewDelegate<DirtyCallback, &InputField::UpdateCaretMaterial>(this));
    }

    void InputField::UnregisterTextCallbacks(Text* text)
    {
        if (text == nullptr)
            return;
        text->UnregisterDirtyVerticesCallback(
            ostrel::NewDelegate<DirtyCallback, &InputField::MarkGeometryAsDirty>(this));
        text->UnregisterDirtyVerticesCallback(ostrel::NewDelegate<DirtyCallback, &InputField::UpdateLabel>(this));
        text->UnregisterDirtyMaterialCallback(
            ostrel::NewDelegate<DirtyCallback, &InputField::UpdateCaretMaterial>(this));
    }

    EventSystems::InputSource* InputField::get_input()
    {
        EventSystems::EventSystem* system = EventSystems::EventSystem::GetCurrent();
        if (system == nullptr)
            return nullptr;
        EventSystems::InputModuleBase* module = system->get_currentInputModule();
        return module != nullptr ? module->get_input() : nullptr;
    }

    System::String* InputField::get_compositionString()
    {
        if (EventSystems::InputSource* source = get_input())
            return source->get_compositionString();
        // Without an input manager (a player that has not set up input) nothing is composed.
        return GetInputManagerIfExists() != nullptr ? Input::get_compositionString() : nullptr;
    }

    int32_t InputField::CompositionLength()
    {
        System::String* composition = get_compositionString();
        return composition != nullptr ? composition->length : 0;
    }

    void InputField::set_selectionAnchorPosition(int32_t value)
    {
        if (CompositionLength() != 0)
            return;
        m_CaretPosition = ClampPos(value);
    }

    void InputField::set_selectionFocusPosition(int32_t value)
    {
        if (CompositionLength() != 0)
            return;
        m_CaretSelectPosition = ClampPos(value);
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

    Color InputField::get_caretColor()
    {
        if (m_CustomCaretColor || m_TextComponent.Get() == nullptr)
            return m_CaretColor;
        return m_TextComponent->GetColor();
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
        // The command key where the operating system family is 1, else control.
        const bool ctrl = (key.modifiers & (SystemInfo::get_operatingSystemFamily() == 1 ? 8 : 2)) != 0;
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
        if (c == 0 && CompositionLength() > 0)
            UpdateLabel();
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

    void InputField::MoveUp(bool shift, bool goToFirstChar)
    {
        if (get_hasSelection() && !shift)
            m_CaretPosition = m_CaretSelectPosition = m_CaretPosition < m_CaretSelectPosition
                ? m_CaretPosition
                : m_CaretSelectPosition;
        const int32_t target = get_multiLine()
            ? LineUpCharacterPosition(get_caretSelectPositionInternal(), goToFirstChar)
            : 0;
        FieldMoveTo(this, target, shift);
    }

    void InputField::MoveDown(bool shift, bool goToLastChar)
    {
        if (get_hasSelection() && !shift)
            m_CaretPosition = m_CaretSelectPosition = m_CaretPosition > m_CaretSelectPosition
                ? m_CaretPosition
                : m_CaretSelectPosition;
        const int32_t target = get_multiLine()
            ? LineDownCharacterPosition(get_caretSelectPositionInternal(), goToLastChar)
            : m_Text->length;
        FieldMoveTo(this, target, shift);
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
        {
            if (EventSystems::InputSource* source = get_input())
                source->set_imeCompositionMode(1);
            SelectAll();
        }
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
        AssignPositioningIfNeeded();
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
        const std::u16string text = TextChars();
        const std::u16string composition = FieldChars(get_compositionString());
        std::u16string full;
        if (!composition.empty())
        {
            const size_t at = size_t(ClampPos(m_CaretPosition));
            full = text.substr(0, at) + composition + text.substr(at);
        }
        else
            full = text;
        std::u16string processed = full;
        if (m_InputType == InputType::Password)
            processed.assign(full.size(), m_AsteriskChar);
        if (FieldAlive(m_Placeholder.Get()))
            m_Placeholder->set_enabled(full.empty());
        if (!m_AllowInput)
        {
            m_DrawStart = 0;
            m_DrawEnd = m_Text->length;
        }
        if (!full.empty())
        {
            const Rect rect = m_TextComponent->GetRectTransform()->get_rect();
            TextGenerationSettings settings = m_TextComponent->BuildGenerationSettings(
                Vector2{rect.width, rect.height});
            settings.generateOutOfBounds = true;
            get_cachedInputTextGenerator()->PopulateWithErrors(FieldString(processed), settings, get_gameObject());
            SetDrawRangeToContainCaretPosition(get_caretSelectPositionInternal());
            const int32_t length = int32_t(processed.size());
            const int32_t start = std::clamp(m_DrawStart, 0, length);
            const int32_t end = std::clamp(m_DrawEnd, start, length);
            processed = processed.substr(size_t(start), size_t(end - start));
            SetCaretVisible();
        }
        m_TextComponent->SetText(FieldString(processed));
        MarkGeometryAsDirty();
        m_PreventFontCallback = false;
    }

    void InputField::MarkGeometryAsDirty()
    {
        CanvasUpdateRegistry::RegisterForGraphicRebuild(ostrel::As<ICanvasElement>(this));
    }

    TextGenerator* InputField::get_cachedInputTextGenerator()
    {
        if (m_InputTextCache.Get() == nullptr)
            m_InputTextCache = ostrel::New<TextGenerator>();
        return m_InputTextCache;
    }

    Mesh* InputField::get_mesh()
    {
        if (!FieldAlive(m_Mesh.Get()))
            m_Mesh = ostrel::New<Mesh>();
        return m_Mesh;
    }

    // ---- visible window and lines -------------------------------------------------------------

    void InputField::SetDrawRangeToContainCaretPosition(int32_t caretPos)
    {
        TextGenerator* generator = m_InputTextCache;
        if (generator == nullptr || generator->get_lineCount() <= 0)
            return;
        const Rect extentsRect = generator->get_rectExtents();
        const Vector2 extents{extentsRect.width, extentsRect.height};
        if (!get_multiLine())
        {
            List<TextRenderingModule::UICharInfo>* characters = generator->get_characters();
            const int32_t records = characters->get_Count();
            auto widthOf = [&](int32_t i) { return i >= 0 && i < records ? characters->get_Item(i).charWidth : 0.0f; };
            const int32_t visible = generator->get_characterCountVisible();
            if (m_DrawEnd > visible)
                m_DrawEnd = visible;
            float width = 0.0f;
            if (caretPos > m_DrawEnd || (caretPos == m_DrawEnd && m_DrawStart > 0))
            {
                m_DrawEnd = caretPos;
                for (m_DrawStart = m_DrawEnd - 1; m_DrawStart >= 0; --m_DrawStart)
                {
                    if (width + widthOf(m_DrawStart) > extents.x)
                        break;
                    width += widthOf(m_DrawStart);
                }
                ++m_DrawStart;
            }
            else
            {
                if (caretPos < m_DrawStart)
                    m_DrawStart = caretPos;
                m_DrawEnd = m_DrawStart;
            }
            while (m_DrawEnd < visible)
            {
                width += widthOf(m_DrawEnd);
                if (width > extents.x)
                    break;
                ++m_DrawEnd;
            }
            return;
        }
        List<TextRenderingModule::UILineInfo>* lines = generator->get_lines();
        const int32_t lineCount = lines->get_Count();
        auto bottomOf = [&](int32_t line) {
            const TextRenderingModule::UILineInfo info = lines->get_Item(line);
            float bottom = info.topY - float(info.height);
            if (line == lineCount - 1)
                bottom += info.leading;
            return bottom;
        };
        const int32_t caretLine = DetermineCharacterLine(caretPos, generator);
        float bottom = 0.0f;
        int32_t startLine = 0;
        if (caretPos > m_DrawEnd)
        {
            m_DrawEnd = GetLineEndPosition(generator, caretLine);
            bottom = bottomOf(caretLine);
            startLine = caretLine;
        }
        else
        {
            if (caretPos < m_DrawStart)
                m_DrawStart = GetLineStartPosition(generator, caretLine);
            startLine = DetermineCharacterLine(m_DrawStart, generator);
            int32_t endLine = startLine;
            const float top = lines->get_Item(startLine).topY;
            bottom = bottomOf(startLine);
            while (endLine + 1 < lineCount)
            {
                bottom = bottomOf(endLine + 1);
                if (top - bottom > extents.y)
                    break;
                ++endLine;
            }
            m_DrawEnd = GetLineEndPosition(generator, endLine);
        }
        while (startLine > 0 && lines->get_Item(startLine - 1).topY - bottom <= extents.y)
            --startLine;
        m_DrawStart = GetLineStartPosition(generator, startLine);
    }

    int32_t InputField::DetermineCharacterLine(int32_t charPos, TextGenerator* generator)
    {
        List<TextRenderingModule::UILineInfo>* lines = generator->get_lines();
        const int32_t lineCount = lines->get_Count();
        for (int32_t i = 0; i < lineCount - 1; ++i)
            if (lines->get_Item(i + 1).startCharIdx > charPos)
                return i;
        return lineCount - 1;
    }

    int32_t InputField::GetLineStartPosition(TextGenerator* generator, int32_t line)
    {
        List<TextRenderingModule::UILineInfo>* lines = generator->get_lines();
        const int32_t lineCount = lines->get_Count();
        if (lineCount <= 0)
            return 0;
        return lines->get_Item(std::clamp(line, 0, lineCount - 1)).startCharIdx;
    }

    int32_t InputField::GetLineEndPosition(TextGenerator* generator, int32_t line)
    {
        List<TextRenderingModule::UILineInfo>* lines = generator->get_lines();
        line = std::max(line, 0);
        if (line + 1 < lines->get_Count())
            return lines->get_Item(line + 1).startCharIdx - 1;
        return generator->get_characterCountVisible();
    }

    int32_t InputField::LineUpCharacterPosition(int32_t originalPos, bool goToFirstChar)
    {
        TextGenerator* generator = m_InputTextCache;
        if (generator == nullptr || generator->get_lineCount() <= 0)
            return goToFirstChar ? 0 : originalPos;
        List<TextRenderingModule::UICharInfo>* characters = generator->get_characters();
        if (originalPos < 0 || originalPos >= characters->get_Count())
            return 0;
        const float originX = characters->get_Item(originalPos).cursorPos.x;
        const int32_t line = DetermineCharacterLine(originalPos, generator);
        if (line <= 0)
            return goToFirstChar ? 0 : originalPos;
        List<TextRenderingModule::UILineInfo>* lines = generator->get_lines();
        const int32_t endCharIdx = lines->get_Item(line).startCharIdx - 1;
        for (int32_t i = lines->get_Item(line - 1).startCharIdx; i < endCharIdx; ++i)
            if (characters->get_Item(i).cursorPos.x >= originX)
                return i;
        return endCharIdx;
    }

    int32_t InputField::LineDownCharacterPosition(int32_t originalPos, bool goToLastChar)
    {
        TextGenerator* generator = m_InputTextCache;
        if (generator == nullptr || generator->get_lineCount() <= 0)
            return goToLastChar ? m_Text->length : originalPos;
        if (originalPos < 0 || originalPos >= generator->get_characterCountVisible())
            return m_Text->length;
        List<TextRenderingModule::UICharInfo>* characters = generator->get_characters();
        const float originX = characters->get_Item(originalPos).cursorPos.x;
        const int32_t line = DetermineCharacterLine(originalPos, generator);
        if (line + 1 >= generator->get_lineCount())
            return goToLastChar ? m_Text->length : originalPos;
        const int32_t endCharIdx = GetLineEndPosition(generator, line + 1);
        for (int32_t i = generator->get_lines()->get_Item(line + 1).startCharIdx; i < endCharIdx; ++i)
            if (characters->get_Item(i).cursorPos.x >= originX)
                return i;
        return endCharIdx;
    }

    // ---- hit testing --------------------------------------------------------------------------

    Vector2 InputField::ScreenToLocal(Vector2 screen)
    {
        if (m_TextComponent.Get() == nullptr)
            return screen;
        UIModule::Canvas* canvas = m_TextComponent->GetCanvas();
        if (!FieldAlive(canvas))
            return screen;
        Transform* textTransform = m_TextComponent->get_transform();
        Vector3 local{0.0f, 0.0f, 0.0f};
        if (canvas->get_renderMode() == UIModule::RenderMode::ScreenSpaceOverlay)
            local = textTransform->InverseTransformPoint(Vector3{screen.x, screen.y, 0.0f});
        else if (Camera* camera = canvas->get_worldCamera(); FieldAlive(camera))
        {
            const Ray ray = camera->ScreenPointToRay(Vector3{screen.x, screen.y, 0.0f});
            Plane plane{};
            plane._ctor(textTransform->get_forward(), textTransform->get_position());
            float distance = 0.0f;
            plane.Raycast(ray, distance);
            local = textTransform->InverseTransformPoint(ray.GetPoint(distance));
        }
        return Vector2{local.x, local.y};
    }

    int32_t InputField::GetCharacterIndexFromPosition(Vector2 pos)
    {
        if (m_TextComponent.Get() == nullptr)
            return 0;
        TextGenerator* generator = m_TextComponent->GetCachedTextGenerator();
        const int32_t lineCount = generator->get_lineCount();
        if (lineCount == 0)
            return 0;
        const int32_t line = GetUnclampedCharacterLineFromPosition(pos, generator);
        if (line < 0)
            return 0;
        const int32_t visible = generator->get_characterCountVisible();
        if (line >= lineCount)
            return visible;
        const float ppu = m_TextComponent->GetPixelsPerUnit();
        List<TextRenderingModule::UICharInfo>* characters = generator->get_characters();
        const int32_t endCharIndex = GetLineEndPosition(generator, line);
        for (int32_t i = generator->get_lines()->get_Item(line).startCharIdx; i < endCharIndex && i < visible; ++i)
        {
            const TextRenderingModule::UICharInfo info = characters->get_Item(i);
            const float x = info.cursorPos.x / ppu;
            const float w = info.charWidth / ppu;
            if (pos.x - x < x + w - pos.x)
                return i;
        }
        return endCharIndex;
    }

    int32_t InputField::GetUnclampedCharacterLineFromPosition(Vector2 pos, TextGenerator* generator)
    {
        if (!get_multiLine())
            return 0;
        const float y = pos.y * m_TextComponent->GetPixelsPerUnit();
        float lastBottom = 0.0f;
        List<TextRenderingModule::UILineInfo>* lines = generator->get_lines();
        const int32_t lineCount = lines->get_Count();
        for (int32_t i = 0; i < lineCount; ++i)
        {
            const TextRenderingModule::UILineInfo info = lines->get_Item(i);
            const float top = info.topY;
            const float bottom = top - float(info.height);
            if (y > top)
                return y > top - 0.5f * (top - lastBottom) ? i - 1 : i;
            if (y > bottom)
                return i;
            lastBottom = bottom;
        }
        return lineCount;
    }

    // ---- caret object and mesh ----------------------------------------------------------------

    void InputField::Rebuild(CanvasUpdateStage update)
    {
        if (update == CanvasUpdateStage::LateBeforeRender)
            UpdateGeometry();
    }

    void InputField::UpdateGeometry()
    {
        if (!get_shouldHideMobileInput())
            return;
        if (m_CachedInputRenderer.Get() == nullptr && m_TextComponent.Get() != nullptr)
        {
            const std::u16string name = FieldChars(get_gameObject()->get_name()) +
                FieldChars(ostrel::NewString(kCaretSuffix));
            auto* go = ostrel::New<GameObject>(FieldString(name));
            go->set_hideFlags(HideFlags::DontSave);
            if (ostrel::As<RectTransform>(go->get_transform()) == nullptr)
                go->AddComponent(ostrel::TypeObjectOf<RectTransform>());
            auto* renderer = static_cast<CanvasRenderer*>(go->AddComponent(ostrel::TypeObjectOf<CanvasRenderer>()));
            go->get_transform()->SetParent(m_TextComponent->get_transform()->get_parent());
            go->get_transform()->SetAsFirstSibling();
            go->set_layer(get_gameObject()->get_layer());
            m_CaretRectTrans = ostrel::As<RectTransform>(go->get_transform());
            m_CachedInputRenderer = renderer;
            UpdateCaretMaterial();
            if (auto* element = static_cast<LayoutElement*>(go->AddComponent(ostrel::TypeObjectOf<LayoutElement>())))
                element->SetIgnoreLayout(true);
            AssignPositioningIfNeeded();
        }
        if (m_CachedInputRenderer.Get() == nullptr)
            return;
        Mesh* mesh = get_mesh();
        OnFillVBO(mesh);
        m_CachedInputRenderer->SetMesh(mesh);
    }

    void InputField::UpdateCaretMaterial()
    {
        if (m_TextComponent.Get() == nullptr || m_CachedInputRenderer.Get() == nullptr)
            return;
        m_CachedInputRenderer->SetMaterial(m_TextComponent->ModifyMaterial(Graphic::GetDefaultGraphicMaterial()),
            Texture2D::get_whiteTexture());
    }

    void InputField::AssignPositioningIfNeeded()
    {
        if (m_TextComponent.Get() == nullptr || !FieldAlive(m_CaretRectTrans.Get()))
            return;
        RectTransform* from = m_TextComponent->GetRectTransform();
        RectTransform* to = m_CaretRectTrans;
        if (Vector3::op_Equality(to->get_localPosition(), from->get_localPosition()) &&
            Quaternion::op_Equality(to->get_localRotation(), from->get_localRotation()) &&
            Vector3::op_Equality(to->get_localScale(), from->get_localScale()) &&
            Vector2::op_Equality(to->get_anchorMin(), from->get_anchorMin()) &&
            Vector2::op_Equality(to->get_anchorMax(), from->get_anchorMax()) &&
            Vector2::op_Equality(to->get_anchoredPosition(), from->get_anchoredPosition()) &&
            Vector2::op_Equality(to->get_sizeDelta(), from->get_sizeDelta()) &&
            Vector2::op_Equality(to->get_pivot(), from->get_pivot()))
            return;
        to->set_localPosition(from->get_localPosition());
        to->set_localRotation(from->get_localRotation());
        to->set_localScale(from->get_localScale());
        to->set_anchorMin(from->get_anchorMin());
        to->set_anchorMax(from->get_anchorMax());
        to->set_anchoredPosition(from->get_anchoredPosition());
        to->set_sizeDelta(from->get_sizeDelta());
        to->set_pivot(from->get_pivot());
    }

    void InputField::OnFillVBO(Mesh* vbo)
    {
        auto* helper = ostrel::New<VertexHelper>();
        if (get_isFocused() && m_TextComponent.Get() != nullptr)
        {
            const Vector2 roundingOffset = m_TextComponent->PixelAdjustPoint(Vector2::get_zero());
            if (!get_hasSelection())
                GenerateCaret(helper, roundingOffset);
            else
                GenerateHighlight(helper, roundingOffset);
        }
        helper->FillMesh(vbo);
        helper->Dispose();
    }

    namespace
    {
        UIVertex FieldDefaultVertex(Color32 color)
        {
            UIVertex v{};
            v.normal = Vector3{0.0f, 0.0f, -1.0f};
            v.tangent = Vector4{1.0f, 0.0f, 0.0f, -1.0f};
            v.color = color;
            return v;
        }

        Color32 FieldColor32(Color c)
        {
            auto byte = [](float f) { return uint8_t(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); };
            return Color32{byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
        }
    }

    void InputField::CreateCursorVerts()
    {
        m_CursorVerts = ostrel::Array<UIVertex>::New(4);
        for (int32_t i = 0; i < 4; ++i)
            (*m_CursorVerts)[i] = FieldDefaultVertex(Color32{255, 255, 255, 255});
    }

    void InputField::GenerateCaret(VertexHelper* vbo, Vector2 roundingOffset)
    {
        if (!m_CaretVisible)
            return;
        if (m_CursorVerts.Get() == nullptr)
            CreateCursorVerts();
        const int32_t adjustedPos = std::max(0, get_caretPositionInternal() - m_DrawStart);
        TextGenerator* generator = m_TextComponent->GetCachedTextGenerator();
        if (generator == nullptr || generator->get_lineCount() <= 0)
            return;
        const float ppu = m_TextComponent->GetPixelsPerUnit();
        List<TextRenderingModule::UICharInfo>* characters = generator->get_characters();
        float x = adjustedPos < characters->get_Count() ? characters->get_Item(adjustedPos).cursorPos.x : 0.0f;
        x /= ppu;
        const Rect rect = m_TextComponent->GetRectTransform()->get_rect();
        if (x > rect.get_xMax())
            x = rect.get_xMax();
        const TextRenderingModule::UILineInfo line = generator->get_lines()->get_Item(
            DetermineCharacterLine(adjustedPos, generator));
        const float top = line.topY / ppu;
        const float height = float(line.height) / ppu;
        const float width = float(m_CaretWidth);
        const Color32 color = FieldColor32(get_caretColor());
        const Vector3 corners[4] = {{x, top - height, 0.0f}, {x + width, top - height, 0.0f}, {x + width, top, 0.0f},
            {x, top, 0.0f}};
        const bool offset = Vector2::op_Inequality(roundingOffset, Vector2::get_zero());
        for (int32_t i = 0; i < 4; ++i)
        {
            UIVertex& v = (*m_CursorVerts)[i];
            v.color = color;
            v.position = corners[i];
            if (offset)
            {
                v.position.x += roundingOffset.x;
                v.position.y += roundingOffset.y;
            }
        }
        vbo->AddUIVertexQuad(m_CursorVerts);

        int32_t screenHeight = Screen::get_height();
        if (UIModule::Canvas* canvas = m_TextComponent->GetCanvas(); FieldAlive(canvas))
        {
            const int32_t display = canvas->get_targetDisplay();
            if (display > 0 && Display::displays.Get() != nullptr && display < Display::displays->Length())
                screenHeight = (*Display::displays)[display]->get_renderingHeight();
        }
        if (EventSystems::InputSource* source = get_input())
            source->set_compositionCursorPos(Vector2{x, float(screenHeight) - top});
    }

    void InputField::GenerateHighlight(VertexHelper* vbo, Vector2 roundingOffset)
    {
        int32_t start = std::max(0, get_caretPositionInternal() - m_DrawStart);
        int32_t end = std::max(0, get_caretSelectPositionInternal() - m_DrawStart);
        if (start > end)
            std::swap(start, end);
        end -= 1;
        TextGenerator* generator = m_TextComponent->GetCachedTextGenerator();
        if (generator == nullptr || generator->get_lineCount() <= 0)
            return;
        const float ppu = m_TextComponent->GetPixelsPerUnit();
        const Rect rect = m_TextComponent->GetRectTransform()->get_rect();
        List<TextRenderingModule::UICharInfo>* characters = generator->get_characters();
        List<TextRenderingModule::UILineInfo>* lines = generator->get_lines();
        int32_t line = DetermineCharacterLine(start, generator);
        int32_t lineEnd = GetLineEndPosition(generator, line);
        UIVertex vert = FieldDefaultVertex(FieldColor32(m_SelectionColor));
        const int32_t count = characters->get_Count();
        for (int32_t c = start; c <= end && c < count; ++c)
        {
            if (c != lineEnd && c != end)
                continue;
            const TextRenderingModule::UICharInfo startInfo = characters->get_Item(start);
            const TextRenderingModule::UICharInfo endInfo = characters->get_Item(c);
            const TextRenderingModule::UILineInfo lineInfo = lines->get_Item(std::min(line, lines->get_Count() - 1));
            const float left = startInfo.cursorPos.x / ppu;
            const float top = lineInfo.topY / ppu;
            float right = (endInfo.cursorPos.x + endInfo.charWidth) / ppu;
            const float bottom = top - float(lineInfo.height) / ppu;
            if (right > rect.get_xMax() || right < rect.get_xMin())
                right = rect.get_xMax();
            const int32_t first = vbo->GetCurrentVertCount();
            const Vector3 corners[4] = {{left, bottom, 0.0f}, {right, bottom, 0.0f}, {right, top, 0.0f},
                {left, top, 0.0f}};
            for (const Vector3& corner : corners)
            {
                vert.position = Vector3{corner.x + roundingOffset.x, corner.y + roundingOffset.y, 0.0f};
                vbo->AddVert(vert);
            }
            vbo->AddTriangle(first, first + 1, first + 2);
            vbo->AddTriangle(first + 2, first + 3, first);
            start = c + 1;
            ++line;
            lineEnd = GetLineEndPosition(generator, line);
        }
    }

    // ---- layout answers -----------------------------------------------------------------------

    float InputField::GetPreferredWidth()
    {
        if (m_TextComponent.Get() == nullptr)
            return 0.0f;
        const TextGenerationSettings settings = m_TextComponent->BuildGenerationSettings(Vector2::get_zero());
        return m_TextComponent->GetCachedTextGeneratorForLayout()->GetPreferredWidth(m_Text, settings) /
            m_TextComponent->GetPixelsPerUnit();
    }

    float InputField::GetPreferredHeight()
    {
        if (m_TextComponent.Get() == nullptr)
            return 0.0f;
        const Rect rect = m_TextComponent->GetRectTransform()->get_rect();
        const TextGenerationSettings settings = m_TextComponent->BuildGenerationSettings(Vector2{rect.width, 0.0f});
        return m_TextComponent->GetCachedTextGeneratorForLayout()->GetPreferredHeight(m_Text, settings) /
            m_TextComponent->GetPixelsPerUnit();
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
                const InputFieldKey key{int32_t(processingEvent.keyCode), processingEvent.modifiers,
                    char16_t(uint16_t(processingEvent.character))};
                if (KeyPressed(key) == EditState::Finish)
                {
                    DeactivateInputField();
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
        if (consumed)
            UpdateLabel();
        if (eventData != nullptr)
            eventData->Use();
    }

    // ---- pointer and drag selection -----------------------------------------------------------

    bool InputField::MayDrag(PointerEventData* eventData)
    {
        return IsActive() && IsInteractable() && eventData->button == EventSystems::PointerButton::Left &&
            m_TextComponent.Get() != nullptr && (get_InPlaceEditing() || m_HideMobileInput);
    }

    void InputField::OnPointerDown(PointerEventData* eventData)
    {
        if (!MayDrag(eventData))
            return;
        if (EventSystems::EventSystem* system = EventSystems::EventSystem::GetCurrent())
            system->SetSelectedGameObjectWithData(get_gameObject(), eventData);
        const bool hadFocusBefore = m_AllowInput;
        Selectable::OnPointerDown(eventData);
        if (!get_InPlaceEditing() && (m_Keyboard.Get() == nullptr || !m_Keyboard->get_active()))
        {
            OnSelect(eventData);
            return;
        }
        if (hadFocusBefore)
        {
            Vector2 local{};
            UIModule::RectTransformUtility::ScreenPointToLocalPointInRectangle(m_TextComponent->GetRectTransform(),
                eventData->pointerPressRaycast.screenPosition, ostrel::As<Camera>(eventData->GetPressEventCamera()),
                &local);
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
        set_caretSelectPositionInternal(GetCharacterIndexFromPosition(local) + m_DrawStart);
        MarkGeometryAsDirty();
        m_DragPositionOutOfBounds = !UIModule::RectTransformUtility::RectangleContainsScreenPoint(textRect,
            eventData->position, camera);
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
        while (m_UpdateDrag && m_DragPositionOutOfBounds)
        {
            Vector2 position{};
            if (!MultipleDisplayUtilities::GetRelativeMousePositionForDrag(eventData, &position))
                break;
            RectTransform* textRect = m_TextComponent->GetRectTransform();
            Vector2 local{};
            UIModule::RectTransformUtility::ScreenPointToLocalPointInRectangle(textRect, position,
                ostrel::As<Camera>(eventData->GetPressEventCamera()), &local);
            const Rect rect = textRect->get_rect();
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
            UpdateLabel();
            const float delay = get_multiLine() ? 0.1f : 0.05f;
            if (m_WaitForSecondsRealtime.Get() == nullptr)
            {
                m_WaitForSecondsRealtime = ostrel::New<WaitForSecondsRealtime>(delay);
            }
            else
                m_WaitForSecondsRealtime->set_realSeconds(delay);
            co_yield m_WaitForSecondsRealtime.Get();
        }
        m_DragCoroutine = nullptr;
    }

    // ---- lifecycle ----------------------------------------------------------------------------

    void InputField::OnEnable()
    {
        Selectable::OnEnable();
        if (m_Text.Get() == nullptr)
            m_Text = ostrel::NewString("");
        m_DrawStart = 0;
        m_DrawEnd = m_Text->length;
        if (m_CachedInputRenderer.Get() != nullptr)
            UpdateCaretMaterial();
        RegisterTextCallbacks(m_TextComponent);
        UpdateLabel();
    }

    void InputField::OnDisable()
    {
        m_BlinkCoroutine = nullptr;
        DeactivateInputField();
        UnregisterTextCallbacks(m_TextComponent);
        CanvasUpdateRegistry::UnregisterElement(ostrel::As<ICanvasElement>(this));
        if (FieldAlive(m_CachedInputRenderer.Get()))
            m_CachedInputRenderer->Clear();
        if (FieldAlive(m_Mesh.Get()))
            LudexEngine::Object::DestroyImmediate(m_Mesh, false);
        m_Mesh = nullptr;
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
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::UpdateSelectedHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::BeginDragHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::DragHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::EndDragHandler)
    OSTREL_IMPLEMENTS(LudexEngine::UI::ICanvasElement)
    OSTREL_IMPLEMENTS(LudexEngine::UI::ILayoutElement)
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
    OSTREL_FIELD(m_UpdateDrag, Private | NotSerialized)
    OSTREL_FIELD(m_DragPositionOutOfBounds, Private | NotSerialized)
    OSTREL_FIELD(m_CaretVisible, Protected | NotSerialized)
    OSTREL_FIELD(m_WasCanceled, Private | NotSerialized)
    OSTREL_FIELD(m_HasDoneFocusTransition, Private | NotSerialized)
    OSTREL_FIELD(m_TouchKeyboardAllowsInPlaceEditing, Private | NotSerialized)
    OSTREL_FIELD(m_PreventFontCallback, Private | NotSerialized)
    OSTREL_FIELD(m_BlinkCoroutine, Private | NotSerialized)
    OSTREL_FIELD(m_BlinkStartTime, Private | NotSerialized)
    OSTREL_FIELD(m_TextBeforeEdit, Private | NotSerialized)
    OSTREL_FIELD(m_DragCoroutine, Private | NotSerialized)
    OSTREL_FIELD(m_WaitForSecondsRealtime, Private | NotSerialized)
    OSTREL_FIELD(m_CaretRectTrans, Protected | NotSerialized)
    OSTREL_FIELD(m_CachedInputRenderer, Private | NotSerialized)
    OSTREL_FIELD(m_CursorVerts, Protected | NotSerialized)
    OSTREL_FIELD(m_InputTextCache, Private | NotSerialized)
    OSTREL_FIELD(m_Mesh, Private | NotSerialized)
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
    OSTREL_OVERLOAD(MoveUp, void(bool))
    OSTREL_OVERLOAD(MoveUp, void(bool, bool))
    OSTREL_OVERLOAD(MoveDown, void(bool))
    OSTREL_OVERLOAD(MoveDown, void(bool, bool))
    OSTREL_METHODS(IsValidChar, MoveLeft, MoveRight, MoveTextStart, MoveTextEnd, SelectAll,
        FindNextWordBegin, FindPrevWordBegin, ActivateInputField, ActivateInputFieldInternal, DeactivateInputField,
        OnSelect)
    OSTREL_METHODS(OnDeselect, OnPointerClick, OnSubmit, UpdateCaretFromKeyboard, SetCaretVisible, SetCaretActive,
        CaretBlink, EnforceContentType, EnforceTextHOverflow, SetToCustom, SetToCustomIfContentTypeIsNot,
        SendOnValueChanged, SendOnEndEdit, UpdateLabel)
    OSTREL_METHODS(ForceLabelUpdate, MarkGeometryAsDirty, Rebuild, OnLayoutRebuildDone, OnGraphicRebuildDone,
        GetTransform, get_caretPositionInternal, set_caretPositionInternal, get_caretSelectPositionInternal,
        set_caretSelectPositionInternal, get_hasSelection, get_InPlaceEditing)
    OSTREL_METHODS(get_input, get_compositionString, OnUpdateSelected, MayDrag, OnPointerDown, OnBeginDrag, OnDrag,
        OnEndDrag, MouseDragOutsideRect, SetDrawRangeToContainCaretPosition, DetermineCharacterLine,
        GetLineStartPosition, GetLineEndPosition, LineUpCharacterPosition)
    OSTREL_METHODS(LineDownCharacterPosition, ScreenToLocal, GetCharacterIndexFromPosition,
        GetUnclampedCharacterLineFromPosition, UpdateGeometry, UpdateCaretMaterial, AssignPositioningIfNeeded,
        OnFillVBO, GenerateCaret, GenerateHighlight, CreateCursorVerts, get_mesh, get_cachedInputTextGenerator)
    OSTREL_METHODS(get_caretWidth, set_caretWidth, get_caretColor, set_caretColor, get_customCaretColor,
        set_customCaretColor, get_selectionColor, set_selectionColor)
    OSTREL_METHODS(CalculateHorizontalInput, CalculateVerticalInput, GetMinWidth, GetPreferredWidth,
        GetFlexibleWidth, GetMinHeight, GetPreferredHeight, GetFlexibleHeight, GetLayoutPriority)
    OSTREL_VIRTUAL(Append)
    OSTREL_OVERRIDE(DoStateTransition)
    OSTREL_METHOD(OnEnable, Protected)
    OSTREL_METHOD(OnDisable, Protected)
    OSTREL_METHOD(LateUpdate, Protected)
}
