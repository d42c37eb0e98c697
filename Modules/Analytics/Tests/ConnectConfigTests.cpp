// The "connect" section of the remote configuration: defaults, what a document replaces and keeps,
// and the two forms of the event limits.
#include <gtest/gtest.h>

#include "Modules/Analytics/CoreStats/ConnectConfig.h"
#include "Runtime/Serialize/JSON/JSONRead.h"
#include "Testing/LogCapture.h"

using LudexEngine::Analytics::LimitEventConfig;

namespace
{
    // Reads over whatever the config already holds and clears nothing first, so a test that calls
    // it twice on one object sees how the second document layers over the first.
    void ReadInto(ConnectConfig& config, const char* text)
    {
        JSONRead reader(text, 0);
        config.Read("connect", reader);
    }

    // Each value is followed by a comma, the last one too: {5, 7} gives "5,7," and an empty list
    // gives an empty text.
    std::string List(const std::vector<int32_t>& list)
    {
        std::string text;
        for (int32_t v : list)
            text += std::to_string(v) + ",";
        return text;
    }

    // One entry reads name:on|off/maxNameLength/maxPerHour/maxItems/maxItemsSize/collector; in the
    // map's own order. The JSON member "limits" of an entry is what fills maxNameLength, so
    // {"a":{"limits":5}} gives "a:on/5/100/10/500/;" with an empty collector at the end.
    std::string Limits(const ConnectConfig& config)
    {
        std::string text;
        for (const auto& entry : config.limits)
        {
            const LimitEventConfig& l = entry.second;
            text += entry.first + ":" + (l.enabled ? "on" : "off") + "/" + std::to_string(l.maxNameLength) + "/" +
                std::to_string(l.maxPerHour) + "/" + std::to_string(l.maxItems) + "/" + std::to_string(l.maxItemsSize) +
                "/" + l.continuous.collector_name.c_str() + ";";
        }
        return text;
    }
}

TEST(ConnectConfig, AnEmptySectionOrNoSectionKeepsEveryDefault)
{
    // An empty section, a document without the section, a section that is a number, JSON cut off
    // after its first character, and no text at all must leave the same defaults.
    for (const char* text : {"{\"connect\":{}}", "{\"analytics\":{\"enabled\":false}}", "{\"connect\":5}", "[", ""})
    {
        SCOPED_TRACE(text);
        ConnectConfig config;
        ReadInto(config, text);
        EXPECT_TRUE(config.enabled);
        EXPECT_EQ(config.protocolVersion, -1);
        EXPECT_TRUE(config.eventsEndPoint.empty());
        EXPECT_TRUE(config.configEndPoint.empty());
        EXPECT_EQ(List(config.dispatchRetrySeconds), "1,2,30,60,120,300,");
        EXPECT_EQ(List(config.appRunningTimeoutSeconds), "60,120,120,300,600,900,");
        EXPECT_EQ(config.resumeTimeoutSeconds, 1800);
        EXPECT_EQ(config.maxNumInQueue, 300);
        // 30 days of 86400 seconds.
        EXPECT_EQ(config.archivedSessionExpirySeconds, 2592000);
        EXPECT_TRUE(config.limits.empty());
    }
}

TEST(ConnectConfig, EveryMemberIsReadFromItsPlace)
{
    ConnectConfig config;
    // The numbers under "grouping" and those of the event limit all differ, so a value that lands
    // in a neighbouring member fails its check. The limit entry has no "enabled" member and must
    // still come out as on.
    ReadInto(config,
        "{\"connect\":{\"enabled\":false,\"events_end_point\":\"http://127.0.0.1:1/e\","
        "\"events_new_end_point\":\"http://127.0.0.1:1/n\",\"config_end_point\":\"http://127.0.0.1:1/c\","
        "\"limit_user_tracking\":true,\"player_opted_out\":true,\"protocol_version\":3,"
        "\"session\":{\"resume_timeout_in_sec\":90,\"dispatch_retry_in_sec\":[5,7],\"grouping\":{"
        "\"max_num_in_queue\":11,\"max_num_in_group\":12,\"max_kbytes_in_group\":13,\"max_timeout_in_sec\":14,"
        "\"archived_session_expiry_time_in_sec\":15,\"max_continuous_request\":16,"
        "\"max_continuous_request_timeout_in_sec\":4000000000}},"
        "\"events\":{\"limits\":{\"perf.x.v1\":{\"limits\":7,\"max_event_per_hour\":8,\"max_num_of_items\":9,"
        "\"max_total_items_size\":10,\"continuous_event_config\":{\"collector_name\":\"fps\",\"interval\":0.5,"
        "\"period\":60,\"custom\":true,\"histogram_thresholds\":\"1,2\"}}}}}}");
    EXPECT_FALSE(config.enabled);
    EXPECT_EQ(config.eventsEndPoint, "http://127.0.0.1:1/e");
    EXPECT_EQ(config.eventsNewEndPoint, "http://127.0.0.1:1/n");
    EXPECT_EQ(config.configEndPoint, "http://127.0.0.1:1/c");
    EXPECT_TRUE(config.limitUserTracking);
    EXPECT_TRUE(config.playerOptedOut);
    EXPECT_EQ(config.protocolVersion, 3);
    EXPECT_EQ(config.resumeTimeoutSeconds, 90);
    EXPECT_EQ(List(config.dispatchRetrySeconds), "5,7,");
    EXPECT_EQ(config.maxNumInQueue, 11);
    EXPECT_EQ(config.maxNumInGroup, 12);
    EXPECT_EQ(config.maxKbytesInGroup, 13);
    EXPECT_EQ(config.maxTimeoutSeconds, 14);
    EXPECT_EQ(config.archivedSessionExpirySeconds, 15);
    EXPECT_EQ(config.maxContinuousRequest, 16);
    // Beyond the signed range the count stays the largest one the dispatcher takes.
    EXPECT_EQ(config.maxContinuousRequestTimeoutSeconds, 2147483647);
    EXPECT_EQ(Limits(config), "perf.x.v1:on/7/8/9/10/fps;");
    // The Limits text shows the collector name alone out of this block, so its other members are
    // checked one by one.
    const auto& continuous = config.limits.begin()->second.continuous;
    EXPECT_FLOAT_EQ(continuous.interval, 0.5f);
    EXPECT_FLOAT_EQ(continuous.period, 60.0f);
    EXPECT_TRUE(continuous.custom);
    EXPECT_EQ(continuous.histogram_thresholds, "1,2");
}

// Each document is read over a record that a first document set.
TEST(ConnectConfig, LaterDocumentsReplaceOnlyWhatTheySet)
{
    // "connect" is the section's value in the second document. The other members are what the
    // config must show after it, and "logs" tells whether reading it reports an unexpected node
    // type.
    struct Case
    {
        const char* connect;
        const char* running;
        int32_t resume;
        int32_t version;
        const char* limits;
        bool logs;
    };
    // Timeouts: zeros are dropped, a list with nothing left keeps the old one, and only the first
    // 20 elements count, so a 5 after twenty zeros is not seen. A resume timeout of 0 is ignored,
    // while a protocol version of -1 is taken. Limits: null empties the map and a number keeps it
    // but logs. In the object form the last duplicate wins, starting from defaults, so "b" ends up
    // on. In the array form the first duplicate wins, the old entries go, and an element without a
    // name, such as 3, gets the empty key.
    const Case cases[] = {
        {"{}", "30,40,", 90, 2, "a:on/100/100/10/500/;", false},
        {"{\"app_running_timeout_in_sec\":[0,0,45]}", "45,", 90, 2, "a:on/100/100/10/500/;", false},
        {"{\"app_running_timeout_in_sec\":[0]}", "30,40,", 90, 2, "a:on/100/100/10/500/;", false},
        {"{\"app_running_timeout_in_sec\":[]}", "30,40,", 90, 2, "a:on/100/100/10/500/;", false},
        {"{\"app_running_timeout_in_sec\":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,5]}", "30,40,", 90, 2,
            "a:on/100/100/10/500/;", false},
        {"{\"app_running_timeout_in_sec\":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25]}",
            "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,", 90, 2, "a:on/100/100/10/500/;", false},
        {"{\"session\":{\"resume_timeout_in_sec\":0},\"protocol_version\":-1}", "30,40,", 90, -1,
            "a:on/100/100/10/500/;", false},
        {"{\"session\":[1],\"events\":7}", "30,40,", 90, 2, "a:on/100/100/10/500/;", false},
        {"{\"events\":{\"limits\":null}}", "30,40,", 90, 2, "", false},
        {"{\"events\":{\"limits\":5}}", "30,40,", 90, 2, "a:on/100/100/10/500/;", true},
        {"{\"events\":{\"limits\":{\"a\":{},\"b\":{\"enabled\":false},\"b\":{\"limits\":3}}}}", "30,40,", 90, 2,
            "a:on/100/100/10/500/;b:on/3/100/10/500/;", false},
        {"{\"events\":{\"limits\":[{\"first\":\"a\",\"second\":{\"limits\":5}},{\"first\":\"a\",\"second\":"
         "{\"limits\":9}},{\"first\":12,\"second\":{\"enabled\":false}},3]}}",
            "30,40,", 90, 2, ":on/100/100/10/500/;12:off/100/100/10/500/;a:on/5/100/10/500/;", false},
        {"{\"events\":{\"limits\":[3,{\"first\":\"\",\"second\":{\"limits\":7}},{\"second\":{\"limits\":8}}]}}",
            "30,40,", 90, 2, ":on/100/100/10/500/;", false},
        {"{\"events\":{\"limits\":[{\"second\":{\"limits\":8}},3]}}", "30,40,", 90, 2, ":on/8/100/10/500/;", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.connect);
        ConnectConfig config;
        // The starting point of each case: timeouts 30 and 40, version 2, resume 90 and one limit
        // "a" whose empty object takes the defaults on/100/100/10/500.
        ReadInto(config,
            "{\"connect\":{\"app_running_timeout_in_sec\":[30,40],\"protocol_version\":2,"
            "\"session\":{\"resume_timeout_in_sec\":90},\"events\":{\"limits\":{\"a\":{}}}}}");
        // Made after the first document is read, so only messages from the second one are counted.
        LogCapture log;
        ReadInto(config, (std::string("{\"connect\":") + c.connect + "}").c_str());
        EXPECT_EQ(List(config.appRunningTimeoutSeconds), c.running);
        EXPECT_EQ(config.resumeTimeoutSeconds, c.resume);
        EXPECT_EQ(config.protocolVersion, c.version);
        EXPECT_EQ(Limits(config), c.limits);
        // Compared with the expected flag rather than just looked for, so a case that should stay
        // quiet fails when the message appears.
        EXPECT_EQ(log.Contains("Unexpected node type."), c.logs);
        // Where the message was logged, it must also name this exact file text.
        for (const CapturedLogEntry& entry : log.Entries())
            if (entry.message == "Unexpected node type.")
            {
                EXPECT_EQ(entry.file, "./Modules/JSONSerialize/Public/JSONRead");
            }
    }
}
