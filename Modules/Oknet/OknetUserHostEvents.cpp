// The application's side of a host: queued sends and the events a receive hands out.
#include <cstring>
#include <new>

#include "Modules/Oknet/OknetHost.h"
#include "Modules/Oknet/OknetNetLibraryManager.h"
#include "Modules/Oknet/OknetUtility.h"
#include "Runtime/Allocator/MemoryMacros.h"

void OknetVirtualUserHost::Release(OknetMessage* message)
{
    if (message == nullptr)
        return;
    // The packet reference goes first, while the record holding its pointer still exists.
    // allocationKind then picks the pool: a record must return to the one it came from.
    OknetReleasePacketReference(message->packet, m_Library.GetReceivedBus(), false);
    if (message->allocationKind == kOknetFromSentEvents)
        m_SentEventBus->Free(message);
    else
        m_ReceivedEventBus->Free(message);
}

namespace
{
    // The shared-order header of a message on a channel of an order group; its length.
    uint32_t WriteOrderBytes(OknetChannel& channel, bool reliable, uint8_t* payload)
    {
        if (channel.group == nullptr)
            return 0;
        OknetOrderGroup& group = *channel.group;
        // A reliable message opens a new order number and restarts the counter; unreliable ones
        // repeat the number and count up behind it. After order 4, a reliable message writes 5,
        // the next two unreliable ones write 5,0,1 and 5,0,2, and the next reliable one writes 6.
        // Each call uses up a number, so call it only for a message that will be queued.
        if (reliable)
        {
            payload[0] = ++group.sendOrder;
            group.sendCounter = 0;
            return 1;
        }
        payload[0] = group.sendOrder;
        Oknet::WriteU16BE(payload + 1, ++group.sendCounter);
        return 3;
    }
}

// Cuts a long message into records that each own a packet and queues them in order. Whatever can
// refuse the message is checked or taken in a first stage, so a failure has only packets to give
// back and the queue does not receive part of a message.
bool OknetVirtualUserHost::QueueFragments(OknetConnectionSlot& slot, OknetChannel& channel, const uint8_t* bytes,
    int32_t length, TransportError& error)
{
    const OknetCompiledConnectionConfig& config = *slot.config;
    const uint32_t fragmentSize = config.m_ProtocolRequired.m_FragmentSize
        ? config.m_ProtocolRequired.m_FragmentSize
        : 1;
    // Rounds up: 2500 bytes in fragments of 1000 give 3499 / 1000 = 3.
    const uint32_t count = (uint32_t(length) + fragmentSize - 1) / fragmentSize;
    const uint32_t queueSize = config.m_ProtocolOptional.m_MaxSentMessageQueueSize;
    const int32_t room = int32_t(queueSize) - slot.sendQueue->GetCount();
    // More fragments than the whole queue holds can't succeed however long the caller waits, hence
    // a different error from the one for a queue that is merely full now.
    if (count > queueSize)
    {
        OKNET_LOG_WARNING(OKNET_SOURCE_HOST, "Number of fragments {%d} is greater than maximum allowed {%d}",
            int(count), int(queueSize));
        error = TransportError::MessageTooLong;
        return false;
    }
    // The second test also keeps the packets array below within its bounds.
    if (int32_t(count) > room || count > kOknetMaxFragments)
    {
        OKNET_LOG(OKNET_SOURCE_HOST, "no free events for long message in the pool");
        slot.connection->pendingSend++;
        error = TransportError::NoResources;
        return false;
    }
    // Asks for all the records at once, and for packets large enough to hold a fragment behind the
    // headroom.
    if (m_SentEventBus->GetCapacity() - uint64_t(m_SentEventBus->GetLiveCount()) < count ||
        fragmentSize + kOknetSendHeadroom > m_Library.GetSentMessagesBus().GetPacketCapacity())
    {
        error = TransportError::NoResources;
        return false;
    }
    OknetPacket* packets[kOknetMaxFragments] = {};
    for (uint32_t j = 0; j < count; ++j)
    {
        packets[j] = m_Library.GetSentMessagesBus().Take();
        if (packets[j] == nullptr)
        {
            // Gives back the packets taken so far: a failure at j = 2 returns 0 and 1.
            for (uint32_t k = 0; k < j; ++k)
                m_Library.GetSentMessagesBus().Release(packets[k]);
            OKNET_LOG_WARNING(OKNET_SOURCE_HOST, "no free memory for long message");
            error = TransportError::MessageTooLong;
            return false;
        }
    }
    for (uint32_t j = 0; j < count; ++j)
    {
        // The last fragment takes the rest: 2500 - 2 * 1000 = 500 bytes.
        const uint32_t part = j + 1 == count ? uint32_t(length) - j * fragmentSize : fragmentSize;
        memcpy(packets[j]->Data() + kOknetSendHeadroom, bytes + j * fragmentSize, part);
        OknetMessage* message = new (m_SentEventBus->Allocate()) OknetMessage();
        message->allocationKind = kOknetFromSentEvents;
        message->packet = packets[j];
        message->cursor = packets[j]->Data() + kOknetSendHeadroom;
        message->length = uint16_t(part);
        message->fragmentCount = uint8_t(count);
        message->fragmentIndex = uint8_t(j);
        message->hostId = uint32_t(m_HostId);
        message->connectionId = slot.connectionId;
        message->channelId = channel.id;
        slot.sendQueue->Push(message);
    }
    return true;
}

// Checks the arguments and the connection, then sends the message one of three ways: as fragments,
// as bytes in the queue's ring, or as a record. Order numbers are written only once nothing can
// refuse the message any more, so a failed call leaves no gap in a group's order.
bool OknetVirtualUserHost::QueueMessage(int32_t connectionId, int32_t channelId, const uint8_t* bytes, int32_t length,
    TransportError& error)
{
    error = TransportError::Ok;
    if (bytes == nullptr)
    {
        OKNET_LOG_ERROR(OKNET_SOURCE_HOST, "Data buffer is not initialized");
        error = TransportError::WrongOperation;
        return false;
    }
    // Id 0 is refused: PopQueuedEvent uses it for broadcast events, not for a connection.
    if (connectionId < 1 || connectionId >= m_SlotCount)
    {
        error = TransportError::WrongConnection;
        return false;
    }
    OknetConnectionSlot& slot = m_Slots[connectionId];
    OknetConnection& connection = *slot.connection;
    if (channelId < 0 || channelId >= connection.channelCount)
    {
        OKNET_LOG_ERROR(OKNET_SOURCE_HOST, "Wrong channelId {%d} for connectionId {%d}", int(channelId),
            int(connectionId));
        error = TransportError::WrongChannel;
        return false;
    }
    if (slot.state.load(std::memory_order_acquire) != kOknetConnectionConnected)
    {
        OKNET_LOG_WARNING(OKNET_SOURCE_HOST, "Attempt to send to not connected connection {%d}", int(connectionId));
        error = TransportError::WrongConnection;
        return false;
    }
    OknetChannel& channel = connection.channels[channelId];
    const bool reliable = (channel.flags & kOknetQosReliable) != 0;
    const bool fragmented = (channel.flags & kOknetQosFragmented) != 0;
    if (!fragmented && (uint32_t(length) > channel.sendLimit || length >= 32768))
    {
        const uint32_t packetSize = slot.config->m_ProtocolRequired.m_PacketSize;
        OKNET_LOG_WARNING(OKNET_SOURCE_HOST,
            "Channel {%d} for connection {%d} does not support fragmented messages; MTU: {%d}, message length: {%d}, "
            "max length {%d} ",
            int(channelId), int(connectionId), int(packetSize), int(length), int(packetSize - 38));
        error = TransportError::MessageTooLong;
        return false;
    }
    if (fragmented)
        return QueueFragments(slot, channel, bytes, length, error);
    // Must come before both ways of queueing below: ReserveBytes looks at ring space alone, and
    // the result of Push is not looked at.
    if (!slot.sendQueue->HasRoom(int32_t(slot.config->m_ProtocolOptional.m_MaxSentMessageQueueSize)))
    {
        connection.pendingSend++;
        error = TransportError::NoResources;
        return false;
    }
    // Has to match what WriteOrderBytes returns, as space is set aside before the header is
    // written. For 20 bytes on an unreliable channel of a group, 23 are reserved, 3 + 20 written
    // and 23 committed.
    const uint32_t groupBytes = channel.group == nullptr ? 0 : (reliable ? 1 : 3);
    // A small message travels as its bytes in the queue while it keeps room for them. Its one record is
    // promised with the pool's check made under the allocation lock.
    uint8_t* queued = nullptr;
    // State updates stay out of the ring because a newer one must be able to replace them while
    // they wait. A null from ReserveBytes is no failure: the message goes on as a record.
    if ((channel.flags & kOknetQosStateUpdate) == 0 && uint32_t(length) + groupBytes <= OknetSendQueue::kLargestBytes)
        queued = slot.sendQueue->ReserveBytes(uint32_t(length) + groupBytes);
    if (queued != nullptr)
    {
        // A reservation changes nothing the consumer sees, so returning without CommitBytes is
        // enough to give it up. The promised record is taken later, by the queue's Pop.
        if (!m_SentEventBus->Promise())
        {
            OKNET_LOG(OKNET_SOURCE_HOST, "no free events for message in the pool");
            error = TransportError::NoResources;
            return false;
        }
        const uint32_t orderBytes = WriteOrderBytes(channel, reliable, queued);
        Oknet::CopyBytes(queued + orderBytes, bytes, size_t(length));
        // Comes last: it publishes the entry, and the consumer may read the bytes from then on.
        slot.sendQueue->CommitBytes(uint32_t(length) + orderBytes, uint8_t(channelId));
        return true;
    }
    // A state update may need a second record, the token that carries it through the queue.
    const uint64_t needed = (channel.flags & kOknetQosStateUpdate) != 0 ? 2 : 1;
    // With capacity 128 and 127 live, a plain message still passes (128 < 128 is false) while a
    // state update is refused (128 < 129).
    if (m_SentEventBus->GetCapacity() < uint64_t(m_SentEventBus->GetLiveCount()) + needed)
    {
        OKNET_LOG(OKNET_SOURCE_HOST, "no free events for message in the pool");
        error = TransportError::NoResources;
        return false;
    }
    // Other small messages need no datagram buffer: they travel inside their records.
    OknetPacket* packet = nullptr;
    // The ring has the same size limit, so a message it turned away for lack of space fits in its
    // record here.
    if (uint32_t(length) + groupBytes > kOknetInlinePayload)
    {
        packet = m_Library.GetSentMessagesBus().Take();
        if (packet == nullptr)
        {
            OKNET_LOG_ERROR(OKNET_SOURCE_HOST, "No memory to allocate message with len {%d} ", int(length));
            error = TransportError::NoResources;
            return false;
        }
    }
    void* memory = m_SentEventBus->Allocate();
    if (memory == nullptr)
    {
        OKNET_LOG(OKNET_SOURCE_HOST, "No free outgoing events for connectionId {%d}, channelId {%d}", int(connectionId),
            int(channelId));
        m_Library.GetSentMessagesBus().Release(packet);
        error = TransportError::NoResources;
        return false;
    }
    uint8_t* payload = packet != nullptr ? packet->Data() + kOknetSendHeadroom : OknetMessage::InlineBytesOf(memory);
    const uint32_t orderBytes = WriteOrderBytes(channel, reliable, payload);
    Oknet::CopyBytes(payload + orderBytes, bytes, size_t(length));
    // The payload is already in place when the record is constructed, so the constructor must not
    // write to the inline bytes.
    OknetMessage* message = new (memory) OknetMessage();
    message->allocationKind = kOknetFromSentEvents;
    message->packet = packet;
    message->cursor = payload;
    message->length = uint16_t(uint32_t(length) + orderBytes);
    message->hostId = uint32_t(m_HostId);
    message->connectionId = uint16_t(connectionId);
    message->channelId = uint8_t(channelId);
    if ((channel.flags & kOknetQosStateUpdate) != 0)
    {
        // The exchange hands each record to a single taker, so whoever gets the pointer owns it.
        // Replacing an older update queues no second token: updates A, B and C with none taken in
        // between release A and B and leave C with the one token queued for A.
        OknetMessage* older = channel.latestUnsent.exchange(message, std::memory_order_acq_rel);
        if (older != nullptr)
        {
            Release(older);
            return true;
        }
        void* tokenMemory = m_SentEventBus->Allocate();
        if (tokenMemory == nullptr)
            return true;
        OknetMessage* token = new (tokenMemory) OknetMessage();
        token->allocationKind = kOknetFromSentEvents;
        token->eventKind = kOknetEventStateToken;
        token->connectionId = uint16_t(connectionId);
        token->channelId = uint8_t(channelId);
        // Only the token enters the queue; the update itself stays in latestUnsent, where the next
        // one can still replace it.
        message = token;
    }
    slot.sendQueue->Push(message);
    return true;
}

void OknetVirtualUserHost::ResetCallerError(TransportError& error)
{
    OKNET_LOG_WARNING(OKNET_SOURCE_HOST, "Before call Receive function, error should be set to OK");
    error = TransportError::Ok;
}

void OknetVirtualUserHost::DropWrongSession(OknetMessage* message)
{
    OKNET_CONSOLE("Log: Dropping evnt belonging wrong session\n");
    Release(message);
}

// Swaps the given update for a newer unread one if there is one. The caller must go on with the
// returned pointer, as current may have been released. The exchange leaves null behind, so a token
// that arrives later finds nothing and PopQueuedEvent skips it.
OknetMessage* OknetVirtualUserHost::TakeNewerStateUpdate(OknetMessage* current)
{
    OknetChannel& channel = m_Slots[current->connectionId].connection->channels[current->channelId];
    OknetMessage* latest = channel.latestUnread.exchange(nullptr, std::memory_order_acq_rel);
    if (latest == nullptr)
        return current;
    Release(current);
    return latest;
}

// Takes events off the receive queue until one is worth reporting, and answers Nothing once the
// queue is empty. Events from another generation or session, or for a slot in an unfitting state,
// are released on the way. It also carries out this thread's share of the connection state
// changes.
TransportEventType OknetVirtualUserHost::PopQueuedEvent(uint8_t generation, int32_t& connectionId, int32_t& channelId,
    uint8_t* buffer, int32_t bufferSize, int32_t& receivedSize, TransportError& error)
{
    bool handedOut = false;
    OknetMessage* event = nullptr;
    while (m_ReceivedEvents->Pop(event))
    {
        if (event->generation != generation)
        {
            Release(event);
            continue;
        }
        // Tested before the slot is looked up, so the session check does not apply. The record is
        // kept in m_Current instead of being released, and only its size is reported; buffer is
        // not written.
        if (event->connectionId == 0)
        {
            m_Current = event;
            connectionId = 0;
            channelId = 0;
            receivedSize = event->length;
            return TransportEventType::BroadcastEvent;
        }
        OknetConnectionSlot& slot = m_Slots[event->connectionId];
        // A slot draws a new session id when its disconnect is reported, so events left over from
        // the earlier connection stop here.
        if (event->sessionId != slot.sessionId.load(std::memory_order_relaxed))
        {
            DropWrongSession(event);
            continue;
        }
        const uint32_t state = slot.state.load(std::memory_order_acquire);
        if (event->channelId == kOknetConnectionEventChannel)
        {
            // The record is only a signal: the slot's state, already read, decides what it means.
            Release(event);
            if (state == kOknetConnectionDropping)
            {
                // Stored before the event is posted, so whoever handles that event finds the new
                // state. The caller is told nothing yet.
                slot.state.store(kOknetConnectionDropAcknowledged, std::memory_order_release);
                PostConnectionEvent(slot, kOknetEventDropAcknowledged);
                continue;
            }
            if (state == kOknetConnectionDisconnected)
            {
                connectionId = slot.connectionId;
                channelId = 0;
                receivedSize = 0;
                // Reads the reason and clears it in one step, so the slot's next connection does
                // not inherit it.
                error = TransportError(slot.error.exchange(0, std::memory_order_relaxed));
                slot.sessionId.store(Oknet::DrawSessionId(), std::memory_order_relaxed);
                slot.connection->workerIndex.store(kOknetNoWorker, std::memory_order_release);
                // Free is stored last, with release order: whoever sees it with an acquire load
                // also sees the new session id and the cleared worker.
                slot.state.store(kOknetConnectionFree, std::memory_order_release);
                return TransportEventType::DisconnectEvent;
            }
            if (state == kOknetConnectionConnectPending)
            {
                // The sender halves of the order groups belong to this thread: a slot used before starts its
                // order numbers where the peer's fresh receiver expects them.
                OknetConnection& connection = *slot.connection;
                // After the reset the first reliable message of a group carries order 1, and an
                // unreliable one sent before it carries 0,0,1. This is done before the slot
                // becomes connected, since QueueMessage refuses to send until then.
                for (uint32_t g = 0; g < connection.groupCount; ++g)
                {
                    connection.groups[g].sendOrder = 0;
                    connection.groups[g].sendCounter = 0;
                }
                slot.state.store(kOknetConnectionConnected, std::memory_order_release);
                connectionId = slot.connectionId;
                channelId = 0;
                return TransportEventType::ConnectEvent;
            }
            continue;
        }
        if ((state & kOknetStateAcceptsData) == 0 || state == kOknetConnectionConnecting)
        {
            Release(event);
            continue;
        }
        // A token only says that an update is waiting in latestUnread. Its channel id must be read
        // before it is released. Null means the update has already been taken, so there is nothing
        // left to report.
        if (event->eventKind == kOknetEventStateToken)
        {
            OknetMessage* latest = slot.connection->channels[event->channelId].latestUnread.exchange(nullptr,
                std::memory_order_acq_rel);
            Release(event);
            if (latest == nullptr)
                continue;
            event = latest;
        }
        const TransportEventType type = HandOut(event, connectionId, channelId, buffer, bufferSize, receivedSize, error,
            handedOut);
        // When HandOut reports nothing handed out, its result is ignored and the loop moves on to
        // the next event.
        if (handedOut)
            return type;
    }
    return TransportEventType::Nothing;
}
