// Batched draws on the OpenGL ES device: the per-draw constants and the instance data of a batch go
// into one pooled uniform buffer each, mapped once, and every draw binds its ranges of them before
// its own draw calls.
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/opengles/DrawBuffersBatchGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"

namespace
{
    // Rounds up by division rather than by masking, so the alignment need not be a power of two.
    // With alignment 256, 100 becomes 256, 256 stays 256 and 300 becomes 512. Alignments of 0 and
    // 1 return the value as it is, which also keeps the division away from zero.
    uint64_t AlignBatchOffset(uint64_t value, uint64_t alignment)
    {
        return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
    }

    // Instances one draw of a block may take: what a uniform block holds, and the GPU's batch limit
    // (-1: none).
    uint64_t InstancesPerDraw(const DrawBuffersBatchInstancesGLES& block)
    {
        // A GPU limit of -1 turns into 4294967295 through the uint32_t cast and so drops out of
        // the minimum, as does the block limit when the stride or the reported block size is 0. A
        // 65536-byte block with a 144-byte stride gives 455 instances. The final floor of 1
        // matters to ForEachInstanceDraw, whose loop advances by this value and would not end on
        // 0.
        const GraphicsCapsGLES& caps = GetCapsGLES(GetGraphicsCaps());
        const uint64_t stride = uint64_t(std::max(block.instanceStride, 0));
        const uint64_t byBlock = stride != 0 && caps.maxUniformBlockSize > 0
            ? uint64_t(caps.maxUniformBlockSize) / stride
            : std::numeric_limits<uint64_t>::max();
        const uint64_t byGpu = uint64_t(uint32_t(caps.gpuBatchLimitA));
        return std::max<uint64_t>(std::min(byBlock, byGpu), 1);
    }

    // Calls fn(first instance, instance count, aligned bytes) for each draw the block takes.
    template<typename Fn>
    void ForEachInstanceDraw(const DrawBuffersBatchInstancesGLES& block, uint64_t alignment, Fn fn)
    {
        // This split is walked four times per block: to size the buffer, to fill it, to step the
        // cursor and to draw. All four must see the same counts, stride and alignment, or the
        // draws bind the wrong bytes. With 1000 instances of 144 bytes, 455 per draw and alignment
        // 256, the calls are (0, 455, 65536), (455, 455, 65536) and (910, 90, 13056). A negative
        // count or stride counts as 0.
        const uint64_t total = uint64_t(std::max(block.instanceCount, 0));
        const uint64_t stride = uint64_t(std::max(block.instanceStride, 0));
        const uint64_t each = InstancesPerDraw(block);
        for (uint64_t first = 0; first < total; first += each)
        {
            const uint64_t count = std::min(each, total - first);
            fn(first, count, AlignBatchOffset(stride * count, alignment));
        }
    }

    // Drops one reference; only the caller that takes the count from 1 to 0 frees the data and
    // then the block. Null is accepted, so draws without instances need no check.
    void ReleaseInstanceBlock(DrawBuffersBatchInstancesGLES* block)
    {
        if (block == nullptr || block->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        // The label is copied out first because it lives in the block and is still needed after
        // the destructor has run.
        const MemLabelId label = block->label;
        LUDEX_FREE(label, block->data);
        block->~DrawBuffersBatchInstancesGLES();
        LUDEX_FREE(label, block);
    }

    // A pooled uniform buffer of `size` bytes that fill(destination) writes: mapped for writing
    // without synchronisation, or uploaded from a copy where mapping fails.
    template<typename Fill>
    DataBufferGLES* MakeBatchBuffer(uint64_t size, Fill fill)
    {
        // The caller owns the returned reference and gives it back through FinishBatchBuffer.
        DataBufferGLES* buffer = DataBufferGLES::Create(DataBuffersGLES::Get(), size, kDataConstantDynamic, false);
        // Unsynchronised mapping does not wait for the GPU, so the buffer must not be one that
        // earlier draws still read. Invalidation leaves the old contents undefined: bytes that
        // fill skips, such as alignment padding, have no defined value here, while the staging
        // copy below starts zeroed.
        constexpr GLbitfield kWriteUnsynchronized = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT |
            GL_MAP_UNSYNCHRONIZED_BIT;
        if (void* mapped = buffer->Map(0, size, kWriteUnsynchronized))
        {
            fill(static_cast<uint8_t*>(mapped));
            buffer->Unmap();
            return buffer;
        }
        std::vector<uint8_t> staging(size_t(size), 0);
        fill(staging.data());
        buffer->Upload(0, size, staging.data());
        return buffer;
    }

    void FinishBatchBuffer(DataBufferGLES* buffer)
    {
        if (buffer == nullptr)
            return;
        // The use is recorded while the reference is still held; the pointer must not be touched
        // after the release.
        buffer->RecordUse();
        DataBufferGLES::Release(buffer);
    }
}

// Where the draws of a batch stand: the lists are consumed in draw order.
struct DrawBuffersBatchCursorGLES
{
    const DrawBuffersRange* ranges;
    const GfxTextureParam* textures;
    const DrawBuffersBatchGeometryGLES* geometry;
    // Index of the current geometry, -1 before the first one. It is incremented before use, so the
    // first draw that asks for a geometry gets entry 0.
    int64_t geometryIndex;
    DataBufferGLES* perDrawBuffer;
    uint64_t perDrawOffset;
    uint64_t perDrawStride;
    DataBufferGLES* instanceBuffer;
    uint64_t instanceOffset;
    uint64_t alignment;
};

// The untyped pointer must be a DrawBuffersBatchDesc. Drawing consumes it: the draw list is freed
// and the instance blocks handed to draws lose a reference, so the same description cannot be
// drawn twice.
void GfxDeviceGLES::DrawBatchedInstances(const void* batch)
{
    if (batch != nullptr)
        DrawBuffersBatch(*static_cast<const DrawBuffersBatchDesc*>(batch));
}

// Works in two phases: both uniform buffers are laid out and filled for the whole batch, then the
// entries are drawn in order, each taking its offsets from the cursor. The layout and
// DrawBatchEntry must advance in the same steps.
void GfxDeviceGLES::DrawBuffersBatch(const DrawBuffersBatchDesc& desc)
{
    const uint64_t draws = uint64_t(std::max(desc.drawCount, 0));
    DrawBuffersBatchCursorGLES cursor = {desc.ranges, desc.textures, nullptr, -1, nullptr, 0, 0, nullptr, 0,
        uint64_t(std::max(GetCapsGLES(GetGraphicsCaps()).uniformBufferOffsetAlignment, 1))};
    const uint64_t size = uint64_t(std::max(desc.perDrawConstantSize, 0));
    cursor.perDrawStride = AlignBatchOffset(size, cursor.alignment);
    if (IsBatchBindingPresentGLES(desc.perDrawConstantsBinding) && desc.perDrawConstants != nullptr && size > 0 &&
        draws > 0)
    {
        // The last draw's constants get no padding. Three draws of 100 bytes at alignment 256 sit
        // at 0, 256 and 512 and need 612 bytes. The source is packed tightly, so one copy is
        // enough when the stride equals the size.
        const uint64_t total = cursor.perDrawStride * (draws - 1) + size;
        cursor.perDrawBuffer = MakeBatchBuffer(total, [&](uint8_t* destination) {
            if (cursor.perDrawStride == size)
                std::memcpy(destination, desc.perDrawConstants, size_t(total));
            else
                for (uint64_t i = 0; i < draws; ++i)
                    std::memcpy(destination + i * cursor.perDrawStride, desc.perDrawConstants + i * size, size_t(size));
        });
    }
    const bool instanced = IsBatchBindingPresentGLES(desc.instanceDataBinding) && desc.instanceBlocks != nullptr;
    uint64_t instanceBytes = 0;
    for (uint64_t i = 0; instanced && i < draws; ++i)
        if (const DrawBuffersBatchInstancesGLES* block = desc.instanceBlocks[i])
            ForEachInstanceDraw(*block, cursor.alignment, [&](uint64_t, uint64_t, uint64_t bytes) {
                instanceBytes += bytes;
            });
    // Blocks that add up to no bytes, for instance with stride 0, create no buffer; their draws
    // are still issued, without an instance data binding.
    if (instanceBytes > 0)
        cursor.instanceBuffer = MakeBatchBuffer(instanceBytes, [&](uint8_t* destination) {
            uint64_t offset = 0;
            for (uint64_t i = 0; i < draws; ++i)
            {
                const DrawBuffersBatchInstancesGLES* block = desc.instanceBlocks[i];
                if (block == nullptr)
                    continue;
                const uint64_t stride = uint64_t(std::max(block->instanceStride, 0));
                ForEachInstanceDraw(*block, cursor.alignment, [&](uint64_t first, uint64_t count, uint64_t bytes) {
                    if (block->data != nullptr)
                        std::memcpy(destination + offset, static_cast<const uint8_t*>(block->data) + first * stride,
                            size_t(stride * count));
                    // Advances even when the block has no data, since the drawing pass reserves
                    // the same bytes for it.
                    offset += bytes;
                });
            }
        });
    BeforeDrawCall();
    for (uint64_t i = 0; i < draws && desc.draws != nullptr; ++i)
        DrawBatchEntry(desc, desc.draws[i], instanced ? desc.instanceBlocks[i] : nullptr, i == 0, cursor);
    AfterDrawCall();
    // Released only after the last draw has been issued, as every entry binds ranges of these two
    // buffers.
    FinishBatchBuffer(cursor.perDrawBuffer);
    FinishBatchBuffer(cursor.instanceBuffer);
    // The draw list belongs to this call and must come from the temporary job allocator.
    LUDEX_FREE(kMemTempJobAlloc, desc.draws);
}

// Takes this draw's share of each list and then draws. The order of consumption is part of the
// data format: fragment textures come before vertex textures in the one texture list. Shares are
// taken even when nothing can be drawn, so that the next draw still finds its own.
void GfxDeviceGLES::DrawBatchEntry(const DrawBuffersBatchDesc& desc, const DrawBuffersBatchDrawGLES& draw,
    DrawBuffersBatchInstancesGLES* block, bool first, DrawBuffersBatchCursorGLES& cursor)
{
    const bool odd = (draw.flags & kBatchDrawOddNegativeScaleGLES) != 0;
    if (first)
        m_DeviceState.oddNegativeScale = !odd;  // the first draw sets it whatever it was
    SetOddNegativeScale(odd);
    if (draw.fragmentTextureCount != 0 && cursor.textures != nullptr)
    {
        SetTextures(kShaderFragment, draw.fragmentTextureCount, cursor.textures);
        cursor.textures += draw.fragmentTextureCount;
    }
    // Without the flag the geometry of the previous draw stays in use, so consecutive draws can
    // share one entry.
    if ((draw.flags & kBatchDrawNextGeometryGLES) != 0 && desc.geometries != nullptr)
        cursor.geometry = &desc.geometries[++cursor.geometryIndex];
    const DrawBuffersRange* ranges = cursor.ranges;
    if (cursor.ranges != nullptr)
        cursor.ranges += draw.rangeCount;
    // Streams first, then the draw's uniform buffers and its own resources.
    const DrawBuffersBatchGeometryGLES* geometry = cursor.geometry;
    const bool drawable = geometry != nullptr && geometry->declaration != nullptr && ranges != nullptr &&
        draw.rangeCount != 0;
    // The limit of 8 is the size of the strides array below.
    const int streams = drawable ? std::clamp(geometry->vertexBufferCount, 0, 8) : 0;
    uint32_t strides[8] = {};
    for (int s = 0; s < streams; ++s)
        strides[s] = geometry->vertexBuffers[s] != nullptr ? geometry->vertexBuffers[s]->GetDesc().stride : 0;
    if (drawable && GetCapsGLES(GetGraphicsCaps()).hasBaseVertex)
    {
        // The streams are set once for all ranges of the draw, so the largest vertex count is
        // passed: ranges of 24, 96 and 36 vertices give 96.
        uint32_t maxVertices = 0;
        for (int r = 0; r < draw.rangeCount; ++r)
            maxVertices = std::max(maxVertices, ranges[r].vertexCount);
        const GlslGpuProgramGLES* program = m_DeviceState.currentProgram;
        SetVertexStreams(m_Api, program ? uint32_t(program->GetVertexInputChannelMask()) : 0,
            static_cast<VertexDeclarationGLES*>(geometry->declaration)->channels, geometry->vertexBuffers, strides,
            streams, 0, maxVertices);
    }
    // The data of every draw has its place in the buffers, drawn or not.
    const uint64_t perDrawOffset = cursor.perDrawOffset;
    cursor.perDrawOffset += cursor.perDrawStride;
    const uint64_t instanceOffset = cursor.instanceOffset;
    if (block != nullptr)
        ForEachInstanceDraw(*block, cursor.alignment, [&](uint64_t, uint64_t, uint64_t bytes) {
            cursor.instanceOffset += bytes;
        });
    // The offset is a multiple of the alignment GL demands for uniform ranges, while the bound
    // size is the unpadded constant size.
    if (cursor.perDrawBuffer != nullptr)
        m_Api.BindUniformBufferRange(BatchBindingPointGLES(desc.perDrawConstantsBinding), cursor.perDrawBuffer->name,
            int64_t(perDrawOffset), desc.perDrawConstantSize);
    if ((draw.flags & kBatchDrawOwnResourcesGLES) != 0)
    {
        const BufferGLES* own = static_cast<const BufferGLES*>(draw.constantBuffer);
        if (IsBatchBindingPresentGLES(desc.perDrawBufferBinding) && own != nullptr && own->GetDataBuffer() != nullptr)
            m_Api.BindUniformBuffer(BatchBindingPointGLES(desc.perDrawBufferBinding), own->GetDataBuffer()->name);
        if (draw.vertexTextureCount != 0 && cursor.textures != nullptr)
        {
            SetTextures(kShaderVertex, draw.vertexTextureCount, cursor.textures);
            cursor.textures += draw.vertexTextureCount;
        }
    }
    if (!drawable)
    {
        // The draw's reference to the block is dropped on this path too, or the block would never
        // be freed.
        ReleaseInstanceBlock(block);
        return;
    }
    if (block != nullptr)
    {
        // An instanced draw uses only its first range. It is copied because the instance count
        // changes for each part of the split.
        DrawBuffersRange range = ranges[0];
        uint64_t offset = instanceOffset;
        const uint64_t stride = uint64_t(std::max(block->instanceStride, 0));
        // Each part binds its own slice, so the shader indexes instances from 0 every time. In the
        // 1000-instance example the slices start at 0, 65536 and 131072 from the block's place,
        // with instance counts of 455, 455 and 90.
        ForEachInstanceDraw(*block, cursor.alignment, [&](uint64_t, uint64_t count, uint64_t bytes) {
            if (cursor.instanceBuffer != nullptr && stride != 0)
                m_Api.BindUniformBufferRange(BatchBindingPointGLES(desc.instanceDataBinding),
                    cursor.instanceBuffer->name, int64_t(offset), int64_t(stride * count));
            range.instanceCount = uint32_t(count);
            m_StereoSupport.DrawStereo(geometry->indexBuffer, geometry->vertexBuffers, strides, streams, &range, 1,
                geometry->declaration);
            offset += bytes;
        });
    }
    else
        m_StereoSupport.DrawStereo(geometry->indexBuffer, geometry->vertexBuffers, strides, streams, ranges,
            draw.rangeCount, geometry->declaration);
    // The instance data was already copied into the uniform buffer, so the block can go as soon as
    // its draws are issued.
    ReleaseInstanceBlock(block);
    // Index and vertex buffers are marked as used after the draws, which lets later writers tell
    // that a frame may still be reading them.
    if (BufferGLES* indices = static_cast<BufferGLES*>(geometry->indexBuffer); indices && indices->GetDataBuffer())
        indices->GetDataBuffer()->RecordUse();
    for (int s = 0; s < streams; ++s)
        if (BufferGLES* buffer = static_cast<BufferGLES*>(geometry->vertexBuffers[s]);
            buffer && buffer->GetDataBuffer())
            buffer->GetDataBuffer()->RecordUse();
    m_DeviceState.constantBuffers.MarkUsed();
}
