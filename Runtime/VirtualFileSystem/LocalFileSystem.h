// The local file system: the device's own files through POSIX calls.
#pragma once

#include <mutex>

#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

// Adds the well-known folders and the free-space query to the handler interface.
class LocalFileSystemHandler : public FileSystemHandler
{
public:
    virtual core::string GetApplicationPath() = 0;
    virtual core::string GetApplicationFolder() = 0;
    virtual core::string GetManagedFolder() = 0;
    virtual core::string GetDataFolder() = 0;
    virtual core::string GetApplicationContentsPath() = 0;
    virtual core::string GetCachesFolder() = 0;
    virtual core::string GetLibraryFolder() = 0;
    virtual core::string GetUserConfigFolder() = 0;
    // NOLINTNEXTLINE(bugprone-virtual-near-miss): a slot of the local handler's own, not one of the handler's
    virtual core::string ReservedStringC() { return core::string(); }
    virtual core::string GetLastErrorDescription() = 0;
    virtual bool ReservedFlagD() { return false; }
    virtual bool GetAvailableDiskSpace(const char* path, uint64_t& bytes) = 0;
};

class LocalFileSystemPosix : public LocalFileSystemHandler
{
public:
    LocalFileSystemPosix();

    bool Open(FileSystemEntry& entry, int32_t mode, int32_t flags) override;
    bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* read) override;
    bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* read) override;
    bool WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data,
        uint64_t* written) override;
    bool Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t* written) override;
    bool Close(FileSystemEntry& entry) override;
    bool Seek(FileSystemEntry& entry, int64_t offset, int32_t origin) override;
    uint64_t Position(FileSystemEntry& entry) override;
    bool SetLength(FileSystemEntry& entry, uint64_t length) override;
    uint64_t Size(FileSystemEntry& entry) override;
    // A private read-only mapping of a regular file that holds at least size bytes.
    const void* MapReadOnly(FileSystemEntry& entry, uint64_t size) override;
    void UnmapReadOnly(const void* view, uint64_t size) override;

    bool IsPathOwned(const char*) override { return true; }
    core::string ToAbsolutePath(const char* path) override;
    // ToAbsolutePath written into buffer (see WritePathText), without a heap string for a path
    // joined to the current directory.
    size_t WriteAbsolutePath(const char* path, char* buffer, size_t capacity);
    bool IsAbsolutePath(const char* path) override { return path && path[0] == '/'; }
    const char* Name() override { return "Local"; }
    bool GetParentDirectory(const char* path, core::string& parent) override;
    const char* GetFileName(const char* path) override;
    bool IsDirectory(FileSystemEntry& entry) override;
    bool IsAttribute4Set(FileSystemEntry&) override { return false; }
    bool IsSymLink(FileSystemEntry& entry) override;
    bool IsReadOnly(FileSystemEntry& entry) override;
    DateTime GetModificationDate(FileSystemEntry& entry) override;
    bool IsLocked(FileSystemEntry& entry) override;
    bool SetAttributes(FileSystemEntry&, int32_t, int32_t) override { return true; }
    bool CreateFile(FileSystemEntry& entry) override;
    bool CreateDirectory(FileSystemEntry& entry) override;
    bool Delete(FileSystemEntry& entry, bool recursive) override;
    bool ResolvePath(FileSystemEntry& entry, FileSystemEntry& resolved) override;
    bool Lock(FileSystemEntry& entry, int32_t lockMode) override;
    bool SetReadOnly(FileSystemEntry& entry, bool readOnly) override;
    bool Copy(FileSystemEntry& from, FileSystemEntry& to) override;
    bool Move(FileSystemEntry& from, FileSystemEntry& to) override;
    bool ReservedQueryB(FileSystemEntry& entry, int32_t flags) override;
    bool GetFilePathAndOffset(FileSystemEntry& entry, core::string& filePath, uint64_t& offset,
        uint64_t& size) override;
    bool Enumerate(FileSystemEntry& entry, FileEntryInfoList& listing, bool recursive, uint64_t* total,
        int32_t flags) override;
    bool Touch(FileSystemEntry& entry) override;
    bool SetModificationDate(FileSystemEntry& entry, DateTime date) override;
    bool Exists(FileSystemEntry& entry) override;
    bool IsLocalFileSystem(const char*) override { return true; }

    // The executable's path set by the platform layer, and its folder.
    core::string GetApplicationPath() override;
    core::string GetApplicationFolder() override;
    core::string GetManagedFolder() override;
    core::string GetDataFolder() override;
    core::string GetApplicationContentsPath() override;
    // The library folder joined with "Caches", created when missing.
    core::string GetCachesFolder() override;
    core::string GetLibraryFolder() override;
    // HOME joined with ".config/ludex3d", created (mode 0700) when missing.
    core::string GetUserConfigFolder() override;
    core::string GetLastErrorDescription() override { return core::string(); }
    bool GetAvailableDiskSpace(const char* path, uint64_t& bytes) override;

    // The home folder: "HOME", else the user's password entry; cached on first use.
    const core::string& GetHomeFolder();

private:
    bool EnumeratePath(const char* path, FileEntryInfoList& listing, bool recursive, uint64_t* total, int32_t flags);

    core::string m_HomeFolder;
    std::once_flag m_HomeFolderOnce;
};

// The local handler of the player: the bundle, library and caches folders of the platform, and
// attribute values 1 and 8 mapped to exclusion from device backup.
class LocalFileSystemiPhone : public LocalFileSystemPosix
{
public:
    core::string GetApplicationPath() override;
    core::string GetApplicationFolder() override;
    core::string GetCachesFolder() override;
    core::string GetLibraryFolder() override;
    bool SetAttributes(FileSystemEntry& entry, int32_t mask, int32_t values) override;
};

// The process-wide application path read by the POSIX handler; set by the platform layer.
void SetApplicationPath(const char* path);

// The system error number as a FileSystemError.
int32_t MapSystemError(int error);
