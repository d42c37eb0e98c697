// Reads an archive: one uncompressed data stream cut into stored or compressed blocks, and a
// directory of nodes placed in that stream. Opens every accepted signature and serves byte
// ranges of the stream through a small cache of decompressed blocks shared by the reading threads.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ThreadSharedObject.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

class IDecompressor;

enum ArchiveHeaderFlags : uint32_t
{
    kArchiveCompressionTypeMask = 0x3F,
    kArchiveBlocksAndDirectoryInfoCombined = 0x40,
    kArchiveBlocksInfoAtTheEnd = 0x80,
    kArchiveOldWebPluginCompatibility = 0x100,
};

enum ArchiveBlockFlags : uint16_t
{
    kStorageBlockCompressionTypeMask = 0x3F,
    kStorageBlockStreamed = 0x40,
};

enum ArchiveNodeFlags : uint32_t
{
    kArchiveNodeDirectory = 0x1,
    kArchiveNodeSerializedFile = 0x4,
};

struct ArchiveHeader
{
    core::string signature;
    uint32_t version;
    core::string playerVersion;
    core::string engineRevision;
    uint64_t size;
    uint32_t compressedBlocksInfoSize;
    uint32_t uncompressedBlocksInfoSize;
    uint32_t flags;

    ArchiveHeader();
};

struct StorageBlock
{
    uint32_t uncompressedSize;
    uint32_t compressedSize;
    uint16_t flags;
};

struct ArchiveNode
{
    uint64_t offset;
    uint64_t size;
    uint32_t flags;
    core::string path;
};

// One decompressed block, or the current window of a streamed block.
struct CachedBlock
{
    static const uint32_t kNoBlock = 0xFFFFFFFFu;

    explicit CachedBlock(MemLabelId label) : output(label), input(label) {}

    uint32_t blockIndex = kNoBlock;
    uint32_t windowStart = 0;
    uint32_t bytesHeld = 0;  // bytes of the window in output
    dynamic_array<uint8_t> output;
    std::atomic<int32_t> refCount{0};
    std::atomic<int32_t> busy{0};
    uint32_t lastUse = 0;
    // A decoder error met at windowStart: later reads from there fail without decoding again.
    int32_t failure = 0;
    void* streamState = nullptr;
    int streamType = -1;  // compression type that owns streamState
    dynamic_array<uint8_t> input;
    uint32_t inputPosition = 0;
    uint32_t inputFetched = 0;
};

class ArchiveStorageReader : public ThreadSharedObject
{
public:
    // Size of one window of a streamed block.
    static const uint32_t kStreamedChunkSize = 65536;

    explicit ArchiveStorageReader(MemLabelId label);

    // 0 success, 1 short read, -1 invalid or unusable. On success the file stays acquired once.
    int Initialize(const FileSystemEntry& entry, uint64_t startOffset, bool closeWhenUnused, bool logErrors);
    bool AcquireFile(bool logErrors);
    void ReleaseFile();

    // Copies up to length bytes of the uncompressed stream starting at position.
    bool Read(uint64_t position, uint64_t length, void* buffer, uint64_t* count);

    // For a node stored plainly: the file that really holds its bytes, their offset and size.
    bool GetNodeFileLocation(const ArchiveNode& node, core::string& path, uint64_t& offset, uint64_t& size);

    const ArchiveHeader& GetHeader() const { return m_Header; }
    const dynamic_array<StorageBlock>& GetBlocks() const { return m_Blocks; }
    const dynamic_array<ArchiveNode>& GetNodes() const { return m_Nodes; }
    const Hash128& GetUncompressedDataHash() const { return m_UncompressedDataHash; }
    bool IsDirectoryLoaded() const { return m_DirectoryLoaded.load(std::memory_order_acquire); }
    uint64_t GetBlockDataOffset() const { return m_BlockDataOffset; }
    const FileSystemEntry& GetEntry() const { return m_Entry; }

    const core::string& GetPrefix() const { return m_Prefix; }
    void SetPrefix(const core::string& prefix) { m_Prefix = prefix; }
    const core::string& GetArchiveDirectory() const { return m_ArchiveDirectory; }
    void SetArchiveDirectory(const core::string& directory) { m_ArchiveDirectory = directory; }

    // Diagnostics: blocks loaded into the cache so far, decodings of a compressed block from its
    // start (cached or straight into a caller's buffer), and the cache's entry count.
    uint32_t GetCacheLoadCount() const { return m_CacheLoads.load(std::memory_order_relaxed); }
    uint32_t GetBlockDecodeCount() const { return m_BlockDecodes.load(std::memory_order_relaxed); }
    size_t GetCachedBlockCount();
    int32_t GetOpenCount();
    // The archive file is open and mapped, so blocks decode from the mapping instead of a read.
    bool IsFileMapped();

protected:
    ~ArchiveStorageReader() override;

private:
    class Source;
    class FileSource;
    class MemorySource;

    // Header parsing (ArchiveStorageHeader.cpp): 0, or 1 short read, -1 invalid.
    int ReadHeaders(uint64_t startOffset);
    int ReadLudexFSHeader(FileSource& file, uint64_t start);
    int ReadLudexFSFields(FileSource& file);
    int ReadCompressedBlocksInfo(FileSource& file, int infoType);
    int ReadBlocksInfo(Source& source);
    int ReadBlockTable(Source& source);
    int ReadNodeTable(Source& source);
    int ReadLegacyHeader(FileSource& file, uint64_t start, bool isWeb);
    int ReadLegacyFields(FileSource& file, uint32_t& headerSize, StorageBlock& block);
    static bool ParseLegacyDirectory(Source& source, dynamic_array<ArchiveNode>& nodes);
    int ReadLudexArchiveHeader(FileSource& file, uint64_t start);
    int ReadLudexArchivePartHeader(FileSource& file);
    int ReadBoundaryBlockTable(FileSource& file);
    void BuildOffsetTables();

    IDecompressor* GetDecompressor(int type);
    // Stored bytes at a position relative to the block data; false on a failed read.
    bool ReadStored(uint64_t storedPosition, uint64_t size, void* buffer, uint64_t* read);
    // The same bytes in the mapping of the file, or null when they are not all in one (no mapping,
    // past the file's end, or across the gap of a legacy web stream): those are read instead.
    const uint8_t* MappedStored(uint64_t storedPosition, uint64_t size);
    void MapFileLocked();
    void UnmapFileLocked();
    bool ReadWholeBlock(uint32_t index, uint8_t* buffer, uint64_t* count);
    // Serves a whole-block read from a cache entry holding the block whole: 1 copied, -1 the block
    // is known not to decode, 0 not cached.
    int CopyWholeCachedBlock(uint32_t index, uint8_t* buffer);
    bool ReadPartOfBlock(uint32_t index, uint32_t offset, uint32_t size, uint8_t* buffer, uint64_t* count);
    // A cache entry serving the block at offset, found or loaded; null on failure.
    CachedBlock* AcquireCachedBlock(uint32_t index, uint32_t offset, int& result);
    CachedBlock* FindCachedBlockLocked(uint32_t index, uint32_t offset);
    CachedBlock* ChooseCachedBlockLocked(uint32_t index);
    CachedBlock* LoadCachedBlock(CachedBlock* chosen, uint32_t index, int& result);
    void ResetCachedBlock(CachedBlock& block, uint32_t index);
    void ReleaseCachedBlock(CachedBlock& block);
    void DestroyCachedBlock(CachedBlock* block);
    int DecompressBlock(uint32_t index, CachedBlock& block, uint8_t* output);
    int DecompressStreamedChunk(CachedBlock& block, uint32_t chunkSize, uint8_t* output);
    void SearchLegacyDirectory(uint64_t position, const uint8_t* bytes, uint64_t size);

    MemLabelId m_Label;
    ArchiveHeader m_Header;
    Hash128 m_UncompressedDataHash;
    dynamic_array<StorageBlock> m_Blocks;
    dynamic_array<ArchiveNode> m_Nodes;
    dynamic_array<uint64_t> m_UncompressedStarts;
    dynamic_array<uint64_t> m_StoredStarts;
    // Bytes gathered from the start of a legacy web stream while its directory is looked for.
    dynamic_array<uint8_t>* m_LegacyDirectoryBytes;
    Mutex m_DirectoryMutex;
    std::atomic<bool> m_DirectoryLoaded;
    FileSystemEntry m_Entry;
    FileAccessor m_Accessor;
    bool m_CloseWhenUnused;
    uint64_t m_BlockDataOffset;
    int32_t m_OpenCount;
    Mutex m_FileMutex;
    core::string m_Prefix;
    core::string m_ArchiveDirectory;
    bool m_WebAdjustment;
    uint64_t m_DataAreaStart;
    dynamic_array<CachedBlock*> m_Cache;
    Mutex m_CacheMutex;
    uint32_t m_UseCounter;
    IDecompressor* m_Decompressors[5];
    Mutex m_DecompressorMutex;
    std::atomic<uint32_t> m_CacheLoads;
    std::atomic<uint32_t> m_BlockDecodes;
    bool m_FileIsOpen;
    uint64_t m_FileSize;
    // A read-only mapping of the whole file while it is open, where its handler can map it.
    const uint8_t* m_Mapping;
    uint64_t m_MappingSize;
};
