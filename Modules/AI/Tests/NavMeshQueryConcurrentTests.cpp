// Path queries spread over job workers, one query object per row as the crowd does: the results
// are the same with no job system, with 1 worker and with several; a tile change waits for the
// readers' fences.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Modules/AI/NavMesh/NavMeshQuery.h"
#include "Modules/AI/Tests/NavMeshTestFixture.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/Jobs.h"

namespace
{
    constexpr int kNavRows = 8;
    constexpr int kNavQueriesPerRow = 40;

    // Shared input and output of the row jobs: the mesh and the points are only read, and each job
    // writes just its own element of rowHashes, so the rows need no lock.
    struct NavRowJobs
    {
        const NavMesh* mesh;
        std::vector<Vector3f> ends;  // pairs of start and end points
        std::vector<uint64_t> rowHashes;
    };

    // Folds the bytes into the running hash by XOR then multiply, with unsigned wraparound.
    // Passing the previous result back in chains several buffers, so their order counts as well as
    // their contents.
    uint64_t HashNavBytes(uint64_t hash, const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
        return hash;
    }

    void RunNavRow(void* userData, unsigned row)
    {
        NavRowJobs& jobs = *static_cast<NavRowJobs*>(userData);
        // The query holds the state of a search between its Begin, Continue, End and Take calls,
        // so rows running at the same time must not share one.
        NavMeshQuery query(jobs.mesh, 512);
        const QueryFilter filter;
        uint64_t hash = 14695981039346656037ull;
        for (int i = 0; i < kNavQueriesPerRow; ++i)
        {
            // Points lie in pairs, row after row: row 2, query 3 reads elements 166 and 167.
            const Vector3f& from = jobs.ends[size_t(row * kNavQueriesPerRow + i) * 2];
            const Vector3f& to = jobs.ends[size_t(row * kNavQueriesPerRow + i) * 2 + 1];
            PolyRef start = 0, end = 0;
            query.FindNearestPoly(from, Vector3f(1, 1, 1), filter, &start, nullptr);
            query.FindNearestPoly(to, Vector3f(1, 1, 1), filter, &end, nullptr);
            query.BeginPathSearch(start, end, from, to, &filter);
            // Searches in slices of 16 iterations. A failed status also ends the loop, since only
            // "in progress" continues it.
            while (NavMeshStatusInProgress(query.ContinuePathSearch(16, nullptr)))
            {
            }
            int count = 0;
            query.EndPathSearch(&count);
            PolyRef path[256];
            const NavMeshStatus status = query.TakePath(path, &count, 256);
            Vector3f corners[16];
            uint8_t flags[16];
            PolyRef refs[16];
            int cornerCount = 0;
            if (count > 0)
                query.BuildCorners(from, to, path, count, corners, flags, refs, &cornerCount, 16);
            // The status is hashed too, so a partial or failed search must also match. Only the
            // filled part of each array goes in, as the rest is uninitialized. Corners are
            // compared by their bytes, with no tolerance.
            hash = HashNavBytes(hash, &status, sizeof(status));
            hash = HashNavBytes(hash, path, sizeof(PolyRef) * size_t(count));
            hash = HashNavBytes(hash, corners, sizeof(Vector3f) * size_t(cornerCount));
        }
        jobs.rowHashes[row] = hash;
    }

    class NavMeshQueryConcurrent : public ::testing::Test
    {
    protected:
        void TearDown() override { StopNavJobs(); }
        void StartNavJobs(int workers)
        {
            CreateJobQueue("Job", "Worker", workers);
            CreateBackgroundJobQueue();
            CreateBatchedJobs();
            m_Jobs = true;
        }
        void StopNavJobs()
        {
            // The flag makes a second call harmless: the test stops the jobs itself and TearDown
            // calls this again.
            if (!m_Jobs)
                return;
            StopJobSystem();
            DestroyJobSystem();
            m_Jobs = false;
        }

        // Hash of every row's results, the rows run as jobs when a job system exists.
        std::vector<uint64_t> RunRows(NavMesh& mesh, bool asJobs)
        {
            // rowHashes gets its full size before any job starts, so no write can move the storage
            // under another row.
            NavRowJobs jobs{&mesh, {}, std::vector<uint64_t>(kNavRows, 0)};
            // The fixed seed gives every call the same points, without which the serial and
            // parallel hashes could not be compared.
            uint32_t seed = 184;
            const auto next = [&seed] {
                seed = seed * 1664525u + 1013904223u;
                // The top 24 bits over 2^24 give a value from 0 up to but not including 1, so
                // coordinates stay below 80.
                return float(seed >> 8) / float(1u << 24);
            };
            for (int i = 0; i < kNavRows * kNavQueriesPerRow * 2; ++i)
                jobs.ends.push_back(Vector3f(next() * 80.0f, 0.0f, next() * 80.0f));
            if (!asJobs)
            {
                for (unsigned row = 0; row < kNavRows; ++row)
                    RunNavRow(&jobs, row);
                return jobs.rowHashes;
            }
            JobFence fence;
            ScheduleJobForEach(fence, &RunNavRow, &jobs, kNavRows);
            // The jobs point at the local above, so they must finish before this function returns.
            // Nothing here waits on the fence directly: handing it to the mesh makes the settings
            // call below do so. That call writes back the surface's own settings.
            mesh.AddPendingFence(fence);
            // A change waits for the readers first.
            mesh.SetSurfaceSettings(mesh.GetSurfaceByIndex(0).surfaceID, mesh.GetSurfaceByIndex(0).settings);
            EXPECT_EQ(0, mesh.GetPendingFenceCount());
            return jobs.rowHashes;
        }

        bool m_Jobs = false;
    };
}

TEST_F(NavMeshQueryConcurrent, RowsOfQueriesGiveTheSameResultsWithAnyWorkerCount)
{
    NavMesh mesh;
    const int32_t surface = mesh.AddSurface(64, nav_fixture::FixtureSettings(), Vector3f::zero, Quaternionf::identity);
    nav_fixture::AddGridTiles(mesh, surface, 8);
    const std::vector<uint64_t> serial = RunRows(mesh, false);
    // Hashes start at 0, so a nonzero value shows that the row ran.
    for (uint64_t hash : serial)
        EXPECT_NE(0u, hash);
    for (const int workers : {1, 4})
    {
        StartNavJobs(workers);
        EXPECT_EQ(serial, RunRows(mesh, true)) << workers << " workers";
        StopNavJobs();
    }
}
