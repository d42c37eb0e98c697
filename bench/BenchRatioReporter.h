#pragma once

// Console reporter that prints, after the usual table, each measured/baseline ratio of the fastest
// repetitions (the least disturbed by other load on the machine), in real time and in the measuring
// thread's CPU time (which a busy machine's preemption does not inflate).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

class BenchRatioReporter : public benchmark::ConsoleReporter
{
public:
    // Pairs of {measured, baseline} benchmark names ("Name" or "Name/arguments").
    BenchRatioReporter(std::initializer_list<std::pair<const char*, const char*>> ratios) : m_Ratios(ratios) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.run_type != Run::RT_Iteration)
                continue;
            const double time = run.GetAdjustedRealTime();
            const double cpu = run.GetAdjustedCPUTime();
            // Known by its function name (fastest of all its arguments) and by name/arguments.
            for (const std::string& name :
                {run.run_name.function_name, run.run_name.function_name + "/" + run.run_name.args})
            {
                auto it = m_Times.find(name);
                if (it == m_Times.end() || time < it->second)
                    m_Times[name] = time;
                auto c = m_CpuTimes.find(name);
                if (c == m_CpuTimes.end() || cpu < c->second)
                    m_CpuTimes[name] = cpu;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& [measured, baseline] : m_Ratios)
        {
            auto m = m_Times.find(measured), b = m_Times.find(baseline);
            if (m == m_Times.end() || b == m_Times.end() || b->second <= 0)
                continue;
            const double mc = m_CpuTimes[measured], bc = m_CpuTimes[baseline];
            if (bc > 0)
                std::printf("ratio %s / %s = %.2f (cpu %.2f)\n", measured, baseline, m->second / b->second, mc / bc);
            else
                std::printf("ratio %s / %s = %.2f\n", measured, baseline, m->second / b->second);
        }
    }

private:
    std::vector<std::pair<const char*, const char*>> m_Ratios;
    std::map<std::string, double> m_Times;
    std::map<std::string, double> m_CpuTimes;
};
