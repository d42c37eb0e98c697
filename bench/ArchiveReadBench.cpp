// Reading a whole LZ4 archive through the archive file system against decompressing the same
// blocks with LZ4 directly from memory, in the same run. Reads of 1 MB and of 48 KB (the second
// goes through the block cache for every block edge); a breakdown row decodes the blocks directly
// into a block-sized buffer and copies them out in 48 KB pieces, the copy a reader of pieces
// smaller than a block cannot avoid. The ratio lines divide times: above 1 the archive read is
// slower, and its share of the direct throughput is the inverse.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <lz4.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystem.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "Tools/ArchiveWriter/ArchiveWriter.h"
#include "Tools/Compression/CompressionWriter.h"

namespace
{
    const size_t kDataSize = 16 << 20;
    const uint32_t kBlockSize = 128 << 10;

    struct Fixture
    {
        std::string folder;
        std::string path;
        std::string data;
        std::vector<uint8_t> archive;
        // The blocks as stored, for the direct baseline.
        std::vector<std::vector<char>> blocks;
    };

    Fixture& Get()
    {
        static Fixture* fixture = nullptr;
        if (fixture)
            return *fixture;
        fixture = new Fixture();
        Fixture& f = *fixture;
        static const char* const kWords[] = {"m_Position ", "m_Name ", "m_Enabled ", "ragdoll ", "ramp ", "boost "};
        uint32_t state = 1;
        while (f.data.size() < kDataSize)
        {
            state = state * 1664525u + 1013904223u;
            if ((state >> 28) < 3)
                f.data.push_back(char(state >> 8));
            else
                f.data += kWords[(state >> 24) % 6];
        }
        f.data.resize(kDataSize);
        ArchiveWriterOptions options;
        options.blockTypes = {2};
        options.blockSize = kBlockSize;
        char folder[] = "/tmp/ludex-archive-bench-XXXXXX";
        f.folder = mkdtemp(folder);
        f.path = f.folder + "/data.ludex3d";
        WriteArchive({{"data", f.data, 0}}, options, f.archive);
        FILE* file = std::fopen(f.path.c_str(), "wb");
        std::fwrite(f.archive.data(), 1, f.archive.size(), file);
        std::fclose(file);
        for (size_t start = 0; start < f.data.size(); start += kBlockSize)
        {
            dynamic_array<uint8_t> compressed(kMemTempAlloc);
            CompressLz4HC(f.data.data() + start, kBlockSize, compressed);
            f.blocks.emplace_back(compressed.begin(), compressed.end());
        }
        return f;
    }

    void BM_ArchiveFileSystemRead(benchmark::State& state)
    {
        Fixture& f = Get();
        ArchiveFileSystem fs(kMemFile, "/bench");
        fs.MountArchive(f.path.c_str());
        const size_t piece = size_t(state.range(0));
        std::vector<char> out(kDataSize);
        for (auto _ : state)
        {
            FileSystemEntry entry("/bench/data");
            fs.InitEntry(entry);
            fs.Open(entry, kReadPermission, 0);
            uint64_t total = 0, read = 0;
            while (total < kDataSize && fs.Read(entry, piece, out.data() + total, &read) && read > 0)
                total += read;
            fs.Close(entry);
            if (total != kDataSize)
                state.SkipWithError("short read");
            benchmark::DoNotOptimize(out.data());
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDataSize));
    }

    void BM_Lz4DirectBlocks(benchmark::State& state)
    {
        Fixture& f = Get();
        std::vector<char> out(kDataSize);
        for (auto _ : state)
        {
            size_t at = 0;
            for (const std::vector<char>& block : f.blocks)
                at += size_t(LZ4_decompress_safe(block.data(), out.data() + at, int(block.size()), int(kBlockSize)));
            if (at != kDataSize)
                state.SkipWithError("short decompression");
            benchmark::DoNotOptimize(out.data());
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDataSize));
    }

    // Breakdown: the direct decode through a block-sized buffer, copied out in pieces of the
    // argument's size, as a reader whose pieces are smaller than a block has to.
    void BM_Lz4BlocksThroughBuffer(benchmark::State& state)
    {
        Fixture& f = Get();
        const size_t piece = size_t(state.range(0));
        std::vector<char> out(kDataSize);
        std::vector<char> block(kBlockSize);
        for (auto _ : state)
        {
            size_t at = 0;
            for (const std::vector<char>& stored : f.blocks)
            {
                const int n = LZ4_decompress_safe(stored.data(), block.data(), int(stored.size()), int(kBlockSize));
                for (int done = 0; done < n;)
                {
                    const int take = std::min(n - done, int(piece));
                    std::memcpy(out.data() + at, block.data() + done, size_t(take));
                    done += take;
                    at += size_t(take);
                }
            }
            if (at != kDataSize)
                state.SkipWithError("short decompression");
            benchmark::DoNotOptimize(out.data());
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDataSize));
    }
}

BENCHMARK(BM_Lz4DirectBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lz4BlocksThroughBuffer)->Arg(48 << 10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveFileSystemRead)->Arg(1 << 20)->Arg(48 << 10)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    SetMainThreadID();
    GetMemoryManager().InitializeMainThread();
    RunAllInitializers();
    CreateVirtualFileSystem();
    RunWarmBenchmarks(&argc, argv,
        {{"BM_ArchiveFileSystemRead/1048576", "BM_Lz4DirectBlocks"},
            {"BM_ArchiveFileSystemRead/49152", "BM_Lz4DirectBlocks"},
            {"BM_Lz4BlocksThroughBuffer/49152", "BM_Lz4DirectBlocks"},
            {"BM_ArchiveFileSystemRead/49152", "BM_Lz4BlocksThroughBuffer/49152"}});
    std::remove(Get().path.c_str());
    rmdir(Get().folder.c_str());
    DestroyVirtualFileSystem();
    return 0;
}
