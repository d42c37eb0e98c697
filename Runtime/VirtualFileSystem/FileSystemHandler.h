// The handler interface of the virtual file system: a FileSystemEntry binds a path to the handler
// that owns it, and a FileAccessor opens, reads, writes and closes through it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/DateTime.h"
#include "Runtime/Utilities/dynamic_array.h"

enum FileSystemError : int32_t
{
    kFileSystemErrorNone = 0,
    kFileSystemErrorNotFound = 1,
    kFileSystemErrorAlreadyExists = 7,
    kFileSystemErrorAccessDenied = 9,
    kFileSystemErrorCrossDevice = 10,
    kFileSystemErrorFailed = 14,
    kFileSystemErrorNotSupported = 15,
};

enum FilePermission : int32_t
{
    kReadPermission = 0,
    kWritePermission = 1,       // create or truncate
    kReadWritePermission = 2,   // created when it cannot be opened
    kAppendPermission = 3,      // create, position at the end
};

enum FileSeekOrigin : int32_t
{
    kFileSeekBegin = 1,
    kFileSeekCurrent = 2,
    kFileSeekEnd = 3,
};

// Bits of the Enumerate flags; each set bit removes entries from the listing.
enum FileEnumerationFlags : int32_t
{
    kEnumerateSkipHiddenFiles = 2,
    kEnumerateSkipHiddenDirectories = 4,
    kEnumerateSkipFiles = 8,
    kEnumerateSkipDirectories = 16,
    kEnumerateSkipHiddenAndVersionControl = 32,
    kEnumerateSkipTemporaryFiles = 64,
    kEnumerateSizeOnly = 128,
};

const size_t kMaxFileSystemPath = 1040;

class FileSystemHandler;
class FileAccessorHandler;

struct FileEntryInfo
{
    char path[kMaxFileSystemPath];
    DateTime modificationDate;
    bool isDirectory;
    bool isSymLink;
    bool isHidden;
};

typedef dynamic_array<FileEntryInfo> FileEntryInfoList;

// A path bound to the handler that owns it. A path too long to store binds to no handler, so
// every operation on it fails instead of acting on a cut path.
class FileSystemEntry
{
public:
    char path[kMaxFileSystemPath];
    FileSystemHandler* owner;
    FileAccessorHandler* accessor;
    void* file;
    int32_t error;

    FileSystemEntry();
    explicit FileSystemEntry(const char* path);
    FileSystemEntry(const FileSystemEntry& other);
    FileSystemEntry& operator=(const FileSystemEntry& other);
    ~FileSystemEntry();

    void Set(const char* path);
    const char* Path() const { return path; }

    bool Exists() const;
    bool IsDirectory() const;
    bool DirectoryExists() const { return IsDirectory() && Exists(); }
    bool CreateFile();
    bool CreateDirectory();
    bool Delete(bool recursive);
    bool SetAttributes(int32_t mask, int32_t values);
    bool IsLocked();
    uint64_t Size();

private:
    void Release();
};

// The file-handle half of the interface.
class FileAccessorHandler
{
public:
    FileAccessorHandler() = default;
    FileAccessorHandler(const FileAccessorHandler&) = delete;
    FileAccessorHandler& operator=(const FileAccessorHandler&) = delete;
    virtual ~FileAccessorHandler() = default;

    virtual bool Open(FileSystemEntry& entry, int32_t mode, int32_t flags) = 0;
    virtual bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* read) = 0;
    virtual bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* read) = 0;
    virtual bool WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t* written) = 0;
    virtual bool Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t* written) = 0;
    virtual bool Close(FileSystemEntry& entry) = 0;
    virtual bool Seek(FileSystemEntry& entry, int64_t offset, int32_t origin) = 0;
    virtual uint64_t Position(FileSystemEntry& entry) = 0;
    virtual bool SetLength(FileSystemEntry& entry, uint64_t length) = 0;
    virtual uint64_t Size(FileSystemEntry& entry) = 0;
};

// Path, directory and attribute operations.
class FileSystemHandler : public FileAccessorHandler
{
public:
    virtual bool IsPathOwned(const char* path) = 0;
    virtual core::string ToAbsolutePath(const char* path) = 0;
    virtual bool IsAbsolutePath(const char* path) = 0;
    virtual void InitEntry(FileSystemEntry& entry) { entry.owner = this; entry.accessor = this; }
    virtual void ReleaseEntry(FileSystemEntry&) {}
    virtual const char* Name() = 0;
    virtual bool IsDirectory(FileSystemEntry& entry) = 0;
    virtual bool IsSymLink(FileSystemEntry& entry) { return NotSupported(entry); }
    virtual DateTime GetModificationDate(FileSystemEntry& entry) { NotSupported(entry); return DateTime(); }
    // Another holder has the file locked or cannot let it be opened.
    virtual bool IsLocked(FileSystemEntry& entry) { return NotSupported(entry); }
    virtual bool SetAttributes(FileSystemEntry&, int32_t, int32_t) { return false; }
    virtual bool CreateFile(FileSystemEntry&) { return false; }
    virtual bool CreateDirectory(FileSystemEntry& entry) = 0;
    virtual bool Delete(FileSystemEntry& entry, bool recursive) = 0;
    virtual bool Enumerate(FileSystemEntry& entry, FileEntryInfoList& listing, bool recursive, uint64_t* total, int32_t flags) = 0;
    virtual bool Exists(FileSystemEntry& entry) = 0;
    virtual bool IsLocalFileSystem(const char*) { return false; }

protected:
    static bool NotSupported(FileSystemEntry& entry) { entry.error = kFileSystemErrorNotSupported; return false; }
};

// An open file handle: its own copy of the entry.
class FileAccessor
{
public:
    FileAccessor();
    virtual ~FileAccessor();
    FileAccessor(const FileAccessor&) = delete;
    FileAccessor& operator=(const FileAccessor&) = delete;

    // isOpen stays set when the open fails, so Close still reaches the handler.
    bool Open(const FileSystemEntry& entry, int32_t mode, int32_t flags = 0);
    bool OpenPath(const char* path, int32_t mode, int32_t flags = 0);
    bool Read(uint64_t size, void* buffer, uint64_t* read);
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* read);
    bool Write(uint64_t size, const void* data, uint64_t* written);
    bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* written);
    bool Seek(int64_t offset, int32_t origin);
    uint64_t Position();
    uint64_t Size();
    bool Close();

    FileSystemEntry& GetEntry() { return m_Entry; }
    bool IsOpen() const { return m_IsOpen; }

private:
    FileSystemEntry m_Entry;
    bool m_IsOpen;
};
