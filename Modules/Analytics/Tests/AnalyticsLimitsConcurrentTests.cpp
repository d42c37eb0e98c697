// The checks every event passes: registration, the type check with the configured limits, the
// custom-event limits of the "analytics" section, the hourly limiter and its notifications, and
// the result codes of the scripts' entry points.
#include <gtest/gtest.h>

#include "Modules/Analytics/Tests/AnalyticsSpineFixture.h"
#include "Runtime/Serialize/JSON/JSONRead.h"

namespace
{
    // Starts a real analytics service on a test fixture, sends events through its public entry
    // points, and checks both the integer answer and the JSON records left in the dispatcher's
    // queue. StartService brings the service to its started state. RecordsOf then filters the
    // queue by type name, so a test can count what was accepted and read the notices a refusal
    // adds. The expected codes keep one meaning throughout: 0 accepted, 1 switched off in the
    // connect settings, 2 type or service disabled or type unknown, 3 too many items, 4 too large
    // or too long, 5 hourly limit reached, 6 invalid data. Accepted events use up hourly
    // allowance, so the order of sends inside a test matters.
    class AnalyticsLimitsTest : public AnalyticsSpineTest
    {
    protected:
        // Call it with the connect settings object already alive. The state is checked only after
        // the main-thread jobs have run. The check is an EXPECT because gtest's ASSERT macros
        // cannot be used in a function that returns a value.
        LudexAnalytics& StartService()
        {
            CreateAnalyticsSessionService();
            CreateLudexAnalytics();
            LoadFirstScene();
            RunMainThreadJobs();
            EXPECT_EQ(kAnalyticsStarted, GetLudexAnalyticsPtr()->GetState());
            return *GetLudexAnalyticsPtr();
        }

        // Copies the JSON text in queue order, so an index into the result matches the order of
        // accepted sends and the strings do not depend on the queue afterwards.
        static std::vector<std::string> RecordsOf(const char* type)
        {
            std::vector<std::string> records;
            for (const DispatchEventData* record : GetLudexAnalyticsPtr()->GetDispatcher().GetQueuedEvents())
            {
                if (record->typeName == type)
                    records.emplace_back(record->json.c_str());
            }
            return records;
        }

        // Names run p0, p1 and so on, and each value is its own index, so the first parameter
        // appears in a record as "p0":0.
        static void AddParameters(UserCustomEvent& event, int count)
        {
            for (int i = 0; i < count; ++i)
                event.params.Transfer(i, ("p" + std::to_string(i)).c_str());
        }
    };
}

TEST_F(AnalyticsLimitsTest, ScriptEntryPointsAnswerTheirResultCodes)
{
    LoopbackConnectSettings settings("http://127.0.0.1:9/config", "http://127.0.0.1:9/events");
    LudexAnalytics& analytics = StartService();
    struct Case
    {
        const char* what;
        int expected;
        // Each event is built when its case is run, not when the table is filled. The lambdas
        // capture locals by reference, which holds because they are called inside this test.
        std::function<int()> send;
    };
    const std::string longName(101, 'n');
    const Case cases[] = {
        {"plain name", 0, [&] { return analytics.SendCustomEventName(core::string("level")); }},
        {"100-byte name", 0,
            [&] { return analytics.SendCustomEventName(core::string(std::string(100, 'n').c_str())); }},
        {"101-byte name", 4, [&] { return analytics.SendCustomEventName(core::string(longName.c_str())); }},
        {"10 parameters", 0,
            [&] {
                UserCustomEvent event(core::string("ten"));
                AddParameters(event, 10);
                return analytics.SendCustomEvent(&event);
            }},
        {"11 parameters", 3,
            [&] {
                UserCustomEvent event(core::string("eleven"));
                AddParameters(event, 11);
                return analytics.SendCustomEvent(&event);
            }},
        {"501 bytes of values", 4,
            [&] {
                UserCustomEvent event(core::string("big"));
                AddParameters(event, 1);
                // One small parameter is nowhere near the size limit, so the refusal comes from
                // this field: the size check trusts the stored total and does not measure the
                // parameters again.
                event.itemsSize = 501;
                return analytics.SendCustomEvent(&event);
            }},
        {"null event", 6, [&] { return analytics.SendCustomEvent(static_cast<UserCustomEvent*>(nullptr)); }},
        {"transaction", 0,
            [&] {
                return analytics.SendTransaction(core::string("gem"), core::string("EUR"), core::string("r"),
                    core::string(), true, 1.5);
            }},
        {"transaction without currency", 6,
            [&] {
                return analytics.SendTransaction(core::string("gem"), core::string(), core::string(), core::string(),
                    false, 1.0);
            }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.send()) << c.what;

    const std::vector<std::string> custom = RecordsOf("analytics.custom.v1");
    // Three custom sends answer 0: "level", the 100-byte name and "ten". Refused sends leave no
    // record, so index 2 below is the event with ten parameters.
    ASSERT_EQ(3u, custom.size());
    // The match covers the whole record, which proves that an event sent by name alone carries no
    // "custom_params" object.
    EXPECT_TRUE(std::regex_match(custom[0],
        std::regex(R"(\{"type":"analytics\.custom\.v1","msg":\{"ts":\d+,"t_since_start":\d+,"name":"level"\}\})")))
        << custom[0];
    EXPECT_NE(std::string::npos, custom[2].find("\"msg\":{\"custom_params\":{\"p0\":0,")) << custom[2];
    const std::vector<std::string> transactions = RecordsOf("analytics.transaction.v1");
    ASSERT_EQ(1u, transactions.size());
    // The closing anchor makes the receipt the last member of the message. The fifth argument,
    // true, comes out as "iap_service".
    EXPECT_TRUE(std::regex_search(transactions[0],
        std::regex(R"("productid":"gem","amount":1\.5,"currency":"EUR","transactionid":\d+,"iap_service":true,)"
                   R"("receipt":\{"data":"r"\}\}\}$)")))
        << transactions[0];

    // The service is already running here, so the answer 1 shows that the setting is read on each
    // send and not just at start.
    settings.manager->m_LudexAnalyticsSettings.m_Enabled = false;
    EXPECT_EQ(1, analytics.SendCustomEventName(core::string("off")));
    EXPECT_EQ(1,
        analytics.SendTransaction(core::string("gem"), core::string("EUR"), core::string(), core::string(), false,
            1.0));
}

TEST_F(AnalyticsLimitsTest, HourlyLimiterRefusesAndNotifiesOncePerWindow)
{
    LoopbackConnectSettings settings("http://127.0.0.1:9/config", "http://127.0.0.1:9/events");
    LudexAnalytics& analytics = StartService();
    // A fresh rate state counts its window from engine start.
    SetMilliseconds(1000);
    // The names alternate, 50 sends each, yet the 101st send is refused even under the new name
    // "c". Without limits of their own, custom events share one allowance of 100.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(0, analytics.SendCustomEventName(core::string(i % 2 == 0 ? "a" : "b"))) << i;
    EXPECT_EQ(5, analytics.SendCustomEventName(core::string("c")));
    EXPECT_EQ(5, analytics.SendCustomEventName(core::string("a")));
    const std::vector<std::string> reached = RecordsOf("analytics.customLimitReached.v1");
    // Two sends were refused, but just the first one in the window queues a notice.
    ASSERT_EQ(1u, reached.size());
    // The window runs 3600000 ms from zero, so at 1000 ms the time remaining is 3600000 - 1000 =
    // 3599000.
    EXPECT_TRUE(std::regex_search(reached[0],
        std::regex(R"("limit":100,"time_remaining_in_msec":3599000,"limit_reached_in_msec":1000\}\}$)")))
        << reached[0];

    // This is 1000 ms past the end of the first window. The next send opens a new one and also
    // queues the resumed notice, which reports the two refusals, "c" and "a".
    SetMilliseconds(3601000);
    EXPECT_EQ(0, analytics.SendCustomEventName(core::string("a")));
    const std::vector<std::string> resumed = RecordsOf("analytics.customLimitResumed.v1");
    ASSERT_EQ(1u, resumed.size());
    EXPECT_NE(std::string::npos, resumed[0].find("\"dropped_events\":2}}")) << resumed[0];
    // 100 sends before the limit plus one after it; the two refused sends were never queued.
    EXPECT_EQ(101u, RecordsOf("analytics.custom.v1").size());
}

TEST_F(AnalyticsLimitsTest, AnalyticsSectionSetsCustomLimitsWithTheirOwnCounters)
{
    LoopbackConnectSettings settings("http://127.0.0.1:9/config", "http://127.0.0.1:9/events");
    LudexAnalytics& analytics = StartService();
    // The new limits apply to the very next send, with no main-thread jobs run in between.
    analytics.GetConfigStore().UpdateDocument(
        core::string("{\"analytics\":{\"events\":{\"custom_event\":{\"max_num_of_items\":2},"
                     "\"custom_limits\":{\"boss\":{\"max_event_per_hour\":1}}}}}"),
        true, true, 200);
    UserCustomEvent three(core::string("any"));
    AddParameters(three, 3);
    // Three parameters exceed the configured maximum of 2, although up to ten pass without this
    // section.
    EXPECT_EQ(3, analytics.SendCustomEvent(&three));
    EXPECT_EQ(0, analytics.SendCustomEventName(core::string("boss")));
    EXPECT_EQ(5, analytics.SendCustomEventName(core::string("boss")));
    // "boss" has used its single send for the hour, but "other" still passes because a name listed
    // under "custom_limits" is counted apart.
    EXPECT_EQ(0, analytics.SendCustomEventName(core::string("other")));
    const std::vector<std::string> reached = RecordsOf("analytics.customLimitReached.v1");
    ASSERT_EQ(1u, reached.size());
    EXPECT_NE(std::string::npos, reached[0].find("\"limit\":1,")) << reached[0];
    // A limit set for one name puts that name at the end of the notice; the notice for the shared
    // limit ends without one.
    EXPECT_NE(std::string::npos, reached[0].find(",\"name\":\"boss\"}}")) << reached[0];

    analytics.GetConfigStore().UpdateDocument(core::string("{\"analytics\":{\"enabled\":false}}"), true, true, 200);
    // Disabling through the document answers 2, while the connect settings answer 1, so a script
    // can tell the two apart.
    EXPECT_EQ(2, analytics.CheckServiceEnabled());
    EXPECT_EQ(2, analytics.SendCustomEventName(core::string("other")));
}

TEST_F(AnalyticsLimitsTest, RegistrationAndTheConfiguredTypeLimits)
{
    LoopbackConnectSettings settings("http://127.0.0.1:9/config", "http://127.0.0.1:9/events");
    LudexAnalytics& analytics = StartService();
    struct Case
    {
        uint32_t maxPerHour;
        uint32_t maxItems;
        const char* vendorKey;
        int expected;
    };
    // The accepted case comes first and the refused ones reuse its name and version, so the hourly
    // check further down also shows that they did not replace the registered limit of 10.
    const Case cases[] = {
        {10, 5, "ludex.game", 0},
        {10001, 5, "ludex.game", 4},
        {10, 1001, "ludex.game", 3},
        {10, 0, "ludex.game", 6},
        {0, 5, "ludex.game", 6},
        {10, 5, "other.game", 6},
        {10, 5, nullptr, 6},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.expected, analytics.RegisterEventType("boss", c.maxPerHour, c.maxItems, c.vendorKey, 2, ""))
            << c.maxPerHour << " " << c.maxItems;
        // The same type was registered just above, so the first row also shows that repeating a
        // registration is accepted.
        EXPECT_EQ(c.expected == 0,
            analytics.RegisterEvent("boss", c.maxPerHour, c.maxItems, c.vendorKey, 2, "", "extra"));
    }
    // Unknown types pass only with automatic registration.
    EXPECT_EQ(2, analytics.CheckEventType(core::string("analytics.unknown.v1"), false));
    // Passing true registers the type for good, which is why the same call with false succeeds
    // next. It has to follow the refusal above.
    EXPECT_EQ(0, analytics.CheckEventType(core::string("analytics.unknown.v1"), true));
    EXPECT_EQ(0, analytics.CheckEventType(core::string("analytics.unknown.v1"), false));
    // The registered limit of 10 an hour.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(0, analytics.CheckEventType(core::string("analytics.boss.v2"), false));
    // The check itself uses up allowance: no event is sent here, yet the 11th call is refused and
    // a notice is queued.
    EXPECT_EQ(5, analytics.CheckEventType(core::string("analytics.boss.v2"), false));
    EXPECT_EQ(1u, RecordsOf("analytics.eventLimitReached.v1").size());

    // The connect configuration's limits win over the registration.
    analytics.GetConfig().limits["analytics.unknown.v1"].enabled = false;
    EXPECT_EQ(2, analytics.CheckEventType(core::string("analytics.unknown.v1"), true));
    // The configured types are those of the last read "connect" section, before the main thread takes it.
    JSONRead connect(
        R"({"connect":{"events":{"limits":{"analytics.unknown.v1":{"enabled":false},)"
        R"("perf.renderingInfo.v3":{"enabled":true}}}}})",
        0);
    analytics.OnConnectConfig("connect", connect);
    EXPECT_FALSE(analytics.IsConfiguredEventEnabled("analytics.unknown.v1"));
    EXPECT_TRUE(analytics.IsConfiguredEventEnabled("perf.renderingInfo.v3"));
    EXPECT_FALSE(analytics.IsConfiguredEventEnabled("perf.other.v1"));
    analytics.GetConfig().limits["analytics.x.v1"].maxNameLength = 5;
    // The part "x" would fit in 5 characters, so it is the longer full type name, 14 characters,
    // that is measured.
    EXPECT_EQ(4, analytics.CheckEventType(core::string("analytics.x.v1"), true));
}

// A finished period passes the type check and goes out under its own type, or as a custom event.
TEST_F(AnalyticsLimitsTest, ContinuousPeriodsGoOutUnderTheirTypeOrAsCustomEvents)
{
    LoopbackConnectSettings settings("http://127.0.0.1:9/config", "http://127.0.0.1:9/events");
    LudexAnalytics& analytics = StartService();
    LudexEngine::Analytics::ContinuousEvent::Manager& events = analytics.GetContinuousEvents();
    // The plus sign turns the captureless lambda into a function pointer.
    events.RegisterFunctionFactory<uint64_t>(
        "col_seven", +[] { return uint64_t(7); });
    LudexEngine::Analytics::ContinuousEvent::EventDataConfig config;
    config.collector_name = "col_seven";
    config.period = 1.0f;
    events.ConfigureEvent("game.seven.v2", true, config);
    // One config object is edited between calls, so each event must keep the values given at its
    // own call: "game.lucky.v2" still goes out as custom after the field is set back to false.
    config.custom = true;
    events.ConfigureEvent("game.lucky.v2", true, config);
    config.custom = false;
    events.ConfigureEvent("game.off.v1", false, config);
    // One step as long as the period finishes exactly one period with one sample, hence a count of
    // 1 and equal minimum and maximum.
    events.Update(1.0f);

    const std::vector<std::string> plain = RecordsOf("game.seven.v2");
    ASSERT_EQ(1u, plain.size());
    EXPECT_NE(std::string::npos, plain[0].find("\"msg\":{\"min\":7,\"max\":7,")) << plain[0];
    const std::vector<std::string> custom = RecordsOf("analytics.custom.v1");
    ASSERT_EQ(1u, custom.size());
    // A custom period moves its statistics under "custom_params" and is named by the middle part
    // of its type, so "game.lucky.v2" becomes "lucky".
    EXPECT_TRUE(std::regex_search(custom[0],
        std::regex(R"("msg":\{"custom_params":\{"min":7,"max":7,.*"count":1,.*\},"ts":\d+,.*"name":"lucky"\}\}$)")))
        << custom[0];
    EXPECT_TRUE(RecordsOf("game.off.v1").empty());
}
