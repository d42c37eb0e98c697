// 10,000 and 100,000 transforms in trees of depth 10: setting local positions then collecting the
// changed ones, and reading world positions, against a plain array of structs doing the same
// arithmetic (compare, store, mark the subtree; walk the parent chain) in the same run; the
// per-transform cost at 100,000 is compared with the one at 10,000.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"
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
    // Each tree is a single chain of this many nodes, so tree t holds indices t * 10 to t * 10 +
    // 9. Counts passed to Engine and Plain must be multiples of it: they build count / kDepth
    // whole trees, and the loops then index up to count.
    constexpr int kDepth = 10;

    struct EngineScene
    {
        std::vector<Transform*> transforms;  // pre-order, tree by tree
        // Stays -1 until Engine registers the change system; the handle is then reused by later
        // calls that grow the scene.
        int32_t system = -1;
    };

    // Grows to `count` transforms (whole trees, pre-order); benchmarks use the first `count`.
    EngineScene& Engine(int64_t count)
    {
        // Shared by the engine benchmarks and kept between them, so positions written by one run
        // are still there when the next one starts.
        static EngineScene scene;
        if (int64_t(scene.transforms.size()) >= count)
            return scene;
        // The interest is passed as a bit mask, so the enum value is used as a shift.
        if (scene.system < 0)
            scene.system = GetTransformChangeDispatch().RegisterSystemForClass("bench", TypeOf<Transform>(),
                1 << kInterestTranslation);
        // Resumes at the first missing tree: with 10,000 transforms present and 100,000 wanted, t
        // runs from 1,000 to 9,999.
        for (int64_t t = int64_t(scene.transforms.size()) / kDepth; t < count / kDepth; ++t)
        {
            Transform* parent = nullptr;
            Transform* root = nullptr;
            for (int d = 0; d < kDepth; ++d)
            {
                Transform* node = static_cast<Transform*>(
                    Object::Produce(TypeOf<Transform>(), TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
                node->Reset();
                // The quaternion is a 45 degree turn about z (sin and cos of 22.5 degrees), so
                // every level bends the chain and the world position depends on real rotation
                // work.
                node->SetSerializedTRS(Vector3f(1, 0, 0), Quaternionf(0, 0, 0.38268343f, 0.92387953f),
                    Vector3f(1, 1, 1));
                if (parent)
                    parent->AppendChildWithoutStorage(node);
                else
                    root = node;
                scene.transforms.push_back(node);
                parent = node;
            }
            // Called once per tree, from the root, after the whole chain has been linked.
            root->CreateHierarchyForTree();
        }
        // Collects and discards the changes that building left behind, so that they are not
        // counted in the first timed collection.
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
        // Index into the same vector, or -1 for a root, which ends the walk up the chain. An index
        // stays valid when the vector reallocates; a pointer would not.
        int32_t parent;
        // Counts the node itself, so the subtree of node i is the range from i up to but not
        // including i + subtreeSize.
        int32_t subtreeSize;
        bool changed;
    };

    std::vector<PlainTransform>& Plain(int64_t count)
    {
        static std::vector<PlainTransform> plain;
        for (int64_t t = int64_t(plain.size()) / kDepth; t < count / kDepth; ++t)
            for (int d = 0; d < kDepth; ++d)
            {
                // Taken before the push, so index - 1 is the node added just before. For t = 1 and
                // d = 3 the index is 13, the parent 12 and the subtree size 7.
                const int32_t index = int32_t(plain.size());
                plain.push_back(PlainTransform{1, 0, 0, 0, 0, 0.38268343f, 0.92387953f, 1, 1, 1,
                    d == 0 ? -1 : index - 1, kDepth - d, false});
            }
        return plain;
    }

    void BM_Engine_SetLocalPositionsAndCollectChanged(benchmark::State& state)
    {
        const int64_t count = state.range(0);
        EngineScene& scene = Engine(count);
        dynamic_array<TransformAccess> changed(kMemTempAlloc);
        // Goes up by one per iteration, so consecutive iterations write different values. With a
        // constant, the plain side's compare would skip the store and the marking from the second
        // pass on.
        float x = 2.0f;
        for (auto _ : state)
        {
            for (int64_t i = 0; i < count; ++i)
                scene.transforms[size_t(i)]->SetLocalPosition(Vector3f(x, 0, 0));
            const uint32_t n = GetTransformChangeDispatch().GetChangedTransforms(scene.system, changed);
            benchmark::DoNotOptimize(n);
            x += 1.0f;
        }
        // Counting transforms instead of iterations gives a rate that can be compared between the
        // two sizes.
        state.SetItemsProcessed(state.iterations() * count);
    }

    void BM_Plain_SetLocalPositionsAndCollectChanged(benchmark::State& state)
    {
        const int64_t count = state.range(0);
        std::vector<PlainTransform>& plain = Plain(count);
        std::vector<int32_t> changed;
        float x = 2.0f;
        for (auto _ : state)
        {
            for (size_t i = 0; i < size_t(count); ++i)
            {
                PlainTransform& p = plain[i];
                // An unchanged position skips the marking as well as the store.
                if (p.px == x && p.py == 0 && p.pz == 0)
                    continue;
                p.px = x;
                p.py = 0;
                p.pz = 0;
                // Pre-order makes the subtree one contiguous run. Since every node of a chain is
                // set, flags are written 10 + 9 + ... + 1 = 55 times per tree, or 5.5 times per
                // transform, whatever the count.
                for (int32_t k = 0; k < p.subtreeSize; ++k)
                    plain[i + size_t(k)].changed = true;
            }
            // Keeps the capacity, so later iterations do not pay for growing the list again.
            changed.clear();
            for (size_t i = 0; i < size_t(count); ++i)
                if (plain[i].changed)
                {
                    // Cleared while collecting, so the next iteration reports only what it marks
                    // itself.
                    plain[i].changed = false;
                    changed.push_back(int32_t(i));
                }
            benchmark::DoNotOptimize(changed.data());
            x += 1.0f;
        }
        state.SetItemsProcessed(state.iterations() * count);
    }

    void BM_Engine_ReadWorldPositions(benchmark::State& state)
    {
        const int64_t count = state.range(0);
        EngineScene& scene = Engine(count);
        for (auto _ : state)
        {
            float sum = 0;
            for (int64_t i = 0; i < count; ++i)
                sum += scene.transforms[size_t(i)]->GetPosition().x;
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * count);
    }

    void BM_Plain_ReadWorldPositions(benchmark::State& state)
    {
        const int64_t count = state.range(0);
        std::vector<PlainTransform>& plain = Plain(count);
        for (auto _ : state)
        {
            float sum = 0;
            for (size_t i = 0; i < size_t(count); ++i)
            {
                float x = plain[i].px, y = plain[i].py, z = plain[i].pz;
                // Starts from the local position and applies one ancestor per step. A root takes
                // no step and the deepest node nine, an average of 4.5 per transform at either
                // size.
                for (int32_t a = plain[i].parent; a != -1; a = plain[size_t(a)].parent)
                {
                    const PlainTransform& p = plain[size_t(a)];
                    // Scale comes first, then rotation, then translation. The scaled copy is
                    // needed because x, y and z are overwritten one after another below.
                    const float vx = x * p.sx, vy = y * p.sy, vz = z * p.sz;
                    // Rotates without building a matrix: t = 2 * cross(q, v), then v + w * t +
                    // cross(q, t). For v = (1, 0, 0) and the 45 degree turn, t is (0, 0.7654, 0)
                    // and the rotated vector (0.7071, 0.7071, 0); adding the parent's position
                    // gives (1.7071, 0.7071, 0).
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
        state.SetItemsProcessed(state.iterations() * count);
    }
}

BENCHMARK(BM_Plain_SetLocalPositionsAndCollectChanged)->Arg(10000)->Arg(100000);
BENCHMARK(BM_Engine_SetLocalPositionsAndCollectChanged)->Arg(10000)->Arg(100000);
BENCHMARK(BM_Plain_ReadWorldPositions)->Arg(10000)->Arg(100000);
BENCHMARK(BM_Engine_ReadWorldPositions)->Arg(10000)->Arg(100000);

int main(int argc, char** argv)
{
    // Has to come before the run, because Engine creates its transforms from inside the
    // benchmarks.
    StartObjectModelForBenchmarks();
    // The names must match the registered ones, including the /count suffix. The first four pairs
    // set engine against plain at equal counts; the last two set 100,000 against 10,000 on the
    // same side.
    RunWarmBenchmarks(&argc, argv,
        {{"BM_Engine_SetLocalPositionsAndCollectChanged/10000", "BM_Plain_SetLocalPositionsAndCollectChanged/10000"},
            {"BM_Engine_SetLocalPositionsAndCollectChanged/100000",
                "BM_Plain_SetLocalPositionsAndCollectChanged/100000"},
            {"BM_Engine_ReadWorldPositions/10000", "BM_Plain_ReadWorldPositions/10000"},
            {"BM_Engine_ReadWorldPositions/100000", "BM_Plain_ReadWorldPositions/100000"},
            {"BM_Engine_SetLocalPositionsAndCollectChanged/100000",
                "BM_Engine_SetLocalPositionsAndCollectChanged/10000"},
            {"BM_Plain_SetLocalPositionsAndCollectChanged/100000",
                "BM_Plain_SetLocalPositionsAndCollectChanged/10000"}});
    GetMemoryManager().ThreadCleanup();
    return 0;
}
