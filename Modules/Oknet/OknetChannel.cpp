// The receive side of a connection's channels: user packets through their checks, acknowledgements,
// and delivery of each message by its channel's QoS.
#include <cstring>
#include <new>

#include "Modules/Oknet/OknetHost.h"
#include "Modules/Oknet/OknetNetLibraryManager.h"
#include "Modules/Oknet/OknetUtility.h"
#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
    // Ahead by 1 to 127 modulo 256.
    bool OknetChannelIsNewer(uint8_t sequence, uint8_t last)
    {
        // The cast keeps the distance modulo 256: 3 after 250 gives 9 and is newer, 250 after 3
        // gives 247 and is not. An equal number gives 0 and is not newer.
        const uint8_t d = uint8_t(sequence - last);
        return d >= 1 && d <= 127;
    }

    bool OknetChannelMarkBlock(uint16_t sequence, void* userData)
    {
        return static_cast<OknetConnection*>(userData)->receivedWindow.Mark(sequence);
    }
}

// Ends the ownership of a message: first its packet reference, which is read from the record, then
// the record itself, which goes back to the pool that allocationKind selects. Null is accepted,
// which Deliver relies on when no unread update was replaced.
void OknetHost::ReleaseMessage(OknetMessage* message)
{
    if (message == nullptr)
        return;
    OknetReleasePacketReference(message->packet, m_Library.GetReceivedBus(), true);
    if (message->allocationKind == kOknetFromSentEvents)
        m_SentEventRecords->Free(message);
    else
        m_EventRecords->Free(message);
}

// Takes over the event. If the queue refuses it, the event is released and no notification is
// sent, so the caller must not touch it after the call in either case.
void OknetHost::PushEvent(OknetMessage* event)
{
    if (!m_Events->Push(event))
    {
        ReleaseMessage(event);
        return;
    }
    m_Library.GetConfig().m_NetworkEventAvailable(int32_t(m_HostId));
}

// Returns null when the pool has no record left. The channel id is a default that Deliver
// overwrites for a state token.
OknetMessage* OknetHost::NewEvent(OknetConnection& connection)
{
    void* memory = m_EventRecords->Allocate();
    if (memory == nullptr)
        return nullptr;
    OknetMessage* event = new (memory) OknetMessage();
    event->hostId = m_HostId;
    event->generation = m_Generation;
    event->connectionId = connection.connectionId;
    event->sessionId = connection.SessionId();
    event->channelId = kOknetConnectionEventChannel;
    return event;
}

// Takes a user datagram through the connection state, the header check, the acknowledgements and
// the supply of records before ReadMessages touches a channel. Each step can end the work, and
// what earlier steps changed stays changed.
void OknetHost::DispatchUser(OknetPacket* packet, uint32_t now)
{
    const uint8_t* data = packet->Data();
    const size_t length = packet->length;
    const uint16_t id = Oknet::ReadU16BE(data);
    OknetConnection& connection = m_Connections[id];
    const uint32_t state = connection.State();
    if ((state & kOknetStateAcceptsData) == 0 || state == kOknetConnectionConnecting)
    {
        CountedCheck(data, length);
        return;
    }
    const bool accepting = state == kOknetConnectionAccepting;
    const uint8_t acksType = connection.config->m_ProtocolRequired.m_AcksType;
    const OknetUserPacketCheck check = OknetCheckUserPacket(data, length, connection.remoteSession, accepting,
        connection.history, m_MaxPacketSize, acksType);
    // These results leave before lastReceiveTime is set, so such packets do not count as a sign of
    // life from the peer. Of the three, only LostTooMany also requests a drop.
    if (check.result == OknetDatagramResult::WrongSession || check.result == OknetDatagramResult::Duplicate ||
        check.result == OknetDatagramResult::LostTooMany)
    {
        Count(check.result);
        if (check.result == OknetDatagramResult::LostTooMany)
            RequestDrop(connection);
        return;
    }
    if (accepting)
    {
        Complete(connection, check.packetId);
    }
    else
    {
        // Lost packets go into both totals: with check.lost at 2, receivedPackets grows by 3 and
        // lostPackets by 2.
        connection.receivedPackets += uint32_t(check.lost) + 1;
        connection.lostPackets += uint32_t(check.lost);
    }
    connection.lastReceiveTime = now;
    const size_t headerSize = check.headerSize;
    if (check.result == OknetDatagramResult::Malformed)
    {
        connection.slot->error.store(uint8_t(TransportError::BadMessage), std::memory_order_relaxed);
        Count(OknetDatagramResult::Malformed);
        RequestDrop(connection);
        return;
    }
    if (acksType != 0 && !ApplyAcks(connection, Oknet::ReadU16BE(data + 6), data + 8))
    {
        Count(OknetDatagramResult::Malformed);
        RequestDrop(connection);
        return;
    }
    // Every message of the datagram needs a record (and a state update a second one for its notice): without
    // enough of them it is dropped whole, before any reliable number is marked as received.
    uint32_t needed = 1;
    if (connection.protocol == kOknetProtocolOpen)
        needed += 2 *
            uint32_t(OknetMessageCursor::CountMessages(data + headerSize, length - headerSize, connection.wireChannels,
                connection.channelCount));
    // Three messages make needed 7, so at least m_EventReserve + 7 records must be free.
    // Acknowledgements applied above stay applied when the datagram is dropped here.
    const uint64_t free = m_EventRecords->GetCapacity() - uint64_t(m_EventRecords->GetLiveCount());
    if (free < m_EventReserve + needed)
    {
        m_Library.m_OverflowDropCount.fetch_add(1, std::memory_order_relaxed);
        Count(OknetDatagramResult::Ignored);
        return;
    }
    if (connection.protocol == kOknetProtocolOpen)
        ReadMessages(connection, packet, headerSize, now);
    Count(OknetDatagramResult::UserPacket);
    if (connection.ackOwed != 0)
        m_Worker->timer->AddAck(connection.ackEntry, connection.config->m_ProtocolOptional.m_AckDelay / 2, now);
}

// Pulls messages from the cursor one at a time, gives each its own record and hands it to Deliver,
// which then owns it. Messages delivered before a bad one stay delivered.
void OknetHost::ReadMessages(OknetConnection& connection, OknetPacket* packet, size_t offset, uint32_t now)
{
    (void)now;
    OknetMessageCursor cursor(packet->Data() + offset, packet->length - offset, connection.wireChannels,
        connection.channelCount, &OknetChannelMarkBlock, &connection);
    OknetWireMessage wire;
    for (;;)
    {
        const OknetCursorResult result = cursor.Next(wire);
        if (cursor.IsAckOwed())
            connection.ackOwed = 3;
        if (result == OknetCursorResult::End)
            return;
        if (result != OknetCursorResult::Message)
        {
            connection.slot->error.store(uint8_t(TransportError::BadMessage), std::memory_order_relaxed);
            RequestDrop(connection);
            return;
        }
        OknetChannel& channel = connection.channels[wire.channelId];
        const uint8_t* header = wire.header;
        if (channel.individuallyAcknowledged)
        {
            // A number seen before is a resend: the peer lacks the acknowledgement, which is owed again (with
            // the sent window full, nothing else would carry it).
            connection.ackOwed = 3;
            if (!connection.receivedWindow.Mark(Oknet::ReadU16BE(header)))
                continue;
        }
        void* memory = m_EventRecords->Allocate();
        if (memory == nullptr)
            return;
        OknetMessage* message = new (memory) OknetMessage();
        // The message points into the datagram instead of copying it, so it holds a reference of
        // its own until ReleaseMessage or CompleteFragments drops it.
        packet->referenceCount.fetch_add(1, std::memory_order_relaxed);
        message->packet = packet;
        message->cursor = wire.payload;
        message->length = uint16_t(wire.payloadLength);
        message->combined = wire.combined ? 1 : 0;
        message->hostId = m_HostId;
        message->generation = m_Generation;
        message->connectionId = connection.connectionId;
        message->sessionId = connection.SessionId();
        message->channelId = wire.channelId;
        if ((channel.flags & kOknetQosFragmented) != 0)
        {
            message->sequence = header[0];
            message->fragmentIndex = wire.combined ? 0 : header[1];
            message->fragmentCount = wire.combined ? 1 : header[2];
        }
        else if ((channel.flags & (kOknetQosSequenced | kOknetQosStateUpdate)) != 0 &&
            !channel.individuallyAcknowledged)
        {
            message->sequence = header[0];
        }
        Deliver(connection, channel, message);
    }
}

// Merges the peer's bitmap into the sent window and frees the records it newly acknowledges.
// Returns false only for a base past bound: with bound 100, base 103 gives ahead 3 and is refused,
// while 92 gives 65528 and is accepted as 8 behind.
bool OknetHost::ApplyAcks(OknetConnection& connection, uint16_t base, const uint8_t* bitmap)
{
    OknetSentMessageWindow& window = connection.sent;
    const uint16_t ahead = uint16_t(base - window.bound);
    if (ahead != 0 && ahead < 32768)
        return false;
    const uint32_t size = window.size;
    const uint32_t e = uint16_t(window.bound - base);
    if (size == 0 || e > size)
        return true;
    const uint32_t bytes = size / 8;
    // Both bitmaps start at their oldest number, so a base 8 behind puts the window's first byte
    // opposite bitmap[1]. With size 64 that leaves 7 bytes to compare.
    for (uint32_t i = 0; i + e / 8 < bytes; ++i)
    {
        const uint32_t own = (window.start + i) % bytes;
        const uint8_t added = uint8_t(bitmap[e / 8 + i] & ~window.bitmap[own]);
        if (added == 0)
            continue;
        window.bitmap[own] |= added;
        for (uint32_t j = 0; j < 8; ++j)
        {
            // The highest bit is the lowest number: with bound 163 and size 64, byte 1 and bit 2
            // mean 163 - 64 + 1 + 8 + 2 = 110.
            if ((added & (0x80u >> j)) == 0)
                continue;
            // The window holds the numbers bound - size + 1 to bound, oldest first.
            const uint32_t slotIndex = window.SlotOf(uint16_t(window.bound - size + 1 + 8 * i + j));
            if (slotIndex >= size)
                continue;
            OknetSentRecord* record = window.slots[slotIndex];
            window.slots[slotIndex] = nullptr;
            ReleaseSent(connection, record);
        }
    }
    // Slides the window over its oldest bytes while they are fully acknowledged. The cleared byte
    // becomes the newest one: with size 64, bound 163 goes to 171 and the window then covers 108
    // to 171.
    for (uint32_t k = 0; k < bytes && window.bitmap[window.start] == 0xFF; ++k)
    {
        window.bitmap[window.start] = 0;
        window.bound = uint16_t(window.bound + 8);
        window.start = uint16_t((window.start + 1) % bytes);
    }
    return true;
}

void OknetHost::ReleaseSent(OknetConnection&, OknetSentRecord* record)
{
    if (record == nullptr)
        return;
    // Unlinked before it is freed, or the list would keep pointing at a record that may be handed
    // out again.
    record->entry.link.Unlink();
    m_SentRecords->Free(record);
}

void OknetHost::DeliverNow(OknetMessage* message)
{
    PushEvent(message);
}

// Picks the delivery rule from the channel and passes on ownership of the message. The order of
// the tests matters: a fragmented channel can be sequenced too, and DeliverFragment handles that
// case itself.
void OknetHost::Deliver(OknetConnection& connection, OknetChannel& channel, OknetMessage* message)
{
    const uint8_t flags = channel.flags;
    if (channel.group != nullptr)
    {
        DeliverOrdered(connection, channel, message);
        return;
    }
    if ((flags & kOknetQosStateUpdate) != 0)
    {
        if (!OknetChannelIsNewer(message->sequence, channel.lastReceived))
        {
            ReleaseMessage(message);
            return;
        }
        channel.lastReceived = message->sequence;
        // One slot holds the newest unread update; an older one still in it comes back from the
        // exchange and is released. The token carries the channel but no payload, so the update
        // stays in the slot if no token can be allocated.
        ReleaseMessage(channel.latestUnread.exchange(message, std::memory_order_acq_rel));
        OknetMessage* token = NewEvent(connection);
        if (token == nullptr)
            return;
        token->channelId = channel.id;
        token->eventKind = kOknetEventStateToken;
        DeliverNow(token);
        return;
    }
    if ((flags & kOknetQosFragmented) != 0)
    {
        DeliverFragment(connection, channel, message);
        return;
    }
    if ((flags & kOknetQosSequenced) != 0)
    {
        DeliverSequenced(connection, channel, message);
        return;
    }
    DeliverNow(message);
}

void OknetHost::DeliverSequenced(OknetConnection&, OknetChannel& channel, OknetMessage* message)
{
    if ((channel.flags & kOknetQosReliable) == 0)
    {
        if (!OknetChannelIsNewer(message->sequence, channel.lastReceived))
        {
            ReleaseMessage(message);
            return;
        }
        channel.lastReceived = message->sequence;
        DeliverNow(message);
        return;
    }
    const uint32_t d = uint8_t(message->sequence - channel.expected);
    // With expected 254 and ringBase 30 in a window of 32, message 1 has d 3 and goes to slot 33 %
    // 32 = 1. A number just behind expected wraps to a large d and is released as outside the
    // window.
    const uint32_t index = (channel.ringBase + d) % channel.window;
    if (d >= channel.window || channel.ring[index] != nullptr)
    {
        ReleaseMessage(message);
        return;
    }
    channel.ring[index] = message;
    // One arrival can free several: with 6 and 7 waiting, 5 delivers all three. Each slot is
    // emptied as it is taken, so the loop ends at the first gap.
    while (OknetMessage* next = channel.ring[channel.ringBase])
    {
        channel.ring[channel.ringBase] = nullptr;
        channel.ringBase = uint8_t((channel.ringBase + 1) % channel.window);
        ++channel.expected;
        DeliverNow(next);
    }
}

// Channels of a group share one order. A reliable message advances it and waits in the ring until
// its turn; an unreliable one is passed on only while its order byte equals the current one.
void OknetHost::DeliverOrdered(OknetConnection&, OknetChannel& channel, OknetMessage* message)
{
    OknetOrderGroup& group = *channel.group;
    const bool reliable = (channel.flags & kOknetQosReliable) != 0;
    const uint32_t orderBytes = reliable ? 1 : 3;
    if (message->length < orderBytes + 1 || message->combined)
    {
        ReleaseMessage(message);
        return;
    }
    const uint8_t order = message->cursor[0];
    if (!reliable)
    {
        const uint16_t counter = Oknet::ReadU16BE(message->cursor + 1);
        // The signed difference survives wrapping: after 65535 a counter of 2 gives 3 and passes,
        // while 65534 gives -1 and is dropped. An equal counter passes.
        if (order != group.currentOrder || int16_t(uint16_t(counter - group.lastCounter)) < 0)
        {
            ReleaseMessage(message);
            return;
        }
        group.lastCounter = counter;
        message->cursor += 3;
        message->length = uint16_t(message->length - 3);
        DeliverNow(message);
        return;
    }
    const uint32_t d = uint8_t(order - group.expected);
    const uint32_t index = (group.base + d) % kOknetOrderRing;
    if (d >= kOknetOrderRing || group.ring[index] != nullptr)
    {
        ReleaseMessage(message);
        return;
    }
    message->cursor += 1;
    message->length = uint16_t(message->length - 1);
    group.ring[index] = message;
    while (OknetMessage* next = group.ring[group.base])
    {
        group.ring[group.base] = nullptr;
        group.base = uint8_t((group.base + 1) % kOknetOrderRing);
        ++group.expected;
        // Moves with expected, so unreliable messages stamped with the previous order are dropped
        // from here on. The counter they are compared with starts over from 0.
        ++group.currentOrder;
        group.lastCounter = 0;
        DeliverNow(next);
    }
}

// Collects fragments per message number in a window of entries. Unsequenced channels deliver a
// message as soon as it is whole, sequenced ones only once it is the oldest in the window.
void OknetHost::DeliverFragment(OknetConnection& connection, OknetChannel& channel, OknetMessage* message)
{
    const uint8_t count = message->fragmentCount;
    // These limits keep the index inside the parts array of CompleteFragments.
    if (count == 0 || count > kOknetMaxFragments || message->fragmentIndex >= count)
    {
        ReleaseMessage(message);
        return;
    }
    const uint32_t window = channel.window;
    uint32_t d = uint8_t(message->sequence - channel.fragmentBaseNumber);
    if ((channel.flags & kOknetQosReliable) == 0)
    {
        // Numbers are 8-bit: up to 64 behind the base is a late copy, anything else ahead. A number a
        // window (at most 128) ahead gives up the messages still incomplete before it.
        const uint32_t reach = window < 128 ? window : 128;
        if (d >= 192)
        {
            ReleaseMessage(message);
            return;
        }
        if (d >= reach)
        {
            const bool inOrder = (channel.flags & kOknetQosSequenced) != 0;
            for (uint32_t k = 0; k < window; ++k)
            {
                OknetFragmentEntry& entry = channel.fragments[(channel.fragmentBase + k) % window];
                // On a sequenced channel whole messages may be held back by a gap, so they are
                // delivered now, oldest first. Fragments of incomplete ones are released, and
                // clearing done lets the entry be used again.
                if (inOrder && entry.received != 0 && entry.received == entry.count)
                    CompleteFragments(connection, channel, entry);
                while (OknetListNode* node = entry.fragments.PopFront())
                    ReleaseMessage(reinterpret_cast<OknetMessage*>(node));
                entry.received = entry.count = entry.done = 0;
            }
            channel.fragmentBase = 0;
            channel.fragmentBaseNumber = message->sequence;
            d = 0;
        }
    }
    if (d >= window)
    {
        ReleaseMessage(message);
        return;
    }
    OknetFragmentEntry& entry = channel.fragments[(channel.fragmentBase + d) % window];
    // Refuses a fragment of a message already completed, one whose count differs from the earlier
    // fragments, and an index already held. The cast from node to message needs link to be at the
    // start of OknetMessage.
    bool repeated = entry.done != 0 || (entry.received != 0 && entry.count != count);
    for (OknetListNode* node = entry.fragments.head.next; !repeated && node != &entry.fragments.head; node = node->next)
        repeated = reinterpret_cast<OknetMessage*>(node)->fragmentIndex == message->fragmentIndex;
    if (repeated)
    {
        ReleaseMessage(message);
        return;
    }
    entry.fragments.PushBack(&message->link);
    ++entry.received;
    entry.count = count;
    const bool sequenced = (channel.flags & kOknetQosSequenced) != 0;
    if (!sequenced)
    {
        // done stays set while an older message is incomplete, so that late copies are refused:
        // with base 10, a completed 11 keeps its entry, and completing 10 moves the base to 12.
        if (entry.received == entry.count)
            CompleteFragments(connection, channel, entry);
        // The base moves over every done entry at once, also when the base message itself just completed:
        // the sender admits numbers up to a window past the oldest one unacknowledged, so a base left one
        // behind would drop acknowledged fragments of a reliable channel for good.
        while (channel.fragments[channel.fragmentBase].done != 0)
        {
            channel.fragments[channel.fragmentBase].done = 0;
            channel.fragmentBase = uint8_t((channel.fragmentBase + 1) % window);
            ++channel.fragmentBaseNumber;
        }
        return;
    }
    for (;;)
    {
        OknetFragmentEntry& base = channel.fragments[channel.fragmentBase];
        // An empty entry has received equal to count, both 0, so the first test keeps it from
        // passing as complete.
        if (base.received == 0 || base.received != base.count)
            break;
        CompleteFragments(connection, channel, base);
        base.done = 0;
        channel.fragmentBase = uint8_t((channel.fragmentBase + 1) % window);
        ++channel.fragmentBaseNumber;
    }
}

// Requires as many distinct fragments as count, so that parts has no holes. Takes the fragments
// out of the entry, joins them if there are several and delivers the result as one message.
void OknetHost::CompleteFragments(OknetConnection&, OknetChannel&, OknetFragmentEntry& entry)
{
    OknetMessage* parts[kOknetMaxFragments] = {};
    uint32_t total = 0;
    while (OknetListNode* node = entry.fragments.PopFront())
    {
        OknetMessage* part = reinterpret_cast<OknetMessage*>(node);
        parts[part->fragmentIndex] = part;
        total += part->length;
    }
    const uint32_t count = entry.count;
    entry.received = entry.count = 0;
    entry.done = 1;
    OknetMessage* first = parts[0];
    if (count > 1)
    {
        // One buffer for the joined message; the first fragment's record carries it.
        OknetLinearAllocator& allocator = m_Library.GetFragmentAllocator();
        void* memory = allocator.Allocate(uint32_t(sizeof(OknetPacket) + total));
        OknetPacket* joined = memory ? new (memory) OknetPacket() : nullptr;
        if (joined == nullptr)
        {
            for (uint32_t i = 0; i < count; ++i)
                ReleaseMessage(parts[i]);
            return;
        }
        joined->allocationKind = kOknetFromFragmentAllocator;
        joined->joinedFrom = &allocator;
        joined->referenceCount.store(1, std::memory_order_relaxed);
        joined->capacity = total;
        joined->length = 0;
        uint8_t* out = joined->Data();
        for (uint32_t i = 0; i < count; ++i)
        {
            memcpy(out, parts[i]->cursor, parts[i]->length);
            out += parts[i]->length;
            if (i != 0)
                ReleaseMessage(parts[i]);
        }
        OknetPacket* old = first->packet;
        // The copy is finished, so the old packet's reference can go; the last holder returns the
        // packet to its bus.
        first->packet = nullptr;
        if (old->referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            old->bus->Release(old);
        first->packet = joined;
        first->cursor = joined->Data();
        first->length = uint16_t(total > 65535 ? 65535 : total);
        first->fragmentIndex = 0;
        first->fragmentCount = uint8_t(count);
        // Lengths above 65535 do not fit the record's field: the joined size is kept in the packet.
        joined->length = uint16_t(first->length);
        joined->capacity = total;
    }
    first->link = OknetListNode();
    DeliverNow(first);
}
