#include <cstdio>
#include <cstdlib>

#include "Modules/TextCore/Fuzz/FontFaceFuzzDriver.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Testing/FuzzEngineStart.h"
#include "Testing/FuzzSupport.h"

namespace
{
    // The object model, then the modules: the engine reads a font's bytes through the text rendering one.
    void EnsureFontFaceFuzzEngine()
    {
        static const bool started = [] {
            fuzz_engine::EnsureObjectModelStarted();
            InitializeModules();
            return true;
        }();
        (void)started;
    }
}

LUDEX_FUZZ_SEEDS((EnsureFontFaceFuzzEngine(), font_face_fuzz::Seeds()))

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnsureFontFaceFuzzEngine();
    if (const char* failure = font_face_fuzz::Run(data, size))
    {
        std::fprintf(stderr, "font face check failed: %s\n", failure);
        std::abort();
    }
    return 0;
}
