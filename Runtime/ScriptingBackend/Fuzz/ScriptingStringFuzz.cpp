#include <cstdlib>

#include "Runtime/ScriptingBackend/Fuzz/ScriptingStringFuzzDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!scripting_string_fuzz::Run(data, size))
        std::abort();
    return 0;
}
