// The audio-track table of a video playback object: per audio track of the movie, where its samples
// go (an audio source in the scene, a playback channel of its own, or only a sample provider).
#pragma once

#include <cstdint>

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/dynamic_array.h"

class AudioSampleProvider;
class AudioSampleProviderChannel;
class Object;

// A track's samples turned into a movie clip's format: mono, 16-bit, 22,050 Hz.
struct MovieAudioConverter
{
    uint32_t sampleRate = 0;  // the track's
    double position = -1.0;   // of the next output sample, in input frames after the last call's
    float last = 0.0f;        // the last call's last mono sample
};

struct AudioTrackOutput
{
    int32_t audioSource = 0;  // instance id of the target audio source, 0 for none
    bool routeToAudioSource = false;
    AudioSampleProviderChannel* channel = nullptr;
    AudioSampleProvider* sampleProvider = nullptr;  // a counted reference, or null
    bool enabled = false;
    bool providerReady = false;
    bool providerOnly = false;
    // The track plays through a clip of the movie's audio, made when the track's output is set up
    // (its instance id); the tap's converted samples wait in moviePending for the main thread.
    bool routeToMovieClip = false;
    int32_t movieClip = 0;
    MovieAudioConverter movieConverter;
    dynamic_array<int16_t> moviePending{kMemVideo};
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
    // The clip a track routed to one plays, once its output is set up; else null.
    Object* GetAudioTrackMovieClip(uint16_t track) const;
    // Converts interleaved frames of a track for its movie clip (the thread that renders the audio).
    void QueueMovieAudio(uint16_t track, const float* frames, uint32_t count, uint16_t channels);
    // Hands the converted samples to the tracks' clips (main thread).
    void FlushMovieAudio();

    dynamic_array<AudioTrackOutput>& GetAudioTrackOutputs() { return m_AudioTrackOutputs; }
    // Drops every track's provider reference and channel.
    void ClearAudioTrackOutputs();

private:
    dynamic_array<AudioTrackOutput> m_AudioTrackOutputs;
    // Guards the tracks' movie converters and pending samples.
    Mutex m_MovieAudioMutex;
};
