/*
 * Runs the class stream checks on each fuzz input and aborts on a failure, which libFuzzer reports
 * as a crash.
 */
#include <cstdio>
#include <cstdlib>

#include "Runtime/Player/Fuzz/ClassStreamFuzzClasses.h"
#include "Testing/FuzzEngineStart.h"
#include "Testing/FuzzSupport.h"

// The comma expression starts the object model first, because building the seeds already produces
// objects.
LUDEX_FUZZ_SEEDS((fuzz_engine::EnsureObjectModelStarted(), class_stream_fuzz::Seeds()))

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_engine::EnsureObjectModelStarted();
    if (const char* failure = class_stream_fuzz::Run(data, size))
    {
        std::fprintf(stderr, "class stream check failed: %s\n", failure);
        std::abort();
    }
    return 0;
}
