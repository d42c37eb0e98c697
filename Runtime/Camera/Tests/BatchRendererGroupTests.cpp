// Batch renderer groups: the culling contexts handed to a group's callback, a camera that culls
// and draws a group's batches instance by instance on the recording device, and the shadow map
// splits that cull and draw them again.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/BatchRendererGroup.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/RenderNodeQueuePrepareContext.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

namespace
{
    // Each draw: the world matrix's x translation and the drawn index count.
    class BatchDrawDevice : public ShaderTestDevice
    {
    public:
        // Meshes draw only with a declaration; this device's stands for every layout.
        VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo&) override
        {
            // The address of an int member serves as an opaque non-null token. This class never
            // reads through it, and DrawBuffers ignores the declaration argument it comes back in.
            return reinterpret_cast<VertexDeclaration*>(&m_Declaration);
        }
        // The position is not an argument: it is read from the device's current world matrix, so a
        // draw is recorded with whatever matrix was set before the call. A call with two ranges
        // adds two entries with the same x.
        void DrawBuffers(GfxBuffer*, GfxBuffer* const*, const uint32_t*, int, const DrawBuffersRange* ranges,
            int rangeCount, VertexDeclaration*) override
        {
            for (int i = 0; i < rangeCount; ++i)
                draws.emplace_back(GetWorldMatrix().GetPosition().x, ranges[i].indexCount);
        }
        std::vector<std::pair<float, uint32_t>> draws;

    private:
        int m_Declaration = 0;
    };

    // A fixed 200 by 100 screen, so that the cameras under test do not depend on the size of a
    // real window.
    class BatchScreen : public ScreenManager
    {
    public:
        int32_t GetWidth() override { return 200; }
        int32_t GetHeight() override { return 100; }
    };

    // What one callback saw, copied by value, so that it can still be read after the culling
    // output that held the context is released.
    struct CullCall
    {
        int32_t batchCount;
        int32_t instanceTotal;
        int32_t planeCount;
        std::vector<BatchVisibility> batches;
    };
    // At file scope because the callback is a plain function with no user pointer. The vectors
    // outlive a test, so SetUp has to clear them.
    std::vector<CullCall> s_CullCalls;
    // Per batch: the instances the callback keeps; a batch past the list is left unculled (-1).
    std::vector<std::vector<int32_t>> s_Keep;

    // Stands in for a user's culling callback: it records the context first and then answers from
    // s_Keep. Kept indices count from the start of their own batch and are written from the
    // batch's offset on. With batches of 4 and 2 instances, the second batch's list starts at slot
    // 4.
    JobFence RecordAndCull(BatchRendererGroup&, BatchCullingContext& context, const BatchLODParameters* lod)
    {
        EXPECT_NE(nullptr, lod);
        // Copied before the loop below writes any answer, so the recorded visibleCount is the
        // value the engine handed in and not the callback's own.
        s_CullCalls.push_back(CullCall{context.batchCount, context.instanceTotal, context.planeCount,
            std::vector<BatchVisibility>(context.batchVisibility, context.batchVisibility + context.batchCount)});
        // An empty list and a missing one differ: an empty list sets visibleCount to 0 and hides
        // the batch, while a batch past the end of s_Keep keeps its -1 and is drawn with all its
        // instances.
        for (size_t b = 0; b < s_Keep.size() && b < size_t(context.batchCount); ++b)
        {
            BatchVisibility& batch = context.batchVisibility[b];
            batch.visibleCount = int32_t(s_Keep[b].size());
            std::copy(s_Keep[b].begin(), s_Keep[b].end(), context.visibleIndices + batch.offset);
        }
        // The answer is complete when the callback returns, so the fence it hands back stands for
        // no job.
        return JobFence();
    }

    // The box is centred on x = 0 whatever the batch's index, while AddBatch below moves the
    // instances along x. Batches are culled by this box and not by their matrices, which is why
    // instances at x = 30 and 31 still draw.
    AABB BoxAt(float z)
    {
        return AABB(Vector3f(0, 0, z), Vector3f(1, 1, 1));
    }

    struct BatchRendererGroupFixture : ::testing::Test
    {
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            // The device is a member of the fixture and is installed as a raw pointer in both
            // places, so TearDown must take both out before the fixture is destroyed.
            SetGfxDevice(&device);
            SetRealGfxDevice(&device);
            previousScreen = InstalledScreenManager();
            SetScreenManager(&screen);
            // Tests compare the number of recorded calls exactly, so calls left by an earlier test
            // would fail them.
            s_CullCalls.clear();
            s_Keep.clear();
            ShaderFixtureWriter writer("Lab/Batches", 5);
            writer.Variant(writer.Pass(writer.SubShader(), "Main"), "#version 300 es\nvoid main(){}\n");
            shader = writer.CreateShader();
            material = Material::CreateMaterial(shader, 0);
            // Sub-mesh 0 draws one triangle, sub-mesh 1 two.
            const Vector3f corners[4] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0.5f, 0}, {0.5f, 0.5f, 0}};
            // The lengths 3 and 6 return as the index count of the recorded draws, which is how a
            // test tells which sub-mesh was drawn.
            const uint32_t one[3] = {0, 1, 2};
            const uint32_t two[6] = {0, 1, 2, 1, 3, 2};
            mesh = ObjectModelTests::NewTestObject<Mesh>();
            mesh->SetVertices(corners, 4);
            mesh->SetSubMeshCount(2, false);
            mesh->SetIndices(one, 3, 0, Mesh::kTopologyTriangles, 0, 0);
            mesh->SetIndices(two, 6, 1, Mesh::kTopologyTriangles, 0, 0);
            mesh->RecalculateBounds();
        }
        void TearDown() override
        {
            // Objects go while the device is still installed, and the material goes before the
            // shader it was created from. Groups are locals of the test bodies, so they are
            // already gone when the mesh and material they name are destroyed.
            for (GameObject* go : made)
                DestroyObjectHighLevel(go);
            Object::DestroyObject(mesh);
            Object::DestroyObject(material);
            Object::DestroyObject(shader);
            SetScreenManager(previousScreen);
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
        }
        // Instance i of batch b sits at x = 10 b + i.
        int32_t AddBatch(BatchRendererGroup& group, float z, int32_t instances, int32_t subMesh)
        {
            // The mesh and material are passed by instance ID. The returned index also sets the x
            // positions below: instance 1 of batch 3 sits at 10 * 3 + 1 = 31. Indices start at 0
            // in each group, so batches of two groups can share positions.
            const int32_t index = group.AddBatch(mesh->GetInstanceID(), subMesh, material->GetInstanceID(), 0, BoxAt(z),
                instances);
            // With zero instances the vector is empty, the loop does nothing and the call below
            // passes a count of 0.
            std::vector<Matrix4x4f> matrices(static_cast<size_t>(instances), Matrix4x4f::identity);
            for (int32_t i = 0; i < instances; ++i)
                matrices[size_t(i)].SetTranslate(Vector3f(float(10 * index + i), 0, z));
            group.SetInstanceMatrices(index, matrices.data(), instances);
            return index;
        }
        Camera& MakeCamera()
        {
            // The null pointer ends the list of component names. The camera is left where it is
            // created, with the batches at positive z in front of it and those at z = -20 behind.
            GameObject& go = CreateGameObject("Batch Camera", "Transform", "Camera", nullptr);
            made.push_back(&go);
            Camera& camera = *go.QueryComponent<Camera>();
            camera.SetFarClipPlane(100.0f);
            return camera;
        }
        // Culls and renders one frame and returns only that frame's draws. The results are local,
        // so whatever they hold is given up when the function returns.
        std::vector<std::pair<float, uint32_t>> RenderFrame(Camera& camera)
        {
            device.draws.clear();
            CameraCullResults results;
            camera.CullForFrame(results);
            EXPECT_TRUE(results.isCulled);
            camera.Render(results, kCameraRenderSetViewport);
            // A frame without batch output has no reference count to check, so the expectation is
            // skipped for it.
            if (results.cullResults != nullptr && results.cullResults->batchOutput != nullptr)
            {
                // The results' reference and the node queue's, taken when the render prepared the nodes.
                EXPECT_EQ(2, results.cullResults->batchOutput->refCount.load());
            }
            // Sorted by x and then by index count, so that callers need not know the draw order.
            // Kept instances {3, 1} come back as {1, 3}, {3, 3}, where the second number of a pair
            // is the index count.
            std::vector<std::pair<float, uint32_t>> draws = device.draws;
            std::sort(draws.begin(), draws.end());
            return draws;
        }

        BatchDrawDevice device;
        BatchScreen screen;
        ScreenManager* previousScreen = nullptr;
        Shader* shader = nullptr;
        Material* material = nullptr;
        Mesh* mesh = nullptr;
        std::vector<GameObject*> made;
    };
}

// The deleted group's slot is checked after two more groups are made: it is still null, so neither
// of them took it. Contexts are looked up by registry index, which is why the output needs one for
// a null slot as well.
TEST_F(BatchRendererGroupFixture, CullingContextsLayOutEachGroupsBatchesAndSkipEmptyGroups)
{
    BatchRendererGroup* gone = new BatchRendererGroup(&RecordAndCull);
    const int32_t goneIndex = gone->GetRegistryIndex();
    delete gone;
    BatchRendererGroup filled(&RecordAndCull);
    BatchRendererGroup empty(&RecordAndCull);
    AddBatch(filled, 5, 3, 0);
    AddBatch(filled, 6, 0, 0);
    AddBatch(filled, 7, 2, 0);
    EXPECT_EQ(nullptr, GetBatchRendererGroups()[size_t(goneIndex)]);

    // The planes have different distances, so the later check of plane 1 for -2 also shows that
    // their order is kept.
    const Plane planes[2] = {Plane(1, 0, 0, 1), Plane(0, 0, 1, -2)};
    const BatchLODParameters lod{};
    BatchRendererCullingOutput* output = CullBatchRendererGroups(2, planes, &lod, 1);
    ASSERT_NE(nullptr, output);
    ASSERT_EQ(int32_t(GetBatchRendererGroups().size()), output->contextCount);
    // Only the group with instances is asked to cull.
    ASSERT_EQ(1u, s_CullCalls.size());
    // This is the copy taken inside the callback. The checks on the output's own contexts follow
    // further down.
    const CullCall& call = s_CullCalls[0];
    EXPECT_EQ(3, call.batchCount);
    EXPECT_EQ(5, call.instanceTotal);
    EXPECT_EQ(2, call.planeCount);
    // Columns are offset, instance count and visible count. Offsets are running sums of the counts
    // before them: 0, then 0 + 3 = 3, then 3 + 0 = 3, so an empty batch shares its offset with the
    // next one. -1 means that the callback has not answered yet.
    const int32_t expected[3][3] = {{0, 3, -1}, {3, 0, -1}, {3, 2, -1}};
    for (int b = 0; b < 3; ++b)
    {
        EXPECT_EQ(expected[b][0], call.batches[size_t(b)].offset) << b;
        EXPECT_EQ(expected[b][1], call.batches[size_t(b)].instanceCount) << b;
        EXPECT_EQ(expected[b][2], call.batches[size_t(b)].visibleCount) << b;
    }
    const BatchCullingContext& filledContext = output->contexts[filled.GetRegistryIndex()];
    EXPECT_EQ(-2.0f, filledContext.cullingPlanes[1].distance);
    const BatchCullingContext& emptyContext = output->contexts[empty.GetRegistryIndex()];
    EXPECT_EQ(0, emptyContext.batchCount);
    EXPECT_EQ(0, emptyContext.instanceTotal);
    EXPECT_EQ(nullptr, output->contexts[goneIndex].batchVisibility);
    // Released last, because the contexts read above belong to the output.
    ReleaseBatchRendererCullingOutput(output);
}

// A renderer starts with shadows on, received, motion vectors 1 and as a dynamic occludee, using no
// probes; component renderers use both kinds of probes.
TEST_F(BatchRendererGroupFixture, BatchRenderersUseNoProbesWhereComponentRenderersDo)
{
    BatchRendererGroup group(&RecordAndCull);
    AddBatch(group, 5, 1, 0);
    // The mask keeps bits 6 to 18, which leaves the other flag bits out of the comparison. The two
    // expected values differ by 0xA000, bits 13 and 15, and that difference is the probe use.
    const uint32_t kFlagBits = 0x7FFC0u;
    EXPECT_EQ(0x40540u, group.GetBatchRenderer(0)->GetRendererFlags() & kFlagBits);
    GameObject& go = CreateGameObject("Probe User", "Transform", "MeshRenderer", nullptr);
    made.push_back(&go);
    // Held as a BaseRenderer, so that its flags are read through the same base type as a batch's
    // renderer.
    const BaseRenderer* component = go.QueryComponent<Renderer>();
    ASSERT_NE(nullptr, component);
    EXPECT_EQ(0x4A540u, component->GetRendererFlags() & kFlagBits);
}

// Runs one group through several frames: a first draw, a repeat, a removal, and new matrices while
// an earlier cull is still held. The second group has no batches and must not cause a callback.
TEST_F(BatchRendererGroupFixture, CameraDrawsTheVisibleInstancesOfVisibleBatches)
{
    // An unsupported shader could also leave draws out, so it is ruled out before missing draws
    // are put down to culling.
    ASSERT_TRUE(shader->IsSupported());
    BatchRendererGroup group(&RecordAndCull);
    BatchRendererGroup empty(&RecordAndCull);
    AddBatch(group, 5, 4, 0);    // keeps instances 3 and 1
    AddBatch(group, -20, 2, 0);  // behind the camera
    AddBatch(group, 8, 3, 0);    // the callback keeps none
    AddBatch(group, 9, 2, 5);    // left unculled; its sub-mesh is past the last
    s_Keep = {{3, 1}, {0, 1}, {}};
    Camera& camera = MakeCamera();

    // Batch 0 gives x = 1 and 3 with three indices. Batch 1 gives nothing although the callback
    // keeps both its instances, since its box is behind the camera. Batch 2 keeps none. Batch 3
    // draws both instances at 30 and 31 with six indices: sub-mesh 5 falls back to the last one,
    // sub-mesh 1.
    const std::vector<std::pair<float, uint32_t>> expected = {{1, 3}, {3, 3}, {30, 6}, {31, 6}};
    EXPECT_EQ(expected, RenderFrame(camera));
    // Checked before the second frame adds its own call: one frame asks the filled group once and
    // the empty group not at all.
    ASSERT_EQ(1u, s_CullCalls.size());
    // The uploaded mesh and ready material take the job path the second time.
    EXPECT_EQ(expected, RenderFrame(camera));

    // Removing a batch moves the last into its place.
    group.RemoveBatch(0);
    // The lists follow the new indices. The batch that was number 3 is now number 0 and keeps
    // instance 1, which still draws at x = 31 because its matrices moved with it.
    s_Keep = {{1}, {}, {}};
    const std::vector<std::pair<float, uint32_t>> afterRemoval = {{31, 6}};
    EXPECT_EQ(afterRemoval, RenderFrame(camera));

    // Matrices written while a cull's nodes hold the batch's sheet reach the next cull only.
    Matrix4x4f moved[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    // Only instance 1 gets a new position, as it is the one s_Keep still keeps. Drawing it at 31
    // means the old matrices were used, at 77 the new ones.
    moved[1].SetTranslate(Vector3f(77, 0, 9));
    {
        CameraCullResults held;
        camera.CullForFrame(held);
        ASSERT_NE(nullptr, held.cullResults);
        // The nodes must be prepared before the matrices are written. This order is what lets them
        // hold the old sheet while the group is given new data.
        ASSERT_TRUE(PrepareCameraRenderNodes(*held.cullResults));
        group.SetInstanceMatrices(0, moved, 2);
        device.draws.clear();
        camera.Render(held, kCameraRenderSetViewport);
        EXPECT_EQ(afterRemoval, device.draws);
        // The batch's node holds the mesh's geometry block as its geometry.
        ASSERT_NE(nullptr, held.cullResults);
        // One node for three batches: the one behind the camera and the one whose callback keeps
        // no instance add none.
        ASSERT_EQ(1u, held.cullResults->nodes.size());
        const RenderNode& node = held.cullResults->nodes[0];
        EXPECT_EQ(mesh->PeekSharedMeshData(), node.geometry);
        EXPECT_EQ(mesh->GetMeshID() << 1, node.geometryID);
        EXPECT_EQ(mesh->PeekSharedMeshData()->formatWord, node.geometryFormat);
    }
    const std::vector<std::pair<float, uint32_t>> afterMove = {{77, 6}};
    EXPECT_EQ(afterMove, RenderFrame(camera));
}

// Each group's list reaches the culling callbacks of the instanced type, its batches behind the camera not.
TEST_F(BatchRendererGroupFixture, VisibleBatchesOfEveryGroupReachTheInstancedTypesCullingCallbacks)
{
    static int32_t s_Seen = 0;
    // The initializer of a static local runs only once in a process, so a repeated run of the test
    // needs this reset.
    s_Seen = 0;
    // The lambda captures nothing: s_Seen is static and can be used without a capture.
    RendererTypeCullingCallback callback = [](BaseRenderer** renderers, int32_t count, const CullingCallbackViewInfo&) {
        for (int32_t i = 0; i < count; ++i)
            EXPECT_EQ(kRendererInstanced, renderers[i]->GetRendererType());
        // Adds up over the calls, so the total is the same whether the groups' lists arrive
        // together or one by one.
        s_Seen += count;
    };
    BatchRendererGroup first(&RecordAndCull);
    BatchRendererGroup second(&RecordAndCull);
    AddBatch(first, 5, 2, 0);
    AddBatch(second, 6, 1, 0);
    AddBatch(second, -20, 1, 0);  // behind the camera
    AddBatch(second, 7, 3, 0);
    Camera& camera = MakeCamera();
    // The registration is not tied to this test's camera, so it has to be removed below or it
    // would still be there for cameras of later tests.
    AddRendererTypeCullingCallback(kRendererInstanced, callback);
    {
        CameraCullResults results;
        camera.CullForFrame(results);
        ASSERT_NE(nullptr, results.cullResults);
        // One batch from the first group and two from the second. The fourth batch lies behind the
        // camera.
        EXPECT_EQ(3u, results.cullResults->rendererTypeLists[kRendererInstanced].size());
        // The callbacks wait for the render.
        EXPECT_EQ(0, s_Seen);
        camera.Render(results, kCameraRenderSetViewport);
    }
    RemoveRendererTypeCullingCallback(kRendererInstanced, callback);
    EXPECT_EQ(3, s_Seen);
}

// Bad input is met at two points: a bad instance count is refused when the batch is added, while a
// bad visible index is dropped later, when the batch is drawn.
TEST_F(BatchRendererGroupFixture, IndicesPastTheBatchAndBadInstanceCountsAreRefused)
{
    BatchRendererGroup group(&RecordAndCull);
    {
        LogCapture log;
        EXPECT_EQ(-1, group.AddBatch(mesh->GetInstanceID(), 0, material->GetInstanceID(), 0, BoxAt(5), -1));
        EXPECT_EQ(-1, group.AddBatch(mesh->GetInstanceID(), 0, material->GetInstanceID(), 0, BoxAt(5), 5000));
        EXPECT_TRUE(log.Contains("A batch holds 0 to 1023 instances, not 5000"));
        // A refused batch returns -1 and leaves nothing behind, so the batch added next still gets
        // index 0 and its instances start at x = 0.
        EXPECT_EQ(0, group.GetBatchCount());
    }
    AddBatch(group, 5, 2, 0);
    // The batch holds instances 0 and 1, so 7 is past its end and -3 is before its start. Only
    // index 1 is left, drawn at x = 1.
    s_Keep = {{7, 1, -3}};
    Camera& camera = MakeCamera();
    const std::vector<std::pair<float, uint32_t>> expected = {{1, 3}};
    EXPECT_EQ(expected, RenderFrame(camera));
}

namespace
{
    // The planes of each cull after the first (the light's own); the cull after the first keeps
    // instance 0 only, the next instance 1, and so on.
    std::vector<std::vector<Plane>> s_SplitPlanes;

    JobFence KeepOneInstancePerSplit(BatchRendererGroup&, BatchCullingContext& context, const BatchLODParameters*)
    {
        // The number of earlier calls, read before this one is recorded: 0 for the light's own
        // culling, then 1 to 6 for the faces.
        const int32_t call = int32_t(s_CullCalls.size());
        s_CullCalls.push_back(CullCall{context.batchCount, context.instanceTotal, context.planeCount, {}});
        // The planes are copied because the test compares them after culling. Leaving out call 0
        // makes entry f of s_SplitPlanes belong to face f.
        if (call > 0)
            s_SplitPlanes.emplace_back(context.cullingPlanes, context.cullingPlanes + context.planeCount);
        for (int32_t b = 0; b < context.batchCount; ++b)
        {
            BatchVisibility& batch = context.batchVisibility[b];
            // Call 0 keeps the whole batch. Call n keeps only instance n - 1, so call 3 writes
            // index 2 at the batch's offset. This needs at least as many instances as there are
            // splits.
            batch.visibleCount = call == 0 ? batch.instanceCount : 1;
            if (call == 0)
                for (int32_t i = 0; i < batch.instanceCount; ++i)
                    context.visibleIndices[batch.offset + i] = i;
            else
                context.visibleIndices[batch.offset] = call - 1;
        }
        return JobFence();
    }
}

// A point light's six cube faces each cull the group's instances against the face's own planes,
// and each face draws the instances its culling keeps.
TEST_F(BatchRendererGroupFixture, EachShadowSplitCullsTheInstancesAgainstItsOwnPlanes)
{
    // The capabilities are global and are changed through this reference. The copy on the next
    // line is what puts them back at the end.
    GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCaps savedCaps = caps;
    caps.maxRenderTextureSize = 4096;
    // Adds render and sample use to each format and keeps the bits already there, so the choice of
    // a shadow map format does not depend on the test device's defaults.
    for (uint32_t& usage : caps.formatUsage)
        usage |= (1u << kUsageRender) | (1u << kUsageSample);
    ShaderFixtureWriter writer("Lab/Batch Caster", 5);
    // The fixture's own shader has only a \"Main\" pass, so this test needs a shader with a
    // ShadowCaster pass.
    writer.Variant(writer.Pass(writer.SubShader(), "Caster", "ShadowCaster"), "#version 300 es\nvoid main(){}\n");
    Shader* caster = writer.CreateShader();
    Material* casterMaterial = Material::CreateMaterial(caster, 0);
    s_SplitPlanes.clear();
    {
        // Six instances around the light, x = 0 .. 5.
        BatchRendererGroup group(&KeepOneInstancePerSplit);
        const int32_t batch = group.AddBatch(mesh->GetInstanceID(), 0, casterMaterial->GetInstanceID(), 0, BoxAt(0), 6);
        std::vector<Matrix4x4f> matrices(6, Matrix4x4f::identity);
        for (int i = 0; i < 6; ++i)
            matrices[size_t(i)].SetTranslate(Vector3f(float(i), 0, 0));
        group.SetInstanceMatrices(batch, matrices.data(), 6);

        SharedLightData* light = SharedLightData::Create(kMemRenderer);
        light->m_Type = kLightPoint;
        // The range of 10 reaches past the farthest instance, which is at x = 5.
        light->m_Range = 10.0f;
        light->m_Shadows.m_Type = 1;
        ActiveLight active;
        active.light = light;
        active.shadowRecordIndex = 0;
        active.screenRects[0] = LightScreenRect{0, 0, 1, 1};

        // The group's renderer list is the only one with nodes; its batch is the light's caster.
        const int32_t listCount = 6 + int32_t(GetBatchRendererGroups().size());
        // The first six lists come before those of the groups, which follow in registry order: a
        // group with registry index 2 uses list 8. Lists not filled in below stay null with a
        // count of 0.
        std::vector<RendererCullData> lists(size_t(listCount), RendererCullData{nullptr, nullptr, 0});
        const int32_t groupList = 6 + group.GetRegistryIndex();
        lists[size_t(groupList)] = group.GetCullData();
        CullResults results;
        results.GetOrCreateShadowCullData();
        // A raw pointer into the vector, which must not be resized from here on. It is declared
        // before the results and so is destroyed after them.
        results.sceneCullParameters.renderers = lists.data();
        results.sceneCullParameters.rendererListCount = listCount;
        ShadowedLight& record = AppendShadowedLight(results.shadowedLights);
        record.casterIndexLists = LUDEX_NEW(CullingOutput, kMemTempJobAlloc)();
        AllocateIndexLists(lists.data(), listCount, *record.casterIndexLists);
        // Writes the light's caster list by hand: entry 0 of the group's list, its only batch, is
        // the one visible caster.
        record.casterIndexLists->visible[groupList].indices[0] = 0;
        record.casterIndexLists->visible[groupList].size = 1;

        ShadowMapJobHeader* header = PrepareShadowMap(results, active, MinMaxAABB(BoxAt(0)));
        ASSERT_NE(nullptr, header);
        device.draws.clear();
        ShaderPassContext context;
        RenderTexture* map = RenderShadowMap(*header, context, 0);
        ASSERT_NE(nullptr, map);
        ASSERT_EQ(7u, s_CullCalls.size()) << "the light's culling, then one per face";
        ASSERT_EQ(6u, s_SplitPlanes.size());
        for (int f = 0; f < 6; ++f)
        {
            // A face is bounded by six planes. They are compared exactly with the header's, since
            // the callback should get the same values and not recomputed ones.
            ASSERT_EQ(6u, s_SplitPlanes[size_t(f)].size()) << f;
            for (int p = 0; p < 6; ++p)
            {
                EXPECT_EQ(header->cullData.splitPlanes[f][p].normal, s_SplitPlanes[size_t(f)][size_t(p)].normal);
                EXPECT_EQ(header->cullData.splitPlanes[f][p].distance, s_SplitPlanes[size_t(f)][size_t(p)].distance);
            }
        }
        std::vector<float> drawn;
        // Not sorted, unlike in RenderFrame: the order shows that face 0 drew instance 0, face 1
        // instance 1 and so on up to face 5.
        for (const auto& draw : device.draws)
            drawn.push_back(draw.first);
        EXPECT_EQ((std::vector<float>{0, 1, 2, 3, 4, 5}), drawn) << "face f draws instance f";
        // The map goes back to the pool before the pool is emptied, and both happen while the test
        // device is still installed. The header is released only after its split planes have been
        // compared.
        GetRenderBufferManager().ReleaseTempBuffer(map);
        GetRenderBufferManager().CleanupAll();
        header->Release();
        active.light = nullptr;
        light->Release();
    }
    // Outside the block above, so the group that names this material is already destroyed.
    Object::DestroyObject(casterMaterial);
    Object::DestroyObject(caster);
    caps = savedCaps;
}
