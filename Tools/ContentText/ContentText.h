// The content text the game's scenes and prefabs are described in (docs/content-text.md): one entry a line, a kind
// then words, "@id" and "key=value" attributes; children indented two spaces under their parent; "#" starts a
// comment line. Errors name the file and the line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ContentText
{
    struct Attribute
    {
        std::string key;
        std::string value;
        mutable bool used = false;
    };

    struct Entry
    {
        int line = 0;
        std::string kind;
        std::vector<std::string> words;
        std::string id;
        std::vector<Attribute> attributes;
        std::vector<Entry> children;

        // The attribute of the key, marked used; null when absent.
        const Attribute* Find(const char* key) const;
    };

    struct Document
    {
        std::string file;
        std::vector<Entry> entries;
    };

    // Longest line and deepest nesting accepted.
    constexpr size_t kMaxLineLength = 4096;
    constexpr int kMaxDepth = 32;

    // Reads text (size bytes, no terminator needed); false with "file:line: reason" in error.
    bool Read(const char* text, size_t size, const std::string& file, Document& out, std::string& error);
    // Largest content file read.
    constexpr size_t kMaxFileSize = size_t(16) << 20;
    // Reads the regular file at path (no larger than kMaxFileSize), named in errors by its path.
    bool ReadFile(const std::string& path, Document& out, std::string& error);

    // Values: false when the text is not one. Numbers are decimal as C++ writes them ("-2.9", "1e3"); integers
    // fit 32 bits; colours are "rrggbb" or "rrggbb/alpha" (alpha from 0 to 1), or "r,g,b" or "r,g,b,a" (each from
    // 0 to 1); flags are "true" or "false".
    bool ParseFloat(const std::string& text, float& out);
    // A number ParseFloat refuses only because no float is as large.
    bool IsNumberPastFloatRange(const std::string& text);
    bool ParseInt(const std::string& text, int& out);
    bool ParseBool(const std::string& text, bool& out);
    struct Color
    {
        float r = 0, g = 0, b = 0, a = 1;
    };
    bool ParseColor(const std::string& text, Color& out);
    // Numbers separated by commas ("0,1.5,-2"): false when a part is not a number or there are more than `most`.
    bool ParseNumbers(const std::string& text, std::vector<float>& out, size_t most);

    // Why ParseFloat refuses the text: "too large (floats end near 3.4e38)" or "not a number".
    std::string NumberFault(const std::string& text);
    // The first part of "a,b,c" (the whole text without commas) ParseFloat refuses; false when it reads them all.
    bool FindBadNumberPart(const std::string& text, std::string& part);
    // The forms ParseColor reads, for messages.
    inline constexpr const char* kColorForms = "rrggbb, rrggbb/alpha, r,g,b or r,g,b,a, each part from 0 to 1";
    // Why ParseColor refuses the text, naming the part at fault ("its red part 2 is past 1"); empty when it reads.
    std::string ColorFault(const std::string& text);

    // "file:line: message".
    std::string Where(const std::string& file, int line, const std::string& message);
    // The first attribute nobody used, as an error; empty when all were used.
    std::string FirstUnused(const Document& document);
}
