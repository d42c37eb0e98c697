// A web request: created and configured while modifiable (state 1), sent once, then run as a chain of
// jobs on the background job queue; a transport chosen from the URL carries out each hop (the first
// request and every redirect), bytes go to the download handler, and completion is reported on the
// main thread through the request's asynchronous operation.
#pragma once

#include <atomic>
#include <cstdint>

#include "Modules/LudexWebRequest/WebRequestHandlers.h"
#include "Modules/LudexWebRequest/WebRequestHeaders.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/Threads/Mutex.h"

class LudexWebRequestProto;
class LudexWebRequestTransport;
struct ScriptingDomain;
struct ScriptingMethod;

enum LudexWebRequestMethod : int32_t
{
    kWebRequestMethodGet = 0,
    kWebRequestMethodPost = 1,
    kWebRequestMethodPut = 2,
    kWebRequestMethodHead = 3,
    kWebRequestMethodCustom = 4,
};

enum LudexWebRequestState : int32_t
{
    kWebRequestStateConstructing = 0,
    kWebRequestStateModifiable = 1,
    kWebRequestStateInProgress = 2,
    kWebRequestStateDone = 3,
    kWebRequestStateNetworkError = 4,
    kWebRequestStateHttpError = 5,
};

// What one hop of a request hands its transport.
struct WebRequestHop
{
    core::string url;
    uint64_t timeoutMs;
    int32_t method;
    core::string customMethod;
    bool chunked;
    const HeaderHelper* headers;
    UploadHandler* uploadHandler;
    DownloadHandler* downloadHandler;
    StatusHelper* response;
    CertificateHandler* certificateHandler;
    LudexWebRequestProto* request;
};

class LudexWebRequestTransport
{
public:
    LudexWebRequestTransport() = default;
    LudexWebRequestTransport(const LudexWebRequestTransport&) = delete;
    LudexWebRequestTransport& operator=(const LudexWebRequestTransport&) = delete;
    virtual ~LudexWebRequestTransport() = default;
    virtual void Abort() = 0;
    virtual void Cleanup() = 0;
    virtual void Finish() = 0;
    virtual int32_t GetError() = 0;
    virtual int32_t Perform(const WebRequestHop& hop) = 0;
    virtual int32_t GetFinalError() = 0;
    virtual int64_t GetResponseCode() = 0;
    virtual bool IsSynchronous() = 0;
};

class LudexWebRequestAsyncOperation : public AsyncOperation
{
public:
    explicit LudexWebRequestAsyncOperation(LudexWebRequestProto* request);
    ~LudexWebRequestAsyncOperation() override;
    bool IsDone() override;
    float GetProgress() override;
    int32_t GetPriority() override { return 0; }
    void SetPriority(int32_t) override {}
    bool GetAllowSceneActivation() override { return true; }
    void SetAllowSceneActivation(bool) override {}
    void InvokeCompletion() override;

    LudexWebRequestProto* GetRequest() const { return m_Request; }

private:
    LudexWebRequestProto* m_Request;
};

class LudexWebRequestProto
{
public:
    typedef void (*Job)(LudexWebRequestProto& request);

    LudexWebRequestProto();
    LudexWebRequestProto(const LudexWebRequestProto&) = delete;
    LudexWebRequestProto& operator=(const LudexWebRequestProto&) = delete;
    virtual LudexWebRequestTransport* CreateTransport() = 0;
    // Whether the transport CreateTransport picks runs on the back end's thread.
    virtual bool UsesBackendTransport() { return false; }
    virtual ~LudexWebRequestProto();
    // Starts the job chain: 0, 35 when already sent, or the error of a request aborted before sending.
    virtual int32_t Begin();
    virtual void Abort();
    virtual float GetDownloadProgress();
    virtual uint64_t GetDownloadedBytes();
    virtual float GetUploadProgress();
    virtual uint64_t GetUploadedBytes();

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_seq_cst); }
    // The last reference aborts the request, then destroys it.
    void Release();

    // Called by an asynchronous transport, once per hop, from any thread. The chain goes on on the
    // background job queue, or on the calling thread when `continueHere` (the back end's own thread,
    // where the transfer ran: the rest of the chain is short and never waits for that thread).
    void TransportDone(int32_t transportError, bool continueHere = false);

    // Setters answer 31 outside state 1.
    int32_t SetUrl(const char* url);
    core::string GetUrl();
    int32_t SetMethod(int32_t method);
    int32_t SetCustomMethod(const char* method);
    int32_t GetMethod() const { return m_Method; }
    const core::string& GetCustomMethod() const { return m_CustomMethod; }
    int32_t SetRequestHeader(const char* name, const char* value);
    const core::string* GetRequestHeader(const char* name) const { return m_RequestHeaders.Find(name); }
    int32_t SetUploadHandler(UploadHandler* handler);
    int32_t SetDownloadHandler(DownloadHandler* handler);
    int32_t SetCertificateHandler(CertificateHandler* handler);
    int32_t SetChunked(bool chunked);
    int32_t SetTimeoutMs(uint64_t timeoutMs);
    int32_t SetRedirectLimit(int32_t limit);

    int32_t GetState() const { return m_State.load(); }
    int64_t GetError() const { return m_Error.load(); }
    bool IsDone() const;
    int64_t GetResponseCode();
    // The headers of the last response, or null before any.
    const HeaderHelper* GetResponseHeaders() const;
    size_t GetResponseCount() const { return m_Responses.size(); }
    DownloadHandler* GetDownloadHandler() const { return m_DownloadHandler; }
    UploadHandler* GetUploadHandler() const { return m_UploadHandler; }
    int32_t GetRedirectCount() const { return m_Redirects.GetCount(); }

    // The managed-facing send: the operation (one reference for the caller, who releases it), or
    // null with the error in `result` (null and 17 for a request aborted before sending).
    LudexWebRequestAsyncOperation* BeginWithOperation(int32_t& result);
    // A request sent from scripts resolves its redirects with the managed method (RedirectTo), on a
    // background job attached to the domain; without one the engine resolves them itself.
    void SetRedirectResolver(ScriptingDomain* domain, ScriptingMethod* redirectTo)
    {
        m_ScriptingDomain = domain;
        m_RedirectTo = redirectTo;
    }

private:
    friend struct WebRequestJobs;

    void SetErrorIfNone(int64_t error);
    void ReplaceUrl(const core::string& url);
    void PushJob(Job job) { m_JobStack.push_back(job); }
    void ScheduleRunner();
    static void RunJobs(void* userData);
    int32_t PerformHop();
    int32_t ProcessResponse();

    std::atomic<int32_t> m_RefCount{1};
    std::atomic<LudexWebRequestTransport*> m_Transport{nullptr};
    RedirectHelper m_Redirects;
    HeaderHelper m_RequestHeaders;
    dynamic_array<StatusHelper> m_Responses{kMemWebRequest};
    DownloadHandler* m_DownloadHandler = nullptr;
    UploadHandler* m_UploadHandler = nullptr;
    CertificateHandler* m_CertificateHandler = nullptr;
    core::string m_Url{kMemWebRequest};
    int32_t m_Method = kWebRequestMethodGet;
    core::string m_CustomMethod{kMemWebRequest};
    std::atomic<int64_t> m_Error{0};
    std::atomic<int32_t> m_State{kWebRequestStateConstructing};
    dynamic_array<Job> m_JobStack{kMemWebRequest};
    Mutex m_Mutex;
    // Guards the URL against a redirect replacing it while a script reads it.
    mutable Mutex m_UrlMutex;
    LudexWebRequestAsyncOperation* m_Operation = nullptr;
    uint64_t m_TimeoutMs = 0;
    bool m_Chunked = false;
    // The chain runs on the back end's thread, beside its transfer (decided when sent).
    bool m_RunsOnBackend = false;
    ScriptingDomain* m_ScriptingDomain = nullptr;
    ScriptingMethod* m_RedirectTo = nullptr;

protected:
    void MarkModifiable() { m_State.store(kWebRequestStateModifiable); }
};

template<typename TPlatformTransport>
class LudexWebRequestDefaultBase : public LudexWebRequestProto
{
public:
    LudexWebRequestTransport* CreateTransport() override;
    bool UsesBackendTransport() override;
};

class TransportiPhone;

class LudexWebRequest final : public LudexWebRequestDefaultBase<TransportiPhone>
{
public:
    // A new request in state 1 with one reference, registered with the manager.
    static LudexWebRequest* Create();
    // Use Create: it registers the request with the manager.
    LudexWebRequest();
    ~LudexWebRequest() override;
};

// The module-wide list of live requests; module clean-up aborts the running ones.
class LudexWebRequestManager
{
public:
    static LudexWebRequestManager& Get();
    void Register(LudexWebRequestProto* request);
    void Unregister(LudexWebRequestProto* request);
    void Shutdown();
    bool IsInitialized() const { return m_Initialized; }
    void SetInitialized(bool initialized) { m_Initialized = initialized; }
    size_t GetLiveCount();

private:
    Mutex m_RequestsMutex;
    dynamic_array<LudexWebRequestProto*> m_Requests{kMemWebRequest};
    bool m_Initialized = false;
};

// Module start and stop (also what the module registration calls).
void WebRequestModuleInitialize();
// Installs the module's object for other modules (false: the do-nothing one again).
void InstallWebRequestClient(bool installed);
void WebRequestModuleCleanup();
void LudexWebRequestUpdate();
