// 2D physics: a pile of 500 boxes on static ground and an 11-body figure (no hinges yet), each
// stepped 1,000 times at 0.02 s through the engine (bodies, colliders, scene step, transform
// write-back) against the same scene built with raw Box2D calls, which reads back its awake bodies'
// poses after each step as a game drawing them would. Each run steps a fresh scene of each side
// in alternating slices of steps, each slice timed with the thread's CPU clock, so both sides share
// the machine's state of the moment; each repetition's ratio divides the two sides' sums, and every
// run checks that both sides ended in the same state, bit for bit.
#include <benchmark/benchmark.h>

#include "bench/BenchObjectModel.h"
#include "bench/BenchPairedSlices.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <map>
#include <string>
#include <vector>

#include <box2d/box2d.h>

#include "Modules/Physics2D/BoxCollider2D.h"
#include "Modules/Physics2D/CircleCollider2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PhysicsScene2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    constexpr int kSteps = 1000;
    constexpr float kStep = 0.02f;
    // Steps per timed slice: long against the clock reads around it, short against the swings of
    // a shared machine's load.
    constexpr int kSlice = 50;

    // One shape of a scene: a box (half extents) or a circle (radius in hx), at a position.
    struct Part
    {
        bool circle;
        float x, y, hx, hy;
    };

    std::vector<Part> Pile()
    {
        std::vector<Part> parts;
        for (int i = 0; i < 500; ++i)
        {
            const int column = i % 20, row = i / 20;
            parts.push_back(Part{false, -9.5f + column * 1.0f + (row % 2) * 0.1f, 0.52f + row * 1.05f, 0.5f, 0.5f});
        }
        return parts;
    }

    std::vector<Part> Figure()
    {
        return {
            {true, 0.0f, 4.2f, 0.25f, 0.0f},                                             // head
            {false, 0.0f, 3.5f, 0.2f, 0.4f},                                             // chest
            {false, 0.0f, 2.8f, 0.2f, 0.25f},                                            // pelvis
            {false, -0.45f, 3.6f, 0.25f, 0.08f}, {false, -0.95f, 3.6f, 0.25f, 0.08f},    // left arm
            {false, 0.45f, 3.6f, 0.25f, 0.08f}, {false, 0.95f, 3.6f, 0.25f, 0.08f},      // right arm
            {false, -0.12f, 2.25f, 0.08f, 0.28f}, {false, -0.12f, 1.65f, 0.08f, 0.28f},  // left leg
            {false, 0.12f, 2.25f, 0.08f, 0.28f}, {false, 0.12f, 1.65f, 0.08f, 0.28f},    // right leg
        };
    }

    // The engine's scene: a settings object, static ground and one body per part.
    struct EngineScene
    {
        Physics2DSettings* settings = nullptr;
        std::vector<GameObject*> roots;

        explicit EngineScene(const std::vector<Part>& parts)
        {
            settings = static_cast<Physics2DSettings*>(Object::Produce(TypeOf<Physics2DSettings>(),
                TypeOf<Physics2DSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
            settings->Reset();
            SetManagerInContext(kPhysics2DSettings, settings);
            settings->AwakeFromLoad(0);
            GameObject& ground = CreateGameObject("ground", "Transform", nullptr);
            ground.QueryTransform()->SetPosition(Vector3f(0, -0.5f, 0));
            static_cast<BoxCollider2D*>(AddComponent(ground, TypeOf<BoxCollider2D>()))->SetSize(Vector2f(40, 1));
            roots.push_back(&ground);
            for (const Part& p : parts)
            {
                GameObject& go = CreateGameObject("part", "Transform", nullptr);
                go.QueryTransform()->SetPosition(Vector3f(p.x, p.y, 0));
                AddComponent(go, TypeOf<Rigidbody2D>());
                if (p.circle)
                    static_cast<CircleCollider2D*>(AddComponent(go, TypeOf<CircleCollider2D>()))->SetRadius(p.hx);
                else
                    static_cast<BoxCollider2D*>(AddComponent(go, TypeOf<BoxCollider2D>()))
                        ->SetSize(Vector2f(2 * p.hx, 2 * p.hy));
                roots.push_back(&go);
            }
            // The bodies take the positions set after they were made.
            GetPhysicsManager2D()->SyncTransforms();
        }
        ~EngineScene()
        {
            for (GameObject* go : roots)
                DestroyObjectHighLevel(go);
            SetManagerInContext(kPhysics2DSettings, nullptr);
            Object::DestroyObject(settings);
            // The next run starts on a new world, as the raw one does: a reused world's broad phase
            // orders contacts differently, and the pile then settles into a different heap.
            GetPhysicsManager2D()->RecreateEmptyWorlds();
        }
    };

    // A box as the engine hands it to Box2D: its four corners in the collider's order, with the
    // default contact offset as its radius.
    b2PolygonShape BoxShape(float x0, float y0, float x1, float y1)
    {
        const b2Vec2 corners[4] = {b2Vec2(x0, y0), b2Vec2(x1, y0), b2Vec2(x1, y1), b2Vec2(x0, y1)};
        b2PolygonShape box;
        box.Set(corners, 4);
        box.m_radius = 0.01f;
        return box;
    }

    // The engine's contact filter wakes both bodies of a pair about to get its contact, which Box2D
    // makes without waking them; the raw side does the same work. Box2D asks again for a contact
    // whose filter is flagged, so only a pair without a contact wakes.
    struct WakingContactFilter : b2ContactFilter
    {
        bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override
        {
            if (!b2ContactFilter::ShouldCollide(fixtureA, fixtureB))
                return false;
            for (const b2ContactEdge* edge = fixtureB->GetBody()->GetContactList(); edge; edge = edge->next)
            {
                const b2Fixture* a = edge->contact->GetFixtureA();
                const b2Fixture* b = edge->contact->GetFixtureB();
                if ((a == fixtureA && b == fixtureB) || (a == fixtureB && b == fixtureA))
                    return true;
            }
            fixtureA->GetBody()->SetAwake(true);
            fixtureB->GetBody()->SetAwake(true);
            return true;
        }
    };

    // The same scene with Box2D alone, with the values the engine hands it: the ground's box on a
    // static body at the origin, unit masses by the engine's rule.
    struct RawScene
    {
        WakingContactFilter filter;
        b2World world{b2Vec2(0.0f, -9.81f)};
        // The poses a game reads back after a step to draw its awake bodies.
        std::vector<b2Transform> poses;

        explicit RawScene(const std::vector<Part>& parts)
        {
            world.SetContactFilter(&filter);
            b2BodyDef groundDef;
            groundDef.awake = false;
            const b2PolygonShape groundShape = BoxShape(-20.0f, -1.0f, 20.0f, 0.0f);
            b2FixtureDef fixture;
            fixture.friction = 0.4f;
            fixture.shape = &groundShape;
            world.CreateBody(&groundDef)->CreateFixture(&fixture);
            for (const Part& p : parts)
            {
                b2BodyDef def;
                def.type = b2_dynamicBody;
                def.position.Set(p.x, p.y);
                def.angularDamping = 0.05f;
                b2Body* body = world.CreateBody(&def);
                b2CircleShape circle;
                b2PolygonShape box;
                if (p.circle)
                {
                    circle.m_radius = p.hx;
                    fixture.shape = &circle;
                }
                else
                {
                    box = BoxShape(-p.hx, -p.hy, p.hx, p.hy);
                    fixture.shape = &box;
                }
                fixture.density = 1.0f;
                body->CreateFixture(&fixture);
                // Unit mass, as a body with the default stated mass weighs: the central inertia
                // scaled to it, handed over about the origin.
                b2MassData mass;
                body->GetMassData(&mass);
                const float shift = b2Dot(mass.center, mass.center);
                const float central = (mass.I - mass.mass * shift) * (1.0f / mass.mass);
                mass.I = mass.I - shift == central ? mass.I : central + shift;
                mass.mass = 1.0f;
                body->SetMassData(&mass);
            }
            poses.reserve(parts.size());
        }

        void Step()
        {
            world.Step(kStep, 8, 3);
            poses.clear();
            for (b2Body* body = world.GetBodyList(); body; body = body->GetNext())
                if (body->IsAwake() && body->GetType() != b2_staticBody)
                    poses.push_back(body->GetTransform());
        }
    };

    // The bits of every body's pose and velocity, newest body first, to show that both runs
    // simulated the same world.
    uint32_t StateHash(b2World& world)
    {
        uint32_t hash = 2166136261u;
        for (b2Body* body = world.GetBodyList(); body; body = body->GetNext())
        {
            const float values[6] = {body->GetPosition().x, body->GetPosition().y, body->GetAngle(),
                body->GetLinearVelocity().x, body->GetLinearVelocity().y, body->GetAngularVelocity()};
            unsigned char bytes[sizeof(values)];
            std::memcpy(bytes, values, sizeof(values));
            for (unsigned char byte : bytes)
                hash = (hash ^ byte) * 16777619u;
        }
        return hash;
    }

    // Scenes whose two sides ended a run in different states.
    std::map<std::string, int> g_Differing;

    // The bodies' mean height after the steps, to show both runs simulate the same scene.
    float MeanHeight(b2World& world)
    {
        float sum = 0.0f;
        int count = 0;
        for (b2Body* body = world.GetBodyList(); body; body = body->GetNext())
            if (body->GetType() == b2_dynamicBody)
            {
                sum += body->GetPosition().y;
                ++count;
            }
        return count ? sum / float(count) : 0.0f;
    }

    // One iteration is a run of both sides: slices of kSlice steps, the engine's and the raw
    // world's in turn, the side that starts a pair of slices alternating (engine, raw, raw,
    // engine, ...). The iteration's time is both sides'; the counters hold each side's CPU time
    // per run and their ratio.
    void Run(benchmark::State& state, const char* scene, const std::vector<Part>& parts)
    {
        float height = 0.0f;
        BenchPairedTimes times;
        for (auto _ : state)
        {
            state.PauseTiming();
            EngineScene* engineScene = new EngineScene(parts);
            RawScene* raw = new RawScene(parts);
            PhysicsManager2D* manager = GetPhysicsManager2D();
            state.ResumeTiming();
            RunPairedSlices(times, (kSteps + kSlice - 1) / kSlice, [&](bool engine, int slice) {
                const int steps = std::min(kSlice, kSteps - slice * kSlice);
                if (engine)
                    for (int i = 0; i < steps; ++i)
                        manager->Simulate(manager->GetDefaultScene(), kStep);
                else
                    for (int i = 0; i < steps; ++i)
                        raw->Step();
            });
            state.PauseTiming();
            b2World& world = *manager->GetDefaultScene()->GetWorld();
            height = MeanHeight(world);
            if (StateHash(world) != StateHash(raw->world))
                ++g_Differing[scene];
            delete engineScene;
            delete raw;
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * kSteps * 2);
        SetPairedCounters(state, times, "engine_ms", "raw_ms", double(state.iterations()), 1e3,
            "engine / raw Box2D, cpu");
        state.counters["meanHeight"] = height;
    }

    void BM_Pile500(benchmark::State& state)
    {
        Run(state, "Pile500", Pile());
    }
    void BM_Figure11(benchmark::State& state)
    {
        Run(state, "Figure11", Figure());
    }
}

BENCHMARK(BM_Pile500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Figure11)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Freed blocks stay in the heap, so neither side's fresh world pays first-touch page faults
    // inside its slices.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    StartObjectModelForBenchmarks();
    RunWarmBenchmarks(&argc, argv, {}, kBenchPairedRepetitions);
    for (const auto& [scene, runs] : g_Differing)
        std::printf("state %s: engine and raw Box2D DIFFER in %d runs\n", scene.c_str(), runs);
    if (g_Differing.empty())
        std::printf("state: engine and raw Box2D bit-identical in every run\n");
    GetMemoryManager().ThreadCleanup();
    return 0;
}
