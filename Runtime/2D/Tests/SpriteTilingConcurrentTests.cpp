// Tiling jobs on worker threads: the generated mesh matches and each job drops its own reference.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/2D/SpriteTiling/SpriteTiling.h"
#include "Runtime/2D/SpriteTiling/TilingShapeGenerator.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Jobs/Tests/JobTestSupport.h"

namespace
{
    class SpriteTilingConcurrent : public JobTests::JobSystemTest
    {
    };
}

// Each of the eight jobs has a mesh and a width of its own, so a job that wrote into another's
// block would show up as a wrong vertex count or end position.
TEST_F(SpriteTilingConcurrent, GenerationJobsWriteTheirOwnBlocksAndReleaseThem)
{
    const int kBlocks = 8;
    SharedMeshData* meshes[kBlocks];
    JobFence fences[kBlocks];
    for (int b = 0; b < kBlocks; ++b)
    {
        meshes[b] = SharedMeshData::Create(kMemSprites);
        SpriteTilingJobData record;
        // With no borders and a 1 x 1 source, width b + 1 gives one cell of b + 1 whole tiles, so
        // 4 * (b + 1) vertices; b = 2 gives 12.
        const Vector2f size(1.0f + float(b), 1.0f);
        SpriteTiling::ComputeSections(Vector4f(), Vector2f(), size, Vector2f(1, 1), record.sections,
            record.sectionCount);
        int32_t indices = 0, vertices = 0;
        SpriteTiling::CountGeometry(0.5f, 2, false, record.sections, record.sectionCount, indices, vertices);
        meshes[b]->vertexData.Resize(uint32_t(vertices), (1u << kVertexPosition) | (1u << kVertexTexCoord0), 0,
            kVertexStreamsSplitPositionNormalTangent, kDefaultChannelFormats);
        meshes[b]->indexBuffer.resize_initialized(size_t(indices) * 2);
        // Create leaves one reference with the test. This second one belongs to the job, so the
        // count is back at 1 once the fence is synced.
        meshes[b]->AddRef();
        record.meshData = meshes[b];
        SpriteTiling::ScheduleGenerateJob(fences[b], 2, record);
    }
    // Shape jobs alongside.
    Polygon2D shapes[kBlocks];
    JobFence shapeFences[kBlocks];
    for (int b = 0; b < kBlocks; ++b)
    {
        TilingShapeLayout layout;
        layout.pivot = Vector2f(0.5f, 0.5f);
        layout.oldSize = Vector2f(1, 1);
        layout.newSize = Vector2f(2, 1);
        layout.drawMode = 1;
        TilingShapeGenerator::ScheduleGenerate(shapeFences[b], layout, Vector2f(-0.5f, -0.5f), Vector2f(0.5f, 0.5f),
            shapes[b], 0.0025f);
    }
    for (int b = 0; b < kBlocks; ++b)
    {
        // Both fences are waited for before any result is read, as the jobs may write the mesh and
        // the shape until then.
        SyncFence(fences[b]);
        SyncFence(shapeFences[b]);
        EXPECT_EQ(1, meshes[b]->GetRefCount());
        EXPECT_EQ(uint32_t(4 * (b + 1)), meshes[b]->subMeshes[0].vertexCount);
        float last[3];
        const StridedPointer p = meshes[b]->vertexData.GetChannelData(kVertexPosition, 0);
        // Vertex 4 * (b + 1) - 2 is the third of the last tile, its top-right corner; for b = 2
        // that is vertex 10 at x = 3, as the layout starts at 0.
        std::memcpy(last, p.data + size_t(4 * (b + 1) - 2) * p.stride, sizeof(last));
        EXPECT_FLOAT_EQ(float(b + 1), last[0]) << "the last tile ends at the size";
        ASSERT_EQ(1, shapes[b].GetPathCount());
        EXPECT_FLOAT_EQ(1.0f, shapes[b].GetPath(0)[2].x);
        meshes[b]->Release();
    }
}
