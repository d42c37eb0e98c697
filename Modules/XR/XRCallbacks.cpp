/*
 * Connects the player loop to the XR callback lists: each step function looks up the one
 * XRCallbacks object and invokes the list that belongs to its moment in the frame. The object's
 * constructor writes those steps into the loop's slots and joins the pause notification. A
 * file-wide fence value links InsertFrameFence to the next RunRenderSyncList, which the
 * frame-started step runs.
 */
#include "Modules/XR/XRCallbacks.h"

#include <new>

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    alignas(XRCallbacks) unsigned char s_XRCallbacksStorage[sizeof(XRCallbacks)];
    XRCallbacks* s_XRCallbacks = nullptr;
    // 0 means that no fence is recorded.
    uint32_t s_XRFrameFence = 0;

    void CreateXRCallbacksAtStartup(void*)
    {
        GetXRCallbacks();
    }

    // Order -100: before the order-0 objects, so the steps are stored before the loop is built.
    // The object is never destroyed.
    RegisterRuntimeInitializeAndCleanup s_XRCallbacksRegistration(&CreateXRCallbacksAtStartup, nullptr, -100);
}

XRCallbacks& GetXRCallbacks()
{
    // The pointer is set only after the constructor returns, so InstallSteps must not call
    // GetXRCallbacks: that would construct a second object in the same storage.
    if (s_XRCallbacks == nullptr)
        s_XRCallbacks = new (s_XRCallbacksStorage) XRCallbacks();
    return *s_XRCallbacks;
}

XRCallbacks::XRCallbacks()
{
    InstallSteps();
}

void XRCallbacks::InstallSteps()
{
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    loop.slots[PlayerLoopCallbacks::kInitializationXREarlyUpdate] = &XREarlyUpdateStep;
    loop.slots[PlayerLoopCallbacks::kEarlyUpdateXRUpdate] = &XRUpdateStep;
    loop.slots[PlayerLoopCallbacks::kFixedUpdateXRFixedUpdate] = &XRFixedUpdateStep;
    loop.slots[PlayerLoopCallbacks::kHookXRFrameStarted] = &XRFrameStartedStep;
    loop.slots[PlayerLoopCallbacks::kHookXRFrameComplete] = &XRFrameCompleteStep;
    loop.slots[PlayerLoopCallbacks::kHookXRAfterPresent] = &XRPostPresentStep;
    CallbackArray1<bool>& pause = GlobalCallbacks::Get().playerPause;
    // Writing the slots again changes nothing, but the pause step is registered only when no entry
    // holds its address, so repeated installs do not add it twice.
    for (uint32_t i = 0; i < pause.GetCount(); ++i)
        if (pause.GetEntry(i).function == reinterpret_cast<void*>(&XRPauseChangedStep))
            return;
    pause.Register(&XRPauseChangedStep);
}

void XRCallbacks::InsertFrameFence()
{
    s_XRFrameFence = GetGfxDevice().InsertCPUFence();
}

void XRCallbacks::RunRenderSyncList()
{
    RunFrameSyncPoint(kGfxJobsSyncWaitForPresent);
    GfxDevice& device = GetGfxDevice();
    if (s_XRFrameFence == 0)
        s_XRFrameFence = device.InsertCPUFence();
    device.WaitOnCPUFence(s_XRFrameFence);
    // Forgets the fence once waited for, so the next run waits for a newer one.
    s_XRFrameFence = 0;
    GetXRCallbacks().renderSync.Invoke();
}

void XREarlyUpdateStep()
{
    XRCallbacks& callbacks = GetXRCallbacks();
    callbacks.earlyUpdateFirst.Invoke();
    callbacks.earlyUpdateSecond.Invoke();
}

void XRUpdateStep()
{
    GetXRCallbacks().update.Invoke();
}

void XRFixedUpdateStep()
{
    GetXRCallbacks().fixedUpdate.Invoke();
}

void XRFrameStartedStep()
{
    XRCallbacks& callbacks = GetXRCallbacks();
    // With no render-sync callbacks the sync point and the fence wait are skipped too. Otherwise
    // they finish before the frame-started callbacks run.
    if (callbacks.renderSync.GetCount() != 0)
        XRCallbacks::RunRenderSyncList();
    callbacks.frameStarted.Invoke();
}

void XRFrameCompleteStep()
{
    GetXRCallbacks().frameComplete.Invoke();
}

void XRPostPresentStep()
{
    GetXRCallbacks().postPresent.Invoke();
}

void XRPauseChangedStep(bool paused)
{
    GetXRCallbacks().pauseChanged.Invoke(paused);
}
