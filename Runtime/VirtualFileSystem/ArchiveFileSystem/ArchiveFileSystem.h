// The file-system handler that shows the nodes of mounted archives as read-only files, under a
// mount point and under the folder that holds each archive.
#pragma once

#include <map>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/hash_map.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

// One open node of an archive. Holds a reader reference and one acquisition of its file.
class ArchiveReadFile : public IFile
{
public:
    // The caller must also acquire the reader's archive file, because Close gives back both that
    // and the reference.
    ArchiveReadFile(ArchiveStorageReader* reader, const ArchiveNode* node);
    ~ArchiveReadFile() override;

    bool IsOpen() override { return m_Reader != nullptr; }
    bool Close() override;
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* read) override;
    bool Read(uint64_t size, void* buffer, uint64_t* read) override;
    bool WriteAt(uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(uint64_t, const void*, uint64_t*) override { return false; }
    bool Seek(int64_t offset, int32_t origin) override;
    uint64_t Position() override { return m_Position; }
    bool SetLength(uint64_t) override { return false; }
    uint64_t Size() override { return m_Node->size; }
    // Writes are refused, so there is nothing to flush and the call succeeds.
    bool Flush() override { return true; }

private:
    // Null once the file is closed, which is what IsOpen reports.
    ArchiveStorageReader* m_Reader;
    // Points into the reader's node list, which the reference held above keeps alive.
    const ArchiveNode* m_Node;
    // Where the next Read starts, counted from the beginning of the node. ReadAt moves it as well.
    uint64_t m_Position;
};

// Finds nodes by key and hands out ArchiveReadFile objects through the entry's file pointer. Calls
// that would change the contents return false.
class ArchiveFileSystem : public FileSystemHandler
{
public:
    ArchiveFileSystem(MemLabelId label, const char* mountPoint);
    ~ArchiveFileSystem() override;

    // Mounts the archive; its nodes replace files of earlier mounts with the same key. False when
    // it cannot be read or is already mounted.
    bool MountArchive(const char* archivePath, const char* prefix = nullptr);
    // Returned without a trailing slash, even if one was passed to the constructor.
    const core::string& GetMountPoint() const { return m_MountPoint; }

    bool Open(FileSystemEntry& entry, int32_t mode, int32_t flags) override;
    bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* read) override;
    bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* read) override;
    bool WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data,
        uint64_t* written) override;
    bool Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t* written) override;
    bool Close(FileSystemEntry& entry) override;
    bool Seek(FileSystemEntry& entry, int64_t offset, int32_t origin) override;
    uint64_t Position(FileSystemEntry& entry) override;
    bool SetLength(FileSystemEntry&, uint64_t) override { return false; }
    uint64_t Size(FileSystemEntry& entry) override;

    // Ownership goes by the start of the path alone, so a path can be owned although no such node
    // exists.
    bool IsPathOwned(const char* path) override { return OwnsPath(path); }
    core::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override { return OwnsPath(path); }
    // The handler is both owner and accessor of its entries. Nothing is allocated here, which is
    // why ReleaseEntry has no work to do.
    void InitEntry(FileSystemEntry& entry) override
    {
        entry.owner = this;
        entry.accessor = this;
    }
    void ReleaseEntry(FileSystemEntry&) override {}
    const char* Name() override { return "Archive"; }
    bool GetParentDirectory(const char* path, core::string& parent) override;
    const char* GetFileName(const char* path) override { return path; }
    bool IsDirectory(FileSystemEntry& entry) override;
    bool IsAttribute4Set(FileSystemEntry&) override { return false; }
    bool IsSymLink(FileSystemEntry&) override { return false; }
    // No dates are kept for nodes, so callers get a default DateTime, as they do in listings.
    DateTime GetModificationDate(FileSystemEntry&) override { return DateTime(); }
    bool IsLocked(FileSystemEntry&) override { return false; }
    bool ReservedQueryA(FileSystemEntry&, int32_t) override { return false; }
    bool SetAttributes(FileSystemEntry&, int32_t, int32_t) override { return false; }
    bool CreateFile(FileSystemEntry&) override { return false; }
    bool CreateDirectory(FileSystemEntry&) override { return false; }
    bool Delete(FileSystemEntry&, bool) override { return false; }
    bool DeleteRecursive(FileSystemEntry&) override { return false; }
    bool ResolvePath(FileSystemEntry&, FileSystemEntry&) override { return false; }
    bool Lock(FileSystemEntry&, int32_t) override { return false; }
    bool Copy(FileSystemEntry&, FileSystemEntry&) override { return false; }
    FileSystemReservedInfo ReservedInfo(FileSystemEntry&) override { return FileSystemReservedInfo(); }
    bool ReservedQueryB(FileSystemEntry&, int32_t) override { return false; }
    // False when the path has no node or the reader cannot give a location for it.
    bool GetFilePathAndOffset(FileSystemEntry& entry, core::string& path, uint64_t& offset, uint64_t& size) override;
    bool Enumerate(FileSystemEntry& entry, FileEntryInfoList& listing, bool recursive, uint64_t* total,
        int32_t flags) override;
    bool Touch(FileSystemEntry&) override { return false; }
    bool Exists(FileSystemEntry& entry) override;

private:
    // Both pointers are borrowed: the references held through m_Archives keep the reader and its
    // nodes alive.
    struct FileRef
    {
        ArchiveStorageReader* reader;
        const ArchiveNode* node;
    };
    struct KeyLess
    {
        // Plain byte order keeps keys with the same leading text next to each other, and Enumerate
        // depends on that.
        bool operator()(const core::string& a, const core::string& b) const { return a.view() < b.view(); }
    };
    typedef std::map<core::string, FileRef, KeyLess, stl_allocator<std::pair<const core::string, FileRef>, kMemFileId>>
        FileTable;

    // Takes the mutex itself, unlike the two lookups below.
    bool OwnsPath(const char* path);
    // The file-table key of a path; the caller holds the mutex.
    std::string_view StripPath(const char* path);
    // Null when there is no such key. The result points into the table, where a later mount may
    // overwrite it, so use or copy it before the mutex is released.
    const FileRef* Find(const char* path);
    // Null when the entry is not open. The cast holds only for entries whose file was set by this
    // handler's Open.
    static ArchiveReadFile* OpenFile(FileSystemEntry& entry) { return static_cast<ArchiveReadFile*>(entry.file); }

    MemLabelId m_Label;
    // Fixed once the constructor has run, so it is read without the mutex.
    core::string m_MountPoint;
    // Owns one reference to each reader, released in the destructor. The order of mounting decides
    // whose folder StripPath tries first.
    dynamic_array<ArchiveStorageReader*> m_Archives;
    // Used to refuse a second mount of the same path. It adds no reference of its own.
    core::hash_map<core::string, ArchiveStorageReader*> m_ArchivesByPath;
    // Guards the archive lists and the file table. It must not be held while a reader opens its
    // archive file, since that open can come back here.
    Mutex m_Mutex;
    FileTable m_Files;
};

// The player data handler of the virtual file system: an ArchiveFileSystem mounted at the data
// folder.
FileSystemHandler* CreatePlayerDataArchiveFileSystem(const core::string& dataFolder);
bool MountPlayerDataArchive(FileSystemHandler* handler, const core::string& archivePath);
