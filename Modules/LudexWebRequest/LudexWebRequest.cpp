/*
 * Runs a web request as a chain of jobs on a stack inside the request: prepare, transfer, follow
 * redirects, finish. Begin pushes the first jobs and takes a reference that the runner drops when
 * the stack is empty. A null job is a marker at which the runner stops, until a transport, a
 * redirect resolver or a main-thread callback starts it again. Error codes from 2 up are failures,
 * and the first one stays. The setters refuse once the request has left its modifiable state, and
 * a manager lists requests so that shutdown can abort those in progress.
 */
#include "Modules/LudexWebRequest/LudexWebRequest.h"

#include <algorithm>

#include "Modules/LudexWebRequest/WebRequestTransports.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Threads/Thread.h"

namespace
{
    // The managed module's next URL; empty when it raised (logged).
    core::string WebRedirectThroughScripts(ScriptingDomainPtr domain, ScriptingMethodPtr redirectTo,
        const core::string& url, const core::string& location)
    {
        ScriptingThreadScope scope(domain);
        ScriptingInvocation invocation(redirectTo);
        invocation.AddString(url.c_str());
        invocation.AddString(location.c_str());
        // Left to the code below, which logs the exception with its own prefix.
        invocation.logException = false;
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr next = invocation.Invoke(&exception);
        if (exception != nullptr)
        {
            Scripting::LogException(exception, 0, "LudexWebRequest redirect failed: ");
            return core::string(kMemWebRequest);
        }
        return core::string(ScriptingApi::StringToUTF8(reinterpret_cast<ScriptingStringPtr>(next)).c_str(),
            kMemWebRequest);
    }
}

// The jobs of the chain; each runs under the request's mutex.
struct WebRequestJobs
{
    // A failure here only returns: Perform and Finish are still on the stack, and Perform skips
    // itself while Finish cleans up. The error is read again between steps because Abort sets it
    // from other threads without taking the request's mutex.
    static void Prepare(LudexWebRequestProto& r)
    {
        if (r.m_Error.load() > 1)
            return;
        if (r.m_UploadHandler)
            r.m_UploadHandler->Reset();
        ApplyDefaultHeaders(r.m_RequestHeaders, r.m_UploadHandler);
        if (r.m_Error.load() > 1)
            return;
        if (r.m_DownloadHandler)
        {
            // Any nonzero code ends the preparation before a transport exists. Perform returns on
            // any nonzero error, so it never reaches the null transport.
            const int32_t started = r.m_DownloadHandler->OnStart();
            if (started != 0)
                r.SetErrorIfNone(started);
            if (started != 0 || r.m_Error.load() > 1)
                return;
        }
        LudexWebRequestTransport* transport = r.m_Transport.load();
        if (transport == nullptr)
        {
            transport = r.CreateTransport();
            r.m_Transport.store(transport);
        }
        // Closes a race with Abort, which sets the error and then looks for a transport, while
        // this job stores the transport and then looks at the error. Whichever comes second sees
        // the other, so the transport is told at least once and perhaps twice.
        if (r.m_Error.load() > 1)
            transport->Abort();
        r.SetErrorIfNone(transport->GetError());
    }

    static void Perform(LudexWebRequestProto& r)
    {
        // An error of 1 is no failure but still skips the transfer; Finish then takes its success
        // path.
        if (r.m_Error.load() != 0 || (!r.m_Responses.empty() && r.m_Responses.back().IsFinal()))
            return;
        LudexWebRequestTransport* transport = r.m_Transport.load();
        const int32_t a = r.PerformHop();
        const bool synchronous = transport->IsSynchronous();
        r.SetErrorIfNone(a);
        const int64_t e = r.m_Error.load();
        // An asynchronous hop that has started will report through TransportDone, so only its own
        // start code counts. If an abort meanwhile led to a return here, no marker would be pushed
        // and Finish would run during the transfer. A synchronous hop has ended by now, so any
        // failure counts.
        if ((synchronous ? e : a) > 1)
        {
            if (!r.m_Responses.empty())
                r.m_Responses.back().SetStatusCode(transport->GetResponseCode());
            return;
        }
        // An asynchronous transfer may end before this line, but TransportDone then waits for the
        // mutex until the runner has taken the marker off again.
        if (synchronous)
            r.SetErrorIfNone(r.ProcessResponse());
        else
            r.PushJob(nullptr);
    }

    // Runs once ResolveRedirect has replaced the URL, so the warning names the new one, and before
    // the next Perform, which an error set here keeps from sending.
    static void RedirectMethod(LudexWebRequestProto& r)
    {
        const int64_t status = r.m_Responses.empty() ? 0 : r.m_Responses.back().GetStatusCode();
        if (IsMethodChangingRedirect(status))
        {
            r.m_Method = kWebRequestMethodGet;
            constexpr int kRedirectWithoutHandlerLogLine = 211;
            if (r.m_DownloadHandler == nullptr)
                LogFormattedWithMode(kLogModeScriptingWarning,
                    "Modules/LudexWebRequest/Public/Prototypes/LudexWebRequestProto", kRedirectWithoutHandlerLogLine, 0,
                    "Redirect to %s expects a GET, but DownloadHandler is not set", r.GetUrl().c_str());
        }
        r.SetErrorIfNone(r.m_Transport.load()->GetFinalError());
    }

    // Runs while the chain waits at the marker Finish pushed. Scheduling comes last because the
    // runner may then drop the last reference to the request.
    static void CompleteOnMainThread(void* userData)
    {
        LudexWebRequestProto& r = *static_cast<LudexWebRequestProto*>(userData);
        r.m_DownloadHandler->CompleteContent();
        r.ScheduleRunner();
    }

    // The release gives back the reference that BeginWithOperation took for m_Operation and
    // Complete passed on to this job.
    static void InvokeOperationOnMainThread(void* userData)
    {
        LudexWebRequestAsyncOperation* operation = static_cast<LudexWebRequestAsyncOperation*>(userData);
        operation->InvokeCompletion();
        operation->Release();
    }

    // Off the chain while it waits at its marker: the next URL from "Location", then the chain goes on.
    static void ResolveRedirect(void* userData)
    {
        // Reads the responses without the request's mutex, which works because the chain is parked
        // and adds no record. A scripted redirect method takes precedence over the built-in
        // resolution.
        LudexWebRequestProto& r = *static_cast<LudexWebRequestProto*>(userData);
        const HeaderHelper* headers = r.GetResponseHeaders();
        const core::string* found = headers ? headers->Find("Location") : nullptr;
        const core::string location = found ? *found : core::string(kMemWebRequest);
        r.ReplaceUrl(r.m_RedirectTo != nullptr
                ? WebRedirectThroughScripts(r.m_ScriptingDomain, r.m_RedirectTo, r.GetUrl(), location)
                : ResolveRedirectLocation(r.GetUrl(), location));
        r.ScheduleRunner();
    }

    // The last job of the chain. The handler's error is merged before the state is stored, so
    // whoever sees an end state also sees the final error. The operation is handed over after
    // that, so its callbacks find the request done.
    static void Complete(LudexWebRequestProto& r)
    {
        if (r.m_DownloadHandler)
            r.SetErrorIfNone(r.m_DownloadHandler->GetError());
        const int64_t error = r.m_Error.load();
        r.m_State.store(error < 2 ? kWebRequestStateDone
                : error == kWebErrorHttpError
                ? kWebRequestStateHttpError
                : kWebRequestStateNetworkError);
        if (LudexWebRequestAsyncOperation* operation = r.m_Operation)
        {
            r.m_Operation = nullptr;
            GetBackgroundJobQueue()->ScheduleMainThreadJob(&InvokeOperationOnMainThread, operation);
        }
    }

    static void Finish(LudexWebRequestProto& r)
    {
        // Null when Prepare gave up before creating a transport. Cleanup runs after success and
        // failure alike, Finish only after success.
        if (LudexWebRequestTransport* transport = r.m_Transport.load())
        {
            if (r.m_Error.load() < 2)
                transport->Finish();
            transport->Cleanup();
        }
        if (DownloadHandler* handler = r.m_DownloadHandler)
        {
            // Data may still be in work in the handler. The error is read again after the wait,
            // since an abort can arrive during it.
            while (handler->IsBusy())
                Thread::Sleep(0.01);
            if (r.m_Error.load() > 1)
                handler->OnAbort();
            else
            {
                handler->OnDataComplete();
                if (handler->NeedsMainThreadCompletion())
                {
                    // Complete lies under the marker: this runner stops at the marker, and the one
                    // that CompleteOnMainThread schedules finds Complete. Returning here keeps
                    // Complete from running twice.
                    r.PushJob(&Complete);
                    r.PushJob(nullptr);
                    GetBackgroundJobQueue()->ScheduleMainThreadJob(&CompleteOnMainThread, &r);
                    return;
                }
                handler->CompleteContent();
            }
        }
        Complete(r);
    }
};

LudexWebRequestAsyncOperation::LudexWebRequestAsyncOperation(LudexWebRequestProto* request)
    : AsyncOperation(kMemWebRequest), m_Request(request)
{
    // Request and operation hold each other while the chain runs; InvokeCompletion breaks the
    // cycle by dropping this reference.
    m_Request->Retain();
}

LudexWebRequestAsyncOperation::~LudexWebRequestAsyncOperation()
{
    if (m_Request)
        m_Request->Release();
}

// The request is null once InvokeCompletion has run, which counts as done.
bool LudexWebRequestAsyncOperation::IsDone()
{
    return m_Request == nullptr || m_Request->IsDone();
}

// Averages over the handlers that are set: an upload at 1.0 and a download at 0.5 give 0.75. A
// missing handler adds nothing to the sum or the divisor.
float LudexWebRequestAsyncOperation::GetProgress()
{
    if (IsDone())
        return 1.0f;
    const int handlers = (m_Request->GetDownloadHandler() ? 1 : 0) + (m_Request->GetUploadHandler() ? 1 : 0);
    if (handlers == 0)
        return 0.0f;
    const float sum = m_Request->GetUploadProgress() + m_Request->GetDownloadProgress();
    return std::clamp(sum / float(handlers), 0.0f, 1.0f);
}

// The base class goes first, while the request is still attached for callbacks that ask for it.
void LudexWebRequestAsyncOperation::InvokeCompletion()
{
    AsyncOperation::InvokeCompletion();
    if (m_Request)
    {
        m_Request->Release();
        m_Request = nullptr;
    }
}

LudexWebRequestProto::LudexWebRequestProto()
{
    m_Redirects.SetLimit(RedirectHelper::kDefaultLimit);
}

// Handlers are shared and only released; the transport belongs to the request alone and is
// deleted.
LudexWebRequestProto::~LudexWebRequestProto()
{
    if (m_UploadHandler)
        m_UploadHandler->Release();
    if (m_DownloadHandler)
        m_DownloadHandler->Release();
    if (m_CertificateHandler)
        m_CertificateHandler->Release();
    LudexWebRequestTransport* transport = m_Transport.exchange(nullptr);
    LUDEX_DELETE(transport, kMemWebRequest);
}

// The first failure wins: once the value is 2 or more, later codes are dropped, so an abort is not
// overwritten by the transfer error it causes. A failed exchange reloads current, and the loop
// then tests it again.
void LudexWebRequestProto::SetErrorIfNone(int64_t error)
{
    int64_t current = m_Error.load();
    while (current < 2)
        if (m_Error.compare_exchange_weak(current, error))
            return;
}

// Depends on the end states being adjacent values, from done to HTTP error.
bool LudexWebRequestProto::IsDone() const
{
    const int32_t state = m_State.load();
    return state >= kWebRequestStateDone && state <= kWebRequestStateHttpError;
}

// Works once per request. An error set beforehand, for instance by Abort, ends the request at
// once: no chain starts, no reference is taken, and the operation is released without its
// completion being invoked.
int32_t LudexWebRequestProto::Begin()
{
    if (m_State.load() != kWebRequestStateModifiable)
        return kWebErrorAlreadyTransmitted;
    const int64_t error = m_Error.load();
    if (error > 1)
    {
        if (m_Operation)
        {
            m_Operation->Release();
            m_Operation = nullptr;
        }
        m_State.store(error == kWebErrorHttpError ? kWebRequestStateHttpError : kWebRequestStateNetworkError);
        return int32_t(error);
    }
    // Room for the deepest stack a chain reaches (a redirect pushes two jobs and a marker).
    m_JobStack.reserve(4);
    // Last in, first out: Prepare runs first, then Perform, then Finish. Finish stays at the
    // bottom, so it runs whatever the jobs above it push.
    PushJob(&WebRequestJobs::Finish);
    PushJob(&WebRequestJobs::Perform);
    PushJob(&WebRequestJobs::Prepare);
    // Decided from the first URL and kept, even if a redirect changes the URL later.
    m_RunsOnBackend = UsesBackendTransport();
    m_State.store(kWebRequestStateInProgress);
    // The chain's own reference, taken before scheduling because the runner may finish and release
    // it before this call returns.
    Retain();
    ScheduleRunner();
    return kWebErrorOK;
}

LudexWebRequestAsyncOperation* LudexWebRequestProto::BeginWithOperation(int32_t& result)
{
    // Checked ahead of Begin's own test, so that a second call cannot overwrite the operation of a
    // running request.
    if (m_State.load() != kWebRequestStateModifiable)
    {
        result = kWebErrorAlreadyTransmitted;
        return nullptr;
    }
    LudexWebRequestAsyncOperation* operation = LUDEX_NEW(LudexWebRequestAsyncOperation, kMemWebRequest)(this);
    m_Operation = operation;
    // This reference belongs to m_Operation. Begin drops it on failure; otherwise the main-thread
    // job does so after completion. The release below gives up the remaining one when nothing is
    // returned.
    operation->Retain();
    result = Begin();
    if (result < 2)
        return operation;
    operation->Release();
    return nullptr;
}

// Falls back to the job queue when the back end does not take the job. A caller must not touch the
// request afterwards unless it holds a reference of its own.
void LudexWebRequestProto::ScheduleRunner()
{
    // A request over the back end runs its chain where its transfer runs: no hand-off to a worker
    // and back between the request's jobs and the transfer.
    if (m_RunsOnBackend && GetWebRequestBackend().RunOnBackendThread(&RunJobs, this))
        return;
    GetBackgroundJobQueue()->ScheduleJob(&RunJobs, this);
}

// Takes each job off before running it, because jobs push onto the same stack. After a redirect
// the stack holds Finish, Perform, RedirectMethod and the marker, bottom to top: this run ends at
// the marker and the next starts with RedirectMethod.
void LudexWebRequestProto::RunJobs(void* userData)
{
    LudexWebRequestProto& r = *static_cast<LudexWebRequestProto*>(userData);
    r.m_Mutex.Lock();
    bool suspended = false;
    while (!r.m_JobStack.empty())
    {
        const Job job = r.m_JobStack.back();
        r.m_JobStack.pop_back();
        if (job == nullptr)
        {
            suspended = true;
            break;
        }
        job(r);
    }
    // Unlocked before the release, which may delete the request together with its mutex. A
    // suspended chain keeps its reference for the next runner.
    r.m_Mutex.Unlock();
    if (!suspended)
        r.Release();
}

int32_t LudexWebRequestProto::PerformHop()
{
    if (m_UploadHandler)
        m_UploadHandler->Reset();
    // Worked out before the new record is added, since it judges the previous response. The first
    // hop sends the body; after a 302 it is left out, after a 307 it is sent again.
    const bool sendBody = m_Responses.empty() || !IsRedirectResponse(m_Responses.back()) ||
        m_Responses.back().GetStatusCode() == 307;
    // The hop keeps a pointer to this record, so no other may be added until the transfer has
    // ended; only this method adds any.
    m_Responses.emplace_back();
    WebRequestHop hop{GetUrl(), m_TimeoutMs, m_Method, m_CustomMethod, m_Chunked, &m_RequestHeaders,
        sendBody ? m_UploadHandler : nullptr, m_DownloadHandler, &m_Responses.back(), m_CertificateHandler, this};
    return m_Transport.load()->Perform(hop);
}

// Called with the mutex held; the caller stores the returned code. The redirect is counted before
// "Location" is looked for, so a redirect past the limit reports the limit even when it has no
// location.
int32_t LudexWebRequestProto::ProcessResponse()
{
    StatusHelper& record = m_Responses.back();
    LudexWebRequestTransport* transport = m_Transport.load();
    record.SetStatusCode(transport->GetResponseCode());
    if (!IsRedirectResponse(record))
        return transport->GetFinalError();
    const int32_t counted = m_Redirects.CountRedirect(record.GetStatusCode());
    if (counted > 1)
        return counted;
    if (record.GetHeaders().Find("Location") == nullptr)
        return kWebErrorInvalidRedirect;
    // Pushed in reverse: the marker stops the runner, then RedirectMethod and Perform follow.
    // ResolveRedirect may end before the runner gets to the marker; whichever runner comes first
    // uses it up, and the other continues with the URL already replaced.
    PushJob(&WebRequestJobs::Perform);
    PushJob(&WebRequestJobs::RedirectMethod);
    PushJob(nullptr);
    GetBackgroundJobQueue()->ScheduleJob(&WebRequestJobs::ResolveRedirect, this);
    return kWebErrorOK;
}

// Called when an asynchronous transfer has ended. Taking the mutex makes an early report wait
// until the runner that started the hop has stopped.
void LudexWebRequestProto::TransportDone(int32_t transportError, bool continueHere)
{
    m_Mutex.Lock();
    SetErrorIfNone(transportError);
    // Also true after an Abort during the transfer. The response is then not processed, only its
    // code is kept, and the chain goes on to Finish.
    if (m_Error.load() > 1)
    {
        if (!m_Responses.empty())
            m_Responses.back().SetStatusCode(m_Transport.load()->GetResponseCode());
    }
    else
        SetErrorIfNone(ProcessResponse());
    m_Mutex.Unlock();
    // Unlocked first: the runner would otherwise block on the mutex until this thread returned
    // from waking it. The chain's reference keeps the request alive until the runner has run, and
    // nothing here touches it after.
    if (continueHere)
        RunJobs(this);
    else
        ScheduleRunner();
}

// Takes no request mutex, since a job may hold it for a whole synchronous transfer. An earlier
// failure is kept. The error read at the start tells a repeated abort, which does not notify the
// handler again from here; Finish calls OnAbort too, so a handler must bear more than one call.
void LudexWebRequestProto::Abort()
{
    const int32_t state = m_State.load();
    const int64_t error = m_Error.load();
    if (error < 2)
        SetErrorIfNone(kWebErrorAborted);
    if (state == kWebRequestStateInProgress)
        if (LudexWebRequestTransport* transport = m_Transport.load())
            transport->Abort();
    if ((state == kWebRequestStateModifiable || state == kWebRequestStateInProgress) && error != kWebErrorAborted &&
        m_DownloadHandler)
        m_DownloadHandler->OnAbort();
}

void LudexWebRequestProto::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    if (m_RefCount.fetch_sub(1, std::memory_order_seq_cst) != 1)
        return;
    // A running chain holds a reference, so the request is not in progress here. For one that was
    // never begun, this tells the download handler that nothing will come.
    Abort();
    LUDEX_DELETE(this, kMemWebRequest);
}

// Any end state reports 1, failures included.
float LudexWebRequestProto::GetDownloadProgress()
{
    if (IsDone())
        return 1.0f;
    return m_DownloadHandler ? m_DownloadHandler->GetProgress() : 0.0f;
}

uint64_t LudexWebRequestProto::GetDownloadedBytes()
{
    return m_DownloadHandler ? m_DownloadHandler->GetReceivedBytes() : 0;
}

float LudexWebRequestProto::GetUploadProgress()
{
    if (IsDone())
        return 1.0f;
    return m_UploadHandler ? m_UploadHandler->GetProgress() : 0.0f;
}

uint64_t LudexWebRequestProto::GetUploadedBytes()
{
    return m_UploadHandler ? m_UploadHandler->GetPosition() : 0;
}

int32_t LudexWebRequestProto::SetUrl(const char* url)
{
    if (GetState() != kWebRequestStateModifiable)
        return kWebErrorCannotModifyRequest;
    ReplaceUrl(core::string(url ? url : "", kMemWebRequest));
    return kWebErrorOK;
}

// Has no state check, because redirects change the URL while the chain runs. The URL has its own
// mutex, so GetUrl does not have to wait for a job that holds the request's.
void LudexWebRequestProto::ReplaceUrl(const core::string& url)
{
    Mutex::AutoLock lock(m_UrlMutex);
    m_Url = core::string(url.c_str(), url.size(), kMemWebRequest);
}

core::string LudexWebRequestProto::GetUrl()
{
    Mutex::AutoLock lock(m_UrlMutex);
    return core::string(m_Url.c_str(), m_Url.size(), kMemWebRequest);
}

int32_t LudexWebRequestProto::SetMethod(int32_t method)
{
    if (GetState() != kWebRequestStateModifiable)
        return kWebErrorCannotModifyRequest;
    // Clears the custom text, so that no earlier SetCustomMethod lingers behind a standard method.
    m_Method = method;
    m_CustomMethod.clear();
    return kWebErrorOK;
}

int32_t LudexWebRequestProto::SetCustomMethod(const char* method)
{
    if (GetState() != kWebRequestStateModifiable)
        return kWebErrorCannotModifyRequest;
    m_Method = kWebRequestMethodCustom;
    m_CustomMethod = core::string(method ? method : "", kMemWebRequest);
    return kWebErrorOK;
}

int32_t LudexWebRequestProto::SetRequestHeader(const char* name, const char* value)
{
    if (GetState() != kWebRequestStateModifiable)
        return kWebErrorCannotModifyRequest;
    return m_RequestHeaders.SetValidated(name, value);
}

int32_t LudexWebRequestProto::SetUploadHandler(UploadHandler* handler)
{
    if (GetState() != kWebRequestStateModifiable)
        return kWebErrorCannotModifyRequest;
    // Setting the same handler again must stop here: the release below could drop its last
    // reference before the retain. The other two handler setters keep the same order.
    if (handler == m_UploadHandler)
        return kWebErrorOK;
    if (m_UploadHandler)
        m_UploadHandler->Release();
    m_UploadHandler = handler;
    if (handler)
        handler->Retain();
    return kWebErrorOK;
}

int32_t LudexWebRequestProto::SetDownloadHandler(DownloadHandler* handler)
{
    if (GetState() != kWebRequestStateModifiable)
        return kWebErrorCannotModifyRequest;
    if (handler == m_DownloadHandler)
        return kWebErrorOK;
    if (m_DownloadHandler)
        m_DownloadHandler->Release();
    m_DownloadHandler = handler;
    if (handler)
        handler->Retain();
    return kWebErrorOK;
}

int32_t LudexWebRequestProto::SetCertificateHandler(CertificateHandler* handler)
{
    if (GetState() != kWebRequestStateModifiable)
        return kWebErrorCannotModifyRequest;
    if (handler == m_CertificateHandler)
        return kWebErrorOK;
    if (m_CertificateHandler)
        m_CertificateHandler->Release();
    m_CertificateHandler = handler;
    if (handler)
        handler->Retain();
    return kWebErrorOK;
}

int32_t LudexWebRequestProto::SetChunked(bool chunked)
{
    if (GetState() != kWebRequestStateModifiable)
        return kWebErrorCannotModifyRequest;
    m_Chunked = chunked;
    return kWebErrorOK;
}

int32_t LudexWebRequestProto::SetTimeoutMs(uint64_t timeoutMs)
{
    if (GetState() != kWebRequestStateModifiable)
        return kWebErrorCannotModifyRequest;
    m_TimeoutMs = timeoutMs;
    return kWebErrorOK;
}

int32_t LudexWebRequestProto::SetRedirectLimit(int32_t limit)
{
    if (GetState() != kWebRequestStateModifiable)
        return kWebErrorCannotModifyRequest;
    return m_Redirects.SetLimit(limit);
}

int64_t LudexWebRequestProto::GetResponseCode()
{
    return m_Responses.empty() ? 0 : m_Responses.back().GetStatusCode();
}

// Points into the latest record, so it must not be kept past the next hop, which adds one, or past
// the request's life.
const HeaderHelper* LudexWebRequestProto::GetResponseHeaders() const
{
    return m_Responses.empty() ? nullptr : &m_Responses.back().GetHeaders();
}

template<typename TPlatformTransport>
LudexWebRequestTransport* LudexWebRequestDefaultBase<TPlatformTransport>::CreateTransport()
{
    // Prepare asks only when no transport is set, so the first URL decides and later hops reuse
    // the choice.
    const core::string url = GetUrl();
    if (IsLocalFileUrl(url.c_str()))
        return LUDEX_NEW(TransportVFS, kMemWebRequest)();
    return LUDEX_NEW(TPlatformTransport, kMemWebRequest)();
}

// Must stay the opposite of the local-file test in CreateTransport, or the chain would run on a
// thread other than its transfer's.
template<typename TPlatformTransport>
bool LudexWebRequestDefaultBase<TPlatformTransport>::UsesBackendTransport()
{
    return !IsLocalFileUrl(GetUrl().c_str());
}

// The template's members are defined in this file, so other files can link to them only through
// this instantiation.
template class LudexWebRequestDefaultBase<TransportiPhone>;

LudexWebRequest::LudexWebRequest()
{
    MarkModifiable();
}

LudexWebRequest::~LudexWebRequest()
{
    // Runs before the base class is torn down, so Shutdown, walking the list under its lock, never
    // meets a half-destroyed request.
    LudexWebRequestManager::Get().Unregister(this);
}

// Without an initialized manager the request is still returned, but it is not listed, so Shutdown
// does not abort it.
LudexWebRequest* LudexWebRequest::Create()
{
    LudexWebRequest* request = LUDEX_NEW(LudexWebRequest, kMemWebRequest)();
    LudexWebRequestManager& manager = LudexWebRequestManager::Get();
    constexpr int kNotInitializedLogLine = 87;
    if (manager.IsInitialized())
        manager.Register(request);
    else
        LogFormattedWithMode(kLogModeError, "Modules/LudexWebRequest/Public/LudexWebRequestManager",
            kNotInitializedLogLine, 0, "Cannot create web request without initializing the system");
    return request;
}

LudexWebRequestManager& LudexWebRequestManager::Get()
{
    static LudexWebRequestManager s_Manager;
    return s_Manager;
}

void LudexWebRequestManager::Register(LudexWebRequestProto* request)
{
    Mutex::AutoLock lock(m_RequestsMutex);
    m_Requests.push_back(request);
}

// Fills the gap with the last entry, so order is not kept: removing A from A, B, C leaves C, B. A
// request that was never registered is simply not found.
void LudexWebRequestManager::Unregister(LudexWebRequestProto* request)
{
    Mutex::AutoLock lock(m_RequestsMutex);
    for (size_t i = 0; i < m_Requests.size(); ++i)
    {
        if (m_Requests[i] != request)
            continue;
        m_Requests[i] = m_Requests.back();
        m_Requests.pop_back();
        return;
    }
}

size_t LudexWebRequestManager::GetLiveCount()
{
    Mutex::AutoLock lock(m_RequestsMutex);
    return m_Requests.size();
}

// A second call does nothing. Aborted requests stay listed until their last reference goes.
void LudexWebRequestManager::Shutdown()
{
    if (!m_Initialized)
        return;
    // Under the list's lock: a request whose chain ends on a worker meanwhile unregisters itself
    // (and is freed) only once the walk is over. Abort reports asynchronously, so nothing here
    // takes the lock again.
    {
        Mutex::AutoLock lock(m_RequestsMutex);
        for (LudexWebRequestProto* request : m_Requests)
            if (request->GetState() == kWebRequestStateInProgress)
                request->Abort();
    }
    m_Initialized = false;
}
