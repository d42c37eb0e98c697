// The core library's text encodings, the least the engine's modules need: UTF-8, ASCII and
// Latin-1, and the look-up of one of them by its name; and a small string builder.
#pragma once

#include "Managed/Corlib/Corlib.h"

namespace System::Text
{
    using ByteArray = ostrel::Array<uint8_t>;

    struct Encoding : Object
    {
        static inline ostrel::Ref<Encoding> s_UTF8;
        static inline ostrel::Ref<Encoding> s_ASCII;
        static inline ostrel::Ref<Encoding> s_Latin1;

        void _ctor() {}
        static void _cctor();
        // Null text or bytes raise ArgumentNullException.
        OSTREL_DISPATCH(GetBytes) ByteArray* GetBytesImpl(String* s);
        OSTREL_DISPATCH(GetString) String* GetStringImpl(ByteArray* bytes);

        static Encoding* get_UTF8();
        static Encoding* get_ASCII();
        // By name, ignoring case ("utf-8", "us-ascii", "iso-8859-1" and their aliases); an unknown
        // name raises ArgumentException.
        static Encoding* GetEncoding(String* name);
    };

    // Invalid sequences decode to U+FFFD; unpaired surrogates encode as it.
    struct UTF8Encoding : Encoding
    {
        ByteArray* GetBytesImpl(String* s);
        String* GetStringImpl(ByteArray* bytes);
    };

    // Characters above 127 encode as '?'; bytes above 127 decode as '?'.
    struct ASCIIEncoding : Encoding
    {
        ByteArray* GetBytesImpl(String* s);
        String* GetStringImpl(ByteArray* bytes);
    };

    // Characters above 255 encode as '?'.
    struct Latin1Encoding : Encoding
    {
        ByteArray* GetBytesImpl(String* s);
        String* GetStringImpl(ByteArray* bytes);
    };

    // A growing run of UTF-16 units; the units live in one array that doubles when full.
    struct StringBuilder : Object
    {
        ostrel::Ref<ostrel::Array<char16_t>> m_ChunkChars;
        int32_t m_ChunkLength;

        void _ctor();
        void _ctor(String* value);
        // A null string appends nothing.
        StringBuilder* Append(String* value);
        StringBuilder* Append(char16_t value);
        int32_t get_Length() const { return m_ChunkLength; }
        // Shorter cuts the text; longer pads it with zero units. Negative raises
        // ArgumentOutOfRangeException.
        void set_Length(int32_t value);
        // IndexOutOfRangeException outside the text.
        char16_t get_Chars(int32_t index);
        StringBuilder* Clear();
        // The units themselves, valid until the next change (the first get_Length of them).
        const char16_t* Units() const;
        String* ToStringImpl();
        String* ToString() { return ToStringImpl(); }

    private:
        void Reserve(int64_t length);
    };
}
