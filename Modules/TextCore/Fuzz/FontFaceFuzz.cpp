#include <cstdio>
#include <cstdlib>

#include "Modules/TextCore/Fuzz/FontFaceFuzzDriver.h"
#include "Testing/FuzzEngineStart.h"
#include "Testing/FuzzSupport.h"

LUDEX_FUZZ_SEEDS((fuzz_engine::EnsureObjectModelStarted(), font_face_fuzz::Seeds()))

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_engine::EnsureObjectModelStarted();
    if (const char* failure = font_face_fuzz::Run(data, size))
    {
        std::fprintf(stderr, "font face check failed: %s\n", failure);
        std::abort();
    }
    return 0;
}
