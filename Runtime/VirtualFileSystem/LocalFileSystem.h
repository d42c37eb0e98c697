// The local file system: the device's own files through POSIX calls.
#pragma once

#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

class LocalFileSystemHandler : public FileSystemHandler
{
public:
    virtual core::string GetApplicationPath() = 0;
    virtual core::string GetApplicationFolder() = 0;
    virtual core::string GetLastErrorDescription() = 0;
};

class LocalFileSystemPosix : public LocalFileSystemHandler
{
public:
    LocalFileSystemPosix();

    bool Open(FileSystemEntry& entry, int32_t mode, int32_t flags) override;
    bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* read) override;
    bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* read) override;
    bool WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t* written) override;
    bool Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t* written) override;
    bool Close(FileSystemEntry& entry) override;
    bool Seek(FileSystemEntry& entry, int64_t offset, int32_t origin) override;
    uint64_t Position(FileSystemEntry& entry) override;
    bool SetLength(FileSystemEntry& entry, uint64_t length) override;
    uint64_t Size(FileSystemEntry& entry) override;

    bool IsPathOwned(const char*) override { return true; }
    core::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override { return path && path[0] == '/'; }
    const char* Name() override { return "Local"; }
    bool IsDirectory(FileSystemEntry& entry) override;
    bool IsSymLink(FileSystemEntry& entry) override;
    DateTime GetModificationDate(FileSystemEntry& entry) override;
    bool IsLocked(FileSystemEntry& entry) override;
    bool SetAttributes(FileSystemEntry&, int32_t, int32_t) override { return true; }
    bool CreateFile(FileSystemEntry& entry) override;
    bool CreateDirectory(FileSystemEntry& entry) override;
    bool Delete(FileSystemEntry& entry, bool recursive) override;
    bool Enumerate(FileSystemEntry& entry, FileEntryInfoList& listing, bool recursive, uint64_t* total, int32_t flags) override;
    bool Exists(FileSystemEntry& entry) override;
    bool IsLocalFileSystem(const char*) override { return true; }

    core::string GetApplicationPath() override;
    core::string GetApplicationFolder() override;
    core::string GetLastErrorDescription() override { return core::string(); }

    // The home folder: "HOME", else the user's password entry; cached on first use.
    const core::string& GetHomeFolder();

private:
    core::string m_HomeFolder;
    bool m_HomeFolderKnown;
};

// The process-wide application path read by the POSIX handler; set by the platform layer.
void SetApplicationPath(const char* path);

// The system error number as a FileSystemError.
int32_t MapSystemError(int error);
