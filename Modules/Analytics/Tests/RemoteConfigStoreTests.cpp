// The remote configuration store: change detection, the value tree's kinds, and the section owners.
#include <gtest/gtest.h>

#include <random>

#include "Modules/Analytics/CoreStats/ConnectConfig.h"
#include "Modules/Analytics/CoreStats/PersistentValues.h"
#include "Modules/Analytics/CoreStats/RemoteConfigStore.h"
#include "Modules/Analytics/CoreStats/RemoteSettingsSubscription.h"
#include "Modules/Analytics/Tests/RemoteConfigFuzzInput.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Serialize/JSON/JSONRead.h"
#include "Testing/FuzzSupport.h"
#include "Testing/LogCapture.h"

namespace
{
    // Collects what the callbacks heard, in order. The fixture owns it and registers its address
    // with the store.
    struct Heard
    {
        std::vector<std::string> sections;
        std::vector<std::string> completed;
        std::string connectValue;
    };

    void OnSection(void* data, const char* name, JSONRead& reader, bool fromServer, bool present)
    {
        Heard& heard = *static_cast<Heard*>(data);
        // Packs one call into a short text: "connect+s" is a section that was present in a text
        // from the server, "analytics-f" one that was absent in a text from a file.
        heard.sections.push_back(std::string(name) + (present ? "+" : "-") + (fromServer ? "s" : "f"));
        if (present && std::string(name) == "connect")
        {
            ConnectConfig config;
            config.Read(name, reader);
            heard.connectValue = config.eventsEndPoint.c_str();
        }
    }

    void OnCompleted(void* data, bool fromServer, bool changed, int32_t status)
    {
        // The booleans print as 0 or 1, so "11/200" reads as from the server, changed, status 200,
        // and "00/304" as neither of the two with status 304.
        static_cast<Heard*>(data)->completed.push_back(
            std::to_string(fromServer) + std::to_string(changed) + "/" + std::to_string(status));
    }

    class RemoteConfigStoreTest : public ::testing::Test
    {
    protected:
        // The subscriptions look up the scripts' class.
        static void SetUpTestSuite() { Physics2DTests::EnsureEngineStarted(); }
        void SetUp() override
        {
            store = RemoteConfigStore::Create();
            // "connect" is registered first, yet the tests expect "analytics" to be heard first:
            // the order of the calls does not follow the order of registration.
            for (const char* name : {"connect", "analytics"})
                store->GetSectionList(name).Register(&OnSection, &heard);
            store->GetUpdateCompleted().Register(&OnCompleted, &heard);
        }
        void TearDown() override { store->Release(); }

        RemoteConfigStore* store = nullptr;
        Heard heard;
    };
}

// Four updates of one store; the expected lists further down cover all of them together.
TEST_F(RemoteConfigStoreTest, OnlyAChangedTextReachesTheSections)
{
    const core::string text = "{\"connect\":{\"events_end_point\":\"http://127.0.0.1:9/e\"}}";
    EXPECT_TRUE(store->UpdateDocument(text, true, true, 200));
    EXPECT_FALSE(store->UpdateDocument(text, false, true, 304));
    // An unreadable file changes nothing.
    EXPECT_FALSE(store->UpdateDocument("", false, false, 0));
    // Makes the store forget the last text, so the same text counts as changed once more.
    store->ClearHash();
    EXPECT_TRUE(store->UpdateDocument(text, false, true, 0));
    // Only the first and the last update get through to the sections. The document has no
    // "analytics", but its owner is called all the same and told that the section is absent.
    EXPECT_EQ(heard.sections, (std::vector<std::string>{"analytics-s", "connect+s", "analytics-f", "connect+f"}));
    // Completion is reported for each of the four updates, including the unchanged and the
    // unreadable one.
    EXPECT_EQ(heard.completed, (std::vector<std::string>{"11/200", "00/304", "00/0", "01/0"}));
    EXPECT_EQ(heard.connectValue, "http://127.0.0.1:9/e");
    EXPECT_FALSE(store->IsFromServer());
}

TEST_F(RemoteConfigStoreTest, ATextThatDoesNotParseEmptiesTheTree)
{
    store->UpdateDocument("{\"connect\":{},\"prefs\":{\"a\":1}}", true, true, 200);
    ASSERT_NE(store->FindSectionObject("prefs"), nullptr);
    // Drops what the valid document produced, so that the list below shows the second update
    // alone.
    heard.sections.clear();
    // The answer is true because the text has changed, even though it can't be parsed. The old
    // tree is not kept as a fallback: it is emptied, and both owners hear that their section is
    // gone.
    EXPECT_TRUE(store->UpdateDocument("{\"connect\":", true, true, 200));
    EXPECT_TRUE(store->GetValues().empty());
    EXPECT_EQ(heard.sections, (std::vector<std::string>{"analytics-s", "connect-s"}));
}

TEST_F(RemoteConfigStoreTest, ValuesTakeTheKindOfTheirNumberOrShape)
{
    // The numbers sit on either side of the type limits: 3000000000 is above the signed 32-bit
    // maximum of 2147483647, and 18446744073709551615 above the signed 64-bit one. "a" appears
    // twice.
    store->UpdateDocument(
        "{\"a\":5,\"b\":3000000000,\"c\":1.5,\"d\":[1,\"x\"],\"e\":[1,2],\"f\":-3000000000,"
        "\"g\":18446744073709551615,\"h\":true,\"i\":\"t\",\"j\":null,\"k\":{\"m\":[]},\"a\":6}",
        false, true, 0);
    const RemoteConfigMap& values = store->GetValues();
    std::string kinds;
    for (const auto& entry : values)
        kinds += entry.first + std::to_string(entry.second.type);
    // Each key is followed by the number of its kind. The array "d", which mixes a number and a
    // text, gets 8, while "e" with numbers alone gets 7. Renumbering the kinds would break this
    // string.
    EXPECT_EQ(kinds, "a1b2c4d8e7f2g3h5i6j0k9");
    // The later of two equal keys wins, so 6 replaces 5.
    EXPECT_EQ(RemoteConfigStore::FindValue(values, "a")->scalar.int32Value, 6);
    EXPECT_EQ(RemoteConfigStore::FindValue(values, "b")->scalar.int64Value, 3000000000);
    EXPECT_EQ(RemoteConfigStore::FindValue(values, "f")->scalar.int64Value, -3000000000);
    EXPECT_EQ(RemoteConfigStore::FindValue(values, "g")->scalar.uint64Value, 18446744073709551615u);
    EXPECT_EQ(RemoteConfigStore::FindValue(values, "i")->text, "t");
    EXPECT_EQ(RemoteConfigStore::FindValue(values, "d")->elements[1].text, "x");
    const RemoteConfigMap* k = store->FindSectionObject("k");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(RemoteConfigStore::FindValue(*k, "m")->type, RemoteConfigValue::kArray);
    // Null covers both cases: "a" exists but is a number, and "none" doesn't exist.
    EXPECT_EQ(store->FindSectionObject("a"), nullptr);
    EXPECT_EQ(store->FindSectionObject("none"), nullptr);
}

TEST_F(RemoteConfigStoreTest, DeepNestingEndsInNullValues)
{
    std::string deep = "{\"a\":";
    // Far more levels than the store keeps, to show that depth is cut off and not followed to the
    // end.
    deep += std::string(100000, '[') + std::string(100000, ']') + "}";
    store->UpdateDocument(deep.c_str(), false, true, 0);
    const RemoteConfigValue* node = RemoteConfigStore::FindValue(store->GetValues(), "a");
    // Starts at 1 for the value of "a" itself and grows by one for each array stepped through.
    // Ending at kMaxDepth + 1 therefore means that kMaxDepth arrays were kept, with a null in
    // place of the next one.
    int depth = 1;
    while (node != nullptr && node->type == RemoteConfigValue::kArray)
    {
        // Each kept array has a first element, because the null comes long before the innermost,
        // empty pair of brackets.
        node = &node->elements[0];
        ++depth;
    }
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->type, RemoteConfigValue::kNull);
    EXPECT_EQ(depth, RemoteConfigStore::kMaxDepth + 1);
}

// Damaged documents and values texts: read, never a crash, and the values read back as saved.
TEST_F(RemoteConfigStoreTest, MutatedDocumentsNeverCrash)
{
    // Two configuration documents and one values text. Each input is used as both, so a seed of
    // one kind is also a mismatched input for the other reader.
    const std::string seeds[] = {
        "{\"connect\":{\"enabled\":false,\"app_running_timeout_in_sec\":[0,45],\"session\":{\"grouping\":"
        "{\"max_num_in_queue\":3}},\"events\":{\"limits\":[{\"first\":1,\"second\":{\"limits\":2,"
        "\"continuous_event_config\":{\"collector_name\":\"c\",\"period\":1}}}]}},\"prefs\":{\"a\":[1,2.5]}}",
        "{\"config_etag\":\"e\",\"app_info_hash\":1,\"app_installed\":true,\"engine_ver\":\"1\",\"app_ver\":\"2\","
        "\"registered_events\":[{\"first\":\"a\",\"second\":4000000000},{\"first\":-1.5,\"second\":-2}]}",
        "{\"analytics\":{\"enabled\":true,\"events\":{\"custom_event\":{\"limits\":5},\"custom_limits\":{\"b\":"
        "{\"max_event_per_hour\":1}}}},\"prefs\":{\"a\":{\"m_Curve\":[{\"time\":1}],\"x\":2,\"e01\":3,"
        "\"m_Bits\":32,\"key0\":{\"rgba\":255},\"m_Normal\":{\"m_Background\":{}},\"m_FileID\":1,"
        "\"m_PathID\":2}}}"};
    // A fixed seed gives the same mutations in each run, so a failing input can be reproduced.
    std::mt19937 random(176);
    LogCapture log;
    for (int i = 0; i < 4000; ++i)
    {
        // Copied from the seed in every pass, so damage does not pile up from one pass to the
        // next.
        std::vector<uint8_t> bytes = fuzz_support::Bytes(seeds[i % 3]);
        // The first three passes run the three seeds undamaged.
        if (i >= 3)
            fuzz_support::Mutate(bytes, random);
        ASSERT_TRUE(RemoteConfigFuzz::RunRemoteConfigFuzzInput(bytes.data(), bytes.size()))
            << std::string(bytes.begin(), bytes.end());
    }
}

namespace
{
    // Stands in for the main thread's queue. It outlives a single test, which is why the test
    // below clears it first.
    std::vector<std::pair<void (*)(void*), void*>> s_MainThreadJobs;
    void QueueJob(void (*job)(void*), void* data)
    {
        s_MainThreadJobs.emplace_back(job, data);
    }
    void RunJobs()
    {
        std::vector<std::pair<void (*)(void*), void*>> jobs;
        jobs.swap(s_MainThreadJobs);
        for (const auto& job : jobs)
            job.first(job.second);
    }

    std::vector<std::string> s_Updates;
    // Writes the name, then "s" or "f" for server or file, then the speed: "games3" is "game" from
    // the server with speed 3. A section without "speed" gives -1. The node is used without a null
    // check, so the section has to be an object when this runs.
    void RecordUpdate(RemoteSettingsSubscription& subscription)
    {
        std::lock_guard<std::mutex> lock(subscription.GetStore()->GetLock());
        const RemoteConfigValue* speed = RemoteConfigStore::FindValue(*subscription.GetNode(), "speed");
        s_Updates.push_back(subscription.GetName().c_str() +
            std::string(subscription.WasUpdatedFromServer() ? "s" : "f") +
            std::to_string(speed != nullptr ? speed->scalar.int32Value : -1));
    }
}

TEST_F(RemoteConfigStoreTest, SubscriptionsHearTheirSectionOnTheMainThreadWhileAttached)
{
    s_MainThreadJobs.clear();
    s_Updates.clear();
    RemoteSettingsSubscription* game = RemoteSettingsSubscription::Create("game", &RecordUpdate, false, &QueueJob);
    RemoteSettingsSubscription* plain = RemoteSettingsSubscription::Create("plain", &RecordUpdate, true, &QueueJob);
    game->Attach(store);
    plain->Attach(store);
    // The store is still empty, so attaching has nothing to announce.
    EXPECT_TRUE(s_MainThreadJobs.empty());

    store->UpdateDocument("{\"game\":{\"speed\":3},\"plain\":4}", true, true, 200);
    // The section update and the completion forwarded to scripts; "plain" is no object.
    EXPECT_EQ(s_MainThreadJobs.size(), 2u);
    EXPECT_EQ(plain->GetNode(), nullptr);
    EXPECT_TRUE(game->GetChanged());
    EXPECT_EQ(game->GetHttpStatus(), 200);
    EXPECT_EQ(game->GetCompletedFromServer(), 1);
    RunJobs();
    // Nothing was recorded until RunJobs: the update itself only queues.
    EXPECT_EQ(s_Updates, (std::vector<std::string>{"games3"}));

    // A later subscription finds the section at once.
    RemoteSettingsSubscription* late = RemoteSettingsSubscription::Create("game", &RecordUpdate, true, &QueueJob);
    // Attach queues an update of its own, as no new document arrives to trigger one. The full list
    // checked further down shows that "game" was not told a second time.
    late->Attach(store);
    RunJobs();
    EXPECT_EQ(s_Updates.back(), "games3");

    // Jobs queued for a destroyed or detached subscription do nothing; the attached one hears on.
    store->ClearHash();
    // Queues work while both "game" subscriptions are attached. They are destroyed and detached
    // only afterwards, before the jobs run.
    store->UpdateDocument("{\"game\":{\"speed\":5}}", false, true, 0);
    RemoteSettingsSubscription::Destroy(late);
    game->Detach();
    EXPECT_EQ(game->GetNode(), nullptr);
    RunJobs();
    // Still the two old entries: neither queued job recorded the speed 5.
    EXPECT_EQ(s_Updates, (std::vector<std::string>{"games3", "games3"}));
    // Attaching again picks up the current tree, so the update missed while detached arrives now
    // as "gamef5".
    game->Attach(store);
    RunJobs();
    EXPECT_EQ(s_Updates.back(), "gamef5");
    // Both go before TearDown releases the store.
    RemoteSettingsSubscription::Destroy(game);
    RemoteSettingsSubscription::Destroy(plain);
}
