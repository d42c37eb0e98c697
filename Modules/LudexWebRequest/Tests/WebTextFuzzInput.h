// One input of the web text fuzz target and its mutation test: a content type up to the first
// newline, then bytes. The content type's character set is looked up, and the bytes go through
// percent decoding, decoding in that set and URL encoding and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "Managed/LudexEngine.LudexWebRequestModule/WebContentType.h"
#include "Managed/LudexEngine.LudexWebRequestModule/WebTranscoder.h"

namespace WebTextFuzz
{
    inline ostrel::Array<uint8_t>* ArrayOf(const uint8_t* data, size_t size)
    {
        ostrel::Array<uint8_t>* array = ostrel::Array<uint8_t>::New(intptr_t(size));
        if (size > 0)
            std::memcpy(array->Data(), data, size);
        return array;
    }

    // False when a round trip lost bytes.
    inline bool RunWebTextFuzzInput(const uint8_t* data, size_t size)
    {
        using LudexEngine::WebTranscoder;
        const uint8_t* newline = static_cast<const uint8_t*>(std::memchr(data, '\n', size));
        const size_t typeLength = newline != nullptr ? size_t(newline - data) : size;
        const std::string charset = LudexEngine::LudexWebRequestModule::WebContentTypeCharset(
            std::string(reinterpret_cast<const char*>(data), typeLength));
        if (charset.size() > typeLength)
            return false;
        System::Text::Encoding* encoding = System::Text::Encoding::get_UTF8();
        try
        {
            encoding = System::Text::Encoding::GetEncoding(ostrel::NewStringLen(charset.data(), charset.size()));
        }
        catch (const ostrel::ManagedException&)
        {
        }
        const size_t bodyOffset = newline != nullptr ? typeLength + 1 : size;
        ostrel::Ref<ostrel::Array<uint8_t>> body = ArrayOf(data + bodyOffset, size - bodyOffset);
        ostrel::Ref<ostrel::Array<uint8_t>> decoded = WebTranscoder::URLDecode(body);
        if (decoded->length > body->length)
            return false;
        encoding->GetBytes(encoding->GetString(decoded));
        ostrel::Ref<ostrel::Array<uint8_t>> encoded = WebTranscoder::URLEncode(decoded);
        ostrel::Ref<ostrel::Array<uint8_t>> back = WebTranscoder::URLDecode(encoded);
        return back->length == decoded->length &&
            (decoded->length == 0 || std::memcmp(back->Data(), decoded->Data(), size_t(decoded->length)) == 0);
    }
}
