// The player core's own steps of the player loop (time, loading, input bookkeeping, script passes,
// end-of-frame work) and the rendering and presentation of a frame. RegisterPlayerCoreLoopSteps
// stores them in the player-loop callback table. Main thread only.
#pragma once

// Stores the player core's step functions and its before-render hook (121) in their slots.
void RegisterPlayerCoreLoopSteps();

// Renders one frame on the graphics device (nothing without one); with endFrame it also ends the
// device frame and presents.
void PlayerRenderFrame(bool endFrame);
// Presents the last rendered frame.
void PlayerPresentFrame();
// Hooks 111 then 112: canvases prepare for rendering.
void InvokeCanvasWillRenderHooks();

// Set before every frame to the inverse of batch mode; the rendering and presentation steps do
// nothing while it is false.
void SetRenderThisFrame(bool render);
bool GetRenderThisFrame();
// A rendered frame waits to be presented.
bool IsFramePendingPresent();
// Reads again what the idle words of the device, batch-mode and hook steps depend on; the loop
// calls it at the start of each frame, so a device made or dropped inside a frame is seen from
// the next one.
void RefreshPlayerCoreStepWork();
// Back to the values the process starts with (tests start every case from scratch).
void ResetPlayerCoreFrameFlags();

// What the steps reach in layers above the player core; installed by those layers, null until then.
struct PlayerCoreLoopHooks
{
    // The platform's pending notices: displays updated, pause and resume.
    void (*deliverPlatformEvents)() = nullptr;
    // Its "has work" word (null: called every frame).
    const bool* platformEventsPending = nullptr;
    // The scripts' synchronisation context drains its posted tasks.
    void (*executeScriptTasks)() = nullptr;
    // The scripts' before-render event.
    void (*invokeOnBeforeRender)() = nullptr;
    // Native plug-ins' queued messages reach the scripts.
    void (*processPluginMessages)() = nullptr;
};
const PlayerCoreLoopHooks& GetPlayerCoreLoopHooks();
void SetPlayerCoreLoopHooks(const PlayerCoreLoopHooks& hooks);
