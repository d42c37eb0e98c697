// External forces: wind and force-field kernels at sample points, the gather of wind zones and
// force fields under each influence filter, and the stored form.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Modules/ParticleSystem/Modules/ModuleUpdateContext.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Modules/Wind/Public/WindModule.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // Checks how wind and force fields change particle velocity, from the bare kernels up to a
    // whole module update. The kernel tests place one particle through ForceFixture, apply a force
    // and compare its velocity with a value worked out by hand. The gather tests build real game
    // objects and read the records that GatherForceSources leaves in a ModuleUpdateContext,
    // including the references those records hold on parameter blocks. The last test fills such a
    // record by hand and passes it to Update. Kernels add to the stored velocity, so a fresh
    // fixture is built for each table row.
    const float kForceIdentity3x4[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

    struct ForceFixture
    {
        ParticleSystemParticles ps{kMemParticles};
        MinMaxCurve multiplier{kMemParticles};

        // Sets up one particle with a known state and a multiplier of 1, so the velocity read back
        // is the effect of the force alone. The seed is fixed, which keeps results that depend on
        // randomness repeatable.
        explicit ForceFixture(const Vector3f& position, const Vector3f& velocity = Vector3f(0, 0, 0))
        {
            multiplier.Reset(kMMCScalar, 1.0f);
            ParticleTests::AddTestParticles(ps, 1, [&](size_t i) {
                for (int c = 0; c < 3; ++c)
                {
                    // Reads x, y and z as three consecutive floats, to match the
                    // one-array-per-component storage of the particles.
                    ps.position[c].data()[i] = (&position.x)[c];
                    ps.velocity[c].data()[i] = (&velocity.x)[c];
                    ps.animatedVelocity[c].data()[i] = 0.0f;
                }
                ps.agePercent.data()[i] = 50.0f;
                ps.invStartLifetime.data()[i] = 1.0f;
                ps.randomSeed.data()[i] = 777u + uint32_t(i);
                ps.startSize[0].data()[i] = 1.0f;
            });
        }

        Vector3f Velocity() const { return Vector3f(ps.velocity[0][0], ps.velocity[1][0], ps.velocity[2][0]); }

        // Applies the field once and returns the new velocity. Both matrices are identity, so
        // field space and simulation space coincide. The kernel takes a range of four with a step
        // for each slot, but only particle 0 is read back. A second call would start from the
        // velocity the first one left.
        Vector3f Field(const ForceFieldParameters& p, float dt)
        {
            const float steps[4] = {dt, dt, dt, dt};
            ApplyForceField(ps, 0, 4, kForceIdentity3x4, kForceIdentity3x4, p, steps, multiplier);
            return Velocity();
        }
    };

    // The line from (0, 0) to (1, 1) in the polynomial form.
    void MakeForceRamp(MinMaxCurve& curve)
    {
        curve.Reset(kMMCCurve, 1.0f);
        Keyframe keys[2] = {Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f)};
        // With slope 1 at both ends the cubic through the keys is exactly the straight line, so
        // the curve returns its own input: 0.5 gives 0.5. Other slopes would bend it and spoil the
        // expected values.
        keys[0].outSlope = keys[1].inSlope = 1.0f;
        keys[0].inSlope = keys[1].outSlope = 1.0f;
        curve.GetOrCreateMaxCurve().curve.SetKeys(keys, 2);
        // Must follow SetKeys, since the polynomial is derived from the keys.
        curve.RebuildPolynomial();
    }

    void ExpectForceNear(const Vector3f& expected, const Vector3f& actual, const char* what)
    {
        EXPECT_NEAR(expected.x, actual.x, 1e-4f) << what;
        EXPECT_NEAR(expected.y, actual.y, 1e-4f) << what;
        EXPECT_NEAR(expected.z, actual.z, 1e-4f) << what;
    }

    // Writes the version 1 layout, in which the multiplier is a plain float and not a curve. It
    // carries the module's type string so that the converting read takes it for older module data.
    // With withMultiplier false the field is left out of the stream altogether.
    struct StoredExternalForcesV1
    {
        static const char* GetTypeString() { return "ExternalForcesModule"; }
        float multiplier = -1.0f;
        bool withMultiplier = true;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            bool enabled = true;
            particle_serialize::TransferParticleBool(transfer, enabled, "enabled");
            transfer.Align();
            if (withMultiplier)
                transfer.Transfer(multiplier, "multiplier");
        }
    };
}

TEST(ParticleExternalForces, WindAtSamplePoints)
{
    struct Case
    {
        const char* what;
        int mode;
        Vector3f position;
        // The velocity after one application, starting from rest. Directional wind ignores
        // position and gives direction times 1. Spherical wind points away from the centre and
        // fades with the square of the distance: at 5 of 10 it is 1 - 0.25 = 0.75, at 10 it is 0.
        // At the centre there is no outward direction, so the result must be zero and not NaN.
        Vector3f expected;
    };
    // Strength 2, step 0.5; the spherical zone at the origin with radius 10.
    const Case cases[] = {
        {"directional", 0, Vector3f(3, 4, 5), Vector3f(0, 0, 1)},
        {"spherical at 5", 1, Vector3f(5, 0, 0), Vector3f(0.75f, 0, 0)},
        {"spherical at the radius", 1, Vector3f(0, 10, 0), Vector3f(0, 0, 0)},
        {"spherical beyond", 1, Vector3f(0, 0, -12), Vector3f(0, 0, 0)},
        {"spherical at the centre", 1, Vector3f(0, 0, 0), Vector3f(0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        ForceFixture f(c.position);
        // The kernels take strength already multiplied by the time step, one value per particle of
        // the group.
        const float strength[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // 0.5 s x strength 2
        const float direction[3] = {0, 0, 1}, centre[3] = {0, 0, 0};
        if (c.mode == 0)
            ApplyDirectionalWind(f.ps, 0, 4, direction, strength, f.multiplier);
        else
            ApplySphericalWind(f.ps, 0, 4, centre, strength, f.multiplier, 10.0f);
        ExpectForceNear(c.expected, f.Velocity(), c.what);
    }
}

// Covers the shape test, the normalized distance nd and the separate effects. The ramp on
// directionX turns nd into a visible push along x: in a sphere from 2 to 4, distance 3 gives (3 -
// 2) / (4 - 2) = 0.5. The outer edge counts as inside, so distance 4 gives 1.
TEST(ParticleExternalForces, ForceFieldShapesAtSamplePoints)
{
    struct Case
    {
        const char* what;
        int shape;
        float rangeStart, rangeEnd;
        Vector3f position;
        Vector3f velocity;
        int effect;  // 0 direction x by the ramp over nd, 1 gravity 1, 2 rotation speed 2, 3 drag
        // Gravity focus for effect 1 and drag strength for effect 3. The other effects ignore it.
        float parameter;
        // A box measures nd by its largest axis, so the corner at 0.9 gives 0.9 although it is
        // about 1.56 from the centre. Gravity pulls towards a shell at focus times range: with
        // focus 0.5 and end 4 that is distance 2, so a particle at 3 moves inwards and one at 1
        // outwards. Drag takes strength times step off the speed, 5 - 2 = 3, and stops at 0 where
        // 10 would reverse it.
        Vector3f expected;
    };
    // Step 1 and multiplier 1 throughout.
    const Case cases[] = {
        {"sphere inside start", kForceFieldSphere, 2, 4, Vector3f(1, 0, 0), Vector3f(0, 0, 0), 0, 0, Vector3f(0, 0, 0)},
        {"sphere beyond end", kForceFieldSphere, 2, 4, Vector3f(5, 0, 0), Vector3f(0, 0, 0), 0, 0, Vector3f(0, 0, 0)},
        {"sphere nd 0.5", kForceFieldSphere, 2, 4, Vector3f(0, 3, 0), Vector3f(0, 0, 0), 0, 0, Vector3f(0.5f, 0, 0)},
        {"sphere nd 1", kForceFieldSphere, 2, 4, Vector3f(0, 0, 4), Vector3f(0, 0, 0), 0, 0, Vector3f(1, 0, 0)},
        {"hemisphere below", kForceFieldHemisphere, 0, 4, Vector3f(2, -0.1f, 0), Vector3f(0, 0, 0), 0, 0,
            Vector3f(0, 0, 0)},
        {"hemisphere on the plane", kForceFieldHemisphere, 0, 4, Vector3f(2, 0, 0), Vector3f(0, 0, 0), 0, 0,
            Vector3f(0.5f, 0, 0)},
        {"cylinder end cap", kForceFieldCylinder, 0, 4, Vector3f(2, 1, 0), Vector3f(0, 0, 0), 0, 0, Vector3f(0, 0, 0)},
        {"cylinder inside", kForceFieldCylinder, 0, 4, Vector3f(2, 0.99f, 0), Vector3f(0, 0, 0), 0, 0,
            Vector3f(0.5f, 0, 0)},
        {"cylinder gravity to the axis", kForceFieldCylinder, 0, 4, Vector3f(0, 0.5f, 3), Vector3f(0, 0, 0), 1, 0,
            Vector3f(0, 0, -1)},
        {"box corner", kForceFieldBox, 0, 1, Vector3f(0.9f, 0.9f, 0.9f), Vector3f(0, 0, 0), 0, 0, Vector3f(0.9f, 0, 0)},
        {"gravity beyond the focus", kForceFieldSphere, 0, 4, Vector3f(3, 0, 0), Vector3f(0, 0, 0), 1, 0.5f,
            Vector3f(-1, 0, 0)},
        {"gravity inside the focus", kForceFieldSphere, 0, 4, Vector3f(1, 0, 0), Vector3f(0, 0, 0), 1, 0.5f,
            Vector3f(1, 0, 0)},
        {"rotation", kForceFieldSphere, 0, 4, Vector3f(1, 0, 0), Vector3f(3, 1, 0), 2, 0, Vector3f(0, 0, -2)},
        {"drag 2", kForceFieldSphere, 0, 4, Vector3f(1, 0, 0), Vector3f(0, 5, 0), 3, 2, Vector3f(0, 3, 0)},
        {"drag 10", kForceFieldSphere, 0, 4, Vector3f(1, 0, 0), Vector3f(0, 5, 0), 3, 10, Vector3f(0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        ForceFixture f(c.position, c.velocity);
        ForceFieldParameters p(kMemParticles);
        p.shape = c.shape;
        p.rangeStart = c.rangeStart;
        p.rangeEnd = c.rangeEnd;
        // Matters to the cylinder rows: length 2 reaches 1 to either side of the centre, so y = 1
        // is already outside and 0.99 is inside.
        p.length = 2.0f;
        // Either scaling would make the drag depend on size or speed, and 5 - 2 = 3 would no
        // longer hold.
        p.multiplyDragBySize = p.multiplyDragByVelocity = false;
        switch (c.effect)
        {
            case 0: MakeForceRamp(p.directionX); break;
            case 1:
                p.gravityStrength.Reset(kMMCScalar, 1.0f);
                p.gravityFocus = c.parameter;
                break;
            case 2:
                p.rotationSpeed.Reset(kMMCScalar, 2.0f);
                // Full attraction replaces the old velocity instead of adding to it: (3, 1, 0)
                // becomes speed 2 along the tangent at (1, 0, 0), which is -z.
                p.rotationAttraction.Reset(kMMCScalar, 1.0f);
                break;
            default: p.dragStrength.Reset(kMMCScalar, c.parameter); break;
        }
        ExpectForceNear(c.expected, f.Field(p, 1.0f), c.what);
    }
}

TEST(ParticleExternalForces, VelocityFieldTakesTheNearestVoxelAndTiltKeepsLength)
{
    ForceFixture f(Vector3f(1.5f, 0, 0), Vector3f(0, 0, 0));
    ForceFieldParameters p(kMemParticles);
    p.rangeEnd = 2.0f;
    p.vectorFieldAttraction.Reset(kMMCScalar, 1.0f);
    p.vectorFieldSpeed.Reset(kMMCScalar, 2.0f);
    p.vectorFieldWidth = 2;
    p.vectorFieldHeight = p.vectorFieldDepth = 1;
    // Colour channels serve directly as vector components, r for x and g for y. The voxels differ
    // in direction so that blending neighbours would show up as a nonzero x.
    p.vectorFieldVoxels.push_back(ColorRGBAf(1, 0, 0, 1));
    p.vectorFieldVoxels.push_back(ColorRGBAf(0, 1, 0, 1));
    // x 1.5 over the cube of +-2 lies in the second voxel.
    ExpectForceNear(Vector3f(0, 2, 0), f.Field(p, 1.0f), "voxel");

    // A tilted rotation still gives the speed along a unit tangent.
    ForceFixture g(Vector3f(1, 0, 0), Vector3f(0, 0, 0));
    // Keeps the default shape and range, which have to contain a point at distance 1 or the speed
    // would stay 0.
    ForceFieldParameters r(kMemParticles);
    r.rotationSpeed.Reset(kMMCScalar, 2.0f);
    r.rotationAttraction.Reset(kMMCScalar, 1.0f);
    r.rotationRandomness[0] = r.rotationRandomness[1] = 0.5f;
    // Checks the length only, because the direction depends on the random tilt.
    EXPECT_NEAR(2.0f, Magnitude(g.Field(r, 1.0f)), 1e-4f);

    float s, c;
    // Includes a negative angle and one close to pi, where an approximation over a limited range
    // would drift first.
    for (float a : {0.0f, 0.5f, -1.2f, 3.0f})
    {
        ForceFieldSinCos(a, s, c);
        EXPECT_NEAR(std::sin(a), s, 1e-5f) << a;
        EXPECT_NEAR(std::cos(a), c, 1e-5f) << a;
    }
}

TEST(ParticleExternalForces, StoredFormClampsAndConvertsTheOlderMultiplier)
{
    ExternalForcesModule module(kMemParticles);
    // One above the highest filter, 2. The transfer clamps the member itself, so after the round
    // trip the written module holds 2 as well as the one read.
    module.influenceFilter = 3;
    module.multiplierCurve.Reset(kMMCScalar, -2.0f);
    // An empty reference must survive as an entry; reading does not shorten the list.
    module.influenceList.push_back(PPtr<ParticleSystemForceField>());
    ExternalForcesModule read(kMemParticles);
    ParticleTests::RoundTrip(module, read);
    EXPECT_EQ(2, module.influenceFilter);
    EXPECT_EQ(2, read.influenceFilter);
    EXPECT_EQ(0.0f, read.multiplierCurve.scalar);
    EXPECT_EQ(1u, read.influenceList.size());

    // The older float becomes a scalar curve. Its -1 comes through as it is, while the current
    // form raised -2 to 0 above. Without the field the scalar is 1.
    for (bool present : {true, false})
    {
        StoredExternalForcesV1 old;
        old.withMultiplier = present;
        ExternalForcesModule converted(kMemParticles);
        ParticleTests::ReadConverting(old, converted);
        EXPECT_TRUE(converted.enabled);
        EXPECT_EQ(kMMCScalar, converted.multiplierCurve.minMaxState);
        EXPECT_EQ(present ? -1.0f : 1.0f, converted.multiplierCurve.scalar);
    }
}

namespace
{
    // A directional zone with constant answers except for the pulse magnitude, which a test may
    // change between gathers. It does not link itself into the wind module's list: the test sets
    // the node's payload, inserts the node and removes it again.
    class TestWindZone : public IWindZone
    {
    public:
        explicit TestWindZone(Transform* t) : transform(t) {}
        Transform* GetWindZoneTransform() const override { return transform; }
        int32_t GetMode() const override { return kWindZoneDirectional; }
        float GetRadius() const override { return 20.0f; }
        float GetWindMain() const override { return 2.0f; }
        float GetWindTurbulence() const override { return 0.0f; }
        float GetWindPulseMagnitude() const override { return magnitude; }
        float GetWindPulseFrequency() const override { return 0.5f; }

        Transform* transform;
        // At 0 the pulse has no effect and the gathered strength equals the main wind of 2.
        float magnitude = 0.0f;
        WindZoneListNode node;
    };

    // Owns the game objects and the last gathered context. Objects are destroyed after each test,
    // so fields of one test do not count in the next. The context is a member and outlives
    // TearDown, which works because its records hold their own references to the parameter blocks.
    class ExternalForcesGather : public testing::Test
    {
    protected:
        void SetUp() override { Physics2DTests::EnsureEngineStarted(); }
        void TearDown() override
        {
            for (GameObject* go : m_Objects)
                DestroyObjectHighLevel(go);
        }

        ParticleSystemForceField& NewField(uint32_t layer)
        {
            GameObject& go = CreateGameObject("field", "Transform", nullptr);
            go.SetLayer(layer);
            m_Objects.push_back(&go);
            return *static_cast<ParticleSystemForceField*>(AddComponent(go, TypeOf<ParticleSystemForceField>()));
        }

        // Starts from a new context each time. The assignment destroys the previous one first,
        // which releases its block references and makes pointers and references into its records
        // invalid.
        size_t Gather(ExternalForcesModule& module)
        {
            m_Context = std::make_unique<ModuleUpdateContext>();
            module.GatherForceSources(*m_Context);
            return m_Context->forceSources.size();
        }

        std::vector<GameObject*> m_Objects;
        std::unique_ptr<ModuleUpdateContext> m_Context;
    };
}

TEST_F(ExternalForcesGather, FiltersSelectEachFieldOnce)
{
    ExternalForcesModule module(kMemParticles);
    ParticleSystemForceField& onThree = NewField(3);
    ParticleSystemForceField& onFive = NewField(5);
    module.influenceList.push_back(PPtr<ParticleSystemForceField>(&onThree));
    module.influenceList.push_back(PPtr<ParticleSystemForceField>(&onFive));
    // The second entry for the same field must not yield a second record, or its force would count
    // twice.
    module.influenceList.push_back(PPtr<ParticleSystemForceField>(&onFive));

    EXPECT_EQ(2u, Gather(module)) << "layer mask, every layer";
    module.influenceMask.m_Bits = 0;
    EXPECT_EQ(0u, Gather(module)) << "mask 0";
    module.influenceFilter = kInfluenceFilterList;
    EXPECT_EQ(2u, Gather(module)) << "list, duplicates once";
    module.influenceFilter = kInfluenceFilterLayerMaskAndList;
    // Bit 3 selects onThree, which the list names too, so the union is still two records: the
    // masked field first, then onFive from the list.
    module.influenceMask.m_Bits = 1u << 3;
    EXPECT_EQ(2u, Gather(module)) << "mask and list";
    EXPECT_EQ(onThree.GetParameterBlock(), m_Context->forceSources[0].parameters);
    EXPECT_EQ(onFive.GetParameterBlock(), m_Context->forceSources[1].parameters);
    // One reference belongs to the field and one to its single record.
    EXPECT_EQ(2, onFive.GetParameterBlock()->refCount.load());

    // Being named in the list does not help: a disabled component and an inactive object are both
    // passed over.
    onFive.SetEnabled(false);
    onThree.GetGameObject().SetActive(false);
    EXPECT_EQ(0u, Gather(module)) << "disabled and inactive";
    m_Context.reset();
    EXPECT_EQ(1, onFive.GetParameterBlock()->refCount.load());
}

TEST_F(ExternalForcesGather, ABlockHeldByARecordStaysWhileTheFieldChangesIt)
{
    ExternalForcesModule module(kMemParticles);
    ParticleSystemForceField& field = NewField(0);
    field.EditParameters().rangeEnd = 3.0f;
    ASSERT_EQ(1u, Gather(module));
    // A borrowed pointer, kept valid by the record's reference alone once the field has moved to
    // another block.
    ForceFieldParameters* held = m_Context->forceSources[0].parameters;
    // The block is shared at this point, so the edit goes to a new block for the field, and the
    // record still sees 3 as it was when gathered.
    field.EditParameters().rangeEnd = 7.0f;
    EXPECT_NE(held, field.GetParameterBlock());
    EXPECT_EQ(3.0f, held->rangeEnd);
    EXPECT_EQ(1, held->refCount.load());
    m_Context.reset();
}

TEST_F(ExternalForcesGather, WindZonesOfTheMaskArePulsed)
{
    IWind& wind = GetWindModule();
    GameObject& go = CreateGameObject("wind", "Transform", nullptr);
    m_Objects.push_back(&go);
    go.SetLayer(4);
    TestWindZone zone(go.QueryComponent<Transform>());
    // Set before linking, because a walk over the list gets from the node to the zone through the
    // payload.
    zone.node.payload = &zone;
    zone.node.InsertBefore(wind.GetWindZones());

    ExternalForcesModule module(kMemParticles);
    ASSERT_EQ(1u, Gather(module));
    const ExternalForceSource& source = m_Context->forceSources[0];
    // A wind record has shape -1 where a field's record has its shape.
    EXPECT_EQ(-1, source.shape);
    EXPECT_EQ(2.0f, source.windStrength);
    EXPECT_EQ(20.0f, source.windRadius);

    zone.magnitude = 1.0f;
    ASSERT_EQ(1u, Gather(module));
    // The phase is wind time times pi times the pulse frequency of 0.5. At time 0 the three
    // cosines add up to 3, so the strength would be 2 x (1 + 0.999) = 3.998.
    const float a = m_Context->windTime * 3.14159274f * 0.5f;
    // Indexes the new context, since the earlier reference pointed into the one that Gather
    // replaced.
    EXPECT_FLOAT_EQ(2.0f * (1.0f + (std::cos(a) + std::cos(0.375f * a) + std::cos(0.05f * a)) * 0.333f),
        m_Context->forceSources[0].windStrength);

    // Clears the zone's layer alone, so the empty result comes from bit 4.
    module.influenceMask.m_Bits = ~(1u << 4);
    EXPECT_EQ(0u, Gather(module));
    module.influenceMask.m_Bits = 0xFFFFFFFFu;
    // The list can name only force fields, so this filter yields no wind even with a full mask.
    module.influenceFilter = kInfluenceFilterList;
    EXPECT_EQ(0u, Gather(module));
    // The zone is a local object; leaving its node linked would leave the wind module with a
    // dangling pointer.
    zone.node.RemoveFromList();
}

TEST(ParticleExternalForces, UpdateCarriesFieldsIntoTheSimulationSpaceAndCullsByBounds)
{
    ExternalForcesModule module(kMemParticles);
    module.enabled = true;
    ParticleSystemReadOnlyState settings(kMemParticles);
    settings.moveWithTransform = 1;
    ParticleSystemState state;
    // Bounds are set by hand around the particle at x = 10, and culling compares fields with them
    // and not with particle positions.
    state.boundsMin = Vector3f(9, -1, -1);
    state.boundsMax = Vector3f(11, 1, 1);
    const float dt[4] = {1, 1, 1, 1};
    struct Case
    {
        const char* what;
        float scale, multiplier;
        Vector3f fieldAt;
        // At x = 14 a range of 1 covers 13 to 15 and misses the bounds, which end at 11. Scaled by
        // 4 it covers 10 to 18, so the particle lies exactly on the edge, still inside, and the
        // push is scaled to 4.
        Vector3f expected;
    };
    // A field of range 1 pushing along its local x by 1; the particle at (10, 0, 0).
    const Case cases[] = {
        {"scale 2 doubles the push", 2.0f, 1.0f, Vector3f(10, 0, 0), Vector3f(2, 0, 0)},
        {"multiplier 0 skips all", 1.0f, 0.0f, Vector3f(10, 0, 0), Vector3f(0, 0, 0)},
        {"beyond the bounds", 1.0f, 1.0f, Vector3f(14, 0, 0), Vector3f(0, 0, 0)},
        {"a scaled range reaches the particle", 4.0f, 1.0f, Vector3f(14, 0, 0), Vector3f(4, 0, 0)},
    };
    for (const Case& c : cases)
    {
        ForceFixture f(Vector3f(10, 0, 0));
        module.multiplierCurve.Reset(kMMCScalar, c.multiplier);
        ModuleUpdateContext context;
        // The record takes over this first reference, so the test does not release the block
        // itself.
        ForceFieldParameters* block = ForceFieldParameters::Create(kMemParticles);
        block->rangeEnd = 1.0f;
        // A constant push does not vary with distance, so the results show scale and culling only.
        block->directionX.Reset(kMMCScalar, 1.0f);
        ExternalForceSource source{};
        source.transform.SetTRS(c.fieldAt, Quaternionf::identity, Vector3f(c.scale, c.scale, c.scale));
        source.shape = kForceFieldSphere;
        source.parameters = block;
        context.forceSources.push_back(source);
        module.Update(settings, state, context, f.ps, 0, 4, dt);
        ExpectForceNear(c.expected, f.Velocity(), c.what);
    }
}
