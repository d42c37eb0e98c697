// A directory tree of memory files under a root prefix ("mem:" for the file system's own
// instance). Paths after the root are matched without letter case; listings show the letter case
// a node was made with. Copies share their data until either side is opened for writing.
#pragma once

#include <map>
#include <string_view>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFile.h"

class MemoryFileSystem : public FileSystemHandler
{
public:
    // The root with one trailing "/" removed.
    explicit MemoryFileSystem(const char* root);
    ~MemoryFileSystem() override;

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

    bool IsPathOwned(const char* path) override;
    core::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    const char* Name() override { return "Memory"; }
    bool GetParentDirectory(const char* path, core::string& parent) override;
    const char* GetFileName(const char* path) override;
    bool IsDirectory(FileSystemEntry& entry) override;
    bool IsAttribute4Set(FileSystemEntry& entry) override;
    bool IsSymLink(FileSystemEntry&) override { return false; }
    DateTime GetModificationDate(FileSystemEntry& entry) override;
    bool IsLocked(FileSystemEntry& entry) override;
    bool SetAttributes(FileSystemEntry& entry, int32_t mask, int32_t values) override;
    bool CreateFile(FileSystemEntry& entry) override;
    bool CreateDirectory(FileSystemEntry& entry) override;
    bool Delete(FileSystemEntry& entry, bool recursive) override;
    bool DeleteRecursive(FileSystemEntry&) override { return false; }
    bool ResolvePath(FileSystemEntry&, FileSystemEntry&) override { return false; }
    bool Lock(FileSystemEntry& entry, int32_t lockMode) override;
    bool Copy(FileSystemEntry& from, FileSystemEntry& to) override;
    bool Move(FileSystemEntry& from, FileSystemEntry& to) override;
    bool ReservedQueryB(FileSystemEntry&, int32_t) override { return false; }
    bool GetFilePathAndOffset(FileSystemEntry&, core::string&, uint64_t&, uint64_t&) override { return false; }
    bool Enumerate(FileSystemEntry& entry, FileEntryInfoList& listing, bool recursive, uint64_t* total,
        int32_t flags) override;
    bool Touch(FileSystemEntry& entry) override;
    bool Exists(FileSystemEntry& entry) override;

    const core::string& GetRoot() const { return m_Root; }

private:
    enum OpenState : int32_t
    {
        kClosed = 8,
        kOpenForReading = 1,
        kOpenForWriting = 2
    };

    struct Node
    {
        MemoryFileData* data;  // null for a directory
        DateTime modificationDate;
        int32_t openState;
        int32_t attributes;
        bool copyOnWrite;
        core::string name;  // the path as made, when it differs from the key
    };
    typedef std::map<core::string, Node*, std::less<>, stl_allocator<std::pair<const core::string, Node*>, kMemFileId>>
        NodeMap;

    // The path after the root and leading "/", without one trailing "/"; the key is it in lower case.
    core::string RelativePath(const char* path) const;
    std::string_view RelativeView(const char* path) const;
    core::string Key(const char* path) const;
    Node* Find(const char* path);
    Node* FindOrCreate(const char* path, bool directory);
    void RemoveNode(NodeMap::iterator it);
    static const core::string& DisplayName(const NodeMap::value_type& item)
    {
        return item.second->name.empty() ? item.first : item.second->name;
    }

    NodeMap m_Nodes;
    Mutex m_Mutex;
    core::string m_Root;
};
