/*
 * Packs the vertices of many line-like renderers into one dynamic buffer per culling pass and
 * makes the render nodes that draw them. ScheduleLineGeometryJobs plans each renderer through the
 * callbacks in LineGeometryType, then gets one buffer for the total and either queues a device job
 * or writes the vertices at once. The results stay in each renderer's geometry record, which the
 * node functions copy, so scheduling has to come before node creation for a pass. A vertex count
 * of zero in the record means that there is nothing to draw.
 */
#include "Runtime/Graphics/LineRendering.h"

#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/RenderNodeQueuePrepareContext.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/GfxDevice/BatchGeometry.h"
#include "Runtime/GfxDevice/GeometryJob.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/Mesh/StaticVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Jobs/JobQueue.h"

// Without lighting data the colour is at byte 12 and the texture coordinate at 16, which ends the
// vertex at 24. With it the normal is at 12, the tangent at 24, the colour at 40 and the texture
// coordinate at 44, ending at 52. The vertex sizes and the code that writes the vertices must
// agree with these offsets.
VertexChannelsInfo GetLineVertexLayout(bool lightingData)
{
    VertexChannelsInfo layout{};
    uint8_t offset = 0;
    layout.channels[kVertexPosition] = ChannelInfo{0, offset, kVertexFormatFloat32, 3};
    offset += 12;
    if (lightingData)
    {
        layout.channels[kVertexNormal] = ChannelInfo{0, offset, kVertexFormatFloat32, 3};
        layout.channels[kVertexTangent] = ChannelInfo{0, uint8_t(offset + 12), kVertexFormatFloat32, 4};
        offset += 28;
    }
    layout.channels[kVertexColor] = ChannelInfo{0, offset, kVertexFormatUNorm8, 4};
    layout.channels[kVertexTexCoord0] = ChannelInfo{0, uint8_t(offset + 4), kVertexFormatFloat32, 2};
    return layout;
}

namespace
{
    // Position, colour and texture coordinate 0; with lighting data also normal and tangent.
    StaticVertexFormat s_LineVertexFormat((1u << kVertexPosition) | (1u << kVertexColor) | (1u << kVertexTexCoord0));
    StaticVertexFormat s_LitLineVertexFormat((1u << kVertexPosition) | (1u << kVertexNormal) | (1u << kVertexTangent) |
        (1u << kVertexColor) | (1u << kVertexTexCoord0));
}

VertexChannelsInfo GetLineDeclarationLayout(bool lightingData, uint32_t shaderChannels, uint32_t& drawFlags)
{
    // Before graphics start the handles are unresolved: a format of the same layout stands in.
    const MeshVertexFormat* resolved = (lightingData ? s_LitLineVertexFormat : s_LineVertexFormat).Get();
    const MeshVertexFormat own(GetLineVertexLayout(lightingData));
    const MeshVertexFormat& format = resolved != nullptr ? *resolved : own;
    const uint32_t available = format.GetChannelMask();
    // Keeps only the bits of real shader channels, so a higher bit cannot pass for a channel the
    // format lacks.
    const uint32_t required = shaderChannels & ((1u << kShaderChannelCount) - 1u);
    // Bit 1 of the draw flags binds the default stream.
    drawFlags = NeedsDefaultStream(required, available) ? 2u : 0u;
    return format.BuildDeclarationLayout(
        MeshVertexFormat::GetSlotChannelRequest(MeshVertexFormat::GetDeclarationSlot(required, available), available),
        nullptr);
}

void CalculateLineViewMatrices(const CullingCallbackViewInfo& view, Matrix4x4f& worldToView, Matrix4x4f& viewToWorld)
{
    worldToView = view.worldToView;
    // An orthographic view is moved by the near distance along view z: with a distance of 0.3, a
    // view z of -0.3 becomes 0. The inverse below is taken from the moved matrix, so the two
    // results still belong together.
    if (view.orthographic)
    {
        Matrix4x4f shift;
        shift.SetTranslate(Vector3f(0.0f, 0.0f, view.nearDistance));
        MultiplyMatrices4x4(shift, view.worldToView, worldToView);
    }
    InvertMatrix3x4(worldToView, viewToWorld);
}

// Inverts the matrix that PlanLine builds from a transform, which may be scaled, flattened or
// zero.
Matrix4x4f InvertLineAlignmentMatrix(const Matrix4x4f& viewToWorld)
{
    float squared = 0.0f;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            squared += viewToWorld.Get(r, c) * viewToWorld.Get(r, c);
    // The average squared length of the three axes.
    const float mean = squared / 3.0f;
    Matrix4x4f result;
    // Written as a negated test so that NaN lands here too. An all-zero matrix is returned instead
    // of dividing by almost nothing.
    if (!(mean >= 1e-30f))
    {
        std::memset(static_cast<void*>(&result), 0, sizeof(result));
        return result;
    }
    // Scaled to unit size so that the determinant test does not depend on the transform's scale.
    const float scale = 1.0f / std::sqrt(mean);
    // Used for the test alone; the inversion takes the original matrix. A uniform scale of 0.001
    // has a determinant of 1e-9, which would look singular, but scaled to unit size it is 1.
    Matrix4x4f scaled = viewToWorld;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            scaled.Get(r, c) *= scale;
    const float det = scaled.Get(0, 0) * (scaled.Get(1, 1) * scaled.Get(2, 2) - scaled.Get(1, 2) * scaled.Get(2, 1)) -
        scaled.Get(0, 1) * (scaled.Get(1, 0) * scaled.Get(2, 2) - scaled.Get(1, 2) * scaled.Get(2, 0)) +
        scaled.Get(0, 2) * (scaled.Get(1, 0) * scaled.Get(2, 1) - scaled.Get(1, 1) * scaled.Get(2, 0));
    Matrix4x4f inverse;
    // Nearly flat axes take the full 4x4 inversion, the rest the 3x4 one. The absolute value keeps
    // mirrored transforms, with their negative determinant, out of the first case.
    if (std::fabs(det) <= 1e-6f)
        InvertMatrix4x4Full(viewToWorld, inverse);
    else
        InvertMatrix3x4(viewToWorld, inverse);
    return inverse;
}

namespace
{
    // The block handed to the device: this header, the job items, then the renderers' job records.
    struct LineJobHeader
    {
        LineBuildFunc build;
        uint8_t* records;
        size_t recordSize;
    };
    // The header size rounded up to 16, so the items behind it keep a 16-byte alignment within the
    // block.
    constexpr size_t kItemsOffset = (sizeof(LineJobHeader) + 15) & ~size_t(15);

    // Callbacks receive only the items pointer, so the header is found by stepping back a fixed
    // distance. This holds only for items placed at kItemsOffset in their block.
    LineJobHeader* HeaderOf(void* items)
    {
        return reinterpret_cast<LineJobHeader*>(static_cast<uint8_t*>(items) - kItemsOffset);
    }

    // One index selects both the item and the job record, so the two arrays must be packed in the
    // same order and without gaps.
    void LineGeometryJob(void* userData, unsigned index)
    {
        const GeometryJobItem& item = static_cast<GeometryJobItem*>(userData)[index];
        LineJobHeader* header = HeaderOf(userData);
        header->build(header->records + header->recordSize * index, static_cast<uint8_t*>(item.vertices));
    }

    // Frees from the header, where the allocation starts, and the job records go with it. No
    // destructors run, so the build calls must have dropped the records' references before.
    void FreeLineGeometryJob(void* userData)
    {
        LUDEX_FREE(kMemTempJobAlloc, HeaderOf(userData));
    }

    // Divides instead of masking, because a vertex size need not be a power of two: 100 aligned to
    // 24 gives 120. The alignment must not be zero.
    uint64_t AlignUp(uint64_t value, uint64_t alignment)
    {
        return (value + alignment - 1) / alignment * alignment;
    }

    // Without job workers the items are written here, in the buffer mapped once for all of them.
    void RunLineGeometryJobInline(GfxDevice& device, const DynamicVBOChunkBuffer& buffer, GeometryJobItem* items,
        int count, uint64_t bytes)
    {
        uint8_t* base = static_cast<uint8_t*>(
            buffer.mapped != nullptr ? buffer.mapped : device.BeginBufferWrite(buffer.buffer, 0, size_t(bytes)));
        uint64_t offset = 0;
        for (int i = 0; i < count; ++i)
        {
            // Repeats the offset arithmetic of the planning loop, so each item lands at the byte
            // offset already stored in its geometry record.
            offset = AlignUp(offset, items[i].vertexStride);
            items[i].vertices = base != nullptr ? base + offset : nullptr;
            offset += uint64_t(items[i].vertexCount) * items[i].vertexStride;
        }
        // Runs even when mapping failed and the vertex pointers are null, because the build calls
        // also release the references.
        for (int i = 0; i < count; ++i)
            LineGeometryJob(items, unsigned(i));
        if (base != nullptr)
            device.EndBufferWrite(buffer.buffer, size_t(offset));
        FreeLineGeometryJob(items);
    }
}

void ScheduleLineGeometryJobs(BaseRenderer** renderers, int32_t count, const CullingCallbackViewInfo& view,
    const LineGeometryType& type)
{
    if (count <= 0)
        return;
    // One allocation holds everything and is sized for all renderers, although some may be refused
    // below.
    const size_t itemsBytes = AlignUp(sizeof(GeometryJobItem) * size_t(count), 16);
    const size_t recordSize = AlignUp(type.recordSize, 16);
    uint8_t* block = static_cast<uint8_t*>(
        LUDEX_MALLOC(kMemTempJobAlloc, kItemsOffset + itemsBytes + recordSize * size_t(count)));
    LineJobHeader* header = reinterpret_cast<LineJobHeader*>(block);
    GeometryJobItem* items = reinterpret_cast<GeometryJobItem*>(block + kItemsOffset);
    header->build = type.build;
    header->records = block + kItemsOffset + itemsBytes;
    header->recordSize = recordSize;

    LinePassContext pass;
    CalculateLineViewMatrices(view, pass.worldToView, pass.viewToWorld);
    pass.shadowPass = view.shadowView;
    GfxDevice& device = GetGfxDevice();

    dynamic_array<LineGeometryRecord*> taken(kMemTempAlloc);
    taken.reserve(size_t(count));
    uint64_t offset = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        LineGeometryRecord* record = type.geometryRecord(renderers[i]);
        if (record == nullptr)
            continue;
        // Cleared before planning, so a refused renderer does not draw with the count of an
        // earlier pass.
        record->vertexCount = 0;
        uint64_t vertexCount = 0;
        bool lit = false;
        // Indexed by the number accepted so far, not by i, so a refused renderer's slot is used by
        // the next one and the arrays stay dense.
        void* jobRecord = header->records + recordSize * taken.size();
        if (!type.plan(renderers[i], pass, jobRecord, vertexCount, lit))
            continue;
        const uint32_t vertexSize = lit ? kLitLineVertexSize : kLineVertexSize;
        items[taken.size()] = GeometryJobItem{nullptr, nullptr, uint32_t(vertexCount), 0, vertexSize, 2};
        // Starts on a multiple of the renderer's own vertex size, which makes it a whole vertex
        // index. After 240 bytes of 24-byte vertices, a 52-byte layout starts at 260, its vertex
        // 5.
        const uint64_t start = AlignUp(offset, vertexSize);
        offset = start + uint64_t(vertexSize) * vertexCount;
        record->vertexCount = vertexCount;
        record->byteOffset = int32_t(start);
        record->lightingData = lit ? 1 : 0;
        taken.push_back(record);
    }
    // Refused plans took no references, so the block can be freed without any build call.
    if (taken.empty())
    {
        LUDEX_FREE(kMemTempJobAlloc, block);
        return;
    }
    const DynamicVBOChunkBuffer buffer = GetDynamicFrameBuffer(device, kDynamicVBOVertex, offset);
    if (buffer.buffer != nullptr && !JobQueueExists())
    {
        // Frees the block before it returns, so from here on only the taken list may be used.
        RunLineGeometryJobInline(device, buffer, items, int(taken.size()), offset);
        for (LineGeometryRecord* record : taken)
        {
            // No job was queued for these vertices, so there is no handle to record.
            record->jobToken = -1;
            record->buffer = buffer;
        }
        return;
    }
    AsyncGeometryJob job;
    job.handle = buffer.buffer != nullptr ? GetGeometryJobSlots().AllocateHandle() : -1;
    job.body = &LineGeometryJob;
    job.cleanup = &FreeLineGeometryJob;
    job.items = items;
    job.itemCount = int(taken.size());
    job.vertexChunk = DynamicGeometryChunk{buffer.buffer, 0, offset};
    // Tests the handle and not the buffer, so a negative handle from the slots takes the same path
    // as a missing buffer.
    if (job.handle < 0)
    {
        // No buffer: the records still drop their references, and nothing is drawn.
        for (size_t i = 0; i < taken.size(); ++i)
            type.build(header->records + recordSize * i, nullptr);
        LUDEX_FREE(kMemTempJobAlloc, block);
        for (LineGeometryRecord* record : taken)
            record->vertexCount = 0;
        return;
    }
    // From here the block is released through the cleanup callback, perhaps before this function
    // ends, so the items and the header must not be touched again.
    device.ScheduleAsyncJob(job);
    for (LineGeometryRecord* record : taken)
    {
        record->jobToken = job.handle;
        record->buffer = buffer;
    }
}

int32_t AddLineRenderNode(Renderer& renderer, const LineGeometryRecord& record, int32_t typeFlags,
    RenderNodeQueue& queue, bool onJob)
{
    if (record.vertexCount == 0)
        return -1;
    const int32_t index = renderer.AddRendererRenderNode(queue, onJob);
    RenderNode& node = queue.GetNodes()[index];
    // The node gets a copy because the geometry record is overwritten when the renderer is
    // scheduled for another pass. The copy is in the queue's scratch memory, so the node needs no
    // cleanup.
    DynamicGeometryNodeData* data = static_cast<DynamicGeometryNodeData*>(
        queue.AllocateScratch(sizeof(DynamicGeometryNodeData)));
    *data = DynamicGeometryNodeData{record.jobToken, record.buffer, record.byteOffset, record.lightingData,
        record.vertexCount};
    node.customData = data;
    node.cleanup = nullptr;
    node.drawCallback = &DrawUtil::DrawDynamicGeometryNode;
    node.customCallback = &DrawUtil::DrawDynamicGeometryNodes;
    // Bit 0 carries the lighting data flag, so the type flags must leave it clear: 12 stays 12
    // without lighting data and becomes 13 with it.
    const int32_t flags = int32_t(record.lightingData) | typeFlags;
    node.batchWordA = 1;
    node.batchWordB = flags;
    // The vertices are in world space: the loops must not flip winding or transform sign by the
    // renderer's own scale.
    node.worldMatrix = Matrix4x4f::identity;
    node.transformType = 0;
    return index;
}

// Consumes the run of entries of one renderer type and leaves record.position at the first entry
// of another type.
void AddLineRenderNodes(RenderNodeJobRecord& record, RendererType type, LineGeometryRecordFunc geometryRecord,
    int32_t typeFlags, bool onJob)
{
    RenderNodeQueue& queue = *record.queue;
    const LODDataRecord* lodData = GetPrepareLodData(*record.context);
    for (; record.position < record.end; ++record.position)
    {
        const SceneNode& entry = GetJobRecordEntry(record, record.position);
        BaseRenderer* base = entry.renderer;
        if (base == nullptr || base->GetRendererType() != type)
            break;
        // Removed entries and those without vertices are skipped, but they don't end the run.
        const LineGeometryRecord* geometry = entry.removed ? nullptr : geometryRecord(base);
        if (geometry == nullptr || geometry->vertexCount == 0)
            continue;
        // On a job, the entries from this position on are deferred and the loop stops, instead of
        // adding a node whose materials are not ready.
        if (onJob && !BaseRenderer::AreMaterialsReady(*base))
        {
            DeferJobRecordEntries(record, record.position);
            break;
        }
        // The fade is state of the queue, so it has to be set before the node is added.
        queue.SetPreparingLodFade(ComputeNodeLodFade(entry, lodData));
        AddLineRenderNode(*static_cast<Renderer*>(base), *geometry, typeFlags, queue, onJob);
    }
    // Reset so that nodes added to the queue later do not inherit the last line's fade.
    queue.SetPreparingLodFade(0);
}
