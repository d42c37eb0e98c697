// The dispatch pipeline on its own worker: the cloud job thread, the event queue closing containers,
// uploads to the loopback server with their headers, retries on the injected clock, archived
// containers of earlier runs (good, damaged, marked, expired), the configuration download with its
// entity tag, shutdown against a stalled server, and a child process killed while it dispatches.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Modules/Analytics/CoreStats/AnalyticsSessionService.h"
#include "Modules/Analytics/CoreStats/LudexAnalytics.h"
#include "Modules/Analytics/Dispatcher/CloudJobScheduler.h"
#include "Modules/Analytics/Dispatcher/DataProducer.h"
#include "Modules/Analytics/Dispatcher/DispatcherService.h"
#include "Modules/LudexWebRequest/LudexWebRequest.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Utilities/SpookyV2.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "Testing/LogCapture.h"
#include "Testing/LoopbackHttpServer.h"
#include "Testing/MainThreadJobsWait.h"
#include "Testing/ProgramRun.h"

namespace
{
    // The injected engine time, in seconds. It moves only when a test stores a new value, so
    // timeouts and retry waits do not depend on the speed of the machine. It is atomic because the
    // test thread changes it while the dispatch worker is running.
    std::atomic<double> s_DispatchNow{100.0};
    double DispatchClock()
    {
        return s_DispatchNow.load();
    }

    // Runs a job on the scheduler and waits for it: everything scheduled before it has run.
    void Drain(CloudJobScheduler& scheduler)
    {
        // ScheduleJob takes a plain function and a data pointer, so the lambda captures nothing
        // and gets the flag through its argument. The wait relies on the scheduler running jobs
        // singly and in order, which SchedulerRunsJobsOneAtATimeInOrderOnlyWhileInitialised
        // checks.
        std::atomic<bool> ran{false};
        scheduler.ScheduleJob([](void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); }, &ran);
        // A failed ASSERT returns from this helper only; the calling test is marked as failed but
        // goes on.
        ASSERT_TRUE(WaitUntil([&] { return ran.load(); }));
    }

    // The caller owns the reference that Create() gives and releases it after handing the event
    // over. Format 0 with an empty endpoint is the plain case: its container has an empty format
    // prefix.
    DispatchEventData* MakeEvent(const std::string& json, uint32_t flags = 0, int32_t format = 0,
        const char* endpoint = "")
    {
        DispatchEventData* event = DispatchEventData::Create();
        event->typeName = "test.event";
        event->json = core::string(json.c_str());
        event->flags = flags;
        event->format = format;
        event->endpoint = endpoint;
        return event;
    }

    // EventJson(7) gives {"n":7}. EventNumbers() searches for exactly this opening, so the two
    // must change together.
    std::string EventJson(int n)
    {
        return "{\"n\":" + std::to_string(n) + "}";
    }

    // The 128-bit hash of the body, with both seeds 0, as 32 lowercase hex digits. The bytes are
    // taken in memory order, not as two printed numbers, so on a little-endian machine the low
    // byte of words[0] comes first. Tests compare the result with the data_block_id header.
    std::string BlockId(const std::string& body)
    {
        uint64_t words[2] = {0, 0};
        SpookyHash::Hash128(body.data(), body.size(), &words[0], &words[1]);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(words);
        std::string hex;
        char pair[3];
        for (int i = 0; i < 16; ++i)
        {
            std::snprintf(pair, sizeof(pair), "%02x", bytes[i]);
            hex += pair;
        }
        return hex;
    }

    // The event numbers of a format 1 body.
    std::vector<int> EventNumbers(const std::string& body)
    {
        std::vector<int> numbers;
        // The searched text is five characters long, so at + 5 is the first digit, and atoi stops
        // at the comma or brace after the number. In {"n":12} it reads 12. A body without events
        // gives an empty list.
        for (size_t at = body.find("{\"n\":"); at != std::string::npos; at = body.find("{\"n\":", at + 1))
            numbers.push_back(std::atoi(body.c_str() + at + 5));
        return numbers;
    }

    // Holds copies of a container's texts, so a test can compare them after the queue has gone on
    // to use the container again.
    struct ClosedContainer
    {
        std::string session;
        std::string prefix;
        std::vector<std::string> events;
    };

    // Stands where the dispatcher would: records what the queue hands over and may keep containers.
    struct RecordingProducerListener : IDataProducerListener
    {
        void OnContainerOpened(EventContainer&) override { ++opened; }
        void OnContainerReady(EventContainer& container) override
        {
            // Runs on the worker, so everything is copied here and only the finished copy is added
            // under the lock.
            ClosedContainer closed{container.GetSession().c_str(), container.GetFormatPrefix().c_str(), {}};
            for (const core::string& e : container.GetRecord().events)
                closed.events.emplace_back(e.c_str());
            std::lock_guard<std::mutex> lock(mutex);
            containers.push_back(closed);
            // Tells the queue whether the container is still held. A held one is not available for
            // further events.
            container.retained = keepContainers;
        }
        // Swapping empties the list, so a call returns only the containers closed since the
        // previous call.
        std::vector<ClosedContainer> Take()
        {
            std::lock_guard<std::mutex> lock(mutex);
            std::vector<ClosedContainer> out;
            out.swap(containers);
            return out;
        }

        std::mutex mutex;
        std::vector<ClosedContainer> containers;
        std::atomic<int> opened{0};
        // Not covered by the mutex. The test changes it right after a Drain(), when no queue job
        // is left to read it.
        bool keepContainers = false;
    };

    // Records download results and upload statuses in the order they arrive, and ignores the other
    // callbacks. They arrive while the test thread polls the counts, so the lists are guarded by
    // the mutex.
    struct RecordingServiceListener : IDispatcherServiceListener
    {
        void OnConfigDownloaded(const char* name, const core::string& etag, bool changed, int32_t status) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            downloads.push_back({name, etag.c_str(), changed, status});
        }
        void OnConfigLoaded(const char*, const core::string&, bool) override {}
        int OnStatsRequested() override { return 0; }
        void OnEventsResponse(const core::string&, const core::string&, uint32_t, uint32_t status) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Status 0 is recorded too: it stands for an upload that got no answer, such as a
            // refused connection.
            responses.push_back(status);
        }
        size_t ResponseCount()
        {
            std::lock_guard<std::mutex> lock(mutex);
            return responses.size();
        }
        size_t DownloadCount()
        {
            std::lock_guard<std::mutex> lock(mutex);
            return downloads.size();
        }

        struct Download
        {
            std::string name;
            std::string etag;
            bool changed;
            int32_t status;
        };
        std::mutex mutex;
        std::vector<Download> downloads;
        std::vector<uint32_t> responses;
    };

    // The engine pieces web requests need, an injected clock and a scratch data folder.
    class AnalyticsDispatchConcurrent : public ::testing::Test
    {
    protected:
        // The job queue and the file system are created only if the process has none yet. The two
        // flags remember this, so that TearDown destroys only what this fixture created.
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
            s_DispatchNow.store(100.0);
            SetAnalyticsClock(&DispatchClock);
            // The process id and the test name keep test programs running side by side out of each
            // other's folders. Removing the folder first clears what an earlier process with the
            // same id may have left.
            m_Base = std::filesystem::temp_directory_path() /
                ("ludex-dispatch-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
            std::filesystem::remove_all(m_Base);
            std::filesystem::create_directories(m_Base);
        }

        void TearDown() override
        {
            SetAnalyticsClock(nullptr);
            // Web requests use the file system and the job queue, so their module is cleaned up
            // before either is destroyed.
            WebRequestModuleCleanup();
            if (m_OwnFileSystem)
                DestroyVirtualFileSystem();
            if (m_OwnQueue)
            {
                // The queue is shut down first and the main thread jobs run after it, so work that
                // finishing jobs hand to the main thread is done before the queue is destroyed.
                GetBackgroundJobQueue()->GetJobQueue()->Shutdown(JobQueue::kQuitWhenEmpty);
                GetBackgroundJobQueue()->ExecuteMainThreadJobs();
                DestroyBackgroundJobQueue();
            }
            std::filesystem::remove_all(m_Base);
        }

        // Must match the layout the service builds from the application id and service type that
        // StartService() passes. Otherwise the counts and prepared containers would concern a
        // folder the service does not use.
        std::filesystem::path ArchivePath() const
        {
            return m_Base / "Ludex" / "1234abcd" / "Analytics" / "ArchivedEvents";
        }

        size_t ArchivedCount() const
        {
            size_t count = 0;
            // The error_code overload reports a folder that cannot be opened instead of throwing,
            // so a missing archive counts as 0.
            std::error_code error;
            for (auto it = std::filesystem::directory_iterator(ArchivePath(), error);
                 !error && it != std::filesystem::directory_iterator(); ++it)
                ++count;
            return count;
        }

        static DispatchConfig Config(const std::string& url, int32_t maxNumInGroup)
        {
            DispatchConfig config;
            config.format = 1;
            config.maxNumInGroup = maxNumInGroup;
            // 0 switches the byte limit off and leaves the split to the event count; a test that
            // wants the limit sets it itself.
            config.maxKbytesInGroup = 0;
            config.eventsUrl = core::string(url.c_str());
            config.eventsUrlNew = config.eventsUrl;
            // The waits in seconds between sends of the same batch. After the last entry, 30
            // repeats.
            config.retryIntervals = {1, 2, 30};
            return config;
        }

        void StartService(DispatcherService& service, const DispatchConfig& config, uint32_t maxInQueue = 300)
        {
            // The type must be set before Initialize(), which names and creates the service folder
            // from it. The queue is started before the dispatcher.
            service.SetServiceType(DispatcherService::kServiceTypeAnalytics);
            service.SetListener(&m_Listener);
            ASSERT_TRUE(service.Initialize(core::string("1234abcd"), 0, core::string(m_Base.c_str())));
            service.StartQueue(core::string("{\"appid\":\"1234abcd\"}"), maxInQueue, 300);
            // The extra header goes with the uploads; the batch test looks for it there.
            service.StartDispatcher(config, {{core::string("debug_device"), core::string("true")}});
        }

        // Archives a container of the given events into the service's archive folder.
        std::string ArchiveContainer(const std::vector<int>& numbers, const std::string& session)
        {
            // Uses the real container class, so the files have the layout the dispatcher reads
            // back. Callers create the archive folder first. The returned name is the container's
            // folder, which lets a test mark or damage it afterwards.
            EventContainer container;
            container.SetFolder(core::string(ArchivePath().c_str()));
            container.SetSession(core::string(session.c_str()));
            for (int n : numbers)
                container.AddEvent(core::string(EventJson(n).c_str()), 0);
            // EXPECT, because ASSERT can be used only in functions that return nothing.
            EXPECT_TRUE(container.Archive());
            return container.GetName().c_str();
        }

        std::filesystem::path m_Base;
        RecordingServiceListener m_Listener;
        bool m_OwnQueue = false;
        bool m_OwnFileSystem = false;
    };
}

TEST_F(AnalyticsDispatchConcurrent, SchedulerRunsJobsOneAtATimeInOrderOnlyWhileInitialised)
{
    struct Record
    {
        std::mutex mutex;
        std::vector<int> order;
        // Number of jobs inside the function at this moment. fetch_add returns the value before
        // adding, so anything but 0 means that a second job is running at the same time.
        std::atomic<int> running{0};
        std::atomic<bool> overlapped{false};
    } record;
    struct Job
    {
        Record* record;
        int index;
    };
    const JobFunc run = [](void* data) {
        Job& job = *static_cast<Job*>(data);
        if (job.record->running.fetch_add(1) != 0)
            job.record->overlapped.store(true);
        // Stretches the job, so that a scheduler running two at once would be caught.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        {
            std::lock_guard<std::mutex> lock(job.record->mutex);
            job.record->order.push_back(job.index);
        }
        job.record->running.fetch_sub(1);
    };
    std::vector<Job> jobs;
    // The vector is filled completely before any address is taken, since growing it would move the
    // elements away from pointers already scheduled.
    for (int i = 0; i < 50; ++i)
        jobs.push_back({&record, i});

    CloudJobScheduler scheduler;
    // Before Initialize() the call still returns true, but job 0 never runs: the expected order
    // begins at 1. The return value is therefore no proof that a job will run.
    EXPECT_TRUE(scheduler.ScheduleJob(run, &jobs[0]));
    ASSERT_TRUE(scheduler.Initialize());
    EXPECT_FALSE(scheduler.Initialize());
    for (int i = 1; i < 50; ++i)
        scheduler.ScheduleJob(run, &jobs[i]);
    Drain(scheduler);
    // Like Initialize(), Shutdown() returns false when there is nothing to do. The last two lines
    // of the test show that a stopped scheduler can be started again.
    EXPECT_TRUE(scheduler.Shutdown());
    EXPECT_FALSE(scheduler.Shutdown());
    std::vector<int> expected;
    for (int i = 1; i < 50; ++i)
        expected.push_back(i);
    // Read without the mutex, as the worker has ended by now.
    EXPECT_EQ(expected, record.order);
    EXPECT_FALSE(record.overlapped.load());
    ASSERT_TRUE(scheduler.Initialize());
    EXPECT_TRUE(scheduler.Shutdown());
}

TEST_F(AnalyticsDispatchConcurrent, QueueClosesContainersByCountFlagsFormatSessionAndTime)
{
    const std::string folder = (m_Base / "archive").string();
    std::filesystem::create_directories(folder);
    CloudJobScheduler scheduler;
    ASSERT_TRUE(scheduler.Initialize());
    RecordingProducerListener listener;
    DataProducer queue;
    ASSERT_TRUE(queue.Initialize(core::string(folder.c_str()), &scheduler));
    queue.SetListener(&listener);
    // Releases the test's own reference whether or not the queue took the event.
    auto add = [&](DispatchEventData* event) {
        const bool accepted = queue.AddEvent(event);
        event->Release();
        return accepted;
    };

    // Before Start only an event that asks for it is taken.
    EXPECT_FALSE(add(MakeEvent(EventJson(0))));
    EXPECT_TRUE(add(MakeEvent(EventJson(1), DispatchEventData::kFlagAcceptWhileStopped)));
    // The session is taken when a container is; placing runs on the worker.
    Drain(scheduler);
    // Session S1, at most 3 events in a container, and a timeout of 300 seconds.
    ASSERT_TRUE(queue.Start(core::string("S1"), 3, 300));
    // Events 2, 3 and 4 fill a container. Event 5 opens the next one, which event 6 closes through
    // its flag although it holds only two.
    for (int n = 2; n <= 5; ++n)
        add(MakeEvent(EventJson(n)));
    add(MakeEvent(EventJson(6), DispatchEventData::kFlagCloseContainer));
    // A container holds a single format and endpoint. Event 7 has both of its own, event 8 has
    // another format and event 9 is plain again, so each of these changes closes the container
    // before it.
    add(MakeEvent(EventJson(7), 0, 3, "http://127.0.0.1:1/alone"));
    add(MakeEvent(EventJson(8), 0, 2));
    add(MakeEvent(EventJson(9)));
    // Event 9 has to be placed before the session changes. Placing happens on the worker, so
    // without this wait it could end up under S2.
    Drain(scheduler);
    queue.SetSessionId(core::string("S2"));
    add(MakeEvent(EventJson(10)));
    // Event 10 closes the S1 container of event 9, but nothing follows to close its own, so the
    // flush does it.
    queue.RequestFlush();
    Drain(scheduler);
    const std::vector<ClosedContainer> closed = listener.Take();
    struct Expected
    {
        std::string session;
        std::string prefix;
        std::vector<int> events;
    };
    // Event 1 came before Start: Start's session change closes its container on the next event.
    const std::vector<Expected> expected = {{"", "", {1}}, {"S1", "", {2, 3, 4}}, {"S1", "", {5, 6}},
        {"S1", "3|http://127.0.0.1:1/alone", {7}}, {"S1", "2", {8}}, {"S1", "", {9}}, {"S2", "", {10}}};
    ASSERT_EQ(expected.size(), closed.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        std::vector<std::string> events;
        for (int n : expected[i].events)
            events.push_back(EventJson(n));
        EXPECT_EQ(expected[i].session, closed[i].session) << i;
        EXPECT_EQ(expected[i].prefix, closed[i].prefix) << i;
        EXPECT_EQ(events, closed[i].events) << i;
    }
    // Events 1 to 10. Event 0 was refused before Start() and is not counted.
    EXPECT_EQ(10u, queue.GetQueuedEventCount());

    // The timeout closes a container while running, not while paused.
    s_DispatchNow.store(1000.0);
    // Opens a container at 1000. At 1299.5 it is 299.5 seconds old, just short of the timeout.
    add(MakeEvent(EventJson(11)));
    Drain(scheduler);
    s_DispatchNow.store(1299.5);
    queue.Update();
    Drain(scheduler);
    EXPECT_TRUE(listener.Take().empty());
    EXPECT_TRUE(queue.Pause());
    // The container is now 400 seconds old, well past the timeout, and stays open only because the
    // queue is paused.
    s_DispatchNow.store(1400.0);
    queue.Update();
    Drain(scheduler);
    EXPECT_TRUE(listener.Take().empty());
    // Start again marks a new session: the next event closes the old container and arms the timer.
    ASSERT_TRUE(queue.Start(core::string("S2"), 3, 300));
    add(MakeEvent(EventJson(12)));
    Drain(scheduler);
    EXPECT_EQ(1u, listener.Take().size());
    // Event 12 opened its container at 1400, so at 1700 exactly 300 seconds have passed: reaching
    // the limit is enough to close it.
    s_DispatchNow.store(1700.0);
    queue.Update();
    Drain(scheduler);
    EXPECT_EQ(1u, listener.Take().size());

    // With both containers held, an event is dropped uncounted.
    listener.keepContainers = true;
    // Events 13 and 14 each close a container that the listener keeps, which uses up both. Event
    // 15 finds none free, so the count goes from 10 to 14 with events 11 to 14.
    add(MakeEvent(EventJson(13), DispatchEventData::kFlagCloseContainer));
    add(MakeEvent(EventJson(14), DispatchEventData::kFlagCloseContainer));
    add(MakeEvent(EventJson(15)));
    Drain(scheduler);
    EXPECT_EQ(2u, listener.Take().size());
    EXPECT_EQ(14u, queue.GetQueuedEventCount());
    EXPECT_FALSE(std::filesystem::is_empty(folder));
    // The queue works through the scheduler, so it is shut down first, its remaining jobs run, and
    // the scheduler stops last.
    queue.Shutdown();
    Drain(scheduler);
    scheduler.Shutdown();
}

TEST_F(AnalyticsDispatchConcurrent, BatchesArePostedWithTheirHeadersAndDeletedAfterTheAnswer)
{
    LoopbackHttpServer server;
    LoopbackHttpRoute ok;
    server.SetRoute("/events", ok);
    DispatcherService service;
    // The queue closes its container at 10 events and the dispatcher sends at most 4 in a body.
    // The tenth event therefore closes the only container without a flag, and it goes out as 4, 4
    // and 2.
    StartService(service, Config(server.Url("/events"), 4), 10);
    for (int n = 1; n <= 10; ++n)
    {
        DispatchEventData* event = MakeEvent(EventJson(n));
        EXPECT_TRUE(service.QueueEvent(event));
        event->Release();
    }
    // A response is reported before its container is deleted, so the wait covers both.
    ASSERT_TRUE(WaitUntil([&] { return m_Listener.ResponseCount() == 3 && ArchivedCount() == 0; }));
    const std::vector<LoopbackHttpRequest> requests = server.GetRequests();
    ASSERT_EQ(3u, requests.size());
    const std::vector<std::vector<int>> batches = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10}};
    for (size_t i = 0; i < 3; ++i)
    {
        const LoopbackHttpRequest& r = requests[i];
        EXPECT_EQ("POST", r.method);
        EXPECT_EQ(batches[i], EventNumbers(r.body));
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(0u, r.body.rfind("{\"header\":{\"appid\":\"1234abcd\"},\"events\":{\"n\":", 0)) << r.body;
        // Nothing fails here, so data_retry_count stays 1 while continuous_request rises from 1 to
        // 3 with the bodies.
        const std::map<std::string, std::string> headers = {{"Content-Type", "application/json"}, {"Accept", "*/*"},
            {"event_count", std::to_string(batches[i].size())}, {"data_retry_count", "1"},
            {"continuous_request", std::to_string(i + 1)}, {"expired_session_dropped", "0"}, {"debug_device", "true"},
            {"data_block_id", BlockId(r.body)}};
        for (const auto& [name, value] : headers)
        {
            const std::string* got = r.Header(name.c_str());
            ASSERT_NE(nullptr, got) << name;
            EXPECT_EQ(value, *got) << name;
        }
        // Its value depends on the time of sending, so only its presence is checked.
        ASSERT_NE(nullptr, r.Header("request_ts"));
    }
    // The statistics are the worker's: read once it stopped.
    EXPECT_TRUE(service.Shutdown());
    EXPECT_EQ(10u, service.GetDataDispatcher().GetStat("dispatched_events"));
    // Containers are counted, not bodies: the three uploads came from a single container.
    EXPECT_EQ(1u, service.GetDataDispatcher().GetStat("dispatched_containers"));
    EXPECT_EQ(200u, service.GetDataDispatcher().GetStat("last_response"));
}

// A configuration given while the dispatcher runs (a resumed session's new document) is the one
// its next batches use.
TEST_F(AnalyticsDispatchConcurrent, ARunningDispatcherTakesANewConfiguration)
{
    LoopbackHttpServer server;
    server.SetRoute("/first", LoopbackHttpRoute());
    server.SetRoute("/second", LoopbackHttpRoute());
    DispatcherService service;
    StartService(service, Config(server.Url("/first"), 30));
    // The flag closes the container at once, so an event is sent without waiting for 30 of them or
    // for the timeout.
    auto send = [&](int n) {
        DispatchEventData* event = MakeEvent(EventJson(n), DispatchEventData::kFlagCloseContainer);
        service.QueueEvent(event);
        event->Release();
    };
    send(1);
    ASSERT_TRUE(WaitUntil([&] { return m_Listener.ResponseCount() == 1; }));
    // Makes sure that the next call reaches a dispatcher that is already running, which is the
    // case under test.
    ASSERT_EQ(kRunStateRunning, service.GetDataDispatcher().GetRunState());
    EXPECT_TRUE(service.StartDispatcher(Config(server.Url("/second"), 1), {}));
    EXPECT_EQ(1, service.GetDispatchConfig().maxNumInGroup);
    send(2);
    send(3);
    // Events 2 and 3 go out in separate bodies, which makes three responses with the first one.
    ASSERT_TRUE(WaitUntil([&] { return m_Listener.ResponseCount() == 3; }));
    const std::vector<LoopbackHttpRequest> requests = server.GetRequests();
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ("/first", requests[0].path);
    EXPECT_EQ("/second", requests[1].path);
    EXPECT_EQ("/second", requests[2].path);
    EXPECT_TRUE(service.Shutdown());
}

TEST_F(AnalyticsDispatchConcurrent, TheByteLimitSplitsBodiesButAnEventLargerThanItStillGoes)
{
    LoopbackHttpServer server;
    server.SetRoute("/events", LoopbackHttpRoute());
    DispatchConfig config = Config(server.Url("/events"), 30);
    config.maxKbytesInGroup = 1;
    DispatcherService service;
    // Five events fill the queue's container, so the split seen below is the dispatcher's alone.
    StartService(service, config, 5);
    const size_t sizes[] = {400, 400, 400, 2000, 10};
    for (int n = 1; n <= 5; ++n)
    {
        std::string json = EventJson(n);
        // Puts the padding before the closing brace, so the text stays valid JSON. With 400
        // characters of padding an event is 416 bytes long: 7 for {"n":1} and 9 for the added key
        // and quotes.
        json.insert(json.size() - 1, ",\"pad\":\"" + std::string(sizes[n - 1], 'p') + "\"");
        DispatchEventData* event = MakeEvent(json);
        service.QueueEvent(event);
        event->Release();
    }
    ASSERT_TRUE(WaitUntil([&] { return m_Listener.ResponseCount() == 4 && ArchivedCount() == 0; }));
    std::vector<std::vector<int>> bodies;
    for (const LoopbackHttpRequest& r : server.GetRequests())
        bodies.push_back(EventNumbers(r.body));
    // The limit is 1024 bytes. Events 1 and 2 make 832 and event 3 would bring it to 1248, so it
    // starts a new body. Event 4 is over the limit by itself and goes alone, which leaves the
    // small event 5 for a last body.
    EXPECT_EQ((std::vector<std::vector<int>>{{1, 2}, {3}, {4}, {5}}), bodies);
    EXPECT_TRUE(service.Shutdown());
}

TEST_F(AnalyticsDispatchConcurrent, FailuresRetryOnScheduleAndOnlyAnAnswerDeletes)
{
    uint16_t closedPort = 0;
    {
        // Takes a free port and gives it up again at the end of the block, so that connecting to
        // it is refused.
        LoopbackHttpServer gone;
        closedPort = gone.GetPort();
    }
    LoopbackHttpServer server;
    std::atomic<int> calls{0};
    // The first call gets a 503, the second a 200 that breaks off after 3 of 100 announced bytes,
    // and later ones a complete 200. The counter is atomic because the handler runs outside the
    // test thread.
    server.SetHandler("/flaky", [&](const LoopbackHttpRequest&) {
        LoopbackHttpRoute route;
        const int call = calls.fetch_add(1);
        route.status = call == 0 ? 503 : 200;
        if (call == 1)
        {
            // Cut off mid-answer.
            route.body = "abc";
            route.announcedLength = 100;
        }
        return route;
    });
    // A 404 is a complete answer, so the event is sent once and then deleted, just as after a 200.
    LoopbackHttpRoute missing;
    missing.status = 404;
    server.SetRoute("/missing", missing);

    struct Case
    {
        std::string url;
        std::vector<uint32_t> statuses;
    };
    const std::vector<Case> cases = {{server.Url("/flaky"), {503, 200, 200}},
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/events", {0, 0, 0, 0}}, {server.Url("/missing"), {404}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.url);
        // Cleared without the lock, since the service of the previous case has been shut down.
        m_Listener.responses.clear();
        s_DispatchNow.store(100.0);
        DispatcherService service;
        StartService(service, Config(c.url, 30));
        DispatchEventData* event = MakeEvent(EventJson(1), DispatchEventData::kFlagCloseContainer);
        service.QueueEvent(event);
        event->Release();
        // Waits 1, 2, 30, 30 ... seconds of the injected clock between sends.
        const double waits[] = {1, 2, 30};
        for (size_t i = 0; i + 1 < c.statuses.size(); ++i)
        {
            ASSERT_TRUE(WaitUntil([&] { return m_Listener.ResponseCount() == i + 1; }));
            // The response is reported before the wait is armed. Moving the clock in between would
            // start the wait from the later time and upset the steps below.
            ASSERT_TRUE(WaitUntil([&] { return service.GetDataDispatcher().GetWaitSeconds() != 0; }));
            EXPECT_EQ(1u, ArchivedCount());
            // Goes to half a second before the wait ends, where Update() must not send. In the
            // first round the clock stands at 100.5 and the retry is due at 101. The short sleep
            // gives an early send time to show up.
            s_DispatchNow.store(s_DispatchNow.load() + waits[std::min<size_t>(i, 2)] - 0.5);
            service.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(i + 1, m_Listener.ResponseCount());
            s_DispatchNow.store(s_DispatchNow.load() + 0.5);
            service.Update();
        }
        ASSERT_TRUE(WaitUntil([&] { return m_Listener.ResponseCount() == c.statuses.size(); }));
        {
            std::lock_guard<std::mutex> lock(m_Listener.mutex);
            // The cut-off answer still reports its status, but as a failed transfer it is sent again.
            EXPECT_EQ(c.statuses, m_Listener.responses);
        }
        // The refused case ends with status 0 and must keep its container; the other two must lose
        // theirs.
        const bool answered = c.statuses.back() != 0;
        EXPECT_TRUE(WaitUntil([&] { return (ArchivedCount() == 0) == answered; }));
        EXPECT_TRUE(service.Shutdown());
        // Unanswered events stay archived for the next run.
        EXPECT_EQ(answered ? 0u : 1u, ArchivedCount());
        // Clears the archive, so that the next case does not send this one's leftover event.
        std::filesystem::remove_all(m_Base / "Ludex");
    }
    const std::vector<LoopbackHttpRequest> requests = server.GetRequests();
    // Three calls to /flaky and one to /missing. The refused sends never reached this server.
    ASSERT_EQ(4u, requests.size());
    for (size_t i = 0; i < 3; ++i)
    {
        // The count in the header rises from 1 to 3 while the body stays the same to the byte, so
        // a repeated body also keeps its block id.
        EXPECT_EQ(std::to_string(i + 1), *requests[i].Header("data_retry_count"));
        EXPECT_EQ(requests[0].body, requests[i].body);
    }
}

TEST_F(AnalyticsDispatchConcurrent, EarlierRunsAreSentFirstAndBadMarkedOrExpiredFoldersAreRemoved)
{
    std::filesystem::create_directories(ArchivePath());
    const std::string good = ArchiveContainer({1, 2}, "{\"appid\":\"old\"}");
    const std::string other = ArchiveContainer({3}, "{\"appid\":\"other\"}");
    // A folder stands where the event file belongs, so this container cannot be read.
    std::filesystem::create_directories(ArchivePath() / "5.00000001" / "e");
    const std::string marked = ArchiveContainer({4}, "{\"appid\":\"old\"}");
    // An empty file named "d" marks the container as finished. Event 4 must therefore appear in
    // neither body, although its event file is intact.
    std::ofstream(ArchivePath() / marked / "d").close();
    // The first part of a container's name is its time in seconds multiplied by 100000. This one
    // is three days old, against the one day of expiry set below.
    const uint64_t old = (EpochMilliseconds() / 1000 - 3 * 86400) * 100000;
    std::filesystem::create_directories(ArchivePath() / (std::to_string(old) + ".00000001"));
    std::ofstream(ArchivePath() / (std::to_string(old) + ".00000001") / "e") << "{\"n\":5}\n";
    // An unreadable event line is skipped and counted; a container of nothing else is removed.
    std::ofstream(ArchivePath() / good / "e", std::ios::app) << "not json\n";
    std::filesystem::create_directories(ArchivePath() / "7.00000001");
    // The second line is valid JSON but not an object, so it counts as a bad event as well.
    std::ofstream(ArchivePath() / "7.00000001" / "e") << "not json\n[1]\n";

    LoopbackHttpServer server;
    server.SetRoute("/events", LoopbackHttpRoute());
    LogCapture log;
    DispatchConfig config = Config(server.Url("/events"), 30);
    config.archivedSessionExpirySeconds = 86400;
    DispatcherService service;
    StartService(service, config);
    ASSERT_TRUE(WaitUntil([&] { return m_Listener.ResponseCount() == 2 && ArchivedCount() == 0; }));
    const std::vector<LoopbackHttpRequest> requests = server.GetRequests();
    ASSERT_EQ(2u, requests.size());
    // The two containers would fit into one body by count, but they were archived with different
    // session headers and a body carries only one.
    EXPECT_EQ((std::vector<int>{1, 2}), EventNumbers(requests[0].body));
    EXPECT_EQ("1", *requests[0].Header("expired_session_dropped"));
    EXPECT_NE(std::string::npos, requests[0].body.find("{\"appid\":\"old\"}"));
    EXPECT_EQ((std::vector<int>{3}), EventNumbers(requests[1].body));
    EXPECT_TRUE(service.Shutdown());
    const LudexEngine::Analytics::DataDispatcher& dispatcher = service.GetDataDispatcher();
    EXPECT_EQ(1u, dispatcher.GetStat("bad_containers"));
    EXPECT_EQ(1u, dispatcher.GetStat("dropped_containers"));
    EXPECT_EQ(1u, dispatcher.GetStat("expired_containers"));
    // One line was added to the good container and two stand in the last one.
    EXPECT_EQ(3u, dispatcher.GetStat("dropped_bad_events"));
    EXPECT_EQ(3u, dispatcher.GetStat("bad_events"));
    // The six folders prepared above: two to send, one unreadable, one marked, one expired and one
    // with only bad lines.
    EXPECT_EQ(6u, dispatcher.GetStat("found_past_containers"));
    // The damaged container is only counted: the statistics report it, the dispatcher logs nothing.
    for (const std::string& message : log.Messages())
        EXPECT_EQ(std::string::npos, message.find("Analytics:")) << message;
}

// A container of invalid events alone makes no upload: it is removed with the next finished one.
TEST_F(AnalyticsDispatchConcurrent, AContainerOfOnlyInvalidEventsGoesWithTheNextUpload)
{
    std::filesystem::create_directories(ArchivePath() / "7.00000001");
    std::ofstream(ArchivePath() / "7.00000001" / "e") << "not json\n[1]\n";
    LoopbackHttpServer server;
    server.SetRoute("/events", LoopbackHttpRoute());
    {
        DispatcherService service;
        StartService(service, Config(server.Url("/events"), 30));
        // Nothing was queued, so this run only reads the archive. It counts the two bad lines and
        // sends nothing, and the container stays on disk.
        EXPECT_TRUE(service.Shutdown());
        EXPECT_EQ(0u, server.GetRequestCount());
        EXPECT_EQ(2u, service.GetDataDispatcher().GetStat("bad_events"));
        EXPECT_EQ(1u, ArchivedCount());
    }
    DispatcherService service;
    // With room for one event, the container closes as soon as the event is queued.
    StartService(service, Config(server.Url("/events"), 30), 1);
    DispatchEventData* event = MakeEvent(EventJson(1));
    EXPECT_TRUE(service.QueueEvent(event));
    event->Release();
    ASSERT_TRUE(WaitUntil([&] { return m_Listener.ResponseCount() == 1 && ArchivedCount() == 0; }));
    EXPECT_TRUE(service.Shutdown());
    // The new event's container and the one with only bad lines, which is removed and counted
    // along with it.
    EXPECT_EQ(2u, service.GetDataDispatcher().GetStat("dispatched_containers"));
}

TEST_F(AnalyticsDispatchConcurrent, ConfigDownloadKeepsTheCacheOnNotModified)
{
    LoopbackHttpServer server;
    LoopbackHttpRoute route;
    route.body = "{\"connect\":{}}";
    // The quotes belong to the entity tag, so they are also sent back in If-None-Match below.
    route.etag = "\"v1\"";
    server.SetRoute("/config", route);
    DispatcherService service;
    StartService(service, Config(server.Url("/events"), 30));
    const std::filesystem::path file = m_Base / "Ludex" / "1234abcd" / "Analytics" / "config";
    auto text = [&] {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    const std::vector<DispatchHeader> json = {{core::string("Accept"), core::string("*/*")},
        {core::string("Content-Type"), core::string("application/json")}};
    // A request with a body goes out as POST and one without as GET, as the recorded methods show
    // further down.
    ASSERT_TRUE(service.FetchConfig(core::string(server.Url("/config").c_str()), "config", json,
        core::string("{\"common\":{}}\n")));
    ASSERT_TRUE(WaitUntil([&] { return m_Listener.DownloadCount() == 1; }));
    EXPECT_EQ("{\"connect\":{}}", text());
    std::vector<DispatchHeader> revalidate = json;
    revalidate.push_back({core::string("If-None-Match"), core::string("\"v1\"")});
    // The server still has the same tag, so it answers 304 without a new document. The file must
    // keep the text of the first download.
    ASSERT_TRUE(service.FetchConfig(core::string(server.Url("/config").c_str()), "config", revalidate, core::string()));
    ASSERT_TRUE(WaitUntil([&] { return m_Listener.DownloadCount() == 2; }));
    EXPECT_EQ("{\"connect\":{}}", text());
    core::string cached;
    EXPECT_TRUE(service.ReadFile("config", cached));
    EXPECT_EQ("{\"connect\":{}}", std::string(cached.c_str()));
    {
        std::lock_guard<std::mutex> lock(m_Listener.mutex);
        EXPECT_EQ("config", m_Listener.downloads[0].name);
        EXPECT_EQ("\"v1\"", m_Listener.downloads[0].etag);
        // Only the first download reports a change. For the second one, status 304 and the
        // unchanged flag tell the listener that the stored file is still current.
        EXPECT_TRUE(m_Listener.downloads[0].changed);
        EXPECT_EQ(200, m_Listener.downloads[0].status);
        EXPECT_FALSE(m_Listener.downloads[1].changed);
        EXPECT_EQ(304, m_Listener.downloads[1].status);
    }
    const std::vector<LoopbackHttpRequest> requests = server.GetRequests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("POST", requests[0].method);
    EXPECT_EQ("{\"common\":{}}\n", requests[0].body);
    EXPECT_EQ("GET", requests[1].method);
    EXPECT_EQ(304u, service.GetConfigResponse());
    EXPECT_TRUE(service.Shutdown());
    // After Shutdown() there is no worker to read or download, so both calls are refused at once.
    EXPECT_FALSE(service.ReadFileAsync("config"));
    EXPECT_FALSE(service.FetchConfig(core::string(server.Url("/config").c_str()), "config", json, core::string()));
}

TEST_F(AnalyticsDispatchConcurrent, TheServiceTypeIndexNamesTheServiceFolder)
{
    struct Case
    {
        int32_t index;
        const char* name;
    };
    // -2: the type is never set.
    const Case cases[] = {{-2, "UnknownType"}, {0, "UnknownType"}, {1, "Analytics"}, {2, "Editor"}, {3, "UnknownType"},
        {-1, "UnknownType"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        DispatcherService service;
        if (c.index != -2)
            service.SetServiceType(c.index);
        ASSERT_TRUE(service.Initialize(core::string("1234abcd"), 0, core::string(m_Base.c_str())));
        const std::filesystem::path archive = m_Base / "Ludex" / "1234abcd" / c.name / "ArchivedEvents";
        EXPECT_EQ(archive.string(), std::string(service.GetArchiveFolder().c_str()));
        EXPECT_TRUE(std::filesystem::is_directory(archive));
        EXPECT_TRUE(service.Shutdown());
        // Four of the cases use the same folder name, so it is removed to make sure that the next
        // Initialize() creates it itself.
        std::filesystem::remove_all(m_Base / "Ludex");
    }
}

TEST_F(AnalyticsDispatchConcurrent, ResettingTheRetryWaitKeepsAnArmedWaitWhenTheFirstEntryIsZero)
{
    uint16_t closedPort = 0;
    {
        LoopbackHttpServer gone;
        closedPort = gone.GetPort();
    }
    DispatchConfig config = Config("http://127.0.0.1:" + std::to_string(closedPort) + "/events", 30);
    // A first entry of 0 does not mean an immediate retry: the wait becomes 60 seconds, as checked
    // below.
    config.retryIntervals = {0};
    DispatcherService service;
    StartService(service, config);
    DispatchEventData* event = MakeEvent(EventJson(1), DispatchEventData::kFlagCloseContainer);
    service.QueueEvent(event);
    event->Release();
    ASSERT_TRUE(WaitUntil([&] { return m_Listener.ResponseCount() == 1; }));
    // The wait is armed after the response is reported, so it needs a wait of its own.
    ASSERT_TRUE(WaitUntil([&] { return service.GetDataDispatcher().GetWaitSeconds() != 0; }));
    EXPECT_EQ(60u, service.GetDataDispatcher().GetWaitSeconds());
    // With 0 as the first entry the reset has no shorter wait to go back to, so the armed 60
    // seconds stay.
    service.ResetRetryWait();
    EXPECT_EQ(60u, service.GetDataDispatcher().GetWaitSeconds());
    // The kept wait still ends in a retry.
    s_DispatchNow.store(s_DispatchNow.load() + 60.5);
    service.Update();
    EXPECT_TRUE(WaitUntil([&] { return m_Listener.ResponseCount() == 2; }));
    EXPECT_TRUE(service.Shutdown());
}

TEST_F(AnalyticsDispatchConcurrent, ShutdownDuringAStalledUploadEndsAndKeepsTheEvents)
{
    LoopbackHttpServer server;
    LoopbackHttpRoute stalled;
    // The server holds its answer back for 20 seconds, far longer than Shutdown() may take.
    stalled.stallMs = 20000;
    server.SetRoute("/events", stalled);
    DispatcherService service;
    StartService(service, Config(server.Url("/events"), 30));
    DispatchEventData* event = MakeEvent(EventJson(1), DispatchEventData::kFlagCloseContainer);
    service.QueueEvent(event);
    event->Release();
    // Shutdown() must meet an upload that is already under way, so the test waits until the
    // request has reached the server.
    ASSERT_TRUE(WaitUntil([&] { return server.GetRequestCount() == 1; }));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(service.Shutdown());
    // Well below the 20 seconds of the stall, so Shutdown() cannot have waited for the answer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
    EXPECT_EQ(1u, ArchivedCount());
}

// The child of the kill test: dispatches the archive it is given until it is empty.
TEST(AnalyticsDispatchChildConcurrent, DispatchesTheArchive)
{
    // The parent passes the archive and the server through these variables. In a normal run of the
    // test program they are not set, and the test is skipped.
    const char* base = std::getenv("LUDEX_DISPATCH_CHILD_BASE");
    const char* url = std::getenv("LUDEX_DISPATCH_CHILD_URL");
    if (base == nullptr || url == nullptr)
        GTEST_SKIP() << "runs only in the child process";
    // This test has no fixture, as the data folder belongs to the parent. It therefore sets up the
    // engine pieces itself.
    CreateBackgroundJobQueue();
    if (GetVirtualFileSystem() == nullptr)
        CreateVirtualFileSystem();
    WebRequestModuleInitialize();
    // Retries of one engine second take 20 ms.
    static const auto s_Start = std::chrono::steady_clock::now();
    SetAnalyticsClock([] {
        return 100.0 + 50.0 * std::chrono::duration<double>(std::chrono::steady_clock::now() - s_Start).count();
    });
    DispatchConfig config;
    config.format = 1;
    // Equal to the number of events in a container, so that a container makes exactly one body.
    config.maxNumInGroup = 3;
    config.maxKbytesInGroup = 0;
    config.maxContinuousRequest = 0;
    config.eventsUrl = config.eventsUrlNew = core::string(url);
    config.retryIntervals = {1};
    DispatcherService service;
    service.SetServiceType(DispatcherService::kServiceTypeAnalytics);
    service.Initialize(core::string("1234abcd"), 0, core::string(base));
    // The queue is not started: this process only sends what is already in the archive.
    service.StartDispatcher(config, {});
    const std::filesystem::path archive = std::filesystem::path(base) / "Ludex" / "1234abcd" / "Analytics" /
        "ArchivedEvents";
    const bool emptied = WaitUntil(
        [&] {
            // Update() is what lets a finished retry wait lead to a new send, so it has to be
            // called while waiting.
            service.Update();
            return std::filesystem::is_empty(archive);
        },
        60.0);
    service.Shutdown();
    // Ends the process without destructors or a test report. The parent reads only the exit code:
    // 0 for an emptied archive, 3 for a timeout.
    std::_Exit(emptied ? 0 : 3);
}

TEST_F(AnalyticsDispatchConcurrent, KilledWhileDispatchingEveryArchivedEventIsSentExactlyOnce)
{
    // 400 containers of 3 events in 3 sessions; one body per container, so a body sent again after a
    // kill carries the same block id and the collector keeps it once.
    std::filesystem::create_directories(ArchivePath());
    std::set<int> archived;
    for (int c = 0; c < 400; ++c)
    {
        std::vector<int> numbers;
        // Container 5, for example, holds 15, 16 and 17. Over all containers the numbers run from
        // 0 to 1199 without repeats.
        for (int e = 0; e < 3; ++e)
            numbers.push_back(c * 3 + e);
        archived.insert(numbers.begin(), numbers.end());
        // Neighbouring containers get different session headers, so they cannot share a body.
        ArchiveContainer(numbers, "{\"session\":" + std::to_string(c % 3) + "}");
    }

    // Guards the two results below, which the server's handler writes.
    std::mutex mutex;
    std::map<std::string, std::string> accepted;
    size_t duplicates = 0;
    // Fixed seeds here and for the kills repeat the same series of choices in every run; the
    // timing between the processes still varies.
    std::mt19937 serverRandom(175);
    LoopbackHttpServer server;
    server.SetHandler("/events", [&](const LoopbackHttpRequest& request) {
        std::lock_guard<std::mutex> lock(mutex);
        LoopbackHttpRoute route;
        const unsigned roll = serverRandom() % 10;
        // About one request in ten gets a 503 and one in ten a broken answer. Neither body is
        // stored, because the child has to send it again. Another tenth is accepted after 30 ms,
        // which leaves more time for a kill during the upload.
        if (roll == 0)
            route.status = 503;
        else if (roll == 1)
        {
            route.body = "ab";
            route.announcedLength = 50;
        }
        else
        {
            if (roll == 2)
                route.stallMs = 30;
            const std::string* id = request.Header("data_block_id");
            const std::string key = id != nullptr ? *id : std::string();
            EXPECT_EQ(BlockId(request.body), key);
            // Adds 1 when the block id was accepted before. This happens when the child is killed
            // after the server has answered but before the container is deleted. Storing the body
            // again replaces an equal one.
            duplicates += accepted.count(key);
            accepted[key] = request.body;
        }
        return route;
    });

    char exe[4096];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    ASSERT_GT(length, 0);
    // readlink does not terminate the text, so one byte of the buffer was kept free for this.
    exe[length] = '\0';
    const ProgramEnvironment childEnvironment = {{"LUDEX_DISPATCH_CHILD_BASE", m_Base.string()},
        {"LUDEX_DISPATCH_CHILD_URL", server.Url("/events")}};
    // Each run's output goes to a file, read when a run fails.
    const std::string childLog = (m_Base / "child.log").string();
    auto childOutput = [&] {
        std::ifstream in(childLog, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    // The child is this test program, which links the socket guard itself.
    auto spawn = [&] {
        // The filter selects only the child test, so the new process does not start this test
        // again.
        return StartProgramToFile({exe, "--gtest_filter=AnalyticsDispatchChildConcurrent.*"}, childLog,
            childEnvironment, false);
    };
    std::mt19937 killRandom(1750);
    int killedWhileSending = 0;
    int rounds = 0;
    for (; rounds < 100 && ArchivedCount() != 0; ++rounds)
    {
        // Killed a few milliseconds after this run's first upload reached the server (or, in
        // every fourth run, at a random point of its start).
        const size_t before = server.GetRequestCount();
        const pid_t pid = spawn();
        ASSERT_GT(pid, 0);
        // Up to 150 ms after the start, which can fall before the first upload. The other rounds
        // wait for an upload, and then up to 6 ms more pass before the kill.
        if (rounds % 4 == 3)
            std::this_thread::sleep_for(std::chrono::microseconds(killRandom() % 150000));
        else
            WaitUntil([&] { return server.GetRequestCount() > before; }, 3.0);
        std::this_thread::sleep_for(std::chrono::microseconds(killRandom() % 6000));
        ::kill(pid, SIGKILL);
        int status = 0;
        // Waits for the child to be gone before the next one starts, so two processes never work
        // on the archive at once.
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        // Counts a round only if an upload arrived in it and the signal ended the child, not if it
        // had already exited by itself.
        killedWhileSending += server.GetRequestCount() > before && WIFSIGNALED(status);
    }
    // One undisturbed run sends what the kills left behind.
    const pid_t last = spawn();
    ASSERT_GT(last, 0);
    int status = 0;
    ASSERT_EQ(last, waitpid(last, &status, 0));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ":\n" << childOutput();
    EXPECT_EQ(0u, ArchivedCount());

    std::lock_guard<std::mutex> lock(mutex);
    // A multiset keeps repeats. An event accepted in two bodies with different block ids would
    // show up twice here, while a set would hide it.
    std::multiset<int> sent;
    for (const auto& [id, body] : accepted)
    {
        const std::vector<int> numbers = EventNumbers(body);
        sent.insert(numbers.begin(), numbers.end());
    }
    EXPECT_EQ(std::multiset<int>(archived.begin(), archived.end()), sent);
    // 75 of the 100 rounds wait for an upload before the kill. Demanding 60 proves that most kills
    // hit a dispatcher at work and leaves room for slow machines.
    EXPECT_GE(killedWhileSending, 60);
    // The loop ends early once the archive is empty, so this checks that the containers outlasted
    // all the kills.
    EXPECT_EQ(100, rounds);
    RecordProperty("KilledWhileSending", killedWhileSending);
    // Only reported, not checked, since it depends on where the kills happened to fall.
    RecordProperty("BodiesAnsweredTwice", int(duplicates));
}
