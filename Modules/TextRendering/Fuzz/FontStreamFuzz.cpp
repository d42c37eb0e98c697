#include <cstdio>
#include <cstdlib>

#include "Modules/TextRendering/Fuzz/FontStreamFuzzDriver.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Testing/FuzzSupport.h"

namespace
{
    bool StartFontStreamFuzzEngine()
    {
        SetMainThreadID();
        GetMemoryManager().InitializeMainThread();
        RunAllInitializers();
        TypeManager::Get().RegisterAllStaticClasses();
        TypeManager::Get().BuildRuntimeTypeTable();
        TypeManager::Get().CallStaticInitializers();
        return true;
    }
    const bool s_FontStreamFuzzStarted = StartFontStreamFuzzEngine();
}

LUDEX_FUZZ_SEEDS(font_stream_fuzz::Seeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)s_FontStreamFuzzStarted;
    if (const char* failure = font_stream_fuzz::Run(data, size))
    {
        std::fprintf(stderr, "font stream check failed: %s\n", failure);
        std::abort();
    }
    return 0;
}
