// CRC-32 of IEEE 802.3 (reflected, polynomial 0x04C11DB7): Begin, Update over the bytes, End.
#pragma once

#include <cstddef>
#include <cstdint>

extern const uint32_t kCRC32Table[256];

inline uint32_t CRC32Begin()
{
    return 0xFFFFFFFFu;
}
// Takes and returns the raw register, so data can be fed in pieces: pass each result to the next
// call and apply CRC32End once, after the last. A size of 0 returns crc unchanged.
inline uint32_t CRC32Update(uint32_t crc, const void* data, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        crc = kCRC32Table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}
// The pointers must satisfy begin <= end, because the difference becomes an unsigned size.
inline void CRC32Update(uint32_t& crc, const uint8_t* begin, const uint8_t* end)
{
    crc = CRC32Update(crc, begin, size_t(end - begin));
}
inline uint32_t CRC32End(uint32_t crc)
{
    return ~crc;
}
inline uint32_t ComputeCRC32(const void* data, size_t size)
{
    return CRC32End(CRC32Update(CRC32Begin(), data, size));
}
