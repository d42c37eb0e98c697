// Bilinear reads of an ETC2 RGB texture at 4,096 points inside it: GetImagePixelBilinear against the
// same blend of four GetImagePixelWrapped reads (the baseline, one block decode per sample), in the
// same run. The counter is a sum of the sampled values (equal sums: the same samples).
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include <random>
#include <vector>

#include "Runtime/Graphics/Image/ImagePixels.h"
#include "Runtime/Graphics/TextureFormat.h"

namespace
{
    constexpr int kSide = 256;
    constexpr int kSamples = 4096;

    // One set of input for both benchmarks; u[i] and v[i] together are sample point i.
    struct Data
    {
        std::vector<uint8_t> blocks;
        std::vector<float> u, v;
    };

    // The first call fills the data and later calls return the same object; an empty `blocks`
    // means it is not filled yet. Run calls this before its timed loop, so the filling is not
    // measured.
    const Data& Texture()
    {
        static Data data;
        if (data.blocks.empty())
        {
            std::mt19937 random(3);
            // ETC2 RGB packs a 4x4 texel block into 8 bytes: 64 * 64 * 8 = 32,768 bytes here.
            data.blocks.resize(size_t(kSide / 4) * (kSide / 4) * 8);
            for (uint8_t& b : data.blocks)
                b = uint8_t(random());
            // Points whose four texels lie inside the image.
            std::uniform_real_distribution<float> inside(0.0f, float(kSide - 1) / float(kSide));
            for (int i = 0; i < kSamples; ++i)
            {
                data.u.push_back(inside(random));
                data.v.push_back(inside(random));
            }
        }
        return data;
    }

    // Texel positions are u and v times the side, with no half-texel shift: u = 0.251953125 gives
    // fx = 64.5, so x0 = 64 and tx = 0.5, an equal blend of columns 64 and 65. The int casts
    // truncate, which equals a floor only because u and v are never negative.
    ColorRGBAf FourReads(const uint8_t* pixels, float u, float v)
    {
        const float fx = u * float(kSide), fy = v * float(kSide);
        const int x0 = int(fx), y0 = int(fy);
        const float tx = fx - float(x0), ty = fy - float(y0);
        auto at = [&](int x, int y) {
            return GetImagePixelWrapped(pixels, kSide, kSide, kTexFormatETC2_RGB, true, true, x, y);
        };
        const ColorRGBAf s00 = at(x0, y0), s10 = at(x0 + 1, y0), s01 = at(x0, y0 + 1), s11 = at(x0 + 1, y0 + 1);
        // Blends along x in the two rows, then along y between them; the four weights add up to 1.
        auto mix = [&](float a, float b, float c, float d) {
            return (a * (1.0f - tx) + b * tx) * (1.0f - ty) + (c * (1.0f - tx) + d * tx) * ty;
        };
        return ColorRGBAf(mix(s00.r, s10.r, s01.r, s11.r), mix(s00.g, s10.g, s01.g, s11.g),
            mix(s00.b, s10.b, s01.b, s11.b), mix(s00.a, s10.a, s01.a, s11.a));
    }

    template<class Sample>
    void Run(benchmark::State& state, Sample sample)
    {
        const Data& data = Texture();
        double sum = 0.0;
        for (auto _ : state)
        {
            // Restarted each iteration, so valueSum covers one pass over the points and can be
            // compared between benchmarks that ran different iteration counts.
            sum = 0.0;
            for (int i = 0; i < kSamples; ++i)
            {
                const ColorRGBAf c = sample(data.blocks.data(), data.u[size_t(i)], data.v[size_t(i)]);
                sum += double(c.r) + double(c.g) + double(c.b) + double(c.a);
            }
            // Keeps the compiler from dropping passes whose sum is overwritten by the next one.
            benchmark::DoNotOptimize(sum);
        }
        state.counters["samples/s"] = benchmark::Counter(double(state.iterations()) * kSamples,
            benchmark::Counter::kIsRate);
        state.counters["valueSum"] = sum;
    }

    void BM_BilinearOneDecode(benchmark::State& state)
    {
        Run(state, [](const uint8_t* pixels, float u, float v) {
            return GetImagePixelBilinear(pixels, kSide, kSide, kTexFormatETC2_RGB, true, true, u, v);
        });
    }

    void BM_BilinearFourReads(benchmark::State& state)
    {
        Run(state, FourReads);
    }
}

BENCHMARK(BM_BilinearOneDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BilinearFourReads)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunMainThreadBenchmarks(argc, argv, {{"BM_BilinearOneDecode", "BM_BilinearFourReads"}});
}
