// Hash map on the engine's open-addressing table: buckets hold {key, value}; the hash and the
// equality look at the key only.
#pragma once

#include "Runtime/Core/Containers/hash_set.h"

namespace core
{
    template<typename K, typename V, typename Hasher = core::hash<K>, typename Equal = std::equal_to<>>
    class hash_map : public hash_table<std::pair<const K, V>, K, hash_detail::FirstKey, Hasher, Equal>
    {
        typedef hash_table<std::pair<const K, V>, K, hash_detail::FirstKey, Hasher, Equal> base;
    public:
        typedef K key_type;
        typedef V mapped_type;
        typedef typename base::iterator iterator;

        using base::base;
        hash_map() : base(kMemHashMap) {}

        // The value under key, default-constructed and inserted when absent.
        V& operator[](const K& key)
        {
            auto it = this->find(key);
            if (it != this->end())
                return it->second;
            return this->emplace_value(std::pair<const K, V>(key, V())).first->second;
        }

        template<typename... Args>
        std::pair<iterator, bool> emplace(const K& key, Args&&... args)
        {
            auto it = this->find(key);
            if (it != this->end())
                return std::make_pair(it, false);
            return this->emplace_value(std::pair<const K, V>(std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple(std::forward<Args>(args)...)));
        }
        std::pair<iterator, bool> insert(const K& key, const V& value) { return emplace(key, value); }
        using base::insert;
    };
}
