/*
 * Owns up to two cooked physics meshes, one convex and one of triangles, and hands them out as
 * shared pointers. They are either cooked on first request or created from stored bytes, and both
 * kinds go back through the physics module in Release. A separate flag records that the source
 * mesh changed after cooking.
 */
#include "Runtime/Graphics/Mesh/CollisionMeshData.h"

#include "Modules/Physics/Public/PhysicsModule.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
    const int32_t kDefaultCookingOptions = 14;
}

// Drops the pointers without releasing them, so meshes still held must go through Release first.
void CollisionMeshData::Init()
{
    m_Convex = nullptr;
    m_Triangles = nullptr;
    m_Changed = false;
}

void CollisionMeshData::Release()
{
    IPhysics& physics = GetPhysicsModule();
    if (m_Triangles)
        physics.ReleaseKitTriangleMesh(m_Triangles);
    if (m_Convex)
        physics.ReleaseKitConvexMesh(m_Convex);
    m_Triangles = nullptr;
    m_Convex = nullptr;
}

void CollisionMeshData::MarkChanged()
{
    // With nothing cooked yet there is nothing out of date. Release leaves the flag as it is; Init
    // and LoadCooked clear it.
    if (m_Convex || m_Triangles)
        m_Changed = true;
}

void* CollisionMeshData::GetSharedTriangleMesh(Mesh& mesh)
{
    if (!m_Triangles)
        m_Triangles = GetPhysicsModule().BuildKitMeshWithOptions(mesh, false, kDefaultCookingOptions,
            Matrix4x4f::identity, 0);
    return m_Triangles;
}

void* CollisionMeshData::GetSharedConvexMesh(Mesh& mesh)
{
    if (!m_Convex)
        m_Convex = GetPhysicsModule().BuildKitMeshWithOptions(mesh, true, kDefaultCookingOptions, Matrix4x4f::identity,
            0);
    return m_Convex;
}

void CollisionMeshData::Precook(Mesh& mesh)
{
    if ((mesh.GetMeshUsageFlags() & kPrecookTriangles) && !m_Triangles)
        GetSharedTriangleMesh(mesh);
    if ((mesh.GetMeshUsageFlags() & kPrecookConvex) && !m_Convex)
        GetSharedConvexMesh(mesh);
}

void CollisionMeshData::LoadCooked(const dynamic_array<uint8_t>& convex, const dynamic_array<uint8_t>& triangles)
{
    // The pointers are overwritten below, so the old meshes are released first.
    Release();
    m_Changed = false;
    IPhysics& physics = GetPhysicsModule();
    // Empty bytes leave the pointer null, and the getter then cooks on demand.
    if (!convex.empty())
        m_Convex = physics.CreateKitMeshFromBytes(true, convex);
    if (!triangles.empty())
        m_Triangles = physics.CreateKitMeshFromBytes(false, triangles);
}
