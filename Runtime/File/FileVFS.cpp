/*
 * Carries out path-based file operations by binding a path to a FileSystemEntry and letting that
 * entry, or a FileAccessor opened on it, do the work. The free functions bind, act and let go
 * within one call. File keeps its own entry and accessor on the heap between Open and Close and
 * tracks the position in m_Position. Without a virtual file system the path helpers fall back to
 * plain text handling or empty results.
 */
#include "Runtime/File/FileVFS.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

core::string PathToAbsolutePath(const char* path)
{
    VirtualFileSystem* vfs = GetVirtualFileSystem();
    if (!vfs)
        return core::string(path ? path : "");
    return vfs->ToAbsolutePath(path);
}

void PathToAbsolutePath(const char* path, core::string& out)
{
    VirtualFileSystem* vfs = GetVirtualFileSystem();
    char absolute[kMaxFileSystemPath];
    // A length below the buffer size means the path fitted on the stack. A missing file system is
    // given the full buffer size as its length, which sends it to the allocating version below
    // along with paths that are too long.
    const size_t length = vfs ? vfs->WriteAbsolutePath(path, absolute, sizeof(absolute)) : sizeof(absolute);
    if (length < sizeof(absolute))
        out.assign(absolute, length);
    else
        out.assign(PathToAbsolutePath(path).view());
}

bool IsAbsoluteFilePath(const char* path)
{
    VirtualFileSystem* vfs = GetVirtualFileSystem();
    return vfs ? vfs->IsAbsolutePath(path) : (path && path[0] == '/');
}

bool IsFileCreated(const char* path)
{
    FileSystemEntry entry;
    entry.SetAbsolute(path);
    return entry.Exists() && !entry.IsDirectory();
}

bool IsDirectoryCreated(const char* path)
{
    FileSystemEntry entry;
    entry.SetAbsolute(path);
    return entry.IsDirectory() && entry.Exists();
}

bool IsFileOrDirectoryCreated(const char* path)
{
    if (!path || !*path)
        return false;
    FileSystemEntry entry;
    entry.SetAbsolute(path);
    return entry.Exists();
}

bool IsFileOrDirectoryInUse(const char* path)
{
    FileSystemEntry entry(path);
    return entry.IsLocked();
}

uint64_t GetFileLength(const char* path)
{
    FileSystemEntry entry;
    entry.SetAbsolute(path);
    return entry.Size();
}

bool SetFileFlags(const char* path, int32_t mask, int32_t flags)
{
    FileSystemEntry entry;
    entry.SetAbsolute(path);
    return entry.SetAttributes(mask, flags);
}

bool CreateDirectory(const char* path)
{
    core::string absolute = PathToAbsolutePath(path);
    FileSystemEntry entry(absolute.c_str());
    // A directory that is already there counts as success, a file of that name as failure.
    if (entry.Exists())
        return entry.IsDirectory();
    if (entry.CreateDirectory())
        return true;
    // Another thread or process may create the directory between the check above and the call, so
    // this error is a success when a directory is there now.
    if (entry.error == kFileSystemErrorAlreadyExists && entry.IsDirectory())
        return true;
    VirtualFileSystem* vfs = GetVirtualFileSystem();
    core::string errorText = vfs ? vfs->GetLastErrorDescription() : core::string();
    ConsolePrintf("CreateDirectory '%s' failed: %s (current dir: %s)\n", absolute.c_str(), errorText.c_str(),
        GetCurrentDirectory().c_str());
    return false;
}

bool CreateDirectoryRecursive(const char* path, bool recursive)
{
    core::string absolute = PathToAbsolutePath(path);
    FileSystemEntry entry(absolute.c_str());
    if (entry.Exists())
        return entry.IsDirectory();
    // Without recursion a missing parent is not created, and a failure is returned without the
    // console message of CreateDirectory.
    if (!recursive)
        return entry.CreateDirectory();
    if (!absolute.empty())
    {
        // Parents are made from the top down. With only /a present, /a/b/c first recurses for
        // /a/b, finds /a, creates /a/b and then creates /a/b/c. The recursion ends at an existing
        // directory or an empty parent.
        core::string parent = RemoveLastPathComponent(absolute.view());
        // The parent of a top-level relative name is the current directory.
        if (!parent.empty() && !IsDirectoryCreated(parent.c_str()) && !CreateDirectoryRecursive(parent.c_str(), true))
            return false;
    }
    return CreateDirectory(absolute.c_str());
}

bool CreateAsFileIfNotExists(const char* path)
{
    FileSystemEntry entry;
    entry.SetAbsolute(path);
    // An existing file is left as it is and counts as success; a directory of that name does not.
    if (entry.Exists())
        return !entry.IsDirectory();
    return entry.CreateFile();
}

bool DeleteFileOrDirectory(const char* path, bool recursive)
{
    FileSystemEntry entry;
    entry.SetAbsolute(path);
    // Deleting something that does not exist returns false.
    if (!entry.Exists())
        return false;
    return entry.Delete(recursive);
}

bool ReadFromFile(const char* path, void* buffer, uint64_t offset, uint64_t size)
{
    FileAccessor accessor;
    if (!accessor.OpenPath(path, kReadPermission, 0))
        return false;
    uint64_t read = 0;
    bool ok = accessor.ReadAt(offset, size, buffer, &read);
    accessor.Close();
    return ok;
}

bool ReadFileToArray(dynamic_array<uint8_t>& array, const char* path)
{
    FileSystemEntry entry;
    entry.SetAbsolute(path);
    // The size is taken once, before opening, and exactly that many bytes are wanted. A size of 0
    // skips the loop and succeeds with an empty array.
    uint64_t size = entry.Size();
    FileAccessor accessor;
    if (!accessor.Open(entry, kReadPermission, 0))
        return false;
    if (array.capacity() < size)
        array.reserve(size_t(size));
    array.resize_uninitialized(size_t(size));
    bool ok = true;
    uint64_t total = 0;
    while (total < size)
    {
        uint64_t read = 0;
        // A read may deliver less than asked, hence the loop. Zero bytes before the total is
        // reached means the file ended early; without this check the loop would never finish.
        if (!accessor.Read(size - total, array.data() + total, &read) || read == 0)
        {
            ok = false;
            break;
        }
        total += read;
    }
    accessor.Close();
    if (!ok)
    {
        // A partly filled array is never handed back. When the open fails, by contrast, the array
        // keeps its old contents.
        array.clear_dealloc();
        return false;
    }
    return true;
}

namespace
{
    // The path without the prefix and the slashes after it; a path without the prefix stays whole.
    core::string MakeRelative(const char* path, const core::string& prefix)
    {
        // For example /data/a/b.txt with the prefix /data/a gives b.txt.
        if (prefix.empty() || std::strncmp(path, prefix.c_str(), prefix.size()) != 0)
            return core::string(path);
        const char* rest = path + prefix.size();
        while (*rest == '/')
            ++rest;
        return core::string(rest);
    }
}

bool GetFolderContentsAtPath(const char* path, FolderContents& result, int naming, const char* base)
{
    core::string absolute = PathToAbsolutePath(path);
    VirtualFileSystem* vfs = GetVirtualFileSystem();
    if (!vfs)
        return false;
    FileEntryInfoList listing(kMemTempAlloc);
    vfs->Enumerate(absolute.c_str(), listing, false, 0);
    // Full paths use an empty prefix, which MakeRelative leaves whole.
    core::string prefix = naming == kNameRelativeToCurrentDirectory ? GetCurrentDirectory()
        : naming == kNameRelativeToBase
        ? core::string(base ? base : "")
        : core::string();
    // Names are added to what result already holds; being a set, it sorts them and keeps a
    // repeated name once.
    for (const FileEntryInfo& info : listing)
        result.insert(naming == kNameFullPath ? core::string(info.path) : MakeRelative(info.path, prefix));
    return true;
}

core::string GetApplicationPath()
{
    VirtualFileSystem* vfs = GetVirtualFileSystem();
    return vfs ? vfs->GetApplicationPath() : core::string();
}

core::string GetApplicationFolder()
{
    VirtualFileSystem* vfs = GetVirtualFileSystem();
    return vfs ? vfs->GetApplicationFolder() : core::string();
}

File::File() : m_Entry(nullptr), m_Accessor(nullptr), m_Position(0) {}

File::~File()
{
    Close();
}

bool File::Open(const char* path, int32_t mode, int32_t flags)
{
    FileSystemEntry entry;
    entry.SetAbsolute(path);
    return Open(entry, mode, flags);
}

bool File::Open(const FileSystemEntry& entry, int32_t mode, int32_t flags)
{
    // Reopening releases the previous file first. The entry is then copied, so the caller's own
    // may go away after the call.
    Close();
    m_Position = 0;
    m_Entry = LUDEX_NEW(FileSystemEntry, kMemResource)(entry);
    m_Accessor = LUDEX_NEW(FileAccessor, kMemResource)();
    // With the retry flag the sleep comes before attempts two to five, so a file that never opens
    // costs 4 x 0.2 = 0.8 seconds of sleeping. Without it there is one attempt and no sleep.
    const int attempts = (flags & kFileFlagRetryOpen) ? 5 : 1;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        if (attempt > 0)
            Thread::Sleep(0.2);
        if (m_Accessor->Open(*m_Entry, mode, flags))
            return true;
        m_Accessor->Close();
    }
    // Frees the entry and the accessor, so IsValid is false after a failed open.
    Close();
    return false;
}

uint64_t File::Read(uint64_t position, void* buffer, uint64_t size)
{
    m_Position = position;
    if (!m_Accessor)
        return 0;
    uint64_t total = 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    // Repeats short reads until size is reached or nothing more comes. Asking for 100 bytes at 950
    // in a file of 1000 returns 50 and leaves m_Position at 1000.
    while (total < size)
    {
        uint64_t read = 0;
        if (!m_Accessor->ReadAt(m_Position, size - total, out + total, &read) || read == 0)
            break;
        m_Position += read;
        total += read;
    }
    return total;
}

uint64_t File::Read(void* buffer, uint64_t size)
{
    if (!m_Accessor)
        return 0;
    uint64_t read = 0;
    // One call only, unlike the overload with a position, so the count can be below size before
    // the end of the file.
    m_Accessor->Read(size, buffer, &read);
    m_Position += read;
    return read;
}

uint64_t File::Write(const void* data, uint64_t size)
{
    if (!m_Accessor)
        return 0;
    uint64_t written = 0;
    m_Accessor->Write(size, data, &written);
    m_Position += written;
    return written;
}

bool File::Seek(int64_t offset, int32_t origin)
{
    if (!m_Accessor || !m_Accessor->Seek(offset, origin))
        return false;
    // Asked back from the accessor, since the new position depends on the origin. A failed seek
    // leaves m_Position unchanged.
    m_Position = m_Accessor->Position();
    return true;
}

uint64_t File::GetFileLength()
{
    return m_Accessor ? m_Accessor->Size() : 0;
}

bool File::Close()
{
    bool ok = true;
    // The message needs the entry's path, so the entry is deleted only afterwards. Both objects
    // are freed even when closing fails, and the null pointers make a second Close harmless and
    // true.
    if (m_Accessor && !m_Accessor->Close())
    {
        LUDEX_LOG_AT(kLogModeError, "Runtime/Utilities/FileVFS", __LINE__, "Closing file %s",
            m_Entry ? m_Entry->Path() : "");
        ok = false;
    }
    if (m_Entry)
        LUDEX_DELETE(m_Entry, kMemResource);
    if (m_Accessor)
        LUDEX_DELETE(m_Accessor, kMemResource);
    m_Entry = nullptr;
    m_Accessor = nullptr;
    return ok;
}
