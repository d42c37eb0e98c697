// The UTF-16 units of managed strings, for text built a unit at a time.
#pragma once

#include <string>

#include "Managed/Corlib/Corlib.h"

namespace LudexEngine
{
    // A string's units; none for null.
    inline std::u16string StringUnits(System::String* text)
    {
        return text != nullptr ? std::u16string(text->chars, size_t(text->length)) : std::u16string();
    }

    // The units of ASCII text, one a byte.
    inline std::u16string StringUnits(const char* ascii)
    {
        std::u16string out;
        for (const char* p = ascii; *p != 0; ++p)
            out += char16_t(static_cast<unsigned char>(*p));
        return out;
    }

    inline System::String* UnitsString(const std::u16string& units)
    {
        return ostrel::NewStringUTF16(units.data(), int32_t(units.size()));
    }
}
