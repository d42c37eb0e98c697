/*
 * Wraps the engine's native web request and its download, upload and certificate handlers in
 * managed objects. Each of these keeps its native counterpart in m_Ptr, and the work is done by
 * internal calls that take the managed object. A request is created first, then given its URL,
 * method, headers and handlers while it is still modifiable, and then sent; the setters raise
 * InvalidOperationException after that point. Refusals by the engine come back as codes, which
 * WebCheckSetter turns into exceptions. Disposing the request also disposes the handlers whose
 * flags are set, and finalizers do the same for objects that were not disposed.
 */
#include "Managed/LudexEngine.LudexWebRequestModule/WebRequest.h"

#include <clocale>
#include <cstdio>
#include <cwctype>
#include <locale.h>
#include <optional>
#include <string>
#include <wctype.h>

#include "Managed/InternalCall.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.LudexWebRequestModule/WebContentType.h"
#include "Managed/LudexEngine.LudexWebRequestModule/WebRequestUtils.h"
#include "Managed/LudexEngine.LudexWebRequestModule/WebTranscoder.h"

namespace LudexEngine::LudexWebRequestModule::Networking
{
    namespace
    {
        using System::String;

        // The stubs pair a local name with the engine's type and method names. The first block
        // serves the request, the second the handlers, except for its last entry, which attaches a
        // certificate handler to a request.
        LUDEX_ICALL_STUB(s_RequestCreate, LudexEngine_Networking_LudexWebRequest, Create)
        LUDEX_ICALL_STUB(s_RequestRelease, LudexEngine_Networking_LudexWebRequest, Release)
        LUDEX_ICALL_STUB(s_RequestBegin, LudexEngine_Networking_LudexWebRequest, BeginWebRequest)
        LUDEX_ICALL_STUB(s_RequestAbort, LudexEngine_Networking_LudexWebRequest, Abort)
        LUDEX_ICALL_STUB(s_RequestSetMethod, LudexEngine_Networking_LudexWebRequest, SetMethod)
        LUDEX_ICALL_STUB(s_RequestSetCustomMethod, LudexEngine_Networking_LudexWebRequest, SetCustomMethod)
        LUDEX_ICALL_STUB(s_RequestGetError, LudexEngine_Networking_LudexWebRequest, GetError)
        LUDEX_ICALL_STUB(s_RequestGetUrl, LudexEngine_Networking_LudexWebRequest, GetUrl)
        LUDEX_ICALL_STUB(s_RequestSetUrl, LudexEngine_Networking_LudexWebRequest, SetUrl)
        LUDEX_ICALL_STUB(s_RequestResponseCode, LudexEngine_Networking_LudexWebRequest, get_responseCode)
        LUDEX_ICALL_STUB(s_RequestIsModifiable, LudexEngine_Networking_LudexWebRequest, get_isModifiable)
        LUDEX_ICALL_STUB(s_RequestIsDone, LudexEngine_Networking_LudexWebRequest, get_isDone)
        LUDEX_ICALL_STUB(s_RequestIsNetworkError, LudexEngine_Networking_LudexWebRequest, get_isNetworkError)
        LUDEX_ICALL_STUB(s_RequestIsHttpError, LudexEngine_Networking_LudexWebRequest, get_isHttpError)
        LUDEX_ICALL_STUB(s_RequestSetChunked, LudexEngine_Networking_LudexWebRequest, SetChunked)
        LUDEX_ICALL_STUB(s_RequestSetHeader, LudexEngine_Networking_LudexWebRequest, InternalSetRequestHeader)
        LUDEX_ICALL_STUB(s_RequestSetUploadHandler, LudexEngine_Networking_LudexWebRequest, SetUploadHandler)
        LUDEX_ICALL_STUB(s_RequestSetDownloadHandler, LudexEngine_Networking_LudexWebRequest, SetDownloadHandler)
        LUDEX_ICALL_STUB(s_RequestErrorString, LudexEngine_Networking_LudexWebRequest, GetWebErrorString)
        LUDEX_ICALL_STUB(s_RequestStatusString, LudexEngine_Networking_LudexWebRequest, GetHTTPStatusString)

        LUDEX_ICALL_STUB(s_DownloadRelease, LudexEngine_Networking_DownloadHandler, Release)
        LUDEX_ICALL_STUB(s_DownloadContentType, LudexEngine_Networking_DownloadHandler, GetContentType)
        LUDEX_ICALL_STUB(s_DownloadBytes, LudexEngine_Networking_DownloadHandler, InternalGetByteArray)
        LUDEX_ICALL_STUB(s_BufferCreate, LudexEngine_Networking_DownloadHandlerBuffer, Create)
        LUDEX_ICALL_STUB(s_UploadRelease, LudexEngine_Networking_UploadHandler, Release)
        LUDEX_ICALL_STUB(s_RawCreate, LudexEngine_Networking_UploadHandlerRaw, Create)
        LUDEX_ICALL_STUB(s_RawSetContentType, LudexEngine_Networking_UploadHandlerRaw, InternalSetContentType)
        LUDEX_ICALL_STUB(s_CertificateRelease, LudexEngine_Networking_CertificateHandler, Release)
        LUDEX_ICALL_STUB(s_CertificateCreate, LudexEngine_Networking_CertificateHandler, Create)
        LUDEX_ICALL_STUB(s_RequestSetCertificateHandler, LudexEngine_Networking_LudexWebRequest, SetCertificateHandler)

        // The text as UTF-8; empty for null.
        std::string WebUtf8(String* text)
        {
            return ostrel::ToUTF8(text);
        }

        // Being noreturn, it can stand alone as a guard: code after the check may rely on the
        // condition. The name is a bare type name, since the System namespace is supplied here.
        [[noreturn]] void WebThrow(const char* name, const char* message)
        {
            ostrel::ThrowNew("System", name, message);
        }

        // The text upper-cased by Unicode's case rules, unit by unit (the process's "C" locale knows
        // only ASCII letters); a unit whose capital lies outside 16 bits stays.
        String* WebUpperCase(String* text)
        {
            // Made once, on the first call, and kept for the life of the process. If the system
            // has no such locale the handle is zero, and the loop falls back to the process's
            // current locale.
            static const locale_t s_Locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
            // The text is dereferenced without a check, so the caller must have ruled out null, as
            // set_method does.
            std::u16string units(text->chars, text->chars + text->length);
            for (char16_t& unit : units)
            {
                const wint_t upper = s_Locale != locale_t(0)
                    ? towupper_l(wint_t(unit), s_Locale)
                    : std::towupper(wint_t(unit));
                if (upper <= 0xFFFF)
                    unit = char16_t(upper);
            }
            return ostrel::NewStringUTF16(units.data(), int32_t(units.size()));
        }

        // A refused native setter's code becomes InvalidOperationException with its text.
        void WebCheckSetter(int32_t code)
        {
            if (code != 0)
                WebThrow("InvalidOperationException", WebUtf8(s_RequestErrorString(code)).c_str());
        }
    }

    // ---- handlers ----

    void CertificateHandler::_ctor()
    {
        m_Ptr.value = s_CertificateCreate(this);
    }

    // Can be called repeatedly: the first call clears m_Ptr and later ones find it null. The
    // release call is given the handler itself, so the pointer is cleared only afterwards.
    void CertificateHandler::Dispose()
    {
        if (m_Ptr.value != nullptr)
        {
            s_CertificateRelease(this);
            m_Ptr.value = nullptr;
        }
    }

    // Dispose does not suppress finalization, so this can still run after an explicit Dispose; it
    // then finds m_Ptr null and does nothing.
    void CertificateHandler::Finalize()
    {
        Dispose();
    }

    // Follows the same release-once pattern as the certificate handler. That matters here because
    // both the owning request and the handler's own finalizer may call it.
    void DownloadHandler::Dispose()
    {
        if (m_Ptr.value != nullptr)
        {
            s_DownloadRelease(this);
            m_Ptr.value = nullptr;
        }
    }

    void DownloadHandler::Finalize()
    {
        Dispose();
    }

    String* DownloadHandler::GetContentType()
    {
        return s_DownloadContentType(this);
    }

    ByteArray* DownloadHandler::InternalGetByteArray(DownloadHandler* handler)
    {
        return s_DownloadBytes(handler);
    }

    // Takes the bytes from GetData and decodes them with the encoding the response names. A null
    // or empty body gives an empty string, not null, and returns before the encoding is looked up,
    // so a bodiless response with an unknown charset logs no warning.
    String* DownloadHandler::GetTextImpl()
    {
        ByteArray* data = GetData();
        if (data == nullptr || data->length == 0)
            return ostrel::NewString("");
        return GetTextEncoder()->GetString(data);
    }

    // Chooses the encoding from the content type. With no charset, or a null content type, which
    // reads as empty text, the answer is UTF-8 without a warning. With "text/plain;
    // charset=nosuch" the lookup raises ArgumentException, a warning naming nosuch is logged, and
    // UTF-8 is used, so the caller still gets text.
    System::Text::Encoding* DownloadHandler::GetTextEncoder()
    {
        const std::optional<std::string> found = WebContentTypeCharset(WebUtf8(GetContentType()));
        if (!found)
            return System::Text::Encoding::get_UTF8();
        // An empty name is looked up too: the registry refuses it, so it warns like an unknown one.
        const std::string& name = *found;
        try
        {
            return System::Text::Encoding::GetEncoding(ostrel::NewString(name.c_str()));
        }
        catch (const ostrel::ManagedException& exception)
        {
            // Only ArgumentException and types derived from it count as an unsupported name. Other
            // managed exceptions are passed on unchanged by the bare throw, so that unrelated
            // failures are not hidden behind a warning.
            auto* error = ostrel::As<System::ArgumentException>(exception.Get());
            if (error == nullptr)
                throw;
            const std::string warning = "Unsupported encoding '" + name + "' in the response (" +
                WebUtf8(error->_message.Get()) + "); decoding it as UTF-8";
            Debug::LogWarning(ostrel::NewString(warning.c_str()));
        }
        return System::Text::Encoding::get_UTF8();
    }

    // The native buffer is made after the base constructor has run, and its pointer goes into the
    // base's m_Ptr, which the inherited Dispose releases.
    void DownloadHandlerBuffer::_ctor()
    {
        DownloadHandler::_ctor();
        InternalCreateBuffer();
    }

    void DownloadHandlerBuffer::InternalCreateBuffer()
    {
        m_Ptr.value = s_BufferCreate(this);
    }

    // Releases once, like the other handlers: the native side first, then the pointer that guards
    // against a second release.
    void UploadHandler::Dispose()
    {
        if (m_Ptr.value != nullptr)
        {
            s_UploadRelease(this);
            m_Ptr.value = nullptr;
        }
    }

    void UploadHandler::Finalize()
    {
        Dispose();
    }

    // Null and empty data are treated differently: null is handed on to the engine as a handler
    // without a payload, while a zero-length array is refused before a native object is created.
    // SetupPost depends on this when a form has no fields.
    void UploadHandlerRaw::_ctor(ByteArray* data)
    {
        UploadHandler::_ctor();
        if (data != nullptr && data->length == 0)
            WebThrow("ArgumentException", "Cannot create a data handler without payload data");
        m_Ptr.value = s_RawCreate(this, data);
    }

    void UploadHandlerRaw::SetContentTypeImpl(String* value)
    {
        InternalSetContentType(value);
    }

    void UploadHandlerRaw::InternalSetContentType(String* value)
    {
        s_RawSetContentType(this, value);
    }

    // ---- the request ----

    void LudexWebRequest::_ctor(String* url, String* method)
    {
        System::Object::_ctor();
        m_Ptr.value = s_RequestCreate();
        InternalSetDefaults();
        set_url(url);
        set_method(method);
    }

    // Runs the two-argument constructor, then attaches the handlers through their setters, so the
    // usual checks apply. Either handler may be null, as Get shows by passing no upload handler.
    void LudexWebRequest::_ctor(String* url, String* method, DownloadHandler* downloadHandler,
        UploadHandler* uploadHandler)
    {
        _ctor(url, method);
        set_downloadHandler(downloadHandler);
        set_uploadHandler(uploadHandler);
    }

    // By default the request disposes its handlers along with itself. A caller that wants to go on
    // using a handler must clear the matching flag before the request is disposed or finalized.
    void LudexWebRequest::InternalSetDefaults()
    {
        disposeCertificateHandlerOnDispose = true;
        disposeDownloadHandlerOnDispose = true;
        disposeUploadHandlerOnDispose = true;
    }

    // Prepares a GET request with a buffer for the response and no upload handler. It is not sent
    // until SendWebRequest is called.
    LudexWebRequest* LudexWebRequest::Get(String* uri)
    {
        Ref<DownloadHandlerBuffer> download = ostrel::New<DownloadHandlerBuffer>();
        return ostrel::New<LudexWebRequest>(uri, ostrel::NewString("GET"), download.Get(),
            static_cast<UploadHandler*>(nullptr));
    }

    // Uses the constructor without handlers because SetupPost attaches both. The request is
    // returned unsent, so the caller can still add headers or change settings.
    LudexWebRequest* LudexWebRequest::Post(String* uri, WWWForm* formData)
    {
        Ref<LudexWebRequest> request = ostrel::New<LudexWebRequest>(uri, ostrel::NewString("POST"));
        SetupPost(request, formData);
        return request;
    }

    // Attaches the body, a response buffer and the form's headers. A null form gives an upload
    // handler without payload and sets no headers; a form without fields also has no payload but
    // still sets its Content-Type. The request must still be modifiable, or the first setter
    // raises.
    void LudexWebRequest::SetupPost(LudexWebRequest* request, WWWForm* formData)
    {
        Ref<ByteArray> payload;
        if (formData != nullptr)
        {
            payload = formData->get_data();
            // UploadHandlerRaw refuses a zero-length array but accepts null, so an empty form body
            // has to be passed as null.
            if (payload->length == 0)
                payload = nullptr;
        }
        request->set_uploadHandler(ostrel::New<UploadHandlerRaw>(payload.Get()));
        request->set_downloadHandler(ostrel::New<DownloadHandlerBuffer>());
        if (formData == nullptr)
            return;
        Ref<StringDictionary> headers = formData->get_headers();
        StringDictionary::Enumerator entries = headers->GetEnumerator();
        // The headers go through SetRequestHeader, so its checks for names, values and state apply
        // to the form's headers too.
        while (entries.MoveNext())
            request->SetRequestHeader(entries.get_Current().get_Key(), entries.get_Current().get_Value());
        entries.Dispose();
    }

    // Starts the request and links the returned operation back to it, so code holding only the
    // operation can reach the request. If the engine returns no operation, there is nothing to
    // link and the caller receives null.
    LudexWebRequestAsyncOperation* LudexWebRequest::SendWebRequest()
    {
        LudexWebRequestAsyncOperation* operation = s_RequestBegin(this);
        if (operation != nullptr)
            operation->set_webRequest(this);
        return operation;
    }

    void LudexWebRequest::Abort()
    {
        s_RequestAbort(this);
    }

    // Aborts before releasing, so a request still in progress is stopped first. The pointer is
    // cleared last because both calls take this object, and the null check at the top makes a
    // second destroy do nothing.
    void LudexWebRequest::InternalDestroy()
    {
        if (m_Ptr.value == nullptr)
            return;
        Abort();
        s_RequestRelease(this);
        m_Ptr.value = nullptr;
    }

    // Each handler is disposed only if its flag is set at this moment and one is attached. The
    // fields are not cleared, so a second pass calls the handlers again, which is harmless because
    // their Dispose checks m_Ptr.
    void LudexWebRequest::DisposeHandlers()
    {
        if (disposeDownloadHandlerOnDispose && m_DownloadHandler.Get() != nullptr)
            m_DownloadHandler->Dispose();
        if (disposeUploadHandlerOnDispose && m_UploadHandler.Get() != nullptr)
            m_UploadHandler->Dispose();
        if (disposeCertificateHandlerOnDispose && m_CertificateHandler.Get() != nullptr)
            m_CertificateHandler->Dispose();
    }

    // Handlers go first, then the native request. Finalization is suppressed last, so if an
    // earlier step raises, the finalizer is still left to try again.
    void LudexWebRequest::Dispose()
    {
        DisposeHandlers();
        InternalDestroy();
        System::GC::SuppressFinalize(this);
    }

    // Does the work of Dispose for a request that was dropped without it. A handler's own
    // finalizer may already have run; its m_Ptr is then null and disposing it again has no effect.
    void LudexWebRequest::Finalize()
    {
        DisposeHandlers();
        InternalDestroy();
    }

    // Upper-cases the name, then picks between the engine's numbered methods and a custom one.
    // "post" becomes "POST", matches at index 1 and is set by number; "patch" matches nothing and
    // is set as the custom text "PATCH". Null or empty text is refused before the upper-casing
    // reads it.
    void LudexWebRequest::set_method(String* value)
    {
        if (String::IsNullOrEmpty(value))
            WebThrow("ArgumentException", "Cannot set a null or empty method for the request");
        String* upperText = WebUpperCase(value);
        const std::string upper = WebUtf8(upperText);
        // The position in this table is the number passed to the engine, so the order must not
        // change, and an entry may be added only if the engine knows its index.
        static const char* const kMethods[] = {"GET", "POST", "PUT", "HEAD"};
        for (int32_t i = 0; i < 4; ++i)
            if (upper == kMethods[i])
            {
                InternalSetMethod(i);
                return;
            }
        InternalSetCustomMethod(upperText);
    }

    // Asks for the state first, so a late change gets a message about the method rather than the
    // engine's general error text. Other refusals come back as a code and are raised by
    // WebCheckSetter.
    void LudexWebRequest::InternalSetMethod(int32_t method)
    {
        if (!get_isModifiable())
            WebThrow("InvalidOperationException", "The request's method cannot be changed once it has been sent");
        WebCheckSetter(s_RequestSetMethod(this, method));
    }

    // Takes the text already upper-cased by set_method and applies the same two checks as the
    // numbered form.
    void LudexWebRequest::InternalSetCustomMethod(String* method)
    {
        if (!get_isModifiable())
            WebThrow("InvalidOperationException", "The request's method cannot be changed once it has been sent");
        WebCheckSetter(s_RequestSetCustomMethod(this, method));
    }

    String* LudexWebRequest::get_url()
    {
        return s_RequestGetUrl(this);
    }

    // The text goes through MakeInitialUrl, together with a localhost address, before it is
    // stored. The modifiable check comes later, in InternalSetUrl, so an exception from that
    // conversion takes precedence over one about the state.
    void LudexWebRequest::set_url(String* value)
    {
        InternalSetUrl(Internal::WebRequestUtils::MakeInitialUrl(value, ostrel::NewString("http://localhost/")));
    }

    void LudexWebRequest::InternalSetUrl(String* url)
    {
        if (!get_isModifiable())
            WebThrow("InvalidOperationException", "The request's URL cannot be changed once it has been sent");
        WebCheckSetter(s_RequestSetUrl(this, url));
    }

    // Null means neither error flag is set. An HTTP error is looked at first and is described by
    // its status: code 404 gives "HTTP/1.1 404 " followed by the engine's status text. What
    // remains is a network error, described by the engine's error code. The protocol version in
    // the text is fixed, not read from the response.
    String* LudexWebRequest::get_error()
    {
        if (!get_isNetworkError() && !get_isHttpError())
            return nullptr;
        if (get_isHttpError())
        {
            const std::string status = WebUtf8(GetHTTPStatusString(get_responseCode()));
            // Large enough for any code: nine characters of prefix, at most twenty for a 64-bit
            // number with its sign, a space and the terminator make 31.
            char text[64];
            std::snprintf(text, sizeof(text), "HTTP/1.1 %lld ", static_cast<long long>(get_responseCode()));
            return ostrel::NewString((text + status).c_str());
        }
        return GetWebErrorString(s_RequestGetError(this));
    }

    int64_t LudexWebRequest::get_responseCode()
    {
        return s_RequestResponseCode(this);
    }

    // The gate for the setters in this class. The answer comes from the engine on each call and is
    // not cached, so it follows the native request's state.
    bool LudexWebRequest::get_isModifiable()
    {
        return s_RequestIsModifiable(this) != 0;
    }

    bool LudexWebRequest::get_isDone()
    {
        return s_RequestIsDone(this) != 0;
    }

    bool LudexWebRequest::get_isNetworkError()
    {
        return s_RequestIsNetworkError(this) != 0;
    }

    bool LudexWebRequest::get_isHttpError()
    {
        return s_RequestIsHttpError(this) != 0;
    }

    // The engine's entry takes an integer, so the flag is passed as 1 or 0, after the same state
    // check as in the other setters.
    void LudexWebRequest::set_chunkedTransfer(bool value)
    {
        if (!get_isModifiable())
            WebThrow("InvalidOperationException",
                "The request's transfer encoding cannot be changed once it has been sent");
        WebCheckSetter(s_RequestSetChunked(this, value ? 1 : 0));
    }

    // Arguments are checked before the state, so a bad name or null value raises ArgumentException
    // even on a request already sent. An empty value passes these checks; only null is refused.
    void LudexWebRequest::SetRequestHeader(String* name, String* value)
    {
        if (String::IsNullOrEmpty(name))
            WebThrow("ArgumentException", "Cannot set a request header with a null or empty name");
        if (value == nullptr)
            WebThrow("ArgumentException", "Cannot set a request header to a null value");
        if (!get_isModifiable())
            WebThrow("InvalidOperationException", "The request's headers cannot be changed once it has been sent");
        WebCheckSetter(s_RequestSetHeader(this, name, value));
    }

    // The field changes only after the engine has accepted the handler, so it keeps naming the one
    // in use if either check raises. DisposeHandlers works from this field, so a handler replaced
    // here is no longer disposed with the request and is left to its owner or its finalizer.
    void LudexWebRequest::set_downloadHandler(DownloadHandler* value)
    {
        if (!get_isModifiable())
            WebThrow("InvalidOperationException",
                "The request's download handler cannot be changed once it has been sent");
        WebCheckSetter(s_RequestSetDownloadHandler(this, value));
        m_DownloadHandler = value;
    }

    // Keeps the order of the download setter: state, engine, then field. Assigning the field
    // earlier would let a refused handler be disposed with the request.
    void LudexWebRequest::set_certificateHandler(CertificateHandler* value)
    {
        if (!get_isModifiable())
            WebThrow("InvalidOperationException",
                "The request's certificate handler cannot be changed once it has been sent");
        WebCheckSetter(s_RequestSetCertificateHandler(this, value));
        m_CertificateHandler = value;
    }

    // Follows the same order again. SetupPost relies on it to attach the payload before the
    // headers are set.
    void LudexWebRequest::set_uploadHandler(UploadHandler* value)
    {
        if (!get_isModifiable())
            WebThrow("InvalidOperationException",
                "The request's upload handler cannot be changed once it has been sent");
        WebCheckSetter(s_RequestSetUploadHandler(this, value));
        m_UploadHandler = value;
    }

    String* LudexWebRequest::UnEscapeURL(String* s)
    {
        return UnEscapeURL(s, System::Text::Encoding::get_UTF8());
    }

    // Text without '%' or '+' is returned as the same object, with no copy made. The encoding is
    // needed only when there is something to decode, so a null one raises NullReferenceException
    // for "a%20b" but not for "ab".
    String* LudexWebRequest::UnEscapeURL(String* s, System::Text::Encoding* e)
    {
        if (s == nullptr)
            return nullptr;
        bool escaped = false;
        for (int32_t i = 0; i < s->length && !escaped; ++i)
            escaped = s->chars[i] == u'%' || s->chars[i] == u'+';
        if (!escaped)
            return s;
        if (e == nullptr)
            ostrel_aot_throw_null_reference();
        // Unescaping works on bytes and the encoding reads the result afterwards, so a character
        // escaped as several bytes comes back whole: in UTF-8, "%C3%A9" becomes one é.
        return e->GetString(WebTranscoder::URLDecode(e->GetBytes(s)));
    }

    // Serves get_error; WebCheckSetter uses the same engine call directly, so both draw their text
    // from one source.
    String* LudexWebRequest::GetWebErrorString(int32_t error)
    {
        return s_RequestErrorString(error);
    }

    String* LudexWebRequest::GetHTTPStatusString(int64_t responseCode)
    {
        return s_RequestStatusString(responseCode);
    }
}

// Registers the types below under the managed namespace and module name given here, which differ
// from the C++ namespace. The entries name C++ members directly, so renaming a member means
// changing its entry too.
OSTREL_NAMESPACE(LudexEngine::LudexWebRequestModule::Networking, "LudexEngine.LudexWebRequestModule.dll",
    "LudexEngine.Networking")

OSTREL_CLASS(LudexEngine::LudexWebRequestModule::Networking::CertificateHandler, System::Object)
{
    OSTREL_IMPLEMENTS(System::IDisposable)
    OSTREL_FIELD(m_Ptr, Internal)
    OSTREL_CTOR()
    OSTREL_VIRTUAL(ValidateCertificate, Protected)
    OSTREL_METHOD(ValidateCertificateNative, Internal)
    OSTREL_METHOD(Dispose)
    OSTREL_FINALIZER(Finalize)
}

// GetData and GetText are both virtual, so a derived handler can replace the bytes, the text or
// both.
OSTREL_CLASS(LudexEngine::LudexWebRequestModule::Networking::DownloadHandler, System::Object)
{
    OSTREL_IMPLEMENTS(System::IDisposable)
    OSTREL_FIELD(m_Ptr, Internal)
    OSTREL_CTOR()
    OSTREL_VIRTUAL(GetData, Protected)
    OSTREL_VIRTUAL(GetText, Protected)
    OSTREL_METHODS(get_data, get_text, Dispose)
    OSTREL_METHOD(GetContentType, Private)
    OSTREL_METHOD(GetTextEncoder, Private)
    OSTREL_METHOD(InternalGetByteArray, Protected)
    OSTREL_FINALIZER(Finalize)
}

// Overrides only GetData; GetText is inherited from the base class.
OSTREL_CLASS(LudexEngine::LudexWebRequestModule::Networking::DownloadHandlerBuffer,
    LudexEngine::LudexWebRequestModule::Networking::DownloadHandler, Sealed)
{
    OSTREL_CTOR()
    OSTREL_METHOD(InternalCreateBuffer, Private)
    OSTREL_OVERRIDE(GetData, Protected)
    OSTREL_METHOD(InternalGetData, Private)
}

OSTREL_CLASS(LudexEngine::LudexWebRequestModule::Networking::UploadHandler, System::Object)
{
    OSTREL_IMPLEMENTS(System::IDisposable)
    OSTREL_FIELD(m_Ptr, Internal)
    OSTREL_CTOR()
    OSTREL_VIRTUAL(SetContentType, Internal)
    OSTREL_METHODS(set_contentType, Dispose)
    OSTREL_FINALIZER(Finalize)
}

// The constructor is listed with its signature because it takes the payload array, unlike the
// other handlers' constructors.
OSTREL_CLASS(LudexEngine::LudexWebRequestModule::Networking::UploadHandlerRaw,
    LudexEngine::LudexWebRequestModule::Networking::UploadHandler, Sealed)
{
    OSTREL_CTOR(void(ostrel::Array<uint8_t>*))
    OSTREL_OVERRIDE(SetContentType, Internal)
    OSTREL_METHOD(InternalSetContentType, Private)
}

OSTREL_CLASS(LudexEngine::LudexWebRequestModule::Networking::LudexWebRequestAsyncOperation, LudexEngine::AsyncOperation)
{
    OSTREL_FIELD(webRequest)
    OSTREL_CTOR()
    OSTREL_METHODS(get_webRequest, set_webRequest)
}

// The two constructors and the two UnEscapeURL forms are told apart by their signatures, so a
// changed parameter list must be changed here as well.
OSTREL_CLASS(LudexEngine::LudexWebRequestModule::Networking::LudexWebRequest, System::Object)
{
    OSTREL_IMPLEMENTS(System::IDisposable)
    OSTREL_FIELD(m_Ptr, Internal)
    OSTREL_FIELD(m_DownloadHandler, Internal)
    OSTREL_FIELD(m_UploadHandler, Internal)
    OSTREL_FIELD(m_CertificateHandler, Internal)
    OSTREL_FIELD(disposeCertificateHandlerOnDispose, Private)
    OSTREL_FIELD(disposeDownloadHandlerOnDispose, Private)
    OSTREL_FIELD(disposeUploadHandlerOnDispose, Private)
    OSTREL_CTOR(void(System::String*, System::String*))
    OSTREL_CTOR(void(System::String*, System::String*, LudexEngine::LudexWebRequestModule::Networking::DownloadHandler*,
        LudexEngine::LudexWebRequestModule::Networking::UploadHandler*))
    OSTREL_METHODS(Get, Post, SendWebRequest, Abort, Dispose, set_method, get_url, set_url, get_error, get_responseCode)
    OSTREL_METHODS(get_isModifiable, get_isDone, get_isNetworkError, get_isHttpError, set_chunkedTransfer)
    OSTREL_METHODS(SetRequestHeader, get_downloadHandler, set_downloadHandler, get_uploadHandler, set_uploadHandler)
    OSTREL_METHODS(get_certificateHandler, set_certificateHandler, get_disposeCertificateHandlerOnDispose,
        set_disposeCertificateHandlerOnDispose, get_disposeDownloadHandlerOnDispose,
        set_disposeDownloadHandlerOnDispose, get_disposeUploadHandlerOnDispose, set_disposeUploadHandlerOnDispose)
    OSTREL_STATIC_OVERLOAD(UnEscapeURL, System::String*(System::String*))
    OSTREL_STATIC_OVERLOAD(UnEscapeURL, System::String*(System::String*, System::Text::Encoding*))
    OSTREL_METHOD(GetWebErrorString, Private)
    OSTREL_METHOD(GetHTTPStatusString, Private)
    OSTREL_METHOD(SetupPost, Internal)
    OSTREL_METHOD(InternalSetDefaults, Private)
    OSTREL_METHOD(InternalSetMethod, Private)
    OSTREL_METHOD(InternalSetCustomMethod, Private)
    OSTREL_METHOD(InternalSetUrl, Private)
    OSTREL_METHOD(InternalDestroy, Private)
    OSTREL_METHOD(DisposeHandlers, Private)
    OSTREL_FINALIZER(Finalize)
}
