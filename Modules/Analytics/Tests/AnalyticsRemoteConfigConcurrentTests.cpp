// The remote configuration through the analytics service: a loopback document's "connect" section
// tunes the dispatcher and the running events, and the persistent values outlast a restart.
#include <gtest/gtest.h>

#include <algorithm>

#include "Modules/Analytics/Tests/AnalyticsSpineFixture.h"
#include "Modules/PerformanceReporting/PerformanceReportingManager.h"

// Runs the analytics service against a configuration document served from a loopback server and
// checks what each section changes. The document is fetched during start-up, so routes and connect
// settings are set up first, and results are read after the first scene has loaded and the
// main-thread jobs have run. The tests then look at the dispatcher's settings, the continuous
// events, the common header and the performance manager. The installation test uses no server and
// compares two complete runs of the service instead.
TEST_F(AnalyticsSpineTest, TheConnectSectionOfTheDownloadedDocumentTunesTheService)
{
    ScopedWebRequests web;
    LoopbackHttpServer server;
    server.SetRoute("/events", LoopbackHttpRoute());
    LoopbackHttpRoute document;
    // The events address differs from the one in the connect settings, so the check on the
    // dispatcher's address can pass only if the document replaced it.
    document.body = "{\"connect\":{\"app_running_timeout_in_sec\":[0,50],\"events_end_point\":\"" +
        server.Url("/other") +
        "\",\"session\":{\"dispatch_retry_in_sec\":[3,4],\"grouping\":{\"max_num_in_group\":7,"
        "\"max_kbytes_in_group\":9}},\"events\":{\"limits\":{\"perf.probe.v1\":{\"continuous_event_config\":"
        "{\"collector_name\":\"col_probe\",\"interval\":1,\"period\":2}}}}},\"prefs\":{\"speed\":2.5}}";
    server.SetRoute("/config", document);
    LoopbackConnectSettings settings(server.Url("/config").c_str(), server.Url("/events").c_str());
    // The start-up steps are written out because the collector has to be registered after the
    // service exists but before the document that names it arrives.
    CreateAnalyticsSessionService();
    CreateLudexAnalytics();
    LudexAnalytics& analytics = *GetLudexAnalyticsPtr();
    using LudexEngine::Analytics::ContinuousEvent::FactoryForFunctorT;
    auto* probe = new FactoryForFunctorT<uint64_t>([]() -> uint64_t { return 4; });
    analytics.GetContinuousEventManager().RegisterFactory(core::string("col_probe"), probe);
    // Gives up the test's own reference; from here on the manager's reference keeps the factory
    // alive.
    probe->Release();
    LoadFirstScene();
    RunMainThreadJobs();
    ASSERT_EQ(kAnalyticsStarted, analytics.GetState());
    // The section's limits configure the continuous events with their collectors.
    EXPECT_NE(nullptr, analytics.GetContinuousEventManager().FindEventData(core::string("perf.probe.v1")));
    // The entry for this type has no "enabled" member, so being listed is enough to count as
    // enabled.
    EXPECT_TRUE(analytics.IsConfiguredEventEnabled("perf.probe.v1"));

    const DispatchConfig& dispatch = analytics.GetDispatcher().GetDispatchConfig();
    EXPECT_EQ((std::vector<int32_t>{3, 4}), dispatch.retryIntervals);
    EXPECT_EQ(7, dispatch.maxNumInGroup);
    EXPECT_EQ(9, dispatch.maxKbytesInGroup);
    EXPECT_EQ(server.Url("/other"), dispatch.eventsUrl.c_str());
    // The document gave [0,50]; the zero is dropped and the 50 kept.
    EXPECT_EQ((std::vector<int32_t>{50}), analytics.GetConfig().appRunningTimeoutSeconds);
    RemoteConfigStore& store = analytics.GetConfigStore();
    // The pointers fetched below lead into the store's own data, so the lock is held until the
    // test ends.
    std::lock_guard<std::mutex> lock(store.GetLock());
    EXPECT_TRUE(store.IsFromServer());
    const RemoteConfigMap* prefs = store.FindSectionObject("prefs");
    ASSERT_NE(nullptr, prefs);
    const RemoteConfigValue* speed = RemoteConfigStore::FindValue(*prefs, "speed");
    ASSERT_NE(nullptr, speed);
    EXPECT_EQ(RemoteConfigValue::kDouble, speed->type);
}

// A first run reports the installation; the second reads the stored values and does not.
TEST_F(AnalyticsSpineTest, TheInstallationIsReportedOnceAcrossRuns)
{
    LoopbackConnectSettings settings("http://127.0.0.1:9/config", "http://127.0.0.1:9/events");
    // One full life of the service, from creation to destruction. The settings object is created
    // outside and spans both runs, so what differs between them comes from the stored values.
    auto run = [&] {
        CreateAnalyticsSessionService();
        CreateLudexAnalytics();
        LoadFirstScene();
        RunMainThreadJobs();
        EXPECT_EQ(kAnalyticsStarted, GetLudexAnalyticsPtr()->GetState());
        // Read before quitting, because the service and its dispatcher are destroyed below.
        std::vector<std::string> types = DispatchedTypes();
        GlobalCallbacks::Get().playerQuit.Invoke();
        DestroyLudexAnalytics();
        DestroyAnalyticsSessionService();
        return types;
    };
    // Whole lists are compared, so both the order, start before install, and the absence of other
    // events are checked.
    EXPECT_EQ((std::vector<std::string>{"analytics.appStart.v1", "analytics.appInstall.v1"}), run());
    EXPECT_EQ((std::vector<std::string>{"analytics.appStart.v1"}), run());
}

// "limit_user_tracking" turns the common block's device id to "unknown" once the section arrives.
TEST_F(AnalyticsSpineTest, ALimitOnUserTrackingHidesTheDeviceIdFromTheCommonBlock)
{
    ScopedWebRequests web;
    LoopbackHttpServer server;
    server.SetRoute("/events", LoopbackHttpRoute());
    LoopbackHttpRoute document;
    document.body = "{\"connect\":{\"limit_user_tracking\":true}}";
    server.SetRoute("/config", document);
    LoopbackConnectSettings settings(server.Url("/config").c_str(), server.Url("/events").c_str());
    LudexAnalytics& analytics = StartAnalytics();
    ASSERT_EQ(kAnalyticsStarted, analytics.GetState());
    // The body keeps the text it was sent with, so it still shows the state before the limit,
    // while the header and the block built below already follow it.
    EXPECT_EQ(std::string::npos, std::string(analytics.GetConfigRequestBody().c_str()).find("unknown"))
        << "the request went out before the section arrived";
    EXPECT_EQ("unknown", analytics.GetCommonHeader().deviceid);
    const std::string block = analytics.BuildCommonBlockText().c_str();
    EXPECT_NE(std::string::npos, block.find("\"deviceid\":\"unknown\"")) << block;
}

// Performance reporting owns the "performance" section while it runs; with the "connect" section of the
// same document it decides which of its events go out.
TEST_F(AnalyticsSpineTest, TheDownloadedPerformanceSectionEnablesRenderingInfoEvents)
{
    ScopedWebRequests web;
    LoopbackHttpServer server;
    server.SetRoute("/events", LoopbackHttpRoute());
    LoopbackHttpRoute document;
    document.body = R"({"connect":{"events":{"limits":{"perf.renderingInfo.v3":{"enabled":true}}}},)"
                    R"("performance":{"enabled":true}})";
    server.SetRoute("/config", document);
    LoopbackConnectSettings settings(server.Url("/config").c_str(), server.Url("/events").c_str());
    // Replaces the existing manager with a fresh one before analytics starts, so that no earlier
    // state counts and it is present when the document arrives.
    DestroyPerformanceReportingManager();
    CreatePerformanceReportingManager();
    CreateAnalyticsSessionService();
    CreateLudexAnalytics();
    LoadFirstScene();
    RunMainThreadJobs();
    ASSERT_EQ(kAnalyticsStarted, GetLudexAnalyticsPtr()->GetState());

    PerformanceReportingManager& reporting = *GetPerformanceReportingManagerPtr();
    ASSERT_TRUE(reporting.GetState().started);
    EXPECT_TRUE(reporting.GetState().renderingInfoEnabled);
    // The scene load event is not listed in the document's limits, so it stays off even though the
    // section as a whole is enabled.
    EXPECT_FALSE(reporting.GetState().sceneLoadEventEnabled);
    // Unloading a scene is what triggers the rendering info event here; the jobs run next, before
    // the dispatched types are read.
    GlobalCallbacks::Get().sceneUnloaded.Invoke(-1);
    RunMainThreadJobs();
    const std::vector<std::string> types = DispatchedTypes();
    EXPECT_NE(types.end(), std::find(types.begin(), types.end(), "perf.renderingInfo.v3"));

    // Stopped, the manager no longer owns the section: a new document changes nothing.
    GlobalCallbacks::Get().sessionStateChanged.Invoke(0, 1, 0, 1, 0);
    EXPECT_FALSE(reporting.GetState().started);
    RemoteConfigStore& store = GetLudexAnalyticsPtr()->GetConfigStore();
    store.UpdateDocument(core::string(R"({"performance":{"enabled":false}})"), true, true, 200);
    // Still true from the first document, although the store has just been given false.
    EXPECT_TRUE(reporting.GetState().performanceSectionEnabled);
    DestroyLudexAnalytics();
    DestroyAnalyticsSessionService();
    DestroyPerformanceReportingManager();
    // Leaves a fresh manager in place of the one this test stopped, so later tests do not inherit
    // its state.
    CreatePerformanceReportingManager();
}
