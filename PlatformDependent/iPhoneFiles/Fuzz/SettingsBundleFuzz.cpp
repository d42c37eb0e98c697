/*
 * Feeds each fuzz input to the settings bundle driver, with one scratch folder standing in as the
 * bundle for the whole process.
 */
#include <string>
#include <sys/stat.h>

#include "PlatformDependent/iPhoneFiles/Fuzz/SettingsBundleFuzzDriver.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Testing/FuzzSupport.h"

namespace
{
    const std::string& BundleFolder()
    {
        // The initializer of this static runs once, on the first input, so runtime start-up is not
        // repeated; later inputs reuse the folder and its files are rewritten.
        static const std::string folder = [] {
            SetMainThreadID();
            GetMemoryManager().InitializeMainThread();
            RunAllInitializers();
            const std::string path = fuzz_support::ScratchPath("ludex-settings-bundle-fuzz");
            ::mkdir(path.c_str(), 0700);
            return path;
        }();
        return folder;
    }
}

LUDEX_FUZZ_SEEDS(settings_bundle_fuzz::Seeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    settings_bundle_fuzz::Run(data, size, BundleFolder());
    return 0;
}
