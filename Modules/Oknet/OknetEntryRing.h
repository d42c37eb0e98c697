// A ring of entries between two of the transport's threads: one producer, one consumer, one order. An
// entry is a message's bytes behind an 8-byte header, or a record's address; the consumer reads bytes in
// place, so a message moves about its own bytes between the cores rather than a record and a queue node.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "Modules/Oknet/OknetPacket.h"
#include "Runtime/Allocator/MemoryMacros.h"

class OknetEntryRing
{
public:
    // Up to limit values, of which those in bytes have up to largestBytes each.
    OknetEntryRing(uint32_t limit, uint32_t largestBytes)
        : m_Limit(limit), m_LargestBytes(largestBytes), m_LargestEntry(BytesEntrySize(largestBytes))
    {
        // Every entry takes at least kRecordEntry bytes and the ring keeps room for limit of them (see
        // ReserveBytes), with as much again for message bytes.
        uint32_t capacity = 4096;
        while (capacity < uint64_t(limit) * kRecordEntry * 2 || capacity < uint64_t(m_LargestEntry) * 4)
            capacity *= 2;
        m_Mask = capacity - 1;
        // An entry that starts near the end runs on into the slack instead of wrapping.
        m_Ring = static_cast<uint8_t*>(LUDEX_MALLOC(kMemOknet, capacity + m_LargestEntry));
    }
    ~OknetEntryRing() { LUDEX_FREE(kMemOknet, m_Ring); }
    OknetEntryRing(const OknetEntryRing&) = delete;
    OknetEntryRing& operator=(const OknetEntryRing&) = delete;

    uint32_t GetLargestBytes() const { return m_LargestBytes; }

    // Producer only: whether fewer than limit values are queued. The consumer's counts are read only when
    // the ones seen last say no.
    bool HasRoom(int32_t limit)
    {
        const uint32_t pushed = m_Pushed.load(std::memory_order_relaxed);
        if (int32_t(pushed - m_SeenPopped) < limit)
            return true;
        Refresh();
        return int32_t(pushed - m_SeenPopped) < limit;
    }
    // Producer only: where a message of length bytes (at most GetLargestBytes) is written, or null when the
    // ring keeps its room for records (the message then goes as one). CommitBytes queues what was written.
    uint8_t* ReserveBytes(uint32_t length)
    {
        const uint32_t size = BytesEntrySize(length);
        if (!KeepsRoomFor(size))
        {
            Refresh();
            if (!KeepsRoomFor(size))
                return nullptr;
        }
        return m_Ring + (m_Write & m_Mask) + sizeof(Entry);
    }
    void CommitBytes(uint32_t length, uint8_t channelId)
    {
        Entry* entry = reinterpret_cast<Entry*>(m_Ring + (m_Write & m_Mask));
        entry->length = uint16_t(length);
        entry->channelId = channelId;
        entry->isRecord = 0;
        Publish(BytesEntrySize(length));
    }
    // Producer only: queues a record. False only when more than limit values would be queued.
    bool Push(OknetMessage* message)
    {
        if (m_Write + kRecordEntry - m_SeenRead > m_Mask + 1)
        {
            Refresh();
            if (m_Write + kRecordEntry - m_SeenRead > m_Mask + 1)
                return false;
        }
        Entry* entry = reinterpret_cast<Entry*>(m_Ring + (m_Write & m_Mask));
        entry->length = 0;
        entry->channelId = 0;
        entry->isRecord = 1;
        std::memcpy(entry + 1, &message, sizeof(message));
        Publish(kRecordEntry);
        return true;
    }

    // The next value as the consumer sees it: a message's bytes in the ring, or a record.
    struct Front
    {
        const uint8_t* bytes;
        uint32_t length;
        uint8_t channelId;
        // Null for a message in the ring.
        OknetMessage* record;
    };
    // Consumer only: the next value without taking it; false when empty. Drop takes it: a record is then
    // the caller's, and bytes in the ring are gone.
    bool Peek(Front& front)
    {
        if (!HasValue())
            return false;
        const Entry* entry = reinterpret_cast<const Entry*>(m_Ring + (m_Read & m_Mask));
        if (entry->isRecord != 0)
        {
            std::memcpy(&front.record, entry + 1, sizeof(front.record));
            front.bytes = front.record->cursor;
            front.length = front.record->length;
            front.channelId = front.record->channelId;
        }
        else
        {
            front.record = nullptr;
            front.bytes = reinterpret_cast<const uint8_t*>(entry + 1);
            front.length = entry->length;
            front.channelId = entry->channelId;
        }
        return true;
    }
    void Drop(const Front& front) { Consumed(front.record != nullptr ? kRecordEntry : BytesEntrySize(front.length)); }
    // Consumer only: takes the value a Peek found last.
    void DropFront()
    {
        const Entry* entry = reinterpret_cast<const Entry*>(m_Ring + (m_Read & m_Mask));
        Consumed(entry->isRecord != 0 ? kRecordEntry : BytesEntrySize(entry->length));
    }
    // Consumer only: whether a Peek would find a value.
    bool HasValue()
    {
        if (m_Read != m_SeenWrite)
            return true;
        m_SeenWrite = m_Written.load(std::memory_order_acquire);
        return m_Read != m_SeenWrite;
    }
    // Exact on the producer's and the consumer's thread as of their own last operation; the other side's
    // count may lag a little.
    int32_t GetCount() const
    {
        const uint32_t popped = uint32_t(m_ReadState.load(std::memory_order_relaxed) >> 32);
        const int32_t count = int32_t(m_Pushed.load(std::memory_order_relaxed) - popped);
        return count > 0 ? count : 0;
    }
    // Once neither thread uses the ring any more: gives each queued record to release and drops the bytes.
    template<typename Release>
    void Discard(Release release)
    {
        m_SeenWrite = m_Written.load(std::memory_order_acquire);
        Front front;
        while (Peek(front))
        {
            Drop(front);
            if (front.record != nullptr)
                release(front.record);
        }
    }

private:
    struct Entry
    {
        uint16_t length;
        uint8_t channelId;
        uint8_t isRecord;
        uint32_t unused;
    };
    static constexpr uint32_t kRecordEntry = sizeof(Entry) + 8;

    static uint32_t BytesEntrySize(uint32_t length) { return uint32_t(sizeof(Entry)) + ((length + 7) & ~7u); }
    // Whether an entry of size bytes leaves room for a record entry for each of the values still allowed
    // after it: with that kept, Push always finds room while HasRoom holds.
    bool KeepsRoomFor(uint32_t size) const
    {
        const int64_t queued = int64_t(m_Pushed.load(std::memory_order_relaxed) - m_SeenPopped) + 1;
        const int64_t kept = (int64_t(m_Limit) - queued) * kRecordEntry;
        return int64_t(m_Write + size - m_SeenRead) + (kept > 0 ? kept : 0) <= int64_t(m_Mask) + 1;
    }
    void Consumed(uint32_t size)
    {
        m_Read += size;
        ++m_Popped;
        // The producer may write over the entry once it sees this.
        m_ReadState.store((uint64_t(m_Popped) << 32) | m_Read, std::memory_order_release);
    }
    void Publish(uint32_t size)
    {
        m_Write += size;
        m_Pushed.store(m_Pushed.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        m_Written.store(m_Write, std::memory_order_release);
    }
    // The consumer's position and count, read together.
    void Refresh()
    {
        const uint64_t state = m_ReadState.load(std::memory_order_acquire);
        m_SeenRead = uint32_t(state);
        m_SeenPopped = uint32_t(state >> 32);
    }

    uint32_t m_Limit;
    uint32_t m_LargestBytes;
    uint32_t m_LargestEntry;
    uint32_t m_Mask;
    uint8_t* m_Ring;
    // Producer side.
    alignas(64) uint32_t m_Write = 0;
    uint32_t m_SeenRead = 0;
    uint32_t m_SeenPopped = 0;
    std::atomic<uint32_t> m_Pushed{0};
    std::atomic<uint32_t> m_Written{0};
    // Consumer side, on its own cache line.
    alignas(64) uint32_t m_Read = 0;
    uint32_t m_Popped = 0;
    uint32_t m_SeenWrite = 0;
    std::atomic<uint64_t> m_ReadState{0};
};
