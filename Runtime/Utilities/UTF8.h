// UTF-8 <-> UTF-16 conversion and the code-point steps it is made of. Malformed UTF-8 (stray
// continuation bytes, cut or overlong sequences, surrogate code points, values above U+10FFFF) becomes
// U+FFFD per bad sequence; an unpaired UTF-16 surrogate becomes U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/String.h"

constexpr uint32_t kUnicodeReplacement = 0xFFFD;

// Where a bad UTF-8 sequence ends, and so how many U+FFFD a malformed run gives.
enum class UTF8BadSequence : uint8_t
{
    // A lead byte and the continuation bytes after it, up to the length the lead gives.
    Whole,
    // Each maximal subpart (the Unicode recommendation): what could begin a well-formed sequence, else
    // one byte ("\xE0\x80" is two bad sequences, "\xC0" never leads).
    MaximalSubpart,
};

// Decodes the UTF-8 sequence that starts text (length ≥ 1): stores its code point (U+FFFD for a bad
// one) and its length in bytes (at least 1; never past length). False for a bad sequence.
bool DecodeUTF8(const char* text, size_t length, uint32_t& codePoint, size_t& taken,
    UTF8BadSequence rule = UTF8BadSequence::Whole);

// True when the whole text is well-formed UTF-8.
bool IsValidUTF8(const char* text, size_t length);

// The UTF-8 form of a code point (at most U+10FFFF, not a surrogate) into out, which has room for 4
// bytes; returns its length.
size_t EncodeUTF8(uint32_t codePoint, char* out);

inline size_t UTF8LengthOf(uint32_t codePoint)
{
    return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

inline bool IsHighSurrogate(uint32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

inline bool IsLowSurrogate(uint32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

inline uint32_t CombineSurrogates(uint32_t high, uint32_t low)
{
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// The code point at units[i] (i < count), advancing i past it: a high surrogate with the low one after
// it inside count is one code point; an unpaired surrogate gives U+FFFD.
template<typename Unit>
uint32_t NextUTF16CodePoint(const Unit* units, size_t count, size_t& i)
{
    const uint32_t unit = uint32_t(units[i++]);
    if (IsHighSurrogate(unit) && i < count && IsLowSurrogate(uint32_t(units[i])))
        return CombineSurrogates(unit, uint32_t(units[i++]));
    return IsHighSurrogate(unit) || IsLowSurrogate(unit) ? kUnicodeReplacement : unit;
}

// Appends the UTF-16 form of a code point to out (a container of 16-bit units with push_back).
template<typename Units>
void AppendUTF16(uint32_t codePoint, Units& out)
{
    using Unit = typename Units::value_type;
    if (codePoint >= 0x10000)
    {
        codePoint -= 0x10000;
        out.push_back(Unit(0xD800 + (codePoint >> 10)));
        out.push_back(Unit(0xDC00 + (codePoint & 0x3FF)));
    }
    else
        out.push_back(Unit(codePoint));
}

// Appends the UTF-16 form of UTF-8 text to out (a container of 16-bit units with push_back).
template<typename Units>
void AppendUTF8AsUTF16(const char* text, size_t length, Units& out, UTF8BadSequence rule = UTF8BadSequence::Whole)
{
    for (size_t i = 0; i < length;)
    {
        uint32_t codePoint = 0;
        size_t taken = 0;
        DecodeUTF8(text + i, length - i, codePoint, taken, rule);
        AppendUTF16(codePoint, out);
        i += taken;
    }
}

// Writes the UTF-8 form of count UTF-16 units to out (room for 3 bytes a unit); returns its length.
template<typename Unit>
size_t ConvertUTF16ToUTF8(const Unit* units, size_t count, char* out)
{
    size_t written = 0;
    for (size_t i = 0; i < count;)
        written += EncodeUTF8(NextUTF16CodePoint(units, count, i), out + written);
    return written;
}

// Appends the UTF-8 form of count UTF-16 units to out (a string with append(bytes, length)).
template<typename Unit, typename Bytes>
void AppendUTF16AsUTF8(const Unit* units, size_t count, Bytes& out)
{
    char bytes[4];
    for (size_t i = 0; i < count;)
        out.append(bytes, EncodeUTF8(NextUTF16CodePoint(units, count, i), bytes));
}

// The UTF-8 length of count UTF-16 units.
template<typename Unit>
size_t UTF8LengthOfUTF16(const Unit* units, size_t count)
{
    size_t total = 0;
    for (size_t i = 0; i < count;)
        total += UTF8LengthOf(NextUTF16CodePoint(units, count, i));
    return total;
}

// Decodes length bytes into out, which needs room for length code units (a UTF-8 sequence never
// yields more code units than it has bytes). Stores the number of code units written.
bool ConvertUTF8ToUTF16(const char* text, size_t length, uint16_t* out, size_t* outCount);

// Encodes UTF-16 code units as UTF-8 and appends them to out.
void ConvertUTF16ToUTF8(const uint16_t* text, size_t length, core::string& out);
