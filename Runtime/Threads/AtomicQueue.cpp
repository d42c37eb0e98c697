#include "Runtime/Threads/AtomicQueue.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
    typedef unsigned __int128 Word;

    inline Word Pack(AtomicNode* node, uint64_t tag)
    {
        return static_cast<Word>(reinterpret_cast<uintptr_t>(node)) | (static_cast<Word>(tag) << 64);
    }
    inline AtomicNode* NodeOf(Word w)
    {
        return reinterpret_cast<AtomicNode*>(static_cast<uintptr_t>(static_cast<uint64_t>(w)));
    }
    inline uint64_t TagOf(Word w)
    {
        return static_cast<uint64_t>(w >> 64);
    }

    typedef uint64_t __attribute__((may_alias)) AliasedWord;

    // Reads the tag, then the node, as two plain atomic loads: cheaper than a locked 128-bit read.
    // A torn pair only makes the following compare-and-swap fail: the tag grows with every change,
    // so a pair that still matches at the swap was one consistent state throughout.
    inline Word LoadWord(const Word* w)
    {
        const AliasedWord* halves = reinterpret_cast<const AliasedWord*>(w);
        const uint64_t tag = __atomic_load_n(&halves[1], __ATOMIC_ACQUIRE);
        const uint64_t node = __atomic_load_n(&halves[0], __ATOMIC_ACQUIRE);
        return static_cast<Word>(node) | (static_cast<Word>(tag) << 64);
    }

    inline AtomicNode* LoadNext(AtomicNode* node)
    {
        return __atomic_load_n(&node->_next, __ATOMIC_ACQUIRE);
    }
    inline void StoreNext(AtomicNode* node, AtomicNode* next, int order)
    {
        __atomic_store_n(&node->_next, next, order);
    }
}

void FreeAtomicNode(AtomicNode* node)
{
    LUDEX_FREE(kMemThread, node);
}

// ---- AtomicStack

void AtomicStack::Init()
{
    Word expected = Load();
    while (!__sync_bool_compare_and_swap(&m_Head, expected, Pack(nullptr, TagOf(expected) + 1)))
        expected = Load();
}

AtomicStack::Word AtomicStack::Load() const
{
    return LoadWord(&m_Head);
}

bool AtomicStack::IsEmpty() const
{
    return NodeOf(Load()) == nullptr;
}

void AtomicStack::PushAll(AtomicNode* first, AtomicNode* last)
{
    Word current = Load();
    for (;;)
    {
        StoreNext(last, NodeOf(current), __ATOMIC_RELAXED);
        const Word seen = __sync_val_compare_and_swap(&m_Head, current, Pack(first, TagOf(current) + 1));
        if (seen == current)
            return;
        current = seen;
    }
}

AtomicNode* AtomicStack::Pop()
{
    Word current = Load();
    for (;;)
    {
        AtomicNode* top = NodeOf(current);
        if (top == nullptr)
            return nullptr;
        // The node may already be popped and reused by another thread; the tagged compare then fails.
        AtomicNode* next = LoadNext(top);
        const Word seen = __sync_val_compare_and_swap(&m_Head, current, Pack(next, TagOf(current) + 1));
        if (seen == current)
            return top;
        current = seen;
    }
}

AtomicNode* AtomicStack::PopAll()
{
    Word current = Load();
    for (;;)
    {
        AtomicNode* top = NodeOf(current);
        if (top == nullptr)
            return nullptr;
        const Word seen = __sync_val_compare_and_swap(&m_Head, current, Pack(nullptr, TagOf(current) + 1));
        if (seen == current)
            return top;
        current = seen;
    }
}

static_assert(sizeof(AtomicStack) == 64, "the stack head has a cache line to itself");

AtomicStack* CreateAtomicStack()
{
    void* memory = LUDEX_MALLOC_ALIGNED(kMemThread, sizeof(AtomicStack), 64);
    if (memory == nullptr)
        return nullptr;
    // The constructor bumps the head's tag: the head it reads starts zeroed. The barrier keeps the
    // compiler from dropping the fill as a store before the object's lifetime.
    std::memset(memory, 0, sizeof(AtomicStack));
    __asm__ __volatile__("" : : "r"(memory) : "memory");
    return new (memory) AtomicStack();
}

void DestroyAtomicStack(AtomicStack* stack)
{
    if (stack == nullptr)
        return;
    stack->~AtomicStack();
    LUDEX_FREE(kMemThread, stack);
}

// ---- AtomicQueue

AtomicQueue::AtomicQueue(MemLabelId label) : m_Label(label)
{
    AtomicNode* dummy = static_cast<AtomicNode*>(LUDEX_MALLOC(label, sizeof(AtomicNode)));
    dummy->_next = nullptr;
    dummy->data[0] = dummy->data[1] = dummy->data[2] = nullptr;
    m_Head = Pack(dummy, 0);
    m_Tail = dummy;
}

AtomicQueue::~AtomicQueue()
{
    if (AtomicNode* dummy = NodeOf(LoadHead()))
        LUDEX_FREE(m_Label, dummy);
}

AtomicNode* AtomicQueue::TakeDummyNode()
{
    AtomicNode* dummy = NodeOf(LoadHead());
    m_Head = Pack(nullptr, TagOf(LoadHead()) + 1);
    m_Tail = nullptr;
    return dummy;
}

AtomicQueue::Word AtomicQueue::LoadHead() const
{
    return LoadWord(&m_Head);
}

void AtomicQueue::EnqueueAll(AtomicNode* first, AtomicNode* last)
{
    StoreNext(last, nullptr, __ATOMIC_RELAXED);
    AtomicNode* previous = __atomic_exchange_n(&m_Tail, last, __ATOMIC_ACQ_REL);
    // Until this link is stored the queue looks empty past `previous`.
    StoreNext(previous, first, __ATOMIC_RELEASE);
}

AtomicNode* AtomicQueue::Dequeue()
{
    Word current = LoadHead();
    for (;;)
    {
        AtomicNode* dummy = NodeOf(current);
        AtomicNode* next = LoadNext(dummy);
        if (next == nullptr)
            return nullptr;
        // Read the data before claiming: once the head moves on, `next` may be handed out by another
        // dequeue. Atomic reads, since a stale attempt may overlap its reuse (its compare then fails).
        void* d0 = __atomic_load_n(&next->data[0], __ATOMIC_RELAXED);
        void* d1 = __atomic_load_n(&next->data[1], __ATOMIC_RELAXED);
        void* d2 = __atomic_load_n(&next->data[2], __ATOMIC_RELAXED);
        const Word seen = __sync_val_compare_and_swap(&m_Head, current, Pack(next, TagOf(current) + 1));
        if (seen == current)
        {
            __atomic_store_n(&dummy->data[0], d0, __ATOMIC_RELAXED);
            __atomic_store_n(&dummy->data[1], d1, __ATOMIC_RELAXED);
            __atomic_store_n(&dummy->data[2], d2, __ATOMIC_RELAXED);
            return dummy;
        }
        current = seen;
    }
}

bool AtomicQueue::IsEmpty() const
{
    return LoadNext(NodeOf(LoadHead())) == nullptr;
}

static_assert(sizeof(AtomicQueue) == 64, "the queue sits on one 64-byte block");

AtomicQueue* CreateAtomicQueue(MemLabelId label)
{
    void* memory = LUDEX_MALLOC_ALIGNED(label, sizeof(AtomicQueue), 64);
    return new (memory) AtomicQueue(label);
}

void DestroyAtomicQueue(AtomicQueue* queue, MemLabelId label)
{
    if (queue == nullptr)
        return;
    queue->~AtomicQueue();
    LUDEX_FREE(label, queue);
}

void DrainAndDestroyQueuePair(AtomicQueuePair& owner)
{
    AtomicQueue* queues[2] = {owner.first, owner.second};
    for (AtomicQueue* queue : queues)
    {
        if (queue == nullptr)
            continue;
        while (AtomicNode* node = queue->Dequeue())
            LUDEX_FREE(owner.nodeLabel, node);
        DestroyAtomicQueue(queue, owner.nodeLabel);
    }
    owner.first = owner.second = nullptr;
}
