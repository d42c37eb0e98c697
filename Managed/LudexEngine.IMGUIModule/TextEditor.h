// The editing engine behind the GUI's text fields: a text in a content object, a cursor and a
// selection end as UTF-16 indices (never inside a surrogate pair), moves by character, word, line
// and paragraph, edits, the clipboard, key bindings, mouse selection, scrolling and drawing.
#pragma once

#include "Managed/LudexEngine.IMGUIModule/IMGUIModule.h"

namespace LudexEngine::IMGUIModule
{
    enum class TextEditOperation : int32_t
    {
        MoveLeft = 0,
        MoveRight = 1,
        MoveUp = 2,
        MoveDown = 3,
        MoveLineStart = 4,
        MoveLineEnd = 5,
        MoveTextStart = 6,
        MoveTextEnd = 7,
        MoveGraphicalLineStart = 10,
        MoveGraphicalLineEnd = 11,
        MoveWordLeft = 12,
        MoveWordRight = 13,
        MoveParagraphForward = 14,
        MoveParagraphBackward = 15,
        MoveToStartOfNextWord = 16,
        MoveToEndOfPreviousWord = 17,
        SelectLeft = 18,
        SelectRight = 19,
        SelectUp = 20,
        SelectDown = 21,
        SelectTextStart = 22,
        SelectTextEnd = 23,
        ExpandSelectGraphicalLineStart = 26,
        ExpandSelectGraphicalLineEnd = 27,
        SelectGraphicalLineStart = 28,
        SelectGraphicalLineEnd = 29,
        SelectWordLeft = 30,
        SelectWordRight = 31,
        SelectToEndOfPreviousWord = 32,
        SelectToStartOfNextWord = 33,
        SelectParagraphBackward = 34,
        SelectParagraphForward = 35,
        Delete = 36,
        Backspace = 37,
        DeleteWordBack = 38,
        DeleteWordForward = 39,
        DeleteLineBack = 40,
        Cut = 41,
        Copy = 42,
        Paste = 43,
        SelectAll = 44,
        SelectNone = 45,
    };

    struct TextEditor : System::Object
    {
        ostrel::Ref<System::Object> onScreenKeyboard;
        int32_t controlID;
        ostrel::Ref<GUIStyle> style;
        bool multiline;
        bool isPasswordField;
        bool hasFocus;
        Vector2 scrollOffset;
        ostrel::Ref<GUIContent> m_Content;
        Rect m_Position;
        int32_t m_CursorIndex;
        int32_t m_SelectIndex;
        bool m_RevealCursor;
        Vector2 m_CursorPixelPos;
        bool dragSelectsWholeWords;
        int32_t dragAnchorIndex;
        bool dragSnapsToParagraphs;
        bool m_JustSelectedWord;

        // The key bindings: events and their operation codes at the same indices, built on the
        // first key event any editor handles.
        static inline ostrel::Ref<System::Collections::Generic::List<Event*>> s_KeyEvents;
        static inline ostrel::Ref<System::Collections::Generic::List<int32_t>> s_KeyOperations;

        void _ctor();

        System::String* get_text();
        // Null becomes the empty string; both ends are then made valid without notifications.
        void set_text(System::String* value);
        GUIContent* get_content() { return m_Content; }
        void set_content(GUIContent* value) { m_Content = value; }
        Rect get_position() { return m_Position; }
        // An unchanged rectangle does nothing; another one updates the scroll offset.
        void set_position(Rect value);
        int32_t get_cursorIndex() { return m_CursorIndex; }
        void set_cursorIndex(int32_t value);
        int32_t get_selectIndex() { return m_SelectIndex; }
        void set_selectIndex(int32_t value);
        bool get_hasSelection() { return m_CursorIndex != m_SelectIndex; }
        bool get_revealCursor() { return m_RevealCursor; }

        OSTREL_DISPATCH(localPosition) Rect localPositionImpl() { return m_Position; }
        OSTREL_DISPATCH(OnDetectFocusChange) void OnDetectFocusChangeImpl();
        OSTREL_DISPATCH(OnCursorIndexChange) void OnCursorIndexChangeImpl() {}
        OSTREL_DISPATCH(OnSelectIndexChange) void OnSelectIndexChangeImpl() {}
        void DetectFocusChange() { OnDetectFocusChange(); }

        // True only for the deleting and pasting operations that changed the text.
        bool PerformOperation(TextEditOperation operation);
        bool HandleKeyEvent(Event* e);
        void Insert(char16_t c);
        void ReplaceSelection(System::String* replace);
        bool DeleteSelection();
        void Copy();
        bool Cut();
        bool Paste();
        void SelectAll();
        void SelectNone();
        void OnFocus();
        void OnLostFocus();

        void MoveCursorToPosition(Vector2 cursorPosition);
        void SelectToPosition(Vector2 cursorPosition);
        void SelectCurrentWord();
        void SelectCurrentParagraph();

        void UpdateScrollOffset();
        // Not on Repaint or Layout.
        void UpdateScrollOffsetIfNeeded(Event* e);
        void DrawCursor(System::String* newText);

        // Moves and selections, one per operation code.
        void MoveLeft();
        void MoveRight();
        void MoveUp();
        void MoveDown();
        void MoveLineStart();
        void MoveLineEnd();
        void MoveTextStart() { SetBoth(0); }
        void MoveTextEnd() { SetBoth(Length()); }
        void MoveGraphicalLineStart();
        void MoveGraphicalLineEnd();
        void MoveWordLeft();
        void MoveWordRight();
        void MoveParagraphForward();
        void MoveParagraphBackward();
        void MoveToStartOfNextWord();
        void MoveToEndOfPreviousWord();
        void SelectLeft();
        void SelectRight();
        void SelectUp();
        void SelectDown();
        void SelectTextStart() { set_cursorIndex(0); }
        void SelectTextEnd() { set_cursorIndex(Length()); }
        void ExpandSelectGraphicalLineStart();
        void ExpandSelectGraphicalLineEnd();
        void SelectGraphicalLineStart();
        void SelectGraphicalLineEnd();
        void SelectWordLeft();
        void SelectWordRight();
        void SelectToEndOfPreviousWord();
        void SelectToStartOfNextWord();
        void SelectParagraphBackward();
        void SelectParagraphForward();
        bool Delete();
        bool Backspace();
        bool DeleteWordBack();
        bool DeleteWordForward();
        bool DeleteLineBack();

        // Index searches over the text.
        int32_t NextIndex(int32_t index);
        int32_t PrevIndex(int32_t index);
        bool IsValidIndex(int32_t index);
        int32_t MakeValid(int32_t index);
        int32_t Classify(int32_t index);
        int32_t LineEndFrom(int32_t index);
        int32_t LastLineFeedAtOrBefore(int32_t index);
        int32_t FindNextSeparator(int32_t index);
        int32_t FindPrevSeparator(int32_t index);
        int32_t FindEndOfPreviousWord(int32_t index);
        int32_t FindStartOfNextWord(int32_t index);
        int32_t FindEndOfClassification(int32_t index, bool forward);

    private:
        int32_t Length();
        char16_t At(int32_t index);
        void SetBoth(int32_t index);
        void StoreText(System::String* value);
        void RemoveRange(int32_t from, int32_t to);
        int32_t GraphicalLineStart(int32_t index);
        int32_t GraphicalLineEnd(int32_t index);
        void GrabPixelPositions();
        void VerticalMove(float dy, bool collapse);
        static void BuildKeyActions();
    };

    // The per-control state objects of the GUI (one text editor per text field).
    struct StateObjectCache : System::Object
    {
        static inline ostrel::Ref<System::Collections::Generic::List<int32_t>> s_IDs;
        static inline ostrel::Ref<System::Collections::Generic::List<System::Object*>> s_Objects;

        // The object kept for the control ID when its class is exactly T; else a new T, replacing
        // what was kept.
        template<typename T>
        static T* GetStateObject(int32_t controlID)
        {
            return static_cast<T*>(GetStateObject(ostrel::DeclaredClassOf<T>(), controlID));
        }
        // The same for a class given at run time; raises what its constructor raises.
        static System::Object* GetStateObject(ostrel::Class* klass, int32_t controlID);

    private:
        static int32_t IndexOf(int32_t controlID);
        static void Store(int32_t index, int32_t controlID, System::Object* object);
    };
}
