// A small holder of UTF-16 text, converted from UTF-8 or borrowed from a managed string.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"

class UTF16String
{
public:
    uint16_t* text;  // null when empty
    int32_t length;  // code units
    bool owns;       // the buffer was allocated here and is freed here
    MemLabelId label;

    explicit UTF16String(MemLabelId label = kMemUtility);
    UTF16String(const char* utf8, MemLabelId label = kMemUtility);
    UTF16String(const UTF16String& other, MemLabelId label);
    UTF16String(const UTF16String& other);
    ~UTF16String();

    UTF16String& operator=(const UTF16String& other);
    void CopyString(const char* utf8, size_t length);
    // Points at the given characters without copying; null or empty gives {null, 0}.
    void BorrowString(const uint16_t* units, int32_t count);

private:
    void FreeOwned();
    void CopyUnits(const uint16_t* units, int32_t count);
};
