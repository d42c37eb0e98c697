// Kinetra allocators and blobs: chained blocks, packing a scattered tree into one relocatable block,
// and refusing packed blocks whose offsets lead outside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Modules/Animation/Tests/KinetraTestSupport.h"
#include "Modules/Animation/kinetra/BlobWrite.h"
#include "Modules/Animation/kinetra/ValueArray.h"
#include "Testing/LogCapture.h"

using namespace kinetra;

TEST(KinetraChainedAllocator, BumpsThroughBlocksAndFreesThemAtOnce)
{
    memory::ChainedAllocator chain(4096, kMemAnimation);
    void* first = chain.Allocate(8, 4);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(1u, chain.GetBlockCount());
    EXPECT_EQ(4096u, chain.GetCurrentPayloadSize());

    // Drops the first block as well, so the following count of 1 refers to a new block with its
    // full 4096 bytes free.
    chain.Reset();
    chain.Allocate(4000, 16);
    EXPECT_EQ(1u, chain.GetBlockCount());
    // Only 4096 - 4000 = 96 bytes are left, so a second block is opened and the rest of the first
    // is abandoned.
    void* next = chain.Allocate(200, 4);
    EXPECT_EQ(2u, chain.GetBlockCount()) << "200 bytes do not fit behind 4000";
    void* small = chain.Allocate(50, 1);
    EXPECT_EQ(static_cast<uint8_t*>(next) + 200, small) << "taken from the current block";
    // Single deallocation leaves the cursor where it is, so the following one-byte request lands
    // behind the 50 bytes instead of reusing them. Memory comes back only when the chain is reset
    // or destroyed.
    chain.Deallocate(small);
    EXPECT_EQ(static_cast<uint8_t*>(small) + 50, chain.Allocate(1, 1)) << "deallocate frees nothing";

    void* aligned = chain.Allocate(3, 64);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(aligned) % 64);

    chain.Reset();
    EXPECT_EQ(0u, chain.GetBlockCount());
    // A request above the block size gets a block of its own size. The payload is exactly 5000
    // although the address is aligned to 64, so room for alignment must not be taken out of the
    // payload.
    void* huge = chain.Allocate(5000, 64);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(huge) % 64);
    EXPECT_EQ(1u, chain.GetBlockCount());
    EXPECT_EQ(5000u, chain.GetCurrentPayloadSize());
    std::memset(huge, 0xAB, 5000);  // the whole payload is usable
}

TEST(KinetraChainedAllocator, ReserveStartsABlockThatTheNextAllocationsFill)
{
    memory::ChainedAllocator chain(4096, kMemAnimation);
    // Reserving nothing must not open an empty block.
    chain.Reserve(0);
    EXPECT_EQ(0u, chain.GetBlockCount());
    chain.Reserve(100);
    ASSERT_EQ(1u, chain.GetBlockCount());
    EXPECT_EQ(100u, chain.GetCurrentPayloadSize()) << "the first block holds exactly the reserve";
    uint8_t* a = static_cast<uint8_t*>(chain.Allocate(60, 16));
    // 60 bytes behind a 16-aligned address is already 4-aligned, so no padding is needed and 60 +
    // 40 fills the reserve of 100 exactly. The next single byte then needs a second block.
    uint8_t* b = static_cast<uint8_t*>(chain.Allocate(40, 4));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(a) % 16);
    EXPECT_EQ(a + 60, b);
    EXPECT_EQ(1u, chain.GetBlockCount());
    chain.Allocate(1, 1);
    EXPECT_EQ(2u, chain.GetBlockCount()) << "full";

    // A later reserve becomes the current block, at least the block size.
    chain.Reserve(10);
    EXPECT_EQ(3u, chain.GetBlockCount());
    EXPECT_EQ(4096u, chain.GetCurrentPayloadSize());
    chain.Reserve(10000);
    EXPECT_EQ(10000u, chain.GetCurrentPayloadSize());
    // Fits the 10000 bytes just reserved, so the count stays at four. Writing all 9000 bytes
    // checks that the memory is really there.
    uint8_t* c = static_cast<uint8_t*>(chain.Allocate(9000, 16));
    std::fill(c, c + 9000, uint8_t(1));
    EXPECT_EQ(4u, chain.GetBlockCount());
}

// A refused size is reported under the kinetra allocators' source; the chain stays as it was.
TEST(KinetraAllocators, ReportRefusedSizesUnderTheKinetraMemorySource)
{
    memory::HeapAllocator heap(kMemAnimation);
    memory::ChainedAllocator chain(4096, kMemAnimation);
    uint8_t* first = static_cast<uint8_t*>(chain.Allocate(16, 16));
    ASSERT_NE(nullptr, first);

    struct Case
    {
        const char* name;
        RuntimeBaseAllocator* allocator;
        // Expected number of fatal actions. Both allocators return null and log the same message,
        // but only the heap allocator also raises a fatal action.
        int fatal;
    };
    const Case cases[] = {{"heap", &heap, 1}, {"chained", &chain, 0}};
    for (const Case& c : cases)
    {
        // Created anew for each allocator, so the check for exactly one entry covers this refusal
        // alone.
        LogCapture capture;
        ScopedFatalActionCounter fatal;
        EXPECT_EQ(nullptr, c.allocator->Allocate(SIZE_MAX - 100, 16)) << c.name;
        EXPECT_EQ(c.fatal, fatal.Count()) << c.name;
        const auto entries = capture.Entries();
        ASSERT_EQ(1u, entries.size()) << c.name;
        EXPECT_EQ("Overflow in memory allocator.", entries[0].message) << c.name;
        EXPECT_EQ("Modules/Animation/kinetra/memory", entries[0].file) << c.name;
    }
    EXPECT_EQ(1u, chain.GetBlockCount());
    // Sixteen bytes were used before the refused request, and 16 is already a multiple of 8, so
    // the next address is first + 16 if the cursor has not moved.
    EXPECT_EQ(first + 16, chain.Allocate(8, 8)) << "the failed request left the cursor in place";
}

TEST(KinetraInPlaceAllocator, RefusesRequestsPastItsBlock)
{
    // The alignment of the buffer matters: the offsets expected below assume that block + 16 is
    // itself 16-aligned.
    alignas(16) uint8_t block[64];
    memory::InPlaceAllocator inPlace(block, sizeof(block));
    EXPECT_EQ(block, inPlace.Allocate(10, 1));
    // The cursor stands at 10 and is rounded up to 16, which leaves it at 32 afterwards.
    EXPECT_EQ(block + 16, inPlace.Allocate(16, 16));
    // 40 bytes do not fit into the remaining 32. The refusal must not move the cursor, as the
    // following request for exactly 32 bytes still succeeds and fills the block.
    EXPECT_EQ(nullptr, inPlace.Allocate(40, 4));
    EXPECT_EQ(block + 32, inPlace.Allocate(32, 8));
    EXPECT_EQ(nullptr, inPlace.Allocate(1, 1));
}

namespace
{
    struct TestLeaf
    {
        uint32_t id = 0;
        BlobArray<float3> points;
        bool flag = false;

        // One member template for whatever visitor is passed in. A field added to the struct needs
        // a line here too, and a check in ExpectTree for the tests to notice it.
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(id, "id");
            transfer.Transfer(points, "points");
            transfer.Transfer(flag, "flag");
        }
    };

    struct TestTree
    {
        uint32_t count = 0;
        OffsetPtr<TestLeaf> leaf;
        // The nested case: an array inside the block whose elements are themselves offsets to
        // leaves, each with an array of its own.
        BlobArray<OffsetPtr<TestLeaf>> leaves;
        BlobArray<bool> bits;
        xform pose;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(count, "count");
            transfer.Transfer(leaf, "leaf");
            transfer.Transfer(leaves, "leaves");
            transfer.Transfer(bits, "bits");
            transfer.Transfer(pose, "pose");
        }
    };

    // Values are derived from the arguments so that ExpectTree can recognise them: point i is (id,
    // i, 0.5), and flag is set for odd ids. The leaf is built by placement new and its destructor
    // is not called; its memory belongs to the allocator.
    TestLeaf* MakeLeaf(uint32_t id, uint32_t points, RuntimeBaseAllocator& a)
    {
        TestLeaf* leaf = new (a.Allocate(sizeof(TestLeaf), alignof(TestLeaf))) TestLeaf();
        leaf->id = id;
        CreateBlobArray(leaf->points, points, a);
        for (uint32_t i = 0; i < points; ++i)
            leaf->points[i] = Float3(float(id), float(i), 0.5f);
        leaf->flag = id % 2 == 1;
        return leaf;
    }

    // A tree scattered over separate allocations.
    TestTree* MakeTree(RuntimeBaseAllocator& a)
    {
        TestTree* tree = new (a.Allocate(sizeof(TestTree), alignof(TestTree))) TestTree();
        tree->count = 3;
        tree->leaf = MakeLeaf(7, 2, a);
        CreateBlobArray(tree->leaves, 2, a);
        tree->leaves[0] = MakeLeaf(1, 3, a);
        // A leaf without points, to cover an empty array inside a nested object; its data pointer
        // is expected to be null.
        tree->leaves[1] = MakeLeaf(2, 0, a);
        CreateBlobArray(tree->bits, 3, a);
        tree->bits[1] = true;
        tree->pose = IdentityXform();
        tree->pose.t = Float3(1, 2, 3);
        return tree;
    }

    // The ASSERT lines guard the indexing that follows them. They leave only this helper, so the
    // calling test carries on after a failure.
    void ExpectTree(const TestTree& tree)
    {
        ASSERT_EQ(3u, tree.count);
        EXPECT_EQ(7u, tree.leaf->id);
        ASSERT_EQ(2u, tree.leaf->points.count);
        EXPECT_EQ(1.0f, tree.leaf->points[1].y);
        EXPECT_TRUE(tree.leaf->flag);
        ASSERT_EQ(2u, tree.leaves.count);
        EXPECT_EQ(1u, tree.leaves[0]->id);
        EXPECT_EQ(2.0f, tree.leaves[0]->points[2].y);
        EXPECT_EQ(0u, tree.leaves[1]->points.count);
        EXPECT_TRUE(tree.leaves[1]->points.data.IsNull());
        EXPECT_EQ((std::vector<bool>{false, true, false}), std::vector<bool>(tree.bits.begin(), tree.bits.end()));
        EXPECT_EQ(3.0f, tree.pose.t.z);
        EXPECT_EQ(1.0f, tree.pose.q.w);
        EXPECT_EQ(1.0f, tree.pose.s.y);
    }

    // A byte vector does not promise the alignment a TestTree needs, so the copy starts at the
    // first multiple of 16 inside the storage. Adding 15 and clearing the low four bits turns
    // address 1009 into 1024. At most 15 bytes are skipped, which the 32 spare ones cover. The
    // struct itself should not be copied, since data would still point into the first object's
    // storage.
    struct AlignedCopy
    {
        explicit AlignedCopy(const void* bytes, size_t size) : storage(size + 32)
        {
            data = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(storage.data()) + 15) & ~uintptr_t(15));
            std::memcpy(data, bytes, size);
        }
        std::vector<uint8_t> storage;
        uint8_t* data;
    };
}

TEST(KinetraBlob, APackedTreeIsOneBlockValidWhereverItIsCopied)
{
    memory::ChainedAllocator scattered(256, kMemAnimation);
    TestTree* tree = MakeTree(scattered);
    ExpectTree(*tree);

    kinetra_test::RecordingAllocator heap;
    size_t size = 0;
    TestTree* packed = PackBlob(*tree, heap, &size);
    ASSERT_NE(nullptr, packed);
    // The whole tree must come from a single request, otherwise one byte copy or one Deallocate
    // could not cover it.
    EXPECT_EQ(1, heap.allocations);
    ExpectTree(*packed);
    // Every pointer of the packed tree lands inside the block.
    const uint8_t* begin = reinterpret_cast<const uint8_t*>(packed);
    EXPECT_GE(reinterpret_cast<const uint8_t*>(packed->leaves[0].Get()), begin);
    // An end pointer is one past the last element and may equal begin + size, hence the + 1 with a
    // strict comparison.
    EXPECT_LT(reinterpret_cast<const uint8_t*>(packed->leaves[0]->points.end()), begin + size + 1);

    // A plain byte copy elsewhere resolves the same; packing again gives the same bytes.
    AlignedCopy moved(packed, size);
    ExpectTree(*reinterpret_cast<TestTree*>(moved.data));
    size_t again = 0;
    TestTree* repacked = PackBlob(*reinterpret_cast<TestTree*>(moved.data), heap, &again);
    ASSERT_EQ(size, again);
    // The comparison includes the padding between fields, so packing must give those bytes a fixed
    // value too and not leave them as they came from the heap.
    EXPECT_EQ(0, std::memcmp(packed, repacked, size));

    // An in-place allocator too small for the blob gives null.
    alignas(16) uint8_t tiny[64];
    memory::InPlaceAllocator inPlace(tiny, sizeof(tiny));
    EXPECT_EQ(nullptr, PackBlob(*tree, inPlace));

    heap.Deallocate(packed);
    heap.Deallocate(repacked);
    // With both results returned, an empty live set also shows that packing kept no working memory
    // from this allocator.
    EXPECT_TRUE(heap.live.empty());

    // A tree with every array empty packs to its root alone.
    TestTree empty;
    TestTree* bare = PackBlob(empty, heap, &size);
    EXPECT_EQ(sizeof(TestTree), size);
    EXPECT_TRUE(bare->leaf.IsNull());
    EXPECT_TRUE(bare->leaves.data.IsNull());
    heap.Deallocate(bare);
}

TEST(KinetraBlob, ArraysOfPointersAndOfArraysStartFromOneModel)
{
    memory::ChainedAllocator chain(512, kMemAnimation);
    TestLeaf* shared = MakeLeaf(4, 2, chain);
    BlobArray<OffsetPtr<TestLeaf>> pointers;
    // All three entries refer to the one leaf; it is not duplicated per entry.
    CreateOffsetPtrArray(pointers, 3, shared, 8, chain);
    for (const OffsetPtr<TestLeaf>& p : pointers)
        EXPECT_EQ(shared, p.Get());
    BlobArray<OffsetPtr<TestLeaf>> nulls;
    // The type is spelled out because nullptr gives the compiler nothing to deduce it from.
    CreateOffsetPtrArray<TestLeaf>(nulls, 2, nullptr, 8, chain);
    EXPECT_TRUE(nulls[1].IsNull());

    BlobArray<BlobArray<float3>> lists;
    CreateBlobArrayArray(lists, 2, shared->points, 8, chain);
    EXPECT_EQ(2u, lists[1].count);
    // Offsets are relative to the field that holds them, so copying the model's raw offset into
    // another array would lead somewhere else. Each entry needs its own offset to the same
    // elements, and equal addresses prove that.
    EXPECT_EQ(&shared->points[1], &lists[1][1]) << "re-based onto the model's elements";
}

TEST(KinetraBlob, RelocationRefusesOffsetsThatLeaveTheBlock)
{
    memory::HeapAllocator heap(kMemAnimation);
    memory::ChainedAllocator scattered(256, kMemAnimation);
    size_t size = 0;
    TestTree* packed = PackBlob(*MakeTree(scattered), heap, &size);
    ASSERT_NE(nullptr, packed);
    // A snapshot of the intact bytes, taken before the block is freed. Each damaged variant below
    // starts from it.
    const std::vector<uint8_t> good(reinterpret_cast<uint8_t*>(packed), reinterpret_cast<uint8_t*>(packed) + size);
    heap.Deallocate(packed);

    TestTree* relocated = RelocateBlob<TestTree>(good.data(), good.size(), heap);
    ASSERT_NE(nullptr, relocated);
    ExpectTree(*relocated);
    heap.Deallocate(relocated);

    const size_t leafOffset = offsetof(TestTree, leaf);
    const size_t leavesCount = offsetof(TestTree, leaves);
    // The pointer of a BlobArray sits 8 bytes behind its count, here and for bits further down. A
    // change of that layout would make these cases damage the wrong bytes.
    const size_t leavesData = leavesCount + 8;
    // Damages one field in a fresh copy, so a refusal can be traced to that field alone.
    auto withInt64 = [&](size_t at, int64_t value) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(&bytes[at], &value, 8);
        return bytes;
    };
    auto withUInt32 = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(&bytes[at], &value, 4);
        return bytes;
    };
    struct Bad
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Offsets count from the field itself. With size stored in leaf, the target is leafOffset
    // bytes past the end; with -leafOffset - 16 it is 16 bytes before the start. The third case
    // points 8 bytes before the end, inside the block but without room for a whole TestLeaf. An
    // offset of 12 from an 8-aligned field gives a target that is only 4-aligned. An array with
    // count 0 must have a null pointer, so clearing the count of bits while its offset stays is
    // refused as well.
    const Bad cases[] = {
        {"pointer past the end", withInt64(leafOffset, int64_t(size))},
        {"pointer before the start", withInt64(leafOffset, -int64_t(leafOffset) - 16)},
        {"target that does not fit", withInt64(leafOffset, int64_t(size) - int64_t(leafOffset) - 8)},
        {"misaligned target", withInt64(leafOffset, 12)},
        {"array longer than the block", withUInt32(leavesCount, 1000000)},
        {"empty array with an offset", withUInt32(offsetof(TestTree, bits), 0)},
        {"array pointer far away", withInt64(leavesData, int64_t(1) << 40)},
        {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + int(size / 2))},
        {"shorter than the root", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
    };
    for (const Bad& bad : cases)
    {
        // Besides the null result, a refusal must leave no allocation behind, whatever had been
        // requested before the damage was found.
        kinetra_test::RecordingAllocator recording;
        EXPECT_EQ(nullptr, RelocateBlob<TestTree>(bad.bytes.data(), bad.bytes.size(), recording)) << bad.what;
        EXPECT_TRUE(recording.live.empty()) << bad.what;
    }
    // A boolean byte other than 0 or 1.
    std::vector<uint8_t> badBool = good;
    // Reads the stored offset of the bits array. Added to the position of the field that holds it,
    // it gives the index of the first boolean in the byte vector.
    const int64_t bitsOffset = [&] {
        int64_t o;
        std::memcpy(&o, &good[offsetof(TestTree, bits) + 8], 8);
        return o;
    }();
    badBool[size_t(int64_t(offsetof(TestTree, bits) + 8) + bitsOffset)] = 2;
    EXPECT_EQ(nullptr, RelocateBlob<TestTree>(badBool.data(), badBool.size(), heap));
}

TEST(KinetraBlob, ValueArraysPackAndRelocate)
{
    kinetra_test::RecordingAllocator heap;
    ValueArrayConstant* constant = CreateValueArrayConstant(kFloatType, 4, heap);
    // The types have to be set before CreateValueArray, which sizes its arrays by them. The fourth
    // entry keeps the float type it was created with, so there is one value each of position,
    // quaternion, bool and float, and none of scale.
    constant->m_ValueArray[0].m_Type = kPositionType;
    constant->m_ValueArray[1].m_Type = kQuaternionType;
    constant->m_ValueArray[2].m_Type = kBoolType;
    ValueArray* values = CreateValueArray(constant, heap);
    values->m_PositionValues[0] = Float3(1, 2, 3);
    values->m_FloatValues[0] = 4.5f;
    values->m_BoolValues[0] = true;
    size_t size = 0;
    ValueArray* packed = PackBlob(*values, heap, &size);
    ValueArray* relocated = RelocateBlob<ValueArray>(packed, size, heap);
    ASSERT_NE(nullptr, relocated);
    EXPECT_EQ(2.0f, relocated->m_PositionValues[0].y);
    // The quaternion was not written above, so a w of 1 shows that values start as the identity
    // rotation and keep that through packing.
    EXPECT_EQ(1.0f, relocated->m_QuaternionValues[0].w);
    EXPECT_EQ(4.5f, relocated->m_FloatValues[0]);
    EXPECT_TRUE(relocated->m_BoolValues[0]);
    EXPECT_EQ(0u, relocated->m_ScaleValues.count);
    // Packed and relocated blobs are single blocks, so one Deallocate each is enough. The values
    // and the constant were built by their own create functions and go back through the matching
    // destroy functions.
    for (void* block : {static_cast<void*>(relocated), static_cast<void*>(packed)})
        heap.Deallocate(block);
    DestroyValueArray(values, heap);
    DestroyValueArrayConstant(constant, heap);
    EXPECT_TRUE(heap.live.empty());
}
