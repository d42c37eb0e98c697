// A reader for XML, binary ("bplist00") and text ("old-style") property lists: dictionaries, arrays,
// strings, integers, reals, booleans, data and dates (dates kept as their XML text; data as the XML
// text's Base64 or the bytes of a binary or text list). A text list's scalars are all strings.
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

    // A binary list's objects may be shared: each reference counts, and more values than this are
    // refused.
    const size_t kPlistMaxValues = size_t(1) << 20;

    // False with a reason when the data is not a property list (binary by its header, text, or XML).
    bool ParsePropertyList(const char* data, size_t size, PlistValue& out, std::string& error);
    bool IsBinaryPropertyList(const char* data, size_t size);
    bool ParseBinaryPropertyList(const char* data, size_t size, PlistValue& out, std::string& error);
    // A text list: anything but XML (a declaration, a document type or the plist element first).
    bool IsTextPropertyList(const char* data, size_t size);
    bool ParseTextPropertyList(const char* data, size_t size, PlistValue& out, std::string& error);
    // Files larger than this are refused.
    const size_t kPlistMaxFileSize = size_t(16) << 20;

    // False with a reason naming the file when it cannot be read or parsed; only regular files are
    // read, and a FIFO never blocks.
    bool ReadPropertyListFile(const char* path, PlistValue& out, std::string& error);
    // Reads and parses the rest of an open file (left open).
    bool ReadPropertyListFromDescriptor(int fd, PlistValue& out, std::string& error);
}
