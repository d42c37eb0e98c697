// Text ("old-style") property lists: { key = value; }, ( value, value ), <hex data> and strings,
// quoted or bare; // and /* */ comments. Every scalar is a string. A file of bare "key = value;"
// pairs without braces is a dictionary, as strings files are.
#include <cstring>

#include "Platform/Foundation/PropertyList.h"
#include "Runtime/Utilities/UTF8.h"
#include "Runtime/Utilities/Word.h"

namespace plat
{
    namespace
    {
        bool IsBareChar(char c)
        {
            // '/' belongs to the set, so a bare value such as a//b is read whole: comments are
            // recognised only between tokens, where Skip runs.
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                std::strchr("_$+/:.-", c) != nullptr;
        }

        // A recursive reader with one forward cursor over bytes it does not own. ReadValue chooses
        // the form by its first character, and ReadEntries and ReadArray call it back for what
        // they contain. ReadString does not skip white space itself, so its callers run Skip
        // first.
        struct TextPlistReader
        {
            const char* cur;
            const char* end;
            std::string error;

            bool Fail(const char* reason)
            {
                if (error.empty())
                    error = reason;
                return false;
            }

            // Skips white space and comments; false on an unterminated block comment.
            bool Skip()
            {
                // Loops because white space and comments can follow one another in any number and
                // order.
                for (;;)
                {
                    while (cur < end && (*cur == ' ' || *cur == '\t' || *cur == '\r' || *cur == '\n'))
                        ++cur;
                    if (end - cur >= 2 && cur[0] == '/' && cur[1] == '/')
                    {
                        // The newline is left for the next round to skip. A line comment may also
                        // end with the data, which is no error.
                        while (cur < end && *cur != '\n')
                            ++cur;
                        continue;
                    }
                    if (end - cur >= 2 && cur[0] == '/' && cur[1] == '*')
                    {
                        const char* close = nullptr;
                        for (const char* p = cur + 2; end - p >= 2 && !close; ++p)
                            if (p[0] == '*' && p[1] == '/')
                                close = p;
                        if (!close)
                            return Fail("unterminated comment");
                        cur = close + 2;
                        continue;
                    }
                    return true;
                }
            }

            bool AppendCodeUnit(uint32_t unit, std::string& out)
            {
                char bytes[4];
                out.append(bytes, EncodeUTF8(unit, bytes));
                // The constant true lets callers return this call directly.
                return true;
            }

            // \U followed by four hex digits; a surrogate pair is one character.
            bool ReadUnicodeEscape(std::string& out)
            {
                // Reads exactly four hex digits into one UTF-16 unit: 00E9 gives 14 * 16 + 9 =
                // 233. The end of the data counts as a bad digit, so a cut-off escape fails
                // instead of being read past.
                auto readUnit = [this](uint32_t& unit) {
                    unit = 0;
                    for (int i = 0; i < 4; ++i)
                    {
                        const int digit = cur < end ? HexDigitOf(*cur) : -1;
                        if (digit < 0)
                            return Fail("bad \\U escape");
                        unit = unit * 16 + uint32_t(digit);
                        ++cur;
                    }
                    return true;
                };
                uint32_t unit = 0;
                if (!readUnit(unit))
                    return false;
                // A low surrogate can only be the second half of a pair, so it is refused in first
                // place. After the next test only a high surrogate is left, which needs a partner.
                if (IsLowSurrogate(unit))
                    return Fail("unpaired surrogate in a \\U escape");
                if (!IsHighSurrogate(unit))
                    return AppendCodeUnit(unit, out);
                uint32_t low = 0;
                // The second half must follow at once as an escape of its own: \UD83D\UDE00 is the
                // single character U+1F600.
                if (end - cur < 2 || cur[0] != '\\' || (cur[1] != 'U' && cur[1] != 'u'))
                    return Fail("unpaired surrogate in a \\U escape");
                cur += 2;
                // If the digits themselves are bad, readUnit has already recorded its reason, and
                // Fail keeps that one.
                if (!readUnit(low) || !IsLowSurrogate(low))
                    return Fail("unpaired surrogate in a \\U escape");
                return AppendCodeUnit(CombineSurrogates(unit, low), out);
            }

            bool ReadEscape(std::string& out)
            {
                // The backslash has been consumed by ReadString, so this is reached when the data
                // ends right after it.
                if (cur >= end)
                    return Fail("unterminated string");
                const char c = *cur++;
                static const char kFrom[] = "abfnrtv";
                static const char kTo[] = "\a\b\f\n\r\t\v";
                // The two tables run in parallel: 'n' is at index 3 of kFrom, and index 3 of kTo
                // is the newline. strchr also finds the terminator of kFrom, so a zero byte has to
                // be excluded explicitly.
                if (const char* at = std::strchr(kFrom, c); at != nullptr && c != '\0')
                {
                    out.push_back(kTo[at - kFrom]);
                    return true;
                }
                if (c == 'U' || c == 'u')
                    return ReadUnicodeEscape(out);
                if (c >= '0' && c <= '7')
                {
                    // Up to three octal digits: a byte value, taken as a character code.
                    uint32_t value = uint32_t(c - '0');
                    // Takes at most two more digits, so \1012 is 'A' (octal 101 = 65) followed by
                    // a plain '2'.
                    for (int i = 0; i < 2 && cur < end && *cur >= '0' && *cur <= '7'; ++i)
                        value = value * 8 + uint32_t(*cur++ - '0');
                    return AppendCodeUnit(value, out);
                }
                out.push_back(c);
                return true;
            }

            bool ReadString(std::string& out)
            {
                // Either quote opens a string and only the same one closes it, so "it's" needs no
                // escape. The text is appended, so out must be empty on entry.
                if (cur < end && (*cur == '"' || *cur == '\''))
                {
                    const char quote = *cur++;
                    for (;;)
                    {
                        if (cur >= end)
                            return Fail("unterminated string");
                        const char c = *cur;
                        if (c == quote)
                            break;
                        if (c == '\\')
                        {
                            ++cur;
                            if (!ReadEscape(out))
                                return false;
                            continue;
                        }
                        out.push_back(c);
                        ++cur;
                    }
                    ++cur;
                    // Raw bytes were copied unchecked, so the finished string is validated as a
                    // whole. Bare strings need no such test, as IsBareChar lets only ASCII
                    // through.
                    if (!IsValidUTF8(out.data(), out.size()))
                        return Fail("string is not UTF-8");
                    return true;
                }
                const char* start = cur;
                while (cur < end && IsBareChar(*cur))
                    ++cur;
                // A bare string cannot be empty; an empty value has to be written with quotes.
                // This is also where unexpected punctuation ends up.
                if (cur == start)
                    return Fail("expected a value");
                out.assign(start, cur);
                return true;
            }

            bool ReadData(PlistValue& out)
            {
                ++cur;
                out.type = PlistValue::kData;
                // The first digit of a pair still waiting for its second, or -1 when none is.
                int high = -1;
                for (;;)
                {
                    // Skipping before each digit allows spaces and comments anywhere, even inside
                    // a pair.
                    if (!Skip())
                        return false;
                    if (cur >= end)
                        return Fail("unterminated data");
                    if (*cur == '>')
                        break;
                    const int digit = HexDigitOf(*cur);
                    if (digit < 0)
                        return Fail("bad data digit");
                    ++cur;
                    if (high < 0)
                        high = digit;
                    else
                    {
                        // <48 69> gives 4 * 16 + 8 = 72 and 6 * 16 + 9 = 105, the two bytes "Hi".
                        out.text.push_back(char(high * 16 + digit));
                        high = -1;
                    }
                }
                ++cur;
                // A digit still waiting at the closing '>' means that half a byte is missing.
                return high < 0 || Fail("odd number of data digits");
            }

            // key = value; pairs until the closing character (or the end when close is 0).
            bool ReadEntries(PlistValue& out, char close, int depth)
            {
                out.type = PlistValue::kDictionary;
                for (;;)
                {
                    if (!Skip())
                        return false;
                    // With a closing character the end of the data is an error, reported just
                    // below; with close 0 it is the normal end.
                    if (close ? (cur < end && *cur == close) : cur >= end)
                        break;
                    if (cur >= end)
                        return Fail("unterminated dictionary");
                    PlistEntry entry;
                    if (!ReadString(entry.key) || !Skip())
                        return false;
                    if (cur >= end || *cur != '=')
                        return Fail("expected '=' after a dictionary key");
                    ++cur;
                    // Values are one level deeper than their dictionary, which is what makes the
                    // limit in ReadValue take effect.
                    if (!ReadValue(entry.value, depth + 1) || !Skip())
                        return false;
                    // The semicolon is required after every pair, the last one included.
                    if (cur >= end || *cur != ';')
                        return Fail("expected ';' after a dictionary value");
                    ++cur;
                    out.entries.push_back(std::move(entry));
                }
                if (close)
                    ++cur;
                return true;
            }

            bool ReadArray(PlistValue& out, int depth)
            {
                ++cur;
                out.type = PlistValue::kArray;
                for (;;)
                {
                    if (!Skip())
                        return false;
                    // Tested before each element, so both "()" and a comma before the closing
                    // bracket, as in "(a, b,)", are accepted.
                    if (cur < end && *cur == ')')
                        break;
                    PlistValue element;
                    if (!ReadValue(element, depth + 1) || !Skip())
                        return false;
                    out.elements.push_back(std::move(element));
                    // A comma is consumed here, but ')' is left in place for the test at the top
                    // of the loop.
                    if (cur < end && *cur == ',')
                        ++cur;
                    else if (cur >= end || *cur != ')')
                        return Fail("expected ',' or ')' in an array");
                }
                ++cur;
                return true;
            }

            bool ReadValue(PlistValue& out, int depth)
            {
                // Bounds the recursion through ReadEntries and ReadArray; the outermost value has
                // depth 0.
                if (depth > kPlistMaxDepth)
                    return Fail("nested too deeply");
                if (!Skip())
                    return false;
                if (cur >= end)
                    return Fail("expected a value");
                if (*cur == '{')
                {
                    ++cur;
                    return ReadEntries(out, '}', depth);
                }
                if (*cur == '(')
                    return ReadArray(out, depth);
                if (*cur == '<')
                    return ReadData(out);
                // Whatever does not open a container or data must be a string; ReadString refuses
                // characters that cannot start one.
                out.type = PlistValue::kString;
                return ReadString(out.text);
            }
        };

        const char* SkipByteOrderMark(const char* data, size_t size)
        {
            return size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0 ? data + 3 : data;
        }
    }

    bool IsTextPropertyList(const char* data, size_t size)
    {
        // Works on a reader of its own, so nothing is consumed; ParseTextPropertyList starts again
        // from the beginning.
        TextPlistReader reader{SkipByteOrderMark(data, size), data + size, std::string()};
        // An unterminated comment of the text form is that form's error to report.
        if (!reader.Skip())
            return true;
        // Data with nothing but white space and comments is not claimed as text, so
        // ParsePropertyList passes it on to the XML reader, which reports the error.
        if (reader.cur >= reader.end)
            return false;
        // XML starts with a declaration, a document type or the plist element.
        const size_t left = size_t(reader.end - reader.cur);
        // Text data also starts with '<', but none of these three characters is a hex digit, so
        // <0a1b> is still taken as text.
        if (*reader.cur == '<' && left >= 2 && (reader.cur[1] == '?' || reader.cur[1] == '!' || reader.cur[1] == 'p'))
            return false;
        return true;
    }

    bool ParseTextPropertyList(const char* data, size_t size, PlistValue& out, std::string& error)
    {
        out = PlistValue();
        const char* start = SkipByteOrderMark(data, size);
        TextPlistReader reader{start, data + size, std::string()};
        // The second Skip passes trailing white space and comments, so anything left after it is
        // real content.
        bool ok = reader.ReadValue(out, 0) && reader.Skip();
        if (ok && reader.cur < reader.end)
        {
            // A strings file: bare pairs at the top level.
            if (out.type == PlistValue::kString && *reader.cur == '=')
            {
                out = PlistValue();
                // Reading restarts from the beginning because the first key was already consumed
                // and ReadEntries needs it again. The reader's error is still empty, since nothing
                // has failed so far.
                reader.cur = start;
                ok = reader.ReadEntries(out, 0, 0);
            }
            else
                ok = reader.Fail("unexpected text after the property list");
        }
        // The partly built tree is dropped on failure, and error is written only then.
        if (!ok)
        {
            error = reader.error;
            out = PlistValue();
        }
        return ok;
    }
}
