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
    bool LoadFromResource();
    // A load opens the sound: the clip preloads and its load type is not streaming.
    bool OpensSoundOnLoad() const { return m_PreloadAudioData && m_LoadType != kStreaming; }
    // Loads the sound; a clip that does not preload is listed as modified, so the restore pass
    // unloads it again. Always true.
    bool LoadAudioData();
    // The load state of the clip's sound: 0 without one (or while audio is disabled).
    virtual int32_t GetLoadState() const;
    // A playback of the clip's sound (empty when it cannot play), starting at the DSP clock
    // startTime when that is not 0.
    SoundChannel CreateChannel(bool paused, uint64_t startTime = 0);
    const SoundHandle& GetSoundHandle() const { return m_Sound; }

    // The managed domain is going: a clip made by script drops its sound and is destroyed, since its
    // read callbacks point into the domain.
    virtual void OnScriptingDomainUnload();
    // Leaves the modified list; a clip stored in a file drops its sound and opens it again as its load
    // did (one that does not open its sound on load stays unloaded).
    void ReloadFromDisk();
    // Releases the clip's sound and unloads it; a preloading clip is registered as modified again.
    // Always true.
    bool UnloadAudioData();
    void ReleaseSoundHandleIfRefersTo(const SoundHandle::Instance* instance);

    bool GetData(float* data, uint32_t samples, uint32_t offset);
    bool SetData(const float* data, uint32_t samples, uint32_t offset);
    // A clip read from data answers from its stored fields; one made by script from its sound.
    uint32_t GetSampleCount() const;
    int32_t GetChannelCount() const;
    float GetLengthSeconds() const;
    bool HasScriptSound() const { return m_ScriptSound; }
    // The kit's read and seek callbacks of a script-created sound: they call the clip's managed
    // InvokePCMReaderCallback_Internal (with a reused float array) and InvokePCMSetPositionCallback_Internal.
    static FMOD_RESULT ScriptPCMReadCallback(FMOD_SOUND* sound, void* data, uint32_t byteLength);
    static FMOD_RESULT ScriptPCMSetPositionCallback(FMOD_SOUND* sound, int32_t subsound, uint32_t position,
        FMOD_TIMEUNIT timeUnit);

    // A clip of a movie's audio: no length of its own (0 samples, 0 seconds).
    bool IsMovieSound() const { return m_MovieSound; }

    // The clip behind a kit sound the sound manager made (its user data), or null.
    static SampleClip* ClipOfKitSound(FMOD_SOUND* sound);

    WeakPtr<SampleClip>::SharedData* GetWeakData() const { return m_WeakData; }
    // Never 0; the sound-destroyed callbacks are told it when the clip goes.
    uint32_t GetClipID() const { return m_ClipID; }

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
    bool m_MovieSound = false;
    // A web download's clip: its kit sound answers the sample count, channels and length.
    bool m_StreamSound = false;
    ScriptingMethodPtr m_PCMReaderMethod = nullptr;
    ScriptingMethodPtr m_PCMSetPositionMethod = nullptr;
    WeakPtr<SampleClip>::SharedData* m_WeakData;
    uint32_t m_ClipID;
};

class IWWWStream;

// What a clip of a web stream or of a movie's audio keeps beside its stored fields; only such clips
// have it.
struct AudioClipLegacyData
{
    int32_t m_AudioType = 0;
    int32_t m_SoundFormat = 0;
    // A movie's audio waiting to be read (16-bit mono at 22,050 Hz), under the queued-data mutex.
    dynamic_array<uint8_t> m_QueuedData{kMemAudioData};
    IWWWStream* m_Stream = nullptr;  // one reference held
    bool m_IsLegacyStream = false;
    void* m_Movie = nullptr;     // the movie whose audio the clip plays
    int32_t m_LegacyStatus = 3;  // 3 until Reload made the stream's sound, 0 after
    bool m_StreamRealtime = false;
    bool m_StreamCompressed = false;
    // A sound made by script: its length in frames and whether it streams.
    bool m_IsUserSound = false;
    uint32_t m_UserLengthSamples = 0;
    bool m_UserStream = false;
    // The managed domain current when the script's callbacks were taken; the kit's threads run them in it.
    ScriptingDomainPtr m_ScriptingDomain = nullptr;
};

class AudioClip : public SampleClip
{
    LUDEX_DECLARE_OBJECT(AudioClip, SampleClip)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    // Stream types by file extension (0: unknown).
    enum AudioType : int32_t
    {
        kAudioTypeUnknown = 0,
        kAudioTypeIT = 10,
        kAudioTypeMOD = 12,
        kAudioTypeMPEG = 13,
        kAudioTypeOGG = 14,
        kAudioTypeRaw = 16,
        kAudioTypeS3M = 17,
        kAudioTypeWAV = 20,
        kAudioTypeXM = 21,
    };

    AudioClip(MemLabelId label, ObjectCreationMode mode) : SampleClip(label, mode) {}

    // The type of an extension, compared without regard to ASCII case.
    static int32_t GetAudioTypeFromExtension(const char* extension);
    // The extension of a URL or file name: the text after the last "." of its last path segment.
    static core::string GetExtensionOfURL(const char* url);
    // True when the type of the extension ("wav", not "a.wav") is known and not MPEG audio.
    static bool IsSupportedStreamExtension(const char* extension);
    // Tracker modules (IT, MOD, S3M, XM).
    static bool IsTrackerType(int32_t audioType);

    // A preloading clip that does not stream takes the sound the loading thread opened, or opens
    // its sound at once.
    void AwakeFromLoad(int32_t awakeMode) override;
    // After the read (on the loading thread): opens a preloading clip's sound for AwakeFromLoad.
    void AwakeFromLoadThreaded() override;
    void WillDestroy() override;
    ~AudioClip() override;

    // A new clip of a web stream, or null (the clip is destroyed) when InitStream refuses it.
    static AudioClip* CreateFromStream(IWWWStream* stream, const char* url, bool streamRealtime, bool streamCompressed,
        int32_t audioType);
    void EnsureLegacyData();
    // A sound made by script: lengthSamples frames of channels floats at frequency (below 1,000 Hz
    // raised to 1,000 with an error; a negative one refused), kept in the legacy record. False only
    // with audio off or refused arguments: a sound the kit refuses is logged, and the clip has none.
    bool CreateUserSound(const char* name, uint32_t lengthSamples, int32_t channels, int32_t frequency, bool stream);
    // Takes the stream (audioType 0: from the URL's extension); false for an unknown type or a
    // tracker module asked to stream in real time. A movie (with no stream) plays its queued audio.
    bool InitStream(IWWWStream* stream, const char* url, void* movie, bool streamRealtime, bool streamCompressed,
        int32_t audioType);
    // A clip playing a movie's audio, which its producer queues with QueueAudioData.
    static AudioClip* CreateFromMovie(void* movie);
    // Makes the clip play the movie's audio: mono, 16-bit, 22,050 Hz (null: no movie).
    void InitMovie(void* movie);
    void* GetMovie() const { return m_LegacyClipData ? m_LegacyClipData->m_Movie : nullptr; }
    // Appends a movie's samples (any thread); false for a clip that plays no movie.
    bool QueueAudioData(const void* data, uint32_t length);
    // Takes the first length bytes of the queued movie audio into data; false while fewer are queued.
    bool GetQueuedAudioData(void** data, uint32_t length);
    // The kit's read callback of a movie's sound.
    static FMOD_RESULT moviepcmread(FMOD_SOUND* sound, void* data, uint32_t byteLength);
    // Releases the sound and makes it again; false while there is none (a download not yet complete).
    bool Reload();
    const AudioClipLegacyData* GetLegacyData() const { return m_LegacyClipData; }
    // A clip's stream record, or null for any other clip.
    static const AudioClipLegacyData* LegacyDataOf(const SampleClip& clip);
    // The error of a legacy-only call (a script or movie sound's, the queue's) on a clip without the record.
    static void LogNonLegacyCall(const SampleClip& clip, const char* function);

private:
    // A new clip with its stream record, reset.
    static AudioClip* NewLegacyClip();
    // The stream's sound once it can play, a script's sound, else the clip's own.
    SoundHandle CreateSound();
    SoundHandle CreateUserSoundHandle();
    // Room for the queued movie audio, taken up front under the queued-data mutex.
    static constexpr uint32_t kQueuedDataReserve = 65536;
    void ReserveQueuedData();
    // The sound opened with the read, hands its instance to the sound manager (null: none).
    SoundHandle TakePendingSound();
    AudioClipLegacyData* m_LegacyClipData = nullptr;
    // Written by the loading thread only before AwakeFromLoad reads it on the main thread.
    SoundHandle::Instance* m_PendingInstance = nullptr;
};

// The file callbacks the kit reads a web stream's bytes with; its name is the stream as "0x%p".
FMOD_RESULT WWWStreamOpen(const char* name, int32_t unicode, uint32_t* fileSize, void** handle, void** userData);
FMOD_RESULT WWWStreamClose(void* handle, void* userData);
FMOD_RESULT WWWStreamRead(void* handle, void* buffer, uint32_t sizeBytes, uint32_t* bytesRead, void* userData);
FMOD_RESULT WWWStreamSeek(void* handle, uint32_t position, void* userData);
