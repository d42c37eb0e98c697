/*
 * Passes variable-length records from many writing threads to one reading thread through a shared
 * ring. A writer claims space with a compare-and-swap on the reservation, fills it through
 * WriteData, and CommitWrite then waits its turn to move the committed position past the record.
 * The reader consumes what lies between the read and committed positions, and moving the read
 * position gives the space back to writers. Equal read and committed positions mean empty, so a
 * reservation may never end exactly on the read position.
 */
#include "Runtime/Threads/MultiWriterSingleReaderAtomicCircularBuffer.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

MultiWriterSingleReaderAtomicCircularBuffer::MultiWriterSingleReaderAtomicCircularBuffer(int32_t size)
    : m_Size(size), m_ReadPosition(0), m_CommittedPosition(0), m_Reservation(0)
{
    LUDEX_ASSERT_MSG(size >= 8 && (size & (size - 1)) == 0, "ring size %d is not a power of two", size);
    m_Buffer = static_cast<uint8_t*>(LUDEX_MALLOC_ALIGNED(kMemThread, size, 16));
    m_BufferEnd = m_Buffer + size;
}

MultiWriterSingleReaderAtomicCircularBuffer::~MultiWriterSingleReaderAtomicCircularBuffer()
{
    LUDEX_FREE(kMemThread, m_Buffer);
}

void* MultiWriterSingleReaderAtomicCircularBuffer::ReserveSpace(int32_t length)
{
    if (length < 0)
        return nullptr;
    const int32_t need = RecordBytes(length);
    // A record must leave a gap to the reader, so one larger than the ring less a header never fits;
    // refusing it here keeps the wrap checks below exact (they only look one ring ahead).
    if (need > m_Size - 4)
        return nullptr;
    const int32_t mask = m_Size - 1;
    for (;;)
    {
        uint64_t reservation = __atomic_load_n(&m_Reservation, __ATOMIC_ACQUIRE);
        const int32_t r = static_cast<int32_t>(reservation);
        const int32_t d = __atomic_load_n(&m_ReadPosition, __ATOMIC_ACQUIRE);
        if (d - r == 1 || (d == 0 && r == m_Size - 1))
            return nullptr;
        // With the free space ahead of r bounded by the reader at d, the record must end strictly
        // before d.
        const int32_t end = r + need;
        if (d > r && end >= d)
            return nullptr;
        const int32_t wrapped = end & mask;
        // Here the free space runs past the ring's end, so a wrapped record must end strictly
        // before d. With 64 bytes, r = 48 and length 10, need is 16, end is 64 and wrapped is 0:
        // refused when d is 0, as the full ring would look empty, but accepted when d is 4.
        if (wrapped >= d && d <= r && end != wrapped)
            return nullptr;
        const uint64_t next = ((reservation >> 32) + 1) << 32 | static_cast<uint32_t>(wrapped);
        if (__atomic_compare_exchange_n(&m_Reservation, &reservation, next, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
        {
            uint8_t* record = m_Buffer + r;
            // Only the writer whose swap succeeded owns these bytes, and the reader stays away
            // until the commit. Positions are multiples of 4, so the length itself never straddles
            // the ring's end.
            std::memcpy(record, &length, sizeof(length));
            return record;
        }
    }
}

void MultiWriterSingleReaderAtomicCircularBuffer::WriteData(void* record, const void* source, int32_t offset,
    int32_t count)
{
    if (count <= 0)
        return;
    // The payload starts after the 4-byte length; for a record in the ring's last 4 bytes that is
    // already the start of the buffer.
    uint8_t* destination = static_cast<uint8_t*>(record) + 4 + offset;
    if (destination >= m_BufferEnd)
        destination = m_Buffer + (destination - m_BufferEnd);
    // Splits a copy that crosses the ring's end. In a 64-byte ring, a record at 56 with 10 bytes
    // at offset 0 puts 4 bytes at 60 and the other 6 at the start.
    const int32_t first = static_cast<int32_t>(m_BufferEnd - destination) < count
        ? static_cast<int32_t>(m_BufferEnd - destination)
        : count;
    std::memcpy(destination, source, first);
    if (first < count)
        std::memcpy(m_Buffer, static_cast<const uint8_t*>(source) + first, count - first);
}

void MultiWriterSingleReaderAtomicCircularBuffer::CommitWrite(void* record, const void* source, int32_t offset,
    int32_t count)
{
    if (source != nullptr && count > 0)
        WriteData(record, source, offset, count);
    // The length stored by ReserveSpace gives the same record size again, so the committed
    // position lands exactly where the next reservation begins.
    int32_t length;
    std::memcpy(&length, record, sizeof(length));
    const int32_t need = RecordBytes(length);
    const int32_t position = static_cast<int32_t>(static_cast<uint8_t*>(record) - m_Buffer);
    for (;;)
    {
        int32_t committed = __atomic_load_n(&m_CommittedPosition, __ATOMIC_ACQUIRE);
        if (committed != position)
        {
            // An earlier reservation is not committed yet.
            Thread::Sleep(0.000001);
            continue;
        }
        if (__atomic_compare_exchange_n(&m_CommittedPosition, &committed, (committed + need) & (m_Size - 1), false,
                __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
            return;
    }
}

void MultiWriterSingleReaderAtomicCircularBuffer::CopyOut(int32_t position, void* destination, int32_t count) const
{
    const int32_t first = m_Size - position < count ? m_Size - position : count;
    std::memcpy(destination, m_Buffer + position, first);
    if (first < count)
        std::memcpy(static_cast<uint8_t*>(destination) + first, m_Buffer, count - first);
}

int32_t MultiWriterSingleReaderAtomicCircularBuffer::PeekNextSize() const
{
    // A plain read is enough, since only the reading thread changes this position. A readable
    // record with an empty payload also gives 0 here, while ReadNext returns true for it.
    const int32_t read = m_ReadPosition;
    if (read == __atomic_load_n(&m_CommittedPosition, __ATOMIC_ACQUIRE))
        return 0;
    int32_t length;
    std::memcpy(&length, m_Buffer + read, sizeof(length));
    return length;
}

bool MultiWriterSingleReaderAtomicCircularBuffer::ReadNext(void* destination)
{
    const int32_t read = m_ReadPosition;
    if (read == __atomic_load_n(&m_CommittedPosition, __ATOMIC_ACQUIRE))
        return false;
    int32_t length;
    std::memcpy(&length, m_Buffer + read, sizeof(length));
    // The padding is copied too, so the destination needs room for the rounded size: a length of
    // 10 writes 12 bytes.
    const int32_t n = (length + 3) & ~3;
    CopyOut((read + 4) & (m_Size - 1), destination, n);
    // Released only after the copy, because a writer that sees the new position may overwrite the
    // record at once.
    __atomic_store_n(&m_ReadPosition, (read + n + 4) & (m_Size - 1), __ATOMIC_RELEASE);
    return true;
}
