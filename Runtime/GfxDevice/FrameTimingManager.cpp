/*
 * Keeps finished frames' timings in a ring written backwards, and copies them under the same lock
 * into the captured array that GetLatestTimings reads.
 */
#include "Runtime/GfxDevice/FrameTimingManager.h"

#include <algorithm>
#include <cstring>

FrameTimingManager::FrameTimingManager() : m_CapturedCount(0)
{
    memset(m_CapturedFrames, 0, sizeof(m_CapturedFrames));
}

uint32_t FrameTimingManager::GetLatestTimings(uint32_t count, FrameTimingRecord* out) const
{
    const uint32_t copied = std::min(count, m_CapturedCount);
    for (uint32_t i = 0; i < copied; ++i)
        out[i] = m_CapturedFrames[i];
    return copied;
}

FrameTimingManagerBuffered::FrameTimingManagerBuffered() : m_RingIndex(0), m_FilledCount(0)
{
    memset(m_Ring, 0, sizeof(m_Ring));
}

void FrameTimingManagerBuffered::FrameCompleted()
{
    Mutex::AutoLock lock(m_Lock);
    // Steps backwards, 0 to 2 to 1 to 0, so m_RingIndex is the newest record and higher slots are
    // older.
    m_RingIndex = m_RingIndex == 0 ? kMaxFrames - 1 : m_RingIndex - 1;
    FillFrameTiming(m_Ring[m_RingIndex]);
    m_FilledCount = std::min<uint32_t>(m_FilledCount + 1, kMaxFrames);
}

void FrameTimingManagerBuffered::CaptureFrameTimings(uint32_t maxFrames)
{
    Mutex::AutoLock lock(m_Lock);
    uint32_t out = 0;
    // With m_RingIndex at 1, the two loops copy slots 1, 2, 0.
    for (uint32_t i = m_RingIndex; i < kMaxFrames; ++i)
        m_CapturedFrames[out++] = m_Ring[i];
    for (uint32_t i = 0; i < m_RingIndex; ++i)
        m_CapturedFrames[out++] = m_Ring[i];
    // Unfilled slots are copied too; this count excludes them.
    m_CapturedCount = std::min(m_FilledCount, maxFrames);
}
