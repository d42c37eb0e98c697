// The audio-track table of a video playback object: per audio track of the movie, where its samples
// go (an audio source in the scene, a playback channel of its own, or only a sample provider).
#pragma once

#include <cstdint>

#include "Runtime/Utilities/dynamic_array.h"

class AudioSampleProvider;
class AudioSampleProviderChannel;

struct AudioTrackOutput
{
    int32_t audioSource = 0;  // instance id of the target audio source, 0 for none
    bool routeToAudioSource = false;
    AudioSampleProviderChannel* channel = nullptr;
    AudioSampleProvider* sampleProvider = nullptr;  // a counted reference, or null
    bool enabled = false;
    bool providerReady = false;
    bool providerOnly = false;
};

class MediaComponent
{
public:
    MediaComponent();
    virtual ~MediaComponent();
    MediaComponent(const MediaComponent&) = delete;
    MediaComponent& operator=(const MediaComponent&) = delete;

    // The delivery flag of new sample providers.
    virtual bool GetAudioSampleProviderDelivery() const { return true; }
    // Starts a play that was asked for while the audio outputs were still preparing.
    virtual void ResumeRequestedPlay() {}

    bool IsAudioTrackEnabled(uint16_t track) const;
    bool HasAudioTrackOutput(uint16_t track) const;
    // The track's provider once its output is set up, else null.
    AudioSampleProvider* GetAudioSampleProviderHandle(uint16_t track) const;
    uint32_t GetAudioSampleProviderId(uint16_t track) const;
    bool SetupAudioTrackOutput(uint16_t track, uint16_t channels, uint32_t sampleRate);
    void ResetAudioSampleProviders();

    dynamic_array<AudioTrackOutput>& GetAudioTrackOutputs() { return m_AudioTrackOutputs; }
    // Drops every track's provider reference and channel.
    void ClearAudioTrackOutputs();

private:
    dynamic_array<AudioTrackOutput> m_AudioTrackOutputs;
};
