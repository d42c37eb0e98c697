/*
 * Holds UTF-16 text that is either allocated here or borrowed from the caller, with the owns flag
 * telling the two apart. Copying and borrowing both release the previous text first, and the
 * destructor goes through the same release. Empty or null input leaves the object empty without
 * allocating.
 */
#include "Runtime/Utilities/TextUtil.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/UTF8.h"

UTF16String::UTF16String(MemLabelId l) : text(nullptr), length(0), owns(false), label(l) {}

UTF16String::UTF16String(const char* utf8, MemLabelId l) : text(nullptr), length(0), owns(false), label(l)
{
    CopyString(utf8, utf8 ? std::strlen(utf8) : 0);
}

UTF16String::UTF16String(const UTF16String& other, MemLabelId l) : text(nullptr), length(0), owns(false), label(l)
{
    CopyUnits(other.text, other.length);
}

UTF16String::UTF16String(const UTF16String& other) : UTF16String(other, other.label) {}

UTF16String::~UTF16String()
{
    FreeOwned();
}

// The target keeps its own label, so the new buffer is allocated and later freed under the same
// one.
UTF16String& UTF16String::operator=(const UTF16String& other)
{
    if (this != &other)
    {
        FreeOwned();
        CopyUnits(other.text, other.length);
    }
    return *this;
}

void UTF16String::FreeOwned()
{
    if (owns && text)
        LUDEX_FREE(label, text);
    text = nullptr;
    length = 0;
    owns = false;
}

// Expects the fields to be reset already; it frees nothing itself.
void UTF16String::CopyUnits(const uint16_t* units, int32_t count)
{
    if (!units || count <= 0)
        return;
    text = static_cast<uint16_t*>(
        MallocInternal(size_t(count) * 2, 16, label, kAllocateOptionNone, "Runtime/Utilities/TextUtil", __LINE__));
    std::memcpy(text, units, size_t(count) * 2);
    length = count;
    owns = true;
}

void UTF16String::CopyString(const char* utf8, size_t byteLength)
{
    FreeOwned();
    if (!utf8 || byteLength == 0)
        return;
    // Two bytes of space for each input byte always suffice: even a four-byte sequence gives just
    // two units.
    text = static_cast<uint16_t*>(
        MallocInternal(byteLength * 2, 16, label, kAllocateOptionNone, "Runtime/Utilities/TextUtil", __LINE__));
    owns = true;
    size_t count = 0;
    ConvertUTF8ToUTF16(utf8, byteLength, text, &count);
    length = int32_t(count);
}

// The caller must keep the units alive while they are borrowed, as owns stays false and nothing is
// copied.
void UTF16String::BorrowString(const uint16_t* units, int32_t count)
{
    FreeOwned();
    if (!units || count <= 0)
        return;
    text = const_cast<uint16_t*>(units);
    length = count;
}
