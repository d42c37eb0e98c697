// The project settings (defaults, clamps, the layer matrix, gravity and solver values reaching the
// worlds) and the material (defaults, clamps, and how two fixtures' values combine).
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"

#include <cmath>
#include <limits>

#include <box2d/b2_body.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include "Testing/LogCapture.h"

using namespace Physics2DTests;

namespace
{
    // Keeps settings objects built from edited stored data apart from the one Settings() returns,
    // which SetUp has put in the manager table.
    class Physics2DSettingsTest : public Physics2DTest
    {
    protected:
        // A fresh settings object loaded from the stored layout as edited.
        template<class Edit>
        Physics2DSettings* Load(Edit edit)
        {
            // The edit touches only the fields under test; the rest keep what the produced stored
            // object holds. CheckConsistency then runs on the values read, and AwakeFromLoad is
            // not called, so the checks see the clamped values without applying them to a world.
            StoredPhysics2DSettings* stored = Produce<StoredPhysics2DSettings>();
            edit(*stored);
            Physics2DSettings* settings = Produce<Physics2DSettings>();
            ReadConverting(*stored, *settings);
            settings->CheckConsistency();
            Object::DestroyObject(stored);
            // The fixture owns the result from here on. A test must not destroy it, or TearDown
            // would destroy it a second time.
            m_Loaded.push_back(settings);
            return settings;
        }
        void TearDown() override
        {
            for (Physics2DSettings* s : m_Loaded)
                Object::DestroyObject(s);
            Physics2DTest::TearDown();
        }
        std::vector<Physics2DSettings*> m_Loaded;
    };

    // At namespace scope because the lambdas in the case table capture nothing, which lets them
    // convert to plain function pointers; a local variable could not be used there without a
    // capture.
    const float kSettingsNaN = std::numeric_limits<float>::quiet_NaN();
}

TEST_F(Physics2DSettingsTest, FreshSettingsHoldTheDefaults)
{
    // SetUp has already run Reset and AwakeFromLoad on this object, so these are the values that
    // Reset gives.
    Physics2DSettings& s = Settings();
    EXPECT_EQ(Vector2f(0.0f, -9.81f), s.GetGravity());
    EXPECT_EQ(8, s.GetVelocityIterations());
    EXPECT_EQ(3, s.GetPositionIterations());
    EXPECT_EQ(0, s.GetDefaultMaterial().GetInstanceID());
    EXPECT_TRUE(s.GetQueriesHitTriggers());
    EXPECT_TRUE(s.GetQueriesStartInColliders());
    EXPECT_TRUE(s.GetCallbacksOnDisable());
    EXPECT_FALSE(s.GetReuseCollisionCallbacks());
    EXPECT_FALSE(s.GetAutoSyncTransforms());
    EXPECT_TRUE(s.GetAutoSimulation());
    EXPECT_FLOAT_EQ(0.01f, s.GetDefaultContactOffset());
    EXPECT_EQ(100, s.GetJobOptions().m_InterpolationPosesPerJob);
    EXPECT_EQ(30, s.GetJobOptions().m_NewContactsPerJob);
    EXPECT_FALSE(s.GetJobOptions().useMultithreading);
    ASSERT_EQ(32u, s.GetLayerCollisionMatrix().size());
    // A set bit means that the two layers collide, so full rows let every pair of the 32 layers
    // collide.
    for (uint32_t row : s.GetLayerCollisionMatrix())
        EXPECT_EQ(0xFFFFFFFFu, row);
}

TEST_F(Physics2DSettingsTest, LoadedValuesAreClampedBeforeAnyWorldSeesThem)
{
    struct Case
    {
        const char* what;
        void (*edit)(StoredPhysics2DSettings&);
        void (*check)(const Physics2DSettings&);
    };
    // Values beyond a limit move to that limit, while NaN falls back to the default: an offset of
    // 5 becomes 1 and 0 becomes 0.0001, but NaN becomes 0.01. One NaN component discards the whole
    // gravity vector, so (NaN, 3) gives (0, -9.81) and the valid 3 is not kept.
    const Case cases[] = {
        {"iterations 0",
            [](StoredPhysics2DSettings& s) {
                s.velocityIterations = 0;
                s.positionIterations = -5;
            },
            [](const Physics2DSettings& s) {
                EXPECT_EQ(1, s.GetVelocityIterations());
                EXPECT_EQ(1, s.GetPositionIterations());
            }},
        {"iterations unbounded", [](StoredPhysics2DSettings& s) { s.velocityIterations = 2000000000; },
            [](const Physics2DSettings& s) { EXPECT_EQ(1000000, s.GetVelocityIterations()); }},
        {"contact offset 5", [](StoredPhysics2DSettings& s) { s.defaultContactOffset = 5.0f; },
            [](const Physics2DSettings& s) { EXPECT_EQ(1.0f, s.GetDefaultContactOffset()); }},
        {"contact offset 0", [](StoredPhysics2DSettings& s) { s.defaultContactOffset = 0.0f; },
            [](const Physics2DSettings& s) { EXPECT_EQ(0.0001f, s.GetDefaultContactOffset()); }},
        {"contact offset NaN", [](StoredPhysics2DSettings& s) { s.defaultContactOffset = kSettingsNaN; },
            [](const Physics2DSettings& s) { EXPECT_EQ(0.01f, s.GetDefaultContactOffset()); }},
        {"job options",
            [](StoredPhysics2DSettings& s) {
                // The job options share the range of the iteration counts, 1 to 1000000: -3 and 0
                // rise to 1, and 2000000 drops to 1000000.
                s.jobOptions.m_NewContactsPerJob = -3;
                s.jobOptions.m_ClearFlagsPerJob = 2000000;
                s.jobOptions.m_IslandSolverBodyCostScale = 0;
            },
            [](const Physics2DSettings& s) {
                EXPECT_EQ(1, s.GetJobOptions().m_NewContactsPerJob);
                EXPECT_EQ(1000000, s.GetJobOptions().m_ClearFlagsPerJob);
                EXPECT_EQ(1, s.GetJobOptions().m_IslandSolverBodyCostScale);
            }},
        {"gravity NaN", [](StoredPhysics2DSettings& s) { s.gravity = Vector2f(kSettingsNaN, 3.0f); },
            [](const Physics2DSettings& s) { EXPECT_EQ(Vector2f(0.0f, -9.81f), s.GetGravity()); }},
        {"gravity unbounded", [](StoredPhysics2DSettings& s) { s.gravity = Vector2f(3e38f, -3e38f); },
            [](const Physics2DSettings& s) { EXPECT_EQ(Vector2f(1000000.0f, -1000000.0f), s.GetGravity()); }},
        {"short matrix",
            [](StoredPhysics2DSettings& s) {
                // Only row 2 is written, so rows 0 and 1 are left out of the checks. The 0 must
                // survive loading, while the rows absent from the stored data, such as 31, are
                // filled with ones.
                s.layerCollisionMatrix.resize_uninitialized(3);
                s.layerCollisionMatrix[2] = 0;
            },
            [](const Physics2DSettings& s) {
                // A failed ASSERT leaves just this lambda, which is enough to keep a matrix that
                // is still short from being read at index 31.
                ASSERT_EQ(32u, s.GetLayerCollisionMatrix().size());
                EXPECT_EQ(0u, s.GetLayerCollisionMatrix()[2]);
                EXPECT_EQ(0xFFFFFFFFu, s.GetLayerCollisionMatrix()[31]);
            }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case loads a new object, so an edit cannot carry over into the next case.
        c.check(*Load(c.edit));
    }
}

TEST_F(Physics2DSettingsTest, LayerMatrixStaysSymmetricAndRefusesLayersOutOfRange)
{
    Physics2DSettings& s = Settings();
    // One call must clear two bits: bit 8 in row 3, leaving 0xFFFFFEFF, and bit 3 in row 8,
    // leaving 0xFFFFFFF7.
    s.IgnoreLayerCollision(3, 8, true);
    EXPECT_EQ(~(1u << 8), s.GetLayerCollisionMatrix()[3]);
    EXPECT_EQ(~(1u << 3), s.GetLayerCollisionMatrix()[8]);
    EXPECT_TRUE(s.GetIgnoreLayerCollision(8, 3));
    EXPECT_TRUE(s.GetIgnoreLayerCollision(3, 8));
    EXPECT_FALSE(s.GetIgnoreLayerCollision(3, 7));
    // The layers are swapped compared with the call that set the pair, to show that the order of
    // the arguments does not matter.
    s.IgnoreLayerCollision(8, 3, false);
    EXPECT_EQ(0xFFFFFFFFu, s.GetLayerCollisionMatrix()[3]);
    EXPECT_EQ(0xFFFFFFFFu, s.GetLayerCollisionMatrix()[8]);

    // A layer against itself is a single bit.
    s.IgnoreLayerCollision(3, 3, true);
    EXPECT_EQ(~(1u << 3), s.GetLayerCollisionMatrix()[3]);
    EXPECT_TRUE(s.GetIgnoreLayerCollision(3, 3));
    // Puts the bit back, since the loop below expects every row to be full again.
    s.IgnoreLayerCollision(3, 3, false);

    LogCapture log;
    s.IgnoreLayerCollision(32, 0, true);
    s.IgnoreLayerCollision(-1, 0, true);
    // An out-of-range query answers false, the same as for a pair that collides, and logs an error
    // as the two rejected writes do.
    EXPECT_FALSE(s.GetIgnoreLayerCollision(0, 40));
    for (uint32_t row : s.GetLayerCollisionMatrix())
        EXPECT_EQ(0xFFFFFFFFu, row);
    const std::vector<CapturedLogEntry> entries = log.Entries();
    // Has to be fatal, because the next lines index three entries.
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ("Failed IgnoreLayerCollision : layer numbers must be between 0 and 31", entries[0].message);
    EXPECT_EQ("Failed IgnoreLayerCollision : layer numbers must be between 0 and 31", entries[1].message);
    EXPECT_EQ("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31", entries[2].message);
    for (const CapturedLogEntry& e : entries)
    {
        EXPECT_EQ(LogType_Error, e.type);
        EXPECT_EQ("Modules/Physics2D/Public/Physics2DSettings", e.file);
        EXPECT_EQ(0, e.instanceID);
    }
}

TEST_F(Physics2DSettingsTest, AppliedGravityReachesTheWorldAndWakesOnlyWhenNonZero)
{
    GameObject& floating = NewObject("floating", nullptr, Vector3f(0, 5, 0));
    Add<Rigidbody2D>(floating);
    AddBox(floating, Vector2f(1, 1));
    GameObject& weightless = NewObject("weightless", nullptr, Vector3f(3, 5, 0));
    Rigidbody2D& weightlessBody = Add<Rigidbody2D>(weightless);
    weightlessBody.SetGravityScale(0.0f);
    AddBox(weightless, Vector2f(1, 1));
    Wake(floating);
    Wake(weightless);
    Rigidbody2D& body = *floating.QueryComponent<Rigidbody2D>();
    // Both bodies are put to sleep by hand and the test never steps the scene, so a body found
    // awake later was woken by the settings being applied.
    body.SetSleeping(true);
    weightlessBody.SetSleeping(true);

    Configure<StoredPhysics2DSettings>(Settings(), [](StoredPhysics2DSettings& s) { s.gravity = Vector2f(0, 0); });
    // Configure only rewrites and clamps the fields; the checks on the world come after
    // AwakeFromLoad, which applies them.
    Settings().AwakeFromLoad(0);
    EXPECT_EQ(0.0f, Scene().GetWorld()->GetGravity().y);
    EXPECT_TRUE(body.IsSleeping());

    Configure<StoredPhysics2DSettings>(Settings(), [](StoredPhysics2DSettings& s) { s.gravity = Vector2f(1, -20); });
    Settings().AwakeFromLoad(0);
    EXPECT_EQ(b2Vec2(1, -20), Scene().GetWorld()->GetGravity());
    // This body kept its default gravity scale, so the change to (1, -20) wakes it, whereas the
    // change to zero gravity above left it asleep.
    EXPECT_FALSE(body.IsSleeping());
    EXPECT_TRUE(weightlessBody.IsSleeping()) << "a body without gravity scale is not woken";
}

TEST_F(Physics2DSettingsTest, SolverValuesReachNewFixtures)
{
    Configure<StoredPhysics2DSettings>(Settings(), [](StoredPhysics2DSettings& s) {
        s.defaultContactOffset = 0.05f;
        s.solver[0] = 2.5f;
    });
    Settings().AwakeFromLoad(0);
    EXPECT_FLOAT_EQ(0.05f, GetPhysics2DSolverTuning().defaultContactOffset);
    // The limit is held in radians: 8 degrees times 0.017453292 is about 0.1396.
    EXPECT_FLOAT_EQ(8.0f * 0.017453292f, GetPhysics2DSolverTuning().maxAngularCorrection);
    GameObject& box = NewObject("box");
    BoxCollider2D& collider = AddBox(box, Vector2f(1, 1));
    // The edge radius is set while the box is still inactive, so that it is in place when Wake
    // leads to the fixture.
    Configure<StoredCollider2D>(collider, [](StoredCollider2D& c) { c.edgeRadius = 0.1f; });
    Wake(box);
    ASSERT_EQ(1u, collider.GetFixtures().size());
    const b2Fixture& fixture = *collider.GetFixtures()[0];
    // The shape's radius is the sum of the contact offset and the collider's edge radius: 0.05 +
    // 0.1 = 0.15.
    EXPECT_FLOAT_EQ(0.15f, fixture.GetShape()->m_radius);
    // The first solver value arrives as the fixture's restitution threshold.
    EXPECT_FLOAT_EQ(2.5f, fixture.GetRestitutionThreshold());
}

TEST(PhysicsMaterial2D, DefaultsClampsAndCombination)
{
    // A plain TEST has no SetUp to start the engine, so it is done here; if an earlier test
    // already did it, the call returns at once.
    EnsureEngineStarted();
    PhysicsMaterial2D* fresh = Produce<PhysicsMaterial2D>();
    fresh->Reset();
    EXPECT_EQ(0.4f, fresh->GetFriction());
    EXPECT_EQ(0.0f, fresh->GetBounciness());
    Object::DestroyObject(fresh);

    // Both values are clamped to 0 to 100000, infinities included, while NaN gives the defaults of
    // 0.4 and 0.
    const struct
    {
        float friction, bounciness, wantFriction, wantBounciness;
    } cases[] = {
        {-1.0f, 200000.0f, 0.0f, 100000.0f},
        {0.7f, 0.3f, 0.7f, 0.3f},
        {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(), 0.4f, 0.0f},
        {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 100000.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        PhysicsMaterial2D* material = MakeMaterial(c.friction, c.bounciness);
        EXPECT_EQ(c.wantFriction, material->GetFriction());
        EXPECT_EQ(c.wantBounciness, material->GetBounciness());
        // No fixture is active to collect the material, so the test destroys it itself.
        Object::DestroyObject(material);
    }

    // Friction mixes as a geometric mean, sqrt(0.4 * 0.9) = 0.6, so a frictionless side makes the
    // contact frictionless. Bounciness takes the larger value, whichever side it comes from.
    EXPECT_FLOAT_EQ(0.6f, MixFriction2D(0.4f, 0.9f));
    EXPECT_EQ(0.0f, MixFriction2D(0.0f, 0.9f));
    EXPECT_EQ(0.7f, MixBounciness2D(0.2f, 0.7f));
    EXPECT_EQ(0.7f, MixBounciness2D(0.7f, 0.2f));
}

TEST_F(Physics2DSettingsTest, TouchingFixturesCombineTheirMaterials)
{
    GameObject& ground = NewObject("ground", nullptr, Vector3f(0, -0.5f, 0));
    BoxCollider2D& groundBox = AddBox(ground, Vector2f(20, 1));
    // The material is set before Wake and, made while a fixture is active, is destroyed in its
    // TearDown.
    Configure<StoredCollider2D>(groundBox, [](StoredCollider2D& c) { c.material = MakeMaterial(0.9f, 0.7f); });
    Wake(ground);
    // Placed resting on the ground, so that it does not bounce off.
    GameObject& box = NewObject("box", nullptr, Vector3f(0, 0.52f, 0));
    // The box is 1 high, so its lower edge starts at 0.02, twice the default contact offset of
    // 0.01, above the ground's top at 0.
    Add<Rigidbody2D>(box);
    BoxCollider2D& boxCollider = AddBox(box, Vector2f(1, 1));
    Configure<StoredCollider2D>(boxCollider, [](StoredCollider2D& c) { c.material = MakeMaterial(0.4f, 0.2f); });
    Wake(box);
    StepFor(5);
    // The ground is the only other collider, so the first contact in the list is the one wanted;
    // the list is null if the two never came near each other.
    const b2ContactEdge* edge = boxCollider.GetBody()->GetContactList();
    ASSERT_NE(nullptr, edge);
    ASSERT_TRUE(edge->contact->IsTouching());
    // The four material values differ, so the results show the rule used: sqrt(0.9 * 0.4) = 0.6
    // for friction and the larger of 0.7 and 0.2 for restitution.
    EXPECT_FLOAT_EQ(0.6f, edge->contact->GetFriction());
    EXPECT_FLOAT_EQ(0.7f, edge->contact->GetRestitution());
}
