// The global audio manager: the project's audio settings, the one kit system of the process with
// its routing groups, the per-frame update, scheduled starts, pause and output-device changes.
// Main thread only.
#pragma once

#include <cstdint>

#include "Modules/Audio/AudioEffectInternal.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/sound/SoundManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/LudexGUID.h"
#include "Runtime/Utilities/dynamic_array.h"

class AudioListener;
class AudioMixer;
class AudioScriptBuffers;
class AudioSource;

// How the player's run drives the kit: the WAV file it writes (null: none) and the frames mixed at
// every update: a fixed count, or (followFrameClock) the frames the game's unscaled clock moved
// since the previous update, so the output lasts as long as the game's time at any frame rate.
struct AudioOutputSettings
{
    int32_t sampleRate = 48000;
    int32_t maxChannels = 64;
    const char* wavPath = nullptr;
    uint32_t framesPerUpdate = 0;
    bool followFrameClock = false;
};

class AudioManager : public GlobalGameManager
{
    LUDEX_DECLARE_OBJECT(AudioManager, GlobalGameManager)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    // Told of each output the system selects and of each close of the system; installed by other
    // parts of the audio module.
    class PlatformHook
    {
    public:
        virtual void OutputSelected(AudioManager& manager) = 0;
        virtual void SystemClosing() = 0;
        virtual ~PlatformHook() {}
    };

    AudioManager(MemLabelId label, ObjectCreationMode mode);
    ~AudioManager() override;

    void Reset() override;
    void CheckConsistency() override;
    // Starts the system, or restarts it when the settings differ from the running ones, then
    // applies volume and 3D settings. A manager loaded while another runs replaces it first.
    void AwakeFromLoad(int32_t awakeMode) override;
    void WillDestroy() override;

    // Restarts the system on the given output (sample rate and voice count taken as the settings).
    bool StartAudio(const AudioOutputSettings& settings);

    bool InitFMOD(int32_t outputType);
    bool InitOutput(bool forceDriverRate, int32_t outputType);
    void CloseFMOD();
    void ReloadFMOD();
    // True for FMOD_OK; otherwise logs "<message>: \"<kit text>\" (<code>)" and keeps it as the last error.
    bool ValidateFMODResult(FMOD_RESULT result, int line, const char* file, const char* message);

    void Update();
    void FixedUpdate();
    void UpdateMixers();
    void UpdateSharedHostState();
    // Sets the frames the kit's next update mixes: those the frame clock moved, or the fixed count.
    void SetFramesDueOnFrameClock();
    void ProcessScheduledSources();
    void SetPause(bool paused);
    void SetApplicationPaused(bool paused);
    // Every active and queued source stops, its one-shots with it.
    void StopSources();
    void UpdatePausedTime();
    bool GetPause() const { return m_IsPaused; }
    bool GetApplicationPaused() const { return m_IsApplicationPaused; }

    void DispatchConfigurationChanged();
    static FMOD_RESULT SystemCallback(FMOD::System* system, FMOD_SYSTEM_CALLBACKTYPE type, void* data1, void* data2);

    // The kit's memory callbacks: the engine allocator, 16-byte aligned, under the label of the
    // kit's memory type (stream file, stream decode, sample data; any other type the general one).
    static MemLabelId KitMemoryLabel(FMOD_MEMORY_TYPE type);
    static void* KitAlloc(uint32_t size, FMOD_MEMORY_TYPE type);
    static void* KitRealloc(void* ptr, uint32_t size, FMOD_MEMORY_TYPE type);
    static void KitFree(void* ptr, FMOD_MEMORY_TYPE type);
    // The kit's file callbacks: sound files are read through the engine's file system, by absolute path.
    static FMOD_RESULT KitFileOpen(const char* name, int32_t unicode, uint32_t* filesize, void** handle,
        void** userdata);
    static FMOD_RESULT KitFileClose(void* handle, void* userdata);
    static FMOD_RESULT KitFileRead(void* handle, void* buffer, uint32_t sizebytes, uint32_t* bytesread, void* userdata);
    static FMOD_RESULT KitFileSeek(void* handle, uint32_t pos, void* userdata);
    bool SetActiveOutputDriver(const LudexGUID* guid);
    void SetRequestedOutputDriver(const LudexGUID* guid);
    // The microphone input device (null clears it).
    void SetActiveInputDevice(const LudexGUID* guid) { m_ActiveInputDevice = guid ? *guid : LudexGUID(); }
    const LudexGUID& GetActiveInputDevice() const { return m_ActiveInputDevice; }

    int GetNumOutputDrivers();
    int GetDSPBufferSize();
    int GetOutputSampleRate();
    uint64_t GetDSPClock();
    // The audio clock scheduled starts count on: the DSP clock less the ticks spent paused.
    uint64_t GetPausedDSPTicks() const { return m_PausedDSPTicks; }

    // A source asked to play joins the start queue and is started at the next update.
    void AddToStartQueue(AudioSource& source);
    void AddToActiveSources(AudioSource& source);
    // Links the mixer at the head of the mixer list; every listed mixer is updated each frame.
    void AddMixer(AudioMixer& mixer);
    // Re-routes the active sources and listed mixers whose output group belongs to the mixer
    // (every one of them for null).
    void RerouteTargetsOf(AudioMixer* mixer);
    // Unloads every listed mixer whose output group belongs to the mixer.
    void UnloadMixersOutputtingTo(AudioMixer& mixer);
    // Links the listener as the newest; the newest listener's attributes are the ones heard.
    void AddAudioListener(AudioListener& listener);
    void RemoveAudioListener(AudioListener& listener);
    const FMOD_VECTOR& GetListenerPosition() const { return m_ListenerPosition; }
    // The next frame's listener pass runs even if no listener moved.
    void MarkListenerPassDue() { m_ListenerPassDue = true; }
    // The fixed-step step's "has work" word: false once a fixed step found no source active and
    // every listener updated every frame; set again when a source or listener is linked.
    static const bool* GetFixedStepWorkWord();
    // The oldest listener still registered, or null.
    AudioListener* GetFirstListener() const { return m_Listeners.Empty() ? nullptr : m_Listeners.next->owner; }
    void UpdateListener3DAttributes(const FMOD_VECTOR& position, const FMOD_VECTOR& velocity, const FMOD_VECTOR& up,
        const FMOD_VECTOR& forward);

    FMOD::System* GetFMODSystem() const { return m_FMODSystem; }
    // The arrays through which PCM readers and script filters see samples, made on first use (by
    // the kit's mixing, which runs on the main thread) and again when the configuration changes.
    AudioScriptBuffers& GetScriptBuffers();
    FMOD::ChannelGroup* GetChannelGroup_FMODMaster() const { return m_ChannelGroup_FMODMaster; }
    FMOD::ChannelGroup* GetChannelGroup_FX_IgnoreVolume() const { return m_ChannelGroup_FX_IgnoreVol; }
    FMOD::ChannelGroup* GetChannelGroup_FX_UseVolume() const { return m_ChannelGroup_FX_UseVol; }
    FMOD::ChannelGroup* GetChannelGroup_NoFX_IgnoreVolume() const { return m_ChannelGroup_NoFX_IgnoreVol; }
    FMOD::ChannelGroup* GetChannelGroup_NoFX_UseVolume() const { return m_ChannelGroup_NoFX_UseVol; }
    SoundManager* GetSoundManagerPtr() const { return m_SoundManager; }
    bool IsAudioDisabled() const { return m_DisableAudio || m_FMODSystem == nullptr; }
    bool IsEmulatedOutput() const { return m_EmulatedOutput; }
    const core::string& GetLastErrorText() const { return m_LastErrorText; }
    int GetLastErrorCode() const { return m_LastErrorCode; }
    const LudexGUID& GetCurrentOutputDevice() const { return m_CurrentOutputDevice; }
    // Read by effects on the mixing thread; the first matrix is the newest listener's.
    AudioSpatializerData& GetListenerData() { return m_ListenerData; }
    // The effect wrappers of the native plug-ins (AudioEffectInternal::UpdateRegisteredEffects).
    dynamic_array<AudioEffectInternal*>& GetRegisteredEffects();
    // The caller keeps the hook alive until it removes it.
    void AddPlatformHook(PlatformHook* hook);
    void RemovePlatformHook(PlatformHook* hook);
    // The registered spatializer named by m_SpatializerPlugin, or null (also for an empty name).
    AudioEffectInternal* FindSpatializerEffect();
    // The wrapper sharing a flag bit with the mask named by m_AmbisonicDecoderPlugin, or null.
    AudioEffectInternal* FindAmbisonicDecoderEffect(uint64_t mask);
    FMOD::DSP* GetMasterDSP() const { return m_MasterDSP; }
    // The internal output recorder, made at every start and released at every close; nothing
    // records into it.
    FMOD::OutputRecorder* GetOutputRecorder() const { return m_OutputRecorder; }
    uint32_t GetOutputRecorderPlugin() const { return m_OutputRecorderPlugin; }
    // The configured plug-in effect of a kind; none are configured.
    FMOD::DSP* CreatePluginEffect(int kind, void* data);
    // The kit sound of a downloaded stream, read through the web-stream file callbacks; an empty
    // handle (the kit's error kept as the last error) when it cannot be made.
    SoundHandle CreateFMODSoundFromStream(IWWWStream* stream, int32_t audioType, int32_t soundFormat, int32_t frequency,
        int32_t channels, bool streamed, bool compressed, SampleClip* clip);
    // The endless sound a movie's clip plays: its read callback takes the clip's queued audio.
    SoundHandle CreateFMODSoundFromMovie(SampleClip* clip);

    // Stored settings.
    float m_Volume;
    float m_RolloffScale;
    float m_DopplerFactor;
    int32_t m_DefaultSpeakerMode;
    int32_t m_SampleRate;
    int32_t m_DSPBufferSize;
    int32_t m_VirtualVoiceCount;
    int32_t m_RealVoiceCount;
    core::string m_SpatializerPlugin;
    core::string m_AmbisonicDecoderPlugin;
    bool m_DisableAudio;
    bool m_VirtualizeEffects;
    int32_t m_RequestedDSPBufferSize;

    // The values the running system was started with.
    int32_t m_ActiveSpeakerMode = 2;
    int32_t m_ActiveSampleRate = 0;
    int32_t m_ActiveDSPBufferSize = 0;
    int32_t m_ActiveVirtualVoiceCount = 512;
    int32_t m_ActiveRealVoiceCount = 32;
    int32_t m_LastRequestedDSPBufferSize = 0;

private:
    bool IsListenerPassDue();
    void RerouteSFXReverb();
    // Takes the place of the running manager: its output file and clock, its slot; destroys the one
    // made at run time and stops a stored one.
    void TakeOverFrom(AudioManager& current);
    // Closes and releases the system and lets go of listeners and sources.
    void StopSystem();
    bool CreateMasterDSP();
    void DestroyRegisteredEffects();
    AudioEffectInternal* FindNamedEffect(const core::string& name, uint64_t mask);

    SoundListNode<AudioListener> m_Listeners;
    SoundListNode<AudioSource> m_ActiveSources;
    SoundListNode<AudioMixer> m_Mixers;
    SoundListNode<AudioSource> m_StartQueue;
    float m_AppliedVolume = 1.0f;
    bool m_IsPaused = false;
    bool m_IsApplicationPaused = false;
    FMOD::System* m_FMODSystem = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_FMODMaster = nullptr;
    FMOD::DSP* m_MasterDSP = nullptr;
    uint32_t m_OutputRecorderPlugin = 0;
    FMOD::OutputRecorder* m_OutputRecorder = nullptr;
    AudioSpatializerData m_ListenerData;
    dynamic_array<AudioEffectInternal*> m_RegisteredEffects{kMemAudio};
    dynamic_array<PlatformHook*> m_PlatformHooks{kMemAudio};
    FMOD::ChannelGroup* m_ChannelGroup_FX_IgnoreVol = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_FX_UseVol = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_NoFX_IgnoreVol = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_NoFX_UseVol = nullptr;
    uint32_t m_DriverCaps = 0;
    int32_t m_DriverSpeakerMode = 2;
    core::string m_LastErrorText;
    int m_LastErrorCode = 0;
    uint64_t m_PausedDSPTicks = 0;
    uint64_t m_PauseStartTicks = 0;
    int32_t m_DefaultDSPBufferLength = 0;
    SoundManager* m_SoundManager = nullptr;
    AudioScriptBuffers* m_ScriptBuffers = nullptr;
    bool m_ConfigurationChangedPending = false;
    bool m_DeviceWasChanged = false;
    bool m_ReloadRequested = false;
    int m_NotificationDepth = 0;
    LudexGUID m_RequestedOutputDevice;
    LudexGUID m_CurrentOutputDevice;
    LudexGUID m_ActiveInputDevice;
    bool m_EmulatedOutput = false;
    // Where the run's output goes (kept across restarts).
    FMOD_VECTOR m_ListenerPosition = {0.0f, 0.0f, 0.0f};
    bool m_ListenerPassDue = true;
    dynamic_array<TransformAccess> m_ListenerTransformChanges{kMemAudio};
    core::string m_OutputFile;
    uint32_t m_FramesPerUpdate = 0;
    bool m_FollowFrameClock = false;
    // The part of a sample frame the frame clock moved that no update has mixed yet.
    double m_FrameClockRemainder = 0.0;
};

// Null when no audio manager exists.
AudioManager* GetAudioManagerPtr();
// Makes the audio manager (in the manager table) and starts it on the requested output when none
// exists; null while the type system is not yet started.
AudioManager* CreateAudioManagerIfMissing();
// The audio manager's sound manager; null without a running system.
SoundManager* GetSoundManager();
