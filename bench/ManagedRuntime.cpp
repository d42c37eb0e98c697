// Managed runtime costs against native baselines measured in the same run:
//   - an instance method with two arguments invoked through ScriptingApi::InvokeMethod vs a
//     direct C++ call of the same function;
//   - one million small managed objects allocated vs one million malloc/free blocks.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "Managed/Corlib/Corlib.h"
#include "Runtime/ScriptingBackend/Ostrel/ScriptingHandles_Ostrel.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/ScriptingBackend/ScriptingArguments.h"

namespace BenchManaged
{
    struct Adder : System::Object
    {
        int32_t bias;
        __attribute__((noinline)) int32_t Add(int32_t a, int32_t b) { return a + b + bias; }
    };

    // A small managed object: header plus 16 bytes.
    struct Small : System::Object
    {
        int32_t a;
        int32_t b;
        ostrel::Ref<Small> next;
    };
}

OSTREL_CLASS(BenchManaged::Adder, "Bench.dll", "Bench", "Adder", System::Object, ostrel::TA_Public)
    OSTREL_FIELD(bias, ostrel::FA_Public)
    OSTREL_METHOD(Add, ostrel::MA_Public)
OSTREL_END_CLASS()

OSTREL_CLASS(BenchManaged::Small, "Bench.dll", "Bench", "Small", System::Object, ostrel::TA_Public)
    OSTREL_FIELD(a, ostrel::FA_Public)
    OSTREL_FIELD(b, ostrel::FA_Public)
    OSTREL_FIELD(next, ostrel::FA_Public)
OSTREL_END_CLASS()

using namespace BenchManaged;

namespace
{
    constexpr int kObjects = 1000000;

    ScriptingClassPtr FindBenchClass(const char* name)
    {
        return ScriptingApi::FindClassInImage(FromOstrel(ostrel_api_assembly_image(ostrel_api_find_assembly("Bench.dll"))), "Bench", name);
    }

    void Invoke_DirectCall(benchmark::State& state)
    {
        Adder* adder = static_cast<Adder*>(ToOstrel(ScriptingApi::NewObject(FindBenchClass("Adder"))));
        int32_t a = 1, b = 2;
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(adder);
            int32_t r = adder->Add(a, b);
            benchmark::DoNotOptimize(r);
        }
    }

    void Invoke_ScriptingApi(benchmark::State& state)
    {
        ScriptingClassPtr klass = FindBenchClass("Adder");
        ScriptingObjectPtr adder = ScriptingApi::NewObject(klass);
        ScriptingMethodPtr add = ScriptingApi::ClassFindMethod(klass, "Add", 2);
        ScriptingExceptionPtr exception = nullptr;
        for (auto _ : state)
        {
            ScriptingArguments args;
            args.AddInt(1);
            args.AddInt(2);
            ScriptingObjectPtr r = ScriptingApi::InvokeMethod(add, adder, args, &exception);
            benchmark::DoNotOptimize(r);
        }
    }

    void Alloc_Malloc(benchmark::State& state)
    {
        std::vector<void*> blocks(kObjects);
        for (auto _ : state)
        {
            for (int i = 0; i < kObjects; ++i)
            {
                blocks[i] = std::malloc(sizeof(Small));
                benchmark::DoNotOptimize(blocks[i]);
            }
            for (int i = 0; i < kObjects; ++i)
                std::free(blocks[i]);
        }
        state.SetItemsProcessed(state.iterations() * kObjects);
    }

    void Alloc_Managed(benchmark::State& state)
    {
        ScriptingClassPtr klass = FindBenchClass("Small");
        for (auto _ : state)
        {
            for (int i = 0; i < kObjects; ++i)
            {
                ScriptingObjectPtr object = ScriptingApi::NewObject(klass);
                benchmark::DoNotOptimize(object);
            }
        }
        state.SetItemsProcessed(state.iterations() * kObjects);
    }

    // Prints each benchmark as usual and, at the end, the managed/baseline ratios.
    class RatioReporter : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns(const std::vector<Run>& runs) override
        {
            // The fastest repetition is the least disturbed by other load on the machine.
            for (const Run& run : runs)
            {
                if (run.run_type != Run::RT_Iteration)
                    continue;
                double time = run.GetAdjustedRealTime();
                auto it = m_Times.find(run.run_name.function_name);
                if (it == m_Times.end() || time < it->second)
                    m_Times[run.run_name.function_name] = time;
            }
            ConsoleReporter::ReportRuns(runs);
        }
        void Finalize() override
        {
            ConsoleReporter::Finalize();
            Ratio("Invoke_ScriptingApi", "Invoke_DirectCall");
            Ratio("Alloc_Managed", "Alloc_Malloc");
        }

    private:
        void Ratio(const std::string& measured, const std::string& baseline)
        {
            auto m = m_Times.find(measured), b = m_Times.find(baseline);
            if (m != m_Times.end() && b != m_Times.end() && b->second > 0)
                std::printf("ratio %s / %s = %.2f\n", measured.c_str(), baseline.c_str(), m->second / b->second);
        }
        std::map<std::string, double> m_Times;
    };
}

BENCHMARK(Invoke_DirectCall)->Repetitions(5);
BENCHMARK(Invoke_ScriptingApi)->Repetitions(5);
BENCHMARK(Alloc_Malloc)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(Alloc_Managed)->Unit(benchmark::kMillisecond)->Repetitions(5);

int main(int argc, char** argv)
{
    ostrel_api_init("OSTREL Root Domain");
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
