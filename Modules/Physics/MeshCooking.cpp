/*
 * Takes positions and triangle indices from a mesh, bakes a matrix into them when asked, and hands
 * them to the physics kit's cooking interface. One path puts the result straight into the kit as a
 * mesh; the other writes cooked bytes to a stream, from which a kit mesh can be made later. Both
 * share the same extraction and descriptor helpers. The cooking interface is shared too, so
 * functions that change its parameters do so under a scoped object that puts the earlier ones
 * back. Null or false means that the kit, the mesh data or the cook itself failed.
 */
#include "Modules/Physics/MeshCooking.h"

#include <cstring>

#include "Modules/Physics/PhysicsKitCallbacks.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/Component.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Geometry/WeldVertices.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // Smallest growth step of an owning stream, in bytes, so that a run of small writes doesn't
    // reallocate each time.
    const uint32_t kStreamGrowth = 4096;

    // Can be null, so each caller checks the result before using it.
    physx::PxCooking* KitCooking()
    {
        return GetPhysicsKitObjects().cooking;
    }

    // The parameters of one cook, set back when the cook is done.
    class ScopedCookingParams
    {
    public:
        // The parameters are copied here, before the caller changes them; the cooking interface
        // must outlive this object, which keeps a reference to it.
        explicit ScopedCookingParams(physx::PxCooking& cooking) : m_Cooking(cooking), m_Saved(cooking.getParams()) {}
        ~ScopedCookingParams() { m_Cooking.setParams(m_Saved); }
        ScopedCookingParams(const ScopedCookingParams&) = delete;
        ScopedCookingParams& operator=(const ScopedCookingParams&) = delete;
        physx::PxCookingParams Current() const { return m_Saved; }

    private:
        physx::PxCooking& m_Cooking;
        physx::PxCookingParams m_Saved;
    };

    // Starts from the given base so that parameters without an option bit keep their values. The
    // kit's flag disables cleaning, so the cleaning bit works inverted: options 14 contain 4 and
    // clear the flag, options 8 do not and set it. Options 14 also contain 2, which picks the
    // simulation hint.
    void ApplyCookingOptions(physx::PxCooking& cooking, const physx::PxCookingParams& base, int32_t options)
    {
        physx::PxCookingParams params = base;
        params.meshCookingHint = (options & kCookForFasterSimulation)
            ? physx::PxMeshCookingHint::eSIM_PERFORMANCE
            : physx::PxMeshCookingHint::eCOOKING_PERFORMANCE;
        if (options & kCookEnableMeshCleaning)
            params.meshPreprocessParams &= ~physx::PxU32(physx::PxMeshPreprocessingFlag::eDISABLE_CLEAN_MESH);
        else
            params.meshPreprocessParams |= physx::PxMeshPreprocessingFlag::eDISABLE_CLEAN_MESH;
        cooking.setParams(params);
    }

    // "Scene hierarchy path "<owner's path>", Mesh asset path "" Mesh name "<name>"" (the first piece
    // empty when the mesh has no owner in a scene).
    core::string DescribeMeshForLog(const Mesh& mesh)
    {
        core::string text = GetHierarchyPathForLog(PPtr<Object>::FromInstanceID(mesh.GetOwner()));
        text += ", Mesh asset path \"\" Mesh name \"";
        text += mesh.GetName();
        text += "\"";
        return text;
    }

    // Owns the arrays that the kit descriptors point into, so it has to stay alive until the cook
    // has returned.
    struct ExtractedMesh
    {
        dynamic_array<Vector3f> positions{kMemTempAlloc};
        dynamic_array<uint32_t> indices{kMemTempAlloc};
        dynamic_array<int32_t> remap{kMemTempAlloc};
    };

    // The matrix counts only when transformFlags is not zero; with 0 it is ignored, even if it
    // isn't the identity. Welding comes first, so coincident vertices are found in the mesh's own
    // space, before any scale is applied.
    bool ExtractTransformed(const Mesh& mesh, const Matrix4x4f& transform, int32_t transformFlags, bool skipWeld,
        ExtractedMesh& out)
    {
        if (!ExtractDataFromMesh(mesh, out.positions, out.indices, out.remap, skipWeld))
            return false;
        if (transformFlags != 0)
            for (Vector3f& p : out.positions)
                p = transform.MultiplyPoint3(p);
        return true;
    }

    // Passes points only: eCOMPUTE_CONVEX makes the kit work out the hull itself, so the mesh's
    // triangles play no part. The descriptor borrows the positions and does not copy them.
    physx::PxConvexMeshDesc ConvexDesc(const ExtractedMesh& mesh)
    {
        physx::PxConvexMeshDesc desc;
        desc.points.count = physx::PxU32(mesh.positions.size());
        desc.points.stride = sizeof(Vector3f);
        desc.points.data = mesh.positions.data();
        desc.flags = physx::PxConvexFlag::eCOMPUTE_CONVEX;
        desc.vertexLimit = 255;
        desc.quantizedCount = 255;
        return desc;
    }

    // Three indices make one triangle, so 36 indices give a count of 12 with a stride of 12 bytes.
    // Indices are 32-bit, the kit's reading when no 16-bit flag is set. A matrix that mirrors
    // turns triangles inside out, which eFLIPNORMALS undoes; other transform flags leave the
    // winding alone.
    physx::PxTriangleMeshDesc TriangleDesc(const ExtractedMesh& mesh, int32_t transformFlags)
    {
        physx::PxTriangleMeshDesc desc;
        desc.points.count = physx::PxU32(mesh.positions.size());
        desc.points.stride = sizeof(Vector3f);
        desc.points.data = mesh.positions.data();
        desc.triangles.count = physx::PxU32(mesh.indices.size() / 3);
        desc.triangles.stride = 3 * sizeof(uint32_t);
        desc.triangles.data = mesh.indices.data();
        desc.flags = (transformFlags & kCookMirroredTransform) ? physx::PxMeshFlag::eFLIPNORMALS : 0;
        return desc;
    }

    // Turns the kit's result code into a readable reason. A code without its own case, including
    // eSUCCESS left over from a cook that failed without setting one, gets the general text.
    void LogConvexFailure(const Mesh& mesh, physx::PxConvexMeshCookingResult::Enum result)
    {
        const char* reason;
        switch (result)
        {
            case physx::PxConvexMeshCookingResult::eZERO_AREA_TEST_FAILED:
                reason = "Couldn't pick 4 vertices that don't form a single zero-area triangle.";
                break;
            case physx::PxConvexMeshCookingResult::ePOLYGONS_LIMIT_REACHED:
                reason = "Reached the maximum polygons limit (256). Consider simplifying your mesh.";
                break;
            case physx::PxConvexMeshCookingResult::eFAILURE:
                reason = "An internal unspecified error has occured that could mean the Quickhull algorithm found "
                         "the input mesh topologically challenging. ";
                break;
            default: reason = "Unexpected error happened."; break;
        }
        LogFormattedWithMode(kLogModeError, "Modules/Physics/NxMeshCreation", __LINE__, mesh.GetInstanceID(),
            "Failed to create Convex Mesh from source mesh \"%s\". %s", mesh.GetName(), reason);
    }
}

MemoryStream::MemoryStream(const uint8_t* buffer, uint32_t size, MemLabelId label)
    : m_OwnsBuffer(buffer == nullptr)
    , m_Label(label)
    , m_ReadPosition(0)
    , m_WriteSize(0)
    , m_Capacity(size)
    , m_Buffer(const_cast<uint8_t*>(buffer))
{
    // A size of 0 still allocates one byte, so the buffer is a real block, while the capacity
    // stays 0 and the first write grows it.
    if (m_OwnsBuffer)
        m_Buffer = static_cast<uint8_t*>(LUDEX_MALLOC_ALIGNED(label, size == 0 ? 1 : size, 16));
}

MemoryStream::~MemoryStream()
{
    // A caller's buffer is left alone; it belongs to the caller.
    if (m_OwnsBuffer)
        LUDEX_FREE(m_Label, m_Buffer);
}

physx::PxU32 MemoryStream::write(const void* data, physx::PxU32 count)
{
    // Only an owning stream grows; one over a caller's buffer is only read.
    if (!m_OwnsBuffer)
        return 0;
    // The sum is taken in 64 bits so that it can't wrap. Reaching the capacity exactly also grows
    // the block, so a little room is left after every write.
    if (uint64_t(m_WriteSize) + count >= m_Capacity)
    {
        // Growth depends on the write, not on the current size. From capacity 0, a write of 10
        // bytes gives 4096; a further write of 5000 needs 5010 and gives 4096 + 10000 = 14096.
        const uint32_t capacity = m_Capacity + (count <= kStreamGrowth ? kStreamGrowth : 2 * count);
        uint8_t* grown = static_cast<uint8_t*>(LUDEX_MALLOC_ALIGNED(m_Label, capacity, 16));
        if (m_WriteSize)
            std::memcpy(grown, m_Buffer, m_WriteSize);
        // Freed only after the written bytes have been copied over. Pointers taken from GetData
        // before this are no longer valid.
        LUDEX_FREE(m_Label, m_Buffer);
        m_Buffer = grown;
        m_Capacity = capacity;
    }
    if (count)
        std::memcpy(m_Buffer + m_WriteSize, data, count);
    m_WriteSize += count;
    return count;
}

physx::PxU32 MemoryStream::read(void* dest, physx::PxU32 count)
{
    // An owning stream holds only what was written; the rest of its block is unset.
    const uint32_t end = m_OwnsBuffer ? m_WriteSize : m_Capacity;
    // A short read is not an error: with 10 bytes written and 8 already read, a request for 4
    // copies 2 and returns 2, and the next returns 0.
    const uint32_t left = end > m_ReadPosition ? end - m_ReadPosition : 0;
    const uint32_t copied = count < left ? count : left;
    if (copied)
        std::memcpy(dest, m_Buffer + m_ReadPosition, copied);
    m_ReadPosition += copied;
    return copied;
}

bool ExtractDataFromMesh(const Mesh& mesh, dynamic_array<Vector3f>& positions, dynamic_array<uint32_t>& indices,
    dynamic_array<int32_t>& remap, bool skipWeld)
{
    // An empty mesh fails without a log entry, unlike the two failures below.
    if (mesh.GetVertexCount() == 0)
        return false;
    if (!mesh.GetIsReadable())
    {
        LogFormattedWithMode(kLogModeError, "Modules/Physics/ExtractDataFromMesh", __LINE__, mesh.GetInstanceID(),
            "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible. %s",
            DescribeMeshForLog(mesh).c_str());
        return false;
    }
    // Works on copies, since welding and baking a matrix change the positions and the mesh itself
    // must stay as it is.
    const dynamic_array<Vector3f> stored = mesh.GetPositions();
    positions.assign(stored.begin(), stored.end());
    indices.clear();
    for (uint32_t subMesh = 0; subMesh < mesh.GetSubMeshCount(); ++subMesh)
        mesh.AppendTriangles(indices, subMesh, true);
    // Checked before welding and cooking, which both use the indices to reach into the positions.
    // With 8 vertices, index 7 passes and 8 is refused. On this failure the output arrays are
    // already filled, so callers must go by the return value.
    const uint32_t vertexCount = uint32_t(positions.size());
    for (uint32_t index : indices)
        if (index >= vertexCount)
        {
            LogFormattedWithMode(kLogModeError, "Modules/Physics/ExtractDataFromMesh", __LINE__, mesh.GetInstanceID(),
                "Mesh \"%s\" has a triangle index (%u) outside its %u vertices.", mesh.GetName(), index, vertexCount);
            return false;
        }
    // Cleared even when welding is skipped, so an empty remap means that no vertices were merged.
    remap.clear();
    if (!skipWeld)
        WeldVertices(positions, indices, remap);
    return true;
}

// The result is a bare pointer to the kit's type, so the caller must cast it back to exactly the
// type chosen by convex. The insertion callback places the mesh in the kit directly, without a
// round trip through cooked bytes.
void* BuildKitMesh(const Mesh& mesh, bool convex, const Matrix4x4f& transform, int32_t transformFlags, bool skipWeld)
{
    physx::PxCooking* cooking = KitCooking();
    physx::PxPhysics* physics = GetPhysicsKit();
    ExtractedMesh data;
    if (!cooking || !physics || !ExtractTransformed(mesh, transform, transformFlags, skipWeld, data))
        return nullptr;
    if (convex)
        return cooking->createConvexMesh(ConvexDesc(data), physics->getPhysicsInsertionCallback());
    // Only triangle meshes need indices; a hull can be built from vertices alone, so this check
    // comes after the convex branch.
    if (data.indices.empty())
        return nullptr;
    return cooking->createTriangleMesh(TriangleDesc(data, transformFlags), physics->getPhysicsInsertionCallback());
}

void* BuildKitMeshWithOptions(const Mesh& mesh, bool convex, int32_t options, const Matrix4x4f& transform,
    int32_t transformFlags)
{
    physx::PxCooking* cooking = KitCooking();
    if (!cooking)
        return nullptr;
    // Restores the shared parameters on every return below, after the mesh has been built with the
    // changed ones.
    ScopedCookingParams saved(*cooking);
    ApplyCookingOptions(*cooking, saved.Current(), options);
    return BuildKitMesh(mesh, convex, transform, transformFlags, (options & kCookWeldColocatedVertices) != 0);
}

bool CookMeshIntoStream(const Mesh& mesh, bool convex, const Matrix4x4f& transform, int32_t transformFlags,
    physx::PxOutputStream& stream)
{
    physx::PxCooking* cooking = KitCooking();
    ExtractedMesh data;
    // Extraction here always welds, whatever cooking options a collider has.
    if (!cooking || !ExtractTransformed(mesh, transform, transformFlags, false, data))
        return false;
    if (!convex)
        return !data.indices.empty() && cooking->cookTriangleMesh(TriangleDesc(data, transformFlags), stream);
    // Starts as a defined value because the kit may fail before it sets a result.
    physx::PxConvexMeshCookingResult::Enum result = physx::PxConvexMeshCookingResult::eSUCCESS;
    if (cooking->cookConvexMesh(ConvexDesc(data), stream, &result))
        return true;
    LogConvexFailure(mesh, result);
    return false;
}

bool CookMeshToBytes(const Mesh& mesh, bool convex, dynamic_array<uint8_t>& bytes)
{
    physx::PxCooking* cooking = KitCooking();
    bool cooked = false;
    if (cooking)
    {
        ScopedCookingParams saved(*cooking);
        physx::PxCookingParams params = saved.Current();
        // Bytes are cooked for a fixed platform value, whatever the shared interface is set to;
        // the scoped object restores that setting.
        params.targetPlatform = 0;
        cooking->setParams(params);
        MemoryStream stream(nullptr, 0, kMemTempAlloc);
        cooked = CookMeshIntoStream(mesh, convex, Matrix4x4f::identity, 0, stream);
        // Copied while the stream is alive, as its destructor frees the block.
        if (cooked)
            bytes.assign(stream.GetData(), stream.GetData() + stream.GetWriteSize());
    }
    if (!cooked)
    {
        // Drops the earlier content and its memory, so a failed cook can't leave old bytes that
        // look current.
        bytes.clear();
        bytes.shrink_to_fit();
    }
    return cooked;
}

// The stream reads the caller's bytes in place, so they must stay valid during the call. The
// convex flag must match the one used when cooking.
void* CreateKitMeshFromBytes(bool convex, const uint8_t* bytes, uint32_t size)
{
    physx::PxPhysics* physics = GetPhysicsKit();
    if (!physics || !bytes || size == 0)
        return nullptr;
    MemoryStream stream(bytes, size, kMemTempAlloc);
    if (convex)
        return physics->createConvexMesh(stream);
    return physics->createTriangleMesh(stream);
}

physx::PxHeightField* CreateKitHeightField(const physx::PxHeightFieldDesc& desc)
{
    physx::PxCooking* cooking = KitCooking();
    physx::PxPhysics* physics = GetPhysicsKit();
    if (!cooking || !physics)
        return nullptr;
    return cooking->createHeightField(desc, physics->getPhysicsInsertionCallback());
}

// Sets the fields one by one, so the result does not depend on the parameters of the shared
// cooking interface. The scale given to the constructor is overwritten further down.
physx::PxCookingParams FastCooker::FixedParams()
{
    physx::PxCookingParams params{physx::PxTolerancesScale()};
    params.targetPlatform = 1;
    params.skinWidth = 0.025f;
    params.areaTestEpsilon = 0.06f;
    params.planeTolerance = 0.0007f;
    params.convexMeshCookingType = 1;
    params.suppressTriangleMeshRemapTable = false;
    params.buildTriangleAdjacencies = false;
    params.buildGPUData = false;
    params.scale.length = 1.0f;
    params.scale.mass = 1000.0f;
    params.scale.speed = 10.0f;
    params.meshPreprocessParams = 0;
    params.meshCookingHint = physx::PxMeshCookingHint::eCOOKING_PERFORMANCE;
    params.meshSizePerformanceTradeOff = 0.55f;
    params.meshWeldTolerance = 0.0f;
    params.midphaseType = 2;
    params.gaussMapLimit = 32;
    return params;
}

FastCooker::FastCooker(physx::PxFoundation* foundation) : m_Cooking(nullptr)
{
    // Without a foundation the object still exists, but GetCooking returns null and the destructor
    // has nothing to release.
    if (!foundation)
    {
        LogFormattedWithMode(kLogModeScriptingWarning, "Modules/Physics/FastCooker", __LINE__, 0,
            "Could not initialize FastCooker because PxFoundation is null.");
        return;
    }
    m_Cooking = physx::PxCreateCooking(0x3040200, *foundation, FixedParams());
}

FastCooker::~FastCooker()
{
    if (m_Cooking)
        m_Cooking->release();
}
