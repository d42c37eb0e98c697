#include "Modules/Audio/AudioClip.h"

#include "Modules/Audio/AudioManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/File/FileVFS.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

LUDEX_IMPLEMENT_CLASS(SampleClip, NamedObject, 271, "")
LUDEX_IMPLEMENT_MODULE_CLASS(AudioClip, SampleClip, 83, "", "Audio")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(AudioClip)
LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(AudioClip)

template<class TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_LoadType, "m_LoadType");
    transfer.Transfer(m_Channels, "m_Channels");
    transfer.Transfer(m_Frequency, "m_Frequency");
    transfer.Transfer(m_BitsPerSample, "m_BitsPerSample");
    transfer.Transfer(m_Length, "m_Length");
    transfer.Transfer(m_IsTrackerFormat, "m_IsTrackerFormat");
    transfer.Transfer(m_Ambisonic, "m_Ambisonic");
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

void AudioClip::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    if (m_PreloadAudioData && !(CalculateFMODMode() & FMOD_CREATESTREAM))
        LoadSound();
}

SampleClip::SampleClip(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode), m_ModifiedNode(this)
{
    m_WeakData = LUDEX_NEW(WeakPtr<SampleClip>::SharedData, kMemAudio)(kMemAudio, this);
}

SampleClip::~SampleClip()
{
    m_Sound.Release();
    m_ModifiedNode.Unlink();
    m_WeakData->Clear();
    m_WeakData->Release();
}

FMOD_MODE SampleClip::CalculateFMODMode() const
{
    const bool hardware = m_CompressionFormat == 4 || m_CompressionFormat == 5 || m_CompressionFormat == 8;
    FMOD_MODE mode = FMOD_LOOP_NORMAL | FMOD_3D | (hardware ? FMOD_HARDWARE : FMOD_SOFTWARE);
    if (m_IsTrackerFormat)
    {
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

bool SampleClip::NeedsOwnInstance() const
{
    return (CalculateFMODMode() & FMOD_CREATESTREAM) != 0 || (m_IsTrackerFormat && m_LoadType == kCompressedInMemory);
}

bool SampleClip::LoadSound()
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

SoundChannel SampleClip::CreateChannel(bool paused)
{
    if (!LoadSound())
        return SoundChannel();
    return m_Sound.CreateChannel(paused);
}

void SampleClip::RestoreAfterExitPlayMode()
{
    m_ModifiedNode.Unlink();
    if (m_ScriptSound)
        return;
    if (SoundManager* manager = GetSoundManager())
    {
        m_Sound.Release();
        manager->UnloadClip(this);
    }
    LoadSound();
}

void SampleClip::UnloadAudioData()
{
    m_Sound.Release();
    if (SoundManager* manager = GetSoundManager())
    {
        manager->UnloadClip(this);
        if (m_PreloadAudioData)
            manager->RegisterModifiedClip(this);
    }
}

void SampleClip::ReleaseSoundHandleIfRefersTo(const SoundHandle::Instance* instance)
{
    if (m_Sound.GetInstance() == instance)
        m_Sound.Release();
}

bool SampleClip::GetData(float* data, uint32_t samples, uint32_t offset)
{
    AudioManager* audio = GetAudioManagerPtr();
    if (audio == nullptr || audio->IsAudioDisabled() || !LoadSound())
        return false;
    SoundHandleAPI* api = m_Sound.operator->();
    return api && api->GetData(data, samples, offset);
}

bool SampleClip::SetData(const float* data, uint32_t samples, uint32_t offset)
{
    AudioManager* audio = GetAudioManagerPtr();
    if (audio == nullptr || audio->IsAudioDisabled() || !LoadSound())
        return false;
    SoundHandleAPI* api = m_Sound.operator->();
    if (api == nullptr || !api->SetData(data, samples, offset))
        return false;
    if (SoundManager* manager = GetSoundManager())
        manager->RegisterModifiedClip(this);
    return true;
}

uint32_t SampleClip::GetSampleCount() const
{
    SoundHandleAPI* api = m_Sound.IsNull() ? nullptr : m_Sound.operator->();
    if (api)
        return api->GetLengthPCM();
    const double samples = double(m_Length) * double(m_Frequency);
    return samples > 0.0 && samples < 4294967295.0 ? uint32_t(samples) : 0u;
}

int32_t SampleClip::GetChannelCount() const
{
    SoundHandleAPI* api = m_Sound.IsNull() ? nullptr : m_Sound.operator->();
    return api ? api->GetNumChannels() : m_Channels;
}

float SampleClip::GetLengthSec() const
{
    SoundHandleAPI* api = m_Sound.IsNull() ? nullptr : m_Sound.operator->();
    return api ? api->GetLengthMS() / 1000.0f : m_Length;
}

bool SampleClip::CreateUserSound(const char* name, uint32_t lengthSamples, int32_t channels, int32_t frequency,
    bool stream)
{
    SoundManager* manager = GetSoundManager();
    AudioManager* audio = GetAudioManagerPtr();
    if (manager == nullptr || audio == nullptr || audio->IsAudioDisabled())
        return false;
    if (channels <= 0 || channels > 8 || frequency <= 0 ||
        uint64_t(lengthSamples) * uint32_t(channels) * 4 > 0xFFFFFFFFu)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
            "Could not create the AudioClip's sound: invalid length, channels or frequency.");
        return false;
    }
    m_Sound.Release();
    m_ScriptSound = true;
    FMOD_CREATESOUNDEXINFO exinfo = {};
    exinfo.cbsize = 216;
    exinfo.length = lengthSamples * uint32_t(channels) * 4;
    exinfo.numchannels = channels;
    exinfo.defaultfrequency = frequency;
    exinfo.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    const FMOD_MODE mode = FMOD_OPENUSER | FMOD_LOOP_NORMAL | FMOD_3D | FMOD_SOFTWARE |
        (stream ? FMOD_CREATESTREAM : FMOD_CREATESAMPLE);
    SoundHandle handle;
    if (manager->CreateSoundInternal(name, mode, &exinfo, handle, 0, this) != FMOD_OK)
        return false;
    m_Sound = handle;
    SetName(name);
    m_Frequency = frequency;
    m_Channels = channels;
    m_BitsPerSample = 32;
    m_Length = float(lengthSamples) / float(frequency);
    return true;
}
