// Relay registration and relayed connections against a fake relay server on 127.0.0.1: node ids are
// handed out by registration, a peer's request gets its relay slot, and prefixed datagrams are
// forwarded (seeded drops and duplicates) to the slot they name, without the prefix.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <map>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Modules/Oknet/OknetManager.h"
#include "Modules/Oknet/OknetUtility.h"
#include "Modules/Oknet/Tests/OknetTestRelay.h"
#include "Testing/LogCapture.h"

namespace
{
    using OknetTesting::OknetTestRelay;
    using OknetTesting::RelayTestReply;

    // The relay runs on the test's own thread: a relay answers only while a test sits in
    // PumpUntil, which alternates one Pump with one check of a condition. The conditions pop
    // events, so one call both serves the relay and moves the test on. Each test makes its own
    // relay and hosts; the manager, configuration and topology belong to the fixture.
    class OknetRelayConcurrentTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            OknetGlobalConfig global;
            global.m_ThreadAwakeTimeout = 2;
            m_Manager = OknetManager::InitializeClassWithConfig(&global);
            m_Config = OknetConfiguration::CreateConnectionConfig();
            // The first channel added, hence channel 0, the one the tests send on.
            OknetConfiguration::AddChannel(*m_Config, 5);
            m_Config->m_ProtocolRequired.m_AcksType = 2;
            m_Config->m_ProtocolRequired.m_PingTimeout = 40;
            m_Config->m_ProtocolRequired.m_ReducedPingTimeout = 20;
            m_Config->m_ProtocolRequired.m_ConnectTimeout = 50;
            m_Config->m_ProtocolRequired.m_RelayConnectTimeout = 20;
            m_Config->m_ProtocolRequired.m_RelayPingTimeout = 30;
            // This limit shows up as the {3} in the warning expected after an unanswered
            // registration.
            m_Config->m_ProtocolOptional.m_MaxConnectionAttempt = 3;
            m_Config->m_ProtocolOptional.m_SendDelay = 1;
            m_Config->m_ProtocolOptional.m_AckDelay = 4;
            m_Config->m_ProtocolRequired.m_ResendTimeout = 60;
            m_Topology = OknetConfiguration::CreateHostTopology(*m_Config, 4);
        }
        void TearDown() override
        {
            OknetManager::Cleanup();
            OknetConfiguration::DestroyHostTopology(m_Topology);
            OknetConfiguration::DestroyConnectionConfig(m_Config);
        }

        // Pumps the relay until the condition holds, for at most the time given.
        template<typename Condition>
        bool PumpUntil(OknetTestRelay& relay, Condition condition, int milliseconds = 3000)
        {
            // A steady clock keeps the limit unaffected by changes of the system time. Pump waits
            // about a millisecond at most when nothing arrives, so the loop polls without
            // spinning.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
            while (std::chrono::steady_clock::now() < deadline)
            {
                relay.Pump();
                // The condition runs once after every Pump and may have side effects. One that
                // pops events consumes whatever it gets, so an event of another type than the one
                // awaited is gone.
                if (condition())
                    return true;
            }
            return false;
        }

        // Takes at most one relay event of the host and gives Nothing when none is waiting. The
        // error starts as WrongHost, so the check passes only if the call itself wrote Ok.
        TransportEventType RelayEvent(int32_t host)
        {
            TransportError error = TransportError::WrongHost;
            const TransportEventType type = m_Manager->PopRelayHostData(host, error);
            EXPECT_EQ(TransportError::Ok, error);
            return type;
        }

        // Registers the host; true on its ConnectEvent.
        bool Register(OknetTestRelay& relay, int32_t host, uint64_t network, uint16_t node)
        {
            EXPECT_NE(0, relay.Port());
            TransportError error = TransportError::WrongHost;
            // Ok here means only that the registration was started; its outcome comes later as a
            // relay event, which is why the relay has to be pumped afterwards.
            m_Manager->ConnectAsNetworkHost(host, "127.0.0.1", relay.Port(), network, 77, node, error);
            EXPECT_EQ(TransportError::Ok, error);
            return PumpUntil(relay, [&] { return RelayEvent(host) == TransportEventType::ConnectEvent; });
        }

        LogCapture m_Log;
        OknetManager* m_Manager = nullptr;
        OknetConnectionConfig* m_Config = nullptr;
        OknetHostTopology* m_Topology = nullptr;
    };
}

// Registration, keep-alives, a second registration refused, the relay's disconnect (a foreign one and
// one from another sender ignored) and a new registration once the end was taken.
TEST_F(OknetRelayConcurrentTest, HostRegistersKeepsAliveAndIsDisconnectedByTheRelay)
{
    OknetTestRelay relay(1);
    const int32_t host = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    ASSERT_TRUE(Register(relay, host, 0x1234, 7));
    TransportError error = TransportError::Ok;
    // Clears the log of the first registration, so that the count below sees just what the second
    // one writes.
    m_Log.Clear();
    m_Manager->ConnectAsNetworkHost(host, "127.0.0.1", relay.Port(), 0x1234, 77, 7, error);
    EXPECT_EQ(TransportError::NoResources, error);
    // A warning of the engine's log (state 12: registered), not a console line of the transport's own.
    size_t warnings = 0;
    // The comparison adds 1 for a matching entry and 0 for another, so the sum must be exactly 1.
    for (const CapturedLogEntry& entry : m_Log.Entries())
        warnings += entry.type == LogType_Warning &&
            entry.message == "Network host has been already existed state={12}";
    EXPECT_EQ(1u, warnings);
    EXPECT_EQ(std::string::npos, m_Log.ConsoleText().find("Warning: Network host"));
    // One ping shows that keep-alives begin, the second that they repeat. Both also show that the
    // refused second registration left the first one running.
    EXPECT_TRUE(PumpUntil(relay, [&] { return relay.pings >= 2; }));

    // The relay files a host under its node id, so slot 7 is this host. The notice comes from the
    // relay's own socket and only its network is wrong.
    relay.SendDisconnectNotice(7, 0x9999);
    {
        // The right network, but not from the relay.
        uint8_t notice[kOknetRelayDisconnectNoticeLength];
        OknetWire::WriteRelayDisconnectNotice(notice, sizeof(notice), 0x1234);
        // The port is still 0 at the bind, so the system picks a free one and the probe differs
        // from the relay by its port alone. The same structure then becomes the target address.
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int probe = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_EQ(0, bind(probe, reinterpret_cast<const sockaddr*>(&to), sizeof(to)));
        to.sin_port = htons(m_Manager->GetHostTable().slots[host].host->GetHost().GetLocalPort());
        sendto(probe, notice, sizeof(notice), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
        close(probe);
    }
    // The braces hold the host's network 0x1234 in hexadecimal. Waiting for this line proves that
    // the foreign notice was handled before the test looks for the absence of an event.
    EXPECT_TRUE(PumpUntil(relay, [&] {
        return m_Log.ConsoleText().find("doesn't match host network {1234}") != std::string::npos;
    }));
    // The condition never holds, so this is a plain wait of 50 ms with the relay still served. It
    // gives the probe's notice time to arrive, and the result is of no interest.
    PumpUntil(
        relay, [] { return false; }, 50);
    EXPECT_EQ(TransportEventType::Nothing, RelayEvent(host));

    // The right network from the right sender, so this time the registration ends. Popping its
    // DisconnectEvent comes before registering again, because a host takes a new registration only
    // after the end was taken.
    relay.SendDisconnectNotice(7, 0x1234);
    EXPECT_TRUE(PumpUntil(relay, [&] { return RelayEvent(host) == TransportEventType::DisconnectEvent; }));
    ASSERT_TRUE(Register(relay, host, 0x1234, 7));

    // Leaving on the host's own account tells the relay the node id.
    OknetHost& native = m_Manager->GetHostTable().slots[host].host->GetHost();
    // The first call puts the leave request in place; the second is refused because one is already
    // under way.
    EXPECT_TRUE(native.RequestRelayUnregister());
    EXPECT_FALSE(native.RequestRelayUnregister());
    // The relay only counts a leave notice and sends no answer, so the host has to raise this
    // event by itself.
    EXPECT_TRUE(PumpUntil(relay, [&] { return RelayEvent(host) == TransportEventType::DisconnectEvent; }));
    EXPECT_TRUE(PumpUntil(relay, [&] { return relay.unregisters == 1; }));
}

// Refusals end the registration; silence exhausts the attempts on the relay's address, then on its
// IPv6 form (unreachable from this IPv4 socket), then ends it with the warning.
TEST_F(OknetRelayConcurrentTest, RefusedOrUnansweredRegistrationEnds)
{
    struct Case
    {
        RelayTestReply reply;
        const char* line;
    };
    // The two threes have different sources: the error code is the 3 the relay puts in its reply,
    // the attempts are the limit set in SetUp. For the mismatch the relay answers node 9 with the
    // ids 9 and 10.
    const Case cases[] = {
        {RelayTestReply::MismatchedNodeIds, "Error: host connection request failed host nodeid assignment\n"},
        {RelayTestReply::ErrorCode, "Error: host connection request failed with error code {3}\n"},
        {RelayTestReply::Silent, "Warning: Cannot connect to relay server after {3} attempt\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        m_Log.Clear();
        OknetTestRelay relay(3);
        relay.hostReply = c.reply;
        const int32_t host = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
        TransportError error = TransportError::WrongHost;
        m_Manager->ConnectAsNetworkHost(host, "127.0.0.1", relay.Port(), 5, 6, 9, error);
        // Even a registration that will be refused starts with Ok; the failure is reported by the
        // DisconnectEvent.
        EXPECT_EQ(TransportError::Ok, error);
        EXPECT_TRUE(PumpUntil(relay, [&] { return RelayEvent(host) == TransportEventType::DisconnectEvent; }));
        EXPECT_NE(std::string::npos, m_Log.ConsoleText().find(c.line));
        if (c.reply == RelayTestReply::Silent)
        {
            // The relay counts a request before it decides to stay silent, so this is the number
            // that reached its IPv4 socket: 2, although the warning names 3 attempts.
            EXPECT_EQ(2u, relay.hostRequests);
        }
        m_Manager->RemoveHost(host);
    }
}

// A peer reaches a registered host through the relay: relay ids first, then the handshake and reliable
// messages both ways with the prefix on every datagram, some of them lost on the way.
TEST_F(OknetRelayConcurrentTest, PeersConnectAndExchangeThroughTheRelay)
{
    // The rate of 0.1 touches prefixed datagrams only. Registration, the peer's request and their
    // replies are outside the drops.
    OknetTestRelay relay(11, 0.1);
    const int32_t server = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    const int32_t client = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    // Only the server registers. The client needs no registration, as its request to the relay
    // earns it a slot.
    ASSERT_TRUE(Register(relay, server, 0xABCD, 5));
    TransportError error = TransportError::WrongHost;
    const int32_t connection = m_Manager->ConnectToNetworkPeer(client, "127.0.0.1", relay.Port(), 0, 0, 0xABCD, 88, 5,
        0, 0.0f, error);
    // The id is given at once, before the relay has answered; 0 would mean that no connection was
    // made. The ConnectEvent follows later.
    ASSERT_NE(0, connection);
    EXPECT_EQ(TransportError::Ok, error);

    const uint32_t kCount = 200;
    std::vector<uint32_t> clientGot;
    std::vector<uint32_t> serverGot;
    int32_t serverConnection = 0;
    bool clientUp = false;
    uint32_t sent = 0;
    // One round of the exchange: it takes at most one event of either host, then sends at most one
    // number in each direction. PumpUntil repeats it until both sides hold all 200 numbers.
    auto step = [&] {
        uint8_t buffer[64];
        int32_t host = 0, id = 0, channel = 0, size = 0;
        TransportError popError = TransportError::Ok;
        const TransportEventType type = m_Manager->PopData(host, id, channel, buffer, sizeof(buffer), size, popError);
        if (type == TransportEventType::ConnectEvent)
        {
            // The server learns its connection id from this event, and 0 serves as "not connected
            // yet". The client knows its id already and needs only the flag.
            if (host == server)
                serverConnection = id;
            else
                clientUp = true;
        }
        if (type == TransportEventType::DataEvent && size == 4)
            (host == server ? serverGot : clientGot).push_back(Oknet::ReadU32BE(buffer));
        // Sending waits until both ends are up, since the server has no id to send on before its
        // own ConnectEvent.
        if (clientUp && serverConnection != 0 && sent < kCount)
        {
            uint8_t bytes[4];
            Oknet::WriteU32BE(bytes, sent);
            TransportError sendError = TransportError::Ok;
            if (m_Manager->Send(client, connection, 0, bytes, 4, sendError) &&
                m_Manager->Send(server, serverConnection, 0, bytes, 4, sendError))
                ++sent;
        }
        return serverGot.size() == kCount && clientGot.size() == kCount;
    };
    ASSERT_TRUE(PumpUntil(relay, step, 10000)) << serverGot.size() << " " << clientGot.size();
    // The value at each index must be the index itself, which rules out loss, duplicates and
    // reordering at once, despite the dropped datagrams.
    for (uint32_t i = 0; i < kCount; ++i)
    {
        ASSERT_EQ(i, serverGot[i]);
        ASSERT_EQ(i, clientGot[i]);
    }
    EXPECT_EQ(1u, relay.peerRequests);
    // The bound is 2 * 200 / 10 = 40 datagrams for 400 messages, low enough to allow several
    // messages in one datagram.
    EXPECT_GT(relay.forwarded, 2 * kCount / 10);
    int32_t port = 0;
    uint64_t network = 0;
    uint16_t node = 0;
    // Seen from the client, the address and port are the relay's, not the server's. Each side
    // reports its own id at the relay: 100 for the client, the first slot given to a peer, and 5
    // for the server, the node it registered.
    EXPECT_EQ("127.0.0.1", m_Manager->GetConnectionInfo(client, connection, port, network, node, error));
    EXPECT_EQ(relay.Port(), port);
    EXPECT_EQ(0xABCDu, network);
    EXPECT_EQ(100u, node);
    m_Manager->GetConnectionInfo(server, serverConnection, port, network, node, error);
    EXPECT_EQ(0xABCDu, network);
    EXPECT_EQ(5u, node);
}

// A relay that refuses the peer's request ends the connection without an error byte.
TEST_F(OknetRelayConcurrentTest, RefusedPeerRequestEndsTheConnection)
{
    OknetTestRelay relay(4);
    // The relay does not check whether the wanted node is registered, so no server is needed: this
    // setting alone causes the refusal.
    relay.peerReply = RelayTestReply::ErrorCode;
    const int32_t client = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    TransportError error = TransportError::WrongHost;
    const int32_t connection = m_Manager->ConnectToNetworkPeer(client, "127.0.0.1", relay.Port(), 0, 0, 1, 2, 3, 1000,
        2.0f, error);
    ASSERT_NE(0, connection);
    TransportError ended = TransportError::Timeout;
    EXPECT_TRUE(PumpUntil(relay, [&] {
        uint8_t buffer[16];
        int32_t id = 0, channel = 0, size = 0;
        // Reset before every pop, so the value checked afterwards belongs to the pop that returned
        // the DisconnectEvent.
        ended = TransportError::Ok;
        return m_Manager->PopDataFromHost(client, id, channel, buffer, sizeof(buffer), size, ended) ==
            TransportEventType::DisconnectEvent;
    }));
    EXPECT_EQ(TransportError::Ok, ended);
    // The {1} is the client's connection id, the {3} the error code from the relay's reply.
    EXPECT_NE(std::string::npos,
        m_Log.ConsoleText().find("Error: relay connection request for connection {1} failed with error code {3}\n"));
}

// Once relayed, a repeated good reply changes nothing, while a reply with an error code ends the connection.
TEST_F(OknetRelayConcurrentTest, RelayErrorEndsAnEstablishedRelayedConnection)
{
    OknetTestRelay relay(11);
    const int32_t server = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    const int32_t client = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    ASSERT_TRUE(Register(relay, server, 0xABCD, 5));
    TransportError error = TransportError::WrongHost;
    const int32_t connection = m_Manager->ConnectToNetworkPeer(client, "127.0.0.1", relay.Port(), 0, 0, 0xABCD, 88, 5,
        0, 0.0f, error);
    ASSERT_NE(0, connection);
    bool clientUp = false;
    bool clientDown = false;
    // Takes one event per call and keeps what it learned in the two flags. clientUp stays true
    // once set, so the later conditions still pop an event each time and then depend on clientDown
    // alone.
    auto step = [&] {
        uint8_t buffer[64];
        int32_t host = 0, id = 0, channel = 0, size = 0;
        TransportError popError = TransportError::Ok;
        const TransportEventType type = m_Manager->PopData(host, id, channel, buffer, sizeof(buffer), size, popError);
        if (host == client && type == TransportEventType::ConnectEvent)
            clientUp = true;
        if (host == client && type == TransportEventType::DisconnectEvent)
            clientDown = true;
        return clientUp;
    };
    ASSERT_TRUE(PumpUntil(relay, step, 10000));
    // The client's slot at the relay is the first one the relay handed out.
    relay.SendConnectReply(100, 0, uint16_t(connection));
    // This wait is expected to run out: 300 ms in which a wrongly ended connection would show its
    // DisconnectEvent. The check below judges the flag, not the result.
    PumpUntil(
        relay, [&] { return step() && clientDown; }, 300);
    EXPECT_FALSE(clientDown);
    // The same reply as before except for the error code 3, so the code alone must bring the
    // connection down.
    relay.SendConnectReply(100, 3, uint16_t(connection));
    EXPECT_TRUE(PumpUntil(
        relay, [&] { return step() && clientDown; }, 10000));
    EXPECT_NE(std::string::npos, m_Log.ConsoleText().find("Error: relay connection request for connection {"));
}
