// The ten per-frame callback lists of VR and XR code, and the player-loop steps that run them.
#pragma once

#include <cstdint>

#include "Runtime/Core/Callbacks/CallbackArray.h"

class XRCallbacks
{
public:
    XRCallbacks();
    XRCallbacks(const XRCallbacks&) = delete;
    XRCallbacks& operator=(const XRCallbacks&) = delete;

    // Stores the six steps in the player-loop table and joins the pause notification; the
    // constructor does it, the XR module again when it initialises (the table may have been cleared).
    void InstallSteps();

    // Asks the graphics device for a CPU fence and records it for the next render-sync run.
    static void InsertFrameFence();
    // Runs the wait-for-present jobs sync point, waits for the recorded fence (inserting one when
    // none is recorded), then runs list 9.
    static void RunRenderSyncList();

    // "Initialization/XREarlyUpdate": 0 then 1.
    CallbackArray earlyUpdateFirst;
    CallbackArray earlyUpdateSecond;
    // "EarlyUpdate/XRUpdate".
    CallbackArray update;
    // "FixedUpdate/XRFixedUpdate", once per fixed step.
    CallbackArray fixedUpdate;
    // The hooks of "PostLateUpdate/PlayerSendFrameStarted", "PlayerSendFrameComplete" and
    // "PlayerSendFramePostPresent".
    CallbackArray frameStarted;
    CallbackArray frameComplete;
    CallbackArray postPresent;
    // The player's platform pause changed (true when pausing).
    CallbackArray1<bool> pauseChanged;
    // The display's focus changed (invoked by the display subsystem).
    CallbackArray1<bool> focusChanged;
    // Run once the render thread has finished the commands issued before the frame's fence.
    CallbackArray renderSync;
};

// Created on first use (and at start-up, before the player loop is built); never destroyed.
XRCallbacks& GetXRCallbacks();

// The steps, as the player loop calls them.
void XREarlyUpdateStep();
void XRUpdateStep();
void XRFixedUpdateStep();
void XRFrameStartedStep();
void XRFrameCompleteStep();
void XRPostPresentStep();
void XRPauseChangedStep(bool paused);
