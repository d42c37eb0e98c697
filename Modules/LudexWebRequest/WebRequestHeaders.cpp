#include "Modules/LudexWebRequest/WebRequestHeaders.h"

#include <cstring>
#include <string_view>

const char* const kWebRequestEngineVersion = "2019.2.18f1";

namespace
{
    const char* const kWebErrorTexts[] = {
        "Unknown Error",
        "Backend Initialization Error",
        "Unsupported Protocol",
        "Malformed URL",
        "Cannot resolve proxy",
        "Cannot resolve destination host",
        "Cannot connect to destination host",
        "Access denied",
        "Generic/unknown HTTP error",
        "Unable to write data",
        "Unable to read data",
        "Out of memory",
        "Request timeout",
        "Error during HTTP POST transmission",
        "Unable to complete SSL connection",
        "Request aborted",
        "Redirect limit exceeded",
        "Received no data in response",
        "Destination host does not support SSL",
        "Failed to transmit data",
        "Failed to receive data",
        "Destination host has an erroneous SSL certificate",
        "Unable to load SSL Cipher for verification",
        "SSL CA certificate error",
        "Unrecognized content-encoding",
        "Login failed",
        "SSL shutdown failed",
        "Redirect limit is invalid",
        "Encountered invalid redirect (missing Location header?)",
        "Cannot modify request at this time",
        "Header name contains invalid characters",
        "Header value contains invalid characters",
        "Cannot override system-specified headers",
        "Request already transmitted",
        "Invalid HTTP Method",
        "Not implemented",
        "No Internet Connection",
    };

    struct HttpStatusTextEntry
    {
        int32_t code;
        const char* text;
    };

    const HttpStatusTextEntry kHttpStatusTexts[] = {
        {100, "Continue"},
        {101, "Switching Protocols"},
        {102, "Processing"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {203, "Non-Authoritative Information"},
        {204, "No Content"},
        {205, "Reset Content"},
        {206, "Partial Content"},
        {207, "Multi-Status"},
        {208, "Already Reported"},
        {226, "IM Used"},
        {300, "Multiple Choices"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {305, "Use Proxy"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Payload Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"},
        {418, "I'm a teapot"},
        {421, "Misdirected Request"},
        {422, "Unprocessable Entity"},
        {423, "Locked"},
        {424, "Failed Dependency"},
        {426, "Upgrade Required"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
        {506, "Variant Also Negotiates"},
        {507, "Insufficient Storage"},
        {508, "Loop Detected"},
        {510, "Not Extended"},
        {511, "Network Authentication Required"},
    };

    const char* const kSystemHeaderNames[] = {"Accept-Charset", "Access-Control-Request-Headers",
        "Access-Control-Request-Method", "Connection", "Content-Length", "Date", "DNT", "Expect", "Host", "Keep-Alive",
        "Origin", "Referer", "TE", "Trailer", "Transfer-Encoding", "Upgrade", "Via", "X-Ludex-Version"};

    const char kHeaderNameSeparators[] = "()<>@,;:\\\"/[]?={}";

    char WebHeaderLowerAscii(char c)
    {
        return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }

    bool WebHeaderEqualsIgnoreCase(std::string_view a, std::string_view b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (WebHeaderLowerAscii(a[i]) != WebHeaderLowerAscii(b[i]))
                return false;
        return true;
    }

    bool WebHeaderStartsWithIgnoreCase(std::string_view text, std::string_view prefix)
    {
        return text.size() >= prefix.size() && WebHeaderEqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
    }
}

const char* GetWebErrorString(int64_t code)
{
    if (code < 2 || code > 38)
        return nullptr;
    return kWebErrorTexts[code - 2];
}

const char* HttpStatusText(int64_t code)
{
    for (const HttpStatusTextEntry& entry : kHttpStatusTexts)
        if (entry.code == code)
            return entry.text;
    return "Unknown HTTP status";
}

const core::string* HeaderHelper::Find(const char* name) const
{
    for (const Entry& entry : m_Entries)
        if (WebHeaderEqualsIgnoreCase(std::string_view(entry.name.c_str(), entry.name.size()), name))
            return &entry.value;
    return nullptr;
}

void HeaderHelper::Set(const char* name, const char* value, bool replace)
{
    for (Entry& entry : m_Entries)
    {
        if (!WebHeaderEqualsIgnoreCase(std::string_view(entry.name.c_str(), entry.name.size()), name))
            continue;
        if (replace)
            entry.value = core::string(value, kMemWebRequest);
        else
        {
            entry.value += ',';
            entry.value += value;
        }
        return;
    }
    // Room for a usual request's or response's headers at once, instead of growing one by one.
    if (m_Entries.capacity() == 0)
        m_Entries.reserve(kInitialCapacity);
    m_Entries.push_back(Entry{core::string(name, kMemWebRequest), core::string(value, kMemWebRequest)});
}

int32_t HeaderHelper::SetValidated(const char* name, const char* value)
{
    if (name == nullptr || name[0] == '\0' || !IsValidHeaderName(name))
        return kWebErrorHeaderNameInvalid;
    if (!IsValidHeaderValue(value ? value : "", HeaderAllowsComments(name)))
        return kWebErrorHeaderValueInvalid;
    if (WebHeaderStartsWithIgnoreCase(name, "sec-") || WebHeaderStartsWithIgnoreCase(name, "proxy-"))
        return kWebErrorHeaderNameReserved;
    for (const char* reserved : kSystemHeaderNames)
        if (std::strcmp(reserved, name) == 0)
            return kWebErrorHeaderNameReserved;
    Set(name, value ? value : "", true);
    return kWebErrorOK;
}

bool IsValidHeaderName(const char* name)
{
    for (const char* p = name; *p != '\0'; ++p)
    {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x21 || c > 0x7E || std::strchr(kHeaderNameSeparators, c) != nullptr)
            return false;
    }
    return true;
}

bool IsValidHeaderValue(const char* value, bool commentsAllowed)
{
    bool quoted = false;
    int depth = 0;
    for (const char* p = value; *p != '\0'; ++p)
    {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"')
            quoted = !quoted;
        else if (c == '\\')
        {
            if (!quoted || p[1] == '\0')
                return false;
            ++p;
        }
        else if (c == '\r')
        {
            if (p[1] != '\n' || (p[2] != ' ' && p[2] != '\t'))
                return false;
            p += 2;
        }
        else if (c < 0x20 || c >= 0x7F)
            return false;
        else if (!quoted && c == '(')
        {
            if (!commentsAllowed)
                return false;
            ++depth;
        }
        else if (!quoted && c == ')')
        {
            if (depth == 0)
                return false;
            --depth;
        }
    }
    return !quoted && depth == 0;
}

bool HeaderAllowsComments(const char* name)
{
    return !WebHeaderEqualsIgnoreCase(name, "Accept-Encoding") && !WebHeaderEqualsIgnoreCase(name, "Accept-Language") &&
        !WebHeaderEqualsIgnoreCase(name, "From");
}

bool StatusHelper::IsFinal() const
{
    switch (m_StatusCode)
    {
        case 100:
        case 101:
        case 300:
        case 301:
        case 302:
        case 303:
        case 305:
        case 307:
        case 308: return false;
        default: return true;
    }
}

bool StatusHelper::IsRedirect() const
{
    return m_StatusCode >= 300 && m_StatusCode <= 308 && m_StatusCode != 304 && m_StatusCode != 306;
}

bool IsRedirectResponse(const StatusHelper& record)
{
    if (!record.IsRedirect())
        return false;
    return record.GetStatusCode() != 300 || record.GetHeaders().Find("Location") != nullptr;
}

bool IsMethodChangingRedirect(int64_t status)
{
    return status == 302 || status == 303;
}

int32_t RedirectHelper::SetLimit(int32_t limit)
{
    if (limit > 128 || static_cast<uint32_t>(limit) < static_cast<uint32_t>(m_Count))
        return kWebErrorRedirectLimitInvalid;
    m_Limit = limit < 0 ? -1 : limit;
    return kWebErrorOK;
}

int32_t RedirectHelper::CountRedirect(int64_t status)
{
    if (status < 300 || status > 308 || status == 304 || status == 306)
        return kWebErrorOK;
    ++m_Count;
    if (m_Limit != -1 && static_cast<uint32_t>(m_Count) > static_cast<uint32_t>(m_Limit))
        return kWebErrorRedirectLimitExceeded;
    return kWebErrorOK;
}

core::string ResolveRedirectLocation(const core::string& url, const core::string& location)
{
    const std::string_view base(url.c_str(), url.size());
    const std::string_view loc(location.c_str(), location.size());
    const size_t schemeEnd = base.find("://");
    // Absolute: a scheme of letters, digits, '+', '-' or '.' before "://".
    const size_t locScheme = loc.find("://");
    if (locScheme != std::string_view::npos && loc.substr(0, locScheme).find_first_of("/?#") == std::string_view::npos)
        return location;
    if (schemeEnd == std::string_view::npos)
        return location;
    if (loc.substr(0, 2) == "//")
        return core::string(base.substr(0, schemeEnd + 1), kMemWebRequest) + location;
    const size_t pathStart = base.find('/', schemeEnd + 3);
    const std::string_view origin = base.substr(0, pathStart);
    if (!loc.empty() && loc[0] == '/')
        return core::string(origin, kMemWebRequest) + location;
    std::string_view path = pathStart == std::string_view::npos ? std::string_view("/") : base.substr(pathStart);
    path = path.substr(0, path.find_first_of("?#"));
    if (loc.empty() || loc[0] == '?' || loc[0] == '#')
        return core::string(origin, kMemWebRequest) + core::string(path, kMemWebRequest) + location;
    const std::string_view directory = path.substr(0, path.rfind('/') + 1);
    return core::string(origin, kMemWebRequest) + core::string(directory, kMemWebRequest) + location;
}
