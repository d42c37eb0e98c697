/*
 * Reads random bytes from the system, creates identifiers through libuuid and prints them as
 * hexadecimal text. Identifier creation does not go through GetRandomBytes.
 */
#include "Runtime/Utilities/LudexGUID.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <uuid/uuid.h>

bool GetRandomBytes(void* buffer, size_t size)
{
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fd = open("/dev/random", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    ssize_t n;
    // Only a read interrupted before it delivered anything is repeated; a short read ends in
    // false.
    do
        n = read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    close(fd);
    return n >= 0 && size_t(n) == size;
}

void CreateUUIDBytes(uint8_t out[16])
{
    uuid_generate_random(out);
}

void GenerateGUID(LudexGUID& out)
{
    uint8_t bytes[16];
    CreateUUIDBytes(bytes);
    std::memcpy(out.data, bytes, sizeof(bytes));
}

core::string GUIDToString(const LudexGUID& guid)
{
    static const char kDigits[] = "0123456789abcdef";
    char text[32];
    // The low nibble comes first, so the word 0x12345678 is printed as 87654321.
    for (int word = 0; word < 4; ++word)
        for (int nibble = 0; nibble < 8; ++nibble)
            text[word * 8 + nibble] = kDigits[(guid.data[word] >> (4 * nibble)) & 15];
    return core::string(text, 32);
}
