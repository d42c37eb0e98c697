// Arbitrary bytes through the managed string conversions: as UTF-8 into a managed string and
// back, and as raw UTF-16 units (lone surrogates included) out to UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/ScriptingBackend/Ostrel/ScriptingHandles_Ostrel.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"

namespace scripting_string_fuzz
{
    // True when text is well-formed UTF-8 with no encoded surrogates or overlong forms.
    inline bool IsWellFormedUTF8(const char* text, size_t size)
    {
        // Read as unsigned, because plain char may be signed and bytes from 0x80 up would then
        // turn negative.
        const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
        size_t i = 0;
        while (i < size)
        {
            unsigned c = s[i];
            size_t extra;
            // cp gathers the code point, and min is the smallest one that needs this sequence
            // length.
            uint32_t cp, min;
            if (c < 0x80)
            {
                ++i;
                continue;
            }
            else if ((c & 0xE0) == 0xC0)
            {
                extra = 1;
                cp = c & 0x1F;
                min = 0x80;
            }
            else if ((c & 0xF0) == 0xE0)
            {
                extra = 2;
                cp = c & 0x0F;
                min = 0x800;
            }
            else if ((c & 0xF8) == 0xF0)
            {
                extra = 3;
                cp = c & 0x07;
                min = 0x10000;
            }
            else
                return false;
            // i + extra is the index of the sequence's last byte. E2 9C alone gives 0 + 2 >= 2 and
            // is refused before any read past the end.
            if (i + extra >= size)
                return false;
            for (size_t j = 1; j <= extra; ++j)
            {
                if ((s[i + j] & 0xC0) != 0x80)
                    return false;
                // For C3 A9, cp starts at 3 and becomes (3 << 6) | 0x29 = 0xE9, which is above min
                // 0x80 and passes.
                cp = (cp << 6) | (s[i + j] & 0x3F);
            }
            // C0 80 decodes to 0, below min 0x80, and so is refused as overlong.
            if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                return false;
            i += extra + 1;
        }
        return true;
    }

    // Runs one input; false when an output is malformed or a valid input does not round-trip.
    inline bool Run(const uint8_t* data, size_t size)
    {
        // Started once per process, on the first input; if that fails, every later input fails as
        // well.
        static bool started = ostrel_api_init("OSTREL Root Domain");
        if (!started)
            return false;
        const char* bytes = reinterpret_cast<const char*>(data);

        ScriptingStringPtr fromUtf8 = ScriptingApi::NewStringWithLength(bytes, int32_t(size));
        if (fromUtf8 == nullptr)
            return false;
        core::string back = ScriptingApi::StringToUTF8(fromUtf8);
        if (!IsWellFormedUTF8(back.c_str(), back.size()))
            return false;
        // Only valid input must come back byte for byte; for other input the well-formed output
        // checked above is enough. Sizes are compared first, so memcmp stays within both buffers.
        if (IsWellFormedUTF8(bytes, size) && (back.size() != size || std::memcmp(back.c_str(), bytes, size) != 0))
            return false;

        // An odd last byte is left out. The bytes are copied because data need not be aligned for
        // char16_t.
        std::vector<char16_t> units(size / 2);
        if (!units.empty())
            std::memcpy(units.data(), data, units.size() * 2);
        ScriptingStringPtr fromUtf16 = FromOstrel(ostrel_api_new_string_utf16(units.data(), int32_t(units.size())));
        if (fromUtf16 == nullptr)
            return false;
        core::string converted = ScriptingApi::StringToUTF8(fromUtf16);
        // A single unit takes at most 3 bytes in UTF-8, and a surrogate pair takes 4 for its two
        // units, within the 6 allowed.
        return IsWellFormedUTF8(converted.c_str(), converted.size()) && converted.size() <= 3 * units.size();
    }
}
