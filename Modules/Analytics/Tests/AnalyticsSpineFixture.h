// The analytics service's test fixture: scratch user folders and preferences, an injected clock,
// loopback connect settings, web requests, a worker gate and main-thread pumping.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "Modules/Analytics/CoreStats/AnalyticsSessionService.h"
#include "Modules/Analytics/CoreStats/LudexAnalytics.h"
#include "Modules/Analytics/Dispatcher/CloudJobScheduler.h"
#include "Modules/Analytics/LudexConnectSettings.h"
#include "Modules/LudexWebRequest/LudexWebRequest.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Platform/Foundation/UserDefaults.h"
#include "PlatformDependent/iPhoneFiles/PlayerPrefs.h"
#include "PlatformDependent/iPhoneFiles/UserFolders.h"
#include "Runtime/BaseClasses/Tests/ScopedTestManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "Testing/LogCapture.h"
#include "Testing/LoopbackHttpServer.h"

namespace
{
    // Read by the cloud job worker too.
    std::atomic<double> s_SpineNow{0.0};
    double SpineClock()
    {
        return s_SpineNow;
    }

    typedef std::tuple<int32_t, uint64_t, uint64_t, uint64_t, int32_t> SessionNotice;
    std::vector<SessionNotice> s_SessionNotices;
    void RecordSessionNotice(int32_t state, uint64_t id, uint64_t elapsed, uint64_t count, int32_t reason)
    {
        s_SessionNotices.emplace_back(state, id, elapsed, count, reason);
    }

    inline void SetMilliseconds(uint64_t ms)
    {
        s_SpineNow = double(ms) / 1000.0;
    }

    class AnalyticsSpineTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureEngineStarted(); }

        void SetUp() override
        {
            DestroyLudexAnalytics();
            DestroyAnalyticsSessionService();
            // The persistent data path is found through the engine's file system.
            m_CreatedFileSystem = GetVirtualFileSystem() == nullptr;
            if (m_CreatedFileSystem)
                CreateVirtualFileSystem();
            m_PreviousDocuments = GetUserDocumentsFolder().c_str();
            m_PreviousCaches = GetUserCachesFolder().c_str();
            m_PreviousLibrary = GetUserLibraryFolder().c_str();
            m_Folder = std::filesystem::temp_directory_path() /
                ("ludex-analytics-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
            std::filesystem::remove_all(m_Folder);
            std::filesystem::create_directories(m_Folder / "Library");
            std::filesystem::create_directories(m_Folder / "Documents");
            std::filesystem::create_directories(m_Folder / "Caches");
            SetUserFolders((m_Folder / "Documents").c_str(), (m_Folder / "Caches").c_str(),
                (m_Folder / "Library").c_str());
            plat::UserDefaults::Standard().Reset();
            ReloadPlayerPrefsStorage();
            SetAnalyticsClock(&SpineClock);
            s_SpineNow = 10.0;
            s_SessionNotices.clear();
            GlobalCallbacks::Get().sessionStateChanged.Register(&RecordSessionNotice);
        }

        void TearDown() override
        {
            GlobalCallbacks::Get().sessionStateChanged.Unregister(&RecordSessionNotice);
            DestroyLudexAnalytics();
            DestroyAnalyticsSessionService();
            SetAnalyticsClock(nullptr);
            plat::UserDefaults::Standard().Reset();
            SetUserFolders(m_PreviousDocuments.c_str(), m_PreviousCaches.c_str(), m_PreviousLibrary.c_str());
            ReloadPlayerPrefsStorage();
            std::filesystem::remove_all(m_Folder);
            if (m_CreatedFileSystem)
                DestroyVirtualFileSystem();
            // The module's own objects, as its initialise step made them.
            CreateAnalyticsSessionService();
            CreateLudexAnalytics();
        }

        static void LoadFirstScene()
        {
            AwakeFromLoadQueue queue(kMemTempAlloc);
            GlobalCallbacks::Get().afterSceneAwake.Invoke(1, queue, 2);
        }

        // The session and analytics services made and the first scene's start run through.
        static LudexAnalytics& StartAnalytics()
        {
            CreateAnalyticsSessionService();
            CreateLudexAnalytics();
            LoadFirstScene();
            RunMainThreadJobs();
            return *GetLudexAnalyticsPtr();
        }

        static std::vector<std::string> DispatchedTypes()
        {
            std::vector<std::string> types;
            for (const DispatchEventData* record : GetLudexAnalyticsPtr()->GetDispatcher().GetQueuedEvents())
                types.emplace_back(record->typeName.c_str());
            return types;
        }

        // The configuration road runs on the cloud job worker and comes back as main-thread jobs,
        // which run in the per-frame update: pumps them until the service has left Prepared.
        static void RunMainThreadJobs()
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            for (;;)
            {
                if (BackgroundJobQueue* queue = GetBackgroundJobQueue())
                    queue->ExecuteMainThreadJobs();
                LudexAnalytics* analytics = GetLudexAnalyticsPtr();
                if (analytics != nullptr)
                    analytics->Update();
                if (analytics == nullptr || analytics->GetState() != kAnalyticsPrepared ||
                    std::chrono::steady_clock::now() > end)
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }

        std::filesystem::path m_Folder;
        bool m_CreatedFileSystem = false;
        std::string m_PreviousDocuments;
        std::string m_PreviousCaches;
        std::string m_PreviousLibrary;
    };

    // Connect settings of a project whose analytics talks to a loopback address.
    struct LoopbackConnectSettings
    {
        LoopbackConnectSettings(const char* configUrl, const char* eventUrl) : manager(kLudexConnectSettings)
        {
            manager->m_Enabled = true;
            manager->m_TestMode = true;
            manager->m_ConfigUrl = configUrl;
            manager->m_EventUrl = eventUrl;
            manager->m_LudexAnalyticsSettings.m_Enabled = true;
        }
        ScopedTestManager<LudexConnectSettings> manager;
    };

    // Web requests for one test: the background job queue they need and the request module. The
    // analytics service goes first, while they still run.
    struct ScopedWebRequests
    {
        ScopedWebRequests()
        {
            if (GetBackgroundJobQueue() == nullptr)
            {
                CreateBackgroundJobQueue();
                ownQueue = true;
            }
            WebRequestModuleInitialize();
        }
        ~ScopedWebRequests()
        {
            DestroyLudexAnalytics();
            WebRequestModuleCleanup();
            if (ownQueue)
            {
                GetBackgroundJobQueue()->GetJobQueue()->Shutdown(JobQueue::kQuitWhenEmpty);
                GetBackgroundJobQueue()->ExecuteMainThreadJobs();
                DestroyBackgroundJobQueue();
            }
        }
        bool ownQueue = false;
    };

    // Holds the cloud job worker in a job of its own from when that job starts until opened (at the
    // latest when the gate goes), so the jobs queued behind it wait.
    class WorkerGate
    {
    public:
        explicit WorkerGate(CloudJobScheduler& scheduler) : m_State(std::make_shared<State>())
        {
            scheduler.ScheduleJob(&Hold, new std::shared_ptr<State>(m_State));
        }
        ~WorkerGate() { Open(); }
        WorkerGate(const WorkerGate&) = delete;
        WorkerGate& operator=(const WorkerGate&) = delete;

        void Open()
        {
            std::lock_guard<std::mutex> lock(m_State->mutex);
            m_State->open = true;
            m_State->wake.notify_all();
        }
        bool Entered() const { return m_State->entered.load(); }

    private:
        struct State
        {
            std::mutex mutex;
            std::condition_variable wake;
            bool open = false;
            std::atomic<bool> entered{false};
        };
        static void Hold(void* data)
        {
            std::shared_ptr<State>* held = static_cast<std::shared_ptr<State>*>(data);
            State& state = **held;
            state.entered.store(true);
            {
                std::unique_lock<std::mutex> lock(state.mutex);
                state.wake.wait(lock, [&] { return state.open; });
            }
            delete held;
        }
        std::shared_ptr<State> m_State;
    };

    // Waits without running main-thread jobs.
    inline bool WaitFor(const std::function<bool()>& condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Runs main-thread jobs and the per-frame update for a while, once at least.
    inline void PumpFor(std::chrono::milliseconds time)
    {
        const auto end = std::chrono::steady_clock::now() + time;
        // At least one pass: a main thread descheduled past the end before its first look would
        // leave queued main-thread jobs unrun, and a test that queues a worker gate next would put
        // the gate before the job those main-thread jobs post.
        do
        {
            if (BackgroundJobQueue* queue = GetBackgroundJobQueue())
                queue->ExecuteMainThreadJobs();
            if (GetLudexAnalyticsPtr() != nullptr)
                GetLudexAnalyticsPtr()->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (std::chrono::steady_clock::now() < end);
    }
}
