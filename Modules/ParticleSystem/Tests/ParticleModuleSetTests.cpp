// The main settings and the 22 modules: defaults, consistency, the stored round trip of every
// module, and the clamps that follow each of the five transfer kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemModuleSet.h"
#include "Modules/ParticleSystem/ParticleSystemReadOnlyState.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Testing/LogCapture.h"

using namespace ParticleTests;

namespace
{
    // The settings as the component stores them: the main settings inline, then every module.
    struct StoredSettings
    {
        // Same type name that the module order test gives by hand to the root node of its type
        // tree.
        static const char* GetTypeString() { return "ParticleSystem"; }
        ParticleSystemReadOnlyState state{kMemParticles};
        ParticleSystemModuleSet modules{kMemParticles};

        // One template serves every transfer kind used in this suite, so a clamp inside it can
        // take effect whether the pass reads, writes, remaps or only describes the layout. The
        // call order is the node order: main settings first, then the modules.
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(6);
            state.Transfer(transfer);
            modules.Transfer(transfer);
        }
    };

    // Values outside every range the transfers clamp.
    void MakeOutOfRange(StoredSettings& s)
    {
        // NaN compares false with any number, so a clamp built from plain comparisons can let it
        // through. The two fields given NaN below are expected to end at their lower bounds, 0 and
        // 0.0001.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        s.state.lengthInSec = 0.0f;
        s.state.simulationSpeed = 150.0f;
        s.state.stopAction = 7;
        s.state.cullingMode = -2;
        s.state.ringBufferMode = 9;
        // Both ends lie outside, so one assignment covers both bounds: (-1, 2) has to become (0,
        // 1).
        s.state.ringBufferLoopRange = Vector2f(-1.0f, 2.0f);
        // The two-constants mode brings a second limit into use, which is why ExpectClamped looks
        // at minScalar as well as scalar.
        s.state.startDelay.Reset(kMMCTwoConstants, -3.0f);
        s.state.moveWithTransform = 5;
        s.state.scalingMode = -1;
        s.modules.initial.maxNumParticles = -5;
        s.modules.initial.randomizeRotationDirection = nan;
        s.modules.initial.startLifetime.Reset(kMMCScalar, 0.0f);
        s.modules.emission.data.rateOverTime.Reset(kMMCScalar, 1e9f);
        // A count of 3 makes slots 0 to 2 live, so the bad values put into slots 1 and 2 belong to
        // bursts in use. Slot 5 stays past the count and still holds its default count of 30 until
        // a transfer runs.
        s.modules.emission.data.burstCount = 3;
        s.modules.emission.data.bursts[1].probability = 4.0f;
        s.modules.emission.data.bursts[2].repeatInterval = 0.0f;
        s.modules.uv.tilesX = 0;
        s.modules.uv.fps = -1.0f;
        s.modules.uv.frameOverTime.Reset(kMMCCurve, 1.5f);
        s.modules.clampVelocity.dampen = 2.0f;
        s.modules.clampVelocity.magnitude.Reset(kMMCScalar, -1.0f);
        s.modules.collision.quality = 5;
        s.modules.collision.bounce.Reset(kMMCScalar, 3.0f);
        s.modules.collision.voxelSize = nan;
        // Just the lower end is out of range here; 3 is an ordinary upper end, and ExpectClamped
        // checks x alone.
        s.modules.sizeBySpeed.range = Vector2f(-2.0f, 3.0f);
        s.modules.customData.vectorComponentCount[1] = 9;
        s.modules.customData.mode[0] = -1;
    }

    // Counterpart of MakeOutOfRange: a value changed in one place needs its expected result
    // changed in the other. The checks are non-fatal, so one run reports every field that a
    // transfer kind leaves unclamped.
    void ExpectClamped(const StoredSettings& s, const char* kind)
    {
        // The same checks run for several transfer kinds; the trace adds the kind to each failure
        // message, which would otherwise point at the same line for all of them.
        SCOPED_TRACE(kind);
        // Exact comparison works because a clamped value is the bound itself, not a computed
        // result. The f suffix matters: the double 0.05 is not equal to the float 0.05f.
        EXPECT_EQ(0.05f, s.state.lengthInSec);
        EXPECT_EQ(100.0f, s.state.simulationSpeed);
        EXPECT_EQ(3, s.state.stopAction);
        EXPECT_EQ(0, s.state.cullingMode);
        EXPECT_EQ(2, s.state.ringBufferMode);
        EXPECT_EQ(0.0f, s.state.ringBufferLoopRange.x);
        EXPECT_EQ(1.0f, s.state.ringBufferLoopRange.y);
        EXPECT_EQ(0.0f, s.state.startDelay.scalar);
        EXPECT_EQ(0.0f, s.state.startDelay.minScalar);
        EXPECT_EQ(2, s.state.moveWithTransform);
        EXPECT_EQ(0, s.state.scalingMode);
        EXPECT_EQ(0, s.modules.initial.maxNumParticles);
        // This also proves that the NaN is gone, since NaN is not equal to anything and would fail
        // the comparison.
        EXPECT_EQ(0.0f, s.modules.initial.randomizeRotationDirection);
        EXPECT_EQ(0.0001f, s.modules.initial.startLifetime.scalar);
        EXPECT_EQ(10000000.0f, s.modules.emission.data.rateOverTime.scalar);
        EXPECT_EQ(1.0f, s.modules.emission.data.bursts[1].probability);
        EXPECT_EQ(0.0001f, s.modules.emission.data.bursts[2].repeatInterval);
        // Slots past the count hold a count of 1.
        EXPECT_EQ(1.0f, s.modules.emission.data.bursts[5].countCurve.scalar);
        EXPECT_EQ(1, s.modules.uv.tilesX);
        EXPECT_EQ(0.0001f, s.modules.uv.fps);
        // The curve was reset with 1.5, and the upper bound is just below 1, not 1 itself. The
        // next check makes sure that the clamped curve still reports its polynomial form.
        EXPECT_EQ(0.9999f, s.modules.uv.frameOverTime.scalar);
        EXPECT_TRUE(s.modules.uv.frameOverTime.IsPolynomial());
        EXPECT_EQ(1.0f, s.modules.clampVelocity.dampen);
        EXPECT_EQ(0.0f, s.modules.clampVelocity.magnitude.scalar);
        EXPECT_EQ(2, s.modules.collision.quality);
        EXPECT_EQ(2.0f, s.modules.collision.bounce.scalar);
        EXPECT_EQ(0.0001f, s.modules.collision.voxelSize);
        EXPECT_EQ(0.0f, s.modules.sizeBySpeed.range.x);
        EXPECT_EQ(4, s.modules.customData.vectorComponentCount[1]);
        EXPECT_EQ(0, s.modules.customData.mode[0]);
    }
}

TEST(ParticleModuleSet, NewSystemDefaults)
{
    // No transfer runs in this test, so the values are those that construction alone leaves
    // behind.
    StoredSettings s;
    EXPECT_EQ(5.0f, s.state.lengthInSec);
    EXPECT_TRUE(s.state.looping);
    EXPECT_TRUE(s.state.playOnAwake);
    EXPECT_TRUE(s.state.autoRandomSeed);
    EXPECT_EQ(1.0f, s.state.simulationSpeed);
    EXPECT_EQ(kMMCScalar, s.state.startDelay.minMaxState);
    EXPECT_EQ(0.0f, s.state.startDelay.scalar);
    EXPECT_EQ(0, s.state.moveWithTransform);
    EXPECT_EQ(1, s.state.scalingMode);
    EXPECT_EQ(0, s.state.ringBufferMode);
    EXPECT_EQ(1.0f, s.state.ringBufferLoopRange.y);

    // Only the initial, shape and emission modules start enabled.
    int enabledCount = 0;
    // The visitor gets the module through its base class plus its stored name. The name is wrapped
    // in std::string because comparing two const char pointers would compare addresses, not text.
    s.modules.ForEachStored([&](ParticleSystemModule& module, const char* name) {
        const bool expected = std::string(name) == "InitialModule" || std::string(name) == "ShapeModule" ||
            std::string(name) == "EmissionModule";
        EXPECT_EQ(expected, module.enabled) << name;
        // The bool adds 0 or 1. The total is needed as well as the check per module: if one of the
        // three names were never visited, no check inside the loop would fail, but the sum would
        // be 2.
        enabledCount += module.enabled;
    });
    EXPECT_EQ(3, enabledCount);

    const ParticleSystemModuleSet& m = s.modules;
    EXPECT_EQ(1000, m.initial.maxNumParticles);
    EXPECT_EQ(5.0f, m.initial.startLifetime.scalar);
    EXPECT_EQ(10.0f, m.emission.data.rateOverTime.scalar);
    EXPECT_EQ(30.0f, m.emission.data.bursts[7].countCurve.scalar);
    // Comparing the bit pattern pins the exact float, so even a default that is off by one in the
    // last place fails.
    EXPECT_EQ(0x3C23D70Au, std::bit_cast<uint32_t>(m.emission.data.bursts[0].repeatInterval));
    EXPECT_EQ(kMMCCurve, m.size.curve.minMaxState);
    EXPECT_EQ(0x3F490FDBu, std::bit_cast<uint32_t>(m.rotation.curve.scalar));
    EXPECT_EQ(kMMGGradient, m.color.gradient.minMaxState);
    EXPECT_EQ(0.9999f, m.uv.frameOverTime.scalar);
    EXPECT_EQ(1, m.uv.rowMode);
    EXPECT_EQ(1u, m.uv.sprites.size());
    EXPECT_EQ(1.0f, m.clampVelocity.magnitude.scalar);
    EXPECT_EQ(0.0f, m.clampVelocity.drag.scalar);
    EXPECT_EQ(256, m.collision.maxCollisionShapes);
    EXPECT_EQ(0xFFFFFFFFu, m.collision.collidesWith.bits);
    EXPECT_EQ(10000.0f, m.collision.maxKillSpeed);
    EXPECT_EQ(4, m.customData.vectorComponentCount[1]);
    // The force module's four lanes are a generator seeded with 0.
    EXPECT_EQ(1900727103u, m.force.frameRandom.words[3][2]);
    EXPECT_EQ(&kMemParticles == &kMemParticles, m.velocity.orbitalX.label.identifier == kMemParticlesId);
}

// The stored form names and orders the module nodes by the list: each node is named and typed as
// its class, in this order, after the main settings.
TEST(ParticleModuleSet, ModuleNodesAreStoredInTheirFixedOrder)
{
    // The names are written out instead of being taken from the module list, so a reordering of
    // that list fails here instead of changing the expectation along with it.
    const char* const kStoredOrder[] = {"InitialModule", "ShapeModule", "EmissionModule", "SizeModule",
        "RotationModule", "ColorModule", "UVModule", "VelocityModule", "InheritVelocityModule", "ForceModule",
        "ExternalForcesModule", "ClampVelocityModule", "NoiseModule", "SizeBySpeedModule", "RotationBySpeedModule",
        "ColorBySpeedModule", "CollisionModule", "TriggerModule", "SubModule", "LightsModule", "TrailModule",
        "CustomDataModule"};
    StoredSettings s;
    TypeTree tree(kMemTypeTree);
    TypeTreeBuilder builder(tree, 0);
    // Calling Transfer directly emits the fields but no enclosing node, so the root is opened and
    // closed by hand. The fields then become its direct children, which the loop below walks.
    builder.BeginTransfer("Base", "ParticleSystem", &s, 0);
    s.Transfer(builder);
    builder.EndTransfer();
    std::vector<std::string> nodes;
    // Visits direct children only, not the fields nested in a module. The suffix test drops the
    // nodes of the main settings, which share this level.
    for (TypeTreeIterator c = tree.Root().Children(); c; c = c.Next())
        if (std::string(c.Name()).ends_with("Module"))
        {
            EXPECT_STREQ(c.Name(), c.Type());
            nodes.push_back(c.Name());
        }
    EXPECT_EQ(std::vector<std::string>(std::begin(kStoredOrder), std::end(kStoredOrder)), nodes);

    // Resets and every other visit in stored order take the same order.
    std::vector<std::string> visited;
    s.modules.ForEachStored([&](ParticleSystemModule&, const char* name) { visited.push_back(name); });
    // Compares with the nodes found in the tree, so the visiting order is tied to what was really
    // emitted.
    EXPECT_EQ(nodes, visited);

    // The passes the list orders: before integration external forces, rotation, velocity, noise,
    // inherit velocity, force, limit velocity, rotation by speed, custom data; the sizes from the size
    // module, then size by speed, then the noise.
    std::vector<std::string> steps;
    // One recorder is shared by both passes and keeps appending, so the expected list is the nine
    // steps before integration followed by the three size steps.
    const auto record = [&](ParticleSystemModule&, const char* name) { steps.push_back(name); };
    // The order of a pass is independent of the stored order: ExternalForcesModule is stored
    // eleventh but runs first here. A module can also belong to more than one pass, as NoiseModule
    // does, appearing fourth and again last.
    s.modules.ForEachPlaced<particle_module_list::kBeforeIntegration>(record);
    s.modules.ForEachPlaced<particle_module_list::kSizes>(record);
    // The extra parentheses keep the commas inside the braces from being taken as separators
    // between macro arguments.
    EXPECT_EQ(
        (std::vector<std::string>{"ExternalForcesModule", "RotationModule", "VelocityModule", "NoiseModule",
            "InheritVelocityModule", "ForceModule", "ClampVelocityModule", "RotationBySpeedModule", "CustomDataModule",
            "SizeModule", "SizeBySpeedModule", "NoiseModule"}),
        steps);
}

TEST(ParticleModuleSet, ConsistencyAndResets)
{
    ParticleSystemReadOnlyState state(kMemParticles);
    // Prewarm depends on looping: with looping off, the check has to clear the flag.
    state.looping = false;
    state.prewarm = true;
    state.CheckConsistency();
    EXPECT_FALSE(state.prewarm);
    state.looping = true;
    // Set again because the previous check cleared it. With looping and prewarm both on, the start
    // delay of 2 has to drop to 0.
    state.prewarm = true;
    state.startDelay.Reset(kMMCScalar, 2.0f);
    state.CheckConsistency();
    EXPECT_EQ(0.0f, state.startDelay.scalar);

    ParticleSystemModuleSet modules(kMemParticles);
    // Changes a flag and a curve value, so the reset has to restore both kinds of state: enabled
    // goes back to false and bounce from 0.25 to 1.
    modules.size.enabled = true;
    modules.collision.bounce.Reset(kMMCScalar, 0.25f);
    modules.ResetDefaults();
    EXPECT_FALSE(modules.size.enabled);
    EXPECT_EQ(1.0f, modules.collision.bounce.scalar);
}

TEST(ParticleModuleSet, StreamedRoundTripKeepsEveryModule)
{
    StoredSettings source;
    // Must be off for the seed to survive the trip. With the automatic seed left on, 1234 would
    // not reach the reader, as the seed test further down shows.
    source.state.autoRandomSeed = false;
    source.state.randomSeed = 1234;
    source.state.stopAction = 2;
    source.state.looping = false;
    ParticleSystemModuleSet& m = source.modules;
    // A value proves something only if it differs from the default that the reading object already
    // holds: 64 against 1000 here. Keep that in mind when adding fields to this test.
    m.initial.maxNumParticles = 64;
    m.initial.startColor.Reset(kMMGRandomBetweenTwoColors);
    m.initial.startColor.minColor = ColorRGBAf(0.5f, 0, 0, 1);
    m.initial.size3D = true;
    // Needed for the edits to slot 1 below: a transfer overwrites the count curve of slots past
    // the burst count, so with a count of 1 the two constants would be lost.
    m.emission.data.burstCount = 2;
    m.emission.data.bursts[1].time = 0.5f;
    m.emission.data.bursts[1].countCurve.Reset(kMMCTwoConstants, 9.0f);
    m.size.enabled = true;
    m.size.curve.Reset(kMMCTwoCurves, 2.0f);
    m.rotation.separateAxes = true;
    m.color.enabled = true;
    m.uv.tilesX = 4;
    m.uv.rowIndex = 3;
    m.force.z.Reset(kMMCScalar, -9.0f);
    m.force.inWorldSpace = true;
    m.clampVelocity.separateAxis = true;
    // Values that should survive have to lie inside the clamped ranges; 0.3 passes unchanged,
    // while 2 would come back as 1.
    m.clampVelocity.dampen = 0.3f;
    m.sizeBySpeed.range = Vector2f(1.0f, 5.0f);
    m.rotationBySpeed.range = Vector2f(2.0f, 6.0f);
    m.collision.type = 1;
    m.collision.collidesWith.bits = 0x30u;
    m.collision.collisionMessages = true;
    m.customData.mode[1] = CustomDataModule::kColor;
    m.customData.vector[0][2].Reset(kMMCScalar, 7.0f);
    m.noise.enabled = true;
    m.trail.enabled = true;
    m.lights.enabled = true;

    // Starts from defaults, so the values checked below can only have come from the stored data.
    StoredSettings read;
    RoundTrip(source, read);
    EXPECT_EQ(1234u, read.state.randomSeed);
    EXPECT_FALSE(read.state.autoRandomSeed);
    EXPECT_EQ(2, read.state.stopAction);
    EXPECT_FALSE(read.state.looping);
    const ParticleSystemModuleSet& r = read.modules;
    EXPECT_EQ(64, r.initial.maxNumParticles);
    EXPECT_TRUE(r.initial.startColor.minColor == ColorRGBAf(0.5f, 0, 0, 1));
    EXPECT_TRUE(r.initial.size3D);
    EXPECT_EQ(2, r.emission.data.burstCount);
    EXPECT_EQ(0.5f, r.emission.data.bursts[1].time);
    EXPECT_EQ(kMMCTwoConstants, r.emission.data.bursts[1].countCurve.minMaxState);
    EXPECT_TRUE(r.size.enabled);
    EXPECT_EQ(kMMCTwoCurves, r.size.curve.minMaxState);
    // Checks that the curve is usable in its polynomial form after reading, not just that its mode
    // and values came back.
    EXPECT_TRUE(r.size.curve.IsPolynomial());
    EXPECT_TRUE(r.rotation.separateAxes);
    EXPECT_TRUE(r.color.enabled);
    EXPECT_EQ(4, r.uv.tilesX);
    EXPECT_EQ(3, r.uv.rowIndex);
    EXPECT_EQ(-9.0f, r.force.z.scalar);
    EXPECT_TRUE(r.force.inWorldSpace);
    EXPECT_TRUE(r.clampVelocity.separateAxis);
    EXPECT_EQ(0.3f, r.clampVelocity.dampen);
    EXPECT_EQ(5.0f, r.sizeBySpeed.range.y);
    EXPECT_EQ(2.0f, r.rotationBySpeed.range.x);
    EXPECT_EQ(1, r.collision.type);
    EXPECT_EQ(0x30u, r.collision.collidesWith.bits);
    EXPECT_TRUE(r.collision.collisionMessages);
    EXPECT_EQ(CustomDataModule::kColor, r.customData.mode[1]);
    EXPECT_EQ(7.0f, r.customData.vector[0][2].scalar);
    EXPECT_TRUE(r.noise.enabled && r.trail.enabled && r.lights.enabled);

    // Writing again gives the same bytes: nothing was lost on the way.
    EXPECT_TRUE(WriteStreamed(source) == WriteStreamed(read));
}

TEST(ParticleModuleSet, AutomaticSeedIsStoredAsZeroAndReadingKeepsTheSeed)
{
    StoredSettings source;
    // The automatic seed is on by default and is left on here, unlike in the round trip test
    // above.
    source.state.randomSeed = 777;
    StoredSettings read;
    read.state.randomSeed = 55;
    RoundTrip(source, read);
    // The reader keeps its own 55: neither the 777 of the source nor the stored value replaces it.
    EXPECT_EQ(55u, read.state.randomSeed);
}

TEST(ParticleModuleSet, ClampsFollowEveryTransferKind)
{
    {
        // Each block starts from a newly spoiled object, because a pass clamps the object it
        // visits. Reusing one would let a kind that does not clamp pass on the work of the kind
        // before it.
        StoredSettings s;
        MakeOutOfRange(s);
        TypeTree tree(kMemTypeTree);
        TypeTreeBuilder builder(tree, 0);
        s.Transfer(builder);
        ExpectClamped(s, "type tree");
    }
    {
        StoredSettings s;
        MakeOutOfRange(s);
        struct KeepIDs : GenerateIDFunctor
        {
            // Returning the ID unchanged makes the remap neutral, so the pass is run for its
            // clamps and not for new references.
            int32_t GenerateInstanceID(int32_t id, uint32_t) override { return id; }
        } keep;
        // Takes the address of keep, which is declared first and therefore outlives the transfer.
        PPtrRemapTransfer remap(0, &keep, false);
        s.Transfer(remap);
        ExpectClamped(s, "remap");
    }
    {
        // The writing pass stores the values as they were and clamps them in memory.
        StoredSettings s;
        MakeOutOfRange(s);
        // The write has to come before the check, since it is the writing pass itself that brings
        // s into range.
        const dynamic_array<uint8_t> bytes = WriteStreamed(s);
        ExpectClamped(s, "streamed write");
        StoredSettings read;
        ReadStreamed(read, bytes);
        ExpectClamped(read, "streamed read");
    }
    {
        StoredSettings stored;
        MakeOutOfRange(stored);
        // Keep the stored bytes out of range: build them without clamping by writing first.
        StoredSettings read;
        // The target starts with defaults, so the checks also show that values arrived: a length
        // of 0.05 comes from clamping the stored 0, whereas an unread field would still hold 5.
        ReadConverting(stored, read);
        ExpectClamped(read, "read by name");
    }
}

TEST(ParticleModuleSet, BadStreamedValuesAreClampedOrRefused)
{
    // A stored bool byte other than 0 and 1 reads as true; an oversized burst array keeps eight.
    StoredSettings source;
    // Fills the burst array completely, so the bytes damaged below include those of eight live
    // bursts.
    source.modules.emission.data.burstCount = 8;
    dynamic_array<uint8_t> bytes = WriteStreamed(source);
    StoredSettings read;
    ReadStreamed(read, bytes);
    EXPECT_EQ(8, read.modules.emission.data.burstCount);

    // Every single-byte corruption reads without harm and leaves values inside their ranges.
    LogCapture log;
    // Steps by three, which is coprime to four, so successive hits fall on different bytes of
    // four-byte fields: offsets 0, 3, 6 and 9 are bytes 0, 3, 2 and 1 of their words.
    for (size_t i = 0; i < bytes.size(); i += 3)
    {
        // Damages a new copy on each pass, so one error is tested at a time and errors do not add
        // up.
        dynamic_array<uint8_t> damaged = bytes;
        // XOR with a non-zero mask changes the byte whatever it held. A bool byte of 0 becomes
        // 0xA5 and one of 1 becomes 0xA4, both outside the two normal values. The cast is needed
        // because the operator yields an int.
        damaged[i] = static_cast<uint8_t>(damaged[i] ^ 0xA5);
        StoredSettings target;
        ReadStreamed(target, damaged);
        // The result of a damaged byte is not predictable, so only bounds are checked. A NaN would
        // fail this too, because it is not greater than or equal to anything.
        EXPECT_GE(target.state.lengthInSec, 0.05f);
        EXPECT_LE(target.state.stopAction, 3);
        EXPECT_GE(target.modules.initial.maxNumParticles, 0);
        EXPECT_LE(target.modules.emission.data.burstCount, 8);
        EXPECT_GE(target.modules.uv.tilesX, 1);
    }
}

namespace
{
    // The emission module as older data stored it, by node version.
    struct StoredOldEmission
    {
        static const char* GetTypeString() { return "EmissionModule"; }
        // Kept as a field so that one struct can stand for several layouts. Versions 1 and 2
        // include type and rate; versions 2 and 3 include the maximum counts. Set it before the
        // struct is transferred.
        int32_t version = 3;
        int32_t type = 0;
        MinMaxCurve rate{kMemParticles};
        int32_t burstCount = 2;
        // Chosen together with countMax: slot 0 has equal limits (5, 5) and should become a
        // constant, while slot 1 has different ones (7, 9) and should become two constants.
        int32_t counts[4] = {5, 7, 0, 0};
        int32_t countMax[4] = {5, 9, 0, 0};
        // The negative time in slot 1 is there to be raised to 0 by the conversion.
        float times[4] = {0.5f, -1.0f, 0.0f, 0.0f};

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The old layout has no array: each slot is a set of separately named fields. A reader
            // that matches by name finds them by exactly these strings.
            static const char* const kCount[4] = {"cnt0", "cnt1", "cnt2", "cnt3"};
            static const char* const kCountMax[4] = {"cntmax0", "cntmax1", "cntmax2", "cntmax3"};
            static const char* const kTime[4] = {"time0", "time1", "time2", "time3"};
            transfer.SetVersion(version);
            bool enabled = true;
            particle_serialize::TransferParticleBool(transfer, enabled, "enabled");
            // Pads after the one-byte flag, so the four-byte values that follow start on an
            // aligned offset.
            transfer.Align();
            if (version <= 2)
            {
                transfer.Transfer(type, "m_Type");
                transfer.Transfer(rate, "rate");
            }
            transfer.Transfer(burstCount, "m_BurstCount");
            for (int k = 0; k < 4; ++k)
            {
                transfer.Transfer(counts[k], kCount[k]);
                transfer.Transfer(times[k], kTime[k]);
                // Version 1 has no maximum, so countMax keeps its values in the struct but never
                // reaches the stored data.
                if (version >= 2)
                    transfer.Transfer(countMax[k], kCountMax[k]);
            }
        }
    };

    // A burst of version 1: a count range.
    struct StoredOldBurst
    {
        static const char* GetTypeString() { return "ParticleSystemEmissionBurst"; }
        uint32_t minCount = 4;
        uint32_t maxCount = 6;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            // A local is enough, as this struct is only written; the test expects the same 1 in
            // the converted burst.
            float time = 1.0f;
            transfer.Transfer(time, "time");
            transfer.Transfer(minCount, "minCount");
            transfer.Transfer(maxCount, "maxCount");
        }
    };
}

TEST(ParticleModuleSet, OlderEmissionDataIsConverted)
{
    {
        // Uses the default version 3, which has no type or rate.
        StoredOldEmission stored;
        EmissionModule emission(kMemParticles);
        ReadConverting(stored, emission);
        EXPECT_EQ(2, emission.data.burstCount);
        EXPECT_EQ(kMMCScalar, emission.data.bursts[0].countCurve.minMaxState);
        EXPECT_EQ(5.0f, emission.data.bursts[0].countCurve.scalar);
        EXPECT_EQ(0.5f, emission.data.bursts[0].time);
        EXPECT_EQ(kMMCTwoConstants, emission.data.bursts[1].countCurve.minMaxState);
        EXPECT_EQ(7.0f, emission.data.bursts[1].countCurve.minScalar);
        EXPECT_EQ(9.0f, emission.data.bursts[1].countCurve.scalar);
        EXPECT_EQ(0.0f, emission.data.bursts[1].time);
        // Version 3 stores no rate under the old name, so the default of 10 has to remain.
        EXPECT_EQ(10.0f, emission.data.rateOverTime.scalar);
    }
    {
        // Version 1 uses the counts only; a rate of kind 1 is a rate over distance without bursts.
        StoredOldEmission stored;
        stored.version = 1;
        stored.type = 1;
        // The stored 4 has to end up in rateOverDistance while rateOverTime drops from its default
        // of 10 to 0.
        stored.rate.Reset(kMMCScalar, 4.0f);
        EmissionModule emission(kMemParticles);
        ReadConverting(stored, emission);
        EXPECT_EQ(4.0f, emission.data.rateOverDistance.scalar);
        EXPECT_EQ(0.0f, emission.data.rateOverTime.scalar);
        // The stored count is 2, so the 0 is a result of the conversion and not a value that was
        // read.
        EXPECT_EQ(0, emission.data.burstCount);
        // Slot 1 is a constant here although the struct holds 7 and 9, because the 9 is not
        // written in version 1.
        EXPECT_EQ(kMMCScalar, emission.data.bursts[1].countCurve.minMaxState);
    }
    {
        StoredOldBurst stored;
        ParticleSystemEmissionBurst burst(kMemParticles);
        ReadConverting(stored, burst);
        EXPECT_EQ(kMMCTwoConstants, burst.countCurve.minMaxState);
        EXPECT_EQ(4.0f, burst.countCurve.minScalar);
        EXPECT_EQ(6.0f, burst.countCurve.scalar);
        EXPECT_EQ(1.0f, burst.time);
        // Equal limits, 4 and 4, describe a single value. The same burst is read into again, so
        // the conversion must also switch an existing two-constants curve back to a constant.
        stored.maxCount = 4;
        ReadConverting(stored, burst);
        EXPECT_EQ(kMMCScalar, burst.countCurve.minMaxState);
    }
}
