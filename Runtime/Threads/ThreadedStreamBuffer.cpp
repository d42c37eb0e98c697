/*
 * Moves bytes between a writer and a reader that each keep a private cursor, a cached limit and a
 * wrap base, and share only two published positions and two waiting flags. Values that end within
 * the cached limit touch no atomics; the overflow handlers run when the limit is passed, and they
 * wrap, refresh the limit, grow the buffer, wait or refuse. A position is the wrap base plus the
 * cursor, so it keeps counting across laps. Written values become visible on WriteSubmitData, and
 * ring space is returned on ReadReleaseData; the streaming calls do both jobs chunk by chunk.
 */
#include "Runtime/Threads/ThreadedStreamBuffer.h"

#include <algorithm>
#include <climits>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

namespace
{
    constexpr int kSpinCount = 10000;
    constexpr int32_t kMinGrowableSize = 4096;
}

ThreadedStreamBuffer::ThreadedStreamBuffer(Mode mode, int32_t size, MemLabelId label) : m_Label(label)
{
    // Reset has to come first: Create hands m_OwnedBuffer to the reallocation and tests the
    // semaphore pointers against null.
    Reset();
    Create(mode, size);
}

ThreadedStreamBuffer::ThreadedStreamBuffer(MemLabelId label) : m_Label(label)
{
    Reset();
    m_MaxNonStreamingSize = 0;
}

ThreadedStreamBuffer::ThreadedStreamBuffer(const void* data, int32_t size) : m_Label(kMemDefault)
{
    Reset();
    m_ReadBuffer = static_cast<uint8_t*>(const_cast<void*>(data));
    m_ReadLimit = m_ReadBufferSize = size;
    // The slow path recomputes the read limit from this position, so with 0 here a read past the
    // end would also drop the limit to 0. m_OwnedBuffer stays null, so the destructor leaves the
    // caller's memory alone; that memory has to outlive the view.
    m_WriterPosition.store(static_cast<uint32_t>(size), std::memory_order_relaxed);
}

ThreadedStreamBuffer::~ThreadedStreamBuffer()
{
    Destroy();
}

void ThreadedStreamBuffer::Reset()
{
    m_Mode = kModeReadOnly;
    m_MaxNonStreamingSize = INT_MAX;
    m_OwnedBuffer = nullptr;
    m_WriterSemaphore = nullptr;
    m_ReaderSemaphore = nullptr;
    m_ReaderPosition.store(0, std::memory_order_relaxed);
    m_WriterWaiting.store(0, std::memory_order_relaxed);
    m_WriterPosition.store(0, std::memory_order_relaxed);
    m_ReaderWaiting.store(0, std::memory_order_relaxed);
    m_ReadBuffer = nullptr;
    m_ReadOffset = 0;
    m_ReadLimit = 0;
    m_ReadBufferSize = 0;
    m_ReadWrapBase = 0;
    m_ReaderBlockCallback = nullptr;
    m_ReaderSpinCallback = nullptr;
    m_WriteBuffer = nullptr;
    m_WriteOffset = 0;
    m_WriteLimit = 0;
    m_WriteBufferSize = 0;
    m_WriteWrapBase = 0;
    m_WriterBlockCallback = nullptr;
    m_ReaderWaitHook.store(nullptr, std::memory_order_relaxed);
}

void ThreadedStreamBuffer::Destroy()
{
    if (m_OwnedBuffer != nullptr)
        LUDEX_FREE(m_Label, m_OwnedBuffer);
    m_OwnedBuffer = nullptr;
    if (m_WriterSemaphore != nullptr)
        LUDEX_DELETE(m_WriterSemaphore, kMemThread);
    if (m_ReaderSemaphore != nullptr)
        LUDEX_DELETE(m_ReaderSemaphore, kMemThread);
    m_WriterSemaphore = m_ReaderSemaphore = nullptr;
}

void ThreadedStreamBuffer::Create(Mode mode, int32_t size)
{
    m_Mode = mode;
    m_ReaderPosition.store(0, std::memory_order_relaxed);
    m_WriterPosition.store(0, std::memory_order_relaxed);
    m_ReaderWaiting.store(0, std::memory_order_relaxed);
    m_WriterWaiting.store(0, std::memory_order_relaxed);
    m_ReadOffset = m_WriteOffset = 0;
    m_ReadWrapBase = m_WriteWrapBase = 0;
    if (size > 0)
    {
        m_OwnedBuffer = static_cast<uint8_t*>(LUDEX_REALLOC_ALIGNED(m_Label, m_OwnedBuffer, size, 64));
        m_ReadBuffer = m_WriteBuffer = m_OwnedBuffer;
        // The first lap is free, so the writer may fill the whole buffer before it has to look at
        // the reader's position.
        m_ReadBufferSize = m_WriteBufferSize = m_WriteLimit = size;
    }
    if (mode == kModeThreaded)
    {
        if (m_WriterSemaphore == nullptr)
            m_WriterSemaphore = LUDEX_NEW(Semaphore, kMemThread)();
        if (m_ReaderSemaphore == nullptr)
            m_ReaderSemaphore = LUDEX_NEW(Semaphore, kMemThread)();
    }
    m_MaxNonStreamingSize = mode == kModeThreaded ? size / 2 : INT_MAX;
}

void ThreadedStreamBuffer::ResetGrowable()
{
    m_WriteOffset = 0;
    m_WriterPosition.store(0, std::memory_order_release);
}

int32_t ThreadedStreamBuffer::GetCurrentSize() const
{
    return m_Mode == kModeGrowable ? static_cast<int32_t>(m_WriteOffset) : m_WriteBufferSize;
}

// ---- writer

uint8_t* ThreadedStreamBuffer::WritePastLimit(uint32_t start, uint32_t end)
{
    if (!HandleWriteOverflow(start, end))
        return nullptr;
    m_WriteOffset = end;
    return m_WriteBuffer + start;
}

void ThreadedStreamBuffer::WriteSubmitData()
{
    // The position is stored before the flag is read, while a reader going to sleep sets the flag
    // before it rereads the position. With all four operations sequentially consistent, at least
    // one side sees the other's store; a weaker order could let both miss and leave the reader
    // asleep beside published data.
    m_WriterPosition.store(m_WriteWrapBase + m_WriteOffset, std::memory_order_seq_cst);
    if (m_ReaderWaiting.load(std::memory_order_seq_cst) != 0)
        SignalReader();
}

void ThreadedStreamBuffer::SignalReader()
{
    // The exchange lets one party claim the flag, so one announced sleep gets one signal. The flag
    // is raised only in threaded mode, where Create has made the semaphores, so the other modes
    // never reach the pointer.
    if (m_ReaderWaiting.exchange(0, std::memory_order_acq_rel) != 0)
        m_ReaderSemaphore->Signal();
}

// The limit is the offset up to which this lap may overwrite the last. In a 1024-byte ring with a
// write wrap base of 1024, a reader at 300 gives 300 - 1024 + 1024 = 300; a reader at 1100 gives
// 1100, which is cut to 1024.
void ThreadedStreamBuffer::ComputeWriteLimit(uint32_t readerPosition)
{
    // Positions are wrapping counters: compare them through a signed difference.
    const int64_t room = static_cast<int64_t>(static_cast<int32_t>(readerPosition - m_WriteWrapBase)) +
        m_ReadBufferSize;
    m_WriteLimit = static_cast<int32_t>(std::min<int64_t>(m_WriteBufferSize, std::max<int64_t>(0, room)));
}

bool ThreadedStreamBuffer::HandleWriteOverflow(uint32_t& start, uint32_t& end)
{
    if (m_Mode == kModeGrowable)
    {
        // The size at least doubles, with 4096 as the floor: from 0 bytes a small value gives
        // 4096, and from 4096 an end of 20000 gives 20000. Growth may move the block, so pointers
        // reserved earlier must not be used after it.
        const int64_t wanted = std::max<int64_t>(static_cast<int64_t>(m_WriteBufferSize) * 2,
            end > static_cast<uint32_t>(kMinGrowableSize) ? end : kMinGrowableSize);
        if (wanted > INT_MAX)
        {
            LUDEX_LOG_ERROR("Growable stream buffer cannot grow to %lld bytes", static_cast<long long>(wanted));
            return false;
        }
        const int32_t newSize = static_cast<int32_t>(wanted);
        m_OwnedBuffer = static_cast<uint8_t*>(LUDEX_REALLOC_ALIGNED(m_Label, m_OwnedBuffer, newSize, 64));
        m_WriteBufferSize = m_ReadBufferSize = m_WriteLimit = newSize;
        m_WriteBuffer = m_ReadBuffer = m_OwnedBuffer;
        return true;
    }
    if (m_Mode != kModeThreaded)
    {
        LUDEX_LOG_ERROR("Cannot write %u bytes into a read-only stream buffer", end - start);
        return false;
    }
    if (end - start > static_cast<uint32_t>(m_WriteBufferSize))
    {
        // Would wait forever for room the ring does not have; the reader refuses it the same way.
        LUDEX_LOG_ERROR("Stream value of %u bytes is larger than the %d-byte ring", end - start, m_WriteBufferSize);
        return false;
    }

    // With a 1024-byte ring and the cursor at 1000, a 64-byte value would end at 1064, so it goes
    // to 0..64 and the wrap base rises by 1024. The size check above ensures that the new end fits
    // the ring.
    if (end > static_cast<uint32_t>(m_WriteBufferSize))
    {
        // The tail of the ring is skipped; the reader makes the same decision.
        end -= start;
        start = 0;
        m_WriteOffset = 0;
        m_WriteWrapBase += m_WriteBufferSize;
    }

    uint32_t readerPosition = m_ReaderPosition.load(std::memory_order_acquire);
    ComputeWriteLimit(readerPosition);
    for (int spin = 0; end > static_cast<uint32_t>(m_WriteLimit) && spin < kSpinCount; ++spin)
    {
        readerPosition = m_ReaderPosition.load(std::memory_order_acquire);
        ComputeWriteLimit(readerPosition);
    }

    while (end > static_cast<uint32_t>(m_WriteLimit))
    {
        // Announce the sleep, then look again: either the reader sees the flag and signals, or
        // the new position is seen here.
        m_WriterWaiting.store(1, std::memory_order_seq_cst);
        const uint32_t now = m_ReaderPosition.load(std::memory_order_seq_cst);
        // Taking back our own flag cancels the sleep. If the exchange returns 0, the reader has
        // already claimed the flag and its signal is due, so the code goes on to the wait and uses
        // that signal up instead of leaving it for a later sleep.
        if (now != readerPosition && m_WriterWaiting.exchange(0, std::memory_order_acq_rel) != 0)
        {
            readerPosition = now;
            ComputeWriteLimit(readerPosition);
            continue;
        }
        if (m_ReaderWaiting.exchange(0, std::memory_order_acq_rel) != 0)
            m_ReaderSemaphore->Signal();
        if (m_WriterBlockCallback)
            m_WriterBlockCallback(true);
        m_WriterSemaphore->WaitForSignal();
        if (m_WriterBlockCallback)
            m_WriterBlockCallback(false);
        readerPosition = m_ReaderPosition.load(std::memory_order_acquire);
        ComputeWriteLimit(readerPosition);
    }
    return true;
}

int32_t ThreadedStreamBuffer::StreamingChunkSize(int32_t chunkSize, int32_t alignment) const
{
    const int32_t unit = std::max(4, alignment);
    int32_t chunk = std::max(chunkSize, unit);
    // A chunk must fit the ring with room to spare, or the writer would wait forever.
    if (m_Mode == kModeThreaded && chunk > m_MaxNonStreamingSize)
        chunk = m_MaxNonStreamingSize;
    // Rounding down keeps each full chunk a multiple of the unit: a 1000-byte ring caps the chunk
    // at 500, which alignment 16 turns into 496. Reader and writer must pass the same chunk size
    // and alignment, or they would wrap at different places.
    chunk &= ~(unit - 1);
    return std::max(chunk, unit);
}

void ThreadedStreamBuffer::WriteStreamingData(const void* source, int32_t size, int signalMode, int32_t alignment,
    int32_t chunkSize)
{
    if (alignment < 1 || (alignment & (alignment - 1)) != 0)
        alignment = 4;
    if (size < 0)
        size = 0;
    WriteValueType<int32_t>(size);
    const int32_t unit = std::max(4, alignment);
    const int32_t chunk = StreamingChunkSize(chunkSize, alignment);
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    for (int32_t offset = 0; offset < size;)
    {
        const int32_t n = std::min(chunk, size - offset);
        uint32_t start = AlignOffset(m_WriteOffset, static_cast<uint32_t>(alignment));
        // The cursor advances by whole units, so it stays a multiple of 4 for the next value: 10
        // bytes take 12 at alignment 4 and 16 at alignment 8. Only the n real bytes are copied.
        uint32_t end = start + static_cast<uint32_t>((n + unit - 1) & ~(unit - 1));
        if (static_cast<int32_t>(end) > m_WriteLimit && !HandleWriteOverflow(start, end))
            return;
        std::memcpy(m_WriteBuffer + start, bytes + offset, n);
        m_WriteOffset = end;
        offset += n;
        m_WriterPosition.store(m_WriteWrapBase + m_WriteOffset, std::memory_order_seq_cst);
        if (m_ReaderWaiting.load(std::memory_order_seq_cst) != 0)
            SignalReader();
    }
    // With size 0 the loop does not run, and this store is what publishes the size header.
    m_WriterPosition.store(m_WriteWrapBase + m_WriteOffset, std::memory_order_seq_cst);
    // Mode 1 calls SignalReader without looking at the flag, which matters to an override; the
    // version here still signals only when the flag was set.
    if (signalMode == 1 || m_ReaderWaiting.load(std::memory_order_seq_cst) != 0)
        SignalReader();
}

// ---- reader

const uint8_t* ThreadedStreamBuffer::ReadPastLimit(uint32_t start, uint32_t end)
{
    if (!HandleReadOverflow(start, end))
        return nullptr;
    m_ReadOffset = end;
    return m_ReadBuffer + start;
}

void ThreadedStreamBuffer::ReadReleaseData()
{
    // Reads return pointers into the ring itself. Once this position is stored the writer may
    // reuse everything before it, so the caller must be done with those pointers.
    m_ReaderPosition.store(m_ReadWrapBase + m_ReadOffset, std::memory_order_seq_cst);
    if (m_WriterWaiting.load(std::memory_order_seq_cst) != 0)
        SignalWriter();
}

void ThreadedStreamBuffer::SignalWriter()
{
    if (m_WriterWaiting.exchange(0, std::memory_order_acq_rel) != 0)
        m_WriterSemaphore->Signal();
}

void ThreadedStreamBuffer::ComputeReadLimit(uint32_t writerPosition)
{
    // With a read wrap base of 1024, a writer at 1064 leaves 40 readable bytes. A writer still at
    // 1000 gives -24, which becomes 0, so the reader waits for it to wrap too.
    const int64_t available = static_cast<int32_t>(writerPosition - m_ReadWrapBase);
    m_ReadLimit = static_cast<int32_t>(std::min<int64_t>(m_ReadBufferSize, std::max<int64_t>(0, available)));
}

bool ThreadedStreamBuffer::HandleReadOverflow(uint32_t& start, uint32_t& end)
{
    if (m_Mode != kModeThreaded)
    {
        // A growable buffer is readable only up to the last submitted position; values written
        // since then count as past the end.
        ComputeReadLimit(m_WriterPosition.load(std::memory_order_acquire));
        if (end <= static_cast<uint32_t>(m_ReadLimit))
            return true;
        LUDEX_LOG_ERROR("Stream buffer read of %u bytes at offset %u passes the end of the data (%d bytes)",
            end - start, start, m_ReadLimit);
        return false;
    }
    if (end - start > static_cast<uint32_t>(m_ReadBufferSize))
    {
        LUDEX_LOG_ERROR("Stream value of %u bytes is larger than the %d-byte ring", end - start, m_ReadBufferSize);
        return false;
    }

    if (end > static_cast<uint32_t>(m_ReadBufferSize))
    {
        end -= start;
        start = 0;
        m_ReadOffset = 0;
        m_ReadWrapBase += m_ReadBufferSize;
    }

    int spins = 0;
    for (;;)
    {
        const uint32_t writerPosition = m_WriterPosition.load(std::memory_order_acquire);
        ComputeReadLimit(writerPosition);
        if (end <= static_cast<uint32_t>(m_ReadLimit))
            return true;

        if (WaitHook hook = m_ReaderWaitHook.load(std::memory_order_acquire))
            hook(this);
        if (m_ReaderSpinCallback)
        {
            // True from the callback restarts the spin budget, so the reader does not sleep as
            // long as the callback keeps returning true.
            if (m_ReaderSpinCallback())
            {
                spins = 0;
                continue;
            }
            Thread::YieldProcessor();
        }
        if (spins < kSpinCount)
        {
            ++spins;
            continue;
        }

        m_ReaderWaiting.store(1, std::memory_order_seq_cst);
        const uint32_t now = m_WriterPosition.load(std::memory_order_seq_cst);
        if (now != writerPosition && m_ReaderWaiting.exchange(0, std::memory_order_acq_rel) != 0)
            continue;
        if (m_WriterWaiting.exchange(0, std::memory_order_acq_rel) != 0)
            m_WriterSemaphore->Signal();
        if (m_ReaderBlockCallback)
            m_ReaderBlockCallback(true);
        if (WaitHook hook = m_ReaderWaitHook.load(std::memory_order_acquire))
            hook(this);
        m_ReaderSemaphore->WaitForSignal();
        if (WaitHook hook = m_ReaderWaitHook.load(std::memory_order_acquire))
            hook(this);
        if (m_ReaderBlockCallback)
            m_ReaderBlockCallback(false);
        // The spin count stays spent: later misses in this read block at once.
    }
}

bool ThreadedStreamBuffer::ReadStreamingData(void* destination, int32_t size, int signalMode, int32_t alignment,
    int32_t chunkSize)
{
    if (alignment < 1 || (alignment & (alignment - 1)) != 0)
        alignment = 4;
    if (size < 0)
        size = 0;
    // The size word is read to keep the cursors in step, but the loop runs on the caller's size,
    // which must equal the size written.
    if (ReadValueType<int32_t>() == nullptr)
        return false;
    const int32_t unit = std::max(4, alignment);
    const int32_t chunk = StreamingChunkSize(chunkSize, alignment);
    uint8_t* bytes = static_cast<uint8_t*>(destination);
    for (int32_t offset = 0; offset < size;)
    {
        const int32_t n = std::min(chunk, size - offset);
        uint32_t start = AlignOffset(m_ReadOffset, static_cast<uint32_t>(alignment));
        uint32_t end = start + static_cast<uint32_t>((n + unit - 1) & ~(unit - 1));
        if (static_cast<int32_t>(end) > m_ReadLimit && !HandleReadOverflow(start, end))
            return false;
        if (bytes != nullptr)
            std::memcpy(bytes + offset, m_ReadBuffer + start, n);
        m_ReadOffset = end;
        offset += n;
        // Giving back each chunk lets the writer go on when the data is larger than the ring. It
        // also releases the values read before this call, so pointers to them end here.
        m_ReaderPosition.store(m_ReadWrapBase + m_ReadOffset, std::memory_order_seq_cst);
        if (m_WriterWaiting.load(std::memory_order_seq_cst) != 0)
            SignalWriter();
    }
    m_ReaderPosition.store(m_ReadWrapBase + m_ReadOffset, std::memory_order_seq_cst);
    if (signalMode == 1 || m_WriterWaiting.load(std::memory_order_seq_cst) != 0)
        SignalWriter();
    return true;
}
