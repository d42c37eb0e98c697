// Hardware keyboard commands of the game view. The system delivers a key command as one event
// without a release, so every pressed key is remembered with its press time, a repeat refreshes
// the time, and a key not seen for more than half a second is released.
#include <cstring>
#include <map>

#include "Platform/UIKit/Keyboard.h"
#include "Platform/UIKit/VirtualClock.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "Shell/LudexView.h"

namespace
{
    // The system's input constants of the arrow and escape keys.
    const char* const kArrowInputs[4] = {"\x1b[A", "\x1b[B", "\x1b[D", "\x1b[C"};
    const char* const kEscapeInput = "\x1b";

    // The list is built on first use and filled once. keyCommands hands out a pointer into it, so
    // appending later could move the storage under a caller.
    dynamic_array<LudexView::KeyCommand>& KeyCommandList()
    {
        static dynamic_array<LudexView::KeyCommand> s_Commands(kMemBootstrap);
        return s_Commands;
    }

    // Maps a key code to the time of its latest event. An entry means that the engine was told the
    // key is down and has not yet been told it is up.
    std::map<int32_t, double>& HardwareKeyPressTimes()
    {
        static std::map<int32_t, double> s_Times;
        return s_Times;
    }

    // The on-screen keyboard's status: 0 while it was never opened, or while it is open.
    int OnScreenKeyboardStatus()
    {
        const plat::Keyboard& keyboard = plat::Keyboard::Instance();
        return keyboard.Exists() ? keyboard.GetStatus() : plat::kKeyboardVisible;
    }

    void AddKeyCommand(const char* input, size_t length, unsigned flags)
    {
        LudexView::KeyCommand command;
        std::memset(&command, 0, sizeof(command));
        // At most 7 bytes are copied into the zeroed 8-byte field, so the input always ends in a
        // null byte, which the string comparisons in handleCommand rely on.
        std::memcpy(command.input, input, length < sizeof(command.input) ? length : sizeof(command.input) - 1);
        command.modifierFlags = flags;
        KeyCommandList().push_back(command);
    }
}

void LudexView::createKeyboard()
{
    dynamic_array<KeyCommand>& list = KeyCommandList();
    // A filled list is left alone, which makes repeated calls cheap and prevents duplicate
    // commands.
    if (!list.empty())
        return;
    const char* plain = "1234567890-=qwertyuiop[]asdfghjkl;'\\`zxcvbnm,./!@#$%^&*()_+{}:\"|<>?~ \t\r\b\\";
    for (const char* c = plain; *c; ++c)
        AddKeyCommand(c, 1, 0);
    const char* keypad = "1234567890-=*+/.\r";
    for (const char* c = keypad; *c; ++c)
        AddKeyCommand(c, 1, kModifierNumericPad);
    const char* capitals = "QWERTYUIOPASDFGHJKLZXCVBNM";
    for (const char* c = capitals; *c; ++c)
        AddKeyCommand(c, 1, kModifierShift);
    for (const char* arrow : kArrowInputs)
        AddKeyCommand(arrow, std::strlen(arrow), 0);
    AddKeyCommand(kEscapeInput, 1, 0);
    const unsigned modifiers[] = {kModifierCapsLock, kModifierShift, kModifierControl, kModifierAlternate,
        kModifierCommand};
    // A modifier pressed alone has no character, so it is registered with no input and just its
    // flag.
    for (unsigned flag : modifiers)
        AddKeyCommand("", 0, flag);
}

const LudexView::KeyCommand* LudexView::keyCommands(int* count)
{
    // The visible status also stands for a keyboard that does not exist yet, so in both cases no
    // commands are offered and the list is not built.
    if (OnScreenKeyboardStatus() == plat::kKeyboardVisible)
    {
        if (count)
            *count = 0;
        return nullptr;
    }
    createKeyboard();
    if (count)
        *count = int(KeyCommandList().size());
    return KeyCommandList().data();
}

void LudexView::handleCommand(const KeyCommand& command)
{
    const char* input = command.input;
    const unsigned flags = command.modifierFlags;
    // The key code is the first byte read as signed, as the phone's char is.
    // NOLINTNEXTLINE(bugprone-signed-char-misuse)
    int code = int(static_cast<signed char>(input[0]));
    // Text goes out before the repeat check below, so a held key types again with each event
    // although its key state is sent down only once.
    LudexSendKeyboardText(input);
    // Bytes above 127 are negative here: an input starting with 0xC3 gives -61 and becomes 0,
    // unless a later step picks a named key.
    if (!isValidCodeForButton(code))
        code = 0;
    const struct
    {
        unsigned flag;
        const char* name;
    } kModifierKeys[] = {{kModifierCapsLock, "caps lock"}, {kModifierShift, "left shift"},
        {kModifierControl, "left ctrl"}, {kModifierAlternate, "left alt"}, {kModifierCommand, "left cmd"}};
    // From here on the last match wins. Shift with "Q" sends the text "Q" but presses left shift,
    // and shift with command gives left cmd.
    for (const auto& modifier : kModifierKeys)
    {
        if (flags & modifier.flag)
            code = LudexStringToKey(modifier.name);
    }
    // Keypad keys have names of their own: "5" with this flag becomes "[5]", not the code of the
    // character 5.
    if (flags & kModifierNumericPad)
    {
        const char c = input[0];
        const char keypadName[4] = {'[', c, ']', 0};
        if (c == '\r')
            code = LudexStringToKey("enter");
        else if (c == '=')
            code = LudexStringToKey("equals");
        else if ((c >= '0' && c <= '9') || std::strchr("*+-./", c) != nullptr)
            code = LudexStringToKey(keypadName);
    }
    const char* const kArrowNames[4] = {"up", "down", "left", "right"};
    for (int i = 0; i < 4; ++i)
    {
        if (std::strcmp(input, kArrowInputs[i]) == 0)
            code = LudexStringToKey(kArrowNames[i]);
    }
    // The whole string is compared because the arrow inputs begin with the same escape byte.
    if (std::strcmp(input, kEscapeInput) == 0)
        code = LudexStringToKey("escape");

    std::map<int32_t, double>& times = HardwareKeyPressTimes();
    const double now = plat::CurrentTimeSeconds();
    auto it = times.find(code);
    // A repeat only renews the time; the engine gets no second key down.
    if (it != times.end())
    {
        it->second = now;
        return;
    }
    LudexSetHardwareKeyState(code, 1);
    times[code] = now;
}

void LudexView::processKeyboard()
{
    std::map<int32_t, double>& times = HardwareKeyPressTimes();
    if (times.empty())
        return;
    const double now = plat::CurrentTimeSeconds();
    // Stale codes are gathered first, because erasing from the map inside the loop over it would
    // invalidate the iterator in use.
    dynamic_array<int32_t> stale(kMemTempAlloc);
    for (const auto& entry : times)
    {
        // A key last seen at 10.0 is still held at 10.5 and is released by the first pass after
        // that.
        if (now - entry.second > 0.5)
            stale.push_back(entry.first);
    }
    for (int32_t code : stale)
    {
        times.erase(code);
        LudexSetHardwareKeyState(code, 0);
    }
}

void ForgetHardwareKeys()
{
    // No key up is sent for the dropped entries; the next event of such a key counts as a new
    // press.
    HardwareKeyPressTimes().clear();
}
