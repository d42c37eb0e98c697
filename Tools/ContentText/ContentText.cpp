/*
 * Turns the text of a content file into a tree of entries and converts the text of their
 * attributes into numbers, booleans and colours. ReadFile loads the bytes and passes them to Read,
 * which splits them into lines, finds each entry's parent from its indent and has LineParser take
 * the line apart; the first bad line ends the reading with a message. Attribute values stay
 * strings in the tree until a caller hands them to a Parse function, and the Fault functions put
 * into words why such a text was refused. Entry::Find marks what was looked up, so FirstUnused
 * tells something only once the whole document has been handled.
 */
#include "Tools/ContentText/ContentText.h"

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace ContentText
{
    namespace
    {
        // The characters left out are those LineParser gives a meaning to. As '#' is one of them,
        // a comment needs its own line: "box # note" is refused for an unexpected '#'.
        bool IsWordChar(char c)
        {
            // Where char is signed, the bytes of a multi-byte UTF-8 character are negative and
            // would fail the comparison with ' '; the cast lets such letters stand in words.
            const unsigned char u = static_cast<unsigned char>(c);
            return u > ' ' && u != 0x7f && c != '"' && c != '=' && c != '#' && c != '@';
        }

        // The first byte of the text that is not part of a well-formed UTF-8 sequence; end when there is none.
        const char* FirstNotUtf8(const char* at, const char* end)
        {
            while (at < end)
            {
                const unsigned char lead = static_cast<unsigned char>(*at);
                if (lead < 0x80)
                {
                    ++at;
                    continue;
                }
                // The lead byte gives the length, and 0 means it cannot lead: 0x80 to 0xbf only
                // continue a sequence, 0xc0 and 0xc1 would only begin overlong forms, and 0xf5 and
                // up would pass U+10FFFF.
                const int length = lead >= 0xc2 && lead <= 0xdf
                    ? 2
                    : (lead >= 0xe0 && lead <= 0xef ? 3 : (lead >= 0xf0 && lead <= 0xf4 ? 4 : 0));
                // The remaining length is tested before at[1] is read, so a sequence cut off by
                // the end is reported at its lead byte.
                if (length == 0 || end - at < length)
                    return at;
                const unsigned char second = static_cast<unsigned char>(at[1]);
                // The second byte's range excludes overlong forms, surrogates and code points past U+10FFFF.
                const unsigned char low = lead == 0xe0 ? 0xa0 : (lead == 0xf0 ? 0x90 : 0x80);
                // For example ED A0 80 would be the surrogate U+D800: after 0xed the second byte
                // may go no higher than 0x9f, so 0xa0 is refused.
                const unsigned char high = lead == 0xed ? 0x9f : (lead == 0xf4 ? 0x8f : 0xbf);
                if (second < low || second > high)
                    return at;
                for (int i = 2; i < length; ++i)
                    if ((static_cast<unsigned char>(at[i]) & 0xc0) != 0x80)
                        return at;
                at += length;
            }
            return end;
        }

        // One line's tokens into the entry; false with the reason.
        class LineParser
        {
        public:
            LineParser(const char* begin, const char* end) : m_At(begin), m_End(end) {}

            // Expects a fresh entry and a first character that is not a space. The line: light
            // "Key lamp" @sun color=1,1,1 target=@rig gives the kind "light", the word "Key lamp",
            // the id "sun" and the attributes color "1,1,1" and target "@rig".
            bool Parse(Entry& entry, std::string& reason)
            {
                std::string word;
                // Word also succeeds in front of '=', so "light=3" gets its kind here and is
                // refused in the loop, where the '=' begins a token.
                if (!Word(word) || word.empty())
                {
                    reason = "an entry starts with its kind";
                    return false;
                }
                entry.kind = word;
                while (SkipSpaces())
                {
                    if (*m_At == '@')
                    {
                        ++m_At;
                        // Only a second id on the same line is caught here; ids are not compared
                        // between entries.
                        if (!entry.id.empty())
                            return Fail(reason, "a second @id");
                        if (!Word(entry.id) || entry.id.empty())
                            return Fail(reason, "an @ with no id");
                        continue;
                    }
                    std::string value;
                    if (*m_At == '"')
                    {
                        if (!Quoted(value, reason))
                            return false;
                        entry.words.push_back(value);
                        continue;
                    }
                    // When this fails, m_At rests on the character that stopped Word and is not at
                    // the end of the line, so the message can quote it.
                    if (!Word(word) || word.empty())
                        return Fail(reason,
                            static_cast<unsigned char>(*m_At) > ' ' && *m_At != 0x7f
                                ? std::string("an unexpected '") + *m_At + "'"
                                : std::string("an unexpected control character"));
                    if (m_At == m_End || *m_At != '=')
                    {
                        entry.words.push_back(word);
                        continue;
                    }
                    // An unquoted value ends at the next '=', so "a=b=c" is refused when the loop
                    // meets the second one; such a value has to be quoted.
                    ++m_At;
                    if (m_At != m_End && *m_At == '"')
                    {
                        // An empty value is possible only in quotes: key="" is taken, while "key="
                        // with nothing after it is refused below.
                        if (!Quoted(value, reason))
                            return false;
                    }
                    else if (m_At != m_End && *m_At == '@')
                    {
                        // A reference to the entry of the id: the value keeps its "@".
                        ++m_At;
                        if (!Word(value) || value.empty())
                            return Fail(reason, "an @ with no id for '" + word + "'");
                        value.insert(value.begin(), '@');
                    }
                    else if (!Word(value) || value.empty())
                        return Fail(reason, "no value for '" + word + "'");
                    // Keys stay unique within an entry, so the first match in Entry::Find is the
                    // only one.
                    for (const Attribute& attribute : entry.attributes)
                        if (attribute.key == word)
                            return Fail(reason, "a second '" + word + "'");
                    entry.attributes.push_back(Attribute{word, value});
                }
                return true;
            }

        private:
            static bool Fail(std::string& reason, const std::string& text)
            {
                reason = text;
                return false;
            }

            // False at the end of the line.
            bool SkipSpaces()
            {
                // Only spaces separate tokens. A tab is left in place and ends up refused as a
                // control character.
                while (m_At != m_End && *m_At == ' ')
                    ++m_At;
                return m_At != m_End;
            }

            // Takes the longest run of word characters, and returns whether it ended where a token
            // may end. The run may be empty even on success, so callers test both. In ab"c" the
            // quote touches the word, so the result is false with "ab" in out.
            bool Word(std::string& out)
            {
                out.clear();
                while (m_At != m_End && IsWordChar(*m_At))
                    out += *m_At++;
                return m_At == m_End || *m_At == ' ' || *m_At == '=';
            }

            bool Quoted(std::string& out, std::string& reason)
            {
                out.clear();
                ++m_At;
                while (m_At != m_End && *m_At != '"')
                {
                    if (*m_At == '\\')
                    {
                        // The end is tested again after the step, because a backslash may be the
                        // last character of the line.
                        ++m_At;
                        if (m_At == m_End || (*m_At != '"' && *m_At != '\\'))
                            return Fail(reason, "a \\ not before \" or \\");
                    }
                    if (static_cast<unsigned char>(*m_At) < ' ')
                        return Fail(reason, "a control character in a quoted text");
                    out += *m_At++;
                }
                if (m_At == m_End)
                    return Fail(reason, "a quoted text without its closing quote");
                ++m_At;
                // Refuses "a"b and also "a"=1, so a key cannot be quoted.
                if (m_At != m_End && *m_At != ' ')
                    return Fail(reason, "no space after a quoted text");
                return true;
            }

            const char* m_At;
            const char* m_End;
        };
    }

    // Returns null when the key is absent. Looking a key up is what counts as using it, even on a
    // const entry, so ask only for keys that are then acted on: FirstUnused will no longer report
    // them. The pointer leads into the attributes vector and lasts only as long as that is not
    // changed.
    const Attribute* Entry::Find(const char* key) const
    {
        for (const Attribute& attribute : attributes)
            if (attribute.key == key)
            {
                attribute.used = true;
                return &attribute;
            }
        return nullptr;
    }

    std::string Where(const std::string& file, int line, const std::string& message)
    {
        return file + ":" + std::to_string(line) + ": " + message;
    }

    // On failure out keeps the entries read before the bad line, so callers must go by the result.
    bool Read(const char* text, size_t size, const std::string& file, Document& out, std::string& error)
    {
        out.file = file;
        out.entries.clear();
        // The open entries, outermost first.
        std::vector<std::vector<Entry>*> open = {&out.entries};
        // The mark is itself well-formed UTF-8 and its bytes count as word characters, so without
        // this test it would become part of the first entry's kind.
        if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0)
        {
            error = Where(file, 1, "the file starts with a byte order mark; content files are UTF-8 without one");
            return false;
        }
        const char* at = text;
        const char* const end = text + size;
        int number = 0;
        while (at < end)
        {
            ++number;
            const char* lineEnd = at;
            while (lineEnd < end && *lineEnd != '\n')
                ++lineEnd;
            // Taken before the '\r' is dropped, so that the next line starts past both characters
            // of a "\r\n".
            const char* const next = lineEnd < end ? lineEnd + 1 : end;
            if (lineEnd > at && lineEnd[-1] == '\r')
                --lineEnd;
            if (size_t(lineEnd - at) > kMaxLineLength)
            {
                error = Where(file, number, "a line longer than " + std::to_string(kMaxLineLength) + " characters");
                return false;
            }
            // Runs before comments are skipped, so a bad byte in a comment is refused too. The
            // column counts bytes, from 1.
            if (const char* bad = FirstNotUtf8(at, lineEnd); bad != lineEnd)
            {
                static const char kHex[] = "0123456789abcdef";
                const unsigned char byte = static_cast<unsigned char>(*bad);
                error = Where(file, number,
                    std::string("a byte that is not UTF-8 (0x") + kHex[byte >> 4] + kHex[byte & 15] + " at column " +
                        std::to_string(bad - at + 1) + ")");
                return false;
            }
            const char* first = at;
            while (first < lineEnd && *first == ' ')
                ++first;
            // Blank and comment lines leave before the indent is looked at: they may be indented
            // in any way and do not close the entries above them.
            if (first == lineEnd || *first == '#')
            {
                at = next;
                continue;
            }
            if (*first == '\t')
            {
                error = Where(file, number, "a tab; indent with two spaces");
                return false;
            }
            const size_t indent = size_t(first - at);
            // open holds one list per depth that the next entry may have. At the start that is
            // only the top level, so the first entry has no indent. After an entry indented by 2
            // there are three lists: 0, 2 and 4 are accepted, while 6 gives 3 >= 3 and is refused.
            if (indent % 2 != 0 || indent / 2 >= open.size())
            {
                error = Where(file, number,
                    "an indent of " + std::to_string(indent) +
                        " spaces; children are indented two spaces more than their parent");
                return false;
            }
            // This also bounds the recursion of FirstUnusedIn over the children.
            if (indent / 2 >= size_t(kMaxDepth))
            {
                error = Where(file, number, "entries nested deeper than " + std::to_string(kMaxDepth));
                return false;
            }
            // Closes the entries at this depth and deeper, which leaves the parent's list last.
            // This has to come before the push_back below: growing a list may move its entries,
            // and pointers to the children of earlier siblings would then dangle.
            open.resize(indent / 2 + 1);
            Entry entry;
            entry.line = number;
            std::string reason;
            if (!LineParser(first, lineEnd).Parse(entry, reason))
            {
                error = Where(file, number, reason);
                return false;
            }
            open.back()->push_back(std::move(entry));
            // The address is taken from the stored entry, since the local one has been moved from
            // and ends with this pass. It holds because the list containing that entry does not
            // grow again until this pointer has been dropped.
            open.push_back(&open.back()->back().children);
            at = next;
        }
        return true;
    }

    // The path doubles as the file name in the messages of Read.
    bool ReadFile(const std::string& path, Document& out, std::string& error)
    {
        // Only a regular file is read, and no more of it than the limit: a folder, a pipe or a device (a link to
        // /dev/zero) where a content file should be is refused before it is opened.
        struct stat status;
        // stat follows links, so a link is judged by what it leads to.
        if (::stat(path.c_str(), &status) != 0)
        {
            error = path + (errno == ENOENT ? ": there is no such file" : ": cannot be read");
            return false;
        }
        if (!S_ISREG(status.st_mode))
        {
            error = path + (S_ISDIR(status.st_mode) ? ": is a folder, not a content file" : ": is not a regular file");
            return false;
        }
        const std::string tooLarge = path + ": is larger than " + std::to_string(kMaxFileSize >> 20) + " MiB";
        if (uint64_t(status.st_size) > kMaxFileSize)
        {
            error = tooLarge;
            return false;
        }
        std::ifstream stream(path, std::ios::binary);
        if (!stream)
        {
            error = path + ": cannot be read";
            return false;
        }
        // One byte more than the reported size: a file that was exactly at the limit and has grown
        // since then yields limit + 1 bytes, which the test below notices.
        std::string text(size_t(status.st_size) + 1, '\0');
        stream.read(text.data(), std::streamsize(text.size()));
        // Grown since it was looked at: the limit still holds.
        if (size_t(stream.gcount()) > kMaxFileSize)
        {
            error = tooLarge;
            return false;
        }
        // Cuts the text to what arrived; otherwise the spare zero byte would reach Read as a
        // control character.
        text.resize(size_t(stream.gcount()));
        return Read(text.data(), text.size(), path, out, error);
    }

    namespace
    {
        // Keeps out what strtof and strtod would accept on their own: leading spaces, "inf", "nan"
        // and hexadecimal. The order of the characters is not checked, so "1-2" passes here and is
        // refused by the callers' test that the whole text was consumed.
        bool HasNumberCharacters(const std::string& text)
        {
            if (text.empty() || text.size() > 64)
                return false;
            for (char c : text)
                if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.' || c == 'e' ||
                        c == 'E'))
                    return false;
            return true;
        }
    }

    // Tells a number that is too large from text that is no number. "1e39" is refused by
    // ParseFloat but is a finite double above FLT_MAX, and "1e999" becomes an infinite double;
    // both give true, while "1-2" gives false.
    bool IsNumberPastFloatRange(const std::string& text)
    {
        float unused = 0;
        if (!HasNumberCharacters(text) || ParseFloat(text, unused))
            return false;
        char* stop = nullptr;
        const double value = std::strtod(text.c_str(), &stop);
        return stop == text.c_str() + text.size() && std::fabs(value) > double(FLT_MAX);
    }

    // Leaves out unchanged on failure.
    bool ParseFloat(const std::string& text, float& out)
    {
        if (!HasNumberCharacters(text))
            return false;
        char* stop = nullptr;
        // strtof sets errno on an error but does not clear it on success, so an older value would
        // be mistaken for a failure.
        errno = 0;
        // "1e39" comes back infinite and is refused, while "1e-50" reports ERANGE too but comes
        // back as 0 and is accepted.
        const float value = std::strtof(text.c_str(), &stop);
        // Underflow (a subnormal, or a value nearer 0 than any float) reads as the nearest float; overflow is no
        // number.
        if (stop != text.c_str() + text.size() || (errno != 0 && errno != ERANGE) || !std::isfinite(value) ||
            (errno == ERANGE && std::fabs(value) >= FLT_MIN))
            return false;
        out = value;
        return true;
    }

    // Reads decimal only: "010" is 10, and "0x10" stops at the x and is refused. strtol would skip
    // leading white space, hence the test of the first character.
    bool ParseInt(const std::string& text, int& out)
    {
        if (text.empty() || text.size() > 16)
            return false;
        char* stop = nullptr;
        errno = 0;
        // long may be wider than int, so a value such as 3000000000 can be read without an error
        // and is then refused by the comparison with INT_MAX.
        const long value = std::strtol(text.c_str(), &stop, 10);
        if (stop != text.c_str() + text.size() || errno != 0 || value < INT_MIN || value > INT_MAX ||
            std::isspace(static_cast<unsigned char>(text[0])))
            return false;
        out = int(value);
        return true;
    }

    // Only these two spellings count; "True" and "1" are refused and leave out unchanged.
    bool ParseBool(const std::string& text, bool& out)
    {
        if (text != "true" && text != "false")
            return false;
        out = text == "true";
        return true;
    }

    // Takes one to most numbers. With most = 2, "1,2,3" leaves the loop after two numbers with a
    // comma still pending and fails. On failure out holds the numbers read so far.
    bool ParseNumbers(const std::string& text, std::vector<float>& out, size_t most)
    {
        out.clear();
        size_t from = 0;
        while (out.size() < most)
        {
            const size_t comma = text.find(',', from);
            float value = 0;
            // After a trailing comma from equals the text's length, where substr gives an empty
            // string; ParseFloat refuses that, so "1,2," and "1,,2" both fail.
            if (!ParseFloat(text.substr(from, comma == std::string::npos ? comma : comma - from), value))
                return false;
            out.push_back(value);
            if (comma == std::string::npos)
                return true;
            from = comma + 1;
        }
        return false;
    }

    // A comma selects the form with parts from 0 to 1; without one the text is six hexadecimal
    // digits and an optional alpha. "ff8000/0.5" gives red 1, green 128/255 (about 0.502), blue 0
    // and alpha 0.5. On failure out is unchanged.
    bool ParseColor(const std::string& text, Color& out)
    {
        if (text.find(',') != std::string::npos)
        {
            std::vector<float> values;
            if (!ParseNumbers(text, values, 4) || values.size() < 3)
                return false;
            // Three parts get an alpha of 1, so "1,0.5,0" is opaque.
            values.resize(4, 1.0f);
            for (float value : values)
                if (value < 0 || value > 1)
                    return false;
            out = Color{values[0], values[1], values[2], values[3]};
            return true;
        }
        const size_t slash = text.find('/');
        const std::string rgb = text.substr(0, slash);
        if (rgb.size() != 6)
            return false;
        uint32_t bits = 0;
        for (char c : rgb)
        {
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return false;
            // Setting bit 0x20 turns an upper-case letter into its lower-case one: 'F' becomes
            // 'f', and 'f' - 'a' + 10 is 15.
            bits = bits * 16 + uint32_t(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        float alpha = 1.0f;
        // A slash promises an alpha, so "ff8000/" is refused for its empty one.
        if (slash != std::string::npos && (!ParseFloat(text.substr(slash + 1), alpha) || alpha < 0 || alpha > 1))
            return false;
        out.r = float((bits >> 16) & 0xff) / 255.0f;
        out.g = float((bits >> 8) & 0xff) / 255.0f;
        out.b = float(bits & 0xff) / 255.0f;
        out.a = alpha;
        return true;
    }

    // Meant for text that ParseFloat has refused; for a good number it would still answer "not a
    // number".
    std::string NumberFault(const std::string& text)
    {
        return IsNumberPastFloatRange(text) ? "too large (floats end near 3.4e38)" : "not a number";
    }

    // True means that a bad part was found, and part is then the first one, possibly empty as in
    // "1,,2". The number of parts is not judged: a list that ParseNumbers refuses only for its
    // length gives false here.
    bool FindBadNumberPart(const std::string& text, std::string& part)
    {
        size_t from = 0;
        for (;;)
        {
            const size_t comma = text.find(',', from);
            part = text.substr(from, comma == std::string::npos ? comma : comma - from);
            float unused = 0;
            if (!ParseFloat(part, unused))
                return true;
            if (comma == std::string::npos)
                return false;
            from = comma + 1;
        }
    }

    // Empty when the colour is good. Otherwise it repeats the tests of ParseColor in the same
    // order to name the first that fails, so a rule changed there has to change here too.
    std::string ColorFault(const std::string& text)
    {
        Color unused;
        if (ParseColor(text, unused))
            return std::string();
        static const char* const kParts[] = {"red", "green", "blue", "alpha"};
        if (text.find(',') != std::string::npos)
        {
            // Starts with one part and adds one per comma, so empty parts count as well: "1,,0"
            // has three.
            std::vector<std::string> parts(1);
            for (char c : text)
                if (c == ',')
                    parts.emplace_back();
                else
                    parts.back() += c;
            // This must come before the loop, as it keeps i within the four names of kParts.
            if (parts.size() < 3 || parts.size() > 4)
                return "r,g,b has three or four parts, not " + std::to_string(parts.size());
            for (size_t i = 0; i < parts.size(); ++i)
            {
                float value = 0;
                const std::string what = std::string("its ") + kParts[i] + " part ";
                if (!ParseFloat(parts[i], value))
                    return what + (parts[i].empty() ? "is empty" : parts[i] + " is " + NumberFault(parts[i]));
                // "1,2,0" ends here with "its green part 2 is past 1".
                if (value < 0 || value > 1)
                    return what + parts[i] + (value < 0 ? " is below 0" : " is past 1");
            }
        }
        const size_t slash = text.find('/');
        const std::string rgb = text.substr(0, slash);
        if (rgb.size() != 6 || rgb.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return "rrggbb is six hexadecimal digits, not " + (rgb.empty() ? std::string("none") : rgb);
        // Reached only when the six digits are good, which leaves the alpha after the slash as the
        // reason ParseColor refused the text.
        return "its alpha " + text.substr(slash + 1) + " is not a number from 0 to 1";
    }

    namespace
    {
        // Looks at an entry before its children and at siblings in order, so the attribute
        // reported is the first in the file. An empty string means that all were used.
        std::string FirstUnusedIn(const std::string& file, const std::vector<Entry>& entries)
        {
            for (const Entry& entry : entries)
            {
                for (const Attribute& attribute : entry.attributes)
                    if (!attribute.used)
                        return Where(file, entry.line, "'" + attribute.key + "' means nothing to " + entry.kind);
                std::string found = FirstUnusedIn(file, entry.children);
                if (!found.empty())
                    return found;
            }
            return std::string();
        }
    }

    std::string FirstUnused(const Document& document)
    {
        return FirstUnusedIn(document.file, document.entries);
    }
}
