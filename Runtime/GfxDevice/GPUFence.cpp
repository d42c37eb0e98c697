/*
 * Hands out pooled fence records and, on each Update, asks the real device which pending ones have
 * passed. CreateFence pushes a record with one reference onto the current pending stack. Update
 * drains that stack, drops the reference of records that have passed, moves the others to the
 * second stack and makes that one current. The last release gives the device's fence id back and
 * returns the record to the pool of its kind. The one shared manager sits in an atomic pointer,
 * and the static calls cope with it being null.
 */
#include "Runtime/GfxDevice/GPUFence.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    std::atomic<GPUFenceManager*> s_GPUFenceManager{nullptr};
    // The allocation site the fence pools report.
    const char* const kGPUFenceSource = "Runtime/Graphics/GPUFence";
}

GPUFenceManager::GPUFenceManager()
    : m_Pools{{sizeof(GPUFence), 32, kMemGfxDevice, kGPUFenceSource, __LINE__},
          {sizeof(GPUFence), 32, kMemGfxDevice, kGPUFenceSource, __LINE__}}
    , m_Pending{CreateAtomicStack(), CreateAtomicStack()}
    , m_Current(0)
{
}

GPUFenceManager::~GPUFenceManager()
{
    // Records still pending go back to their pools, which free them.
    for (AtomicStack* stack : m_Pending)
    {
        while (AtomicNode* node = stack->Pop())
        {
            GPUFence* fence = static_cast<GPUFence*>(node);
            m_Pools[fence->kind == 1 ? 1 : 0].Push(fence);
        }
        DestroyAtomicStack(stack);
    }
}

void GPUFenceManager::Create()
{
    if (s_GPUFenceManager.load(std::memory_order_acquire) == nullptr)
        s_GPUFenceManager.store(LUDEX_NEW(GPUFenceManager, kMemGfxDevice)(), std::memory_order_release);
}

void GPUFenceManager::Destroy()
{
    // The pointer is detached before the delete, so a later Get returns null and not a manager
    // that is being torn down.
    GPUFenceManager* manager = s_GPUFenceManager.exchange(nullptr, std::memory_order_acq_rel);
    LUDEX_DELETE(manager, kMemGfxDevice);
}

GPUFenceManager* GPUFenceManager::Get()
{
    return s_GPUFenceManager.load(std::memory_order_acquire);
}

void GPUFenceManager::UpdateCurrent()
{
    if (GPUFenceManager* manager = Get())
        manager->Update();
}

void GPUFenceManager::Retain(GPUFence* fence)
{
    if (fence != nullptr)
        fence->refCount.fetch_add(1, std::memory_order_acq_rel);
}

void GPUFenceManager::Release(GPUFence* fence)
{
    if (fence == nullptr)
        return;
    if (GPUFenceManager* manager = Get())
        manager->ReleaseFence(fence);
    else
        fence->refCount.fetch_sub(1, std::memory_order_acq_rel);
}

GPUFence* GPUFenceManager::CreateFence(int kind)
{
    if (kind != 0 && kind != 1)
    {
        LUDEX_LOG_ERROR("GPUFenceManager::CreateFence: kind %d is neither 0 nor 1", kind);
        return nullptr;
    }
    GPUFence* fence = static_cast<GPUFence*>(m_Pools[kind].Pop());
    if (fence == nullptr)
        return nullptr;
    // A new record comes zero-filled: it has no kind yet and has never passed.
    if (fence->completions.load(std::memory_order_relaxed) == 0)
    {
        // Completions is 0 only in a zero-filled record, since it is set to 1 here and only raised
        // afterwards. A recycled record skips this block and keeps both its kind and its count.
        fence->kind = 2;
        fence->frameFence.value.store(0, std::memory_order_relaxed);
        fence->completions.store(1, std::memory_order_relaxed);
    }
    if (fence->kind == 2)
        fence->kind = kind;
    // Counted before the push, so the record goes onto the pending stack already held.
    fence->refCount.fetch_add(1, std::memory_order_acq_rel);
    m_Pending[m_Current.load(std::memory_order_acquire)]->Push(fence);
    return fence;
}

void GPUFenceManager::ReleaseFence(GPUFence* fence)
{
    if (fence == nullptr)
        return;
    // fetch_sub returns the count before the drop: 1 means this call dropped the last reference, 2
    // means another holder remains.
    const int32_t previous = fence->refCount.fetch_sub(1, std::memory_order_acq_rel);
    if (previous <= 0)
    {
        // Released more often than it was held: leave the record where it is.
        fence->refCount.fetch_add(1, std::memory_order_acq_rel);
        LUDEX_LOG_ERROR("GPUFenceManager::ReleaseFence: the fence holds no reference");
        return;
    }
    if (previous != 1)
        return;
    GetRealGfxDevice().ReleaseGPUFence(fence->frameFence.value.load(std::memory_order_acquire));
    // Cleared before the record is pooled, so the next CreateFence hands it out unbound and Update
    // cannot ask the device about the old id.
    fence->frameFence.value.store(0, std::memory_order_release);
    m_Pools[fence->kind].Push(fence);
}

void GPUFenceManager::Update()
{
    const int current = m_Current.load(std::memory_order_acquire);
    AtomicStack* draining = m_Pending[current];
    // Fences that have not passed go here; pushed back on the stack being drained, they would be
    // popped again without end.
    AtomicStack* other = m_Pending[1 - current];
    GfxDevice& device = GetRealGfxDevice();
    while (AtomicNode* node = draining->Pop())
    {
        GPUFence* fence = static_cast<GPUFence*>(node);
        // Not bound to a device fence yet: its work may not even be recorded.
        const uint64_t id = fence->frameFence.value.load(std::memory_order_acquire);
        if (id != 0 && device.HasFrameFenceCompleted(id))
        {
            // Raised before the release, which may drop the last reference and let the record be
            // handed out as another fence.
            fence->completions.fetch_add(1, std::memory_order_acq_rel);
            ReleaseFence(fence);
        }
        else
        {
            other->Push(fence);
        }
    }
    // Until this store CreateFence still pushes onto the drained stack. A fence that arrives there
    // after the last Pop is not lost: the Update after next drains it.
    m_Current.store(1 - current, std::memory_order_release);
}
