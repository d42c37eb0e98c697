// The carving manager driven by the navigation manager's steps: a box carves the tiles under it,
// moving it recarves the old and the new place, removing it restores the baked tiles, and tiles
// of a surface loaded under a standing obstacle are carved at once.
#include <gtest/gtest.h>

#include "Modules/AI/NavMesh/NavMeshQuery.h"
#include "Modules/AI/Tests/CarvingTestFixture.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

namespace
{
    class CarvingManagerTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureEngineStarted(); }
    };
}

TEST_F(CarvingManagerTest, AMovingBoxCarvesItsTilesAndRemovingItRestoresThem)
{
    EXPECT_NE(nullptr, GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kPreLateUpdateAIUpdatePostScript]);
    carve_fixture::CarveWorld world;
    ASSERT_NE(0, world.surface);
    carve_fixture::BoxObstacle box;
    box.MoveTo(Vector3f(2, 0.5f, 7.5f));
    int32_t handle = -1;
    world.Carving().AddObstacle(box, handle);
    EXPECT_EQ(0, handle);
    ASSERT_TRUE(world.Walkable(Vector3f(2, 0, 7.5f)));
    world.Step();
    EXPECT_FALSE(world.Walkable(Vector3f(2, 0, 7.5f)));
    EXPECT_TRUE(world.Walkable(Vector3f(3.5f, 0, 7.5f)));
    EXPECT_FALSE(world.IsBaked(0));
    EXPECT_TRUE(world.IsBaked(1));

    // A path across goes around the box grown by the agent radius.
    NavMeshQuery query(world.manager.GetNavMesh(), 1024);
    NavMeshPath path;
    EXPECT_GT(world.manager.CalculatePolygonPath(path, Vector3f(0.5f, 0, 7.5f), Vector3f(3.5f, 0, 7.5f), QueryFilter()),
        0);

    // Nothing changed: no jobs.
    world.Carving().PrepareCarveJobs();
    EXPECT_TRUE(world.Carving().GetCarveJobs().empty());

    // Across the border of tiles 0 and 1: both carved; the old place is walkable again.
    box.MoveTo(Vector3f(10, 0.5f, 2));
    world.Step();
    EXPECT_TRUE(world.Walkable(Vector3f(2, 0, 7.5f)));
    EXPECT_FALSE(world.Walkable(Vector3f(9.8f, 0, 2)));
    EXPECT_FALSE(world.Walkable(Vector3f(10.2f, 0, 2)));
    EXPECT_FALSE(world.IsBaked(0));
    EXPECT_FALSE(world.IsBaked(1));
    EXPECT_TRUE(world.IsBaked(2));

    world.Carving().RemoveObstacle(handle);
    EXPECT_EQ(-1, handle);
    world.Step();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(world.IsBaked(i)) << i;
}

TEST_F(CarvingManagerTest, TilesLoadedUnderAStandingObstacleAreCarvedAtOnce)
{
    carve_fixture::CarveWorld world;
    carve_fixture::BoxObstacle box;
    box.MoveTo(Vector3f(5, 0.5f, 12));
    int32_t handle = -1;
    world.Carving().AddObstacle(box, handle);
    world.Step();
    EXPECT_FALSE(world.Walkable(Vector3f(5, 0, 12)));

    // A second copy of the data under the same box: only its tile under the box is carved.
    NavMeshData copy{kMemAI, kCreateObjectDefault};
    copy.buildSettings = world.data.buildSettings;
    copy.tiles = world.data.tiles;
    const int32_t second = world.manager.LoadData(copy, Vector3f(0, 0, 0), Quaternionf::identity);
    ASSERT_NE(0, second);
    const NavMeshManager::SurfaceRecord* record = world.manager.GetSurfaceRecord(second);
    int carved = 0;
    for (size_t i = 0; i < copy.tiles.size(); ++i)
    {
        const NavMeshTile* tile = record->tileRefs[i]
            ? world.manager.GetNavMesh()->GetTileByRef(record->tileRefs[i])
            : nullptr;
        if (tile && tile->data != copy.tiles[i].bytes.data())
            ++carved;
    }
    EXPECT_EQ(1, carved);
    world.manager.RemoveSurface(second);
    world.Carving().RemoveObstacle(handle);
}

TEST_F(CarvingManagerTest, ShapesAreSortedSoRegistrationOrderDoesNotMatter)
{
    uint64_t hashes[2] = {};
    for (int order = 0; order < 2; ++order)
    {
        carve_fixture::CarveWorld world;
        carve_fixture::BoxObstacle a, b;
        a.MoveTo(Vector3f(2, 0.5f, 2));
        b.MoveTo(Vector3f(2.8f, 0.5f, 2.5f));
        int32_t ha = -1, hb = -1;
        if (order == 0)
        {
            world.Carving().AddObstacle(a, ha);
            world.Carving().AddObstacle(b, hb);
        }
        else
        {
            world.Carving().AddObstacle(b, hb);
            world.Carving().AddObstacle(a, ha);
        }
        world.Step();
        hashes[order] = world.Hash();
        world.Carving().RemoveObstacle(ha);
        world.Carving().RemoveObstacle(hb);
    }
    EXPECT_EQ(hashes[0], hashes[1]);
}
