// Collects loaded or batch-created objects, sorts them into class groups and wakes the groups in
// order: managers first, game objects before their components, materials before renderers,
// script components last.
#pragma once

#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

class Object;
struct ClassDescriptor;

struct AwakeItem
{
    Object* object;
    int32_t instanceID;
    const ClassDescriptor* classRecord;
};

class AwakeFromLoadQueue
{
public:
    enum
    {
        kGroupCount = 21,
        kGameObjectGroup = 1,
        kTransformGroup = 2,
        kScriptGroup = 20
    };

    explicit AwakeFromLoadQueue(MemLabelId label);

    void Reserve(size_t count);
    void Add(Object& object);
    // Adds the objects that are not null: each one's group is worked out once, and each group
    // grows once for them.
    void Add(Object* const* objects, size_t count);
    // The queued pointers are the live objects of their IDs while the ID map's change count
    // (Object::GetIDMapChangeCount) stays at changeCount: the awake pass takes them as they are
    // until the count moves, and looks each ID up after that. An Add drops the promise.
    void SetPointersLiveAt(uint64_t changeCount);
    // Grows each group once for the objects forEach hands its callback, before they are added.
    template<class ForEach>
    void ReserveFor(ForEach&& forEach);
    void RegisterAllObjects();
    void AwakeAll(int32_t awakeMode);
    // Wakes a batch as a queue would after Add(objects, count), SetPointersLiveAt(liveAt) and
    // AwakeAll(awakeMode), without queueing it, when every object that is not null is of class
    // first or second exactly (classes whose group does not hang on script backing), each class's
    // objects in rising ID order, at most kMaxDirectBatch of them, and awakeMode is not 3 (a load's
    // repair). Returns false, having done nothing, for any other batch.
    static constexpr size_t kMaxDirectBatch = 256;
    static bool AwakeTwoClasses(Object* const* objects, size_t count, const ClassDescriptor* first,
        const ClassDescriptor* second, uint64_t liveAt, int32_t awakeMode);
    void AwakeAllByExecutionOrder(int32_t awakeMode);
    void Clear();

    bool IsEmpty() const;
    const dynamic_array<AwakeItem>& GetGroup(int32_t group) const { return m_Groups[group]; }

    // The group an object of this class is woken in.
    static int32_t GroupOfClass(const ClassDescriptor* type, bool scriptBacked);
    // Enters the fixed class groups in the execution-order table (once per class).
    static void RegisterAwakeGroups();

    // Called for each object of a group read from disk before the group wakes with mode 3, so an
    // object can drop state cached before the load (the scene layer sets it for game objects).
    typedef void (*BeforeAwakeFromDiskCallback)(Object& object);
    static void SetBeforeAwakeFromDiskCallback(BeforeAwakeFromDiskCallback callback);

    // Wakes one object read from disk outside a batch (mode 3), repaired first as a batch's are.
    // Alone, objects it links to may not be entered yet: the callback repairs the classes that need
    // a narrower repair then and returns true for them (the scene layer sets it for game objects);
    // every other object gets its CheckConsistency.
    typedef bool (*RepairAloneCallback)(Object& object);
    static void SetRepairAloneCallback(RepairAloneCallback callback);
    static void RepairAndAwakeAlone(Object& object);

    // Hands each live object of the transform group to the callback, which rebuilds the hierarchy
    // data of the ones that have no parent (the scene layer sets it for transforms).
    typedef void (*RootTransformCallback)(Object& transform);
    static void SetRootTransformCallback(RootTransformCallback callback);
    void ForEachRootTransform() const;

private:
    static int32_t GroupOf(Object& object);
    void AwakeGroup(dynamic_array<AwakeItem>& items, int32_t group, int32_t awakeMode, bool fromDisk);
    // A group's awake calls: objectAt(i) for i below count(), re-read each step (null: skipped).
    template<class Count, class ObjectAt>
    static void AwakeEach(int32_t group, int32_t awakeMode, bool fromDisk, Count&& count, ObjectAt&& objectAt);
    // The same inside the caller's managed temporary memory scope.
    template<class Count, class ObjectAt>
    static void AwakeEachInScope(int32_t group, int32_t awakeMode, bool fromDisk, Count&& count, ObjectAt&& objectAt);
    // The item's object while it is still the one its ID names, else null.
    Object* LiveObject(const AwakeItem& item) const;

    dynamic_array<AwakeItem> m_Groups[kGroupCount];
    uint64_t m_LiveAt = 0;
    bool m_PointersLive = false;
};

template<class ForEach>
void AwakeFromLoadQueue::ReserveFor(ForEach&& forEach)
{
    size_t counts[kGroupCount] = {};
    forEach([&counts](Object& object) { ++counts[GroupOf(object)]; });
    for (int32_t g = 0; g < kGroupCount; ++g)
        if (counts[g] != 0)
            m_Groups[g].reserve(m_Groups[g].size() + counts[g], false);
}
