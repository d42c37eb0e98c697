// Hierarchy storage primitives, the change dispatch and the hierarchy change dispatch.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Testing/LogCapture.h"

namespace
{
    // Tests hierarchy storage and its two dispatches on hierarchies filled in by hand, without
    // game objects. Entries keep their slots while the nextInOrder and prevInOrder links give the
    // depth-first order, so a tree needs its links, parents and subtree sizes to agree. A
    // transform change passes through three steps: MarkChanged sets the bits, QueueHierarchy lists
    // the hierarchy, and a visit or collection consumes the bits. The hierarchy change dispatch
    // calls its systems directly instead. Both dispatches are shared between tests, so systems
    // registered here are unregistered at the end.
    class TransformHierarchyTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { ObjectModelTests::EnsureObjectModelStarted(); }

        // Builds a chain-linked tree from a parent list given in pre-order.
        static TransformHierarchy* MakeTree(const std::vector<int32_t>& parents, uint32_t capacity)
        {
            TransformHierarchy* h = CreateTransformHierarchy(capacity, kMemTest);
            const int32_t n = int32_t(parents.size());
            // Takes slots 0 to n - 1. The list therefore needs at least one entry, and capacity
            // must not be below its length.
            h->TakeFreeRange(n - 1);
            for (int32_t i = 0; i < n; ++i)
            {
                h->parentIndex[i] = parents[i];
                h->subtreeSize[i] = 1;
                h->owners[i] = nullptr;
                h->changedSystems[i] = 0;
                h->interestedSystems[i] = 0;
                h->hierarchyInterest[i] = 0;
                h->SetLocalTRS(i, TransformFloat4(0, 0, 0, 0), TransformFloat4(0, 0, 0, 1),
                    TransformFloat4(1, 1, 1, 0));
            }
            // In pre-order a child comes after its parent, so going backwards each size is
            // complete before it is added to the parent's. For the parents {-1, 0, 1, 0}, entry 3
            // adds 1 to entry 0, entry 2 adds 1 to entry 1, and entry 1 adds its 2 to entry 0,
            // which gives {4, 2, 1, 1}.
            for (int32_t i = n - 1; i > 0; --i)
                h->subtreeSize[parents[i]] += h->subtreeSize[i];
            return h;
        }

        static std::vector<int32_t> Chain(const TransformHierarchy& h, int32_t from)
        {
            std::vector<int32_t> order;
            // Used entries and free slots share the same links, so this walks either list,
            // depending on where it starts. Starting from -1 gives an empty result.
            for (int32_t e = from; e != -1; e = h.nextInOrder[e])
                order.push_back(e);
            return order;
        }
    };

    struct Collected
    {
        std::vector<uint32_t> batchSizes;
        std::vector<TransformAccess> accesses;
    };

    // Appends to plain vectors without a lock, so its calls must not overlap; the test that uses
    // it has a single hierarchy to visit.
    void Collect(void* user, uint32_t, const TransformAccess* accesses, const uint64_t*, uint32_t count)
    {
        Collected& c = *static_cast<Collected*>(user);
        c.batchSizes.push_back(count);
        c.accesses.insert(c.accesses.end(), accesses, accesses + count);
    }
}

// Hierarchies of pooled and unpooled sizes made and destroyed in turn: every array of each keeps
// what was written to it while the others are filled, freed and their blocks reused.
TEST_F(TransformHierarchyTest, ArraysOfLiveHierarchiesStayApartWhileBlocksAreReused)
{
    struct Live
    {
        TransformHierarchy* h;
        uint32_t seed;
    };
    // Each value comes from the seed, the slot and an offset per array, so a write that strays
    // into another array or hierarchy shows up. Seed 2 and slot 5 give v = 2005, hence 2005 in
    // subtreeSize and 2006 in changedSystems.
    auto fill = [](TransformHierarchy& h, uint32_t seed) {
        for (uint32_t i = 0; i < h.capacity; ++i)
        {
            const uint32_t v = seed * 1000 + i;
            h.subtreeSize[i] = int32_t(v);
            h.changedSystems[i] = v + 1;
            h.interestedSystems[i] = v + 2;
            // These owners are numbers, not real objects, and the links below are overwritten as
            // well, so destroying a filled hierarchy must not follow either.
            h.owners[i] = reinterpret_cast<Transform*>(uintptr_t(v + 3));
            // The float holds v exactly: the last seed is 54, so v stays below 55000, far inside
            // the range where floats represent every integer.
            h.localPositions[i] = TransformFloat4(float(v), 1, 2, 3);
            h.localRotationScales[i] = TransformRotationScale{TransformFloat4(float(v), 4, 5, 6),
                TransformFloat4(float(v), 7, 8, 9)};
            h.nextInOrder[i] = int32_t(v + 4);
            h.parentIndex[i] = int32_t(v + 5);
            // Only the low eight bits fit: seed 1 and slot 0 give 1006, stored as 238. The check
            // applies the same cast.
            h.localTypeFlags[i] = uint8_t(v + 6);
            h.hierarchyInterest[i] = v + 7;
            h.prevInOrder[i] = int32_t(v + 8);
        }
    };
    auto intact = [](const TransformHierarchy& h, uint32_t seed) {
        // The record must lie on a 64-byte boundary unless the capacity is 0; the positions are
        // checked for 16 bytes below.
        bool ok = h.capacity == 0 || (reinterpret_cast<uintptr_t>(&h) & 63) == 0;
        for (uint32_t i = 0; i < h.capacity && ok; ++i)
        {
            const uint32_t v = seed * 1000 + i;
            ok = h.subtreeSize[i] == int32_t(v) && h.changedSystems[i] == v + 1 && h.interestedSystems[i] == v + 2 &&
                h.owners[i] == reinterpret_cast<Transform*>(uintptr_t(v + 3)) && h.localPositions[i].x == float(v) &&
                h.localPositions[i].w == 3 && h.localRotationScales[i].rotation.x == float(v) &&
                h.localRotationScales[i].scale.w == 9 && h.nextInOrder[i] == int32_t(v + 4) &&
                h.parentIndex[i] == int32_t(v + 5) && h.localTypeFlags[i] == uint8_t(v + 6) &&
                h.hierarchyInterest[i] == v + 7 && h.prevInOrder[i] == int32_t(v + 8) &&
                (reinterpret_cast<uintptr_t>(&h.localPositions[i]) & 15) == 0;
        }
        return ok;
    };
    // 1 keeps rotation and scale with the record, 65 is the largest pooled size, 66 and 300 are not pooled.
    const uint32_t capacities[] = {0, 1, 2, 3, 10, 17, 65, 66, 300};
    std::vector<Live> live;
    uint32_t seed = 1;
    for (int round = 0; round < 6; ++round)
    {
        for (uint32_t capacity : capacities)
        {
            TransformHierarchy* h = CreateTransformHierarchy(capacity, kMemTest);
            ASSERT_EQ(capacity, h->capacity);
            EXPECT_EQ(-1, h->pendingListIndex);
            EXPECT_EQ(0u, h->anyChanged);
            fill(*h, seed);
            // A seed is never used twice, so a reused block cannot pass the check with the
            // contents of its former hierarchy.
            live.push_back(Live{h, seed++});
        }
        // Free every other one (the oldest first), so that the next round reuses their blocks.
        for (size_t k = 0; k < live.size(); ++k)
        {
            // Checked before its own release but after the releases earlier in this loop, so
            // damage done by those is noticed too.
            ASSERT_TRUE(intact(*live[k].h, live[k].seed)) << "capacity " << live[k].h->capacity;
            // Adding the round shifts which positions go. Round 0 frees 0, 2, 4, 6 and 8 of nine
            // and leaves four; round 1 has thirteen and frees the six odd positions. Hierarchies
            // of different ages thus live side by side.
            if ((k + size_t(round)) % 2 == 0)
            {
                DestroyTransformHierarchy(live[k].h);
                live[k].h = nullptr;
            }
        }
        // Erasing waits until the loop is over, because it would shift the positions on which the
        // choice above depends.
        std::erase_if(live, [](const Live& l) { return l.h == nullptr; });
    }
    for (const Live& l : live)
    {
        EXPECT_TRUE(intact(*l.h, l.seed)) << "capacity " << l.h->capacity;
        DestroyTransformHierarchy(l.h);
    }
}

TEST_F(TransformHierarchyTest, NewHierarchyIsAllFreeAndRangesRelink)
{
    TransformHierarchy* h = CreateTransformHierarchy(6, kMemTest);
    EXPECT_EQ(0, h->firstFree);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4, 5}), Chain(*h, 0));
    EXPECT_EQ(-1, h->pendingListIndex);

    h->TakeFreeRange(2);  // 0..2 used, 3..5 free
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), Chain(*h, 0));
    EXPECT_EQ((std::vector<int32_t>{3, 4, 5}), Chain(*h, h->firstFree));
    // Taking the range cuts the chain in two, so the new head of the free list must not point back
    // at used entry 2.
    EXPECT_EQ(-1, h->prevInOrder[3]);

    // Unlinking joins the neighbours, here 0 and 2. Entry 1 is then in neither list until it is
    // linked or freed.
    h->UnlinkRange(1, 1);
    EXPECT_EQ((std::vector<int32_t>{0, 2}), Chain(*h, 0));
    // The first argument is the entry to link behind, followed by the first and last entries of
    // the range.
    h->LinkRange(2, 1, 1);
    EXPECT_EQ((std::vector<int32_t>{0, 2, 1}), Chain(*h, 0));
    EXPECT_EQ(2, h->prevInOrder[1]);

    // A range is named by its ends along the chain, not by rising slot numbers: 2 to 1 is valid
    // because the chain runs 0, 2, 1. Freed, it goes to the front of the free list in that same
    // order.
    h->UnlinkRange(2, 1);
    h->FreeRange(2, 1);
    EXPECT_EQ((std::vector<int32_t>{2, 1, 3, 4, 5}), Chain(*h, h->firstFree));
    EXPECT_EQ((std::vector<int32_t>{0}), Chain(*h, 0));
    DestroyTransformHierarchy(h);
    // A null hierarchy is accepted.
    DestroyTransformHierarchy(nullptr);
}

TEST_F(TransformHierarchyTest, SubtreeCopiesKeepOrderAndFilterMasks)
{
    // 0 -> {1 -> {2}, 3}
    TransformHierarchy* source = MakeTree({-1, 0, 1, 0}, 4);
    source->interestedSystems[1] = 0b1011;
    source->changedSystems[1] = 0b0001;
    source->interestedSystems[2] = 0b0110;
    source->hierarchyInterest[2] = 0b11;
    source->localPositions[2] = TransformFloat4(7, 8, 9, 0);

    TransformHierarchy* fresh = CreateTransformHierarchy(2, kMemTest);
    // The copy packs the subtree in chain order: source entries 1 and 2 become entries 0 and 1.
    // They fill both slots, so no free one remains.
    TransformHierarchy::CopySubtreeToNewHierarchy(*source, 1, *fresh, 0, 0b1000, 0, false);
    EXPECT_EQ(-1, fresh->firstFree);
    EXPECT_EQ((std::vector<int32_t>{0, 1}), Chain(*fresh, 0));
    EXPECT_EQ(7.0f, fresh->localPositions[1].x);
    // (0b0001 | 0b1000) & 0b1011 = 0b1001.
    EXPECT_EQ(0b1001u, fresh->changedSystems[0]);  // (changed | extra) & interested
    // The extra bit 0b1000 is outside this entry's interest 0b0110, so it must not appear here.
    EXPECT_EQ(0b0000u, fresh->changedSystems[1] & ~uint64_t(0b0110));

    TransformHierarchy* dest = CreateTransformHierarchy(5, kMemTest);
    dest->TakeFreeRange(0);
    int32_t first, last;
    TransformHierarchy::CopySubtreeToFreeSlots(*source, 1, *dest, first, last, 0b0010, 0, 0b01, true);
    EXPECT_EQ(1, first);
    EXPECT_EQ(2, last);
    // The mask 0b0010 limits the copied interest: 0b1011 and 0b0110 both come down to 0b0010.
    EXPECT_EQ(0b0010u, dest->interestedSystems[1]);
    EXPECT_EQ(0b0010u, dest->interestedSystems[2]);
    EXPECT_EQ(0b01u, dest->hierarchyInterest[2]);
    EXPECT_EQ((std::vector<int32_t>{3, 4}), Chain(*dest, dest->firstFree));
    // The copied run ends with -1 instead of running on into the free slots 3 and 4.
    EXPECT_EQ(-1, dest->nextInOrder[2]);

    // The amount goes to the entry and up through its ancestors: sizes 1, 2 and 4 of entries 2, 1
    // and 0 become 6, 7 and 9.
    source->AddToSubtreeSizes(2, 5);
    EXPECT_EQ(6, source->subtreeSize[2]);
    EXPECT_EQ(7, source->subtreeSize[1]);
    EXPECT_EQ(9, source->subtreeSize[0]);
    DestroyTransformHierarchy(source);
    DestroyTransformHierarchy(fresh);
    DestroyTransformHierarchy(dest);
}

TEST_F(TransformHierarchyTest, TransformTypeFlagsFromScale)
{
    // The rows mark the edges of the classification. 1.00005 still counts as 1. An odd number of
    // negative axes sets the odd-negative flag, while two cancel out. Three equal negative axes
    // are still non-uniform, and -0.0 counts as negative although it does not compare below zero.
    struct Case
    {
        TransformFloat4 scale;
        TransformTypeFlags expected;
    } cases[] = {
        {{1, 1, 1, 0}, kTransformTypeNone},
        {{1.00005f, 1, 1, 0}, kTransformTypeNone},
        {{2, 2, 2, 0}, kTransformTypeUniformScale},
        {{1, 2, 1, 0}, kTransformTypeNonUniformScale},
        {{-1, -1, -1, 0}, kTransformTypeNonUniformScale | kTransformTypeOddNegativeScale},
        {{-1, -1, 1, 0}, kTransformTypeNonUniformScale},
        {{-2, -2, 2, 0}, kTransformTypeNonUniformScale},
        {{-0.0f, 1, 1, 0}, kTransformTypeNonUniformScale | kTransformTypeOddNegativeScale},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ComputeTransformTypeFromScale(c.scale))
            << c.scale.x << " " << c.scale.y << " " << c.scale.z;

    // Two odd-negative levels cancel; a scaled level keeps its bits; non-uniform clears uniform.
    TransformHierarchy* h = MakeTree({-1, 0, 1}, 3);
    h->localRotationScales[0].scale = TransformFloat4(-1, 1, 1, 0);
    h->localRotationScales[1].scale = TransformFloat4(1, -1, 1, 0);
    h->localRotationScales[2].scale = TransformFloat4(3, 3, 3, 0);
    // The scales were written straight into the array, so the stored flags must be recomputed
    // before the global type combines them.
    for (int i = 0; i < 3; ++i)
        h->UpdateLocalTransformType(i);
    EXPECT_EQ(kTransformTypeNonUniformScale, h->CalculateGlobalTransformType(2));
    EXPECT_EQ(kTransformTypeNonUniformScale | kTransformTypeOddNegativeScale, h->CalculateGlobalTransformType(0));
    DestroyTransformHierarchy(h);
}

TEST_F(TransformHierarchyTest, ChangeDispatchRefusesThe65thSystemAndReusesSlots)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    LogCapture capture;
    std::vector<int32_t> handles;
    int32_t refused = 0;
    // A refusal must come within 64 calls, so the test relies on at least one slot being held
    // beforehand; otherwise refused would stay 0.
    for (int i = 0; i < 64; ++i)
    {
        const int32_t h = dispatch.RegisterSystem("test", 1);
        if (h < 0)
        {
            refused = h;
            break;
        }
        handles.push_back(h);
    }
    EXPECT_EQ(-1, refused);
    EXPECT_EQ(~uint64_t(0), dispatch.GetRegisteredSystems());
    EXPECT_TRUE(capture.Contains("Only up to 64 systems are supported in TransformChangeDispatch"));
    for (size_t i = 1; i < handles.size(); ++i)
        EXPECT_LT(handles[i - 1], handles[i]);

    // UnregisterSystem sets the variable it is given to -1, so it gets a copy and handles[2] keeps
    // the number for the checks below.
    int32_t reused = handles[2];
    dispatch.UnregisterSystem(reused);
    EXPECT_EQ(-1, reused);
    EXPECT_STREQ("(old test)", dispatch.GetSystemName(handles[2]));
    // Every other slot is taken, so the new system can only get the one just released.
    EXPECT_EQ(handles[2], dispatch.RegisterSystem("again", 1));
    // Unregistering -1 must be accepted and do nothing.
    int32_t none = -1;
    dispatch.UnregisterSystem(none);
    for (int32_t h : handles)
        dispatch.UnregisterSystem(h);
}

TEST_F(TransformHierarchyTest, ChangedTransformsAreReturnedOnceInBatchesOf32)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    int32_t system = dispatch.RegisterSystem("watcher", 1 << kInterestTranslation);
    ASSERT_GE(system, 0);
    const uint64_t bit = uint64_t(1) << system;

    std::vector<int32_t> parents(70, 0);
    parents[0] = -1;
    TransformHierarchy* h = MakeTree(parents, 70);
    for (int32_t i = 0; i < 70; ++i)
        dispatch.SetSystemInterested(*h, i, system, true);
    EXPECT_TRUE(h->IsSystemInterested(5, system));

    // A change of the root reaches every descendant that watches translation.
    h->MarkChanged(0, h->translationMask, h->translationMask);
    dispatch.QueueHierarchy(*h);
    EXPECT_EQ(0, h->pendingListIndex);

    Collected collected;
    dispatch.VisitChangedTransforms(bit, &Collect, &collected);
    // One root and 69 children make 70 entries: two full batches of 32 and a rest of 6.
    EXPECT_EQ((std::vector<uint32_t>{32, 32, 6}), collected.batchSizes);
    ASSERT_EQ(70u, collected.accesses.size());
    EXPECT_EQ(-1, h->pendingListIndex);

    // Consumed: nothing the second time.
    dynamic_array<TransformAccess> out(kMemTempAlloc);
    EXPECT_EQ(0u, dispatch.GetChangedTransforms(system, out));

    // With 0 as the second mask only the entry itself is marked, so just 3 and 7 are reported.
    h->MarkChanged(3, bit, 0);
    h->MarkChanged(7, bit, 0);
    dispatch.QueueHierarchy(*h);
    EXPECT_EQ(2u, dispatch.GetChangedTransforms(system, out));
    EXPECT_EQ(3, out[0].index);
    EXPECT_EQ(7, out[1].index);
    EXPECT_EQ(0u, dispatch.GetChangedTransforms(system, out));
    EXPECT_FALSE(dispatch.HasChangedTransforms(bit));

    DestroyTransformHierarchy(h);
    dispatch.UnregisterSystem(system);
}

TEST_F(TransformHierarchyTest, MarkingAndCollectingFollowTheDepthFirstChainAfterRelinks)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    int32_t system = dispatch.RegisterSystem("chain", 1 << kInterestTranslation);
    ASSERT_GE(system, 0);
    const uint64_t bit = uint64_t(1) << system;
    // 0 -> {1, 2 -> {3}, 4}
    TransformHierarchy* h = MakeTree({-1, 0, 0, 2, 0}, 5);
    for (int32_t i = 0; i < 5; ++i)
        dispatch.SetSystemInterested(*h, i, system, true);

    // Returns the slots reported for a change of index and its subtree, in the order they were
    // reported. Collecting consumes the bits, so each call starts clean.
    auto markAndCollect = [&](int32_t index) {
        h->MarkChanged(index, bit, bit);
        dispatch.QueueHierarchy(*h);
        dynamic_array<TransformAccess> out(kMemTempAlloc);
        dispatch.GetChangedTransforms(system, out);
        std::vector<int32_t> indices;
        for (const TransformAccess& a : out)
            indices.push_back(a.index);
        return indices;
    };
    // The old parent must be read before parentIndex[1] is overwritten, or the wrong ancestors
    // would lose an entry. For moveEntry1(3, 2) the size of entry 0 drops from 5 to 4 and returns
    // to 5, while that of entry 2 grows from 2 to 3.
    auto moveEntry1 = [&](int32_t after, int32_t newParent) {
        h->AddToSubtreeSizes(h->parentIndex[1], -1);
        h->UnlinkRange(1, 1);
        h->LinkRange(after, 1, 1);
        h->parentIndex[1] = newParent;
        h->AddToSubtreeSizes(newParent, 1);
    };

    EXPECT_EQ((std::vector<int32_t>{2, 3}), markAndCollect(2));
    // 1 becomes the last child of 2: the chain is 0 2 3 1 4, so 2's subtree is no run of slots.
    moveEntry1(3, 2);
    EXPECT_EQ((std::vector<int32_t>{0, 2, 3, 1, 4}), Chain(*h, 0));
    // Three slots counted from 2 would be 2, 3 and 4, which takes in a stranger and misses 1.
    // Marking and collecting have to follow the links.
    EXPECT_EQ((std::vector<int32_t>{2, 3, 1}), markAndCollect(2));
    EXPECT_EQ((std::vector<int32_t>{0, 2, 3, 1, 4}), markAndCollect(0));
    // Moved back, the chain is in slot order again.
    moveEntry1(0, 0);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4}), Chain(*h, 0));
    EXPECT_EQ((std::vector<int32_t>{2, 3}), markAndCollect(2));
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4}), markAndCollect(0));

    DestroyTransformHierarchy(h);
    dispatch.UnregisterSystem(system);
}

TEST_F(TransformHierarchyTest, HierarchyStaysListedUntilEverySystemLooked)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    int32_t a = dispatch.RegisterSystem("a", 1);
    int32_t b = dispatch.RegisterSystem("b", 1);
    TransformHierarchy* h = MakeTree({-1, 0}, 2);
    dispatch.SetSystemInterested(*h, 1, a, true);
    dispatch.SetSystemInterested(*h, 1, b, true);
    // The first mask is 0, so the root stays unmarked and only entry 1, which both systems watch,
    // changes.
    h->MarkChanged(0, 0, h->translationMask);
    dispatch.QueueHierarchy(*h);

    // The outputs hold a previous frame's entries, which the collection replaces.
    dynamic_array<TransformAccess> out(3, TransformAccess{nullptr, 7}, kMemTempAlloc);
    dynamic_array<uint64_t> masks(3, uint64_t(5), kMemTempAlloc);
    EXPECT_EQ(1u, dispatch.GetChangedTransformsAndMasks(uint64_t(1) << a, out, masks));
    ASSERT_EQ(1u, out.size());
    ASSERT_EQ(1u, masks.size());
    EXPECT_EQ((TransformAccess{h, 1}), out[0]);
    EXPECT_EQ(uint64_t(1) << a, masks[0]);
    // The collection for a took only its own bit; b's change keeps the hierarchy at position 0.
    EXPECT_EQ(0, h->pendingListIndex);
    EXPECT_EQ(0u, dispatch.GetSystemsWithChanges() & (uint64_t(1) << a));
    EXPECT_EQ(1u, dispatch.GetChangedTransforms(b, out));
    EXPECT_EQ(-1, h->pendingListIndex);
    EXPECT_EQ(0u, dispatch.GetPendingHierarchies().size());
    EXPECT_EQ(0u, dispatch.GetChangedTransforms(b, out));
    EXPECT_TRUE(out.empty());

    // Changes only for the has-changed system never list the hierarchy.
    h->SetChangedSystems(1, dispatch.GetDeprecatedHasChangedMask(), true);
    dispatch.QueueHierarchy(*h);
    EXPECT_EQ(-1, h->pendingListIndex);

    // A destroyed hierarchy leaves the list.
    h->MarkChanged(0, 0, h->translationMask);
    dispatch.QueueHierarchy(*h);
    EXPECT_EQ(1u, dispatch.GetPendingHierarchies().size());
    // No removal comes first: destroying the hierarchy must take it off the list itself, or the
    // list would keep a pointer to freed memory.
    DestroyTransformHierarchy(h);
    EXPECT_EQ(0u, dispatch.GetPendingHierarchies().size());
    dispatch.UnregisterSystem(a);
    dispatch.UnregisterSystem(b);
}

namespace
{
    // The event callback gets no user pointer, so its calls are gathered in a global: one inner
    // vector per call, with the entries in the order passed. It has to be empty before each
    // dispatch that is checked.
    std::vector<std::vector<int32_t>> g_HierarchyCalls;
    void RecordHierarchyEvent(const TransformAccess* accesses, uint32_t count)
    {
        std::vector<int32_t> entries;
        for (uint32_t i = 0; i < count; ++i)
            entries.push_back(accesses[i].index);
        g_HierarchyCalls.push_back(entries);
    }
}

TEST_F(TransformHierarchyTest, HierarchyDispatchRefusesThe32ndSystemAndReachesOnlyWatchers)
{
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    LogCapture capture;
    std::vector<int32_t> handles;
    // The loop ends early if some slots are already held, as the access arrays' three are from
    // start-up. Either way no slot is free afterwards.
    for (int i = 0; i < 31; ++i)
    {
        const int32_t h = dispatch.RegisterSystem("test", kHierarchyEventParentChanged, &RecordHierarchyEvent);
        if (h < 0)
            break;
        handles.push_back(h);
    }
    EXPECT_EQ(-1, dispatch.RegisterSystem("one too many", 4, &RecordHierarchyEvent));
    EXPECT_TRUE(capture.Contains("TransformHierarchyChangeDispatch only supports up to 31 systems"));

    int32_t third = handles[3];
    dispatch.UnregisterSystem(third);
    // The released slot is the only free one, so the same number must come back.
    EXPECT_EQ(handles[3], dispatch.RegisterSystem("again", kHierarchyEventParentChanged, &RecordHierarchyEvent));

    // 0 -> {1 -> {2}, 3}; the first system watches entries 1 and 2, the second entry 3.
    TransformHierarchy* h = CreateTransformHierarchy(4, kMemTest);
    h->TakeFreeRange(3);
    const int32_t parents[] = {-1, 0, 1, 0};
    const int32_t sizes[] = {4, 2, 1, 1};
    for (int i = 0; i < 4; ++i)
    {
        h->parentIndex[i] = parents[i];
        h->subtreeSize[i] = sizes[i];
        h->hierarchyInterest[i] = 0;
    }
    dispatch.SetSystemInterested(*h, 1, handles[0], true);
    dispatch.SetSystemInterested(*h, 2, handles[0], true);
    dispatch.SetSystemInterested(*h, 3, handles[1], true);
    EXPECT_TRUE(dispatch.IsSystemInterested(*h, 2, handles[0]));

    g_HierarchyCalls.clear();
    dispatch.DispatchSubtree(*h, 1, kHierarchyEventParentChanged);
    // One call carries both watched entries of the subtree. The second system watches only entry
    // 3, outside it, and gets no call at all, not an empty one.
    EXPECT_EQ((std::vector<std::vector<int32_t>>{{1, 2}}), g_HierarchyCalls);
    g_HierarchyCalls.clear();
    dispatch.DispatchSubtree(*h, 0, kHierarchyEventDestroyed);  // no system wants it
    EXPECT_TRUE(g_HierarchyCalls.empty());
    // The walk starts at the entry itself and goes up, so 2 comes before 1; the root is left out
    // because nobody watches it.
    dispatch.DispatchAncestors(*h, 2, kHierarchyEventParentChanged);
    EXPECT_EQ((std::vector<std::vector<int32_t>>{{2, 1}}), g_HierarchyCalls);
    g_HierarchyCalls.clear();
    dispatch.DispatchSingle(*h, 3, kHierarchyEventParentChanged);
    EXPECT_EQ((std::vector<std::vector<int32_t>>{{3}}), g_HierarchyCalls);
    EXPECT_FALSE(dispatch.LastDispatchUsedHeap());
    DestroyTransformHierarchy(h);

    // 124 accesses fit on the stack, 125 do not.
    for (uint32_t n : {124u, 125u})
    {
        TransformHierarchy* big = CreateTransformHierarchy(n, kMemTest);
        big->TakeFreeRange(int32_t(n) - 1);
        for (uint32_t i = 0; i < n; ++i)
        {
            // A root with n - 1 leaf children, so the root's subtree size is n.
            big->parentIndex[i] = i == 0 ? -1 : 0;
            big->subtreeSize[i] = i == 0 ? int32_t(n) : 1;
            // Interest is one bit per handle. With every entry watched, the dispatch has exactly n
            // accesses to pass on.
            big->hierarchyInterest[i] = 1u << handles[0];
        }
        g_HierarchyCalls.clear();
        dispatch.DispatchSubtree(*big, 0, kHierarchyEventParentChanged);
        // The accesses arrive in a single call on both sides of the limit; going past it changes
        // where they are stored, not how they are delivered.
        ASSERT_EQ(1u, g_HierarchyCalls.size());
        EXPECT_EQ(n, g_HierarchyCalls[0].size());
        EXPECT_EQ(n > 124, dispatch.LastDispatchUsedHeap());
        DestroyTransformHierarchy(big);
    }
    // The system registered as "again" holds the number in handles[3], so this loop releases it
    // too.
    for (int32_t h : handles)
        dispatch.UnregisterSystem(h);
}
