// Strings: UTF-16 allocation and UTF-8 decoding.
#include <cstdint>
#include <cstring>
#include <string>

#include "Platform/Ostrel/OstrelInternal.h"
#include "Runtime/Utilities/UTF8.h"

using namespace ostrel;

// ---- strings ----------------------------------------------------------------------------------------

static String* AllocateString(int32_t length)
{
    // Three units take 16 + 4 + 2 * 4 = 28 bytes, the last unit being the terminator. Widening
    // length before adding 1 keeps INT32_MAX from overflowing.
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
    // An empty string copies nothing, so chars may be null when length is 0.
    if (length > 0)
        std::memcpy(string->chars, chars, sizeof(char16_t) * size_t(length));
    return string;
}

String* ostrel::NewStringLen(const char* utf8, size_t length)
{
    // ASCII text, the common case, widens byte by byte straight into the string.
    size_t ascii = 0;
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass
    // as ASCII.
    if (utf8 != nullptr)
        while (ascii < length && static_cast<unsigned char>(utf8[ascii]) < 0x80)
            ++ascii;
    if (utf8 != nullptr && ascii == length && length <= size_t(INT32_MAX))
    {
        String* string = AllocateString(int32_t(length));
        for (size_t i = 0; i < length; ++i)
            string->chars[i] = char16_t(static_cast<unsigned char>(utf8[i]));
        return string;
    }
    // The unit count is known only after decoding: three bytes can become one unit, four bytes a
    // surrogate pair. Null input leaves the buffer empty and gives an empty string.
    std::u16string units;
    if (utf8 != nullptr)
        AppendUTF8AsUTF16(utf8, length, units);
    return NewStringUTF16(units.data(), int32_t(units.size()));
}

std::string ostrel::ToUTF8(const String* text)
{
    std::string out;
    // Null and empty strings both give an empty result.
    if (text != nullptr)
        AppendUTF16AsUTF8(text->chars, size_t(text->length), out);
    return out;
}

String* ostrel::NewString(const char* utf8)
{
    // Null stays null here, whereas NewStringLen turns it into an empty string.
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
    // Points into the object itself, so it must not outlive the string.
    return string->chars;
}
int32_t ostrel_api_string_length(OstrelString* string)
{
    // Counts UTF-16 units without the terminator; a surrogate pair counts as two.
    return string->length;
}
