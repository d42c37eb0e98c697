/*
 * Allocates a new test device and installs it under both device globals, returning it for tests to
 * steer.
 */
#include "Runtime/Graphics/Tests/GPUFenceTestDevice.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

GPUFenceTestDevice& InstallGPUFenceTestDevice()
{
    GPUFenceTestDevice* device = LUDEX_NEW(GPUFenceTestDevice, kMemGfxDevice)();
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    return *device;
}
