/*
 * Sets up, feeds and tears down the sound outputs of a movie's audio tracks. Setup sends a track
 * either to a movie clip or to a sample provider, which may in turn feed a channel. For clips, the
 * rendering thread converts samples into a pending buffer and the main thread later passes them
 * on, with a mutex guarding what the two share. Queued samples are dropped until setup has given
 * the track a clip and a sample rate.
 */
#include "Modules/Video/Base/MediaComponent.h"

#include <cmath>

#include "Modules/Audio/Public/AudioModule.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // The track's movie clip while it lives (made at run time, so looked up in memory only).
    Object* MovieClipOf(const AudioTrackOutput& o)
    {
        return o.movieClip != 0 ? Object::FindInstanceIDInMemory(o.movieClip, true) : nullptr;
    }
}

MediaComponent::MediaComponent() : m_AudioTrackOutputs(kMemVideo) {}

MediaComponent::~MediaComponent()
{
    // The table holds raw pointers and instance ids, which the array's own destruction would not
    // release.
    ClearAudioTrackOutputs();
}

void MediaComponent::ClearAudioTrackOutputs()
{
    IAudio& audio = GetAudioModule();
    for (AudioTrackOutput& o : m_AudioTrackOutputs)
    {
        audio.DestroySampleProviderChannel(o.channel);
        o.channel = nullptr;
        // The id is looked up through the provider, so this has to come before the reference is
        // released.
        audio.RemoveSampleProvider(audio.GetSampleProviderId(o.sampleProvider));
        audio.ReleaseSampleProvider(o.sampleProvider);
        o.sampleProvider = nullptr;
        o.providerReady = false;
        Object* clip = MovieClipOf(o);
        {
            // Once the id is zero, QueueMovieAudio turns samples away. The clip was looked up
            // beforehand, because it cannot be found after the id is cleared, and it is destroyed
            // after the lock is released.
            Mutex::AutoLock lock(m_MovieAudioMutex);
            o.movieClip = 0;
            o.moviePending.clear();
        }
        if (clip)
            DestroyObjectHighLevel(clip);
    }
}

bool MediaComponent::IsAudioTrackEnabled(uint16_t track) const
{
    return track < m_AudioTrackOutputs.size() && m_AudioTrackOutputs[track].enabled;
}

// Tells whether the track has somewhere to send its samples, whether or not it is enabled or set
// up.
bool MediaComponent::HasAudioTrackOutput(uint16_t track) const
{
    if (track >= m_AudioTrackOutputs.size())
        return false;
    const AudioTrackOutput& o = m_AudioTrackOutputs[track];
    return o.providerOnly || o.routeToMovieClip || !PPtr<Object>::FromInstanceID(o.audioSource).IsNull();
}

// A track routed to a movie clip can be ready and still give null here, since that route creates
// no provider.
AudioSampleProvider* MediaComponent::GetAudioSampleProviderHandle(uint16_t track) const
{
    if (track < m_AudioTrackOutputs.size() && m_AudioTrackOutputs[track].providerReady)
        return m_AudioTrackOutputs[track].sampleProvider;
    return nullptr;
}

uint32_t MediaComponent::GetAudioSampleProviderId(uint16_t track) const
{
    return GetAudioModule().GetSampleProviderId(GetAudioSampleProviderHandle(track));
}

bool MediaComponent::SetupAudioTrackOutput(uint16_t track, uint16_t channels, uint32_t sampleRate)
{
    // A track without channels or a rate has nothing to set up, which counts as success even when
    // the track is disabled.
    if (channels == 0 || sampleRate == 0)
        return true;
    if (!IsAudioTrackEnabled(track))
        return false;
    IAudio& audio = GetAudioModule();
    AudioTrackOutput& o = m_AudioTrackOutputs[track];
    if (o.routeToMovieClip)
    {
        Object* clip = MovieClipOf(o);
        // A clip that is still alive from an earlier setup is used again.
        if (clip == nullptr)
            clip = audio.CreateAudioClipFromMovie(this);
        Mutex::AutoLock lock(m_MovieAudioMutex);
        o.movieClip = clip ? clip->GetInstanceID() : 0;
        // Starts the resampler afresh, so no position or last sample from an earlier format leaks
        // into the new one.
        o.movieConverter = MovieAudioConverter();
        o.movieConverter.sampleRate = sampleRate;
        o.moviePending.clear();
        o.providerReady = o.movieClip != 0;
        return o.providerReady;
    }
    const uint32_t id = audio.CreateSampleProvider(channels, sampleRate);
    if (id == 0 || !audio.AcquireSampleProvider(id, &o.sampleProvider))
        return false;
    audio.SetSampleProviderReadingEnabled(o.sampleProvider, GetAudioSampleProviderDelivery());
    if (o.routeToAudioSource)
    {
        Object* source = PPtr<Object>::FromInstanceID(o.audioSource);
        // A persistent source is an asset rather than an object in the scene. It gets a warning
        // and no channel.
        if (source && audio.IsAudioSource(source) && source->IsPersistent())
            LUDEX_LOG_AT(kLogModeScriptingWarning, "Modules/Video/Public/Base/MediaComponent", 0,
                "Invalid AudioSource for VideoPlayback. Use an instance of an AudioSource in the scene.");
        else if (source && audio.IsAudioSource(source))
        {
            o.channel = audio.CreateSampleProviderChannel(id);
            if (o.channel)
                audio.AttachSampleProviderChannel(source, o.channel);
        }
        o.providerReady = o.channel != nullptr;
    }
    else if (o.providerOnly)
        o.providerReady = true;
    else
    {
        // This channel is attached to no source.
        o.channel = audio.CreateSampleProviderChannel(id);
        o.providerReady = o.channel != nullptr;
    }
    return o.providerReady;
}

void MediaComponent::ResetAudioSampleProviders()
{
    IAudio& audio = GetAudioModule();
    for (const AudioTrackOutput& o : m_AudioTrackOutputs)
        if (o.sampleProvider)
            audio.ResetSampleProviderAvailableFrames(o.sampleProvider);
}

Object* MediaComponent::GetAudioTrackMovieClip(uint16_t track) const
{
    return track < m_AudioTrackOutputs.size() ? MovieClipOf(m_AudioTrackOutputs[track]) : nullptr;
}

void MediaComponent::QueueMovieAudio(uint16_t track, const float* frames, uint32_t count, uint16_t channels)
{
    if (track >= m_AudioTrackOutputs.size() || channels == 0 || count == 0)
        return;
    Mutex::AutoLock lock(m_MovieAudioMutex);
    AudioTrackOutput& o = m_AudioTrackOutputs[track];
    MovieAudioConverter& c = o.movieConverter;
    if (o.movieClip == 0 || c.sampleRate == 0)
        return;
    // The channels' mean, linearly resampled; x(-1) is the last call's last sample.
    auto mono = [&](int64_t i) {
        // Index -1 stands for the sample just before this block, which lets the interpolation run
        // across the boundary between two calls.
        if (i < 0)
            return c.last;
        float sum = 0.0f;
        for (uint16_t k = 0; k < channels; ++k)
            sum += frames[size_t(i) * channels + k];
        return sum / float(channels);
    };
    // Input frames per output sample: 2.0 for a 44,100 Hz track.
    const double step = double(c.sampleRate) / 22050.0;
    // Stops while i + 1 is still inside the block. At 44,100 Hz with 4 frames, the positions -1
    // and 1 give two samples and the loop ends at 3.
    for (; c.position < double(count) - 1.0; c.position += step)
    {
        const int64_t i = int64_t(std::floor(c.position));
        const float a = mono(i), b = mono(i + 1);
        const float v = (a + (b - a) * float(c.position - double(i))) * 32768.0f;
        // Clamped because full scale, 1.0, becomes 32768, one more than 16 bits can hold.
        o.moviePending.push_back(int16_t(v > 32767.0f ? 32767.0f : v < -32768.0f ? -32768.0f : v));
    }
    c.last = mono(int64_t(count) - 1);
    // Makes the position relative to the next block: 3 - 4 gives -1 again. The loop ends at count
    // - 1 or later, so the result is never below -1.
    c.position -= double(count);
}

void MediaComponent::FlushMovieAudio()
{
    IAudio& audio = GetAudioModule();
    Mutex::AutoLock lock(m_MovieAudioMutex);
    for (AudioTrackOutput& o : m_AudioTrackOutputs)
    {
        if (o.moviePending.empty())
            continue;
        if (Object* clip = MovieClipOf(o))
            audio.QueueMovieAudio(clip, o.moviePending.data(), uint32_t(o.moviePending.size()));
        // Cleared even when the clip is gone, so samples do not pile up. The pointer handed to the
        // audio module is good only until here.
        o.moviePending.clear();
    }
}
