// The audio scripting API and its declarations.
#include "Managed/LudexEngine.AudioModule/AudioModule.h"

using namespace ostrel;

namespace LudexEngine::AudioModule
{
    namespace
    {
        OSTREL_ICALL(s_ClipGetData,
            "LudexEngine.AudioClip::GetData(LudexEngine.AudioClip,System.Single[],System.Int32,System.Int32)",
            bool(AudioClip*, Array<float>*, int32_t, int32_t))
        OSTREL_ICALL(s_ClipSetData,
            "LudexEngine.AudioClip::SetData(LudexEngine.AudioClip,System.Single[],System.Int32,System.Int32)",
            bool(AudioClip*, Array<float>*, int32_t, int32_t))
        OSTREL_ICALL(s_ClipConstruct, "LudexEngine.AudioClip::Construct_Internal()", AudioClip*())
        OSTREL_ICALL(s_ClipCreateUserSound,
            "LudexEngine.AudioClip::CreateUserSound(System.String,System.Int32,System.Int32,System.Int32,System.Boolean)",
            void(AudioClip*, System::String*, int32_t, int32_t, int32_t, bool))
        OSTREL_ICALL(s_ClipGetLength, "LudexEngine.AudioClip::get_length()", float(AudioClip*))
        OSTREL_ICALL(s_ClipGetSamples, "LudexEngine.AudioClip::get_samples()", int32_t(AudioClip*))
        OSTREL_ICALL(s_ClipGetChannels, "LudexEngine.AudioClip::get_channels()", int32_t(AudioClip*))

        OSTREL_ICALL(s_SourceGetPitch, "LudexEngine.AudioSource::GetPitch(LudexEngine.AudioSource)",
            float(AudioSource*))
        OSTREL_ICALL(s_SourceSetPitch, "LudexEngine.AudioSource::SetPitch(LudexEngine.AudioSource,System.Single)",
            void(AudioSource*, float))
        OSTREL_ICALL(s_SourcePlayHelper, "LudexEngine.AudioSource::PlayHelper(LudexEngine.AudioSource,System.UInt64)",
            void(AudioSource*, uint64_t))
        OSTREL_ICALL(s_SourcePlayOneShotHelper,
            "LudexEngine.AudioSource::PlayOneShotHelper(LudexEngine.AudioSource,LudexEngine.AudioClip,System.Single)",
            void(AudioSource*, AudioClip*, float))
        OSTREL_ICALL(s_SourceStop, "LudexEngine.AudioSource::Stop(System.Boolean)", void(AudioSource*, bool))
        OSTREL_ICALL(s_SourceGetVolume, "LudexEngine.AudioSource::get_volume()", float(AudioSource*))
        OSTREL_ICALL(s_SourceSetVolume, "LudexEngine.AudioSource::set_volume(System.Single)", void(AudioSource*, float))
        OSTREL_ICALL(s_SourceGetClip, "LudexEngine.AudioSource::get_clip()", AudioClip*(AudioSource*))
        OSTREL_ICALL(s_SourceSetClip, "LudexEngine.AudioSource::set_clip(LudexEngine.AudioClip)",
            void(AudioSource*, AudioClip*))
        OSTREL_ICALL(s_SourcePause, "LudexEngine.AudioSource::Pause()", void(AudioSource*))
        OSTREL_ICALL(s_SourceIsPlaying, "LudexEngine.AudioSource::get_isPlaying()", bool(AudioSource*))
        OSTREL_ICALL(s_SourceGetLoop, "LudexEngine.AudioSource::get_loop()", bool(AudioSource*))
        OSTREL_ICALL(s_SourceSetLoop, "LudexEngine.AudioSource::set_loop(System.Boolean)", void(AudioSource*, bool))
        OSTREL_ICALL(s_SourceSetSpatialBlend, "LudexEngine.AudioSource::set_spatialBlend(System.Single)",
            void(AudioSource*, float))
        OSTREL_ICALL(s_SourceSetPriority, "LudexEngine.AudioSource::set_priority(System.Int32)",
            void(AudioSource*, int32_t))
        OSTREL_ICALL(s_SourceSetMute, "LudexEngine.AudioSource::set_mute(System.Boolean)", void(AudioSource*, bool))
        OSTREL_ICALL(s_SourceSetMinDistance, "LudexEngine.AudioSource::set_minDistance(System.Single)",
            void(AudioSource*, float))

        OSTREL_ICALL(s_ProviderRemove,
            "LudexEngine.Experimental.Audio.AudioSampleProvider::InternalRemove(System.UInt32)", bool(uint32_t))
        OSTREL_ICALL(s_ProviderSetScriptingPtr,
            "LudexEngine.Experimental.Audio.AudioSampleProvider::InternalSetScriptingPtr(System.UInt32,"
            "LudexEngine.Experimental.Audio.AudioSampleProvider)",
            void(uint32_t, Experimental::Audio::AudioSampleProvider*))

        int32_t FramesIn(AudioClip* clip, Array<float>* data)
        {
            const int32_t channels = clip->get_channels();
            const int64_t length = data ? int64_t(data->Length()) : 0;
            return int32_t(channels > 0 ? length / channels : length);
        }
    }

    bool AudioClip::GetData(Array<float>* data, int32_t offsetSamples)
    {
        return s_ClipGetData(this, data, FramesIn(this, data), offsetSamples);
    }
    bool AudioClip::SetData(Array<float>* data, int32_t offsetSamples)
    {
        return s_ClipSetData(this, data, FramesIn(this, data), offsetSamples);
    }
    float AudioClip::get_length()
    {
        return s_ClipGetLength(this);
    }
    int32_t AudioClip::get_samples()
    {
        return s_ClipGetSamples(this);
    }
    int32_t AudioClip::get_channels()
    {
        return s_ClipGetChannels(this);
    }
    AudioClip* AudioClip::Create(System::String* name, int32_t lengthSamples, int32_t channels, int32_t frequency,
        bool stream)
    {
        AudioClip* clip = s_ClipConstruct();
        if (clip)
            s_ClipCreateUserSound(clip, name, lengthSamples, channels, frequency, stream);
        return clip;
    }

    void AudioSettings::InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
    {
        if (AudioConfigurationChangeHandler* handler = OnAudioConfigurationChanged)
            handler->Invoke(deviceWasChanged);
    }

    float AudioSource::get_volume()
    {
        return s_SourceGetVolume(this);
    }
    void AudioSource::set_volume(float value)
    {
        s_SourceSetVolume(this, value);
    }
    float AudioSource::get_pitch()
    {
        return s_SourceGetPitch(this);
    }
    void AudioSource::set_pitch(float value)
    {
        s_SourceSetPitch(this, value);
    }
    AudioClip* AudioSource::get_clip()
    {
        return s_SourceGetClip(this);
    }
    void AudioSource::set_clip(AudioClip* value)
    {
        s_SourceSetClip(this, value);
    }
    bool AudioSource::get_loop()
    {
        return s_SourceGetLoop(this);
    }
    void AudioSource::set_loop(bool value)
    {
        s_SourceSetLoop(this, value);
    }
    bool AudioSource::get_isPlaying()
    {
        return s_SourceIsPlaying(this);
    }
    void AudioSource::set_spatialBlend(float value)
    {
        s_SourceSetSpatialBlend(this, value);
    }
    void AudioSource::set_priority(int32_t value)
    {
        s_SourceSetPriority(this, value);
    }
    void AudioSource::set_mute(bool value)
    {
        s_SourceSetMute(this, value);
    }
    void AudioSource::set_minDistance(float value)
    {
        s_SourceSetMinDistance(this, value);
    }
    void AudioSource::Play()
    {
        s_SourcePlayHelper(this, 0);
    }
    void AudioSource::Play(uint64_t delay)
    {
        s_SourcePlayHelper(this, delay);
    }
    void AudioSource::PlayOneShot(AudioClip* clip)
    {
        s_SourcePlayOneShotHelper(this, clip, 1.0f);
    }
    void AudioSource::PlayOneShot(AudioClip* clip, float volumeScale)
    {
        s_SourcePlayOneShotHelper(this, clip, volumeScale);
    }
    void AudioSource::Stop()
    {
        s_SourceStop(this, true);
    }
    void AudioSource::Pause()
    {
        s_SourcePause(this);
    }
}

namespace LudexEngine::AudioModule::Experimental::Audio
{
    AudioSampleProvider* AudioSampleProvider::Lookup(uint32_t id)
    {
        AudioSampleProvider* provider = ostrel::New<AudioSampleProvider>();
        provider->m_Id = id;
        s_ProviderSetScriptingPtr(id, provider);
        return provider;
    }
    void AudioSampleProvider::Dispose()
    {
        if (m_Id == 0)
            return;
        s_ProviderRemove(m_Id);
        m_Id = 0;
    }
}

OSTREL_NAMESPACE(LudexEngine::AudioModule, "LudexEngine.AudioModule.dll", "LudexEngine")
OSTREL_NAMESPACE(LudexEngine::AudioModule::Experimental::Audio, "LudexEngine.AudioModule.dll",
    "LudexEngine.Experimental.Audio")

OSTREL_CLASS(LudexEngine::AudioModule::AudioClip, LudexEngine::Object, Sealed)
{
    OSTREL_METHODS(GetData, SetData, get_length, get_samples, get_channels, Create)
}

OSTREL_CLASS(LudexEngine::AudioModule::AudioBehaviour, LudexEngine::Behaviour, Abstract)
{}

OSTREL_CLASS(LudexEngine::AudioModule::AudioSettings::AudioConfigurationChangeHandler, System::MulticastDelegate,
    Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::AudioModule::AudioSettings, System::Object, Sealed)
{
    OSTREL_FIELDS(OnAudioConfigurationChanged)
    OSTREL_METHOD(InvokeOnAudioConfigurationChanged, Private)
}

OSTREL_CLASS(LudexEngine::AudioModule::AudioSource, LudexEngine::AudioModule::AudioBehaviour, Sealed)
{
    OSTREL_METHODS(get_volume, set_volume, get_pitch, set_pitch, get_clip, set_clip, get_loop, set_loop, get_isPlaying,
        set_spatialBlend, set_priority, set_mute, set_minDistance, Stop, Pause)
    OSTREL_OVERLOAD(Play, void())
    OSTREL_OVERLOAD(Play, void(uint64_t))
    OSTREL_OVERLOAD(PlayOneShot, void(LudexEngine::AudioModule::AudioClip*))
    OSTREL_OVERLOAD(PlayOneShot, void(LudexEngine::AudioModule::AudioClip*, float))
}

OSTREL_CLASS(LudexEngine::AudioModule::Experimental::Audio::AudioSampleProvider, System::Object, Sealed)
{
    OSTREL_FIELD(m_Id, Private)
    OSTREL_METHODS(get_id, Lookup, Dispose)
}
