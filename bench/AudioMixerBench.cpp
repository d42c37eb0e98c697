// A mixer of 8 groups with 2 kit effects each (low pass, high pass) and 32 voices at 48 kHz,
// against real time and against the same 32 voices mixed flat by the kit, in the same run.
#include <benchmark/benchmark.h>

#include <vector>

#include "Modules/Audio/AudioAllocator.h"
#include "Modules/Audio/AudioMixerRuntime.h"
#include "Platform/SoundKit/SoundKit.h"
#include "Platform/SoundKit/Tests/WavTestData.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Thread.h"
#include "bench/BenchMain.h"

namespace
{
    constexpr int kVoices = 32;
    constexpr uint32_t kGroups = 8;
    constexpr uint32_t kRate = 48000;
    constexpr uint32_t kSeconds = 10;
    constexpr uint32_t kBlock = 1024;

    // Describes a mixer whose settings are indices into the snapshot's value list: slots 0 to 7
    // hold the volumes of the groups, and slot 8, pushed after the loop, holds the 1.0 that the
    // groups share for pitch and send.
    audio::mixer::AudioMixerConstantData MixerData()
    {
        using namespace audio::mixer;
        AudioMixerConstantData data;
        SnapshotData snapshot;
        for (uint32_t g = 0; g < kGroups; ++g)
        {
            GroupData group;
            // Group 0 is the root, and groups 1 to 7 are its direct children.
            group.value.parentConstantIndex = g == 0 ? -1 : 0;
            group.value.volumeIndex = g;
            group.value.pitchIndex = kGroups;
            group.value.sendIndex = kGroups;
            data.groups.push_back(group);
            // The first word tells groups (1), effects (2) and snapshots (3) apart. Mix builds the
            // same group GUID again to find a voice's group, so the two places must change
            // together.
            data.groupGUIDs.push_back(GUIDData{LudexGUID(1u, g, 0u, 0u)});
            data.groupNameBuffer.push_back(char('A' + g));
            data.groupNameBuffer.push_back('\0');
            snapshot.values.push_back(-3.0f);
            for (int32_t type : {int32_t(FMOD_DSP_TYPE_LOWPASS), int32_t(FMOD_DSP_TYPE_HIGHPASS)})
            {
                EffectData effect;
                effect.type = type;
                effect.groupConstantIndex = g;
                // Effects and their GUIDs are pushed in step, so an index means the same effect in
                // both lists; the type keeps the two GUIDs of one group distinct.
                data.effects.push_back(effect);
                data.effectGUIDs.push_back(GUIDData{LudexGUID(2u, g, uint32_t(type), 0u)});
            }
        }
        snapshot.values.push_back(1.0f);
        snapshot.nameHash = HashMixerName("Start");
        data.snapshots.push_back(snapshot);
        data.snapshotGUIDs.push_back(GUIDData{LudexGUID(3u, 0u, 0u, 0u)});
        return data;
    }

    void Mix(benchmark::State& state, bool throughMixer)
    {
        FMOD::System* system = nullptr;
        FMOD::System_Create(&system);
        system->init(kVoices, 0, nullptr);
        audio::memory::HeapAllocator allocator(kMemAudio);
        // The description is a temporary that is gone after this statement; from here on only the
        // constant is used.
        audio::mixer::AudioMixerConstant* constant = audio::mixer::BuildAudioMixerConstant(MixerData(), allocator,
            nullptr);
        // A null mixer marks the flat run, and the checks below use it to skip the routing and the
        // updates.
        audio::mixer::AudioMixerMemory* mixer = throughMixer
            ? audio::mixer::CreateAudioMixerMemory(*constant, system, allocator, 0, false)
            : nullptr;
        if (mixer != nullptr)
        {
            FMOD::ChannelGroup* master = nullptr;
            system->getMasterChannelGroup(&master);
            audio::mixer::AttachMixerToOutput(*mixer, master);
        }
        std::vector<std::vector<uint8_t>> files;
        for (int v = 0; v < kVoices; ++v)
        {
            files.push_back(
                wav_test::Wav(wav_test::Pcm16(wav_test::Sine16(110.0 + v * 17.0, kRate, kRate, 0.5)), 1, kRate, 16));
            FMOD_CREATESOUNDEXINFO ex = {};
            ex.length = uint32_t(files.back().size());
            FMOD::Sound* sound = nullptr;
            system->createSound(reinterpret_cast<const char*>(files.back().data()), FMOD_OPENMEMORY | FMOD_LOOP_NORMAL,
                &ex, &sound);
            FMOD::Channel* channel = nullptr;
            // Starts paused so the voice can be given its volume and group before it is heard;
            // setPaused(false) then lets it run.
            system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel);
            channel->setVolume(0.03f);
            // Voices are dealt round the groups, four to each: voice 10 goes to group 2.
            if (mixer != nullptr)
                channel->setChannelGroup(audio::mixer::GetGroupChannelGroup(*constant, *mixer,
                    LudexGUID(1u, uint32_t(v) % kGroups, 0u, 0u)));
            channel->setPaused(false);
        }
        std::vector<float> out(kBlock * 2);
        system->MixOutput(out.data(), kBlock);  // warm
        for (auto _ : state)
        {
            // Runs 469 blocks, each of 1024 / 48,000 = 21.3 ms, and in the mixer run each is
            // preceded by an update given that same step.
            for (uint32_t done = 0; done < kRate * kSeconds; done += kBlock)
            {
                // Once a frame of 1024 samples, as the audio update runs it.
                if (mixer != nullptr)
                    audio::mixer::UpdateAudioMixer(*constant, *mixer, system, float(kBlock) / kRate, 0.0f);
                system->MixOutput(out.data(), kBlock);
            }
            benchmark::DoNotOptimize(out.data());
        }
        state.counters["xRealTime"] = benchmark::Counter(double(kSeconds) * double(state.iterations()),
            benchmark::Counter::kIsRate);
        // Torn down in reverse order of creation: the mixer memory is destroyed with the help of
        // the constant and the system, so both must still exist here.
        audio::mixer::DestroyAudioMixerMemory(mixer, *constant, system, allocator);
        audio::mixer::DestroyAudioMixerConstant(constant, allocator);
        system->release();
    }

    void BM_FlatKitMix(benchmark::State& state)
    {
        Mix(state, false);
    }
    void BM_Mixer8Groups2Effects(benchmark::State& state)
    {
        Mix(state, true);
    }
}

BENCHMARK(BM_FlatKitMix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mixer8Groups2Effects)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // A ratio of 1.50 would mean that groups, effects and per-block updates together add half the
    // cost of the flat mix.
    return RunMainThreadBenchmarks(argc, argv, {{"BM_Mixer8Groups2Effects", "BM_FlatKitMix"}});
}
