// Path-based file operations and the File class, all through the virtual file system: a path is
// made absolute, bound to the handler that owns it, and the handler does the work.
#pragma once

#include <cstdint>
#include <set>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/dynamic_array.h"

class FileSystemEntry;
class FileAccessor;

core::string PathToAbsolutePath(const char* path);
// The same into out, keeping out's label: one allocation at most.
void PathToAbsolutePath(const char* path, core::string& out);
bool IsAbsoluteFilePath(const char* path);
bool IsFileCreated(const char* path);
bool IsDirectoryCreated(const char* path);
bool IsFileOrDirectoryCreated(const char* path);
bool IsFileOrDirectoryInUse(const char* path);
uint64_t GetFileLength(const char* path);
bool SetFileFlags(const char* path, int32_t mask, int32_t flags);
bool CreateDirectory(const char* path);
bool CreateDirectoryRecursive(const char* path, bool recursive = true);
bool CreateAsFileIfNotExists(const char* path);
bool DeleteFileOrDirectory(const char* path, bool recursive = true);
bool ReadFromFile(const char* path, void* buffer, uint64_t offset, uint64_t size);
bool ReadFileToArray(dynamic_array<uint8_t>& array, const char* path);

typedef std::set<core::string, std::less<core::string>, stl_allocator<core::string, kMemStringId>> FolderContents;
enum FolderContentsNaming
{
    kNameRelativeToCurrentDirectory = 0,
    kNameRelativeToBase = 1,
    kNameFullPath = 2,
};
bool GetFolderContentsAtPath(const char* path, FolderContents& result, int naming = kNameFullPath,
    const char* base = nullptr);

core::string GetApplicationPath();
core::string GetApplicationFolder();

// File::Open flag: retry a failed open, five attempts 0.2 seconds apart.
const int32_t kFileFlagRetryOpen = 2;

class File
{
public:
    File();
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool Open(const char* path, int32_t mode, int32_t flags = 0);
    bool Open(const FileSystemEntry& entry, int32_t mode, int32_t flags = 0);
    // Reads size bytes at the position; returns the count read.
    uint64_t Read(uint64_t position, void* buffer, uint64_t size);
    // Reads at the current position; returns the count read.
    uint64_t Read(void* buffer, uint64_t size);
    // Writes at the current position; returns the count written.
    uint64_t Write(const void* data, uint64_t size);
    bool Seek(int64_t offset, int32_t origin);
    uint64_t GetFileLength();
    uint64_t GetPosition() const { return m_Position; }
    bool IsValid() const { return m_Entry && m_Accessor; }
    // False when the handler's close reported failure.
    bool Close();

private:
    FileSystemEntry* m_Entry;
    FileAccessor* m_Accessor;
    uint64_t m_Position;
};
