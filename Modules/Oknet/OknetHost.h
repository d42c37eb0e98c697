// A transport host: the user host (OknetVirtualUserHost) scripts address by id, and its network end
// (OknetHost) that owns the UDP socket bound to the host's address and port, routes received datagrams
// to the worker of their connection and turns each connection's queued messages into datagrams.
#pragma once

#include <atomic>
#include <cstdint>

#include "Modules/Oknet/OknetConfiguration.h"
#include "Modules/Oknet/OknetConnection.h"
#include "Modules/Oknet/OknetDatagramReader.h"
#include "Modules/Oknet/OknetUtility.h"
#include "Modules/Oknet/OknetWireFormat.h"
#include "Modules/Oknet/OknetWorker.h"
#include "Modules/Oknet/Public/OknetModule.h"

class UdpSocket;
namespace Oknet
{
    class NetLibraryManager;
}

// The result of a receive.
enum class TransportEventType : int32_t
{
    DataEvent = 0,
    ConnectEvent = 1,
    DisconnectEvent = 2,
    Nothing = 3,
    BroadcastEvent = 4,
};

// A host's registration with a relay server. The user thread writes it only while it is idle or ended;
// otherwise it is the I/O thread's. The state word is stored with release on both sides.
struct OknetRelayRecord
{
    uint64_t networkId = ~uint64_t(0);
    uint64_t sourceId = ~uint64_t(0);
    uint16_t nodeId = 0;
    std::atomic<uint32_t> state{kOknetRelayIdle};
    uint8_t attemptsLeft = 0;
    // Given by the relay; 0 until then.
    uint16_t assignedNodeId = 0;
    bool alternateUsed = false;
    int32_t alternateLength = -1;
    uint8_t alternateAddress[kOknetAddressCapacity] = {};
    uint32_t lastSendTime = 0;
    int32_t addressLength = 0;
    uint8_t address[kOknetAddressCapacity] = {};
};

class OknetHost
{
public:
    OknetHost(Oknet::NetLibraryManager& library, const OknetHostTopology& topology);
    ~OknetHost();
    OknetHost(const OknetHost&) = delete;
    OknetHost& operator=(const OknetHost&) = delete;

    // Binds the socket (null address: any); logs and keeps no socket on failure.
    bool Open(const char* address, int32_t port);
    // Closes and releases the socket; safe to call twice.
    void Close();
    bool HasSocket() const { return m_Socket.load(std::memory_order_acquire) != nullptr; }
    int GetDescriptor() const;
    int GetFamily() const { return m_Family; }
    uint16_t GetLocalPort() const;

    // The user host's records this host works on.
    void Attach(OknetVirtualUserHost* user, OknetConnection* connections, OknetMessageQueue<OknetMessage*>* events,
        OknetRecordAllocator* eventRecords, OknetRecordAllocator* sentRecords, uint32_t eventReserve);

    // I/O thread: receives until the socket would block; false on a fatal socket error (logged).
    bool Drain(uint32_t hostId, uint8_t generation);
    // Worker: processes a routed datagram; it is released.
    void Dispatch(OknetPacket* packet);
    // Worker: an event the user side posted.
    void HandleUserEvent(OknetMessage* event);
    // A worker's recheck of a connection whose send notice it took (see OknetSendRecheck): sends what is
    // queued unless a notice or a send is pending, which will read the queue anyway.
    void RecheckSend(uint16_t connectionId, uint16_t sessionId, uint32_t now);
    // Worker: a due entry of one of the timer lists.
    void HandleTimer(OknetWorker& worker, OknetTimerListKind kind, OknetTimerEntry& entry);
    // Worker: builds and sends datagrams for one connection (forced: the ack timer fired).
    void SendPacket(OknetConnection& connection, uint32_t now, bool forced);
    // Worker: ends every connection's life without events (the host is closing).
    void ReleaseConnections();

    const OknetCompiledTopology& GetTopology() const { return m_Topology; }
    uint16_t GetConnectionCount() const { return m_Topology.m_ConnectionCount; }
    uint16_t GetMaxPacketSize() const { return m_MaxPacketSize; }
    uint32_t GetHostId() const { return m_HostId; }
    void SetHostId(uint32_t id, uint8_t generation)
    {
        m_HostId = id;
        m_Generation = generation;
    }
    Oknet::NetLibraryManager& GetLibrary() { return m_Library; }
    // The credentials incoming discovery datagrams must carry.
    void SetBroadcastCredentials(uint32_t key, uint32_t version, uint32_t subversion);
    // The reader's counts of what this host accepted and rejected.
    OknetDatagramCounters GetCounters() const;

    // Relay registration (user thread): false with NoResources while one runs, WrongOperation when the
    // address does not resolve.
    bool StartRelayRegistration(const char* address, int32_t port, uint64_t networkId, uint64_t sourceId,
        uint16_t nodeId, TransportError& error);
    // User thread: ConnectEvent once registered, DisconnectEvent once ended (the record is idle again).
    TransportEventType PopRelayEvent();
    // User thread: asks to leave the relay (a registered host sends its node id's disconnect).
    bool RequestRelayUnregister();
    uint32_t GetRelayState() const { return m_Relay.state.load(std::memory_order_acquire); }
    // I/O thread, every pass.
    void RelayStep(uint32_t now);
    // Resolves a relay address for this socket's family, and its IPv6 form of an IPv4 text (-1: none).
    bool ResolveRelayAddress(const char* address, int32_t port, uint8_t* primary, int32_t& primaryLength,
        uint8_t* alternate, int32_t& alternateLength) const;

    // Worker side of the connections.
    void ResetConnection(OknetConnection& connection, uint32_t now);
    void RequestDrop(OknetConnection& connection);
    void TearDown(OknetConnection& connection);
    void ReleaseMessage(OknetMessage* message);
    // A packed message's record, back with the others of its send (FreeBatch) or alone.
    void ReleasePacked(OknetMessage* message, OknetRecordAllocator::FreeBatch& records);
    void PushEvent(OknetMessage* event);
    OknetMessage* NewEvent(OknetConnection& connection);

private:
    uint8_t RouteDatagram(OknetPacket* packet);
    void Count(OknetDatagramResult result);
    void CountedCheck(const uint8_t* data, size_t length);
    void ReceiveBroadcast(OknetPacket* packet);
    void DispatchUser(OknetPacket* packet, uint32_t now);
    void ReadMessages(OknetConnection& connection, OknetPacket* packet, size_t offset, uint32_t now);
    void DispatchSystem(OknetPacket* packet, uint32_t now);
    void AcceptConnect(OknetConnection& connection, OknetPacket* packet, uint32_t now);
    // Answers a connect request that cannot be served, back the way it came: through the relay, with
    // the request's relay ids swapped, when it came through one.
    void Refuse(const OknetPacket& request, uint16_t requesterId, uint8_t reason);
    void HandlePing(OknetConnection& connection, OknetPacket* packet, uint32_t now);
    void HandleDisconnect(OknetConnection& connection, OknetPacket* packet);
    void EndConnection(OknetConnection& connection);
    void Complete(OknetConnection& connection, uint16_t packetId);
    void ConnectAttempt(OknetConnection& connection, uint32_t now);
    void CheckTimeout(OknetConnection& connection, uint32_t now);
    void ReadyForSendCheck(OknetConnection& connection);
    void SendPing(OknetConnection& connection, uint32_t now);
    void SendDisconnect(OknetConnection& connection, uint8_t reason);
    void SendSystem(const uint8_t* address, uint32_t addressLength, const uint8_t* bytes, size_t length);
    void Resend(OknetSentRecord& record, uint32_t now);
    // A system datagram to the peer of a connection, behind the relay prefix when relayed.
    void SendToPeer(OknetConnection& connection, const uint8_t* bytes, size_t length);
    void RelayConnectAttempt(OknetConnection& connection, uint32_t now);
    void HandleRelayReply(OknetPacket* packet, uint32_t now);
    // I/O thread, at routing: the relay's answers about the host's own registration.
    void HandleHostRelayReply(const OknetPacket* packet);
    void HandleHostRelayDisconnect(const OknetPacket* packet);
    void SendToRelay(const uint8_t* bytes, size_t length);

    // Delivery of received messages by QoS.
    void Deliver(OknetConnection& connection, OknetChannel& channel, OknetMessage* message);
    void DeliverNow(OknetMessage* message);
    void DeliverFragment(OknetConnection& connection, OknetChannel& channel, OknetMessage* message);
    void CompleteFragments(OknetConnection& connection, OknetChannel& channel, OknetFragmentEntry& entry);
    void DeliverSequenced(OknetConnection& connection, OknetChannel& channel, OknetMessage* message);
    void DeliverOrdered(OknetConnection& connection, OknetChannel& channel, OknetMessage* message);
    bool ApplyAcks(OknetConnection& connection, uint16_t base, const uint8_t* bitmap);
    void ReleaseSent(OknetConnection& connection, OknetSentRecord* record);

    // Packing.
    bool StartPacket(OknetConnection& connection);
    // Takes the packet's length so far from the bandwidth limiter; false when the call must stop (the
    // connection dropped for a wait over the disconnect timeout, or a send scheduled after the wait).
    bool PayForPacket(OknetConnection& connection, uint32_t now);
    bool PackMessage(OknetConnection& connection, OknetMessage* message, uint32_t now);
    bool PackIndividual(OknetConnection& connection, OknetChannel& channel, OknetMessage* message, uint32_t now);
    bool AppendToCombined(OknetConnection& connection, const OknetChannel& channel, OknetPackedFrame& frame,
        const OknetMessage& message, bool reliable);
    OknetMessage* AppendRun(OknetConnection& connection, const OknetChannel& channel, uint32_t& messages,
        uint32_t& bytes, OknetRecordAllocator::FreeBatch& records);
    bool FragmentNumberFree(OknetConnection& connection, const OknetChannel& channel, const OknetMessage& message);
    uint32_t FinishPacket(OknetConnection& connection);
    uint32_t FrameSize(const OknetConnection& connection, const OknetPackedFrame& frame) const;
    uint32_t WriteFrame(OknetConnection& connection, const OknetPackedFrame& frame, uint8_t* out);
    uint32_t PackedLength(const OknetConnection& connection) const;
    // I/O thread: a received datagram checked and routed to its worker.
    void TakeDatagram(OknetPacket* packet, size_t received, uint32_t addressLength, uint32_t now);
    void SendBuilt(OknetConnection& connection, uint32_t now);
    // The user packets built by one SendPacket leave together (one system call for them all).
    void FlushOutbox();

    Oknet::NetLibraryManager& m_Library;
    OknetCompiledTopology m_Topology;
    std::atomic<UdpSocket*> m_Socket;
    int m_Family;
    uint16_t m_MaxPacketSize;
    uint32_t m_HostId;
    uint8_t m_Generation;
    // The datagrams the first system call of the next drain asks for: one more than the last drain found.
    uint8_t m_DrainBatch;
    OknetVirtualUserHost* m_User;
    OknetConnection* m_Connections;
    OknetMessageQueue<OknetMessage*>* m_Events;
    OknetRecordAllocator* m_EventRecords;
    OknetRecordAllocator* m_SentEventRecords;
    // Records kept back from data for connection events.
    uint32_t m_EventReserve;
    OknetRecordAllocator* m_SentRecords;
    OknetWorker* m_Worker;
    // Under the counters' mutex: written by the I/O thread, read by any.
    uint32_t m_BroadcastKey;
    uint32_t m_BroadcastVersion;
    uint32_t m_BroadcastSubversion;
    OknetRelayRecord m_Relay;
    uint32_t m_RelayConnectTimeout;
    uint32_t m_RelayPingTimeout;
    uint8_t m_RelayAttempts;
    OknetDatagramCounters m_Counters;
    mutable Mutex m_CountersMutex;
    // Built user packets waiting for FlushOutbox, each with its destination.
    struct OknetOutgoing
    {
        OknetPacket* packet;
        const uint8_t* address;
        uint32_t addressLength;
        uint32_t length;
    };
    static constexpr uint32_t kOutboxCapacity = 32;
    OknetOutgoing m_Outbox[kOutboxCapacity];
    uint32_t m_OutboxCount;
};

class OknetVirtualUserHost
{
public:
    OknetVirtualUserHost(Oknet::NetLibraryManager& library, const OknetHostTopology& topology);
    ~OknetVirtualUserHost();
    OknetVirtualUserHost(const OknetVirtualUserHost&) = delete;
    OknetVirtualUserHost& operator=(const OknetVirtualUserHost&) = delete;

    // Makes the records and opens the host.
    bool Initialize(const char* address, int32_t port);
    void SetHostId(int32_t id);
    int32_t GetHostId() const { return m_HostId; }
    OknetHost& GetHost() { return m_Host; }

    // Whether PopEvent has anything to look at (a message being handed out or a queued event).
    bool HasPendingEvent() const
    {
        return m_ReceivedEvents != nullptr && (m_Current != nullptr || m_ReceivedEvents->HasValue());
    }
    // The next event for the application; Nothing while none is queued. Inline for the next part of the
    // message being handed out (a combined message gives one a receive); the queue is PopQueuedEvent's.
    TransportEventType PopEvent(int32_t& connectionId, int32_t& channelId, uint8_t* buffer, int32_t bufferSize,
        int32_t& receivedSize, TransportError& error)
    {
        if (error != TransportError::Ok)
            ResetCallerError(error);
        receivedSize = 0;
        if (m_ReceivedEvents == nullptr)
            return TransportEventType::Nothing;
        const uint8_t generation = m_SlotGeneration->load(std::memory_order_acquire);
        if (m_Current != nullptr)
        {
            OknetMessage* current = m_Current;
            m_Current = nullptr;
            if (current->generation != generation || current->connectionId == 0)
                Release(current);
            else if (current->sessionId != m_Slots[current->connectionId].sessionId.load(std::memory_order_relaxed))
                DropWrongSession(current);
            else
            {
                if ((m_Slots[current->connectionId].connection->channels[current->channelId].flags &
                        kOknetQosStateUpdate) != 0)
                    current = TakeNewerStateUpdate(current);
                bool handedOut = false;
                const TransportEventType type = HandOut(current, connectionId, channelId, buffer, bufferSize,
                    receivedSize, error, handedOut);
                if (handedOut)
                    return type;
            }
        }
        return PopQueuedEvent(generation, connectionId, channelId, buffer, bufferSize, receivedSize, error);
    }
    // Queues a message on a connection.
    bool QueueMessage(int32_t connectionId, int32_t channelId, const uint8_t* bytes, int32_t length,
        TransportError& error);
    // Asks the connection's worker to send what is queued: a notice posted only while none is pending
    // (the worker packs everything queued when it takes one). Inline, as it follows every queued message.
    bool SendQueued(int32_t connectionId, TransportError& error)
    {
        if (connectionId < 1 || connectionId >= m_SlotCount ||
            m_Slots[connectionId].state.load(std::memory_order_acquire) != kOknetConnectionConnected)
        {
            error = TransportError::WrongConnection;
            return false;
        }
        OknetConnectionSlot& slot = m_Slots[connectionId];
        // A notice still pending covers this message: no exchange. The read is not ordered after the
        // queue's write, so the worker may clear the notice and read the queue without this message; its
        // recheck of the queue a tick later sends it (OknetSendRecheck).
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (slot.sendNoticed.load(std::memory_order_relaxed) != 0)
            return true;
        if (slot.sendNoticed.exchange(1, std::memory_order_acq_rel) == 0 && !PostConnectionEvent(slot, kOknetEventSend))
            slot.sendNoticed.store(0, std::memory_order_release);
        return true;
    }
    int32_t Connect(const char* address, int32_t port, int32_t explicitId, TransportError& error);
    int32_t ConnectSockAddr(const uint8_t* address, int32_t length, int32_t explicitId, TransportError& error);
    // A connection through a relay server: the relay's ids first, then the ordinary handshake.
    int32_t ConnectToNetworkPeer(const char* relayAddress, int32_t port, int32_t explicitId, int32_t relaySlotId,
        uint64_t networkId, uint64_t sourceId, uint16_t nodeId, int32_t bytesPerSecond, float bucketSizeFactor,
        TransportError& error);
    void ConnectAsNetworkHost(const char* relayAddress, int32_t port, uint64_t networkId, uint64_t sourceId,
        uint16_t nodeId, TransportError& error);
    TransportEventType PopRelayEvent(TransportError& error);
    bool Disconnect(int32_t connectionId, TransportError& error);
    int32_t GetCurrentRTT(int32_t connectionId, TransportError& error);
    // The peer's numeric address text and port of a connected slot.
    // Relayed: also the network id and this side's relay slot.
    bool GetConnectionInfo(int32_t connectionId, char* text, size_t size, int32_t& port, uint64_t& networkId,
        uint16_t& nodeId, TransportError& error);
    // The sender and payload of the current broadcast event.
    bool GetBroadcastConnectionInfo(char* text, size_t size, int32_t& port, TransportError& error);
    void GetBroadcastConnectionMessage(uint8_t* buffer, int32_t bufferSize, int32_t& receivedSize,
        TransportError& error);

    // I/O thread: claims a free slot for an incoming connection (0: none).
    uint16_t ClaimSlot(uint16_t explicitId);
    OknetConnectionSlot& GetSlot(uint16_t id) { return m_Slots[id]; }
    OknetConnection& GetConnection(uint16_t id) { return m_Connections[id]; }
    uint16_t GetSlotCount() const { return m_SlotCount; }
    // Statistics of the host.
    std::atomic<uint32_t> m_SentPackets{0};
    std::atomic<uint32_t> m_SentMessages{0};
    std::atomic<uint32_t> m_SentBytes{0};
    std::atomic<uint32_t> m_SentPacketBytes{0};
    std::atomic<uint32_t> m_SentOverheadBytes{0};

private:
    void SetUpSlot(uint16_t id, const OknetCompiledConnectionConfig& config);
    bool PostConnectionEvent(OknetConnectionSlot& slot, uint8_t kind);
    int32_t StartConnecting(uint16_t id, TransportError& error);
    // Claims a slot (explicit id or any) and resolves the peer address into it; 0 with the error.
    uint16_t ClaimResolved(const char* address, int32_t port, int32_t explicitId, TransportError& error);
    TransportEventType PopQueuedEvent(uint8_t generation, int32_t& connectionId, int32_t& channelId, uint8_t* buffer,
        int32_t bufferSize, int32_t& receivedSize, TransportError& error);
    // The error a receive was given was not Ok: logged and reset.
    static void ResetCallerError(TransportError& error);
    void DropWrongSession(OknetMessage* message);
    // A newer message of the current one's state-update channel replaces it (the current one is released).
    OknetMessage* TakeNewerStateUpdate(OknetMessage* current);
    // A message's bytes (the next part of a combined one) into the buffer; handedOut unless the message was
    // malformed. A message too long for the buffer stays current.
    TransportEventType HandOut(OknetMessage* message, int32_t& connectionId, int32_t& channelId, uint8_t* buffer,
        int32_t bufferSize, int32_t& receivedSize, TransportError& error, bool& handedOut)
    {
        handedOut = false;
        const uint8_t* bytes = message->cursor;
        uint32_t length = message->length;
        uint32_t consumed = length;
        if (message->combined)
        {
            uint16_t part = 0;
            const size_t field = OknetWire::ReadLength(message->cursor, message->length, part);
            if (field == 0 || part > message->length - field)
            {
                Release(message);
                m_Current = nullptr;
                return TransportEventType::Nothing;
            }
            bytes = message->cursor + field;
            length = part;
            consumed = uint32_t(field) + part;
        }
        connectionId = message->connectionId;
        channelId = message->channelId;
        receivedSize = int32_t(length);
        if (int32_t(length) > bufferSize || buffer == nullptr)
        {
            error = TransportError::MessageTooLong;
            m_Current = message;
            handedOut = true;
            return TransportEventType::DataEvent;
        }
        Oknet::CopyBytes(buffer, bytes, length);
        handedOut = true;
        if (message->combined && consumed < message->length)
        {
            message->cursor += consumed;
            message->length = uint16_t(message->length - consumed);
            m_Current = message;
            return TransportEventType::DataEvent;
        }
        Release(message);
        m_Current = nullptr;
        return TransportEventType::DataEvent;
    }
    // Releases a message the user side holds.
    void Release(OknetMessage* message);
    bool QueueFragments(OknetConnectionSlot& slot, OknetChannel& channel, const uint8_t* bytes, int32_t length,
        TransportError& error);

    Oknet::NetLibraryManager& m_Library;
    OknetHost m_Host;
    int32_t m_HostId;
    uint16_t m_SlotCount;
    OknetConnectionSlot* m_Slots;
    OknetConnection* m_Connections;
    OknetMessageQueue<OknetMessage*>* m_ReceivedEvents;
    OknetRecordAllocator* m_ReceivedEventBus;
    OknetRecordAllocator* m_SentEventBus;
    OknetMessage* m_Current;
    // The generation of the host's slot in the table.
    const std::atomic<uint8_t>* m_SlotGeneration;
};
