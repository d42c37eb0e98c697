// The cooked collision meshes of one mesh, shared by the colliders that use the mesh unscaled and
// with the default cooking options. Built on first use through the physics module; a change of the
// mesh's vertices or indices marks them changed (colliders then cook their own).
#pragma once

#include <cstdint>

#include "Runtime/Utilities/dynamic_array.h"

class Mesh;

class CollisionMeshData
{
public:
    // Mesh usage flags that ask for cooking at load.
    enum
    {
        kPrecookConvex = 0x8,
        kPrecookTriangles = 0x10
    };

    CollisionMeshData() = default;
    ~CollisionMeshData() { Release(); }
    CollisionMeshData(const CollisionMeshData&) = delete;
    CollisionMeshData& operator=(const CollisionMeshData&) = delete;

    void Init();
    // Releases the shared meshes through the physics module and forgets them.
    void Release();
    void MarkChanged();
    bool IsChanged() const { return m_Changed; }
    // The shared mesh, cooked once (a failure is tried again on the next call).
    void* GetSharedTriangleMesh(Mesh& mesh);
    void* GetSharedConvexMesh(Mesh& mesh);
    // Cooks what the mesh's usage flags ask for.
    void Precook(Mesh& mesh);
    // Takes stored cooked bytes as the shared meshes; bytes that hold no mesh are ignored.
    void LoadCooked(const dynamic_array<uint8_t>& convex, const dynamic_array<uint8_t>& triangles);
    void* PeekConvexMesh() const { return m_Convex; }
    void* PeekTriangleMesh() const { return m_Triangles; }

private:
    void* m_Convex = nullptr;
    void* m_Triangles = nullptr;
    bool m_Changed = false;
};
