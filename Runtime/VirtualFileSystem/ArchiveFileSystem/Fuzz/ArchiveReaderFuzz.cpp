// Opens arbitrary bytes as an archive file and reads its nodes, block edges and a few ranges
// through the block cache. Blocks claiming more than 16 MB are not read, so the fuzzer measures
// parsing and decoding rather than the allocation of vast outputs; for the same reason the
// sanitizer refuses single allocations above 64 MB (the LZMA dictionary named by property bytes),
// which the decoders report as failures.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "Testing/FuzzSupport.h"
#include "Tools/ArchiveWriter/ArchiveWriter.h"

namespace
{
    // Drops console output. The reader is opened with logErrors set, so malformed inputs may log
    // on every run.
    int Quiet(int, const char*, va_list)
    {
        return 0;
    }

    // Sets up the runtime services the reader relies on, then returns the scratch path that each
    // input is written to.
    std::string Start()
    {
        SetMainThreadID();
        GetMemoryManager().InitializeMainThread();
        RunAllInitializers();
        CreateVirtualFileSystem();
        SetConsoleHook(&Quiet);
        return fuzz_support::ScratchPath("ludex-archive-fuzz", ".ludex3d");
    }

    const uint64_t kLargestBlock = 16u << 20;

    // The local static makes Start run once, on the first call, whether that comes from building
    // the seeds or from the first input.
    const std::string& ArchivePath()
    {
        static const std::string path = Start();
        return path;
    }

    // Small archives of every signature, block compression and information layout.
    fuzz_support::Seeds ArchiveSeeds()
    {
        // Called only for its side effect: the runtime must be set up before the archive writer is
        // used.
        ArchivePath();
        // The first file is 105 bytes, 90 plus 15, so with the 64-byte blocks chosen below it has
        // to span more than one block. The second carries the serialized file flag, and the empty
        // one gives a node of size 0.
        const std::vector<ArchiveWriterFile> files = {
            {"level0", std::string(90, 'a') + "level zero data", 0},
            {"Sub/sharedassets0.assets", "shared assets, shared assets, shared assets", 4},
            {"empty", "", 0},
        };
        struct Form
        {
            ArchiveForm form;
            uint32_t version;
            std::vector<int> blockTypes;
            int infoCompression;
            bool infoAtEnd;
            bool streamLzma;
        };
        const Form forms[] = {
            {ArchiveForm::kLudexFS, 6, {0}, 0, false, false},
            {ArchiveForm::kLudexFS, 6, {2, 0, 1}, 2, false, false},
            {ArchiveForm::kLudexFS, 6, {1}, 1, true, true},
            {ArchiveForm::kLudexFS, 3, {3}, 3, false, false},
            {ArchiveForm::kLudexWebV6, 6, {0, 2}, 0, false, false},
            {ArchiveForm::kLudexWeb, 3, {0}, 0, false, false},
            {ArchiveForm::kLudexRaw, 3, {0}, 0, false, false},
            {ArchiveForm::kLudexArchive, 5, {0, 2}, 0, false, false},
        };
        fuzz_support::Seeds seeds;
        for (const Form& f : forms)
        {
            ArchiveWriterOptions options;
            options.form = f.form;
            options.version = f.version;
            options.blockSize = 64;
            options.blockTypes = f.blockTypes;
            options.infoCompression = f.infoCompression;
            options.infoAtEnd = f.infoAtEnd;
            options.streamLzma = f.streamLzma;
            std::vector<uint8_t> bytes;
            // A form the writer refuses is left out of the seeds and does not stop the others.
            if (WriteArchive(files, options, bytes))
                seeds.push_back(bytes);
        }
        return seeds;
    }
}

LUDEX_FUZZ_SEEDS(ArchiveSeeds())

extern "C" const char* __asan_default_options()
{
    // With allocator_may_return_null=1 a refused allocation yields null to the caller; otherwise
    // the sanitizer would end the process and report the size limit as a crash.
    return "allocator_may_return_null=1:max_allocation_size_mb=64";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = ArchivePath();
    // Opening with "wb" truncates the file, so no tail of a longer earlier input is left behind
    // this one.
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    // The reader's destructor is protected, so the object is made on the heap and given up through
    // Release, on the failing path too.
    ArchiveStorageReader* reader = LUDEX_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
    FileSystemEntry entry(path.c_str());
    // A result of 0 leaves the file acquired once, which the ReleaseFile at the end of this branch
    // balances. After any other result only Release is due.
    if (reader->Initialize(entry, 0, true, true) == 0)
    {
        uint64_t total = 0;
        bool readable = true;
        for (const StorageBlock& block : reader->GetBlocks())
        {
            total += block.uncompressedSize;
            // One block above the limit turns off all reads of this input, since a node or range
            // could reach into it.
            readable = readable && block.uncompressedSize <= kLargestBlock;
        }
        if (readable)
        {
            // Reads are clamped to these 262144 bytes, so a larger block or node is read only from
            // its start.
            std::vector<uint8_t> buffer(1 << 18);
            uint64_t count = 0;
            // Node offsets and sizes come from parsing the input and are passed on without a check
            // here, so Read also meets ranges outside the stream.
            for (const ArchiveNode& node : reader->GetNodes())
                reader->Read(node.offset, std::min<uint64_t>(node.size, buffer.size()), buffer.data(), &count);
            uint64_t start = 0;
            for (const StorageBlock& block : reader->GetBlocks())
            {
                reader->Read(start, std::min<uint64_t>(block.uncompressedSize, buffer.size()), buffer.data(), &count);
                // Two bytes from start - 1 straddle the edge between neighbouring blocks: with
                // 64-byte blocks, a read at 63 takes bytes 63 and 64. At start 0 there is no
                // previous block and start - 1 would wrap.
                if (start > 0)
                    reader->Read(start - 1, 2, buffer.data(), &count);
                start += block.uncompressedSize;
            }
            // The step is larger than the 65536-byte window of a streamed block and no multiple of
            // it, so the offset within a window shifts: position 70001 lies 4465 bytes into the
            // second window. The 4 MB bound keeps this to 60 reads at most.
            for (uint64_t position = 0; position < total && position < (4u << 20); position += 70001)
                reader->Read(position, 3000, buffer.data(), &count);
            core::string located;
            uint64_t offset = 0, nodeSize = 0;
            for (const ArchiveNode& node : reader->GetNodes())
                reader->GetNodeFileLocation(node, located, offset, nodeSize);
        }
        reader->ReleaseFile();
    }
    reader->Release();
    return 0;
}
