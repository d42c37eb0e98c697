#include "Modules/Audio/AudioSource.h"

#include "Modules/Audio/AudioManager.h"
#include "Runtime/BaseClasses/TypeManager.h"

LUDEX_IMPLEMENT_ABSTRACT_CLASS(AudioBehaviour, Behaviour, 180, "")
LUDEX_IMPLEMENT_CLASS(AudioSource, AudioBehaviour, 82, "")

AudioSource::AudioSource(MemLabelId label, ObjectCreationMode mode) : AudioBehaviour(label, mode) {}

AudioSource::~AudioSource()
{
    Stop(true);
}

template<typename F>
void AudioSource::ForEachChannel(F&& f)
{
    if (SoundChannelInstance* main = m_Channel.Get())
        f(*main, false);
    for (const SoundChannel& shot : m_OneShots)
        if (SoundChannelInstance* instance = shot.Get())
            f(*instance, true);
}

void AudioSource::ApplySettings(SoundChannelInstance& channel, bool oneShot)
{
    channel.m_Volume = m_Volume;
    channel.m_Pitch = m_Pitch;
    channel.m_SpatialLevel = m_SpatialBlend;
    channel.setMute(m_Mute);
    channel.setPriority(m_Priority);
    channel.set3DMinMaxDistance(m_MinDistance, m_MaxDistance);
    if (!oneShot)
        channel.SetLoop(m_Loop);
    channel.UpdateVolume();
    channel.UpdatePitch();
    channel.Update3DPanLevel();
}

void AudioSource::Play(double delay)
{
    Stop(false);
    AudioClip* clip = m_AudioClip;
    if (clip == nullptr)
        return;
    m_Channel = clip->CreateChannel(true);
    SoundChannelInstance* channel = m_Channel.Get();
    if (channel == nullptr)
        return;
    ApplySettings(*channel, false);
    AudioManager* manager = GetAudioManagerPtr();
    if (delay > 0.0 && manager && manager->GetFMODSystem())
    {
        uint32_t hi = 0, lo = 0;
        int32_t rate = 0;
        manager->GetFMODSystem()->getDSPClock(&hi, &lo);
        manager->GetFMODSystem()->getSoftwareFormat(&rate, nullptr);
        // Delays past 2^52 frames (far beyond any run) are held there rather than overflowing.
        const double frames = delay * rate;
        const uint64_t start = ((uint64_t(hi) << 32) | lo) +
            (frames < 4503599627370496.0 ? uint64_t(frames) : 4503599627370496ull);
        channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, uint32_t(start >> 32), uint32_t(start));
    }
    channel->m_Paused = false;
    channel->UpdatePauseState();
}

void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    // Finished one-shots read null: drop them before adding another.
    dynamic_array<SoundChannel> live(kMemAudio);
    for (const SoundChannel& shot : m_OneShots)
        if (!shot.IsNull())
            live.push_back(shot);
    m_OneShots = live;
    SoundChannel shot = clip.CreateChannel(true);
    SoundChannelInstance* channel = shot.Get();
    if (channel == nullptr)
        return;
    channel->m_OneShotVolume = volumeScale;
    channel->m_Flags |= SoundChannelInstance::kOneShotVolume;
    ApplySettings(*channel, true);
    channel->m_Paused = false;
    channel->UpdatePauseState();
    m_OneShots.push_back(shot);
}

void AudioSource::Stop(bool stopOneShots)
{
    if (SoundChannelInstance* main = m_Channel.Get())
        main->Stop();
    m_Channel = SoundChannel();
    if (!stopOneShots)
        return;
    for (const SoundChannel& shot : m_OneShots)
        if (SoundChannelInstance* instance = shot.Get())
            instance->Stop();
    m_OneShots.clear();
}

void AudioSource::Pause()
{
    if (SoundChannelInstance* main = m_Channel.Get())
    {
        main->m_Paused = true;
        main->UpdatePauseState();
    }
}

bool AudioSource::IsPlaying() const
{
    SoundChannelInstance* main = m_Channel.Get();
    if (main == nullptr || main->m_Paused)
        return false;
    bool playing = false;
    main->isPlaying(&playing);
    // A channel still waiting for its sound counts as playing.
    return playing || main->GetFMODChannel() == nullptr;
}

void AudioSource::SetPitch(float pitch)
{
    m_Pitch = pitch;
    ForEachChannel([&](SoundChannelInstance& c, bool) {
        c.m_Pitch = pitch;
        c.UpdatePitch();
    });
}

void AudioSource::SetVolume(float volume)
{
    m_Volume = volume < 0.0f ? 0.0f : volume > 1.0f ? 1.0f : volume;
    ForEachChannel([&](SoundChannelInstance& c, bool) {
        c.m_Volume = m_Volume;
        c.UpdateVolume();
    });
}

void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    if (SoundChannelInstance* main = m_Channel.Get())
        main->SetLoop(loop);
}

void AudioSource::SetSpatialBlend(float blend)
{
    m_SpatialBlend = blend < 0.0f ? 0.0f : blend > 1.0f ? 1.0f : blend;
    ForEachChannel([&](SoundChannelInstance& c, bool) {
        c.m_SpatialLevel = m_SpatialBlend;
        c.Update3DPanLevel();
    });
}

void AudioSource::SetPriority(int priority)
{
    m_Priority = priority < 0 ? 0 : priority > 256 ? 256 : priority;
    ForEachChannel([&](SoundChannelInstance& c, bool) { c.setPriority(m_Priority); });
}

void AudioSource::SetMute(bool mute)
{
    m_Mute = mute;
}

void AudioSource::SetMinDistance(float distance)
{
    m_MinDistance = distance < 0.0f ? 0.0f : distance;
    ForEachChannel([&](SoundChannelInstance& c, bool) { c.set3DMinMaxDistance(m_MinDistance, m_MaxDistance); });
}
