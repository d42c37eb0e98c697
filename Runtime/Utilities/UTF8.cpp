#include "Runtime/Utilities/UTF8.h"

namespace
{
    const uint16_t kReplacement = 0xFFFD;

    bool IsContinuation(unsigned char c)
    {
        return (c & 0xC0) == 0x80;
    }
}

bool ConvertUTF8ToUTF16(const char* text, size_t length, uint16_t* out, size_t* outCount)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0, n = 0;
    while (i < length)
    {
        unsigned char c = s[i];
        if (c < 0x80)
        {
            out[n++] = c;
            ++i;
            continue;
        }
        int extra;
        uint32_t cp;
        uint32_t minimum;
        if ((c & 0xE0) == 0xC0)
        {
            extra = 1;
            cp = c & 0x1F;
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
        {
            out[n++] = kReplacement;
            ++i;
            continue;
        }
        size_t j = 1;
        while (j <= size_t(extra) && i + j < length && IsContinuation(s[i + j]))
        {
            cp = (cp << 6) | (s[i + j] & 0x3F);
            ++j;
        }
        if (j <= size_t(extra) || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        {
            // A cut sequence consumes what was read of it; the next byte starts afresh.
            out[n++] = kReplacement;
            i += j;
            continue;
        }
        if (cp >= 0x10000)
        {
            cp -= 0x10000;
            out[n++] = uint16_t(0xD800 + (cp >> 10));
            out[n++] = uint16_t(0xDC00 + (cp & 0x3FF));
        }
        else
            out[n++] = uint16_t(cp);
        i += j;
    }
    if (outCount)
        *outCount = n;
    return true;
}

void ConvertUTF16ToUTF8(const uint16_t* text, size_t length, core::string& out)
{
    for (size_t i = 0; i < length; ++i)
    {
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
        {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        else if (cp >= 0xD800 && cp <= 0xDFFF)
            cp = kReplacement;
        char buf[4];
        size_t len;
        if (cp < 0x80)
        {
            buf[0] = char(cp);
            len = 1;
        }
        else if (cp < 0x800)
        {
            buf[0] = char(0xC0 | (cp >> 6));
            buf[1] = char(0x80 | (cp & 0x3F));
            len = 2;
        }
        else if (cp < 0x10000)
        {
            buf[0] = char(0xE0 | (cp >> 12));
            buf[1] = char(0x80 | ((cp >> 6) & 0x3F));
            buf[2] = char(0x80 | (cp & 0x3F));
            len = 3;
        }
        else
        {
            buf[0] = char(0xF0 | (cp >> 18));
            buf[1] = char(0x80 | ((cp >> 12) & 0x3F));
            buf[2] = char(0x80 | ((cp >> 6) & 0x3F));
            buf[3] = char(0x80 | (cp & 0x3F));
            len = 4;
        }
        out.append(buf, len);
    }
}
