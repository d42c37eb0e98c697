// Web requests over loopback keep-alive: 1,000 sequential GETs of 1 KiB through the engine's request,
// job chain and libcurl back end against libcurl alone doing the same on one reused handle, and 100
// requests in flight at once against a libcurl multi handle running 100 transfers. Beside them, to
// tell where a GET's time goes: the GETs through libcurl's multi interface on the calling thread,
// set up as the back end sets them up, and 1,000 round trips main thread -> background worker ->
// main thread with nothing else to do (two of the four hand-offs a GET makes).
#include <benchmark/benchmark.h>

#include <chrono>
#include <curl/curl.h>
#include <string>
#include <sys/prctl.h>
#include <thread>
#include <vector>

#include "Modules/LudexWebRequest/LudexWebRequest.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Testing/LoopbackHttpServer.h"
#include "bench/BenchMain.h"

namespace
{
    // GETs per benchmark iteration. With times shown in milliseconds, the figure for one iteration
    // also reads as microseconds per GET: 50 ms for 1,000 GETs is 50 us each.
    constexpr int kSequentialGets = 1000;
    constexpr int kInFlight = 100;

    LoopbackHttpServer* s_Server = nullptr;
    // Filled in by main before the run, once the server can give its address; the GET benchmarks
    // all read it.
    std::string s_Url;

    // libcurl may deliver a body in several pieces, so each is appended. Returning anything other
    // than the number of bytes received would make libcurl abort the transfer.
    size_t WebBenchCollect(char* data, size_t size, size_t count, void* userData)
    {
        static_cast<std::string*>(userData)->append(data, size * count);
        return size * count;
    }

    // The counter is a plain int read by WebBenchPumpUntil, so this relies on completions running
    // on the pumping thread.
    void WebBenchCountCompletion(AsyncOperation&, void* userData)
    {
        ++*static_cast<int*>(userData);
    }

    // Starts one GET and gives up its own references to the request and the download handler. The
    // caller must release the returned operation and keep the counter alive until the completion
    // has run.
    LudexWebRequestAsyncOperation* WebBenchSend(int* completions)
    {
        LudexWebRequest* request = LudexWebRequest::Create();
        request->SetUrl(s_Url.c_str());
        DownloadHandlerBuffer* download = DownloadHandlerBuffer::Create();
        request->SetDownloadHandler(download);
        download->Release();
        int32_t result = 0;
        LudexWebRequestAsyncOperation* operation = request->BeginWithOperation(result);
        operation->SetCompletionHookWithUserData(&WebBenchCountCompletion, completions);
        request->Release();
        return operation;
    }

    // The main thread runs completions as they arrive, sleeping in between, so it spins none of the
    // cores the request's own threads need.
    void WebBenchPumpUntil(const int& completions, int wanted)
    {
        BackgroundJobQueue* queue = GetBackgroundJobQueue();
        while (completions < wanted)
        {
            queue->ExecuteMainThreadJobs();
            // Checked again because the jobs just run may have delivered the last completion;
            // waiting then would add up to 1 ms to the measured time.
            if (completions < wanted)
                queue->WaitForMainThreadJobs(std::chrono::milliseconds(1));
        }
    }

    void WebBenchLand(void* userData)
    {
        ++*static_cast<int*>(userData);
    }

    // Runs on a background worker and sends the counter back to the main thread, where
    // WebBenchLand increments it during the pump.
    void WebBenchBounce(void* userData)
    {
        GetBackgroundJobQueue()->ScheduleMainThreadJob(&WebBenchLand, userData);
    }

    // Meant to be called after completion and before the operation is released: by then the
    // operation should no longer hold its request.
    void WebBenchCheck(benchmark::State& state, LudexWebRequestAsyncOperation* operation)
    {
        LudexWebRequestProto* request = operation->GetRequest();
        if (request != nullptr)
            state.SkipWithError("completion did not let the request go");
    }
}

static void SequentialGets_Curl(benchmark::State& state)
{
    // One handle serves all the GETs, so its options are set once and its connection stays open
    // from one transfer to the next.
    CURL* easy = curl_easy_init();
    std::string body;
    curl_easy_setopt(easy, CURLOPT_URL, s_Url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WebBenchCollect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    for (auto _ : state)
    {
        for (int i = 0; i < kSequentialGets; ++i)
        {
            // The callback appends, so without this the second GET would end with 2,048 bytes and
            // fail the size check. The expected 1,024 matches the body that main gives the route.
            body.clear();
            if (curl_easy_perform(easy) != CURLE_OK || body.size() != 1024)
                state.SkipWithError("transfer failed");
        }
    }
    curl_easy_cleanup(easy);
    state.SetItemsProcessed(state.iterations() * kSequentialGets);
}

// libcurl's multi interface on the calling thread, each GET set up as the back end sets up its
// transfers (handle reset, options, a header list and a header callback): the engine's use of
// libcurl without its threads.
static void SequentialGets_CurlMulti(benchmark::State& state)
{
    CURLM* multi = curl_multi_init();
    CURL* easy = curl_easy_init();
    // libcurl does not copy the list, so it is shared by all the GETs and freed only after the
    // last one.
    curl_slist* headers = curl_slist_append(nullptr, "Content-Length: 0");
    std::string body;
    std::string head;
    for (auto _ : state)
    {
        for (int i = 0; i < kSequentialGets; ++i)
        {
            body.clear();
            // Clears the options, which is why they are all set again below, but leaves live
            // connections open, so keep-alive still works.
            curl_easy_reset(easy);
            curl_easy_setopt(easy, CURLOPT_URL, s_Url.c_str());
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
            curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &WebBenchCollect);
            curl_easy_setopt(easy, CURLOPT_HEADERDATA, &head);
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WebBenchCollect);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
            curl_multi_add_handle(multi, easy);
            // Starts at 1 only to enter the loop; curl_multi_perform then stores the real number
            // of unfinished transfers.
            int running = 1;
            while (running > 0)
            {
                curl_multi_perform(multi, &running);
                // Skipped once nothing is running. The 100 ms is an upper limit, as socket
                // activity ends the wait earlier.
                if (running > 0)
                    curl_multi_poll(multi, nullptr, 0, 100, nullptr);
            }
            int left = 0;
            // Read before the handle is removed, because the message does not outlive
            // curl_multi_remove_handle.
            while (CURLMsg* message = curl_multi_info_read(multi, &left))
                if (message->msg == CURLMSG_DONE && (message->data.result != CURLE_OK || body.size() != 1024))
                    state.SkipWithError("transfer failed");
            curl_multi_remove_handle(multi, easy);
            head.clear();
        }
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
    state.SetItemsProcessed(state.iterations() * kSequentialGets);
}

static void SequentialGets_Engine(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (int i = 0; i < kSequentialGets; ++i)
        {
            // Can live on the stack because the pump returns only after the completion has
            // incremented it.
            int completions = 0;
            LudexWebRequestAsyncOperation* operation = WebBenchSend(&completions);
            WebBenchPumpUntil(completions, 1);
            WebBenchCheck(state, operation);
            operation->Release();
        }
    }
    state.SetItemsProcessed(state.iterations() * kSequentialGets);
}

// The same pump as the engine GETs but with no request behind it, which isolates the cost of the
// thread hand-offs.
static void SequentialHandOffs_JobQueue(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (int i = 0; i < kSequentialGets; ++i)
        {
            int completions = 0;
            GetBackgroundJobQueue()->ScheduleJob(&WebBenchBounce, &completions);
            WebBenchPumpUntil(completions, 1);
        }
    }
    state.SetItemsProcessed(state.iterations() * kSequentialGets);
}

static void InFlight_CurlMulti(benchmark::State& state)
{
    CURLM* multi = curl_multi_init();
    std::vector<CURL*> handles(kInFlight);
    // Sized once and never resized, since libcurl keeps the address of each string.
    std::vector<std::string> bodies(kInFlight);
    for (int i = 0; i < kInFlight; ++i)
    {
        handles[i] = curl_easy_init();
        curl_easy_setopt(handles[i], CURLOPT_URL, s_Url.c_str());
        curl_easy_setopt(handles[i], CURLOPT_WRITEFUNCTION, &WebBenchCollect);
        curl_easy_setopt(handles[i], CURLOPT_WRITEDATA, &bodies[i]);
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kInFlight; ++i)
        {
            bodies[i].clear();
            // Handles are added again in every iteration, but their options persist because they
            // are not reset here.
            curl_multi_add_handle(multi, handles[i]);
        }
        int running = 1;
        // Ends only when all the transfers have finished, so the loop below finds every result
        // waiting.
        while (running > 0)
        {
            curl_multi_perform(multi, &running);
            if (running > 0)
                curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left))
            if (message->msg == CURLMSG_DONE && message->data.result != CURLE_OK)
                state.SkipWithError("transfer failed");
        // A handle still attached could not be added again in the next iteration. Removing it
        // keeps its options.
        for (int i = 0; i < kInFlight; ++i)
            curl_multi_remove_handle(multi, handles[i]);
    }
    for (CURL* easy : handles)
        curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
    state.SetItemsProcessed(state.iterations() * kInFlight);
}

static void InFlight_Engine(benchmark::State& state)
{
    std::vector<LudexWebRequestAsyncOperation*> operations(kInFlight);
    for (auto _ : state)
    {
        int completions = 0;
        // All the operations share one counter, so the order in which they complete does not
        // matter.
        for (int i = 0; i < kInFlight; ++i)
            operations[i] = WebBenchSend(&completions);
        // Waits for the whole batch before any operation is checked or released.
        WebBenchPumpUntil(completions, kInFlight);
        for (LudexWebRequestAsyncOperation* operation : operations)
        {
            WebBenchCheck(state, operation);
            operation->Release();
        }
    }
    state.SetItemsProcessed(state.iterations() * kInFlight);
}

BENCHMARK(SequentialGets_Curl)->Unit(benchmark::kMillisecond);
BENCHMARK(SequentialGets_CurlMulti)->Unit(benchmark::kMillisecond);
BENCHMARK(SequentialGets_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(SequentialHandOffs_JobQueue)->Unit(benchmark::kMillisecond);
BENCHMARK(InFlight_CurlMulti)->Unit(benchmark::kMillisecond);
BENCHMARK(InFlight_Engine)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Short sleeps of the pumping main thread end when asked, not up to 50 us later.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    // Done before the job queue and the web request module start, so libcurl's global setup does
    // not overlap with other threads using it.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CreateBackgroundJobQueue();
    WebRequestModuleInitialize();
    LoopbackHttpServer server;
    LoopbackHttpRoute route;
    // Must stay at 1,024 bytes, the size the sequential libcurl benchmarks check for.
    route.body.assign(1024, 'w');
    server.SetRoute("/kib", route);
    s_Server = &server;
    s_Url = server.Url("/kib");
    // Each pair names the measured side first and its baseline second. The hand-offs are set
    // against plain libcurl GETs to show how large they are next to a whole transfer.
    RunWarmBenchmarks(&argc, argv,
        {{"SequentialGets_Engine", "SequentialGets_Curl"}, {"SequentialGets_CurlMulti", "SequentialGets_Curl"},
            {"SequentialHandOffs_JobQueue", "SequentialGets_Curl"}, {"InFlight_Engine", "InFlight_CurlMulti"}});
    // Teardown reverses the setup: the module goes first, then the queue is shut down in its
    // quit-when-empty mode, and only then destroyed.
    WebRequestModuleCleanup();
    GetBackgroundJobQueue()->GetJobQueue()->Shutdown(JobQueue::kQuitWhenEmpty);
    DestroyBackgroundJobQueue();
    return 0;
}
