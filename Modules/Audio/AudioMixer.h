// The mixer asset: routes audio through a tree of groups with effects, snapshots and exposed
// parameters, from its compiled constant ("m_MixerConstant") and a runtime built from it.
#pragma once

#include "Modules/Audio/AudioAllocator.h"
#include "Modules/Audio/AudioMixerConstant.h"
#include "Modules/Audio/sound/SoundCommon.h"
#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"

class AudioMixer;

namespace audio
{
    namespace mixer
    {
        struct AudioMixerMemory;
    }
}

// A group of a mixer: the code needs only its mixer and its GUID.
class AudioMixerGroup : public NamedObject
{
    LUDEX_DECLARE_OBJECT(AudioMixerGroup, NamedObject)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    AudioMixerGroup(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    PPtr<AudioMixer> m_AudioMixer;
    LudexGUID m_GroupID;
};

// A snapshot of a mixer: found in the constant by the CRC-32 of its name.
class AudioMixerSnapshot : public NamedObject
{
    LUDEX_DECLARE_OBJECT(AudioMixerSnapshot, NamedObject)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    AudioMixerSnapshot(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    PPtr<AudioMixer> m_AudioMixer;
};

// A tap on a group: its process callback copies the group's samples into the buffer.
struct AudioMixerSink
{
    AudioMixerGroup* group = nullptr;
    // Null marks the sink for removal.
    float* buffer = nullptr;
    int32_t capacity = 0;
    int32_t written = 0;
    FMOD::DSP* m_DSP = nullptr;
    // The tap outputs silence instead of its input.
    bool silence = false;
};

class AudioMixer : public NamedObject
{
    LUDEX_DECLARE_OBJECT(AudioMixer, NamedObject)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    AudioMixer(MemLabelId label, ObjectCreationMode mode);
    ~AudioMixer() override;

    void WillDestroy() override;
    void AwakeFromLoad(int32_t awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;

    bool EnsureInitialized();
    virtual void OnSnapshotTransitionStarted(AudioMixerSnapshot* snapshot) { (void)snapshot; }
    // False while audio is disabled, when the mixer cannot be made ready or for a name that is not
    // exposed (which warns).
    virtual bool SetFloat(const char* name, float value);
    virtual bool ClearFloat(const char* name);
    virtual bool CanSetExposedParameters() const { return true; }
    virtual void OnUpdateHook(float value) { (void)value; }
    virtual int32_t GetStartSnapshotIndex();
    virtual void OnRuntimeCreated(const audio::mixer::AudioMixerConstant* constant) { (void)constant; }
    virtual void ResetToStartSnapshot();
    virtual void ResetExposedParameters();
    // This program has no authoring data: null.
    virtual audio::mixer::AudioMixerConstant* GenerateConstant() { return nullptr; }

    // False also for minus infinity; writes the value only on success.
    bool GetFloat(const char* name, float* value);
    void SetSnapshot(AudioMixerSnapshot* snapshot);
    // Starts a transition to the snapshot over the time in seconds.
    void TransitionToSnapshot(AudioMixerSnapshot* snapshot, float seconds);
    int32_t FindSnapshotIndex(AudioMixerSnapshot* snapshot);
    FMOD::ChannelGroup* GetGroupChannelGroup(const LudexGUID& guid);
    void Wake();
    void Update(float deltaTime);
    void RouteOutput();
    void Unload();
    // Lets go of the runtime (kept constant): the next use builds it again.
    void ReleaseRuntime();
    // The power threshold the runtime is updated with: 0 when suspension is off.
    float GetSuspendPowerThreshold() const;

    // Takes the constant (built with GetAllocator()); the runtime is built from it on next use.
    void SetConstant(audio::mixer::AudioMixerConstant* constant);
    const audio::mixer::AudioMixerConstant* GetConstant() const { return m_Constant; }
    audio::mixer::AudioMixerMemory* GetRuntime() const { return m_Runtime; }
    audio::memory::HeapAllocator& GetAllocator() { return m_Allocator; }
    dynamic_array<AudioMixerSink>& GetSinks() { return m_Sinks; }
    // Whether the group of this mixer is a target of this mixer's output chain.
    AudioMixer* GetOutputMixer() const;

    PPtr<AudioMixerGroup> m_MasterGroup;
    dynamic_array<PPtr<AudioMixerSnapshot>> m_Snapshots{kMemAudio};
    PPtr<AudioMixerSnapshot> m_StartSnapshot;
    PPtr<AudioMixerGroup> m_OutputGroup;
    float m_SuspendThreshold = -80.0f;
    bool m_EnableSuspend = true;
    int32_t m_UpdateMode = 0;

    SoundListNode<AudioMixer> m_ManagerNode{this};

private:
    bool IsAudioOff() const;
    bool RequireRuntime();
    int32_t FindExposed(const char* name);
    void ApplyMuteAndSolo();
    void RerouteAll();
    void UpdateSinks();
    void ReleaseSinks();
    AudioMixerGroup* ResolveOutputGroup() const;

    audio::memory::HeapAllocator m_Allocator{kMemAudio};
    audio::mixer::AudioMixerConstant* m_Constant = nullptr;
    audio::mixer::AudioMixerMemory* m_Runtime = nullptr;
    dynamic_array<AudioMixerSink> m_Sinks{kMemAudio};
    // Guards the output chain against routing that forms a cycle.
    bool m_Visiting = false;
};
