// 10,000 transforms in 1,000 trees of depth 10: setting local positions then collecting the
// changed ones, and reading world positions, against a plain array of structs doing the same
// arithmetic (compare, store, mark the subtree; walk the parent chain) in the same run.
#include <benchmark/benchmark.h>

#include "bench/BenchObjectModel.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    constexpr int kTrees = 1000;
    constexpr int kDepth = 10;

    struct EngineScene
    {
        std::vector<Transform*> transforms;  // pre-order, tree by tree
        int32_t system = -1;
    };

    EngineScene& Engine()
    {
        static EngineScene scene;
        if (!scene.transforms.empty())
            return scene;
        scene.system = GetTransformChangeDispatch().RegisterSystemForClass("bench", TypeOf<Transform>(), 1 << kInterestTranslation);
        for (int t = 0; t < kTrees; ++t)
        {
            Transform* parent = nullptr;
            Transform* root = nullptr;
            for (int d = 0; d < kDepth; ++d)
            {
                Transform* node = static_cast<Transform*>(Object::Produce(TypeOf<Transform>(), TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
                node->Reset();
                node->SetSerializedTRS(Vector3f(1, 0, 0), Quaternionf(0, 0, 0.38268343f, 0.92387953f), Vector3f(1, 1, 1));
                if (parent)
                    parent->AppendChildWithoutStorage(node);
                else
                    root = node;
                scene.transforms.push_back(node);
                parent = node;
            }
            root->CreateHierarchyForTree();
        }
        dynamic_array<TransformAccess> drain(kMemTempAlloc);
        GetTransformChangeDispatch().GetChangedTransforms(scene.system, drain);
        return scene;
    }

    // The baseline: one struct per transform in pre-order, with its parent and subtree size.
    struct PlainTransform
    {
        float px, py, pz;
        float rx, ry, rz, rw;
        float sx, sy, sz;
        int32_t parent;
        int32_t subtreeSize;
        bool changed;
    };

    std::vector<PlainTransform>& Plain()
    {
        static std::vector<PlainTransform> plain;
        if (!plain.empty())
            return plain;
        for (int t = 0; t < kTrees; ++t)
            for (int d = 0; d < kDepth; ++d)
            {
                const int32_t index = int32_t(plain.size());
                plain.push_back(PlainTransform{1, 0, 0, 0, 0, 0.38268343f, 0.92387953f, 1, 1, 1, d == 0 ? -1 : index - 1, kDepth - d, false});
            }
        return plain;
    }

    void BM_Engine_SetLocalPositionsAndCollectChanged(benchmark::State& state)
    {
        EngineScene& scene = Engine();
        dynamic_array<TransformAccess> changed(kMemTempAlloc);
        float x = 2.0f;
        for (auto _ : state)
        {
            for (Transform* t : scene.transforms)
                t->SetLocalPosition(Vector3f(x, 0, 0));
            const uint32_t n = GetTransformChangeDispatch().GetChangedTransforms(scene.system, changed);
            benchmark::DoNotOptimize(n);
            x += 1.0f;
        }
        state.SetItemsProcessed(state.iterations() * int64_t(scene.transforms.size()));
    }

    void BM_Plain_SetLocalPositionsAndCollectChanged(benchmark::State& state)
    {
        std::vector<PlainTransform>& plain = Plain();
        std::vector<int32_t> changed;
        float x = 2.0f;
        for (auto _ : state)
        {
            for (size_t i = 0; i < plain.size(); ++i)
            {
                PlainTransform& p = plain[i];
                if (p.px == x && p.py == 0 && p.pz == 0)
                    continue;
                p.px = x;
                p.py = 0;
                p.pz = 0;
                for (int32_t k = 0; k < p.subtreeSize; ++k)
                    plain[i + size_t(k)].changed = true;
            }
            changed.clear();
            for (size_t i = 0; i < plain.size(); ++i)
                if (plain[i].changed)
                {
                    plain[i].changed = false;
                    changed.push_back(int32_t(i));
                }
            benchmark::DoNotOptimize(changed.data());
            x += 1.0f;
        }
        state.SetItemsProcessed(state.iterations() * int64_t(plain.size()));
    }

    void BM_Engine_ReadWorldPositions(benchmark::State& state)
    {
        EngineScene& scene = Engine();
        for (auto _ : state)
        {
            float sum = 0;
            for (Transform* t : scene.transforms)
                sum += t->GetPosition().x;
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * int64_t(scene.transforms.size()));
    }

    void BM_Plain_ReadWorldPositions(benchmark::State& state)
    {
        std::vector<PlainTransform>& plain = Plain();
        for (auto _ : state)
        {
            float sum = 0;
            for (size_t i = 0; i < plain.size(); ++i)
            {
                float x = plain[i].px, y = plain[i].py, z = plain[i].pz;
                for (int32_t a = plain[i].parent; a != -1; a = plain[size_t(a)].parent)
                {
                    const PlainTransform& p = plain[size_t(a)];
                    const float vx = x * p.sx, vy = y * p.sy, vz = z * p.sz;
                    const float tx = 2.0f * (p.ry * vz - p.rz * vy);
                    const float ty = 2.0f * (p.rz * vx - p.rx * vz);
                    const float tz = 2.0f * (p.rx * vy - p.ry * vx);
                    x = vx + p.rw * tx + (p.ry * tz - p.rz * ty) + p.px;
                    y = vy + p.rw * ty + (p.rz * tx - p.rx * tz) + p.py;
                    z = vz + p.rw * tz + (p.rx * ty - p.ry * tx) + p.pz;
                }
                sum += x;
            }
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * int64_t(plain.size()));
    }
}

BENCHMARK(BM_Plain_SetLocalPositionsAndCollectChanged);
BENCHMARK(BM_Engine_SetLocalPositionsAndCollectChanged);
BENCHMARK(BM_Plain_ReadWorldPositions);
BENCHMARK(BM_Engine_ReadWorldPositions);

int main(int argc, char** argv)
{
    return RunObjectModelBenchmarks(argc, argv);
}
