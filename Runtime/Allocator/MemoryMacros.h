// Allocation entry points and the macros that name the caller's source location.
// Every block is aligned to at least 16 bytes; a size of 0 yields a valid, distinct block.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"

// Every label; MallocInternal and FreeWithLabel end here for whatever the calling thread's
// scratch stack or job scratch block does not take.
void* MallocInternalOutOfLine(size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line);
void FreeWithLabelOutOfLine(void* ptr, MemLabelId label);

namespace MemoryManagerDetail
{
    // The job temp allocator serving each job temp label once the allocators are set up; null for
    // other labels, in debug allocator mode and before set-up.
    extern std::atomic<ThreadsafeLinearAllocator*> g_JobTempByLabel[kMemTempJobAsyncId + 1];

    inline ThreadsafeLinearAllocator* JobTempAllocatorFor(MemLabelId label)
    {
        if (static_cast<uint32_t>(label.identifier - kMemTempJobAllocId) >
            uint32_t(kMemTempJobAsyncId - kMemTempJobAllocId))
            return nullptr;
        return g_JobTempByLabel[label.identifier].load(std::memory_order_relaxed);
    }
}

// Scratch memory that fits the calling thread's stack or job block is made and freed at the call
// site.
__attribute__((always_inline)) inline void* MallocInternal(size_t size, size_t alignment, MemLabelId label, int options,
    const char* file, int line)
{
    if (label.identifier == kMemTempAllocId)
    {
        if (alignment <= StackAllocator::kHeaderSize)
        {
            if (StackAllocator* stack = TLSAllocator<StackAllocator>::GetCurrentStack())
            {
                if (void* p = stack->AllocateInBlock(size ? size : 1, StackAllocator::kHeaderSize))
                    return p;
            }
        }
    }
    else if (ThreadsafeLinearAllocator* jobTemp = MemoryManagerDetail::JobTempAllocatorFor(label))
    {
        if (void* p = jobTemp->AllocateInThreadBlock(size ? size : 1, ((alignment - 1) | 15) + 1))
            return p;
    }
    return MallocInternalOutOfLine(size, alignment, label, options, file, line);
}

__attribute__((always_inline)) inline void FreeWithLabel(void* ptr, MemLabelId label)
{
    if (label.identifier == kMemTempAllocId)
    {
        StackAllocator* stack = TLSAllocator<StackAllocator>::GetCurrentStack();
        if (stack && stack->DeallocateInBlock(ptr))
            return;
    }
    else if (ThreadsafeLinearAllocator* jobTemp = MemoryManagerDetail::JobTempAllocatorFor(label))
    {
        if (jobTemp->DeallocateInThreadBlock(ptr))
            return;
    }
    FreeWithLabelOutOfLine(ptr, label);
}

void* MallocWithLabel(size_t size, MemLabelId label, size_t alignment, const char* file, int line);
void* CallocInternal(size_t count, size_t size, size_t alignment, MemLabelId label, int options, const char* file,
    int line);
void* ReallocInternal(void* ptr, size_t size, size_t alignment, MemLabelId label, int options, const char* file,
    int line);
// Zero-filled block straight from the C library for allocators' own bookkeeping; null on overflow.
void* CallocChecked(size_t count, size_t size);

#define LUDEX_MALLOC(label, size) MallocInternal((size), 16, (label), kAllocateOptionNone, __FILE__, __LINE__)
#define LUDEX_MALLOC_ALIGNED(label, size, align) \
    MallocInternal((size), (align), (label), kAllocateOptionNone, __FILE__, __LINE__)
#define LUDEX_MALLOC_NULL(label, size) MallocInternal((size), 16, (label), kAllocateOptionMayFail, __FILE__, __LINE__)
#define LUDEX_CALLOC(label, count, size) \
    CallocInternal((count), (size), 16, (label), kAllocateOptionNone, __FILE__, __LINE__)
#define LUDEX_REALLOC(label, ptr, size) \
    ReallocInternal((ptr), (size), 16, (label), kAllocateOptionNone, __FILE__, __LINE__)
#define LUDEX_REALLOC_ALIGNED(label, ptr, size, align) \
    ReallocInternal((ptr), (size), (align), (label), kAllocateOptionNone, __FILE__, __LINE__)
#define LUDEX_FREE(label, ptr) FreeWithLabel((ptr), (label))

namespace ludex_memory_detail
{
    template<typename T>
    struct LabelledNew
    {
        MemLabelId label;
        const char* file;
        int line;
        template<typename... Args>
        T* operator()(Args&&... args) const
        {
            void* p = MallocInternal(sizeof(T), alignof(T) > 16 ? alignof(T) : 16, label, kAllocateOptionNone, file,
                line);
            return p ? new (p) T(std::forward<Args>(args)...) : nullptr;
        }
    };

    template<typename T>
    inline void DeleteWithLabel(T* p, MemLabelId label)
    {
        if (p)
        {
            p->~T();
            FreeWithLabel(const_cast<void*>(static_cast<const void*>(p)), label);
        }
    }
}

// LUDEX_NEW(Type, label)(constructor arguments...) and LUDEX_DELETE(pointer, label).
#define LUDEX_NEW(type, label) (::ludex_memory_detail::LabelledNew<type>{(label), __FILE__, __LINE__})
#define LUDEX_DELETE(ptr, label) ::ludex_memory_detail::DeleteWithLabel((ptr), (label))
