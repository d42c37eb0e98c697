// A collider made from a mesh: a convex hull, or for static and kinematic use the triangles
// themselves. Unscaled or uniformly scaled objects with the default cooking options share the
// mesh's cooked mesh; other cases cook their own with the scale baked in.
#pragma once

#include "Modules/Physics/Collider.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Mesh/Mesh.h"

class Matrix3x3f;

class MeshCollider : public Collider
{
    LUDEX_DECLARE_OBJECT(MeshCollider, Collider)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    MeshCollider(MemLabelId label, ObjectCreationMode mode);
    ~MeshCollider() override;
    static void InitializeClass();

    void Reset() override;
    void AwakeFromLoad(int32_t awakeMode) override;
    void WillDestroyComponent() override;
    bool GetGeometry(const Vector3f& scale, physx::PxGeometry& geometry, Vector3f& center,
        physx::PxQuat& rotation) const override;
    void SetIsTrigger(bool value) override;
    void TransformChanged(bool poseChanged, bool scaleChanged, int flags) override;

    bool GetConvex() const { return m_Convex; }
    void SetConvex(bool convex);
    Mesh* GetSharedMesh() const { return m_Mesh; }
    // Rebuilds when the mesh differs from the one the shape was built from, or that one changed.
    void SetSharedMesh(Mesh* mesh);
    int32_t GetCookingOptions() const { return m_CookingOptions; }
    void SetCookingOptions(int32_t options) { m_CookingOptions = options; }
    // Whether the shape's kit mesh is the mesh's shared one; the kit mesh the shape uses.
    bool UsesSharedKitMesh() const { return m_SharedKitMesh; }
    void* GetKitMesh() const { return m_KitMesh; }
    void MarkDirty() { m_Dirty = true; }
    // The body (instance ID, 0 for none) a non-convex build last found; a kinematic switch of that
    // body rebuilds the collider.
    int32_t GetConcaveBody() const { return m_ConcaveBody; }
    void ReleaseShape() override;

protected:
    void CreateShape(const Rigidbody* excluded) override;

private:
    // The kit mesh for the current mesh, options and scale (and the scale to apply to it).
    void* GetCookedMesh(Vector3f& scale, bool& shared);
    bool NeedsBakedScale(const Matrix3x3f& worldScale, uint32_t transformType) const;
    void CreateWithKitMesh(const Rigidbody* excluded);
    void ScaleChanged();
    // Forgets the kit mesh; an own one is released.
    void DropKitMesh();
    // Unlinks the refusals queued for the next step's log.
    void DropPendingMessages();

    bool m_Convex;
    bool m_SharedKitMesh;
    PPtr<Mesh> m_Mesh;
    int32_t m_AppliedMesh;
    MeshUserNode m_MeshUser;
    int32_t m_ConcaveBody;
    bool m_Dirty;
    int32_t m_CookingOptions;
    void* m_KitMesh;
    Vector3f m_KitScale;
};
