// The process-wide thread-local key through which the render-thread worker is found from code that
// only knows the calling thread; serves whichever device runs.
#pragma once

class GfxDeviceWorker;

// The worker that runs on the calling thread, or null.
GfxDeviceWorker* GetCurrentGfxDeviceWorker();
void SetCurrentGfxDeviceWorker(GfxDeviceWorker* worker);
// The engine's shutdown step: replaces the key, so that no thread keeps a worker.
void RenewCurrentGfxDeviceWorkerKey();
