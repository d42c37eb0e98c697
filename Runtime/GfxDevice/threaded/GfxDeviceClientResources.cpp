// The threaded client's stereo values, shader binding, constant buffers, GPU buffers, draws and
// texture uploads: recorded for the render thread, or passed to the real device.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GeometryJob.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/ShaderStageParameters.h"
#include "Runtime/GfxDevice/threaded/GfxCommandArgs.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClientRecords.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/ThreadSharedObject.h"

using namespace gfxstream;

namespace
{
    // Gives null for a null buffer and for one whose client record was never set, so callers test
    // a single pointer for both cases.
    ClientBufferStaging* StagingOf(GfxBuffer* buffer)
    {
        return buffer != nullptr ? static_cast<ClientBufferStaging*>(buffer->GetClientRecord()) : nullptr;
    }

    // Marks an open write that has no staging block. It is not an address: it must not be
    // dereferenced or passed to LUDEX_FREE, so each place that frees staging data tests for it
    // first.
    void* const kStagingDirect = reinterpret_cast<void*>(~uintptr_t(0));

    // Gives the buffer its staging record and returns the same pointer, so a null from the real
    // device passes straight through to the caller.
    GfxBuffer* AttachStaging(GfxBuffer* buffer)
    {
        // A buffer that already has a record keeps it, because replacing it would lose the old
        // record and any staging block it holds.
        if (buffer != nullptr && buffer->GetClientRecord() == nullptr)
        {
            // The record is built in place in memory with the kMemGfxThread label, and
            // DeleteBuffer frees it under that label. It has no destructor work, so freeing the
            // memory is enough.
            void* memory = LUDEX_MALLOC_ALIGNED(kMemGfxThread, sizeof(ClientBufferStaging), 8);
            buffer->SetClientRecord(new (memory) ClientBufferStaging());
        }
        return buffer;
    }
}

// ---- device setting and stereo values

void GfxDeviceClient::SetDeviceSetting(int value)
{
    GfxDevice::SetDeviceSetting(value);
    // m_Serializing picks the route here and in most methods below: when off, the real device runs
    // the call at once on this thread; when on, the call is written to m_CurrentStream. The render
    // thread reads fields back in the order they are written, so the order of writes is part of
    // each command's format.
    if (!m_Serializing)
        return m_RealDevice->SetDeviceSetting(value);
    BeginCommand(kGfxCmd_SetDeviceSetting);
    WriteU32(*m_CurrentStream, static_cast<uint32_t>(value));
}

// The pushed stereo states live on the real device only.

// ---- shader binding and constant buffers

void GfxDeviceClient::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    if (!m_Serializing)
        return m_RealDevice->SetShaderPropertiesCopied(properties);
    // An empty sheet has nothing to set, so no command is recorded for it.
    if (properties.GetPropertyCount() == 0)
        return;
    const size_t size = properties.GetSerializedSize();
    // Rounds up to whole 4-byte words: a sheet of 10 bytes takes 12 in the stream, one of 12 stays
    // at 12.
    const size_t padded = (size + 3u) & ~size_t(3);
    // The sheet is written as one contiguous block, so it has to fit the stream's limit. The test
    // comes before BeginCommand so that a refused sheet leaves no half-written command behind.
    if (padded > static_cast<size_t>(m_CurrentStream->GetMaxNonStreamingSize()))
    {
        LUDEX_LOG_ERROR("SetShaderPropertiesCopied: a property sheet of %zu bytes does not fit the command stream",
            size);
        return;
    }
    BeginCommand(kGfxCmd_SetShaderPropertiesCopied);
    // The unpadded size is recorded; the reader has to apply the same rounding to find the end of
    // the block.
    WriteU64(*m_CurrentStream, size);
    if (uint8_t* target = static_cast<uint8_t*>(m_CurrentStream->GetWriteDataPointer(static_cast<uint32_t>(padded), 4)))
    {
        // Clears the padding after the sheet, at most three bytes, so that no stale stream memory
        // travels with it.
        std::memset(target + size, 0, padded - size);
        properties.WriteToBuffer(target);
    }
}

// Records only a pointer to the sheet, with a reference held for the render thread, and falls back
// to SetShaderPropertiesCopied where a pointer would not do. With a shared sheet the caller may
// drop its own reference as soon as this returns.
void GfxDeviceClient::SetShaderPropertiesShared(const ShaderPropertySheet& properties)
{
    if (!m_Serializing)
        return m_RealDevice->SetShaderPropertiesShared(properties);
    if (properties.GetPropertyCount() == 0)
        return;
    // A sheet no reference count keeps alive, and one bound in a display list (which may run any
    // number of times), travel copied.
    if (!properties.IsSharedByReference() || GetRecordingContext() != nullptr)
        return SetShaderPropertiesCopied(properties);
    // The render thread drops this reference once the device has the sheet.
    properties.AddRef();
    BeginCommand(kGfxCmd_SetShaderPropertiesShared);
    WritePointer(*m_CurrentStream, &properties);
}

// Takes one of three routes. A real device that is not threadable gets the bindings and sheets as
// they are; a threadable one gets values packed here through SetShadersThreadable; when
// serializing, the same packed values go into the stream. In the last two the sheets are read
// during this call, so the render thread does not need them.
void GfxDeviceClient::SetShadersMainThread(const GpuProgramStageBinding* stages,
    const ShaderPropertySheet* localProperties, const ShaderPropertySheet* globalProperties)
{
    // The active flags are rebuilt from nothing on each call, so a stage left out of this binding
    // becomes inactive.
    for (int i = 0; i < kShaderTypeCount; ++i)
        m_ActiveStages[i] = false;
    for (int i = 0; i < kShaderTypeCount; ++i)
    {
        if (stages[i].program == nullptr)
            continue;
        m_ActiveStages[i] = true;
        // One program of this kind turns on stages 1 and 2 as well, even if their own entries in
        // stages are null.
        if (stages[i].program->GetKind() == kGpuProgramKindGLES)
            m_ActiveStages[1] = m_ActiveStages[2] = true;
    }

    // The result is null when the real device does not offer the threadable interface. That is
    // allowed while serializing, where threadable is not used.
    GfxThreadableDevice* threadable = dynamic_cast<GfxThreadableDevice*>(m_RealDevice);
    if (!m_Serializing && threadable == nullptr)
    {
        m_RealDevice->SetShadersMainThread(stages, localProperties, globalProperties);
        m_RealDevice->ClearMatrixChangeFlags();
        return;
    }

    // Each stage's values block, prepared from the two sheets; in a recording, with the values a call
    // of the list patches (those not taken from the local sheet).
    DisplayListRecordingContext* recording = GetRecordingContext();
    // Filled only while a display list is recorded; otherwise PackShaderStageParameters gets a
    // null pointer and collects no patches.
    std::optional<std::array<GpuProgramPatchLists, kShaderTypeCount>> patches;
    if (recording != nullptr)
    {
        // A call of the list leaves the stages active that the recording ended with.
        recording->shadersSet = true;
        patches.emplace();
    }
    // These three arrays start uninitialised and the loops below read each entry, so
    // PackShaderStageParameters has to fill the slot of every stage, with null where there is no
    // program or no data.
    GpuProgram* programs[kShaderTypeCount];
    const GpuProgramParameters* parameters[kShaderTypeCount];
    const uint8_t* data[kShaderTypeCount];
    // The packing buffer is a member reused from call to call, so values packed by an earlier call
    // are gone after this line.
    m_StageValues.clear();
    bool missingTexture = false;
    PackShaderStageParameters(m_StageValues, programs, parameters, data, stages, localProperties, globalProperties,
        patches ? patches->data() : nullptr, &missingTexture);
    // A texture found nowhere is bound as the default one, which no call of the list can patch.
    if (recording != nullptr && missingTexture)
        MarkRecordingOneShot();
    uint32_t sizes[kShaderTypeCount] = {};
    // Brings size and pointer into step: after this loop a stage has a non-null data pointer
    // exactly when its size is above zero. Both the threadable call and the recording below use
    // that.
    for (int i = 0; i < kShaderTypeCount; ++i)
    {
        sizes[i] = data[i] != nullptr ? parameters[i]->GetValuesSize() : 0;
        if (sizes[i] == 0)
            data[i] = nullptr;
    }

    if (!m_Serializing)
    {
        threadable->SetShadersThreadable(programs, parameters, data);
        m_RealDevice->ClearMatrixChangeFlags();
        return;
    }

    // Programs fill the first half and parameters the second, so stage i is found at i and at
    // kShaderTypeCount + i.
    const void* table[2 * kShaderTypeCount];
    for (int i = 0; i < kShaderTypeCount; ++i)
    {
        table[i] = programs[i];
        table[kShaderTypeCount + i] = parameters[i];
    }
    BeginCommand(kGfxCmd_SetShadersMainThread);
    WriteRecord(*m_CurrentStream, table, sizeof(table), true);
    // A size word follows only for a stage with a program, and a block only for a size above zero.
    // With programs in stages 0 and 1 and sizes 20 and 0, the stream holds the table, 20, the
    // block, then 0. The reader can tell which stages to expect from the null entries in the
    // table.
    for (int i = 0; i < kShaderTypeCount; ++i)
    {
        if (programs[i] == nullptr)
            continue;
        WriteU32(*m_CurrentStream, sizes[i]);
        if (sizes[i] == 0)
            continue;
        // The patch position is worked out back from the cursor, so AddStagePatches has to come
        // straight after this write. With 10 bytes of values the block takes 12; if the cursor
        // then stands at 112, the patches are based at 100.
        WriteDataBlock(data[i], sizes[i], false);
        // A recording keeps data blocks in place: the block ends at the cursor.
        if (recording != nullptr)
            recording->AddStagePatches((*patches)[i],
                uint64_t(m_RecordingStream->GetCurrentSize()) - ((sizes[i] + 3u) & ~3u));
    }
    PublishCommands();
}

// Answers from the flags SetShadersMainThread keeps on the client, without asking the render
// thread. A stage outside the range is reported as inactive instead of reading past the array.
bool GfxDeviceClient::IsShaderActive(ShaderType stage) const
{
    return stage >= 0 && stage < kShaderTypeCount && m_ActiveStages[stage];
}

void GfxDeviceClient::UpdateConstantBuffer(ConstantBufferHandle buffer, const void* data, size_t size)
{
    if (!m_Serializing)
        return m_RealDevice->UpdateConstantBuffer(buffer, data, size);
    // Null data is recorded as size 0 whatever size was passed, so the reader knows from the size
    // alone whether a block follows.
    const uint64_t recordedSize = data != nullptr ? size : 0;
    BeginCommand(kGfxCmd_UpdateConstantBuffer);
    WriteU64(*m_CurrentStream, buffer);
    WriteU64(*m_CurrentStream, recordedSize);
    if (recordedSize != 0)
        WriteDataBlock(data, size, false);
    else
        PublishCommands();
}

void GfxDeviceClient::BindConstantBuffers(const ConstantBufferHandle* buffers, const uint64_t* bindEntries, int count,
    uint32_t flags)
{
    if (!m_Serializing)
        return m_RealDevice->BindConstantBuffers(buffers, bindEntries, count, flags);
    // A negative count is treated as 0. The command is still recorded then, with its count and
    // flags but no arrays.
    const uint64_t n = count > 0 ? static_cast<uint64_t>(count) : 0;
    BeginCommand(kGfxCmd_BindConstantBuffers);
    WriteU64(*m_CurrentStream, n);
    WriteU32(*m_CurrentStream, flags);
    if (n == 0)
        return;
    // Both arrays in one record, which the worker uses in place.
    if (uint8_t* target = static_cast<uint8_t*>(m_CurrentStream->GetWriteDataPointer(static_cast<uint32_t>(16 * n), 8)))
    {
        // The handles come first and the bind entries after them, 8 bytes each. For n = 3 the
        // block is 48 bytes and the entries start at byte 24.
        std::memcpy(target, buffers, 8 * n);
        std::memcpy(target + 8 * n, bindEntries, 8 * n);
    }
}

// When serializing, the blocks come from the client's own temporary job memory, aligned to 16
// bytes, and the real device is not involved. Fill them, then pass them to
// UpdateAndFreeConstantBuffers.
void GfxDeviceClient::AllocateConstantBufferScratch(void** outBlocks, const uint32_t* sizes, int count)
{
    if (!m_Serializing)
        return m_RealDevice->AllocateConstantBufferScratch(outBlocks, sizes, count);
    for (int i = 0; i < count; ++i)
        outBlocks[i] = LUDEX_MALLOC_ALIGNED(kMemTempJobAlloc, sizes[i], 16);
}

// Hands the blocks over by pointer; their contents are not copied into the stream. The caller must
// not write to or free them after this call, as the render thread may use them at any later time.
void GfxDeviceClient::UpdateAndFreeConstantBuffers(JobFence& fence, const ConstantBufferHandle* buffers, void** blocks,
    const uint32_t* sizes, int count)
{
    if (!m_Serializing)
        return m_RealDevice->UpdateAndFreeConstantBuffers(fence, buffers, blocks, sizes, count);
    const uint64_t n = count > 0 ? static_cast<uint64_t>(count) : 0;
    // The header takes its copy of the fence here, before the caller's fence is cleared at the
    // end.
    const ClientConstantBufferUpdate header = {fence, n};
    BeginCommand(kGfxCmd_UpdateAndFreeConstantBuffers);
    WriteRecord(*m_CurrentStream, header, true);
    if (n != 0)
    {
        // Three runs of n 64-bit values: handles, block addresses, then sizes widened from 32
        // bits. For n = 2 that is 48 bytes, with handles at 0 and 1, addresses at 2 and 3, and
        // sizes at 4 and 5.
        if (uint64_t* target = static_cast<uint64_t*>(
                m_CurrentStream->GetWriteDataPointer(static_cast<uint32_t>(24 * n), 8)))
        {
            for (uint64_t i = 0; i < n; ++i)
            {
                target[i] = buffers[i];
                target[n + i] = reinterpret_cast<uintptr_t>(blocks[i]);
                target[2 * n + i] = sizes[i];
            }
        }
    }
    // The worker waits on the fence; the caller's copy lets go of it now.
    fence.Clear();
}

// ---- GPU buffers

GfxBuffer* GfxDeviceClient::CreateBuffer(const GfxBufferDesc& desc)
{
    // Creation is not recorded: the caller needs the pointer at once, so the real device is called
    // inside a DirectScope. The inner braces end that scope before the staging record is attached.
    GfxBuffer* buffer = nullptr;
    {
        // The real device's buffer table belongs to the thread that owns the device.
        DirectScope directScope(*this);
        buffer = m_RealDevice->CreateBuffer(desc);
    }
    return AttachStaging(buffer);
}

GfxBuffer* GfxDeviceClient::CreateTransientBuffer(void** outScratch, uint64_t size, uint32_t target, uint32_t usage)
{
    GfxBuffer* buffer = nullptr;
    {
        DirectScope directScope(*this);
        buffer = m_RealDevice->CreateTransientBuffer(outScratch, size, target, usage);
    }
    // Staged like any buffer made through the client, so that its writes through the client work.
    return AttachStaging(buffer);
}

void GfxDeviceClient::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    if (!m_Serializing)
        return m_RealDevice->UpdateBuffer(buffer, data, flags);
    // The buffer is part of the test because the length of the data comes from buffer->GetSize().
    // The caller must therefore supply data for the whole buffer.
    const bool hasData = data != nullptr && buffer != nullptr;
    BeginCommand(kGfxCmd_UpdateBuffer);
    WritePointer(*m_CurrentStream, buffer);
    WriteByte(*m_CurrentStream, hasData);
    WriteU32(*m_CurrentStream, flags);
    // Bit 0 of flags sends the data by reference, and the caller then has to keep it unchanged
    // until the render thread has used it. Without the bit the data is copied into the stream.
    if (hasData)
        WriteDataBlock(data, buffer->GetSize(), (flags & 1u) != 0);
    else
        PublishCommands();
}

void GfxDeviceClient::UpdateBufferReallocate(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    if (!m_Serializing)
        return m_RealDevice->UpdateBufferReallocate(buffer, data, flags);
    // Follows the same rule as UpdateBuffer: data without a buffer has no known length, so it is
    // recorded as no data.
    const bool hasData = data != nullptr && buffer != nullptr;
    const ClientBufferReallocate record = {buffer, flags, hasData ? 1u : 0u};
    BeginCommand(kGfxCmd_UpdateBufferReallocate);
    WriteRecord(*m_CurrentStream, record, true);
    if (hasData)
        WriteDataBlock(data, buffer->GetSize(), (flags & 1u) != 0);
    else
        PublishCommands();
}

void GfxDeviceClient::UpdateBufferRanges(GfxBuffer* buffer, const GfxBufferRange* ranges, int count, size_t begin,
    size_t end, uint32_t flags)
{
    if (!m_Serializing)
        return m_RealDevice->UpdateBufferRanges(buffer, ranges, count, begin, end, flags);
    // A count below zero is stored as 0. Such a call is still recorded, with begin, end and flags,
    // but nothing follows the header.
    const ClientBufferRangesHeader header = {buffer, static_cast<int32_t>(flags), count > 0 ? count : 0, begin, end};
    BeginCommand(kGfxCmd_UpdateBufferRanges);
    WriteRecord(*m_CurrentStream, header, true);
    if (header.count == 0)
        return PublishCommands();
    // The caller keeps the ranges and their data until the render thread has run the call.
    if ((flags & 1u) != 0)
        return WriteDataBlock(ranges, sizeof(GfxBufferRange) * static_cast<size_t>(header.count), true);

    // Offsets and sizes first, then the data of every range back to back.
    size_t packedSize = 8 * static_cast<size_t>(header.count);
    // Each range costs 8 bytes of table plus its data. Two ranges of 10 and 6 bytes give 16 + 10 +
    // 6 = 32 bytes, with their data at 16 and 26.
    for (int i = 0; i < header.count; ++i)
        packedSize += ranges[i].size;
    // A block of 1999 bytes still fits the stack array; one of 2000 comes from temporary memory,
    // which is freed below.
    uint8_t stackBlock[kClientRangesStackLimit];
    uint8_t* packed = packedSize <= kClientRangesStackLimit
        ? stackBlock
        : static_cast<uint8_t*>(LUDEX_MALLOC_ALIGNED(kMemTempAlloc, packedSize, 16));
    size_t position = 8 * static_cast<size_t>(header.count);
    for (int i = 0; i < header.count; ++i)
    {
        const uint32_t entry[2] = {ranges[i].offset, ranges[i].size};
        std::memcpy(packed + 8 * i, entry, sizeof(entry));
        // An empty range keeps its table entry but its data pointer is not touched, so that
        // pointer may be null.
        if (ranges[i].size != 0)
            std::memcpy(packed + position, ranges[i].data, ranges[i].size);
        position += ranges[i].size;
    }
    // The block's length goes in front because the header holds only the count. The by-reference
    // path needs no such word: there the length follows from the count.
    WriteU64(*m_CurrentStream, packedSize);
    WriteDataBlock(packed, packedSize, false);
    // The packed block can go at once because it was written with the by-reference argument off,
    // so the stream has its own copy.
    if (packed != stackBlock)
        LUDEX_FREE(kMemTempAlloc, packed);
}

// Asks the real device directly under a DirectScope, even while serializing. The pointer returned
// is the device's own, and the client's staging record is not changed.
void* GfxDeviceClient::BeginBufferWriteWhole(GfxBuffer* buffer)
{
    DirectScope directScope(*this);
    return m_RealDevice->BeginBufferWriteWhole(buffer);
}

// Returns memory to write into: the real buffer's when a threadable device can give it, otherwise
// a staging block that EndBufferWrite copies into the stream. Begin and end belong together in the
// same mode, since only the serializing route fills in the staging record.
void* GfxDeviceClient::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    if (!m_Serializing)
        return m_RealDevice->BeginBufferWrite(buffer, offset, size);
    ClientBufferStaging* staging = StagingOf(buffer);
    if (staging == nullptr)
    {
        LUDEX_LOG_ERROR("BeginBufferWrite: the buffer was not created through this device");
        return nullptr;
    }
    if (GfxThreadableDevice* threadable = dynamic_cast<GfxThreadableDevice*>(m_RealDevice))
    {
        // A null answer is not an error here; it means the write goes through staging instead.
        if (void* direct = threadable->BeginBufferWriteThreadable(buffer, offset, size))
        {
            staging->data = kStagingDirect;
            return direct;
        }
    }
    // Offset 0 with size 0 asks for the whole buffer. The direct attempt above still gets the two
    // zeros as passed.
    if (offset == 0 && size == 0)
        size = buffer->GetSize();
    // A second begin without an end drops the earlier staging block, and what was written there is
    // not recorded.
    if (staging->data != nullptr && staging->data != kStagingDirect)
        LUDEX_FREE(kMemGfxThread, staging->data);
    // Size 0 at a non-zero offset gives null. EndBufferWrite reads that as no open write and does
    // nothing.
    staging->data = size != 0 ? LUDEX_MALLOC_ALIGNED(kMemGfxThread, size, 32) : nullptr;
    staging->offset = offset;
    staging->size = size;
    return staging->data;
}

void GfxDeviceClient::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (!m_Serializing)
        return m_RealDevice->EndBufferWrite(buffer, bytesWritten);
    // An end without an open write returns quietly, whether the buffer has no record or its data
    // is null.
    ClientBufferStaging* staging = StagingOf(buffer);
    if (staging == nullptr || staging->data == nullptr)
        return;
    if (staging->data == kStagingDirect)
    {
        // The cast needs no check: the marker is set only after BeginBufferWrite has found the
        // device to be threadable.
        static_cast<GfxThreadableDevice*>(m_RealDevice)->EndBufferWriteThreadable(buffer, bytesWritten);
    }
    else if (bytesWritten > staging->size)
    {
        // More than was handed out: the staging block holds no such bytes.
        LUDEX_LOG_ERROR("Illegal offset/size in BeginBufferWrite()");
        // The whole write is dropped: no command is recorded, and the block is only freed.
        LUDEX_FREE(kMemGfxThread, staging->data);
    }
    else
    {
        // Only the bytes reported as written travel, taken from the start of the block. A begin at
        // offset 256 for 1024 bytes, ended with 100, records 100 bytes for offset 256. With 0
        // bytes nothing is recorded, but the block is still freed.
        if (bytesWritten != 0)
        {
            const ClientBufferWrite record = {buffer, staging->offset, bytesWritten};
            BeginCommand(kGfxCmd_EndBufferWrite);
            WriteRecord(*m_CurrentStream, record, true);
            WriteDataBlock(staging->data, bytesWritten, false);
        }
        LUDEX_FREE(kMemGfxThread, staging->data);
    }
    *staging = ClientBufferStaging();
}

void GfxDeviceClient::DeleteBuffer(GfxBuffer* buffer)
{
    // The staging record goes first because it is reached through the buffer, which must not be
    // used once its deletion has been passed on.
    if (ClientBufferStaging* staging = StagingOf(buffer))
    {
        // Covers a write still open at deletion: its block is freed unrecorded, while the direct
        // marker is skipped because it owns no memory.
        if (staging->data != nullptr && staging->data != kStagingDirect)
            LUDEX_FREE(kMemGfxThread, staging->data);
        LUDEX_FREE(kMemGfxThread, staging);
        buffer->SetClientRecord(nullptr);
    }
    if (!m_Serializing)
        return m_RealDevice->DeleteBuffer(buffer);
    BeginCommand(kGfxCmd_DeleteBuffer);
    ArgWriter{*m_CurrentStream}(buffer);
    PublishCommands();
}

// ---- draws and device jobs

// Every draw is recorded: the device refuses a bad one where it is drawn.
void GfxDeviceClient::WriteDrawArrays(GfxBuffer* const* vertexBuffers, const uint32_t* strides, int streamCount,
    const DrawBuffersRange* ranges, int rangeCount)
{
    // The size comes from ClientDrawArraysSize, which counts negative counts as zero. The offsets
    // below must add up to that same size, so a change to the layout has to be made in both
    // places.
    const size_t size = ClientDrawArraysSize(streamCount, strides != nullptr, rangeCount);
    if (size == 0)
        return;
    // Streams, strides and ranges in one record, which the worker uses in place.
    uint8_t* target = static_cast<uint8_t*>(m_CurrentStream->GetWriteDataPointer(static_cast<uint32_t>(size), 8));
    if (target == nullptr)
        return;
    const size_t streams = 8 * static_cast<size_t>(std::max(streamCount, 0));
    // Strides are 4 bytes against 8 for a buffer pointer, hence half the size. Three streams with
    // strides give pointers at 0, strides at 24 and ranges at 36; without strides the ranges start
    // at 24.
    const size_t stridesSize = strides != nullptr ? streams / 2 : 0;
    // A missing buffer array is sent as null pointers, so the layout still matches the stream
    // count in the header.
    if (vertexBuffers != nullptr)
        std::memcpy(target, vertexBuffers, streams);
    else
        std::memset(target, 0, streams);
    if (stridesSize != 0)
        std::memcpy(target + streams, strides, stridesSize);
    if (rangeCount > 0)
        std::memcpy(target + streams + stridesSize, ranges, sizeof(DrawBuffersRange) * static_cast<size_t>(rangeCount));
}

void GfxDeviceClient::DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const uint32_t* strides,
    int streamCount, const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* vertexDecl)
{
    if (!m_Threaded)
        return m_RealDevice->DrawBuffers(indexBuffer, vertexBuffers, strides, streamCount, ranges, rangeCount,
            vertexDecl);
    // Must come before the header is built: the header and the arrays have to agree on the count,
    // and WriteDrawArrays copies from ranges whenever the count is above zero.
    if (rangeCount > 0 && ranges == nullptr)
        rangeCount = 0;
    const ClientDrawBuffersHeader header = {indexBuffer, strides != nullptr ? 1u : 0u, streamCount, rangeCount, 0,
        vertexDecl};
    BeginCommand(kGfxCmd_DrawBuffers);
    WriteRecord(*m_CurrentStream, header, true);
    WriteDrawArrays(vertexBuffers, strides, streamCount, ranges, rangeCount);
    PublishCommands();
}

void GfxDeviceClient::DrawBuffersIndirect(GfxBuffer* indexBuffer, int topology, GfxBuffer* const* vertexBuffers,
    const uint32_t* strides, int streamCount, GfxBuffer* argsBuffer, uint32_t argsOffset, VertexDeclaration* vertexDecl)
{
    if (!m_Threaded)
        return m_RealDevice->DrawBuffersIndirect(indexBuffer, topology, vertexBuffers, strides, streamCount, argsBuffer,
            argsOffset, vertexDecl);
    const ClientDrawIndirectHeader header = {indexBuffer, strides != nullptr ? 1u : 0u, streamCount, argsBuffer,
        topology, argsOffset, vertexDecl};
    BeginCommand(kGfxCmd_DrawBuffersIndirect);
    WriteRecord(*m_CurrentStream, header, true);
    // An indirect draw has no ranges in the stream; its header names the arguments buffer and the
    // offset into it.
    WriteDrawArrays(vertexBuffers, strides, streamCount, nullptr, 0);
    PublishCommands();
}

// A recording holds the release after the commands that may read the data (an upload by reference
// among them), and runs it once.
void GfxDeviceClient::ReleaseSharedMeshData(SharedMeshData* data)
{
    // The direct call is taken only when no display list is being recorded. Inside a recording the
    // release has to stay behind the recorded commands, even without a render thread.
    if (!m_Threaded && m_RecordingLevel == 0)
        return m_RealDevice->ReleaseSharedMeshData(data);
    MarkRecordingOneShot();
    BeginCommand(kGfxCmd_ReleaseSharedMeshData);
    WritePointer(*m_CurrentStream, data);
}

void GfxDeviceClient::ReleaseSharedTextureData(SharedTextureData* data)
{
    if (!m_Threaded && m_RecordingLevel == 0)
        return m_RealDevice->ReleaseSharedTextureData(data);
    MarkRecordingOneShot();
    BeginCommand(kGfxCmd_ReleaseSharedTextureData);
    WritePointer(*m_CurrentStream, data);
}

void GfxDeviceClient::ReleaseSharedObject(ThreadSharedObject* object)
{
    if (!m_Threaded)
        return m_RealDevice->ReleaseSharedObject(object);
    MarkRecordingOneShot();
    // Also a chance to drop objects the worker has given back, so that they do not pile up between
    // releases.
    ReleaseHandedBackObjects();
    BeginCommand(kGfxCmd_ReleaseSharedObject);
    WritePointer(*m_CurrentStream, object);
}

// Takes the objects out of the worker into a local array, then releases each one on the calling
// thread.
void GfxDeviceClient::ReleaseHandedBackObjects()
{
    dynamic_array<ThreadSharedObject*> objects(kMemTempAlloc);
    m_Worker->TakeHandedBackObjects(objects);
    for (ThreadSharedObject* object : objects)
        object->Release();
}

void GfxDeviceClient::UpdateSkinBuffer(GfxBuffer* buffer, SkinJobData* data)
{
    if (!m_Threaded)
        return m_RealDevice->UpdateSkinBuffer(buffer, data);
    BeginCommand(kGfxCmd_UpdateSkinBuffer);
    WritePointer(*m_CurrentStream, buffer);
    // The job data travels as a pointer, so it has to stay valid until the command has run.
    WritePointer(*m_CurrentStream, data);
    PublishCommands();
}

// ---- textures

void GfxDeviceClient::RecordUpload(uint32_t command, const uint32_t* words, size_t wordCount, const void* data,
    size_t size, uint32_t uploadFlags)
{
    // An upload in a display list makes the list run once only, since pixels sent by reference
    // need not outlive the first run.
    MarkRecordingOneShot();
    BeginCommand(command);
    // The last word says whether pixels follow: a texture made without data travels as a null
    // reference.
    WriteRecord(*m_CurrentStream, words, 4 * wordCount, false);
    WriteU32(*m_CurrentStream, data != nullptr ? 1u : 0u);
    if (data != nullptr)
        WriteDataBlock(data, size, (uploadFlags & 1u) != 0);
    else
        PublishCommands();
}

namespace
{
    // Keeps the bit pattern of a signed value, so -1 travels as 0xFFFFFFFF and casts back to -1.
    uint32_t UploadWord(int value)
    {
        return static_cast<uint32_t>(value);
    }
    uint32_t UploadLow(size_t value)
    {
        return static_cast<uint32_t>(value);
    }
    // Together with UploadLow this splits a size into two words: 0x100000010 becomes 0x10 and 1.
    // The cast to 64 bits comes before the shift because shifting a 32-bit size_t by 32 is
    // undefined.
    uint32_t UploadHigh(size_t value)
    {
        return static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32);
    }
}

void GfxDeviceClient::UploadTexture2D(TextureID id, int dimension, const uint8_t* data, size_t dataSize, int width,
    int height, int format, int mipCount, uint32_t uploadFlags)
{
    if (!m_Serializing && !m_Threaded)
        return m_RealDevice->UploadTexture2D(id, dimension, data, dataSize, width, height, format, mipCount,
            uploadFlags);
    const uint32_t words[] = {id, UploadWord(dimension), UploadLow(dataSize), UploadHigh(dataSize), UploadWord(width),
        UploadWord(height), UploadWord(format), UploadWord(mipCount), uploadFlags};
    RecordUpload(kGfxCmd_UploadTexture2D, words, 9, data, dataSize, uploadFlags);
}

void GfxDeviceClient::UploadAsyncTextureData(const AsyncUploadHandle& handle, const AsyncUploadSettings& settings)
{
    if (!m_Serializing)
        return m_RealDevice->UploadAsyncTextureData(handle, settings);
    // The handle as an 8-aligned record, the settings at the cursor.
    BeginCommand(kGfxCmd_UploadAsyncTextureData);
    WriteRecord(*m_CurrentStream, handle, true);
    WriteRecord(*m_CurrentStream, settings);
    PublishCommands();
}

void GfxDeviceClient::UploadTextureSubData2D(TextureID id, const uint8_t* data, size_t dataSize, int mipLevel, int x,
    int y, int width, int height, int format, uint32_t uploadFlags)
{
    if (!m_Serializing && !m_Threaded)
        return m_RealDevice->UploadTextureSubData2D(id, data, dataSize, mipLevel, x, y, width, height, format,
            uploadFlags);
    const uint32_t words[] = {id, UploadLow(dataSize), UploadHigh(dataSize), UploadWord(mipLevel), UploadWord(x),
        UploadWord(y), UploadWord(width), UploadWord(height), UploadWord(format), uploadFlags};
    RecordUpload(kGfxCmd_UploadTextureSubData2D, words, 10, data, dataSize, uploadFlags);
}

void GfxDeviceClient::UploadTextureCube(TextureID id, const uint8_t* data, size_t dataSize, size_t faceDataSize,
    int size, int format, int mipCount, uint32_t uploadFlags)
{
    if (!m_Serializing && !m_Threaded)
        return m_RealDevice->UploadTextureCube(id, data, dataSize, faceDataSize, size, format, mipCount, uploadFlags);
    // Both sizes travel, but the length of the pixel block is dataSize, not a multiple of
    // faceDataSize worked out here.
    const uint32_t words[] = {id, UploadLow(dataSize), UploadHigh(dataSize), UploadLow(faceDataSize),
        UploadHigh(faceDataSize), UploadWord(size), UploadWord(format), UploadWord(mipCount), uploadFlags};
    RecordUpload(kGfxCmd_UploadTextureCube, words, 9, data, dataSize, uploadFlags);
}

void GfxDeviceClient::UploadTexture3D(TextureID id, const uint8_t* data, size_t dataSize, int width, int height,
    int depth, int format, int mipCount, uint32_t uploadFlags)
{
    if (!m_Serializing && !m_Threaded)
        return m_RealDevice->UploadTexture3D(id, data, dataSize, width, height, depth, format, mipCount, uploadFlags);
    const uint32_t words[] = {id, UploadLow(dataSize), UploadHigh(dataSize), UploadWord(width), UploadWord(height),
        UploadWord(depth), UploadWord(format), UploadWord(mipCount), uploadFlags};
    RecordUpload(kGfxCmd_UploadTexture3D, words, 9, data, dataSize, uploadFlags);
}

void GfxDeviceClient::UploadTexture2DArray(TextureID id, const uint8_t* data, size_t elementSize, int width, int height,
    int elementCount, int format, int mipCount, uint32_t uploadFlags)
{
    if (!m_Serializing && !m_Threaded)
        return m_RealDevice->UploadTexture2DArray(id, data, elementSize, width, height, elementCount, format, mipCount,
            uploadFlags);
    const uint32_t words[] = {id, UploadLow(elementSize), UploadHigh(elementSize), UploadWord(width),
        UploadWord(height), UploadWord(elementCount), UploadWord(format), UploadWord(mipCount), uploadFlags};
    // The command carries the size of one element, while the pixel block covers them all: 4
    // elements of 1000 bytes send 4000. A count of zero or less gives 0 bytes.
    const size_t size = elementCount > 0 ? elementSize * static_cast<size_t>(elementCount) : 0;
    RecordUpload(kGfxCmd_UploadTexture2DArray, words, 9, data, size, uploadFlags);
}

void GfxDeviceClient::UploadTextureCubeArray(TextureID id, const uint8_t* data, size_t faceDataSize, int size,
    int cubeCount, int format, int mipCount, uint32_t uploadFlags)
{
    if (!m_Serializing && !m_Threaded)
        return m_RealDevice->UploadTextureCubeArray(id, data, faceDataSize, size, cubeCount, format, mipCount,
            uploadFlags);
    const uint32_t words[] = {id, UploadLow(faceDataSize), UploadHigh(faceDataSize), UploadWord(size),
        UploadWord(cubeCount), UploadWord(format), UploadWord(mipCount), uploadFlags};
    // cubeCount counts whole cubes, so each adds six faces: 2 cubes with faces of 1024 bytes send
    // 12288 bytes. Widening the count first keeps the product in size_t.
    const size_t bytes = cubeCount > 0 ? faceDataSize * static_cast<size_t>(cubeCount) * 6 : 0;
    RecordUpload(kGfxCmd_UploadTextureCubeArray, words, 8, data, bytes, uploadFlags);
}

void GfxDeviceClient::DeleteTexture(TextureID id)
{
    // No pending device job may still read the texture.
    SyncAllAsyncJobs();
    if (!m_Serializing)
        return m_RealDevice->DeleteTexture(id);
    WriteCommand(*m_CurrentStream, kGfxCmd_DeleteTexture, id);
    PublishCommands();
}

void GfxDeviceClient::RegisterNativeTexture(TextureID id, void* nativeTexture, int dimension)
{
    if (!m_Serializing)
        return m_RealDevice->RegisterNativeTexture(id, nativeTexture, dimension);
    // Only the native texture's pointer is recorded, so the object behind it has to exist until
    // the render thread has run the command.
    const ClientNativeTexture record = {id, 0, nativeTexture, dimension, 0};
    BeginCommand(kGfxCmd_RegisterNativeTexture);
    WriteRecord(*m_CurrentStream, record, true);
    PublishCommands();
}
