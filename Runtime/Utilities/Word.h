// Byte-string utilities: ASCII case folding, number parsing and printing, printf-style and
// placeholder formatting, memory sizes, trimming, splitting, joining, replacing, hex and Base64.
// Only A-Z are folded; every other byte compares unchanged.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/dynamic_array.h"

inline char ToLowerASCII(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}
inline char ToUpperASCII(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - ('a' - 'A')) : c;
}
// The value of a hexadecimal digit (either case), -1 for any other character.
inline int HexDigitOf(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
// Lowers A-Z of the string in place (a string referring to text it does not own copies it first).
void ToLowerInPlace(core::string& text);

// Comparison (zero-terminated texts unless a length is given)
bool BeginsWith(const char* text, const char* prefix);
bool BeginsWithCaseInsensitive(const char* text, const char* prefix);
bool EndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength);
bool EndsWithCaseInsensitive(const char* text, size_t textLength, const char* suffix, size_t suffixLength);
int StrCmp(const char* a, const char* b);
int StrICmp(const char* a, const char* b);
int StrNICmp(const char* a, const char* b, size_t n);
// First occurrence of the pattern lying completely within the first n bytes of the text.
const char* FindInPrefix(const char* text, const char* pattern, size_t n);

// Numbers. Leading white space is skipped, one sign is accepted, digits accumulate in 64 bits
// (wrapping); the unsigned forms give 0 for a negative text.
int32_t StringToInt(std::string_view text);
uint32_t StringToUInt32(std::string_view text);
int64_t StringToSInt64(std::string_view text);
uint64_t StringToUInt64(std::string_view text);
core::string IntToString(int32_t value);
core::string UIntToString(uint32_t value);
core::string Int64ToString(int64_t value);
core::string UInt64ToString(uint64_t value);
core::string FloatToString(float value);
// Sign, digits and an optional fraction; no exponent. consumed receives the bytes used.
float ParseSimpleFloat(const char* text, int* consumed = nullptr);

// Formatting
int FormatToBuffer(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int VFormatToBuffer(char* buffer, size_t size, const char* format, va_list args);
core::string VFormatString(const char* format, va_list args);
core::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats on the stack: at most 10,240 bytes under label TempAlloc, longer output cut without a
// message; empty output (or a formatting error) gives an empty string under label String.
core::string FormatStringTemp(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Replaces {0} to {9} by the texts given before the terminating null (at most ten).
core::string FormatWithPlaceholders(const char* format, ...);
core::string FormatBytes(int64_t bytes);

// Building and cutting texts
core::string ConcatStrings(const char* a, const char* b);
core::string ConcatStrings(const core::string& a, const char* b);
core::string JoinNonEmpty(const core::string& a, const core::string& separator, const core::string& b);
core::string Join(const dynamic_array<core::string>& parts, const core::string& separator);
core::string Trim(const core::string& text, const char* characters = " \t\n\r");
std::string_view Trim(std::string_view text, std::string_view characters);
inline std::string_view Trim(std::string_view text, const char* characters)
{
    return Trim(text, std::string_view(characters));
}
// Splits at the separator, skipping empty parts; maxParts 0 means no limit, and with a limit the
// rest after the (maxParts-1)th part becomes the last part.
void Split(std::string_view text, char separator, dynamic_array<core::string>& parts, size_t maxParts = 0);
void Split(std::string_view text, char separator, dynamic_array<std::string_view>& parts, size_t maxParts = 0);
void Replace(core::string& text, std::string_view search, std::string_view replacement, size_t startPos = 0);
bool IsUrlWithScheme(const char* text);
void CopyStringTruncated(char* destination, const char* source, size_t destinationSize, size_t sourceLength);
void CopyToFixedBuffer16(char* destination, const char* source, size_t length);
void BytesToHexString(const void* bytes, size_t count, char* out);
core::string BytesToHexString(const void* bytes, size_t count);
void HexStringToBytes(const char* text, size_t byteCount, void* out);
// Standard Base64. Without an output buffer: the estimate length * 3 / 4 + 3. With outSize 0: the
// exact decoded length. Otherwise the bytes written, or 0 on an invalid byte or a too small buffer.
size_t Base64Decode(const char* text, size_t length, uint8_t* out, size_t outSize);
