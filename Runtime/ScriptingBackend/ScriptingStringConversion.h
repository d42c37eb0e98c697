// UTF-16 to UTF-8 conversion of managed strings.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ScriptingApi
{
    // Strings whose UTF-8 form fits (4 bytes per unit, up to 499 units) convert on the stack.
    constexpr size_t kStringToUTF8StackBytes = 1999;

    // Converts count UTF-16 units into out (at most 4 bytes per unit) and stores the byte count.
    // A high surrogate combines only with a low surrogate that follows it inside the count; an
    // unpaired surrogate becomes U+FFFD, and nothing is read past the count.
    inline void ConvertUTF16toUTF8(const char16_t* units, size_t count, char* out, size_t* written)
    {
        size_t n = 0;
        for (size_t i = 0; i < count; ++i)
        {
            uint32_t c = units[i];
            if (c >= 0xD800 && c <= 0xDBFF)
            {
                if (i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
                    c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(units[++i]) - 0xDC00);
                else
                    c = 0xFFFD;
            }
            else if (c >= 0xDC00 && c <= 0xDFFF)
                c = 0xFFFD;

            if (c < 0x80)
                out[n++] = char(c);
            else if (c < 0x800)
            {
                out[n++] = char(0xC0 | (c >> 6));
                out[n++] = char(0x80 | (c & 0x3F));
            }
            else if (c < 0x10000)
            {
                out[n++] = char(0xE0 | (c >> 12));
                out[n++] = char(0x80 | ((c >> 6) & 0x3F));
                out[n++] = char(0x80 | (c & 0x3F));
            }
            else
            {
                out[n++] = char(0xF0 | (c >> 18));
                out[n++] = char(0x80 | ((c >> 12) & 0x3F));
                out[n++] = char(0x80 | ((c >> 6) & 0x3F));
                out[n++] = char(0x80 | (c & 0x3F));
            }
        }
        *written = n;
    }
}
