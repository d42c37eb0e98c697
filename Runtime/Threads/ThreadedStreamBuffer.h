// A stream of values from one writer thread to one reader thread through a ring of bytes, lock-free
// on the fast path. Both sides must read exactly the sizes and alignments that were written, in the
// same order: each then makes the same decisions about where values go and where the ring wraps.
// The same class serves as a growable single-thread recording buffer and as a reader over memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "Runtime/Allocator/MemoryLabels.h"

class Semaphore;

class ThreadedStreamBuffer
{
public:
    enum Mode
    {
        kModeThreaded = 0,
        kModeReadOnly = 1,
        kModeGrowable = 2,
    };

    typedef void (*BlockCallback)(bool blocking);
    typedef bool (*SpinCallback)();
    typedef void (*WaitHook)(ThreadedStreamBuffer* buffer);

    ThreadedStreamBuffer(Mode mode, int32_t size, MemLabelId label);
    explicit ThreadedStreamBuffer(MemLabelId label);
    // Read-only view: all `size` bytes of `data` are readable at once.
    ThreadedStreamBuffer(const void* data, int32_t size);
    virtual ~ThreadedStreamBuffer();
    ThreadedStreamBuffer(const ThreadedStreamBuffer&) = delete;
    ThreadedStreamBuffer& operator=(const ThreadedStreamBuffer&) = delete;

    void Create(Mode mode, int32_t size);
    void ResetGrowable();
    int32_t GetCurrentSize() const;
    const void* GetReadDataPointer() const { return m_ReadBuffer; }
    Mode GetMode() const { return m_Mode; }
    int32_t GetMaxNonStreamingSize() const { return m_MaxNonStreamingSize; }

    // ---- writer thread
    template<typename T>
    void WriteValueType(const T& value)
    {
        static_assert(sizeof(T) % 4 == 0, "stream values are multiples of 4 bytes");
        const uint32_t start = AlignOffset(m_WriteOffset, alignof(T));
        const uint32_t end = start + sizeof(T);
        uint8_t* target;
        if (static_cast<int32_t>(end) > m_WriteLimit) [[unlikely]]
        {
            target = WritePastLimit(start, end);
            if (target == nullptr)
                return;
        }
        else
        {
            m_WriteOffset = end;
            target = m_WriteBuffer + start;
        }
        std::memcpy(target, &value, sizeof(T));
    }
    // Writes a size header, then the data in chunks that are published as they go; data larger than
    // the largest single reservation streams through the ring. signalMode 1 always wakes the reader.
    void WriteStreamingData(const void* source, int32_t size, int signalMode = 0, int32_t alignment = 4,
        int32_t chunkSize = 4096);
    // Reserves `size` bytes (a multiple of 4) at the cursor, or 8-aligned when alignment is 8, with
    // the same wrap rule as values; null when a non-threaded buffer cannot serve it.
    void* GetWriteDataPointer(uint32_t size, uint32_t alignment)
    {
        const uint32_t start = AlignOffset(m_WriteOffset, alignment);
        const uint32_t end = start + size;
        if (static_cast<int32_t>(end) > m_WriteLimit) [[unlikely]]
            return WritePastLimit(start, end);
        m_WriteOffset = end;
        return m_WriteBuffer + start;
    }
    // For writers that place several values at once: true when `size` bytes past the cursor
    // (`buffer` + `offset`) fit before the write limit. Values stored from there with the rules
    // above then land where the single-value writers would put them, and CommitWrite moves the
    // cursor past them. When false the single-value writers wrap or wait as needed.
    bool GetWriteSpan(uint32_t size, uint8_t*& buffer, uint32_t& offset)
    {
        buffer = m_WriteBuffer;
        offset = m_WriteOffset;
        return offset + size <= static_cast<uint32_t>(m_WriteLimit);
    }
    void CommitWrite(uint32_t end) { m_WriteOffset = end; }
    void WriteSubmitData();
    virtual void SignalReader();

    // ---- reader thread
    // Pointer to the next value; null (with an error) when a read-only or growable buffer has run out.
    template<typename T>
    const T* ReadValueType()
    {
        static_assert(sizeof(T) % 4 == 0, "stream values are multiples of 4 bytes");
        const uint32_t start = AlignOffset(m_ReadOffset, alignof(T));
        const uint32_t end = start + sizeof(T);
        if (static_cast<int32_t>(end) > m_ReadLimit) [[unlikely]]
            return reinterpret_cast<const T*>(ReadPastLimit(start, end));
        m_ReadOffset = end;
        return reinterpret_cast<const T*>(m_ReadBuffer + start);
    }
    // Counterpart of WriteStreamingData; a null destination skips the data. False when a
    // non-threaded buffer runs out.
    bool ReadStreamingData(void* destination, int32_t size, int signalMode = 0, int32_t alignment = 4,
        int32_t chunkSize = 4096);
    // Counterpart of GetWriteDataPointer.
    const void* GetReadDataPointer(uint32_t size, uint32_t alignment)
    {
        const uint32_t start = AlignOffset(m_ReadOffset, alignment);
        const uint32_t end = start + size;
        if (static_cast<int32_t>(end) > m_ReadLimit) [[unlikely]]
            return ReadPastLimit(start, end);
        m_ReadOffset = end;
        return m_ReadBuffer + start;
    }
    // Counterparts of GetWriteSpan and CommitWrite, for values the writer has published.
    bool GetReadSpan(uint32_t size, const uint8_t*& buffer, uint32_t& offset) const
    {
        buffer = m_ReadBuffer;
        offset = m_ReadOffset;
        return offset + size <= static_cast<uint32_t>(m_ReadLimit);
    }
    void CommitRead(uint32_t end) { m_ReadOffset = end; }
    void ReadReleaseData();
    virtual void SignalWriter();
    // The positions last published by each side (wrap base plus cursor).
    uint32_t GetPublishedReadPosition() const { return m_ReaderPosition.load(std::memory_order_acquire); }
    uint32_t GetPublishedWritePosition() const { return m_WriterPosition.load(std::memory_order_acquire); }

    void SetWriterBlockCallback(BlockCallback callback) { m_WriterBlockCallback = callback; }
    void SetReaderBlockCallback(BlockCallback callback) { m_ReaderBlockCallback = callback; }
    void SetReaderSpinCallback(SpinCallback callback) { m_ReaderSpinCallback = callback; }
    void SetReaderWaitHook(WaitHook hook) { m_ReaderWaitHook.store(hook, std::memory_order_release); }

protected:
    // Both return false only when a non-threaded buffer cannot serve the request.
    virtual bool HandleReadOverflow(uint32_t& start, uint32_t& end);
    virtual bool HandleWriteOverflow(uint32_t& start, uint32_t& end);

private:
    static uint32_t AlignOffset(uint32_t offset, uint32_t alignment)
    {
        return alignment > 4 ? (offset + alignment - 1) & ~(alignment - 1) : offset;
    }
    // The slow paths of the value writers and readers: overflow handling, then the cursor moves
    // past the value; null when it cannot be served. Out of line, so the fast paths keep their
    // positions in registers.
    uint8_t* WritePastLimit(uint32_t start, uint32_t end);
    const uint8_t* ReadPastLimit(uint32_t start, uint32_t end);
    void Reset();
    void Destroy();
    int32_t StreamingChunkSize(int32_t chunkSize, int32_t alignment) const;
    void ComputeWriteLimit(uint32_t readerPosition);
    void ComputeReadLimit(uint32_t writerPosition);

    Mode m_Mode;
    int32_t m_MaxNonStreamingSize;
    uint8_t* m_OwnedBuffer;
    MemLabelId m_Label;
    Semaphore* m_WriterSemaphore;
    Semaphore* m_ReaderSemaphore;

    alignas(64) std::atomic<uint32_t> m_ReaderPosition;
    std::atomic<int32_t> m_WriterWaiting;
    alignas(64) std::atomic<uint32_t> m_WriterPosition;
    std::atomic<int32_t> m_ReaderWaiting;

    alignas(64) uint8_t* m_ReadBuffer;
    uint32_t m_ReadOffset;
    int32_t m_ReadLimit;
    int32_t m_ReadBufferSize;
    uint32_t m_ReadWrapBase;
    BlockCallback m_ReaderBlockCallback;
    SpinCallback m_ReaderSpinCallback;

    alignas(64) uint8_t* m_WriteBuffer;
    uint32_t m_WriteOffset;
    int32_t m_WriteLimit;
    int32_t m_WriteBufferSize;
    uint32_t m_WriteWrapBase;
    BlockCallback m_WriterBlockCallback;

    alignas(64) std::atomic<WaitHook> m_ReaderWaitHook;
};
