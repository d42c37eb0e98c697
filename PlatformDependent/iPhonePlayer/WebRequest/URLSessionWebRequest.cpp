#include "PlatformDependent/iPhonePlayer/WebRequest/URLSessionWebRequest.h"
#include "PlatformDependent/iPhonePlayer/WebRequest/URLSessionHeaderLine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <curl/curl.h>
#include <mutex>
#include <new>
#include <string>
#include <strings.h>
#include <thread>
#include <vector>

#include "Modules/LudexWebRequest/Public/WebRequestBackend.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"

struct WebNativeRequest
{
    IWebRequestEvents* events = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string method;
    std::string url;
    bool wantCertificate = false;
    bool https = false;
    bool inSession = false;
    std::atomic<bool> finished{false};
    bool cancelled = false;
    // Set by release: the transfer's end is no longer reported.
    std::atomic<bool> released{false};
    // Set once the session thread has reported the transfer's end and touches the request no more.
    std::atomic<bool> letGo{false};
    // Commands posted for the request that the session thread has not run yet.
    std::atomic<int32_t> queuedCommands{0};
    bool redirecting = false;
    bool certificateRefused = false;
    bool headersOverflowed = false;
    // The final response's headers went to the transport; trailer lines after the body are dropped.
    bool responseReported = false;
    int64_t estimate = -1;
    // The response's header lines until its block is complete.
    URLSessionHeaderBlock head;
};

namespace
{
    // Lets a releasing thread wait until the session thread has let the request go.
    struct URLSessionReleaseTicket
    {
        std::mutex mutex;
        std::condition_variable released;
        bool done = false;
    };

    // How long the session thread polls for the next command after its last transfer or command.
    constexpr std::chrono::microseconds kCommandPoll{200};

    enum class SessionCommand
    {
        kStart,
        kCancel,
        kRelease,
        // A job of the engine's, run on the session thread (no request).
        kRun,
    };

    class URLSession
    {
    public:
        // Never torn down: its thread may still be winding a transfer down while the process exits,
        // and the TLS state it keeps stays reachable.
        static URLSession& Get()
        {
            alignas(URLSession) static unsigned char s_Storage[sizeof(URLSession)];
            static URLSession* s_Session = new (s_Storage) URLSession();
            return *s_Session;
        }

        void EnsureStarted()
        {
            std::call_once(m_StartOnce, [this] {
                curl_global_init(CURL_GLOBAL_DEFAULT);
                m_Multi = curl_multi_init();
                // Idle connections kept for reuse: enough for many requests in flight at once, each
                // of which would otherwise open a connection anew in the next wave.
                curl_multi_setopt(m_Multi, CURLMOPT_MAXCONNECTS, long(kMaxIdleConnections));
                m_Thread = std::thread([this] { Run(); });
            });
        }

        void Post(SessionCommand command, WebNativeRequest* request, URLSessionReleaseTicket* ticket = nullptr)
        {
            request->queuedCommands.fetch_add(1);
            Queue(SessionCommandEntry{command, request, ticket, nullptr, nullptr});
        }

        void PostJob(void (*job)(void*), void* userData)
        {
            EnsureStarted();
            Queue(SessionCommandEntry{SessionCommand::kRun, nullptr, nullptr, job, userData});
        }

        // Returns once the session thread has run every command posted before the call (a release
        // posted from its own callbacks frees its request there); at once when it never started.
        void Drain()
        {
            if (!m_Thread.joinable() || OnSessionThread())
                return;
            struct Barrier
            {
                std::mutex mutex;
                std::condition_variable reached;
                bool done = false;
            } barrier;
            Queue(SessionCommandEntry{SessionCommand::kRun, nullptr, nullptr,
                [](void* userData) {
                    Barrier& b = *static_cast<Barrier*>(userData);
                    std::lock_guard<std::mutex> lock(b.mutex);
                    b.done = true;
                    b.reached.notify_one();
                },
                &barrier});
            std::unique_lock<std::mutex> lock(barrier.mutex);
            barrier.reached.wait(lock, [&barrier] { return barrier.done; });
        }

        // Transfers reuse ended ones' handles (reset to defaults), which keeps their buffers.
        CURL* TakeHandle()
        {
            {
                std::lock_guard<std::mutex> lock(m_PoolMutex);
                if (!m_FreeHandles.empty())
                {
                    CURL* easy = m_FreeHandles.back();
                    m_FreeHandles.pop_back();
                    return easy;
                }
            }
            return curl_easy_init();
        }

        void GiveBackHandle(CURL* easy)
        {
            curl_easy_reset(easy);
            std::lock_guard<std::mutex> lock(m_PoolMutex);
            if (m_FreeHandles.size() < kMaxFreeHandles)
                m_FreeHandles.push_back(easy);
            else
                curl_easy_cleanup(easy);
        }

        bool OnSessionThread() const { return std::this_thread::get_id() == m_Thread.get_id(); }

        // Session thread only: whether the session is done with an ended request (its end reported,
        // or being reported: the report then touches it no more).
        bool LetGoOnSessionThread(WebNativeRequest* request)
        {
            if (request == m_Reporting)
            {
                m_Reporting = nullptr;
                return true;
            }
            return request->finished.load() && request->letGo.load();
        }

        std::string caBundle;
        unsigned long maxHeaderBytes = 256 * 1024;

    private:
        struct SessionCommandEntry
        {
            SessionCommand command;
            WebNativeRequest* request;
            URLSessionReleaseTicket* ticket;
            void (*job)(void*);
            void* userData;
        };

        void Queue(const SessionCommandEntry& entry)
        {
            {
                std::lock_guard<std::mutex> lock(m_CommandMutex);
                m_Commands.push_back(entry);
                m_CommandCount.fetch_add(1, std::memory_order_seq_cst);
            }
            // A polling session thread sees the command by itself; one that has stopped polling
            // has cleared the flag before its last look at the queue. The session thread itself
            // runs its commands before it sleeps.
            if (!m_Polling.load(std::memory_order_seq_cst) && !OnSessionThread())
                curl_multi_wakeup(m_Multi);
        }
        void Run();
        bool RunCommands();
        bool PollForCommands(std::chrono::steady_clock::time_point until);
        void FinishTransfer(WebNativeRequest* request, CURLcode result);

        CURLM* m_Multi = nullptr;
        std::thread m_Thread;
        std::once_flag m_StartOnce;
        std::mutex m_CommandMutex;
        std::vector<SessionCommandEntry> m_Commands;
        std::vector<SessionCommandEntry> m_RunningCommands;
        // The request whose end is being reported (session thread only); cleared when it is freed
        // during the report.
        WebNativeRequest* m_Reporting = nullptr;
        std::atomic<int32_t> m_CommandCount{0};
        // Set while the session thread polls for commands instead of sleeping.
        std::atomic<bool> m_Polling{false};
        static constexpr size_t kMaxFreeHandles = 64;
        static constexpr size_t kMaxIdleConnections = 256;
        std::mutex m_PoolMutex;
        std::vector<CURL*> m_FreeHandles;
    };

    // Runs `call` unless the request was released. Release itself completes on the session thread
    // between callbacks, so none is under way or follows once it has returned.
    template<typename TCall>
    void URLSessionReport(WebNativeRequest* request, TCall call)
    {
        if (!request->released.load())
            call();
    }

    bool URLSessionIsRedirect(const URLSessionHeaderBlock& head)
    {
        const int32_t s = head.status;
        if (s < 300 || s > 308 || s == 304 || s == 306)
            return false;
        for (const URLSessionHeaderBlock::Header& header : head.headers)
            if (strcasecmp(header.name.c_str(), "Location") == 0)
                return true;
        return false;
    }

    // Reports status, headers and response once the header block of a final response is complete.
    bool URLSessionHeadersDone(WebNativeRequest* request)
    {
        curl_off_t length = -1;
        curl_easy_getinfo(request->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length > request->estimate)
            request->estimate = length;
        URLSessionHeaderBlock& head = request->head;
        const bool redirect = URLSessionIsRedirect(head);
        URLSessionReport(request, [&] {
            request->events->OnStatusCode(head.status);
            for (const URLSessionHeaderBlock::Header& header : head.headers)
                request->events->OnResponseHeader(header.name.c_str(), header.value.c_str());
            request->events->OnResponse(request->estimate);
        });
        head.headers.clear();
        request->responseReported = true;
        if (!redirect)
            return true;
        request->redirecting = true;
        return false;
    }

    size_t URLSessionOnHeaderLine(char* data, size_t size, size_t count, void* userData)
    {
        WebNativeRequest* request = static_cast<WebNativeRequest*>(userData);
        const size_t length = size * count;
        if (request->responseReported)
            return length;
        switch (ReadURLSessionHeaderLine(request->head, data, length, URLSession::Get().maxHeaderBytes))
        {
            case URLSessionHeaderLineResult::kRead: return length;
            case URLSessionHeaderLineResult::kComplete: return URLSessionHeadersDone(request) ? length : 0;
            case URLSessionHeaderLineResult::kTooLarge: break;
        }
        request->headersOverflowed = true;
        return 0;
    }

    size_t URLSessionOnBody(char* data, size_t size, size_t count, void* userData)
    {
        WebNativeRequest* request = static_cast<WebNativeRequest*>(userData);
        const size_t length = size * count;
        URLSessionReport(request, [&] { request->events->OnReceivedData(data, uint32_t(length), request->estimate); });
        return length;
    }

    size_t URLSessionReadBody(char* buffer, size_t size, size_t count, void* userData)
    {
        WebNativeRequest* request = static_cast<WebNativeRequest*>(userData);
        size_t written = 0;
        URLSessionReport(request, [&] {
            uint32_t chunk = uint32_t(std::min<size_t>(size * count, 1024));
            const void* bytes = request->events->GetBodyChunk(chunk);
            if (bytes == nullptr || chunk == 0)
                return;
            std::memcpy(buffer, bytes, chunk);
            written = chunk;
            request->events->OnBodyWritten(chunk);
        });
        return written;
    }

    // libcurl sends a body again when a kept connection turned out closed or a redirect keeps it; it
    // only ever asks for the start.
    int URLSessionSeekBody(void* userData, curl_off_t offset, int origin)
    {
        WebNativeRequest* request = static_cast<WebNativeRequest*>(userData);
        bool rewound = false;
        if (offset == 0 && origin == SEEK_SET)
            URLSessionReport(request, [&] { rewound = request->events->RewindBody(); });
        return rewound ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_CANTSEEK;
    }

    // The base64 body of a PEM certificate, decoded.
    std::vector<uint8_t> URLSessionPemToDer(const char* pem)
    {
        std::vector<uint8_t> der;
        const char* begin = std::strstr(pem, "-----BEGIN CERTIFICATE-----");
        if (begin == nullptr)
            return der;
        uint32_t bits = 0;
        int count = 0;
        for (const char* p = begin + 27; *p != '\0' && *p != '-'; ++p)
        {
            const char c = *p;
            int value = -1;
            if (c >= 'A' && c <= 'Z')
                value = c - 'A';
            else if (c >= 'a' && c <= 'z')
                value = c - 'a' + 26;
            else if (c >= '0' && c <= '9')
                value = c - '0' + 52;
            else if (c == '+')
                value = 62;
            else if (c == '/')
                value = 63;
            if (value < 0)
                continue;
            bits = (bits << 6) | uint32_t(value);
            count += 6;
            if (count >= 8)
            {
                count -= 8;
                der.push_back(uint8_t(bits >> count));
            }
        }
        return der;
    }

    // Hands the server's chain to the engine once the TLS session is up, before the request is sent.
    int URLSessionCheckCertificate(void* userData, char*, char*, int, int)
    {
        WebNativeRequest* request = static_cast<WebNativeRequest*>(userData);
        if (!request->https || !request->wantCertificate)
            return CURL_PREREQFUNC_OK;
        curl_certinfo* info = nullptr;
        curl_easy_getinfo(request->easy, CURLINFO_CERTINFO, &info);
        std::vector<std::vector<uint8_t>> chain;
        for (int i = 0; info != nullptr && i < info->num_of_certs; ++i)
            for (curl_slist* field = info->certinfo[i]; field != nullptr; field = field->next)
                if (std::strncmp(field->data, "Cert:", 5) == 0)
                    chain.push_back(URLSessionPemToDer(field->data + 5));
        int32_t accepted = 0;
        if (!chain.empty())
        {
            std::vector<const uint8_t*> pointers;
            std::vector<size_t> lengths;
            for (const auto& der : chain)
            {
                pointers.push_back(der.data());
                lengths.push_back(der.size());
            }
            URLSessionReport(request, [&] {
                accepted = request->events->ValidateCertificate(pointers.data(), lengths.data(), chain.size());
            });
        }
        if (accepted != 0)
            return CURL_PREREQFUNC_OK;
        request->certificateRefused = true;
        return CURL_PREREQFUNC_ABORT;
    }
}

namespace
{
    int32_t URLSessionPlatformError(const WebNativeRequest& request, CURLcode result)
    {
        if (request.certificateRefused)
            return kWebPlatformCertificateUntrusted;
        if (request.headersOverflowed)
            return kWebPlatformBadServerResponse;
        switch (result)
        {
            case CURLE_OPERATION_TIMEDOUT: return kWebPlatformTimedOut;
            case CURLE_URL_MALFORMAT:
            case CURLE_UNSUPPORTED_PROTOCOL: return kWebPlatformBadUrl;
            case CURLE_COULDNT_RESOLVE_HOST: return kWebPlatformCannotFindHost;
            case CURLE_COULDNT_RESOLVE_PROXY: return 306;
            case CURLE_COULDNT_CONNECT: return kWebPlatformCannotConnect;
            case CURLE_PARTIAL_FILE:
            case CURLE_RECV_ERROR:
            case CURLE_SEND_ERROR:
            case CURLE_GOT_NOTHING: return kWebPlatformConnectionLost;
            case CURLE_TOO_MANY_REDIRECTS: return kWebPlatformTooManyRedirects;
            case CURLE_BAD_CONTENT_ENCODING: return kWebPlatformCannotDecodeContent;
            case CURLE_PEER_FAILED_VERIFICATION:
            case CURLE_SSL_CACERT_BADFILE: return kWebPlatformCertificateUntrusted;
            case CURLE_SSL_CONNECT_ERROR: return kWebPlatformSecureConnectionFailed;
            case CURLE_WEIRD_SERVER_REPLY:
            case CURLE_OUT_OF_MEMORY: return kWebPlatformBadServerResponse;
            default: return -1;
        }
    }

    void URLSessionConfigureBody(WebNativeRequest* request, uint64_t bodyLength)
    {
        CURL* easy = request->easy;
        bool chunked = false;
        for (curl_slist* h = request->headers; h != nullptr; h = h->next)
            chunked = chunked || strncasecmp(h->data, "Transfer-Encoding: chunked", 26) == 0;
        if (request->method == "HEAD")
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        else if (bodyLength > 0 || chunked)
        {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, chunked ? curl_off_t(-1) : curl_off_t(bodyLength));
            curl_easy_setopt(easy, CURLOPT_READFUNCTION, &URLSessionReadBody);
            curl_easy_setopt(easy, CURLOPT_READDATA, request);
            curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &URLSessionSeekBody);
            curl_easy_setopt(easy, CURLOPT_SEEKDATA, request);
        }
        else if (request->method == "POST")
        {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(0));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
        }
        if (request->method != "GET" && request->method != "HEAD" && request->method != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request->method.c_str());
        else if (request->method == "GET" && bodyLength > 0)
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "GET");
    }

    WebNativeRequest* URLSessionCreate(IWebRequestEvents& events, const char* method,
        const WebRequestHeaderPair* headers, size_t headerCount, const char* url)
    {
        URLSession::Get().EnsureStarted();
        WebNativeRequest* request = LUDEX_NEW(WebNativeRequest, kMemWebRequest)();
        request->events = &events;
        request->method = method;
        request->url = url;
        request->https = strncasecmp(url, "https://", 8) == 0;
        bool hasContentType = false;
        std::string line;
        for (size_t i = 0; i < headerCount; ++i)
        {
            line.assign(headers[i].name);
            hasContentType = hasContentType || strcasecmp(headers[i].name, "Content-Type") == 0;
            // An empty value needs the ';' form to be sent at all.
            if (headers[i].value[0] == '\0')
                line += ';';
            else
                line.append(": ").append(headers[i].value);
            request->headers = curl_slist_append(request->headers, line.c_str());
        }
        // The session adds no headers of its own beyond Host and Accept.
        request->headers = curl_slist_append(request->headers, "Expect:");
        if (!hasContentType)
            request->headers = curl_slist_append(request->headers, "Content-Type:");
        return request;
    }

    void URLSessionStart(WebNativeRequest* request, uint64_t bodyLength, uint64_t timeoutMs, bool wantCertificate)
    {
        URLSession& session = URLSession::Get();
        request->wantCertificate = wantCertificate;
        CURL* easy = session.TakeHandle();
        request->easy = easy;
        curl_easy_setopt(easy, CURLOPT_URL, request->url.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request->headers);
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &URLSessionOnHeaderLine);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, request);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &URLSessionOnBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, request);
        curl_easy_setopt(easy, CURLOPT_PRIVATE, request);
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, nullptr);
        if (timeoutMs != UINT64_MAX)
            curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(std::min<uint64_t>(timeoutMs, uint64_t(LONG_MAX))));
        if (!session.caBundle.empty())
            curl_easy_setopt(easy, CURLOPT_CAINFO, session.caBundle.c_str());
        if (wantCertificate && request->https)
        {
            // The engine's certificate handler judges the server: its answer replaces the system's.
            curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
            curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
            curl_easy_setopt(easy, CURLOPT_CERTINFO, 1L);
            curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
            curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
            curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &URLSessionCheckCertificate);
            curl_easy_setopt(easy, CURLOPT_PREREQDATA, request);
        }
        URLSessionConfigureBody(request, bodyLength);
        session.Post(SessionCommand::kStart, request);
    }

    void URLSessionCancel(WebNativeRequest* request)
    {
        // An ended transfer has nothing left to cancel.
        if (!request->finished.load())
            URLSession::Get().Post(SessionCommand::kCancel, request);
    }

    void URLSessionFree(WebNativeRequest* request)
    {
        if (request->easy != nullptr)
            curl_easy_cleanup(request->easy);
        curl_slist_free_all(request->headers);
        LUDEX_DELETE(request, kMemWebRequest);
    }

    void URLSessionRelease(WebNativeRequest* request)
    {
        // The session thread frees the request between callbacks; the caller waits for that. A hop's
        // end is reported once, so the session thread is never waiting on the caller's request then.
        URLSession& session = URLSession::Get();
        request->released.store(true);
        // On the session thread (the request's chain runs there): an ended transfer with no command
        // left for it, or the one whose end is being reported, is freed at once, before the chain
        // reports the request's end; any other is freed by the next round of commands.
        if (session.OnSessionThread())
        {
            if (request->queuedCommands.load() == 0 && session.LetGoOnSessionThread(request))
                URLSessionFree(request);
            else
                session.Post(SessionCommand::kRelease, request);
            return;
        }
        // An ended transfer with no command left for it is freed here, without a round trip, once
        // the session thread has finished reporting its end (a few instructions away).
        if (request->finished.load() && request->queuedCommands.load() == 0)
        {
            while (!request->letGo.load())
                std::this_thread::yield();
            URLSessionFree(request);
            return;
        }
        URLSessionReleaseTicket ticket;
        session.Post(SessionCommand::kRelease, request, &ticket);
        std::unique_lock<std::mutex> lock(ticket.mutex);
        ticket.released.wait(lock, [&ticket] { return ticket.done; });
    }

    class URLSessionBackend : public IWebRequestBackend
    {
    public:
        URLSessionBackend() { SetWebRequestBackend(this); }
        WebNativeRequest* CreateNativeRequest(IWebRequestEvents& events, const char* method,
            const WebRequestHeaderPair* headers, size_t headerCount, const char* url) override
        {
            return URLSessionCreate(events, method, headers, headerCount, url);
        }
        void StartNativeRequest(WebNativeRequest* request, uint64_t bodyLength, uint64_t timeoutMs,
            bool wantCertificate) override
        {
            URLSessionStart(request, bodyLength, timeoutMs, wantCertificate);
        }
        void CancelNativeRequest(WebNativeRequest* request) override { URLSessionCancel(request); }
        void ReleaseNativeRequest(WebNativeRequest* request) override { URLSessionRelease(request); }
        bool RunOnBackendThread(void (*job)(void*), void* userData) override
        {
            URLSession::Get().PostJob(job, userData);
            return true;
        }
    } s_URLSessionBackend;

    // Before the engine frees its memory at shutdown, the session thread has freed what it was
    // handed.
    void URLSessionStartUp(void*) {}
    void URLSessionShutDown(void*)
    {
        URLSession::Get().Drain();
    }
    RegisterRuntimeInitializeAndCleanup s_URLSessionDrain(&URLSessionStartUp, &URLSessionShutDown);
}

void URLSession::FinishTransfer(WebNativeRequest* request, CURLcode result)
{
    if (request->finished.load())
        return;
    request->finished.store(true);
    if (result != CURLE_OK)
    {
        char* u = nullptr;
        curl_easy_getinfo(request->easy, CURLINFO_EFFECTIVE_URL, &u);
    }
    if (request->inSession)
    {
        curl_multi_remove_handle(m_Multi, request->easy);
        request->inSession = false;
    }
    // The handle goes back to the pool now; its connection stays in the session's cache.
    GiveBackHandle(request->easy);
    request->easy = nullptr;
    // A redirected transfer ends silently: the transport has seen the redirect response.
    if (request->redirecting)
    {
        request->letGo.store(true);
        return;
    }
    m_Reporting = request;
    URLSessionReport(request, [&] {
        if (result != CURLE_OK)
            request->events->OnError(result == CURLE_ABORTED_BY_CALLBACK && !request->certificateRefused
                    ? kWebPlatformCancelled
                    : URLSessionPlatformError(*request, result));
        request->events->OnComplete();
    });
    // Released (and freed) by the chain the report ran: nothing of it is left to touch.
    if (m_Reporting == nullptr)
        return;
    m_Reporting = nullptr;
    request->letGo.store(true);
}

bool URLSession::RunCommands()
{
    // The two lists trade places, so that neither gives up its memory.
    std::vector<SessionCommandEntry>& commands = m_RunningCommands;
    commands.clear();
    {
        std::lock_guard<std::mutex> lock(m_CommandMutex);
        commands.swap(m_Commands);
        m_CommandCount.store(0, std::memory_order_seq_cst);
    }
    for (const SessionCommandEntry& entry : commands)
    {
        WebNativeRequest* request = entry.request;
        switch (entry.command)
        {
            case SessionCommand::kStart:
                if (request->cancelled)
                    FinishTransfer(request, CURLE_ABORTED_BY_CALLBACK);
                else
                {
                    curl_multi_add_handle(m_Multi, request->easy);
                    request->inSession = true;
                }
                // The last touch: a releasing thread may free the request from here on.
                request->queuedCommands.fetch_sub(1);
                break;
            case SessionCommand::kCancel:
                // Before its start the transfer ends as soon as it would begin.
                request->cancelled = true;
                if (request->inSession)
                    FinishTransfer(request, CURLE_ABORTED_BY_CALLBACK);
                request->queuedCommands.fetch_sub(1);
                break;
            case SessionCommand::kRun: entry.job(entry.userData); break;
            case SessionCommand::kRelease:
                if (request->inSession)
                    curl_multi_remove_handle(m_Multi, request->easy);
                URLSessionFree(request);
                if (URLSessionReleaseTicket* ticket = entry.ticket)
                {
                    std::lock_guard<std::mutex> lock(ticket->mutex);
                    ticket->done = true;
                    ticket->released.notify_one();
                }
                break;
        }
    }
    return !commands.empty();
}

bool URLSession::PollForCommands(std::chrono::steady_clock::time_point until)
{
    m_Polling.store(true, std::memory_order_seq_cst);
    bool found = false;
    while (!found && std::chrono::steady_clock::now() < until)
    {
        for (int i = 0; i < 32 && !found; ++i)
        {
            found = m_CommandCount.load(std::memory_order_seq_cst) > 0;
            Thread::YieldProcessor();
        }
    }
    m_Polling.store(false, std::memory_order_seq_cst);
    return found || m_CommandCount.load(std::memory_order_seq_cst) > 0;
}

void URLSession::Run()
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastActive{};
    for (;;)
    {
        // Commands run until none is left: a job posts its transfer's start.
        bool active = false;
        while (RunCommands())
            active = true;
        int running = 0;
        curl_multi_perform(m_Multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(m_Multi, &left))
        {
            if (message->msg != CURLMSG_DONE)
                continue;
            WebNativeRequest* request = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &request);
            FinishTransfer(request, message->data.result);
            active = true;
        }
        if (active)
            lastActive = Clock::now();
        // With no transfer left, the next request of a sequence usually follows within
        // microseconds: poll for it a short while instead of sleeping at once. An idle session
        // sleeps.
        if (running == 0 && PollForCommands(lastActive + kCommandPoll))
            continue;
        // Commands this thread posted from its own callbacks run before it sleeps.
        if (m_CommandCount.load(std::memory_order_seq_cst) > 0)
            continue;
        curl_multi_poll(m_Multi, nullptr, 0, 1000, nullptr);
    }
}

void SetURLSessionCABundle(const char* path)
{
    URLSession::Get().caBundle = path ? path : "";
}
void SetURLSessionMaxHeaderBytes(unsigned long bytes)
{
    URLSession::Get().maxHeaderBytes = bytes;
}
