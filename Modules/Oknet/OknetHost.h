// A transport host: the user host (OknetVirtualUserHost) scripts address by id, and its network end
// (OknetHost) that owns the UDP socket bound to the host's address and port. This is the part the host
// table needs: opening, closing, draining the socket and checking each datagram with the wire reader.
#pragma once

#include <atomic>
#include <cstdint>

#include "Modules/Oknet/OknetConfiguration.h"
#include "Modules/Oknet/OknetWireFormat.h"
#include "Modules/Oknet/OknetWorker.h"

class UdpSocket;
namespace Oknet
{
    class NetLibraryManager;
}

// The error byte of every transport operation.
enum class TransportError : uint8_t
{
    Ok = 0,
    WrongHost = 1,
    WrongConnection = 2,
    WrongChannel = 3,
    NoResources = 4,
    BadMessage = 5,
    Timeout = 6,
    MessageTooLong = 7,
    WrongOperation = 8,
    VersionMismatch = 9,
    ChannelConfigMismatch = 10,
};

// The result of a receive.
enum class TransportEventType : int32_t
{
    DataEvent = 0,
    ConnectEvent = 1,
    DisconnectEvent = 2,
    Nothing = 3,
    BroadcastEvent = 4,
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

    // I/O thread: receives until the socket would block; false on a fatal socket error (logged).
    bool Drain(uint32_t hostId, uint8_t generation);
    // Worker: checks a routed datagram; it is counted and released.
    void Dispatch(OknetPacket* packet);

    const OknetCompiledTopology& GetTopology() const { return m_Topology; }
    uint16_t GetConnectionCount() const { return m_Topology.m_ConnectionCount; }
    uint16_t GetMaxPacketSize() const { return m_MaxPacketSize; }
    // The credentials incoming discovery datagrams must carry.
    void SetBroadcastCredentials(uint32_t key, uint32_t version, uint32_t subversion);
    // The reader's counts of what this host accepted and rejected.
    OknetDatagramCounters GetCounters() const;

private:
    Oknet::NetLibraryManager& m_Library;
    OknetCompiledTopology m_Topology;
    std::atomic<UdpSocket*> m_Socket;
    int m_Family;
    uint16_t m_MaxPacketSize;
    // Under the counters' mutex: written by the I/O thread, read by any.
    uint32_t m_BroadcastKey;
    uint32_t m_BroadcastVersion;
    uint32_t m_BroadcastSubversion;
    OknetDatagramCounters m_Counters;
    mutable Mutex m_CountersMutex;
};

class OknetVirtualUserHost
{
public:
    OknetVirtualUserHost(Oknet::NetLibraryManager& library, const OknetHostTopology& topology);

    void SetHostId(int32_t id) { m_HostId = id; }
    int32_t GetHostId() const { return m_HostId; }
    OknetHost& GetHost() { return m_Host; }

    // The next event for the application; Nothing while none is queued.
    TransportEventType PopEvent(int32_t& connectionId, int32_t& channelId, uint8_t* buffer, int32_t bufferSize,
        int32_t& receivedSize, TransportError& error);
    // Queues a message on a connection; a host without the connection answers WrongConnection.
    bool QueueMessage(int32_t connectionId, int32_t channelId, const uint8_t* bytes, int32_t length,
        TransportError& error);
    // Sends what a connection has queued.
    bool SendQueued(int32_t connectionId, TransportError& error);

private:
    OknetHost m_Host;
    int32_t m_HostId;
};
