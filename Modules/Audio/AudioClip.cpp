/*
 * Manages the sound behind an audio clip from loading to release, for clips read from data and for
 * clips made by script. A data clip may have its sound opened early in AwakeFromLoadThreaded and
 * adopted in AwakeFromLoad; otherwise LoadFromResource opens it on demand for playback and sample
 * access. A script clip goes through CreateUserSound, after which FMOD pulls its samples from
 * managed code through the two static callbacks. All paths share the m_Sound handle, which is
 * released on unload, on destruction and, for script clips, on a script domain unload.
 */
#include "Modules/Audio/AudioClip.h"

#include <cstring>
#include <optional>

#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioScriptBuffers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/File/FileVFS.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Threads/Mutex.h"
#include "artifacts/iOS/codegenerator/AudioScriptingClasses.h"

LUDEX_IMPLEMENT_CLASS(SampleClip, NamedObject, 271, "")
LUDEX_IMPLEMENT_MODULE_CLASS(AudioClip, SampleClip, 83, "", "Audio")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(AudioClip)
LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(AudioClip)

template<class TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A pass that remaps object references has no use for the plain settings below.
    if (transfer.IsRemapPPtrTransfer())
        return;
    // The order and names of these transfers are the stored layout of a clip. Moving, renaming or
    // retyping one changes how existing data is read.
    transfer.Transfer(m_LoadType, "m_LoadType");
    transfer.Transfer(m_Channels, "m_Channels");
    transfer.Transfer(m_Frequency, "m_Frequency");
    transfer.Transfer(m_BitsPerSample, "m_BitsPerSample");
    transfer.Transfer(m_Length, "m_Length");
    transfer.Transfer(m_IsTrackerFormat, "m_IsTrackerFormat");
    transfer.Transfer(m_Ambisonic, "m_Ambisonic");
    // The padding is part of the layout as well, so it has to stay at the same point for reading
    // and writing.
    transfer.Align();
    transfer.Transfer(m_SubsoundIndex, "m_SubsoundIndex");
    transfer.Transfer(m_PreloadAudioData, "m_PreloadAudioData");
    transfer.Transfer(m_LoadInBackground, "m_LoadInBackground");
    transfer.Transfer(m_Legacy3D, "m_Legacy3D");
    transfer.Align();
    transfer.Transfer(m_Resource, "m_Resource");
    transfer.Transfer(m_CompressionFormat, "m_CompressionFormat");
    transfer.Align();
}

// Opens the FMOD sound ahead of AwakeFromLoad and parks the bare instance in m_PendingInstance. It
// does nothing without running audio, without a resource, or when a sound is already open or
// pending.
void AudioClip::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    AudioManager* audio = GetAudioManagerPtr();
    if (audio == nullptr || audio->IsAudioDisabled() || audio->GetSoundManagerPtr() == nullptr)
        return;
    if (!OpensSoundOnLoad() || m_Resource.m_Source.empty() || m_PendingInstance != nullptr || !m_Sound.IsNull())
        return;
    const core::string path = PathToAbsolutePath(m_Resource.m_Source.c_str());
    // A failed open leaves no pending instance, so AwakeFromLoad falls back to LoadFromResource.
    if (LoadFMODSound(m_PendingInstance, path.c_str(), CalculateFMODMode(), this, uint32_t(m_Resource.m_Size),
            uint32_t(m_Resource.m_Offset), nullptr) != FMOD_OK)
        m_PendingInstance = nullptr;
}

// Turns the parked instance into a counted handle through the sound manager. The member is cleared
// first, so an instance is handed over once at most. The caller owns the result, which is empty
// when nothing was pending or there is no manager.
SoundHandle AudioClip::TakePendingSound()
{
    SoundHandle::Instance* pending = m_PendingInstance;
    m_PendingInstance = nullptr;
    SoundManager* manager = GetSoundManager();
    if (pending == nullptr || manager == nullptr)
        return SoundHandle();
    StreamedResource resource = m_Resource;
    // Uses the same absolute path that LoadFromResource passes, so both routes name the resource
    // alike.
    resource.m_Source = PathToAbsolutePath(m_Resource.m_Source.c_str());
    return manager->IntegrateFMODSound(pending, resource, NeedsOwnInstance(), m_SubsoundIndex,
        SoundHandle::kLoadingContainer);
}

void AudioClip::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    if (m_PendingInstance != nullptr)
    {
        SoundHandle opened = TakePendingSound();
        // A sound the clip already holds wins, and the newly opened one is released.
        if (m_Sound.IsNull())
            m_Sound = opened;
        else
            opened.Release();
    }
    // Returns at once when the pending sound was adopted, so this opens a sound just when the
    // early open did not provide one.
    if (OpensSoundOnLoad())
        LoadFromResource();
}

void AudioClip::WillDestroy()
{
    // A clip destroyed between its read and its awake releases the sound opened for it.
    if (m_PendingInstance != nullptr)
        TakePendingSound().Release();
    Super::WillDestroy();
}

// Expects the extension without its dot, in any ASCII case: "OGG" matches "ogg", while ".ogg" is
// unknown. Null is unknown too.
int32_t AudioClip::GetAudioTypeFromExtension(const char* extension)
{
    static const struct
    {
        const char* extension;
        int32_t type;
    } kTypes[] = {{"ogg", kAudioTypeOGG}, {"mp2", kAudioTypeMPEG}, {"mp3", kAudioTypeMPEG}, {"wav", kAudioTypeWAV},
        {"it", kAudioTypeIT}, {"xm", kAudioTypeXM}, {"s3m", kAudioTypeS3M}, {"mod", kAudioTypeMOD}};
    if (extension == nullptr)
        return kAudioTypeUnknown;
    core::string lowered(extension);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    for (const auto& entry : kTypes)
        if (lowered == entry.extension)
            return entry.type;
    return kAudioTypeUnknown;
}

// Returns the text after the last dot with its case kept: "sounds/theme.OGG" gives "OGG". A dot
// before the last slash belongs to a folder, so "music.v2/theme" gives an empty string, as does
// null.
core::string AudioClip::GetExtensionOfURL(const char* url)
{
    const core::string text(url != nullptr ? url : "");
    const size_t slash = text.rfind('/');
    const size_t dot = text.rfind('.');
    if (dot == core::string::npos || (slash != core::string::npos && dot < slash))
        return core::string();
    return text.substr(dot + 1);
}

// MPEG is a known type but is refused for streaming, so "mp3" and "mp2" give false.
bool AudioClip::IsSupportedStreamExtension(const char* extension)
{
    const int32_t type = GetAudioTypeFromExtension(extension);
    return type != kAudioTypeUnknown && type != kAudioTypeMPEG;
}

// Looks the type up in a bit set whose bits 10, 12, 17 and 21 are on. The range check comes first
// because shifting by a negative amount or by 32 or more is undefined.
bool AudioClip::IsTrackerType(int32_t audioType)
{
    return audioType >= 0 && audioType <= 21 && ((0x221400u >> audioType) & 1u) != 0;
}

SampleClip::SampleClip(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_ModifiedNode(this), m_ClipID(NextSoundID())
{
    // Weak pointers share this record instead of pointing at the clip, so they can outlive it. The
    // destructor clears the record and drops the clip's own reference.
    m_WeakData = LUDEX_NEW(WeakPtr<SampleClip>::SharedData, kMemAudio)(kMemAudio, this);
}

// Listeners hear the clip's ID before anything is torn down. The clip's own handle is then
// released ahead of the manager's unload of sounds for this clip.
void SampleClip::WillDestroy()
{
    SoundDestroyedCallbacks().Invoke(m_ClipID);
    m_Sound.Release();
    // The sounds opened for the clip's resource go with it, and so do their playbacks.
    if (!m_Resource.m_Source.empty())
        if (SoundManager* manager = GetSoundManager())
            manager->UnloadClip(this);
    // The list is walked on the main thread; a batch delete runs the destructor on its own.
    m_ModifiedNode.Unlink();
    Super::WillDestroy();
}

// Cuts the clip's ties to the managed domain that is going away. With the method pointers null,
// the PCM callbacks return without calling managed code. Clips read from data survive this, while
// script clips, whose samples come from that domain, are destroyed.
void SampleClip::OnScriptingDomainUnload()
{
    m_PCMReaderMethod = nullptr;
    m_PCMSetPositionMethod = nullptr;
    if (auto* legacy = const_cast<AudioClipLegacyData*>(AudioClip::LegacyDataOf(*this)))
        legacy->m_ScriptingDomain = nullptr;
    if (!m_ScriptSound)
        return;
    m_Sound.Release();
    // Has to stay the last statement, as the clip may no longer exist afterwards.
    DestroyObjectHighLevel(this);
}

// Repeats the release and unlink of WillDestroy, so both must tolerate a second call. Clearing the
// weak record before releasing it lets remaining weak pointers see that the clip is gone.
SampleClip::~SampleClip()
{
    m_Sound.Release();
    m_ModifiedNode.Unlink();
    m_WeakData->Clear();
    m_WeakData->Release();
}

// Builds the FMOD flags from the clip's settings. The load type is adjusted in a local copy, so
// m_LoadType keeps the stored choice. The result is what the sound is opened with, both early and
// on demand.
FMOD_MODE SampleClip::CalculateFMODMode() const
{
    const bool hardware = m_CompressionFormat == 4 || m_CompressionFormat == 5 || m_CompressionFormat == 8;
    FMOD_MODE mode = FMOD_LOOP_NORMAL | FMOD_3D | (hardware ? FMOD_HARDWARE : FMOD_SOFTWARE);
    if (m_IsTrackerFormat)
    {
        // Tracker clips never get the non-blocking flag; asking for background loading logs an
        // error and the load blocks.
        mode |= FMOD_ACCURATETIME;
        if (m_LoadInBackground)
            LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
                "At present background loading of tracked music files is not supported and will therefore block the "
                "system. Consider changing the load type of the AudioClip such that it is loaded when the scene is "
                "initialized.");
    }
    else if (m_LoadInBackground)
    {
        mode |= FMOD_NONBLOCKING;
    }
    int32_t type = m_LoadType;
    // A stereo clip of 0.3 s set to stream is kept compressed in memory instead. A six-channel
    // clip set to compressed in memory, with a nonzero compression format, is streamed.
    if (m_Channels < 3)
    {
        // Short clips are never streamed.
        if (type == kStreaming && m_Length < 0.5f)
            type = kCompressedInMemory;
    }
    else if (type == kCompressedInMemory && m_CompressionFormat != 0)
    {
        // Multichannel compressed clips are streamed.
        type = kStreaming;
    }
    if (type == kStreaming)
        mode |= FMOD_CREATESTREAM;
    else if (type == kCompressedInMemory)
        mode |= FMOD_CREATECOMPRESSEDSAMPLE;
    else if (type == kDecompressOnLoad)
        mode |= FMOD_CREATESAMPLE;
    return mode;
}

// FMOD can play a stream just once at a time, so a streamed clip cannot share its sound. The test
// uses the adjusted load type: a 0.3 s stereo clip set to stream does not count as one.
bool SampleClip::NeedsOwnInstance() const
{
    return (CalculateFMODMode() & FMOD_CREATESTREAM) != 0 || (m_IsTrackerFormat && m_LoadType == kCompressedInMemory);
}

// Makes sure the clip has a sound and is cheap to call again, since an existing handle ends it at
// once. True means that a handle exists, not that loading is complete: a sound opened in the
// background may still be loading.
bool SampleClip::LoadFromResource()
{
    if (!m_Sound.IsNull())
        return true;
    SoundManager* manager = GetSoundManager();
    AudioManager* audio = GetAudioManagerPtr();
    if (manager == nullptr || audio == nullptr || audio->IsAudioDisabled() || m_Resource.m_Source.empty())
        return false;
    // A resource named relative to the data folder is opened from there.
    StreamedResource resource = m_Resource;
    resource.m_Source = PathToAbsolutePath(m_Resource.m_Source.c_str());
    m_Sound = manager->GetHandle(resource, m_SubsoundIndex, CalculateFMODMode(), NeedsOwnInstance(), this, false);
    return !m_Sound.IsNull();
}

// Reports true even when audio is off or the sound could not be opened; GetLoadState tells the
// actual outcome.
bool SampleClip::LoadAudioData()
{
    AudioManager* audio = GetAudioManagerPtr();
    if (audio == nullptr || audio->IsAudioDisabled())
        return true;
    LoadFromResource();
    // A clip that does not preload now differs from its stored setting, so it joins the manager's
    // list of modified clips. UnloadAudioData does the reverse for clips that do preload.
    if (!m_PreloadAudioData)
        if (SoundManager* manager = GetSoundManager())
            manager->RegisterModifiedClip(this);
    return true;
}

int32_t SampleClip::GetLoadState() const
{
    AudioManager* audio = GetAudioManagerPtr();
    if (audio == nullptr || audio->IsAudioDisabled() || m_Sound.IsNull())
        return SoundHandle::kNoSound;
    return int32_t(m_Sound.GetLoadState());
}

// Loads the sound if needed and returns an empty channel when that fails. A start time of 0 means
// no scheduled start.
SoundChannel SampleClip::CreateChannel(bool paused, uint64_t startTime)
{
    if (!LoadFromResource())
        return SoundChannel();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    // FMOD takes the 64-bit DSP clock time as two 32-bit halves, high first: 0x100000002 is passed
    // as 1 and 2. A failed call is reported, and the channel is still returned.
    if (SoundChannelInstance* instance = channel.Get())
        if (startTime != 0)
            CheckFMODResult(
                instance->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, uint32_t(startTime >> 32), uint32_t(startTime)),
                "./Modules/Audio/Public/AudioClip", __LINE__,
                "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, Ludex_HiWord(startTime), Ludex_LoWord(startTime))");
    return channel;
}

// Brings a clip back to the state its resource describes, dropping samples written by SetData.
// Script clips leave the modified list but keep their sound, as they have no resource to read
// again.
void SampleClip::ReloadFromDisk()
{
    m_ModifiedNode.Unlink();
    if (m_ScriptSound)
        return;
    if (SoundManager* manager = GetSoundManager())
    {
        // The clip's handle goes first, because LoadFromResource below would otherwise find it and
        // reload nothing.
        m_Sound.Release();
        manager->UnloadClip(this);
    }
    // Other clips stay unloaded until something asks for their sound.
    if (IsPersistent() && OpensSoundOnLoad())
        LoadFromResource();
}

// Drops the sound even while it is still loading, with a warning in that case. The result is
// always true.
bool SampleClip::UnloadAudioData()
{
    if (!m_Sound.IsNull())
    {
        const SoundHandle::LoadState state = m_Sound.GetLoadState();
        if (state != SoundHandle::kLoaded && state != SoundHandle::kFailed)
            LUDEX_LOG_WARNING_OBJECT(GetInstanceID(),
                "Dynamically unloading a sound that hasn't finished loading yet. If you see this message a lot, "
                "some scripts may be doing too many dynamic load/unload operations which will negatively affect "
                "performance.");
    }
    m_Sound.Release();
    if (SoundManager* manager = GetSoundManager())
    {
        manager->UnloadClip(this);
        if (m_PreloadAudioData)
            manager->RegisterModifiedClip(this);
    }
    return true;
}

// Lets go of one particular sound without disturbing a clip that has moved on to another.
void SampleClip::ReleaseSoundHandleIfRefersTo(const SoundHandle::Instance* instance)
{
    if (m_Sound.GetInstance() == instance)
        m_Sound.Release();
}

// Loads the sound on demand, then reads into data, which needs room for samples times channels
// floats. No length is passed along, so the caller must have checked the room.
bool SampleClip::GetData(float* data, uint32_t samples, uint32_t offset)
{
    AudioManager* audio = GetAudioManagerPtr();
    if (audio == nullptr || audio->IsAudioDisabled() || !LoadFromResource())
        return false;
    SoundHandleAPI* api = m_Sound.operator->();
    return api && api->GetData(data, samples, offset);
}

bool SampleClip::SetData(const float* data, uint32_t samples, uint32_t offset)
{
    AudioManager* audio = GetAudioManagerPtr();
    if (audio == nullptr || audio->IsAudioDisabled() || !LoadFromResource())
        return false;
    SoundHandleAPI* api = m_Sound.operator->();
    if (api == nullptr || !api->SetData(data, samples, offset))
        return false;
    // The samples in memory now differ from the resource, so the clip is listed as modified. A
    // failed write does not get this far.
    if (SoundManager* manager = GetSoundManager())
        manager->RegisterModifiedClip(this);
    return true;
}

namespace
{
    // The sound of a clip made by script or from a download while audio runs; null for clips read
    // from data.
    SoundHandleAPI* ScriptSoundAPI(bool scriptSound, const SoundHandle& sound)
    {
        AudioManager* audio = GetAudioManagerPtr();
        if (!scriptSound || audio == nullptr || audio->IsAudioDisabled() || sound.IsNull())
            return nullptr;
        return sound.operator->();
    }
}

// Asks the live sound for clips made by script or download, and otherwise derives the frame count
// from length and frequency. Adding 0.5 rounds to nearest, so a product of 999.9999 gives 1000 and
// not 999. A NaN or out-of-range product gives 0, as converting it would be undefined.
uint32_t SampleClip::GetSampleCount() const
{
    if (m_MovieSound)
        return 0;
    if (SoundHandleAPI* api = ScriptSoundAPI(m_ScriptSound || m_StreamSound, m_Sound))
        return api->GetLengthPCM();
    const double samples = double(m_Length) * double(m_Frequency) + 0.5;
    return samples > 0.0 && samples < 4294967295.0 ? uint32_t(samples) : 0u;
}

int32_t SampleClip::GetChannelCount() const
{
    // Movie sounds are asked for their channels here, although their length and sample count are
    // reported as 0.
    SoundHandleAPI* api = ScriptSoundAPI(m_ScriptSound || m_MovieSound || m_StreamSound, m_Sound);
    return api ? api->GetNumChannels() : m_Channels;
}

float SampleClip::GetLengthSeconds() const
{
    if (m_MovieSound)
        return 0.0f;
    SoundHandleAPI* api = ScriptSoundAPI(m_ScriptSound || m_StreamSound, m_Sound);
    // The live sound reports milliseconds, so 1500 becomes 1.5 seconds.
    return api ? api->GetLengthMS() / 1000.0f : m_Length;
}

// Finds the clip behind an FMOD sound through the sound's user data, since the static callbacks
// get no clip of their own. The tag must match before the owner is cast to a handle instance; any
// failed step gives null.
SampleClip* SampleClip::ClipOfKitSound(FMOD_SOUND* sound)
{
    void* userData = nullptr;
    if (sound == nullptr || reinterpret_cast<FMOD::Sound*>(sound)->getUserData(&userData) != FMOD_OK ||
        userData == nullptr)
        return nullptr;
    static const uint32_t tag = SoundUserDataTag(kSoundHandleUserDataText);
    const SoundUserData* data = static_cast<const SoundUserData*>(userData);
    if (data->tag != tag || data->owner == nullptr)
        return nullptr;
    return static_cast<SoundHandle::Instance*>(data->owner)->GetClip();
}

// Fills FMOD's buffer by calling the clip's managed reader on a shared array and copying the
// result out. Without a clip or its legacy data it reports end of file. If there is no managed
// object or reader method, it returns success and leaves the buffer untouched.
FMOD_RESULT SampleClip::ScriptPCMReadCallback(FMOD_SOUND* sound, void* data, uint32_t byteLength)
{
    SampleClip* clip = ClipOfKitSound(sound);
    if (clip == nullptr)
        return FMOD_ERR_FILE_EOF;
    if (AudioClip::LegacyDataOf(*clip) == nullptr)
    {
        AudioClip::LogNonLegacyCall(*clip,
            "static FMOD_RESULT AudioClip::ScriptPCMReadCallback(FMOD_SOUND *, void *, unsigned int)");
        return FMOD_ERR_FILE_EOF;
    }
    // The kit's thread runs the clip's managed code attached to the clip's domain.
    std::optional<ScriptingThreadScope> thread;
    if (ScriptingDomainPtr domain = AudioClip::LegacyDataOf(*clip)->m_ScriptingDomain)
        thread.emplace(domain);
    const ScriptingObjectPtr instance = clip->GetCachedScriptingObject();
    if (instance == nullptr || clip->m_PCMReaderMethod == nullptr || data == nullptr)
        return FMOD_OK;
    AudioManager* audio = GetAudioManagerPtr();
    if (audio == nullptr)
        return FMOD_OK;
    AudioScriptBuffers& buffers = audio->GetScriptBuffers();
    // The array is shared through the audio manager, so the lock is held from fetching it until
    // the copy is done. Reads for other clips wait while this managed reader runs.
    Mutex::AutoLock lock(buffers.GetReaderMutex());
    // Samples are 4-byte floats counted across channels: 4096 bytes are 1024 values, or 512 stereo
    // frames.
    const intptr_t count = intptr_t(byteLength / 4);
    ScriptingArrayPtr array = buffers.GetReaderArray(count);
    if (array == nullptr)
        return FMOD_OK;
    // A reader that fills less, or none at all, leaves silence rather than an earlier read's samples.
    float* values = static_cast<float*>(ScriptingArrayElementPtr(array, sizeof(float), 0));
    std::memset(values, 0, size_t(count) * sizeof(float));
    ScriptingInvocation invocation(instance, clip->m_PCMReaderMethod);
    invocation.AddArray(array);
    invocation.logContextInstanceID = clip->GetInstanceID();
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    // A reader that throws leaves FMOD's buffer as it was, and the read still reports success.
    if (exception == nullptr)
        std::memcpy(data, values, size_t(count) * sizeof(float));
    return FMOD_OK;
}

// Tells the managed side where reading continues. The subsound index and time unit are ignored,
// and an exception in the managed method does not fail the seek.
FMOD_RESULT SampleClip::ScriptPCMSetPositionCallback(FMOD_SOUND* sound, int32_t, uint32_t position, FMOD_TIMEUNIT)
{
    SampleClip* clip = ClipOfKitSound(sound);
    if (clip == nullptr)
        return FMOD_ERR_FILE_COULDNOTSEEK;
    if (AudioClip::LegacyDataOf(*clip) == nullptr)
    {
        AudioClip::LogNonLegacyCall(*clip,
            "static FMOD_RESULT AudioClip::ScriptPCMSetPositionCallback(FMOD_SOUND *, int, unsigned int, FMOD_TIMEUNIT)");
        return FMOD_ERR_FILE_COULDNOTSEEK;
    }
    // The kit's thread runs the clip's managed code attached to the clip's domain.
    std::optional<ScriptingThreadScope> thread;
    if (ScriptingDomainPtr domain = AudioClip::LegacyDataOf(*clip)->m_ScriptingDomain)
        thread.emplace(domain);
    const ScriptingObjectPtr instance = clip->GetCachedScriptingObject();
    if (instance == nullptr || clip->m_PCMSetPositionMethod == nullptr)
        return FMOD_OK;
    ScriptingInvocation invocation(instance, clip->m_PCMSetPositionMethod);
    invocation.AddInt(int32_t(position));
    invocation.logContextInstanceID = clip->GetInstanceID();
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    return FMOD_OK;
}

// Sets up a clip whose samples come from script. Refused arguments return false and leave the
// previous sound in place; past that point the old sound is gone and the result is true, even if
// FMOD then rejects the new one.
bool AudioClip::CreateUserSound(const char* name, uint32_t lengthSamples, int32_t channels, int32_t frequency,
    bool stream)
{
    SoundManager* manager = GetSoundManager();
    AudioManager* audio = GetAudioManagerPtr();
    if (manager == nullptr || audio == nullptr || audio->IsAudioDisabled())
        return false;
    // The unsigned comparison lets negative values through: 500 and 0 are raised to 1000, while -1
    // reads as 4294967295 and is refused by the next check.
    if (uint32_t(frequency) < 1000)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
            "Cannot create an AudioClip with a sample frequency less than 1000 Hz (input: %d); frequency capped to "
            "1000 Hz",
            frequency);
        frequency = 1000;
    }
    // A channel count the kit cannot mix reaches it and is reported as its failed call; a negative count, a
    // negative frequency or a length past 32 bits would be wrapped, so they are refused here.
    if (channels < 0 || frequency <= 0 || uint64_t(lengthSamples) * uint32_t(channels) * 4 > 0xFFFFFFFFu)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
            "Could not create the AudioClip's sound: invalid length, channels or frequency.");
        return false;
    }
    m_Sound.Release();
    m_ScriptSound = true;
    // The legacy record must exist before its fields are set below and before the sound is created
    // from them.
    EnsureLegacyData();
    m_Frequency = frequency;
    m_Channels = channels;
    // Matches the float format set below and the 4 bytes per value used for the sound's length.
    m_BitsPerSample = 32;
    m_LegacyClipData->m_IsUserSound = true;
    m_LegacyClipData->m_UserLengthSamples = lengthSamples;
    m_LegacyClipData->m_UserStream = stream;
    m_LegacyClipData->m_SoundFormat = FMOD_SOUND_FORMAT_PCMFLOAT;
    SetName(name);
    // Methods from an earlier setup are cleared first, so a clip without a managed object ends up
    // with none. Domain and methods are set before CreateSound because FMOD may request samples
    // while it creates the sound.
    m_PCMReaderMethod = nullptr;
    m_PCMSetPositionMethod = nullptr;
    m_LegacyClipData->m_ScriptingDomain = GetScriptingDomain();
    if (GetCachedScriptingObject() != nullptr && GetScriptingManager().IsAssemblyLoaded("LudexEngine.AudioModule.dll"))
    {
        const AudioScriptingClasses& classes = GetAudioScriptingClasses();
        m_PCMReaderMethod = classes.audioClip_InvokePCMReaderCallback_Internal;
        m_PCMSetPositionMethod = classes.audioClip_InvokePCMSetPositionCallback_Internal;
    }
    // A sound the kit refuses is reported by CreateSound; the clip keeps its settings without one.
    m_Sound = CreateSound();
    // 88200 frames at 44100 Hz give 2 seconds. The frequency is at least 1000 here, so the
    // division is well defined.
    m_Length = m_Sound.IsNull() ? 0.0f : float(lengthSamples) / float(frequency);
    return true;
}

// The kit sound a script's clip reads its samples from, through the clip's managed callbacks.
SoundHandle AudioClip::CreateUserSoundHandle()
{
    SoundManager* manager = GetSoundManager();
    AudioManager* audio = GetAudioManagerPtr();
    if (manager == nullptr || audio == nullptr || audio->IsAudioDisabled())
        return SoundHandle();
    // Requires CreateUserSound to have filled the legacy record, which is used without a null
    // check.
    const AudioClipLegacyData& legacy = *m_LegacyClipData;
    FMOD_CREATESOUNDEXINFO exinfo = {};
    exinfo.cbsize = 216;
    // The length is in bytes: 44100 stereo frames take 44100 * 2 * 4 = 352800.
    exinfo.length = legacy.m_UserLengthSamples * uint32_t(m_Channels) * 4;
    exinfo.numchannels = m_Channels;
    exinfo.defaultfrequency = m_Frequency;
    exinfo.format = FMOD_SOUND_FORMAT(legacy.m_SoundFormat);
    exinfo.suggestedsoundtype = legacy.m_AudioType;
    exinfo.pcmreadcallback = &SampleClip::ScriptPCMReadCallback;
    exinfo.pcmsetposcallback = &SampleClip::ScriptPCMSetPositionCallback;
    // A streamed sound calls the reader as playback proceeds, while a sample is filled when it is
    // created.
    const FMOD_MODE mode = FMOD_OPENUSER | FMOD_LOOP_NORMAL | FMOD_3D | FMOD_SOFTWARE |
        (legacy.m_UserStream ? FMOD_CREATESTREAM : FMOD_CREATESAMPLE);
    // The old sound is released first, so a failed creation cannot leave it in place.
    m_Sound.Release();
    SOUND_CHECK_TEXT("Modules/Audio/Public/AudioClip",
        manager->CreateSoundInternal(GetName(), mode, &exinfo, m_Sound, 0, this),
        "GetSoundManager()->CreateSoundInternal(GetName(), mode, &exinfo, m_Sound, 0, this)");
    return m_Sound;
}
