// The manager and the host table without the I/O thread (reactor model 2): the tests drive the I/O
// thread's release pass and the worker tick themselves.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "Managed/LudexEngine.AudioModule/AudioModule.h"
#include "Modules/Oknet/OknetHost.h"
#include "Modules/Oknet/OknetManager.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Platform/Ostrel/Ostrel.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Testing/LogCapture.h"

namespace
{
    // The start writes into the record it is given: when a delegate is held, it sets
    // m_NetworkEventAvailable there. So this returns a fresh record by value, and a test that
    // looks at the callbacks afterwards must keep its own copy in a local.
    OknetGlobalConfig OknetMgrConfig(uint16_t maxHosts = 16)
    {
        OknetGlobalConfig config;
        config.m_ReactorModel = 2;
        config.m_MaxHosts = maxHosts;
        return config;
    }

    // Reports no address and leaves the array untouched. With this source installed,
    // StartBroadcastDiscovery fails with WrongOperation even when its other parameters are valid.
    int OknetMgrNoBroadcast(uint32_t*, int)
    {
        return 0;
    }

    // Gives the same address twice on purpose, in network byte order: the discovery test expects
    // these two entries to end up as one in the manager's list.
    int OknetMgrLoopbackBroadcast(uint32_t* addresses, int capacity)
    {
        const uint32_t loopback = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < 2 && i < capacity; ++i)
            addresses[i] = loopback;
        return 2;
    }

    class OknetManagerTest : public testing::Test
    {
    protected:
        // The topology allows two connections on one reliable channel. Tests that need other sizes
        // change m_Topology before AddHost, because the pool and packet sizes they check take
        // effect when the host is added.
        void SetUp() override
        {
            OknetSetBroadcastAddressSource(&OknetMgrLoopbackBroadcast);
            m_Config = OknetConfiguration::CreateConnectionConfig();
            OknetConfiguration::AddChannel(*m_Config, uint8_t(OknetQosType::Reliable));
            m_Topology = OknetConfiguration::CreateHostTopology(*m_Config, 2);
        }
        void TearDown() override
        {
            // Stops the manager before the topology and the configuration are destroyed, so no
            // host is running when they go. A test may have stopped it already, since a second
            // stop does nothing. The broadcast source is process-wide and is put back last.
            OknetManager::Cleanup();
            OknetConfiguration::DestroyHostTopology(m_Topology);
            OknetConfiguration::DestroyConnectionConfig(m_Config);
            OknetSetBroadcastAddressSource(nullptr);
        }

        // What the I/O thread's pass and the worker tick would do.
        static void OknetMgrReleasePass(OknetManager& manager)
        {
            // A removed slot becomes free after two things: the workers let go of the host's
            // connections, and the socket is closed. Draining first and then processing the
            // removed hosts does both in one call. After the drain alone the slot is still in the
            // removing state.
            manager.GetWorkerPool().DrainEvents();
            manager.ProcessRemovedHosts();
        }

        OknetConnectionConfig* m_Config = nullptr;
        OknetHostTopology* m_Topology = nullptr;
    };
}

TEST_F(OknetManagerTest, GetRaisesUntilTheTransportStartsAndAfterItStops)
{
    Physics2DTests::EnsureManagedRuntimeStarted();
    // Turns the managed exception into a bool so that it can be checked before the start and after
    // the stop. An exception of another type is not caught here and fails the test.
    auto getRaises = [] {
        try
        {
            OknetManager::Get();
        }
        catch (const ostrel::ManagedException&)
        {
            return true;
        }
        return false;
    };
    EXPECT_TRUE(getRaises());
    EXPECT_FALSE(OknetManager::IsStarted());
    INetwork* stopped = &GetOknetModule();
    OknetGlobalConfig config = OknetMgrConfig();
    OknetManager* manager = OknetManager::InitializeClassWithConfig(&config);
    EXPECT_TRUE(OknetManager::IsStarted());
    EXPECT_EQ(manager, &OknetManager::Get());
    // The engine's interface is the running manager, and the do-nothing object again once it stops.
    EXPECT_EQ(static_cast<INetwork*>(manager), &GetOknetModule());
    OknetManager::Cleanup();
    EXPECT_TRUE(getRaises());
    EXPECT_EQ(stopped, &GetOknetModule());
    GetOknetModule().NetworkUpdate();
    // A stop of a stopped transport does nothing.
    OknetManager::Cleanup();
}

TEST_F(OknetManagerTest, ASecondStartKeepsTheRunningTransport)
{
    OknetGlobalConfig config = OknetMgrConfig();
    OknetManager* manager = OknetManager::InitializeClassWithConfig(&config);
    // Asks for 4 hosts while the running table has 16. The second start returns the same manager
    // and ignores the new record, so the capacity below is still 16.
    OknetGlobalConfig smaller = OknetMgrConfig(4);
    EXPECT_EQ(manager, OknetManager::InitializeClassWithConfig(&smaller));
    EXPECT_EQ(16, manager->GetHostTable().capacity);
    EXPECT_EQ(2000, manager->GetMaxPacketSize());
    // No delegate was set: the record keeps its callbacks.
    EXPECT_NE(&OknetManager::NetworkEventAvailableBridge, config.m_NetworkEventAvailable);
}

TEST_F(OknetManagerTest, PacketStatisticsKeepOnlyValidSlots)
{
    OknetGlobalConfig config = OknetMgrConfig();
    OknetManager* manager = OknetManager::InitializeClassWithConfig(&config);
    // Index 254 is the highest one that is kept: its 7 reads back, while 255 reads as 0. The calls
    // with a first argument of 2 and with index -1 are dropped, and slot (0, 3) still reads 0
    // after the write aimed at (2, 3).
    manager->SetPacketStat(1, 254, 7, 100);
    manager->SetPacketStat(1, 255, 8, 100);
    manager->SetPacketStat(2, 3, 9, 100);
    manager->SetPacketStat(0, -1, 9, 100);
    EXPECT_EQ(7, manager->GetPacketStat(1, 254));
    EXPECT_EQ(0, manager->GetPacketStat(1, 255));
    EXPECT_EQ(0, manager->GetPacketStat(0, 3));
}

TEST_F(OknetManagerTest, PausingThePlayerLogsTheNoticeOncePerPause)
{
    LogCapture log;
    // The pause callback list belongs to the process, not to the manager. Invoking it before the
    // start must log nothing, which shows that the manager subscribes when it starts.
    GlobalCallbacks::Get().playerPause.Invoke(true);
    EXPECT_EQ(0u, log.Count());
    OknetGlobalConfig config = OknetMgrConfig();
    OknetManager::InitializeClassWithConfig(&config);
    GlobalCallbacks::Get().playerPause.Invoke(true);
    GlobalCallbacks::Get().playerPause.Invoke(false);
    EXPECT_EQ(std::vector<std::string>{"Network layer will still work after application suspends"}, log.Messages());
    EXPECT_EQ(LogType_Log, log.Entries()[0].type);
    // The stop has to take the manager's callback off the list again. If it stayed registered, the
    // next pause would call into a stopped transport and the count would become 2 instead of
    // staying at 1.
    OknetManager::Cleanup();
    GlobalCallbacks::Get().playerPause.Invoke(true);
    EXPECT_EQ(1u, log.Count());
}

// Free → active → removing → (socket closed, workers let go) → free with the next generation; the
// freed id is handed out again.
TEST_F(OknetManagerTest, HostSlotsGoThroughTheirLifeCycle)
{
    LogCapture log;
    OknetGlobalConfig config = OknetMgrConfig(2);
    OknetManager* manager = OknetManager::InitializeClassWithConfig(&config);
    EXPECT_EQ(0, manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0));
    EXPECT_EQ(1, manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0));
    // The table was made for 2 hosts, so ids 0 and 1 are handed out and the third call gets -1.
    // The number in the message is the configured limit.
    EXPECT_EQ(-1, manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0));
    EXPECT_EQ(std::vector<std::string>{"maximum hosts cannot exceed {2}"}, log.Messages());
    OknetHostSlot& slot = manager->GetHostTable().slots[1];
    EXPECT_EQ(kOknetSlotActive, slot.state.load());
    EXPECT_TRUE(slot.host->GetHost().HasSocket());
    EXPECT_NE(0, slot.host->GetHost().GetLocalPort());
    // Read before the removal, because the release pass raises it. Code that holds a slot index
    // together with its generation can then tell a reused slot from the one it knew.
    const uint8_t generation = slot.generation.load();

    EXPECT_TRUE(manager->RemoveHost(1));
    EXPECT_EQ(kOknetSlotRemoving, slot.state.load());
    log.Clear();
    // The slot is in the removing state and not yet free, since no release pass has run. A second
    // removal in this window is refused and leaves the pending one as it is.
    EXPECT_FALSE(manager->RemoveHost(1));
    EXPECT_EQ(std::vector<std::string>{"host id {1} out of bound or host has been already removed"}, log.Messages());
    OknetMgrReleasePass(*manager);
    EXPECT_EQ(kOknetSlotFree, slot.state.load());
    // The sum is cast because generation + 1 is computed as int. For a generation of 255 it would
    // be 256, while the stored 8-bit counter wraps to 0.
    EXPECT_EQ(uint8_t(generation + 1), slot.generation.load());
    EXPECT_EQ(1, manager->GetHostTable().activeCount.load());
    EXPECT_EQ(0, manager->GetWorkerPool().GetLiveEventCount());
    EXPECT_EQ(1, manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0));
    // Taking id 1 again used no new slot: with ids 0 and 1 handed out the figure is 2, although
    // AddHost has succeeded three times.
    EXPECT_EQ(2, manager->GetHostTable().used.load());
}

TEST_F(OknetManagerTest, HostIdsAreCheckedByEveryOperation)
{
    LogCapture log;
    OknetGlobalConfig config = OknetMgrConfig();
    OknetManager* manager = OknetManager::InitializeClassWithConfig(&config);
    manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    TransportError error = TransportError::Ok;
    const uint8_t bytes[4] = {1, 2, 3, 4};
    // The bound in the message is the number of slots used so far, 2 after the two AddHost calls,
    // and not the table's capacity of 16. Id 7 is therefore out of range although the table could
    // hold a host with that id.
    EXPECT_FALSE(manager->Send(7, 1, 0, bytes, 4, error));
    EXPECT_EQ(TransportError::WrongHost, error);
    EXPECT_EQ(std::vector<std::string>{"host id out of bound id {7} max id should be greater than 0 and less than {2}"},
        log.Messages());
    log.Clear();
    // The web socket host has an id of its own, outside the table's range. It is checked
    // separately and logs its own message, not the out-of-bound one.
    EXPECT_EQ(0, manager->GetCurrentRTT(kOknetWebSocketHostId, 1, error));
    EXPECT_EQ(std::vector<std::string>{"web socket host doesn't exist"}, log.Messages());
    manager->RemoveHost(0);
    log.Clear();
    // No release pass has run since RemoveHost(0), so the slot is still in the removing state. The
    // id is inside the range, hence the message about a deleted host.
    EXPECT_FALSE(manager->Disconnect(0, 1, error));
    EXPECT_EQ(std::vector<std::string>{"host id {0} has been already deleted"}, log.Messages());

    // A failed host is removed by the next operation that names it.
    manager->MarkFailed(1);
    log.Clear();
    int32_t connection = 0, channel = 0, size = 0;
    EXPECT_EQ(TransportEventType::Nothing, manager->PopDataFromHost(1, connection, channel, nullptr, 0, size, error));
    EXPECT_EQ(TransportError::WrongHost, error);
    EXPECT_EQ(std::vector<std::string>{"host id {1} invoked wrong io operation and will be deleted"}, log.Messages());
    // The operation that finds the failure only starts the removal. The slot becomes free in a
    // later release pass, as after a plain RemoveHost.
    EXPECT_EQ(kOknetSlotRemoving, manager->GetHostTable().slots[1].state.load());
}

TEST_F(OknetManagerTest, AddHostRefusesEmptyTopologiesAndCutsPacketSizes)
{
    LogCapture log;
    OknetGlobalConfig config = OknetMgrConfig();
    OknetManager* manager = OknetManager::InitializeClassWithConfig(&config);
    OknetHostTopology* empty = OknetConfiguration::CreateHostTopology(*m_Config, 0);
    EXPECT_EQ(-1, manager->AddHost(empty, nullptr, 0, 0, 0));
    EXPECT_EQ(std::vector<std::string>{"maximum hosts connections cannot be 0"}, log.Messages());
    OknetConfiguration::DestroyHostTopology(empty);

    log.Clear();
    // The default configuration asks for 2500 and the special one below for 2100, both above the
    // global maximum of 2000. Each is cut separately and logs a warning of its own; the special
    // one is named by its index, 0.
    m_Topology->m_DefaultConfig.m_ProtocolRequired.m_PacketSize = 2500;
    OknetConnectionConfig special;
    special.m_ProtocolRequired.m_PacketSize = 2100;
    OknetConfiguration::AddSpecialConnectionConfig(*m_Topology, special);
    const int32_t id = manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    ASSERT_EQ(0, id);
    EXPECT_EQ(
        (std::vector<std::string>{
            "Topology default config PacketSize {2500} is greater than global config "
            "MaxPacketSize {2000} and will be decreased to {2000}",
            "Topology exception config {0} PacketSize {2100} is greater than global config MaxPacketSize "
            "{2000} and will be decreased to {2000}"}),
        log.Messages());
    EXPECT_EQ(LogType_Warning, log.Entries()[0].type);
    // The largest packet size must reflect the values after the cut. Taken from the sizes asked
    // for, it would be 2500 and exceed the manager's limit of 2000.
    EXPECT_EQ(2000, manager->GetHostTable().slots[0].host->GetHost().GetTopology().m_LargestPacketSize);

    // A port already taken: the host logs why and no slot is used.
    log.Clear();
    // The first host asked for port 0 and the system picked a free one. Asking for that same
    // number again makes the second socket fail to open on whatever machine the test runs.
    const uint16_t taken = manager->GetHostTable().slots[0].host->GetHost().GetLocalPort();
    EXPECT_EQ(-1, manager->AddHost(m_Topology, "127.0.0.1", taken, 0, 0));
    EXPECT_EQ(std::vector<std::string>{"Cannot open socket on ip {127.0.0.1} and port {" + std::to_string(taken) +
                  "}; check please your network, most probably port has been already occupied"},
        log.Messages());
    // The failed AddHost gives no id away: the count stays at the one host that opened its socket.
    EXPECT_EQ(1, manager->GetHostTable().used.load());
    EXPECT_EQ(-1, manager->AddWsHost(m_Topology, "127.0.0.1", 0));
}

TEST_F(OknetManagerTest, SendChecksTheLengthBeforeTheHost)
{
    LogCapture log;
    OknetGlobalConfig config = OknetMgrConfig();
    OknetManager* manager = OknetManager::InitializeClassWithConfig(&config);
    const int32_t host = manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    // One byte above the limit of 65527, so this length is refused with MessageTooLong. The vector
    // is filled for the whole length, so the later send of 65527 bytes also has real data behind
    // it.
    std::vector<uint8_t> bytes(65528, 1);
    TransportError error = TransportError::Ok;
    EXPECT_FALSE(manager->Send(host, 1, 0, bytes.data(), 65528, error));
    EXPECT_EQ(TransportError::MessageTooLong, error);
    EXPECT_FALSE(manager->Send(host, 1, 0, bytes.data(), 0, error));
    EXPECT_EQ(TransportError::BadMessage, error);
    EXPECT_EQ((std::vector<std::string>{"Max message size cannot be greater than 65527",
                  "Cannot send message of 0 bytes length"}),
        log.Messages());
    // 65527 reaches the host, which has no such connection yet.
    EXPECT_FALSE(manager->Send(host, 1, 0, bytes.data(), 65527, error));
    EXPECT_EQ(TransportError::WrongConnection, error);
    // Socket addresses the IPv4 host cannot send to: an unknown family, one too short for its family,
    // and an IPv6 one.
    const std::vector<std::vector<uint8_t>> refused = {{0, 7}, {16, 2, 0, 1, 127, 0, 0},
        std::vector<uint8_t>{28, 30, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}};
    for (const std::vector<uint8_t>& address : refused)
    {
        // Reset in each round, so that the WrongOperation of the previous address cannot satisfy
        // the check for this one.
        error = TransportError::Ok;
        EXPECT_EQ(0, manager->ConnectSockAddr(host, address.data(), int32_t(address.size()), 0, error));
        EXPECT_EQ(TransportError::WrongOperation, error);
    }
    // Set to a value the call would not give by chance. Without a simulator configuration the call
    // returns 0 and leaves the error as it was, so a caller has to look at the returned connection
    // id and not at the error alone.
    error = TransportError::Timeout;
    EXPECT_EQ(0, manager->ConnectWithSimulator(host, "127.0.0.1", 1, 0, error, nullptr));
    EXPECT_EQ(TransportError::Timeout, error);
}

// The host's own refusals behind the manager's: no data, and the outgoing-record pool, which takes as many
// messages as it holds records.
TEST_F(OknetManagerTest, QueuedMessagesUseEveryRecordOfThePoolAndNeedData)
{
    LogCapture log;
    OknetGlobalConfig config = OknetMgrConfig();
    OknetManager* manager = OknetManager::InitializeClassWithConfig(&config);
    // Must be set before AddHost, which creates the host with its pool of outgoing records. Three
    // records make the exhaustion below quick to reach.
    m_Topology->m_SentMessagePoolSize = 3;
    const int32_t hostId = manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    ASSERT_GE(hostId, 0);
    OknetVirtualUserHost& host = *manager->GetHostTable().slots[hostId].host;
    TransportError error = TransportError::Ok;
    // Connection 1 is not open at this point, yet the error is WrongOperation and not
    // WrongConnection. The missing buffer is therefore found before the connection is looked at.
    EXPECT_FALSE(manager->Send(hostId, 1, 0, nullptr, 4, error));
    EXPECT_EQ(TransportError::WrongOperation, error);
    EXPECT_EQ(std::vector<std::string>{"Data buffer is not initialized"}, log.Messages());
    log.Clear();
    // Marks the connection as connected without a handshake, because QueueMessage refuses one that
    // is not. No worker tick runs in this test, so each queued message keeps its record: three
    // calls succeed and the fourth finds the pool empty.
    host.GetSlot(1).state.store(kOknetConnectionConnected);
    const uint8_t bytes[4] = {1, 2, 3, 4};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(host.QueueMessage(1, 0, bytes, 4, error)) << i;
        EXPECT_EQ(TransportError::Ok, error) << i;
    }
    EXPECT_FALSE(host.QueueMessage(1, 0, bytes, 4, error));
    EXPECT_EQ(TransportError::NoResources, error);
    EXPECT_EQ(std::vector<std::string>{"no free events for message in the pool"}, log.Messages());
}

TEST_F(OknetManagerTest, PopDataAnswersNothingWithoutEvents)
{
    OknetGlobalConfig config = OknetMgrConfig();
    OknetManager* manager = OknetManager::InitializeClassWithConfig(&config);
    // The outputs start at -1 and the error at WrongHost, so the checks can tell what the call
    // writes. PopData sets the error to Ok even when there is no host at all, and leaves the host
    // id alone when there is no event.
    int32_t host = -1, connection = -1, channel = -1, size = -1;
    TransportError error = TransportError::WrongHost;
    EXPECT_EQ(TransportEventType::Nothing, manager->PopData(host, connection, channel, nullptr, 0, size, error));
    EXPECT_EQ(TransportError::Ok, error);
    const int32_t added = manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    EXPECT_EQ(TransportEventType::Nothing, manager->PopData(host, connection, channel, nullptr, 0, size, error));
    EXPECT_EQ(-1, host);
    // Asking the host itself leaves the outputs alone too.
    error = TransportError::Ok;
    EXPECT_EQ(TransportEventType::Nothing,
        manager->PopDataFromHost(added, connection, channel, nullptr, 0, size, error));
    EXPECT_EQ((std::vector<int32_t>{-1, -1, -1}), (std::vector<int32_t>{connection, channel, size}));
    EXPECT_EQ(TransportError::Ok, error);
}

TEST_F(OknetManagerTest, BroadcastDiscoveryChecksItsParametersAndRunsOnce)
{
    LogCapture log;
    OknetGlobalConfig config = OknetMgrConfig();
    OknetManager* manager = OknetManager::InitializeClassWithConfig(&config);
    const int32_t host = manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    TransportError error = TransportError::Ok;
    // Port 0 is refused here, and a negative third argument in the next call. Both are found
    // before discovery starts, so neither attempt stands in the way of the successful start
    // further down.
    EXPECT_FALSE(manager->StartBroadcastDiscovery(host, 0, 1, 1, 1, nullptr, 0, 100, error));
    EXPECT_EQ(TransportError::WrongOperation, error);
    EXPECT_FALSE(manager->StartBroadcastDiscovery(host, 47777, -1, 1, 1, nullptr, 0, 100, error));
    // The largest payload is the packet size of 2000 less 49, that is 1951 bytes. This vector has
    // 1952, the smallest size that is refused.
    std::vector<uint8_t> tooLong(2000 - 49 + 1, 0);
    EXPECT_FALSE(
        manager->StartBroadcastDiscovery(host, 47777, 1, 1, 1, tooLong.data(), int32_t(tooLong.size()), 100, error));
    EXPECT_EQ(TransportError::MessageTooLong, error);
    // The source is replaced while the manager runs. The next start already fails for lack of an
    // address, so the addresses are asked for at each start of discovery and not kept from the
    // manager's start.
    OknetSetBroadcastAddressSource(&OknetMgrNoBroadcast);
    EXPECT_FALSE(manager->StartBroadcastDiscovery(host, 47777, 1, 1, 1, nullptr, 0, 100, error));
    EXPECT_EQ(TransportError::WrongOperation, error);
    EXPECT_TRUE(log.Contains("By some reason host doesn't have broadcast addreses"));
    OknetSetBroadcastAddressSource(&OknetMgrLoopbackBroadcast);

    log.Clear();
    const uint8_t payload[] = {9, 8, 7};
    EXPECT_TRUE(manager->StartBroadcastDiscovery(host, 47777, 1, 2, 3, payload, 3, 100, error));
    EXPECT_EQ(TransportError::Ok, error);
    // The same address twice is kept once.
    EXPECT_EQ(1, manager->GetBroadcastAddressCount());
    OknetBroadcastDiscovery* discovery = manager->GetBroadcastDiscovery();
    ASSERT_NE(nullptr, discovery);
    OknetBroadcastPacket packet;
    // Reads the prepared packet back with the wire reader. The port inside it is the host's own
    // local port, where a receiver of the broadcast can connect, and not 47777, the port the
    // broadcast is sent to.
    ASSERT_TRUE(OknetWire::ReadBroadcast(discovery->packet, discovery->packetLength, packet));
    EXPECT_EQ(manager->GetHostTable().slots[host].host->GetHost().GetLocalPort(), packet.port);
    EXPECT_EQ(3u, packet.payloadLength);
    EXPECT_FALSE(manager->StartBroadcastDiscovery(host, 47777, 1, 2, 3, payload, 3, 100, error));
    EXPECT_EQ(TransportError::WrongOperation, error);
    manager->StopBroadcastDiscovery();
    // Until the I/O thread's next pass the stop is only requested.
    EXPECT_EQ(kOknetBroadcastStopRequested, discovery->state.load());
    // Requesting the stop does not make room for a new discovery: until a pass of the I/O thread
    // ends the old one, a start is refused just as it was while running. These two refusals
    // account for the two log entries counted next.
    EXPECT_FALSE(manager->StartBroadcastDiscovery(host, 47777, 1, 2, 3, payload, 3, 100, error));
    EXPECT_EQ(2u, log.Count());
}

TEST_F(OknetManagerTest, RelayAndDiscoveryCallsCheckTheirHost)
{
    LogCapture log;
    OknetGlobalConfig config = OknetMgrConfig();
    OknetManager* manager = OknetManager::InitializeClassWithConfig(&config);
    TransportError error = TransportError::Ok;
    int32_t port = 0;
    uint64_t network = 0;
    uint16_t node = 0;
    // The web socket id gives an empty address and WrongOperation without a log entry, unlike an
    // id outside the table, which is logged.
    EXPECT_TRUE(manager->GetConnectionInfo(kOknetWebSocketHostId, 1, port, network, node, error).empty());
    EXPECT_EQ(TransportError::WrongOperation, error);
    EXPECT_EQ(0u, log.Count());
    // No host has been added, so the range in the message is empty: less than 0. One call logs two
    // lines, first the general check of the id and then the relay call's own message. It returns
    // nothing, so a caller learns of the failure from the error.
    manager->ConnectAsNetworkHost(3, "127.0.0.1", 9000, 1, 2, 3, error);
    EXPECT_EQ(TransportError(3), error);
    EXPECT_EQ((std::vector<std::string>{"host id out of bound id {3} max id should be greater than 0 and less than {0}",
                  "Host doesn't exist"}),
        log.Messages());
    // For a bad host id the answer is DisconnectEvent, not Nothing. A caller that polls for relay
    // events in a loop thus sees an end and not a quiet host.
    EXPECT_EQ(TransportEventType::DisconnectEvent, manager->PopRelayHostData(3, error));
    EXPECT_EQ(TransportError::WrongHost, error);
    const int32_t host = manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    manager->SetBroadcastCredentials(host, 5, 6, 7, error);
    EXPECT_EQ(TransportError::Ok, error);
}

TEST(OknetModuleTests, TheModuleRegistersNoClassesAndItsFlag)
{
    const StaticModuleRegistration* registration = FindStaticModuleRegistration("Oknet");
    ASSERT_NE(nullptr, registration);
    // A local registry receives the registration, so the callbacks can be invoked here without
    // running those of other modules.
    ModuleRegistry registry;
    registration->function(registry);
    EXPECT_EQ(1u, registry.classLists.size());
    EXPECT_EQ(1u, registry.initializeCallbacks.GetCount());
    // The flag is shared by the whole process and the cleanup callback clears it. If it was set on
    // entry, the last lines set it again for the tests that follow.
    const bool was = IsOknetModuleInitialized();
    registry.initializeCallbacks.Invoke();
    EXPECT_TRUE(IsOknetModuleInitialized());
    registry.cleanupCallbacks.Invoke();
    EXPECT_FALSE(IsOknetModuleInitialized());
    if (was)
        registry.initializeCallbacks.Invoke();
}

namespace
{
    // The delegates are made from plain functions given as template arguments and carry no state,
    // so their results go through these two variables. They outlive a test, which is why the call
    // counter is reset before use.
    int32_t s_OknetMgrDelegateHost = -1;
    int32_t s_OknetMgrDelegateCalls = 0;

    void OknetMgrNoteEvent(int32_t hostId)
    {
        s_OknetMgrDelegateHost = hostId;
        ++s_OknetMgrDelegateCalls;
    }

    void OknetMgrThrowingEvent(int32_t)
    {
        // Counts before it throws, so the test can tell a delegate that was called and failed from
        // one that was not called.
        ++s_OknetMgrDelegateCalls;
        ostrel::ThrowNew("System", "InvalidOperationException", "delegate failed");
    }

    using OknetMgrIntDelegate = LudexEngine::AudioModule::AudioClip::PCMSetPositionCallback;

    // Wraps a function that takes one int32_t in a managed delegate. An existing delegate type
    // with that signature is borrowed, and the result is cast to the object pointer that
    // SetNetworkEventAvailableCallback takes.
    template<auto F>
    ScriptingObjectPtr OknetMgrDelegate()
    {
        return reinterpret_cast<ScriptingObjectPtr>(ostrel::NewDelegate<OknetMgrIntDelegate, F>());
    }
}

// A delegate held before a start with a record is bridged into the record and called with the host id;
// an exception it raises is logged and goes no further.
TEST_F(OknetManagerTest, HeldDelegatesAreBridgedIntoTheStartRecord)
{
    Physics2DTests::EnsureManagedRuntimeStarted();
    LogCapture log;
    s_OknetMgrDelegateCalls = 0;
    // Has to come before the start: the start puts the bridge into the record when it finds a held
    // delegate. Without one the record keeps its own callback, as the test of the second start
    // checks.
    OknetManager::SetNetworkEventAvailableCallback(OknetMgrDelegate<&OknetMgrNoteEvent>());
    OknetGlobalConfig config = OknetMgrConfig();
    OknetManager::InitializeClassWithConfig(&config);
    ASSERT_EQ(&OknetManager::NetworkEventAvailableBridge, config.m_NetworkEventAvailable);
    EXPECT_EQ(&OknetManager::NetworkEventAvailableBridge, OknetManager::Get().GetConfig().m_NetworkEventAvailable);
    OknetManager::Get().GetConfig().m_NetworkEventAvailable(5);
    EXPECT_EQ(5, s_OknetMgrDelegateHost);
    // Replaced while running: the bridge calls whatever the holder has.
    OknetManager::SetNetworkEventAvailableCallback(OknetMgrDelegate<&OknetMgrThrowingEvent>());
    OknetManager::NetworkEventAvailableBridge(6);
    // One call from the noting delegate with id 5 and one from the throwing delegate with id 6.
    // Reaching this line also shows that the exception did not leave the bridge.
    EXPECT_EQ(2, s_OknetMgrDelegateCalls);
    EXPECT_EQ(1u, log.CountOfType(LogType_Exception));
    OknetManager::Cleanup();
    // The holders are emptied by the stop.
    OknetManager::NetworkEventAvailableBridge(7);
    EXPECT_EQ(2, s_OknetMgrDelegateCalls);
}

namespace
{
    struct OknetMgrTimerCall
    {
        OknetTimerListKind kind;
        int32_t id;
    };

    // The vector arrives through userData, the pointer given to SetTimerHandler. The kind and the
    // id are copied out, so the recorded calls do not depend on the entries afterwards.
    void OknetMgrRecordTimer(OknetWorker&, OknetTimerListKind kind, OknetTimerEntry& entry, void* userData)
    {
        static_cast<std::vector<OknetMgrTimerCall>*>(userData)->push_back({kind, entry.id});
    }
}

// Connections go to the least loaded worker, lowest index first; a removed host's connections are let go
// by their worker at its next tick.
TEST_F(OknetManagerTest, WorkersTakeConnectionsByLoadAndLetGoOfRemovedHosts)
{
    OknetGlobalConfig config = OknetMgrConfig();
    OknetManager* manager = OknetManager::InitializeClassWithConfig(&config);
    const int32_t host = manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    OknetHostSlot& slot = manager->GetHostTable().slots[host];
    OknetWorkerConnection connections[3];
    for (OknetWorkerConnection& connection : connections)
        EXPECT_EQ(0, manager->GetWorkerPool().AssignConnection(slot, connection));
    // Each of the three connections added one to the load of worker 0. The pool shares connections
    // out by this figure.
    EXPECT_EQ(3u, manager->GetWorkerPool().GetWorker(0).load);

    // Two workers (a pool of the library's records, outside its host table).
    OknetGlobalConfig two = config;
    two.m_ThreadPoolSize = 2;
    OknetWorkerPool pool(*manager, two, 0);
    // A slot built by hand, with one connection list for each of the two workers. The manager's
    // own slot cannot serve here, as its connections all went to worker 0.
    OknetHostSlot wide;
    OknetHostSlotWorker workers[2];
    workers[0].connections.Init();
    workers[1].connections.Init();
    wide.workers = workers;
    wide.workerCount = 2;
    OknetWorkerConnection others[3];
    std::vector<int> assigned;
    for (OknetWorkerConnection& connection : others)
        assigned.push_back(pool.AssignConnection(wide, connection));
    // The loads start at 0 and 0, and the tie goes to index 0. At 1 and 0 the second connection
    // goes to index 1. At 1 and 1 the tie goes to index 0 again.
    EXPECT_EQ((std::vector<int>{0, 1, 0}), assigned);
    EXPECT_EQ(1, others[1].workerIndex.load());
    // The connections and the lists they hang in are locals of this test. They are taken apart
    // here, so no list still points at a connection when these objects go out of scope.
    for (OknetWorkerConnection& connection : others)
        connection.workerLink.Unlink();

    manager->RemoveHost(host);
    // RemoveHost only marks the slot and tells the workers; the connections are let go when the
    // worker handles its events. Each one must then be off its list and without a worker index, so
    // that it can be assigned anew.
    manager->GetWorkerPool().DrainEvents();
    for (OknetWorkerConnection& connection : connections)
    {
        EXPECT_FALSE(connection.workerLink.IsLinked());
        EXPECT_EQ(kOknetNoWorker, connection.workerIndex.load());
    }
    EXPECT_EQ(0u, slot.workers[0].flag.load());
    // The socket is still open until the I/O thread's pass.
    EXPECT_EQ(kOknetSlotRemoving, slot.state.load());
    manager->ProcessRemovedHosts();
    EXPECT_EQ(kOknetSlotFree, slot.state.load());
}

// Due slots hand their entries to the handler list by list: connect, ping, resend, send, then ack.
TEST_F(OknetManagerTest, TimersRunTheirListsInOrder)
{
    OknetGlobalConfig config = OknetMgrConfig();
    OknetManager* manager = OknetManager::InitializeClassWithConfig(&config);
    OknetWorkerPool& pool = manager->GetWorkerPool();
    std::vector<OknetMgrTimerCall> calls;
    pool.SetTimerHandler(&OknetMgrRecordTimer, &calls);
    OknetTimer& timer = *pool.GetWorker(0).timer;
    OknetTimerEntry entries[5];
    // Inserted in exactly the reverse of the expected order. A timer that ran entries as they were
    // inserted, and not list by list, would fail the comparison below.
    const OknetTimerListKind kinds[5] = {kOknetTimerAck, kOknetTimerSend, kOknetTimerResend, kOknetTimerPing,
        kOknetTimerConnect};
    const uint32_t now = timer.GetCurrentTime();
    for (int i = 0; i < 5; ++i)
    {
        entries[i].id = i;
        timer.Insert(kinds[i], entries[i], 5, now);
    }
    // The entries are due 5 after now. At now + 4 none may run; at now + 5 the worker tick runs
    // all of them, which shows that Tick drives the timers too.
    pool.RunTimers(now + 4);
    EXPECT_TRUE(calls.empty());
    pool.Tick(now + 5);
    ASSERT_EQ(5u, calls.size());
    const OknetTimerListKind order[5] = {kOknetTimerConnect, kOknetTimerPing, kOknetTimerResend, kOknetTimerSend,
        kOknetTimerAck};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(order[i], calls[i].kind);
    EXPECT_FALSE(entries[0].link.IsLinked());
    // The handler points at a vector that dies with this function, while the pool lives until
    // TearDown. It must be taken off here, before a later timer can call it.
    pool.SetTimerHandler(nullptr, nullptr);
}

// A resend whose timer fires while every packet of the pool is out stays on the timer, so the message is
// sent again once packets come back instead of waiting in the sent window for good.
TEST_F(OknetManagerTest, AResendThatFindsNoFreePacketIsTriedAgainLater)
{
    OknetGlobalConfig config = OknetMgrConfig();
    OknetManager* manager = OknetManager::InitializeClassWithConfig(&config);
    const int32_t hostId = manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    OknetVirtualUserHost& user = *manager->GetHostTable().slots[hostId].host;
    OknetHost& host = user.GetHost();
    OknetConnection& connection = user.GetConnection(1);
    connection.slot->state.store(kOknetConnectionConnected, std::memory_order_release);

    // The message bytes lie directly behind the record, so the buffer holds the record plus the 8
    // bytes given as its length, with the alignment that placement new requires.
    alignas(OknetSentRecord) uint8_t storage[sizeof(OknetSentRecord) + 8] = {};
    OknetSentRecord& record = *new (storage) OknetSentRecord();
    record.connection = &connection;
    record.sequence = 1;
    record.length = 8;
    OknetMessageBus& bus = host.GetLibrary().GetSentPacketBus();
    std::vector<OknetPacket*> taken;
    // Empties the pool until Take returns null. The packets are kept in the vector, because each
    // one has to be released again before the host goes away.
    while (OknetPacket* packet = bus.Take())
        taken.push_back(packet);
    ASSERT_FALSE(taken.empty());

    // The error is written to standard output and not through the engine log, so LogCapture would
    // not see it.
    testing::internal::CaptureStdout();
    host.HandleTimer(manager->GetWorkerPool().GetWorker(0), kOknetTimerResend, record.entry);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, console.find("Error: no free messages for send packet")) << console;
    EXPECT_TRUE(record.entry.link.IsLinked());

    // The entry is part of a record on the stack and must leave the wheel before this function
    // returns. Then the packets go back to the bus, and the connection, which was never really
    // opened, is marked free before the manager stops.
    record.entry.link.Unlink();
    for (OknetPacket* packet : taken)
        bus.Release(packet);
    connection.slot->state.store(kOknetConnectionFree, std::memory_order_release);
}

namespace
{
    // A loopback UDP socket standing in for a connection's peer, in the host's address family.
    struct OknetMgrPeer
    {
        int descriptor = -1;
        sockaddr_storage address = {};
        socklen_t addressLength = 0;

        // The address is left with port 0, so the system picks a free port at bind. getsockname
        // then writes the real address back, and Open copies it to the connection as the place to
        // send to.
        explicit OknetMgrPeer(int family)
        {
            descriptor = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            if (family == AF_INET6)
            {
                sockaddr_in6& bound = reinterpret_cast<sockaddr_in6&>(address);
                bound.sin6_family = AF_INET6;
                bound.sin6_addr = in6addr_loopback;
                addressLength = sizeof(sockaddr_in6);
            }
            else
            {
                sockaddr_in& bound = reinterpret_cast<sockaddr_in&>(address);
                bound.sin_family = AF_INET;
                bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                addressLength = sizeof(sockaddr_in);
            }
            EXPECT_EQ(0, bind(descriptor, reinterpret_cast<sockaddr*>(&address), addressLength));
            getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &addressLength);
        }
        ~OknetMgrPeer() { close(descriptor); }

        // The lengths of the datagrams that have arrived (loopback sends arrive before sendto returns).
        std::vector<size_t> Received() const
        {
            std::vector<size_t> lengths;
            uint8_t buffer[2048];
            for (ssize_t length; (length = recv(descriptor, buffer, sizeof(buffer), MSG_DONTWAIT)) >= 0;)
                lengths.push_back(size_t(length));
            return lengths;
        }
    };

    // A manager with one host of one unreliable channel whose connection 1 is open towards a loopback
    // peer, the handshake skipped; the configuration is adjusted before the host is added.
    struct OknetMgrOpenHost
    {
        OknetConnectionConfig* config = OknetConfiguration::CreateConnectionConfig();
        OknetHostTopology* topology = nullptr;
        OknetManager* manager = nullptr;
        int32_t hostId = 0;
        OknetHost* host = nullptr;
        OknetConnection* connection = nullptr;

        // Takes a plain function pointer, so the lambdas passed in cannot capture. The adjustment
        // runs before the topology is made from the configuration, and the host is added after
        // that; the pointers kept here stay good until Cleanup.
        explicit OknetMgrOpenHost(void (*adjust)(OknetConnectionConfig&))
        {
            OknetConfiguration::AddChannel(*config, uint8_t(OknetQosType::Unreliable));
            adjust(*config);
            topology = OknetConfiguration::CreateHostTopology(*config, 2);
            OknetGlobalConfig global = OknetMgrConfig();
            manager = OknetManager::InitializeClassWithConfig(&global);
            hostId = manager->AddHost(topology, "127.0.0.1", 0, 0, 0);
            OknetVirtualUserHost& user = *manager->GetHostTable().slots[hostId].host;
            host = &user.GetHost();
            connection = &user.GetConnection(1);
        }
        ~OknetMgrOpenHost()
        {
            // Undoes what Open did by hand before the manager stops, since no peer is there to
            // take part in a disconnect. The object is a local of the test, so its Cleanup runs
            // before the fixture's, which then finds nothing to stop.
            connection->slot->state.store(kOknetConnectionFree, std::memory_order_release);
            OknetManager::Cleanup();
            OknetConfiguration::DestroyHostTopology(topology);
            OknetConfiguration::DestroyConnectionConfig(config);
        }
        // Sets by hand what the handshake would have left behind: the peer's address, the
        // connected state and the open protocol. The peer has to be made first, with the host's
        // address family, as its address is copied here.
        void Open(const OknetMgrPeer& peer)
        {
            memcpy(connection->address, &peer.address, peer.addressLength);
            connection->addressLength = peer.addressLength;
            connection->slot->state.store(kOknetConnectionConnected, std::memory_order_release);
            connection->protocol = kOknetProtocolOpen;
            connection->bandwidth.allowed = 0;
        }
    };
}

// A packet that resends have filled to fewer than 5 bytes of room is sent as it is when the send timer
// fires, without the queued message that would still fit; that message leaves at the next send, which the
// call schedules. With 5 bytes left the message joins the packet.
TEST_F(OknetManagerTest, APacketFilledByResendsLeavesBeforeQueuedMessagesJoinIt)
{
    OknetMgrOpenHost open([](OknetConnectionConfig& config) { config.m_ProtocolRequired.m_PacketSize = 64; });
    OknetManager* manager = open.manager;
    const int32_t hostId = open.hostId;
    OknetHost& host = *open.host;
    OknetWorker& worker = manager->GetWorkerPool().GetWorker(0);
    OknetConnection& connection = *open.connection;
    OknetMgrPeer peer(host.GetFamily());
    open.Open(peer);
    const size_t packetSize = 64;
    // A one-byte unreliable message takes 3 bytes: channel, length and byte.
    const size_t frame = 3;

    struct Case
    {
        size_t room;
        std::vector<size_t> firstSend;
        std::vector<size_t> nextSend;
    };
    const size_t header = connection.headerSize;
    // With 4 bytes of room the packet stands at 60 and leaves at 60, and the message follows alone
    // as header plus 3. With 5 bytes of room it stands at 59, the message joins it for 62, and
    // nothing is left for the next send.
    const Case cases[] = {
        {4, {packetSize - 4}, {header + frame}},
        {5, {packetSize - 5 + frame}, {}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.room);
        // Whole 64-bit words give the record its alignment; the added 1 makes up for the division
        // rounding down. The size covers the record and a full packet of message bytes behind it.
        std::vector<uint64_t> storage((sizeof(OknetSentRecord) + packetSize) / sizeof(uint64_t) + 1);
        OknetSentRecord& record = *new (storage.data()) OknetSentRecord();
        record.connection = &connection;
        record.sequence = 1;
        // Chosen so that the header and the resent bytes together fill the packet up to the wanted
        // room: for a room of 4 they come to 60 of 64.
        record.length = uint16_t(packetSize - header - test.room);
        memset(record.Bytes(), 0, record.length);
        // The resend puts the record's bytes into the connection's pending packet and sets its
        // timer again. The entry is unlinked at once, because the record's storage ends with this
        // round of the loop.
        host.HandleTimer(worker, kOknetTimerResend, record.entry);
        record.entry.link.Unlink();
        const uint8_t byte = 7;
        TransportError error = TransportError::Ok;
        ASSERT_TRUE(manager->Send(hostId, 1, 0, &byte, 1, error));

        // The wheel takes an entry off its list before calling the handler.
        connection.sendEntry.link.Unlink();
        host.HandleTimer(worker, kOknetTimerSend, connection.sendEntry);
        EXPECT_EQ(test.firstSend, peer.Received());
        // The send entry is back on the timer exactly when a message was left behind. It is
        // unlinked next, so that the second send can be run by hand without waiting for the wheel.
        EXPECT_EQ(!test.nextSend.empty(), connection.sendEntry.link.IsLinked());
        connection.sendEntry.link.Unlink();
        host.HandleTimer(worker, kOknetTimerSend, connection.sendEntry);
        EXPECT_EQ(test.nextSend, peer.Received());
        EXPECT_FALSE(connection.sendEntry.link.IsLinked());
    }
}

// A sender reads its connection's pending notice without a fence, so it may still see the notice set
// while the worker clears it and reads the queue without the new message: the worker then finds that
// message when it looks at the queue again two ticks later and sends it. While a notice is pending, the
// recheck leaves the queue to that notice.
TEST_F(OknetManagerTest, AMessageQueuedAsItsNoticeIsClearedLeavesAtTheRecheck)
{
    OknetMgrOpenHost open([](OknetConnectionConfig& config) { config.m_ProtocolOptional.m_SendDelay = 0; });
    OknetManager* manager = open.manager;
    const int32_t hostId = open.hostId;
    OknetWorkerPool& pool = manager->GetWorkerPool();
    OknetConnection& connection = *open.connection;
    // The handshake that would give the connection a worker is skipped, so it is assigned here.
    // Without a worker no tick would look at its queue. The send delay of 0 lets a message leave
    // in the same tick that handles its notice.
    pool.AssignConnection(manager->GetHostTable().slots[hostId], connection);
    OknetMgrPeer peer(open.host->GetFamily());
    open.Open(peer);
    std::atomic<uint8_t>& noticed = connection.slot->sendNoticed;
    const uint8_t byte = 7;
    TransportError error = TransportError::Ok;
    const std::vector<size_t> one = {connection.headerSize + 3};

    ASSERT_TRUE(manager->Send(hostId, 1, 0, &byte, 1, error));
    // The normal path: the send posts a notice, and this tick clears it and sends. The same tick
    // also sets up the recheck that finds the next message two ticks later.
    pool.Tick(Oknet::GetTime());
    EXPECT_EQ(one, peer.Received());
    EXPECT_EQ(0, noticed.load());
    // The sender saw the notice still set: no notice for this message.
    noticed.store(1);
    ASSERT_TRUE(manager->Send(hostId, 1, 0, &byte, 1, error));
    noticed.store(0);
    pool.Tick(Oknet::GetTime());
    EXPECT_TRUE(peer.Received().empty());
    pool.Tick(Oknet::GetTime());
    EXPECT_EQ(one, peer.Received());

    // A notice that is still queued sends the message itself, after the recheck has passed over it.
    ASSERT_TRUE(manager->Send(hostId, 1, 0, &byte, 1, error));
    pool.Tick(Oknet::GetTime());
    EXPECT_EQ(one, peer.Received());
    // The flag now stays set with no notice behind it, so the recheck within these two ticks must
    // pass over the queue. Once the flag is cleared, the next send posts a real notice, and that
    // one takes both messages.
    noticed.store(1);
    ASSERT_TRUE(manager->Send(hostId, 1, 0, &byte, 1, error));
    pool.Tick(Oknet::GetTime());
    pool.Tick(Oknet::GetTime());
    EXPECT_TRUE(peer.Received().empty());
    noticed.store(0);
    ASSERT_TRUE(manager->Send(hostId, 1, 0, &byte, 1, error));
    pool.Tick(Oknet::GetTime());
    // Both messages, in one datagram.
    const std::vector<size_t> both = peer.Received();
    ASSERT_EQ(1u, both.size());
    EXPECT_GT(both[0], one[0]);
}

// A drain reads every datagram waiting on the socket, in as many calls as that takes: its first call asks
// for one more than the last drain found, so a burst larger than the last one goes on past it.
TEST_F(OknetManagerTest, ADrainReadsABurstLargerThanTheLastOne)
{
    // The configuration needs no change here, and the connection is not opened: the test works on
    // the host's socket alone.
    OknetMgrOpenHost open([](OknetConnectionConfig&) {});
    OknetHost& host = *open.host;
    OknetMgrPeer peer(host.GetFamily());
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(host.GetLocalPort());
    // Datagrams no connection owns: each is read and counted, then dropped.
    uint8_t datagram[32];
    memset(datagram, 0xFF, sizeof(datagram));
    // Drain is given the slot's generation along with the host id, so it is read from the slot
    // after the host has been added.
    const uint8_t generation = open.manager->GetHostTable().slots[open.hostId].generation.load();
    uint32_t sent = 0;
    // The bursts grow and shrink in turn. After 3 the first call asks for 4 while 70 are waiting;
    // after 1 it asks for 2 while 200 are waiting. A drain that stopped after its first call would
    // leave datagrams behind in both cases.
    for (const uint32_t burst : {3u, 70u, 1u, 200u})
    {
        SCOPED_TRACE(burst);
        for (uint32_t i = 0; i < burst; ++i, ++sent)
            ASSERT_EQ(ssize_t(sizeof(datagram)),
                sendto(peer.descriptor, datagram, sizeof(datagram), 0, reinterpret_cast<const sockaddr*>(&to),
                    sizeof(to)));
        // One drain per burst, and the count is compared straight after it. The counter runs on
        // over all bursts, so the expected totals are 3, 73, 74 and 274.
        ASSERT_TRUE(host.Drain(uint32_t(open.hostId), generation));
        EXPECT_EQ(sent, open.manager->m_ReceivedPacketCount.load());
    }
}
