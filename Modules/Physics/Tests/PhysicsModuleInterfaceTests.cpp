/*
 * Drives the physics module through the interface that GetPhysicsModule returns and compares the
 * answers with values worked out by hand. The tests build their own objects or kit data, make the
 * calls, and check what comes back through out parameters, a filled list or a collector callback.
 * Expected sizes and reaches follow from the numbers set in the same test, so a changed scale,
 * radius or position must be carried into them.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/PhysicsModuleImpl.h"
#include "Modules/Physics/Tests/PhysicsMeshFixtures.h"

using namespace PhysicsTests;

namespace
{
    // Compares per component with a strict tolerance of 1e-4. A NaN on either side makes its
    // comparison false, so the vectors then count as different.
    bool Near(const Vector3f& a, const Vector3f& b)
    {
        return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
    }
}

TEST_F(PhysicsMeshTest, DescribeColliderGivesKindsSizesAndPoses)
{
    IPhysics& physics = GetPhysicsModule();
    PhysicsColliderDescription d;
    EXPECT_FALSE(physics.DescribeCollider(nullptr, d));

    GameObject& ball = NewObject("ball", nullptr, Vector3f(1, 2, 3));
    ball.QueryTransform()->SetLocalScale(Vector3f(1, 2, 1));
    SphereCollider& sphere = AddSphere(ball, -1.0f);
    ASSERT_TRUE(physics.DescribeCollider(&sphere, d));
    EXPECT_EQ(2, d.kind);
    // The radius counts by its magnitude and grows with the largest scale axis: 2 x |-1| x 2 = 4,
    // the same on each axis.
    EXPECT_TRUE(Near(Vector3f(4, 4, 4), d.size));
    EXPECT_TRUE(Near(Vector3f(1, 2, 3), d.position));
    // No smallest radius here (the kit's shape has one).
    sphere.SetRadius(0.0f);
    ASSERT_TRUE(physics.DescribeCollider(&sphere, d));
    EXPECT_EQ(Vector3f(0, 0, 0), d.size);

    GameObject& pill = NewObject("pill");
    // A turn of 45 degrees about y: sin 22.5 = 0.3827 and cos 22.5 = 0.9239.
    pill.QueryTransform()->SetLocalRotation(Quaternionf(0, 0.38268343f, 0, 0.9238795f));
    CapsuleCollider& capsule = Add<CapsuleCollider>(pill);
    capsule.SetDirection(1);
    capsule.SetRadius(0.5f);
    capsule.SetHeight(3.0f);
    ASSERT_TRUE(physics.DescribeCollider(&capsule, d));
    EXPECT_EQ(3, d.kind);
    // Radius 0.5 gives 1 across, and direction 1 puts the height of 3 on y.
    EXPECT_TRUE(Near(Vector3f(1, 3, 1), d.size));
    EXPECT_NEAR(0.38268343f, d.rotation.y, 1e-5f);
    EXPECT_NEAR(0.9238795f, d.rotation.w, 1e-5f);

    GameObject& floor = NewObject("floor");
    floor.QueryTransform()->SetLocalScale(Vector3f(2, 3, 4));
    MeshCollider& mesh = Add<MeshCollider>(floor);
    EXPECT_FALSE(physics.DescribeCollider(&mesh, d)) << "no mesh yet";
    Mesh& shape = FloorMesh(1.0f);
    mesh.SetSharedMesh(&shape);
    ASSERT_TRUE(physics.DescribeCollider(&mesh, d));
    EXPECT_EQ(0, d.kind);
    EXPECT_EQ(&shape, d.mesh);
    // A mesh reports the scale as its size, not its extent: the floor spans 2 x 0 x 2 before
    // scaling, yet (2, 3, 4) comes back.
    EXPECT_TRUE(Near(Vector3f(2, 3, 4), d.size));
    EXPECT_EQ(&shape, physics.GetMeshColliderMesh(mesh));
    physics.SetCapsuleHeight(capsule, 5.0f);
    EXPECT_FLOAT_EQ(5.0f, capsule.GetHeight());

    // Disabled colliders leave the list unless asked for.
    dynamic_array<Collider*> colliders(kMemTempAlloc);
    // The pill now holds an enabled capsule and a disabled box. The list is reused without
    // clearing, so the counts 1 and then 2 hold only if a call replaces the contents; appending
    // would give 3.
    AddBox(pill, Vector3f(1, 1, 1)).SetEnabled(false);
    physics.GetCollidersInChildren(pill, true, false, colliders);
    EXPECT_EQ(1u, colliders.size());
    physics.GetCollidersInChildren(pill, true, true, colliders);
    EXPECT_EQ(2u, colliders.size());

    // The hierarchy is walked depth first: a child's children come before its next sibling.
    GameObject& root = NewObject("root");
    GameObject& first = NewObject("first", &root);
    GameObject& inner = NewObject("inner", &first);
    GameObject& second = NewObject("second", &root);
    for (GameObject* go : {&root, &first, &inner, &second})
        AddSphere(*go, 0.5f);
    physics.GetCollidersInChildren(root, true, true, colliders);
    std::string order;
    for (Collider* collider : colliders)
        order += collider->GetGameObject().GetName() + std::string(" ");
    EXPECT_EQ("root first inner second ", order);
}

// A box is described as its shape is sized: made positive, with the negative size warning queued
// while the collider has a shape; a centre that is not finite still gets its description.
TEST_F(PhysicsMeshTest, DescribeColliderSizesABoxAsItsShapeAndDescribesAnyCentre)
{
    IPhysics& physics = GetPhysicsModule();
    PhysicsColliderDescription d;
    GameObject& mirrored = NewObject("mirrored");
    mirrored.QueryTransform()->SetLocalScale(Vector3f(2, -3, 1));
    BoxCollider& box = AddBox(mirrored, Vector3f(1, 1, 1));
    Wake(mirrored);
    ASSERT_NE(nullptr, box.GetShape());
    // The queue is still empty after Wake, so the one message counted below comes from
    // DescribeCollider.
    ASSERT_EQ(0u, Manager().GetDeferredMeshMessages().size());
    ASSERT_TRUE(physics.DescribeCollider(&box, d));
    EXPECT_EQ(1, d.kind);
    EXPECT_TRUE(Near(Vector3f(2, 3, 1), d.size));
    EXPECT_EQ(1u, Manager().GetDeferredMeshMessages().size());

    const float nan = std::numeric_limits<float>::quiet_NaN();
    GameObject& ball = NewObject("ball");
    SphereCollider& sphere = AddSphere(ball, 0.5f);
    // The NaN reaches only the position; the size stays 2 x 0.5 = 1 on each axis.
    sphere.SetCenter(Vector3f(nan, 0, 0));
    ASSERT_TRUE(physics.DescribeCollider(&sphere, d));
    EXPECT_EQ(2, d.kind);
    EXPECT_TRUE(Near(Vector3f(1, 1, 1), d.size));
    EXPECT_TRUE(std::isnan(d.position.x));
}

TEST_F(PhysicsMeshTest, BodyStateKeepsFrozenRotationAxesStill)
{
    Manager().SetGravity(Vector3f(0, 0, 0));
    GameObject& go = NewObject("body");
    AddSphere(go, 0.5f);
    Rigidbody& body = Add<Rigidbody>(go);
    // This value holds the rotation about y: the angular velocity (1, 2, 3) written below reads
    // back as (1, 0, 3). No step runs between the write and the read, so the position comes back
    // unmoved.
    body.SetConstraints(32);
    Wake(go);
    PhysicsBodyState state;
    state.position = Vector3f(1, 2, 3);
    state.velocity = Vector3f(0, 1, 0);
    state.angularVelocity = Vector3f(1, 2, 3);
    IPhysics& physics = GetPhysicsModule();
    physics.SetBodyState(body, state);
    PhysicsBodyState read;
    physics.GetBodyState(body, read);
    EXPECT_TRUE(Near(Vector3f(1, 2, 3), read.position));
    EXPECT_TRUE(Near(Vector3f(1, 0, 3), read.angularVelocity));
    EXPECT_TRUE(Near(Vector3f(0, 1, 0), physics.GetBodyVelocity(body)));
    EXPECT_FALSE(physics.IsBodyKinematic(body));
    EXPECT_TRUE(physics.IsDefaultPhysicsScene(physics.GetPhysicsSceneHandleOfGameObject(go)));
}

TEST_F(PhysicsMeshTest, OverlapBoxWithCollectorHandsOverWhatTheBoxTouchesAndTheFiltersLetThrough)
{
    struct Names : PhysicsColliderCollector
    {
        std::vector<std::string> names;
        void Collect(Collider& collider) override { names.push_back(collider.GetGameObject().GetName()); }
    };
    GameObject& wall = NewObject("wall", nullptr, Vector3f(2, 0, 0));
    AddBox(wall, Vector3f(1, 1, 1));
    GameObject& zone = NewObject("zone", nullptr, Vector3f(-2, 0, 0));
    AddBox(zone, Vector3f(1, 1, 1)).SetIsTrigger(true);
    GameObject& other = NewObject("other", nullptr, Vector3f(0, 0, 2));
    other.SetLayer(5);
    AddBox(other, Vector3f(1, 1, 1));
    GameObject& far = NewObject("far", nullptr, Vector3f(20, 0, 0));
    AddBox(far, Vector3f(1, 1, 1));
    for (GameObject* go : {&wall, &zone, &other, &far})
        Wake(*go);
    Step();

    IPhysics& physics = GetPhysicsModule();
    const Quaternionf identity(0, 0, 0, 1);
    // Trigger interaction: 1 ignores triggers, 2 takes them.
    struct Case
    {
        uint32_t mask;
        int32_t triggers;
        std::vector<std::string> expected;
    };
    for (const Case& c : {Case{~0u, 2, {"other", "wall", "zone"}}, Case{~0u, 1, {"other", "wall"}},
             Case{~(1u << 5), 2, {"wall", "zone"}}})
    {
        Names found;
        // The size is given as half extents, so the query reaches 2 along x and z. The boxes are 1
        // wide and start 1.5 from the origin, which puts them in reach, while far starts at 19.5.
        physics.OverlapBoxWithCollector(0, Vector3f(0, 0, 0), Vector3f(2, 1, 2), identity, c.mask, c.triggers, found);
        std::sort(found.names.begin(), found.names.end());
        EXPECT_EQ(c.expected, found.names) << "mask " << c.mask << " triggers " << c.triggers;
    }
    // A turned box reaches along its own axes; an unknown world finds nothing.
    Names turned;
    // A quarter turn about y lays the half extent of 2 along x, where it reaches the wall at 1.5.
    // Along z only 0.2 is left, short of other at 1.5, and mode 1 drops the zone.
    physics.OverlapBoxWithCollector(0, Vector3f(0, 0, 0), Vector3f(0.2f, 0.2f, 2),
        Quaternionf(0, 0.70710678f, 0, 0.70710678f), ~0u, 1, turned);
    EXPECT_EQ(std::vector<std::string>{"wall"}, turned.names);
    Names none;
    physics.OverlapBoxWithCollector(42, Vector3f(0, 0, 0), Vector3f(2, 1, 2), identity, ~0u, 2, none);
    EXPECT_TRUE(none.names.empty());
}

TEST_F(PhysicsMeshTest, FreeMemoryReleasesEngineBlocksAndIgnoresNull)
{
    IPhysics& physics = GetPhysicsModule();
    physics.FreeMemory(nullptr);
    // The block comes from the global operator new and is handed over here; the test must not
    // delete it as well.
    physics.FreeMemory(::operator new(64));
}

TEST_F(PhysicsMeshTest, HeightFieldsAreMadeFromTheirSamplesAndRefusedWhenMalformed)
{
    IPhysics& physics = GetPhysicsModule();
    std::vector<physx::PxHeightFieldSample> samples(6);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i].height = physx::PxI16(int(i) * 10 - 20);
    physx::PxHeightFieldDesc desc;
    desc.nbRows = 2;
    desc.nbColumns = 3;
    desc.samples.data = samples.data();
    auto* field = static_cast<physx::PxHeightField*>(physics.CreateKitHeightField(desc));
    ASSERT_NE(nullptr, field);
    EXPECT_EQ(2u, field->getNbRows());
    EXPECT_EQ(3u, field->getNbColumns());
    EXPECT_EQ(-20.0f, field->getHeight(0, 0));
    // Samples run row by row: row 1, column 2 is index 1 x 3 + 2 = 5, whose height is 5 x 10 - 20
    // = 30.
    EXPECT_EQ(30.0f, field->getHeight(1, 2));
    physics.ReleaseKitHeightField(field);
    physics.ReleaseKitHeightField(nullptr);

    desc.nbColumns = 1;
    EXPECT_EQ(nullptr, physics.CreateKitHeightField(desc));
    // The column count is put back so that the null sample data is the only reason left for the
    // refusal.
    desc.nbColumns = 3;
    desc.samples.data = nullptr;
    EXPECT_EQ(nullptr, physics.CreateKitHeightField(desc));
}
