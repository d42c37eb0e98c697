/*
 * Feeds each fuzz input to boot_config_file_fuzz::Run through one scratch file, whose path is made
 * on the first call, and aborts with the failure text on stderr so that the fuzzer records the
 * input.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Fuzz/BootConfigFileFuzzDriver.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Testing/FuzzSupport.h"

namespace
{
    const std::string& FilePath()
    {
        // The initializer of the static runs once, so the engine is set up before the first Run
        // and not again for later inputs.
        static const std::string path = [] {
            SetMainThreadID();
            GetMemoryManager().InitializeMainThread();
            RunAllInitializers();
            return fuzz_support::ScratchPath("ludex-boot-config-fuzz", ".config");
        }();
        return path;
    }
}

LUDEX_FUZZ_SEEDS(boot_config_file_fuzz::Seeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const char* failure = boot_config_file_fuzz::Run(data, size, FilePath().c_str()))
    {
        std::fprintf(stderr, "boot.config check failed: %s\n", failure);
        std::abort();
    }
    return 0;
}
