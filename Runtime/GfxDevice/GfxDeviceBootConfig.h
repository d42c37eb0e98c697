// Boot parameters read when the graphics device and its threading mode are chosen.
#pragma once

#include "Runtime/Utilities/BootConfig.h"

extern const BootConfigParameter<bool> kGfxEnableGfxJobs;        // "gfx-enable-gfx-jobs"
extern const BootConfigParameter<bool> kGfxEnableNativeGfxJobs;  // "gfx-enable-native-gfx-jobs"
extern const BootConfigParameter<bool> kGfxDisableMTRendering;   // "gfx-disable-mt-rendering"
extern const BootConfigParameter<bool> kForceGfxJobs;            // "force-gfx-jobs"
extern const BootConfigParameter<bool> kForceGfxDirect;          // "force-gfx-direct"
extern const BootConfigParameter<bool> kForceGfxST;              // "force-gfx-st"
extern const BootConfigParameter<bool> kForceGfxMT;              // "force-gfx-mt"
extern const BootConfigParameter<const char*> kGfxJobsSync;      // "gfx-jobs-sync"
