#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/PreloadManager/Fuzz/SceneLoadFuzzDriver.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFileSystem.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "Testing/FuzzSupport.h"
// The fixture's writer and its component class; test support is not built in the fuzz preset.
#include "Testing/FuzzEngineStart.h"
#include "Testing/PlayerDataFixture.cpp"

namespace
{
    int Quiet(int, const char*, va_list)
    {
        return 0;
    }

    const std::string& Folder()
    {
        static const std::string folder = [] {
            fuzz_engine::StartCore();
            InitializeModules();
            fuzz_engine::RegisterTypes();
            fuzz_engine::StartMessageHandler();
            SetConsoleHook(&Quiet);
            scene_load_fuzz::KeepLoadingThread() = true;
            // Kept for the whole process: a read thread started and joined per run made much of its time.
            CreateVirtualFileSystem();
            // The loaded files live in memory: writing, opening and checking them on disk every run
            // took a system call each.
            GetVirtualFileSystem()->Mount(GetVirtualFileSystem()->GetMemoryFileSystem());
            CreateAsyncReadManager();
            std::string path = fuzz_support::ScratchPath("ludex-scene-fuzz");
            mkdir(path.c_str(), 0755);
            return path;
        }();
        return folder;
    }
}

LUDEX_FUZZ_SEEDS(scene_load_fuzz::Seeds(Folder()))

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const char* failure = scene_load_fuzz::Run(data, size, Folder(), "mem:/scene-load/data"))
    {
        std::fprintf(stderr, "scene load check failed: %s\n", failure);
        std::abort();
    }
    return 0;
}
