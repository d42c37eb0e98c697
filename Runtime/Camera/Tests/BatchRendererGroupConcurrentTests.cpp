// Batch renderer groups on worker threads: a culling callback whose job writes the visible
// instances, and batch nodes prepared by jobs, give the same nodes and draws with 0, 1 and 7 workers;
// instanced batch draws, whose writers are jobs, upload the visible instances' matrices with their
// node's LOD fade and the probe SH the loop set for the node.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/BatchRendererGroup.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderNodeQueuePrepareContext.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Graphics/InstancingBatcher.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // Identifies each draw by the x translation of the world matrix current at that moment, which
    // lets a test number its instances through their matrices.
    class BatchCountingDevice : public RecordingGfxDevice
    {
    public:
        VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo&) override
        {
            // An opaque non-null token: the address of a member stands in for a declaration and is
            // not dereferenced by this class.
            return reinterpret_cast<VertexDeclaration*>(&m_Declaration);
        }
        void DrawBuffers(GfxBuffer*, GfxBuffer* const*, const uint32_t*, int, const DrawBuffersRange*, int,
            VertexDeclaration*) override
        {
            // The conversion to int is exact for the numbers used here, whole values below 30000,
            // which a float holds without rounding.
            draws.push_back(int32_t(GetWorldMatrix().GetPosition().x));
        }
        std::vector<int32_t> draws;

    private:
        int m_Declaration = 0;
    };

    // Keeps the even instances of every batch.
    void KeepEvenInstances(void* userData)
    {
        BatchCullingContext& context = *static_cast<BatchCullingContext*>(userData);
        // Each batch owns the part of visibleIndices that starts at its offset, so the batches do
        // not overwrite one another.
        for (int32_t b = 0; b < context.batchCount; ++b)
        {
            BatchVisibility& batch = context.batchVisibility[b];
            // The even indices are packed without gaps and count from the batch's own first
            // instance: four instances give 0, 2 and a visibleCount of 2, and a single instance
            // gives 0 and a count of 1.
            int32_t kept = 0;
            for (int32_t i = 0; i < batch.instanceCount; i += 2)
                context.visibleIndices[batch.offset + kept++] = i;
            batch.visibleCount = kept;
        }
    }

    // Returns the job's fence without waiting, so the context must stay alive until that fence is
    // done. Without a job queue the same function runs inline and the default fence has nothing to
    // wait for, which gives the serial reference run.
    JobFence CullOnJob(BatchRendererGroup&, BatchCullingContext& context, const BatchLODParameters*)
    {
        JobFence fence;
        if (JobQueueExists())
            ScheduleJob(fence, KeepEvenInstances, &context);
        else
            KeepEvenInstances(&context);
        return fence;
    }

    // Batch 0 keeps instances 3 and 1; 9 is past its instances.
    JobFence KeepThreeAndOne(BatchRendererGroup&, BatchCullingContext& context, const BatchLODParameters*)
    {
        const int32_t kept[3] = {3, 9, 1};
        std::copy(kept, kept + 3, context.visibleIndices);
        // Counts the invalid index as well, so dropping it is left to the code under test. Two
        // draws of the three entries are expected, in the order 3, 1.
        context.batchVisibility[0].visibleCount = 3;
        return JobFence();
    }

    // Keeps the uploaded constant data and the instance count of each draw. Its DrawBuffers does
    // not call the base, so draws stays empty here.
    class InstancedBatchDevice : public BatchCountingDevice
    {
    public:
        void UpdateConstantBuffer(ConstantBufferHandle, const void* data, size_t size) override
        {
            // Copies the bytes, so the test can inspect them after the caller's memory has been
            // reused.
            uploads.emplace_back(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        }
        void DrawBuffers(GfxBuffer*, GfxBuffer* const*, const uint32_t*, int, const DrawBuffersRange* ranges, int,
            VertexDeclaration*) override
        {
            instanceCounts.push_back(ranges[0].instanceCount);
        }
        // Copies the value out, since a byte block promises no float alignment. An offset past the
        // end gives 0, so a short upload fails the non-zero expectations instead of reading out of
        // bounds.
        static float FloatAt(const std::vector<uint8_t>& block, size_t offset)
        {
            float value = 0.0f;
            if (offset + sizeof(value) <= block.size())
                std::memcpy(&value, block.data() + offset, sizeof(value));
            return value;
        }
        std::vector<std::vector<uint8_t>> uploads;
        std::vector<uint32_t> instanceCounts;
    };

    // Per node, in order, the instances it draws (by their matrices' x).
    std::vector<int32_t> CullPrepareAndDraw(RendererScene& scene, const CullingParameters& parameters,
        BatchCountingDevice& device)
    {
        // The device is reused between runs, so the draws of the previous run have to go first.
        device.draws.clear();
        {
            CullResults results;
            CullRendererScene(results, parameters, scene);
            PrepareRenderNodeQueue(results, results.nodes, 0);
            // The callbacks are called from this thread in node order. The returned list thus
            // reflects the order of the nodes as well as their content, and nodes without a
            // callback are passed over.
            for (size_t i = 0; i < results.nodes.size(); ++i)
                if (results.nodes[i].drawCallback != nullptr)
                    results.nodes[i].drawCallback(results.nodes.GetNodes(), uint32_t(i), 0, 0);
        }
        return device.draws;
    }
}

// Takes one run without a job queue as the reference and requires the identical draw list, order
// included, from runs with 1 and 7 workers.
TEST(BatchRendererGroupConcurrent, SameNodesAndDrawsWithZeroOneAndSevenWorkers)
{
    ObjectModelTests::EnsureObjectModelStarted();
    BatchCountingDevice device;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    const Vector3f corners[3] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0.5f, 0}};
    const uint32_t triangle[3] = {0, 1, 2};
    Mesh* mesh = ObjectModelTests::NewTestObject<Mesh>();
    mesh->SetVertices(corners, 3);
    mesh->SetIndices(triangle, 3, 0, Mesh::kTopologyTriangles, 0, 0);

    RendererScene scene;
    BatchRendererGroup group(&CullOnJob);
    // The fixed seed repeats the same positions from run to run, so a failure can be reproduced.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> position(-20.0f, 20.0f);
    for (int32_t b = 0; b < 3000; ++b)
    {
        // Cycles through 1, 2, 3 and 4 instances, so batches of odd and even size both occur.
        const int32_t instances = 1 + b % 4;
        const int32_t index = group.AddBatch(mesh->GetInstanceID(), 0, 0, 0,
            AABB(Vector3f(position(random), position(random), position(random)), Vector3f(1, 1, 1)), instances);
        std::vector<Matrix4x4f> matrices(static_cast<size_t>(instances), Matrix4x4f::identity);
        // The x translation encodes batch and instance: instance 2 of batch 12 gets 122. With at
        // most four instances the last digit is always the instance.
        for (int32_t i = 0; i < instances; ++i)
            matrices[size_t(i)].SetTranslate(Vector3f(float(index * 10 + i), 0, 0));
        group.SetInstanceMatrices(index, matrices.data(), instances);
    }
    // The planes enclose a box from -10 to 10 on each axis while the centres reach from -20 to 20,
    // so batches fall on both sides of the culling test.
    const Plane planes[6] = {Plane(1, 0, 0, 10), Plane(-1, 0, 0, 10), Plane(0, 1, 0, 10), Plane(0, -1, 0, 10),
        Plane(0, 0, 1, 10), Plane(0, 0, -1, 10)};
    CullingParameters parameters;
    SetupCullingParameters(parameters, planes, 6, ~0u, uint64_t(1) << 63);

    // A queue left by earlier tests is removed for the serial run and remembered, so that it can
    // be recreated with its worker count at the end.
    const bool hadQueue = JobQueueExists();
    const int previousWorkers = hadQueue ? GetJobQueueWorkerThreadCount() : 0;
    if (hadQueue)
        DestroyJobQueue();
    const std::vector<int32_t> serial = CullPrepareAndDraw(scene, parameters, device);
    // Guards against an empty comparison: two lists without draws would also be equal.
    ASSERT_GT(serial.size(), 400u);
    for (int32_t drawn : serial)
    {
        // The last digit is the instance, and only even ones were kept: 122 gives 2 and then 0.
        EXPECT_EQ(0, drawn % 10 % 2) << drawn;
    }
    for (int workers : {1, 7})
    {
        CreateJobQueue("Job", "Worker", workers);
        // Repeated because the jobs may interleave differently each time, and a single matching
        // run would say little about ordering.
        for (int round = 0; round < 5; ++round)
            ASSERT_EQ(serial, CullPrepareAndDraw(scene, parameters, device)) << workers << " workers, round " << round;
        DestroyJobQueue();
    }
    if (hadQueue)
        CreateJobQueue("Job", "Worker", previousWorkers);
    Object::DestroyObject(mesh);
    // The device is a local of the test, so the global pointers must be cleared before it goes out
    // of scope.
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
}

// Calls the node's custom callback directly on a hand-built constant layout and reads the uploaded
// bytes back at their known offsets.
TEST(BatchRendererGroupConcurrent, InstancedDrawsUploadTheVisibleInstancesMatricesAndTheirNodesFadeAndSH)
{
    ObjectModelTests::EnsureObjectModelStarted();
    // The instance writers run as jobs, so a queue is needed. One is made only if none exists, and
    // only then destroyed at the end.
    const bool hadQueue = JobQueueExists();
    if (!hadQueue)
        CreateJobQueue("Job", "Worker", 2);
    InitBuiltinInstancedProperties();
    const InstancingGlobals saved = GetInstancingGlobals();
    SetInstancingGlobals(ComputeInstancingGlobals(true, 65536, kGfxRendererNull, 128));
    InstancedBatchDevice device;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    // Four 96-byte instances a chunk: matrix, LOD fade, first SH vector.
    GpuProgramParameters stage;
    // Per instance, the matrix fills bytes 0 to 63, the two fade floats start at 64, and the SH
    // vector takes 80 to 95, which closes the 96-byte stride.
    const int cb = stage.AddConstantBuffer("InstancingCB", 4 * 96, 1);
    const int array = stage.AddStructParam(cb, "PerInstance", 0, 96, 4);
    stage.AddMatrixParam("ludex_ObjectToWorldArray", 0, 0, 0, 4, 4, cb, array, nullptr);
    stage.AddValueParam("ludex_LODFadeArray", 64, 0, 0, 2, cb, array, nullptr);
    stage.AddValueParam("ludex_SHArArray", 80, 0, 0, 4, cb, array, nullptr);
    const GpuProgramParameters* stages[InstancingBatcher::kStageCount] = {&stage, nullptr, nullptr, nullptr, nullptr,
        nullptr};
    InstancingBatcher batcher;
    batcher.Build(stages);
    // The block of 384 bytes divided by 96 gives four, so the two visible instances fit into a
    // single draw.
    ASSERT_EQ(4u, batcher.GetMaxInstances());

    const Vector3f corners[3] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0.5f, 0}};
    const uint32_t triangle[3] = {0, 1, 2};
    Mesh* mesh = ObjectModelTests::NewTestObject<Mesh>();
    mesh->SetVertices(corners, 3);
    mesh->SetIndices(triangle, 3, 0, Mesh::kTopologyTriangles, 0, 0);
    BatchRendererGroup group(&KeepThreeAndOne);
    group.AddBatch(mesh->GetInstanceID(), 0, 0, 0, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), 4);
    std::vector<Matrix4x4f> matrices(4, Matrix4x4f::identity);
    for (int32_t i = 0; i < 4; ++i)
        matrices[size_t(i)].SetTranslate(Vector3f(float(i), 0, 0));
    group.SetInstanceMatrices(0, matrices.data(), 4);
    const Plane planes[6] = {Plane(1, 0, 0, 10), Plane(-1, 0, 0, 10), Plane(0, 1, 0, 10), Plane(0, -1, 0, 10),
        Plane(0, 0, 1, 10), Plane(0, 0, -1, 10)};
    CullingParameters parameters;
    SetupCullingParameters(parameters, planes, 6, ~0u, uint64_t(1) << 63);
    RendererScene scene;
    {
        CullResults results;
        CullRendererScene(results, parameters, scene);
        PrepareRenderNodeQueue(results, results.nodes, 0);
        // The checks below index the first node, so the test stops here if culling produced any
        // other number.
        ASSERT_EQ(1u, results.nodes.size());
        RenderNode& node = results.nodes[0];
        ASSERT_NE(nullptr, node.customCallback);
        node.lodFade = 0x8000;
        node.lodFadeMode = 1;
        // Set before the callback runs, as the loop does for a node, because the SH reaches the
        // instances from the device's built-in values.
        device.GetBuiltinParamValues().SetVectorParam(kBuiltinVecSHAr, Vector4f(0.25f, 0.5f, 0.75f, 1.0f));
        const BatchRenderEntry entry{0, 0, {0, 0}};
        BatchRenderData batch{&batcher, false, false, &results.nodes, false, true, &entry, 1};
        node.customCallback(results.nodes.GetNodes(), batch, 0);
        // Waits for the writer jobs; the uploads are complete only after this.
        results.nodes.SyncFences();
        // One draw of two instances: of the indices 3, 9 and 1, the 9 was dropped.
        EXPECT_EQ(std::vector<uint32_t>{2}, device.instanceCounts);
        ASSERT_EQ(1u, device.uploads.size());
        for (size_t slot = 0; slot < 2; ++slot)
        {
            // Slot 0 starts at byte 0 and slot 1 at byte 96. Offset 48 is the x of the matrix's
            // fourth column, the translation, so slot 0 reads 3 and slot 1 reads 1, in the order
            // the callback wrote them.
            const size_t base = slot * 96;
            EXPECT_FLOAT_EQ(slot == 0 ? 3.0f : 1.0f, InstancedBatchDevice::FloatAt(device.uploads[0], base + 48));
            // The 16-bit fade is expanded to the range 0 to 1: 32768 / 65535 is about 0.500008,
            // not exactly one half.
            EXPECT_FLOAT_EQ(float(0x8000) / 65535.0f, InstancedBatchDevice::FloatAt(device.uploads[0], base + 64));
            // The first and last components of the SH vector, x at byte 80 and w at byte 92, show
            // that all of it arrived in both slots.
            EXPECT_FLOAT_EQ(0.25f, InstancedBatchDevice::FloatAt(device.uploads[0], base + 80));
            EXPECT_FLOAT_EQ(1.0f, InstancedBatchDevice::FloatAt(device.uploads[0], base + 92));
        }

        // Without instancing, one draw per visible instance.
        device.instanceCounts.clear();
        // The same node and batch data are used again with just this flag changed, so the
        // difference in draws comes from it alone.
        batch.notInstanced = true;
        node.customCallback(results.nodes.GetNodes(), batch, 0);
        EXPECT_EQ((std::vector<uint32_t>{1, 1}), device.instanceCounts);
    }
    Object::DestroyObject(mesh);
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    // The instancing globals are process-wide, so the saved ones are put back for the tests that
    // follow.
    SetInstancingGlobals(saved);
    if (!hadQueue)
        DestroyJobQueue();
}
