// 2D physics: four scenes with worlds of their own, each a pile of 500 boxes on static ground,
// stepped 200 times at 0.02 s through the manager, their Box2D steps one after another against
// the same steps as parallel jobs on 7 workers. Both sides in one benchmark, each on piles of its
// own made fresh for every run, in alternating slices of 25 steps timed with the wall clock; both
// must end with their bodies at the same places, bit for bit. The figure depends on free cores:
// the `parallel_cores` counter shows how many the parallel side got.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include "bench/BenchObjectModel.h"
#include "bench/BenchPairedSlices.h"

#include <cstring>
#include <ctime>

#include <vector>

#include "Modules/Physics2D/BoxCollider2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PhysicsScene2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    constexpr int kScenes = 4;
    constexpr int kBoxes = 500;
    constexpr int kSteps = 200;
    constexpr int kSlice = 25;

    struct Piles
    {
        RuntimeSceneManager local;
        std::vector<PhysicsScene2D*> scenes;
        std::vector<GameObject*> roots;

        // An inactive root of the scene: its body and shapes are made in the scene's world when
        // it activates, never in the default world first.
        GameObject& NewObject(LudexScene& scene, const Vector3f& position)
        {
            GameObject* go = static_cast<GameObject*>(
                Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
            go->Reset();
            go->SetName("box");
            AddComponent(*go, TypeOf<Transform>());
            go->QueryTransform()->SetLocalPosition(position);
            LudexScene::AddRoot(scene, *go->QueryTransform());
            roots.push_back(go);
            return *go;
        }

        Piles()
        {
            for (int s = 0; s < kScenes; ++s)
            {
                LudexScene* scene = local.CreateScene(kMemSceneManager, core::string(), core::string(), nullptr, -1,
                    kLocalPhysics2D);
                GameObject& ground = NewObject(*scene, Vector3f(0, -0.5f, 0));
                static_cast<BoxCollider2D*>(AddComponent(ground, TypeOf<BoxCollider2D>()))->SetSize(Vector2f(40, 1));
                ground.Activate();
                for (int i = 0; i < kBoxes; ++i)
                {
                    const int column = i % 20, row = i / 20;
                    GameObject& go = NewObject(*scene,
                        Vector3f(-9.5f + column * 1.0f + (row % 2) * 0.1f, 0.52f + row * 1.05f, 0));
                    AddComponent(go, TypeOf<Rigidbody2D>());
                    static_cast<BoxCollider2D*>(AddComponent(go, TypeOf<BoxCollider2D>()))->SetSize(Vector2f(1, 1));
                    go.Activate();
                }
                scenes.push_back(GetPhysicsManager2D()->GetPhysicsScene(scene->GetPhysicsScene2DHandle()));
            }
            GetPhysicsManager2D()->SyncTransforms();
        }
        ~Piles()
        {
            for (GameObject* go : roots)
                DestroyObjectHighLevel(go);
        }
    };

    Physics2DSettings* g_Settings = nullptr;

    void UseMultithreading(bool on)
    {
        if (!g_Settings)
        {
            g_Settings = static_cast<Physics2DSettings*>(Object::Produce(TypeOf<Physics2DSettings>(),
                TypeOf<Physics2DSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
            g_Settings->Reset();
            SetManagerInContext(kPhysics2DSettings, g_Settings);
            g_Settings->AwakeFromLoad(0);
        }
        PhysicsJobOptions2D options = g_Settings->GetJobOptions();
        options.useMultithreading = on;
        g_Settings->SetJobOptions(options);
    }

    double ProcessCpuSeconds()
    {
        timespec now;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    }

    uint32_t PositionsHash(const Piles& piles)
    {
        uint32_t hash = 2166136261u;
        for (GameObject* go : piles.roots)
            if (const Rigidbody2D* body = go->QueryComponent<Rigidbody2D>())
            {
                const Vector2f p = body->GetPosition();
                unsigned char bytes[8];
                std::memcpy(bytes, &p.x, 4);
                std::memcpy(bytes + 4, &p.y, 4);
                for (unsigned char byte : bytes)
                    hash = (hash ^ byte) * 16777619u;
            }
        return hash;
    }

    // Both sides step piles of their own, made fresh for each iteration, in alternating slices of
    // kSlice steps, timed with the wall clock (the parallel side works on the workers).
    void BM_FourScenes_ParallelJobs(benchmark::State& state)
    {
        int differing = 0;
        BenchPairedTimes times;
        double parallelCpu = 0.0;
        for (auto _ : state)
        {
            state.PauseTiming();
            Piles* parallel = new Piles();
            Piles* serial = new Piles();
            state.ResumeTiming();
            RunPairedSlices(times, kSteps / kSlice, [&](bool parallelTurn, int) {
                UseMultithreading(parallelTurn);
                Piles& piles = parallelTurn ? *parallel : *serial;
                const double wallStart = BenchSeconds(BenchClock::Wall);
                const double cpuStart = ProcessCpuSeconds();
                for (int i = 0; i < kSlice; ++i)
                    GetPhysicsManager2D()->SimulateScenes(piles.scenes.data(), kScenes, 0.02f);
                const double wall = BenchSeconds(BenchClock::Wall) - wallStart;
                if (parallelTurn)
                    parallelCpu += ProcessCpuSeconds() - cpuStart;
                return wall;
            });
            state.PauseTiming();
            differing += PositionsHash(*parallel) != PositionsHash(*serial);
            delete parallel;
            delete serial;
            state.ResumeTiming();
        }
        if (differing > 0)
            state.SkipWithError("the parallel and serial steps DIFFER");
        SetPairedCounters(state, times, "parallel_ms", "serial_ms", double(state.iterations()) * kSteps, 1e3,
            "parallel jobs / one after another, wall");
        // The cores the process ran on while the parallel side stepped: near 4 when every job had a core
        // of its own, less when the workers waited for one.
        state.counters["parallel_cores"] = times.measured > 0.0 ? parallelCpu / times.measured : 0.0;
    }
}

BENCHMARK(BM_FourScenes_ParallelJobs)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);

int main(int argc, char** argv)
{
    StartObjectModelForBenchmarks();
    CreateJobQueue("Job", "Worker", 7);
    CreateBackgroundJobQueue();
    CreateBatchedJobs();
    // Nine repetitions rather than five: each is one pile's 200 steps a side, whose ratio moves by
    // several per cent from pile to pile even on idle cores.
    RunWarmBenchmarks(&argc, argv, {}, kBenchRatioRepetitions);
    SetManagerInContext(kPhysics2DSettings, nullptr);
    Object::DestroyObject(g_Settings);
    StopJobSystem();
    DestroyJobSystem();
    GetMemoryManager().ThreadCleanup();
    return 0;
}
