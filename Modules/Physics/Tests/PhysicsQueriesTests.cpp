// 3D physics queries: raycasts and overlaps with masks, trigger modes and collision switches, single hits, the
// raycast service, and particle sweeps and segment tests against colliders.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Modules/Physics/MeshCooking.h"
#include "Modules/Physics/PhysicsKitCallbacks.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsQuery.h"
#include "Modules/Physics/PhysicsScene.h"
#include "Modules/Physics/Tests/PhysicsBodyTestSupport.h"
#include "Modules/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Animation/RootMotionData.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/IRaycast.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Testing/LogCapture.h"

using namespace PhysicsTests;

namespace
{
    // Along +x from the origin: a box on layer 0 at x = 5, a trigger box on layer 8 at x = 10, a box on
    // layer 9 whose body detects no collisions at x = 15, a static box on layer 0 at x = 20.
    class PhysicsQueryTest : public PhysicsBodyTest
    {
    protected:
        // The object names double as the expected results, and the gaps between the boxes decide
        // which of them a ray length or an overlap reaches. Moving or renaming an object changes
        // the numbers and strings in the tests below.
        void SetUp() override
        {
            PhysicsBodyTest::SetUp();
            GameObject& near = NewObject("near", nullptr, Vector3f(5, 0, 0));
            m_Near = &AddBox(near, Vector3f(1, 1, 1));
            Wake(near);
            GameObject& trigger = NewObject("trigger", nullptr, Vector3f(10, 0, 0));
            AddBox(trigger, Vector3f(1, 1, 1)).SetIsTrigger(true);
            trigger.SetLayer(8);
            Wake(trigger);
            GameObject& off = NewObject("off", nullptr, Vector3f(15, 0, 0));
            off.SetLayer(9);
            Add<Rigidbody>(off).SetDetectCollisions(false);
            // The collider sits on a child of the body, so results can tell the two apart: a ray
            // hit is named after the body's object, "off", and an overlap after the collider's own
            // object, "offChild".
            GameObject& offChild = NewObject("offChild", &off);
            offChild.SetLayer(9);
            AddBox(offChild, Vector3f(1, 1, 1));
            Wake(off);
            m_Off = off.QueryComponent<Rigidbody>();
            GameObject& far = NewObject("far", nullptr, Vector3f(20, 0, 0));
            AddBox(far, Vector3f(1, 1, 1));
            Wake(far);
        }
        // Casts an endless ray along +x and joins the names of the hit objects, each followed by a
        // space. The names stay in the order RaycastAll returns them, so the expected strings also
        // check that hits come nearest first.
        std::string HitNames(uint32_t mask, int trigger, Vector3f origin = Vector3f(0, 0, 0))
        {
            dynamic_array<RaycastHit> hits(kMemTempAlloc);
            Manager().GetPhysicsQuery().RaycastAll(0, Ray(origin, Vector3f(1, 0, 0)),
                std::numeric_limits<float>::infinity(), mask, trigger, hits);
            std::string names;
            for (const RaycastHit& hit : hits)
            {
                GameObject* go = GetRaycastInterface().GetHitGameObject(hit);
                names += std::string(go ? go->GetName() : "?") + " ";
            }
            return names;
        }
        // The sphere covers x from 4 to 16: near, trigger and offChild lie within it, while far
        // starts at 19.5 and stays out. The names are sorted, so the order of the overlap results
        // does not matter.
        std::string OverlapNames(uint32_t mask, int trigger)
        {
            dynamic_array<Collider*> colliders(kMemTempAlloc);
            Manager().GetPhysicsQuery().OverlapSphere(0, Vector3f(10, 0, 0), 6.0f, mask, trigger, colliders);
            std::vector<std::string> names;
            for (Collider* collider : colliders)
                names.push_back(collider->GetGameObject().GetName());
            std::sort(names.begin(), names.end());
            std::string text;
            for (const std::string& name : names)
                text += name + " ";
            return text;
        }
        // Both pointers are borrowed from the objects made in SetUp and must not be used once a
        // test has destroyed the roots.
        BoxCollider* m_Near = nullptr;
        Rigidbody* m_Off = nullptr;
    };
}

TEST_F(PhysicsQueryTest, RaycastsAndOverlapsHonourLayerMasksTriggerModesAndCollisionSwitches)
{
    struct Case
    {
        uint32_t mask;
        int trigger;
        bool globalHitsTriggers;
        const char* rays;
        const char* overlaps;
    };
    // Mode 1 leaves triggers out even with the global switch on, mode 2 takes them even with it
    // off, and mode 0 follows the switch. Mask ~1u drops layer 0 and with it near and far;
    // offChild on layer 9 passes that mask but is held back by its body, so only the trigger is
    // left.
    const Case cases[] = {
        {~0u, 1, true, "near far ", "near offChild "},
        {~0u, 2, false, "near trigger far ", "near offChild trigger "},
        {~0u, 0, true, "near trigger far ", "near offChild trigger "},
        {~0u, 0, false, "near far ", "near offChild "},
        {~0u, 9, false, "near far ", "near offChild "},
        {1u << 8, 2, false, "trigger ", "trigger "},
        {~1u, 2, false, "trigger ", "trigger "},
        {0u, 2, true, "", ""},
    };
    for (const Case& c : cases)
    {
        Manager().SetQueriesHitTriggers(c.globalHitsTriggers);
        const std::string label = std::to_string(c.mask) + "/" + std::to_string(c.trigger);
        EXPECT_EQ(c.rays, HitNames(c.mask, c.trigger)) << label;
        // Overlaps see the body whose collisions are off only through its collider: it is filtered too.
        std::string expected = c.overlaps;
        // Takes the 9 characters of "offChild " out of the table's text: "near offChild trigger "
        // becomes "near trigger ". Rows without that name are compared as they stand.
        const size_t off = expected.find("offChild ");
        if (off != std::string::npos)
            expected.erase(off, 9);
        EXPECT_EQ(expected, OverlapNames(c.mask, c.trigger)) << label;
    }
    // Switching the body's collisions back on makes its collider visible.
    m_Off->SetDetectCollisions(true);
    EXPECT_EQ("near off far ", HitNames(~0u, 1));
    // A layer change reaches the shape's filter data and keeps the report bits.
    physx::PxShape& shape = *m_Near->GetShape();
    physx::PxFilterData data = shape.getSimulationFilterData();
    // The shape is on layer 0, so the low bits are clear before this. After the move to layer 3
    // the word must be 0x21400 + 3 = 0x21403.
    data.word0 |= 0x21400;
    shape.setSimulationFilterData(data);
    m_Near->GetGameObject().SetLayer(3);
    // The mask leaves out layer 3 only, so near vanishes from the ray if the query already sees
    // the new layer.
    EXPECT_EQ("off far ", HitNames(~(1u << 3), 1));
    EXPECT_EQ(0x21403u, shape.getSimulationFilterData().word0);
    // Only the simulation data was changed by hand, so the same word here shows that the layer
    // change writes both sets of filter data.
    EXPECT_EQ(0x21403u, shape.getQueryFilterData().word0);
}

TEST_F(PhysicsQueryTest, SingleHitsNonAllocArraysAndTheRaycastService)
{
    const PhysicsQuery& query = Manager().GetPhysicsQuery();
    RaycastHit hit;
    // A made-up id, so the check below proves that a hit overwrites it.
    hit.collider = 12345;
    // The direction has length 2, yet the distance to the near box must be 5 - 0.5 = 4.5 in world
    // units; counted in lengths of the direction it would be 2.25.
    const Ray ray(Vector3f(0, 0, 0), Vector3f(2, 0, 0));
    ASSERT_TRUE(query.Raycast(0, ray, 100.0f, hit, ~0u, 2));
    EXPECT_EQ(m_Near->GetInstanceID(), hit.collider);
    EXPECT_FLOAT_EQ(4.5f, hit.distance);
    EXPECT_FLOAT_EQ(-1.0f, hit.normal.x);
    EXPECT_EQ(-1, hit.faceIndex);
    EXPECT_TRUE(query.RaycastTest(0, ray, 100.0f, 1u << 8, 2));
    // The near face is at 4.5, so a ray of length 4 falls short of it.
    EXPECT_FALSE(query.RaycastTest(0, ray, 4.0f, ~0u, 2));

    RaycastHit miss;
    // A miss must leave the caller's hit as it was, so this id has to survive the failed cast.
    miss.collider = 777;
    EXPECT_FALSE(query.Raycast(0, ray, 4.0f, miss, ~0u, 2));
    EXPECT_EQ(777, miss.collider);
    // An unknown world, an origin with a NaN and a direction of zero length are each answered with
    // false.
    EXPECT_FALSE(query.Raycast(42, ray, 100.0f, miss, ~0u, 2));
    const Ray bad(Vector3f(std::numeric_limits<float>::quiet_NaN(), 0, 0), Vector3f(1, 0, 0));
    EXPECT_FALSE(query.Raycast(0, bad, 100.0f, miss, ~0u, 2));
    EXPECT_FALSE(query.Raycast(0, Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), 100.0f, miss, ~0u, 2));

    // The ray crosses three colliders, but room for only two is passed on. The id set in the third
    // element shows that nothing is written past that limit, and near in the first element shows
    // that the closest hit is kept.
    RaycastHit hits[3];
    hits[2].collider = 99;
    EXPECT_EQ(2, query.RaycastNonAlloc(0, ray, hits, 2, 100.0f, ~0u, 2));
    EXPECT_EQ(m_Near->GetInstanceID(), hits[0].collider);
    EXPECT_EQ(0, query.RaycastNonAlloc(0, ray, hits, 0, 100.0f, ~0u, 2));
    EXPECT_EQ(99, hits[2].collider);

    // A ray starting inside the near box skips it.
    EXPECT_EQ("trigger far ", HitNames(~0u, 2, Vector3f(5, 0, 0)));

    IRaycast& service = GetRaycastInterface();
    // The service takes the mask and trigger mode before the hit and the length, unlike
    // PhysicsQuery, where the length comes first. The arguments are plain numbers, so a mix-up can
    // still compile.
    ASSERT_TRUE(service.Raycast(0, ray, ~0u, 1, hit, 100.0f));
    EXPECT_STREQ("near", service.GetHitGameObject(hit)->GetName());
    dynamic_array<RaycastHit> all(kMemTempAlloc);
    service.RaycastAll(0, Ray(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), ~0u, 1, all, 100.0f);
    EXPECT_EQ(2u, all.size());
    RaycastHit gone;
    // Id 0 belongs to no collider, and the lookup has to answer with null instead of an object.
    gone.collider = 0;
    EXPECT_EQ(nullptr, service.GetHitGameObject(gone));

    struct Counting : PhysicsQuery::ColliderCollector
    {
        int count = 0;
        void Collect(Collider&) override { ++count; }
    } collector;
    // The half extent of 3 about x = 7.5 covers 4.5 to 10.5. That takes in near and the trigger
    // and stops short of the body at 14.5, so the collector is called twice.
    query.OverlapBoxWithCollector(0, Vector3f(7.5f, 0, 0), Vector3f(3, 1, 1), Quaternionf(0, 0, 0, 1), ~0u, 2,
        collector);
    EXPECT_EQ(2, collector.count);
}

TEST_F(PhysicsQueryTest, TheServiceFindsNothingWhileThePhysicsClassIsDown)
{
    // The objects go before the class they rely on. The class is brought up again before the test
    // ends, so that the teardown and later tests find it running.
    DestroyRoots();
    PhysicsManager::CleanupClass();
    RaycastHit hit;
    EXPECT_FALSE(GetRaycastInterface().Raycast(0, Ray(), ~0u, 0, hit, 10.0f));
    PhysicsManager::InitializeClass();
    // Bringing the class up must also put the physics service back as the one that
    // GetRaycastInterface returns.
    EXPECT_EQ(&GetPhysicsRaycastService(), &GetRaycastInterface());
}

namespace
{
    // Turns four start and end points into the block's layout of one array per coordinate. Entry e
    // gets index e, so the particleIndex of a result leads straight back to the entry in the
    // test's arrays; all four share one radius.
    ParticleQueryBlock ParticleBlock(const Vector3f (&starts)[4], const Vector3f (&ends)[4], float radius)
    {
        ParticleQueryBlock block;
        for (int e = 0; e < 4; ++e)
        {
            block.index[e] = e;
            block.startX[e] = starts[e].x;
            block.startY[e] = starts[e].y;
            block.startZ[e] = starts[e].z;
            block.endX[e] = ends[e].x;
            block.endY[e] = ends[e].y;
            block.endZ[e] = ends[e].z;
            block.radius[e] = radius;
        }
        return block;
    }
}

TEST_F(PhysicsBodyTest, ParticleSweepsSkipTriggersAndHonourTheMaskTheBodySwitchAndTheParticleCount)
{
    // Ground on layer 4 with its top at y = 0; a trigger above x = -5; a body above x = 5.
    GameObject& ground = NewObject("ground", nullptr, Vector3f(0, -0.5f, 0));
    BoxCollider& groundBox = AddBox(ground, Vector3f(20, 1, 20));
    ground.SetLayer(4);
    Wake(ground);
    GameObject& trigger = NewObject("trigger", nullptr, Vector3f(-5, 2, 0));
    AddBox(trigger, Vector3f(1, 1, 1)).SetIsTrigger(true);
    Wake(trigger);
    GameObject& crate = NewObject("crate", nullptr, Vector3f(5, 2, 0));
    AddBox(crate, Vector3f(1, 1, 1));
    Rigidbody& body = Add<Rigidbody>(crate);
    Wake(crate);

    // Entry 0 falls onto the ground, entry 1 falls through the trigger onto the ground, and entry
    // 2 falls onto the crate and ends above the ground. Entry 3 repeats entry 0 but lies beyond
    // the particle count of 3 passed below, so its bit must stay clear.
    const Vector3f starts[4] = {Vector3f(0, 1, 0), Vector3f(-5, 3, 0), Vector3f(5, 4, 0), Vector3f(0, 1, 0)};
    const Vector3f ends[4] = {Vector3f(0, -1, 0), Vector3f(-5, -1, 0), Vector3f(5, 2, 0), Vector3f(0, -1, 0)};
    const ParticleQueryBlock block = ParticleBlock(starts, ends, 0.1f);
    const float steps[4] = {0.02f, 0.02f, 0.02f, 0.02f};
    IRaycast& service = GetRaycastInterface();
    struct Case
    {
        int32_t mask;
        uint8_t dynamic;
        int expected;  // entries hit, as bits
    };
    // Bits 0 and 1 are the ground hits and bit 2 is the crate. Turning dynamic colliders off
    // removes the crate (0x7 to 0x3), masking out layer 4 removes the ground (0x4), and both
    // together leave nothing.
    const Case cases[] = {{-1, 1, 0x7}, {-1, 0, 0x3}, {~(1 << 4), 1, 0x4}, {~(1 << 4), 0, 0x0}};
    for (const Case& c : cases)
    {
        ParticleCollisionSettings settings;
        settings.layerMask = c.mask;
        settings.maxCandidates = 8;
        settings.dynamicColliders = c.dynamic;
        dynamic_array<ParticleCollision> collisions(kMemTempAlloc);
        dynamic_array<ParticleForce> forces(kMemTempAlloc);
        service.ParticleWorldCollision(0, steps, &block, 1, settings, 3, collisions, forces);
        int hits = 0;
        for (const ParticleCollision& hit : collisions)
            hits |= 1 << hit.particleIndex;
        EXPECT_EQ(c.expected, hits) << c.mask << "/" << int(c.dynamic);
        for (const ParticleCollision& hit : collisions)
        {
            const bool onCrate = hit.particleIndex == 2;
            // A collider with a body is reported by the body's id, and one without a body by its
            // own.
            EXPECT_EQ(onCrate ? body.GetInstanceID() : groundBox.GetInstanceID(), hit.bodyOrCollider);
            // The position is the particle's centre at contact, one radius above the surface: 2.5
            // + 0.1 on the crate and 0 + 0.1 on the ground.
            EXPECT_NEAR(onCrate ? 2.6f : 0.1f, hit.position.y, 2e-3f);
            EXPECT_NEAR(1.0f, hit.normal.y, 1e-3f);
        }
    }
    ParticleCollisionSettings none;
    dynamic_array<ParticleCollision> collisions(kMemTempAlloc);
    dynamic_array<ParticleForce> forces(kMemTempAlloc);
    // Default settings hit nothing, and neither does a world that does not exist. Both calls share
    // one list, so a single count covers them.
    service.ParticleWorldCollision(0, steps, &block, 1, none, 4, collisions, forces);
    service.ParticleWorldCollision(42, steps, &block, 1, ParticleCollisionSettings{-1, 8}, 4, collisions, forces);
    EXPECT_EQ(0u, collisions.size());

    // A force off the centre pushes and turns the body.
    forces.push_back(ParticleForce{Vector3f(0, 0, 100), Vector3f(5.5f, 2, 0), &body});
    forces.push_back(ParticleForce{Vector3f(0, 0, 0), Vector3f(5, 2, 0), &body});
    service.ApplyForcesAtPositions(forces);
    Step(0.02f);
    EXPECT_GT(body.GetVelocity().z, 0.5f);
    EXPECT_LT(body.GetAngularVelocity().y, -0.1f);
}

// A particle that starts inside the ground (radius 0.1, its centre 0.05 below the top) hits it where the
// kit's way out puts it, one radius above the top, with the hit facing into the ground; the search ends there.
TEST_F(PhysicsBodyTest, AParticleStartingInsideAColliderIsPutOutAlongItsWayOut)
{
    GameObject& ground = NewObject("ground", nullptr, Vector3f(0, -0.5f, 0));
    BoxCollider& groundBox = AddBox(ground, Vector3f(20, 1, 20));
    Wake(ground);
    // Entries 0 and 1 start below the surface; entries 2 and 3 start above it and move up, so just
    // two collisions are expected.
    const Vector3f starts[4] = {Vector3f(0, -0.05f, 0), Vector3f(3, -0.05f, 0), Vector3f(6, 1, 0), Vector3f(9, 1, 0)};
    const Vector3f ends[4] = {Vector3f(0.5f, -0.05f, 0), Vector3f(3, -0.3f, 0), Vector3f(6, 2, 0), Vector3f(9, 2, 0)};
    const ParticleQueryBlock block = ParticleBlock(starts, ends, 0.1f);
    const float steps[4] = {0.02f, 0.02f, 0.02f, 0.02f};
    ParticleCollisionSettings settings;
    settings.layerMask = -1;
    settings.maxCandidates = 8;
    dynamic_array<ParticleCollision> collisions(kMemTempAlloc);
    dynamic_array<ParticleForce> forces(kMemTempAlloc);
    GetRaycastInterface().ParticleWorldCollision(0, steps, &block, 1, settings, 4, collisions, forces);
    ASSERT_EQ(2u, collisions.size());
    for (const ParticleCollision& hit : collisions)
    {
        EXPECT_EQ(groundBox.GetInstanceID(), hit.collider);
        EXPECT_NEAR(0.1f, hit.position.y, 2e-3f) << hit.particleIndex;
        // The way out is straight up, so x stays at the start of the path: entry 0 is reported at
        // 0, not at its end of 0.5.
        EXPECT_NEAR(hit.particleIndex == 0 ? 0.0f : 3.0f, hit.position.x, 2e-3f);
        // The sign is the reverse of a normal sweep onto the ground, where the normal points up at
        // +1.
        EXPECT_NEAR(-1.0f, hit.normal.y, 1e-3f);
    }
}

TEST_F(PhysicsBodyTest, ParticleSegmentTestsAnswerPerSegmentAgainstTheListedCollidersOnly)
{
    // A box with its top at y = 0 and a trigger around (5, 0, 0); an inactive box around (-5, 0, 0).
    GameObject& ground = NewObject("ground", nullptr, Vector3f(0, -0.5f, 0));
    BoxCollider& groundBox = AddBox(ground, Vector3f(4, 1, 4));
    Wake(ground);
    GameObject& trigger = NewObject("trigger", nullptr, Vector3f(5, 0, 0));
    BoxCollider& triggerBox = AddBox(trigger, Vector3f(1, 1, 1));
    triggerBox.SetIsTrigger(true);
    Wake(trigger);
    GameObject& hidden = NewObject("hidden", nullptr, Vector3f(-5, 0, 0));
    BoxCollider& hiddenBox = AddBox(hidden, Vector3f(1, 1, 1));
    Wake(hidden);
    hidden.SetActive(false);

    // Through the ground, through the trigger, through the inactive box, and a point resting on the ground.
    const Vector3f starts[4] = {Vector3f(0, 1, 0), Vector3f(5, 2, 0), Vector3f(-5, 2, 0), Vector3f(1, 0.05f, 1)};
    // The last entry starts and ends at the same point. Its centre is 0.05 above the ground with a
    // radius of 0.1, so it overlaps the box and must count as a hit without any movement.
    const Vector3f ends[4] = {Vector3f(0, -1, 0), Vector3f(5, -2, 0), Vector3f(-5, -2, 0), Vector3f(1, 0.05f, 1)};
    ParticleSegmentBlock blocks[2];
    blocks[0].segments = ParticleBlock(starts, ends, 0.1f);
    const Vector3f far[4] = {Vector3f(40, 0, 0), Vector3f(40, 1, 0), Vector3f(40, 2, 0), Vector3f(40, 3, 0)};
    blocks[1].segments = ParticleBlock(far, far, 0.1f);
    // Presetting 7 shows that each entry is written, misses included, since neither answer is 7.
    for (ParticleSegmentBlock& block : blocks)
        for (int32_t& hit : block.hit)
            hit = 7;
    IRaycast& service = GetRaycastInterface();
    struct Case
    {
        std::vector<Object*> colliders;
        int expected[4];
    };
    // Only listed colliders count: with the trigger alone, the two entries touching the ground
    // drop to 0. A listed trigger is hit, unlike in the particle sweeps, while an inactive
    // collider and a null entry in the list give no hit.
    const Case cases[] = {{{&groundBox, &triggerBox, &hiddenBox}, {1, 1, 0, 1}}, {{&triggerBox}, {0, 1, 0, 0}},
        {{&hiddenBox, nullptr}, {0, 0, 0, 0}}};
    for (const Case& c : cases)
    {
        service.ParticleSegmentsHitAny(blocks, 2, c.colliders.data(), c.colliders.size());
        for (int e = 0; e < 4; ++e)
        {
            EXPECT_EQ(c.expected[e], blocks[0].hit[e]) << c.colliders.size() << "/" << e;
            EXPECT_EQ(0, blocks[1].hit[e]);
        }
    }
}

TEST_F(PhysicsBodyTest, PrimitivesFitTheBoundsOfTheObjectsRendererOrTakeTheirDefaults)
{
    // A 2 x 1 sprite with its pivot at the corner: bounds centred at (1, 0.5, 0).
    Sprite* sprite = Produce<Sprite>();
    // 200 x 100 pixels at 100 pixels per unit make the 2 x 1 size.
    sprite->Initialize(Rectf(0, 0, 200, 100), Vector2f(0, 0), 100);
    for (bool withSprite : {true, false})
    {
        // The object stands at x = 7, yet the centres are expected at (1, 0.5, 0), so the fit has
        // to work in the object's own space.
        GameObject& go = NewObject("drawn", nullptr, Vector3f(7, 0, 0));
        Add<SpriteRenderer>(go).SetSprite(withSprite ? sprite : nullptr);
        BoxCollider& box = AddBox(go, Vector3f(3, 3, 3));
        SphereCollider& sphere = Add<SphereCollider>(go);
        CapsuleCollider& capsule = Add<CapsuleCollider>(go);
        // Set away from the expected result, as is the box size of 3 above, so the checks show
        // that fitting replaces old values and turns the capsule back to direction 1.
        capsule.SetDirection(2);
        Wake(go);
        box.FitToRenderer();
        sphere.FitToRenderer();
        capsule.FitToRenderer();
        const Vector3f center = withSprite ? Vector3f(1, 0.5f, 0) : Vector3f(0, 0, 0);
        // Sprites are drawn 0.2 deep.
        EXPECT_TRUE(Near(box.GetSize(), withSprite ? Vector3f(2, 1, 0.2f) : Vector3f(1, 1, 1))) << withSprite;
        EXPECT_TRUE(Near(box.GetCenter(), center));
        // Half of the largest side: 2 / 2 = 1 with the sprite, and the default of 0.5 without it.
        EXPECT_FLOAT_EQ(withSprite ? 1.0f : 0.5f, sphere.GetRadius());
        EXPECT_TRUE(Near(sphere.GetCenter(), center));
        // The radius is half the wider of the two sides across the axis, 2 and 0.2, so 1. The
        // height is the y side, also 1, and is kept although it is less than twice the radius.
        EXPECT_FLOAT_EQ(withSprite ? 1.0f : 0.5f, capsule.GetRadius());
        EXPECT_FLOAT_EQ(1.0f, capsule.GetHeight());
        EXPECT_EQ(1, capsule.GetDirection());
        EXPECT_TRUE(Near(capsule.GetCenter(), center));
        DestroyRoots();
    }

    // A box fitted to a renderer drawn in a statically combined mesh warns once, at the next step.
    GameObject& batched = NewObject("batched");
    SpriteRenderer& renderer = Add<SpriteRenderer>(batched);
    renderer.SetSprite(sprite);
    BoxCollider& box = AddBox(batched, Vector3f(1, 1, 1));
    Wake(batched);
    box.FitToRenderer();
    EXPECT_EQ(0u, Manager().GetDeferredMeshMessages().size());
    // The fit above queued nothing, so the message comes from this batch info. Two fits follow,
    // and the single queued message shows that repeats for the same box are merged.
    renderer.SetStaticBatchInfo(0, 1);
    box.FitToRenderer();
    box.FitToRenderer();
    ASSERT_EQ(1u, Manager().GetDeferredMeshMessages().size());
    // The capture starts before the step, because the step is what moves the queued message to the
    // log.
    LogCapture log;
    Step(0.02f);
    const std::string warning =
        "BoxColliders created at Runtime does not work well with Statically Combined "
        "meshes.\nStatically Combined meshes cannot be expected to have the same size as the "
        "original Mesh.\nPlease either add the BoxColliders in the Editor or avoid setting "
        "the GameObject to Static.";
    const std::vector<std::string> messages = log.Messages();
    EXPECT_EQ(1, std::count_if(messages.begin(), messages.end(), [&](const std::string& m) {
        // Matches the start of the message only, so text logged after the warning does not break
        // the count.
        return m.rfind(warning, 0) == 0;
    }));
    EXPECT_EQ(0u, Manager().GetDeferredMeshMessages().size());
    box.FitToRenderer();
    // Disabling the box drops the message that the fit has just queued, so no step is needed to
    // empty the queue.
    box.SetEnabled(false);
    EXPECT_EQ(0u, Manager().GetDeferredMeshMessages().size());
    DestroyRoots();
    // The sprite is not part of any root, so the test destroys it itself, after the renderers that
    // use it.
    Object::DestroyObject(sprite);
}

// Height fields are gathered apart and only fill the room the other shapes leave: with room for one
// candidate, a height field made before the ground does not crowd the ground out.
TEST_F(PhysicsBodyTest, ParticleCandidatesTakeOtherShapesBeforeHeightFields)
{
    // Value-initialised samples all have height 0, which makes a flat field at the height of its
    // actor.
    std::vector<physx::PxHeightFieldSample> samples(9);
    physx::PxHeightFieldDesc desc;
    desc.nbRows = 3;
    desc.nbColumns = 3;
    desc.samples.data = samples.data();
    desc.samples.stride = sizeof(physx::PxHeightFieldSample);
    physx::PxHeightField* field = CreateKitHeightField(desc);
    ASSERT_NE(nullptr, field);
    physx::PxPhysics& physics = *GetPhysicsKit();
    physx::PxMaterial* material = physics.createMaterial(0.5f, 0.5f, 0.0f);
    // The field is 2 x 2 cells of 0.5, so this offset centres it under the origin. The sweep ends
    // at y = -1 with radius 0.1 and so reaches -1.1, which brings the field at -1.05 within its
    // range as a real rival for the one place.
    physx::PxRigidStatic* terrain = physics.createRigidStatic(physx::PxTransform(physx::PxVec3(-0.5f, -1.05f, -0.5f)));
    physx::PxShape* shape = physics.createShape(physx::PxHeightFieldGeometry(field, 0, 1.0f, 0.5f, 0.5f), *material,
        true);
    ASSERT_NE(nullptr, shape);
    ASSERT_TRUE(terrain->attachShape(*shape));
    // The actor now holds the shape and the shape holds the field, so the test gives up its own
    // references and both go when the actor is released.
    shape->release();
    field->release();
    physx::PxScene& scene = *PhysicsManager::GetPhysicsScene(0)->GetKitScene();
    // The actor is added straight to the kit's scene with no component behind it, and before the
    // ground exists, so a plain first come, first served choice would pick the field.
    scene.addActor(*terrain);

    GameObject& ground = NewObject("ground", nullptr, Vector3f(0, -0.5f, 0));
    BoxCollider& groundBox = AddBox(ground, Vector3f(20, 1, 20));
    Wake(ground);
    const Vector3f starts[4] = {Vector3f(0, 1, 0), Vector3f(0, 1, 0), Vector3f(0, 1, 0), Vector3f(0, 1, 0)};
    const Vector3f ends[4] = {Vector3f(0, -1, 0), Vector3f(0, -1, 0), Vector3f(0, -1, 0), Vector3f(0, -1, 0)};
    const ParticleQueryBlock block = ParticleBlock(starts, ends, 0.1f);
    const float steps[4] = {0.02f, 0.02f, 0.02f, 0.02f};
    ParticleCollisionSettings settings;
    settings.layerMask = -1;
    settings.maxCandidates = 1;
    dynamic_array<ParticleCollision> collisions(kMemTempAlloc);
    dynamic_array<ParticleForce> forces(kMemTempAlloc);
    GetRaycastInterface().ParticleWorldCollision(0, steps, &block, 1, settings, 1, collisions, forces);
    // Cleaned up ahead of the checks: a failed ASSERT leaves the test at once, and the actor would
    // then stay in the scene.
    scene.removeActor(*terrain);
    terrain->release();
    material->release();
    ASSERT_EQ(1u, collisions.size());
    EXPECT_EQ(groundBox.GetInstanceID(), collisions[0].collider);
    EXPECT_NEAR(0.1f, collisions[0].position.y, 2e-3f);
}
