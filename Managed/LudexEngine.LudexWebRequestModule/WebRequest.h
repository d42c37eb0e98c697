// "LudexEngine.LudexWebRequestModule.dll": the managed web request, its download, upload and
// certificate handlers and the operation that sending answers. Each class keeps its native
// counterpart's address in its first own field (m_Ptr, zero once released) and owns it.
#pragma once

#include "Managed/Corlib/CorlibText.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Coroutines.h"
#include "Managed/LudexEngine.LudexWebRequestModule/WWWForm.h"

namespace LudexEngine::LudexWebRequestModule::Networking
{
    using ostrel::Ref;
    using ByteArray = ostrel::Array<uint8_t>;

    // Judges a server's certificate: a script derives from it, overrides ValidateCertificate and
    // hands it to a request (set_certificateHandler). Its answer then replaces the system's check.
    // The call comes from the thread the network runs on, not the main thread. The base refuses
    // every server.
    struct CertificateHandler : System::Object
    {
        System::IntPtr m_Ptr;

        void _ctor();
        OSTREL_DISPATCH(ValidateCertificate) bool ValidateCertificateImpl(ByteArray*) { return false; }
        // Called by the engine (looked up by name).
        bool ValidateCertificateNative(ByteArray* certificateData) { return ValidateCertificate(certificateData); }
        void Dispose();
        void Finalize();
    };

    // Receives a response's body.
    struct DownloadHandler : System::Object
    {
        System::IntPtr m_Ptr;

        void _ctor() {}
        OSTREL_DISPATCH(GetData) ByteArray* GetDataImpl() { return nullptr; }
        OSTREL_DISPATCH(GetText) System::String* GetTextImpl();
        ByteArray* get_data() { return GetData(); }
        System::String* get_text() { return GetText(); }
        void Dispose();
        void Finalize();

        // The response's content type; empty when there is none.
        System::String* GetContentType();
        // A copy of the received bytes; NullReferenceException once the handler is released.
        static ByteArray* InternalGetByteArray(DownloadHandler* handler);
        // The response's character set: UTF-8 when it names none, or one the runtime does not know
        // (with a warning).
        System::Text::Encoding* GetTextEncoder();
    };

    // Keeps the whole body in memory.
    struct DownloadHandlerBuffer : DownloadHandler
    {
        void _ctor();
        void InternalCreateBuffer();
        // A fresh copy on every call.
        ByteArray* GetDataImpl() { return InternalGetData(); }
        ByteArray* InternalGetData() { return InternalGetByteArray(this); }
    };

    // Supplies a request's body.
    struct UploadHandler : System::Object
    {
        System::IntPtr m_Ptr;

        void _ctor() {}
        OSTREL_DISPATCH(SetContentType) void SetContentTypeImpl(System::String*) {}
        void set_contentType(System::String* value) { SetContentType(value); }
        void Dispose();
        void Finalize();
    };

    // A body copied from a byte array; null data sends none, an empty array raises ArgumentException.
    struct UploadHandlerRaw : UploadHandler
    {
        void _ctor(ByteArray* data);
        void SetContentTypeImpl(System::String* value);
        void InternalSetContentType(System::String* value);
    };

    struct LudexWebRequest;

    // What sending answers: done when the request is.
    struct LudexWebRequestAsyncOperation : LudexEngine::AsyncOperation
    {
        Ref<LudexWebRequest> webRequest;

        void _ctor() {}
        LudexWebRequest* get_webRequest() { return webRequest; }
        void set_webRequest(LudexWebRequest* value) { webRequest = value; }
    };

    // A web request: set up while modifiable, sent once, then read.
    struct LudexWebRequest : System::Object
    {
        // The native method values.
        enum Method : int32_t
        {
            kMethodGet = 0,
            kMethodPost = 1,
            kMethodPut = 2,
            kMethodHead = 3,
            kMethodCustom = 4,
        };

        System::IntPtr m_Ptr;
        Ref<DownloadHandler> m_DownloadHandler;
        Ref<UploadHandler> m_UploadHandler;
        Ref<CertificateHandler> m_CertificateHandler;
        bool disposeCertificateHandlerOnDispose;
        bool disposeDownloadHandlerOnDispose;
        bool disposeUploadHandlerOnDispose;

        void _ctor(System::String* url, System::String* method);
        void _ctor(System::String* url, System::String* method, DownloadHandler* downloadHandler,
            UploadHandler* uploadHandler);
        void InternalSetDefaults();
        static LudexWebRequest* Get(System::String* uri);
        // A POST of the form's body and headers (no body for a null or empty form).
        static LudexWebRequest* Post(System::String* uri, WWWForm* formData);
        static void SetupPost(LudexWebRequest* request, WWWForm* formData);

        LudexWebRequestAsyncOperation* SendWebRequest();
        void Abort();
        void Dispose();
        void Finalize();

        void set_method(System::String* value);
        System::String* get_url();
        // Made absolute on "http://localhost/" and escaped (WebRequestUtils::MakeInitialUrl); text
        // that cannot be parsed raises UriFormatException.
        void set_url(System::String* value);
        System::String* get_error();
        int64_t get_responseCode();
        bool get_isModifiable();
        bool get_isDone();
        bool get_isNetworkError();
        bool get_isHttpError();
        void set_chunkedTransfer(bool value);
        void SetRequestHeader(System::String* name, System::String* value);

        DownloadHandler* get_downloadHandler() { return m_DownloadHandler; }
        void set_downloadHandler(DownloadHandler* value);
        UploadHandler* get_uploadHandler() { return m_UploadHandler; }
        void set_uploadHandler(UploadHandler* value);
        CertificateHandler* get_certificateHandler() { return m_CertificateHandler; }
        void set_certificateHandler(CertificateHandler* value);
        bool get_disposeCertificateHandlerOnDispose() { return disposeCertificateHandlerOnDispose; }
        void set_disposeCertificateHandlerOnDispose(bool value) { disposeCertificateHandlerOnDispose = value; }
        bool get_disposeDownloadHandlerOnDispose() { return disposeDownloadHandlerOnDispose; }
        void set_disposeDownloadHandlerOnDispose(bool value) { disposeDownloadHandlerOnDispose = value; }
        bool get_disposeUploadHandlerOnDispose() { return disposeUploadHandlerOnDispose; }
        void set_disposeUploadHandlerOnDispose(bool value) { disposeUploadHandlerOnDispose = value; }

        // '+' and percent escapes decoded in the encoding's bytes; text with neither is answered as
        // it is. The first uses UTF-8.
        static System::String* UnEscapeURL(System::String* s);
        static System::String* UnEscapeURL(System::String* s, System::Text::Encoding* e);
        static System::String* GetWebErrorString(int32_t error);
        static System::String* GetHTTPStatusString(int64_t responseCode);

        void InternalSetMethod(int32_t method);
        void InternalSetCustomMethod(System::String* method);
        void InternalSetUrl(System::String* url);
        void InternalDestroy();
        void DisposeHandlers();
    };
}
