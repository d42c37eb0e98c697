// LudexEngine.WebTranscoder: the byte codecs of web requests, URL percent-encoding and its decoding,
// the Q encoding of header words, and the printable-ASCII test.
#pragma once

#include "Managed/Corlib/CorlibText.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"

namespace LudexEngine::LudexWebRequestModule
{
    using ByteArray = ostrel::Array<uint8_t>;

    struct WebTranscoder : System::Object
    {
        // The digits of the URL encoding and of the Q encoding.
        static inline ostrel::Ref<ByteArray> ucHexChars;
        static inline ostrel::Ref<ByteArray> lcHexChars;
        static inline uint8_t urlEscapeChar;
        static inline ostrel::Ref<ByteArray> urlSpace;
        static inline ostrel::Ref<ByteArray> dataSpace;
        static inline ostrel::Ref<ByteArray> urlForbidden;
        static inline uint8_t qpEscapeChar;
        static inline ostrel::Ref<ByteArray> qpSpace;
        static inline ostrel::Ref<ByteArray> qpForbidden;

        static void _cctor();
        // A space becomes "%20"; printable bytes other than letters, digits and "-_.*" and every
        // other byte become '%' and two upper-case hexadecimal digits.
        static ByteArray* URLEncode(ByteArray* toEncode);
        // A space becomes '_'; printable bytes other than letters, digits and "!*+-/" and every other
        // byte become '=' and two upper-case hexadecimal digits; the result as ASCII text.
        static System::String* QPEncode(System::String* toEncode, System::Text::Encoding* e);
        // '+' becomes a space and '%' with two hexadecimal digits that byte; a '%' with fewer than
        // two bytes after it is kept, one with other bytes after it gives '?'.
        static ByteArray* URLDecode(ByteArray* toEncode);
        // Digits from the table of 16 (both tables hold upper-case digits).
        static ByteArray* Encode(ByteArray* input, uint8_t escapeChar, ByteArray* space, ByteArray* forbidden,
            ByteArray* table);
        static ByteArray* Decode(ByteArray* input, uint8_t escapeChar, ByteArray* space);
        static bool SevenBitClean(System::String* s, System::Text::Encoding* e);
        // Every byte in 32..126; an empty array is clean.
        static bool SevenBitClean(ByteArray* input);
        static uint8_t Hex2Byte(ByteArray* b, int32_t offset);
        static ByteArray* Byte2Hex(uint8_t b, ByteArray* hexChars);
        static bool ByteArrayContains(ByteArray* array, uint8_t b);
        static bool ByteSubArrayEquals(ByteArray* array, int32_t index, ByteArray* comperand);
    };
}

namespace LudexEngine
{
    using LudexWebRequestModule::WebTranscoder;
}
