// The audio module as engine code below it sees it (`IAudio`). Until the module installs its object
// (and again after clean-up) the getter answers a do-nothing object, so callers never check for null.
// The engine keeps no video textures, so the video-texture calls find none to visit.
#pragma once

#include <cstdint>

class Object;
struct LudexGUID;
class AudioCustomFilter;
class AudioDSP;
class AudioSampleProvider;
class AudioSampleProviderChannel;

// A web download as a clip streams it: the bytes received so far, behind a lock the download
// thread takes to append. Counted references; the last Release lets go of the download.
class IWWWStream
{
public:
    virtual bool HasError() const = 0;
    virtual bool IsDownloadComplete() const = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // Under the lock: the bytes received so far and their count.
    virtual const uint8_t* GetData() const = 0;
    virtual uint32_t GetDownloadedBytes() const = 0;
    virtual float GetProgress() const = 0;  // 0..1
    virtual bool IsSizeKnown() const = 0;
    virtual uint32_t GetSize() const = 0;
    virtual bool AreHeadersDone() const = 0;
    virtual void AddRef() = 0;
    virtual void Release() = 0;

protected:
    ~IWWWStream() = default;
};

class IAudio
{
public:
    IAudio() = default;
    IAudio(const IAudio&) = delete;
    IAudio& operator=(const IAudio&) = delete;
    virtual ~IAudio() {}

    // The audio manager's pause, per-frame work and output, when it exists.
    virtual void SetPause(bool /*paused*/) {}
    virtual void SetApplicationPaused(bool /*paused*/) {}
    // Stops every playing and queued source (the player's quit).
    virtual void StopSources() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual uint64_t GetDSPClock() { return 0; }
    virtual int GetOutputSampleRate() { return 0; }
    virtual int GetDSPBufferSize() { return 0; }

    // The player's quit path, the frame's video step and scene loading (just before the previous
    // scene's objects are destroyed) visit every registered video texture.
    virtual void VideoTexturesOnQuit() {}
    virtual void UpdateVideoTextures() {}
    virtual void VideoTexturesOnSceneLoad() {}
    virtual void VideoTexturesHookA() {}
    virtual void VideoTexturesHookB() {}
    // True for a file name whose extension names a type a clip can stream (not MPEG audio).
    virtual bool IsSupportedAudioFile(const char* /*name*/) { return false; }
    // A clip playing a web download once it completes, or while it runs with streamRealtime
    // (audioType 0: from the URL's extension); null when the type is unknown or cannot stream.
    virtual Object* CreateAudioClipFromStream(IWWWStream* /*stream*/, const char* /*url*/, bool /*streamRealtime*/,
        bool /*streamCompressed*/, int32_t /*audioType*/)
    {
        return nullptr;
    }
    // A clip playing a movie's audio as its producer queues it (null while audio is off); destroy
    // it as any object.
    virtual Object* CreateAudioClipFromMovie(void* /*movie*/) { return nullptr; }
    // Appends 16-bit mono samples at 22,050 Hz to a movie clip's queue (any thread, while the clip
    // lives); false for anything else.
    virtual bool QueueMovieAudio(Object* /*clip*/, const int16_t* /*samples*/, uint32_t /*count*/) { return false; }

    // The filter that runs a script behaviour's OnAudioFilterRead; null when none can be made.
    virtual AudioDSP* GetOrCreateCustomFilterDSP(AudioCustomFilter* /*filter*/) { return nullptr; }
    virtual AudioCustomFilter* CreateCustomFilter(Object* /*behaviour*/) { return nullptr; }
    // A null filter is accepted.
    virtual void DestroyCustomFilter(AudioCustomFilter* /*filter*/) {}
    // Null if the filter has no DSP yet.
    virtual AudioDSP* GetCustomFilterDSP(AudioCustomFilter* /*filter*/) { return nullptr; }
    virtual void SetDSPBypass(AudioDSP* /*dsp*/, bool /*bypass*/) {}

    // Applies the manager's settings (restarting the system when they changed).
    virtual void ApplyAudioSettings(int32_t /*awakeMode*/) {}
    virtual bool SetActiveOutputDriver(const LudexGUID* /*guid*/) { return false; }
    virtual void SetRequestedOutputDriver(const LudexGUID* /*guid*/) {}
    // Stores the id as the microphone input device (null clears it).
    virtual void SetActiveInputDevice(const LudexGUID* /*guid*/) {}
    // Points *provider at the sample provider with this id with a counted reference (release it with
    // its Release), releasing the one it held; false, leaving it as it was, when none has it.
    virtual bool AcquireSampleProvider(uint32_t /*providerId*/, AudioSampleProvider** provider)
    {
        if (provider)
            *provider = nullptr;
        return false;
    }
    virtual bool SampleProviderExists(uint32_t /*providerId*/) { return false; }
    virtual void SetSampleProviderConsumerAttached(AudioSampleProvider* /*provider*/, bool /*attached*/) {}
    // Frames the provider put into `out` (length in floats); see AudioSampleProvider.
    virtual uint32_t ConsumeSampleFrames(AudioSampleProvider* /*provider*/, float* /*out*/, uint32_t /*length*/)
    {
        return 0;
    }
    // Sample providers for producers outside the module (a video's audio tracks).
    // A new provider's id (0 when none can be made); the registry holds its only reference.
    virtual uint32_t CreateSampleProvider(uint16_t /*channels*/, uint32_t /*sampleRate*/) { return 0; }
    virtual void ReleaseSampleProvider(AudioSampleProvider* /*provider*/) {}
    // Takes the provider out of the registry (references held elsewhere stay valid).
    virtual void RemoveSampleProvider(uint32_t /*providerId*/) {}
    virtual uint32_t GetSampleProviderId(const AudioSampleProvider* /*provider*/) { return 0; }
    virtual uint16_t GetSampleProviderChannelCount(const AudioSampleProvider* /*provider*/) { return 0; }
    virtual uint32_t GetSampleProviderSampleRate(const AudioSampleProvider* /*provider*/) { return 0; }
    virtual uint32_t QueueSampleFrames(AudioSampleProvider* /*provider*/, const float* /*frames*/, uint32_t /*count*/)
    {
        return 0;
    }
    virtual void ResetSampleProviderAvailableFrames(AudioSampleProvider* /*provider*/) {}
    // The delivery flag: while it is off, readers of the provider get nothing.
    virtual void SetSampleProviderReadingEnabled(AudioSampleProvider* /*provider*/, bool /*enabled*/) {}
    // A playback channel fed from the provider, or null.
    virtual AudioSampleProviderChannel* CreateSampleProviderChannel(uint32_t /*providerId*/) { return nullptr; }
    virtual void DestroySampleProviderChannel(AudioSampleProviderChannel* /*channel*/) {}
    // True for an object that is an audio source.
    virtual bool IsAudioSource(Object* /*object*/) { return false; }
    // Plays the channel through the audio source; false when the object is not one.
    virtual bool AttachSampleProviderChannel(Object* /*audioSource*/, AudioSampleProviderChannel* /*channel*/)
    {
        return false;
    }
    virtual bool IsManagerAvailable() { return false; }
    // Audio-kernel memory of the DSP graph: whether the graph is there to free it, and the free itself,
    // false for a block the running kernel did not allocate (or outside a kernel).
    virtual bool IsDSPGraphLoaded() { return false; }
    virtual bool FreeDSPKernelMemory(void* /*block*/) { return false; }
    virtual int GetNumOutputDrivers() { return 0; }
    // True while there is no audio manager or it is disabled.
    virtual bool IsAudioDisabled() { return true; }
};

IAudio& GetAudioModule();
// Installs the module's object; null puts the do-nothing one back.
void SetAudioModule(IAudio* module);

// Where the player's run sends the audio manager's output. The shell installs its answer before the
// modules start; the do-nothing one answers no file. The output is mixed on the game's clock.
class IAudioOutputRequest
{
public:
    IAudioOutputRequest() = default;
    IAudioOutputRequest(const IAudioOutputRequest&) = delete;
    IAudioOutputRequest& operator=(const IAudioOutputRequest&) = delete;
    virtual ~IAudioOutputRequest() {}

    // The WAV file the output goes to; null for none.
    virtual const char* GetWavPath() { return nullptr; }
};

IAudioOutputRequest& GetAudioOutputRequest();
// Installs the shell's request; null puts the do-nothing one back.
void SetAudioOutputRequest(IAudioOutputRequest* request);
