// GPU fences: records that stand for a point in the device's command stream. The manager hands them
// out from pools (one per kind), keeps the fences not yet seen passing and polls the real device for
// them once per frame; a record goes back to its pool when its last holder releases it.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/GfxDevice/ConcurrentFreeList.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Threads/AtomicQueue.h"

struct GPUFence : AtomicNode
{
    // 0 or 1: the pool the record belongs to; 2 until its first request.
    int32_t kind;
    // The device's frame fence (SetFrameFenceBase fills it), 0 when none; a fence without one is
    // never seen passing.
    GfxFrameFence frameFence;
    std::atomic<int32_t> refCount;
    // Starts at 1 and is raised when the device reports the fence as passed.
    std::atomic<int32_t> completions;
};

class GPUFenceManager
{
public:
    static constexpr int kKindCount = 2;

    GPUFenceManager();
    ~GPUFenceManager();
    GPUFenceManager(const GPUFenceManager&) = delete;
    GPUFenceManager& operator=(const GPUFenceManager&) = delete;

    // The device's manager: made at device set-up, destroyed with the device.
    static void Create();
    static void Destroy();
    // Null when there is none.
    static GPUFenceManager* Get();
    // Polls the device manager's pending fences; nothing without a manager.
    static void UpdateCurrent();
    // A holder's reference on a record, taken and dropped through the device's manager (without
    // one, only the count changes). Null is ignored.
    static void Retain(GPUFence* fence);
    static void Release(GPUFence* fence);

    // A pending record holding one reference (the pending list's, dropped once the fence has
    // passed); a holder that keeps the record past that takes a reference of its own. Kind 0 or 1.
    GPUFence* CreateFence(int kind);
    // Drops one reference; the last one releases the device's fence id and pools the record.
    void ReleaseFence(GPUFence* fence);
    // Fences the real device reports as passed get their completions raised and their pending
    // reference dropped; the others stay pending.
    void Update();

    int GetAllocatedCount(int kind) const { return m_Pools[kind].GetAllocatedCount(); }

private:
    ConcurrentFreeList m_Pools[kKindCount];
    AtomicStack* m_Pending[2];
    // The stack that receives new fences.
    std::atomic<int> m_Current;
};
