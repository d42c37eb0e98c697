#include "Managed/LudexEngine.LudexWebRequestModule/WebTranscoder.h"

#include <cstring>
#include <vector>

namespace LudexEngine::LudexWebRequestModule
{
    namespace
    {
        ByteArray* TranscoderBytes(const char* text)
        {
            const size_t length = std::strlen(text);
            ByteArray* array = ByteArray::New(intptr_t(length));
            std::memcpy(array->Data(), text, length);
            return array;
        }

        ByteArray* TranscoderArrayOf(const std::vector<uint8_t>& bytes)
        {
            ByteArray* array = ByteArray::New(intptr_t(bytes.size()));
            if (!bytes.empty())
                std::memcpy(array->Data(), bytes.data(), bytes.size());
            return array;
        }

        // A null table or pattern fails as reading through it would.
        ByteArray* TranscoderDereference(ByteArray* array)
        {
            if (array == nullptr)
                ostrel_aot_throw_null_reference();
            return array;
        }

        ByteArray* TranscoderNotNull(ByteArray* array, const char* name)
        {
            if (array == nullptr)
                ostrel::Throw(ostrel_api_new_argument_null(name));
            return array;
        }

        int32_t TranscoderHexDigit(uint8_t c)
        {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            return -1;
        }
    }

    void WebTranscoder::_cctor()
    {
        ucHexChars = TranscoderBytes("0123456789ABCDEF");
        lcHexChars = TranscoderBytes("0123456789ABCDEF");
        urlEscapeChar = '%';
        urlSpace = TranscoderBytes("+");
        dataSpace = TranscoderBytes("%20");
        urlForbidden = TranscoderBytes(" !\"#$%&'()+,/:;<=>?@[\\]^`{|}~");
        qpEscapeChar = '=';
        qpSpace = TranscoderBytes("_");
        qpForbidden = TranscoderBytes(" \"#$%&'(),.:;<=>?@[\\]^_`{|}~");
    }

    ByteArray* WebTranscoder::URLEncode(ByteArray* toEncode)
    {
        ostrel::ClassInit<WebTranscoder>();
        return Encode(toEncode, urlEscapeChar, dataSpace, urlForbidden, ucHexChars);
    }

    System::String* WebTranscoder::QPEncode(System::String* toEncode, System::Text::Encoding* e)
    {
        ostrel::ClassInit<WebTranscoder>();
        if (e == nullptr)
            ostrel_aot_throw_null_reference();
        ByteArray* encoded = Encode(e->GetBytes(toEncode), qpEscapeChar, qpSpace, qpForbidden, lcHexChars);
        return System::Text::Encoding::get_ASCII()->GetString(encoded);
    }

    ByteArray* WebTranscoder::URLDecode(ByteArray* toEncode)
    {
        ostrel::ClassInit<WebTranscoder>();
        return Decode(toEncode, urlEscapeChar, urlSpace);
    }

    ByteArray* WebTranscoder::Encode(ByteArray* input, uint8_t escapeChar, ByteArray* space, ByteArray* forbidden,
        ByteArray* table)
    {
        TranscoderNotNull(input, "input");
        std::vector<uint8_t> out;
        out.reserve(size_t(input->length) * 2);
        for (int64_t i = 0; i < input->length; ++i)
        {
            const uint8_t b = input->Data()[i];
            if (b == 32)
            {
                TranscoderDereference(space);
                out.insert(out.end(), space->Data(), space->Data() + space->length);
            }
            else if (b < 32 || b > 126 || ByteArrayContains(forbidden, b))
                out.insert(out.end(), {escapeChar, (*TranscoderDereference(table))[b >> 4], (*table)[b & 15]});
            else
                out.push_back(b);
        }
        return TranscoderArrayOf(out);
    }

    ByteArray* WebTranscoder::Decode(ByteArray* input, uint8_t escapeChar, ByteArray* space)
    {
        TranscoderNotNull(input, "input");
        std::vector<uint8_t> out;
        out.reserve(size_t(input->length));
        const int64_t length = input->length;
        // An empty space pattern matches nothing; matching it everywhere would never advance.
        const bool spaceMatches = space == nullptr || space->length > 0;
        for (int64_t i = 0; i < length;)
        {
            if (spaceMatches && ByteSubArrayEquals(input, int32_t(i), space))
            {
                out.push_back(32);
                i += space->length;
            }
            else if (input->Data()[i] == escapeChar && i + 2 < length)
            {
                out.push_back(Hex2Byte(input, int32_t(i + 1)));
                i += 3;
            }
            else
                out.push_back(input->Data()[i++]);
        }
        return TranscoderArrayOf(out);
    }

    bool WebTranscoder::SevenBitClean(System::String* s, System::Text::Encoding* e)
    {
        if (e == nullptr)
            ostrel_aot_throw_null_reference();
        return SevenBitClean(e->GetBytes(s));
    }

    bool WebTranscoder::SevenBitClean(ByteArray* input)
    {
        TranscoderNotNull(input, "input");
        for (int64_t i = 0; i < input->length; ++i)
            if (input->Data()[i] < 32 || input->Data()[i] > 126)
                return false;
        return true;
    }

    uint8_t WebTranscoder::Hex2Byte(ByteArray* b, int32_t offset)
    {
        if (offset > 2147483645)
            return 0;
        TranscoderDereference(b);
        const int32_t high = TranscoderHexDigit((*b)[offset]);
        const int32_t low = TranscoderHexDigit((*b)[offset + 1]);
        if (high < 0 || low < 0)
            return '?';
        return uint8_t(high * 16 + low);
    }

    ByteArray* WebTranscoder::Byte2Hex(uint8_t b, ByteArray* hexChars)
    {
        TranscoderDereference(hexChars);
        ByteArray* out = ByteArray::New(2);
        out->Data()[0] = (*hexChars)[b >> 4];
        out->Data()[1] = (*hexChars)[b & 15];
        return out;
    }

    bool WebTranscoder::ByteArrayContains(ByteArray* array, uint8_t b)
    {
        for (int64_t i = 0; i < TranscoderNotNull(array, "array")->length; ++i)
            if (array->Data()[i] == b)
                return true;
        return false;
    }

    // False when fewer bytes than the pattern's remain from index.
    bool WebTranscoder::ByteSubArrayEquals(ByteArray* array, int32_t index, ByteArray* comperand)
    {
        TranscoderDereference(array);
        TranscoderDereference(comperand);
        if (index < 0)
            ostrel_aot_throw_index_out_of_range();
        if (array->length - index < comperand->length)
            return false;
        return std::memcmp(array->Data() + index, comperand->Data(), size_t(comperand->length)) == 0;
    }
}

OSTREL_NAMESPACE(LudexEngine::LudexWebRequestModule, "LudexEngine.LudexWebRequestModule.dll", "LudexEngine")

OSTREL_CLASS(LudexEngine::LudexWebRequestModule::WebTranscoder, System::Object, Sealed)
{
    OSTREL_FIELD(ucHexChars, Private)
    OSTREL_FIELD(lcHexChars, Private)
    OSTREL_FIELD(urlEscapeChar, Private)
    OSTREL_FIELD(urlSpace, Private)
    OSTREL_FIELD(dataSpace, Private)
    OSTREL_FIELD(urlForbidden, Private)
    OSTREL_FIELD(qpEscapeChar, Private)
    OSTREL_FIELD(qpSpace, Private)
    OSTREL_FIELD(qpForbidden, Private)
    OSTREL_CCTOR(_cctor)
    OSTREL_METHODS(URLEncode, QPEncode, URLDecode, Encode, Decode)
    OSTREL_STATIC_OVERLOAD(SevenBitClean, bool(System::String*, System::Text::Encoding*))
    OSTREL_STATIC_OVERLOAD(SevenBitClean, bool(ostrel::Array<uint8_t>*))
    OSTREL_METHOD(Hex2Byte, Private)
    OSTREL_METHOD(Byte2Hex, Private)
    OSTREL_METHOD(ByteArrayContains, Private)
    OSTREL_METHOD(ByteSubArrayEquals, Private)
}
