// The application's side of a host: slots, send queues, receive with its events, connect and disconnect.
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <new>
#include <sys/socket.h>

#include "Modules/Oknet/OknetHost.h"
#include "Modules/Oknet/OknetNetLibraryManager.h"
#include "Modules/Oknet/OknetUtility.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Network/Sockets.h"

namespace
{
    // Numeric text of a peer address; an IPv4 peer of a dual-stack socket is shown as IPv4.
    void OknetUserHostAddressText(const uint8_t* address, uint32_t length, char* text, size_t size, int* port)
    {
        const sockaddr* peer = reinterpret_cast<const sockaddr*>(address);
        if (peer->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6))
        {
            const sockaddr_in6* v6 = reinterpret_cast<const sockaddr_in6*>(address);
            if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr))
            {
                // A mapped address keeps the IPv4 part in bytes 12 to 15 of its 16, already in
                // network order, so address and port are copied without swapping.
                sockaddr_in v4 = {};
                v4.sin_family = AF_INET;
                v4.sin_port = v6->sin6_port;
                memcpy(&v4.sin_addr, v6->sin6_addr.s6_addr + 12, 4);
                AddressToHostAndPort(reinterpret_cast<const sockaddr*>(&v4), sizeof(v4), text, size, port);
                return;
            }
        }
        AddressToHostAndPort(peer, socklen_t(length), text, size, port);
    }
}

OknetVirtualUserHost::OknetVirtualUserHost(Oknet::NetLibraryManager& library, const OknetHostTopology& topology)
    : m_Library(library)
    , m_Host(library, topology)
    , m_HostId(-1)
    , m_SlotCount(0)
    , m_Slots(nullptr)
    , m_Connections(nullptr)
    , m_ReceivedEvents(nullptr)
    , m_ReceivedEventBus(nullptr)
    , m_SentEventBus(nullptr)
    , m_Current(nullptr)
    , m_SlotGeneration(nullptr)
{
}

// Closes m_Host first, then gives back messages before the containers that hold them, and deletes
// the record allocators at the end. Slots, connections and channels were built in raw memory, so
// their destructors are called by hand before that memory is freed.
OknetVirtualUserHost::~OknetVirtualUserHost()
{
    m_Host.Close();
    m_Host.ReleaseConnections();
    if (m_ReceivedEvents != nullptr)
    {
        Release(m_Current);
        OknetMessage* event = nullptr;
        while (m_ReceivedEvents->Pop(event))
            Release(event);
    }
    for (uint16_t id = 0; id < m_SlotCount; ++id)
    {
        OknetConnection& connection = m_Connections[id];
        for (uint32_t c = 0; c < connection.channelCount; ++c)
        {
            OknetChannel& channel = connection.channels[c];
            Release(channel.latestUnread.exchange(nullptr));
            Release(channel.latestUnsent.exchange(nullptr));
            for (uint32_t i = 0; channel.ring != nullptr && i < channel.window; ++i)
                Release(channel.ring[i]);
            // Fragment lists link messages through their list node. The cast back to OknetMessage
            // is right only while that node sits at the very start of the message.
            for (uint32_t i = 0; channel.fragments != nullptr && i < channel.window; ++i)
                while (OknetListNode* node = channel.fragments[i].fragments.PopFront())
                    Release(reinterpret_cast<OknetMessage*>(node));
            LUDEX_FREE(kMemOknet, channel.ring);
            LUDEX_FREE(kMemOknet, channel.fragments);
            if (channel.flight != nullptr)
                LUDEX_DELETE(channel.flight, kMemOknet);
            channel.~OknetChannel();
        }
        for (uint32_t g = 0; g < connection.groupCount; ++g)
            for (OknetMessage* held : connection.groups[g].ring)
                Release(held);
        if (m_Slots[id].sendQueue != nullptr)
        {
            m_Slots[id].sendQueue->Discard([this](OknetMessage* queued) { Release(queued); });
            LUDEX_DELETE(m_Slots[id].sendQueue, kMemOknet);
        }
        LUDEX_FREE(kMemOknet, connection.channels);
        LUDEX_FREE(kMemOknet, connection.wireChannels);
        LUDEX_FREE(kMemOknet, connection.groups);
        LUDEX_FREE(kMemOknet, connection.packing.stage);
        LUDEX_FREE(kMemOknet, connection.packing.channelFrame);
        connection.~OknetConnection();
        m_Slots[id].~OknetConnectionSlot();
    }
    LUDEX_FREE(kMemOknet, m_Connections);
    LUDEX_FREE(kMemOknet, m_Slots);
    LUDEX_DELETE(m_ReceivedEvents, kMemOknet);
    // Each send queue was constructed from *m_SentEventBus, so the allocators may only go once the
    // queues are deleted and the messages released.
    LUDEX_DELETE(m_ReceivedEventBus, kMemOknet);
    LUDEX_DELETE(m_SentEventBus, kMemOknet);
}

// Fills one slot and its connection from a compiled config, once per id from Initialize. Both keep
// a pointer to config, not a copy, so it must outlive them. m_SentEventBus has to exist already,
// because the send queue is built from it.
void OknetVirtualUserHost::SetUpSlot(uint16_t id, const OknetCompiledConnectionConfig& config)
{
    OknetConnectionSlot& slot = m_Slots[id];
    OknetConnection& connection = m_Connections[id];
    slot.connectionId = id;
    slot.config = &config;
    slot.connection = &connection;
    slot.sessionId.store(Oknet::DrawSessionId(), std::memory_order_relaxed);
    slot.sendQueue = LUDEX_NEW(OknetSendQueue, kMemOknet)(*m_SentEventBus, m_HostId, id,
        config.m_ProtocolOptional.m_MaxSentMessageQueueSize);
    connection.host = &m_Host;
    connection.slot = &slot;
    connection.config = &config;
    connection.connectionId = id;
    const uint8_t acksType = config.m_ProtocolRequired.m_AcksType;
    const uint32_t window = Oknet::ChannelWindow(acksType);
    const uint8_t count = config.m_ChannelCount;
    connection.channelCount = count;
    // One element more than needed keeps the size above zero for a config without channels;
    // nothing is constructed in it.
    connection.channels = static_cast<OknetChannel*>(LUDEX_MALLOC(kMemOknet, sizeof(OknetChannel) * (count + 1)));
    connection.wireChannels = static_cast<OknetWireChannel*>(
        LUDEX_MALLOC(kMemOknet, sizeof(OknetWireChannel) * (count + 1)));
    connection.groupCount = config.m_SharedOrderChannels.size();
    connection.groups = static_cast<OknetOrderGroup*>(
        LUDEX_MALLOC(kMemOknet, sizeof(OknetOrderGroup) * (connection.groupCount + 1)));
    for (uint32_t g = 0; g < connection.groupCount; ++g)
        new (&connection.groups[g]) OknetOrderGroup();
    for (uint8_t c = 0; c < count; ++c)
    {
        OknetChannel& channel = *new (&connection.channels[c]) OknetChannel();
        const ChannelQosDescriptor& qos = OknetConfiguration::GetQosDescriptor(config.m_Channels[c]);
        channel.id = c;
        channel.flags = qos.flags;
        channel.allowance = qos.allowance;
        channel.window = uint16_t(window);
        // Finds the order group that lists this channel, if there is one. A channel named by two
        // groups ends up in the later one, as the scan does not stop at a match.
        for (uint32_t g = 0; g < connection.groupCount; ++g)
            for (uint8_t member : config.m_SharedOrderChannels[g])
                if (member == c)
                    channel.group = &connection.groups[g];
        // The result decides the layout on the wire: when it is set, a channel that is not
        // fragmented has a two-byte header. A reliable channel in an order group falls under this
        // rule whatever its other flags are.
        channel.individuallyAcknowledged = channel.flags == 0x11 ||
            ((channel.flags & kOknetQosReliable) != 0 && channel.group != nullptr);
        // With a packet size of 1440 the limit is 1402 for a channel outside any group, 1403 for a
        // reliable channel in a group and 1405 for an unreliable one in a group. The subtraction
        // is unsigned, so the packet size must be at least 38.
        channel.sendLimit = uint32_t(config.m_ProtocolRequired.m_PacketSize) - 38u +
            (channel.group != nullptr ? ((channel.flags & kOknetQosReliable) != 0 ? 1u : 3u) : 0u);
        if ((channel.flags & kOknetQosFragmented) != 0)
        {
            channel.fragments = static_cast<OknetFragmentEntry*>(
                LUDEX_MALLOC(kMemOknet, sizeof(OknetFragmentEntry) * window));
            // No constructor runs for these entries, so list heads and counters need their
            // starting values before a fragment arrives or the destructor walks the lists.
            for (uint32_t i = 0; i < window; ++i)
            {
                channel.fragments[i].fragments.Init();
                channel.fragments[i].received = channel.fragments[i].count = channel.fragments[i].done = 0;
            }
            if ((channel.flags & kOknetQosReliable) != 0 && !channel.individuallyAcknowledged)
                channel.flight = LUDEX_NEW(OknetFragmentFlight, kMemOknet)();
        }
        else if ((channel.flags & kOknetQosSequenced) != 0)
        {
            // A null entry stands for an empty place in the ring, so the raw memory is cleared at
            // once. A channel that is both fragmented and sequenced takes the branch above and
            // gets no ring.
            channel.ring = static_cast<OknetMessage**>(LUDEX_MALLOC(kMemOknet, sizeof(OknetMessage*) * window));
            memset(channel.ring, 0, sizeof(OknetMessage*) * window);
        }
        connection.wireChannels[c].qosFlags = channel.flags;
        connection.wireChannels[c].individuallyAcknowledged = channel.individuallyAcknowledged;
    }
    connection.packing.stage = static_cast<uint8_t*>(LUDEX_MALLOC(kMemOknet, config.m_ProtocolRequired.m_PacketSize));
    connection.packing.channelFrame = static_cast<uint8_t*>(LUDEX_MALLOC(kMemOknet, count + 1u));
    // Header cost of one datagram: 40 bytes for IPv6 or 20 for IPv4, plus 8 for UDP. The connect
    // methods set it again.
    connection.overhead = m_Host.GetFamily() == AF_INET6 ? 48 : 28;
    connection.bandwidth.Reset(config.m_ProtocolOptional.m_InitialBandwidth,
        config.m_ProtocolOptional.m_BandwidthPeakFactor, true, Oknet::GetTime());
    m_Host.ResetConnection(connection, Oknet::GetTime());
}

// Builds the allocators, the event queue and the slots, then attaches them to m_Host. Every slot
// is set up even when Open fails, so the destructor can treat them all alike; the failure shows
// only in the return value.
bool OknetVirtualUserHost::Initialize(const char* address, int32_t port)
{
    const OknetCompiledTopology& topology = m_Host.GetTopology();
    m_SlotCount = topology.m_ConnectionCount;
    if (m_SlotCount == 0)
    {
        OKNET_LOG_ERROR(OKNET_SOURCE_HOST, "Internal error: Max comnnection == 0");
        return false;
    }
    // Ten slots give a reserve of 56 records on top of the configured pool, so a pool size of 128
    // becomes 184.
    const uint32_t reserve = 4u * m_SlotCount + 16u;
    m_ReceivedEventBus = LUDEX_NEW(OknetRecordAllocator, kMemOknet)("ReceivedEventBus", uint32_t(sizeof(OknetMessage)),
        uint32_t(topology.m_ReceivedMessagePoolSize) + reserve, 1);
    m_SentEventBus = LUDEX_NEW(OknetRecordAllocator, kMemOknet)("SentEventBus",
        uint32_t(sizeof(OknetMessage) + kOknetInlinePayload),
        topology.m_SentMessagePoolSize ? topology.m_SentMessagePoolSize : 1, 1);
    m_ReceivedEvents = LUDEX_NEW(OknetMessageQueue<OknetMessage*>, kMemOknet)(64);
    m_Slots = static_cast<OknetConnectionSlot*>(LUDEX_MALLOC(kMemOknet, sizeof(OknetConnectionSlot) * m_SlotCount));
    m_Connections = static_cast<OknetConnection*>(LUDEX_MALLOC(kMemOknet, sizeof(OknetConnection) * m_SlotCount));
    const bool opened = m_Host.Open(address, port);
    for (uint16_t id = 0; id < m_SlotCount; ++id)
    {
        new (&m_Slots[id]) OknetConnectionSlot();
        new (&m_Connections[id]) OknetConnection();
        // Special configs belong to the ids from 1 upward: with two of them, ids 1 and 2 use
        // entries 0 and 1, while id 0 and the ids from 3 use the default.
        const OknetCompiledConnectionConfig& config = id >= 1 && id <= topology.m_SpecialConfigCount
            ? topology.m_SpecialConfigs[id - 1]
            : topology.m_DefaultConfig;
        SetUpSlot(id, config);
    }
    m_Host.Attach(this, m_Connections, m_ReceivedEvents, m_ReceivedEventBus, m_SentEventBus, reserve);
    return opened;
}

// Reserves a free slot by moving it to the allocated state and returns its id, or 0 when it has
// none to give. Zero can mean failure because neither branch hands out slot 0. A nonzero
// explicitId asks for one special slot; 0 takes the first free slot after the special ones.
uint16_t OknetVirtualUserHost::ClaimSlot(uint16_t explicitId)
{
    const uint16_t specials = m_Host.GetTopology().m_SpecialConfigCount;
    OknetConnectionSlot* claimed = nullptr;
    if (explicitId != 0)
    {
        if (explicitId > specials)
        {
            OKNET_LOG_ERROR(OKNET_SOURCE_HOST,
                "connection Id {%d} greater then registered amount of connection exceptions", int(explicitId));
            return 0;
        }
        uint32_t expected = kOknetConnectionFree;
        if (!m_Slots[explicitId].state.compare_exchange_strong(expected, kOknetConnectionAllocated))
        {
            OKNET_LOG_ERROR(OKNET_SOURCE_HOST, " Connection {%d} has been already in use", int(explicitId));
            return 0;
        }
        claimed = &m_Slots[explicitId];
    }
    else
    {
        for (uint16_t id = uint16_t(specials + 1); id < m_SlotCount && claimed == nullptr; ++id)
        {
            // A failed exchange overwrites expected with the state it found, so it has to be set
            // again for each slot.
            uint32_t expected = kOknetConnectionFree;
            if (m_Slots[id].state.compare_exchange_strong(expected, kOknetConnectionAllocated))
                claimed = &m_Slots[id];
        }
        if (claimed == nullptr)
            return 0;
    }
    const OknetProtocolOptional& optional = claimed->config->m_ProtocolOptional;
    // The slot may have served an earlier connection, so its bandwidth state starts over from the
    // configured values.
    claimed->connection->bandwidth.Reset(optional.m_InitialBandwidth, optional.m_BandwidthPeakFactor, true,
        Oknet::GetTime());
    return claimed->connectionId;
}

bool OknetVirtualUserHost::PostConnectionEvent(OknetConnectionSlot& slot, uint8_t kind)
{
    void* memory = m_Library.GetWorkerEventAllocator().Allocate();
    if (memory == nullptr)
        return false;
    OknetMessage* event = new (memory) OknetMessage();
    event->hostId = uint32_t(m_HostId);
    // Generation and session id are those of the moment of posting, so the event stays tied to
    // this host and session even if either changes before the worker gets to it.
    event->generation = m_Library.GetHostTable().slots[m_HostId].generation.load(std::memory_order_acquire);
    event->connectionId = slot.connectionId;
    event->sessionId = slot.sessionId.load(std::memory_order_relaxed);
    event->channelId = kOknetConnectionEventChannel;
    event->eventKind = kind;
    const uint8_t worker = slot.connection->workerIndex.load(std::memory_order_acquire);
    if (!m_Library.GetWorkerPool().PostEvent(worker, event))
    {
        m_Library.GetWorkerEventAllocator().Free(event);
        return false;
    }
    return true;
}

// Needs a slot that ClaimSlot has allocated and an address already stored in its connection. The
// worker is assigned and the state changed before the event is posted, so whoever handles the
// event finds both in place.
int32_t OknetVirtualUserHost::StartConnecting(uint16_t id, TransportError& error)
{
    OknetConnectionSlot& slot = m_Slots[id];
    // The stored address decides, so an IPv4 address mapped for an IPv6 socket counts as IPv6.
    slot.connection->overhead = slot.connection->addressLength > sizeof(sockaddr_in) ? 48 : 28;
    m_Library.AssignWorker(uint32_t(m_HostId), *slot.connection);
    slot.state.store(kOknetConnectionConnecting, std::memory_order_release);
    if (!PostConnectionEvent(slot, kOknetEventConnect))
    {
        error = TransportError::NoResources;
        // Without this the slot would stay in the connecting state, with no event on its way to
        // move it on.
        slot.state.store(kOknetConnectionFree, std::memory_order_release);
        return 0;
    }
    return id;
}

int32_t OknetVirtualUserHost::Connect(const char* address, int32_t port, int32_t explicitId, TransportError& error)
{
    const uint16_t id = ClaimResolved(address, port, explicitId, error);
    return id == 0 ? 0 : StartConnecting(id, error);
}

// Claims a slot, then looks the address up and stores the first result in the slot's connection.
// On success the slot stays allocated and the caller must start it; if the lookup fails, the slot
// is freed here. Resolving a host name can block the calling thread.
uint16_t OknetVirtualUserHost::ClaimResolved(const char* address, int32_t port, int32_t explicitId,
    TransportError& error)
{
    error = TransportError::Ok;
    if (address == nullptr || address[0] == 0)
    {
        OKNET_LOG_ERROR(OKNET_SOURCE_HOST, "Wrong ip address {} or port {%d}", int(port));
        error = TransportError::WrongOperation;
        return 0;
    }
    const uint16_t id = ClaimSlot(uint16_t(explicitId));
    if (id == 0)
    {
        OKNET_LOG_WARNING(OKNET_SOURCE_HOST, "No free connection");
        error = TransportError::NoResources;
        return 0;
    }
    OknetConnection& connection = m_Connections[id];
    addrinfo hints = {};
    // The lookup follows the family of the socket that will send. On an IPv6 socket AI_V4MAPPED
    // lets a host with only IPv4 addresses come back in mapped form.
    hints.ai_family = m_Host.GetFamily() == AF_INET6 ? AF_INET6 : AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICSERV | (hints.ai_family == AF_INET6 ? AI_V4MAPPED : 0);
    char service[16];
    snprintf(service, sizeof(service), "%d", int(port));
    addrinfo* result = nullptr;
    // The port is tested first, so one out of range never reaches getaddrinfo and result stays
    // null. An address too large for the connection's buffer is refused before the copy below.
    if (port < 0 || port > 65535 || getaddrinfo(address, service, &hints, &result) != 0 || result == nullptr ||
        result->ai_addrlen > sizeof(connection.address))
    {
        if (result != nullptr)
            freeaddrinfo(result);
        OKNET_LOG_ERROR(OKNET_SOURCE_HOST, "Wrong ip address {%s} or port {%d}", address, int(port));
        m_Slots[id].state.store(kOknetConnectionFree, std::memory_order_release);
        error = TransportError::WrongOperation;
        return 0;
    }
    memcpy(connection.address, result->ai_addr, result->ai_addrlen);
    connection.addressLength = uint32_t(result->ai_addrlen);
    freeaddrinfo(result);
    return id;
}

int32_t OknetVirtualUserHost::ConnectToNetworkPeer(const char* relayAddress, int32_t port, int32_t explicitId,
    int32_t relaySlotId, uint64_t networkId, uint64_t sourceId, uint16_t nodeId, int32_t bytesPerSecond,
    float bucketSizeFactor, TransportError& error)
{
    const uint16_t id = ClaimResolved(relayAddress, port, explicitId, error);
    if (id == 0)
        return 0;
    OknetConnectionSlot& slot = m_Slots[id];
    OknetConnection& connection = m_Connections[id];
    // Every relay field is written before the worker can see the slot.
    connection.relayAttemptsLeft = slot.config->m_ProtocolOptional.m_MaxConnectionAttempt;
    connection.alternateUsed = false;
    const int mapped = ResolveIPv4AsIPv6(relayAddress, uint16_t(port),
        reinterpret_cast<sockaddr*>(connection.alternateAddress), sizeof(connection.alternateAddress));
    // A result of 0 or less is stored as -1, the one mark for a connection without an alternate
    // address.
    connection.alternateLength = mapped > 0 ? mapped : -1;
    connection.overhead = m_Host.GetFamily() == AF_INET6 ? 48 : 28;
    // Both values must be nonzero to replace the limits that ClaimSlot took from the config;
    // otherwise those stay in force.
    if (bytesPerSecond != 0 && bucketSizeFactor != 0.0f)
        connection.bandwidth.Reset(uint32_t(bytesPerSecond), bucketSizeFactor, false, Oknet::GetTime());
    connection.networkId = networkId;
    connection.sourceId = sourceId;
    connection.nodeId = nodeId;
    connection.relaySourceId = uint16_t(relaySlotId);
    connection.relayState = kOknetRelayConnecting;
    m_Library.AssignWorker(uint32_t(m_HostId), connection);
    slot.state.store(kOknetConnectionConnecting, std::memory_order_release);
    if (!PostConnectionEvent(slot, kOknetEventConnect))
    {
        error = TransportError::NoResources;
        // The relay state returns to idle before the slot is free, or a later direct connection in
        // this slot would start with the state of a relay connect.
        connection.relayState = kOknetRelayIdle;
        slot.state.store(kOknetConnectionFree, std::memory_order_release);
        return 0;
    }
    return id;
}

void OknetVirtualUserHost::ConnectAsNetworkHost(const char* relayAddress, int32_t port, uint64_t networkId,
    uint64_t sourceId, uint16_t nodeId, TransportError& error)
{
    m_Host.StartRelayRegistration(relayAddress, port, networkId, sourceId, nodeId, error);
}

TransportEventType OknetVirtualUserHost::PopRelayEvent(TransportError& error)
{
    error = TransportError::Ok;
    return m_Host.PopRelayEvent();
}

namespace
{
    // The platform's socket address (a length byte, a family byte: 2 IPv4, 30 IPv6) in the form this
    // host's socket sends to; an IPv4 address on an IPv6 socket is mapped. False when it is too short
    // for its family or cannot be reached from that socket.
    bool ReadSockAddr(const uint8_t* address, int32_t length, int hostFamily, sockaddr_storage& target,
        uint32_t& targetLength)
    {
        memset(&target, 0, sizeof(target));
        // Port and address are copied from offsets 2 and 4 and stay in network order. The caller
        // has made sure that the family in byte 1 can be read.
        if (address[1] == 2 && size_t(length) >= sizeof(sockaddr_in))
        {
            sockaddr_in v4 = {};
            v4.sin_family = AF_INET;
            memcpy(&v4.sin_port, address + 2, sizeof(v4.sin_port));
            memcpy(&v4.sin_addr, address + 4, sizeof(v4.sin_addr));
            if (hostFamily != AF_INET6)
            {
                memcpy(&target, &v4, sizeof(v4));
                targetLength = sizeof(v4);
                return true;
            }
            // A mapped address is ten zero bytes, two bytes of 0xff and the four IPv4 bytes.
            sockaddr_in6 mapped = {};
            mapped.sin6_family = AF_INET6;
            mapped.sin6_port = v4.sin_port;
            mapped.sin6_addr.s6_addr[10] = 0xff;
            mapped.sin6_addr.s6_addr[11] = 0xff;
            memcpy(&mapped.sin6_addr.s6_addr[12], &v4.sin_addr, sizeof(v4.sin_addr));
            memcpy(&target, &mapped, sizeof(mapped));
            targetLength = sizeof(mapped);
            return true;
        }
        if (address[1] == 30 && size_t(length) >= sizeof(sockaddr_in6) && hostFamily == AF_INET6)
        {
            sockaddr_in6 v6 = {};
            // The address is copied whole and its family then replaced, as the 30 in the input
            // need not be this platform's AF_INET6.
            memcpy(&v6, address, sizeof(v6));
            v6.sin6_family = AF_INET6;
            memcpy(&target, &v6, sizeof(v6));
            targetLength = sizeof(v6);
            return true;
        }
        return false;
    }
}

// Checks and converts the address before it claims a slot, so a refused address leaves no slot to
// give back. At least two bytes are required because ReadSockAddr looks at the family in byte 1.
int32_t OknetVirtualUserHost::ConnectSockAddr(const uint8_t* address, int32_t length, int32_t explicitId,
    TransportError& error)
{
    error = TransportError::Ok;
    sockaddr_storage target;
    uint32_t targetLength = 0;
    if (address == nullptr || length < 2 || size_t(length) > kOknetAddressCapacity ||
        !ReadSockAddr(address, length, m_Host.GetFamily(), target, targetLength))
    {
        OKNET_LOG_WARNING(OKNET_SOURCE_HOST, "Invalid sockaddr object");
        error = TransportError::WrongOperation;
        return 0;
    }
    const uint16_t id = ClaimSlot(uint16_t(explicitId));
    if (id == 0)
    {
        OKNET_LOG_WARNING(OKNET_SOURCE_HOST, "No free connection");
        error = TransportError::NoResources;
        return 0;
    }
    OknetConnection& connection = m_Connections[id];
    memcpy(connection.address, &target, targetLength);
    connection.addressLength = targetLength;
    return StartConnecting(id, error);
}

bool OknetVirtualUserHost::Disconnect(int32_t connectionId, TransportError& error)
{
    error = TransportError::Ok;
    if (connectionId < 1 || connectionId >= m_SlotCount)
    {
        error = TransportError::WrongConnection;
        return false;
    }
    OknetConnectionSlot& slot = m_Slots[connectionId];
    uint32_t expected = kOknetConnectionConnected;
    if (slot.state.load(std::memory_order_acquire) != kOknetConnectionConnected)
    {
        error = TransportError::WrongConnection;
        return false;
    }
    // The state may have changed since it was read above. Only the caller whose exchange succeeds
    // posts the event, so two callers at the same time cause one event, and both return true.
    if (slot.state.compare_exchange_strong(expected, kOknetConnectionDisconnecting))
        PostConnectionEvent(slot, kOknetEventDisconnect);
    return true;
}

int32_t OknetVirtualUserHost::GetCurrentRTT(int32_t connectionId, TransportError& error)
{
    error = TransportError::Ok;
    if (connectionId < 1 || connectionId >= m_SlotCount ||
        m_Slots[connectionId].state.load(std::memory_order_acquire) != kOknetConnectionConnected)
    {
        error = TransportError::WrongConnection;
        return 0;
    }
    return int32_t(m_Connections[connectionId].sharedRtt.load(std::memory_order_relaxed));
}

// Writes networkId and nodeId only for a relayed connection, so the caller should give them a
// value beforehand. On WrongConnection no output but error is touched.
bool OknetVirtualUserHost::GetConnectionInfo(int32_t connectionId, char* text, size_t size, int32_t& port,
    uint64_t& networkId, uint16_t& nodeId, TransportError& error)
{
    error = TransportError::Ok;
    if (connectionId < 1 || connectionId >= m_SlotCount ||
        m_Slots[connectionId].state.load(std::memory_order_acquire) != kOknetConnectionConnected)
    {
        error = TransportError::WrongConnection;
        return false;
    }
    const OknetConnection& connection = m_Connections[connectionId];
    int outPort = 0;
    OknetUserHostAddressText(connection.address, connection.addressLength, text, size, &outPort);
    port = outPort;
    if (connection.relayState == kOknetRelayRelayed)
    {
        networkId = connection.networkId;
        nodeId = connection.relaySourceId;
    }
    return true;
}

bool OknetVirtualUserHost::GetBroadcastConnectionInfo(char* text, size_t size, int32_t& port, TransportError& error)
{
    if (m_Current == nullptr || m_Current->connectionId != 0 || m_Current->packet == nullptr)
    {
        OKNET_LOG_ERROR(OKNET_SOURCE_HOST, "No diecovery message received");
        error = TransportError::WrongOperation;
        return false;
    }
    const OknetPacket* packet = m_Current->packet;
    OknetUserHostAddressText(packet->address, packet->addressLength, text, size, nullptr);
    // The port comes from the packet's own field in bytes 3 and 4, not from the sender's address:
    // 0x1F 0x90 gives 8080.
    port = Oknet::ReadU16BE(packet->Data() + 3);
    error = TransportError::Ok;
    return true;
}

void OknetVirtualUserHost::GetBroadcastConnectionMessage(uint8_t* buffer, int32_t bufferSize, int32_t& receivedSize,
    TransportError& error)
{
    if (m_Current == nullptr || m_Current->connectionId != 0 || m_Current->packet == nullptr)
    {
        OKNET_LOG_ERROR(OKNET_SOURCE_HOST, "No diecovery message received");
        error = TransportError::WrongOperation;
        return;
    }
    // Set before the size test, so a caller whose buffer is too small learns the size it needs. A
    // null buffer passes only for an empty message.
    receivedSize = m_Current->length;
    if (bufferSize < int32_t(m_Current->length) || (buffer == nullptr && m_Current->length != 0))
    {
        error = TransportError::MessageTooLong;
        return;
    }
    memcpy(buffer, m_Current->cursor, m_Current->length);
    error = TransportError::Ok;
}

// The id must be an index into the library's host table. m_SlotGeneration points at the live
// counter and follows later changes, while m_Host is given the value it has now.
void OknetVirtualUserHost::SetHostId(int32_t id)
{
    m_HostId = id;
    m_SlotGeneration = &m_Library.GetHostTable().slots[id].generation;
    m_Host.SetHostId(uint32_t(id), m_Library.GetHostTable().slots[id].generation.load(std::memory_order_acquire));
}
