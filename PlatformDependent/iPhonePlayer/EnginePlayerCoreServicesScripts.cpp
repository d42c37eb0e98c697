// The engine's services for the quit handshake, focus and low-memory notices and the end of the
// graphics start: the scripts' application calls, audio, the screen manager's cursor state, the
// shader time values and the built-in GPU resources.
#include "PlatformDependent/iPhonePlayer/EnginePlayerCoreServices.h"

#include "Modules/Audio/Public/AudioModule.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "artifacts/iOS/codegenerator/CoreScriptingClasses.h"
#include "artifacts/iOS/codegenerator/CoreScriptingProxies.h"

namespace
{
    // The cursor-lock suspension bit of the paused player.
    const int32_t kCursorLockSuspendedWhilePaused = 1;
}

// True when nothing votes, also when the core assembly lacks the vote; a vote that throws is logged
// and counts as a no.
bool EnginePlayerCoreServices::ScriptsWantToQuit()
{
    if (GetCoreScriptingClasses().application_Internal_ApplicationWantsToQuit == nullptr)
        return true;
    return Scripting::LudexEngine::ApplicationProxy::Internal_ApplicationWantsToQuit();
}

void EnginePlayerCoreServices::CallScriptApplicationQuit()
{
    Scripting::LudexEngine::ApplicationProxy::Internal_ApplicationQuit();
}

void EnginePlayerCoreServices::CallScriptLowMemory()
{
    // A method the core assembly lacks is skipped; an exception is logged by the invocation.
    ScriptingMethodPtr method = GetCoreScriptingClasses().application_CallLowMemory;
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

void EnginePlayerCoreServices::CallScriptFocusChanged(bool focused)
{
    Scripting::LudexEngine::ApplicationProxy::InvokeFocusChanged(focused);
}

void InstallDeepLinkScriptCall()
{
    // The invocation reports a managed exception; it does not reach the caller.
    PlayerSettings::SetDeepLinkActivatedFunction([](const core::string& url) {
        Scripting::LudexEngine::ApplicationProxy::InvokeDeepLinkActivated(url);
    });
}

void EnginePlayerCoreServices::StopAllAudio()
{
    GetAudioModule().StopSources();
}

void EnginePlayerCoreServices::SetPointerOutsideWindow()
{
    GetScreenManager().SetIsCursorInsideWindow(false);
}

void EnginePlayerCoreServices::SetCursorLockSuspended(int32_t bit, bool suspended)
{
    GetScreenManager().SetCursorLockAllowed(!suspended, bit);
}

void EnginePlayerCoreServices::ResetCursorLock()
{
    ScreenManager& screen = GetScreenManager();
    screen.SetCursorLockMode(0);
    screen.SetCursorLockAllowed(false, kCursorLockSuspendedWhilePaused);
}

core::string EnginePlayerCoreServices::CheckGPUSupport()
{
    if (IsNullGfxDevice())
        return core::string();
    return GetGraphicsCaps().GetUnsupportedMessage(int(GetGfxDevice().GetRenderer()),
        GetActiveColorSpace() == kColorSpaceLinear);
}

void EnginePlayerCoreServices::FinishGraphicsStart()
{
    if (IsNullGfxDevice())
        return;
    SetShaderTimeParams(-1.0f);
    ApplyColorSpaceSRGBWrite();
}

void EnginePlayerCoreServices::ApplyColorSpaceSRGBWrite()
{
    if (!IsNullGfxDevice())
        GetGfxDevice().SetSRGBWrite(GetActiveColorSpace() == kColorSpaceLinear);
}

void EnginePlayerCoreServices::ReleaseBuiltinGPUResources()
{
    DestroyRenderBufferManager();
}
