// Mesh filters and mesh renderers: the filter's mesh reaches the renderer whichever comes first,
// renderer bounds follow the mesh and its static batch slice, the filter's own mesh copy, and the
// renderer's render nodes.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderNode.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    struct MeshFilterTest : ::testing::Test
    {
        static void SetUpTestSuite() { ObjectModelTests::EnsureObjectModelStarted(); }
        void TearDown() override
        {
            // Runtime IDs are looked up in memory: the persistent lookup finds none of them.
            for (int32_t id : made)
                if (::Object* object = ::Object::FindInstanceIDInMemory(id, false))
                    DestroyObjectHighLevel(object);
        }

        // Two sub-meshes: a unit square at the origin and one moved to x 4..5.
        Mesh* TwoSquares(const char* name)
        {
            Mesh* mesh = ObjectModelTests::NewTestObject<Mesh>();
            mesh->SetName(name);
            made.push_back(mesh->GetInstanceID());
            const Vector3f positions[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {4, 0, 0}, {5, 0, 0}, {5, 1, 0},
                {4, 1, 0}};
            mesh->SetVertices(positions, 8);
            mesh->SetSubMeshCount(2, false);
            const uint32_t square[6] = {0, 1, 2, 0, 2, 3};
            mesh->SetIndices(square, 6, 0, Mesh::kTopologyTriangles, 0, 0);
            mesh->SetIndices(square, 6, 1, Mesh::kTopologyTriangles, 4, 0);
            mesh->RecalculateBounds();
            return mesh;
        }
        GameObject& MakeObject(const char* className)
        {
            GameObject& go = CreateGameObject("meshes", "Transform", className, nullptr);
            made.push_back(go.GetInstanceID());
            return go;
        }

        std::vector<int32_t> made;
        LogCapture log;
    };
}

TEST_F(MeshFilterTest, TheRendererGetsTheFiltersMeshWhicheverIsAddedFirst)
{
    Mesh* mesh = TwoSquares("squares");
    GameObject& filterFirst = MakeObject("MeshFilter");
    filterFirst.QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
    ASSERT_NE(nullptr, AddComponentByName(filterFirst, "MeshRenderer"));
    MeshRenderer* renderer = filterFirst.QueryComponent<MeshRenderer>();
    EXPECT_EQ(mesh, renderer->GetCachedMesh());
    EXPECT_EQ(Vector3f(2.5f, 0.5f, 0), renderer->GetLocalAABB().GetCenter());

    GameObject& rendererFirst = MakeObject("MeshRenderer");
    MeshRenderer* second = rendererFirst.QueryComponent<MeshRenderer>();
    EXPECT_EQ(nullptr, second->GetCachedMesh());
    EXPECT_EQ(Vector3f(0, 0, 0), second->GetLocalAABB().GetExtent());
    AddComponentByName(rendererFirst, "MeshFilter");
    rendererFirst.QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
    EXPECT_EQ(mesh, second->GetCachedMesh());

    // Edits reach both renderers through the mesh's messages; its deletion leaves them empty.
    const Vector3f far[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {4, 0, 0}, {5, 0, 0}, {5, 1, 0}, {9, 1, 0}};
    mesh->SetVertices(far, 8);
    mesh->RecalculateBounds();
    EXPECT_EQ(Vector3f(4.5f, 0.5f, 0), renderer->GetLocalAABB().GetCenter());
    EXPECT_EQ(Vector3f(4.5f, 0.5f, 0), second->GetLocalAABB().GetCenter());
    DestroyObjectHighLevel(mesh);
    EXPECT_EQ(nullptr, renderer->GetCachedMesh());
    EXPECT_EQ(nullptr, second->GetCachedMesh());
    EXPECT_EQ(Vector3f(0, 0, 0), second->GetLocalAABB().GetExtent());

    // A filter that goes away takes its mesh from the renderer.
    Mesh* other = TwoSquares("other");
    GameObject& both = MakeObject("MeshFilter");
    AddComponentByName(both, "MeshRenderer");
    both.QueryComponent<MeshFilter>()->SetSharedMesh(other->GetInstanceID());
    DestroyObjectHighLevel(both.QueryComponent<MeshFilter>());
    EXPECT_EQ(0, both.QueryComponent<MeshRenderer>()->GetMeshFromFilter());
}

TEST_F(MeshFilterTest, StaticBatchSlicesBoundTheRendererAndAMeshChangeResetsThem)
{
    Mesh* mesh = TwoSquares("squares");
    GameObject& go = MakeObject("MeshFilter");
    AddComponentByName(go, "MeshRenderer");
    MeshFilter* filter = go.QueryComponent<MeshFilter>();
    MeshRenderer* renderer = go.QueryComponent<MeshRenderer>();
    filter->SetSharedMesh(mesh->GetInstanceID());
    EXPECT_EQ(0, renderer->GetStaticBatchMeshID());
    renderer->SetStaticBatchInfo(1, 1);
    renderer->UpdateLocalAABB();
    EXPECT_EQ(Vector3f(4.5f, 0.5f, 0), renderer->GetLocalAABB().GetCenter());
    EXPECT_EQ(mesh->GetInstanceID(), renderer->GetStaticBatchMeshID());
    renderer->SetStaticBatchInfo(0, 3);
    renderer->UpdateLocalAABB();
    EXPECT_EQ(Vector3f(2.5f, 0.5f, 0), renderer->GetLocalAABB().GetCenter());

    // The filter's own copy keeps the batch slice and the mesh's stored settings; asking again gives the
    // same copy.
    mesh->SetIsReadable(false);
    mesh->SetMeshCompression(2);
    mesh->SetMeshUsageFlags(1);
    Mesh* instance = filter->GetInstantiatedMesh();
    ASSERT_NE(mesh, instance);
    made.push_back(instance->GetInstanceID());
    EXPECT_STREQ("squares Instance", instance->GetName());
    EXPECT_EQ(8u, instance->GetVertexCount());
    EXPECT_EQ(2u, instance->GetSubMeshCount());
    EXPECT_FALSE(instance->GetIsReadable());
    EXPECT_EQ(2, instance->GetMeshCompression());
    EXPECT_EQ(1, instance->GetMeshUsageFlags());
    EXPECT_EQ(3, renderer->GetStaticBatchInfo().subMeshCount);
    EXPECT_EQ(instance, renderer->GetCachedMesh());
    EXPECT_EQ(instance, filter->GetInstantiatedMesh());
    EXPECT_EQ(mesh->GetVertexCount(), 8u);

    filter->SetSharedMesh(mesh->GetInstanceID());
    EXPECT_EQ(0, renderer->GetStaticBatchInfo().subMeshCount);
}

namespace
{
    // Counts the "OnMeshFilterChanged" messages its game object receives.
    class MeshFilterChangeRecorder : public Component
    {
        LUDEX_DECLARE_OBJECT(MeshFilterChangeRecorder, Component)
    public:
        MeshFilterChangeRecorder(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
        static void InitializeClass()
        {
            GetMessageHandler().RegisterMessageCallback(TypeOf<MeshFilterChangeRecorder>(), kOnMeshFilterChanged,
                &OnChanged, nullptr);
        }
        int changes = 0;

    private:
        static void OnChanged(void* receiver, int32_t, MessageArgument&)
        {
            ++static_cast<MeshFilterChangeRecorder*>(receiver)->changes;
        }
    };
    LUDEX_IMPLEMENT_CLASS_FULL(MeshFilterChangeRecorder, Component, 917104, "",
        &ProduceObjectOfType<MeshFilterChangeRecorder>, false, false, &MeshFilterChangeRecorder::InitializeClass,
        nullptr, nullptr)
}

TEST_F(MeshFilterTest, EveryMeshChangeThroughTheFilterIsSentOnce)
{
    Mesh* mesh = TwoSquares("squares");
    // Objects with a filter, a change recorder and perhaps a renderer; the recorder starts at 0.
    auto makeRecorded = [this](bool withRenderer) {
        GameObject& go = MakeObject("MeshFilter");
        if (withRenderer)
            AddComponentByName(go, "MeshRenderer");
        auto* recorder = static_cast<MeshFilterChangeRecorder*>(AddComponentByName(go, "MeshFilterChangeRecorder"));
        recorder->changes = 0;
        return std::make_pair(go.QueryComponent<MeshFilter>(), recorder);
    };

    auto [filter, recorder] = makeRecorded(true);
    filter->SetSharedMesh(mesh->GetInstanceID());
    filter->SetSharedMesh(mesh->GetInstanceID());
    EXPECT_EQ(2, recorder->changes) << "setting the mesh the renderer has is still sent";
    Mesh* instance = filter->GetInstantiatedMesh();
    made.push_back(instance->GetInstanceID());
    EXPECT_EQ(instance, filter->GetInstantiatedMesh());
    EXPECT_EQ(3, recorder->changes) << "the second read of the copy sends nothing";
    DestroyObjectHighLevel(filter);
    EXPECT_EQ(4, recorder->changes) << "the renderer lost its mesh";

    // A filter going away with no renderer, or with a renderer that has no mesh, changes nothing.
    for (bool withRenderer : {false, true})
    {
        auto [other, quiet] = makeRecorded(withRenderer);
        if (!withRenderer)
            other->SetSharedMesh(mesh->GetInstanceID());
        quiet->changes = 0;
        DestroyObjectHighLevel(other);
        EXPECT_EQ(0, quiet->changes) << (withRenderer ? "renderer without a mesh" : "no renderer");
    }
}

namespace
{
    // Records each DrawBuffers call's first range (base vertex and index count) and its range count.
    struct DrawListingDevice : RecordingGfxDevice
    {
        void DrawBuffers(GfxBuffer*, GfxBuffer* const*, const uint32_t*, int, const DrawBuffersRange* ranges,
            int rangeCount, VertexDeclaration*) override
        {
            draws.push_back("DrawBuffers(" + std::to_string(ranges[0].baseVertex) + "," +
                std::to_string(ranges[0].indexCount) + ")x" + std::to_string(rangeCount));
        }
        VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) override
        {
            if (declaration == nullptr)
                declaration = std::make_unique<VertexDeclaration>(channels);
            return declaration.get();
        }
        std::vector<std::string> draws;
        std::unique_ptr<VertexDeclaration> declaration;
    };
}

TEST_F(MeshFilterTest, RenderNodesHoldTheMeshesGeometryAndDrawRangesUntilCleared)
{
    DrawListingDevice device;
    GfxDevice* previous = InstalledGfxDevice();
    SetGfxDevice(&device);
    RenderNodeQueue queue;
    GameObject& go = MakeObject("MeshFilter");
    AddComponentByName(go, "MeshRenderer");
    MeshRenderer* renderer = go.QueryComponent<MeshRenderer>();
    EXPECT_EQ(-1, renderer->AddAsRenderNode(queue));
    EXPECT_EQ(0u, queue.size());

    // The first node uploads the mesh and keeps a reference on its geometry.
    Mesh* mesh = TwoSquares("squares");
    mesh->AwakeFromLoad(0);
    go.QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
    ASSERT_EQ(0, renderer->AddAsRenderNode(queue));
    EXPECT_EQ(0, mesh->GetStateFlags() & (Mesh::kVerticesDirty | Mesh::kIndicesDirty));
    const RenderNode& node = queue[0];
    EXPECT_EQ(&DrawMeshRenderNode, node.drawCallback);
    EXPECT_EQ(&CleanupMeshRenderNode, node.cleanup);
    // The loops hand a run of mesh entries to the node's batch callback, which draws every entry.
    EXPECT_EQ(&RenderMeshNodeBatch, node.customCallback);
    EXPECT_TRUE(IsBatchedMeshNode(node));
    const BatchRenderEntry entries[2] = {{0, 0, {0, 0}}, {0, 1, {0, 0}}};
    const BatchRenderData batch{nullptr, false, true, &queue, false, false, entries, 2};
    if (node.customCallback != nullptr)
        node.customCallback(&queue[0], batch, 1);
    EXPECT_EQ((std::vector<std::string>{"DrawBuffers(0,6)x1", "DrawBuffers(4,6)x1"}), device.draws);
    EXPECT_EQ(mesh->GetMeshID() << 1, node.geometryID);
    // The mesh word the forward sort and the instancing key read: nodes of one mesh group together.
    EXPECT_EQ(int32_t(mesh->GetMeshID()), node.kindWord);
    EXPECT_EQ(renderer->GetInstanceID(), node.instanceID);
    const MeshRenderNodeData* data = static_cast<const MeshRenderNodeData*>(node.customData);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(nullptr, data->additional);
    EXPECT_EQ(1u, data->buffers.vertexBufferCount);
    ASSERT_EQ(2u, data->subMeshCount);
    EXPECT_EQ(4u, data->ranges[2].baseVertex);
    EXPECT_EQ(12u, data->ranges[2].firstByte);
    // The mesh's, the renderer's record, the node's geometry and its data, and this one.
    SharedMeshData* geometry = mesh->AcquireSharedMeshData();
    EXPECT_EQ(geometry, renderer->GetSharedGeometry());
    EXPECT_EQ(geometry, node.geometry);
    EXPECT_EQ(5, geometry->GetRefCount());

    // Extra streams follow the mesh's own.
    Mesh* extra = TwoSquares("extra");
    renderer->SetAdditionalVertexStreams(extra->GetInstanceID());
    ASSERT_EQ(1, renderer->AddAsRenderNode(queue));
    const MeshRenderNodeData* both = static_cast<const MeshRenderNodeData*>(queue[1].customData);
    ASSERT_NE(nullptr, both->additional);
    EXPECT_EQ(2u, both->buffers.vertexBufferCount);
    EXPECT_EQ(7, geometry->GetRefCount());
    EXPECT_EQ(0, queue[1].batchWordA) << "a node added alone keeps the renderer's flags";

    // Alone, a statically batched renderer's node keeps the extra streams too.
    renderer->SetStaticBatchInfo(0, 1);
    ASSERT_EQ(2, renderer->AddAsRenderNode(queue));
    const MeshRenderNodeData* batched = static_cast<const MeshRenderNodeData*>(queue[2].customData);
    EXPECT_NE(nullptr, batched->additional);
    EXPECT_EQ(2u, batched->buffers.vertexBufferCount);
    EXPECT_EQ(0, queue[2].batchWordA);
    renderer->ClearStaticBatchInfo();
    queue.Clear();
    geometry->Release();
    geometry = mesh->AcquireSharedMeshData();

    // Extra streams shorter than the mesh are left out.
    Mesh* shorter = TwoSquares("shorter");
    const Vector3f four[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    shorter->Clear(false);
    shorter->SetVertices(four, 4);
    renderer->SetAdditionalVertexStreams(shorter->GetInstanceID());
    ASSERT_EQ(0, renderer->AddAsRenderNode(queue));
    const MeshRenderNodeData* alone = static_cast<const MeshRenderNodeData*>(queue[0].customData);
    EXPECT_EQ(nullptr, alone->additional);
    EXPECT_EQ(1u, alone->buffers.vertexBufferCount);
    EXPECT_TRUE(log.Contains(
        "Mesh 'shorter' has fewer vertices (4) than mesh 'squares' (8): its vertex streams are "
        "not added."))
        << log.ConsoleText();
    log.Clear();

    queue.Clear();
    EXPECT_EQ(3, geometry->GetRefCount());
    geometry->Release();
    // A mesh with nothing to draw makes no node.
    renderer->SetAdditionalVertexStreams(0);
    mesh->Clear(false);
    EXPECT_EQ(-1, renderer->AddAsRenderNode(queue));
    EXPECT_TRUE(log.Entries().empty()) << log.ConsoleText();
    for (int32_t id : made)
        if (Mesh* owned = dynamic_cast<Mesh*>(::Object::FindInstanceIDInMemory(id, false)))
            owned->ReleaseGpuBuffers();
    SetGfxDevice(previous);
}

namespace
{
    // Records each draw's stream count and the layout of its declaration.
    struct ChannelListingDevice : RecordingGfxDevice
    {
        void DrawBuffers(GfxBuffer*, GfxBuffer* const*, const uint32_t*, int streamCount, const DrawBuffersRange*, int,
            VertexDeclaration* declaration) override
        {
            streams.push_back(streamCount);
            layouts.push_back(declared.count(declaration) != 0 ? declared[declaration] : VertexChannelsInfo{});
        }
        VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) override
        {
            made.push_back(std::make_unique<VertexDeclaration>(channels));
            declared[made.back().get()] = channels;
            return made.back().get();
        }
        std::vector<int> streams;
        std::vector<VertexChannelsInfo> layouts;
        std::map<VertexDeclaration*, VertexChannelsInfo> declared;
        std::vector<std::unique_ptr<VertexDeclaration>> made;
    };
}

TEST_F(MeshFilterTest, ChannelsTheShaderReadsThatTheMeshLacksComeFromTheDefaultStream)
{
    ChannelListingDevice device;
    GfxDevice* previous = InstalledGfxDevice();
    SetGfxDevice(&device);
    RenderNodeQueue queue;
    GameObject& go = MakeObject("MeshFilter");
    AddComponentByName(go, "MeshRenderer");
    Mesh* mesh = TwoSquares("squares");
    mesh->AwakeFromLoad(0);
    go.QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
    ASSERT_EQ(0, go.QueryComponent<MeshRenderer>()->AddAsRenderNode(queue));
    const RenderNode& node = queue[0];
    const uint32_t position = 1u << kVertexPosition;
    // None named or the mesh's own: its one stream; colour missing: the default stream after it.
    for (int32_t channels : {0, int32_t(position), int32_t(position | (1u << kVertexColor))})
        node.drawCallback(&queue[0], 0, channels, 1);
    ASSERT_EQ(3u, device.streams.size());
    EXPECT_EQ((std::vector<int>{1, 1, 2}), device.streams);
    for (const VertexChannelsInfo& layout : device.layouts)
        EXPECT_EQ(kVertexFormatFloat32, layout.channels[kVertexPosition].format);
    const ChannelInfo white = device.layouts[2].channels[kVertexColor];
    EXPECT_EQ(1, white.stream);
    EXPECT_EQ(4, white.offset);
    EXPECT_EQ(kVertexFormatUNorm8, white.format);
    EXPECT_FALSE(device.layouts[1].channels[kVertexColor].IsUsed());
    queue.Clear();
    mesh->ReleaseGpuBuffers();
    SetGfxDevice(previous);
}

// A render loop's batcher hands a run of mesh entries to the nodes' batch callback: the batch
// renderer draws the sub-meshes of a statically batched renderer with one call (their base vertices
// differ, so as two ranges).
TEST_F(MeshFilterTest, ABatchersRunOfMeshEntriesDrawsThroughTheBatchRenderer)
{
    DrawListingDevice device;
    GfxDevice* previous = InstalledGfxDevice();
    SetGfxDevice(&device);
    {
        RenderNodeQueue queue;
        GameObject& go = MakeObject("MeshFilter");
        AddComponentByName(go, "MeshRenderer");
        MeshRenderer* renderer = go.QueryComponent<MeshRenderer>();
        Mesh* mesh = TwoSquares("combined");
        go.QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
        renderer->SetStaticBatchInfo(0, 2);
        ASSERT_EQ(0, renderer->AddAsRenderNode(queue));
        queue[0].batchWordA = kBatchWordBatchable;

        DrawBatcher batcher;
        batcher.Init(queue.GetNodes(), &queue, false, false, false);
        batcher.SetAppliedPass(1, 1);
        batcher.Add(BatchRenderEntry{0, 0, {0, 0}});
        batcher.Add(BatchRenderEntry{0, 1, {0, 0}});
        batcher.End();
        EXPECT_EQ(std::vector<std::string>{"DrawBuffers(0,6)x2"}, device.draws);
        renderer->ClearStaticBatchInfo();
        queue.Clear();
        mesh->ReleaseGpuBuffers();
    }
    SetGfxDevice(previous);
}

// The renderer keeps the mesh's geometry record; its node holds the record once per material slot
// (an array when there are several), and an edited mesh's new record replaces the old one.
TEST_F(MeshFilterTest, NodesHoldTheRenderersGeometryRecordOncePerMaterialSlot)
{
    DrawListingDevice device;
    GfxDevice* previous = InstalledGfxDevice();
    SetGfxDevice(&device);
    {
        RenderNodeQueue queue;
        GameObject& go = MakeObject("MeshFilter");
        AddComponentByName(go, "MeshRenderer");
        MeshRenderer* renderer = go.QueryComponent<MeshRenderer>();
        Mesh* mesh = TwoSquares("slots");
        mesh->AwakeFromLoad(0);
        go.QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
        EXPECT_EQ(nullptr, renderer->GetSharedGeometry());
        // Past the slots gathered on the stack as well.
        for (int32_t slots : {2, 300})
        {
            renderer->SetMaterialCount(slots);
            ASSERT_EQ(0, renderer->AddAsRenderNode(queue));
            const RenderNode& node = queue[0];
            SharedMeshData* record = renderer->GetSharedGeometry();
            ASSERT_NE(nullptr, record);
            EXPECT_NE(0u, record->formatWord);
            EXPECT_EQ(1u, node.geometryID);
            EXPECT_EQ(0u, node.geometryFormat);
            for (uint32_t s : {0u, 1u, uint32_t(slots - 1)})
            {
                const RenderNodeGeometry entry = GetRenderNodeGeometry(node, s);
                EXPECT_EQ(record, entry.geometry);
                EXPECT_EQ(mesh->GetMeshID() << 1, entry.geometryID);
                EXPECT_EQ(record->formatWord, entry.geometryFormat);
            }
            // The mesh's, the renderer's, the node data's and one per slot.
            EXPECT_EQ(3 + slots, record->GetRefCount());
            queue.Clear();
            EXPECT_EQ(2, record->GetRefCount());
        }

        // Another layout gives another format word; the old record goes once the renderer lets it go.
        SharedMeshData* old = renderer->GetSharedGeometry();
        old->AddRef();
        const uint32_t oldFormat = old->formatWord;
        const Vector3f normals[8] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1},
            {0, 0, 1}};
        mesh->SetNormals(normals, 8);
        renderer->SetMaterialCount(1);
        ASSERT_EQ(0, renderer->AddAsRenderNode(queue));
        EXPECT_NE(old, renderer->GetSharedGeometry());
        EXPECT_EQ(renderer->GetSharedGeometry(), queue[0].geometry);
        EXPECT_EQ(mesh->GetMeshID() << 1, queue[0].geometryID);
        EXPECT_NE(oldFormat, queue[0].geometryFormat);
        EXPECT_EQ(1, old->GetRefCount());
        old->Release();
        queue.Clear();
        mesh->ReleaseGpuBuffers();
    }
    SetGfxDevice(previous);
}

// A job reads only the hierarchy it visits: a renderer drawn in the space of a batch root elsewhere
// gets the root's matrix from the main thread after the jobs.
TEST_F(MeshFilterTest, BatchRootInAnotherHierarchyIsAppliedAfterTheJobs)
{
    Mesh* mesh = TwoSquares("squares");
    GameObject& go = MakeObject("MeshFilter");
    AddComponentByName(go, "MeshRenderer");
    go.QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
    MeshRenderer* renderer = go.QueryComponent<MeshRenderer>();
    GameObject& root = MakeObject("Transform");
    root.QueryTransform()->SetPosition(Vector3f(7, 8, 9));
    renderer->SetStaticBatchInfo(0, 2);
    renderer->SetStaticBatchRoot(root.QueryTransform());
    renderer->GetWritableTransformInfo().worldMatrix = Matrix4x4f::identity;

    const RendererUpdateManager::RendererTypeEntry& entry = GetRendererUpdateManager().GetEntry(kRendererMesh);
    RendererUpdateJobData* data = entry.prepareOne(GetRendererScene(), *renderer, kMemTempJobAlloc);
    ASSERT_NE(nullptr, data);
    data->frameIndex = 3;
    const TransformAccess access = go.QueryTransform()->GetTransformAccess();
    const uint64_t mask = ~uint64_t(0);
    entry.job(data, 0, &access, &mask, 1);
    EXPECT_EQ(Vector3f(0, 0, 0), renderer->GetWritableTransformInfo().worldMatrix.GetPosition())
        << "the job leaves it to the main thread";
    entry.finish(data, kMemTempJobAlloc);
    EXPECT_EQ(Vector3f(7, 8, 9), renderer->GetWritableTransformInfo().worldMatrix.GetPosition());
}

TEST_F(MeshFilterTest, StaticBatchBoundsAreTheSliceBoxesWithoutRounding)
{
    // Coordinates whose boxes do not survive a trip through their corners unchanged.
    Mesh* mesh = ObjectModelTests::NewTestObject<Mesh>();
    made.push_back(mesh->GetInstanceID());
    const Vector3f positions[6] = {{0.1f, 0.3f, -0.7f}, {0.7f, 1.9f, 0.2f}, {0.3f, 0.9f, 0.6f}, {-3.3f, 2.2f, 0.35f},
        {-1.1f, 7.7f, 1.45f}, {-2.9f, 5.3f, 0.95f}};
    mesh->SetVertices(positions, 6);
    mesh->SetSubMeshCount(2, false);
    const uint32_t triangle[3] = {0, 1, 2};
    mesh->SetIndices(triangle, 3, 0, Mesh::kTopologyTriangles, 0, 0);
    mesh->SetIndices(triangle, 3, 1, Mesh::kTopologyTriangles, 3, 0);
    GameObject& go = MakeObject("MeshFilter");
    AddComponentByName(go, "MeshRenderer");
    go.QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
    MeshRenderer* renderer = go.QueryComponent<MeshRenderer>();

    for (uint16_t first = 0; first < 2; ++first)
    {
        renderer->SetStaticBatchInfo(first, 1);
        renderer->UpdateLocalAABB();
        EXPECT_EQ(mesh->GetSubMesh(first).localAABB, renderer->GetLocalAABB()) << first;
    }
    // Several slices: the box around them, centre (min + max) / 2 and extents (max - min) / 2.
    const AABB& a = mesh->GetSubMesh(0).localAABB;
    const AABB& b = mesh->GetSubMesh(1).localAABB;
    const Vector3f low = min(a.GetMin(), b.GetMin());
    const Vector3f high = max(a.GetMax(), b.GetMax());
    renderer->SetStaticBatchInfo(0, 2);
    renderer->UpdateLocalAABB();
    EXPECT_EQ(AABB((low + high) * 0.5f, (high - low) * 0.5f), renderer->GetLocalAABB());
}
