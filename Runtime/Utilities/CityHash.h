#pragma once

#include <cstddef>
#include <cstdint>

// 64-bit CityHash (version 1.1) of a byte range. Used for cache keys; not cryptographic.
uint64_t CityHash64(const char* bytes, size_t length);
