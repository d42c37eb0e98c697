// The internal calls of the managed web request module: the request, its handlers and the error and
// status texts. Each managed class keeps its native object's address in its first field and passes
// itself as the first argument of its instance calls.
#include <cstring>

#include "Modules/LudexWebRequest/LudexWebRequest.h"
#include "Runtime/Export/SceneManager/AsyncOperationBindings.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "artifacts/iOS/codegenerator/LudexWebRequestScriptingClasses.h"

namespace
{
    // The native half of an instance call's receiver; ArgumentNullException for "_ludex_self" when
    // the object is null or was released.
    template<typename T>
    T& WebSelf(ScriptingObjectPtr self)
    {
        T* native = static_cast<T*>(ScriptingObjectGetNativePtr(self));
        if (native == nullptr)
            Scripting::RaiseArgumentNullException("_ludex_self");
        // This line relies on the raise above not returning, as a null native pointer would be
        // dereferenced here otherwise.
        return *native;
    }

    // Unlike WebSelf, this lets null through, for a null object as well as a released one. It
    // serves calls where the native side is handed a possibly missing handler, or where the caller
    // raises an exception of its own.
    template<typename T>
    T* WebNativeOf(ScriptingObjectPtr object)
    {
        return static_cast<T*>(ScriptingObjectGetNativePtr(object));
    }

    // A null text becomes an empty managed string, so managed code gets a string to work with.
    // Where null has a meaning of its own, as in GetWebErrorString, NewString is called directly
    // instead.
    ScriptingStringPtr WebNewString(const char* text)
    {
        return ScriptingApi::NewString(text != nullptr ? text : "");
    }

    ScriptingArrayPtr WebNewByteArray(const uint8_t* bytes, size_t length)
    {
        ScriptingClassPtr byteClass = GetCommonScriptingClasses().byte;
        // The common class table may not hold the byte class, so it is looked up by name then; if
        // that fails too, the caller gets null instead of an array.
        if (byteClass == nullptr)
            byteClass = Scripting::RequireCorlibClass("System", "Byte");
        if (byteClass == nullptr)
            return nullptr;
        ScriptingArrayPtr array = ScriptingApi::NewArray(byteClass, 1, intptr_t(length));
        // InternalGetByteArray passes a null pointer along with length 0, and memcpy must not be
        // given null even for zero bytes.
        if (length > 0)
            std::memcpy(ScriptingArrayElementPtr(array, 1, 0), bytes, length);
        return array;
    }

    // A certificate handler made by a script: its ValidateCertificateNative judges the server's
    // certificate (the leaf, in DER) on the thread the transport asks from, attached to the
    // scripting domain. A managed exception is logged and refuses the server, as does a handler
    // whose managed object is gone.
    class ScriptingCertificateHandler final : public CertificateHandler
    {
    public:
        ScriptingCertificateHandler(ScriptingObjectPtr managed, ScriptingDomainPtr domain, ScriptingMethodPtr validate)
            : m_Domain(domain), m_Validate(validate)
        {
            // The handle is weak, so this native object does not keep its managed one alive. The
            // managed object may therefore be collected first, which ValidateCertificate sees as a
            // null from Resolve.
            m_Managed.AcquireWeak(managed);
        }
        ~ScriptingCertificateHandler() override { m_Managed.Release(); }

        int32_t ValidateCertificate(const WebCertificateChain& chain) override
        {
            // Without the managed method there is nobody to judge the server, so the answer is 0,
            // a refusal. The test for an empty chain also makes the access to certificates[0]
            // below valid.
            if (m_Validate == nullptr || chain.certificates.empty())
                return 0;
            // The scope comes before the handle is resolved and lasts until the return, because
            // the calling thread belongs to the transport and all the managed work below needs it
            // attached to the domain.
            ScriptingThreadScope scope(m_Domain);
            ScriptingObjectPtr managed = m_Managed.Resolve();
            if (managed == nullptr)
                return 0;
            const dynamic_array<uint8_t>& leaf = chain.certificates[0];
            ScriptingInvocation invocation(managed, m_Validate);
            // The script gets its own managed copy of the leaf, so it may keep or change the array
            // without touching the transport's chain.
            invocation.AddArray(WebNewByteArray(leaf.data(), leaf.size()));
            // The invocation's own logging is switched off because the exception is fetched and
            // logged below, with a prefix that tells where it came from.
            invocation.logException = false;
            ScriptingExceptionPtr exception = nullptr;
            const bool accepted = invocation.InvokeBoolean(&exception);
            // The exception is tested before the result: after a throw, `accepted` says nothing
            // about the certificate and must not be used.
            if (exception != nullptr)
            {
                Scripting::LogException(exception, 0, "LudexWebRequest certificate check failed: ");
                return 0;
            }
            return accepted ? 1 : 0;
        }

    private:
        ScriptingGCHandle m_Managed;
        // Kept from creation, since the check runs later on a thread that may not be attached to a
        // domain yet.
        ScriptingDomainPtr m_Domain;
        ScriptingMethodPtr m_Validate;
    };
}

namespace WebRequestBindings
{
    // The address travels as void* and is read back as LudexWebRequestProto*. That works because
    // the request has a single chain of bases, which puts this base at the same address; a second
    // base class placed in front would break the calls that go through WebSelf. The new request
    // carries one reference, which Release gives back.
    void* Create()
    {
        return LudexWebRequest::Create();
    }

    // Drops one reference; if it is the last, the native Release aborts the request before
    // destroying it. The address in the managed object is not cleared here, so the managed side
    // must do that and call this once.
    void Release(ScriptingObjectPtr self)
    {
        WebSelf<LudexWebRequestProto>(self).Release();
    }

    // The managed operation holds the caller's reference of the native one; sending twice, or a
    // failure to start other than an abort, raises InvalidOperationException.
    ScriptingObjectPtr BeginWebRequest(ScriptingObjectPtr self)
    {
        LudexWebRequestProto& request = WebSelf<LudexWebRequestProto>(self);
        // Tested before the resolver is set, so a request that is already running does not have
        // its resolver changed under its background jobs.
        if (request.GetState() != kWebRequestStateModifiable)
            Scripting::RaiseInvalidOperationException(
                "LudexWebRequest has already been sent; cannot begin sending the request again");
        // Must come before the send: the job chain starts there, and a redirect may need the
        // resolver soon after on another thread.
        request.SetRedirectResolver(GetScriptingDomain(),
            GetLudexWebRequestScriptingClasses().webRequestUtils_RedirectTo);
        int32_t result = 0;
        LudexWebRequestAsyncOperation* operation = request.BeginWithOperation(result);
        // A null operation has two outcomes. Result 17, a request aborted before sending, gives
        // the script a plain null, while another code such as 35 raises with its text, or with
        // "Unknown Error" if it has none.
        if (operation == nullptr)
        {
            const char* text = ::GetWebErrorString(result);
            if (result != kWebErrorAborted)
                Scripting::RaiseInvalidOperationException("%s", text != nullptr ? text : "Unknown Error");
            return nullptr;
        }
        ScriptingClassPtr klass = GetLudexWebRequestScriptingClasses().ludexWebRequestAsyncOperation;
        ScriptingObjectPtr managed = klass != nullptr ? ScriptingApi::NewObject(klass) : nullptr;
        if (managed == nullptr)
        {
            // With no managed object to take over the caller's reference, it is given back here.
            // The request has already been started by this point.
            operation->Release();
            return nullptr;
        }
        // The reference passes to the managed object here, so no Release follows on this path.
        AsyncOperationBindings::HandToManagedObject(managed, operation);
        return managed;
    }

    void Abort(ScriptingObjectPtr self)
    {
        WebSelf<LudexWebRequestProto>(self).Abort();
    }

    // The setters hand the native result code back and do not raise on it: a call made after the
    // request has left state 1 returns 31, and the managed side has to look at it.
    int32_t SetMethod(ScriptingObjectPtr self, int32_t method)
    {
        return WebSelf<LudexWebRequestProto>(self).SetMethod(method);
    }

    int32_t SetCustomMethod(ScriptingObjectPtr self, ScriptingStringPtr method)
    {
        LudexWebRequestProto& request = WebSelf<LudexWebRequestProto>(self);
        // The marshaller is a named local so that the converted text outlives the native call. The
        // receiver is checked first, so a released request raises before any text is converted.
        StringArgumentMarshaller text(method);
        return request.SetCustomMethod(text.GetCStringOrEmpty());
    }

    int32_t GetError(ScriptingObjectPtr self)
    {
        // The native error is 64 bits wide and the managed one 32. Codes such as 17 or 35 pass
        // unchanged, but a value outside the 32-bit range would not survive the cast.
        return int32_t(WebSelf<LudexWebRequestProto>(self).GetError());
    }

    ScriptingStringPtr GetUrl(ScriptingObjectPtr self)
    {
        // GetUrl returns a copy, so c_str() stays valid here even if a redirect replaces the
        // request's URL on another thread meanwhile.
        const core::string url = WebSelf<LudexWebRequestProto>(self).GetUrl();
        return WebNewString(url.c_str());
    }

    int32_t SetUrl(ScriptingObjectPtr self, ScriptingStringPtr url)
    {
        LudexWebRequestProto& request = WebSelf<LudexWebRequestProto>(self);
        StringArgumentMarshaller text(url);
        return request.SetUrl(text.GetCStringOrEmpty());
    }

    int64_t get_responseCode(ScriptingObjectPtr self)
    {
        return WebSelf<LudexWebRequestProto>(self).GetResponseCode();
    }

    uint8_t get_isModifiable(ScriptingObjectPtr self)
    {
        // Flags cross to managed code as one byte, 1 or 0.
        return WebSelf<LudexWebRequestProto>(self).GetState() == kWebRequestStateModifiable ? 1 : 0;
    }

    uint8_t get_isDone(ScriptingObjectPtr self)
    {
        return WebSelf<LudexWebRequestProto>(self).IsDone() ? 1 : 0;
    }

    uint8_t get_isNetworkError(ScriptingObjectPtr self)
    {
        // Network and HTTP errors are separate states, 4 and 5: a request in state 5 answers 0
        // here and 1 in get_isHttpError.
        return WebSelf<LudexWebRequestProto>(self).GetState() == kWebRequestStateNetworkError ? 1 : 0;
    }

    uint8_t get_isHttpError(ScriptingObjectPtr self)
    {
        return WebSelf<LudexWebRequestProto>(self).GetState() == kWebRequestStateHttpError ? 1 : 0;
    }

    int32_t SetChunked(ScriptingObjectPtr self, uint8_t chunked)
    {
        return WebSelf<LudexWebRequestProto>(self).SetChunked(chunked != 0);
    }

    int32_t InternalSetRequestHeader(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingStringPtr value)
    {
        LudexWebRequestProto& request = WebSelf<LudexWebRequestProto>(self);
        StringArgumentMarshaller nameText(name);
        StringArgumentMarshaller valueText(value);
        return request.SetRequestHeader(nameText.GetCStringOrEmpty(), valueText.GetCStringOrEmpty());
    }

    int32_t SetUploadHandler(ScriptingObjectPtr self, ScriptingObjectPtr handler)
    {
        return WebSelf<LudexWebRequestProto>(self).SetUploadHandler(WebNativeOf<UploadHandler>(handler));
    }

    int32_t SetDownloadHandler(ScriptingObjectPtr self, ScriptingObjectPtr handler)
    {
        return WebSelf<LudexWebRequestProto>(self).SetDownloadHandler(WebNativeOf<DownloadHandler>(handler));
    }

    int32_t SetCertificateHandler(ScriptingObjectPtr self, ScriptingObjectPtr handler)
    {
        return WebSelf<LudexWebRequestProto>(self).SetCertificateHandler(WebNativeOf<CertificateHandler>(handler));
    }

    // Null for the codes without a text.
    ScriptingStringPtr GetWebErrorString(int32_t code)
    {
        // The leading :: reaches the global text lookup; without it the name would mean this very
        // function.
        const char* text = ::GetWebErrorString(code);
        return text != nullptr ? ScriptingApi::NewString(text) : nullptr;
    }

    ScriptingStringPtr GetHTTPStatusString(int64_t status)
    {
        // A null text turns into an empty string here, while GetWebErrorString answers null.
        return WebNewString(HttpStatusText(status));
    }
}

namespace WebRequestHandlerBindings
{
    void DownloadHandlerRelease(ScriptingObjectPtr self)
    {
        WebSelf<DownloadHandler>(self).Release();
    }

    ScriptingStringPtr GetContentType(ScriptingObjectPtr self)
    {
        // The c_str() pointer is used up within this one expression, so it would stay valid even
        // if the content type came back as a temporary.
        return WebNewString(WebSelf<DownloadHandler>(self).GetContentType().c_str());
    }

    // A copy of the received bytes: an empty array when none came.
    ScriptingArrayPtr InternalGetByteArray(ScriptingObjectPtr handler)
    {
        // WebNativeOf is used instead of WebSelf so that a released handler raises
        // NullReferenceException with its own message, not ArgumentNullException.
        DownloadHandler* native = WebNativeOf<DownloadHandler>(handler);
        if (native == nullptr)
            Scripting::RaiseNullReferenceException("DownloadHandler has already been destroyed");
        const size_t size = native->GetDataSize();
        // Size and pointer are made to agree: GetData is not asked when the size is 0, and a null
        // pointer forces the length to 0. A size of 5 with null data thus gives an empty array.
        const uint8_t* data = size > 0 ? native->GetData() : nullptr;
        return WebNewByteArray(data, data != nullptr ? size : 0);
    }

    // The managed object is not used: the buffer handler keeps no link back to it, unlike a
    // certificate handler, which has to call into its script.
    void* DownloadHandlerBufferCreate(ScriptingObjectPtr)
    {
        return DownloadHandlerBuffer::Create();
    }

    void UploadHandlerRelease(ScriptingObjectPtr self)
    {
        WebSelf<UploadHandler>(self).Release();
    }

    // The bytes are copied: the managed array may change or go afterwards.
    void* UploadHandlerRawCreate(ScriptingObjectPtr, ScriptingArrayPtr data)
    {
        if (data == nullptr)
            return UploadHandlerRaw::Create(nullptr, 0);
        const size_t length = size_t(ScriptingApi::ArrayLength(data));
        // An empty array has no element 0 to point at, so it passes null and 0, just as a null
        // array does. An array of 3 bytes passes the address of its first byte and 3.
        return UploadHandlerRaw::Create(length > 0 ? ScriptingArrayElementPtr(data, 1, 0) : nullptr, length);
    }

    void InternalSetContentType(ScriptingObjectPtr self, ScriptingStringPtr contentType)
    {
        UploadHandler& handler = WebSelf<UploadHandler>(self);
        StringArgumentMarshaller text(contentType);
        handler.SetContentType(text.GetCStringOrEmpty());
    }

    void CertificateHandlerRelease(ScriptingObjectPtr self)
    {
        WebSelf<CertificateHandler>(self).Release();
    }

    void* CertificateHandlerCreate(ScriptingObjectPtr managed)
    {
        // The domain and the method are looked up now and stored, because the check itself comes
        // later on the transport's thread. If the method is not found, the handler is still made
        // but refuses servers.
        return LUDEX_NEW(ScriptingCertificateHandler, kMemWebRequest)(managed, GetScriptingDomain(),
            GetLudexWebRequestScriptingClasses().certificateHandler_ValidateCertificateNative);
    }
}

// One name serves as both the registered call and the function in WebRequestBindings, so the two
// must be renamed together. The handler calls further down are written out because several share a
// registered name, such as Release, and need distinct function names.
#define WEB_REQUEST_BINDING(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_Networking_LudexWebRequest, member, &WebRequestBindings::member)
WEB_REQUEST_BINDING(Create)
WEB_REQUEST_BINDING(Release)
WEB_REQUEST_BINDING(BeginWebRequest)
WEB_REQUEST_BINDING(Abort)
WEB_REQUEST_BINDING(SetMethod)
WEB_REQUEST_BINDING(SetCustomMethod)
WEB_REQUEST_BINDING(GetError)
WEB_REQUEST_BINDING(GetUrl)
WEB_REQUEST_BINDING(SetUrl)
WEB_REQUEST_BINDING(get_responseCode)
WEB_REQUEST_BINDING(get_isModifiable)
WEB_REQUEST_BINDING(get_isDone)
WEB_REQUEST_BINDING(get_isNetworkError)
WEB_REQUEST_BINDING(get_isHttpError)
WEB_REQUEST_BINDING(SetChunked)
WEB_REQUEST_BINDING(InternalSetRequestHeader)
WEB_REQUEST_BINDING(SetUploadHandler)
WEB_REQUEST_BINDING(SetDownloadHandler)
WEB_REQUEST_BINDING(SetCertificateHandler)
WEB_REQUEST_BINDING(GetWebErrorString)
WEB_REQUEST_BINDING(GetHTTPStatusString)
LUDEX_BINDING_REGISTRATION(LudexEngine_Networking_DownloadHandler, Release,
    &WebRequestHandlerBindings::DownloadHandlerRelease)
LUDEX_BINDING_REGISTRATION(LudexEngine_Networking_DownloadHandler, GetContentType,
    &WebRequestHandlerBindings::GetContentType)
LUDEX_BINDING_REGISTRATION(LudexEngine_Networking_DownloadHandler, InternalGetByteArray,
    &WebRequestHandlerBindings::InternalGetByteArray)
LUDEX_BINDING_REGISTRATION(LudexEngine_Networking_DownloadHandlerBuffer, Create,
    &WebRequestHandlerBindings::DownloadHandlerBufferCreate)
LUDEX_BINDING_REGISTRATION(LudexEngine_Networking_UploadHandler, Release,
    &WebRequestHandlerBindings::UploadHandlerRelease)
LUDEX_BINDING_REGISTRATION(LudexEngine_Networking_UploadHandlerRaw, Create,
    &WebRequestHandlerBindings::UploadHandlerRawCreate)
LUDEX_BINDING_REGISTRATION(LudexEngine_Networking_UploadHandlerRaw, InternalSetContentType,
    &WebRequestHandlerBindings::InternalSetContentType)
LUDEX_BINDING_REGISTRATION(LudexEngine_Networking_CertificateHandler, Release,
    &WebRequestHandlerBindings::CertificateHandlerRelease)
LUDEX_BINDING_REGISTRATION(LudexEngine_Networking_CertificateHandler, Create,
    &WebRequestHandlerBindings::CertificateHandlerCreate)
