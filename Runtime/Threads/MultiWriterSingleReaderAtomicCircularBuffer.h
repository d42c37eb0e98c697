// A ring of variable-length records: any thread may write, one thread reads. A record is an int32
// payload length followed by the payload padded to 4 bytes; records may wrap at the ring's end.
// Records become readable strictly in the order their space was reserved.
#pragma once

#include <cstdint>

class MultiWriterSingleReaderAtomicCircularBuffer
{
public:
    // size: ring bytes, a power of two (at least 8).
    explicit MultiWriterSingleReaderAtomicCircularBuffer(int32_t size);
    ~MultiWriterSingleReaderAtomicCircularBuffer();
    MultiWriterSingleReaderAtomicCircularBuffer(const MultiWriterSingleReaderAtomicCircularBuffer&) = delete;
    MultiWriterSingleReaderAtomicCircularBuffer& operator=(const MultiWriterSingleReaderAtomicCircularBuffer&) = delete;

    // Space for a record with `length` payload bytes: the record header with its length written,
    // or null when the ring has no room (or can never hold such a record). A reservation must be
    // committed, or every later writer waits forever.
    void* ReserveSpace(int32_t length);
    void WriteData(void* record, const void* source, int32_t offset, int32_t count);
    // Copies the payload when a source and a positive count are given, then publishes the record
    // once every earlier reservation is published.
    void CommitWrite(void* record, const void* source = nullptr, int32_t offset = 0, int32_t count = 0);

    // Payload length of the next readable record; 0 when nothing is readable.
    int32_t PeekNextSize() const;
    // Copies the next payload (rounded up to 4 bytes) and consumes the record; false when empty.
    bool ReadNext(void* destination);

    int32_t GetSize() const { return m_Size; }
    int32_t GetReservedPosition() const
    {
        return static_cast<int32_t>(__atomic_load_n(&m_Reservation, __ATOMIC_ACQUIRE));
    }
    int32_t GetReadPosition() const { return __atomic_load_n(&m_ReadPosition, __ATOMIC_ACQUIRE); }

private:
    static int32_t RecordBytes(int32_t length) { return (length + 7) & ~3; }
    void CopyOut(int32_t position, void* destination, int32_t count) const;

    uint8_t* m_Buffer;
    uint8_t* m_BufferEnd;
    int32_t m_Size;
    int32_t m_ReadPosition;
    int32_t m_CommittedPosition;
    // The reserved position (low half) and a count of reservations (high half): a writer that read
    // the position, stalled while the ring went round once and saw the same offset again would
    // otherwise reserve against a reader position from the previous round.
    uint64_t m_Reservation;
};
