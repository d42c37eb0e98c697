// The character set a response's content type names, as the download handlers read it.
#pragma once

#include <string>

namespace LudexEngine::LudexWebRequestModule
{
    // The value of the "charset" parameter (found ignoring case), trimmed of white space and quotes
    // and cut at a following parameter; empty when the text names none.
    std::string WebContentTypeCharset(const std::string& contentType);
}
