/*
 * Drives mesh colliders and the cooking beneath them: source meshes are cooked to bytes, turned
 * into PhysX meshes, and either kept in the mesh's collision data for colliders to share or cooked
 * by one collider for itself. Most collider tests set up an object, wake it, and then look at its
 * shape, its kit mesh or the captured log. Others feed the readers cut, altered or baked bytes, or
 * run ray and particle queries against the result. Kit meshes that a test creates directly are
 * released through the physics module.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/MeshCooking.h"
#include "Modules/Physics/PhysicsKitCallbacks.h"
#include "Modules/Physics/Public/PhysicsModule.h"
#include "Modules/Physics/Tests/PhysicsMeshFixtures.h"
#include "Modules/Physics/Tests/PhysicsTestSupport.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Testing/LogCapture.h"

using namespace PhysicsTests;

namespace
{
    class MeshColliderTest : public PhysicsMeshTest
    {
    protected:
        // Chooses the kind before the mesh is assigned and leaves waking to the caller, who can
        // still change the scale, body or trigger state first.
        MeshCollider& Collider(GameObject& go, Mesh& mesh, bool convex = false)
        {
            MeshCollider& collider = Add<MeshCollider>(go);
            collider.SetConvex(convex);
            collider.SetSharedMesh(&mesh);
            return collider;
        }
        // Dereferences the shape, so a test has to assert that there is one before calling this.
        static physx::PxMeshScale ShapeScale(const MeshCollider& collider)
        {
            return collider.GetShape()->getGeometry().scale;
        }
    };

    // Writes a byte array as the serializer stores it: a 4-byte count, the bytes, then zeros up to
    // a multiple of 4. Five bytes take 4 + 5 = 9 and are padded to 12.
    void AppendStoredArray(dynamic_array<uint8_t>& out, const dynamic_array<uint8_t>& bytes)
    {
        const uint32_t count = uint32_t(bytes.size());
        const uint8_t* countBytes = reinterpret_cast<const uint8_t*>(&count);
        out.insert(out.end(), countBytes, countBytes + 4);
        out.insert(out.end(), bytes.begin(), bytes.end());
        // Alignment is measured from the start of out, so out has to hold the stream from its very
        // beginning, not just a piece of it.
        while (out.size() % 4 != 0)
            out.push_back(0);
    }

    // A mesh's streamed form (empty stream path) with cooked bytes in its two baked collision arrays, as a
    // stored file may carry them. The writer leaves both empty: two zero counts before the last 20 bytes.
    dynamic_array<uint8_t> WithBakedCollisionMeshes(const dynamic_array<uint8_t>& written,
        const dynamic_array<uint8_t>& convex, const dynamic_array<uint8_t>& triangles)
    {
        constexpr size_t kTail = 20;  // the two metrics, the stream offset and size, the empty path
        dynamic_array<uint8_t> out(kMemTempAlloc);
        // Anything too short to hold both counts and the tail gives an empty result.
        if (written.size() < kTail + 8)
            return out;
        // For a written form of 128 bytes the counts start at 100 and the tail at 108. The two
        // counts are left out of the copy, because AppendStoredArray writes new ones.
        const size_t arrays = written.size() - kTail - 8;
        uint32_t counts[2] = {1, 1};
        std::memcpy(counts, written.data() + arrays, 8);
        // Guards the layout assumed above: if the fields after the arrays changed size, these
        // eight bytes would probably no longer be two zeros.
        EXPECT_EQ(0u, counts[0]);
        EXPECT_EQ(0u, counts[1]);
        out.insert(out.end(), written.begin(), written.begin() + arrays);
        AppendStoredArray(out, convex);
        AppendStoredArray(out, triangles);
        out.insert(out.end(), written.end() - kTail, written.end());
        return out;
    }
}

TEST(PhysicsMemoryStream, GrowsByAPageOrTwiceTheWriteAndReadsOnlyWhatIsThere)
{
    std::vector<uint8_t> payload(5000, 7);
    MemoryStream large(nullptr, 0, kMemTempAlloc);
    // 5000 bytes are more than a page, so the capacity becomes twice the write; the 10 bytes below
    // get a single page of 4096.
    EXPECT_EQ(5000u, large.write(payload.data(), 5000));
    EXPECT_EQ(10000u, large.GetCapacity());
    MemoryStream small(nullptr, 0, kMemTempAlloc);
    small.write(payload.data(), 10);
    EXPECT_EQ(4096u, small.GetCapacity());
    EXPECT_EQ(10u, small.GetWriteSize());

    // Reads stop at the end of what was written (an owning stream) or of the buffer.
    uint8_t out[32] = {};
    // 32 bytes are asked for and the capacity is 4096, yet only the 10 written ones come back; the
    // next read finds nothing left.
    EXPECT_EQ(10u, small.read(out, sizeof(out)));
    EXPECT_EQ(0u, small.read(out, sizeof(out)));
    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    MemoryStream reader(bytes, sizeof(bytes), kMemTempAlloc);
    EXPECT_EQ(4u, reader.read(out, 4));
    // Four of six bytes are gone, so the second read returns the remaining two and starts with the
    // 5.
    EXPECT_EQ(2u, reader.read(out, 4));
    EXPECT_EQ(5, out[0]);
    // A stream over a caller's const buffer only reads; a write to it stores nothing and reports 0
    // bytes.
    EXPECT_EQ(0u, reader.write(bytes, 1));
}

TEST_F(MeshColliderTest, DefaultCollidersOnUniformScalesShareOneKitMeshWithTheirScales)
{
    Mesh& mesh = BoxMesh(1.0f);
    GameObject& a = NewObject("a", nullptr, Vector3f(-5, 0, 0));
    GameObject& b = NewObject("b", nullptr, Vector3f(5, 0, 0));
    b.QueryTransform()->SetLocalScale(Vector3f(3, 3, 3));
    MeshCollider& first = Collider(a, mesh);
    MeshCollider& second = Collider(b, mesh);
    Wake(a);
    Wake(b);
    ASSERT_NE(nullptr, first.GetShape());
    ASSERT_NE(nullptr, second.GetShape());
    EXPECT_TRUE(first.UsesSharedKitMesh());
    EXPECT_EQ(first.GetKitMesh(), second.GetKitMesh());
    // Both colliders use the mesh that the source's collision data holds; the factor 3 is kept in
    // the shape's geometry, so one cooked mesh serves every uniform scale here.
    EXPECT_EQ(mesh.GetCollisionMeshData().PeekTriangleMesh(), first.GetKitMesh());
    EXPECT_FLOAT_EQ(3.0f, ShapeScale(second).scale.y);
    EXPECT_FLOAT_EQ(1.0f, ShapeScale(first).scale.x);

    // A mirrored convex collider cooks a hull of its own with the scale baked in.
    GameObject& mirrored = NewObject("mirrored", nullptr, Vector3f(0, 10, 0));
    mirrored.QueryTransform()->SetLocalScale(Vector3f(-2, 1, 1));
    MeshCollider& own = Collider(mirrored, mesh, true);
    Wake(mirrored);
    ASSERT_NE(nullptr, own.GetShape());
    EXPECT_FALSE(own.UsesSharedKitMesh());
    EXPECT_EQ(physx::PxGeometryType::eCONVEXMESH, own.GetShape()->getGeometryType());
    // The geometry's scale has to stay 1 when the vertices already contain the -2, or it would be
    // applied twice.
    EXPECT_FLOAT_EQ(1.0f, ShapeScale(own).scale.x);
    const physx::PxConvexMesh* hull = own.GetShape()->getGeometry().convexMesh;
    float widest = 0.0f;
    // The absolute value is used because the scale is negative: a corner at x = 1 ends up at -2.
    for (physx::PxU32 i = 0; i < hull->getNbVertices(); ++i)
        widest = std::max(widest, std::fabs(hull->getVertices()[i].x));
    EXPECT_FLOAT_EQ(2.0f, widest);  // the box's half width, doubled

    // A changed mesh makes the next collider cook its own copy.
    const Vector3f moved[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1},
        {-1, 1, 1}};
    mesh.SetVertices(moved, 8);
    EXPECT_TRUE(mesh.GetCollisionMeshData().IsChanged());
    GameObject& late = NewObject("late", nullptr, Vector3f(0, -10, 0));
    MeshCollider& third = Collider(late, mesh);
    Wake(late);
    ASSERT_NE(nullptr, third.GetShape());
    EXPECT_FALSE(third.UsesSharedKitMesh());
}

// A ray that hits a mesh collider names the source mesh's triangle; other shapes answer -1.
TEST_F(MeshColliderTest, RaycastHitsOnAMeshNameItsTriangle)
{
    GameObject& floor = NewObject("floor", nullptr, Vector3f(0, 0, 0));
    // The floor is two triangles, and the rays below come down on opposite sides of the edge
    // between them.
    Collider(floor, FloorMesh(5.0f));
    Wake(floor);
    const PhysicsQuery& query = Manager().GetPhysicsQuery();
    const struct
    {
        float x, z;
        int32_t triangle;
    } cases[] = {{3, -3, 0}, {-3, 3, 1}};
    for (const auto& c : cases)
    {
        RaycastHit hit;
        ASSERT_TRUE(query.Raycast(0, Ray(Vector3f(c.x, 10, c.z), Vector3f(0, -1, 0)), 100.0f, hit, ~0u, 0));
        // PhysX may reorder triangles while cooking, so the kit's own face number need not be the
        // source's; the hit has to carry the source index.
        EXPECT_EQ(c.triangle, hit.faceIndex) << c.x << ", " << c.z;
        dynamic_array<RaycastHit> all(kMemTempAlloc);
        // The query for all hits builds its results separately from the single one, so the
        // triangle is checked there too.
        query.RaycastAll(0, Ray(Vector3f(c.x, 10, c.z), Vector3f(0, -1, 0)), 100.0f, ~0u, 0, all);
        ASSERT_EQ(1u, all.size());
        EXPECT_EQ(c.triangle, all[0].faceIndex);
    }
}

TEST_F(MeshColliderTest, ConcaveTriggersAndNonKinematicBodiesAreRefused)
{
    Mesh& mesh = BoxMesh(1.0f);
    mesh.SetName("Cube");
    GameObject& go = NewObject("concave");
    MeshCollider& collider = Collider(go, mesh);
    Wake(go);
    {
        LogCapture log;
        // The refusal leaves the flag as it was, so the collider never becomes a concave trigger.
        collider.SetIsTrigger(true);
        EXPECT_TRUE(log.Contains("Triggers on concave MeshColliders are not supported"));
        EXPECT_FALSE(collider.GetIsTrigger());
    }
    // Order decides what is allowed: convex first, then trigger. On the way back the trigger has
    // to go first, as the refused SetConvex(false) in between shows.
    collider.SetConvex(true);
    collider.SetIsTrigger(true);
    {
        LogCapture log;
        collider.SetConvex(false);
        EXPECT_TRUE(log.Contains("Triggers on concave MeshColliders are not supported"));
        EXPECT_TRUE(collider.GetConvex());
    }
    collider.SetIsTrigger(false);
    collider.SetConvex(false);

    // Under a non-kinematic body: no shape and one error at the next step; kinematic gives it one.
    Rigidbody& body = Add<Rigidbody>(go);
    // Adding the body is enough to take the shape away; no step is needed for that, only for the
    // error.
    EXPECT_EQ(nullptr, collider.GetShape());
    {
        LogCapture log;
        Step();
        // The second step shows that the error is reported once per refusal and not on every step.
        Step();
        EXPECT_EQ(1u, log.CountOfType(LogType_Error));
        EXPECT_TRUE(log.Contains(
            "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported since "
            "Ludex 5.\nIf you want to use a non-convex mesh either make the Rigidbody kinematic "
            "or remove the Rigidbody component. Scene hierarchy path \"concave\", Mesh asset "
            "path \"\" Mesh name \"Cube\""));
    }
    body.SetIsKinematic(true);
    ASSERT_NE(nullptr, collider.GetShape());
    EXPECT_EQ(physx::PxGeometryType::eTRIANGLEMESH, collider.GetShape()->getGeometryType());
    // The rebuilt shape hangs on the body's actor, not on a static one of its own.
    EXPECT_EQ(body.GetActor(), collider.GetActor());
    body.SetIsKinematic(false);
    EXPECT_EQ(nullptr, collider.GetShape());

    // A refusal goes with the collider's shape when the collider is switched off before the step.
    GameObject& late = NewObject("late");
    Add<Rigidbody>(late);
    MeshCollider& refused = Collider(late, mesh);
    Wake(late);
    // The error waits for the next step, so disabling the collider in time withdraws it and
    // nothing is logged.
    refused.SetEnabled(false);
    {
        LogCapture log;
        Step();
        EXPECT_EQ(0u, log.CountOfType(LogType_Error));
    }
}

// A kinematic switch rebuilds only the concave colliders whose build found that body.
TEST_F(MeshColliderTest, AKinematicSwitchRebuildsOnlyTheBodysOwnConcaveColliders)
{
    Mesh& mesh = BoxMesh(1.0f);
    Mesh& locked = BoxMesh(1.0f);
    locked.SetIsReadable(false);
    GameObject& outer = NewObject("outer");
    Rigidbody& body = Add<Rigidbody>(outer);
    // The inner object has a body of its own, so its collider belongs to that one even though it
    // sits below the outer body.
    GameObject& inner = NewObject("inner", &outer);
    Add<Rigidbody>(inner);
    MeshCollider& nested = Collider(inner, mesh);
    GameObject& uncooked = NewObject("uncooked", &outer);
    // Set up by hand because the cooking options have to differ from the defaults before the mesh
    // arrives: this collider then needs to cook for itself, which an unreadable mesh does not
    // allow.
    MeshCollider& unreadable = Add<MeshCollider>(uncooked);
    unreadable.SetCookingOptions(0);
    unreadable.SetSharedMesh(&locked);
    GameObject& own = NewObject("own", &outer);
    MeshCollider& owned = Collider(own, mesh);
    {
        LogCapture log;
        Wake(outer);
        Step();
        EXPECT_TRUE(Mentions(log, "requires the mesh to be marked as readable"));
        EXPECT_TRUE(Mentions(log, "Non-convex MeshCollider with non-kinematic Rigidbody"));
    }
    EXPECT_EQ(nullptr, nested.GetShape());
    EXPECT_EQ(nullptr, unreadable.GetShape());
    EXPECT_EQ(nullptr, owned.GetShape());
    // Starts after the setup errors, so that only what the switch causes is counted.
    LogCapture log;
    body.SetIsKinematic(true);
    Step();
    // Trying the unreadable collider again would repeat its error, and rebuilding the nested one
    // would report its non-kinematic body. No errors means that neither was touched.
    EXPECT_EQ(0u, log.CountOfType(LogType_Error));
    ASSERT_NE(nullptr, owned.GetShape());
    EXPECT_EQ(body.GetActor(), owned.GetActor());
    EXPECT_EQ(nullptr, nested.GetShape());
    EXPECT_EQ(nullptr, unreadable.GetShape());
}

TEST_F(MeshColliderTest, MeshesWithoutTrianglesOrUnreadableForAScaleMakeNoShape)
{
    Mesh& empty = *Produce<Mesh>();
    Track(empty);
    const Vector3f points[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // Points without any triangles: there is nothing to cook, and that is not treated as an error,
    // so not a single message may appear.
    empty.SetVertices(points, 3);
    GameObject& a = NewObject("no triangles");
    MeshCollider& none = Collider(a, empty);
    {
        LogCapture log;
        Wake(a);
        EXPECT_EQ(0u, log.Count());
    }
    EXPECT_EQ(nullptr, none.GetShape());

    Mesh& locked = BoxMesh(1.0f);
    locked.SetIsReadable(false);
    GameObject& b = NewObject("skewed");
    b.QueryTransform()->SetLocalScale(Vector3f(1, 2, 1));
    GameObject& child = NewObject("child", &b);
    // A turn of 45 degrees about z (sin 22.5 = 0.3827) below a parent stretched in y skews the
    // child's axes. No scale along the child's own axes describes that, so the vertices would have
    // to be read and transformed.
    child.QueryTransform()->SetLocalRotation(Quaternionf(0, 0, 0.38268343f, 0.9238795f));
    MeshCollider& collider = Collider(child, locked);
    // Capturing starts before Wake, since the failed cooking is reported while the object wakes.
    LogCapture log;
    Wake(b);
    EXPECT_EQ(nullptr, collider.GetShape());
    EXPECT_TRUE(Mentions(log, "requires the mesh to be marked as readable"));
}

TEST_F(MeshColliderTest, ScaleChangesRecookOrKeepTheOldShape)
{
    Mesh& mesh = BoxMesh(1.0f);
    GameObject& go = NewObject("scaled");
    MeshCollider& collider = Collider(go, mesh, true);
    Wake(go);
    ASSERT_TRUE(collider.UsesSharedKitMesh());
    // Mirrored only after the shared hull is in use, so the collider has to move from the shared
    // mesh to one of its own.
    go.QueryTransform()->SetLocalScale(Vector3f(-1, 1, 1));
    // Transform changes reach the colliders here; without this call the shape checked below could
    // still be the old one.
    PhysicsManager::SyncTransforms();
    ASSERT_NE(nullptr, collider.GetShape());
    EXPECT_FALSE(collider.UsesSharedKitMesh());
    EXPECT_EQ(collider.GetKitMesh(), collider.GetShape()->getGeometry().convexMesh);

    // Destroying the mesh takes the shape with it.
    Object::DestroyObject(&mesh);
    EXPECT_EQ(nullptr, collider.GetShape());
}

TEST_F(PhysicsMeshTest, CookedBytesRoundTripAndDamagedBytesAreRefused)
{
    Mesh& mesh = BoxMesh(0.5f);
    for (bool convex : {true, false})
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(CookMeshToBytes(mesh, convex, bytes));
        // Both kinds come back as void*, so the cast and the release call have to follow the same
        // convex flag that the bytes were cooked with.
        void* kitMesh = CreateKitMeshFromBytes(convex, bytes.data(), uint32_t(bytes.size()));
        ASSERT_NE(nullptr, kitMesh);
        // The other kind's reader refuses them.
        LogCapture log;
        EXPECT_EQ(nullptr, CreateKitMeshFromBytes(!convex, bytes.data(), uint32_t(bytes.size())));
        if (convex)
        {
            EXPECT_EQ(8u, static_cast<physx::PxConvexMesh*>(kitMesh)->getNbVertices());
            GetPhysicsModule().ReleaseKitConvexMesh(kitMesh);
        }
        else
        {
            EXPECT_EQ(12u, static_cast<physx::PxTriangleMesh*>(kitMesh)->getNbTriangles());
            GetPhysicsModule().ReleaseKitTriangleMesh(kitMesh);
        }
    }

    // Every truncation, and an index past the points, is refused.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(CookMeshToBytes(mesh, false, bytes));
    LogCapture log;
    // Runs from 0 to one byte less than the whole, so each possible cut is tried, including no
    // data at all.
    for (size_t size = 0; size < bytes.size(); ++size)
    {
        EXPECT_EQ(nullptr, CreateKitMeshFromBytes(false, bytes.data(), uint32_t(size))) << size;
    }
    dynamic_array<uint8_t> badIndex = bytes;
    // The box has points 0 to 7, so 8 is the smallest index outside. It replaces the last four
    // bytes of the cooked triangles.
    const uint32_t outside = 8;
    std::memcpy(badIndex.data() + badIndex.size() - 4, &outside, 4);
    EXPECT_EQ(nullptr, CreateKitMeshFromBytes(false, badIndex.data(), uint32_t(badIndex.size())));
    dynamic_array<uint8_t> hugeCount = bytes;
    // A count far beyond what the data can hold has to be refused by comparing it with the bytes
    // present, before anything is allocated or read for it.
    const uint32_t count = 0x7FFFFFFF;
    std::memcpy(hugeCount.data() + 12, &count, 4);
    EXPECT_EQ(nullptr, CreateKitMeshFromBytes(false, hugeCount.data(), uint32_t(hugeCount.size())));
    EXPECT_GT(log.CountOfType(LogType_Error), 0u);
}

// A hull that cannot be cooked is logged by the kit's result, names the mesh and leaves no bytes.
TEST_F(PhysicsMeshTest, ConvexCookingFailuresAreLoggedByTheirResult)
{
    // All points of the floor lie in one plane, so no four of them span a volume. The second mesh
    // has only three points and fails with the general message instead.
    Mesh& flat = FloorMesh(1.0f);
    flat.SetName("Flat");
    Mesh& few = *Produce<Mesh>();
    Track(few);
    few.SetName("Few");
    const Vector3f points[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const int32_t triangle[3] = {0, 1, 2};
    few.SetVertices(points, 3);
    few.SetTriangles(triangle, 3);
    const struct
    {
        Mesh* mesh;
        const char* message;
    } cases[] = {
        {&flat,
            "Failed to create Convex Mesh from source mesh \"Flat\". Couldn't pick 4 vertices that don't form a "
            "single zero-area triangle."},
        {&few,
            "Failed to create Convex Mesh from source mesh \"Few\". An internal unspecified error has occured "
            "that could mean the Quickhull algorithm found the input mesh topologically challenging. "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        // Puts a byte in the output beforehand, to show that a failed cooking empties it and does
        // not leave older content to be taken for a result.
        bytes.push_back(1);
        LogCapture log;
        EXPECT_FALSE(CookMeshToBytes(*c.mesh, true, bytes));
        EXPECT_TRUE(bytes.empty());
        EXPECT_TRUE(log.Contains(c.message)) << log.ConsoleText();
        // The triangle form of the same mesh cooks.
        EXPECT_TRUE(CookMeshToBytes(*c.mesh, false, bytes));
    }
}

TEST_F(PhysicsMeshTest, MutatedCookedBytesNeverCrashTheReaders)
{
    Mesh& mesh = BoxMesh(0.5f);
    for (bool convex : {true, false})
    {
        dynamic_array<uint8_t> seed(kMemTempAlloc);
        ASSERT_TRUE(CookMeshToBytes(mesh, convex, seed));
        LogCapture log;
        // A simple generator with a fixed start, restarted for each kind, makes every run flip the
        // same bits.
        uint32_t state = 12345;
        for (int round = 0; round < 2000; ++round)
        {
            dynamic_array<uint8_t> bytes = seed;
            // One to four flips per round, each on a byte chosen from the upper bits of the state
            // and a bit chosen from the lowest three.
            for (int flips = 1 + round % 4; flips > 0; --flips)
            {
                state = state * 1664525u + 1013904223u;
                bytes[(state >> 8) % bytes.size()] ^= uint8_t(1u << (state % 8));
            }
            // The result is not checked, as a flip may or may not be noticed. The release calls
            // get the pointer in both cases, so they are handed null whenever the bytes were
            // refused.
            void* kitMesh = CreateKitMeshFromBytes(convex, bytes.data(), uint32_t(bytes.size()));
            if (convex)
                GetPhysicsModule().ReleaseKitConvexMesh(kitMesh);
            else
                GetPhysicsModule().ReleaseKitTriangleMesh(kitMesh);
        }
    }
}

TEST_F(MeshColliderTest, StoredCookedMeshesBecomeTheSharedMeshesAndBadOnesAreCookedAgain)
{
    Mesh& mesh = BoxMesh(1.0f);
    dynamic_array<uint8_t> triangles(kMemTempAlloc), convex(kMemTempAlloc);
    ASSERT_TRUE(CookMeshToBytes(mesh, false, triangles));
    ASSERT_TRUE(CookMeshToBytes(mesh, true, convex));
    CollisionMeshData& data = mesh.GetCollisionMeshData();
    // Takes the convex bytes first and the triangle bytes second; each fills its own shared mesh.
    data.LoadCooked(convex, triangles);
    EXPECT_NE(nullptr, data.PeekConvexMesh());
    EXPECT_NE(nullptr, data.PeekTriangleMesh());

    // Damaged bytes make no shared mesh; a collider then cooks it from the mesh.
    triangles[triangles.size() - 4] = 0xFF;
    convex.resize(convex.size() / 2);
    {
        LogCapture log;
        data.LoadCooked(convex, triangles);
        // One error for each kind. The meshes from the good load above are gone as well, so a
        // failed load does not leave the earlier ones in place.
        EXPECT_EQ(2u, log.CountOfType(LogType_Error));
    }
    EXPECT_EQ(nullptr, data.PeekTriangleMesh());
    EXPECT_EQ(nullptr, data.PeekConvexMesh());
    GameObject& go = NewObject("floor");
    MeshCollider& collider = Collider(go, mesh);
    Wake(go);
    ASSERT_NE(nullptr, collider.GetShape());
    // The collider's own cooking filled the empty shared slot, so later default colliders can use
    // it.
    EXPECT_EQ(data.PeekTriangleMesh(), collider.GetKitMesh());
}

// A mesh's written form never carries its cooked meshes: a copy read from it holds none until it cooks.
TEST_F(MeshColliderTest, AWrittenMeshLeavesItsBakedCollisionArraysEmpty)
{
    Mesh& mesh = BoxMesh(1.0f);
    dynamic_array<uint8_t> triangles(kMemTempAlloc), convex(kMemTempAlloc);
    ASSERT_TRUE(CookMeshToBytes(mesh, false, triangles));
    ASSERT_TRUE(CookMeshToBytes(mesh, true, convex));
    // The source has to hold cooked meshes when it is written, or empty arrays in the output would
    // prove nothing.
    mesh.GetCollisionMeshData().LoadCooked(convex, triangles);
    ASSERT_NE(nullptr, mesh.GetCollisionMeshData().PeekTriangleMesh());
    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteObjectToVector(mesh, written);
    // Called for the checks inside it, which expect both stored counts to be 0; the combined bytes
    // are not used.
    WithBakedCollisionMeshes(written, convex, triangles);

    Mesh& copy = BoxMesh(0.5f);
    ReadObjectFromVector(&copy, written);
    // Stored collision data is taken up on awakening, so the pointers are only meaningful after
    // this call.
    copy.AwakeFromLoad(0);
    EXPECT_EQ(8u, copy.GetVertexCount());
    EXPECT_EQ(nullptr, copy.GetCollisionMeshData().PeekTriangleMesh());
    EXPECT_EQ(nullptr, copy.GetCollisionMeshData().PeekConvexMesh());
}

TEST_F(PhysicsMeshTest, ExtractionWeldsUnlessAskedAndCookingOptionsAreRestored)
{
    Mesh& mesh = *Produce<Mesh>();
    Track(mesh);
    // Two triangles sharing an edge through duplicated vertices.
    const Vector3f points[6] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const int32_t indices[6] = {0, 1, 2, 3, 4, 5};
    mesh.SetVertices(points, 6);
    mesh.SetTriangles(indices, 6);
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    dynamic_array<int32_t> remap(kMemTempAlloc);
    ASSERT_TRUE(ExtractDataFromMesh(mesh, positions, triangles, remap, false));
    // Vertex 3 repeats vertex 1 and vertex 5 repeats vertex 2, which leaves 4 of the 6 positions.
    // The six indices stay, now pointing at the merged ones.
    EXPECT_EQ(4u, positions.size());
    EXPECT_EQ(6u, triangles.size());
    // remap leads from a source vertex to its merged position: source vertex 3 lies at (1, 0, 0),
    // which is already stored as 1.
    EXPECT_EQ(1, remap[3]);
    // The last argument switches welding off, so the duplicates stay.
    ASSERT_TRUE(ExtractDataFromMesh(mesh, positions, triangles, remap, true));
    EXPECT_EQ(6u, positions.size());

    mesh.SetIsReadable(false);
    {
        LogCapture log;
        EXPECT_FALSE(ExtractDataFromMesh(mesh, positions, triangles, remap, false));
        EXPECT_TRUE(log.Contains(
            "CollisionMeshData couldn't be created because the mesh has been marked as "
            "non-accessible. , Mesh asset path \"\" Mesh name \"\""));
    }
    {
        // A mesh owned by an object in a scene names the object's place first.
        GameObject& parent = NewObject("Ground");
        // The copy takes the source's empty name with " Instance" added, hence the leading space
        // in the expected message.
        Mesh& owned = *Mesh::InstantiateForOwner(&mesh, NewObject("Rock", &parent));
        Track(owned);
        owned.SetIsReadable(false);
        LogCapture log;
        EXPECT_FALSE(ExtractDataFromMesh(owned, positions, triangles, remap, false));
        EXPECT_TRUE(log.Contains(
            "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible. Scene "
            "hierarchy path \"Ground/Rock\", Mesh asset path \"\" Mesh name \" Instance\""));
    }
    mesh.SetIsReadable(true);

    physx::PxCooking* cooking = GetPhysicsKitObjects().cooking;
    // Copied by value: the cooking object outlives the call, so options meant for one build would
    // carry over to later ones if they were not put back.
    const physx::PxCookingParams before = cooking->getParams();
    void* kitMesh = BuildKitMeshWithOptions(mesh, false, kCookWeldColocatedVertices, Matrix4x4f::identity, 0);
    ASSERT_NE(nullptr, kitMesh);
    EXPECT_EQ(6u, static_cast<physx::PxTriangleMesh*>(kitMesh)->getNbVertices());
    GetPhysicsModule().ReleaseKitTriangleMesh(kitMesh);
    EXPECT_EQ(before.meshCookingHint, cooking->getParams().meshCookingHint);
    EXPECT_EQ(before.meshPreprocessParams, cooking->getParams().meshPreprocessParams);
}

TEST_F(MeshColliderTest, ALoadedConcaveTriggerOverAConvexShapeKeepsItsStoredConvexFlag)
{
    Mesh& mesh = BoxMesh(1.0f);
    GameObject& go = NewObject("loaded");
    MeshCollider& collider = Collider(go, mesh);
    // Calls the base class's setter directly to get past the refusal in MeshCollider; otherwise a
    // concave trigger could not be stored at all.
    collider.Collider::SetIsTrigger(true);
    const dynamic_array<uint8_t> bytes = Physics2DTests::WriteObject(collider);

    // The live shape turns convex; the stored state says concave trigger.
    Wake(go);
    collider.SetConvex(true);
    ASSERT_NE(nullptr, collider.GetShape());
    ASSERT_EQ(physx::PxGeometryType::eCONVEXMESH, collider.GetShape()->getGeometryType());
    // Reading changes the stored fields but not the existing shape, so until AwakeFromLoad the
    // flag says concave while the shape is still convex.
    Physics2DTests::ReadObject(collider, bytes);
    ASSERT_FALSE(collider.GetConvex());
    LogCapture log;
    collider.AwakeFromLoad(0);
    EXPECT_TRUE(log.Contains("Triggers on concave MeshColliders are not supported"));
    EXPECT_FALSE(collider.GetConvex()) << "a refused switch changes nothing";
}

TEST_F(MeshColliderTest, AStoredMeshKeepsItsCookedMeshesAndDamagedOnesAreLeftOut)
{
    Mesh& mesh = BoxMesh(1.0f);
    GameObject& go = NewObject("floor");
    Collider(go, mesh);
    Wake(go);
    ASSERT_NE(nullptr, mesh.GetCollisionMeshData().PeekTriangleMesh());
    dynamic_array<uint8_t> triangles(kMemTempAlloc);
    ASSERT_TRUE(CookMeshToBytes(mesh, false, triangles));
    // Written meshes carry no cooked data, so it is spliced in here. The empty convex array
    // becomes a count of 0 again, and no convex mesh may come out of it.
    const dynamic_array<uint8_t> bytes = WithBakedCollisionMeshes(Physics2DTests::WriteObject(mesh),
        dynamic_array<uint8_t>(kMemTempAlloc), triangles);

    Mesh& copy = *Produce<Mesh>();
    Track(copy);
    Physics2DTests::ReadObject(copy, bytes);
    copy.AwakeFromLoad(0);
    ASSERT_NE(nullptr, copy.GetCollisionMeshData().PeekTriangleMesh());
    EXPECT_EQ(nullptr, copy.GetCollisionMeshData().PeekConvexMesh());
    EXPECT_EQ(12u,
        static_cast<physx::PxTriangleMesh*>(copy.GetCollisionMeshData().PeekTriangleMesh())->getNbTriangles());

    // The same bytes with the cooked block's tag broken: the mesh loads, without a cooked mesh.
    dynamic_array<uint8_t> damaged = bytes;
    const uint32_t tag = 0x4D544D54;
    // Searches for the tag's four bytes in the order memory holds them, so the test does not
    // depend on the block's offset.
    const auto at = std::search(damaged.begin(), damaged.end(), reinterpret_cast<const uint8_t*>(&tag),
        reinterpret_cast<const uint8_t*>(&tag) + 4);
    // Has to stop the test here, because the next line writes through the iterator and may not do
    // so at the end.
    ASSERT_NE(damaged.end(), at);
    *at ^= 0xFF;
    Mesh& broken = *Produce<Mesh>();
    Track(broken);
    Physics2DTests::ReadObject(broken, damaged);
    // Capturing begins after the read, so the single error comes from awakening, where the cooked
    // block is turned into a kit mesh.
    LogCapture log;
    broken.AwakeFromLoad(0);
    EXPECT_EQ(nullptr, broken.GetCollisionMeshData().PeekTriangleMesh());
    EXPECT_EQ(8u, broken.GetVertexCount());
    EXPECT_EQ(1u, log.CountOfType(LogType_Error));
}

TEST_F(PhysicsMeshTest, TheManagersFastCookerHasItsFixedParametersAndNeedsAFoundation)
{
    const FastCooker* cooker = Manager().GetFastCooker();
    ASSERT_NE(nullptr, cooker);
    ASSERT_NE(nullptr, cooker->GetCooking());
    const physx::PxCookingParams params = cooker->GetCooking()->getParams();
    EXPECT_EQ(1u, params.targetPlatform);
    EXPECT_EQ(1u, params.meshCookingHint);
    EXPECT_EQ(2u, params.midphaseType);
    EXPECT_FLOAT_EQ(0.55f, params.meshSizePerformanceTradeOff);
    LogCapture log;
    // Constructing without a foundation logs the problem and leaves an object whose cooking
    // pointer is null, so callers have to check it.
    FastCooker none(nullptr);
    EXPECT_EQ(nullptr, none.GetCooking());
    EXPECT_TRUE(log.Contains("Could not initialize FastCooker because PxFoundation is null."));
}

// A particle whose sphere starts touching a floor (the kit answers distance 0) has no hit at all, even when a
// collider met earlier in the search lies further along its way.
// The collider's reset runs once it is on its game object, so it finds the filter's mesh there.
TEST_F(MeshColliderTest, AnAddedColliderTakesTheMeshOfItsObjectsFilter)
{
    GameObject& go = NewObject("filtered");
    Mesh& mesh = FloorMesh(2.0f);
    // The filter gets its mesh before the collider is added; the test never assigns one to the
    // collider itself.
    Add<MeshFilter>(go).SetSharedMesh(mesh.GetInstanceID());
    EXPECT_EQ(&mesh, Add<MeshCollider>(go).GetSharedMesh());
}

TEST_F(PhysicsMeshTest, AParticleStartingOnAShapeHasNoHit)
{
    // A cube of 1 m centred at y = -2, so its top is at -1.5, below the floor at 0.
    GameObject& crate = NewObject("crate", nullptr, Vector3f(0, -2, 0));
    AddBox(crate, Vector3f(1, 1, 1));
    Wake(crate);
    GameObject& floor = NewObject("floor", nullptr, Vector3f(0, 0, 0));
    Add<MeshCollider>(floor).SetSharedMesh(&FloorMesh(5.0f));
    Wake(floor);
    // Zeroed, so all coordinates not set below, z among them, are 0.
    ParticleQueryBlock block = {};
    for (int e = 0; e < 4; ++e)
    {
        block.index[e] = e;
        // Spreads the four particles over x = -3, -1, 1 and 3; equal start and end values mean
        // that they only move vertically.
        block.startX[e] = block.endX[e] = float(e) * 2.0f - 3.0f;
        block.radius[e] = 0.1f;
    }
    // 0.02 is less than the radius of 0.1, so this sphere already touches the floor when its path
    // begins.
    block.startY[0] = 0.02f;  // on the floor, the crate below it
    block.endY[0] = -3.0f;
    block.startY[1] = 1.0f;  // falls onto the floor
    block.endY[1] = -1.0f;
    // The last two particles do not move and stay far above everything, so they cannot hit.
    block.startY[2] = block.endY[2] = block.startY[3] = block.endY[3] = 3.0f;
    // Replaces the -3 from the loop: the crate reaches only from -0.5 to 0.5 in x, and the
    // particle has to pass over it for the crate to be a possible hit.
    block.startX[0] = block.endX[0] = 0.0f;
    const float steps[4] = {0.02f, 0.02f, 0.02f, 0.02f};
    ParticleCollisionSettings settings;
    settings.layerMask = -1;
    settings.maxCandidates = 8;
    dynamic_array<ParticleCollision> collisions(kMemTempAlloc);
    dynamic_array<ParticleForce> forces(kMemTempAlloc);
    GetRaycastInterface().ParticleWorldCollision(0, steps, &block, 1, settings, 4, collisions, forces);
    ASSERT_EQ(1u, collisions.size());
    EXPECT_EQ(1, collisions[0].particleIndex);
    // The position is the sphere's centre at contact: floor height 0 plus the radius 0.1.
    EXPECT_NEAR(0.1f, collisions[0].position.y, 2e-3f);
}
