// A connection's send queue, from the sending thread to the I/O thread: one producer, one consumer, one
// order. A small message travels as its bytes in the ring (its record promised when queued, filled on the
// consumer's side from the records that thread keeps), any other as its record's address in the same ring.
#pragma once

#include <cstdint>
#include <new>

#include "Modules/Oknet/OknetEntryRing.h"
#include "Modules/Oknet/OknetPacket.h"
#include "Modules/Oknet/OknetUtility.h"

class OknetSendQueue : public OknetEntryRing
{
public:
    // Up to limit values; the records of small messages come from records (promised by the producer) and
    // carry the host id as hostId reads when they are filled.
    OknetSendQueue(OknetRecordAllocator& records, const int32_t& hostId, uint16_t connectionId, uint32_t limit)
        : OknetEntryRing(limit, kLargestBytes), m_Records(records), m_HostId(hostId), m_ConnectionId(connectionId)
    {
    }

    // The message bytes that travel in the ring at most.
    static constexpr uint32_t kLargestBytes = kOknetInlinePayload;

    // Consumer only. False when empty (or, for a small message, when no memory for its record can be had:
    // it stays queued). A message taken from the ring by Peek and Drop leaves its promised record to the
    // caller to give back (see OknetRecordAllocator::ReturnPromised).
    bool Pop(OknetMessage*& out)
    {
        Front front;
        if (!Peek(front))
            return false;
        if (front.record != nullptr)
        {
            Drop(front);
            out = front.record;
            return true;
        }
        void* memory = m_Records.TakePromised();
        if (memory == nullptr)
            return false;
        OknetMessage* message = new (memory) OknetMessage();
        uint8_t* payload = OknetMessage::InlineBytesOf(memory);
        Oknet::CopyBytes(payload, front.bytes, front.length);
        message->allocationKind = kOknetFromSentEvents;
        message->cursor = payload;
        message->length = uint16_t(front.length);
        message->hostId = uint32_t(m_HostId);
        message->connectionId = m_ConnectionId;
        message->channelId = front.channelId;
        Drop(front);
        out = message;
        return true;
    }

private:
    OknetRecordAllocator& m_Records;
    const int32_t& m_HostId;
    uint16_t m_ConnectionId;
};
