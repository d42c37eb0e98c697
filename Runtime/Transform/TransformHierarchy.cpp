#include "Runtime/Transform/TransformHierarchy.h"

#include <cmath>
#include <cstring>

#include "Runtime/Allocator/BatchAllocator.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Utilities/dynamic_array.h"

TransformTypeFlags ComputeTransformTypeFromScale(const TransformFloat4& s)
{
    const float t = 1e-4f;
    const bool negative = std::signbit(s.x) != (std::signbit(s.y) != std::signbit(s.z));
    const bool nonUniform = std::fabs(s.x - s.y) > t || std::fabs(s.y - s.z) > t || std::fabs(s.z - s.x) > t;
    if (negative)
        return kTransformTypeNonUniformScale | kTransformTypeOddNegativeScale;
    if (nonUniform)
        return kTransformTypeNonUniformScale;
    if (std::fabs(s.x - 1.0f) > t && std::fabs(s.y - 1.0f) > t && std::fabs(s.z - 1.0f) > t)
        return kTransformTypeUniformScale;
    return kTransformTypeNone;
}

TransformHierarchy* CreateTransformHierarchy(uint32_t capacity, MemLabelId label)
{
    TransformHierarchy* h = nullptr;
    BatchAllocator batch;
    const int root = batch.Allocate(h);
    // What the change passes read first, right after the record (for a single transform all in one
    // line with its position), then the poses.
    batch.AllocateField(root, &TransformHierarchy::subtreeSize, capacity);
    batch.AllocateField(root, &TransformHierarchy::changedSystems, capacity);
    batch.AllocateField(root, &TransformHierarchy::interestedSystems, capacity);
    batch.AllocateField(root, &TransformHierarchy::owners, capacity);
    batch.AllocateField(root, &TransformHierarchy::localTRS, capacity, 16);
    batch.AllocateField(root, &TransformHierarchy::nextInOrder, capacity);
    batch.AllocateField(root, &TransformHierarchy::parentIndex, capacity);
    batch.AllocateField(root, &TransformHierarchy::localTypeFlags, capacity);
    batch.AllocateField(root, &TransformHierarchy::hierarchyInterest, capacity);
    batch.AllocateField(root, &TransformHierarchy::prevInOrder, capacity);
    batch.Commit(label);

    h->jobFence = TransformJobFence();
    h->capacity = capacity;
    for (uint32_t i = 0; i < capacity; ++i)
    {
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
    GetTransformChangeDispatch().RefreshHierarchyMasks(*h);
    return h;
}

void DestroyTransformHierarchy(TransformHierarchy* h)
{
    if (!h)
        return;
    if (!h->jobFence.IsEmpty())
        h->jobFence.SyncAndClear();
    GetTransformChangeDispatch().RemoveHierarchy(*h);
    FreeWithLabel(h, h->memLabel);
}

void TransformHierarchy::TakeFreeRange(int32_t last)
{
    firstFree = nextInOrder[last];
    if (firstFree != -1)
        prevInOrder[firstFree] = -1;
    SetNextInOrder(last, -1);
}

void TransformHierarchy::LinkRange(int32_t after, int32_t first, int32_t last)
{
    const int32_t successor = nextInOrder[after];
    SetNextInOrder(after, first);
    prevInOrder[first] = after;
    SetNextInOrder(last, successor);
    if (successor != -1)
        prevInOrder[successor] = last;
}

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

void TransformHierarchy::FreeRange(int32_t first, int32_t last)
{
    SetNextInOrder(last, firstFree);
    if (firstFree != -1)
        prevInOrder[firstFree] = last;
    prevInOrder[first] = -1;
    firstFree = first;
}

void TransformHierarchy::AddToSubtreeSizes(int32_t index, int32_t delta)
{
    for (int32_t i = index; i != -1; i = parentIndex[i])
        subtreeSize[i] += delta;
}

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

static void CopyEntries(TransformHierarchy& source, int32_t sourceIndex, TransformHierarchy& destination, int32_t first,
    uint64_t keepMask, uint64_t extraChanged, uint32_t keepHierarchyMask, bool filter, int32_t& outLast)
{
    const int32_t n = source.subtreeSize[sourceIndex];
    int32_t s = sourceIndex;
    int32_t d = first;
    int32_t last = -1;
    for (int32_t k = 0; k < n; ++k)
    {
        destination.localTRS[d] = source.localTRS[s];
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
        const uint64_t changed = (source.changedSystems[s] | extraChanged) & interested;
        destination.interestedSystems[d] = interested;
        destination.changedSystems[d] = changed;
        destination.hierarchyInterest[d] = hierarchyInterest;
        destination.anyChanged |= changed;
        destination.anyInterested |= interested;
        last = d;
        s = source.nextInOrder[s];
        d = destination.nextInOrder[d];
    }
    outLast = last;
}

void TransformHierarchy::CopySubtreeToFreeSlots(TransformHierarchy& source, int32_t sourceIndex, TransformHierarchy& destination,
    int32_t& outFirst, int32_t& outLast, uint64_t keepMask, uint64_t extraChanged, uint32_t keepHierarchyMask, bool filter)
{
    outFirst = destination.firstFree;
    CopyEntries(source, sourceIndex, destination, outFirst, keepMask, extraChanged, keepHierarchyMask, filter, outLast);
    destination.TakeFreeRange(outLast);
}

void TransformHierarchy::CopySubtreeToNewHierarchy(TransformHierarchy& source, int32_t sourceIndex, TransformHierarchy& destination,
    uint64_t keepMask, uint64_t extraChanged, uint32_t keepHierarchyMask, bool filter)
{
    const int32_t n = source.subtreeSize[sourceIndex];
    destination.TakeFreeRange(n - 1);
    int32_t last;
    CopyEntries(source, sourceIndex, destination, 0, keepMask, extraChanged, keepHierarchyMask, filter, last);
}

TransformTypeFlags TransformHierarchy::UpdateLocalTransformType(int32_t index)
{
    localTypeFlags[index] = ComputeTransformTypeFromScale(localTRS[index].scale);
    return localTypeFlags[index];
}

void TransformHierarchy::SetLocalTRS(int32_t index, const TransformFloat4& position, const TransformFloat4& rotation, const TransformFloat4& scale)
{
    localTRS[index].position = position;
    localTRS[index].rotation = rotation;
    localTRS[index].scale = scale;
    UpdateLocalTransformType(index);
}

TransformTypeFlags TransformHierarchy::CalculateGlobalTransformType(int32_t index) const
{
    uint32_t flags = localTypeFlags[index];
    for (int32_t a = parentIndex[index]; a != -1; a = parentIndex[a])
    {
        const uint32_t other = localTypeFlags[a];
        flags = ((flags | other) & ~uint32_t(kTransformTypeOddNegativeScale)) | ((flags ^ other) & kTransformTypeOddNegativeScale);
    }
    if (flags & kTransformTypeNonUniformScale)
        flags &= ~uint32_t(kTransformTypeUniformScale);
    return TransformTypeFlags(flags);
}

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
    anyChanged |= raised;
}

int32_t TransformHierarchy::GetLastInSubtree(int32_t index) const
{
    int32_t last = index;
    for (int32_t k = 1; k < subtreeSize[index]; ++k)
        last = nextInOrder[last];
    return last;
}

void ReorderTransformAccesses(const uint32_t* order, TransformAccess* accesses, uint32_t count)
{
    dynamic_array<TransformAccess> copy(kMemTempAlloc);
    copy.assign(accesses, accesses + count);
    for (uint32_t i = 0; i < count; ++i)
        accesses[i] = copy[order[i]];
}
