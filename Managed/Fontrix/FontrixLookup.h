// The package's run-time lookup tables: a map from a 64-bit key (glyph index, code point, glyph pair key,
// instance id or name hash) to a value, open addressing in managed arrays so the collector sees the values.
// The corlib subset has no dictionary.
#pragma once

#include "Managed/Corlib/Corlib.h"

namespace Fontrix
{
    // Maps 64-bit keys to values by hashing a key to a slot and stepping on, with wrap-around,
    // until the key or an unused slot turns up. Lookups, inserts and removals start from Find, and
    // a new key ends in Put, which grows the three parallel arrays before they pass three quarters
    // full. Two rules hold this together: the capacity is a power of two, so length minus one
    // works as a bit mask, and some slot stays unused, so a probe ends.
    template<typename T>
    struct FNX_Lookup : System::Object
    {
        ostrel::Ref<ostrel::Array<uint64_t>> m_keys;
        ostrel::Ref<ostrel::Array<T>> m_values;
        ostrel::Ref<ostrel::Array<uint8_t>> m_used;
        int32_t m_count;

        OSTREL_GENERIC(FNX_Lookup, T)

        void _ctor() { Reset(8); }
        int32_t get_Count() { return m_count; }
        bool ContainsKey(uint64_t key) { return Find(key) >= 0; }
        // The value, or T() with false.
        bool TryGetValue(uint64_t key, T* value)
        {
            const int64_t slot = Find(key);
            *value = slot >= 0 ? (*m_values)[slot] : T();
            return slot >= 0;
        }
        // A key already present raises ArgumentException.
        void Add(uint64_t key, T value)
        {
            if (Find(key) >= 0)
                ostrel::ThrowNew("System", "ArgumentException", "An item with the same key has already been added.");
            Put(key, value);
        }
        // Adds or replaces.
        void set_Item(uint64_t key, T value)
        {
            const int64_t slot = Find(key);
            if (slot >= 0)
                (*m_values)[slot] = value;
            else
                Put(key, value);
        }
        // False when absent. Later entries of the probe run move back into the gap.
        bool Remove(uint64_t key)
        {
            int64_t gap = Find(key);
            if (gap < 0)
                return false;
            const int64_t mask = m_keys->Length() - 1;
            // Walks the rest of the run to close the gap, because Find stops at the first unused
            // slot and would miss the entries beyond it.
            for (int64_t next = (gap + 1) & mask; (*m_used)[next] != 0; next = (next + 1) & mask)
            {
                const int64_t home = int64_t(Mix((*m_keys)[next]) & uint64_t(mask));
                // An entry stays when its home lies after the gap and no further than its own
                // slot, counted with wrap-around. With gap 6 and next 0 in 8 slots, home 7 stays,
                // while home 6 moves into the gap.
                const bool stays = gap <= next ? (gap < home && home <= next) : (gap < home || home <= next);
                if (stays)
                    continue;
                (*m_keys)[gap] = (*m_keys)[next];
                (*m_values)[gap] = (*m_values)[next];
                gap = next;
            }
            (*m_used)[gap] = 0;
            (*m_values)[gap] = T();
            --m_count;
            return true;
        }
        void Clear() { Reset(8); }

    private:
        static uint64_t Mix(uint64_t key)
        {
            // Folds the high half into the low bits that the mask keeps; without it, keys that
            // differ only in their upper bits would share a home slot.
            key ^= key >> 33;
            key *= 0xff51afd7ed558ccdull;
            key ^= key >> 33;
            return key;
        }
        void Reset(int64_t capacity)
        {
            m_keys = ostrel::Array<uint64_t>::New(capacity);
            m_values = ostrel::Array<T>::New(capacity);
            m_used = ostrel::Array<uint8_t>::New(capacity);
            m_count = 0;
        }
        int64_t Find(uint64_t key)
        {
            const int64_t mask = m_keys->Length() - 1;
            for (int64_t slot = int64_t(Mix(key) & uint64_t(mask));; slot = (slot + 1) & mask)
            {
                if ((*m_used)[slot] == 0)
                    return -1;
                if ((*m_keys)[slot] == key)
                    return slot;
            }
        }
        void Put(uint64_t key, T value)
        {
            // Growth comes before the mask is taken, since it replaces the arrays. With 8 slots
            // the sixth entry fits (24 > 24 is false) and the seventh doubles them (28 > 24).
            if ((int64_t(m_count) + 1) * 4 > m_keys->Length() * 3)
                Grow();
            const int64_t mask = m_keys->Length() - 1;
            int64_t slot = int64_t(Mix(key) & uint64_t(mask));
            while ((*m_used)[slot] != 0)
                slot = (slot + 1) & mask;
            (*m_used)[slot] = 1;
            (*m_keys)[slot] = key;
            (*m_values)[slot] = value;
            ++m_count;
        }
        void Grow()
        {
            // Holds the old arrays while Reset installs empty ones and zeroes the count, which Put
            // builds up again. The wider mask changes home slots, so entries are put again and not
            // copied across.
            ostrel::Ref<ostrel::Array<uint64_t>> keys = m_keys;
            ostrel::Ref<ostrel::Array<T>> values = m_values;
            ostrel::Ref<ostrel::Array<uint8_t>> used = m_used;
            Reset(keys->Length() * 2);
            for (int64_t i = 0; i < keys->Length(); ++i)
                if ((*used)[i] != 0)
                    Put((*keys)[i], (*values)[i]);
        }
    };
}

OSTREL_GENERIC_MEMBERS(Fontrix::FNX_Lookup)
{
    OSTREL_FIELD(m_keys, Private)
    OSTREL_FIELD(m_values, Private)
    OSTREL_FIELD(m_used, Private)
    OSTREL_FIELD(m_count, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(get_Count, ContainsKey, Add, set_Item, Remove, Clear)
}
