// Meshes cooked into kit meshes: positions and triangles taken from a mesh (welded unless asked
// not to), the cooking options applied for one cook, and the kit's cooked bytes written to and read
// from memory streams.
#pragma once

#include <cstdint>

#include "Platform/PhysicsKit/PxKit.h"
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class Matrix4x4f;
class Mesh;

// Cooking option bits of mesh colliders; the default is all three.
enum MeshCookingOptions
{
    kCookForFasterSimulation = 2,
    kCookEnableMeshCleaning = 4,
    kCookWeldColocatedVertices = 8,
    kCookDefaultOptions = 14
};

// Transform flag of BuildKitMesh: the matrix mirrors (the triangles' winding is flipped).
const int32_t kCookMirroredTransform = 4;

// A byte stream over memory: owning (growing as written) or reading a caller's buffer.
class MemoryStream : public physx::PxOutputStream, public physx::PxInputStream
{
public:
    // Without a buffer, allocates size bytes and owns them; with one, reads its size bytes.
    MemoryStream(const uint8_t* buffer, uint32_t size, MemLabelId label);
    ~MemoryStream() override;
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    physx::PxU32 write(const void* data, physx::PxU32 count) override;
    // Copies what remains up to count bytes: of the buffer read, or of what was written.
    physx::PxU32 read(void* dest, physx::PxU32 count) override;

    const uint8_t* GetData() const { return m_Buffer; }
    uint32_t GetWriteSize() const { return m_WriteSize; }
    uint32_t GetCapacity() const { return m_Capacity; }

private:
    bool m_OwnsBuffer;
    MemLabelId m_Label;
    uint32_t m_ReadPosition;
    uint32_t m_WriteSize;
    uint32_t m_Capacity;
    uint8_t* m_Buffer;
};

// Positions and 32-bit triangle indices of every sub-mesh; unless skipWeld, coincident positions
// merged (remap: the kept position of each input vertex). False for a mesh without vertices, one
// whose vertices are not readable (logged) and one with an index outside its vertices (logged).
bool ExtractDataFromMesh(const Mesh& mesh, dynamic_array<Vector3f>& positions, dynamic_array<uint32_t>& indices,
    dynamic_array<int32_t>& remap, bool skipWeld);

// A PxConvexMesh or PxTriangleMesh (by convex), the matrix baked into the positions when
// transformFlags is not zero; null on failure, silently.
void* BuildKitMesh(const Mesh& mesh, bool convex, const Matrix4x4f& transform, int32_t transformFlags, bool skipWeld);
// The same with the cooking option bits applied for this cook.
void* BuildKitMeshWithOptions(const Mesh& mesh, bool convex, int32_t options, const Matrix4x4f& transform,
    int32_t transformFlags);
// The kit's cooked bytes into the stream; convex failures are logged by their result.
bool CookMeshIntoStream(const Mesh& mesh, bool convex, const Matrix4x4f& transform, int32_t transformFlags,
    physx::PxOutputStream& stream);
// The cooked bytes (target platform 0); emptied on failure.
bool CookMeshToBytes(const Mesh& mesh, bool convex, dynamic_array<uint8_t>& bytes);
// A kit mesh from cooked bytes; null when they hold none of the kind.
void* CreateKitMeshFromBytes(bool convex, const uint8_t* bytes, uint32_t size);
// A kit height field from its samples; null (with the kit's report) for a descriptor it refuses.
physx::PxHeightField* CreateKitHeightField(const physx::PxHeightFieldDesc& desc);

// A second cooking interface with fixed parameters, made with the kit foundation (and a warning
// without one).
class FastCooker
{
public:
    explicit FastCooker(physx::PxFoundation* foundation);
    ~FastCooker();
    FastCooker(const FastCooker&) = delete;
    FastCooker& operator=(const FastCooker&) = delete;
    physx::PxCooking* GetCooking() const { return m_Cooking; }
    static physx::PxCookingParams FixedParams();

private:
    physx::PxCooking* m_Cooking;
};
