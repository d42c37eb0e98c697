#include "Shell/ShellStandIns.h"

#include <string>

#include "Platform/UIKit/Keyboard.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "Runtime/Utilities/UTF8.h"
#include "Shell/DisplayManager.h"
#include "Shell/DisplaySurface.h"
#include "Shell/FrameDriver.h"
#include "Shell/LudexAppController.h"
#include "Shell/MotionSensors.h"
#include "Shell/UncaughtExceptionHandler.h"

namespace
{
    ShellStandIns s_ShellStandIns;
    // The text the engine last handed over, kept for the getter's pointer.
    std::string s_KeyboardText;

    // Cuts the text to at most `limit` UTF-16 units (as the keyboard decodes it), never inside a character.
    void StandInCutToLimit(std::string& text, int limit)
    {
        if (limit <= 0)
            return;
        int seen = 0;
        for (size_t i = 0; i < text.size();)
        {
            uint32_t codePoint = 0;
            size_t taken = 0;
            DecodeUTF8(text.data() + i, text.size() - i, codePoint, taken);
            const int units = codePoint >= 0x10000 ? 2 : 1;
            if (seen + units > limit)
            {
                text.resize(i);
                return;
            }
            seen += units;
            i += taken;
        }
    }

    // The keyboard reports its edits and status changes to the engine's keyboard delegate.
    plat::Keyboard& StandInKeyboard()
    {
        plat::Keyboard& keyboard = plat::Keyboard::Instance();
        keyboard.SetDelegate(&LudexKeyboardTextChanged, &LudexKeyboardStatusChanged);
        return keyboard;
    }
}

void ShellStandIns::OpenKeyboard(int keyboardType, int autocorrection, int multiline, int secure, int appearance,
    const char* text, const char* placeholder, int characterLimit)
{
    std::string cut = text != nullptr ? text : "";
    StandInCutToLimit(cut, characterLimit);
    StandInKeyboard().Open(keyboardType, autocorrection, multiline, secure, appearance, cut.c_str(), placeholder,
        characterLimit);
}

void ShellStandIns::ShowKeyboard()
{
    plat::Keyboard& keyboard = StandInKeyboard();
    if (!keyboard.Exists())
        return;
    keyboard.Show();
}

void ShellStandIns::HideKeyboard()
{
    if (StandInKeyboard().IsActive())
        StandInKeyboard().LostFocus();
}

void ShellStandIns::SetKeyboardText(const char* text)
{
    plat::Keyboard& keyboard = StandInKeyboard();
    if (!keyboard.Exists())
        return;
    std::string cut = text != nullptr ? text : "";
    StandInCutToLimit(cut, keyboard.GetCharacterLimit());
    keyboard.SetText(cut.c_str());
}

const char* ShellStandIns::GetKeyboardText()
{
    s_KeyboardText = StandInKeyboard().GetText();
    return s_KeyboardText.c_str();
}

bool ShellStandIns::IsKeyboardActive()
{
    return StandInKeyboard().IsActive();
}

int ShellStandIns::GetKeyboardStatus()
{
    return StandInKeyboard().GetStatus();
}

void ShellStandIns::SetKeyboardInputHidden(bool hidden)
{
    StandInKeyboard().SetInputHiddenRequest(hidden);
}

void ShellStandIns::SetKeyboardCharacterLimit(int limit)
{
    plat::Keyboard& keyboard = StandInKeyboard();
    if (!keyboard.Exists())
        return;
    keyboard.SetCharacterLimit(limit);
    std::string text = keyboard.GetText();
    StandInCutToLimit(text, limit);
    int location = 0, length = 0;
    keyboard.GetSelection(&location, &length);
    keyboard.SetText(text.c_str());
    keyboard.SetSelection(location, length);
}

void ShellStandIns::GetKeyboardSelection(int* location, int* length)
{
    StandInKeyboard().GetSelection(location, length);
}

void ShellStandIns::SetKeyboardSelection(int location, int length)
{
    StandInKeyboard().SetSelection(location, length);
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

void ForgetOnScreenKeyboard()
{
    plat::Keyboard::Instance().Reset();
}
