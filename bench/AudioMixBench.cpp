// The audio kit mixing 32 voices into 10 s of 48 kHz stereo, against real time and against a
// plain loop that sums the same samples with the same gains, in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Platform/SoundKit/SoundKit.h"
#include "Platform/SoundKit/Tests/WavTestData.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Thread.h"
#include "bench/BenchMain.h"

namespace
{
    constexpr int kVoices = 32;
    constexpr uint32_t kOutputRate = 48000;
    constexpr uint32_t kSeconds = 10;
    // Ten seconds are 480,000 frames, which is 468.75 blocks, so the timed loops run 469 blocks
    // (480,256 frames). Both sides round up the same way, which keeps their times comparable.
    constexpr uint32_t kBlock = 1024;

    // One second of a mono tone per voice, as 16-bit WAV at the given rate.
    std::vector<uint8_t> VoiceWav(int voice, uint32_t rate)
    {
        // The frequency is a whole number of hertz (110 for voice 0, 637 for voice 31), so one
        // second holds whole cycles and the looped tone joins its start without a click.
        return wav_test::Wav(wav_test::Pcm16(wav_test::Sine16(110.0 + voice * 17.0, rate, rate, 0.5)), 1, rate, 16);
    }

    void KitMix(benchmark::State& state, uint32_t sourceRate)
    {
        FMOD::System* system = nullptr;
        FMOD::System_Create(&system);
        system->init(kVoices, 0, nullptr);
        // Keeps the WAV bytes alive until after release(). Growing the outer vector moves the
        // inner ones, which leaves their heap buffers, and so the pointers given to createSound,
        // where they are.
        std::vector<std::vector<uint8_t>> files;
        for (int v = 0; v < kVoices; ++v)
        {
            files.push_back(VoiceWav(v, sourceRate));
            FMOD_CREATESOUNDEXINFO ex = {};
            ex.length = uint32_t(files.back().size());
            FMOD::Sound* sound = nullptr;
            system->createSound(reinterpret_cast<const char*>(files.back().data()), FMOD_OPENMEMORY | FMOD_LOOP_NORMAL,
                &ex, &sound);
            FMOD::Channel* channel = nullptr;
            system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel);
            channel->setVolume(0.03f);
            // Spreads the voices from hard left: voice 0 gets -1, voice 16 gets 0 and voice 31
            // gets 0.9375.
            channel->setPan(float(v) / kVoices * 2.0f - 1.0f);
        }
        std::vector<float> out(kBlock * 2);
        system->MixOutput(out.data(), kBlock);  // warm
        for (auto _ : state)
        {
            for (uint32_t done = 0; done < kOutputRate * kSeconds; done += kBlock)
                system->MixOutput(out.data(), kBlock);
            benchmark::DoNotOptimize(out.data());
        }
        // Audio seconds produced per second measured: 20 iterations in 0.5 s give 200 / 0.5 = 400.
        state.counters["xRealTime"] = benchmark::Counter(double(kSeconds) * double(state.iterations()),
            benchmark::Counter::kIsRate);
        system->release();
    }

    void BM_KitMix48k(benchmark::State& state)
    {
        KitMix(state, 48000);
    }
    // Every voice resampled from 22,050 Hz.
    void BM_KitMix22k(benchmark::State& state)
    {
        KitMix(state, 22050);
    }

    void BM_PlainSum(benchmark::State& state)
    {
        std::vector<std::vector<float>> voices(kVoices);
        std::vector<float> gainL(kVoices), gainR(kVoices);
        for (int v = 0; v < kVoices; ++v)
        {
            const std::vector<int16_t> values = wav_test::Sine16(110.0 + v * 17.0, kOutputRate, kOutputRate, 0.5);
            for (int16_t s : values)
                voices[v].push_back(s / 32768.0f);
            // Pan + 1 runs from 0 to just under 2 and is scaled to an angle below a quarter turn,
            // so the squared gains add up to 0.03 squared for every voice. Voice 16 gets pi/4,
            // about 0.0212 on each side.
            const float angle = (float(v) / kVoices * 2.0f) * 3.14159265f * 0.25f;
            gainL[v] = 0.03f * std::cos(angle);
            gainR[v] = 0.03f * std::sin(angle);
        }
        std::vector<float> out(kBlock * 2);
        uint32_t position = 0;
        auto mix = [&] {
            for (uint32_t done = 0; done < kOutputRate * kSeconds; done += kBlock)
            {
                std::fill(out.begin(), out.end(), 0.0f);
                for (int v = 0; v < kVoices; ++v)
                {
                    const float* src = voices[v].data();
                    // Each voice reads from the same start, so position may move only after the
                    // voice loop. From 47,104 a voice reads 896 samples, wraps and ends at 128,
                    // which is also (47,104 + 1,024) % 48,000.
                    uint32_t p = position;
                    for (uint32_t i = 0; i < kBlock; ++i)
                    {
                        out[i * 2] += src[p] * gainL[v];
                        out[i * 2 + 1] += src[p] * gainR[v];
                        if (++p == kOutputRate)
                            p = 0;
                    }
                }
                position = (position + kBlock) % kOutputRate;
                benchmark::DoNotOptimize(out.data());
            }
        };
        mix();  // warm
        for (auto _ : state)
            mix();
        state.counters["xRealTime"] = benchmark::Counter(double(kSeconds) * double(state.iterations()),
            benchmark::Counter::kIsRate);
    }
}

BENCHMARK(BM_PlainSum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitMix48k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitMix22k)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The names must equal the registered ones: a pair whose name has no samples prints no ratio
    // line. The ratio divides times, so below 1 the kit is the faster side.
    return RunMainThreadBenchmarks(argc, argv, {{"BM_KitMix48k", "BM_PlainSum"}, {"BM_KitMix22k", "BM_PlainSum"}});
}
