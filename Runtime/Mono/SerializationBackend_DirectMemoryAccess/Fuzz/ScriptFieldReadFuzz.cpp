// Script fields of a managed object read from arbitrary bytes (streamed form), then written again.
// The mutation test is ScriptFieldTest.DamagedCountsAreCorruptNotAllocations.
#include <cstddef>
#include <cstdint>

#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestDeclarations.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestSupport.h"
#include "Testing/FuzzEngineStart.h"

namespace
{
    bool Start()
    {
        if (!fuzz_engine::StartScripting())
            return false;
        // Comes after the scripting start, and is skipped when that start fails.
        ScriptFieldTests::NewScriptFieldMonoManager();
        return true;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Initialized on the first input only; a failed start is remembered, and later inputs return
    // at once without another try.
    static bool started = Start();
    if (!started)
        return 0;
    // The same bytes are read as each class in turn, into a new object every time, so no class
    // sees another's leftovers.
    for (const char* name : {"Rich", "Mixed12", "Chain0"})
    {
        ScriptingClassPtr klass = ScriptFieldTests::TestClass(name);
        ScriptingObjectPtr object = ScriptingApi::NewObject(klass);
        ScriptFieldTests::ReadScriptFields(object, klass, data, size);
        ScriptFieldTests::WriteScriptFields(object, klass);
    }
    return 0;
}
