// Plays a sample provider through a kit channel driven by a custom DSP that drains the provider on
// the mixing thread. Created, released and destroyed on the main thread.
#pragma once

#include "Modules/Audio/AudioSampleProvider.h"
#include "Modules/Audio/sound/SoundChannel.h"
#include "Platform/SoundKit/SoundKit.h"

class AudioSampleProviderChannel
{
public:
    // A playing channel for the provider with this id, or null (no provider, no system, a kit failure).
    static AudioSampleProviderChannel* Create(AudioSampleProvider::ProviderId providerId);
    // Releases every live channel's DSP and kit channel (the system is closing); they stay alive.
    static void ReleaseAll();
    static size_t LiveCount();
    // Deletes the channel under the audio label.
    static void Destroy(AudioSampleProviderChannel* channel);

    AudioSampleProviderChannel();
    ~AudioSampleProviderChannel();
    AudioSampleProviderChannel(const AudioSampleProviderChannel&) = delete;
    AudioSampleProviderChannel& operator=(const AudioSampleProviderChannel&) = delete;

    // Stops the channel and releases the DSP.
    void Release();

    const SoundChannel& GetChannel() const { return m_Channel; }
    FMOD::DSP* GetDSP() const { return m_Dsp; }
    AudioSampleProvider* GetProvider() const { return m_SampleProvider; }
    // Drops the provider reference (the read callback then fails every block); for tests.
    void ForgetProvider();

    static FMOD_RESULT ReadCallback(FMOD_DSP_STATE* state, float* inbuffer, float* outbuffer, uint32_t length,
        int32_t inchannels, int32_t outchannels);

private:
    bool Start();

    FMOD::DSP* m_Dsp = nullptr;
    SoundChannel m_Channel;
    AudioSampleProvider* m_SampleProvider = nullptr;
};
