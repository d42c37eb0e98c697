// Arbitrary bytes through the text helpers: UTF-8/UTF-16 conversion, Base64 and hex decoding,
// number parsing and printing, split, trim, replace, the formatters, comparisons, the string
// builder and the path-name functions. Three control bytes pick a separator, a part limit, the
// searched range and a replacement; the rest is the text. Round trips and the documented shapes
// of results are checked. Shared by the fuzz target and the mutation test.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Runtime/Core/Containers/StringBuilder.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LudexVersion.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/TextUtil.h"
#include "Runtime/Utilities/UTF8.h"
#include "Runtime/Utilities/Word.h"

namespace text_fuzz
{
    // Plain padded Base64 that does not use the engine's decoder, so CheckEncodings can test that
    // decoder against it. Every group of up to 3 bytes becomes 4 characters: the single byte "M"
    // (0x4D) gives v = 0x4D0000 and "TQ==". An empty input gives an empty string.
    inline std::string Base64Encode(const uint8_t* bytes, size_t count)
    {
        static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        for (size_t i = 0; i < count; i += 3)
        {
            const uint32_t v = uint32_t(bytes[i]) << 16 | (i + 1 < count ? uint32_t(bytes[i + 1]) << 8 : 0) |
                (i + 2 < count ? bytes[i + 2] : 0);
            // v has at most 24 bits, so this index is below 64 without a mask.
            out += kAlphabet[v >> 18];
            out += kAlphabet[(v >> 12) & 63];
            out += i + 1 < count ? kAlphabet[(v >> 6) & 63] : '=';
            out += i + 2 < count ? kAlphabet[v & 63] : '=';
        }
        return out;
    }

    // The buffer has one unit more than the text has bytes. It is therefore never empty, and a
    // decoder that writes one unit too many is reported by the count check in CheckConversions
    // instead of overrunning the vector.
    inline std::vector<uint16_t> ToUTF16(std::string_view text)
    {
        std::vector<uint16_t> units(text.size() + 1);
        size_t count = 0;
        ConvertUTF8ToUTF16(text.data(), text.size(), units.data(), &count);
        units.resize(count);
        return units;
    }

    // The copy is made with its size, so NUL characters inside the text survive.
    inline std::string ToUTF8(const std::vector<uint16_t>& units)
    {
        core::string out(kMemTempAlloc);
        ConvertUTF16ToUTF8(units.data(), units.size(), out);
        return std::string(out.c_str(), out.size());
    }

    inline bool Contains(const std::vector<uint16_t>& units, uint16_t unit)
    {
        for (uint16_t u : units)
            if (u == unit)
                return true;
        return false;
    }

    // CheckCutting applies this to both the text and the joined parts, so that only the other
    // bytes and their order are compared.
    inline std::string Without(std::string_view text, char c)
    {
        std::string out;
        for (char t : text)
            if (t != c)
                out += t;
        return out;
    }

    inline const char* CheckConversions(std::string_view text)
    {
        // UTF-8 in: at most one unit per byte; well-formed text (no replacement needed) round-trips,
        // and whatever came out encodes and decodes to the same units.
        const std::vector<uint16_t> units = ToUTF16(text);
        if (units.size() > text.size())
            return "UTF-8 decoding wrote more units than bytes";
        const std::string back = ToUTF8(units);
        // Text that holds a genuine U+FFFD also skips this comparison, because it cannot be told
        // from a replacement.
        if (!Contains(units, 0xFFFD) && back != text)
            return "well-formed UTF-8 did not round-trip";
        // This must hold for malformed input too, since back then holds proper encodings of U+FFFD
        // where the bad bytes were.
        if (ToUTF16(back) != units)
            return "re-encoded UTF-8 decodes to other units";
        // The constructor takes a C string, so the other side is also converted from c_str(); both
        // then end at the first NUL.
        UTF16String holder(std::string(text).c_str(), kMemTempAlloc);
        if (size_t(holder.length) != ToUTF16(std::string(text).c_str()).size())
            return "UTF16String length differs from the conversion";

        // The same bytes as UTF-16 units: lone surrogates become U+FFFD, nothing else changes.
        std::vector<uint16_t> raw(text.size() / 2);
        // An odd last byte is dropped. With fewer than two bytes raw is empty and its data pointer
        // may be null, which memcpy must not get.
        if (!raw.empty())
            std::memcpy(raw.data(), text.data(), raw.size() * 2);
        std::vector<uint16_t> expected = raw;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            // A high surrogate directly followed by a low one is a valid pair, and the extra ++i
            // steps over both. D800 0041 is expected to become FFFD 0041, and so is DC00 0041.
            const bool high = expected[i] >= 0xD800 && expected[i] <= 0xDBFF;
            if (high && i + 1 < expected.size() && expected[i + 1] >= 0xDC00 && expected[i + 1] <= 0xDFFF)
                ++i;
            else if (expected[i] >= 0xD800 && expected[i] <= 0xDFFF)
                expected[i] = 0xFFFD;
        }
        if (ToUTF16(ToUTF8(raw)) != expected)
            return "UTF-16 units did not round-trip through UTF-8";
        return nullptr;
    }

    inline const char* CheckEncodings(std::string_view text)
    {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
        // Base64 of any bytes decodes to them; one byte less room refuses (room 0 asks for the length).
        const std::string encoded = Base64Encode(bytes, text.size());
        // The extra byte keeps the pointer non-null for empty text, which matters because a null
        // buffer is the request for the estimate further down.
        std::vector<uint8_t> decoded(text.size() + 1);
        if (Base64Decode(encoded.data(), encoded.size(), decoded.data(), 0) != text.size())
            return "Base64 exact length is wrong";
        // Empty text is left out: its size as the room would be 0, which asks for the length
        // again.
        if (!text.empty())
        {
            if (Base64Decode(encoded.data(), encoded.size(), decoded.data(), text.size()) != text.size() ||
                std::memcmp(decoded.data(), bytes, text.size()) != 0)
                return "Base64 did not round-trip";
            // A single byte is left out for the same reason, as one less would be room 0.
            if (text.size() > 1 && Base64Decode(encoded.data(), encoded.size(), decoded.data(), text.size() - 1) != 0)
                return "Base64 wrote into a buffer too small";
        }
        // Any text: the estimate covers the exact length, and decoding fills exactly that.
        const size_t estimate = Base64Decode(text.data(), text.size(), nullptr, 0);
        const size_t exact = Base64Decode(text.data(), text.size(), decoded.data(), 0);
        if (exact > estimate)
            return "Base64 estimate below the exact length";
        std::vector<uint8_t> room(estimate);
        // An exact length of 0 means there is nothing to decode, and passing it as the room would
        // be another request for the length.
        if (exact > 0 && Base64Decode(text.data(), text.size(), room.data(), room.size()) != exact)
            return "Base64 decoded another length than it counted";
        if (exact > 0 && Base64Decode(text.data(), text.size(), room.data(), exact) != exact)
            return "Base64 refused a buffer of the exact length";

        // Hex of any bytes decodes to them; any text decodes without reading past its digits.
        const core::string hex = BytesToHexString(bytes, text.size());
        std::vector<uint8_t> fromHex(text.size() + 1);
        HexStringToBytes(hex.c_str(), text.size(), fromHex.data());
        if (!text.empty() && std::memcmp(fromHex.data(), bytes, text.size()) != 0)
            return "hex did not round-trip";
        // The output is not compared, since the text need not be hex digits. The count is in
        // bytes, two digits each: 5 characters decode to 2 bytes and the last one is not asked
        // for.
        const std::string exactText(text);
        HexStringToBytes(exactText.data(), exactText.size() / 2, fromHex.data());
        return nullptr;
    }

    // Takes an integer and a float from the first bytes of the text for print-and-parse round
    // trips, then parses the text itself.
    inline const char* CheckNumbers(std::string_view text)
    {
        int64_t s64 = 0;
        uint64_t u64 = 0;
        float f = 0.0f;
        if (!text.empty())
        {
            // Shorter texts fill only the first bytes and leave the rest zero. All three values
            // share the same leading bytes of the text.
            std::memcpy(&s64, text.data(), std::min<size_t>(8, text.size()));
            std::memcpy(&u64, text.data(), std::min<size_t>(8, text.size()));
            std::memcpy(&f, text.data(), std::min<size_t>(4, text.size()));
        }
        if (StringToSInt64(Int64ToString(s64).view()) != s64 || StringToUInt64(UInt64ToString(u64).view()) != u64)
            return "64-bit integers did not round-trip";
        if (StringToInt(IntToString(int32_t(s64)).view()) != int32_t(s64) ||
            StringToUInt32(UIntToString(uint32_t(u64)).view()) != uint32_t(u64))
            return "32-bit integers did not round-trip";
        if (std::isfinite(f))
        {
            const core::string printed = FloatToString(f);
            int consumed = 0;
            const float parsed = ParseSimpleFloat(printed.c_str(), &consumed);
            // The parser must use up the whole printed text. The tolerance grows with the value
            // and has a fixed floor for values near zero: 0.010001 for 1000, 0.000001 for 0.
            if (size_t(consumed) != printed.size() || std::fabs(parsed - f) > 1e-5f * std::fabs(f) + 1e-6f)
                return "a float did not round-trip through its text";
        }
        // Parsing stays inside the text; the value is the same at every width.
        const std::string terminated(text);
        int consumed = 0;
        ParseSimpleFloat(terminated.c_str(), &consumed);
        // The parser sees a C string, so the limit is strlen and not text.size(), which also
        // counts bytes after a NUL.
        if (consumed < 0 || size_t(consumed) > std::strlen(terminated.c_str()))
            return "float parsing consumed past the text";
        // The 32-bit parsers must give the low 32 bits of the 64-bit result, on overflow as well:
        // 4294967297 has to come out as 1.
        if (int32_t(StringToSInt64(text)) != StringToInt(text) ||
            uint32_t(StringToUInt64(text)) != StringToUInt32(text))
            return "integer parsers disagree";
        // The result is not compared; the call only has to get through any value, negative ones
        // included.
        FormatBytes(s64);
        return nullptr;
    }

    // Runs the splitting, trimming, replacing and comparing functions on one text. startPos is the
    // start of the replacement and is used again below as a comparison length and a prefix length.
    inline const char* CheckCutting(std::string_view text, char separator, size_t maxParts, std::string_view search,
        std::string_view replacement, size_t startPos)
    {
        // Split: parts are non-empty, within the limit, and hold every non-separator byte in order;
        // only the last part under a limit may hold separators.
        dynamic_array<std::string_view> parts(kMemTempAlloc);
        Split(text, separator, parts, maxParts);
        dynamic_array<core::string> copies(kMemTempAlloc);
        Split(text, separator, copies, maxParts);
        // A limit of 0 means no limit. Both overloads must agree on the count before copies[i] may
        // be indexed along with parts[i].
        if (copies.size() != parts.size() || (maxParts != 0 && parts.size() > maxParts))
            return "split made the wrong number of parts";
        std::string joined;
        for (size_t i = 0; i < parts.size(); ++i)
        {
            if (parts[i].empty() || copies[i].view() != parts[i])
                return "split made an empty or differing part";
            // With "a,b,c" and a limit of 2 the last part may be "b,c"; without a limit no part
            // may hold a comma.
            if (parts[i].find(separator) != std::string_view::npos && (maxParts == 0 || i + 1 != parts.size()))
                return "a split part holds the separator";
            joined += parts[i];
        }
        // The separator is removed from the joined parts as well, because the last part under a
        // limit may have kept some.
        if (Without(joined, separator) != Without(text, separator))
            return "split lost or reordered bytes";

        // Trim: a piece of the text with only trimmed bytes around it.
        const std::string_view blanks(" \t\n\r");
        const std::string_view trimmed = Trim(text, blanks);
        // front() and back() need a non-empty view, and an empty result has no bytes to check.
        if (!trimmed.empty() &&
            (trimmed.data() < text.data() || trimmed.data() + trimmed.size() > text.data() + text.size() ||
                blanks.find(trimmed.front()) != blanks.npos || blanks.find(trimmed.back()) != blanks.npos))
            return "trim left a trimmed byte or left the text";
        const core::string trimmedCopy = Trim(core::string(text.data(), text.size(), kMemTempAlloc), " \t\n\r");
        if (trimmedCopy.view() != trimmed)
            return "both trims differ";

        // Replace: every occurrence from startPos, left to right, none overlapping.
        core::string replaced(text.data(), text.size(), kMemTempAlloc);
        Replace(replaced, search, replacement, startPos);
        std::string expected(text);
        // An empty search text, or a start at or past the end, must leave the text as it was.
        if (!search.empty() && startPos < expected.size())
        {
            std::string out = expected.substr(0, startPos);
            size_t from = startPos;
            // The search goes on in the original text behind each match, so inserted text is never
            // searched: "aaa" with "aa" replaced by "b" gives "ba".
            for (size_t at = expected.find(search, from); at != std::string::npos; at = expected.find(search, from))
            {
                out.append(expected, from, at - from);
                out.append(replacement);
                from = at + search.size();
            }
            out.append(expected, from, std::string::npos);
            expected = out;
        }
        if (replaced.view() != expected)
            return "replace differs from replacing each occurrence";

        // Comparisons on pieces of the text itself.
        const std::string terminated(text);
        const char* t = terminated.c_str();
        // The functions below take C strings, so their text ends at the first NUL and may be
        // shorter than the view.
        const size_t length = std::strlen(t);
        // Only the size of search is used here. The piece is cut from t itself and is no longer
        // than t, so the pointer to the tail stays inside the text.
        const std::string prefix(t, std::min(length, search.size()));
        if (!BeginsWith(t, prefix.c_str()) || !BeginsWithCaseInsensitive(t, prefix.c_str()) ||
            !EndsWith(t, length, t + length - prefix.size(), prefix.size()))
            return "a text does not begin or end with its own piece";
        std::string upper(t);
        for (char& c : upper)
            c = ToUpperASCII(c);
        if (StrICmp(t, upper.c_str()) != 0 || StrNICmp(t, upper.c_str(), startPos) != 0 || StrCmp(t, t) != 0)
            return "case-insensitive comparison failed on the same text";
        const std::string pattern(search);
        // startPos serves as the prefix length. A match must end within the first min(length,
        // startPos) characters; a null result is accepted without a check.
        const char* found = FindInPrefix(t, pattern.c_str(), startPos);
        const size_t patternLength = std::strlen(pattern.c_str());
        if (found &&
            (found < t || found + patternLength > t + std::min(length, startPos) ||
                std::strncmp(found, pattern.c_str(), patternLength) != 0))
            return "a found pattern lies outside the prefix";
        IsUrlWithScheme(t);
        // Neither copy is compared. The first gets the full text size for a 16-byte buffer, the
        // second a value of 0 to 8 with an 8-byte buffer, so both ends of the range are tried.
        char fixed[16];
        CopyToFixedBuffer16(fixed, text.data(), text.size());
        char cut[8];
        CopyStringTruncated(cut, text.data(), startPos % 9, text.size());
        return nullptr;
    }

    inline const char* CheckFormatting(std::string_view text, size_t chunk)
    {
        const std::string terminated(text);
        // Only a text without braces has a result known in advance, so the comparisons below are
        // limited to those; the others just have to format without trouble.
        const bool plain = terminated.find_first_of("{}") == std::string::npos;
        const core::string placeholders = FormatWithPlaceholders(terminated.c_str(), "zero", "one", nullptr);
        // Padding widths come from the format text unchecked (format texts are code, not data): texts
        // asking for a million columns or more are not formatted.
        bool vastWidth = false;
        // digits counts the current run of digits and falls back to 0 at any other character.
        // Seven in a row stop the loop, wherever they stand: "{0,1000000}" is not formatted,
        // "{0,999999}" is.
        for (size_t digits = 0, i = 0; i < text.size() && !vastWidth; ++i)
            vastWidth = (digits = (text[i] >= '0' && text[i] <= '9') ? digits + 1 : 0) >= 7;
        const core::string composite = vastWidth
            ? core::string(text.data(), text.size(), kMemTempAlloc)
            : core::Format(text, 7, "seven", core::NamedArg("n", int64_t(-3)), std::string_view("v"));
        // placeholders was made from a C string and is compared up to the first NUL; composite was
        // made from the view and is compared with the whole text.
        if (plain && (placeholders.view() != std::string_view(terminated.c_str()) || composite.view() != text))
            return "formatting changed a text without placeholders";
        // 255 in hex is "FF", and the width of -4 pads it on the right to four columns, which
        // gives the two spaces before "N".
        if (plain &&
            core::Format(std::string("{0,-4:X}{n}") + terminated, 255, core::NamedArg("n", "N")).view() !=
                "FF  N" + terminated)
            return "placeholders before a plain text were not replaced";

        // The builder joins what it was given, whatever the chunk size.
        StringBuilder builder(kMemTempAlloc, 1 + chunk % 17);
        // Both sizes come from one control byte, so pieces may be larger or smaller than the
        // builder's chunks: 19 gives chunks of 3 and pieces of 5 characters.
        for (size_t at = 0; at < text.size(); at += 1 + chunk % 5)
            builder.Append(text.substr(at, 1 + chunk % 5));
        if (builder.GetLength() != text.size() || builder.ToString().view() != text)
            return "the string builder lost bytes";
        LudexVersion version(terminated.c_str());
        (void)version;
        return nullptr;
    }

    // Checks properties that hold for any path, such as being a prefix or a suffix, rather than
    // exact results.
    inline const char* CheckPaths(std::string_view path, std::string_view other)
    {
        const core::string extension = GetPathNameExtension(path);
        const core::string stripped = StripPathExtension(path);
        if (!extension.empty() && AppendPathNameExtension(stripped.view(), extension.view()).view() != path)
            return "stripped path and extension do not make the path";
        // A path may end in a bare dot: "name." has no extension, yet stripping may take the dot,
        // so one byte less is accepted.
        if (extension.empty() && stripped.view() != path && stripped.size() + 1 != path.size())
            return "a path without extension lost more than its dot";
        const core::string last = GetLastPathComponent(path);
        // An empty component is allowed. For "dir/" it is the only result that passes, since any
        // longer suffix holds the slash.
        if (!path.ends_with(last.view()) || last.find('/') != core::string::npos)
            return "the last component is not a slash-free suffix";
        const core::string parent = RemoveLastPathComponent(path);
        // A parent of "/" is accepted for every path; any other must be the beginning of the path,
        // and the empty string counts as one.
        if (parent.view() != "/" && !path.starts_with(parent.view()))
            return "the parent is not a prefix";
        if (!path.ends_with(RemoveFirstPathComponent(path).view()) || !path.ends_with(RemoveLeadingSlash(path).view()))
            return "a removed first component left no suffix";
        const core::string joined = AppendPathName(path, other);
        // Slashes that meet at the joint may merge: "a/" and "/b" may give "a/b". The condition
        // inside substr is 1 in that case and 0 otherwise, so other is then compared from its
        // second character.
        if (!joined.view().starts_with(path) ||
            (!other.empty() &&
                !joined.view().ends_with(other.substr(other.front() == '/' && !path.empty() && path.back() == '/'))))
            return "an appended path does not hold both parts";
        const size_t baseLength = std::min(path.size(), other.size());
        // The base is cut from the path itself, so it is always a true prefix of it. The result is
        // not compared.
        ReplacePathBase(path, path.substr(0, baseLength), other);
        core::string converted(path.data(), path.size(), kMemTempAlloc);
        ConvertBackslashesToSlashes(converted);
        if (converted.size() != path.size() || converted.find('\\') != core::string::npos)
            return "backslash conversion changed the length or left one";
        const std::string terminated(path);
        const std::string prefix(other);
        for (bool atStart : {true, false})
        {
            const char* rest = SkipPathPrefix(terminated.c_str(), prefix.c_str(), std::strlen(prefix.c_str()), atStart);
            // A pointer to the terminating NUL is allowed, as when the prefix is the whole path.
            if (rest < terminated.c_str() || rest > terminated.c_str() + std::strlen(terminated.c_str()))
                return "a skipped prefix points outside the path";
        }
        PathToPlatformPath(path);
        return nullptr;
    }

    inline std::vector<uint8_t> Bytes(std::string_view text)
    {
        return std::vector<uint8_t>(text.begin(), text.end());
    }

    // Control bytes, then texts: numbers, Base64, mixed UTF-8, separated lists, paths and
    // placeholders.
    inline std::vector<std::vector<uint8_t>> Seeds()
    {
        using namespace std::string_view_literals;
        // The sv suffix carries the length; without it the seed that begins with \x00 would end up
        // empty. The path seed is split after \x29 because the A of "Assets" would be read as
        // another hex digit. In the first seed 0x23 picks 2 bytes at position 3, so "12" is the
        // search text.
        return {
            Bytes("\x08\x23\x1A  -1234567.25e3 0x1F"sv),
            Bytes("\x00\x40\x02TGV2ZWwgZGF0YQ==\n aGk="sv),
            Bytes("\x01\x52\x29"
                  "Assets/Scenes/Garage.scene/../level0.assets"sv),
            Bytes("\x1B\x31\x13key=value;; a=b ;c=\xC3\xA9\xE2\x9C\x93\xF0\x9F\x98\x80"sv),
            Bytes("\x02\x24\x0A{0} and {1}, {{braces}} {n} {0,-5:X4} {9}"sv),
            Bytes("\x04\x05\x44\xED\xA0\x80\xC0\xAF\xF4\x90\x80\x80 \\win\\path\\file.tar.gz"sv),
        };
    }

    // Null when every check holds, else what failed.
    inline const char* Run(const uint8_t* data, size_t size)
    {
        // Missing control bytes stay 0, so an input of fewer than three bytes still runs every
        // check, on an empty text.
        uint8_t control[3] = {0, 0, 0};
        for (size_t i = 0; i < 3 && i < size; ++i)
            control[i] = data[i];
        const size_t skip = std::min<size_t>(size, 3);
        const std::string_view text(reinterpret_cast<const char*>(data) + skip, size - skip);

        static const char kSeparators[] = {',', '/', ';', '=', ' ', '\0', '.', '\n'};
        // The low three bits pick one of the eight separators and the next three the part limit, 0
        // to 7. 0x1B gives '=' and a limit of 3.
        const char separator = kSeparators[control[0] & 7];
        const size_t maxParts = (control[0] >> 3) & 7;
        // The remainder keeps the position inside the text, where substr would throw if it were
        // past the end. Empty text is handled apart, as it would mean a division by zero.
        const size_t searchAt = text.empty() ? 0 : (control[1] & 15) % text.size();
        // The shift binds tighter than the &, so bits 4 to 6 give a length of 0 to 7; substr
        // shortens it at the end of the text.
        const std::string_view search = text.substr(searchAt, control[1] >> 4 & 7);
        const std::string_view replacement = text.substr(0, control[2] & 7);
        // The upper five bits give 0 to 31, which may lie past the end of the text; the checks
        // must cope with that.
        const size_t startPos = control[2] >> 3;

        // The first failure skips the remaining checks. The messages are string literals, so the
        // returned pointer stays valid.
        const char* failure = CheckConversions(text);
        if (!failure)
            failure = CheckEncodings(text);
        if (!failure)
            failure = CheckNumbers(text);
        if (!failure)
            failure = CheckCutting(text, separator, maxParts, search, replacement, startPos);
        if (!failure)
            failure = CheckFormatting(text, control[0]);
        // Only the size of search is used, and it never exceeds the text: the last bytes become
        // the other path. "a/b.c" with a size of 2 is checked as "a/b" and ".c".
        if (!failure)
            failure = CheckPaths(text.substr(0, text.size() - search.size()), text.substr(text.size() - search.size()));
        return failure;
    }
}
