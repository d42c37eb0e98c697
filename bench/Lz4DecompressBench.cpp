// LZ4 block decompression through the engine's decompressor against calling LZ4 directly, in the
// same run, for archive-sized blocks.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include <lz4.h>
#include <random>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Compression/CompressionTypes.h"
#include "Tools/Compression/CompressionWriter.h"

namespace
{
    // The original bytes and their LZ4 form. Both benchmarks take the output size from raw and the
    // input from packed.
    struct Block
    {
        std::vector<uint8_t> raw;
        std::vector<uint8_t> packed;
    };

    // Keeps two cached blocks: slot 0 for 128 KiB and slot 1 for any other size. Asking for a
    // different size in slot 1 rebuilds it, which changes the block behind references returned
    // earlier.
    const Block& GetBlock(size_t size)
    {
        static Block blocks[2];
        Block& block = blocks[size == (128u << 10) ? 0 : 1];
        if (block.raw.size() != size)
        {
            // Seeded anew for each build, so a given size yields the same bytes every time.
            std::mt19937 random(7);
            block.raw.resize(size);
            for (size_t i = 0; i < size; ++i)
            {
                // Serialized-object-like bytes: small integers, repeated names, some noise.
                const uint32_t r = random();
                // The low three bits of r choose the kind of byte: 0 gives noise (1 in 8), 1 to 3
                // a letter from the 28-character text, 4 to 7 the value i % 7. With r & 7 = 2, i =
                // 30 and a shift of 1, index 31 % 28 = 3 picks 'o'.
                block.raw[i] = (r & 7) == 0 ? static_cast<uint8_t>(r >> 8)
                    : (r & 7) < 4
                    ? static_cast<uint8_t>("m_Position m_Name m_Enabled "[(i + (r >> 16) % 3) % 28])
                    : static_cast<uint8_t>(i % 7);
            }
            dynamic_array<uint8_t> packed(kMemTempAlloc);
            CompressLz4HC(block.raw.data(), size, packed);
            // The temporary array ends with this scope; the copy is what stays in the static
            // block.
            block.packed.assign(packed.begin(), packed.end());
        }
        return block;
    }

    void BM_Lz4Direct(benchmark::State& state)
    {
        const Block& block = GetBlock(static_cast<size_t>(state.range(0)));
        std::vector<uint8_t> out(block.raw.size());
        for (auto _ : state)
        {
            // LZ4 returns the number of bytes written, or a negative value for malformed input or
            // too small an output buffer.
            int produced = LZ4_decompress_safe(reinterpret_cast<const char*>(block.packed.data()),
                reinterpret_cast<char*>(out.data()), static_cast<int>(block.packed.size()),
                static_cast<int>(out.size()));
            benchmark::DoNotOptimize(produced);
        }
        // Throughput counts decompressed bytes, in both benchmarks.
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block.raw.size()));
    }

    void BM_Lz4Engine(benchmark::State& state)
    {
        const Block& block = GetBlock(static_cast<size_t>(state.range(0)));
        std::vector<uint8_t> out(block.raw.size());
        // Created once before the loop, so the timing covers Decompress and not the set-up; it is
        // destroyed with the same memory label.
        IDecompressor* decompressor = CreateDecompressor(kCompressionLz4, kMemFile);
        for (auto _ : state)
        {
            // Both lengths are passed by pointer and the call can change them, so they are set
            // again in each iteration.
            size_t sourceLength = block.packed.size();
            size_t destinationLength = out.size();
            bool ok = decompressor->Decompress(block.packed.data(), &sourceLength, out.data(), &destinationLength);
            benchmark::DoNotOptimize(ok);
        }
        DestroyDecompressor(decompressor, kMemFile);
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block.raw.size()));
    }
}

// 128 << 10 is the size GetBlock compares against for slot 0; 4 << 10 lands in slot 1.
BENCHMARK(BM_Lz4Direct)->Arg(128 << 10)->Arg(4 << 10);
BENCHMARK(BM_Lz4Engine)->Arg(128 << 10)->Arg(4 << 10);

int main(int argc, char** argv)
{
    return RunMainThreadBenchmarks(argc, argv);
}
