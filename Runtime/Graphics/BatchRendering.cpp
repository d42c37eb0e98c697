/*
 * Turns a list of render node entries into fewer draws by joining neighbours. RenderBatch hands
 * the whole list to the instancing pass if there is one; otherwise it grows a run from the entry
 * it stands on. Statically batched nodes become index ranges of one shared mesh, small meshes are
 * copied into world space by geometry jobs, and an entry that joins no run goes to its node's draw
 * callback. Runs take consecutive entries only, so the order of the list is kept. A round's job
 * block belongs to the geometry job once that is scheduled, and its cleanup frees it.
 */
#include "Runtime/Graphics/BatchRendering.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/BatchGeometry.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GeometryJob.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/Jobs/JobQueue.h"

namespace
{
    const uint32_t kStaticBatchIndexLimit = 0x60000;
    // The batch writes 16-bit indices: 65535 vertices use the values 0 to 65534.
    const uint32_t kDynamicBatchMaxVertices = 65535;
    const uint32_t kDynamicBatchMaxIndices = 32000;
    const uint32_t kDynamicBatchMeshVertexLimit = 300;
    const uint32_t kDynamicBatchAttributeLimit = 900;
    const int kMeshesPerJob = 64;
    const int kJobsPerRound = 88;
    const int kStackRanges = 32;

    // Each step clears the lowest set bit, so the loop runs once per set bit: 1011 becomes 1010,
    // 1000, then 0, which gives 3.
    int CountBits(uint32_t v)
    {
        int n = 0;
        for (; v; v &= v - 1)
            ++n;
        return n;
    }

    // How far ahead of the entry being looked at the walk loads nodes.
    constexpr int kBatchNodesAhead = 8;

    // Mirrored nodes stay out of dynamic batches: such a batch is drawn with an identity matrix
    // and transform type 0, which cannot carry one mesh's flipped winding.
    bool IsMirrored(const RenderNode& node)
    {
        return (uint32_t(node.transformType) & kOddNegativeScaleTransform) != 0;
    }

    // One mesh of a geometry job: what the worker reads to write it.
    struct BatchJobMesh
    {
        Matrix4x4f worldMatrix;
        const uint16_t* indices;
        const uint8_t* vertices;  // the sub-mesh's first vertex
        VertexChannelsInfo layout;
        uint32_t sourceStride;
        uint32_t firstVertex;  // what the indices count from
        uint32_t indexCount;
        uint32_t vertexCount;
        uint32_t transformFlags;
        int32_t topology;
    };

    // Allocated without running a constructor, so only the fields set while a round is planned,
    // and the first meshCount meshes, hold values.
    struct BatchJob
    {
        int32_t topology;
        uint32_t vertexOffset;  // the round's vertices before the job's first mesh
        uint32_t channelMask;
        uint32_t vertexStride;
        int32_t meshCount;
        BatchJobMesh meshes[kMeshesPerJob];
    };

    // One round's jobs and the items the device fills with output pointers (the job body finds the
    // block from its items).
    struct BatchJobBlock
    {
        BatchJob* jobs[kJobsPerRound];
        int jobCount;
        GeometryJobItem items[kJobsPerRound];
    };

    // Steps back from the item array to the block around it, so the pointer must be that of the
    // block's first item.
    BatchJobBlock* BlockOfItems(void* items)
    {
        return reinterpret_cast<BatchJobBlock*>(static_cast<uint8_t*>(items) - offsetof(BatchJobBlock, items));
    }

    // Writes one job's meshes back to back into the output the device assigned to its item. Jobs
    // share no running state: each begins at its own vertexOffset, so they can run in any order.
    void BatchJobBody(void* userData, unsigned index)
    {
        BatchJobBlock* block = BlockOfItems(userData);
        const BatchJob& job = *block->jobs[index];
        const GeometryJobItem& item = block->items[index];
        if (item.vertices == nullptr || item.indices == nullptr)
            return;
        uint8_t* vertices = static_cast<uint8_t*>(item.vertices);
        uint16_t* indices = static_cast<uint16_t*>(item.indices);
        uint16_t* const firstIndex = indices;
        uint32_t vertexOffset = job.vertexOffset;
        for (int m = 0; m < job.meshCount; ++m)
        {
            const BatchJobMesh& mesh = job.meshes[m];
            // Moves indices from the source numbering to the round's. A mesh whose indices count
            // from 100 and whose vertices land at 24 gets -76, so index 100 becomes 24. The value
            // is signed because it is often negative.
            const int32_t rebase = int32_t(vertexOffset) - int32_t(mesh.firstVertex);
            // A strip is joined to the last index written before it. The first mesh of the job has
            // nothing before it, which -1 stands for.
            const int32_t joinWith = job.topology == kPrimitiveTriangleStrip && indices != firstIndex
                ? int32_t(indices[-1])
                : -1;
            indices += CopyBatchIndices(indices, mesh.indices, mesh.indexCount, job.topology, rebase, joinWith);
            TransformBatchVertices(mesh.worldMatrix, mesh.vertices, mesh.sourceStride, mesh.layout, mesh.vertexCount,
                vertices, job.vertexStride, job.channelMask, mesh.transformFlags);
            vertices += size_t(mesh.vertexCount) * job.vertexStride;
            vertexOffset += mesh.vertexCount;
        }
    }

    // Frees the jobs before the block that holds their pointers. The block was made with placement
    // new, hence the explicit destructor call. Rounds that are never scheduled are freed by
    // calling this directly.
    void BatchJobCleanup(void* userData)
    {
        BatchJobBlock* block = BlockOfItems(userData);
        for (int j = 0; j < block->jobCount; ++j)
            LUDEX_FREE(kMemTempJobAlloc, block->jobs[j]);
        block->~BatchJobBlock();
        LUDEX_FREE(kMemTempJobAlloc, block);
    }

    // The sub-mesh a node's entry draws: a statically batched node's range starts at its first sub-mesh.
    uint32_t ResolveSubMesh(const RenderNode& node, const BatchRenderEntry& entry, uint32_t subMeshCount)
    {
        // Both clamps keep the result inside the mesh. With a first sub-mesh of 10 and a count of
        // 3, entry index 1 gives 11 and entry index 5 gives 12. The mesh must have at least one
        // sub-mesh, or subMeshCount - 1 would wrap around.
        uint32_t index = entry.subMeshIndex;
        if (node.staticBatchSubMeshCount != 0)
            index = node.staticBatchFirstSubMesh + std::min<uint32_t>(index, node.staticBatchSubMeshCount - 1u);
        return std::min(index, subMeshCount - 1);
    }

    // Dynamic batching reads the mesh on the CPU, so the whole index and vertex range must lie
    // inside its data. The sums are made in 64 bits so that large 32-bit values cannot wrap. For
    // example, 300 indices from byte 600 end at byte 1200. Other index formats are refused because
    // the jobs read 16-bit indices.
    bool SubMeshInBounds(const SharedMeshData& data, const SubMesh& subMesh)
    {
        const uint64_t indexEnd = uint64_t(subMesh.firstByte) + uint64_t(subMesh.indexCount) * 2;
        const uint64_t vertexEnd = uint64_t(subMesh.baseVertex) + subMesh.firstVertex + subMesh.vertexCount;
        return data.indexFormat == kIndexFormat16 && indexEnd <= data.indexBuffer.size() &&
            vertexEnd <= data.vertexData.GetVertexCount();
    }

    // Offsets are not compared: each mesh is read through its own layout, while the output takes
    // its formats from the first mesh alone.
    bool SameChannelFormats(const VertexChannelsInfo& a, const VertexChannelsInfo& b, uint32_t mask)
    {
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            if ((mask & (1u << c)) == 0)
                continue;
            if (a.channels[c].format != b.channels[c].format ||
                a.channels[c].GetDimension() != b.channels[c].GetDimension())
                return false;
        }
        return true;
    }

    // Carries the batch setup callback through the single user pointer of the instancing pass. It
    // lives on RenderBatch's stack, so it may be used only during that call.
    struct InstancingSetupAdapter
    {
        BatchMeshSetupCallback setup;
        void* userData;
        uint32_t channels;
    };

    // Fits the batch setup to the signature the instancing pass calls, and answers false when the
    // node has no mesh data or no sub-meshes. An index past the end takes the last sub-mesh.
    bool InstancingSetupThroughBatch(const RenderNode* nodes, uint32_t nodeIndex, uint32_t subMesh, void* userData,
        InstancedMeshDraw& out)
    {
        const InstancingSetupAdapter& adapter = *static_cast<const InstancingSetupAdapter*>(userData);
        BatchRenderingMesh mesh;
        if (!adapter.setup(nodes, nodeIndex, adapter.channels, adapter.userData, mesh) || mesh.data == nullptr ||
            mesh.data->subMeshes.empty())
            return false;
        const SubMesh& s = mesh.data->subMeshes[std::min<size_t>(subMesh, mesh.data->subMeshes.size() - 1)];
        out = mesh.draw;
        // Replaces whatever range came with the copied draw, so fields not set below hold their
        // defaults.
        out.range = DrawBuffersRange();
        out.range.topology = s.topology;
        out.range.firstIndexByte = s.firstByte;
        out.range.indexCount = s.indexCount;
        out.range.baseVertex = s.baseVertex;
        out.range.firstVertex = s.firstVertex;
        out.range.vertexCount = s.vertexCount;
        return true;
    }
}

// Fills the gaps between the lowest and highest set bit of 3 to 11 and leaves the other bits
// alone: 0x91 (bits 0, 4 and 7) becomes 0xF1. The early return for an empty range also keeps the
// two searches below from running on without end.
uint32_t WidenBatchChannelMask(uint32_t channels)
{
    const uint32_t range = channels & 0xFF8u;  // bits 3..11
    if (range == 0)
        return channels;
    int low = 3, high = 11;
    while ((range & (1u << low)) == 0)
        ++low;
    while ((range & (1u << high)) == 0)
        --high;
    for (int bit = low; bit <= high; ++bit)
        channels |= 1u << bit;
    return channels;
}

bool CanDynamicBatch(const BatchRenderingMesh& mesh, uint32_t channelMask, uint32_t subMeshVertexCount,
    bool subMeshExcluded)
{
    if (mesh.data == nullptr || mesh.data->vertexData.GetVertexCount() == 0 ||
        mesh.data->vertexData.GetData() == nullptr)
        return false;
    if (subMeshVertexCount > kDynamicBatchMeshVertexLimit)
        return false;
    // The more channels, the fewer vertices: 300 vertices pass with 3 channels (900), but with 4
    // the most is 225. The vertex test above keeps this product small enough not to overflow.
    if (subMeshVertexCount * uint32_t(CountBits(channelMask)) > kDynamicBatchAttributeLimit)
        return false;
    return mesh.batchable && !subMeshExcluded && !mesh.excluded;
}

// Accepts a layout held wholly in stream 0. Channels 0 to 2 must be packed from offset 0 with 3, 3
// and 4 components of 4 bytes: all three present sit at 0, 12 and 24, and without channel 1 the
// third sits at 12.
bool IsBatchableVertexLayout(const VertexChannelsInfo& layout)
{
    const int kDimensions[3] = {3, 3, 4};
    uint32_t end = 0;
    for (int c = 0; c < 3; ++c)
    {
        const ChannelInfo& channel = layout.channels[c];
        if (!channel.IsUsed())
            continue;
        if (channel.stream != 0 || channel.format != 0 || channel.GetDimension() != kDimensions[c] ||
            channel.offset != end)
            return false;
        end += 4u * uint32_t(kDimensions[c]);
    }
    bool first = true;
    uint32_t otherBytes = 0;
    for (int c = 3; c <= 11; ++c)
    {
        const ChannelInfo& channel = layout.channels[c];
        if (!channel.IsUsed())
            continue;
        // The first used channel of this group may start at any offset; each later one must begin
        // where the one before it ends.
        if (channel.stream != 0 || (!first && channel.offset != end))
            return false;
        first = false;
        const uint32_t size = GetBatchChannelSize(channel);
        end = uint32_t(channel.offset) + size;
        otherBytes += size;
    }
    // Sizes of 4, 8 and 2 bytes add up to 14 and are refused.
    return otherBytes % 4 == 0;
}

// Draws the listed sub-meshes of one mesh with a single DrawBuffers call, under one world matrix.
// Ranges that follow each other in the index buffer are merged first, and indices past the mesh's
// sub-meshes are skipped.
void DrawStaticBatchRanges(GfxDevice& device, const BatchRenderingMesh& mesh, const uint32_t* subMeshIndices, int count,
    const Matrix4x4f& worldMatrix, uint32_t transformType)
{
    if (mesh.data == nullptr || count <= 0)
        return;
    const bool tessellated = device.IsShaderActive(kShaderHull) || device.IsShaderActive(kShaderDomain);
    DrawBuffersRange stackRanges[kStackRanges];
    // Merging only lowers the number of ranges, so room for count entries is enough. Up to 32 stay
    // on the stack; a larger array is freed at the end of the method.
    DrawBuffersRange* ranges = count <= kStackRanges
        ? stackRanges
        : static_cast<DrawBuffersRange*>(LUDEX_MALLOC(kMemTempAlloc, sizeof(DrawBuffersRange) * size_t(count)));
    int rangeCount = 0;
    const size_t subMeshCount = mesh.data->subMeshes.size();
    for (int i = 0; i < count; ++i)
    {
        if (subMeshIndices[i] >= subMeshCount)
            continue;
        SubMesh s = mesh.data->subMeshes[subMeshIndices[i]];
        // Quads are swapped for their triangle copy when no hull or domain shader is active,
        // strips when one is. Only the index range and the topology change; the vertex range stays
        // that of the original.
        const bool useCopy = mesh.triangleCopies != nullptr &&
            ((s.topology == kPrimitiveQuads && !tessellated) || (s.topology == kPrimitiveTriangleStrip && tessellated));
        if (useCopy)
        {
            const SubMesh& copy = mesh.triangleCopies[subMeshIndices[i]];
            s.firstByte = copy.firstByte;
            s.indexCount = copy.indexCount;
            s.topology = kPrimitiveTriangles;
        }
        if (rangeCount > 0)
        {
            DrawBuffersRange& last = ranges[rangeCount - 1];
            // Triangles and quads are separate primitives, so ranges that touch can be drawn as
            // one; joined strips would gain triangles in between. Indices take 2 bytes: a range
            // from byte 0 with 300 indices merges with one that starts at byte 600.
            const bool mergeable = (s.topology == kPrimitiveTriangles || s.topology == kPrimitiveQuads) &&
                last.topology == s.topology && last.baseVertex == s.baseVertex &&
                s.firstByte == last.firstIndexByte + 2 * last.indexCount;
            if (mergeable)
            {
                // The merged vertex range spans both: 50 vertices from 100 and 100 vertices from
                // 200 give 200 vertices from 100, the unused ones in between included.
                const uint32_t first = std::min(last.firstVertex, s.firstVertex);
                const uint32_t end = std::max(last.firstVertex + last.vertexCount, s.firstVertex + s.vertexCount);
                last.indexCount += s.indexCount;
                last.firstVertex = first;
                last.vertexCount = end - first;
                continue;
            }
        }
        DrawBuffersRange& range = ranges[rangeCount++];
        range = DrawBuffersRange();
        range.topology = s.topology;
        range.firstIndexByte = s.firstByte;
        range.indexCount = s.indexCount;
        range.baseVertex = s.baseVertex;
        range.firstVertex = s.firstVertex;
        range.vertexCount = s.vertexCount;
    }
    if (rangeCount > 0)
    {
        device.SetWorldMatrixAndType(worldMatrix, transformType);
        device.DrawBuffers(mesh.draw.indexBuffer, mesh.draw.vertexBuffers, mesh.draw.strides, mesh.draw.streamCount,
            ranges, rangeCount, mesh.draw.declaration);
    }
    if (ranges != stackRanges)
        LUDEX_FREE(kMemTempAlloc, ranges);
}

// Works in rounds, each with one vertex chunk, one index chunk and one draw. A round is planned
// first, which fixes the sizes of the chunks, and then filled by jobs. The caller must pass meshes
// of the same topology whose masked channels have the same formats, since the output layout is
// made from the first.
void DynamicBatchWithJobs(GfxDevice& device, const DynamicBatchInput* meshes, int count, uint32_t channelMask,
    int topology)
{
    if (count <= 0)
        return;
    uint32_t stride = 0;
    const VertexChannelsInfo layout = MakeBatchVertexLayout(meshes[0].data->vertexData.GetChannels(), channelMask,
        &stride);
    if (stride == 0)
        return;
    const int workers = std::max(GetJobQueueWorkerThreadCount(), 1);
    // Spreads a full round over the workers but keeps jobs from getting too small: 4 workers give
    // 8000 indices a job, while 16 would give 2000 and get 4000.
    const uint32_t jobBudget = std::max<uint32_t>(4000, kDynamicBatchMaxIndices / uint32_t(workers));
    const bool strips = topology == kPrimitiveTriangleStrip;
    Matrix4x4f identity;
    identity.SetIdentity();

    int next = 0;
    while (next < count)
    {
        // Plan the round: which meshes go into which job.
        BatchJobBlock* block = new (LUDEX_MALLOC(kMemTempJobAlloc, sizeof(BatchJobBlock))) BatchJobBlock();
        BatchJob** jobs = block->jobs;
        int& jobCount = block->jobCount;
        jobCount = 0;
        uint32_t roundVertices = 0, roundIndices = 0, jobIndices = 0;
        const int roundStart = next;
        BatchJob* open = nullptr;
        for (; next < count; ++next)
        {
            const DynamicBatchInput& input = meshes[next];
            const SubMesh& s = *input.subMesh;
            if (s.vertexCount == 0 || s.indexCount == 0)
                continue;
            const uint32_t added = GetBatchIndexCount(topology, s.indexCount, roundIndices == 0);
            // The round's first mesh is taken whatever its size, so a round moves forward even
            // with a large mesh. After that, reaching the limit already ends the round: 31000 +
            // 1000 starts a new one.
            if (roundIndices != 0 && roundIndices + added >= kDynamicBatchMaxIndices)
                break;
            if (open == nullptr)
            {
                // Strips get one job per round, because a strip is joined to the index written
                // before it and a job sees only its own output.
                if (jobCount == kJobsPerRound || (strips && jobCount == 1))
                    break;
                open = static_cast<BatchJob*>(LUDEX_MALLOC(kMemTempJobAlloc, sizeof(BatchJob)));
                jobs[jobCount++] = open;
                open->topology = topology;
                open->vertexOffset = roundVertices;
                open->channelMask = channelMask;
                open->vertexStride = stride;
                open->meshCount = 0;
                jobIndices = 0;
            }
            BatchJobMesh& mesh = open->meshes[open->meshCount++];
            const VertexData& vertexData = input.data->vertexData;
            // Only stream 0 is read. With base vertex 100, first vertex 20 and a stride of 32, the
            // source starts 3840 bytes past the stream's offset.
            const uint32_t sourceStride = vertexData.GetStream(0).stride;
            mesh.worldMatrix = input.node->worldMatrix;
            mesh.indices = reinterpret_cast<const uint16_t*>(input.data->indexBuffer.data() + s.firstByte);
            mesh.vertices = vertexData.GetData() + vertexData.GetStream(0).offset +
                size_t(s.baseVertex + s.firstVertex) * sourceStride;
            mesh.layout = vertexData.GetChannels();
            mesh.sourceStride = sourceStride;
            mesh.firstVertex = s.firstVertex;
            mesh.indexCount = s.indexCount;
            mesh.vertexCount = s.vertexCount;
            mesh.transformFlags = GetBatchTransformFlags(uint32_t(input.node->transformType), channelMask);
            mesh.topology = topology;
            roundVertices += s.vertexCount;
            roundIndices += added;
            jobIndices += added;
            // Tested after the mesh is added, so a job can pass the budget by part of its last
            // mesh. The next mesh with data then opens a new job.
            if (jobIndices >= jobBudget || open->meshCount == kMeshesPerJob)
                open = nullptr;
        }
        // Nothing to draw, for instance when all the meshes left were empty. No job was scheduled,
        // so the block is freed here.
        if (jobCount == 0 || roundIndices == 0)
        {
            BatchJobCleanup(block->items);
            continue;
        }

        for (int j = 0; j < jobCount; ++j)
        {
            uint32_t vertices = 0, indices = 0;
            for (int m = 0; m < jobs[j]->meshCount; ++m)
            {
                const BatchJobMesh& mesh = jobs[j]->meshes[m];
                vertices += mesh.vertexCount;
                // Matches the count made while planning, where only the round's first mesh counts
                // as first. The items must add up to roundIndices, the size of the index chunk.
                const bool firstOfRound = j == 0 && m == 0;
                indices += GetBatchIndexCount(topology, mesh.indexCount, firstOfRound);
            }
            block->items[j] = GeometryJobItem{nullptr, nullptr, vertices, indices, stride, 2};
        }

        const DynamicVBOChunkBuffer vertexBuffer = GetDynamicVBOChunkBuffer(device, kDynamicVBOVertex, roundVertices,
            stride);
        const uint64_t vertexOffset = GetChunkOffset(vertexBuffer);
        const DynamicVBOChunkBuffer indexBuffer = GetDynamicVBOChunkBuffer(device, kDynamicVBOIndex, roundIndices, 2);
        const uint64_t indexOffset = GetChunkOffset(indexBuffer);
        // Without both buffers the round is dropped undrawn, and the loop goes on with the meshes
        // after it.
        if (vertexBuffer.buffer == nullptr || indexBuffer.buffer == nullptr)
        {
            BatchJobCleanup(block->items);
            continue;
        }
        // One reference for each run of meshes that are the same keeps them alive for the job.
        for (int i = roundStart; i < next; ++i)
            if (i == roundStart || meshes[i].data != meshes[i - 1].data)
                meshes[i].data->AddRef();

        AsyncGeometryJob job;
        job.handle = GetGeometryJobSlots().AllocateHandle();
        job.body = &BatchJobBody;
        job.cleanup = &BatchJobCleanup;
        job.items = block->items;
        job.itemCount = jobCount;
        job.vertexChunk = DynamicGeometryChunk{vertexBuffer.buffer, vertexOffset, uint64_t(roundVertices) * stride};
        job.indexChunk = DynamicGeometryChunk{indexBuffer.buffer, indexOffset, uint64_t(roundIndices) * 2};
        // From here the block belongs to the job and its cleanup may free it. The names jobs and
        // jobCount refer into the block, so nothing below may use them.
        device.ScheduleAsyncJob(job);

        // The jobs apply each node's matrix to its vertices, so the draw itself must not transform
        // them again.
        device.SetWorldMatrixAndType(identity, 0);
        DrawBuffersRange range = DrawBuffersRange();
        // Quads are written out as triangle indices by the jobs, so the draw has to name
        // triangles.
        range.topology = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;
        range.indexCount = roundIndices;
        range.vertexCount = roundVertices;
        device.DrawDynamicGeometry(job.vertexChunk, stride, job.indexChunk, layout, job.handle, &range, 1, 0);
        // Repeats the test used when the references were taken, so each one is given back exactly
        // once, after the draw has been handed over.
        for (int i = roundStart; i < next; ++i)
            if (i == roundStart || meshes[i].data != meshes[i - 1].data)
                device.ReleaseSharedMeshData(meshes[i].data);
    }
}

// Walks the entries once. The entry that ends a run becomes the first of the next, and entries
// whose setup fails are skipped without a draw.
void RenderBatch(RenderNodeQueue& queue, const BatchRenderEntry* entries, int count, const BatchRenderingPass& pass,
    uint32_t channels, BatchMeshSetupCallback setup, void* userData)
{
    if (entries == nullptr || count <= 0 || setup == nullptr)
        return;
    const RenderNode* nodes = queue.GetNodes();
    if (pass.instancing)
    {
        dynamic_array<InstanceEntry> instances(size_t(count), kMemTempAlloc);
        for (int i = 0; i < count; ++i)
        {
            instances[i].ids.nodeIndex = entries[i].nodeIndex;
            instances[i].ids.subMeshIndex = entries[i].subMeshIndex;
            instances[i].ids.reserved[0] = entries[i].reserved[0];
            instances[i].ids.reserved[1] = entries[i].reserved[1];
        }
        // The instancing pass gets the channel mask as the caller gave it; widening comes later
        // and serves the other paths only.
        InstancingSetupAdapter adapter = {setup, userData, channels};
        pass.instancing->RenderNodes(queue, instances.data(), uint32_t(count), &InstancingSetupThroughBatch, &adapter);
        return;
    }

    GfxDevice& device = GetGfxDevice();
    // Set once, from the first entry, ahead of the draws below; no other entry's block is looked
    // up here.
    if (const ShaderPropertySheet* block = GetRenderNodePropertyBlock(nodes[entries[0].nodeIndex],
            entries[0].subMeshIndex))
        device.SetShaderPropertiesShared(*block);
    channels = WidenBatchChannelMask(channels);

    // The run's first entry and the entry being looked at, prepared as the walk reaches them.
    struct Prepared
    {
        BatchRenderingMesh mesh;
        bool valid;
        uint32_t subMesh;
    };
    // Slot 0 keeps the first entry for the whole run, while slot 1 is overwritten for each
    // candidate. Nothing that outlives a step may point into slot 1.
    Prepared slots[2];
    // Reset by copying a default mesh: the compiler turns `p.mesh = BatchRenderingMesh()` into a
    // string store whose start-up costs more than the rest of a quad's preparation.
    static const BatchRenderingMesh kDefaultMesh;
    // The reset matters because slots are reused: a field the setup leaves alone would otherwise
    // keep the value of an earlier entry.
    auto prepareInto = [&](Prepared& p, int i) -> Prepared& {
        std::memcpy(static_cast<void*>(&p.mesh), &kDefaultMesh, sizeof(BatchRenderingMesh));
        p.valid = setup(nodes, entries[i].nodeIndex, channels, userData, p.mesh) && p.mesh.data != nullptr &&
            !p.mesh.data->subMeshes.empty();
        p.subMesh = p.valid
            ? ResolveSubMesh(nodes[entries[i].nodeIndex], entries[i], uint32_t(p.mesh.data->subMeshes.size()))
            : 0;
        return p;
    };
    // This and the two lambdas below read the mesh data, so they may be called only on a valid
    // entry.
    auto subMeshOf = [](const Prepared& p) -> const SubMesh& { return p.mesh.data->subMeshes[p.subMesh]; };
    auto excludedOf = [](const Prepared& p) {
        return p.mesh.subMeshExcluded != nullptr && p.mesh.subMeshExcluded[p.subMesh] != 0;
    };
    // A node with its own property block is left out, as one merged draw cannot carry separate
    // properties for each mesh. The bounds test is needed because the jobs read the index and
    // vertex data directly.
    auto dynamicCandidate = [&](const Prepared& p, const RenderNode& node) {
        const SubMesh& s = subMeshOf(p);
        return p.mesh.draw.vertexBuffers[0] != nullptr && !RenderNodeHasPropertyBlock(node) && !IsMirrored(node) &&
            SubMeshInBounds(*p.mesh.data, s) && CanDynamicBatch(p.mesh, channels, s.vertexCount, excludedOf(p));
    };

    dynamic_array<uint32_t> runSubMeshes(kMemTempAlloc);
    dynamic_array<DynamicBatchInput> runMeshes(kMemTempAlloc);
    int i = 0;
    while (i < count)
    {
        if (i + kBatchNodesAhead < count)
            PrefetchRenderNode(nodes[entries[i + kBatchNodesAhead].nodeIndex]);
        const RenderNode& node = nodes[entries[i].nodeIndex];
        Prepared& first = prepareInto(slots[0], i);
        if (!first.valid)
        {
            ++i;
            continue;
        }
        const SubMesh& s = subMeshOf(first);
        const uint32_t subset = first.mesh.channelSubset;

        if (node.staticBatchSubMeshCount != 0)
        {
            runSubMeshes.clear();
            runSubMeshes.push_back(first.subMesh);
            // Only the sub-meshes joined to the first add the 3 joining indices of a strip.
            uint32_t indices = s.indexCount;
            int j = i + 1;
            for (; j < count; ++j)
            {
                const RenderNode& other = nodes[entries[j].nodeIndex];
                if (other.staticBatchSubMeshCount == 0)
                    break;
                Prepared& p = prepareInto(slots[1], j);
                // The run is drawn with the first entry's buffers, so a candidate must share its
                // mesh identity, vertex buffer, topology and channel subset.
                if (!p.valid || p.mesh.identity != first.mesh.identity || subMeshOf(p).topology != s.topology ||
                    p.mesh.draw.vertexBuffers[0] != first.mesh.draw.vertexBuffers[0] || p.mesh.channelSubset != subset)
                    break;
                const uint32_t added = subMeshOf(p).indexCount + (s.topology == kPrimitiveTriangleStrip ? 3 : 0);
                // Only additions are tested, so a first sub-mesh that is over the limit by itself
                // is still drawn, alone.
                if (indices + added > kStaticBatchIndexLimit)
                    break;
                indices += added;
                runSubMeshes.push_back(p.subMesh);
            }
            DrawStaticBatchRanges(device, first.mesh, runSubMeshes.data(), int(runSubMeshes.size()), node.worldMatrix,
                uint32_t(node.transformType));
            i = j;
            continue;
        }

        const uint32_t strip = s.topology == kPrimitiveTriangleStrip ? 1 : 0;
        // Line strips are left out, since joining two would draw a line from one mesh to the next.
        if (pass.dynamicBatching && s.topology != kPrimitiveLineStrip &&
            s.indexCount + strip < kDynamicBatchMaxIndices && dynamicCandidate(first, node))
        {
            runMeshes.clear();
            runMeshes.push_back(DynamicBatchInput{&node, first.mesh.data, &s});
            const VertexChannelsInfo& layout = first.mesh.data->vertexData.GetChannels();
            // The channels that are both asked for and present in the first mesh. Later meshes
            // must give the same mask, because the whole run shares one output layout.
            const uint32_t mask = channels & first.mesh.data->vertexData.GetChannelMask();
            uint32_t vertices = s.vertexCount;
            uint32_t indices = s.indexCount + strip;
            int j = i + 1;
            for (; j < count; ++j)
            {
                if (j + kBatchNodesAhead < count)
                    PrefetchRenderNode(nodes[entries[j + kBatchNodesAhead].nodeIndex]);
                const RenderNode& other = nodes[entries[j].nodeIndex];
                if (other.staticBatchSubMeshCount != 0)
                    break;
                Prepared& p = prepareInto(slots[1], j);
                if (!p.valid)
                    break;
                const SubMesh& o = subMeshOf(p);
                // A node of the first one's mesh has its channels.
                if (o.topology != s.topology || !dynamicCandidate(p, other) || p.mesh.channelSubset != subset ||
                    (p.mesh.data != first.mesh.data &&
                        ((channels & p.mesh.data->vertexData.GetChannelMask()) != mask ||
                            !SameChannelFormats(layout, p.mesh.data->vertexData.GetChannels(), mask))))
                    break;
                const uint32_t addedIndices = o.indexCount + (strip ? 3 : 0);
                // The vertex limit keeps the new numbering within 16 bits: 65400 + 200 vertices
                // would pass 65535, so the run ends before that mesh.
                if (vertices + o.vertexCount > kDynamicBatchMaxVertices ||
                    indices + addedIndices > kDynamicBatchMaxIndices)
                    break;
                vertices += o.vertexCount;
                indices += addedIndices;
                // The node and sub-mesh pointers lead into the queue and the shared mesh data, not
                // into slot 1, so they stay good when the slot is overwritten.
                runMeshes.push_back(DynamicBatchInput{&other, p.mesh.data, &o});
            }
            // A run of one is not worth copying and falls through to the ordinary draw. There i
            // moves by one only, so the entry that ended the run is prepared again.
            if (runMeshes.size() > 1)
            {
                DynamicBatchWithJobs(device, runMeshes.data(), int(runMeshes.size()), mask, s.topology);
                i = j;
                continue;
            }
        }

        // The matrix goes to the device before the callback draws. The callback gets the widened
        // channels and the resolved sub-mesh, not the entry's own index; a node without a callback
        // draws nothing.
        device.SetWorldMatrixAndType(node.worldMatrix, uint32_t(node.transformType));
        if (node.drawCallback)
            node.drawCallback(nodes, entries[i].nodeIndex, int32_t(channels), int32_t(first.subMesh));
        ++i;
    }
}
