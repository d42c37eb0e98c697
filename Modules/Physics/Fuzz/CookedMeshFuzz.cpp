// Arbitrary bytes read as a stored cooked mesh (the first byte's bit 0: convex), and a mesh that
// results put on a shape, its bounds asked and released again.
#include <cstddef>
#include <cstdint>

#include "Modules/Physics/MeshCooking.h"
#include "Modules/Physics/PhysicsKitCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Testing/FuzzEngineStart.h"
#include "Testing/FuzzSupport.h"

namespace
{
    // Drops the message without formatting it.
    int QuietCookedMeshFuzz(int, const char*, va_list)
    {
        return 0;
    }

    // Both the seeds and the fuzz entry call this; the function-local static makes the start run
    // once, whichever comes first. The modules are initialized after the core, the types and the
    // message handler.
    bool StartCookedMeshFuzz()
    {
        static const bool started = [] {
            fuzz_engine::StartCore();
            fuzz_engine::RegisterTypes();
            fuzz_engine::StartMessageHandler();
            InitializeModules();
            // Damaged input logs on most runs.
            SetConsoleHook(&QuietCookedMeshFuzz);
            return true;
        }();
        return started;
    }

    // The cooked bytes of a small box, as a hull and as triangles.
    std::vector<uint8_t> CookedBox(bool convex)
    {
        // Corners of a cube from -1 to 1: indices 0 to 3 go round the z = -1 face, 4 to 7 round z
        // = 1 in the same order.
        const physx::PxVec3 points[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, 1}, {1, -1, 1},
            {1, 1, 1}, {-1, 1, 1}};
        // Two triangles for each of the six faces, wound so that the right-hand normal points
        // outward: 0, 2, 1 gives -z.
        const uint32_t triangles[36] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 3, 7, 6, 3, 6, 2, 0, 4, 7,
            0, 7, 3, 1, 2, 6, 1, 6, 5};
        physx::PxCooking* cooking = GetPhysicsKitObjects().cooking;
        MemoryStream stream(nullptr, 0, kMemTempAlloc);
        // Without a cooker the seed is just its prefix byte.
        if (!cooking)
            return {};
        if (convex)
        {
            physx::PxConvexMeshDesc desc;
            desc.points.data = points;
            desc.points.count = 8;
            desc.points.stride = sizeof(physx::PxVec3);
            cooking->cookConvexMesh(desc, stream);
        }
        else
        {
            physx::PxTriangleMeshDesc desc;
            desc.points.data = points;
            desc.points.count = 8;
            desc.points.stride = sizeof(physx::PxVec3);
            desc.triangles.data = triangles;
            desc.triangles.count = 12;
            // Three 32-bit indices make one triangle, so 12 triangles use up the 36 entries.
            desc.triangles.stride = 3 * sizeof(uint32_t);
            cooking->cookTriangleMesh(desc, stream);
        }
        return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetWriteSize());
    }

    fuzz_support::Seeds CookedMeshFuzzSeeds()
    {
        // The cooker belongs to the physics kit, so the engine has to be up before the boxes are
        // cooked.
        StartCookedMeshFuzz();
        return {fuzz_support::Prefixed(1, CookedBox(true)), fuzz_support::Prefixed(0, CookedBox(false))};
    }
}

LUDEX_FUZZ_SEEDS(CookedMeshFuzzSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = StartCookedMeshFuzz();
    (void)started;
    physx::PxPhysics* physics = GetPhysicsKit();
    if (size == 0 || !physics)
        return 0;
    // The mesh comes back as an untyped pointer, so this one flag must decide the reader, the
    // geometry cast and the release cast alike.
    const bool convex = (data[0] & 1) != 0;
    // An input of one byte reaches the reader as an empty buffer.
    void* mesh = CreateKitMeshFromBytes(convex, data + 1, uint32_t(size - 1));
    if (!mesh)
        return 0;
    physx::PxGeometry geometry;
    if (convex)
        geometry = physx::PxConvexMeshGeometry(static_cast<physx::PxConvexMesh*>(mesh));
    else
        geometry = physx::PxTriangleMeshGeometry(static_cast<physx::PxTriangleMesh*>(mesh));
    physx::PxMaterial* material = nullptr;
    // Asks for one material at most; if the kit has none, the pointer stays null and the shape
    // step is skipped.
    physics->getMaterials(&material, 1);
    if (material)
        if (physx::PxShape* shape = physics->createShape(geometry, *material, true))
        {
            (void)physx::PxGeometryQuery::getWorldBounds(shape->getGeometry(), physx::PxTransform(), 1.0f);
            shape->release();
        }
    // Reached with or without a shape, so a mesh that was read does not pile up over the runs.
    if (convex)
        static_cast<physx::PxConvexMesh*>(mesh)->release();
    else
        static_cast<physx::PxTriangleMesh*>(mesh)->release();
    return 0;
}
