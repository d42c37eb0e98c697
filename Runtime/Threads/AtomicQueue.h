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

#include "Runtime/Allocator/MemoryLabels.h"

// Frees a node allocated under label Thread.
void FreeAtomicNode(AtomicNode* node);

// Last in, first out list of caller-owned nodes; any number of pushers and poppers. The head is a
// {node, tag} pair swapped as one 128-bit unit: every change bumps the tag, so a pop whose head was
// popped and pushed back in between fails its compare instead of linking a stale successor.
class alignas(64) AtomicStack
{
public:
    AtomicStack() { Init(); }
    AtomicStack(const AtomicStack&) = delete;
    AtomicStack& operator=(const AtomicStack&) = delete;

    void Init();
    bool IsEmpty() const;
    void Push(AtomicNode* node) { PushAll(node, node); }
    void PushAll(AtomicNode* first, AtomicNode* last);
    AtomicNode* Pop();
    AtomicNode* PopAll();

private:
    typedef unsigned __int128 Word;
    Word Load() const;
    Word m_Head;
};

AtomicStack* CreateAtomicStack();
void DestroyAtomicStack(AtomicStack* stack);

// First in, first out list; any number of enqueuers (one exchange each) and dequeuers. It always
// holds one dummy node: a dequeue returns the previous dummy carrying the oldest element's data,
// and the dequeued element's node stays behind as the new dummy.
class alignas(64) AtomicQueue
{
public:
    AtomicQueue(MemLabelId label);
    ~AtomicQueue();
    AtomicQueue(const AtomicQueue&) = delete;
    AtomicQueue& operator=(const AtomicQueue&) = delete;

    void Enqueue(AtomicNode* node) { EnqueueAll(node, node); }
    void EnqueueAll(AtomicNode* first, AtomicNode* last);
    AtomicNode* Dequeue();
    bool IsEmpty() const;
    // Hands the dummy node to the caller, who then owns it: the queue is left without nodes and
    // frees none. For queues whose nodes circulate through a pool that other threads may still
    // read stale nodes of; the queue must be empty and no longer used.
    AtomicNode* TakeDummyNode();

    MemLabelId GetLabel() const { return m_Label; }

private:
    typedef unsigned __int128 Word;
    Word LoadHead() const;

    Word m_Head;  // {dummy node, tag}
    AtomicNode* m_Tail;
    MemLabelId m_Label;
};

AtomicQueue* CreateAtomicQueue(MemLabelId label);
void DestroyAtomicQueue(AtomicQueue* queue, MemLabelId label);

// An owner holding two queues of nodes it allocated under one label.
struct AtomicQueuePair
{
    AtomicQueue* first;
    AtomicQueue* second;
    MemLabelId nodeLabel;
};
// Dequeues both queues until empty, freeing every node under the owner's label, then destroys them.
void DrainAndDestroyQueuePair(AtomicQueuePair& owner);
