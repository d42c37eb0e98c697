// Writes archives in every form the archive reader accepts, for tests and content: the files are
// laid out as one uncompressed stream, cut into blocks that are stored, LZ4 or LZMA compressed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class ArchiveForm
{
    kLudexFS,       // versions 0 to 6
    kLudexWebV6,    // "LudexWeb" read as "LudexFS"
    kLudexWeb,      // legacy: one LZMA stream holding the directory and the files
    kLudexRaw,      // legacy: one stored stream holding the directory and the files
    kLudexArchive,  // version 5, boundary tables
};

struct ArchiveWriterFile
{
    std::string path;
    std::string data;
    uint32_t flags = 0;
};

struct ArchiveWriterOptions
{
    ArchiveForm form = ArchiveForm::kLudexFS;
    uint32_t version = 6;  // ignored by "LudexWeb" version 6 and "LudexArchive"
    std::string playerVersion = "5.x.x";
    std::string engineRevision = "2019.2.18f1";
    uint32_t blockSize = 128 * 1024;
    // Compression type of block i is blockTypes[i % size] (0 stored, 1 LZMA, 2 and 3 LZ4, others
    // written as stored bytes under that type number).
    std::vector<int> blockTypes = {0};
    // LZMA blocks are marked streamed.
    bool streamLzma = false;
    bool lz4HighCompression = true;
    // "LudexFS": the compression type of the blocks-and-directory information, and header flags
    // 0x80 (information at the end) and 0x100 (old header length rule).
    int infoCompression = 0;
    bool infoAtEnd = false;
    bool oldHeaderLength = false;
    bool withDirectory = true;  // flag 0x40
};

// Appends the archive to output. False when a block cannot be compressed.
bool WriteArchive(const std::vector<ArchiveWriterFile>& files, const ArchiveWriterOptions& options,
    std::vector<uint8_t>& output);
bool WriteArchiveFile(const std::string& path, const std::vector<ArchiveWriterFile>& files,
    const ArchiveWriterOptions& options);

// The uncompressed stream the archive holds: the files back to back, after the legacy directory
// for the legacy forms. Node offsets index this stream.
std::string ArchiveUncompressedStream(const std::vector<ArchiveWriterFile>& files, const ArchiveWriterOptions& options);
