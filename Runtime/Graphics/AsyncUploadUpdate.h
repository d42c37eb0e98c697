// The per-frame entry of the asynchronous upload manager: the current quality level's time slice and
// ring-buffer settings handed to the graphics device, which runs the manager's update where its own
// work runs (the render thread when the device is threaded).
#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// The current quality level's ring-buffer settings (the defaults without quality settings).
AsyncUploadSettings GetAsyncUploadSettings();
// Idle until the first upload is queued.
void AsyncUploadTimeSlicedUpdate();
