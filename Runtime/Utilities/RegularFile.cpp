/*
 * Opens, reads and replaces files through raw descriptors, resuming reads and writes that a signal
 * interrupts. A reader calls OpenRegularFile, passes the descriptor to ReadToEnd and closes it
 * itself. Writing completes a temporary file beside the target before renaming it into place, so a
 * failure part way leaves the target's old bytes as they were.
 */
#include "Runtime/Utilities/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

int OpenRegularFile(const char* path, struct stat& info, RegularFileStatus& status)
{
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
    {
        status = errno == ENOENT || errno == ENOTDIR ? kRegularFileMissing : kRegularFileError;
        return -1;
    }
    // Asking the descriptor rather than the path describes the very file that was opened, even if
    // the path has been replaced since.
    if (::fstat(fd, &info) != 0)
    {
        const int error = errno;
        ::close(fd);
        errno = error;
        status = kRegularFileError;
        return -1;
    }
    if (!S_ISREG(info.st_mode))
    {
        ::close(fd);
        status = kRegularFileNotRegular;
        return -1;
    }
    status = kRegularFileOpened;
    return fd;
}

bool ReadToEnd(int fd, std::string& out, size_t limit, bool& tooLarge)
{
    tooLarge = false;
    const size_t start = out.size();
    char buffer[8192];
    for (;;)
    {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        // Bytes already in out before the call do not count. The test comes before the append:
        // with a limit of 10000, reads of 8192 and 1809 bytes keep the first and refuse the
        // second.
        if (out.size() - start + size_t(n) > limit)
        {
            tooLarge = true;
            return false;
        }
        out.append(buffer, size_t(n));
    }
}

namespace
{
    bool WriteAllTo(int fd, const char* bytes, size_t size)
    {
        size_t done = 0;
        while (done < size)
        {
            const ssize_t n = ::write(fd, bytes + done, size - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            // A write may take only some of the bytes; the next turn carries on after them.
            done += size_t(n);
        }
        return true;
    }

    bool FailWrite(std::string& error, int code)
    {
        error = std::strerror(code);
        errno = code;
        return false;
    }

    // The bytes in a fresh file at temporary, flushed; errno names a failure.
    bool WriteTemporary(const std::string& temporary, const void* bytes, size_t size, unsigned mode)
    {
        ::unlink(temporary.c_str());
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0)
            return false;
        bool ok = WriteAllTo(fd, static_cast<const char*>(bytes), size) && ::fsync(fd) == 0;
        const int savedErrno = errno;
        // A failed close counts only if all went well before it, and then its own errno stands.
        // Otherwise the earlier errno is put back, as close may have changed it.
        if (::close(fd) != 0 && ok)
            ok = false;
        else
            errno = savedErrno;
        return ok;
    }
}

bool WriteRegularFile(const char* path, const void* bytes, size_t size, std::string& error, unsigned mode,
    void (*beforeRename)(const char*))
{
    struct stat info;
    // lstat does not follow a symbolic link, so the link itself is seen and refused. A path that
    // does not exist passes and is created.
    if (::lstat(path, &info) == 0 && !S_ISREG(info.st_mode))
    {
        error = "not a regular file";
        errno = EINVAL;
        return false;
    }
    // Being in the same folder keeps both names on one file system, which rename needs.
    const std::string temporary = std::string(path) + ".tmp";
    if (!WriteTemporary(temporary, bytes, size, mode))
    {
        const int failure = errno;
        ::unlink(temporary.c_str());
        return FailWrite(error, failure);
    }
    if (beforeRename)
        beforeRename(temporary.c_str());
    if (::rename(temporary.c_str(), path) != 0)
    {
        const int failure = errno;
        ::unlink(temporary.c_str());
        return FailWrite(error, failure);
    }
    const char* slash = std::strrchr(path, '/');
    // "a/b" gives "a", "/b" gives "/" and "b" gives ".". Flushing the folder makes the rename
    // itself durable; a failure here is not reported, since the file is already replaced.
    const std::string folder = slash == nullptr ? "." : slash == path ? "/" : std::string(path, slash);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0)
    {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}
