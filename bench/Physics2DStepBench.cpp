// 2D physics: a pile of 500 boxes on static ground and an 11-body figure (no hinges yet), each
// stepped 1,000 times at 0.02 s through the engine (bodies, colliders, scene step, transform
// write-back) against the same scene built with raw Box2D calls in the same run.
#include <benchmark/benchmark.h>

#include "bench/BenchObjectModel.h"
#include "bench/BenchRatioReporter.h"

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

    // The same scene with Box2D alone, with the values the engine hands it.
    struct RawScene
    {
        b2World world{b2Vec2(0.0f, -9.81f)};

        explicit RawScene(const std::vector<Part>& parts)
        {
            b2BodyDef groundDef;
            groundDef.position.Set(0, -0.5f);
            b2PolygonShape groundShape;
            groundShape.SetAsBox(20, 0.5f);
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
                    box.SetAsBox(p.hx, p.hy);
                    fixture.shape = &box;
                }
                // Unit mass, as a body with the default stated mass weighs.
                fixture.density = 1.0f;
                body->CreateFixture(&fixture);
                b2MassData mass;
                body->GetMassData(&mass);
                const float scale = 1.0f / mass.mass;
                mass.I = (mass.I - mass.mass * b2Dot(mass.center, mass.center)) * scale +
                    b2Dot(mass.center, mass.center);
                mass.mass = 1.0f;
                body->SetMassData(&mass);
            }
        }
    };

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

    void Run(benchmark::State& state, const std::vector<Part>& parts, bool engine)
    {
        float height = 0.0f;
        for (auto _ : state)
        {
            state.PauseTiming();
            EngineScene* engineScene = engine ? new EngineScene(parts) : nullptr;
            RawScene* raw = engine ? nullptr : new RawScene(parts);
            PhysicsManager2D* manager = GetPhysicsManager2D();
            state.ResumeTiming();
            for (int i = 0; i < kSteps; ++i)
            {
                if (engine)
                    manager->Simulate(manager->GetDefaultScene(), kStep);
                else
                    raw->world.Step(kStep, 8, 3);
            }
            state.PauseTiming();
            height = MeanHeight(engine ? *manager->GetDefaultScene()->GetWorld() : raw->world);
            delete engineScene;
            delete raw;
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * kSteps);
        state.counters["meanHeight"] = height;
    }

    void BM_Raw_Pile500(benchmark::State& state)
    {
        Run(state, Pile(), false);
    }
    void BM_Engine_Pile500(benchmark::State& state)
    {
        Run(state, Pile(), true);
    }
    void BM_Raw_Figure11(benchmark::State& state)
    {
        Run(state, Figure(), false);
    }
    void BM_Engine_Figure11(benchmark::State& state)
    {
        Run(state, Figure(), true);
    }
}

BENCHMARK(BM_Raw_Pile500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_Pile500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_Figure11)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_Figure11)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    StartObjectModelForBenchmarks();
    InitializeBenchmarks(&argc, argv);
    BenchRatioReporter reporter({{"BM_Engine_Pile500", "BM_Raw_Pile500"}, {"BM_Engine_Figure11", "BM_Raw_Figure11"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    GetMemoryManager().ThreadCleanup();
    return 0;
}
