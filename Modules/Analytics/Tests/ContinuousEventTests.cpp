// Continuous events: the statistics and histograms of a period, the clocks, the manager's
// configuration rules, marker sampling and the type name an emitted period goes out under.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Modules/Analytics/ContinuousEvent/Manager.h"
#include "Modules/Analytics/Tests/ContinuousEventFuzzInput.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Serialize/JSON/JSONWrite.h"

using namespace LudexEngine::Analytics::ContinuousEvent;

namespace
{
    struct SentEvent
    {
        std::string prefix;
        std::string name;
        uint32_t version;
        bool custom;
        std::string json;
    };

    // Stands in for the analytics side of the manager. The type name in "refused" is answered with
    // 5 and every other one with 0, which lets its periods go out; registrations and sent events
    // are kept in call order.
    class RecordingSender : public IEventSender
    {
    public:
        int CheckContinuousEventType(const core::string& typeName) override { return typeName == refused ? 5 : 0; }
        void RegisterContinuousEventType(const core::string& typeName, bool enabled) override
        {
            registered.emplace_back(typeName, enabled);
        }
        void SendContinuousEvent(const char* prefix, const core::string& name, uint32_t version, bool custom,
            JSONWrite& params) override
        {
            core::string json;
            params.OutputToString(json, false);
            // A null prefix is written as "(default)" so that a test can tell it from an empty
            // one, which a type name without dots gives.
            sent.push_back({prefix != nullptr ? prefix : "(default)", name.c_str(), version, custom, json.c_str()});
        }

        core::string refused;
        std::vector<std::pair<core::string, bool>> registered;
        std::vector<SentEvent> sent;
    };

    // Hands out the next value of a list on every sample.
    template<class T>
    struct ValueList
    {
        // The collector takes a plain function without arguments, so the list has to be static;
        // there is one for each sample type. A test must refill it before use, as values left by
        // an earlier test would otherwise be handed out.
        static std::vector<T>& Values()
        {
            static std::vector<T> values;
            return values;
        }
        // Needs a value in the list: there must be at least as many as the samples that will be
        // taken.
        static T Next()
        {
            std::vector<T>& v = Values();
            const T value = v.front();
            v.erase(v.begin());
            return value;
        }
    };

    class RecordingDispatcher : public IEventDataDispatcher
    {
    public:
        void Dispatch(EventData& data) override
        {
            JSONWrite writer;
            data.WriteParameters(writer);
            core::string text;
            writer.OutputToString(text, false);
            emitted.push_back(text.c_str());
        }
        std::vector<std::string> emitted;
    };

    // The thresholds default to an empty text, which leaves a histogram set by an earlier
    // Configure in place.
    EventDataConfig Config(const char* collector, float interval, float period, const char* thresholds = "")
    {
        EventDataConfig c;
        c.collector_name = collector;
        c.interval = interval;
        c.period = period;
        c.histogram_thresholds = thresholds;
        return c;
    }

    // One period of the given samples, one sample a tick, emitted at the last tick.
    template<class T>
    std::string EmitPeriod(const std::vector<T>& samples, const char* thresholds)
    {
        // The period is half a second short of the sample count, so it ends on the last tick and
        // not on a rounding edge: with 3 samples it is 2.5 s, the clock stands at 2 after two
        // ticks and at 3 after the third. An interval of 0 takes a sample on every tick.
        ValueList<T>::Values() = samples;
        CollectorFunctorT<T>* collector = new CollectorFunctorT<T>(&ValueList<T>::Next);
        EventDataT<T>* data = new EventDataT<T>(collector);
        // Gives up the creator's reference only; the event data goes on sampling through the
        // collector in the ticks below.
        collector->Release();
        data->Configure("perf.test.v1", true, Config("col", 0.0f, float(samples.size()) - 0.5f, thresholds));
        RecordingDispatcher dispatcher;
        for (size_t i = 0; i < samples.size(); ++i)
            data->Tick(dispatcher, 1.0f);
        data->Release();
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns a string. The next line therefore handles the case where nothing
        // was emitted.
        EXPECT_EQ(1u, dispatcher.emitted.size());
        return dispatcher.emitted.empty() ? std::string() : dispatcher.emitted[0];
    }

    // The members before "elapsed_time_ms", which depends on the clock only.
    std::string Statistics(const std::string& json)
    {
        // The cut leaves the object without its closing brace, which is why the expected texts
        // have none either.
        const size_t end = json.find(",\"elapsed_time_ms\"");
        return json.substr(0, end);
    }

    // Takes the text from the histogram's key up to, but not including, the last character, the
    // brace that closes the whole object. Gives an empty text when no histogram was written.
    std::string HistogramText(const std::string& json)
    {
        const size_t start = json.find("\"histogram\"");
        return start == std::string::npos ? std::string() : json.substr(start, json.size() - start - 1);
    }
}

TEST(ContinuousEventDataTest, PeriodStatisticsMatchHandComputedValues)
{
    struct Case
    {
        std::vector<uint64_t> samples;
        const char* expected;
    };
    // variance: one sample 0; two the sum of squared deviations; three or more that sum / (count - 1).
    const Case cases[] = {
        {{7}, R"({"min":7,"max":7,"mean":7,"variance":0,"count":1)"},
        {{2, 4}, R"({"min":2,"max":4,"mean":3,"variance":2,"count":2)"},
        {{2, 4, 9}, R"({"min":2,"max":9,"mean":5,"variance":13,"count":3)"},
        {{10, 0, 20, 10}, R"({"min":0,"max":20,"mean":10,"variance":66,"count":4)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Statistics(EmitPeriod<uint64_t>(c.samples, ""))) << c.samples.size();

    // Floats keep their fractions: the deviations from 3 are 2.25 + 0.25 + 4 = 6.5, and half of
    // that is 3.25.
    const std::string f = Statistics(EmitPeriod<float>({1.5f, 2.5f, 5.0f}, ""));
    EXPECT_EQ(R"({"min":1.5,"max":5.0,"mean":3.0,"variance":3.25,"count":3)", f);
    // The mean is 0.5 and the two squared deviations are 12.25 each. Both results are cut only
    // when written as integers, 0.5 to 0 and 24.5 to 24; a mean cut beforehand would have given 9
    // + 16 = 25.
    const std::string i = Statistics(EmitPeriod<int32_t>({-3, 4}, ""));
    EXPECT_EQ(R"({"min":-3,"max":4,"mean":0,"variance":24,"count":2)", i);
}

TEST(ContinuousEventDataTest, HistogramBucketsAndLabels)
{
    struct Case
    {
        const char* thresholds;
        std::vector<float> samples;
        const char* expected;
    };
    // A bucket is labelled with its upper bound. With "10, 20" the sample 5 goes to 10 and 15 to
    // 20, and 25 goes to 20 too because the last bucket has no upper end.
    const Case floats[] = {
        // The sentinel bucket stays empty and is not written; a sample equal to a threshold is in its bucket.
        {"10, 20", {5, 15, 25}, R"("histogram":{"10.000000":1,"20.000000":2})"},
        {"10,20", {10, 20, 20.5f}, R"("histogram":{"10.000000":1,"20.000000":2})"},
        // Labels sort as text.
        {"20,\t100", {1, 50}, R"("histogram":{"100.000000":1,"20.000000":1})"},
        {" -1.5 ", {-7, 3}, R"("histogram":{"-1.500000":2})"},
    };
    for (const Case& c : floats)
        EXPECT_EQ(c.expected, HistogramText(EmitPeriod<float>(c.samples, c.thresholds))) << c.thresholds;

    // Unsigned thresholds "8,11,16" are 0, 8, 11, 16: 8 lands in bucket 1 (label 8), 20 in bucket 3.
    EXPECT_EQ(R"("histogram":{"16":1,"8":1})", HistogramText(EmitPeriod<uint64_t>({8, 20}, "8,11,16")));
    EXPECT_EQ(R"("histogram":{"0":1})", HistogramText(EmitPeriod<uint64_t>({0}, "-5,x")));
    // Only the sentinel value itself is in the sentinel bucket; the last bucket also takes what lies above.
    EXPECT_EQ(R"("histogram":{"-2147483647":1,"3":3})",
        HistogramText(EmitPeriod<int32_t>({-2147483647, -9, 3, 4}, "3")));
    // A text with a separator but no number gives no histogram at all.
    EXPECT_EQ("", HistogramText(EmitPeriod<double>({1.0}, ",")));
    // The engine's text readers: a double threshold is read as a float and widened (2^24 + 1 gives 2^24);
    // integer digits accumulate in 64 bits and wrap into the variant's width.
    EXPECT_EQ(R"("histogram":{"16777216.000000":1})", HistogramText(EmitPeriod<double>({16777216.5}, "16777217")));
    // 3000000000 - 4294967296 = -1294967296; the sample 0 lies above it and falls into the last
    // bucket.
    EXPECT_EQ(R"("histogram":{"-1294967296":1})", HistogramText(EmitPeriod<int32_t>({0}, " 3000000000")));
}

TEST(ContinuousEventDataTest, ConfigureKeepsOrRemovesTheHistogram)
{
    // No collector is needed, as this event is never ticked.
    EventDataT<uint64_t>* data = new EventDataT<uint64_t>(nullptr);
    data->Configure("a", true, Config("c", 0, 1, "8,11"));
    // Two thresholds from the text and the sentinel in front of them.
    EXPECT_EQ(3u, data->GetHistogram().GetThresholds().size());
    data->Configure("a", true, Config("c", 0, 1, ""));
    // An empty text means no change, so the three thresholds stay. The "," below is not empty but
    // holds no number, and that removes them.
    EXPECT_EQ(3u, data->GetHistogram().GetThresholds().size());
    data->Configure("a", true, Config("c", 0, 1, ","));
    EXPECT_FALSE(data->GetHistogram().HasThresholds());
    data->Release();
}

TEST(ContinuousEventDataTest, ClocksSampleByIntervalAndEmitOncePeriodIsReached)
{
    // More values than the test can use up: the loop stops at 30000 ticks at the latest and a
    // handful of ticks follow.
    ValueList<uint64_t>::Values().assign(100000, 16);
    CollectorFunctorT<uint64_t>* collector = new CollectorFunctorT<uint64_t>(&ValueList<uint64_t>::Next);
    EventDataT<uint64_t>* data = new EventDataT<uint64_t>(collector);
    collector->Release();
    data->Configure("e", true, Config("c", 0.0f, 300.0f));
    RecordingDispatcher dispatcher;
    float clock = 0.0f;
    int ticks = 0;
    // The period should end after about 300 / 0.016 = 18750 ticks; the cap ends the loop if
    // nothing is ever emitted.
    while (dispatcher.emitted.empty() && ticks < 30000)
    {
        // Adds the same float steps as the ticks below, so the rounding error that builds up is
        // the same and the elapsed milliseconds can be compared exactly.
        clock += 0.016f;
        ++ticks;
        data->Tick(dispatcher, 0.016f);
    }
    ASSERT_EQ(1u, dispatcher.emitted.size());
    EXPECT_GE(clock, 300.0f);
    EXPECT_LT(clock - 0.016f, 300.0f);
    const uint64_t elapsed = uint64_t(clock * 1000.0f);
    EXPECT_NE(std::string::npos, dispatcher.emitted[0].find("\"elapsed_time_ms\":" + std::to_string(elapsed)))
        << dispatcher.emitted[0];
    EXPECT_NE(std::string::npos, dispatcher.emitted[0].find("\"count\":" + std::to_string(ticks)));
    EXPECT_NE(std::string::npos, dispatcher.emitted[0].find("\"collector_perf_ns\":"));

    // A sample every 2 s, at most one a tick whatever the backlog; a period without samples sends nothing.
    data->Configure("e", true, Config("c", 2.0f, 10.0f));
    data->Reset(true);
    dispatcher.emitted.clear();
    for (int i = 0; i < 5; ++i)
        data->Tick(dispatcher, 1.0f);
    // Samples fall at 2 s and 4 s. The tick of 100 s that follows covers many intervals yet adds
    // one sample, so the period goes out with a count of 3.
    EXPECT_EQ(2, data->GetCount());
    data->Tick(dispatcher, 100.0f);
    ASSERT_EQ(1u, dispatcher.emitted.size());
    EXPECT_NE(std::string::npos, dispatcher.emitted[0].find("\"count\":3"));
    data->Configure("e", false, Config("c", 0.0f, 1.0f));
    // Neither a tick past the period of a disabled event nor a direct Emit without samples may
    // send anything, so the number emitted stays at 1.
    data->Tick(dispatcher, 5.0f);
    data->Emit(dispatcher);
    EXPECT_EQ(1u, dispatcher.emitted.size());
    data->Release();
}

TEST(ContinuousEventDataTest, MutatedConfigurationsNeverBreak)
{
    // Type name, thresholds and samples, parted by '\x01'. The literal is broken after the second
    // separator because a hex escape takes in every hex digit that follows, and the 5 would become
    // part of it.
    const std::string seed =
        "perf.framDeltaTimeMS.v1\x01 10, 20 ,\t-1.5,,\x01"
        "5,15,25,-99999999999999999999";
    // A fixed seed, so a round number printed by a failure leads back to the same input.
    std::mt19937 random(177);
    for (int round = 0; round < 500; ++round)
    {
        std::string input = seed;
        // Makes 1 to 6 edits, as the loop also runs for 0.
        for (int edits = int(random() % 6); edits >= 0; --edits)
        {
            const size_t at = input.empty() ? 0 : random() % input.size();
            // The separator is among the bytes, so edits can also shift text from one part to
            // another or leave a part empty.
            const char bytes[] = {',', '.', 'v', '-', '+', ' ', '\t', '9', '\x01', char(random())};
            const char c = bytes[random() % sizeof(bytes)];
            if (random() % 2 == 0 && !input.empty())
                input[at] = c;
            else
                input.insert(input.begin() + std::ptrdiff_t(at), c);
        }
        EXPECT_TRUE(ContinuousEventFuzz::RunContinuousEventFuzzInput(reinterpret_cast<const uint8_t*>(input.data()),
            input.size()))
            << round;
    }
}

TEST(ContinuousEventManagerTest, TypeNamesSplitIntoPrefixNameAndVersion)
{
    struct Case
    {
        const char* typeName;
        const char* prefix;
        const char* name;
        uint32_t version;
    };
    // Without a dot the whole text is the name and the version is 1, which also holds when only
    // the version is left out. Empty parts between dots are skipped, and a version part that gives
    // no number, such as "vv" or "-4", yields 0.
    const Case cases[] = {
        {"plain", "", "plain", 1},
        {"perf.frame", "perf", "frame", 1},
        {"perf.framDeltaTimeMS.v12", "perf", "framDeltaTimeMS", 12},
        {"perf..frame.v3", "perf", "frame", 3},
        {"perf.frame.vv", "perf", "frame", 0},
        {"perf.frame.-4", "perf", "frame", 0},
    };
    for (const Case& c : cases)
    {
        core::string prefix;
        core::string name;
        // A value no case expects, so a split that leaves the version unset is noticed.
        uint32_t version = 99;
        SplitTypeName(c.typeName, prefix, name, version);
        EXPECT_STREQ(c.prefix, prefix.c_str()) << c.typeName;
        EXPECT_STREQ(c.name, name.c_str()) << c.typeName;
        EXPECT_EQ(c.version, version) << c.typeName;
    }
}

namespace
{
    uint64_t Constant42()
    {
        return 42;
    }

    class ContinuousEventManagerFixture : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureEngineStarted(); }
        void SetUp() override
        {
            FactoryForFunctorT<uint64_t>* factory = new FactoryForFunctorT<uint64_t>(&Constant42);
            manager.RegisterFactory("col_42", factory);
            factory->Release();
        }
        // Declared before the manager, which keeps a pointer to it: members are destroyed in
        // reverse order, so the sender outlives the manager.
        RecordingSender sender;
        Manager manager{&sender};
    };
}

TEST_F(ContinuousEventManagerFixture, ConfiguringTwiceKeepsOneEventAndApplyConfigSkipsIncompleteEntries)
{
    EventData* first = manager.ConfigureEvent("perf.c.v2", true, Config("col_42", 1.0f, 10.0f));
    ASSERT_NE(nullptr, first);
    // The same type name gives back the same object with the new settings, and the sender is told
    // again, this time with enabled false.
    EventData* second = manager.ConfigureEvent("perf.c.v2", false, Config("col_42", 3.0f, 10.0f));
    EXPECT_EQ(first, second);
    EXPECT_FLOAT_EQ(3.0f, second->GetInterval());
    EXPECT_FALSE(second->IsEnabled());
    EXPECT_EQ(1u, manager.GetEventCount());
    ASSERT_EQ(2u, sender.registered.size());
    EXPECT_FALSE(sender.registered[1].second);

    std::map<core::string, ContinuousLimitConfig, KeyOrder> limits;
    limits["perf.noCollector.v1"].continuous = Config("", 1.0f, 5.0f);
    limits["perf.noPeriod.v1"].continuous = Config("col_42", 1.0f, 0.0f);
    limits["perf.unknown.v1"].continuous = Config("no such collector or marker", 1.0f, 5.0f);
    limits["perf.good.v1"].continuous = Config("col_42", 0.0f, 2.0f);
    // Of the four entries only "perf.good.v1" is complete: the others lack a collector, have a
    // period of 0 or name a collector that does not exist. With the event from above that makes
    // two.
    manager.ApplyConfig(limits);
    EXPECT_EQ(2u, manager.GetEventCount());
    EXPECT_NE(nullptr, manager.FindEventData("perf.good.v1"));
    EXPECT_EQ(nullptr, manager.FindEventData("perf.unknown.v1"));
}

TEST_F(ContinuousEventManagerFixture, PeriodsGoOutUnderTheirTypeNameUnlessRefused)
{
    manager.Initialize();
    manager.ConfigureEvent("perf.good.v4", true, Config("col_42", 0.0f, 2.0f));
    manager.ConfigureEvent("plain", true, Config("col_42", 0.0f, 2.0f));
    EventDataConfig custom = Config("col_42", 0.0f, 2.0f);
    custom.custom = true;
    manager.ConfigureEvent("my.custom.v7", true, custom);
    manager.ConfigureEvent("perf.refused.v1", true, Config("col_42", 0.0f, 2.0f));
    // Set after the four events are configured, so the refusal meets their sending and not their
    // setup.
    sender.refused = "perf.refused.v1";
    manager.Start();
    manager.Update(1.0f);
    // The second tick reaches the period of 2 s, and three of the four events go out.
    manager.Update(1.0f);
    ASSERT_EQ(3u, sender.sent.size());
    // Key order: "my.custom.v7", "perf.good.v4", "plain".
    EXPECT_EQ("(default)", sender.sent[0].prefix);
    EXPECT_EQ("custom", sender.sent[0].name);
    EXPECT_TRUE(sender.sent[0].custom);
    EXPECT_EQ("perf", sender.sent[1].prefix);
    EXPECT_EQ("good", sender.sent[1].name);
    EXPECT_EQ(4u, sender.sent[1].version);
    // Cut before the collector's measured time, which differs from run to run.
    EXPECT_EQ(R"({"min":42,"max":42,"mean":42,"variance":0,"count":2,"elapsed_time_ms":2000,)",
        sender.sent[1].json.substr(0, sender.sent[1].json.find("\"collector_perf_ns\"")));
    EXPECT_EQ("", sender.sent[2].prefix);
    EXPECT_EQ("plain", sender.sent[2].name);
    // The refused period is not sent, but its samples are dropped all the same and do not run on
    // into the next one.
    EXPECT_EQ(0, manager.FindEventData("perf.refused.v1")->GetCount());

    // A pause emits what was gathered; the shutdown of a started manager emits too, then empties it.
    manager.Update(1.0f);
    // Each of the three accepted events holds one sample by now, so the pause brings the total
    // from 3 to 6. The update after it gathers one more for each, without which the shutdown would
    // have nothing to send.
    manager.Pause();
    EXPECT_EQ(6u, sender.sent.size());
    manager.Update(1.0f);
    manager.Shutdown();
    EXPECT_EQ(9u, sender.sent.size());
    EXPECT_EQ(0u, manager.GetEventCount());
    EXPECT_EQ(nullptr, manager.FindEventData("perf.good.v4"));
    EXPECT_EQ(nullptr, manager.FindScriptingTypeFactory(core::string("System.Single"))) << "makers released";
}

TEST_F(ContinuousEventManagerFixture, MarkerSpansBecomeSamplesOfTheEventNamedLikeTheMarker)
{
    ProfilerManager* profiler = GetProfilerManagerPtr();
    ASSERT_NE(nullptr, profiler);
    ProfilerMarker* marker = profiler->CreateMarker(0, "ContinuousEventTest.Span");
    ProfilerMarker* other = profiler->CreateMarker(0, "ContinuousEventTest.Other");
    // The event under the marker's own name is fed; one under another name is created but not fed.
    EventData* own = manager.ConfigureEvent("ContinuousEventTest.Span", true,
        Config("ContinuousEventTest.Span", 0, 1e6f));
    EventData* renamed = manager.ConfigureEvent("perf.renamed.v1", true, Config("ContinuousEventTest.Other", 0, 1e6f));
    ASSERT_NE(nullptr, own);
    ASSERT_NE(nullptr, renamed);
    // A second event on the same marker shares its record and its one callback: spans count once.
    ASSERT_NE(nullptr, manager.ConfigureEvent("perf.twice.v1", true, Config("ContinuousEventTest.Span", 0, 1e6f)));

    // Two ends between updates: the summed span, then 0.
    marker->Begin();
    marker->End();
    marker->Begin();
    marker->End();
    other->Begin();
    other->End();
    // Passing 0 seconds drains the spans without moving the clock towards the period's end.
    manager.Update(0.0f);
    EXPECT_EQ(2, own->GetCount());
    EXPECT_EQ(0, renamed->GetCount());
    auto* typed = static_cast<EventDataT<uint64_t>*>(own);
    // Two spans give two samples, but their whole time is in the first, so the minimum is exactly
    // 0 and the maximum is above it.
    EXPECT_EQ(0.0, typed->GetMin());
    EXPECT_GT(typed->GetMax(), 0.0);

    // The shutdown takes the callback off the marker, which lives on in the profiler. A span after
    // it must still run, and the marker's callback list must be empty.
    manager.Shutdown();
    marker->Begin();
    marker->End();
    EXPECT_EQ(nullptr, *marker->GetCallbackListHead());
}
