// One playback of a sound: owns the kit channel while it plays and buffers every parameter set
// before the kit channel exists. Holders keep a SoundChannel, which reads null once the playback
// has ended. Main thread only.
#pragma once

#include <cstdint>

#include "Modules/Audio/sound/SoundManager.h"

// A value here counts only while its bit is set in pending. The struct has no initialisers, so
// pending must be zeroed before the first Mark or IsPending.
struct ParameterBuffer
{
    enum Field : uint32_t
    {
        kPos = 1u << 0,
        kVel = 1u << 1,
        kMinDist = 1u << 2,
        kMaxDist = 1u << 3,
        kSpread = 1u << 4,
        kGroup = 1u << 5,
        // Four bits are kept for each half: type 2 uses bit 8 for hi and bit 12 for lo. A fifth
        // type would make its hi bit collide with kDelayLo0.
        kDelayHi0 = 1u << 6,  // delay words: hi of type t at bit 6 + t, lo at bit 10 + t
        kDelayLo0 = 1u << 10,
        kPositionPCM = 1u << 14,
        kPriority = 1u << 15,
        kReverb = 1u << 16,
        kMute = 1u << 17,
        kLoop = 1u << 18,
        // Set by every Mark, so one test of this bit tells whether anything has been buffered at
        // all.
        kAny = 1u << 31,
    };

    FMOD_VECTOR pos;
    FMOD_VECTOR vel;
    float minDist;
    float maxDist;
    float spread;
    FMOD::ChannelGroup* group;
    // Indexed by the same type t as the bits above. Each half has its own bit, so both must be
    // marked when a full delay is buffered.
    uint32_t delayhi[FMOD_DELAYTYPE_MAX];
    uint32_t delaylo[FMOD_DELAYTYPE_MAX];
    uint32_t position_pcm;
    int32_t priority;
    FMOD_REVERB_CHANNELPROPERTIES reverbproperties;
    bool mute;
    bool loop;
    uint32_t pending;

    // Adds to what is already pending: Mark(kMute) on an empty buffer gives 0x80020000.
    void Mark(uint32_t field) { pending |= field | kAny; }
    // Given several bits at once, this is true as soon as one of them is set.
    bool IsPending(uint32_t field) const { return (pending & field) != 0; }
    // Removes just the bits passed in. After Mark(kMute), Clear(kMute) leaves 0x80000000, since
    // kAny stays until it is cleared by name.
    void Clear(uint32_t field) { pending &= ~field; }
    void Apply(FMOD::Channel* channel);
};

class SoundChannelInstance
{
public:
    SoundChannelInstance(const SoundHandle& sound, bool paused);
    virtual ~SoundChannelInstance();
    // The list nodes and the shared weak data are tied to one object, so an instance can be
    // neither copied nor assigned.
    SoundChannelInstance(const SoundChannelInstance&) = delete;
    SoundChannelInstance& operator=(const SoundChannelInstance&) = delete;

    void SetFMODChannel(FMOD::Channel* channel);
    FMOD::Channel* GetFMODChannel() const { return m_FMODChannel; }
    void ApplyBufferedParameters();

    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel);
    FMOD_RESULT set3DMinMaxDistance(float minDist, float maxDist);
    FMOD_RESULT set3DSpread(float spread);
    FMOD_RESULT setChannelGroup(FMOD::ChannelGroup* group);
    FMOD_RESULT setDelay(FMOD_DELAYTYPE delaytype, uint32_t delayhi, uint32_t delaylo);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT setPriority(int priority);
    FMOD_RESULT setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* reverbproperties);
    FMOD_RESULT SetPositionPCM(uint32_t position);
    FMOD_RESULT SetLoop(bool loop);

    FMOD_RESULT getDelay(FMOD_DELAYTYPE delaytype, uint32_t* delayhi, uint32_t* delaylo) const;
    FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* reverbproperties);
    FMOD_RESULT isPlaying(bool* playing);
    FMOD_RESULT isVirtual(bool* isVirtual);

    void UpdateVolume();
    void UpdatePitch();
    void UpdatePauseState();
    void UpdateStereoPan();
    void Update3DPanLevel();

    void Stop();
    void Update();
    FMOD::DSP* CreateEffectDSP(int kind, void* data);
    // Static to match the plain function pointer the kit takes. There is no this pointer, so the
    // instance has to be reached through fmodchannel.
    static FMOD_RESULT FMODChannelCallback(FMOD::Channel* fmodchannel, FMOD_CHANNEL_CALLBACKTYPE type,
        void* commanddata1, void* commanddata2);

    const SoundHandle& GetSoundHandle() const { return m_SoundHandle; }
    WeakPtr<SoundChannelInstance>::SharedData* GetSharedData() const { return m_SharedData; }

    ParameterBuffer m_Buffer;
    SoundUserData m_UserData;
    FMOD::Channel* m_FMODChannel = nullptr;
    SoundHandle m_SoundHandle;
    // A node can be in one list at a time, because InsertBefore unlinks it first; three nodes let
    // the instance be in three lists at once. Each node unlinks itself when the instance is
    // destroyed.
    SoundListNode<SoundChannelInstance> m_SoundNode;
    SoundListNode<SoundChannelInstance> m_PendingNode;
    SoundListNode<SoundChannelInstance> m_ManagerNode;
    float m_Volume = 1.0f;
    float m_OneShotVolume = 1.0f;
    float m_Pitch = 1.0f;
    float m_DopplerPitch = 1.0f;
    float m_BaseFrequency = 1.0f;
    float m_Pan = 0.0f;
    float m_SpatialLevel = 1.0f;
    float m_AttenuationVolume = 1.0f;
    // Has no default, unlike the fields around it, so the constructor must set it.
    bool m_Paused;
    FMOD::DSP* m_EffectDSP = nullptr;
    float m_SpatializerVolume = 1.0f;
    // The ambisonic decoder (m_EffectDSP) attenuates by this in place of the kit's rolloff.
    float m_AmbisonicAttenuation = 1.0f;
    int32_t m_Flags = 0;
    WeakPtr<SoundChannelInstance>::SharedData* m_SharedData;

    enum : int32_t
    {
        kOneShotVolume = 1 << 0,
        kSpatialized = 1 << 1,  // a spatializer plug-in pans it
    };

private:
    // Deletes the instance under the audio label.
    void DeleteSelf();
};

// Holds the shared weak data and not the instance, so a holder never keeps a raw pointer to a
// playback that may be deleted.
class SoundChannel
{
public:
    SoundChannel() : m_Data(nullptr) {}
    explicit SoundChannel(SoundChannelInstance* instance);
    SoundChannel(const SoundChannel& other);
    SoundChannel& operator=(const SoundChannel& other);
    ~SoundChannel();

    static SoundChannel Create(const SoundHandle& sound, bool paused);
    // The playback, or null when the channel is empty or has ended.
    SoundChannelInstance* operator->() const;
    // Null has two sources: a default-made channel has no shared data, and an ended one has shared
    // data whose target is gone. Take the pointer again after any call that may end the playback.
    SoundChannelInstance* Get() const { return m_Data ? m_Data->Get() : nullptr; }
    bool IsNull() const { return Get() == nullptr; }

private:
    WeakPtr<SoundChannelInstance>::SharedData* m_Data;
};
