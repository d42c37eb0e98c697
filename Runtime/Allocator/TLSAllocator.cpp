#include "Runtime/Allocator/TLSAllocator.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace TLSAllocatorDetail
{
    __thread ThreadValue t_Value = {nullptr, 0};
    // Starts at 1 so that a thread's zeroed value never matches.
    std::atomic<uint32_t> g_Generation{1};

    namespace
    {
        std::atomic<int32_t> s_InstanceCount{0};

        Mutex& SlotMutex()
        {
            alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
            static Mutex* mutex = new(storage) Mutex();
            return *mutex;
        }

        // A restarted engine begins with no thread values.
        void RenewAtShutdown(void*) { RenewThreadValues(); }
        RegisterRuntimeInitializeAndCleanup s_ThreadValueRegistration(nullptr, &RenewAtShutdown, -1000000);
    }

    void RenewThreadValues()
    {
        g_Generation.fetch_add(1, std::memory_order_relaxed);
    }

    void OnConstruct()
    {
        if (s_InstanceCount.load() != 0)
            LUDEX_LOG_ERROR("Only one instance of the TLS allocator is allowed because of TLS implementation");
        s_InstanceCount.fetch_add(1);
    }

    void OnDestruct()
    {
        s_InstanceCount.fetch_sub(1);
    }

    void LockSlots() { SlotMutex().Lock(); }
    void UnlockSlots() { SlotMutex().Unlock(); }

    void DestroyStack(BaseAllocator* stack)
    {
        stack->~BaseAllocator();
        FreeWithLabel(stack, kMemManager);
    }
}
