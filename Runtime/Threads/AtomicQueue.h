// Nodes of the lock-free lists. A node belongs to its user, who usually recycles it.
#pragma once

#include <cstdint>

struct AtomicNode
{
    AtomicNode* _next;
    void* data[3];

    AtomicNode* Next() const { return __atomic_load_n(&_next, __ATOMIC_ACQUIRE); }
    // Plain store for nodes not yet published; returns the previous value.
    AtomicNode* SetNext(AtomicNode* next)
    {
        AtomicNode* previous = _next;
        _next = next;
        return previous;
    }
};
static_assert(sizeof(AtomicNode) == 32, "AtomicNode is 32 bytes");
