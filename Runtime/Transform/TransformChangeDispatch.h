// Lets systems watch transforms and collect, once each, the transforms that changed since they last
// looked. Change bits live in the hierarchies; the dispatch keeps the hierarchies with unseen changes.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Transform/TransformClassInterests.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/dynamic_array.h"

// Gives each watching system one bit of a 64-bit mask and tracks in those bits which systems may
// have transform changes waiting. Change bits are raised inside a TransformHierarchy first;
// QueueHierarchy then folds the hierarchy's anyChanged into the dispatch and puts it on the
// pending list unless it is already there. Hierarchies are held by raw pointer, so one has to
// leave through RemoveHierarchy before its memory is freed.
struct ClassDescriptor;

enum TransformChangeInterest
{
    kInterestTranslation = 0,
    kInterestRotation = 1,
    kInterestScale = 2,
    kInterestRendererUpdate = 3,
    kInterestParent = 4,
    kInterestSiblingOrder = 5,
    kInterestAnimationMove = 6,
    kInterestSelfOnly = 7,
    kInterestLight = 8,
    // Sizes m_InterestSystems, so it must stay one above the highest kind.
    kInterestKindCount = 9,
};

class TransformChangeDispatch
{
public:
    // One system per bit of the uint64_t masks; raising it means widening every mask here and in
    // the hierarchies.
    static constexpr int kMaxSystems = 64;
    static constexpr int kMaxJobs = 64;
    static constexpr uint32_t kBatchSize = 32;

    typedef void (*VisitCallback)(void* userData, uint32_t jobIndex, const TransformAccess* accesses,
        const uint64_t* masks, uint32_t count);

    TransformChangeDispatch();
    ~TransformChangeDispatch();

    int32_t RegisterSystem(const char* name, uint32_t interests);
    int32_t RegisterSystemForClass(const char* name, const ClassDescriptor* type, uint32_t interests);
    void UnregisterSystem(int32_t& handle);
    uint64_t GetChangeMaskForInterests(uint32_t interests) const;

    void QueueHierarchy(TransformHierarchy& hierarchy)
    {
        // Bits are only added here, so a system can stay marked after its changes were cleared in
        // the hierarchy.
        m_SystemsWithChanges |= hierarchy.anyChanged;
        // A pendingListIndex of -1 means not listed, which keeps a hierarchy from being listed
        // twice. Changes seen only by systems in m_DeprecatedHasChangedMask do not list it: with
        // that mask 0b0100, an anyChanged of 0b0100 is left out, but 0b0110 is added.
        if (hierarchy.pendingListIndex == -1 && (hierarchy.anyChanged & ~m_DeprecatedHasChangedMask) != 0)
            AddPendingHierarchy(hierarchy);
    }
    void QueueTransformChange(const TransformAccess& access) { QueueHierarchy(*access.hierarchy); }
    void RemoveHierarchy(TransformHierarchy& hierarchy);
    void RefreshHierarchyMasks(TransformHierarchy& hierarchy) const;

    void SetSystemInterested(TransformHierarchy& hierarchy, int32_t index, int32_t handle, bool interested);
    void AddClassInterests(TransformHierarchy& hierarchy, int32_t index, const ClassDescriptor* type);
    void RecalculateInterestsIfClassKnown(TransformHierarchy& hierarchy, int32_t index, const ClassDescriptor* type);
    void RecalculateInterests(TransformHierarchy& hierarchy, int32_t index);

    void VisitChangedTransforms(uint64_t systemMask, VisitCallback callback, void* userData);
    uint64_t CountChangedTransforms(uint64_t systemMask);
    uint32_t GetChangedTransforms(int32_t handle, dynamic_array<TransformAccess>& out);
    uint32_t GetChangedTransformsAndMasks(uint64_t systemMask, dynamic_array<TransformAccess>& out,
        dynamic_array<uint64_t>& outMasks);
    bool HasChangedTransforms(uint64_t systemMask);

    // The handle indexes the array unchecked, so it must be in 0..63; the pointer lasts only while
    // that name is unchanged.
    const char* GetSystemName(int32_t handle) const { return m_SystemNames[handle].c_str(); }
    uint64_t GetRegisteredSystems() const { return m_RegisteredSystems; }
    uint64_t GetSystemsWithChanges() const { return m_SystemsWithChanges; }
    uint64_t GetClassFilteredSystems() const { return m_ClassInterests.GetFilteredSystems(); }
    uint64_t GetDeprecatedHasChangedMask() const { return m_DeprecatedHasChangedMask; }
    void SetDeprecatedHasChangedMask(uint64_t mask) { m_DeprecatedHasChangedMask = mask; }
    const dynamic_array<TransformHierarchy*>& GetPendingHierarchies() const { return m_PendingHierarchies; }

private:
    void AddPendingHierarchy(TransformHierarchy& hierarchy);

    uint64_t m_SystemsWithChanges;
    // DestroyTransformHierarchy calls RemoveHierarchy before freeing a record, so that no entry
    // outlives its hierarchy.
    dynamic_array<TransformHierarchy*> m_PendingHierarchies;
    uint64_t m_InterestSystems[kInterestKindCount];
    uint64_t m_RegisteredSystems;
    core::string m_SystemNames[kMaxSystems];
    TransformClassInterests<uint64_t> m_ClassInterests;
    uint64_t m_DeprecatedHasChangedMask;
};

TransformChangeDispatch& GetTransformChangeDispatch();
// The dispatch when it exists: null before its first use and after its clean-up at shutdown.
TransformChangeDispatch* FindTransformChangeDispatch();
