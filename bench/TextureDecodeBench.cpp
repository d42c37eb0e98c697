// Software decoding of a 1024x1024 texture into RGBA32: ASTC 4x4 blocks through the engine's
// decode path against the same blocks decoded by astcenc directly (the baseline), in the same run;
// ETC2 RGB through the engine's own decoder for reference (no library decoder of it to pair with).
// Counters are texels per second and a sum of the written bytes (equal sums: the same image).
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include <astcenc.h>

#include <cstdio>
#include <numeric>
#include <random>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Threads/Thread.h"

namespace
{
    constexpr int kSide = 1024;

    // Blocks of every ETC2 mode: random words, so individual, differential, T, H and planar all occur.
    const std::vector<uint8_t>& Etc2Blocks()
    {
        static std::vector<uint8_t> blocks;
        if (blocks.empty())
        {
            std::mt19937 random(11);
            blocks.resize(size_t(kSide / 4) * (kSide / 4) * 8);
            for (uint8_t& b : blocks)
                b = uint8_t(random());
        }
        return blocks;
    }

    astcenc_context* MakeAstcContext(unsigned flags)
    {
        astcenc_config config;
        if (astcenc_config_init(ASTCENC_PRF_LDR, 4, 4, 1, ASTCENC_PRE_FASTEST, flags, &config) != ASTCENC_SUCCESS)
            return nullptr;
        astcenc_context* context = nullptr;
        return astcenc_context_alloc(&config, 1, &context) == ASTCENC_SUCCESS ? context : nullptr;
    }

    // A textured image (gradients and noise) compressed once by the library.
    const std::vector<uint8_t>& AstcBlocks()
    {
        static std::vector<uint8_t> blocks;
        if (blocks.empty())
        {
            std::mt19937 random(5);
            std::vector<uint8_t> image(size_t(kSide) * kSide * 4);
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x)
                {
                    uint8_t* p = &image[(size_t(y) * kSide + x) * 4];
                    p[0] = uint8_t(x / 4 + (random() & 15));
                    p[1] = uint8_t(y / 4 + (random() & 15));
                    p[2] = uint8_t((x ^ y) + (random() & 31));
                    p[3] = 255;
                }
            astcenc_context* context = MakeAstcContext(0);
            void* slices[1] = {image.data()};
            astcenc_image source = {kSide, kSide, 1, ASTCENC_TYPE_U8, slices};
            const astcenc_swizzle swizzle = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
            blocks.resize(size_t(kSide / 4) * (kSide / 4) * 16);
            if (context == nullptr ||
                astcenc_compress_image(context, &source, &swizzle, blocks.data(), blocks.size(), 0) != ASTCENC_SUCCESS)
                std::fprintf(stderr, "ASTC compression failed\n");
            astcenc_context_free(context);
        }
        return blocks;
    }

    void SetCounters(benchmark::State& state, const std::vector<uint8_t>& out)
    {
        state.counters["texels/s"] = benchmark::Counter(double(state.iterations()) * kSide * kSide,
            benchmark::Counter::kIsRate);
        state.counters["byteSum"] = double(std::accumulate(out.begin(), out.end(), uint64_t(0)));
    }

    void BM_Etc2RgbEngineDecode(benchmark::State& state)
    {
        const std::vector<uint8_t>& blocks = Etc2Blocks();
        std::vector<uint8_t> out(size_t(kSide) * kSide * 4);
        for (auto _ : state)
        {
            const bool ok = DecodeCompressedImage(kTexFormatETC2_RGB, kTexFormatRGBA32, kSide, kSide, blocks.data(),
                kSide, kSide, out.data());
            benchmark::DoNotOptimize(ok);
            benchmark::ClobberMemory();
        }
        SetCounters(state, out);
    }

    void BM_Astc4x4LibraryDecode(benchmark::State& state)
    {
        const std::vector<uint8_t>& blocks = AstcBlocks();
        std::vector<uint8_t> out(size_t(kSide) * kSide * 4);
        astcenc_context* context = MakeAstcContext(ASTCENC_FLG_DECOMPRESS_ONLY);
        void* slices[1] = {out.data()};
        astcenc_image image = {kSide, kSide, 1, ASTCENC_TYPE_U8, slices};
        const astcenc_swizzle swizzle = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
        for (auto _ : state)
        {
            const astcenc_error error = astcenc_decompress_image(context, blocks.data(), blocks.size(), &image,
                &swizzle, 0);
            astcenc_decompress_reset(context);
            benchmark::DoNotOptimize(error);
            benchmark::ClobberMemory();
        }
        astcenc_context_free(context);
        SetCounters(state, out);
    }

    // The engine's ASTC path: the same library call into float tiles, converted per texel.
    void BM_Astc4x4EngineDecode(benchmark::State& state)
    {
        const std::vector<uint8_t>& blocks = AstcBlocks();
        std::vector<uint8_t> out(size_t(kSide) * kSide * 4);
        for (auto _ : state)
        {
            const bool ok = DecodeCompressedImage(kTexFormatASTC_RGB_4x4, kTexFormatRGBA32, kSide, kSide, blocks.data(),
                kSide, kSide, out.data());
            benchmark::DoNotOptimize(ok);
            benchmark::ClobberMemory();
        }
        SetCounters(state, out);
    }
}

BENCHMARK(BM_Astc4x4LibraryDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Astc4x4EngineDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Etc2RgbEngineDecode)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunMainThreadBenchmarks(argc, argv, {{"BM_Astc4x4EngineDecode", "BM_Astc4x4LibraryDecode"}});
}
