/*
 * Defines the boot parameters for graphics threading as constant-initialized globals, so static
 * constructors elsewhere can already use them.
 */
#include "Runtime/GfxDevice/GfxDeviceBootConfig.h"

// The header's extern declaration gives this const object external linkage; without it, other
// files could not link to it.
constinit const BootConfigParameter<bool> kGfxEnableGfxJobs("gfx-enable-gfx-jobs", false);
constinit const BootConfigParameter<bool> kGfxEnableNativeGfxJobs("gfx-enable-native-gfx-jobs", false);
constinit const BootConfigParameter<bool> kGfxDisableMTRendering("gfx-disable-mt-rendering", false);
constinit const BootConfigParameter<bool> kForceGfxJobs("force-gfx-jobs", false);
constinit const BootConfigParameter<bool> kForceGfxDirect("force-gfx-direct", false);
constinit const BootConfigParameter<bool> kForceGfxST("force-gfx-st", false);
constinit const BootConfigParameter<bool> kForceGfxMT("force-gfx-mt", false);
// The default is a null pointer, not an empty string, so test it before reading text.
constinit const BootConfigParameter<const char*> kGfxJobsSync("gfx-jobs-sync", nullptr);
