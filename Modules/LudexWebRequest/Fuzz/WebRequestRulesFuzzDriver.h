// Arbitrary bytes as a script of operations on a web request's rules: headers set by a script
// (validated) and by a response (joined), a response record's status, the redirect limit and count,
// and "Location" values resolved against the current URL. Each operation is a selector byte and its
// operands (texts are a length byte and that many bytes, cut at a zero byte). A refused header leaves
// the store as it was and names the fault in the order the rules check it, names stay unique ignoring
// case, the redirect accounting answers only its codes, and a resolved URL ends with its location.
// Shared by the fuzz target and the mutation test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Modules/LudexWebRequest/WebRequestHeaders.h"
#include "Testing/FuzzSupport.h"

namespace web_request_rules_fuzz
{
    // Has a port, a two-segment path, a query and a fragment, so that a relative location meets
    // each of these parts.
    constexpr const char* kBaseUrl = "http://h.test:81/a/b?q=1#f";
    // Resolved URLs longer than this start again from the base, so that a script stays quick.
    constexpr size_t kMaxUrlLength = 4096;

    // Reads past the end give zero bytes, so an input cut anywhere is still a complete script.
    // m_At never passes m_Size, and Text relies on that when it subtracts the two.
    class Reader
    {
    public:
        Reader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
        bool AtEnd() const { return m_At >= m_Size; }
        uint8_t Byte() { return m_At < m_Size ? m_Data[m_At++] : 0; }
        // Big-endian and signed: the bytes 0x01 0x2C give 300, and 0xFF 0xFF give -1. The high
        // byte is read in its own statement because the operands of | have no fixed order of
        // evaluation.
        int16_t Int16()
        {
            const uint8_t high = Byte();
            return int16_t(uint16_t(high << 8 | Byte()));
        }
        // Big-endian, gathered in an unsigned value so that the shifts cannot overflow a signed
        // one. The bytes 0xFF 0xFF 0xFF 0xFB give -5.
        int32_t Int32()
        {
            uint32_t value = 0;
            for (int i = 0; i < 4; ++i)
                value = (value << 8) | Byte();
            return int32_t(value);
        }
        // The length is clamped to the bytes left, and the whole run is consumed even when a zero
        // byte cuts the text. A length of 5 before "ab", a zero and "cd" gives "ab", and the next
        // read starts after "cd". The cut matters because the texts are passed on as C strings and
        // compared with what comes back.
        std::string Text()
        {
            const size_t wanted = Byte();
            const size_t length = wanted < m_Size - m_At ? wanted : m_Size - m_At;
            std::string text(reinterpret_cast<const char*>(m_Data + m_At), length);
            m_At += length;
            return text.substr(0, text.find('\0'));
        }

    private:
        const uint8_t* m_Data;
        size_t m_Size;
        size_t m_At = 0;
    };

    inline char LowerAscii(char c)
    {
        return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }

    // Folds ASCII letters only. The sizes are compared first, so one index is in range for both
    // strings.
    inline bool SameIgnoringCase(const core::string& a, const std::string& b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < b.size(); ++i)
            if (LowerAscii(a[i]) != LowerAscii(b[i]))
                return false;
        return true;
    }

    // Names and values alternate in store order, so two snapshots also differ when entries were
    // merely reordered. The texts are copies and stay as they were when the store changes.
    inline std::vector<std::string> Snapshot(const HeaderHelper& headers)
    {
        std::vector<std::string> entries;
        for (size_t i = 0; i < headers.GetCount(); ++i)
        {
            entries.push_back(headers.GetEntry(i).name.c_str());
            entries.push_back(headers.GetEntry(i).value.c_str());
        }
        return entries;
    }

    // Compares each pair once, since j starts past i; an empty store or a single entry passes.
    inline const char* CheckUniqueNames(const HeaderHelper& headers)
    {
        for (size_t i = 0; i < headers.GetCount(); ++i)
            for (size_t j = i + 1; j < headers.GetCount(); ++j)
                if (SameIgnoringCase(headers.GetEntry(i).name, headers.GetEntry(j).name.c_str()))
                    return "two header entries of one name";
        return nullptr;
    }

    // The size test comes first, so a name shorter than the prefix never matches: "Sec-Fetch"
    // matches "sec-" by its first four characters, while "sec" does not.
    inline bool HasReservedPrefix(const std::string& name)
    {
        auto starts = [&name](const char* prefix) {
            const size_t length = std::strlen(prefix);
            return name.size() >= length &&
                SameIgnoringCase(core::string(prefix, kMemWebRequest), name.substr(0, length));
        };
        return starts("sec-") || starts("proxy-");
    }

    // Works out the expected code from the validators and compares it with the store's answer.
    // Only the reserved prefixes are worked out here. For other names a "reserved" answer is taken
    // as given, but only once both name and value are valid, so the order of the checks is still
    // tested.
    inline const char* SetValidated(HeaderHelper& headers, const std::string& name, const std::string& value)
    {
        const std::vector<std::string> before = Snapshot(headers);
        const int32_t result = headers.SetValidated(name.c_str(), value.c_str());
        const bool nameValid = !name.empty() && IsValidHeaderName(name.c_str());
        // Whether a value may hold comments depends on the header's name, so the name takes part
        // in judging the value too.
        const bool valueValid = IsValidHeaderValue(value.c_str(), HeaderAllowsComments(name.c_str()));
        // The name is judged first, then the value, then whether the system owns the name.
        int32_t expected = kWebErrorOK;
        if (!nameValid)
            expected = kWebErrorHeaderNameInvalid;
        else if (!valueValid)
            expected = kWebErrorHeaderValueInvalid;
        else if (HasReservedPrefix(name) || result == kWebErrorHeaderNameReserved)
            expected = kWebErrorHeaderNameReserved;
        if (result != expected)
            return "a header was refused with another code, or taken";
        // A refusal ends the check here, with the snapshot from before the call as the measure.
        if (result != kWebErrorOK)
            return Snapshot(headers) != before ? "a refused header changed the store" : nullptr;
        const core::string* stored = headers.Find(name.c_str());
        if (stored == nullptr || value != stored->c_str())
            return "a taken header does not read back";
        return CheckUniqueNames(headers);
    }

    // Without replace, a value for a name already present is joined with a bare comma: "a=1" and
    // then "b=2" must read back as "a=1,b=2". The expected text is built before Set, because Set
    // may change or move the string that old points to.
    inline const char* SetResponseHeader(HeaderHelper& headers, const std::string& name, const std::string& value,
        bool replace)
    {
        const core::string* old = headers.Find(name.c_str());
        const std::string expected = old != nullptr && !replace
            ? std::string(old->c_str()) + "," + value
            : std::string(value);
        headers.Set(name.c_str(), value.c_str(), replace);
        const core::string* stored = headers.Find(name.c_str());
        if (stored == nullptr || expected != stored->c_str())
            return "a response header does not read back";
        return CheckUniqueNames(headers);
    }

    // The status may be any 16-bit value, negative ones included, and must still be classed. The
    // redirects are 300 to 303, 305, 307 and 308; an error is anything from 400 up.
    inline const char* CheckRecord(StatusHelper& record, int64_t status)
    {
        record.SetStatusCode(status);
        const bool redirect = status >= 300 && status <= 308 && status != 304 && status != 306;
        if (record.IsRedirect() != redirect || record.IsError() != (status >= 400))
            return "a status was classed wrongly";
        if (redirect && record.IsFinal())
            return "a redirect counted as final";
        // A 300 counts as a redirect response only with a "Location", while the other redirects
        // count without one. The record's headers are those that earlier operations of the script
        // left in it.
        if (IsRedirectResponse(record) != (redirect && (status != 300 || record.GetHeaders().Find("Location"))))
            return "a redirect response was judged wrongly";
        // The number is tried as an HTTP status and as a web error code. Any status must have an
        // HTTP text, but only 2 to 38 have an error text, so 300 must give null for the second.
        if (HttpStatusText(status) == nullptr || (GetWebErrorString(status) == nullptr) != (status < 2 || status > 38))
            return "a status or error without its text";
        return nullptr;
    }

    // The helper lives as long as the script, so counts add up across calls and the limit can
    // change between them. A refused limit must leave the old one, and an accepted negative one is
    // stored as -1: -5 reads back as -1.
    inline const char* CheckRedirects(RedirectHelper& redirects, int32_t limit, int64_t status)
    {
        const int32_t oldLimit = redirects.GetLimit();
        const int32_t set = redirects.SetLimit(limit);
        if (set != kWebErrorOK && (set != kWebErrorRedirectLimitInvalid || redirects.GetLimit() != oldLimit))
            return "a refused redirect limit changed it";
        if (set == kWebErrorOK && redirects.GetLimit() != (limit < 0 ? -1 : limit))
            return "a redirect limit was stored wrongly";
        const int32_t count = redirects.GetCount();
        const int32_t counted = redirects.CountRedirect(status);
        const bool redirect = status >= 300 && status <= 308 && status != 304 && status != 306;
        if (redirects.GetCount() != count + (redirect ? 1 : 0))
            return "a redirect was counted wrongly";
        // A limit of -1 never refuses. With a limit of 1 and a count starting at zero, the first
        // redirect passes and the second makes the count 2 and is refused; the count goes up even
        // then.
        const bool past = redirect && redirects.GetLimit() != -1 &&
            uint32_t(redirects.GetCount()) > uint32_t(redirects.GetLimit());
        if (counted != (past ? kWebErrorRedirectLimitExceeded : kWebErrorOK))
            return "a redirect past the limit was not refused";
        return nullptr;
    }

    // Checks only the tail of the result, not how the base was merged. The size is compared first
    // because the subtraction would wrap for a result shorter than the location.
    inline const char* Resolve(core::string& url, const std::string& location)
    {
        const core::string next = ResolveRedirectLocation(url, core::string(location.c_str(), kMemWebRequest));
        const std::string text = next.c_str();
        if (text.size() < location.size() || text.compare(text.size() - location.size(), location.size(), location))
            return "a resolved URL does not end with its location";
        // The result is the base for the next location, so a script walks a chain of relative
        // steps.
        url = next.size() > kMaxUrlLength ? core::string(kBaseUrl, kMemWebRequest) : next;
        return nullptr;
    }

    // Null when every operation kept the rules, else what went wrong.
    inline const char* Run(const uint8_t* data, size_t size)
    {
        // The reader and the helpers below serve the whole script, so each operation meets the
        // state that earlier ones left.
        Reader in(data, size);
        HeaderHelper requestHeaders;
        StatusHelper record;
        RedirectHelper redirects;
        core::string url(kBaseUrl, kMemWebRequest);
        // Set by operation 2 and used by operation 3 as the status to count. Until the first
        // operation 2 it is 0, which is no redirect.
        int64_t status = 0;
        const char* failure = nullptr;
        // Each turn takes at least the selector byte, so the loop ends. The first failure stops
        // the script.
        while (failure == nullptr && !in.AtEnd())
        {
            // The remainder gives every byte value an operation.
            switch (in.Byte() % 5)
            {
                case 0:
                {
                    // The name is read in a statement of its own, ahead of the value, because
                    // function arguments have no fixed order of evaluation.
                    const std::string name = in.Text();
                    failure = SetValidated(requestHeaders, name, in.Text());
                    break;
                }
                case 1:
                {
                    const bool replace = in.Byte() & 1;
                    const std::string name = in.Text();
                    failure = SetResponseHeader(record.GetHeaders(), name, in.Text(), replace);
                    break;
                }
                case 2:
                    status = in.Int16();
                    failure = CheckRecord(record, status);
                    break;
                case 3: failure = CheckRedirects(redirects, in.Int32(), status); break;
                default: failure = Resolve(url, in.Text()); break;
            }
        }
        return failure;
    }

    inline fuzz_support::Seeds Seeds()
    {
        // Writes a selector and then each text behind its length byte, the layout that
        // Reader::Text takes apart. A text must be shorter than 256 bytes for its length to fit.
        auto op = [](std::vector<uint8_t>& bytes, uint8_t selector, std::initializer_list<const char*> texts) {
            bytes.push_back(selector);
            for (const char* text : texts)
            {
                bytes.push_back(uint8_t(std::strlen(text)));
                bytes.insert(bytes.end(), text, text + std::strlen(text));
            }
        };
        std::vector<uint8_t> headers;
        // The first two share a name in different case, so taking both must still leave one entry.
        op(headers, 0, {"X-Token", "one"});
        op(headers, 0, {"x-token", "\"two (q)\" (c)"});
        op(headers, 0, {"From", "a (b)"});
        op(headers, 0, {"Sec-Fetch", "x"});
        op(headers, 0, {"content-length", "first\r\n second"});
        op(headers, 0, {"Bad Name", "x"});
        std::vector<uint8_t> response;
        op(response, 1, {"\x01", "Set-Cookie", "a=1"});
        op(response, 1, {"\x00", "set-cookie", "b=2"});
        op(response, 1, {"\x01", "Location", "/next"});
        response.insert(response.end(), {2, 0x01, 0x2C, 3, 0, 0, 0, 1, 3, 0xFF, 0xFF, 0xFF, 0xFB, 2, 0x01, 0x2D});
        std::vector<uint8_t> locations;
        op(locations, 4, {"../c?d#e"});
        op(locations, 4, {"//other.test/x"});
        op(locations, 4, {"/root"});
        op(locations, 4, {"?only"});
        op(locations, 4, {"https://abs.test/"});
        op(locations, 4, {""});
        return {headers, response, locations};
    }
}
