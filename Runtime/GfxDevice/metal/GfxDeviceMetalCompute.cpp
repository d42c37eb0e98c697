// Compute on the Metal device: programs made from Metal source, their constant data, buffers and
// textures bound for the compute stage, direct and indirect dispatches, the random-write targets of
// later passes, and copies of a buffer's hidden counter. A dispatch sequence is SetComputeProgram,
// SetComputeConstantBuffers, SetComputeResources, then a dispatch, which ends the compute encoder.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "Runtime/GfxDevice/ComputeBindings.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // Runs compute programs on the Metal device and keeps the random-write targets. Creating a
    // program splits the blob into source text and a trailer of thread-group sizes; the sizes are
    // kept in the program, since a dispatch has to pass them to Metal. Resource calls find buffers
    // by ID in m_ComputeBuffers and pass over unknown ones. The bound program and pipeline live in
    // the context's draw state, shared by the calls of a sequence. Work that needs a compute or
    // blit encoder first ends the open render pass.
    constexpr uint32_t kComputeShaderCap = 0x40;
    // Three 32-bit sizes, x, y and z, at the end of the program blob.
    constexpr size_t kThreadGroupBytes = 12;
    constexpr int kRandomWriteTargets = 8;
    constexpr int kComputeStage = 0;

    ComputeProgramMetal* AsMetalProgram(ComputeProgram* program)
    {
        // The cast changes the type only, with no check, so the pointer must be one that
        // CreateComputeProgram returned.
        return reinterpret_cast<ComputeProgramMetal*>(program);
    }
}

// -- Random-write targets

void GfxDeviceMetalBase::SetRandomWriteTargetTexture(int index, TextureID id)
{
    // Valid indices are 0 to 7. Others are reported and leave the targets unchanged.
    if (index < 0 || index >= kRandomWriteTargets)
    {
        LUDEX_LOG_WARNING("Random write target index out of bounds");
        return;
    }
    MetalDrawState& draw = m_Context.GetDraw();
    // Only ever rises here: setting slots 2, 5 and 1 leaves 5. ClearRandomWriteTargets is what
    // brings it back down.
    draw.randomWriteHighest = std::max(draw.randomWriteHighest, static_cast<int32_t>(index));
    draw.randomWriteTextures[index] = id;
    // A slot holds either a texture or a buffer, so setting one kind zeroes the other.
    draw.randomWriteBuffers[index] = 0;
}

void GfxDeviceMetalBase::SetRandomWriteTargetBuffer(int index, uint32_t bufferID)
{
    if (index < 0 || index >= kRandomWriteTargets)
    {
        LUDEX_LOG_WARNING("Random write target index out of bounds");
        return;
    }
    MetalDrawState& draw = m_Context.GetDraw();
    draw.randomWriteHighest = std::max(draw.randomWriteHighest, static_cast<int32_t>(index));
    draw.randomWriteBuffers[index] = bufferID;
    // Mirrors the texture version, so a texture set earlier in this slot does not remain beside
    // the buffer.
    draw.randomWriteTextures[index] = 0;
}

void GfxDeviceMetalBase::ClearRandomWriteTargets()
{
    MetalDrawState& draw = m_Context.GetDraw();
    for (int i = 0; i < kRandomWriteTargets; ++i)
        draw.randomWriteTextures[i] = draw.randomWriteBuffers[i] = 0;
    // 0 is a valid slot, so -1 stands for no targets.
    draw.randomWriteHighest = -1;
}

bool GfxDeviceMetalBase::HasRandomWriteTargets() const
{
    // Looks at the highest slot set, not at the IDs, so a slot set to ID 0 still counts until the
    // targets are cleared.
    return m_Context.GetDraw().randomWriteHighest != -1;
}

// Starts a new compute encoder for the program. A null program changes nothing, and the one set
// before stays current.
void GfxDeviceMetalBase::SetComputeProgram(ComputeProgram* program)
{
    if (program == nullptr)
        return;
    EndCurrentRenderPass(true);
    m_Context.EndComputeEncoder();
    m_Context.BeginComputeEncoderOnMain();
    if (MetalConstantBufferManager* constants = MetalConstants())
        constants->OnEncoderChanged();
    m_Context.GetDraw().computeProgram = AsMetalProgram(program);
    // A new encoder has no pipeline set. Forgetting the old one makes SetComputeResources set it
    // again, even when the same program is used twice.
    m_Context.GetDraw().boundComputePipeline = nullptr;
}

// -- Programs

ComputeProgram* GfxDeviceMetal::CreateComputeProgram(const uint8_t* code, size_t size, const char* name)
{
    // The size test also keeps the subtraction below from wrapping. A blob of 1012 bytes holds
    // 1000 bytes of source and 12 of sizes.
    if ((GetGraphicsCaps().shaderCaps & kComputeShaderCap) == 0 || code == nullptr || size < kThreadGroupBytes)
        return nullptr;
    const size_t sourceLength = size - kThreadGroupBytes;
    mtl::Ref<mtl::Library> library = CompileMetalLibrary(reinterpret_cast<const char*>(code), sourceLength,
        metal::kNoRemap);
    if (!library)
    {
        ConsolePrintf("Metal: Failed to create compute library\n");
        return nullptr;
    }
    // The entry point is found by this fixed name, so the source must define a function called
    // computeMain.
    mtl::Ref<mtl::Function> function = library->newFunctionWithName("computeMain");
    if (!function)
    {
        ConsolePrintf("Metal: Failed to get shader entry point\n");
        return nullptr;
    }
    if (name != nullptr && GetCapsMetal(GetGraphicsCaps()).hasFunctionLabels)
        function->setLabel(name);
    MetalComputePipelineRequest request;
    request.function = function.get();
    mtl::Ref<mtl::ComputePipelineState> state = GetComputePipelineState(request);
    if (!state)
        return nullptr;
    ComputeProgramMetal* program = new ComputeProgramMetal();
    program->pipelineState = state;
    uint32_t groupSize[3] = {};
    // Copied bytewise because the source can have any length, so the sizes need not be aligned for
    // 32-bit reads.
    std::memcpy(groupSize, code + sourceLength, sizeof(groupSize));
    program->threadGroupSizeX = groupSize[0];
    program->threadGroupSizeY = groupSize[1];
    program->threadGroupSizeZ = groupSize[2];
    // The first factor is widened so that the product is formed in 64 bits. Sizes of 8, 8 and 1
    // give 64 threads.
    const uint64_t threads = uint64_t(groupSize[0]) * groupSize[1] * groupSize[2];
    // Too many threads are only reported; the program is still returned.
    if (state->maxTotalThreadsPerThreadgroup < threads)
        ConsolePrintf(
            "Metal: Compute shader (%s) has %d threads in a threadgroup which is more than the supported max of %d in "
            "this device\n",
            name != nullptr ? name : "", static_cast<int>(threads),
            static_cast<int>(state->maxTotalThreadsPerThreadgroup));
    return reinterpret_cast<ComputeProgram*>(program);
}

void GfxDeviceMetal::DestroyComputeProgram(ComputeProgram*& program)
{
    ComputeProgramMetal* metal = AsMetalProgram(program);
    if (metal == nullptr)
        return;
    // Drops the cached pipelines that share this program's state, which must happen while the
    // program still exists. erase returns the next entry, so the iterator stays valid.
    for (auto it = m_ComputePipelines.begin(); it != m_ComputePipelines.end();)
        it = it->second.state == metal->pipelineState ? m_ComputePipelines.erase(it) : std::next(it);
    MetalDrawState& draw = m_Context.GetDraw();
    // The draw state holds a plain pointer, which would dangle after the delete.
    if (draw.computeProgram == metal)
    {
        draw.computeProgram = nullptr;
        draw.boundComputePipeline = nullptr;
    }
    delete metal;
    // The parameter is a reference, so the caller's own pointer is cleared too.
    program = nullptr;
}

// -- Resources

void GfxDeviceMetal::SetComputeConstantBuffers(int count, const ConstantBufferHandle* buffers, int, size_t dataSize,
    const void* data, const int32_t* offsets, const int32_t* sizes, const int32_t* bindIndices)
{
    if (buffers == nullptr || offsets == nullptr || sizes == nullptr || bindIndices == nullptr)
        return;
    MetalConstantBufferManager& constants = *m_ConstantBuffers;
    bool taken = false;
    for (int i = 0; i < count; ++i)
    {
        if (bindIndices[i] == -1)
            continue;
        // The old entries are cleared only when the first used buffer turns up, so a call with
        // nothing but -1 leaves the bindings alone.
        if (!taken)
        {
            constants.RecordUsage();
            constants.ClearEntries();
            taken = true;
        }
        // The key holds the loop index in the low 32 bits and the size in the high 32 bits. Index
        // 2 with size 64 gives 0x4000000002.
        if (bindIndices[i] >= 0)
            constants.AddEntry(uint64_t(uint32_t(i)) | uint64_t(uint32_t(sizes[i])) << 32, uint32_t(sizes[i]), false,
                kComputeStage, bindIndices[i]);
    }
    if (!taken)
        return;
    const mtl::Ref<mtl::CommandBuffer> commandBuffer = m_Context.GetCommandBuffer(true);
    for (int i = 0; i < count; ++i)
    {
        const int32_t bind = bindIndices[i];
        if (bind == -1)
            continue;
        if (bind < 0)
        {
            auto found = m_ComputeBuffers.find(static_cast<uint32_t>(buffers[i]));
            if (found == m_ComputeBuffers.end())
                continue;
            BufferMetal& buffer = *found->second;
            buffer.RecordGpuUse(false, commandBuffer);
            // Dropping the top bit leaves the slot, so 0x80000003 binds slot 3. The caller's
            // offset is added to the buffer's place in its region.
            constants.SetBuffer(kComputeStage, bind & 0x7FFFFFFF, buffer.GetRegion().buffer,
                buffer.GetRegion().offset + static_cast<uint32_t>(offsets[i]), false);
            continue;
        }
        // Never past the caller's data.
        if (data == nullptr || offsets[i] < 0 || sizes[i] < 0 || size_t(offsets[i]) + size_t(sizes[i]) > dataSize)
            continue;
        // The key must be built exactly as in the first loop, or the entry would not be found.
        const int entry = constants.FindEntry(uint64_t(uint32_t(i)) | uint64_t(uint32_t(sizes[i])) << 32);
        if (entry >= 0)
            constants.WriteEntry(entry, 0, static_cast<const uint8_t*>(data) + offsets[i], uint32_t(sizes[i]));
    }
    constants.BindWrittenEntries();
    // Applied after the loop, when the SetBuffer calls and entry writes of this call have been
    // made.
    constants.ApplyBufferBindings(false, kComputeStage, kComputeStage);
    constants.RecordUsage();
}

void GfxDeviceMetal::SetComputeResources(const ComputeBufferBindings& bindings)
{
    MetalDrawState& draw = m_Context.GetDraw();
    // Without a program from SetComputeProgram there is no pipeline to set, so nothing is bound.
    if (draw.computeProgram == nullptr)
        return;
    mtl::Ref<mtl::ComputeCommandEncoder> encoder = m_Context.GetEarlyComputeEncoder();
    // The pipeline is set once per encoder, and a second call before the dispatch does not set it
    // again.
    if (draw.computeProgram->pipelineState != draw.boundComputePipeline)
    {
        draw.boundComputePipeline = draw.computeProgram->pipelineState;
        encoder->setComputePipelineState(draw.boundComputePipeline);
    }
    // Textures left from earlier bindings are dropped first, so a slot not named in this call does
    // not keep its old one.
    m_Textures.ResetBindings(kComputeStage, kComputeStage);
    for (int i = 0; bindings.textures != nullptr && i < bindings.textureCount; ++i)
        if (bindings.textures[i].textureID != 0)
            m_Textures.SetTexture(kComputeStage, bindings.textures[i].bindPoint, bindings.textures[i].samplerBindPoint,
                -1, bindings.textures[i].textureID);
    // The flag bit in bindPoint marks a texture and the low 31 bits are the slot. The mip level is
    // passed on because a written texture is bound at one level, and -1 stands for no sampler.
    for (int i = 0; bindings.uavs != nullptr && i < bindings.uavCount; ++i)
        if ((bindings.uavs[i].bindPoint & kComputeBindPointFlag) != 0 && bindings.uavs[i].textureID != 0)
            m_Textures.SetTexture(kComputeStage, static_cast<int>(bindings.uavs[i].bindPoint & 0x7FFFFFFF), -1,
                bindings.uavs[i].mip, bindings.uavs[i].textureID);
    m_Textures.BindComputeStageTextures(encoder.get(), kComputeStage);

    const mtl::Ref<mtl::CommandBuffer> commandBuffer = m_Context.GetCommandBuffer(true);
    // Binds at the start of the region without adding the header size, unlike the copies and
    // indirect arguments, which skip the header.
    auto bindBuffer = [&](uint32_t bufferID, int index, bool written) {
        auto found = m_ComputeBuffers.find(bufferID);
        if (found == m_ComputeBuffers.end())
            return;
        BufferMetal& buffer = *found->second;
        m_ConstantBuffers->SetBuffer(kComputeStage, index, buffer.GetRegion().buffer, buffer.GetRegion().offset, false);
        buffer.RecordGpuUse(written, commandBuffer);
    };
    for (int i = 0; bindings.buffers != nullptr && i < bindings.bufferCount; ++i)
        bindBuffer(bindings.buffers[i].bufferID, bindings.buffers[i].bindPoint, false);
    // Takes just the entries that the texture loop above left out, and records their buffers as
    // written; the plain buffers are recorded as read.
    for (int i = 0; bindings.uavs != nullptr && i < bindings.uavCount; ++i)
        if ((bindings.uavs[i].bindPoint & kComputeBindPointFlag) == 0)
            bindBuffer(bindings.uavs[i].bufferID, static_cast<int>(bindings.uavs[i].bindPoint), true);
    m_ConstantBuffers->ApplyBufferBindings(false, kComputeStage, kComputeStage);
}

// -- Dispatch

void GfxDeviceMetal::DispatchComputeProgram(ComputeProgram* program, uint32_t x, uint32_t y, uint32_t z)
{
    const ComputeProgramMetal* metal = AsMetalProgram(program);
    if (metal == nullptr)
        return;
    m_Context.GetEarlyComputeEncoder()->dispatchThreadgroups(x, y, z, metal->threadGroupSizeX, metal->threadGroupSizeY,
        metal->threadGroupSizeZ);
    m_Context.EndComputeEncoder();
}

void GfxDeviceMetal::DispatchComputeProgramIndirect(ComputeProgram* program, uint32_t bufferID, uint32_t offset)
{
    const ComputeProgramMetal* metal = AsMetalProgram(program);
    if (metal == nullptr)
        return;
    auto found = m_ComputeBuffers.find(bufferID);
    if (found != m_ComputeBuffers.end())
    {
        BufferMetal& buffer = *found->second;
        const MetalScratchAllocation& region = buffer.GetRegion();
        buffer.RecordGpuUse(false, m_Context.GetCommandBuffer(true));
        // The caller's offset counts from the contents, so the header is added. Header 16 and
        // offset 8 read the counts at byte 24 of the region.
        const uint64_t at = buffer.GetHeaderSize() + offset;
        if (GetCapsMetal(GetGraphicsCaps()).hasIndirectDraw)
            m_Context.GetEarlyComputeEncoder()->dispatchThreadgroupsWithIndirectBuffer(region.buffer,
                region.offset + at, metal->threadGroupSizeX, metal->threadGroupSizeY, metal->threadGroupSizeZ);
        else if (region.contents != nullptr && at + 3 * sizeof(uint32_t) <= region.size)
        {
            // Without indirect dispatch the counts are read on the CPU; all zero dispatches nothing.
            uint32_t groups[3] = {};
            std::memcpy(groups, static_cast<const uint8_t*>(region.contents) + region.offset + at, sizeof(groups));
            if (groups[0] != 0 || groups[1] != 0 || groups[2] != 0)
                m_Context.GetEarlyComputeEncoder()->dispatchThreadgroups(groups[0], groups[1], groups[2],
                    metal->threadGroupSizeX, metal->threadGroupSizeY, metal->threadGroupSizeZ);
        }
    }
    // Also reached when the buffer ID is unknown, so for a valid program the encoder is closed as
    // after a direct dispatch.
    m_Context.EndComputeEncoder();
}

void GfxDeviceMetal::CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t offset)
{
    BufferMetal* from = static_cast<BufferMetal*>(source);
    BufferMetal* into = static_cast<BufferMetal*>(destination);
    if (from == nullptr || into == nullptr)
        return;
    EndCurrentRenderPass(true);
    // Reads the 4-byte counter at the start of the source region, ahead of the contents, so no
    // header size is added there. The destination skips its header: region offset 512, header 16
    // and offset 8 write at 536.
    m_Context.GetBlitEncoder()->copyFromBuffer(from->GetRegion().buffer, from->GetRegion().offset,
        into->GetRegion().buffer, offset + into->GetRegion().offset + into->GetHeaderSize(), 4);
    m_Context.EndBlitEncoder();
    into->RecordGpuUse(true, m_Context.GetCommandBuffer(true));
}
