// One input of the web text fuzz target and its mutation test: a content type up to the first
// newline, then bytes. The content type's character set is looked up, and the bytes go through
// percent decoding, decoding in that set and URL encoding and back. The bytes are also read as a
// URL: parsed, resolved, made a request's URL and a redirect's target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "Managed/Corlib/CorlibUri.h"
#include "Managed/LudexEngine.LudexWebRequestModule/WebContentType.h"
#include "Managed/LudexEngine.LudexWebRequestModule/WebRequestUtils.h"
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

    // Whether a managed exception of that class left the action; other exceptions pass on.
    template<typename Action>
    bool RaisesUriError(Action&& action)
    {
        try
        {
            action();
        }
        catch (const ostrel::ManagedException& exception)
        {
            const std::string name = ostrel_api_class_name(exception.Get()->klass);
            if (name != "UriFormatException" && name != "InvalidOperationException" &&
                name != "IndexOutOfRangeException")
                throw;
            return true;
        }
        return false;
    }

    // False when an escaped URL does not parse back to itself.
    inline bool SameWhenParsedAgain(System::Uri* uri)
    {
        System::String* text = uri->get_AbsoluteUri();
        System::String* again = ostrel::New<System::Uri>(text)->get_AbsoluteUri();
        return text->EqualsImpl(again);
    }

    inline bool RunWebUrlFuzzInput(System::String* text)
    {
        using LudexEngineInternal::WebRequestUtils;
        bool stable = true;
        RaisesUriError([&] { stable = SameWhenParsedAgain(ostrel::New<System::Uri>(text)); });
        ostrel::Ref<System::Uri> base = ostrel::New<System::Uri>(ostrel::NewString("http://h.test:81/a/b?q"));
        RaisesUriError([&] { stable = stable && SameWhenParsedAgain(ostrel::New<System::Uri>(base.Get(), text)); });
        RaisesUriError([&] { WebRequestUtils::MakeInitialUrl(text, ostrel::NewString("http://localhost/")); });
        RaisesUriError([&] { WebRequestUtils::RedirectTo(ostrel::NewString("http://h.test/a"), text); });
        return stable;
    }

    // False when a round trip lost bytes or a URL changed on a second parse.
    inline bool RunWebTextFuzzInput(const uint8_t* data, size_t size)
    {
        using LudexEngine::WebTranscoder;
        const uint8_t* newline = static_cast<const uint8_t*>(std::memchr(data, '\n', size));
        const size_t typeLength = newline != nullptr ? size_t(newline - data) : size;
        const std::string charset =
            LudexEngine::LudexWebRequestModule::WebContentTypeCharset(
                std::string(reinterpret_cast<const char*>(data), typeLength))
                .value_or(std::string());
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
            (decoded->length == 0 || std::memcmp(back->Data(), decoded->Data(), size_t(decoded->length)) == 0) &&
            RunWebUrlFuzzInput(System::Text::Encoding::get_UTF8()->GetString(body));
    }
}
