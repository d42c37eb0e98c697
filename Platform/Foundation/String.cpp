#include "Platform/Foundation/String.h"

#include <cstdint>
#include <cstring>

namespace plat
{
    bool IsValidUTF8(const char* bytes, size_t length)
    {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
        size_t i = 0;
        while (i < length)
        {
            const unsigned char lead = p[i];
            size_t extra = 0;
            uint32_t point = 0;
            if (lead < 0x80)
                point = lead;
            else if (lead >= 0xC2 && lead <= 0xDF)
            {
                extra = 1;
                point = lead & 0x1F;
            }
            else if (lead >= 0xE0 && lead <= 0xEF)
            {
                extra = 2;
                point = lead & 0x0F;
            }
            else if (lead >= 0xF0 && lead <= 0xF4)
            {
                extra = 3;
                point = lead & 0x07;
            }
            else
                return false;
            for (size_t k = 1; k <= extra; ++k)
            {
                if (i + k >= length || (p[i + k] & 0xC0) != 0x80)
                    return false;
                point = (point << 6) | (p[i + k] & 0x3F);
            }
            // Overlong forms, surrogates and points past the last one are refused.
            if ((extra == 2 && point < 0x800) || (extra == 3 && point < 0x10000) || point > 0x10FFFF ||
                (point >= 0xD800 && point <= 0xDFFF))
                return false;
            i += extra + 1;
        }
        return true;
    }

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
        static const StringRef empty = std::make_shared<const String>(std::string());
        return empty;
    }
}
