// The entry points through which the shell hands keys, joysticks, motion and screen reports to the
// engine, and reads the screen manager's requests.
#include "Platform/UIKit/View.h"
#include "PlatformDependent/iPhonePlayer/DeviceSettings.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "PlatformDependent/iPhonePlayer/NewInputBackend.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "PlatformDependent/iPhonePlayer/ShellServices.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Player/PlayerCoreServices.h"
#include "Runtime/Settings/PlayerSettings.h"

namespace
{
    KeyCommandTextReceiver s_KeyCommandTextReceiver = nullptr;

    bool OldInputManagerDisabled()
    {
        const PlayerSettingsValues* settings = GetPlayerCoreServices().GetPlayerSettings();
        return settings && settings->disableOldInputManagerSupport;
    }
}

void LudexSetKeyState(int key, int pressed)
{
    if (!OldInputManagerDisabled())
        SetKeyState(key, pressed != 0);
}

void LudexSetHardwareKeyState(int key, int pressed)
{
    if (iphone::NewInput::InputBackend* backend = iphone::NewInput::GetInputBackend())
        backend->SetKeyboardKey(key, pressed != 0);
    LudexSetKeyState(key, pressed);
}

int LudexStringToKey(const char* name)
{
    return name ? StringToKey(core::string(name)) : 0;
}

void SetKeyCommandTextReceiver(KeyCommandTextReceiver receiver)
{
    s_KeyCommandTextReceiver = receiver;
}

void LudexSendKeyboardText(const char* text)
{
    if (iphone::NewInput::InputBackend* backend = iphone::NewInput::GetInputBackend())
        backend->SendKeyCommandText(text);
    if (s_KeyCommandTextReceiver != nullptr && text != nullptr)
        s_KeyCommandTextReceiver(text);
}

void LudexKeyboardTextChanged(const char* text)
{
    if (iphone::NewInput::InputBackend* backend = iphone::NewInput::GetInputBackend())
        backend->SetKeyboardText(text);
}

void LudexKeyboardStatusChanged(int status)
{
    if (iphone::NewInput::InputBackend* backend = iphone::NewInput::GetInputBackend())
        backend->SetKeyboardStatus(status);
}

void LudexSetJoystickAxis(int joystick, int axis, float value)
{
    SetJoystickAxis(joystick, axis, value);
}

void LudexDidAccelerate(float x, float y, float z, double timestamp)
{
    QueueAccelerationSample(x, y, z, timestamp);
}

void LudexSetGyroRotationRate(float x, float y, float z)
{
    GetMotionValues().rotationRate = Vector3f(x, y, z);
}

void LudexSetGyroRotationRateUnbiased(float x, float y, float z)
{
    GetMotionValues().rotationRateUnbiased = Vector3f(x, y, z);
}

void LudexSetGyroGravity(float x, float y, float z)
{
    GetMotionValues().gravity = Vector3f(x, y, z);
}

void LudexSetGyroUserAcceleration(float x, float y, float z)
{
    GetMotionValues().userAcceleration = Vector3f(x, y, z);
}

void LudexSetGyroAttitude(float x, float y, float z, float w)
{
    GetMotionValues().attitude = Quaternionf(x, y, z, w);
}

bool IsGyroscopeAvailable()
{
    return GetShellServices()->IsGyroscopeAvailable();
}

int LudexReportScreenSize(unsigned width, unsigned height, int orientation)
{
    return GetScreenManagerIPhone().ReportScreenSize(width, height, orientation);
}

void LudexReportSafeArea(float x, float y, float width, float height)
{
    GetScreenManagerIPhone().ReportSafeArea(x, y, width, height);
}

void LudexReportCutouts(const float* xs, const float* ys, const float* widths, const float* heights, int count)
{
    GetScreenManagerIPhone().ReportCutouts(xs, ys, widths, heights, count);
}

void LudexGetRenderingResolution(unsigned* width, unsigned* height)
{
    // A script's request counts at once, so the shell rebuilds its surfaces at that size. Without one
    // the size rendered at stands (the screen's, or what a render plug-in made the surface), so a
    // surface of another size than the screen's is not rebuilt every frame.
    ScreenManagerIPhone& screen = GetScreenManagerIPhone();
    const int32_t w = screen.GetRequestedWidth() > 0 ? screen.GetRequestedWidth() : screen.GetWidth();
    const int32_t h = screen.GetRequestedHeight() > 0 ? screen.GetRequestedHeight() : screen.GetHeight();
    if (width)
        *width = unsigned(w > 0 ? w : 0);
    if (height)
        *height = unsigned(h > 0 ? h : 0);
}

int LudexGetRequestedOrientation()
{
    return GetScreenManagerIPhone().GetEffectiveOrientation();
}

int LudexIsOrientationEnabled(int orientation)
{
    if (orientation < 1 || orientation > 4)
        return 0;
    return (GetScreenManagerIPhone().GetAllowedAutorotationMask() >> (orientation - 1)) & 1;
}

int LudexShouldChangeOrientation()
{
    return GetScreenManagerIPhone().IsOrientationRequestPending() ? 1 : 0;
}

int LudexIsAutorotationRequested()
{
    return GetScreenManagerIPhone().IsAutoRotationRequested() ? 1 : 0;
}

int LudexAutorotationOrientationsChanged()
{
    return GetScreenManagerIPhone().AutorotationSettingsChanged() ? 1 : 0;
}

void LudexClearOrientationChangeRequest()
{
    GetScreenManagerIPhone().ClearOrientationRequest();
}

float LudexGetTargetScaleForScreen(const void* screenHandle)
{
    // Scaling to a fixed DPI (mode 1) lowers the scale of a screen denser than the DPI wanted.
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr || settings->resolutionScalingMode != 1 || settings->targetPixelDensity <= 0 ||
        screenHandle == nullptr)
        return -1.0f;
    const QualitySettings* quality = GetQualitySettingsPtr();
    const float factor = quality != nullptr ? quality->GetCurrent().resolutionScalingFixedDPIFactor : 1.0f;
    const float screenDPI = LudexGetScreenDPI();
    const float wantedDPI = factor * float(settings->targetPixelDensity);
    if (!(screenDPI > wantedDPI))
        return -1.0f;
    const plat::Screen& screen = *static_cast<const plat::Screen*>(screenHandle);
    return float(screen.nativeScale) * (wantedDPI / screenDPI);
}

void GetShellScreenSize(unsigned* width, unsigned* height)
{
    ScreenManagerIPhone& screen = GetScreenManagerIPhone();
    if (width)
        *width = screen.GetSystemWidth();
    if (height)
        *height = screen.GetSystemHeight();
}
