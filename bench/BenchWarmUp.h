#pragma once

// benchmark::Initialize with a warm-up: unless the command line names its own
// --benchmark_min_warmup_time, every benchmark (the baselines too) runs untimed iterations for
// 0.2 s before it is measured, so caches, lazily compiled state and first-touch
// page faults are paid outside the figures on both sides of a ratio.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

constexpr const char* kBenchWarmUpFlag = "--benchmark_min_warmup_time=0.2";

inline void InitializeBenchmarks(int* argc, char** argv)
{
    static std::vector<char*> args;
    args.assign(argv, argv + *argc);
    bool given = false;
    for (int i = 1; i < *argc; ++i)
        given = given || std::strncmp(argv[i], "--benchmark_min_warmup_time", 27) == 0;
    if (!given)
        args.insert(args.begin() + (args.empty() ? 0 : 1), const_cast<char*>(kBenchWarmUpFlag));
    args.push_back(nullptr);
    int count = int(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    // Leave the caller's argv as the library left the copy: its own flags removed.
    for (int i = 0; i < count; ++i)
        argv[i] = args[size_t(i)];
    argv[count] = nullptr;
    *argc = count;
}
