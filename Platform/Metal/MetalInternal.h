// What the Metal stand-in's sources share.
#pragma once

#include <cstdint>

namespace mtl
{
    // The nil object of a class, made on first use and kept to the end of the process.
    template<typename T>
    T& NilObjectOf()
    {
        static T* nil = [] {
            T* object = new T();
            object->MarkAsNil();
            return object;
        }();
        return *nil;
    }

    inline uint64_t RoundUpTo(uint64_t value, uint64_t alignment)
    {
        return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
    }
}
