/*
 * Turns URI text into a UriParts value, resolves references against a base and writes parts back
 * as text, working on UTF-8 std::string throughout. The constructors run UriParse and, given a
 * base, UriResolve, before UriStore copies the parts into the managed fields. The getters go the
 * other way: UriAbsoluteParts refuses a relative reference, UriLoad rebuilds the parts, and
 * escaping happens only as the answer is written, so the fields hold the parts as they were given.
 * The flags, not the strings, tell a part that is present but empty from one that is absent.
 */
#include "Managed/Corlib/CorlibUri.h"

#include <string>
#include <string_view>

#include "Managed/Corlib/CorlibText.h"

namespace System
{
    namespace
    {
        // A reference's parts as UTF-8 text, unescaped as given.
        struct UriParts
        {
            // Lower case and without its ':'; stays empty for a relative reference.
            std::string scheme;
            std::string userInfo;
            std::string host;
            std::string path;
            std::string query;
            std::string fragment;
            int32_t port = -1;
            // A combination of Uri::Flags. "a?" and "a" both have an empty query, and only kQuery
            // tells them apart.
            int32_t flags = 0;
        };

        // Being noreturn lets callers use it as the end of a failing branch without a return after
        // it.
        [[noreturn]] void UriFail(const char* message)
        {
            ostrel::ThrowNew("System", "UriFormatException", message);
        }

        // Copies the bytes out, so the result does not depend on the managed array staying alive.
        // The length is passed explicitly rather than found by a terminator.
        std::string UriUtf8(String* text)
        {
            ostrel::Ref<Text::ByteArray> bytes = Text::Encoding::get_UTF8()->GetBytes(text);
            return std::string(reinterpret_cast<const char*>(bytes->Data()), size_t(bytes->length));
        }

        String* UriString(const std::string& text)
        {
            return ostrel::NewString(text.c_str());
        }

        // ASCII only and independent of the locale, unlike isalpha; bytes of a multi-byte UTF-8
        // sequence are never letters here.
        bool UriAlpha(char c)
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        }

        bool UriDigit(char c)
        {
            return c >= '0' && c <= '9';
        }

        bool UriHexDigit(char c)
        {
            return UriDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        }

        // Touches only A to Z, so UTF-8 bytes of other characters pass through unchanged.
        std::string UriLower(std::string text)
        {
            for (char& c : text)
                c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
            return text;
        }

        // The length of a scheme and its ':' at the start of text; 0 when there is none.
        size_t UriSchemeLength(std::string_view text)
        {
            // A scheme must begin with a letter, so "1a:b" has none and is read as a relative
            // path.
            if (text.empty() || !UriAlpha(text[0]))
                return 0;
            size_t i = 1;
            while (i < text.size() &&
                (UriAlpha(text[i]) || UriDigit(text[i]) || text[i] == '+' || text[i] == '-' || text[i] == '.'))
                ++i;
            return i < text.size() && text[i] == ':' ? i + 1 : 0;
        }

        // For these schemes UriParse refuses an empty host. Others, such as "mailto:x", may go
        // without one.
        bool UriNeedsHost(const std::string& scheme)
        {
            return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp";
        }

        // -1 stands for a scheme without a known default. It never equals a written port, since
        // those are 0 or more, so UriCompose keeps the port of such a scheme.
        int32_t UriDefaultPort(const std::string& scheme)
        {
            if (scheme == "http" || scheme == "ws")
                return 80;
            if (scheme == "https" || scheme == "wss")
                return 443;
            if (scheme == "ftp")
                return 21;
            return -1;
        }

        // userinfo@host:port; a bracketed host keeps its brackets.
        void UriParseAuthority(std::string_view authority, UriParts& parts)
        {
            // The last '@' divides, so "a@b@h" gives user info "a@b" and host "h".
            const size_t at = authority.rfind('@');
            if (at != std::string_view::npos)
            {
                parts.userInfo = std::string(authority.substr(0, at));
                authority.remove_prefix(at + 1);
            }
            // For a plain host the first ':' ends it. Without one this is npos, and the substr
            // below takes the whole authority.
            size_t hostEnd = authority.find(':');
            if (!authority.empty() && authority[0] == '[')
            {
                // Colons inside the brackets belong to the host, so the end is searched for anew.
                // With "[::1]:8080" the ']' is at 4, hostEnd becomes 5, where the ':' stands, and
                // the port text starts at 6.
                hostEnd = authority.find(']');
                if (hostEnd == std::string_view::npos)
                    UriFail("Invalid URI: The hostname could not be parsed.");
                ++hostEnd;
                // After the ']' there may be nothing or a port, so "[::1]x" is refused.
                if (hostEnd < authority.size() && authority[hostEnd] != ':')
                    UriFail("Invalid URI: The hostname could not be parsed.");
            }
            const std::string_view host = authority.substr(0, hostEnd);
            for (size_t i = 0; i < host.size(); ++i)
            {
                const char c = host[i];
                // Brackets and colons are accepted only when the host opens with '['.
                const bool bracketed = host[0] == '[' && (c == '[' || c == ']' || c == ':');
                if (!(UriAlpha(c) || UriDigit(c) || bracketed ||
                        std::string_view("-._~%!$&'()*+,;=").find(c) != std::string_view::npos))
                    UriFail("Invalid URI: The hostname could not be parsed.");
            }
            parts.host = UriLower(std::string(host));
            // Leaves the port at -1 both without a ':' and with nothing after it, as in "h:". The
            // npos test must come first, because npos + 1 wraps to 0.
            if (hostEnd == std::string_view::npos || hostEnd + 1 >= authority.size())
                return;
            const std::string_view port = authority.substr(hostEnd + 1);
            int64_t value = 0;
            for (char c : port)
            {
                // The limit is checked after every digit, so the value cannot overflow however
                // long the text is. Signs and spaces are refused too, being no digits.
                if (!UriDigit(c) || (value = value * 10 + (c - '0')) > 65535)
                    UriFail("Invalid URI: Invalid port specified.");
            }
            parts.port = int32_t(value);
        }

        // RFC 3986 5.2.4.
        std::string UriRemoveDotSegments(std::string_view input)
        {
            std::string output;
            // Every branch shortens the input, which is what ends the loop. For "/a/b/../c" the
            // output grows to "/a/b", "/../c" cuts it back to "/a" and leaves "/c", and the result
            // is "/a/c".
            while (!input.empty())
            {
                if (input.substr(0, 3) == "../")
                    input.remove_prefix(3);
                else if (input.substr(0, 2) == "./")
                    input.remove_prefix(2);
                else if (input.substr(0, 3) == "/./")
                    input.remove_prefix(2);
                else if (input == "/.")
                    input = "/";
                else if (input.substr(0, 4) == "/../" || input == "/..")
                {
                    // A closing "/.." leaves a '/', so "/a/b/.." becomes "/a/" and not "/a".
                    input = input.size() == 3 ? std::string_view("/") : input.substr(3);
                    const size_t cut = output.rfind('/');
                    // Drops the last segment written along with its '/'. With nothing left to drop
                    // the output is merely empty, so "/../a" gives "/a" and cannot climb above the
                    // root.
                    output.erase(cut == std::string::npos ? 0 : cut);
                }
                else if (input == "." || input == "..")
                    input = {};
                else
                {
                    // The search starts at 1 so that a leading '/' is moved together with the
                    // segment it opens.
                    const size_t next = input.find('/', 1);
                    output.append(input.substr(0, next));
                    input = next == std::string_view::npos ? std::string_view() : input.substr(next);
                }
            }
            return output;
        }

        // A reference: absolute when it starts with a scheme (and allowed to be), relative otherwise.
        UriParts UriParse(std::string_view text, UriKind kind)
        {
            // Only spaces and tabs at the ends are dropped, and this comes before the control
            // character check, which would refuse a tab. Tabs inside the text and line breaks
            // anywhere still fail.
            while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
                text.remove_prefix(1);
            while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
                text.remove_suffix(1);
            for (char c : text)
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                    UriFail("Invalid URI: The URI contains control characters.");
            UriParts parts;
            const size_t schemeLength = UriSchemeLength(text);
            if (schemeLength > 0 && kind == UriKind::Relative)
                UriFail("A relative URI cannot be created because the 'uriString' parameter represents an absolute "
                        "URI.");
            // The text is trimmed by now, so one made of blanks alone is reported as empty.
            if (schemeLength == 0 && kind == UriKind::Absolute)
                UriFail(text.empty()
                        ? "Invalid URI: The URI is empty."
                        : "Invalid URI: The format of the URI could not be determined.");
            if (schemeLength > 0)
            {
                // The length includes the ':', which is left out of the stored scheme but removed
                // from the remaining text below.
                parts.scheme = UriLower(std::string(text.substr(0, schemeLength - 1)));
                parts.flags |= Uri::kAbsolute;
                text.remove_prefix(schemeLength);
            }
            if (text.substr(0, 2) == "//")
            {
                text.remove_prefix(2);
                const size_t end = text.find_first_of("/?#");
                UriParseAuthority(text.substr(0, end), parts);
                parts.flags |= Uri::kAuthority;
                text = end == std::string_view::npos ? std::string_view() : text.substr(end);
            }
            // The fragment has to be cut off before the query is looked for, since it may hold a
            // '?' itself: "a#b?c" has fragment "b?c" and no query.
            const size_t hash = text.find('#');
            if (hash != std::string_view::npos)
            {
                parts.fragment = std::string(text.substr(hash + 1));
                parts.flags |= Uri::kFragment;
                text = text.substr(0, hash);
            }
            const size_t question = text.find('?');
            if (question != std::string_view::npos)
            {
                parts.query = std::string(text.substr(question + 1));
                parts.flags |= Uri::kQuery;
                text = text.substr(0, question);
            }
            parts.path = std::string(text);
            if (parts.scheme == "file" && (parts.flags & Uri::kAuthority) == 0)
            {
                parts.flags |= Uri::kAuthority;
                if (parts.path.empty() || parts.path[0] != '/')
                    parts.path.insert(0, "/");
            }
            if (UriNeedsHost(parts.scheme) && parts.host.empty())
                UriFail("Invalid URI: The hostname could not be parsed.");
            // A relative reference keeps its dot segments: "../c" has a meaning only once
            // UriResolve has joined it to a base path. Absolute URIs without an authority, such as
            // "mailto:x", keep their path as written.
            if ((parts.flags & Uri::kAbsolute) != 0 && (parts.flags & Uri::kAuthority) != 0)
                parts.path = UriRemoveDotSegments(parts.path);
            return parts;
        }

        // RFC 3986 5.2.2, with a base that is absolute.
        UriParts UriResolve(const UriParts& base, UriParts reference)
        {
            // An absolute reference ignores the base; UriParse has already dealt with its path.
            if ((reference.flags & Uri::kAbsolute) != 0)
                return reference;
            // Starting from a copy of the reference means the fragment comes from the reference
            // alone; the base's fragment is never inherited.
            UriParts target = reference;
            target.scheme = base.scheme;
            target.flags = (reference.flags & (Uri::kFragment | Uri::kAuthority | Uri::kQuery)) | Uri::kAbsolute;
            // A reference such as "//other/x" takes only the scheme from the base and keeps its
            // own host, port and user info.
            if ((reference.flags & Uri::kAuthority) != 0)
                target.path = UriRemoveDotSegments(reference.path);
            else
            {
                target.userInfo = base.userInfo;
                target.host = base.host;
                target.port = base.port;
                target.flags |= base.flags & Uri::kAuthority;
                // An empty path means the base's own document. "?y" replaces the query, whereas ""
                // or "#f" keeps the base's query.
                if (reference.path.empty())
                {
                    target.path = base.path;
                    if ((reference.flags & Uri::kQuery) == 0)
                    {
                        target.query = base.query;
                        target.flags |= base.flags & Uri::kQuery;
                    }
                }
                else if (reference.path[0] == '/')
                    target.path = UriRemoveDotSegments(reference.path);
                else
                {
                    std::string merged = (base.flags & Uri::kAuthority) != 0 && base.path.empty()
                        ? "/"
                        : base.path.substr(0, base.path.rfind('/') + 1);
                    target.path = UriRemoveDotSegments(merged + reference.path);
                }
            }
            return target;
        }

        // Characters a component may hold as they are; others are percent-encoded (UTF-8 bytes), and
        // an escape already present is kept.
        std::string UriEscape(const std::string& text, std::string_view alsoAllowed)
        {
            static const char kHex[] = "0123456789ABCDEF";
            std::string out;
            for (size_t i = 0; i < text.size(); ++i)
            {
                // The unsigned value keeps both kHex indexes between 0 and 15 for bytes above
                // 0x7F.
                const auto c = static_cast<unsigned char>(text[i]);
                const bool plain = UriAlpha(char(c)) || UriDigit(char(c)) ||
                    std::string_view("-._~!$&'()*+,;=:@").find(char(c)) != std::string_view::npos ||
                    (c != 0 && alsoAllowed.find(char(c)) != std::string_view::npos);
                // A '%' stays only in front of two hex digits, otherwise it becomes "%25", so "a
                // b%20%" gives "a%20b%20%25". Escaping text that is already escaped therefore
                // changes nothing.
                if (plain || (c == '%' && i + 2 < text.size() && UriHexDigit(text[i + 1]) && UriHexDigit(text[i + 2])))
                    out += char(c);
                else
                    out += {'%', kHex[c >> 4], kHex[c & 15]};
            }
            return out;
        }

        std::string UriEscapedPath(const UriParts& parts)
        {
            if ((parts.flags & Uri::kAuthority) != 0 && parts.path.empty())
                return "/";
            return UriEscape(parts.path, "/");
        }

        // The whole reference; escaped, or as its parts were given.
        std::string UriCompose(const UriParts& parts, bool escaped)
        {
            std::string out;
            if ((parts.flags & Uri::kAbsolute) != 0)
                out += parts.scheme + ":";
            if ((parts.flags & Uri::kAuthority) != 0)
            {
                out += "//";
                if (!parts.userInfo.empty())
                    out += (escaped ? UriEscape(parts.userInfo, "") : parts.userInfo) + "@";
                out += parts.host;
                if (parts.port >= 0 && !(escaped && parts.port == UriDefaultPort(parts.scheme)))
                    out += ":" + std::to_string(parts.port);
            }
            out += escaped ? UriEscapedPath(parts) : parts.path;
            if ((parts.flags & Uri::kQuery) != 0)
                out += "?" + (escaped ? UriEscape(parts.query, "/?") : parts.query);
            if ((parts.flags & Uri::kFragment) != 0)
                out += "#" + (escaped ? UriEscape(parts.fragment, "/?") : parts.fragment);
            return out;
        }

        // Writes all nine fields, so nothing of an earlier state remains. UriLoad is its inverse
        // for everything but m_String and has to change along with it.
        void UriStore(Uri* uri, const UriParts& parts, const std::string& original)
        {
            uri->m_String = UriString(original);
            uri->m_Scheme = (parts.flags & Uri::kAbsolute) != 0 ? UriString(parts.scheme) : nullptr;
            uri->m_UserInfo = UriString(parts.userInfo);
            uri->m_Host = UriString(parts.host);
            uri->m_Path = UriString(parts.path);
            uri->m_Query = UriString(parts.query);
            uri->m_Fragment = UriString(parts.fragment);
            uri->m_Port = parts.port;
            uri->m_Flags = parts.flags;
        }

        UriParts UriLoad(Uri* uri)
        {
            UriParts parts;
            // The scheme is the one field UriStore may leave null, so it alone is tested before
            // the conversion.
            parts.scheme = uri->m_Scheme.Get() != nullptr ? UriUtf8(uri->m_Scheme) : std::string();
            parts.userInfo = UriUtf8(uri->m_UserInfo);
            parts.host = UriUtf8(uri->m_Host);
            parts.path = UriUtf8(uri->m_Path);
            parts.query = UriUtf8(uri->m_Query);
            parts.fragment = UriUtf8(uri->m_Fragment);
            parts.port = uri->m_Port;
            parts.flags = uri->m_Flags;
            return parts;
        }

        // Every getter defined in this source goes through here, which is where the refusal of
        // relative references is kept in one place.
        UriParts UriAbsoluteParts(Uri* uri)
        {
            if (!uri->get_IsAbsoluteUri())
                ostrel::ThrowNew("System", "InvalidOperationException",
                    "This operation is not supported for a relative URI.");
            return UriLoad(uri);
        }

        // Exact comparison is enough because UriParseAuthority has lowered the host and kept its
        // brackets.
        bool UriIsLoopbackHost(const std::string& host)
        {
            if (host == "localhost" || host == "[::1]")
                return true;
            if (host.compare(0, 4, "127.") != 0)
                return false;
            int32_t dots = 0;
            for (char c : host)
            {
                if (c == '.')
                    ++dots;
                else if (!UriDigit(c))
                    return false;
            }
            return dots == 3;
        }
    }

    void Uri::_ctor(String* uriString)
    {
        _ctor(uriString, UriKind::Absolute);
    }

    void Uri::_ctor(String* uriString, UriKind uriKind)
    {
        Object::_ctor();
        if (uriString == nullptr)
            ostrel::Throw(ostrel_api_new_argument_null("uriString"));
        const std::string text = UriUtf8(uriString);
        // UriParse runs before UriStore is entered, so text that fails to parse leaves the fields
        // untouched.
        UriStore(this, UriParse(text, uriKind), text);
        // Puts the caller's own string in place of the one UriStore made from the UTF-8 text, so
        // get_OriginalString answers the object that was passed in.
        m_String = uriString;
    }

    void Uri::_ctor(Uri* baseUri, String* relativeUri)
    {
        Object::_ctor();
        if (baseUri == nullptr)
            ostrel::Throw(ostrel_api_new_argument_null("baseUri"));
        if (relativeUri == nullptr)
            ostrel::Throw(ostrel_api_new_argument_null("relativeUri"));
        // A relative base ends here with InvalidOperationException, before the reference is
        // parsed.
        const UriParts base = UriAbsoluteParts(baseUri);
        const UriParts target = UriResolve(base, UriParse(UriUtf8(relativeUri), UriKind::RelativeOrAbsolute));
        UriStore(this, target, UriCompose(target, false));
    }

    String* Uri::get_Scheme()
    {
        return UriString(UriAbsoluteParts(this).scheme);
    }

    String* Uri::get_Host()
    {
        return UriString(UriAbsoluteParts(this).host);
    }

    int32_t Uri::get_Port()
    {
        const UriParts parts = UriAbsoluteParts(this);
        // Answers -1 when no port was written and the scheme has no default, as for "mailto:x".
        return parts.port >= 0 ? parts.port : UriDefaultPort(parts.scheme);
    }

    bool Uri::get_IsFile()
    {
        return UriAbsoluteParts(this).scheme == "file";
    }

    bool Uri::get_IsLoopback()
    {
        const UriParts parts = UriAbsoluteParts(this);
        // The empty host counts only for file; a scheme such as mailto has none either and is not
        // loopback.
        return UriIsLoopbackHost(parts.host) || (parts.scheme == "file" && parts.host.empty());
    }

    String* Uri::get_AbsolutePath()
    {
        return UriString(UriEscapedPath(UriAbsoluteParts(this)));
    }

    String* Uri::get_PathAndQuery()
    {
        const UriParts parts = UriAbsoluteParts(this);
        std::string text = UriEscapedPath(parts);
        if ((parts.flags & kQuery) != 0)
            text += "?" + UriEscape(parts.query, "/?");
        return UriString(text);
    }

    String* Uri::get_Query()
    {
        const UriParts parts = UriAbsoluteParts(this);
        return UriString((parts.flags & kQuery) != 0 ? "?" + UriEscape(parts.query, "/?") : std::string());
    }

    String* Uri::get_Fragment()
    {
        const UriParts parts = UriAbsoluteParts(this);
        return UriString((parts.flags & kFragment) != 0 ? "#" + UriEscape(parts.fragment, "/?") : std::string());
    }

    String* Uri::get_AbsoluteUri()
    {
        return UriString(UriCompose(UriAbsoluteParts(this), true));
    }
}

OSTREL_ENUM(System::UriKind, Serializable)
{
    OSTREL_ENUM_VALUES(RelativeOrAbsolute, Absolute, Relative)
}

OSTREL_CLASS(System::UriFormatException, System::FormatException, Serializable)
{}

OSTREL_CLASS(System::Uri, System::Object, Serializable)
{
    // Names the same nine fields, in the same order, as the Uri struct declares.
    OSTREL_FIELD(m_String, Private)
    OSTREL_FIELD(m_Scheme, Private)
    OSTREL_FIELD(m_UserInfo, Private)
    OSTREL_FIELD(m_Host, Private)
    OSTREL_FIELD(m_Path, Private)
    OSTREL_FIELD(m_Query, Private)
    OSTREL_FIELD(m_Fragment, Private)
    OSTREL_FIELD(m_Port, Private)
    OSTREL_FIELD(m_Flags, Private)
    OSTREL_CTOR(void(System::String*))
    OSTREL_CTOR(void(System::String*, System::UriKind))
    OSTREL_CTOR(void(System::Uri*, System::String*))
    OSTREL_METHODS(get_IsAbsoluteUri, get_OriginalString, get_Scheme, get_Host, get_Port, get_IsFile, get_IsLoopback)
    OSTREL_METHODS(get_AbsolutePath, get_PathAndQuery, get_Query, get_Fragment, get_AbsoluteUri)
}
