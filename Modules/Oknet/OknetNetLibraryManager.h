// The body of the transport: the validated global configuration, the buses and record allocators all
// packets and messages flow through, the worker pool, the I/O thread, the table of host slots with the
// life cycle of each host, broadcast discovery, and the transport-wide entry points scripts call.
#pragma once

#include <atomic>
#include <cstdint>

#include "Modules/Oknet/OknetConfiguration.h"
#include "Modules/Oknet/OknetHost.h"
#include "Modules/Oknet/OknetPacket.h"
#include "Modules/Oknet/OknetWorker.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Threads/Mutex.h"

class OknetIOThread;
class UdpSocket;

enum OknetHostSlotState : uint32_t
{
    kOknetSlotFree = 0,
    kOknetSlotActive = 1,
    kOknetSlotRemoving = 2,
    kOknetSlotFailed = 3,
};

struct OknetHostSlotWorker
{
    std::atomic<uint32_t> flag{0};
    // The worker's connections of this host.
    OknetList connections;
};

struct OknetHostSlot
{
    OknetVirtualUserHost* host = nullptr;
    std::atomic<uint32_t> state{kOknetSlotFree};
    OknetHostSlotWorker* workers = nullptr;
    int32_t workerCount = 0;
    // Moves on each time the slot is freed; packets and events of an earlier host are dropped by it.
    std::atomic<uint8_t> generation{0};
    std::atomic<uint32_t> busy{0};
    void* reference = nullptr;
    uint8_t lastByte = 0;
};

struct OknetHostTable
{
    OknetHostSlot* slots = nullptr;
    uint8_t capacity = 0;
    // Slots ever handed out: ids are below it.
    std::atomic<uint8_t> used{0};
    int32_t workerCount = 0;
    std::atomic<int32_t> activeCount{0};
    Mutex mutex;
};

enum OknetBroadcastState : uint32_t
{
    kOknetBroadcastIdle = 0,
    kOknetBroadcastRunning = 1,
    kOknetBroadcastStopRequested = 2,
};

struct OknetBroadcastDiscovery
{
    uint32_t lastSendTime = 0;
    uint32_t interval = 0;
    // Network order.
    uint16_t port = 0;
    uint16_t packetLength = 0;
    UdpSocket* socket = nullptr;
    // The IPv4 address the socket is bound to ("0.0.0.0": every address).
    char bindAddress[16] = {};
    std::atomic<uint32_t> state{kOknetBroadcastIdle};
    uint8_t* packet = nullptr;
};

constexpr int32_t kOknetWebSocketHostId = 65534;
constexpr int32_t kOknetMaxBroadcastAddresses = 16;
constexpr int32_t kOknetMaxMessageLength = 65527;

// Replaces the interface enumeration that gives the broadcast addresses (tests give loopback ones);
// null puts the system's back. Same contract as GetBroadcastAddresses.
typedef int (*OknetBroadcastAddressSource)(uint32_t* addresses, int capacity);
void OknetSetBroadcastAddressSource(OknetBroadcastAddressSource source);

namespace Oknet
{
    class NetLibraryManager
    {
    public:
        explicit NetLibraryManager(const OknetGlobalConfig& config);
        virtual ~NetLibraryManager();
        NetLibraryManager(const NetLibraryManager&) = delete;
        NetLibraryManager& operator=(const NetLibraryManager&) = delete;

        bool IsInitialized() const { return m_Initialized != 0; }
        const OknetGlobalConfig& GetConfig() const { return m_Config; }

        int32_t AddHost(OknetHostTopology* topology, const char* address, int32_t port, int32_t, int32_t);
        int32_t AddWsHost(OknetHostTopology* topology, const char* address, int32_t port);
        bool RemoveHost(int32_t hostId);
        int32_t Connect(int32_t hostId, const char* address, int32_t port, int32_t exceptionConnectionId,
            TransportError& error);
        int32_t ConnectSockAddr(int32_t hostId, const uint8_t* address, int32_t length, int32_t exceptionConnectionId,
            TransportError& error);
        int32_t ConnectWithSimulator(int32_t hostId, const char* address, int32_t port, int32_t exceptionConnectionId,
            TransportError& error, const OknetSimulatorConfig* simulator);
        bool Disconnect(int32_t hostId, int32_t connectionId, TransportError& error);
        bool Send(int32_t hostId, int32_t connectionId, int32_t channelId, const uint8_t* bytes, int32_t length,
            TransportError& error);
        TransportEventType PopData(int32_t& hostId, int32_t& connectionId, int32_t& channelId, uint8_t* buffer,
            int32_t bufferSize, int32_t& receivedSize, TransportError& error);
        TransportEventType PopDataFromHost(int32_t hostId, int32_t& connectionId, int32_t& channelId, uint8_t* buffer,
            int32_t bufferSize, int32_t& receivedSize, TransportError& error);
        int32_t GetCurrentRTT(int32_t hostId, int32_t connectionId, TransportError& error);
        uint16_t GetMaxPacketSize() const { return m_Config.m_MaxPacketSize; }
        // The peer's address text (at most 255 bytes), empty when there is none.
        core::string GetConnectionInfo(int32_t hostId, int32_t connectionId, int32_t& port, uint64_t& networkId,
            uint16_t& nodeId, TransportError& error);
        void ConnectAsNetworkHost(int32_t hostId, const char* relayAddress, int32_t port, uint64_t networkId,
            uint64_t sourceId, uint16_t nodeId, TransportError& error);
        int32_t ConnectToNetworkPeer(int32_t hostId, const char* relayAddress, int32_t port,
            int32_t exceptionConnectionId, int32_t relaySlotId, uint64_t networkId, uint64_t sourceId, uint16_t nodeId,
            int32_t bytesPerSecond, float bucketSizeFactor, TransportError& error);
        TransportEventType PopRelayHostData(int32_t hostId, TransportError& error);
        void SetBroadcastCredentials(int32_t hostId, int32_t key, int32_t version, int32_t subversion,
            TransportError& error);
        core::string GetBroadcastConnectionInfo(int32_t hostId, int32_t& port, TransportError& error);
        void GetBroadcastConnectionMessage(int32_t hostId, uint8_t* buffer, int32_t bufferSize, int32_t& receivedSize,
            TransportError& error);

        bool StartBroadcastDiscovery(int32_t hostId, int32_t broadcastPort, int32_t key, int32_t version,
            int32_t subversion, const uint8_t* data, int32_t length, int32_t interval, TransportError& error);
        void StopBroadcastDiscovery();

        // The checks every host operation starts with; false logs and gives WrongHost. An active host
        // passes inline; every other case is CheckHostRest's.
        bool CheckHost(int32_t hostId, bool reportMisuse = true)
        {
            if (uint32_t(hostId) < m_HostTable.used.load(std::memory_order_acquire) &&
                m_HostTable.slots[hostId].state.load(std::memory_order_acquire) == kOknetSlotActive)
                return true;
            return CheckHostRest(hostId, reportMisuse);
        }
        // I/O thread: a host's socket failed.
        void MarkFailed(int32_t hostId);

        // The I/O thread's pass over the table: sockets of removing hosts are closed and their slots
        // released once every worker has let go. Without an I/O thread (reactor model 2) nothing calls it.
        void ProcessRemovedHosts();
        // Least-loaded worker for a connection of the host (any thread).
        uint8_t AssignWorker(uint32_t hostId, OknetWorkerConnection& connection);
        // A holder of a removing slot let go: frees the slot when none is left.
        void TryReleaseSlot(uint32_t hostId);

        OknetHostTable& GetHostTable() { return m_HostTable; }
        OknetWorkerPool& GetWorkerPool() { return *m_WorkerPool; }
        OknetIOThread* GetIOThread() { return m_IOThread; }
        OknetMessageBus& GetReceivedBus() { return *m_ReceivedBus; }
        OknetMessageBus& GetSentMessagesBus() { return *m_SentMessagesBus; }
        OknetMessageBus& GetSentPacketBus() { return *m_SentPacketBus; }
        OknetRecordAllocator& GetWorkerEventAllocator() { return *m_WorkerEventAllocator; }
        OknetLinearAllocator& GetFragmentAllocator() { return *m_FragmentAllocator; }
        OknetBroadcastDiscovery* GetBroadcastDiscovery() { return m_Broadcast.load(std::memory_order_acquire); }
        int32_t GetBroadcastAddressCount() const { return m_BroadcastAddressCount; }
        const uint32_t* GetBroadcastAddresses() const { return m_BroadcastAddresses; }

        // Receive statistics, updated by the I/O thread.
        std::atomic<uint32_t> m_ReceivedPacketCount{0};
        std::atomic<uint32_t> m_OverflowDropCount{0};

    private:
        // The next event of the hosts in turn (from the host after the last one that gave one).
        TransportEventType PopReady(int32_t& hostId, int32_t& connectionId, int32_t& channelId, uint8_t* buffer,
            int32_t bufferSize, int32_t& receivedSize, TransportError& error);
        bool CheckHostRest(int32_t hostId, bool reportMisuse);
        // Into the table given; the count, or -1.
        int32_t EnumerateBroadcastAddresses(uint32_t* table);
        UdpSocket* OpenBroadcastSocket(const char* bindAddress, TransportError& error);
        void CheckTopology(OknetHostTopology& topology);
        // Under the mutex.
        void ReleaseSlotLocked(uint32_t hostId);
        void RemoveHostLocked(int32_t hostId);

        uint8_t m_Initialized;
        OknetGlobalConfig m_Config;
        OknetMessageBus* m_ReceivedBus;
        OknetMessageBus* m_SentMessagesBus;
        OknetMessageBus* m_SentPacketBus;
        OknetLinearAllocator* m_FragmentAllocator;
        OknetRecordAllocator* m_WorkerEventAllocator;
        OknetWorkerPool* m_WorkerPool;
        OknetHostTable m_HostTable;
        OknetIOThread* m_IOThread;
        uint32_t m_PopCursor;
        uint32_t m_BroadcastAddresses[kOknetMaxBroadcastAddresses];
        int32_t m_BroadcastAddressCount;
        std::atomic<OknetBroadcastDiscovery*> m_Broadcast;
    };
}
