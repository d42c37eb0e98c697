#include "Runtime/Utilities/Hash128.h"

#include <cstdio>

core::string Hash128ToString(const Hash128& hash)
{
    char text[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(text + 2 * i, 3, "%02hhx", hash.bytes[i]);
    return core::string(text, 32);
}
