/*
 * Keeps a table of creation functions indexed by renderer type and builds the device that callers
 * use. In the two direct modes that is the real device itself. In the other modes a client is made
 * first, the real device is attached to the client and its worker, and the client is returned. The
 * creating thread takes ownership of the real device before the worker starts.
 */
#include "Runtime/GfxDevice/GfxDeviceCreation.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // Constant-initialised, so registrations from any file's static objects find it ready.
    RealGfxDeviceCreateFunction s_CreateFunctions[kGfxRendererTypeCount] = {};
}

void RegisterRealGfxDeviceCreateFunction(int deviceType, RealGfxDeviceCreateFunction function)
{
    // A type outside the table is ignored, and a later registration for the same type replaces the
    // earlier one.
    if (deviceType >= 0 && deviceType < kGfxRendererTypeCount)
        s_CreateFunctions[deviceType] = function;
}

RealGfxDeviceCreateFunction FindRealGfxDeviceCreateFunction(int deviceType)
{
    return deviceType >= 0 && deviceType < kGfxRendererTypeCount ? s_CreateFunctions[deviceType] : nullptr;
}

GfxDevice* CreateGfxDevice(int deviceType, uint32_t clientFlags)
{
    const GfxThreadingMode mode = GetGfxThreadingMode();
    if (mode == kGfxThreadingModeDirect || mode == kGfxThreadingModeJobsDirect)
    {
        GfxDevice* device = CreateRealGfxDevice(deviceType);
        SetRealGfxDevice(device);
        SetRealGfxDeviceThreadOwnership(Thread::GetCurrentThreadID());
        return device;
    }

    const bool threaded = mode == kGfxThreadingModeThreaded || mode == kGfxThreadingModeLegacyJobs ||
        mode == kGfxThreadingModeNativeJobs;
    ConsoleDetailPrintf("GfxDevice: creating device client; threaded=%i\n", threaded ? 1 : 0);
    GfxDeviceClient* client = LUDEX_NEW(GfxDeviceClient, kMemGfxDevice)(kMemGfxDevice, clientFlags,
        kGfxCommandStreamSize, nullptr);
    GfxDevice* real = CreateRealGfxDevice(deviceType);
    // The client already exists here, so a failed creation has to free it; SetRealGfxDevice has
    // not been called yet.
    if (real == nullptr)
    {
        LUDEX_DELETE(client, kMemGfxDevice);
        return nullptr;
    }
    client->GetWorker()->SetRealDevice(real);
    client->AttachRealDevice(real);
    SetRealGfxDevice(real);
    SetRealGfxDeviceThreadOwnership(Thread::GetCurrentThreadID());
    // Started last, when the client and the worker both already hold the real device.
    if (threaded)
        client->GetWorker()->Startup();

    // Hand-over: the main thread takes the device from the render thread for the post-creation
    // hook, then gives it back; both calls do nothing without a render thread.
    client->BindToCurrentThread();
    // The cast gives null for a device that is not a GfxThreadableDevice, and the hook is then
    // skipped.
    if (GfxThreadableDevice* threadable = dynamic_cast<GfxThreadableDevice*>(real))
        threadable->OnCreated(0);
    client->UnbindFromCurrentThread();
    return client;
}
