// The navigation manager: its start with the engine, systems made by the first load, query extents,
// script path calculation, navigation data of scenes loaded and unloaded with them, failed loads,
// baked tiles restored and data updated in place.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Modules/AI/Crowd/CrowdManager.h"
#include "Modules/AI/Fuzz/NavMeshDataFuzzDriver.h"
#include "Modules/AI/NavMesh/NavMesh.h"
#include "Modules/AI/NavMeshBuildManager.h"
#include "Modules/AI/NavMeshSettings.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Testing/LogCapture.h"

// The game registers no navigation-data class; these tests do.
LUDEX_IMPLEMENT_MODULE_CLASS(NavMeshData, NamedObject, 955310, "", "AI")

namespace
{
    // Makes an engine object through Object::Produce with T's registered type, so T must be
    // registered; NavMeshData is, by the macro above. The static_cast has no check of its own. The
    // caller owns the result and must end it with Object::DestroyObject, as
    // SceneDataComesAndGoesWithItsScenes does for its asset and its settings.
    template<class T>
    T* ProduceNav()
    {
        return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    // Parses the generated fixture asset into data. A failed ASSERT_TRUE leaves only this helper:
    // the test is marked as failed, but a caller that invokes it in its own body runs on with
    // whatever data was filled.
    void FillFixture(NavMeshData& data)
    {
        const std::vector<uint8_t> asset = nav_data_fuzz::FixtureAsset();
        ASSERT_TRUE(nav_data_fuzz::Parse(asset.data(), asset.size(), data));
    }

    // gtest builds a new fixture object for each test, so a test starts with a manager without
    // systems and with freshly parsed data. This manager is separate from the engine's own, which
    // GetNavMeshManager() returns; tests that take the engine's must clean up after themselves,
    // because it outlives them.
    class NavManagerTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureEngineStarted(); }
        void SetUp() override { FillFixture(data); }

        NavMeshManager manager;
        NavMeshData data{kMemAI, kCreateObjectDefault};
    };
}

TEST_F(NavManagerTest, StartsWithTheEngineWithoutSystemsAndFallsBackToItsExtents)
{
    ASSERT_NE(nullptr, GetNavMeshManager());
    EXPECT_NE(nullptr, GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kPreUpdateAIUpdate]);
    // Systems come with the first load; with none a step still runs the build manager.
    EXPECT_EQ(nullptr, manager.GetNavMesh());
    // A step must not create the systems by itself: the mesh is null before and after it.
    manager.Update();
    EXPECT_EQ(nullptr, manager.GetNavMesh());

    // The capture begins after the step, so the counts below cover the extents queries alone.
    LogCapture log;
    // -1 names no agent type and gets the default extents silently. The unknown type 77 below gets
    // the same default, but costs one log entry.
    EXPECT_EQ(Vector3f(0.5f, 2.0f, 0.5f), manager.GetQueryExtents(-1));
    // The link extents differ from the normal ones in height only: 0.4 against 2.0.
    EXPECT_EQ(Vector3f(0.5f, 0.4f, 0.5f), manager.GetLinkQueryExtents(-1));
    EXPECT_EQ(0u, log.Count());
    EXPECT_EQ(Vector3f(0.5f, 2.0f, 0.5f), manager.GetQueryExtents(77));
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ("NavMeshBuildSettings for agent type ID: 77 wasn't found", log.Entries()[0].message);
    EXPECT_EQ(1, log.Entries()[0].mode);
    EXPECT_EQ("Modules/AI/NavMeshManager", log.Entries()[0].file);
    // Humanoid (type 0) has the project's settings.
    const NavMeshBuildSettings humanoid;
    // The extents are radius, height, radius, taken here from a default-constructed settings
    // object, so type 0 must hold the same values as that constructor gives.
    EXPECT_EQ(Vector3f(humanoid.agentRadius, humanoid.agentHeight, humanoid.agentRadius), manager.GetQueryExtents(0));

    NavMeshPath path;
    // Without a mesh the call must still write the path: it returns 0 polygons and sets the status
    // to invalid.
    EXPECT_EQ(0, manager.CalculatePolygonPath(path, Vector3f(2, 0, 2), Vector3f(8, 0, 8), QueryFilter()));
    EXPECT_EQ(kPathInvalid, path.status);
}

TEST(NavModuleTest, TheModuleAnnouncesAnEmptyClassListAndItsCallbacks)
{
    // The registration function is run again on a local registry, so the counts show what this one
    // module adds and nothing from the others.
    const StaticModuleRegistration* registration = FindStaticModuleRegistration("AI");
    ASSERT_NE(nullptr, registration);
    ModuleRegistry registry;
    registration->function(registry);
    ASSERT_EQ(1u, registry.classLists.size());
    // The class list is an array of pointers ended by null, so a null first entry means an empty
    // list.
    EXPECT_EQ(nullptr, static_cast<const void* const*>(registry.classLists[0])[0]);
    EXPECT_EQ(1u, registry.staticCallbacks.GetCount());
    EXPECT_EQ(1u, registry.initializeCallbacks.GetCount());
    EXPECT_EQ(1u, registry.cleanupCallbacks.GetCount());
}

TEST_F(NavManagerTest, TheFirstLoadMakesTheSystemsAndASurfaceOfTheTiles)
{
    const int32_t surface = manager.LoadData(data, Vector3f::zero, Quaternionf::identity);
    // LoadData answers with a surface ID, and 0 stands for failure. The ID is the key for the
    // surface record and for RemoveSurface.
    ASSERT_NE(0, surface);
    ASSERT_NE(nullptr, manager.GetNavMesh());
    ASSERT_NE(nullptr, manager.GetCrowdManager());
    EXPECT_EQ(1, manager.GetSurfaceCount());
    const NavMeshManager::SurfaceRecord& record = *manager.GetSurfaceRecord(surface);
    // tileRefs runs parallel to the asset's tiles, with one slot per tile even where nothing was
    // loaded. The fixture has five tiles: slots 0 to 3 hold references and slot 4 holds 0.
    ASSERT_EQ(5u, record.tileRefs.size());
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_NE(0u, record.tileRefs[size_t(i)]);
        // The addresses are compared, not the contents: a loaded tile reads straight from the
        // asset's bytes. The asset's tile memory must therefore stay where it is while the tile is
        // in use.
        EXPECT_EQ(data.tiles[size_t(i)].bytes.data(),
            manager.GetNavMesh()->GetTileByRef(record.tileRefs[size_t(i)])->data);
    }
    EXPECT_EQ(0u, record.tileRefs[4]);  // the empty tile is skipped
    EXPECT_EQ(2u, record.linkRefs.size());
    // The loaded data's build settings give the extents; the avoidance sets are refined copies of set 0.
    EXPECT_EQ(Vector3f(0.5f, 2.0f, 0.5f), manager.GetQueryExtents(-1));
    // The sets differ in how finely they sample: set 4 has 7 divisions and 3 rings, set 1 has 5
    // divisions and a depth of 1.
    const ObstacleAvoidanceParams& set4 = *manager.GetCrowdManager()->GetObstacleAvoidanceParams(4);
    const ObstacleAvoidanceParams& set1 = *manager.GetCrowdManager()->GetObstacleAvoidanceParams(1);
    EXPECT_EQ(7, set4.adaptiveDivisions);
    EXPECT_EQ(3, set4.adaptiveRings);
    EXPECT_EQ(5, set1.adaptiveDivisions);
    EXPECT_EQ(1, set1.adaptiveDepth);

    // Removing the surface must also take out the two links it brought, which is why the list of
    // connections is checked to be empty below.
    manager.RemoveSurface(surface);
    EXPECT_EQ(0, manager.GetSurfaceCount());
    EXPECT_NE(nullptr, manager.GetNavMesh());  // the systems stay
    EXPECT_EQ(nullptr, manager.GetNavMesh()->GetFirstOffMeshConnection());
}

TEST_F(NavManagerTest, PathsAreCompletePartialOrInvalid)
{
    // This manager places the links during the load. Clearing the asset's list afterwards leaves
    // them in place, so the two managers differ in their links alone.
    ASSERT_NE(0, manager.LoadData(data, Vector3f::zero, Quaternionf::identity));
    // Without the links the island cannot be reached.
    data.offMeshLinks.clear();
    NavMeshManager noLinks;
    ASSERT_NE(0, noLinks.LoadData(data, Vector3f::zero, Quaternionf::identity));
    // The default filter is used for all cases, so the differences in the results come from the
    // positions and the links.
    const QueryFilter filter;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        NavMeshManager* m;
        Vector3f from, to;
        int32_t status;
        bool polygons;
    };
    // The polygons column separates the two ways of not arriving. A partial path still has
    // polygons leading towards the target, while an invalid one has none because an end found no
    // polygon at all, as with (50, 0, 50) or a NaN coordinate.
    const Case cases[] = {
        {"across the floor and up the ramp", &manager, {2, 0, 2}, {5, 3, 25}, kPathComplete, true},
        {"same polygon", &manager, {1, 0, 1}, {1.5f, 0, 2}, kPathComplete, true},
        {"island over its link", &manager, {12, 0, 3}, {17.5f, 0, 8.7f}, kPathComplete, true},
        {"island without links", &noLinks, {12, 0, 3}, {17.5f, 0, 8.7f}, kPathPartial, true},
        {"far from every polygon", &manager, {2, 0, 2}, {50, 0, 50}, kPathInvalid, false},
        {"not a number", &manager, {2, 0, 2}, {nan, 0, 2}, kPathInvalid, false},
    };
    for (const Case& c : cases)
    {
        // Names the case in any failure below, since the same expectations run for each row.
        SCOPED_TRACE(c.name);
        NavMeshPath path;
        const int32_t count = c.m->CalculatePolygonPath(path, c.from, c.to, filter);
        EXPECT_EQ(c.status, path.status);
        EXPECT_EQ(c.polygons, count > 0);
        // The returned count and the stored list must agree, also for invalid paths, where both
        // are 0.
        EXPECT_EQ(size_t(count), path.polygons.size());
        if (count > 0)
        {
            // The polygon list reserves room in steps of 32, so even a path of one polygon has a
            // capacity that is a multiple of 32.
            EXPECT_EQ(0u, path.polygons.capacity() % 32);
        }
    }
    NavMeshPath same;
    // Start and end in the same polygon give a path of one polygon, not an empty one: a count of 0
    // is kept for failure.
    EXPECT_EQ(1, manager.CalculatePolygonPath(same, Vector3f(1, 0, 1), Vector3f(1.5f, 0, 2), filter));
    NavMeshPath partial;
    // The count is not looked at here because the table above already checked this route; a
    // partial path has at least one polygon, so back() below is valid.
    noLinks.CalculatePolygonPath(partial, Vector3f(12, 0, 3), Vector3f(17.5f, 0, 8.7f), filter);
    // The target of a partial path is the closest point of its last polygon.
    Vector3f closest;
    noLinks.GetNavMeshQuery()->ClosestPointOnPoly(partial.polygons.back(), Vector3f(17.5f, 0, 8.7f), &closest);
    EXPECT_EQ(closest, partial.targetPosition);
    // Makes sure the requested point was really replaced. Without this line the test would also
    // pass if the last polygon happened to contain the target.
    EXPECT_NE(Vector3f(17.5f, 0, 8.7f), partial.targetPosition);
}

TEST_F(NavManagerTest, AFailedFirstLoadReportsAndLeavesNoSystemsNorTiles)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        void (*damage)(NavMeshDataHeader&);
        const char* message;
    };
    // Version and magic are refused with the general format message. A raised polygon count passes
    // those two checks and fails later, when the tile itself is added, so its message carries the
    // tile's index and an error code.
    const Case cases[] = {
        {"version", [](NavMeshDataHeader& h) { h.version = 15; },
            "Loading NavMesh failed - wrong format. Please rebake the NavMesh."},
        {"magic", [](NavMeshDataHeader& h) { h.magic = 1; },
            "Loading NavMesh failed - wrong format. Please rebake the NavMesh."},
        {"counts", [](NavMeshDataHeader& h) { h.polyCount += 1; },
            "Loading NavMesh tile #1 failed. Error code: 80000000"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new manager per case, so each damaged asset meets a first load and not the systems
        // left by the case before.
        NavMeshManager fresh;
        NavMeshData damaged(kMemAI, kCreateObjectDefault);
        FillFixture(damaged);
        // The header lies at the start of a tile's block and is changed in place. Tile 1 is
        // damaged and tile 0 stays good, so the load has a good tile ahead of the bad one and must
        // not leave it behind.
        c.damage(*reinterpret_cast<NavMeshDataHeader*>(damaged.tiles[1].bytes.data()));
        LogCapture log;
        EXPECT_EQ(0, fresh.LoadData(damaged, Vector3f::zero, Quaternionf::identity));
        // Counted before the loads below, because the capture goes on until the end of the loop
        // body.
        ASSERT_EQ(1u, log.Entries().size()) << "the loader alone reports the refused tile";
        EXPECT_TRUE(log.Contains(c.message));
        // A failed first load must leave the manager as it was, without systems, so that the next
        // load counts as a first one again.
        EXPECT_EQ(nullptr, fresh.GetNavMesh());
        // A mesh that was there already keeps running, without the asset's tiles.
        ASSERT_NE(0, fresh.LoadData(data, Vector3f::zero, Quaternionf::identity));
        // The same damaged asset is refused again, now beside a working surface. The surface count
        // of 1 shows that the good data stayed and that no half-loaded surface was added.
        EXPECT_EQ(0, fresh.LoadData(damaged, Vector3f::zero, Quaternionf::identity));
        EXPECT_NE(nullptr, fresh.GetNavMesh());
        EXPECT_EQ(1, fresh.GetNavMesh()->GetSurfaceCount());
    }
}

TEST_F(NavManagerTest, SceneDataComesAndGoesWithItsScenes)
{
    // The callbacks invoked below act on the engine's manager, so the fixture's own would see
    // nothing of them.
    NavMeshManager& global = *GetNavMeshManager();
    NavMeshData* asset = ProduceNav<NavMeshData>();
    FillFixture(*asset);
    NavMeshSettings* settings = ProduceNav<NavMeshSettings>();
    // The settings name the asset by instance ID and not by pointer.
    settings->SetNavMeshDataInstanceID(asset->GetInstanceID());
    AwakeFromLoadQueue loaded(kMemTempAlloc);
    loaded.Add(*settings);
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    const int32_t sceneA = 9101, sceneB = 9102, sceneC = 9103;
    // Additive loads take the scene's own settings.
    callbacks.afterSceneAwake.Invoke(sceneA, loaded, 1);
    // Both scenes use the same asset, so the second load adds a scene entry but shares the surface
    // of the first: two entries, one surface ID, a surface count of 1.
    callbacks.afterSceneAwake.Invoke(sceneB, loaded, 1);
    ASSERT_EQ(2u, global.GetSceneData().size());
    const int32_t surface = global.GetSceneData()[0].surfaceID;
    ASSERT_NE(0, surface);
    EXPECT_EQ(surface, global.GetSceneData()[1].surfaceID);
    EXPECT_EQ(1, global.GetSurfaceCount());
    dynamic_array<int32_t> roots(kMemTempAlloc);
    // The manager reports the asset of its scenes as a root, so that a cleanup of unused assets
    // does not take the tile memory that the loaded surface still reads.
    callbacks.unusedAssetRoots.Invoke(roots);
    EXPECT_NE(roots.end(), std::find(roots.begin(), roots.end(), asset->GetInstanceID()));

    // B merges into C: unloading A keeps the surface for C, unloading C removes it.
    global.MergeSceneData(sceneB, sceneC);
    callbacks.sceneUnloaded.Invoke(sceneA);
    EXPECT_EQ(1, global.GetSurfaceCount());
    callbacks.sceneUnloaded.Invoke(sceneB);
    EXPECT_EQ(1, global.GetSurfaceCount());
    callbacks.sceneUnloaded.Invoke(sceneC);
    EXPECT_EQ(0, global.GetSurfaceCount());
    EXPECT_TRUE(global.GetSceneData().empty());

    // Other load modes take the current settings manager.
    SetManagerInContext(kNavMeshSettings, settings);
    // The queue is empty, so the settings can only come from the manager context that was set just
    // before.
    AwakeFromLoadQueue none(kMemTempAlloc);
    callbacks.afterSceneAwake.Invoke(sceneA, none, 0);
    // The context is global, so the pointer is taken out right after the load; otherwise later
    // code would find settings that this test destroys.
    SetManagerInContext(kNavMeshSettings, nullptr);
    ASSERT_EQ(1u, global.GetSceneData().size());
    EXPECT_EQ(1, global.GetSurfaceCount());
    callbacks.sceneUnloaded.Invoke(sceneA);
    EXPECT_EQ(0, global.GetSurfaceCount());

    // A scene whose settings name nothing adds no entry.
    settings->SetNavMeshDataInstanceID(0);
    // The queue still holds the same settings object, now with an ID of 0, so the load finds
    // settings but no data to load.
    callbacks.afterSceneAwake.Invoke(sceneA, loaded, 1);
    EXPECT_TRUE(global.GetSceneData().empty());
    // By now no scene entry is left and the surface is gone, so nothing loaded reads the asset
    // when it is destroyed.
    Object::DestroyObject(settings);
    Object::DestroyObject(asset);
}

TEST_F(NavManagerTest, RestoredTilesComeBackFromTheirBakedBlocks)
{
    const int32_t surface = manager.LoadData(data, Vector3f::zero, Quaternionf::identity);
    // A reference to the live record: the checks below see each change made by RemoveTile and
    // RestoreTile without asking for the record again.
    const NavMeshManager::SurfaceRecord& record = *manager.GetSurfaceRecord(surface);
    const PolyRef baked = record.tileRefs[2];
    manager.RestoreTile(surface, 2);
    EXPECT_EQ(baked, record.tileRefs[2]);  // already the baked block: nothing changes
    // Removal empties the slot and keeps it, so tile 2 retains its index and can be restored by
    // it.
    manager.RemoveTile(surface, 2);
    EXPECT_EQ(0u, record.tileRefs[2]);
    NavMeshPath path;
    // The comma operator runs the calculation first and then gives the status for the comparison.
    // The target (5, 0, 12) lies on the removed tile, so no polygon is found for it.
    EXPECT_EQ(kPathInvalid,
        (manager.CalculatePolygonPath(path, Vector3f(2, 0, 2), Vector3f(5, 0, 12), QueryFilter()), path.status));
    manager.RestoreTile(surface, 2);
    ASSERT_NE(0u, record.tileRefs[2]);
    // The restored tile must read the asset's own bytes again. The old reference is not asked for;
    // only a non-zero one is.
    EXPECT_EQ(data.tiles[2].bytes.data(), manager.GetNavMesh()->GetTileByRef(record.tileRefs[2])->data);
    EXPECT_GT(manager.CalculatePolygonPath(path, Vector3f(2, 0, 2), Vector3f(5, 3, 25), QueryFilter()), 0);
    EXPECT_EQ(kPathComplete, path.status);
}

TEST_F(NavManagerTest, AFinishedBuildUpdatesTheDataAndKeepsUnchangedTiles)
{
    // The engine's manager is used here, so the surface must be removed at the end: it would
    // otherwise outlive the data, which belongs to the fixture.
    NavMeshManager& global = *GetNavMeshManager();
    // Cuts off the landing (tile 3) and the empty tile. The landing comes back below as the
    // build's new tile.
    data.tiles.resize(3);  // tiles 0, 1 and 2 of the floor
    const int32_t surface = global.LoadData(data, Vector3f::zero, Quaternionf::identity);
    ASSERT_NE(0, surface);
    const NavMeshManager::SurfaceRecord& record = *global.GetSurfaceRecord(surface);
    // Copies of the references, because the update rewrites the record's list while the test runs.
    const PolyRef kept0 = record.tileRefs[0], kept2 = record.tileRefs[2];
    // The block's address before the update; the same address afterwards proves that the bytes
    // were moved along and not copied.
    const uint8_t* block2 = data.tiles[2].bytes.data();

    // The build takes out tile 1 and adds the landing at the top of the ramp.
    NavMeshData full(kMemAI, kCreateObjectDefault);
    FillFixture(full);
    // The operation is shared with the build manager: it can still be read after the manager has
    // dropped it, and the test gives up its own hold with Release().
    NavMeshBuildOperation* operation = LUDEX_NEW(NavMeshBuildOperation, kMemAI)(kMemAI);
    operation->target = &data;
    operation->results = LUDEX_NEW(NavMeshBuildResults, kMemAI)();
    operation->results->buildSettings = data.buildSettings;
    operation->results->buildSettings.agentRadius = 0.25f;
    // Removed tiles are named by their index before the update. Tiles 0, 1, 2 without 1 and with
    // the landing added become 0, 2, landing, so old tile 2 ends up at index 1.
    operation->results->removedTiles = {1};
    // The tile is copied into the results, so the full data set stays complete.
    operation->results->newTiles.push_back(full.tiles[3]);
    operation->sourceBoundsMax = Vector3f(10, 3, 30);
    global.GetBuildManager().AddOperation(*operation);
    global.Update();
    EXPECT_EQ(1, global.GetBuildManager().GetOperationCount());  // not started yet
    // The step finishes an operation only once it is marked as started; the update before this
    // line left it in the list.
    operation->started = 1;
    global.Update();
    EXPECT_EQ(0, global.GetBuildManager().GetOperationCount());
    EXPECT_EQ(1, operation->done);
    // Finishing clears the results pointer, so the test neither reads nor frees them afterwards.
    EXPECT_EQ(nullptr, operation->results);
    operation->Release();

    ASSERT_EQ(3u, data.tiles.size());
    ASSERT_EQ(3u, record.tileRefs.size());
    // Unchanged tiles keep their references, so whatever holds a polygon of theirs stays valid
    // through the update.
    EXPECT_EQ(kept0, record.tileRefs[0]);
    EXPECT_EQ(kept2, record.tileRefs[1]);  // moved down, the same loaded tile
    EXPECT_EQ(block2, data.tiles[1].bytes.data());
    ASSERT_NE(0u, record.tileRefs[2]);
    EXPECT_EQ(data.tiles[2].bytes.data(), global.GetNavMesh()->GetTileByRef(record.tileRefs[2])->data);
    // The new radius must reach both places: the asset's settings here and the surface's settings
    // in the mesh below.
    EXPECT_EQ(0.25f, data.buildSettings.agentRadius);
    EXPECT_EQ(Vector3f(10, 3, 30), data.sourceBoundsMax);
    EXPECT_EQ(0.25f, global.GetNavMesh()->GetSurface(surface)->settings.agentRadius);
    // Tile 1 (the old floor tile) is gone: the hole's right side cannot be reached any more.
    NavMeshPath path;
    global.CalculatePolygonPath(path, Vector3f(2, 0, 2), Vector3f(12, 0, 3), QueryFilter());
    // Either a partial or an invalid result is accepted; what matters is that the target on the
    // removed tile is no longer reached.
    EXPECT_NE(kPathComplete, path.status);
    global.RemoveSurface(surface);
}
