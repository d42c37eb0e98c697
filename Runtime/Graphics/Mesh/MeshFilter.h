// The component that names its game object's mesh and keeps the object's mesh renderer on it.
#pragma once

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/Component.h"

class Mesh;

class MeshFilter : public Component
{
    LUDEX_DECLARE_OBJECT(MeshFilter, Component)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    MeshFilter(MemLabelId label, ObjectCreationMode mode);
    ~MeshFilter() override;

    static void InitializeClass();

    void AwakeFromLoad(int32_t awakeMode) override;
    // A renderer on a game object that goes away forgets the mesh (and the change is sent).
    void WillDestroyComponent() override;

    int32_t GetSharedMesh() const { return m_Mesh.GetInstanceID(); }
    // Stores the mesh, hands it to the game object's mesh renderer and sends "OnMeshFilterChanged".
    void SetSharedMesh(int32_t meshInstanceID);
    // The filter's own copy of its mesh (made on first call); the renderer's static batch slice stays.
    Mesh* GetInstantiatedMesh();
    void SetInstantiatedMesh(Mesh* mesh);
    void AssignMeshToRenderer();

private:
    void SendFilterChanged();

    PPtr<Mesh> m_Mesh;
};
