// FromJson of a record holding 10,000 small script objects (an int, a float and a string each)
// into new script objects, against RapidJSON parsing the same text into its own document: both sides
// in one benchmark, in alternating slices of one parse each, timed with the thread's CPU clock.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"
#include "bench/BenchPairedSlices.h"

#include <string>

#include "Modules/JSONSerialize/Tests/JsonTestDeclarations.h"
#include "Modules/JSONSerialize/Tests/JsonTestSupport.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "bench/BenchObjectModel.h"

#include <rapidjson/document.h>

namespace
{
    constexpr int kItems = 10000;
    constexpr int kPairs = 4;

    const core::string& BulkText()
    {
        static core::string text;
        if (text.empty())
        {
            ScriptingClassPtr bulkClass = JsonTests::TestClass("Bulk");
            ScriptingClassPtr itemClass = JsonTests::TestClass("Item");
            auto* bulk = reinterpret_cast<JsonTests::Bulk*>(ScriptingApi::NewObject(bulkClass));
            bulk->items = ostrel::Array<ostrel::Ref<JsonTests::Item>>::New(kItems);
            for (int i = 0; i < kItems; ++i)
            {
                auto* item = reinterpret_cast<JsonTests::Item*>(ScriptingApi::NewObject(itemClass));
                item->a = i;
                item->b = float(i) * 0.25f;
                item->s = ostrel::NewString("item");
                (*bulk->items)[i] = item;
            }
            text = JsonSerialize::ToJson(reinterpret_cast<ScriptingObjectPtr>(bulk), false);
        }
        return text;
    }

    // Both sides in alternating slices, each slice one parse of the whole text.
    void FromJson_ScriptObjects(benchmark::State& state)
    {
        const core::string& text = BulkText();
        ScriptingClassPtr bulkClass = JsonTests::TestClass("Bulk");
        core::string error;
        bool read = true;
        auto scriptObjects = [&] {
            auto* bulk = reinterpret_cast<JsonTests::Bulk*>(JsonSerialize::FromJsonNew(text, bulkClass, error));
            read = read && bulk != nullptr && int(bulk->items->Length()) == kItems;
        };
        auto document = [&] {
            rapidjson::Document document;
            document.Parse(text.c_str(), text.size());
            read = read && !document.HasParseError() && int(document["items"].Size()) == kItems;
        };
        RunPairedBenchmark(state, kPairs,
            {"objects_ms", "document_ms", 1, 1e3, "script objects / RapidJSON document, cpu"}, scriptObjects, document);
        if (!read)
            state.SkipWithError("a side did not read every item");
    }
}

BENCHMARK(FromJson_ScriptObjects)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    StartObjectModelForBenchmarks();
    InitializeManagerContext();
    const char* arguments[] = {""};
    if (!ScriptingRuntime::Start("Data/Managed", "Data/Managed", 1, arguments))
        return 1;
    JsonTests::NewJsonMonoManager();
    RunWarmBenchmarks(&argc, argv, {}, kBenchPairedRepetitions);
    return 0;
}
