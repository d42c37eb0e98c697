// Effects as the kit runs them: one definition record (the engine's own effects and native plug-in
// effects alike), turned into kit DSPs by AudioEffectInternal. Every DSP instance gets an effect
// state that the definition's callbacks receive on the kit's mixing thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Utilities/dynamic_array.h"

struct AudioEffectState;

// Callback results: 0 is success.
typedef int32_t (*AudioEffectCallback)(AudioEffectState* state);
typedef int32_t (*AudioEffectProcessCallback)(AudioEffectState* state, float* input, float* output, uint32_t length,
    int32_t inChannels, int32_t outChannels);
typedef int32_t (*AudioEffectPositionCallback)(AudioEffectState* state, uint32_t position);
typedef int32_t (*AudioEffectSetFloatCallback)(AudioEffectState* state, int32_t index, float value);
typedef int32_t (*AudioEffectGetFloatCallback)(AudioEffectState* state, int32_t index, float* value, char* valueText);

struct AudioEffectParameterDefinition
{
    char name[16];
    char unit[16];
    const char* description;
    float minimum;
    float maximum;
    float defaultValue;
    float displayScale;
    float displayExponent;
    uint8_t unread[4];
};
static_assert(sizeof(AudioEffectParameterDefinition) == 64, "parameter definitions are 64 bytes");

enum : uint64_t
{
    kAudioEffectSideChainTarget = 1 << 0,
    kAudioEffectSpatializer = 1 << 1,
    kAudioEffectAmbisonicDecoder = 1 << 2,
    // The spatializer applies the distance attenuation itself: the source leaves its input whole.
    kAudioEffectAppliesDistanceAttenuation = 1 << 3,
    kAudioEffectReadsListenerData = 1 << 4,
};

struct AudioEffectDefinition
{
    uint32_t definitionSize;           // 136
    uint32_t parameterDefinitionSize;  // 64
    uint32_t opaque[3];                // copied, not interpreted
    uint32_t parameterCount;
    uint64_t flags;
    char name[32];
    AudioEffectCallback create;
    AudioEffectCallback release;
    AudioEffectCallback reset;
    AudioEffectProcessCallback process;
    AudioEffectPositionCallback setPosition;
    AudioEffectParameterDefinition* parameters;
    AudioEffectSetFloatCallback setFloatParameter;
    AudioEffectGetFloatCallback getFloatParameter;
    void* opaqueCallback;  // copied, never called
};
static_assert(sizeof(AudioEffectDefinition) == 136, "effect definitions are 136 bytes");

// A plug-in's own distance attenuation: 0 when it answers, out then replaces the source's.
typedef int32_t (
    *AudioDistanceAttenuationCallback)(AudioEffectState* state, float distance, float attenuation, float* out);

// What a source tells its spatializer (two matrices, identity at creation, and the source's 3D
// settings); the plug-in may set the attenuation callback.
struct AudioSpatializerData
{
    float listenerMatrix[16];
    float sourceMatrix[16];
    float spatialBlend;
    float reverbZoneMix;
    float spread;  // degrees
    float stereoPan;
    AudioDistanceAttenuationCallback distanceAttenuationCallback;
    float minDistance;
    float maxDistance;

    void SetIdentity();
};
static_assert(offsetof(AudioSpatializerData, distanceAttenuationCallback) == 144, "spatializer data layout");

// What a source tells the ambisonic decoder of each of its ambisonic voices (the decoder DSP's
// effect data): the spatializer's first fields, then the output's channel count, the voice's
// volume and the decoder's parameter values (+infinity: not set, read back from the decoder).
struct AudioAmbisonicDecoderData
{
    float listenerMatrix[16];
    float sourceMatrix[16];
    float spatialBlend = 0.0f;
    float reverbZoneMix = 0.0f;
    float spread = 0.0f;
    float stereoPan = 0.0f;
    AudioDistanceAttenuationCallback distanceAttenuationCallback = nullptr;
    int32_t outputChannels = 0;
    float volume = 1.0f;
    dynamic_array<float> parameters{kMemAudio};

    AudioAmbisonicDecoderData();
};
static_assert(offsetof(AudioAmbisonicDecoderData, outputChannels) == 152 &&
        offsetof(AudioAmbisonicDecoderData, parameters) == 160,
    "ambisonic decoder data layout");
static_assert(sizeof(AudioSpatializerData) == 160, "spatializer data is 160 bytes");

// Read by every effect on the mixing thread; the main thread writes the flags, rate and buffer
// length, the master effect advances the clock.
struct SharedHostState
{
    std::atomic<uint64_t> dspClock{0};
    std::atomic<uint32_t> flags{0};
    std::atomic<uint32_t> sampleRate{0};
    std::atomic<uint32_t> dspBufferLength{0};

    enum : uint32_t
    {
        kUpdated = 1 << 0,  // from the first update on
        kPaused = 1 << 1,
    };
};
SharedHostState& GetSharedHostState();

struct AudioEffectDescriptor;

struct AudioEffectState
{
    uint32_t recordSize;  // 80
    uint32_t sampleRate;
    uint64_t currentTick;
    uint64_t previousTick;
    float* sideChainBuffer;
    void* effectData;
    uint32_t flags;
    uint32_t padding0;
    SharedHostState* hostState;
    AudioSpatializerData* spatializerData;
    uint32_t dspBufferLength;
    uint32_t hostVersion;
    void* extraData;
    uint8_t reserved[32];
    AudioEffectDescriptor* descriptor;
    FMOD::DSP* dsp;

    enum : uint32_t
    {
        kHostFlagsMask = 3,
        kSideChainTarget = 1 << 3,
    };
};
static_assert(sizeof(AudioEffectState) == 128, "effect states are 128 bytes");
static_assert(offsetof(AudioEffectState, extraData) == 72 && offsetof(AudioEffectState, descriptor) == 112,
    "effect state layout");

constexpr uint32_t kAudioEffectHostVersion = 0x00010402;
// The kit's results the adapters answer with.
constexpr FMOD_RESULT kAudioEffectMissingState = FMOD_ERR_INVALID_HANDLE;
constexpr FMOD_RESULT kAudioEffectFailed = FMOD_ERR_UNSUPPORTED;

// The kit description and a copy of the definition, shared by every wrapper and DSP made from one
// definition; the last holder frees it.
struct AudioEffectDescriptor
{
    FMOD_DSP_DESCRIPTION kitDescription;
    dynamic_array<FMOD_DSP_PARAMETERDESC> kitParameters;
    dynamic_array<char*> descriptionTexts;
    AudioEffectDefinition definition;  // its parameters point at the copy below
    dynamic_array<AudioEffectParameterDefinition> parameters;
    std::atomic<int32_t> refCount{0};

    explicit AudioEffectDescriptor(const AudioEffectDefinition& source);
    ~AudioEffectDescriptor();
    void Retain() { refCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    // Number of descriptors not yet freed.
    static int32_t LiveCount();
};

class AudioEffectInternal
{
public:
    explicit AudioEffectInternal(const AudioEffectDefinition& definition);
    AudioEffectInternal(const AudioEffectInternal& other);
    AudioEffectInternal& operator=(const AudioEffectInternal& other);
    ~AudioEffectInternal();

    // A DSP running the definition, or null. spatializerData (optional) gets the instance's own
    // spatializer record, or the manager's listener data for a definition that reads it.
    FMOD::DSP* CreateDSP(FMOD::System* system, void* effectData, float* sideChainBuffer, void* extraData,
        AudioSpatializerData** spatializerData);

    const AudioEffectDefinition& GetDefinition() const { return m_Descriptor->definition; }
    AudioEffectDescriptor* GetDescriptor() const { return m_Descriptor; }

    // Refreshes the manager's registry from the native plug-ins; null (count 0) when empty or
    // while audio is disabled.
    static AudioEffectInternal** UpdateRegisteredEffects(int32_t& count);
    // Appends every registered wrapper whose definition flags share a bit with the mask.
    static void FindEffects(dynamic_array<AudioEffectInternal*>& found, uint64_t mask);

    bool m_Keep = true;

private:
    static FMOD_RESULT DSPCreate(FMOD_DSP_STATE* kitState);
    static FMOD_RESULT DSPRelease(FMOD_DSP_STATE* kitState);
    static FMOD_RESULT DSPReset(FMOD_DSP_STATE* kitState);
    static FMOD_RESULT DSPRead(FMOD_DSP_STATE* kitState, float* in, float* out, uint32_t length, int32_t inChannels,
        int32_t outChannels);
    static FMOD_RESULT DSPSetPosition(FMOD_DSP_STATE* kitState, uint32_t position);
    static FMOD_RESULT DSPSetParameter(FMOD_DSP_STATE* kitState, int32_t index, float value);
    static FMOD_RESULT DSPGetParameter(FMOD_DSP_STATE* kitState, int32_t index, float* value, char* valueText);

    friend struct AudioEffectDescriptor;
    AudioEffectDescriptor* m_Descriptor;
};

// The native plug-ins' effects: each registered source answers its definitions (count, and an
// array of definition pointers it keeps alive). Main thread only.
typedef int32_t (*AudioPluginEffectSource)(AudioEffectDefinition*** definitions);
void RegisterAudioPluginEffectSource(AudioPluginEffectSource source);
void UnregisterAudioPluginEffectSource(AudioPluginEffectSource source);

namespace AudioMath
{
    // (1 - f, f) with f = (1 - a)^(1/b), by fast base-2 approximations; (1, b) for b <= 0.
    std::pair<float, float> SmoothingCoefficients(float a, float b);
    // 2^x as (0.31772992 f^2 + 0.6822701 f + 1) 2^i over the integer and fractional parts (x at least -127).
    float FastPow2(float x);
    float FastPow10(float x);
    // log2 of a positive m 2^e as e + d(1.4379071 + d(0.19438113 d - 0.6322882)), d = m - 1.
    float FastLog2(float x);
}
