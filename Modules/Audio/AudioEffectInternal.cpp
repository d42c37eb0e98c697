/*
 * Adapts effect definitions to FMOD DSPs and keeps the list of registered effects. A
 * reference-counted descriptor holds a private copy of a definition plus the FMOD description
 * built from it; wrappers and live DSP states each hold a reference, so a DSP can outlast the
 * wrapper that made it. CreateDSP allocates a state and passes it as user data, and each kit
 * callback fetches it from there, calls the definition's matching function and maps the result.
 * UpdateRegisteredEffects rebuilds the list from the plugin sources, and small approximations of
 * log2 and pow2 at the end serve parameter smoothing.
 */
#include "Modules/Audio/AudioEffectInternal.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Modules/Audio/AudioManager.h"
#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
    // Relaxed order is enough throughout, as the number guards no other data.
    std::atomic<int32_t> s_LiveDescriptors{0};

    dynamic_array<AudioPluginEffectSource>& PluginEffectSources()
    {
        // Constructed on first use, so a source registered during static initialisation finds the
        // array ready.
        static dynamic_array<AudioPluginEffectSource> sources(kMemAudio);
        return sources;
    }

    // Bounded: a definition's name need not end in a NUL within its 32 bytes.
    bool SameName(const char* a, const char* b)
    {
        return strncmp(a, b, 32) == 0;
    }

    // The effect state of a kit callback; fails with the fetch's result, or an invalid handle for none.
    FMOD_RESULT FetchState(FMOD_DSP_STATE* kitState, AudioEffectState*& state)
    {
        // Stays null if nothing was stored, which the last line turns into
        // kAudioEffectMissingState, so callers can use the state whenever they get FMOD_OK.
        void* data = nullptr;
        const FMOD_RESULT got = kitState->instance->getUserData(&data);
        if (got != FMOD_OK)
            return got;
        state = static_cast<AudioEffectState*>(data);
        return state ? FMOD_OK : kAudioEffectMissingState;
    }

    FMOD_RESULT MapResult(int32_t result)
    {
        // Definitions report success as 0; any other value, positive or negative, becomes the same
        // failure code.
        return result == 0 ? FMOD_OK : kAudioEffectFailed;
    }

    void RefreshFromHost(AudioEffectState& state)
    {
        const SharedHostState& host = GetSharedHostState();
        // Only bits inside the mask follow the host. With a mask of 3, state flags 0x12 and host
        // flags 0x01 give 0x11: bit 4 stays, bit 1 is cleared and bit 0 is set.
        state.flags = (state.flags & ~uint32_t(AudioEffectState::kHostFlagsMask)) |
            (host.flags.load(std::memory_order_relaxed) & AudioEffectState::kHostFlagsMask);
        state.currentTick = host.dspClock.load(std::memory_order_relaxed);
        state.sampleRate = host.sampleRate.load(std::memory_order_relaxed);
        state.dspBufferLength = host.dspBufferLength.load(std::memory_order_relaxed);
    }

    void FreeState(AudioEffectState* state)
    {
        LUDEX_FREE(kMemAudio, state);
    }
}

SharedHostState& GetSharedHostState()
{
    static SharedHostState state;
    return state;
}

void AudioSpatializerData::SetIdentity()
{
    memset(this, 0, sizeof(*this));
    // A step of 5 walks the diagonal of a flat 4x4 matrix: entries 0, 5, 10 and 15.
    for (int i = 0; i < 4; ++i)
        listenerMatrix[i * 5] = sourceMatrix[i * 5] = 1.0f;
}

AudioAmbisonicDecoderData::AudioAmbisonicDecoderData()
{
    for (int i = 0; i < 16; ++i)
        listenerMatrix[i] = sourceMatrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
}

// ---- descriptor ----

AudioEffectDescriptor::AudioEffectDescriptor(const AudioEffectDefinition& source)
    : kitDescription{}, kitParameters(kMemAudio), descriptionTexts(kMemAudio), definition(source), parameters(kMemAudio)
{
    // A definition that names parameters but gives none has none.
    const uint32_t count = source.parameters ? source.parameterCount : 0;
    // The copied definition is corrected too, so its count and its parameter pointer always agree.
    definition.parameterCount = count;
    parameters.resize_uninitialized(count);
    if (count)
        memcpy(parameters.data(), source.parameters, count * sizeof(AudioEffectParameterDefinition));
    // Points at the descriptor's own copy, so the caller's parameter array is not needed after
    // construction.
    definition.parameters = count ? parameters.data() : nullptr;

    // The precision of 31 stops the read before the end of a 32-byte name that has no NUL, and
    // snprintf adds the terminator. Such a name loses its last character.
    snprintf(kitDescription.name, sizeof(kitDescription.name), "%.*s", 31, source.name);
    kitDescription.create = &AudioEffectInternal::DSPCreate;
    kitDescription.release = &AudioEffectInternal::DSPRelease;
    kitDescription.reset = &AudioEffectInternal::DSPReset;
    kitDescription.read = &AudioEffectInternal::DSPRead;
    kitDescription.setposition = &AudioEffectInternal::DSPSetPosition;
    kitDescription.setparameter = &AudioEffectInternal::DSPSetParameter;
    kitDescription.getparameter = &AudioEffectInternal::DSPGetParameter;
    kitDescription.numparameters = int32_t(count);
    // Sized once, before its address goes into the kit description below; growing it later would
    // leave that pointer dangling.
    kitParameters.resize_initialized(count, FMOD_DSP_PARAMETERDESC{});
    descriptionTexts.resize_initialized(count, nullptr);
    for (uint32_t i = 0; i < count; ++i)
    {
        const AudioEffectParameterDefinition& p = parameters[i];
        FMOD_DSP_PARAMETERDESC& k = kitParameters[i];
        k.min = p.minimum;
        k.max = p.maximum;
        k.defaultval = p.defaultValue;
        // Copies the full fixed-size field and adds no terminator of its own.
        memcpy(k.name, p.name, sizeof(k.name));
        memcpy(k.label, p.unit, sizeof(k.label));
        // A missing description becomes an empty string, so the kit's description pointer is never
        // null.
        const char* text = p.description ? p.description : "";
        const size_t length = strlen(text);
        descriptionTexts[i] = static_cast<char*>(LUDEX_MALLOC(kMemAudio, length + 1));
        memcpy(descriptionTexts[i], text, length + 1);
        k.description = descriptionTexts[i];
    }
    kitDescription.paramdesc = count ? kitParameters.data() : nullptr;
    s_LiveDescriptors.fetch_add(1, std::memory_order_relaxed);
}

AudioEffectDescriptor::~AudioEffectDescriptor()
{
    // The texts are raw allocations that the array does not free by itself.
    for (char* text : descriptionTexts)
        LUDEX_FREE(kMemAudio, text);
    s_LiveDescriptors.fetch_sub(1, std::memory_order_relaxed);
}

void AudioEffectDescriptor::Release()
{
    // fetch_sub returns the count before the decrease, so 1 means this was the last reference.
    // Acquire-release order makes other threads' earlier use of the descriptor visible before it
    // is deleted.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        LUDEX_DELETE(this, kMemAudio);
}

int32_t AudioEffectDescriptor::LiveCount()
{
    return s_LiveDescriptors.load(std::memory_order_relaxed);
}

// ---- wrapper ----

AudioEffectInternal::AudioEffectInternal(const AudioEffectDefinition& definition)
    : m_Descriptor(LUDEX_NEW(AudioEffectDescriptor, kMemAudio)(definition))
{
    m_Descriptor->Retain();
}

AudioEffectInternal::AudioEffectInternal(const AudioEffectInternal& other)
    : m_Keep(other.m_Keep), m_Descriptor(other.m_Descriptor)
{
    // Copies share one descriptor and do not duplicate the definition.
    m_Descriptor->Retain();
}

AudioEffectInternal& AudioEffectInternal::operator=(const AudioEffectInternal& other)
{
    if (this != &other)
    {
        // Retain comes before release so that the count cannot touch zero when both wrappers share
        // a descriptor: it goes from 2 to 3 and back to 2.
        other.m_Descriptor->Retain();
        m_Descriptor->Release();
        m_Descriptor = other.m_Descriptor;
        m_Keep = other.m_Keep;
    }
    return *this;
}

AudioEffectInternal::~AudioEffectInternal()
{
    // DSPs still alive keep the descriptor through the reference in their state.
    m_Descriptor->Release();
}

FMOD::DSP* AudioEffectInternal::CreateDSP(FMOD::System* system, void* effectData, float* sideChainBuffer,
    void* extraData, AudioSpatializerData** spatializerData)
{
    if (system == nullptr)
        return nullptr;
    AudioEffectState* state = static_cast<AudioEffectState*>(LUDEX_MALLOC(kMemAudio, sizeof(AudioEffectState)));
    // Zeroing gives a null spatializer record, a previous tick of 0 and no flags, which the code
    // below and the callbacks rely on.
    memset(state, 0, sizeof(*state));
    state->recordSize = 80;
    state->effectData = effectData;
    state->sideChainBuffer = sideChainBuffer;
    state->extraData = extraData;
    state->hostState = &GetSharedHostState();
    state->hostVersion = kAudioEffectHostVersion;
    if (m_Descriptor->definition.flags & kAudioEffectSideChainTarget)
        state->flags |= AudioEffectState::kSideChainTarget;
    state->descriptor = m_Descriptor;
    // This reference belongs to the state. DSPRelease gives it back, or the failure path below
    // does.
    m_Descriptor->Retain();
    // The create callback finds the state through this field. The description is shared by all
    // DSPs of the descriptor, so calls to CreateDSP on one descriptor must not overlap.
    m_Descriptor->kitDescription.userdata = state;
    FMOD::DSP* dsp = nullptr;
    const FMOD_RESULT created = system->createDSP(&m_Descriptor->kitDescription, &dsp);
    // Cleared so that the shared description does not keep a pointer to one DSP's state.
    m_Descriptor->kitDescription.userdata = nullptr;
    if (created != FMOD_OK || dsp == nullptr)
    {
        // The create adapter freed a spatializer record it made before the definition failed.
        m_Descriptor->Release();
        FreeState(state);
        return nullptr;
    }
    // Known only once createDSP has returned, so the field is still null while the definition's
    // create function runs.
    state->dsp = dsp;
    // An effect's own spatializer record takes precedence over the manager's listener data. With
    // neither, the caller's pointer is left as it was.
    if (spatializerData)
    {
        if (state->spatializerData)
            *spatializerData = state->spatializerData;
        else if (m_Descriptor->definition.flags & kAudioEffectReadsListenerData)
        {
            AudioManager* manager = GetAudioManagerPtr();
            *spatializerData = manager ? &manager->GetListenerData() : nullptr;
        }
    }
    return dsp;
}

// ---- kit callbacks (the kit's mixing thread) ----

FMOD_RESULT AudioEffectInternal::DSPCreate(FMOD_DSP_STATE* kitState)
{
    AudioEffectState* state = nullptr;
    const FMOD_RESULT fetched = FetchState(kitState, state);
    if (fetched != FMOD_OK)
        return fetched;
    // Done before the definition's create function, which can then already read the sample rate
    // and buffer length.
    RefreshFromHost(*state);
    const AudioEffectDefinition& definition = state->descriptor->definition;
    if (definition.flags & kAudioEffectSpatializer)
    {
        state->spatializerData = static_cast<AudioSpatializerData*>(
            LUDEX_MALLOC(kMemAudio, sizeof(AudioSpatializerData)));
        // malloc leaves the record uninitialised, so it is set before the definition sees it.
        state->spatializerData->SetIdentity();
    }
    // A definition without a create function counts as a success.
    const FMOD_RESULT result = definition.create ? MapResult(definition.create(state)) : FMOD_OK;
    if (result != FMOD_OK && state->spatializerData)
    {
        // The kit does not release a DSP whose create failed: nothing else frees the record.
        LUDEX_FREE(kMemAudio, state->spatializerData);
        state->spatializerData = nullptr;
    }
    return result;
}

FMOD_RESULT AudioEffectInternal::DSPRelease(FMOD_DSP_STATE* kitState)
{
    AudioEffectState* state = nullptr;
    const FMOD_RESULT fetched = FetchState(kitState, state);
    if (fetched != FMOD_OK)
        return fetched;
    // Cleared first, so a further callback on this DSP gets the missing-state result instead of a
    // freed state.
    kitState->instance->setUserData(nullptr);
    // Kept in a local because the definition used below lives inside the descriptor; the reference
    // is dropped only after the last use of it.
    AudioEffectDescriptor* descriptor = state->descriptor;
    const AudioEffectDefinition& definition = descriptor->definition;
    const FMOD_RESULT result = definition.release ? MapResult(definition.release(state)) : FMOD_OK;
    // Only a record made by DSPCreate is owned by the state, hence the flag check.
    if (state->spatializerData && (definition.flags & kAudioEffectSpatializer))
        LUDEX_FREE(kMemAudio, state->spatializerData);
    descriptor->Release();
    FreeState(state);
    // A failure in the definition's release function is reported, but the memory has been freed
    // all the same.
    return result;
}

FMOD_RESULT AudioEffectInternal::DSPReset(FMOD_DSP_STATE* kitState)
{
    AudioEffectState* state = nullptr;
    const FMOD_RESULT fetched = FetchState(kitState, state);
    if (fetched != FMOD_OK)
        return fetched;
    const AudioEffectDefinition& definition = state->descriptor->definition;
    return definition.reset ? MapResult(definition.reset(state)) : FMOD_OK;
}

FMOD_RESULT AudioEffectInternal::DSPRead(FMOD_DSP_STATE* kitState, float* in, float* out, uint32_t length,
    int32_t inChannels, int32_t outChannels)
{
    AudioEffectState* state = nullptr;
    const FMOD_RESULT fetched = FetchState(kitState, state);
    if (fetched != FMOD_OK)
        return fetched;
    // Brings in the clock that the side-chain check below compares with the previous block's.
    RefreshFromHost(*state);
    // A negative channel count is taken as zero, so it cannot turn into a huge size.
    const size_t sideChainFloats = size_t(length) * size_t(inChannels > 0 ? inChannels : 0);
    const bool sideChain = state->sideChainBuffer && (state->flags & AudioEffectState::kSideChainTarget);
    // After a gap the side chain was not refilled since the last block: it is silence.
    const bool stale = sideChain && state->currentTick - state->previousTick > length;
    // With blocks of 1024 and a previous tick of 4096, a current tick of 5120 is one block on and
    // the buffer is kept. At 6144 the distance is 2048, so a block was missed and the old content
    // is cleared before processing.
    if (stale)
        memset(state->sideChainBuffer, 0, sideChainFloats * sizeof(float));
    const AudioEffectDefinition& definition = state->descriptor->definition;
    FMOD_RESULT result = FMOD_OK;
    // Without a process function the samples pass through, but only when the channel counts match;
    // otherwise the output is not written.
    if (definition.process)
        result = MapResult(definition.process(state, in, out, length, inChannels, outChannels));
    else if (in != out && inChannels == outChannels)
        memmove(out, in, sideChainFloats * sizeof(float));
    // The block has been consumed, so the next one starts from silence. A stale buffer was already
    // cleared above.
    if (sideChain && !stale)
        memset(state->sideChainBuffer, 0, sideChainFloats * sizeof(float));
    // Updated even when processing failed, so a failure does not look like a gap in the next
    // block.
    state->previousTick = state->currentTick;
    return result;
}

FMOD_RESULT AudioEffectInternal::DSPSetPosition(FMOD_DSP_STATE* kitState, uint32_t position)
{
    AudioEffectState* state = nullptr;
    const FMOD_RESULT fetched = FetchState(kitState, state);
    if (fetched != FMOD_OK)
        return fetched;
    const AudioEffectDefinition& definition = state->descriptor->definition;
    return definition.setPosition ? MapResult(definition.setPosition(state, position)) : FMOD_OK;
}

FMOD_RESULT AudioEffectInternal::DSPSetParameter(FMOD_DSP_STATE* kitState, int32_t index, float value)
{
    AudioEffectState* state = nullptr;
    const FMOD_RESULT fetched = FetchState(kitState, state);
    if (fetched != FMOD_OK)
        return fetched;
    const AudioEffectDefinition& definition = state->descriptor->definition;
    // The index goes on unchecked; the definition's function has to deal with one out of range.
    return definition.setFloatParameter ? MapResult(definition.setFloatParameter(state, index, value)) : FMOD_OK;
}

FMOD_RESULT AudioEffectInternal::DSPGetParameter(FMOD_DSP_STATE* kitState, int32_t index, float* value, char* valueText)
{
    AudioEffectState* state = nullptr;
    const FMOD_RESULT fetched = FetchState(kitState, state);
    if (fetched != FMOD_OK)
        return fetched;
    const AudioEffectDefinition& definition = state->descriptor->definition;
    // Without a getter the call still succeeds, but value and valueText are left untouched.
    return definition.getFloatParameter
        ? MapResult(definition.getFloatParameter(state, index, value, valueText))
        : FMOD_OK;
}

// ---- registry ----

void RegisterAudioPluginEffectSource(AudioPluginEffectSource source)
{
    dynamic_array<AudioPluginEffectSource>& sources = PluginEffectSources();
    // Each source is kept once, so registering it again changes nothing and one unregistration
    // removes it.
    for (AudioPluginEffectSource s : sources)
        if (s == source)
            return;
    sources.push_back(source);
}

void UnregisterAudioPluginEffectSource(AudioPluginEffectSource source)
{
    dynamic_array<AudioPluginEffectSource>& sources = PluginEffectSources();
    for (size_t i = 0; i < sources.size(); ++i)
        if (sources[i] == source)
        {
            // Erasing keeps the remaining sources in order, which decides whose definition comes
            // first when two share a name.
            sources.erase(sources.begin() + i);
            return;
        }
}

// Works by mark and sweep: clear all marks, mark or add what the sources offer now, then delete
// what stayed unmarked. The result points into the manager's own array, so it holds only until
// that array next changes.
AudioEffectInternal** AudioEffectInternal::UpdateRegisteredEffects(int32_t& count)
{
    count = 0;
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->m_DisableAudio || manager->GetFMODSystem() == nullptr)
        return nullptr;
    dynamic_array<AudioEffectInternal*>& effects = manager->GetRegisteredEffects();
    for (AudioEffectInternal* effect : effects)
        effect->m_Keep = false;
    for (AudioPluginEffectSource source : PluginEffectSources())
    {
        AudioEffectDefinition** definitions = nullptr;
        const int32_t n = source(&definitions);
        // A source that leaves the list null or reports no definitions contributes nothing.
        for (int32_t i = 0; definitions && i < n; ++i)
        {
            const AudioEffectDefinition* definition = definitions[i];
            if (definition == nullptr)
                continue;
            AudioEffectInternal* existing = nullptr;
            // The name alone identifies an effect. The first definition with a name wins, and a
            // later one, even with other content, only keeps the existing effect registered.
            for (AudioEffectInternal* effect : effects)
                if (SameName(effect->GetDefinition().name, definition->name))
                {
                    existing = effect;
                    break;
                }
            if (existing)
                existing->m_Keep = true;
            else
                effects.push_back(LUDEX_NEW(AudioEffectInternal, kMemAudio)(*definition));
        }
    }
    for (size_t i = 0; i < effects.size();)
    {
        // The index advances only past a kept effect. When A is dropped from A, B, C, the last
        // entry moves down to give C, B, and index 0 is tested again for C. The order of effects
        // can therefore change.
        if (effects[i]->m_Keep)
        {
            ++i;
            continue;
        }
        LUDEX_DELETE(effects[i], kMemAudio);
        effects[i] = effects.back();
        effects.pop_back();
    }
    count = int32_t(effects.size());
    return effects.empty() ? nullptr : effects.data();
}

void AudioEffectInternal::FindEffects(dynamic_array<AudioEffectInternal*>& found, uint64_t mask)
{
    int32_t count = 0;
    AudioEffectInternal** effects = UpdateRegisteredEffects(count);
    for (int32_t i = 0; i < count; ++i)
        if (effects[i]->GetDefinition().flags & mask)
            found.push_back(effects[i]);
}

// ---- smoothing ----

float AudioMath::FastLog2(float x)
{
    uint32_t bits;
    memcpy(&bits, &x, sizeof(bits));
    const int32_t exponent = int32_t((bits >> 23) & 0xFF);
    const uint32_t mantissaBits = (bits & 0x007FFFFFu) | 0x3F800000u;
    float m;
    memcpy(&m, &mantissaBits, sizeof(m));
    m -= 1.0f;
    return float(exponent - 127) + m * 1.4379071f + m * m * (m * 0.19438113f - 0.6322882f);
}

float AudioMath::FastPow2(float y)
{
    // The clamp keeps the exponent field built below within 0 to 254, short of the 255 that
    // encodes infinity. At -127 the field is 0, so the result is exactly 0.
    y = y < -127.0f ? -127.0f : y > 127.0f ? 127.0f : y;
    const float i = std::floor(y);
    const float r = y - i;
    const uint32_t bits = uint32_t(int32_t(i) + 127) << 23;
    float scale;
    memcpy(&scale, &bits, sizeof(scale));
    // A quadratic covers the fraction and the scale supplies the whole power. For 1.5, r is 0.5
    // and the scale is 2, giving about 2.841 against a true 2.828.
    return (0.31772992f * r * r + 0.6822701f * r + 1.0f) * scale;
}

float AudioMath::FastPow10(float y)
{
    // The factor is close to log2(10), so 1 gives about 10.03. Beyond roughly 38.2 either way, the
    // clamp in FastPow2 takes over.
    return FastPow2(3.322996f * y);
}

std::pair<float, float> AudioMath::SmoothingCoefficients(float a, float b)
{
    // Written as a negated comparison so that a NaN also lands here and never reaches the
    // division. The second value is b itself, so 0 gives 1 and 0.
    if (!(b > 0.0f))
        return {1.0f, b};
    // Computes (1 - a) to the power 1/b, the share left after one of b equal steps. With a = 0.75
    // and b = 2, log2(0.25) is -2, half of that is -1, and f is 0.5; two steps leave 0.25, which
    // is 1 - a.
    const float f = FastPow2(FastLog2(1.0f - a) / b);
    return {1.0f - f, f};
}
