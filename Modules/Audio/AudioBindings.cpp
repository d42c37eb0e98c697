// The native halves of the audio clip and audio source internal calls.
#include <cmath>
#include <cstring>

#include "Modules/Audio/AudioSampleProvider.h"
#include "Modules/Audio/AudioSource.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"

namespace
{
    // Named as the source of the warnings logged below, together with the line number.
    const char* const kAudioBindingsFile = "Modules/Audio/Public/ScriptBindings/Audio.bindings";

    // The sample range of a managed array: false (with an error) when the array cannot hold
    // count frames of the clip's channels, so the clip never writes past the array.
    bool AudioClipArrayHolds(SampleClip& clip, ScriptingArrayPtr data, int32_t count, int32_t offset)
    {
        // A clip that reports no channels counts as mono, so the product below never drops to zero
        // for a positive frame count. The sums are 64-bit: 512 stereo frames need 1024 values, and
        // even the largest int32 count cannot wrap. A null array has length 0.
        const int64_t channels = clip.GetChannelCount() > 0 ? clip.GetChannelCount() : 1;
        const int64_t length = data ? int64_t(ScriptingApi::ArrayLength(data)) : 0;
        // The offset is checked for its sign alone, because it is a position in the clip and takes
        // no room in the array. Whether it lies within the clip is left to the clip's own GetData
        // or SetData.
        if (count < 0 || offset < 0 || int64_t(count) * channels > length)
        {
            LUDEX_LOG_ERROR_OBJECT(clip.GetInstanceID(),
                "AudioClip data: %d frame(s) of %d channel(s) at frame %d do not fit an array of %d value(s).", count,
                int(channels), offset, int(length));
            return false;
        }
        return true;
    }

    // Has the clip write its samples straight into the managed array. The array check comes first,
    // since the native call gets a bare pointer and no array length.
    bool AudioClip_GetData(ScriptingObjectPtr self, ScriptingArrayPtr data, int32_t numSamples, int32_t samplesOffset)
    {
        ManagedSelf<AudioClip> clip(self);
        AudioClip& native = clip.GetReference();
        if (!AudioClipArrayHolds(native, data, numSamples, samplesOffset))
            return false;
        // Zero frames pass the check even with a null array, so the call returns here before an
        // element pointer is taken.
        if (numSamples == 0)
            return true;
        float* values = static_cast<float*>(ScriptingArrayElementPtr(data, int32_t(sizeof(float)), 0));
        // The casts to unsigned cannot wrap, as the check above refused negative values.
        return native.GetData(values, uint32_t(numSamples), uint32_t(samplesOffset));
    }

    // Mirrors AudioClip_GetData, but hands the clip a native copy of the samples, so the native
    // write works on memory that the managed heap does not own.
    bool AudioClip_SetData(ScriptingObjectPtr self, ScriptingArrayPtr data, int32_t numSamples, int32_t samplesOffset)
    {
        ManagedSelf<AudioClip> clip(self);
        AudioClip& native = clip.GetReference();
        if (!AudioClipArrayHolds(native, data, numSamples, samplesOffset))
            return false;
        if (numSamples == 0)
            return true;
        // Counts values, not frames, with the same mono fallback as the array check: 512 stereo
        // frames copy 1024 floats, or 4096 bytes. The check has already shown that the array holds
        // that many.
        const size_t count = size_t(numSamples) * size_t(native.GetChannelCount() > 0 ? native.GetChannelCount() : 1);
        dynamic_array<float> copy(kMemAudio);
        // The buffer can start uninitialized because the copy on the next line fills all of it.
        copy.resize_uninitialized(count);
        memcpy(copy.data(), ScriptingArrayElementPtr(data, int32_t(sizeof(float)), 0), count * sizeof(float));
        return native.SetData(copy.data(), uint32_t(numSamples), uint32_t(samplesOffset));
    }

    // Makes the native clip first and then the managed object that stands for it. Null is returned
    // when the native object cannot be created. Name, length and format come later, through
    // CreateUserSound.
    ScriptingObjectPtr AudioClip_Construct_Internal()
    {
        Object* clip = Object::Produce(TypeOf<AudioClip>(), TypeOf<AudioClip>(), 0, kMemBaseObject,
            kCreateObjectDefault);
        return clip ? Scripting::GetManagedWrapper(clip) : nullptr;
    }

    ScriptingStringPtr AudioClip_GetName(ScriptingObjectPtr self)
    {
        ManagedSelf<AudioClip> clip(self);
        return ScriptingApi::NewString(clip.GetReference().GetName());
    }

    // Checks the length here and leaves channels and frequency to the native method, which caps or
    // refuses them. The native result is dropped, so a script learns of a refusal from the log at
    // best.
    void AudioClip_CreateUserSound(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t lengthSamples,
        int32_t channels, int32_t frequency, bool stream)
    {
        ManagedSelf<AudioClip> clip(self);
        // The marshaller owns the text behind the C string passed below, so it has to live until
        // the native call has returned.
        StringArgumentMarshaller nameArgument(name);
        AudioClip& native = clip.GetReference();
        // The length becomes unsigned below, where -1 would turn into 4294967295 samples.
        if (lengthSamples < 0)
        {
            LUDEX_LOG_ERROR_OBJECT(native.GetInstanceID(), "AudioClip length must not be negative (%d).",
                lengthSamples);
            return;
        }
        native.CreateUserSound(nameArgument.GetCStringOrEmpty(), uint32_t(lengthSamples), channels, frequency, stream);
    }

    float AudioClip_get_length(ScriptingObjectPtr self)
    {
        ManagedSelf<AudioClip> clip(self);
        return clip.GetReference().GetLengthSeconds();
    }

    // Counts frames, not values: a two-second clip at 44100 Hz gives 88200 whether it is mono or
    // stereo.
    int32_t AudioClip_get_samples(ScriptingObjectPtr self)
    {
        ManagedSelf<AudioClip> clip(self);
        return int32_t(clip.GetReference().GetSampleCount());
    }

    int32_t AudioClip_get_channels(ScriptingObjectPtr self)
    {
        ManagedSelf<AudioClip> clip(self);
        return clip.GetReference().GetChannelCount();
    }

    float AudioSource_GetPitch(ScriptingObjectPtr source)
    {
        ManagedSelf<AudioSource> self(source);
        return self.GetReference().GetPitch();
    }

    // Drops NaN and infinite pitches with a warning and keeps the pitch the source already had.
    // Finite values, negative ones included, go on to the native setter.
    void AudioSource_SetPitch(ScriptingObjectPtr source, float pitch)
    {
        ManagedSelf<AudioSource> self(source);
        AudioSource& native = self.GetReference();
        uint32_t bits;
        memcpy(&bits, &pitch, sizeof(bits));
        // A float whose exponent bits are all set is infinite or NaN. The mask ignores the sign,
        // so negative infinity (0xFF800000) is caught too, while 1.0 (0x3F800000) passes.
        if ((bits & 0x7F800000u) == 0x7F800000u)
        {
            LogFormattedWithMode(kLogModeScriptingWarning, kAudioBindingsFile, __LINE__, native.GetInstanceID(),
                std::isnan(pitch)
                    ? "Attempt to set pitch to NaN value from script ignored!"
                    : "Attempt to set pitch to infinite value from script ignored!");
            return;
        }
        native.SetPitch(pitch);
    }

    // Takes the delay in samples at a fixed 44100 Hz, whatever the clip's own frequency, and
    // passes it on as negative seconds: 22050 becomes -0.5. The sign is what marks it as a delay
    // for Play, so it must not be lost.
    void AudioSource_PlayHelper(ScriptingObjectPtr source, uint64_t delay)
    {
        ManagedSelf<AudioSource> self(source);
        AudioSource& native = self.GetReference();
        // The warning does not stop the call; the delay is still honoured below.
        if (delay != 0)
            LogFormattedWithMode(kLogModeScriptingWarning, kAudioBindingsFile, __LINE__, native.GetInstanceID(),
                "Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!");
        // A delay counted from the next audio update.
        native.Play(-(double(delay) / 44100.0));
    }

    // Both managed arguments are resolved before the native call, which takes the clip by
    // reference. The volume scale is passed on as given.
    void AudioSource_PlayOneShotHelper(ScriptingObjectPtr source, ScriptingObjectPtr clip, float volumeScale)
    {
        ManagedSelf<AudioSource> self(source);
        ManagedSelf<AudioClip> clipArgument(clip);
        AudioSource& native = self.GetReference();
        AudioClip& nativeClip = clipArgument.GetReference();
        native.PlayOneShot(nativeClip, volumeScale);
    }

    void AudioSource_Stop(ScriptingObjectPtr source, bool stopOneShots)
    {
        ManagedSelf<AudioSource> self(source);
        self.GetReference().Stop(stopOneShots);
    }

    float AudioSource_get_volume(ScriptingObjectPtr source)
    {
        ManagedSelf<AudioSource> self(source);
        return self.GetReference().GetVolume();
    }

    void AudioSource_set_volume(ScriptingObjectPtr source, float value)
    {
        ManagedSelf<AudioSource> self(source);
        self.GetReference().SetVolume(value);
    }

    // A source without a clip gives the script null, and no wrapper is asked for.
    ScriptingObjectPtr AudioSource_get_clip(ScriptingObjectPtr source)
    {
        ManagedSelf<AudioSource> self(source);
        AudioClip* clip = self.GetReference().GetClip();
        return clip ? Scripting::GetManagedWrapper(clip) : nullptr;
    }

    void AudioSource_set_clip(ScriptingObjectPtr source, ScriptingObjectPtr clip)
    {
        ManagedSelf<AudioSource> self(source);
        ManagedSelf<AudioClip> clipArgument(clip);
        AudioSource& native = self.GetReference();
        // The clip travels as a pointer here, where PlayOneShotHelper takes a reference.
        native.SetClip(clipArgument.GetPtr());
    }

    void AudioSource_Pause(ScriptingObjectPtr source)
    {
        ManagedSelf<AudioSource> self(source);
        self.GetReference().Pause();
    }

    bool AudioSource_get_isPlaying(ScriptingObjectPtr source)
    {
        ManagedSelf<AudioSource> self(source);
        return self.GetReference().IsPlaying();
    }

    bool AudioSource_get_loop(ScriptingObjectPtr source)
    {
        ManagedSelf<AudioSource> self(source);
        return self.GetReference().GetLoop();
    }

    void AudioSource_set_loop(ScriptingObjectPtr source, bool value)
    {
        ManagedSelf<AudioSource> self(source);
        self.GetReference().SetLoop(value);
    }

    void AudioSource_set_spatialBlend(ScriptingObjectPtr source, float value)
    {
        ManagedSelf<AudioSource> self(source);
        self.GetReference().SetSpatialBlend(value);
    }

    // Like the other plain setters here, this passes the value through as given; any limit on it
    // is up to the native setter.
    void AudioSource_set_priority(ScriptingObjectPtr source, int32_t value)
    {
        ManagedSelf<AudioSource> self(source);
        self.GetReference().SetPriority(value);
    }

    void AudioSource_set_mute(ScriptingObjectPtr source, bool value)
    {
        ManagedSelf<AudioSource> self(source);
        self.GetReference().SetMute(value);
    }

    void AudioSource_set_minDistance(ScriptingObjectPtr source, float value)
    {
        ManagedSelf<AudioSource> self(source);
        self.GetReference().SetMinDistance(value);
    }

    // Returns the registry's own answer for the id, so a script can tell whether the removal took
    // place.
    bool AudioSampleProvider_InternalRemove(uint32_t providerId)
    {
        return AudioSampleProvider::Remove(providerId);
    }

    // The registry's reference is held only for the call; an unknown id does nothing.
    void AudioSampleProvider_InternalSetScriptingPtr(uint32_t providerId, ScriptingObjectPtr provider)
    {
        // The reference is tested before use because the id comes from script and may name no
        // provider.
        AudioSampleProviderRef found(providerId);
        if (found)
            found.Get()->SetScriptingObject(provider);
    }
}

// Each entry ties a managed type and method name to a function above. A new binding needs both the
// function and an entry here, with parameters that match the managed declaration.
LUDEX_BINDING_REGISTRATION(LudexEngine_AudioClip, GetData, &AudioClip_GetData)
LUDEX_BINDING_REGISTRATION(LudexEngine_AudioClip, SetData, &AudioClip_SetData)
LUDEX_BINDING_REGISTRATION(LudexEngine_AudioClip, Construct_Internal, &AudioClip_Construct_Internal)
LUDEX_BINDING_REGISTRATION(LudexEngine_AudioClip, GetName, &AudioClip_GetName)
LUDEX_BINDING_REGISTRATION(LudexEngine_AudioClip, CreateUserSound, &AudioClip_CreateUserSound)
LUDEX_BINDING_REGISTRATION(LudexEngine_AudioClip, get_length, &AudioClip_get_length)
LUDEX_BINDING_REGISTRATION(LudexEngine_AudioClip, get_samples, &AudioClip_get_samples)
LUDEX_BINDING_REGISTRATION(LudexEngine_AudioClip, get_channels, &AudioClip_get_channels)
LUDEX_BINDING_REGISTRATION(LudexEngine_AudioSource, GetPitch, &AudioSource_GetPitch)
LUDEX_BINDING_REGISTRATION(LudexEngine_AudioSource, SetPitch, &AudioSource_SetPitch)
LUDEX_BINDING_REGISTRATION(LudexEngine_AudioSource, PlayHelper, &AudioSource_PlayHelper)
LUDEX_BINDING_REGISTRATION(LudexEngine_AudioSource, PlayOneShotHelper, &AudioSource_PlayOneShotHelper)
LUDEX_BINDING_REGISTRATION(LudexEngine_AudioSource, Stop, &AudioSource_Stop)
LUDEX_BINDING_REGISTRATION(LudexEngine_AudioSource, get_volume, &AudioSource_get_volume)
LUDEX_BINDING_REGISTRATION(LudexEngine_AudioSource, set_volume, &AudioSource_set_volume)
LUDEX_BINDING_REGISTRATION(LudexEngine_AudioSource, get_clip, &AudioSource_get_clip)
LUDEX_BINDING_REGISTRATION(LudexEngine_AudioSource, set_clip, &AudioSource_set_clip)
LUDEX_BINDING_REGISTRATION(LudexEngine_AudioSource, Pause, &AudioSource_Pause)
LUDEX_BINDING_REGISTRATION(LudexEngine_AudioSource, get_isPlaying, &AudioSource_get_isPlaying)
LUDEX_BINDING_REGISTRATION(LudexEngine_AudioSource, get_loop, &AudioSource_get_loop)
LUDEX_BINDING_REGISTRATION(LudexEngine_AudioSource, set_loop, &AudioSource_set_loop)
LUDEX_BINDING_REGISTRATION(LudexEngine_AudioSource, set_spatialBlend, &AudioSource_set_spatialBlend)
LUDEX_BINDING_REGISTRATION(LudexEngine_AudioSource, set_priority, &AudioSource_set_priority)
LUDEX_BINDING_REGISTRATION(LudexEngine_AudioSource, set_mute, &AudioSource_set_mute)
LUDEX_BINDING_REGISTRATION(LudexEngine_AudioSource, set_minDistance, &AudioSource_set_minDistance)
LUDEX_BINDING_REGISTRATION(LudexEngine_Experimental_Audio_AudioSampleProvider, InternalRemove,
    &AudioSampleProvider_InternalRemove)
LUDEX_BINDING_REGISTRATION(LudexEngine_Experimental_Audio_AudioSampleProvider, InternalSetScriptingPtr,
    &AudioSampleProvider_InternalSetScriptingPtr)
