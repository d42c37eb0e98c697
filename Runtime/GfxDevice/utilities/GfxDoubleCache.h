// Read-mostly map from a fixed-size key to a value created on first use. Lookups of existing
// entries take no lock; creation is serialised by a mutex. When the table must grow, a larger
// copy is built and published, and the old table is freed by the second end-of-frame drain after
// that, so a reader still probing it never reads freed memory.
//
// The table is open addressing with quadratic probing (steps 1, 2, 3, ...) over a power-of-two
// bucket count (never below 32) that holds at most half its buckets. Each bucket carries a small
// atomic state (empty, key written, value written) so that a reader only compares keys that are
// complete and only returns values that were published. An erased key leaves a marker that probes
// pass over; the next rebuild of the table drops the markers.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <utility>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/EndOfFrameCallback.h"
#include "Runtime/Threads/Mutex.h"

// XXH32 of all the key's bytes with the seed 0x8F37154B.
uint32_t GfxGenericHashBytes(const void* bytes, size_t size);

template<class Key>
struct GfxGenericHash
{
    uint32_t operator()(const Key& key) const { return GfxGenericHashBytes(&key, sizeof(Key)); }
};

// Keys equal byte for byte, as GfxGenericHash hashes them (-0 and +0 are two keys; keys spell out
// their padding).
template<class Key>
struct MemCmpEqualTo
{
    bool operator()(const Key& a, const Key& b) const
    {
        return std::memcmp(&a, &b, sizeof(Key)) == 0;  // NOLINT(bugprone-suspicious-memory-comparison)
    }
};

// LocklessGet: lookups take no lock and a table replaced by growth lives until the second
// end-of-frame drain. ReadLockedGet: the owner takes a read lock around lookups and a write lock
// around creation, so no reader can be inside a replaced table and it is freed at once.
enum class GfxDoubleCacheConcurrencyPolicy
{
    LocklessGet,
    ReadLockedGet,
};

template<class Key, class Value, class Hash = GfxGenericHash<Key>, class Equal = std::equal_to<Key>,
    GfxDoubleCacheConcurrencyPolicy Policy = GfxDoubleCacheConcurrencyPolicy::LocklessGet,
    MemLabelIdentifier BucketLabel = kMemGfxDeviceId>
class GfxDoubleCache
{
public:
    enum : uint64_t
    {
        kMinBuckets = 32,
    };
    enum BucketState : uint32_t
    {
        kEmpty = 0,
        kKeyWritten = 1,  // the value is still null
        kValueWritten = 2,
        kDeleted = 3,  // erased: probes pass over it; the next rebuild drops it
    };

    struct Bucket
    {
        std::atomic<uint32_t> state;
        Key key;
        Value value;
    };

    struct Table
    {
        Bucket* buckets = nullptr;
        uint64_t bucketCount = 0;
        // Read by lock-free lookups while a writer inserts in place.
        std::atomic<uint64_t> elementCount{0};
        uint64_t shrinkThreshold = 0;
        uint64_t enlargeThreshold = 0;
        uint64_t deletedCount = 0;
        bool considerShrink = false;  // set by an erase: the next insertion may shrink first
    };

    explicit GfxDoubleCache(MemLabelId label, bool createTableNow = true) : m_Table(nullptr), m_Label(label)
    {
        if (createTableNow)
            CreateTable();
    }

    ~GfxDoubleCache()
    {
        Mutex::AutoLock lock(m_Mutex);
        if (Table* t = m_Table.load(std::memory_order_relaxed))
        {
            DestroyTable(t, m_Label);
            m_Table.store(nullptr, std::memory_order_relaxed);
        }
    }

    GfxDoubleCache(const GfxDoubleCache&) = delete;
    GfxDoubleCache& operator=(const GfxDoubleCache&) = delete;

    // Creates the first table (nothing happens when one exists).
    void CreateTable()
    {
        Mutex::AutoLock lock(m_Mutex);
        if (m_Table.load(std::memory_order_relaxed))
            return;
        Table* t = NewTable(kMinBuckets);
        m_Table.store(t, std::memory_order_release);
    }

    // Lock-free lookup: the stored value, or null on a miss (absent key or null value).
    const Value* Find(const Key& key) const
    {
        const Table* t = m_Table.load(std::memory_order_acquire);
        if (!t || t->elementCount.load(std::memory_order_relaxed) == 0)
            return nullptr;
        const Bucket* b = Probe(*t, key);
        if (!b || b->state.load(std::memory_order_acquire) != kValueWritten)
            return nullptr;
        return &b->value;
    }

    // The value stored for the key, created by creator(key) first when the key is absent. The
    // creator runs under the mutex and must not use this cache. Read the value at once; the
    // reference points into a table that a later growth retires.
    template<class Creator>
    Value& GetOrCreate(const Key& key, Creator&& creator)
    {
        if (const Value* v = Find(key))
            return const_cast<Value&>(*v);

        Mutex::AutoLock lock(m_Mutex);
        Table* t = m_Table.load(std::memory_order_relaxed);
        if (!t)
        {
            t = NewTable(kMinBuckets);
            m_Table.store(t, std::memory_order_release);
        }
        if (Bucket* existing = Probe(*t, key))
            return existing->value;

        const uint64_t needed = RebuildSize(*t, 1);
        if (needed == 0)
        {
            // Created before the key goes in: a creator that throws leaves no entry, and the next lookup tries again.
            Value created = creator(key);
            Bucket& b = InsertKey(*t, key);
            b.value = std::move(created);
            if (!IsNull(b.value))
                b.state.store(kValueWritten, std::memory_order_release);
            return b.value;
        }

        // Grow (or shrink, or drop erased buckets): copy into a new table, publish it, retire the old one.
        Table* grown = NewTable(needed);
        for (uint64_t i = 0; i < t->bucketCount; ++i)
        {
            Bucket& src = t->buckets[i];
            const uint32_t state = src.state.load(std::memory_order_relaxed);
            if (state == kEmpty || state == kDeleted)
                continue;
            Bucket& dst = InsertKey(*grown, src.key);
            dst.value = src.value;
            if (state == kValueWritten)
                dst.state.store(kValueWritten, std::memory_order_relaxed);
        }
        m_Table.store(grown, std::memory_order_release);
        if constexpr (Policy == GfxDoubleCacheConcurrencyPolicy::ReadLockedGet)
            DestroyTable(t, m_Label);
        else
            EndOfFrameCallback::Enqueue(
                ::ludex_memory_detail::LabelledNew<DelayedDeletor>{m_Label, "Runtime/Misc/EndOfFrameCallback",
                    __LINE__}(t, m_Label),
                true);

        Value created = creator(key);
        Bucket& b = InsertKey(*grown, key);
        b.value = std::move(created);
        if (!IsNull(b.value))
            b.state.store(kValueWritten, std::memory_order_release);
        return b.value;
    }

    // Removes the key and releases its value; false when absent. No lookup of the same key may run
    // at the same time (a reader elsewhere in the table is safe).
    bool Erase(const Key& key)
    {
        Mutex::AutoLock lock(m_Mutex);
        Table* t = m_Table.load(std::memory_order_relaxed);
        if (!t)
            return false;
        Bucket* b = Probe(*t, key);
        if (!b)
            return false;
        b->state.store(kDeleted, std::memory_order_release);
        b->value = Value();
        t->elementCount.fetch_sub(1, std::memory_order_relaxed);
        ++t->deletedCount;
        t->considerShrink = true;
        return true;
    }

    // Empties the table in place. No lookup may run at the same time.
    void Clear()
    {
        Mutex::AutoLock lock(m_Mutex);
        Table* t = m_Table.load(std::memory_order_relaxed);
        if (!t)
            return;
        DestroyBuckets(*t);
        InitBuckets(*t, kMinBuckets);
    }

    // Calls f(key, value) for every entry. Only while no other thread writes.
    template<class F>
    void ForEach(F&& f)
    {
        Mutex::AutoLock lock(m_Mutex);
        Table* t = m_Table.load(std::memory_order_relaxed);
        if (!t)
            return;
        for (uint64_t i = 0; i < t->bucketCount; ++i)
        {
            const uint32_t state = t->buckets[i].state.load(std::memory_order_relaxed);
            if (state != kEmpty && state != kDeleted)
                f(t->buckets[i].key, t->buckets[i].value);
        }
    }

    uint64_t GetBucketCount() const
    {
        const Table* t = m_Table.load(std::memory_order_acquire);
        return t ? t->bucketCount : 0;
    }
    uint64_t GetElementCount() const
    {
        const Table* t = m_Table.load(std::memory_order_acquire);
        return t ? t->elementCount.load(std::memory_order_relaxed) : 0;
    }
    MemLabelId GetLabel() const { return m_Label; }

    // Holds a retired table until the end of the next frame.
    class DelayedDeletor : public EndOfFrameCallback
    {
    public:
        DelayedDeletor(Table* table, MemLabelId label) : m_Table(table), m_Label(label) {}
        void Callback() override
        {
            DestroyTable(m_Table, m_Label);
            m_Table = nullptr;
            const MemLabelId label = m_Label;
            this->~DelayedDeletor();
            FreeWithLabel(this, label);
        }

    private:
        Table* m_Table;
        MemLabelId m_Label;
    };

private:
    static bool IsNull(const Value& v) { return v == Value(); }

    static uint64_t Mask(const Table& t) { return t.bucketCount - 1; }

    // The bucket holding the key, or null.
    static Bucket* Probe(const Table& t, const Key& key)
    {
        const uint64_t mask = Mask(t);
        uint64_t i = uint64_t(Hash()(key)) & mask;
        for (uint64_t step = 1; step <= t.bucketCount; ++step)
        {
            Bucket& b = t.buckets[i];
            const uint32_t state = b.state.load(std::memory_order_acquire);
            if (state == kEmpty)
                return nullptr;
            if (state != kDeleted && Equal()(b.key, key))
                return &b;
            i = (i + step) & mask;
        }
        return nullptr;
    }

    // Writes the key into the first empty bucket of its probe (the caller holds the mutex and
    // knows the key is absent and there is room).
    static Bucket& InsertKey(Table& t, const Key& key)
    {
        const uint64_t mask = Mask(t);
        uint64_t i = uint64_t(Hash()(key)) & mask;
        for (uint64_t step = 1;; ++step)
        {
            Bucket& b = t.buckets[i];
            if (b.state.load(std::memory_order_relaxed) == kEmpty)
            {
                b.key = key;
                b.value = Value();
                t.elementCount.fetch_add(1, std::memory_order_relaxed);
                b.state.store(kKeyWritten, std::memory_order_release);
                return b;
            }
            i = (i + step) & mask;
        }
    }

    // Smallest power of two from 32 up for which count is below half of it.
    static uint64_t SizeFor(uint64_t count)
    {
        uint64_t size = kMinBuckets;
        while (count >= size / 2)
            size *= 2;
        return size;
    }

    // 0 when the table takes d more elements as it is, else the bucket count of the table to
    // rebuild into: larger when full, the same size when erased buckets fill it, and after erases
    // left fewer live entries than the shrink threshold, the bucket count halved while it is above
    // 32 and the live entries are below 0.2 times it (never so small that they fill half of it).
    static uint64_t RebuildSize(const Table& t, uint64_t d)
    {
        const uint64_t live = t.elementCount.load(std::memory_order_relaxed);
        if (t.considerShrink && live < t.shrinkThreshold && t.bucketCount > kMinBuckets)
        {
            uint64_t size = t.bucketCount / 2;
            while (size > kMinBuckets && float(live) < float(size) * 0.2f)
                size /= 2;
            const uint64_t needed = SizeFor(live);
            return size > needed ? size : needed;
        }
        if (live + t.deletedCount + d <= t.enlargeThreshold)
            return 0;
        return SizeFor(live + d);
    }

    void InitBuckets(Table& t, uint64_t count)
    {
        void* memory = MallocInternal(sizeof(Bucket) * count, 16, MemLabelId{BucketLabel}, kAllocateOptionNone,
            "Runtime/GfxDevice/utilities/GfxDoubleCache", __LINE__);
        t.buckets = static_cast<Bucket*>(memory);
        for (uint64_t i = 0; i < count; ++i)
        {
            Bucket* b = new (&t.buckets[i]) Bucket();
            b->state.store(kEmpty, std::memory_order_relaxed);
        }
        t.bucketCount = count;
        t.elementCount.store(0, std::memory_order_relaxed);
        t.shrinkThreshold = uint64_t(float(count) * 0.2f);
        t.enlargeThreshold = count / 2;
        t.deletedCount = 0;
        t.considerShrink = false;
    }

    static void DestroyBuckets(Table& t)
    {
        for (uint64_t i = 0; i < t.bucketCount; ++i)
            t.buckets[i].~Bucket();
        FreeWithLabel(t.buckets, MemLabelId{BucketLabel});
        t.buckets = nullptr;
        t.bucketCount = 0;
        t.elementCount.store(0, std::memory_order_relaxed);
    }

    Table* NewTable(uint64_t bucketCount)
    {
        Table* t = ::ludex_memory_detail::LabelledNew<Table>{m_Label, "Runtime/GfxDevice/utilities/GfxDoubleCache",
            __LINE__}();
        InitBuckets(*t, bucketCount);
        return t;
    }

    static void DestroyTable(Table* t, MemLabelId label)
    {
        if (!t)
            return;
        DestroyBuckets(*t);
        LUDEX_DELETE(t, label);
    }

    std::atomic<Table*> m_Table;
    Mutex m_Mutex;
    MemLabelId m_Label;
};
