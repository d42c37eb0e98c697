#include "Managed/LudexEngine.LudexWebRequestModule/WebRequestUtils.h"

#include <cstring>
#include <optional>
#include <string>

#include "Managed/Corlib/CorlibText.h"
#include "Managed/LudexEngine.LudexWebRequestModule/WebTranscoder.h"

namespace LudexEngine::LudexWebRequestModule::Internal
{
    namespace
    {
        using System::String;

        constexpr const char* kFileUrlPrefix = "file://";

        std::string UtilsUtf8(String* text)
        {
            ostrel::Ref<ostrel::Array<uint8_t>> bytes = System::Text::Encoding::get_UTF8()->GetBytes(text);
            return std::string(reinterpret_cast<const char*>(bytes->Data()), size_t(bytes->length));
        }

        bool UtilsIsUriFormatError(const ostrel::ManagedException& exception)
        {
            return ostrel::As<System::UriFormatException>(exception.Get()) != nullptr;
        }

        // Percent escapes decoded to bytes, '+' kept: a path is not form-encoded.
        std::string UtilsDecodePath(const std::string& path)
        {
            if (path.find('%') == std::string::npos)
                return path;
            std::string out;
            auto hex = [](char c) {
                return c >= '0' && c <= '9' ? c - '0'
                    : c >= 'a' && c <= 'f'  ? c - 'a' + 10
                    : c >= 'A' && c <= 'F'
                    ? c - 'A' + 10
                    : -1;
            };
            for (size_t i = 0; i < path.size(); ++i)
            {
                const int high = path[i] == '%' && i + 2 < path.size() ? hex(path[i + 1]) : -1;
                const int low = high >= 0 ? hex(path[i + 2]) : -1;
                if (low >= 0)
                {
                    out += char(high * 16 + low);
                    i += 2;
                }
                else
                    out += path[i];
            }
            return out;
        }

        // Bytes read as UTF-8 (a bad sequence as U+FFFD).
        String* UtilsText(const std::string& bytes)
        {
            ostrel::Ref<ostrel::Array<uint8_t>> array = ostrel::Array<uint8_t>::New(intptr_t(bytes.size()));
            if (!bytes.empty())
                std::memcpy(array->Data(), bytes.data(), bytes.size());
            return System::Text::Encoding::get_UTF8()->GetString(array);
        }

        bool UtilsLabelChar(char16_t c)
        {
            return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-';
        }
    }

    bool WebRequestUtils::StartsWithDomain(String* text)
    {
        const int32_t length = text->length;
        int32_t i = 0;
        // Dot-separated labels: two or more, or the one label "localhost".
        int32_t labels = 0;
        for (;;)
        {
            const int32_t start = i;
            while (i < length && UtilsLabelChar(text->chars[i]))
                ++i;
            if (i == start)
                return false;
            ++labels;
            if (i < length && text->chars[i] == u'.')
                ++i;
            else
                break;
        }
        if (labels < 2)
        {
            static const char16_t kLocalhost[] = u"localhost";
            if (i != 9)
                return false;
            for (int32_t c = 0; c < 9; ++c)
                if ((text->chars[c] | 0x20) != kLocalhost[c])
                    return false;
        }
        if (i < length && text->chars[i] == u':')
        {
            const int32_t start = ++i;
            while (i < length && text->chars[i] >= u'0' && text->chars[i] <= u'9')
                ++i;
            if (i == start)
                return false;
        }
        return i == length || text->chars[i] == u'/' || text->chars[i] == u'?' || text->chars[i] == u'#';
    }

    String* WebRequestUtils::MakeInitialUrl(String* targetUrl, String* localUrl)
    {
        if (String::IsNullOrEmpty(targetUrl))
            return ostrel::NewString("");
        ostrel::Ref<System::Uri> localUri = ostrel::New<System::Uri>(localUrl, System::UriKind::Absolute);
        ostrel::Ref<String> target = targetUrl;
        ostrel::Ref<System::Uri> result;
        bool prepended = false;
        if (target->chars[0] == u'/')
        {
            result = ostrel::New<System::Uri>(localUri.Get(), target.Get());
            prepended = true;
        }
        if (result.Get() == nullptr && StartsWithDomain(target))
        {
            target = UtilsText(UtilsUtf8(localUri->get_Scheme()) + "://" + UtilsUtf8(target));
            prepended = true;
        }
        std::optional<ostrel::ManagedException> formatError;
        if (result.Get() == nullptr && target->chars[0] != u'.')
        {
            try
            {
                result = ostrel::New<System::Uri>(target.Get());
            }
            catch (const ostrel::ManagedException& exception)
            {
                if (!UtilsIsUriFormatError(exception))
                    throw;
                formatError.emplace(exception);
            }
        }
        if (result.Get() == nullptr)
        {
            try
            {
                result = ostrel::New<System::Uri>(localUri.Get(), target.Get());
                prepended = true;
            }
            catch (const ostrel::ManagedException& exception)
            {
                // The first parse's error says more about the text; without one, this error.
                if (!UtilsIsUriFormatError(exception) || !formatError)
                    throw;
                throw ostrel::ManagedException(*formatError);
            }
        }
        return MakeUriString(result, target, prepended);
    }

    String* WebRequestUtils::MakeUriString(System::Uri* targetUri, String* targetUrl, bool prependProtocol)
    {
        if (targetUri->get_IsFile())
        {
            if (!targetUri->get_IsLoopback())
                return targetUri->get_OriginalString();
            std::string path = UtilsDecodePath(UtilsUtf8(targetUri->get_AbsolutePath()));
            if (!path.empty() && path[0] != '/')
                path.insert(0, "/");
            return UtilsText(kFileUrlPrefix + path);
        }
        const std::string scheme = UtilsUtf8(targetUri->get_Scheme());
        if (!prependProtocol && targetUrl->length >= int32_t(scheme.size()) + 2 &&
            targetUrl->chars[scheme.size() + 1] != u'/')
        {
            std::string text = scheme + ":";
            if (scheme == "jar")
            {
                std::string path = UtilsDecodePath(UtilsUtf8(targetUri->get_AbsolutePath()));
                if (path.size() > 6 && path.compare(0, 6, "file:/") == 0 && path[6] != '/')
                {
                    text += kFileUrlPrefix;
                    path.erase(0, 5);
                }
                text += path;
            }
            else
                text += UtilsUtf8(targetUri->get_PathAndQuery()) + UtilsUtf8(targetUri->get_Fragment());
            return UtilsText(text);
        }
        for (int32_t i = 0; i < targetUrl->length; ++i)
            if (targetUrl->chars[i] == u'%')
                return targetUri->get_OriginalString();
        return targetUri->get_AbsoluteUri();
    }

    String* WebRequestUtils::URLDecode(String* encoded)
    {
        System::Text::Encoding* utf8 = System::Text::Encoding::get_UTF8();
        return utf8->GetString(WebTranscoder::URLDecode(utf8->GetBytes(encoded)));
    }

    String* WebRequestUtils::RedirectTo(String* baseUri, String* redirectUri)
    {
        if (redirectUri == nullptr)
            ostrel_aot_throw_null_reference();
        if (redirectUri->length == 0)
            ostrel::ThrowNew("System", "IndexOutOfRangeException", "Index was outside the bounds of the array.");
        const System::UriKind kind = redirectUri->chars[0] == u'/'
            ? System::UriKind::Relative
            : System::UriKind::RelativeOrAbsolute;
        ostrel::Ref<System::Uri> redirect = ostrel::New<System::Uri>(redirectUri, kind);
        if (redirect->get_IsAbsoluteUri())
            return redirect->get_AbsoluteUri();
        ostrel::Ref<System::Uri> base = ostrel::New<System::Uri>(baseUri, System::UriKind::Absolute);
        return ostrel::New<System::Uri>(base.Get(), redirectUri)->get_AbsoluteUri();
    }
}

OSTREL_NAMESPACE(LudexEngine::LudexWebRequestModule::Internal, "LudexEngine.LudexWebRequestModule.dll",
    "LudexEngineInternal")

OSTREL_CLASS(LudexEngine::LudexWebRequestModule::Internal::WebRequestUtils, System::Object, Sealed)
{
    OSTREL_METHOD(MakeInitialUrl)
    OSTREL_METHOD(MakeUriString, Private)
    OSTREL_METHOD(URLDecode)
    OSTREL_METHOD(RedirectTo)
    OSTREL_METHOD(StartsWithDomain, Private)
}
