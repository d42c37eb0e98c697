// JSON texts read into new script objects of several classes and over an existing one. The
// mutation test is JsonUtilityTest.MutatedTextsNeverCrash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Modules/JSONSerialize/Tests/JsonTestDeclarations.h"
#include "Modules/JSONSerialize/Tests/JsonTestSupport.h"
#include "Testing/FuzzEngineStart.h"
#include "Testing/FuzzSupport.h"

namespace
{
    // Scripting must be up before the manager with the test classes can be created. A false result
    // switches the whole target off.
    bool StartJsonFuzz()
    {
        if (!fuzz_engine::StartScripting())
            return false;
        JsonTests::NewJsonMonoManager();
        return true;
    }

    bool JsonFuzzStarted()
    {
        // The static runs the start once, whether the seeds or the first input ask for it. A
        // failed start is remembered and not tried again for each input.
        static bool started = StartJsonFuzz();
        return started;
    }

    // Without scripting there are no classes to write out, so the list is empty.
    fuzz_support::Seeds JsonFuzzSeeds()
    {
        fuzz_support::Seeds seeds;
        if (!JsonFuzzStarted())
            return seeds;
        // Writing a newly constructed object of each class gives texts with real field names, so
        // mutations begin from input that the reader accepts.
        for (const char* name : {"Record", "Graph", "Callbacks"})
        {
            ScriptingClassPtr klass = JsonTests::TestClass(name);
            const core::string text = JsonSerialize::ToJson(Scripting::NewObjectConstructedLogged(klass), false);
            seeds.push_back(std::vector<uint8_t>(text.c_str(), text.c_str() + text.size()));
        }
        // A hand-written text for object references: "first" names entry 0, a Node whose link
        // leads to entry 1, a Link that "nodes" refers to as well.
        const std::string references =
            "{\"first\":{\"id\":0},\"nodes\":[{\"reference\":{\"id\":1}}],\"references\":{\"00000000\":{\"type\":"
            "{\"class\":\"Node\",\"ns\":\"JsonTests\",\"asm\":\"JsonTests\"},\"data\":{\"value\":1,\"link\":{\"id\":1}}},"
            "\"00000001\":{\"type\":{\"class\":\"Link\",\"ns\":\"JsonTests\",\"asm\":\"JsonTests\"},\"data\":{}}}}";
        seeds.push_back(std::vector<uint8_t>(references.begin(), references.end()));
        return seeds;
    }
}

LUDEX_FUZZ_SEEDS(JsonFuzzSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // If scripting did not start, the input is skipped and still counts as handled.
    if (JsonFuzzStarted())
        JsonTests::RunJsonFuzzInput(data, size);
    return 0;
}
