/*
 * Lends each open scope a stack allocator from a shared pool and takes it back when the scope
 * closes. A thread-local pointer names the innermost scope and m_Previous links it to the one
 * outside, so Allocate needs no scope argument. Each block is noted in m_Allocations and freed one
 * by one before the stack is reset. A scope built with open false takes no stack and never becomes
 * current.
 */
#include "Runtime/Allocator/ManagedTempMemScope.h"

#include <atomic>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Utilities/RuntimeStatic.h"

// The node lives inside the entry, so pushing it to the pool allocates nothing. An entry must keep
// its address, since data[0] points back to it.
struct ManagedTempMemPoolEntry
{
    AtomicNode node;  // data[0] is the entry itself
    StackAllocator allocator;

    ManagedTempMemPoolEntry() : allocator(16384, kMemTempJobAlloc, "ManagedTempMem") { node.data[0] = this; }
};

namespace
{
    class ManagedTempMemPool
    {
    public:
        ManagedTempMemPool() : m_Created(0) {}
        ~ManagedTempMemPool()
        {
            while (AtomicNode* node = m_Free.Pop())
            {
                ManagedTempMemPoolEntry* entry = static_cast<ManagedTempMemPoolEntry*>(node->data[0]);
                entry->~ManagedTempMemPoolEntry();
                LUDEX_FREE(kMemPoolAlloc, entry);
            }
        }

        ManagedTempMemPoolEntry* Take()
        {
            // A returned entry is reused as it is, without being constructed again, so it must
            // come back empty.
            if (AtomicNode* node = m_Free.Pop())
                return static_cast<ManagedTempMemPoolEntry*>(node->data[0]);
            void* memory = LUDEX_MALLOC_ALIGNED(kMemPoolAlloc, sizeof(ManagedTempMemPoolEntry), 64);
            m_Created.fetch_add(1, std::memory_order_relaxed);
            // Built by placement new, which is why the pool's destructor calls the entry's
            // destructor itself before freeing the memory.
            return new (memory) ManagedTempMemPoolEntry();
        }
        void Return(ManagedTempMemPoolEntry* entry) { m_Free.Push(&entry->node); }
        int CreatedCount() const { return m_Created.load(std::memory_order_relaxed); }

    private:
        AtomicStack m_Free;
        std::atomic<int> m_Created;
    };

    RuntimeStatic<ManagedTempMemPool, true> s_ManagedTempMemPool(kMemUtility, 64, "Scripting", "ManagedTempMemPool");
    thread_local ManagedTempMemScope* t_CurrentManagedTempMemScope = nullptr;
}

ManagedTempMemScope::ManagedTempMemScope(bool open)
    : m_Allocations(kMemDynamicArray), m_Allocator(nullptr), m_PooledStack(nullptr), m_Previous(nullptr)
{
    if (!open)
        return;
    m_PooledStack = s_ManagedTempMemPool->Take();
    m_Previous = t_CurrentManagedTempMemScope;
    t_CurrentManagedTempMemScope = this;
    m_Allocator = &m_PooledStack->allocator;
}

ManagedTempMemScope::~ManagedTempMemScope() noexcept
{
    if (m_PooledStack == nullptr)
        return;
    for (void* allocation : m_Allocations)
        m_Allocator->Deallocate(allocation);
    m_Allocator->ReleaseAll();
    t_CurrentManagedTempMemScope = m_Previous;
    // Comes after the release and the last use of m_Allocator, since another thread may take the
    // entry as soon as it is pushed.
    s_ManagedTempMemPool->Return(m_PooledStack);
    m_Allocations.clear_dealloc();
}

void ManagedTempMemScope::Renew()
{
    if (m_PooledStack == nullptr)
        return;
    for (void* allocation : m_Allocations)
        m_Allocator->Deallocate(allocation);
    m_Allocator->ReleaseAll();
    // The scope stays open, so the list is only emptied here, while the destructor uses
    // clear_dealloc.
    m_Allocations.clear();
}

ManagedTempMemScope* ManagedTempMemScope::GetCurrent()
{
    return t_CurrentManagedTempMemScope;
}

void* ManagedTempMemScope::Allocate(size_t size, size_t alignment)
{
    ManagedTempMemScope* scope = t_CurrentManagedTempMemScope;
    if (scope == nullptr || scope->m_Allocator == nullptr)
        return nullptr;
    // Raises smaller alignments to 16: 4 becomes 16, while 64 stays 64.
    void* memory = scope->m_Allocator->Allocate(size, alignment < 16 ? 16 : alignment);
    if (memory != nullptr)
        scope->m_Allocations.push_back(memory);
    return memory;
}

int ManagedTempMemScope::GetPooledStackCount()
{
    return s_ManagedTempMemPool->CreatedCount();
}
