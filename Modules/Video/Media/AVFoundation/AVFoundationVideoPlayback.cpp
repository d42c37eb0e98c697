/*
 * Joins a media loader to its owning playback object and keeps a shared pool of read buffers.
 * Update runs the work that the loader and its audio taps queued, then passes on the movie audio;
 * the two frame methods ask the loader for a pixel buffer, copy it out and release it. Read
 * buffers go back to the pool of their size class, each under its own lock, and an atomic total
 * over all classes decides whether the trim timer runs. The timer itself is guarded by a separate
 * lock.
 */
#include "Modules/Video/Media/AVFoundation/AVFoundationVideoPlayback.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <vector>

#include "Modules/Video/Media/AVFoundation/AVFoundationMediaLoader.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Threads/SimpleLock.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    struct PooledBuffer
    {
        void* buffer;
        // Trim ticks the buffer has sat through since its return. Returns go to the back with age
        // 0 and all entries age together, so the oldest is at the front.
        int32_t age;
    };
    struct ReadBufferPool
    {
        std::deque<PooledBuffer> entries;
        ReadWriteSpinLock lock;
    };
    struct ReadBufferPools
    {
        ReadBufferPool pools[AVFoundationVideoPlayback::kReadBufferClasses];
        explicit ReadBufferPools(MemLabelId) {}
        // Buffers still pooled at shutdown are freed with the pools.
        ~ReadBufferPools()
        {
            for (ReadBufferPool& p : pools)
                for (const PooledBuffer& e : p.entries)
                    LUDEX_FREE(kMemVideo, e.buffer);
        }
    };
    RuntimeStatic<ReadBufferPools, true> s_ReadBufferPools(kMemVideo, 16);
    std::atomic<int32_t> s_PooledTotal{0};
    std::atomic<SimpleLock*> s_TimerLockAtomic{nullptr};
    dispatch_source_t s_TrimTimer;

    // Creates the lock on first use without needing another lock. If two threads race, the failed
    // exchange loads the winner's pointer into `lock`, and the loser deletes its own.
    SimpleLock& TimerLock()
    {
        SimpleLock* lock = s_TimerLockAtomic.load(std::memory_order_acquire);
        if (lock)
            return *lock;
        SimpleLock* made = new SimpleLock();
        if (!s_TimerLockAtomic.compare_exchange_strong(lock, made, std::memory_order_acq_rel))
        {
            delete made;
            return *lock;
        }
        return *made;
    }
}

// Picks the smallest class that holds the size: 131072 gives 0 and 131073 gives 1. The last class
// holds 131072 << 7 = 16777216 bytes, and larger sizes land there too, so callers must stay within
// that.
int32_t AVFoundationVideoPlayback::GetReadBufferClass(int32_t size)
{
    int32_t k = 0;
    while (k < kReadBufferClasses - 1 && (int64_t(kSmallestReadBuffer) << k) < int64_t(size))
        ++k;
    return k;
}

void* AVFoundationVideoPlayback::AcquireReadBuffer(int32_t size)
{
    const int32_t k = GetReadBufferClass(size);
    ReadBufferPool& pool = s_ReadBufferPools->pools[k];
    pool.lock.WriteLock();
    if (!pool.entries.empty())
    {
        void* buffer = pool.entries.back().buffer;
        pool.entries.pop_back();
        // Taking the last buffer does not stop the timer; the next trim tick finds the total at 0
        // and does.
        s_PooledTotal.fetch_sub(1);
        pool.lock.WriteUnlock();
        return buffer;
    }
    pool.lock.WriteUnlock();
    return LUDEX_MALLOC_ALIGNED(kMemVideo, size_t(kSmallestReadBuffer) << k, 16);
}

// Hands the buffer over to the pool. The size must fall in the same class as the one it was
// acquired with, though it need not be equal: 1000 and 500 both mean class 0.
void AVFoundationVideoPlayback::ReleaseReadBuffer(void* buffer, int32_t size)
{
    if (!buffer)
        return;
    ReadBufferPool& pool = s_ReadBufferPools->pools[GetReadBufferClass(size)];
    pool.lock.WriteLock();
    pool.entries.push_back(PooledBuffer{buffer, 0});
    pool.lock.WriteUnlock();
    // Only the step from 0 to 1 needs a timer started; later returns find it running.
    if (s_PooledTotal.fetch_add(1) + 1 == 1)
        UpdateDispatchTimer();
}

void AVFoundationVideoPlayback::UpdateDispatchTimer()
{
    SimpleLock::AutoLock lock(TimerLock());
    // The total is read again under the lock, since other threads may have changed it after the
    // caller looked. It can dip below zero briefly, because a returned buffer can be taken again
    // before its return is counted.
    if (s_PooledTotal.load() <= 0)
    {
        if (s_TrimTimer)
        {
            dispatch_source_cancel(s_TrimTimer);
            s_TrimTimer.reset();
        }
    }
    else if (!s_TrimTimer)
    {
        s_TrimTimer = dispatch_timer_create(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_LOW, 0), 1000000000ull,
            1000000000ull, &AVFoundationVideoPlayback::TrimReadBuffers);
        // Dispatch sources start out suspended, so there are no ticks before this.
        dispatch_resume(s_TrimTimer);
    }
}

void AVFoundationVideoPlayback::TrimReadBuffers()
{
    // Buffers are freed after the pool lock is let go; a pool may give up any number in one tick.
    std::vector<void*> freed;
    for (int32_t k = 0; k < kReadBufferClasses; ++k)
    {
        ReadBufferPool& pool = s_ReadBufferPools->pools[k];
        pool.lock.WriteLock();
        if (pool.entries.empty())
        {
            pool.lock.WriteUnlock();
            continue;
        }
        const int32_t n = int32_t(pool.entries.size());
        freed.clear();
        for (int32_t j = 0; j < n; ++j)
        {
            // The fuller the pool, the sooner its front entries go. A lone buffer stays until its
            // age passes 9; with 12 entries the front limit is max(-2, 1) = 1. Ages fall and
            // limits rise towards the back, so the first entry kept ends the search.
            if (pool.entries[size_t(j)].age <= std::max(10 - n + j, 1))
                break;
            freed.push_back(pool.entries[size_t(j)].buffer);
            s_PooledTotal.fetch_sub(1);
        }
        pool.entries.erase(pool.entries.begin(), pool.entries.begin() + std::ptrdiff_t(freed.size()));
        for (PooledBuffer& e : pool.entries)
            ++e.age;
        pool.lock.WriteUnlock();
        for (void* buffer : freed)
            LUDEX_FREE(kMemVideo, buffer);
    }
    if (s_PooledTotal.load() == 0)
        UpdateDispatchTimer();
}

int32_t AVFoundationVideoPlayback::GetPooledReadBufferCount()
{
    return s_PooledTotal.load();
}

int32_t AVFoundationVideoPlayback::GetPooledReadBufferCount(int32_t sizeClass)
{
    ReadBufferPool& pool = s_ReadBufferPools->pools[sizeClass];
    pool.lock.WriteLock();
    const int32_t n = int32_t(pool.entries.size());
    pool.lock.WriteUnlock();
    return n;
}

bool AVFoundationVideoPlayback::HasDispatchTimer()
{
    SimpleLock::AutoLock lock(TimerLock());
    return s_TrimTimer != nullptr;
}

AVFoundationVideoPlayback::AVFoundationVideoPlayback(bool hasSplitAlpha)
{
    // The loader gets the record's address while the loader and owner fields are still null; they
    // are filled in right after.
    m_Loader = LUDEX_NEW(AVFoundationMediaLoader, kMemVideo)(&m_Priv, hasSplitAlpha);
    m_Priv.loader = m_Loader;
    m_Priv.owner = this;
}

AVFoundationVideoPlayback::~AVFoundationVideoPlayback()
{
    // The loader goes before the track outputs, because its audio taps reach those outputs through
    // this owner.
    m_Loader->StopOutput();
    LUDEX_DELETE(m_Loader, kMemVideo);
    ClearAudioTrackOutputs();
}

void AVFoundationVideoPlayback::ResumeRequestedPlay()
{
    m_Loader->Play();
}

void AVFoundationVideoPlayback::Update()
{
    m_Loader->UpdateQueueFlush();
    FlushMovieAudio();
}

bool AVFoundationVideoPlayback::CopyFrame(double seconds, uint8_t* bgra, uint32_t width, uint32_t height)
{
    CVPixelBufferRef buffer = m_Loader->CopyPixelBufferForItemTime(CMTimeMakeWithSeconds(seconds, 1000000));
    if (!buffer)
        return false;
    const bool fits = CVPixelBufferGetWidth(buffer) == width && CVPixelBufferGetHeight(buffer) == height;
    // Copied row by row because the buffer's rows may be padded beyond width * 4 bytes, while the
    // destination is tightly packed.
    if (fits)
        for (uint32_t y = 0; y < height; ++y)
            std::memcpy(bgra + size_t(y) * width * 4,
                CVPixelBufferGetBaseAddress(buffer) + size_t(y) * CVPixelBufferGetBytesPerRow(buffer),
                size_t(width) * 4);
    CVPixelBufferRelease(buffer);
    return fits;
}

bool AVFoundationVideoPlayback::UpdateRenderTexture(RenderTexture* target, double seconds)
{
    // Checked before a frame is asked for, so that a call that cannot draw does not use one up.
    if (!target || IsNullGfxDevice())
        return false;
    CVPixelBufferRef buffer = m_Loader->CopyPixelBufferForItemTime(CMTimeMakeWithSeconds(seconds, 1000000));
    if (!buffer)
        return false;
    const int width = int(CVPixelBufferGetWidth(buffer));
    const int height = int(CVPixelBufferGetHeight(buffer));
    bool ok = target->GetWidth() == width && target->GetHeight() == height && (target->IsCreated() || target->Create());
    if (ok)
    {
        // The target's 8-bit RGBA colour; texture rows run from the bottom.
        dynamic_array<uint8_t> rows(size_t(width) * height * 4, kMemVideo);
        const size_t rowBytes = size_t(width) * 4;
        for (int y = 0; y < height; ++y)
        {
            const uint8_t* in = CVPixelBufferGetBaseAddress(buffer) + size_t(y) * CVPixelBufferGetBytesPerRow(buffer);
            // Flips the picture: with a height of 4, source row 0 goes to row 3. The loop below
            // turns the buffer's BGRA into RGBA.
            uint8_t* out = &rows[size_t(height - 1 - y) * rowBytes];
            for (int x = 0; x < width; ++x, in += 4, out += 4)
            {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                out[3] = in[3];
            }
        }
        GetGfxDevice().UploadTextureSubData2D(target->GetTextureID(), rows.data(), rows.size(), 0, 0, 0, width, height,
            target->GetColorFormat(), 0);
        // The colour now holds the frame: the next bind of the target keeps it.
        if (RenderSurfaceBase* color = target->GetColorSurface())
            color->loadAction = kRenderBufferLoad;
    }
    CVPixelBufferRelease(buffer);
    return ok;
}
