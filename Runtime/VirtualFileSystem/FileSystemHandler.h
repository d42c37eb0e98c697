// The handler interface of the virtual file system: a FileSystemEntry binds a path to the handler
// that owns it, and a FileAccessor opens, reads, writes and closes through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Runtime/Allocator/MemoryLabels.h"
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
    kWritePermission = 1,      // create or truncate
    kReadWritePermission = 2,  // created when it cannot be opened
    kAppendPermission = 3,     // create, position at the end
};

enum FileSeekOrigin : int32_t
{
    kFileSeekBegin = 1,
    kFileSeekCurrent = 2,
    kFileSeekEnd = 3,
};

enum FileLockMode : int32_t
{
    kFileLockShared = 1,
    kFileLockExclusive = 2,
    kFileLockRelease = 8,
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

// Attribute values of SetAttributes. Values 1 and 8 exclude a file from device backup.
enum FileAttributeFlags : int32_t
{
    kFileAttributeExcludeFromBackup = 1,
    kFileAttribute2 = 2,
    kFileAttribute4 = 4,
    kFileAttributeExcludeFromBackupForced = 8,
};

const size_t kMaxFileSystemPath = 1040;

class FileSystemHandler;
class FileAccessorHandler;
class FileAccessor;

struct FileEntryInfo
{
    char path[kMaxFileSystemPath];  // cut to 1039 bytes; see isPathCut
    DateTime modificationDate;
    bool isDirectory;
    bool isSymLink;
    bool isHidden;
    // The full path did not fit: the path above is for display only and names another file.
    bool isPathCut;
};

typedef dynamic_array<FileEntryInfo> FileEntryInfoList;

struct FileSystemReservedInfo
{
    int32_t a;
    int32_t b;
    uint64_t c;
    bool IsZero() const { return a == 0 && b == 0 && c == 0; }
};

// The part of a path after its last "/", else after its last backslash, else the whole path.
const char* FileNameOfPath(const char* path);
// Copies text with its terminator into buffer when it fits (shorter than capacity); returns the
// length of text either way, so a result of capacity or more means nothing was written.
size_t WritePathText(std::string_view text, char* buffer, size_t capacity);

// A path bound to the handler that owns it. A path too long to store binds to no handler (error
// 14), so every operation on it fails instead of acting on a cut path.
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
    // Set with the path made absolute by the virtual file system, without a heap string.
    void SetAbsolute(const char* path);
    const char* Path() const { return path; }

    bool Exists() const;
    bool IsDirectory() const;
    bool DirectoryExists() const { return IsDirectory() && Exists(); }
    bool CreateFile();
    bool CreateDirectory();
    bool Delete(bool recursive);
    bool SetAttributes(int32_t mask, int32_t values);
    bool IsLocked();
    bool GetFilePathAndOffset(core::string& filePath, uint64_t& offset, uint64_t& size);
    uint64_t Size();
    // Takes or releases an advisory lock. On success out (when given) takes over the open
    // descriptor that holds the lock; closing out releases it.
    bool Lock(int32_t lockMode, FileAccessor* out = nullptr);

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
    virtual bool WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data,
        uint64_t* written) = 0;
    virtual bool Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t* written) = 0;
    virtual bool Close(FileSystemEntry& entry) = 0;
    virtual bool Seek(FileSystemEntry& entry, int64_t offset, int32_t origin) = 0;
    virtual uint64_t Position(FileSystemEntry& entry) = 0;
    virtual bool SetLength(FileSystemEntry& entry, uint64_t length) = 0;
    virtual uint64_t Size(FileSystemEntry& entry) = 0;
    // A read-only view of the open file's first size bytes, or null where the handler has none or
    // the file holds fewer bytes (the caller reads instead). It outlives the file's close and is
    // undone by UnmapReadOnly with the same size.
    virtual const void* MapReadOnly(FileSystemEntry&, uint64_t) { return nullptr; }
    virtual void UnmapReadOnly(const void*, uint64_t) {}
};

// Path, directory and attribute operations. Defaults answer "not supported" (error 15) where a
// handler has nothing to say.
class FileSystemHandler : public FileAccessorHandler
{
public:
    virtual bool IsPathOwned(const char* path) = 0;
    virtual core::string ToAbsolutePath(const char* path) = 0;
    virtual bool IsAbsolutePath(const char* path) = 0;
    virtual void InitEntry(FileSystemEntry& entry)
    {
        entry.owner = this;
        entry.accessor = this;
    }
    virtual void ReleaseEntry(FileSystemEntry&) {}
    virtual const char* Name() = 0;
    virtual bool GetParentDirectory(const char*, core::string&) { return false; }
    virtual const char* GetFileName(const char*) { return nullptr; }
    virtual bool IsDirectory(FileSystemEntry& entry) = 0;
    virtual bool IsAttribute4Set(FileSystemEntry& entry) { return NotSupported(entry); }
    virtual bool IsSymLink(FileSystemEntry& entry) { return NotSupported(entry); }
    virtual bool IsReadOnly(FileSystemEntry& entry) { return NotSupported(entry); }
    virtual DateTime GetModificationDate(FileSystemEntry& entry)
    {
        NotSupported(entry);
        return DateTime();
    }
    // Another holder has the file locked or open for writing.
    virtual bool IsLocked(FileSystemEntry& entry) { return NotSupported(entry); }
    virtual bool ReservedQueryA(FileSystemEntry&, int32_t) { return false; }
    // The bits of mask take the values of values.
    virtual bool SetAttributes(FileSystemEntry&, int32_t, int32_t) { return false; }
    virtual bool CreateFile(FileSystemEntry&) { return false; }
    virtual bool CreateDirectory(FileSystemEntry& entry) = 0;
    virtual bool Delete(FileSystemEntry& entry, bool recursive) = 0;
    virtual bool DeleteRecursive(FileSystemEntry& entry)
    {
        Delete(entry, true);
        return true;
    }
    virtual bool ResolvePath(FileSystemEntry& entry, FileSystemEntry&) { return NotSupported(entry); }
    virtual bool Lock(FileSystemEntry& entry, int32_t lockMode) = 0;
    virtual bool SetReadOnly(FileSystemEntry& entry, bool) { return NotSupported(entry); }
    virtual bool Copy(FileSystemEntry& from, FileSystemEntry&) { return NotSupported(from); }
    virtual bool Move(FileSystemEntry& from, FileSystemEntry&) { return NotSupported(from); }
    virtual FileSystemReservedInfo ReservedInfo(FileSystemEntry&) { return FileSystemReservedInfo(); }
    virtual bool ReservedQueryB(FileSystemEntry& entry, int32_t) { return NotSupported(entry); }
    // The real file and byte range that hold the entry's bytes.
    virtual bool GetFilePathAndOffset(FileSystemEntry& entry, core::string&, uint64_t&, uint64_t&)
    {
        return NotSupported(entry);
    }
    // Appends the entries of a directory; a listing never clears what it held before.
    virtual bool Enumerate(FileSystemEntry& entry, FileEntryInfoList& listing, bool recursive, uint64_t* total,
        int32_t flags) = 0;
    virtual bool Touch(FileSystemEntry& entry) { return NotSupported(entry); }
    virtual bool SetModificationDate(FileSystemEntry& entry, DateTime) { return NotSupported(entry); }
    virtual bool Exists(FileSystemEntry& entry) = 0;
    virtual bool ReservedOperationC(FileSystemEntry& entry) { return NotSupported(entry); }
    // True only for the local handler.
    virtual bool IsLocalFileSystem(const char*) { return false; }
    virtual core::string ReservedStringA() { return core::string(); }
    virtual core::string ReservedStringB() { return core::string(); }

protected:
    static bool NotSupported(FileSystemEntry& entry)
    {
        entry.error = kFileSystemErrorNotSupported;
        return false;
    }
};

// One open in-memory or in-archive file.
class IFile
{
public:
    IFile() = default;
    IFile(const IFile&) = delete;
    IFile& operator=(const IFile&) = delete;
    virtual ~IFile() = default;

    virtual bool IsOpen() = 0;
    virtual bool Close() = 0;
    virtual bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* read) = 0;
    virtual bool Read(uint64_t size, void* buffer, uint64_t* read) = 0;
    virtual bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* written) = 0;
    virtual bool Write(uint64_t size, const void* data, uint64_t* written) = 0;
    virtual bool Seek(int64_t offset, int32_t origin) = 0;
    virtual uint64_t Position() = 0;
    virtual bool SetLength(uint64_t length) = 0;
    virtual uint64_t Size() = 0;
    virtual bool Flush() { return true; }
};

// Presents one open IFile as an accessor. Closing through it deletes the adapter (and the file
// when it owns it).
class IFileAdapter : public FileAccessorHandler
{
public:
    IFileAdapter(IFile* file, MemLabelId label, bool ownsFile) : m_File(file), m_Label(label), m_OwnsFile(ownsFile) {}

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

private:
    IFile* m_File;
    MemLabelId m_Label;
    bool m_OwnsFile;
};

// An entry with an empty path and no owner whose accessor is an adapter over the file.
FileSystemEntry CreateFileSystemEntryFromIFile(MemLabelId label, IFile* file, bool ownsFile);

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
    // See FileAccessorHandler::MapReadOnly; null when not open.
    const void* MapReadOnly(uint64_t size);
    void UnmapReadOnly(const void* view, uint64_t size);
    // True when never opened; isOpen is not cleared.
    bool Close();

    FileSystemEntry& GetEntry() { return m_Entry; }
    bool IsOpen() const { return m_IsOpen; }

private:
    friend class FileSystemEntry;
    FileSystemEntry m_Entry;
    bool m_IsOpen;
};
