// Character classes and simple case mappings of the core library, from the Unicode tables.
#pragma once

#include <cstdint>

namespace System::CharInfo
{
    bool IsWhiteSpace(int32_t c);
    bool IsSeparator(int32_t c);
    bool IsControl(int32_t c);
    bool IsLetterOrDigit(int32_t c);
    bool IsPunctuation(int32_t c);
    // Case tests and simple case mappings of single UTF-16 units; other codes are neither and map to themselves.
    bool IsLower(int32_t c);
    bool IsUpper(int32_t c);
    int32_t ToUpper(int32_t c);
    int32_t ToLower(int32_t c);
}
