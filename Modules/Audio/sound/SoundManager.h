// Sounds shared between clips: the sound manager turns a clip's bytes into a kit sound, tracks its
// load state each frame, starts channels on it and destroys it once nothing refers to it. A
// SoundHandle is the counted reference through which clips, sources and channels hold one sound.
// Every operation runs on the main thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "Modules/Audio/sound/SoundCommon.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Serialize/StreamedResource.h"
#include "Runtime/Utilities/WeakPtr.h"

class SampleClip;
class SoundChannelInstance;
class SoundChannel;
class SoundHandle;

class SoundHandleAPI;

class SoundHandle
{
public:
    enum LoadState : int32_t
    {
        kNoSound = 0,
        kLoadingContainer = 1,
        kLoadingSubsound = 2,
        kLoaded = 3,
        kFailed = 4,
    };

    class Instance;

    SoundHandle() : m_Data(nullptr) {}
    explicit SoundHandle(Instance* instance);
    SoundHandle(const SoundHandle& other);
    SoundHandle& operator=(const SoundHandle& other);
    ~SoundHandle();

    void Release();
    SoundChannel CreateChannel(bool paused);
    // The sound, or null for an empty handle or a destroyed sound.
    SoundHandleAPI* operator->() const;
    Instance* GetInstance() const { return m_Data ? m_Data->Get() : nullptr; }
    // kNoSound for an empty handle or a destroyed sound.
    LoadState GetLoadState() const;
    bool IsNull() const { return GetInstance() == nullptr; }

private:
    WeakPtr<Instance>::SharedData* m_Data;
};

class SoundHandleAPI
{
public:
    SoundHandle::LoadState GetLoadState() const;
    bool SetData(const float* data, uint32_t count, uint32_t offset);
    bool GetData(float* data, uint32_t count, uint32_t offset) const;
    uint32_t GetLengthPCM() const;
    float GetLengthMS() const;
    int GetNumChannels() const;
};

class SoundHandle::Instance : public SoundHandleAPI
{
public:
    explicit Instance();
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    SoundChannel CreateChannel(SoundHandle& handle, bool paused);
    void UpdateLoadState();
    void FinishLoad();
    void Dispose();
    void ReleaseIfNotReferenced();
    SampleClip* GetClip() const;
    int32_t GetClipInstanceID() const;
    LoadState GetState() const { return m_LoadState.load(std::memory_order_acquire); }
    void SetState(LoadState state) { m_LoadState.store(state, std::memory_order_release); }

    enum : uint32_t
    {
        kUnique = 1u << 0,
    };

    SoundListNode<Instance> m_ManagerNode;
    SoundUserData m_UserData;
    int32_t m_SubsoundIndex = -1;
    SoundListNode<SoundChannelInstance> m_Channels;
    FMOD_SOUND_FORMAT m_SampleFormat = FMOD_SOUND_FORMAT_NONE;
    void* m_LoadedData = nullptr;
    uint64_t m_LoadedDataSize = 0;
    void* m_PCMData = nullptr;
    // Written by the read thread's completion; the main thread polls a state-1 sound once it is set.
    std::atomic<FMOD::Sound*> m_FSB{nullptr};
    FMOD::Sound* m_Sound = nullptr;
    std::atomic<LoadState> m_LoadState{kNoSound};
    FMOD_MODE m_Mode = 0;
    WeakPtr<SampleClip> m_Clip;
    uint32_t m_Flags = 0;
    StreamedResource m_Resource;
    SoundListNode<SoundChannelInstance> m_Pending;
    Instance* m_SiblingNext;
    Instance* m_SiblingPrev;
    bool m_Disposed = false;
    WeakPtr<Instance>::SharedData* m_SharedData;

    void LeaveSiblingRing();
    FMOD::Sound* GetFSB() const { return m_FSB.load(std::memory_order_acquire); }
};

class SoundManager
{
public:
    SoundManager();
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    SoundHandle GetHandle(const StreamedResource& resource, int subsoundIndex, FMOD_MODE mode, uint32_t flags,
        SampleClip* clip, bool forceNew);
    FMOD_RESULT CreateSoundInternal(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, SoundHandle& out,
        uint32_t flags, SampleClip* clip);
    SoundHandle IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource, uint32_t flags,
        int subsoundIndex, SoundHandle::LoadState state);
    SoundHandle GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t flags, SampleClip* clip);

    void DisposeSound(SoundHandle::Instance* instance);
    void Update();
    void UpdateChannels();
    void FlushDisposedSounds();
    void RegisterModifiedClip(SampleClip* clip);
    void UnloadClip(SampleClip* clip);
    static void OnExitPlayModeStatic();
    static void OnBeforeDomainUnloadStatic();

    // Starts a kit channel for a channel object; logs the failures of the playing rules.
    FMOD_RESULT PlayOnKit(SoundHandle::Instance* instance, FMOD::Channel** channel);

    SoundListNode<SoundChannelInstance> m_Channels;
    SoundListNode<SoundHandle::Instance> m_Loading;
    SoundListNode<SoundHandle::Instance> m_Loaded;
    SoundListNode<SoundHandle::Instance> m_Disposed;
    SoundListNode<SampleClip> m_ModifiedClips;
};

// Makes a new instance and its kit sound (see SoundLoading.cpp).
FMOD_RESULT LoadFMODSound(SoundHandle::Instance*& out, const char* nameOrPath, FMOD_MODE mode, SampleClip* clip,
    uint32_t length, uint32_t offset, FMOD_CREATESOUNDEXINFO* exinfo);
FMOD::Sound* GetSubSoundAtIndex(FMOD::Sound* sound, int index);

// The text names the file of sound-layer reports.
extern const char* const kSoundManagerFile;
extern const char* const kSoundChannelFile;
