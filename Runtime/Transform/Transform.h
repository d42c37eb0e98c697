// The component that places a game object relative to its parent and links it into a tree. Its
// local position, rotation and scale live in the tree's TransformHierarchy while it has storage.
#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/GameObjects/Component.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/dynamic_array.h"

class LudexScene;
class Transform;
class Renderer;

struct TransformSceneNode
{
    TransformSceneNode* previous = nullptr;
    TransformSceneNode* next = nullptr;
    Transform* owner = nullptr;

    bool IsInList() const { return previous != nullptr; }
};

class Transform : public Component
{
    LUDEX_DECLARE_OBJECT(Transform, Component)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    typedef dynamic_array<Transform*> TransformComList;

    Transform(MemLabelId label, ObjectCreationMode mode);
    ~Transform() override;
    // A plain transform with its side block in the object's own block: one allocation fewer (the
    // clone's copies). The class's factory keeps the object alone in its small slot.
    static Object* ProduceWithSideRoom(MemLabelId label, ObjectCreationMode mode);

    void WillDestroy() override;
    void AwakeFromLoad(int32_t awakeMode) override;
    void CheckConsistency() override;
    bool IsOnFatherCycle() const;
    void Reset() override;
    virtual void ResetLayout() {}

    // Storage.
    TransformAccess GetTransformAccess() const;
    TransformAccess GetTransformAccessNoSync() const { return m_TransformAccess; }
    bool HasHierarchy() const { return m_TransformAccess.hierarchy != nullptr; }
    void QueueChanges();
    void CreateHierarchyForTree();
    void ReleaseHierarchyStorage();
    void EnsureHierarchyCapacity(uint32_t extra);
    void ResizeHierarchy(uint32_t capacity);
    void WriteBackTRS();
    void ApplySerializedTRS();
    void RecalculateSystemInterests();
    uint32_t CountSubtree() const;
    uint32_t GetHierarchyTransformCount() const;
    int32_t GetLastDescendantIndex() const;
    static uint64_t GetHasChangedSystemMask();

    // The renderer of this transform's game object that is in the renderer scene, set and cleared
    // by the renderer update manager, so that its jobs reach the renderer without a component search.
    Renderer* GetSceneRenderer() const { return m_SceneRenderer; }
    void SetSceneRenderer(Renderer* renderer) { m_SceneRenderer = renderer; }
    // Loads what those jobs read of the transform: its storage access and scene renderer.
    void PrefetchStorageAccess() const
    {
        __builtin_prefetch(&m_TransformAccess);
        __builtin_prefetch(&m_SceneRenderer);
    }

    // Local TRS.
    Vector3f GetLocalPosition() const;
    Quaternionf GetLocalRotation() const;
    Vector3f GetLocalScale() const;
    void SetLocalPosition(const Vector3f& position);
    void SetLocalRotation(const Quaternionf& rotation);
    void SetLocalScale(const Vector3f& scale);
    void SetLocalPositionExcluding(const TransformFloat4& position, uint64_t excludedSystems);
    void SetLocalPositionWithExtraMask(const TransformFloat4& position, uint64_t extraSystems);
    void SetLocalRotationWithExtraMask(const Quaternionf& rotation, uint64_t extraSystems);
    void SetLocalScaleWithExtraMask(const TransformFloat4& scale, uint64_t extraSystems);
    // One float of the stored local pose, by field (the order of the stored form) and component:
    // set as a write to that stored field would, so a rotation component is not normalised.
    enum PoseField
    {
        kPoseRotation = 0,
        kPosePosition = 1,
        kPoseScale = 2,
    };
    float GetLocalPoseComponent(PoseField field, int32_t component) const;
    void SetLocalPoseComponentWithExtraMask(PoseField field, int32_t component, float value, uint64_t extraSystems);
    bool GetHasChanged() const;
    void SetHasChanged(bool changed);
    TransformTypeFlags GetGlobalTransformType() const;
    // World position from the storage: the parent chain applied to the local position.
    Vector3f GetPosition() const;

    // World space (TransformWorldSpace.cpp). A mirrored ancestor mirrors its descendants' rotations.
    Quaternionf GetRotation() const;
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
    Vector3f GetLossyScale() const;
    Matrix3x3f GetWorldRotationAndScale() const;
    Matrix4x4f GetLocalToWorldMatrix() const;
    // The same into `out` (which must not be the storage); a root's matrix is built in place.
    void GetLocalToWorldMatrix(Matrix4x4f& out) const;
    Matrix4x4f GetWorldToLocalMatrix() const;
    Matrix4x4f GetLocalToWorldMatrixNoScale() const;
    Matrix4x4f GetWorldToLocalMatrixNoScale() const;
    Vector3f TransformPoint(const Vector3f& point) const;
    Vector3f InverseTransformPoint(const Vector3f& point) const;
    Vector3f TransformDirection(const Vector3f& direction) const;
    Vector3f InverseTransformDirection(const Vector3f& direction) const;
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    // The same write, raising no change bits of the given systems (on the entry or below it).
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation, uint64_t unmarkedSystems);
    void SetPositionWithoutQueue(const Vector3f& position);
    void SetRotationWithoutQueue(const Quaternionf& rotation);
    void MoveLocalPointToWorldPoint(const Vector3f& worldPoint, const Vector3f& localPoint);
    void RotateAround(const Vector3f& axis, float angle);

    // Tree changes (TransformParenting.cpp).
    bool SetParent(Transform* newParent, bool worldPositionStays = true);
    void SetSiblingIndex(int32_t index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }

    // Tree.
    Transform* GetParent() const { return m_Father; }
    int GetChildrenCount() const { return int(m_Side->children.size()); }
    Transform& GetChild(int i) const { return *m_Side->children[i]; }
    const TransformComList& GetChildren() const { return m_Side->children; }
    Transform& GetRoot();
    int GetDepth() const;
    bool IsChildOf(const Transform& other) const;
    Transform* FindChildRecursive(const char* name);
    LudexScene* GetScene();
    bool IsNonPersistentRoot() const { return m_Father == nullptr && !IsPersistent(); }
    Transform* FindRelativeTransformWithPath(const char* path, bool activeOnly);
    void SendTransformMessage(const MessageIdentifier& message, MessageArgument& argument);

    // Appends a child under this transform while building a tree that has no storage yet (loading,
    // creation tools); the storage is built when the tree awakes.
    void AppendChildWithoutStorage(Transform* child);
    // Minimal detach for destruction: the subtree leaves its parent and the parent's storage.
    void RemoveFromParentForDestroy();

    // Serialized state and links, for the scene and game object code.
    TransformSceneNode& GetSceneRootNode() { return m_Side->sceneRootNode; }
    void SetSceneInternal(LudexScene* scene) { m_Side->scene = scene; }
    LudexScene* GetSceneInternal() const { return m_Side->scene; }
    TransformComList& GetChildrenInternal() { return m_Side->children; }
    void SetParentInternal(Transform* father) { m_Father = father; }
    void SetTransformAccessInternal(const TransformAccess& access) { m_TransformAccess = access; }
    const Vector3f& GetSerializedPosition() const { return m_Side->localPosition; }
    const Quaternionf& GetSerializedRotation() const { return m_Side->localRotation; }
    const Vector3f& GetSerializedScale() const { return m_Side->localScale; }
    void SetSerializedTRS(const Vector3f& p, const Quaternionf& r, const Vector3f& s)
    {
        m_Side->localPosition = p;
        m_Side->localRotation = r;
        m_Side->localScale = s;
    }

    static void InitializeClass();
    static void CleanupClass();
    static int32_t GetHasChangedSystemHandle();

    // Calls f with the runtime type index of every class whose filtered systems this transform's
    // entry gets: its own class, then its game object's components that are no transforms.
    template<class F>
    void ForEachInterestClass(F f) const;

private:
    struct SavedWorldPose;

    // The steps of SetParent, in order.
    bool CanSetParent(Transform* oldParent, Transform* newParent) const;
    void SaveWorldPose(SavedWorldPose& saved);
    int32_t RelinkToParent(Transform* oldParent, Transform* newParent, bool hasStorage);
    void ReparentWithoutStorage(Transform* oldParent, Transform* newParent, TransformHierarchy* oldHierarchy);
    uint32_t ReparentStorage(Transform* oldParent, Transform* newParent, TransformHierarchy& oldH, int32_t insertAfter);
    void MarkMovedAndRestoreWorldPose(const SavedWorldPose& saved, bool worldPositionStays);
    void DispatchReparentEvents(Transform* oldParent, Transform* newParent, uint32_t events);
    void NotifyParentChanged(Transform* oldParent, Transform* newParent, MessageArgument& noArgument);
    void UpdateSceneAfterReparent(Transform* oldParent, bool becomesRoot, LudexScene* oldScene);

    void MarkAndQueue(uint64_t selfMask, uint64_t descendantMask, bool queue);
    void StorePosition(TransformFloat4 position, uint64_t extra, uint64_t excluded, bool queue);
    void StoreRotation(const Quaternionf& rotation, uint64_t extra, bool queue);
    void StoreScale(TransformFloat4 scale, uint64_t extra, bool queue);

    // What the position writes and the renderer jobs do not read, in a block of its own: the object
    // takes a 112-byte slot of the small-block heap (208 with these fields in it), so a pass over
    // transforms made together streams less memory for the one line of each that it reads.
    struct SideData
    {
        explicit SideData(MemLabelId label) : children(label) {}

        // The serialized pose, the live one while the transform has no storage.
        Quaternionf localRotation{0.0f, 0.0f, 0.0f, 1.0f};
        Vector3f localPosition{0.0f, 0.0f, 0.0f};
        Vector3f localScale{1.0f, 1.0f, 1.0f};
        TransformComList children;
        TransformSceneNode sceneRootNode;
        LudexScene* scene = nullptr;
        // Made in the object's block (ProduceWithSideRoom): freed with it, not on its own.
        bool inObjectBlock = false;
    };
    Transform(MemLabelId label, ObjectCreationMode mode, SideData* side);

    // m_Father first puts the storage access on a 16-byte boundary: the setters' first read of an
    // object then never spans two cache lines.
    Transform* m_Father;
    TransformAccess m_TransformAccess;
    Renderer* m_SceneRenderer;
    SideData* m_Side;
};

Transform* FindTransformWithAbsolutePath(const char* path);
core::string CalculateTransformPath(const Transform& transform, const Transform* stop);
void AppendTransformPath(core::string& path, const char* name);

#include "Runtime/GameObjects/GameObject.h"

template<class F>
void Transform::ForEachInterestClass(F f) const
{
    f(GetRuntimeTypeIndex());
    if (!m_GameObject)
        return;
    const ClassDescriptor* transformType = TypeOf<Transform>();
    for (int i = 0; i < m_GameObject->GetComponentCount(); ++i)
    {
        const uint32_t typeIndex = uint32_t(m_GameObject->GetComponentTypeIndexAtIndex(i));
        if (typeIndex - transformType->runtimeTypeIndex >= transformType->descendantCount)
            f(typeIndex);
    }
}
