// UTF-8 <-> UTF-16 conversion. Malformed UTF-8 (stray continuation bytes, cut or overlong
// sequences, surrogate code points, values above U+10FFFF) becomes U+FFFD per bad sequence.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/String.h"

// Decodes length bytes into out, which needs room for length code units (a UTF-8 sequence never
// yields more code units than it has bytes). Stores the number of code units written.
bool ConvertUTF8ToUTF16(const char* text, size_t length, uint16_t* out, size_t* outCount);

// Encodes UTF-16 code units as UTF-8 and appends them to out. An unpaired surrogate becomes U+FFFD.
void ConvertUTF16ToUTF8(const uint16_t* text, size_t length, core::string& out);
