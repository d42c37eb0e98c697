// A host's received events, from the I/O thread to the receiving thread: one producer, one consumer, one
// order. A connection's data message of up to a datagram travels as its bytes in the ring, behind what the
// receive checks of it; any other event as its record's address in the same ring. The datagram and the
// record's memory of a message in the ring stay on the I/O thread; the record stays counted in the host's
// pool (so the pool's limit and its drops stand) until the receive has read the message.
#pragma once

#include <cstdint>
#include <cstring>

#include "Modules/Oknet/OknetEntryRing.h"
#include "Modules/Oknet/OknetPacket.h"

class OknetReceiveQueue : public OknetEntryRing
{
public:
    // Up to limit events (the records the host's pool can hand out), messages of up to largestBytes in the ring.
    OknetReceiveQueue(uint32_t limit, uint32_t largestBytes) : OknetEntryRing(limit, largestBytes + sizeof(Tag)) {}

    // Producer only: queues a data message's bytes with its connection, session, generation and channel.
    // False (nothing queued) when the message is too long or the ring keeps its room for records: the
    // message then goes as its record.
    bool PushBytes(const OknetMessage& message)
    {
        if (message.length > GetLargestBytes() - sizeof(Tag))
            return false;
        uint8_t* to = ReserveBytes(uint32_t(sizeof(Tag)) + message.length);
        if (to == nullptr)
            return false;
        const Tag tag = {message.connectionId, message.sessionId, message.generation, message.combined, 0};
        std::memcpy(to, &tag, sizeof(tag));
        std::memcpy(to + sizeof(tag), message.cursor, message.length);
        CommitBytes(uint32_t(sizeof(Tag)) + message.length, message.channelId);
        return true;
    }
    // Consumer only: the next event, false when none is queued. A record is taken off the ring; a message in
    // the ring is written into view, whose cursor reads the ring in place, and stays queued until DropFront
    // (its record's count then goes back to the pool, see OknetRecordAllocator::ReturnPromised).
    bool Take(OknetMessage*& event, OknetMessage& view)
    {
        Front front;
        if (!Peek(front))
            return false;
        if (front.record != nullptr)
        {
            Drop(front);
            event = front.record;
            return true;
        }
        Tag tag;
        std::memcpy(&tag, front.bytes, sizeof(tag));
        view.packet = nullptr;
        view.cursor = front.bytes + sizeof(tag);
        view.length = uint16_t(front.length - sizeof(tag));
        view.generation = tag.generation;
        view.sessionId = tag.sessionId;
        view.combined = tag.combined;
        view.connectionId = tag.connectionId;
        view.channelId = front.channelId;
        view.eventKind = kOknetEventData;
        event = &view;
        return true;
    }

private:
    struct Tag
    {
        uint16_t connectionId;
        uint16_t sessionId;
        uint8_t generation;
        uint8_t combined;
        uint16_t unused;
    };
};
