// Performance reporting: the frame statistics, and the manager run through the player loop and the
// engine's lists against a recording analytics service.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Modules/Analytics/ContinuousEvent/Manager.h"
#include "Modules/Analytics/CoreStats/AnalyticsSessionService.h"
#include "Modules/Analytics/CoreStats/LudexAnalytics.h"
#include "Modules/Analytics/CoreStats/RemoteConfigStore.h"
#include "Modules/Analytics/Public/AnalyticsModule.h"
#include "Modules/PerformanceReporting/PerformanceReportingManager.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/JSON/JSONRead.h"
#include "Runtime/Serialize/JSON/JSONWrite.h"

using namespace LudexEngine::Analytics::ContinuousEvent;

namespace
{
    // Gives the writer's compact text as a std::string, so that expectations can compare whole
    // documents, member order included.
    std::string Json(JSONWrite& writer)
    {
        core::string text;
        writer.OutputToString(text, false);
        return text.c_str();
    }

    std::string StatisticsJson(const FrameStatistics& stats, int32_t target)
    {
        JSONWrite writer;
        stats.WriteParameters(writer, target);
        return Json(writer);
    }

    // The statistics after one frame of each dt at a target of 60, with 10 draw calls and 20 batches.
    FrameStatistics Frames(const std::vector<float>& dts, int32_t target = 60)
    {
        FrameStatistics stats;
        stats.Init();
        for (float dt : dts)
            stats.Update(dt, 10.0f, 20.0f, target);
        return stats;
    }
}

// A frame is long when it takes more than 1/target seconds. At 60 the limit is about 0.01667 s, so
// 0.0167 counts and 0.0166 does not; at 30 it is about 0.0333 s, so 0.034 counts. With a target of
// 0 or -1 there is no limit, and even a 5 s frame is not long.
TEST(FrameStatisticsTest, LongFramesFollowTheTargetFrameRate)
{
    struct Case
    {
        int32_t target;
        float dt;
        int32_t longFrames;
    };
    const Case cases[] = {{60, 0.0167f, 1}, {60, 0.0166f, 0}, {30, 0.034f, 1}, {-1, 5.0f, 0}, {0, 5.0f, 0}};
    for (const Case& c : cases)
    {
        const FrameStatistics stats = Frames({c.dt}, c.target);
        EXPECT_EQ(c.longFrames, stats.totalLongFrames) << c.target << " " << c.dt;
        EXPECT_EQ(c.longFrames, stats.longFramesSinceReset) << c.target << " " << c.dt;
    }
}

// A window closes once its frames add up to one second, and its frame count then picks the first
// bucket whose limit is not below it. The limits are inclusive: 60 frames land in "60", 61 in
// "70", and 171 already falls in the open-ended last bucket, keyed by the largest int32_t.
TEST(FrameStatisticsTest, OneSecondWindowsLandInTheBucketOfTheirFrameCount)
{
    struct Case
    {
        int frames;
        const char* expected;
    };
    const Case cases[] = {{1, R"({"5":1})"}, {6, R"({"10":1})"}, {60, R"({"60":1})"}, {61, R"({"70":1})"},
        {171, R"({"2147483647":1})"}, {300, R"({"2147483647":1})"}};
    for (const Case& c : cases)
    {
        // frames - 1 short frames, then one that closes the window.
        std::vector<float> dts(size_t(c.frames - 1), 0.0001f);
        // The short frames add up to at most 299 * 0.0001 = 0.03 s, so the window stays open until
        // this frame. With one frame the vector was empty and 1.0 s alone closes it.
        dts.push_back(1.0f);
        const std::string json = StatisticsJson(Frames(dts), 60);
        const size_t at = json.find("\"frame_count_by_second\":");
        ASSERT_NE(std::string::npos, at);
        // 24 is the length of the searched key with its quotes and colon. The buckets are the last
        // member, so the rest of the text also holds the closing brace of the whole object, hence
        // the added "}".
        EXPECT_EQ(std::string(c.expected) + "}", json.substr(at + 24)) << c.frames;
    }
}

TEST(FrameStatisticsTest, WrittenMembersMatchHandComputedValues)
{
    // 0.25 and 0.75 s: mean 0.5, m2 0.125 written undivided for two frames; a third frame of 0.5
    // leaves m2 and divides it by 2. Draw calls 1.0 then 1.9, batches 2.0 then 3.8 (moving averages).
    EXPECT_EQ(
        R"({"target_frame_rate":60,"total_frames":2,"total_long_frames":2,"frames_since_reset":2,)"
        R"("long_frames_since_reset":2,"time_since_reset_dtms":1000,"mean_dtms":500,"min_dtms":250,)"
        R"("max_dtms":750,"variance_dtms":125,"draw_calls":1,"batches":3,"frame_count_by_second":{"5":1}})",
        StatisticsJson(Frames({0.25f, 0.75f}), 60));
    // The variance is m2 / 2 = 0.0625 s, written as 62 because the fraction of 62.5 is dropped.
    // Batches of 3.8 become 3 above in the same way.
    const std::string three = StatisticsJson(Frames({0.25f, 0.75f, 0.5f}), 60);
    EXPECT_NE(std::string::npos, three.find(R"("variance_dtms":62,)")) << three;

    // Reset clears the figures gathered since the last report, the averages and the buckets, but
    // keeps the two running totals. A target of -1 is written as 0.
    FrameStatistics stats = Frames({0.25f, 0.75f});
    stats.Reset();
    EXPECT_EQ(
        R"({"target_frame_rate":0,"total_frames":2,"total_long_frames":2,"frames_since_reset":0,)"
        R"("long_frames_since_reset":0,"time_since_reset_dtms":0,"mean_dtms":0,"min_dtms":0,"max_dtms":0,)"
        R"("variance_dtms":0,"draw_calls":0,"batches":0,"frame_count_by_second":{}})",
        StatisticsJson(stats, -1));
}

namespace
{
    // One SendEventWithPrefix call. The parameters are kept as text taken during the call, so a
    // test can inspect them after the caller's writer is gone.
    struct SentEvent
    {
        std::string name;
        std::string prefix;
        uint32_t version;
        bool baseFirst;
        std::string json;
    };

    // Receives what the continuous event manager sends and keeps it as "name {json}", without the
    // prefix and version.
    class ContinuousSink : public IEventSender
    {
    public:
        int CheckContinuousEventType(const core::string&) override { return 0; }
        void RegisterContinuousEventType(const core::string&, bool) override {}
        void SendContinuousEvent(const char*, const core::string& name, uint32_t, bool, JSONWrite& params) override
        {
            sent.push_back(name.c_str() + std::string(" ") + Json(params));
        }
        std::vector<std::string> sent;
    };

    // Stands in for the analytics service. One-off events are recorded as text, while config
    // sections and continuous events go to the engine's real SectionList and Manager, so
    // registration, counting and sampling behave as they do in the engine.
    class RecordingAnalytics : public IAnalytics
    {
    public:
        void SendEvent(const char*, JSONWrite&) override {}
        int SendEventWithPrefix(const char* name, uint32_t, JSONWrite& params, const char* prefix, uint32_t version,
            bool baseFirst) override
        {
            sent.push_back({name, prefix, version, baseFirst, Json(params)});
            return 1;
        }
        void SetServiceEnabled(const char* name, bool on) override
        {
            // The suffix records the switch, as in "performance+" for on and "performance-" for
            // off, and the vector keeps the order of the calls.
            services.push_back(name + std::string(on ? "+" : "-"));
        }
        // Types are looked up by their full name, such as "perf.renderingInfo.v3", which joins the
        // prefix, name and version that SendEventWithPrefix receives separately.
        bool IsConfiguredEventEnabled(const char* typeName) override { return enabledTypes.count(typeName) != 0; }
        bool IsPerformanceReportingEnabled() override { return reportingEnabled; }
        void RegisterConfigSection(const char* name, AnalyticsConfigSectionHandler handler, void* user) override
        {
            sections[name].Register(handler, user);
        }
        void UnregisterConfigSection(const char* name, AnalyticsConfigSectionHandler handler, void* user) override
        {
            sections[name].Unregister(handler, user);
        }
        // A configuration document told to the owners of its "performance" section.
        void Deliver(const char* document, bool present)
        {
            // Handlers run synchronously on the test's thread, so their effect can be checked as
            // soon as Deliver returns. They are called even when present is false.
            JSONRead reader(document, 0);
            sections["performance"].Invoke("performance", reader, true, present);
        }
        void RegisterContinuousCollector(const char* name, uint64_t (*collect)()) override
        {
            events.RegisterFunctionFactory(name, collect);
        }
        void RegisterContinuousCollector(const char* name, int64_t (*collect)()) override
        {
            events.RegisterFunctionFactory(name, collect);
        }
        void ConfigureContinuousEvent(const char* name, bool enabled, const char* collector, float period) override
        {
            EventDataConfig config;
            config.collector_name = collector;
            config.period = period;
            events.ConfigureEvent(name, enabled, config);
        }
        bool SetContinuousEventThresholds(const char* name, size_t count, const void* values) override
        {
            // Thresholds can be set only on an event that already exists, so
            // ConfigureContinuousEvent has to come first; otherwise the result is false.
            EventData* data = events.FindEventData(name);
            if (data != nullptr)
                data->SetThresholds(count, values);
            return data != nullptr;
        }

        std::vector<std::string> Names() const
        {
            std::vector<std::string> names;
            for (const SentEvent& e : sent)
                names.push_back(e.name);
            return names;
        }

        std::vector<SentEvent> sent;
        std::map<std::string, RemoteConfigStore::SectionList> sections;
        std::vector<std::string> services;
        std::set<std::string> enabledTypes;
        bool reportingEnabled = true;
        // Declared before events, which is built with its address: the sink is then constructed
        // first and destroyed last.
        ContinuousSink sink;
        Manager events{&sink};
    };

    // The engine time in seconds that reporting sees during a test. It moves only when a test
    // changes it, which makes the expected times exact.
    double s_Now = 0.0;
    double TestClock()
    {
        return s_Now;
    }

    // Runs a fresh manager against the recording service, a fixed target frame rate and the test
    // clock, then gives the engine back its own services. State is global here, so what SetUp
    // replaces TearDown must put back.
    class PerformanceReportingTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureEngineStarted(); }

        void SetUp() override
        {
            // The engine's own manager goes first, while the analytics module it was created with
            // is still installed.
            DestroyPerformanceReportingManager();
            DestroyLudexAnalytics();
            DestroyAnalyticsSessionService();
            m_SavedCallbacks = GetPlayerLoopCallbacks();
            ClearPlayerLoopCallbacks();
            // Read before the next line replaces the module, since TearDown needs the earlier one.
            m_SavedAnalytics = &GetAnalyticsModule();
            SetAnalyticsModule(&analytics);
            m_SavedFrameRate = GetTargetFrameRate();
            SetTargetFrameRate(60);
            // The clock variable outlives a single test, so it is set back to a known start before
            // the manager is created.
            s_Now = 10.0;
            SetPerformanceReportingClock(&TestClock);
            // Created last, so that from its construction on it meets the recording service, the
            // target of 60 and the test clock.
            CreatePerformanceReportingManager();
        }

        void TearDown() override
        {
            // The manager must go while the recording service is still installed, and that service
            // is a fixture member that dies soon after TearDown, so the module pointer is also
            // switched back here.
            DestroyPerformanceReportingManager();
            SetPerformanceReportingClock(nullptr);
            SetTargetFrameRate(m_SavedFrameRate);
            SetAnalyticsModule(m_SavedAnalytics);
            ReleasePlayerLoopStorage();
            GetPlayerLoopCallbacks() = m_SavedCallbacks;
            // Rebuilt in the reverse of the order in which SetUp destroyed them, with the manager
            // last.
            CreateAnalyticsSessionService();
            CreateLudexAnalytics();
            CreatePerformanceReportingManager();
        }

        static PerformanceReportingManager& Reporting() { return *GetPerformanceReportingManagerPtr(); }

        static void Frame(double seconds)
        {
            // The clock moves before the loop runs, so the frame update inside it measures a frame
            // of exactly this length.
            s_Now += seconds;
            PlayerLoop();
        }

        // Raises both scene-awake callbacks with an empty queue and no clock change between them,
        // so the start and end stamps of the load are equal. Mode 2 is reported as
        // "scene_load_first_scene" and mode 1 as "scene_load_additive".
        static void SceneAwake(int32_t mode)
        {
            AwakeFromLoadQueue queue(kMemTempAlloc);
            GlobalCallbacks::Get().beforeSceneAwake.Invoke(-1, queue, mode);
            GlobalCallbacks::Get().afterSceneAwake.Invoke(-1, queue, mode);
        }

        // State 1 starts reporting, provided the service allows it, and state 0 stops it. The
        // other arguments are fixed values that the tests do not look at.
        static void Session(int32_t state) { GlobalCallbacks::Get().sessionStateChanged.Invoke(state, 7, 0, 1, 0); }

        void EnableConfiguredEvents()
        {
            // Changing the set alone does not reach the manager; it re-reads the event types when
            // its section callback runs. Call this after Session(1), because the section has an
            // owner only while reporting is started. Delivering with present false leaves the
            // section's "enabled" switch as it was.
            analytics.enabledTypes = {"perf.renderingInfo.v3", "perf.sceneLoadingTime.v1"};
            analytics.Deliver("{}", false);
        }

        static std::string Member(const std::string& json, const char* name)
        {
            // The opening quote is part of the key, so "frames_since_reset" does not match inside
            // "long_frames_since_reset".
            const std::string key = std::string("\"") + name + "\":";
            const size_t at = json.find(key);
            if (at == std::string::npos)
                return "(absent)";
            // The value ends at the first comma or brace, which suits numbers and simple strings
            // but not nested objects. Strings keep their quotes, so expectations have to include
            // them.
            const size_t end = json.find_first_of(",}", at + key.size());
            return json.substr(at + key.size(), end - at - key.size());
        }

        RecordingAnalytics analytics;
        PlayerLoopCallbacks m_SavedCallbacks;
        IAnalytics* m_SavedAnalytics = nullptr;
        int32_t m_SavedFrameRate = 0;
    };
}

TEST_F(PerformanceReportingTest, SessionStartRegistersCollectorsAndTheDisabledFrameTimeEvent)
{
    Session(1);
    EXPECT_TRUE(Reporting().GetState().started);
    EXPECT_EQ(std::vector<std::string>{"performance+"}, analytics.services);
    EventData* frameTime = analytics.events.FindEventData("perf.framDeltaTimeMS.v1");
    ASSERT_NE(nullptr, frameTime);
    EXPECT_FALSE(frameTime->IsEnabled());
    EXPECT_FLOAT_EQ(300.0f, frameTime->GetPeriod());
    const std::vector<uint64_t> thresholds = {0, 8, 11, 16, 22, 33, 66, 142, 250, 1000};
    // The cast is valid because the frame-time collector returns uint64_t, which fixes the event's
    // value type.
    EXPECT_EQ(thresholds, static_cast<EventDataT<uint64_t>*>(frameTime)->GetHistogram().GetThresholds());

    // Every collector is there for the configuration to pick up.
    std::map<core::string, ContinuousLimitConfig, KeyOrder> limits;
    for (const char* collector : {"col_framDeltaTimeMS", "col_native_memory_used", "col_native_memory_reserved",
             "col_managed_memory_used", "col_managed_memory_reserved"})
    {
        ContinuousLimitConfig& entry = limits[core::string("perf.") + collector + ".v1"];
        entry.continuous.collector_name = collector;
        entry.continuous.period = 1.0f;
    }
    analytics.events.ApplyConfig(limits);
    // Five events come from the limits above, and the sixth is the frame-time event that
    // Session(1) configured, which stays although the limits do not name it.
    EXPECT_EQ(6u, analytics.events.GetEventCount());

    // Without either connect switch reporting stays off and only the service entry is updated.
    Session(0);
    analytics.reportingEnabled = false;
    Session(1);
    EXPECT_FALSE(Reporting().GetState().started);
    EXPECT_EQ("performance-", analytics.services.back());
}

TEST_F(PerformanceReportingTest, TheStartedManagerOwnsThePerformanceSection)
{
    analytics.enabledTypes = {"perf.renderingInfo.v3"};
    RemoteConfigStore::SectionList& section = analytics.sections["performance"];
    EXPECT_EQ(0u, section.GetCount());
    Session(1);
    EXPECT_EQ(1u, section.GetCount());
    struct Case
    {
        const char* document;
        bool present;
        bool enabled;
    };
    // The cases share one manager and build on each other, so their order matters. The second has
    // no "enabled" member and keeps the false of the first; the fourth says false but is delivered
    // as not present, so the true of the third stays.
    const Case cases[] = {
        {R"({"performance":{"enabled":false}})", true, false},
        {R"({"performance":{"other":1}})", true, false},
        {R"({"performance":{"enabled":true}})", true, true},
        {R"({"performance":{"enabled":false}})", false, true},
    };
    for (const Case& c : cases)
    {
        analytics.Deliver(c.document, c.present);
        EXPECT_EQ(c.enabled, Reporting().GetState().performanceSectionEnabled.load()) << c.document;
        // The event types do not depend on the section's switch: the one configured type stays on
        // and the other stays off in each case.
        EXPECT_TRUE(Reporting().GetState().renderingInfoEnabled);
        EXPECT_FALSE(Reporting().GetState().sceneLoadEventEnabled);
    }
    // Stopping gives the section up and starting takes it again, with the count back at one rather
    // than two.
    Session(0);
    EXPECT_EQ(0u, section.GetCount());
    Session(1);
    EXPECT_EQ(1u, section.GetCount());
}

TEST_F(PerformanceReportingTest, PlayerLoopGathersFramesAndRenderingInfoCarriesThem)
{
    Session(1);
    EnableConfiguredEvents();
    Frame(0.25);
    Frame(0.75);
    EXPECT_EQ(2, Reporting().GetState().frameStats.framesSinceReset);

    // A change of the target frame rate is reported at the next frame update, with the frames so far.
    SetTargetFrameRate(30);
    // The change is noticed before this frame is counted. The event therefore carries the new
    // target of 30 but two frames, both long against the old target of 60, and the 0.5 s frame
    // opens the next period.
    Frame(0.5);
    ASSERT_EQ(1u, analytics.sent.size());
    const SentEvent& changed = analytics.sent[0];
    EXPECT_EQ("renderingInfo", changed.name);
    EXPECT_EQ("perf", changed.prefix);
    EXPECT_EQ(3u, changed.version);
    EXPECT_FALSE(changed.baseFirst);
    EXPECT_EQ(0u,
        changed.json.find(
            R"({"ctx_name":"changed_target_frame_rate","ctx_prev_frame_rate":60,)"
            R"("target_frame_rate":30,"total_frames":2,"total_long_frames":2,)"
            R"("frames_since_reset":2,)"))
        << changed.json;

    // The next event counts only the frames after it, the totals keep growing; an unknown scene is "null".
    Frame(0.01);
    GlobalCallbacks::Get().sceneUnloaded.Invoke(-12345);
    ASSERT_EQ(2u, analytics.sent.size());
    EXPECT_EQ(0u, analytics.sent[1].json.find(R"({"ctx_name":"unload_scene","ctx_scene":"null",)"));
    // The 0.5 s frame and the 0.01 s frame make two since the last event; with the two reported
    // before, the total is four.
    EXPECT_EQ("2", Member(analytics.sent[1].json, "frames_since_reset"));
    EXPECT_EQ("4", Member(analytics.sent[1].json, "total_frames"));

    // Null scenes are allowed here and are reported under the name "null", like the unknown
    // handle.
    GlobalCallbacks::Get().activeSceneChanged.Invoke(nullptr, nullptr);
    GlobalCallbacks::Get().scenesMerged.Invoke(nullptr, nullptr);
    ASSERT_EQ(4u, analytics.sent.size());
    EXPECT_EQ(0u,
        analytics.sent[2].json.find(
            R"({"ctx_name":"change_active_scene","ctx_prev_scene":"null","ctx_new_scene":"null",)"));
    EXPECT_EQ(0u,
        analytics.sent[3].json.find(R"({"ctx_name":"merge_scenes","ctx_scene1":"null","ctx_scene2":"null",)"));

    // A stop and a new start keep the statistics and their totals.
    Frame(0.02);
    Session(0);
    // Not counted, since reporting is stopped. The frames on either side are, which gives two
    // since the reset and 4 + 2 = 6 in total.
    Frame(0.02);
    Session(1);
    Frame(0.02);
    GlobalCallbacks::Get().sceneUnloaded.Invoke(-1);
    EXPECT_EQ("2", Member(analytics.sent.back().json, "frames_since_reset"));
    EXPECT_EQ("6", Member(analytics.sent.back().json, "total_frames"));

    // The "performance" section switched off closes the gate: no frames, no events.
    analytics.Deliver(R"({"performance":{"enabled":false}})", true);
    const size_t before = analytics.sent.size();
    Frame(0.02);
    GlobalCallbacks::Get().sceneUnloaded.Invoke(-1);
    EXPECT_EQ(before, analytics.sent.size());
    // The event before the switch-off had reset the count to 0, and the frame run with the gate
    // closed did not raise it.
    EXPECT_EQ(0, Reporting().GetState().frameStats.framesSinceReset);
}

TEST_F(PerformanceReportingTest, SceneLoadsAndTheStartupTimelineAreSentOnce)
{
    Session(1);
    EnableConfiguredEvents();
    // The clock is set directly and the player loop never runs in this test, so the stamps come
    // from the callbacks alone. Times in seconds are stored as microseconds: 1.5 becomes 1500000.
    s_Now = 1.5;
    GlobalCallbacks::Get().beforeGfxDeviceCreated.Invoke();
    s_Now = 2.0;
    GlobalCallbacks::Get().splashScreenStateChanged.Invoke(1);
    s_Now = 2.25;
    GlobalCallbacks::Get().splashScreenStateChanged.Invoke(3);
    GlobalCallbacks::Get().splashScreenStateChanged.Invoke(7);
    s_Now = 3.0;
    GlobalCallbacks::Get().beforeFirstSceneLoad.Invoke();
    s_Now = 4.0;
    // The first scene's load completes the timeline, so the start-up event goes out ahead of this
    // load's own "renderingInfo".
    SceneAwake(2);
    s_Now = 5.0;
    SceneAwake(1);

    ASSERT_EQ((std::vector<std::string>{"startupTime", "renderingInfo", "renderingInfo"}), analytics.Names());
    const SentEvent& startup = analytics.sent[0];
    EXPECT_EQ("perf", startup.prefix);
    EXPECT_EQ(1u, startup.version);
    EXPECT_TRUE(startup.baseFirst);
    // Steps that were not stamped, such as the loading of assemblies, are left out instead of
    // being written as 0.
    EXPECT_EQ(R"({"gfx_before_init":1500000,"first_scene":3000000,"scene_init":4000000,"scene_done":4000000,)"
              R"("splash_begin":2000000,"splash_done":2250000})",
        startup.json);
    // The second load still overwrites the stamp, from 4 s to 5 s, but the event had already been
    // sent with the first value.
    EXPECT_EQ(5000000u, Reporting().GetStartupTimes().sceneInit);
    EXPECT_EQ("\"scene_load_first_scene\"", Member(analytics.sent[1].json, "ctx_mode"));
    EXPECT_EQ("\"scene_load_additive\"", Member(analytics.sent[2].json, "ctx_mode"));

    // The durations are in milliseconds and are sent as whole microseconds, so 1.5 becomes 1500
    // and 2.25 becomes 2250.
    SceneLoadTimings timings{3, 1.5, 2.25, 0.5, 10.0};
    GlobalCallbacks::Get().sceneLoadTimings.Invoke(timings, "Stunt");
    // A scene with a negative build index is not reported, so the two calls add a single event to
    // the three already there.
    timings.buildIndex = -1;
    GlobalCallbacks::Get().sceneLoadTimings.Invoke(timings, "NotInBuild");
    ASSERT_EQ(4u, analytics.sent.size());
    EXPECT_EQ("sceneLoadingTime", analytics.sent[3].name);
    EXPECT_TRUE(analytics.sent[3].baseFirst);
    EXPECT_EQ(R"({"scene_name":"Stunt","scene_index":3,"background_time":1500,"integrate_time":2250,)"
              R"("ts_integrate_time":500,"total_time":10000})",
        analytics.sent[3].json);
    // Whole microseconds stay whole.
    timings = SceneLoadTimings{1, 0.0, 0.0, 0.0, 700.0};
    GlobalCallbacks::Get().sceneLoadTimings.Invoke(timings, "Stunt");
    ASSERT_EQ(5u, analytics.sent.size());
    EXPECT_EQ("700000", Member(analytics.sent[4].json, "total_time"));
}

TEST_F(PerformanceReportingTest, EventsTheConfigurationDoesNotEnableAreNeverBuilt)
{
    // A first scene before the session starts uses up the start-up event for the run.
    SceneAwake(2);
    EXPECT_TRUE(Reporting().IsStartupSent());
    Session(1);
    // Neither event results: the start-up one is already used up, and "renderingInfo" is not among
    // the configured types.
    SceneAwake(2);
    SetTargetFrameRate(30);
    Frame(0.1);
    SceneLoadTimings timings{3, 1.0, 1.0, 1.0, 1.0};
    GlobalCallbacks::Get().sceneLoadTimings.Invoke(timings, "Stunt");
    EXPECT_TRUE(analytics.sent.empty());
    // Frames are gathered even when no event type is enabled, as the section's switch is still at
    // its default of true. The unsent frame-rate change did not stop the frame from being counted.
    EXPECT_EQ(1, Reporting().GetState().frameStats.framesSinceReset);
}

TEST_F(PerformanceReportingTest, FrameTimeCollectorFeedsTheContinuousEventOnceEnabled)
{
    Session(1);
    std::map<core::string, ContinuousLimitConfig, KeyOrder> limits;
    ContinuousLimitConfig& entry = limits["perf.framDeltaTimeMS.v1"];
    entry.continuous.collector_name = "col_framDeltaTimeMS";
    entry.continuous.period = 2.0f;
    // Applying the limits turns on the event that Session(1) had registered as disabled, and
    // replaces its period of 300 s with 2 s.
    analytics.events.ApplyConfig(limits);
    analytics.events.Start();
    analytics.events.Update(1.0f);
    // Two updates of 1 s fill the 2 s period. The collector is sampled on both, hence one event
    // with a count of 2 and 2000 ms elapsed.
    analytics.events.Update(1.0f);
    ASSERT_EQ(1u, analytics.sink.sent.size());
    const std::string& sent = analytics.sink.sent[0];
    EXPECT_EQ(0u, sent.find("framDeltaTimeMS {")) << sent;
    EXPECT_NE(std::string::npos, sent.find("\"count\":2,\"elapsed_time_ms\":2000,")) << sent;
    // The histogram shows that the thresholds set at session start survive the new configuration.
    EXPECT_NE(std::string::npos, sent.find("\"histogram\":{")) << sent;
}
