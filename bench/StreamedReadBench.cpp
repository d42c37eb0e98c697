// Reading 100,000 small objects from one byte buffer with the streamed reader, against a memcpy
// of the same bytes: both sides in one benchmark, in alternating slices of four reads of the whole
// buffer each, timed with the thread's CPU clock.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"
#include "bench/BenchPairedSlices.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Threads/Thread.h"

namespace
{
    // The field order in Transfer is the stream layout; y and z keep their zero defaults in the
    // written data.
    struct SmallObject
    {
        LUDEX_DECLARE_SERIALIZE(SmallObject)
        int32_t id = 0;
        float x = 0, y = 0, z = 0;
        bool enabled = false;
        int64_t value = 0;

        // One template serves both the writer and the reader, so a field added or moved here
        // changes both sides together and they stay in step.
        template<class T>
        void Transfer(T& t)
        {
            t.Transfer(id, "id");
            t.Transfer(x, "x");
            t.Transfer(y, "y");
            t.Transfer(z, "z");
            t.Transfer(enabled, "enabled");
            // Pads after the one-byte bool so that value starts on an aligned offset. The writer
            // and the reader both run this call, so the padding is skipped exactly where it was
            // written.
            t.Align();
            t.Transfer(value, "value");
        }
    };

    const int kObjects = 100000;
    constexpr int kReadsPerSlice = 4;
    constexpr int kPairs = 4;

    // Built on the first call and shared afterwards. As a local static it is created after main
    // has initialised the memory manager, which a global array with the kMemTest label would
    // precede.
    dynamic_array<uint8_t>& Stream()
    {
        static dynamic_array<uint8_t> bytes = [] {
            dynamic_array<uint8_t> b(kMemTest);
            MemoryCacheWriter sink(b);
            StreamedWriteTransfer writer;
            writer.GetCachedWriter().InitWrite(sink);
            for (int i = 0; i < kObjects; ++i)
            {
                SmallObject o;
                o.id = i;
                o.x = float(i);
                o.enabled = (i & 1) != 0;
                o.value = int64_t(i) * 3;
                writer.Transfer(o, "data");
            }
            // Ends the cached write before the array is handed out, because its size is later used
            // as the read length.
            writer.GetCachedWriter().CompleteWriting();
            return b;
        }();
        return bytes;
    }

    // Both sides in alternating slices of kReadsPerSlice reads of the whole stream each.
    void BM_StreamedRead100kObjects(benchmark::State& state)
    {
        const dynamic_array<uint8_t>& bytes = Stream();
        std::vector<SmallObject> objects(kObjects);
        std::vector<uint8_t> destination(bytes.size());
        // Each pass starts a new reader at offset 0 and overwrites the same objects, so no
        // allocation for the object array falls inside a slice.
        auto streamed = [&] {
            for (int i = 0; i < kReadsPerSlice; ++i)
            {
                MemoryCacheReader source(bytes);
                StreamedReadTransfer reader;
                reader.GetCachedReader().InitRead(source, 0, bytes.size());
                for (SmallObject& o : objects)
                    reader.Transfer(o, "data");
                benchmark::DoNotOptimize(objects.data());
                benchmark::ClobberMemory();
            }
        };
        auto copy = [&] {
            for (int i = 0; i < kReadsPerSlice; ++i)
            {
                std::memcpy(destination.data(), bytes.data(), bytes.size());
                benchmark::DoNotOptimize(destination.data());
                benchmark::ClobberMemory();
            }
        };
        RunPairedBenchmark(state, kPairs,
            {"streamed_us", "memcpy_us", kReadsPerSlice, 1e6, "streamed read / memcpy, cpu"}, streamed, copy);
        const SmallObject& last = objects[kObjects - 1];
        // Fields are read in sequence, so a slip in an earlier object would normally show in the
        // last one: its id must be 99999 and its value 299997. The memcmp checks the copy side.
        if (last.id != kObjects - 1 || last.value != int64_t(kObjects - 1) * 3 ||
            std::memcmp(destination.data(), bytes.data(), bytes.size()) != 0)
            state.SkipWithError("a side read the wrong bytes");
    }
}

BENCHMARK(BM_StreamedRead100kObjects)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    SetMainThreadID();
    GetMemoryManager().InitializeMainThread();
    // The name-pair list is empty because the two sides already run inside one benchmark.
    RunWarmBenchmarks(&argc, argv, {}, kBenchPairedRepetitions);
    return 0;
}
