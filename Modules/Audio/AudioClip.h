// Sound assets: SampleClip describes a sound and holds the handle of the kit sound that plays it;
// AudioClip is its one concrete class. Main thread only.
#pragma once

#include <cstdint>

#include "Modules/Audio/sound/SoundChannel.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"

class SampleClip : public NamedObject
{
    LUDEX_DECLARE_OBJECT(SampleClip, NamedObject)
public:
    enum LoadType : int32_t
    {
        kDecompressOnLoad = 0,
        kCompressedInMemory = 1,
        kStreaming = 2,
    };

    SampleClip(MemLabelId label, ObjectCreationMode mode);
    ~SampleClip() override;
    // Releases the sound on the main thread: a batch delete runs the destructor on its own thread.
    void WillDestroy() override;

    // Gets the clip's sound from the sound manager when it has none yet; false without one.
    bool LoadSound();
    // A playback of the clip's sound (empty when it cannot play).
    SoundChannel CreateChannel(bool paused);
    const SoundHandle& GetSoundHandle() const { return m_Sound; }

    // Script-created clips with read callbacks drop them; nothing for sample clips.
    virtual void BeforeDomainUnload()
    {
        m_PCMReaderMethod = nullptr;
        m_PCMSetPositionMethod = nullptr;
    }
    // Leaves the modified list and loads the sound again from the clip's resource.
    void RestoreAfterExitPlayMode();
    // Releases the clip's sound and unloads it; a preloading clip is registered as modified again.
    void UnloadAudioData();
    void ReleaseSoundHandleIfRefersTo(const SoundHandle::Instance* instance);

    bool GetData(float* data, uint32_t samples, uint32_t offset);
    bool SetData(const float* data, uint32_t samples, uint32_t offset);
    uint32_t GetSampleCount() const;
    int32_t GetChannelCount() const;
    float GetLengthSec() const;
    // A sound made by script: lengthSamples frames of channels floats at frequency.
    bool CreateUserSound(const char* name, uint32_t lengthSamples, int32_t channels, int32_t frequency, bool stream);
    bool HasScriptSound() const { return m_ScriptSound; }
    // The kit's read and seek callbacks of a script-created sound: they call the clip's managed
    // InvokePCMReaderCallback_Internal (with a reused float array) and InvokePCMSetPositionCallback_Internal.
    static FMOD_RESULT ScriptPCMReadCallback(FMOD_SOUND* sound, void* data, uint32_t byteLength);
    static FMOD_RESULT ScriptPCMSetPositionCallback(FMOD_SOUND* sound, int32_t subsound, uint32_t position,
        FMOD_TIMEUNIT timeUnit);

    WeakPtr<SampleClip>::SharedData* GetWeakData() const { return m_WeakData; }

    int32_t m_Frequency = 0;
    int32_t m_Channels = 0;
    int32_t m_BitsPerSample = 0;
    float m_Length = 0.0f;
    int32_t m_SubsoundIndex = 0;
    bool m_PreloadAudioData = true;
    bool m_LoadInBackground = false;
    int32_t m_LoadType = kDecompressOnLoad;
    int32_t m_CompressionFormat = 0;
    bool m_IsTrackerFormat = false;
    bool m_Ambisonic = false;
    bool m_Legacy3D = false;
    StreamedResource m_Resource;
    SoundListNode<SampleClip> m_ModifiedNode;

    // The kit mode the clip's sound opens with: base by compression format, then background
    // loading and the creation flag of the effective load type.
    FMOD_MODE CalculateFMODMode() const;
    // Streams (and compressed tracker modules) are never shared between clips.
    bool NeedsOwnInstance() const;

protected:
    SoundHandle m_Sound;
    bool m_ScriptSound = false;
    ScriptingMethodPtr m_PCMReaderMethod = nullptr;
    ScriptingMethodPtr m_PCMSetPositionMethod = nullptr;
    WeakPtr<SampleClip>::SharedData* m_WeakData;
};

class AudioClip : public SampleClip
{
    LUDEX_DECLARE_OBJECT(AudioClip, SampleClip)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    AudioClip(MemLabelId label, ObjectCreationMode mode) : SampleClip(label, mode) {}

    // A preloading clip that does not stream opens its sound at once.
    void AwakeFromLoad(int32_t awakeMode) override;
};
