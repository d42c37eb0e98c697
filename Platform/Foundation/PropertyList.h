// A reader for XML property lists: dictionaries, arrays, strings, integers, reals, booleans,
// data and dates (the last two kept as their text). Binary property lists are not read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat
{
    struct PlistEntry;

    struct PlistValue
    {
        enum Type
        {
            kNone,
            kDictionary,
            kArray,
            kString,
            kInteger,
            kReal,
            kBoolean,
            kData,
            kDate,
        };
        Type type = kNone;
        std::string text;     // strings, data and dates
        int64_t integer = 0;  // integers and booleans
        double real = 0;
        // Dictionary entries in file order; a repeated key keeps the later value on lookup.
        std::vector<PlistEntry> entries;
        std::vector<PlistValue> elements;

        // The value under a key of a dictionary, else null.
        const PlistValue* Find(std::string_view key) const;
    };

    struct PlistEntry
    {
        std::string key;
        PlistValue value;
    };

    // Nesting deeper than this is refused.
    const int kPlistMaxDepth = 64;

    // False with a reason when the text is not a property list.
    bool ParsePropertyList(const char* data, size_t size, PlistValue& out, std::string& error);
    // Files larger than this are refused.
    const size_t kPlistMaxFileSize = size_t(16) << 20;

    // False with a reason naming the file when it cannot be read or parsed; only regular files are
    // read, and a FIFO never blocks.
    bool ReadPropertyListFile(const char* path, PlistValue& out, std::string& error);
    // Reads and parses the rest of an open file (left open).
    bool ReadPropertyListFromDescriptor(int fd, PlistValue& out, std::string& error);
}
