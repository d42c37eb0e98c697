/*
 * Runs each fuzz input through the shared driver on one scratch path and aborts with the reason
 * when a check fails.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/UIKit/Fuzz/OpenedFilesFuzzDriver.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Testing/FuzzSupport.h"

namespace
{
    const std::string& FilePath()
    {
        // The initialiser runs once, on the first call, so taking the path from here also sets up
        // the runtime before Run needs it.
        static const std::string path = [] {
            SetMainThreadID();
            GetMemoryManager().InitializeMainThread();
            RunAllInitializers();
            return fuzz_support::ScratchPath("ludex-opened-files-fuzz");
        }();
        return path;
    }
}

LUDEX_FUZZ_SEEDS(opened_files_fuzz::Seeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const char* failure = opened_files_fuzz::Run(data, size, FilePath()))
    {
        std::fprintf(stderr, "opened file check failed: %s\n", failure);
        std::abort();
    }
    return 0;
}
