// The input field's text: setting and validating it, key editing, and moving the caret through it.
#include <locale.h>
#include <wctype.h>

#include "Managed/LudexEngine.UI/InputFieldInternal.h"

namespace LudexEngine::UI
{
    namespace
    {
        // These end a word for FindNextWordBegin and FindPrevWordBegin. Other punctuation, such as
        // a hyphen, counts as part of the word.
        const char16_t kFieldSeparators[] = {u' ', u'.', u',', u'\t', u'\r', u'\n'};
        // The dot and the at sign are absent because ValidateChars has separate rules for them.
        const char16_t kEmailSpecialCharacters[] = u"!#$%&'*+-/=?^_`{|}~";
        const char16_t kNameApostrophe = u'\'';

        bool FieldIsSurrogate(char16_t c)
        {
            // Surrogates are the halves of characters beyond 16 bits; one half alone is not a
            // character.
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
            // Accented and non-Latin letters fail this test, unlike FieldIsLetter, so alphanumeric
            // and email fields refuse them.
            return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
        }

        // Unicode letter classes and case: the process's "C" locale knows only ASCII letters.
        locale_t FieldUnicodeLocale()
        {
            // Created once on first use and kept for the life of the process. It is zero if the
            // system lacks that locale, which is why the helpers below test it and fall back to
            // the process-wide functions.
            static const locale_t s_Locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
            return s_Locale;
        }
        bool FieldIsLetter(char16_t c)
        {
            const locale_t l = FieldUnicodeLocale();
            return l != locale_t(0) ? iswalpha_l(wint_t(c), l) != 0 : std::iswalpha(wint_t(c)) != 0;
        }
        bool FieldIsLower(char16_t c)
        {
            const locale_t l = FieldUnicodeLocale();
            return l != locale_t(0) ? iswlower_l(wint_t(c), l) != 0 : std::iswlower(wint_t(c)) != 0;
        }
        bool FieldIsUpper(char16_t c)
        {
            const locale_t l = FieldUnicodeLocale();
            return l != locale_t(0) ? iswupper_l(wint_t(c), l) != 0 : std::iswupper(wint_t(c)) != 0;
        }
        // The single unit the case maps to; the character itself when that leaves the 16-bit range.
        char16_t FieldToUpper(char16_t c)
        {
            const locale_t l = FieldUnicodeLocale();
            const wint_t u = l != locale_t(0) ? towupper_l(wint_t(c), l) : std::towupper(wint_t(c));
            return u <= 0xFFFF ? char16_t(u) : c;
        }
        char16_t FieldToLower(char16_t c)
        {
            const locale_t l = FieldUnicodeLocale();
            const wint_t u = l != locale_t(0) ? towlower_l(wint_t(c), l) : std::towlower(wint_t(c));
            return u <= 0xFFFF ? char16_t(u) : c;
        }
    }

    // ---- text ---------------------------------------------------------------------------------

    char16_t InputField::RunValidator(const std::u16string& text, char16_t ch)
    {
        // A script's validator replaces the built-in rules rather than adding to them. The
        // character is judged as if typed at the end of text, and a result of 0 means it is
        // dropped.
        if (m_OnValidateInput.Get() != nullptr)
            return m_OnValidateInput->Invoke(UnitsString(text), int32_t(text.size()), ch);
        return ValidateChars(text, int32_t(text.size()), ch);
    }

    void InputField::SetText(System::String* value, bool sendCallback)
    {
        // Null counts as the empty string, so clearing an empty text changes nothing.
        if (m_Text.Get() != nullptr &&
            (value == nullptr ? m_Text->length == 0 : System::String::op_Equality(m_Text, value)))
            return;
        std::u16string cleaned;
        if (value != nullptr)
        {
            cleaned.reserve(size_t(value->length));
            const bool singleLine = m_LineType == LineType::SingleLine;
            for (int32_t i = 0; i < value->length; ++i)
            {
                const char16_t c = value->chars[i];
                // Zero characters go in both modes, since 0 is also the validators' answer for a
                // refused character. Line feeds and tabs go in single-line fields: "a", tab, "b"
                // becomes "ab".
                if (c == 0 || (singleLine && (c == u'\n' || c == u'\t')))
                    continue;
                cleaned.push_back(c);
            }
        }
        std::u16string result;
        if (HasValidator())
        {
            // Number validation reads the caret to decide whether a dash may stand at the start.
            // Placing the caret at the end first makes "1-2" lose its dash instead of having an
            // old caret at 0 let it through.
            m_CaretPosition = m_CaretSelectPosition = int32_t(cleaned.size());
            // The limit counts characters examined, not characters kept: with a limit of 3 and
            // integer validation, "a1b2" is read as far as "a1b" and yields "1".
            const int32_t count = m_CharacterLimit > 0 && m_CharacterLimit < int32_t(cleaned.size())
                ? m_CharacterLimit
                : int32_t(cleaned.size());
            for (int32_t i = 0; i < count; ++i)
            {
                // Validated against what has been accepted so far, so rules that look at earlier
                // characters, such as a single decimal separator, see the text as it will be
                // stored.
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
        // Stored before the keyboard, the listeners and the label are told, so they find the new
        // text.
        StoreText(result);
        const int32_t length = int32_t(result.size());
        if (m_Keyboard.Get() != nullptr)
            m_Keyboard->set_text(m_Text);
        // An anchor past the end collapses the selection, while a focus past the end is just
        // pulled in. For a length of 5, anchor 9 and focus 2 both become 5, but anchor 2 and focus
        // 9 become 2 and 5.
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
        return ValidateChars(StringUnits(text), pos, ch);
    }

    char16_t InputField::ValidateChars(const std::u16string& text, int32_t pos, char16_t ch)
    {
        // The returned character may differ from the one passed in, as name fields change case; 0
        // means refused. A disabled field lets characters through unchecked.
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
                // A leading dash inside the selection is about to be replaced, so typing in front
                // of it is allowed. In "-12" with 0 to 2 selected a digit is accepted; with just a
                // caret at 0 it is refused, as it would land before the dash.
                const bool dashInSelection = startsWithDash &&
                    ((anchor == 0 && focus > 0) || (focus == 0 && anchor > 0));
                const bool selectionAtStart = anchor == 0 || focus == 0;
                if (cursorBeforeDash && !dashInSelection)
                    return 0;
                if (ch >= u'0' && ch <= u'9')
                    return ch;
                // A dash is accepted only at position 0 or when either end of the selection is at
                // 0.
                if (ch == u'-')
                    return pos == 0 || selectionAtStart ? ch : 0;
                // One separator in total, whichever sign it is: "1.5" refuses a further comma as
                // well as a further dot.
                if ((ch == u'.' || ch == u',') && m_CharacterValidation == CharacterValidation::Decimal &&
                    text.find(u'.') == std::u16string::npos && text.find(u',') == std::u16string::npos)
                    return ch;
                return 0;
            }
            case CharacterValidation::Alphanumeric: return FieldIsAsciiLetterOrDigit(ch) ? ch : 0;
            case CharacterValidation::Name:
            {
                // The neighbours read as 0 at the ends of the text, which matches neither a space
                // nor an apostrophe.
                const char16_t previous = pos > 0 && pos <= length ? text[size_t(pos - 1)] : 0;
                const char16_t next = pos >= 0 && pos < length ? text[size_t(pos)] : 0;
                if (FieldIsLetter(ch))
                {
                    // Words start with a capital and go on in lower case, so "mARY" becomes
                    // "Mary". A capital after an apostrophe is kept, so "O'Neil" stays as typed.
                    if (FieldIsLower(ch) && (pos == 0 || previous == u' '))
                        return FieldToUpper(ch);
                    if (FieldIsUpper(ch) && pos > 0 && previous != u' ' && previous != kNameApostrophe)
                        return FieldToLower(ch);
                    return ch;
                }
                if (ch == u' ')
                {
                    // Refused at the start and next to another space or an apostrophe, which keeps
                    // words one space apart.
                    if (pos <= 0 || previous == u' ' || previous == kNameApostrophe || next == u' ' ||
                        next == kNameApostrophe)
                        return 0;
                    return ch;
                }
                if (ch == kNameApostrophe)
                {
                    // One apostrophe is allowed in the whole text, not one per word.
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
                    // The lambda below needs at least one character to clamp to, so empty text is
                    // handled first.
                    if (length == 0)
                        return ch;
                    auto at = [&](int32_t i) { return text[size_t(i < 0 ? 0 : (i > length - 1 ? length - 1 : i))]; };
                    // Looks at the character at the insertion point and the one after it. Clamping
                    // makes an append look at the last character: in "a." position 2 reads index
                    // 1, finds a dot and refuses a second one.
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
            // Control characters other than tab, line feed and carriage return are skipped. The
            // rest go in one at a time, so a refused character does not stop those after it.
            if (c >= 32 || c == u'\t' || c == u'\n' || c == u'\r')
                AppendChar(c);
        }
    }

    // Editing indexes the text with the stored anchor and focus: a pending composition is not part of
    // the text, so counting it (as the positions scripts read do) would insert, move the caret or cut
    // past the composition, or beyond the end of the text.
    void InputField::AppendCharImpl(char16_t input)
    {
        // Input arrives one 16-bit unit at a time, so a character made of a surrogate pair is
        // refused in both halves.
        if (FieldIsSurrogate(input) || m_ReadOnly || m_Text->length >= kMaxTypedLength || !get_InPlaceEditing())
            return;
        // The lower end of the selection is where the character lands once Insert has deleted the
        // selected text: anchor 5 and focus 2 give 2.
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
        // Comes before the limit check so that replaced text frees its room: with a limit of 5,
        // "abcde" with "cd" selected still takes a new character.
        Delete();
        if (m_CharacterLimit > 0 && m_Text->length >= m_CharacterLimit)
            return;
        std::u16string text = TextChars();
        text.insert(size_t(ClampPos(m_CaretPosition)), 1, c);
        StoreText(text);
        // Worked out once before the setters run, so both ends get the same value and no selection
        // is left.
        const int32_t next = m_CaretPosition + 1;
        set_caretPositionInternal(next);
        set_caretSelectPositionInternal(next);
        UpdateTouchKeyboardFromEditChanges();
        SendOnValueChanged();
    }

    void InputField::Delete()
    {
        // Changes text and caret but tells neither the keyboard nor the listeners nor the label;
        // callers do that after it returns.
        if (m_ReadOnly || !get_hasSelection())
            return;
        std::u16string text = TextChars();
        const int32_t anchor = ClampPos(m_CaretPosition);
        const int32_t focus = ClampPos(m_CaretSelectPosition);
        // The higher end moves down to the lower one, so the selection closes where the text was
        // cut: "hello" with 1 to 4 selected becomes "ho" with both ends at 1.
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
            // With nothing to remove the method leaves without a change callback, as ForwardSpace
            // does at the end of the text.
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
            // The character after the caret goes, so the caret keeps its index and needs no
            // update.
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
        // The focus may lie before the anchor, so the ends are put in order before the length is
        // taken.
        const int32_t start = a < b ? a : b;
        const int32_t end = a < b ? b : a;
        return UnitsString(TextChars().substr(size_t(start), size_t(end - start)));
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
        // Accepted ahead of the font test, because these two need no glyph.
        if (c == u'\t' || c == u'\n')
            return true;
        // Without a living font no glyph can be confirmed, so the character is refused.
        if (!FieldAlive(m_TextComponent.Get()) || !FieldAlive(m_TextComponent->GetFont()))
            return false;
        return m_TextComponent->GetFont()->HasCharacter(int32_t(c));
    }

    InputField::EditState InputField::KeyPressed(InputFieldKey key)
    {
        const bool shift = (key.modifiers & 1) != 0;
        // The command key where the operating system family is 1, else control.
        const bool ctrl = (key.modifiers & (SystemInfo::get_operatingSystemFamily() == 1 ? 8 : 2)) != 0;
        const bool alt = (key.modifiers & 4) != 0;
        // Shortcuts need the key with neither alt nor shift. Otherwise the case breaks out of the
        // switch and the key's character is treated as typed text, which matters for layouts that
        // report control plus alt while typing symbols.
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
                    // A password field still overwrites the clipboard, but with an empty string,
                    // so its content is not copied out.
                    set_clipboard(m_InputType != InputType::Password ? GetSelectedString() : ostrel::NewString(""));
                    return EditState::Continue;
                }
                break;
            case 118:
                if (ctrlOnly)
                {
                    // Pasted text takes the same path as appended text, so read-only state,
                    // validation and the length limit apply to it. Insert does not refresh the
                    // label, hence the call after it.
                    Append(get_clipboard());
                    UpdateLabel();
                    return EditState::Continue;
                }
                break;
            case 120:
                if (ctrlOnly)
                {
                    // The selection must be read before Delete closes it.
                    set_clipboard(m_InputType != InputType::Password ? GetSelectedString() : ostrel::NewString(""));
                    Delete();
                    // Delete reports nothing itself, so the cut passes the change on here.
                    UpdateTouchKeyboardFromEditChanges();
                    SendOnValueChanged();
                    UpdateLabel();
                    return EditState::Continue;
                }
                break;
            // Word movement tests ctrl instead of ctrlOnly, so shift can be held as well to extend
            // the selection by a word.
            case 276: MoveLeft(shift, ctrl); return EditState::Continue;
            case 275: MoveRight(shift, ctrl); return EditState::Continue;
            case 273: MoveUp(shift); return EditState::Continue;
            case 274: MoveDown(shift); return EditState::Continue;
            case 13:
            case 271:
                // In the multi-line newline mode the key falls through to the character code below
                // and can enter a line break; in other modes it ends editing.
                if (m_LineType != LineType::MultiLineNewline)
                    return EditState::Finish;
                break;
            case 27: m_WasCanceled = true; return EditState::Finish;
            default: break;
        }
        char16_t c = key.character;
        // Swallowed without ending the edit, so a single-line field cannot receive a tab or a line
        // break from a key.
        if (!get_multiLine() && (c == u'\t' || c == u'\r' || c == u'\n'))
            return EditState::Continue;
        // Line breaks arriving in different forms are turned into one, so the inserted text has a
        // line feed.
        if (c == u'\r' || c == 3)
            c = u'\n';
        if (IsValidChar(c))
            AppendChar(c);
        // A key event without a character leaves the text alone, but an input method's composition
        // may have changed and the label has to show it.
        if (c == 0 && CompositionLength() > 0)
            UpdateLabel();
        return EditState::Continue;
    }

    void InputField::ProcessEvent(IMGUIModule::Event* e)
    {
        if (e == nullptr)
            ostrel_aot_throw_null_reference();
        // The returned state is dropped, so a finishing key passed in this way does not end
        // editing here.
        KeyPressed(InputFieldKey{e->get_keyCode(), e->get_modifiers(), e->get_character()});
    }

    // ---- caret movement -----------------------------------------------------------------------

    namespace
    {
        void FieldMoveTo(InputField* field, int32_t target, bool shift)
        {
            // Shift moves the focus and leaves the anchor, which extends the selection; without it
            // both ends meet at the target. Targets are not clamped here: MoveLeft at position 0
            // passes -1.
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
        // A selection without shift just collapses to its lower end, with no further step: 3 to 7
        // becomes 3, where MoveRight gives 7.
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
        // Unlike MoveLeft, this collapses the selection and then still moves, starting from the
        // upper end of the old selection.
        if (get_hasSelection() && !shift)
            m_CaretPosition = m_CaretSelectPosition = m_CaretPosition < m_CaretSelectPosition
                ? m_CaretPosition
                : m_CaretSelectPosition;
        // A single-line field has no line above, so the caret goes to the start of the text;
        // MoveDown goes to the end in the same way.
        const int32_t target = get_multiLine()
            ? LineUpCharacterPosition(get_caretSelectPositionInternal(), goToFirstChar)
            : 0;
        FieldMoveTo(this, target, shift);
    }

    void InputField::MoveDown(bool shift, bool goToLastChar)
    {
        // Collapses to the lower edge of the selection, the higher index, so that the step down
        // starts from the last selected line.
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
            // Passes on the position the first setter stored, so both ends agree even if that
            // setter adjusted the value.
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
        // The anchor goes to the end and the focus to 0, so a following shift movement changes the
        // selection from its start.
        set_caretPositionInternal(m_Text->length);
        set_caretSelectPositionInternal(0);
    }

    int32_t InputField::FindNextWordBegin()
    {
        const int32_t length = m_Text->length;
        if (m_CaretSelectPosition + 1 >= length)
            return length;
        // The result is the position just after the next separator: in "ab cd ef" from 0 the space
        // at 2 gives 3. The character at the focus is not examined.
        for (int32_t i = m_CaretSelectPosition + 1; i < length; ++i)
            if (FieldIsSeparator(m_Text->chars[i]))
                return i + 1;
        return length;
    }

    int32_t InputField::FindPrevWordBegin()
    {
        // Starts two back to step over a separator directly before the focus. In "ab cd" from 3 a
        // start one back would find the space at 2 and return 3 again; this way the result is 0.
        if (m_CaretSelectPosition - 2 < 0)
            return 0;
        for (int32_t i = m_CaretSelectPosition - 2; i >= 0; --i)
            if (FieldIsSeparator(m_Text->chars[i]))
                return i + 1;
        return 0;
    }
}
