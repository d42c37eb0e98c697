/*
 * Implements byte-wise text helpers: comparison, number parsing and printing, formatting,
 * splitting, replacing, and hex and Base64 conversion. Case folding goes through ToLowerASCII one
 * byte at a time. The integer parsers share one magnitude scan and differ in how they apply the
 * sign and narrow the result. Placeholder expansion and Base64 decoding can run the same routine
 * once without output to learn the length and again to write, so both passes have to stay in step.
 * Output functions that take a raw buffer either receive its size or rely on the caller to provide
 * the space described at the function.
 */
#include "Runtime/Utilities/Word.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"

// A text shorter than the prefix fails at its terminating zero, which differs from the prefix
// character there, so reading stops at that point.
bool BeginsWith(const char* text, const char* prefix)
{
    while (*prefix)
    {
        if (*text != *prefix)
            return false;
        ++text;
        ++prefix;
    }
    return true;
}

bool BeginsWithCaseInsensitive(const char* text, const char* prefix)
{
    while (*prefix)
    {
        if (ToLowerASCII(*text) != ToLowerASCII(*prefix))
            return false;
        ++text;
        ++prefix;
    }
    return true;
}

// The length check comes first because textLength - suffixLength is unsigned and would wrap for a
// longer suffix.
bool EndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    if (textLength < suffixLength)
        return false;
    return std::memcmp(text + textLength - suffixLength, suffix, suffixLength) == 0;
}

bool EndsWithCaseInsensitive(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    if (textLength < suffixLength)
        return false;
    const char* tail = text + textLength - suffixLength;
    for (size_t i = 0; i < suffixLength; ++i)
        if (ToLowerASCII(tail[i]) != ToLowerASCII(suffix[i]))
            return false;
    return true;
}

// Testing *a is enough to stop at either end: if b ends first, its zero differs from *a.
int StrCmp(const char* a, const char* b)
{
    while (*a && *a == *b)
    {
        ++a;
        ++b;
    }
    return int(static_cast<unsigned char>(*a)) - int(static_cast<unsigned char>(*b));
}

int StrICmp(const char* a, const char* b)
{
    while (*a && ToLowerASCII(*a) == ToLowerASCII(*b))
    {
        ++a;
        ++b;
    }
    // Returns the difference of the folded bytes, so 'B' against 'a' gives 98 - 97 = 1.
    return int(static_cast<unsigned char>(ToLowerASCII(*a))) - int(static_cast<unsigned char>(ToLowerASCII(*b)));
}

int StrNICmp(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        char ca = ToLowerASCII(a[i]);
        char cb = ToLowerASCII(b[i]);
        // Equal characters that are both zero end the comparison with 0; without that test the
        // loop would read past both texts when n is larger.
        if (ca != cb || ca == 0)
            return int(static_cast<unsigned char>(ca)) - int(static_cast<unsigned char>(cb));
    }
    return 0;
}

// Finds the pattern just where it lies completely within the first n bytes, and stops earlier at
// the terminating zero of text.
const char* FindInPrefix(const char* text, const char* pattern, size_t n)
{
    size_t patternLength = std::strlen(pattern);
    if (patternLength == 0)
        return text;
    if (n < patternLength)
        return nullptr;
    // With n = 10 and a pattern of 5 the last start tried is 5, so "world" at offset 6 of "hello
    // world" is not found. The inner comparison cannot pass the end of text, because a zero there
    // matches no pattern character.
    for (size_t start = 0; start + patternLength <= n && text[start] != 0; ++start)
    {
        size_t i = 0;
        while (i < patternLength && text[start + i] == pattern[i])
            ++i;
        if (i == patternLength)
            return text + start;
    }
    return nullptr;
}

namespace
{
    // Shared by the four integer parsers: magnitude wrapped to 64 bits and the sign.
    uint64_t ParseMagnitude(std::string_view text, bool& negative)
    {
        negative = false;
        size_t i = 0;
        // The range 9 to 13 covers tab, line feed, vertical tab, form feed and carriage return.
        while (i < text.size() && (text[i] == ' ' || (text[i] >= 9 && text[i] <= 13)))
            ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        {
            negative = text[i] == '-';
            ++i;
        }
        uint64_t value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        {
            // Unsigned arithmetic wraps modulo 2^64, so too many digits give a wrapped value and
            // no error.
            value = value * 10 + uint64_t(text[i] - '0');
            ++i;
        }
        return value;
    }
}

int32_t StringToInt(std::string_view text)
{
    bool negative;
    uint64_t v = ParseMagnitude(text, negative);
    // The sign is applied in 64 unsigned bits before narrowing, which avoids signed overflow. For
    // "-12" the low 32 bits of 0 - 12 are those of -12; for "4294967297" they are 1.
    return static_cast<int32_t>(negative ? 0 - v : v);
}

uint32_t StringToUInt32(std::string_view text)
{
    bool negative;
    uint64_t v = ParseMagnitude(text, negative);
    // A negative number becomes 0 and is not wrapped around.
    return negative ? 0 : static_cast<uint32_t>(v);
}

int64_t StringToSInt64(std::string_view text)
{
    bool negative;
    uint64_t v = ParseMagnitude(text, negative);
    return static_cast<int64_t>(negative ? 0 - v : v);
}

uint64_t StringToUInt64(std::string_view text)
{
    bool negative;
    uint64_t v = ParseMagnitude(text, negative);
    return negative ? 0 : v;
}

core::string IntToString(int32_t value)
{
    // The longest value, "-2147483648", takes 11 characters and the terminating zero.
    char buffer[16];
    int n = std::snprintf(buffer, sizeof(buffer), "%i", value);
    return core::string(buffer, size_t(n));
}

core::string UIntToString(uint32_t value)
{
    char buffer[16];
    int n = std::snprintf(buffer, sizeof(buffer), "%u", value);
    return core::string(buffer, size_t(n));
}

core::string Int64ToString(int64_t value)
{
    // Both 64-bit printers need at most 20 characters and the zero.
    char buffer[32];
    int n = std::snprintf(buffer, sizeof(buffer), "%lli", static_cast<long long>(value));
    return core::string(buffer, size_t(n));
}

core::string UInt64ToString(uint64_t value)
{
    char buffer[32];
    int n = std::snprintf(buffer, sizeof(buffer), "%llu", static_cast<unsigned long long>(value));
    return core::string(buffer, size_t(n));
}

core::string FloatToString(float value)
{
    char buffer[64];
    int n = std::snprintf(buffer, sizeof(buffer), "%f", double(value));
    if (n < 0)
        return core::string();
    // The length returned by snprintf leaves out the terminating zero, so a length equal to the
    // buffer size would already mean a cut.
    if (size_t(n) < sizeof(buffer))
        return core::string(buffer, size_t(n));
    // Very large magnitudes print more than the stack buffer holds.
    return FormatString("%f", double(value));
}

// Reads an optional sign, digits, and an optional point with more digits. It skips no white space
// and reads no exponent. A lone sign or point counts as consumed, so "-" gives a count of 1 with a
// zero value.
float ParseSimpleFloat(const char* text, int* consumed)
{
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }
    double value = 0.0;
    while (*p >= '0' && *p <= '9')
    {
        // Accumulating in double and rounding to float at the end loses less than working in float
        // throughout.
        value = value * 10.0 + double(*p - '0');
        ++p;
    }
    if (*p == '.')
    {
        ++p;
        // The weight of the next decimal: ".25" adds 2 * 0.1 and then 5 * 0.01.
        double factor = 0.1;
        while (*p >= '0' && *p <= '9')
        {
            value += double(*p - '0') * factor;
            factor *= 0.1;
            ++p;
        }
    }
    if (consumed)
        *consumed = int(p - text);
    return float(negative ? -value : value);
}

// Returns the smaller of the full length and the buffer size. A result equal to size therefore
// means the text was cut and size - 1 characters are stored, so it must not be used as an index
// for the terminating zero.
int VFormatToBuffer(char* buffer, size_t size, const char* format, va_list args)
{
    // Nothing can be stored in an empty buffer, and size - 1 below would wrap.
    if (size == 0)
        return 0;
    int n = std::vsnprintf(buffer, size, format, args);
    // Ends the buffer with a zero even if vsnprintf reported an error.
    buffer[size - 1] = 0;
    if (n < 0)
        return 0;
    return size_t(n) < size ? n : int(size);
}

int FormatToBuffer(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = VFormatToBuffer(buffer, size, format, args);
    va_end(args);
    return n;
}

core::string VFormatString(const char* format, va_list args)
{
    char buffer[10240];
    int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
    if (n < 0)
        n = 0;
    // vsnprintf returns the length the full text would have had, which may lie far beyond the
    // buffer, so it is clipped to the 10239 characters really written.
    if (size_t(n) >= sizeof(buffer))
        n = int(sizeof(buffer) - 1);
    return core::string(buffer, size_t(n));
}

core::string FormatStringTemp(const char* format, ...)
{
    // One byte more than the longest result, so that 10240 characters fit with their terminating
    // zero.
    char buffer[10241];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    // Covers both an encoding error and empty output; either way the result has the ordinary
    // string label, not the temporary one.
    if (n < 1)
        return core::string(kMemString);
    return core::string(buffer, size_t(n) < sizeof(buffer) - 1 ? size_t(n) : sizeof(buffer) - 1, kMemTempAlloc);
}

core::string FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    core::string s = VFormatString(format, args);
    va_end(args);
    return s;
}

namespace
{
    // One pass over the format; writes when out is given. Returns the result length.
    size_t ExpandPlaceholders(const char* format, const char* const* texts, int count, char* out)
    {
        size_t length = 0;
        // Counting and writing share this step, so the length found by the first pass is the one
        // the second pass fills.
        auto put = [&](const char* s, size_t n) {
            if (out)
                std::memcpy(out + length, s, n);
            length += n;
        };
        const char* p = format;
        while (*p)
        {
            // Doubled braces are tested before single ones; otherwise the first of them would open
            // a placeholder.
            if (p[0] == '{' && p[1] == '{')
            {
                put("{", 1);
                p += 2;
            }
            else if (p[0] == '}' && p[1] == '}')
            {
                put("}", 1);
                p += 2;
            }
            else if (p[0] == '{')
            {
                const char* close = std::strchr(p + 1, '}');
                // Without a closing brace the placeholder extends to the end of the format.
                const char* next = close ? close + 1 : p + std::strlen(p);
                if (p[1] >= '0' && p[1] <= '9')
                {
                    // Just the first digit is looked at, so "{1:x}" also selects text 1. One digit
                    // is enough for the ten texts the caller accepts.
                    int d = p[1] - '0';
                    if (d < count)
                        put(texts[d], std::strlen(texts[d]));
                    else
                    {
                        // With no text for the number the placeholder is copied up to its closing
                        // brace, and the brace is added separately. An unclosed "{5" therefore
                        // comes out as "{5}".
                        const char* end = close ? close : next;
                        put(p, size_t(end - p));
                        put("}", 1);
                    }
                }
                // A name that does not begin with a digit reaches this point without output, so
                // "a{name}b" becomes "ab".
                p = next;
            }
            else if (p[0] == '}')
            {
                put("}", 1);
                ++p;
            }
            else
            {
                const char* run = p;
                // Copies a whole run of ordinary characters at once. The first one is no brace
                // here, so the run is never empty and the outer loop moves on.
                while (*p && *p != '{' && *p != '}')
                    ++p;
                put(run, size_t(p - run));
            }
        }
        return length;
    }
}

// Takes up to ten texts followed by a null pointer. With fewer than ten the null is required,
// because nothing else ends the reading of the argument list.
core::string FormatWithPlaceholders(const char* format, ...)
{
    const char* texts[10];
    int count = 0;
    va_list args;
    va_start(args, format);
    while (count < 10)
    {
        const char* t = va_arg(args, const char*);
        if (!t)
            break;
        texts[count++] = t;
    }
    va_end(args);
    // With no texts the format is returned as it is, so doubled braces stay doubled.
    if (count == 0)
        return core::string(format);

    // The first pass just measures, which decides between the stack buffer and a heap block.
    size_t length = ExpandPlaceholders(format, texts, count, nullptr);
    char stackBuffer[2000];
    char* buffer = length < sizeof(stackBuffer)
        ? stackBuffer
        : static_cast<char*>(LUDEX_MALLOC(kMemTempAlloc, length + 1));
    ExpandPlaceholders(format, texts, count, buffer);
    // The expansion writes no terminating zero, so the length is passed along. The string must be
    // built before the block is freed.
    core::string result(buffer, length);
    if (buffer != stackBuffer)
        LUDEX_FREE(kMemTempAlloc, buffer);
    return result;
}

// Changes unit at half of the next one, so 512 bytes print as "0.5 KB". Negative sizes stand for
// an unknown amount.
core::string FormatBytes(int64_t bytes)
{
    if (bytes < 0)
        return core::string("Unknown");
    if (bytes < 512)
        return FormatString("%lld B", static_cast<long long>(bytes));
    if (bytes < 512 * 1024)
        return FormatString("%01.1f KB", double(bytes) / 1024.0);
    // Whole mebibytes and kibibytes first, on purpose.
    if (bytes >= 512LL * 1024 * 1024)
        return FormatString("%01.2f GB", double(bytes / (1 << 20)) / 1024.0);  // NOLINT(bugprone-integer-division)
    // The integer division drops the incomplete kibibyte first: 536870911 becomes 524287, and /
    // 1024.0 prints as "512.0". Gigabytes have already returned above.
    return FormatString("%01.1f MB", double(bytes / (1 << 10)) / 1024.0);      // NOLINT(bugprone-integer-division)
}

core::string ConcatStrings(const char* a, const char* b)
{
    size_t la = std::strlen(a), lb = std::strlen(b);
    core::string s;
    // Reserves the combined length first, so the two appends need not grow the string step by
    // step.
    s.reserve(la + lb);
    s.append(a, la);
    s.append(b, lb);
    return s;
}

core::string ConcatStrings(const core::string& a, const char* b)
{
    // The result takes the memory label of the first string.
    core::string s(a.get_memory_label());
    size_t lb = std::strlen(b);
    s.reserve(a.size() + lb);
    s.append(a);
    s.append(b, lb);
    return s;
}

core::string JoinNonEmpty(const core::string& a, const core::string& separator, const core::string& b)
{
    core::string s(a);
    if (!a.empty() && !b.empty())
        s.append(separator);
    s.append(b);
    return s;
}

// Empty parts keep their separators here, unlike in JoinNonEmpty: "a", "" and "b" joined by ","
// give "a,,b".
core::string Join(const dynamic_array<core::string>& parts, const core::string& separator)
{
    core::string s;
    for (size_t i = 0; i < parts.size(); ++i)
    {
        if (i)
            s.append(separator);
        s.append(parts[i]);
    }
    return s;
}

// Returns a view into the given text, so the result must not outlive it.
std::string_view Trim(std::string_view text, std::string_view characters)
{
    if (characters.empty())
        return text;
    size_t first = text.find_first_not_of(characters);
    // Nothing but trimmed characters: the position is npos and must not enter the arithmetic
    // below.
    if (first == std::string_view::npos)
        return text.substr(0, 0);
    size_t last = text.find_last_not_of(characters);
    // For "xxabcxx" the first kept character is at 2 and the last at 4, which gives 4 - 2 + 1 = 3
    // characters.
    return text.substr(first, last - first + 1);
}

core::string Trim(const core::string& text, const char* characters)
{
    // The view overload does the trimming; the new string keeps the label of the source.
    std::string_view v = Trim(text.view(), std::string_view(characters));
    return core::string(v.data(), v.size(), text.get_memory_label());
}

namespace
{
    // Passes each part to push as a view into text and leaves it to the caller to copy or keep it.
    // Empty pieces are skipped, and maxParts of 0 sets no limit.
    template<typename Part, typename Push>
    void SplitImpl(std::string_view text, char separator, size_t maxParts, Push push)
    {
        // A limit of one leaves nothing to cut; the text goes out whole, separators included.
        if (maxParts == 1)
        {
            if (!text.empty())
                push(text);
            return;
        }
        size_t counter = maxParts;
        size_t start = 0;
        size_t pos;
        while ((pos = text.find(separator, start)) != std::string_view::npos)
        {
            // Two separators in a row, or one at the start, leave an empty piece, which is neither
            // pushed nor counted.
            if (pos > start)
            {
                push(text.substr(start, pos - start));
                if (counter != 0)
                {
                    // The part just pushed leaves room for one more, which takes the rest. For
                    // "a,b,c,d" with a limit of 3, "a" lowers the counter to 2, "b" stops the
                    // loop, and "c,d" follows.
                    if (counter == 2)
                    {
                        start = pos + 1;
                        break;
                    }
                    --counter;
                }
            }
            start = pos + 1;
        }
        // After a trailing separator start equals the size, so no empty last part appears.
        if (start < text.size())
            push(text.substr(start));
    }
}

// Parts are added behind whatever the array already holds; it is not cleared.
void Split(std::string_view text, char separator, dynamic_array<core::string>& parts, size_t maxParts)
{
    SplitImpl<core::string>(text, separator, maxParts, [&](std::string_view v) {
        parts.emplace_back(core::string(v.data(), v.size()));
    });
}

// The views point into the caller's text and become invalid with it.
void Split(std::string_view text, char separator, dynamic_array<std::string_view>& parts, size_t maxParts)
{
    SplitImpl<std::string_view>(text, separator, maxParts, [&](std::string_view v) { parts.push_back(v); });
}

// Replaces occurrences from left to right, beginning at startPos. The search always resumes behind
// the last match, so inserted text is not searched again. The search and replacement views should
// not point into text, which is modified here.
void Replace(core::string& text, std::string_view search, std::string_view replacement, size_t startPos)
{
    if (search.empty() || startPos >= text.size())
        return;
    // Equal lengths allow overwriting in place: no byte moves and the size stays the same, so one
    // data pointer serves the whole loop.
    if (search.size() == replacement.size())
    {
        size_t pos = text.view().find(search, startPos);
        if (pos == core::string::npos)
            return;
        char* data = text.data();
        for (; pos != core::string::npos; pos = std::string_view(data, text.size()).find(search, pos + search.size()))
            std::memcpy(data + pos, replacement.data(), replacement.size());
        return;
    }
    // This view stays valid because text is not touched until the result is complete.
    std::string_view source = text.view();
    size_t pos = source.find(search, startPos);
    if (pos == std::string_view::npos)
        return;
    core::string result(text.get_memory_label());
    // Everything before startPos is carried over unchanged, even if it contains a match.
    result.append(source.data(), startPos);
    size_t from = startPos;
    for (; pos != std::string_view::npos; pos = source.find(search, from))
    {
        result.append(source.data() + from, pos - from);
        result.append(replacement.data(), replacement.size());
        // For "aaa" with "aa" replaced by "b", this moves to 2 and the last 'a' is appended after
        // the loop, giving "ba".
        from = pos + search.size();
    }
    result.append(source.data() + from, source.size() - from);
    // Must come last, since source still refers to the old contents of text.
    text = std::move(result);
}

bool IsUrlWithScheme(const char* text)
{
    const char* p = text;
    while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z'))
        ++p;
    // The tests run left to right and stop at the first failure, so a text that ends early is not
    // read past its zero. At least one letter is needed before the colon.
    return p != text && p[0] == ':' && p[1] == '/' && p[2] == '/';
}

// Copies what fits and always ends with a zero, unless the destination has no space at all. The
// early return also keeps destinationSize - 1 from wrapping.
void CopyStringTruncated(char* destination, const char* source, size_t destinationSize, size_t sourceLength)
{
    if (destinationSize == 0)
        return;
    size_t n = sourceLength < destinationSize - 1 ? sourceLength : destinationSize - 1;
    std::memcpy(destination, source, n);
    destination[n] = 0;
}

// Always writes exactly 16 bytes, padding short text with zeros. Text of 16 or more characters
// leaves no terminating zero, so readers must limit themselves to the field.
void CopyToFixedBuffer16(char* destination, const char* source, size_t length)
{
    size_t n = length < 16 ? length : 16;
    std::memcpy(destination, source, n);
    std::memset(destination + n, 0, 16 - n);
}

// Writes two characters for each byte, high half first, and no terminating zero, so out needs 2 *
// count bytes. 0xAB becomes "ab".
void BytesToHexString(const void* bytes, size_t count, char* out)
{
    static const char kDigits[] = "0123456789abcdef";
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i)
    {
        out[2 * i] = kDigits[b[i] >> 4];
        out[2 * i + 1] = kDigits[b[i] & 15];
    }
}

core::string BytesToHexString(const void* bytes, size_t count)
{
    core::string s;
    // The string must have its final size before the digits are written straight into its data.
    s.resize(count * 2);
    BytesToHexString(bytes, count, s.data());
    return s;
}

namespace
{
    // Relies on the ASCII order of digits, upper case and lower case letters: 'A' is 65 - 55 = 10
    // and 'a' is 97 - 87 = 10. The caller must pass a hexadecimal digit.
    int HexDigitValue(char c)
    {
        if (c <= '9')
            return c - '0';
        if (c <= 'Z')
            return c - 55;
        return c - 87;
    }
}

// Reads 2 * byteCount characters without looking for an end, so the text must have that many. "7f"
// gives 7 * 16 + 15 = 127.
void HexStringToBytes(const char* text, size_t byteCount, void* out)
{
    uint8_t* o = static_cast<uint8_t*>(out);
    for (size_t i = 0; i < byteCount; ++i)
        o[i] = uint8_t(HexDigitValue(text[2 * i]) * 16 + HexDigitValue(text[2 * i + 1]));
}

namespace
{
    // The classes are negative so that they cannot collide with the digit values 0 to 63 in the
    // same table.
    enum : int8_t
    {
        kB64Invalid = -1,
        kB64Skip = -2,
        kB64End = -3
    };

    struct Base64Table
    {
        int8_t cls[256];
        // The order matters: everything starts as invalid, then the alphabet, the padding sign and
        // the skipped characters overwrite their entries.
        constexpr Base64Table() : cls()
        {
            for (int i = 0; i < 256; ++i)
                cls[i] = kB64Invalid;
            const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            for (int i = 0; i < 64; ++i)
                cls[static_cast<unsigned char>(alphabet[i])] = int8_t(i);
            cls[int('=')] = kB64End;
            // The zero byte is skipped along with white space.
            for (int c : {0, 9, 10, 11, 12, 13, 32})
                cls[c] = kB64Skip;
        }
    };
    constexpr Base64Table kBase64;

    // Decodes into out (or only counts when out is null). Returns false on an invalid byte.
    bool Base64Run(const char* text, size_t length, uint8_t* out, size_t outSize, size_t& written)
    {
        written = 0;
        uint32_t group = 0;
        int chars = 0;
        auto flush = [&]() -> bool {
            // Two, three or four collected characters give one, two or three bytes. A single
            // leftover character has just 6 bits, less than a byte, and is dropped.
            if (chars >= 2)
            {
                // Moves a short group to the top of the 24 bits. For "TQ" the values 19 and 16
                // make 1232; shifted by 12, its top byte is 77, which is 'M'.
                uint32_t v = group << (6 * (4 - chars));
                uint8_t bytes[3] = {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
                size_t n = size_t(chars - 1);
                if (out)
                {
                    // Checked before copying, so a group that does not fit is not written in part.
                    if (written + n > outSize)
                        return false;
                    std::memcpy(out + written, bytes, n);
                }
                written += n;
            }
            // Starting afresh lets decoding go on after padding, and makes the second '=' of a
            // pair do nothing.
            group = 0;
            chars = 0;
            return true;
        };
        for (size_t i = 0; i < length; ++i)
        {
            int8_t c = kBase64.cls[static_cast<unsigned char>(text[i])];
            if (c == kB64Skip)
                continue;
            if (c == kB64Invalid)
                return false;
            if (c == kB64End)
            {
                if (!flush())
                    return false;
                continue;
            }
            group = (group << 6) | uint32_t(c);
            if (++chars == 4 && !flush())
                return false;
        }
        // Handles a tail without padding: in "TWFuTQ" the last two characters give the final byte.
        return flush();
    }
}

// A null out returns an estimate without looking at the text, a size of 0 returns the exact
// length, and otherwise the text is decoded. A result of 0 means bad input, too little space or
// nothing to decode.
size_t Base64Decode(const char* text, size_t length, uint8_t* out, size_t outSize)
{
    // Never below the exact length, because four characters give at most three bytes.
    size_t estimate = length * 3 / 4 + 3;
    if (!out)
        return estimate;
    size_t exact = 0;
    if (outSize == 0)
        return Base64Run(text, length, nullptr, 0, exact) ? exact : 0;
    // A buffer at least as large as the estimate needs no counting pass. A smaller one is measured
    // first, so it is refused before anything is written.
    if (outSize < estimate)
    {
        if (!Base64Run(text, length, nullptr, 0, exact) || exact > outSize)
            return 0;
    }
    size_t written = 0;
    // An invalid byte gives 0 even if earlier groups have already been written to out.
    return Base64Run(text, length, out, outSize, written) ? written : 0;
}

// Works on single bytes and keeps the length.
void ToLowerInPlace(core::string& text)
{
    for (char& c : text)
        c = ToLowerASCII(c);
}
