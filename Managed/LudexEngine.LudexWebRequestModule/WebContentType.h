// The character set a response's content type names, as the download handlers read it.
#pragma once

#include <optional>
#include <string>

namespace LudexEngine::LudexWebRequestModule
{
    // The value of the "charset" parameter (found ignoring case), trimmed of white space and quotes
    // and cut at a following parameter; none when the text has no such parameter or no '=' after
    // it. A present but empty value is answered as an empty name (the registry refuses it).
    std::optional<std::string> WebContentTypeCharset(const std::string& contentType);
}
