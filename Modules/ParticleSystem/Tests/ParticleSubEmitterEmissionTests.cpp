// Sub-emitter events: the probability test, the counts each event type takes from the target's
// emission, placement at the parent particle in world space, inherited values, and the death events
// of removal and ring-buffer replacement.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // Builds small scenes of real particle systems, raises sub-emitter events and checks how many
    // children reach the target and with which values. One group of helpers sets up a target and a
    // parent, Link joins them, and Fire or a whole update step raises the event. Parent and target
    // meet in the parent's module context: PrepareModuleContext gathers the target lists from the
    // sub module, the emission calls read them, and ReleaseModuleContext drops them. Links
    // therefore have to be in place before the context is prepared. The later tests leave that
    // preparation to the update calls themselves.
    class ParticleSubEmitterEmission : public ParticleTests::SceneTest
    {
    protected:
        // The shape module is switched off so that it cannot move or scatter new particles; the
        // position checks rely on this.
        ParticleSystem& NewSystem(uint32_t seed)
        {
            ParticleSystem& system = NewSeededSystem("fx", seed);
            system.GetModules().shape.enabled = false;
            return system;
        }

        // A target that emits only on request: no rate of its own, optionally one burst.
        ParticleSystem& NewTarget(float rate, int burst, float burstProbability = 1.0f)
        {
            return MakeTarget(NewSystem(99), rate, burst, burstProbability);
        }

        // Works on a system that already exists, so a test can first choose which object takes
        // this role, as the frame order test does by instance ID.
        static ParticleSystem& MakeTarget(ParticleSystem& target, float rate, int burst, float burstProbability = 1.0f)
        {
            // The rate is stored even though the target's own emission is stopped below: birth
            // events read it from here, and single events have to ignore it.
            target.GetModules().emission.data.rateOverTime.Reset(kMMCScalar, rate);
            if (burst > 0)
            {
                ParticleSystemEmissionData& data = target.GetModules().emission.data;
                // The entry is filled in place and the count raised to one. With a burst of 0 this
                // block is skipped and the emission data gets no burst.
                data.burstCount = 1;
                data.bursts[0].countCurve.Reset(kMMCScalar, float(burst));
                data.bursts[0].probability = burstProbability;
            }
            target.GetModules().initial.startSpeed.Reset(kMMCScalar, 0.0f);
            target.Play(false);
            // Set after Play, so the target is playing while its own rate and burst stay silent.
            // Its particles then come only from events or from a direct Emit.
            target.GetState().emissionStopped = true;
            return target;
        }

        // A parent holding `count` still particles at the origin of its simulation space.
        ParticleSystem& NewParent(int count) { return MakeParent(NewSystem(7), count); }

        // Emits one particle per call, so particle k comes from the k-th Emit. A count of 0 gives
        // a playing but empty parent, which the ring-buffer and frame order tests need.
        static ParticleSystem& MakeParent(ParticleSystem& parent, int count)
        {
            parent.GetModules().emission.data.rateOverTime.Reset(kMMCScalar, 0.0f);
            parent.GetModules().initial.startSpeed.Reset(kMMCScalar, 0.0f);
            // Two seconds of life: at agePercent 25 a particle has 1.5 s left, and at 99 only 0.02
            // s, less than the 0.5 s and 0.1 s steps used to make one expire.
            parent.GetModules().initial.startLifetime.Reset(kMMCScalar, 2.0f);
            parent.Play(false);
            parent.GetState().emissionStopped = true;
            for (int k = 0; k < count; ++k)
                parent.Emit(1);
            return parent;
        }

        // Appends to the list, so repeated calls on one parent add further targets. It leaves the
        // parent's context prepared; a test that builds pairs in a loop releases it before the
        // next pair.
        static void Link(ParticleSystem& parent, ParticleSystem& target, int type, int properties = 0,
            float probability = 1.0f)
        {
            SubModule& sub = parent.GetModules().sub;
            sub.enabled = true;
            sub.subEmitters.push_back({PPtr<ParticleSystem>(&target), type, properties, probability});
            // Has to follow the push: the context holds lists gathered at this moment, not a live
            // view of the module's entries.
            parent.PrepareModuleContext();
        }

        // Raises one event for the parent particle at index. The record is taken by value, so any
        // remainder left in it is lost to the caller; tests that follow the carry call
        // EmitSubEmitterParticles with a record of their own. The emission window passed here runs
        // from 0 to 0.
        static void Fire(ParticleSystem& parent, int type, size_t index, SubEmitterEmissionRecord record = {})
        {
            EmitSubEmitterParticles(record, parent.GetState().moduleContext, parent.GetParticles(), type, 0, index,
                0.0f, 0.0f, 1.0f, 1.0f, 0.0f);
        }
    };
}

TEST_F(ParticleSubEmitterEmission, SplitRibbonsGroupEachEventsParticlesByTheParentParticlesSeed)
{
    // Two parent particles die; each event's three particles carry that parent particle's seed, and the
    // target's own emission carries 0. Without the split the group array is not kept.
    for (bool split : {true, false})
    {
        // A burst of three for each event: two events give six children, and the target's own Emit
        // adds the seventh at index 6.
        ParticleSystem& target = NewTarget(0.0f, 3);
        TrailModule& trail = target.GetModules().trail;
        trail.enabled = true;
        // The group array is tied to ribbon trails with the split on, so trail and mode are set in
        // both passes and only the split flag differs.
        trail.mode = kTrailModeRibbons;
        trail.splitSubEmitterRibbons = split;
        ParticleSystem& parent = NewParent(2);
        Link(parent, target, kSubEmitterDeath);
        Fire(parent, kSubEmitterDeath, 0);
        Fire(parent, kSubEmitterDeath, 1);
        // Emitted directly, with no parent particle behind it, and last, so that it follows the
        // six children in the arrays.
        target.Emit(1);
        const ParticleSystemParticles& ps = target.GetParticles();
        ASSERT_EQ(7u, ps.array_size());
        ASSERT_EQ(split, ps.usesRibbonGroup);
        if (split)
        {
            // Children are appended in the order of the events, so i / 3 maps 0 to 2 onto parent
            // particle 0 and 3 to 5 onto parent particle 1.
            for (size_t i = 0; i < 6; ++i)
                EXPECT_EQ(parent.GetParticles().randomSeed[i / 3], ps.ribbonGroup[i]) << i;
            EXPECT_EQ(0u, ps.ribbonGroup[6]);
            // Guards the loop above: if both parent particles had the same seed, it would pass
            // even with the two events mixed up.
            EXPECT_NE(ps.ribbonGroup[0], ps.ribbonGroup[3]);
        }
        parent.ReleaseModuleContext();
    }
}

TEST_F(ParticleSubEmitterEmission, NonBirthEventsEmitTheFirstBurstOnly)
{
    struct Case
    {
        int type;
        float rate;
        int burst;
        float probability;
        // Children after one event. In the first row a rate of 10 and a burst of 5 give 5, not 15;
        // in the fourth the same rate without a burst gives 0.
        size_t expected;
    };
    // The target's rate never counts for a single event; its first burst does, by its own probability.
    const Case cases[] = {
        {kSubEmitterDeath, 10.0f, 5, 1.0f, 5},
        {kSubEmitterCollision, 10.0f, 3, 1.0f, 3},
        {kSubEmitterTrigger, 0.0f, 4, 1.0f, 4},
        {kSubEmitterDeath, 10.0f, 0, 1.0f, 0},
        {kSubEmitterDeath, 0.0f, 5, 0.0f, 0},
    };
    for (const Case& c : cases)
    {
        // Each row gets a new pair, so the count starts at zero and no child of an earlier row is
        // included.
        ParticleSystem& target = NewTarget(c.rate, c.burst, c.probability);
        ParticleSystem& parent = NewParent(1);
        // The link keeps its default probability of 1, which leaves the burst's own probability as
        // the only chance in the row.
        Link(parent, target, c.type);
        Fire(parent, c.type, 0);
        EXPECT_EQ(c.expected, target.GetParticleCount()) << c.type << " " << c.burst;
        parent.ReleaseModuleContext();
    }
}

TEST_F(ParticleSubEmitterEmission, ProbabilityDecidesPerParentParticle)
{
    // Each target has a burst of one, so its particle count equals the number of events that
    // passed the probability test.
    ParticleSystem& never = NewTarget(0.0f, 1);
    ParticleSystem& always = NewTarget(0.0f, 1);
    ParticleSystem& half = NewTarget(0.0f, 1);
    ParticleSystem& parent = NewParent(64);
    SubModule& sub = parent.GetModules().sub;
    sub.enabled = true;
    // The three entries differ only in probability and are pushed by hand, so that the context is
    // prepared once with all of them.
    sub.subEmitters.push_back({PPtr<ParticleSystem>(&never), kSubEmitterDeath, 0, 0.0f});
    sub.subEmitters.push_back({PPtr<ParticleSystem>(&always), kSubEmitterDeath, 0, 1.0f});
    sub.subEmitters.push_back({PPtr<ParticleSystem>(&half), kSubEmitterDeath, 0, 0.5f});
    parent.PrepareModuleContext();
    const ModuleUpdateContext& context = parent.GetState().moduleContext;
    // Checked first because a target missing from the list would also show a count of zero, just
    // like the one with probability 0.
    ASSERT_EQ(3, context.SubEmitterCount(kSubEmitterDeath));
    size_t expectedHalf = 0;
    for (size_t i = 0; i < 64; ++i)
    {
        // One call serves all the death targets in the context, whereas Fire raises a single
        // emission.
        TriggerDeathSubEmitters(context, parent.GetParticles(), i);
        // Repeats the draw the emission is expected to make: a number derived from the particle's
        // own seed, compared with the probability, equality included. The tally for the half
        // target is therefore exact and needs no statistical margin.
        if (SeededRandom01(parent.GetParticles().randomSeed[i], 0x5AA47F98u) <= 0.5f)
            ++expectedHalf;
    }
    EXPECT_EQ(0u, never.GetParticleCount());
    EXPECT_EQ(64u, always.GetParticleCount());
    EXPECT_EQ(expectedHalf, half.GetParticleCount());
    // Around 32 of 64 should pass. These wide bounds catch a draw that does not vary with the
    // particle, which would give 0 or 64 and still match the tally.
    EXPECT_GT(expectedHalf, 10u);
    EXPECT_LT(expectedHalf, 54u);
}

TEST_F(ParticleSubEmitterEmission, BirthEventsCountTheTargetRateOverTheWindowAndCarryTheFraction)
{
    ParticleSystem& target = NewTarget(10.0f, 0);
    ParticleSystem& parent = NewParent(1);
    Link(parent, target, kSubEmitterBirth);
    // Kept outside the loop, because the accumulator inside it is what carries the fraction from
    // one window to the next.
    SubEmitterEmissionRecord record;
    record.Seed(5);
    // 0.25 s windows at 10 per second: 2.5 each, so 2, 3, 2, 3 with the fraction carried.
    const size_t expected[4] = {2, 5, 7, 10};
    for (int k = 0; k < 4; ++k)
    {
        // Each window starts where the last one ended. The first gives 2.5, so 2 are emitted and
        // 0.5 stays; the second has 0.5 + 2.5 = 3 and leaves nothing; then the pattern repeats.
        EmitSubEmitterParticles(record, parent.GetState().moduleContext, parent.GetParticles(), kSubEmitterBirth, 0, 0,
            0.25f * float(k), 0.25f * float(k + 1), 0.1f * float(k), 0.1f * float(k + 1), 3.4028235e38f);
        // The expected values are running totals, since the target is not emptied between windows.
        EXPECT_EQ(expected[k], target.GetParticleCount()) << k;
    }
    // Four windows make one second and exactly ten children, so no fraction may remain.
    EXPECT_NEAR(0.0f, record.accumulator, 1e-4f);
}

TEST_F(ParticleSubEmitterEmission, ChildrenStartAtTheParentParticleInWorldSpace)
{
    for (int space : {0, 1})
    {
        ParticleSystem& target = NewTarget(0.0f, 3);
        ParticleSystem& parent = NewParent(1);
        // 0 simulates in the parent's local space, 1 in world space. It is set before the
        // transform and the particle are touched, so both passes run the same steps.
        parent.GetReadOnlyState().moveWithTransform = space;
        Transform& t = *parent.GetGameObject().QueryComponent<Transform>();
        t.SetPosition(Vector3f(10.0f, -2.0f, 4.0f));
        // Follows SetPosition so that the system works with the moved transform when the event
        // fires.
        parent.UpdateTransform();
        ParticleSystemParticles& ps = parent.GetParticles();
        // Positions are stored by axis first and particle second. Particle 0 is put at (1, 2, 3);
        // with the parent at (10, -2, 4) local space gives (11, 0, 7). The three coordinates
        // differ, so swapped axes would show.
        ps.position[0][0] = 1.0f;
        ps.position[1][0] = 2.0f;
        ps.position[2][0] = 3.0f;
        Link(parent, target, kSubEmitterDeath);
        Fire(parent, kSubEmitterDeath, 0);
        ASSERT_EQ(3u, target.GetParticleCount());
        // Local simulation carries the particle by the parent's transform; world simulation does not.
        const Vector3f expected = space == 0 ? Vector3f(11.0f, 0.0f, 7.0f) : Vector3f(1.0f, 2.0f, 3.0f);
        const ParticleSystemParticles& child = target.GetParticles();
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(expected.x, child.position[0][i], 1e-4f) << space;
            EXPECT_NEAR(expected.y, child.position[1][i], 1e-4f) << space;
            EXPECT_NEAR(expected.z, child.position[2][i], 1e-4f) << space;
        }
        parent.ReleaseModuleContext();
    }
}

TEST_F(ParticleSubEmitterEmission, InheritFlagsPassTheParentsValues)
{
    struct Case
    {
        // Bit flags handed to Link; the last row combines them to show that they do not disturb
        // each other.
        int properties;
        uint32_t color;
        float size, lifetime;
    };
    // The parent: colour (200, 100, 50, 255), size 2, lifetime 2 at a quarter of its life.
    const uint32_t white = 0xFFFFFFFFu;
    // Packed with red in the lowest byte and alpha in the highest. The four channels differ, so a
    // wrong byte order would be noticed.
    const uint32_t tint = 200u | (100u << 8) | (50u << 16) | (255u << 24);
    const Case cases[] = {
        {0, white, 1.0f, 1.0f},
        {kSubEmitterInheritColor, tint, 1.0f, 1.0f},
        {kSubEmitterInheritSize, white, 2.0f, 1.0f},
        {kSubEmitterInheritLifetime, white, 1.0f, 1.5f},
        {kSubEmitterInheritColor | kSubEmitterInheritSize | kSubEmitterInheritLifetime, tint, 2.0f, 1.5f},
    };
    for (const Case& c : cases)
    {
        ParticleSystem& target = NewTarget(0.0f, 1);
        InitialModule& initial = target.GetModules().initial;
        // The target's own lifetime and size are 1 and its colour is white, so an inherited value
        // arrives unchanged and one that is not inherited shows as 1 or white.
        initial.startLifetime.Reset(kMMCScalar, 1.0f);
        initial.startSize.Reset(kMMCScalar, 1.0f);
        initial.startColor.Reset(kMMGColor);
        ParticleSystem& parent = NewParent(1);
        ParticleSystemParticles& ps = parent.GetParticles();
        // Written straight into the arrays after emission, so the values do not depend on the
        // parent's start modules.
        ps.color[0] = tint;
        ps.startSize[0][0] = 2.0f;
        // Age is kept in percent. A quarter of the 2 s life is over, which leaves the 1.5 s that
        // the lifetime rows expect; the full 2 s would be wrong.
        ps.agePercent[0] = 25.0f;
        Link(parent, target, kSubEmitterDeath, c.properties);
        Fire(parent, kSubEmitterDeath, 0);
        ASSERT_EQ(1u, target.GetParticleCount()) << c.properties;
        const ParticleSystemParticles& child = target.GetParticles();
        EXPECT_EQ(c.color, child.color[0]) << c.properties;
        EXPECT_FLOAT_EQ(c.size, child.startSize[0][0]) << c.properties;
        // Particles store the inverse of their start lifetime, so it is inverted back before
        // comparing.
        EXPECT_NEAR(c.lifetime, 1.0f / child.invStartLifetime[0], 1e-4f) << c.properties;
        // Every child knows its parent particle.
        if (child.usesRibbonGroup)
        {
            // Applies only when the target keeps the group array; otherwise there is nothing to
            // compare.
            EXPECT_EQ(ps.randomSeed[0], child.ribbonGroup[0]);
        }
        parent.ReleaseModuleContext();
    }
}

TEST_F(ParticleSubEmitterEmission, InheritedColourIsTintedByTheParentsColourBySpeed)
{
    // Half red at any speed: (200, 100, 50) becomes (200 * 129 >> 8, 100, 50).
    const uint32_t tint = 200u | (100u << 8) | (50u << 16) | (255u << 24);
    // The first pass is the control: with the module off, the same gradient must leave the
    // inherited colour as it is.
    for (bool bySpeed : {false, true})
    {
        ParticleSystem& target = NewTarget(0.0f, 1);
        // The target's own colour is white, so the result shows only the parent's colour and its
        // tint.
        target.GetModules().initial.startColor.Reset(kMMGColor);
        ParticleSystem& parent = NewParent(1);
        ColorBySpeedModule& module = parent.GetModules().colorBySpeed;
        module.enabled = bySpeed;
        module.gradient.Reset(kMMGColor);
        // Red at 0.5 becomes the factor 129: 200 * 129 = 25800, and shifting by 8 cuts 100.78 down
        // to 100. The full channels come through unchanged, so green stays 100 and blue 50.
        module.gradient.maxColor = ColorRGBAf(0.5f, 1.0f, 1.0f, 1.0f);
        parent.GetParticles().color[0] = tint;
        Link(parent, target, kSubEmitterDeath, kSubEmitterInheritColor);
        Fire(parent, kSubEmitterDeath, 0);
        ASSERT_EQ(1u, target.GetParticleCount());
        EXPECT_EQ(bySpeed ? (100u | (100u << 8) | (50u << 16) | (255u << 24)) : tint, target.GetParticles().color[0]);
        parent.ReleaseModuleContext();
    }
}

TEST_F(ParticleSubEmitterEmission, RemovalAndRingReplacementRaiseDeathEvents)
{
    // Expiry in the parent's own step.
    ParticleSystem& target = NewTarget(0.0f, 2);
    ParticleSystem& parent = NewParent(3);
    Link(parent, target, kSubEmitterDeath);
    // At 99 percent of 2 s each particle has 0.02 s left, so all three expire within the 0.5 s
    // step below.
    for (size_t i = 0; i < 3; ++i)
        parent.GetParticles().agePercent[i] = 99.0f;
    // UpdateParticles is called directly, so its data block is filled by hand with pointers to the
    // parent's own states. Link has already prepared the context that the step reads.
    ParticleSystemUpdateData data;
    data.system = &parent;
    data.readOnlyState = &parent.GetReadOnlyState();
    data.state = &parent.GetState();
    parent.UpdateParticles(data, 0, parent.GetParticleCount(), 0.5f);
    EXPECT_EQ(0u, parent.GetParticleCount());
    // Three deaths with a burst of two each.
    EXPECT_EQ(6u, target.GetParticleCount());
    parent.ReleaseModuleContext();

    // Ring-buffer mode 1: the oldest particle's event fires before it is overwritten.
    ParticleSystem& ringTarget = NewTarget(0.0f, 1);
    ParticleSystem& ring = NewParent(0);
    ring.GetReadOnlyState().ringBufferMode = 1;
    // Room for two particles: the first Emit fills the ring exactly, and the third particle has to
    // replace one.
    ring.GetModules().initial.maxNumParticles = 2;
    Link(ring, ringTarget, kSubEmitterDeath);
    ring.Emit(2);
    // Filling free places replaces nothing, so no death event may have fired yet.
    EXPECT_EQ(0u, ringTarget.GetParticleCount());
    // Marks the oldest particle. The child can only appear at x = 5 if the event read this
    // particle before the new one took its place; afterwards the position would be the origin
    // again.
    ring.GetParticles().position[0][0] = 5.0f;
    ring.Emit(1);
    // The count stays at the limit, because the new particle takes over a place and adds none.
    EXPECT_EQ(2u, ring.GetParticleCount());
    ASSERT_EQ(1u, ringTarget.GetParticleCount());
    EXPECT_NEAR(5.0f, ringTarget.GetParticles().position[0][0], 1e-4f);
    ring.ReleaseModuleContext();
}

TEST_F(ParticleSubEmitterEmission, SameTargetTwicePerTypeIsUsedOnceAndSelfOrCyclesNever)
{
    ParticleSystem& target = NewTarget(0.0f, 1);
    ParticleSystem& parent = NewParent(1);
    SubModule& sub = parent.GetModules().sub;
    sub.enabled = true;
    sub.subEmitters.push_back({PPtr<ParticleSystem>(&target), kSubEmitterDeath, 0, 1.0f});
    // An exact repeat of the entry above. If both were used, the single death below would give two
    // children instead of one.
    sub.subEmitters.push_back({PPtr<ParticleSystem>(&target), kSubEmitterDeath, 0, 1.0f});
    // The same target under another event type is no repeat; it has to stay and answer the
    // collision fired later.
    sub.subEmitters.push_back({PPtr<ParticleSystem>(&target), kSubEmitterCollision, 0, 1.0f});
    // The parent names itself. If this link worked, the death call would add to the parent's own
    // particles.
    sub.subEmitters.push_back({PPtr<ParticleSystem>(&parent), kSubEmitterDeath, 0, 1.0f});
    parent.PrepareModuleContext();
    TriggerDeathSubEmitters(parent.GetState().moduleContext, parent.GetParticles(), 0);
    EXPECT_EQ(1u, target.GetParticleCount());
    EXPECT_EQ(1u, parent.GetParticleCount()) << "a system never emits into itself";
    Fire(parent, kSubEmitterCollision, 0);
    // One child from the death and one from the collision.
    EXPECT_EQ(2u, target.GetParticleCount());

    // Two systems that are each other's sub-emitter: children dying in their catch-up never emit back
    // into the parent that is emitting them.
    ParticleSystem& a = NewTarget(0.0f, 1);
    a.Emit(1);
    ParticleSystem& b = NewTarget(10.0f, 0);
    // Ten children spread over a one second window with only 0.05 s to live: the older ones reach
    // the end of their life while being caught up to the end of the window.
    b.GetModules().initial.startLifetime.Reset(kMMCScalar, 0.05f);
    // When this list is gathered, a has no link to b yet; the next call closes the cycle.
    Link(b, a, kSubEmitterDeath);
    Link(a, b, kSubEmitterBirth);
    SubEmitterEmissionRecord record;
    EmitSubEmitterParticles(record, a.GetState().moduleContext, a.GetParticles(), kSubEmitterBirth, 0, 0, 0.0f, 1.0f,
        0.0f, 1.0f, 3.4028235e38f);
    // Still only the particle emitted above, although children of b died with a as their death
    // target.
    EXPECT_EQ(1u, a.GetParticleCount());
    EXPECT_LT(b.GetParticleCount(), 10u) << "the older children died in their catch-up";
    a.ReleaseModuleContext();
    b.ReleaseModuleContext();
    parent.ReleaseModuleContext();
}

TEST_F(ParticleSubEmitterEmission, FrameStepsEachSubEmitterAfterItsDeepestParent)
{
    // Root R drives A and C; A drives C too. C (the lower instance ID, so listed first) must step
    // after A, whose dying particle emits into it, and a stopped sub-emitter is started for it.
    ParticleSystem* x = &NewSystem(5);
    ParticleSystem* y = &NewSystem(6);
    // Orders the two by instance ID so that C always gets the lower one, whichever was created
    // first. Without this the test could pass by the luck of creation order.
    if (y->GetInstanceID() < x->GetInstanceID())
        std::swap(x, y);
    ParticleSystem& c = MakeTarget(*x, 0.0f, 1);
    // With a life of one second, the age as a fraction equals the age in seconds, which the check
    // at the end uses.
    c.GetModules().initial.startLifetime.Reset(kMMCScalar, 1.0f);
    ParticleSystem& a = MakeParent(*y, 1);
    // Leaves 0.02 s of life, so this particle dies early in the 0.1 s frame and about 0.08 s of it
    // remains for the child.
    a.GetParticles().agePercent[0] = 99.0f;
    // Does not go through MakeTarget, so Play is not called on it here.
    ParticleSystem& stopped = NewSystem(3);
    stopped.GetModules().emission.data.rateOverTime.Reset(kMMCScalar, 0.0f);
    ParticleSystem& root = NewParent(0);
    // The pairs are parent and target. No context is prepared by hand, because the scheduled
    // update gathers the lists itself.
    for (auto [from, to] : {std::pair{&root, &a}, std::pair{&root, &c}, std::pair{&a, &c}, std::pair{&a, &stopped}})
    {
        from->GetModules().sub.enabled = true;
        from->GetModules().sub.subEmitters.push_back({PPtr<ParticleSystem>(to), kSubEmitterDeath, 0, 1.0f});
    }
    ParticleSystem::ScheduleAllUpdates(0.1f, 0.1f);
    // Waits for the scheduled work; counts and ages are read only after it.
    ParticleSystem::SyncAllSystems();
    EXPECT_EQ(0u, a.GetParticleCount());
    ASSERT_EQ(1u, c.GetParticleCount());
    // Caught up to the end of A's step, then stepped by C's own update of the frame.
    EXPECT_GT(c.GetParticles().agePercent[0] * 0.01f, 0.15f);
    EXPECT_TRUE(stopped.IsPlaying());
    // Started to hold the children of events, but still without emission of its own.
    EXPECT_TRUE(stopped.GetState().emissionStopped);
    ParticleSystem::EndUpdateAll();
}

TEST_F(ParticleSubEmitterEmission, BirthSubEmittersKeepAtMostTwoAccumulatorsPerParticle)
{
    for (int births : {0, 1, 3})
    {
        ParticleSystem& parent = NewParent(2);
        // Links a separate new target each time, since a repeated one would be listed only once.
        for (int k = 0; k < births; ++k)
            Link(parent, NewTarget(0.0f, 0), kSubEmitterBirth);
        // Added in each pass to show that a death target takes no accumulator: with no births the
        // count has to be 0.
        Link(parent, NewTarget(0.0f, 1), kSubEmitterDeath);
        // A short step is enough, as only the number of accumulators matters; nothing has to be
        // emitted.
        ParticleSystem::UpdateImmediate(parent, 0, 0, 0.01f);
        // 0, 1 and 3 birth targets give 0, 1 and 2 accumulators, whatever the death link adds.
        EXPECT_EQ(std::min(births, 2), parent.GetParticles().emitAccumulatorCount) << births;
    }
}

TEST_F(ParticleSubEmitterEmission, AnUnlistedSubEmitterIsFoldedInAtTheEndOfTheFrame)
{
    ParticleSystem& child = NewTarget(0.0f, 1);
    ParticleSystem& parent = NewParent(1);
    parent.GetModules().sub.enabled = true;
    parent.GetModules().sub.subEmitters.push_back({PPtr<ParticleSystem>(&child), kSubEmitterDeath, 0, 1.0f});
    // Takes the child out of the manager's list, so the frame can reach it only through its
    // parent. The negative index checked next confirms this.
    child.Cull();
    ASSERT_LT(child.GetManagerIndex(), 0);
    ParticleSystem::ScheduleAllUpdates(0.05f, 0.05f);
    // Called without a sync before it, so it has to finish the work of the unlisted child as well.
    ParticleSystem::EndUpdateAll();
    EXPECT_FALSE(child.IsJobPending());
    EXPECT_EQ(0, child.GetState().moduleContext.SubEmitterCount(kSubEmitterDeath));
}

TEST_F(ParticleSubEmitterEmission, BirthSubEmittersGiveEachParentTheTargetsRate)
{
    // Three birth targets at 10 a second (looping, no delay): the first two carry their remainder in
    // the parent's buffer, the third estimates it; the first inherits the red parent's colour (its
    // own white times red), the others stay white.
    ParticleSystem* targets[3];
    for (ParticleSystem*& target : targets)
    {
        target = &NewTarget(10.0f, 0);
        // Looping keeps the target's own duration from cutting the births short.
        target->GetReadOnlyState().looping = true;
    }
    ParticleSystem& parent = NewSystem(7);
    // Set before MakeParent emits, because particles take their start colour when they are
    // emitted.
    parent.GetModules().initial.startColor.maxColor = ColorRGBAf(1, 0, 0, 1);
    MakeParent(parent, 3);
    SubModule& sub = parent.GetModules().sub;
    sub.enabled = true;
    // Only the first link inherits colour; the other two show that the flag belongs to the link
    // and not to the parent.
    for (int k = 0; k < 3; ++k)
        sub.subEmitters.push_back(
            {PPtr<ParticleSystem>(targets[k]), kSubEmitterBirth, k == 0 ? int(kSubEmitterInheritColor) : 0, 1.0f});
    // A second in ten steps: ten children for each of the three parents.
    for (int step = 0; step < 10; ++step)
        ParticleSystem::UpdateImmediate(parent, kParticleUpdateFixedStep, 0, 0.1f);
    // The parents live 2 s, so all three are still there after the one second simulated.
    ASSERT_EQ(3u, parent.GetParticleCount());
    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(k);
        const ParticleSystemParticles& children = targets[k]->GetParticles();
        // Three parents, ten a second, one second. The third target has to reach the same total
        // without a stored remainder.
        EXPECT_EQ(30u, children.array_size());
        const ColorRGBA32 color = UnpackParticleColor32(children.color.data()[0]);
        // Red is 255 for white and for red children alike; only the blue channel tells them apart.
        EXPECT_EQ(255, int(color.r));
        EXPECT_EQ(k == 0 ? 0 : 255, int(color.b)) << "inherited colour";
    }
}

TEST_F(ParticleSubEmitterEmission, BirthTargetsRunOnlyWithinTheirDurationAfterTheDelay)
{
    struct Case
    {
        float parentLifetime, delay, length;
        bool looping;
        // Children after the second, for example 0.35 s of duration at 10 per second is 3.5, of
        // which 3 are emitted. A delay of 0.5 s leaves half a second and so 5.
        size_t expected;
    };
    // A second of parent life in ten steps at 10 children a second.
    const Case cases[] = {
        {2.0f, 0.0f, 5.0f, false, 10}, {2.0f, 0.5f, 5.0f, false, 5},  // only after the delay
        {2.0f, 0.0f, 0.35f, false, 3},                                // the target's duration runs out
        {2.0f, 0.0f, 0.3f, true, 10},                                 // a looping target runs for the whole life
        {0.4f, 0.5f, 5.0f, false, 0},                                 // the parent dies before the delay is over
    };
    for (const Case& c : cases)
    {
        // The sum is only a label for failure messages; it differs from row to row.
        SCOPED_TRACE(c.delay + c.length + c.parentLifetime);
        ParticleSystem& target = NewTarget(10.0f, 0);
        target.GetReadOnlyState().looping = c.looping;
        target.GetReadOnlyState().lengthInSec = c.length;
        target.GetReadOnlyState().startDelay.Reset(kMMCScalar, c.delay);
        // Built by hand because NewParent fixes the lifetime at 2 s, while here it has to be the
        // row's value before the particle is emitted.
        ParticleSystem& parent = NewSystem(7);
        parent.GetModules().initial.startLifetime.Reset(kMMCScalar, c.parentLifetime);
        parent.GetModules().emission.data.rateOverTime.Reset(kMMCScalar, 0.0f);
        parent.GetModules().initial.startSpeed.Reset(kMMCScalar, 0.0f);
        parent.Play(false);
        parent.GetState().emissionStopped = true;
        parent.Emit(1);
        parent.GetModules().initial.startLifetime.Reset(kMMCScalar, c.parentLifetime);
        SubModule& sub = parent.GetModules().sub;
        sub.enabled = true;
        sub.subEmitters.push_back({PPtr<ParticleSystem>(&target), kSubEmitterBirth, 0, 1.0f});
        for (int step = 0; step < 10; ++step)
            ParticleSystem::UpdateImmediate(parent, kParticleUpdateFixedStep, 0, 0.1f);
        EXPECT_EQ(c.expected, target.GetParticleCount());
    }
}

TEST_F(ParticleSubEmitterEmission, CatchUpStepsByTheTargetsClockAndTheParentsFlags)
{
    // A clock whose fixed step (0.05) differs from the real time its last fixed step spanned (0.02).
    TimeManager* time = Physics2DTests::Produce<TimeManager>();
    time->Reset();
    time->ResetTime(true);
    // Changed after the reset, so the configured step becomes 0.05 while the span of the last
    // fixed step keeps its value.
    time->SetFixedDeltaTime(0.05f);
    // Installs this clock for the code under test. It has to be taken out again before the object
    // is destroyed at the end.
    SetManagerInContext(kTimeManager, time);
    struct Case
    {
        bool unscaled;
        int32_t flags;
        // At speed 1 the distance equals the time simulated. From 0.09 s one step of 0.05 fits, or
        // four of 0.02 make 0.08. From 6.125 s, 122 steps of 0.05 reach 6.1 when enlargement is
        // forbidden; with larger steps the whole ones end at 6.0.
        float remaining, expected;
    };
    // The new particle moves at 1 along z for the whole sub-steps that fit in the remaining time.
    const Case cases[] = {
        {false, 0, 0.09f, 0.05f},
        {true, 0, 0.09f, 0.08f},
        {false, 0, 6.125f, 6.0f},
        {false, kParticleUpdateNoStepEnlargement, 6.125f, 6.1f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.unscaled << " " << c.flags << " " << c.remaining);
        ParticleSystem& target = NewTarget(0.0f, 0);
        target.GetReadOnlyState().useUnscaledTime = c.unscaled;
        // Replaces the zero speed that the target helper sets, since movement is the measure here.
        target.GetModules().initial.startSpeed.Reset(kMMCScalar, 1.0f);
        // Longer than the largest remaining time, so the particle survives its catch-up.
        target.GetModules().initial.startLifetime.Reset(kMMCScalar, 10.0f);
        // The request only points at this state, so it has to outlive the call below.
        ParticleSystemEmissionState emission;
        SubEmitterRequest request;
        request.emission = &emission;
        request.total = request.rateCount = 1;
        request.endTime = 1.0f;
        request.remainingTime = c.remaining;
        request.updateFlags = c.flags;
        // Goes straight to the target without a parent or a link, so the time and flags come from
        // the row alone.
        target.EmitFromParticle(request);
        ASSERT_EQ(1u, target.GetParticleCount());
        EXPECT_NEAR(c.expected, target.GetParticles().position[2].data()[0], 1e-3f);
        // Clears the systems of this row while the clock is still installed.
        DestroyRoots();
    }
    // Comes before the destruction, so that the context is not left pointing at a dead clock.
    SetManagerInContext(kTimeManager, nullptr);
    Object::DestroyObject(time);
}
