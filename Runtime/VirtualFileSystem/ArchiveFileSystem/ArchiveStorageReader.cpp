/*
 * Opens an archive file and serves byte ranges of its uncompressed content, which is a run of
 * blocks stored raw, compressed whole or compressed as a stream. Initialize opens the file, reads
 * the headers and builds the offset tables that Read needs to turn a position into block indices.
 * Read takes raw blocks from the file mapping or the accessor, decodes fully wanted blocks into
 * the caller's buffer, and serves parts of blocks from a cache of decoded windows. AcquireFile and
 * ReleaseFile count the users of the open file. Where locks nest, m_FileMutex comes first, then
 * m_CacheMutex, then m_DecompressorMutex.
 */
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Compression/CompressionTypes.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageSource.h"

ArchiveHeader::ArchiveHeader()
    : signature("LudexFS")
    , version(6)
    , playerVersion("5.x.x")
    , engineRevision("2019.2.18f1")
    , size(0)
    , compressedBlocksInfoSize(0)
    , uncompressedBlocksInfoSize(0)
    , flags(0)
{
}

namespace
{
    // Results of a block decompression.
    enum
    {
        // The sign carries meaning: callers turn a negative result into a failed read, while the
        // positive kBlockIncomplete gives a successful read with fewer bytes.
        kBlockDone = 0,
        kBlockIncomplete = 1,
        // The one result that stays in a cache entry as its failure; the other failures are not
        // remembered, so a later read tries again.
        kBlockDecodeError = -1,
        kBlockReadError = -2,
        kBlockNoDecompressor = -3,
    };

    int BlockType(const StorageBlock& block)
    {
        return block.flags & kStorageBlockCompressionTypeMask;
    }
    bool IsStreamedCompressed(const StorageBlock& block)
    {
        // The streamed flag counts only together with a compression type. A raw block needs no
        // decoder state and is read directly from its stored position.
        return (block.flags & kStorageBlockStreamed) != 0 && BlockType(block) != kCompressionNone;
    }
}

// Touches no file: the reader is unusable until Initialize has run. The decompressor table starts
// out null and GetDecompressor fills it on demand.
ArchiveStorageReader::ArchiveStorageReader(MemLabelId label)
    : ThreadSharedObject(label)
    , m_Label(label)
    , m_Blocks(label)
    , m_Nodes(label)
    , m_UncompressedStarts(kMemDynamicArray)
    , m_StoredStarts(kMemDynamicArray)
    , m_LegacyDirectoryBytes(nullptr)
    , m_DirectoryLoaded(false)
    , m_CloseWhenUnused(true)
    , m_BlockDataOffset(0)
    , m_OpenCount(0)
    , m_WebAdjustment(false)
    , m_DataAreaStart(0)
    , m_Cache(label)
    , m_UseCounter(0)
    , m_Decompressors{}
    , m_CacheLoads(0)
    , m_BlockDecodes(0)
    , m_FileIsOpen(false)
    , m_FileSize(0)
    , m_Mapping(nullptr)
    , m_MappingSize(0)
{
}

// Takes no locks, so no other thread may still be using the reader.
ArchiveStorageReader::~ArchiveStorageReader()
{
    if (m_LegacyDirectoryBytes)
        LUDEX_DELETE(m_LegacyDirectoryBytes, m_Label);
    // Stream states are freed through the decompressor that made them, so the cache goes before
    // the decompressors. In the opposite order GetDecompressor would create a new decompressor
    // during teardown.
    for (CachedBlock* block : m_Cache)
        DestroyCachedBlock(block);
    m_Cache.clear();
    for (IDecompressor*& decompressor : m_Decompressors)
    {
        DestroyDecompressor(decompressor, m_Label);
        decompressor = nullptr;
    }
    UnmapFileLocked();
    if (m_FileIsOpen)
        m_Accessor.Close();
}

// Returns 0 on success, and then the acquisition made here stays held, so the file is still open
// for the first reads. On failure the acquisition is given back before returning.
int ArchiveStorageReader::Initialize(const FileSystemEntry& entry, uint64_t startOffset, bool closeWhenUnused,
    bool logErrors)
{
    m_Entry = entry;
    m_CloseWhenUnused = closeWhenUnused;
    if (!AcquireFile(logErrors))
    {
        ReleaseFile();
        return kInvalid;
    }
    int result;
    {
        Mutex::AutoLock lock(m_FileMutex);
        result = ReadHeaders(startOffset);
    }
    if (result != 0)
    {
        if (result == kInvalid && logErrors)
            LUDEX_LOG_ERROR("Unable to read header from archive file: %s", m_Entry.Path());
        ReleaseFile();
        return result;
    }
    // Needs the final block list, so it runs only after the headers were read successfully.
    BuildOffsetTables();
    return 0;
}

bool ArchiveStorageReader::AcquireFile(bool logErrors)
{
    Mutex::AutoLock lock(m_FileMutex);
    // Counted before the open is attempted and not taken back on failure, so a caller must pair
    // even a failed AcquireFile with ReleaseFile.
    ++m_OpenCount;
    if (m_FileIsOpen)
        return true;
    // A failed open is retried by the next acquisition.
    if (!m_Accessor.Open(m_Entry, kReadPermission, 0))
    {
        m_Accessor.Close();
        if (logErrors)
            LUDEX_LOG_ERROR("Unable to open archive file: %s", m_Entry.Path());
        return false;
    }
    m_FileIsOpen = true;
    m_FileSize = m_Accessor.Size();
    MapFileLocked();
    return true;
}

void ArchiveStorageReader::ReleaseFile()
{
    // In this mode the count is never lowered, and the file, its mapping and the cache last until
    // the destructor.
    if (!m_CloseWhenUnused)
        return;
    Mutex::AutoLock lock(m_FileMutex);
    // Only the step from 1 to 0 goes on to close. A count already at zero stays there, so a
    // surplus release cannot make it negative.
    if (m_OpenCount <= 0 || --m_OpenCount > 0)
        return;
    UnmapFileLocked();
    if (m_FileIsOpen)
        m_Accessor.Close();
    m_FileIsOpen = false;
    // Entries are destroyed without a look at refCount or busy, so a reader must finish its reads
    // before it releases its acquisition.
    Mutex::AutoLock cacheLock(m_CacheMutex);
    for (CachedBlock* block : m_Cache)
        DestroyCachedBlock(block);
    m_Cache.clear();
}

int32_t ArchiveStorageReader::GetOpenCount()
{
    Mutex::AutoLock lock(m_FileMutex);
    return m_OpenCount;
}

bool ArchiveStorageReader::IsFileMapped()
{
    Mutex::AutoLock lock(m_FileMutex);
    return m_Mapping != nullptr;
}

void ArchiveStorageReader::MapFileLocked()
{
    // Mapping is optional. When it yields null the size is 0 too, MappedStored returns null and
    // reads go through the accessor. The caller holds m_FileMutex.
    m_Mapping = static_cast<const uint8_t*>(m_Accessor.MapReadOnly(m_FileSize));
    m_MappingSize = m_Mapping ? m_FileSize : 0;
}

void ArchiveStorageReader::UnmapFileLocked()
{
    m_Accessor.UnmapReadOnly(m_Mapping, m_MappingSize);
    m_Mapping = nullptr;
    m_MappingSize = 0;
}

size_t ArchiveStorageReader::GetCachedBlockCount()
{
    Mutex::AutoLock lock(m_CacheMutex);
    return m_Cache.size();
}

// Builds running sums with one extra entry for the total. Blocks of 100 and 150 bytes stored as 40
// and 150 give uncompressed starts 0, 100, 250 and stored starts 0, 40, 190. Read takes the end of
// the content from that last entry.
void ArchiveStorageReader::BuildOffsetTables()
{
    const size_t count = m_Blocks.size();
    m_UncompressedStarts.resize_uninitialized(count + 1);
    m_StoredStarts.resize_uninitialized(count + 1);
    uint64_t uncompressed = 0, stored = 0;
    for (size_t i = 0; i < count; ++i)
    {
        m_UncompressedStarts[i] = uncompressed;
        m_StoredStarts[i] = stored;
        uncompressed += m_Blocks[i].uncompressedSize;
        stored += m_Blocks[i].compressedSize;
    }
    m_UncompressedStarts[count] = uncompressed;
    m_StoredStarts[count] = stored;
}

// Tells where a node lies as plain bytes in a file, so it can be read without this class. Fails
// when the node leaves the content or touches a compressed block, since its bytes then exist
// nowhere in the file in uncompressed form.
bool ArchiveStorageReader::GetNodeFileLocation(const ArchiveNode& node, core::string& path, uint64_t& offset,
    uint64_t& size)
{
    if (m_Blocks.empty())
        return false;
    const uint64_t total = m_UncompressedStarts.back();
    const uint64_t first = node.offset;
    // Position of the last byte, inclusive. An empty node uses its own offset, which avoids
    // stepping below it. If offset plus size overflows, last falls below first and the test that
    // follows rejects the node.
    const uint64_t last = node.size ? node.offset + node.size - 1 : node.offset;
    if (first >= total || last >= total || last < first)
        return false;
    const uint64_t* starts = m_UncompressedStarts.data();
    // Finds the last block starting at or before the position. The total at the end of the table
    // is left out of the search, so the result is a valid block index, and starts[0] being 0 keeps
    // it from going below zero.
    const size_t firstBlock = size_t(std::upper_bound(starts, starts + m_Blocks.size(), first) - starts - 1);
    const size_t lastBlock = size_t(std::upper_bound(starts, starts + m_Blocks.size(), last) - starts - 1);
    for (size_t i = firstBlock; i <= lastBlock; ++i)
        if (BlockType(m_Blocks[i]) != kCompressionNone)
            return false;

    FileSystemEntry entry(m_Entry);
    uint64_t entryOffset = 0, entrySize = 0;
    core::string filePath;
    // The entry may itself lie inside another file; its owner then gives the real path and the
    // offset there. Otherwise the entry's own path is used with no extra offset.
    if (!entry.owner || !entry.owner->GetFilePathAndOffset(entry, filePath, entryOffset, entrySize))
    {
        filePath = m_Entry.Path();
        entryOffset = 0;
    }
    path = filePath;
    // The bracket shifts an uncompressed position to a stored one. With block 1 starting at 100
    // uncompressed and 40 stored, a node at 130 lands at 70, which is 30 bytes into the block. The
    // difference may wrap below zero, but unsigned arithmetic brings the sum back to the right
    // value.
    offset = entryOffset + m_BlockDataOffset + node.offset +
        (m_StoredStarts[firstBlock] - m_UncompressedStarts[firstBlock]);
    size = node.size;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Block reading

IDecompressor* ArchiveStorageReader::GetDecompressor(int type)
{
    if (type <= kCompressionNone)
        return nullptr;
    if (type >= int(sizeof(m_Decompressors) / sizeof(m_Decompressors[0])))
        return CreateDecompressor(type, m_Label);  // logs that the format is not supported
    // The lock covers lookup and creation, so each type in the table gets one shared decompressor,
    // owned by the reader and destroyed with it.
    Mutex::AutoLock lock(m_DecompressorMutex);
    if (!m_Decompressors[type])
        m_Decompressors[type] = CreateDecompressor(type, m_Label);
    return m_Decompressors[type];
}

// Returns a pointer into the mapping, or null when the range is not wholly and contiguously there.
// The pointer is used after the lock is dropped, so the caller must hold an acquisition that keeps
// the file mapped.
const uint8_t* ArchiveStorageReader::MappedStored(uint64_t storedPosition, uint64_t size)
{
    Mutex::AutoLock lock(m_FileMutex);
    if (!m_Mapping || !m_FileIsOpen || size == 0 || m_BlockDataOffset > m_MappingSize)
        return nullptr;
    // As in ReadStored: a legacy web stream's stored positions from 5 on lie 8 bytes further on.
    uint64_t gap = 0;
    // A range crossing position 5 is split in the file and cannot be given as one pointer. From
    // position 3, a size of 2 ends just before the gap and passes, while a size of 4 returns null
    // and ReadStored joins the two pieces.
    if (m_WebAdjustment && storedPosition >= 5)
        gap = 8;
    else if (m_WebAdjustment && size > 5 - storedPosition)
        return nullptr;
    const uint64_t room = m_MappingSize - m_BlockDataOffset;
    // Compared by subtraction, each step relying on the one before, so that large positions or
    // sizes cannot overflow a sum and slip through.
    if (storedPosition > room || gap > room - storedPosition || size > room - storedPosition - gap)
        return nullptr;
    return m_Mapping + m_BlockDataOffset + storedPosition + gap;
}

// Copies stored bytes from the mapping if possible, else through the accessor under the file lock.
// A short read still returns true, so callers must compare the read count with the size they asked
// for.
bool ArchiveStorageReader::ReadStored(uint64_t storedPosition, uint64_t size, void* buffer, uint64_t* read)
{
    *read = 0;
    if (size == 0)
        return true;
    if (const uint8_t* mapped = MappedStored(storedPosition, size))
    {
        std::memcpy(buffer, mapped, size_t(size));
        *read = size;
        return true;
    }
    Mutex::AutoLock lock(m_FileMutex);
    if (!m_FileIsOpen)
        return false;
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    if (!m_WebAdjustment)
        return m_Accessor.ReadAt(m_BlockDataOffset + storedPosition, size, bytes, read);

    // Stored positions 0 to 4 are the first five bytes; later ones lie 8 bytes further on.
    uint64_t done = 0;
    if (storedPosition < 5)
    {
        // For position 3 and size 4, head is 2 and covers bytes 3 and 4. The remaining 2 bytes
        // start at stored position 5 and are read from 13 past m_BlockDataOffset.
        const uint64_t head = std::min<uint64_t>(5 - storedPosition, size);
        uint64_t got = 0;
        if (!m_Accessor.ReadAt(m_BlockDataOffset + storedPosition, head, bytes, &got))
            return false;
        done = got;
        // After a short head the second piece must not be read, since its bytes would follow a
        // hole in the buffer.
        if (got < head || head == size)
        {
            *read = done;
            return true;
        }
    }
    uint64_t got = 0;
    const uint64_t from = storedPosition + done;
    if (!m_Accessor.ReadAt(m_BlockDataOffset + from + 8, size - done, bytes + done, &got))
        return false;
    *read = done + got;
    return true;
}

// Returns false for a position at or past the end, or when a block fails; the count is then 0 even
// if earlier blocks already reached the buffer. A range running past the end is cut short and
// succeeds.
bool ArchiveStorageReader::Read(uint64_t position, uint64_t length, void* buffer, uint64_t* count)
{
    if (count)
        *count = 0;
    const size_t blockCount = m_Blocks.size();
    if (blockCount == 0 || position >= m_UncompressedStarts[blockCount])
        return false;
    const uint64_t* starts = m_UncompressedStarts.data();
    size_t index = size_t(std::upper_bound(starts, starts + blockCount, position) - starts - 1);

    uint8_t* output = static_cast<uint8_t*>(buffer);
    uint64_t copied = 0;
    // With starts 0, 100, 250 and a total of 300, reading 200 bytes at 120 takes 130 bytes from
    // offset 20 of block 1, then all 50 of block 2, and reports 180. Only the first block can
    // begin at a nonzero offset.
    for (bool first = true; copied < length && index < blockCount; ++index, first = false)
    {
        const StorageBlock& block = m_Blocks[index];
        const uint32_t offset = first ? uint32_t(position - starts[index]) : 0;
        const uint32_t part = uint32_t(std::min<uint64_t>(block.uncompressedSize - offset, length - copied));
        uint64_t got = 0;
        const bool ok = part == block.uncompressedSize
            ? ReadWholeBlock(uint32_t(index), output + copied, &got)
            : ReadPartOfBlock(uint32_t(index), offset, part, output + copied, &got);
        if (!ok)
            return false;
        copied += got;
        // A short part ends the read: the bytes after it could not be produced.
        if (got == 0 || got < part)
            break;
    }
    if (count)
        *count = copied;
    // While the directory is unknown, the bytes just delivered are also offered to the directory
    // search. The acquire load pairs with the release store made once m_Nodes is filled.
    if (copied > 0 && !m_DirectoryLoaded.load(std::memory_order_acquire))
        SearchLegacyDirectory(position, output, copied);
    return true;
}

bool ArchiveStorageReader::ReadWholeBlock(uint32_t index, uint8_t* buffer, uint64_t* count)
{
    const StorageBlock& block = m_Blocks[index];
    const int type = BlockType(block);
    if (type == kCompressionNone)
        return ReadStored(m_StoredStarts[index], block.uncompressedSize, buffer, count);
    // Nonzero means the cache settled the matter: positive for copied, negative for a block known
    // to fail decoding. Zero goes on to decode it here.
    if (const int cached = CopyWholeCachedBlock(index, buffer))
    {
        if (cached < 0)
            return false;
        *count = block.uncompressedSize;
        return true;
    }

    // Decompressed straight into the caller's buffer, without the cache.
    CachedBlock direct(m_Label);
    // DecompressStreamedChunk finds its block through this field. The temporary entry never enters
    // m_Cache, so its refCount and busy play no part.
    direct.blockIndex = index;
    int result;
    if (block.flags & kStorageBlockStreamed)
    {
        IDecompressor* decompressor = GetDecompressor(type);
        if (!decompressor)
            return false;
        if (!decompressor->CreateStreamState(&direct.streamState))
            return false;
        direct.streamType = type;
        // A chunk as large as the block makes one call decode all of it. The stream state is
        // destroyed whatever the result, as no cache entry takes it over.
        result = DecompressStreamedChunk(direct, block.uncompressedSize, buffer);
        decompressor->DestroyStreamState(direct.streamState);
        direct.streamState = nullptr;
    }
    else
        result = DecompressBlock(index, direct, buffer);
    if (result < 0)
        return false;
    *count = result == 0 ? block.uncompressedSize : 0;
    return true;
}

int ArchiveStorageReader::CopyWholeCachedBlock(uint32_t index, uint8_t* buffer)
{
    m_CacheMutex.Lock();
    CachedBlock* cached = FindCachedBlockLocked(index, 0);
    m_CacheMutex.Unlock();
    if (!cached)
        return 0;
    int copied = 0;
    // A streamed entry often holds just one window of its block, so a copy is made only if the
    // window starts at 0 and spans the full size.
    if (cached->failure != 0)
        copied = -1;
    else if (cached->windowStart == 0 && cached->bytesHeld == m_Blocks[index].uncompressedSize)
    {
        std::memcpy(buffer, cached->output.data(), cached->bytesHeld);
        copied = 1;
    }
    ReleaseCachedBlock(*cached);
    return copied;
}

// Copies from the cached window and, for streamed blocks, decodes window after window until the
// range is covered. Were kStreamedChunkSize 1000, reading 700 bytes at 2500 would pass over the
// windows at 0 and 1000, take 500 bytes from the one at 2000 and 200 from the one at 3000.
bool ArchiveStorageReader::ReadPartOfBlock(uint32_t index, uint32_t offset, uint32_t size, uint8_t* buffer,
    uint64_t* count)
{
    const StorageBlock& block = m_Blocks[index];
    if (BlockType(block) == kCompressionNone)
        return ReadStored(m_StoredStarts[index] + offset, size, buffer, count);

    int result = 0;
    CachedBlock* cached = AcquireCachedBlock(index, offset, result);
    if (!cached)
        return result >= 0;  // incomplete: nothing copied
    const bool streamed = IsStreamedCompressed(block);
    uint32_t copied = 0;
    while (copied < size)
    {
        const uint32_t wanted = offset + copied;
        const uint32_t windowEnd = cached->windowStart + cached->bytesHeld;
        if (wanted >= cached->windowStart && wanted < windowEnd)
        {
            const uint32_t n = std::min(windowEnd - wanted, size - copied);
            std::memcpy(buffer + copied, cached->output.data() + (wanted - cached->windowStart), n);
            copied += n;
            continue;
        }
        // A whole-block entry has nothing further to offer, and a stream cannot go back or past
        // its end. An earlier nonzero result also stops here, after the bytes that chunk did
        // produce have been copied.
        if (!streamed || result != 0 || wanted < cached->windowStart || windowEnd >= block.uncompressedSize)
            break;
        result = DecompressStreamedChunk(*cached, kStreamedChunkSize, nullptr);
        if (result == kBlockDecodeError)
        {
            // Marks the entry so that later lookups at or beyond this window fail at once instead
            // of decoding again.
            cached->failure = result;
            cached->bytesHeld = 0;
        }
        // Without new bytes the window cannot move on, and the loop would never end.
        if (cached->bytesHeld == 0)
            break;
    }
    ReleaseCachedBlock(*cached);
    if (result < 0)
        return false;
    *count = copied;
    return true;
}

// Returns an entry with a reference the caller must give back through ReleaseCachedBlock, or null
// with the reason in result. A streamed entry is also held exclusively through busy.
CachedBlock* ArchiveStorageReader::AcquireCachedBlock(uint32_t index, uint32_t offset, int& result)
{
    // Looking for an entry and choosing one to load happen under one hold of the cache lock, so
    // two readers wanting the same block never both decompress it.
    m_CacheMutex.Lock();
    CachedBlock* cached = FindCachedBlockLocked(index, offset);
    if (cached)
    {
        m_CacheMutex.Unlock();
        result = cached->failure;
        if (result == 0)
            return cached;
        ReleaseCachedBlock(*cached);
        return nullptr;
    }
    cached = ChooseCachedBlockLocked(index);
    m_CacheMutex.Unlock();
    return LoadCachedBlock(cached, index, result);
}

// Called and left with m_CacheMutex held, but may drop it in between, so callers must not rely on
// cache state read earlier. A hit comes back referenced. A busy streamed entry is skipped, not
// waited for, so two readers of one streamed block use separate decoder states.
CachedBlock* ArchiveStorageReader::FindCachedBlockLocked(uint32_t index, uint32_t offset)
{
    const bool streamed = IsStreamedCompressed(m_Blocks[index]);
    // Streamed: the free entry whose window starts closest before the offset, so decoding moves on
    // from there; an entry that failed answers for every offset from its window on.
    CachedBlock* best = nullptr;
    for (CachedBlock* cached : m_Cache)
    {
        if (cached->blockIndex != index)
            continue;
        if (!streamed)
        {
            // Wait, without the cache lock, for a load in progress to finish.
            cached->refCount.fetch_add(1, std::memory_order_acq_rel);
            // The reference taken above keeps ChooseCachedBlockLocked from reusing the entry
            // during the wait. The cache may grow meanwhile, so both paths after it return instead
            // of continuing the iteration.
            m_CacheMutex.Unlock();
            while (cached->busy.load(std::memory_order_acquire) != 0)
                Thread::Sleep(0.01);
            m_CacheMutex.Lock();
            // The load failed without a lasting failure and the entry was reset. Returning null
            // makes this reader load the block itself.
            if (cached->blockIndex != index)
            {
                cached->refCount.fetch_sub(1, std::memory_order_acq_rel);
                return nullptr;
            }
            cached->lastUse = ++m_UseCounter;
            return cached;
        }
        int32_t expected = 0;
        if (!cached->busy.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
            continue;
        // For offset 2500 and windows starting at 0, 1000 and 3000, the one at 1000 wins: it needs
        // the least decoding, while the one at 3000 is already past. If all windows lie past the
        // offset, a new entry starts from the beginning of the block.
        const bool better = offset >= cached->windowStart &&
            (!best || cached->failure != 0 || cached->windowStart > best->windowStart);
        if (!better)
        {
            cached->busy.store(0, std::memory_order_release);
            continue;
        }
        if (best)
            best->busy.store(0, std::memory_order_release);
        best = cached;
        if (best->failure != 0)
            break;
    }
    if (best)
    {
        best->refCount.fetch_add(1, std::memory_order_acq_rel);
        best->lastUse = ++m_UseCounter;
    }
    return best;
}

// Picks the least recently used entry with no reference and no owner, keeping the best candidate
// claimed through busy during the scan. The cache grows only when no entry is free, so its size
// follows the number of simultaneous users.
CachedBlock* ArchiveStorageReader::ChooseCachedBlockLocked(uint32_t index)
{
    CachedBlock* chosen = nullptr;
    for (CachedBlock* cached : m_Cache)
    {
        if (cached->refCount.load(std::memory_order_acquire) != 0)
            continue;
        int32_t expected = 0;
        if (!cached->busy.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
            continue;
        if (!chosen || cached->lastUse < chosen->lastUse)
        {
            if (chosen)
                chosen->busy.store(0, std::memory_order_release);
            chosen = cached;
        }
        else
            cached->busy.store(0, std::memory_order_release);
    }
    if (!chosen)
    {
        chosen = LUDEX_NEW(CachedBlock, m_Label)(m_Label);
        chosen->busy.store(1, std::memory_order_release);
        m_Cache.push_back(chosen);
    }
    // Setting the block index while busy is 1 and the cache lock is held lets other readers of a
    // non-streamed block find this entry and wait for it.
    ResetCachedBlock(*chosen, index);
    chosen->refCount.store(1, std::memory_order_release);
    return chosen;
}

// Runs without the cache lock, so a slow decode does not hold up readers of other blocks; busy
// protects the entry meanwhile. On failure it drops the reference itself and returns null.
CachedBlock* ArchiveStorageReader::LoadCachedBlock(CachedBlock* chosen, uint32_t index, int& result)
{
    const bool streamed = IsStreamedCompressed(m_Blocks[index]);
    m_CacheLoads.fetch_add(1, std::memory_order_relaxed);

    if (streamed)
        result = chosen->streamState
            ? DecompressStreamedChunk(*chosen, kStreamedChunkSize, nullptr)
            : int(kBlockNoDecompressor);
    else
        result = DecompressBlock(index, *chosen, nullptr);

    if (result == kBlockDecodeError)
    {
        // Kept with its failure, so reads of the block fail without decoding it again.
        {
            Mutex::AutoLock lock(m_CacheMutex);
            chosen->failure = result;
            chosen->bytesHeld = 0;
        }
        // Subtracted, not set to zero, because readers waiting in FindCachedBlockLocked may hold
        // references of their own.
        chosen->refCount.fetch_sub(1, std::memory_order_acq_rel);
        chosen->busy.store(0, std::memory_order_release);
        return nullptr;
    }
    // An incomplete streamed chunk is kept, as its window may still hold usable bytes. A partial
    // whole block has none, so its entry is detached and the next read starts over.
    if (result < 0 || (result == kBlockIncomplete && !streamed))
    {
        {
            Mutex::AutoLock lock(m_CacheMutex);
            ResetCachedBlock(*chosen, CachedBlock::kNoBlock);
        }
        chosen->refCount.fetch_sub(1, std::memory_order_acq_rel);
        chosen->busy.store(0, std::memory_order_release);
        return nullptr;
    }
    // A finished whole block no longer changes and can be shared. A streamed entry stays busy
    // until released, because its window and decoder state move with its reader.
    if (!streamed)
        chosen->busy.store(0, std::memory_order_release);
    return chosen;
}

// The caller holds m_CacheMutex, which guards m_UseCounter, and has claimed the entry. If no
// stream state can be made, LoadCachedBlock reports kBlockNoDecompressor.
void ArchiveStorageReader::ResetCachedBlock(CachedBlock& cached, uint32_t index)
{
    const bool newStreamed = index != CachedBlock::kNoBlock && IsStreamedCompressed(m_Blocks[index]);
    const int newType = index != CachedBlock::kNoBlock ? BlockType(m_Blocks[index]) : -1;
    // Must come before streamType changes, since that names the decompressor able to free the
    // state. A state of the same type is kept and passed to CreateStreamState again below.
    if (cached.streamState && !(newStreamed && newType == cached.streamType))
    {
        if (IDecompressor* decompressor = GetDecompressor(cached.streamType))
            decompressor->DestroyStreamState(cached.streamState);
        cached.streamState = nullptr;
        cached.streamType = -1;
    }
    cached.blockIndex = index;
    cached.windowStart = 0;
    cached.bytesHeld = 0;
    cached.failure = 0;
    cached.output.resize_uninitialized(0);
    if (newStreamed)
    {
        IDecompressor* decompressor = GetDecompressor(newType);
        if (decompressor && decompressor->CreateStreamState(&cached.streamState))
            cached.streamType = newType;
    }
    cached.input.resize_uninitialized(0);
    cached.inputPosition = 0;
    cached.inputFetched = 0;
    cached.lastUse = ++m_UseCounter;
}

void ArchiveStorageReader::ReleaseCachedBlock(CachedBlock& cached)
{
    // Read before the reference is dropped: afterwards a non-streamed entry may be reused for
    // another block at once.
    const bool streamed = cached.blockIndex != CachedBlock::kNoBlock &&
        IsStreamedCompressed(m_Blocks[cached.blockIndex]);
    cached.refCount.fetch_sub(1, std::memory_order_acq_rel);
    if (streamed)
        cached.busy.store(0, std::memory_order_release);
}

void ArchiveStorageReader::DestroyCachedBlock(CachedBlock* cached)
{
    if (cached->streamState)
        if (IDecompressor* decompressor = GetDecompressor(cached->streamType))
            decompressor->DestroyStreamState(cached->streamState);
    LUDEX_DELETE(cached, m_Label);
}

// Decodes a whole block into output, or into the entry's own buffer when output is null. Window
// fields are set only on success.
int ArchiveStorageReader::DecompressBlock(uint32_t index, CachedBlock& cached, uint8_t* output)
{
    const StorageBlock& block = m_Blocks[index];
    // Without a decompressor nothing is read: the output has room for the uncompressed size only.
    IDecompressor* decompressor = GetDecompressor(BlockType(block));
    if (!decompressor)
        return kBlockNoDecompressor;
    // Checked before the buffers are sized, so a block reaching past the end of the file allocates
    // nothing. Data at 100, a stored start of 40 and a size of 60 need a file of at least 200
    // bytes.
    if (m_BlockDataOffset + m_StoredStarts[index] + block.compressedSize > m_FileSize)
        return kBlockIncomplete;
    if (!output)
    {
        cached.output.resize_uninitialized(block.uncompressedSize);
        output = cached.output.data();
    }
    uint64_t read = 0;
    // Equal sizes mean the bytes were stored as they are, whatever compression type the flags
    // name, so the other branch reads them straight into the output.
    if (block.compressedSize != block.uncompressedSize)
    {
        // Decoded from the file's mapping where the whole stored range lies in it, else read first.
        const uint8_t* source = MappedStored(m_StoredStarts[index], block.compressedSize);
        if (!source)
        {
            cached.input.resize_uninitialized(block.compressedSize);
            if (!ReadStored(m_StoredStarts[index], block.compressedSize, cached.input.data(), &read))
                return kBlockReadError;
            if (read < block.compressedSize)
                return kBlockIncomplete;
            source = cached.input.data();
        }
        size_t sourceLength = block.compressedSize;
        size_t destinationLength = block.uncompressedSize;
        m_BlockDecodes.fetch_add(1, std::memory_order_relaxed);
        // Output of the wrong length counts as a decode error too, since the offset tables rely on
        // the declared size.
        if (!decompressor->Decompress(source, &sourceLength, output, &destinationLength) ||
            destinationLength != block.uncompressedSize)
            return kBlockDecodeError;
        cached.input.resize_uninitialized(0);
    }
    else
    {
        if (!ReadStored(m_StoredStarts[index], block.compressedSize, output, &read))
            return kBlockReadError;
        if (read < block.compressedSize)
            return kBlockIncomplete;
    }
    cached.windowStart = 0;
    cached.bytesHeld = block.uncompressedSize;
    return kBlockDone;
}

// Replaces the entry's window with the next one, resuming from its decoder state and unread input;
// it can only move forward. bytesHeld may end below the target when the result is not kBlockDone.
int ArchiveStorageReader::DecompressStreamedChunk(CachedBlock& cached, uint32_t chunkSize, uint8_t* output)
{
    const uint32_t index = cached.blockIndex;
    const StorageBlock& block = m_Blocks[index];
    IDecompressor* decompressor = GetDecompressor(cached.streamType);
    if (!decompressor || !cached.streamState)
        return kBlockNoDecompressor;
    cached.windowStart += cached.bytesHeld;
    cached.bytesHeld = 0;
    if (cached.windowStart == 0)
        m_BlockDecodes.fetch_add(1, std::memory_order_relaxed);
    if (cached.windowStart > block.uncompressedSize)
        return kBlockIncomplete;
    // The last window is cut to the block: 2500 bytes in chunks of 1000 give windows of 1000, 1000
    // and 500.
    const uint32_t target = std::min(chunkSize, block.uncompressedSize - cached.windowStart);
    if (!output)
    {
        cached.output.resize_uninitialized(target);
        output = cached.output.data();
    }
    uint32_t produced = 0;
    int result = kBlockDone;
    while (produced < target)
    {
        // Input is refilled only once used up, so leftovers from one window serve the next. With
        // everything fetched the decoder still runs on empty input, as it may hold output back.
        if (cached.inputPosition >= cached.input.size() && cached.inputFetched < block.compressedSize)
        {
            // Never more than the file holds, whatever the block table claims.
            const uint32_t wanted = uint32_t(
                std::min<uint64_t>(std::min(chunkSize, block.compressedSize - cached.inputFetched), m_FileSize));
            const uint64_t storedPosition = m_StoredStarts[index] + cached.inputFetched;
            uint64_t read = 0;
            if (m_BlockDataOffset + storedPosition >= m_FileSize)
            {
                result = kBlockIncomplete;
                break;
            }
            cached.input.resize_uninitialized(wanted);
            if (!ReadStored(storedPosition, wanted, cached.input.data(), &read))
            {
                result = kBlockReadError;
                break;
            }
            cached.input.resize_uninitialized(size_t(read));
            cached.inputPosition = 0;
            cached.inputFetched += uint32_t(read);
        }
        const size_t unread = cached.input.size() - cached.inputPosition;
        // Tells the decoder that no input follows and that this window reaches the end of the
        // block.
        const bool lastChunk = cached.inputFetched == block.compressedSize &&
            cached.windowStart + target == block.uncompressedSize;
        size_t sourceLength = unread;
        size_t destinationLength = target - produced;
        if (!decompressor->DecompressStream(cached.streamState,
                unread ? cached.input.data() + cached.inputPosition : nullptr, &sourceLength, output + produced,
                &destinationLength, lastChunk))
        {
            result = kBlockDecodeError;
            break;
        }
        cached.inputPosition += uint32_t(sourceLength);
        produced += uint32_t(destinationLength);
        // No input taken and no output made means the data ran out early; going on would loop
        // forever.
        if (sourceLength == 0 && destinationLength == 0)
        {
            result = kBlockIncomplete;
            break;
        }
    }
    cached.bytesHeld = produced;
    return result;
}

// ---------------------------------------------------------------------------------------------
// Legacy web directory

void ArchiveStorageReader::SearchLegacyDirectory(uint64_t position, const uint8_t* bytes, uint64_t size)
{
    Mutex::AutoLock lock(m_DirectoryMutex);
    // Another reader may have finished the directory between the check in Read and taking this
    // lock.
    if (m_DirectoryLoaded.load(std::memory_order_acquire))
        return;
    if (position == 0 && !m_LegacyDirectoryBytes)
    {
        MemorySource memory(bytes, size);
        if (ParseLegacyDirectory(memory, m_Nodes))
        {
            // Stored after m_Nodes is filled, so a thread that sees true also sees the nodes.
            m_DirectoryLoaded.store(true, std::memory_order_release);
            return;
        }
        m_LegacyDirectoryBytes = LUDEX_NEW(dynamic_array<uint8_t>, m_Label)(m_Label);
    }
    // Reads starting inside the gathered range are ignored, even if they extend beyond it. With
    // 100 bytes gathered, a read at 80 is dropped and one at 100 is appended.
    if (!m_LegacyDirectoryBytes || position < m_LegacyDirectoryBytes->size())
        return;
    dynamic_array<uint8_t>& gathered = *m_LegacyDirectoryBytes;
    const size_t oldSize = gathered.size();
    gathered.resize_uninitialized(size_t(position + size));
    // Fills any gap with zeros so that positions match the archive: with 100 bytes gathered, 50
    // bytes read at 150 give 200 bytes, of which 100 to 149 are zero.
    std::memset(gathered.data() + oldSize, 0, size_t(position) - oldSize);
    std::memcpy(gathered.data() + position, bytes, size_t(size));
    MemorySource memory(gathered.data(), gathered.size());
    if (ParseLegacyDirectory(memory, m_Nodes))
    {
        m_DirectoryLoaded.store(true, std::memory_order_release);
        LUDEX_DELETE(m_LegacyDirectoryBytes, m_Label);
        m_LegacyDirectoryBytes = nullptr;
    }
}
