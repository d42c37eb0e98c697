#pragma once

// Both sides of a comparison inside one benchmark: slices of the two sides run in turn, the side
// that opens a pair of slices changing from pair to pair (measured, baseline, baseline, measured,
// ...), each slice timed, so both meet the same load, clock speed and neighbour on the core. The
// benchmark's "ratio" counter divides the sides' sums, its label names the sides, and
// BenchRatioReporter prints the median of the repetitions' ratios with their range, e.g.
// "ratio BM_Pile1000 engine / raw Bullet, cpu = 1.047 (median of 5, 1.040-1.052)".

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <string>
#include <type_traits>

enum class BenchClock
{
    ThreadCpu,  // the measuring thread's CPU time, which preemption by other load does not inflate
    Wall,       // for sides that work on other threads too
};

inline double BenchSeconds(BenchClock clock)
{
    if (clock == BenchClock::Wall)
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

struct BenchPairedTimes
{
    double measured = 0.0;
    double baseline = 0.0;
};

// Runs `pairs` pairs of slices. `slice(measured, pair)` runs one slice of the side asked for; one
// that returns a double times itself (seconds), for a side with untimed set-up around its work.
template<class Slice>
void RunPairedSlices(BenchPairedTimes& times, int pairs, Slice&& slice, BenchClock clock = BenchClock::ThreadCpu)
{
    for (int pair = 0; pair < pairs; ++pair)
        for (int turn = 0; turn < 2; ++turn)
        {
            const bool measured = (turn == 0) == (pair % 2 == 0);
            double& sum = measured ? times.measured : times.baseline;
            if constexpr (std::is_same_v<decltype(slice(measured, pair)), double>)
                sum += slice(measured, pair);
            else
            {
                const double start = BenchSeconds(clock);
                slice(measured, pair);
                sum += BenchSeconds(clock) - start;
            }
        }
}

// The counters of a paired benchmark: each side's time per unit of work (`units` of them over the
// run, in `scale` of a second: 1e3 for ms), the ratio, and the label naming the sides and clock.
inline void SetPairedCounters(benchmark::State& state, const BenchPairedTimes& times, const char* measuredCounter,
    const char* baselineCounter, double units, double scale, const char* label)
{
    state.counters[measuredCounter] = units > 0.0 ? scale * times.measured / units : 0.0;
    state.counters[baselineCounter] = units > 0.0 ? scale * times.baseline / units : 0.0;
    state.counters["ratio"] = times.baseline > 0.0 ? times.measured / times.baseline : 0.0;
    state.SetLabel(label);
}

// What a paired benchmark of two sides reports: the counters of each side's time per unit, the units of
// work one slice of either side does, the counters' scale (1e6: µs a unit) and the label naming the sides.
struct BenchPairedSides
{
    const char* measuredCounter;
    const char* baselineCounter;
    double unitsPerSlice;
    double scale;
    const char* label;
};

// A benchmark whose every iteration runs `pairs` pairs of slices, `measured()` and `baseline()` each
// doing one slice of the same work on its side (both return nothing, or both the seconds they timed
// themselves), and which sets the counters of `sides`.
template<class Measured, class Baseline>
void RunPairedBenchmark(benchmark::State& state, int pairs, const BenchPairedSides& sides, Measured&& measured,
    Baseline&& baseline, BenchClock clock = BenchClock::ThreadCpu)
{
    BenchPairedTimes times;
    for (auto _ : state)
        RunPairedSlices(
            times, pairs, [&](bool measuredTurn, int) { return measuredTurn ? measured() : baseline(); }, clock);
    SetPairedCounters(state, times, sides.measuredCounter, sides.baselineCounter,
        double(state.iterations()) * pairs * sides.unitsPerSlice, sides.scale, sides.label);
}
