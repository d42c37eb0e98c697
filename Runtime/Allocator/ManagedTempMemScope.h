// The temporary memory of managed code: a per-thread, nestable scope that lends the thread a pooled
// stack allocator and frees everything allocated in it when it closes. Scopes close in reverse
// order of opening.
#pragma once

#include <cstddef>

#include "Runtime/Utilities/dynamic_array.h"

class StackAllocator;
struct ManagedTempMemPoolEntry;

class ManagedTempMemScope
{
public:
    explicit ManagedTempMemScope(bool open = true);
    ~ManagedTempMemScope() noexcept;
    ManagedTempMemScope(const ManagedTempMemScope&) = delete;
    ManagedTempMemScope& operator=(const ManagedTempMemScope&) = delete;

    StackAllocator* GetAllocator() const { return m_Allocator; }
    // Frees everything allocated in the scope, as closing it and opening a new one would, keeping
    // its pooled stack (no trip through the pool). Only for the thread's innermost scope.
    void Renew();
    // The thread's innermost open scope, or null.
    static ManagedTempMemScope* GetCurrent();
    // Temporary memory for managed code on this thread, freed when the current scope closes; null
    // outside any scope.
    static void* Allocate(size_t size, size_t alignment);
    // The pooled stacks made so far: each is made once and lent again to later scopes.
    static int GetPooledStackCount();

private:
    dynamic_array<void*> m_Allocations;
    StackAllocator* m_Allocator;
    ManagedTempMemPoolEntry* m_PooledStack;
    ManagedTempMemScope* m_Previous;
};
