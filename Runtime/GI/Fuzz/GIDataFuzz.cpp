// Arbitrary bytes through the GI data readers and the GI stream (see GIDataFuzzDriver.h).
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GI/Fuzz/GIDataFuzzDriver.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFileSystem.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "Testing/FuzzSupport.h"
#include "Tools/GIDataWriter/GIDataWriter.h"

namespace
{
    // Does its work once, on whichever call comes first, since seed creation and each fuzz input
    // both call it. Thread, memory and static setup come before the file system is created.
    void Start()
    {
        static const bool started = [] {
            SetMainThreadID();
            GetMemoryManager().InitializeMainThread();
            RunAllInitializers();
            if (GetVirtualFileSystem() == nullptr)
                CreateVirtualFileSystem();
            // Mounted so that the seed files can be written to and read from memory instead of
            // disk.
            GetVirtualFileSystem()->Mount(GetVirtualFileSystem()->GetMemoryFileSystem());
            return true;
        }();
        (void)started;
    }

    // One seed per reader: the files the project's writer makes, and the two raw layouts.
    fuzz_support::Seeds GISeeds()
    {
        Start();
        fuzz_support::Seeds seeds;
        GIDataWriter::SystemFiles system;
        system.radiosityHash = Hash128(1, 2);
        system.guid = Hash128(3, 4);
        const char* folder = "mem:";
        GIDataWriter::WriteSystemFiles(folder, system);
        GIDataWriter::WriteProbeSetFiles(folder, system.radiosityHash, system.guid, 3);
        const char* kinds[] = {"iws", "vis", "rsc", "caw", "rgb", "rpc", "ecm", "pos"};
        // A seed's first byte is the position in kinds and the file's bytes follow, so a 100-byte
        // vis file becomes 101 bytes starting with 1. Reordering kinds changes that byte.
        for (uint8_t kind = 0; kind < 8; ++kind)
        {
            FileAccessor file;
            std::vector<uint8_t> seed(1, kind);
            // If the file cannot be opened, the seed keeps just its kind byte and is still added.
            if (file.OpenPath(GIDataWriter::FilePath(folder, system.radiosityHash, kinds[kind]).c_str(),
                    kReadPermission))
            {
                const uint64_t size = file.Size();
                seed.resize(size_t(size) + 1);
                uint64_t read = 0;
                file.ReadAt(0, size, seed.data() + 1, &read);
            }
            file.Close();
            seeds.push_back(seed);
        }
        return seeds;
    }
}

LUDEX_FUZZ_SEEDS(GISeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Start();
    // A null result means the checks held. Aborting turns a failed check into a crash, which makes
    // the fuzzer keep the input.
    if (const char* failure = gi_data_fuzz::Run(data, size))
    {
        std::fprintf(stderr, "GI data check failed: %s\n", failure);
        std::abort();
    }
    return 0;
}
