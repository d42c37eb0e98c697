// The managed web request through the module's internal calls: its setters and their guards, the
// handlers, disposal and the texts, and requests sent to the loopback server and read back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>

#include "Managed/LudexEngine.ImageConversionModule/ImageConversion.h"
#include "Managed/LudexEngine.LudexWebRequestWWWModule/WWW.h"
#include "Modules/LudexWebRequest/LudexWebRequest.h"
#include "Modules/LudexWebRequest/Tests/WebRequestScriptingTestSupport.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "Testing/LogCapture.h"
#include "Testing/LoopbackHttpServer.h"
#include "Testing/RecordingGfxDevice.h"

using namespace WebScriptTests;

namespace WebScriptTests
{
    // Drives the managed web request, its handlers and the WWW wrapper the way a script would,
    // then checks the managed results and, through m_Ptr, the native objects behind them. The
    // types at the top are managed classes of the tests' own, registered with the OSTREL macros so
    // that the runtime can create them, bind them to delegates and call their overrides. The
    // fixture starts the web environment and a MonoManager around each test. Tests that send go to
    // a loopback server or a refused port, and WaitWhile runs the main-thread jobs while the
    // transfer proceeds, so results are read after that wait.
    struct WebCompletionCounter : System::Object
    {
        int32_t completions;
        ostrel::Ref<LudexEngine::AsyncOperation> seen;

        void Completed(LudexEngine::AsyncOperation* operation)
        {
            // Counts instead of setting a flag, so that a second raise would show up.
            ++completions;
            seen = operation;
        }
    };

    // Has nothing of its own; it is the delegate type NewDelegate uses to bind
    // WebCompletionCounter::Completed for add_completed.
    struct WebCompletionCallback : System::MulticastDelegate
    {
    };

    // A script's certificate handler: answers as told (or raises), and keeps what it was shown.
    struct WebCertificateJudge : Net::CertificateHandler
    {
        // Positive accepts, zero refuses, and negative raises an exception instead of answering.
        int32_t answer;
        int32_t calls;
        // Has to be recorded during the call, because the test looks at it later from its own
        // thread.
        bool onMainThread;
        ostrel::Ref<ostrel::Array<uint8_t>> seen;

        void _ctor() { Net::CertificateHandler::_ctor(); }
        bool ValidateCertificateImpl(ostrel::Array<uint8_t>* certificate)
        {
            // The count, the thread and the certificate are stored before the throw, so a judge
            // that raises still shows what it was given.
            ++calls;
            onMainThread = Thread::IsMainThread();
            seen = certificate;
            if (answer < 0)
                ostrel::ThrowNew("System", "InvalidOperationException", "judge failed");
            return answer != 0;
        }
    };
}

// Registers the classes below under an assembly name of their own, apart from the engine's
// modules.
OSTREL_NAMESPACE(WebScriptTests, "WebRequestScriptTests.dll")

OSTREL_CLASS(WebScriptTests::WebCompletionCounter, System::Object)
{
    OSTREL_FIELDS(completions, seen)
    OSTREL_METHOD(Completed)
}

OSTREL_CLASS(WebScriptTests::WebCompletionCallback, System::MulticastDelegate, Sealed)
{}

OSTREL_CLASS(WebScriptTests::WebCertificateJudge, LudexEngine::LudexWebRequestModule::Networking::CertificateHandler)
{
    OSTREL_FIELDS(answer, calls, onMainThread, seen)
    OSTREL_CTOR()
    OSTREL_OVERRIDE(ValidateCertificate, Protected)
}

namespace
{
    // Gives each test a running web environment and a MonoManager for the web request module, plus
    // helpers to send, wait and reach the native request.
    class WebRequestScriptingConcurrent : public ::testing::Test
    {
    protected:
        // The managed runtime is started for the whole suite, while the web environment and the
        // manager are made anew for each test.
        static void SetUpTestSuite() { Physics2DTests::EnsureManagedRuntimeStarted(); }
        void SetUp() override
        {
            m_Web.Start();
            m_Mono = Physics2DTests::NewModuleMonoManager("LudexEngine.LudexWebRequestModule.dll");
        }
        void TearDown() override
        {
            // Teardown runs in the reverse order of SetUp: the manager goes while the web
            // environment is still up.
            Object::DestroyObject(m_Mono);
            m_Web.Stop();
        }

        // Sends the request as a script would and runs main-thread jobs until it is done.
        static ostrel::Ref<Net::LudexWebRequestAsyncOperation> SendAndWait(Net::LudexWebRequest* request)
        {
            ostrel::Ref<Net::LudexWebRequestAsyncOperation> operation = request->SendWebRequest();
            WaitDone(request);
            return operation;
        }

        static void WaitDone(Net::LudexWebRequest* request)
        {
            WaitWhile([request] { return !request->get_isDone(); });
        }

        // Runs main-thread jobs as a frame loop would while the condition holds.
        static void WaitWhile(const std::function<bool()>& waiting)
        {
            BackgroundJobQueue* queue = GetBackgroundJobQueue();
            // Ten seconds bound the wait. Running out of time raises no failure here; the loop
            // just ends, and the expectations that follow in the test must catch it.
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (waiting() && std::chrono::steady_clock::now() < limit)
            {
                // Jobs run on the calling thread, which therefore plays the main thread. The wait
                // of up to 1 ms keeps the loop from spinning and still rechecks the condition
                // often.
                queue->ExecuteMainThreadJobs();
                queue->WaitForMainThreadJobs(std::chrono::milliseconds(1));
            }
            // The loop can end with jobs still queued, for instance when the last job run made the
            // condition false, so one more pass runs them.
            queue->ExecuteMainThreadJobs();
        }

        WebScriptTests::WebModuleEnvironment m_Web;
        MonoManager* m_Mono = nullptr;

        // Reaches the native request behind the managed one. Call it before Dispose, which sets
        // m_Ptr to null.
        static LudexWebRequestProto& Native(Net::LudexWebRequest* request)
        {
            return *static_cast<LudexWebRequestProto*>(request->m_Ptr.value);
        }

        // The tests that use this helper either do not send or abort first, so nothing has to
        // listen at the address.
        static ostrel::Ref<Net::LudexWebRequest> NewRequest(const char* method = "GET")
        {
            return ostrel::New<Net::LudexWebRequest>(Str("http://127.0.0.1:1/x"), Str(method));
        }
    };
}

TEST_F(WebRequestScriptingConcurrent, MethodTextsMapOntoTheNativeMethodsAndCustomVerbs)
{
    // The text is matched ignoring case. A standard verb leaves the custom text empty, and any
    // other verb is stored in capitals as a custom one. The hex escapes end where they should
    // because t and T are not hex digits.
    struct Case
    {
        const char* text;
        int32_t method;
        const char* custom;
    } cases[] = {{"get", kWebRequestMethodGet, ""}, {"Post", kWebRequestMethodPost, ""},
        {"PUT", kWebRequestMethodPut, ""}, {"head", kWebRequestMethodHead, ""},
        {"patch", kWebRequestMethodCustom, "PATCH"},
        // Letters beyond ASCII take their capitals too; a long s is an S.
        {"p\xC3\xA4tch", kWebRequestMethodCustom, "P\xC3\x84TCH"}, {"po\xC5\xBFt", kWebRequestMethodPost, ""}};
    for (const Case& c : cases)
    {
        ostrel::Ref<Net::LudexWebRequest> request = NewRequest(c.text);
        EXPECT_EQ(c.method, Native(request).GetMethod()) << c.text;
        EXPECT_EQ(c.custom, std::string(Native(request).GetCustomMethod().c_str())) << c.text;
        // Each request owns a native object, so it is disposed inside the loop.
        request->Dispose();
    }
    // A standard method after a custom one drops the custom text; an empty text changes nothing.
    ostrel::Ref<Net::LudexWebRequest> request = NewRequest("PATCH");
    request->set_method(Str("POST"));
    EXPECT_EQ(kWebRequestMethodPost, Native(request).GetMethod());
    // Raised runs the call and answers the exception as "Type: message", or "(none)" when nothing
    // was raised.
    EXPECT_EQ("ArgumentException: Cannot set a null or empty method for the request", Raised([&] {
        request->set_method(Str(""));
    }));
    // The empty text must be refused before any state changes, so POST from the call above is
    // still in place.
    EXPECT_EQ(kWebRequestMethodPost, Native(request).GetMethod());
    request->Dispose();
}

TEST_F(WebRequestScriptingConcurrent, HeadersAreCheckedInOrderAndRefusalsCarryTheNativeText)
{
    ostrel::Ref<Net::LudexWebRequest> request = NewRequest();
    // An empty name and a null value are refused as ArgumentException. The refusals further down
    // are InvalidOperationException, each with the text of a native header error.
    EXPECT_EQ("ArgumentException: Cannot set a request header with a null or empty name", Raised([&] {
        request->SetRequestHeader(Str(""), Str("v"));
    }));
    EXPECT_EQ("ArgumentException: Cannot set a request header to a null value", Raised([&] {
        request->SetRequestHeader(Str("X-A"), nullptr);
    }));
    // Empty is not null: the header is accepted and stored with an empty value, which the native
    // lookup confirms.
    EXPECT_EQ("(none)", Raised([&] { request->SetRequestHeader(Str("X-Empty"), Str("")); }));
    ASSERT_NE(nullptr, Native(request).GetRequestHeader("X-Empty"));
    EXPECT_EQ("", std::string(Native(request).GetRequestHeader("X-Empty")->c_str()));
    EXPECT_EQ("InvalidOperationException: Header name contains invalid characters", Raised([&] {
        request->SetRequestHeader(Str("Bad Name"), Str("v"));
    }));
    // A bare line feed is refused, so a value cannot start a new header line of its own.
    EXPECT_EQ("InvalidOperationException: Header value contains invalid characters", Raised([&] {
        request->SetRequestHeader(Str("X-B"), Str("a\nb"));
    }));
    EXPECT_EQ("InvalidOperationException: Cannot override system-specified headers", Raised([&] {
        request->SetRequestHeader(Str("Content-Length"), Str("3"));
    }));
    request->Dispose();
}

TEST_F(WebRequestScriptingConcurrent, HandlersCopyTheirBytesAndRefuseWhatTheyCannotHold)
{
    // An array of length 0 is refused, but a null array is accepted and gives a handler with
    // nothing to upload.
    EXPECT_EQ("ArgumentException: Cannot create a data handler without payload data", Raised([] {
        ostrel::New<Net::UploadHandlerRaw>(ostrel::Array<uint8_t>::New(0));
    }));
    ostrel::Ref<Net::UploadHandlerRaw> none = ostrel::New<Net::UploadHandlerRaw>(nullptr);
    EXPECT_EQ(0u, static_cast<UploadHandler*>(none->m_Ptr.value)->GetRemaining());

    ostrel::Ref<ostrel::Array<uint8_t>> data = ostrel::Array<uint8_t>::New(3);
    data->Data()[0] = 'a', data->Data()[1] = 'b', data->Data()[2] = 'c';
    ostrel::Ref<Net::UploadHandlerRaw> raw = ostrel::New<Net::UploadHandlerRaw>(data.Get());
    data->Data()[0] = 'z';  // the handler holds its own copy
    raw->set_contentType(Str("text/plain"));
    UploadHandler* native = static_cast<UploadHandler*>(raw->m_Ptr.value);
    // The length is passed explicitly because GetData hands out plain bytes, with no terminator to
    // rely on.
    EXPECT_EQ("abc", std::string(reinterpret_cast<const char*>(native->GetData()), 3));
    EXPECT_EQ("text/plain", std::string(native->GetContentType().c_str()));

    // Nothing received: an empty array and an empty text, never null; once released, the
    // managed NullReferenceException.
    ostrel::Ref<Net::DownloadHandlerBuffer> buffer = ostrel::New<Net::DownloadHandlerBuffer>();
    EXPECT_EQ("", Bytes(buffer->get_data()));
    EXPECT_EQ("", Text(buffer->get_text()));
    buffer->Dispose();
    // The second Dispose must do nothing, as scripts may release a handler more than once.
    buffer->Dispose();
    // After release the managed object still exists, so reading it has to raise a managed
    // exception and must not follow the dead native pointer.
    EXPECT_EQ("NullReferenceException: DownloadHandler has already been destroyed", Raised([&] {
        buffer->get_data();
    }));
    raw->Dispose();
    none->Dispose();
}

TEST_F(WebRequestScriptingConcurrent, DisposalReleasesTheRequestAndTheHandlersItMayDispose)
{
    ostrel::Ref<Net::DownloadHandlerBuffer> kept = ostrel::New<Net::DownloadHandlerBuffer>();
    ostrel::Ref<Net::LudexWebRequest> request = ostrel::New<Net::LudexWebRequest>(Str("http://127.0.0.1:1/"),
        Str("GET"), kept.Get(), static_cast<Net::UploadHandler*>(nullptr));
    // Must be set before Dispose, which reads it to decide whether the download handler goes with
    // the request.
    request->set_disposeDownloadHandlerOnDispose(false);
    request->Dispose();
    request->Dispose();
    EXPECT_EQ(nullptr, request->m_Ptr.value);
    // The handler outlived the request: its data still reads as empty, and the request still names
    // it as its handler.
    EXPECT_EQ("", Bytes(kept->get_data()));
    EXPECT_EQ(kept.Get(), request->get_downloadHandler());
    // A getter, a setter and sending all have to notice the missing native object. The test
    // matches the start of the text and the parameter name, leaving the rest of the message free.
    for (const auto& call : std::initializer_list<std::function<void()>>{[&] { request->get_isDone(); },
             [&] { request->set_url(Str("http://127.0.0.1/")); }, [&] { request->SendWebRequest(); }})
    {
        const std::string raised = Raised(call);
        EXPECT_EQ(0u, raised.find("ArgumentNullException")) << raised;
        EXPECT_NE(std::string::npos, raised.find("_ludex_self")) << raised;
    }
    // With the flag off, the handler belongs to the test, which has to release it.
    kept->Dispose();

    // The same setup with the flag left at its default: disposing the request also releases the
    // handler, seen by its null native pointer.
    ostrel::Ref<Net::DownloadHandlerBuffer> owned = ostrel::New<Net::DownloadHandlerBuffer>();
    ostrel::Ref<Net::LudexWebRequest> other = ostrel::New<Net::LudexWebRequest>(Str("http://127.0.0.1:1/"), Str("GET"),
        owned.Get(), static_cast<Net::UploadHandler*>(nullptr));
    other->Dispose();
    EXPECT_EQ(nullptr, owned->m_Ptr.value);
}

TEST_F(WebRequestScriptingConcurrent, AnAbortedRequestSendsNothingAndReportsTheAbort)
{
    ostrel::Ref<Net::LudexWebRequest> request = NewRequest();
    // Text answers "(null)" for a null string, which keeps "no error" apart from an empty text.
    EXPECT_EQ("(null)", Text(request->get_error()));
    request->Abort();
    // Sending after an abort gives no operation to wait on. The request is done at once, with the
    // abort reported as a network error.
    EXPECT_EQ(nullptr, request->SendWebRequest());
    EXPECT_TRUE(request->get_isDone());
    EXPECT_TRUE(request->get_isNetworkError());
    EXPECT_EQ("Request aborted", Text(request->get_error()));
    // The refused send still counts as a send, so a second one raises and the URL is locked from
    // here on.
    EXPECT_EQ("InvalidOperationException: LudexWebRequest has already been sent; cannot begin sending the request "
              "again",
        Raised([&] { request->SendWebRequest(); }));
    EXPECT_EQ("InvalidOperationException: The request's URL cannot be changed once it has been sent", Raised([&] {
        request->set_url(Str("http://127.0.0.1/"));
    }));
    request->Dispose();
}

TEST_F(WebRequestScriptingConcurrent, TheTextsOfCodesAndStatuses)
{
    // Code 0 means no error and has no text, so the managed side gets null. An unknown HTTP
    // status, by contrast, gets a fallback text.
    EXPECT_EQ("(null)", Text(Net::LudexWebRequest::GetWebErrorString(0)));
    EXPECT_EQ("Cannot modify request at this time", Text(Net::LudexWebRequest::GetWebErrorString(31)));
    EXPECT_EQ("Unknown HTTP status", Text(Net::LudexWebRequest::GetHTTPStatusString(999)));
    EXPECT_EQ("Not Found", Text(Net::LudexWebRequest::GetHTTPStatusString(404)));
}

// Sent and read back: the body in the character set the content type names (quoted, with a further
// parameter), UTF-8 when it names none or an unknown one (with a warning), and an HTTP error's text
// beside its readable body.
TEST_F(WebRequestScriptingConcurrent, RequestsSentFromScriptsAnswerTheirBodyTextAndErrors)
{
    LoopbackHttpServer server;
    LoopbackHttpRoute latin;
    // The character set stands in single quotes and is followed by another parameter, so the
    // parser has to strip the quotes and stop at the semicolon.
    latin.headers = {{"Content-Type", "text/plain; charset='ISO-8859-1'; format=flowed"}};
    // One byte, 0xE9, is the accented letter in ISO-8859-1. The plain route sends the same letter
    // as the two UTF-8 bytes C3 A9.
    latin.body = "caf\xe9";
    server.SetRoute("/latin", latin);
    LoopbackHttpRoute plain;
    plain.body = "caf\xc3\xa9";
    server.SetRoute("/plain", plain);
    // Copies the plain route, so the body is UTF-8 and just the content type differs.
    LoopbackHttpRoute odd = plain;
    odd.headers = {{"Content-Type", "text/plain; charset=x-unheard-of"}};
    server.SetRoute("/odd", odd);
    LoopbackHttpRoute empty = plain;
    empty.headers = {{"Content-Type", "text/plain; charset="}};
    server.SetRoute("/empty", empty);
    LoopbackHttpRoute missing;
    missing.status = 404;
    missing.body = "gone";
    server.SetRoute("/missing", missing);

    // An unknown or empty character set warns once and decodes as UTF-8.
    for (const char* path : {"/latin", "/plain", "/odd", "/empty"})
    {
        // A new capture for each path, so the warnings of one path are not counted for the next.
        LogCapture log;
        ostrel::Ref<Net::LudexWebRequest> request = Net::LudexWebRequest::Get(Str(server.Url(path).c_str()));
        ostrel::Ref<Net::LudexWebRequestAsyncOperation> operation = SendAndWait(request);
        ASSERT_TRUE(operation.Get() != nullptr) << path;
        EXPECT_EQ(request.Get(), operation->get_webRequest());
        EXPECT_TRUE(request->get_isDone()) << path;
        EXPECT_EQ(200, request->get_responseCode());
        EXPECT_EQ("(null)", Text(request->get_error()));
        System::String* text = request->get_downloadHandler()->get_text();
        // Four characters are expected from both the 4-byte Latin body and the 5-byte UTF-8 ones.
        // Reading UTF-8 bytes as Latin would give five.
        ASSERT_EQ(4, text->length) << path;
        EXPECT_EQ(char16_t(0xE9), text->get_Chars(3)) << path;
        // The plain route names no character set and must stay silent; an unknown name and an
        // empty one each warn once.
        const bool warns = std::string(path) == "/odd" || std::string(path) == "/empty";
        EXPECT_EQ(warns ? 1u : 0u, log.CountOfType(LogType_Warning)) << path;
        request->Dispose();
    }

    ostrel::Ref<Net::LudexWebRequest> request = Net::LudexWebRequest::Get(Str(server.Url("/missing").c_str()));
    SendAndWait(request);
    // An HTTP error is a complete answer with a bad status, so it is not a network error as well,
    // and its body stays readable.
    EXPECT_TRUE(request->get_isHttpError());
    EXPECT_FALSE(request->get_isNetworkError());
    EXPECT_EQ(404, request->get_responseCode());
    // The request's error text carries the protocol version, whereas the WWW wrapper gives "404
    // Not Found" for the same status.
    EXPECT_EQ("HTTP/1.1 404 Not Found", Text(request->get_error()));
    EXPECT_EQ("gone", Bytes(request->get_downloadHandler()->get_data()));
    request->Dispose();
}

// Once sent, every setter raises its own managed message before reaching the native side; the
// dispose flags stay free, and a second send raises the native refusal.
TEST_F(WebRequestScriptingConcurrent, ASentRequestRefusesEverySetter)
{
    LoopbackHttpServer server;
    LoopbackHttpRoute route;
    route.body = "ok";
    server.SetRoute("/ok", route);
    ostrel::Ref<Net::LudexWebRequest> request = Net::LudexWebRequest::Get(Str(server.Url("/ok").c_str()));
    // Sent but not yet waited for, so the setters below are tried on a request that has not been
    // seen to finish.
    ostrel::Ref<Net::LudexWebRequestAsyncOperation> operation = request->SendWebRequest();
    ASSERT_TRUE(operation.Get() != nullptr);
    EXPECT_FALSE(request->get_isModifiable());
    struct Case
    {
        std::function<void()> call;
        // The text after the exception's type; the loop puts "InvalidOperationException: " in
        // front.
        const char* message;
    } cases[] = {
        {[&] { request->set_url(Str("http://127.0.0.1/")); },
            "The request's URL cannot be changed once it has been sent"},
        {[&] { request->set_method(Str("POST")); }, "The request's method cannot be changed once it has been sent"},
        {[&] { request->set_method(Str("PATCH")); }, "The request's method cannot be changed once it has been sent"},
        {[&] { request->SetRequestHeader(Str("X-A"), Str("1")); },
            "The request's headers cannot be changed once it has been sent"},
        {[&] { request->set_chunkedTransfer(true); },
            "The request's transfer encoding cannot be changed once it has been sent"},
        {[&] { request->set_downloadHandler(nullptr); },
            "The request's download handler cannot be changed once it has been sent"},
        {[&] { request->set_uploadHandler(nullptr); },
            "The request's upload handler cannot be changed once it has been sent"},
        {[&] { request->set_certificateHandler(nullptr); },
            "The request's certificate handler cannot be changed once it has been sent"},
        {[&] { request->SendWebRequest(); },
            "LudexWebRequest has already been sent; cannot begin sending the request again"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string("InvalidOperationException: ") + c.message, Raised(c.call));
    // The attempt to set a null download handler was refused, so the original one is still there
    // to receive the body.
    EXPECT_TRUE(request->get_downloadHandler() != nullptr);
    // The dispose flags matter only to Dispose, so they stay open to change after sending.
    request->set_disposeUploadHandlerOnDispose(false);
    EXPECT_FALSE(request->get_disposeUploadHandlerOnDispose());
    WaitDone(request);
    EXPECT_EQ("ok", Bytes(request->get_downloadHandler()->get_data()));
    request->Dispose();
}

// The older wrapper: results read too early log an error and answer empty ones, a local file is
// waited for, an HTTP error keeps its body readable, and the byte constructor posts a form body.
TEST_F(WebRequestScriptingConcurrent, TheWWWWrapperReadsDownloadsOnceTheyAreDone)
{
    LoopbackHttpServer server;
    LoopbackHttpRoute slow;
    slow.body = "{\"ok\":true}";
    // The server holds its answer back for 300 ms, so the first reads below come before the
    // download is done.
    slow.stallMs = 300;
    server.SetRoute("/slow", slow);
    LoopbackHttpRoute missing;
    missing.status = 404;
    missing.body = "gone";
    server.SetRoute("/missing", missing);
    server.SetRoute("/form", LoopbackHttpRoute());

    {
        LogCapture log;
        ostrel::Ref<LudexEngine::WWW> www = ostrel::New<LudexEngine::WWW>(Str(server.Url("/slow").c_str()));
        EXPECT_TRUE(www->get_stillWaiting());
        // Reading early does not block: it answers an empty text and logs one error, and the
        // wrapper's own error stays null.
        EXPECT_EQ("", Text(www->get_text()));
        EXPECT_EQ(1u, log.CountOfType(LogType_Error));
        EXPECT_EQ("(null)", Text(www->get_error()));
        WaitWhile([&] { return www->get_stillWaiting(); });
        EXPECT_EQ("{\"ok\":true}", Text(www->get_text()));
        EXPECT_EQ("{\"ok\":true}", Bytes(www->get_bytes()));
        EXPECT_EQ("(null)", Text(www->get_error()));
        EXPECT_EQ(server.Url("/slow"), Text(www->get_url()));
        www->Dispose();
        // A disposed wrapper must not keep a waiting script waiting. The unchanged error count
        // below shows that the later reads and this query logged nothing more.
        EXPECT_FALSE(www->get_stillWaiting());
        EXPECT_EQ(1u, log.CountOfType(LogType_Error));
    }
    ostrel::Ref<LudexEngine::WWW> notFound = ostrel::New<LudexEngine::WWW>(Str(server.Url("/missing").c_str()));
    WaitWhile([&] { return notFound->get_stillWaiting(); });
    EXPECT_EQ("404 Not Found", Text(notFound->get_error()));
    EXPECT_EQ("gone", Text(notFound->get_text()));
    notFound->Dispose();

    ostrel::Ref<ostrel::Array<uint8_t>> body = ostrel::Array<uint8_t>::New(7);
    // Seven bytes are exactly the form text; its terminator is not copied and so must not reach
    // the server.
    std::memcpy(body->Data(), "a=1&b=2", 7);
    ostrel::Ref<LudexEngine::WWW> post = ostrel::New<LudexEngine::WWW>(Str(server.Url("/form").c_str()), body.Get());
    WaitWhile([&] { return post->get_stillWaiting(); });
    // The slow, missing and form requests have each arrived once, so the last one recorded is the
    // post.
    ASSERT_EQ(3u, server.GetRequests().size());
    const LoopbackHttpRequest seen = server.GetRequests().back();
    EXPECT_EQ("POST", seen.method);
    EXPECT_EQ("a=1&b=2", seen.body);
    std::string contentType;
    for (const auto& header : seen.headers)
        if (header.first == "Content-Type")
            contentType = header.second;
    // The test sets no content type, so the wrapper itself has to label the bytes as a form.
    EXPECT_EQ("application/x-www-form-urlencoded", contentType);
    post->Dispose();
    // A result of 0 from find means that the raised text starts with ArgumentException. An empty
    // byte array is refused at construction, as by the raw upload handler.
    EXPECT_EQ(0u, Raised([&] {
        ostrel::New<LudexEngine::WWW>(Str(server.Url("/form").c_str()), ostrel::Array<uint8_t>::New(0));
    }).find("ArgumentException"));
}

// The wrapper's class carries the obsolete notice scripts and the API updater read.
TEST_F(WebRequestScriptingConcurrent, TheWWWWrapperIsMarkedObsolete)
{
    OstrelCustomAttrInfo* info = ostrel_api_custom_attrs_of_class(ostrel::ClassOf<LudexEngine::WWW>());
    ASSERT_NE(nullptr, info);
    auto* all = reinterpret_cast<ostrel::Array<ostrel::Ref<System::Object>>*>(ostrel_api_custom_attrs_array(info));
    // The info is needed just to build the array, so it can be freed before the attributes are
    // read.
    ostrel_api_custom_attrs_free(info);
    ASSERT_TRUE(all != nullptr && all->Length() == 1);
    // The class is checked first because the static_cast below does no check of its own.
    ASSERT_EQ(ostrel::ClassOf<System::ObsoleteAttribute>(), all->Data()[0]->klass);
    auto* notice = static_cast<System::ObsoleteAttribute*>(all->Data()[0].Get());
    EXPECT_EQ("Use LudexWebRequest, a fully featured replacement which is more efficient and has additional features",
        Text(notice->get_Message()));
    // The notice is a warning, so scripts that use the wrapper still compile.
    EXPECT_FALSE(notice->get_IsError());
}

TEST_F(WebRequestScriptingConcurrent, TheWWWWrapperWaitsForLocalFilesAndMakesTexturesOfImages)
{
    ScopedRecordingGfxDevice device;
    // The capabilities are global state, so they are saved here and put back at the end for the
    // tests that follow.
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    // Marks both 8-bit formats as fit for sampling, in linear and sRGB form, so the textures made
    // below do not depend on what the recording device reports.
    for (int32_t format : {kTexFormatRGBA32, kTexFormatARGB32})
        for (bool sRGB : {false, true})
            GetGraphicsCaps().formatUsage[GetTextureGraphicsFormat(format, sRGB)] |= 1u << kUsageSample;
    // Width and height differ, so the checks below would notice if the two were swapped.
    ostrel::Ref<LudexEngine::Texture2D> source = ostrel::New<LudexEngine::Texture2D>(3, 2,
        LudexEngine::TextureFormat::RGBA32, false);
    ostrel::Ref<ostrel::Array<uint8_t>> png = LudexEngine::ImageConversion::EncodeToPNG(source);
    ASSERT_TRUE(png.Get() != nullptr);
    const std::string path = ::testing::TempDir() + "www-local.png";
    {
        // The inner scope closes the stream, so the whole image is on disk before the wrapper
        // opens it.
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(png->Data()), std::streamsize(png->length));
    }
    {
        LogCapture log;
        ostrel::Ref<LudexEngine::WWW> local = ostrel::New<LudexEngine::WWW>(Str(("file://" + path).c_str()));
        // There is no wait before this read: for a local file the getter itself waits, so the
        // bytes match and no error is logged.
        EXPECT_EQ(Bytes(png), Bytes(local->get_bytes()));
        EXPECT_EQ(0u, log.CountOfType(LogType_Error));
        ostrel::Ref<LudexEngine::Texture2D> texture = local->get_texture();
        ASSERT_TRUE(texture.Get() != nullptr);
        EXPECT_EQ(3, texture->get_width());
        // The target starts at 2 by 2 and must take on the image's size, 3 by 2. Width is the side
        // that changes.
        ostrel::Ref<LudexEngine::Texture2D> target = ostrel::New<LudexEngine::Texture2D>(2, 2,
            LudexEngine::TextureFormat::RGBA32, false);
        local->DecodeImageIntoTexture(target);
        EXPECT_EQ(2, target->get_height());
        EXPECT_EQ(3, target->get_width());
        // Textures handed out or filled by the wrapper are destroyed here by the test, separately
        // from disposing the wrapper.
        LudexEngine::Object::DestroyImmediate(texture);
        LudexEngine::Object::DestroyImmediate(target);
        local->Dispose();
    }
    // A network error: no texture, and decoding into one logs an error.
    LogCapture log;
    // Nothing is expected to listen on port 1, so the connection fails and the wrapper ends with a
    // network error.
    ostrel::Ref<LudexEngine::WWW> refused = ostrel::New<LudexEngine::WWW>(Str("http://127.0.0.1:1/none.png"));
    WaitWhile([&] { return refused->get_stillWaiting(); });
    // Checks that there is an error text without fixing its wording.
    EXPECT_NE("(null)", Text(refused->get_error()));
    EXPECT_EQ(nullptr, refused->get_texture());
    refused->DecodeImageIntoTexture(source);
    // The capture also covers get_texture, so a single error means that asking for the texture
    // logged nothing.
    EXPECT_EQ(1u, log.CountOfType(LogType_Error));
    refused->Dispose();
    LudexEngine::Object::DestroyImmediate(source);
    std::remove(path.c_str());
    // Puts the saved capabilities back.
    GetGraphicsCaps() = savedCaps;
}

// The operation that sending answers raises its completed event once, on the thread that runs the
// main-thread jobs, with itself.
TEST_F(WebRequestScriptingConcurrent, TheOperationRaisesCompletedOnceOnTheMainThread)
{
    LoopbackHttpServer server;
    LoopbackHttpRoute route;
    route.body = "done";
    server.SetRoute("/done", route);
    ostrel::Ref<Net::LudexWebRequest> request = Net::LudexWebRequest::Get(Str(server.Url("/done").c_str()));
    ostrel::Ref<Net::LudexWebRequestAsyncOperation> operation = request->SendWebRequest();
    ASSERT_TRUE(operation.Get() != nullptr);
    ostrel::Ref<WebCompletionCounter> counter = ostrel::New<WebCompletionCounter>();
    // Subscribing after the send is early enough: the event is raised from the main-thread jobs,
    // and this thread does not run them before WaitWhile.
    operation->add_completed(ostrel::NewDelegate<WebCompletionCallback, &WebCompletionCounter::Completed>(counter));
    WaitWhile([&] { return counter->completions == 0; });
    // A further pass gives a wrongly repeated completion the chance to run before the count is
    // checked.
    GetBackgroundJobQueue()->ExecuteMainThreadJobs();
    EXPECT_EQ(1, counter->completions);
    // The cast to the base class lets both pointers be compared as the same type.
    EXPECT_EQ(static_cast<LudexEngine::AsyncOperation*>(operation.Get()), counter->seen.Get());
    EXPECT_TRUE(operation->get_isDone());
    EXPECT_EQ("done", Text(request->get_downloadHandler()->get_text()));
    request->Dispose();
}

// Forms: the body of their fields and their Content-Type, no body for an empty form but still its
// headers, and the wrapper's form constructor without chunks.
TEST_F(WebRequestScriptingConcurrent, FormsArePostedWithTheirBodyAndHeaders)
{
    LoopbackHttpServer server;
    server.SetRoute("/form", LoopbackHttpRoute());
    ostrel::Ref<LudexEngine::WWWForm> form = ostrel::New<LudexEngine::WWWForm>();
    form->AddField(Str("name"), Str("a b"));
    // A number field is written as decimal text, giving n=7 in the body.
    form->AddField(Str("n"), 7);
    ostrel::Ref<Net::LudexWebRequest> request = Net::LudexWebRequest::Post(Str(server.Url("/form").c_str()), form);
    SendAndWait(request);
    request->Dispose();
    ostrel::Ref<Net::LudexWebRequest> empty = Net::LudexWebRequest::Post(Str(server.Url("/form").c_str()),
        ostrel::New<LudexEngine::WWWForm>());
    // Even an empty form has an upload handler, but without data. The request can therefore still
    // carry the form's Content-Type, as the loop below checks.
    EXPECT_EQ(nullptr, static_cast<UploadHandler*>(empty->get_uploadHandler()->m_Ptr.value)->GetData());
    SendAndWait(empty);
    empty->Dispose();
    // The form is used a second time, so encoding it for the first request must not have used it
    // up.
    ostrel::Ref<LudexEngine::WWW> www = ostrel::New<LudexEngine::WWW>(Str(server.Url("/form").c_str()), form.Get());
    WaitWhile([&] { return www->get_stillWaiting(); });
    www->Dispose();

    const std::vector<LoopbackHttpRequest> seen = server.GetRequests();
    ASSERT_EQ(3u, seen.size());
    for (size_t i = 0; i < seen.size(); ++i)
    {
        EXPECT_EQ("POST", seen[i].method) << i;
        // Index 1 is the empty form. The other two bodies are the same, with the space in "a b"
        // escaped as %20.
        EXPECT_EQ(i == 1 ? "" : "name=a%20b&n=7", seen[i].body) << i;
        ASSERT_NE(nullptr, seen[i].Header("Content-Type")) << i;
        EXPECT_EQ("application/x-www-form-urlencoded", *seen[i].Header("Content-Type")) << i;
    }
    // The wrapper's post is the third request, and it must not be sent in chunks.
    EXPECT_EQ(nullptr, seen[2].Header("Transfer-Encoding"));
}

// A script's URL reaches the native request escaped; its redirects are resolved by the managed
// module (dot segments removed), and a Location that module refuses is logged and ends the request.
TEST_F(WebRequestScriptingConcurrent, ScriptRequestsTakeTheirUrlsAndRedirectsFromTheManagedModule)
{
    LoopbackHttpServer server;
    LoopbackHttpRoute body;
    body.body = "here";
    // The route is registered with a real space while the request carries %20, so the server
    // matches the unescaped path.
    server.SetRoute("/dir/a b", body);
    server.SetRoute("/final", body);
    LoopbackHttpRoute hop;
    hop.status = 302;
    // Relative to /dir/start, ".." steps out of /dir, which gives /final?x=1. Without removing dot
    // segments the request would ask for /dir/../final.
    hop.headers = {{"Location", "../final?x=1"}};
    server.SetRoute("/dir/start", hop);
    LoopbackHttpRoute bad = hop;
    // The port is not a number, so the managed module cannot make a URL of it.
    bad.headers = {{"Location", "http://h.invalid:bad/"}};
    server.SetRoute("/dir/bad", bad);

    ostrel::Ref<Net::LudexWebRequest> spaced = Net::LudexWebRequest::Get(Str(server.Url("/dir/a b").c_str()));
    // Checked before sending: the escaping happens when the request is created.
    EXPECT_EQ(server.Url("/dir/a%20b"), Text(spaced->get_url()));
    SendAndWait(spaced);
    EXPECT_EQ("here", Text(spaced->get_downloadHandler()->get_text()));
    spaced->Dispose();

    ostrel::Ref<Net::LudexWebRequest> redirected = Net::LudexWebRequest::Get(Str(server.Url("/dir/start").c_str()));
    SendAndWait(redirected);
    // After a redirect the request reports the address it ended at, query included, while the path
    // the server records leaves the query out.
    EXPECT_EQ(server.Url("/final?x=1"), Text(redirected->get_url()));
    EXPECT_EQ("here", Text(redirected->get_downloadHandler()->get_text()));
    EXPECT_EQ("/final", server.GetRequests().back().path);
    redirected->Dispose();

    LogCapture log;
    ostrel::Ref<Net::LudexWebRequest> refused = Net::LudexWebRequest::Get(Str(server.Url("/dir/bad").c_str()));
    SendAndWait(refused);
    EXPECT_TRUE(refused->get_isNetworkError());
    // No target could be resolved, so the URL reads as empty once the redirect has failed.
    EXPECT_EQ("", Text(refused->get_url()));
    bool logged = false;
    // Looks for the fixed start of the message, as the detail after it is not pinned.
    for (const std::string& message : log.Messages())
        logged = logged || message.find("LudexWebRequest redirect failed: ") != std::string::npos;
    EXPECT_TRUE(logged);
    refused->Dispose();
}

// A script's certificate handler replaces the system's check: it is shown the server's certificate
// off the main thread, its acceptance lets a self-signed server through, and a refusal or a raised
// exception (logged) fails the request with the certificate error before anything is sent.
TEST_F(WebRequestScriptingConcurrent, AScriptsCertificateHandlerDecidesWhetherTheServerIsTrusted)
{
    struct Case
    {
        const char* leaf;
        // The value is copied into the judge: 1 accepts, 0 refuses and -1 raises.
        int32_t answer;
    } cases[] = {{"self-signed", 1}, {"leaf", 0}, {"leaf", -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.leaf) + " " + std::to_string(c.answer));
        // The server is given a pointer to these settings; declared first, they outlive it.
        const LoopbackHttpTls tls = LoopbackHttpServer::TestTls(c.leaf);
        LoopbackHttpServer server(&tls);
        ASSERT_TRUE(server.IsRunning());
        LoopbackHttpRoute route;
        route.body = "secure";
        server.SetRoute("/s", route);
        // The certificate in its binary form, to be compared byte for byte with what the judge was
        // shown.
        const std::vector<uint8_t> der = LoopbackHttpServer::TestCertificateDer((std::string(c.leaf) + ".pem").c_str());
        ASSERT_FALSE(der.empty());

        LogCapture log;
        ostrel::Ref<WebCertificateJudge> judge = ostrel::New<WebCertificateJudge>();
        // Set before sending, because the judge is called from another thread while the request
        // runs.
        judge->answer = c.answer;
        ostrel::Ref<Net::LudexWebRequest> request = Net::LudexWebRequest::Get(Str(server.Url("/s").c_str()));
        request->set_certificateHandler(judge);
        EXPECT_EQ(judge.Get(), request->get_certificateHandler());
        SendAndWait(request);

        // The handler is asked exactly once for the connection, whatever it answers.
        EXPECT_EQ(1, judge->calls);
        EXPECT_FALSE(judge->onMainThread);
        ASSERT_TRUE(judge->seen.Get() != nullptr);
        // The judge kept a reference to the array, so its bytes can still be read after the check
        // is over.
        EXPECT_EQ(der, std::vector<uint8_t>(judge->seen->Data(), judge->seen->Data() + judge->seen->length));
        // A refusal and an exception end the same way for the request; the log message checked
        // below is what tells them apart.
        if (c.answer > 0)
        {
            EXPECT_EQ("(null)", Text(request->get_error()));
            EXPECT_EQ("secure", Text(request->get_downloadHandler()->get_text()));
        }
        else
        {
            EXPECT_TRUE(request->get_isNetworkError());
            EXPECT_EQ("Destination host has an erroneous SSL certificate", Text(request->get_error()));
            // The check happens during the TLS handshake, so a refused server must not see any
            // part of the HTTP request.
            EXPECT_EQ(0u, server.GetRequestCount());
        }
        bool logged = false;
        for (const std::string& message : log.Messages())
            logged = logged || message.find("LudexWebRequest certificate check failed: ") != std::string::npos;
        EXPECT_EQ(c.answer < 0, logged);
        request->Dispose();
        // Disposed with the request; a second release does nothing.
        EXPECT_EQ(nullptr, judge->m_Ptr.value);
        judge->Dispose();
    }
}
