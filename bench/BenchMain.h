#pragma once

// The common shape of a benchmark program: the warmed-up benchmarks the command line selects, with the
// measured/baseline ratios to print after the table (none: the library's own reporter).

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <utility>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Thread.h"
#include "bench/BenchRatioReporter.h"
#include "bench/BenchWarmUp.h"

using BenchRatios = std::initializer_list<std::pair<const char*, const char*>>;

inline void RunWarmBenchmarks(int* argc, char** argv, BenchRatios ratios = {})
{
    InitializeBenchmarks(argc, argv);
    if (ratios.size() == 0)
        benchmark::RunSpecifiedBenchmarks();
    else
    {
        BenchRatioReporter reporter(ratios);
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    benchmark::Shutdown();
}

// A program that needs nothing but the main thread and its allocator.
inline int RunMainThreadBenchmarks(int argc, char** argv, BenchRatios ratios = {})
{
    SetMainThreadID();
    GetMemoryManager().InitializeMainThread();
    RunWarmBenchmarks(&argc, argv, ratios);
    GetMemoryManager().ThreadCleanup();
    return 0;
}
