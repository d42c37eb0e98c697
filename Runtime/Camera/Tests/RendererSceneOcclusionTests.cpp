// The renderer scene's static prefix over the occlusion module's data: the scenes' static renderers
// laid out at their static indices, empty slots for the missing ones, removals that keep the slot,
// visibility notifications of both parts, and culling through the occlusion system: of the static
// part, of dynamic renderers and of culling-group spheres.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/Occlusion/Public/OcclusionModule.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Camera/OcclusionCullingSettings.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/InstalledGlobals.h"

namespace
{
    // A fixed 200 by 200 screen keeps camera culling independent of the machine's display. The
    // fixture installs it in SetUp and puts the previous one back in TearDown.
    class OcclusionTestScreen : public ScreenManager
    {
    public:
        int32_t GetWidth() override { return 200; }
        int32_t GetHeight() override { return 200; }
    };

    // Describes the run of static indices one scene owns: Entry(1, 2, 3) covers 2, 3 and 4. Just
    // the first identifier byte is set and the rest are zero, which is the pattern AddScene gives
    // its scenes, so the two match by that byte.
    OcclusionSceneEntry Entry(uint8_t scene, int32_t offset, int32_t size)
    {
        OcclusionSceneEntry entry{offset, size, 0, {}};
        entry.sceneGUID[0] = scene;
        return entry;
    }

    // Builds scenes, renderers and occlusion data around the shared renderer scene. Whatever a
    // test makes through the helpers is recorded in the vectors below, so TearDown can undo it
    // before the next test uses the same globals.
    struct RendererSceneOcclusionFixture : ::testing::Test
    {
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            ASSERT_TRUE(GetOcclusionModule().IsRegistered());
            // The record is copied before the context is initialized anew; TearDown writes the
            // copy back, which also drops the settings a test installed.
            savedContext = GetManagerContextRecord();
            InitializeManagerContext();
            previousScreen = InstalledScreenManager();
            SetScreenManager(&screen);
            const Vector3f corners[3] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0.5f, 0}};
            const uint32_t triangle[3] = {0, 1, 2};
            mesh = ObjectModelTests::NewTestObject<Mesh>();
            mesh->SetVertices(corners, 3);
            mesh->SetIndices(triangle, 3, 0, Mesh::kTopologyTriangles, 0, 0);
            // Bounds come from the vertices, so this follows SetVertices. The triangle spans -0.5
            // to 0.5 in x and y and is flat in z.
            mesh->RecalculateBounds();
        }
        void TearDown() override
        {
            // Objects go first, then the scenes, then the occlusion data that the scenes' settings
            // name by identifier.
            for (GameObject* go : made)
                DestroyObjectHighLevel(go);
            RuntimeSceneManager& manager = GetRuntimeSceneManager();
            manager.AbortLoadingScenes();
            manager.UnloadAllForReplace();
            for (int32_t id : data)
                GetOcclusionModule().DestroyData(id);
            GetManagerContextRecord() = savedContext;
            // No static prefix is left for the next test.
            scene.SetOcclusionDirty();
            scene.ApplyPendingChangesAndRebuild();
            // The mesh outlives the renderers, whose mesh filters refer to it by instance ID.
            Object::DestroyObject(mesh);
            SetScreenManager(previousScreen);
        }

        // The game object owns the returned renderer, so the reference holds until TearDown or an
        // explicit destroy. Setting the position does not by itself bring the scene's bounds up to
        // date; tests call UpdateSceneForRendering or cull through a camera.
        Renderer& AddMesh(const char* name, const Vector3f& position)
        {
            GameObject& go = CreateGameObject(name, "Transform", "MeshFilter", "MeshRenderer", nullptr);
            made.push_back(&go);
            go.QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
            go.QueryComponent<Transform>()->SetLocalPosition(position);
            return *go.QueryComponent<Renderer>();
        }
        // The description points into the caller's vectors, which are often temporaries, so it is
        // good for this call only. An identifier of 0 means that no data was made.
        int32_t MakeData(const std::vector<OcclusionSceneEntry>& entries, const std::vector<OcclusionViewCell>& cells)
        {
            OcclusionDataDescription description;
            description.scenes = entries.data();
            description.sceneCount = int32_t(entries.size());
            description.cells = cells.data();
            description.cellCount = int32_t(cells.size());
            const int32_t id = GetOcclusionModule().CreateData(description);
            data.push_back(id);
            return id;
        }
        // A loaded scene with that identifier whose settings use the data and list the renderers.
        OcclusionCullingSettings& AddScene(uint8_t guidByte, int32_t dataID, const std::vector<int32_t>& staticIDs,
            LudexScene::LoadingState state = LudexScene::kLoaded)
        {
            // The other 15 bytes become zero, as in Entry; a different filling here would leave
            // the scene without its entry.
            uint8_t guid[16] = {guidByte};
            OcclusionCullingSettings* settings = ObjectModelTests::NewTestObject<OcclusionCullingSettings>();
            settings->SetOcclusionDataID(dataID);
            settings->SetStaticRenderers(staticIDs.data(), staticIDs.size());
            // The settings are filled in before they enter the queue, and the queue is how
            // SetupLevelManagers gets them as this scene's settings.
            AwakeFromLoadQueue queue(kMemTempAlloc);
            queue.Add(*settings);
            const std::string path = "Assets/Occlusion" + std::to_string(guidByte) + ".scene";
            LudexScene* loaded = GetRuntimeSceneManager().CreateScene(kMemSceneLoad, path.c_str(), core::string(), guid,
                -1, 0);
            loaded->SetupLevelManagers(queue);
            // A state other than kLoaded lets a test hold the scene back from the static layout
            // and release it later through the scenes vector.
            loaded->SetLoadingState(state);
            scenes.push_back(loaded);
            return *settings;
        }

        // Five renderers a to e, e disabled, and a dead one; scene 2 lists e and d from static
        // index 0, scene 1 c, the dead one and a from index 2, scene 3 (no entry in the data) b.
        void BuildSample()
        {
            for (const char* name : {"a", "b", "c", "d", "e"})
                renderers.push_back(&AddMesh(name, Vector3f(0, 0, 5)));
            // Disabled after creation, e still has an instance ID that scene 2 can list, but it
            // has no place in the scene to be moved into a slot.
            renderers[4]->SetEnabled(false);
            // The ID is read before the object is destroyed, so scene 1 lists an ID with no object
            // behind it. This object stays out of made, as TearDown would otherwise destroy it a
            // second time.
            GameObject& dead = CreateGameObject("dead", "Transform", "MeshFilter", "MeshRenderer", nullptr);
            const int32_t deadID = dead.QueryComponent<Renderer>()->GetInstanceID();
            DestroyObjectHighLevel(&dead);
            // Scene 1 owns indices 2 to 4 and scene 2 owns 0 and 1. With the lists below, the
            // slots come out as 0 e (empty), 1 d, 2 c, 3 dead (empty), 4 a. There are no cells, so
            // the data hides nothing.
            const int32_t id = MakeData({Entry(1, 2, 3), Entry(2, 0, 2)}, {});
            ASSERT_NE(0, id);
            OcclusionCullingSettings& one = AddScene(1, id, {ID(2), deadID, ID(0)});
            AddScene(2, id, {ID(4), ID(3)});
            AddScene(3, id, {ID(1)});
            SetManagerInContext(kOcclusionCullingSettings, &one);
            // Bounds written before the rebuild move with their nodes.
            UpdateSceneForRendering();
            // The rebuild moves c from its place in creation order to slot 2, and its bounds must
            // follow it there.
            scene.ApplyPendingChangesAndRebuild();
        }
        // The index is the creation order in BuildSample: 0 is a, 4 is e.
        int32_t ID(size_t i) const { return renderers[i]->GetInstanceID(); }
        // Checks that each node's renderer holds that node's index as its handle. Empty static
        // slots have no renderer and are passed over.
        void ExpectHandlesConsistent()
        {
            for (int32_t i = 0; i < scene.GetCount(); ++i)
            {
                if (BaseRenderer* r = scene.GetNode(i).renderer)
                {
                    EXPECT_EQ(i, r->GetSceneHandle()) << i;
                }
            }
        }

        // This is the process-wide scene, not one of the fixture's own, so a static part left
        // behind would reach later tests.
        RendererScene& scene = GetRendererScene();
        ManagerContext savedContext{};
        OcclusionTestScreen screen;
        ScreenManager* previousScreen = nullptr;
        Mesh* mesh = nullptr;
        std::vector<GameObject*> made;
        std::vector<Renderer*> renderers;
        std::vector<int32_t> data;
        std::vector<LudexScene*> scenes;
    };
}

TEST_F(RendererSceneOcclusionFixture, RebuildPutsEveryStaticRendererAtItsIndexAndFillsTheGaps)
{
    BuildSample();
    // A failed ASSERT inside BuildSample returns from that helper alone, so the test has to stop
    // itself here.
    ASSERT_FALSE(HasFailure());
    // Two slots from scene 2 and three from scene 1, counted with the empty ones.
    ASSERT_EQ(5, scene.GetStaticCount());
    EXPECT_NE(nullptr, scene.GetOcclusionData());
    EXPECT_NE(nullptr, scene.GetOcclusionQueryData());
    // Index: the renderer there, or none (the disabled e at 0, the dead one at 3).
    const BaseRenderer* expected[5] = {nullptr, renderers[3], renderers[2], nullptr, renderers[0]};
    for (int32_t i = 0; i < 5; ++i)
    {
        const SceneNode& node = scene.GetNode(i);
        EXPECT_EQ(expected[i], node.renderer) << i;
        // Empty slots carry their static index too, which keeps position and index equal
        // throughout the static part.
        EXPECT_EQ(i, node.staticIndex) << i;
        if (expected[i] == nullptr)
        {
            EXPECT_EQ(0, node.layer) << i;
            EXPECT_EQ(GetInvalidRendererBounds(), scene.GetBounds(i)) << i;
        }
    }
    // b's scene has no entry: b stays dynamic.
    EXPECT_GE(renderers[1]->GetSceneHandle(), 5);
    // A static index of -1 marks a node of the dynamic part.
    EXPECT_EQ(-1, scene.GetNode(renderers[1]->GetSceneHandle()).staticIndex);
    ExpectHandlesConsistent();
    EXPECT_EQ(Vector3f(0, 0, 5), scene.GetBounds(2).GetCenter()) << "bounds move with their node";

    // Nothing changed: no rebuild. Destroyed data goes out of use at the next one.
    EXPECT_FALSE(scene.IsOcclusionDirty());
    // The lookup fails as soon as the data is gone, but the nodes keep their layout until the next
    // rebuild.
    GetOcclusionModule().DestroyData(data.back());
    EXPECT_EQ(nullptr, scene.GetOcclusionData());
    // Taken while slots 0 and 3 are still empty nodes; dropping the static part removes those two,
    // hence count - 2.
    const int32_t count = scene.GetCount();
    scene.ApplyPendingChangesAndRebuild();
    EXPECT_EQ(0, scene.GetStaticCount());
    EXPECT_EQ(count - 2, scene.GetCount()) << "the empty slots go";
    for (int32_t i = 0; i < scene.GetCount(); ++i)
    {
        EXPECT_NE(nullptr, scene.GetNode(i).renderer) << i;
        EXPECT_EQ(-1, scene.GetNode(i).staticIndex) << i;
    }
    ExpectHandlesConsistent();
}

TEST_F(RendererSceneOcclusionFixture, RemovedStaticRendererLeavesItsSlotUntilTheNextRebuild)
{
    BuildSample();
    ASSERT_FALSE(HasFailure());
    // The empty slots are part of this count, so it is also the index the next added renderer
    // gets.
    const int32_t count = scene.GetCount();
    Renderer& c = *renderers[2];
    c.SetEnabled(false);
    EXPECT_EQ(-1, c.GetSceneHandle());
    // Filling the hole with the last node, as is done for dynamic nodes, would put a renderer at a
    // static index that belongs to another.
    EXPECT_EQ(count, scene.GetCount());
    EXPECT_EQ(nullptr, scene.GetNode(2).renderer);
    EXPECT_EQ(2, scene.GetNode(2).staticIndex);
    // Back again it joins the dynamic part; the rebuild gives it its slot back.
    c.SetEnabled(true);
    // Slot 2 stays empty, so c is appended: its handle is the old count, and the scene is one node
    // longer until the rebuild.
    EXPECT_EQ(count, c.GetSceneHandle());
    scene.SetOcclusionDirty();
    scene.ApplyPendingChangesAndRebuild();
    // The extra node at the end is gone again, because c moved back into slot 2 instead of being
    // added twice.
    EXPECT_EQ(count, scene.GetCount());
    EXPECT_EQ(2, c.GetSceneHandle());
    ExpectHandlesConsistent();

    // A static renderer removed while the scene is locked keeps its slot too.
    scene.SetLocked(true);
    c.SetEnabled(false);
    scene.SetLocked(false);
    scene.ApplyPendingChanges();
    // The removal put off by the lock empties the slot in place when it is applied, just as the
    // direct one did.
    EXPECT_EQ(count, scene.GetCount());
    EXPECT_EQ(nullptr, scene.GetNode(2).renderer);
    ExpectHandlesConsistent();
}

TEST_F(RendererSceneOcclusionFixture, VisibleListsReachTheStaticAndTheDynamicRenderers)
{
    BuildSample();
    ASSERT_FALSE(HasFailure());
    Renderer& a = *renderers[0];
    Renderer& b = *renderers[1];
    Renderer& c = *renderers[2];
    Renderer& d = *renderers[3];
    // Static indices 2 (c) and 3 (an empty slot); b counted from the first dynamic node.
    const int32_t visibleStatic[2] = {2, 3};
    // Dynamic indices start at 0 behind the static part, so with 5 static slots a handle of 5
    // becomes 0.
    const int32_t visibleDynamic[1] = {b.GetSceneHandle() - scene.GetStaticCount()};
    scene.NotifyVisible(visibleStatic, 2, visibleDynamic, 1);
    EXPECT_TRUE(c.IsVisibleInScene());
    EXPECT_TRUE(b.IsVisibleInScene());
    EXPECT_FALSE(a.IsVisibleInScene());
    EXPECT_FALSE(d.IsVisibleInScene());
    // This ends the frame in which b and c were seen. Only the second, empty frame finds them seen
    // last frame but not now, and tells them they are invisible.
    scene.NotifyInvisibleAndApply();
    scene.NotifyVisible(nullptr, 0, nullptr, 0);
    scene.NotifyInvisibleAndApply();
    EXPECT_FALSE(c.IsVisibleInScene());
    EXPECT_FALSE(b.IsVisibleInScene());
}

TEST_F(RendererSceneOcclusionFixture, OcclusionHidesWhatTheCameraCellHidesAndOnlyWhenAskedFor)
{
    // Static: near at 0, far at 1, behind the camera at 2; one dynamic renderer far away.
    Renderer& nearStatic = AddMesh("near", Vector3f(0, 0, 5));
    Renderer& farStatic = AddMesh("far", Vector3f(0, 0, 20));
    Renderer& behind = AddMesh("behind", Vector3f(0, 0, -5));
    Renderer& dynamic = AddMesh("dynamic", Vector3f(0, 0, 20));
    // Static index 1 is farStatic, by its place in the list given to AddScene. The dynamic
    // renderer stands at the same spot but has no static index, so this list cannot hide it.
    const int32_t hidden[1] = {1};
    const int32_t id = MakeData({Entry(1, 0, 3)}, {{AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), hidden, 1}});
    OcclusionCullingSettings& settings = AddScene(1, id,
        {nearStatic.GetInstanceID(), farStatic.GetInstanceID(), behind.GetInstanceID()});
    SetManagerInContext(kOcclusionCullingSettings, &settings);
    UpdateSceneForRendering();

    // The cell reaches from -1 to 1 on each axis. The first camera is inside it and loses the far
    // static renderer; the second has occlusion off; the third, at z = -2, is outside the cell, so
    // nothing is hidden from it.
    struct
    {
        bool occlusion;
        Vector3f camera;
        std::vector<const Renderer*> visible;
    } cases[] = {
        {true, Vector3f(0, 0, 0), {&nearStatic, &dynamic}},
        {false, Vector3f(0, 0, 0), {&nearStatic, &farStatic, &dynamic}},
        {true, Vector3f(0, 0, -2), {&nearStatic, &farStatic, &dynamic}},
    };
    for (const auto& c : cases)
    {
        // Looking along +z from the camera, up to 100 away.
        const Plane planes[2] = {Plane(Vector3f(0, 0, 1), -c.camera.z), Plane(Vector3f(0, 0, -1), c.camera.z + 100)};
        CullingParameters parameters;
        // For the camera at z = -2 the two planes keep z from -2 to 98, so the renderer at -5 is
        // out in every case and the ones at 5 and 20 are in.
        SetupCullingParameters(parameters, planes, 2, ~0u, uint64_t(1) << 63);
        // The planes do not say where the camera stands; the view cell is found from this
        // position, so both must come from the same case.
        parameters.position = c.camera;
        CullResults* results = CullResults::Create();
        results->output.useOcclusion = c.occlusion;
        CullRendererScene(*results, parameters, scene);
        // The test never asks for a rebuild itself, so the three static slots show that the cull
        // applied the pending layout first.
        ASSERT_EQ(3, scene.GetStaticCount());
        EXPECT_EQ(c.occlusion, results->output.useOcclusion);
        std::vector<const Renderer*> visible;
        for (int32_t list : {int32_t(kListStaticRenderers), int32_t(kListDynamicRenderers)})
        {
            const IndexList& indices = results->output.visible[list];
            // Visible indices count from the start of their own list, so they are looked up in
            // that list's nodes, not in the scene's.
            const SceneNode* nodes = results->rendererLists[size_t(list)].nodes;
            for (int32_t i = 0; i < indices.size; ++i)
            {
                const BaseRenderer* r = nodes[indices.indices[i]].renderer;
                // Keeps just the four renderers of this test, as the shared scene may hold others.
                for (const Renderer* mine : {&nearStatic, &farStatic, &behind, &dynamic})
                    if (r == mine)
                        visible.push_back(mine);
            }
        }
        EXPECT_EQ(c.visible, visible) << c.occlusion << " " << c.camera.z;
        // The scene stays locked while cull results live, so each case lets go of its own before
        // the next begins.
        results->Release();
    }
}

TEST_F(RendererSceneOcclusionFixture, CameraCullUsesTheDataWhenItsOcclusionCullingIsOn)
{
    Renderer& nearStatic = AddMesh("near", Vector3f(0, 0, 5));
    Renderer& farStatic = AddMesh("far", Vector3f(0, 0, 20));
    const int32_t hidden[1] = {1};
    const int32_t id = MakeData({Entry(1, 0, 2)}, {{AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), hidden, 1}});
    // The camera path gets its data from the settings in the manager context, so they are
    // installed before the cull.
    SetManagerInContext(kOcclusionCullingSettings,
        &AddScene(1, id, {nearStatic.GetInstanceID(), farStatic.GetInstanceID()}));
    GameObject& go = CreateGameObject("Occlusion Camera", "Transform", "Camera", nullptr);
    made.push_back(&go);
    Camera& camera = *go.QueryComponent<Camera>();
    // The camera is used as created, so this also pins occlusion culling as on by default.
    ASSERT_TRUE(camera.GetOcclusionCulling());

    CameraCullResults results;
    camera.CullForFrame(results);
    ASSERT_TRUE(results.isCulled);
    EXPECT_TRUE(results.cullResults->output.useOcclusion);
    const IndexList& visible = results.cullResults->output.visible[kListStaticRenderers];
    ASSERT_EQ(1, visible.size);
    // The static list starts at node 0, so here a visible index is a scene index as well.
    EXPECT_EQ(&nearStatic, scene.GetNode(visible.indices[0]).renderer);
}

TEST_F(RendererSceneOcclusionFixture, SceneStillLoadingJoinsAtTheFirstRebuildAfterItLoaded)
{
    Renderer& first = AddMesh("first", Vector3f(0, 0, 5));
    Renderer& second = AddMesh("second", Vector3f(0, 0, 5));
    // One slot for each scene: index 0 for scene 1, index 1 for scene 2.
    const int32_t id = MakeData({Entry(1, 0, 1), Entry(2, 1, 1)}, {});
    SetManagerInContext(kOcclusionCullingSettings, &AddScene(1, id, {first.GetInstanceID()}));
    AddScene(2, id, {second.GetInstanceID()}, LudexScene::kLoading);
    scene.ApplyPendingChangesAndRebuild();
    // The data's entries set the number of slots, so the loading scene has its slot reserved
    // before its renderer can fill it.
    EXPECT_EQ(2, scene.GetStaticCount());
    EXPECT_EQ(0, first.GetSceneHandle());
    EXPECT_EQ(nullptr, scene.GetNode(1).renderer) << "the loading scene's renderer is not placed yet";
    // The scene stays dirty while a listed scene is still loading. That is why the next rebuild
    // places the second renderer without another SetOcclusionDirty.
    EXPECT_TRUE(scene.IsOcclusionDirty());
    scenes.back()->SetLoadingState(LudexScene::kLoaded);
    scene.ApplyPendingChangesAndRebuild();
    EXPECT_EQ(1, second.GetSceneHandle());
    EXPECT_FALSE(scene.IsOcclusionDirty());
    ExpectHandlesConsistent();
}

// From inside a cell, dynamic renderers marked as occludees and culling-group spheres that lie
// wholly inside a box the cell hides are culled; what reaches out of the box, or is no occludee,
// stays visible.
TEST_F(RendererSceneOcclusionFixture, DynamicRenderersAndCullingGroupSpheresInAHiddenBoxAreCulled)
{
    Renderer& staticOne = AddMesh("static", Vector3f(0, 0, 5));
    Renderer& hidden = AddMesh("hidden", Vector3f(0, 0, 20));
    Renderer& open = AddMesh("open", Vector3f(0, 0, 10));
    // Moved by 0.5 in x, it still lies well inside the hidden box, so the occludee flag is what
    // keeps it visible.
    Renderer& notOccludee = AddMesh("not an occludee", Vector3f(0.5f, 0, 20));
    // The box covers z from 17 to 23 and -3 to 3 in x and y.
    const AABB hiddenBox(Vector3f(0, 0, 20), Vector3f(3, 3, 3));
    // No static index is hidden by this cell, just the one box, so the test sees the effect on
    // dynamic objects alone.
    const OcclusionViewCell cell{AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), nullptr, 0, &hiddenBox, 1};
    const int32_t id = MakeData({Entry(1, 0, 1)}, {cell});
    SetManagerInContext(kOcclusionCullingSettings, &AddScene(1, id, {staticOne.GetInstanceID()}));
    GameObject& go = CreateGameObject("Occlusion Camera", "Transform", "Camera", nullptr);
    made.push_back(&go);
    Camera& camera = *go.QueryComponent<Camera>();
    UpdateSceneForRendering();
    scene.ApplyPendingChangesAndRebuild();
    // The flag is written into the node after the rebuild, since the rebuild moves nodes and the
    // handle is valid only for the layout it was read from.
    scene.GetNode(notOccludee.GetSceneHandle()).dynamicOccludee = 0;

    const CullingGroup::EventSender previousSender = CullingGroup::GetEventSender();
    // A sender that does nothing takes the group's events during the test; the previous one is put
    // back at the end.
    CullingGroup::SetEventSender([](CullingGroup&, const CullingGroupEvent*, int32_t) {});
    // Centre and radius along z: the first covers 19 to 21, inside the box; the second 9 to 11, in
    // front of it; the third 15 to 25, past both of its ends.
    BoundingSphere spheres[3] = {{0, 0, 20, 1}, {0, 0, 10, 1}, {0, 0, 20, 5}};
    CullingGroup group;
    group.SetBoundingSpheres(spheres, 3);
    group.SetBoundingSphereCount(3);
    group.SetTargetCamera(&camera);

    CameraCullResults results;
    camera.CullForFrame(results);
    ASSERT_TRUE(results.isCulled);
    ASSERT_TRUE(results.cullResults->output.useOcclusion);
    std::vector<const Renderer*> visible;
    const IndexList& dynamic = results.cullResults->output.visible[kListDynamicRenderers];
    const SceneNode* nodes = results.cullResults->rendererLists[kListDynamicRenderers].nodes;
    for (int32_t i = 0; i < dynamic.size; ++i)
        for (const Renderer* mine : {&hidden, &open, &notOccludee})
            if (nodes[dynamic.indices[i]].renderer == mine)
                visible.push_back(mine);
    EXPECT_EQ((std::vector<const Renderer*>{&open, &notOccludee}), visible);
    EXPECT_FALSE(group.IsVisible(0));
    EXPECT_TRUE(group.IsVisible(1));
    EXPECT_TRUE(group.IsVisible(2)) << "reaches out of the hidden box";
    // The group is a local and goes away before TearDown destroys the camera, so it lets go of the
    // camera here.
    group.SetTargetCamera(nullptr);
    CullingGroup::SetEventSender(previousSender);
}
