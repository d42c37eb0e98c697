// Script fields of several classes read through the converting reader from a mutated stored tree
// and mutated bytes. The mutation test is SafeReadScriptFieldTest.MutatedTreesAndBytesNeverCrash.
#include <cstddef>
#include <cstdint>

#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Fuzz/ScriptFieldSafeReadFuzzDriver.h"
// The test classes are declared to the runtime by the script-field read target, in the same program.
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestClasses.h"
#include "Testing/FuzzEngineStart.h"
#include "Testing/FuzzSupport.h"

namespace
{
    bool StartSafeReadFuzz()
    {
        if (!fuzz_engine::StartScripting())
            return false;
        ScriptFieldTests::NewScriptFieldMonoManager();
        return true;
    }

    bool Started()
    {
        static bool started = StartSafeReadFuzz();
        return started;
    }

    // Default instances of every class, in both byte orders.
    fuzz_support::Seeds SafeReadSeeds()
    {
        fuzz_support::Seeds seeds;
        if (!Started())
            return seeds;
        for (uint8_t selector = 0; selector < 5; ++selector)
            for (uint8_t order : {uint8_t(0), uint8_t(0x80)})
            {
                const uint8_t s = uint8_t(selector | order);
                ScriptingClassPtr klass = ScriptFieldTests::TestClass(script_field_safe_read_fuzz::ClassFor(s));
                seeds.push_back(script_field_safe_read_fuzz::MakeInput(s, ScriptingApi::NewObject(klass), klass));
            }
        return seeds;
    }
}

LUDEX_FUZZ_SEEDS(SafeReadSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (Started())
        script_field_safe_read_fuzz::Run(data, size);
    return 0;
}
