#include "Modules/Oknet/OknetHost.h"

#include <cerrno>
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
    , m_BroadcastKey(0)
    , m_BroadcastVersion(0)
    , m_BroadcastSubversion(0)
{
    OknetConfiguration::CompileTopology(m_Topology, topology);
}

OknetHost::~OknetHost()
{
    Close();
}

bool OknetHost::Open(const char* address, int32_t port)
{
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
    if (receiveBuffer != 0 && !socket->SetReceiveBufferSize(int(receiveBuffer)))
        OKNET_LOG_ERROR(OKNET_SOURCE_HOST, "Cannot increase udp recv buffer");
    m_Socket.store(socket, std::memory_order_release);
    return true;
}

void OknetHost::Close()
{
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
    if (descriptor < 0)
        return true;
    OknetMessageBus& bus = m_Library.GetReceivedBus();
    bool any = false;
    for (;;)
    {
        OknetPacket* packet = bus.Take();
        if (packet == nullptr)
        {
            // No record to receive into: the datagram is dropped and counted.
            uint8_t discard[1];
            if (recv(descriptor, discard, sizeof(discard), MSG_DONTWAIT) < 0)
                return true;
            m_Library.m_OverflowDropCount.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        socklen_t addressLength = kOknetAddressCapacity;
        // The real length of a longer datagram, so that it is rejected rather than read cut.
        const ssize_t received = recvfrom(descriptor, packet->Data(), packet->capacity, MSG_DONTWAIT | MSG_TRUNC,
            reinterpret_cast<sockaddr*>(packet->address), &addressLength);
        if (received <= 0)
        {
            bus.Release(packet);
            if (received == 0)
                return true;
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS || error == EINTR ||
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
        packet->addressLength = addressLength;
        packet->length = uint16_t(size_t(received) > packet->capacity ? packet->capacity : size_t(received));
        packet->receiveTime = Oknet::GetTime();
        packet->hostId = hostId;
        packet->generation = generation;
        m_Library.m_ReceivedPacketCount.fetch_add(1, std::memory_order_relaxed);
        if (size_t(received) > packet->capacity)
        {
            // Checked here: the bytes past the room were not kept.
            OknetReaderContext context;
            context.maxPacketSize = m_MaxPacketSize;
            Mutex::AutoLock lock(m_CountersMutex);
            OknetReadDatagram(packet->Data(), size_t(received), context, m_Counters);
            bus.Release(packet);
            continue;
        }
        m_Library.GetWorkerPool().RoutePacket(0, packet);
    }
}

void OknetHost::Dispatch(OknetPacket* packet)
{
    OknetReaderContext context;
    context.maxPacketSize = m_MaxPacketSize;
    context.slotCount = m_Topology.m_ConnectionCount;
    context.acksType = m_Topology.m_DefaultConfig.m_ProtocolRequired.m_AcksType;
    context.ownChecksum = m_Topology.m_DefaultConfig.m_ChannelChecksum;
    {
        Mutex::AutoLock lock(m_CountersMutex);
        context.broadcastKey = m_BroadcastKey;
        context.broadcastVersion = m_BroadcastVersion;
        context.broadcastSubversion = m_BroadcastSubversion;
        OknetReadDatagram(packet->Data(), packet->length, context, m_Counters);
    }
    m_Library.GetReceivedBus().Release(packet);
}

void OknetHost::SetBroadcastCredentials(uint32_t key, uint32_t version, uint32_t subversion)
{
    Mutex::AutoLock lock(m_CountersMutex);
    m_BroadcastKey = key;
    m_BroadcastVersion = version;
    m_BroadcastSubversion = subversion;
}

OknetDatagramCounters OknetHost::GetCounters() const
{
    Mutex::AutoLock lock(m_CountersMutex);
    return m_Counters;
}

OknetVirtualUserHost::OknetVirtualUserHost(Oknet::NetLibraryManager& library, const OknetHostTopology& topology)
    : m_Host(library, topology), m_HostId(-1)
{
}

TransportEventType OknetVirtualUserHost::PopEvent(int32_t&, int32_t&, uint8_t*, int32_t, int32_t&,
    TransportError& error)
{
    error = TransportError::Ok;
    return TransportEventType::Nothing;
}

bool OknetVirtualUserHost::QueueMessage(int32_t connectionId, int32_t, const uint8_t*, int32_t, TransportError& error)
{
    // Connection 0 is never a connection; the others exist once the connection layer opens them.
    (void)connectionId;
    error = TransportError::WrongConnection;
    return false;
}

bool OknetVirtualUserHost::SendQueued(int32_t, TransportError& error)
{
    error = TransportError::WrongConnection;
    return false;
}
