// The text editor's operation codes, key bindings, scrolling and drawing.
#include <algorithm>
#include <cstdio>
#include <string>

#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/SystemInfo.h"
#include "Managed/LudexEngine.IMGUIModule/TextEditor.h"

namespace LudexEngine::IMGUIModule
{
    namespace
    {
        using Op = TextEditOperation;

        // One row of a shortcut table: a key description and the operation it starts. Bind turns
        // the rows into the two lists that HandleKeyEvent searches.
        struct Binding
        {
            // Parsed by Event::FromKeyDescription. The leading signs are part of the key, so
            // "left" and "#left" are separate bindings.
            const char* key;
            Op operation;
        };

        // Bound before the family table, whatever the system. A family row naming the same key
        // would replace the operation given here.
        const Binding kAllPlatforms[] = {{"left", Op::MoveLeft}, {"right", Op::MoveRight}, {"up", Op::MoveUp},
            {"down", Op::MoveDown}, {"#left", Op::SelectLeft}, {"#right", Op::SelectRight}, {"#up", Op::SelectUp},
            {"#down", Op::SelectDown}, {"delete", Op::Delete}, {"backspace", Op::Backspace},
            {"#backspace", Op::Backspace}};

        // Used for every family value other than 1. Several keys may share an operation, as "^x"
        // and "#delete" both cut. A key can differ between the families: "^a" selects the whole
        // text here but moves to the line start in kFamily1.
        const Binding kFamily0[] = {{"home", Op::MoveGraphicalLineStart}, {"end", Op::MoveGraphicalLineEnd},
            {"^left", Op::MoveWordLeft}, {"^right", Op::MoveWordRight}, {"^up", Op::MoveParagraphBackward},
            {"^down", Op::MoveParagraphForward}, {"%left", Op::MoveToEndOfPreviousWord},
            {"%right", Op::MoveToStartOfNextWord}, {"%up", Op::MoveParagraphBackward},
            {"%down", Op::MoveParagraphForward}, {"#^left", Op::SelectToEndOfPreviousWord},
            {"#^right", Op::SelectToStartOfNextWord}, {"#^up", Op::SelectParagraphBackward},
            {"#^down", Op::SelectParagraphForward}, {"#home", Op::SelectGraphicalLineStart},
            {"#end", Op::SelectGraphicalLineEnd}, {"^delete", Op::DeleteWordForward},
            {"^backspace", Op::DeleteWordBack}, {"%backspace", Op::DeleteLineBack}, {"^a", Op::SelectAll},
            {"^x", Op::Cut}, {"^c", Op::Copy}, {"^v", Op::Paste}, {"#delete", Op::Cut}, {"^insert", Op::Copy},
            {"#insert", Op::Paste}};

        // Used for family 1 instead of kFamily0, not on top of it, so a shortcut wanted on both
        // kinds of system has to be in both tables or in kAllPlatforms.
        const Binding kFamily1[] = {{"home", Op::MoveGraphicalLineStart}, {"end", Op::MoveGraphicalLineEnd},
            {"&left", Op::MoveWordLeft}, {"&right", Op::MoveWordRight}, {"&up", Op::MoveParagraphBackward},
            {"&down", Op::MoveParagraphForward}, {"%left", Op::MoveGraphicalLineStart},
            {"%right", Op::MoveGraphicalLineEnd}, {"%up", Op::MoveTextStart}, {"%down", Op::MoveTextEnd},
            {"#home", Op::SelectTextStart}, {"#end", Op::SelectTextEnd}, {"#%left", Op::ExpandSelectGraphicalLineStart},
            {"#%right", Op::ExpandSelectGraphicalLineEnd}, {"#%up", Op::SelectParagraphBackward},
            {"#%down", Op::SelectParagraphForward}, {"#&left", Op::SelectWordLeft}, {"#&right", Op::SelectWordRight},
            {"#&up", Op::SelectParagraphBackward}, {"#&down", Op::SelectParagraphForward},
            {"#^a", Op::ExpandSelectGraphicalLineStart}, {"#^e", Op::ExpandSelectGraphicalLineEnd},
            {"^&#up", Op::SelectTextStart}, {"^&#down", Op::SelectTextEnd}, {"%a", Op::SelectAll}, {"%x", Op::Cut},
            {"%c", Op::Copy}, {"%v", Op::Paste}, {"^d", Op::Delete}, {"^h", Op::Backspace}, {"^b", Op::MoveLeft},
            {"^f", Op::MoveRight}, {"^a", Op::MoveLineStart}, {"^e", Op::MoveLineEnd},
            {"&delete", Op::DeleteWordForward}, {"&backspace", Op::DeleteWordBack}, {"%backspace", Op::DeleteLineBack}};

        // Adds a table to two parallel lists, where the operation at index i belongs to the event
        // at index i. N is deduced from the array, so a table can gain rows without a count being
        // kept in step.
        template<size_t N>
        void Bind(const Binding (&bindings)[N], System::Collections::Generic::List<Event*>* events,
            System::Collections::Generic::List<int32_t>* operations)
        {
            for (const Binding& binding : bindings)
            {
                Event* key = Event::FromKeyDescription(ostrel::NewString(binding.key));
                int32_t i = 0;
                // The same comparison HandleKeyEvent uses for a pressed key, so two rows that a
                // key press could not tell apart end up as one entry.
                while (i < events->get_Count() && !events->get_Item(i)->EqualsImpl(key))
                    ++i;
                // For a key already listed, its operation is replaced in place. The last table
                // bound therefore wins, and the lookup cannot stop at an older entry.
                if (i < events->get_Count())
                    operations->set_Item(i, int32_t(binding.operation));
                else
                {
                    // Both lists grow together; adding to one alone would shift the operations of
                    // the keys that follow.
                    events->Add(key);
                    operations->Add(int32_t(binding.operation));
                }
            }
        }

        // Runs the operation if it is a plain move and tells whether it was one. The result says
        // nothing about whether the cursor went anywhere; false sends PerformOperation on to the
        // next group.
        bool PerformMove(TextEditor* editor, Op operation)
        {
            switch (operation)
            {
                case Op::MoveLeft: editor->MoveLeft(); return true;
                case Op::MoveRight: editor->MoveRight(); return true;
                case Op::MoveUp: editor->MoveUp(); return true;
                case Op::MoveDown: editor->MoveDown(); return true;
                case Op::MoveLineStart: editor->MoveLineStart(); return true;
                case Op::MoveLineEnd: editor->MoveLineEnd(); return true;
                case Op::MoveTextStart: editor->MoveTextStart(); return true;
                case Op::MoveTextEnd: editor->MoveTextEnd(); return true;
                case Op::MoveGraphicalLineStart: editor->MoveGraphicalLineStart(); return true;
                case Op::MoveGraphicalLineEnd: editor->MoveGraphicalLineEnd(); return true;
                case Op::MoveWordLeft: editor->MoveWordLeft(); return true;
                case Op::MoveWordRight: editor->MoveWordRight(); return true;
                case Op::MoveParagraphForward: editor->MoveParagraphForward(); return true;
                case Op::MoveParagraphBackward: editor->MoveParagraphBackward(); return true;
                case Op::MoveToStartOfNextWord: editor->MoveToStartOfNextWord(); return true;
                case Op::MoveToEndOfPreviousWord: editor->MoveToEndOfPreviousWord(); return true;
                default: return false;
            }
        }

        // The same contract as PerformMove, for the operations that change the selection. Copy is
        // here too because, like them, it leaves the text as it is and must make PerformOperation
        // return false.
        bool PerformSelect(TextEditor* editor, Op operation)
        {
            switch (operation)
            {
                case Op::SelectLeft: editor->SelectLeft(); return true;
                case Op::SelectRight: editor->SelectRight(); return true;
                case Op::SelectUp: editor->SelectUp(); return true;
                case Op::SelectDown: editor->SelectDown(); return true;
                case Op::SelectTextStart: editor->SelectTextStart(); return true;
                case Op::SelectTextEnd: editor->SelectTextEnd(); return true;
                case Op::ExpandSelectGraphicalLineStart: editor->ExpandSelectGraphicalLineStart(); return true;
                case Op::ExpandSelectGraphicalLineEnd: editor->ExpandSelectGraphicalLineEnd(); return true;
                case Op::SelectGraphicalLineStart: editor->SelectGraphicalLineStart(); return true;
                case Op::SelectGraphicalLineEnd: editor->SelectGraphicalLineEnd(); return true;
                case Op::SelectWordLeft: editor->SelectWordLeft(); return true;
                case Op::SelectWordRight: editor->SelectWordRight(); return true;
                case Op::SelectToEndOfPreviousWord: editor->SelectToEndOfPreviousWord(); return true;
                case Op::SelectToStartOfNextWord: editor->SelectToStartOfNextWord(); return true;
                case Op::SelectParagraphBackward: editor->SelectParagraphBackward(); return true;
                case Op::SelectParagraphForward: editor->SelectParagraphForward(); return true;
                case Op::SelectAll: editor->SelectAll(); return true;
                case Op::SelectNone: editor->SelectNone(); return true;
                case Op::Copy: editor->Copy(); return true;
                default: return false;
            }
        }
    }

    // Tries the editing operations first, since their own result is the return value, then the
    // moves, then the selections. A new operation code needs a case in one of these three groups,
    // or it ends in the log message below.
    bool TextEditor::PerformOperation(TextEditOperation operation)
    {
        // Set before anything runs, so the next UpdateScrollOffset brings the cursor into view
        // even when the operation changed nothing, such as a move left at the start of the text.
        m_RevealCursor = true;
        switch (operation)
        {
            case Op::Delete: return Delete();
            case Op::Backspace: return Backspace();
            case Op::DeleteWordBack: return DeleteWordBack();
            case Op::DeleteWordForward: return DeleteWordForward();
            case Op::DeleteLineBack: return DeleteLineBack();
            case Op::Cut: return Cut();
            case Op::Paste: return Paste();
            default: break;
        }
        // The short-circuit keeps the selection group from being tried once a move has run. Both
        // groups report false to the caller because the text is unchanged.
        if (PerformMove(this, operation) || PerformSelect(this, operation))
            return false;
        // Reached for codes without a case, such as 8 or 24, which the enum skips. The fixed part
        // takes 33 characters and an int32_t at most 11, so 64 bytes hold the line with its
        // terminator.
        char line[64];
        std::snprintf(line, sizeof(line), "Unimplemented: TextEditOperation %d", int32_t(operation));
        Debug::Log(ostrel::NewString(line));
        return false;
    }

    // Fills the static lists shared by all editors. The choice of family is made once, on the
    // first key event, and holds for as long as the lists are kept.
    void TextEditor::BuildKeyActions()
    {
        auto* events = ostrel::New<System::Collections::Generic::List<Event*>>();
        auto* operations = ostrel::New<System::Collections::Generic::List<int32_t>>();
        Bind(kAllPlatforms, events, operations);
        if (SystemInfo::get_operatingSystemFamily() == 1)
            Bind(kFamily1, events, operations);
        else
            Bind(kFamily0, events, operations);
        // Stored after both lists are complete, because HandleKeyEvent takes a non-null
        // s_KeyEvents as the sign that the bindings are ready. Publishing it earlier could leave a
        // partly filled table in use if a key description raised an exception.
        s_KeyEvents = events;
        s_KeyOperations = operations;
    }

    // Looks the event up among the bindings and runs the operation found. The result tells whether
    // the key is bound, not whether the text changed: a bound cursor move returns true as well,
    // and the result of PerformOperation is dropped.
    bool TextEditor::HandleKeyEvent(Event* e)
    {
        if (e == nullptr)
            ostrel_aot_throw_null_reference();
        if (s_KeyEvents.Get() == nullptr)
            BuildKeyActions();
        const int32_t modifiers = e->get_modifiers();
        // Bit 0x20 is cleared for the comparison, so a binding matches whether or not that bit is
        // set: modifiers 0x21 are compared as 0x01. The other bits must still match the binding.
        e->set_modifiers(modifiers & ~0x20);
        int32_t i = 0;
        // Stops at the first match; Bind keeps a single entry per key, so the order of the tables
        // does not matter here.
        while (i < s_KeyEvents->get_Count() && !s_KeyEvents->get_Item(i)->EqualsImpl(e))
            ++i;
        const bool found = i < s_KeyEvents->get_Count();
        if (found)
            PerformOperation(TextEditOperation(s_KeyOperations->get_Item(i)));
        // The event belongs to the caller, which reads its modifiers again for unbound keys
        // (HandleFieldKey tests the Alt bit), so the cleared bit is put back.
        e->set_modifiers(modifiers);
        return found;
    }

    // Recomputes the cursor's pixel position and scrolls just far enough to show it, if a reveal
    // was asked for. Content that fits resets its axis to zero, and the vertical offset is held
    // within the content even without a reveal. The examples below use a field of 100 by 60 with a
    // padding of 5 on each side, so the view is 90 by 50.
    void TextEditor::UpdateScrollOffset()
    {
        GUIStyle* s = style.Get();
        if (s == nullptr)
            ostrel_aot_throw_null_reference();
        // The origin is zero, not the field's place on screen, so the cursor position can be
        // compared directly with scrollOffset.
        const Rect local{0.0f, 0.0f, m_Position.width, m_Position.height};
        m_CursorPixelPos = s->GetCursorPixelPosition(local, m_Content, m_CursorIndex);
        const GUIRectOffset padding = s->GetPaddingOffsets();
        const float viewWidth = m_Position.width - float(padding.horizontal());
        const float viewHeight = m_Position.height - float(padding.vertical());
        const float sizeWidth = s->CalcSize(m_Content).x;
        const float sizeHeight = s->CalcHeight(m_Content, m_Position.width);
        const float lineHeight = s->get_lineHeight();
        const float left = float(padding.left), top = float(padding.top), bottom = float(padding.bottom);
        if (sizeWidth < m_Position.width)
            scrollOffset.x = 0.0f;
        else if (m_RevealCursor)
        {
            // The extra pixel leaves room for the cursor line itself. With the cursor at x 120 and
            // offset 0, 121 is beyond 90, so the offset becomes 30.
            if (m_CursorPixelPos.x + 1.0f > scrollOffset.x + viewWidth)
                scrollOffset.x = m_CursorPixelPos.x - viewWidth;
            // Scrolling back takes the left padding into account: at offset 30, a cursor at x 10
            // is less than 35, so the offset becomes 5.
            if (m_CursorPixelPos.x < scrollOffset.x + left)
                scrollOffset.x = m_CursorPixelPos.x - left;
        }
        if (sizeHeight < viewHeight)
            scrollOffset.y = 0.0f;
        else if (m_RevealCursor)
        {
            // The whole line must be visible, not just its top. With a line height of 15, a cursor
            // at y 80 and offset 0, 95 is beyond 55, so the offset becomes 40 and the line ends
            // exactly at the lower edge.
            if (m_CursorPixelPos.y + lineHeight > scrollOffset.y + viewHeight + top)
                scrollOffset.y = m_CursorPixelPos.y - viewHeight - top + lineHeight;
            // A cursor above the view pulls it up: at offset 40, a cursor at y 20 is less than 45,
            // so the offset becomes 15.
            if (m_CursorPixelPos.y < scrollOffset.y + top)
                scrollOffset.y = m_CursorPixelPos.y - top;
        }
        // Removes empty space below the end, for example after lines were deleted. With a content
        // height of 100 and offset 70, 30 remain for a field of 60, so the offset goes back to 40.
        if (scrollOffset.y > 0.0f && sizeHeight - scrollOffset.y < viewHeight + top + bottom)
            scrollOffset.y = sizeHeight - viewHeight - top - bottom;
        // Needed after the step above, which can go below zero when the content is taller than the
        // view but shorter than the padded field: a height of 55 gives 55 - 60 = -5.
        scrollOffset.y = std::max(0.0f, scrollOffset.y);
        // A reveal is used up by one update. Otherwise a later update would pull the view back to
        // the cursor though nothing had asked for it.
        m_RevealCursor = false;
    }

    // DoTextField calls this after handling the event, so an edit or move is scrolled into view
    // before the next Repaint. Skipping Repaint and Layout keeps this call from moving the offset
    // that DrawCursor has just drawn with.
    void TextEditor::UpdateScrollOffsetIfNeeded(Event* e)
    {
        if (e == nullptr)
            ostrel_aot_throw_null_reference();
        const EventType type = e->get_type();
        if (type != EventType::Repaint && type != EventType::Layout)
            UpdateScrollOffset();
    }

    // Draws newText in place of the editor's own text, which may be a mask, together with the
    // cursor or selection and any input still being composed. The content's text and the style's
    // offsets are changed for the drawing and put back before returning; an added early return
    // would have to do the same.
    void TextEditor::DrawCursor(System::String* newText)
    {
        GUIStyle* s = style.Get();
        if (s == nullptr || m_Content.Get() == nullptr)
            ostrel_aot_throw_null_reference();
        System::String* kept = m_Content->get_text();
        System::String* composition = GUIUtility::get_compositionString();
        const int32_t compositionLength = composition != nullptr ? composition->length : 0;
        // A local copy: composed input moves the drawn cursor but must not move m_CursorIndex,
        // since it is not part of the text yet.
        int32_t index = m_CursorIndex;
        if (compositionLength == 0)
            m_Content->set_text(newText);
        else
        {
            // Null is drawn as an empty text. The copy is made only while composing, as the pieces
            // around the cursor have to be joined.
            const std::u16string shown = newText != nullptr
                ? std::u16string(newText->chars, size_t(newText->length))
                : std::u16string();
            // The indices belong to the editor's text, and newText may be shorter. substr raises
            // out_of_range for a start beyond the end, so the positions are held to the length.
            const size_t head = std::min(size_t(m_CursorIndex), shown.size());
            const size_t tail = std::min(size_t(m_SelectIndex), shown.size());
            std::u16string joined = shown.substr(0, head);
            joined.append(composition->chars, size_t(compositionLength));
            joined.append(shown.substr(tail));
            m_Content->set_text(ostrel::NewStringUTF16(joined.data(), int32_t(joined.size())));
            // The cursor is drawn behind the composed characters. With "abcd", both ends at 2 and
            // "xy" being composed, the text shown is "abxycd" and the index is 4.
            index += compositionLength;
        }
        // Measured after the content's text was replaced, because the position has to match the
        // characters that are drawn, not the stored ones.
        m_CursorPixelPos = s->GetCursorPixelPosition(Rect{0.0f, 0.0f, m_Position.width, m_Position.height}, m_Content,
            index);
        const Vector2 contentOffset = s->get_contentOffset();
        // The scrolling is done by shifting the style's content offset. The style is the one the
        // caller passed to the field and other controls may draw with it, so the old value is kept
        // for restoring.
        s->set_contentOffset(Vector2{contentOffset.x - scrollOffset.x, contentOffset.y - scrollOffset.y});
        s->set_Internal_clipOffset(scrollOffset);
        // Converts from field coordinates to those of m_Position and goes one line down, below the
        // text being composed. A cursor at (30, 5) in a field at (100, 200), with offset (10, 0)
        // and line height 15, gives (120, 220).
        GUIUtility::set_compositionCursorPos(Vector2{m_CursorPixelPos.x + m_Position.x - scrollOffset.x,
            m_CursorPixelPos.y + m_Position.y + s->get_lineHeight() - scrollOffset.y});
        // While composing, the marked range is the composed text, 2 to 4 in the example above,
        // instead of the user's selection.
        if (compositionLength > 0)
            s->DrawWithTextSelection(m_Position, m_Content, controlID, m_CursorIndex, m_CursorIndex + compositionLength,
                true);
        else
            s->DrawWithTextSelection(m_Position, m_Content, controlID, m_CursorIndex, m_SelectIndex, false);
        // Without this the shift would add up with each Repaint, and other controls using the
        // style would be drawn displaced.
        s->set_contentOffset(contentOffset);
        s->set_Internal_clipOffset(Vector2{0.0f, 0.0f});
        // Puts the real text back, so that neither a mask nor unfinished composed input is taken
        // for the edited text.
        m_Content->set_text(kept);
    }
}

// clang-format off
OSTREL_ENUM(LudexEngine::IMGUIModule::TextEditOperation)
{
    // The names are repeated by hand, so a new enumerator has to be added here as well as to the
    // enum. The gaps in the numbering (8, 9, 24, 25) come from the enum's own values.
    OSTREL_ENUM_VALUES(MoveLeft, MoveRight, MoveUp, MoveDown, MoveLineStart, MoveLineEnd, MoveTextStart, MoveTextEnd,
        MoveGraphicalLineStart, MoveGraphicalLineEnd, MoveWordLeft, MoveWordRight, MoveParagraphForward,
        MoveParagraphBackward, MoveToStartOfNextWord, MoveToEndOfPreviousWord)
    OSTREL_ENUM_VALUES(SelectLeft, SelectRight, SelectUp, SelectDown, SelectTextStart, SelectTextEnd,
        ExpandSelectGraphicalLineStart, ExpandSelectGraphicalLineEnd, SelectGraphicalLineStart, SelectGraphicalLineEnd,
        SelectWordLeft, SelectWordRight, SelectToEndOfPreviousWord, SelectToStartOfNextWord)
    OSTREL_ENUM_VALUES(SelectParagraphBackward, SelectParagraphForward, Delete, Backspace, DeleteWordBack,
        DeleteWordForward, DeleteLineBack, Cut, Copy, Paste, SelectAll, SelectNone)
}

// The single moves, selections and deletions are not listed among the methods; PerformOperation is
// the listed way to them. Names here must follow a rename in the struct.
OSTREL_CLASS(LudexEngine::IMGUIModule::TextEditor, System::Object)
{
    // The fields marked Private further down are ordinary public members of the C++ struct, so the
    // marking does not stop C++ code from reaching them.
    OSTREL_FIELDS(onScreenKeyboard, controlID, style, multiline, isPasswordField, hasFocus, scrollOffset)
    OSTREL_FIELD(m_Content, Private)
    OSTREL_FIELD(m_Position, Private)
    OSTREL_FIELD(m_CursorIndex, Private)
    OSTREL_FIELD(m_SelectIndex, Private)
    OSTREL_FIELD(m_RevealCursor, Private)
    OSTREL_FIELD(m_CursorPixelPos, Private)
    OSTREL_FIELDS(dragSelectsWholeWords, dragAnchorIndex, dragSnapsToParagraphs)
    OSTREL_FIELD(m_JustSelectedWord, Private)
    OSTREL_FIELD(s_KeyEvents, Private)
    OSTREL_FIELD(s_KeyOperations, Private)
    OSTREL_CTOR()
    OSTREL_VIRTUALS(localPosition, OnDetectFocusChange, OnCursorIndexChange, OnSelectIndexChange)
    OSTREL_METHODS(get_text, set_text, get_content, set_content, get_position, set_position, get_cursorIndex,
        set_cursorIndex, get_selectIndex, set_selectIndex, get_hasSelection, DetectFocusChange, PerformOperation)
    OSTREL_METHODS(HandleKeyEvent, Insert, ReplaceSelection, DeleteSelection, Copy, Cut, Paste, SelectAll, SelectNone,
        OnFocus, OnLostFocus, MoveCursorToPosition, SelectToPosition, SelectCurrentWord, SelectCurrentParagraph)
    OSTREL_METHODS(UpdateScrollOffset, UpdateScrollOffsetIfNeeded, DrawCursor)
}

// Just the two static lists are listed; the lookup methods are left to C++ callers such as
// DoTextField.
OSTREL_CLASS(LudexEngine::IMGUIModule::StateObjectCache, System::Object)
{
    OSTREL_FIELD(s_IDs, Private)
    OSTREL_FIELD(s_Objects, Private)
}
// clang-format on
