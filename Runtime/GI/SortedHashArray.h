// An array of elements kept sorted by a 128-bit key, with a combined hash of all keys: two arrays
// whose combined hashes match hold the same keys, so set differences can skip the walk. Every change
// marks the array for sorting and the combined hash stale; every read sorts first.
#pragma once

#include <algorithm>
#include <cstdint>

#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/SpookyV2.h"
#include "Runtime/Utilities/dynamic_array.h"

// The key of an element: the element itself for bare keys, else its `GetHash`.
struct SortedHashArrayKey
{
    static const Hash128& Get(const Hash128& key) { return key; }
    template<class T>
    static Hash128 Get(const T& element)
    {
        return element.GetHash();
    }
};

template<class T, class KeyOf = SortedHashArrayKey>
class SortedHashArray
{
public:
    explicit SortedHashArray(MemLabelId label = kMemDefault) : m_Elements(label) {}

    static Hash128 KeyOfElement(const T& element) { return KeyOf::Get(element); }

    // Orders by key and keeps one element of each run of equal keys.
    void SortAndUnique()
    {
        std::stable_sort(m_Elements.begin(), m_Elements.end(), [](const T& a, const T& b) {
            return KeyOfElement(a) < KeyOfElement(b);
        });
        auto last = std::unique(m_Elements.begin(), m_Elements.end(), [](const T& a, const T& b) {
            return KeyOfElement(a) == KeyOfElement(b);
        });
        m_Elements.resize_initialized(size_t(last - m_Elements.begin()));
        m_NeedsSort = false;
    }

    void Push(const T& element)
    {
        m_Elements.push_back(element);
        MarkChanged();
    }
    void Clear()
    {
        m_Elements.resize_initialized(0);
        MarkChanged();
    }
    void Reserve(size_t count) { m_Elements.reserve(count); }

    // The element with the key, or end.
    const T* Find(const Hash128& key)
    {
        Sort();
        const T* it = std::lower_bound(m_Elements.begin(), m_Elements.end(), key,
            [](const T& element, const Hash128& k) { return KeyOfElement(element) < k; });
        return it != m_Elements.end() && KeyOfElement(*it) == key ? it : m_Elements.end();
    }

    // The last element takes the erased one's place.
    void Erase(const Hash128& key)
    {
        const T* found = Find(key);
        if (found == m_Elements.end())
            return;
        const size_t index = size_t(found - m_Elements.begin());
        m_Elements[index] = m_Elements.back();
        m_Elements.resize_initialized(m_Elements.size() - 1);
        MarkChanged();
    }

    // Each key found by binary search; from the largest index down the last element takes the
    // found one's place.
    void EraseAll(const dynamic_array<Hash128>& keys)
    {
        Sort();
        dynamic_array<size_t> indices(kMemTempAlloc);
        indices.reserve(keys.size());
        for (const Hash128& key : keys)
        {
            const T* found = Find(key);
            if (found != m_Elements.end())
                indices.push_back(size_t(found - m_Elements.begin()));
        }
        if (indices.empty())
            return;
        std::sort(indices.begin(), indices.end());
        indices.resize_initialized(size_t(std::unique(indices.begin(), indices.end()) - indices.begin()));
        for (size_t i = indices.size(); i-- > 0;)
        {
            m_Elements[indices[i]] = m_Elements.back();
            m_Elements.resize_initialized(m_Elements.size() - 1);
        }
        MarkChanged();
    }

    // SpookyHash of the sorted keys from seeds (0, 0); (0, 0) when empty.
    Hash128 GetHash()
    {
        Sort();
        if (m_HashStale)
        {
            uint64_t seed1 = 0, seed2 = 0;
            for (const T& element : m_Elements)
            {
                const Hash128 key = KeyOfElement(element);
                SpookyHash::Hash128(key.bytes, sizeof(key.bytes), &seed1, &seed2);
            }
            m_Hash = Hash128(seed1, seed2);
            m_HashStale = false;
        }
        return m_Hash;
    }

    // Elements only in wanted go to additions, those only in current to removals; the count is both
    // lists' lengths. Equal combined hashes mean no difference, without the walk.
    static size_t Difference(SortedHashArray& current, SortedHashArray& wanted, dynamic_array<T>& additions,
        dynamic_array<T>& removals)
    {
        if (current.GetHash() == wanted.GetHash())
            return 0;
        const dynamic_array<T>& a = current.GetElements();
        const dynamic_array<T>& b = wanted.GetElements();
        size_t i = 0, j = 0;
        while (i < a.size() && j < b.size())
        {
            const Hash128 ka = KeyOfElement(a[i]), kb = KeyOfElement(b[j]);
            if (ka == kb)
            {
                ++i;
                ++j;
            }
            else if (ka < kb)
                removals.push_back(a[i++]);
            else
                additions.push_back(b[j++]);
        }
        for (; i < a.size(); ++i)
            removals.push_back(a[i]);
        for (; j < b.size(); ++j)
            additions.push_back(b[j]);
        return additions.size() + removals.size();
    }

    // Sorted.
    const dynamic_array<T>& GetElements()
    {
        Sort();
        return m_Elements;
    }
    size_t size() const { return m_Elements.size(); }
    bool empty() const { return m_Elements.empty(); }
    bool NeedsSort() const { return m_NeedsSort; }
    bool IsHashStale() const { return m_HashStale; }

private:
    void Sort()
    {
        if (m_NeedsSort)
            SortAndUnique();
    }
    void MarkChanged()
    {
        m_NeedsSort = true;
        m_HashStale = true;
    }

    dynamic_array<T> m_Elements;
    bool m_NeedsSort = false;
    bool m_HashStale = false;
    Hash128 m_Hash;
};
