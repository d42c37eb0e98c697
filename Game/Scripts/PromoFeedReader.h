// The promotion feed's JSON text as records, through RapidJSON: the root's feed number and one
// record per element of its items array. Text that is not UTF-8, not JSON, too large, or lacks a
// key or a decimal integer where one is needed gives an error instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Game::PromoFeedReader
{
    struct Entry
    {
        std::string title;
        std::string imageFile;
        std::string bundleIdentifier;
        int32_t number = 0;  // featured feeds only
    };

    struct Feed
    {
        int32_t feedNumber = 0;
        bool hasFeedNumber = false;  // the root's number was read (a later fault still refuses the text)
        std::vector<Entry> entries;  // the items read before any fault
    };

    // False with the reason in error (and feed left partly filled) when the text is refused.
    bool Read(const char* text, size_t size, bool featured, Feed& feed, std::string& error);
    // A decimal integer as the runtime's invariant Int32 parse reads it (spaces around, a sign).
    bool ParseDecimal(const std::string& text, int32_t& value);
    // A file name that names a file of one folder: not empty, no separator, not "." or "..", no
    // control character.
    bool IsBareFileName(const std::string& name);
}
