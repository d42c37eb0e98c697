#include "Modules/Video/Base/MediaComponent.h"

#include "Modules/Audio/Public/AudioModule.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"

MediaComponent::MediaComponent() : m_AudioTrackOutputs(kMemVideo) {}

MediaComponent::~MediaComponent()
{
    ClearAudioTrackOutputs();
}

void MediaComponent::ClearAudioTrackOutputs()
{
    IAudio& audio = GetAudioModule();
    for (AudioTrackOutput& o : m_AudioTrackOutputs)
    {
        audio.DestroySampleProviderChannel(o.channel);
        o.channel = nullptr;
        audio.RemoveSampleProvider(audio.GetSampleProviderId(o.sampleProvider));
        audio.ReleaseSampleProvider(o.sampleProvider);
        o.sampleProvider = nullptr;
        o.providerReady = false;
    }
}

bool MediaComponent::IsAudioTrackEnabled(uint16_t track) const
{
    return track < m_AudioTrackOutputs.size() && m_AudioTrackOutputs[track].enabled;
}

bool MediaComponent::HasAudioTrackOutput(uint16_t track) const
{
    if (track >= m_AudioTrackOutputs.size())
        return false;
    const AudioTrackOutput& o = m_AudioTrackOutputs[track];
    return o.providerOnly || (o.audioSource != 0 && Object::IDToPointer(o.audioSource) != nullptr);
}

AudioSampleProvider* MediaComponent::GetAudioSampleProviderHandle(uint16_t track) const
{
    if (track < m_AudioTrackOutputs.size() && m_AudioTrackOutputs[track].providerReady)
        return m_AudioTrackOutputs[track].sampleProvider;
    return nullptr;
}

uint32_t MediaComponent::GetAudioSampleProviderId(uint16_t track) const
{
    return GetAudioModule().GetSampleProviderId(GetAudioSampleProviderHandle(track));
}

bool MediaComponent::SetupAudioTrackOutput(uint16_t track, uint16_t channels, uint32_t sampleRate)
{
    if (channels == 0 || sampleRate == 0)
        return true;
    if (!IsAudioTrackEnabled(track))
        return false;
    IAudio& audio = GetAudioModule();
    AudioTrackOutput& o = m_AudioTrackOutputs[track];
    const uint32_t id = audio.CreateSampleProvider(channels, sampleRate);
    if (id == 0 || !audio.AcquireSampleProvider(id, &o.sampleProvider))
        return false;
    audio.SetSampleProviderReadingEnabled(o.sampleProvider, GetAudioSampleProviderDelivery());
    if (o.routeToAudioSource)
    {
        Object* source = o.audioSource != 0 ? Object::IDToPointer(o.audioSource) : nullptr;
        if (source && audio.IsAudioSource(source) && source->IsPersistent())
            LUDEX_LOG_AT(kLogModeScriptingWarning, "Modules/Video/Public/Base/MediaComponent", 0,
                "Invalid AudioSource for VideoPlayback. Use an instance of an AudioSource in the scene.");
        else if (source && audio.IsAudioSource(source))
        {
            o.channel = audio.CreateSampleProviderChannel(id);
            if (o.channel)
                audio.AttachSampleProviderChannel(source, o.channel);
        }
        o.providerReady = o.channel != nullptr;
    }
    else if (o.providerOnly)
        o.providerReady = true;
    else
    {
        o.channel = audio.CreateSampleProviderChannel(id);
        o.providerReady = o.channel != nullptr;
    }
    return o.providerReady;
}

void MediaComponent::ResetAudioSampleProviders()
{
    IAudio& audio = GetAudioModule();
    for (const AudioTrackOutput& o : m_AudioTrackOutputs)
        if (o.sampleProvider)
            audio.ResetSampleProviderAvailableFrames(o.sampleProvider);
}
