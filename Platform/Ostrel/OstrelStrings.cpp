// Strings: UTF-16 allocation and UTF-8 decoding.
#include <cstring>
#include <string>

#include "Platform/Ostrel/OstrelInternal.h"

using namespace ostrel;

// ---- strings ----------------------------------------------------------------------------------------

static String* AllocateString(int32_t length)
{
    size_t size = sizeof(Object) + sizeof(int32_t) + sizeof(char16_t) * (size_t(length) + 1);
    String* string = static_cast<String*>(Allocate(g_Corlib.string, size, false));
    string->length = length;
    return string;
}

String* ostrel::NewStringUTF16(const char16_t* chars, int32_t length)
{
    if (length < 0)
        ostrel_aot_throw_index_out_of_range();
    String* string = AllocateString(length);
    if (length > 0)
        std::memcpy(string->chars, chars, sizeof(char16_t) * size_t(length));
    return string;
}

// Decodes UTF-8; malformed sequences become U+FFFD.
static void DecodeUTF8(const unsigned char* s, size_t n, std::u16string& out)
{
    size_t i = 0;
    while (i < n)
    {
        unsigned c = s[i];
        uint32_t cp;
        size_t extra;
        uint32_t min;
        if (c < 0x80)
        {
            out.push_back(char16_t(c));
            ++i;
            continue;
        }
        else if ((c & 0xE0) == 0xC0)
        {
            cp = c & 0x1F;
            extra = 1;
            min = 0x80;
        }
        else if ((c & 0xF0) == 0xE0)
        {
            cp = c & 0x0F;
            extra = 2;
            min = 0x800;
        }
        else if ((c & 0xF8) == 0xF0)
        {
            cp = c & 0x07;
            extra = 3;
            min = 0x10000;
        }
        else
        {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        size_t j = 1;
        for (; j <= extra && i + j < n && (s[i + j] & 0xC0) == 0x80; ++j)
            cp = (cp << 6) | (s[i + j] & 0x3F);
        if (j <= extra || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        {
            out.push_back(u'\uFFFD');
            i += j;
            continue;
        }
        i += j;
        if (cp >= 0x10000)
        {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        }
        else
            out.push_back(char16_t(cp));
    }
}

String* ostrel::NewStringLen(const char* utf8, size_t length)
{
    std::u16string units;
    if (utf8 != nullptr)
        DecodeUTF8(reinterpret_cast<const unsigned char*>(utf8), length, units);
    return NewStringUTF16(units.data(), int32_t(units.size()));
}

String* ostrel::NewString(const char* utf8)
{
    return utf8 != nullptr ? NewStringLen(utf8, std::strlen(utf8)) : nullptr;
}

OstrelString* ostrel_api_new_string_utf16(const char16_t* chars, int32_t length)
{
    if (length < 0)
        return nullptr;
    return NoThrow([&] { return NewStringUTF16(chars, length); });
}

OstrelString* ostrel_api_new_string_len(const char* utf8, uint32_t length)
{
    return NoThrow([&] { return NewStringLen(utf8, length); });
}

OstrelString* ostrel_api_new_string_wrapper(const char* utf8)
{
    return NoThrow([&] { return NewString(utf8); });
}

char16_t* ostrel_api_string_chars(OstrelString* string)
{
    return string->chars;
}
int32_t ostrel_api_string_length(OstrelString* string)
{
    return string->length;
}
