// The audio scripting API and its declarations.
#include "Managed/LudexEngine.AudioModule/AudioModule.h"

#include "Managed/InternalCall.h"
#include "Managed/LudexEngine.CoreModule/Application.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"

using namespace ostrel;

namespace LudexEngine::AudioModule
{
    namespace
    {
        // Carries the audio API of scripts to the engine: clips, sources, mixers and sample
        // providers. Most methods pass the object and their arguments straight to a native call;
        // the rest add argument checks, default arguments or a temporary object around it. In the
        // other direction, the Invoke methods run the delegate stored for a clip, the audio
        // settings or a sample provider, and do nothing when there is none. Order matters in two
        // places: a clip gets its callbacks before its sound is created, and a provider is
        // detached from its id before that id is removed. The declarations at the end name the
        // types, members and overloads.
        LUDEX_ICALL_STUB(s_ClipGetData, LudexEngine_AudioClip, GetData)
        LUDEX_ICALL_STUB(s_ClipSetData, LudexEngine_AudioClip, SetData)
        LUDEX_ICALL_STUB(s_ClipConstruct, LudexEngine_AudioClip, Construct_Internal)
        LUDEX_ICALL_STUB(s_ClipCreateUserSound, LudexEngine_AudioClip, CreateUserSound)
        LUDEX_ICALL_STUB(s_ClipGetLength, LudexEngine_AudioClip, get_length)
        LUDEX_ICALL_STUB(s_ClipGetSamples, LudexEngine_AudioClip, get_samples)
        LUDEX_ICALL_STUB(s_ClipGetChannels, LudexEngine_AudioClip, get_channels)
        LUDEX_ICALL_STUB(s_ClipGetName, LudexEngine_AudioClip, GetName)

        LUDEX_ICALL_STUB(s_SourceGetPitch, LudexEngine_AudioSource, GetPitch)
        LUDEX_ICALL_STUB(s_SourceSetPitch, LudexEngine_AudioSource, SetPitch)
        LUDEX_ICALL_STUB(s_SourcePlayHelper, LudexEngine_AudioSource, PlayHelper)
        LUDEX_ICALL_STUB(s_SourcePlayOneShotHelper, LudexEngine_AudioSource, PlayOneShotHelper)
        LUDEX_ICALL_STUB(s_SourceStop, LudexEngine_AudioSource, Stop)
        LUDEX_ICALL_STUB(s_SourceGetVolume, LudexEngine_AudioSource, get_volume)
        LUDEX_ICALL_STUB(s_SourceSetVolume, LudexEngine_AudioSource, set_volume)
        LUDEX_ICALL_STUB(s_SourceGetClip, LudexEngine_AudioSource, get_clip)
        LUDEX_ICALL_STUB(s_SourceSetClip, LudexEngine_AudioSource, set_clip)
        LUDEX_ICALL_STUB(s_SourcePause, LudexEngine_AudioSource, Pause)
        LUDEX_ICALL_STUB(s_SourceIsPlaying, LudexEngine_AudioSource, get_isPlaying)
        LUDEX_ICALL_STUB(s_SourceGetLoop, LudexEngine_AudioSource, get_loop)
        LUDEX_ICALL_STUB(s_SourceSetLoop, LudexEngine_AudioSource, set_loop)
        LUDEX_ICALL_STUB(s_SourceSetSpatialBlend, LudexEngine_AudioSource, set_spatialBlend)
        LUDEX_ICALL_STUB(s_SourceSetPriority, LudexEngine_AudioSource, set_priority)
        LUDEX_ICALL_STUB(s_SourceSetMute, LudexEngine_AudioSource, set_mute)
        LUDEX_ICALL_STUB(s_SourceSetMinDistance, LudexEngine_AudioSource, set_minDistance)

        LUDEX_ICALL_STUB(s_ProviderRemove, LudexEngine_Experimental_Audio_AudioSampleProvider, InternalRemove)
        LUDEX_ICALL_STUB(s_ProviderSetScriptingPtr, LudexEngine_Experimental_Audio_AudioSampleProvider,
            InternalSetScriptingPtr)

        LUDEX_ICALL_STUB(s_MixerSetFloat, LudexEngine_Audio_AudioMixer, SetFloat)
        LUDEX_ICALL_STUB(s_MixerGetFloat, LudexEngine_Audio_AudioMixer, GetFloat)

        int32_t FramesIn(Array<float>* data, int32_t channels)
        {
            // A null array counts as empty. The division turns interleaved values into frames and
            // drops an incomplete last one: 1000 values in 2 channels are 500 frames, 7 values are
            // 3. The channel count must not be 0, which both callers rule out first.
            const int64_t length = data ? int64_t(data->Length()) : 0;
            return int32_t(length / channels);
        }

        // Logs that the clip has no data (no channels).
        void LogNoData(AudioClip* clip, const char* operation)
        {
            // The operation text comes first and must end in a space, as the clip's name follows
            // directly: "AudioClip.GetData failed; AudioClip Rain contains no data".
            System::String* text = System::String::Concat(NewString(operation),
                System::String::Concat(s_ClipGetName(clip), NewString(" contains no data")));
            LudexEngine::Debug::Log(text);
        }
    }

    bool AudioClip::GetData(Array<float>* data, int32_t offsetSamples)
    {
        const int32_t channels = get_channels();
        // A clip without channels is logged and answered with false, not an exception; it also
        // keeps FramesIn from dividing by zero. The array and the offset are not checked here: a
        // null array goes on to the engine with a frame count of 0.
        if (channels <= 0)
        {
            LogNoData(this, "AudioClip.GetData failed; AudioClip ");
            return false;
        }
        return s_ClipGetData(this, data, FramesIn(data, channels), offsetSamples);
    }
    bool AudioClip::SetData(Array<float>* data, int32_t offsetSamples)
    {
        const int32_t channels = get_channels();
        // Comes before the argument checks, so a clip without data gives a log line and false even
        // when the arguments are bad too.
        if (channels <= 0)
        {
            LogNoData(this, "AudioClip.SetData failed; AudioClip ");
            return false;
        }
        // The offset must name an existing sample: a clip of 100 samples takes 0 to 99, and 100
        // throws.
        if (offsetSamples < 0 || offsetSamples >= get_samples())
            ThrowNew("System", "ArgumentException", "AudioClip.SetData failed; invalid offsetSamples");
        // The null test has to come first, since Length is read from the array.
        if (data == nullptr || data->Length() == 0)
            ThrowNew("System", "ArgumentException", "AudioClip.SetData failed; invalid data");
        return s_ClipSetData(this, data, FramesIn(data, channels), offsetSamples);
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
        // The shorter overloads end in the longest one with null callbacks, so the argument checks
        // stand in one place.
        return Create(name, lengthSamples, channels, frequency, stream, nullptr, nullptr);
    }
    AudioClip* AudioClip::Create(System::String* name, int32_t lengthSamples, int32_t channels, int32_t frequency,
        bool stream, PCMReaderCallback* pcmreadercallback)
    {
        return Create(name, lengthSamples, channels, frequency, stream, pcmreadercallback, nullptr);
    }
    AudioClip* AudioClip::Create(System::String* name, int32_t lengthSamples, int32_t channels, int32_t frequency,
        bool stream, PCMReaderCallback* pcmreadercallback, PCMSetPositionCallback* pcmsetpositioncallback)
    {
        // The arguments are checked before the clip object is constructed, so a bad call leaves no
        // half-made clip behind. The order also decides which exception a call with several bad
        // arguments gets: a null name wins over a length of 0.
        if (name == nullptr)
            ThrowNew("System", "NullReferenceException", "Object reference not set to an instance of an object");
        if (lengthSamples <= 0)
            ThrowNew("System", "ArgumentException", "Length of created clip must be larger than 0");
        if (channels <= 0)
            ThrowNew("System", "ArgumentException", "Number of channels in created clip must be greater than 0");
        if (frequency <= 0)
            ThrowNew("System", "ArgumentException", "Frequency in created clip must be greater than 0");
        AudioClip* clip = s_ClipConstruct();
        if (clip == nullptr)
            return nullptr;
        // Both callbacks are attached before the sound is created, so that a call the engine makes
        // while creating it already finds them. A null callback is skipped and leaves its field as
        // constructed.
        if (pcmreadercallback)
            ostrel::AddHandler(clip->m_PCMReaderCallback, pcmreadercallback);
        if (pcmsetpositioncallback)
            ostrel::AddHandler(clip->m_PCMSetPositionCallback, pcmsetpositioncallback);
        // Name, size and frequency reach the engine only here, as the construct call takes no
        // arguments.
        s_ClipCreateUserSound(clip, name, lengthSamples, channels, frequency, stream);
        return clip;
    }
    void AudioClip::InvokePCMReaderCallback_Internal(ostrel::Array<float>* data)
    {
        // The reader gets the array itself and fills it in place. Without a reader the array stays
        // as it came.
        if (PCMReaderCallback* reader = m_PCMReaderCallback)
            reader->Invoke(data);
    }
    void AudioClip::InvokePCMSetPositionCallback_Internal(int32_t position)
    {
        if (PCMSetPositionCallback* setPosition = m_PCMSetPositionCallback)
            setPosition->Invoke(position);
    }

    void AudioSettings::InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
    {
        // Copying the handler to a local makes the null test and the call use the same delegate.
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
    // The delay goes to the engine unconverted; Play without arguments is the same call with a
    // delay of 0.
    void AudioSource::Play(uint64_t delay)
    {
        s_SourcePlayHelper(this, delay);
    }
    void AudioSource::PlayOneShot(AudioClip* clip)
    {
        PlayOneShot(clip, 1.0f);
    }
    void AudioSource::PlayOneShot(AudioClip* clip, float volumeScale)
    {
        // Asks Object's own conversion to bool and not the pointer, so a reference that is not
        // null but converts to false is turned away too. The result is a warning and no sound, not
        // an exception.
        if (!Object::op_Implicit(clip))
        {
            LudexEngine::Debug::LogWarning(NewString("PlayOneShot was called with a null AudioClip."));
            return;
        }
        s_SourcePlayOneShotHelper(this, clip, volumeScale);
    }
    void AudioSource::Stop()
    {
        // By default one-shot sounds are stopped as well; callers that want them to play on pass
        // false.
        Stop(true);
    }
    void AudioSource::Stop(bool stopOneShots)
    {
        s_SourceStop(this, stopOneShots);
    }
    // Plays a clip without a source of the caller's: a temporary game object is made at the
    // position, given a source, started, and scheduled to be destroyed when the clip is over. The
    // caller gets no reference to it, so the sound can't be adjusted through this call's result.
    void AudioSource::PlayClipAtPoint(AudioClip* clip, Vector3 position, float volume)
    {
        GameObject* go = ostrel::New<GameObject>(NewString("One shot audio"));
        go->get_transform()->set_position(position);
        // AddComponent is asked by type object, so its result needs the checked cast to
        // AudioSource.
        AudioSource* source = CastChecked<AudioSource>(go->AddComponent(ostrel::TypeObjectOf<AudioSource>()));
        // Clip, blend and volume are set before Play, so that the sound starts with them. A
        // spatial blend of 1 makes it fully positional; with 0 the position set above would not be
        // heard.
        source->set_clip(clip);
        source->set_spatialBlend(1.0f);
        source->set_volume(volume);
        source->Play();
        if (clip == nullptr)
            ThrowNew("System", "NullReferenceException", "Object reference not set to an instance of an object");
        const float timeScale = Time::get_timeScale();
        // Destroy counts its delay in scaled time, so the length is multiplied by the time scale
        // to last the clip's real duration: 3 seconds at a scale of 0.5 give a delay of 1.5, which
        // takes 3 real seconds. The floor of 0.01 keeps the delay above zero while time stands
        // still; at scale 0 the same clip gets 0.03 instead of being destroyed at once. The scale
        // is read once, so a later change shifts the moment of destruction.
        Object::Destroy(go, clip->get_length() * (timeScale < 0.01f ? 0.01f : timeScale));
    }
    void AudioSource::Pause()
    {
        s_SourcePause(this);
    }
}

namespace LudexEngine::AudioModule::Audio
{
    bool AudioMixer::SetFloat(System::String* name, float value)
    {
        return s_MixerSetFloat(this, name, value);
    }
    bool AudioMixer::GetFloat(System::String* name, float* value)
    {
        // Nothing is written to value on this side, not even a default, so callers go by the
        // returned bool before using it.
        return s_MixerGetFloat(this, name, value);
    }
}

namespace LudexEngine::AudioModule::Experimental::Audio
{
    // Makes a new provider on each call instead of searching for an existing one, and registers it
    // with the engine as the script object of that id. A second call with the same id registers
    // its own new object.
    AudioSampleProvider* AudioSampleProvider::Lookup(uint32_t id)
    {
        AudioSampleProvider* provider = ostrel::New<AudioSampleProvider>();
        // The id is set before the engine learns of the object, so a callback arriving from then
        // on sees a complete provider. The owner is not set here.
        provider->m_Id = id;
        s_ProviderSetScriptingPtr(id, provider);
        return provider;
    }
    void AudioSampleProvider::Dispose()
    {
        // An id of 0 marks a provider that is already disposed, so a second call skips the native
        // part.
        if (m_Id != 0)
        {
            // Detached first, so that the engine no longer holds this object when the provider is
            // removed.
            s_ProviderSetScriptingPtr(m_Id, nullptr);
            // Removal is left to the owner as long as there is one that converts to true; a
            // provider without one is removed here.
            if (!LudexEngine::Object::op_Implicit(m_Owner))
                s_ProviderRemove(m_Id);
            m_Id = 0;
        }
        // Stands outside the test, so a provider with id 0 is taken off the finalizer's list as
        // well.
        System::GC::SuppressFinalize(this);
    }
    void AudioSampleProvider::Finalize()
    {
        // Finalizers run in no fixed order, so the owner may already be finalized and must not be
        // asked. With it cleared, Dispose takes the ownerless path: a provider that was dropped
        // without Dispose is detached and removed by its id, while one whose id is 0 needs nothing
        // more.
        m_Owner = nullptr;
        Dispose();
    }
    void AudioSampleProvider::InvokeSampleFramesAvailable(int32_t sampleFrameCount)
    {
        // The provider passes itself along, so one handler can serve several providers. The
        // engine's signed count becomes the unsigned one the delegate takes, which relies on it
        // not being negative.
        if (SampleFramesHandler* handler = sampleFramesAvailable)
            handler->Invoke(this, uint32_t(sampleFrameCount));
    }
    void AudioSampleProvider::InvokeSampleFramesOverflow(int32_t droppedSampleFrameCount)
    {
        // Here the count is that of the frames dropped, not of those available.
        if (SampleFramesHandler* handler = sampleFramesOverflow)
            handler->Invoke(this, uint32_t(droppedSampleFrameCount));
    }
}

// Maps C++ namespaces to the assembly and the namespace scripts use. The AudioModule part exists
// only in C++: AudioModule::Audio::AudioMixer is LudexEngine.Audio.AudioMixer to scripts.
OSTREL_NAMESPACE(LudexEngine::AudioModule, "LudexEngine.AudioModule.dll", "LudexEngine")
OSTREL_NAMESPACE(LudexEngine::AudioModule::Audio, "LudexEngine.AudioModule.dll", "LudexEngine.Audio")
OSTREL_NAMESPACE(LudexEngine::AudioModule::Experimental::Audio, "LudexEngine.AudioModule.dll",
    "LudexEngine.Experimental.Audio")

OSTREL_CLASS(LudexEngine::AudioModule::AudioClip::PCMReaderCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::AudioModule::AudioClip::PCMSetPositionCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::AudioModule::AudioClip, LudexEngine::Object, Sealed)
{
    // Create is listed by signature further down because its name alone would not say which of the
    // three overloads is meant; the other members have one form and go by name.
    OSTREL_FIELD(m_PCMReaderCallback, Private)
    OSTREL_FIELD(m_PCMSetPositionCallback, Private)
    OSTREL_METHODS(GetData, SetData, get_length, get_samples, get_channels)
    OSTREL_STATIC_OVERLOAD(Create,
        LudexEngine::AudioModule::AudioClip*(System::String*, int32_t, int32_t, int32_t, bool))
    OSTREL_STATIC_OVERLOAD(Create,
        LudexEngine::AudioModule::AudioClip*(System::String*, int32_t, int32_t, int32_t, bool,
            LudexEngine::AudioModule::AudioClip::PCMReaderCallback*))
    OSTREL_STATIC_OVERLOAD(Create,
        LudexEngine::AudioModule::AudioClip*(System::String*, int32_t, int32_t, int32_t, bool,
            LudexEngine::AudioModule::AudioClip::PCMReaderCallback*,
            LudexEngine::AudioModule::AudioClip::PCMSetPositionCallback*))
    OSTREL_METHOD(InvokePCMReaderCallback_Internal, Private)
    OSTREL_METHOD(InvokePCMSetPositionCallback_Internal, Private)
}

// Has no members of its own; it only stands between Behaviour and AudioSource in the hierarchy and
// can't be instantiated.
OSTREL_CLASS(LudexEngine::AudioModule::AudioBehaviour, LudexEngine::Behaviour, Abstract)
{}

OSTREL_CLASS(LudexEngine::AudioModule::AudioSettings::AudioConfigurationChangeHandler, System::MulticastDelegate,
    Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::AudioModule::AudioSettings, System::Object, Sealed)
{
    // The delegate field is private, so scripts subscribe through the add and remove methods, and
    // raising the event is private too.
    OSTREL_FIELD(OnAudioConfigurationChanged, Private)
    OSTREL_METHODS(add_OnAudioConfigurationChanged, remove_OnAudioConfigurationChanged)
    OSTREL_METHOD(InvokeOnAudioConfigurationChanged, Private)
}

OSTREL_CLASS(LudexEngine::AudioModule::AudioSource, LudexEngine::AudioModule::AudioBehaviour, Sealed)
{
    // A new overload of a method in this list has to move it to the signature entries below, as
    // with Stop, Play and PlayOneShot.
    OSTREL_METHODS(get_volume, set_volume, get_pitch, set_pitch, get_clip, set_clip, get_loop, set_loop, get_isPlaying,
        set_spatialBlend, set_priority, set_mute, set_minDistance, Pause, PlayClipAtPoint)
    OSTREL_OVERLOAD(Stop, void())
    OSTREL_OVERLOAD(Stop, void(bool))
    OSTREL_OVERLOAD(Play, void())
    OSTREL_OVERLOAD(Play, void(uint64_t))
    OSTREL_OVERLOAD(PlayOneShot, void(LudexEngine::AudioModule::AudioClip*))
    OSTREL_OVERLOAD(PlayOneShot, void(LudexEngine::AudioModule::AudioClip*, float))
}

OSTREL_CLASS(LudexEngine::AudioModule::Audio::AudioMixer, LudexEngine::Object, Sealed)
{
    OSTREL_METHODS(SetFloat, GetFloat)
}

OSTREL_STRUCT(LudexEngine::AudioModule::Audio::AudioClipPlayable)
{
    OSTREL_FIELD(m_Handle, Private)
    OSTREL_METHODS(GetHandle, Equals)
}

OSTREL_STRUCT(LudexEngine::AudioModule::Audio::AudioMixerPlayable)
{
    OSTREL_FIELD(m_Handle, Private)
    OSTREL_METHODS(GetHandle, Equals)
}

OSTREL_STRUCT(LudexEngine::AudioModule::Audio::AudioPlayableOutput)
{
    // Unlike the two playables above, the output declares no Equals.
    OSTREL_FIELD(m_Handle, Private)
    OSTREL_METHODS(GetHandle)
}

OSTREL_CLASS(LudexEngine::AudioModule::Experimental::Audio::AudioSampleProvider::SampleFramesHandler,
    System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::AudioModule::Experimental::Audio::AudioSampleProvider::ConsumeSampleFramesNativeFunction,
    System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::AudioModule::Experimental::Audio::AudioSampleProvider, System::Object, Sealed)
{
    // Finalize has its own kind of entry, apart from the methods, which marks it as the finalizer
    // that Dispose suppresses.
    OSTREL_FIELD(m_Id, Private)
    OSTREL_FIELD(m_Owner, Private)
    OSTREL_FIELD(sampleFramesAvailable, Private)
    OSTREL_FIELD(sampleFramesOverflow, Private)
    OSTREL_METHODS(add_sampleFramesAvailable, remove_sampleFramesAvailable, add_sampleFramesOverflow,
        remove_sampleFramesOverflow)
    OSTREL_METHODS(get_id, set_id, get_owner, set_owner, Lookup, Dispose)
    OSTREL_METHOD(InvokeSampleFramesAvailable, Private)
    OSTREL_METHOD(InvokeSampleFramesOverflow, Private)
    OSTREL_FINALIZER(Finalize)
}
