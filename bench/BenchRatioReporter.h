#pragma once

// Console reporter that prints, after the usual table, one line for each comparison a program makes:
// - a pair of benchmarks {measured, baseline}: the median of the measured side's repetitions over the
//   median of the baseline's, in real time and in the measuring thread's CPU time, with the range of
//   the CPU ratios of the repetitions taken in turn (the first of one side with the first of the
//   other, ...). RunWarmBenchmarks runs the repetitions of a comparing program interleaved in random
//   order, so both sides sample the machine's load over the whole run;
// - a benchmark that times both of its sides itself and sets a "ratio" counter (BenchPairedSlices.h):
//   the median of its repetitions' ratios and their range, named by the benchmark's label.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

struct BenchRatio
{
    const char* measured;
    const char* baseline;
};

using BenchRatios = std::initializer_list<BenchRatio>;

// The median of the values (0 when there are none).
inline double BenchMedian(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

class BenchRatioReporter : public benchmark::ConsoleReporter
{
public:
    // Pairs of {measured, baseline} benchmark names ("Name" or "Name/arguments").
    explicit BenchRatioReporter(BenchRatios ratios = {}, bool color = false)
        : ConsoleReporter(color ? OO_ColorTabular : OO_Tabular), m_Ratios(ratios)
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const std::string name = run.run_name.args.empty()
                ? run.run_name.function_name
                : run.run_name.function_name + "/" + run.run_name.args;
            Samples& samples = m_Samples[name];
            samples.real.push_back(run.GetAdjustedRealTime());
            samples.cpu.push_back(run.GetAdjustedCPUTime());
            auto ratio = run.counters.find("ratio");
            if (ratio == run.counters.end())
                continue;
            if (samples.paired.empty())
                m_PairedOrder.push_back(name);
            samples.paired.push_back(ratio->second.value);
            samples.label = run.report_label;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const BenchRatio& ratio : m_Ratios)
            PrintPair(ratio);
        for (const std::string& name : m_PairedOrder)
        {
            const std::vector<double>& ratios = m_Samples[name].paired;
            const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
            std::printf("ratio %s %s = %.3f (median of %zu, %.3f-%.3f)\n", name.c_str(), m_Samples[name].label.c_str(),
                BenchMedian(ratios), ratios.size(), *low, *high);
        }
        std::fflush(stdout);
    }

private:
    struct Samples
    {
        std::vector<double> real, cpu, paired;
        std::string label;
    };

    void PrintPair(const BenchRatio& ratio)
    {
        auto m = m_Samples.find(ratio.measured), b = m_Samples.find(ratio.baseline);
        if (m == m_Samples.end() || b == m_Samples.end())
            return;
        const double real = BenchMedian(m->second.real) / BenchMedian(b->second.real);
        const double baseCpu = BenchMedian(b->second.cpu);
        if (!(baseCpu > 0.0))
        {
            std::printf("ratio %s / %s = %.2f\n", ratio.measured, ratio.baseline, real);
            return;
        }
        const double cpu = BenchMedian(m->second.cpu) / baseCpu;
        const size_t n = std::min(m->second.cpu.size(), b->second.cpu.size());
        if (n < 2)
        {
            std::printf("ratio %s / %s = %.2f (cpu %.2f)\n", ratio.measured, ratio.baseline, real, cpu);
            return;
        }
        double low = 0.0, high = 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            const double r = b->second.cpu[i] > 0.0 ? m->second.cpu[i] / b->second.cpu[i] : 0.0;
            low = i == 0 ? r : std::min(low, r);
            high = i == 0 ? r : std::max(high, r);
        }
        std::printf("ratio %s / %s = %.2f (cpu %.2f, medians of %zu, cpu %.2f-%.2f)\n", ratio.measured, ratio.baseline,
            real, cpu, n, low, high);
    }

    std::vector<BenchRatio> m_Ratios;
    std::map<std::string, Samples> m_Samples;
    std::vector<std::string> m_PairedOrder;
};
