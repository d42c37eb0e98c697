/*
 * Moves interleaved audio from a producer to a consumer and fades it at the edges of the data.
 * QueueSampleFrames copies into the ring and then tells the script object; ConsumeSampleFrames
 * copies out and does the fading, steered by m_FadedOut and m_FadeInPending. A flush is handed
 * over as a count, m_FramesToSkip, which the consumer works off, so the producer leaves the read
 * position alone. Ring positions count floats and advance by whole frames. The registry lock
 * guards the id map and is not taken while queuing or consuming.
 */
#include "Modules/Audio/AudioSampleProvider.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "artifacts/iOS/codegenerator/AudioScriptingClasses.h"

namespace
{
    struct SampleProviderRegistry
    {
        // Create and Remove take it for writing; lookups share it for reading.
        ReadWriteSpinLock lock;
        std::map<AudioSampleProvider::ProviderId, AudioSampleProvider*> providers;
        AudioSampleProvider::ProviderId nextId = 1;
    };

    RuntimeStatic<SampleProviderRegistry> s_SampleProviderRegistry(kMemAudio, 16);
    std::atomic<int32_t> s_LiveSampleProviders{0};

    // Raised-cosine gains at 65 points over a fade, read with linear interpolation.
    struct FadeRamp
    {
        // One entry more than the fade has steps, so that interpolation has a right-hand neighbour
        // for the last step.
        float gains[AudioSampleProvider::kFadeFrames + 1];
        FadeRamp()
        {
            const double pi = 3.14159265358979323846;
            for (uint32_t i = 0; i < AudioSampleProvider::kFadeFrames; ++i)
                gains[i] = float(0.5 - 0.5 * std::cos(pi * double(i) / AudioSampleProvider::kFadeFrames));
            gains[AudioSampleProvider::kFadeFrames] = 1.0f;
        }
        // position in 0..1
        float At(float position) const
        {
            const float scaled = std::clamp(position, 0.0f, 1.0f) * float(AudioSampleProvider::kFadeFrames);
            // The cap keeps index + 1 inside the table: position 1 scales to 64, index becomes 63
            // and t becomes 1, which yields the last gain.
            const uint32_t index = std::min(uint32_t(scaled), AudioSampleProvider::kFadeFrames - 1);
            const float t = scaled - float(index);
            return gains[index] + (gains[index + 1] - gains[index]) * t;
        }
    };

    const FadeRamp& GetFadeRamp()
    {
        // Built by the first call that needs it; the language makes this initialisation happen
        // once even if threads race to it.
        static const FadeRamp ramp;
        return ramp;
    }

    // Fade in from silence (the first frame is silent) or out to silence (the last frame is).
    void ApplyFade(float* frames, uint32_t frameCount, uint16_t channels, bool fadeIn)
    {
        const FadeRamp& ramp = GetFadeRamp();
        for (uint32_t f = 0; f < frameCount; ++f)
        {
            // Fading out walks the same ramp backwards. A fade shorter than 64 frames still starts
            // at zero but takes larger steps: with 16 frames, step 1 reads table entry 4.
            const uint32_t step = fadeIn ? f : frameCount - 1 - f;
            const float gain = ramp.At(float(step) / float(frameCount));
            for (uint16_t c = 0; c < channels; ++c)
                frames[size_t(f) * channels + c] *= gain;
        }
    }
}

// The initial count of 1 is the reference the registry holds. Starting as faded out makes the
// first data consumed fade in.
AudioSampleProvider::AudioSampleProvider(ProviderId id, uint16_t channelCount, uint32_t sampleRate)
    : m_Id(id)
    , m_ChannelCount(channelCount)
    , m_SampleRate(sampleRate)
    , m_RefCount(1)
    , m_FramesToSkip(0)
    , m_SilencePadding(false)
    , m_FadedOut(true)
    , m_FadeInPending(false)
    , m_ConsumerAttached(true)
    , m_ReadingEnabled(true)
    , m_Ring(size_t(channelCount) * sampleRate, kMemAudio)
    , m_ReadPosition(0)
    , m_WritePosition(0)
{
    s_LiveSampleProviders.fetch_add(1, std::memory_order_relaxed);
}

// Runs on whichever thread drops the last reference, which need not be the one that called Remove.
AudioSampleProvider::~AudioSampleProvider()
{
    m_ScriptingObject.Release();
    s_LiveSampleProviders.fetch_sub(1, std::memory_order_relaxed);
}

AudioSampleProvider::ProviderId AudioSampleProvider::Create(uint16_t channelCount, uint32_t sampleRate)
{
    SampleProviderRegistry& registry = *s_SampleProviderRegistry;
    // Held from choosing the id until the insertion, so two callers cannot settle on the same id.
    ReadWriteSpinLock::AutoWriteLock guard(registry.lock);
    ProviderId id = registry.nextId;
    // Ids wrap past 2^32 - 1; skip the invalid id and any still in use.
    while (id == kInvalidId || registry.providers.count(id) != 0)
        ++id;
    // Unsigned arithmetic wraps here: after id 4294967295 the next candidate is 0, which the loop
    // above passes over in favour of 1 if that is free.
    registry.nextId = id + 1;
    registry.providers.emplace(id, LUDEX_NEW(AudioSampleProvider, kMemAudio)(id, channelCount, sampleRate));
    return id;
}

AudioSampleProvider* AudioSampleProvider::Acquire(ProviderId id)
{
    SampleProviderRegistry& registry = *s_SampleProviderRegistry;
    ReadWriteSpinLock::AutoReadLock guard(registry.lock);
    auto found = registry.providers.find(id);
    if (found == registry.providers.end())
        return nullptr;
    // The reference must be taken while the lock is held. Remove needs the write lock to erase the
    // entry, so the registry's own reference still keeps the provider alive at this point.
    found->second->Retain();
    return found->second;
}

bool AudioSampleProvider::Exists(ProviderId id)
{
    SampleProviderRegistry& registry = *s_SampleProviderRegistry;
    ReadWriteSpinLock::AutoReadLock guard(registry.lock);
    return registry.providers.count(id) != 0;
}

bool AudioSampleProvider::Remove(ProviderId id)
{
    AudioSampleProvider* provider = nullptr;
    {
        SampleProviderRegistry& registry = *s_SampleProviderRegistry;
        ReadWriteSpinLock::AutoWriteLock guard(registry.lock);
        auto found = registry.providers.find(id);
        if (found == registry.providers.end())
            return false;
        provider = found->second;
        registry.providers.erase(found);
    }
    // Done after the lock is dropped, so a destructor started here does not run under the spin
    // lock. If others hold references, the provider lives on but can no longer be found by id.
    provider->Release();
    return true;
}

size_t AudioSampleProvider::RegisteredCount()
{
    SampleProviderRegistry& registry = *s_SampleProviderRegistry;
    ReadWriteSpinLock::AutoReadLock guard(registry.lock);
    return registry.providers.size();
}

void AudioSampleProvider::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes writes by earlier holders visible before the deletion.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        LUDEX_DELETE(this, kMemAudio);
}

void AudioSampleProvider::SetScriptingObject(ScriptingObjectPtr object)
{
    // Both stay null for a null object or when the assembly is not loaded; NotifyScriptObject then
    // returns early.
    ScriptingMethodPtr available = nullptr, overflow = nullptr;
    if (object && GetScriptingManager().IsAssemblyLoaded("LudexEngine.AudioModule.dll"))
    {
        const AudioScriptingClasses& classes = GetAudioScriptingClasses();
        available = classes.audioSampleProvider_InvokeSampleFramesAvailable;
        overflow = classes.audioSampleProvider_InvokeSampleFramesOverflow;
    }
    // Handle and methods change under one lock, after the lookups are done. The old handle is
    // released before a new one is taken.
    std::lock_guard<std::mutex> guard(m_ScriptingObjectLock);
    m_ScriptingObject.Release();
    m_FramesAvailableMethod = available;
    m_FramesOverflowMethod = overflow;
    if (object)
        m_ScriptingObject.AcquireWeak(object);
}

// The lock is held just to copy the method and to resolve the object, not during the call. The
// mutex is not recursive, so a callback that calls SetScriptingObject on this provider would
// otherwise deadlock.
void AudioSampleProvider::NotifyScriptObject(bool overflow, uint32_t frames)
{
    ScriptingMethodPtr method;
    {
        std::lock_guard<std::mutex> guard(m_ScriptingObjectLock);
        method = overflow ? m_FramesOverflowMethod : m_FramesAvailableMethod;
    }
    // Leaves before any scripting thread scope is set up, which keeps providers without a callback
    // cheap for the producer.
    if (method == nullptr)
        return;
    ScriptingThreadScope thread(GetScriptingDomain());
    ScriptingObjectPtr object;
    {
        std::lock_guard<std::mutex> guard(m_ScriptingObjectLock);
        // The handle is weak, so this gives null once the script object has been collected.
        object = m_ScriptingObject.Resolve();
    }
    if (object == nullptr)
        return;
    ScriptingInvocation invocation(object, method);
    invocation.AddInt(int32_t(frames));
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

int32_t AudioSampleProvider::LiveCount()
{
    return s_LiveSampleProviders.load(std::memory_order_relaxed);
}

uint32_t AudioSampleProvider::GetQueuedFrameCount() const
{
    if (m_ChannelCount == 0)
        return 0;
    // The read position is loaded first. The write position only grows and is never behind it, so
    // the difference cannot go negative. In stereo, read 4800 and write 6720 give 1920 floats, or
    // 960 frames.
    const uint64_t read = m_ReadPosition.load(std::memory_order_acquire);
    const uint64_t write = m_WritePosition.load(std::memory_order_acquire);
    return uint32_t((write - read) / m_ChannelCount);
}

uint32_t AudioSampleProvider::GetAvailableFrameCount() const
{
    const uint32_t queued = GetQueuedFrameCount();
    const uint32_t reserved = m_ReservedFrames.load(std::memory_order_relaxed);
    // Consuming can bring the queue below the stored count, and the test keeps the subtraction
    // from wrapping: with 480 reserved, 720 queued gives 240 and 400 queued gives 0.
    return queued > reserved ? queued - reserved : 0;
}

uint32_t AudioSampleProvider::GetFreeFrameCount() const
{
    if (m_ChannelCount == 0)
        return 0;
    return uint32_t(m_Ring.size() / m_ChannelCount) - GetQueuedFrameCount();
}

// Producer: copies at most two blocks, then publishes them.
size_t AudioSampleProvider::RingWrite(const float* data, size_t floats)
{
    const size_t size = m_Ring.size();
    // Relaxed is enough, as the producer alone changes this position. The acquire on the other one
    // pairs with the release in RingRead, so space is reused only after its floats were copied
    // out.
    const uint64_t write = m_WritePosition.load(std::memory_order_relaxed);
    const uint64_t read = m_ReadPosition.load(std::memory_order_acquire);
    const size_t total = std::min(floats, size_t(size - (write - read)));
    // A zero-length ring also leaves here, before the modulo below would divide by zero.
    if (total == 0)
        return 0;
    const size_t offset = size_t(write % size);
    // The first block ends at the ring's end and the second starts at its front. With size 96000,
    // read 5000, write 95000 and 10000 floats offered, 6000 fit: 1000 at offset 95000 and 5000 at
    // offset 0.
    const size_t first = std::min(total, size - offset);
    std::memcpy(m_Ring.data() + offset, data, first * sizeof(float));
    std::memcpy(m_Ring.data(), data + first, (total - first) * sizeof(float));
    // Must follow the copies: the release order lets a consumer that sees the new position also
    // see the data.
    m_WritePosition.fetch_add(total, std::memory_order_release);
    return total;
}

// Consumer: copies out at most two blocks (none with a null `out`), then frees them.
size_t AudioSampleProvider::RingRead(float* out, size_t floats)
{
    const size_t size = m_Ring.size();
    const uint64_t read = m_ReadPosition.load(std::memory_order_relaxed);
    const uint64_t write = m_WritePosition.load(std::memory_order_acquire);
    const size_t total = std::min(floats, size_t(write - read));
    if (total == 0)
        return 0;
    // With a null target the position still advances, which is how RingSkip discards frames
    // without copying.
    if (out)
    {
        const size_t offset = size_t(read % size);
        const size_t first = std::min(total, size - offset);
        std::memcpy(out, m_Ring.data() + offset, first * sizeof(float));
        std::memcpy(out + first, m_Ring.data(), (total - first) * sizeof(float));
    }
    m_ReadPosition.fetch_add(total, std::memory_order_release);
    return total;
}

uint32_t AudioSampleProvider::RingSkip(uint32_t frames)
{
    // Divides by the channel count, so callers must have ruled out zero, as ConsumeSampleFrames
    // does.
    return uint32_t(RingRead(nullptr, size_t(frames) * m_ChannelCount) / m_ChannelCount);
}

uint32_t AudioSampleProvider::QueueSampleFrames(const float* frames, uint32_t frameCount)
{
    const size_t offered = size_t(frameCount) * m_ChannelCount;
    // Frames refused here raise neither the overflow callback nor the warning.
    if (!frames || !GetConsumerAttached() || offered == 0)
        return 0;
    const size_t written = RingWrite(frames, offered);
    if (written < offered)
    {
        const uint32_t dropped = uint32_t((offered - written) / m_ChannelCount);
        NotifyScriptObject(true, dropped);
        LUDEX_LOG_WARNING("AudioSampleProvider buffer overflow. %u sample frames discarded.", unsigned(dropped));
    }
    // Reports the total now available, not just what this call added. The callback runs before
    // this method returns, so its duration is added to the producer's.
    if (written > 0)
        NotifyScriptObject(false, GetAvailableFrameCount());
    return uint32_t(written / m_ChannelCount);
}

// Stores the count instead of adding to it, so repeated flushes do not pile up. The queue is
// measured again on each attempt, because the consumer may have changed the count meanwhile. The
// ring space is freed only when the consumer next runs.
void AudioSampleProvider::Flush()
{
    int32_t expected = m_FramesToSkip.load(std::memory_order_relaxed);
    while (!m_FramesToSkip.compare_exchange_weak(expected, int32_t(GetQueuedFrameCount()), std::memory_order_acq_rel))
    {
    }
}

void AudioSampleProvider::SetSilencePadding(bool enabled)
{
    // Exchange returns the old value, so setting the same value again does not disturb running
    // audio. A real change makes the next data fade in afresh.
    if (m_SilencePadding.exchange(enabled, std::memory_order_relaxed) != enabled)
        m_FadedOut.store(true, std::memory_order_relaxed);
}

// Lowers the count by what the consumer dropped; a Flush in between may have lowered it already, so
// it never goes below zero.
void AudioSampleProvider::TakeFromFramesToSkip(int32_t frames)
{
    int32_t expected = m_FramesToSkip.load(std::memory_order_relaxed);
    while (!m_FramesToSkip.compare_exchange_weak(expected, std::max(expected - frames, 0), std::memory_order_acq_rel))
    {
    }
}

// Plays up to a fade's length of the frames to drop, fading them out, and drops the rest.
void AudioSampleProvider::ConsumeFramesToSkip(int32_t skip, float* view, uint32_t& viewFrames, uint32_t& start)
{
    const uint16_t channels = m_ChannelCount;
    uint32_t played = 0;
    // If the output is already silent, or has only given the silence before a fade-in, there is
    // nothing to fade out and all the frames are dropped unheard.
    if (!m_FadedOut.load(std::memory_order_relaxed) && !m_FadeInPending.load(std::memory_order_relaxed))
    {
        // With 1000 frames to skip and a view of 512, 64 are played fading out, 936 are dropped,
        // and the remaining 448 frames of the view are left for data queued after the flush.
        const uint32_t fade = std::min({kFadeFrames, uint32_t(skip), viewFrames});
        played = uint32_t(RingRead(view, size_t(fade) * channels) / channels);
        ApplyFade(view, played, channels, false);
        m_FadedOut.store(true, std::memory_order_relaxed);
        start += played;
        viewFrames -= played;
    }
    const uint32_t skipped = RingSkip(uint32_t(skip) - played);
    // Subtracts what really left the ring, which can be less than was asked for.
    TakeFromFramesToSkip(int32_t(played + skipped));
}

uint32_t AudioSampleProvider::ConsumeSampleFrames(float* out, uint32_t lengthInFloats)
{
    const uint16_t channels = m_ChannelCount;
    if (channels == 0 || !out || lengthInFloats < channels)
        return 0;
    // Rounds down to whole frames; leftover floats at the end of the buffer are not written.
    const uint32_t bufferFrames = lengthInFloats / channels;
    const bool padding = GetSilencePadding();
    // No fade is needed here, because the call that emptied the ring already faded its last frames
    // out.
    if (GetQueuedFrameCount() == 0)
    {
        if (!padding)
            return 0;
        std::fill(out, out + size_t(bufferFrames) * channels, 0.0f);
        return bufferFrames;
    }

    // The view is [start, start + viewFrames) in frames of `out`.
    uint32_t start = 0;
    uint32_t viewFrames = bufferFrames;
    const bool reading = GetReadingEnabled();
    const int32_t skip = m_FramesToSkip.load(std::memory_order_acquire);
    // Frames to skip are worked off even while reading is disabled.
    if (skip > 0)
        ConsumeFramesToSkip(skip, out, viewFrames, start);
    else if (reading && m_FadedOut.load(std::memory_order_relaxed))
    {
        const uint32_t silence = std::min(kFadeFrames, viewFrames);
        std::fill(out, out + size_t(silence) * channels, 0.0f);
        start += silence;
        viewFrames -= silence;
        // Blocks of at most the fade's length: the silence is given once, the next block fades in.
        if (viewFrames == 0)
        {
            // Without this change of flags, a consumer asking for 64 frames or fewer would get
            // silence on each call and never reach the data.
            m_FadedOut.store(false, std::memory_order_relaxed);
            m_FadeInPending.store(true, std::memory_order_relaxed);
        }
    }

    float* view = out + size_t(start) * channels;
    uint32_t read = 0;
    // Stays true when reading is disabled, so the code below marks the output as faded out and a
    // later resume fades in.
    bool empty = true;
    if (reading)
    {
        read = uint32_t(RingRead(view, size_t(viewFrames) * channels) / channels);
        empty = GetQueuedFrameCount() == 0;
    }
    if (read > 0 && (m_FadedOut.load(std::memory_order_relaxed) || m_FadeInPending.load(std::memory_order_relaxed)))
    {
        ApplyFade(view, std::min(kFadeFrames, read), channels, true);
        m_FadedOut.store(false, std::memory_order_relaxed);
        m_FadeInPending.store(false, std::memory_order_relaxed);
    }
    const bool shortRead = read < viewFrames;
    // Running empty counts even if the view was filled: the next call may find no data, and by
    // then these frames are gone and can no longer be faded.
    if (shortRead || empty)
    {
        // If 300 frames were read, frames 236 to 299 fade out. In a short read this range may
        // overlap the fade-in, and both gains then apply.
        const uint32_t fade = std::min(kFadeFrames, read);
        ApplyFade(view + size_t(read - fade) * channels, fade, channels, false);
        m_FadedOut.store(true, std::memory_order_relaxed);
    }
    // For a 512-frame block with 64 frames of leading silence and 300 read, this answers 364; with
    // padding the other 148 are zeroed and the answer is 512.
    if (shortRead && !padding)
        return start + read;
    if (shortRead)
        std::fill(view + size_t(read) * channels, view + size_t(viewFrames) * channels, 0.0f);
    return start + viewFrames;
}
