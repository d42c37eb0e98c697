// GUI.TextField and the step every text control shares: mouse and keys edit the text in place, or,
// where the device has one, the on-screen keyboard is opened on touch and its text copied back.
#include <string>

#include "Managed/LudexEngine.CoreModule/SystemInfo.h"
#include "Managed/LudexEngine.IMGUIModule/TextEditor.h"

namespace LudexEngine::IMGUIModule
{
    namespace
    {
        // Masks for Event::get_modifiers. Shift changes what a mouse drag does, and Alt lets a
        // line feed into a single-line field.
        constexpr int32_t kFieldShiftBit = 1, kFieldAltBit = 4;
        // Compared with the key code, in addition to the tab character, because a Tab press can
        // show up in either value of an event.
        constexpr int32_t kKeyTab = 9;

        // The arguments of one DoTextField call, bundled for the handlers below. It lives on the
        // stack for a single event and owns nothing; whatever must last until the next event is
        // kept in the editor.
        struct FieldCall
        {
            Rect position;
            int32_t id;
            // Input and output at once: it holds the caller's text on entry, and the handlers
            // write the edited text back into it.
            GUIContent* content;
            bool multiline;
            // In UTF-16 units; a negative value means no limit, while 0 allows no text.
            int32_t maxLength;
            GUIStyle* style;
            // Null for an ordinary field. The drawing code only tests it against null and builds
            // the mask from the content's text; the touch path also passes it to the on-screen
            // keyboard as the starting text.
            System::String* maskedText;
            char16_t maskCharacter;
            // The state object kept for this control ID, so cursor, selection and scrolling carry
            // over from one event to the next.
            TextEditor* editor;
        };

        // Returns the same string when there is nothing to cut, otherwise a new one: "hello" with
        // a limit of 3 gives "hel". A null text stays null.
        System::String* CutToMaxLength(System::String* text, int32_t maxLength)
        {
            if (maxLength < 0 || text == nullptr || text->length <= maxLength)
                return text;
            return ostrel::NewStringUTF16(text->chars, maxLength);
        }

        Event* CurrentEvent()
        {
            Event* current = Event::get_current();
            if (current == nullptr)
                ostrel_aot_throw_null_reference();
            return current;
        }

        // For a field drawn without a cursor. The mask is put into the content just for the Draw
        // call and taken out again, since the content's text is what the caller gets back as the
        // result. Both callers run it on Repaint, one of the events on which MaskedText really
        // masks.
        void DrawField(FieldCall& call)
        {
            System::String* kept = call.content->get_text();
            if (call.maskedText != nullptr)
                call.content->set_text(GUI::MaskedText(kept, call.maskCharacter));
            call.style->Draw(call.position, call.content, call.id, false);
            call.content->set_text(kept);
        }

        // A press inside the field opens the keyboard, and each Repaint copies the keyboard's text
        // into the content. Other events are left alone, as the device's keyboard does the
        // editing.
        void HandleTextFieldTouch(FieldCall& call)
        {
            Event* current = CurrentEvent();
            TextEditor* editor = call.editor;
            if (current->get_type() == EventType::MouseDown)
            {
                // A press elsewhere is not marked as used, so the control it belongs to can still
                // handle it.
                if (!call.position.Contains(current->get_mousePosition()))
                    return;
                GUIUtility::set_hotControl(call.id);
                // One field at a time holds a keyboard. The field that had it before drops its
                // reference here, or it would go on copying the text typed for this one; -1 stands
                // for no such field.
                if (GUI::s_HotTextField != -1 && GUI::s_HotTextField != call.id)
                    StateObjectCache::GetStateObject<TextEditor>(GUI::s_HotTextField)->onScreenKeyboard = nullptr;
                GUI::s_HotTextField = call.id;
                if (GUIUtility::get_keyboardControl() != call.id)
                    GUIUtility::set_keyboardControl(call.id);
                editor->onScreenKeyboard = TouchScreenKeyboard::Open(
                    call.maskedText != nullptr ? call.maskedText : call.content->get_text(),
                    TouchScreenKeyboardType::Default, true, call.multiline, call.maskedText != nullptr);
                current->Use();
                return;
            }
            if (current->get_type() != EventType::Repaint)
                return;
            // The editor declares this field as a plain object, hence the cast. Null means no
            // keyboard is open for this field, and the content keeps the caller's text.
            if (auto* keyboard = static_cast<TouchScreenKeyboard*>(editor->onScreenKeyboard.Get()))
            {
                call.content->set_text(CutToMaxLength(keyboard->get_text(), call.maxLength));
                // Checked after the text was copied, so the last input is kept when the keyboard
                // closes. GUI's changed flag is raised at this point, not for each character
                // typed.
                if (keyboard->get_status() != TouchScreenKeyboard::Status::Visible)
                {
                    editor->onScreenKeyboard = nullptr;
                    GUI::set_changed(true);
                }
            }
            DrawField(call);
        }

        // The style's own font if it has one, else the skin's. The result can be null, which
        // HandleFieldKey has to check before asking for a character.
        TextRenderingModule::Font* FieldFont(GUIStyle* style)
        {
            TextRenderingModule::Font* font = style->get_font();
            if (LudexEngine::Object::op_Implicit(font))
                return font;
            GUISkin* skin = GUI::get_skin();
            return skin != nullptr ? skin->get_font() : nullptr;
        }

        // Whether the key event edited the text; false and returned at once for keys a field ignores.
        bool HandleFieldKey(FieldCall& call, Event* current, bool& returned)
        {
            TextEditor* editor = call.editor;
            // The key is meant for another control. Setting returned makes the desktop handler
            // leave at once, without using the event.
            if (GUIUtility::get_keyboardControl() != call.id)
            {
                returned = true;
                return false;
            }
            // Bindings come before characters, so a bound key is not inserted as text as well.
            // True is returned for a bound cursor move too, so the caller raises the changed flag
            // for it.
            if (editor->HandleKeyEvent(current))
            {
                current->Use();
                call.content->set_text(editor->get_text());
                return true;
            }
            const char16_t c = current->get_character();
            // These keys stay unused, so code after the field can react to them. A line feed in a
            // single-line field is refused unless Alt is held, in which case it goes on to Insert.
            if (current->get_keyCode() == kKeyTab || c == u'\t' ||
                (c == u'\n' && !call.multiline && (current->get_modifiers() & kFieldAltBit) == 0))
            {
                returned = true;
                return false;
            }
            TextRenderingModule::Font* font = FieldFont(call.style);
            // Characters the font cannot show are not inserted. The line feed is let through
            // separately because it needs no glyph.
            if ((font != nullptr && font->HasCharacter(c)) || c == u'\n')
            {
                editor->Insert(c);
                return true;
            }
            // A key event without a character. While input is being composed, the selected text is
            // removed to make room and that counts as an edit; otherwise the event is just used
            // up.
            if (c == 0)
            {
                const bool composing = !System::String::IsNullOrEmpty(GUIUtility::get_compositionString());
                if (composing)
                    editor->ReplaceSelection(ostrel::NewString(""));
                current->Use();
                return composing;
            }
            return false;
        }

        // Takes mouse and keyboard control, places the cursor, then widens to a word or paragraph
        // for two or three clicks if the skin's settings allow it. Without a skin or settings a
        // multiple click acts like a single one.
        void HandleFieldMouseDown(FieldCall& call, Event* current)
        {
            TextEditor* editor = call.editor;
            if (!call.position.Contains(current->get_mousePosition()))
                return;
            GUIUtility::set_hotControl(call.id);
            GUIUtility::set_keyboardControl(call.id);
            editor->hasFocus = true;
            // Must come before the selection calls below, which take no position and work from
            // where the cursor is.
            editor->MoveCursorToPosition(current->get_mousePosition());
            GUISkin* skin = GUI::get_skin();
            GUISettings* settings = skin != nullptr ? skin->get_settings() : nullptr;
            if (current->get_clickCount() == 2 && settings != nullptr && settings->get_doubleClickSelectsWord())
            {
                editor->SelectCurrentWord();
                editor->dragSnapsToParagraphs = false;
                editor->dragSelectsWholeWords = true;
                // Read after the word was selected, so a following drag extends from the
                // selection's cursor end and not from the clicked point.
                editor->dragAnchorIndex = editor->get_cursorIndex();
            }
            else if (current->get_clickCount() == 3 && settings != nullptr && settings->get_tripleClickSelectsLine())
            {
                // A paragraph drag sets both flags: dragSelectsWholeWords as for a double click,
                // and dragSnapsToParagraphs to tell the two apart.
                editor->SelectCurrentParagraph();
                editor->dragSelectsWholeWords = true;
                editor->dragAnchorIndex = editor->get_cursorIndex();
                editor->dragSnapsToParagraphs = true;
            }
            current->Use();
        }

        // Handles one event through the editor. Handlers that edit report it in changed, and the
        // shared end of the method then copies the text back.
        void HandleTextFieldDesktop(FieldCall& call)
        {
            Event* current = CurrentEvent();
            TextEditor* editor = call.editor;
            bool changed = false;
            switch (current->get_type())
            {
                case EventType::MouseDown: HandleFieldMouseDown(call, current); break;
                case EventType::MouseUp:
                    // The control that took the press also gets the drag and release, even when
                    // the mouse has left its rectangle; other fields ignore them.
                    if (GUIUtility::get_hotControl() == call.id)
                    {
                        editor->dragSelectsWholeWords = false;
                        editor->dragAnchorIndex = editor->get_cursorIndex();
                        GUIUtility::set_hotControl(0);
                        current->Use();
                    }
                    break;
                case EventType::MouseDrag:
                    if (GUIUtility::get_hotControl() == call.id)
                    {
                        if ((current->get_modifiers() & kFieldShiftBit) != 0)
                            editor->MoveCursorToPosition(current->get_mousePosition());
                        else
                            editor->SelectToPosition(current->get_mousePosition());
                        current->Use();
                    }
                    break;
                case EventType::KeyDown:
                {
                    bool returned = false;
                    changed = HandleFieldKey(call, current, returned);
                    // Leaves before the steps after the switch, so neither the text input flag nor
                    // the content is touched for an ignored key.
                    if (returned)
                        return;
                    break;
                }
                case EventType::Repaint:
                    if (GUIUtility::get_keyboardControl() != call.id)
                        DrawField(call);
                    else
                    {
                        // A masked field shows its mask while it is edited too: drawing the editor's
                        // own text here would show the password in the clear.
                        System::String* text = call.content->get_text();
                        editor->DrawCursor(
                            call.maskedText != nullptr ? GUI::MaskedText(text, call.maskCharacter) : text);
                    }
                    break;
                default: break;
            }
            // Runs after the switch, so a press that has just given this field the keyboard counts
            // already.
            if (GUIUtility::get_keyboardControl() == call.id)
                GUIUtility::set_textFieldInput(true);
            if (!changed)
                return;
            GUI::set_changed(true);
            // The editor may hold more than the limit at this point. With a limit of 5, typing "!"
            // after "hello" leaves "hello!" in the editor but "hello" in the content, and
            // DoTextField hands the content's text to the editor on the next call.
            call.content->set_text(CutToMaxLength(editor->get_text(), call.maxLength));
            current->Use();
        }
    }

    // The caller has to pass the returned string in again next time: the editor's text is
    // overwritten from the argument on each call, so an ignored result loses the edit. There is no
    // length limit (-1), and without a skin the null style makes DoTextField raise an exception.
    System::String* GUI::TextField(Rect position, System::String* text)
    {
        GUIContent* content = GUIContent::Temp(text);
        const int32_t id = GUIUtility::GetControlID(0, FocusType::Keyboard, position);
        GUISkin* skin = get_skin();
        DoTextField(position, id, content, false, -1, skin != nullptr ? skin->get_textField() : nullptr);
        return content->get_text();
    }

    // An ordinary field: the null masked text turns masking off, so the character 0 is not used.
    void GUI::DoTextField(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength,
        GUIStyle* style)
    {
        DoTextField(position, id, content, multiline, maxLength, style, nullptr, 0);
    }

    // Brings the kept editor in line with this call's arguments, then lets the touch or desktop
    // handler work on the event. The edited text is left in content.
    void GUI::DoTextField(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength,
        GUIStyle* style, System::String* maskedText, char16_t maskCharacter)
    {
        GUIUtility::CheckOnGUI();
        if (content == nullptr || style == nullptr)
            ostrel_aot_throw_null_reference();
        // Cut before the editor receives it, so an overlong text from the caller is shortened even
        // if no key is pressed.
        content->set_text(CutToMaxLength(content->get_text(), maxLength));
        TextEditor* editor = StateObjectCache::GetStateObject<TextEditor>(id);
        editor->set_text(content->get_text());
        editor->set_position(position);
        editor->style = style;
        editor->multiline = multiline;
        editor->controlID = id;
        // Masked text is never copied out of the field.
        editor->isPasswordField = maskedText != nullptr;
        editor->DetectFocusChange();
        FieldCall call{position, id, content, multiline, maxLength, style, maskedText, maskCharacter, editor};
        // A value of -1 asks the device, 1 forces the on-screen keyboard, and other values force
        // mouse and keys.
        const bool touch = s_TextInputPath == -1 ? TouchScreenKeyboard::get_isSupported() : s_TextInputPath == 1;
        if (touch)
            HandleTextFieldTouch(call);
        else
            HandleTextFieldDesktop(call);
        // Comes last, so the offset is computed from the cursor as the handler left it.
        editor->UpdateScrollOffsetIfNeeded(CurrentEvent());
    }

    // Masks on Repaint and MouseDown; on other events the text is returned unchanged, so a caller
    // must not rely on it to hide text there.
    System::String* GUI::MaskedText(System::String* text, char16_t maskCharacter)
    {
        const EventType type = CurrentEvent()->get_type();
        if (type != EventType::Repaint && type != EventType::MouseDown)
            return text;
        // One mask character per UTF-16 unit, so "abc" becomes "***" and the editor's cursor and
        // selection indices fit the masked text as they are. Null gives an empty string.
        const std::u16string mask(size_t(text != nullptr ? text->length : 0), maskCharacter);
        return ostrel::NewStringUTF16(mask.data(), int32_t(mask.size()));
    }
}
