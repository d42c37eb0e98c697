#include "PlatformDependent/iPhonePlayer/TouchScreenKeyboard.h"

#include "PlatformDependent/iPhonePlayer/PlayerNotices.h"
#include "Shell/ShellStandIns.h"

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
    LudexOpenOnScreenKeyboard(keyboardType, autocorrection ? 1 : 0, multiline ? 1 : 0, secure ? 1 : 0, alert ? 1 : 0,
        text.c_str(), placeholder.c_str(), characterLimit);
    MarkKeyboardShowPending();
}

TouchScreenKeyboard::~TouchScreenKeyboard() = default;

core::string TouchScreenKeyboard::GetText()
{
    const char* text = LudexGetOnScreenKeyboardText();
    return core::string(text != nullptr ? text : "");
}

void TouchScreenKeyboard::SetText(const core::string& text)
{
    LudexSetOnScreenKeyboardText(text.c_str());
}

void TouchScreenKeyboard::SetInputHidden(bool hidden)
{
    LudexSetOnScreenKeyboardInputHidden(hidden ? 1 : 0);
}

bool TouchScreenKeyboard::IsActive()
{
    return LudexIsOnScreenKeyboardActive() != 0;
}

void TouchScreenKeyboard::SetActive(bool active)
{
    if (active)
        LudexShowOnScreenKeyboard();
    else
        LudexHideOnScreenKeyboard();
}

int32_t TouchScreenKeyboard::GetStatus()
{
    return LudexGetOnScreenKeyboardStatus();
}

void TouchScreenKeyboard::GetSelection(int32_t& start, int32_t& length)
{
    int location = 0;
    int count = 0;
    LudexGetOnScreenKeyboardSelection(&location, &count);
    start = location;
    length = count;
}

void TouchScreenKeyboard::SetSelection(int32_t start, int32_t length)
{
    LudexSetOnScreenKeyboardSelection(start, length);
}

void TouchScreenKeyboard::SetCharacterLimit(int32_t limit)
{
    m_CharacterLimit = limit;
    LudexSetOnScreenKeyboardCharacterLimit(limit);
}

void HideOnScreenKeyboard()
{
    LudexHideOnScreenKeyboard();
}
