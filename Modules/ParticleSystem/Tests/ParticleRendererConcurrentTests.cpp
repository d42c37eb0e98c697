// Particle geometry jobs on real worker threads: the draw waits for the job before it reads the
// vertices, the vertices equal those written without workers, and a system destroyed while its job
// runs leaves the particles to the job. Render nodes filled on the preparation jobs draw the same.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueuePrepareContext.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Testing/RecordingGfxDevice.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

namespace
{
    // Compares the vertex bytes that draws read when geometry jobs run inline with those read when
    // they run on worker threads. The fixture builds systems with fixed particle data, schedules
    // or prepares their renderers, draws each node, and a device copies the vertices at the moment
    // of the draw. Each test first takes a reference without workers, then starts the job system
    // and repeats the same work several times. A draw that did not wait for its job, or nodes
    // coming out in another order, would show up as different bytes. Between rounds the jobs are
    // finished before the buffer pool moves to its next frame.
    class ParticleReadbackDevice : public RecordingGfxDevice
    {
    public:
        // Appends instead of replacing, so the draws of several nodes end up one after another in
        // draw order. Only the first vertex buffer is read.
        void DrawBuffers(GfxBuffer*, GfxBuffer* const* vertexBuffers, const uint32_t*, int,
            const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration*) override
        {
            // What the draw sees: the job must have written every vertex by now.
            const uint8_t* data = static_cast<const uint8_t*>(BeginBufferWrite(vertexBuffers[0], 0, 0));
            // Copies just the drawn vertices, at the fixed 36 bytes each: base vertex 32 with 20
            // vertices covers bytes 1152 to 1872. A custom vertex layout would need another stride
            // here.
            for (int r = 0; r < rangeCount; ++r)
                drawn.insert(drawn.end(), data + size_t(ranges[r].baseVertex) * 36,
                    data + size_t(ranges[r].baseVertex + ranges[r].vertexCount) * 36);
        }
        // Grows until a caller clears it; the draw helpers do so before their first draw.
        std::vector<uint8_t> drawn;
    };

    // Remembers objects by instance id instead of by pointer, so a test may destroy one itself and
    // teardown still copes.
    class ParticleRendererConcurrent : public testing::Test
    {
    protected:
        // Starts no workers: a test takes its inline reference first and creates the job system
        // afterwards.
        void SetUp() override
        {
            Physics2DTests::EnsureEngineStarted();
            m_Device = LUDEX_NEW(ParticleReadbackDevice, kMemGfxDevice)();
            SetGfxDevice(m_Device);
            SetRealGfxDevice(m_Device);
        }
        // The order matters: jobs may still be writing into pool buffers, so they finish first;
        // the pool needs the device, so it shuts down before the device is destroyed; the job
        // system stops last.
        void TearDown() override
        {
            SyncParticleGeometryJobs();
            // An id whose object is already gone resolves to null and is skipped, as with the game
            // object the worker test destroys.
            for (int32_t id : m_Roots)
                if (GameObject* root = PPtr<GameObject>::FromInstanceID(id))
                    DestroyObjectHighLevel(root);
            m_Roots.clear();
            // Destroyed in the order they were added, so a test adds a material ahead of the
            // shader it was created from.
            for (int32_t id : m_Assets)
                if (Object* asset = Object::IDToPointer(id))
                    DestroyObjectHighLevel(asset);
            m_Assets.clear();
            ParticleGeometryBufferPool::Shutdown(*m_Device);
            DestroyGfxDevice();
            // Only a test that created the job system may have it stopped here.
            if (m_Jobs)
            {
                StopJobSystem();
                DestroyJobSystem();
            }
        }

        // Builds a system of n particles whose data depends on n and offset alone, so repeated
        // runs must give identical vertices.
        ParticleSystemRenderer& NewSystem(size_t n, float offset)
        {
            GameObject& go = CreateGameObject("burst", "Transform", nullptr);
            m_Roots.push_back(go.GetInstanceID());
            ParticleSystem& system = *static_cast<ParticleSystem*>(AddComponent(go, TypeOf<ParticleSystem>()));
            system.GetReadOnlyState().moveWithTransform = 1;
            ParticleSystemParticles& ps = system.GetParticles();
            // Capacity is rounded up to a multiple of four before the resize, because the loop
            // below also writes the slots past n.
            ps.ArrayReserve(RoundUpToFour(n));
            ps.ArrayResize(n);
            for (size_t i = 0; i < RoundUpToFour(n); ++i)
            {
                // Padding slots repeat the last particle: with n = 397 there are 400 slots, and
                // slots 397 to 399 take the values of particle 396.
                const size_t g = std::min(i, n - 1);
                // Lays the particles out in rows of 37, half a unit apart: particle 40 stands in
                // column 3 of row 1, at y = 0.5.
                ps.position[0].data()[i] = offset + float(g % 37);
                const size_t row = g / 37u;
                ps.position[1].data()[i] = static_cast<float>(row) * 0.5f;
                ps.position[2].data()[i] = -10.0f;
                for (int c = 0; c < 3; ++c)
                    ps.velocity[c].data()[i] = ps.animatedVelocity[c].data()[i] = 0.0f;
                ps.rotation[2].data()[i] = float(g) * 0.1f;
                ps.startSize[0].data()[i] = 0.5f + float(g % 5) * 0.1f;
                // The low bits hold the particle's number under a full alpha, so quads written in
                // the wrong order differ in colour too.
                ps.color.data()[i] = 0xFF000000u | uint32_t(g);
                ps.randomSeed.data()[i] = uint32_t(g);
                // Stays below 100 percent, so no particle counts as expired and collapses to a
                // point.
                ps.agePercent.data()[i] = float(g % 90);
                ps.invStartLifetime.data()[i] = 1.0f;
            }
            // The renderer is never added by name here; adding the particle system has to bring it
            // along.
            return *go.QueryComponent<ParticleSystemRenderer>();
        }

        // Schedules the renderers and draws each node; the bytes the draws saw.
        std::vector<uint8_t> ScheduleAndDraw(std::vector<ParticleSystemRenderer*>& renderers)
        {
            std::vector<BaseRenderer*> list(renderers.begin(), renderers.end());
            RenderNodePrepareContext context;
            // Must come before the nodes are filled, since filling takes over the output that
            // scheduling leaves in the renderer.
            ScheduleParticleGeometryJobs(list.data(), int32_t(list.size()), context);
            m_Device->drawn.clear();
            RenderNodeQueue queue;
            for (ParticleSystemRenderer* renderer : renderers)
            {
                RenderNode& node = queue.Add();
                ParticleSystemRenderer::FillRenderNode(*renderer, node,
                    queue.AllocateScratch(sizeof(ParticleRenderNodeData)));
            }
            for (size_t i = 0; i < queue.size(); ++i)
                DrawParticleRenderNode(queue.GetNodes(), uint32_t(i), 0, 0);
            queue.Clear();
            // Returns a copy, so the caller's reference survives the clearing in the next run.
            return m_Device->drawn;
        }

        // Prepares the renderers' nodes as a camera does (on the preparation jobs when there are workers)
        // and draws each node; the bytes the draws saw.
        std::vector<uint8_t> PrepareAndDraw(std::vector<ParticleSystemRenderer*>& renderers)
        {
            std::vector<SceneNode> nodes(renderers.size(), SceneNode{});
            std::vector<int32_t> indices;
            for (size_t i = 0; i < renderers.size(); ++i)
            {
                nodes[i].renderer = renderers[i];
                indices.push_back(int32_t(i));
            }
            // Points into both vectors without owning them, so they have to outlive the end of
            // preparation.
            const VisibleRendererList list{indices.data(), int32_t(indices.size()), nodes.data()};
            m_Device->drawn.clear();
            RenderNodeQueue queue;
            EndPrepareRenderNodeQueue(BeginPrepareRenderNodeQueue(queue, &list, 1, nullptr, 0, 0));
            // Draws in queue order, so comparing the bytes also pins the order in which
            // preparation places the nodes.
            for (size_t i = 0; i < queue.size(); ++i)
                DrawParticleRenderNode(queue.GetNodes(), uint32_t(i), 0, 0);
            queue.Clear();
            return m_Device->drawn;
        }

        ParticleReadbackDevice* m_Device = nullptr;
        std::vector<int32_t> m_Roots;
        std::vector<int32_t> m_Assets;
        // Set by a test once it has created the job system; teardown reads it.
        bool m_Jobs = false;
    };
}

TEST_F(ParticleRendererConcurrent, WorkerJobsWriteWhatTheDrawWaitsFor)
{
    std::vector<ParticleSystemRenderer*> renderers;
    // Gives counts from 300 to 785, 3255 particles in all. The systems are 40 units apart and 37
    // columns wide, so their grids do not overlap.
    for (int r = 0; r < 6; ++r)
        renderers.push_back(&NewSystem(300u + 97u * static_cast<size_t>(r), float(r) * 40.0f));
    // Sends three of the six through sorting, stretched quads and camera-facing quads; the others
    // keep the defaults.
    renderers[1]->GetSettings().sortMode = kParticleSortDistance;
    renderers[2]->GetSettings().renderMode = kParticleRenderStretched;
    renderers[3]->GetSettings().renderAlignment = kParticleAlignFacing;
    const std::vector<uint8_t> inline_ = ScheduleAndDraw(renderers);
    // Two empty results would compare equal, so the reference must hold something.
    ASSERT_FALSE(inline_.empty());

    CreateJobQueue("Job", "Worker", 3);
    CreateBackgroundJobQueue();
    CreateBatchedJobs();
    m_Jobs = true;
    // A race need not show in one run, hence the repetition. Each round compares 3255 x 4 x 36 =
    // 468,720 bytes.
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        EXPECT_TRUE(inline_ == ScheduleAndDraw(renderers)) << "attempt " << attempt;
        // All jobs end before the pool is told of a new frame, so no buffer is still being written
        // when the pool moves on.
        SyncParticleGeometryJobs();
        ParticleGeometryBufferPool::OnDeviceFrame(*m_Device);
    }
    // Every job dropped its reference: the systems hold theirs alone.
    for (ParticleSystemRenderer* renderer : renderers)
        EXPECT_EQ(1, renderer->GetGameObjectPtr()->QueryComponent<ParticleSystem>()->GetParticles().refCount.load());

    // A system destroyed while its job may still run: the job keeps the particles until it ends.
    std::vector<ParticleSystemRenderer*> one{renderers[0]};
    std::vector<BaseRenderer*> list(one.begin(), one.end());
    RenderNodePrepareContext context;
    ScheduleParticleGeometryJobs(list.data(), 1, context);
    DestroyObjectHighLevel(renderers[0]->GetGameObjectPtr());
    // Nothing is asserted after this wait: the test holds if the job ends normally on the
    // particles it still references.
    SyncParticleGeometryJobs();
}

TEST_F(ParticleRendererConcurrent, NodesFilledOnPreparationJobsDrawWhatTheInlinePreparationDraws)
{
    // With current materials the jobs fill the nodes.
    ShaderFixtureWriter writer("Lab/ParticleNodesConcurrent", 5);
    writer.Variant(writer.Pass(writer.SubShader(), "Main"), "#version 300 es\nvoid main(){}\n");
    Shader* shader = writer.CreateShader();
    Material* material = Material::CreateMaterial(shader, 0);
    m_Assets.push_back(material->GetInstanceID());
    m_Assets.push_back(shader->GetInstanceID());
    // Makes the material current up front; otherwise the nodes would be left to the main thread
    // and the jobs would go untested.
    material->GetSharedMaterialData();
    std::vector<ParticleSystemRenderer*> renderers;
    for (int r = 0; r < 6; ++r)
    {
        // Counts run from 200 to 505, so most systems also have padding slots.
        renderers.push_back(&NewSystem(200u + 61u * static_cast<size_t>(r), float(r) * 40.0f));
        for (int slot = 0; slot < renderers.back()->GetMaterialCount(); ++slot)
            renderers.back()->SetMaterial(material->GetInstanceID(), slot);
    }
    ASSERT_TRUE(BaseRenderer::AreMaterialsReady(*renderers[0]));
    GameObject& eye = CreateGameObject("eye", "Transform", "Camera", nullptr);
    m_Roots.push_back(eye.GetInstanceID());
    // The same camera serves the reference and the worker rounds, since the view goes into the
    // vertices.
    GetRenderManager().SetCurrentCamera(eye.QueryComponent<Camera>());
    const std::vector<uint8_t> inline_ = PrepareAndDraw(renderers);
    ASSERT_FALSE(inline_.empty());
    // Finishes the reference round completely before workers exist, so that no inline work carries
    // over.
    SyncParticleGeometryJobs();
    ParticleGeometryBufferPool::OnDeviceFrame(*m_Device);

    CreateJobQueue("Job", "Worker", 3);
    CreateBackgroundJobQueue();
    CreateBatchedJobs();
    m_Jobs = true;
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        EXPECT_TRUE(inline_ == PrepareAndDraw(renderers)) << "attempt " << attempt;
        SyncParticleGeometryJobs();
        ParticleGeometryBufferPool::OnDeviceFrame(*m_Device);
    }
    // Teardown destroys the camera's game object, so the render manager must let go of it first.
    GetRenderManager().SetCurrentCamera(nullptr);
}
