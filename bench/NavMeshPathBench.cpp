// 10,000 path queries on a 32 x 32-tile navigation mesh (4,096 polygons around 1,024 holes): the
// one-shot search (one Continue of 65,535 iterations), the same search sliced into budgets of 32
// iterations, and a plain A* over the same polygon graph with std::priority_queue and
// std::unordered_map as the baseline, all warm and in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <queue>
#include <unordered_map>
#include <vector>

#include "Modules/AI/NavMesh/NavMeshQuery.h"
#include "Modules/AI/Tests/NavMeshTestFixture.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Thread.h"
#include "bench/BenchMain.h"
#include "bench/BenchWarmUp.h"

namespace
{
    constexpr int kPathQueries = 10000;
    constexpr int kGridTiles = 32;

    // Both polygon references are non-zero in a stored query, since the constructor drops points
    // that found no polygon.
    struct PathBenchQuery
    {
        PolyRef start, end;
        Vector3f from, to;
    };

    // Mesh, queries and polygon graph are built together once, so the three benchmarks answer the
    // same 10,000 queries on the same data.
    struct PathBenchWorld
    {
        NavMesh mesh;
        std::vector<PathBenchQuery> queries;
        // The polygon graph for the baseline: neighbours and polygon centres.
        std::unordered_map<PolyRef, std::vector<PolyRef>> neighbours;
        std::unordered_map<PolyRef, Vector3f> centres;

        PathBenchWorld()
        {
            const int32_t surface = mesh.AddSurface(kGridTiles * kGridTiles, nav_fixture::FixtureSettings(),
                Vector3f::zero, Quaternionf::identity);
            nav_fixture::AddGridTiles(mesh, surface, kGridTiles);
            NavMeshQuery query(&mesh, 0);
            const QueryFilter filter;
            uint32_t seed = 184;
            // The seed wraps modulo 2^32. Dropping its low 8 bits leaves 24, which a float holds
            // exactly, so the largest result is 16777215 / 16777216 and a value of 1 never occurs.
            const auto next = [&seed] {
                seed = seed * 1664525u + 1013904223u;
                return float(seed >> 8) / float(1u << 24);
            };
            const float size = kGridTiles * nav_fixture::kTileSize;
            while (int(queries.size()) < kPathQueries)
            {
                PathBenchQuery q{0, 0, Vector3f(next() * size, 0, next() * size),
                    Vector3f(next() * size, 0, next() * size)};
                // A point with no polygon within the search extents, in a hole for example, leaves
                // the reference at 0. The pair is then discarded and the loop draws another until
                // the full number is reached.
                query.FindNearestPoly(q.from, Vector3f(1, 1, 1), filter, &q.start, nullptr);
                query.FindNearestPoly(q.to, Vector3f(1, 1, 1), filter, &q.end, nullptr);
                if (q.start && q.end)
                    queries.push_back(q);
            }
            for (uint32_t t = 0; t < mesh.GetTileCapacity(); ++t)
            {
                const NavMeshTile* tile = mesh.GetTile(t);
                // The loop runs over the capacity, and a slot without a header holds no tile.
                if (!tile->header)
                    continue;
                for (int p = 0; p < tile->header->polyCount; ++p)
                {
                    // The tile's reference has its polygon bits clear, so the index can be or-ed
                    // into them.
                    const PolyRef ref = mesh.GetTileRef(tile) | PolyRef(p);
                    Vector3f centre = Vector3f::zero;
                    const NavMeshPoly& poly = tile->polys[p];
                    for (int k = 0; k < poly.vertCount; ++k)
                        centre += NavMeshTileVertex(*tile, poly.verts[k]);
                    // The mean of the corners. The baseline uses it both for step costs and for
                    // the estimate to the goal.
                    centres[ref] = centre / float(poly.vertCount);
                    // Follows the polygon's linked list of connections, where each link names the
                    // next by index, until GetLink returns null.
                    for (const NavMeshLink* link = mesh.GetFirstLink(ref); link; link = mesh.GetLink(link->next))
                        neighbours[ref].push_back(link->ref);
                }
            }
        }
    };

    PathBenchWorld& ThePathWorld()
    {
        // Allocated on first use and never deleted, so nothing has to be torn down at exit.
        static PathBenchWorld* world = new PathBenchWorld();
        return *world;
    }

    // Runs all queries once and returns the summed path lengths in polygons. The two engine
    // benchmarks differ in nothing but the budget passed here.
    int64_t RunEnginePaths(NavMeshQuery& query, int budget)
    {
        // Declared outside the loop because the search is given its address and the filter has to
        // live until the path is taken.
        const QueryFilter filter;
        int64_t polygons = 0;
        PolyRef path[1024];
        for (const PathBenchQuery& q : ThePathWorld().queries)
        {
            query.BeginPathSearch(q.start, q.end, q.from, q.to, &filter);
            // Each call may spend up to budget iterations. A search needing 100 of them takes four
            // calls at a budget of 32 and one at 65,535.
            while (NavMeshStatusInProgress(query.ContinuePathSearch(budget, nullptr)))
            {
            }
            int count = 0;
            query.EndPathSearch(&count);
            query.TakePath(path, &count, 1024);
            polygons += count;
        }
        return polygons;
    }

    void BM_NavMesh_OneShotPath(benchmark::State& state)
    {
        // Created outside the timing loop, so its setup is not measured and the same object serves
        // all iterations.
        NavMeshQuery query(&ThePathWorld().mesh, 4096);
        int64_t polygons = 0;
        for (auto _ : state)
            polygons += RunEnginePaths(query, 65535);
        state.SetItemsProcessed(state.iterations() * kPathQueries);
        // A check on the work done: one-shot and sliced searches should report the same figure, as
        // slicing changes when the work happens and not what is searched.
        state.counters["polygonsPerPath"] = double(polygons) / double(state.iterations() * kPathQueries);
    }

    void BM_NavMesh_SlicedPath(benchmark::State& state)
    {
        NavMeshQuery query(&ThePathWorld().mesh, 4096);
        int64_t polygons = 0;
        for (auto _ : state)
            polygons += RunEnginePaths(query, 32);
        state.SetItemsProcessed(state.iterations() * kPathQueries);
        state.counters["polygonsPerPath"] = double(polygons) / double(state.iterations() * kPathQueries);
    }

    // Plain A* between polygon centres with the standard containers.
    void BM_Std_AStarPath(benchmark::State& state)
    {
        PathBenchWorld& world = ThePathWorld();
        int64_t polygons = 0;
        struct Open
        {
            float total;
            PolyRef ref;
            // Reversed on purpose, because std::priority_queue puts the largest element on top.
            // With totals 3 and 5 the entry with 5 counts as smaller, so 3 is popped first.
            bool operator<(const Open& o) const { return total > o.total; }
        };
        for (auto _ : state)
            for (const PathBenchQuery& q : world.queries)
            {
                // New containers for each query, so their allocations are part of the baseline's
                // time.
                std::unordered_map<PolyRef, std::pair<float, PolyRef>> best;
                std::priority_queue<Open> open;
                const Vector3f goal = world.centres[q.end];
                // The start gets parent 0, which ends the walk back at the bottom.
                best[q.start] = {0.0f, 0};
                // The straight line to the goal is never longer than a chain of hops between
                // centres, so the estimate cannot exceed the real remaining cost.
                open.push(Open{Magnitude(goal - world.centres[q.start]), q.start});
                while (!open.empty())
                {
                    const Open top = open.top();
                    open.pop();
                    // The search stops when the goal is popped, not when it is first pushed,
                    // because a cheaper route may still turn up in between.
                    if (top.ref == q.end)
                        break;
                    // An improved polygon is pushed again and its old entry stays queued. When
                    // that entry surfaces later, the current best cost is read here, so its
                    // neighbours offer no improvement and are skipped.
                    const float cost = best[top.ref].first;
                    const Vector3f here = world.centres[top.ref];
                    for (PolyRef n : world.neighbours[top.ref])
                    {
                        const float c = cost + Magnitude(world.centres[n] - here);
                        auto it = best.find(n);
                        if (it != best.end() && it->second.first <= c)
                            continue;
                        best[n] = {c, top.ref};
                        open.push(Open{c + Magnitude(goal - world.centres[n]), n});
                    }
                }
                // Counts the path from the goal back to the start, both ends included: a start,
                // one polygon between and the goal make 3. An unreached goal has no entry and adds
                // nothing.
                for (PolyRef r = q.end; r && best.count(r); r = best[r].second)
                    ++polygons;
            }
        state.SetItemsProcessed(state.iterations() * kPathQueries);
        state.counters["polygonsPerPath"] = double(polygons) / double(state.iterations() * kPathQueries);
    }
}

BENCHMARK(BM_Std_AStarPath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavMesh_OneShotPath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavMesh_SlicedPath)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    SetMainThreadID();
    GetMemoryManager().InitializeMainThread();
    // Builds the mesh, queries and graph now, so that no benchmark pays for them; the memory
    // manager has to be initialised by then.
    ThePathWorld();
    RunWarmBenchmarks(&argc, argv,
        {{"BM_NavMesh_OneShotPath", "BM_Std_AStarPath"}, {"BM_NavMesh_SlicedPath", "BM_NavMesh_OneShotPath"}});
    GetMemoryManager().ThreadCleanup();
    return 0;
}
