/*
 * Serves data assets from the application bundle by reading a whole asset into memory when it is
 * opened. Open strips the prefix from the path, checks the remaining name, loads the bytes and
 * hangs a record on the entry; reads, seeks and size queries then work on that record without
 * touching the disk. Close frees the record, so each successful Open needs one Close. Size on an
 * unopened entry, and Exists, look at the file's status instead of loading it.
 */
#include "PlatformDependent/iPhonePlayer/AssetCatalogFileSystem.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/Output.h"
#include "PlatformDependent/iPhoneFiles/ApplicationFolders.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/RegularFile.h"

namespace
{
    // Data assets larger than this are refused rather than read into memory.
    const size_t kMaxDataAssetBytes = size_t(1) << 31;

    // One open asset, owned by its entry from Open to Close. The length equals data.size(), and
    // position is where the next Read starts.
    struct AssetCatalogFile
    {
        std::string data;
        uint64_t length = 0;
        uint64_t position = 0;
    };

    // Every part between slashes is a plain name: nothing climbs out of the data-asset folder.
    bool IsSafeAssetName(std::string_view name)
    {
        if (name.empty())
            return false;
        size_t start = 0;
        // The "<=" gives a trailing slash one more round: "a/" yields "a" and then an empty part,
        // which is refused. "a/b" yields two plain parts and passes.
        while (start <= name.size())
        {
            size_t end = name.find('/', start);
            if (end == std::string_view::npos)
                end = name.size();
            const std::string_view part = name.substr(start, end - start);
            // A zero byte is refused because the path is later passed as a C string, which would
            // end there and name another file.
            if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos)
                return false;
            start = end + 1;
        }
        return true;
    }

    int OpenDataAsset(std::string_view name, struct stat& info)
    {
        if (!plat::Bundle::HasDataAssetClass())
        {
            // Without the platform's data-asset class every asset is missing.
            plat::Printf("Asset catalog file system is available since iOS9 (path: \"%.*s\")", int(name.size()),
                name.data());
            return -1;
        }
        if (!IsSafeAssetName(name))
            return -1;
        std::string path(GetBundlePath());
        path.append("/DataAssets/").append(name);
        RegularFileStatus status;
        return OpenRegularFile(path.c_str(), info, status);
    }

    // Gives 0 for a missing asset and for an empty one alike, which is why Exists reports an empty
    // asset as absent, in line with LoadDataAsset.
    uint64_t DataAssetLength(std::string_view name)
    {
        struct stat info;
        const int fd = OpenDataAsset(name, info);
        if (fd < 0)
            return 0;
        ::close(fd);
        return uint64_t(info.st_size);
    }

    AssetCatalogFile* OpenRecord(FileSystemEntry& entry)
    {
        return static_cast<AssetCatalogFile*>(entry.file);
    }
}

bool LoadDataAsset(std::string_view name, std::string& data)
{
    data.clear();
    struct stat info;
    const int fd = OpenDataAsset(name, info);
    if (fd < 0)
        return false;
    bool tooLarge = false;
    const bool read = ReadToEnd(fd, data, kMaxDataAssetBytes, tooLarge);
    ::close(fd);
    if (!read || data.empty())
    {
        // A failed read may have left some bytes behind; the caller gets an empty string with
        // every false.
        data.clear();
        return false;
    }
    return true;
}

bool AssetCatalogFileSystemHandler::HasPrefix(const char* path) const
{
    return path && std::strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
}

std::string_view AssetCatalogFileSystemHandler::AssetName(const char* path) const
{
    std::string_view name(path);
    size_t skip = 0;
    while (skip < name.size() && skip < m_Prefix.size() && name[skip] == m_Prefix[skip])
        ++skip;
    while (skip < name.size() && name[skip] == '/')
        ++skip;
    return name.substr(skip);
}

core::string AssetCatalogFileSystemHandler::ToAbsolutePath(const char* path)
{
    return AppendPathName(m_Prefix.view(), path);
}

bool AssetCatalogFileSystemHandler::Open(FileSystemEntry& entry, int32_t mode, int32_t)
{
    // An entry that already holds a record is refused; opening it again would overwrite the
    // pointer and leak the first record.
    if (mode != kReadPermission || entry.file)
        return false;
    AssetCatalogFile* file = LUDEX_NEW(AssetCatalogFile, kMemFile)();
    if (!LoadDataAsset(AssetName(entry.path), file->data))
    {
        LUDEX_DELETE(file, kMemFile);
        return false;
    }
    file->length = file->data.size();
    // The entry receives the record only after loading succeeded, so a failed Open leaves it
    // closed.
    entry.file = file;
    return true;
}

bool AssetCatalogFileSystemHandler::ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer,
    uint64_t* read)
{
    AssetCatalogFile* file = OpenRecord(entry);
    if (!file)
        return false;
    uint64_t count = 0;
    // Comparing first keeps the unsigned subtraction from wrapping. With length 10, position 8 and
    // size 5, 2 bytes are copied.
    if (position < file->length)
    {
        count = std::min(size, file->length - position);
        std::memcpy(buffer, file->data.data() + position, size_t(count));
    }
    if (read)
        *read = count;
    // A positioned read moves the cursor too, so a following Read continues after it.
    file->position = position + count;
    return true;
}

bool AssetCatalogFileSystemHandler::Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* read)
{
    AssetCatalogFile* file = OpenRecord(entry);
    return file && ReadAt(entry, file->position, size, buffer, read);
}

bool AssetCatalogFileSystemHandler::Close(FileSystemEntry& entry)
{
    AssetCatalogFile* file = OpenRecord(entry);
    // Clearing the pointer before the delete makes a second Close return false instead of freeing
    // the record twice.
    entry.file = nullptr;
    entry.error = kFileSystemErrorNone;
    if (!file)
        return false;
    LUDEX_DELETE(file, kMemFile);
    return true;
}

bool AssetCatalogFileSystemHandler::Seek(FileSystemEntry& entry, int64_t offset, int32_t origin)
{
    AssetCatalogFile* file = OpenRecord(entry);
    if (!file)
        return false;
    int64_t target;
    switch (origin)
    {
        case kFileSeekBegin: target = offset; break;
        case kFileSeekCurrent: target = int64_t(file->position) + offset; break;
        // With length 10, an offset of 3 lands on 7; a negative offset would pass the end and
        // fails below.
        case kFileSeekEnd: target = int64_t(file->length) - offset; break;
        default: target = 0; break;
    }
    // The end itself is a valid target, and a read from there gives 0 bytes.
    if (target < 0 || uint64_t(target) > file->length)
        return false;
    file->position = uint64_t(target);
    return true;
}

uint64_t AssetCatalogFileSystemHandler::Position(FileSystemEntry& entry)
{
    const AssetCatalogFile* file = OpenRecord(entry);
    return file ? file->position : 0;
}

uint64_t AssetCatalogFileSystemHandler::Size(FileSystemEntry& entry)
{
    if (const AssetCatalogFile* file = OpenRecord(entry))
        return file->length;
    return DataAssetLength(AssetName(entry.path));
}

bool AssetCatalogFileSystemHandler::Exists(FileSystemEntry& entry)
{
    return DataAssetLength(AssetName(entry.path)) > 0;
}
