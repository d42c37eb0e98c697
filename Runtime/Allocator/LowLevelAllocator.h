// The C library heap.
#pragma once

#include <cstdlib>

// The static functions let LudexDefaultAllocator take this type as its template argument and call
// it without an instance.
struct LowLevelAllocator
{
    static void* Malloc(size_t size) { return std::malloc(size); }
    static void* Realloc(void* ptr, size_t size) { return std::realloc(ptr, size); }
    static void Free(void* ptr)
    {
        if (ptr)
            std::free(ptr);
    }
};
