// Sample providers: carry interleaved float sample frames from a producer (a video's decoder, a script)
// to a consumer on the mixer thread through a lock-free single-producer, single-consumer ring of one
// second. The consumer's output fades in and out over at most 64 frames where the data starts and
// stops. Every live provider is in a process-wide registry by its id; references are counted
// atomically and the registry holds one until the provider is removed.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Utilities/dynamic_array.h"

class alignas(64) AudioSampleProvider
{
public:
    typedef uint32_t ProviderId;
    static constexpr ProviderId kInvalidId = 0;
    // Frames over which the output fades in or out.
    static constexpr uint32_t kFadeFrames = 64;

    // A new provider in the registry with a ring of one second (channel count x sample rate floats);
    // the caller gets no reference of its own.
    static ProviderId Create(uint16_t channelCount, uint32_t sampleRate);
    // A counted reference to the provider with this id, or null when none has it.
    static AudioSampleProvider* Acquire(ProviderId id);
    static bool Exists(ProviderId id);
    // Takes the provider out of the registry and drops the registry's reference; false when no
    // provider has this id.
    static bool Remove(ProviderId id);
    static size_t RegisteredCount();

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Destroys the provider with the last reference.
    void Release();

    ProviderId GetId() const { return m_Id; }
    uint16_t GetChannelCount() const { return m_ChannelCount; }
    uint32_t GetSampleRate() const { return m_SampleRate; }
    // The managed counterpart, held weakly: a provider never keeps its script object alive. Its
    // frames-available and overflow callbacks are taken from the audio module's record here (main
    // thread), so that a producer on any thread can call them.
    void SetScriptingObject(ScriptingObjectPtr object);
    ScriptingObjectPtr GetScriptingObject() const { return m_ScriptingObject.Resolve(); }

    // Producer side: queues up to frameCount interleaved frames and answers how many fitted; the rest
    // are dropped with a warning. Nothing is queued while no consumer is attached. A script object
    // hears of the dropped frames (before the warning) and then of the frames available.
    uint32_t QueueSampleFrames(const float* frames, uint32_t frameCount);
    // Producer side: the consumer drops what is queued now (fading out the first of it).
    void Flush();
    // Consumer side: fills `out` (lengthInFloats floats) and answers the frames it holds from its
    // start: what was read, the silence in front of a fade-in and, with silence padding, the rest.
    uint32_t ConsumeSampleFrames(float* out, uint32_t lengthInFloats);

    uint32_t GetQueuedFrameCount() const;
    // Frames queued since the last ResetAvailableFrames (which announces none until more come).
    uint32_t GetAvailableFrameCount() const;
    void ResetAvailableFrames() { m_ReservedFrames.store(GetQueuedFrameCount(), std::memory_order_relaxed); }
    uint32_t GetFreeFrameCount() const;

    // With padding a consumer never gets a short count: what is missing is silence.
    void SetSilencePadding(bool enabled);
    bool GetSilencePadding() const { return m_SilencePadding.load(std::memory_order_relaxed); }
    void SetConsumerAttached(bool attached) { m_ConsumerAttached.store(attached, std::memory_order_relaxed); }
    bool GetConsumerAttached() const { return m_ConsumerAttached.load(std::memory_order_relaxed); }
    void SetReadingEnabled(bool enabled) { m_ReadingEnabled.store(enabled, std::memory_order_relaxed); }
    bool GetReadingEnabled() const { return m_ReadingEnabled.load(std::memory_order_relaxed); }

    // Number of providers not yet destroyed, registered or not.
    static int32_t LiveCount();

    // Made by Create, destroyed by the last Release.
    AudioSampleProvider(ProviderId id, uint16_t channelCount, uint32_t sampleRate);
    ~AudioSampleProvider();
    AudioSampleProvider(const AudioSampleProvider&) = delete;
    AudioSampleProvider& operator=(const AudioSampleProvider&) = delete;

private:
    size_t RingWrite(const float* data, size_t floats);
    size_t RingRead(float* out, size_t floats);
    uint32_t RingSkip(uint32_t frames);
    void ConsumeFramesToSkip(int32_t skip, float* view, uint32_t& viewFrames, uint32_t& start);
    void TakeFromFramesToSkip(int32_t frames);

    ProviderId m_Id;
    uint16_t m_ChannelCount;
    uint32_t m_SampleRate;
    std::atomic<int32_t> m_RefCount;
    std::atomic<int32_t> m_FramesToSkip;
    std::atomic<bool> m_SilencePadding;
    std::atomic<bool> m_FadedOut;       // consumer state; a padding change sets it
    std::atomic<bool> m_FadeInPending;  // consumer state: a block was all the silence before a fade-in
    std::atomic<bool> m_ConsumerAttached;
    std::atomic<bool> m_ReadingEnabled;
    std::atomic<uint32_t> m_ReservedFrames{0};
    std::mutex m_ScriptingObjectLock;  // serialises writers of the handle and the callbacks
    ScriptingGCHandle m_ScriptingObject;
    ScriptingMethodPtr m_FramesAvailableMethod = nullptr;
    ScriptingMethodPtr m_FramesOverflowMethod = nullptr;

    // Calls the script object's callback with the frame count, on the calling thread.
    void NotifyScriptObject(bool overflow, uint32_t frames);
    dynamic_array<float> m_Ring;
    // Floats consumed and produced since creation; each on its own cache line.
    alignas(64) std::atomic<uint64_t> m_ReadPosition;
    alignas(64) std::atomic<uint64_t> m_WritePosition;
};

// RAII reference from Acquire.
class AudioSampleProviderRef
{
public:
    explicit AudioSampleProviderRef(AudioSampleProvider::ProviderId id) : m_Provider(AudioSampleProvider::Acquire(id))
    {
    }
    ~AudioSampleProviderRef()
    {
        if (m_Provider)
            m_Provider->Release();
    }
    AudioSampleProviderRef(const AudioSampleProviderRef&) = delete;
    AudioSampleProviderRef& operator=(const AudioSampleProviderRef&) = delete;

    AudioSampleProvider* Get() const { return m_Provider; }
    AudioSampleProvider* operator->() const { return m_Provider; }
    explicit operator bool() const { return m_Provider != nullptr; }

private:
    AudioSampleProvider* m_Provider;
};
