// Batches drawn for real on the OpenGL ES device into a 16x16 target and read back: an instanced
// batch whose instances are placed by their object matrices, and a dynamic batch of quads
// transformed on job workers. Every pixel is compared with the colour its quadrant should have.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsFeatures.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/Graphics/BatchRendering.h"
#include "Runtime/Graphics/InstancingBatcher.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Vector3.h"

namespace
{
    // Places each instance by the matrix at its gl_InstanceID, so a wrong or missing matrix shows
    // up as a wrong quadrant. The array size of 8 is what the batcher must report as its maximum.
    // The #version line has to come first in the text, hence no line break after the opening
    // parenthesis.
    const char* const kInstancedQuadProgram = R"(#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
struct LudexInstanceData { highp mat4 ludex_ObjectToWorldArray; };
layout(std140) uniform LudexInstancing_Quads { LudexInstanceData ludex_Instances[8]; };
void main() { gl_Position = ludex_Instances[gl_InstanceID].ludex_ObjectToWorldArray * vec4(in_POSITION0.xyz, 1.0); }
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 SV_Target0;
void main() { SV_Target0 = vec4(1.0, 0.5, 0.25, 1.0); }
#endif
)";

    // Uses the position as clip space and applies no matrix. The quads can only land in their
    // quadrants if the batch has already transformed the vertices.
    const char* const kWorldQuadProgram = R"(#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
void main() { gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0); }
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 SV_Target0;
void main() { SV_Target0 = vec4(0.25, 1.0, 0.5, 1.0); }
#endif
)";

    // The same quad twice: the mesh holds the CPU data that dynamic batching transforms, the
    // buffers and declaration serve draws straight from the device. The scene itself frees
    // nothing; the fixture does.
    struct BatchGLESScene
    {
        SharedMeshData* mesh = nullptr;
        GfxBuffer* vertices = nullptr;
        GfxBuffer* indices = nullptr;
        VertexDeclaration* declaration = nullptr;
    };

    // Gives both the CPU mesh and the device buffers for each node, so one callback serves the
    // instanced and the dynamic pass.
    bool SetupBatchGLESMesh(const RenderNode*, uint32_t, uint32_t, void* userData, BatchRenderingMesh& out)
    {
        const BatchGLESScene& scene = *static_cast<BatchGLESScene*>(userData);
        out.data = scene.mesh;
        out.batchable = true;
        out.draw.indexBuffer = scene.indices;
        out.draw.vertexBuffers[0] = scene.vertices;
        out.draw.strides[0] = 12;
        out.draw.streamCount = 1;
        out.draw.declaration = scene.declaration;
        out.channelSubset = 1;
        return true;
    }

    class BatchRenderingGLESConcurrent : public GfxDeviceGLESTest
    {
    protected:
        void SetUp() override
        {
            GfxDeviceGLESTest::SetUp();
            // Without a device nothing below is set up. TearDown still runs, so it checks the
            // mesh, the device and m_JobsRunning before undoing anything.
            if (m_Device == nullptr)
                return;
            CreateJobQueue("Job", "Worker", 2);
            CreateBatchedJobs();
            m_JobsRunning = true;
            InitBuiltinInstancedProperties();
            // Instancing globals and feature flags are process-wide. They are saved before being
            // changed so that TearDown can restore them for other tests.
            m_SavedGlobals = GetInstancingGlobals();
            m_SavedFeatures = GetGraphicsFeatureFlags();
            SetGraphicsFeatureFlags(m_SavedFeatures | kGraphicsFeatureInstancing);
            SetInstancingGlobals(ComputeInstancingGlobals(true, 65536, kGfxRendererOpenGLES3x, 128));

            // A unit quad (0,0)-(1,1) as two triangles, on the CPU and in device buffers.
            SharedMeshData* mesh = SharedMeshData::Create(kMemTempAlloc);
            mesh->vertexData.Resize(4, 1u << kVertexPosition, 0, kVertexStreamsAllInStream0, kDefaultChannelFormats);
            const std::vector<float> corners = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
            // A straight copy works because position is the only channel: 4 vertices of 12 bytes,
            // the same 48 bytes as the 12 floats.
            std::memcpy(mesh->vertexData.GetData(), corners.data(), corners.size() * sizeof(float));
            const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
            mesh->indexBuffer.resize_uninitialized(sizeof(indices));
            std::memcpy(mesh->indexBuffer.data(), indices, sizeof(indices));
            SubMesh subMesh;
            subMesh.indexCount = 6;
            subMesh.vertexCount = 4;
            mesh->subMeshes.push_back(subMesh);
            m_Scene.mesh = mesh;
            m_Scene.vertices = VertexBuffer(corners, 12);
            GfxBufferDesc desc;
            desc.size = sizeof(indices);
            desc.stride = 2;
            desc.target = kGfxBufferTargetIndex;
            m_Scene.indices = m_Device->CreateBuffer(desc);
            m_Device->UpdateBuffer(m_Scene.indices, indices, 0);
            // Added to the fixture's buffer list rather than being destroyed in this class.
            m_Buffers.push_back(m_Scene.indices);
            // Taken from the mesh's own channels, so the declaration agrees with the layout of the
            // bytes uploaded above.
            m_Scene.declaration = m_Device->GetVertexDeclaration(mesh->vertexData.GetChannels());
        }
        void TearDown() override
        {
            // Jobs may still use the nodes and the mesh, so the fences are waited for before the
            // queue is cleared, the mesh released and the workers stopped. The base class goes
            // last.
            m_Queue.SyncFences();
            m_Queue.Clear();
            if (m_Scene.mesh)
                m_Scene.mesh->Release();
            if (m_Device)
            {
                SetInstancingGlobals(m_SavedGlobals);
                SetGraphicsFeatureFlags(m_SavedFeatures);
            }
            if (m_JobsRunning)
            {
                StopJobSystem();
                DestroyJobSystem();
            }
            GfxDeviceGLESTest::TearDown();
        }

        // One node per quadrant given as (column, row) of the 2x2 grid.
        void AddQuadrantNodes(std::initializer_list<std::pair<int, int>> quadrants)
        {
            // Only the entries are cleared. The caller clears the queue itself, after syncing its
            // fences.
            m_Entries.clear();
            for (const auto& quadrant : quadrants)
            {
                RenderNode& node = m_Queue.Add();
                // Column or row 0 moves the unit quad to -1..0 in clip space and 1 leaves it at
                // 0..1. On a 16-pixel target each half is 8 pixels.
                node.worldMatrix.SetTranslate(Vector3f(float(quadrant.first) - 1.0f, float(quadrant.second) - 1.0f, 0));
                node.geometryID = 2;
                m_Entries.push_back(BatchRenderEntry{uint32_t(m_Queue.size() - 1), 0, {0, 0}});
            }
        }

        // Each 8x8 quadrant is the colour or the clear colour, pixel for pixel.
        void ExpectQuadrants(const std::vector<uint8_t>& pixels, const bool filled[2][2], const uint8_t colour[3])
        {

            for (int y = 0; y < 16; ++y)
            {
                for (int x = 0; x < 16; ++x)
                {
                    const uint8_t* p = &pixels[size_t(y * 16 + x) * 4];
                    // Indexed by column, then row: pixel (9, 3) looks up filled[1][0]. Row 0 is
                    // the one at clip-space y = -1.
                    const bool inside = filled[x / 8][y / 8];
                    // Alpha is not compared. The tolerance of 1 allows for rounding, as 0.5 * 255
                    // is 127.5. A failed ASSERT leaves only this helper, so one wrong pixel is
                    // reported instead of hundreds.
                    for (int c = 0; c < 3; ++c)
                        ASSERT_NEAR(inside ? colour[c] : 0, p[c], 1) << x << "," << y << " channel " << c;
                }
            }
        }

        RenderNodeQueue m_Queue;
        std::vector<BatchRenderEntry> m_Entries;
        BatchGLESScene m_Scene;
        InstancingGlobals m_SavedGlobals;
        uint32_t m_SavedFeatures = 0;
        bool m_JobsRunning = false;
    };
}

TEST_F(BatchRenderingGLESConcurrent, InstancedAndDynamicBatchesDrawTheirQuadsInPlace)
{
#if defined(LUDEX_TSAN)
    GTEST_SKIP() << "the software rasterizer's threads synchronise in uninstrumented driver code, which "
                    "ThreadSanitizer reports as races";
#endif
    ColorTarget(16, 16);
    GfxRasterState noCull = MakeDefaultRasterDescriptionGLES();
    // Culling is off so that the winding of the quads cannot decide whether they appear.
    noCull.cullMode = kCullOff;
    m_Device->SetRasterState(m_Device->CreateRasterState(noCull));

    // Instanced: three quadrants from one draw, each instance placed by its own object matrix.
    GlslGpuProgramGLES* instanced = CreateProgram(kInstancedQuadProgram);
    ASSERT_NE(nullptr, instanced);
    ASSERT_TRUE(instanced->IsSupported());
    InstancingBatcher batcher;
    // Stages without instance data stay null; only the vertex shader declares the instance block.
    const GpuProgramParameters* stages[InstancingBatcher::kStageCount] = {};
    stages[kShaderVertex] = &Parameters(instanced);
    batcher.Build(stages);
    ASSERT_EQ(8u, batcher.GetMaxInstances());

    // Cleared to black, so a quadrant that no quad covers must read back as 0.
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    UseProgram(instanced);
    AddQuadrantNodes({{0, 0}, {1, 0}, {0, 1}});
    BatchRenderingPass pass;
    pass.instancing = &batcher;
    const uint64_t drawsBefore = m_Device->GetFrameStats().drawCalls;
    RenderBatch(m_Queue, m_Entries.data(), int(m_Entries.size()), pass, 1, &SetupBatchGLESMesh, &m_Scene);
    // Exactly one more draw call shows that the three nodes were instanced. The right pixels alone
    // would not, since three single draws could produce them too.
    EXPECT_EQ(drawsBefore + 1, m_Device->GetFrameStats().drawCalls);
    // Column 0 is filled in both rows and column 1 only in row 0, which leaves quadrant (1, 1)
    // empty.
    const bool threeQuadrants[2][2] = {{true, true}, {true, false}};
    const uint8_t orange[3] = {255, 128, 64};
    ExpectQuadrants(ReadPixels(16, 16), threeQuadrants, orange);

    // Dynamic: two quadrants transformed into one chunk and drawn in world space.
    m_Queue.SyncFences();
    m_Queue.Clear();
    GlslGpuProgramGLES* world = CreateProgram(kWorldQuadProgram);
    ASSERT_NE(nullptr, world);
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    UseProgram(world);
    // Listed from the far corner to the near one, so the quads are placed by their matrices and
    // not by their order.
    AddQuadrantNodes({{1, 1}, {0, 0}});
    // A fresh pass drops the batcher pointer, so this draw cannot take the instanced path again.
    pass = BatchRenderingPass();
    pass.dynamicBatching = true;
    const uint64_t batchesBefore = m_Device->GetFrameStats().drawCalls;
    RenderBatch(m_Queue, m_Entries.data(), int(m_Entries.size()), pass, 1, &SetupBatchGLESMesh, &m_Scene);
    EXPECT_EQ(batchesBefore + 1, m_Device->GetFrameStats().drawCalls);
    // Quadrants (0, 0) and (1, 1). The other two must be black, which also shows that nothing is
    // left of the instanced draw.
    const bool diagonal[2][2] = {{true, false}, {false, true}};
    const uint8_t green[3] = {64, 255, 128};
    ExpectQuadrants(ReadPixels(16, 16), diagonal, green);
}
