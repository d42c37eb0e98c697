#include "Runtime/Utilities/LudexGUID.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

bool GetRandomBytes(void* buffer, size_t size)
{
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fd = open("/dev/random", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    ssize_t n;
    do
        n = read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    close(fd);
    return n >= 0 && size_t(n) == size;
}

bool GenerateGUID(LudexGUID& out)
{
    uint8_t bytes[16];
    if (!GetRandomBytes(bytes, sizeof(bytes)))
    {
        out = LudexGUID();
        return false;
    }
    bytes[6] = uint8_t((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);  // variant 1
    std::memcpy(out.data, bytes, sizeof(bytes));
    return true;
}

core::string GUIDToString(const LudexGUID& guid)
{
    static const char kDigits[] = "0123456789abcdef";
    char text[32];
    for (int word = 0; word < 4; ++word)
        for (int nibble = 0; nibble < 8; ++nibble)
            text[word * 8 + nibble] = kDigits[(guid.data[word] >> (4 * nibble)) & 15];
    return core::string(text, 32);
}
