/*
 * Matches a transform hierarchy to an avatar by hashing each transform's path, and builds the
 * bindings that hold the matches. CollectTransformPaths walks the hierarchy and produces one
 * record per transform. From these, one creator fills a transform per skeleton node and the other
 * a list of exposed children of the root. Both register a destroy event on the transforms they
 * keep, which clears the matching slots, so readers must expect null entries.
 * DestroySkeletonTransformBindings takes the events off again before it frees the memory.
 */
#include "Modules/Animation/SkeletonTransformBindings.h"

#include <cstring>

#include "Runtime/BaseClasses/EventManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"

using kinetra::animation::AvatarConstant;
using kinetra::skeleton::Skeleton;

namespace
{
    // Clears every slot that holds the dying transform, so the arrays never keep a pointer to a
    // destroyed one. The counts stay as they are and the slots stay in place, which keeps node
    // indices valid. userData is the bindings object, so it has to live as long as the
    // registration does.
    void OnBoundTransformEvent(void* userData, Object* sender, int32_t eventCode)
    {
        if (eventCode != kWillDestroyEvent)
            return;
        SkeletonTransformBindings& bindings = *static_cast<SkeletonTransformBindings*>(userData);
        for (uint32_t i = 0; i < bindings.nodeCount; ++i)
            if (bindings.nodeTransforms[i] == sender)
                bindings.nodeTransforms[i] = nullptr;
        for (uint32_t i = 0; i < bindings.exposedCount; ++i)
            if (bindings.exposed[i].transform == sender)
                bindings.exposed[i].transform = nullptr;
    }

    // The node a skinned renderer on the transform's object is rooted at: the avatar node of its mesh's
    // root bone (a hash of 0 names none), else the transform's own node.
    int32_t RendererRootNode(const TransformPathRecord& record, const Skeleton* skeleton)
    {
        const GameObject* object = record.transform->GetGameObjectPtr();
        const SkinnedMeshRenderer* renderer = object != nullptr
            ? object->QueryComponent<SkinnedMeshRenderer>()
            : nullptr;
        const Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
        if (skeleton == nullptr || mesh == nullptr || mesh->GetRootBoneNameHash() == 0)
            return record.nodeIndex;
        const int32_t node = kinetra::skeleton::FindSkeletonNode(*skeleton, mesh->GetRootBoneNameHash());
        return node != -1 ? node : record.nodeIndex;
    }

    // Visits the node transforms and then the exposed ones, skipping slots that were never filled
    // or whose transform has been destroyed.
    template<class F>
    void ForEachBoundTransform(SkeletonTransformBindings& bindings, F&& f)
    {
        for (uint32_t i = 0; i < bindings.nodeCount; ++i)
            if (bindings.nodeTransforms[i] != nullptr)
                f(*bindings.nodeTransforms[i]);
        for (uint32_t i = 0; i < bindings.exposedCount; ++i)
            if (bindings.exposed[i].transform != nullptr)
                f(*bindings.exposed[i].transform);
    }
}

// Extends a running CRC32 by one path step without hashing the whole path again. The state
// 0xFFFFFFFF stands for the empty path, so the first name gets no separator: appending "Hips" and
// then "Spine" hashes the text "Hips/Spine".
uint32_t AppendTransformPathState(uint32_t parentState, const char* name)
{
    uint32_t state = parentState;
    if (state != 0xFFFFFFFFu)
        state = CRC32Update(state, "/", 1);
    return CRC32Update(state, name, std::strlen(name));
}

void CollectTransformPaths(Transform& transform, uint32_t state, std::vector<TransformPathRecord>& list,
    const AvatarConstant* avatar, bool skeletonMode)
{
    TransformPathRecord record;
    // The finished hash is the complement of the running state, while the uncomplemented state is
    // what the children continue from. The starting transform, with 0xFFFFFFFF, gets hash 0.
    record.pathHash = ~state;
    record.transform = &transform;
    if (avatar != nullptr)
    {
        // The mode decides what nodeIndex means: a node of the avatar skeleton here, a position in
        // m_AvatarNodeIDs in the other branch. Records from the two modes must not be mixed.
        if (skeletonMode)
        {
            if (const Skeleton* skeleton = avatar->m_AvatarSkeleton.Get())
                record.nodeIndex = kinetra::skeleton::FindSkeletonNode(*skeleton, record.pathHash);
        }
        else
        {
            for (uint32_t i = 0; i < avatar->m_AvatarNodeIDs.count; ++i)
                if (avatar->m_AvatarNodeIDs[i] == record.pathHash)
                {
                    record.nodeIndex = int32_t(i);
                    break;
                }
        }
    }
    // Stored before the children are visited, so the list runs parent first and siblings in order.
    // The creators rely on that order when they pick or keep entries.
    list.push_back(record);
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        Transform& child = transform.GetChild(i);
        const GameObject* object = child.GetGameObjectPtr();
        CollectTransformPaths(child, AppendTransformPathState(state, object != nullptr ? object->GetName() : ""), list,
            avatar, skeletonMode);
    }
}

SkeletonTransformBindings* CreateSkeletonTransformBindings(Transform& root, const AvatarConstant& avatar,
    RuntimeBaseAllocator& allocator)
{
    std::vector<TransformPathRecord> records;
    // Starting from the empty path leaves the root's own name out of every hash, so renaming the
    // root does not affect the matching.
    CollectTransformPaths(root, 0xFFFFFFFFu, records, &avatar, true);

    void* memory = allocator.Allocate(sizeof(SkeletonTransformBindings), alignof(SkeletonTransformBindings));
    if (memory == nullptr)
        return nullptr;
    SkeletonTransformBindings* bindings = new (memory) SkeletonTransformBindings();
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    const GameObject* rootObject = root.GetGameObjectPtr();
    bindings->rootGameObjectInstanceID = rootObject != nullptr ? rootObject->GetInstanceID() : 0;
    if (skeleton == nullptr)
        return bindings;

    const uint32_t nodeCount = skeleton->m_NodeCount;
    bindings->nodeCount = nodeCount;
    bindings->pose = kinetra::skeleton::CreateSkeletonPose(*skeleton, allocator);
    if (nodeCount == 0)
        return bindings;
    bindings->nodeTransforms = static_cast<Transform**>(
        allocator.Allocate(sizeof(Transform*) * nodeCount, alignof(Transform*)));
    std::vector<bool> marked(nodeCount, false);
    const auto& humanToAvatar = avatar.m_HumanNodeToAvatarNode;
    // Rejects the -1 of an unmatched node as well as indices beyond the skeleton, so marked and
    // nodeTransforms are indexed within their size.
    auto validNode = [nodeCount](int32_t node) { return node >= 0 && uint32_t(node) < nodeCount; };
    if (humanToAvatar.count > 0)
    {
        // Marks the first human node and all its ancestors, up to a parent index that is not a
        // valid node. With entry 3 and parents 3 to 1 to 0 to -1, nodes 3, 1 and 0 are marked.
        for (int32_t node = humanToAvatar[0]; validNode(node); node = skeleton->m_NodeArray[size_t(node)].parentIndex)
            marked[size_t(node)] = true;
        // Adds the nodes the other human bones map to; bones without an avatar node are skipped.
        for (uint32_t i = 0; i < humanToAvatar.count; ++i)
            if (validNode(humanToAvatar[i]))
                marked[size_t(humanToAvatar[i])] = true;
    }
    // The allocated array has no defined contents, and the loop below tests for null to see
    // whether a node is still free.
    for (uint32_t i = 0; i < nodeCount; ++i)
        bindings->nodeTransforms[i] = nullptr;
    // Siblings with the same name have the same path hash and so the same node; the first one
    // collected keeps it. Nodes that were not marked stay null even when a transform matches them.
    for (const TransformPathRecord& record : records)
        if (validNode(record.nodeIndex) && marked[size_t(record.nodeIndex)] &&
            bindings->nodeTransforms[record.nodeIndex] == nullptr)
            bindings->nodeTransforms[record.nodeIndex] = record.transform;

    for (uint32_t i = 0; i < nodeCount; ++i)
    {
        const Transform* transform = bindings->nodeTransforms[i];
        if (transform == nullptr || bindings->pose == nullptr)
            continue;
        // Bound nodes start from the transform's current local position and rotation, but with
        // unit scale whatever the transform's own scale is. Other nodes keep the pose they were
        // created with.
        const Vector3f t = transform->GetLocalPosition();
        const Quaternionf q = transform->GetLocalRotation();
        kinetra::xform& x = bindings->pose->m_NodeX[i];
        x.t = kinetra::Float3(t.x, t.y, t.z);
        x.q = kinetra::Float4(q.x, q.y, q.z, q.w);
        x.s = kinetra::Float3(1, 1, 1);
    }
    ForEachBoundTransform(*bindings, [bindings](Transform& transform) {
        // Keeps it to one registration per transform and bindings, which the single RemoveEvent at
        // destruction then undoes.
        if (!transform.HasEvent(OnBoundTransformEvent, bindings))
            transform.AddEvent(OnBoundTransformEvent, bindings);
    });
    return bindings;
}

SkeletonTransformBindings* CreateExposedTransformBindings(Transform& root, const AvatarConstant& avatar,
    RuntimeBaseAllocator& allocator)
{
    std::vector<TransformPathRecord> records;
    CollectTransformPaths(root, 0xFFFFFFFFu, records, &avatar, false);

    void* memory = allocator.Allocate(sizeof(SkeletonTransformBindings), alignof(SkeletonTransformBindings));
    if (memory == nullptr)
        return nullptr;
    SkeletonTransformBindings* bindings = new (memory) SkeletonTransformBindings();
    const GameObject* rootObject = root.GetGameObjectPtr();
    bindings->rootGameObjectInstanceID = rootObject != nullptr ? rootObject->GetInstanceID() : 0;
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    if (skeleton != nullptr)
        bindings->pose = kinetra::skeleton::CreateSkeletonPose(*skeleton, allocator);

    // Entries on the root's children whose renderer root is a node, in collection order.
    std::vector<ExposedTransform> entries;
    for (const TransformPathRecord& record : records)
    {
        // The walk covers the whole hierarchy, but only direct children of the root can be
        // exposed.
        if (record.transform->GetParent() != &root)
            continue;
        const int32_t rendererRoot = RendererRootNode(record, skeleton);
        // An entry may be kept with a nodeIndex of -1, when its own path matches no node but the
        // root bone of its mesh does.
        if (rendererRoot != -1)
            entries.push_back(ExposedTransform{record.transform, record.nodeIndex, rendererRoot});
    }
    if (entries.empty())
        return bindings;
    bindings->exposed = static_cast<ExposedTransform*>(
        allocator.Allocate(sizeof(ExposedTransform) * entries.size(), alignof(ExposedTransform)));
    if (bindings->exposed == nullptr)
        return bindings;
    // The count grows only as entries are stored, so a failed allocation above leaves it untouched
    // and no loop runs over a null array.
    for (const ExposedTransform& entry : entries)
        bindings->exposed[bindings->exposedCount++] = entry;
    ForEachBoundTransform(*bindings, [bindings](Transform& transform) {
        if (!transform.HasEvent(OnBoundTransformEvent, bindings))
            transform.AddEvent(OnBoundTransformEvent, bindings);
    });
    return bindings;
}

// Expects the allocator the bindings were created with, since every block goes back to it.
void DestroySkeletonTransformBindings(SkeletonTransformBindings* bindings, RuntimeBaseAllocator& allocator)
{
    if (bindings == nullptr)
        return;
    // Has to run while the arrays can still be read: a registration left behind would let a later
    // destroy event write into freed memory. Transforms that are already gone have null slots and
    // are passed over.
    ForEachBoundTransform(*bindings, [bindings](Transform& transform) {
        if (transform.HasEvent(OnBoundTransformEvent, bindings))
            transform.RemoveEvent(OnBoundTransformEvent, bindings);
    });
    // The members are released before the struct because their pointers are read from it.
    allocator.Deallocate(bindings->nodeTransforms);
    allocator.Deallocate(bindings->exposed);
    kinetra::skeleton::DestroySkeletonPose(bindings->pose, allocator);
    allocator.Deallocate(bindings);
}
