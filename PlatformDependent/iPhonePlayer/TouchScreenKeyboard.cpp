/*
 * Passes the engine's keyboard calls on to the installed shell services. Text, selection, activity
 * and status are read from the shell at each call and not cached, so objects cannot disagree about
 * them; the options given at construction stay in the object. The services are fetched on each
 * call and used without a null check, so they must be installed before a keyboard is created or
 * queried.
 */
#include "PlatformDependent/iPhonePlayer/TouchScreenKeyboard.h"

#include "PlatformDependent/iPhonePlayer/PlayerNotices.h"
#include "PlatformDependent/iPhonePlayer/ShellServices.h"

TouchScreenKeyboard::TouchScreenKeyboard(const core::string& text, int32_t keyboardType, bool autocorrection,
    bool multiline, bool secure, bool alert, const core::string& placeholder, int32_t characterLimit)
    : m_KeyboardType(keyboardType)
    , m_Placeholder(placeholder)
    , m_Autocorrection(autocorrection)
    , m_Multiline(multiline)
    , m_Secure(secure)
    , m_Alert(alert)
    , m_CharacterLimit(0)
{
    // The limit goes to the shell only; the object keeps the one set later.
    GetShellServices()->OpenKeyboard(keyboardType, autocorrection ? 1 : 0, multiline ? 1 : 0, secure ? 1 : 0,
        alert ? 1 : 0, text.c_str(), placeholder.c_str(), characterLimit);
    // Marked only after the keyboard is open, so the later show step finds the new text and
    // options in place.
    MarkKeyboardShowPending();
}

// Destroying an object does not hide or close the shell's keyboard, which other objects may still
// address.
TouchScreenKeyboard::~TouchScreenKeyboard() = default;

core::string TouchScreenKeyboard::GetText()
{
    // A null text from the shell becomes an empty string, so callers see no difference between the
    // two.
    const char* text = GetShellServices()->GetKeyboardText();
    return core::string(text != nullptr ? text : "");
}

void TouchScreenKeyboard::SetText(const core::string& text)
{
    GetShellServices()->SetKeyboardText(text.c_str());
}

void TouchScreenKeyboard::SetInputHidden(bool hidden)
{
    GetShellServices()->SetKeyboardInputHidden(hidden);
}

bool TouchScreenKeyboard::IsActive()
{
    return GetShellServices()->IsKeyboardActive();
}

void TouchScreenKeyboard::SetActive(bool active)
{
    if (active)
        GetShellServices()->ShowKeyboard();
    else
        GetShellServices()->HideKeyboard();
}

int32_t TouchScreenKeyboard::GetStatus()
{
    return GetShellServices()->GetKeyboardStatus();
}

void TouchScreenKeyboard::GetSelection(int32_t& start, int32_t& length)
{
    // Zeroed first, so a shell that writes nothing yields an empty selection at 0.
    int location = 0;
    int count = 0;
    GetShellServices()->GetKeyboardSelection(&location, &count);
    start = location;
    length = count;
}

void TouchScreenKeyboard::SetSelection(int32_t start, int32_t length)
{
    GetShellServices()->SetKeyboardSelection(start, length);
}

void TouchScreenKeyboard::SetCharacterLimit(int32_t limit)
{
    // The object's copy is its own, while the shell has one limit and receives the latest. After 0
    // on one object and 3 on another, each still reports its own value.
    m_CharacterLimit = limit;
    GetShellServices()->SetKeyboardCharacterLimit(limit);
}

void HideOnScreenKeyboard()
{
    GetShellServices()->HideKeyboard();
}
