/*
 * Orders the evaluable constraints so that one whose result others rely on runs before them, then
 * evaluates them group by group. Update gathers them, AssignSortKeys gives higher keys to those
 * that must run earlier, and equal keys share a group. EvaluateGroup copies a group into records,
 * lets the job fill one result per record, waits, and WriteBack then changes the transforms on the
 * calling thread. The next group's records are built after that, so they read the moved
 * transforms. The player loop reaches the manager through a callback that reads the static
 * pointer.
 */
#include "Modules/Animation/Constraints/ConstraintManager.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "Modules/Animation/Constraints/ConstraintComponents.h"
#include "Modules/Animation/Constraints/ConstraintJob.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    ConstraintManager* s_ConstraintManager = nullptr;

    void ConstraintManagerUpdateCallback()
    {
        // The pointer is null while the manager does not exist, and the callback then does
        // nothing.
        if (s_ConstraintManager != nullptr)
            s_ConstraintManager->Update();
    }

    typedef std::unordered_set<const ConstraintComponent*> ConstraintSet;

    void ConstraintJobForEach(void* context, unsigned index)
    {
        ConstraintJob(static_cast<ConstraintJobContext*>(context), index);
    }

    // A constraint with its place in the run order: higher keys run earlier, equal keys run in the
    // same group.
    struct ConstraintEntry
    {
        int32_t key;
        ConstraintComponent* constraint;
    };

    // Adds the object's evaluable constraints to the set, and to the list when one is given. An
    // inactive object contributes nothing, but the walks that call this still go on to its
    // relatives.
    void InsertEvaluableConstraints(const GameObject& go, ConstraintSet& set,
        dynamic_array<ConstraintComponent*>* added)
    {
        if (!go.IsActive())
            return;
        for (int i = 0; i < go.GetComponentCount(); ++i)
        {
            Component* c = go.GetComponentAtIndex(i);
            if (!IsConstraintEvaluable(c))
                continue;
            auto* constraint = static_cast<ConstraintComponent*>(c);
            // The insert result keeps a constraint that is already in the set from being listed
            // twice.
            if (set.insert(constraint).second && added != nullptr)
                added->push_back(constraint);
        }
    }

    void CollectConstraintsInHierarchy(const GameObject& go, ConstraintSet& set)
    {
        InsertEvaluableConstraints(go, set, nullptr);
        if (const Transform* t = go.QueryTransform())
            for (int i = 0; i < t->GetChildrenCount(); ++i)
                if (GameObject* child = t->GetChild(i).GetGameObjectPtr())
                    CollectConstraintsInHierarchy(*child, set);
    }

    // A source's world values depend on its parents as well, so a constraint on a grandparent
    // counts just like one on the source itself.
    void CollectConstraintsOnAncestors(const GameObject& go, ConstraintSet& set)
    {
        InsertEvaluableConstraints(go, set, nullptr);
        const Transform* t = go.QueryTransform();
        if (t != nullptr && t->GetParent() != nullptr)
            if (GameObject* parent = t->GetParent()->GetGameObjectPtr())
                CollectConstraintsOnAncestors(*parent, set);
    }

    // Constraints on the sources and their ancestors, and theirs in turn; only new members are expanded.
    void CollectConstraintDependencies(const ConstraintComponent& constraint, ConstraintSet& set)
    {
        for (const ConstraintSource& s : constraint.GetSources())
        {
            Transform* source = s.sourceTransform;
            if (source == nullptr || source->GetGameObjectPtr() == nullptr)
                continue;
            // The walk fills a fresh set so that members new to the caller's set can be told
            // apart. That also ends cycles: if A sources B's object and B sources A's, each is
            // added once and the recursion stops.
            ConstraintSet found;
            CollectConstraintsOnAncestors(*source->GetGameObjectPtr(), found);
            for (const ConstraintComponent* member : found)
                if (set.insert(member).second)
                    CollectConstraintDependencies(*member, set);
        }
    }

    // Keys are built in three steps: the order on the object, plus the constraints below it, plus
    // the base keys of the constraints that depend on it.
    void AssignSortKeys(dynamic_array<ConstraintEntry>& list)
    {
        std::unordered_map<const GameObject*, int32_t> perObject;
        // Counting from the end gives the earlier listed constraint the higher key: three on one
        // object get 3, 2 and 1.
        for (size_t i = list.size(); i-- > 0;)
            list[i].key = ++perObject[list[i].constraint->GetGameObjectPtr()];
        dynamic_array<int32_t> baseKeys(kMemTempAlloc);
        baseKeys.resize_uninitialized(list.size());
        for (size_t i = 0; i < list.size(); ++i)
        {
            const GameObject* own = list[i].constraint->GetGameObjectPtr();
            ConstraintSet below;
            if (own != nullptr)
                CollectConstraintsInHierarchy(*own, below);
            // Constraints on descendants raise the key, so a parent outranks its children at this
            // step. With one constraint on the parent and three on its child, the child's get 3,
            // 2, 1 and the parent's gets 1 + 3 = 4.
            int32_t others = 0;
            for (const ConstraintComponent* c : below)
                others += c->GetGameObjectPtr() != own ? 1 : 0;
            list[i].key += others;
            baseKeys[i] = list[i].key;
        }
        // A dependency is raised by the base key of the constraint that needs it. If A and B both
        // start at 1 and A's source carries B, B ends at 2 and runs first. The base keys are a
        // snapshot because entry.key grows during this loop, and adding grown keys would make the
        // outcome depend on the list's order.
        for (size_t e = 0; e < list.size(); ++e)
        {
            ConstraintSet dependencies;
            CollectConstraintDependencies(*list[e].constraint, dependencies);
            for (const ConstraintComponent* d : dependencies)
                for (ConstraintEntry& entry : list)
                    if (entry.constraint == d)
                    {
                        entry.key += baseKeys[e];
                        break;
                    }
        }
    }

    // Fills the record for the constraint's concrete type. False means an unhandled type or a
    // record without a hierarchy; WriteBack dereferences the hierarchy, so such records must not
    // get through.
    bool BuildRecord(const ConstraintComponent& c, ConstraintJobData& out)
    {
        if (c.Is<PositionConstraint>())
            out = BuildPositionConstraintJobData(static_cast<const PositionConstraint&>(c));
        else if (c.Is<RotationConstraint>())
            out = BuildRotationConstraintJobData(static_cast<const RotationConstraint&>(c));
        else if (c.Is<ScaleConstraint>())
            out = BuildScaleConstraintJobData(static_cast<const ScaleConstraint&>(c));
        else if (c.Is<AimConstraint>())
            out = BuildAimConstraintJobData(static_cast<const AimConstraint&>(c));
        else if (c.Is<ParentConstraint>())
            out = BuildParentConstraintJobData(static_cast<const ParentConstraint&>(c));
        else if (c.Is<LookAtConstraint>())
            out = BuildLookAtConstraintJobData(static_cast<const LookAtConstraint&>(c));
        else
            return false;
        return out.constrained.hierarchy != nullptr;
    }

    // Compares exactly, without a tolerance, so even the smallest change is written.
    bool Differs(const Vector3f& a, const Vector3f& b)
    {
        return a.x != b.x || a.y != b.y || a.z != b.z;
    }

    // Applies one result to its transform. A channel whose flag is clear keeps the current local
    // value, and a channel that ends up equal to the current one is not set, which avoids needless
    // change marking.
    void WriteBack(const ConstraintJobData& record, const ConstraintResult& result, int32_t flags)
    {
        Transform& t = *record.constrained.hierarchy->owners[record.constrained.index];
        const Vector3f oldPosition = t.GetLocalPosition();
        const Quaternionf oldRotation = t.GetLocalRotation();
        const Vector3f oldScale = t.GetLocalScale();
        const Vector3f position = (flags & kConstraintWroteTranslation) ? result.translation : oldPosition;
        Quaternionf rotation = (flags & kConstraintWroteRotation) ? result.rotation : oldRotation;
        const Vector3f scale = (flags & kConstraintWroteScale) ? result.scale : oldScale;
        const float length2 = Dot(rotation, rotation);
        // Normalizes the rotation: (0, 0, 0, 2) has a squared length of 4, is scaled by 0.5 and
        // becomes (0, 0, 0, 1). A length near zero, or NaN, fails the test and yields the
        // identity.
        if (length2 > 1e-30f)
        {
            const float inv = 1.0f / std::sqrt(length2);
            rotation = Quaternionf(rotation.x * inv, rotation.y * inv, rotation.z * inv, rotation.w * inv);
        }
        else
            rotation = Quaternionf(0, 0, 0, 1);
        // Each write marks the transform and its descendants for the kinds that changed and
        // queues the hierarchy.
        if (Differs(position, oldPosition))
            t.SetLocalPosition(position);
        if (rotation.x != oldRotation.x || rotation.y != oldRotation.y || rotation.z != oldRotation.z ||
            rotation.w != oldRotation.w)
            t.SetLocalRotation(rotation);
        if (Differs(scale, oldScale))
            t.SetLocalScale(scale);
    }

    // Evaluates constraints that share a key. The records are complete before the first write, so
    // members of one group do not see each other's results.
    void EvaluateGroup(JobFence& fence, const dynamic_array<ConstraintComponent*>& group)
    {
        dynamic_array<ConstraintJobData> records(kMemDynamicArray);
        records.reserve(group.size());
        for (ConstraintComponent* c : group)
        {
            ConstraintJobData record;
            // Rejected constraints leave no gap, so results and flags are indexed by record and
            // not by position in the group.
            if (BuildRecord(*c, record))
                records.push_back(std::move(record));
        }
        if (records.empty())
            return;
        dynamic_array<ConstraintResult> results(kMemDynamicArray);
        results.resize_initialized(records.size(), ConstraintResult());
        dynamic_array<int32_t> flags(kMemDynamicArray);
        // Zero flags mean that no channel was written, so WriteBack falls back to the transform's
        // current values.
        flags.resize_initialized(records.size(), 0);
        ConstraintJobContext context;
        context.records = records.data();
        context.results = results.data();
        context.flags = flags.data();
        context.rangeCount = SplitIntoJobRanges(context.ranges, int(records.size()), 1);
        if (GetJobQueue() != nullptr)
        {
            ScheduleJobForEach(fence, &ConstraintJobForEach, &context, context.rangeCount, nullptr, 1);
            // The context and its arrays are locals that the jobs use through pointers, so the
            // wait must come before this function returns and before the results are read.
            SyncFence(fence);
            ClearFenceWithoutSync(fence);
        }
        else  // no job system: the ranges run here
            for (int i = 0; i < context.rangeCount; ++i)
                ConstraintJob(&context, unsigned(i));
        for (size_t i = 0; i < records.size(); ++i)
            WriteBack(records[i], results[i], flags[i]);
    }
}

ConstraintManager::ConstraintManager()
{
    GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kPreLateUpdateConstraintManagerUpdate] =
        &ConstraintManagerUpdateCallback;
}

ConstraintManager::~ConstraintManager()
{
    auto& slot = GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kPreLateUpdateConstraintManagerUpdate];
    // Clears the slot just when it still holds this callback, so a callback installed by someone
    // else stays.
    if (slot == &ConstraintManagerUpdateCallback)
        slot = nullptr;
}

void ConstraintManager::Update()
{
    // Brings the behaviour lists up to date before they are walked; their node arrays can still
    // hold null entries.
    IntegrateLists();
    dynamic_array<ConstraintEntry> list(kMemTempAlloc);
    for (auto& pair : m_Lists)
        for (BehaviourListNode* node : pair.second.active.nodes)
            if (node != nullptr && IsConstraintEvaluable(node->behaviour))
                list.push_back({0, static_cast<ConstraintComponent*>(node->behaviour)});
    if (list.empty())
        return;
    AssignSortKeys(list);
    // Descending, so dependencies come first. std::sort leaves the order among equal keys
    // unspecified.
    std::sort(list.begin(), list.end(), [](const ConstraintEntry& a, const ConstraintEntry& b) {
        return a.key > b.key;
    });
    struct Group
    {
        int32_t key;
        dynamic_array<ConstraintComponent*> constraints;
    };
    // The list is sorted, so the groups are created in descending key order and can be run front
    // to back.
    dynamic_array<Group> groups(kMemTempAlloc);
    for (const ConstraintEntry& entry : list)
    {
        auto found = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.key == entry.key; });
        if (found == groups.end())
        {
            groups.push_back(Group{entry.key, dynamic_array<ConstraintComponent*>(kMemTempAlloc)});
            // The push may have moved the storage, so the iterator is taken again.
            found = groups.end() - 1;
        }
        found->constraints.push_back(entry.constraint);
    }
    // One group at a time: a group's records must be built after the previous group has been
    // written back.
    for (const Group& g : groups)
        EvaluateGroup(m_Fence, g.constraints);
}

ConstraintManager* GetConstraintManager()
{
    return s_ConstraintManager;
}

void CreateConstraintManager()
{
    // A second call keeps the existing manager.
    if (s_ConstraintManager == nullptr)
        s_ConstraintManager = LUDEX_NEW(ConstraintManager, kMemAnimation)();
}

void DestroyConstraintManager()
{
    LUDEX_DELETE(s_ConstraintManager, kMemAnimation);
    s_ConstraintManager = nullptr;
}
