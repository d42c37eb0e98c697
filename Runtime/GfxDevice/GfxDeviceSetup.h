// The process-wide device globals (the device rendering code talks to, the real device that
// executes commands, the thread that owns it, the threading mode), device start-up and teardown,
// and the frame points at which the main thread waits for the device.
#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Threads/Thread.h"

class GfxDevice;
struct RenderSurfaceBase;

// The device rendering code talks to: the real device, or the recording client in front of it;
// the null device while none is installed (the runtime's initialisers make it, before any other).
// Never null: a caller that must know whether a device is installed asks IsNullGfxDevice.
GfxDevice& GetGfxDevice();
// Installs the device; null puts the null device back.
void SetGfxDevice(GfxDevice* device);
// True while no device was created or installed: GetGfxDevice is the null device. Also true
// before the runtime's initialisers and after its clean-ups, when not even the null device exists.
bool IsNullGfxDevice();
// The do-nothing device (NullGfxDevice.h).
GfxDevice& GetNullGfxDevice();
// The device that executes commands; the null device while there is none.
GfxDevice& GetRealGfxDevice();
void SetRealGfxDevice(GfxDevice* device);
// True while no real device is installed: GetRealGfxDevice is the null device.
bool IsNullRealGfxDevice();
bool IsRealGfxDeviceThreadOwner();
// Records the thread allowed to use the real device and tells the real device, when there is one.
void SetRealGfxDeviceThreadOwnership(Thread::ThreadID thread);
bool IsGfxMainThread();
GfxThreadingMode GetGfxThreadingMode();
void SetGfxThreadingMode(GfxThreadingMode mode);
// "Metal", "Null", ...; "" for numbers without a name, "Unknown device type" from 24 up.
const char* GetDeviceTypeName(int type);
void WaitForAllAsyncDeviceJobs();

// The threading mode the boot options ask for.
GfxThreadingMode SelectGfxThreadingMode();
// The mode a device type can run in.
GfxThreadingMode AdjustThreadingModeForDevice(GfxThreadingMode mode, int deviceType);
// The device's default sync point, replaced by the one the "gfx-jobs-sync" option names.
int ApplyFrameSyncPointOption(int defaultPoint);
// Makes the real device of the type through its factory; null for a type without one.
GfxDevice* CreateRealGfxDevice(int deviceType);
// Creates the device in the mode adjusted for the type; restores the mode when creation fails.
GfxDevice* CreateGfxDeviceWithMode(int deviceType, uint32_t flags);
// Picks the renderer the shell chose, creates, installs and announces the device; null on failure.
GfxDevice* InitializeGfxDevice();
// Destroys the device and what the set-up made around it. Harmless without a device.
void DestroyGfxDevice();
void DestroyRealGfxDevice();
// Runs the frame's wait when the point is the device's sync point, or kGfxJobsSyncAlways.
void RunFrameSyncPoint(int point);
// The device's once-a-frame upkeep, part of the sync point: the frame callbacks, then the CPU fence
// the next frame's geometry jobs wait on. A threaded client's recovery from an invalid state runs it.
void RunFrameMaintenance(GfxDevice& device);

// Steps of start-up, frame sync and teardown that belong to other parts of the engine (the shell,
// graphics capabilities, render textures, GPU fences, meshes, shaders, native plug-ins). Each part
// installs its steps when it starts; a step left null is skipped.
struct GfxDeviceSetupHooks
{
    // The graphics interface the shell chose: 2 OpenGL ES 2, 3 OpenGL ES 3, 4 Metal, other none.
    int (*getSelectedGraphicsAPI)() = nullptr;
    // The shell's bound on the threading mode the boot options chose (a shell whose surfaces are
    // drawn on the main thread keeps the real device there).
    GfxThreadingMode (*limitThreadingMode)(GfxThreadingMode mode) = nullptr;
    // Completes the capabilities record and runs the capabilities-ready callbacks.
    void (*completeGraphicsCaps)() = nullptr;
    void (*createRenderTextureMap)() = nullptr;
    // Creates the GPU fence manager; called when the capabilities report GPU fences.
    void (*createGPUFenceManager)() = nullptr;
    // Makes the back buffer the active render target.
    void (*activateBackBuffer)() = nullptr;
    // Makes the surfaces the device's render targets with the load and store actions they wait
    // with, taking those (the render textures' activation); the Metal device's frame start uses it.
    void (*activateRenderSurfaces)(GfxDevice& device, int colorCount, RenderSurfaceBase* const* colors,
        RenderSurfaceBase* depth, int mipLevel, int cubeFace, int depthSlice, int setupFlags) = nullptr;
    // Stores the two frame-sync callbacks in the player loop (after script update, after late update).
    void (*installFrameSyncCallbacks)(void (*afterScriptUpdate)(), void (*afterScriptLateUpdate)()) = nullptr;
    void (*notifyGfxInited)() = nullptr;
    // Hands the mesh module's pending buffer releases to the device.
    void (*handOverPendingBufferReleases)(GfxDevice& device) = nullptr;
    // Releases every pending buffer before the device goes away.
    void (*flushPendingBufferReleases)(GfxDevice& device) = nullptr;
    // Lets the GPU fence manager retire the fences whose frame has completed.
    void (*retireCompletedGPUFences)() = nullptr;
    void (*shutdownShaderCaches)() = nullptr;
    void (*destroyRenderTextureMap)() = nullptr;
    void (*destroyGPUFenceManager)() = nullptr;
    // Calls every registered native plug-in's event function with the event.
    void (*dispatchPluginRenderEvent)(int eventId) = nullptr;
    // Makes every texture drop and upload its GPU data again.
    void (*reloadAllTextures)() = nullptr;
    void (*recreateAllRenderTextures)() = nullptr;
};

const GfxDeviceSetupHooks& GetGfxDeviceSetupHooks();
void SetGfxDeviceSetupHooks(const GfxDeviceSetupHooks& hooks);

// The factory of the devices of one renderer family.
typedef GfxDevice* (*RealGfxDeviceFactory)(int deviceType);
// Replaces the factory of the types that have one (8, 11 and 17; 16); null restores the built-in
// factories. Tests use it to create a device of their own through the whole start-up.
void SetRealGfxDeviceFactoryOverride(RealGfxDeviceFactory factory);
