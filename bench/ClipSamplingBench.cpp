// Sampling a compiled clip of 64 streamed curves frame by frame through a loop, against evaluating
// the same 64 curves with the core curve code at the same times (the baseline).
#include <benchmark/benchmark.h>

#include <vector>

#include "Modules/Animation/kinetra/ClipSampling.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Math/Random/rand.h"
#include "Runtime/Threads/Thread.h"
#include "Tools/ClipBuilder/ClipBuilder.h"
#include "bench/BenchMain.h"

namespace
{
    // Plays the same random curves through two evaluators: the core curve code, one curve at a
    // time, and a compiled clip that yields the values of a frame in one call. Both benchmarks
    // make their own curves and times from the same fixed inputs, so they do equal work. Building
    // the clip and its buffers stays outside the loop, and the sampler's memory is carried from
    // frame to frame and from one iteration to the next.
    const int kCurveCount = 64;
    const int kKeyCount = 16;
    const int kFramesPerLoop = 90;

    std::vector<AnimationCurve> MakeCurves()
    {
        std::vector<AnimationCurve> curves(kCurveCount);
        // The fixed seed gives both benchmarks the same curves.
        Rand r(11);
        for (AnimationCurve& curve : curves)
        {
            std::vector<Keyframe> keys;
            for (int i = 0; i < kKeyCount; ++i)
            {
                // Keys at uneven times so segments of different curves end at different frames.
                Keyframe k(float(i) / float(kKeyCount - 1) +
                        (i > 0 && i < kKeyCount - 1 ? RangedRandom(r, -0.02f, 0.02f) : 0.0f),
                    RangedRandom(r, -1.0f, 1.0f));
                k.inSlope = RangedRandom(r, -2.0f, 2.0f);
                k.outSlope = RangedRandom(r, -2.0f, 2.0f);
                keys.push_back(k);
            }
            // Keys are 1/15, about 0.067, apart and move by at most 0.02 each, so neighbours stay
            // at least 0.026 apart and in order. The first and last are not moved and sit exactly
            // at 0 and 1.
            curve.SetKeys(keys.data(), kKeyCount);
        }
        return curves;
    }

    // Two loops of playback at 60 frames a second over a 1.5 s clip.
    std::vector<float> PlaybackTimes()
    {
        std::vector<float> times;
        // Times go from 0 to 1 in steps of 1/89, both ends included; the second loop makes
        // playback jump back from 1 to 0. That gives 180 times in all.
        for (int loop = 0; loop < 2; ++loop)
            for (int f = 0; f < kFramesPerLoop; ++f)
                times.push_back(float(f) / float(kFramesPerLoop - 1));
        return times;
    }

    void BM_CurvesEvaluate64(benchmark::State& state)
    {
        std::vector<AnimationCurve> curves = MakeCurves();
        const std::vector<float> times = PlaybackTimes();
        std::vector<float> out(kCurveCount);
        for (auto _ : state)
        {
            for (float t : times)
            {
                for (int i = 0; i < kCurveCount; ++i)
                    out[size_t(i)] = curves[size_t(i)].Evaluate(t);
                // Stands inside the frame loop so that the values of each frame count as used, not
                // just those of the last.
                benchmark::DoNotOptimize(out.data());
            }
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * int64_t(times.size()) * kCurveCount);
    }

    void BM_ClipSample64(benchmark::State& state)
    {
        std::vector<AnimationCurve> curves = MakeCurves();
        const std::vector<float> times = PlaybackTimes();
        kinetra::memory::HeapAllocator heap(kMemAnimation);
        clip_builder::ClipSource source;
        // Taken by reference because the source stores the address: a copy made by the loop would
        // be gone when BuildClip reads it.
        for (const AnimationCurve& curve : curves)
            source.streamed.push_back(&curve);
        kinetra::clip::Clip* clip = clip_builder::BuildClip(source, heap);
        kinetra::clip::ClipMemory* memory = kinetra::clip::CreateClipMemory(*clip, heap);
        kinetra::clip::ClipOutput* output = kinetra::clip::CreateClipOutput(*clip, heap);
        for (auto _ : state)
        {
            for (float t : times)
            {
                kinetra::clip::SampleClipCurves(*clip, t, *memory, *output);
                benchmark::DoNotOptimize(output->values);
            }
            benchmark::ClobberMemory();
        }
        // 180 times 64 curves, or 11,520 values per iteration, the same count as on the curve
        // side.
        state.SetItemsProcessed(state.iterations() * int64_t(times.size()) * kCurveCount);
        kinetra::clip::DestroyClipMemory(memory, heap);
        kinetra::clip::DestroyClipOutput(output, heap);
        // The curve data goes before the clip, since the pointer to it is stored in the clip.
        heap.Deallocate(clip->m_StreamedClip.data.begin());
        heap.Deallocate(clip);
    }
}

BENCHMARK(BM_CurvesEvaluate64);
BENCHMARK(BM_ClipSample64);

int main(int argc, char** argv)
{
    // Clip time over curve time: below 1, the compiled clip is the faster one.
    return RunMainThreadBenchmarks(argc, argv, {{"BM_ClipSample64", "BM_CurvesEvaluate64"}});
}
