// The native halves of the internal calls of LudexEngine.Animator built so far: the name hash.
#pragma once

#include <cstddef>
#include <cstdint>

namespace AnimatorBindings
{
    // The standard CRC-32 (zlib's) of the UTF-8 bytes up to the first zero byte, read as signed.
    int32_t StringToHash(const char* utf8, size_t length);
}
