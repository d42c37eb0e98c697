// Renderers in the renderer scene and the renderer update manager: registration follows the
// enabled, owner and activity states; sorting keys; transform changes refresh bounds.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/SharedPropertySheet.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Testing/LogCapture.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

namespace
{
    struct RendererFixture : ::testing::Test
    {
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            sprite = static_cast<Sprite*>(
                Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
            sprite->Initialize(Rectf(0, 0, 200, 100), Vector2f(0.5f, 0.5f), 100);
            // Start from a settled scene.
            GetRendererUpdateManager().UpdateAll(GetRendererScene());
        }
        void TearDown() override
        {
            for (GameObject* go : made)
                DestroyObjectHighLevel(go);
            Object::DestroyObject(sprite);
        }
        SpriteRenderer& MakeRenderer(const char* name = "r")
        {
            GameObject& go = CreateGameObject(name, "Transform", "SpriteRenderer", nullptr);
            made.push_back(&go);
            SpriteRenderer& renderer = *go.QueryComponent<SpriteRenderer>();
            renderer.SetSprite(sprite);
            return renderer;
        }
        static bool HasParentInterest(Renderer& renderer)
        {
            const TransformAccess a = renderer.GetTransform().GetTransformAccess();
            return GetTransformHierarchyChangeDispatch().IsSystemInterested(*a.hierarchy, a.index,
                Renderer::GetParentHierarchySystem());
        }
        Sprite* sprite = nullptr;
        std::vector<GameObject*> made;
    };

    int s_InvisibleEvents = 0;
    bool s_NodeGoneAtInvisible = false;
    void CountInvisibleEvent(void*, Object* object, int32_t kind)
    {
        if (kind != 1)
            return;
        ++s_InvisibleEvents;
        s_NodeGoneAtInvisible = !static_cast<Renderer*>(static_cast<Component*>(object))->IsInScene();
    }
}

TEST_F(RendererFixture, DefaultsAndSortingKeys)
{
    SpriteRenderer& r = MakeRenderer();
    r.Reset();
    EXPECT_EQ(1, r.GetMaterialCount());
    EXPECT_EQ(0x80008000u, r.GetSortingKey());
    EXPECT_EQ(uint32_t(BaseRenderer::kNoSortingGroup), r.GetSortingGroupID(0));
    EXPECT_EQ(0xFFFF, r.GetLightmapIndex());
    EXPECT_EQ(0xFFFF, r.GetLightmapIndexDynamic());
    EXPECT_EQ(1.0f, r.GetLightmapST()[0]);
    EXPECT_EQ(1.0f, r.GetLightmapST()[1]);
    EXPECT_EQ(0.0f, r.GetLightmapST()[2]);
    EXPECT_EQ(kRendererSprite, r.GetRendererType());
    // Renderers cast and receive shadows; sprites do neither.
    EXPECT_EQ(0u, r.GetShadowCastingMode());
    EXPECT_FALSE(r.GetReceiveShadows());
    GameObject& meshObject = CreateGameObject("mesh", "Transform", "MeshRenderer", nullptr);
    made.push_back(&meshObject);
    const Renderer& mesh = *meshObject.QueryComponent<Renderer>();
    EXPECT_EQ(1u, mesh.GetShadowCastingMode());
    EXPECT_TRUE(mesh.GetReceiveShadows());

    struct
    {
        int32_t layer;
        int16_t order;
        uint32_t key;
    } const cases[] = {{0, -32768, 0x80000000u}, {0, 32767, 0x8000FFFFu}, {-1, 0, 0x7FFF8000u}, {0, 5, 0x80008005u}};
    for (const auto& c : cases)
        EXPECT_EQ(c.key, MakeRendererSortingKey(c.layer, c.order)) << c.layer << " " << c.order;
    r.SetSortingOrder(-32768);
    EXPECT_EQ(0x80000000u, r.GetSortingKey());
    r.SetSortingOrder(32767);
    EXPECT_EQ(0x8000FFFFu, r.GetSortingKey());

    // A statically batched renderer keeps no more batched submeshes than it has materials.
    r.SetMaterialCount(2);
    r.SetStaticBatchInfo(0, 2);
    r.SetMaterialCount(0);
    EXPECT_EQ(0, r.GetStaticBatchInfo().subMeshCount);
}

TEST_F(RendererFixture, SortingLayerIDUnknownLogsAndKeepsSorting)
{
    SpriteRenderer& r = MakeRenderer();
    r.SetSortingOrder(3);
    LogCapture log;
    r.SetSortingLayerID(123456789);
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(
        "Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list).",
        log.Messages()[0]);
    EXPECT_EQ(0, r.GetSortingLayer());
    EXPECT_EQ(0x80008003u, r.GetSortingKey());
    r.SetSortingLayerID(0);
    EXPECT_EQ(1u, log.Count());
}

TEST_F(RendererFixture, JoinsTheSceneExactlyWhileEnabledAllowedAndActive)
{
    RendererScene& scene = GetRendererScene();
    const int32_t before = scene.GetCount();
    SpriteRenderer& r = MakeRenderer();
    ASSERT_TRUE(r.IsInScene());
    EXPECT_EQ(before + 1, scene.GetCount());
    EXPECT_EQ(&r, static_cast<Renderer*>(scene.GetNode(r.GetSceneHandle()).renderer));
    // The transform links to its renderer exactly while the renderer is in the scene.
    EXPECT_EQ(&r, r.GetTransform().GetSceneRenderer());

    r.SetEnabled(false);
    EXPECT_FALSE(r.IsInScene());
    EXPECT_EQ(before, scene.GetCount());
    EXPECT_EQ(nullptr, r.GetTransform().GetSceneRenderer());
    r.SetEnabled(true);
    EXPECT_TRUE(r.IsInScene());
    EXPECT_EQ(&r, r.GetTransform().GetSceneRenderer());

    r.SetAllowedByOwner(false);
    EXPECT_FALSE(r.IsInScene());
    r.SetAllowedByOwner(true);
    EXPECT_TRUE(r.IsInScene());

    r.GetGameObject().Deactivate(0);
    EXPECT_FALSE(r.IsInScene());
    EXPECT_EQ(nullptr, r.GetTransform().GetSceneRenderer());
    r.SetEnabled(false);
    r.SetEnabled(true);
    EXPECT_FALSE(r.IsInScene());  // still inactive
    r.GetGameObject().Activate();
    EXPECT_TRUE(r.IsInScene());

    // Removing one renderer moves the last node into its place and tells that renderer.
    SpriteRenderer& other = MakeRenderer("other");
    const int32_t first = r.GetSceneHandle();
    r.SetEnabled(false);
    EXPECT_EQ(first, other.GetSceneHandle());
    EXPECT_EQ(&other, static_cast<Renderer*>(scene.GetNode(first).renderer));

    // Destroying a registered renderer leaves no node behind.
    const int32_t count = scene.GetCount();
    DestroyObjectHighLevel(&other.GetGameObject());
    made.pop_back();
    EXPECT_EQ(count - 1, scene.GetCount());
}

TEST_F(RendererFixture, DisablingAVisibleRendererTellsOnceAfterItsNodeIsGone)
{
    SpriteRenderer& r = MakeRenderer();
    r.BecameVisible();
    EXPECT_TRUE(r.IsVisibleInScene());
    s_InvisibleEvents = 0;
    r.AddEvent(&CountInvisibleEvent, nullptr);
    r.SetEnabled(false);
    r.SetEnabled(false);
    EXPECT_EQ(1, s_InvisibleEvents);
    EXPECT_TRUE(s_NodeGoneAtInvisible);
    EXPECT_FALSE(r.IsVisibleInScene());
}

TEST_F(RendererFixture, ParentHierarchyInterestFollowsTheGameObjectsRendererCount)
{
    SpriteRenderer& r = MakeRenderer();
    GameObject& go = r.GetGameObject();
    EXPECT_EQ(1, Renderer::GetSceneRendererCount(go.GetInstanceID()));
    EXPECT_TRUE(HasParentInterest(r));
    r.SetEnabled(false);
    EXPECT_EQ(0, Renderer::GetSceneRendererCount(go.GetInstanceID()));
    EXPECT_FALSE(HasParentInterest(r));
    r.SetEnabled(true);
    EXPECT_TRUE(HasParentInterest(r));

    // Re-parenting drops the renderer out of its sorting group.
    r.SetSortingGroupID(0, 7);
    GameObject& parent = CreateGameObject("parent", "Transform", nullptr);
    made.push_back(&parent);
    r.GetTransform().SetParent(parent.QueryTransform(), true);
    EXPECT_EQ(uint32_t(BaseRenderer::kNoSortingGroup), r.GetSortingGroupID(0));
}

TEST_F(RendererFixture, RegistrationWaitsWhileTheSceneCulls)
{
    RendererScene& scene = GetRendererScene();
    SpriteRenderer& a = MakeRenderer("a");
    SpriteRenderer& b = MakeRenderer("b");
    a.SetEnabled(false);
    const int32_t count = scene.GetCount();

    scene.BeginCulling();
    a.SetEnabled(true);
    EXPECT_FALSE(a.IsInScene());
    EXPECT_TRUE(scene.IsPendingAdd(a));
    const int32_t bHandle = b.GetSceneHandle();
    b.SetEnabled(false);
    EXPECT_EQ(count, scene.GetCount());  // only marked while culling
    EXPECT_TRUE(scene.GetNode(bHandle).removed);
    scene.EndCulling();

    EXPECT_TRUE(a.IsInScene());
    EXPECT_FALSE(scene.IsPendingAdd(a));
    EXPECT_EQ(count, scene.GetCount());
    for (int32_t i = 0; i < scene.GetCount(); ++i)
        EXPECT_EQ(i, scene.GetNode(i).renderer->GetSceneHandle());

    // A renderer deactivated while queued never registers.
    scene.BeginCulling();
    b.SetEnabled(true);
    b.GetGameObject().Deactivate(0);
    scene.EndCulling();
    EXPECT_FALSE(b.IsInScene());
}

TEST_F(RendererFixture, TransformChangesRefreshBoundsThroughTheUpdateManager)
{
    RendererUpdateManager& manager = GetRendererUpdateManager();
    RendererScene& scene = GetRendererScene();
    SpriteRenderer& r = MakeRenderer();
    Transform& t = r.GetTransform();
    t.SetPosition(Vector3f(10, 0, 0));
    manager.UpdateAll(scene);
    EXPECT_EQ(Vector3f(10, 0, 0), scene.GetBounds(r.GetSceneHandle()).GetCenter());
    EXPECT_EQ(Vector3f(1, 0.5f, 0.1f), scene.GetBounds(r.GetSceneHandle()).GetExtent());
    // The first update after joining sets the previous matrix to the current one.
    EXPECT_EQ(10.0f, r.GetWritableTransformInfo().prevWorldMatrix.GetPosition().x);

    // Unchanged transforms are not visited.
    r.GetWritableTransformInfo().worldAABB = AABB(Vector3f(-1, -1, -1), Vector3f(0, 0, 0));
    manager.UpdateAll(scene);
    EXPECT_EQ(Vector3f(-1, -1, -1), r.GetWritableTransformInfo().worldAABB.GetCenter());
    // A dirty mark is visited once.
    r.SetTransformDirty();
    manager.UpdateAll(scene);
    EXPECT_EQ(Vector3f(10, 0, 0), r.GetWritableTransformInfo().worldAABB.GetCenter());

    // The previous matrix rolls once per counted frame.
    manager.IncrementFrameIndex();
    t.SetPosition(Vector3f(20, 0, 0));
    manager.UpdateAll(scene);
    t.SetPosition(Vector3f(30, 0, 0));
    manager.UpdateAll(scene);
    EXPECT_EQ(10.0f, r.GetWritableTransformInfo().prevWorldMatrix.GetPosition().x);
    EXPECT_EQ(30.0f, r.GetWritableTransformInfo().worldMatrix.GetPosition().x);

    // A new sprite changes the local bounds; the getter brings them up to date at once.
    t.SetLocalScale(Vector3f(2, 2, 2));
    EXPECT_EQ(Vector3f(2, 1, 0.2f), r.GetWorldAABB().GetExtent());
    EXPECT_EQ(Vector3f(2, 1, 0.2f), scene.GetBounds(r.GetSceneHandle()).GetExtent());
}

TEST_F(RendererFixture, ARendererKeepsItsBoundsCurrentAfterItsTransformIsReplaced)
{
    // A rect transform takes the place of the transform (and its storage slot) without the renderer
    // leaving the scene: the update finds the renderer through the game object.
    SpriteRenderer& r = MakeRenderer();
    ASSERT_NE(nullptr, AddComponent(r.GetGameObject(), TypeOf<UI::RectTransform>()));
    Transform& replaced = r.GetTransform();
    ASSERT_TRUE(replaced.Is<UI::RectTransform>());
    ASSERT_TRUE(r.IsInScene());
    replaced.SetPosition(Vector3f(4, 5, 0));
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    EXPECT_EQ(Vector3f(4, 5, 0), GetRendererScene().GetBounds(r.GetSceneHandle()).GetCenter());
}

TEST_F(RendererFixture, SingleUpdateOutsideTheSceneWritesNoSceneBounds)
{
    RendererScene& scene = GetRendererScene();
    SpriteRenderer& keep = MakeRenderer("keep");
    SpriteRenderer& r = MakeRenderer("off");
    r.SetEnabled(false);
    const AABB keptBounds = scene.GetBounds(keep.GetSceneHandle());
    r.GetTransform().SetPosition(Vector3f(0, 7, 0));
    EXPECT_EQ(Vector3f(0, 7, 0), r.GetWorldAABB().GetCenter());
    EXPECT_EQ(7.0f, r.GetTransformInfo().worldMatrix.GetPosition().y);
    EXPECT_EQ(keptBounds.GetCenter(), scene.GetBounds(keep.GetSceneHandle()).GetCenter());
}

TEST_F(RendererFixture, UpToDateFollowsTheTypesChangeBitsAndItsInterest)
{
    RendererUpdateManager& manager = GetRendererUpdateManager();
    RendererScene& scene = GetRendererScene();
    SpriteRenderer& r = MakeRenderer("watched");
    manager.UpdateAll(scene);
    EXPECT_TRUE(manager.IsRendererUpToDate(r));
    r.GetTransform().SetPosition(Vector3f(3, 0, 0));
    EXPECT_FALSE(manager.IsRendererUpToDate(r));
    manager.UpdateSingleRenderer(r, scene);
    EXPECT_TRUE(manager.IsRendererUpToDate(r));
    // An up-to-date renderer is left alone by the single update.
    r.GetWritableTransformInfo().worldAABB = AABB(Vector3f(-5, -5, -5), Vector3f(0, 0, 0));
    manager.UpdateSingleRenderer(r, scene);
    EXPECT_EQ(Vector3f(-5, -5, -5), r.GetWritableTransformInfo().worldAABB.GetCenter());
    r.SetTransformDirty();
    EXPECT_FALSE(manager.IsRendererUpToDate(r));

    // Out of the scene its type no longer watches the transform: never up to date, and marking it
    // sets no bit.
    SpriteRenderer& off = MakeRenderer("unwatched");
    off.SetEnabled(false);
    EXPECT_FALSE(manager.IsRendererUpToDate(off));
    const TransformAccess access = off.GetTransform().GetTransformAccess();
    const uint64_t before = access.hierarchy->changedSystems[access.index];
    manager.SetDirty(off);
    EXPECT_EQ(before, access.hierarchy->changedSystems[access.index]);
    off.GetTransform().SetPosition(Vector3f(0, 2, 0));
    EXPECT_EQ(Vector3f(0, 2, 0), off.GetWorldAABB().GetCenter()) << "every query updates it";
}

TEST_F(RendererFixture, StaticallyBatchedRendererDrawsWithTheIdentityWithoutARoot)
{
    SpriteRenderer& r = MakeRenderer();
    r.GetTransform().SetPosition(Vector3f(4, 5, 6));
    r.SetMaterialCount(1);
    r.SetStaticBatchInfo(0, 1);
    EXPECT_EQ(&Renderer::GetIdentityTransform(), &r.GetTransformForRendering());
    EXPECT_EQ(Vector3f(0, 0, 0), r.GetWorldMatrixForRendering().GetPosition());
    r.ClearStaticBatchInfo();
    EXPECT_EQ(&r.GetTransform(), &r.GetTransformForRendering());
}

// A sprite draws where its own transform is, even with a stored static batch info.
TEST_F(RendererFixture, ASpriteRendererKeepsItsOwnTransformWhateverItsStaticBatchInfo)
{
    SpriteRenderer& r = MakeRenderer();
    r.SetStaticBatchInfo(0, 1);
    r.GetTransform().SetPosition(Vector3f(4, 5, 6));
    EXPECT_EQ(Vector3f(4, 5, 6), r.GetTransformInfo().worldMatrix.GetPosition()) << "a single update";
    r.GetTransform().SetPosition(Vector3f(1, 2, 3));
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    const BaseRenderer& base = r;
    EXPECT_EQ(Vector3f(1, 2, 3), base.GetTransformInfo().worldMatrix.GetPosition()) << "the type's job";
    EXPECT_EQ(Vector3f(1, 2, 3), base.GetTransformInfo().worldAABB.GetCenter());
}

// The shared part of a renderer's node; a slot's own copy of its material replaces the shared one.
TEST_F(RendererFixture, RenderNodeCarriesTransformMaterialsAndInstanceID)
{
    SpriteRenderer& r = MakeRenderer();
    r.GetTransform().SetPosition(Vector3f(1, 2, 3));
    r.SetSortingOrder(7);
    Material* shared = Material::CreateMaterial(static_cast<Shader*>(nullptr), 0);
    r.SetMaterialCount(2);
    r.SetMaterial(shared->GetInstanceID(), 0);
    r.EnsureTransformUpToDate();

    RenderNodeQueue queue;
    queue.SetPreparingLodFade(0x1234);
    ASSERT_EQ(0, r.Renderer::AddAsRenderNode(queue));
    const RenderNode& node = queue[0];
    EXPECT_EQ(Vector3f(1, 2, 3), node.worldMatrix.GetPosition());
    EXPECT_EQ(r.GetSortingKey(), node.sortingKey);
    EXPECT_EQ(0x1234, node.lodFade);
    EXPECT_EQ(r.GetInstanceID(), node.instanceID);
    ASSERT_EQ(2, node.materialCount);
    SharedMaterialData* sharedData = shared->GetSharedMaterialData();
    EXPECT_EQ(sharedData, node.materials[0].sharedMaterialData);
    sharedData->Release();
    EXPECT_EQ(nullptr, node.materials[1].sharedMaterialData);
    EXPECT_EQ(nullptr, node.drawCallback);
    queue.Clear();

    Material* own = r.GetInstantiatedMaterial(0, true);
    ASSERT_NE(nullptr, own);
    EXPECT_NE(shared, own);
    EXPECT_EQ(own, r.GetInstantiatedMaterial(0, true));
    EXPECT_EQ(own->GetInstanceID(), r.GetMaterial(0));
    EXPECT_EQ(0, r.Renderer::AddAsRenderNode(queue));
    SharedMaterialData* ownData = own->GetSharedMaterialData();
    EXPECT_EQ(ownData, queue[0].materials[0].sharedMaterialData);
    ownData->Release();
    queue.Clear();
    Object::DestroyObject(own);
    Object::DestroyObject(shared);
}

// Light probes are sampled at the anchor when it resolves, else at the bounds' centre, by the
// node's light probe usage; the found cell is where the next search starts.
TEST_F(RendererFixture, RenderNodeSamplesLightProbesByUsageAndAnchor)
{
    // One tetrahedron over the unit corner; probe i at the corners.
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    ProbeTetrahedron cell{{0, 1, 2, 3}, {-1, -1, -1, -1}, {}};
    // (p - v3) to the weights of v0..v2, column by column: w0 = -dx - dy - dz, w1 = dx, w2 = dy.
    const float inverse[9] = {-1, 1, 0, -1, 0, 1, -1, 0, 0};
    for (int i = 0; i < 9; ++i)
        cell.matrix[i] = inverse[i];
    LightProbeContext context;
    context.mesh.tetrahedra = &cell;
    context.mesh.tetrahedronCount = 1;
    context.mesh.positions = positions;
    context.mesh.positionCount = 4;

    SpriteRenderer& r = MakeRenderer();
    r.GetTransform().SetPosition(Vector3f(0.2f, 0.3f, 0.4f));
    r.EnsureTransformUpToDate();
    RenderNodeQueue queue;
    queue.SetLightProbeContext(&context);
    ASSERT_EQ(0, r.Renderer::AddAsRenderNode(queue));
    EXPECT_EQ(0, r.GetLightProbeTetIndex());
    EXPECT_EQ(1, queue[0].lightProbeCoords.interpolated);
    EXPECT_NEAR(0.2f, queue[0].lightProbeCoords.weights[1], 1e-5f);
    EXPECT_EQ(r.GetWorldAABB().GetCenter(), queue[0].probeBounds.GetCenter());

    // An anchor moves the sample point and the probe bounds' centre.
    GameObject& anchor = CreateGameObject("anchor", "Transform", nullptr);
    made.push_back(&anchor);
    anchor.QueryComponent<Transform>()->SetPosition(Vector3f(0.1f, 0.1f, 0.1f));
    r.SetProbeAnchor(anchor.QueryComponent<Transform>());
    queue.Clear();
    r.Renderer::AddAsRenderNode(queue);
    EXPECT_NEAR(0.1f, queue[0].lightProbeCoords.weights[1], 1e-5f);
    EXPECT_EQ(Vector3f(0.1f, 0.1f, 0.1f), queue[0].probeBounds.GetCenter());

    // Usage 2 without a proxy volume is usage 1; usage 3 names the probe as given; usage 0 samples
    // nothing. Without probe data the search finds nothing.
    struct
    {
        uint32_t usage;
        uint32_t nodeUsage;
        int32_t tetrahedron;
        uint8_t interpolated;
    } cases[] = {{2, 1, 0, 1}, {3, 3, 0, 0}, {0, 0, -1, 0}};
    for (const auto& c : cases)
    {
        r.SetLightProbeUsage(c.usage);
        queue.Clear();
        r.Renderer::AddAsRenderNode(queue);
        EXPECT_EQ(c.nodeUsage,
            (queue[0].rendererFlags & BaseRenderer::kLightProbeMask) >> BaseRenderer::kLightProbeShift)
            << c.usage;
        EXPECT_EQ(c.tetrahedron, queue[0].lightProbeCoords.tetrahedronIndex) << c.usage;
        EXPECT_EQ(c.interpolated, queue[0].lightProbeCoords.interpolated) << c.usage;
    }
    r.SetLightProbeUsage(1);
    queue.SetLightProbeContext(nullptr);
    queue.Clear();
    r.Renderer::AddAsRenderNode(queue);
    EXPECT_EQ(-1, queue[0].lightProbeCoords.tetrahedronIndex);
    EXPECT_EQ(-1, r.GetLightProbeTetIndex());
    queue.Clear();
}

// The node carries the renderer's sheets with a reference each: the renderer-wide sheet alone, or
// one per slot with empty slots falling back to it; fewer slots give their sheets back.
TEST_F(RendererFixture, RenderNodesHoldTheRenderersPropertySheetsPerSlotOrRendererWide)
{
    SpriteRenderer& r = MakeRenderer();
    // A sprite's texture and mask flag went into the renderer-wide sheet; start without one.
    r.ReleasePropertyBlock();
    r.SetMaterialCount(3);
    RenderNodeQueue queue;
    ASSERT_EQ(0, r.Renderer::AddAsRenderNode(queue));
    ASSERT_EQ(1, queue[0].propertySheetCount);
    EXPECT_EQ(nullptr, queue[0].propertySheets[0]);
    queue.Clear();

    SharedPropertySheet* wide = r.GetOrCreateCustomProperties();
    EXPECT_EQ(wide, r.GetOrCreateCustomProperties());
    SharedPropertySheet* second = SharedPropertySheet::Create();
    r.SetPerMaterialProperties(1, second);
    EXPECT_EQ(2, second->GetRefCount());
    ASSERT_EQ(0, r.Renderer::AddAsRenderNode(queue));
    const RenderNode& node = queue[0];
    ASSERT_EQ(3, node.propertySheetCount);
    EXPECT_EQ(wide, node.propertySheets[0]);
    EXPECT_EQ(second, node.propertySheets[1]);
    EXPECT_EQ(wide, node.propertySheets[2]);
    EXPECT_EQ(3, wide->GetRefCount());
    EXPECT_EQ(3, second->GetRefCount());

    // Dropping the slot releases the renderer's reference; the node keeps its own until cleared.
    r.SetMaterialCount(1);
    EXPECT_EQ(nullptr, r.GetPerMaterialProperties(1));
    EXPECT_EQ(2, second->GetRefCount());
    queue.Clear();
    EXPECT_EQ(1, second->GetRefCount());
    EXPECT_EQ(1, wide->GetRefCount());

    // A node outlives the renderer that made it.
    ASSERT_EQ(0, r.Renderer::AddAsRenderNode(queue));
    wide->Retain();
    DestroyObjectHighLevel(r.GetGameObjectPtr());
    made.clear();
    EXPECT_EQ(2, wide->GetRefCount());
    queue.Clear();
    EXPECT_EQ(1, wide->GetRefCount());
    wide->Release();
    second->Release();
}

// A read material list of another length takes the per-slot sheets along: one per slot, the
// dropped slots' released.
TEST_F(RendererFixture, ReadMaterialListsResizeThePerSlotSheets)
{
    SpriteRenderer& r = MakeRenderer();
    r.ReleasePropertyBlock();
    dynamic_array<uint8_t> threeSlots(kMemTempAlloc), oneSlot(kMemTempAlloc);
    r.SetMaterialCount(3);
    WriteObjectToVector(r, threeSlots);
    r.SetMaterialCount(1);
    WriteObjectToVector(r, oneSlot);

    SharedPropertySheet* sheet = SharedPropertySheet::Create();
    r.SetMaterialCount(2);
    r.SetPerMaterialProperties(1, sheet);
    ReadObjectFromVector(&r, threeSlots);
    ASSERT_EQ(3, r.GetMaterialCount());
    RenderNodeQueue queue;
    ASSERT_EQ(0, r.Renderer::AddAsRenderNode(queue));
    ASSERT_EQ(3, queue[0].propertySheetCount);
    EXPECT_EQ(sheet, queue[0].propertySheets[1]);
    EXPECT_EQ(nullptr, queue[0].propertySheets[2]);
    queue.Clear();
    r.SetPerMaterialProperties(2, sheet);
    EXPECT_EQ(sheet, r.GetPerMaterialProperties(2));
    EXPECT_EQ(3, sheet->GetRefCount());

    ReadObjectFromVector(&r, oneSlot);
    ASSERT_EQ(1, r.GetMaterialCount());
    EXPECT_EQ(1, sheet->GetRefCount()) << "both slots holding the sheet are gone";
    ASSERT_EQ(0, r.Renderer::AddAsRenderNode(queue));
    EXPECT_EQ(1, queue[0].propertySheetCount);
    queue.Clear();
    sheet->Release();
}

// A renderer writes its values into a copy while another holder (a node, a threaded device) still
// draws with the sheet, which keeps the values it had.
TEST_F(RendererFixture, WritesWhileTheSheetIsHeldGoIntoACopy)
{
    SpriteRenderer& r = MakeRenderer();
    r.GetOrCreateCustomProperties()->sheet.SetFloat(7, 1.0f);
    RenderNodeQueue queue;
    ASSERT_EQ(0, r.Renderer::AddAsRenderNode(queue));
    SharedPropertySheet* drawn = queue[0].propertySheets[0];
    ASSERT_NE(nullptr, drawn);
    SharedPropertySheet* written = r.GetOrCreateCustomProperties();
    ASSERT_NE(drawn, written);
    written->sheet.SetFloat(7, 2.0f);
    EXPECT_EQ(1.0f, drawn->sheet.GetFloatAt(drawn->sheet.Find(kShaderPropFloat, 7)));
    EXPECT_EQ(2.0f, written->sheet.GetFloatAt(written->sheet.Find(kShaderPropFloat, 7)));
    EXPECT_EQ(1, drawn->GetRefCount()) << "the node's reference alone";
    queue.Clear();
    EXPECT_EQ(written, r.GetOrCreateCustomProperties()) << "held by the renderer alone";
}

// An empty or missing material slot draws with the default material (its shader's queue); jobs take
// it once the main thread has made it, and a slot naming a material that is gone waits for the main
// thread.
TEST_F(RendererFixture, EmptyMaterialSlotsDrawWithTheDefaultMaterial)
{
    Material::ClearCachedMaterials();
    ShaderFixtureWriter writer("Standard", 5);
    writer.Variant(writer.Pass(writer.SubShader(), "Main"), "#version 300 es\nvoid main(){}\n");
    Shader* standard = writer.CreateShader();
    Material* own = Material::CreateMaterial(standard, 0);
    Material* gone = Material::CreateMaterial(standard, 0);
    const int32_t goneID = gone->GetInstanceID();
    Object::DestroyObject(gone);
    SpriteRenderer& renderer = MakeRenderer();
    renderer.SetMaterialCount(3);
    renderer.SetMaterial(0, 0);
    renderer.SetMaterial(own->GetInstanceID(), 1);
    renderer.SetMaterial(goneID, 2);

    EXPECT_TRUE(BaseRenderer::AreMaterialsReady(renderer) == false) << "a slot names a material that is gone";
    RenderNodeQueue queue(kMemTempAlloc);
    RenderNode node{};
    BaseRenderer::FillRenderNodeMaterials(renderer, queue, node);
    ASSERT_EQ(3, node.materialCount);
    Material* fallback = Material::PeekDefaultDrawMaterial();
    ASSERT_NE(nullptr, fallback);
    EXPECT_EQ(standard, fallback->GetShader());
    const struct
    {
        const Material* material;
        int32_t queue;
    } expected[3] = {{fallback, -1}, {own, own->GetCustomRenderQueue()}, {fallback, -1}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(expected[i].material->PeekSharedMaterialData(), node.materials[i].sharedMaterialData) << i;
        EXPECT_EQ(expected[i].queue, node.materials[i].customRenderQueue) << i;
        node.materials[i].sharedMaterialData->Release();
    }

    renderer.SetMaterialCount(2);
    ASSERT_TRUE(BaseRenderer::AreMaterialsReady(renderer)) << "the default material is made and current";
    RenderNodeMaterial scratch[2];
    BaseRenderer::FillRenderNodeMaterialsIfReady(renderer, scratch, node);
    EXPECT_EQ(fallback->PeekSharedMaterialData(), scratch[0].sharedMaterialData);
    for (RenderNodeMaterial& entry : scratch)
        entry.sharedMaterialData->Release();
    Object::DestroyObject(own);
    Object::DestroyObject(fallback);
    Material::ClearCachedMaterials();
    Object::DestroyObject(standard);
}

// The fields every renderer stores first: the enabled flag as "bool", then the flag bits as bytes.
TEST_F(RendererFixture, StoredFieldsStartWithTheEnabledFlagAsBool)
{
    SpriteRenderer& renderer = MakeRenderer();
    TypeTree tree;
    {
        TypeTreeBuilder builder(tree, 0);
        builder.BeginTransfer("Base", "SpriteRenderer", &renderer, 0);
        renderer.Transfer(builder);
        builder.EndTransfer();
    }
    const char* expected[][2] = {{"m_GameObject", "PPtr<GameObject>"}, {"m_Enabled", "bool"},
        {"m_CastShadows", "UInt8"}, {"m_ReceiveShadows", "UInt8"}, {"m_DynamicOccludee", "UInt8"}};
    TypeTreeIterator field = tree.Root().Children();
    for (const auto& e : expected)
    {
        ASSERT_TRUE(field) << e[0];
        EXPECT_STREQ(e[0], field.Name());
        EXPECT_STREQ(e[1], field.Type()) << e[0];
        field = field.Next();
    }
}

namespace
{
    std::vector<int32_t> s_RecordLabels;
    RendererUpdateJobData* RecordLabelPrepareAll(RendererScene&, MemLabelId label)
    {
        s_RecordLabels.push_back(label.identifier);
        RendererUpdateJobData* data = static_cast<RendererUpdateJobData*>(
            LUDEX_MALLOC(label, sizeof(RendererUpdateJobData)));
        *data = RendererUpdateJobData{nullptr, -1, 0};
        return data;
    }
    RendererUpdateJobData* RecordLabelPrepareOne(RendererScene& scene, Renderer&, MemLabelId label)
    {
        return RecordLabelPrepareAll(scene, label);
    }
    void RecordLabelFinish(RendererUpdateJobData* data, MemLabelId label)
    {
        s_RecordLabels.push_back(label.identifier);
        LUDEX_FREE(label, data);
    }
    void RecordLabelJob(RendererUpdateJobData*, uint32_t, const TransformAccess*, const uint64_t*, uint32_t) {}
}

TEST_F(RendererFixture, JobRecordsAreMadeAndFreedUnderTheTemporaryLabel)
{
    SpriteRenderer& r = MakeRenderer("labelled");
    RendererUpdateManager manager;
    manager.RegisterRendererType(kRendererSprite, 0, &RecordLabelJob, &RecordLabelPrepareAll, &RecordLabelPrepareOne,
        &RecordLabelFinish);
    s_RecordLabels.clear();
    manager.UpdateAll(GetRendererScene());
    // This manager's system does not watch the renderer, so the single update always runs.
    manager.UpdateSingleRenderer(r, GetRendererScene());
    manager.UnregisterAll();
    EXPECT_EQ(std::vector<int32_t>(4, int32_t(kMemTempAllocId)), s_RecordLabels);
}
