#include "Shell/ShellStandIns.h"

#include <string>

#include "Shell/DisplayManager.h"
#include "Shell/DisplaySurface.h"
#include "Shell/FrameDriver.h"
#include "Shell/LudexAppController.h"
#include "Shell/MotionSensors.h"
#include "Shell/UncaughtExceptionHandler.h"
#include "Testing/PlayerTestHooks.h"

namespace
{
    struct StandInKeyboard
    {
        bool exists = false;
        bool active = false;
        bool inputHidden = false;
        int status = 2;
        int characterLimit = 0;
        int selectionLocation = 0;
        int selectionLength = 0;
        int showCount = 0;
        std::string text;
    };
    StandInKeyboard s_StandInKeyboard;
    ShellStandIns s_ShellStandIns;

    // UTF-16 units of one UTF-8 lead byte: two for a four-byte sequence, none for a continuation.
    int StandInUnitsOfByte(unsigned char c)
    {
        if ((c & 0xC0) == 0x80)
            return 0;
        return c >= 0xF0 ? 2 : 1;
    }

    // Length of UTF-8 text in UTF-16 units, as scripts count it.
    int StandInTextLength(const std::string& text)
    {
        int count = 0;
        for (unsigned char c : text)
            count += StandInUnitsOfByte(c);
        return count;
    }

    // Cuts the text to at most `limit` UTF-16 units, never inside a character.
    void StandInCutToLimit(std::string& text, int limit)
    {
        if (limit <= 0)
            return;
        int seen = 0;
        for (size_t i = 0; i < text.size(); ++i)
        {
            const int units = StandInUnitsOfByte(static_cast<unsigned char>(text[i]));
            if (units != 0 && seen + units > limit)
            {
                text.resize(i);
                return;
            }
            seen += units;
        }
    }

    void StandInSetText(const char* text)
    {
        StandInKeyboard& keyboard = s_StandInKeyboard;
        keyboard.text = text != nullptr ? text : "";
        StandInCutToLimit(keyboard.text, keyboard.characterLimit);
        keyboard.selectionLocation = StandInTextLength(keyboard.text);
        keyboard.selectionLength = 0;
    }
}

void ShellStandIns::OpenKeyboard(int, int, int, int, int, const char* text, const char*, int characterLimit)
{
    StandInKeyboard& keyboard = s_StandInKeyboard;
    keyboard.exists = true;
    keyboard.status = 0;
    keyboard.characterLimit = characterLimit;
    StandInSetText(text);
}

void ShellStandIns::ShowKeyboard()
{
    StandInKeyboard& keyboard = s_StandInKeyboard;
    if (!keyboard.exists)
        return;
    keyboard.active = true;
    keyboard.status = 0;
    ++keyboard.showCount;
}

void ShellStandIns::HideKeyboard()
{
    StandInKeyboard& keyboard = s_StandInKeyboard;
    if (!keyboard.exists || !keyboard.active)
        return;
    keyboard.active = false;
    keyboard.status = 3;
}

void ShellStandIns::SetKeyboardText(const char* text)
{
    if (s_StandInKeyboard.exists)
        StandInSetText(text);
}

const char* ShellStandIns::GetKeyboardText()
{
    return s_StandInKeyboard.text.c_str();
}

bool ShellStandIns::IsKeyboardActive()
{
    return s_StandInKeyboard.exists && s_StandInKeyboard.active;
}

int ShellStandIns::GetKeyboardStatus()
{
    return s_StandInKeyboard.exists ? s_StandInKeyboard.status : 2;
}

void ShellStandIns::SetKeyboardInputHidden(bool hidden)
{
    s_StandInKeyboard.inputHidden = hidden;
}

void ShellStandIns::SetKeyboardCharacterLimit(int limit)
{
    StandInKeyboard& keyboard = s_StandInKeyboard;
    if (!keyboard.exists)
        return;
    keyboard.characterLimit = limit;
    StandInCutToLimit(keyboard.text, limit);
    const int count = StandInTextLength(keyboard.text);
    if (keyboard.selectionLocation > count)
        keyboard.selectionLocation = count;
    if (keyboard.selectionLength > count - keyboard.selectionLocation)
        keyboard.selectionLength = count - keyboard.selectionLocation;
}

void ShellStandIns::GetKeyboardSelection(int* location, int* length)
{
    const bool exists = s_StandInKeyboard.exists;
    if (location != nullptr)
        *location = exists ? s_StandInKeyboard.selectionLocation : 0;
    if (length != nullptr)
        *length = exists ? s_StandInKeyboard.selectionLength : 0;
}

void ShellStandIns::SetKeyboardSelection(int location, int length)
{
    StandInKeyboard& keyboard = s_StandInKeyboard;
    if (!keyboard.exists)
        return;
    const int count = StandInTextLength(keyboard.text);
    location = location < 0 ? 0 : location > count ? count : location;
    length = length < 0 ? 0 : length > count - location ? count - location : length;
    keyboard.selectionLocation = location;
    keyboard.selectionLength = length;
}

int ShellStandIns::SelectedRenderingAPI()
{
    return LudexSelectedRenderingAPI();
}

void ShellStandIns::GfxInited()
{
    LudexGfxInitedCallback();
}

void ShellStandIns::Present(const LudexFrameStats* stats)
{
    LudexPresentCallback(stats);
}

void ShellStandIns::DestroyDisplayLink()
{
    LudexDestroyDisplayLink();
}

void ShellStandIns::RequestQuit()
{
    LudexRequestQuit();
}

plat::View* ShellStandIns::GetGameView()
{
    return LudexGetGameView();
}

bool ShellStandIns::IsIOS91OrNewer()
{
    return LudexIsIOS91OrNewer();
}

void ShellStandIns::GetDisplayRenderingSize(void* display, int* width, int* height)
{
    LudexGetDisplayRenderingSize(display, width, height);
}

void ShellStandIns::GetDisplaySystemSize(void* display, int* width, int* height)
{
    LudexGetDisplaySystemSize(display, width, height);
}

void ShellStandIns::InitMainDisplayRendering()
{
    LudexInitMainDisplayRendering();
}

void ShellStandIns::DestroyDisplayEngineBuffers()
{
    LudexDestroyDisplayEngineBuffers();
}

ShellContextEGL* ShellStandIns::GetMainDisplayContextGLES()
{
    return LudexGetMainDisplayContextGLES();
}

ShellContextEGL* ShellStandIns::GetContextGLES()
{
    return LudexGetContextGLES();
}

ShellContextEGL* ShellStandIns::GetSharedContextGLES()
{
    return LudexGetSharedContextGLES();
}

void ShellStandIns::SetCurrentContextGLES(ShellContextEGL* context)
{
    LudexSetCurrentContextGLES(context);
}

void ShellStandIns::StartMotionSensors()
{
    LudexStartMotionSensors();
}

void ShellStandIns::PollAccelerometer()
{
    LudexPollAccelerometer();
}

void ShellStandIns::PollGyroscope()
{
    LudexPollGyroscope();
}

bool ShellStandIns::IsGyroscopeAvailable()
{
    return LudexIsGyroscopeAvailable();
}

void ShellStandIns::PollGameControllers()
{
    LudexPollGameControllers();
}

const char* const* ShellStandIns::GetGameControllerNames(int* count)
{
    return LudexGetGameControllerNames(count);
}

void ShellStandIns::Trap()
{
    LudexTrap();
}

void InstallShellServices()
{
    SetShellServices(&s_ShellStandIns);
}

int OnScreenKeyboardShowCountForTests()
{
    return s_StandInKeyboard.showCount;
}

void ResetOnScreenKeyboardForTests()
{
    s_StandInKeyboard = StandInKeyboard();
}

bool LudexIsFullScreenVideoActive()
{
    return false;
}

void LudexResumeFullScreenVideo() {}
