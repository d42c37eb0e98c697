#include "Modules/Audio/AudioSource.h"

#include <cmath>

#include "Modules/Audio/AudioManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Transform/Transform.h"

LUDEX_IMPLEMENT_MODULE_ABSTRACT_CLASS(AudioBehaviour, Behaviour, 180, "", "Audio")
LUDEX_IMPLEMENT_MODULE_CLASS(AudioSource, AudioBehaviour, 82, "", "Audio")

namespace
{
    const char* const kAudioSourceFile = "./Modules/Audio/Public/AudioSource";

    AudioManager* RunningAudio()
    {
        AudioManager* manager = GetAudioManagerPtr();
        return manager && !manager->IsAudioDisabled() ? manager : nullptr;
    }

    float ClampUnit(float v)
    {
        return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
    }
}

#define SOURCE_REPORT(expr) ReportFMODResult((expr), kAudioSourceFile, __LINE__, #expr)

AudioSource::AudioSource(MemLabelId label, ObjectCreationMode mode) : AudioBehaviour(label, mode), m_Node(this) {}

AudioSource::~AudioSource()
{
    Cleanup();
    m_Node.Unlink();
}

void AudioSource::AttachToManagers()
{
    if (m_PlayOnAwake && IsWorldPlaying())
        Play(0.0);
}

void AudioSource::DetachFromManagers()
{
    Cleanup();
    m_Node.Unlink();
    m_InStartQueue = false;
}

void AudioSource::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
}

void AudioSource::WillDestroy()
{
    Cleanup();
    m_Node.Unlink();
    m_InStartQueue = false;
    Super::WillDestroy();
}

bool AudioSource::CanPlay() const
{
    return GetEnabled() && GetGameObjectPtr() != nullptr && GetGameObject().IsActive();
}

void AudioSource::SetupGroups()
{
    AudioManager* manager = RunningAudio();
    if (manager == nullptr)
        return;
    FMOD::System* system = manager->GetFMODSystem();
    if (m_dryGroup == nullptr)
        SOURCE_REPORT(system->createChannelGroup("ASrcDryGroup", &m_dryGroup));
    if (m_wetGroup == nullptr)
        SOURCE_REPORT(system->createChannelGroup("ASrcWetGroup", &m_wetGroup));
    RouteToOutput();
}

void AudioSource::RouteToOutput()
{
    AudioManager* manager = RunningAudio();
    if (manager == nullptr || m_dryGroup == nullptr || m_wetGroup == nullptr)
        return;
    FMOD::ChannelGroup* output = m_BypassListenerEffects
        ? (m_IgnoreListenerVolume ? manager->GetChannelGroup_NoFX_IgnoreVolume()
                                  : manager->GetChannelGroup_NoFX_UseVolume())
        : (m_IgnoreListenerVolume ? manager->GetChannelGroup_FX_IgnoreVolume()
                                  : manager->GetChannelGroup_FX_UseVolume());
    if (output == nullptr)
        return;
    FMOD::ChannelGroup* parentGroup = nullptr;
    SOURCE_REPORT(m_dryGroup->getParentGroup(&parentGroup));
    if (parentGroup != m_wetGroup)
        SOURCE_REPORT(m_wetGroup->addGroup(m_dryGroup));
    SOURCE_REPORT(m_wetGroup->getParentGroup(&parentGroup));
    if (parentGroup != output)
        SOURCE_REPORT(output->addGroup(m_wetGroup));
}

float AudioSource::ComputeRolloff(float distance) const
{
    const float minD = m_MinDistance;
    const float maxD = m_MaxDistance > minD ? m_MaxDistance : minD;
    if (!(distance == distance) || distance < 0.0f)
        distance = 0.0f;
    if (m_RolloffMode == kRolloffLinear)
    {
        if (maxD <= minD)
            return distance <= minD ? 1.0f : 0.0f;
        return ClampUnit((maxD - distance) / (maxD - minD));
    }
    // Inverse distance from the minimum distance, held at its value at the maximum distance.
    const float d = distance > maxD ? maxD : distance;
    return d <= minD || d <= 0.0f ? 1.0f : minD / d;
}

bool AudioSource::ApplyChannelParameters(SoundChannelInstance& channel, bool oneShot)
{
    AudioManager* manager = RunningAudio();
    Vector3f position(0.0f, 0.0f, 0.0f);
    if (GetGameObjectPtr())
        if (Transform* transform = GetGameObject().QueryComponent<Transform>())
            position = transform->GetPosition();
    float distance = 0.0f;
    if (manager)
    {
        const FMOD_VECTOR& listener = manager->GetListenerPosition();
        const float dx = position.x - listener.x, dy = position.y - listener.y, dz = position.z - listener.z;
        distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    const FMOD_VECTOR pos = {position.x, position.y, position.z};
    channel.set3DAttributes(&pos, nullptr);
    channel.m_Volume = m_Volume;
    channel.m_Pitch = m_Pitch;
    channel.m_SpatialLevel = m_SpatialBlend;
    channel.m_AttenuationVolume = 1.0f - m_SpatialBlend + m_SpatialBlend * ComputeRolloff(distance);
    channel.setMute(m_Mute);
    channel.setPriority(m_Priority);
    channel.set3DMinMaxDistance(m_MinDistance, m_MaxDistance);
    if (!oneShot)
        channel.SetLoop(m_Loop);
    channel.UpdateVolume();
    channel.UpdatePitch();
    channel.Update3DPanLevel();
    bool isVirtual = false;
    channel.isVirtual(&isVirtual);
    return isVirtual;
}

void AudioSource::Play(double delay)
{
    AudioManager* manager = RunningAudio();
    if (manager == nullptr)
        return;
    if (!CanPlay())
    {
        LUDEX_LOG_WARNING_OBJECT(GetInstanceID(), "Can not play a disabled audio source");
        return;
    }
    SetupGroups();
    if (SoundChannelInstance* main = m_Channel.Get())
    {
        main->setChannelGroup(m_dryGroup);
        if (main->m_Paused && m_UserPaused && !m_InStartQueue)
        {
            // A paused main channel resumes where it stopped.
            ApplyChannelParameters(*main, false);
            m_UserPaused = false;
            UpdatePauseState();
            return;
        }
        Stop(false);
    }
    AudioClip* clip = m_AudioClip;
    if (clip == nullptr)
        return;
    m_Channel = clip->CreateChannel(true);
    SoundChannelInstance* channel = m_Channel.Get();
    if (channel == nullptr)
        return;
    channel->setChannelGroup(m_dryGroup);
    ApplyChannelParameters(*channel, false);
    m_UserPaused = false;
    m_StartDelay = delay;
    m_InStartQueue = true;
    manager->AddToStartQueue(*this);
}

void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    AudioManager* manager = RunningAudio();
    if (manager == nullptr)
        return;
    if (!CanPlay())
    {
        LUDEX_LOG_WARNING_OBJECT(GetInstanceID(), "Can not play a disabled audio source");
        return;
    }
    SetupGroups();
    SoundChannel shot = clip.CreateChannel(true);
    SoundChannelInstance* channel = shot.Get();
    if (channel == nullptr)
        return;
    channel->m_OneShotVolume = volumeScale;
    channel->m_Flags |= SoundChannelInstance::kOneShotVolume;
    channel->SetLoop(false);
    channel->setChannelGroup(m_dryGroup);
    // Finished one-shots read null: drop them before adding another.
    dynamic_array<SoundChannel> live(kMemAudio);
    for (const SoundChannel& s : m_OneShots)
        if (!s.IsNull())
            live.push_back(s);
    m_OneShots = live;
    m_OneShots.push_back(shot);
    ApplyChannelParameters(*channel, true);
    if (!m_InStartQueue)
        manager->AddToActiveSources(*this);
    m_UserPaused = false;
    UpdatePauseState();
}

void AudioSource::Stop(bool stopOneShots)
{
    m_HasScheduledStart = false;
    if (SoundChannelInstance* main = m_Channel.Get())
        main->Stop();
    m_Channel = SoundChannel();
    if (stopOneShots)
    {
        for (const SoundChannel& shot : m_OneShots)
            if (SoundChannelInstance* instance = shot.Get())
                instance->Stop();
        m_OneShots.clear();
    }
    RemoveFromManagerIfIdle();
}

void AudioSource::Pause()
{
    m_UserPaused = true;
    UpdatePauseState();
}

void AudioSource::UpdatePauseState()
{
    AudioManager* manager = GetAudioManagerPtr();
    const bool managerPaused = manager && manager->GetPause() && !m_IgnoreListenerPause;
    const bool appPaused = manager && manager->GetApplicationPaused();
    const bool paused = appPaused || managerPaused || m_UserPaused;
    if (manager && (appPaused || managerPaused))
    {
        if (m_PauseStartClock == 0)
            m_PauseStartClock = manager->GetDSPClock();
    }
    else if (manager && m_PauseStartClock != 0)
    {
        const uint64_t now = manager->GetDSPClock();
        if (m_HasScheduledStart)
            ShiftScheduledDelays(now - m_PauseStartClock, now);
        m_PauseStartClock = 0;
    }
    if (SoundChannelInstance* main = m_Channel.Get())
    {
        // A queued main channel waits for the manager's next update.
        main->m_Paused = paused || m_InStartQueue;
        main->UpdatePauseState();
    }
    for (const SoundChannel& shot : m_OneShots)
        if (SoundChannelInstance* instance = shot.Get())
        {
            instance->m_Paused = paused;
            instance->UpdatePauseState();
        }
}

void AudioSource::ShiftScheduledDelays(uint64_t elapsed, uint64_t now)
{
    SoundChannelInstance* main = m_Channel.Get();
    if (main == nullptr)
        return;
    uint32_t hi = 0, lo = 0;
    if (main->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo) != FMOD_OK)
        return;
    const uint64_t start = ((uint64_t(hi) << 32) | lo) + elapsed;
    if (now < start)
        main->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, uint32_t(start >> 32), uint32_t(start));
}

bool AudioSource::IsPlaying() const
{
    if (!m_UserPaused)
    {
        if (m_InStartQueue)
            return true;
        for (const SoundChannel& shot : m_OneShots)
            if (!shot.IsNull())
                return true;
    }
    SoundChannelInstance* main = m_Channel.Get();
    if (main == nullptr || main->m_Paused)
        return false;
    bool playing = false;
    if (main->isPlaying(&playing) == FMOD_OK && playing)
        return true;
    // A channel still waiting for its sound counts as playing.
    return main->GetFMODChannel() == nullptr;
}

void AudioSource::AudioUpdate()
{
    if (!IsPlaying())
    {
        RemoveFromManagerIfIdle();
        return;
    }
    UpdateChannels();
}

void AudioSource::UpdateChannels()
{
    if (!CanPlay())
        return;
    if (SoundChannelInstance* main = m_Channel.Get())
        ApplyChannelParameters(*main, false);
    else
        m_HasScheduledStart = false;
    size_t kept = 0;
    for (size_t i = 0; i < m_OneShots.size(); ++i)
        if (SoundChannelInstance* instance = m_OneShots[i].Get())
        {
            ApplyChannelParameters(*instance, true);
            m_OneShots[kept++] = m_OneShots[i];
        }
    m_OneShots.resize_initialized(kept);
}

void AudioSource::RemoveFromManagerIfIdle()
{
    if (!m_Channel.IsNull())
        return;
    for (const SoundChannel& shot : m_OneShots)
        if (!shot.IsNull())
            return;
    m_OneShots.clear();
    m_Node.Unlink();
    m_InStartQueue = false;
}

void AudioSource::Cleanup()
{
    Stop(true);
    if (m_dryGroup)
        SOURCE_REPORT(m_dryGroup->release());
    if (m_wetGroup)
        SOURCE_REPORT(m_wetGroup->release());
    m_dryGroup = nullptr;
    m_wetGroup = nullptr;
}

void AudioSource::SetClip(AudioClip* clip)
{
    const int32_t id = clip ? clip->GetInstanceID() : 0;
    if (id != m_AudioClip.GetInstanceID())
        Stop(false);
    m_AudioClip = clip;
}

void AudioSource::SetPitch(float pitch)
{
    m_Pitch = pitch;
}

void AudioSource::SetVolume(float volume)
{
    m_Volume = ClampUnit(volume);
}

void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    if (SoundChannelInstance* main = m_Channel.Get())
        main->SetLoop(loop);
    for (const SoundChannel& shot : m_OneShots)
        if (SoundChannelInstance* instance = shot.Get())
            instance->SetLoop(false);
}

void AudioSource::SetSpatialBlend(float blend)
{
    m_SpatialBlend = ClampUnit(blend);
}

void AudioSource::SetPriority(int priority)
{
    m_Priority = priority < 0 ? 0 : priority > 256 ? 256 : priority;
}

void AudioSource::SetMute(bool mute)
{
    m_Mute = mute;
}

void AudioSource::SetMinDistance(float distance)
{
    m_MinDistance = distance < 0.0f ? 0.0f : distance > m_MaxDistance ? m_MaxDistance : distance;
}

void AudioSource::SetMaxDistance(float distance)
{
    m_MaxDistance = distance < m_MinDistance ? m_MinDistance : distance;
}

void AudioSource::SetBypassListenerEffects(bool bypass)
{
    m_BypassListenerEffects = bypass;
    RouteToOutput();
}

void AudioSource::SetIgnoreListenerVolume(bool ignore)
{
    m_IgnoreListenerVolume = ignore;
    RouteToOutput();
}
