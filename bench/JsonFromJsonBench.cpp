// FromJson of a record holding 10,000 small script objects (an int, a float and a string each)
// into new script objects, against RapidJSON parsing the same text into its own document, in the
// same run.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include <string>

#include "Modules/JSONSerialize/Tests/JsonTestDeclarations.h"
#include "Modules/JSONSerialize/Tests/JsonTestSupport.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "bench/BenchObjectModel.h"

#include <rapidjson/document.h>

namespace
{
    constexpr int kItems = 10000;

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

    void FromJson_RapidJsonDocument(benchmark::State& state)
    {
        const core::string& text = BulkText();
        for (auto _ : state)
        {
            rapidjson::Document document;
            document.Parse(text.c_str(), text.size());
            benchmark::DoNotOptimize(document["items"].Size());
        }
        state.SetItemsProcessed(state.iterations() * kItems);
    }

    void FromJson_ScriptObjects(benchmark::State& state)
    {
        const core::string& text = BulkText();
        ScriptingClassPtr bulkClass = JsonTests::TestClass("Bulk");
        core::string error;
        for (auto _ : state)
        {
            auto* bulk = reinterpret_cast<JsonTests::Bulk*>(JsonSerialize::FromJsonNew(text, bulkClass, error));
            benchmark::DoNotOptimize(bulk->items->Length());
        }
        state.SetItemsProcessed(state.iterations() * kItems);
    }
}

BENCHMARK(FromJson_RapidJsonDocument);
BENCHMARK(FromJson_ScriptObjects);

int main(int argc, char** argv)
{
    StartObjectModelForBenchmarks();
    InitializeManagerContext();
    const char* arguments[] = {""};
    if (!ScriptingRuntime::Start("Data/Managed", "Data/Managed", 1, arguments))
        return 1;
    JsonTests::NewJsonMonoManager();
    RunWarmBenchmarks(&argc, argv, {{"FromJson_ScriptObjects", "FromJson_RapidJsonDocument"}});
    return 0;
}
