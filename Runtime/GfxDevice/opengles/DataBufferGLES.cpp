/*
 * Recycles GL buffers across frames so that new data does not overwrite what the GPU may still
 * read. Draws stamp a buffer with the pool's frame number, AdvanceFrame learns which frames the
 * GPU has finished, and a released buffer waits in the pending list until its last frame is among
 * them. Create then serves requests from free lists kept per usage and ordered by size. BufferGLES
 * and ConstantBufferListGLES build on this: they swap a buffer still in flight for another one
 * before they write.
 */
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GPUFence.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    DataBuffersGLES* s_Pool = nullptr;

    // Indexed by usage, so the order of entries must follow the usage enumeration.
    const GLenum kGLUsages[kDataBufferUsageCount] = {GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_STREAM_DRAW, GL_STATIC_COPY,
        GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_STREAM_DRAW, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_DYNAMIC_DRAW,
        GL_DYNAMIC_DRAW};

    // For these usages Create neither raises the size nor accepts a larger buffer: only a free one
    // of exactly the requested size is reused.
    bool TakesExactSize(uint32_t usage)
    {
        return usage == kDataVertexDynamic || usage == kDataIndexDynamic || usage == kDataCompute;
    }

    bool HasMapBufferRange()
    {
        return GetCapsGLES(GetGraphicsCaps()).hasMapBufferRange;
    }
}

GLenum GetDataBufferGLUsage(uint32_t usage)
{
    if (usage >= kDataBufferUsageCount)
    {
        ConsolePrintf("ERROR: Invalid DataBufferGLES usage: %d", static_cast<int>(usage));
        return GL_DYNAMIC_DRAW;
    }
    return kGLUsages[usage];
}

// The comparisons depend on the order of the usage enumeration. Usages outside the vertex and
// index ranges go to the copy-write target where it exists, which draws do not read from.
BufferTargetGLES GetDataBufferTarget(uint32_t usage)
{
    const BufferTargetGLES copyTarget = GetCapsGLES(GetGraphicsCaps()).hasCopyBuffer
        ? kBufferTargetCopyWrite
        : kBufferTargetArray;
    if (usage <= kDataVertexStream)
        return kBufferTargetArray;
    if (usage >= kDataIndexImmutable && usage <= kDataIndexStream)
        return kBufferTargetElementArray;
    return copyTarget;
}

// Data buffers.

DataBufferGLES* DataBufferGLES::Create(DataBuffersGLES& pool, uint64_t size, uint32_t usage, bool clear)
{
    // raised is the smallest buffer to take, accepted the largest. With uniformBlockLimit at 64 or
    // less, a request for 1000 bytes takes the smallest free buffer from 1000 to 1500 bytes, and
    // one for 40 bytes takes a buffer of exactly 64.
    uint64_t raised = size;
    uint64_t accepted = size;
    if (!TakesExactSize(usage))
    {
        const uint64_t minimum = static_cast<uint64_t>(std::max(GetCapsGLES(GetGraphicsCaps()).uniformBlockLimit, 64));
        raised = std::max(size, minimum);
        accepted = std::max<uint64_t>(size * 3 / 2, 64);
    }
    if (usage < kDataBufferUsageCount)
    {
        DataBuffersGLES::FreeList& list = pool.freeLists[usage];
        const auto found = list.lower_bound(raised);
        if (found != list.end() && found->first <= accepted)
        {
            DataBufferGLES* buffer = found->second;
            list.erase(found);
            // A recycled buffer keeps its old contents, its own size and its frame stamps.
            // Clearing covers just the requested bytes and needs storage, which a buffer that was
            // never written may still lack.
            if (clear)
            {
                if (!buffer->storageAllocated)
                    buffer->AllocateStorage(buffer->size, nullptr);
                gGL->ClearBuffer(buffer->name, GetDataBufferTarget(usage), 0, static_cast<int64_t>(size));
            }
            return buffer;
        }
    }
    // No GL object exists yet: the name stays 0 until AllocateStorage runs. The size is the raised
    // one, so it can exceed the request.
    DataBufferGLES* buffer = LUDEX_NEW(DataBufferGLES, kMemGfxDevice)();
    *buffer = DataBufferGLES{&pool, 0, raised, usage, GetDataBufferGLUsage(usage), 0, 0, 0, 0, 0};
    if (clear)
    {
        buffer->AllocateStorage(raised, nullptr);
        gGL->ClearBuffer(buffer->name, GetDataBufferTarget(usage), 0, static_cast<int64_t>(size));
    }
    return buffer;
}

void DataBufferGLES::Release(DataBufferGLES* buffer)
{
    if (buffer == nullptr)
        return;
    DataBuffersGLES& pool = *buffer->pool;
    // A buffer the GPU may still read waits in pending for AdvanceFrame. A usage outside the
    // enumeration has no free list to go to, so such a buffer is destroyed. In either case the
    // caller must drop its pointer.
    if (buffer->IsInFlight() || buffer->usage >= kDataBufferUsageCount)
    {
        if (buffer->usage >= kDataBufferUsageCount)
            DataBuffersGLES::DestroyBuffer(buffer);
        else
            pool.pending.push_back(buffer);
        return;
    }
    pool.freeLists[buffer->usage].insert(std::make_pair(buffer->size, buffer));
}

void DataBufferGLES::AllocateStorage(uint64_t newSize, const void* data)
{
    const BufferTargetGLES target = GetDataBufferTarget(usage);
    // A buffer that already has a name keeps it and gets fresh storage. The free lists are keyed
    // by size, so a buffer must be out of them when its size changes.
    if (name == 0)
        name = gGL->CreateBuffer(target, static_cast<int64_t>(newSize), data, glUsage);
    else
        gGL->BufferData(name, target, static_cast<int64_t>(newSize), data, glUsage);
    size = newSize;
    allocFrame = pool->frame;
    storageAllocated = 1;
}

void DataBufferGLES::Upload(uint64_t offset, uint64_t bytes, const void* data)
{
    // A first write that covers the whole buffer allocates and fills it in one call, and size
    // becomes bytes. A shorter one, such as 40 bytes into a 64-byte buffer, allocates 64 bytes
    // first and then writes the 40.
    if (!storageAllocated && offset == 0 && bytes >= size)
        AllocateStorage(bytes, data);
    else
    {
        if (!storageAllocated)
            AllocateStorage(size, nullptr);
        if (data)
            gGL->BufferSubData(name, GetDataBufferTarget(usage), static_cast<int64_t>(offset),
                static_cast<int64_t>(bytes), data);
    }
    RecordWrite();
}

void* DataBufferGLES::Map(uint64_t offset, uint64_t bytes, GLbitfield access)
{
    if (!storageAllocated)
        AllocateStorage(size, nullptr);
    // Remembered for Unmap, which must not record a write for a read-only mapping.
    mappedForRead = (access & GL_MAP_READ_BIT) && !(access & GL_MAP_WRITE_BIT);
    return gGL->MapBufferRange(name, GetDataBufferTarget(usage), static_cast<int64_t>(offset),
        static_cast<int64_t>(bytes), access);
}

// The offset counts from the start of the mapped range, as in glFlushMappedBufferRange, not from
// the start of the buffer.
void DataBufferGLES::FlushMapped(uint64_t offset, uint64_t bytes)
{
    if (HasMapBufferRange())
        gGL->FlushMappedBufferRange(name, GetDataBufferTarget(usage), static_cast<int64_t>(offset),
            static_cast<int64_t>(bytes));
}

void DataBufferGLES::Unmap()
{
    gGL->UnmapBuffer(name, GetDataBufferTarget(usage));
    if (!mappedForRead)
        RecordWrite();
    mappedForRead = 0;
}

void DataBufferGLES::CopyFrom(DataBufferGLES& source, uint64_t sourceOffset, uint64_t destinationOffset, uint64_t bytes)
{
    // Only the destination gets storage here; the source must have its own already.
    if (!storageAllocated)
        AllocateStorage(size, nullptr);
    gGL->CopyBufferSubData(source.name, name, static_cast<int64_t>(sourceOffset),
        static_cast<int64_t>(destinationOffset), static_cast<int64_t>(bytes));
    RecordWrite();
}

void DataBufferGLES::RecordUse()
{
    useFrame = pool->frame;
}

void DataBufferGLES::RecordWrite()
{
    writeFrame = pool->frame;
}

// A buffer last used in frame 7 is in flight until completedFrame reaches 7. One that was never
// used has useFrame 0 and is never in flight. Writes alone do not count, so whoever draws with a
// buffer has to call RecordUse.
bool DataBufferGLES::IsInFlight() const
{
    return pool->frame >= useFrame && pool->completedFrame < useFrame;
}

// The pool.

DataBuffersGLES::DataBuffersGLES() : frame(4), pending(kMemGfxDevice), fences(kMemGfxDevice), completedFrame(0) {}

// Destroys pending buffers without waiting for their frames. The gGL tests let the pool be torn
// down after the API object is gone.
DataBuffersGLES::~DataBuffersGLES()
{
    for (DataBufferGLES* buffer : pending)
        DestroyBuffer(buffer);
    pending.clear_dealloc();
    for (FreeList& list : freeLists)
    {
        for (auto& entry : list)
            DestroyBuffer(entry.second);
        list.clear();
    }
    for (const FrameFenceGLES& fence : fences)
    {
        if (gGL && gGL->glDeleteSync)
            gGL->glDeleteSync(fence.sync);
    }
    fences.clear_dealloc();
}

DataBuffersGLES& DataBuffersGLES::Get()
{
    if (s_Pool == nullptr)
        s_Pool = LUDEX_NEW(DataBuffersGLES, kMemGfxDevice)();
    return *s_Pool;
}

// Buffers hold a pointer to their pool and Release follows it, so they must be released before
// this. A later Get makes a new, empty pool.
void DataBuffersGLES::Destroy()
{
    LUDEX_DELETE(s_Pool, kMemGfxDevice);
    s_Pool = nullptr;
}

// Does not look at the frame stamps; callers decide whether the buffer may go.
void DataBuffersGLES::DestroyBuffer(DataBufferGLES* buffer)
{
    if (buffer->name != 0 && gGL)
        gGL->DeleteBuffer(&buffer->name);
    LUDEX_DELETE(buffer, kMemGfxDevice);
}

void DataBuffersGLES::AdvanceFrame()
{
    // Fences are queued in frame order, so polling stops at the first one not yet signalled; the
    // zero timeout keeps it from blocking. Without sync objects completedFrame simply trails frame
    // by 4, their distance at the start: a buffer used in frame 7 counts as finished once frame
    // reaches 11.
    if (GetCapsGLES(GetGraphicsCaps()).hasSyncObjects)
    {
        size_t signalled = 0;
        while (signalled < fences.size() && gGL->glClientWaitSync(fences[signalled].sync, 0, 0) == GL_ALREADY_SIGNALED)
        {
            completedFrame = fences[signalled].frame;
            gGL->glDeleteSync(fences[signalled].sync);
            ++signalled;
        }
        fences.erase(fences.begin(), fences.begin() + signalled);
        fences.push_back(FrameFenceGLES{gGL->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0), frame});
    }
    else
        ++completedFrame;
    // Comes after the new fence is queued, which must carry the number of the frame just ended.
    ++frame;

    for (size_t i = 0; i < pending.size();)
    {
        DataBufferGLES* buffer = pending[i];
        if (buffer->IsInFlight())
        {
            ++i;
            continue;
        }
        freeLists[buffer->usage].insert(std::make_pair(buffer->size, buffer));
        // The last element fills the gap, so i stays where it is and that element is examined
        // next.
        pending[i] = pending.back();
        pending.pop_back();
    }

    // Every tenth frame, free buffers that have lain unused too long are destroyed.
    if (frame % 10 != 0)
        return;
    for (FreeList& list : freeLists)
    {
        for (auto entry = list.begin(); entry != list.end();)
        {
            DataBufferGLES* buffer = entry->second;
            // Large buffers go sooner. From 300000 bytes up the weight is 50, so 9 idle frames
            // reach the limit of 59; a 6000-byte buffer weighs 1 and needs 58. A buffer that was
            // never used has useFrame 0, so its age is the whole frame count.
            const float sizeWeight = std::min(static_cast<float>(buffer->size) / 6000.0f, 50.0f);
            const float age = static_cast<float>(frame - buffer->useFrame);
            if (sizeWeight + age >= 59.0f && !buffer->IsInFlight())
            {
                DestroyBuffer(buffer);
                entry = list.erase(entry);
            }
            else
                ++entry;
        }
    }
}

// Device buffers.

BufferGLES::BufferGLES(const GfxBufferDesc& desc)
    : GfxBuffer(desc)
    , dataBuffer(nullptr)
    , counterBuffer(nullptr)
    , usage(kDataVertexImmutable)
    , computeRecord(nullptr)
    , staging(kMemGfxDevice)
    , mapped(0)
    , writeOffset(0)
{
    // Where several target flags are set, the first match wins: compute, index, vertex, constant.
    // The usage mode then indexes a table, and a mode of 5 or more falls back to the dynamic kind.
    // No data buffer is taken yet; the first update or write does that.
    const uint32_t flags = desc.target;
    const uint32_t mode = desc.usage;
    if (flags & kBufferFlagsCompute)
        usage = kDataCompute;  // also on a device without compute, where no such buffer is expected
    else if (flags & kBufferFlagIndex)
    {
        const uint32_t modes[5] = {kDataIndexImmutable, kDataIndexDynamic, kDataIndexStream, kDataIndexDynamic,
            kDataIndexDynamic};
        usage = mode < 5 ? modes[mode] : kDataIndexDynamic;
    }
    else if (flags & kBufferFlagVertex)
    {
        const uint32_t modes[5] = {kDataVertexImmutable, kDataVertexDynamic, kDataVertexStream, kDataVertexGPUWritten,
            kDataVertexDynamic};
        usage = mode < 5 ? modes[mode] : kDataVertexDynamic;
    }
    else if (flags & kBufferFlagConstant)
    {
        const uint32_t modes[5] = {kDataConstantImmutable, kDataConstantDynamic, kDataConstantDynamic,
            kDataConstantDynamic, kDataConstantDynamic};
        usage = mode < 5 ? modes[mode] : kDataConstantDynamic;
    }
}

BufferGLES::~BufferGLES()
{
    // The data buffers go back to the pool for reuse, and Release accepts the null of a slot that
    // was never filled.
    DataBufferGLES::Release(dataBuffer);
    DataBufferGLES::Release(counterBuffer);
    if (computeRecord)
    {
        if (computeRecord->bufferTextureID != 0)
            GetRealGfxDevice().DeleteTexture(computeRecord->bufferTextureID);
        LUDEX_DELETE(computeRecord, kMemGfxDevice);
    }
}

void BufferGLES::EnsureDataBuffer(DataBufferGLES*& slot, uint64_t size, uint32_t slotUsage)
{
    // The old contents are not carried over to the replacement. The old buffer cannot come
    // straight back from Create either: one in flight goes to pending, and one that is too small
    // fails the size search.
    if (slot == nullptr || slot->size < size || slot->IsInFlight())
    {
        DataBufferGLES::Release(slot);
        slot = DataBufferGLES::Create(DataBuffersGLES::Get(), size, slotUsage,
            (m_Desc.target & kBufferFlagsCompute) != 0);
    }
    // The GPU may write this kind before any upload has given it storage.
    if (slotUsage == kDataVertexGPUWritten && !slot->storageAllocated)
        slot->AllocateStorage(slot->size, nullptr);
}

void BufferGLES::Update(const void* data)
{
    EnsureDataBuffer(dataBuffer, m_Desc.size, usage);
    // The counter is a single 4-byte value in a buffer of its own.
    if (m_Desc.target & (kBufferFlagAppend | kBufferFlagCounter))
        EnsureDataBuffer(counterBuffer, 4, kDataCompute);
    if (data)
    {
        EnsureDataBuffer(dataBuffer, m_Desc.size, usage);
        dataBuffer->Upload(0, m_Desc.size, data);
    }
    if ((m_Desc.target & kBufferFlagsCompute) && computeRecord == nullptr)
    {
        computeRecord = LUDEX_NEW(ComputeBufferRecordGLES, kMemGfxDevice)();
        *computeRecord = ComputeBufferRecordGLES{0, -1, 0, -1, 0, 0};
    }
}

void BufferGLES::UploadRange(const void* data, uint64_t size, uint64_t offset)
{
    EnsureDataBuffer(dataBuffer, m_Desc.size, usage);
    // A size of 0 stands for the full size of the description.
    dataBuffer->Upload(offset, size != 0 ? size : m_Desc.size, data);
}

void* BufferGLES::BeginWrite(uint64_t offset, uint64_t size)
{
    if (size == 0)
        size = m_Desc.size - offset;
    if (HasMapBufferRange())
    {
        GLbitfield access = 0;
        switch (m_Desc.usage)
        {
            case 1:
                // The mapping is unsynchronised, so the driver does not wait for the GPU. The
                // in-flight test made on each write protects the data instead, by taking another
                // buffer.
                EnsureDataBuffer(dataBuffer, offset + size, usage);
                access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT |
                    GL_MAP_UNSYNCHRONIZED_BIT;
                break;
            case 2:
                // A write at 0 starts a new stream and may take another data buffer. A first write
                // elsewhere takes one too: there is nothing to map yet.
                if (offset == 0 || dataBuffer == nullptr)
                    EnsureDataBuffer(dataBuffer, m_Desc.size, usage);
                // Later writes of a stream land in the same buffer even while it is in flight, so
                // the caller must write only ranges the GPU has not been told to read.
                access = GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
                break;
            case 4:
                // Mapped in place; only a first write, with nothing to map yet, takes a data buffer.
                if (dataBuffer == nullptr)
                    EnsureDataBuffer(dataBuffer, m_Desc.size, usage);
                access = GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
                break;
            // Other usages cannot be written this way where mapping exists. The caller has to test
            // for null and must not call EndWrite then.
            default: return nullptr;
        }
        mapped = 1;
        writeOffset = offset;
        return dataBuffer->Map(offset, size, access);
    }
    // Without mapping, the caller writes into a CPU copy of full size, so offsets are the same as
    // in the buffer, and EndWrite uploads the written part.
    staging.resize_uninitialized(m_Desc.size);
    mapped = 0;
    writeOffset = offset;
    return staging.data() + offset;
}

void BufferGLES::EndWrite(uint64_t bytesWritten)
{
    if (mapped)
    {
        // The flush offset is 0 because it is relative to the mapping: after BeginWrite(256, 128),
        // EndWrite(100) flushes bytes 256 to 355 of the buffer.
        dataBuffer->FlushMapped(0, bytesWritten);
        dataBuffer->Unmap();
        mapped = 0;
        return;
    }
    EnsureDataBuffer(dataBuffer, writeOffset + bytesWritten, usage);
    dataBuffer->Upload(writeOffset, bytesWritten, staging.data() + writeOffset);
    // Usage 0 gives its copy back at once; other usages keep theirs for the next write.
    if (m_Desc.usage == 0)
        staging.clear_dealloc();
}

// Constant buffers.

int ConstantBufferListGLES::Find(uint64_t key) const
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        if (m_Entries[i].key == key)
            return static_cast<int>(i);
    }
    return -1;
}

// The key holds the block size in its upper 32 bits and the name in the lower ones: 256 bytes and
// name 5 give 0x0000010000000005. Entries are only appended, so a returned index stays valid until
// Clear.
int ConstantBufferListGLES::FindOrCreate(uint64_t key, const void* data, uint32_t size)
{
    const int found = Find(key);
    if (found >= 0)
    {
        if (data)
        {
            // Never past the block: a larger size would write beyond its CPU copy.
            ConstantBufferGLES* record = m_Entries[found].record;
            std::memcpy(record->data, data, std::min<uint32_t>(size, static_cast<uint32_t>(key >> 32)));
            record->dirty = 1;
        }
        return found;
    }
    const uint32_t blockSize = static_cast<uint32_t>(key >> 32);
    ConstantBufferGLES* record = LUDEX_NEW(ConstantBufferGLES, kMemGfxDevice)();
    record->leftEye = record->rightEye = nullptr;
    record->data = static_cast<uint8_t*>(LUDEX_MALLOC(kMemGfxDevice, blockSize));
    // Only the given bytes are read; the rest of the block starts zeroed rather than uninitialised.
    const uint32_t copied = data ? std::min(size, blockSize) : 0;
    if (copied != 0)
        std::memcpy(record->data, data, copied);
    std::memset(record->data + copied, 0, blockSize - copied);
    record->dataBuffer = DataBufferGLES::Create(DataBuffersGLES::Get(), blockSize, kDataConstantDynamic, false);
    record->binding = -1;
    // Makes the first UploadAndBind fill the data buffer, even when no data was given.
    record->dirty = 1;
    m_Entries.push_back(Entry{key, record});
    return static_cast<int>(m_Entries.size() - 1);
}

// A negative binding is ignored; the device unbinds blocks through ClearBinding.
void ConstantBufferListGLES::SetBinding(int index, int binding)
{
    if (index >= 0 && binding >= 0 && index < static_cast<int>(m_Entries.size()))
        m_Entries[index].record->binding = static_cast<int16_t>(binding);
}

void ConstantBufferListGLES::ClearBinding(int index)
{
    if (index >= 0 && index < static_cast<int>(m_Entries.size()))
        m_Entries[index].record->binding = -1;
}

void ConstantBufferListGLES::SetData(int index, uint32_t offset, const void* data, uint32_t size)
{
    if (index < 0 || index >= static_cast<int>(m_Entries.size()))
        return;
    // A range past the block is ignored: it would write beyond the CPU copy.
    const uint32_t blockSize = static_cast<uint32_t>(m_Entries[index].key >> 32);
    // Subtracting avoids the overflow that offset + size could have. For a 256-byte block, offset
    // 200 leaves 56 bytes, so a size of 100 is ignored.
    if (offset > blockSize || size > blockSize - offset)
        return;
    ConstantBufferGLES* record = m_Entries[index].record;
    uint8_t* destination = record->data + offset;
    // Unchanged bytes leave the block as it is and save an upload.
    if (std::memcmp(destination, data, size) == 0)
        return;
    std::memcpy(destination, data, size);
    record->dirty = 1;
}

// The size is part of the key, so only blocks of equal size can be linked. An eye without a block
// is stored as null, and UploadAndBind then falls back to the base block.
void ConstantBufferListGLES::LinkStereo(uint32_t leftName, uint32_t rightName, uint32_t baseName, uint32_t size)
{
    const uint64_t high = static_cast<uint64_t>(size) << 32;
    ConstantBufferGLES* left = nullptr;
    ConstantBufferGLES* right = nullptr;
    ConstantBufferGLES* base = nullptr;
    for (const Entry& entry : m_Entries)
    {
        if (entry.key == (high | leftName))
            left = entry.record;
        if (entry.key == (high | rightName))
            right = entry.record;
        if (entry.key == (high | baseName))
            base = entry.record;
    }
    if (base == nullptr)
        return;
    base->leftEye = left;
    base->rightEye = right;
}

void ConstantBufferListGLES::UploadAndBind(ApiGLES& api, int eye, bool skipUnlinked)
{
    for (Entry& entry : m_Entries)
    {
        ConstantBufferGLES* own = entry.record;
        // Equal pointers usually mean that both are null, a block without eye variants. An eye
        // pass with skipUnlinked leaves such blocks as they are bound.
        if ((eye == 0 || eye == 1) && skipUnlinked && own->leftEye == own->rightEye)
            continue;
        ConstantBufferGLES* variant = eye == 0 ? own->leftEye : eye == 1 ? own->rightEye : nullptr;
        ConstantBufferGLES* record = variant ? variant : own;
        const uint32_t blockSize = static_cast<uint32_t>(entry.key >> 32);
        if (record->dirty)
        {
            // The whole block is uploaded from the CPU copy, so a replacement buffer needs nothing
            // from the old one.
            if (record->dataBuffer->IsInFlight())
            {
                DataBufferGLES::Release(record->dataBuffer);
                record->dataBuffer = DataBufferGLES::Create(DataBuffersGLES::Get(), blockSize, kDataConstantDynamic,
                    false);
            }
            record->dataBuffer->Upload(0, blockSize, record->data);
            record->dirty = 0;
        }
        // The binding point is the base block's own, even when an eye variant supplies the buffer,
        // so the shader finds either eye's data in the same place.
        if (own->binding >= 0)
            api.BindUniformBuffer(own->binding, record->dataBuffer->name);
    }
}

void ConstantBufferListGLES::MarkUsed()
{
    for (Entry& entry : m_Entries)
    {
        // UploadAndBind's in-flight test relies on this stamp.
        if (entry.record->dataBuffer && entry.record->binding >= 0)
            entry.record->dataBuffer->RecordUse();
    }
}

void ConstantBufferListGLES::Clear()
{
    // Indices handed out before become invalid. The CPU copies are freed, while the data buffers
    // return to the pool.
    for (Entry& entry : m_Entries)
    {
        LUDEX_FREE(kMemGfxDevice, entry.record->data);
        DataBufferGLES::Release(entry.record->dataBuffer);
        LUDEX_DELETE(entry.record, kMemGfxDevice);
    }
    m_Entries.clear_dealloc();
}

// GPU fences stand for the frame being recorded: they pass once the GPU has completed it.
void GfxDeviceGLES::SetFrameFenceBase(GPUFence* fence)
{
    // Release order lets a thread that loads the value with acquire also see the writes made
    // before it.
    if (fence != nullptr)
        fence->frameFence.value.store(DataBuffersGLES::Get().GetFrameFence(), std::memory_order_release);
}

bool GfxDeviceGLES::HasFrameFenceCompleted(uint64_t fenceValue)
{
    return DataBuffersGLES::Get().HasFrameFenceCompleted(fenceValue);
}
