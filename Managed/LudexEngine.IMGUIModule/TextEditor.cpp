#include "Managed/LudexEngine.IMGUIModule/TextEditor.h"

#include <algorithm>
#include <string>

#include "Managed/Fontrix/FontrixLayout.h"
#include "Managed/InternalCall.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/SystemInfo.h"
#include "Runtime/Utilities/UTF8.h"

namespace LudexEngine::IMGUIModule
{
    namespace
    {
        LUDEX_ICALL_STUB(s_UtilityGetSystemCopyBuffer, LudexEngine_GUIUtility, get_systemCopyBuffer)
        LUDEX_ICALL_STUB(s_UtilitySetSystemCopyBuffer, LudexEngine_GUIUtility, set_systemCopyBuffer)
        LUDEX_ICALL_STUB(s_UtilityGetCompositionString, LudexEngine_GUIUtility, get_compositionString)
        LUDEX_ICALL_STUB(s_UtilitySetCompositionCursorPos, LudexEngine_GUIUtility, set_compositionCursorPos_Injected)
        LUDEX_ICALL_STUB(s_UtilitySetTextFieldInput, LudexEngine_GUIUtility, set_textFieldInput)
        LUDEX_ICALL_STUB(s_StyleGetSelectedRenderedText, LudexEngine_GUIStyle,
            Internal_GetSelectedRenderedText_Injected)

        constexpr int32_t kClassWord = 0, kClassSymbol = 1, kClassSpace = 3;  // Classify's answers
        constexpr int32_t kEditorShiftBit = 1;

        std::u16string Units(System::String* text)
        {
            return text != nullptr ? std::u16string(text->chars, size_t(text->length)) : std::u16string();
        }

        System::String* Managed(const std::u16string& units)
        {
            return ostrel::NewStringUTF16(units.data(), int32_t(units.size()));
        }

        GUIStyle* StyleOf(TextEditor* editor)
        {
            GUIStyle* style = editor->style.Get();
            if (style == nullptr)
                ostrel_aot_throw_null_reference();
            return style;
        }

        Vector2 Add(Vector2 a, Vector2 b)
        {
            return Vector2{a.x + b.x, a.y + b.y};
        }
    }

    // ---- utility and style calls the editor uses ----

    System::String* GUIUtility::get_systemCopyBuffer()
    {
        return s_UtilityGetSystemCopyBuffer();
    }

    void GUIUtility::set_systemCopyBuffer(System::String* value)
    {
        s_UtilitySetSystemCopyBuffer(value);
    }

    System::String* GUIUtility::get_compositionString()
    {
        return s_UtilityGetCompositionString();
    }

    void GUIUtility::set_compositionCursorPos(Vector2 value)
    {
        s_UtilitySetCompositionCursorPos(&value);
    }

    void GUIUtility::set_textFieldInput(bool value)
    {
        s_UtilitySetTextFieldInput(value ? 1u : 0u);
    }

    System::String* GUIStyle::GetSelectedRenderedText(Rect position, GUIContent* content, int32_t first, int32_t last)
    {
        return s_StyleGetSelectedRenderedText(PlainWrapper::SelfOrRaise(m_Ptr), &position, content, first, last);
    }

    // ---- state objects ----

    int32_t StateObjectCache::IndexOf(int32_t controlID)
    {
        if (s_IDs.Get() == nullptr)
        {
            s_IDs = ostrel::New<System::Collections::Generic::List<int32_t>>();
            s_Objects = ostrel::New<System::Collections::Generic::List<System::Object*>>();
        }
        for (int32_t i = 0; i < s_IDs->get_Count(); ++i)
            if (s_IDs->get_Item(i) == controlID)
                return i;
        return -1;
    }

    System::Object* StateObjectCache::GetStateObject(ostrel::Class* klass, int32_t controlID)
    {
        const int32_t index = IndexOf(controlID);
        if (index >= 0 && s_Objects->get_Item(index)->klass == klass)
            return s_Objects->get_Item(index);
        System::Object* created = ostrel_api_new_object(klass);
        OstrelException* raised = nullptr;
        ostrel_api_object_construct(created, &raised);
        if (raised != nullptr)
            ostrel::Throw(raised);
        Store(index, controlID, created);
        return created;
    }

    System::Object* GUIUtility::GetStateObject(System::Type* type, int32_t controlID)
    {
        if (type == nullptr)
            ostrel::ThrowNew("System", "ArgumentNullException", "Value cannot be null.\nParameter name: type");
        return StateObjectCache::GetStateObject(type->GetClass(), controlID);
    }

    void StateObjectCache::Store(int32_t index, int32_t controlID, System::Object* object)
    {
        if (index >= 0)
        {
            s_Objects->set_Item(index, object);
            return;
        }
        s_IDs->Add(controlID);
        s_Objects->Add(object);
    }

    // ---- text and indices ----

    void TextEditor::_ctor()
    {
        style = GUIStyle::get_none();
        m_Content = ostrel::New<GUIContent>();
    }

    System::String* TextEditor::get_text()
    {
        if (m_Content.Get() == nullptr)
            ostrel_aot_throw_null_reference();
        return m_Content->get_text();
    }

    void TextEditor::StoreText(System::String* value)
    {
        if (m_Content.Get() == nullptr)
            ostrel_aot_throw_null_reference();
        m_Content->set_text(value != nullptr ? value : ostrel::NewString(""));
    }

    void TextEditor::set_text(System::String* value)
    {
        StoreText(value);
        m_CursorIndex = MakeValid(m_CursorIndex);
        m_SelectIndex = MakeValid(m_SelectIndex);
    }

    void TextEditor::set_position(Rect value)
    {
        if (value.x == m_Position.x && value.y == m_Position.y && value.width == m_Position.width &&
            value.height == m_Position.height)
            return;
        m_Position = value;
        UpdateScrollOffset();
    }

    int32_t TextEditor::Length()
    {
        System::String* text = get_text();
        return text != nullptr ? text->length : 0;
    }

    char16_t TextEditor::At(int32_t index)
    {
        return get_text()->chars[index];
    }

    int32_t TextEditor::NextIndex(int32_t index)
    {
        const int32_t length = Length();
        if (index < length)
            ++index;
        while (index < length && IsLowSurrogate(At(index)))
            ++index;
        return index;
    }

    int32_t TextEditor::PrevIndex(int32_t index)
    {
        if (index > 0)
            --index;
        while (index > 0 && IsLowSurrogate(At(index)))
            --index;
        return index;
    }

    bool TextEditor::IsValidIndex(int32_t index)
    {
        const int32_t length = Length();
        if (index < 0 || index > length)
            return false;
        return index == 0 || index == length || !IsLowSurrogate(At(index));
    }

    int32_t TextEditor::MakeValid(int32_t index)
    {
        index = std::clamp(index, 0, Length());
        return IsValidIndex(index) ? index : NextIndex(index);
    }

    void TextEditor::set_cursorIndex(int32_t value)
    {
        const int32_t old = m_CursorIndex;
        m_CursorIndex = MakeValid(value);
        if (m_CursorIndex == old)
            return;
        m_RevealCursor = true;
        OnCursorIndexChange();
    }

    void TextEditor::set_selectIndex(int32_t value)
    {
        const int32_t old = m_SelectIndex;
        m_SelectIndex = MakeValid(value);
        if (m_SelectIndex != old)
            OnSelectIndexChange();
    }

    void TextEditor::SetBoth(int32_t index)
    {
        set_cursorIndex(index);
        set_selectIndex(index);
    }

    int32_t TextEditor::Classify(int32_t index)
    {
        const char16_t c = At(index);
        if (Fontrix::FNX_IsWhiteSpace(c))
            return kClassSpace;
        return Fontrix::FNX_IsLetterOrDigit(c) || c == u'\'' ? kClassWord : kClassSymbol;
    }

    int32_t TextEditor::LineEndFrom(int32_t index)
    {
        const int32_t length = Length();
        for (int32_t i = std::max(index, 0); i < length; ++i)
            if (At(i) == u'\n')
                return i;
        return length;
    }

    int32_t TextEditor::LastLineFeedAtOrBefore(int32_t index)
    {
        for (int32_t i = std::min(index, Length() - 1); i >= 0; --i)
            if (At(i) == u'\n')
                return i;
        return -1;
    }

    int32_t TextEditor::FindNextSeparator(int32_t index)
    {
        const int32_t length = Length();
        while (index < length && Classify(index) != kClassWord)
            index = NextIndex(index);
        while (index < length && Classify(index) == kClassWord)
            index = NextIndex(index);
        return index;
    }

    int32_t TextEditor::FindPrevSeparator(int32_t index)
    {
        int32_t r = PrevIndex(index);
        while (r > 0 && Classify(r) != kClassWord)
            r = PrevIndex(r);
        if (r == 0)
            return 0;
        do
            r = PrevIndex(r);
        while (r > 0 && Classify(r) == kClassWord);
        return Classify(r) == kClassWord ? r : NextIndex(r);
    }

    int32_t TextEditor::FindEndOfPreviousWord(int32_t index)
    {
        if (index == 0)
            return 0;
        do
            index = PrevIndex(index);
        while (index > 0 && At(index) == u' ');
        const int32_t kind = Classify(index);
        if (kind == kClassSpace)
            return index;
        while (index > 0 && Classify(PrevIndex(index)) == kind)
            index = PrevIndex(index);
        return index;
    }

    int32_t TextEditor::FindStartOfNextWord(int32_t index)
    {
        const int32_t length = Length();
        if (index >= length)
            return length;
        const int32_t kind = Classify(index);
        if (kind == kClassSpace)
        {
            if (At(index) == u'\t' || At(index) == u'\n')
                return NextIndex(index);
        }
        else
        {
            while (index < length && Classify(index) == kind)
                index = NextIndex(index);
        }
        if (index == length)
            return length;
        if (At(index) == u' ')
            while (index < length && Classify(index) == kClassSpace)
                index = NextIndex(index);
        return index;
    }

    int32_t TextEditor::FindEndOfClassification(int32_t index, bool forward)
    {
        const int32_t length = Length();
        if (length == 0)
            return 0;
        if (index >= length)
            index = PrevIndex(length);
        const int32_t kind = Classify(index);
        if (forward)
        {
            do
                index = NextIndex(index);
            while (index < length && Classify(index) == kind);
            return index;
        }
        while (index > 0 && Classify(index) == kind)
            index = PrevIndex(index);
        if (index == 0 && Classify(0) == kind)
            return 0;
        return NextIndex(index);
    }

    // ---- moves ----

    int32_t TextEditor::GraphicalLineStart(int32_t index)
    {
        GUIStyle* s = StyleOf(this);
        const Vector2 at = s->GetCursorPixelPosition(localPosition(), m_Content, index);
        return s->GetCursorStringIndex(localPosition(), m_Content, Vector2{0.0f, at.y});
    }

    int32_t TextEditor::GraphicalLineEnd(int32_t index)
    {
        GUIStyle* s = StyleOf(this);
        const Vector2 at = s->GetCursorPixelPosition(localPosition(), m_Content, index);
        return s->GetCursorStringIndex(localPosition(), m_Content, Vector2{at.x + 5000.0f, at.y});
    }

    void TextEditor::GrabPixelPositions()
    {
        m_CursorPixelPos = StyleOf(this)->GetCursorPixelPosition(localPosition(), m_Content, m_CursorIndex);
    }

    void TextEditor::VerticalMove(float dy, bool collapse)
    {
        GrabPixelPositions();
        m_CursorPixelPos.y += dy;
        const int32_t index = StyleOf(this)->GetCursorStringIndex(localPosition(), m_Content, m_CursorPixelPos);
        if (collapse)
            SetBoth(index);
        else
            set_cursorIndex(index);
    }

    void TextEditor::MoveLeft()
    {
        if (!get_hasSelection())
        {
            set_cursorIndex(PrevIndex(m_SelectIndex));
            set_selectIndex(m_CursorIndex);
            return;
        }
        SetBoth(std::min(m_CursorIndex, m_SelectIndex));
    }

    void TextEditor::MoveRight()
    {
        if (!get_hasSelection())
        {
            set_cursorIndex(NextIndex(m_SelectIndex));
            DetectFocusChange();
            set_selectIndex(m_CursorIndex);
            return;
        }
        SetBoth(std::max(m_CursorIndex, m_SelectIndex));
    }

    void TextEditor::MoveUp()
    {
        SetBoth(std::max(m_CursorIndex, m_SelectIndex));
        VerticalMove(-1.0f, true);
    }

    void TextEditor::MoveDown()
    {
        SetBoth(std::min(m_CursorIndex, m_SelectIndex));
        VerticalMove(StyleOf(this)->get_lineHeight() + 5.0f, true);
    }

    void TextEditor::SelectUp()
    {
        VerticalMove(-1.0f, false);
    }

    void TextEditor::SelectDown()
    {
        VerticalMove(StyleOf(this)->get_lineHeight() + 5.0f, false);
    }

    void TextEditor::MoveLineStart()
    {
        SetBoth(LastLineFeedAtOrBefore(std::min(m_CursorIndex, m_SelectIndex) - 1) + 1);
    }

    void TextEditor::MoveLineEnd()
    {
        SetBoth(LineEndFrom(std::max(m_CursorIndex, m_SelectIndex)));
    }

    void TextEditor::MoveGraphicalLineStart()
    {
        SetBoth(GraphicalLineStart(std::min(m_CursorIndex, m_SelectIndex)));
    }

    void TextEditor::MoveGraphicalLineEnd()
    {
        SetBoth(GraphicalLineEnd(std::max(m_CursorIndex, m_SelectIndex)));
    }

    void TextEditor::MoveWordLeft()
    {
        set_cursorIndex(std::min(m_CursorIndex, m_SelectIndex));
        SetBoth(FindPrevSeparator(m_CursorIndex));
    }

    void TextEditor::MoveWordRight()
    {
        set_cursorIndex(std::max(m_CursorIndex, m_SelectIndex));
        SetBoth(FindNextSeparator(m_CursorIndex));
    }

    void TextEditor::MoveParagraphForward()
    {
        set_cursorIndex(std::max(m_CursorIndex, m_SelectIndex));
        if (m_CursorIndex < Length())
            SetBoth(LineEndFrom(m_CursorIndex + 1));
    }

    void TextEditor::MoveParagraphBackward()
    {
        set_cursorIndex(std::min(m_CursorIndex, m_SelectIndex));
        SetBoth(m_CursorIndex > 1 ? LastLineFeedAtOrBefore(m_CursorIndex - 2) + 1 : 0);
    }

    void TextEditor::MoveToStartOfNextWord()
    {
        if (get_hasSelection())
            MoveRight();
        else
            SetBoth(FindStartOfNextWord(m_CursorIndex));
    }

    void TextEditor::MoveToEndOfPreviousWord()
    {
        if (get_hasSelection())
            MoveLeft();
        else
            SetBoth(FindEndOfPreviousWord(m_CursorIndex));
    }

    // ---- selections ----

    void TextEditor::SelectLeft()
    {
        if (m_JustSelectedWord && m_CursorIndex > m_SelectIndex)
        {
            const int32_t cursor = m_CursorIndex;
            set_cursorIndex(m_SelectIndex);
            set_selectIndex(cursor);
        }
        m_JustSelectedWord = false;
        set_cursorIndex(PrevIndex(m_CursorIndex));
    }

    void TextEditor::SelectRight()
    {
        if (m_JustSelectedWord && m_CursorIndex < m_SelectIndex)
        {
            const int32_t cursor = m_CursorIndex;
            set_cursorIndex(m_SelectIndex);
            set_selectIndex(cursor);
        }
        m_JustSelectedWord = false;
        set_cursorIndex(NextIndex(m_CursorIndex));
    }

    void TextEditor::ExpandSelectGraphicalLineStart()
    {
        if (m_CursorIndex < m_SelectIndex)
        {
            set_cursorIndex(GraphicalLineStart(m_CursorIndex));
            return;
        }
        const int32_t old = m_CursorIndex;
        set_cursorIndex(GraphicalLineStart(m_SelectIndex));
        set_selectIndex(old);
    }

    void TextEditor::ExpandSelectGraphicalLineEnd()
    {
        if (m_SelectIndex < m_CursorIndex)
        {
            set_cursorIndex(GraphicalLineEnd(m_CursorIndex));
            return;
        }
        const int32_t old = m_CursorIndex;
        set_cursorIndex(GraphicalLineEnd(m_SelectIndex));
        set_selectIndex(old);
    }

    void TextEditor::SelectGraphicalLineStart()
    {
        set_cursorIndex(GraphicalLineStart(m_CursorIndex));
    }

    void TextEditor::SelectGraphicalLineEnd()
    {
        set_cursorIndex(GraphicalLineEnd(m_CursorIndex));
    }

    void TextEditor::SelectWordLeft()
    {
        const int32_t anchor = m_SelectIndex, cursor = m_CursorIndex;
        set_selectIndex(m_CursorIndex);
        MoveWordLeft();
        set_selectIndex(anchor);
        if (anchor < cursor)
            set_cursorIndex(std::max(m_CursorIndex, m_SelectIndex));
    }

    void TextEditor::SelectWordRight()
    {
        const int32_t anchor = m_SelectIndex, cursor = m_CursorIndex;
        set_selectIndex(m_CursorIndex);
        MoveWordRight();
        set_selectIndex(anchor);
        if (cursor < anchor)
            set_cursorIndex(std::min(m_CursorIndex, m_SelectIndex));
    }

    void TextEditor::SelectToEndOfPreviousWord()
    {
        set_cursorIndex(FindEndOfPreviousWord(m_CursorIndex));
    }

    void TextEditor::SelectToStartOfNextWord()
    {
        set_cursorIndex(FindStartOfNextWord(m_CursorIndex));
    }

    void TextEditor::SelectParagraphBackward()
    {
        if (m_CursorIndex < 2)
        {
            SetBoth(0);
            return;
        }
        const bool anchorBefore = m_SelectIndex < m_CursorIndex;
        set_cursorIndex(LastLineFeedAtOrBefore(m_CursorIndex - 2) + 1);
        if (anchorBefore && m_CursorIndex < m_SelectIndex)
            set_cursorIndex(m_SelectIndex);
    }

    void TextEditor::SelectParagraphForward()
    {
        if (m_CursorIndex >= Length())
            return;
        const bool anchorAfter = m_SelectIndex > m_CursorIndex;
        set_cursorIndex(LineEndFrom(m_CursorIndex + 1));
        if (anchorAfter && m_CursorIndex > m_SelectIndex)
            set_cursorIndex(m_SelectIndex);
    }

    void TextEditor::SelectAll()
    {
        set_cursorIndex(0);
        set_selectIndex(Length());
    }

    void TextEditor::SelectNone()
    {
        set_selectIndex(m_CursorIndex);
    }

    // ---- edits ----

    void TextEditor::RemoveRange(int32_t from, int32_t to)
    {
        std::u16string units = Units(get_text());
        units.erase(size_t(from), size_t(to - from));
        StoreText(Managed(units));
    }

    bool TextEditor::DeleteSelection()
    {
        if (!get_hasSelection())
            return false;
        const int32_t lo = std::min(m_CursorIndex, m_SelectIndex), hi = std::max(m_CursorIndex, m_SelectIndex);
        RemoveRange(lo, hi);
        SetBoth(lo);
        return true;
    }

    void TextEditor::ReplaceSelection(System::String* replace)
    {
        DeleteSelection();
        std::u16string units = Units(get_text());
        const std::u16string inserted = Units(replace);
        units.insert(size_t(m_CursorIndex), inserted);
        StoreText(Managed(units));
        SetBoth(m_CursorIndex + int32_t(inserted.size()));
    }

    void TextEditor::Insert(char16_t c)
    {
        ReplaceSelection(ostrel::NewStringUTF16(&c, 1));
    }

    bool TextEditor::Delete()
    {
        if (get_hasSelection())
            return DeleteSelection();
        if (m_CursorIndex >= Length())
            return false;
        RemoveRange(m_CursorIndex, NextIndex(m_CursorIndex));
        return true;
    }

    bool TextEditor::Backspace()
    {
        if (get_hasSelection())
            return DeleteSelection();
        if (m_CursorIndex == 0)
            return false;
        const int32_t from = PrevIndex(m_CursorIndex);
        RemoveRange(from, m_CursorIndex);
        SetBoth(from);
        return true;
    }

    bool TextEditor::DeleteWordBack()
    {
        if (get_hasSelection())
            return DeleteSelection();
        const int32_t from = FindEndOfPreviousWord(m_CursorIndex);
        if (from == m_CursorIndex)
            return false;
        RemoveRange(from, m_CursorIndex);
        SetBoth(from);
        return true;
    }

    bool TextEditor::DeleteWordForward()
    {
        if (get_hasSelection())
            return DeleteSelection();
        const int32_t to = FindStartOfNextWord(m_CursorIndex);
        if (m_CursorIndex >= Length())
            return false;
        RemoveRange(m_CursorIndex, to);
        return true;
    }

    bool TextEditor::DeleteLineBack()
    {
        if (get_hasSelection())
            return DeleteSelection();
        const int32_t from = LastLineFeedAtOrBefore(m_CursorIndex - 1) + 1;
        if (from == m_CursorIndex)
            return false;
        RemoveRange(from, m_CursorIndex);
        SetBoth(from);
        return true;
    }

    void TextEditor::Copy()
    {
        if (!get_hasSelection() || isPasswordField)
            return;
        GUIUtility::set_systemCopyBuffer(
            StyleOf(this)->GetSelectedRenderedText(localPosition(), m_Content, m_SelectIndex, m_CursorIndex));
    }

    bool TextEditor::Cut()
    {
        if (isPasswordField)
            return false;
        Copy();
        return DeleteSelection();
    }

    bool TextEditor::Paste()
    {
        System::String* buffer = GUIUtility::get_systemCopyBuffer();
        if (System::String::IsNullOrEmpty(buffer))
            return false;
        std::u16string units = Units(buffer);
        if (!multiline)
        {
            // A line break of two units becomes one space.
            for (size_t at = units.find(u"\r\n"); at != std::u16string::npos; at = units.find(u"\r\n", at))
                units.replace(at, 2, u"\n");
            std::replace(units.begin(), units.end(), u'\n', u' ');
            std::replace(units.begin(), units.end(), u'\r', u' ');
        }
        ReplaceSelection(Managed(units));
        return true;
    }

    // ---- focus ----

    void TextEditor::OnFocus()
    {
        if (multiline)
            SetBoth(0);
        else
            SelectAll();
        hasFocus = true;
    }

    void TextEditor::OnLostFocus()
    {
        hasFocus = false;
        scrollOffset = Vector2{0.0f, 0.0f};
    }

    void TextEditor::OnDetectFocusChangeImpl()
    {
        if (hasFocus && controlID != GUIUtility::get_keyboardControl())
            OnLostFocus();
        if (!hasFocus && controlID == GUIUtility::get_keyboardControl())
            OnFocus();
    }

    // ---- mouse ----

    void TextEditor::MoveCursorToPosition(Vector2 cursorPosition)
    {
        set_selectIndex(
            StyleOf(this)->GetCursorStringIndex(localPosition(), m_Content, Add(cursorPosition, scrollOffset)));
        Event* current = Event::get_current();
        if (current == nullptr)
            ostrel_aot_throw_null_reference();
        if ((current->get_modifiers() & kEditorShiftBit) == 0)
            set_cursorIndex(m_SelectIndex);
        DetectFocusChange();
    }

    void TextEditor::SelectToPosition(Vector2 cursorPosition)
    {
        int32_t index = StyleOf(this)->GetCursorStringIndex(localPosition(), m_Content,
            Add(cursorPosition, scrollOffset));
        if (!dragSelectsWholeWords)
        {
            set_cursorIndex(index);
            return;
        }
        index = MakeValid(index);
        const int32_t anchor = MakeValid(dragAnchorIndex), length = Length();
        const bool forward = index >= anchor;
        if (!dragSnapsToParagraphs)
        {
            set_cursorIndex(FindEndOfClassification(index, forward));
            set_selectIndex(FindEndOfClassification(anchor, !forward));
        }
        else if (forward)
        {
            set_cursorIndex(index < length ? LineEndFrom(index) : length);
            set_selectIndex(LastLineFeedAtOrBefore(std::max(0, anchor - 2)) + 1);
        }
        else
        {
            set_cursorIndex(index >= 1 ? LastLineFeedAtOrBefore(std::max(0, index - 2)) + 1 : 0);
            set_selectIndex(LastLineFeedAtOrBefore(std::min(length - 1, anchor)));
        }
    }

    void TextEditor::SelectCurrentWord()
    {
        const int32_t cursor = m_CursorIndex;
        const bool backward = cursor < m_SelectIndex;
        set_cursorIndex(FindEndOfClassification(cursor, !backward));
        set_selectIndex(FindEndOfClassification(cursor, backward));
        m_JustSelectedWord = true;
    }

    void TextEditor::SelectCurrentParagraph()
    {
        if (m_CursorIndex < Length())
            set_cursorIndex(LineEndFrom(m_CursorIndex) + 1);
        if (m_SelectIndex != 0)
            set_selectIndex(LastLineFeedAtOrBefore(m_SelectIndex - 1) + 1);
    }
}
