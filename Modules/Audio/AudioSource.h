// A sound emitter on a game object: plays its clip on one main channel, plus one-shot plays of
// any clip, with volume, pitch, loop, priority, mute and distance settings carried to its channels.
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
    AudioSource(MemLabelId label, ObjectCreationMode mode);
    ~AudioSource() override;

    void AttachToManagers() override {}
    // A disabled source goes silent.
    void DetachFromManagers() override { Stop(true); }

    // Starts the clip from its beginning after delay seconds.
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
    void SetClip(AudioClip* clip) { m_AudioClip = clip; }
    bool GetLoop() const { return m_Loop; }
    void SetLoop(bool loop);
    void SetSpatialBlend(float blend);
    void SetPriority(int priority);
    void SetMute(bool mute);
    bool GetMute() const { return m_Mute; }
    void SetMinDistance(float distance);

    const SoundChannel& GetMainChannel() const { return m_Channel; }

private:
    void ApplySettings(SoundChannelInstance& channel, bool oneShot);
    template<typename F>
    void ForEachChannel(F&& f);

    PPtr<AudioClip> m_AudioClip;
    float m_Volume = 1.0f;
    float m_Pitch = 1.0f;
    bool m_Loop = false;
    bool m_Mute = false;
    int m_Priority = 128;
    float m_SpatialBlend = 0.0f;
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 500.0f;
    SoundChannel m_Channel;
    dynamic_array<SoundChannel> m_OneShots{kMemAudio};
};
