#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioScriptBuffers.h"
#include "Modules/Audio/Director/AudioPlayable.h"

#include <cstdio>
#include <cstring>

#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioCustomFilter.h"
#include "Modules/Audio/AudioListener.h"
#include "Modules/Audio/AudioMixer.h"
#include "Modules/Audio/AudioSampleProviderChannel.h"
#include "Modules/Audio/AudioSource.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/File/FileVFS.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Serialize/SettingsFieldTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

LUDEX_IMPLEMENT_CLASS(AudioManager, GlobalGameManager, 11, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(AudioManager)
LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(AudioManager)

namespace
{
    const char* const kAudioManagerFile = "Modules/Audio/Public/AudioManager";

    AudioManager* g_AudioManager = nullptr;
    bool s_FixedStepWork = true;

    // The engine computes distance attenuation itself; the kit's own rolloff is switched off.
    float FlatRolloff(FMOD::Channel*, float)
    {
        return 1.0f;
    }

    template<typename T>
    void ClampSetting(T& value, T low, T high)
    {
        if (value < low)
            value = low;
        if (value > high)
            value = high;
    }

    // 0 when not positive, high above it.
    void ClampOptional(int32_t& value, int32_t high)
    {
        if (value <= 0)
            value = 0;
        else if (value > high)
            value = high;
    }

    void ReleaseGroup(FMOD::ChannelGroup*& group)
    {
        if (group)
            group->release();
        group = nullptr;
    }

    LudexGUID FromKitGUID(const FMOD_GUID& guid)
    {
        static_assert(sizeof(FMOD_GUID) == sizeof(LudexGUID), "GUIDs are 16 bytes");
        LudexGUID out;
        memcpy(out.data, &guid, sizeof(out.data));
        return out;
    }
}

#define AUDIO_REPORT(expr) CheckFMODResult((expr), kAudioManagerFile, __LINE__, #expr)
#define AUDIO_VALIDATE(expr, message) ValidateFMODResult((expr), __LINE__, kAudioManagerFile, (message))

AudioManager* GetAudioManagerPtr()
{
    return g_AudioManager;
}

AudioManager* CreateAudioManagerIfMissing()
{
    if (g_AudioManager)
        return g_AudioManager;
    Object* object = Object::Produce(TypeOf<AudioManager>(), TypeOf<AudioManager>(), 0, kMemBaseObject,
        kCreateObjectDefault);
    if (object == nullptr)
        return nullptr;
    AudioManager* manager = static_cast<AudioManager*>(object);
    // Made at run time, it is no asset of any file: kept through the unused-asset collection of scene loads
    // (the "don't unload" hide flag), which would otherwise destroy it and end its output.
    manager->SetHideFlags(manager->GetHideFlags() | 32u);
    SetManagerInContext(kAudioManager, manager);
    // Mixed on the frame clock: into the file the player asked for, else nowhere.
    manager->StartAudio(GetAudioOutputRequest());
    return manager;
}

SoundManager* GetSoundManager()
{
    SOUND_MAIN_THREAD_GUARD();
    return g_AudioManager ? g_AudioManager->GetSoundManagerPtr() : nullptr;
}

AudioManager::AudioManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    m_ListenerData.SetIdentity();
    Reset();
    // The first one made on the main thread is the process's manager; one a loading thread makes, like
    // a later one, takes its place only when it wakes from load.
    if (g_AudioManager == nullptr && mode != kCreateObjectFromNonMainThread)
        g_AudioManager = this;
}

AudioManager::~AudioManager()
{
    if (m_FMODSystem)
    {
        CloseFMOD();
        m_FMODSystem->release();
        m_FMODSystem = nullptr;
    }
    m_Listeners.DetachAll();
    m_ActiveSources.DetachAll();
    m_StartQueue.DetachAll();
    m_Mixers.DetachAll();
    DestroyRegisteredEffects();
    LUDEX_DELETE(m_ScriptBuffers, kMemAudio);
    m_ScriptBuffers = nullptr;
    if (g_AudioManager == this)
        g_AudioManager = nullptr;
}

AudioScriptBuffers& AudioManager::GetScriptBuffers()
{
    if (m_ScriptBuffers == nullptr)
    {
        m_ScriptBuffers = LUDEX_NEW(AudioScriptBuffers, kMemAudio)();
        if (!m_DisableAudio)
            m_ScriptBuffers->Allocate(m_FMODSystem);
    }
    return *m_ScriptBuffers;
}

void AudioManager::Reset()
{
    m_Volume = 1.0f;
    m_RolloffScale = 1.0f;
    m_DopplerFactor = 1.0f;
    m_DefaultSpeakerMode = 2;
    m_SampleRate = 0;
    m_DSPBufferSize = 0;
    m_VirtualVoiceCount = 512;
    m_RealVoiceCount = 32;
    m_SpatializerPlugin.clear();
    m_AmbisonicDecoderPlugin.clear();
    m_DisableAudio = false;
    m_VirtualizeEffects = true;
    m_RequestedDSPBufferSize = 0;
    m_RequestedOutputDevice = LudexGUID();
    m_CurrentOutputDevice = LudexGUID();
}

void AudioManager::CheckConsistency()
{
    ClampSetting(m_Volume, 0.0f, 1.0f);
    ClampSetting(m_RolloffScale, 0.0f, 10.0f);
    ClampSetting(m_DopplerFactor, 0.0f, 10.0f);
    // NaN fails both comparisons above: it becomes the default.
    if (!(m_Volume == m_Volume))
        m_Volume = 1.0f;
    if (!(m_RolloffScale == m_RolloffScale))
        m_RolloffScale = 1.0f;
    if (!(m_DopplerFactor == m_DopplerFactor))
        m_DopplerFactor = 1.0f;
    ClampSetting(m_DefaultSpeakerMode, 1, 7);
    ClampSetting(m_VirtualVoiceCount, 1, 4095);
    ClampSetting(m_RealVoiceCount, 1, 255);
    ClampOptional(m_SampleRate, 96000);
    ClampOptional(m_DSPBufferSize, 8192);
    ClampOptional(m_RequestedDSPBufferSize, 8192);
}

template<class TransferFunction>
void AudioManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
    transfer.Transfer(m_DefaultSpeakerMode, "Default Speaker Mode");
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_DSPBufferSize, "m_DSPBufferSize");
    transfer.Transfer(m_VirtualVoiceCount, "m_VirtualVoiceCount");
    transfer.Transfer(m_RealVoiceCount, "m_RealVoiceCount");
    transfer.Transfer(m_SpatializerPlugin, "m_SpatializerPlugin");
    transfer.Align();
    transfer.Transfer(m_AmbisonicDecoderPlugin, "m_AmbisonicDecoderPlugin");
    transfer.Align();
    transfer.Transfer(m_DisableAudio, "m_DisableAudio");
    transfer.Transfer(m_VirtualizeEffects, "m_VirtualizeEffects");
    transfer.Align();
    transfer.Transfer(m_RequestedDSPBufferSize, "m_RequestedDSPBufferSize");
    // Data written before the requested size existed keeps its buffer length as the request.
    if (transfer.IsOldVersion(1))
        m_RequestedDSPBufferSize = m_DSPBufferSize;
}

bool AudioManager::ValidateFMODResult(FMOD_RESULT result, int line, const char* file, const char* message)
{
    if (result == FMOD_OK)
        return true;
    m_LastErrorText = FMOD_ErrorString(result);
    m_LastErrorCode = result;
    LUDEX_LOG_AT(kLogModeError, file, line, "%s: \"%s\" (%d)", message, m_LastErrorText.c_str(), result);
    return false;
}

void AudioManager::TakeOverFrom(AudioManager& current)
{
    // The run's output goes with the manager: the same file, one frame's worth of samples per update
    // at this manager's own rate.
    m_OutputFile = current.m_OutputFile;
    m_FramesPerUpdate = current.m_FramesPerUpdate;
    const int currentRate = current.GetOutputSampleRate();
    if (m_SampleRate > 0 && currentRate > 0 && m_SampleRate != currentRate)
        m_FramesPerUpdate = uint32_t(uint64_t(m_FramesPerUpdate) * uint64_t(m_SampleRate) / uint64_t(currentRate));
    m_IsApplicationPaused = current.m_IsApplicationPaused;
    g_AudioManager = this;
    SetManagerInContext(kAudioManager, this);
    // Its system closes, and its output file with it, before this one opens the file again. A stored
    // manager belongs to its file, and a load in progress may still hold it: it only stops. The one
    // made at run time has no other owner and goes.
    // Mixers move over; their runtimes go with the old system and are built again on this one.
    for (SoundListNode<AudioMixer>* n = current.m_Mixers.next; n != &current.m_Mixers;)
    {
        SoundListNode<AudioMixer>* next = n->next;
        n->owner->ReleaseRuntime();
        AddMixer(*n->owner);
        n = next;
    }
    if (current.IsPersistent())
        current.StopSystem();
    else
        Object::DestroyObject(&current);
}

void AudioManager::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    // Stored settings loaded while the start-up manager runs: this one takes its place.
    if (g_AudioManager != nullptr && g_AudioManager != this)
        TakeOverFrom(*g_AudioManager);
    else if (g_AudioManager == nullptr)
        g_AudioManager = this;
    if (m_DisableAudio)
        return;
    if (m_FMODSystem == nullptr)
    {
        InitFMOD(0);
        m_IsPaused = false;
        if (m_FMODSystem == nullptr)
            return;
    }
    if (m_ActiveSampleRate != m_SampleRate || m_ActiveDSPBufferSize != m_DSPBufferSize ||
        m_ActiveSpeakerMode != m_DefaultSpeakerMode || m_ActiveVirtualVoiceCount != m_VirtualVoiceCount ||
        m_ActiveRealVoiceCount != m_RealVoiceCount || m_RequestedDSPBufferSize != m_LastRequestedDSPBufferSize)
    {
        ReloadFMOD();
        if (m_FMODSystem == nullptr)
            return;
    }
    m_AppliedVolume = m_Volume;
    if (m_ChannelGroup_FX_UseVol)
        AUDIO_REPORT(m_ChannelGroup_FX_UseVol->setVolume(m_Volume));
    if (m_ChannelGroup_NoFX_UseVol)
        AUDIO_REPORT(m_ChannelGroup_NoFX_UseVol->setVolume(m_Volume));
    AUDIO_REPORT(m_FMODSystem->set3DSettings(0.0f, 1.0f, m_RolloffScale));
}

bool AudioManager::StartAudio(const AudioOutputSettings& settings)
{
    m_OutputFile = settings.wavPath ? settings.wavPath : "";
    m_FramesPerUpdate = settings.framesPerUpdate;
    m_SampleRate = settings.sampleRate;
    m_VirtualVoiceCount = settings.maxChannels;
    m_DisableAudio = false;
    if (m_FMODSystem)
        ReloadFMOD();
    else
        AwakeFromLoad(0);
    return m_FMODSystem != nullptr;
}

MemLabelId AudioManager::KitMemoryLabel(FMOD_MEMORY_TYPE type)
{
    switch (type)
    {
        case FMOD_MEMORY_STREAM_FILE: return kMemFMODStreamFile;
        case FMOD_MEMORY_STREAM_DECODE: return kMemFMODStreamDecode;
        case FMOD_MEMORY_SAMPLEDATA: return kMemFMODSample;
        default: return kMemFMODOther;
    }
}

void* AudioManager::KitAlloc(uint32_t size, FMOD_MEMORY_TYPE type)
{
    return LUDEX_MALLOC_ALIGNED(KitMemoryLabel(type), size, 16);
}

void* AudioManager::KitRealloc(void* ptr, uint32_t size, FMOD_MEMORY_TYPE type)
{
    return LUDEX_REALLOC_ALIGNED(KitMemoryLabel(type), ptr, size, 16);
}

void AudioManager::KitFree(void* ptr, FMOD_MEMORY_TYPE type)
{
    LUDEX_FREE(KitMemoryLabel(type), ptr);
}

FMOD_RESULT AudioManager::KitFileOpen(const char* name, int32_t, uint32_t* filesize, void** handle, void**)
{
    if (name == nullptr || filesize == nullptr || handle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    FileAccessor* file = LUDEX_NEW(FileAccessor, kMemFile)();
    if (file == nullptr)
        return FMOD_ERR_MEMORY;
    const core::string path = PathToAbsolutePath(name);
    if (!file->OpenPath(path.c_str(), kReadPermission))
    {
        file->Close();
        LUDEX_DELETE(file, kMemFile);
        return FMOD_ERR_FILE_NOTFOUND;
    }
    const uint64_t size = file->Size();
    // The kit's sizes are 32-bit: a larger file reads as its first 4 GiB.
    *filesize = size > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(size);
    *handle = file;
    return FMOD_OK;
}

FMOD_RESULT AudioManager::KitFileClose(void* handle, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_FILE_BAD;
    FileAccessor* file = static_cast<FileAccessor*>(handle);
    const bool closed = file->Close();
    LUDEX_DELETE(file, kMemFile);
    return closed ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

FMOD_RESULT AudioManager::KitFileRead(void* handle, void* buffer, uint32_t sizebytes, uint32_t* bytesread, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_INVALID_ADDRESS;
    uint64_t read = 0;
    FileAccessor& file = *static_cast<FileAccessor*>(handle);
    if (!file.Read(sizebytes, buffer, &read))
    {
        // Nothing left to read is the end of the file, not a failure.
        if (sizebytes == 0 || file.GetEntry().error != kFileSystemErrorNone)
            return FMOD_ERR_FILE_BAD;
        read = 0;
    }
    if (bytesread)
        *bytesread = uint32_t(read);
    return read < sizebytes ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT AudioManager::KitFileSeek(void* handle, uint32_t pos, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_INVALID_ADDRESS;
    return static_cast<FileAccessor*>(handle)->Seek(int64_t(pos), kFileSeekBegin) ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

bool AudioManager::InitFMOD(int32_t outputType)
{
    m_ListenerPassDue = true;
    if (m_DisableAudio)
        return false;
    if (m_FMODSystem == nullptr)
    {
        // Refused while another kit system lives (tests make their own); the kit then keeps its allocator.
        FMOD::Memory_Initialize(nullptr, 0, &AudioManager::KitAlloc, &AudioManager::KitRealloc, &AudioManager::KitFree,
            FMOD_MEMORY_ALL);
        if (!AUDIO_VALIDATE(FMOD::System_Create(&m_FMODSystem), "FMOD failed to create System object"))
        {
            m_FMODSystem = nullptr;
            return false;
        }
        AUDIO_REPORT(m_FMODSystem->setFileSystem(&AudioManager::KitFileOpen, &AudioManager::KitFileClose,
            &AudioManager::KitFileRead, &AudioManager::KitFileSeek, -1));
    }
    uint32_t version = 0;
    AUDIO_REPORT(m_FMODSystem->getVersion(&version));
    m_FMODSystem->setOutputFile(m_OutputFile.empty() ? nullptr : m_OutputFile.c_str());
    if (!AUDIO_VALIDATE(m_FMODSystem->setStreamBufferSize(64000, 8), "FMOD failed to set stream buffer size"))
        return false;
    if (!AUDIO_VALIDATE(m_FMODSystem->setCallback(&AudioManager::SystemCallback),
            "FMOD failed to setup system callbacks"))
        return false;
    if (!AUDIO_VALIDATE(m_FMODSystem->set3DRolloffCallback(&FlatRolloff), "FMOD failed to setup 3D rolloffs"))
        return false;

    if (!InitOutput(false, outputType) && !InitOutput(true, outputType))
    {
        if (!InitOutput(false, FMOD_OUTPUTTYPE_NOSOUND))
        {
            LUDEX_LOG_ERROR(
                "Unable to initalize any audio device (even FMOD nosound device), please check your audio "
                "drivers and/or hardware for malfunction");
            CloseFMOD();
            m_FMODSystem->release();
            m_FMODSystem = nullptr;
            m_DisableAudio = true;
            return false;
        }
        if (IsInteractiveSession())
        {
            printf("FMOD failed to initialize any audio devices, running on emulated software output with no sound. "
                   "Please check your audio drivers and/or hardware for malfunction.\n");
            m_EmulatedOutput = true;
        }
        else
        {
            printf("FMOD initialized on nosound output\n");
        }
    }
    if (!AUDIO_VALIDATE(m_FMODSystem->getMasterChannelGroup(&m_ChannelGroup_FMODMaster),
            "FMOD failed to setup master channel groups"))
        return false;

    static const char* const kGroupFailure = "FMOD failed to setup channel groups";
    if (!AUDIO_VALIDATE(m_FMODSystem->createChannelGroup("FX_IgnoreVol", &m_ChannelGroup_FX_IgnoreVol),
            kGroupFailure) ||
        !AUDIO_VALIDATE(m_FMODSystem->createChannelGroup("FX_UseVol", &m_ChannelGroup_FX_UseVol), kGroupFailure) ||
        !AUDIO_VALIDATE(m_FMODSystem->createChannelGroup("NoFX_IgnoreVol", &m_ChannelGroup_NoFX_IgnoreVol),
            kGroupFailure) ||
        !AUDIO_VALIDATE(m_FMODSystem->createChannelGroup("NoFX_UseVol", &m_ChannelGroup_NoFX_UseVol), kGroupFailure) ||
        !AUDIO_VALIDATE(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_FX_IgnoreVol), kGroupFailure) ||
        !AUDIO_VALIDATE(m_ChannelGroup_FX_IgnoreVol->addGroup(m_ChannelGroup_FX_UseVol), kGroupFailure) ||
        !AUDIO_VALIDATE(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_NoFX_IgnoreVol), kGroupFailure) ||
        !AUDIO_VALIDATE(m_ChannelGroup_NoFX_IgnoreVol->addGroup(m_ChannelGroup_NoFX_UseVol), kGroupFailure))
        return false;

    RerouteSFXReverb();
    SharedHostState& host = GetSharedHostState();
    int32_t rate = 0, outputChannels = 0;
    uint32_t bufferLength = 0, hi = 0, lo = 0;
    int32_t numBuffers = 0;
    if (m_FMODSystem->getSoftwareFormat(&rate, &outputChannels) == FMOD_OK)
        host.sampleRate.store(uint32_t(rate), std::memory_order_relaxed);
    if (m_FMODSystem->getDSPBufferSize(&bufferLength, &numBuffers) == FMOD_OK)
        host.dspBufferLength.store(bufferLength, std::memory_order_relaxed);
    if (m_FMODSystem->getDSPClock(&hi, &lo) == FMOD_OK)
        host.dspClock.store((uint64_t(hi) << 32) | lo, std::memory_order_relaxed);
    m_ActiveDSPBufferSize = m_DSPBufferSize;
    m_ActiveSpeakerMode = m_DefaultSpeakerMode;
    m_ActiveSampleRate = m_SampleRate;
    m_ActiveVirtualVoiceCount = m_VirtualVoiceCount;
    m_ActiveRealVoiceCount = m_RealVoiceCount;
    // The run's clock: each update mixes one frame's worth of samples.
    m_FMODSystem->setUpdateFrames(m_FramesPerUpdate);
    m_SoundManager = LUDEX_NEW(SoundManager, kMemAudio)();
    return true;
}

bool AudioManager::InitOutput(bool forceDriverRate, int32_t outputType)
{
    CheckConsistency();
    if (m_FMODSystem->setOutput(FMOD_OUTPUTTYPE(outputType)) != FMOD_OK)
    {
        LUDEX_LOG_ERROR("FMOD was unable to select requested output: %d", outputType);
        return false;
    }
    int32_t numDrivers = 0;
    if (!AUDIO_VALIDATE(m_FMODSystem->getNumDrivers(&numDrivers), "FMOD failed to get number of drivers"))
        return false;
    if (numDrivers < 1)
        return false;
    int32_t driver = 0;
    if (!AUDIO_VALIDATE(m_FMODSystem->getDriver(&driver), "FMOD failed to get driver the current driver"))
        return false;
    int32_t driverRate = 0;
    FMOD_SPEAKERMODE driverSpeakerMode = 0;
    if (!AUDIO_VALIDATE(m_FMODSystem->getDriverCaps(driver, &m_DriverCaps, &driverRate, &driverSpeakerMode),
            "FMOD failed to get driver capabilities"))
        return false;
    m_DriverSpeakerMode = driverSpeakerMode;

    m_LastRequestedDSPBufferSize = m_RequestedDSPBufferSize;
    m_DSPBufferSize = m_RequestedDSPBufferSize;
    m_ActiveDSPBufferSize = m_RequestedDSPBufferSize;
    m_ActiveSpeakerMode = m_DefaultSpeakerMode;
    m_ActiveSampleRate = m_SampleRate;
    m_ActiveVirtualVoiceCount = m_VirtualVoiceCount;
    m_ActiveRealVoiceCount = m_RealVoiceCount;
    if (m_ActiveSpeakerMode != FMOD_SPEAKERMODE_MAX && m_DriverSpeakerMode < m_ActiveSpeakerMode)
        m_ActiveSpeakerMode = m_DriverSpeakerMode;

    if (m_FMODSystem->setSpeakerMode(m_ActiveSpeakerMode) != FMOD_OK)
    {
        LUDEX_LOG_WARNING(
            "FMOD could not set speaker mode to the one specified in the project settings (%d). "
            "Falling back to stereo.",
            m_DefaultSpeakerMode);
        if (!AUDIO_VALIDATE(m_FMODSystem->setSpeakerMode(FMOD_SPEAKERMODE_STEREO), "FMOD failed to set speaker mode"))
            return false;
    }

    uint32_t bufferLength = 0;
    int32_t numBuffers = 0;
    if (!AUDIO_VALIDATE(m_FMODSystem->getDSPBufferSize(&bufferLength, &numBuffers),
            "FMOD failed to get number of DSP buffers"))
        return false;
    if (m_DefaultDSPBufferLength == 0)
        m_DefaultDSPBufferLength = int32_t(bufferLength);
    const uint32_t length = uint32_t(m_RequestedDSPBufferSize == 0 ? m_DefaultDSPBufferLength : m_DSPBufferSize);
    if (!AUDIO_VALIDATE(m_FMODSystem->setDSPBufferSize(length, numBuffers), "FMOD failed to set DSP Buffer size"))
        return false;

    int32_t kitRate = 0;
    int32_t outputChannels = 0;
    if (!AUDIO_VALIDATE(m_FMODSystem->getSoftwareFormat(&kitRate, &outputChannels),
            "FMOD failed to get software format"))
        return false;
    bool rateSet = false;
    if (!forceDriverRate)
    {
        if (m_ActiveSampleRate != 0)
        {
            rateSet = m_FMODSystem->setSoftwareFormat(m_ActiveSampleRate, 2) == FMOD_OK;
            if (!rateSet)
                LUDEX_LOG_WARNING(
                    "FMOD failed to set the software format to the custom sample rate %d, trying software fallback rate %d",
                    m_ActiveSampleRate, kitRate);
        }
        if (!rateSet)
        {
            rateSet = m_FMODSystem->setSoftwareFormat(kitRate, 2) == FMOD_OK;
            if (!rateSet)
                LUDEX_LOG_WARNING(
                    "FMOD failed to set the software format to the previously acquired software sample "
                    "rate %d, trying device driver's system output rate %d",
                    kitRate, driverRate);
        }
    }
    if (!rateSet)
    {
        LUDEX_LOG_WARNING(
            "Forced to initialize FMOD to to the device driver's system output rate %d, this may impact "
            "performance and/or give inconsistent experiences compared to selected sample rate %d",
            driverRate, m_ActiveSampleRate != 0 ? m_ActiveSampleRate : kitRate);
        if (!AUDIO_VALIDATE(m_FMODSystem->setSoftwareFormat(driverRate, 2),
                "FMOD failed to set the software format to the device driver's system output rate"))
            return false;
    }
    if (!AUDIO_VALIDATE(m_FMODSystem->setSoftwareChannels(m_RealVoiceCount),
            "FMOD failed to set software channel count"))
        return false;
    if (!AUDIO_VALIDATE(m_FMODSystem->init(m_VirtualVoiceCount, 0, nullptr),
            "FMOD failed to initialize the output device."))
        return false;
    if (m_FMODSystem->getDSPBufferSize(&bufferLength, &numBuffers) == FMOD_OK)
        m_DSPBufferSize = int32_t(bufferLength);
    return true;
}

void AudioManager::RerouteSFXReverb()
{
    // The kit has no built-in reverb units; only its update is due here.
    if (m_FMODSystem)
        AUDIO_REPORT(m_FMODSystem->update());
}

void AudioManager::CloseFMOD()
{
    if (m_FMODSystem == nullptr)
        return;
    // Script filters and sample-provider channels let go of their DSPs before the system closes.
    AudioCustomFilter::ReleaseAllDSPs();
    AudioSampleProviderChannel::ReleaseAll();
    // Every source, idle ones too: their groups go with the system.
    dynamic_array<Object*> sources(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<AudioSource>(), sources);
    for (Object* source : sources)
        static_cast<AudioSource*>(source)->Cleanup();
    for (SoundListNode<AudioMixer>* n = m_Mixers.next; n != &m_Mixers; n = n->next)
        n->owner->ReleaseRuntime();
    AudioPlayableOutput::ReleaseAll();
    ReleaseGroup(m_ChannelGroup_FX_IgnoreVol);
    ReleaseGroup(m_ChannelGroup_NoFX_IgnoreVol);
    ReleaseGroup(m_ChannelGroup_FX_UseVol);
    ReleaseGroup(m_ChannelGroup_NoFX_UseVol);
    m_ChannelGroup_FMODMaster = nullptr;
    // Closing does not advance the player's audio clock: the updates below only release sounds.
    m_FMODSystem->setUpdateFrames(0);
    // Sounds go with the sound manager: clips drop their handles, channels end through the kit.
    if (m_SoundManager)
    {
        LUDEX_DELETE(m_SoundManager, kMemAudio);
        m_SoundManager = nullptr;
    }
    m_FMODSystem->close();
}

void AudioManager::ReloadFMOD()
{
    if (m_FMODSystem == nullptr)
        return;
    CloseFMOD();
    InitFMOD(0);
    dynamic_array<Object*> sources(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<AudioSource>(), sources);
    for (Object* source : sources)
        static_cast<AudioSource*>(source)->AwakeFromLoad(0);
    m_ConfigurationChangedPending = true;
    DispatchConfigurationChanged();
}

void AudioManager::StopSystem()
{
    if (m_FMODSystem)
    {
        CloseFMOD();
        m_FMODSystem->release();
        m_FMODSystem = nullptr;
    }
    m_Listeners.DetachAll();
    m_ActiveSources.DetachAll();
    m_StartQueue.DetachAll();
    m_Mixers.DetachAll();
}

void AudioManager::WillDestroy()
{
    StopSystem();
    DestroyRegisteredEffects();
    Super::WillDestroy();
}

void AudioManager::Update()
{
    if (m_FMODSystem == nullptr)
        return;
    GetSharedHostState().flags.store(
        SharedHostState::kUpdated | (m_IsPaused || m_IsApplicationPaused ? SharedHostState::kPaused : 0u),
        std::memory_order_relaxed);
    ProcessScheduledSources();
    // Oldest to newest: the newest listener's attributes are the last ones set.
    if (IsListenerPassDue())
    {
        for (SoundListNode<AudioListener>* n = m_Listeners.next; n != &m_Listeners;)
        {
            SoundListNode<AudioListener>* next = n->next;
            n->owner->FrameUpdate();
            n = next;
        }
    }
    for (SoundListNode<AudioSource>* n = m_ActiveSources.next; n != &m_ActiveSources;)
    {
        SoundListNode<AudioSource>* next = n->next;
        n->owner->AudioUpdate();
        n = next;
    }
    UpdateMixers();
    AUDIO_REPORT(m_FMODSystem->update());
    if (m_ReloadRequested)
    {
        m_ReloadRequested = false;
        ReloadFMOD();
    }
    DispatchConfigurationChanged();
    if (m_SoundManager)
        m_SoundManager->Update();
}

void AudioManager::UpdateMixers()
{
    const TimeManager* time = GetTimeManagerIfExists();
    for (SoundListNode<AudioMixer>* n = m_Mixers.next; n != &m_Mixers;)
    {
        SoundListNode<AudioMixer>* next = n->next;
        AudioMixer& mixer = *n->owner;
        const float delta = time == nullptr ? 0.0f
            : mixer.m_UpdateMode == 0
            ? time->GetDeltaTime()
            : time->GetUnscaledDeltaTime();
        mixer.Update(delta);
        n = next;
    }
}

void AudioManager::AddMixer(AudioMixer& mixer)
{
    mixer.m_ManagerNode.Unlink();
    m_Mixers.next->InsertBefore(mixer.m_ManagerNode);
}

void AudioManager::RerouteTargetsOf(AudioMixer* mixer)
{
    for (SoundListNode<AudioSource>* n = m_ActiveSources.next; n != &m_ActiveSources;)
    {
        SoundListNode<AudioSource>* next = n->next;
        if (mixer == nullptr || n->owner->GetOutputMixer() == mixer)
            n->owner->RouteToOutput();
        n = next;
    }
    for (SoundListNode<AudioMixer>* n = m_Mixers.next; n != &m_Mixers;)
    {
        SoundListNode<AudioMixer>* next = n->next;
        if (n->owner != mixer && (mixer == nullptr || n->owner->GetOutputMixer() == mixer))
            n->owner->RouteOutput();
        n = next;
    }
}

void AudioManager::UnloadMixersOutputtingTo(AudioMixer& mixer)
{
    // Unloading may unlink nothing, but it recurses: walk a copy of the list.
    dynamic_array<AudioMixer*> targets(kMemTempAlloc);
    for (SoundListNode<AudioMixer>* n = m_Mixers.next; n != &m_Mixers; n = n->next)
        if (n->owner != &mixer && n->owner->GetOutputMixer() == &mixer)
            targets.push_back(n->owner);
    for (AudioMixer* target : targets)
        target->Unload();
}

// The pass would set what the kit already holds when no listener's transform changed since the
// last pass, every listener is at rest, the time step keeps a still listener's velocity at +0, and
// the kit has not been made again nor heard a fixed-step listener since.
bool AudioManager::IsListenerPassDue()
{
    if (m_Listeners.Empty())
        return false;
    bool due = m_ListenerPassDue;
    m_ListenerPassDue = false;
    const int32_t system = AudioListener::GetTransformChangeSystem();
    if (system < 0)
        return true;
    TransformChangeDispatch& changes = GetTransformChangeDispatch();
    if ((changes.GetSystemsWithChanges() & (uint64_t(1) << system)) != 0)
        due = changes.GetChangedTransforms(system, m_ListenerTransformChanges) > 0 || due;
    if (due)
        return true;
    const TimeManager* time = GetTimeManagerIfExists();
    if (time && !IsFinite(time->GetInvDeltaTime()))
        return true;
    for (const SoundListNode<AudioListener>* n = m_Listeners.next; n != &m_Listeners; n = n->next)
        if (!n->owner->IsAtRestForFramePass())
            return true;
    return false;
}

void AudioManager::FixedUpdate()
{
    if (m_FMODSystem == nullptr)
        return;
    // Listeners and sources that move with a physics body update here.
    bool work = false;
    for (SoundListNode<AudioListener>* n = m_Listeners.next; n != &m_Listeners;)
    {
        SoundListNode<AudioListener>* next = n->next;
        n->owner->FixedStepUpdate();
        work = work || n->owner->MayUpdateInFixedStep();
        n = next;
    }
    for (SoundListNode<AudioSource>* n = m_ActiveSources.next; n != &m_ActiveSources;)
    {
        SoundListNode<AudioSource>* next = n->next;
        n->owner->FixedStepUpdate();
        n = next;
    }
    s_FixedStepWork = work || !m_ActiveSources.Empty();
}

const bool* AudioManager::GetFixedStepWorkWord()
{
    return &s_FixedStepWork;
}

void AudioManager::ProcessScheduledSources()
{
    if (m_FMODSystem == nullptr || m_StartQueue.Empty())
        return;
    const uint64_t now = GetDSPClock();
    for (SoundListNode<AudioSource>* n = m_StartQueue.next; n != &m_StartQueue;)
    {
        SoundListNode<AudioSource>* next = n->next;
        AudioSource& source = *n->owner;
        SoundChannelInstance* channel = source.GetMainChannel().Get();
        if (channel != nullptr)
        {
            const double v = source.m_StartDelay;
            if (v != 0.0)
            {
                int32_t rate = 0;
                m_FMODSystem->getSoftwareFormat(&rate, nullptr);
                const double ticks = (v > 0.0 ? v : -v) * double(rate);
                // Past 2^63 ticks (far beyond any run) the start is held there.
                const uint64_t offset = ticks < 9.2e18 ? uint64_t(ticks) : uint64_t(9.2e18);
                const uint64_t start = offset + (v > 0.0 ? m_PausedDSPTicks : now);
                channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, uint32_t(start >> 32), uint32_t(start));
                source.m_HasScheduledStart = true;
            }
            AddToActiveSources(source);
            source.UpdatePauseState();
        }
        n = next;
    }
    // Sources without a channel leave the queue without starting.
    while (!m_StartQueue.Empty())
    {
        m_StartQueue.next->owner->m_InStartQueue = false;
        m_StartQueue.next->Unlink();
    }
}

void AudioManager::AddToStartQueue(AudioSource& source)
{
    m_StartQueue.InsertBefore(source.m_Node);
}

void AudioManager::AddToActiveSources(AudioSource& source)
{
    source.m_InStartQueue = false;
    m_ActiveSources.InsertBefore(source.m_Node);
    s_FixedStepWork = true;
}

void AudioManager::AddAudioListener(AudioListener& listener)
{
    m_Listeners.InsertBefore(listener.m_Node);
    s_FixedStepWork = true;
}

void AudioManager::RemoveAudioListener(AudioListener& listener)
{
    const bool wasNewest = m_Listeners.prev == &listener.m_Node;
    listener.m_Node.Unlink();
    // The listener added before it is heard from now on.
    if (wasNewest && !m_Listeners.Empty())
        m_Listeners.prev->owner->UpdateAttributes();
}

void AudioManager::SetPause(bool paused)
{
    if (paused == m_IsPaused)
        return;
    m_IsPaused = paused;
    UpdatePausedTime();
}

void AudioManager::SetApplicationPaused(bool paused)
{
    if (paused == m_IsApplicationPaused)
        return;
    m_IsApplicationPaused = paused;
    if (!paused && m_EmulatedOutput)
    {
        // A device may be available again.
        ReloadFMOD();
        m_EmulatedOutput = false;
    }
    UpdatePausedTime();
}

void AudioManager::UpdatePausedTime()
{
    if (m_FMODSystem == nullptr)
        return;
    const uint64_t now = GetDSPClock();
    if (m_IsPaused || m_IsApplicationPaused)
    {
        if (m_PauseStartTicks == 0)
            m_PauseStartTicks = now;
    }
    else if (m_PauseStartTicks != 0)
    {
        m_PausedDSPTicks += now - m_PauseStartTicks;
        m_PauseStartTicks = 0;
    }
    for (SoundListNode<AudioSource>* n = m_ActiveSources.next; n != &m_ActiveSources; n = n->next)
        n->owner->UpdatePauseState();
}

void AudioManager::UpdateListener3DAttributes(const FMOD_VECTOR& position, const FMOD_VECTOR& velocity,
    const FMOD_VECTOR& up, const FMOD_VECTOR& forward)
{
    if (m_FMODSystem == nullptr)
        return;
    m_ListenerPosition = position;
    AUDIO_REPORT(m_FMODSystem->set3DListenerAttributes(0, &position, &velocity, &forward, &up));
}

void AudioManager::DispatchConfigurationChanged()
{
    if (!m_ConfigurationChangedPending)
        return;
    const bool deviceWasChanged = m_DeviceWasChanged;
    m_ConfigurationChangedPending = false;
    m_DeviceWasChanged = false;
    // The filter array follows the buffer length and channel count.
    if (m_ScriptBuffers && !m_DisableAudio)
        m_ScriptBuffers->Allocate(m_FMODSystem);
    if (m_NotificationDepth++ < 2)
    {
        GlobalCallbacks::Get().audioConfigurationChanged.Invoke(deviceWasChanged);
        ScriptingInvocation invocation("LudexEngine.AudioModule.dll", "LudexEngine", "AudioSettings",
            "InvokeOnAudioConfigurationChanged");
        if (invocation.method != nullptr)
        {
            invocation.AddBoolean(deviceWasChanged);
            ScriptingExceptionPtr exception = nullptr;
            invocation.Invoke(&exception);
        }
    }
    else
    {
        LUDEX_LOG_ERROR(
            "It appears that OnAudioConfigurationChanged is being called recursively and therefore the "
            "calls have been aborted after two recursions. Use the deviceWasChanged argument to only call "
            "AudioSettings.SetConfiguration in response to device changes.");
    }
    --m_NotificationDepth;
}

FMOD_RESULT AudioManager::SystemCallback(FMOD::System* system, FMOD_SYSTEM_CALLBACKTYPE type, void*, void* data2)
{
    if (type == FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED)
    {
        int32_t count = 0;
        const FMOD_RESULT result = system->getNumDrivers(&count);
        if (result != FMOD_OK)
            return result;
        if (count == 0)
            return FMOD_OK;
        if (AudioManager* manager = GetAudioManagerPtr())
        {
            const LudexGUID current = manager->m_CurrentOutputDevice;
            if (manager->SetActiveOutputDriver(&current))
            {
                manager->m_ConfigurationChangedPending = true;
                manager->m_DeviceWasChanged = true;
            }
            else
            {
                LUDEX_LOG_WARNING(
                    "Default audio device was changed, but the audio system failed to initialize it. "
                    "Attempting to reset sound system.");
                manager->m_ReloadRequested = true;
            }
        }
        return FMOD_OK;
    }
    if (type == 7)
        return data2 != nullptr ? FMOD_ERR_INVALID_PARAM : FMOD_OK;
    return FMOD_OK;
}

bool AudioManager::SetActiveOutputDriver(const LudexGUID* guid)
{
    if (m_FMODSystem == nullptr)
        return false;
    if (guid == nullptr || !guid->IsValid())
    {
        m_CurrentOutputDevice = LudexGUID();
        return m_FMODSystem->setDriver(0) == FMOD_OK;
    }
    int32_t count = 0;
    int32_t current = 0;
    if (m_FMODSystem->getNumDrivers(&count) != FMOD_OK || m_FMODSystem->getDriver(&current) != FMOD_OK)
        return false;
    char name[64];
    FMOD_GUID kitGUID;
    if (m_FMODSystem->getDriverInfo(current, name, sizeof(name), &kitGUID) == FMOD_OK && FromKitGUID(kitGUID) == *guid)
        return true;
    for (int32_t i = 0; i < count; ++i)
    {
        if (m_FMODSystem->getDriverInfo(i, name, sizeof(name), &kitGUID) != FMOD_OK || FromKitGUID(kitGUID) != *guid)
            continue;
        const FMOD_RESULT result = m_FMODSystem->setDriver(i);
        if (result == FMOD_OK)
        {
            m_ConfigurationChangedPending = true;
            m_DeviceWasChanged = true;
            m_CurrentOutputDevice = *guid;
            return true;
        }
        if (result == FMOD_ERR_OUTPUT_INIT)
        {
            m_FMODSystem->setDriver(current);
            return false;
        }
    }
    return false;
}

void AudioManager::SetRequestedOutputDriver(const LudexGUID* guid)
{
    m_RequestedOutputDevice = guid ? *guid : LudexGUID();
}

int AudioManager::GetNumOutputDrivers()
{
    if (m_FMODSystem == nullptr)
        return 0;
    int32_t count = 0;
    AUDIO_REPORT(m_FMODSystem->getNumDrivers(&count));
    return count;
}

int AudioManager::GetDSPBufferSize()
{
    if (m_FMODSystem == nullptr)
        return 0;
    uint32_t length = 0;
    int32_t buffers = 0;
    AUDIO_REPORT(m_FMODSystem->getDSPBufferSize(&length, &buffers));
    return int(length);
}

int AudioManager::GetOutputSampleRate()
{
    if (m_FMODSystem == nullptr)
        return 0;
    int32_t rate = 0;
    m_FMODSystem->getSoftwareFormat(&rate, nullptr);
    return rate;
}

uint64_t AudioManager::GetDSPClock()
{
    if (m_FMODSystem == nullptr)
        return 0;
    uint32_t hi = 0, lo = 0;
    m_FMODSystem->getDSPClock(&hi, &lo);
    return (uint64_t(hi) << 32) | lo;
}

FMOD::DSP* AudioManager::CreatePluginEffect(int, void*)
{
    return nullptr;
}

dynamic_array<AudioEffectInternal*>& AudioManager::GetRegisteredEffects()
{
    if (m_RegisteredEffects.capacity() == 0)
        m_RegisteredEffects.reserve(1024);
    return m_RegisteredEffects;
}

void AudioManager::DestroyRegisteredEffects()
{
    for (AudioEffectInternal* effect : m_RegisteredEffects)
        LUDEX_DELETE(effect, kMemAudio);
    m_RegisteredEffects.clear();
}

AudioEffectInternal* AudioManager::FindNamedEffect(const core::string& name, uint64_t mask)
{
    if (name.empty())
        return nullptr;
    dynamic_array<AudioEffectInternal*> found(kMemTempAlloc);
    AudioEffectInternal::FindEffects(found, mask);
    for (AudioEffectInternal* effect : found)
    {
        const char* own = effect->GetDefinition().name;
        if (strnlen(own, 32) == name.size() && strncmp(own, name.c_str(), name.size()) == 0)
            return effect;
    }
    return nullptr;
}

AudioEffectInternal* AudioManager::FindSpatializerEffect()
{
    return FindNamedEffect(m_SpatializerPlugin, kAudioEffectSpatializer);
}

AudioEffectInternal* AudioManager::FindAmbisonicDecoderEffect(uint64_t mask)
{
    return FindNamedEffect(m_AmbisonicDecoderPlugin, mask);
}
