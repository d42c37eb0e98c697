/*
 * Turns property list bytes, whether from a path, an open descriptor or memory, into a tree of
 * PlistValue, and itself parses the XML form. A path is opened and handed on as a descriptor,
 * whose bytes are read whole and passed to ParsePropertyList, which picks the binary, text or XML
 * parser by looking at the data. The XML parser is a recursive reader with a single cursor: tags
 * are read first, then the element's name decides how its content is read. Failure travels back as
 * false with one reason, and the caller then gets an empty value rather than a partly filled tree.
 */
#include "Platform/Foundation/PropertyList.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "Runtime/Utilities/RegularFile.h"
#include "Runtime/Utilities/UTF8.h"

namespace plat
{
    namespace
    {
        // A forward-only cursor over bytes it does not own, with cur never passing end. Each read
        // method leaves cur just after what it consumed, so the methods must be called in document
        // order. After a false return the position means nothing and only error is of use.
        struct PlistReader
        {
            const char* cur;
            const char* end;
            std::string error;

            bool Fail(const char* reason)
            {
                // The first reason is kept because it is the closest to the cause; callers further
                // out may add their own while unwinding. The constant false lets them write
                // "return Fail(...)".
                if (error.empty())
                    error = reason;
                return false;
            }

            bool StartsWith(const char* text) const
            {
                const size_t n = std::strlen(text);
                // The length test comes first so that memcmp never reads past end when fewer than
                // n bytes remain.
                return size_t(end - cur) >= n && std::memcmp(cur, text, n) == 0;
            }

            bool SkipPast(const char* text)
            {
                const size_t n = std::strlen(text);
                // The loop stops once fewer than n bytes are left, which keeps every comparison
                // inside the data.
                for (; size_t(end - cur) >= n; ++cur)
                {
                    if (std::memcmp(cur, text, n) == 0)
                    {
                        cur += n;
                        return true;
                    }
                }
                cur = end;
                return false;
            }

            // Skips white space, comments, declarations and processing instructions.
            bool SkipMisc()
            {
                for (;;)
                {
                    while (cur < end && (*cur == ' ' || *cur == '\t' || *cur == '\r' || *cur == '\n'))
                        ++cur;
                    // The comment test must precede the "<!" test below: a comment also starts
                    // with "<!" but may hold a '>', as in "<!-- a > b -->", and would otherwise
                    // end too early.
                    if (StartsWith("<!--"))
                    {
                        if (!SkipPast("-->"))
                            return Fail("unterminated comment");
                    }
                    else if (StartsWith("<?"))
                    {
                        if (!SkipPast("?>"))
                            return Fail("unterminated processing instruction");
                    }
                    else if (StartsWith("<!"))
                    {
                        if (!SkipPast(">"))
                            return Fail("unterminated declaration");
                    }
                    else
                        return true;
                }
            }

            // Reads "<name attrs>" or "<name/>"; closing tags give a name starting with '/'.
            bool ReadTag(std::string& name, bool& empty)
            {
                if (!SkipMisc())
                    return false;
                if (cur >= end || *cur != '<')
                    return Fail("expected a tag");
                ++cur;
                const char* start = cur;
                // The name ends at '/', so "<true/>" gives "true". For "</dict>" the scan stops at
                // once on the slash, and the branch below takes everything up to '>' to give
                // "/dict".
                while (cur < end && *cur != '>' && *cur != ' ' && *cur != '/' && *cur != '\t' && *cur != '\n' &&
                    *cur != '\r')
                    ++cur;
                if (cur == start && cur < end && *cur == '/')
                {
                    ++cur;
                    while (cur < end && *cur != '>')
                        ++cur;
                }
                name.assign(start, cur);
                // Attributes are passed over unread, as in <plist version="1.0">, by jumping to
                // the next '>'.
                const char* close = static_cast<const char*>(std::memchr(cur, '>', size_t(end - cur)));
                if (!close)
                    return Fail("unterminated tag");
                // "<dict/>" is empty because a slash stands right before the '>'. The test on
                // name[0] keeps "</>" from counting as empty, since its only slash is the closing
                // one. For "<>" close equals start, so the byte before it is not looked at.
                empty = close > start && close[-1] == '/' && name[0] != '/';
                cur = close + 1;
                return true;
            }

            // Text up to the next '<', with entities resolved.
            bool ReadText(std::string& out)
            {
                out.clear();
                // Reaching the end of the data is not an error here; the ReadTag made by
                // ExpectClose then reports it.
                while (cur < end && *cur != '<')
                {
                    if (*cur != '&')
                    {
                        out.push_back(*cur++);
                        continue;
                    }
                    const char* semi = static_cast<const char*>(std::memchr(cur, ';', size_t(end - cur)));
                    // At most 11 characters may stand between '&' and ';'. That leaves room for
                    // the longest useful reference, such as "&#x10FFFF;", and refuses a bare '&'
                    // whose next ';' is far away.
                    if (!semi || semi - cur > 12)
                        return Fail("bad entity");
                    const std::string entity(cur + 1, semi);
                    cur = semi + 1;
                    if (entity == "lt")
                        out.push_back('<');
                    else if (entity == "gt")
                        out.push_back('>');
                    else if (entity == "amp")
                        out.push_back('&');
                    else if (entity == "quot")
                        out.push_back('"');
                    else if (entity == "apos")
                        out.push_back('\'');
                    else if (entity.size() >= 2 && entity[0] == '#')
                    {
                        const bool hex = entity[1] == 'x' || entity[1] == 'X';
                        // For "&#x41;" the entity is "#x41", so digits points at "41" and base 16
                        // gives 65, 'A'. For "&#65;" only the '#' is skipped and base 10 gives the
                        // same.
                        const char* digits = entity.c_str() + (hex ? 2 : 1);
                        char* stop = nullptr;
                        const unsigned long code = std::strtoul(digits, &stop, hex ? 16 : 10);
                        // An empty digit run ("&#x;") and trailing junk ("&#6z;") are caught by
                        // the two pointer tests. The rest refuses zero, values above the last
                        // Unicode code point, and surrogates, which are not characters by
                        // themselves.
                        if (*digits == '\0' || *stop != '\0' || code == 0 || code > 0x10FFFF ||
                            (code >= 0xD800 && code <= 0xDFFF))
                            return Fail("bad character reference");
                        char bytes[4];
                        // EncodeUTF8 fills bytes and gives the length, both before append runs, so
                        // one call encodes and copies.
                        out.append(bytes, EncodeUTF8(uint32_t(code), bytes));
                    }
                    else
                        return Fail("unknown entity");
                }
                return true;
            }

            bool ExpectClose(const std::string& name)
            {
                std::string tag;
                bool empty = false;
                if (!ReadTag(tag, empty))
                    return false;
                // Compares with "/" + name without building that string. For "string" the tag must
                // have 7 characters, a slash and then the name. The length test also keeps tag[0]
                // from being looked at when the tag is empty.
                if (tag.size() != name.size() + 1 || tag[0] != '/' || tag.compare(1, std::string::npos, name) != 0)
                    return Fail("mismatched closing tag");
                return true;
            }

            // A leaf element's text and its closing tag.
            bool ReadLeaf(const std::string& name, bool empty, std::string& text)
            {
                text.clear();
                // An element such as "<string/>" has no closing tag to consume, so looking for one
                // would eat the tag of the next element.
                if (empty)
                    return true;
                return ReadText(text) && ExpectClose(name);
            }

            static std::string Trimmed(const std::string& text)
            {
                const size_t first = text.find_first_not_of(" \t\r\n");
                if (first == std::string::npos)
                    return std::string();
                // Both positions are inclusive, hence the + 1: for " 42\n" first is 1 and the last
                // is 2, which gives a length of 2. The early return above guarantees that the
                // second search finds something.
                return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
            }

            // Reads the element whose opening tag was just read.
            bool ReadValue(const std::string& name, bool empty, PlistValue& out, int depth)
            {
                // The top value has depth 0, so depth 64 is still read and 65 is refused. This
                // bounds the recursion, and with it the stack, whatever the input.
                if (depth > kPlistMaxDepth)
                    return Fail("nested too deeply");
                std::string text;
                if (name == "dict")
                {
                    out.type = PlistValue::kDictionary;
                    // empty does not change inside the loop: "<dict/>" skips it altogether, and
                    // otherwise only the closing tag or a failure leaves it.
                    while (!empty)
                    {
                        std::string tag;
                        bool tagEmpty = false;
                        if (!ReadTag(tag, tagEmpty))
                            return false;
                        if (tag == "/dict")
                            break;
                        if (tag != "key")
                            return Fail("expected a key in a dictionary");
                        std::string key;
                        if (!ReadLeaf(tag, tagEmpty, key))
                            return false;
                        if (!ReadTag(tag, tagEmpty))
                            return false;
                        // Catches "<key>a</key></dict>", where the closing tag stands in the place
                        // of the value.
                        if (tag.empty() || tag[0] == '/')
                            return Fail("a key without a value");
                        PlistValue value;
                        if (!ReadValue(tag, tagEmpty, value, depth + 1))
                            return false;
                        // Repeated keys are all stored, in order; Find settles which one counts.
                        out.entries.push_back(PlistEntry{std::move(key), std::move(value)});
                    }
                    return true;
                }
                if (name == "array")
                {
                    out.type = PlistValue::kArray;
                    while (!empty)
                    {
                        std::string tag;
                        bool tagEmpty = false;
                        if (!ReadTag(tag, tagEmpty))
                            return false;
                        if (tag == "/array")
                            break;
                        // "/array" was handled above, so any other closing tag belongs to a
                        // different element.
                        if (tag.empty() || tag[0] == '/')
                            return Fail("mismatched closing tag");
                        PlistValue value;
                        if (!ReadValue(tag, tagEmpty, value, depth + 1))
                            return false;
                        out.elements.push_back(std::move(value));
                    }
                    return true;
                }
                if (name == "true" || name == "false")
                {
                    out.type = PlistValue::kBoolean;
                    out.integer = name == "true" ? 1 : 0;
                    // Both "<true/>" and "<true></true>" are accepted; the second form still has
                    // its closing tag to consume.
                    return empty || ExpectClose(name);
                }
                if (name == "string" || name == "data" || name == "date")
                {
                    out.type = name == "string" ? PlistValue::kString
                        : name == "data"
                        ? PlistValue::kData
                        : PlistValue::kDate;
                    // The text is stored as written, with white space and line breaks, so whoever
                    // decodes Base64 data must allow for them.
                    return ReadLeaf(name, empty, out.text);
                }
                if (name == "integer" || name == "real")
                {
                    if (!ReadLeaf(name, empty, text))
                        return false;
                    const std::string number = Trimmed(text);
                    char* stop = nullptr;
                    // The conversion functions set errno on a range error but never clear it, so a
                    // value left by an earlier call would make a good number look bad.
                    errno = 0;
                    if (name == "integer")
                    {
                        out.type = PlistValue::kInteger;
                        out.integer = std::strtoll(number.c_str(), &stop, 10);
                    }
                    else
                    {
                        out.type = PlistValue::kReal;
                        out.real = std::strtod(number.c_str(), &stop);
                    }
                    // An empty string needs its own test, because strtoll turns it into 0 with
                    // *stop at the terminator and no error. The second test refuses "12abc" and
                    // the third refuses integers such as 9223372036854775808, one past the largest
                    // int64_t.
                    if (number.empty() || *stop != '\0' || errno == ERANGE)
                        return Fail("bad number");
                    return true;
                }
                return Fail("unknown element");
            }
        };
    }

    const PlistValue* PlistValue::Find(std::string_view key) const
    {
        const PlistValue* found = nullptr;
        for (const auto& entry : entries)
        {
            // The scan goes on after a match so that the last one wins: with a = 1 and then a = 2,
            // the result points at 2. The pointer leads into entries and is valid only until that
            // vector changes.
            if (entry.key == key)
                found = &entry.value;
        }
        return found;
    }

    bool ParsePropertyList(const char* data, size_t size, PlistValue& out, std::string& error)
    {
        // The binary test has to come first: its header starts with plain letters, which
        // IsTextPropertyList would take for a bare string.
        if (IsBinaryPropertyList(data, size))
            return ParseBinaryPropertyList(data, size, out, error);
        if (IsTextPropertyList(data, size))
            return ParseTextPropertyList(data, size, out, error);
        // ReadValue appends to entries and elements, so values left from an earlier use of out
        // would otherwise mix with the new ones.
        out = PlistValue();
        PlistReader reader{data, data + size, std::string()};
        std::string tag;
        bool empty = false;
        bool ok = reader.ReadTag(tag, empty);
        if (ok && tag != "plist")
            ok = reader.Fail("not a property list");
        if (ok && empty)
            ok = reader.Fail("empty property list");
        if (ok)
            ok = reader.ReadTag(tag, empty);
        if (ok && (tag.empty() || tag[0] == '/'))
            ok = reader.Fail("empty property list");
        // The tag read last is the top value's opening tag, which ReadValue expects to be consumed
        // already. Each step runs only if the ones before it succeeded.
        ok = ok && reader.ReadValue(tag, empty, out, 0) && reader.ExpectClose("plist");
        if (!ok)
        {
            error = reader.error;
            out = PlistValue();
        }
        return ok;
    }

    bool ReadPropertyListFile(const char* path, PlistValue& out, std::string& error)
    {
        struct stat info;
        RegularFileStatus status;
        const int fd = OpenRegularFile(path, info, status);
        if (fd < 0)
        {
            error = std::string("'") + path + "' " +
                (status == kRegularFileNotRegular
                        ? "is not a regular file"
                        : std::string("cannot be opened: ") + std::strerror(errno));
            return false;
        }
        // The descriptor belongs to this function, and the callee leaves it open, so it is closed
        // here on success and failure alike before the result is looked at.
        const bool read = ReadPropertyListFromDescriptor(fd, out, error);
        ::close(fd);
        // The parser's reason does not know the file, so the path is put in front, as in
        // "'a.plist': bad number".
        if (!read)
            error = std::string("'") + path + "': " + error;
        return read;
    }

    bool ReadPropertyListFromDescriptor(int fd, PlistValue& out, std::string& error)
    {
        // The parsed tree holds its own strings, so this buffer may go away on return.
        std::string bytes;
        bool tooLarge = false;
        // ReadToEnd fails both for oversized input and for read errors; tooLarge tells them apart,
        // and errno is used only for the second. The size in the message is written out by hand
        // and must change together with kPlistMaxFileSize.
        if (!ReadToEnd(fd, bytes, kPlistMaxFileSize, tooLarge))
        {
            // Settings files are small; a larger one is not a settings file.
            error = tooLarge ? "larger than 16 MiB" : std::string("read error: ") + std::strerror(errno);
            return false;
        }
        return ParsePropertyList(bytes.data(), bytes.size(), out, error);
    }
}
