/*
 * Wraps one web request in an object that a coroutine can yield on. Each constructor sets the
 * request up and sends it at once, so there is no separate start step. The readers of bytes, text
 * and textures call WaitIfLocalFile first, then test for a network error before they use the
 * downloaded data, while the url, the done state and the error text come from the request
 * directly. Dispose drops the request, and the readers use it without a null test, so results have
 * to be read before disposal.
 */
#include "Managed/LudexEngine.LudexWebRequestWWWModule/WWW.h"

#include <cstdio>
#include <string>

#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.ImageConversionModule/ImageConversion.h"

namespace LudexEngine::LudexWebRequestWWWModule
{
    namespace
    {
        bool WWWIsFileUrl(System::String* url)
        {
            // sizeof counts the terminating zero, so the compared length is 7, and a shorter URL
            // is refused before its characters are read.
            static const char kPrefix[] = "file://";
            if (url == nullptr || url->length < int32_t(sizeof(kPrefix) - 1))
                return false;
            for (int32_t i = 0; i < int32_t(sizeof(kPrefix) - 1); ++i)
            {
                char16_t c = url->chars[i];
                c = c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
                if (c != char16_t(kPrefix[i]))
                    return false;
            }
            return true;
        }

        std::string WWWUtf8(System::String* text)
        {
            ostrel::Ref<ostrel::Array<uint8_t>> bytes = System::Text::Encoding::get_UTF8()->GetBytes(text);
            // The length is passed explicitly, so a zero byte inside the text does not end the
            // copy.
            return std::string(reinterpret_cast<const char*>(bytes->Data()), size_t(bytes->length));
        }
    }

    void WWW::_ctor(System::String* url)
    {
        CustomYieldInstruction::_ctor();
        m_Request = Net::LudexWebRequest::Get(url);
        m_Request->SendWebRequest();
    }

    void WWW::_ctor(System::String* url, WWWForm* form)
    {
        CustomYieldInstruction::_ctor();
        m_Request = Net::LudexWebRequest::Post(url, form);
        m_Request->set_chunkedTransfer(false);
        m_Request->SendWebRequest();
    }

    void WWW::_ctor(System::String* url, ostrel::Array<uint8_t>* postData)
    {
        CustomYieldInstruction::_ctor();
        // Builds the request by hand because the body is raw bytes rather than a form. The upload
        // handler, its content type and the download handler must all be in place before
        // SendWebRequest; without a download handler get_bytes and get_text would answer their
        // empty results.
        m_Request = ostrel::New<Net::LudexWebRequest>(url, ostrel::NewString("POST"));
        m_Request->set_chunkedTransfer(false);
        ostrel::Ref<Net::UploadHandlerRaw> upload = ostrel::New<Net::UploadHandlerRaw>(postData);
        upload->set_contentType(ostrel::NewString(LudexWebRequestModule::kFormUrlEncodedType));
        m_Request->set_uploadHandler(upload);
        m_Request->set_downloadHandler(ostrel::New<Net::DownloadHandlerBuffer>());
        m_Request->SendWebRequest();
    }

    bool WWW::get_isDone()
    {
        return m_Request->get_isDone();
    }

    bool WWW::get_stillWaitingImpl()
    {
        // The null test comes first because Dispose clears m_Request while a coroutine may still
        // be polling this object.
        return m_Request.Get() != nullptr && !m_Request->get_isDone();
    }

    System::String* WWW::get_url()
    {
        return m_Request->get_url();
    }

    // Local files are read at once, so they are waited for; a network download still running
    // is reported.
    bool WWW::WaitIfLocalFile()
    {
        if (m_Request->get_isDone())
            return true;
        if (WWWIsFileUrl(m_Request->get_url()))
        {
            bool done = false;
            // Holds the calling thread, asking again and again, until the request reports that it
            // is done.
            while (!done)
                done = m_Request->get_isDone();
            return true;
        }
        // Reached only by an unfinished request whose URL is not a file URL. The callers turn the
        // false into their own empty result.
        Debug::LogError(ostrel::NewString(
            "You are trying to load data from a www stream which has not completed the "
            "download yet.\nYou need to yield the download or wait until isDone returns "
            "true."));
        return false;
    }

    ostrel::Array<uint8_t>* WWW::get_bytes()
    {
        // Whichever of the tests fails, control falls through to the empty array below.
        if (WaitIfLocalFile() && !m_Request->get_isNetworkError())
            if (Net::DownloadHandler* handler = m_Request->get_downloadHandler())
                return handler->get_data();
        return ostrel::Array<uint8_t>::New(0);
    }

    System::String* WWW::get_text()
    {
        if (!WaitIfLocalFile() || m_Request->get_isNetworkError())
            return ostrel::NewString("");
        Net::DownloadHandler* handler = m_Request->get_downloadHandler();
        return handler != nullptr ? handler->get_text() : ostrel::NewString("");
    }

    System::String* WWW::get_error()
    {
        if (!m_Request->get_isDone())
            return nullptr;
        // A transport failure is tested before the status code, so its own text wins over any HTTP
        // status text.
        if (m_Request->get_isNetworkError())
            return m_Request->get_error();
        const int64_t status = m_Request->get_responseCode();
        // Statuses below 400, such as 200 or 304, count as no error.
        if (status < 400)
            return nullptr;
        const std::string text = WWWUtf8(Net::LudexWebRequest::GetHTTPStatusString(status));
        char line[64];
        // The format ends in a space, so status 404 with the text "Not Found" gives "404 Not
        // Found". A 64-bit number needs at most 20 characters, which leaves the buffer ample room.
        std::snprintf(line, sizeof(line), "%lld ", static_cast<long long>(status));
        return ostrel::NewString((line + text).c_str());
    }

    // An unfinished network download gives a fresh 2 x 2 texture, while a failed one or a missing
    // handler gives null, so callers have to expect both.
    Texture2D* WWW::MakeTextureFromDownload(bool markNonReadable)
    {
        if (!WaitIfLocalFile())
            return ostrel::New<Texture2D>(2, 2);
        Net::DownloadHandler* handler = m_Request->get_downloadHandler();
        if (m_Request->get_isNetworkError() || handler == nullptr)
            return nullptr;
        ostrel::Ref<Texture2D> texture = ostrel::New<Texture2D>(2, 2);
        ImageConversion::LoadImage(texture, handler->get_data(), markNonReadable);
        return texture;
    }

    Texture2D* WWW::get_texture()
    {
        return MakeTextureFromDownload(false);
    }

    // Loads into the caller's own texture, which stays as it was when the download is unfinished,
    // failed or has no handler.
    void WWW::DecodeImageIntoTexture(Texture2D* texture)
    {
        if (!WaitIfLocalFile())
            return;
        if (m_Request->get_isNetworkError())
        {
            Debug::LogError(ostrel::NewString("Cannot decode an image from a download that failed"));
            return;
        }
        if (Net::DownloadHandler* handler = m_Request->get_downloadHandler())
            ImageConversion::LoadImage(texture, handler->get_data(), false);
        else
            Debug::LogError(ostrel::NewString("Cannot decode an image from a request without a download handler"));
    }

    void WWW::Dispose()
    {
        if (m_Request.Get() != nullptr)
        {
            m_Request->Dispose();
            // Clearing the reference makes a second Dispose do nothing and ends the wait in
            // get_stillWaitingImpl.
            m_Request = nullptr;
        }
    }
}

OSTREL_NAMESPACE(LudexEngine::LudexWebRequestWWWModule, "LudexEngine.LudexWebRequestWWWModule.dll", "LudexEngine")

OSTREL_CLASS(LudexEngine::LudexWebRequestWWWModule::WWW, LudexEngine::CustomYieldInstruction)
{
    OSTREL_ATTRIBUTE_INIT(System::ObsoleteAttribute,
        attribute->_ctor(ostrel::NewString(
            "Use LudexWebRequest, a fully featured replacement which is more efficient and has additional features")))
    OSTREL_IMPLEMENTS(System::IDisposable)
    OSTREL_FIELD(m_Request, Private)
    OSTREL_CTOR(void(System::String*))
    OSTREL_CTOR(void(System::String*, LudexEngine::WWWForm*))
    OSTREL_CTOR(void(System::String*, ostrel::Array<uint8_t>*))
    OSTREL_METHODS(get_isDone, get_url, get_bytes, get_text, get_error, get_texture, MakeTextureFromDownload)
    OSTREL_METHODS(DecodeImageIntoTexture, Dispose)
    OSTREL_OVERRIDE(get_stillWaiting)
    OSTREL_METHOD(WaitIfLocalFile, Private)
}
