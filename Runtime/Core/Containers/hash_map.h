// Hash map on the engine's open-addressing table: buckets hold {key, value}; the hash and the
// equality look at the key only.
#pragma once

#include <cstddef>
#include <tuple>

#include "Runtime/Core/Containers/hash_set.h"

namespace core
{
    namespace hash_detail
    {
        // A map entry that carries the bucket's stored hash: {hash, first, second}, 16 bytes for a
        // 4-byte key and a pointer.
        template<typename K, typename V>
        struct CompactEntry
        {
            uint32_t hash;
            const K first;
            V second;

            template<typename... Args>
            CompactEntry(const K& key, Args&&... args) : hash(0), first(key), second(std::forward<Args>(args)...)
            {
                if constexpr (kKeyFollowsHash && std::is_standard_layout_v<CompactEntry>)
                    static_assert(offsetof(CompactEntry, first) == sizeof(uint32_t));
            }

            // Read by the table's probe (the key directly after the hash).
            static constexpr bool kKeyFollowsHash = sizeof(K) == 4 && std::is_integral_v<K>;
        };

        template<typename Entry>
        struct EntryMaker
        {
            template<typename K, typename... Args>
            static Entry Make(const K& key, Args&&... args)
            {
                return Entry(std::piecewise_construct, std::forward_as_tuple(key),
                    std::forward_as_tuple(std::forward<Args>(args)...));
            }
        };
        template<typename K, typename V>
        struct EntryMaker<CompactEntry<K, V>>
        {
            template<typename... Args>
            static CompactEntry<K, V> Make(const K& key, Args&&... args)
            {
                return CompactEntry<K, V>(key, std::forward<Args>(args)...);
            }
        };
    }

    template<typename K, typename V, typename Hasher, typename Equal, typename Entry, typename BucketType>
    class basic_hash_map : public hash_table<Entry, K, hash_detail::FirstKey, Hasher, Equal, BucketType>
    {
        typedef hash_table<Entry, K, hash_detail::FirstKey, Hasher, Equal, BucketType> base;

    public:
        typedef K key_type;
        typedef V mapped_type;
        typedef typename base::iterator iterator;

        using base::base;

        // The value under key, default-constructed and inserted when absent.
        V& operator[](const K& key)
        {
            auto it = this->find(key);
            if (it != this->end())
                return it->second;
            return this->emplace_value(hash_detail::EntryMaker<Entry>::Make(key)).first->second;
        }

        template<typename... Args>
        std::pair<iterator, bool> emplace(const K& key, Args&&... args)
        {
            auto it = this->find(key);
            if (it != this->end())
                return std::make_pair(it, false);
            return this->emplace_value(hash_detail::EntryMaker<Entry>::Make(key, std::forward<Args>(args)...));
        }
        std::pair<iterator, bool> insert(const K& key, const V& value) { return emplace(key, value); }
        // emplace in one probe: the entry is built before the table is searched.
        template<typename... Args>
        std::pair<iterator, bool> emplace_entry(const K& key, Args&&... args)
        {
            return this->emplace_value(hash_detail::EntryMaker<Entry>::Make(key, std::forward<Args>(args)...));
        }
        // As emplace_entry, with the key's hash as the caller worked it out (Hasher's).
        template<typename... Args>
        std::pair<iterator, bool> emplace_entry_hashed(uint32_t h, const K& key, Args&&... args)
        {
            return this->emplace_value_hashed(h,
                hash_detail::EntryMaker<Entry>::Make(key, std::forward<Args>(args)...));
        }
        using base::insert;
    };

    template<typename K, typename V, typename Hasher = core::hash<K>, typename Equal = std::equal_to<>>
    class hash_map
        : public basic_hash_map<K, V, Hasher, Equal, std::pair<const K, V>, hash_detail::Bucket<std::pair<const K, V>>>
    {
        typedef basic_hash_map<K, V, Hasher, Equal, std::pair<const K, V>, hash_detail::Bucket<std::pair<const K, V>>>
            base;

    public:
        using base::base;
        hash_map() : base(kMemHashMap) {}
    };

    // The same map with the stored hash inside the entry, for small keys next to pointer-sized values
    // (a pair would leave padding after the key and the bucket would grow by a third).
    template<typename K, typename V, typename Hasher = core::hash<K>, typename Equal = std::equal_to<>>
    class compact_hash_map
        : public basic_hash_map<K, V, Hasher, Equal, hash_detail::CompactEntry<K, V>,
              hash_detail::EmbeddedBucket<hash_detail::CompactEntry<K, V>>>
    {
        typedef basic_hash_map<K, V, Hasher, Equal, hash_detail::CompactEntry<K, V>,
            hash_detail::EmbeddedBucket<hash_detail::CompactEntry<K, V>>>
            base;

    public:
        using base::base;
        compact_hash_map() : base(kMemHashMap) {}
    };
}
