/*
 * Pins down the observable layout of the open-addressing table behind the hash set and maps:
 * bucket counts, free slots, probe order, and what erasing leaves behind. Hand-made hash functors
 * force values onto chosen slots, so that bucket distances can be compared with worked-out
 * numbers. Longer runs feed a table and a reference container the same pseudo-random operations
 * from a fixed seed and compare results, which makes a failure repeatable.
 */
#include <gtest/gtest.h>

#include <set>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/hash_map.h"
#include "Runtime/Core/Containers/hash_set.h"

// The limit is two thirds of the buckets, rounded down: 64 * 2 / 3 = 42 and 128 * 2 / 3 = 85. One
// insert therefore leaves 41 free slots, and the value that finds none left doubles the table.
TEST(HashSet, FirstInsertAllocatesSixtyFourBucketsAndGrowsAtTwoThirds)
{
    core::hash_set<int> set;
    EXPECT_EQ(set.bucket_count(), 1u);  // the shared empty bucket
    EXPECT_EQ(set.find(5), set.end());
    set.insert(0);
    EXPECT_EQ(set.bucket_count(), 64u);
    EXPECT_EQ(set.free_slots(), 41);
    for (int i = 1; i < 42; ++i)
        set.insert(i);
    EXPECT_EQ(set.bucket_count(), 64u);
    set.insert(42);  // the 43rd distinct value
    EXPECT_EQ(set.bucket_count(), 128u);
    EXPECT_EQ(set.free_slots(), 85 - 43);
    for (int i = 0; i < 43; ++i)
        EXPECT_NE(set.find(i), set.end());
}

TEST(HashSet, DuplicateInsertReturnsExistingBucket)
{
    core::hash_set<int> set;
    auto first = set.insert(7);
    auto second = set.insert(7);
    EXPECT_TRUE(first.second);
    EXPECT_FALSE(second.second);
    EXPECT_EQ(first.first, second.first);
    EXPECT_EQ(set.size(), 1u);
}

// 110 distinct values pass through a table limited to 42, but at most 11 are present at once. If
// erased buckets used up free slots for good, the table would have to grow.
TEST(HashSet, InsertEraseChurnKeepsTheTableSize)
{
    core::hash_set<int> set;
    for (int i = 0; i < 10; ++i)
        set.insert(i);
    for (int round = 0; round < 100; ++round)
    {
        const int key = 1000 + round;
        set.insert(key);
        set.erase(key);
    }
    EXPECT_EQ(set.bucket_count(), 64u);
    EXPECT_EQ(set.size(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(set.contains(i));
}

namespace
{
    struct FixedHash
    {
        // Negative values and the rest get the two highest 32-bit numbers, which differ only in
        // bit 0.
        uint32_t operator()(int v) const { return v < 0 ? 0xFFFFFFFEu : 0xFFFFFFFFu; }
    };
}

TEST(HashSet, HashesEqualToMarkersAreStoredAndFound)
{
    core::hash_set<int, FixedHash> set;
    set.insert(1);
    set.insert(-1);
    set.insert(2);
    for (int v : {1, -1, 2})
    {
        auto it = set.find(v);
        ASSERT_NE(it, set.end());
        // Both hashes must end up as 0xFFFFFFFC apart from bit 0, so the two lowest bits of the
        // functor's result are not kept. The three values then look alike by hash, and only the
        // key comparison tells them apart.
        EXPECT_EQ(it.bucket()->hash & ~1u, 0xFFFFFFFCu);  // bit 0: a later value's probe ran past
    }
    EXPECT_EQ(set.find(3), set.end());
}

TEST(HashSet, MatchesAReferenceModel)
{
    core::hash_set<uint32_t> set;
    std::set<uint32_t> model;
    uint32_t x = 12345;
    for (int i = 0; i < 20000; ++i)
    {
        x = x * 1664525u + 1013904223u;
        // The key comes from bits 8 and up and the choice of operation from bit 0. Multiplier and
        // increment are both odd, so bit 0 flips at each step and inserts alternate with erases.
        const uint32_t key = (x >> 8) % 3000;
        if (x & 1)
        {
            EXPECT_EQ(set.insert(key).second, model.insert(key).second);
        }
        else
        {
            EXPECT_EQ(set.erase(key), model.erase(key));
        }
    }
    EXPECT_EQ(set.size(), model.size());
    // Iteration has to yield the same values as the model; the order is free, since std::set sorts
    // them.
    std::set<uint32_t> iterated(set.begin(), set.end());
    EXPECT_EQ(iterated, model);
    core::hash_set<uint32_t> copy(set);
    EXPECT_EQ(copy.size(), set.size());
    copy.clear();
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(copy.begin(), copy.end());
}

TEST(HashMap, StringKeysAndValues)
{
    core::hash_map<core::string, int> map;
    map[core::string("one")] = 1;
    map.insert(core::string("two"), 2);
    map.emplace(core::string("three"), 3);
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(map[core::string("two")], 2);
    EXPECT_EQ(map.find(core::string("four")), map.end());
    // Works for a key type other than K because the default equality, std::equal_to<>, compares
    // mixed types.
    EXPECT_NE(map.find("two"), map.end());  // searched with a C text, no temporary string
    EXPECT_EQ(map.find(std::string_view("four")), map.end());
    auto it = map.find(core::string("three"));
    ASSERT_NE(it, map.end());
    EXPECT_EQ(it->second, 3);
    // The iterator gives access to the stored entry itself, so the write shows up in the next
    // lookup.
    it->second = 33;
    EXPECT_EQ(map[core::string("three")], 33);
    EXPECT_EQ(map.erase(core::string("one")), 1u);
    EXPECT_FALSE(map.contains(core::string("one")));
    int sum = 0;
    for (const auto& kv : map)
        sum += kv.second;
    // "one" was erased and "three" now holds 33, so 2 + 33 remain.
    EXPECT_EQ(sum, 35);

    core::hash_map<const void*, int> byPointer;
    int a, b;
    byPointer[&a] = 1;
    byPointer[&b] = 2;
    EXPECT_EQ(byPointer[&a], 1);
    EXPECT_EQ(core::HashPointer(reinterpret_cast<const void*>(uintptr_t(2))), 2u * 0x5497FDB5u);
}

namespace
{
    // Values below 100 collide on hash 0; others hash to their own value.
    struct CollidingHash
    {
        uint32_t operator()(int v) const { return v < 100 ? 0u : static_cast<uint32_t>(v); }
    };
}

TEST(HashSet, ProbeStepsGrowByOneSlotAndSkipTheUnitBits)
{
    core::hash_set<int, CollidingHash> set;  // 8-byte buckets: the slot is taken from hash bits 3 and up
    auto first = set.insert(0).first.bucket();
    // Steps of 1, 2, 3, 4 and 5 slots add up to these distances. The pointer in first stays usable
    // because six values are far below the 42 at which 64 buckets fill up.
    const int expectedSlots[] = {0, 1, 3, 6, 10, 15};
    for (int i = 1; i < 6; ++i)
    {
        auto b = set.insert(i).first.bucket();
        EXPECT_EQ(b - first, expectedSlots[i]) << i;
    }
    // The remainder 3 in 963 = 120 * 8 + 3 must not influence the slot; 120 % 64 gives 56.
    auto own = set.insert(8 * 20 + 3 + 100 * 8).first.bucket();  // hash 963: slot (963 / 8) % 64 = 56
    EXPECT_EQ(own - first, (963 / 8) % 64);
    // Value 3 sits in slot 6, reached through slots 0, 1 and 3. Were slot 1 treated as empty now,
    // the search would stop there and miss it.
    set.erase(1);
    EXPECT_NE(set.find(3), set.end());                    // deleted buckets are passed over
    EXPECT_EQ(set.insert(50).first.bucket() - first, 1);  // the first deleted bucket is reused
}

// insert_absent requires that the value is not in the set, which is why 3 and 1 are erased before
// they are put back. They return in swapped order and so swap slots.
TEST(HashSet, InsertAbsentTakesTheFirstFreeBucketAndKeepsTheCounts)
{
    core::hash_set<int, CollidingHash> set;
    auto first = set.insert(0).first.bucket();
    for (int i = 1; i < 6; ++i)
        set.insert(i);
    set.erase(3);  // slot 6
    set.erase(1);  // slot 1
    // This is 36: 42 less the six buckets taken. The two erased buckets lie on the paths of later
    // values, stay marked as deleted, and give nothing back.
    const int freeBefore = set.free_slots();
    EXPECT_EQ(set.insert_absent(3).bucket() - first, 1);  // the first deleted bucket on its path
    EXPECT_EQ(set.insert_absent(1).bucket() - first, 6);
    EXPECT_EQ(set.free_slots(), freeBefore);  // deleted buckets reused: no empty one taken
    // Slots 0, 1, 3, 6, 10 and 15 are occupied again, so the next step of 6 leads to 21, an empty
    // bucket.
    EXPECT_EQ(set.insert_absent(6).bucket() - first, 21);
    EXPECT_EQ(set.free_slots(), freeBefore - 1);
    EXPECT_EQ(set.size(), 7u);
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(set.contains(i)) << i;
    EXPECT_FALSE(set.insert(6).second);
    // Growth on the full table as with insert.
    for (int i = 200; set.free_slots() > 0; ++i)
        set.insert_absent(i);
    set.insert_absent(1000);
    EXPECT_EQ(set.bucket_count(), 128u);
    EXPECT_TRUE(set.contains(1000) && set.contains(5));
}

TEST(HashMap, CompactMapKeepsHashKeyAndValueInSixteenBytesAndMatchesTheMap)
{
    core::compact_hash_map<int32_t, void*> compact;
    core::hash_map<int32_t, void*> plain;
    static_assert(decltype(compact)::kBucketSize == 16);
    uint32_t x = 777;
    for (int i = 0; i < 20000; ++i)
    {
        x = x * 1664525u + 1013904223u;
        // Yields even keys from -12 down to -8010, so the odd -11 looked up at the end can never
        // be present.
        const int32_t key = -12 - 2 * int32_t((x >> 8) % 4000);
        void* value = reinterpret_cast<void*>(uintptr_t(x | 1));
        if (x & 0x100)
        {
            EXPECT_EQ(compact.emplace(key, value).second, plain.emplace(key, value).second);
            // emplace leaves the value of an existing key alone; the assignment then makes both
            // maps hold the newest one.
            compact[key] = value;
            plain[key] = value;
        }
        else
        {
            EXPECT_EQ(compact.erase(key), plain.erase(key));
        }
    }
    EXPECT_EQ(compact.size(), plain.size());
    EXPECT_EQ(compact.bucket_count(), plain.bucket_count());
    size_t seen = 0;
    for (const auto& entry : compact)
    {
        auto it = plain.find(entry.first);
        ASSERT_NE(it, plain.end());
        EXPECT_EQ(it->second, entry.second);
        EXPECT_EQ(compact.find(entry.first)->second, entry.second);
        // find_value must point at the very entry the iterator refers to, not at a copy.
        EXPECT_EQ(compact.find_value(entry.first), &*compact.find(entry.first));
        ++seen;
    }
    EXPECT_EQ(seen, plain.size());
    EXPECT_FALSE(compact.contains(-11));
    EXPECT_EQ(compact.find_value(-11), nullptr);
}

namespace
{
    // Five home slots of 8-byte buckets: most values share a probe path.
    struct FiveHomesHash
    {
        uint32_t operator()(int v) const { return static_cast<uint32_t>(v % 5) * 8u; }
    };
}

TEST(HashSet, ErasedBucketEmptiesUnlessAProbeRanPastIt)
{
    core::hash_set<int, CollidingHash> set;
    auto first = set.insert(0).first.bucket();  // slot 0
    set.insert(1);                              // slot 1, its probe ran past slot 0
    // This is 40, two of the 42 places being taken. Erasing 1 brings it to 41 and inserting 2 back
    // to 40, where erasing 0 leaves it.
    const int freeAfterInserts = set.free_slots();
    EXPECT_EQ(set.erase(1), 1u);
    EXPECT_EQ(set.free_slots(), freeAfterInserts + 1);  // nothing lay beyond it: emptied
    set.insert(2);                                      // slot 1 again
    EXPECT_EQ(set.erase(0), 1u);
    EXPECT_EQ(set.free_slots(), freeAfterInserts);  // 2 lies beyond it: a deleted marker
    EXPECT_TRUE(set.contains(2));
    EXPECT_FALSE(set.contains(0));
    // The deleted bucket keeps the mark when it is taken again, so 2 stays reachable after the
    // new value there is erased.
    EXPECT_EQ(set.insert_absent(3).bucket() - first, 0);
    EXPECT_EQ(set.erase(3), 1u);
    EXPECT_TRUE(set.contains(2));
    EXPECT_EQ(set.erase(2), 1u);
    EXPECT_TRUE(set.empty());
}

TEST(HashSet, CollidingChurnMatchesAReferenceModel)
{
    // Inserts, absent inserts and erases on shared probe paths, through growth and same-size
    // rebuilds: every value the model holds stays reachable and no other is found.
    core::hash_set<int, FiveHomesHash> set;
    std::set<int> model;
    uint32_t x = 99;
    for (int i = 0; i < 30000; ++i)
    {
        x = x * 1664525u + 1013904223u;
        const int key = int((x >> 8) % 120);
        switch ((x >> 4) % 3)
        {
            case 0: EXPECT_EQ(set.insert(key).second, model.insert(key).second); break;
            case 1:
                // The model is asked first, because insert_absent may be called only for a value
                // that is not in the set.
                if (model.insert(key).second)
                    set.insert_absent(key);
                break;
            default: EXPECT_EQ(set.erase(key), model.erase(key));
        }
        ASSERT_GE(set.free_slots(), 0);
        // The full comparison of 120 keys runs once in 1000 steps, which keeps the test quick
        // while still narrowing down where a difference arose.
        if (i % 1000 == 0)
        {
            for (int k = 0; k < 120; ++k)
                ASSERT_EQ(set.contains(k), model.count(k) == 1) << k << " at step " << i;
        }
    }
    EXPECT_EQ(set.size(), model.size());
    EXPECT_EQ(std::set<int>(set.begin(), set.end()), model);
    // Asking for the present size rebuilds the table in place of growing it; membership has to
    // survive that.
    set.resize(set.bucket_count());
    for (int k = 0; k < 120; ++k)
        EXPECT_EQ(set.contains(k), model.count(k) == 1) << k;
}
