/*
 * Keeps a table of network hosts and forwards calls made with a host id to the host in that slot.
 * AddHost fills a slot and marks it active; Connect, Send and the pop methods check the slot
 * before they touch its host. Removal is split in steps: RemoveHost only changes the state and
 * tells the workers, ProcessRemovedHosts closes the socket once they have let go, and
 * ReleaseSlotLocked deletes the host and frees the slot. Slot states are atomics read without the
 * table mutex, while adding and removing hosts take it. Broadcast discovery runs beside this with
 * one shared sender and its own state.
 */
#include "Modules/Oknet/OknetNetLibraryManager.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Modules/Oknet/OknetIOThread.h"
#include "Modules/Oknet/OknetUtility.h"
#include "Modules/Oknet/OknetWireFormat.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Network/Sockets.h"

using namespace Oknet;

namespace
{
    // A due timer entry goes to the host of its connection while that host is active.
    void OknetLibraryTimerHandler(OknetWorker& worker, OknetTimerListKind kind, OknetTimerEntry& entry, void* userData)
    {
        // The constructor registered this handler with the library itself as user data, so the
        // cast back is exact.
        Oknet::NetLibraryManager& library = *static_cast<Oknet::NetLibraryManager*>(userData);
        OknetConnection* connection = nullptr;
        // A resend entry is viewed directly as its sent record, which names the connection. This
        // depends on the entry lying at the very start of OknetSentRecord.
        if (kind == kOknetTimerResend)
            connection = reinterpret_cast<OknetSentRecord&>(entry).connection;
        else
        {
            // The other kinds are members inside OknetWorkerConnection, so the owner is found by
            // stepping back from the entry by that member's offset. A kind without its own branch
            // here is treated as sendEntry, so a new timer kind with its own member needs a branch
            // too.
            const size_t offset = kind == kOknetTimerPing ? offsetof(OknetWorkerConnection, pingEntry)
                : kind == kOknetTimerConnect              ? offsetof(OknetWorkerConnection, connectEntry)
                : kind == kOknetTimerAck
                ? offsetof(OknetWorkerConnection, ackEntry)
                : offsetof(OknetWorkerConnection, sendEntry);
            connection = static_cast<OknetConnection*>(
                reinterpret_cast<OknetWorkerConnection*>(reinterpret_cast<char*>(&entry) - offset));
        }
        OknetHostTable& table = library.GetHostTable();
        // A connection that has no host has nobody to handle the timer, and the entry is dropped.
        if (connection == nullptr || connection->host == nullptr)
            return;
        const uint32_t hostId = connection->host->GetHostId();
        // The id is tested against used before the slot is indexed. A host that has failed or is
        // being removed gets no more timer calls, because its state is no longer active.
        if (hostId >= table.used.load(std::memory_order_acquire) ||
            table.slots[hostId].state.load(std::memory_order_acquire) != kOknetSlotActive)
            return;
        connection->host->HandleTimer(worker, kind, entry);
    }
}

namespace
{
    // Shared by all libraries in the process. Null means that the platform's own address
    // enumeration is used.
    std::atomic<OknetBroadcastAddressSource> s_OknetBroadcastSource{nullptr};

    uint32_t OknetLibraryEventRecordSize()
    {
        // The worker event allocator is sized in whole messages, so this value has to follow
        // OknetMessage.
        return uint32_t(sizeof(OknetMessage));
    }

    // Discovery leaves from the IPv4 address the host is bound to (a host on loopback broadcasts from
    // loopback); a host on every address, or on an IPv6 one, broadcasts from every address.
    void OknetBroadcastBindAddress(int hostDescriptor, char* text, size_t size)
    {
        // The wildcard text is written first, so each early return below leaves a valid address in
        // the buffer.
        std::snprintf(text, size, "0.0.0.0");
        // sockaddr_storage has room for either address family; which one was filled in is known
        // only from ss_family afterwards.
        sockaddr_storage address = {};
        socklen_t length = sizeof(address);
        if (hostDescriptor < 0 || getsockname(hostDescriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        in_addr ip = {};
        if (address.ss_family == AF_INET)
            ip = reinterpret_cast<const sockaddr_in&>(address).sin_addr;
        else if (address.ss_family == AF_INET6 &&
            IN6_IS_ADDR_V4MAPPED(&reinterpret_cast<const sockaddr_in6&>(address).sin6_addr))
            std::memcpy(&ip, reinterpret_cast<const sockaddr_in6&>(address).sin6_addr.s6_addr + 12, sizeof(ip));
        else
            return;
        // INADDR_ANY needs no conversion, as the buffer already reads 0.0.0.0.
        if (ip.s_addr != htonl(INADDR_ANY))
            inet_ntop(AF_INET, &ip, text, socklen_t(size));
    }
}

void OknetSetBroadcastAddressSource(OknetBroadcastAddressSource source)
{
    // Takes effect at the next enumeration, which happens when a library is constructed or
    // discovery is started. Addresses already collected stay as they are.
    s_OknetBroadcastSource.store(source, std::memory_order_release);
}

// Builds the parts in the order they depend on each other: buses and allocators, then the host
// table, then the worker pool and the I/O thread, both of which receive this library by reference.
// The thread starts last, so it never sees a half-built table.
NetLibraryManager::NetLibraryManager(const OknetGlobalConfig& config)
    : m_Initialized(0)
    , m_Config(OknetConfiguration::ValidateGlobalConfig(config))
    , m_IOThread(nullptr)
    , m_PopCursor(0)
    , m_BroadcastAddresses()
    , m_BroadcastAddressCount(0)
    , m_Broadcast(nullptr)
{
    // Sizes are read from m_Config, the validated copy, and not from the config argument, whose
    // values may have been adjusted.
    const uint16_t maxPacket = m_Config.m_MaxPacketSize;
    m_ReceivedBus = LUDEX_NEW(OknetMessageBus, kMemOknet)("ReceivedMessagesBus", maxPacket,
        m_Config.m_ReactorMaximumReceivedMessages);
    m_SentMessagesBus = LUDEX_NEW(OknetMessageBus, kMemOknet)("SentMessagesBus", maxPacket,
        m_Config.m_ReactorMaximumSentMessages);
    m_SentPacketBus = LUDEX_NEW(OknetMessageBus, kMemOknet)("SentPacketBus", maxPacket,
        m_Config.m_ReactorMaximumSentMessages);
    // A block holds the largest joined message: 128 datagrams and its packet record.
    m_FragmentAllocator = LUDEX_NEW(OknetLinearAllocator, kMemOknet)("Received fragmented message allocator",
        uint32_t(sizeof(OknetPacket)) + 128u * uint32_t(maxPacket), 32);
    // A configured maximum of 0 would give blocks without records, so 65535 takes its place.
    const uint32_t eventsPerBlock = m_Config.m_ReactorMaximumSentMessages
        ? m_Config.m_ReactorMaximumSentMessages
        : 65535u;
    m_WorkerEventAllocator = LUDEX_NEW(OknetRecordAllocator, kMemOknet)("Worker events allocator",
        OknetLibraryEventRecordSize(), eventsPerBlock, 16);
    m_Initialized = 1;

    m_HostTable.capacity = uint8_t(m_Config.m_MaxHosts);
    m_HostTable.workerCount = m_Config.m_ThreadPoolSize;
    // This is raw memory: slots and their worker entries come alive through the placement new
    // calls below, and the destructor has to end the slots by hand.
    m_HostTable.slots = static_cast<OknetHostSlot*>(
        LUDEX_MALLOC_ALIGNED(kMemOknet, sizeof(OknetHostSlot) * (m_HostTable.capacity + 1), 16));
    for (uint32_t i = 0; i < m_HostTable.capacity; ++i)
    {
        // One entry per worker thread is set up in each slot, so a worker can hold or let go of a
        // host independently of the others.
        OknetHostSlot* slot = new (&m_HostTable.slots[i]) OknetHostSlot();
        slot->workerCount = m_HostTable.workerCount;
        slot->workers = static_cast<OknetHostSlotWorker*>(
            LUDEX_MALLOC_ALIGNED(kMemOknet, sizeof(OknetHostSlotWorker) * slot->workerCount, 16));
        for (int32_t w = 0; w < slot->workerCount; ++w)
            new (&slot->workers[w]) OknetHostSlotWorker();
        for (int32_t w = 0; w < slot->workerCount; ++w)
            slot->workers[w].connections.Init();
    }
    m_WorkerPool = LUDEX_NEW(OknetWorkerPool, kMemOknet)(*this, m_Config, GetTime());
    // Registered before any host can be added, so a connection's timers find the handler in place.
    m_WorkerPool->SetTimerHandler(&OknetLibraryTimerHandler, this);
    // Before the I/O thread starts, which reads the table.
    m_BroadcastAddressCount = EnumerateBroadcastAddresses(m_BroadcastAddresses);
    // The object exists in every reactor model, but in model 2 it is never started. That is why
    // the calls to Stop, Wake, IdleIfUnused and WorkOnCaller in this code are all guarded by the
    // same test.
    m_IOThread = LUDEX_NEW(OknetIOThread, kMemOknet)(*this);
    if (m_Config.m_ReactorModel != 2)
        m_IOThread->Start();
}

// Teardown follows the users of each resource: the thread stops first, then sockets close, hosts
// go, the worker pool goes, and the buses and allocators are freed last.
NetLibraryManager::~NetLibraryManager()
{
    if (m_Config.m_ReactorModel != 2)
        m_IOThread->Stop();
    // Only active hosts get an explicit Close here. The loop further down goes by the host pointer
    // instead of the state, so hosts that had failed or were still being removed are deleted as
    // well.
    for (uint32_t i = 0; i < m_HostTable.used.load(); ++i)
        if (m_HostTable.slots[i].state.load() == kOknetSlotActive && m_HostTable.slots[i].host != nullptr)
            m_HostTable.slots[i].host->GetHost().Close();
    LUDEX_DELETE(m_IOThread, kMemOknet);
    // Hosts first: their connections and resends are still linked into the workers' timer wheels.
    for (uint32_t i = 0; i < m_HostTable.capacity; ++i)
    {
        OknetHostSlot& slot = m_HostTable.slots[i];
        if (slot.host != nullptr)
            LUDEX_DELETE(slot.host, kMemOknet);
        slot.host = nullptr;
    }
    LUDEX_DELETE(m_WorkerPool, kMemOknet);
    for (uint32_t i = 0; i < m_HostTable.capacity; ++i)
    {
        OknetHostSlot& slot = m_HostTable.slots[i];
        // The workers array is a separate allocation owned by the slot. It is freed before the
        // slot's destructor runs, while the pointer can still be read.
        LUDEX_FREE(kMemOknet, slot.workers);
        slot.~OknetHostSlot();
    }
    LUDEX_FREE(kMemOknet, m_HostTable.slots);
    // The sender exists only if discovery was started at some time, so null is normal here.
    if (OknetBroadcastDiscovery* broadcast = m_Broadcast.load())
    {
        LUDEX_DELETE(broadcast->socket, kMemOknet);
        LUDEX_FREE(kMemOknet, broadcast->packet);
        LUDEX_DELETE(broadcast, kMemOknet);
    }
    m_Initialized = 0;
    LUDEX_DELETE(m_WorkerEventAllocator, kMemOknet);
    LUDEX_DELETE(m_FragmentAllocator, kMemOknet);
    LUDEX_DELETE(m_SentPacketBus, kMemOknet);
    LUDEX_DELETE(m_SentMessagesBus, kMemOknet);
    LUDEX_DELETE(m_ReceivedBus, kMemOknet);
}

// Fills the table with distinct broadcast addresses and returns how many there are, or -1 when the
// source reports failure. On failure the table is left untouched.
int32_t NetLibraryManager::EnumerateBroadcastAddresses(uint32_t* table)
{
    uint32_t found[kOknetMaxBroadcastAddresses] = {};
    const OknetBroadcastAddressSource source = s_OknetBroadcastSource.load(std::memory_order_acquire);
    // A source that was set replaces the platform enumeration completely; the two results are not
    // merged.
    const int count = source
        ? source(found, kOknetMaxBroadcastAddresses)
        : ::GetBroadcastAddresses(found, kOknetMaxBroadcastAddresses);
    if (count < 0)
        return -1;
    // Each distinct value once, at most 16, whatever the source wrote.
    int32_t kept = 0;
    // The second limit guards the found array, since a source may report more addresses than it
    // had room for. With found holding A, B, A and a count of 3, the table receives A, B and the
    // result is 2.
    for (int i = 0; i < count && i < kOknetMaxBroadcastAddresses; ++i)
    {
        bool seen = false;
        for (int32_t j = 0; j < kept; ++j)
            seen = seen || table[j] == found[i];
        if (!seen)
            table[kept++] = found[i];
    }
    return kept;
}

// Returns true only for an active slot. It also has a side effect: the first check that meets a
// failed host starts its removal. reportMisuse silences the messages about wrong or deleted ids,
// but not the one about a failed host.
bool NetLibraryManager::CheckHostRest(int32_t hostId, bool reportMisuse)
{
    if (hostId == kOknetWebSocketHostId)
    {
        if (reportMisuse)
            OKNET_LOG_ERROR(OKNET_SOURCE_LIBRARY, "web socket host doesn't exist");
        return false;
    }
    const uint32_t used = m_HostTable.used.load(std::memory_order_acquire);
    // The unsigned cast covers negative ids too: -1 becomes 4294967295, which is never below used.
    if (uint32_t(hostId) >= used)
    {
        if (reportMisuse)
            OKNET_LOG_ERROR(OKNET_SOURCE_LIBRARY,
                "host id out of bound id {%d} max id should be greater than 0 and less than {%d}", int(hostId),
                int(used));
        return false;
    }
    OknetHostSlot& slot = m_HostTable.slots[hostId];
    const uint32_t state = slot.state.load(std::memory_order_acquire);
    if (state == kOknetSlotActive)
        return true;
    if (state == kOknetSlotFailed)
    {
        // After this the slot is in the removing state, so a following call with the same id takes
        // the last branch and reports the host as already deleted.
        OKNET_LOG_ERROR(OKNET_SOURCE_LIBRARY, "host id {%d} invoked wrong io operation and will be deleted",
            int(hostId));
        Mutex::AutoLock lock(m_HostTable.mutex);
        RemoveHostLocked(hostId);
        return false;
    }
    if (reportMisuse)
        OKNET_LOG_ERROR(OKNET_SOURCE_LIBRARY, "host id {%d} has been already deleted", int(hostId));
    return false;
}

// Lowers packet sizes in the caller's topology itself, through references, and never raises one.
// With a maximum of 1400, a size of 2000 becomes 1400 and a size of 1200 stays. It has to run
// before the host is built from the topology.
void NetLibraryManager::CheckTopology(OknetHostTopology& topology)
{
    const uint16_t maximum = m_Config.m_MaxPacketSize;
    uint16_t& packetSize = topology.m_DefaultConfig.m_ProtocolRequired.m_PacketSize;
    if (packetSize > maximum)
    {
        OKNET_LOG_WARNING(OKNET_SOURCE_LIBRARY,
            "Topology default config PacketSize {%d} is greater than global config MaxPacketSize {%d} and will be "
            "decreased to {%d}",
            int(packetSize), int(maximum), int(maximum));
        packetSize = maximum;
    }
    for (size_t i = 0; i < topology.m_SpecialConnections.size(); ++i)
    {
        uint16_t& special = topology.m_SpecialConnections[i].m_ProtocolRequired.m_PacketSize;
        if (special > maximum)
        {
            OKNET_LOG_WARNING(OKNET_SOURCE_LIBRARY,
                "Topology exception config {%d} PacketSize {%d} is greater than global config MaxPacketSize {%d} "
                "and will be decreased to {%d}",
                int(i), int(special), int(maximum), int(maximum));
            special = maximum;
        }
    }
}

// Returns the new host's id, which is its slot index, or -1 on failure. The topology may come back
// with smaller packet sizes, and the last two parameters are ignored.
int32_t NetLibraryManager::AddHost(OknetHostTopology* topology, const char* address, int32_t port, int32_t, int32_t)
{
    if (topology == nullptr)
        return -1;
    Mutex::AutoLock lock(m_HostTable.mutex);
    // Default and special connections count together, so a topology with 0 default and 3 special
    // connections is accepted.
    if (uint32_t(topology->m_MaxDefaultConnections) + topology->m_SpecialConnections.size() == 0)
    {
        OKNET_LOG_ERROR(OKNET_SOURCE_LIBRARY, "maximum hosts connections cannot be 0");
        return -1;
    }
    // activeCount drops only in ReleaseSlotLocked, so a host still being removed keeps occupying
    // its place. Adding a host right after RemoveHost can therefore fail while the table is full.
    if (m_HostTable.activeCount.load() >= m_HostTable.capacity)
    {
        OKNET_LOG_ERROR(OKNET_SOURCE_LIBRARY, "maximum hosts cannot exceed {%d}", int(m_HostTable.capacity));
        return -1;
    }
    CheckTopology(*topology);
    OknetVirtualUserHost* host = LUDEX_NEW(OknetVirtualUserHost, kMemOknet)(*this, *topology);
    // The host is initialized before a slot is claimed, so on failure deleting it is enough and
    // the table has not changed.
    if (!host->Initialize(address, port))
    {
        LUDEX_DELETE(host, kMemOknet);
        return -1;
    }
    // The lowest free slot is reused before the table grows. With used at 3 and slot 1 free the id
    // is 1; with no slot free and room left the id is 3 and used becomes 4.
    const uint32_t used = m_HostTable.used.load();
    int32_t id = -1;
    for (uint32_t i = 0; i < used && id < 0; ++i)
        if (m_HostTable.slots[i].state.load() == kOknetSlotFree)
            id = int32_t(i);
    if (id < 0 && used < m_HostTable.capacity)
    {
        id = int32_t(used);
        m_HostTable.used.store(uint8_t(used + 1), std::memory_order_release);
    }
    if (id < 0)
    {
        LUDEX_DELETE(host, kMemOknet);
        OKNET_LOG_ERROR(OKNET_SOURCE_LIBRARY, "maximum hosts {%d} has been already reached", int(m_HostTable.capacity));
        return -1;
    }
    OknetHostSlot& slot = m_HostTable.slots[id];
    // busy stands for the open socket and the flags for the workers. All of them are raised before
    // the host goes live, and the slot cannot be released until ProcessRemovedHosts has cleared
    // busy and every flag is back at 0.
    slot.busy.store(1);
    for (int32_t w = 0; w < slot.workerCount; ++w)
        slot.workers[w].flag.store(1);
    m_HostTable.activeCount.fetch_add(1);
    // The timer handler reads the id back from the host to find the slot, so it must be set before
    // the slot turns active.
    host->SetHostId(id);
    slot.host = host;
    slot.reference = nullptr;
    // Stored last and with release order: a thread that loads the active state with acquire also
    // sees the host pointer and everything written before it.
    slot.state.store(kOknetSlotActive, std::memory_order_release);
    if (m_Config.m_ReactorModel != 2)
        m_IOThread->Wake();
    return id;
}

// Reports the lack of support and returns -1 for any input, the same failure value as AddHost.
int32_t NetLibraryManager::AddWsHost(OknetHostTopology*, const char*, int32_t)
{
    Mutex::AutoLock lock(m_HostTable.mutex);
    OKNET_LOG_ERROR(OKNET_SOURCE_LIBRARY, "web socket server has not been supported for this platform");
    return -1;
}

// The caller must hold the table mutex. The host is not deleted here, because workers and the I/O
// side may still be using it.
void NetLibraryManager::RemoveHostLocked(int32_t hostId)
{
    OknetHostSlot& slot = m_HostTable.slots[hostId];
    slot.state.store(kOknetSlotRemoving, std::memory_order_release);
    // The generation tells this host from a later one in the same slot, since ReleaseSlotLocked
    // raises it whenever a host is deleted.
    m_WorkerPool->PostHostRemoved(uint32_t(hostId), slot.generation.load());
}

// True means that removal has begun, not that the host is gone. A second call finds the slot in
// the removing state and returns false, so the workers are not told twice.
bool NetLibraryManager::RemoveHost(int32_t hostId)
{
    Mutex::AutoLock lock(m_HostTable.mutex);
    if (hostId >= 0 && uint32_t(hostId) < m_HostTable.used.load())
    {
        const uint32_t state = m_HostTable.slots[hostId].state.load();
        if (state == kOknetSlotActive || state == kOknetSlotFailed)
        {
            RemoveHostLocked(hostId);
            return true;
        }
    }
    OKNET_LOG_ERROR(OKNET_SOURCE_LIBRARY, "host id {%d} out of bound or host has been already removed", int(hostId));
    return false;
}

void NetLibraryManager::MarkFailed(int32_t hostId)
{
    Mutex::AutoLock lock(m_HostTable.mutex);
    OknetHostSlot& slot = m_HostTable.slots[hostId];
    // A slot under removal whose socket is still open keeps its state. ProcessRemovedHosts looks
    // for exactly that state, so overwriting it would leave the socket open and the slot taken.
    if (slot.state.load() == kOknetSlotRemoving && slot.host != nullptr && slot.host->GetHost().HasSocket())
        return;
    slot.reference = nullptr;
    slot.state.store(kOknetSlotFailed, std::memory_order_release);
}

// Meant to be called repeatedly: a slot that a worker still holds is skipped and looked at again
// on the next pass, without waiting.
void NetLibraryManager::ProcessRemovedHosts()
{
    const uint32_t used = m_HostTable.used.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < used; ++i)
    {
        OknetHostSlot& slot = m_HostTable.slots[i];
        // busy at 0 means that the socket was already closed in an earlier pass.
        if (slot.state.load(std::memory_order_acquire) != kOknetSlotRemoving || slot.busy.load() == 0)
            continue;
        // The workers first: a disconnect posted before the removal is sent on this socket.
        bool held = false;
        for (int32_t w = 0; w < slot.workerCount && !held; ++w)
            held = slot.workers[w].flag.load(std::memory_order_acquire) != 0;
        if (held)
            continue;
        slot.host->GetHost().Close();
        // busy must drop before TryReleaseSlot, which gives up at once while it is set.
        slot.busy.store(0, std::memory_order_release);
        TryReleaseSlot(i);
    }
}

void NetLibraryManager::TryReleaseSlot(uint32_t hostId)
{
    Mutex::AutoLock lock(m_HostTable.mutex);
    ReleaseSlotLocked(hostId);
}

// The caller must hold the table mutex. The host is deleted only when busy and all worker flags
// are 0; otherwise nothing happens and a later call can finish the job. The test for a free slot
// makes a repeated call harmless, as it would otherwise lower activeCount twice.
void NetLibraryManager::ReleaseSlotLocked(uint32_t hostId)
{
    OknetHostSlot& slot = m_HostTable.slots[hostId];
    if (slot.busy.load() != 0 || slot.state.load() == kOknetSlotFree)
        return;
    for (int32_t w = 0; w < slot.workerCount; ++w)
        if (slot.workers[w].flag.load() != 0)
            return;
    LUDEX_DELETE(slot.host, kMemOknet);
    slot.host = nullptr;
    // Raised before the slot can be taken again, so the next host in it runs under a new
    // generation.
    slot.generation.fetch_add(1);
    slot.reference = nullptr;
    slot.lastByte = 0;
    // fetch_sub returns the value before the subtraction: with one host left it returns 1 and
    // remaining is 0.
    const int32_t remaining = m_HostTable.activeCount.fetch_sub(1) - 1;
    // The slot becomes free only after its fields are reset, as AddHost picks slots by this state.
    slot.state.store(kOknetSlotFree, std::memory_order_release);
    if (remaining == 0 && m_Config.m_ReactorModel != 2)
        m_IOThread->IdleIfUnused();
}

// A result of 0 means failure, with the reason in error.
int32_t NetLibraryManager::Connect(int32_t hostId, const char* address, int32_t port, int32_t exceptionConnectionId,
    TransportError& error)
{
    if (!CheckHost(hostId))
    {
        error = TransportError::WrongHost;
        return 0;
    }
    return m_HostTable.slots[hostId].host->Connect(address, port, exceptionConnectionId, error);
}

// Makes no check of the id; it must already belong to a valid slot.
uint8_t NetLibraryManager::AssignWorker(uint32_t hostId, OknetWorkerConnection& connection)
{
    return m_WorkerPool->AssignConnection(m_HostTable.slots[hostId], connection);
}

int32_t NetLibraryManager::ConnectSockAddr(int32_t hostId, const uint8_t* address, int32_t length,
    int32_t exceptionConnectionId, TransportError& error)
{
    if (!CheckHost(hostId))
    {
        error = TransportError::WrongHost;
        return 0;
    }
    // The second byte is read here, so at least 2 bytes are required, and only the values 2 and 30
    // in it are let through to the host.
    if (address == nullptr || length < 2 || (address[1] != 2 && address[1] != 30))
    {
        OKNET_LOG_WARNING(OKNET_SOURCE_LIBRARY, "Invalid sockaddr object");
        error = TransportError::WrongOperation;
        return 0;
    }
    return m_HostTable.slots[hostId].host->ConnectSockAddr(address, length, exceptionConnectionId, error);
}

// Ignores all its arguments, logs the message and returns 0, so no connection is made.
int32_t NetLibraryManager::ConnectWithSimulator(int32_t, const char*, int32_t, int32_t, TransportError&,
    const OknetSimulatorConfig*)
{
    OKNET_LOG_ERROR(OKNET_SOURCE_LIBRARY,
        "network simulation allowed only for editor or developer build or in debug mode only");
    return 0;
}

bool NetLibraryManager::Disconnect(int32_t hostId, int32_t connectionId, TransportError& error)
{
    if (!CheckHost(hostId))
    {
        error = TransportError::WrongHost;
        return false;
    }
    return m_HostTable.slots[hostId].host->Disconnect(connectionId, error);
}

bool NetLibraryManager::Send(int32_t hostId, int32_t connectionId, int32_t channelId, const uint8_t* bytes,
    int32_t length, TransportError& error)
{
    // A message of exactly kOknetMaxMessageLength bytes still passes. Negative lengths share this
    // error, and because length is tested before the host, a bad length is reported even for a
    // wrong host id.
    if (length >= kOknetMaxMessageLength + 1 || length < 0)
    {
        OKNET_LOG_ERROR(OKNET_SOURCE_LIBRARY, "Max message size cannot be greater than %d", kOknetMaxMessageLength);
        error = TransportError::MessageTooLong;
        return false;
    }
    if (length == 0)
    {
        OKNET_LOG_ERROR(OKNET_SOURCE_LIBRARY, "Cannot send message of 0 bytes length");
        error = TransportError::BadMessage;
        return false;
    }
    if (!CheckHost(hostId))
    {
        error = TransportError::WrongHost;
        return false;
    }
    OknetVirtualUserHost* host = m_HostTable.slots[hostId].host;
    // Sending takes two steps: the message is queued on the connection and then the queue is sent.
    // True is returned only if both succeed, and a message that could not be queued triggers no
    // send.
    if (!host->QueueMessage(connectionId, channelId, bytes, length, error))
        return false;
    return host->SendQueued(connectionId, error);
}

TransportEventType NetLibraryManager::PopData(int32_t& hostId, int32_t& connectionId, int32_t& channelId,
    uint8_t* buffer, int32_t bufferSize, int32_t& receivedSize, TransportError& error)
{
    // At most two looks are made. The second happens only if the first found nothing, an I/O
    // thread is in use and WorkOnCaller returned true.
    const TransportEventType type = PopReady(hostId, connectionId, channelId, buffer, bufferSize, receivedSize, error);
    // Nothing to read while sends are queued: this thread sends them and drains the hosts itself when the I/O
    // thread is waiting, as a single-threaded program would, and looks again.
    if (type != TransportEventType::Nothing || m_Config.m_ReactorModel == 2 || !m_IOThread->WorkOnCaller())
        return type;
    return PopReady(hostId, connectionId, channelId, buffer, bufferSize, receivedSize, error);
}

// Scans the slots in a ring and returns the first event found, starting after the host served last
// so that one busy host cannot starve the others. With used at 3 and the cursor at 2 the order is
// 2, 0, 1; an event from host 0 moves the cursor to 1.
TransportEventType NetLibraryManager::PopReady(int32_t& hostId, int32_t& connectionId, int32_t& channelId,
    uint8_t* buffer, int32_t bufferSize, int32_t& receivedSize, TransportError& error)
{
    error = TransportError::Ok;
    const uint32_t used = m_HostTable.used.load(std::memory_order_acquire);
    // Brings the cursor back into range before it serves as an index.
    if (m_PopCursor >= used)
        m_PopCursor = 0;
    if (used == 0)
        return TransportEventType::Nothing;
    uint32_t index = m_PopCursor;
    for (uint32_t i = 0; i < used; ++i, index = index + 1 == used ? 0 : index + 1)
    {
        OknetHostSlot& slot = m_HostTable.slots[index];
        if (slot.state.load(std::memory_order_acquire) != kOknetSlotActive || !slot.host->HasPendingEvent())
            continue;
        // The host writes to locals, so one that yields nothing does not disturb the caller's
        // outputs or the error set above.
        int32_t connection = 0;
        int32_t channel = 0;
        int32_t size = 0;
        TransportError hostError = TransportError::Ok;
        const TransportEventType type = slot.host->PopEvent(connection, channel, buffer, bufferSize, size, hostError);
        // A pending event may still turn out to be nothing when popped; the scan then goes on with
        // the next slot.
        if (type == TransportEventType::Nothing)
            continue;
        hostId = int32_t(index);
        connectionId = connection;
        channelId = channel;
        receivedSize = size;
        error = hostError;
        m_PopCursor = index + 1 == used ? 0 : index + 1;
        return type;
    }
    return TransportEventType::Nothing;
}

TransportEventType NetLibraryManager::PopDataFromHost(int32_t hostId, int32_t& connectionId, int32_t& channelId,
    uint8_t* buffer, int32_t bufferSize, int32_t& receivedSize, TransportError& error)
{
    if (!CheckHost(hostId))
    {
        error = TransportError::WrongHost;
        return TransportEventType::Nothing;
    }
    // The caller's outputs change only when an event is found (the host starts its size at 0).
    int32_t connection = 0;
    int32_t channel = 0;
    int32_t size = 0;
    // Unlike in PopReady, error goes straight to the host and can change even when no event is
    // found. The shared cursor is not moved, so reading one host does not affect the turn order.
    const TransportEventType type = m_HostTable.slots[hostId].host->PopEvent(connection, channel, buffer, bufferSize,
        size, error);
    if (type != TransportEventType::Nothing)
    {
        connectionId = connection;
        channelId = channel;
        receivedSize = size;
    }
    return type;
}

int32_t NetLibraryManager::GetCurrentRTT(int32_t hostId, int32_t connectionId, TransportError& error)
{
    if (!CheckHost(hostId))
    {
        error = TransportError::WrongHost;
        return 0;
    }
    return m_HostTable.slots[hostId].host->GetCurrentRTT(connectionId, error);
}

// Checks everything and opens any new socket before the shared sender is touched, so a failed call
// leaves a sender that already exists as it was. The state is set to running last.
bool NetLibraryManager::StartBroadcastDiscovery(int32_t hostId, int32_t broadcastPort, int32_t key, int32_t version,
    int32_t subversion, const uint8_t* data, int32_t length, int32_t interval, TransportError& error)
{
    Mutex::AutoLock lock(m_HostTable.mutex);
    error = TransportError::Ok;
    // Accepts ports 1 to 65534. Key, version and subversion may be 0 but not negative.
    if (broadcastPort < 1 || broadcastPort > 65534 || key < 0 || version < 0 || subversion < 0)
    {
        OKNET_LOG_ERROR(OKNET_SOURCE_LIBRARY,
            "check parameters, all parameters should be > 0 and broadcastPort < 0xFFFF, key, version, subversion < "
            "0xFFFFFFFF");
        error = TransportError::WrongOperation;
        return false;
    }
    if (!CheckHost(hostId))
    {
        error = TransportError::WrongHost;
        return false;
    }
    // The shared table changes only once the sender is known to be idle.
    uint32_t addresses[kOknetMaxBroadcastAddresses] = {};
    const int32_t addressCount = EnumerateBroadcastAddresses(addresses);
    // Covers both a failed enumeration, which gives -1, and a machine without any broadcast
    // address.
    if (addressCount <= 0)
    {
        OKNET_LOG_ERROR(OKNET_SOURCE_LIBRARY, "By some reason host doesn't have broadcast addreses");
        error = TransportError::WrongOperation;
        return false;
    }
    // Missing data is no error: the packet then consists of the header alone.
    if (data == nullptr || length < 0)
        length = 0;
    // Both sides are signed, so a maximum smaller than the header gives a negative limit and even
    // an empty message is refused, where unsigned arithmetic would wrap to a huge one.
    if (length > int32_t(m_Config.m_MaxPacketSize) - int32_t(kOknetBroadcastHeaderLength))
    {
        OKNET_LOG_ERROR(OKNET_SOURCE_LIBRARY, "Broadcast message is too long to be sent");
        error = TransportError::MessageTooLong;
        return false;
    }
    OknetBroadcastDiscovery* broadcast = m_Broadcast.load(std::memory_order_acquire);
    // A sender that was asked to stop is not idle yet, so starting again straight after
    // StopBroadcastDiscovery can be refused.
    if (broadcast != nullptr && broadcast->state.load(std::memory_order_acquire) != kOknetBroadcastIdle)
    {
        OKNET_LOG_ERROR(OKNET_SOURCE_LIBRARY,
            "Broadcast discovery has been already running. Stop discovery first before repeat this call");
        error = TransportError::WrongOperation;
        return false;
    }
    // sizeof does not evaluate its operand, so this is valid even while broadcast is still null.
    char bindAddress[sizeof(broadcast->bindAddress)];
    OknetBroadcastBindAddress(m_HostTable.slots[hostId].host->GetHost().GetDescriptor(), bindAddress,
        sizeof(bindAddress));
    // The idle sender is kept while it is bound where this host's discovery leaves from.
    if (broadcast == nullptr || std::strcmp(broadcast->bindAddress, bindAddress) != 0)
    {
        // The new socket is opened before the old one is deleted, so the idle sender keeps a
        // working socket if this fails.
        UdpSocket* socket = OpenBroadcastSocket(bindAddress, error);
        if (socket == nullptr)
            return false;
        if (broadcast == nullptr)
        {
            broadcast = LUDEX_NEW(OknetBroadcastDiscovery, kMemOknet)();
            m_Broadcast.store(broadcast, std::memory_order_release);
        }
        LUDEX_DELETE(broadcast->socket, kMemOknet);
        broadcast->socket = socket;
        std::memcpy(broadcast->bindAddress, bindAddress, sizeof(bindAddress));
    }
    std::memcpy(m_BroadcastAddresses, addresses, sizeof(addresses));
    m_BroadcastAddressCount = addressCount;
    // Kept in network byte order, ready for a socket address: port 47777 is 0xBAA1 and is stored
    // as the bytes BA, A1.
    broadcast->port = htons(uint16_t(broadcastPort));
    broadcast->lastSendTime = GetTime();
    broadcast->interval = uint32_t(interval);
    // Fits in 16 bits, because the sum was checked above against m_MaxPacketSize, itself a 16-bit
    // value.
    broadcast->packetLength = uint16_t(length + int32_t(kOknetBroadcastHeaderLength));
    LUDEX_FREE(kMemOknet, broadcast->packet);
    broadcast->packet = static_cast<uint8_t*>(LUDEX_MALLOC(kMemOknet, broadcast->packetLength));
    OknetBroadcastPacket packet;
    // The packet carries the host's own port, because it leaves through the separate broadcast
    // socket, whose source port is not the one the host listens on.
    packet.port = m_HostTable.slots[hostId].host->GetHost().GetLocalPort();
    packet.key = uint32_t(key);
    packet.version = uint32_t(version);
    packet.subversion = uint32_t(subversion);
    packet.payload = data;
    packet.payloadLength = size_t(length);
    OknetWire::WriteBroadcast(broadcast->packet, broadcast->packetLength, packet);
    // The release store publishes the packet, port and timing set above to a thread that loads the
    // state with acquire. Anything the sender needs must be written before this line.
    broadcast->state.store(kOknetBroadcastRunning, std::memory_order_release);
    if (m_Config.m_ReactorModel != 2)
        m_IOThread->Wake();
    return true;
}

// The returned socket belongs to the caller. On failure the result is null and error is
// NoResources.
UdpSocket* NetLibraryManager::OpenBroadcastSocket(const char* bindAddress, TransportError& error)
{
    int family = 0;
    const int descriptor = CreateBoundSocket(bindAddress, 0, &family);
    if (descriptor < 0)
    {
        OKNET_LOG_ERROR(OKNET_SOURCE_LIBRARY, "Cannot open broadcasting socket");
        error = TransportError::NoResources;
        return nullptr;
    }
    UdpSocket* socket = LUDEX_NEW(UdpSocket, kMemOknet)(descriptor);
    // Sockets refuse to send to a broadcast address until this option is set, so a socket without
    // it is of no use here.
    if (!socket->SetBroadcast())
    {
        OKNET_LOG_ERROR(OKNET_SOURCE_LIBRARY, "Cannot set broadcast option for socket");
        LUDEX_DELETE(socket, kMemOknet);
        error = TransportError::NoResources;
        return nullptr;
    }
    return socket;
}

// Only asks for the stop and does not wait for it. The socket and packet are kept for the next
// start.
void NetLibraryManager::StopBroadcastDiscovery()
{
    OknetBroadcastDiscovery* broadcast = m_Broadcast.load(std::memory_order_acquire);
    if (broadcast == nullptr)
    {
        OKNET_LOG_ERROR(OKNET_SOURCE_LIBRARY, "Broadcasting socket doesn't exist");
        return;
    }
    uint32_t running = kOknetBroadcastRunning;
    // The exchange succeeds only from the running state. An idle sender stays idle, so a needless
    // stop does not block the next start.
    broadcast->state.compare_exchange_strong(running, kOknetBroadcastStopRequested);
}

core::string NetLibraryManager::GetConnectionInfo(int32_t hostId, int32_t connectionId, int32_t& port,
    uint64_t& networkId, uint16_t& nodeId, TransportError& error)
{
    // The web socket id is turned away first, which gives WrongOperation where CheckHost would
    // lead to WrongHost.
    if (hostId == kOknetWebSocketHostId)
    {
        error = TransportError::WrongOperation;
        return core::string();
    }
    if (!CheckHost(hostId))
    {
        error = TransportError::WrongHost;
        return core::string();
    }
    // Direct connections have no relay network.
    port = 0;
    networkId = ~uint64_t(0);
    nodeId = 0;
    char text[256] = {};
    // The defaults above remain wherever the host does not overwrite them, even when it fails and
    // an empty string is returned.
    if (!m_HostTable.slots[hostId].host->GetConnectionInfo(connectionId, text, sizeof(text), port, networkId, nodeId,
            error))
        return core::string();
    return core::string(text);
}

void NetLibraryManager::ConnectAsNetworkHost(int32_t hostId, const char* relayAddress, int32_t port, uint64_t networkId,
    uint64_t sourceId, uint16_t nodeId, TransportError& error)
{
    if (!CheckHost(hostId))
    {
        OKNET_LOG_ERROR(OKNET_SOURCE_LIBRARY, "Host doesn't exist");
        error = TransportError(3);
        return;
    }
    m_HostTable.slots[hostId].host->ConnectAsNetworkHost(relayAddress, port, networkId, sourceId, nodeId, error);
}

int32_t NetLibraryManager::ConnectToNetworkPeer(int32_t hostId, const char* relayAddress, int32_t port,
    int32_t exceptionConnectionId, int32_t relaySlotId, uint64_t networkId, uint64_t sourceId, uint16_t nodeId,
    int32_t bytesPerSecond, float bucketSizeFactor, TransportError& error)
{
    if (!CheckHost(hostId))
    {
        error = TransportError::WrongHost;
        return 0;
    }
    return m_HostTable.slots[hostId].host->ConnectToNetworkPeer(relayAddress, port, exceptionConnectionId, relaySlotId,
        networkId, sourceId, nodeId, bytesPerSecond, bucketSizeFactor, error);
}

// For a wrong host the result is a disconnect event and not Nothing as in PopDataFromHost, so
// callers must read error to tell it from an event of the host.
TransportEventType NetLibraryManager::PopRelayHostData(int32_t hostId, TransportError& error)
{
    if (!CheckHost(hostId))
    {
        error = TransportError::WrongHost;
        return TransportEventType::DisconnectEvent;
    }
    return m_HostTable.slots[hostId].host->PopRelayEvent(error);
}

void NetLibraryManager::SetBroadcastCredentials(int32_t hostId, int32_t key, int32_t version, int32_t subversion,
    TransportError& error)
{
    if (!CheckHost(hostId))
    {
        error = TransportError::WrongHost;
        return;
    }
    // Values are carried over as unsigned without a range check, so -1 becomes 4294967295.
    m_HostTable.slots[hostId].host->GetHost().SetBroadcastCredentials(uint32_t(key), uint32_t(version),
        uint32_t(subversion));
    // The setter reports no error of its own, so success is recorded here.
    error = TransportError::Ok;
}

core::string NetLibraryManager::GetBroadcastConnectionInfo(int32_t hostId, int32_t& port, TransportError& error)
{
    if (!CheckHost(hostId))
    {
        error = TransportError::WrongHost;
        return core::string();
    }
    char text[256] = {};
    // An empty string stands for failure, and port then holds whatever the host left in it.
    if (!m_HostTable.slots[hostId].host->GetBroadcastConnectionInfo(text, sizeof(text), port, error))
        return core::string();
    return core::string(text);
}

void NetLibraryManager::GetBroadcastConnectionMessage(int32_t hostId, uint8_t* buffer, int32_t bufferSize,
    int32_t& receivedSize, TransportError& error)
{
    // With a wrong host neither buffer nor receivedSize is written, so error has to be read before
    // either of them is used.
    if (!CheckHost(hostId))
    {
        error = TransportError::WrongHost;
        return;
    }
    m_HostTable.slots[hostId].host->GetBroadcastConnectionMessage(buffer, bufferSize, receivedSize, error);
}
