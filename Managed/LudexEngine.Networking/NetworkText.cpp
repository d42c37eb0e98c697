// UTF-16 to UTF-8 and back for strings on the wire.
#include "Managed/LudexEngine.Networking/NetworkText.h"

#include <vector>

namespace LudexEngine::Networking
{
    namespace
    {
        const uint32_t kWireReplacementChar = 0xFFFD;

        // The code point at i (advancing i); lone surrogates give the replacement character.
        uint32_t NextCodePointOfText(const char16_t* chars, int32_t length, int32_t& i)
        {
            const uint32_t c = chars[i++];
            if (c >= 0xD800 && c <= 0xDBFF)
            {
                if (i < length && chars[i] >= 0xDC00 && chars[i] <= 0xDFFF)
                    return 0x10000 + ((c - 0xD800) << 10) + (uint32_t(chars[i++]) - 0xDC00);
                return kWireReplacementChar;
            }
            if (c >= 0xDC00 && c <= 0xDFFF)
                return kWireReplacementChar;
            return c;
        }

        int Utf8LengthOfCodePoint(uint32_t cp)
        {
            return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        }

        // The code point of a well-formed sequence at bytes[i] (advancing i), else the replacement
        // character for the longest malformed prefix.
        uint32_t NextCodePointOfUtf8(const uint8_t* bytes, uint32_t count, uint32_t& i)
        {
            const uint8_t b0 = bytes[i++];
            if (b0 < 0x80)
                return b0;
            int extra;
            uint32_t cp;
            uint32_t lowest = 0x80, highest = 0xBF;  // range of the second byte
            if (b0 >= 0xC2 && b0 <= 0xDF)
            {
                extra = 1;
                cp = b0 & 0x1F;
            }
            else if (b0 >= 0xE0 && b0 <= 0xEF)
            {
                extra = 2;
                cp = b0 & 0x0F;
                if (b0 == 0xE0)
                    lowest = 0xA0;
                else if (b0 == 0xED)
                    highest = 0x9F;
            }
            else if (b0 >= 0xF0 && b0 <= 0xF4)
            {
                extra = 3;
                cp = b0 & 0x07;
                if (b0 == 0xF0)
                    lowest = 0x90;
                else if (b0 == 0xF4)
                    highest = 0x8F;
            }
            else
                return kWireReplacementChar;
            for (int k = 0; k < extra; ++k)
            {
                const uint8_t lo = k == 0 ? uint8_t(lowest) : 0x80;
                const uint8_t hi = k == 0 ? uint8_t(highest) : 0xBF;
                if (i >= count || bytes[i] < lo || bytes[i] > hi)
                    return kWireReplacementChar;
                cp = (cp << 6) | (bytes[i++] & 0x3F);
            }
            return cp;
        }
    }

    int64_t NetUtf8ByteCount(System::String* text)
    {
        int64_t total = 0;
        for (int32_t i = 0; i < text->length;)
            total += Utf8LengthOfCodePoint(NextCodePointOfText(text->chars, text->length, i));
        return total;
    }

    void NetEncodeUtf8(System::String* text, uint8_t* out)
    {
        for (int32_t i = 0; i < text->length;)
        {
            const uint32_t cp = NextCodePointOfText(text->chars, text->length, i);
            switch (Utf8LengthOfCodePoint(cp))
            {
                case 1: *out++ = uint8_t(cp); break;
                case 2:
                    *out++ = uint8_t(0xC0 | (cp >> 6));
                    *out++ = uint8_t(0x80 | (cp & 0x3F));
                    break;
                case 3:
                    *out++ = uint8_t(0xE0 | (cp >> 12));
                    *out++ = uint8_t(0x80 | ((cp >> 6) & 0x3F));
                    *out++ = uint8_t(0x80 | (cp & 0x3F));
                    break;
                default:
                    *out++ = uint8_t(0xF0 | (cp >> 18));
                    *out++ = uint8_t(0x80 | ((cp >> 12) & 0x3F));
                    *out++ = uint8_t(0x80 | ((cp >> 6) & 0x3F));
                    *out++ = uint8_t(0x80 | (cp & 0x3F));
                    break;
            }
        }
    }

    System::String* NetDecodeUtf8(const uint8_t* bytes, uint32_t count)
    {
        std::vector<char16_t> chars;
        chars.reserve(count);
        for (uint32_t i = 0; i < count;)
        {
            const uint32_t cp = NextCodePointOfUtf8(bytes, count, i);
            if (cp >= 0x10000)
            {
                chars.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
                chars.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
            }
            else
                chars.push_back(char16_t(cp));
        }
        return ostrel::NewStringUTF16(chars.data(), int32_t(chars.size()));
    }
}
