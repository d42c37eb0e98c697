// Sequential reading of a 64 MiB page-cached file: through the block-cached reader (1 MiB blocks,
// read-ahead on the read thread) against plain read() of the same file, in the same run.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/Serialize/SerializationCaching/CachedReader.h"
#include "Runtime/Serialize/SerializationCaching/FileCacherRead.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

namespace
{
    // Reads one 64 MiB file from start to end in each iteration, by system calls or through the
    // engine's cached reader, with the same two chunk sizes. The path is shared state: main has
    // the file written before the benchmarks run and unlinks it afterwards. Both sides check that
    // the whole file went by, so a short read is reported as an error instead of a fast result.
    const size_t kFileSize = 64u << 20;
    const size_t kBlockSize = 1u << 20;
    std::string s_Path;

    void BM_PlainRead(benchmark::State& state)
    {
        const size_t chunk = static_cast<size_t>(state.range(0));
        std::vector<uint8_t> buffer(chunk);
        for (auto _ : state)
        {
            // Opening and closing are inside the timed part. If the open fails, read returns -1,
            // the total stays 0 and the check below reports it.
            int fd = open(s_Path.c_str(), O_RDONLY);
            size_t total = 0;
            ssize_t got;
            while ((got = read(fd, buffer.data(), chunk)) > 0)
                total += static_cast<size_t>(got);
            close(fd);
            benchmark::DoNotOptimize(buffer.data());
            if (total != kFileSize)
                state.SkipWithError("short read");
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
    }

    void BM_CachedReaderBytes(benchmark::State& state)
    {
        const size_t chunk = static_cast<size_t>(state.range(0));
        std::vector<uint8_t> buffer(chunk);
        // The cacher lives as long as its file is open; every iteration reads the whole file again.
        FileCacherRead cacher(kMemFile, s_Path.c_str(), kBlockSize, true);
        for (auto _ : state)
        {
            // A new reader in each iteration starts again at offset 0, while the cacher and the
            // blocks it holds carry over.
            CachedReader reader;
            reader.InitRead(cacher, 0, kFileSize);
            // The chunk must divide the file size, or the last call would ask for bytes past the
            // end: 64 KiB gives 1024 calls, 1 MiB gives 64.
            for (size_t position = 0; position < kFileSize; position += chunk)
                reader.ReadBytes(buffer.data(), chunk);
            benchmark::DoNotOptimize(buffer.data());
            if (reader.End() != kFileSize || reader.IsOutOfBounds())
                state.SkipWithError("cached read failed");
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
    }

    // Sets s_Path and writes the file in 64 blocks; on false, main leaves before it creates the
    // file system and the read manager.
    bool WriteTestFile()
    {
        const char* root = std::getenv("LUDEX_TEST_TMP");
        std::string folder = (root && *root) ? root : "/tmp";
        // The process id keeps two runs at the same time from sharing a file.
        s_Path = folder + "/ludex-cached-read-bench-" + std::to_string(getpid()) + ".bin";
        int fd = open(s_Path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        if (fd < 0)
            return false;
        std::vector<uint8_t> block(kBlockSize);
        for (size_t b = 0; b < kFileSize / kBlockSize; ++b)
        {
            for (size_t i = 0; i < kBlockSize; ++i)
                block[i] = static_cast<uint8_t>(i * 31 + b);
            if (write(fd, block.data(), kBlockSize) != static_cast<ssize_t>(kBlockSize))
                return false;
        }
        close(fd);
        // Read it once so that every run finds it in the page cache.
        fd = open(s_Path.c_str(), O_RDONLY);
        while (read(fd, block.data(), kBlockSize) > 0)
        {
        }
        close(fd);
        return true;
    }
}

BENCHMARK(BM_PlainRead)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CachedReaderBytes)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    SetMainThreadID();
    GetMemoryManager().InitializeMainThread();
    if (!WriteTestFile())
        return 1;
    // Both have to exist before a benchmark opens its cacher; they are taken down in the reverse
    // order once the run is over.
    CreateVirtualFileSystem();
    CreateAsyncReadManager();
    RunWarmBenchmarks(&argc, argv);
    DestroyAsyncReadManager();
    DestroyVirtualFileSystem();
    unlink(s_Path.c_str());
    GetMemoryManager().ThreadCleanup();
    return 0;
}
