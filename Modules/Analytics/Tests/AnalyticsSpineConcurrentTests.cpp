// The analytics spine: sessions kept in the preferences, the service's states through a player
// lifecycle, event records and the pending list, and the configuration road's jobs on the cloud
// worker, against loopback or empty endpoints.
#include <gtest/gtest.h>

#include <regex>

#include "Modules/Analytics/CoreStats/RemoteConfigTransfer.h"
#include "Modules/Analytics/Tests/AnalyticsSpineFixture.h"
#include "Runtime/File/DataPaths.h"
#include "Runtime/File/FileVFS.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFileSystem.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

// Drives the session service and the analytics service with a controlled clock and hand-invoked
// player callbacks, then compares states, stored preferences and queued records. With endpoints
// set, loading the first scene starts a session and takes the analytics service to its prepared
// state; running the main-thread jobs then applies the configuration and starts it. Session
// changes are collected in s_SessionNotices, and records are read back from the dispatcher's
// queue. Where a test creates both services by hand, the session service comes first, and where it
// destroys both, the analytics service goes first. Some tests use a local session service instead,
// so that only the preferences link one object to the next.
TEST_F(AnalyticsSpineTest, FirstSceneLoadBeginsSessionOneAndStoresIt)
{
    CreateAnalyticsSessionService();
    AnalyticsSessionService& sessions = *GetAnalyticsSessionService();
    LoadFirstScene();
    EXPECT_EQ(kSessionStarted, sessions.GetState());
    EXPECT_NE(0u, sessions.GetSessionId());
    // The top bit stays clear, so an id also fits a signed 64-bit number.
    EXPECT_EQ(0u, sessions.GetSessionId() >> 63);
    EXPECT_EQ(0u, sessions.GetPreviousSessionId());
    EXPECT_EQ(1u, sessions.GetSessionCount());
    EXPECT_EQ("1", PlayerPrefs::GetString("ludex.player_session_count"));
    // The id is stored as decimal text, so it is compared with the printed number.
    EXPECT_EQ(std::to_string(sessions.GetSessionId()), PlayerPrefs::GetString("ludex.player_sessionid").c_str());
    ASSERT_EQ(1u, s_SessionNotices.size());
    EXPECT_EQ(SessionNotice(kSessionStarted, sessions.GetSessionId(), 0, 1, kSessionReasonSceneLoaded),
        s_SessionNotices[0]);

    // Other load modes do not start a session.
    AwakeFromLoadQueue queue(kMemTempAlloc);
    GlobalCallbacks::Get().afterSceneAwake.Invoke(1, queue, 1);
    EXPECT_EQ(1u, s_SessionNotices.size());
}

// Each pass is one player run, from creation over the quit to destruction. Run 1 expects count 1
// and previous id 0; run 2 expects count 2 and the id that run 1 drew.
TEST_F(AnalyticsSpineTest, SessionIdAndCountPersistAcrossTwoPlayerRuns)
{
    uint64_t firstId = 0;
    for (int run = 1; run <= 2; ++run)
    {
        // Reloading makes the second run depend on what was stored, not on what the first left in
        // memory. Neither call may erase the stored values, or run 2 would count 1 again.
        plat::UserDefaults::Standard().Reset();
        ReloadPlayerPrefsStorage();
        CreateAnalyticsSessionService();
        LoadFirstScene();
        AnalyticsSessionService& sessions = *GetAnalyticsSessionService();
        EXPECT_EQ(uint64_t(run), sessions.GetSessionCount());
        EXPECT_EQ(firstId, sessions.GetPreviousSessionId());
        // Set only after the previous id was checked: from here on it is what the next run must
        // report as its predecessor.
        firstId = sessions.GetSessionId();
        GlobalCallbacks::Get().playerQuit.Invoke();
        EXPECT_EQ(kSessionStopped, sessions.GetState());
        DestroyAnalyticsSessionService();
    }
}

// The limit is inclusive: 1800000 ms away keeps the session, one millisecond more starts another.
// Time spent paused is not added to the session's elapsed time.
TEST_F(AnalyticsSpineTest, ResumeKeepsTheSessionUpToThirtyMinutesAway)
{
    struct Case
    {
        uint64_t away;
        bool newSession;
    };
    for (const Case& c : {Case{1800000, false}, Case{1800001, true}})
    {
        // A new object for each case, with the count carried on through the preferences.
        AnalyticsSessionService sessions;
        SetMilliseconds(1000);
        sessions.OnPlayerStateChanged(kSessionStarted, kSessionReasonSceneLoaded);
        const uint64_t id = sessions.GetSessionId();
        SetMilliseconds(61000);
        sessions.OnPlayerStateChanged(kSessionPaused, kSessionReasonPlayerPaused);
        // Started at 1000 and paused at 61000, so 60000 ms were played.
        EXPECT_EQ(60000u, sessions.GetSessionElapsedTime());
        SetMilliseconds(61000 + c.away);
        s_SessionNotices.clear();
        sessions.OnPlayerStateChanged(kSessionResumed, kSessionReasonPlayerResumed);
        EXPECT_EQ(c.newSession, sessions.GetSessionId() != id) << c.away;
        // A kept session resumes with its 60000 ms, while a new one starts from zero. Five seconds
        // later the service must therefore report 65000 or 5000.
        const uint64_t elapsed = c.newSession ? 0 : 60000;
        // A resume gives a single notice even when it begins a new session; there is no separate
        // stop or start notice.
        ASSERT_EQ(1u, s_SessionNotices.size());
        EXPECT_EQ(elapsed, std::get<2>(s_SessionNotices[0]));
        EXPECT_EQ(c.newSession ? sessions.GetSessionCount() : sessions.GetSessionCount(),
            std::get<3>(s_SessionNotices[0]));
        SetMilliseconds(61000 + c.away + 5000);
        EXPECT_EQ(elapsed + 5000, sessions.GetSessionElapsedTime());
    }
    // The first case starts session 1 and keeps it. The second starts session 2, and its late
    // resume starts session 3.
    EXPECT_EQ("3", PlayerPrefs::GetString("ludex.player_session_count"));
}

// A stopped session has nothing to pause or resume, so both calls leave it stopped without a
// notice. A further stop is reported again only when its reason is the quit.
TEST_F(AnalyticsSpineTest, StoppedSessionIgnoresPauseAndRepeatsOnlyTheQuit)
{
    AnalyticsSessionService sessions;
    sessions.OnPlayerStateChanged(kSessionPaused, kSessionReasonPlayerPaused);
    sessions.OnPlayerStateChanged(kSessionResumed, kSessionReasonPlayerResumed);
    EXPECT_TRUE(s_SessionNotices.empty());
    EXPECT_EQ(kSessionStopped, sessions.GetState());

    SetMilliseconds(1000);
    sessions.OnPlayerStateChanged(kSessionStarted, kSessionReasonSceneLoaded);
    SetMilliseconds(61000);
    sessions.OnPlayerStateChanged(kSessionPaused, kSessionReasonPlayerPaused);
    SetMilliseconds(100000);
    sessions.OnPlayerStateChanged(kSessionStopped, kSessionReasonPlayerQuit);
    // The quit comes at 100000 while paused since 61000: those 39000 ms are left out and the
    // elapsed time stays at 60000.
    EXPECT_EQ(60000u, sessions.GetSessionElapsedTime());
    s_SessionNotices.clear();
    sessions.OnPlayerStateChanged(kSessionStopped, kSessionReasonPlayerQuit);
    sessions.OnPlayerStateChanged(kSessionStopped, kSessionReasonPlayerPaused);
    // Two stops were sent since the list was cleared. The single notice carries the quit reason,
    // so the one with the pause reason was dropped.
    ASSERT_EQ(1u, s_SessionNotices.size());
    EXPECT_EQ(SessionNotice(kSessionStopped, sessions.GetSessionId(), 60000, 1, kSessionReasonPlayerQuit),
        s_SessionNotices[0]);
}

// The service keeps its own count beside the stored one. With the preference gone after three
// sessions, the next is still number 4, and the preference is written again.
TEST_F(AnalyticsSpineTest, MissingCountPreferenceContinuesFromTheCountInMemory)
{
    AnalyticsSessionService sessions;
    // The comma joins start and stop into one statement, so both belong to the loop body, which
    // has no braces.
    for (int i = 0; i < 3; ++i)
        sessions.OnPlayerStateChanged(kSessionStarted, kSessionReasonSceneLoaded),
            sessions.OnPlayerStateChanged(kSessionStopped, kSessionReasonPlayerQuit);
    PlayerPrefs::DeleteKey("ludex.player_session_count");
    sessions.OnPlayerStateChanged(kSessionStarted, kSessionReasonSceneLoaded);
    EXPECT_EQ(4u, sessions.GetSessionCount());
    EXPECT_EQ("4", PlayerPrefs::GetString("ludex.player_session_count"));
}

TEST_F(AnalyticsSpineTest, PreferenceNumbersReadTheirLeadingDigits)
{
    // Leading blanks and a plus sign are skipped, and reading stops at the first character that is
    // no digit, so " \t\n+17x" gives 17. A minus sign gives 0. The largest 64-bit value is read in
    // full, but one more overflows and gives 0 instead of being held at the maximum.
    const std::pair<const char*, uint64_t> cases[] = {
        {"", 0},
        {"42", 42},
        {" \t\n+17x", 17},
        {"-5", 0},
        {"abc", 0},
        {"18446744073709551615", 18446744073709551615ull},
        {"18446744073709551616", 0},
    };
    // The quotes in the message keep blanks and an empty input visible when a row fails.
    for (const auto& c : cases)
        EXPECT_EQ(c.second, ParseUInt64Pref(c.first)) << '"' << c.first << '"';
}

// Walks the order of sources: a usable stored id wins over the legacy file, the file's id comes
// next, and a new id of 32 lowercase hex digits is made when neither gives one.
TEST_F(AnalyticsSpineTest, UserIdComesFromPreferenceLegacyFileOrANewId)
{
    struct Case
    {
        const char* stored;
        const char* legacy;    // null: no file
        const char* expected;  // null: a new id
    };
    // In the third row the legacy file has a blank after the colon. The reader matches the text
    // without one, so that file yields no id and a new one is expected.
    const Case cases[] = {
        {"0123456789abcdef0123456789abcdef", "{\"userid\":\"abc\"}", "0123456789abcdef0123456789abcdef"},
        {"00000000000000000000000000000000", "{\"x\":1,\"userid\":\"abc\",\"y\":2}", "abc"},
        {"", "{\"userid\": \"spaced\"}", nullptr},
        {"", nullptr, nullptr},
    };
    const std::filesystem::path legacyFolder = m_Folder / "Documents" / "Ludex" / "Analytics";
    for (const Case& c : cases)
    {
        PlayerPrefs::SetString("ludex.cloud_userid", c.stored);
        // Clears the file of the row before, which would otherwise supply an id to a row that
        // expects none.
        std::filesystem::remove_all(legacyFolder);
        if (c.legacy != nullptr)
        {
            std::filesystem::create_directories(legacyFolder);
            // The stream is a temporary: it is closed at the end of this statement, so the text is
            // on disk before the service looks for it.
            std::ofstream(legacyFolder / "values") << c.legacy;
        }
        AnalyticsSessionService sessions;
        const std::string id = sessions.GetUserId().c_str();
        if (c.expected != nullptr)
        {
            EXPECT_EQ(c.expected, id);
        }
        else
        {
            EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
        }
        // Whatever the source, the id ends up in the preference, so a later run finds it there.
        // Asking again must return the same id, which matters most for a newly made one.
        EXPECT_EQ(id, PlayerPrefs::GetString("ludex.cloud_userid").c_str());
        EXPECT_EQ(id, sessions.GetUserId().c_str());
    }
}

TEST_F(AnalyticsSpineTest, LegacyUserIdIsReadThroughTheVirtualFileSystem)
{
    // A values file only a mounted handler serves; nothing of it lies on the disk.
    const std::string data = GetPersistentDataPath().c_str();
    // Mounted at the persistent data path, so that a path below it is served from memory. The
    // check with std::filesystem further down goes past the mounts and proves that the disk holds
    // no such file.
    MemoryFileSystem memory(data.c_str());
    ASSERT_TRUE(GetVirtualFileSystem()->Mount(&memory));
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    const std::string project = settings != nullptr ? settings->cloudProjectId.c_str() : "";
    // The project id is one of the folders in this path; without player settings that part is
    // empty.
    const std::string path = data + "/Ludex/" + project + "/Cloud/Analytics/values";
    const std::string text = "{\"n\":1,\"userid\":\"fromhandler\"}";
    {
        // The file is closed and its handle gone before the reader opens the same path.
        File file;
        ASSERT_TRUE(file.Open(path.c_str(), kWritePermission));
        EXPECT_EQ(text.size(), file.Write(text.data(), text.size()));
        file.Close();
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ("fromhandler", std::string(ReadLegacyAnalyticsUserId().c_str()));
    // Unmounting comes before the handler leaves its scope, since the file system was given its
    // address. With the handler gone the same read returns an empty id, which shows that the
    // earlier text came from the mount.
    GetVirtualFileSystem()->Unmount(&memory);
    EXPECT_EQ("", std::string(ReadLegacyAnalyticsUserId().c_str()));
}

// Feeds 300 damaged variants of a valid file to the reader. It may find an id or none, but an id
// it returns must stand in the text word for word between the expected quotes.
TEST_F(AnalyticsSpineTest, MutatedLegacyFilesAndNumbersNeverCrash)
{
    const std::filesystem::path legacyFolder = m_Folder / "Documents" / "Ludex" / "Analytics";
    std::filesystem::create_directories(legacyFolder);
    const std::string seed = "{\"a\":[1,2],\"userid\":\"0123abcd\",\"b\":\"\\\"\"}";
    // A fixed start value makes the edits the same on each run, so a failing round can be
    // repeated.
    uint32_t state = 12345;
    for (int round = 0; round < 300; ++round)
    {
        std::string text = seed;
        // One to four edits a round: round 0 makes one, round 3 makes four, round 4 starts again
        // with one. Each round begins from the intact seed, so damage does not pile up.
        for (int edits = 1 + round % 4; edits > 0; --edits)
        {
            state = state * 1103515245u + 12345u;
            // The position may equal the size, which is a valid place to insert at the end. The
            // erase below takes it modulo the size, so that value wraps to the first character.
            const size_t at = (state >> 8) % (text.size() + 1);
            const char byte = char(state >> 24);
            // The low two bits of this generator step through 0 to 3 in turn, so one edit in four
            // removes a character and the others insert one.
            if ((state & 3) == 0 && !text.empty())
                text.erase(at % text.size(), 1);
            else
                text.insert(at, 1, byte);
        }
        // Binary mode writes the inserted bytes unchanged.
        std::ofstream(legacyFolder / "values", std::ios::binary) << text;
        const std::string id = ReadLegacyAnalyticsUserId().c_str();
        EXPECT_EQ(std::string::npos, id.find('"'));
        if (!id.empty())
        {
            // Compared with the damaged text, not the seed, because an edit may have changed the
            // id itself.
            EXPECT_NE(std::string::npos, text.find("\"userid\":\"" + id + "\"")) << text;
        }
        // The result is not checked: the number reader only has to return on arbitrary text.
        ParseUInt64Pref(text.c_str());
    }
}

// Follows one session through start, pause, resume and quit, checking the state after each step
// and the order of the records at the end. Nothing may be logged on the way.
TEST_F(AnalyticsSpineTest, LifecycleWalksTheStatesAndSendsTheApplicationEvents)
{
    LoopbackConnectSettings settings("http://127.0.0.1:9/config", "http://127.0.0.1:9/events");
    LogCapture log;
    CreateAnalyticsSessionService();
    CreateLudexAnalytics();
    LudexAnalytics& analytics = *GetLudexAnalyticsPtr();
    EXPECT_EQ(kAnalyticsNone, analytics.GetState());

    LoadFirstScene();
    EXPECT_EQ(kAnalyticsPrepared, analytics.GetState());
    // The step from prepared to started happens in main-thread jobs, so the state cannot change
    // before they are pumped. This test sets up no server, yet the configuration still counts as
    // applied.
    RunMainThreadJobs();
    EXPECT_EQ(kAnalyticsStarted, analytics.GetState());
    EXPECT_TRUE(analytics.IsConfigApplied());
    EXPECT_EQ("http://127.0.0.1:9/config", std::string(analytics.GetDispatcher().GetLastConfigUrl().c_str()));
    const std::string body = analytics.GetConfigRequestBody().c_str();
    // rfind with position 0 can match only at the front, so a result of 0 means "starts with".
    EXPECT_EQ(0u, body.rfind("{\"common\":{\"appid\":\"local.", 0)) << body;
    EXPECT_EQ('\n', body.back());

    GlobalCallbacks::Get().playerPause.Invoke(true);
    EXPECT_EQ(kAnalyticsPaused, analytics.GetState());
    // The pause is far shorter than thirty minutes: the session goes on and the resume leads
    // straight back to started, without another prepared phase.
    SetMilliseconds(70000);
    GlobalCallbacks::Get().playerPause.Invoke(false);
    EXPECT_EQ(kAnalyticsStarted, analytics.GetState());
    GlobalCallbacks::Get().playerQuit.Invoke();
    EXPECT_EQ(kAnalyticsStopped, analytics.GetState());

    // The pause sends "appPause" and then closes the running period with "appRunning". The quit
    // closes the period since the resume in the same way before "appStop".
    const std::vector<std::string> expected = {"analytics.appStart.v1", "analytics.appInstall.v1",
        "analytics.appPause.v1", "analytics.appRunning.v1", "analytics.appResume.v1", "analytics.appRunning.v1",
        "analytics.appStop.v1"};
    EXPECT_EQ(expected, DispatchedTypes());
    const std::string start = analytics.GetDispatcher().GetQueuedEvents()[0]->json.c_str();
    EXPECT_TRUE(std::regex_match(start,
        std::regex(
            R"(\{"type":"analytics\.appStart\.v1","msg":\{"previous_sessionid":0,"ts":\d+,"t_since_start":10000000\}\})")))
        << start;
    // Index 3 is the "appRunning" sent with the pause. The clock was not moved between start and
    // pause, so its duration is 0.
    const std::string running = analytics.GetDispatcher().GetQueuedEvents()[3]->json.c_str();
    EXPECT_NE(std::string::npos, running.find("\"duration\":0,\"local_time_offset\":")) << running;
    EXPECT_EQ(0u, log.Count());
}

// Records sent while the service is only prepared are accepted, with a result of 1, but held back.
// When the configuration applies, an enabled service sends them after its own start events and in
// the order they came; a disabled one drops them and ends up paused.
TEST_F(AnalyticsSpineTest, EventsWaitInThePendingListUntilTheServiceStarts)
{
    for (bool enabled : {true, false})
    {
        LoopbackConnectSettings settings("http://127.0.0.1:9/config", "http://127.0.0.1:9/events");
        CreateAnalyticsSessionService();
        CreateLudexAnalytics();
        LudexAnalytics& analytics = *GetLudexAnalyticsPtr();
        LoadFirstScene();
        ASSERT_EQ(kAnalyticsPrepared, analytics.GetState());
        EXPECT_EQ(1, analytics.SendApiUsage("Test.Api"));
        AnalyticsEvent urgent("urgent", 1);
        EXPECT_EQ(1, analytics.SendEventDefault(urgent, 1));
        // The queue takes records once it runs: until then an urgent one waits too.
        EXPECT_EQ(2u, analytics.GetPendingCount());
        EXPECT_TRUE(DispatchedTypes().empty());

        // Has to be set before the jobs run, because they carry the service out of the prepared
        // state and decide what happens to the waiting records.
        analytics.GetConfig().enabled = enabled;
        RunMainThreadJobs();
        EXPECT_EQ(0u, analytics.GetPendingCount());
        EXPECT_EQ(enabled ? kAnalyticsStarted : kAnalyticsPaused, analytics.GetState());
        const std::vector<std::string> started = {"analytics.appStart.v1", "analytics.appInstall.v1",
            "analytics.apiUsage.v1", "analytics.urgent.v1"};
        EXPECT_EQ(enabled ? started : std::vector<std::string>{}, DispatchedTypes());
        DestroyLudexAnalytics();
        DestroyAnalyticsSessionService();
    }
}

// A pause before the configuration applies reports nothing; a quit from a pause sends the stop alone;
// the statistics event carries the dispatcher's counters.
TEST_F(AnalyticsSpineTest, PauseBeforeTheConfigurationAndQuitFromAPause)
{
    LoopbackConnectSettings settings("http://127.0.0.1:9/config", "http://127.0.0.1:9/events");
    CreateAnalyticsSessionService();
    CreateLudexAnalytics();
    LudexAnalytics& analytics = *GetLudexAnalyticsPtr();
    LoadFirstScene();
    ASSERT_EQ(kAnalyticsPrepared, analytics.GetState());
    GlobalCallbacks::Get().playerPause.Invoke(true);
    EXPECT_EQ(kAnalyticsPaused, analytics.GetState());
    EXPECT_EQ(0u, analytics.GetPendingCount());
    // The resume precedes the configuration here, so the service can still start once the jobs
    // run.
    GlobalCallbacks::Get().playerPause.Invoke(false);
    RunMainThreadJobs();
    ASSERT_EQ(kAnalyticsStarted, analytics.GetState());

    // The dispatcher asks on its worker, where the counters are kept.
    std::atomic<int> answer{-1};
    // The lambda captures nothing so that it can serve as a plain function pointer, and the
    // counter's address travels as the job's data. The counter must therefore stay alive until the
    // job has run.
    analytics.GetDispatcher().GetJobScheduler().ScheduleJob(
        [](void* data) { static_cast<std::atomic<int>*>(data)->store(GetLudexAnalyticsPtr()->OnStatsRequested()); },
        &answer);
    // Ten seconds bound the wait, so a job that is never run fails the check below instead of
    // hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (answer.load() == -1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(1, answer.load());
    // Read only after the answer arrived: the job stores it once the call has returned, so the
    // statistics record is already the last in the queue.
    const std::string stats = analytics.GetDispatcher().GetQueuedEvents().back()->json.c_str();
    EXPECT_TRUE(std::regex_search(stats,
        std::regex(
            R"(^\{"type":"analytics\.dispatcherStats\.v1","msg":\{"config_response":-?\d+,"config_time_in_ms":)")))
        << stats;

    // The pause already sent "appRunning" for the period, so the quit that follows adds "appStop"
    // and no second running record.
    GlobalCallbacks::Get().playerPause.Invoke(true);
    GlobalCallbacks::Get().playerQuit.Invoke();
    EXPECT_EQ(kAnalyticsStopped, analytics.GetState());
    const std::vector<std::string> expected = {"analytics.appStart.v1", "analytics.appInstall.v1",
        "analytics.dispatcherStats.v1", "analytics.appPause.v1", "analytics.appRunning.v1", "analytics.appStop.v1"};
    EXPECT_EQ(expected, DispatchedTypes());
    // A document arriving after the stop no longer reaches the service's "connect" reading.
    analytics.GetConfigStore().UpdateDocument(
        core::string(R"({"connect":{"events":{"limits":{"perf.late.v1":{"enabled":true}}}}})"), true, true, 200);
    EXPECT_FALSE(analytics.IsConfiguredEventEnabled("perf.late.v1"));
    DestroyLudexAnalytics();
    DestroyAnalyticsSessionService();
}

// Other modules reach the custom events, the API usage and the registration through the engine's
// interface; without the module the do-nothing object drops them.
TEST_F(AnalyticsSpineTest, ModulesSendAndRegisterThroughTheInterface)
{
    {
        // No service exists yet, so the interface answers with the do-nothing object: sends return
        // 0 and the registration returns false.
        JSONWrite params;
        EXPECT_EQ(0, GetAnalyticsModule().SendCustomEvent("boss", params, 2, "game"));
        EXPECT_EQ(0, GetAnalyticsModule().SendApiUsage("Test.Api"));
        EXPECT_FALSE(GetAnalyticsModule().RegisterEvent("boss", 10, 5, "ludex.game", 2, "game", ""));
    }
    LoopbackConnectSettings settings("http://127.0.0.1:9/config", "http://127.0.0.1:9/events");
    LudexAnalytics& analytics = StartAnalytics();
    ASSERT_EQ(kAnalyticsStarted, analytics.GetState());
    IAnalytics& module = GetAnalyticsModule();
    EXPECT_TRUE(module.RegisterEvent("boss", 10, 5, "ludex.game", 2, "game", ""));
    // The name "boss" is already registered, and this call differs from the first only in its
    // fourth argument, so it is refused.
    EXPECT_FALSE(module.RegisterEvent("boss", 10, 5, "other.game", 2, "game", ""));
    JSONWrite params;
    params.Transfer(7, "level");
    EXPECT_EQ(1, module.SendCustomEvent("boss", params, 2, "game"));
    EXPECT_EQ(1, module.SendApiUsage("Test.Api"));
    const auto& queued = analytics.GetDispatcher().GetQueuedEvents();
    // Guards the index below: with fewer than two records, size() - 2 would wrap to a huge number.
    ASSERT_GE(queued.size(), 2u);
    // The type is put together from prefix, name and version: "game", "boss" and 2 give
    // "game.boss.v2". It is second from the end because the API usage was sent after it.
    EXPECT_EQ("game.boss.v2", std::string(queued[queued.size() - 2]->typeName.c_str()));
    EXPECT_NE(std::string::npos, std::string(queued[queued.size() - 2]->json.c_str()).find("\"level\":7"));
    EXPECT_EQ("analytics.apiUsage.v1", std::string(queued.back()->typeName.c_str()));
    DestroyLudexAnalytics();
    DestroyAnalyticsSessionService();
}

// The module's own steps, as the player runs them: an empty class list, then initialise installs the transfer table, the
// session service, the service object with its frame step and the engine interface, once; cleanup
// takes them down, and does nothing when the module is not initialised. The test process initialised
// the module at start: the test ends in that state again.
TEST_F(AnalyticsSpineTest, ModuleStepsCreateAndDestroyTheServicesOnce)
{
    // The module's entry is looked up by name and run on a local registry. That collects the
    // callbacks without calling them, so the test can invoke them one at a time.
    const StaticModuleRegistration* registration = FindStaticModuleRegistration("LudexAnalytics");
    ASSERT_NE(nullptr, registration);
    ModuleRegistry registry;
    registration->function(registry);
    ASSERT_EQ(1u, registry.classLists.size());
    // The class list holds no class: its first entry is already the terminating null.
    EXPECT_EQ(nullptr, static_cast<const void* const*>(registry.classLists[0])[0]);
    EXPECT_EQ(1u, registry.staticCallbacks.GetCount());
    ASSERT_EQ(1u, registry.initializeCallbacks.GetCount());
    ASSERT_EQ(1u, registry.cleanupCallbacks.GetCount());
    // Both are references, so the later checks see the current content and not a copy from this
    // moment.
    PlayerLoopSlot& slot = GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kEarlyUpdateAnalyticsCoreStatsUpdate];
    CallbackArray& transferSteps = GetScriptingClassesInitCallbacks();

    // The module is initialised when the test begins, so it is first taken down. The number of
    // steps counted next is the baseline; it is compared relatively because other steps may be
    // installed there too.
    registry.cleanupCallbacks.Invoke();
    const uint32_t withoutTransfer = transferSteps.GetCount();
    // A service made by hand does not make the module initialised. The second cleanup must leave
    // it alone, so the test destroys it itself.
    CreateLudexAnalytics();
    registry.cleanupCallbacks.Invoke();
    EXPECT_NE(nullptr, GetLudexAnalyticsPtr()) << "cleanup of a module that is not initialised";
    DestroyLudexAnalytics();

    registry.initializeCallbacks.Invoke();
    LudexAnalytics* analytics = GetLudexAnalyticsPtr();
    ASSERT_NE(nullptr, analytics);
    AnalyticsSessionService* sessions = GetAnalyticsSessionService();
    EXPECT_NE(nullptr, sessions);
    EXPECT_EQ(static_cast<IAnalytics*>(analytics), &GetAnalyticsModule());
    EXPECT_NE(nullptr, slot);
    EXPECT_EQ(withoutTransfer + 1, transferSteps.GetCount());
    // A second initialise must change nothing: the same two objects stay and the transfer step is
    // not added twice.
    registry.initializeCallbacks.Invoke();
    EXPECT_EQ(analytics, GetLudexAnalyticsPtr());
    EXPECT_EQ(sessions, GetAnalyticsSessionService());
    EXPECT_EQ(withoutTransfer + 1, transferSteps.GetCount());

    registry.cleanupCallbacks.Invoke();
    EXPECT_EQ(nullptr, GetLudexAnalyticsPtr());
    EXPECT_EQ(nullptr, GetAnalyticsSessionService());
    EXPECT_EQ(nullptr, slot);
    EXPECT_NE(static_cast<IAnalytics*>(analytics), &GetAnalyticsModule());
    EXPECT_EQ(withoutTransfer, transferSteps.GetCount());

    // Initialising works again after a cleanup and leaves the module marked as initialised. The
    // two services are then removed by direct calls, not by the cleanup, which would clear that
    // mark.
    registry.initializeCallbacks.Invoke();
    DestroyLudexAnalytics();
    DestroyAnalyticsSessionService();
}

// Version 0 gives a bare record: the type is "plain" without a version suffix, and the fields
// stand beside it instead of inside "msg".
TEST_F(AnalyticsSpineTest, RecordsOfVersionZeroKeepTheirFieldsAtTheTop)
{
    LoopbackConnectSettings settings("http://127.0.0.1:9/config", "http://127.0.0.1:9/events");
    ScopedTestManager<PlayerSettings> player(kPlayerSettings);
    // The text form writes each word with its lowest hex digit first: 0x12345678 becomes 87654321,
    // 0x9abcdef0 becomes 0fedcba9, and 1 and 2 become 10000000 and 20000000. Joined, they are the
    // project id expected in the common block.
    player->productGUID = LudexGUID(0x12345678, 0x9abcdef0, 1, 2);
    CreateAnalyticsSessionService();
    CreateLudexAnalytics();
    LudexAnalytics& analytics = *GetLudexAnalyticsPtr();
    LoadFirstScene();
    RunMainThreadJobs();
    AnalyticsEvent plain("plain", 0);
    // The quote inside the value checks the escaping: the record must hold a backslash before it.
    plain.params.Transfer(core::string("a\"b"), "text");
    s_SpineNow = 0.0;
    EXPECT_EQ(1, analytics.SendEvent(plain, "", 0, 1, true));
    const DispatchEventData* record = analytics.GetDispatcher().GetQueuedEvents().back();
    EXPECT_EQ("plain", std::string(record->typeName.c_str()));
    EXPECT_EQ(0, record->format);
    EXPECT_TRUE(std::regex_match(std::string(record->json.c_str()),
        std::regex(R"(\{"type":"plain","text":"a\\"b","ts":\d+\})")))
        << record->json.c_str();
    const std::string common = analytics.BuildCommonBlockText().c_str();
    // The debug entry is optional in the pattern, so the check holds with and without it.
    EXPECT_TRUE(std::regex_match(common,
        std::regex(
            R"(\{"appid":"local\.876543210fedcba91000000020000000","userid":"[0-9a-f]{32}","sessionid":\d+,"platform":"iPhonePlayer",)"
            R"("platformid":8,"sdk_ver":"u[^"]*","session_count":1(,"debug_device":true)?,"localprojectid":"876543210fedcba91000000020000000".*\})")))
        << common;
}

// Both endpoints are needed. With no settings, with empty ones or with the configuration address
// alone, scene load, pause and quit leave the service in its first state, with nothing pending and
// nothing logged.
TEST_F(AnalyticsSpineTest, WithoutEndpointsTheServiceStaysIdleAndSilent)
{
    struct Case
    {
        bool settings;
        const char* configUrl;
        const char* eventUrl;
    };
    for (const Case& c : {Case{false, "", ""}, Case{true, "", ""}, Case{true, "http://127.0.0.1:9/config", ""}})
    {
        LogCapture log;
        // A pointer, so that the first case can run without any connect settings. It is declared
        // inside the loop and thus released before the next case.
        std::unique_ptr<LoopbackConnectSettings> settings;
        if (c.settings)
            settings = std::make_unique<LoopbackConnectSettings>(c.configUrl, c.eventUrl);
        CreateAnalyticsSessionService();
        CreateLudexAnalytics();
        LoadFirstScene();
        RunMainThreadJobs();
        GlobalCallbacks::Get().playerPause.Invoke(true);
        GlobalCallbacks::Get().playerQuit.Invoke();
        EXPECT_EQ(kAnalyticsNone, GetLudexAnalyticsPtr()->GetState());
        EXPECT_EQ(0u, GetLudexAnalyticsPtr()->GetPendingCount());
        EXPECT_EQ(0u, log.Count());
        DestroyLudexAnalytics();
        DestroyAnalyticsSessionService();
    }
}

// Performance reporting asks the module whether the connect settings let it report.
TEST_F(AnalyticsSpineTest, PerformanceReportingFollowsEitherConnectSwitch)
{
    CreateAnalyticsSessionService();
    CreateLudexAnalytics();
    EXPECT_FALSE(GetAnalyticsModule().IsPerformanceReportingEnabled()) << "without connect settings";
    {
        // Empty endpoints are enough here: the answer depends on the two switches, not on a
        // running service.
        LoopbackConnectSettings settings("", "");
        struct Case
        {
            bool analytics;
            bool performance;
        };
        for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}})
        {
            // The switches change under a living service and the answer must follow, so it cannot
            // be fixed when the service is created.
            settings.manager->m_LudexAnalyticsSettings.m_Enabled = c.analytics;
            settings.manager->m_PerformanceReportingSettings.m_Enabled = c.performance;
            EXPECT_EQ(c.analytics || c.performance, GetAnalyticsModule().IsPerformanceReportingEnabled())
                << c.analytics << " " << c.performance;
        }
    }
    DestroyLudexAnalytics();
    DestroyAnalyticsSessionService();
}

// The intervals are used in order and the last one repeats. From second 10, 60 s lead to 70 and
// 120 s to 190; then 120 s each give 310, 430 and 550. The next would be 670, after the loop ends.
TEST_F(AnalyticsSpineTest, RunningEventsFollowTheIntervalList)
{
    LoopbackConnectSettings settings("http://127.0.0.1:9/config", "http://127.0.0.1:9/events");
    CreateAnalyticsSessionService();
    CreateLudexAnalytics();
    LudexAnalytics& analytics = *GetLudexAnalyticsPtr();
    // Set before the session starts, so that the first interval is already taken from this list.
    analytics.GetConfig().appRunningTimeoutSeconds = {60, 120};
    LoadFirstScene();
    RunMainThreadJobs();
    const size_t before = analytics.GetDispatcher().GetQueuedEvents().size();
    std::vector<int> sentAt;
    for (int second = 10; second <= 600; ++second)
    {
        s_SpineNow = double(second);
        // The size before and after a single update shows in which second a record was added.
        const size_t count = analytics.GetDispatcher().GetQueuedEvents().size();
        analytics.Update();
        if (analytics.GetDispatcher().GetQueuedEvents().size() != count)
            sentAt.push_back(second);
    }
    EXPECT_EQ((std::vector<int>{70, 190, 310, 430, 550}), sentAt);
    EXPECT_EQ(before + 5, analytics.GetDispatcher().GetQueuedEvents().size());
}

namespace
{
    // A constant sample makes the statistics predictable: minimum, maximum and mean are 7 and the
    // variance is 0.
    uint64_t CollectSeven()
    {
        return 7;
    }
}

// Continuous periods and performance events become records of the service; the period gathered
// when the player quits goes out before "appStop".
TEST_F(AnalyticsSpineTest, ContinuousPeriodsAndPerformanceEventsBecomeRecords)
{
    LoopbackConnectSettings settings("http://127.0.0.1:9/config", "http://127.0.0.1:9/events");
    LudexAnalytics& analytics = StartAnalytics();
    ASSERT_EQ(kAnalyticsStarted, analytics.GetState());
    // Through the module's interface, as performance reporting registers its collectors.
    IAnalytics& module = GetAnalyticsModule();
    ASSERT_EQ(&module, static_cast<IAnalytics*>(&analytics));
    module.RegisterContinuousCollector("col_seven", &CollectSeven);
    // The last argument is the period in seconds. With one update a second, a full period gathers
    // two samples.
    module.ConfigureContinuousEvent("perf.seven.v2", true, "col_seven", 2.0f);
    const uint64_t thresholds[] = {7, 3};
    EXPECT_TRUE(module.SetContinuousEventThresholds("perf.seven.v2", 2, thresholds));
    // Thresholds can only be set for an event that was configured before.
    EXPECT_FALSE(module.SetContinuousEventThresholds("perf.unknown.v1", 2, thresholds));
    for (int second = 11; second <= 14; ++second)
    {
        s_SpineNow = double(second);
        analytics.Update();
    }
    JSONWrite params;
    params.Transfer(uint64_t(5), "scene_done");
    EXPECT_EQ(1, analytics.SendEventWithPrefix("startupTime", 1, params, "perf", 1, true));
    // One more sample after the period that closed at 14 s. It has no full period yet when the
    // quit comes, so the quit has to flush it.
    s_SpineNow = 15.0;
    analytics.Update();
    GlobalCallbacks::Get().playerQuit.Invoke();

    std::vector<std::string> types = DispatchedTypes();
    const std::vector<std::string> tail = {"perf.seven.v2", "perf.startupTime.v1", "perf.seven.v2",
        "analytics.appRunning.v1", "analytics.appStop.v1"};
    ASSERT_GE(types.size(), tail.size());
    // Only the tail is compared, because start events and an earlier period may stand before it.
    EXPECT_EQ(tail, std::vector<std::string>(types.end() - std::ptrdiff_t(tail.size()), types.end()));
    const auto& queued = analytics.GetDispatcher().GetQueuedEvents();
    // Fifth from the end is the period that closed at 14 s: samples at 13 and 14, so count 2 over
    // 2000 ms. The comparison stops at the collector's own cost, which is measured and differs
    // from run to run.
    const std::string period = queued[queued.size() - 5]->json.c_str();
    EXPECT_EQ(0u,
        period.find(R"({"type":"perf.seven.v2","msg":{"min":7,"max":7,"mean":7,"variance":0,"count":2,)"
                    R"("elapsed_time_ms":2000,"collector_perf_ns":)"))
        << period;
    // Both samples of 7 fall under the threshold 7. The threshold 3 has no samples and does not
    // appear.
    EXPECT_NE(std::string::npos, period.find(R"("histogram":{"7":2},)")) << period;
    const std::string startup = queued[queued.size() - 4]->json.c_str();
    EXPECT_TRUE(std::regex_match(startup,
        std::regex(R"(\{"type":"perf\.startupTime\.v1","msg":\{"ts":\d+,"t_since_start":\d+,"scene_done":5\}\})")))
        << startup;
    // The period flushed by the quit: one sample, taken 1000 ms after the one before it closed.
    const std::string last = queued[queued.size() - 3]->json.c_str();
    EXPECT_NE(std::string::npos, last.find(R"("count":1,"elapsed_time_ms":1000,)")) << last;
}

// Shows the order of the configuration road by holding the worker between its jobs: read the
// cache, send the request, read the cache again, and only then apply.
TEST_F(AnalyticsSpineTest, ConfigReadAndRequestRunAsCloudJobsAndAnswerOnTheMainThread)
{
    ScopedWebRequests web;
    LoopbackHttpServer server;
    // Atomic because the handler counts the requests while the test thread reads the number.
    std::atomic<int> configAnswers{0};
    // The first request gets a document, the next a 503 without a body (the cache stays).
    server.SetHandler("/config", [&](const LoopbackHttpRequest&) {
        LoopbackHttpRoute route;
        // fetch_add returns the value before the addition, so only the first request sees 0 and
        // gets the document.
        if (configAnswers.fetch_add(1) == 0)
            route.body = "{\"connect\":{}}";
        else
            route.status = 503;
        return route;
    });
    server.SetRoute("/events", LoopbackHttpRoute());
    LoopbackConnectSettings settings(server.Url("/config").c_str(), server.Url("/events").c_str());
    CreateAnalyticsSessionService();
    CreateLudexAnalytics();
    LudexAnalytics& analytics = *GetLudexAnalyticsPtr();
    DispatcherService& dispatcher = analytics.GetDispatcher();
    LoadFirstScene();
    RunMainThreadJobs();
    ASSERT_EQ(kAnalyticsStarted, analytics.GetState());
    ASSERT_EQ(1, configAnswers.load());
    const std::filesystem::path cache = std::filesystem::path(dispatcher.GetStorageFolder().c_str()) / "config";
    // Opens the file anew on each call, so it shows the content of that moment.
    auto cached = [&] {
        std::ifstream in(cache, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ("{\"connect\":{}}", cached());

    // A resume more than thirty minutes away begins a new session: the configuration road again,
    // with the worker held at each of its jobs.
    GlobalCallbacks::Get().playerPause.Invoke(true);
    ASSERT_EQ(kAnalyticsPaused, analytics.GetState());
    // A gate is itself a worker job that blocks until it is opened. It must be running before the
    // resume, so that the cache read lands behind it.
    WorkerGate beforeRead(dispatcher.GetJobScheduler());
    ASSERT_TRUE(WaitFor([&] { return beforeRead.Entered(); }));
    // 1800001 ms is one more than an absence may last without a new session, so the service goes
    // back to prepared instead of straight to started.
    SetMilliseconds(10000 + 1800001);
    GlobalCallbacks::Get().playerPause.Invoke(false);
    ASSERT_EQ(kAnalyticsPrepared, analytics.GetState());
    // Queued after the resume posted its read job. Opening the first gate therefore lets just that
    // read run, and the worker stops again here.
    WorkerGate beforeRequest(dispatcher.GetJobScheduler());
    // The cached file is read on the worker: held there, nothing follows on the main thread.
    PumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(kAnalyticsPrepared, analytics.GetState());
    EXPECT_EQ(1, configAnswers.load());

    // Its answer schedules the request as a main-thread job, which posts it as a worker job.
    beforeRead.Open();
    ASSERT_TRUE(WaitFor([&] { return beforeRequest.Entered(); }));
    EXPECT_EQ(kAnalyticsPrepared, analytics.GetState());
    // Gives the main thread time to post the request behind the second gate. The third gate must
    // come after that request in the queue; created earlier, it would hold the request too.
    PumpFor(std::chrono::milliseconds(5));
    WorkerGate beforeReread(dispatcher.GetJobScheduler());
    PumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(1, configAnswers.load());
    EXPECT_EQ(kAnalyticsPrepared, analytics.GetState());

    // The download's answer reads the cache again on the worker, and only then is it applied.
    beforeRequest.Open();
    // The 503 becoming visible proves that the request ran. The state still stays prepared,
    // because the second cache read waits behind the third gate.
    ASSERT_TRUE(WaitFor([&] { return dispatcher.GetConfigResponse() == 503; }));
    EXPECT_EQ(2, configAnswers.load());
    PumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(kAnalyticsPrepared, analytics.GetState());
    beforeReread.Open();
    RunMainThreadJobs();
    EXPECT_EQ(kAnalyticsStarted, analytics.GetState());
    EXPECT_TRUE(analytics.IsConfigApplied());
    // The failed download left the cached document as it was, and the service started from it.
    EXPECT_EQ("{\"connect\":{}}", cached());
    const std::vector<LoopbackHttpRequest> requests = server.GetRequests();
    std::vector<std::string> configBodies;
    for (const LoopbackHttpRequest& request : requests)
    {
        if (request.path == "/config")
        {
            EXPECT_EQ("POST", request.method);
            ASSERT_NE(nullptr, request.Header("Content-Type"));
            EXPECT_EQ("application/json", *request.Header("Content-Type"));
            configBodies.push_back(request.body);
        }
    }
    ASSERT_EQ(2u, configBodies.size());
    // The body is compared with the latest request, as it is the one that belongs to the current
    // session.
    EXPECT_EQ(std::string(analytics.GetConfigRequestBody().c_str()), configBodies[1]);
}

// The offset is what must be added to local time to reach UTC, so zones east of it give negative
// values.
TEST(AnalyticsLocalTimeOffset, IsTheNegatedUtcOffset)
{
    const char* previous = std::getenv("TZ");
    // Copied at once, because setenv below may invalidate the text getenv pointed to. The pointer
    // itself is later tested only for null.
    const std::string saved = previous != nullptr ? previous : "";
    // In POSIX zone text the number is the time to add to reach UTC: "XST-2" is two hours ahead
    // and gives -7200000 ms, "EST5" is five hours behind and gives 18000000 ms.
    const std::pair<const char*, int32_t> zones[] = {{"UTC0", 0}, {"XST-2", -7200000}, {"EST5", 18000000}};
    for (const auto& zone : zones)
    {
        setenv("TZ", zone.first, 1);
        // Makes the C library take over the changed variable before the offset is asked for.
        tzset();
        EXPECT_EQ(zone.second, LocalTimeOffsetMilliseconds()) << zone.first;
    }
    // An unset variable is removed again rather than set to an empty text, since the two can mean
    // different zones.
    if (previous != nullptr)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
