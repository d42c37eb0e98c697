// Continuous-event collectors that are managed objects: the makers by managed type, sampling
// through "Invoke", re-binding a collector name to another object, and thresholds from a managed array.
#include <gtest/gtest.h>

#include "Managed/Corlib/Corlib.h"
#include "Modules/Analytics/ContinuousEvent/Manager.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"

namespace CollectorScripts
{
    // Test collector whose reading is set by hand: the sample is whatever value holds when the
    // event polls it.
    struct FloatSource : System::Object
    {
        float value;
        // Collectors reach this method by its name, so it has to stay listed in OSTREL_METHODS
        // below as well as defined here.
        float Invoke() { return value; }
    };
    // Has no method to poll, which makes it the case where the lookup of "Invoke" finds nothing.
    struct Silent : System::Object
    {
    };
}

OSTREL_NAMESPACE(CollectorScripts, "AnalyticsCollectorTests.dll")
OSTREL_CLASS(CollectorScripts::FloatSource, System::Object)
{
    OSTREL_FIELDS(value)
    OSTREL_METHODS(Invoke)
}
OSTREL_CLASS(CollectorScripts::Silent, System::Object)
{}

namespace
{
    using namespace LudexEngine::Analytics::ContinuousEvent;

    // Stands in for the sender a Manager is built with; it answers 0 to the type check and drops
    // what it is given, so nothing leaves the test.
    class NullSender : public IEventSender
    {
    public:
        int CheckContinuousEventType(const core::string&) override { return 0; }
        void RegisterContinuousEventType(const core::string&, bool) override {}
        void SendContinuousEvent(const char*, const core::string&, uint32_t, bool, JSONWrite&) override {}
    };

    // Tick needs a dispatcher argument even when no event is due, and this one discards whatever
    // reaches it.
    class NullDispatcher : public IEventDataDispatcher
    {
    public:
        void Dispatch(EventData&) override {}
    };

    class ScriptingCollectorsTest : public ::testing::Test
    {
    protected:
        // Runs once before the first test of the suite. The tests allocate managed objects and
        // arrays, so the runtime has to be up by then.
        static void SetUpTestSuite() { Physics2DTests::EnsureManagedRuntimeStarted(); }

        static CollectorScripts::FloatSource* Source(float value)
        {
            CollectorScripts::FloatSource* source = ostrel::New<CollectorScripts::FloatSource>();
            source->value = value;
            return source;
        }
        // Goes through void*, so the compiler checks nothing about the type; pass only pointers to
        // managed objects.
        static ScriptingObjectPtr O(void* object) { return static_cast<ScriptingObjectPtr>(object); }

        // One sample a tick, a period long enough never to emit.
        static float SampleMean(EventData& data)
        {
            EventDataConfig config;
            config.interval = 1.0f;
            config.period = 1000.0f;
            data.Configure(core::string("custom.sampled.v1"), true, config);
            NullDispatcher dispatcher;
            // The tick lasts exactly one interval, so one sample is taken and the mean equals the
            // collector's reading: a source of 2.5 gives 2.5.
            data.Tick(dispatcher, 1.0f);
            // The downcast is unchecked. It holds because the events passed in come from the
            // "System.Single" maker, whose data is float.
            return static_cast<EventDataT<float>&>(data).GetMean();
        }

        // A fixture member, so it outlives the Manager that each test body builds on its address.
        NullSender m_Sender;
    };
}

TEST_F(ScriptingCollectorsTest, MakersByManagedTypeSampleAndRebind)
{
    Manager manager(&m_Sender);
    // No maker has been registered by the test yet, so these four names must come with the Manager
    // itself.
    for (const char* name : {"System.Single", "System.Double", "System.Int32", "System.Int64"})
        EXPECT_NE(nullptr, manager.FindScriptingTypeFactory(core::string(name))) << name;
    // An unsupported type yields null, not a fallback maker.
    EXPECT_EQ(nullptr, manager.FindScriptingTypeFactory(core::string("System.Boolean")));
    ScriptingObjectTypeToFactory* single = manager.FindScriptingTypeFactory(core::string("System.Single"));
    // A known name keeps its first maker.
    manager.RegisterScriptingTypeFactory(core::string("System.Single"), new ScriptingObjectTypeToFactoryT<float>());
    EXPECT_EQ(single, manager.FindScriptingTypeFactory(core::string("System.Single")));

    Factory* factory = single->CreateFactory(O(Source(2.5f)));
    EventData* first = factory->CreateEventData(core::string("col"));
    EXPECT_FLOAT_EQ(2.5f, SampleMean(*first));
    // A second event of the same name samples the new collector, but the map keeps the first.
    EventData* second = factory->CreateEventData(core::string("col"));
    // Two events were created under "col", yet the count stays 1.
    EXPECT_EQ(1u, static_cast<FactoryForScriptingObjectT<float>*>(factory)->GetCollectorCount());

    // Re-binding acts in two places: events created later by the factory sample the new object,
    // and so does the collector already mapped to "col".
    single->BindCollectorObject(factory, core::string("col"), O(Source(7.0f)));
    EventData* third = factory->CreateEventData(core::string("other"));
    EXPECT_FLOAT_EQ(7.0f, SampleMean(*third));
    // The first event's collector is the map's and follows the new object.
    NullDispatcher dispatcher;
    first->Tick(dispatcher, 1.0f);
    // The first event was not configured again, so it still holds its 2.5 sample; the tick adds
    // 7.0 and the mean becomes 4.75.
    EXPECT_FLOAT_EQ((2.5f + 7.0f) / 2.0f, static_cast<EventDataT<float>*>(first)->GetMean());

    // An object without "Invoke" samples zero.
    single->BindCollectorObject(factory, core::string("col"), O(ostrel::New<CollectorScripts::Silent>()));
    EventData* silent = factory->CreateEventData(core::string("silent"));
    EXPECT_EQ(0.0f, SampleMean(*silent));

    // The test releases each event it created, then the factory that made them.
    for (EventData* data : {first, second, third, silent})
        data->Release();
    factory->Release();
}

TEST_F(ScriptingCollectorsTest, ThresholdsComeFromTheManagedArrayUpToItsLength)
{
    Manager manager(&m_Sender);
    ScriptingObjectTypeToFactory* single = manager.FindScriptingTypeFactory(core::string("System.Single"));
    Factory* factory = single->CreateFactory(O(Source(1.0f)));
    EventData* data = factory->CreateEventData(core::string("col"));
    ostrel::Array<float>* values = ostrel::Array<float>::New(3);
    (*values)[0] = 3.0f;
    (*values)[1] = 1.0f;
    (*values)[2] = 2.0f;
    // The count of 2 is below the array's length of 3, so only 3.0 and 1.0 are taken and the 2.0
    // is left out.
    single->SetHistogramThresholds(data, 2, reinterpret_cast<ScriptingArrayPtr>(values));
    const std::vector<float>& two = static_cast<EventDataT<float>*>(data)->GetHistogram().GetThresholds();
    // The histogram keeps one entry of its own at index 0, so two thresholds give a size of 3. The
    // given ones follow in ascending order, whatever their order in the array.
    ASSERT_EQ(3u, two.size());
    EXPECT_EQ(1.0f, two[1]);
    EXPECT_EQ(3.0f, two[2]);
    // A count past the array's end reads only the array.
    single->SetHistogramThresholds(data, 1000, reinterpret_cast<ScriptingArrayPtr>(values));
    // 1000 is cut to the array's 3 values, plus the entry at index 0. A size of 4 also shows that
    // a second call replaces the earlier thresholds.
    EXPECT_EQ(4u, static_cast<EventDataT<float>*>(data)->GetHistogram().GetThresholds().size());
    // Past the stack buffer the copy goes through a temporary allocation.
    ostrel::Array<float>* many = ostrel::Array<float>::New(600);
    // Fills the array in descending order, 600 down to 1, so the checks at both ends below also
    // prove the sort on the large path.
    for (int i = 0; i < 600; ++i)
        (*many)[i] = float(600 - i);
    single->SetHistogramThresholds(data, 600, reinterpret_cast<ScriptingArrayPtr>(many));
    const std::vector<float>& all = static_cast<EventDataT<float>*>(data)->GetHistogram().GetThresholds();
    ASSERT_EQ(601u, all.size());
    EXPECT_EQ(1.0f, all[1]);
    EXPECT_EQ(600.0f, all[600]);
    data->Release();
    factory->Release();
}
