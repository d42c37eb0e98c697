// 128-bit unique identifiers: creation by the system's UUID generator, text form and hashing.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"

struct LudexGUID
{
    uint32_t data[4];

    LudexGUID() : data{0, 0, 0, 0} {}
    LudexGUID(uint32_t a, uint32_t b, uint32_t c, uint32_t d) : data{a, b, c, d} {}
    bool IsValid() const { return (data[0] | data[1] | data[2] | data[3]) != 0; }
    friend bool operator==(const LudexGUID& a, const LudexGUID& b)
    {
        return a.data[0] == b.data[0] && a.data[1] == b.data[1] && a.data[2] == b.data[2] && a.data[3] == b.data[3];
    }
    friend bool operator!=(const LudexGUID& a, const LudexGUID& b) { return !(a == b); }
};

// The 16 bytes of a new random (version 4) UUID from the system's UUID generator (libuuid).
void CreateUUIDBytes(uint8_t out[16]);
// A new identifier: the bytes of CreateUUIDBytes, stored in order.
void GenerateGUID(LudexGUID& out);
// 32 lower-case hexadecimal digits: each 32-bit word from its least to its most significant nibble.
core::string GUIDToString(const LudexGUID& guid);
inline uint32_t GUIDHash(const LudexGUID& guid)
{
    return guid.data[0] ^ guid.data[1] ^ guid.data[2] ^ guid.data[3];
}

// Fills the buffer from the operating system's random device; true only when every byte was read.
bool GetRandomBytes(void* buffer, size_t size);
