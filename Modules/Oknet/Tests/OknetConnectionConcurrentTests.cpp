// Connections between two hosts on 127.0.0.1, through the seeded lossy proxy: the handshake, pings and
// RTT under both reactor models, every QoS type's delivery promise over 10,000 messages, timeouts,
// disconnects and discovery sent to a loopback address.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Modules/Oknet/OknetManager.h"
#include "Modules/Oknet/OknetUtility.h"
#include "Modules/Oknet/Tests/OknetConnectionTestFixture.h"
#include "Testing/LossyUdpProxy.h"

namespace
{
    int OknetConnectionLoopbackBroadcast(uint32_t* addresses, int capacity)
    {
        if (capacity < 1)
            return 0;
        addresses[0] = htonl(INADDR_LOOPBACK);
        return 1;
    }

    sockaddr_in OknetLoopbackAddress(uint16_t port)
    {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return address;
    }

    // A plain UDP socket on 127.0.0.1 at an ephemeral port (the port in `port` when asked for), or -1.
    int OknetLoopbackSocket(uint16_t* port = nullptr)
    {
        const int descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in bound = OknetLoopbackAddress(0);
        socklen_t length = sizeof(bound);
        if (descriptor < 0 || bind(descriptor, reinterpret_cast<const sockaddr*>(&bound), sizeof(bound)) != 0 ||
            getsockname(descriptor, reinterpret_cast<sockaddr*>(&bound), &length) != 0)
        {
            if (descriptor >= 0)
                close(descriptor);
            return -1;
        }
        if (port != nullptr)
            *port = ntohs(bound.sin_port);
        return descriptor;
    }

    uint32_t OknetTestNumber(const std::vector<uint8_t>& bytes)
    {
        return bytes.size() >= 4 ? Oknet::ReadU32BE(bytes.data()) : 0xFFFFFFFFu;
    }

    // Message i of a channel: its number, then filler that tells whether it came through whole.
    std::vector<uint8_t> OknetTestMessage(uint32_t i)
    {
        const size_t size = i % 97 == 0 ? 1200 : 4 + i % 9;
        std::vector<uint8_t> bytes(size);
        Oknet::WriteU32BE(bytes.data(), i);
        for (size_t k = 4; k < size; ++k)
            bytes[k] = uint8_t(i * 31 + k);
        return bytes;
    }
}

INSTANTIATE_TEST_SUITE_P(ReactorModels, OknetConnectionConcurrentTest, testing::Values(uint8_t(0), uint8_t(1)));

// The handshake through a delaying proxy, then pings measure the round trip on both sides.
TEST_P(OknetConnectionConcurrentTest, HostsConnectPingAndMeasureTheRoundTrip)
{
    const int32_t server = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    const int32_t client = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    LossyUdpProxySettings settings;
    settings.seed = 5;
    settings.minDelayMs = 4;
    settings.maxDelayMs = 6;
    LossyUdpProxy proxy(PortOf(server), settings);
    proxy.Start();
    int32_t clientConnection = 0;
    int32_t serverConnection = 0;
    ASSERT_TRUE(Connect(client, server, proxy.GetPort(), clientConnection, serverConnection));
    TransportError error = TransportError::Ok;
    int32_t rtt = 0;
    for (int i = 0; i < 300 && rtt == 0; ++i)
    {
        Pop();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        rtt = m_Manager->GetCurrentRTT(client, clientConnection, error);
    }
    EXPECT_EQ(TransportError::Ok, error);
    // Two proxy hops of at least 4 ms each.
    EXPECT_GE(rtt, 8);
    EXPECT_LT(rtt, 200);
    EXPECT_GT(m_Manager->GetCurrentRTT(server, serverConnection, error), 0);
    int32_t port = 0;
    uint64_t network = 0;
    uint16_t node = 0;
    EXPECT_EQ("127.0.0.1", m_Manager->GetConnectionInfo(client, clientConnection, port, network, node, error));
    EXPECT_EQ(proxy.GetPort(), port);
    EXPECT_EQ(proxy.GetTargetSidePort(),
        uint16_t((m_Manager->GetConnectionInfo(server, serverConnection, port, network, node, error), port)));

    // A buffer too small keeps the message current: the size comes back with MessageTooLong, then the same
    // message with room for it.
    uint8_t message[20];
    for (size_t i = 0; i < sizeof(message); ++i)
        message[i] = uint8_t(100 + i);
    ASSERT_TRUE(m_Manager->Send(client, clientConnection, 3, message, sizeof(message), error));
    uint8_t small[10];
    uint8_t large[64];
    int32_t host = 0, connection = 0, channel = 0, size = 0;
    TransportEventType type = TransportEventType::Nothing;
    for (int i = 0; i < 2000 && type == TransportEventType::Nothing; ++i)
    {
        error = TransportError::Ok;
        type = m_Manager->PopDataFromHost(server, connection, channel, small, sizeof(small), size, error);
        if (type == TransportEventType::Nothing)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(TransportEventType::DataEvent, type);
    EXPECT_EQ(TransportError::MessageTooLong, error);
    EXPECT_EQ(20, size);
    error = TransportError::Ok;
    EXPECT_EQ(TransportEventType::DataEvent,
        m_Manager->PopData(host, connection, channel, large, sizeof(large), size, error));
    EXPECT_EQ(TransportError::Ok, error);
    EXPECT_EQ(server, host);
    EXPECT_EQ(3, channel);
    ASSERT_EQ(20, size);
    EXPECT_EQ(0, memcmp(large, message, sizeof(message)));

    // The largest fragmented message is 128 fragments; it arrives joined.
    std::vector<uint8_t> longest(500 * 128);
    for (size_t i = 0; i < longest.size(); ++i)
        longest[i] = uint8_t(i * 7 + i / 256);
    error = TransportError::Ok;
    EXPECT_TRUE(m_Manager->Send(client, clientConnection, 4, longest.data(), int32_t(longest.size()), error));
    longest.push_back(1);
    EXPECT_FALSE(m_Manager->Send(client, clientConnection, 4, longest.data(), int32_t(longest.size()), error));
    EXPECT_EQ(TransportError::NoResources, error);
    longest.pop_back();
    OknetTestEvent joined;
    ASSERT_TRUE(WaitFor(TransportEventType::DataEvent, server, joined));
    EXPECT_EQ(4, joined.channel);
    EXPECT_TRUE(joined.bytes == longest);
    // The joined message was taken from the library's allocator for them, and given back once read.
    EXPECT_EQ(1u, m_Manager->GetFragmentAllocator().GetBlockCount());
    EXPECT_EQ(0u, m_Manager->GetFragmentAllocator().GetLiveCount());

    // An orderly end: both sides report the disconnect without an error.
    EXPECT_TRUE(m_Manager->Disconnect(client, clientConnection, error));
    OknetTestEvent event;
    ASSERT_TRUE(WaitFor(TransportEventType::DisconnectEvent, client, event));
    EXPECT_EQ(TransportError::Ok, event.error);
    ASSERT_TRUE(WaitFor(TransportEventType::DisconnectEvent, server, event, serverConnection));
    EXPECT_EQ(TransportError::Ok, event.error);
    EXPECT_FALSE(m_Manager->Disconnect(client, clientConnection, error));
    EXPECT_EQ(TransportError::WrongConnection, error);
    proxy.Stop();
}

// A state update that did not fit the buffer stays current only until a newer one arrives: the newer one
// is offered instead, and the older one is never handed out.
TEST_P(OknetConnectionConcurrentTest, ANewerStateUpdateReplacesOneThatDidNotFit)
{
    const int32_t server = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    const int32_t client = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    int32_t clientConnection = 0;
    int32_t serverConnection = 0;
    ASSERT_TRUE(Connect(client, server, PortOf(server), clientConnection, serverConnection));
    constexpr int32_t kChannel = 7;  // ReliableStateUpdate
    const std::vector<uint8_t> older(20, 1);
    const std::vector<uint8_t> newer(30, 2);
    TransportError error = TransportError::Ok;
    // Receives into a 10-byte buffer until a message of the size is offered.
    auto offered = [&](int32_t wanted) {
        uint8_t small[10];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < deadline)
        {
            int32_t connection = 0;
            int32_t channel = 0;
            int32_t size = 0;
            TransportError received = TransportError::Ok;
            const TransportEventType type = m_Manager->PopDataFromHost(server, connection, channel, small,
                sizeof(small), size, received);
            if (type == TransportEventType::DataEvent && channel == kChannel && size == wanted)
                return received == TransportError::MessageTooLong;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };
    ASSERT_TRUE(m_Manager->Send(client, clientConnection, kChannel, older.data(), int32_t(older.size()), error));
    ASSERT_TRUE(offered(20));
    ASSERT_TRUE(m_Manager->Send(client, clientConnection, kChannel, newer.data(), int32_t(newer.size()), error));
    ASSERT_TRUE(offered(30));
    OknetTestEvent event = Pop();
    ASSERT_EQ(TransportEventType::DataEvent, event.type);
    EXPECT_TRUE(event.bytes == newer);
    // The newer message's own notice finds nothing left to hand out.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (int i = 0; i < 10; ++i)
        EXPECT_NE(TransportEventType::DataEvent, Pop().type);
}

// Nobody answers: the attempts run out and the connection ends with a timeout; a peer that goes away is
// timed out by the side that stays.
TEST_P(OknetConnectionConcurrentTest, SilencesEndConnectionsWithATimeout)
{
    m_Config->m_ProtocolRequired.m_DisconnectTimeout = 200;
    OknetConfiguration::DestroyHostTopology(m_Topology);
    m_Topology = OknetConfiguration::CreateHostTopology(*m_Config, 4);
    const int32_t server = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    const int32_t client = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    // A socket that never answers holds the port, so no other process's host can take it and reply.
    uint16_t silentPort = 0;
    const int silent = OknetLoopbackSocket(&silentPort);
    ASSERT_GE(silent, 0);
    TransportError error = TransportError::Ok;
    const auto start = std::chrono::steady_clock::now();
    const int32_t lost = m_Manager->Connect(client, "127.0.0.1", silentPort, 0, error);
    ASSERT_NE(0, lost);
    OknetTestEvent event;
    ASSERT_TRUE(WaitFor(TransportEventType::DisconnectEvent, client, event));
    EXPECT_EQ(lost, event.connection);
    EXPECT_EQ(TransportError::Timeout, event.error);
    // Three connect packets 50 ms apart, then the fourth interval runs out.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    close(silent);

    int32_t clientConnection = 0;
    int32_t serverConnection = 0;
    ASSERT_TRUE(Connect(client, server, PortOf(server), clientConnection, serverConnection));
    ASSERT_TRUE(m_Manager->RemoveHost(client));
    ASSERT_TRUE(WaitFor(TransportEventType::DisconnectEvent, server, event, serverConnection));
    EXPECT_EQ(TransportError::Timeout, event.error);
}

// A packet is paid for from its header on: a server whose bandwidth cannot pay even for the header of
// the acknowledgement it owes within the disconnect timeout drops the connection instead of sending.
TEST_P(OknetConnectionConcurrentTest, AnAcknowledgementThatCannotPayForItsHeaderEndsTheConnection)
{
    OknetConnectionConfig* starved = OknetConfiguration::CreateConnectionConfig();
    *starved = *m_Config;
    starved->m_ProtocolOptional.m_InitialBandwidth = 1;
    starved->m_ProtocolOptional.m_BandwidthPeakFactor = 1.0f;
    OknetHostTopology* starvedTopology = OknetConfiguration::CreateHostTopology(*starved, 4);
    const int32_t server = m_Manager->AddHost(starvedTopology, "127.0.0.1", 0, 0, 0);
    const int32_t client = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    int32_t clientConnection = 0;
    int32_t serverConnection = 0;
    ASSERT_TRUE(Connect(client, server, PortOf(server), clientConnection, serverConnection));
    const uint8_t message[4] = {1, 2, 3, 4};
    TransportError error = TransportError::Ok;
    ASSERT_TRUE(m_Manager->Send(client, clientConnection, 3, message, sizeof(message), error));
    OknetTestEvent event;
    EXPECT_TRUE(WaitFor(TransportEventType::DisconnectEvent, server, event, serverConnection, 1000));
    m_Manager->RemoveHost(server);
    m_Manager->RemoveHost(client);
    OknetManager::Cleanup();
    OknetConfiguration::DestroyHostTopology(starvedTopology);
    OknetConfiguration::DestroyConnectionConfig(starved);
}

// More one-byte messages than a packet combines (it holds 256 pieces) queued at once on a reliable channel:
// each arrives once, whole and in order.
TEST_P(OknetConnectionConcurrentTest, ManyTinyMessagesShareAPacketAndAllArrive)
{
    const int32_t server = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    const int32_t client = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    int32_t clientConnection = 0;
    int32_t serverConnection = 0;
    ASSERT_TRUE(Connect(client, server, PortOf(server), clientConnection, serverConnection));
    TransportError error = TransportError::Ok;
    constexpr uint32_t kCount = 600;
    for (uint32_t i = 0; i < kCount; ++i)
    {
        const uint8_t byte = uint8_t(i);
        ASSERT_TRUE(m_Manager->Send(client, clientConnection, 5, &byte, 1, error)) << i;
    }
    std::vector<uint8_t> received;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (received.size() < kCount && std::chrono::steady_clock::now() < deadline)
    {
        const OknetTestEvent event = Pop();
        if (event.type == TransportEventType::DataEvent && event.host == server)
        {
            ASSERT_EQ(1u, event.bytes.size());
            received.push_back(event.bytes[0]);
        }
        else if (event.type == TransportEventType::Nothing)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(kCount, received.size());
    for (uint32_t i = 0; i < kCount; ++i)
        ASSERT_EQ(uint8_t(i), received[i]) << i;
}

// Unread messages keep their records counted, also while they wait as bytes in the receive ring: a host
// that does not receive fills its pool and drops whole datagrams, and once it has read them the pool is
// whole again.
TEST_P(OknetConnectionConcurrentTest, UnreadMessagesHoldTheirRecordsUntilTheyAreRead)
{
    m_Topology->m_ReceivedMessagePoolSize = 40;
    const int32_t server = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    const int32_t client = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    int32_t clientConnection = 0;
    int32_t serverConnection = 0;
    ASSERT_TRUE(Connect(client, server, PortOf(server), clientConnection, serverConnection));
    const OknetHost& host = m_Manager->GetHostTable().slots[server].host->GetHost();
    const uint8_t channel = uint8_t(OknetQosType::Unreliable);
    TransportError error = TransportError::Ok;
    // One message a datagram, none received meanwhile; then everything that came is read.
    auto round = [&](uint32_t first, uint32_t count) {
        for (uint32_t i = first; i < first + count; ++i)
        {
            uint8_t bytes[4];
            Oknet::WriteU32BE(bytes, i);
            EXPECT_TRUE(m_Manager->Send(client, clientConnection, channel, bytes, 4, error));
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Read until nothing more has come for 50 ms (bounded by 5 s), so late datagrams of a round on a
        // busy machine are not read as the next round's.
        std::vector<uint32_t> read;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        auto quietSince = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < deadline)
        {
            const OknetTestEvent event = Pop();
            if (event.type == TransportEventType::Nothing)
            {
                if (std::chrono::steady_clock::now() - quietSince > std::chrono::milliseconds(50))
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            quietSince = std::chrono::steady_clock::now();
            if (event.type == TransportEventType::DataEvent && event.host == server)
                read.push_back(OknetTestNumber(event.bytes));
        }
        return read;
    };
    const std::vector<uint32_t> first = round(0, 100);
    EXPECT_GT(host.GetCounters().Of(OknetDatagramResult::Ignored), 0u);
    ASSERT_FALSE(first.empty());
    EXPECT_LT(first.size(), 100u);
    EXPECT_TRUE(std::is_sorted(first.begin(), first.end()));
    const std::vector<uint32_t> second = round(100, 20);
    ASSERT_EQ(20u, second.size());
    for (uint32_t i = 0; i < 20; ++i)
        EXPECT_EQ(100 + i, second[i]);
}

// Messages queued faster than the connection's bandwidth pays for leave over several packets as the
// tokens come back: a packet stops at the message the bucket cannot pay for, and that message leads a
// later one. Every message arrives once, whole and in order.
TEST_P(OknetConnectionConcurrentTest, AThrottledRunOfMessagesArrivesWholeAndInOrder)
{
    m_Config->m_ProtocolOptional.m_InitialBandwidth = 8000;
    m_Config->m_ProtocolOptional.m_BandwidthPeakFactor = 1.0f;
    OknetConfiguration::DestroyHostTopology(m_Topology);
    m_Topology = OknetConfiguration::CreateHostTopology(*m_Config, 4);
    m_Topology->m_ReceivedMessagePoolSize = 8192;
    m_Topology->m_SentMessagePoolSize = 4096;
    const int32_t server = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    const int32_t client = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    int32_t clientConnection = 0;
    int32_t serverConnection = 0;
    ASSERT_TRUE(Connect(client, server, PortOf(server), clientConnection, serverConnection));
    TransportError error = TransportError::Ok;
    // 400 messages of 24 bytes take 10 KB of packets against a bucket of 8,000 bytes.
    constexpr uint32_t kCount = 400;
    const uint8_t channel = uint8_t(OknetQosType::ReliableSequenced);
    const std::atomic<uint32_t>& sentPackets = m_Manager->GetHostTable().slots[client].host->m_SentPackets;
    const uint32_t packetsBefore = sentPackets.load();
    for (uint32_t i = 0; i < kCount; ++i)
    {
        std::vector<uint8_t> bytes(24, uint8_t(i * 7));
        Oknet::WriteU32BE(bytes.data(), i);
        ASSERT_TRUE(m_Manager->Send(client, clientConnection, channel, bytes.data(), int32_t(bytes.size()), error))
            << i;
    }
    uint32_t next = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (next < kCount && std::chrono::steady_clock::now() < deadline)
    {
        const OknetTestEvent event = Pop();
        if (event.type == TransportEventType::DataEvent && event.host == server)
        {
            ASSERT_EQ(channel, event.channel);
            ASSERT_EQ(24u, event.bytes.size());
            ASSERT_EQ(next, OknetTestNumber(event.bytes));
            for (size_t k = 4; k < event.bytes.size(); ++k)
                ASSERT_EQ(uint8_t(next * 7), event.bytes[k]) << next;
            ++next;
        }
        else if (event.type == TransportEventType::Nothing)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(kCount, next);
    // Three packets would hold them all: the bucket held back the end of the run, which left a few at a time.
    EXPECT_GT(sentPackets.load() - packetsBefore, 6u);
}

// A client that disconnects and removes its host at once (as a leaving game does) still tells the server:
// the server sees an orderly disconnect, not a timeout, each of several times.
TEST_P(OknetConnectionConcurrentTest, ADisconnectRightBeforeTheHostsRemovalReachesThePeer)
{
    const int32_t server = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    for (int round = 0; round < 4; ++round)
    {
        const int32_t client = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
        int32_t clientConnection = 0;
        int32_t serverConnection = 0;
        ASSERT_TRUE(Connect(client, server, PortOf(server), clientConnection, serverConnection));
        TransportError error = TransportError::Ok;
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(m_Manager->Disconnect(client, clientConnection, error));
        ASSERT_TRUE(m_Manager->RemoveHost(client));
        OknetTestEvent event;
        ASSERT_TRUE(WaitFor(TransportEventType::DisconnectEvent, server, event, serverConnection));
        EXPECT_EQ(TransportError::Ok, event.error) << "round " << round;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000)) << "round " << round;
    }
}

// Peers whose channel configurations differ: the request is refused and the caller told why.
TEST_P(OknetConnectionConcurrentTest, AConnectWithAnotherChannelLayoutIsRefused)
{
    OknetConnectionConfig* other = OknetConfiguration::CreateConnectionConfig();
    OknetConfiguration::AddChannel(*other, uint8_t(OknetQosType::Reliable));
    OknetHostTopology* otherTopology = OknetConfiguration::CreateHostTopology(*other, 2);
    const int32_t server = m_Manager->AddHost(otherTopology, "127.0.0.1", 0, 0, 0);
    const int32_t client = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    TransportError error = TransportError::Ok;
    const int32_t connection = m_Manager->Connect(client, "127.0.0.1", PortOf(server), 0, error);
    OknetTestEvent event;
    ASSERT_TRUE(WaitFor(TransportEventType::DisconnectEvent, client, event));
    EXPECT_EQ(connection, event.connection);
    EXPECT_EQ(TransportError::ChannelConfigMismatch, event.error);
    // The refused request left the server's slots free.
    const int32_t again = m_Manager->Connect(server, "127.0.0.1", PortOf(client), 0, error);
    EXPECT_EQ(1, again);
    OknetConfiguration::DestroyHostTopology(otherTopology);
    OknetConfiguration::DestroyConnectionConfig(other);
}

// A connect request the host cannot serve is refused with the reason and a version word of 0: with the
// protocol's version there, the requester would take a version refusal for a stale one and keep trying.
TEST_P(OknetConnectionConcurrentTest, RefusalsCarryTheirReasonAndNoVersion)
{
    const int32_t server = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    const int requester = OknetLoopbackSocket();
    ASSERT_GE(requester, 0);
    const sockaddr_in to = OknetLoopbackAddress(PortOf(server));
    const timeval wait = {2, 0};
    setsockopt(requester, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    const uint32_t checksum =
        m_Manager->GetHostTable().slots[server].host->GetHost().GetTopology().m_DefaultConfig.m_ChannelChecksum;
    const struct
    {
        uint32_t version;
        uint32_t checksum;
        uint8_t reason;
    } cases[] = {
        {0x00020001u, checksum, uint8_t(TransportError::VersionMismatch)},
        {kOknetProtocolVersion, checksum ^ 0x5A5Au, uint8_t(TransportError::ChannelConfigMismatch)},
    };
    for (const auto& c : cases)
    {
        OknetConnectPacket connect;
        connect.packetId = 1;
        connect.sessionId = 0x1357;
        connect.localId = 3;
        connect.version = c.version;
        connect.checksum = c.checksum;
        uint8_t request[kOknetConnectLength];
        ASSERT_EQ(sizeof(request), OknetWire::WriteConnect(request, sizeof(request), connect));
        sendto(requester, request, sizeof(request), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
        uint8_t reply[64] = {};
        ASSERT_EQ(ssize_t(kOknetDisconnectLength), recv(requester, reply, sizeof(reply), 0));
        OknetDisconnectPacket refusal;
        ASSERT_TRUE(OknetWire::ReadDisconnect(reply, kOknetDisconnectLength, refusal));
        EXPECT_EQ(c.reason, refusal.reason);
        EXPECT_EQ(3, refusal.remoteId);
        EXPECT_EQ(0u, refusal.version) << "reason " << int(c.reason);
    }
    close(requester);
}

// A relayed request that finds every slot taken is refused back through the relay: the refusal carries
// the request's relay ids, swapped, in front of it.
TEST_P(OknetConnectionConcurrentTest, ARelayedRequestWithoutAFreeSlotIsRefusedThroughTheRelay)
{
    const int32_t server = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    const int relay = OknetLoopbackSocket();
    ASSERT_GE(relay, 0);
    const sockaddr_in to = OknetLoopbackAddress(PortOf(server));
    const timeval wait = {0, 200000};
    setsockopt(relay, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    OknetConnectPacket connect;
    connect.type = kOknetConnectViaRelay;
    connect.sessionId = 0x1357;
    connect.checksum =
        m_Manager->GetHostTable().slots[server].host->GetHost().GetTopology().m_DefaultConfig.m_ChannelChecksum;
    connect.relayDestinationId = 0x0102;
    connect.relaySourceId = 0x0304;
    connect.networkId = 77;
    std::vector<uint8_t> refusal;
    for (uint16_t attempt = 1; attempt <= 16 && refusal.empty(); ++attempt)
    {
        connect.packetId = attempt;
        connect.localId = attempt;
        uint8_t request[kOknetConnectViaRelayLength];
        ASSERT_EQ(sizeof(request), OknetWire::WriteConnect(request, sizeof(request), connect));
        sendto(relay, request, sizeof(request), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
        // The slots taken so far keep pinging; a refusal, when it comes, follows the request at once.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        uint8_t reply[64];
        for (ssize_t n; refusal.empty() && std::chrono::steady_clock::now() < until &&
             (n = recv(relay, reply, sizeof(reply), 0)) > 0;)
            if ((n > 6 && reply[6] == kOknetDisconnect) || (n > 2 && reply[2] == kOknetDisconnect))
                refusal.assign(reply, reply + n);
    }
    close(relay);
    ASSERT_EQ(kOknetRelayPrefixLength + kOknetDisconnectLength, refusal.size());
    EXPECT_EQ(0x0304, Oknet::ReadU16BE(refusal.data()));
    EXPECT_EQ(0x0102, Oknet::ReadU16BE(refusal.data() + 2));
    OknetDisconnectPacket disconnect;
    ASSERT_TRUE(
        OknetWire::ReadDisconnect(refusal.data() + kOknetRelayPrefixLength, kOknetDisconnectLength, disconnect));
    EXPECT_EQ(uint8_t(TransportError::NoResources), disconnect.reason);
}

// A host sends discovery to an injected loopback address; a host with the same credentials gets a
// broadcast event with the sender's address, its host port and the payload.
TEST_P(OknetConnectionConcurrentTest, DiscoveryReachesAHostOnALoopbackAddress)
{
    OknetSetBroadcastAddressSource(&OknetConnectionLoopbackBroadcast);
    const int32_t sender = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    const int32_t listener = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    TransportError error = TransportError::Ok;
    m_Manager->SetBroadcastCredentials(listener, 7, 1, 2, error);
    const uint8_t payload[] = {'g', 'a', 'm', 'e'};
    ASSERT_TRUE(m_Manager->StartBroadcastDiscovery(sender, PortOf(listener), 7, 1, 2, payload, 4, 10, error));
    OknetTestEvent event;
    ASSERT_TRUE(WaitFor(TransportEventType::BroadcastEvent, listener, event));
    int32_t port = 0;
    EXPECT_EQ("127.0.0.1", m_Manager->GetBroadcastConnectionInfo(listener, port, error));
    EXPECT_EQ(TransportError::Ok, error);
    EXPECT_EQ(PortOf(sender), port);
    uint8_t buffer[16] = {};
    int32_t size = 0;
    m_Manager->GetBroadcastConnectionMessage(listener, buffer, 2, size, error);
    EXPECT_EQ(TransportError::MessageTooLong, error);
    EXPECT_EQ(4, size);
    m_Manager->GetBroadcastConnectionMessage(listener, buffer, sizeof(buffer), size, error);
    EXPECT_EQ(TransportError::Ok, error);
    EXPECT_EQ(0, memcmp(buffer, payload, 4));
    m_Manager->StopBroadcastDiscovery();
}

namespace
{
    struct OknetChannelRecord
    {
        std::vector<uint32_t> order;
        std::multiset<uint32_t> seen;
        uint32_t corrupted = 0;
    };

}

// 10,000 messages on each of the eleven QoS types through 10% loss, 5% duplicates and reordering: reliable
// types deliver every message once (sequenced ones in order), unreliable ones never repeat or corrupt one,
// sequenced and state-update ones never go back, and a reliable state update ends on the last value. The
// second reactor model runs it with the smallest windows (32 reliable numbers in flight, 34 message numbers
// per channel), where a block carries several numbers of a fragmented channel.
TEST_P(OknetConnectionConcurrentTest, EveryQosTypeKeepsItsPromiseThroughALossyLink)
{
    if (GetParam() != 0)
    {
        m_Config->m_ProtocolRequired.m_AcksType = 1;
        OknetConfiguration::DestroyHostTopology(m_Topology);
        m_Topology = OknetConfiguration::CreateHostTopology(*m_Config, 4);
        m_Topology->m_ReceivedMessagePoolSize = 8192;
        m_Topology->m_SentMessagePoolSize = 4096;
    }
    const int32_t server = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    const int32_t client = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    LossyUdpProxySettings settings;
    settings.seed = 2204;
    settings.dropRate = 0.10;
    settings.duplicateRate = 0.05;
    settings.reorderRate = 0.05;
    settings.maxDelayMs = 2;
    LossyUdpProxy proxy(PortOf(server), settings);
    proxy.Start();
    int32_t clientConnection = 0;
    int32_t serverConnection = 0;
    ASSERT_TRUE(Connect(client, server, proxy.GetPort(), clientConnection, serverConnection));
    constexpr uint32_t kMessages = 10000;
    uint32_t next[kOknetQosTypeCount] = {};
    OknetChannelRecord records[kOknetQosTypeCount];
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::seconds(60);
    auto reliableDone = [&] {
        for (uint8_t qos : {3, 4, 5, 8, 10})
            if (records[qos].seen.size() < kMessages)
                return false;
        return records[7].order.size() != 0 && records[7].order.back() == kMessages - 1;
    };
    TransportError error = TransportError::Ok;
    while (std::chrono::steady_clock::now() < deadline && !reliableDone())
    {
        bool sentAny = false;
        for (uint8_t channel = 0; channel < kOknetQosTypeCount; ++channel)
        {
            for (int burst = 0; burst < 16 && next[channel] < kMessages; ++burst)
            {
                const std::vector<uint8_t> bytes = OknetTestMessage(next[channel]);
                // State updates stay small: only the fragmented types carry the large ones.
                const bool fragmented = channel == 1 || channel == 4 || channel == 9 || channel == 10;
                const int32_t length = fragmented
                    ? int32_t(bytes.size())
                    : std::min<int32_t>(int32_t(bytes.size()), 12);
                if (!m_Manager->Send(client, clientConnection, channel, bytes.data(), length, error))
                    break;
                ++next[channel];
                sentAny = true;
            }
        }
        bool received = false;
        for (int i = 0; i < 512; ++i)
        {
            const OknetTestEvent event = Pop();
            if (event.type == TransportEventType::Nothing)
                break;
            received = true;
            // A repeated connect request takes a slot of its own, which times out; the pair itself stays.
            if (event.type == TransportEventType::DisconnectEvent)
            {
                ASSERT_FALSE(event.connection == (event.host == server ? serverConnection : clientConnection))
                    << int(event.error);
            }
            if (event.type != TransportEventType::DataEvent || event.host != server)
                continue;
            OknetChannelRecord& record = records[event.channel];
            const bool fragmented = event.channel == 1 || event.channel == 4 || event.channel == 9 ||
                event.channel == 10;
            const uint32_t number = OknetTestNumber(event.bytes);
            std::vector<uint8_t> expected = OknetTestMessage(number);
            if (!fragmented && expected.size() > 12)
                expected.resize(12);
            if (event.bytes != expected)
                ++record.corrupted;
            record.order.push_back(number);
            record.seen.insert(number);
        }
        if (!sentAny && !received)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    std::printf("[ timing   ] %u messages per QoS type through the lossy link: %lld ms\n", kMessages,
        static_cast<long long>(elapsed.count()));
    proxy.Stop();
    EXPECT_GT(proxy.GetCounters().dropped, 0u);
    EXPECT_GT(proxy.GetCounters().duplicated, 0u);
    for (uint8_t qos = 0; qos < kOknetQosTypeCount; ++qos)
    {
        const OknetChannelRecord& record = records[qos];
        const std::set<uint32_t> distinct(record.seen.begin(), record.seen.end());
        EXPECT_EQ(0u, record.corrupted) << "qos " << int(qos);
        EXPECT_EQ(distinct.size(), record.seen.size()) << "qos " << int(qos) << " repeated a message";
        EXPECT_FALSE(record.order.empty()) << "qos " << int(qos);
        const bool reliable = qos == 3 || qos == 4 || qos == 5 || qos == 8 || qos == 10;
        const bool ordered = qos == 2 || qos == 5 || qos == 6 || qos == 7 || qos == 9 || qos == 10;
        if (reliable)
        {
            EXPECT_EQ(kMessages, record.seen.size()) << "qos " << int(qos);
        }
        if (ordered)
        {
            for (size_t i = 1; i < record.order.size(); ++i)
                ASSERT_LT(record.order[i - 1], record.order[i]) << "qos " << int(qos) << " at " << i;
        }
        if (qos == 0 || qos == 1)
        {
            EXPECT_GT(record.seen.size(), kMessages / 2) << "qos " << int(qos);
        }
    }
    ASSERT_FALSE(records[7].order.empty());
    EXPECT_EQ(kMessages - 1, records[7].order.back());
}

// All-cost messages fill the sent window while every reply is lost, so the receiver has them all and the
// resends that follow are copies. Each copy draws the acknowledgement again; otherwise the window never frees
// and nothing queued behind it is sent.
TEST_P(OknetConnectionConcurrentTest, ResentCopiesDrawTheLostAcknowledgementAgain)
{
    m_Config->m_ProtocolRequired.m_AcksType = 1;
    OknetConfiguration::DestroyHostTopology(m_Topology);
    m_Topology = OknetConfiguration::CreateHostTopology(*m_Config, 4);
    const int32_t server = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    const int32_t client = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    LossyUdpProxy proxy(PortOf(server), LossyUdpProxySettings());
    proxy.Start();
    int32_t clientConnection = 0;
    int32_t serverConnection = 0;
    ASSERT_TRUE(Connect(client, server, proxy.GetPort(), clientConnection, serverConnection));
    const uint8_t allCost = uint8_t(OknetQosType::AllCostDelivery);
    constexpr uint32_t kMessages = 48;
    std::set<uint32_t> arrived;
    auto receive = [&](uint32_t until, int milliseconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (arrived.size() < until && std::chrono::steady_clock::now() < deadline)
        {
            const OknetTestEvent event = Pop();
            if (event.type == TransportEventType::DataEvent && event.host == server && event.channel == allCost)
                arrived.insert(OknetTestNumber(event.bytes));
            else if (event.type == TransportEventType::Nothing)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    proxy.SetRepliesBlocked(true);
    TransportError error = TransportError::Ok;
    for (uint32_t i = 0; i < kMessages; ++i)
    {
        const std::vector<uint8_t> bytes = OknetTestMessage(i);
        ASSERT_TRUE(m_Manager->Send(client, clientConnection, allCost, bytes.data(),
            std::min<int32_t>(int32_t(bytes.size()), 8), error))
            << i;
    }
    // 32 numbers fit the window; the acknowledgements of the first ones are lost on the way back.
    receive(30, 2000);
    ASSERT_GE(arrived.size(), 30u);
    ASSERT_LT(arrived.size(), size_t(kMessages));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    proxy.SetRepliesBlocked(false);
    receive(kMessages, 3000);
    EXPECT_EQ(size_t(kMessages), arrived.size());
    proxy.Stop();
}

// A user packet of a live connection with a stray byte after its last message is malformed: the host
// warns once and closes the connection with BadMessage.
TEST_P(OknetConnectionConcurrentTest, AMalformedUserPacketIsReportedOnceAndClosesItsConnection)
{
    const int32_t server = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    const int32_t client = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    LossyUdpProxy proxy(PortOf(server), LossyUdpProxySettings());
    proxy.Start();
    int32_t clientConnection = 0;
    int32_t serverConnection = 0;
    ASSERT_TRUE(Connect(client, server, proxy.GetPort(), clientConnection, serverConnection));
    TransportError error = TransportError::Ok;
    const std::vector<uint8_t> bytes = OknetTestMessage(1);
    ASSERT_TRUE(m_Manager->Send(client, clientConnection, 3, bytes.data(), int32_t(bytes.size()), error));
    std::vector<uint8_t> packet;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (packet.empty() && std::chrono::steady_clock::now() < deadline)
    {
        Pop();
        for (std::vector<uint8_t>& delivered : proxy.TakeDeliveredToTarget())
            if (delivered.size() > 24 && Oknet::ReadU16BE(delivered.data()) != 0)
                packet = std::move(delivered);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    proxy.Stop();
    ASSERT_FALSE(packet.empty());
    // A packet id not seen yet, and one byte that starts no message.
    Oknet::WriteU16BE(packet.data() + 2, uint16_t(Oknet::ReadU16BE(packet.data() + 2) + 100));
    packet.push_back(0);
    m_Quiet.Clear();
    const int sender = OknetLoopbackSocket();
    ASSERT_GE(sender, 0);
    const sockaddr_in to = OknetLoopbackAddress(PortOf(server));
    sendto(sender, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    close(sender);
    OknetTestEvent event;
    ASSERT_TRUE(WaitFor(TransportEventType::DisconnectEvent, server, event, serverConnection));
    EXPECT_EQ(TransportError::BadMessage, event.error);
    const std::string console = m_Quiet.ConsoleText();
    const std::string warning =
        "Warning: this packet is not well formed. Possible hack attack, connection will be closed.\n";
    const size_t first = console.find(warning);
    ASSERT_NE(std::string::npos, first) << console;
    EXPECT_EQ(std::string::npos, console.find(warning, first + 1)) << console;
}

// Damaged copies of real traffic (bytes flipped, cut short) sent straight at a connected host: it drops or
// closes what is malformed, never crashes, and still takes new connections.
TEST_P(OknetConnectionConcurrentTest, DamagedCopiesOfLiveTrafficAreRejectedSafely)
{
    if (GetParam() != 0)
        GTEST_SKIP() << "one reactor model carries the mutation test";
    // Damaged connect requests that still pass the checks hold slots until they time out.
    m_Config->m_ProtocolRequired.m_DisconnectTimeout = 300;
    OknetConfiguration::DestroyHostTopology(m_Topology);
    m_Topology = OknetConfiguration::CreateHostTopology(*m_Config, 4);
    const int32_t server = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    const int32_t client = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    LossyUdpProxy proxy(PortOf(server), LossyUdpProxySettings());
    proxy.Start();
    int32_t clientConnection = 0;
    int32_t serverConnection = 0;
    ASSERT_TRUE(Connect(client, server, proxy.GetPort(), clientConnection, serverConnection));
    TransportError error = TransportError::Ok;
    for (uint32_t i = 0; i < 300; ++i)
    {
        const std::vector<uint8_t> bytes = OknetTestMessage(i);
        const uint8_t channel = uint8_t(i % kOknetQosTypeCount);
        const bool fragmented = channel == 1 || channel == 4 || channel == 9 || channel == 10;
        m_Manager->Send(client, clientConnection, channel, bytes.data(),
            fragmented ? int32_t(bytes.size()) : std::min<int32_t>(int32_t(bytes.size()), 12), error);
        Pop();
    }
    for (int i = 0; i < 200; ++i)
    {
        Pop();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    proxy.Stop();
    std::vector<std::vector<uint8_t>> traffic;
    for (std::vector<uint8_t>& bytes : proxy.TakeDeliveredToTarget())
        if (bytes.size() > 2)
            traffic.push_back(std::move(bytes));
    ASSERT_FALSE(traffic.empty());
    const int sender = OknetLoopbackSocket();
    ASSERT_GE(sender, 0);
    const sockaddr_in to = OknetLoopbackAddress(PortOf(server));
    uint32_t seed = 2204;
    auto draw = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int i = 0; i < 4000; ++i)
    {
        std::vector<uint8_t> bytes = traffic[draw() % traffic.size()];
        if (draw() % 4 == 0)
            bytes.resize(draw() % bytes.size());
        const uint32_t flips = 1 + draw() % 3;
        for (uint32_t f = 0; f < flips && !bytes.empty(); ++f)
        {
            // The connection id and session stay whole half of the time, so the cursor is reached.
            const size_t at = draw() % 2 ? 6 + draw() % std::max<size_t>(1, bytes.size() - 6) : draw() % bytes.size();
            if (at < bytes.size())
                bytes[at] = uint8_t(draw());
        }
        sendto(sender, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
        if (i % 64 == 0)
        {
            for (int k = 0; k < 64 && Pop().type != TransportEventType::Nothing; ++k)
            {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    close(sender);
    for (int i = 0; i < 400; ++i)
    {
        Pop();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int32_t again = 0;
    int32_t accepted = 0;
    EXPECT_TRUE(Connect(client, server, PortOf(server), again, accepted));
}
