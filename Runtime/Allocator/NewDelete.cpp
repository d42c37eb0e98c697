// The language's global allocation functions go through the memory manager under label NewDelete.
// Address-sanitised builds keep the sanitizer's own operators so that it sees every block exactly.
#include <cstddef>
#include <new>

#include "Runtime/Allocator/MemoryManager.h"

#if !defined(LUDEX_ASAN)

// A request for zero bytes is legal and must still yield a usable pointer, so it becomes 4 before
// it reaches the manager.
void* operator new(size_t size)
{
    if (size == 0)
        size = 4;
    // The first call, which may come from a static constructor, also constructs the manager.
    return GetMemoryManager().Allocate(size, 16, kMemNewDelete, 0, "Overloaded New", 0);
}

void* operator new[](size_t size)
{
    if (size == 0)
        size = 4;
    return GetMemoryManager().Allocate(size, 16, kMemNewDelete, 0, "Overloaded New[]", 0);
}

// Picked by new (std::nothrow): the tag only selects the overload, and a null from Allocate goes
// back to the caller as the result.
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return GetMemoryManager().Allocate(size, 16, kMemNewDelete, 0, "Overloaded New", 0);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return GetMemoryManager().Allocate(size, 16, kMemNewDelete, 0, "Overloaded New[]", 0);
}

// Chosen for types aligned more strictly than the default for new; their alignment replaces the
// fixed 16 of the plain forms.
void* operator new(size_t size, std::align_val_t alignment)
{
    if (size == 0)
        size = 4;
    return GetMemoryManager().Allocate(size, static_cast<size_t>(alignment), kMemNewDelete, 0, "Overloaded New", 0);
}

void* operator new[](size_t size, std::align_val_t alignment)
{
    if (size == 0)
        size = 4;
    return GetMemoryManager().Allocate(size, static_cast<size_t>(alignment), kMemNewDelete, 0, "Overloaded New[]", 0);
}

// The label has to stay the one that the new operators pass.
void operator delete(void* p) noexcept
{
    GetMemoryManager().Deallocate(p, kMemNewDelete);
}
void operator delete[](void* p) noexcept
{
    GetMemoryManager().Deallocate(p, kMemNewDelete);
}
// The compiler may call this sized form in place of the plain one, so both must release a block
// the same way; the size is dropped.
void operator delete(void* p, size_t) noexcept
{
    GetMemoryManager().Deallocate(p, kMemNewDelete);
}
void operator delete[](void* p, size_t) noexcept
{
    GetMemoryManager().Deallocate(p, kMemNewDelete);
}
// Runs when a constructor throws inside a new (std::nothrow) expression.
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    GetMemoryManager().Deallocate(p, kMemNewDelete);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    GetMemoryManager().Deallocate(p, kMemNewDelete);
}
// The alignment is not passed on: the manager gets only the pointer and the label, as for a
// 16-aligned block.
void operator delete(void* p, std::align_val_t) noexcept
{
    GetMemoryManager().Deallocate(p, kMemNewDelete);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    GetMemoryManager().Deallocate(p, kMemNewDelete);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept
{
    GetMemoryManager().Deallocate(p, kMemNewDelete);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept
{
    GetMemoryManager().Deallocate(p, kMemNewDelete);
}

#endif
