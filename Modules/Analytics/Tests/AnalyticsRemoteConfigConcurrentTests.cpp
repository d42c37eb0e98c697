// The remote configuration through the analytics service: a loopback document's "connect" section
// tunes the dispatcher and the running events, and the persistent values outlast a restart.
#include <gtest/gtest.h>

#include "Modules/Analytics/Tests/AnalyticsSpineFixture.h"

TEST_F(AnalyticsSpineTest, TheConnectSectionOfTheDownloadedDocumentTunesTheService)
{
    ScopedWebRequests web;
    LoopbackHttpServer server;
    server.SetRoute("/events", LoopbackHttpRoute());
    LoopbackHttpRoute document;
    document.body = "{\"connect\":{\"app_running_timeout_in_sec\":[0,50],\"events_end_point\":\"" +
        server.Url("/other") +
        "\",\"session\":{\"dispatch_retry_in_sec\":[3,4],\"grouping\":{\"max_num_in_group\":7,"
        "\"max_kbytes_in_group\":9}},\"events\":{\"limits\":{\"perf.probe.v1\":{\"continuous_event_config\":"
        "{\"collector_name\":\"col_probe\",\"interval\":1,\"period\":2}}}}},\"prefs\":{\"speed\":2.5}}";
    server.SetRoute("/config", document);
    LoopbackConnectSettings settings(server.Url("/config").c_str(), server.Url("/events").c_str());
    CreateAnalyticsSessionService();
    CreateLudexAnalytics();
    LudexAnalytics& analytics = *GetLudexAnalyticsPtr();
    using LudexEngine::Analytics::ContinuousEvent::FactoryForFunctorT;
    auto* probe = new FactoryForFunctorT<uint64_t>([]() -> uint64_t { return 4; });
    analytics.GetContinuousEventManager().RegisterFactory(core::string("col_probe"), probe);
    probe->Release();
    LoadFirstScene();
    RunMainThreadJobs();
    ASSERT_EQ(kAnalyticsStarted, analytics.GetState());
    // The section's limits configure the continuous events with their collectors.
    EXPECT_NE(nullptr, analytics.GetContinuousEventManager().FindEventData(core::string("perf.probe.v1")));
    EXPECT_TRUE(analytics.IsConfiguredEventEnabled("perf.probe.v1"));

    const DispatchConfig& dispatch = analytics.GetDispatcher().GetDispatchConfig();
    EXPECT_EQ((std::vector<int32_t>{3, 4}), dispatch.retryIntervals);
    EXPECT_EQ(7, dispatch.maxNumInGroup);
    EXPECT_EQ(9, dispatch.maxKbytesInGroup);
    EXPECT_EQ(server.Url("/other"), dispatch.eventsUrl.c_str());
    EXPECT_EQ((std::vector<int32_t>{50}), analytics.GetConfig().appRunningTimeoutSeconds);
    RemoteConfigStore& store = analytics.GetConfigStore();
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
    auto run = [&] {
        CreateAnalyticsSessionService();
        CreateLudexAnalytics();
        LoadFirstScene();
        RunMainThreadJobs();
        EXPECT_EQ(kAnalyticsStarted, GetLudexAnalyticsPtr()->GetState());
        std::vector<std::string> types = DispatchedTypes();
        GlobalCallbacks::Get().playerQuit.Invoke();
        DestroyLudexAnalytics();
        DestroyAnalyticsSessionService();
        return types;
    };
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
    EXPECT_EQ(std::string::npos, std::string(analytics.GetConfigRequestBody().c_str()).find("unknown"))
        << "the request went out before the section arrived";
    EXPECT_EQ("unknown", analytics.GetCommonHeader().deviceid);
    const std::string block = analytics.BuildCommonBlockText().c_str();
    EXPECT_NE(std::string::npos, block.find("\"deviceid\":\"unknown\"")) << block;
}
