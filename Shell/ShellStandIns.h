// The shell's side of the platform layer's shell services: the frame driver, application
// controller, displays and sensors behind the interface, and stand-ins for the devices this
// player does not have (the on-screen keyboard), which answer as a device
// without them does.
#pragma once

#include "PlatformDependent/iPhonePlayer/ShellServices.h"

// The headless player has no system keyboard: the platform kit's keyboard (plat::Keyboard) keeps
// the one keyboard's text, selection and state, and the player's input script types into it. Before
// the first open it is inactive with status 2, an empty text and an empty selection, and setters are
// ignored. A character limit of 0 or less means none; text the engine hands over is cut to it.
class ShellStandIns : public ShellServices
{
public:
    int SelectedRenderingAPI() override;
    void GfxInited() override;
    void Present(const LudexFrameStats* stats) override;
    void DestroyDisplayLink() override;
    void RequestQuit() override;
    plat::View* GetGameView() override;
    bool IsIOS91OrNewer() override;

    void GetDisplayRenderingSize(void* display, int* width, int* height) override;
    void GetDisplaySystemSize(void* display, int* width, int* height) override;
    void GetDisplayRefreshRate(void* display, int* rate) override;
    void InitMainDisplayRendering() override;
    void DestroyDisplayEngineBuffers() override;
    ShellContextEGL* GetMainDisplayContextGLES() override;
    ShellContextEGL* GetContextGLES() override;
    ShellContextEGL* GetSharedContextGLES() override;
    void SetCurrentContextGLES(ShellContextEGL* context) override;

    void StartMotionSensors() override;
    void PollAccelerometer() override;
    void PollGyroscope() override;
    bool IsGyroscopeAvailable() override;
    void PollGameControllers() override;
    const char* const* GetGameControllerNames(int* count) override;

    void OpenKeyboard(int keyboardType, int autocorrection, int multiline, int secure, int appearance, const char* text,
        const char* placeholder, int characterLimit) override;
    void ShowKeyboard() override;
    // The keyboard loses focus: inactive, status 3.
    void HideKeyboard() override;
    void SetKeyboardText(const char* text) override;
    const char* GetKeyboardText() override;
    bool IsKeyboardActive() override;
    int GetKeyboardStatus() override;
    void SetKeyboardInputHidden(bool hidden) override;
    void SetKeyboardCharacterLimit(int limit) override;
    void GetKeyboardSelection(int* location, int* length) override;
    // Kept within the text.
    void SetKeyboardSelection(int location, int length) override;

    void Trap() override;
};

// Installs the shell's services for the platform layer; the process entry and the application
// controller call it at start-up, more calls change nothing.
void InstallShellServices();
// The stand-in keyboard as before its first open (the shell's shutdown).
void ForgetOnScreenKeyboard();
