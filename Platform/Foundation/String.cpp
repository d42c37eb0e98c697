/*
 * Makes shared immutable strings, answering unusable bytes with a null reference, and hands out a
 * single shared empty string.
 */
#include "Platform/Foundation/String.h"

#include <cstdint>
#include <cstring>

#include "Runtime/Utilities/UTF8.h"

namespace plat
{
    StringRef StringWithUTF8String(const char* bytes)
    {
        if (bytes == nullptr)
            return StringRef();
        const size_t length = std::strlen(bytes);
        if (!IsValidUTF8(bytes, length))
            return StringRef();
        return std::make_shared<const String>(std::string(bytes, length));
    }

    const StringRef& EmptyString()
    {
        // Built on the first call and kept until the program exits, so the returned reference
        // stays valid.
        static const StringRef empty = std::make_shared<const String>(std::string());
        return empty;
    }
}
