// A read-only file system over the application's data assets: "<prefix>/<name>" (any number of
// slashes after the prefix) names the data asset called name. The player mounts one for "res:".
// Data assets are the files under "<bundle>/DataAssets/"; a name that would leave that folder
// ("..", "." or an empty part) names nothing. Per-file state lives in the entry, so reads of
// different entries are independent.
#pragma once

#include <string>

#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

// The bytes of the named data asset; false when there is none or it is empty.
bool LoadDataAsset(std::string_view name, std::string& data);

class AssetCatalogFileSystemHandler : public FileSystemHandler
{
public:
    explicit AssetCatalogFileSystemHandler(const char* prefix) : m_Prefix(prefix) {}

    // Reading only (mode 0); any other mode fails.
    bool Open(FileSystemEntry& entry, int32_t mode, int32_t flags) override;
    // A read at or past the end reads 0 bytes and succeeds; false when the file is not open.
    bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* read) override;
    bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* read) override;
    bool WriteAt(FileSystemEntry&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(FileSystemEntry&, uint64_t, const void*, uint64_t*) override { return false; }
    bool Close(FileSystemEntry& entry) override;
    // Origins 1, 2 and 3 (the end counts back by the offset); any other origin goes to the start.
    // A target outside the data fails and keeps the position.
    bool Seek(FileSystemEntry& entry, int64_t offset, int32_t origin) override;
    uint64_t Position(FileSystemEntry& entry) override;
    bool SetLength(FileSystemEntry&, uint64_t) override { return false; }
    // Of the open file, else of the named data asset (0 when there is none).
    uint64_t Size(FileSystemEntry& entry) override;

    bool IsPathOwned(const char* path) override { return HasPrefix(path); }
    core::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override { return HasPrefix(path); }
    const char* Name() override { return "AssetCatalog"; }
    bool IsDirectory(FileSystemEntry&) override { return false; }
    bool CreateDirectory(FileSystemEntry&) override { return false; }
    bool Delete(FileSystemEntry&, bool) override { return false; }
    bool Lock(FileSystemEntry&, int32_t) override { return true; }
    bool Enumerate(FileSystemEntry&, FileEntryInfoList&, bool, uint64_t*, int32_t) override { return false; }
    bool Exists(FileSystemEntry& entry) override;

    // The name of the data asset that the path names: after the prefix and every "/" that follows.
    std::string_view AssetName(const char* path) const;

private:
    bool HasPrefix(const char* path) const;

    core::string m_Prefix;
};
