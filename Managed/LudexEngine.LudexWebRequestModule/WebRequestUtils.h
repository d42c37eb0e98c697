// LudexEngineInternal.WebRequestUtils: the URL a script gives a request, made absolute and escaped
// before the native request sees it, and the redirect targets the engine asks for.
#pragma once

#include "Managed/Corlib/CorlibUri.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"

namespace LudexEngine::LudexWebRequestModule::Internal
{
    struct WebRequestUtils : System::Object
    {
        // Empty for null or empty text. A path ("/x") is taken on the local base, a text that begins
        // with a host name ("example.com/x", "127.0.0.1:8080") gets the base's scheme, and any other
        // text that is not absolute is resolved against the base. Text that cannot be parsed raises
        // UriFormatException.
        static System::String* MakeInitialUrl(System::String* targetUrl, System::String* localUrl);
        // A loopback file URI as "file://" and its unescaped path; an opaque URI (scheme:text) as its
        // parts; any other as given when it holds a '%' (taken as escaped already), else escaped.
        static System::String* MakeUriString(System::Uri* targetUri, System::String* targetUrl, bool prependProtocol);
        // '+' and percent escapes decoded in UTF-8.
        static System::String* URLDecode(System::String* encoded);
        // The absolute URL a redirect's Location leads to from baseUri.
        static System::String* RedirectTo(System::String* baseUri, System::String* redirectUri);
        // Whether the text begins with a host name: "localhost" or dotted labels of letters, digits
        // and '-', an optional ":port", then the end, '/', '?' or '#'.
        static bool StartsWithDomain(System::String* text);
    };
}

namespace LudexEngineInternal
{
    using LudexEngine::LudexWebRequestModule::Internal::WebRequestUtils;
}
