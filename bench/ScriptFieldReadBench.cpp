// Streamed read of the script fields of 10,000 managed objects of a class with 12 mixed fields,
// against the same fields read into native objects by a hand-written transfer: both sides in one
// benchmark, in alternating slices of 40,000 reads timed with the thread's CPU clock.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"
#include "bench/BenchPairedSlices.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestDeclarations.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestSupport.h"
#include "bench/BenchObjectModel.h"

namespace
{
    constexpr int kObjects = 10000;
    // Four passes over 10,000 objects make the 40,000 reads of one slice.
    constexpr int kPassesPerSlice = 4;
    constexpr int kPairs = 4;

    // The native twin of ScriptFieldTests::Mixed12, read field by field.
    struct NativeMixed12
    {
        int32_t a;
        float b;
        bool c;
        int64_t d;
        float e[3];
        int16_t f;
        double g;
        float h[4];
        uint32_t i;
        uint8_t j;
        float k[4];
        int32_t l;

        // The reads must follow the order in which the script fields are written, with an Align
        // after the bool, the 16-bit and the 8-bit field. After a, b and c the reader stands at
        // byte 9; without the Align, d would be read from the padding and every later field would
        // be shifted too.
        void Transfer(StreamedReadTransfer& t)
        {
            CachedReader& r = t.GetCachedReader();
            r.Read(a);
            r.Read(b);
            r.Read(c);
            t.Align();
            r.Read(d);
            r.Read(e);
            r.Read(f);
            t.Align();
            r.Read(g);
            r.Read(h);
            r.Read(i);
            r.Read(j);
            t.Align();
            r.Read(k);
            r.Read(l);
        }
    };

    // Writes one Mixed12 on the first call and keeps its bytes. Both sides read this single stream
    // again for each object, so they differ in how they read and not in what they read.
    std::vector<uint8_t>& StreamOfOne()
    {
        static std::vector<uint8_t> bytes;
        if (bytes.empty())
        {
            ScriptingClassPtr klass = ScriptFieldTests::TestClass("Mixed12");
            ScriptFieldTests::Mixed12* m = reinterpret_cast<ScriptFieldTests::Mixed12*>(ScriptingApi::NewObject(klass));
            m->a = 1;
            m->b = 2;
            m->d = 3;
            // l is the last field in read order. Finding 12 there after a read shows that the
            // fields before it used up the right number of bytes.
            m->l = 12;
            bytes = ScriptFieldTests::WriteScriptFields(reinterpret_cast<ScriptingObjectPtr>(m), klass);
        }
        return bytes;
    }

    // Every object read once, into its native twin.
    void ReadNatives(const std::vector<uint8_t>& one, std::vector<NativeMixed12>& objects)
    {
        for (NativeMixed12& o : objects)
        {
            // A new transfer is set up for each object, just as on the script side, so the setup
            // cost falls on both sides alike.
            StreamedReadTransfer t;
            t.GetCachedReader().InitRead(one.data(), 0, one.size());
            o.Transfer(t);
            t.GetCachedReader().End();
            // Marks the result as used, so that the compiler can't drop the reads.
            benchmark::DoNotOptimize(o.l);
        }
    }

    // Both sides in alternating slices, each slice reading every object kPassesPerSlice times.
    void Read_ScriptFields(benchmark::State& state)
    {
        const std::vector<uint8_t>& one = StreamOfOne();
        std::vector<NativeMixed12> natives(kObjects);
        ScriptingClassPtr klass = ScriptFieldTests::TestClass("Mixed12");
        // Kept reachable through a managed array while the benchmark runs.
        ostrel::Ref<ostrel::Array<ostrel::Ref<ScriptFieldTests::Mixed12>>> keep =
            ostrel::Array<ostrel::Ref<ScriptFieldTests::Mixed12>>::New(kObjects);
        // The objects are allocated before the slices run; the timed code only fills objects that
        // already exist.
        for (int i = 0; i < kObjects; ++i)
            (*keep)[i] = reinterpret_cast<ScriptFieldTests::Mixed12*>(ScriptingApi::NewObject(klass));
        // One pointer for the whole benchmark: its address goes into each transfer call, so what a
        // call stores there is at hand for the next one. Setting it back to null per object would
        // lose that.
        ClassCommandSets* sets = nullptr;
        // The same pass and object loops as on the native side, with TransferScriptFields in place
        // of the hand-written Transfer.
        auto scriptFields = [&] {
            for (int pass = 0; pass < kPassesPerSlice; ++pass)
                for (int i = 0; i < kObjects; ++i)
                {
                    StreamedReadTransfer t;
                    t.GetCachedReader().InitRead(one.data(), 0, one.size());
                    TransferScriptFields(t, reinterpret_cast<ScriptingObjectPtr>((*keep)[i].Get()), klass, &sets);
                    t.GetCachedReader().End();
                }
        };
        // The operation count given here, 4 * 10,000, must match what each of the two lambdas does
        // per call; a change to either loop has to be made here as well.
        RunPairedBenchmark(state, kPairs,
            {"fields_ns", "native_ns", kPassesPerSlice * kObjects, 1e9, "script fields / native transfer, cpu"},
            scriptFields, [&] {
                for (int pass = 0; pass < kPassesPerSlice; ++pass)
                    ReadNatives(one, natives);
            });
        // Checks the last field of the last object on both sides. The natives start zeroed, so a
        // 12 there can only have come from the stream.
        if ((*keep)[kObjects - 1]->l != 12 || natives[kObjects - 1].l != 12)
            state.SkipWithError("a side read the wrong fields");
    }
}

BENCHMARK(Read_ScriptFields);

int main(int argc, char** argv)
{
    StartObjectModelForBenchmarks();
    InitializeManagerContext();
    const char* arguments[] = {""};
    // A runtime that does not start ends the program with 1 before any benchmark has run.
    if (!ScriptingRuntime::Start("Data/Managed", "Data/Managed", 1, arguments))
        return 1;
    ScriptFieldTests::NewScriptFieldMonoManager();
    // The pair list is empty because the one benchmark already compares its two sides itself.
    RunWarmBenchmarks(&argc, argv, {}, kBenchPairedRepetitions);
    return 0;
}
