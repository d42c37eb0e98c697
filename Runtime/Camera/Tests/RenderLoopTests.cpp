// The render loop's object lists, sort distances and opaque comparators, and the draw order of a
// mixed scene and of a sorting group rendered by a camera on the recording device.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Runtime/2D/Sorting/SortingGroup.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/RenderLoopObjects.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPrivate.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/ProfileEventTestDevice.h"
#include "Runtime/Camera/Tests/RenderLoopTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/RecordingGfxDevice.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

using render_loop_test::DrawLog;
using render_loop_test::TestRenderer;

namespace
{
    // The point is the centre of the box: a box at z = 5 is expected to give a squared distance of
    // 25 from the origin.
    AABB RenderLoopBox(float x, float y, float z)
    {
        return AABB(Vector3f(x, y, z), Vector3f(0.5f, 0.5f, 0.5f));
    }

    // A context over hand-made nodes, with a perspective camera at the origin.
    struct RenderObjectListFixture : ::testing::Test
    {
        RenderObjectListFixture() : context(kMemTempAlloc)
        {
            context.cullResults = &results;
            context.sortMode = kSortModePerspective;
        }
        void AddNode(TestRenderer& renderer)
        {
            // The node pointer is read again after each add, so the context does not keep one from
            // before the queue grew.
            renderer.AddAsRenderNode(results.nodes);
            context.renderNodes = results.nodes.GetNodes();
        }

        // Declared before the context that points to it, so it is built first and destroyed last.
        CullResults results;
        RenderLoopContext context;
    };

    // Objects made here share one sorting key and queue, which leaves the comparators to decide by
    // the later criteria unless a test changes a field. Distances are negative: -1 is nearer than
    // -100.
    RenderObjectData RenderLoopObject(uint32_t node, float distance)
    {
        RenderObjectData object{};
        object.nodeIndex = node;
        object.distance = distance;
        object.sortingKey = 0x80008000u;
        object.renderQueue = 2000;
        return object;
    }
}

// Covers three ways a node's slots become objects. Shadow mode 3 yields none, a mixed node is
// split between the two lists at queue 2500, and a static batch yields one object per slot with
// its own sub-mesh index.
TEST_F(RenderObjectListFixture, SlotsSplitByQueueAndShadowsOnlyNodesGiveNothing)
{
    TestRenderer shadowsOnly("shadows", RenderLoopBox(0, 0, 5), {2000, 2000, 3000});
    shadowsOnly.SetShadowCasting(3);
    TestRenderer mixed("mixed", RenderLoopBox(0, 0, 5), {2500, 2501, -1});
    TestRenderer batched("batched", RenderLoopBox(0, 0, 5), {1, 1, 1, 1, 1});
    // The batch starts at sub-mesh 4 and has 3 of them, but the node has 5 slots. Slots 0, 1 and 2
    // take 4, 5 and 6, and slots 3 and 4 stay at the last one, 6.
    batched.SetStaticBatch(4, 3);
    AddNode(shadowsOnly);
    AddNode(mixed);
    AddNode(batched);
    BuildRenderObjectLists(context);

    // Queue 2500 is still opaque and 2501 is the first transparent one, so a single slot of the
    // mixed node lands here.
    ASSERT_EQ(1u, context.transparentObjects.size());
    EXPECT_EQ(1u, context.transparentObjects[0].nodeIndex);
    EXPECT_EQ(2501, context.transparentObjects[0].renderQueue);
    EXPECT_EQ(2u, context.transparentObjects[0].materialSlot);
    // The mixed node's queue 2500 and shader queue (2000 without a shader), then the batched slots.
    ASSERT_EQ(7u, context.opaqueObjects.size());
    EXPECT_EQ(2500, context.opaqueObjects[0].renderQueue);
    EXPECT_EQ(2000, context.opaqueObjects[1].renderQueue);
    const uint16_t subMeshes[] = {4, 5, 6, 6, 6};
    for (int i = 0; i < 5; ++i)
    {
        // The objects keep the order in which nodes were added: two from node 1 come first, so the
        // five of node 2 start at index 2.
        EXPECT_EQ(2u, context.opaqueObjects[2 + i].nodeIndex);
        EXPECT_EQ(subMeshes[i], context.opaqueObjects[2 + i].subMeshIndex) << i;
        // In perspective mode the distance is the negated square, -(5 * 5) = -25, while the view
        // depth is the plain -5.
        EXPECT_EQ(-25.0f, context.opaqueObjects[2 + i].distance);
        EXPECT_EQ(-5.0f, context.opaqueObjects[2 + i].viewDepth);
    }
}

// A render job keeps the camera's context after the camera (and its render loop) is gone, as a scene change
// does while the device thread still holds the job; its last release must not touch the freed loop (ASan).
TEST(RenderLoopContextLifetime, TheLastReleaseAfterTheCamerasLoopIsGoneLeavesTheLoopAlone)
{
    CameraRenderLoop* loop = CameraRenderLoop::Create();
    loop->context = RenderLoopContext::Create(nullptr, nullptr, loop);
    RenderLoopContext* job = loop->context;
    // The second reference stands for the device thread's job and keeps the context alive when the
    // loop drops its own.
    job->AddRef();
    CameraRenderLoop::Destroy(loop);
    // The holder is the context's way back to its loop. Destroying the loop has to clear it, or
    // the last release would follow a pointer to freed memory.
    EXPECT_EQ(nullptr, job->holder);
    RenderLoopContext::Release(&job);
    // Release takes the address of the pointer and clears it, so the caller is not left with a
    // stale one.
    EXPECT_EQ(nullptr, job);

    // The usual order: the render ends (the loop lets its context go) while the job still holds it, then the
    // camera goes, then the job's last release.
    loop = CameraRenderLoop::Create();
    loop->context = RenderLoopContext::Create(nullptr, nullptr, loop);
    job = loop->context;
    job->AddRef();
    // This cuts the link from both sides: the loop forgets its context and the context forgets its
    // holder, though the job's reference still keeps the context alive. Destroying the loop
    // afterwards finds no context to let go.
    loop->ReleaseContext();
    EXPECT_EQ(nullptr, loop->context);
    EXPECT_EQ(nullptr, job->holder);
    CameraRenderLoop::Destroy(loop);
    RenderLoopContext::Release(&job);
}

TEST(RenderLoopDistance, EachSortModeAndFudge)
{
    RenderLoopContext context(kMemTempAlloc);
    // View space looks down -z: the view matrix flips z.
    context.viewMatrix.SetScale(Vector3f(1, 1, -1));
    context.customSortAxis = Vector3f(0, 1, 0);
    struct
    {
        // The fudge is added to the distance before the sign is changed. In perspective mode 3
        // with fudge 1 gives -(4 * 4) = -16; orthographic is linear, -(3 + 1) = -4; on the custom
        // axis the point projects to 2, which gives -(2 + 0.5) = -2.5.
        int32_t mode;
        Vector3f point;
        float fudge;
        float distance;
    } cases[] = {
        {kSortModePerspective, Vector3f(0, 0, 3), 0.0f, -9.0f},
        {kSortModePerspective, Vector3f(0, 0, 3), 1.0f, -16.0f},
        // h = 3 - 5 = -2: minus h squared times its sign.
        {kSortModePerspective, Vector3f(0, 0, 3), -5.0f, 4.0f},
        {kSortModeOrthographic, Vector3f(0, 0, 3), 1.0f, -4.0f},
        {kSortModeCustomAxis, Vector3f(0, 2, 3), 0.5f, -2.5f},
    };
    for (const auto& c : cases)
    {
        context.sortMode = c.mode;
        float distance = 0.0f;
        float viewZ = 0.0f;
        CalculateRenderObjectDistance(context, c.point, distance, viewZ, c.fudge);
        EXPECT_FLOAT_EQ(c.distance, distance) << c.mode << " fudge " << c.fudge;
        // The view depth stays -3 in each case: neither the sort mode nor the fudge may change it.
        EXPECT_FLOAT_EQ(-3.0f, viewZ) << c.mode;
    }
}

// Walks down the comparators' criteria from one pair of objects to the next. Node indices follow
// the AddNode calls: 0 and 1 are the batched renderers, 2 is the plain one and 3 the one with a
// canvas batch order.
TEST_F(RenderObjectListFixture, OpaqueComparatorsOrderBatchedThenLightmapsThenDistance)
{
    TestRenderer batchedA("a", RenderLoopBox(0, 0, 5), {2000});
    TestRenderer batchedB("b", RenderLoopBox(0, 0, 5), {2000});
    TestRenderer plain("c", RenderLoopBox(0, 0, 5), {2000});
    TestRenderer canvas("d", RenderLoopBox(0, 0, 5), {2000});
    // The renderer added first gets the later sub-mesh, 7 against 3, so the sub-mesh order and the
    // node order disagree and the test can tell them apart.
    batchedA.SetStaticBatch(7, 1);
    batchedB.SetStaticBatch(3, 1);
    AddNode(batchedA);
    AddNode(batchedB);
    AddNode(plain);
    AddNode(canvas);
    results.nodes[3].canvasBatchOrder = 9;
    // Distance buckets are off here. The context points into the node queue, so it is made after
    // the last AddNode, and the later write to kindWord is seen through it.
    const RenderObjectSortContext sort{false, results.nodes.GetNodes()};

    // Same material: kind word first, then the first static-batch sub-mesh.
    EXPECT_TRUE(CompareRenderObjectsDeferred(sort, RenderLoopObject(1, -1), RenderLoopObject(0, -100)));
    // Now the kind word decides: node 0 goes first although its sub-mesh 7 comes after node 1's 3.
    results.nodes[0].kindWord = -1;
    EXPECT_TRUE(CompareRenderObjectsDeferred(sort, RenderLoopObject(0, -1), RenderLoopObject(1, -100)));
    // A batched object precedes an unbatched one with equal key, queue and bucket.
    EXPECT_TRUE(CompareRenderObjectsDeferred(sort, RenderLoopObject(1, -100), RenderLoopObject(2, -1)));
    EXPECT_FALSE(CompareRenderObjectsDeferred(sort, RenderLoopObject(2, -1), RenderLoopObject(1, -100)));
    // Unbatched: nearer first; a full tie falls to the canvas batch order in the pre-pass comparator only.
    EXPECT_TRUE(CompareRenderObjectsDeferred(sort, RenderLoopObject(2, -1), RenderLoopObject(3, -100)));
    // At the same distance of -5 the deferred comparator does not put node 3 first, while the
    // pre-pass one does because of its canvas batch order.
    EXPECT_FALSE(CompareRenderObjectsDeferred(sort, RenderLoopObject(3, -5), RenderLoopObject(2, -5)));
    EXPECT_TRUE(CompareRenderObjectsPrePass(sort, RenderLoopObject(3, -5), RenderLoopObject(2, -5)));
    // Sorting key and queue come before everything else.
    RenderObjectData late = RenderLoopObject(1, -1);
    // This object is batched and near, yet an unbatched one at -100 precedes it, because queue
    // 2000 comes before 2001.
    late.renderQueue = 2001;
    EXPECT_TRUE(CompareRenderObjectsDeferred(sort, RenderLoopObject(2, -100), late));
    // Distance buckets: the top byte of the distances only.
    const RenderObjectSortContext buckets{true, results.nodes.GetNodes()};
    // The top byte holds the sign and the upper seven exponent bits, so a bucket spans a factor of
    // four. As floats -4 is 0xC0800000 and -900 is 0xC4610000: buckets C0 and C4, nearer first. A
    // distance of -5, 0xC0A00000, would share the bucket of -4 and leave the choice to other
    // criteria.
    EXPECT_TRUE(CompareRenderObjectsDeferred(buckets, RenderLoopObject(2, -4), RenderLoopObject(3, -900)));
    // Mode 0 follows the device and uses buckets unless the GPU removes hidden surfaces. Mode 1
    // uses them even with such a GPU, and mode 2 goes without them even on a GPU that lacks the
    // feature.
    EXPECT_EQ(true, UseDistanceBuckets(0, false));
    EXPECT_EQ(false, UseDistanceBuckets(0, true));
    EXPECT_EQ(true, UseDistanceBuckets(1, true));
    EXPECT_EQ(false, UseDistanceBuckets(2, false));
}

// Checks the sort by two properties instead of a fixed expected list: no neighbours are out of
// order, and the output holds exactly the input's objects.
TEST_F(RenderObjectListFixture, IntroSortOrdersLargeListsAsTheComparatorSays)
{
    std::vector<std::unique_ptr<TestRenderer>> renderers;
    for (int i = 0; i < 8; ++i)
    {
        renderers.emplace_back(new TestRenderer("r", RenderLoopBox(0, 0, float(i)), {2000}));
        AddNode(*renderers.back());
        // The indices run 0, 1, 2, 0, 1, 2, 0, 1, so some nodes share a lightmap and others
        // differ.
        results.nodes[size_t(i)].lightmapIndex = uint16_t(i % 3);
    }
    // The fixed seed makes a failing list come back on the next run.
    std::mt19937 random(7);
    // Counts 0 and 1 are lists with nothing to compare; for 0 the data pointer handed to the sort
    // may be null.
    for (size_t count : {0u, 1u, 31u, 32u, 1000u})
    {
        std::vector<RenderObjectData> objects;
        for (size_t i = 0; i < count; ++i)
        {
            // The ranges are small on purpose for the check: 8 nodes, 50 distances, 3 queues and 4
            // batch keys make many ties among 1000 objects. The distance is chosen freely and has
            // nothing to do with the node's box.
            RenderObjectData object = RenderLoopObject(random() % 8, -float(random() % 50));
            object.renderQueue = int16_t(2000 + random() % 3);
            object.batchKey = random() % 4;
            objects.push_back(object);
        }
        std::vector<RenderObjectData> sorted = objects;
        const RenderObjectSortContext sort{true, results.nodes.GetNodes()};
        SortRenderObjects(sorted.data(), sorted.size(), sort, true);
        // Asks whether an element should precede its left neighbour. Asking it this way round lets
        // equal neighbours pass, since a strict comparator answers false for them in both
        // directions.
        for (size_t i = 1; i < sorted.size(); ++i)
            ASSERT_FALSE(CompareRenderObjectsPrePass(sort, sorted[i], sorted[i - 1])) << count << " at " << i;
        // These are the fields that vary between the objects, so together they identify one.
        auto key = [](const RenderObjectData& o) {
            return std::tuple(o.nodeIndex, o.distance, o.renderQueue, o.batchKey);
        };
        std::vector<std::tuple<uint32_t, float, int16_t, uint32_t>> a, b;
        for (const RenderObjectData& o : objects)
            a.push_back(key(o));
        for (const RenderObjectData& o : sorted)
            b.push_back(key(o));
        // Equal elements may come out in any order, so both lists are put into one common order
        // before they are compared. Without this check a sort that overwrote one object with a
        // copy of its neighbour could still pass the order test above.
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b) << count;
    }
}

namespace
{
    // A fixed size keeps the camera's view, with its aspect of 200 / 100 = 2, independent of the
    // machine that runs the tests.
    class RenderLoopTestScreen : public ScreenManager
    {
    public:
        int32_t GetWidth() override { return 200; }
        int32_t GetHeight() override { return 100; }
    };

    // Tests add renderers, adjust them, join them to the global scene and then render. The scene,
    // screen manager and draw log outlive a test, so set-up and tear-down must leave them ready
    // for the next one.
    struct RenderLoopCameraFixture : ::testing::Test
    {
        void SetUp() override
        {
            // Has to come first: the shader and the game objects made later need the object model
            // running.
            ObjectModelTests::EnsureObjectModelStarted();
            // Kept for TearDown, because the installed screen is a member and dies with the
            // fixture.
            previousScreen = InstalledScreenManager();
            SetScreenManager(&screen);
            // The log is shared by the whole test program and may still hold names from an earlier
            // test.
            DrawLog().clear();
            ShaderFixtureWriter writer("Lab/Render Loop Objects", 5);
            writer.Variant(writer.Pass(writer.SubShader(), "Main"), "#version 300 es\nvoid main(){}\n");
            shader = writer.CreateShader();
        }
        void TearDown() override
        {
            // Destroying the renderers takes them out of the scene and releases their material
            // data. That must happen before the shader is destroyed, since the data points to it.
            renderers.clear();
            GetRendererScene().NotifyInvisibleAndApply();
            for (GameObject* go : made)
                DestroyObjectHighLevel(go);
            Object::DestroyObject(shader);
            SetScreenManager(previousScreen);
        }
        // The camera belongs to the game object kept in made. A test that destroys the object
        // itself must also take it out of that list, or TearDown destroys it a second time.
        Camera& MakeCamera()
        {
            GameObject& go = CreateGameObject("Render Loop Camera", "Transform", "Camera", nullptr);
            made.push_back(&go);
            return *go.QueryComponent<Camera>();
        }
        // Does not join the scene, so that a test can still change what Join copies. The returned
        // reference stays good when more renderers are added, because the vector moves its
        // pointers and not the renderers.
        TestRenderer& Add(const char* name, const AABB& bounds, std::vector<int32_t> queues)
        {
            renderers.emplace_back(new TestRenderer(name, bounds, std::move(queues)));
            // The slots' material data draws with a one-pass shader, as a material's would.
            renderers.back()->material->shader = shader;
            return *renderers.back();
        }

        RenderLoopTestScreen screen;
        ScreenManager* previousScreen = nullptr;
        std::vector<GameObject*> made;
        std::vector<std::unique_ptr<TestRenderer>> renderers;
        Shader* shader = nullptr;
    };
}

// Nine renderers are added and seven are expected to draw; the one behind the camera and the
// shadows-only one must not appear.
TEST_F(RenderLoopCameraFixture, MixedSceneDrawsOpaqueFrontToBackThenTransparentBackToFront)
{
    ScopedRecordingGfxDevice device;
    Camera& camera = MakeCamera();
    Add("opaque far", RenderLoopBox(0, 0, 20), {2000});
    Add("opaque near", RenderLoopBox(0, 0, 5), {2000});
    // The farthest of the queue 2000 renderers gets the sorting key that comes first, so that the
    // key has to win over distance.
    Add("opaque far, earlier sorting layer", RenderLoopBox(0, 0, 30), {2000}).SetSorting(0x7FFF8000u);
    Add("transparent near", RenderLoopBox(0, 0, 5), {3000});
    Add("transparent far", RenderLoopBox(0, 0, 20), {3000});
    Add("alpha-test queue 2450", RenderLoopBox(0, 0, 50), {2450});
    Add("queue 2501 near", RenderLoopBox(1, 0, 6), {2501});
    Add("behind the camera", RenderLoopBox(0, 0, -10), {2000});
    Add("shadows only", RenderLoopBox(0, 0, 8), {2000}).SetShadowCasting(3);
    // Joining comes after the setters above, because Join copies the shadow mode into the scene's
    // node.
    for (auto& renderer : renderers)
        renderer->Join(GetRendererScene());

    GetRenderManager().RenderCameras(0);
    // Opaque: the sorting key puts the box at 30 first, then distance orders 5 before 20, and
    // queue 2450 follows queue 2000. Transparent: queue 2501 at distance 6 precedes queue 3000
    // although it is nearer than the box at 20, and within queue 3000 the far box comes first.
    const std::vector<std::string> expected = {"opaque far, earlier sorting layer", "opaque near", "opaque far",
        "alpha-test queue 2450", "queue 2501 near", "transparent far", "transparent near"};
    EXPECT_EQ(expected, DrawLog());
    EXPECT_EQ(1u, device->CountOf("Clear"));
    // The scene is unlocked once the camera's results are gone.
    EXPECT_FALSE(GetRendererScene().IsLocked());
    // Index 0 is the far opaque renderer, told once that it became visible; index 7 is the one
    // behind the camera, never told.
    EXPECT_EQ(1, renderers[0]->visibleCalls);
    EXPECT_EQ(0, renderers[7]->visibleCalls);
    (void)camera;
}

// The camera's opaque sort mode and the device's hidden-surface removal decide whether distance
// comes before the pass state: a near object with the later state draws first only with distance buckets.
TEST_F(RenderLoopCameraFixture, TheCamerasOpaqueSortModeDecidesTheDistanceBuckets)
{
    ScopedRecordingGfxDevice device;
    Camera& camera = MakeCamera();
    // Distance and state disagree: the far object has the lower state key. Their negated squares,
    // -2500 and -25, have the top bytes C5 and C1, so with buckets on they fall into different
    // ones and the near object wins.
    Add("far, earlier state", RenderLoopBox(0, 0, 50), {2000}).material->passStateKey = 1;
    Add("near, later state", RenderLoopBox(0, 0, 5), {2000}).material->passStateKey = 2;
    for (auto& renderer : renderers)
        renderer->Join(GetRendererScene());
    const std::vector<std::string> byDistance = {"near, later state", "far, earlier state"};
    const std::vector<std::string> byState = {"far, earlier state", "near, later state"};
    const struct
    {
        int32_t mode;
        bool hiddenSurfaceRemoval;
        // A reference to one of the two lists above, which live until the end of the test.
        const std::vector<std::string>& order;
    } cases[] = {{0, false, byDistance}, {0, true, byState}, {1, true, byDistance}, {2, false, byState}};
    GraphicsCaps& caps = GetGraphicsCaps();
    // The caps are global, so the old value is put back after the loop. The checks in the loop do
    // not return early, so the line that restores it is reached after a failed case too.
    const bool previous = caps.hasHiddenSurfaceRemovalGPU;
    for (const auto& c : cases)
    {
        // Names the case in a failure message as two digits: mode 1 with hidden-surface removal
        // prints 11.
        SCOPED_TRACE(c.mode * 10 + int(c.hiddenSurfaceRemoval));
        camera.SetOpaqueSortMode(c.mode);
        caps.hasHiddenSurfaceRemovalGPU = c.hiddenSurfaceRemoval;
        // The same scene is rendered once per case, so the names from the case before have to go.
        DrawLog().clear();
        GetRenderManager().RenderCameras(0);
        EXPECT_EQ(c.order, DrawLog());
    }
    caps.hasHiddenSurfaceRemovalGPU = previous;
}

// The two members are placed nearer and farther than the loose renderers, at 2 and 40, so sorting
// them by their own distances would pull the group apart.
TEST_F(RenderLoopCameraFixture, ASortingGroupDrawsItsRenderersAsOneUnitAtItsPlace)
{
    // Remembers whether a manager was already there, so the end of the test destroys only one that
    // the test brought in itself.
    const bool createdManager = SortingGroupManager::Get() == nullptr;
    SortingGroupManager::Create();
    ScopedRecordingGfxDevice device;
    MakeCamera();
    GameObject& groupObject = CreateGameObject("Group", "Transform", "SortingGroup", nullptr);
    made.push_back(&groupObject);
    groupObject.QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, 10));
    const uint32_t group = groupObject.QueryComponent<SortingGroup>()->GetIndex();
    // Runs after the group has been moved to z = 10 and before the first render that has to sort
    // by that place.
    SortingGroupManager::Get()->Update();

    // Transparent objects go back to front; the group's members sort at the group's distance (10),
    // in their order within the group, whatever their own distances.
    Add("loose far", RenderLoopBox(0, 0, 20), {3000});
    Add("loose near", RenderLoopBox(0, 0, 5), {3000});
    TestRenderer& first = Add("group first", RenderLoopBox(0, 0, 2), {3000});
    TestRenderer& second = Add("group second", RenderLoopBox(0, 0, 40), {3000});
    first.SetSortingGroupID(0, group);
    first.SetSortingGroupOrder(0, 0);
    second.SetSortingGroupID(0, group);
    second.SetSortingGroupOrder(0, 1);
    for (auto& renderer : renderers)
        renderer->Join(GetRendererScene());

    GetRenderManager().RenderCameras(0);
    // Back to front by 20, 10 and 5, with the two members at 10 ordered 0 then 1. Their own
    // distances would give second, loose far, loose near, first instead.
    const std::vector<std::string> expected = {"loose far", "group first", "group second", "loose near"};
    EXPECT_EQ(expected, DrawLog());
    EXPECT_EQ(1u, device->CountOf("Clear"));
    if (createdManager)
    {
        // The manager goes last: first the renderers that carry the group's index, then the group
        // object itself.
        renderers.clear();
        DestroyObjectHighLevel(&groupObject);
        // The group was the last object added to made, so this removes it and TearDown does not
        // destroy it again.
        made.pop_back();
        SortingGroupManager::Destroy();
    }
}

namespace
{
    // Time moves only when the test changes this value. It lives outside the test because the
    // manager takes a plain function, which cannot capture a local.
    double s_RenderLoopLODTime = 100.0;
    double RenderLoopLODClock()
    {
        return s_RenderLoopLODTime;
    }
}

// Moves one camera toward and away from a group at z = 10 and compares which renderers draw. The
// third renderer has no level fields set by the test and has to draw at each camera position.
TEST_F(RenderLoopCameraFixture, RenderersOfALODGroupDrawOnlyAtTheLevelTheCameraSelects)
{
    ScopedRecordingGfxDevice device;
    Camera& camera = MakeCamera();
    Transform& cameraTransform = *camera.GetGameObjectPtr()->QueryComponent<Transform>();
    // Heights 0.5 and 0.1 of size 1 at z = 10: thresholds 2 and 10 against 2 tan(30 deg) x distance.
    LODGroupManager::GroupDesc group;
    for (float h : {0.5f, 0.1f})
        group.levels.push_back(LODGroupManager::Level{h, 0.0f, dynamic_array<int32_t>(kMemTempAlloc)});
    LODGroupManager& manager = GetLODGroupManager();
    manager.SetClock(&RenderLoopLODClock);
    const uint32_t index = manager.AddGroup(group, Vector3f(0, 0, 10), 1.0f);
    TestRenderer& fine = Add("fine", RenderLoopBox(0, 0, 10), {2000});
    TestRenderer& coarse = Add("coarse", RenderLoopBox(0, 0, 10), {2000});
    Add("outside the group", RenderLoopBox(0, 0, 10), {2000});
    for (auto& renderer : renderers)
        renderer->Join(GetRendererScene());
    // The handle exists only after Join, so the level fields are written to the scene's node here.
    // The mask has one bit per level: 1 is the first level and 2 the second.
    GetRendererScene().GetNode(fine.GetSceneHandle()).lodIndex = index;
    GetRendererScene().GetNode(fine.GetSceneHandle()).lodMask = 1;
    GetRendererScene().GetNode(coarse.GetSceneHandle()).lodIndex = index;
    GetRendererScene().GetNode(coarse.GetSceneHandle()).lodMask = 2;

    const struct
    {
        // With 2 tan(30 deg) about 1.155, the camera at 9.5 is 0.5 away and gives 0.58, below 2:
        // the fine level. At 7 the distance 3 gives 3.46, between 2 and 10: the coarse level. At 0
        // the distance 10 gives 11.55, above 10: neither level.
        float cameraZ;
        std::vector<std::string> drawn;
    } cases[] = {
        {9.5f, {"fine", "outside the group"}},
        {7.0f, {"coarse", "outside the group"}},
        {0.0f, {"outside the group"}},
    };
    for (const auto& c : cases)
    {
        cameraTransform.SetPosition(Vector3f(0, 0, c.cameraZ));
        s_RenderLoopLODTime += 0.1;
        DrawLog().clear();
        GetRenderManager().RenderCameras(0);
        std::vector<std::string> drawn = DrawLog();
        // The boxes are in the same place, so their draw order is not the point; sorting the copy
        // compares only which names were drawn.
        std::sort(drawn.begin(), drawn.end());
        EXPECT_EQ(c.drawn, drawn) << c.cameraZ;
    }
    // A destroyed camera's selection goes with it.
    EXPECT_EQ(1u, manager.GetCameraCount());
    DestroyObjectHighLevel(camera.GetGameObjectPtr());
    // The camera's object was the only entry, and it is already destroyed.
    made.clear();
    EXPECT_EQ(0u, manager.GetCameraCount());
    // The manager is global and outlives the test, so the group is removed and the clock is set
    // back to the engine's time.
    manager.RemoveGroup(index);
    manager.SetClock(&GetTimeSinceStartup);
}

namespace
{
    // Writes into the draw log, so marker events and draws form one sequence that shows which draw
    // fell inside which marker. An event type other than begin is logged as an end.
    void LogMarkerEvent(const ProfilerMarker* marker, uint16_t eventType, uint16_t, const void*, void*)
    {
        DrawLog().push_back(
            std::string(eventType == kProfilerMarkerEventBegin ? "begin " : "end ") + marker->GetName());
    }

    // Returns the first marker with the name, or null when there is none.
    ProfilerMarker* FindStaticMarker(const char* name)
    {
        for (ProfilerMarker* m = ProfilerMarker::GetStaticListHead(); m != nullptr; m = m->GetNextStatic())
            if (std::string(m->GetName()) == name)
                return m;
        return nullptr;
    }
}

TEST_F(RenderLoopCameraFixture, OpaqueAndTransparentGeometryDrawInsideTheirMarkers)
{
    ScopedRecordingGfxDevice device;
    MakeCamera();
    Add("opaque", RenderLoopBox(0, 0, 5), {2000});
    Add("transparent", RenderLoopBox(0, 0, 5), {3000});
    for (auto& renderer : renderers)
        renderer->Join(GetRendererScene());
    std::vector<ProfilerMarker*> markers;
    for (const char* name : {"Render.OpaqueGeometry", "Render.MotionVectors", "Render.TransparentGeometry"})
    {
        markers.push_back(FindStaticMarker(name));
        // Checked before a callback is linked in, so leaving the test here leaves no marker
        // pointing to a local node.
        ASSERT_NE(nullptr, markers.back()) << name;
    }
    // Sized once and not resized afterwards, because the markers' callback lists hold the
    // addresses of these elements.
    std::vector<ProfilerMarkerCallbackNode> nodes(markers.size(), {&LogMarkerEvent, nullptr, nullptr});
    for (size_t i = 0; i < markers.size(); ++i)
    {
        // Links the node in front of the callbacks already there, which go on being called. The
        // next pointer is set before the head, since it has to keep the old head.
        nodes[i].next = *markers[i]->GetCallbackListHead();
        *markers[i]->GetCallbackListHead() = &nodes[i];
    }
    GetRenderManager().RenderCameras(0);
    // Puts the old heads back while the nodes still exist; they are locals, and a later marker
    // event would otherwise call through freed memory.
    for (size_t i = 0; i < markers.size(); ++i)
        *markers[i]->GetCallbackListHead() = nodes[i].next;
    // The motion vector marker opens and closes with no draw between, as neither renderer draws
    // there.
    const std::vector<std::string> expected = {"begin Render.OpaqueGeometry", "opaque", "end Render.OpaqueGeometry",
        "begin Render.MotionVectors", "end Render.MotionVectors", "begin Render.TransparentGeometry", "transparent",
        "end Render.TransparentGeometry"};
    EXPECT_EQ(expected, DrawLog());
}

namespace
{
    // A forward loop that leaves the device drawing wireframes.
    void DrawInWireframe(RenderLoopContext& context, dynamic_array<RenderObjectData>& objects, bool, bool, bool,
        int32_t)
    {
        GetGfxDevice().SetWireframe(true);
        DrawRenderObjectsInOrder(context, objects);
    }
}

// Uses a forward loop that turns wireframe on and does not turn it off, so the old mode can only
// come back from the code around it.
TEST_F(RenderLoopCameraFixture, TheFillModeAPassLeavesIsUndoneWhenTheCameraIsDone)
{
    ScopedRecordingGfxDevice device;
    MakeCamera();
    Add("opaque", RenderLoopBox(0, 0, 5), {2000});
    for (auto& renderer : renderers)
        renderer->Join(GetRendererScene());
    const ForwardRenderLoopFunction saved = SetForwardRenderLoopFunction(&DrawInWireframe);
    // Starting with false shows that the loop's change is undone. Starting with true shows that
    // the earlier mode is brought back and not simply switched off.
    for (const bool before : {false, true})
    {
        SCOPED_TRACE(before);
        device->SetWireframe(before);
        GetRenderManager().RenderCameras(0);
        EXPECT_EQ(before, device->GetWireframe());
    }
    SetForwardRenderLoopFunction(saved);
    // One object in two renders: the replacement loop did run and draw both times.
    EXPECT_EQ(2u, DrawLog().size());
}

// Without the forward loop installed the camera's objects are drawn in order, and its clear is made
// by the render loop in the forward loop's place.
TEST_F(RenderLoopCameraFixture, WithoutTheForwardLoopTheCameraStillClearsOnce)
{
    ScopedRecordingGfxDevice device;
    MakeCamera();
    Add("opaque", RenderLoopBox(0, 0, 5), {2000});
    for (auto& renderer : renderers)
        renderer->Join(GetRendererScene());
    // The setter returns the function that was installed, which goes back right after the render
    // so that later tests have their forward loop.
    const ForwardRenderLoopFunction saved = SetForwardRenderLoopFunction(nullptr);
    GetRenderManager().RenderCameras(0);
    SetForwardRenderLoopFunction(saved);
    EXPECT_EQ(std::vector<std::string>{"opaque"}, DrawLog());
    EXPECT_EQ(1u, device->CountOf("Clear"));
}

namespace
{
    // The camera's forward events, logged among the device's profile events.
    void LogForwardEvent(Camera&, int event, ShaderPassContext&)
    {
        // Other camera events are left out. The cast holds only while a ProfileEventTestDevice is
        // the current device, so a test installs the device before this executor.
        if (event == kCameraEventBeforeForwardOpaque || event == kCameraEventAfterForwardOpaque ||
            event == kCameraEventBeforeForwardAlpha || event == kCameraEventAfterForwardAlpha)
            static_cast<ProfileEventTestDevice&>(GetGfxDevice()).events.push_back("event " + std::to_string(event));
    }
}

// The forward loop's render steps and their jobs are profile scopes on the device as well, and the
// loop fires the camera's forward events inside its render step, around its jobs (after its shadow
// maps).
TEST_F(RenderLoopCameraFixture, TheForwardLoopsStepsAndJobsAreMarkedOnTheDeviceAroundTheirEvents)
{
    // The device is made on the heap and handed to the globals. DestroyGfxDevice ends it, so its
    // events are read before that call.
    ProfileEventTestDevice* device = LUDEX_NEW(ProfileEventTestDevice, kMemGfxDevice)();
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    MakeCamera();
    Add("opaque", RenderLoopBox(0, 0, 5), {2000});
    Add("transparent", RenderLoopBox(0, 0, 5), {3000});
    for (auto& renderer : renderers)
        renderer->Join(GetRendererScene());
    Camera::SetRenderEventExecutor(&LogForwardEvent);
    GetRenderManager().RenderCameras(0);
    // The executor is global. It is removed right after the render, before a later test can run it
    // with another kind of device.
    Camera::SetRenderEventExecutor(nullptr);
    std::vector<std::string> forward;
    // Keeps the forward loop's scopes and the lines written by LogForwardEvent, in their order,
    // and drops the device's other scopes.
    for (const std::string& event : device->events)
        if (event.find("RenderForward") != std::string::npos || event.find("event") == 0)
            forward.push_back(event);
    // The nesting matters as much as the order: events 10 and 11 stand inside the opaque render
    // step, one on each side of its job, and 16 and 17 do the same for the alpha step.
    const std::vector<std::string> expected = {"begin RenderForwardOpaque.Render", "event 10",
        "begin RenderForward.RenderLoopJob", "end RenderForward.RenderLoopJob", "event 11",
        "end RenderForwardOpaque.Render", "begin RenderForwardAlpha.Render", "event 16",
        "begin RenderForward.RenderLoopJob", "end RenderForward.RenderLoopJob", "event 17",
        "end RenderForwardAlpha.Render"};
    EXPECT_EQ(expected, forward);
    EXPECT_EQ((std::vector<std::string>{"opaque", "transparent"}), DrawLog());
    DestroyGfxDevice();
}

// The motion-vector render step and its jobs are profile scopes on the device as well.
TEST(MotionVectorJobs, TheRenderStepAndItsJobsAreMarkedOnTheDevice)
{
    // This test has no fixture, so it starts the object model itself.
    ObjectModelTests::EnsureObjectModelStarted();
    ProfileEventTestDevice* device = LUDEX_NEW(ProfileEventTestDevice, kMemGfxDevice)();
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    {
        // The inner block ends the results and the context before the device is destroyed.
        CullResults results;
        RenderLoopContext context(kMemTempAlloc);
        context.cullResults = &results;
        MotionVectorRenderLoop* loop = LUDEX_NEW(MotionVectorRenderLoop, kMemTempJobAlloc)(kMemTempJobAlloc);
        loop->context = &context;
        ShaderPassContext pass;
        // No entries: still one job.
        MotionVectorRenderLoop::ScheduleRenderJobs(*loop, pass);
        // The context lives on the stack and is not the loop's to release, so it is detached
        // before the loop goes.
        loop->context = nullptr;
        loop->Release();
    }
    // The job's scope lies inside that of the render step, and it appears once even though the
    // list is empty.
    const std::vector<std::string> expected = {"begin MotionVector.Render", "begin MotionVector.RenderJob",
        "end MotionVector.RenderJob", "end MotionVector.Render"};
    EXPECT_EQ(expected, device->events);
    DestroyGfxDevice();
}

// Each marker name of the render loops is one static marker: a profiler listening to the name sees
// the marker the loop opens.
TEST(RenderLoopMarkers, EachNameIsOneStaticMarker)
{
    for (const char* name : {"RenderDeferred.CopyDepth", "RenderPrePass.Light", "RenderForwardOpaque.Prepare",
             "RenderForwardOpaque.Sort", "RenderForwardOpaque.CollectShadows", "RenderForwardOpaque.Render",
             "RenderForwardAlpha.Prepare", "RenderForwardAlpha.Sort", "RenderForwardAlpha.Render",
             "RenderForward.RenderLoopJob", "RenderForward.AssignProjectorQueuesJob",
             "RenderForward.PrepareRenderNodes", "MotionVector.Sort", "MotionVector.Render", "MotionVector.RenderJob",
             "DepthPass.Job", "DepthPass.Sort", "ReplacementPass.Job", "ReplacementPass.Sort"})
    {
        // Goes through the whole list without stopping at the first match, so 0 reveals a missing
        // marker and 2 a duplicate. With duplicates, a listener on the marker that
        // FindStaticMarker returns could miss the events of the other.
        int count = 0;
        for (ProfilerMarker* m = ProfilerMarker::GetStaticListHead(); m != nullptr; m = m->GetNextStatic())
            count += std::string(m->GetName()) == name ? 1 : 0;
        EXPECT_EQ(1, count) << name;
    }
}
