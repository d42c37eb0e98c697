#pragma once

// benchmark::Initialize with a warm-up: unless the command line names its own
// --benchmark_min_warmup_time, every benchmark (the baselines too) runs untimed iterations for
// 0.2 s before it is measured, so caches, lazily compiled state and first-touch
// page faults are paid outside the figures on both sides of a ratio.
//
// A program that compares (repetitions above 0) runs that many repetitions of every benchmark,
// interleaved in random order, unless the command line names its own --benchmark_repetitions or
// --benchmark_enable_random_interleaving: each side's median then comes from the whole run's load.
// One whose benchmarks take a shared state through stages in turn keeps them in their order.

#include <benchmark/benchmark.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <unistd.h>
#include <vector>

constexpr const char* kBenchWarmUpFlag = "--benchmark_min_warmup_time=0.2";

// Repetitions of a program that prints ratios between benchmarks, and of one whose benchmarks pair
// both sides in alternating slices themselves.
constexpr int kBenchRatioRepetitions = 9;
constexpr int kBenchPairedRepetitions = 5;

// Whether the tables go out in colour: on a terminal, unless the command line said
// --benchmark_color=false (the library's own reporter's rule, for the reporters programs make).
inline bool& BenchColorOutput()
{
    static bool color = isatty(STDOUT_FILENO) != 0;
    return color;
}

enum class BenchOrder
{
    Interleaved,
    Registered,
};

inline void InitializeBenchmarks(int* argc, char** argv, int repetitions = 0,
    BenchOrder order = BenchOrder::Interleaved)
{
    static std::vector<char*> args;
    static std::string repetitionsFlag;
    static char interleaveFlag[] = "--benchmark_enable_random_interleaving=true";
    args.assign(argv, argv + *argc);
    auto given = [&](const char* flag) {
        for (int i = 1; i < *argc; ++i)
            if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0)
                return true;
        return false;
    };
    for (int i = 1; i < *argc; ++i)
        for (const char* off : {"--benchmark_color=false", "--benchmark_color=no"})
            BenchColorOutput() = BenchColorOutput() && std::strcmp(argv[i], off) != 0;
    std::vector<char*> defaults;
    if (!given("--benchmark_min_warmup_time"))
        defaults.push_back(const_cast<char*>(kBenchWarmUpFlag));
    if (repetitions > 0 && !given("--benchmark_repetitions"))
    {
        repetitionsFlag = "--benchmark_repetitions=" + std::to_string(repetitions);
        defaults.push_back(repetitionsFlag.data());
    }
    if (repetitions > 0 && order == BenchOrder::Interleaved && !given("--benchmark_enable_random_interleaving"))
        defaults.push_back(interleaveFlag);
    args.insert(args.begin() + (args.empty() ? 0 : 1), defaults.begin(), defaults.end());
    args.push_back(nullptr);
    int count = int(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    // Leave the caller's argv as the library left the copy: its own flags removed.
    for (int i = 0; i < count; ++i)
        argv[i] = args[size_t(i)];
    argv[count] = nullptr;
    *argc = count;
}
