/*
 * Finds the charset name in a content type by text search and trimming: text/html; Charset="utf-8"
 * is cut after the '=' and loses its quotes, giving utf-8.
 */
#include "Managed/LudexEngine.LudexWebRequestModule/WebContentType.h"

namespace LudexEngine::LudexWebRequestModule
{
    namespace
    {
        bool ContentTypeSpaceOrQuote(char c, bool quotes)
        {
            return c == ' ' || c == '\t' || c == '\r' || c == '\n' || (quotes && (c == '"' || c == '\''));
        }

        // Text made up only of trimmed characters ends with begin equal to end and gives an empty
        // string.
        std::string ContentTypeTrim(const std::string& text, bool quotes)
        {
            size_t begin = 0;
            size_t end = text.size();
            while (begin < end && ContentTypeSpaceOrQuote(text[begin], quotes))
                ++begin;
            while (end > begin && ContentTypeSpaceOrQuote(text[end - 1], quotes))
                --end;
            return text.substr(begin, end - begin);
        }
    }

    std::optional<std::string> WebContentTypeCharset(const std::string& contentType)
    {
        std::string lower = contentType;
        // Only ASCII letters change, byte for byte, so an index found in the lowered copy also
        // fits contentType, whose own case the result keeps.
        for (char& c : lower)
            c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        const size_t name = lower.find("charset");
        if (name == std::string::npos)
            return std::nullopt;
        const size_t equals = contentType.find('=', name);
        if (equals == std::string::npos)
            return std::nullopt;
        // Cut at a further parameter before the quotes are trimmed, so that a quoted name followed
        // by one ("'utf-8'; format=flowed") loses both its quotes.
        std::string value = contentType.substr(equals + 1);
        const size_t semicolon = value.find(';');
        if (semicolon != std::string::npos)
            value.resize(semicolon);
        return ContentTypeTrim(ContentTypeTrim(ContentTypeTrim(value, false), true), false);
    }
}
