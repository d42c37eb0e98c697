// What the engine's platform layer asks of the shell: the frame driver, the application
// controller, the displays and their GL contexts, the motion sensors and game controllers, the
// on-screen keyboard and the trap. The shell installs its implementation at start-up; until
// then each default answers as a shell with nothing to offer (no rendering interface, no game
// view, no contexts, no sensors, no keyboard) and the trap ends the process.
#pragma once

struct LudexFrameStats;
struct ShellContextEGL;
namespace plat
{
    class View;
}

class ShellServices
{
public:
    virtual ~ShellServices() {}

    // Frame driver and application controller.
    // 0 none, 2 OpenGL ES 2, 3 OpenGL ES 3, 4 Metal.
    virtual int SelectedRenderingAPI() { return 0; }
    virtual void GfxInited() {}
    virtual void Present(const LudexFrameStats*) {}
    // Stops the frames for good (also from inside a frame).
    virtual void DestroyDisplayLink() {}
    // The engine has cleaned up after a script quit.
    virtual void RequestQuit() {}
    virtual plat::View* GetGameView() { return nullptr; }
    virtual bool IsIOS91OrNewer() { return false; }

    // Displays; a null handle leaves the outputs alone.
    virtual void GetDisplayRenderingSize(void*, int*, int*) {}
    virtual void GetDisplaySystemSize(void*, int*, int*) {}
    // Frames per second the display refreshes at.
    virtual void GetDisplayRefreshRate(void*, int*) {}
    virtual void InitMainDisplayRendering() {}
    virtual void DestroyDisplayEngineBuffers() {}
    virtual ShellContextEGL* GetMainDisplayContextGLES() { return nullptr; }
    virtual ShellContextEGL* GetContextGLES() { return nullptr; }
    virtual ShellContextEGL* GetSharedContextGLES() { return nullptr; }
    virtual void SetCurrentContextGLES(ShellContextEGL*) {}

    // Motion sensors and game controllers.
    virtual void StartMotionSensors() {}
    virtual void PollAccelerometer() {}
    virtual void PollGyroscope() {}
    virtual bool IsGyroscopeAvailable() { return false; }
    virtual void PollGameControllers() {}
    // One name per connected controller, kept until the next call.
    virtual const char* const* GetGameControllerNames(int* count)
    {
        if (count != nullptr)
            *count = 0;
        return nullptr;
    }

    // The on-screen keyboard. Status: 0 visible, 1 done, 2 cancelled, 3 lost focus. Selections
    // count UTF-16 units.
    virtual void OpenKeyboard(int /*keyboardType*/, int /*autocorrection*/, int /*multiline*/, int /*secure*/,
        int /*appearance*/, const char* /*text*/, const char* /*placeholder*/, int /*characterLimit*/)
    {
    }
    virtual void ShowKeyboard() {}
    virtual void HideKeyboard() {}
    virtual void SetKeyboardText(const char*) {}
    // UTF-8, never null; valid until the next keyboard call.
    virtual const char* GetKeyboardText() { return ""; }
    virtual bool IsKeyboardActive() { return false; }
    virtual int GetKeyboardStatus() { return 2; }
    virtual void SetKeyboardInputHidden(bool) {}
    virtual void SetKeyboardCharacterLimit(int) {}
    virtual void GetKeyboardSelection(int* location, int* length)
    {
        if (location != nullptr)
            *location = 0;
        if (length != nullptr)
            *length = 0;
    }
    virtual void SetKeyboardSelection(int, int) {}

    // Ends the process at once; never returns.
    virtual void Trap();
};

// Never null: the defaults until the shell installs its own.
ShellServices* GetShellServices();
// Null restores the defaults.
void SetShellServices(ShellServices* services);
