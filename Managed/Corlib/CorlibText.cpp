/*
 * Converts between UTF-16 strings and byte arrays, and builds strings piece by piece. The
 * encodings are shared instances made once by the class constructor, so the static getters and the
 * look-up by name run class initialization before they read them. ASCII and Latin-1 go through the
 * same pair of helpers and differ just in the highest value they let through, while UTF-8 relies
 * on the runtime's own conversions. The string builder keeps its text in one array with a separate
 * length; whatever lengthens the text must reserve room first, which may replace that array.
 */
#include "Managed/Corlib/CorlibText.h"

#include <cstring>
#include <string>

namespace System::Text
{
    namespace
    {
        ByteArray* TextBytesOf(const std::string& bytes)
        {
            ByteArray* array = ByteArray::New(intptr_t(bytes.size()));
            // An empty string gives an array of length zero, with nothing to copy.
            if (!bytes.empty())
                std::memcpy(array->Data(), bytes.data(), bytes.size());
            return array;
        }

        // Bytes above `highest` become '?' either way.
        ByteArray* TextNarrowBytes(String* s, char16_t highest)
        {
            if (s == nullptr)
                ostrel::Throw(ostrel_api_new_argument_null("s"));
            ByteArray* array = ByteArray::New(s->length);
            // Works on UTF-16 units, so the result has one byte per unit and a surrogate pair
            // becomes two question marks. The unit 0xE9 turns into '?' with a limit of 0x7F but
            // stays the byte E9 with 0xFF.
            for (int32_t i = 0; i < s->length; ++i)
                array->Data()[i] = s->chars[i] > highest ? uint8_t('?') : uint8_t(s->chars[i]);
            return array;
        }

        String* TextWidenBytes(ByteArray* bytes, uint8_t highest)
        {
            if (bytes == nullptr)
                ostrel::Throw(ostrel_api_new_argument_null("bytes"));
            std::u16string chars(size_t(bytes->length), u'\0');
            // With a limit of 0xFF no byte can exceed it, so Latin-1 decoding replaces nothing;
            // with 0x7F the byte 0x80 is the first to become '?'.
            for (int64_t i = 0; i < bytes->length; ++i)
                chars[size_t(i)] = bytes->Data()[i] > highest ? u'?' : char16_t(bytes->Data()[i]);
            return ostrel::NewStringUTF16(chars.data(), int32_t(chars.size()));
        }

        bool TextNameIs(const std::string& name, std::initializer_list<const char*> names)
        {
            for (const char* candidate : names)
                if (name == candidate)
                    return true;
            return false;
        }
    }

    // Fills the three statics that the getters hand out; until it has run they are null.
    void Encoding::_cctor()
    {
        s_UTF8 = ostrel::New<UTF8Encoding>();
        s_ASCII = ostrel::New<ASCIIEncoding>();
        s_Latin1 = ostrel::New<Latin1Encoding>();
    }

    Encoding* Encoding::get_UTF8()
    {
        ostrel::ClassInit<Encoding>();
        return s_UTF8;
    }

    Encoding* Encoding::get_ASCII()
    {
        ostrel::ClassInit<Encoding>();
        return s_ASCII;
    }

    Encoding* Encoding::GetEncoding(String* name)
    {
        if (name == nullptr)
            ostrel::Throw(ostrel_api_new_argument_null("name"));
        std::string lower;
        for (int32_t i = 0; i < name->length; ++i)
        {
            const char16_t c = name->chars[i];
            // Folds ASCII letters by hand, independent of any locale: "UTF-8" becomes "utf-8". A
            // unit of 0x80 or above becomes '?', which no accepted name contains, so it cannot
            // match by accident.
            lower += c >= u'A' && c <= u'Z' ? char(c - u'A' + 'a') : c < 0x80 ? char(c) : '?';
        }
        // The statics are read directly below, without the getters, so initialization has to be
        // triggered here as well.
        ostrel::ClassInit<Encoding>();
        if (TextNameIs(lower, {"utf-8", "utf8"}))
            return s_UTF8;
        if (TextNameIs(lower, {"us-ascii", "ascii", "ansi_x3.4-1968"}))
            return s_ASCII;
        if (TextNameIs(lower, {"iso-8859-1", "latin1", "iso_8859-1", "l1"}))
            return s_Latin1;
        const std::string message = "'" + lower + "' is not a supported encoding name.\nParameter name: name";
        ostrel::ThrowNew("System", "ArgumentException", message.c_str());
    }

    ByteArray* UTF8Encoding::GetBytesImpl(String* s)
    {
        if (s == nullptr)
            ostrel::Throw(ostrel_api_new_argument_null("s"));
        return TextBytesOf(ostrel::ToUTF8(s));
    }

    String* UTF8Encoding::GetStringImpl(ByteArray* bytes)
    {
        if (bytes == nullptr)
            ostrel::Throw(ostrel_api_new_argument_null("bytes"));
        // The length is passed along because a byte array carries no terminating zero.
        return ostrel::NewStringLen(reinterpret_cast<const char*>(bytes->Data()), size_t(bytes->length));
    }

    ByteArray* ASCIIEncoding::GetBytesImpl(String* s)
    {
        return TextNarrowBytes(s, 0x7F);
    }

    String* ASCIIEncoding::GetStringImpl(ByteArray* bytes)
    {
        return TextWidenBytes(bytes, 0x7F);
    }

    ByteArray* Latin1Encoding::GetBytesImpl(String* s)
    {
        return TextNarrowBytes(s, 0xFF);
    }

    String* Latin1Encoding::GetStringImpl(ByteArray* bytes)
    {
        return TextWidenBytes(bytes, 0xFF);
    }
}

namespace System::Text
{
    void StringBuilder::_ctor()
    {
        m_ChunkChars = ostrel::Array<char16_t>::New(16);
        m_ChunkLength = 0;
    }

    // The array must exist before Append, which asks Reserve for its length. A null value gives an
    // empty builder.
    void StringBuilder::_ctor(String* value)
    {
        _ctor();
        Append(value);
    }

    // Doubles until the text fits: from 16 units, a request for 40 goes through 32 to 64. The
    // length is 64-bit so that callers can add two int32_t lengths without overflow.
    void StringBuilder::Reserve(int64_t length)
    {
        const int64_t capacity = m_ChunkChars->Length();
        if (length <= capacity)
            return;
        // Doubling zero would never end, hence the fallback to 16.
        int64_t grown = capacity > 0 ? capacity : 16;
        while (grown < length)
            grown *= 2;
        ostrel::Array<char16_t>* units = ostrel::Array<char16_t>::New(grown);
        // Copies just the units in use; what lies beyond m_ChunkLength is not part of the text.
        std::memcpy(units->Data(), m_ChunkChars->Data(), size_t(m_ChunkLength) * sizeof(char16_t));
        m_ChunkChars = units;
    }

    StringBuilder* StringBuilder::Append(String* value)
    {
        if (value == nullptr || value->length == 0)
            return this;
        // Must come before the copy, since it may swap m_ChunkChars for a larger array and Data()
        // has to be taken from the new one.
        Reserve(int64_t(m_ChunkLength) + value->length);
        std::memcpy(m_ChunkChars->Data() + m_ChunkLength, value->chars, size_t(value->length) * sizeof(char16_t));
        m_ChunkLength += value->length;
        return this;
    }

    StringBuilder* StringBuilder::Append(char16_t value)
    {
        Reserve(int64_t(m_ChunkLength) + 1);
        m_ChunkChars->Data()[m_ChunkLength++] = value;
        return this;
    }

    void StringBuilder::set_Length(int32_t value)
    {
        if (value < 0)
            ostrel::ThrowNew("System", "ArgumentOutOfRangeException", "Length cannot be less than zero.");
        Reserve(value);
        // The padding is written explicitly because units cut off by an earlier shortening or
        // Clear are still in the array and would otherwise reappear.
        for (int32_t i = m_ChunkLength; i < value; ++i)
            m_ChunkChars->Data()[i] = 0;
        m_ChunkLength = value;
    }

    char16_t StringBuilder::get_Chars(int32_t index)
    {
        // Checked against the text's length, not the array's, so spare capacity and leftover units
        // cannot be read.
        if (index < 0 || index >= m_ChunkLength)
            ostrel::ThrowNew("System", "IndexOutOfRangeException", "Index was outside the bounds of the array.");
        return m_ChunkChars->Data()[index];
    }

    // Keeps the array, so the next text reuses the capacity already gained.
    StringBuilder* StringBuilder::Clear()
    {
        m_ChunkLength = 0;
        return this;
    }

    const char16_t* StringBuilder::Units() const
    {
        return m_ChunkChars->Data();
    }

    String* StringBuilder::ToStringImpl()
    {
        // The length is given because the array is usually longer than the text and has no
        // terminator.
        return ostrel::NewStringUTF16(m_ChunkChars->Data(), m_ChunkLength);
    }
}

OSTREL_CLASS(System::Text::Encoding, System::Object, Abstract | Serializable)
{
    OSTREL_FIELD(s_UTF8, Private)
    OSTREL_FIELD(s_ASCII, Private)
    OSTREL_FIELD(s_Latin1, Private)
    OSTREL_CTOR()
    OSTREL_CCTOR(_cctor)
    OSTREL_ABSTRACT(GetBytes)
    OSTREL_ABSTRACT(GetString)
    OSTREL_METHODS(get_UTF8, get_ASCII, GetEncoding)
}

OSTREL_CLASS(System::Text::UTF8Encoding, System::Text::Encoding, Serializable)
{
    OSTREL_OVERRIDES(GetBytes, GetString)
}

OSTREL_CLASS(System::Text::ASCIIEncoding, System::Text::Encoding, Serializable)
{
    OSTREL_OVERRIDES(GetBytes, GetString)
}

OSTREL_CLASS(System::Text::Latin1Encoding, System::Text::Encoding, Serializable)
{
    OSTREL_OVERRIDES(GetBytes, GetString)
}

// Append is registered once per signature, since its name alone would not tell the two overloads
// apart.
OSTREL_CLASS(System::Text::StringBuilder, System::Object, Sealed | Serializable)
{
    OSTREL_FIELD(m_ChunkChars, Private)
    OSTREL_FIELD(m_ChunkLength, Private)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(System::String*))
    OSTREL_OVERLOAD(Append, System::Text::StringBuilder*(System::String*))
    OSTREL_OVERLOAD(Append, System::Text::StringBuilder*(char16_t))
    OSTREL_METHODS(set_Length, get_Chars, Clear)
    OSTREL_CONST_OVERLOAD(get_Length, int32_t())
    OSTREL_OVERRIDE(ToString)
}
