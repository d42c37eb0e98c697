// The scene's record per shape pair: an open-addressing table (linear probing, a power-of-two
// size at most half full, erasing by shifting the following entries back), so a lookup is one
// probe of a flat array instead of a bucket and a node.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "Platform/PhysicsKit/PxKitTypes.h"

namespace physx
{
    typedef std::pair<PxU64, PxU64> BtPairKey;

    struct BtPairKeyHash
    {
        size_t operator()(const BtPairKey& key) const
        {
            const PxU64 mixed = (key.first * 0x9E3779B97F4A7C15ull) ^
                (key.second + 0x632BE59BD9B4E019ull + (key.first << 6));
            return size_t(mixed ^ (mixed >> 29));
        }
    };

    template<class Value>
    class BtPairTable
    {
    public:
        // The value of the pair, or null.
        Value* Find(const BtPairKey& key)
        {
            if (m_Count == 0)
                return nullptr;
            for (size_t i = Home(key);; i = (i + 1) & m_Mask)
            {
                Slot& slot = m_Slots[i];
                if (!slot.used)
                    return nullptr;
                if (slot.key == key)
                    return &slot.value;
            }
        }
        void Set(const BtPairKey& key, const Value& value)
        {
            if (Value* found = Find(key))
            {
                *found = value;
                return;
            }
            if ((m_Count + 1) * 2 > m_Slots.size())
                Grow();
            Place(key, value);
        }
        void Erase(const BtPairKey& key)
        {
            if (m_Count == 0)
                return;
            size_t i = Home(key);
            while (m_Slots[i].used && m_Slots[i].key != key)
                i = (i + 1) & m_Mask;
            if (!m_Slots[i].used)
                return;
            // Entries after the hole that would no longer be found move back into it.
            for (size_t j = (i + 1) & m_Mask; m_Slots[j].used; j = (j + 1) & m_Mask)
            {
                const size_t home = Home(m_Slots[j].key);
                const bool reachable = i <= j ? (home > i && home <= j) : (home > i || home <= j);
                if (reachable)
                    continue;
                m_Slots[i] = m_Slots[j];
                i = j;
            }
            m_Slots[i].used = false;
            --m_Count;
        }
        size_t Size() const { return m_Count; }

    private:
        struct Slot
        {
            BtPairKey key;
            Value value;
            bool used = false;
        };

        size_t Home(const BtPairKey& key) const { return BtPairKeyHash()(key) & m_Mask; }
        void Place(const BtPairKey& key, const Value& value)
        {
            size_t i = Home(key);
            while (m_Slots[i].used)
                i = (i + 1) & m_Mask;
            m_Slots[i].key = key;
            m_Slots[i].value = value;
            m_Slots[i].used = true;
            ++m_Count;
        }
        void Grow()
        {
            std::vector<Slot> old;
            old.swap(m_Slots);
            m_Slots.resize(old.empty() ? 64 : old.size() * 2);
            m_Mask = m_Slots.size() - 1;
            m_Count = 0;
            for (const Slot& slot : old)
                if (slot.used)
                    Place(slot.key, slot.value);
        }

        std::vector<Slot> m_Slots;
        size_t m_Mask = 0;
        size_t m_Count = 0;
    };
}
