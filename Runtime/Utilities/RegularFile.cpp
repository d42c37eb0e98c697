#include "Runtime/Utilities/RegularFile.h"

#include <cerrno>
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
        if (out.size() - start + size_t(n) > limit)
        {
            tooLarge = true;
            return false;
        }
        out.append(buffer, size_t(n));
    }
}
