/*
 * Starts, stops and restarts the kit's system and serves its memory, file, output plug-in and
 * device-change callbacks. InitFMOD creates the system object if there is none, lets InitOutput
 * open an output, falling back step by step, and then builds the routing groups and the sound
 * manager. CloseFMOD takes all this down, users of DSPs and groups first, but keeps the system
 * object, so that ReloadFMOD can start it again; StopSystem also releases the object and detaches
 * the lists. SystemCallback may switch the driver, but leaves a reload to be done later through
 * flags on the manager. The m_Active values record what the current start used.
 */
#include "Modules/Audio/AudioManager.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioCustomFilter.h"
#include "Modules/Audio/AudioListener.h"
#include "Modules/Audio/AudioManagerInternal.h"
#include "Modules/Audio/AudioMixer.h"
#include "Modules/Audio/AudioSampleProviderChannel.h"
#include "Modules/Audio/AudioSource.h"
#include "Modules/Audio/Director/AudioPlayable.h"
#include "Runtime/File/FileVFS.h"
#include "Runtime/Serialize/SettingsFieldTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

namespace
{
    // The engine computes distance attenuation itself; the kit's own rolloff is switched off.
    float FlatRolloff(FMOD::Channel*, float)
    {
        return 1.0f;
    }

    // The internal output recorder's plug-in: one driver, and an initialisation that keeps what the
    // kit asks for and takes float samples.
    constexpr const char* kRendererName = "LudexAudioRenderer";
    // One static record for the process: a second initialisation of the plug-in overwrites the
    // first.
    struct RendererOutput
    {
        FMOD_OUTPUT_STATE* state = nullptr;
        int32_t channels = 0;
        // Stays 0 when the kit passes no rate.
        int32_t rate = 0;
    } s_RendererOutput;

    FMOD_RESULT RendererDriverCount(FMOD_OUTPUT_STATE*, int32_t* count)
    {
        *count = 1;
        return FMOD_OK;
    }

    FMOD_RESULT RendererDriverName(FMOD_OUTPUT_STATE*, int32_t, char* name, int32_t length)
    {
        // The length test comes before the cast: a negative length turned into size_t would let
        // snprintf write far past the buffer. A longer name is cut and still terminated.
        if (name && length > 0)
            snprintf(name, size_t(length), "%s", kRendererName);
        return FMOD_OK;
    }

    // The rate is only read, so the one the kit proposed stands; the format is the one value
    // handed back to it.
    FMOD_RESULT RendererInit(FMOD_OUTPUT_STATE* state, int32_t, uint32_t, int32_t* rate, int32_t channels,
        FMOD_SOUND_FORMAT* format, int32_t, int32_t, void*)
    {
        s_RendererOutput.state = state;
        s_RendererOutput.channels = channels;
        s_RendererOutput.rate = rate ? *rate : 0;
        *format = FMOD_SOUND_FORMAT_PCMFLOAT;
        return FMOD_OK;
    }

    FMOD_OUTPUT_DESCRIPTION s_RendererDescription = {kRendererName, 0x00010000, 0, &RendererDriverCount,
        &RendererDriverName, &RendererInit};

    // Takes the pointer by reference so that the member itself becomes null; a second call then
    // finds nothing to release.
    void ReleaseGroup(FMOD::ChannelGroup*& group)
    {
        if (group)
            group->release();
        group = nullptr;
    }

    // Copies byte for byte with no reordering of fields, so a kit GUID equals an engine one
    // exactly when all 16 bytes match.
    LudexGUID FromKitGUID(const FMOD_GUID& guid)
    {
        static_assert(sizeof(FMOD_GUID) == sizeof(LudexGUID), "GUIDs are 16 bytes");
        LudexGUID out;
        memcpy(out.data, &guid, sizeof(out.data));
        return out;
    }
}

// Compares the whole type value, so a type with further bits set gets the general label.
// KitRealloc and KitFree work the label out again from the type they are given, so the mapping has
// to stay the same while kit memory is alive.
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

// On success the kit holds the new FileAccessor as its handle until KitFileClose deletes it. Size
// and handle are written only then; a failed open leaves both untouched.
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
        // The accessor never reached the kit, so no KitFileClose will follow for it and it has to
        // be deleted here.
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

// The accessor is deleted even when closing fails, so the handle must not be used again whatever
// the result. The outcome is kept in a local because the object is gone by the return.
FMOD_RESULT AudioManager::KitFileClose(void* handle, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_FILE_BAD;
    FileAccessor* file = static_cast<FileAccessor*>(handle);
    const bool closed = file->Close();
    LUDEX_DELETE(file, kMemFile);
    return closed ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

// A short read still delivers its bytes: asked for 4096 with 1000 left, it reports 1000 in
// bytesread and returns FMOD_ERR_FILE_EOF. With nothing left it reports 0 and the same code, while
// a real file error gives FMOD_ERR_FILE_BAD and leaves bytesread unwritten.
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
    // The position counts from the start of the file; widened from unsigned 32 bits it cannot turn
    // negative, even above 2 GiB.
    return static_cast<FileAccessor*>(handle)->Seek(int64_t(pos), kFileSeekBegin) ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

namespace
{
    // The debug output the engine asks of the kit.
    const FMOD_DEBUGLEVEL kKitDebugLevel = 0x09000000;
    // The stack sizes of the kit's stream and mixer threads.
    const uint32_t kKitStreamStackSize = 131072;
    const uint32_t kKitMixerStackSize = 1048576;

    // Runs at every start, but sets the level only when it can be read and differs. Only a kit
    // without debug output is reported; other failures pass silently.
    void SetKitDebugLevel()
    {
        FMOD_DEBUGLEVEL level = 0;
        if (FMOD::Debug_GetLevel(&level) != FMOD_OK || level == kKitDebugLevel)
            return;
        if (FMOD::Debug_SetLevel(kKitDebugLevel) == FMOD_ERR_UNSUPPORTED)
            LUDEX_LOG_ERROR(
                "This version of FMOD does not support debug output. Please rebuild Ludex with the Debug (-D "
                "postfixed) version of the FMOD libraries, or turn off the FMOD logging switches.");
    }

    // The audio session the player settings ask for.
    SoundKitIOSDriverData MakeDriverData()
    {
        const PlayerSettings* settings = GetPlayerSettingsPtr();
        const bool recording = settings && settings->prepareIOSForRecording;
        const bool muteOthers = settings && settings->muteOtherAudioSources;
        SoundKitIOSDriverData data = {};
        // Recording wins over muting for the category, while mixing depends on muting alone: with
        // both set the category is 4 and mixWithOtherAudio is 0. Without player settings the
        // result is category 1, mixing on and no forced speaker.
        data.sessionCategory = recording ? 4u : muteOthers ? 2u : 1u;
        data.forceSpeakerOutput = settings && settings->forceIOSSpeakersWhenRecording ? 1 : 0;
        data.mixWithOtherAudio = muteOthers ? 0 : 1;
        return data;
    }
}

// Null and hooks already listed are ignored, so a hook is told once per event and a single removal
// is enough.
void AudioManager::AddPlatformHook(PlatformHook* hook)
{
    if (hook != nullptr && std::find(m_PlatformHooks.begin(), m_PlatformHooks.end(), hook) == m_PlatformHooks.end())
        m_PlatformHooks.push_back(hook);
}

void AudioManager::RemovePlatformHook(PlatformHook* hook)
{
    auto it = std::find(m_PlatformHooks.begin(), m_PlatformHooks.end(), hook);
    if (it != m_PlatformHooks.end())
        m_PlatformHooks.erase(it);
}

// Expects either no system or one that CloseFMOD has closed. Returns true only when output, groups
// and sound manager are all in place. The steps before InitOutput configure the system while it is
// not yet initialised; those after it need a running one.
bool AudioManager::InitFMOD(int32_t outputType)
{
    // A fresh start knows nothing of the listener, so its attributes must be sent again even if it
    // has not moved.
    m_ListenerPassDue = true;
    if (m_DisableAudio)
        return false;
    SetKitDebugLevel();
    // True at the first start and after StopSystem. ReloadFMOD comes here with the closed system
    // still in hand, which keeps the allocator and file callbacks set below.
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
    if (!AUDIO_VALIDATE(m_FMODSystem->registerOutput(&s_RendererDescription, &m_OutputRecorderPlugin),
            "FMOD failed to register internal output recorder"))
        return false;
    // CloseFMOD already clears the recorder; this covers a start that follows another without a
    // close between them.
    if (m_OutputRecorder)
        m_OutputRecorder->release();
    m_OutputRecorder = nullptr;
    if (!AUDIO_VALIDATE(m_FMODSystem->createOutputRecorder(m_OutputRecorderPlugin, &m_OutputRecorder),
            "FMOD failed to create internal output recorder"))
        return false;
    // An empty path becomes null, which stands for no file, as in AudioOutputSettings.
    m_FMODSystem->setOutputFile(m_OutputFile.empty() ? nullptr : m_OutputFile.c_str());
    if (!AUDIO_VALIDATE(m_FMODSystem->setStreamBufferSize(64000, 8), "FMOD failed to set stream buffer size"))
        return false;
    if (!AUDIO_VALIDATE(m_FMODSystem->setCallback(&AudioManager::SystemCallback),
            "FMOD failed to setup system callbacks"))
        return false;
    if (!AUDIO_VALIDATE(m_FMODSystem->set3DRolloffCallback(&FlatRolloff), "FMOD failed to setup 3D rolloffs"))
        return false;

    // The first try falls back to the driver's rate only when the kit refuses the format. The
    // second starts from that rate, for a device that accepts a format but then fails to
    // initialise with it. The silent output comes last, so the game keeps a working system and a
    // clock without any device.
    if (!InitOutput(false, outputType) && !InitOutput(true, outputType))
    {
        if (!InitOutput(false, FMOD_OUTPUTTYPE_NOSOUND))
        {
            LUDEX_LOG_ERROR(
                "Unable to initalize any audio device (even FMOD nosound device), please check your audio "
                "drivers and/or hardware for malfunction");
            // Hooks and recorder have to let go while the system still exists, hence the close
            // before the release. Setting m_DisableAudio makes later InitFMOD calls return at once
            // for as long as it stays set.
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
    // The master group belongs to the system: it is fetched here, not created, and CloseFMOD
    // therefore only forgets the pointer.
    if (!AUDIO_VALIDATE(m_FMODSystem->getMasterChannelGroup(&m_ChannelGroup_FMODMaster),
            "FMOD failed to setup master channel groups"))
        return false;

    // These values are published for readers outside the manager, such as the effects that receive
    // this host state. Relaxed stores keep each value whole but promise no order between them, so
    // a reader must not infer one from another. A failed query leaves the earlier value.
    SharedHostState& host = GetSharedHostState();
    int32_t samplerate = 0, outputChannels = 0;
    uint32_t bufferLength = 0, hi = 0, lo = 0;
    int32_t numBuffers = 0;
    if (AUDIO_REPORT_TEXT(m_FMODSystem->getSoftwareFormat(&samplerate, &outputChannels),
            "m_FMODSystem->getSoftwareFormat(&samplerate, NULL, &outputChannels, NULL, NULL, NULL)") == FMOD_OK)
        host.sampleRate.store(uint32_t(samplerate), std::memory_order_relaxed);
    if (m_FMODSystem->getDSPBufferSize(&bufferLength, &numBuffers) == FMOD_OK)
        host.dspBufferLength.store(bufferLength, std::memory_order_relaxed);
    if (m_FMODSystem->getDSPClock(&hi, &lo) == FMOD_OK)
        host.dspClock.store((uint64_t(hi) << 32) | lo, std::memory_order_relaxed);
    // The result is not checked: without the master effect the start goes on and m_MasterDSP stays
    // null.
    CreateMasterDSP();

    static const char* const kGroupFailure = "FMOD failed to setup channel groups";
    // Builds two branches under the master: FX_IgnoreVol holding FX_UseVol, and NoFX_IgnoreVol
    // holding NoFX_UseVol. A volume set on a UseVol group leaves sounds played directly in its
    // parent alone, and an effect on FX_IgnoreVol reaches both FX groups but neither NoFX group.
    // The first failure ends the chain.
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
    // The buffer size is the one InitOutput read back from the kit; the other four are the stored
    // settings. A speaker mode that InitOutput lowered to suit the driver is therefore recorded
    // here as the setting, not as the lowered mode.
    m_ActiveDSPBufferSize = m_DSPBufferSize;
    m_ActiveSpeakerMode = m_DefaultSpeakerMode;
    m_ActiveSampleRate = m_SampleRate;
    m_ActiveVirtualVoiceCount = m_VirtualVoiceCount;
    m_ActiveRealVoiceCount = m_RealVoiceCount;
    // A fixed count per update; on the game's clock each update sets its own.
    m_FMODSystem->setUpdateFrames(m_FramesPerUpdate);
    // Made last, so a start that failed on the way has no sound manager. CloseFMOD deletes it, and
    // each successful start makes a new one.
    m_SoundManager = LUDEX_NEW(SoundManager, kMemAudio)();
    return true;
}

// One attempt at opening an output, false at the first step that cannot be worked around. Speaker
// mode, buffer size, format, voice count and advanced settings must all be set before init,
// because the kit refuses them on an initialised system. InitFMOD may call this up to three times
// in one start, so nothing here may rely on being the first try.
bool AudioManager::InitOutput(bool forceDriverRate, int32_t outputType)
{
    CheckConsistency();
    if (m_FMODSystem->setOutput(FMOD_OUTPUTTYPE(outputType)) != FMOD_OK)
    {
        LUDEX_LOG_ERROR("FMOD was unable to select requested output: %d", outputType);
        return false;
    }
    // Hooks hear of every attempt whose output could be selected, so they may be called more than
    // once per start and before it is known whether init succeeds. A hook must not add or remove
    // hooks from here, as the list is being walked.
    for (PlatformHook* hook : m_PlatformHooks)
        hook->OutputSelected(*this);
    int32_t numDrivers = 0;
    if (!AUDIO_VALIDATE(m_FMODSystem->getNumDrivers(&numDrivers), "FMOD failed to get number of drivers"))
        return false;
    // An output without a driver counts as failed, which sends InitFMOD on to its next fallback.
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
    // Holds the request only for now; after init the length the kit really uses replaces it. The
    // request itself stays in m_RequestedDSPBufferSize for the next start.
    m_DSPBufferSize = m_RequestedDSPBufferSize;
    m_ActiveDSPBufferSize = m_RequestedDSPBufferSize;
    m_ActiveSpeakerMode = m_DefaultSpeakerMode;
    m_ActiveSampleRate = m_SampleRate;
    m_ActiveVirtualVoiceCount = m_VirtualVoiceCount;
    m_ActiveRealVoiceCount = m_RealVoiceCount;
    // Never asks for more than the driver reports: a setting of 5 on a driver reporting 2 becomes
    // 2, while a setting of 1 stays 1. FMOD_SPEAKERMODE_MAX is passed on as it is.
    if (m_ActiveSpeakerMode != FMOD_SPEAKERMODE_MAX && m_DriverSpeakerMode < m_ActiveSpeakerMode)
        m_ActiveSpeakerMode = m_DriverSpeakerMode;
    SoundKitIOSDriverData driverData = MakeDriverData();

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
    // Remembered once, before the first setDSPBufferSize, because afterwards the kit reports
    // whatever was set last. A request of 0 after a run with 256 thus returns to the kit's first
    // length rather than staying at 256.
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
    // Rates are tried in the order project setting, kit's present rate, driver's rate. With a
    // setting of 44100, a kit rate of 48000 and a driver rate of 24000 they are tried in just that
    // order; a setting of 0 begins at 48000, and forceDriverRate goes straight to 24000.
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
        // The last rate there is to try, so a refusal here fails the whole attempt.
        if (!AUDIO_VALIDATE(m_FMODSystem->setSoftwareFormat(driverRate, 2),
                "FMOD failed to set the software format to the device driver's system output rate"))
            return false;
    }
    // Real voices are the ones mixed at the same time; the virtual count given to init below
    // limits how many channels may play at all. With 32 and 512, up to 512 channels can play while
    // the kit mixes 32 of them.
    if (!AUDIO_VALIDATE(m_FMODSystem->setSoftwareChannels(m_RealVoiceCount),
            "FMOD failed to set software channel count"))
        return false;
    FMOD_ADVANCEDSETTINGS advanced = {};
    // The kit uses cbsize to check which layout of the structure it was given. Fields left at zero
    // keep the kit's defaults.
    advanced.cbsize = int32_t(sizeof(advanced));
    advanced.stackSizeStream = kKitStreamStackSize;
    advanced.stackSizeMixer = kKitMixerStackSize;
    AUDIO_REPORT(m_FMODSystem->setAdvancedSettings(&advanced));
    // The file writer's driver data is its path.
    void* extraDriverData = outputType == FMOD_OUTPUTTYPE_WAVWRITER ? nullptr : &driverData;
    if (!AUDIO_VALIDATE(m_FMODSystem->init(m_VirtualVoiceCount, 0, extraDriverData),
            "FMOD failed to initialize the output device."))
        return false;
    if (m_FMODSystem->getDSPBufferSize(&bufferLength, &numBuffers) == FMOD_OK)
        m_DSPBufferSize = int32_t(bufferLength);
    return true;
}

// Puts the master effect on the kit's master group, so it needs the master group and an
// initialised system. On failure the mix runs without it.
bool AudioManager::CreateMasterDSP()
{
    AudioEffectDefinition definition = {};
    definition.definitionSize = sizeof(AudioEffectDefinition);
    definition.parameterDefinitionSize = sizeof(AudioEffectParameterDefinition);
    snprintf(definition.name, sizeof(definition.name), "%s", "MasterDSP");
    definition.process = &MasterDSPProcess;
    // The DSP keeps its own reference to the definition; the wrapper goes at the end of this scope.
    AudioEffectInternal wrapper(definition);
    // The effect gets the shared host state, the same object InitFMOD has just filled with rate,
    // buffer length and clock.
    m_MasterDSP = wrapper.CreateDSP(m_FMODSystem, &GetSharedHostState(), nullptr, nullptr, nullptr);
    if (m_MasterDSP == nullptr)
        return false;
    AUDIO_REPORT(m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, NULL));
    return true;
}

// Has to run after CreateMasterDSP, because the walk below counts its way down from the head of
// the master group's DSP chain. A failed query ends the walk or skips that input; the start itself
// goes on.
void AudioManager::RerouteSFXReverb()
{
    if (m_FMODSystem == nullptr)
        return;
    // Gives the kit one update after the DSP and group changes of the start, before the graph is
    // read.
    AUDIO_REPORT(m_FMODSystem->update());
    // The kit's reverb is heard beside the master group; moved into the master's mix it goes
    // through the master effect and the master's volume.
    FMOD::DSP* dspMaster = nullptr;
    FMOD::DSP* dspMasterParent = nullptr;
    FMOD::DSP* dspTarget = nullptr;
    // Finds both ends of the move: dspMasterParent is what the master feeds and where the reverb
    // is attached, dspTarget lies two inputs below the master's head and will take it in. The
    // chain stops at the first error, so no unset pointer is followed.
    if (AUDIO_REPORT(m_ChannelGroup_FMODMaster->getDSPHead(&dspMaster)) != FMOD_OK ||
        AUDIO_REPORT(dspMaster->getOutput(0, &dspMasterParent, NULL)) != FMOD_OK ||
        AUDIO_REPORT(dspMaster->getInput(0, &dspTarget, NULL)) != FMOD_OK ||
        AUDIO_REPORT(dspTarget->getInput(0, &dspTarget, NULL)) != FMOD_OK)
        return;
    int32_t numInputs = 0;
    if (AUDIO_REPORT(dspMasterParent->getNumInputs(&numInputs)) != FMOD_OK)
        return;
    for (int32_t n = 0; n < numInputs; ++n)
    {
        FMOD::DSP* dspToBeRerouted = nullptr;
        if (AUDIO_REPORT(dspMasterParent->getInput(n, &dspToBeRerouted, NULL)) != FMOD_OK)
            continue;
        // The kit writes a DSP's name into a buffer of 32 characters, so this size must not
        // shrink.
        char namebuf[32] = {};
        if (AUDIO_REPORT(dspToBeRerouted->getInfo(namebuf, NULL, NULL, NULL, NULL)) != FMOD_OK)
            continue;
        if (strcmp(namebuf, "SFX Reverb") != 0)
            continue;
        // Cuts the outputs only and keeps the inputs, so sends into the reverb go on working. Left
        // connected to the parent as well, it would be heard twice.
        AUDIO_REPORT(dspToBeRerouted->disconnectAll(false, true));
        AUDIO_REPORT(dspTarget->addInput(dspToBeRerouted, NULL));
        // The parent lost an input: the next one moved into this place.
        --n;
        // With the master, the reverb and a third DSP as inputs, the match comes at n = 1.
        // Afterwards n is 0 and numInputs 2, and the next pass reads the third DSP at index 1
        // instead of skipping it.
        --numInputs;
    }
}

// Closes the system but does not release it: the caller either starts it again or releases it. It
// also runs after a start that failed halfway, so every member is tested before use.
void AudioManager::CloseFMOD()
{
    if (m_FMODSystem == nullptr)
        return;
    // Hooks are told first, while everything they may have attached still exists.
    for (PlatformHook* hook : m_PlatformHooks)
        hook->SystemClosing();
    if (m_OutputRecorder)
        m_OutputRecorder->release();
    m_OutputRecorder = nullptr;
    // Script filters keep whether they were bypassed for the restart, then they and the sample-provider
    // channels let go of their DSPs before the system closes.
    dynamic_array<AudioCustomFilter*> filters(kMemTempAlloc);
    AudioCustomFilter::CollectAll(filters);
    for (AudioCustomFilter* customFilter : filters)
        if (FMOD::DSP* dsp = customFilter->GetDSP())
            AUDIO_REPORT(dsp->getBypass(&customFilter->m_SavedBypassState));
    AudioCustomFilter::ReleaseAllDSPs();
    AudioSampleProviderChannel::ReleaseAll();
    // Every source, idle ones too: their groups go with the system.
    dynamic_array<Object*> sources(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<AudioSource>(), sources);
    for (Object* source : sources)
        static_cast<AudioSource*>(source)->Cleanup();
    // Mixers give up their kit objects but stay in the list; StopSystem detaches them.
    for (SoundListNode<AudioMixer>* n = m_Mixers.next; n != &m_Mixers; n = n->next)
        n->owner->ReleaseRuntime();
    AudioPlayableOutput::ReleaseAll();
    ReleaseGroup(m_ChannelGroup_FX_IgnoreVol);
    ReleaseGroup(m_ChannelGroup_NoFX_IgnoreVol);
    ReleaseGroup(m_ChannelGroup_FX_UseVol);
    ReleaseGroup(m_ChannelGroup_NoFX_UseVol);
    if (m_MasterDSP)
        m_MasterDSP->release();
    // Cleared so that a later close, or GetMasterDSP, does not meet a released DSP.
    m_MasterDSP = nullptr;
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

// Restarts the kit under a living scene: the lists of listeners, sources and mixers are kept,
// unlike in StopSystem. The order matters, since sources need clips that have sounds again and
// filters are restored once their owners are set up. Does nothing without a system.
void AudioManager::ReloadFMOD()
{
    if (m_FMODSystem == nullptr)
        return;
    CloseFMOD();
    InitFMOD(0);
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<AudioClip>(), objects);
    // Clips lost their sounds when CloseFMOD deleted the sound manager, so their data has to be
    // loaded anew.
    for (Object* clip : objects)
        static_cast<AudioClip*>(clip)->ReloadFromDisk();
    objects.clear();
    Object::FindObjectsOfType(TypeOf<AudioSource>(), objects);
    for (Object* source : objects)
        static_cast<AudioSource*>(source)->AwakeFromLoad(0);
    for (SoundListNode<AudioListener>* n = m_Listeners.next; n != &m_Listeners; n = n->next)
        n->owner->ApplyFilters();
    // Script filters come back as they were: on or bypassed.
    dynamic_array<AudioCustomFilter*> filters(kMemTempAlloc);
    AudioCustomFilter::CollectAll(filters);
    for (AudioCustomFilter* customFilter : filters)
        if (FMOD::DSP* dsp = customFilter->GetOrCreateDSP())
            AUDIO_REPORT(dsp->setBypass(customFilter->m_SavedBypassState));
    // Set by hand, because a reload changes the configuration even when no device did.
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
    // The lists are emptied only after CloseFMOD, which still walks the mixers. They are emptied
    // without a system too.
    m_Listeners.DetachAll();
    m_ActiveSources.DetachAll();
    m_StartQueue.DetachAll();
    m_Mixers.DetachAll();
}

// Called by the kit when its list of devices changes. It tries to stay on the chosen device and
// sets flags for the work that follows.
FMOD_RESULT AudioManager::SystemCallback(FMOD::System* system, FMOD_SYSTEM_CALLBACKTYPE type, void*, void* data2)
{
    if (type == FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED)
    {
        int32_t count = 0;
        const FMOD_RESULT result = system->getNumDrivers(&count);
        if (result != FMOD_OK)
            return result;
        // With no device left there is nothing to switch to, so the present state is kept until
        // the list changes again.
        if (count == 0)
            return FMOD_OK;
        if (AudioManager* manager = GetAudioManagerPtr())
        {
            // A copy, because SetActiveOutputDriver may overwrite the member while it still reads
            // through the pointer. An invalid GUID means no device was chosen, and the call then
            // selects driver 0.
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
                // Only asks for the reload: CloseFMOD would close the very system that is making
                // this call.
                manager->m_ReloadRequested = true;
            }
        }
        return FMOD_OK;
    }
    if (type == 7)
        return data2 != nullptr ? FMOD_ERR_INVALID_PARAM : FMOD_OK;
    return FMOD_OK;
}

// Null or an invalid GUID selects driver 0 and forgets the chosen device. Otherwise the driver is
// looked up by GUID each time, since its index can change with the list of devices. False means
// the device is absent or could not be opened.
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
    // Already on the wanted device: returns without switching and without raising the change
    // flags.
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
        // The device exists but would not open, so the driver used before is selected again. Any
        // other error lets the search go on and ends in false unless a later entry matches.
        if (result == FMOD_ERR_OUTPUT_INIT)
        {
            m_FMODSystem->setDriver(current);
            return false;
        }
    }
    return false;
}

// Only records the wish; the running output is not touched by this call.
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
    // The length of one buffer in sample frames, not of the whole queue: with 4 buffers of 1024
    // this is 1024.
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
    // Joins the kit's two 32-bit halves. The high half is widened before the shift, which would
    // otherwise lose it: hi = 1 and lo = 5 give 4294967301.
    return (uint64_t(hi) << 32) | lo;
}

FMOD::DSP* AudioManager::CreatePluginEffect(int kind, void* data)
{
    // The kind serves as the flag mask of the decoder search, so the result is null without a
    // system, with an empty decoder name or when no registered effect shares a bit with it.
    AudioEffectInternal* effect = m_FMODSystem ? FindAmbisonicDecoderEffect(uint64_t(kind)) : nullptr;
    return effect ? effect->CreateDSP(m_FMODSystem, data, nullptr, nullptr, nullptr) : nullptr;
}

dynamic_array<AudioEffectInternal*>& AudioManager::GetRegisteredEffects()
{
    // A capacity of 0 marks the first use. Reserving ahead keeps the array from moving until it
    // holds more than 1024 wrappers.
    if (m_RegisteredEffects.capacity() == 0)
        m_RegisteredEffects.reserve(1024);
    return m_RegisteredEffects;
}

// The list owns its wrappers, so pointers returned by the Find methods are dead after this.
void AudioManager::DestroyRegisteredEffects()
{
    for (AudioEffectInternal* effect : m_RegisteredEffects)
        LUDEX_DELETE(effect, kMemAudio);
    m_RegisteredEffects.clear();
}

// Returns the first match among the effects that fit the mask. The empty name stands for no
// plug-in chosen and ends the search before it starts.
AudioEffectInternal* AudioManager::FindNamedEffect(const core::string& name, uint64_t mask)
{
    if (name.empty())
        return nullptr;
    dynamic_array<AudioEffectInternal*> found(kMemTempAlloc);
    AudioEffectInternal::FindEffects(found, mask);
    for (AudioEffectInternal* effect : found)
    {
        const char* own = effect->GetDefinition().name;
        // The plug-in's name may fill its field without a terminator, so its length is counted up
        // to 32 at most. Comparing lengths first rules out prefixes: a setting of 5 characters
        // does not match a name of 9 that begins with it.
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
