// Moving 10,000 sprite renderers' transforms and refreshing their world bounds through the renderer
// update manager (its jobs on the job system's workers), against moving 10,000 plain position
// records and recomputing the same boxes from their matrices in a loop, in the same run.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"
#include "bench/BenchObjectModel.h"

#include <vector>

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    constexpr int kRenderers = 10000;

    // The transforms are kept so that the timed loops write positions directly, without a
    // component lookup. One sprite is shared by all the renderers.
    struct RendererBenchScene
    {
        std::vector<Transform*> transforms;
        Sprite* sprite = nullptr;
    };

    // Builds the scene on the first call and returns the same one afterwards; an empty transform
    // list marks it as not built yet. Callers fetch it before their timed loop, so creating 10,000
    // objects is not measured.
    RendererBenchScene& Scene()
    {
        static RendererBenchScene scene;
        if (scene.transforms.empty())
        {
            scene.sprite = static_cast<Sprite*>(
                Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
            // 64 by 32 pixels at 100 pixels per unit gives 0.64 by 0.32 units, centred on the
            // pivot. The plain benchmark's local box has to match this size.
            scene.sprite->Initialize(Rectf(0, 0, 64, 32), Vector2f(0.5f, 0.5f), 100);
            for (int i = 0; i < kRenderers; ++i)
            {
                GameObject& go = CreateGameObject("r", "Transform", "SpriteRenderer", nullptr);
                go.QueryComponent<SpriteRenderer>()->SetSprite(scene.sprite);
                scene.transforms.push_back(go.QueryTransform());
            }
            // Handles the newly made renderers here, so that the first timed update does not carry
            // their setup.
            GetRendererUpdateManager().UpdateAll(GetRendererScene());
        }
        return scene;
    }

    struct PlainRecord
    {
        Vector3f position;
        Quaternionf rotation;
        Vector3f scale;
        Matrix4x4f world;
        AABB worldAABB;
    };

    void BM_Plain_MoveAndRecomputeAABBs(benchmark::State& state)
    {
        std::vector<PlainRecord> records(kRenderers);
        for (PlainRecord& r : records)
        {
            r.rotation = Quaternionf::identity;
            r.scale = Vector3f(1, 1, 1);
        }
        // Centre and half extents: 0.64 / 2 = 0.32 and 0.32 / 2 = 0.16, the same box as the
        // scene's sprite.
        const AABB local(Vector3f(0, 0, 0), Vector3f(0.32f, 0.16f, 0));
        float offset = 0;
        for (auto _ : state)
        {
            // The growing offset gives each record a new position on every pass. Record 5 goes to
            // x = 6, then 7, then 8, so no pass repeats the values of the one before.
            offset += 1.0f;
            for (int i = 0; i < kRenderers; ++i)
                records[size_t(i)].position = Vector3f(float(i) + offset, 0, 0);
            // A second pass, after all the moves, mirrors the engine benchmark, which also writes
            // every position before it refreshes any bounds.
            for (PlainRecord& r : records)
            {
                r.world.SetTRS(r.position, r.rotation, r.scale);
                TransformAABB(local, r.world, r.worldAABB);
            }
            // Makes the compiler treat the records as read, so the stores of boxes that nothing
            // uses are not dropped.
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kRenderers);
    }

    void BM_Engine_MoveAndUpdateRenderers(benchmark::State& state)
    {
        RendererBenchScene& scene = Scene();
        RendererUpdateManager& manager = GetRendererUpdateManager();
        RendererScene& rendererScene = GetRendererScene();
        float offset = 0;
        for (auto _ : state)
        {
            offset += 1.0f;
            for (int i = 0; i < kRenderers; ++i)
                scene.transforms[size_t(i)]->SetPosition(Vector3f(float(i) + offset, 0, 0));
            // One call covers all the moves of this pass. It stays inside the timed loop because
            // the bounds refresh is part of what is compared with the plain loop.
            manager.UpdateAll(rendererScene);
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kRenderers);
    }

    // The transform writes alone, to show how much of the engine figure is the move itself.
    void BM_Engine_MoveOnly(benchmark::State& state)
    {
        RendererBenchScene& scene = Scene();
        float offset = 0;
        for (auto _ : state)
        {
            offset += 1.0f;
            for (int i = 0; i < kRenderers; ++i)
                scene.transforms[size_t(i)]->SetPosition(Vector3f(float(i) + offset, 0, 0));
            benchmark::ClobberMemory();
        }
        // The loop above leaves moved transforms whose bounds were not refreshed. Updating them
        // after the timing keeps that backlog out of a later run of the move-and-update benchmark.
        GetRendererUpdateManager().UpdateAll(GetRendererScene());
        state.SetItemsProcessed(int64_t(state.iterations()) * kRenderers);
    }
}

BENCHMARK(BM_Plain_MoveAndRecomputeAABBs);
BENCHMARK(BM_Engine_MoveAndUpdateRenderers);
BENCHMARK(BM_Engine_MoveOnly);

int main(int argc, char** argv)
{
    StartObjectModelForBenchmarks();
    // Has to come before the benchmarks, because the first use of the scene already runs a
    // renderer update, which uses the jobs.
    InitializeJobSystem();
    // Each pair names an engine benchmark and the baseline it is set against; both use the same
    // plain loop.
    RunWarmBenchmarks(&argc, argv,
        {{"BM_Engine_MoveAndUpdateRenderers", "BM_Plain_MoveAndRecomputeAABBs"},
            {"BM_Engine_MoveOnly", "BM_Plain_MoveAndRecomputeAABBs"}});
    // The job system is stopped only once no benchmark can start an update, and destroyed after it
    // has stopped.
    StopJobSystem();
    DestroyJobSystem();
    GetMemoryManager().ThreadCleanup();
    return 0;
}
