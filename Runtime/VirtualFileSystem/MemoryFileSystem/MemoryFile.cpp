/*
 * Holds in-memory file contents and the open handles that read and write them. A MemoryFile keeps
 * a position and an open mode and passes its transfers on to a MemoryFileData, which several
 * holders may share through its reference count. The bytes lie either in a table of equal blocks,
 * given memory as writes reach them, or in one array that grows by reallocation or views caller
 * memory. Each data object guards its bytes with its own mutex, and LockContiguous leaves that
 * mutex held, so UnlockContiguous must follow. A handle's position lies outside that lock, so one
 * handle belongs to one thread at a time.
 */
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFile.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
    const char* const kSourceFile = "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFile";

    void* AllocateAligned(uint64_t size, MemLabelId label)
    {
        return MallocInternal(size_t(size), 16, label, kAllocateOptionNone, kSourceFile, __LINE__);
    }
}

// The call that takes the count from 1 to 0 destroys the object, so a caller must not touch it
// after giving up its reference. fetch_sub returns the count before the subtraction, hence the
// test against 1. Acquire-release order makes the other holders' writes visible to the thread that
// destroys it.
void MemoryFileData::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // Copied out first, because m_Label goes away with the object while its memory still has
        // to be freed under that label.
        MemLabelId label = m_Label;
        LUDEX_DELETE(this, label);
    }
}

// ---- MultiBlocksMemoryFileData

MultiBlocksMemoryFileData::MultiBlocksMemoryFileData(MemLabelId label, uint64_t blockSize, MemLabelId objectLabel)
    : MemoryFileData(objectLabel)
    , m_DataLabel(label)
    , m_BlockSize(blockSize ? blockSize : 8192)
    , m_Blocks(label)
    , m_Length(0)
{
    // Room for 64 block pointers, which covers 512 KiB at 8192 bytes a block before the table
    // itself has to grow.
    m_Blocks.reserve(64);
}

MultiBlocksMemoryFileData::~MultiBlocksMemoryFileData()
{
    FreeBlocksFrom(0);
}

// SetLength calls this with m_Mutex held; in the destructor no other user may be left.
void MultiBlocksMemoryFileData::FreeBlocksFrom(size_t first)
{
    for (size_t i = first; i < m_Blocks.size(); ++i)
        FreeWithLabel(m_Blocks[i], m_DataLabel);
    if (first < m_Blocks.size())
        m_Blocks.resize(first);
}

uint64_t MultiBlocksMemoryFileData::Read(uint64_t position, uint64_t size, void* destination)
{
    Mutex::AutoLock lock(m_Mutex);
    // Past the end, the subtraction below would wrap around to a huge unsigned size. Exactly at
    // the end it gives 0 and the loop does not run.
    if (position > m_Length)
        return 0;
    size = std::min(size, m_Length - position);
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t done = 0;
    while (done < size)
    {
        uint64_t at = position + done;
        size_t block = size_t(at / m_BlockSize);
        uint64_t offset = at % m_BlockSize;
        // Stops at the block's edge. With 8192-byte blocks, 100 bytes from position 8150 come as
        // 42 from block 0 and 58 from the start of block 1.
        uint64_t count = std::min(m_BlockSize - offset, size - done);
        // A slot without memory is a range no write has reached; it is delivered as zeros without
        // allocating the block.
        if (block < m_Blocks.size() && m_Blocks[block])
            std::memcpy(out + done, m_Blocks[block] + offset, size_t(count));
        else
            std::memset(out + done, 0, size_t(count));
        done += count;
    }
    return size;
}

uint64_t MultiBlocksMemoryFileData::Write(uint64_t position, uint64_t size, const void* source)
{
    Mutex::AutoLock lock(m_Mutex);
    if (size == 0)
        return 0;
    // Clips a write whose end would not fit in 64 bits, so that position + size cannot wrap in the
    // lines below.
    if (position > UINT64_MAX - size)
        size = UINT64_MAX - position;
    // An end on a block boundary adds a spare null slot: with 8192-byte blocks, ending at 8191
    // needs 1 slot and ending at 8192 gives 2. Skipped blocks stay null, so a write far past the
    // end costs only table entries for the gap.
    size_t needed = size_t((position + size) / m_BlockSize + 1);
    if (m_Blocks.size() < needed)
        m_Blocks.resize_initialized(needed, static_cast<uint8_t*>(nullptr));
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint64_t done = 0;
    while (done < size)
    {
        uint64_t at = position + done;
        size_t block = size_t(at / m_BlockSize);
        uint64_t offset = at % m_BlockSize;
        uint64_t count = std::min(m_BlockSize - offset, size - done);
        if (!m_Blocks[block])
        {
            // Cleared, so the parts of the block this write does not cover read as zeros.
            m_Blocks[block] = static_cast<uint8_t*>(AllocateAligned(m_BlockSize, m_DataLabel));
            std::memset(m_Blocks[block], 0, size_t(m_BlockSize));
        }
        std::memcpy(m_Blocks[block] + offset, in + done, size_t(count));
        done += count;
    }
    m_Length = std::max(m_Length, position + done);
    return done;
}

void MultiBlocksMemoryFileData::SetLength(uint64_t length)
{
    Mutex::AutoLock lock(m_Mutex);
    // The block that contains position length is kept, even for length 0, so m_Blocks[last] below
    // is a valid slot. Growing adds null slots, which read as zeros.
    size_t keep = size_t(length / m_BlockSize + 1);
    if (m_Blocks.size() > keep)
        FreeBlocksFrom(keep);
    else
        m_Blocks.resize_initialized(keep, static_cast<uint8_t*>(nullptr));
    // Bytes cut off from the last kept block must not come back when the file grows again.
    if (length < m_Length)
    {
        // Cutting 10000 bytes to 9000 with 8192-byte blocks gives block 1 and offset 808, and
        // clears the 7384 bytes from there to the block's end.
        size_t last = size_t(length / m_BlockSize);
        uint64_t offset = length % m_BlockSize;
        if (m_Blocks[last])
            std::memset(m_Blocks[last] + offset, 0, size_t(m_BlockSize - offset));
    }
    m_Length = length;
}

uint64_t MultiBlocksMemoryFileData::Size()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Length;
}

bool MultiBlocksMemoryFileData::LockContiguous(void*& bytes)
{
    // Locked by hand, not with AutoLock, because the lock has to outlast this call: the caller's
    // pointer stays valid only while no one can resize or free the blocks.
    m_Mutex.Lock();
    if (m_Length == 0)
        bytes = nullptr;
    else if (m_Length <= m_BlockSize)
    {
        // SetLength can give the file a length without giving block 0 memory, so the block is made
        // here to have zeros to point at.
        if (!m_Blocks[0])
        {
            m_Blocks[0] = static_cast<uint8_t*>(AllocateAligned(m_BlockSize, m_DataLabel));
            std::memset(m_Blocks[0], 0, size_t(m_BlockSize));
        }
        bytes = m_Blocks[0];
    }
    else
    {
        // Content in several blocks is joined in a temporary array that UnlockContiguous frees.
        // Read locks m_Mutex a second time on this thread, so the mutex has to allow re-entry.
        bytes = AllocateAligned(m_Length, m_DataLabel);
        Read(0, m_Length, bytes);
    }
    return true;
}

void MultiBlocksMemoryFileData::UnlockContiguous(void* bytes)
{
    // Expects the pointer LockContiguous gave out. One that is not block 0 is the joined array and
    // is freed; block 0 still belongs to the table. The comparison comes before the unlock, while
    // the table cannot change.
    if (bytes && (m_Blocks.empty() || bytes != m_Blocks[0]))
        FreeWithLabel(bytes, m_DataLabel);
    m_Mutex.Unlock();
}

MemoryFileData* MultiBlocksMemoryFileData::Clone()
{
    Mutex::AutoLock lock(m_Mutex);
    MultiBlocksMemoryFileData* copy = LUDEX_NEW(MultiBlocksMemoryFileData, kMemFile)(m_DataLabel, m_BlockSize,
        kMemFile);
    // Starts with null slots so that unwritten blocks stay without memory in the copy too. The
    // copy needs no lock, as no one else can reach it yet.
    copy->m_Blocks.resize_initialized(m_Blocks.size(), static_cast<uint8_t*>(nullptr));
    for (size_t i = 0; i < m_Blocks.size(); ++i)
        if (m_Blocks[i])
        {
            copy->m_Blocks[i] = static_cast<uint8_t*>(AllocateAligned(m_BlockSize, m_DataLabel));
            std::memcpy(copy->m_Blocks[i], m_Blocks[i], size_t(m_BlockSize));
        }
    copy->m_Length = m_Length;
    return copy;
}

// ---- SingleBlockMemoryFileData

SingleBlockMemoryFileData::SingleBlockMemoryFileData(MemLabelId label, void* bytes, uint64_t size, bool takeOwnership,
    MemLabelId objectLabel)
    : MemoryFileData(objectLabel)
    , m_DataLabel(label)
    , m_Bytes(nullptr)
    , m_Length(0)
    , m_Capacity(0)
    , m_IsView(false)
    , m_Owned(true)
{
    // A view without ownership needs the caller's memory to outlive its use here. With ownership
    // the bytes must have been allocated under label, because they are freed under it.
    if (bytes && size)
    {
        m_Bytes = static_cast<uint8_t*>(bytes);
        m_Length = size;
        m_Capacity = size;
        m_IsView = !takeOwnership;
        m_Owned = takeOwnership;
    }
    else if (size)
        Reserve(size);
}

SingleBlockMemoryFileData::~SingleBlockMemoryFileData()
{
    if (m_Owned)
        FreeWithLabel(m_Bytes, m_DataLabel);
}

// Moves the content into an array of its own unless the present one is its own and large enough.
// Only the first m_Length bytes are copied and the rest is left unset, so callers clear whatever
// they expose. After a view has moved, later changes no longer reach the caller's memory.
bool SingleBlockMemoryFileData::Reserve(uint64_t capacity)
{
    if (capacity <= m_Capacity && !m_IsView)
        return true;
    uint8_t* bytes = static_cast<uint8_t*>(AllocateAligned(capacity, m_DataLabel));
    if (m_Length)
        std::memcpy(bytes, m_Bytes, size_t(m_Length));
    if (m_Owned)
        FreeWithLabel(m_Bytes, m_DataLabel);
    m_Bytes = bytes;
    m_Capacity = capacity;
    m_IsView = false;
    m_Owned = true;
    return true;
}

uint64_t SingleBlockMemoryFileData::Read(uint64_t position, uint64_t size, void* destination)
{
    Mutex::AutoLock lock(m_Mutex);
    if (position >= m_Length)
        return 0;
    size = std::min(size, m_Length - position);
    std::memcpy(destination, m_Bytes + position, size_t(size));
    return size;
}

uint64_t SingleBlockMemoryFileData::Write(uint64_t position, uint64_t size, const void* source)
{
    Mutex::AutoLock lock(m_Mutex);
    if (m_IsView)
    {
        // Caller memory does not grow: the write is clipped to it.
        if (position >= m_Capacity)
            return 0;
        size = std::min(size, m_Capacity - position);
    }
    if (size == 0)
        return 0;
    if (position > UINT64_MAX - size)
        return 0;
    uint64_t end = position + size;
    // Doubling keeps reallocations rare over many small appends: from a capacity of 100, an end of
    // 101 gives 200 and an end of 500 gives 500. A view does not get here, as its size was clipped
    // to the capacity.
    if (end > m_Capacity)
        Reserve(std::max(end, m_Capacity * 2));
    // The gap between the old end and the write reads as zeros.
    if (position > m_Length)
        std::memset(m_Bytes + m_Length, 0, size_t(position - m_Length));
    std::memcpy(m_Bytes + position, source, size_t(size));
    m_Length = std::max(m_Length, end);
    return size;
}

void SingleBlockMemoryFileData::SetLength(uint64_t length)
{
    Mutex::AutoLock lock(m_Mutex);
    // A view that grows, even within its capacity, moves to its own memory first, so the zeros
    // below do not land in the caller's bytes. Shrinking changes only m_Length and keeps the
    // capacity.
    if (length > m_Capacity || (m_IsView && length > m_Length))
        Reserve(std::max(length, m_Capacity));
    if (length > m_Length)
        std::memset(m_Bytes + m_Length, 0, size_t(length - m_Length));
    m_Length = length;
}

uint64_t SingleBlockMemoryFileData::Size()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Length;
}

bool SingleBlockMemoryFileData::LockContiguous(void*& bytes)
{
    // Held until UnlockContiguous, so that no other thread's write can reallocate the array under
    // the caller's pointer.
    m_Mutex.Lock();
    bytes = m_Length ? m_Bytes : nullptr;
    return true;
}

void SingleBlockMemoryFileData::UnlockContiguous(void*)
{
    m_Mutex.Unlock();
}

MemoryFileData* SingleBlockMemoryFileData::Clone()
{
    Mutex::AutoLock lock(m_Mutex);
    // Passing no bytes makes the constructor reserve m_Length bytes of its own, so the clone of a
    // view is not a view. Its length is still 0 until it is set below.
    SingleBlockMemoryFileData* copy = LUDEX_NEW(SingleBlockMemoryFileData, kMemFile)(m_DataLabel, nullptr, m_Length,
        true, kMemFile);
    if (m_Length)
        std::memcpy(copy->m_Bytes, m_Bytes, size_t(m_Length));
    copy->m_Length = m_Length;
    return copy;
}

// ---- MemoryFile

MemoryFile::MemoryFile(MemLabelId label, MemoryFileData* data, int32_t mode)
    : m_Data(data), m_Mode(mode), m_Label(label), m_Position(0)
{
    // Data passed in gains a reference for this file. Data made here is not retained, since it
    // already starts with the one reference the file needs.
    if (m_Data)
        m_Data->Retain();
    else
        m_Data = LUDEX_NEW(MultiBlocksMemoryFileData, label)(label, 8192, label);
}

MemoryFile::~MemoryFile()
{
    Close();
}

bool MemoryFile::Close()
{
    // Clearing the pointer afterwards makes a second Close, such as the destructor's after an
    // explicit one, do nothing.
    if (m_Data)
        m_Data->Release();
    m_Data = nullptr;
    return true;
}

bool MemoryFile::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* read)
{
    if (read)
        *read = 0;
    if (!m_Data || (m_Mode != kReadPermission && m_Mode != kReadWritePermission))
        return false;
    uint64_t n = m_Data->Read(position, size, buffer);
    if (read)
        *read = n;
    if (n > 0)
    {
        // A read at a given position also moves the handle, so a following Read continues behind
        // it. A read that delivers nothing leaves the position alone.
        m_Position = position + n;
        return true;
    }
    // Reading at the end succeeds with 0 bytes; beyond it fails.
    return position <= m_Data->Size();
}

bool MemoryFile::Read(uint64_t size, void* buffer, uint64_t* read)
{
    return ReadAt(m_Position, size, buffer, read);
}

bool MemoryFile::WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* written)
{
    if (written)
        *written = 0;
    if (!m_Data || m_Mode == kReadPermission)
        return false;
    uint64_t n = m_Data->Write(position, size, data);
    // A write clipped by the data still returns true; the shorter count shows in *written and in
    // the new position.
    m_Position = position + n;
    if (written)
        *written = n;
    return true;
}

bool MemoryFile::Write(uint64_t size, const void* data, uint64_t* written)
{
    return WriteAt(m_Position, size, data, written);
}

bool MemoryFile::Seek(int64_t offset, int32_t origin)
{
    if (!m_Data)
        return false;
    uint64_t size = m_Data->Size();
    int64_t target;
    switch (origin)
    {
        case kFileSeekBegin: target = offset; break;
        case kFileSeekCurrent: target = int64_t(m_Position) + offset; break;
        // With a size of 100, an offset of 10 leads to 90, and a negative offset points past the
        // end and is refused below.
        case kFileSeekEnd: target = int64_t(size) - offset; break;  // counts back from the end
        default: return false;
    }
    if (target < 0 || uint64_t(target) > size)
        return false;
    m_Position = uint64_t(target);
    return true;
}

bool MemoryFile::SetLength(uint64_t length)
{
    if (!m_Data || m_Mode == kReadPermission)
        return false;
    // The position stays where it was. After cutting to 40 bytes with the position at 100, Read
    // fails, and a Write at 100 fills the gap with zeros.
    m_Data->SetLength(length);
    return true;
}

FileSystemEntry CreateMemoryFileEntry(MemLabelId label, int32_t mode, void* bytes, uint64_t size, bool takeOwnership)
{
    // Without takeOwnership the bytes must stay valid for as long as the entry is used.
    MemoryFileData* data = LUDEX_NEW(SingleBlockMemoryFileData, label)(label, bytes, size, takeOwnership, label);
    MemoryFile* file = LUDEX_NEW(MemoryFile, label)(label, data, mode);
    data->Release();  // the file's reference is the only one
    return CreateFileSystemEntryFromIFile(label, file, true);
}
