/*
 * Changes head and tag together through one 128-bit compare-and-swap; Add and Exchange retry with
 * the pair a failed swap returned, while Clear tries once. Add leaves the tag as it is, but Clear
 * raises it by one, so an Add still expecting the old tag returns false.
 */
#include "Runtime/Threads/AtomicList.h"

bool AtomicList::Add(AtomicNode* first, AtomicNode* last, uint64_t expectedTag)
{
    Word current = LoadPair();
    for (;;)
    {
        const Pair p = Unpack(current);
        if (p.tag != expectedTag)
            return false;
        // Linked before the swap, because a successful swap makes the whole chain reachable by
        // other threads.
        __atomic_store_n(&last->_next, p.head, __ATOMIC_RELAXED);
        const Word desired = Pack(first, p.tag);
        const Word seen = __sync_val_compare_and_swap(&m_Word, current, desired);
        if (seen == current)
            return true;
        current = seen;
    }
}

AtomicNode* AtomicList::Exchange(uint64_t newTag)
{
    Word current = LoadPair();
    for (;;)
    {
        const Word seen = __sync_val_compare_and_swap(&m_Word, current, Pack(nullptr, newTag));
        if (seen == current)
            return Unpack(current).head;
        current = seen;
    }
}

AtomicNode* AtomicList::Clear(AtomicNode* expectedHead, uint64_t expectedTag)
{
    const Word expected = Pack(expectedHead, expectedTag);
    if (CompareAndSwap(expected, Pack(nullptr, expectedTag + 1)))
        return expectedHead;
    return nullptr;
}
