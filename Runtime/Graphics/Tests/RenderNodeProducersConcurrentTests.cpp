// The renderer kinds' node producers as node preparation runs them: installed by the classes'
// start-up, the same nodes in the same order on job ranges as one by one on the main thread, and a
// renderer a job cannot prepare left to the main-thread pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderNodeQueuePrepareContext.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/LineRenderer.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderNode.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TrailRenderer.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/RecordingGfxDevice.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    // Checks that sprite, line, trail and mesh renderers give the same render nodes whether their
    // kind's producers prepare them, with or without worker threads, or each renderer adds its
    // node alone. The fixture builds one ready material, mesh and sprite. MakeRenderers lays out
    // renderers with a scene node and a visible index apiece, and Prepare runs the queue
    // preparation and turns the nodes into comparable strings. UseWorkers swaps the job queue
    // between runs, and WithoutProducers blanks the callback table to get the one-by-one baseline.
    // Nodes hold references to material data, so the queue is cleared before references are
    // counted or the objects behind the nodes are destroyed.
    constexpr RendererType kProducedTypes[] = {kRendererMesh, kRendererSprite, kRendererTrail, kRendererLine};

    class RenderNodeProducersTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            m_Device = LUDEX_NEW(RecordingGfxDevice, kMemGfxDevice)();
            SetGfxDevice(m_Device);
            SetRealGfxDevice(m_Device);
            m_Texture = static_cast<Texture2D*>(
                Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
            m_Texture->InitTexture(16, 16, kTexFormatRGBA32);
            m_Sprite = static_cast<Sprite*>(
                Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
            m_Sprite->Initialize(m_Texture, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 0, 0, Vector4f(), false, 16.0f,
                -1.0f, nullptr, nullptr, false, nullptr);
            // A material whose data is built: jobs may take it.
            m_Shader = MakeBuiltinShader(kBuiltinShaderBlitCopy).CreateShader();
            m_Ready = Material::CreateMaterial(m_Shader, 0);
            // Asking for the data builds it and hands back a reference. Releasing that reference
            // at once leaves the material ready for jobs without upsetting the count a later test
            // compares.
            m_Ready->GetSharedMaterialData()->Release();
            m_Mesh = ObjectModelTests::NewTestObject<Mesh>();
            const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
            m_Mesh->SetVertices(positions, 4);
            // Two triangles share the diagonal from corner 0 to corner 2 and cover the unit
            // square.
            const uint32_t square[6] = {0, 1, 2, 0, 2, 3};
            m_Mesh->SetIndices(square, 6, 0, Mesh::kTopologyTriangles, 0, 0);
            m_Mesh->RecalculateBounds();
            m_Mesh->AwakeFromLoad(0);
            // Remembered before a test replaces the queue, so that TearDown can put back one with
            // the same number of workers.
            m_HadJobQueue = JobQueueExists();
            m_Workers = m_HadJobQueue ? GetJobQueueWorkerThreadCount() : 0;
        }
        void TearDown() override
        {
            // Goes first: the nodes still hold material data and point at renderers that the next
            // lines destroy.
            m_Queue.Clear();
            for (GameObject* go : m_Objects)
                DestroyObjectHighLevel(go);
            // m_Stale stays null in tests that need no unbuilt material, hence the null check. The
            // materials go before the shader m_Ready was created from.
            for (Material* material : {m_Ready, m_Stale})
                if (material != nullptr)
                    Object::DestroyObject(material);
            Object::DestroyObject(m_Shader);
            DestroyObjectHighLevel(m_Mesh);
            Object::DestroyObject(m_Sprite);
            Object::DestroyObject(m_Texture);
            // The mesh, sprite and texture are destroyed while the device they were set up under
            // still exists.
            DestroyGfxDevice();
            UseWorkers(-1);
        }
        // 0: no job queue; -1: the one the test started with.
        void UseWorkers(int workers)
        {
            // An existing queue is destroyed first whatever is asked for, so a change of worker
            // count gets a fresh queue. With -1 and no queue at the start of the test, none is
            // created.
            if (JobQueueExists())
                DestroyJobQueue();
            if (workers > 0)
                CreateJobQueue("Job", "Worker", workers);
            else if (workers < 0 && m_HadJobQueue)
                CreateJobQueue("Job", "Worker", m_Workers);
        }
        // Runs of sprites, lines, trails and meshes, visible in that order (the last run of each
        // kind ends where the count does).
        void MakeRenderers(int count)
        {
            static const char* const kComponents[] = {"SpriteRenderer", "LineRenderer", "TrailRenderer",
                "MeshRenderer"};
            for (int i = 0; i < count; ++i)
            {
                // Runs are 23 long: 0 to 22 are sprites, 23 to 45 lines, 46 to 68 trails, 69 to 91
                // meshes, and 92 starts sprites again. The expected orders in the tests depend on
                // these borders.
                const int kind = (i / 23) % 4;
                GameObject& go = kind == 3
                    ? CreateGameObject("r", "Transform", "MeshFilter", "MeshRenderer", nullptr)
                    : CreateGameObject("r", "Transform", kComponents[kind], nullptr);
                m_Objects.push_back(&go);
                // The x position equals the index, so the bounds centre that Prepare prints tells
                // neighbouring renderers apart.
                go.QueryComponent<Transform>()->SetPosition(Vector3f(float(i), float(i % 7), 0));
                // Asking for the base class finds whichever renderer kind the object was created
                // with.
                Renderer& renderer = *go.QueryComponent<Renderer>();
                renderer.SetMaterialCount(1);
                renderer.SetMaterial(m_Ready->GetInstanceID(), 0);
                if (kind == 0)
                    static_cast<SpriteRenderer&>(renderer).SetSprite(m_Sprite);
                else if (kind == 3)
                {
                    // Some without a mesh.
                    if (i % 9 != 0)
                        go.QueryComponent<MeshFilter>()->SetSharedMesh(m_Mesh->GetInstanceID());
                }
                else
                {
                    // What the pass's geometry step would leave: vertices for the pass (some lines none).
                    LineGeometryRecord& record = kind == 1
                        ? static_cast<LineRenderer&>(renderer).GetWritableGeometryRecord()
                        : static_cast<TrailRenderer&>(renderer).GetWritableGeometryRecord();
                    record.vertexCount = i % 11 == 0 ? 0 : uint64_t(4 + i);
                    record.byteOffset = 24 * i;
                }
                SceneNode node{};
                node.renderer = &renderer;
                // Marks 5, 22, 39, 56 and so on. Their indices stay in the visible list, so
                // preparation itself has to skip them.
                node.removed = i % 17 == 5;
                m_Nodes.push_back(node);
                m_Indices.push_back(i);
            }
            // Runs once after the positions, sprites and meshes are set, so that pending renderer
            // changes are applied before preparation reads the bounds.
            GetRendererUpdateManager().UpdateAll(GetRendererScene());
        }
        // Each node as what draws it, in queue order.
        std::vector<std::string> Prepare()
        {
            // Drops the previous run's nodes and their references, so the strings describe this
            // run alone.
            m_Queue.Clear();
            // The list only points into m_Indices and m_Nodes, so neither vector may grow until
            // the preparation has ended.
            const VisibleRendererList list{m_Indices.data(), int32_t(m_Indices.size()), m_Nodes.data()};
            // Begin and End are paired in one expression, so the queue is complete before it is
            // read. The last argument holds the prepare flags; 0 means no light probe sampling.
            EndPrepareRenderNodeQueue(BeginPrepareRenderNodeQueue(m_Queue, &list, 1, nullptr, 0, 0));
            std::vector<std::string> nodes;
            for (size_t i = 0; i < m_Queue.size(); ++i)
            {
                const RenderNode& node = m_Queue[i];
                // The instance ID comes first so that std::stoi can read it back from the string.
                // The type sits between spaces, so a search for type 1 cannot match type 11.
                std::string s = std::to_string(node.instanceID) + " t" +
                    std::to_string(int(node.renderer->GetRendererType())) + " " + std::to_string(node.batchWordA) +
                    "/" + std::to_string(node.batchWordB) + " m" + std::to_string(node.materialCount) + " x" +
                    std::to_string(node.worldAABB.GetCenter().x);
                // A node without data or without either callback gets a suffix, so a path that
                // loses them no longer compares equal to one that keeps them.
                if (node.customData == nullptr || (node.drawCallback == nullptr && node.customCallback == nullptr))
                    s += " no draw";
                nodes.push_back(s);
            }
            return nodes;
        }
        int32_t InstanceIDAt(int position) const
        {
            // The cast holds only for component renderers, which is what MakeRenderers stores; an
            // IntermediateRenderer is not a Renderer and has no instance ID to ask for.
            return static_cast<const Renderer*>(m_Nodes[size_t(position)].renderer)->GetInstanceID();
        }

        RecordingGfxDevice* m_Device = nullptr;
        Texture2D* m_Texture = nullptr;
        Sprite* m_Sprite = nullptr;
        Shader* m_Shader = nullptr;
        Mesh* m_Mesh = nullptr;
        Material* m_Ready = nullptr;
        // Material whose shared data has not been built. Tests that need one create it, and
        // TearDown destroys it.
        Material* m_Stale = nullptr;
        // Game objects that TearDown destroys, their components with them.
        std::vector<GameObject*> m_Objects;
        // Scene nodes with plain pointers to renderers; they do not keep the renderers alive.
        std::vector<SceneNode> m_Nodes;
        // Positions in m_Nodes, in visible order.
        std::vector<int32_t> m_Indices;
        RenderNodeQueue m_Queue;
        bool m_HadJobQueue = false;
        int m_Workers = 0;
    };

    // Empties the kinds' table entries for the scope: every renderer adds its node alone.
    struct WithoutProducers
    {
        // Saves each entry before blanking it, because registering overwrites the callbacks in
        // place.
        WithoutProducers()
        {
            for (int i = 0; i < 4; ++i)
            {
                saved[i] = GetRendererTypeCallbacks(kProducedTypes[i]);
                RegisterRendererTypeCallbacks(kProducedTypes[i], nullptr, nullptr, nullptr, nullptr, nullptr);
            }
        }
        // Restoring in the destructor also covers an early return from a failed ASSERT, so later
        // tests still find the producers.
        ~WithoutProducers()
        {
            for (int i = 0; i < 4; ++i)
                RegisterRendererTypeCallbacks(kProducedTypes[i], saved[i].prepareMainThread, saved[i].prepareJob,
                    saved[i].begin, saved[i].end, saved[i].release);
        }
        // Parallel to kProducedTypes: entry i belongs to type i, so the size and both loops must
        // follow that array's length.
        RendererTypeCallbacks saved[4];
    };
}

TEST_F(RenderNodeProducersTest, TheKindsStartUpInstallsTheirMainThreadAndJobProducers)
{
    for (RendererType type : kProducedTypes)
    {
        // The fixture registers no callbacks itself, so a non-null entry has to come from the
        // start-up that SetUp triggers.
        EXPECT_NE(nullptr, GetRendererTypeCallbacks(type).prepareMainThread) << int(type);
        EXPECT_NE(nullptr, GetRendererTypeCallbacks(type).prepareJob) << int(type);
    }
}

TEST_F(RenderNodeProducersTest, JobRangesGiveTheNodesOfTheMainThreadPathInTheSameOrder)
{
    // 700 renderers make seven full cycles of 92 and part of an eighth, so each kind appears in
    // many separate runs.
    MakeRenderers(700);
    std::vector<std::string> oneByOne;
    {
        // The inner scope ends before the comparison, which puts the producers back for the runs
        // below.
        WithoutProducers without;
        oneByOne = Prepare();
    }
    // Removed, meshless and vertexless renderers drop out, but most must remain, or two nearly
    // empty queues could compare equal.
    ASSERT_GT(oneByOne.size(), 500u);
    // Alone a mesh node keeps the renderer's flags (none); the kind's producer marks it batchable and
    // instanceable.
    for (std::string& node : oneByOne)
        if (const size_t at = node.find(" t1 0/"); at != std::string::npos)
            node.replace(at, 6, " t1 3/");
    // Each kind must appear in the baseline, otherwise the comparison would say nothing about its
    // producer.
    for (RendererType type : kProducedTypes)
        ASSERT_NE(oneByOne.end(), std::find_if(oneByOne.begin(), oneByOne.end(), [type](const std::string& node) {
            return node.find(" t" + std::to_string(int(type)) + " ") != std::string::npos;
        })) << int(type);
    // The queue still holds the baseline's nodes, whose references would otherwise be counted in
    // the starting value.
    m_Queue.Clear();
    // This call takes a reference of its own. It is included in both counts and given back at the
    // end.
    SharedMaterialData* shared = m_Ready->GetSharedMaterialData();
    const int32_t references = shared->refCount.load();
    // 0 runs with no job queue at all, 1 with a single worker, and 5 with several that may finish
    // their ranges in any order.
    for (int workers : {0, 1, 5})
    {
        UseWorkers(workers);
        // Repeated rounds give the jobs more chances to interleave differently; the order of the
        // nodes must not change with them.
        for (int round = 0; round < 3; ++round)
            ASSERT_EQ(oneByOne, Prepare()) << workers << " workers, round " << round;
    }
    // Each reference the nodes took, on the jobs or the main thread, is dropped once.
    m_Queue.Clear();
    EXPECT_EQ(references, shared->refCount.load());
    shared->Release();
}

TEST_F(RenderNodeProducersTest, ARendererAJobCannotPrepareGetsItsNodeInTheMainThreadPass)
{
    // With 60 renderers there are sprites at 0 to 22, lines at 23 to 45 and trails at 46 to 59,
    // and no meshes yet.
    MakeRenderers(60);
    UseWorkers(2);
    // The sprites' data is made by the main thread once; after that jobs prepare them.
    Prepare();
    // Line 30 draws with a material whose data no one has built yet: only the main thread builds it.
    ASSERT_EQ(kRendererLine, m_Nodes[30].renderer->GetRendererType());
    // Together with the check above, this pins the layout that the expected order relies on: 46 is
    // the first renderer after the lines.
    ASSERT_EQ(kRendererTrail, m_Nodes[46].renderer->GetRendererType());
    m_Stale = static_cast<Material*>(
        Object::Produce(TypeOf<Material>(), TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault));
    // Must hold before Prepare runs, since preparing on the main thread builds the data and the
    // case would be gone.
    ASSERT_FALSE(m_Stale->IsSharedMaterialDataCurrent());
    static_cast<Renderer*>(m_Nodes[30].renderer)->SetMaterial(m_Stale->GetInstanceID(), 0);
    const std::vector<std::string> nodes = Prepare();
    std::vector<int32_t> order;
    for (const std::string& node : nodes)
        order.push_back(std::stoi(node));
    // The line producer hands the rest of its run (lines 30 to 45) to the main thread with it.
    auto drawn = [this](int i) {
        const SceneNode& node = m_Nodes[size_t(i)];
        // Mirrors the conditions in MakeRenderers and must change with them: removed nodes are out
        // for each kind, meshes need a mesh, and lines and trails need vertices.
        switch (node.renderer->GetRendererType())
        {
            case kRendererSprite: return !node.removed;
            case kRendererMesh: return !node.removed && i % 9 != 0;
            default: return !node.removed && i % 11 != 0;
        }
    };
    std::vector<int32_t> expected;
    for (int i = 0; i < 60; ++i)
        if ((i < 30 || i >= 46) && drawn(i))
            expected.push_back(InstanceIDAt(i));
    // The main-thread pass appends its nodes after those: 13 of the 16 lines, without 33 and 44,
    // which have no vertices, and 39, which is removed.
    for (int i = 30; i < 46; ++i)
        if (drawn(i))
            expected.push_back(InstanceIDAt(i));
    EXPECT_EQ(expected, order);
    // Every node holds its material's data, the late one's made on the main thread.
    for (size_t i = 0; i < m_Queue.size(); ++i)
        ASSERT_NE(nullptr, m_Queue[i].materials[0].sharedMaterialData) << i;
}

TEST_F(RenderNodeProducersTest, AMeshRendererIsLeftToTheMainThreadUntilItsMeshIsUploadedAndItsBlockBuilt)
{
    GameObject& go = CreateGameObject("mesh", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    m_Objects.push_back(&go);
    MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(m_Ready->GetInstanceID(), 0);
    EXPECT_FALSE(renderer.IsReadyOffMainThread());  // no mesh
    go.QueryComponent<MeshFilter>()->SetSharedMesh(m_Mesh->GetInstanceID());
    // Adding the node on the main thread does the pending upload and builds the geometry block,
    // which is why the renderer is ready afterwards. The result is the node's index in the queue.
    ASSERT_EQ(0, renderer.AddAsRenderNode(m_Queue));
    EXPECT_TRUE(renderer.IsReadyOffMainThread());

    const Vector3f moved[4] = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    m_Mesh->SetVertices(moved, 4);
    EXPECT_FALSE(renderer.IsReadyOffMainThread());  // vertices to upload
    // The index is 1 because the queue is not cleared between the steps.
    ASSERT_EQ(1, renderer.AddAsRenderNode(m_Queue));
    EXPECT_TRUE(renderer.IsReadyOffMainThread());
    // New bounds drop the mesh's geometry block: jobs of two ranges would both build it.
    m_Mesh->SetBounds(AABB(Vector3f(0, 0, 0), Vector3f(2, 2, 2)));
    // Rules out pending uploads, so the refusal that follows can only come from the dropped
    // geometry block.
    ASSERT_EQ(0, m_Mesh->GetStateFlags() & (Mesh::kVerticesDirty | Mesh::kIndicesDirty));
    EXPECT_FALSE(renderer.IsReadyOffMainThread());
    ASSERT_EQ(2, renderer.AddAsRenderNode(m_Queue));
    EXPECT_TRUE(renderer.IsReadyOffMainThread());

    m_Stale = static_cast<Material*>(
        Object::Produce(TypeOf<Material>(), TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault));
    // The mesh is ready at this point, so the unbuilt material is the one thing left that can hold
    // the renderer back.
    renderer.SetMaterial(m_Stale->GetInstanceID(), 0);
    EXPECT_FALSE(renderer.IsReadyOffMainThread());
}

// The kind's producer marks a mesh node batchable (instanceable unless statically batched) and leaves a
// statically batched renderer's extra streams out; alone the node has no flags and every stream.
TEST_F(RenderNodeProducersTest, AMeshNodesFlagsAndExtraStreamsDependOnWhoAddsIt)
{
    // Has four vertices to match m_Mesh. It is kept out of the fixture's fields, so the test
    // destroys it itself.
    Mesh* extra = ObjectModelTests::NewTestObject<Mesh>();
    const Vector3f normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    extra->SetVertices(normals, 4);
    extra->AwakeFromLoad(0);
    GameObject& go = CreateGameObject("mesh", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    m_Objects.push_back(&go);
    MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(m_Ready->GetInstanceID(), 0);
    go.QueryComponent<MeshFilter>()->SetSharedMesh(m_Mesh->GetInstanceID());
    renderer.SetAdditionalVertexStreams(extra->GetInstanceID());
    SceneNode entry{};
    entry.renderer = &renderer;
    m_Nodes.push_back(entry);
    m_Indices.push_back(0);
    struct Case
    {
        bool staticallyBatched;
        // batchWordA expected from the kind's producer: 3 is batchable and instanceable, 1 is
        // batchable only.
        int32_t producedFlags;
        bool producedExtra;
    };
    // The order matters: the static batch info set for the second case is not undone, so the plain
    // case has to run first.
    for (const Case& c : {Case{false, 3, true}, Case{true, 1, false}})
    {
        SCOPED_TRACE(c.staticallyBatched);
        if (c.staticallyBatched)
            renderer.SetStaticBatchInfo(0, 1);
        GetRendererUpdateManager().UpdateAll(GetRendererScene());
        // Prepare clears the queue first, so the produced node is at index 0 in both cases.
        ASSERT_EQ(1u, Prepare().size());
        const MeshRenderNodeData* produced = static_cast<const MeshRenderNodeData*>(m_Queue[0].customData);
        ASSERT_NE(nullptr, produced);
        EXPECT_EQ(c.producedFlags, m_Queue[0].batchWordA);
        // The produced node's data is checked before the next node is appended to the same queue.
        EXPECT_EQ(c.producedExtra, produced->additional != nullptr);
        // Adds the same renderer a second time without the kind's producer, giving a node at index
        // 1 to set against the produced one.
        const int32_t alone = renderer.AddAsRenderNode(m_Queue);
        ASSERT_EQ(1, alone);
        EXPECT_EQ(0, m_Queue[1].batchWordA);
        EXPECT_NE(nullptr, static_cast<const MeshRenderNodeData*>(m_Queue[1].customData)->additional);
    }
    // The nodes' data and the renderer both refer to the extra mesh, so both let go of it before
    // it is destroyed.
    m_Queue.Clear();
    renderer.SetAdditionalVertexStreams(0);
    DestroyObjectHighLevel(extra);
}

TEST_F(RenderNodeProducersTest, EachKindsNodeCarriesItsOwnerLodMaskMaterialsAndTheProbesThePassAsksFor)
{
    // One renderer of each kind, all with light probe usage 1, in a pass that samples
    // probes and in one that does not. Component nodes name their renderer; transient ones name none.
    static const char* const kComponents[] = {"MeshRenderer", "SpriteRenderer", "LineRenderer", "TrailRenderer"};
    // Held by the common base, because the transient renderer added below is not a component.
    std::vector<BaseRenderer*> renderers;
    for (const char* component : kComponents)
    {
        GameObject& go = std::string(component) == "MeshRenderer"
            ? CreateGameObject("r", "Transform", "MeshFilter", component, nullptr)
            : CreateGameObject("r", "Transform", component, nullptr);
        m_Objects.push_back(&go);
        Renderer& renderer = *go.QueryComponent<Renderer>();
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(m_Ready->GetInstanceID(), 0);
        renderer.SetLightProbeUsage(1);
        // Gives each kind something to draw. A renderer without a mesh, sprite or vertices would
        // add no node, and the count check below would fail.
        if (MeshFilter* filter = go.QueryComponent<MeshFilter>())
            filter->SetSharedMesh(m_Mesh->GetInstanceID());
        else if (SpriteRenderer* sprite = dynamic_cast<SpriteRenderer*>(&renderer))
            sprite->SetSprite(m_Sprite);
        else if (LineRenderer* line = dynamic_cast<LineRenderer*>(&renderer))
            line->GetWritableGeometryRecord().vertexCount = 4;
        else
            static_cast<TrailRenderer&>(renderer).GetWritableGeometryRecord().vertexCount = 4;
        renderers.push_back(&renderer);
    }
    // Allocated directly rather than added to a game object, so TearDown does not know of it and
    // the test deletes it.
    IntermediateRenderer* transient = LUDEX_NEW(IntermediateRenderer, kMemRenderer)();
    transient->Initialize(Matrix4x4f::identity, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), m_Ready->GetInstanceID(), 3,
        1, true);
    renderers.push_back(transient);
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    m_Nodes.clear();
    m_Indices.clear();
    for (size_t i = 0; i < renderers.size(); ++i)
    {
        SceneNode node{};
        node.renderer = renderers[i];
        m_Nodes.push_back(node);
        m_Indices.push_back(int32_t(i));
    }

    struct Row
    {
        RendererType type;
        bool sampling;
        uint32_t probeUsage;  // light probe usage the node keeps
    };
    // The usage a node keeps is the same with and without sampling: 1 for the component kinds, as
    // set above, and 0 for the transient.
    const Row rows[] = {
        {kRendererMesh, false, 1},
        {kRendererMesh, true, 1},
        {kRendererSprite, false, 1},
        {kRendererSprite, true, 1},
        {kRendererLine, false, 1},
        {kRendererLine, true, 1},
        {kRendererTrail, false, 1},
        {kRendererTrail, true, 1},
        {kRendererIntermediate, false, 0},
        {kRendererIntermediate, true, 0},
    };
    for (int workers : {0, 2})
    {
        UseWorkers(workers);
        for (bool sampling : {false, true})
        {
            m_Queue.Clear();
            const VisibleRendererList list{m_Indices.data(), int32_t(m_Indices.size()), m_Nodes.data()};
            // Calls the preparation directly because Prepare passes no flags, and this test needs
            // the sampling flag both ways.
            EndPrepareRenderNodeQueue(BeginPrepareRenderNodeQueue(m_Queue, &list, 1, nullptr, 0,
                sampling ? uint32_t(kPrepareSampleLightProbes) : 0u));
            ASSERT_EQ(renderers.size(), m_Queue.size());
            for (const Row& row : rows)
            {
                if (row.sampling != sampling)
                    continue;
                const RenderNode* node = nullptr;
                // Looks the node up by type, so the check does not depend on queue order. One
                // renderer of each type makes the match unique.
                for (size_t i = 0; i < m_Queue.size(); ++i)
                    if (m_Queue[i].renderer->GetRendererType() == row.type)
                        node = &m_Queue[i];
                ASSERT_NE(nullptr, node) << int(row.type);
                const bool component = row.type != kRendererIntermediate;
                const std::string where = "type " + std::to_string(int(row.type)) + (sampling ? " sampling" : "") +
                    " workers " + std::to_string(workers);
                // The condition guards the cast: only component nodes may be read as Renderer, and
                // the transient's node must carry 0.
                EXPECT_EQ(component ? static_cast<const Renderer*>(node->renderer)->GetInstanceID() : 0,
                    node->instanceID)
                    << where;
                EXPECT_EQ(0, node->lodMask) << where;
                EXPECT_EQ(0, node->nodeKind) << where;
                EXPECT_EQ(node->renderer->GetSortingKey(), node->sortingKey) << where;
                ASSERT_EQ(1, node->materialCount) << where;
                EXPECT_EQ(m_Ready->GetSharedMaterialData(), node->materials[0].sharedMaterialData) << where;
                // Masks out the light probe bits and shifts them down, so the field compares
                // directly with the usage value.
                EXPECT_EQ(row.probeUsage,
                    (node->rendererFlags & BaseRenderer::kLightProbeMask) >> BaseRenderer::kLightProbeShift)
                    << where;
                EXPECT_EQ(-1, node->anchorProbeIndex) << where;
                // The transient keeps no probe usage, so its probe bounds are left unchecked.
                if (row.probeUsage != 0)
                {
                    EXPECT_EQ(node->worldAABB.GetCenter(), node->probeBounds.GetCenter()) << where;
                }
            }
        }
    }
    // The nodes point at the transient renderer, so they go before it is deleted.
    m_Queue.Clear();
    LUDEX_DELETE(transient, kMemRenderer);
}
