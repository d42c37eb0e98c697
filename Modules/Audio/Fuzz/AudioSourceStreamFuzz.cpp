// Streamed reads of an audio source or clip from arbitrary bytes (the first byte picks which), then
// what the engine does with what was kept: the consistency pass, the parameter cache at a few
// distances, and a write back.
#include <cstddef>
#include <cstdint>

#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioSource.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Testing/FuzzSupport.h"

namespace
{
    // Both objects are made once and kept, so each input is read into objects that still carry
    // what earlier inputs left in them.
    struct AudioFuzzState
    {
        AudioSource* source;
        AudioClip* clip;
    };

    template<class T>
    T* ProduceAudioObject()
    {
        return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    // The static's lambda runs the start-up once, on the first call. Its order matters: thread id
    // and memory manager first, then the initializers, then the type table that Produce needs to
    // make objects by type.
    AudioFuzzState& AudioTarget()
    {
        static AudioFuzzState state = [] {
            SetMainThreadID();
            GetMemoryManager().InitializeMainThread();
            RunAllInitializers();
            TypeManager::Get().RegisterAllStaticClasses();
            TypeManager::Get().BuildRuntimeTypeTable();
            return AudioFuzzState{ProduceAudioObject<AudioSource>(), ProduceAudioObject<AudioClip>()};
        }();
        return state;
    }

    fuzz_support::Seeds AudioSeeds()
    {
        // Comes before the array below, so that the memory manager is up when the temp label is
        // used.
        AudioFuzzState& state = AudioTarget();
        fuzz_support::Seeds seeds;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        state.source->Reset();
        WriteObjectToVector(*state.source, bytes);
        // Prefix 0 is even and so selects the source branch of the entry point; the clip's seed
        // further down takes 1.
        seeds.push_back(fuzz_support::Prefixed(0, std::vector<uint8_t>(bytes.begin(), bytes.end())));
        // The second seed adds a custom rolloff and a three-key curve, so keyframe data is present
        // in the bytes to be varied.
        state.source->SetRolloffMode(AudioSource::kRolloffCustom);
        const AnimationCurve::Keyframe keys[3] = {{0.0f, 1.0f}, {0.25f, 0.5f}, {1.0f, 0.0f}};
        state.source->GetCustomCurve(AudioSource::kPanLevelCurve).SetKeys(keys, 3);
        bytes.clear();
        WriteObjectToVector(*state.source, bytes);
        seeds.push_back(fuzz_support::Prefixed(0, std::vector<uint8_t>(bytes.begin(), bytes.end())));
        // A resource name and a size other than zero put a streamed-resource reference into the
        // clip's seed.
        state.clip->m_Resource.m_Source = "sharedassets0.resource";
        state.clip->m_Resource.m_Size = 4096;
        bytes.clear();
        WriteObjectToVector(*state.clip, bytes);
        seeds.push_back(fuzz_support::Prefixed(1, std::vector<uint8_t>(bytes.begin(), bytes.end())));
        return seeds;
    }
}

LUDEX_FUZZ_SEEDS(AudioSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An empty input has no selector byte to read.
    if (size == 0)
        return 0;
    AudioFuzzState& state = AudioTarget();
    dynamic_array<uint8_t> input(kMemTempAlloc);
    // The payload starts after the selector, so a one-byte input gives an empty array.
    input.assign(data + 1, data + size);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // Only the lowest bit counts: 3 reads a clip, 2 reads a source.
    if (data[0] & 1)
    {
        ReadObjectFromVector(state.clip, input);
        (void)state.clip->CalculateFMODMode();
        (void)state.clip->GetSampleCount();
        WriteObjectToVector(*state.clip, bytes);
        return 0;
    }
    AudioSource& source = *state.source;
    ReadObjectFromVector(&source, input);
    // The pass works on the values as they were read, before the parameter cache is computed from
    // them.
    source.CheckConsistency();
    source.UpdateParameterCache();
    // The distances run from zero to far out, so both ends of the attenuation are evaluated.
    for (float distance : {0.0f, 0.5f, 3.0f, 1e6f})
        (void)source.ComputeDistanceAttenuation(distance);
    WriteObjectToVector(source, bytes);
    return 0;
}
