// Web requests against the loopback HTTP server: methods and bodies, redirects, HTTP errors, time-outs,
// aborts, local files, HTTPS with the test CA and a certificate handler, and servers that misbehave.
// Completion is checked to arrive once, on the thread that pumps the main-thread jobs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <netinet/in.h>
#include <pthread.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Modules/LudexWebRequest/LudexWebRequest.h"
#include "Modules/LudexWebRequest/WebRequestTransports.h"
#include "PlatformDependent/iPhonePlayer/WebRequest/URLSessionWebRequest.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "Testing/LoopbackHttpServer.h"

namespace
{
    // Shared between Run and the completion hook through a plain pointer. It must be constructed
    // on the thread that pumps the jobs, because mainThread is captured at construction.
    struct WebLoopbackCompletion
    {
        int count = 0;
        bool onMainThread = true;
        pthread_t mainThread = pthread_self();
    };

    void WebLoopbackOnComplete(AsyncOperation&, void* userData)
    {
        WebLoopbackCompletion& completion = *static_cast<WebLoopbackCompletion*>(userData);
        ++completion.count;
        // Once false it stays false, so a single report on a wrong thread is not hidden by a later
        // one on the right thread.
        completion.onMainThread = completion.onMainThread && pthread_equal(pthread_self(), completion.mainThread);
    }

    // One finished request: what the tests look at.
    struct WebLoopbackResult
    {
        // Filled by BeginWithOperation; it tells why a request was refused, while error below is
        // read from the request after the run.
        int32_t beginResult = 0;
        int32_t state = 0;
        int64_t error = 0;
        int64_t status = 0;
        std::string body;
        int completions = 0;
        bool onMainThread = false;
        double seconds = 0;
        size_t responses = 0;
        size_t capacity = 0;
    };

    // Provides the background job queue, the virtual file system and the module to each test. The
    // queue and the file system are global and may exist already, so the two flags record which
    // ones this fixture created, and only those are destroyed again.
    class WebRequestLoopbackConcurrent : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (GetBackgroundJobQueue() == nullptr)
            {
                CreateBackgroundJobQueue();
                m_OwnQueue = true;
            }
            m_OwnFileSystem = GetVirtualFileSystem() == nullptr;
            if (m_OwnFileSystem)
                CreateVirtualFileSystem();
            WebRequestModuleInitialize();
            // Makes the test CA a trusted root; without it the "leaf" certificate in the HTTPS
            // test would have no trusted issuer.
            SetURLSessionCABundle(LoopbackHttpServer::TestCertificatePath("ca.pem").c_str());
        }

        void TearDown() override
        {
            // The module goes first, while the queue and the file system still exist, because its
            // clean-up aborts requests that are still running.
            WebRequestModuleCleanup();
            if (m_OwnFileSystem)
                DestroyVirtualFileSystem();
            if (m_OwnQueue)
            {
                GetBackgroundJobQueue()->GetJobQueue()->Shutdown(JobQueue::kQuitWhenEmpty);
                // Jobs that finished during the shutdown may have left work for the main thread;
                // it is run here, before the queue is gone.
                GetBackgroundJobQueue()->ExecuteMainThreadJobs();
                DestroyBackgroundJobQueue();
            }
        }

        // Sends the request (taking it over), pumps main-thread jobs until it completes or the time is up.
        static WebLoopbackResult Run(LudexWebRequest* request, DownloadHandlerBuffer* download = nullptr,
            double limitSeconds = 10.0, const std::function<void()>& whileRunning = {})
        {
            WebLoopbackResult result;
            WebLoopbackCompletion completion;
            const auto start = std::chrono::steady_clock::now();
            // Returns null when the request is refused, for example after an earlier Abort. Then
            // nothing is pumped, completions stays 0 and beginResult holds the reason.
            LudexWebRequestAsyncOperation* operation = request->BeginWithOperation(result.beginResult);
            if (operation)
            {
                // The hook can be set after the start because completion is delivered by
                // ExecuteMainThreadJobs, which this thread first calls in the loop below.
                operation->SetCompletionHookWithUserData(&WebLoopbackOnComplete, &completion);
                while (completion.count == 0 &&
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < limitSeconds)
                {
                    GetBackgroundJobQueue()->ExecuteMainThreadJobs();
                    // Runs after each pump on this same thread, including the pass in which
                    // completion arrived, so a callback must cope with a request that has already
                    // ended.
                    if (whileRunning)
                        whileRunning();
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                // A second report would arrive now.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                GetBackgroundJobQueue()->ExecuteMainThreadJobs();
            }
            // Includes the extra 20 ms wait, so the time limits in the tests have to be far wider
            // than that.
            result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            result.state = request->GetState();
            result.error = request->GetError();
            result.status = request->GetResponseCode();
            result.responses = request->GetResponseCount();
            result.completions = completion.count;
            result.onMainThread = completion.onMainThread;
            if (download)
            {
                // The bytes are copied out before Release, since that may be the handler's last
                // reference.
                result.body.assign(reinterpret_cast<const char*>(download->GetData()), download->GetDataSize());
                result.capacity = download->GetCapacity();
                download->Release();
            }
            if (operation)
                operation->Release();
            // Gives up the creator's reference. A test that uses the request after Run, or from
            // whileRunning, has to call Retain first.
            request->Release();
            return result;
        }

        // Sends a GET to the URL with a fresh buffer handler.
        static WebLoopbackResult RunWith(const std::string& url, DownloadHandlerBuffer*& download)
        {
            // The handler's creator reference goes to Run, which releases it. Callers should look
            // at the returned result and not read through the pointer left in download.
            LudexWebRequest* request = Make(url, &download);
            return Run(request, download);
        }

        // The returned request carries one reference, which Run or the caller must release. With a
        // non-null download the caller also gets a reference to the handler, separate from the one
        // the request holds.
        static LudexWebRequest* Make(const std::string& url, DownloadHandlerBuffer** download = nullptr)
        {
            LudexWebRequest* request = LudexWebRequest::Create();
            request->SetUrl(url.c_str());
            if (download)
            {
                *download = DownloadHandlerBuffer::Create();
                request->SetDownloadHandler(*download);
            }
            return request;
        }

        static void AttachBody(LudexWebRequest& request, const std::string& body)
        {
            UploadHandlerRaw* upload = UploadHandlerRaw::Create(body.data(), body.size());
            request.SetUploadHandler(upload);
            // Drops the creator's reference at once; from here on the request alone keeps the
            // upload handler alive.
            upload->Release();
        }

        bool m_OwnQueue = false;
        bool m_OwnFileSystem = false;
    };

    // Repeats the letters a to w: index 22 gives 'w' and index 23 gives 'a' again. Lost, repeated
    // or shifted bytes therefore change the text, unless the shift is a multiple of 23.
    std::string WebLoopbackPattern(size_t size)
    {
        std::string text(size, '\0');
        for (size_t i = 0; i < size; ++i)
            text[i] = char('a' + i % 23);
        return text;
    }
}

TEST_F(WebRequestLoopbackConcurrent, EveryMethodReachesTheServerWithItsBody)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.IsRunning());
    LoopbackHttpRoute echo;
    echo.body = "answer";
    server.SetRoute("/m", echo);
    // A non-null custom name goes through SetCustomMethod, otherwise method goes through
    // SetMethod. The body is both what is sent and what the server must have seen.
    struct Case
    {
        int32_t method;
        const char* custom;
        const char* expected;
        std::string body;
    };
    const std::vector<Case> cases = {{kWebRequestMethodGet, nullptr, "GET", ""},
        {kWebRequestMethodPost, nullptr, "POST", WebLoopbackPattern(3000)},
        {kWebRequestMethodPut, nullptr, "PUT", "put"}, {kWebRequestMethodHead, nullptr, "HEAD", ""},
        {kWebRequestMethodCustom, "DELETE", "DELETE", ""}, {kWebRequestMethodCustom, "PATCH", "PATCH", "patch body"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        DownloadHandlerBuffer* download = nullptr;
        LudexWebRequest* request = Make(server.Url("/m"), &download);
        if (c.custom)
            request->SetCustomMethod(c.custom);
        else
            request->SetMethod(c.method);
        if (!c.body.empty())
            AttachBody(*request, c.body);
        // The server is shared by all cases, so each one counts from here instead of from zero.
        const size_t before = server.GetRequestCount();
        const WebLoopbackResult result = Run(request, download);
        EXPECT_EQ(kWebRequestStateDone, result.state);
        EXPECT_EQ(0, result.error);
        EXPECT_EQ(200, result.status);
        EXPECT_EQ(1, result.completions);
        EXPECT_TRUE(result.onMainThread);
        // The route offers "answer" to HEAD as well, but a HEAD response carries no body.
        EXPECT_EQ(c.method == kWebRequestMethodHead ? "" : "answer", result.body);
        ASSERT_EQ(before + 1, server.GetRequestCount());
        const LoopbackHttpRequest seen = server.GetRequests().back();
        EXPECT_EQ(c.expected, seen.method);
        EXPECT_EQ(c.body, seen.body);
        ASSERT_NE(nullptr, seen.Header("Content-Length"));
        // Holds without an upload handler too: a GET is expected to send "Content-Length: 0".
        EXPECT_EQ(std::to_string(c.body.size()), *seen.Header("Content-Length"));
        ASSERT_NE(nullptr, seen.Header("X-Ludex-Version"));
        if (!c.body.empty())
        {
            // The type used when the test sets no header of its own; the chunked test shows that
            // an explicit one replaces it.
            EXPECT_EQ("application/octet-stream", *seen.Header("Content-Type"));
        }
    }
}

TEST_F(WebRequestLoopbackConcurrent, AChunkedPostSendsTheBodyInChunks)
{
    LoopbackHttpServer server;
    server.SetRoute("/upload", LoopbackHttpRoute{});
    LudexWebRequest* request = Make(server.Url("/upload"));
    request->SetMethod(kWebRequestMethodPost);
    request->SetChunked(true);
    request->SetRequestHeader("Content-Type", "text/plain");
    // The server's view of the body is compared after the chunks are joined, so chunk sizes do not
    // matter to this test.
    const std::string body = WebLoopbackPattern(10000);
    AttachBody(*request, body);
    const WebLoopbackResult result = Run(request);
    EXPECT_EQ(kWebRequestStateDone, result.state);
    ASSERT_EQ(1u, server.GetRequestCount());
    const LoopbackHttpRequest seen = server.GetRequests()[0];
    EXPECT_EQ(body, seen.body);
    ASSERT_NE(nullptr, seen.Header("Transfer-Encoding"));
    EXPECT_EQ("chunked", *seen.Header("Transfer-Encoding"));
    // A chunked body marks its own end, and HTTP does not allow a Content-Length next to
    // Transfer-Encoding.
    EXPECT_EQ(nullptr, seen.Header("Content-Length"));
    EXPECT_EQ("text/plain", *seen.Header("Content-Type"));
}

TEST_F(WebRequestLoopbackConcurrent, ThirtyTwoRedirectsAreFollowedAndOneMoreFails)
{
    LoopbackHttpServer server;
    // /hop/N answers 302 to /hop/N-1, relative and absolute in turn; /hop/0 is the end.
    server.SetHandler("/hop/", [&server](const LoopbackHttpRequest& seen) {
        // Skips the five characters of "/hop/", so "/hop/32" gives 32.
        const int n = std::stoi(seen.path.substr(5));
        LoopbackHttpRoute route;
        if (n == 0)
        {
            route.body = "end";
            return route;
        }
        route.status = 302;
        const std::string next = "/hop/" + std::to_string(n - 1);
        // An odd n answers with a path and an even n with a full URL. From /hop/32 the client gets
        // an absolute URL for /hop/31, and from there the path /hop/30.
        route.headers.push_back({"Location", n % 2 ? next : server.Url(next)});
        return route;
    });
    DownloadHandlerBuffer* download = nullptr;
    WebLoopbackResult result = RunWith(server.Url("/hop/32"), download);
    EXPECT_EQ(kWebRequestStateDone, result.state);
    EXPECT_EQ(0, result.error);
    EXPECT_EQ(200, result.status);
    EXPECT_EQ("end", result.body);
    // Counts the 32 redirect responses and the final 200, which matches the number of requests the
    // server saw.
    EXPECT_EQ(33u, result.responses);
    EXPECT_EQ(1, result.completions);
    EXPECT_EQ(33u, server.GetRequestCount());

    // After 32 followed redirects the request stands at /hop/1. Its 302 would be the 33rd
    // redirect, so it is not followed, and 302 remains as the reported status.
    result = RunWith(server.Url("/hop/33"), download);
    EXPECT_EQ(kWebRequestStateNetworkError, result.state);
    EXPECT_EQ(kWebErrorRedirectLimitExceeded, result.error);
    EXPECT_STREQ("Redirect limit exceeded", GetWebErrorString(result.error));
    EXPECT_EQ(302, result.status);
    EXPECT_EQ(1, result.completions);
}

TEST_F(WebRequestLoopbackConcurrent, RedirectsChangeOrKeepTheMethodAndBody)
{
    LoopbackHttpServer server;
    for (const char* status : {"302", "303", "307", "308"})
    {
        LoopbackHttpRoute route;
        route.status = std::stoi(status);
        route.headers.push_back({"Location", "/target"});
        server.SetRoute(std::string("/from") + status, route);
    }
    server.SetRoute("/target", LoopbackHttpRoute{});
    LoopbackHttpRoute noLocation;
    noLocation.status = 301;
    server.SetRoute("/nowhere", noLocation);
    // What the second request looks like after a POST was redirected. 302 and 303 turn it into a
    // GET without a body, 307 repeats method and body, and 308 repeats the method but arrives with
    // an empty body.
    struct Case
    {
        const char* status;
        const char* method;
        bool bodyAgain;
    };
    for (const Case& c :
        {Case{"302", "GET", false}, Case{"303", "GET", false}, Case{"307", "POST", true}, Case{"308", "POST", false}})
    {
        SCOPED_TRACE(c.status);
        DownloadHandlerBuffer* download = nullptr;
        LudexWebRequest* request = Make(server.Url(std::string("/from") + c.status), &download);
        request->SetMethod(kWebRequestMethodPost);
        AttachBody(*request, "form=1");
        const size_t before = server.GetRequestCount();
        const WebLoopbackResult result = Run(request, download);
        EXPECT_EQ(0, result.error);
        // One request for the redirecting path and one for the target.
        ASSERT_EQ(before + 2, server.GetRequestCount());
        const LoopbackHttpRequest second = server.GetRequests().back();
        EXPECT_EQ("/target", second.path);
        EXPECT_EQ(c.method, second.method);
        EXPECT_EQ(c.bodyAgain ? "form=1" : "", second.body);
    }
    // A 301 needs a "Location" to go on. Its absence is an error here, unlike the 300 in the last
    // test, which counts as a final answer.
    const WebLoopbackResult result = Run(Make(server.Url("/nowhere")));
    EXPECT_EQ(kWebErrorInvalidRedirect, result.error);
    EXPECT_EQ(301, result.status);
}

TEST_F(WebRequestLoopbackConcurrent, HttpErrorsTimeoutsAndAbortsAreReportedOnce)
{
    LoopbackHttpServer server;
    LoopbackHttpRoute stall;
    // Much longer than both the 150 ms time-out and the 3 second limits below, so a quick end
    // can't come from the server's answer.
    stall.stallMs = 5000;
    server.SetRoute("/stall", stall);

    DownloadHandlerBuffer* download = nullptr;
    WebLoopbackResult result = RunWith(server.Url("/missing"), download);
    EXPECT_EQ(kWebRequestStateHttpError, result.state);
    EXPECT_EQ(kWebErrorHttpError, result.error);
    EXPECT_EQ(404, result.status);
    // An HTTP error still delivers the server's body to the download handler.
    EXPECT_EQ("not found", result.body);
    EXPECT_EQ(1, result.completions);

    LudexWebRequest* request = Make(server.Url("/stall"));
    request->SetTimeoutMs(150);
    result = Run(request);
    EXPECT_EQ(kWebRequestStateNetworkError, result.state);
    EXPECT_EQ(kWebErrorTimeout, result.error);
    EXPECT_EQ(1, result.completions);
    EXPECT_LT(result.seconds, 3.0);

    request = Make(server.Url("/stall"));
    // Run gives up one reference, and both the callback and the checks after it still use the
    // request.
    request->Retain();
    const size_t before = server.GetRequestCount();
    result = Run(request, nullptr, 10.0, [&] {
        // Waits until the server has the request, so that the abort hits one in flight. The
        // condition stays true, so Abort may be called in several passes; completion must still be
        // reported once.
        if (server.GetRequestCount() > before)
            request->Abort();
    });
    EXPECT_EQ(kWebRequestStateNetworkError, result.state);
    EXPECT_EQ(kWebErrorAborted, result.error);
    EXPECT_EQ(1, result.completions);
    EXPECT_LT(result.seconds, 3.0);
    // Aborting a finished request marks it aborted and leaves its state.
    request->Abort();
    EXPECT_EQ(kWebRequestStateNetworkError, request->GetState());
    request->Release();

    request = Make(server.Url("/stall"));
    // Aborted before it is sent: BeginWithOperation refuses it, so there is no operation to
    // complete and the count stays 0, while the request itself already shows the network error
    // state.
    request->Abort();
    result = Run(request);
    EXPECT_EQ(kWebErrorAborted, result.beginResult);
    EXPECT_EQ(kWebRequestStateNetworkError, result.state);
    EXPECT_EQ(0, result.completions);
}

TEST_F(WebRequestLoopbackConcurrent, LocalFilesAreReadAndOnlyWithGet)
{
    const std::string path = ::testing::TempDir() + "web-request-local.txt";
    const std::string text = WebLoopbackPattern(70000);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the first request reads it.
    std::ofstream(path, std::ios::binary) << text;
    for (const std::string& url : {"file://" + path, "file://localhost" + path, "FILE://127.0.0.1" + path})
    {
        SCOPED_TRACE(url);
        DownloadHandlerBuffer* download = nullptr;
        const WebLoopbackResult result = RunWith(url, download);
        EXPECT_EQ(kWebRequestStateDone, result.state);
        EXPECT_EQ(200, result.status);
        // Compared inside EXPECT_TRUE so that a failure prints the size and not 70000 characters.
        EXPECT_TRUE(text == result.body) << result.body.size() << " bytes";
        // The buffer ends exactly as large as the file, with no spare room from growing step by
        // step.
        EXPECT_EQ(text.size(), result.capacity);
        EXPECT_TRUE(result.onMainThread);
    }
    LudexWebRequest* post = Make("file://" + path);
    // The request is accepted for sending; the wrong method shows up as the error of the finished
    // request.
    post->SetMethod(kWebRequestMethodPost);
    WebLoopbackResult result = Run(post);
    EXPECT_EQ(kWebErrorInvalidMethod, result.error);
    EXPECT_EQ(kWebRequestStateNetworkError, result.state);

    // A file that does not exist is reported like a server's 404, as an HTTP error and not as a
    // network error.
    result = Run(Make("file://" + path + ".missing"));
    EXPECT_EQ(kWebErrorHttpError, result.error);
    EXPECT_EQ(kWebRequestStateHttpError, result.state);
    EXPECT_EQ(404, result.status);
    std::remove(path.c_str());
}

TEST_F(WebRequestLoopbackConcurrent, SequentialRequestsShareOneKeptAliveConnection)
{
    LoopbackHttpServer server;
    LoopbackHttpRoute route;
    route.body = WebLoopbackPattern(1024);
    server.SetRoute("/k", route);
    for (int i = 0; i < 20; ++i)
    {
        DownloadHandlerBuffer* download = nullptr;
        ASSERT_TRUE(route.body == RunWith(server.Url("/k"), download).body);
    }
    // Opening a connection for each request would give 20 here. One means that each finished
    // request left its connection usable for the next.
    EXPECT_EQ(1u, server.GetConnectionCount());
}

namespace
{
    // Answers with a fixed verdict and records the chain it was shown. Nonzero accepts the chain
    // and zero refuses it.
    class WebLoopbackCertificateJudge : public CertificateHandler
    {
    public:
        explicit WebLoopbackCertificateJudge(int32_t answer) : m_Answer(answer) {}
        int32_t ValidateCertificate(const WebCertificateChain& chain) override
        {
            seen.clear();
            // The certificates are copied so that a test can compare them after the call has
            // returned.
            for (const auto& der : chain.certificates)
                seen.emplace_back(der.begin(), der.end());
            return m_Answer;
        }
        std::vector<std::vector<uint8_t>> seen;

    private:
        int32_t m_Answer;
    };
}

TEST_F(WebRequestLoopbackConcurrent, HttpsTrustsTheTestCAAndTheCertificateHandlerJudgesTheChain)
{
    struct Case
    {
        const char* leaf;
        // Zero means the request must succeed with the trusted CA alone; no certificate handler is
        // installed in this loop.
        int64_t error;
    };
    for (const Case& c : {Case{"leaf", 0}, Case{"wrong-name", kWebErrorSSLBadCertificate},
             Case{"expired", kWebErrorSSLBadCertificate}, Case{"self-signed", kWebErrorSSLBadCertificate}})
    {
        SCOPED_TRACE(c.leaf);
        // Declared before the server, which is given a pointer to it, so it is destroyed after the
        // server.
        const LoopbackHttpTls tls = LoopbackHttpServer::TestTls(c.leaf);
        LoopbackHttpServer server(&tls);
        ASSERT_TRUE(server.IsRunning());
        LoopbackHttpRoute route;
        route.body = "secure";
        server.SetRoute("/s", route);
        DownloadHandlerBuffer* download = nullptr;
        const WebLoopbackResult result = RunWith(server.Url("/s"), download);
        EXPECT_EQ(c.error, result.error);
        // With a bad certificate no part of the answer may reach the handler.
        EXPECT_EQ(c.error == 0 ? "secure" : "", result.body);
        EXPECT_EQ(1, result.completions);
    }

    const LoopbackHttpTls tls = LoopbackHttpServer::TestTls("leaf");
    LoopbackHttpServer server(&tls);
    server.SetRoute("/s", LoopbackHttpRoute{});
    const std::vector<uint8_t> leafDer = LoopbackHttpServer::TestCertificateDer("leaf.pem");
    const std::vector<uint8_t> caDer = LoopbackHttpServer::TestCertificateDer("ca.pem");
    // Stops here if the certificate could not be loaded, as the chain comparison below would then
    // say nothing useful.
    ASSERT_FALSE(leafDer.empty());
    for (int32_t answer : {1, 0})
    {
        SCOPED_TRACE(answer);
        // Created through the engine's allocator because its last Release frees it. The test keeps
        // its own reference until the end of the loop, so seen can still be read after Run has
        // released the request.
        WebLoopbackCertificateJudge* judge = LUDEX_NEW(WebLoopbackCertificateJudge, kMemWebRequest)(answer);
        LudexWebRequest* request = Make(server.Url("/s"));
        request->SetCertificateHandler(judge);
        const size_t before = server.GetRequestCount();
        const WebLoopbackResult result = Run(request);
        EXPECT_EQ(answer ? 0 : kWebErrorSSLBadCertificate, result.error);
        // With answer 1 the count rises by one. With answer 0 it stays the same: the refusal ends
        // the connection before any HTTP request is sent.
        EXPECT_EQ(before + (answer ? 1 : 0), server.GetRequestCount());
        ASSERT_EQ(2u, judge->seen.size());
        // The chain starts with the server's own certificate, followed by its issuer.
        EXPECT_EQ(leafDer, judge->seen[0]);
        EXPECT_EQ(caDer, judge->seen[1]);
        judge->Release();
    }
}

TEST_F(WebRequestLoopbackConcurrent, MisbehavingServersEndInAnErrorWithBoundedMemory)
{
    LoopbackHttpServer server;
    LoopbackHttpRoute endless;
    endless.endlessBody = true;
    server.SetRoute("/endless", endless);
    LoopbackHttpRoute flood;
    flood.headerFloodBytes = 1024 * 1024;
    server.SetRoute("/flood", flood);
    LoopbackHttpRoute shortBody;
    shortBody.body = WebLoopbackPattern(100);
    // Announces 1000 bytes but has only 100 to send, so the connection ends with 900 missing.
    shortBody.announcedLength = 1000;
    server.SetRoute("/short", shortBody);

    // A buffer with a maximum refuses the rest of an endless body.
    DownloadHandlerBuffer* download = nullptr;
    LudexWebRequest* request = Make(server.Url("/endless"), &download);
    download->SetMaxSize(1024 * 1024);
    // Run releases one reference, and the handler is checked again afterwards.
    download->Retain();
    WebLoopbackResult result = Run(request, download);
    EXPECT_EQ(kWebErrorOutOfMemory, result.error);
    EXPECT_STREQ("Out of memory", GetWebErrorString(result.error));
    EXPECT_EQ(kWebRequestStateNetworkError, result.state);
    // The limit covers the allocated room and not just the bytes stored: growing past 1048576
    // bytes, even briefly at the end, would fail here.
    EXPECT_LE(result.capacity, 1024u * 1024u);
    // The body was cut off, so the handler must not claim to be complete.
    EXPECT_FALSE(download->IsDone());
    download->Release();

    // Without a handler the body is dropped as it comes; the time-out ends it.
    request = Make(server.Url("/endless"));
    request->SetTimeoutMs(200);
    result = Run(request);
    EXPECT_EQ(kWebErrorTimeout, result.error);

    // One mebibyte of headers must end in an error, and the time check shows that the client does
    // not go on waiting for their end.
    result = Run(Make(server.Url("/flood")));
    EXPECT_EQ(kWebErrorUnknown, result.error);
    EXPECT_EQ(kWebRequestStateNetworkError, result.state);
    EXPECT_LT(result.seconds, 5.0);

    result = RunWith(server.Url("/short"), download);
    // A connection lost in the middle of a body gets the same error code as one that could not be
    // opened.
    EXPECT_EQ(kWebErrorCannotConnect, result.error);
    EXPECT_EQ(kWebRequestStateNetworkError, result.state);
    EXPECT_EQ(1, result.completions);
}

TEST_F(WebRequestLoopbackConcurrent, AClosedPortCannotBeConnected)
{
    // The inner server is there to obtain a port number. Its destructor runs at the end of the
    // block, so nothing of this test listens on the port when the request is made.
    uint16_t port = 0;
    {
        LoopbackHttpServer server;
        port = server.GetPort();
    }
    const WebLoopbackResult result = Run(Make("http://127.0.0.1:" + std::to_string(port) + "/"));
    EXPECT_EQ(kWebErrorCannotConnect, result.error);
    EXPECT_EQ(kWebRequestStateNetworkError, result.state);
}

namespace
{
    // Waits and reads on the socket give up after ten seconds, so a client that never comes ends the test.
    int WebLoopbackBounded(int socket)
    {
        // Ten seconds and zero microseconds. The socket is returned so that the call can wrap
        // accept directly. A failed accept passes -1 through; the later recv then fails as well,
        // and the reader returns false.
        const timeval limit{10, 0};
        ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
        return socket;
    }

    // Reads one request (its headers and a Content-Length body) from the socket; the body, or false when
    // the peer closed first or nothing came in time.
    bool WebLoopbackReadRequest(int socket, std::string& body)
    {
        std::string text;
        char buffer[512];
        size_t headerEnd = std::string::npos;
        size_t length = 0;
        for (;;)
        {
            // Data arrives in pieces, so the end of the headers is looked for after each read
            // until it is found, and then remembered.
            if (headerEnd == std::string::npos && (headerEnd = text.find("\r\n\r\n")) != std::string::npos)
            {
                const size_t field = text.find("Content-Length: ");
                // The field name with its colon and space is 16 characters long. The comparison
                // with headerEnd rejects a match inside the body and also a missing field, because
                // npos is larger than any position; the length is then 0.
                length = field < headerEnd ? size_t(std::strtoul(text.c_str() + field + 16, nullptr, 10)) : 0;
            }
            // The 4 skips the blank line that ends the headers. With headerEnd at 100 and a length
            // of 700, the request is complete at 804 bytes.
            if (headerEnd != std::string::npos && text.size() >= headerEnd + 4 + length)
            {
                body = text.substr(headerEnd + 4, length);
                return true;
            }
            const ssize_t n = ::recv(socket, buffer, sizeof(buffer), 0);
            // Zero means the peer closed; a negative value is an error or the ten-second limit.
            if (n <= 0)
                return false;
            text.append(buffer, size_t(n));
        }
    }

    void WebLoopbackAnswer(int socket, const std::string& body)
    {
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
            body;
        // MSG_NOSIGNAL turns a write to a closed connection into a failed expectation instead of a
        // SIGPIPE that would end the process.
        EXPECT_EQ(ssize_t(answer.size()), ::send(socket, answer.data(), answer.size(), MSG_NOSIGNAL));
    }
}

// A kept connection the server drops after reading the next request, before any answer: the request
// goes again on a new connection, its body from the first byte.
TEST_F(WebRequestLoopbackConcurrent, APostOnAKeptConnectionTheServerDroppedIsSentAgainWhole)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // The port is left at zero, so the system picks a free one; getsockname below reads it back
    // for the URL.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    ASSERT_EQ(0, ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    ASSERT_EQ(0, ::listen(listener, 4));
    ASSERT_EQ(0, ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size));
    WebLoopbackBounded(listener);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/p";
    // Written by the server thread without a lock, so they may be read only after the join.
    std::string first, dropped, resent;
    std::thread server([&] {
        const int kept = WebLoopbackBounded(::accept(listener, nullptr, nullptr));
        if (WebLoopbackReadRequest(kept, first))
            WebLoopbackAnswer(kept, "first");
        // Reads the whole second POST and then closes without a word, so the client has sent
        // everything on a connection that gives no answer.
        WebLoopbackReadRequest(kept, dropped);
        ::close(kept);
        // The resent request has to arrive on a new connection. If it does not come, the
        // listener's time limit lets the thread end and the join below return.
        const int fresh = WebLoopbackBounded(::accept(listener, nullptr, nullptr));
        if (WebLoopbackReadRequest(fresh, resent))
            WebLoopbackAnswer(fresh, "second");
        ::close(fresh);
    });
    const std::string body = WebLoopbackPattern(700);
    std::string answers[2];
    // The first request leaves the kept connection behind and the second one runs into the drop.
    // The second must still succeed, with the caller seeing no error.
    for (std::string& answer : answers)
    {
        DownloadHandlerBuffer* download = nullptr;
        LudexWebRequest* request = Make(url, &download);
        request->SetMethod(kWebRequestMethodPost);
        AttachBody(*request, body);
        const WebLoopbackResult result = Run(request, download);
        EXPECT_EQ(kWebErrorOK, result.error);
        answer = result.body;
    }
    // Makes the server's three recorded bodies visible to this thread before they are compared.
    server.join();
    ::close(listener);
    EXPECT_EQ("first", answers[0]);
    EXPECT_EQ("second", answers[1]);
    EXPECT_EQ(body, first);
    EXPECT_EQ(body, dropped);
    EXPECT_EQ(body, resent);
}

// Without a back end the platform transport makes no request: the hop fails at once, and once.
TEST_F(WebRequestLoopbackConcurrent, WithoutABackEndARequestFailsWithTheBackendError)
{
    // Kept so that the same back end can be put back; the setting is global and later requests
    // depend on it.
    IWebRequestBackend& installed = GetWebRequestBackend();
    SetWebRequestBackend(nullptr);
    const WebLoopbackResult result = Run(Make("http://127.0.0.1:9/"));
    // Restored right after the run, before the result is checked.
    SetWebRequestBackend(&installed);
    EXPECT_EQ(3, result.error);
    EXPECT_STREQ("Backend Initialization Error", GetWebErrorString(result.error));
    EXPECT_EQ(kWebRequestStateNetworkError, result.state);
    EXPECT_EQ(1, result.completions);
    // The installed back end serves the next request.
    LoopbackHttpServer server;
    server.SetRoute("/", LoopbackHttpRoute{});
    EXPECT_EQ(kWebErrorOK, Run(Make(server.Url("/"))).error);
}

TEST_F(WebRequestLoopbackConcurrent, ASentRequestIsNoLongerModifiableAndLivesUntilItEnds)
{
    LoopbackHttpServer server;
    LoopbackHttpRoute stall;
    stall.stallMs = 5000;
    server.SetRoute("/stall", stall);
    LoopbackHttpRoute choices;
    choices.status = 300;
    choices.body = "pick one";
    server.SetRoute("/choices", choices);

    LudexWebRequest* request = Make(server.Url("/stall"));
    int32_t result = 0;
    // Started by hand instead of through Run, because the test has to act between the start and
    // the completion.
    LudexWebRequestAsyncOperation* operation = request->BeginWithOperation(result);
    ASSERT_NE(nullptr, operation);
    EXPECT_EQ(0.0f, operation->GetProgress());
    // A second start returns no operation and leaves the first one running; Begin refuses with the
    // same code.
    EXPECT_EQ(nullptr, request->BeginWithOperation(result));
    EXPECT_EQ(kWebErrorAlreadyTransmitted, result);
    EXPECT_EQ(kWebErrorAlreadyTransmitted, request->Begin());
    // Each setter reports the refusal through its return value, and the state check below shows
    // that the request goes on undisturbed.
    EXPECT_EQ(kWebErrorCannotModifyRequest, request->SetUrl("http://127.0.0.1:1/"));
    EXPECT_EQ(kWebErrorCannotModifyRequest, request->SetRequestHeader("X-A", "b"));
    EXPECT_EQ(kWebErrorCannotModifyRequest, request->SetMethod(kWebRequestMethodPost));
    EXPECT_EQ(kWebRequestStateInProgress, request->GetState());
    // The running chain and the operation keep the request alive after its creator lets go.
    request->Release();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // No main-thread jobs have been pumped since the start and the server is still stalling, so
    // the operation can't be done yet.
    EXPECT_FALSE(operation->IsDone());
    // The test has given up its own reference, so the request is reached through the operation,
    // which still holds one.
    operation->GetRequest()->Abort();
    const auto start = std::chrono::steady_clock::now();
    while (!operation->IsDone() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
    {
        GetBackgroundJobQueue()->ExecuteMainThreadJobs();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(1.0f, operation->GetProgress());
    // Runs whatever is still queued for this thread before the operation is released.
    GetBackgroundJobQueue()->ExecuteMainThreadJobs();
    operation->Release();

    // Module clean-up aborts what still runs.
    request = Make(server.Url("/stall"));
    request->Retain();
    const WebLoopbackResult cleaned = Run(request, nullptr, 10.0, [&] {
        // The first stalled request was number one, so a count of two means this one has reached
        // the server. The state check keeps the clean-up from being called again once the request
        // has ended.
        if (request->GetState() == kWebRequestStateInProgress && server.GetRequestCount() >= 2)
            WebRequestModuleCleanup();
    });
    EXPECT_EQ(kWebErrorAborted, cleaned.error);
    request->Release();
    // The module was shut down inside the callback. It has to be up again for the next request and
    // for TearDown, which cleans it up once more.
    WebRequestModuleInitialize();

    // A 300 without "Location" is a final answer.
    DownloadHandlerBuffer* download = nullptr;
    const WebLoopbackResult final = RunWith(server.Url("/choices"), download);
    EXPECT_EQ(0, final.error);
    EXPECT_EQ(300, final.status);
    EXPECT_EQ("pick one", final.body);
}
