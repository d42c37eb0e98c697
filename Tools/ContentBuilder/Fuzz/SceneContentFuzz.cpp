#include <cstdio>
#include <cstdlib>

#include "Tools/ContentBuilder/Fuzz/SceneContentFuzzDriver.h"

// The bundle's fixed part is made here, before the first run.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::WriteSeedsIfAsked(scene_content_fuzz::Seeds());
    scene_content_fuzz::Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const char* failure = scene_content_fuzz::Run(data, size))
    {
        std::fprintf(stderr, "scene content check failed: %s\n", failure);
        std::abort();
    }
    return 0;
}
