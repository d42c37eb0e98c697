// The engine's object behind a script's touch-screen keyboard. Every object forwards to the
// shell's one on-screen keyboard and keeps its own options. Creating one opens the shell's
// keyboard and asks for it to be shown at the next pending-request step. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"

class TouchScreenKeyboard
{
public:
    TouchScreenKeyboard(const core::string& text, int32_t keyboardType, bool autocorrection, bool multiline,
        bool secure, bool alert, const core::string& placeholder, int32_t characterLimit);
    ~TouchScreenKeyboard();
    TouchScreenKeyboard(const TouchScreenKeyboard&) = delete;
    TouchScreenKeyboard& operator=(const TouchScreenKeyboard&) = delete;

    static core::string GetText();
    static void SetText(const core::string& text);
    static void SetInputHidden(bool hidden);
    static bool IsActive();
    static void SetActive(bool active);
    static int32_t GetStatus();
    static void GetSelection(int32_t& start, int32_t& length);
    static void SetSelection(int32_t start, int32_t length);
    void SetCharacterLimit(int32_t limit);

    int32_t GetKeyboardType() const { return m_KeyboardType; }
    int32_t GetCharacterLimit() const { return m_CharacterLimit; }
    const core::string& GetPlaceholder() const { return m_Placeholder; }
    bool IsAutocorrection() const { return m_Autocorrection; }
    bool IsMultiline() const { return m_Multiline; }
    bool IsSecure() const { return m_Secure; }
    bool IsAlert() const { return m_Alert; }

private:
    int32_t m_KeyboardType;
    core::string m_Placeholder;
    bool m_Autocorrection;
    bool m_Multiline;
    bool m_Secure;
    bool m_Alert;
    int32_t m_CharacterLimit;
};

// Hides the shell's keyboard (a scene load does, before the new scene replaces the old one).
void HideOnScreenKeyboard();
