// System.Uri, the least the web request module needs: references of the generic URI syntax
// (scheme, authority, path, query, fragment) parsed by hand, absolute or relative, resolved against
// an absolute base, and read back as given or escaped. Host names are ASCII; dot segments of
// hierarchical paths are removed; default ports of http, https, ws, wss and ftp are left out of the
// escaped text. Text that cannot be parsed raises UriFormatException.
#pragma once

#include "Managed/Corlib/Corlib.h"

namespace System
{
    enum class UriKind : int32_t
    {
        RelativeOrAbsolute = 0,
        Absolute = 1,
        Relative = 2,
    };

    struct UriFormatException : FormatException
    {
    };

    struct Uri : Object
    {
        enum Flags : int32_t
        {
            kAbsolute = 1,
            kAuthority = 2,
            kQuery = 4,
            kFragment = 8,
        };

        // The text as given; for a reference resolved against a base, the text of the result.
        ostrel::Ref<String> m_String;
        // Lower case; null for a relative reference.
        ostrel::Ref<String> m_Scheme;
        ostrel::Ref<String> m_UserInfo;
        // Lower case; empty without an authority.
        ostrel::Ref<String> m_Host;
        ostrel::Ref<String> m_Path;
        // Without their '?' and '#'; the flags tell whether they are present.
        ostrel::Ref<String> m_Query;
        ostrel::Ref<String> m_Fragment;
        // -1 when the authority names none.
        int32_t m_Port;
        int32_t m_Flags;

        // An absolute URI.
        void _ctor(String* uriString);
        void _ctor(String* uriString, UriKind uriKind);
        // The reference resolved against an absolute base.
        void _ctor(Uri* baseUri, String* relativeUri);

        bool get_IsAbsoluteUri() { return (m_Flags & kAbsolute) != 0; }
        String* get_OriginalString() { return m_String; }
        // The members below raise InvalidOperationException for a relative reference.
        String* get_Scheme();
        String* get_Host();
        int32_t get_Port();
        bool get_IsFile();
        // localhost, 127.x.x.x, [::1], or a file URI without a host.
        bool get_IsLoopback();
        // Escaped: "/" for an empty path under an authority.
        String* get_AbsolutePath();
        String* get_PathAndQuery();
        // "?" or "#" and the escaped text; empty when absent.
        String* get_Query();
        String* get_Fragment();
        // The escaped text of the whole URI.
        String* get_AbsoluteUri();
    };
}
