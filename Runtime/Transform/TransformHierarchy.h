// Flat per-tree storage of transforms: one record per tree holding parallel arrays with one entry
// per transform, linked in depth-first order, with a free list and per-entry change masks.
#pragma once

#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class Matrix3x3f;
class Matrix4x4f;
class Transform;
struct TransformHierarchy;

// 16-byte float vector of the storage.
struct alignas(16) TransformFloat4
{
    float x, y, z, w;

    TransformFloat4() = default;
    constexpr TransformFloat4(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}
    static TransformFloat4 FromVector(const Vector3f& v) { return TransformFloat4(v.x, v.y, v.z, 0.0f); }
    static TransformFloat4 FromQuaternion(const Quaternionf& q) { return TransformFloat4(q.x, q.y, q.z, q.w); }
    Vector3f ToVector() const { return Vector3f(x, y, z); }
    Quaternionf ToQuaternion() const { return Quaternionf(x, y, z, w); }
};

struct TransformTRS
{
    TransformFloat4 position;
    TransformFloat4 rotation;
    TransformFloat4 scale;
};

// What an entry keeps beside its position: a pass over positions alone reads a line per four
// entries, not one per entry of whole poses.
struct TransformRotationScale
{
    TransformFloat4 rotation;
    TransformFloat4 scale;
};

struct TransformAccess
{
    TransformHierarchy* hierarchy;
    int32_t index;

    bool operator==(const TransformAccess& o) const { return hierarchy == o.hierarchy && index == o.index; }
    bool operator!=(const TransformAccess& o) const { return !(*this == o); }
};

// Work that is still reading or writing a hierarchy. Nothing schedules jobs on the storage yet,
// so a fence is always empty; the sync points are kept so jobs can be wired in place.
struct TransformJobFence
{
    void* job = nullptr;
    bool IsEmpty() const { return job == nullptr; }
    void SyncAndClear() { job = nullptr; }
};

typedef uint8_t TransformTypeFlags;
enum : uint8_t
{
    kTransformTypeNone = 0,
    kTransformTypeUniformScale = 1,
    kTransformTypeNonUniformScale = 2,
    kTransformTypeOddNegativeScale = 4,
};

TransformTypeFlags ComputeTransformTypeFromScale(const TransformFloat4& scale);

// The record starts a cache line, and its first two lines hold all that a position write, the
// change queue and the change visit read; the arrays they index (and the owners) follow it in the
// same block, the rest in a second one. The first line is only read by them, the fields that the
// writes and the visit both change are in the second: a visit on a worker leaves the first line
// valid in the writing thread's cache. The record blocks of small hierarchies are cut from shared
// chunks in creation order, so a pass over the positions of hierarchies made together reads one
// run of lines, not lines spread among their rotations, scales and links.
struct alignas(64) TransformHierarchy
{
    TransformJobFence jobFence;
    uint64_t* changedSystems;
    uint64_t* interestedSystems;
    int32_t* subtreeSize;
    TransformFloat4* localPositions;
    int32_t* parentIndex;
    uint64_t selfOnlyMask;
    uint64_t translationMask;
    // How many next links neither end a chain nor point at the following slot. While none do,
    // every depth-first run of entries lies in consecutive slots.
    int32_t outOfSlotOrderLinks;
    int32_t pendingListIndex;
    uint64_t anyChanged;
    uint64_t rotationMask;
    uint64_t scaleMask;
    uint64_t anyInterested;
    TransformRotationScale* localRotationScales;
    Transform** owners;
    uint8_t* localTypeFlags;
    uint32_t capacity;
    int32_t firstFree;
    // Read by the change passes only while outOfSlotOrderLinks is not zero.
    int32_t* nextInOrder;
    // The block of the arrays that are not in the record's own block.
    void* restBlock;
    uint32_t* hierarchyInterest;
    int32_t* prevInOrder;
    MemLabelId memLabel;

    void SetNextInOrder(int32_t index, int32_t next)
    {
        outOfSlotOrderLinks += int32_t(next != -1 && next != index + 1) -
            int32_t(nextInOrder[index] != -1 && nextInOrder[index] != index + 1);
        nextInOrder[index] = next;
    }
    void TakeFreeRange(int32_t last);
    void LinkRange(int32_t after, int32_t first, int32_t last);
    void UnlinkRange(int32_t first, int32_t last);
    void FreeRange(int32_t first, int32_t last);
    void AddToSubtreeSizes(int32_t index, int32_t delta);
    void SetChangedSystems(int32_t index, uint64_t mask, bool set);
    static void CopySubtreeToFreeSlots(TransformHierarchy& source, int32_t sourceIndex, TransformHierarchy& destination,
        int32_t& outFirst, int32_t& outLast, uint64_t keepMask, uint64_t extraChanged, uint32_t keepHierarchyMask,
        bool filter);
    static void CopySubtreeToNewHierarchy(TransformHierarchy& source, int32_t sourceIndex,
        TransformHierarchy& destination, uint64_t keepMask, uint64_t extraChanged, uint32_t keepHierarchyMask,
        bool filter);
    void AssignOwners(int32_t index);
    void RebuildTransformLinks(Transform* const* sourceOwners, const int32_t* sourceToDestination, int32_t first);
    TransformTypeFlags UpdateLocalTransformType(int32_t index);
    void SetLocalTRS(int32_t index, const TransformFloat4& position, const TransformFloat4& rotation,
        const TransformFloat4& scale);
    // Rewrites a world rotation in the space of the entry: the root's rotation is undone first and
    // the entry's own last; an entry with a mirroring (negative) scale flips the signs that the
    // mirror changes.
    static void ApplyInverseAncestorRotations(const TransformAccess& access, Quaternionf& rotation);
    // The entry's world-to-local matrix with a zero bottom row. A scale component below 1e-9 in
    // magnitude drops that axis instead of dividing by it.
    static Matrix4x4f CalculateWorldToLocalMatrix(const TransformHierarchy& hierarchy, int32_t index);
    TransformTRS GetLocalTRS(int32_t index) const
    {
        const TransformRotationScale& rs = localRotationScales[index];
        return TransformTRS{localPositions[index], rs.rotation, rs.scale};
    }
    TransformTypeFlags CalculateGlobalTransformType(int32_t index) const;
    bool IsSystemInterested(int32_t index, int32_t system) const
    {
        return system >= 0 && system < 64 && (interestedSystems[index] & (uint64_t(1) << system)) != 0;
    }
    // Raises the entry's and its descendants' change bits for the systems that watch them.
    void MarkChanged(int32_t index, uint64_t selfMask, uint64_t descendantMask)
    {
        if (outOfSlotOrderLinks != 0)
        {
            MarkChangedAlongLinks(index, selfMask, descendantMask);
            return;
        }
        const uint64_t* interested = interestedSystems;
        uint64_t* changed = changedSystems;
        uint64_t raised = interested[index] & selfMask;
        changed[index] |= raised;
        for (int32_t d = index + 1, end = index + subtreeSize[index]; d < end; ++d)
        {
            const uint64_t bits = interested[d] & descendantMask;
            changed[d] |= bits;
            raised |= bits;
        }
        anyChanged |= raised;
    }
    void MarkChangedAlongLinks(int32_t index, uint64_t selfMask, uint64_t descendantMask);
    // Restores a world pose after the entry changed parent; marks without queueing. rotationFreeScale
    // is R(worldRotation)^T times the old world 3x3 matrix.
    bool SetWorldPose(int32_t index, const Vector3f& position, const Quaternionf& rotation,
        const Matrix3x3f& rotationFreeScale);
    // A world-space point into the local space of entry index: each ancestor's translation,
    // rotation and scale undone, root first. A scale component below 1e-9 in size gives 0 there;
    // w is kept.
    void InverseTransformPosition(uint32_t index, TransformFloat4& point) const;
    // Last entry of the subtree of index along the depth-first chain.
    int32_t GetLastInSubtree(int32_t index) const;
    // The entry after index in depth-first order. Entries mostly follow each other in storage:
    // guessing the next slot lets a walk run ahead of the link it has not loaded yet.
    int32_t NextInOrder(int32_t index) const { return NextInOrder(nextInOrder, index); }
    static int32_t NextInOrder(const int32_t* links, int32_t index)
    {
        int32_t guess = index + 1;
        const int32_t next = links[index];
        if (__builtin_expect(next != guess, 0))
            return next;
        __asm__("" : "+r"(guess));  // hides that the guess equals the loaded link, which must stay unused
        return guess;
    }
};

TransformHierarchy* CreateTransformHierarchy(uint32_t capacity, MemLabelId label);
void DestroyTransformHierarchy(TransformHierarchy* hierarchy);
void ReorderTransformAccesses(const uint32_t* order, TransformAccess* accesses, uint32_t count);
