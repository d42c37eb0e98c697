/*
 * Runs the receiving end of a UDP transport host: opens and closes the socket, empties it in
 * batches and decides which worker a datagram goes to. Drain takes packet records from the
 * library's received bus, TakeDatagram stamps them, and RouteDatagram picks a worker index or
 * kOknetNoWorker, in which case the record goes back to the bus. Routed packets return through
 * Dispatch, which drops their reference. Attach has to come before useful traffic: without a user
 * host, RouteDatagram counts and drops what arrives. Counters and broadcast credentials share one
 * mutex, while the socket pointer is atomic.
 */
#include "Modules/Oknet/OknetHost.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <sys/socket.h>

#include "Modules/Oknet/OknetNetLibraryManager.h"
#include "Modules/Oknet/OknetUtility.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Network/Sockets.h"

OknetHost::OknetHost(Oknet::NetLibraryManager& library, const OknetHostTopology& topology)
    : m_Library(library)
    , m_Socket(nullptr)
    , m_Family(0)
    , m_MaxPacketSize(library.GetConfig().m_MaxPacketSize)
    , m_HostId(0)
    , m_Generation(0)
    , m_DrainBatch(16)
    , m_User(nullptr)
    , m_Connections(nullptr)
    , m_Events(nullptr)
    , m_EventRecords(nullptr)
    , m_SentEventRecords(nullptr)
    , m_EventReserve(0)
    , m_SentRecords(nullptr)
    , m_Worker(nullptr)
    , m_BroadcastKey(0)
    , m_BroadcastVersion(0)
    , m_BroadcastSubversion(0)
    , m_RelayConnectTimeout(0)
    , m_RelayPingTimeout(0)
    , m_RelayAttempts(0)
    , m_Outbox()
    , m_OutboxCount(0)
{
    // Compiled first: the relay settings and the sent record size below are read from m_Topology,
    // not from the topology passed in.
    OknetConfiguration::CompileTopology(m_Topology, topology);
    m_RelayConnectTimeout = m_Topology.m_DefaultConfig.m_ProtocolRequired.m_RelayConnectTimeout;
    m_RelayPingTimeout = m_Topology.m_DefaultConfig.m_ProtocolRequired.m_RelayPingTimeout;
    m_RelayAttempts = m_Topology.m_DefaultConfig.m_ProtocolOptional.m_MaxConnectionAttempt;
    // A sent record is followed by room for the largest packet of the topology, so the size is
    // known only after compiling.
    m_SentRecords = LUDEX_NEW(OknetRecordAllocator, kMemOknet)("SentPacketHostBus",
        uint32_t(sizeof(OknetSentRecord) + m_Topology.m_LargestPacketSize), 1024, 64);
}

OknetHost::~OknetHost()
{
    // The socket and m_SentRecords belong to this host. What Attach stored is borrowed and is not
    // deleted here.
    Close();
    LUDEX_DELETE(m_SentRecords, kMemOknet);
}

void OknetHost::Attach(OknetVirtualUserHost* user, OknetConnection* connections,
    OknetMessageQueue<OknetMessage*>* events, OknetRecordAllocator* eventRecords, OknetRecordAllocator* sentRecords,
    uint32_t eventReserve)
{
    // Note the names: sentRecords goes to m_SentEventRecords, the user side's event records, and
    // not to m_SentRecords, which the constructor made.
    m_SentEventRecords = sentRecords;
    m_EventReserve = eventReserve;
    m_User = user;
    m_Connections = connections;
    m_Events = events;
    m_EventRecords = eventRecords;
    m_Worker = &m_Library.GetWorkerPool().GetWorker(0);
}

bool OknetHost::Open(const char* address, int32_t port)
{
    // CreateBoundSocket reports the address family through this, and GetFamily later returns it.
    int family = 0;
    const int descriptor = CreateBoundSocket(address, uint16_t(port), &family);
    if (descriptor < 0)
    {
        OKNET_LOG_ERROR(OKNET_SOURCE_HOST,
            "Cannot open socket on ip {%s} and port {%d}; check please your network, most probably port has been "
            "already occupied",
            address ? address : "*", int(port));
        return false;
    }
    UdpSocket* socket = LUDEX_NEW(UdpSocket, kMemOknet)(descriptor);
    socket->SetBlocking(false);
    m_Family = family;
    const uint32_t receiveBuffer = m_Topology.m_DefaultConfig.m_ProtocolOptional.m_UdpSocketReceiveBufferMaxSize;
    // A refused buffer size is logged but not fatal; the socket stays in use with the size it has.
    // Zero in the configuration leaves the size alone.
    if (receiveBuffer != 0 && !socket->SetReceiveBufferSize(int(receiveBuffer)))
        OKNET_LOG_ERROR(OKNET_SOURCE_HOST, "Cannot increase udp recv buffer");
    // Published last and with release, so a thread that loads the pointer with acquire sees a
    // socket already set up, and m_Family with it.
    m_Socket.store(socket, std::memory_order_release);
    return true;
}

void OknetHost::Close()
{
    // The exchange hands the pointer to one caller; a second Close gets null and deletes nothing.
    UdpSocket* socket = m_Socket.exchange(nullptr, std::memory_order_acq_rel);
    if (socket != nullptr)
        LUDEX_DELETE(socket, kMemOknet);
}

int OknetHost::GetDescriptor() const
{
    UdpSocket* socket = m_Socket.load(std::memory_order_acquire);
    return socket ? socket->GetDescriptor() : -1;
}

uint16_t OknetHost::GetLocalPort() const
{
    const int descriptor = GetDescriptor();
    return descriptor < 0 ? 0 : GetSocketLocalPort(descriptor);
}

bool OknetHost::Drain(uint32_t hostId, uint8_t generation)
{
    const int descriptor = GetDescriptor();
    // A closed host is not an error: false would tell the caller that the socket failed fatally.
    if (descriptor < 0)
        return true;
    // Kept for the whole drain, as TakeDatagram stamps both on the packets it passes on.
    m_HostId = hostId;
    m_Generation = generation;
    OknetMessageBus& bus = m_Library.GetReceivedBus();
    bool any = false;
    // Up to a batch of datagrams a system call: the first asks for one more than the last drain found (a
    // burst like the last one is then read in one call, which returns short), the next ones for the most.
    constexpr unsigned kBatch = 64;
    OknetPacket* packets[kBatch];
    mmsghdr headers[kBatch];
    iovec vectors[kBatch];
    unsigned found = 0;
    for (unsigned batch = m_DrainBatch;; batch = kBatch)
    {
        unsigned count = 0;
        while (count < batch && (packets[count] = bus.Take()) != nullptr)
            ++count;
        if (count == 0)
        {
            // No record to receive into: the datagram is dropped and counted.
            uint8_t discard[1];
            // One byte is enough, since reading a UDP datagram discards the rest of it. A negative
            // result ends the drain; otherwise the loop tries the bus again, as a record may have
            // come back meanwhile.
            if (recv(descriptor, discard, sizeof(discard), MSG_DONTWAIT) < 0)
                return true;
            m_Library.m_OverflowDropCount.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        for (unsigned i = 0; i < count; ++i)
        {
            vectors[i] = iovec{packets[i]->Data(), packets[i]->capacity};
            headers[i] = mmsghdr{};
            headers[i].msg_hdr.msg_name = packets[i]->address;
            headers[i].msg_hdr.msg_namelen = kOknetAddressCapacity;
            headers[i].msg_hdr.msg_iov = &vectors[i];
            headers[i].msg_hdr.msg_iovlen = 1;
        }
        // With MSG_TRUNC each length is the datagram's own, so that a longer one is rejected rather than read cut.
        const int received = recvmmsg(descriptor, headers, count, MSG_DONTWAIT | MSG_TRUNC, nullptr);
        // Saved at once, before the releases below can change errno.
        const int error = received < 0 ? errno : 0;
        // Records that got no datagram go back to the bus. With 10 asked for and 4 received,
        // records 4 to 9 are released; on an error, all 10 are.
        for (unsigned i = received < 0 ? 0 : unsigned(received); i < count; ++i)
            bus.Release(packets[i]);
        found += received < 0 ? 0 : unsigned(received);
        // A short read shows how large the burst was. If this drain found 9 in all, the next one
        // starts by asking for 10; from 63 up it stays at 64, which fits the uint8_t.
        if (received < int(count))
            m_DrainBatch = uint8_t(std::min(found + 1, kBatch));
        if (received <= 0)
        {
            // These errors mean an empty socket, an interrupted call or trouble with one datagram
            // or peer, so the host stays open. Others end it by returning false.
            if (received == 0 || error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS || error == EINTR ||
                error == EMSGSIZE || error == ENETRESET || error == ECONNRESET || error == EHOSTDOWN ||
                error == EHOSTUNREACH)
                return true;
            if (any)
                OKNET_CONSOLE("io: socket error while bucket reading {%d}, host {%d} will be closed\n", error,
                    int(hostId));
            else
                OKNET_CONSOLE("io: socket error {%d}, host {%d} will be closed\n", error, int(hostId));
            return false;
        }
        any = true;
        // One clock reading serves the batch, so its packets share a receive time.
        const uint32_t now = Oknet::GetTime();
        for (int i = 0; i < received; ++i)
            TakeDatagram(packets[i], headers[i].msg_len, headers[i].msg_hdr.msg_namelen, now);
        // Fewer than asked for means the socket was emptied, which spares a further call just to
        // see it would block.
        if (unsigned(received) < count)
            return true;
    }
}

// Takes over the packet record: it ends either back on the bus or with a worker, so the caller
// must not touch it afterwards.
void OknetHost::TakeDatagram(OknetPacket* packet, size_t received, uint32_t addressLength, uint32_t now)
{
    OknetMessageBus& bus = m_Library.GetReceivedBus();
    packet->addressLength = addressLength;
    // Limited to the record's room; the check for an oversized datagram below therefore uses
    // received, not packet->length.
    packet->length = uint16_t(received > packet->capacity ? packet->capacity : received);
    packet->receiveTime = now;
    packet->hostId = m_HostId;
    packet->generation = m_Generation;
    // What is shorter than a packet header is dropped before it counts as received.
    if (received >= kOknetMinDatagramLength)
        m_Library.m_ReceivedPacketCount.fetch_add(1, std::memory_order_relaxed);
    if (received > packet->capacity)
    {
        // Checked here: the bytes past the room were not kept.
        CountedCheck(packet->Data(), received);
        bus.Release(packet);
        return;
    }
    const uint8_t worker = RouteDatagram(packet);
    if (worker == kOknetNoWorker)
        bus.Release(packet);
    else
        m_Library.GetWorkerPool().RoutePacket(worker, packet);
}

void OknetHost::Count(OknetDatagramResult result)
{
    Mutex::AutoLock lock(m_CountersMutex);
    ++m_Counters.results[size_t(result)];
}

// Runs the reader for its effect on m_Counters. The credentials are copied under the same lock
// that SetBroadcastCredentials takes, so key, version and subversion come from one call.
void OknetHost::CountedCheck(const uint8_t* data, size_t length)
{
    OknetReaderContext context;
    context.maxPacketSize = m_MaxPacketSize;
    context.slotCount = m_Topology.m_ConnectionCount;
    context.acksType = m_Topology.m_DefaultConfig.m_ProtocolRequired.m_AcksType;
    context.ownChecksum = m_Topology.m_DefaultConfig.m_ChannelChecksum;
    Mutex::AutoLock lock(m_CountersMutex);
    context.broadcastKey = m_BroadcastKey;
    context.broadcastVersion = m_BroadcastVersion;
    context.broadcastSubversion = m_BroadcastSubversion;
    OknetReadDatagram(data, length, context, m_Counters);
}

// Returns the worker's index, or kOknetNoWorker when the packet ends here and the caller must
// release it. The first two bytes are the connection id: nonzero is a connection's user packet,
// zero a system packet whose type is in byte 2.
uint8_t OknetHost::RouteDatagram(OknetPacket* packet)
{
    uint8_t* data = packet->Data();
    const size_t length = packet->length;
    if (length < kOknetMinDatagramLength || m_User == nullptr)
    {
        CountedCheck(data, length);
        return kOknetNoWorker;
    }
    const uint16_t connectionId = Oknet::ReadU16BE(data);
    const uint16_t slotCount = m_User->GetSlotCount();
    if (connectionId != 0)
    {
        if (connectionId >= slotCount)
        {
            CountedCheck(data, length);
            return kOknetNoWorker;
        }
        // A slot without a worker gives kOknetNoWorker, so a datagram for it is counted and
        // dropped.
        const uint8_t worker = m_Connections[connectionId].workerIndex.load(std::memory_order_acquire);
        if (worker == kOknetNoWorker)
            CountedCheck(data, length);
        return worker;
    }
    const uint8_t type = data[2];
    if (type == kOknetBroadcastDiscovery)
    {
        ReceiveBroadcast(packet);
        return kOknetNoWorker;
    }
    if (type == kOknetRelayConnect || type == kOknetRelayDisconnect)
    {
        CountedCheck(data, length);
        if (type == kOknetRelayDisconnect)
        {
            HandleHostRelayDisconnect(packet);
            return kOknetNoWorker;
        }
        // The exact length is checked before the id at byte 4 is read.
        if (length != kOknetRelayConnectReplyLength)
            return kOknetNoWorker;
        // Zero means the reply concerns the host's own registration; another id names the
        // connection that is connecting through the relay.
        const uint16_t relayed = Oknet::ReadU16BE(data + 4);
        if (relayed == 0)
        {
            HandleHostRelayReply(packet);
            return kOknetNoWorker;
        }
        if (relayed >= slotCount)
            return kOknetNoWorker;
        return m_Connections[relayed].workerIndex.load(std::memory_order_acquire);
    }
    // The remote id takes bytes 9 and 10, hence at least 11 bytes.
    if ((type != kOknetConnect && type != kOknetConnectViaRelay && type != kOknetPing && type != kOknetDisconnect) ||
        length < 11)
    {
        CountedCheck(data, length);
        return kOknetNoWorker;
    }
    const uint16_t remoteId = Oknet::ReadU16BE(data + 9);
    if (remoteId >= slotCount)
    {
        CountedCheck(data, length);
        return kOknetNoWorker;
    }
    if (type == kOknetConnect || type == kOknetConnectViaRelay)
    {
        // Zero asks for any free slot, and a zero result means there was none; the requester is
        // then refused using its own id from byte 7.
        const uint16_t claimed = m_User->ClaimSlot(0);
        if (claimed == 0)
        {
            OKNET_CONSOLE("Warning: no free slot for incoming connection\n");
            Refuse(*packet, Oknet::ReadU16BE(data + 7), uint8_t(TransportError::NoResources));
            CountedCheck(data, length);
            return kOknetNoWorker;
        }
        // The receiver's id of the connection replaces the remote id before the worker sees it.
        Oknet::WriteU16BE(data + 9, claimed);
        OknetConnection& connection = m_Connections[claimed];
        return m_Library.AssignWorker(m_HostId, connection);
    }
    // Ping and disconnect belong to an existing connection, so they go to the worker it already
    // has.
    const uint8_t worker = m_Connections[remoteId].workerIndex.load(std::memory_order_acquire);
    if (worker == kOknetNoWorker)
        CountedCheck(data, length);
    return worker;
}

void OknetHost::ReceiveBroadcast(OknetPacket* packet)
{
    const uint8_t* data = packet->Data();
    const size_t length = packet->length;
    // CountedCheck returns no verdict, so acceptance is read from the counters: SystemPacket going
    // from 7 to 8 lets the datagram through, staying at 7 drops it.
    OknetDatagramCounters before = GetCounters();
    CountedCheck(data, length);
    if (GetCounters().Of(OknetDatagramResult::SystemPacket) == before.Of(OknetDatagramResult::SystemPacket))
        return;
    if (m_EventRecords == nullptr)
        return;
    void* memory = m_EventRecords->Allocate();
    if (memory == nullptr)
    {
        m_Library.m_OverflowDropCount.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // The payload follows the discovery header; the packet travels with the event.
    OknetMessage* event = new (memory) OknetMessage();
    // A copy is needed because the caller releases the original as soon as routing returns
    // kOknetNoWorker. If no packet is free, the event record is given back and the broadcast is
    // dropped.
    OknetPacket* copy = m_Library.GetReceivedBus().Take(true);
    if (copy == nullptr)
    {
        m_EventRecords->Free(event);
        return;
    }
    memcpy(copy->address, packet->address, sizeof(copy->address));
    copy->addressLength = packet->addressLength;
    memcpy(copy->Data(), data, length);
    copy->length = uint16_t(length);
    event->packet = copy;
    event->cursor = copy->Data() + kOknetBroadcastHeaderLength;
    event->length = uint16_t(length - kOknetBroadcastHeaderLength);
    event->generation = packet->generation;
    event->hostId = packet->hostId;
    // No connection stands behind a broadcast; PopEvent releases a current message with id 0
    // instead of handing it out again.
    event->connectionId = 0;
    event->channelId = 0;
    PushEvent(event);
}

void OknetHost::Dispatch(OknetPacket* packet)
{
    const uint32_t now = Oknet::GetTime();
    if (Oknet::ReadU16BE(packet->Data()) != 0)
        DispatchUser(packet, now);
    else
        DispatchSystem(packet, now);
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // From 3, two holders remain and the record stays off the bus.
    if (packet->referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        m_Library.GetReceivedBus().Release(packet);
}

void OknetHost::SetBroadcastCredentials(uint32_t key, uint32_t version, uint32_t subversion)
{
    Mutex::AutoLock lock(m_CountersMutex);
    m_BroadcastKey = key;
    m_BroadcastVersion = version;
    m_BroadcastSubversion = subversion;
}

// Returns a copy made under the lock, so a caller sees one consistent set of counts.
OknetDatagramCounters OknetHost::GetCounters() const
{
    Mutex::AutoLock lock(m_CountersMutex);
    return m_Counters;
}
