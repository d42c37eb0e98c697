/*
 * Forwards each shell service the engine asks for to the code that carries it out: keyboard calls
 * go to the single plat::Keyboard, the others to the Ludex functions of the frame driver,
 * displays, sensors and controllers. The service object has no data of its own, so state lives
 * behind those calls, apart from the last keyboard text, which is kept here for the pointer handed
 * out. InstallShellServices has to run before the platform layer can reach any of this. Edits
 * travel the other way, from the keyboard to the engine through two delegate functions.
 */
#include "Shell/ShellStandIns.h"

#include <string>

#include "Platform/UIKit/Keyboard.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "Shell/DisplayManager.h"
#include "Shell/DisplaySurface.h"
#include "Shell/FrameDriver.h"
#include "Shell/LudexAppController.h"
#include "Shell/MotionSensors.h"
#include "Shell/UncaughtExceptionHandler.h"

namespace
{
    // Static storage, because InstallShellServices hands out this object's address and the
    // platform layer keeps calling through it.
    ShellStandIns s_ShellStandIns;
    // The text the engine last handed over, kept for the getter's pointer.
    std::string s_KeyboardText;

    // The keyboard reports its edits and status changes to the engine's keyboard delegate.
    plat::Keyboard& StandInKeyboard()
    {
        // The keyboard methods below all come through here, so the delegate is set before any call
        // that could change text or status, whichever of them runs first.
        plat::Keyboard& keyboard = plat::Keyboard::Instance();
        keyboard.SetDelegate(&LudexKeyboardTextChanged, &LudexKeyboardStatusChanged);
        return keyboard;
    }
}

void ShellStandIns::OpenKeyboard(int keyboardType, int autocorrection, int multiline, int secure, int appearance,
    const char* text, const char* placeholder, int characterLimit)
{
    // The limit holds for the player's edits; the text the engine opens with is kept whole.
    StandInKeyboard().Open(keyboardType, autocorrection, multiline, secure, appearance, text, placeholder,
        characterLimit);
}

void ShellStandIns::ShowKeyboard()
{
    plat::Keyboard& keyboard = StandInKeyboard();
    // Before the first open there is nothing to show, and the call is dropped rather than opening
    // a keyboard with made-up settings.
    if (!keyboard.Exists())
        return;
    keyboard.Show();
}

void ShellStandIns::HideKeyboard()
{
    // Whenever a keyboard exists: an external keyboard leaves a focused input that is not active.
    plat::Keyboard& keyboard = StandInKeyboard();
    if (keyboard.Exists())
        keyboard.LostFocus();
}

void ShellStandIns::SetKeyboardText(const char* text)
{
    plat::Keyboard& keyboard = StandInKeyboard();
    if (!keyboard.Exists())
        return;
    keyboard.SetText(text);
}

const char* ShellStandIns::GetKeyboardText()
{
    // The copy keeps the characters alive after the call. The pointer is good only until the next
    // GetKeyboardText, which overwrites the same string, so a caller that needs the text longer
    // has to copy it.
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
    // Passed on without asking whether a keyboard exists, unlike the text and character limit
    // setters.
    StandInKeyboard().SetInputHiddenRequest(hidden);
}

void ShellStandIns::SetKeyboardCharacterLimit(int limit)
{
    plat::Keyboard& keyboard = StandInKeyboard();
    if (!keyboard.Exists())
        return;
    // The text stays as it is: a text past the new limit can still be shortened, not lengthened.
    keyboard.SetCharacterLimit(limit);
}

void ShellStandIns::GetKeyboardSelection(int* location, int* length)
{
    StandInKeyboard().GetSelection(location, length);
}

void ShellStandIns::SetKeyboardSelection(int location, int length)
{
    // Both values go on as given; the keyboard itself fits them to its text.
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

void ShellStandIns::GetDisplayRefreshRate(void* display, int* rate)
{
    LudexGetDisplayRefreshRate(display, rate);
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
    // Every call passes the same object, which is why repeating it is harmless.
    SetShellServices(&s_ShellStandIns);
}

void ForgetOnScreenKeyboard()
{
    // Takes the instance directly instead of through StandInKeyboard, so shutdown does not set the
    // engine's delegate once more.
    plat::Keyboard::Instance().Reset();
}
