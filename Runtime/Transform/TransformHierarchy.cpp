/*
 * Allocates hierarchies and edits the parallel arrays that hold their transforms, one slot each.
 * The nextInOrder and prevInOrder links put every parent before its descendants, so a subtree is
 * its root plus the next subtreeSize - 1 links; copying, marking and finding the last entry all
 * rely on that. Unused slots are chained through the same links from firstFree. The link, size and
 * parent edits are separate steps, so a caller that moves a subtree must bring all three into
 * agreement.
 */
#include "Runtime/Transform/TransformHierarchy.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Utilities/dynamic_array.h"

// Sorts a local scale into type flags with an absolute tolerance of 1e-4. The sign test comes
// first, so a mirrored scale is reported as non-uniform even when its axes match: (-2, -2, -2)
// gives non-uniform plus odd negative.
TransformTypeFlags ComputeTransformTypeFromScale(const TransformFloat4& s)
{
    const float t = 1e-4f;
    // True for an odd number of negative axes: (-1, 1, 1) gives true != false, so true, while (-1,
    // -1, 1) gives true != true, so false. signbit also counts -0.0 as negative.
    const bool negative = std::signbit(s.x) != (std::signbit(s.y) != std::signbit(s.z));
    const bool nonUniform = std::fabs(s.x - s.y) > t || std::fabs(s.y - s.z) > t || std::fabs(s.z - s.x) > t;
    if (negative)
        return kTransformTypeNonUniformScale | kTransformTypeOddNegativeScale;
    if (nonUniform)
        return kTransformTypeNonUniformScale;
    // The axes agree within the tolerance by now, so (2, 2, 2) is uniform scale and (1, 1, 1)
    // falls through to no flags.
    if (std::fabs(s.x - 1.0f) > t && std::fabs(s.y - 1.0f) > t && std::fabs(s.z - 1.0f) > t)
        return kTransformTypeUniformScale;
    return kTransformTypeNone;
}

namespace
{
    constexpr size_t kLine = 64;

    size_t AlignUp(size_t value, size_t alignment)
    {
        // Works only for a power-of-two alignment: AlignUp(70, 64) is 133 with its low six bits
        // cleared, 128.
        return (value + alignment - 1) & ~(alignment - 1);
    }

    // Offsets of a hierarchy's arrays in its two blocks.
    struct HierarchyLayout
    {
        size_t subtreeSize, changedSystems, interestedSystems, owners, localPositions, recordBlockSize;
        size_t localRotationScales, nextInOrder, parentIndex, localTypeFlags, hierarchyInterest, prevInOrder,
            restBlockSize;
        bool rotationScalesInRecordBlock;

        // Depends on the capacity alone, because DestroyTransformHierarchy builds it again to
        // learn the block sizes. Capacity must therefore keep its value for the hierarchy's whole
        // life.
        explicit HierarchyLayout(uint32_t capacity)
        {
            size_t at = sizeof(TransformHierarchy);
            // Pads the running offset to the array's alignment, reserves the array and returns
            // where it starts; the order of the calls is the order in memory.
            auto add = [&at](size_t size, size_t alignment) {
                at = AlignUp(at, alignment);
                const size_t offset = at;
                at += size;
                return offset;
            };
            // What the change passes read first, right after the record (for a single transform all
            // in one line with its position).
            subtreeSize = add(sizeof(int32_t) * capacity, alignof(int32_t));
            changedSystems = add(sizeof(uint64_t) * capacity, alignof(uint64_t));
            interestedSystems = add(sizeof(uint64_t) * capacity, alignof(uint64_t));
            owners = add(sizeof(Transform*) * capacity, alignof(Transform*));
            localPositions = add(sizeof(TransformFloat4) * capacity, alignof(TransformFloat4));
            // A single transform keeps its rotation and scale in the next line, as its writes and
            // the renderers' reads take them with the position.
            rotationScalesInRecordBlock = capacity <= 1;
            if (rotationScalesInRecordBlock)
                localRotationScales = add(sizeof(TransformRotationScale) * capacity, 32);
            recordBlockSize = AlignUp(at, kLine);
            // Offsets start again from zero for the second block. With a capacity of 0 or 1 the
            // rotations and scales are already placed in the record block.
            at = 0;
            if (!rotationScalesInRecordBlock)
                localRotationScales = add(sizeof(TransformRotationScale) * capacity, 32);
            nextInOrder = add(sizeof(int32_t) * capacity, alignof(int32_t));
            parentIndex = add(sizeof(int32_t) * capacity, alignof(int32_t));
            localTypeFlags = add(sizeof(uint8_t) * capacity, alignof(uint8_t));
            hierarchyInterest = add(sizeof(uint32_t) * capacity, alignof(uint32_t));
            prevInOrder = add(sizeof(int32_t) * capacity, alignof(int32_t));
            // Never zero, so even a capacity of 0 gets a real rest block, of 16 bytes.
            restBlockSize = AlignUp(at > 0 ? at : 1, 16);
        }
    };

    // Record and rest blocks of up to kMaxPooledLines lines, cut in order from chunks that
    // hierarchies of every label share (the chunks are labelled kMemTransform) and reused by size
    // on destroy. The chunks go back once no block is live.
    class HierarchyBlockPool
    {
    public:
        static constexpr size_t kMaxPooledLines = 48;

        // Takes a freed block of the same size first, then cuts from the current chunk, then
        // starts a new chunk. The size must be a non-zero multiple of kLine and at most
        // kMaxPooledLines lines, since the line count indexes m_Free.
        void* Allocate(size_t size)
        {
            const size_t lines = size / kLine;
            Mutex::AutoLock lock(m_Mutex);
            ++m_Live;
            if (FreeBlock* block = m_Free[lines])
            {
                m_Free[lines] = block->next;
                // A freed block is often long out of the cache, and a new hierarchy writes all of
                // it: the next block of the size is loaded now, whole, for the next one made.
                if (const char* next = reinterpret_cast<const char*>(block->next))
                    for (size_t line = 0; line < lines; ++line)
                        __builtin_prefetch(next + line * kLine, 1, 3);
                return block;
            }
            // The tail of the old chunk is not reused when a new one starts; it comes back only
            // when all chunks are released.
            if (m_Cursor == nullptr || size_t(m_End - m_Cursor) < size)
            {
                Chunk* chunk = static_cast<Chunk*>(
                    MallocInternal(kChunkSize, kLine, kMemTransform, kAllocateOptionNone, __FILE__, __LINE__));
                chunk->next = m_Chunks;
                m_Chunks = chunk;
                // The first line holds the Chunk link; skipping a whole line keeps every block
                // aligned to kLine.
                m_Cursor = reinterpret_cast<char*>(chunk) + kLine;
                m_End = reinterpret_cast<char*>(chunk) + kChunkSize;
            }
            void* block = m_Cursor;
            m_Cursor += size;
            return block;
        }

        // The size must be the one passed to Allocate, or the block lands in the wrong list and is
        // later handed out at the wrong length.
        void Free(void* p, size_t size)
        {
            const size_t lines = size / kLine;
            Mutex::AutoLock lock(m_Mutex);
            // The list link overwrites the first bytes of the block, so its contents are gone from
            // here on.
            FreeBlock* block = static_cast<FreeBlock*>(p);
            block->next = m_Free[lines];
            m_Free[lines] = block;
            if (--m_Live != 0)
                return;
            while (m_Chunks)
            {
                Chunk* next = m_Chunks->next;
                FreeWithLabel(m_Chunks, kMemTransform);
                m_Chunks = next;
            }
            // The cursor and the free lists point into the chunks just released, so they must all
            // be reset before the next Allocate.
            m_Cursor = nullptr;
            m_End = nullptr;
            for (FreeBlock*& list : m_Free)
                list = nullptr;
        }

    private:
        static constexpr size_t kChunkSize = 256 * 1024;
        struct Chunk
        {
            Chunk* next;
        };
        struct FreeBlock
        {
            FreeBlock* next;
        };

        Mutex m_Mutex;
        Chunk* m_Chunks = nullptr;
        char* m_Cursor = nullptr;
        char* m_End = nullptr;
        int64_t m_Live = 0;
        // Indexed directly by line count, hence the extra element: 48 lines uses index 48 and
        // index 0 stays empty.
        FreeBlock* m_Free[kMaxPooledLines + 1] = {};
    };

    // Never destroyed: hierarchies may go in other objects' static destructors.
    HierarchyBlockPool& GetHierarchyBlockPool()
    {
        alignas(HierarchyBlockPool) static unsigned char storage[sizeof(HierarchyBlockPool)];
        // Built on first use in static storage, so no destructor is registered for the pool at
        // exit.
        static HierarchyBlockPool* pool = new (storage) HierarchyBlockPool();
        return *pool;
    }

    // Under the address sanitizer every block comes from the C library, so it sees each one.
    bool IsPooledBlock(size_t size)
    {
#if defined(LUDEX_ASAN)
        (void)size;
        return false;
#else
        return size <= HierarchyBlockPool::kMaxPooledLines * kLine;
#endif
    }

    template<class T>
    T* At(void* block, size_t offset)
    {
        return reinterpret_cast<T*>(static_cast<char*>(block) + offset);
    }
}

// Returns a hierarchy whose slots are all free and chained in slot order. The two blocks choose
// between pool and heap separately, so one may be pooled while the other is not. Only the order
// links are filled in here; the other arrays hold no usable values until a slot is written.
TransformHierarchy* CreateTransformHierarchy(uint32_t capacity, MemLabelId label)
{
    const HierarchyLayout layout(capacity);
    const bool pooled = IsPooledBlock(layout.recordBlockSize);
    void* record = pooled
        ? GetHierarchyBlockPool().Allocate(layout.recordBlockSize)
        : MallocInternal(layout.recordBlockSize, kLine, label, kAllocateOptionNone, __FILE__, __LINE__);
    // A pooled rest block takes whole lines (pool blocks start on a line).
    const size_t pooledRestSize = AlignUp(layout.restBlockSize, kLine);
    // The test uses the size rounded to lines, and DestroyTransformHierarchy must make the same
    // test with the same size. A rest block of 80 bytes, for example, takes 128 from the pool.
    void* rest = IsPooledBlock(pooledRestSize)
        ? GetHierarchyBlockPool().Allocate(pooledRestSize)
        : MallocInternal(layout.restBlockSize, 32, label, kAllocateOptionNone, __FILE__, __LINE__);
    TransformHierarchy* h = new (record) TransformHierarchy();
    h->restBlock = rest;
    h->subtreeSize = At<int32_t>(record, layout.subtreeSize);
    h->changedSystems = At<uint64_t>(record, layout.changedSystems);
    h->interestedSystems = At<uint64_t>(record, layout.interestedSystems);
    h->owners = At<Transform*>(record, layout.owners);
    h->localPositions = At<TransformFloat4>(record, layout.localPositions);
    h->localRotationScales = At<TransformRotationScale>(layout.rotationScalesInRecordBlock ? record : rest,
        layout.localRotationScales);
    h->nextInOrder = At<int32_t>(rest, layout.nextInOrder);
    h->parentIndex = At<int32_t>(rest, layout.parentIndex);
    h->localTypeFlags = At<uint8_t>(rest, layout.localTypeFlags);
    h->hierarchyInterest = At<uint32_t>(rest, layout.hierarchyInterest);
    h->prevInOrder = At<int32_t>(rest, layout.prevInOrder);

    h->jobFence = TransformJobFence();
    h->capacity = capacity;
    for (uint32_t i = 0; i < capacity; ++i)
    {
        // Written directly, as there are no earlier links to account for. With a capacity of 3,
        // next becomes 1, 2, -1 and prev becomes -1, 0, 1.
        h->prevInOrder[i] = int32_t(i) - 1;
        h->nextInOrder[i] = int32_t(i) + 1;
    }
    if (capacity > 0)
    {
        h->prevInOrder[0] = -1;
        h->nextInOrder[capacity - 1] = -1;
    }
    h->outOfSlotOrderLinks = 0;
    h->firstFree = capacity > 0 ? 0 : -1;
    h->pendingListIndex = -1;
    h->anyChanged = 0;
    h->anyInterested = 0;
    h->memLabel = label;
    // Runs last, so the dispatch is given a record whose fields are all set.
    GetTransformChangeDispatch().RefreshHierarchyMasks(*h);
    return h;
}

// Null is accepted and ignored. The order matters: jobs finish first, then the dispatch lets go of
// the hierarchy, and only then is memory returned.
void DestroyTransformHierarchy(TransformHierarchy* h)
{
    if (!h)
        return;
    // Jobs may still be using the arrays, so they must be done before either block is freed.
    if (!h->jobFence.IsEmpty())
        h->jobFence.SyncAndClear();
    GetTransformChangeDispatch().RemoveHierarchy(*h);
    const HierarchyLayout layout(h->capacity);
    // Read now because the record that holds the label is destroyed before its own block is freed.
    const MemLabelId label = h->memLabel;
    const size_t pooledRestSize = AlignUp(layout.restBlockSize, kLine);
    // The rest block goes first, as its pointer is stored in the record.
    if (IsPooledBlock(pooledRestSize))
        GetHierarchyBlockPool().Free(h->restBlock, pooledRestSize);
    else
        FreeWithLabel(h->restBlock, label);
    h->~TransformHierarchy();
    if (IsPooledBlock(layout.recordBlockSize))
        GetHierarchyBlockPool().Free(h, layout.recordBlockSize);
    else
        FreeWithLabel(h, label);
}

// Detaches the free slots from firstFree up to and including last, leaving them chained to each
// other. With free slots 0..4 and last 2, slots 0, 1, 2 are taken and firstFree becomes 3. The new
// head must be read before the link out of last is cut.
void TransformHierarchy::TakeFreeRange(int32_t last)
{
    firstFree = nextInOrder[last];
    if (firstFree != -1)
        prevInOrder[firstFree] = -1;
    SetNextInOrder(last, -1);
}

// Splices an already chained range in behind a slot. With order 0, 1 and a range 4, 5 put after 0,
// the result is 0, 4, 5, 1. The old successor is saved first, since the next write replaces it.
// Subtree sizes and parents are left to the caller.
void TransformHierarchy::LinkRange(int32_t after, int32_t first, int32_t last)
{
    const int32_t successor = nextInOrder[after];
    SetNextInOrder(after, first);
    prevInOrder[first] = after;
    SetNextInOrder(last, successor);
    if (successor != -1)
        prevInOrder[successor] = last;
}

// Closes the gap around the range and leaves it as a chain of its own. The range needs a
// predecessor, because its slot is written to without a check, so the first entry of the order
// cannot be removed this way.
void TransformHierarchy::UnlinkRange(int32_t first, int32_t last)
{
    const int32_t p = prevInOrder[first];
    const int32_t successor = nextInOrder[last];
    SetNextInOrder(p, successor);
    if (successor != -1)
        prevInOrder[successor] = p;
    prevInOrder[first] = -1;
    SetNextInOrder(last, -1);
}

// Puts a detached chain at the front of the free list, so its slots are the next to be taken. Free
// slots can therefore be out of slot order after the first call.
void TransformHierarchy::FreeRange(int32_t first, int32_t last)
{
    SetNextInOrder(last, firstFree);
    if (firstFree != -1)
        prevInOrder[firstFree] = last;
    prevInOrder[first] = -1;
    firstFree = first;
}

// Applies the delta to the slot itself and to each ancestor up to the root. When a child subtree
// of 3 is attached, the call starts at its new parent with +3.
void TransformHierarchy::AddToSubtreeSizes(int32_t index, int32_t delta)
{
    for (int32_t i = index; i != -1; i = parentIndex[i])
        subtreeSize[i] += delta;
}

// Clearing leaves anyChanged alone, since other slots may still hold the same bits. It is thus an
// upper bound: a bit set there does not prove that some slot still has it.
void TransformHierarchy::SetChangedSystems(int32_t index, uint64_t mask, bool set)
{
    if (set)
    {
        changedSystems[index] |= mask;
        anyChanged |= mask;
    }
    else
        changedSystems[index] &= ~mask;
}

// Copies a subtree entry by entry, following the source's order links on one side and the
// destination's existing links on the other. The destination chain from first must hold at least
// as many slots as the subtree. parentIndex is not copied, as the source's slot numbers have no
// meaning in the destination.
static void CopyEntries(TransformHierarchy& source, int32_t sourceIndex, TransformHierarchy& destination, int32_t first,
    uint64_t keepMask, uint64_t extraChanged, uint32_t keepHierarchyMask, bool filter, int32_t& outLast)
{
    const int32_t n = source.subtreeSize[sourceIndex];
    int32_t s = sourceIndex;
    int32_t d = first;
    int32_t last = -1;
    for (int32_t k = 0; k < n; ++k)
    {
        destination.localPositions[d] = source.localPositions[s];
        destination.localRotationScales[d] = source.localRotationScales[s];
        destination.localTypeFlags[d] = source.localTypeFlags[s];
        destination.subtreeSize[d] = source.subtreeSize[s];
        destination.owners[d] = source.owners[s];
        uint64_t interested = source.interestedSystems[s];
        uint32_t hierarchyInterest = source.hierarchyInterest[s];
        if (filter)
        {
            interested &= keepMask;
            hierarchyInterest &= keepHierarchyMask;
        }
        // A change bit survives only for a system still interested after filtering. With changed
        // 0b001, extraChanged 0b110 and interested 0b011, the result is 0b011.
        const uint64_t changed = (source.changedSystems[s] | extraChanged) & interested;
        destination.interestedSystems[d] = interested;
        destination.changedSystems[d] = changed;
        destination.hierarchyInterest[d] = hierarchyInterest;
        destination.anyChanged |= changed;
        destination.anyInterested |= interested;
        last = d;
        s = source.nextInOrder[s];
        // Both links are read after the copy; the destination's may be -1 after the last entry,
        // when d is not used again.
        d = destination.nextInOrder[d];
    }
    outLast = last;
}

// Fills slots from the front of the free list and takes them off it afterwards, because only the
// copy finds out which slot is last. The copied range is not linked into the order; LinkRange can
// do that with the two returned ends.
void TransformHierarchy::CopySubtreeToFreeSlots(TransformHierarchy& source, int32_t sourceIndex,
    TransformHierarchy& destination, int32_t& outFirst, int32_t& outLast, uint64_t keepMask, uint64_t extraChanged,
    uint32_t keepHierarchyMask, bool filter)
{
    outFirst = destination.firstFree;
    CopyEntries(source, sourceIndex, destination, outFirst, keepMask, extraChanged, keepHierarchyMask, filter, outLast);
    destination.TakeFreeRange(outLast);
}

void TransformHierarchy::CopySubtreeToNewHierarchy(TransformHierarchy& source, int32_t sourceIndex,
    TransformHierarchy& destination, uint64_t keepMask, uint64_t extraChanged, uint32_t keepHierarchyMask, bool filter)
{
    const int32_t n = source.subtreeSize[sourceIndex];
    // In a newly created hierarchy the free slots run 0, 1, 2 and so on, so the last one needed is
    // n - 1 and can be taken before copying. This does not hold once slots have been freed.
    destination.TakeFreeRange(n - 1);
    int32_t last;
    CopyEntries(source, sourceIndex, destination, 0, keepMask, extraChanged, keepHierarchyMask, filter, last);
}

TransformTypeFlags TransformHierarchy::UpdateLocalTransformType(int32_t index)
{
    localTypeFlags[index] = ComputeTransformTypeFromScale(localRotationScales[index].scale);
    return localTypeFlags[index];
}

// Raises no change bits, so marking and queueing the change remain with the caller. The flags are
// recomputed here because CalculateGlobalTransformType reads them and not the scale.
void TransformHierarchy::SetLocalTRS(int32_t index, const TransformFloat4& position, const TransformFloat4& rotation,
    const TransformFloat4& scale)
{
    localPositions[index] = position;
    localRotationScales[index] = TransformRotationScale{rotation, scale};
    UpdateLocalTransformType(index);
}

// Combines the flags of the slot and all its ancestors. Scale flags add up, but the mirror flag
// toggles: two mirrored levels cancel to no mirroring, though the result stays non-uniform.
TransformTypeFlags TransformHierarchy::CalculateGlobalTransformType(int32_t index) const
{
    uint32_t flags = localTypeFlags[index];
    for (int32_t a = parentIndex[index]; a != -1; a = parentIndex[a])
    {
        const uint32_t other = localTypeFlags[a];
        flags = ((flags | other) & ~uint32_t(kTransformTypeOddNegativeScale)) |
            ((flags ^ other) & kTransformTypeOddNegativeScale);
    }
    // Non-uniform anywhere in the chain outweighs uniform, so the two are never returned together.
    if (flags & kTransformTypeNonUniformScale)
        flags &= ~uint32_t(kTransformTypeUniformScale);
    return TransformTypeFlags(flags);
}

// Raises bits only for systems interested in each slot, with one mask for the slot itself and
// another for everything below it. The hierarchy is not queued here; QueueHierarchy must follow
// for the dispatch to learn of the change.
void TransformHierarchy::MarkChangedAlongLinks(int32_t index, uint64_t selfMask, uint64_t descendantMask)
{
    const uint64_t* interested = interestedSystems;
    uint64_t* changed = changedSystems;
    const int32_t* links = nextInOrder;
    uint64_t raised = interested[index] & selfMask;
    changed[index] |= raised;
    const int32_t n = subtreeSize[index];
    int32_t d = NextInOrder(links, index);
    for (int32_t k = 1; k < n; ++k)
    {
        const uint64_t bits = interested[d] & descendantMask;
        changed[d] |= bits;
        raised |= bits;
        d = NextInOrder(links, d);
    }
    // Written once, from the bits gathered along the way, so it covers each bit raised above.
    anyChanged |= raised;
}

// Walks subtreeSize - 1 links, so the cost grows with the subtree; a slot without children returns
// itself.
int32_t TransformHierarchy::GetLastInSubtree(int32_t index) const
{
    int32_t last = index;
    for (int32_t k = 1; k < subtreeSize[index]; ++k)
        last = nextInOrder[last];
    return last;
}

// Entry i receives the old entry order[i]: order 2, 0, 1 turns A, B, C into C, A, B. The copy is
// needed because writing in place would overwrite entries still to be read. Every order value must
// be below count.
void ReorderTransformAccesses(const uint32_t* order, TransformAccess* accesses, uint32_t count)
{
    dynamic_array<TransformAccess> copy(kMemTempAlloc);
    copy.assign(accesses, accesses + count);
    for (uint32_t i = 0; i < count; ++i)
        accesses[i] = copy[order[i]];
}
