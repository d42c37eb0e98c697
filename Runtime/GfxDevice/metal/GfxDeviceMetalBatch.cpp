// Batched draws on Metal: the per-draw and per-instance data of a batch go to scratch memory once,
// and each item only points constant-buffer groups 1 to 3 at its own data before its ranges are
// issued.
#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalDrawBatch.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // Walks a record of draw items and issues Metal draws for them. Bytes are measured first,
    // scratch memory is taken next, and one pass over the items then moves cursors through flat
    // arrays of ranges, textures and per-draw slots. An item's place is known only from the items
    // before it, so a skipped item still moves the cursors that later items depend on. The pass
    // gives back one reference for an instance block it reaches, drawn or not. The size helpers
    // and the drawing loop must round alike, or offsets would leave the reserved space.
    constexpr uint32_t kBatchVertexStage = 1u << 25;
    constexpr uint32_t kBatchFragmentStage = 1u << 26;
    constexpr uint64_t kBatchChunkLimit = 4294967295u;

    // Works in 64 bits so that large sizes do not wrap before they are checked against the chunk
    // limit. 0 stays 0, 1 becomes 64, 64 stays 64 and 65 becomes 128.
    uint64_t BatchRoundUp64(uint64_t size)
    {
        return (size + 63) / 64 * 64;
    }

    // Elements a chunk of an instance block may hold.
    uint64_t ChunkElements(const BatchInstanceData& block)
    {
        // A stride of 0 would divide by zero, and such a block takes no bytes, so its elements fit
        // one chunk. With a stride of 100 a chunk holds 4294967295 / 100 = 42949672 elements.
        return block.elementStride == 0 ? block.elementCount : kBatchChunkLimit / block.elementStride;
    }

    // Rounds chunk by chunk, just as the drawing loop advances its instance offset. Ten elements
    // of 20 bytes are 200 bytes and count as 256.
    uint64_t InstanceBytes(const BatchInstanceData& block)
    {
        uint64_t total = 0;
        // At least one element per chunk keeps the loop moving when the division gives 0.
        const uint64_t perChunk = std::max<uint64_t>(ChunkElements(block), 1);
        for (uint64_t done = 0; done < block.elementCount; done += perChunk)
            total += BatchRoundUp64(std::min<uint64_t>(perChunk, block.elementCount - done) * block.elementStride);
        return total;
    }

    void ReleaseInstanceData(BatchInstanceData* block)
    {
        // fetch_sub returns the count before the decrement, so 1 means this was the last
        // reference. The acquire-release order makes writes by earlier holders visible before the
        // memory is freed.
        if (block == nullptr || block->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        // The label lives inside the block, so it is copied out before the destructor runs; the
        // last free still needs it.
        const MemLabelId label = block->label;
        LUDEX_FREE(label, block->data);
        block->~BatchInstanceData();
        LUDEX_FREE(label, block);
    }
}

// The mask packs the stages and their slots: bits 25 and 26 select vertex and fragment, bits 4 to
// 7 hold the vertex slot and bits 8 to 11 the fragment slot. A mask of 0x06000210 binds vertex
// slot 1 and fragment slot 2. The result is false when neither stage bit is set, which tells the
// caller that there is nothing new to bind.
bool GfxDeviceMetalBase::BindBatchGroup(uint32_t mask, int group, uint32_t size,
    const MetalScratchAllocation& allocation, uint32_t entryOffset)
{
    MetalConstantBufferManager& constants = *MetalConstants();
    bool bound = false;
    if (mask & kBatchVertexStage)
    {
        constants.BindExternalBlock(kShaderVertex, int((mask >> 4) & 0xF), group, size, allocation, entryOffset);
        bound = true;
    }
    if (mask & kBatchFragmentStage)
    {
        constants.BindExternalBlock(kShaderFragment, int((mask >> 8) & 0xF), group, size, allocation, entryOffset);
        bound = true;
    }
    return bound;
}

void GfxDeviceMetalBase::DrawBatchedInstances(const void* batch)
{
    if (batch == nullptr)
        return;
    const BatchDrawRecord& record = *static_cast<const BatchDrawRecord*>(batch);
    MetalScratchBuffer& scratch = MetalDevice().GetConstantScratch();
    MetalScratchAllocation perDraw, instances;
    // Per-draw slots start on 64-byte boundaries, so 80 bytes of data take a 128-byte slot. A
    // negative size counts as 0.
    const uint32_t stride = static_cast<uint32_t>(BatchRoundUp64(uint64_t(std::max(record.perDrawSize, 0))));
    const uint64_t items = uint64_t(std::max(record.itemCount, 0));
    // Scratch allocations are sized in 32 bits: per-draw data past that cannot be placed, and the batch is
    // not drawn rather than drawn with a short copy.
    const uint64_t perDrawBytes = items * stride + uint64_t(std::max(record.perDrawReserveSize, 0));
    // A refused batch still goes through the item loop below: without a per-draw buffer its items
    // are skipped, but their instance blocks are released there.
    const bool perDrawRefused = record.perDrawSize > 0 && perDrawBytes > kBatchChunkLimit;
    if (perDrawRefused)
        LUDEX_LOG_ERROR(
            "DrawBatchedInstances: %llu bytes of per-draw data do not fit one scratch allocation; "
            "the batch is not drawn",
            static_cast<unsigned long long>(perDrawBytes));
    else if (record.perDrawSize > 0 && record.perDrawData != nullptr &&
        scratch.Allocate(static_cast<uint32_t>(items * stride), &perDraw, 64) != nullptr)
    {
        // The Metal buffer behind the data must also hold the reserve past its end. The second try takes
        // a reserve-sized slot per item, but never less than the slot the copy below fills.
        const uint64_t reserve = uint64_t(std::max(record.perDrawReserveSize, 0));
        // With 3 items, a 128-byte stride and a reserve of 256, the first try asks for 384 bytes
        // and wants 640 behind the offset; the retry asks for 3 * 256 = 768.
        const uint64_t retry = items * std::max<uint64_t>(BatchRoundUp64(reserve), stride);
        if (perDraw.buffer && perDraw.buffer->length() < perDraw.offset + items * stride + reserve &&
            retry <= kBatchChunkLimit)
            scratch.Allocate(static_cast<uint32_t>(retry), &perDraw, 64);
        // The source is packed by perDrawSize while the destination steps by the rounded stride.
        // For 80-byte data, item 2 is read at 160 and written at 256 past the allocation's offset.
        for (uint64_t i = 0; perDraw.contents != nullptr && i < items; ++i)
            std::memcpy(static_cast<uint8_t*>(perDraw.contents) + perDraw.offset + i * stride,
                record.perDrawData + i * uint64_t(record.perDrawSize), size_t(record.perDrawSize));
    }
    if (record.group1Mask != 0 && record.instanceBlocks != nullptr)
    {
        // One allocation serves the blocks of the whole batch, so their rounded sizes are added up
        // before anything is placed.
        uint64_t total = 0;
        for (uint64_t i = 0; i < items; ++i)
            total += record.instanceBlocks[i] != nullptr ? InstanceBytes(*record.instanceBlocks[i]) : 0;
        // Scratch allocations are sized in 32 bits: instance data past that cannot be placed, and its
        // items are refused below rather than drawn without it.
        if (total > kBatchChunkLimit)
            LUDEX_LOG_ERROR(
                "DrawBatchedInstances: %llu bytes of instance data do not fit one scratch allocation; "
                "the instanced items are not drawn",
                static_cast<unsigned long long>(total));
        else if (total > 0 && scratch.Allocate(static_cast<uint32_t>(total), &instances, 64))
            BindBatchGroup(record.group1Mask, 1, 0, instances, 0);
    }
    BeforeDrawCall();

    // Both arrays are shared by the batch and hold the items' entries back to back, in item order.
    // These cursors are the only record of where the next item's entries start.
    const DrawBuffersRange* ranges = record.ranges;
    const GfxTextureParam* textures = record.textureBindings;
    int64_t meshIndex = -1;  // the first item moves to the first binding
    // Matches neither 0 nor 1, so the first item sets the scale state whatever it was before.
    int lastOdd = -1;
    uint32_t itemOffset = 0, instanceOffset = 0;
    for (uint64_t i = 0; i < items && record.items != nullptr; ++i)
    {
        const BatchDrawItem& item = record.items[i];
        BatchInstanceData* block = record.group1Mask != 0 && record.instanceBlocks != nullptr
            ? record.instanceBlocks[i]
            : nullptr;
        const int odd = (item.flags & kBatchItemOddNegativeScale) != 0 ? 1 : 0;
        if (odd != lastOdd)
        {
            SetOddNegativeScale(odd != 0);
            lastOdd = odd;
        }
        bool texturesChanged = false;
        // An item's textures lie in the order fragment, extra vertex, extra fragment. This first
        // part is consumed before the item can be skipped.
        if (item.fragmentTextureCount != 0 && textures != nullptr)
        {
            SetTextures(kShaderFragment, item.fragmentTextureCount, textures);
            textures += item.fragmentTextureCount;
            texturesChanged = true;
        }
        // Items without the flag share the binding of the item before. Flags on items 0 and 2 of
        // three give the indices 0, 0, 1. Until a flag is seen the index stays -1 and items are
        // skipped for lack of a binding.
        if ((item.flags & kBatchItemNextMesh) != 0)
            ++meshIndex;
        const BatchMeshBinding* binding = record.meshBindings != nullptr && meshIndex >= 0
            ? &record.meshBindings[meshIndex]
            : nullptr;
        // The start is kept before the cursor moves on. Range counts of 2, 1 and 3 give the starts
        // 0, 2 and 3.
        const DrawBuffersRange* itemRanges = ranges;
        if (ranges != nullptr)
            ranges += item.rangeCount;
        // Without a place for the per-draw data an item would draw with an earlier batch's.
        if (binding == nullptr || itemRanges == nullptr || (record.perDrawSize > 0 && !perDraw.buffer))
        {
            // Skipped with its per-draw slot and extra textures, so the next items keep their own.
            itemOffset += stride;
            if ((item.flags & kBatchItemHasConstantBuffer) != 0 && textures != nullptr)
                textures += item.extraVertexTextureCount + item.extraFragmentTextureCount;
            ReleaseInstanceData(block);
            continue;
        }
        const int streams = std::clamp(binding->vertexBufferCount, 0, 8);
        const MetalPreparedDraw prepared = PrepareDraw(binding->declaration, binding->vertexBuffers, nullptr, streams,
            false);
        bool bound = false;
        // The bind call stands left of the || so that it runs even when bound is already true.
        if (perDraw.buffer)
            bound = BindBatchGroup(record.group2Mask, 2, uint32_t(record.perDrawSize), perDraw, itemOffset) || bound;
        itemOffset += stride;
        if ((item.flags & kBatchItemHasConstantBuffer) != 0)
        {
            // A flagged item with a null buffer binds no group 3 but still takes its extra
            // textures below.
            if (item.constantBuffer != nullptr)
                bound = BindBatchGroup(record.group3Mask, 3, uint32_t(item.constantBuffer->GetDesc().size),
                            item.constantBuffer->GetRegion(), 0) ||
                    bound;
            for (const auto& [stage, count] :
                {std::pair<ShaderType, uint8_t>{kShaderVertex, item.extraVertexTextureCount},
                    std::pair<ShaderType, uint8_t>{kShaderFragment, item.extraFragmentTextureCount}})
                if (count != 0 && textures != nullptr)
                {
                    SetTextures(stage, count, textures);
                    textures += count;
                    texturesChanged = true;
                }
        }
        if (texturesChanged && m_Context.GetRenderEncoder())
            MetalDevice().GetTextures().BindRenderStageTextures(m_Context.GetRenderEncoder().get(), false);
        // An item with an instance block but no place for its data would draw with the wrong instances.
        if (!prepared.ok || (block != nullptr && !instances.buffer))
        {
            // The range, texture and per-draw cursors have moved past this item by now, so only
            // its block is left to give back.
            ReleaseInstanceData(block);
            continue;
        }
        if (block == nullptr)
        {
            if (bound)
                MetalConstants()->BindWrittenEntries();
            IssueDrawRanges(prepared, binding->indexBuffer, binding->vertexBuffers, nullptr, streams, itemRanges,
                item.rangeCount, 0);
            ReleaseInstanceData(block);
            continue;
        }
        const uint64_t perChunk = std::max<uint64_t>(ChunkElements(*block), 1);
        // A range count of 0 must not enter the loop: itemRanges[0] would then not belong to this
        // item.
        for (uint64_t done = 0; done < block->elementCount && item.rangeCount != 0; done += perChunk)
        {
            const uint64_t elements = std::min<uint64_t>(perChunk, block->elementCount - done);
            const uint64_t bytes = elements * block->elementStride;
            if (instances.contents != nullptr && block->data != nullptr)
                std::memcpy(static_cast<uint8_t*>(instances.contents) + instances.offset + instanceOffset,
                    static_cast<const uint8_t*>(block->data) + done * block->elementStride, size_t(bytes));
            if (BindBatchGroup(record.group1Mask, 1, static_cast<uint32_t>(bytes), instances, instanceOffset) || bound)
                MetalConstants()->BindWrittenEntries();
            // An instanced item draws only its first range, once per chunk, with the instance
            // count replaced by the chunk's element count. The copy leaves the shared range array
            // unchanged.
            DrawBuffersRange range = itemRanges[0];
            range.instanceCount = static_cast<uint32_t>(elements);
            IssueDrawRanges(prepared, binding->indexBuffer, binding->vertexBuffers, nullptr, streams, &range, 1, 0);
            // Must round as InstanceBytes does, since the allocation was sized by that sum. A
            // 200-byte chunk moves the next one on by 256.
            instanceOffset += static_cast<uint32_t>(BatchRoundUp64(bytes));
        }
        ReleaseInstanceData(block);
    }
    // The items array is given up here, so a record can be drawn only once. The other arrays of
    // the record are not freed by this function.
    LUDEX_FREE(kMemTempJobAlloc, record.items);
    AfterDrawCall();
}
