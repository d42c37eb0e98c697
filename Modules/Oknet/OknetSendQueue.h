// A connection's send queue, from the sending thread to the I/O thread: one producer, one consumer, one
// order. A small message travels as its bytes in a ring (its record promised when queued, filled on the
// consumer's side from the records that thread keeps), any other as its record's address in the same ring.
// A message so moves about its own bytes between the cores, not a record and a queue node.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#include "Modules/Oknet/OknetPacket.h"
#include "Modules/Oknet/OknetUtility.h"
#include "Runtime/Allocator/MemoryMacros.h"

class OknetSendQueue
{
public:
    // Up to limit values; the records of small messages come from records (promised by the producer) and
    // carry the host id as hostId reads when they are filled.
    OknetSendQueue(OknetRecordAllocator& records, const int32_t& hostId, uint16_t connectionId, uint32_t limit)
        : m_Records(records), m_HostId(hostId), m_ConnectionId(connectionId), m_Limit(limit)
    {
        // Every entry takes at least kRecordEntry bytes and the ring keeps room for limit of them (see
        // ReserveBytes), with as much again for message bytes.
        uint32_t capacity = 4096;
        while (capacity < uint64_t(limit) * kRecordEntry * 2)
            capacity *= 2;
        m_Mask = capacity - 1;
        // An entry that starts near the end runs on into the slack instead of wrapping.
        m_Ring = static_cast<uint8_t*>(LUDEX_MALLOC(kMemOknet, capacity + kLargestEntry));
    }
    ~OknetSendQueue() { LUDEX_FREE(kMemOknet, m_Ring); }
    OknetSendQueue(const OknetSendQueue&) = delete;
    OknetSendQueue& operator=(const OknetSendQueue&) = delete;

    // The message bytes that travel in the ring at most.
    static constexpr uint32_t kLargestBytes = kOknetInlinePayload;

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
    // Producer only: where a message of length bytes (at most kLargestBytes) is written, or null when the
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

    // The next value as the consumer sees it: a small message's bytes in the ring, or a record.
    struct Front
    {
        const uint8_t* bytes;
        uint32_t length;
        uint8_t channelId;
        // Null for a message in the ring.
        OknetMessage* record;
    };
    // Consumer only: the next value without taking it; false when empty. Drop takes it: a record is then
    // the caller's, and a message in the ring is gone with its promised record not yet given back (see
    // OknetRecordAllocator::ReturnPromised).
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

    // Consumer only. False when empty (or, for a small message, when no memory for its record can be had:
    // it stays queued).
    bool Pop(OknetMessage*& out)
    {
        if (!HasValue())
            return false;
        const Entry* entry = reinterpret_cast<const Entry*>(m_Ring + (m_Read & m_Mask));
        uint32_t size = kRecordEntry;
        if (entry->isRecord != 0)
            std::memcpy(&out, entry + 1, sizeof(out));
        else
        {
            void* memory = m_Records.TakePromised();
            if (memory == nullptr)
                return false;
            OknetMessage* message = new (memory) OknetMessage();
            uint8_t* payload = OknetMessage::InlineBytesOf(memory);
            Oknet::CopyBytes(payload, reinterpret_cast<const uint8_t*>(entry + 1), entry->length);
            message->allocationKind = kOknetFromSentEvents;
            message->cursor = payload;
            message->length = entry->length;
            message->hostId = uint32_t(m_HostId);
            message->connectionId = m_ConnectionId;
            message->channelId = entry->channelId;
            size = BytesEntrySize(entry->length);
            out = message;
        }
        Consumed(size);
        return true;
    }
    // Consumer only: whether a Pop would find a value.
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
    // Once neither thread uses the queue any more: gives each queued record to release; the promised
    // records of small messages are left to the pool, which goes with the host.
    template<typename Release>
    void Discard(Release release)
    {
        m_SeenWrite = m_Written.load(std::memory_order_acquire);
        while (m_Read != m_SeenWrite)
        {
            const Entry* entry = reinterpret_cast<const Entry*>(m_Ring + (m_Read & m_Mask));
            if (entry->isRecord != 0)
            {
                OknetMessage* message = nullptr;
                std::memcpy(&message, entry + 1, sizeof(message));
                release(message);
                m_Read += kRecordEntry;
            }
            else
                m_Read += BytesEntrySize(entry->length);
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
    static constexpr uint32_t kLargestEntry = sizeof(Entry) + ((kLargestBytes + 7) & ~7u);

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

    OknetRecordAllocator& m_Records;
    const int32_t& m_HostId;
    uint16_t m_ConnectionId;
    uint32_t m_Limit;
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
