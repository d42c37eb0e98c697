// The one on-screen keyboard of the application: a hidden system text input (a single-line field or
// a multi-line view) the engine opens, shows and hides, with a character limit, emoji refused, and
// a selection kept while the input itself is hidden. The player types into it through its input
// script. Lengths and positions count UTF-16 units. Main thread.
#pragma once

#include <cstdint>
#include <string>

namespace plat
{
    struct KeyboardParam
    {
        std::string text;
        std::string placeholder;
        int64_t keyboardType = 0;        // the system's keyboard type
        int64_t autocorrectionType = 0;  // the system's autocorrection type
        int64_t appearance = 0;
        bool multiline = false;
        bool secure = false;
        int32_t characterLimit = 0;  // 0: none
    };

    // A rectangle in the game view's points.
    struct KeyboardRect
    {
        float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    };

    // The game view the system keyboard is placed over: its size, left and right safe-area insets
    // (0 before iOS 11) and the screen's dots per inch.
    struct KeyboardGameView
    {
        float width = 0.0f, height = 0.0f;
        float leftInset = 0.0f, rightInset = 0.0f;
        float dpi = 0.0f;
    };

    enum KeyboardStatus
    {
        kKeyboardVisible = 0,
        kKeyboardDone = 1,
        kKeyboardCanceled = 2,
        kKeyboardLostFocus = 3,
    };

    class Keyboard
    {
    public:
        static Keyboard& Instance();
        // Forgets everything, as before the first open (tests).
        void Reset();

        // The engine's open: keyboard type index 0-11 (others count as the default), autocorrection
        // and appearance flags, through the system's tables.
        void Open(int keyboardType, int autocorrection, int multiline, int secure, int appearance, const char* text,
            const char* placeholder, int characterLimit);
        void SetKeyboardParams(const KeyboardParam& param);
        void Show();
        // Status 0 becomes 3; the keyboard hides.
        void LostFocus();
        // The Done button or the return key: status 0 becomes 1.
        void Done();
        // The Cancel button: status 2 whatever it was.
        void Cancel();

        // The initial text while cancelled, else the text.
        std::string GetText() const;
        void SetText(const char* utf8);
        bool IsActive() const { return m_Exists && m_Active; }
        int GetStatus() const { return m_Exists ? m_Status : kKeyboardCanceled; }
        bool Exists() const { return m_Exists; }
        bool IsShown() const { return m_Shown; }
        bool IsInputHidden() const { return m_InputHidden; }
        bool IsMultiline() const { return m_Multiline; }
        int64_t GetSystemKeyboardType() const { return m_KeyboardType; }
        const KeyboardParam& GetParam() const { return m_Param; }
        void SetInputHiddenRequest(bool hidden);
        // Around an interface rotation (the view controllers call both): the start marks the
        // keyboard rotating when it is active, the finish clears the mark.
        static void StartReorientation();
        static void FinishReorientation();
        bool IsRotating() const { return m_Rotating; }
        void SetCharacterLimit(int limit) { m_CharacterLimit = limit; }
        int GetCharacterLimit() const { return m_CharacterLimit; }
        // The system keyboard's notifications, its end frame already in the game view's points. A frame
        // at or below the bottom of the view (an external keyboard attached) hides the edit view.
        void SystemKeyboardWillShow(const KeyboardRect& frame, const KeyboardGameView& view);
        void SystemKeyboardDidShow();
        void SystemKeyboardDidChangeFrame(const KeyboardRect& frame, const KeyboardGameView& view);
        void SystemKeyboardWillHide();
        // The keyboard's rectangle as last placed, united with the edit view's while that is visible.
        KeyboardRect QueryArea() const;
        bool IsEditViewVisible() const { return m_EditViewVisible; }
        // The edit view (the text view, or the toolbar holding the text field) and the text field's width.
        const KeyboardRect& GetEditViewFrame() const { return m_EditFrame; }
        float GetTextFieldWidth() const { return m_TextFieldWidth; }
        void GetSelection(int* location, int* length) const;
        void SetSelection(int location, int length);

        // A user edit of the range (location, length) by the replacement, as the system offers it:
        // false when the keyboard refuses the system's edit (it may then have changed the text itself).
        bool ShouldChangeText(int location, int length, const std::u16string& replacement);
        // The player types UTF-8 text at the caret: one edit, filtered as above. False without an
        // open, visible keyboard.
        bool Type(const char* utf8);

        // Where the keyboard reports to the engine: the whole text after every user edit (not text
        // set through SetText), and each status change. Null reports nothing. Reset keeps them.
        typedef void (*TextChanged)(const char* utf8);
        typedef void (*StatusChanged)(int status);
        void SetDelegate(TextChanged textChanged, StatusChanged statusChanged);

        static bool ContainsEmoji(const std::u16string& text);
        static std::u16string ToUtf16(const char* utf8);
        static std::string ToUtf8(const std::u16string& text);

    private:
        // The one keyboard is Instance's, made on its first use: no second can be made, and no launch
        // step has to make the first.
        Keyboard() = default;
        Keyboard(const Keyboard&) = delete;
        Keyboard& operator=(const Keyboard&) = default;

        void HideInput(bool hidden);
        void PositionInput(const KeyboardRect& frame, float y, const KeyboardGameView& view);
        void UpdateInputHidden();
        void SystemHideKeyboard();
        void HideEditView();
        void ReportText() const;
        void ReportStatus() const;
        void ReplaceRange(int location, int length, const std::u16string& replacement);

        bool m_Exists = false;
        bool m_Active = false;
        bool m_Shown = false;
        bool m_Multiline = false;
        bool m_InputHidden = false;
        bool m_HiddenRequest = false;
        bool m_Rotating = false;
        bool m_EditViewVisible = false;
        KeyboardRect m_Area;
        KeyboardRect m_EditFrame;
        float m_TextFieldWidth = 120.0f;
        int m_Status = kKeyboardCanceled;
        int m_CharacterLimit = 0;
        int64_t m_KeyboardType = 0;
        KeyboardParam m_Param;
        std::u16string m_Text;
        std::u16string m_InitialText;
        // The view's own selection, and the one kept while the input is hidden.
        int m_SelectionLocation = 0;
        int m_SelectionLength = 0;
        int m_HiddenLocation = 0;
        int m_HiddenLength = 0;
        TextChanged m_TextChanged = nullptr;
        StatusChanged m_StatusChanged = nullptr;
    };
}
