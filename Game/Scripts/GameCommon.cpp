#include "Game/Scripts/GameCommon.h"

namespace Game::Text
{
    std::string Utf8(System::String* text)
    {
        std::string out;
        if (text == nullptr)
            return out;
        const int32_t length = text->length;
        out.reserve(size_t(length));
        for (int32_t i = 0; i < length; ++i)
        {
            uint32_t c = text->chars[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text->chars[i + 1] >= 0xDC00 &&
                text->chars[i + 1] <= 0xDFFF)
                c = 0x10000 + ((c - 0xD800) << 10) + (text->chars[++i] - 0xDC00);
            else if (c >= 0xD800 && c <= 0xDFFF)
                c = 0xFFFD;
            if (c < 0x80)
                out += char(c);
            else if (c < 0x800)
            {
                out += char(0xC0 | (c >> 6));
                out += char(0x80 | (c & 0x3F));
            }
            else if (c < 0x10000)
            {
                out += char(0xE0 | (c >> 12));
                out += char(0x80 | ((c >> 6) & 0x3F));
                out += char(0x80 | (c & 0x3F));
            }
            else
            {
                out += char(0xF0 | (c >> 18));
                out += char(0x80 | ((c >> 12) & 0x3F));
                out += char(0x80 | ((c >> 6) & 0x3F));
                out += char(0x80 | (c & 0x3F));
            }
        }
        return out;
    }

    bool Equals(System::String* text, const char* utf8)
    {
        return text != nullptr && Utf8(text) == utf8;
    }

    System::String* Concat(System::String* a, System::String* b)
    {
        return System::String::Concat(a, b);
    }

    System::String* FromUtf8Bytes(const uint8_t* bytes, size_t size)
    {
        std::u16string units;
        units.reserve(size);
        size_t i = 0;
        while (i < size)
        {
            const uint8_t lead = bytes[i];
            uint32_t c;
            size_t extra;
            uint32_t minimum;
            if (lead < 0x80)
            {
                units += char16_t(lead);
                ++i;
                continue;
            }
            if (lead >= 0xC2 && lead <= 0xDF)
            {
                c = lead & 0x1F;
                extra = 1;
                minimum = 0x80;
            }
            else if (lead >= 0xE0 && lead <= 0xEF)
            {
                c = lead & 0x0F;
                extra = 2;
                minimum = 0x800;
            }
            else if (lead >= 0xF0 && lead <= 0xF4)
            {
                c = lead & 0x07;
                extra = 3;
                minimum = 0x10000;
            }
            else
            {
                units += char16_t(0xFFFD);
                ++i;
                continue;
            }
            size_t taken = 1;
            bool valid = true;
            for (; taken <= extra; ++taken)
            {
                if (i + taken >= size || (bytes[i + taken] & 0xC0) != 0x80)
                {
                    valid = false;
                    break;
                }
                c = (c << 6) | (bytes[i + taken] & 0x3F);
            }
            if (!valid || c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            {
                units += char16_t(0xFFFD);
                i += taken;
                continue;
            }
            i += taken;
            if (c >= 0x10000)
            {
                c -= 0x10000;
                units += char16_t(0xD800 + (c >> 10));
                units += char16_t(0xDC00 + (c & 0x3FF));
            }
            else
                units += char16_t(c);
        }
        return ostrel::NewStringUTF16(units.data(), int32_t(units.size()));
    }
}
