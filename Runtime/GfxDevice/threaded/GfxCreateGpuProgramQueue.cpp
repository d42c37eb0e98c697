/*
 * Carries program creation from a waiting caller to the thread that owns the real device. Enqueue
 * wraps a request in a queue node; ProcessAll unwraps it, stores the program through the caller's
 * result slot and signals. The caller frees the request after that signal, while the node is freed
 * on the draining side.
 */
#include "Runtime/GfxDevice/threaded/GfxCreateGpuProgramQueue.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Threads/AtomicQueue.h"

void GfxCreateGpuProgramQueue::Init(GfxDeviceWorker& worker)
{
    worker.m_GpuProgramQueue = CreateAtomicQueue(kMemThread);
}

void GfxCreateGpuProgramQueue::Destroy(GfxDeviceWorker& worker)
{
    if (worker.m_GpuProgramQueue == nullptr)
        return;
    // Requests still queued belong to callers that wait on them; only the nodes are ours.
    while (AtomicNode* node = worker.m_GpuProgramQueue->Dequeue())
        FreeAtomicNode(node);
    DestroyAtomicQueue(worker.m_GpuProgramQueue, kMemThread);
    // Makes a second Destroy stop at the null check above.
    worker.m_GpuProgramQueue = nullptr;
}

GpuProgramCreateRequest* GfxCreateGpuProgramQueue::Enqueue(AtomicQueue& queue, int32_t programType,
    const dynamic_array<uint8_t>& programBytes, GpuProgramCreateRecord* creationOutput, GpuProgram** resultSlot)
{
    GpuProgramCreateRequest* request = LUDEX_NEW(GpuProgramCreateRequest, kMemTempJobAlloc)();
    request->programType = programType;
    request->programBytes.assign(programBytes.begin(), programBytes.end());
    request->creationOutput = creationOutput;
    request->resultSlot = resultSlot;
    AtomicNode* node = static_cast<AtomicNode*>(LUDEX_MALLOC(kMemThread, sizeof(AtomicNode)));
    node->_next = nullptr;
    node->data[0] = request;
    node->data[1] = node->data[2] = nullptr;
    queue.Enqueue(node);
    return request;
}

void GfxCreateGpuProgramQueue::ProcessAll(AtomicQueue& queue, GfxDevice& realDevice)
{
    while (AtomicNode* node = queue.Dequeue())
    {
        GpuProgramCreateRequest* request = static_cast<GpuProgramCreateRequest*>(node->data[0]);
        // The node has done its work once the request is taken out; the request itself lives on
        // until its caller frees it.
        FreeAtomicNode(node);
        *request->resultSlot = realDevice.CreateGpuProgram(request->programType, request->programBytes,
            *request->creationOutput);
        // Must be the last use of the request: once signalled, the caller may free it and leave
        // the scope that holds the result slot.
        request->done.Signal();
    }
}

void GfxCreateGpuProgramQueue::Free(GpuProgramCreateRequest* request)
{
    LUDEX_DELETE(request, kMemTempJobAlloc);
}
