// A sound emitter on a game object: plays its clip on one main channel plus one-shot plays of any
// clip, all mixed through the source's own dry and wet groups into one of the manager's routing
// groups. Starts are scheduled through the manager's start queue on the DSP clock. The stored
// settings give a cache of 3D parameters (distance, curves, Doppler, reverb mix, attenuation)
// computed once per update and pushed to every channel of the source.
#pragma once

#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioEffectInternal.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class AudioCustomFilter;
class AudioManager;
class GameObject;

// 1 (fixed step) for a game object on a physics body, itself or an ancestor; else 2 (every frame).
int32_t AudioPhysicsUpdatePhase(GameObject* go);

class AudioBehaviour : public Behaviour
{
    LUDEX_DECLARE_OBJECT(AudioBehaviour, Behaviour)
public:
    AudioBehaviour(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}
};

// The 3D parameters of a source derived from its settings, its transform and the first listener.
struct SourceParameterCache
{
    Vector3f position;
    Vector3f velocity;
    float distance = 0.0f;
    Vector3f relativeVelocity;
    Vector3f relativePosition;
    float panLevel = 0.0f;
    float spread = 0.0f;
    float stereoPan = 0.0f;
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    float reverbZoneMix = 0.0f;
    int32_t reverbLevel = 0;
    float dopplerPitch = 0.0f;
    float dopplerLevel = 0.0f;
    Matrix4x4f sourceMatrix;
    Matrix4x4f listenerMatrix;
    int32_t speakerChannels = 0;
    float attenuation = 0.0f;
    float volume = 0.0f;
    bool mute = false;
    int32_t priority = 0;

    SourceParameterCache();
};

// A stored reference to an output group of a mixer ("PPtr<AudioMixerGroup>").
class AudioMixer;
class AudioMixerGroup;

struct AudioMixerGroupReference
{
    int32_t m_InstanceID = 0;
};

template<>
struct SerializeTraits<AudioMixerGroupReference>
{
    static const char* GetTypeString() { return "PPtr<AudioMixerGroup>"; }
    static constexpr size_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(AudioMixerGroupReference& data, TransferFunction& transfer)
    {
        transfer.TransferPPtr(data.m_InstanceID, TypeOf<Object>());
    }
};

class AudioSource : public AudioBehaviour
{
    LUDEX_DECLARE_OBJECT(AudioSource, AudioBehaviour)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    enum RolloffMode : int32_t
    {
        kRolloffLogarithmic = 0,
        kRolloffLinear = 1,
        kRolloffCustom = 2,
    };
    // The speed of sound in units per second.
    static constexpr float kSpeedOfSound = 340.0f;

    AudioSource(MemLabelId label, ObjectCreationMode mode);
    ~AudioSource() override;

    void AttachToManagers() override;
    void DetachFromManagers() override;
    void AwakeFromLoad(int32_t awakeMode) override;
    void WillDestroy() override;
    void Reset() override;
    void CheckConsistency() override;
    static void InitializeClass();
    // Chains the script filters of the game object into the wet group when they changed.
    void ApplyFilters(bool markDirty);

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
    // The spatial blend is the pan level curve: setting it leaves one key with the value.
    float GetSpatialBlend() const;
    void SetSpatialBlend(float blend);
    float GetSpread() const;
    void SetSpread(float degrees);
    float GetReverbZoneMix() const;
    void SetReverbZoneMix(float mix);
    float GetDopplerLevel() const { return m_DopplerLevel; }
    void SetDopplerLevel(float level);
    float GetPanStereo() const { return m_Pan2D; }
    void SetPanStereo(float pan);
    void SetBypassReverbZones(bool bypass) { m_BypassReverbZones = bypass; }
    // On, with the manager's spatializer plug-in registered: its DSP runs in the dry group (the wet
    // group with SpatializePostEffects and effects not bypassed) and pans in place of the kit.
    void SetSpatialize(bool spatialize);
    void SetSpatializePostEffects(bool post) { m_SpatializePostEffects = post; }
    FMOD::DSP* GetSpatializerDSP() const { return m_SpatializerDSP; }
    AudioSpatializerData* GetSpatializerData() const { return m_SpatializerData; }
    AudioAmbisonicDecoderData* GetAmbisonicData() const { return m_AmbisonicData; }
    bool GetSpatialize() const { return m_Spatialize; }
    // Bypassed effects: the dry group feeds the output directly, past the wet group's filters.
    void SetBypassEffects(bool bypass);
    bool GetBypassEffects() const { return m_BypassEffects; }
    bool GetPlayOnAwake() const { return m_PlayOnAwake; }
    void SetPlayOnAwake(bool play) { m_PlayOnAwake = play; }
    int GetPriority() const { return m_Priority; }
    void SetPriority(int priority);
    void SetMute(bool mute);
    bool GetMute() const { return m_Mute; }
    float GetMinDistance() const { return m_MinDistance; }
    void SetMinDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetMaxDistance(float distance);
    RolloffMode GetRolloffMode() const { return RolloffMode(m_RolloffMode); }
    void SetRolloffMode(RolloffMode mode) { m_RolloffMode = mode; }
    // The distance-normalised curves (time: distance / MaxDistance).
    AnimationCurve& GetCustomCurve(int which);
    enum CurveKind
    {
        kPanLevelCurve = 0,
        kReverbZoneMixCurve = 1,
        kSpreadCurve = 2,
        kRolloffCurve = 3,
    };
    void SetBypassListenerEffects(bool bypass);
    void SetIgnoreListenerVolume(bool ignore);
    void SetIgnoreListenerPause(bool ignore) { m_IgnoreListenerPause = ignore; }

    const SoundChannel& GetMainChannel() const { return m_Channel; }
    // Channels played from outside (a video's sound): mixed and updated with the source's own.
    void AttachExternalChannel(const SoundChannel& channel);
    size_t GetExternalChannelCount() const { return m_ExternalChannels.size(); }
    // A live one-shot or external channel: what keeps the source active besides its main channel.
    bool HasChannelsBesideMain() const;
    // The PCM frame every newly started main channel begins at (0: the start).
    void SetStartSamplePosition(uint32_t frames) { m_StartSamplePosition = frames; }
    // The script filter whose DSP plays in place of a clip, or null.
    AudioCustomFilter* GetCustomFilter() const { return m_CustomFilter; }
    FMOD::ChannelGroup* GetDryGroup() const { return m_dryGroup; }
    FMOD::ChannelGroup* GetWetGroup() const { return m_wetGroup; }
    // The gain of distance d under the source's rolloff, 0..1.
    float ComputeDistanceAttenuation(float distance);
    // Recomputes the whole parameter cache.
    void UpdateParameterCache();
    const SourceParameterCache& GetParameterCache() const { return m_Cache; }
    // Clamps the settings into their ranges, applies them and recomputes the cache.
    void ApplyAndValidateSettings();
    // The rolloff curve of old data: volume over distance from a rolloff factor and volume limits.
    void ConvertLegacyRolloff(float rolloffFactor, float minVolume, float maxVolume);

    // Called by the manager.
    void UpdatePauseState();
    // The per-frame and fixed-step updates: a source on a physics body updates in the fixed step.
    void AudioUpdate();
    void FixedStepUpdate();
    // Releases every kit object the source holds.
    void Cleanup();

    SoundListNode<AudioSource> m_Node;
    double m_StartDelay = 0.0;
    bool m_HasScheduledStart = false;
    bool m_HasScheduledEnd = false;
    bool m_InStartQueue = false;
    // Play on awake was asked while no listener existed: the first frame update plays.
    bool m_PlayPending = false;

    // Into the output group's kit group when its mixer has one, else one of the manager's groups.
    void RouteToOutput();
    // The mixer of the output group, when the group is loaded.
    AudioMixer* GetOutputMixer() const;
    void SetOutputAudioMixerGroup(int32_t groupInstanceID) { m_OutputAudioMixerGroup.m_InstanceID = groupInstanceID; }

private:
    bool CanPlay() const;
    void SetupGroups();
    void ReleaseSpatializer();
    void SetSpatializerActive(bool active);
    // After a channel starts: a resting spatializer runs again unless the channel is virtual and
    // effects of virtual channels are switched off.
    void ReactivateSpatializer(bool isVirtual);
    void SetSpatializerInputMix(float gain);
    void UpdateVolumeAndAudibility();
    void UpdateSpatializerData();
    void UpdateAmbisonicData();
    // The plug-in's answer through its data block's attenuation callback, else attenuation.
    static float PluginAttenuation(FMOD::DSP* dsp, AudioDistanceAttenuationCallback callback, float distance,
        float attenuation);
    bool ApplyChannelParameters(SoundChannelInstance& channel, bool oneShot);
    float LookupCurve(AnimationCurve& curve) const;
    void UpdateChannelsInPhase(int phase);
    void UpdateChannels();
    void RemoveFromManagerIfIdle(bool ignoreExternal = false);
    void ShiftScheduledDelays(uint64_t elapsed, uint64_t now);
    void ReattachExternalChannels();
    void MuteExternalChannels();
    void StopExternalChannels();
    // Gives the channel the manager's ambisonic decoder plug-in; without one the clip plays
    // undecoded, with a warning.
    void SetupAmbisonicDecoder(SoundChannel& channel);
    bool WarnIfAmbisonicOnSpatialized(AudioClip* clip, bool oneShot);
    // Without a clip: plays the first script filter of the game object as the main channel.
    void PlayCustomFilter(AudioManager& manager);

    AudioMixerGroupReference m_OutputAudioMixerGroup;
    PPtr<AudioClip> m_AudioClip;
    bool m_PlayOnAwake = true;
    // The curves, then the scalar settings.
    AnimationCurve m_PanLevelCustomCurve;
    AnimationCurve m_ReverbZoneMixCustomCurve;
    AnimationCurve m_SpreadCustomCurve;
    AnimationCurve m_RolloffCustomCurve;
    int32_t m_Priority = 128;
    float m_DopplerLevel = 1.0f;
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 500.0f;
    float m_Pan2D = 0.0f;
    float m_Pitch = 1.0f;
    float m_Volume = 1.0f;
    int32_t m_RolloffMode = kRolloffLogarithmic;
    bool m_Loop = false;
    bool m_Mute = false;
    bool m_Spatialize = false;
    bool m_SpatializePostEffects = false;
    bool m_BypassEffects = false;
    bool m_BypassListenerEffects = false;
    bool m_BypassReverbZones = false;
    bool m_IgnoreListenerPause = false;
    bool m_IgnoreListenerVolume = false;
    bool m_UserPaused = true;
    bool m_LegacyData = false;
    bool m_FiltersDirty = true;
    // 0 not decided, 1 fixed step, 2 every frame.
    int32_t m_UpdatePhase = 0;
    SourceParameterCache m_Cache;
    uint64_t m_PauseStartClock = 0;
    uint32_t m_StartSamplePosition = 0;
    SoundChannel m_Channel;
    dynamic_array<SoundChannel> m_OneShots{kMemAudio};
    dynamic_array<SoundChannel> m_ExternalChannels{kMemAudio};
    FMOD::ChannelGroup* m_dryGroup = nullptr;
    FMOD::ChannelGroup* m_wetGroup = nullptr;
    FMOD::DSP* m_SpatializerDSP = nullptr;
    AudioSpatializerData* m_SpatializerData = nullptr;  // the DSP's (the plug-in's) record
    FMOD::DSPConnection* m_DspCon = nullptr;
    bool m_SpatializerInactive = false;
    AudioAmbisonicDecoderData* m_AmbisonicData = nullptr;  // made when an ambisonic clip first plays
    // Points back at this source while set; either side clears both when it lets go.
    AudioCustomFilter* m_CustomFilter = nullptr;
};
