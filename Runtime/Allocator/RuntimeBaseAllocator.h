// The engine's runtime allocator interface: memory for data that a subsystem lays out itself.
#pragma once

#include <cstddef>

class RuntimeBaseAllocator
{
public:
    virtual ~RuntimeBaseAllocator() {}
    // Memory of at least size bytes at the alignment (a power of two), or null.
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    // Null is allowed.
    virtual void Deallocate(void* pointer) = 0;
};
