/*
 * Decodes and encodes single code points and builds validation and the UTF-16 conversions on top
 * of them. The decoder always reports how many bytes it consumed, at least one, and callers
 * advance by that amount, so malformed input cannot stall their loops.
 */
#include "Runtime/Utilities/UTF8.h"

namespace
{
    bool IsContinuation(unsigned char c)
    {
        return (c & 0xC0) == 0x80;
    }
}

bool DecodeUTF8(const char* text, size_t length, uint32_t& codePoint, size_t& taken, UTF8BadSequence rule)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    const unsigned char c = s[0];
    // These defaults serve the early failures below: one byte consumed, replacement character
    // stored.
    codePoint = kUnicodeReplacement;
    taken = 1;
    if (c < 0x80)
    {
        codePoint = c;
        return true;
    }
    size_t extra;
    uint32_t cp;
    uint32_t minimum;
    if ((c & 0xE0) == 0xC0)
    {
        extra = 1;
        cp = c & 0x1F;
        // The smallest value that needs this length; anything lower is overlong. C0 AF decodes to
        // 0x2F, below 0x80, and is refused at the end.
        minimum = 0x80;
    }
    else if ((c & 0xF0) == 0xE0)
    {
        extra = 2;
        cp = c & 0x0F;
        minimum = 0x800;
    }
    else if ((c & 0xF8) == 0xF0)
    {
        extra = 3;
        cp = c & 0x07;
        minimum = 0x10000;
    }
    else
        return false;
    // By maximal subparts the second byte's range already refuses overlong forms, surrogates and values
    // past U+10FFFF, and a lead that only starts those is bad alone.
    unsigned char lowest = 0x80, highest = 0xBF;
    if (rule == UTF8BadSequence::MaximalSubpart)
    {
        if (c < 0xC2 || c > 0xF4)
            return false;
        lowest = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
        highest = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
    }
    size_t j = 1;
    for (; j <= extra && j < length && IsContinuation(s[j]); ++j)
    {
        // Leaving at j == 1 consumes the lead alone, so the second byte is examined again as a
        // start of its own.
        if (j == 1 && (s[1] < lowest || s[1] > highest))
            break;
        cp = (cp << 6) | (s[j] & 0x3F);
    }
    // A cut sequence consumes what was read of it; the next byte starts afresh.
    taken = j;
    // j <= extra means the sequence was cut short by the end of the text or by a byte that is no
    // continuation.
    if (j <= extra || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return false;
    codePoint = cp;
    return true;
}

bool IsValidUTF8(const char* text, size_t length)
{
    for (size_t i = 0; i < length;)
    {
        uint32_t codePoint = 0;
        size_t taken = 0;
        if (!DecodeUTF8(text + i, length - i, codePoint, taken))
            return false;
        i += taken;
    }
    return true;
}

size_t EncodeUTF8(uint32_t cp, char* out)
{
    if (cp < 0x80)
    {
        out[0] = char(cp);
        return 1;
    }
    if (cp < 0x800)
    {
        // U+00E9 gives 0xC0 | 3 = C3 and then 0x80 | 0x29 = A9.
        out[0] = char(0xC0 | (cp >> 6));
        out[1] = char(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000)
    {
        out[0] = char(0xE0 | (cp >> 12));
        out[1] = char(0x80 | ((cp >> 6) & 0x3F));
        out[2] = char(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (cp >> 18));
    out[1] = char(0x80 | ((cp >> 12) & 0x3F));
    out[2] = char(0x80 | ((cp >> 6) & 0x3F));
    out[3] = char(0x80 | (cp & 0x3F));
    return 4;
}

namespace
{
    // Writes into a caller's buffer of code units.
    struct UnitWriter
    {
        using value_type = uint16_t;
        uint16_t* out;
        size_t count;

        // Does no bounds check; the buffer must hold one unit for each input byte.
        void push_back(uint16_t unit) { out[count++] = unit; }
    };
}

// Returns true for malformed text too, because bad sequences are replaced and do not stop the
// conversion.
bool ConvertUTF8ToUTF16(const char* text, size_t length, uint16_t* out, size_t* outCount)
{
    UnitWriter writer{out, 0};
    AppendUTF8AsUTF16(text, length, writer);
    if (outCount)
        *outCount = writer.count;
    return true;
}

void ConvertUTF16ToUTF8(const uint16_t* text, size_t length, core::string& out)
{
    AppendUTF16AsUTF8(text, length, out);
}
