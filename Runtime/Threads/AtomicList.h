// A tagged list head: {head node, 64-bit tag}, always read and written together as one 128-bit
// unit, so that a stale compare fails even when the same head pointer comes back.
#pragma once

#include <cstdint>

#include "Runtime/Threads/AtomicQueue.h"

class alignas(16) AtomicList
{
public:
    void Init() { Store(nullptr, 0); }
    uint64_t Tag() const { return Unpack(LoadPair()).tag; }
    AtomicNode* Peek() const { return Unpack(LoadPair()).head; }
    // Head and tag together.
    AtomicNode* Load(uint64_t& tag) const
    {
        const Pair p = Unpack(LoadPair());
        tag = p.tag;
        return p.head;
    }
    // Prepends the chain first..last while the tag equals the expected one; retried while only the
    // head changed; false as soon as the tag differs.
    bool Add(AtomicNode* first, AtomicNode* last, uint64_t expectedTag);
    // Sets {null, newTag}; returns the old head.
    AtomicNode* Exchange(uint64_t newTag);
    void Reset(AtomicNode* head, uint64_t tag) { Store(head, tag); }
    // When the pair equals the expectation: sets {null, tag + 1} and returns the old head; else null.
    AtomicNode* Clear(AtomicNode* expectedHead, uint64_t expectedTag);

private:
    typedef unsigned __int128 Word;
    struct Pair
    {
        AtomicNode* head;
        uint64_t tag;
    };

    static Word Pack(AtomicNode* head, uint64_t tag)
    {
        return static_cast<Word>(reinterpret_cast<uintptr_t>(head)) | (static_cast<Word>(tag) << 64);
    }
    static Pair Unpack(Word w)
    {
        return Pair{reinterpret_cast<AtomicNode*>(static_cast<uintptr_t>(static_cast<uint64_t>(w))),
            static_cast<uint64_t>(w >> 64)};
    }
    Word LoadPair() const
    {
        // A compare-and-swap with equal values reads both words in one step.
        return __sync_val_compare_and_swap(const_cast<Word*>(&m_Word), Word(0), Word(0));
    }
    bool CompareAndSwap(Word expected, Word desired)
    {
        return __sync_bool_compare_and_swap(&m_Word, expected, desired);
    }
    void Store(AtomicNode* head, uint64_t tag)
    {
        Word expected = LoadPair();
        while (!CompareAndSwap(expected, Pack(head, tag)))
            expected = LoadPair();
    }

    Word m_Word = 0;
};
