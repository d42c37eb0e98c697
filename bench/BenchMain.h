#pragma once

// The common shape of a benchmark program: the warmed-up benchmarks the command line selects, with the
// measured/baseline ratios to print after the table. A program with ratios runs its benchmarks'
// repetitions interleaved (BenchWarmUp.h); so does one given `repetitions` (a program whose
// benchmarks pair their sides themselves, kBenchPairedRepetitions).

#include <benchmark/benchmark.h>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Thread.h"
#include "bench/BenchRatioReporter.h"
#include "bench/BenchWarmUp.h"

inline void RunWarmBenchmarks(int* argc, char** argv, BenchRatios ratios = {}, int repetitions = 0,
    BenchOrder order = BenchOrder::Interleaved)
{
    InitializeBenchmarks(argc, argv,
        repetitions > 0 ? repetitions
            : ratios.size() > 0
            ? kBenchRatioRepetitions
            : 0,
        order);
    if (ratios.size() == 0 && repetitions == 0)
        benchmark::RunSpecifiedBenchmarks();
    else
    {
        BenchRatioReporter reporter(ratios, BenchColorOutput());
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    benchmark::Shutdown();
}

// A program that needs nothing but the main thread and its allocator.
inline int RunMainThreadBenchmarks(int argc, char** argv, BenchRatios ratios = {}, int repetitions = 0)
{
    SetMainThreadID();
    GetMemoryManager().InitializeMainThread();
    RunWarmBenchmarks(&argc, argv, ratios, repetitions);
    GetMemoryManager().ThreadCleanup();
    return 0;
}
