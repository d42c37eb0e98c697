/*
 * Turns the elements of a canvas into sorted draw instructions, batches and one pair of vertex and
 * 16-bit index buffers, through a chain of jobs. ScheduleCanvasJobs sizes and maps the buffers on
 * the calling thread; the chain then makes instructions per range of elements, packs them, sorts
 * them by overlap depth, batches them and writes the geometry. The steps share one heap context
 * and must run in that order, as the last one frees it. Mesh references travel with the data, from
 * instructions to geometry items, and are dropped after the write. The last step also keeps a CPU
 * copy of the vertices and a record of where elements went, so UpdateCanvasElementColors can
 * recolour them without a new chain.
 */
#include "Modules/UI/UIJobs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

#include "Modules/UI/BatchGenerator.h"
#include "Modules/UI/CanvasOpaqueRuns.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/Jobs.h"

namespace UI
{
    namespace
    {
        // The instruction array reserves this many slots per element, so a range can find its own
        // window from its start index alone, without knowing what the ranges before it produced.
        constexpr int kInstructionsPerElement = kCanvasMaxSubMeshes;
        constexpr int kMinimumElementsPerJob = 1024;
        // The cell grid only speeds up the overlap search; more cells per axis than this are merged.
        constexpr int kMaxCellsPerAxis = 256;

        // Result of one prepare range. Each range has its own, so parallel jobs share no counters;
        // CombineRangesJob merges them afterwards in range order.
        struct RangeOutput
        {
            int validCount;
            uint32_t vertexCount;
            uint32_t indexCount;
            MinMaxAABB bounds;
        };

        // Shared by the jobs of one chain; the geometry job frees it.
        struct CanvasJobContext
        {
            CanvasBatchData* batchData;
            // Borrowed from the caller of ScheduleCanvasJobs and read by the jobs, so the array
            // has to stay alive and unchanged until the chain has finished.
            const CanvasElement* elements;
            int elementCount;
            UIJobSettings settings;
            // Changes shape along the chain: one window per range with gaps after PrepareRangeJob,
            // gapless after CombineRangesJob, a new sorted array after SortJob, and null once
            // BatchJob has freed it.
            UIDrawInstruction* instructions;
            // Set by CombineRangesJob. It also counts the entries of items, since BatchJob
            // allocates one item per instruction.
            int instructionCount;
            JobRange ranges[kMaxJobRanges];
            RangeOutput outputs[kMaxJobRanges];
            int rangeCount;
            uint32_t vertexTotal;
            uint32_t indexTotal;
            MinMaxAABB bounds;
            // Allocated by BatchJob and freed by GeometryJob. Valid entries hold a mesh reference
            // in between.
            UIGeometryItem* items;
            CanvasGeometryJobData geometry;
            // Vertex and index counts the buffers were mapped for. GeometryJob stops before an
            // item that would pass either of them.
            uint32_t vertexCapacity;
            uint32_t indexCapacity;
        };

        // Runs at the same time as the other ranges. It writes only its own output and its own
        // window of the instruction array, so it needs no lock. Valid instructions are packed at
        // the front of the window, in element order and then submesh order.
        void PrepareRangeJob(void* userData, unsigned rangeIndex)
        {
            CanvasJobContext& ctx = *static_cast<CanvasJobContext*>(userData);
            const JobRange& range = ctx.ranges[rangeIndex];
            RangeOutput& out = ctx.outputs[rangeIndex];
            out.validCount = 0;
            out.vertexCount = 0;
            out.indexCount = 0;
            out.bounds = MinMaxAABB();
            UIDrawInstruction* write = ctx.instructions + range.start * kInstructionsPerElement;
            for (int64_t e = range.start; e < range.start + range.count; ++e)
            {
                const CanvasElement& element = ctx.elements[e];
                // The first pass runs even with no submeshes, because a nested canvas has no mesh
                // of its own and still needs an instruction to hold its place in the draw order.
                for (int k = 0; k == 0 || k < element.subMeshCount; ++k)
                {
                    UIDrawInstruction whole;
                    MakeDrawInstruction(whole, element, k, ctx.settings.screenSpace);
                    // An instruction that comes back invalid has taken no mesh reference, so it
                    // can be dropped without a release.
                    if (!whole.valid)
                        continue;
                    whole.elementIndex = int32_t(e);
                    whole.subMeshIndex = k;
                    // One submesh may become several instructions. They go straight into the next
                    // free slots of the window, and the returned count says how many to tally
                    // below.
                    const int made = SplitOpaqueRun(whole, element, ctx.settings, write + out.validCount);
                    for (int i = 0; i < made; ++i)
                    {
                        const UIDrawInstruction& instruction = write[out.validCount++];
                        out.vertexCount += instruction.subMesh.vertexCount;
                        out.indexCount += instruction.subMesh.indexCount;
                        if (instruction.canvasBounds.IsValid())
                        {
                            out.bounds.Encapsulate(instruction.canvasBounds.GetMin());
                            out.bounds.Encapsulate(instruction.canvasBounds.GetMax());
                        }
                    }
                }
            }
        }

        // Closes the gaps between the range windows. If range 0 kept 900 instructions and range 1
        // starts at element 1024, the instructions of range 1 move from slot 1024 *
        // kInstructionsPerElement down to slot 900. Going through the ranges in ascending order
        // keeps the hierarchy order and moves data towards the front, so a window is not
        // overwritten before it has been moved.
        void CombineRangesJob(void* userData)
        {
            CanvasJobContext& ctx = *static_cast<CanvasJobContext*>(userData);
            int count = 0;
            for (int r = 0; r < ctx.rangeCount; ++r)
            {
                const RangeOutput& out = ctx.outputs[r];
                UIDrawInstruction* source = ctx.instructions + ctx.ranges[r].start * kInstructionsPerElement;
                // Source and destination can overlap when few slots were left empty, which is why
                // this is memmove and not memcpy. The mesh references move with the bytes.
                if (source != ctx.instructions + count && out.validCount > 0)
                    std::memmove(ctx.instructions + count, source, sizeof(UIDrawInstruction) * out.validCount);
                count += out.validCount;
                ctx.vertexTotal += out.vertexCount;
                ctx.indexTotal += out.indexCount;
                // A range that produced no vertices does not widen the canvas bounds, which are
                // used to choose the grid cell size in SortJob.
                if (out.vertexCount > 0 && out.bounds.IsValid())
                {
                    ctx.bounds.Encapsulate(out.bounds.GetMin());
                    ctx.bounds.Encapsulate(out.bounds.GetMax());
                }
            }
            // Numbered only now, because a range cannot know its final positions while the ranges
            // before it are still being prepared.
            for (int i = 0; i < count; ++i)
                ctx.instructions[i].index = i;
            ctx.instructionCount = count;
        }

        // Picks the grid cell size, then replaces the instruction array with a sorted one. The
        // cell size is the larger of the scaled canvas extent and the configured rect bucket: an
        // extent of 1920 with a normalized size of 0.25 gives 480, which wins over a rect bucket
        // of 100.
        void SortJob(void* userData)
        {
            CanvasJobContext& ctx = *static_cast<CanvasJobContext*>(userData);
            int boundsBucket = 120;
            if (ctx.bounds.IsValid())
            {
                const Vector3f size = ctx.bounds.GetSize();
                boundsBucket = ScaledExtentToBucketSize(std::max(size.x, size.y), ctx.settings.bucketNormalizedSize);
            }
            const int cellSize = std::max(boundsBucket, ctx.settings.rectBucketSize);
            // Room for at least one entry, so an empty canvas still has an array for BatchJob to
            // free.
            UIDrawInstruction* sorted = static_cast<UIDrawInstruction*>(LUDEX_MALLOC_ALIGNED(kMemTempJobAlloc,
                sizeof(UIDrawInstruction) * std::max(ctx.instructionCount, 1), 16));
            ComputeDepthsAndSort(ctx.instructions, ctx.instructionCount, sorted, cellSize);
            // Freed without releasing any mesh: the sorted array holds bitwise copies of the
            // instructions and takes over their references.
            LUDEX_FREE(kMemTempJobAlloc, ctx.instructions);
            ctx.instructions = sorted;
        }

        void BatchJob(void* userData)
        {
            CanvasJobContext& ctx = *static_cast<CanvasJobContext*>(userData);
            const int count = ctx.instructionCount;
            ctx.items = static_cast<UIGeometryItem*>(
                LUDEX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(UIGeometryItem) * std::max(count, 1), 16));
            BatchGenerator::GenerateBatches(*ctx.batchData, ctx.instructions, ctx.items, count);
            // The items hold their own mesh references from here on.
            for (int i = 0; i < count; ++i)
            {
                // The item's reference is taken before the instruction's is given up. In the
                // reverse order, a mesh whose last reference was the instruction's could be
                // destroyed while its item still points at it.
                if (ctx.items[i].valid)
                    ctx.items[i].meshData->AddRef();
                // Nested canvases carry no mesh, hence the null test.
                if (ctx.instructions[i].mesh != nullptr)
                    ctx.instructions[i].mesh->Release();
            }
            LUDEX_FREE(kMemTempJobAlloc, ctx.instructions);
            ctx.instructions = nullptr;
        }

        // Where each element's vertices went, for colour-only updates.
        void RecordPlacements(CanvasJobContext& ctx, bool complete)
        {
            CanvasBatchData& data = *ctx.batchData;
            data.placements.resize_uninitialized(0);
            data.elementPlacements.resize_uninitialized(size_t(ctx.elementCount));
            // -1 ends a list, so an element that drew nothing starts with an empty one.
            std::fill(data.elementPlacements.begin(), data.elementPlacements.end(), -1);
            uint32_t vertexBase = 0;
            // Walks the items as WriteCanvasGeometry does, skipping invalid ones and adding up
            // vertex counts. The two must stay in step, or the recorded bases would point at the
            // vertices of other elements.
            for (int i = 0; i < ctx.instructionCount && complete; ++i)
            {
                const UIGeometryItem& item = ctx.items[i];
                if (!item.valid)
                    continue;
                if (item.elementIndex < 0 || item.elementIndex >= ctx.elementCount)
                {
                    complete = false;
                    break;
                }
                int32_t& head = data.elementPlacements[size_t(item.elementIndex)];
                // Pushes onto the front of a linked list kept per element. If element 3 has its
                // items at placements 5 and 9, elementPlacements[3] ends as 9, placement 9 links
                // to 5, and placement 5 links to -1.
                data.placements.push_back(CanvasElementPlacement{head, item.elementIndex, item.subMeshIndex, vertexBase,
                    item.firstVertex, item.vertexCount, item.opaque != 0});
                head = int32_t(data.placements.size() - 1);
                vertexBase += item.vertexCount;
            }
            data.placedVertexCount = vertexBase;
            // Stays false when the geometry was not written in full, and UpdateCanvasElementColors
            // then refuses to patch.
            data.placementsValid = complete;
        }

        // Last step of the chain: writes the geometry, records placements, drops the mesh
        // references and frees both the items and the context. Nothing may touch the context
        // afterwards.
        void GeometryJob(void* userData)
        {
            CanvasJobContext& ctx = *static_cast<CanvasJobContext*>(userData);
            ctx.geometry.items = ctx.items;
            ctx.geometry.itemCount = ctx.instructionCount;
            // Never more than the mapped ranges hold.
            uint32_t vertices = 0, indices = 0;
            // Counts the leading items that fit. With room for 100 vertices and items of 60, 30
            // and 20, the first two use 90 and the third would reach 110, so fit is 2. Later items
            // are dropped too, even ones small enough to fit, so that what is written stays a
            // prefix of the draw order.
            int fit = 0;
            for (; fit < ctx.instructionCount; ++fit)
            {
                const UIGeometryItem& item = ctx.items[fit];
                if (!item.valid)
                    continue;
                if (vertices + item.vertexCount > ctx.vertexCapacity || indices + item.indexCount > ctx.indexCapacity)
                    break;
                vertices += item.vertexCount;
                indices += item.indexCount;
            }
            ctx.geometry.itemCount = fit;
            // Both mappings are needed, as vertices without their indices cannot be drawn. Without
            // them the batches still exist, but no placements are recorded as valid.
            const bool written = ctx.geometry.vertices != nullptr && ctx.geometry.indices != nullptr;
            if (written)
            {
                // Written once into the placed copy, which colour changes patch later, then into the buffer.
                dynamic_array<uint8_t>& copy = ctx.batchData->placedVertices;
                copy.resize_uninitialized(size_t(vertices) * ctx.geometry.stride);
                // Only the vertices are redirected to the CPU copy; the indices go straight into
                // the mapped buffer, since recolouring does not change them.
                CanvasGeometryJobData job = ctx.geometry;
                job.vertices = copy.data();
                WriteCanvasGeometry(job);
                if (!copy.empty())
                    std::memcpy(ctx.geometry.vertices, copy.data(), copy.size());
            }
            // Has to come before the items are freed, as it reads them.
            RecordPlacements(ctx, written && fit == ctx.instructionCount);
            for (int i = 0; i < ctx.instructionCount; ++i)
                if (ctx.items[i].valid)
                    ctx.items[i].meshData->Release();
            LUDEX_FREE(kMemTempJobAlloc, ctx.items);
            LUDEX_DELETE(&ctx, kMemTempJobAlloc);
        }

        void SortBatchAndWriteJob(void* userData)
        {
            SortJob(userData);
            BatchJob(userData);
            GeometryJob(userData);
        }

        // Whole chain on one thread. The result is the same as with parallel ranges, because
        // CombineRangesJob depends on the order of the ranges and not on when they finished.
        void WholeChainJob(void* userData)
        {
            CanvasJobContext& ctx = *static_cast<CanvasJobContext*>(userData);
            for (int r = 0; r < ctx.rangeCount; ++r)
                PrepareRangeJob(userData, unsigned(r));
            CombineRangesJob(userData);
            SortBatchAndWriteJob(userData);
        }

        // Strict comparisons: rects that merely share an edge, such as 0 to 10 and 10 to 20, do
        // not overlap and may share a depth. A NaN coordinate makes a comparison false, so it
        // counts as no overlap.
        bool RectsOverlap(const Vector4f& aMin, const Vector4f& aMax, const Vector4f& bMin, const Vector4f& bMax)
        {
            return aMax.x > bMin.x && aMax.y > bMin.y && aMin.x < bMax.x && aMin.y < bMax.y;
        }

        // First cell a rect touches. The clamp keeps the conversion to int defined for very large
        // coordinates.
        int FloorCell(float v, float size)
        {
            const double c = std::floor(double(v) / size);
            return int(std::clamp(c, -1.0e9, 1.0e9));
        }

        // One past the last cell a rect touches. With a cell size of 50, a rect from 10 to 100
        // runs from cell 0 up to but not including 2, so an edge lying exactly on a cell border
        // does not enter the next cell.
        int CeilCell(float v, float size)
        {
            const double c = std::ceil(double(v) / size);
            return int(std::clamp(c, -1.0e9, 1.0e9));
        }

        // An earlier flat instruction that covers a cell, with its depth counted from the start of
        // the current run rather than from the start of the canvas.
        struct CellEntry
        {
            int32_t instruction;
            int32_t depth;
        };
        // Sparse grid keyed by cell x and y: only cells that some rect covers take memory, so
        // coordinates may be negative or far apart.
        typedef std::map<std::pair<int, int>, dynamic_array<CellEntry>, std::less<std::pair<int, int>>,
            stl_allocator<std::pair<const std::pair<int, int>, dynamic_array<CellEntry>>, kMemTempJobAllocId>>
            CellMap;

        struct Channel
        {
            const uint8_t* data = nullptr;
            uint32_t stride = 0;
            uint8_t format = 0;
            int dimension = 0;
        };

        // Describes one vertex channel with its data pointer already moved to firstVertex, so
        // readers count from the item's own first vertex. An absent channel yields a null data
        // pointer.
        Channel ReadChannel(const VertexData& vd, int channel, uint32_t firstVertex)
        {
            Channel c;
            if (!vd.HasChannel(channel))
                return c;
            const ChannelInfo& info = vd.GetChannel(channel);
            const StridedPointer p = vd.GetChannelData(channel, firstVertex);
            c.data = p.data;
            c.stride = p.stride;
            c.format = info.format;
            c.dimension = info.GetDimension();
            return c;
        }

        // Leaves out untouched on failure, so callers fill in their default first and may ignore
        // the result. Formats other than 32-bit float, or channels with too few components, count
        // as failure.
        bool ReadFloats(const Channel& c, uint32_t v, float* out, int count)
        {
            if (c.data == nullptr || c.format != kVertexFormatFloat32 || c.dimension < count)
                return false;
            std::memcpy(out, c.data + size_t(v) * c.stride, sizeof(float) * count);
            return true;
        }

        uint8_t FloatToByte(float v)
        {
            // Written as a negated test so that NaN also becomes 0.
            if (!(v >= 0.0f))
                v = 0.0f;
            if (v > 1.0f)
                v = 1.0f;
            return uint8_t(std::lround(v * 255.0f));
        }
    }

    // Bytes per output vertex: 24 for position (12), colour (4) and the first UV set (8), plus the
    // optional channels. With every flag handled here set it is 24 + 12 + 16 + 3 * 8 = 76. It must
    // match what WriteGeometryItemVertices writes, since vertices are packed with no padding.
    uint32_t GetCanvasVertexStride(int32_t channelFlags)
    {
        uint32_t stride = 24;
        if (channelFlags & kCanvasChannelNormal)
            stride += 12;
        if (channelFlags & kCanvasChannelTangent)
            stride += 16;
        for (int bit : {kCanvasChannelUV1, kCanvasChannelUV2, kCanvasChannelUV3})
            if (channelFlags & bit)
                stride += 8;
        return stride;
    }

    int32_t GetCanvasShaderChannelMask(int32_t channelFlags)
    {
        // Bits 0, 3 and 4 are set whatever the flags; the optional bits below follow the same
        // flags as the stride.
        int32_t mask = 0x19;
        if (channelFlags & kCanvasChannelNormal)
            mask |= 1 << kVertexNormal;
        if (channelFlags & kCanvasChannelTangent)
            mask |= 1 << kVertexTangent;
        if (channelFlags & kCanvasChannelUV1)
            mask |= 1 << (kVertexTexCoord0 + 1);
        if (channelFlags & kCanvasChannelUV2)
            mask |= 1 << (kVertexTexCoord0 + 2);
        if (channelFlags & kCanvasChannelUV3)
            mask |= 1 << (kVertexTexCoord0 + 3);
        return mask;
    }

    // Scales an extent into a whole cell size. NaN gives 0, which callers raise to a usable size,
    // and the cap is the largest float below 2^31, so the conversion to int cannot overflow, even
    // from infinity.
    int ScaledExtentToBucketSize(float extent, float size)
    {
        const float scaled = std::fabs(extent) * size;
        if (!(scaled == scaled))
            return 0;
        return int(std::min(scaled, 2147483520.0f));
    }

    // Makes sure the batch data holds buffers large enough for the counts, reusing the held pair
    // where possible. Returns false when there is nothing usable to write into. The channel mask
    // is updated in either case.
    bool PrepareGeometryBuffers(CanvasBatchData& batchData, uint32_t vertexCount, uint32_t indexCount,
        int32_t channelFlags)
    {
        const uint32_t stride = GetCanvasVertexStride(channelFlags);
        batchData.channelMask = GetCanvasShaderChannelMask(channelFlags);
        const uint64_t vertexBytes = uint64_t(vertexCount) * stride;
        const uint64_t indexBytes = uint64_t(indexCount) * 2;
        // Sizes are kept as 32-bit values from here on. This check is also what lets
        // ScheduleCanvasJobs multiply the same counts in 32 bits without wrapping.
        if (vertexBytes > 0xFFFFFFFFull || indexBytes > 0xFFFFFFFFull)
            return false;
        if (CanvasGeometryBuffers* held = batchData.geometry)
        {
            // Someone else still refers to this pair and may need its contents, so it is let go
            // rather than overwritten.
            if (held->refCount != 1)
            {
                held->Release();
                // Reuse needs the same stride and enough room. At stride 24, a held 2400 bytes
                // serve 80 vertices (1920 bytes), while 120 vertices (2880 bytes) need a new pair.
                batchData.geometry = nullptr;
            }
            else if (held->vertexBytes >= vertexBytes && held->stride == stride && held->indexBytes >= indexBytes)
                return true;
            else
            {
                held->Release();
                batchData.geometry = nullptr;
            }
        }
        // Nothing to store and no pair kept, so no buffers are created for an empty canvas.
        if (vertexBytes == 0 && indexBytes == 0)
            return batchData.geometry != nullptr;
        GfxDevice& device = GetGfxDevice();
        GfxBufferDesc vertexDesc;
        vertexDesc.size = std::max<uint64_t>(vertexBytes, 1);
        vertexDesc.stride = stride;
        vertexDesc.target = 1;
        vertexDesc.usage = 1;
        GfxBufferDesc indexDesc;
        indexDesc.size = std::max<uint64_t>(indexBytes, 1);
        indexDesc.stride = 2;
        indexDesc.target = 2;
        indexDesc.usage = 1;
        GfxBuffer* vertexBuffer = device.CreateBuffer(vertexDesc);
        GfxBuffer* indexBuffer = device.CreateBuffer(indexDesc);
        // The pair is used as a whole: if one buffer could not be created, the other is deleted.
        // The batch data holds no geometry at this point, so nothing is left pointing at a deleted
        // buffer.
        if (vertexBuffer == nullptr || indexBuffer == nullptr)
        {
            if (vertexBuffer != nullptr)
                device.DeleteBuffer(vertexBuffer);
            if (indexBuffer != nullptr)
                device.DeleteBuffer(indexBuffer);
            return false;
        }
        device.UpdateBuffer(vertexBuffer, nullptr, 0);
        device.UpdateBuffer(indexBuffer, nullptr, 0);
        batchData.geometry = CanvasGeometryBuffers::Create(vertexBuffer, indexBuffer, uint32_t(vertexDesc.size),
            uint32_t(indexDesc.size), stride);
        return true;
    }

    // Starts a new chain for a canvas. The vertex and index counts are the room the chain may
    // fill, and have to cover the expected output or trailing items are dropped. Results are ready
    // once geometryFence is done, and batchData must outlive that point.
    void ScheduleCanvasJobs(CanvasBatchData& batchData, int elementCount, const CanvasElement* elements,
        uint32_t vertexCount, uint32_t indexCount, const UIJobSettings& settings)
    {
        // An earlier chain may still be writing into this batch data, so it has to finish before
        // anything here is reset.
        batchData.Sync();
        batchData.placementsValid = false;
        batchData.batches.resize_uninitialized(0);
        batchData.usedSubBatches = 0;
        // Inverted bounds: the first point added replaces both ends, and a canvas that draws
        // nothing keeps them inverted.
        batchData.boundsMin = Vector3f::infinityVec;
        batchData.boundsMax = Vector3f(-kInfinity, -kInfinity, -kInfinity);
        // Called before the early return, so an empty canvas also gets its channel mask set and
        // lets go of a buffer pair it shares.
        const bool haveBuffers = PrepareGeometryBuffers(batchData, vertexCount, indexCount, settings.channelFlags);
        if (elementCount <= 0 || vertexCount == 0 || indexCount == 0)
            return;

        CanvasJobContext* ctx = LUDEX_NEW(CanvasJobContext, kMemTempJobAlloc)();
        ctx->batchData = &batchData;
        ctx->elements = elements;
        ctx->elementCount = elementCount;
        ctx->settings = settings;
        // Sized for the full window of every element, since the number of valid instructions is
        // known only after the ranges have run.
        ctx->instructions = static_cast<UIDrawInstruction*>(LUDEX_MALLOC_ALIGNED(kMemTempJobAlloc,
            sizeof(UIDrawInstruction) * size_t(elementCount) * kInstructionsPerElement, 16));
        ctx->instructionCount = 0;
        ctx->rangeCount = SplitIntoJobRanges(ctx->ranges, elementCount, kMinimumElementsPerJob);
        ctx->vertexTotal = 0;
        ctx->indexTotal = 0;
        ctx->items = nullptr;
        ctx->geometry = CanvasGeometryJobData{nullptr, nullptr, nullptr, 0, GetActiveColorSpace() == kColorSpaceLinear,
            settings.channelFlags, GetCanvasVertexStride(settings.channelFlags)};
        ctx->vertexCapacity = vertexCount;
        ctx->indexCapacity = indexCount;

        // The buffers are mapped here, before any job starts, so the jobs fill plain memory and
        // make no device calls. If there are no buffers the pointers stay null and the chain still
        // produces batches.
        if (haveBuffers && batchData.geometry != nullptr)
        {
            GfxDevice& device = GetGfxDevice();
            const uint32_t vertexBytes = vertexCount * ctx->geometry.stride;
            const uint32_t indexBytes = indexCount * 2;
            ctx->geometry.vertices = static_cast<uint8_t*>(
                device.BeginBufferWrite(batchData.geometry->vertexBuffer, 0, vertexBytes));
            ctx->geometry.indices = static_cast<uint16_t*>(
                device.BeginBufferWrite(batchData.geometry->indexBuffer, 0, indexBytes));
            // The jobs do not end these writes, so the flag and the sizes stay in the batch data.
            // A mapping that failed is recorded with size 0.
            batchData.geometryMapped = true;
            batchData.mappedVertexBytes = ctx->geometry.vertices ? vertexBytes : 0;
            batchData.mappedIndexBytes = ctx->geometry.indices ? indexBytes : 0;
        }

        // Without a job queue the chain runs right here and is complete on return, with ctx
        // already freed.
        if (GetJobQueue() == nullptr)
        {
            WholeChainJob(ctx);
            return;
        }
        // Each hop between jobs waits for a worker to wake: one range runs as one job, more
        // ranges prepare in parallel and then run the rest as one job.
        if (ctx->rangeCount <= 1)
        {
            ScheduleJob(batchData.geometryFence, &WholeChainJob, ctx);
            return;
        }
        JobFence prepared;
        ScheduleJobForEach(prepared, &PrepareRangeJob, ctx, ctx->rangeCount, &CombineRangesJob);
        // geometryFence stands for the whole chain, as this job waits for the prepare and combine
        // steps. The local fence is then dropped without blocking the calling thread.
        ScheduleJobDepends(batchData.geometryFence, &SortBatchAndWriteJob, ctx, prepared);
        ClearFenceWithoutSync(prepared);
    }

    // Fills one instruction for submesh k of an element, or leaves it invalid if there is nothing
    // to draw. A mesh reference is taken exactly when a mesh instruction is valid.
    void MakeDrawInstruction(UIDrawInstruction& instruction, const CanvasElement& e, int k, bool screenSpace)
    {
        // Zeroing gives the early returns a null mesh and empty counts, so later steps can test
        // those fields without a special case.
        std::memset(static_cast<void*>(&instruction), 0, sizeof(instruction));
        instruction.isNestedCanvas = e.isNestedCanvas;
        if (e.isNestedCanvas)
        {
            instruction.matrix = e.matrix;
            instruction.canvasBounds = e.canvasBounds;
            instruction.rectMin = e.rectMin;
            instruction.rectMax = e.rectMax;
            instruction.color = e.color;
            instruction.alpha = e.alpha;
            instruction.valid = true;
            return;
        }
        instruction.valid = false;
        if (e.cull || e.mesh == nullptr || k >= e.subMeshCount || k >= kCanvasMaxSubMeshes)
            return;
        // Only screen-space canvases drop empty rects.
        if (screenSpace && (e.rectMin.x >= e.rectMax.x || e.rectMin.y >= e.rectMax.y))
            return;
        // Negated tests, so a NaN alpha is dropped as well.
        if (!(e.alpha > 0.0f) || !(e.color.w > 0.0f))
            return;
        const SubMesh& subMesh = e.subMeshes[k];
        if (subMesh.vertexCount == 0 || subMesh.indexCount == 0)
            return;
        // A submesh that reaches outside its mesh is not drawn.
        const SharedMeshData& mesh = *e.mesh;
        // Sums are made in 64 bits so that large submesh values cannot wrap around and pass. The
        // vertex limit of 65535 is there because the output indices are 16-bit.
        const uint64_t indexSize = mesh.indexFormat == kIndexFormat16 ? 2 : 4;
        if (uint64_t(subMesh.firstVertex) + subMesh.vertexCount > mesh.vertexData.GetVertexCount() ||
            uint64_t(subMesh.firstByte) + uint64_t(subMesh.indexCount) * indexSize > mesh.indexBuffer.size() ||
            subMesh.firstByte % indexSize != 0 || subMesh.vertexCount > 65535)
            return;
        Object* material = Object::FindInstanceIDInMemory(e.materialIDs[k], true);
        if (material == nullptr)
            return;
        if (e.cullTransparentMesh && IsMeshTransparent(mesh))
            return;
        instruction.valid = true;
        instruction.subMesh = subMesh;
        instruction.materialID = e.materialIDs[k];
        instruction.textureID = e.textureID;
        instruction.alphaTextureID = e.alphaTextureID;
        instruction.texelSizeVector = e.texelSizeVector;
        instruction.textureSampleAdd = e.textureSampleAdd;
        instruction.matrix = e.matrix;
        instruction.rectMin = e.rectMin;
        instruction.rectMax = e.rectMax;
        instruction.canvasBounds = e.canvasBounds;
        instruction.color = e.color;
        instruction.alpha = e.alpha;
        instruction.clipEnabled = e.clipEnabled;
        instruction.clipRect = e.clipRect;
        instruction.flatInZ = e.flatInZ;
        instruction.mesh = e.mesh;
        // Comes after the last early return, so no rejected submesh leaks a reference. BatchJob
        // releases it.
        e.mesh->AddRef();
    }

    // Tells whether a can join the batch of b. Only a is tested for being flat; in the depth
    // search b comes from the grid, which holds flat instructions only.
    bool CompareDrawInstructions(const UIDrawInstruction& a, const UIDrawInstruction& b)
    {
        if (!a.flatInZ || a.isNestedCanvas)
            return false;
        if (a.materialID != b.materialID || a.clipEnabled != b.clipEnabled || a.textureID != b.textureID ||
            a.textureSampleAdd != b.textureSampleAdd || a.opaque != b.opaque)
            return false;
        if (a.clipEnabled)
        {
            const float* ca = &a.clipRect.x;
            const float* cb = &b.clipRect.x;
            // Clip rects may differ by rounding. Edges that are the same infinity subtract to NaN,
            // which is not greater than the tolerance, so they count as equal.
            for (int i = 0; i < 4; ++i)
                if (std::fabs(ca[i] - cb[i]) > 1e-6f)
                    return false;
        }
        return true;
    }

    // Gives each instruction a depth so that overlapping ones which cannot batch draw in hierarchy
    // order, while those that do not overlap may be grouped by material. Take A at 0. B overlaps A
    // and matches it, so it also gets 0. C overlaps B with another material and gets 1. D overlaps
    // A and C but matches only A: C is the highest below it, so D gets 2.
    void ComputeDepthsAndSort(const UIDrawInstruction* instructions, int count, UIDrawInstruction* sorted, int cellSize)
    {
        dynamic_array<UIDepthEntry> entries(kMemTempJobAlloc);
        entries.resize_uninitialized(size_t(count));
        CellMap cells;
        int base = 0, runningMax = 0;
        bool inRun = false;
        // Depths do not depend on the grid, which only narrows the search: a grid whose cells an
        // element would cover in their thousands is coarsened for the whole pass.
        float size = float(std::max(cellSize, 1));
        for (int i = 0; i < count; ++i)
        {
            const UIDrawInstruction& instruction = instructions[i];
            const float span = std::max(instruction.rectMax.x - instruction.rectMin.x,
                instruction.rectMax.y - instruction.rectMin.y);
            // The size only grows, so it ends up fitting the widest rect. A span of 100000 with
            // cells of 100 would cross 1000 cells; the size becomes 100000 / 256 = 390.625.
            if (std::isfinite(span) && span / size > float(kMaxCellsPerAxis))
                size = span / float(kMaxCellsPerAxis);
        }
        for (int i = 0; i < count; ++i)
        {
            const UIDrawInstruction& instruction = instructions[i];
            int depth;
            if (!instruction.flatInZ || instruction.isNestedCanvas)
            {
                // Elements that are not flat, and nested canvases, cannot be compared by rect, so
                // each gets a depth above everything before it.
                depth = runningMax + 1;
                runningMax = depth;
                inRun = true;
            }
            else
            {
                if (inRun)
                {
                    // Flat elements after such a barrier start afresh above it, so earlier rects
                    // no longer matter. With flat depths up to 2, a nested canvas gets 3 and the
                    // next flat run starts at 4.
                    cells.clear();
                    base = runningMax + 1;
                    runningMax = base;
                    inRun = false;
                }
                const float minX = instruction.rectMin.x, minY = instruction.rectMin.y;
                const float maxX = instruction.rectMax.x, maxY = instruction.rectMax.y;
                const bool finite = std::isfinite(minX) && std::isfinite(minY) && std::isfinite(maxX) &&
                    std::isfinite(maxY);
                // A rect that is not finite covers no cell.
                const int x0 = finite ? FloorCell(minX, size) : 0, x1 = finite ? CeilCell(maxX, size) - 1 : -1;
                const int y0 = finite ? FloorCell(minY, size) : 0, y1 = finite ? CeilCell(maxY, size) - 1 : -1;
                int largest = 0;
                for (int x = x0; x <= x1; ++x)
                    for (int y = y0; y <= y1; ++y)
                    {
                        // An overlapping rect may be met in several cells. That costs time but
                        // does not change the result, as only the maximum is kept.
                        auto found = cells.find(std::make_pair(x, y));
                        if (found == cells.end())
                            continue;
                        int highest = -1;
                        bool batches = true;
                        for (const CellEntry& entry : found->second)
                        {
                            const UIDrawInstruction& other = instructions[entry.instruction];
                            if (!RectsOverlap(instruction.rectMin, instruction.rectMax, other.rectMin, other.rectMax))
                                continue;
                            const bool canBatch = CompareDrawInstructions(instruction, other);
                            if (entry.depth > highest)
                            {
                                highest = entry.depth;
                                batches = canBatch;
                            }
                            else if (entry.depth == highest)
                                batches = batches && canBatch;
                        }
                        // No overlap in this cell gives 0, the bottom of the current run.
                        const int cellDepth = highest < 0 ? 0 : (batches ? highest : highest + 1);
                        largest = std::max(largest, cellDepth);
                    }
                // Added after the search, so an instruction does not find itself. Later ones see
                // it in each cell it covers.
                for (int x = x0; x <= x1; ++x)
                    for (int y = y0; y <= y1; ++y)
                    {
                        auto& list = cells[std::make_pair(x, y)];
                        // The map creates a missing list on access, so the label is set before the
                        // first push allocates.
                        list.set_memory_label(kMemTempJobAlloc);
                        list.push_back(CellEntry{i, largest});
                    }
                depth = base + largest;
                runningMax = std::max(runningMax, depth);
            }
            entries[i] = UIDepthEntry{i, depth, instruction.materialID, uint32_t(instruction.textureID),
                instruction.opaque};
        }
        // Instructions at equal depth either do not overlap or can batch, so grouping them by
        // material, opacity and texture keeps the picture the same. Those that are not opaque come
        // first within a material. The index as last key makes the order complete, which std::sort
        // needs for a repeatable result, and keeps batchable overlaps in hierarchy order.
        std::sort(entries.begin(), entries.end(), [](const UIDepthEntry& a, const UIDepthEntry& b) {
            if (a.depth != b.depth)
                return a.depth < b.depth;
            if (a.materialID != b.materialID)
                return a.materialID < b.materialID;
            if (a.opaque != b.opaque)
                return b.opaque;
            if (a.textureID != b.textureID)
                return a.textureID < b.textureID;
            return a.index < b.index;
        });
        // Plain copies with no extra mesh reference; the caller discards the source array without
        // releasing.
        for (int i = 0; i < count; ++i)
            sorted[i] = instructions[entries[i].index];
    }

    // Converts one vertex colour byte and applies the tint. In linear mode the sRGB curve is
    // undone first: 128 with tint 1 becomes 55, whereas without it 128 with tint 0.5 becomes 64.
    // Alpha is coverage rather than colour and skips the curve.
    uint8_t TintColorByte(uint8_t source, float tint, bool linear, bool isAlpha)
    {
        float c = source / 255.0f;
        if (linear && !isAlpha)
        {
            if (c <= 0.04045f)
                c = c / 12.92f;
            else if (c < 1.0f)
                c = std::pow((c + 0.055f) / 1.055f, 2.4f);
        }
        return FloatToByte(c * tint);
    }

    // Writes the item's vertices in a fixed field order: position, normal, tangent, colour, then
    // the UV sets. Returns the position after the last byte, where the next item goes. The caller
    // must provide vertexCount times the stride in bytes.
    uint8_t* WriteGeometryItemVertices(const UIGeometryItem& item, uint8_t* out, bool linear, int32_t channelFlags)
    {
        const VertexData& vd = item.meshData->vertexData;
        const Channel position = ReadChannel(vd, kVertexPosition, item.firstVertex);
        const Channel normal = ReadChannel(vd, kVertexNormal, item.firstVertex);
        const Channel tangent = ReadChannel(vd, kVertexTangent, item.firstVertex);
        const Channel color = ReadChannel(vd, kVertexColor, item.firstVertex);
        Channel uv[4];
        for (int u = 0; u < 4; ++u)
            uv[u] = ReadChannel(vd, kVertexTexCoord0 + u, item.firstVertex);
        const Matrix4x4f& m = item.matrix;
        const float tint[4] = {item.color.x, item.color.y, item.color.z, item.color.w};
        uint8_t lastSource[4] = {0, 0, 0, 0};
        uint8_t lastTinted[4] = {0, 0, 0, 0};
        for (uint32_t v = 0; v < item.vertexCount; ++v)
        {
            float p[3] = {0.0f, 0.0f, 0.0f};
            ReadFloats(position, v, p, 3);
            const Vector3f wp = m.MultiplyPoint3(Vector3f(p[0], p[1], p[2]));
            std::memcpy(out, &wp.x, 12);
            out += 12;
            if (channelFlags & kCanvasChannelNormal)
            {
                // Default for meshes without normals, kept when ReadFloats fails; the tangent and
                // UVs below work the same way.
                float n[3] = {0.0f, 0.0f, -1.0f};
                ReadFloats(normal, v, n, 3);
                const Vector3f wn = m.MultiplyVector3(Vector3f(n[0], n[1], n[2]));
                std::memcpy(out, &wn.x, 12);
                out += 12;
            }
            if (channelFlags & kCanvasChannelTangent)
            {
                float t[4] = {1.0f, 0.0f, 0.0f, -1.0f};
                ReadFloats(tangent, v, t, 4);
                const Vector3f wt = m.MultiplyVector3(Vector3f(t[0], t[1], t[2]));
                // The fourth component is a sign for the bitangent, not part of the direction, so
                // it bypasses the matrix.
                const float w4[4] = {wt.x, wt.y, wt.z, t[3]};
                std::memcpy(out, w4, 16);
                out += 16;
            }
            // White stands in for a missing colour channel or an unsupported format, so the tint
            // alone decides the result.
            uint8_t rgba[4] = {255, 255, 255, 255};
            if (color.data != nullptr && color.dimension == 4 && color.format == kVertexFormatUNorm8)
                std::memcpy(rgba, color.data + size_t(v) * color.stride, 4);
            else if (color.data != nullptr && color.dimension == 4 && color.format == kVertexFormatFloat32)
            {
                float f[4];
                std::memcpy(f, color.data + size_t(v) * color.stride, 16);
                for (int c = 0; c < 4; ++c)
                    rgba[c] = FloatToByte(f[c]);
            }
            // Neighbouring vertices mostly share a colour: tint each distinct one once.
            if (v == 0 || std::memcmp(rgba, lastSource, 4) != 0)
            {
                for (int c = 0; c < 4; ++c)
                    lastTinted[c] = TintColorByte(rgba[c], tint[c], linear, c == 3);
                std::memcpy(lastSource, rgba, 4);
            }
            std::memcpy(out, lastTinted, 4);
            out += 4;
            for (int u = 0; u < 4; ++u)
            {
                // The first UV set is written regardless; set u from 1 to 3 needs bit u - 1. This
                // has to pick the same sets that GetCanvasVertexStride counts.
                if (u > 0 && (channelFlags & (1 << (u - 1))) == 0)
                    continue;
                float t[2] = {0.0f, 0.0f};
                ReadFloats(uv[u], v, t, 2);
                std::memcpy(out, t, 8);
                out += 8;
            }
        }
        return out;
    }

    // Writes the items one after another with no bounds check on the outputs; GeometryJob has
    // already cut itemCount to what fits.
    void WriteCanvasGeometry(const CanvasGeometryJobData& data)
    {
        uint8_t* out = data.vertices;
        uint16_t* indicesOut = data.indices;
        uint32_t vertexBase = 0;
        for (int i = 0; i < data.itemCount; ++i)
        {
            const UIGeometryItem& item = data.items[i];
            if (!item.valid)
                continue;
            const SharedMeshData& mesh = *item.meshData;
            out = WriteGeometryItemVertices(item, out, data.linear, data.channelFlags);
            const bool wide = mesh.indexFormat != kIndexFormat16;
            // The start is a byte offset, so it applies to both index widths.
            const uint8_t* source = mesh.indexBuffer.data() + item.firstIndexByte;
            // Indices are rebased from the source mesh to the place of the item in the output.
            // With firstVertex 100, vertexBase 40 and baseVertex 0, index 103 becomes 43; with
            // baseVertex 40 it becomes 3. Subtracting baseVertex keeps values within 16 bits when
            // the whole buffer holds more vertices than that. Unsigned wraparound in between
            // cancels out.
            for (uint32_t k = 0; k < item.indexCount; ++k)
            {
                uint32_t index;
                if (wide)
                {
                    uint32_t v32;
                    std::memcpy(&v32, source + size_t(k) * 4, 4);
                    index = v32;
                }
                else
                {
                    uint16_t v16;
                    std::memcpy(&v16, source + size_t(k) * 2, 2);
                    index = v16;
                }
                // An index outside the item's vertices points at its first vertex.
                if (index < item.firstVertex || index - item.firstVertex >= item.vertexCount)
                    index = item.firstVertex;
                *indicesOut++ = uint16_t(index + vertexBase - item.firstVertex - uint32_t(item.baseVertex));
            }
            vertexBase += item.vertexCount;
        }
    }

    // Recolours elements in place, keeping batches, order and indices. It suits changes of colour
    // alone, as vertices are rewritten from the element's current mesh and matrix without sorting
    // again. A false result means the vertex buffer was not rewritten and the change needs a full
    // chain.
    bool UpdateCanvasElementColors(CanvasBatchData& batchData, const CanvasElement* elements, int elementCount,
        const int32_t* changed, int changedCount, int32_t channelFlags)
    {
        // The chain writes the placements and the vertex copy that are read below, so it has to be
        // done first.
        batchData.Sync();
        CanvasGeometryBuffers* geometry = batchData.geometry;
        const uint32_t stride = GetCanvasVertexStride(channelFlags);
        const size_t bytes = size_t(batchData.placedVertexCount) * stride;
        // The records must describe this same element count and vertex layout, and nobody else may
        // hold the buffers, since they would see the new colours too.
        if (!batchData.placementsValid || geometry == nullptr || geometry->refCount != 1 ||
            batchData.elementPlacements.size() != size_t(elementCount) || geometry->stride != stride ||
            batchData.placedVertices.size() != bytes || bytes > geometry->vertexBytes)
            return false;
        const bool linear = GetActiveColorSpace() == kColorSpaceLinear;
        uint8_t* copy = batchData.placedVertices.data();
        for (int c = 0; c < changedCount; ++c)
        {
            const int32_t e = changed[c];
            // Indices out of range are skipped, and a repeated one merely writes the same vertices
            // again.
            if (e < 0 || e >= elementCount)
                continue;
            const CanvasElement& element = elements[e];
            // Follows the list built by RecordPlacements. An element that drew nothing has -1 here
            // and is passed over.
            for (int32_t p = batchData.elementPlacements[size_t(e)]; p >= 0; p = batchData.placements[size_t(p)].next)
            {
                const CanvasElementPlacement& placement = batchData.placements[size_t(p)];
                if (element.mesh == nullptr || placement.subMesh < 0 || placement.subMesh >= element.subMeshCount)
                    return false;
                // Checked in 64 bits before anything is written, so a placement cannot reach past
                // the copy.
                if ((uint64_t(placement.firstVertex) + placement.vertexCount) * stride > bytes)
                    return false;
                // Only the colour differs from the item the chain placed here.
                UIGeometryItem item{};
                item.meshData = element.mesh;
                item.firstVertex = placement.sourceFirstVertex;
                item.vertexCount = placement.vertexCount;
                item.matrix = element.matrix;
                item.color = BatchGenerator::GeometryItemColor(element.color, element.alpha, linear);
                // A run drawn opaque stays so only while the colour keeps every fragment opaque.
                if (placement.opaque && item.color.w != 1.0f)
                    return false;
                WriteGeometryItemVertices(item, copy + size_t(placement.firstVertex) * stride, linear, channelFlags);
            }
        }
        // One write of every placed vertex, however few changed: a write may be handed fresh storage (a device
        // gives a buffer the GPU still reads from new memory), so vertices left out of it would be lost.
        GfxDevice& device = GetGfxDevice();
        uint8_t* out = static_cast<uint8_t*>(device.BeginBufferWrite(geometry->vertexBuffer, 0, bytes));
        if (out == nullptr)
            return false;
        if (bytes > 0)
            std::memcpy(out, copy, bytes);
        device.EndBufferWrite(geometry->vertexBuffer, bytes);
        return true;
    }
}
