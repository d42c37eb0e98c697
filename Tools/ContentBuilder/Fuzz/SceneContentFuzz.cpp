#include <cstdio>
#include <cstdlib>

#include "Tools/ContentBuilder/Fuzz/SceneContentFuzzDriver.h"

LUDEX_FUZZ_SEEDS(scene_content_fuzz::Seeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const char* failure = scene_content_fuzz::Run(data, size))
    {
        std::fprintf(stderr, "scene content check failed: %s\n", failure);
        std::abort();
    }
    return 0;
}
