/*
 * Turns an HTML-style colour string into a packed 32-bit value. Text without a leading '#' is
 * looked up in a fixed name table; text with one is read as hex digits and expanded to four
 * channels. Both paths end in the same packing step, and a failure leaves the opaque white stored
 * at the start.
 */
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Utilities/Word.h"

#include <cstring>

namespace
{
    struct NamedColor
    {
        const char* name;
        uint8_t r, g, b, a;
    };

    const NamedColor kNamedColors[] = {
        {"red", 255, 0, 0, 255},
        {"cyan", 0, 255, 255, 255},
        {"blue", 0, 0, 255, 255},
        {"darkblue", 0, 0, 160, 255},
        {"lightblue", 173, 216, 230, 255},
        {"purple", 128, 0, 128, 255},
        {"yellow", 255, 255, 0, 255},
        {"lime", 0, 255, 0, 255},
        {"fuchsia", 255, 0, 255, 255},
        {"white", 255, 255, 255, 255},
        {"silver", 192, 192, 192, 255},
        {"grey", 128, 128, 128, 255},
        {"black", 0, 0, 0, 255},
        {"orange", 255, 165, 0, 255},
        {"brown", 165, 42, 42, 255},
        {"maroon", 128, 0, 0, 255},
        {"green", 0, 128, 0, 255},
        {"olive", 128, 128, 0, 255},
        {"navy", 0, 0, 128, 255},
        {"teal", 0, 128, 128, 255},
        {"aqua", 0, 255, 255, 255},
        {"magenta", 255, 0, 255, 255},
        {"transparent", 0, 0, 0, 0},
    };

    inline uint32_t Pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
    {
        return r | (g << 8) | (b << 16) | (a << 24);
    }

    inline char ToLowerAscii(char c)
    {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }

    // The loop stops at the first terminator, so the final comparison holds only when both strings
    // end together: "red" does not match "reds".
    bool EqualsIgnoreCase(const char* a, const char* b)
    {
        for (; *a && *b; ++a, ++b)
        {
            if (ToLowerAscii(*a) != ToLowerAscii(*b))
                return false;
        }
        return *a == *b;
    }

}

bool ParseHtmlColor(const char* text, uint32_t& out)
{
    out = 0xFFFFFFFFu;
    if (text == nullptr)
        return false;

    if (text[0] != '#')
    {
        for (const NamedColor& c : kNamedColors)
        {
            if (EqualsIgnoreCase(text, c.name))
            {
                out = Pack(c.r, c.g, c.b, c.a);
                return true;
            }
        }
        return false;
    }

    // The scan stops after ten characters, so overlong text is not walked to its end. The limit of
    // nine is '#' plus eight digits, which keeps the index into digits in range.
    size_t length = strnlen(text, 10);
    if (length > 9)
        return false;
    int digits[8];
    for (size_t i = 1; i < length; ++i)
    {
        digits[i - 1] = HexDigitOf(text[i]);
        if (digits[i - 1] < 0)
            return false;
    }

    // Alpha starts at 255 and stays so for the forms without alpha digits. "#F80" gives 255, 136,
    // 0, 255, packed as 0xFF0088FF.
    uint32_t channel[4] = {0, 0, 0, 255};
    if (length == 4 || length == 5)
    {
        for (size_t i = 0; i + 1 < length; ++i)
            channel[i] = static_cast<uint32_t>(digits[i] * 17);  // the digit doubled: 0xA -> 0xAA
    }
    else if (length == 7 || length == 9)
    {
        for (size_t i = 0; 2 * i + 1 < length; ++i)
            channel[i] = static_cast<uint32_t>(digits[2 * i] * 16 + digits[2 * i + 1]);
    }
    else
    {
        return false;
    }
    out = Pack(channel[0], channel[1], channel[2], channel[3]);
    return true;
}
