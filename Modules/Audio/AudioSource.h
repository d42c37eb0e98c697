// A sound emitter on a game object: plays its clip on one main channel plus one-shot plays of any
// clip, all mixed through the source's own dry and wet groups into one of the manager's routing
// groups. Starts are scheduled through the manager's start queue on the DSP clock; volume, pitch,
// loop, priority, mute and 3D distance settings reach the channels at every update.
#pragma once

#include "Modules/Audio/AudioClip.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/Behaviour.h"

class AudioBehaviour : public Behaviour
{
    LUDEX_DECLARE_OBJECT(AudioBehaviour, Behaviour)
public:
    AudioBehaviour(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}
};

class AudioSource : public AudioBehaviour
{
    LUDEX_DECLARE_OBJECT(AudioSource, AudioBehaviour)
public:
    enum RolloffMode : int32_t
    {
        kRolloffLogarithmic = 0,
        kRolloffLinear = 1,
    };

    AudioSource(MemLabelId label, ObjectCreationMode mode);
    ~AudioSource() override;

    void AttachToManagers() override;
    void DetachFromManagers() override;
    void AwakeFromLoad(int32_t awakeMode) override;
    void WillDestroy() override;

    // delay 0: start at the manager's next update; -d: d seconds after it; v > 0: at v seconds of
    // the manager's audio clock.
    void Play(double delay);
    void PlayOneShot(AudioClip& clip, float volumeScale);
    // Stops the main channel, and the one-shots when asked.
    void Stop(bool stopOneShots);
    void Pause();
    bool IsPlaying() const;

    float GetPitch() const { return m_Pitch; }
    void SetPitch(float pitch);
    float GetVolume() const { return m_Volume; }
    void SetVolume(float volume);
    AudioClip* GetClip() const { return m_AudioClip; }
    void SetClip(AudioClip* clip);
    bool GetLoop() const { return m_Loop; }
    void SetLoop(bool loop);
    float GetSpatialBlend() const { return m_SpatialBlend; }
    void SetSpatialBlend(float blend);
    int GetPriority() const { return m_Priority; }
    void SetPriority(int priority);
    void SetMute(bool mute);
    bool GetMute() const { return m_Mute; }
    float GetMinDistance() const { return m_MinDistance; }
    void SetMinDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetMaxDistance(float distance);
    void SetRolloffMode(RolloffMode mode) { m_RolloffMode = mode; }
    void SetBypassListenerEffects(bool bypass);
    void SetIgnoreListenerVolume(bool ignore);
    void SetIgnoreListenerPause(bool ignore) { m_IgnoreListenerPause = ignore; }

    const SoundChannel& GetMainChannel() const { return m_Channel; }
    FMOD::ChannelGroup* GetDryGroup() const { return m_dryGroup; }
    FMOD::ChannelGroup* GetWetGroup() const { return m_wetGroup; }
    // The gain of distance d under the source's rolloff.
    float ComputeRolloff(float distance) const;

    // Called by the manager.
    void UpdatePauseState();
    void AudioUpdate();
    // Releases every kit object the source holds.
    void Cleanup();

    SoundListNode<AudioSource> m_Node;
    double m_StartDelay = 0.0;
    bool m_HasScheduledStart = false;
    bool m_InStartQueue = false;
    bool m_PlayOnAwake = false;

private:
    bool CanPlay() const;
    void SetupGroups();
    void RouteToOutput();
    bool ApplyChannelParameters(SoundChannelInstance& channel, bool oneShot);
    void UpdateChannels();
    void RemoveFromManagerIfIdle();
    void ShiftScheduledDelays(uint64_t elapsed, uint64_t now);

    PPtr<AudioClip> m_AudioClip;
    float m_Volume = 1.0f;
    float m_Pitch = 1.0f;
    bool m_Loop = false;
    bool m_Mute = false;
    bool m_BypassListenerEffects = false;
    bool m_IgnoreListenerVolume = false;
    bool m_IgnoreListenerPause = false;
    bool m_UserPaused = true;
    int m_Priority = 128;
    float m_SpatialBlend = 0.0f;
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 500.0f;
    RolloffMode m_RolloffMode = kRolloffLogarithmic;
    uint64_t m_PauseStartClock = 0;
    SoundChannel m_Channel;
    dynamic_array<SoundChannel> m_OneShots{kMemAudio};
    FMOD::ChannelGroup* m_dryGroup = nullptr;
    FMOD::ChannelGroup* m_wetGroup = nullptr;
};
