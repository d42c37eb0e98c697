// The lock-free queue between the transport's threads: one producer, one consumer, unbounded. Nodes
// live in one chain; the nodes before the consumer's head are recycled by the producer, so the steady
// path allocates nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"

template<typename T>
class OknetMessageQueue
{
public:
    // One node plus `preallocated` more are made now.
    explicit OknetMessageQueue(int32_t preallocated = 0)
    {
        Node* dummy = NewNode();
        m_Tail = dummy;
        m_Head.store(dummy, std::memory_order_relaxed);
        m_CachedHead = dummy;
        m_FirstFree = dummy;
        for (int32_t i = 0; i < preallocated; ++i)
        {
            Node* node = NewNode();
            if (node == nullptr)
                break;
            node->next.store(m_FirstFree, std::memory_order_relaxed);
            m_FirstFree = node;
        }
    }

    ~OknetMessageQueue()
    {
        Node* node = m_FirstFree;
        while (node != nullptr)
        {
            Node* next = node->next.load(std::memory_order_relaxed);
            node->~Node();
            LUDEX_FREE(kMemOknet, node);
            node = next;
        }
    }

    OknetMessageQueue(const OknetMessageQueue&) = delete;
    OknetMessageQueue& operator=(const OknetMessageQueue&) = delete;

    // Producer only. False only when a node cannot be allocated.
    bool Push(const T& value)
    {
        Node* node = TakeNode();
        if (node == nullptr)
            return false;
        node->next.store(nullptr, std::memory_order_relaxed);
        node->value = value;
        m_Pushed.store(m_Pushed.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        m_Tail->next.store(node, std::memory_order_release);
        m_Tail = node;
        return true;
    }

    // Consumer only. False when empty.
    bool Pop(T& out)
    {
        Node* head = m_Head.load(std::memory_order_relaxed);
        Node* next = head->next.load(std::memory_order_acquire);
        if (next == nullptr)
            return false;
        out = next->value;
        // The old head becomes recyclable once the producer sees the new one.
        m_Head.store(next, std::memory_order_release);
        m_Popped.store(m_Popped.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return true;
    }

    // Consumer only: whether a Pop would find a value.
    bool HasValue() const
    {
        return m_Head.load(std::memory_order_relaxed)->next.load(std::memory_order_acquire) != nullptr;
    }

    // Exact on the producer's and the consumer's thread as of their own last operation; the other side's
    // count may lag a little.
    int32_t GetCount() const
    {
        const int64_t count = int64_t(m_Pushed.load(std::memory_order_relaxed)) -
            int64_t(m_Popped.load(std::memory_order_relaxed));
        return count > 0 ? int32_t(count) : 0;
    }
    // Producer only: whether fewer than limit values are queued. The consumer's count is read only when the
    // one seen last says no (it only grows), so the producer does not load the consumer's line every time.
    bool HasRoom(int32_t limit)
    {
        const uint32_t pushed = m_Pushed.load(std::memory_order_relaxed);
        if (int32_t(pushed - m_SeenPopped) < limit)
            return true;
        m_SeenPopped = m_Popped.load(std::memory_order_relaxed);
        return int32_t(pushed - m_SeenPopped) < limit;
    }
    // Producer only: the nodes made so far.
    int32_t GetAllocatedNodeCount() const { return m_NodeCount; }

private:
    struct Node
    {
        std::atomic<Node*> next{nullptr};
        T value{};
    };

    Node* NewNode()
    {
        void* memory = LUDEX_MALLOC_NULL(kMemOknet, sizeof(Node));
        if (memory == nullptr)
            return nullptr;
        ++m_NodeCount;
        return new (memory) Node();
    }

    Node* TakeNode()
    {
        if (m_FirstFree == m_CachedHead)
        {
            m_CachedHead = m_Head.load(std::memory_order_acquire);
            if (m_FirstFree == m_CachedHead)
                return NewNode();
        }
        Node* node = m_FirstFree;
        m_FirstFree = node->next.load(std::memory_order_relaxed);
        return node;
    }

    // Producer side. Each side writes its own count (no read-modify-write the other side contends for).
    alignas(64) Node* m_Tail;
    Node* m_CachedHead;
    Node* m_FirstFree;
    int32_t m_NodeCount = 0;
    uint32_t m_SeenPopped = 0;
    std::atomic<uint32_t> m_Pushed{0};
    // Consumer side, on its own cache line.
    alignas(64) std::atomic<Node*> m_Head;
    std::atomic<uint32_t> m_Popped{0};
};
