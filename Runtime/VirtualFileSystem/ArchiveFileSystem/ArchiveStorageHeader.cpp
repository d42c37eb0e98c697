// The archive reader's header parsing: the signature, each form's header fields, the block table
// (compressed or not) and the directory of nodes.
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/Compression/CompressionTypes.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageSource.h"

namespace
{
    // Node record sizes without the path text.
    const uint64_t kNodeRecordMinimum = 8 + 8 + 4 + 1;
    // One byte for the path's terminator, then a 32-bit offset and a 32-bit size. The record sizes
    // let a table's count be checked against the bytes left before memory is allocated.
    const uint64_t kLegacyNodeRecordMinimum = 1 + 4 + 4;
    const uint64_t kBlockRecordSize = 4 + 4 + 2;
    // No decoder turns a byte into more than this: LZMA tops out near 7,100 bytes, LZ4 at 255.
    const uint64_t kMaxExpansion = 8192;

    uint32_t LegacyNodeFlags(const core::string& path)
    {
        // Legacy directories store no flags, so the file name decides: "level0" and "a.assets"
        // count as serialized files, while "a.png" gets 0. The comparison is case-sensitive and
        // looks only at the text after the last dot.
        const core::string name = GetLastPathComponent(path.view());
        const char* dot = std::strrchr(name.c_str(), '.');
        const std::string_view extension = dot ? std::string_view(dot + 1) : std::string_view();
        if (extension.empty() || extension == "assets" || extension == "sharedAssets")
            return kArchiveNodeSerializedFile;
        return 0;
    }

    // The header length counts the signature as stored ("LudexWeb" version 6 reads as "LudexFS").
    uint64_t LudexFSHeaderLength(const ArchiveHeader& header, uint64_t storedSignatureLength)
    {
        // With texts of 5 and 10 characters, a stored "LudexFS" gives 7 + 15 + 27 = 49 bytes and a
        // stored "LudexWeb" gives 50. With the compatibility flag the result is 15 + 36 = 51
        // whatever the signature.
        const uint64_t versionsLength = header.playerVersion.size() + header.engineRevision.size();
        return (header.flags & kArchiveOldWebPluginCompatibility)
            ? versionsLength + 36
            : storedSignatureLength + versionsLength + 27;
    }
}

int ArchiveStorageReader::ReadHeaders(uint64_t start)
{
    // Each reader called below returns 0 on success and expects the file to stand just after the
    // signature.
    FileSource file(m_Accessor);
    file.position = start;
    core::string signature(m_Label);
    file.ReadText(signature);
    if (signature == "LudexFS")
        return ReadLudexFSHeader(file, start);
    if (signature == "LudexArchive")
        return ReadLudexArchiveHeader(file, start);
    if (signature == "LudexRaw")
        return ReadLegacyHeader(file, start, false);
    if (signature == "LudexWeb")
    {
        // The version is only peeked at to choose the form. The position must go back because both
        // readers read the version again as their first field.
        const uint64_t afterSignature = file.position;
        uint32_t version = 0;
        if (!file.ReadBig(version))
            return kShortRead;
        file.position = afterSignature;
        if (version == 6)
            return ReadLudexFSHeader(file, start);
        return ReadLegacyHeader(file, start, true);
    }
    return kInvalid;
}

// ---------------------------------------------------------------------------------------------
// "LudexFS"

int ArchiveStorageReader::ReadLudexFSHeader(FileSource& file, uint64_t start)
{
    // The position is just past the text's terminator, so one is taken off: 7 for "LudexFS", 8 for
    // "LudexWeb". It must be worked out before the fields are read, since they move the position.
    const uint64_t storedSignatureLength = file.position - start - 1;
    int result = ReadLudexFSFields(file);
    if (result != 0)
        return result;
    const ArchiveHeader& header = m_Header;
    const uint64_t headerLength = LudexFSHeaderLength(header, storedSignatureLength);

    uint64_t infoPosition = start + headerLength;
    if (header.flags & kArchiveBlocksInfoAtTheEnd)
    {
        // Without a total size there is no end to count back from, and a total smaller than the
        // information would make the subtraction wrap.
        if (header.size == 0 || header.size < header.compressedBlocksInfoSize)
            return kShortRead;
        // An archive at 0 with a size of 1000 and 100 bytes of information has that information at
        // 900.
        infoPosition = start + header.size - header.compressedBlocksInfoSize;
    }
    file.position = infoPosition;

    // The low flag bits choose the decoder. Stored information is parsed straight from the file,
    // and anything else is unpacked into memory first.
    const int infoType = header.flags & kArchiveCompressionTypeMask;
    if (infoType == kCompressionNone)
        result = ReadBlocksInfo(file);
    else
        result = ReadCompressedBlocksInfo(file, infoType);
    if (result != 0)
        return result;

    // Block data follows the header, and also the information when that comes first: a 49-byte
    // header and 100 bytes of information give 149, or 49 when the information is at the end.
    m_BlockDataOffset = start + headerLength;
    if (!(header.flags & kArchiveBlocksInfoAtTheEnd))
        m_BlockDataOffset += header.compressedBlocksInfoSize;
    return 0;
}

int ArchiveStorageReader::ReadLudexFSFields(FileSource& file)
{
    ArchiveHeader& header = m_Header;
    // A "LudexWeb" archive of version 6 is recorded under this name too, so the header shows one
    // form for both.
    header.signature = "LudexFS";
    if (!file.ReadBig(header.version))
        return kShortRead;
    if (header.version > 6)
        return kInvalid;
    file.ReadText(header.playerVersion);
    file.ReadText(header.engineRevision);
    if (!file.ReadBig(header.size) || !file.ReadBig(header.compressedBlocksInfoSize) ||
        !file.ReadBig(header.uncompressedBlocksInfoSize) || !file.ReadBig(header.flags))
        return kShortRead;
    // Compressed information may be as large as its unpacked form but not larger.
    if (header.compressedBlocksInfoSize > header.uncompressedBlocksInfoSize)
        return kInvalid;
    return 0;
}

// Decompresses the blocks-and-directory information at the file's position and reads it.
int ArchiveStorageReader::ReadCompressedBlocksInfo(FileSource& file, int infoType)
{
    // An unknown compression type yields no decompressor and makes the header invalid. Once one
    // exists, each way out of this method must destroy it.
    IDecompressor* decompressor = CreateDecompressor(infoType, kMemTempAlloc);
    if (!decompressor)
        return kInvalid;
    const uint64_t compressedSize = m_Header.compressedBlocksInfoSize;
    const uint64_t uncompressedSize = m_Header.uncompressedBlocksInfoSize;
    // A size no stored information could decompress to is refused before anything is allocated,
    // as the decompression of a size it cannot reach: a short read.
    if (uncompressedSize > compressedSize * kMaxExpansion)
    {
        DestroyDecompressor(decompressor, kMemTempAlloc);
        return kShortRead;
    }
    uint8_t* compressed = nullptr;
    uint8_t* uncompressed = nullptr;
    // This stays a short read unless the parser runs and gives its own result, so the failing
    // steps below can all fall through to one clean-up.
    int result = kShortRead;
    // The stored bytes must really be in the file before buffers of the claimed sizes are
    // allocated.
    if (file.Remaining() >= compressedSize)
    {
        compressed = static_cast<uint8_t*>(LUDEX_MALLOC_NULL(kMemTempAlloc, size_t(compressedSize)));
        uncompressed = static_cast<uint8_t*>(LUDEX_MALLOC_NULL(kMemTempAlloc, size_t(uncompressedSize)));
    }
    if (compressed && uncompressed && file.Read(compressed, compressedSize))
    {
        // Both lengths are passed by address and updated by the decompressor. Output shorter than
        // the header promised is refused by the comparison below.
        size_t sourceLength = size_t(compressedSize);
        size_t destinationLength = size_t(uncompressedSize);
        if (decompressor->Decompress(compressed, &sourceLength, uncompressed, &destinationLength) &&
            destinationLength == uncompressedSize)
        {
            // The unpacked bytes go through the same parser as stored information, with reads
            // limited to this buffer. The results are kept in members, so the buffer can be freed
            // afterwards.
            MemorySource memory(uncompressed, uncompressedSize);
            result = ReadBlocksInfo(memory);
        }
    }
    if (compressed)
        LUDEX_FREE(kMemTempAlloc, compressed);
    if (uncompressed)
        LUDEX_FREE(kMemTempAlloc, uncompressed);
    DestroyDecompressor(decompressor, kMemTempAlloc);
    return result;
}

int ArchiveStorageReader::ReadBlocksInfo(Source& source)
{
    // The order is fixed by the format: the hash, then the block table, then the nodes if they are
    // combined with it.
    if (!source.Read(m_UncompressedDataHash.bytes, sizeof(m_UncompressedDataHash.bytes)))
        return kShortRead;
    const int result = ReadBlockTable(source);
    if (result != 0)
        return result;
    // Without the combined flag the list stays empty, and nodes from an earlier read do not
    // linger.
    m_Nodes.clear();
    if (m_Header.flags & kArchiveBlocksAndDirectoryInfoCombined)
    {
        const int nodesResult = ReadNodeTable(source);
        if (nodesResult != 0)
            return nodesResult;
    }
    // Set last with release order, so a thread that sees the flag through an acquire load also
    // sees the finished tables.
    m_DirectoryLoaded.store(true, std::memory_order_release);
    return 0;
}

int ArchiveStorageReader::ReadBlockTable(Source& source)
{
    uint32_t blockCount = 0;
    // The product is taken in 64 bits: a count of 4,294,967,295 asks for about 43 billion bytes
    // and is refused instead of wrapping to a small number.
    if (!source.ReadBig(blockCount) || source.Remaining() < uint64_t(blockCount) * kBlockRecordSize)
        return kShortRead;
    // The entries need no initial values because the loop fills them. A short read can leave the
    // table partly filled, so the error must stop the caller.
    m_Blocks.resize_uninitialized(blockCount);
    for (StorageBlock& block : m_Blocks)
        if (!source.ReadBig(block.uncompressedSize) || !source.ReadBig(block.compressedSize) ||
            !source.ReadBig(block.flags))
            return kShortRead;
    return 0;
}

int ArchiveStorageReader::ReadNodeTable(Source& source)
{
    uint32_t nodeCount = 0;
    // Each record takes at least 21 bytes, so three nodes need 63 bytes or more to be left.
    if (!source.ReadBig(nodeCount) || source.Remaining() < uint64_t(nodeCount) * kNodeRecordMinimum)
        return kShortRead;
    m_Nodes.resize_initialized(nodeCount);
    for (ArchiveNode& node : m_Nodes)
    {
        if (!source.ReadBig(node.offset) || !source.ReadBig(node.size) || !source.ReadBig(node.flags))
            return kShortRead;
        source.ReadText(node.path);
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// "LudexRaw" and "LudexWeb" before version 6

int ArchiveStorageReader::ReadLegacyHeader(FileSource& file, uint64_t start, bool isWeb)
{
    m_Header.signature = isWeb ? "LudexWeb" : "LudexRaw";
    uint32_t headerSize = 0;
    StorageBlock block;
    // The file is read up to the end of the level sizes here. The block's sizes come from that,
    // while its flags depend on the form and are set below.
    const int result = ReadLegacyFields(file, headerSize, block);
    if (result != 0)
        return result;

    // The whole stream is one streamed block.
    block.flags = uint16_t(int(isWeb ? kCompressionLzma : kCompressionNone) | int(kStorageBlockStreamed));
    m_Blocks.clear();
    m_Blocks.push_back(block);
    m_BlockDataOffset = start + headerSize;
    m_DataAreaStart = m_BlockDataOffset;

    if (!isWeb)
    {
        // The directory opens a stored stream.
        file.position = m_BlockDataOffset;
        // A directory that cannot be parsed does not fail the header: the flag is simply not set
        // and the method still returns 0.
        if (ParseLegacyDirectory(file, m_Nodes))
            m_DirectoryLoaded.store(true, std::memory_order_release);
    }
    else if (m_Blocks[0].compressedSize >= 9)
    {
        // The test for 9 leaves at least one byte after the subtraction, so 100 becomes 92 and 8
        // stays as it is. m_WebAdjustment records that the size was changed.
        m_Blocks[0].compressedSize -= 8;
        m_WebAdjustment = true;
    }
    return 0;
}

// The version, texts, header size and level sizes, whose last entry sizes the whole stream.
int ArchiveStorageReader::ReadLegacyFields(FileSource& file, uint32_t& headerSize, StorageBlock& block)
{
    ArchiveHeader& header = m_Header;
    if (!file.ReadBig(header.version))
        return kShortRead;
    file.ReadText(header.playerVersion);
    file.ReadText(header.engineRevision);
    // These 20 bytes exist from version 4 on. Reading an older header with the skip would shift
    // every later field.
    if (header.version >= 4 && !file.Skip(16 + 4))
        return kShortRead;
    uint32_t countA = 0, countB = 0;
    if (!file.Skip(4) || !file.ReadBig(headerSize) || !file.ReadBig(countA) || !file.ReadBig(countB))
        return kShortRead;
    // Each level entry is a pair of 32-bit sizes, hence 8 bytes. The check also bounds the loop
    // below by what the file really holds.
    if (countA > countB || file.Remaining() < uint64_t(countB) * 8)
        return kShortRead;
    uint32_t compressedSize = 0, uncompressedSize = 0;
    // Each pass overwrites the last, so the pairs (10, 30) and (25, 80) leave 25 compressed and 80
    // uncompressed. With no entries both stay 0.
    for (uint32_t i = 0; i < countB; ++i)
        if (!file.ReadBig(compressedSize) || !file.ReadBig(uncompressedSize))
            return kShortRead;
    // Stays 0 before version 2, which has no such field.
    uint32_t totalSize = 0;
    if (header.version >= 2 && !file.ReadBig(totalSize))
        return kShortRead;
    if (header.version >= 3 && !file.Skip(4))
        return kShortRead;

    header.size = totalSize;
    header.flags = 0;
    // This form has no separate block information, so both sizes take the header's own size.
    header.compressedBlocksInfoSize = headerSize;
    header.uncompressedBlocksInfoSize = headerSize;
    block.uncompressedSize = uncompressedSize;
    block.compressedSize = compressedSize;
    return 0;
}

bool ArchiveStorageReader::ParseLegacyDirectory(Source& source, dynamic_array<ArchiveNode>& nodes)
{
    uint32_t count = 0;
    if (!source.ReadBig(count) || source.Remaining() < uint64_t(count) * kLegacyNodeRecordMinimum)
        return false;
    // Nodes are collected in a separate list and swapped in only when all have been read, so a
    // failure leaves the caller's list unchanged.
    dynamic_array<ArchiveNode> parsed(nodes.get_memory_label());
    parsed.resize_initialized(count);
    for (ArchiveNode& node : parsed)
    {
        source.ReadText(node.path);
        uint32_t offset = 0, size = 0;
        if (!source.ReadBig(offset) || !source.ReadBig(size))
            return false;
        node.offset = offset;
        node.size = size;
        // The flags come from the path, so it must have been read by now.
        node.flags = LegacyNodeFlags(node.path);
    }
    nodes.swap(parsed);
    return true;
}

// ---------------------------------------------------------------------------------------------
// "LudexArchive"

int ArchiveStorageReader::ReadLudexArchiveHeader(FileSource& file, uint64_t start)
{
    ArchiveHeader& header = m_Header;
    header.signature = "LudexArchive";
    // This moves the file to the directory, and the reads below rely on it: the data offset, the
    // nodes and the block boundaries follow one another there.
    int result = ReadLudexArchivePartHeader(file);
    if (result != 0)
        return result;
    uint32_t dataOffset = 0;
    if (!file.ReadBig(dataOffset))
        return kShortRead;
    result = ReadNodeTable(file);
    if (result != 0)
        return result;
    result = ReadBoundaryBlockTable(file);
    if (result != 0)
        return result;
    // The flags are set here and not read from the file: nodes and blocks have both been loaded,
    // and no compression type is given for the information.
    header.flags = kArchiveBlocksAndDirectoryInfoCombined;
    header.compressedBlocksInfoSize = dataOffset;
    header.uncompressedBlocksInfoSize = dataOffset;
    m_BlockDataOffset = start + dataOffset;
    // Published after the tables and the data offset are complete, as in ReadBlocksInfo.
    m_DirectoryLoaded.store(true, std::memory_order_release);
    return 0;
}

// The part's version and texts; leaves the file at the directory.
int ArchiveStorageReader::ReadLudexArchivePartHeader(FileSource& file)
{
    ArchiveHeader& header = m_Header;
    uint64_t partPosition = 0;
    if (!file.ReadBig(partPosition))
        return kShortRead;
    // The signature is followed by the part's position, and the version and texts are found there.
    file.position = partPosition;
    if (!file.ReadBig(header.version))
        return kShortRead;
    if (header.version != 5)
        return kInvalid;
    file.ReadText(header.playerVersion);
    file.ReadText(header.engineRevision);
    uint32_t directoryOffset = 0;
    if (!file.Skip(16 + 4 + 4) || !file.ReadBig(directoryOffset))
        return kShortRead;
    // The directory offset counts from the part: a part at 100 with an offset of 60 has its
    // directory at 160.
    file.position = partPosition + directoryOffset;
    return 0;
}

// Blocks as boundaries: the uncompressed starts, then the stored starts with each block's type
// and streamed flag, one more than the block count each.
int ArchiveStorageReader::ReadBoundaryBlockTable(FileSource& file)
{
    uint32_t blockCount = 0;
    if (!file.ReadBig(blockCount))
        return kShortRead;
    m_Blocks.clear();
    // An empty table has no boundaries at all, not even a closing one.
    if (blockCount == 0)
        return 0;
    // Widened before one is added, so the largest 32-bit count does not wrap to 0.
    const uint64_t boundaries = uint64_t(blockCount) + 1;
    // Each boundary takes 8 bytes in the first list and 16 in the second: a 64-bit start, a type
    // and a streamed flag.
    if (file.Remaining() < boundaries * (8 + 16))
        return kShortRead;
    dynamic_array<uint64_t> uncompressed(boundaries, kMemTempAlloc);
    for (uint64_t& value : uncompressed)
        if (!file.ReadBig(value))
            return kShortRead;
    m_Blocks.resize_uninitialized(blockCount);
    uint64_t previous = 0;
    // Uncompressed starts 0, 100, 150 and stored starts 0, 40, 70 give two blocks: 100 bytes
    // stored as 40, and 50 stored as 30.
    for (uint64_t i = 0; i < boundaries; ++i)
    {
        uint64_t boundary = 0;
        uint32_t type = 0, streamed = 0;
        if (!file.ReadBig(boundary) || !file.ReadBig(type) || !file.ReadBig(streamed))
            return kShortRead;
        // The last boundary only closes the last block, so its type and streamed flag are read but
        // not used.
        if (i < blockCount)
        {
            StorageBlock& block = m_Blocks[size_t(i)];
            block.uncompressedSize = uint32_t(uncompressed[size_t(i) + 1] - uncompressed[size_t(i)]);
            block.flags = uint16_t(
                (type & kStorageBlockCompressionTypeMask) | ((streamed & 1) ? kStorageBlockStreamed : 0));
        }
        // A block's stored size is known only once the next boundary has been read, so it is
        // filled in one pass late.
        if (i > 0)
            m_Blocks[size_t(i) - 1].compressedSize = uint32_t(boundary - previous);
        previous = boundary;
    }
    return 0;
}
