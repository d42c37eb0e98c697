// Image conversion and downscaling through the blit operations, against memcpy of the same bytes and
// against stb's resizer with a triangle (bilinear) filter, in the same run.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include <cstring>
#include <random>
#include <vector>

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb/stb_image_resize.h>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Graphics/Image/BlitOperations.h"
#include "Runtime/Threads/Thread.h"

namespace
{
    // Times a 16 MiB random RGBA image going through the engine's blitter and through two
    // yardsticks that read the same pixels. The image is built on first use and shared by the
    // benchmarks, so one that wrote to it would change the input of the others. Each benchmark
    // sets up its target before the loop, which leaves only the copy, conversion or resize to be
    // measured.
    const int kSide = 2048;

    const std::vector<uint8_t>& SourceImage()
    {
        static std::vector<uint8_t> pixels;
        if (pixels.empty())
        {
            // 2048 * 2048 pixels of 4 bytes; the size is a multiple of 4, so the last 4-byte write
            // below ends exactly at the end.
            pixels.resize(size_t(kSide) * kSide * 4);
            // The fixed seed gives the same noise on every run, which keeps runs comparable.
            std::mt19937 random(11);
            for (size_t i = 0; i < pixels.size(); i += 4)
            {
                const uint32_t r = random();
                std::memcpy(&pixels[i], &r, 4);
            }
        }
        return pixels;
    }

    void BM_Memcpy(benchmark::State& state)
    {
        const std::vector<uint8_t>& src = SourceImage();
        // Filling the target with ones touches its pages here, so the first timed copy does not
        // pay for them.
        std::vector<uint8_t> dst(src.size(), 1);
        for (auto _ : state)
        {
            std::memcpy(dst.data(), src.data(), src.size());
            benchmark::ClobberMemory();
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
    }

    // Expects a 16-bit target format: the rows are kSide * 2 = 4096 bytes apart and the buffer
    // holds 8 MiB.
    void Convert(benchmark::State& state, int32_t format)
    {
        std::vector<uint8_t>& src = const_cast<std::vector<uint8_t>&>(SourceImage());
        std::vector<uint8_t> dst(size_t(kSide) * kSide * 2, 1);
        const ImageReference from(kSide, kSide, kSide * 4, kTexFormatRGBA32, src.data());
        const ImageReference to(kSide, kSide, kSide * 2, format, dst.data());
        for (auto _ : state)
        {
            BlitOperations::Blit(from, to, BlitOperations::kScaleNone);
            benchmark::ClobberMemory();
        }
        // Counts the 16 MiB read rather than the 8 MiB written, so the rate compares directly with
        // that of BM_Memcpy.
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
    }

    void BM_ConvertRGBA32ToRGB565(benchmark::State& state)
    {
        Convert(state, kTexFormatRGB565);
    }

    void BM_ConvertRGBA32ToRGBA4444(benchmark::State& state)
    {
        Convert(state, kTexFormatRGBA4444);
    }

    void BM_StbirTriangleHalf(benchmark::State& state)
    {
        const std::vector<uint8_t>& src = SourceImage();
        std::vector<uint8_t> dst(size_t(kSide / 2) * (kSide / 2) * 4, 1);
        for (auto _ : state)
        {
            // Strides are in bytes, 8192 in and 4096 out. Alpha is channel 3 and no flag is set,
            // so stb weights colour by alpha; the linear colour space keeps sRGB conversion out of
            // the time.
            const int ok = stbir_resize(src.data(), kSide, kSide, kSide * 4, dst.data(), kSide / 2, kSide / 2,
                kSide / 2 * 4, STBIR_TYPE_UINT8, 4, 3, 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE,
                STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr);
            benchmark::DoNotOptimize(ok);
            benchmark::ClobberMemory();
        }
    }

    void BM_BlitBilinearHalf(benchmark::State& state)
    {
        std::vector<uint8_t>& src = const_cast<std::vector<uint8_t>&>(SourceImage());
        std::vector<uint8_t> dst(size_t(kSide / 2) * (kSide / 2) * 4, 1);
        const ImageReference from(kSide, kSide, kSide * 4, kTexFormatRGBA32, src.data());
        const ImageReference to(kSide / 2, kSide / 2, kSide / 2 * 4, kTexFormatRGBA32, dst.data());
        for (auto _ : state)
        {
            BlitOperations::Blit(from, to, BlitOperations::kScaleBilinear);
            benchmark::ClobberMemory();
        }
    }
}

BENCHMARK(BM_Memcpy)->MinWarmUpTime(0.2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertRGBA32ToRGB565)->MinWarmUpTime(0.2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertRGBA32ToRGBA4444)->MinWarmUpTime(0.2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StbirTriangleHalf)->MinWarmUpTime(0.2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlitBilinearHalf)->MinWarmUpTime(0.2)->Unit(benchmark::kMillisecond);

// The first name of a pair is the numerator: memcpy at 4 ms against a conversion at 16 ms gives
// 0.25.
int main(int argc, char** argv)
{
    // memcpy time over conversion time: the conversion's speed as a fraction of memcpy's (goal >= 0.25).
    // Bilinear time over stb's time (goal <= 1.5).
    return RunMainThreadBenchmarks(argc, argv,
        {{"BM_Memcpy", "BM_ConvertRGBA32ToRGB565"}, {"BM_Memcpy", "BM_ConvertRGBA32ToRGBA4444"},
            {"BM_BlitBilinearHalf", "BM_StbirTriangleHalf"}});
}
