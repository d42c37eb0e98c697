// The frame steps on real worker threads: chains of sub-emitters scheduled after their parents
// give the same particles as the steps run on the main thread.
#include <gtest/gtest.h>

#include <vector>

#include "Modules/ParticleSystem/Modules/ModuleUpdateContext.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/Jobs.h"

namespace
{
    // Fixture for comparing runs with and without worker threads. The Run methods build a scene,
    // step it through StepFrames, copy what the particles or lights look like into a flat vector,
    // and tear the scene down with StopAndDestroy, so one test can call the same method many times
    // from an empty start. A test takes its reference vector before it creates the job queue, then
    // creates the workers, sets m_Jobs and compares later runs with that vector. Seeds and
    // starting values are fixed in the scene setup, because the comparison is exact equality with
    // no tolerance.
    class ParticleSystemConcurrent : public ParticleTests::SceneTest
    {
    protected:
        // Roots go first, while the job system still exists, since destroying a particle system
        // may have to deal with its jobs. The job system is taken down only when m_Jobs says that
        // the test created it; a test that stops at a failed ASSERT before that point leaves the
        // flag false and skips this part.
        void TearDown() override
        {
            DestroyRoots();
            if (m_Jobs)
            {
                StopJobSystem();
                DestroyJobSystem();
            }
        }

        ParticleSystem& NewSystem(const char* name) { return NewRootWith<ParticleSystem>(name); }

        // Puts n living particles straight into a system, bypassing its emission, so a run starts
        // from known positions, velocities and lifetimes. The slots are reserved by AddParticles,
        // filled here, and made part of the system by CommitAddedParticles, in that order.
        static void AddLiving(ParticleSystem& system, size_t n, float lifetime)
        {
            ParticleBufferContext context = system.MakeBufferContext();
            ParticleSystemParticles& ps = system.GetParticles();
            size_t first = 0, added = 0;
            const size_t aligned = AddParticles(context, ps, n, first, added);
            // The loop runs to the next multiple of four, so the unused slots of the last group
            // hold defined values too. With 37 particles starting at slot 0 it writes slots 0 to
            // 39.
            for (size_t i = aligned; i < RoundUpToFour(aligned + added); ++i)
            {
                for (int c = 0; c < 3; ++c)
                {
                    ps.position[c].data()[i] = 0.0f;
                    // Velocity depends on the slot and the axis: slot 5 gets (5, 6, 7). Particles
                    // that all start at the origin therefore separate, and a particle that ends in
                    // the wrong slot changes the recorded vector.
                    ps.velocity[c].data()[i] = float(i + c);
                    ps.animatedVelocity[c].data()[i] = 0.0f;
                }
                ps.agePercent.data()[i] = 0.0f;
                // Lifetimes grow by one second per slot, so deaths are staggered. With a lifetime
                // of 2, slot 0 lives 2 s and slot 10 lives 12 s; the array holds the inverse, 0.5
                // and 1/12.
                ps.invStartLifetime.data()[i] = 1.0f / (lifetime + float(i));
            }
            CommitAddedParticles(context, ps, aligned, first, added);
        }

        // Each frame is scheduled and then ended before the next is scheduled, so jobs of two
        // frames do not overlap. When this returns the last frame has been ended as well, and the
        // callers can read particle arrays directly.
        static void StepFrames(int frames, float dt)
        {
            for (int f = 0; f < frames; ++f)
            {
                ParticleSystem::ScheduleAllUpdates(dt, dt);
                ParticleSystem::EndUpdateAll();
            }
        }

        // Stops the systems, ends any update still outstanding, and only then destroys the objects
        // that jobs could be using. The pointers in the list dangle afterwards, so callers copy
        // their results out before calling this.
        void StopAndDestroy(const std::vector<ParticleSystem*>& systems)
        {
            for (ParticleSystem* s : systems)
                s->Stop(0);
            ParticleSystem::EndUpdateAll();
            DestroyRoots();
        }

        // Chains parent -> child -> grandchild, stepped for a number of frames; every particle's state.
        std::vector<float> Run(int chains, int frames)
        {
            std::vector<ParticleSystem*> systems;
            for (int c = 0; c < chains; ++c)
            {
                ParticleSystem& parent = NewSystem("parent");
                ParticleSystem& child = NewSystem("child");
                ParticleSystem& grandchild = NewSystem("grandchild");
                // The links are made before the first step, so the first scheduled frame already
                // sees the whole chain: the child depends on its parent and the grandchild on the
                // child. Separate chains share no system and are free to run side by side.
                parent.GetModules().sub.enabled = true;
                parent.GetModules().sub.subEmitters.push_back({PPtr<ParticleSystem>(&child), 0, 0, 1.0f});
                child.GetModules().sub.enabled = true;
                child.GetModules().sub.subEmitters.push_back({PPtr<ParticleSystem>(&grandchild), 2, 0, 1.0f});
                for (ParticleSystem* s : {&parent, &child, &grandchild})
                {
                    // The systems draw their seeds when they start; the shape's draws are fixed here
                    // so that runs compare.
                    s->GetModules().shape.ResetSeed(1234u);
                    AddLiving(*s, 37, 2.0f);
                    systems.push_back(s);
                }
            }
            StepFrames(frames, 0.05f);
            std::vector<float> state;
            for (ParticleSystem* s : systems)
            {
                const ParticleSystemParticles& ps = s->GetParticles();
                // The count precedes the particles' values, so a system that gains or loses a
                // particle shows up even if the remaining values happen to line up.
                state.push_back(float(ps.array_size()));
                for (size_t i = 0; i < ps.array_size(); ++i)
                {
                    state.push_back(ps.agePercent[i]);
                    state.push_back(ps.position[1][i]);
                }
            }
            StopAndDestroy(systems);
            return state;
        }

        // Emitting systems (rates, bursts, gravity, sizes) stepped for a number of frames; every particle's state.
        std::vector<float> RunEmitting(int count, int frames)
        {
            std::vector<ParticleSystem*> systems;
            // Every other system emits from one sprite's mesh, shared by the jobs.
            Sprite* sprite = static_cast<Sprite*>(
                Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
            sprite->Initialize(Rectf(0, 0, 300, 100), Vector2f(0.5f, 0.5f), 100.0f);
            for (int i = 0; i < count; ++i)
            {
                ParticleSystem& system = NewSystem("emitter");
                // The system is stopped before its seed is fixed and is played again only once its
                // modules are set, because a seed is drawn at the start. With the automatic seed
                // off, system 3 uses 1003 in every run, while systems in one run still differ from
                // each other.
                system.Stop(0);
                system.GetReadOnlyState().autoRandomSeed = false;
                system.GetReadOnlyState().randomSeed = 1000u + uint32_t(i);
                ParticleSystemModuleSet& modules = system.GetModules();
                // The rate is picked between minScalar and the upper constant, 20 to 80 particles
                // per second. The 25 frames of 0.04 s that the test asks for make one second, so
                // the rate alone gives roughly that many particles per system.
                modules.emission.data.rateOverTime.Reset(kMMCTwoConstants, 80.0f);
                modules.emission.data.rateOverTime.minScalar = 20.0f;
                modules.emission.data.burstCount = 1;
                // The burst comes round every 0.25 s and goes off on a random draw of one half.
                // These draws have to come out alike on a worker and on the main thread, or the
                // particle counts part ways.
                modules.emission.data.bursts[0].probability = 0.5f;
                modules.emission.data.bursts[0].repeatInterval = 0.25f;
                modules.emission.data.bursts[0].cycleCount = 0;
                // Lifetimes lie between 0.5 s and 1.5 s, so in a one-second run some particles die
                // and others survive, and removal is compared along with emission.
                modules.initial.startLifetime.Reset(kMMCTwoConstants, 1.5f);
                modules.initial.startLifetime.minScalar = 0.5f;
                modules.initial.gravityModifier.Reset(kMMCTwoConstants, 1.0f);
                modules.size.enabled = true;
                // Odd systems take the sprite path and even ones keep the default shape, so both
                // kinds of emission are in flight in the same frame.
                if (i % 2)
                {
                    modules.shape.type = kShapeSprite;
                    modules.shape.placementMode = kMeshPlacementTriangle;
                    modules.shape.sprite.instanceID = sprite->GetInstanceID();
                }
                system.Play(false);
                systems.push_back(&system);
            }
            StepFrames(frames, 0.04f);
            std::vector<float> state;
            for (ParticleSystem* s : systems)
            {
                const ParticleSystemParticles& ps = s->GetParticles();
                state.push_back(float(ps.array_size()));
                for (size_t i = 0; i < ps.array_size(); ++i)
                    for (float v : {ps.agePercent[i], ps.position[0][i], ps.position[1][i], ps.position[2][i],
                             ps.size[0][i], float(ps.randomSeed[i])})
                        state.push_back(v);
            }
            StopAndDestroy(systems);
            // The sprite is produced directly rather than as a root, so DestroyRoots does not
            // cover it. It goes after the systems because half of them refer to it by instance ID
            // and their jobs read its mesh.
            Object::DestroyObject(sprite);
            return state;
        }

        // Systems of 1,300 particles each moved by orbits, a speed factor and noise (so each update job
        // runs noise jobs of its own) for a number of frames; every particle's position and size.
        std::vector<float> RunNoisy(int count, int frames)
        {
            std::vector<ParticleSystem*> systems;
            for (int i = 0; i < count; ++i)
            {
                ParticleSystem& system = NewSystem("noisy");
                // The fixed seed is set before Play, so the start does not draw a new one.
                // Distinct seeds per system keep the systems from being copies of each other.
                system.GetReadOnlyState().autoRandomSeed = false;
                system.GetReadOnlyState().randomSeed = 500u + uint32_t(i);
                ParticleSystemModuleSet& modules = system.GetModules();
                modules.velocity.enabled = true;
                modules.velocity.orbitalY.Reset(kMMCScalar, 2.0f);
                modules.velocity.radial.Reset(kMMCScalar, 0.5f);
                modules.velocity.speedModifier.Reset(kMMCTwoConstants, 1.5f);
                modules.noise.enabled = true;
                modules.noise.octaves = 2;
                modules.noise.sizeAmount.Reset(kMMCScalar, 0.5f);
                modules.noise.scrollSpeed.Reset(kMMCScalar, 1.0f);
                // Eight frames of 0.04 s cover 0.32 s, well below the shortest lifetime of 5 s, so
                // none of these particles dies of age and the sample keeps its size.
                AddLiving(system, 1300, 5.0f);
                ParticleSystemParticles& ps = system.GetParticles();
                // Runs over the capacity rather than the size, so the padding slots after the last
                // particle have a fixed seed and size too.
                for (size_t p = 0; p < ps.array_capacity(); ++p)
                {
                    // The product wraps at 32 bits: slot 1 gets 2654435761 and slot 2 gets
                    // 1013904226. The multiplier is odd, so different slots get different seeds,
                    // and neighbours are far apart.
                    ps.randomSeed.data()[p] = uint32_t(p) * 2654435761u;
                    // A start size of exactly 1 is what the test relies on to detect noise: any
                    // recorded size other than 1 has been changed by the update.
                    ps.startSize[0].data()[p] = 1.0f;
                }
                system.Play(false);
                systems.push_back(&system);
            }
            StepFrames(frames, 0.04f);
            std::vector<float> state;
            for (ParticleSystem* s : systems)
            {
                const ParticleSystemParticles& ps = s->GetParticles();
                // Every third particle is enough to catch a difference. Since 3 and 4 have no
                // common factor, the sample still visits each place in a group of four: slots 0,
                // 3, 6 and 9 are places 0, 3, 2 and 1. A system of 1300 particles gives 434
                // samples of four values.
                for (size_t i = 0; i < ps.array_size(); i += 3)
                    for (float v : {ps.position[0][i], ps.position[1][i], ps.position[2][i], ps.size[0][i]})
                        state.push_back(v);
            }
            StopAndDestroy(systems);
            return state;
        }

        // Systems pushed by one force field (all five effects, tilted) that every update records, for a
        // number of frames; every particle's position and velocity.
        std::vector<float> RunForced(int count, int frames, bool forces = true)
        {
            // The field is a root like the systems, so StopAndDestroy removes it along with them,
            // after the updates have ended.
            GameObject& fieldObject = NewRoot("field");
            auto& field = *static_cast<ParticleSystemForceField*>(
                AddComponent(fieldObject, TypeOf<ParticleSystemForceField>()));
            ForceFieldParameters& p = field.EditParameters();
            // Fast particles travel beyond 40 units during the run while slow ones stay near the
            // field. Slot 100 starts at about 175 units per second, so in the 0.4 s of ten frames
            // its starting velocity alone carries it about 70 units.
            p.rangeEnd = 40.0f;
            p.rangeStart = 0.5f;
            p.gravityFocus = 0.3f;
            p.rotationRandomness[0] = 0.2f;
            p.directionY.Reset(kMMCTwoConstants, 2.0f);
            p.gravityStrength.Reset(kMMCScalar, 0.5f);
            p.rotationSpeed.Reset(kMMCScalar, 1.0f);
            p.rotationAttraction.Reset(kMMCScalar, 0.1f);
            p.dragStrength.Reset(kMMCScalar, 0.05f);
            std::vector<ParticleSystem*> systems;
            for (int i = 0; i < count; ++i)
            {
                ParticleSystem& system = NewSystem("forced");
                system.GetReadOnlyState().autoRandomSeed = false;
                system.GetReadOnlyState().randomSeed = 900u + uint32_t(i);
                // With forces false the scene is the same except for this switch, so a different
                // result can be put down to the field.
                system.GetModules().externalForces.enabled = forces;
                system.GetModules().externalForces.multiplierCurve.Reset(kMMCTwoConstants, 1.0f);
                AddLiving(system, 600, 5.0f);
                ParticleSystemParticles& ps = system.GetParticles();
                for (size_t q = 0; q < ps.array_capacity(); ++q)
                {
                    // Adding the system's index shifts the seeds by one slot per system: slot 0 of
                    // system 1 has the seed of slot 1 of system 0. Particles in the same slot of
                    // different systems thus have different seeds.
                    ps.randomSeed.data()[q] = uint32_t(q + i) * 2654435761u;
                    ps.startSize[0].data()[q] = 1.0f;
                }
                system.Play(false);
                systems.push_back(&system);
            }
            StepFrames(frames, 0.04f);
            std::vector<float> state;
            for (ParticleSystem* s : systems)
            {
                const ParticleSystemParticles& ps = s->GetParticles();
                for (size_t i = 0; i < ps.array_size(); i += 3)
                    for (int c = 0; c < 3; ++c)
                    {
                        state.push_back(ps.position[c][i]);
                        state.push_back(ps.velocity[c][i]);
                    }
            }
            StopAndDestroy(systems);
            return state;
        }

        // Roots whose particles die over the frames, all with one shared death sub-emitter that keeps
        // what they emit into it; the particle counts.
        std::vector<size_t> RunSharedSubEmitter(int roots, int frames)
        {
            std::vector<ParticleSystem*> systems;
            ParticleSystem& shared = NewSystem("shared");
            // The rate is zero, so the shared system's particles come from its burst, whose count
            // of 2 also sets how many are started when a root emits into it.
            shared.GetModules().emission.data.rateOverTime.Reset(kMMCScalar, 0.0f);
            shared.GetModules().emission.data.burstCount = 1;
            shared.GetModules().emission.data.bursts[0].countCurve.Reset(kMMCScalar, 2.0f);
            // The lifetime far exceeds the run, so what has been emitted into the system stays and
            // its count is a running total. An emission lost or doubled when two roots write at
            // once remains visible at the end.
            shared.GetModules().initial.startLifetime.Reset(kMMCScalar, 100.0f);
            // The limit is far above what the roots can produce: 8 roots of 40 particles with 2
            // each is 640. Nothing is refused for lack of room, so the total does not depend on
            // which root emits first.
            shared.GetModules().initial.maxNumParticles = 100000;
            shared.Play(false);
            for (int r = 0; r < roots; ++r)
            {
                ParticleSystem& root = NewSystem("root");
                // Roots emit nothing by rate, which leaves the particles from AddLiving as the
                // source of the events.
                root.GetModules().emission.data.rateOverTime.Reset(kMMCScalar, 0.0f);
                root.GetModules().sub.enabled = true;
                root.GetModules().sub.subEmitters.push_back({PPtr<ParticleSystem>(&shared), 2, 0, 1.0f});
                // Lifetimes are 0.1 s, 1.1 s, 2.1 s and so on. Twelve frames of 0.05 s cover 0.6
                // s, so the first particle of each root reaches its end within the run, and all
                // roots do so at the same age, which brings their writes to the shared system
                // together.
                AddLiving(root, 40, 0.1f);
                root.Play(false);
                systems.push_back(&root);
            }
            // The shared system goes last; the test reads its count with back().
            systems.push_back(&shared);
            StepFrames(frames, 0.05f);
            std::vector<size_t> counts;
            for (ParticleSystem* s : systems)
                counts.push_back(s->GetParticleCount());
            StopAndDestroy(systems);
            return counts;
        }

        // The same roots, but each frame the shared system is waited for on its own before the frame
        // ends (as a property write does): its count then.
        std::vector<size_t> RunSharedSubEmitterWaitedAlone(int roots, int frames)
        {
            std::vector<ParticleSystem*> systems;
            ParticleSystem& shared = NewSystem("shared");
            shared.GetModules().emission.data.rateOverTime.Reset(kMMCScalar, 0.0f);
            shared.GetModules().emission.data.burstCount = 1;
            shared.GetModules().emission.data.bursts[0].countCurve.Reset(kMMCScalar, 2.0f);
            shared.GetModules().initial.startLifetime.Reset(kMMCScalar, 100.0f);
            shared.GetModules().initial.maxNumParticles = 100000;
            shared.Play(false);
            for (int r = 0; r < roots; ++r)
            {
                ParticleSystem& root = NewSystem("root");
                root.GetModules().emission.data.rateOverTime.Reset(kMMCScalar, 0.0f);
                root.GetModules().sub.enabled = true;
                root.GetModules().sub.subEmitters.push_back({PPtr<ParticleSystem>(&shared), 2, 0, 1.0f});
                // Ten times as many particles as in RunSharedSubEmitter make each root's update
                // longer, so a wait that left out a parent has more chance to return while that
                // parent is still emitting.
                AddLiving(root, 400, 0.1f);
                root.Play(false);
                systems.push_back(&root);
            }
            systems.push_back(&shared);
            std::vector<size_t> counts;
            for (int f = 0; f < frames; ++f)
            {
                ParticleSystem::ScheduleAllUpdates(0.05f, 0.05f);
                // The wait has to cover the roots that emit into the shared system as well as its
                // own update. The count is read right after it, before EndUpdateAll, so a parent
                // still running would make the number vary from run to run.
                ParticleSystem::SyncJobs(shared, false);
                counts.push_back(shared.GetParticleCount());
                // The wait above was for one system; the frame as a whole still has to be ended
                // before the next one is scheduled.
                ParticleSystem::EndUpdateAll();
            }
            StopAndDestroy(systems);
            return counts;
        }

        // Systems throwing particles at one floor plane, each hit starting a particle in one shared
        // collision sub-emitter; every root particle's state, then the shared system's count.
        std::vector<float> RunColliding(int count, int frames)
        {
            GameObject& floor = NewRoot("floor");
            floor.QueryComponent<Transform>()->SetPosition(Vector3f(0, -2, 0));
            ParticleSystem& shared = NewSystem("sparks");
            shared.GetModules().emission.data.rateOverTime.Reset(kMMCScalar, 0.0f);
            shared.GetModules().emission.data.burstCount = 1;
            shared.GetModules().emission.data.bursts[0].countCurve.Reset(kMMCScalar, 1.0f);
            // No spark dies during the run, so the count at the end is the sum of all sparks
            // started, not the number alive at some moment.
            shared.GetModules().initial.startLifetime.Reset(kMMCScalar, 100.0f);
            shared.GetModules().initial.maxNumParticles = 100000;
            shared.Play(false);
            std::vector<ParticleSystem*> systems;
            for (int i = 0; i < count; ++i)
            {
                ParticleSystem& system = NewSystem("thrower");
                system.GetReadOnlyState().autoRandomSeed = false;
                system.GetReadOnlyState().randomSeed = 500u + uint32_t(i);
                system.GetReadOnlyState().moveWithTransform = 1;
                system.GetModules().emission.data.rateOverTime.Reset(kMMCScalar, 0.0f);
                CollisionModule& collision = system.GetModules().collision;
                collision.enabled = true;
                // All throwers point at the same Transform, so their jobs use one plane at the
                // same time. It lies at y = -2, two units below the particles' start.
                collision.planes[0] = PPtr<Transform>(floor.QueryComponent<Transform>());
                // The bounce is picked between 0.4 and 0.9, so the velocity after a hit depends on
                // a random draw that must match between runs.
                collision.bounce.Reset(kMMCTwoConstants, 0.9f);
                collision.bounce.minScalar = 0.4f;
                collision.collisionMessages = true;
                system.GetModules().sub.enabled = true;
                system.GetModules().sub.subEmitters.push_back({PPtr<ParticleSystem>(&shared), 1, 0, 1.0f});
                AddLiving(system, 200, 5.0f);
                ParticleSystemParticles& ps = system.GetParticles();
                for (size_t q = 0; q < ps.array_size(); ++q)
                {
                    // Replaces the upward velocity from AddLiving, which would carry particles
                    // away from the floor. Speeds run from 1 to 7 downwards: slot 3 falls at 4 and
                    // covers the two units in 0.5 s, within the 0.6 s of twelve frames, while slot
                    // 0 at 1 does not get there.
                    ps.velocity[1].data()[q] = -float(q % 7) - 1.0f;
                    ps.startSize[0].data()[q] = 0.5f;
                }
                system.Play(false);
                systems.push_back(&system);
            }
            systems.push_back(&shared);
            StepFrames(frames, 0.05f);
            std::vector<float> state;
            // Stops one short of the end because the last entry is the shared system, whose
            // particles are not recorded. Only its count is, after the loop.
            for (size_t k = 0; k + 1 < systems.size(); ++k)
            {
                const ParticleSystemParticles& ps = systems[k]->GetParticles();
                for (size_t i = 0; i < ps.array_size(); ++i)
                    for (int c = 0; c < 3; ++c)
                    {
                        // Position and velocity alternate per axis, so a particle's six values are
                        // x, vx, y, vy, z, vz. The test finds the height at offset 2 and depends
                        // on this order.
                        state.push_back(ps.position[c][i]);
                        state.push_back(ps.velocity[c][i]);
                    }
            }
            state.push_back(float(shared.GetParticleCount()));
            StopAndDestroy(systems);
            return state;
        }

        // Roots whose particles leave a 2D box, listed on entering, killed on leaving, each raising a
        // trigger event in one shared system; every root particle's age and position, then the
        // shared system's count.
        std::vector<float> RunTriggered(int count, int frames)
        {
            GameObject& zone = NewRoot("zone", "BoxCollider2D");
            // The particles start at the origin and fly outwards, so the zone's extent decides
            // when they cross its edge. Slot i moves along x at i units per second, which makes
            // fast particles leave in the first frames and keeps slot 0 from moving along x.
            zone.QueryComponent<Transform>()->SetLocalScale(Vector3f(4, 4, 1));
            ParticleSystem& shared = NewSystem("sparks");
            shared.GetModules().emission.data.rateOverTime.Reset(kMMCScalar, 0.0f);
            shared.GetModules().emission.data.burstCount = 1;
            shared.GetModules().emission.data.bursts[0].countCurve.Reset(kMMCScalar, 1.0f);
            shared.GetModules().initial.startLifetime.Reset(kMMCScalar, 100.0f);
            shared.GetModules().initial.maxNumParticles = 100000;
            shared.Play(false);
            std::vector<ParticleSystem*> systems;
            for (int i = 0; i < count; ++i)
            {
                ParticleSystem& system = NewSystem("leaver");
                system.GetReadOnlyState().autoRandomSeed = false;
                system.GetReadOnlyState().randomSeed = 700u + uint32_t(i);
                system.GetReadOnlyState().moveWithTransform = 1;
                system.GetModules().emission.data.rateOverTime.Reset(kMMCScalar, 0.0f);
                TriggerModule& trigger = system.GetModules().trigger;
                trigger.enabled = true;
                // Staying inside has no effect, entering puts the particle on a list, and leaving
                // kills it, so one update both records and removes particles.
                trigger.inside = kTriggerIgnore;
                trigger.enter = kTriggerCallback;
                trigger.exit = kTriggerKill;
                // The shape is passed as the zone's Transform, not as the collider component; the
                // BoxCollider2D sits on the same object.
                trigger.collisionShapes[0] = PPtr<Component>(zone.QueryComponent<Transform>());
                system.GetModules().sub.enabled = true;
                system.GetModules().sub.subEmitters.push_back(
                    {PPtr<ParticleSystem>(&shared), kSubEmitterTrigger, 0, 1.0f});
                // A lifetime of at least 50 s rules out death by age in a 0.6 s run, so a missing
                // particle is one that was killed on leaving the box.
                AddLiving(system, 100, 50.0f);
                system.Play(false);
                systems.push_back(&system);
            }
            systems.push_back(&shared);
            StepFrames(frames, 0.05f);
            std::vector<float> state;
            for (size_t k = 0; k + 1 < systems.size(); ++k)
            {
                const ParticleSystemParticles& ps = systems[k]->GetParticles();
                // Kills shrink the arrays by different amounts, so the count is needed to mark
                // where one system's values end and the next one's begin.
                state.push_back(float(ps.array_size()));
                for (size_t i = 0; i < ps.array_size(); ++i)
                {
                    state.push_back(ps.agePercent[i]);
                    state.push_back(ps.position[0][i]);
                }
            }
            state.push_back(float(shared.GetParticleCount()));
            StopAndDestroy(systems);
            return state;
        }

        // Emitting systems whose lights module lights a share of the particles from one template;
        // every built light's place, range, colour and intensity.
        std::vector<float> RunLit(int count, int frames)
        {
            GameObject& lamp = NewRoot("lamp", "Light");
            Light& light = *lamp.QueryComponent<Light>();
            // A spot light has a direction, which makes the recorded forward vector meaningful.
            light.GetWritableData().m_Type = kLightSpot;
            std::vector<ParticleSystem*> systems;
            for (int i = 0; i < count; ++i)
            {
                ParticleSystem& system = NewSystem("lit");
                system.Stop(0);
                system.GetReadOnlyState().autoRandomSeed = false;
                system.GetReadOnlyState().randomSeed = 300u + uint32_t(i);
                system.GetReadOnlyState().cullingMode = 3;
                ParticleSystemModuleSet& modules = system.GetModules();
                // At 200 particles per second, twelve frames of 0.05 s give about 120 particles
                // per system. With the ratio of 0.3 below, about 36 of them carry a light.
                modules.emission.data.rateOverTime.Reset(kMMCScalar, 200.0f);
                modules.initial.startSize.Reset(kMMCTwoConstants, 2.0f);
                modules.initial.startColor.Reset(kMMGRandomBetweenTwoColors);
                modules.initial.startColor.minColor = ColorRGBAf(0.0f, 0.2f, 1.0f, 0.1f);
                modules.lights.enabled = true;
                modules.lights.light = PPtr<Light>(&light);
                modules.lights.ratio = 0.3f;
                // Even systems choose the lit particles at random and odd ones by the other rule,
                // so both choices run in the same frame.
                modules.lights.randomDistribution = i % 2 == 0;
                modules.lights.rangeCurve.Reset(kMMCTwoConstants, 3.0f);
                system.Play(false);
                systems.push_back(&system);
            }
            StepFrames(frames, 0.05f);
            std::vector<float> state;
            for (ParticleSystem* s : systems)
            {
                // This is a reference to the module's own list of light pointers. The values are
                // copied out here because StopAndDestroy ends the lights' owners.
                const dynamic_array<SharedLightData*>& lights = s->GetModules().lights.GetActiveLights();
                state.push_back(float(lights.size()));
                for (const SharedLightData* l : lights)
                {
                    const Vector3f p = l->GetPosition();
                    const Vector3f f = l->GetForward();
                    // Nine values per light; the size check in the test counts on this number.
                    for (float v : {p.x, p.y, p.z, f.x, f.y, f.z, l->m_Range, l->m_Intensity, l->m_Color.b})
                        state.push_back(v);
                }
            }
            StopAndDestroy(systems);
            return state;
        }

        // Set by a test once all three creation calls are done, and read by TearDown to decide
        // whether there is a job system to take down.
        bool m_Jobs = false;
    };
}

TEST_F(ParticleSystemConcurrent, RootsSharingASubEmitterEmitIntoItOneAtATime)
{
    // The reference has to be taken before CreateJobQueue. Taken later, it would itself come from
    // worker threads, and the comparison would prove nothing about the main thread.
    const std::vector<size_t> serial = RunSharedSubEmitter(8, 12);
    // Eight roots and the shared system make nine counts; the last belongs to the shared system.
    ASSERT_EQ(9u, serial.size());
    ASSERT_GT(serial.back(), 0u);
    CreateJobQueue("Job", "Worker", 7);
    CreateBackgroundJobQueue();
    CreateBatchedJobs();
    m_Jobs = true;
    // A race may stay hidden in a single run, so the scene is rebuilt and compared several times.
    // The attempt number in the message tells a steady difference from an occasional one.
    for (int attempt = 0; attempt < 5; ++attempt)
        EXPECT_TRUE(serial == RunSharedSubEmitter(8, 12)) << "attempt " << attempt;
}

TEST_F(ParticleSystemConcurrent, WaitingForASharedSubEmitterWaitsForEveryParentEmittingIntoIt)
{
    // One count per frame, four in all. Comparing the whole vector checks the wait in each frame,
    // not just the final total.
    const std::vector<size_t> serial = RunSharedSubEmitterWaitedAlone(8, 4);
    ASSERT_GT(serial.back(), 0u);
    CreateJobQueue("Job", "Worker", 7);
    CreateBackgroundJobQueue();
    CreateBatchedJobs();
    m_Jobs = true;
    for (int attempt = 0; attempt < 10; ++attempt)
        EXPECT_TRUE(serial == RunSharedSubEmitterWaitedAlone(8, 4)) << "attempt " << attempt;
}

TEST_F(ParticleSystemConcurrent, WorkerStepsMatchTheMainThreadSteps)
{
    // Twelve chains of three make 36 systems for two workers, so chains compete for threads while
    // the order inside each chain has to hold.
    const std::vector<float> serial = Run(12, 40);
    CreateJobQueue("Job", "Worker", 2);
    CreateBackgroundJobQueue();
    CreateBatchedJobs();
    m_Jobs = true;
    for (int attempt = 0; attempt < 5; ++attempt)
        EXPECT_TRUE(serial == Run(12, 40)) << "attempt " << attempt;
}

TEST_F(ParticleSystemConcurrent, EmittingSystemsGiveTheSameParticlesWithZeroAndSevenWorkers)
{
    const std::vector<float> serial = RunEmitting(16, 25);
    // Guards against an empty comparison: if the systems emitted almost nothing, two runs would
    // agree trivially.
    ASSERT_GT(serial.size(), 16u * 20u);
    CreateJobQueue("Job", "Worker", 7);
    CreateBackgroundJobQueue();
    CreateBatchedJobs();
    m_Jobs = true;
    for (int attempt = 0; attempt < 20; ++attempt)
        EXPECT_TRUE(serial == RunEmitting(16, 25)) << "attempt " << attempt;
}

TEST_F(ParticleSystemConcurrent, NoiseJobsInsideUpdateJobsGiveTheSameParticlesWithZeroAndSevenWorkers)
{
    const std::vector<float> serial = RunNoisy(6, 8);
    ASSERT_GT(serial.size(), 6u * 400u);
    // The noise reached the sizes.
    bool resized = false;
    for (size_t i = 3; i < serial.size(); i += 4)
        resized = resized || serial[i] != 1.0f;
    // Fails if noise left all sampled sizes at 1, in which case the later comparisons would not be
    // testing the noise jobs.
    ASSERT_TRUE(resized);
    // A second run without workers must match the first. This shows that the scene repeats exactly
    // by itself, so a later mismatch points to the threads.
    ASSERT_TRUE(serial == RunNoisy(6, 8));
    CreateJobQueue("Job", "Worker", 7);
    CreateBackgroundJobQueue();
    CreateBatchedJobs();
    m_Jobs = true;
    for (int attempt = 0; attempt < 5; ++attempt)
        EXPECT_TRUE(serial == RunNoisy(6, 8)) << "attempt " << attempt;
}

TEST_F(ParticleSystemConcurrent, ForceFieldSharedByUpdateJobsGivesTheSameParticlesWithZeroAndSevenWorkers)
{
    const std::vector<float> serial = RunForced(8, 10);
    ASSERT_GT(serial.size(), 8u * 600u);
    ASSERT_TRUE(serial == RunForced(8, 10));
    // Checks that the field matters: with the external forces off the result must differ,
    // otherwise equal runs would say nothing about sharing it.
    ASSERT_FALSE(serial == RunForced(8, 10, false)) << "the field moved the particles";
    CreateJobQueue("Job", "Worker", 7);
    CreateBackgroundJobQueue();
    CreateBatchedJobs();
    m_Jobs = true;
    for (int attempt = 0; attempt < 5; ++attempt)
        EXPECT_TRUE(serial == RunForced(8, 10)) << "attempt " << attempt;
}

TEST_F(ParticleSystemConcurrent, CollidingSystemsGiveTheSameParticlesWithZeroAndSevenWorkers)
{
    const std::vector<float> serial = RunColliding(8, 12);
    // The last value is the shared system's count, so this asks for more than 100 sparks from the
    // 1600 thrown particles.
    ASSERT_GT(serial.back(), 100.0f) << "hits started sparks";
    ASSERT_TRUE(serial == RunColliding(8, 12));
    // Each root particle is six values (position and velocity per axis); none ends below the floor.
    for (size_t b = 0; b + 6 < serial.size(); b += 6)
        ASSERT_GE(serial[b + 2], -2.0f) << b / 6;
    CreateJobQueue("Job", "Worker", 7);
    CreateBackgroundJobQueue();
    CreateBatchedJobs();
    m_Jobs = true;
    for (int attempt = 0; attempt < 5; ++attempt)
        EXPECT_TRUE(serial == RunColliding(8, 12)) << "attempt " << attempt;
}

TEST_F(ParticleSystemConcurrent, TriggeredSystemsGiveTheSameParticlesWithZeroAndSevenWorkers)
{
    const std::vector<float> serial = RunTriggered(8, 12);
    // Proves that the kill-and-emit path ran often enough to be worth comparing; the last value is
    // again the shared system's count.
    ASSERT_GT(serial.back(), 100.0f) << "exits raised trigger events";
    ASSERT_TRUE(serial == RunTriggered(8, 12));
    CreateJobQueue("Job", "Worker", 7);
    CreateBackgroundJobQueue();
    CreateBatchedJobs();
    m_Jobs = true;
    for (int attempt = 0; attempt < 5; ++attempt)
        EXPECT_TRUE(serial == RunTriggered(8, 12)) << "attempt " << attempt;
}

TEST_F(ParticleSystemConcurrent, LitSystemsBuildTheSameLightsWithZeroAndSevenWorkers)
{
    const std::vector<float> serial = RunLit(8, 12);
    // Nine values per light means more than 20 lights per system on average, below the 36 or so
    // expected from the rate and ratio.
    ASSERT_GT(serial.size(), 8u * 9u * 20u) << "every system built lights";
    ASSERT_TRUE(serial == RunLit(8, 12));
    CreateJobQueue("Job", "Worker", 7);
    CreateBackgroundJobQueue();
    CreateBatchedJobs();
    m_Jobs = true;
    for (int attempt = 0; attempt < 5; ++attempt)
        EXPECT_TRUE(serial == RunLit(8, 12)) << "attempt " << attempt;
}
