// The transport's threads: the single-producer queue between two threads, the host-slot life cycle with
// the I/O thread releasing removed hosts, broadcast discovery sent to a loopback address, and
// datagrams through the seeded lossy proxy to a live host and to the reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Managed/LudexEngine.AudioModule/AudioModule.h"
#include "Modules/Oknet/OknetIOThread.h"
#include "Modules/Oknet/OknetManager.h"
#include "Modules/Oknet/OknetPacket.h"
#include "Modules/Oknet/OknetSendQueue.h"
#include "Modules/Oknet/OknetUtility.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Platform/Ostrel/Ostrel.h"
#include "Testing/LogCapture.h"
#include "Testing/LossyUdpProxy.h"

namespace
{
    // Polls the condition every millisecond for at most two seconds.
    template<typename Condition>
    bool OknetWaitFor(Condition condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    void OknetNoDelegateCall(int32_t)
    {
        ADD_FAILURE() << "the delegate was called";
    }

    int OknetLoopbackBroadcast(uint32_t* addresses, int capacity)
    {
        if (capacity < 1)
            return 0;
        addresses[0] = htonl(INADDR_LOOPBACK);
        return 1;
    }

    // A plain UDP socket on 127.0.0.1 (port 0: ephemeral).
    int OknetTestSocket(uint16_t& port)
    {
        const int descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        {
            close(descriptor);
            port = 0;
            return -1;
        }
        port = ntohs(address.sin_port);
        return descriptor;
    }

    void OknetSendTo(int descriptor, uint16_t port, const std::vector<uint8_t>& bytes)
    {
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        sendto(descriptor, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    }

    class OknetConcurrentTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Config = OknetConfiguration::CreateConnectionConfig();
            OknetConfiguration::AddChannel(*m_Config, 0);
            m_Topology = OknetConfiguration::CreateHostTopology(*m_Config, 4);
        }
        void TearDown() override
        {
            OknetManager::Cleanup();
            OknetSetBroadcastAddressSource(nullptr);
            OknetConfiguration::DestroyHostTopology(m_Topology);
            OknetConfiguration::DestroyConnectionConfig(m_Config);
        }

        // Outlives the I/O thread, which prints its rejections.
        LogCapture m_Quiet;
        OknetConnectionConfig* m_Config = nullptr;
        OknetHostTopology* m_Topology = nullptr;
    };
}

TEST(OknetQueueConcurrentTests, OneProducerAndOneConsumerKeepTheOrder)
{
    OknetMessageQueue<uint32_t> queue(16);
    constexpr uint32_t kCount = 200000;
    std::thread producer([&] {
        for (uint32_t i = 1; i <= kCount; ++i)
            while (!queue.Push(i))
                std::this_thread::yield();
    });
    uint32_t expected = 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (expected <= kCount && std::chrono::steady_clock::now() < deadline)
    {
        uint32_t value = 0;
        if (!queue.Pop(value))
        {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(expected, value);
        ++expected;
    }
    producer.join();
    EXPECT_EQ(kCount + 1, expected);
    EXPECT_EQ(0, queue.GetCount());
    // Nodes are recycled: far fewer than the items went through.
    EXPECT_LT(queue.GetAllocatedNodeCount(), int32_t(kCount));
}

// Messages of every small length and records, through a ring that wraps many times: each arrives once, in
// order, whole, whether the consumer fills a record or reads it in place; every promised record comes back.
TEST(OknetQueueConcurrentTests, SmallMessagesAndRecordsThroughTheRingKeepOneOrder)
{
    constexpr uint32_t kLimit = 40;
    constexpr uint32_t kCount = 100000;
    OknetRecordAllocator records("test records", uint32_t(sizeof(OknetMessage) + kOknetInlinePayload), 64, 4);
    const int32_t hostId = 1;
    OknetSendQueue queue(records, hostId, 2, kLimit);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::thread producer([&] {
        for (uint32_t i = 0; i < kCount && std::chrono::steady_clock::now() < deadline;)
        {
            if (!queue.HasRoom(int32_t(kLimit)))
            {
                std::this_thread::yield();
                continue;
            }
            const uint32_t length = 4 + i % (OknetSendQueue::kLargestBytes - 3);
            uint8_t* to = i % 9 == 0 ? nullptr : queue.ReserveBytes(length);
            if (to != nullptr && records.Promise())
            {
                memcpy(to, &i, sizeof(i));
                memset(to + 4, int(i), length - 4);
                queue.CommitBytes(length, uint8_t(i));
                ++i;
                continue;
            }
            void* memory = records.Allocate();
            if (memory == nullptr)
            {
                std::this_thread::yield();
                continue;
            }
            OknetMessage* record = new (memory) OknetMessage();
            record->allocationKind = kOknetFromSentEvents;
            record->cursor = OknetMessage::InlineBytesOf(memory);
            memcpy(OknetMessage::InlineBytesOf(memory), &i, sizeof(i));
            record->length = 4;
            record->channelId = uint8_t(i);
            ASSERT_TRUE(queue.Push(record));
            ++i;
        }
    });
    uint32_t expected = 0;
    while (expected < kCount && std::chrono::steady_clock::now() < deadline)
    {
        OknetRecordAllocator::FreeBatch kept(records, true);
        OknetSendQueue::Front front;
        if (!queue.Peek(front))
        {
            std::this_thread::yield();
            continue;
        }
        OknetMessage* message = front.record;
        // Every third value is taken as a record (filled from the ring when it is bytes), the rest read in place.
        if (expected % 3 == 0)
            ASSERT_TRUE(queue.Pop(message));
        else
            queue.Drop(front);
        const uint8_t* bytes = message != nullptr ? message->cursor : front.bytes;
        const uint32_t length = message != nullptr ? message->length : front.length;
        uint32_t number = 0;
        memcpy(&number, bytes, sizeof(number));
        ASSERT_EQ(expected, number);
        ASSERT_EQ(uint8_t(expected), message != nullptr ? message->channelId : front.channelId);
        for (uint32_t k = 4; k < length; ++k)
            ASSERT_EQ(uint8_t(expected), bytes[k]);
        if (message != nullptr)
            kept.Add(message);
        else
            records.ReturnPromised(1);
        ++expected;
    }
    producer.join();
    EXPECT_EQ(kCount, expected);
    EXPECT_EQ(0, queue.GetCount());
    EXPECT_EQ(0, records.GetLiveCount());
}

// One thread takes records and fills them; another gives them back in batches of changing size and one by
// one: no record is handed out twice while live, and every one comes back.
TEST(OknetRecordAllocatorConcurrentTests, RecordsFreedInBatchesOnAnotherThreadAreNeverHandedOutTwice)
{
    OknetRecordAllocator records("test records", 72, 64, 4);
    OknetMessageQueue<uint8_t*> queue(16);
    constexpr uint32_t kCount = 100000;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::thread freer([&] {
        uint32_t done = 0;
        while (done < kCount && std::chrono::steady_clock::now() < deadline)
        {
            OknetRecordAllocator::FreeBatch batch(records);
            uint8_t* record = nullptr;
            for (uint32_t i = 0; i <= done % 23 && queue.Pop(record); ++i, ++done)
            {
                // The taker wrote its number into the record; it must still be there.
                uint32_t number = 0;
                memcpy(&number, record + 68, sizeof(number));
                EXPECT_EQ(done, number);
                memset(record, 0x5A, 72);
                if (done % 7 == 0)
                    records.Free(record);
                else
                    batch.Add(record);
            }
            if (!queue.HasValue())
                std::this_thread::yield();
        }
    });
    uint32_t taken = 0;
    while (taken < kCount && std::chrono::steady_clock::now() < deadline)
    {
        uint8_t* record = static_cast<uint8_t*>(records.Allocate());
        if (record == nullptr)
        {
            std::this_thread::yield();
            continue;
        }
        memset(record, 0, 68);
        memcpy(record + 68, &taken, sizeof(taken));
        if (!queue.Push(record))
            break;
        ++taken;
    }
    freer.join();
    EXPECT_EQ(kCount, taken);
    EXPECT_EQ(0, records.GetLiveCount());
}

// The I/O thread closes the socket of each removed host and the worker lets go of it; the slot is then
// free with its generation moved on, and the next host takes the same id.
TEST_F(OknetConcurrentTest, RemovedHostsAreReleasedByTheIOThread)
{
    OknetManager* manager = OknetManager::InitializeClass();
    ASSERT_TRUE(OknetManager::IsStarted());
    OknetHostTable& table = manager->GetHostTable();
    for (int round = 0; round < 25; ++round)
    {
        const int32_t first = manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
        const int32_t second = manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
        ASSERT_EQ(0, first);
        ASSERT_EQ(1, second);
        const uint8_t generation = table.slots[1].generation.load();
        ASSERT_TRUE(manager->RemoveHost(second));
        ASSERT_TRUE(manager->RemoveHost(first));
        ASSERT_TRUE(OknetWaitFor([&] { return table.activeCount.load() == 0; }));
        EXPECT_EQ(kOknetSlotFree, table.slots[1].state.load());
        EXPECT_EQ(uint8_t(generation + 1), table.slots[1].generation.load());
    }
    EXPECT_EQ(2, table.used.load());
    EXPECT_TRUE(OknetWaitFor([&] { return !manager->GetIOThread()->IsActive(); }));
    EXPECT_EQ(0, manager->GetWorkerPool().GetLiveEventCount());
}

// Both reactor models drain a live host's socket: garbage sent to it is counted by its reader.
TEST_F(OknetConcurrentTest, BothReactorModelsDrainTheHosts)
{
    for (uint8_t model : {uint8_t(0), uint8_t(1)})
    {
        OknetGlobalConfig config;
        config.m_ReactorModel = model;
        OknetManager* manager = OknetManager::InitializeClassWithConfig(&config);
        const int32_t id = manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
        ASSERT_GE(id, 0);
        OknetHost& host = manager->GetHostTable().slots[id].host->GetHost();
        uint16_t port = 0;
        const int sender = OknetTestSocket(port);
        for (int i = 0; i < 10; ++i)
            OknetSendTo(sender, host.GetLocalPort(), {0, 1, 2});
        EXPECT_TRUE(OknetWaitFor([&] { return host.GetCounters().Of(OknetDatagramResult::TooShort) == 10; }))
            << "model " << int(model);
        // Only datagrams of a header's length or more count as received for the drop rate.
        EXPECT_EQ(0u, host.GetLibrary().m_ReceivedPacketCount.load());
        OknetSendTo(sender, host.GetLocalPort(), {1, 0, 0, 0, 1, 2});
        EXPECT_TRUE(OknetWaitFor([&] { return host.GetCounters().Of(OknetDatagramResult::WrongConnection) == 1; }))
            << "model " << int(model);
        EXPECT_EQ(1u, host.GetLibrary().m_ReceivedPacketCount.load());
        close(sender);
        OknetManager::Cleanup();
    }
}

// Waking the I/O thread starts a new statistics period: drops counted before it (here while the
// thread slept well past a period's length) do not make the first period's drop rate.
TEST_F(OknetConcurrentTest, WakingTheIOThreadStartsANewDropRatePeriod)
{
    OknetManager* manager = OknetManager::InitializeClass();
    ASSERT_TRUE(OknetWaitFor([&] { return !manager->GetIOThread()->IsActive(); }));
    manager->m_ReceivedPacketCount.store(10);
    manager->m_OverflowDropCount.store(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const int32_t id = manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    ASSERT_GE(id, 0);
    OknetHost& host = manager->GetHostTable().slots[id].host->GetHost();
    uint16_t port = 0;
    const int sender = OknetTestSocket(port);
    OknetSendTo(sender, host.GetLocalPort(), {1, 0, 0, 0, 1, 2});
    EXPECT_TRUE(OknetWaitFor([&] { return manager->m_ReceivedPacketCount.load() == 11; }));
    EXPECT_TRUE(OknetWaitFor([&] { return host.GetCounters().Of(OknetDatagramResult::WrongConnection) == 1; }));
    EXPECT_EQ(0, int(manager->GetIOThread()->GetOverflowDropRate()));
    close(sender);
}

// A read that finds nothing while sends are queued sends them and drains the hosts on the reading thread
// when the I/O thread waits: with its tick a second away and no send delay, each burst of reliable-sequenced
// messages arrives well before the tick, whole and in order, while the I/O thread answers the datagrams that
// wake it and meets the reader at work.
TEST_F(OknetConcurrentTest, SendsQueuedBeforeAReadLeaveWithoutWaitingForTheTick)
{
    OknetGlobalConfig global;
    global.m_ThreadAwakeTimeout = 1000;
    OknetManager* manager = OknetManager::InitializeClassWithConfig(&global);
    OknetConnectionConfig* config = OknetConfiguration::CreateConnectionConfig();
    OknetConfiguration::AddChannel(*config, uint8_t(OknetQosType::ReliableSequenced));
    config->m_ProtocolRequired.m_AcksType = 4;
    config->m_ProtocolOptional.m_SendDelay = 0;
    OknetHostTopology* topology = OknetConfiguration::CreateHostTopology(*config, 2);
    const int32_t server = manager->AddHost(topology, "127.0.0.1", 0, 0, 0);
    const int32_t client = manager->AddHost(topology, "127.0.0.1", 0, 0, 0);
    ASSERT_GE(server, 0);
    ASSERT_GE(client, 0);
    // The first pass may have begun before the client was added, without its socket.
    ASSERT_TRUE(OknetWaitFor([&] { return manager->GetIOThread()->GetPassCount() > 0; }));
    const uint16_t port = manager->GetHostTable().slots[server].host->GetHost().GetLocalPort();
    TransportError error = TransportError::Ok;
    const int32_t connection = manager->Connect(client, "127.0.0.1", port, 0, error);
    ASSERT_NE(0, connection);
    int32_t host = 0, id = 0, channel = 0, size = 0;
    uint8_t buffer[256];
    int connected = 0;
    ASSERT_TRUE(OknetWaitFor([&] {
        while (manager->PopData(host, id, channel, buffer, sizeof(buffer), size, error) ==
            TransportEventType::ConnectEvent)
            ++connected;
        return connected == 2;
    }));
    std::vector<uint8_t> received;
    for (int round = 0; round < 5; ++round)
    {
        for (int i = 0; i < 200; ++i)
        {
            const uint8_t bytes[32] = {uint8_t(i)};
            ASSERT_TRUE(manager->Send(client, connection, 0, bytes, sizeof(bytes), error)) << int(error);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (received.size() < 200u * size_t(round + 1) && std::chrono::steady_clock::now() < deadline)
        {
            const TransportEventType type = manager->PopData(host, id, channel, buffer, sizeof(buffer), size, error);
            if (type == TransportEventType::DataEvent && host == server && size == 32)
                received.push_back(buffer[0]);
            else if (type == TransportEventType::Nothing)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        ASSERT_EQ(size_t(200 * (round + 1)), received.size()) << "round " << round;
    }
    for (size_t i = 0; i < received.size(); ++i)
        ASSERT_EQ(uint8_t(i % 200), received[i]) << i;
    OknetManager::Cleanup();
    OknetConfiguration::DestroyHostTopology(topology);
    OknetConfiguration::DestroyConnectionConfig(config);
}

// The discovery datagram goes to the broadcast address every interval with the host's port, the
// credentials and the payload; a stop takes effect at the I/O thread's next pass and a new start reuses
// the sender.
TEST_F(OknetConcurrentTest, BroadcastDiscoveryReachesALoopbackListener)
{
    OknetSetBroadcastAddressSource(&OknetLoopbackBroadcast);
    OknetManager* manager = OknetManager::InitializeClass();
    const int32_t id = manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    uint16_t listenPort = 0;
    const int listener = OknetTestSocket(listenPort);
    const uint8_t payload[] = {'p', 'e', 'e', 'r'};
    TransportError error = TransportError::Ok;
    ASSERT_TRUE(manager->StartBroadcastDiscovery(id, listenPort, 11, 12, 13, payload, 4, 5, error));
    uint8_t received[256];
    pollfd ready = {listener, POLLIN, 0};
    ASSERT_EQ(1, poll(&ready, 1, 2000));
    const ssize_t length = recv(listener, received, sizeof(received), 0);
    OknetBroadcastPacket packet;
    ASSERT_TRUE(OknetWire::ReadBroadcast(received, size_t(length), packet));
    EXPECT_EQ(manager->GetHostTable().slots[id].host->GetHost().GetLocalPort(), packet.port);
    EXPECT_EQ(11u, packet.key);
    EXPECT_EQ(13u, packet.subversion);
    EXPECT_EQ(std::string("peer"), std::string(reinterpret_cast<const char*>(packet.payload), packet.payloadLength));

    OknetBroadcastDiscovery* discovery = manager->GetBroadcastDiscovery();
    UdpSocket* sender = discovery->socket;
    manager->StopBroadcastDiscovery();
    ASSERT_TRUE(OknetWaitFor([&] { return discovery->state.load() == kOknetBroadcastIdle; }));
    close(listener);

    // A host hears it and takes it only with the same credentials.
    const int32_t peer = manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    OknetHost& peerHost = manager->GetHostTable().slots[peer].host->GetHost();
    ASSERT_TRUE(manager->StartBroadcastDiscovery(id, peerHost.GetLocalPort(), 11, 12, 13, nullptr, 0, 5, error));
    EXPECT_EQ(sender, manager->GetBroadcastDiscovery()->socket);
    EXPECT_TRUE(OknetWaitFor([&] { return peerHost.GetCounters().Of(OknetDatagramResult::WrongCredentials) > 0; }));
    manager->SetBroadcastCredentials(peer, 11, 12, 13, error);
    EXPECT_TRUE(OknetWaitFor([&] { return peerHost.GetCounters().Of(OknetDatagramResult::SystemPacket) > 0; }));
    manager->StopBroadcastDiscovery();
}

// Cut, oversized, malformed and unknown datagrams through the lossy proxy reach a live host, which
// rejects and counts exactly what the reader says of what the proxy delivered.
TEST_F(OknetConcurrentTest, ALiveHostCountsWhatTheLossyLinkDelivers)
{
    OknetManager* manager = OknetManager::InitializeClass();
    const int32_t id = manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    OknetHost& host = manager->GetHostTable().slots[id].host->GetHost();
    LossyUdpProxySettings settings;
    settings.seed = 203;
    settings.dropRate = 0.2;
    settings.duplicateRate = 0.3;
    settings.reorderRate = 0.2;
    settings.maxDelayMs = 4;
    LossyUdpProxy proxy(host.GetLocalPort(), settings);
    ASSERT_TRUE(proxy.IsOpen());
    proxy.Start();
    const std::vector<std::vector<uint8_t>> kinds = {
        {0, 1, 2, 3},
        std::vector<uint8_t>(2100, 7),
        {0, 1, 0, 9, 0, 0, 0},
        {0, 9, 0, 1, 0, 0},
        {0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 1, 0},
        {0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 3, 0, 0, 0, 0, 0},
        {0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 1},
    };
    uint16_t port = 0;
    const int sender = OknetTestSocket(port);
    // A round at a time, so that no socket buffer overflows.
    for (uint32_t round = 1; round <= 12; ++round)
    {
        for (const std::vector<uint8_t>& bytes : kinds)
            OknetSendTo(sender, proxy.GetPort(), bytes);
        // At least: the host answers the connect request with a refusal through the same proxy.
        ASSERT_TRUE(OknetWaitFor([&] { return proxy.GetCounters().received >= round * kinds.size(); }));
    }
    // The refusals go back to the sender: only what reached the host is compared.
    std::vector<std::vector<uint8_t>> delivered;
    ASSERT_TRUE(OknetWaitFor([&] {
        for (std::vector<uint8_t>& bytes : proxy.TakeDeliveredToTarget())
            delivered.push_back(std::move(bytes));
        return proxy.IsIdle() && host.GetCounters().Total() == delivered.size();
    }));
    proxy.Stop();
    const LossyUdpProxyCounters link = proxy.GetCounters();
    EXPECT_GT(link.dropped, 0u);
    EXPECT_GT(link.duplicated, 0u);
    OknetReaderContext context;
    context.maxPacketSize = 2000;
    context.slotCount = host.GetConnectionCount();
    context.ownChecksum = host.GetTopology().m_DefaultConfig.m_ChannelChecksum;
    OknetDatagramCounters expected;
    for (const std::vector<uint8_t>& bytes : delivered)
        OknetReadDatagram(bytes.data(), bytes.size(), context, expected);
    const OknetDatagramCounters counted = host.GetCounters();
    for (size_t r = 0; r < size_t(OknetDatagramResult::Count); ++r)
        EXPECT_EQ(expected.results[r], counted.results[r]) << "result " << r;
    EXPECT_EQ(counted.Total(), counted.Rejected() + counted.Of(OknetDatagramResult::SystemPacket));
    EXPECT_GT(counted.Of(OknetDatagramResult::Oversized), 0u);
    close(sender);
}

// User packets through the lossy link: every id is accepted at most once, every repeat is rejected, and
// the same seed makes the same decisions.
TEST(OknetLossyLinkConcurrentTests, ReplaysThroughTheLinkAreRejected)
{
    LogCapture quiet;
    auto run = [](uint32_t seed, std::vector<uint16_t>& order) {
        uint16_t targetPort = 0;
        const int target = OknetTestSocket(targetPort);
        LossyUdpProxySettings settings;
        settings.seed = seed;
        settings.dropRate = 0.1;
        settings.duplicateRate = 0.4;
        settings.reorderRate = 0.3;
        LossyUdpProxy proxy(targetPort, settings);
        uint16_t port = 0;
        const int sender = OknetTestSocket(port);
        for (uint16_t id = 1; id <= 150; ++id)
        {
            uint8_t packet[6];
            Oknet::WriteU16BE(packet, 1);
            Oknet::WriteU16BE(packet + 2, id);
            Oknet::WriteU16BE(packet + 4, 0x4242);
            OknetSendTo(sender, proxy.GetPort(), std::vector<uint8_t>(packet, packet + 6));
            // One datagram at a time through the pump: the arrival order is the sending order.
            for (int i = 0; i < 50 && proxy.GetCounters().received < id; ++i)
                proxy.Pump(2);
        }
        for (int i = 0; i < 20 && !proxy.IsIdle(); ++i)
            proxy.Pump(2);
        OknetReaderConnection connections[2];
        connections[1].state = 20;
        connections[1].sessionId = 0x4242;
        OknetReaderContext context;
        context.slotCount = 2;
        context.connections = connections;
        OknetDatagramCounters counters;
        std::multiset<uint16_t> accepted;
        uint8_t buffer[64];
        size_t delivered = 0;
        pollfd ready = {target, POLLIN, 0};
        while (poll(&ready, 1, 20) == 1)
        {
            const ssize_t length = recv(target, buffer, sizeof(buffer), 0);
            ++delivered;
            if (OknetReadDatagram(buffer, size_t(length), context, counters) == OknetDatagramResult::UserPacket)
                accepted.insert(Oknet::ReadU16BE(buffer + 2));
            order.push_back(Oknet::ReadU16BE(buffer + 2));
        }
        EXPECT_EQ(proxy.GetCounters().delivered, delivered);
        EXPECT_EQ(delivered, counters.Total());
        EXPECT_EQ(delivered, accepted.size() + counters.Of(OknetDatagramResult::Duplicate));
        for (uint16_t id : accepted)
            EXPECT_EQ(1u, accepted.count(id)) << id;
        const std::set<uint16_t> distinct(order.begin(), order.end());
        EXPECT_GE(counters.Of(OknetDatagramResult::Duplicate), order.size() - distinct.size());
        EXPECT_GT(proxy.GetCounters().duplicated, 0u);
        close(sender);
        close(target);
    };
    // The delivered copies do not depend on timing, only their order does.
    std::vector<uint16_t> first, second;
    run(7, first);
    run(7, second);
    std::sort(first.begin(), first.end());
    std::sort(second.begin(), second.end());
    EXPECT_EQ(first, second);
}

// A start without a record does not consult the delegate holders.
TEST_F(OknetConcurrentTest, AStartWithoutARecordNeverCallsTheDelegates)
{
    Physics2DTests::EnsureManagedRuntimeStarted();
    OknetManager::SetNetworkEventAvailableCallback(reinterpret_cast<ScriptingObjectPtr>(
        ostrel::NewDelegate<LudexEngine::AudioModule::AudioClip::PCMSetPositionCallback, &OknetNoDelegateCall>()));
    OknetManager* manager = OknetManager::InitializeClass();
    EXPECT_NE(&OknetManager::NetworkEventAvailableBridge, manager->GetConfig().m_NetworkEventAvailable);
}
