#include "Runtime/VirtualFileSystem/LocalFileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

namespace
{
    char s_ApplicationPath[kMaxFileSystemPath];

    template<typename F>
    auto RetryOnInterrupt(F call)
    {
        decltype(call()) result;
        do
            result = call();
        while (result == -1 && errno == EINTR);
        return result;
    }

    int* Holder(FileSystemEntry& entry) { return static_cast<int*>(entry.file); }

    int Descriptor(FileSystemEntry& entry)
    {
        int* holder = Holder(entry);
        return holder ? *holder : -1;
    }
}

int32_t MapSystemError(int error)
{
    switch (error)
    {
        case 0: return kFileSystemErrorNone;
        case EPERM: return kFileSystemErrorAccessDenied;
        case ENOENT: return kFileSystemErrorNotFound;
        case EACCES: return kFileSystemErrorAccessDenied;
        case EEXIST: return kFileSystemErrorAlreadyExists;
        case EXDEV: return kFileSystemErrorCrossDevice;
        default: return kFileSystemErrorFailed;
    }
}

void SetApplicationPath(const char* path)
{
    CopyStringTruncated(s_ApplicationPath, path ? path : "", sizeof(s_ApplicationPath), path ? std::strlen(path) : 0);
}

LocalFileSystemPosix::LocalFileSystemPosix() : m_HomeFolder(kMemString), m_HomeFolderKnown(false) {}

bool LocalFileSystemPosix::Open(FileSystemEntry& entry, int32_t mode, int32_t)
{
    int oflags;
    switch (mode)
    {
        case kWritePermission: oflags = O_WRONLY | O_CREAT | O_TRUNC; break;
        case kReadWritePermission: oflags = O_RDWR; break;
        case kAppendPermission: oflags = O_WRONLY | O_APPEND | O_CREAT; break;
        default: oflags = O_RDONLY; break;
    }
    const char* path = entry.path;
    int fd = RetryOnInterrupt([&] { return open(path, oflags | O_CLOEXEC, 0666); });
    if (fd < 0 && mode == kReadWritePermission)
        fd = RetryOnInterrupt([&] { return open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); });
    int openError = fd < 0 ? errno : 0;
    if (fd >= 0 && mode == kAppendPermission)
        lseek(fd, 0, SEEK_END);
    if (Holder(entry))
        Close(entry);
    int* holder = static_cast<int*>(MallocInternal(sizeof(int), 16, kMemFile, kAllocateOptionNone, "Runtime/VirtualFileSystem/LocalFileSystem", __LINE__));
    *holder = fd;
    entry.file = holder;
    entry.owner = this;
    entry.accessor = this;
    entry.error = MapSystemError(openError);
    return entry.error == kFileSystemErrorNone;
}

bool LocalFileSystemPosix::Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* read)
{
    if (read)
        *read = 0;
    int fd = Descriptor(entry);
    if (fd < 0)
        return false;
    ssize_t n = RetryOnInterrupt([&] { return ::read(fd, buffer, size_t(size)); });
    if (n > 0)
    {
        if (read)
            *read = uint64_t(n);
        return true;
    }
    entry.error = MapSystemError(n < 0 ? errno : 0);
    return false;
}

bool LocalFileSystemPosix::ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* read)
{
    if (!Seek(entry, int64_t(position), kFileSeekBegin))
    {
        if (read)
            *read = 0;
        return false;
    }
    return Read(entry, size, buffer, read);
}

bool LocalFileSystemPosix::Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t* written)
{
    if (written)
        *written = 0;
    int fd = Descriptor(entry);
    if (fd < 0)
        return false;
    ssize_t n = RetryOnInterrupt([&] { return ::write(fd, data, size_t(size)); });
    if (n < 0)
    {
        entry.error = MapSystemError(errno);
        return false;
    }
    if (written)
        *written = uint64_t(n);
    return true;
}

bool LocalFileSystemPosix::WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t* written)
{
    if (!Seek(entry, int64_t(position), kFileSeekBegin))
    {
        if (written)
            *written = 0;
        return false;
    }
    return Write(entry, size, data, written);
}

bool LocalFileSystemPosix::Close(FileSystemEntry& entry)
{
    int* holder = Holder(entry);
    if (!holder)
        return true;
    int fd = *holder;
    LUDEX_FREE(kMemFile, holder);
    entry.file = nullptr;
    if (fd < 0)
        return true;
    // close is not retried: the descriptor is released even when it reports EINTR.
    if (close(fd) != 0)
    {
        entry.error = MapSystemError(errno);
        return false;
    }
    entry.error = kFileSystemErrorNone;
    return true;
}

bool LocalFileSystemPosix::Seek(FileSystemEntry& entry, int64_t offset, int32_t origin)
{
    int fd = Descriptor(entry);
    if (fd < 0)
        return false;
    int whence = origin == kFileSeekEnd ? SEEK_END : origin == kFileSeekCurrent ? SEEK_CUR : SEEK_SET;
    return lseek(fd, off_t(offset), whence) >= 0;
}

uint64_t LocalFileSystemPosix::Position(FileSystemEntry& entry)
{
    int fd = Descriptor(entry);
    if (fd < 0)
        return 0;
    off_t p = lseek(fd, 0, SEEK_CUR);
    return p < 0 ? UINT64_MAX : uint64_t(p);
}

bool LocalFileSystemPosix::SetLength(FileSystemEntry& entry, uint64_t length)
{
    return RetryOnInterrupt([&] { return truncate(entry.path, off_t(length)); }) == 0;
}

uint64_t LocalFileSystemPosix::Size(FileSystemEntry& entry)
{
    struct stat st;
    return stat(entry.path, &st) == 0 ? uint64_t(st.st_size) : 0;
}

const core::string& LocalFileSystemPosix::GetHomeFolder()
{
    if (!m_HomeFolderKnown)
    {
        const char* home = getenv("HOME");
        if (!home)
        {
            struct passwd* pw = getpwuid(getuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        m_HomeFolder = home ? home : "";
        m_HomeFolderKnown = true;
    }
    return m_HomeFolder;
}

core::string LocalFileSystemPosix::ToAbsolutePath(const char* path)
{
    if (!path)
        return core::string();
    if (IsAbsolutePath(path))
        return core::string(path);
    if (path[0] == '~')
        return GetHomeFolder() + (path + 1);
    return AppendPathName(GetCurrentDirectory().view(), path);
}

bool LocalFileSystemPosix::IsDirectory(FileSystemEntry& entry)
{
    struct stat st;
    return stat(entry.path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool LocalFileSystemPosix::IsSymLink(FileSystemEntry& entry)
{
    struct stat st;
    return lstat(entry.path, &st) == 0 && S_ISLNK(st.st_mode);
}

DateTime LocalFileSystemPosix::GetModificationDate(FileSystemEntry& entry)
{
    struct stat st;
    if (stat(entry.path, &st) != 0)
        return DateTime();
    return DateTime::FromUnixSeconds(int64_t(st.st_mtime));
}

bool LocalFileSystemPosix::IsLocked(FileSystemEntry& entry)
{
    if (IsDirectory(entry))
    {
        FileEntryInfoList listing(kMemTempAlloc);
        uint64_t total = 0;
        if (!Enumerate(entry, listing, false, &total, 0))
            return false;
        for (FileEntryInfo& info : listing)
        {
            FileSystemEntry child(info.path);
            if (child.IsLocked())
                return true;
        }
        return false;
    }
    if (!Exists(entry))
        return false;
    FileSystemEntry copy(entry);
    if (!Open(copy, kReadPermission, 0))
    {
        Close(copy);
        return true;
    }
    int fd = Descriptor(copy);
    bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (!locked)
        flock(fd, LOCK_UN | LOCK_NB);
    Close(copy);
    return locked;
}

bool LocalFileSystemPosix::CreateFile(FileSystemEntry& entry)
{
    if (Exists(entry))
        return false;
    FILE* f = std::fopen(entry.path, "w");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

bool LocalFileSystemPosix::CreateDirectory(FileSystemEntry& entry)
{
    int r = RetryOnInterrupt([&] { return mkdir(entry.path, 0755); });
    entry.error = MapSystemError(r == 0 ? 0 : errno);
    return r == 0;
}

bool LocalFileSystemPosix::Delete(FileSystemEntry& entry, bool recursive)
{
    if (!IsDirectory(entry))
        return unlink(entry.path) == 0;
    bool link = IsSymLink(entry);
    if (recursive && !link)
    {
        FileEntryInfoList listing(kMemTempAlloc);
        uint64_t total = 0;
        Enumerate(entry, listing, false, &total, 0);
        for (FileEntryInfo& info : listing)
        {
            FileSystemEntry child(info.path);
            child.Delete(true);
        }
    }
    return (link ? unlink(entry.path) : rmdir(entry.path)) == 0;
}

bool LocalFileSystemPosix::Enumerate(FileSystemEntry& entry, FileEntryInfoList& listing, bool recursive, uint64_t* total, int32_t flags)
{
    DIR* dir = opendir(entry.path);
    if (!dir)
        return false;
    core::string work(entry.path, kMemTempAlloc);
    if (work.empty() || work.back() != '/')
        work.push_back('/');
    const size_t base = work.size();
    bool ok = true;
    while (struct dirent* d = readdir(dir))
    {
        const char* name = d->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        size_t nameLength = std::strlen(name);
        if (nameLength > 1024)
            nameLength = 1024;
        work.resize(base);
        work.append(name, nameLength);

        struct stat st;
        bool statOk = stat(work.c_str(), &st) == 0;
        struct stat lst;
        bool isSymLink = lstat(work.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
        bool isDirectory = statOk && S_ISDIR(st.st_mode);
        bool isHidden = name[0] == '.';

        if (flags != 0)
        {
            int32_t bit = isDirectory ? (isHidden ? kEnumerateSkipHiddenDirectories : kEnumerateSkipDirectories)
                                      : (isHidden ? kEnumerateSkipHiddenFiles : kEnumerateSkipFiles);
            if (flags & bit)
                continue;
        }
        if ((flags & kEnumerateSkipHiddenAndVersionControl) &&
            (isHidden || StrICmp(name, "cvs") == 0 || name[std::strlen(name) - 1] == '~'))
            continue;
        if ((flags & kEnumerateSkipTemporaryFiles) && !isDirectory && EndsWithCaseInsensitive(name, std::strlen(name), ".tmp", 4))
            continue;

        if (flags & kEnumerateSizeOnly)
        {
            if (!isDirectory)
            {
                if (total && statOk)
                    *total += uint64_t(st.st_size);
                continue;
            }
        }
        else
        {
            FileEntryInfo& info = listing.emplace_back();
            CopyStringTruncated(info.path, work.c_str(), sizeof(info.path), work.size());
            info.isDirectory = isDirectory;
            info.isSymLink = isSymLink;
            info.isHidden = isHidden;
            info.modificationDate = statOk ? DateTime::FromUnixSeconds(int64_t(st.st_mtime)) : DateTime();
        }
        if (isDirectory && recursive)
        {
            FileSystemEntry child;
            CopyStringTruncated(child.path, work.c_str(), sizeof(child.path), work.size());
            InitEntry(child);
            if (!Enumerate(child, listing, recursive, total, flags))
            {
                ok = false;
                break;
            }
        }
    }
    closedir(dir);
    return ok;
}

bool LocalFileSystemPosix::Exists(FileSystemEntry& entry)
{
    return access(entry.path, F_OK) == 0;
}

core::string LocalFileSystemPosix::GetApplicationPath()
{
    return core::string(s_ApplicationPath);
}

core::string LocalFileSystemPosix::GetApplicationFolder()
{
    return RemoveLastPathComponent(GetApplicationPath().view());
}
