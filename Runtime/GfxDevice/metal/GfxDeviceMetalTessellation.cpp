// Tessellated draws on Metal: the vertex and hull work of a tessellated vertex program runs as its
// patch kernel on the early compute encoder, writing control points, patch constants and factors
// into per-draw scratch buffers; the render encoder then draws patches that read them.
#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/MetalFrameCounters.h"
#include "Runtime/GfxDevice/metal/VertexDeclarationMetal.h"

namespace
{
    constexpr int kTessComputeStage = 0;
    constexpr int kTessTopologyQuads = 2;
    // Metal resource options hold the storage mode from bit 4 up, so private mode, 2, becomes 32.
    // The CPU cannot reach such memory, which suits data the kernel writes and the render encoder
    // reads.
    constexpr uint64_t kTessPrivateStorage = 32;

    // Rounds up to a multiple of 64: 1 gives 64, 64 stays 64 and 65 gives 128. The result is cut
    // to 32 bits, so sizes must stay below 4 GB.
    uint32_t TessRoundUp64(uint64_t size)
    {
        return static_cast<uint32_t>((size + 63) / 64 * 64);
    }

    // A buffer's bytes can start inside a larger Metal buffer, so the header size and the region's
    // offset are added together. Callers run GetNativeBuffer first and read the region afterwards.
    uint64_t TessRegionOffset(BufferMetal& buffer)
    {
        return buffer.GetHeaderSize() + buffer.GetRegion().offset;
    }

    // What one range of a tessellated draw allocates and dispatches.
    struct TessellationRange
    {
        // Patches are counted per instance. The total for the draw is this number times instances.
        uint64_t patches = 0;
        uint64_t instances = 1;
        MetalScratchAllocation controlPoints, patchConstants, factors, parameters;
    };
}

// Tries a private buffer from the heap pool first and falls back to dynamic scratch memory. Size 0
// returns an empty record whose buffer is null, and the draw code tests for that before binding.
MetalScratchAllocation GfxDeviceMetalBase::AllocateTessellationBuffer(uint64_t size)
{
    MetalScratchAllocation record;
    if (size == 0)
        return record;
    GfxDeviceMetal& device = MetalDevice();
    if (GetCapsMetal(GetGraphicsCaps()).hasHeaps && mtl::IsOSVersionAtLeast(10, 0) &&
        device.GetHeapPool().CreateBuffer(TessRoundUp64(size), kTessPrivateStorage, &record, true))
        return record;
    device.GetDynamicScratch().Allocate(TessRoundUp64(size), &record, 64);
    return record;
}

void GfxDeviceMetalBase::DrawTessellated(const MetalPreparedDraw& prepared, GfxBuffer* indexBuffer,
    GfxBuffer* const* vertexBuffers, const uint32_t* strides, int streamCount, const DrawBuffersRange* ranges,
    int rangeCount, int instanceShift)
{
    // The index format is the index buffer's own.
    DrawTessellatedPass(prepared, indexBuffer, vertexBuffers, strides, streamCount, ranges, rangeCount, instanceShift);
}

// For each range this allocates the scratch buffers, binds them to the kernel and to the render
// stage, dispatches the kernel and encodes the patch draw. The kernel's slot order must match the
// count behind stageInput, and a vertex program without a patch kernel draws nothing.
void GfxDeviceMetalBase::DrawTessellatedPass(const MetalPreparedDraw& prepared, GfxBuffer* indexBuffer,
    GfxBuffer* const* vertexBuffers, const uint32_t* strides, int streamCount, const DrawBuffersRange* ranges,
    int rangeCount, int instanceShift)
{
    const GpuProgramMetal* vertex = prepared.key.vertexProgram;
    if (vertex == nullptr || !vertex->GetPatchKernel())
        return;
    const MetalProgramHeader& header = vertex->GetHeader();
    const uint32_t controlPoints = static_cast<uint32_t>(std::max<int64_t>(vertex->GetPatchControlPointCount(), 0));
    const bool indexed = indexBuffer != nullptr;
    const bool index32 = indexed && indexBuffer->GetDesc().stride == 4;
    // From header version 2 on, the program data names the kernel's first buffer slot. Older data
    // uses the first vertex buffer slot of the draw key.
    const int first = header.version >= 2
        ? static_cast<int>(header.tessBufferIndex)
        : prepared.key.firstVertexBufferIndex;
    // Vertex streams follow the kernel's own buffers. With first = 10, an index buffer and both
    // strides set, the slots are 10 control points, 11 patch constants, 12 factors, 13 parameters
    // and 14 indices, so streams start at 10 + 2 + 1 + 1 + 1 = 15.
    const int stageInput = first + 2 + (indexed ? 1 : 0) + (vertex->controlPointStride != 0 ? 1 : 0) +
        (vertex->patchDataStride != 0 ? 1 : 0);

    MetalComputePipelineRequest request;
    request.function = vertex->GetPatchKernel().get();
    request.vertexProgram = vertex;
    const VertexDeclarationMetal* declaration = static_cast<const VertexDeclarationMetal*>(prepared.key.vertexDecl);
    request.channels = declaration != nullptr ? declaration->channels.channels : nullptr;
    // The index type is the index size in bytes, with 0 for a draw that has no index buffer.
    request.indexType = indexed ? (index32 ? 4 : 2) : 0;
    request.firstBufferIndex = static_cast<int16_t>(stageInput);
    std::memcpy(request.streamStrides, prepared.key.streamStrides, sizeof(request.streamStrides));
    const mtl::Ref<mtl::ComputePipelineState> state = MetalDevice().GetComputePipelineState(request);
    if (state)
        m_Context.GetEarlyComputeEncoder()->setComputePipelineState(state);
    m_Context.OrderTessellationPass(GetMetalFrameIndex());

    MetalConstantBufferManager& constants = *MetalConstants();
    mtl::RenderCommandEncoder& render = *m_Context.GetRenderEncoder().operator->();
    for (int r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        SetDrawCallInfo(range.firstInstance, range.instanceCount);
        TessellationRange pass;
        // For unindexed draws the min keeps the unsigned subtraction from wrapping: a first vertex
        // at or past the count gives 0 instead of a huge number.
        const uint64_t count = indexed
            ? range.indexCount
            : range.vertexCount - std::min(range.firstVertex, range.vertexCount);
        // Leftover vertices that do not fill a patch are dropped, so 10 indices with 3 control
        // points make 3 patches. A program with no control points gets 0 rather than a division by
        // zero.
        pass.patches = controlPoints == 0 ? 0 : count / controlPoints;
        // An instance count of 0 is treated as 1, and the shift multiplies it: 3 instances with a
        // shift of 1 become 6.
        pass.instances = uint64_t(std::max<uint32_t>(range.instanceCount, 1)) << instanceShift;
        const uint64_t patchesTotal = pass.patches * pass.instances;
        // Each patch of each instance has its own control points. 18 patches in total with 3
        // points of 32 bytes need 18 * 32 * 3 = 1728 bytes.
        if (vertex->controlPointStride != 0)
            pass.controlPoints = AllocateTessellationBuffer(patchesTotal * vertex->controlPointStride * controlPoints);
        if (vertex->patchDataStride != 0)
            pass.patchConstants = AllocateTessellationBuffer(patchesTotal * vertex->patchDataStride);
        const bool perPatchFactors = vertex->GetTessFactorStepFunction() != 0;
        if (perPatchFactors)
            pass.factors = AllocateTessellationBuffer(patchesTotal * 8);
        else if (MetalDevice().GetConstantScratch().Allocate(64, &pass.factors, 64) != nullptr)
        {
            // Default factors: three edges and one inside for triangles, four and two for quads. A
            // quad-patch program reads six words whatever the range's topology, so it gets six.
            const bool quads = range.topology == kTessTopologyQuads || vertex->GetPatchType() == mtl::kPatchTypeQuad;
            const uint16_t one = 0x0001;
            uint16_t* words = reinterpret_cast<uint16_t*>(
                static_cast<uint8_t*>(pass.factors.contents) + pass.factors.offset);
            std::fill(words, words + (quads ? 6 : 4), one);
        }
        if (MetalDevice().GetConstantScratch().Allocate(64, &pass.parameters, 64) != nullptr)
        {
            // The parameter block holds the patch count of one instance in bytes 0 to 3 and the
            // control point count in bytes 4 and 5.
            uint8_t* parameters = static_cast<uint8_t*>(pass.parameters.contents) + pass.parameters.offset;
            const int32_t patchCount = static_cast<int32_t>(pass.patches);
            const int16_t points = static_cast<int16_t>(controlPoints);
            std::memcpy(parameters, &patchCount, 4);
            std::memcpy(parameters + 4, &points, 2);
        }

        if (state)
        {
            // The kernel does the vertex program's work on the compute encoder, so the constant
            // buffers meant for the vertex stage have to be bound there too.
            constants.BindEntriesToComputeStage(kShaderVertex);
            int index = first;
            // A buffer that was not allocated takes no slot, so without patch constants the
            // factors move down by one.
            for (const MetalScratchAllocation* buffer : {&pass.controlPoints, &pass.patchConstants})
                if (buffer->buffer)
                    constants.SetBuffer(kTessComputeStage, index++, buffer->buffer, buffer->offset, false);
            constants.SetBuffer(kTessComputeStage, index++, pass.factors.buffer, pass.factors.offset, false);
            constants.SetBuffer(kTessComputeStage, index++, pass.parameters.buffer, pass.parameters.offset, false);
            if (indexed)
            {
                BufferMetal& indices = *static_cast<BufferMetal*>(indexBuffer);
                indices.GetNativeBuffer();
                // The byte offset of the range's first index is added here, so the kernel reads
                // its indices from position 0.
                constants.SetBuffer(kTessComputeStage, index, indices.GetRegion().buffer,
                    static_cast<uint32_t>(TessRegionOffset(indices) + range.firstIndexByte), false);
            }
            for (int i = 0; i < streamCount; ++i)
            {
                BufferMetal& buffer = *static_cast<BufferMetal*>(vertexBuffers[i]);
                buffer.GetNativeBuffer();
                // The caller's stride wins over the buffer's own. The base vertex is applied as a
                // byte offset, for example stride 32 and base vertex 100 start 3200 bytes in.
                const uint32_t stride = strides ? strides[i] : buffer.GetDesc().stride;
                constants.SetBuffer(kTessComputeStage, stageInput + i, buffer.GetRegion().buffer,
                    static_cast<uint32_t>(TessRegionOffset(buffer) + uint64_t(stride) * range.baseVertex), false);
            }
            MetalDevice().GetTextures().BindComputeStageTextures(m_Context.GetEarlyComputeEncoder().get(),
                kShaderVertex);
        }

        // On the render side the slots are fixed: control points at the first vertex buffer index
        // and patch constants at the one after it, even if there are no control points.
        if (pass.controlPoints.buffer)
            constants.SetBuffer(kShaderVertex, prepared.key.firstVertexBufferIndex, pass.controlPoints.buffer,
                pass.controlPoints.offset, false);
        if (pass.patchConstants.buffer)
            constants.SetBuffer(kShaderVertex, prepared.key.firstVertexBufferIndex + 1, pass.patchConstants.buffer,
                pass.patchConstants.offset, false);
        const uint64_t step = vertex->GetTessFactorStepFunction();
        render.setTessellationFactorBuffer(pass.factors.buffer, pass.factors.offset,
            step == 2 || step == 3 ? pass.factors.size : 0);
        // Must come after the SetBuffer calls above and before drawPatches, so that the draw sees
        // this range's buffers.
        constants.ApplyBufferBindings(false, 0, 2);
        render.setTessellationFactorScale(1.0f);

        if (state)
        {
            mtl::Ref<mtl::ComputeCommandEncoder> compute = m_Context.GetEarlyComputeEncoder();
            mtl::Region region;
            // The grid has one column per control point and one row per instance. Starting y at
            // the first instance makes per-instance vertex data come from the right place.
            region.y = range.firstInstance;
            region.width = pass.patches * controlPoints;
            region.height = pass.instances;
            compute->setStageInRegion(region);
            const uint64_t perGroup = header.patchesPerThreadgroup;
            // Rounds up so that a partly filled group still runs: 25 patches at 10 per group give
            // 3 groups, each 10 * controlPoints threads wide.
            const uint64_t groups = perGroup == 0 ? 0 : (pass.patches + perGroup - 1) / perGroup;
            compute->dispatchThreadgroups(groups, pass.instances, 1, perGroup * controlPoints, 1, 1);
        }
        // Instances are unrolled into patches: 3 patches and 6 instances are drawn as 18 patches
        // of a single instance, matching the layout of the control point buffer.
        render.drawPatches(controlPoints, 0, patchesTotal, nullptr, 0, 1, 0);
        CountDraw(range.topology, pass.instances, indexed ? range.indexCount : range.vertexCount, range.vertexCount,
            r == 0);
    }
}
