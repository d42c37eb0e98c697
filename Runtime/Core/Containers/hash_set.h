// Open-addressing hash table. Each bucket stores the value's 32-bit hash (two low bits cleared)
// next to the value, so most failed comparisons never touch the value; probing moves 1, 2, 3, ...
// slots further. The table holds at most 2/3 non-empty buckets and never shrinks. Bit 0 of a
// held bucket's stored hash marks that a value placed later went on past it; erasing a bucket
// without the mark empties it (no probe path runs through it), otherwise it leaves a deleted
// marker for the next rebuild to clear.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

#include "Runtime/Allocator/MemoryMacros.h"

namespace core
{
    // 32-bit hashes used by the engine's tables.
    inline uint32_t HashPointer(const void* p)
    {
        // Only the low 32 bits of the address reach the result. The multiplier is odd, so pointers
        // that differ in those bits get different hashes.
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) * 0x5497FDB5u);
    }
    // Robert Jenkins' 32-bit integer hash.
    inline uint32_t HashInteger32(uint32_t a)
    {
        // Unsigned wrap-around is part of the mix. Each step can be undone, so two different
        // inputs never share a full 32-bit hash; tables lose only the two low bits when they store
        // it.
        a = (a + 0x7ed55d16) + (a << 12);
        a = (a ^ 0xc761c23c) ^ (a >> 19);
        a = (a + 0x165667b1) + (a << 5);
        a = (a + 0xd3a2646c) ^ (a << 9);
        a = (a + 0xfd7046c5) + (a << 3);
        a = (a ^ 0xb55a4f09) ^ (a >> 16);
        return a;
    }
    // For 64-bit keys that are hashes already: their upper 32 bits.
    inline uint32_t HashUpper32(uint64_t key)
    {
        // Keys that differ only in their lower half get the same hash, and the table then tells
        // them apart by comparing the keys.
        return static_cast<uint32_t>(key >> 32);
    }
    // FNV-1a over bytes, for text keys.
    inline uint32_t HashBytes(const void* data, size_t length)
    {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        uint32_t h = 2166136261u;
        // The byte is mixed in before the multiplication, which is what makes this the 1a variant.
        // With a length of 0 the loop does nothing and the start value is returned.
        for (size_t i = 0; i < length; ++i)
            h = (h ^ p[i]) * 16777619u;
        return h;
    }

    // Fallback for types that no specialization below accepts. Enable exists only so that those
    // specializations can switch themselves on by a type trait.
    template<typename T, typename Enable = void>
    struct hash
    {
        uint32_t operator()(const T& v) const { return static_cast<uint32_t>(std::hash<T>()(v)); }
    };
    // Pointers hash by address, never by what they point to. A table keyed by const char*
    // therefore finds a text only through the same pointer.
    template<typename T>
    struct hash<T*>
    {
        uint32_t operator()(const T* p) const { return HashPointer(p); }
    };
    template<typename T>
    struct hash<T, std::enable_if_t<std::is_integral_v<T> && sizeof(T) <= 4>>
    {
        uint32_t operator()(T v) const { return HashInteger32(static_cast<uint32_t>(v)); }
    };
    template<typename T>
    struct hash<T, std::enable_if_t<std::is_integral_v<T> && sizeof(T) == 8>>
    {
        uint32_t operator()(T v) const
        {
            // The upper half is hashed first and folded into the lower one, so values that differ
            // only above bit 31, such as 0 and 0x100000000, still spread over the table.
            return HashInteger32(
                static_cast<uint32_t>(v) ^ HashInteger32(static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32)));
        }
    };
    template<typename T>
    struct hash<T, std::enable_if_t<std::is_enum_v<T>>>
    {
        // An enum value wider than 32 bits is cut to its low half; such values may share a hash
        // but still compare as different.
        uint32_t operator()(T v) const { return HashInteger32(static_cast<uint32_t>(v)); }
    };
    // Pointers are excluded because const char* also converts to string_view and would match the
    // pointer specialization as well, which is ambiguous.
    template<typename T>
    struct hash<T, std::enable_if_t<std::is_convertible_v<const T&, std::string_view> && !std::is_pointer_v<T>>>
    {
        // Any text type hashes alike, so tables keyed by strings can be searched with a C text.
        template<typename U>
        uint32_t operator()(const U& v) const
        {
            std::string_view s(v);
            return HashBytes(s.data(), s.size());
        }
    };

    namespace hash_detail
    {
        // Both markers lie above any held hash. A hash of 0xFFFFFFFF is stored as 0xFFFFFFFC, or
        // 0xFFFFFFFD with the passed mark, so the single test "hash >= kDeleted" means that the
        // bucket holds no value.
        constexpr uint32_t kEmpty = 0xFFFFFFFFu;
        constexpr uint32_t kDeleted = 0xFFFFFFFEu;
        constexpr uint32_t kHashMask = ~3u;
        // On a held bucket: a value's probe path runs on past this bucket.
        constexpr uint32_t kPassedBit = 1u;
        // Size of the first allocation and the smallest size reserve asks for: 64 buckets take 42
        // values before a rebuild.
        constexpr uint32_t kMinBuckets = 64;
        constexpr const char* kSourceFile = "Runtime/Core/Containers/hash_set";

        // The shared, read-only bucket of every table that never allocated: its hash is the empty marker.
        alignas(64) inline const uint32_t kEmptyBucket[64] = {kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty,
            kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty,
            kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty,
            kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty,
            kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty,
            kEmpty, kEmpty, kEmpty, kEmpty, kEmpty};

        constexpr size_t LargestPowerOfTwoDividing(size_t n)
        {
            // ~n + 1 is the two's complement negation, so the AND keeps only the lowest set bit:
            // 24 (binary 11000) gives 8.
            return n & (~n + 1);
        }
        // Rounds down: 64 and 100 both give 6. Both 0 and 1 give 0.
        constexpr uint32_t Log2(size_t n)
        {
            uint32_t r = 0;
            while (n > 1)
            {
                n >>= 1;
                ++r;
            }
            return r;
        }

        // Lives in raw memory: hash is valid in each bucket of an array, while value is
        // constructed only as long as hash is below kDeleted. Code must check hash before it calls
        // get().
        template<typename V>
        struct Bucket
        {
            uint32_t hash;
            V value;
            V& get() { return value; }
            const V& get() const { return value; }
        };
        // A bucket that is the value itself: the value's first member is the stored hash `hash`, so a
        // 4-byte key packs next to it.
        template<typename V>
        struct EmbeddedBucket : V
        {
            // Constructing a value here also overwrites the stored hash, since that is a member of
            // the value. Code that places a value therefore writes the hash after the
            // construction.
            V& get() { return *this; }
            const V& get() const { return *this; }
        };

        // Buckets whose 4-byte key sits right after the stored hash: both compare as one 8-byte word.
        template<typename B, typename Enable = void>
        struct KeyFollowsHash
        {
            static constexpr bool value = false;
        };
        // Chosen only when the bucket type declares kKeyFollowsHash as true. A bucket without that
        // member, such as the plain Bucket above, falls back to the primary template.
        template<typename B>
        struct KeyFollowsHash<B, std::enable_if_t<B::kKeyFollowsHash>>
        {
            static constexpr bool value = true;
        };

        struct IdentityKey
        {
            template<typename V>
            const V& operator()(const V& v) const
            {
                return v;
            }
        };
        // Returns a reference into the stored pair, so comparing or hashing a key copies nothing.
        struct FirstKey
        {
            template<typename P>
            const auto& operator()(const P& p) const
            {
                return p.first;
            }
        };
    }

    // The table shared by hash_set and hash_map. KeyOf extracts the key from a stored value.
    template<typename Value, typename Key, typename KeyOf, typename Hasher, typename Equal,
        typename BucketType = hash_detail::Bucket<Value>>
    class hash_table
    {
    protected:
        typedef BucketType Bucket;
        // The shared empty bucket is aligned to 64 bytes and is read as a Bucket, so no bucket
        // type may ask for more.
        static_assert(alignof(Bucket) <= 64, "bucket alignment above 64 is not supported");

    public:
        typedef Value value_type;
        typedef Key key_type;
        typedef size_t size_type;

        // Unit of the scaled mask: the largest power of two dividing the bucket size.
        static constexpr uint32_t kUnit = static_cast<uint32_t>(hash_detail::LargestPowerOfTwoDividing(sizeof(Bucket)));
        static constexpr uint32_t kBucketSize = sizeof(Bucket);
        // With a unit of at least 4 the two low bits of the mask are zero. A probe's start then
        // does not depend on the bits cleared from the stored hash, and resize can find it without
        // calling Hasher again.
        static_assert(kUnit >= 4, "bucket size must be a multiple of 4");

        // Walks the bucket array in memory order. It holds raw bucket pointers, so any rebuild of
        // the table, which an insert may cause, invalidates it.
        template<bool Const>
        class iterator_base
        {
        public:
            typedef std::forward_iterator_tag iterator_category;
            typedef Value value_type;
            typedef std::ptrdiff_t difference_type;
            typedef std::conditional_t<Const, const Value*, Value*> pointer;
            typedef std::conditional_t<Const, const Value&, Value&> reference;
            typedef std::conditional_t<Const, const Bucket*, Bucket*> bucket_pointer;

            iterator_base() : m_Bucket(nullptr), m_End(nullptr) {}
            // Does not move to a held bucket by itself: begin() calls skip() afterwards, while
            // find and insert pass a bucket that holds a value.
            iterator_base(bucket_pointer b, bucket_pointer end) : m_Bucket(b), m_End(end) {}
            template<bool C2, typename = std::enable_if_t<Const && !C2>>
            iterator_base(const iterator_base<C2>& o) : m_Bucket(o.m_Bucket), m_End(o.m_End)
            {
            }

            // The key part of the value must not be changed through this reference: the stored
            // hash and the bucket's place would still belong to the old key.
            reference operator*() const { return m_Bucket->get(); }
            pointer operator->() const { return &m_Bucket->get(); }
            iterator_base& operator++()
            {
                ++m_Bucket;
                skip();
                return *this;
            }
            iterator_base operator++(int)
            {
                iterator_base t = *this;
                ++*this;
                return t;
            }
            bool operator==(const iterator_base& o) const { return m_Bucket == o.m_Bucket; }
            bool operator!=(const iterator_base& o) const { return m_Bucket != o.m_Bucket; }
            bucket_pointer bucket() const { return m_Bucket; }

            void skip()
            {
                // The end test comes first because the bucket at m_End lies past the array and
                // must not be read.
                while (m_Bucket != m_End && m_Bucket->hash >= hash_detail::kDeleted)
                    ++m_Bucket;
            }

            bucket_pointer m_Bucket;
            bucket_pointer m_End;
        };
        typedef iterator_base<false> iterator;
        typedef iterator_base<true> const_iterator;

        // A new table allocates nothing. It points to the shared empty bucket with a mask of 0, so
        // lookups end there without a null check, and its 0 free slots make the first insert call
        // grow before anything is written.
        explicit hash_table(MemLabelId label = kMemHashMap)
            : m_Buckets(empty_buckets()), m_BucketMask(0), m_Count(0), m_FreeSlots(0), m_Label(label)
        {
        }
        hash_table(const hash_table& other) : hash_table(other.m_Label) { copy_from(other); }
        // Starts as an empty table with the same label and swaps, so the source is left empty and
        // usable.
        hash_table(hash_table&& other) noexcept : hash_table(other.m_Label) { swap(other); }
        ~hash_table()
        {
            // The values must go first, as their destructors run inside the memory that the next
            // call frees.
            destroy_all();
            free_buckets(m_Buckets);
        }

        hash_table& operator=(const hash_table& other)
        {
            if (this != &other)
            {
                // The table keeps its own label and its bucket array; only the values are copied.
                clear();
                copy_from(other);
            }
            return *this;
        }
        hash_table& operator=(hash_table&& other) noexcept
        {
            if (this != &other)
            {
                // tmp takes over the source's contents, then trades them for this table's old
                // ones, which it destroys and frees with their own label when it leaves scope. The
                // source ends up empty.
                hash_table tmp(std::move(other));
                swap(tmp);
            }
            return *this;
        }

        size_t size() const { return static_cast<size_t>(m_Count); }
        bool empty() const { return m_Count == 0; }
        // Bucket count (1 for the shared empty bucket).
        size_t bucket_count() const { return m_BucketMask / kUnit + 1; }
        // How many empty buckets may still be filled before an insert rebuilds the table. Deleted
        // markers are not counted as free, though an insert can reuse them.
        int32_t free_slots() const { return m_FreeSlots; }
        MemLabelId get_memory_label() const { return m_Label; }

        iterator begin()
        {
            iterator it(m_Buckets, end_bucket());
            it.skip();
            return it;
        }
        iterator end() { return iterator(end_bucket(), end_bucket()); }
        const_iterator begin() const
        {
            const_iterator it(m_Buckets, end_bucket());
            it.skip();
            return it;
        }
        const_iterator end() const { return const_iterator(end_bucket(), end_bucket()); }

        // K may differ from the stored key type, provided Hasher gives both the same hash for
        // equal keys and Equal can compare them.
        template<typename K>
        iterator find(const K& key)
        {
            Bucket* b = lookup(key);
            return b ? iterator(b, end_bucket()) : end();
        }
        template<typename K>
        const_iterator find(const K& key) const
        {
            // The cast only lets both versions of find share lookup, which reads the buckets and
            // changes nothing.
            const Bucket* b = const_cast<hash_table*>(this)->lookup(key);
            return b ? const_iterator(b, end_bucket()) : end();
        }
        template<typename K>
        bool contains(const K& key) const
        {
            return const_cast<hash_table*>(this)->lookup(key) != nullptr;
        }
        // The stored value of key, or null: find without building an iterator.
        template<typename K>
        Value* find_value(const K& key)
        {
            Bucket* b = lookup(key);
            return b ? &b->get() : nullptr;
        }
        template<typename K>
        size_t count(const K& key) const
        {
            return contains(key) ? 1 : 0;
        }
        // Starts loading the key's first bucket into the cache, for callers that look up or insert
        // a batch of keys. Always inlined: an out-of-line call to it has no effect the compiler
        // keeps, and it was dropped as dead.
        template<typename K>
        [[gnu::always_inline]] void prefetch(const K& key) const
        {
            prefetch_hashed(Hasher()(key));
        }
        // The _hashed forms take the key's hash as the caller worked it out (it must be Hasher's):
        // a batch that uses one hash for several tables or steps works it out once.
        [[gnu::always_inline]] void prefetch_hashed(uint32_t h) const
        {
            // The 1 asks for the cache line in a state ready for writing. This is only a hint: if
            // the table is rebuilt before the key is used, the hint is wasted but the result stays
            // right.
            __builtin_prefetch(bucket_at(h & m_BucketMask), 1);
        }

        // When the key is already held, the stored value stays as it is and the pair carries its
        // iterator and false.
        std::pair<iterator, bool> insert(const Value& value) { return emplace_value(value); }
        std::pair<iterator, bool> insert(Value&& value) { return emplace_value(std::move(value)); }
        // Inserts a value whose key the table does not hold (the caller knows it): it takes the
        // first deleted or empty bucket of its probe sequence without searching on for an equal
        // key, so a key that comes back after an erase lands on its old bucket.
        template<typename V>
        iterator insert_absent(V&& value)
        {
            // The hash is taken before value is forwarded, because value may be moved from after
            // that.
            const uint32_t h = Hasher()(KeyOf()(value));
            return insert_absent_hashed(h, std::forward<V>(value));
        }
        template<typename V>
        iterator insert_absent_hashed(uint32_t h, V&& value)
        {
            // Must come before the mask is read, since grow replaces both the mask and the bucket
            // array.
            if (m_FreeSlots == 0)
                grow();
            const uint32_t mask = m_BucketMask;
            uint32_t scaled = h & mask;
            // The steps 1, 2, 3, ... reach each bucket of a power-of-two table once before any
            // repeats. The load limit keeps some buckets empty, 22 of 64 for example, so the loop
            // ends.
            for (uint32_t step = kUnit;; step += kUnit)
            {
                Bucket* b = bucket_at(scaled);
                if (b->hash >= hash_detail::kDeleted)
                {
                    // A deleted bucket may lie on other values' paths: the taker keeps the mark.
                    uint32_t stored = h & hash_detail::kHashMask;
                    // Only an empty bucket uses up a free slot. A deleted one was paid for when it
                    // was first filled and has not been given back since.
                    if (b->hash == hash_detail::kEmpty)
                        --m_FreeSlots;
                    else
                        stored |= hash_detail::kPassedBit;
                    new (&b->get()) Value(std::forward<V>(value));
                    b->hash = stored;
                    ++m_Count;
                    return iterator(b, end_bucket());
                }
                // This held bucket now lies on the new value's path. Without the mark, erasing it
                // would leave it empty and lookups of the new value would stop there.
                b->hash |= hash_detail::kPassedBit;
                scaled = (scaled + step) & mask;
            }
        }

        template<typename K>
        size_t erase(const K& key)
        {
            Bucket* b = lookup(key);
            if (!b)
                return 0;
            erase_bucket(b);
            return 1;
        }
        iterator erase(iterator it)
        {
            // Erasing moves no other value and never rebuilds, so the iterator can step on from
            // the bucket just vacated, and iterators to other values stay valid.
            erase_bucket(it.m_Bucket);
            ++it;
            return it;
        }
        void erase(const_iterator it) { erase_bucket(const_cast<Bucket*>(it.m_Bucket)); }

        // Removes every value; the bucket array is kept.
        void clear()
        {
            // The shared bucket is constant memory used by other tables too, so the loop below
            // must never write to it.
            if (m_Buckets == empty_buckets())
                return;
            // Must run before the hashes are overwritten, because they tell which buckets hold a
            // value.
            destroy_all();
            const size_t n = bucket_count();
            for (size_t i = 0; i < n; ++i)
                m_Buckets[i].hash = hash_detail::kEmpty;
            m_Count = 0;
            m_FreeSlots = static_cast<int32_t>(max_load(n));
        }
        // Removes every value and frees the buckets.
        void clear_dealloc()
        {
            destroy_all();
            free_buckets(m_Buckets);
            // Going back to the shared bucket leaves the table as newly constructed, ready for
            // further lookups and inserts.
            m_Buckets = empty_buckets();
            m_BucketMask = 0;
            m_Count = 0;
            m_FreeSlots = 0;
        }
        // Makes room for n values without rebuilding.
        void reserve(size_t n)
        {
            // n is the total number of values, not the number to add. For n = 100, 64 buckets hold
            // 42 and 128 hold 85, so 256 are chosen, which hold 170. Even n = 0 allocates the 64
            // buckets of an unallocated table.
            size_t buckets = hash_detail::kMinBuckets;
            while (max_load(buckets) < n)
                buckets *= 2;
            if (m_Buckets == empty_buckets() || buckets > bucket_count())
                resize(buckets);
        }
        // Rebuilds the table with the given power-of-two bucket count.
        void resize(size_t newBucketCount);

        void swap(hash_table& o) noexcept
        {
            std::swap(m_Buckets, o.m_Buckets);
            std::swap(m_BucketMask, o.m_BucketMask);
            std::swap(m_Count, o.m_Count);
            std::swap(m_FreeSlots, o.m_FreeSlots);
            // The label must travel with the buckets, because free_buckets passes m_Label when it
            // frees them.
            std::swap(m_Label, o.m_Label);
        }

    protected:
        // This address also serves as the test for "nothing allocated". The cast drops const only
        // to fit the pointer type; nothing may write through the result.
        static Bucket* empty_buckets()
        {
            return reinterpret_cast<Bucket*>(const_cast<uint32_t*>(hash_detail::kEmptyBucket));
        }
        // Rounds down: 64 buckets give 42, and the single shared bucket gives 0, in line with its
        // 0 free slots.
        static size_t max_load(size_t n) { return 2 * n / 3; }
        Bucket* end_bucket() const { return m_Buckets + bucket_count(); }
        Bucket* bucket_at(uint32_t scaled) const
        {
            // scaled is the bucket index times kUnit, so only the odd rest of the bucket size is
            // left to multiply. With 24-byte buckets the unit is 8: index 5 is scaled 40, and 40 *
            // 3 = 120 = 5 * 24.
            return reinterpret_cast<Bucket*>(
                reinterpret_cast<char*>(m_Buckets) + static_cast<size_t>(scaled) * (kBucketSize / kUnit));
        }

        // Comparing whole words bypasses Equal, so it is allowed only where Equal is plain ==.
        static constexpr bool kWordProbe = hash_detail::KeyFollowsHash<Bucket>::value &&
            (std::is_same_v<Equal, std::equal_to<>> || std::is_same_v<Equal, std::equal_to<Key>>);

        template<typename K>
        Bucket* lookup(const K& key)
        {
            const uint32_t h = Hasher()(key);
            const uint32_t stored = h & hash_detail::kHashMask;
            const uint32_t mask = m_BucketMask;
            uint32_t scaled = h & mask;
            if constexpr (kWordProbe && std::is_same_v<K, Key>)
            {
                // Lays out the wanted hash and key like the first eight bytes of a bucket. memcpy
                // then moves both into integers without breaking the aliasing rules.
                struct
                {
                    uint32_t hash;
                    Key key;
                } pair{stored, key};
                uint64_t wanted;
                std::memcpy(&wanted, &pair, sizeof(wanted));
                static_assert(std::endian::native == std::endian::little, "the mark is cleared in the word's low half");
                for (uint32_t step = kUnit;; step += kUnit)
                {
                    Bucket* b = bucket_at(scaled);
                    uint64_t word;
                    std::memcpy(&word, static_cast<const void*>(b), sizeof(word));
                    // Bit 0 is cleared because the mark says nothing about the key. An empty or
                    // deleted bucket keeps bit 1 of its hash set, which no stored hash has, so it
                    // cannot match whatever its key bytes are.
                    if ((word & ~uint64_t(hash_detail::kPassedBit)) == wanted)
                        return b;
                    if (b->hash == hash_detail::kEmpty)
                        return nullptr;
                    scaled = (scaled + step) & mask;
                }
            }
            for (uint32_t step = kUnit;; step += kUnit)
            {
                Bucket* b = bucket_at(scaled);
                // The hash test must come first: it fails for empty and deleted buckets, whose
                // value is not constructed and must not be read by Equal.
                if ((b->hash & ~hash_detail::kPassedBit) == stored && Equal()(KeyOf()(b->get()), key))
                    return b;
                // Only an empty bucket ends the search. A deleted one is passed over, as the key
                // may have been placed beyond it.
                if (b->hash == hash_detail::kEmpty)
                    return nullptr;
                scaled = (scaled + step) & mask;
            }
        }

        template<typename V>
        std::pair<iterator, bool> emplace_value(V&& value)
        {
            const uint32_t h = Hasher()(KeyOf()(value));
            return emplace_value_hashed(h, std::forward<V>(value));
        }
        template<typename V>
        std::pair<iterator, bool> emplace_value_hashed(uint32_t h, V&& value)
        {
            if (m_FreeSlots == 0)
                grow();
            // Refers into value itself, so value may only be moved from once the last comparison
            // is done, as happens at the construction below.
            const Key& key = KeyOf()(value);
            const uint32_t stored = h & hash_detail::kHashMask;
            const uint32_t mask = m_BucketMask;
            uint32_t scaled = h & mask;
            // The first deleted bucket on the path is remembered but not taken at once, since an
            // equal key may still follow. Only an empty bucket proves that the key is absent.
            Bucket* deleted = nullptr;
            for (uint32_t step = kUnit;; step += kUnit)
            {
                Bucket* b = bucket_at(scaled);
                if ((b->hash & ~hash_detail::kPassedBit) == stored && Equal()(KeyOf()(b->get()), key))
                    return std::make_pair(iterator(b, end_bucket()), false);
                if (b->hash == hash_detail::kEmpty)
                {
                    Bucket* target = b;
                    uint32_t mark = 0;
                    if (deleted)
                    {
                        // The reused bucket may lie on the paths of other values, so it gets the
                        // mark back and no free slot is used up.
                        target = deleted;
                        mark = hash_detail::kPassedBit;
                    }
                    else
                        --m_FreeSlots;
                    new (&target->get()) Value(std::forward<V>(value));
                    // Written after the construction, which in an embedded bucket overwrites the
                    // hash.
                    target->hash = stored | mark;
                    ++m_Count;
                    return std::make_pair(iterator(target, end_bucket()), true);
                }
                // From the first deleted bucket on, held buckets are no longer marked: the value
                // will go into that deleted bucket, so its path does not run past them.
                if (b->hash == hash_detail::kDeleted)
                {
                    if (!deleted)
                        deleted = b;
                }
                else if (!deleted)
                    b->hash |= hash_detail::kPassedBit;  // the value goes in past it
                scaled = (scaled + step) & mask;
            }
        }

        void grow()
        {
            if (m_Buckets == empty_buckets())
            {
                resize(hash_detail::kMinBuckets);
                return;
            }
            const size_t n = bucket_count();
            // Held and deleted buckets together have reached the limit here. With 64 buckets the
            // limit is 42: 20 held values (40 < 42) are rebuilt at the same size and leave 22 free
            // slots, while 21 (42 is not less than 42) double the table to 128.
            if (2 * static_cast<size_t>(m_Count) < max_load(n))
                resize(n);  // only deleted markers are cleared
            else
                resize(n * 2);
        }

        // The bucket must hold a value, so an end iterator must not get here. Only a bucket that
        // becomes empty returns its free slot; a deleted marker stays counted against the load.
        void erase_bucket(Bucket* b)
        {
            b->get().~Value();
            if (b->hash & hash_detail::kPassedBit)
                b->hash = hash_detail::kDeleted;
            else
            {
                b->hash = hash_detail::kEmpty;
                ++m_FreeSlots;
            }
            --m_Count;
        }

        void destroy_all()
        {
            // Leaves hashes and counts untouched, so the caller must reset or free the buckets
            // next. Types without a real destructor skip the scan entirely.
            if constexpr (!std::is_trivially_destructible_v<Value>)
            {
                if (m_Buckets == empty_buckets())
                    return;
                const size_t n = bucket_count();
                for (size_t i = 0; i < n; ++i)
                    if (hash_detail::kDeleted > m_Buckets[i].hash)
                        m_Buckets[i].get().~Value();
            }
        }

        void free_buckets(Bucket* b)
        {
            // The shared bucket is static memory and was never allocated, so it must not reach the
            // allocator.
            if (b != empty_buckets())
                FreeWithLabel(b, m_Label);
        }

        void copy_from(const hash_table& other)
        {
            if (other.m_Count == 0)
                return;
            // Expects this table to hold no values, as both callers ensure. Reserving first spares
            // the loop repeated rebuilds, and inserting one by one leaves the source's deleted
            // markers behind.
            reserve(other.size());
            for (const Value& v : other)
                emplace_value(v);
        }

        Bucket* m_Buckets;
        uint32_t m_BucketMask;  // (bucket count - 1) * kUnit
        int32_t m_Count;
        // Equals max_load of the bucket count minus held and deleted buckets. Every change to a
        // marker or to the counts must keep this true, or probes could run out of empty buckets to
        // stop at.
        int32_t m_FreeSlots;
        MemLabelId m_Label;
    };

    template<typename V, typename K, typename KO, typename H, typename E, typename B>
    void hash_table<V, K, KO, H, E, B>::resize(size_t newBucketCount)
    {
        // The count must be a power of two for the mask to work, and larger than the number of
        // values so that probes find an empty bucket. grow and reserve see to both; other callers
        // must do so themselves.
        if (newBucketCount < 1)
            newBucketCount = 1;
        Bucket* fresh = static_cast<Bucket*>(MallocInternal(newBucketCount * sizeof(Bucket),
            alignof(Bucket) > 8 ? alignof(Bucket) : 8, m_Label, 0, hash_detail::kSourceFile, __LINE__));
        if constexpr (kWordProbe)
            std::memset(static_cast<void*>(fresh), 0xFF,
                newBucketCount * sizeof(Bucket));  // probes read the key beside an empty hash
        else
            for (size_t i = 0; i < newBucketCount; ++i)
                fresh[i].hash = hash_detail::kEmpty;
        const uint32_t newMask = static_cast<uint32_t>((newBucketCount - 1) * kUnit);

        Bucket* old = m_Buckets;
        // Derived from the old mask, so it must be read before m_BucketMask is replaced at the
        // end.
        const size_t oldCount = bucket_count();
        if (old != empty_buckets())
        {
            for (size_t i = 0; i < oldCount; ++i)
            {
                Bucket& b = old[i];
                if (b.hash >= hash_detail::kDeleted)
                    continue;
                // Old marks describe paths in the old array. They are dropped here and set anew as
                // values pass each other in the new one.
                const uint32_t stored = b.hash & ~hash_detail::kPassedBit;
                uint32_t scaled = stored & newMask;
                for (uint32_t step = kUnit;; step += kUnit)
                {
                    Bucket* t = reinterpret_cast<Bucket*>(
                        reinterpret_cast<char*>(fresh) + static_cast<size_t>(scaled) * (kBucketSize / kUnit));
                    // No keys are compared, since those in the table already differ, and the new
                    // array has no deleted markers, so the first empty bucket is the right one.
                    if (t->hash == hash_detail::kEmpty)
                    {
                        // The moved-from value still needs its destructor, because the old array
                        // is later freed as raw memory.
                        new (&t->get()) V(std::move(b.get()));
                        b.get().~V();
                        t->hash = stored;
                        break;
                    }
                    t->hash |= hash_detail::kPassedBit;
                    scaled = (scaled + step) & newMask;
                }
            }
            free_buckets(old);
        }
        m_Buckets = fresh;
        m_BucketMask = newMask;
        // The deleted markers are gone, so only held values count against the new limit.
        m_FreeSlots = static_cast<int32_t>(max_load(newBucketCount)) - m_Count;
    }

    // The default std::equal_to<> compares mixed types, so a set of strings can be searched with a
    // C text without building a string.
    template<typename V, typename Hasher = core::hash<V>, typename Equal = std::equal_to<>>
    class hash_set : public hash_table<V, V, hash_detail::IdentityKey, Hasher, Equal>
    {
        typedef hash_table<V, V, hash_detail::IdentityKey, Hasher, Equal> base;

    public:
        using base::base;
        // Needed because a default constructor is not inherited and the list constructor below
        // suppresses the implicit one.
        hash_set() : base(kMemHashMap) {}
        hash_set(std::initializer_list<V> init, MemLabelId label = kMemHashMap) : base(label)
        {
            // Of equal values in the list only the first is kept.
            for (const V& v : init)
                this->insert(v);
        }
    };
}
