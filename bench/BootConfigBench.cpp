// Reading a 1 MB boot.config: 80,000 distinct keys, and one key repeated over the whole file,
// against reading the same file and splitting it into lines, in the same run.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/BootConfig.h"

namespace
{
    // Compares the engine's boot.config parser with a bare read-and-split of the same text, once
    // per kind of file. The files are temporary ones, written when first asked for and remembered
    // by path, so both benchmarks with the same argument read the same bytes. An empty path stands
    // for a file that could not be made. The files have to outlive the benchmark run, which is why
    // main removes them after it.
    const size_t kFileSize = 1 << 20;

    // A file of about 1 MB: "key<i> = <value>" lines, distinct keys or one key throughout.
    const std::string& ConfigFile(bool distinctKeys)
    {
        static std::string paths[2];
        // A reference into the static array, so the path set at the end is found by the next call;
        // while it stays empty, each call tries again.
        std::string& path = paths[distinctKeys ? 1 : 0];
        if (!path.empty())
            return path;
        std::string text;
        for (int i = 0; text.size() < kFileSize; ++i)
        {
            std::string line = (distinctKeys ? "key" + std::to_string(i) : std::string("key")) + " = value" +
                std::to_string(i);
            // The shortest text, "key = value0", already has 12 characters, so this cuts and never
            // pads: "key79999 = value79999" becomes "key79999 = v", with its key whole.
            line.resize(12, ' ');  // about 80,000 lines of 13 bytes make 1 MB
            text += line + "\n";
        }
        // 80,660 lines make 1,048,580 bytes; cutting 4 leaves a last line of 9 characters without
        // a newline.
        text.resize(kFileSize);
        char pattern[] = "/tmp/ludex-bootconfig-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0)
            return path;
        const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
        close(fd);
        if (written)
            path = pattern;
        return path;
    }

    void BM_ReadAndSplitLines(benchmark::State& state)
    {
        const std::string& path = ConfigFile(state.range(0) != 0);
        std::vector<char> buffer(kFileSize + 1);
        std::vector<const char*> lines;
        // Room for 131,072 pointers, more than the 80,660 lines, so the vector does not grow while
        // timed.
        lines.reserve(kFileSize / 8);
        for (auto _ : state)
        {
            FILE* file = std::fopen(path.c_str(), "rb");
            if (!file)
            {
                state.SkipWithError("no file");
                break;
            }
            const size_t read = std::fread(buffer.data(), 1, kFileSize, file);
            std::fclose(file);
            lines.clear();
            for (const char* p = buffer.data(); p < buffer.data() + read;)
            {
                lines.push_back(p);
                const void* end = std::memchr(p, '\n', size_t(buffer.data() + read - p));
                // The unfinished last line has no newline to find; moving to the end of the data
                // stops the loop.
                p = end ? static_cast<const char*>(end) + 1 : buffer.data() + read;
            }
            benchmark::DoNotOptimize(lines.data());
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
    }

    void BM_BootConfigInitFromFile(benchmark::State& state)
    {
        const std::string& path = ConfigFile(state.range(0) != 0);
        // One object is filled again in each iteration, so whatever it does with its earlier
        // contents is part of the time.
        BootConfigData config;
        for (auto _ : state)
        {
            if (!config.InitFromFile(nullptr, 0, path.c_str()))
            {
                state.SkipWithError("not read");
                break;
            }
            benchmark::DoNotOptimize(config.HasKey("key79999"));
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
    }
}

// Argument 1: 80,000 distinct keys; 0: one key with 80,000 values.
BENCHMARK(BM_ReadAndSplitLines)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BootConfigInitFromFile)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    SetMainThreadID();
    GetMemoryManager().InitializeMainThread();
    RunWarmBenchmarks(&argc, argv);
    // A file that a benchmark filter left unused is written by ConfigFile here and then removed at
    // once.
    for (bool distinct : {false, true})
        if (!ConfigFile(distinct).empty())
            unlink(ConfigFile(distinct).c_str());
    GetMemoryManager().ThreadCleanup();
    return 0;
}
