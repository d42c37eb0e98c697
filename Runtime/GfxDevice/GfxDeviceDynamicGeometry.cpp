// The device's shared behaviour for geometry made on the CPU: scratch vertex and quad index buffers,
// chunk draws, device jobs, dynamic batching, GPU skinning and blend shapes, shared data releases.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GeometryJob.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceProfilerMarkers.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Utilities/PlatformTime.h"

namespace
{
    // At four vertices a quad, 16384 quads use vertices 0 to 65535, exactly the range of a 16-bit
    // index. One more quad would need wider indices.
    const uint32_t kQuadIndexBufferQuads = 16384;
    // Bytes per vertex for kinds 0 and 1. Each must match the size of its pattern below, since
    // that many bytes are copied from the pattern for each vertex.
    const uint32_t kScratchVertexSizes[2] = {20, 28};
    const uint8_t kScratchVertexKind0[20] = {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x00,
        0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00};
    const float kScratchVertexKind1[7] = {0.0f, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, -1.0f};
    // In bytes. Blocks below this size use a stack array; those of this size or more come from the
    // temporary allocator.
    const size_t kStackBlockLimit = 2000;

    // Guards s_ComputeHooks and the loading of the built-in shaders through them.
    std::mutex s_ComputeHooksMutex;
    GpuComputeKernelHooks s_ComputeHooks;
    SharedDataReleaseFunction s_ReleaseMeshData = nullptr;
    SharedDataReleaseFunction s_ReleaseTextureData = nullptr;

    template<typename Index>
    void FillQuadIndices(Index* out, uint32_t quads)
    {
        for (uint32_t q = 0; q < quads; ++q)
        {
            // Two triangles share the diagonal from the first to the third corner: quad 1 has base
            // 4 and gives 4, 5, 6 and 4, 6, 7.
            const Index base = Index(q * 4);
            Index* p = out + size_t(q) * 6;
            p[0] = base;
            p[1] = Index(base + 1);
            p[2] = Index(base + 2);
            p[3] = base;
            p[4] = Index(base + 2);
            p[5] = Index(base + 3);
        }
    }

    // Smallest power of two not below v: 5 gives 8, 8 stays 8, and 0 and 1 give 1. The loop stops
    // at 0x80000000 because one more shift would wrap to 0 and it would never end, so larger
    // values get 0x80000000.
    uint32_t NextPowerOfTwo(uint32_t v)
    {
        if (v <= 1)
            return 1;
        uint32_t p = 1;
        while (p < v && p < 0x80000000u)
            p <<= 1;
        return p;
    }

    uint32_t CountPrimitives(int topology, uint64_t indices)
    {
        switch (topology)
        {
            case kPrimitiveTriangles: return uint32_t(indices / 3);
            // A strip of n indices holds n - 2 triangles. The test keeps a strip of fewer than
            // three from wrapping to a huge unsigned count; line strips below are guarded in the
            // same way.
            case kPrimitiveTriangleStrip: return indices > 2 ? uint32_t(indices - 2) : 0;
            case kPrimitiveQuads: return uint32_t(indices / 4 * 2);
            case kPrimitiveLines: return uint32_t(indices / 2);
            case kPrimitiveLineStrip: return indices > 1 ? uint32_t(indices - 1) : 0;
            default: return uint32_t(indices);
        }
    }

    // A built-in compute shader held for the process once it loaded, with its property ids.
    struct BuiltinKernelShader
    {
        BuiltinKernelShader(const char* shaderName, const char* const (&names)[5]) : name(shaderName)
        {
            for (int i = 0; i < 5; ++i)
                propertyNames[i] = names[i];
        }

        const char* name;
        const char* propertyNames[5];
        std::atomic<void*> shader{nullptr};
        int32_t ids[5] = {};
        std::once_flag idsOnce;

        void* Get(GpuComputeKernelHooks& hooks)
        {
            // The ids are resolved on the first call and not in the constructor, which runs during
            // static initialisation, when static objects of other files may not exist yet.
            std::call_once(idsOnce, [this] {
                for (int i = 0; i < 5; ++i)
                    ids[i] = PropertyIdFromName(propertyNames[i]);
            });
            // Held over both the copy of the hooks and the load, so two threads cannot load the
            // shader twice and a shader is not paired with another loader's hooks. The loader runs
            // under this lock, so it must not call back into Get or SetGpuComputeKernelHooks.
            std::lock_guard<std::mutex> lock(s_ComputeHooksMutex);
            hooks = s_ComputeHooks;
            void* loaded = shader.load(std::memory_order_acquire);
            // A failed load stores null, so the next call tries again.
            if (loaded == nullptr && hooks.loadBuiltinShader)
            {
                loaded = hooks.loadBuiltinShader(name);
                shader.store(loaded, std::memory_order_release);
            }
            // A loaded shader is reported as missing unless all the calls a dispatch needs are
            // set; callers can then use the hooks without testing them.
            if (hooks.setInt == nullptr || hooks.setFloat == nullptr || hooks.setBuffer == nullptr ||
                hooks.dispatch == nullptr)
                return nullptr;
            return loaded;
        }
    };

    // The order is fixed: the dispatch methods address the ids by position. Index 4, for example,
    // is g_VertCount for skinning but g_Weight for blend shapes.
    const char* const kSkinningProperties[5] = {"inMatrices", "inVertices", "inSkin", "outVertices", "g_VertCount"};
    const char* const kBlendShapeProperties[5] = {"inOutMeshVertices", "inBlendShapeVertices", "g_FirstVert",
        "g_VertCount", "g_Weight"};
    BuiltinKernelShader s_SkinningShader("Internal-Skinning.compute", kSkinningProperties);
    BuiltinKernelShader s_BlendShapeShader("Internal-BlendShape.compute", kBlendShapeProperties);
}

void SetGpuComputeKernelHooks(const GpuComputeKernelHooks& hooks)
{
    // Takes the same lock as Get, so no caller sees the new hooks together with an old shader. The
    // property ids are kept, as they depend only on the names.
    std::lock_guard<std::mutex> lock(s_ComputeHooksMutex);
    s_ComputeHooks = hooks;
    // Shaders of the previous loader are not kept.
    s_SkinningShader.shader.store(nullptr, std::memory_order_release);
    s_BlendShapeShader.shader.store(nullptr, std::memory_order_release);
}

// Asking can load the shader, so the first call may be slow. False also means that one of the
// needed hooks is not set.
bool HasGpuSkinningShader()
{
    GpuComputeKernelHooks hooks;
    return s_SkinningShader.Get(hooks) != nullptr;
}

bool HasGpuBlendShapeShader()
{
    GpuComputeKernelHooks hooks;
    return s_BlendShapeShader.Get(hooks) != nullptr;
}

void SetSharedDataReleaseFunctions(SharedDataReleaseFunction mesh, SharedDataReleaseFunction texture)
{
    // A null argument keeps the function already set, so the two can be registered by separate
    // calls.
    if (mesh)
        s_ReleaseMeshData = mesh;
    if (texture)
        s_ReleaseTextureData = texture;
}

SkinJobData* SkinJobData::Create(MemLabelId label, uint32_t boneCount)
{
    // Header and matrices share one allocation, so one free releases both. The header size is
    // rounded up to a multiple of 16, 40 becoming 48 for instance, which keeps the matrices
    // 16-byte aligned when the block is.
    const size_t header = (sizeof(SkinJobData) + 15) & ~size_t(15);
    void* block = LUDEX_MALLOC(label, header + size_t(boneCount) * sizeof(Matrix4x4f));
    if (block == nullptr)
        return nullptr;
    SkinJobData* data = new (block) SkinJobData();
    data->label = label;
    data->boneCount = boneCount;
    data->matrices = reinterpret_cast<Matrix4x4f*>(static_cast<uint8_t*>(block) + header);
    return data;
}

void SkinJobData::Release()
{
    // fetch_sub returns the count before the decrement, so only the caller that sees 1 goes on to
    // destroy the object. The acquire-release order makes the other holders' writes visible to it
    // first.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Copied out because the free needs the label after the destructor has ended the object's
    // life.
    const MemLabelId owner = label;
    this->~SkinJobData();
    LUDEX_FREE(owner, this);
}

// Up to 16384 quads share one fixed 16-bit buffer that is filled once; larger requests share a
// 32-bit buffer that is replaced when it is too small. The device owns both, and a larger request
// can delete the buffer an earlier one returned. Callers must take the index width from the buffer
// and be ready for null, when 32-bit indices are unsupported or creation fails.
GfxBuffer* GfxDevice::GetQuadIndexBuffer(uint32_t quadCount)
{
    if (quadCount <= kQuadIndexBufferQuads)
    {
        if (m_QuadIndexBuffer == nullptr)
        {
            GfxBufferDesc desc;
            desc.size = uint64_t(kQuadIndexBufferQuads) * 6 * sizeof(uint16_t);
            desc.stride = sizeof(uint16_t);
            desc.target = kGfxBufferTargetIndex;
            m_QuadIndexBuffer = CreateBuffer(desc);
            if (m_QuadIndexBuffer)
            {
                uint16_t* indices = static_cast<uint16_t*>(LUDEX_MALLOC(kMemTempAlloc, size_t(desc.size)));
                FillQuadIndices(indices, kQuadIndexBufferQuads);
                UpdateBuffer(m_QuadIndexBuffer, indices, 0);
                LUDEX_FREE(kMemTempAlloc, indices);
            }
        }
        return m_QuadIndexBuffer;
    }
    if (!GetGraphicsCaps().has32BitIndices)
        return nullptr;
    // m_LargeQuadIndexCount is the buffer's capacity in quads. A smaller request can reuse it,
    // because the indices of the first quads are the same whatever the total.
    if (uint32_t(m_LargeQuadIndexCount) < quadCount || m_LargeQuadIndexBuffer == nullptr)
    {
        if (m_LargeQuadIndexBuffer)
            DeleteBuffer(m_LargeQuadIndexBuffer);
        // Cleared before the new buffer is made, so a failed creation does not leave a pointer to
        // the deleted one.
        m_LargeQuadIndexBuffer = nullptr;
        m_LargeQuadIndexCount = 0;
        GfxBufferDesc desc;
        desc.size = uint64_t(quadCount) * 6 * sizeof(uint32_t);
        desc.stride = sizeof(uint32_t);
        desc.target = kGfxBufferTargetIndex;
        m_LargeQuadIndexBuffer = CreateBuffer(desc);
        if (m_LargeQuadIndexBuffer == nullptr)
            return nullptr;
        uint32_t* indices = static_cast<uint32_t*>(LUDEX_MALLOC(kMemTempAlloc, size_t(desc.size)));
        FillQuadIndices(indices, quadCount);
        UpdateBuffer(m_LargeQuadIndexBuffer, indices, 0);
        LUDEX_FREE(kMemTempAlloc, indices);
        m_LargeQuadIndexCount = int32_t(quadCount);
    }
    return m_LargeQuadIndexBuffer;
}

GfxBuffer* GfxDevice::GetScratchVertexBuffer(int kind, uint32_t vertexCount)
{
    if (kind != 0 && kind != 1)
        return nullptr;
    // A reference into the member array: the assignments below change the device's own slot.
    GfxBuffer*& stored = m_ScratchVertexBuffers[kind];
    // With bit 0 set, the stored buffer serves any vertex count and is not created or grown here,
    // so the result is null if none was made before.
    if ((GetGraphicsCaps().scratchBufferFlags & 1) != 0)
        return stored;
    // Reused while it is large enough. A kind 0 request for 100 vertices makes a buffer for 128,
    // or 2560 bytes, and it lasts until more than 128 are asked for. Rounding up keeps a slowly
    // growing demand from recreating it each time.
    if (stored && stored->GetSize() >= uint64_t(vertexCount) * kScratchVertexSizes[kind])
        return stored;
    if (stored)
        DeleteBuffer(stored);
    stored = nullptr;
    stored = CreateScratchVertexBuffer(kind, NextPowerOfTwo(vertexCount));
    return stored;
}

GfxBuffer* GfxDevice::CreateScratchVertexBuffer(int kind, uint32_t vertexCount)
{
    if (kind != 0 && kind != 1)
        return nullptr;
    const uint32_t count = std::max(vertexCount, 1u);
    const uint32_t vertexSize = kScratchVertexSizes[kind];
    const size_t bytes = size_t(count) * vertexSize;
    uint8_t stackBlock[kStackBlockLimit];
    // The stack block avoids an allocation for small buffers: 64 vertices of kind 0 take 1280
    // bytes and fit, while 128 take 2560 and do not.
    uint8_t* block = bytes < kStackBlockLimit ? stackBlock : static_cast<uint8_t*>(LUDEX_MALLOC(kMemTempAlloc, bytes));
    const void* pattern = kind == 0 ? static_cast<const void*>(kScratchVertexKind0) : kScratchVertexKind1;
    for (uint32_t v = 0; v < count; ++v)
        std::memcpy(block + size_t(v) * vertexSize, pattern, vertexSize);
    GfxBufferDesc desc;
    desc.size = bytes;
    // A count of 0 still stores one vertex, but with stride 0, so that every vertex of a draw
    // reads the same element. DrawDynamicGeometry takes the stride from this description.
    desc.stride = vertexCount == 0 ? 0 : vertexSize;
    desc.target = kGfxBufferTargetVertex;
    desc.usage = 1;
    GfxBuffer* buffer = CreateBuffer(desc);
    if (buffer)
        UpdateBuffer(buffer, block, 0);
    if (block != stackBlock)
        LUDEX_FREE(kMemTempAlloc, block);
    return buffer;
}

// Fills only the empty slots, with single-vertex buffers of stride 0; buffers already there are
// kept.
void GfxDevice::CreateInitialScratchVertexBuffers()
{
    for (int kind = 0; kind < 2; ++kind)
        if (m_ScratchVertexBuffers[kind] == nullptr)
            m_ScratchVertexBuffers[kind] = CreateScratchVertexBuffer(kind, 0);
}

// Pointers and capacity are reset as well, so a second call does nothing and the next request
// creates the buffers anew.
void GfxDevice::ReleaseScratchAndQuadBuffers()
{
    for (GfxBuffer*& buffer : m_ScratchVertexBuffers)
    {
        if (buffer)
            DeleteBuffer(buffer);
        buffer = nullptr;
    }
    if (m_QuadIndexBuffer)
        DeleteBuffer(m_QuadIndexBuffer);
    if (m_LargeQuadIndexBuffer)
        DeleteBuffer(m_LargeQuadIndexBuffer);
    m_QuadIndexBuffer = m_LargeQuadIndexBuffer = nullptr;
    m_LargeQuadIndexCount = 0;
}

void GfxDevice::DrawDynamicGeometry(const DynamicGeometryChunk& vertexChunk, uint32_t vertexStride,
    const DynamicGeometryChunk& indexChunk, const VertexChannelsInfo& layout, int32_t jobHandle,
    const DrawBuffersRange* ranges, int rangeCount, uint32_t drawFlags)
{
    // The job has to be finished before the draw reads the chunks. Syncing ahead of the early
    // return also completes the handle when nothing is drawn.
    SyncAsyncJob(jobHandle);
    if (vertexChunk.buffer == nullptr || rangeCount <= 0 || ranges == nullptr || vertexStride == 0)
        return;
    GfxBuffer* streams[2] = {vertexChunk.buffer, nullptr};
    uint32_t strides[2] = {vertexStride, 0};
    int streamCount = 1;
    // Bit 1 adds the kind 0 scratch buffer as a second stream. If there is no such buffer, the
    // draw goes on with the vertex chunk alone.
    if (drawFlags & 2u)
    {
        uint32_t needed = 0;
        for (int i = 0; i < rangeCount; ++i)
            needed = std::max(needed, ranges[i].baseVertex + ranges[i].firstVertex + ranges[i].vertexCount);
        streams[1] = GetScratchVertexBuffer(0, needed);
        if (streams[1])
        {
            strides[1] = streams[1]->GetDesc().stride;
            streamCount = 2;
        }
    }
    VertexDeclaration* declaration = GetVertexDeclaration(layout);
    // Chunks that start at offset 0 need no shift, so the caller's ranges are used without a copy.
    if (vertexChunk.offset == 0 && indexChunk.offset == 0)
    {
        DrawBuffers(indexChunk.buffer, streams, strides, streamCount, ranges, rangeCount, declaration);
        return;
    }
    const size_t bytes = sizeof(DrawBuffersRange) * size_t(rangeCount);
    DrawBuffersRange stackRanges[kStackBlockLimit / sizeof(DrawBuffersRange)];
    DrawBuffersRange* copy = bytes < kStackBlockLimit
        ? stackRanges
        : static_cast<DrawBuffersRange*>(LUDEX_MALLOC(kMemTempAlloc, bytes));
    // The byte offset as a vertex number: 640 with stride 32 gives 20. The chunk must start at a
    // multiple of the stride, or the division drops the remainder and the draw starts inside the
    // wrong vertex.
    const uint32_t vertexStart = uint32_t(vertexChunk.offset / vertexStride);
    for (int i = 0; i < rangeCount; ++i)
    {
        copy[i] = ranges[i];
        copy[i].firstIndexByte += uint32_t(indexChunk.offset);
        // With an index buffer, baseVertex is added to each index, so the shift goes there;
        // without one, firstVertex picks the start. The caller's ranges stay unchanged, as only
        // the copy is shifted.
        if (indexChunk.buffer)
            copy[i].baseVertex += vertexStart;
        else
            copy[i].firstVertex += vertexStart;
    }
    DrawBuffers(indexChunk.buffer, streams, strides, streamCount, copy, rangeCount, declaration);
    if (copy != stackRanges)
        LUDEX_FREE(kMemTempAlloc, copy);
}

void GfxDevice::ScheduleAsyncJob(const AsyncGeometryJob& job)
{
    const GeometryJobBufferDesc vertexDesc = {job.vertexChunk.buffer, size_t(job.vertexChunk.offset), nullptr};
    const GeometryJobBufferDesc indexDesc = {job.indexChunk.buffer, size_t(job.indexChunk.offset), nullptr};
    // A chunk without a buffer is passed as a null description, so geometry without indices needs
    // no placeholder.
    GetGeometryJobSlots().ScheduleForEach(*this, job.handle, job.body, job.cleanup, nullptr, job.items, job.itemCount,
        job.vertexChunk.buffer ? &vertexDesc : nullptr, job.indexChunk.buffer ? &indexDesc : nullptr, job.dependency);
}

void GfxDevice::AddBatchRenderingJobs(JobFunc job, const GeometryJobBufferWrite* records, int count)
{
    GetGeometryJobSlots().ScheduleBufferWriteJobs(*this, job, records, count);
}

void GfxDevice::ScheduleGeometryJobs(JobFunc job, void (*fenceCallback)(const JobFence& fence),
    const GeometryJobComputeData* records, int count)
{
    GetGeometryJobSlots().ScheduleComputeDataJobs(*this, job, fenceCallback, records, count);
}

// Opens a batch that DynamicBatchMesh fills and EndDynamicBatching draws. It takes one chunk of
// the dynamic buffer for the stated maxima and keeps the write pointers in m_DynamicBatch. If no
// chunk is to be had, the batch stays inactive and the other two calls return at once.
void GfxDevice::BeginDynamicBatching(int valueA, int valueB, uint32_t vertexStride, const VertexChannelsInfo& layout,
    uint64_t maxVertices, uint64_t maxIndices, int topology)
{
    DynamicBatchState& batch = m_DynamicBatch;
    // Starts from a clean state, so counts of an earlier batch cannot leak in. A batch still open
    // would be lost, so batches cannot be nested.
    batch = DynamicBatchState();
    batch.startTicks = GetHighPrecisionTicks();
    batch.valueA = valueA;
    batch.valueB = valueB;
    batch.maxVertices = maxVertices;
    // Quads are stored as two triangles each, so four source indices become six: 400 need room for
    // 600. The chunk is therefore requested as triangles below.
    batch.maxIndices = topology == kPrimitiveQuads ? maxIndices / 4 * 6 : maxIndices;
    batch.topology = topology;
    batch.vertexStride = vertexStride;
    batch.vertexLayout = layout;
    void* vertices = nullptr;
    void* indices = nullptr;
    const int chunkTopology = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;
    // GetChunk takes 32-bit counts. Larger maxima refuse the batch before the call, as the casts
    // would otherwise cut them to a chunk that is too small.
    batch.active = maxVertices <= 0xFFFFFFFFu && batch.maxIndices <= 0xFFFFFFFFu &&
        GetDynamicVBO().GetChunk(vertexStride, uint32_t(maxVertices), 2, uint32_t(batch.maxIndices), chunkTopology,
            &vertices, &indices);
    if (batch.active)
    {
        batch.vertexWritePointer = static_cast<uint8_t*>(vertices);
        batch.indexWritePointer = static_cast<uint16_t*>(indices);
    }
}

void GfxDevice::DynamicBatchMesh(const Matrix4x4f& transform, const uint8_t* vertices, uint32_t firstVertex,
    uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, const VertexChannelsInfo& channels,
    uint32_t sourceStride, uint32_t transformFlags)
{
    DynamicBatchState& batch = m_DynamicBatch;
    if (!batch.active)
        return;
    // A mesh without vertices is counted but writes nothing: its indices would name vertices the
    // batch does not hold.
    if (vertexCount == 0)
    {
        batch.meshCount += 1;
        return;
    }
    // Counted before anything is written, so the fit test sees the indices this mesh takes in the
    // batch and not the source count.
    const uint32_t added = GetBatchIndexCount(batch.topology, indexCount, batch.meshCount == 0);
    // A mesh that does not fit the chunk is dropped rather than written past it.
    if (batch.verticesWritten + vertexCount > batch.maxVertices || batch.indicesWritten + added > batch.maxIndices)
        return;
    // Signed because the shift can go down: a mesh whose vertices start at 100, placed at batch
    // vertex 40, has 60 taken off each index.
    const int32_t rebase = int32_t(batch.verticesWritten) - int32_t(firstVertex);
    // A strip has to be joined to the one before it, so the last index written is passed on; -1
    // means there is nothing to join. Reading one element back is valid only because indices have
    // already been written.
    const int32_t joinWith = batch.topology == kPrimitiveTriangleStrip && batch.indicesWritten > 0
        ? int32_t(batch.indexWritePointer[-1])
        : -1;
    const uint32_t written = batch.indexWritePointer
        ? CopyBatchIndices(batch.indexWritePointer, indices, indexCount, batch.topology, rebase, joinWith)
        : 0;
    // One bit for each channel the batch layout uses: channels 0 and 2 give 5. The layout of the
    // batch decides what is written, while the mesh's own channels describe the source.
    uint32_t channelMask = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
        if (batch.vertexLayout.channels[c].IsUsed())
            channelMask |= 1u << c;
    TransformBatchVertices(transform, vertices, sourceStride, channels, vertexCount, batch.vertexWritePointer,
        batch.vertexStride, channelMask, transformFlags);
    // The position moves by what the copy reports, so the next mesh begins right after the indices
    // really written.
    batch.indexWritePointer += written;
    batch.vertexWritePointer += size_t(vertexCount) * batch.vertexStride;
    batch.indicesWritten += written;
    batch.verticesWritten += vertexCount;
    batch.meshCount += 1;
}

// Closes the batch and draws all its meshes with one call. It must follow BeginDynamicBatching;
// without an active batch it does nothing, and neither the world matrix nor the statistics change.
void GfxDevice::EndDynamicBatching(uint32_t transformType)
{
    DynamicBatchState& batch = m_DynamicBatch;
    if (!batch.active)
        return;
    DynamicVBO& vbo = GetDynamicVBO();
    // Comes before the draw: it ends the writing and gives the amounts really used, which may be
    // below the maxima that were reserved.
    vbo.ReleaseChunk(uint32_t(batch.verticesWritten), uint32_t(batch.indicesWritten));
    // The vertices were already transformed one mesh at a time, so a world matrix other than
    // identity would move them twice. It is not restored afterwards, so later draws must set their
    // own.
    Matrix4x4f identity;
    identity.SetIdentity();
    SetWorldMatrixAndType(identity, transformType);
    vbo.DrawChunk(GetVertexDeclaration(batch.vertexLayout));
    m_FrameStats.dynamicBatches += 1;
    m_FrameStats.dynamicBatchedMeshes += uint32_t(batch.meshCount);
    // Measured from BeginDynamicBatching, so the caller's own work between the calls is included.
    m_FrameStats.dynamicBatchingTicks += GetHighPrecisionTicks() - batch.startTicks;
    m_FrameStats.dynamicBatchedVertices += batch.verticesWritten;
    m_FrameStats.dynamicBatchedPrimitives += CountPrimitives(batch.topology, batch.indicesWritten);
    // The chunk is given back, so the pointers must not be used again. A late DynamicBatchMesh or
    // a second end returns early.
    batch.active = false;
    batch.vertexWritePointer = nullptr;
    batch.indexWritePointer = nullptr;
}

void GfxDevice::ReleaseSharedMeshData(SharedMeshData* data)
{
    if (data && s_ReleaseMeshData)
        s_ReleaseMeshData(data);
}

void GfxDevice::ReleaseSharedTextureData(SharedTextureData* data)
{
    if (data && s_ReleaseTextureData)
        s_ReleaseTextureData(data);
}

// Uses up one reference to the data, with or without a buffer to fill, so the caller must not
// touch the data afterwards unless it holds another reference.
void GfxDevice::UpdateSkinBuffer(GfxBuffer* buffer, SkinJobData* data)
{
    if (data == nullptr)
        return;
    // The matrices may still be being written by the jobs behind this fence, so the upload has to
    // wait for them.
    if (data->fence.HasGroup())
    {
        SyncFence(data->fence);
        data->fence.Clear();
    }
    if (buffer)
        SetComputeBufferData(buffer, data->matrices, size_t(data->boneCount) * sizeof(Matrix4x4f), 0);
    data->Release();
}

void GfxDevice::SkinOnGPU(const GPUSkinningInfo& info)
{
    // Loaded on first use, before the flags are looked at.
    GpuComputeKernelHooks hooks;
    void* shader = s_SkinningShader.Get(hooks);
    // Bit 0 must be set, and only bits 1 and 2 may join it: 1, 3, 5 and 7 pass, while 0 and 9 are
    // refused.
    if (shader == nullptr || (info.flags & ~6u) != 1u)
        return;
    int group = -4;
    switch (info.bonesPerVertex)
    {
        case 1: group = 4; break;
        case 2: group = 8; break;
        case 4: group = 12; break;
        case 255: group = 0; break;
        default: break;
    }
    // Each bone count has a group of four kernels, and bits 1 and 2 of the flags choose within it.
    // Two bones with flags 5 give 8 | 2, kernel 10.
    const int kernel = group | int((info.flags >> 1) & 3u);
    const int32_t* ids = s_SkinningShader.ids;
    GfxDeviceMarkers::gComputeSkinningDispatch.Begin();
    // The profile event goes to the device GetGfxDevice() returns, which need not be the object
    // this method runs on.
    GfxDevice& device = GetGfxDevice();
    device.BeginProfileEvent(&GfxDeviceMarkers::gComputeSkinningDispatch);
    hooks.setInt(shader, kernel, ids[4], int32_t(info.vertexCount));
    hooks.setBuffer(shader, kernel, ids[0], info.matricesBuffer);
    hooks.setBuffer(shader, kernel, ids[1], info.sourceBuffer);
    hooks.setBuffer(shader, kernel, ids[2], info.skinBuffer);
    hooks.setBuffer(shader, kernel, ids[3], info.destinationBuffer);
    // One group for every 64 vertices, rounded up: 64 give 1 and 100 give 2. The exact count goes
    // to the shader as g_VertCount.
    hooks.dispatch(shader, kernel, (info.vertexCount + 63) / 64, 1, 1);
    device.EndProfileEvent(&GfxDeviceMarkers::gComputeSkinningDispatch);
    GfxDeviceMarkers::gComputeSkinningDispatch.End();
}

void GfxDevice::ApplyBlendShapesOnGPU(const BlendShapeInfo& info)
{
    GpuComputeKernelHooks hooks;
    void* shader = s_BlendShapeShader.Get(hooks);
    // The same flag test as in SkinOnGPU. An empty mesh is turned away too, as it would dispatch
    // zero groups.
    if (shader == nullptr || (info.flags & ~6u) != 1u || info.vertexCount == 0)
        return;
    // Flags 1 and 5 choose kernel 0, 3 chooses 1 and 7 chooses 2, so bit 2 matters only together
    // with bit 1.
    const int kernel = (info.flags & 6u) == 6u ? 2 : int((info.flags >> 1) & 1u);
    const int32_t* ids = s_BlendShapeShader.ids;
    // Marked as the skinning dispatch is.
    GfxDeviceMarkers::gComputeSkinningDispatch.Begin();
    GfxDevice& device = GetGfxDevice();
    device.BeginProfileEvent(&GfxDeviceMarkers::gComputeSkinningDispatch);
    hooks.setBuffer(shader, kernel, ids[0], info.vertexBuffer);
    hooks.setBuffer(shader, kernel, ids[1], info.blendShapeBuffer);
    hooks.setInt(shader, kernel, ids[2], int32_t(info.firstVertex));
    hooks.setInt(shader, kernel, ids[3], int32_t(info.vertexCount));
    hooks.setFloat(shader, kernel, ids[4], info.weight);
    hooks.dispatch(shader, kernel, (info.vertexCount + 63) / 64, 1, 1);
    device.EndProfileEvent(&GfxDeviceMarkers::gComputeSkinningDispatch);
    GfxDeviceMarkers::gComputeSkinningDispatch.End();
}
