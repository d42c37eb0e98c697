// The side channel through which the main thread gets a GPU program made by the real device while
// the render thread owns it: requests queue here, the thread that owns the device drains them.
#pragma once

#include <cstdint>

#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Utilities/dynamic_array.h"

class AtomicQueue;
class GfxDevice;
class GfxDeviceWorker;
class GpuProgram;
struct GpuProgramCreateRecord;

struct GpuProgramCreateRequest
{
    GpuProgramCreateRequest() : programBytes(kMemDynamicArray) {}

    int32_t programType = 0;
    dynamic_array<uint8_t> programBytes;  // a private copy of the caller's bytes
    GpuProgramCreateRecord* creationOutput = nullptr;
    GpuProgram** resultSlot = nullptr;
    Semaphore done;
};

class GfxCreateGpuProgramQueue
{
public:
    static void Init(GfxDeviceWorker& worker);
    static void Destroy(GfxDeviceWorker& worker);
    // Builds a request and appends it; the caller waits on its semaphore, then frees it with Free.
    static GpuProgramCreateRequest* Enqueue(AtomicQueue& queue, int32_t programType,
        const dynamic_array<uint8_t>& programBytes, GpuProgramCreateRecord* creationOutput, GpuProgram** resultSlot);
    // On the thread that owns the real device: creates every queued program in order.
    static void ProcessAll(AtomicQueue& queue, GfxDevice& realDevice);
    static void Free(GpuProgramCreateRequest* request);
};
