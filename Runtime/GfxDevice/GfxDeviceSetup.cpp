/*
 * Holds the process-wide device pointers and threading mode, and brings the graphics device up and
 * down around them. InitializeGfxDevice settles the mode, creates a device for the chosen
 * renderer, installs it in the globals and then runs the installed hooks; DestroyGfxDevice undoes
 * this. In between, lookups read the atomics and fall back to a null device, which a runtime
 * initialiser must have made first. Each frame the player loop reaches RunFrameSyncPoint, which
 * waits for the device's jobs and readies per-frame resources only at the point the device has
 * selected.
 */
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include <atomic>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GeometryJob.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceBootConfig.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GfxResourceIDMap.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/Utilities/SystemInfo.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    // Written on the main thread at start-up and teardown; read from any thread.
    std::atomic<GfxDevice*> s_GfxDevice{nullptr};
    // In direct mode this holds the same object as s_GfxDevice, which is why DestroyGfxDevice
    // compares the two before freeing.
    std::atomic<GfxDevice*> s_RealGfxDevice{nullptr};
    std::atomic<Thread::ThreadID> s_RealGfxDeviceOwner{Thread::ThreadID()};
    std::atomic<GfxThreadingMode> s_GfxThreadingMode{kGfxThreadingModeDirect};
    // Answers for both device globals while they hold no device.
    std::atomic<GfxDevice*> s_NullGfxDevice{nullptr};

    // Plain data without atomics, unlike the globals above.
    GfxDeviceSetupHooks s_Hooks;
    RealGfxDeviceFactory s_FactoryOverride = nullptr;

    // The hook takes plain functions without arguments, so each wrapper binds one point. Both get
    // installed, and RunFrameSyncPoint drops the call whose point the device did not select.
    void RunFrameSyncAfterScriptUpdate()
    {
        RunFrameSyncPoint(kGfxJobsSyncAfterScriptUpdate);
    }
    void RunFrameSyncAfterScriptLateUpdate()
    {
        RunFrameSyncPoint(kGfxJobsSyncAfterScriptLateUpdate);
    }

    void InitializeGfxDeviceModule(void*)
    {
        // No device is passed here: the thread running the initialisers simply becomes the first
        // recorded owner.
        SetRealGfxDeviceThreadOwnership(Thread::GetCurrentThreadID());
        GetGeometryJobSlots();
        GetTextureIdMap();
        InitBuiltinInstancedProperties();
        // The release store pairs with the acquire load in GetNullGfxDevice, so a thread that sees
        // the pointer also sees a fully constructed device.
        s_NullGfxDevice.store(LUDEX_NEW(NullGfxDevice, kMemGfxDevice)(), std::memory_order_release);
    }

    void CleanupGfxDeviceModule(void*)
    {
        // The exchange empties the global before the delete, so a later load finds null and not a
        // freed device.
        GfxDevice* device = s_NullGfxDevice.exchange(nullptr, std::memory_order_acq_rel);
        LUDEX_DELETE(device, kMemGfxDevice);
    }

    // After the shader property-name registry (order 0), whose ids the module resolves.
    RegisterRuntimeInitializeAndCleanup s_GfxDeviceModuleRegistration(InitializeGfxDeviceModule, CleanupGfxDeviceModule,
        1);
}

bool IsNullGfxDevice()
{
    return s_GfxDevice.load(std::memory_order_acquire) == nullptr;
}

// Valid only between the module's initialiser and its clean-up, since the pointer is dereferenced
// unchecked. GetGfxDevice and GetRealGfxDevice inherit this condition whenever they have no device
// of their own.
GfxDevice& GetNullGfxDevice()
{
    return *s_NullGfxDevice.load(std::memory_order_acquire);
}

GfxDevice& GetGfxDevice()
{
    // One load into a local serves both the test and the result. Loading twice could pass the test
    // and then return null if another thread cleared the global in between.
    GfxDevice* device = s_GfxDevice.load(std::memory_order_acquire);
    return device ? *device : GetNullGfxDevice();
}

// Only swaps the pointer. The previous device is not deleted; that is left to DestroyGfxDevice.
void SetGfxDevice(GfxDevice* device)
{
    s_GfxDevice.store(device, std::memory_order_release);
}

GfxDevice& GetRealGfxDevice()
{
    GfxDevice* device = s_RealGfxDevice.load(std::memory_order_acquire);
    return device ? *device : GetNullGfxDevice();
}

bool IsNullRealGfxDevice()
{
    return s_RealGfxDevice.load(std::memory_order_acquire) == nullptr;
}

void SetRealGfxDevice(GfxDevice* device)
{
    s_RealGfxDevice.store(device, std::memory_order_release);
}

bool IsRealGfxDeviceThreadOwner()
{
    return Thread::IsCurrentThread(s_RealGfxDeviceOwner.load(std::memory_order_acquire));
}

void SetRealGfxDeviceThreadOwnership(Thread::ThreadID thread)
{
    // Stored before the device is told, so IsRealGfxDeviceThreadOwner already answers for the new
    // thread while OnThreadOwnershipChanged runs.
    s_RealGfxDeviceOwner.store(thread, std::memory_order_release);
    if (GfxDevice* real = s_RealGfxDevice.load(std::memory_order_acquire))
        real->OnThreadOwnershipChanged(thread);
}

bool IsGfxMainThread()
{
    return Thread::IsMainThread();
}

GfxThreadingMode GetGfxThreadingMode()
{
    // Relaxed order is enough because the mode is a lone value: no other data is published through
    // it.
    return s_GfxThreadingMode.load(std::memory_order_relaxed);
}

void SetGfxThreadingMode(GfxThreadingMode mode)
{
    s_GfxThreadingMode.store(mode, std::memory_order_relaxed);
}

const char* GetDeviceTypeName(int type)
{
    if (type >= kGfxRendererTypeCount)
        return "Unknown device type";
    switch (type)
    {
        case kGfxRendererD3D11: return "Direct3D 11";
        case kGfxRendererNull: return "Null";
        case kGfxRendererOpenGLES20: return "OpenGL ES 2";
        case kGfxRendererOpenGLES3x: return "OpenGL ES 3";
        case kGfxRendererPSVita: return "PS Vita";
        case kGfxRendererPS4: return "PS4";
        case kGfxRendererXboxOne: return "Xbox One";
        case kGfxRendererMetal: return "Metal";
        case kGfxRendererOpenGLCore: return "OpenGL Core";
        case kGfxRendererD3D12: return "Direct3D 12";
        case kGfxRendererVulkan: return "Vulkan";
        case kGfxRendererSwitch: return "Nintendo Switch (NVN)";
        case kGfxRendererXboxOneD3D12: return "Xbox One D3D12";
        default: return "";
    }
}

void WaitForAllAsyncDeviceJobs()
{
    // Reads the global directly, so without a device nothing is called, not even on the null
    // device.
    if (GfxDevice* device = s_GfxDevice.load(std::memory_order_acquire))
        device->SyncAllAsyncJobs();
}

// The first option set wins: with both kForceGfxDirect and kForceGfxMT on, the result is direct.
// With none set, an interactive session gets a threaded device on two or more processors and a
// direct one on a single processor; a non-interactive session gets the non-threaded client.
GfxThreadingMode SelectGfxThreadingMode()
{
    if (kForceGfxDirect.Get())
        return kGfxThreadingModeDirect;
    if (kForceGfxST.Get())
        return kGfxThreadingModeNonThreadedClient;
    if (kForceGfxMT.Get())
        return kGfxThreadingModeThreaded;
    if (IsInteractiveSession())
    {
        if (kGfxDisableMTRendering.Get() || SystemInfo::GetProcessorCount() < 2)
            return kGfxThreadingModeDirect;
        return kGfxThreadingModeThreaded;
    }
    return kGfxThreadingModeNonThreadedClient;
}

GfxThreadingMode AdjustThreadingModeForDevice(GfxThreadingMode mode, int type)
{
    bool glesType = type == kGfxRendererOpenGLES20 || type == kGfxRendererOpenGLES3x;
    if (mode == kGfxThreadingModeLegacyJobs && type == kGfxRendererSwitch)
    {
        ConsolePrintf("Your project uses PlayerSettings.graphicsJobMode=GraphicsJobsMode.Legacy(1).\n");
        ConsolePrintf("Legacy Graphics Jobs are not supported on %s. Reverting to Native Graphics Jobs instead.\n",
            GetDeviceTypeName(kGfxRendererSwitch));
        mode = kGfxThreadingModeNativeJobs;
        glesType = false;
    }
    // OpenGL ES types lose all three job modes here, before the table below is consulted. For
    // example, native jobs on OpenGL ES 3 becomes threaded, skips the table and is returned as
    // threaded.
    if (glesType &&
        (mode == kGfxThreadingModeLegacyJobs || mode == kGfxThreadingModeNativeJobs ||
            mode == kGfxThreadingModeJobsDirect))
        mode = kGfxThreadingModeThreaded;
    if (mode == kGfxThreadingModeNativeJobs)
    {
        // Types 13 to 23 in order; any other type falls back to legacy jobs.
        static const GfxThreadingMode kNativeJobsModes[11] = {kGfxThreadingModeNativeJobs, kGfxThreadingModeLegacyJobs,
            kGfxThreadingModeLegacyJobs, kGfxThreadingModeLegacyJobs, kGfxThreadingModeLegacyJobs,
            kGfxThreadingModeNativeJobs, kGfxThreadingModeLegacyJobs, kGfxThreadingModeLegacyJobs,
            kGfxThreadingModeNativeJobs, kGfxThreadingModeNativeJobs, kGfxThreadingModeNativeJobs};
        // The index is the type minus 13: type 13 reads entry 0 and keeps native jobs, type 14
        // reads entry 1 and drops to legacy jobs, type 23 reads the last entry, 10. Changing the
        // renderer numbering means reordering the table.
        mode = type >= 13 && type <= 23 ? kNativeJobsModes[type - 13] : kGfxThreadingModeLegacyJobs;
    }
    switch (type)
    {
        case kGfxRendererD3D11:
        case kGfxRendererNull:
        case kGfxRendererOpenGLES20:
        case kGfxRendererOpenGLES3x:
        case kGfxRendererPS4:
        case kGfxRendererXboxOne:
        case kGfxRendererMetal:
        case kGfxRendererOpenGLCore:
        case kGfxRendererD3D12:
        case kGfxRendererVulkan:
        case kGfxRendererSwitch:
        case kGfxRendererXboxOneD3D12: return mode;
        // A type not listed above runs direct, whatever mode was asked for.
        default: return kGfxThreadingModeDirect;
    }
}

int ApplyFrameSyncPointOption(int defaultPoint)
{
    const char* option = kGfxJobsSync.Get();
    if (option == nullptr)
        return defaultPoint;
    // The position in this array is the returned sync point, so the order matters:
    // "after-script-update" gives 1. Matching ignores case, and an unknown name leaves the
    // device's default in place.
    static const char* const kPointNames[4] = {"end-of-frame", "after-script-update", "after-script-late-update",
        "wait-for-present"};
    for (int i = 0; i < 4; ++i)
    {
        if (StrICmp(option, kPointNames[i]) == 0)
            return i;
    }
    return defaultPoint;
}

GfxDevice* CreateRealGfxDevice(int type)
{
    // The calling thread takes ownership before the device exists, and keeps it even when creation
    // fails.
    SetRealGfxDeviceThreadOwnership(Thread::GetCurrentThreadID());
    const RealGfxDeviceCreateFunction create = FindRealGfxDeviceCreateFunction(type);
    if (create == nullptr)
        return nullptr;
    // The override is reached only for types that have a built-in factory; it replaces that
    // factory but cannot add a type.
    GfxDevice* device = s_FactoryOverride ? s_FactoryOverride(type) : create(type);
    // The device has filled the capabilities record while it started.
    if (device != nullptr)
        GetGraphicsCaps().UpdateDeferredSupport(device->GetRenderer(), SystemInfo::GetPhysicalMemoryMB());
    return device;
}

GfxDevice* CreateGfxDeviceWithMode(int type, uint32_t flags)
{
    // Adjustment starts from the current global mode, not from the boot options. After a
    // successful creation has lowered the mode, a later call for another type begins from the
    // lowered one.
    const GfxThreadingMode previous = GetGfxThreadingMode();
    SetGfxThreadingMode(AdjustThreadingModeForDevice(previous, type));
    GfxDevice* device = CreateGfxDevice(type, flags);
    if (device == nullptr)
        SetGfxThreadingMode(previous);
    return device;
}

GfxDevice* InitializeGfxDevice()
{
    GfxThreadingMode mode = SelectGfxThreadingMode();
    if (s_Hooks.limitThreadingMode)
        mode = s_Hooks.limitThreadingMode(mode);
    // Published before the callbacks below, so they can already read the mode. It may still change
    // when the device is created.
    SetGfxThreadingMode(mode);
    GlobalCallbacks::Get().beforeGfxDeviceCreated.Invoke();

    // Without the hook, or with a value other than 2, 3 or 4, the null renderer is created.
    const int api = s_Hooks.getSelectedGraphicsAPI ? s_Hooks.getSelectedGraphicsAPI() : 0;
    int type = kGfxRendererNull;
    if (api == 2)
        type = kGfxRendererOpenGLES20;
    else if (api == 3)
        type = kGfxRendererOpenGLES3x;
    else if (api == 4)
        type = kGfxRendererMetal;

    GfxDevice* device = CreateGfxDeviceWithMode(type, 0);
    if (device == nullptr)
        return nullptr;

    device->SetFrameSyncPoint(ApplyFrameSyncPointOption(device->GetDefaultFrameSyncPoint()));
    SetGfxDevice(device);
    // The mode is read again because CreateGfxDeviceWithMode may have adjusted it; the local
    // variable can be out of date.
    if (GetGfxThreadingMode() == kGfxThreadingModeDirect)
    {
        SetRealGfxDevice(device);
        SetRealGfxDeviceThreadOwnership(Thread::GetCurrentThreadID());
    }
    // Runs before the fence check below, which reads the capabilities record this step completes.
    if (s_Hooks.completeGraphicsCaps)
        s_Hooks.completeGraphicsCaps();
    if (s_Hooks.createRenderTextureMap)
        s_Hooks.createRenderTextureMap();
    if (GetGraphicsCaps().gpuFenceSupport != 0 && s_Hooks.createGPUFenceManager)
        s_Hooks.createGPUFenceManager();
    if (s_Hooks.activateBackBuffer)
        s_Hooks.activateBackBuffer();
    if (s_Hooks.installFrameSyncCallbacks)
        s_Hooks.installFrameSyncCallbacks(RunFrameSyncAfterScriptUpdate, RunFrameSyncAfterScriptLateUpdate);
    if (s_Hooks.notifyGfxInited)
        s_Hooks.notifyGfxInited();
    return device;
}

void DestroyGfxDevice()
{
    GfxDevice* device = s_GfxDevice.load(std::memory_order_acquire);
    if (device == nullptr)
        return;
    // Listeners run while the device is still installed and usable. The early return above means a
    // second call does not notify them again.
    GlobalCallbacks::Get().willDestroyGfxDevice.Invoke();
    // Done before the worker stops, while a client can still pass the releases on.
    if (s_Hooks.flushPendingBufferReleases)
        s_Hooks.flushPendingBufferReleases(*device);
    // The render thread stops first; the calling thread then owns the real device until the end.
    if (GfxDeviceClient* client = dynamic_cast<GfxDeviceClient*>(device))
        client->StopWorkerThread();
    // A direct device is also the real device: it must not stay installed once freed.
    if (s_RealGfxDevice.load(std::memory_order_acquire) == device)
        SetRealGfxDevice(nullptr);
    LUDEX_DELETE(device, kMemGfxDevice);
    SetGfxDevice(nullptr);
    GetGraphicsCaps().ResetStrings();
    if (s_Hooks.shutdownShaderCaches)
        s_Hooks.shutdownShaderCaches();
    GetTextureIdMap().FreeAllPages();
    if (s_Hooks.destroyRenderTextureMap)
        s_Hooks.destroyRenderTextureMap();
    if (s_Hooks.destroyGPUFenceManager)
        s_Hooks.destroyGPUFenceManager();
}

void DestroyRealGfxDevice()
{
    GfxDevice* real = s_RealGfxDevice.load(std::memory_order_acquire);
    if (real == nullptr)
        return;
    LUDEX_DELETE(real, kMemGfxDevice);
    SetRealGfxDevice(nullptr);
}

void RunFrameSyncPoint(int point)
{
    // Tests the raw pointer, since the player loop may call this with no device installed.
    GfxDevice* current = s_GfxDevice.load(std::memory_order_acquire);
    if (current == nullptr)
        return;
    GfxDevice& device = *current;
    if (point != kGfxJobsSyncAlways && point != device.GetFrameSyncPoint())
        return;
    // Must come first: the steps below reset job handles and recycle buffers that running jobs
    // could still be using.
    device.SyncAllAsyncJobs();
    if (s_Hooks.handOverPendingBufferReleases)
        s_Hooks.handOverPendingBufferReleases(device);
    GeometryJobSlots& jobs = GetGeometryJobSlots();
    jobs.ResetHandles(device);
    // The geometry jobs are done with this frame's whole buffers.
    device.GetDynamicVBO().RecycleChunks();
    // The new fence is issued after the old handles are reset and the chunks recycled, so it
    // closes a finished clean-up.
    RunFrameMaintenance(device);
    if (s_Hooks.retireCompletedGPUFences)
        s_Hooks.retireCompletedGPUFences();
}

void RunFrameMaintenance(GfxDevice& device)
{
    device.ExecuteFrameCallbacks();
    GetGeometryJobSlots().IssueFence(device);
}

const GfxDeviceSetupHooks& GetGfxDeviceSetupHooks()
{
    return s_Hooks;
}

void SetGfxDeviceSetupHooks(const GfxDeviceSetupHooks& hooks)
{
    // Replaces the whole set. To add one step, copy the current hooks, change the copy and pass it
    // back; otherwise the other steps become null and are skipped.
    s_Hooks = hooks;
}

void SetRealGfxDeviceFactoryOverride(RealGfxDeviceFactory factory)
{
    s_FactoryOverride = factory;
}
