// The simulation step of a system: sub-steps, the start delay, spawning spread over a step, script
// emission, prewarm and determinism for a seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "Modules/ParticleSystem/Modules/ExternalForcesModule.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"

namespace
{
    // The main module and the system as older data stored them, by node version.
    struct StoredOlderInitial
    {
        static const char* GetTypeString() { return "InitialModule"; }
        int32_t version = 1;
        float inheritVelocity = 0.5f;
        float gravityModifier = 0.3f;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(version);
            bool enabled = true;
            particle_serialize::TransferParticleBool(transfer, enabled, "enabled");
            transfer.Align();
            transfer.Transfer(inheritVelocity, "inheritVelocity");
            transfer.Transfer(gravityModifier, "gravityModifier");
        }
    };

    struct StoredOlderSystem
    {
        static const char* GetTypeString() { return "ParticleSystem"; }
        int32_t version = 1;
        StoredOlderInitial initial;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(version);
            transfer.Transfer(initial, "InitialModule");
        }
    };

    // Reads the stored system's bytes into the system's modules by name.
    void ReadModulesConverting(StoredOlderSystem& stored, ParticleSystem& system)
    {
        TypeTree tree(kMemTypeTree);
        {
            TypeTreeBuilder builder(tree, 0);
            builder.BeginTransfer("Base", StoredOlderSystem::GetTypeString(), &stored, 0);
            stored.Transfer(builder);
            builder.EndTransfer();
        }
        const dynamic_array<uint8_t> bytes = ParticleTests::WriteStreamed(stored);
        MemoryCacheReader source(bytes);
        SafeBinaryRead read;
        read.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemParticles);
        read.InitRead(source);
        if (read.BeginTransfer("Base", "ParticleSystem", nullptr, true) == 0)
            return;
        system.TransferModules(read);
        read.EndTransfer();
    }

    class ParticleSimulationTest : public ParticleTests::SceneTest
    {
    protected:
        ParticleSystem& NewSystem(uint32_t seed = 1234)
        {
            ParticleSystem& system = NewSeededSystem("fx", seed);
            // Start positions and directions from the emitter itself; the shapes have their own tests.
            system.GetModules().shape.enabled = false;
            return system;
        }

        // 25 still particles a second of 1 s life, no gravity, in the given simulation space.
        ParticleSystem& NewStillSystem(uint32_t seed, int space)
        {
            ParticleSystem& system = NewSystem(seed);
            system.GetReadOnlyState().moveWithTransform = space;
            ParticleSystemModuleSet& modules = system.GetModules();
            modules.emission.data.rateOverTime.Reset(kMMCScalar, 25.0f);
            modules.initial.startLifetime.Reset(kMMCScalar, 1.0f);
            modules.initial.startSpeed.Reset(kMMCScalar, 0.0f);
            modules.initial.gravityModifier.Reset(kMMCScalar, 0.0f);
            return system;
        }

        static ParticleSystemUpdateData DataFor(ParticleSystem& system, float dt = 0.0f, int32_t flags = 0)
        {
            ParticleSystemUpdateData data;
            data.system = &system;
            data.readOnlyState = &system.GetReadOnlyState();
            data.state = &system.GetState();
            data.deltaTime = dt;
            data.updateFlags = flags;
            return data;
        }

        // Number of generator steps that separate `now` from a fresh generator of `seed`.
        static int StepsTaken(uint32_t seed, const Rand& now, int limit)
        {
            Rand r(seed);
            for (int k = 0; k <= limit; ++k)
            {
                if (r.x == now.x && r.y == now.y && r.z == now.z && r.w == now.w)
                    return k;
                r.Get();
            }
            return -1;
        }

        static std::vector<float> Snapshot(ParticleSystem& system)
        {
            const ParticleSystemParticles& ps = system.GetParticles();
            std::vector<float> out{float(ps.array_size()), system.GetState().playbackTime};
            for (size_t i = 0; i < ps.array_size(); ++i)
                for (float v : {ps.position[0][i], ps.position[1][i], ps.position[2][i], ps.velocity[1][i],
                         ps.agePercent[i], ps.startSize[0][i], float(ps.randomSeed[i]), float(ps.color[i])})
                    out.push_back(v);
            return out;
        }
    };
}

TEST(ParticleSimulationStep, MaximumStepSplitsTheFrameEvenly)
{
    struct Case
    {
        int32_t flags;
        float dt, maximum;
        bool playing;
        float expected;
    };
    const Case cases[] = {{0, 0.1f, 0.03f, true, 0.025f}, {0, 12.0f, 0.03f, true, 0.03f},
        {0, 0.02f, 0.03f, true, 0.02f}, {0, 0.1f, 0.0f, true, 0.1f},
        {kParticleUpdateFixedStep, 0.1f, 0.03f, true, 0.01f}, {kParticleUpdateFixedStep, 0.1f, 0.03f, false, 0.02f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.expected, GetMaximumParticleStep(c.flags, c.dt, 0.01f, c.maximum, c.playing))
            << c.dt << " " << c.maximum;
}

TEST_F(ParticleSimulationTest, SubStepsAndTheirEnlargementForLongBacklogs)
{
    ParticleSystem& system = NewSystem(77);
    system.GetModules().emission.data.rateOverTime.Reset(kMMCScalar, 0.0f);
    system.GetReadOnlyState().lengthInSec = 5.0f;
    system.Play(false);
    ParticleSystemUpdateData data = DataFor(system);

    // Four sub-steps of 0.025: one emission count (one generator step) each.
    system.GetState().accumulatedTime = 0.1f;
    system.UpdateSimulation(data, 0.025f);
    EXPECT_EQ(4, StepsTaken(77, system.GetState().emissionState.random, 400));
    EXPECT_NEAR(0.1f, system.GetState().playbackTime, 1e-5f);

    // 12 s at 0.03: seven 1 s steps bring the backlog to 5 s, the rest goes at 0.03.
    system.Stop(0);
    system.Play(false);
    system.GetState().accumulatedTime = 12.0f;
    system.UpdateSimulation(data, 0.03f);
    const int steps = StepsTaken(77, system.GetState().emissionState.random, 400);
    EXPECT_GE(steps, 7 + 165);
    EXPECT_LE(steps, 7 + 168);
    EXPECT_NEAR(2.0f, system.GetState().playbackTime, 1e-3f);
    EXPECT_EQ(2, system.GetState().loopCount);

    // A backlog beyond float steps ends instead of looping for ever.
    system.Stop(0);
    system.Play(false);
    system.GetState().accumulatedTime = 1e9f;
    system.UpdateSimulation(data, 0.03f);
    EXPECT_EQ(0.0f, system.GetState().accumulatedTime);

    // One step of many loops ends at the same place in the loop.
    system.AdvancePlaybackTime(1e7f);
    EXPECT_LT(system.GetState().playbackTime, 5.0f);
    EXPECT_GE(system.GetState().loopCount, 2000000);

    // No enlargement when asked: 400 equal steps.
    system.Stop(0);
    system.Play(false);
    data.updateFlags = kParticleUpdateNoStepEnlargement;
    system.GetState().accumulatedTime = 12.0f;
    system.UpdateSimulation(data, 0.03f);
    EXPECT_NEAR(400, StepsTaken(77, system.GetState().emissionState.random, 420), 1);
}

TEST_F(ParticleSimulationTest, StartDelayHoldsPlaybackAndEmission)
{
    ParticleSystem& system = NewSystem();
    system.GetReadOnlyState().startDelay.Reset(kMMCScalar, 0.625f);
    system.GetModules().emission.data.rateOverTime.Reset(kMMCScalar, 80.0f);
    system.Play(false);
    for (int frame = 0; frame < 2; ++frame)
    {
        ParticleSystemUpdateData data = DataFor(system, 0.25f);
        ParticleSystem::Update(data, 0);
        EXPECT_EQ(0.0f, system.GetState().playbackTime);
        EXPECT_EQ(0u, system.GetParticleCount());
    }
    // The third frame uses the 0.125 s left after the delay.
    ParticleSystemUpdateData data = DataFor(system, 0.25f);
    ParticleSystem::Update(data, 0);
    EXPECT_EQ(0.125f, system.GetState().playbackTime);
    EXPECT_EQ(10u, system.GetParticleCount());
}

TEST_F(ParticleSimulationTest, SpawnedParticlesAreSpreadOverTheStep)
{
    ParticleSystem& system = NewSystem();
    InitialModule& initial = system.GetModules().initial;
    initial.startSpeed.Reset(kMMCScalar, 1.0f);
    initial.startLifetime.Reset(kMMCScalar, 10.0f);
    system.Play(false);
    ParticleSystemState& state = system.GetState();
    state.emissionState.carry = 0.2f;
    state.emissionState.spacing = 0.4f;
    ParticleSystemUpdateData data = DataFor(system);
    // Three rate particles 0.08, 0.48 and 0.88 of the step behind its end; a burst particle at the end.
    system.SpawnParticles(data, 3, 4, 1.0f, 1.0f, 0.0f);
    const ParticleSystemParticles& ps = system.GetParticles();
    ASSERT_EQ(4u, ps.array_size());
    const float expected[4] = {0.08f, 0.48f, 0.88f, 0.000001f};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(expected[i], ps.position[2][i], 1e-5f) << i;
        EXPECT_NEAR(expected[i] * 10.0f, ps.agePercent[i], 1e-4f) << i;
    }

    // A particle whose lifetime is shorter than its catch-up dies during spawning.
    initial.startLifetime.Reset(kMMCScalar, 0.1f);
    state.emissionState.carry = 0.5f;
    state.emissionState.spacing = 0.5f;
    system.SpawnParticles(data, 2, 2, 1.0f, 1.0f, 0.0f);
    EXPECT_EQ(4u, system.GetParticleCount());
}

TEST_F(ParticleSimulationTest, ScriptEmissionOfCountsParamsAndRecords)
{
    ParticleSystem& system = NewSystem();
    system.GetModules().initial.startSpeed.Reset(kMMCScalar, 3.0f);
    ASSERT_TRUE(system.IsStopped());
    system.Emit(5);
    EXPECT_TRUE(system.IsPlaying());
    EXPECT_TRUE(system.GetState().emissionStopped);
    ASSERT_EQ(5u, system.GetParticleCount());
    EXPECT_EQ(0.0f, system.GetParticles().agePercent[4]);
    EXPECT_FLOAT_EQ(3.0f, system.GetParticles().velocity[2][4]);

    // Position and velocity set: kept exactly, no start speed.
    EmitParams params;
    std::memset(&params, 0, sizeof(params));
    params.particle.position[0] = 7.0f;
    params.particle.velocity[1] = 2.0f;
    params.positionSet = params.velocitySet = 1;
    system.EmitWithParams(params, 3);
    const ParticleSystemParticles& ps = system.GetParticles();
    ASSERT_EQ(8u, ps.array_size());
    EXPECT_EQ(7.0f, ps.position[0][7]);
    EXPECT_EQ(2.0f, ps.velocity[1][7]);
    // Velocity not set: the given velocity times the start speed.
    params.velocitySet = 0;
    system.EmitWithParams(params, 1);
    EXPECT_FLOAT_EQ(0.0f, ps.velocity[1][8]);
    EXPECT_FLOAT_EQ(3.0f, ps.velocity[2][8]);
    EXPECT_TRUE(system.GetState().scriptEmitted);

    // One record: remaining lifetime clamped to the start lifetime; a 3D-size flag keeps 3D size on.
    Particle record = {};
    record.startLifetime = 2.0f;
    record.remainingLifetime = 3.0f;
    record.startSize[0] = record.startSize[1] = record.startSize[2] = 1.0f;
    record.flags = kParticleFlag3DSize;
    system.EmitOld(record);
    ASSERT_EQ(10u, ps.array_size());
    EXPECT_EQ(2.0f, record.remainingLifetime);
    EXPECT_EQ(0.0f, ps.agePercent[9]);
    EXPECT_EQ(0.5f, ps.invStartLifetime[9]);
    system.UpdateParticleArrays();
    EXPECT_TRUE(ps.uses3DSize);
    // Nothing left to live: not emitted.
    record.remainingLifetime = 0.0f;
    system.EmitOld(record);
    EXPECT_EQ(10u, ps.array_size());
}

TEST_F(ParticleSimulationTest, ParticlesReadBackAsScriptRecordsWithDefaultsForMissingArrays)
{
    ParticleSystem& system = NewSystem();
    Particle record = {};
    record.position[0] = 4.0f;
    record.velocity[1] = 2.0f;
    record.rotation[0] = 9.0f;
    record.rotation[2] = 0.5f;
    record.startSize[0] = 3.0f;
    record.startSize[1] = 7.0f;
    record.startColor = 0x11223344u;
    record.randomSeed = 77u;
    record.startLifetime = 2.0f;
    record.remainingLifetime = 1.5f;
    system.EmitOld(record);
    ASSERT_EQ(1u, system.GetParticleCount());

    // Words the buffer has no array for keep what the caller had.
    Particle out[2];
    std::memset(out, 0xAB, sizeof(out));
    const uint32_t untouched = std::bit_cast<uint32_t>(out[0].angularVelocity[0]);
    EXPECT_EQ(1u, system.CopyToScriptParticles(0, 2, out));
    EXPECT_EQ(4.0f, out[0].position[0]);
    EXPECT_EQ(2.0f, out[0].velocity[1]);
    // Without 3D rotation and size: x and y rotation 0, the size's other axes the first one.
    EXPECT_EQ(0.0f, out[0].rotation[0]);
    EXPECT_EQ(0.5f, out[0].rotation[2]);
    EXPECT_EQ(3.0f, out[0].startSize[1]);
    EXPECT_EQ(3.0f, out[0].startSize[2]);
    EXPECT_EQ(Vector3f(0, 0, 1),
        Vector3f(out[0].axisOfRotation[0], out[0].axisOfRotation[1], out[0].axisOfRotation[2]));
    EXPECT_EQ(Vector3f(0, 0, 0),
        Vector3f(out[0].initialVelocity[0], out[0].initialVelocity[1], out[0].initialVelocity[2]));
    EXPECT_EQ(0x11223344u, out[0].startColor);
    EXPECT_EQ(77u, out[0].randomSeed);
    EXPECT_FLOAT_EQ(2.0f, out[0].startLifetime);
    EXPECT_FLOAT_EQ(1.5f, out[0].remainingLifetime);
    EXPECT_EQ(-1, out[0].meshIndex);
    EXPECT_EQ(0.0f, out[0].emitAccumulator[1]);
    EXPECT_EQ(0u, out[0].flags);
    if (!system.GetParticles().usesRotationalSpeed)
    {
        EXPECT_EQ(untouched, std::bit_cast<uint32_t>(out[0].angularVelocity[0]));
    }
    // Past the live particles nothing is written.
    EXPECT_EQ(0u, system.CopyToScriptParticles(1, 1, out + 1));

    // A record with 3D size keeps all three axes and says so in its flags.
    record.flags = kParticleFlag3DSize;
    system.EmitOld(record);
    system.UpdateParticleArrays();
    ASSERT_EQ(2u, system.CopyToScriptParticles(0, 2, out));
    EXPECT_EQ(7.0f, out[1].startSize[1]);
    EXPECT_EQ(uint32_t(kParticleFlag3DSize), out[1].flags);
}

TEST_F(ParticleSimulationTest, ARestartedSimulationKeepsTheStartDelayItDidNotReach)
{
    ParticleSystem& system = NewSystem();
    system.GetReadOnlyState().startDelay.Reset(kMMCScalar, 2.0f);
    system.GetModules().emission.data.rateOverTime.Reset(kMMCScalar, 80.0f);
    system.Simulate(kParticleSimulateRestart, 0.5f);
    EXPECT_EQ(1.5f, system.GetState().startDelayRemaining);
    EXPECT_EQ(0.0f, system.GetState().playbackTime);
    EXPECT_EQ(0u, system.GetParticleCount());
    ParticleSystemUpdateData held = DataFor(system, 1.25f);
    ParticleSystem::Update(held, 0);
    EXPECT_EQ(0u, system.GetParticleCount());
    ParticleSystemUpdateData first = DataFor(system, 0.5f);
    ParticleSystem::Update(first, 0);
    EXPECT_FLOAT_EQ(0.25f, system.GetState().playbackTime);
    EXPECT_NEAR(20.0, double(system.GetParticleCount()), 1.0);

    // Past the delay: the rest of the span is simulated and no delay is left.
    system.Simulate(kParticleSimulateRestart, 2.5f);
    EXPECT_EQ(0.0f, system.GetState().startDelayRemaining);
    EXPECT_FLOAT_EQ(0.5f, system.GetState().playbackTime);

    // A prewarm that starts part way into a loop (at 3 s of 5) leaves no delay to hold its playback.
    system.GetReadOnlyState().prewarm = true;
    system.GetModules().initial.startLifetime.Reset(kMMCScalar, 2.0f);
    system.Simulate(kParticleSimulateRestart | kParticleSimulateExtraSpan, 0.0f);
    EXPECT_EQ(0.0f, system.GetState().startDelayRemaining);
    EXPECT_GT(system.GetParticleCount(), 100u);
}

TEST_F(ParticleSimulationTest, RunsArePrewarmedAndRepeatableForASeed)
{
    auto run = [this](uint32_t seed) {
        ParticleSystem& system = NewSystem(seed);
        ParticleSystemModuleSet& modules = system.GetModules();
        system.GetReadOnlyState().lengthInSec = 5.0f;
        system.GetReadOnlyState().prewarm = true;
        modules.initial.startLifetime.Reset(kMMCTwoConstants, 2.0f);
        modules.initial.startLifetime.minScalar = 1.0f;
        modules.initial.startSize.Reset(kMMCTwoConstants, 2.0f);
        modules.initial.startSize.minScalar = 0.5f;
        modules.initial.gravityModifier.Reset(kMMCScalar, 0.5f);
        modules.emission.data.burstCount = 1;
        modules.emission.data.bursts[0].cycleCount = 0;
        modules.emission.data.bursts[0].repeatInterval = 0.7f;
        modules.emission.data.bursts[0].countCurve.Reset(kMMCTwoConstants, 6.0f);
        modules.size.enabled = true;
        system.Play(true);
        std::vector<float> out = Snapshot(system);
        for (int frame = 0; frame < 30; ++frame)
        {
            ParticleSystemUpdateData data = DataFor(system, 0.033f);
            ParticleSystem::Update(data, 0);
        }
        const std::vector<float> later = Snapshot(system);
        out.insert(out.end(), later.begin(), later.end());
        return out;
    };
    const std::vector<float> a = run(5);
    // Prewarmed: a running system's worth of particles from the start, the span ending at a loop end.
    EXPECT_GT(a[0], 15.0f);
    EXPECT_LT(std::min(a[1], 5.0f - a[1]), 1e-3f);
    EXPECT_TRUE(a == run(5));
    EXPECT_FALSE(a == run(6));
}

TEST_F(ParticleSimulationTest, PrewarmPrecisionFailureClearsAndStops)
{
    ParticleSystem& system = NewSystem();
    system.GetReadOnlyState().prewarm = true;
    system.GetModules().initial.startLifetime.Reset(kMMCScalar, 1e6f);
    float span = 0.0f;
    {
        LogCapture log;
        EXPECT_FALSE(system.ComputeSimulationSpan(0.0f, span));
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ("Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely a too "
                  "large value.",
            log.Messages()[0]);
    }

    system.GetModules().initial.startLifetime.Reset(kMMCScalar, 2.0f);
    system.GetReadOnlyState().lengthInSec = 5.0f;
    ASSERT_TRUE(system.ComputeSimulationSpan(0.0f, span));
    EXPECT_FLOAT_EQ(2.0f, span);
    EXPECT_FLOAT_EQ(3.0f, system.GetState().playbackTime);
}

TEST_F(ParticleSimulationTest, PrewarmCoversTheLongestLifetimeChainThroughTheSubEmitters)
{
    // Lives of at most 2 s, a sub-emitter of 3 s whose own sub-emitter lives 1.5 s, another of 1 s:
    // the prewarm span is 2 + 3 + 1.5 and ends on a multiple of the 10 s duration.
    ParticleSystem& parent = NewSystem(1);
    ParticleSystem& child = NewSystem(2);
    ParticleSystem& grandchild = NewSystem(3);
    ParticleSystem& shortChild = NewSystem(4);
    parent.GetReadOnlyState().prewarm = true;
    parent.GetReadOnlyState().lengthInSec = 10.0f;
    parent.GetModules().initial.startLifetime.Reset(kMMCTwoConstants, 2.0f);
    child.GetModules().initial.startLifetime.Reset(kMMCScalar, 3.0f);
    grandchild.GetModules().initial.startLifetime.Reset(kMMCScalar, 1.5f);
    shortChild.GetModules().initial.startLifetime.Reset(kMMCScalar, 1.0f);
    auto link = [](ParticleSystem& from, ParticleSystem& to) {
        SubModule& sub = from.GetModules().sub;
        sub.enabled = true;
        sub.subEmitters.push_back({PPtr<ParticleSystem>(&to), kSubEmitterDeath, 0, 1.0f});
    };
    link(parent, child);
    link(parent, shortChild);
    link(child, grandchild);
    link(grandchild, grandchild);
    float span = 0.0f;
    ASSERT_TRUE(parent.ComputeSimulationSpan(0.0f, span));
    EXPECT_FLOAT_EQ(6.5f, span);
    EXPECT_FLOAT_EQ(3.5f, parent.GetState().playbackTime);

    // The module switched off: the parent's own lifetime alone.
    parent.GetModules().sub.enabled = false;
    ASSERT_TRUE(parent.ComputeSimulationSpan(0.0f, span));
    EXPECT_FLOAT_EQ(2.0f, span);
}

TEST_F(ParticleSimulationTest, SimulatingAParentRemeasuresItsSubEmittersBounds)
{
    ParticleSystem& parent = NewStillSystem(1, 0);
    ParticleSystem& child = NewStillSystem(2, 0);
    SubModule& sub = parent.GetModules().sub;
    sub.enabled = true;
    sub.subEmitters.push_back({PPtr<ParticleSystem>(&child), kSubEmitterDeath, 0, 1.0f});
    child.GetModules().initial.startLifetime.Reset(kMMCScalar, 5.0f);
    child.Play(false);
    child.GetState().emissionStopped = true;
    child.Emit(1);
    child.GetState().boundsMin = Vector3f(100, 100, 100);
    child.GetState().boundsMax = Vector3f(101, 101, 101);
    parent.Simulate(kParticleSimulateFixedStep | kParticleSimulateRestart, 0.5f);
    EXPECT_LE(child.GetState().boundsMin.x, 0.0f);
    EXPECT_GE(child.GetState().boundsMax.x, 0.0f);
}

TEST_F(ParticleSimulationTest, OlderMainModuleDataConvertsInheritedVelocityAndGravity)
{
    struct Case
    {
        int32_t version;
        bool inherits;
    };
    // Version 1 kept the inherited velocity in the main module; versions 1 and 2 a plain gravity factor.
    const Case cases[] = {{1, true}, {2, false}};
    for (const Case& c : cases)
    {
        ParticleSystem& system = NewSystem();
        StoredOlderSystem stored;
        stored.version = c.version;
        stored.initial.version = c.version;
        ReadModulesConverting(stored, system);
        const InheritVelocityModule& inherit = system.GetModules().inheritVelocity;
        EXPECT_EQ(c.inherits, inherit.enabled) << c.version;
        if (c.inherits)
        {
            EXPECT_EQ(kMMCScalar, inherit.curve.minMaxState);
            EXPECT_EQ(0.5f, inherit.curve.scalar);
        }
        const MinMaxCurve& gravity = system.GetModules().initial.gravityModifier;
        EXPECT_EQ(kMMCScalar, gravity.minMaxState) << c.version;
        EXPECT_FLOAT_EQ(0.3f, gravity.scalar) << c.version;
    }
}

TEST_F(ParticleSimulationTest, ProceduralRestartMatchesSteppingAndRepeatsForASeed)
{
    // A procedural-capable system (local space) simulated from a restart, against the same settings
    // stepped sub-step by sub-step (world space is not procedural-capable).
    auto run = [this](uint32_t seed, int space) {
        ParticleSystem& system = NewSystem(seed);
        system.GetReadOnlyState().moveWithTransform = space;
        system.GetReadOnlyState().lengthInSec = 4.0f;
        system.GetModules().emission.data.rateOverTime.Reset(kMMCScalar, 25.0f);
        system.GetModules().initial.startLifetime.Reset(kMMCScalar, 1.0f);
        system.GetModules().initial.gravityModifier.Reset(kMMCScalar, 1.0f);
        system.Simulate(kParticleSimulateFixedStep | kParticleSimulateRestart, 3.0f);
        return Snapshot(system);
    };
    const std::vector<float> procedural = run(9, 0);
    const std::vector<float> stepped = run(9, 1);
    // One second of particles at 25 a second either way.
    EXPECT_NEAR(25.0f, procedural[0], 2.0f);
    EXPECT_NEAR(stepped[0], procedural[0], 2.0f);
    EXPECT_NEAR(stepped[1], procedural[1], 1e-3f);
    EXPECT_TRUE(procedural == run(9, 0));
    EXPECT_FALSE(procedural == run(10, 0));

    // In a ring-buffer mode the oldest records give way, so the records stay near the limit.
    ParticleSystem& ring = NewSystem(3);
    ring.GetReadOnlyState().ringBufferMode = 1;
    ring.GetModules().initial.maxNumParticles = 10;
    ring.GetModules().emission.data.rateOverTime.Reset(kMMCScalar, 1000.0f);
    ring.Simulate(kParticleSimulateFixedStep | kParticleSimulateRestart, 3.0f);
    EXPECT_GE(ring.GetParticleCount(), 10u);
    EXPECT_LE(ring.GetParticleCount(), 40u);
}

TEST_F(ParticleSimulationTest, CurveForceIsRegeneratedInClosedFormLikeStepping)
{
    // A force of 3 t along y over normalised age t and a lifetime of 1 s: each particle's y velocity
    // is 1.5 t^2 and its height 0.5 t^3, exactly in closed form (local space) and within the error
    // of 0.02 s steps when stepped (world space).
    for (int space : {0, 1})
    {
        SCOPED_TRACE(space);
        ParticleSystem& system = NewStillSystem(5, space);
        ParticleSystemModuleSet& modules = system.GetModules();
        modules.force.enabled = true;
        MinMaxCurve& y = modules.force.y;
        y.Reset(kMMCCurve, 3.0f);
        Keyframe keys[2] = {Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f)};
        keys[0].outSlope = keys[1].inSlope = 1.0f;
        y.GetOrCreateMaxCurve().curve.SetKeys(keys, 2);
        y.RebuildPolynomial();
        system.Simulate(kParticleSimulateFixedStep | kParticleSimulateRestart, 3.0f);
        EXPECT_EQ(space == 0, system.GetState().proceduralCapable);
        const ParticleSystemParticles& ps = system.GetParticles();
        ASSERT_GT(ps.array_size(), 15u);
        const float tolerance = space == 0 ? 1e-4f : 0.05f;
        for (size_t i = 0; i < ps.array_size(); ++i)
        {
            const float t = ps.agePercent[i] * 0.01f;
            EXPECT_NEAR(1.5f * t * t, ps.velocity[1][i], tolerance) << i;
            EXPECT_NEAR(0.5f * t * t * t, ps.position[1][i], tolerance) << i;
        }
    }
}

TEST_F(ParticleSimulationTest, SettingsTheClosedFormCannotFollowMakeTheSystemStepped)
{
    // Each setting reacts to the world, to other systems or to the step, or follows a time-driven shape
    // mode: such a system is stepped (and its automatic culling keeps simulating it).
    struct Case
    {
        const char* name;
        void (*set)(ParticleSystemModuleSet&, ParticleSystemReadOnlyState&);
    };
    const Case cases[] = {
        {"none", [](ParticleSystemModuleSet&, ParticleSystemReadOnlyState&) {}},
        {"rate over distance",
            [](ParticleSystemModuleSet& m, ParticleSystemReadOnlyState&) {
                m.emission.data.rateOverDistance.Reset(kMMCScalar, 2.0f);
            }},
        {"external forces",
            [](ParticleSystemModuleSet& m, ParticleSystemReadOnlyState&) { m.externalForces.enabled = true; }},
        {"collision", [](ParticleSystemModuleSet& m, ParticleSystemReadOnlyState&) { m.collision.enabled = true; }},
        {"trigger", [](ParticleSystemModuleSet& m, ParticleSystemReadOnlyState&) { m.trigger.enabled = true; }},
        {"sub-emitters", [](ParticleSystemModuleSet& m, ParticleSystemReadOnlyState&) { m.sub.enabled = true; }},
        {"noise", [](ParticleSystemModuleSet& m, ParticleSystemReadOnlyState&) { m.noise.enabled = true; }},
        {"particle trails",
            [](ParticleSystemModuleSet& m, ParticleSystemReadOnlyState&) {
                m.trail.enabled = true;
                m.trail.mode = kTrailModeParticles;
            }},
        {"random gravity",
            [](ParticleSystemModuleSet& m, ParticleSystemReadOnlyState&) {
                m.initial.gravityModifier.Reset(kMMCTwoConstants, 1.0f);
            }},
        {"endless life",
            [](ParticleSystemModuleSet& m, ParticleSystemReadOnlyState&) {
                m.initial.startLifetime.Reset(kMMCScalar, INFINITY);
            }},
        {"looping cone arc",
            [](ParticleSystemModuleSet& m, ParticleSystemReadOnlyState&) {
                m.shape.enabled = true;
                m.shape.type = kShapeCone;
                m.shape.arc.mode = kMultiModeLoop;
            }},
        {"ping-pong edge radius",
            [](ParticleSystemModuleSet& m, ParticleSystemReadOnlyState&) {
                m.shape.enabled = true;
                m.shape.type = kShapeEdge;
                m.shape.radius.mode = kMultiModePingPong;
            }},
        {"orbital velocity",
            [](ParticleSystemModuleSet& m, ParticleSystemReadOnlyState&) {
                m.velocity.enabled = true;
                m.velocity.orbitalY.Reset(kMMCScalar, 1.0f);
            }},
        {"radial velocity",
            [](ParticleSystemModuleSet& m, ParticleSystemReadOnlyState&) {
                m.velocity.enabled = true;
                m.velocity.radial.Reset(kMMCScalar, 1.0f);
            }},
        {"stop action", [](ParticleSystemModuleSet&, ParticleSystemReadOnlyState& s) { s.stopAction = 1; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleSystem& system = NewStillSystem(6, 0);
        system.GetReadOnlyState().looping = true;
        system.GetReadOnlyState().cullingMode = 0;
        c.set(system.GetModules(), system.GetReadOnlyState());
        system.Clear();
        const bool closedForm = std::string(c.name) == "none";
        EXPECT_EQ(closedForm, system.GetState().proceduralCapable);
        EXPECT_EQ(closedForm ? 2 : 3, system.GetEffectiveCullingMode());
        DestroyRoots();
    }
}

TEST_F(ParticleSimulationTest, APrewarmedOrbitIsSteppedNotRegeneratedAlongAStraightLine)
{
    // Particles emitted at the origin with speed 1 along z and an orbit of 2 radians a second about y
    // leave the z axis; the closed form would leave every one at x = 0.
    ParticleSystem& system = NewStillSystem(7, 0);
    ParticleSystemModuleSet& modules = system.GetModules();
    modules.shape.enabled = false;
    modules.initial.startSpeed.Reset(kMMCScalar, 1.0f);
    modules.velocity.enabled = true;
    modules.velocity.orbitalY.Reset(kMMCScalar, 2.0f);
    system.Simulate(kParticleSimulateFixedStep | kParticleSimulateRestart, 3.0f);
    const ParticleSystemParticles& ps = system.GetParticles();
    ASSERT_GT(ps.array_size(), 15u);
    float widest = 0.0f;
    for (size_t i = 0; i < ps.array_size(); ++i)
        widest = std::max(widest, std::fabs(ps.position[0][i]));
    EXPECT_GT(widest, 0.1f);
}

TEST_F(ParticleSimulationTest, ForceFieldsAreCulledByTheBoundsOfTheSubStepBefore)
{
    // One particle leaves the origin at 50 units a second towards a field at x = 4 (range 1.5, pushing
    // along y). The frame's five 0.02 s steps bring it to x = 3 before the fourth: the field acts only
    // when the bounds follow the particle from step to step, not when they stay where the frame began.
    ParticleSystem& system = NewStillSystem(8, 1);
    ParticleSystemModuleSet& modules = system.GetModules();
    modules.emission.data.rateOverTime.Reset(kMMCScalar, 0.0f);
    modules.initial.startLifetime.Reset(kMMCScalar, 5.0f);
    modules.initial.startSize.Reset(kMMCScalar, 0.2f);
    modules.externalForces.enabled = true;
    ParticleSystemForceField& field = NewRootWith<ParticleSystemForceField>("field");
    field.GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(4, 0, 0));
    ForceFieldParameters& parameters = field.EditParameters();
    parameters.shape = kForceFieldSphere;
    parameters.rangeEnd = 1.5f;
    parameters.directionY.Reset(kMMCScalar, 10.0f);
    system.Play(false);
    system.GetState().emissionStopped = true;
    system.Emit(1);
    ParticleSystemParticles& ps = system.GetParticles();
    ASSERT_EQ(1u, ps.array_size());
    ps.velocity[0][0] = 50.0f;
    system.GetState().boundsMin = Vector3f(-0.5f, -0.5f, -0.5f);
    system.GetState().boundsMax = Vector3f(0.5f, 0.5f, 0.5f);
    system.Simulate(kParticleSimulateFixedStep, 0.1f);
    ASSERT_EQ(1u, ps.array_size());
    EXPECT_NEAR(5.0f, ps.position[0][0], 1e-3f);
    EXPECT_GT(ps.velocity[1][0], 0.0f);
}

TEST_F(ParticleSimulationTest, PlayAndClearMeasureTheBoundsAtOnce)
{
    // Bounded by its settings (speed 5 along z for 1 s): playing bounds it before any step. A stepped
    // system keeps empty bounds until particles exist, and clearing one empties them again.
    ParticleSystem& analytic = NewStillSystem(9, 0);
    analytic.GetModules().initial.startSpeed.Reset(kMMCScalar, 5.0f);
    analytic.Play(false);
    ASSERT_TRUE(analytic.GetState().proceduralCapable);
    EXPECT_GE(analytic.GetState().boundsMax.z, 5.0f);

    ParticleSystem& stepped = NewStillSystem(10, 1);
    stepped.Play(false);
    stepped.Simulate(kParticleSimulateFixedStep, 0.5f);
    ASSERT_GT(stepped.GetParticleCount(), 0u);
    ASSERT_LE(stepped.GetState().boundsMin.x, stepped.GetState().boundsMax.x);
    stepped.Stop(0);
    EXPECT_EQ(0u, stepped.GetParticleCount());
    EXPECT_GT(stepped.GetState().boundsMin.x, stepped.GetState().boundsMax.x);
}

TEST_F(ParticleSimulationTest, ProceduralParticlesStartOnTheShapeAndTakeTheirLights)
{
    // A sphere of radius 2 and no speed or gravity: every regenerated particle is where the shape put it,
    // the same for the same seed; a ratio of 1 lights them all.
    auto run = [this] {
        ParticleSystem& system = NewStillSystem(4, 0);
        ParticleSystemModuleSet& modules = system.GetModules();
        modules.shape.enabled = true;
        modules.shape.type = kShapeSphere;
        modules.shape.radius.Reset(2.0f);
        modules.lights.enabled = true;
        modules.lights.ratio = 1.0f;
        system.Simulate(kParticleSimulateFixedStep | kParticleSimulateRestart, 3.0f);
        return &system;
    };
    ParticleSystem& system = *run();
    const ParticleSystemParticles& ps = system.GetParticles();
    ASSERT_GT(ps.array_size(), 15u);
    size_t off = 0;
    for (size_t i = 0; i < ps.array_size(); ++i)
    {
        const float r = Magnitude(Vector3f(ps.position[0][i], ps.position[1][i], ps.position[2][i]));
        EXPECT_LE(r, 2.0f + 1e-4f) << i;
        off += r > 0.01f ? 1 : 0;
        ASSERT_TRUE(ps.usesLightFlags);
        EXPECT_TRUE(ps.lightFlags[i]) << i;
    }
    EXPECT_GT(off, ps.array_size() / 2);
    EXPECT_TRUE(Snapshot(system) == Snapshot(*run()));
}

TEST_F(ParticleSimulationTest, AMovingEmitterLeavesItsParticlesAlongItsPath)
{
    ParticleSystem& system = NewSystem();
    system.GetReadOnlyState().moveWithTransform = 1;
    system.GetModules().initial.startSpeed.Reset(kMMCScalar, 0.0f);
    system.Play(false);
    ParticleSystemState& state = system.GetState();
    state.emitterToWorld.SetIdentity();
    state.emitterToWorld.m_Data[12] = 1.0f;
    state.emitterVelocity = Vector3f(10.0f, 0.0f, 0.0f);
    state.emissionState.carry = 0.0f;
    state.emissionState.spacing = 0.1f;
    ParticleSystemUpdateData data = DataFor(system);
    // Ten particles over 0.1 s at 10 units a second: 0.1 apart, the newest at the emitter.
    system.SpawnParticles(data, 10, 10, 1.0f, 0.1f, 0.0f);
    const ParticleSystemParticles& ps = system.GetParticles();
    ASSERT_EQ(10u, ps.array_size());
    for (size_t i = 0; i < 10; ++i)
        EXPECT_NEAR(1.0f - 0.1f * float(i), ps.position[0][i], 1e-5f) << i;
}

TEST_F(ParticleSimulationTest, BoundsFromParticlesOrFromTheSettings)
{
    ParticleSystem& system = NewSystem();
    ParticleSystemState& state = system.GetState();
    system.GetModules().initial.startSize.Reset(kMMCScalar, 1.0f);
    // World space is not procedural-capable: an empty system has empty bounds, else the particles
    // padded by the largest size.
    system.GetReadOnlyState().moveWithTransform = 1;
    system.Play(false);
    system.UpdateBounds();
    EXPECT_EQ(INFINITY, state.boundsMin.x);
    EXPECT_EQ(-INFINITY, state.boundsMax.y);
    system.Emit(1);
    system.UpdateBounds();
    EXPECT_NEAR(-0.71f, state.boundsMin.x, 1e-6f);
    EXPECT_NEAR(0.71f, state.boundsMax.x, 1e-6f);

    // Local space, nothing emitted by scripts: travel along z at the start speed over the lifetime.
    system.Stop(0);
    system.GetReadOnlyState().moveWithTransform = 0;
    system.GetModules().initial.startSpeed.Reset(kMMCScalar, 2.0f);
    system.GetModules().initial.startLifetime.Reset(kMMCScalar, 3.0f);
    system.Play(false);
    system.UpdateBounds();
    EXPECT_NEAR(6.71f, state.boundsMax.z, 1e-5f);
    EXPECT_NEAR(-0.71f, state.boundsMin.z, 1e-5f);
}

TEST_F(ParticleSimulationTest, VelocityOverLifetimeMovesSteppedSpawnedAndProceduralParticlesAlike)
{
    // x at 2 units a second in local space and no start speed: every particle is 2 * its age along x,
    // whether stepped (world space), caught up at spawning, or regenerated in closed form (local space).
    for (int space : {0, 1})
    {
        SCOPED_TRACE(space);
        ParticleSystem& system = NewSystem(21);
        system.GetReadOnlyState().moveWithTransform = space;
        system.GetReadOnlyState().lengthInSec = 4.0f;
        ParticleSystemModuleSet& modules = system.GetModules();
        modules.emission.data.rateOverTime.Reset(kMMCScalar, 25.0f);
        modules.initial.startLifetime.Reset(kMMCScalar, 1.0f);
        modules.initial.startSpeed.Reset(kMMCScalar, 0.0f);
        modules.velocity.enabled = true;
        modules.velocity.x.Reset(kMMCScalar, 2.0f);
        system.Simulate(kParticleSimulateFixedStep | kParticleSimulateRestart, 3.0f);
        const ParticleSystemParticles& ps = system.GetParticles();
        ASSERT_GT(ps.array_size(), 15u);
        for (size_t i = 0; i < ps.array_size(); ++i)
            EXPECT_NEAR(2.0f * ps.agePercent[i] * 0.01f, ps.position[0][i], 2e-3f) << i;
        // Procedural bounds reach as far as the curve carries a particle in its life.
        if (space == 0)
        {
            EXPECT_GE(system.GetState().boundsMax.x, 2.0f);
        }
    }
}

TEST_F(ParticleSimulationTest, ScriptEmissionOfAHugeCountAddsWhatFits)
{
    ParticleSystem& system = NewSystem();
    system.GetModules().initial.maxNumParticles = 100;
    EmitParams params;
    std::memset(&params, 0, sizeof(params));
    params.particle.position[0] = 3.0f;
    params.positionSet = 1;
    // Records for two hundred million particles would not fit in memory.
    system.EmitWithParams(params, 200000000);
    ASSERT_EQ(100u, system.GetParticleCount());
    EXPECT_EQ(3.0f, system.GetParticles().position[0][99]);
    system.EmitWithParams(params, 200000000);
    EXPECT_EQ(100u, system.GetParticleCount());
}
