// Callback objects run on the main thread at the end of the current frame or of the next one.
// Any thread may enqueue; the player loop drains the current queue once per frame.
#pragma once

class EndOfFrameCallback
{
public:
    virtual void Callback() = 0;
    virtual ~EndOfFrameCallback() {}

    // Queues the object for the frame being run, or for the next frame when nextFrame is set.
    // The queue does not own the object: its callback decides what happens to it.
    static void Enqueue(EndOfFrameCallback* callback, bool nextFrame);
};

// Main thread: runs every callback of the current queue (including ones queued for the current
// frame while it runs), then makes the other queue current.
void TriggerEndOfFrameCallbacks();
// Shutdown: drains both queues (the engine's clean-up pass calls it).
void DrainAllEndOfFrameCallbacks();
