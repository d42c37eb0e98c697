// Particle renderer nodes as node preparation makes them: the manager's prepare callback, job and
// main-thread passes, the node's own fields and the bounds a folded-in update leaves.
#include <gtest/gtest.h>

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemGeometryJob.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Tests/ParticleRendererTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueuePrepareContext.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

using ParticleTests::ParticleRendererDrawTest;

// Takes particle renderers through node preparation and drawing on a device that records draws. A
// system's particles become a renderer output once geometry is scheduled, the output is copied
// into a node's custom data in a RenderNodeQueue, and the draw callbacks turn nodes into index and
// vertex ranges. Nodes come about by three routes: PrepareSingleRenderer with AddAsRenderNode, the
// begin/end queue preparation, or FillRenderNode called by hand. The first two read the current
// camera of the shared render manager, so those tests set it beforehand and put it back to null
// afterwards.
TEST_F(ParticleRendererDrawTest, TheManagersPrepareCallbackFollowsTransformsAndSchedulesOneNodeAPass)
{
    // The manager put its callback in the particle renderers' prepare list.
    const auto& callbacks = GlobalCallbacks::Get().prepareRenderers[kRendererParticleSystem];
    bool registered = false;
    // Scans the whole list, because the position of the callback among other entries is not part
    // of the contract.
    for (uint32_t i = 0; i < callbacks.GetCount(); ++i)
        registered = registered ||
            callbacks.GetEntry(i).function == reinterpret_cast<void*>(&ParticleSystem::BeforeRenderCallback);
    EXPECT_TRUE(registered);

    ParticleSystemRenderer& renderer = NewRenderer();
    ParticleSystem& system = NewSystemOn(renderer);
    // Simulated in the space of another transform, which moves after the step.
    Transform& space = *NewRoot("space").QueryComponent<Transform>();
    // With the value 2 the system follows moveWithCustomTransform instead of its own transform, so
    // its localToWorld has to come from `space`.
    system.GetReadOnlyState().moveWithTransform = 2;
    system.GetReadOnlyState().moveWithCustomTransform = PPtr<Transform>(&space);
    AddStillParticles(system, 3);
    // Moved only after the particles are in place: localToWorld can show x = 4 later only if
    // preparation reads the transform again.
    space.SetLocalPosition(Vector3f(4.0f, 0.0f, 0.0f));
    RenderNodeQueue queue;
    EXPECT_EQ(-1, renderer.AddAsRenderNode(queue)) << "nothing scheduled for this pass";
    // Without a current camera preparation refuses and schedules nothing, which the zero particle
    // count confirms.
    GetRenderManager().SetCurrentCamera(nullptr);
    EXPECT_FALSE(renderer.PrepareSingleRenderer());
    EXPECT_EQ(0u, renderer.GetOutput().particleCount);

    Camera& camera = *NewRoot("eye", "Camera").QueryComponent<Camera>();
    GetRenderManager().SetCurrentCamera(&camera);
    EXPECT_TRUE(renderer.PrepareSingleRenderer());
    EXPECT_FLOAT_EQ(4.0f, system.GetState().localToWorld.GetPosition().x) << "the transform pass ran first";
    EXPECT_EQ(3u, renderer.GetOutput().particleCount);
    // Adding consumes the scheduled output: the first call succeeds with 0, the second finds
    // nothing left and returns -1, just as before scheduling.
    EXPECT_EQ(0, renderer.AddAsRenderNode(queue));
    EXPECT_EQ(-1, renderer.AddAsRenderNode(queue)) << "a scheduled output fills one node";
    GetRenderManager().SetCurrentCamera(nullptr);
    queue.Clear();
}

TEST_F(ParticleRendererDrawTest, NodePreparationFillsReadyRenderersOnJobsAndTheRestOnTheMainThread)
{
    // A renderer whose material is current gets its node from the jobs, ahead of the nodes the main
    // thread adds afterwards; one naming a material that does not resolve waits for the main thread.
    Shader* shader = NewShader("Lab/ParticleNodes");
    Material* material = Material::CreateMaterial(shader, 0);
    // Asking for the shared data brings the material up to date; the readiness assertion on the
    // second renderer below relies on it.
    material->GetSharedMaterialData();
    ParticleSystemRenderer* renderers[2];
    for (int r = 0; r < 2; ++r)
    {
        renderers[r] = &NewRenderer();
        AddStillParticles(NewSystemOn(*renderers[r]), 2);
    }
    // Every slot is set, so no default material left in a slot can decide whether a renderer
    // counts as ready.
    for (int slot = 0; slot < renderers[0]->GetMaterialCount(); ++slot)
    {
        renderers[0]->SetMaterial(0x7FFFFFF0, slot);
        renderers[1]->SetMaterial(material->GetInstanceID(), slot);
    }
    // Both preconditions matter: with two ready or two unready renderers the node order checked
    // below would say nothing about the two routes.
    ASSERT_FALSE(BaseRenderer::AreMaterialsReady(*renderers[0]));
    ASSERT_TRUE(BaseRenderer::AreMaterialsReady(*renderers[1]));

    SceneNode nodes[2] = {};
    nodes[0].renderer = renderers[0];
    nodes[1].renderer = renderers[1];
    // Two lists, so that the first renderer hands only itself to the main thread.
    const int32_t first = 0, second = 1;
    // Each list is an index array, its length and the node array the indices point into. The lists
    // only point at `first`, `second` and `nodes`, so these must live until preparation has ended.
    const VisibleRendererList lists[2] = {{&first, 1, nodes}, {&second, 1, nodes}};
    Camera& camera = *NewRoot("eye", "Camera").QueryComponent<Camera>();
    GetRenderManager().SetCurrentCamera(&camera);
    RenderNodeQueue queue;
    // The queue is complete only once the end call returns, because that is where the main thread
    // adds the nodes the jobs left out.
    EndPrepareRenderNodeQueue(BeginPrepareRenderNodeQueue(queue, lists, 2, nullptr, 0, 0));
    GetRenderManager().SetCurrentCamera(nullptr);
    ASSERT_EQ(2u, queue.size());
    // The order is the reverse of the lists: the ready renderer was listed second but its node
    // comes first, so the route and not the list position decides.
    EXPECT_EQ(static_cast<const BaseRenderer*>(renderers[1]), queue[0].renderer);
    EXPECT_EQ(static_cast<const BaseRenderer*>(renderers[0]), queue[1].renderer);
    EXPECT_EQ(2u, static_cast<const ParticleRenderNodeData*>(queue[0].customData)->output.particleCount);
    queue.Clear();
    // Geometry jobs may outlast the queue, so they are finished before the material goes, and the
    // material goes before the shader it was created from.
    SyncParticleGeometryJobs();
    DestroyObjectHighLevel(material);
    DestroyObjectHighLevel(shader);
}

TEST_F(ParticleRendererDrawTest, TheNodeNamesItsRendererAndResolvesProbesOnlyForAPassThatSamplesThem)
{
    Shader* shader = NewShader("Lab/ParticleProbes");
    Material* material = Material::CreateMaterial(shader, 0);
    material->GetSharedMaterialData();
    ParticleSystemRenderer& renderer = NewRenderer();
    AddStillParticles(NewSystemOn(renderer), 2);
    for (int slot = 0; slot < renderer.GetMaterialCount(); ++slot)
        renderer.SetMaterial(material->GetInstanceID(), slot);
    // The renderer asks for probes in both passes; whether the node shows it must depend on the
    // prepare flags alone.
    renderer.SetLightProbeUsage(1);
    renderer.GetSettings().sortingFudge = 2.5f;

    SceneNode node{};
    node.renderer = &renderer;
    const int32_t index = 0;
    const VisibleRendererList list{&index, 1, &node};
    Camera& camera = *NewRoot("eye", "Camera").QueryComponent<Camera>();
    GetRenderManager().SetCurrentCamera(&camera);
    // The same renderer is prepared twice, so each round has its own queue and finishes its
    // geometry jobs before the next one.
    for (uint32_t flags : {0u, uint32_t(kPrepareSampleLightProbes)})
    {
        RenderNodeQueue queue;
        EndPrepareRenderNodeQueue(BeginPrepareRenderNodeQueue(queue, &list, 1, nullptr, 0, flags));
        ASSERT_EQ(1u, queue.size()) << flags;
        const RenderNode& made = queue[0];
        EXPECT_EQ(renderer.GetInstanceID(), made.instanceID) << flags;
        EXPECT_EQ(0, made.lodMask) << flags;
        EXPECT_FLOAT_EQ(2.5f, made.sortingFudge) << flags;
        // Masking and shifting isolates the probe field of the packed flags: the usage of 1 set
        // above arrives as 1 in the sampling pass and as 0 in the other.
        EXPECT_EQ(flags != 0 ? 1u : 0u,
            (made.rendererFlags & BaseRenderer::kLightProbeMask) >> BaseRenderer::kLightProbeShift)
            << flags;
        // Probe bounds are checked only for the sampling pass; for the other nothing is promised
        // about them.
        if (flags != 0)
        {
            EXPECT_EQ(made.worldAABB.GetCenter(), made.probeBounds.GetCenter());
        }
        queue.Clear();
        SyncParticleGeometryJobs();
    }
    GetRenderManager().SetCurrentCamera(nullptr);
    DestroyObjectHighLevel(material);
    DestroyObjectHighLevel(shader);
}

TEST_F(ParticleRendererDrawTest, SchedulingThatFoldsInAnUpdateBringsTheRendererBoundsUpToDate)
{
    ParticleSystemRenderer& renderer = NewRenderer();
    ParticleSystem& system = NewSystemOn(renderer);
    system.GetReadOnlyState().cullingMode = 3;
    // Particles must exist before the update is scheduled, so that there is something to simulate
    // and to bound.
    system.Emit(10);
    ParticleSystem::ScheduleAllUpdates(0.1f, 0.1f);
    // Without a pending update the checks after scheduling could pass with nothing folded in.
    ASSERT_TRUE(system.IsJobPending());
    BaseRenderer* list[1] = {&renderer};
    // Geometry needs finished particles, so scheduling first completes the pending update; the
    // bounds must be refreshed in the same call.
    ScheduleParticleGeometryJobs(list, 1, RenderNodePrepareContext());
    EXPECT_FALSE(system.IsJobPending());
    EXPECT_TRUE(GetRendererUpdateManager().IsRendererUpToDate(renderer));
    // Closes the update round opened by ScheduleAllUpdates, even though this system's job has
    // already been completed.
    ParticleSystem::EndUpdateAll();
}

TEST_F(ParticleRendererDrawTest, ALoopsRunOfNodesSharingTheirGeometryDrawsOnceWithARangePerNode)
{
    ParticleSystemRenderer* renderers[2];
    for (int r = 0; r < 2; ++r)
    {
        renderers[r] = &NewRenderer();
        ParticleSystem& system = NewSystemOn(*renderers[r]);
        system.GetReadOnlyState().moveWithTransform = 1;
        // Different counts keep the two ranges apart: 3 quads give 3 x 6 = 18 indices, 2 quads
        // give 12 indices and 8 vertices.
        AddStillParticles(system, r == 0 ? 3 : 2);
    }
    RenderNodePrepareContext context;
    BaseRenderer* list[2] = {renderers[0], renderers[1]};
    // One call for both renderers places their vertices in the same buffer, which a shared draw
    // requires.
    ScheduleParticleGeometryJobs(list, 2, context);
    RenderNodeQueue queue;
    for (ParticleSystemRenderer* renderer : renderers)
        ParticleSystemRenderer::FillRenderNode(*renderer, queue.Add(),
            queue.AllocateScratch(sizeof(ParticleRenderNodeData)));
    const RenderNode* nodes = queue.GetNodes();
    ASSERT_EQ(&DrawParticleRenderNodeBatch, nodes[0].customCallback) << "the loops hand runs to the batch callback";
    EXPECT_EQ(nodes[0].batchWordA, nodes[1].batchWordA);

    // The first field is the node's index in the queue, the second picks the part to draw: 0 for
    // quads, 1 for trails.
    const BatchRenderEntry entries[2] = {{0, 0, {0, 0}}, {1, 0, {0, 0}}};
    const BatchRenderData batch{nullptr, false, true, &queue, false, false, entries, 2};
    nodes[0].customCallback(nodes, batch, -1);
    EXPECT_EQ(1, device->drawCount);
    ASSERT_EQ(2u, device->drawnRanges.size());
    const ParticleRenderOutput& second = renderers[1]->GetOutput();
    EXPECT_EQ(18u, device->drawnRanges[0].indexCount);
    EXPECT_EQ(0u, device->drawnRanges[0].baseVertex);
    EXPECT_EQ(12u, device->drawnRanges[1].indexCount);
    EXPECT_EQ(8u, device->drawnRanges[1].vertexCount);
    // Offsets are kept in bytes, base vertices in vertices. The first renderer's 3 particles
    // reserve 4 quads or 16 vertices, so with a 36-byte stride the offset 576 becomes base vertex
    // 16.
    EXPECT_EQ(uint32_t(second.vertexOffset) / second.vertexStride, device->drawnRanges[1].baseVertex);

    // Another sprite texture, or another mask interaction, takes a draw of its own.
    ParticleRenderNodeData& data = *static_cast<ParticleRenderNodeData*>(nodes[1].customData);
    // Changes the node's own copy of the output; the renderer keeps its values.
    data.output.spriteTexture = 7;
    nodes[0].customCallback(nodes, batch, -1);
    // The split run adds two draws, 1 + 2 = 3, and the device keeps the ranges of the last draw
    // only, hence a single range.
    EXPECT_EQ(3, device->drawCount);
    EXPECT_EQ(1u, device->drawnRanges.size());
    // The texture is put back first, so that the mask interaction alone splits the run.
    data.output.spriteTexture = 0;
    data.maskInteraction = 1;
    nodes[0].customCallback(nodes, batch, -1);
    EXPECT_EQ(5, device->drawCount);
    queue.Clear();
}

TEST_F(ParticleRendererDrawTest, AMaskedRenderersTrailsDrawWithItsStencilState)
{
    // Only handed to the recording device's draw.
    GfxBuffer trailBuffer{GfxBufferDesc{}};
    ParticleRenderNodeData data{};
    // With no quads to draw, each recorded draw comes from the trail.
    data.renderMode = kParticleRenderNone;
    data.output.trailVertexCount = 8;
    data.output.trailVertexOffset = 48;
    data.output.trailVertexBuffer = &trailBuffer;
    RenderNode node;
    node.customData = &data;
    for (int32_t mask : {0, 1, 2})
    {
        // Clears the recorded calls, so that the stencil count covers one mask value at a time.
        device->ClearCalls();
        data.maskInteraction = mask;
        DrawParticleRenderNode(&node, 0, 0, 1);
        ASSERT_EQ(1u, device->drawnRanges.size());
        // The byte offset 48 comes back as first vertex 2, which means 24 bytes per trail vertex.
        EXPECT_EQ(2u, device->drawnRanges[0].firstVertex);
        EXPECT_EQ(mask == 0 ? 0u : 1u, device->CountOf("SetStencilState")) << "mask interaction " << mask;
    }
    // Trail entries of two nodes on one trail buffer share one strip draw.
    RenderNode nodes[2];
    // Both nodes share one data block, so buffer and mask agree; the mask is still 2 from the last
    // round of the loop.
    nodes[0].customData = nodes[1].customData = &data;
    const BatchRenderEntry entries[2] = {{0, 1, {0, 0}}, {1, 1, {0, 0}}};
    // The draw counter has been running through the loop above, so only the difference is
    // compared.
    const int before = device->drawCount;
    DrawParticleRenderNodes(nodes, entries, 2);
    EXPECT_EQ(before + 1, device->drawCount);
    EXPECT_EQ(2u, device->drawnRanges.size());
}
