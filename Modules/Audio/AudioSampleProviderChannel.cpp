/*
 * Plays a sample provider through FMOD by way of a custom DSP whose read callback pulls frames
 * from the provider. Create takes a reference to the provider and Start builds the DSP and a
 * channel playing it; from then on FMOD drives ReadCallback. Release takes the playback down but
 * keeps the provider reference, which goes with the object. A set of live channels, used without a
 * lock, lets ReleaseAll stop them together.
 */
#include "Modules/Audio/AudioSampleProviderChannel.h"

#include <set>

#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/sound/SoundCommon.h"
#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
    const char* const kProviderChannelFile = "./Modules/Audio/AudioSampleProviderChannel";
    constexpr FMOD_MODE kProviderChannelMode = 0x52;

    // Every live channel, by address (main thread).
    std::set<AudioSampleProviderChannel*>& LiveChannels()
    {
        static std::set<AudioSampleProviderChannel*> channels;
        return channels;
    }
}

AudioSampleProviderChannel::AudioSampleProviderChannel()
{
    LiveChannels().insert(this);
}

// Playback ends first, so the DSP that calls into the provider is released before the provider's
// reference is given up.
AudioSampleProviderChannel::~AudioSampleProviderChannel()
{
    Release();
    LiveChannels().erase(this);
    ForgetProvider();
}

void AudioSampleProviderChannel::ForgetProvider()
{
    if (m_SampleProvider)
        m_SampleProvider->Release();
    m_SampleProvider = nullptr;
}

// Answers null for an unknown provider id, missing or disabled audio, or an FMOD failure.
// Otherwise the caller owns the channel and ends it with Destroy.
AudioSampleProviderChannel* AudioSampleProviderChannel::Create(AudioSampleProvider::ProviderId providerId)
{
    AudioSampleProviderChannel* channel = LUDEX_NEW(AudioSampleProviderChannel, kMemAudio)();
    channel->m_SampleProvider = AudioSampleProvider::Acquire(providerId);
    if (!channel->Start())
    {
        Destroy(channel);
        return nullptr;
    }
    return channel;
}

bool AudioSampleProviderChannel::Start()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (m_SampleProvider == nullptr || manager == nullptr || manager->IsAudioDisabled())
        return false;
    FMOD::System* system = manager->GetFMODSystem();
    // ReadCallback ignores the number of frames it gets, so the provider must fill each block
    // itself, with silence where data is missing.
    m_SampleProvider->SetSilencePadding(true);
    FMOD_DSP_DESCRIPTION dspDesc = {};
    snprintf(dspDesc.name, sizeof(dspDesc.name), "%s", "AudioSampleProviderChannel");
    dspDesc.channels = m_SampleProvider->GetChannelCount();
    dspDesc.read = &AudioSampleProviderChannel::ReadCallback;
    // FMOD hands this pointer back in ReadCallback, so the object has to outlive the DSP.
    dspDesc.userdata = this;
    FMOD::DSP* customDsp = nullptr;
    if (SOUND_CHECK_TEXT(kProviderChannelFile, system->createDSP(&dspDesc, &customDsp),
            "system->createDSP(&dspDesc, &customDsp)") != FMOD_OK ||
        customDsp == nullptr)
        return false;
    m_Dsp = customDsp;
    FMOD::Channel* customChannel = nullptr;
    // The channel starts paused, which leaves time to set its mode and frequency before anything
    // is heard.
    if (SOUND_CHECK_TEXT(kProviderChannelFile, system->playDSP(FMOD_CHANNEL_FREE, customDsp, true, &customChannel),
            "system->playDSP(FMOD_CHANNEL_FREE, customDsp, true, &customChannel)") != FMOD_OK ||
        customChannel == nullptr)
    {
        m_Dsp->release();
        m_Dsp = nullptr;
        return false;
    }
    const FMOD_MODE mode = kProviderChannelMode;
    SOUND_CHECK_TEXT(kProviderChannelFile, customChannel->setMode(mode), "customChannel->setMode(mode)");
    // FMOD resamples from this rate to the mixer's. A failure of this call or of setMode does not
    // make Start fail.
    SOUND_CHECK_TEXT(kProviderChannelFile, customChannel->setFrequency(float(m_SampleProvider->GetSampleRate())),
        "customChannel->setFrequency(m_SampleProvider->GetSampleRate())");
    m_Channel = SoundChannel::Create(SoundHandle(), true);
    SoundChannelInstance* instance = m_Channel.Get();
    instance->SetFMODChannel(customChannel);
    instance->m_Paused = false;
    // Comes last, once the instance has its FMOD channel and is marked as not paused.
    instance->UpdatePauseState();
    return true;
}

void AudioSampleProviderChannel::Destroy(AudioSampleProviderChannel* channel)
{
    LUDEX_DELETE(channel, kMemAudio);
}

// Stops the channel before releasing the DSP it plays. Both members are cleared, so the destructor
// can call this again after ReleaseAll.
void AudioSampleProviderChannel::Release()
{
    if (SoundChannelInstance* instance = m_Channel.Get())
        instance->Stop();
    m_Channel = SoundChannel();
    if (m_Dsp)
    {
        SOUND_CHECK_TEXT(kProviderChannelFile, m_Dsp->release(), "m_Dsp->release()");
        m_Dsp = nullptr;
    }
}

void AudioSampleProviderChannel::ReleaseAll()
{
    // Release leaves the set unchanged, so the iteration stays valid; the objects still have to be
    // destroyed by their owners.
    for (AudioSampleProviderChannel* channel : LiveChannels())
        channel->Release();
}

size_t AudioSampleProviderChannel::LiveCount()
{
    return LiveChannels().size();
}

FMOD_RESULT AudioSampleProviderChannel::ReadCallback(FMOD_DSP_STATE* state, float*, float* outbuffer, uint32_t length,
    int32_t inchannels, int32_t)
{
    AudioSampleProviderChannel* channel = nullptr;
    SOUND_CHECK_TEXT(kProviderChannelFile, state->instance->getUserData((void**)&channel),
        "dsp->getUserData((void**)&channel)");
    if (channel == nullptr || channel->m_SampleProvider == nullptr)
        return FMOD_ERR_INTERNAL;
    // FMOD gives the length in frames, so 1024 frames of 2 channels ask for 2048 floats. A
    // negative channel count becomes 0 instead of a huge unsigned number.
    channel->m_SampleProvider->ConsumeSampleFrames(outbuffer, length * uint32_t(inchannels > 0 ? inchannels : 0));
    return FMOD_OK;
}
