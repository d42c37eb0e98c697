/*
 * Takes blocks from the C library and records their addresses in a table, which answers whether a
 * pointer belongs here. The lock covers only the table, never the library calls. An address must
 * therefore leave the table before its block is freed: once freed, another thread may receive and
 * record the same address, and a late removal would erase that new record.
 */
#include "Runtime/Allocator/IphoneNewLabelAllocator.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

// malloc on this platform returns blocks aligned for any fundamental type.
static constexpr size_t kMallocAlignment = alignof(std::max_align_t);

IphoneNewLabelAllocator::IphoneNewLabelAllocator(const char* name) : BaseAllocator(name, false) {}

IphoneNewLabelAllocator::~IphoneNewLabelAllocator() {}

bool IphoneNewLabelAllocator::Record(void* ptr)
{
    AllocatorLock::AutoLock lock(m_Mutex);
    return m_Table.Insert(ptr);
}

bool IphoneNewLabelAllocator::Forget(void* ptr)
{
    AllocatorLock::AutoLock lock(m_Mutex);
    return m_Table.Remove(ptr);
}

static void* SystemAllocate(size_t size, size_t alignment)
{
    if (alignment <= kMallocAlignment)
        return std::malloc(size);
    void* p = nullptr;
    if (posix_memalign(&p, alignment, size) != 0)
        return nullptr;
    return p;
}

void* IphoneNewLabelAllocator::Allocate(size_t size, size_t alignment)
{
    void* p = SystemAllocate(size, alignment);
    // An unrecorded block would be denied by Contains and TryDeallocate, so it is not handed out.
    if (p && !Record(p))
    {
        std::free(p);
        return nullptr;
    }
    return p;
}

void* IphoneNewLabelAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    if (ptr && !Contains(ptr))
        return nullptr;
    // realloc keeps only malloc's alignment, so stricter requests allocate, copy and free instead.
    if (size != 0 && alignment > kMallocAlignment)
    {
        void* p = SystemAllocate(size, alignment);
        if (!p)
            return nullptr;
        if (!Record(p))
        {
            std::free(p);
            return nullptr;
        }
        if (ptr)
        {
            // The usable size may exceed what was requested, hence the limit to the new size.
            const size_t old = malloc_usable_size(ptr);
            std::memcpy(p, ptr, old < size ? old : size);
            Deallocate(ptr);
        }
        return p;
    }
    if (ptr)
        Forget(ptr);
    void* p = std::realloc(ptr, size);
    if (!p)
    {
        // On failure realloc leaves the old block alive, so its record is restored. Null for size
        // 0 is taken as freed.
        if (ptr && size != 0)
            Record(ptr);
        return nullptr;
    }
    // The old block is gone: a block that cannot be recorded is still the caller's data, handed
    // back unrecorded (freeing it would lose the data and leave the caller a dangling pointer).
    Record(p);
    return p;
}

void IphoneNewLabelAllocator::Deallocate(void* ptr)
{
    if (!ptr)
        return;
    Forget(ptr);
    std::free(ptr);
}

bool IphoneNewLabelAllocator::TryDeallocate(void* ptr)
{
    // Forget tests and clears under one lock hold, so of two racing calls for a block only one
    // reaches free.
    if (!ptr || !Forget(ptr))
        return false;
    std::free(ptr);
    return true;
}

bool IphoneNewLabelAllocator::Contains(const void* ptr) const
{
    if (!ptr)
        return false;
    AllocatorLock::AutoLock lock(m_Mutex);
    return m_Table.Contains(ptr);
}

size_t IphoneNewLabelAllocator::GetPtrSize(const void* ptr) const
{
    return Contains(ptr) ? malloc_usable_size(const_cast<void*>(ptr)) : 0;
}
