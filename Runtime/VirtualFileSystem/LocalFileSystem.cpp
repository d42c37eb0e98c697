/*
 * Serves file system entries from the device's own files through POSIX calls, and names the
 * folders the application works in. Open hangs a small heap block holding a descriptor on the
 * entry; reading, writing, seeking, mapping and locking fetch the descriptor from there, and Close
 * frees the block. Size, existence, dates and similar questions go to the disk by the entry's
 * path, so they need no open entry. Enumeration and deletion walk directories with paths kept in
 * full, because an entry can hold only a limited length. The data folders are derived step by step
 * from the application path, which SetApplicationPath must store first.
 */
#include "Runtime/VirtualFileSystem/LocalFileSystem.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utime.h>

#include "PlatformDependent/iPhoneFiles/ApplicationFolders.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileVFS.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/RegularFile.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

namespace
{
    // Shared by the whole process and empty until SetApplicationPath runs. No lock guards it, so
    // it has to be set before other threads ask for a folder.
    char s_ApplicationPath[kMaxFileSystemPath];

    // For calls that report failure as -1 with errno set. The call may run several times, so it
    // must be one that can be repeated after EINTR. The result keeps the call's own type, so an
    // ssize_t byte count is not narrowed to int.
    template<typename F>
    auto RetryOnInterrupt(F call)
    {
        decltype(call()) result;
        do
            result = call();
        while (result == -1 && errno == EINTR);
        return result;
    }

    // The entry's file field points to a heap int that holds the descriptor; null means nothing
    // was opened or Close has run.
    int* Holder(FileSystemEntry& entry)
    {
        return static_cast<int*>(entry.file);
    }

    // Gives -1 both for an entry with no holder and for one whose last Open failed, so callers
    // need a single test.
    int Descriptor(FileSystemEntry& entry)
    {
        int* holder = Holder(entry);
        return holder ? *holder : -1;
    }
}

// Errors without a code of their own become kFileSystemErrorFailed; the EINVAL that Open records
// for a file that is not regular ends up there.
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
    // A null path clears the stored one.
    CopyStringTruncated(s_ApplicationPath, path ? path : "", sizeof(s_ApplicationPath), path ? std::strlen(path) : 0);
}

LocalFileSystemPosix::LocalFileSystemPosix() : m_HomeFolder(kMemString) {}

// Binds the entry to this handler whether or not the file opens; success is told by the return
// value and entry.error. A mode that is not listed opens for reading, and the flags argument is
// ignored.
bool LocalFileSystemPosix::Open(FileSystemEntry& entry, int32_t mode, int32_t)
{
    int oflags;
    switch (mode)
    {
        case kWritePermission: oflags = O_WRONLY | O_CREAT | O_TRUNC; break;
        // No O_CREAT here: an existing file is opened with its contents kept, and the second
        // attempt below creates one when this fails.
        case kReadWritePermission: oflags = O_RDWR; break;
        case kAppendPermission: oflags = O_WRONLY | O_APPEND | O_CREAT; break;
        default: oflags = O_RDONLY; break;
    }
    const char* path = entry.path;
    int fd;
    int openError = 0;
    if (oflags == O_RDONLY)
    {
        // What is read comes from outside: a FIFO or device is refused, never waited on.
        struct stat info;
        RegularFileStatus status;
        // errno is consulted only when the status says a system call failed; for a file refused as
        // not regular it would be meaningless.
        do
            fd = OpenRegularFile(path, info, status);
        while (fd < 0 && status == kRegularFileError && errno == EINTR);
        if (fd < 0 && status == kRegularFileNotRegular)
        {
            LUDEX_LOG_ERROR("'%s' is not a regular file; it is not read", path);
            openError = EINVAL;
        }
        else if (fd < 0)
            openError = errno;
    }
    else
    {
        // O_CLOEXEC keeps the descriptor from leaking into programs the process starts. The 0666
        // is narrowed by the process's umask.
        fd = RetryOnInterrupt([&] { return open(path, oflags | O_CLOEXEC, 0666); });
        if (fd < 0 && mode == kReadWritePermission)
            fd = RetryOnInterrupt([&] { return open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); });
        openError = fd < 0 ? errno : 0;
    }
    // O_APPEND already sends each write to the end; the seek makes Position report the end before
    // the first write too.
    if (fd >= 0 && mode == kAppendPermission)
        lseek(fd, 0, SEEK_END);
    // An entry opened again gives up its earlier descriptor here. Close overwrites entry.error and
    // may change errno, which is why the open error was saved above and is stored in the entry
    // only afterwards.
    if (Holder(entry))
        Close(entry);
    // The holder is made even when the open failed and then contains -1, so a failed Open must
    // still be followed by Close, or by another Open, to free it.
    int* holder = static_cast<int*>(MallocInternal(sizeof(int), 16, kMemFile, kAllocateOptionNone,
        "Runtime/VirtualFileSystem/LocalFileSystem", __LINE__));
    *holder = fd;
    entry.file = holder;
    entry.owner = this;
    entry.accessor = this;
    entry.error = MapSystemError(openError);
    return entry.error == kFileSystemErrorNone;
}

// True means at least one byte arrived, possibly fewer than asked. With 100 bytes left and 4096
// requested, the first call returns true with a count of 100, and the next returns false with a
// count of 0 and no error. A caller tells the end from a failure by entry.error.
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
    // The end of the file is no error: errno would still hold whatever an earlier call left there.
    entry.error = MapSystemError(n < 0 ? errno : 0);
    return false;
}

// Moves the descriptor's own position, so a later Read continues after these bytes, and calls on
// the same entry must not overlap. A position above INT64_MAX turns negative in the cast and the
// seek refuses it.
bool LocalFileSystemPosix::ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer,
    uint64_t* read)
{
    // A failed seek reads nothing, rather than reading from wherever the descriptor was.
    if (!Seek(entry, int64_t(position), kFileSeekBegin))
    {
        if (read)
            *read = 0;
        return false;
    }
    return Read(entry, size, buffer, read);
}

// A short write still returns true, so callers must compare the written count with the size, as
// Copy does.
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

bool LocalFileSystemPosix::WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data,
    uint64_t* written)
{
    // A failed seek writes nothing, rather than writing wherever the descriptor was.
    if (!Seek(entry, int64_t(position), kFileSeekBegin))
    {
        if (written)
            *written = 0;
        return false;
    }
    return Write(entry, size, data, written);
}

// Closing an entry that is not open succeeds, so cleanup paths can call this without checking
// first.
bool LocalFileSystemPosix::Close(FileSystemEntry& entry)
{
    int* holder = Holder(entry);
    if (!holder)
        return true;
    int fd = *holder;
    // The holder is freed and detached before close runs, so even a failing close leaves the entry
    // unopened and a second Close does nothing.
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
    // An origin other than end or current counts from the beginning.
    int whence = origin == kFileSeekEnd ? SEEK_END : origin == kFileSeekCurrent ? SEEK_CUR : SEEK_SET;
    return lseek(fd, off_t(offset), whence) >= 0;
}

uint64_t LocalFileSystemPosix::Position(FileSystemEntry& entry)
{
    int fd = Descriptor(entry);
    if (fd < 0)
        return 0;
    off_t p = lseek(fd, 0, SEEK_CUR);
    // A descriptor that cannot report a position gives UINT64_MAX, which keeps the failure apart
    // from 0, the answer for an entry that is not open.
    return p < 0 ? UINT64_MAX : uint64_t(p);
}

// Works by path, so the entry need not be open. A shorter length drops the tail, and a longer one
// extends the file with zero bytes.
bool LocalFileSystemPosix::SetLength(FileSystemEntry& entry, uint64_t length)
{
    return RetryOnInterrupt([&] { return truncate(entry.path, off_t(length)); }) == 0;
}

uint64_t LocalFileSystemPosix::Size(FileSystemEntry& entry)
{
    struct stat st;
    // A missing file and an empty one both give 0; ask Exists to tell them apart.
    return stat(entry.path, &st) == 0 ? uint64_t(st.st_size) : 0;
}

const void* LocalFileSystemPosix::MapReadOnly(FileSystemEntry& entry, uint64_t size)
{
    // Pages past the file's end fault when touched: the descriptor's file must hold every byte.
    const int fd = Descriptor(entry);
    struct stat info;
    // mmap refuses a length of zero, and the round trip through size_t rejects sizes that a 32-bit
    // address space cannot express. The fstat result is tested before info is read, as the later
    // conditions depend on it.
    if (fd < 0 || size == 0 || uint64_t(size_t(size)) != size || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        uint64_t(info.st_size) < size)
        return nullptr;
    // The mapping outlives the descriptor: the entry may be closed while the view is in use, and
    // the view stays until UnmapReadOnly gets it with the same size.
    void* view = mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE, fd, 0);
    return view == MAP_FAILED ? nullptr : view;
}

void LocalFileSystemPosix::UnmapReadOnly(const void* view, uint64_t size)
{
    if (view)
        munmap(const_cast<void*>(view), size_t(size));
}

const core::string& LocalFileSystemPosix::GetHomeFolder()
{
    // Filled once; any thread may ask first.
    std::call_once(m_HomeFolderOnce, [this] {
        // HOME wins when it is set, even to an empty text; the password database is asked only
        // when it is absent. Later changes to HOME are not seen, because the answer is kept.
        const char* home = getenv("HOME");
        if (!home)
        {
            struct passwd* pw = getpwuid(getuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        m_HomeFolder = home ? home : "";
    });
    return m_HomeFolder;
}

// A null path gives an empty string, and an absolute one comes back unchanged.
core::string LocalFileSystemPosix::ToAbsolutePath(const char* path)
{
    if (!path)
        return core::string();
    if (IsAbsolutePath(path))
        return core::string(path);
    if (path[0] == '~')
        return GetHomeFolder() + (path + 1);
    if (IsCurrentDirectoryCut())
    {
        // Kept longer than an entry holds, so nothing acts on the folder the cut form names.
        core::string current = GetCurrentDirectory();
        current.push_back('/');
        current += path;
        return current;
    }
    return AppendPathName(GetCurrentDirectoryText(), path);
}

// Spares the common relative path a heap string. The result is the full text's length without its
// terminator, so a value equal to or above the capacity tells the caller that the buffer was too
// small.
size_t LocalFileSystemPosix::WriteAbsolutePath(const char* path, char* buffer, size_t capacity)
{
    if (!path)
        return WritePathText(std::string_view(), buffer, capacity);
    if (IsAbsolutePath(path))
        return WritePathText(path, buffer, capacity);
    // The rare forms through the string: a home folder, a cut or empty current directory, an empty
    // path or one that starts with a slash.
    if (path[0] == '~' || path[0] == '/' || !path[0] || IsCurrentDirectoryCut() || !GetCurrentDirectoryText()[0])
        return WritePathText(ToAbsolutePath(path).view(), buffer, capacity);
    // Joined as AppendPathName joins them.
    const std::string_view current(GetCurrentDirectoryText());
    const size_t slash = current.back() == '/' ? 0 : 1;
    // With the current directory /data and the path a.txt this is 5 + 1 + 5 = 11, so the buffer
    // needs at least 12 bytes to hold the terminator.
    const size_t length = current.size() + slash + std::strlen(path);
    if (length >= capacity)
        return length;
    std::memcpy(buffer, current.data(), current.size());
    // When the current directory already ends in a slash, as the root does, this byte is
    // overwritten by the first character of the path in the next copy.
    buffer[current.size()] = '/';
    // The extra one copies the terminator: in the example above, 11 - 5 - 1 + 1 = 6 bytes.
    std::memcpy(buffer + current.size() + slash, path, length - current.size() - slash + 1);
    return length;
}

// Follows links, so a link to a folder is a directory here. Delete relies on asking IsSymLink as
// well.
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

// Only the owner's write bit counts: mode 0464 is read-only although the group may write.
bool LocalFileSystemPosix::IsReadOnly(FileSystemEntry& entry)
{
    struct stat st;
    return lstat(entry.path, &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

// A file is probed by briefly taking its lock. A directory is locked as soon as one child is, and
// subdirectories among the children are searched the same way.
bool LocalFileSystemPosix::IsLocked(FileSystemEntry& entry)
{
    if (IsDirectory(entry))
    {
        FileEntryInfoList listing(kMemTempAlloc);
        uint64_t total = 0;
        if (!EnumeratePath(entry.path, listing, false, &total, 0))
            return false;
        for (FileEntryInfo& info : listing)
        {
            // A cut path could name some other file, so it is not asked about.
            if (info.isPathCut)
                continue;
            FileSystemEntry child(info.path);
            if (child.IsLocked())
                return true;
        }
        return false;
    }
    if (!Exists(entry))
        return false;
    FileSystemEntry copy(entry);
    // A file that exists but cannot be opened for reading counts as locked. Close is still needed,
    // since the failed Open left a holder behind.
    if (!Open(copy, kReadPermission, 0))
    {
        Close(copy);
        return true;
    }
    int fd = Descriptor(copy);
    // LOCK_NB makes the probe return at once instead of waiting for the present holder of the
    // lock.
    bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (!locked)
        flock(fd, LOCK_UN | LOCK_NB);
    Close(copy);
    return locked;
}

bool LocalFileSystemPosix::CreateFile(FileSystemEntry& entry)
{
    // Opening with "w" would empty an existing file, so that case is refused first.
    if (Exists(entry))
        return false;
    FILE* f = std::fopen(entry.path, "w");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

// Makes one level only: a missing parent fails with kFileSystemErrorNotFound, and an existing path
// with kFileSystemErrorAlreadyExists.
bool LocalFileSystemPosix::CreateDirectory(FileSystemEntry& entry)
{
    int r = RetryOnInterrupt([&] { return mkdir(entry.path, 0755); });
    entry.error = MapSystemError(r == 0 ? 0 : errno);
    return r == 0;
}

namespace
{
    // Declared ahead because DeleteLongPath and DeleteChildren call each other as they go down the
    // tree.
    void DeleteChildren(const char* directory);

    // The delete of an entry, for a path too long to bind to one.
    bool DeleteLongPath(const core::string& path)
    {
        struct stat st;
        if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return RetryOnInterrupt([&] { return unlink(path.c_str()); }) == 0;
        struct stat lst;
        bool link = lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
        if (!link)
            DeleteChildren(path.c_str());
        return RetryOnInterrupt([&] { return link ? unlink(path.c_str()) : rmdir(path.c_str()); }) == 0;
    }

    // Deletes everything in the directory, each path through an entry of its own. A path too long
    // for an entry is deleted by its full text, never by a cut one that names another file.
    void DeleteChildren(const char* directory)
    {
        // The names are gathered and the directory closed before anything is deleted, because
        // removing entries during a readdir walk leaves it open which ones it still reports. It
        // also keeps no directory open while descending.
        dynamic_array<core::string> paths(kMemTempAlloc);
        if (DIR* dir = opendir(directory))
        {
            core::string base(directory, kMemTempAlloc);
            if (base.empty() || base.back() != '/')
                base.push_back('/');
            while (struct dirent* d = readdir(dir))
                if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0)
                    paths.push_back(base + d->d_name);
            closedir(dir);
        }
        for (const core::string& path : paths)
        {
            // Equal is already too long, as the entry's buffer also needs room for the terminator.
            if (path.size() >= kMaxFileSystemPath)
            {
                DeleteLongPath(path);
                continue;
            }
            FileSystemEntry child(path.c_str());
            child.Delete(true);
        }
    }
}

// A directory that still has contents is removed only when recursive is set. Failures among the
// children are not passed up directly; whatever remains makes the final rmdir fail, and that is
// the result.
bool LocalFileSystemPosix::Delete(FileSystemEntry& entry, bool recursive)
{
    if (!entry.path[0])
        return false;
    if (!IsDirectory(entry))
        return RetryOnInterrupt([&] { return unlink(entry.path); }) == 0;
    // IsDirectory followed the link, so a link to a folder arrives here. Only the link is removed,
    // and the folder it points to keeps its contents.
    bool link = IsSymLink(entry);
    if (recursive && !link)
        DeleteChildren(entry.path);
    return RetryOnInterrupt([&] { return link ? unlink(entry.path) : rmdir(entry.path); }) == 0;
}

// realpath needs the path to exist, so a missing file fails here and leaves the resolved entry
// untouched.
bool LocalFileSystemPosix::ResolvePath(FileSystemEntry& entry, FileSystemEntry& resolved)
{
    char buffer[PATH_MAX];
    if (!realpath(entry.path, buffer))
        return false;
    resolved.Set(buffer);
    return resolved.owner != nullptr;
}

// A lock lives on the entry's open descriptor: taking one opens the entry if needed, which creates
// a missing file, and releasing one closes it. The mode goes to flock unchanged, so its values
// must match the system's LOCK_ constants.
bool LocalFileSystemPosix::Lock(FileSystemEntry& entry, int32_t lockMode)
{
    if (lockMode == kFileLockRelease)
    {
        int fd = Descriptor(entry);
        if (fd < 0)
            return false;
        if (RetryOnInterrupt([&] { return flock(fd, LOCK_UN); }) != 0)
            return false;
        return Close(entry);
    }
    if (!Holder(entry) && !Open(entry, kReadWritePermission, 1))
        return false;
    int fd = Descriptor(entry);
    // Never waits: a lock held elsewhere fails at once, and the entry is then closed even if the
    // caller had opened it earlier.
    if (fd >= 0 && RetryOnInterrupt([&] { return flock(fd, lockMode | LOCK_NB); }) == 0)
        return true;
    Close(entry);
    return false;
}

bool LocalFileSystemPosix::SetReadOnly(FileSystemEntry& entry, bool readOnly)
{
    struct stat st;
    if (lstat(entry.path, &st) != 0)
        return false;
    // The mask clears the write bits of owner, group and others, so 0644 becomes 0444. Making a
    // file writable gives the bit back to the owner only, so 0444 becomes 0644.
    mode_t mode = readOnly ? mode_t(st.st_mode & 0xFF6D) : mode_t(st.st_mode | S_IWUSR);
    return RetryOnInterrupt([&] { return chmod(entry.path, mode & 07777); }) == 0;
}

bool LocalFileSystemPosix::Copy(FileSystemEntry& from, FileSystemEntry& to)
{
    FileAccessor source;
    FileAccessor destination;
    // The source is opened first, so a source that cannot be read leaves the destination's
    // contents alone.
    if (!source.Open(from, kReadPermission))
    {
        from.error = source.GetEntry().error;
        return false;
    }
    // Opening the destination truncates it: onto the source itself that would lose the data.
    struct stat sourceStatus, destinationStatus;
    if (stat(from.path, &sourceStatus) == 0 && stat(to.path, &destinationStatus) == 0 &&
        sourceStatus.st_dev == destinationStatus.st_dev && sourceStatus.st_ino == destinationStatus.st_ino)
    {
        to.error = kFileSystemErrorFailed;
        return false;
    }
    if (!destination.Open(to, kWritePermission))
    {
        to.error = destination.GetEntry().error;
        return false;
    }
    uint64_t size = Size(from);
    if (size > 0)
    {
        // At most 64 KB is held at a time: a file of 150000 bytes is copied as 65536, 65536 and
        // 18928.
        uint64_t chunk = size < 65536 ? size : 65536;
        void* buffer = LUDEX_MALLOC(kMemTempAlloc, size_t(chunk));
        uint64_t copied = 0;
        bool ok = true;
        while (copied < size)
        {
            uint64_t want = size - copied < chunk ? size - copied : chunk;
            uint64_t read = 0;
            // The size was taken before the loop, so a source that ends early fails the copy
            // instead of looping forever.
            if (!source.Read(want, buffer, &read) || read == 0)
            {
                from.error = source.GetEntry().error;
                ok = false;
                break;
            }
            uint64_t written = 0;
            if (!destination.Write(read, buffer, &written) || written != read)
            {
                // A short write may come without an error code, so a general failure is recorded
                // in its place.
                to.error = destination.GetEntry().error
                    ? destination.GetEntry().error
                    : int32_t(kFileSystemErrorFailed);
                ok = false;
                break;
            }
            copied += read;
        }
        LUDEX_FREE(kMemTempAlloc, buffer);
        if (!ok)
            return false;
    }
    struct stat st;
    if (stat(from.path, &st) != 0)
    {
        from.error = MapSystemError(errno);
        return false;
    }
    // The destination was created with default permissions; this carries over the source's own,
    // such as the execute bits.
    if (RetryOnInterrupt([&] { return chmod(to.path, st.st_mode & 07777); }) != 0)
    {
        to.error = MapSystemError(errno);
        return false;
    }
    return true;
}

// A plain rename, which replaces an existing destination file. It cannot cross file systems:
// from.error is then kFileSystemErrorCrossDevice, and the caller has to copy and delete instead.
bool LocalFileSystemPosix::Move(FileSystemEntry& from, FileSystemEntry& to)
{
    core::string source = ToAbsolutePath(from.path);
    core::string destination = ToAbsolutePath(to.path);
    int r = RetryOnInterrupt([&] { return rename(source.c_str(), destination.c_str()); });
    from.error = MapSystemError(r == 0 ? 0 : errno);
    return r == 0;
}

bool LocalFileSystemPosix::ReservedQueryB(FileSystemEntry& entry, int32_t flags)
{
    if (flags & 1)
        return false;
    return Exists(entry);
}

// A local file is stored whole under its own path, so the offset is 0 and the size covers the
// entire file.
bool LocalFileSystemPosix::GetFilePathAndOffset(FileSystemEntry& entry, core::string& filePath, uint64_t& offset,
    uint64_t& size)
{
    if (!Exists(entry))
        return false;
    filePath = entry.path;
    offset = 0;
    size = entry.owner ? entry.owner->Size(entry) : Size(entry);
    return true;
}

bool LocalFileSystemPosix::Enumerate(FileSystemEntry& entry, FileEntryInfoList& listing, bool recursive,
    uint64_t* total, int32_t flags)
{
    return EnumeratePath(entry.path, listing, recursive, total, flags);
}

// Lists a folder before its contents. The total is only added to, so the caller must set it to
// zero first. A folder that cannot be opened at some level stops the whole walk with false, and
// items found until then stay in the listing.
bool LocalFileSystemPosix::EnumeratePath(const char* path, FileEntryInfoList& listing, bool recursive, uint64_t* total,
    int32_t flags)
{
    if (!path[0])
        return false;
    DIR* dir = opendir(path);
    if (!dir)
        return false;
    core::string work(path, kMemTempAlloc);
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
        // Cuts the working path back to the folder before the next name is added, so one string
        // serves the whole loop.
        work.resize(base);
        work.append(name, nameLength);

        // A status that cannot be read (a dangling link) leaves the entry a plain file with no time.
        struct stat st;
        bool statOk = stat(work.c_str(), &st) == 0;
        // The followed status never says link, so the link flag comes from the entry's own status.
        struct stat lst;
        bool isSymLink = lstat(work.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
        // A link to a folder counts as a directory as well as a link, and a recursive walk enters
        // it.
        bool isDirectory = statOk && S_ISDIR(st.st_mode);
        bool isHidden = name[0] == '.';

        if (flags != 0)
        {
            // One flag is tested per item, chosen by its kind and by the leading dot: a folder
            // named .cache answers to kEnumerateSkipHiddenDirectories, not to
            // kEnumerateSkipDirectories. A skipped folder is not descended into either.
            int32_t bit = isDirectory
                ? (isHidden ? kEnumerateSkipHiddenDirectories : kEnumerateSkipDirectories)
                : (isHidden ? kEnumerateSkipHiddenFiles : kEnumerateSkipFiles);
            if (flags & bit)
                continue;
        }
        if ((flags & kEnumerateSkipHiddenAndVersionControl) &&
            (isHidden || StrICmp(name, "cvs") == 0 || name[nameLength - 1] == '~'))
            continue;
        if ((flags & kEnumerateSkipTemporaryFiles) && !isDirectory &&
            EndsWithCaseInsensitive(name, std::strlen(name), ".tmp", 4))
            continue;

        // Here files add to the total and nothing goes into the listing; directories fall through
        // so that the recursion below can reach their files.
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
            // Tells callers that the stored path does not name the real item, either because the
            // terminator no longer fits or because the name itself was shortened.
            info.isPathCut = work.size() >= sizeof(info.path) || nameLength != std::strlen(name);
            info.isDirectory = isDirectory;
            info.isSymLink = isSymLink;
            info.isHidden = isHidden;
            info.modificationDate = statOk ? DateTime::FromUnixSeconds(int64_t(st.st_mtime)) : DateTime();
        }
        // The working path is never cut, so descending reaches the real directory.
        if (isDirectory && recursive && !EnumeratePath(work.c_str(), listing, recursive, total, flags))
        {
            ok = false;
            break;
        }
    }
    closedir(dir);
    return ok;
}

bool LocalFileSystemPosix::Touch(FileSystemEntry& entry)
{
    // A null time sets both the access and the modification time to now.
    return RetryOnInterrupt([&] { return utime(entry.path, nullptr); }) == 0;
}

bool LocalFileSystemPosix::SetModificationDate(FileSystemEntry& entry, DateTime date)
{
    struct utimbuf times;
    times.actime = time_t(date.ToUnixSeconds());
    // utime sets both times together, so the access time takes the same date, in whole seconds.
    times.modtime = times.actime;
    return RetryOnInterrupt([&] { return utime(entry.path, &times); }) == 0;
}

bool LocalFileSystemPosix::Exists(FileSystemEntry& entry)
{
    // Follows links, so a link whose target is gone does not exist by this test.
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

// Trailing slashes are ignored, so a/b/ gives a. A path directly under the root, such as /a,
// succeeds with an empty parent, while a bare name or the root alone returns false.
bool LocalFileSystemPosix::GetParentDirectory(const char* path, core::string& parent)
{
    if (!path)
        return false;
    core::string copy(path, kMemTempAlloc);
    ConvertBackslashesToSlashes(copy);
    size_t length = copy.size();
    while (length > 0 && (copy[length - 1] == '/' || copy[length - 1] == '\\'))
        --length;
    size_t slash = std::string_view(copy.c_str(), length).rfind('/');
    if (slash == std::string_view::npos)
        return false;
    parent.assign(copy.c_str(), slash);
    return true;
}

const char* LocalFileSystemPosix::GetFileName(const char* path)
{
    return FileNameOfPath(path);
}

// With the application path /opt/game/run, the application folder is /opt/game, the data folder
// /opt/game/Data, and this one /opt/game/Data/Managed.
core::string LocalFileSystemPosix::GetManagedFolder()
{
    return AppendPathName(GetDataFolder().view(), "Managed");
}

core::string LocalFileSystemPosix::GetDataFolder()
{
    return AppendPathName(GetApplicationFolder().view(), "Data");
}

core::string LocalFileSystemPosix::GetApplicationContentsPath()
{
    return GetApplicationPath();
}

core::string LocalFileSystemPosix::GetCachesFolder()
{
    core::string caches = AppendPathName(GetLibraryFolder().view(), "Caches");
    CreateDirectoryRecursive(caches.c_str(), true);
    return caches;
}

core::string LocalFileSystemPosix::GetLibraryFolder()
{
    return GetUserConfigFolder();
}

core::string LocalFileSystemPosix::GetUserConfigFolder()
{
    const char* home = getenv("HOME");
    // Without a home folder there is nowhere to put it: no folder relative to whatever is current.
    if (!home || !*home)
        return core::string();
    core::string folder = AppendPathName(home, ".config/ludex3d");
    FileSystemEntry entry(folder.c_str());
    if (!entry.DirectoryExists())
    {
        ConsolePrintf("Creating user config folder: %s\n", folder.c_str());
        // Mode 0700 leaves the folder to its user alone.
        mkdir(folder.c_str(), 0700);
    }
    return folder;
}

bool LocalFileSystemPosix::GetAvailableDiskSpace(const char* path, uint64_t& bytes)
{
    struct statvfs info;
    if (RetryOnInterrupt([&] { return statvfs(path, &info); }) != 0)
    {
        ConsolePrintf("statvfs failed with errno=%d; path was %s\n", errno, path);
        return false;
    }
    // f_bavail counts the blocks an ordinary user may still fill, in units of f_frsize: 1000
    // blocks of 4096 bytes give 4096000. Both are widened first so the product cannot overflow a
    // 32-bit type. On failure bytes is left as it was.
    bytes = uint64_t(info.f_frsize) * uint64_t(info.f_bavail);
    return true;
}

core::string LocalFileSystemiPhone::GetApplicationPath()
{
    return core::string(GetBundlePath());
}
// The bundle is itself a folder, so no last component is removed here as the POSIX version does.
core::string LocalFileSystemiPhone::GetApplicationFolder()
{
    return GetApplicationPath();
}
core::string LocalFileSystemiPhone::GetCachesFolder()
{
    return core::string(GetCachesDirectoryPath());
}
core::string LocalFileSystemiPhone::GetLibraryFolder()
{
    return core::string(GetLibraryDirectoryPath());
}

// The general attributes go first, and the backup ones are applied only if those succeeded, so a
// failure in the second step leaves the first in force.
bool LocalFileSystemiPhone::SetAttributes(FileSystemEntry& entry, int32_t mask, int32_t values)
{
    if (!LocalFileSystemPosix::SetAttributes(entry, mask, values))
        return false;
    return ApplyBackupAttributes(entry.path, mask, values);
}
