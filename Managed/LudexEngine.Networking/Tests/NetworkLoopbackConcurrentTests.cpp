// A simple server and a client in one process over the real transport on 127.0.0.1, through the
// seeded lossy proxy, the client's asynchronous host-name lookup, and its connects by end point.
#include <algorithm>
#include <chrono>
#include <thread>

#include "Managed/LudexEngine.Networking/NetworkClient.h"
#include "Managed/LudexEngine.Networking/NetworkManager.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkLoopbackLayer.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkTestSupport.h"
#include "Managed/LudexEngine.Networking/TunnelEndPoints.h"
#include "Modules/Oknet/OknetManager.h"
#include "Testing/LossyUdpProxy.h"

using namespace LudexEngine::Networking;

namespace NetworkTests
{
    struct LoopbackRecord
    {
        // True for a message that arrived at the server, false for one that arrived at the client.
        // Both ends write to one list, so every lookup has to filter by this flag as well as by
        // the type.
        bool server;
        int16_t type;
        // Left empty in the server's records, because OnServer does not read the body.
        Bytes body;
    };

    // Handlers of both ends: they record what arrived; the server answers message 50 with 51.
    struct LoopbackHandlers : System::Object
    {
        // Static, because the handlers are static functions without an object to hold state.
        // Entries stand in order of arrival, which the echo test relies on.
        static inline std::vector<LoopbackRecord> s_Records;

        // Reads from the reader's current position to its end and so uses the reader up; a second
        // call on the same message would return nothing. A message without a reader gives an empty
        // body.
        static Bytes BodyOf(NetworkMessage* message)
        {
            Bytes body;
            if (message->Reader.Get() == nullptr)
                return body;
            NetworkReader* reader = message->Reader;
            while (reader->get_Position() < uint32_t(reader->get_Length()))
                body.push_back(reader->ReadByte());
            return body;
        }
        static void OnServer(NetworkMessage* message)
        {
            s_Records.push_back(LoopbackRecord{true, message->MessageType, {}});
        }
        static void OnClient(NetworkMessage* message)
        {
            s_Records.push_back(LoopbackRecord{false, message->MessageType, BodyOf(message)});
        }
        // Sends the same bytes back as message 51 on the channel they came in on. Message 50
        // itself is not recorded, so tests follow the exchange through the 51 records at the
        // client.
        static void Echo(NetworkMessage* message)
        {
            const Bytes body = BodyOf(message);
            NetworkWriter* writer = ostrel::New<NetworkWriter>();
            writer->BeginMessage(51);
            for (uint8_t b : body)
                writer->WriteByte(b);
            writer->EndMessage();
            message->Connection->SendWriter(writer, message->ChannelId);
        }
        static NetworkMessageHandler* Server() { return ostrel::NewDelegate<NetworkMessageHandler, &OnServer>(); }
        static NetworkMessageHandler* Client() { return ostrel::NewDelegate<NetworkMessageHandler, &OnClient>(); }
        // Counts one type at one end. The tests wait for an exact number, so a surplus message can
        // make a wait run out instead of passing unnoticed.
        static size_t Count(bool server, int16_t type)
        {
            size_t count = 0;
            for (const LoopbackRecord& record : s_Records)
                count += record.server == server && record.type == type ? 1 : 0;
            return count;
        }
    };

    // An end point of a type the client does not know, reporting any family.
    struct OddEndPoint : System::Net::EndPoint
    {
        // Returned as it stands, so a test can claim a supported family for an end point whose
        // type is still unknown to the client.
        int32_t m_Family;
        int32_t get_AddressFamilyImpl() { return m_Family; }
        ostrel::Array<uint8_t>* SerializeImpl() { return ostrel::Array<uint8_t>::New(16); }
    };

    namespace
    {
        float SteadySeconds()
        {
            using namespace std::chrono;
            // Time counts from the first call. The float stays small that way and can still tell
            // milliseconds apart, which it could not do with the large value of a long-running
            // clock.
            static const steady_clock::time_point start = steady_clock::now();
            return duration<float>(steady_clock::now() - start).count();
        }

        class NetworkLoopbackConcurrent : public NetworkTest
        {
        protected:
            void SetUp() override
            {
                NetworkTest::SetUp();
                LoopbackHandlers::s_Records.clear();
                // Real time and game time share one clock, so the timing in both ends advances
                // with the actual wait and not with a frame counter.
                NetworkEnvironment::s_RealtimeSource = &SteadySeconds;
                NetworkEnvironment::s_GameTimeSource = &SteadySeconds;
                NetworkEnvironment::s_PlatformSource = [] { return int32_t(0); };
                NetworkManager::s_TransportLayer = NetworkLoopback::NewLoopbackTransportLayer();
                // Drops any client list left from an earlier test, so UpdateClients works only on
                // the client made below.
                NetworkClient::AllClients = nullptr;
                NetworkClient::Active = false;

                // A quicker I/O thread than the default; the server's own start then finds it running.
                GlobalConfig* global = ostrel::New<GlobalConfig>();
                global->set_ThreadAwakeTimeout(2);
                NetworkManager::get_TransportLayer()->InitWithConfig(global);
                ASSERT_TRUE(NetworkManager::get_TransportLayer()->IsStarted());
                m_Server = ostrel::New<NetworkSimpleServer>();
                m_Server->AddHandler(NetworkMessageType::Connect, LoopbackHandlers::Server());
                m_Server->AddHandler(NetworkMessageType::Disconnect, LoopbackHandlers::Server());
                // Only message 50 is answered; connects and disconnects are just recorded.
                m_Server->AddHandler(50, ostrel::NewDelegate<NetworkMessageHandler, &LoopbackHandlers::Echo>());
                // The 3000-byte message reaches the server in pieces, and this handler puts them
                // together. Without it the echo would not see that message.
                m_Server->AddHandlerIfAbsent(NetworkMessageType::Fragment,
                    ostrel::NewDelegate<NetworkMessageHandler, &NetworkConnection::OnFragment>());
                // Port 0 lets the system choose a free port, so parallel runs do not collide.
                ASSERT_TRUE(m_Server->OpenHost(ostrel::NewString("127.0.0.1"), 0));
                // The chosen port is known only to the socket, so it is read back from the
                // transport's host entry under the server's host id.
                m_ServerPort =
                    OknetManager::Get()
                        .GetHostTable()
                        .slots[m_Server->get_TransportHostId()]
                        .host->GetHost()
                        .GetLocalPort();

                m_Client = ostrel::New<NetworkClient>();
                // Error is included because failed lookups and end points are reported to the
                // client this way, and 51 because it is the server's answer.
                for (int16_t type : {NetworkMessageType::Connect, NetworkMessageType::Disconnect,
                         NetworkMessageType::Error, int16_t(51)})
                    m_Client->RegisterHandler(type, LoopbackHandlers::Client());
            }

            void TearDown() override
            {
                // The clients go first, then the server's host, and the transport that both use
                // comes last.
                NetworkClient::ShutdownAll();
                // SetUp can stop early at one of its assertions, so there may be no server yet, or
                // one without an open host, which has the id -1.
                if (m_Server.Get() != nullptr && m_Server->get_TransportHostId() != -1)
                    m_Server->CloseHost();
                m_Server = nullptr;
                m_Client = nullptr;
                NetworkTransport::Shutdown();
                NetworkManager::s_TransportLayer = nullptr;
                // One test puts in its own lookup; clearing it lets the next test resolve names in
                // the normal way.
                NetworkClient::s_HostAddressLookup = nullptr;
                NetworkEnvironment::s_RealtimeSource = nullptr;
                NetworkEnvironment::s_GameTimeSource = nullptr;
                NetworkEnvironment::s_PlatformSource = nullptr;
                NetworkTest::TearDown();
            }

            // Runs frames (server poll, client updates) until the condition holds or the time is up.
            template<typename Condition>
            bool RunFramesUntil(Condition condition, double seconds = 15)
            {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
                // A second bound beside the time limit. With a sleep of at least 1 ms per frame,
                // 200000 frames take 200 seconds or more, so the default 15 seconds run out first.
                for (int32_t frame = 0; frame < 200000; ++frame)
                {
                    m_Server->Poll();
                    NetworkClient::UpdateClients();
                    // Tested after the polls and before the deadline, so at least one frame always
                    // runs and a success in the last frame still counts.
                    if (condition())
                        return true;
                    if (std::chrono::steady_clock::now() > deadline)
                        return false;
                    // Gives the transport's I/O thread and the proxy time to move packets between
                    // two polls.
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                return false;
            }

            ostrel::Ref<NetworkSimpleServer> m_Server;
            ostrel::Ref<NetworkClient> m_Client;
            uint16_t m_ServerPort = 0;
        };

        // Makes a body that depends on its seed: seed 2 begins 62, 69, 76. Values wrap at 256. The
        // seeds 0 to 19 used here all begin with a different byte, so a swapped or mixed-up
        // message shows in the comparison.
        Bytes Pattern(size_t size, uint8_t seed)
        {
            Bytes bytes(size);
            for (size_t i = 0; i < size; ++i)
                bytes[i] = uint8_t(seed * 31 + i * 7);
            return bytes;
        }
    }

    TEST_F(NetworkLoopbackConcurrent, ServerAndClientTalkThroughTheLossyProxy)
    {
        // The seed is fixed, so the proxy draws the same random numbers on every run, though
        // thread timing can still vary. One packet in twenty is dropped, duplicated or reordered,
        // each at its own rate.
        LossyUdpProxySettings settings;
        settings.seed = 23;
        settings.dropRate = 0.05;
        settings.duplicateRate = 0.05;
        settings.reorderRate = 0.05;
        settings.maxDelayMs = 3;
        // Stands between the two ends: it passes packets on to the server's port, and the client
        // connects to the proxy's port instead.
        LossyUdpProxy proxy(m_ServerPort, settings);
        ASSERT_TRUE(proxy.IsOpen());
        proxy.Start();

        m_Client->Connect(ostrel::NewString("127.0.0.1"), proxy.GetPort());
        // Waits for both ends, since the client and the server may notice the connection in
        // different frames.
        ASSERT_TRUE(RunFramesUntil([&] {
            return m_Client->get_IsConnected() && LoopbackHandlers::Count(true, NetworkMessageType::Connect) == 1;
        }));
        // Exactly one, even though the proxy may have duplicated the packets of the handshake.
        EXPECT_EQ(1u, LoopbackHandlers::Count(false, NetworkMessageType::Connect));

        // Small messages share packets; the 3000-byte one travels as fragments.
        std::vector<Bytes> sent;
        for (uint8_t i = 0; i < 20; ++i)
        {
            // Sizes run from 5 to 24 bytes, except for message 10 with its 3000 bytes in the
            // middle of the small ones.
            sent.push_back(Pattern(i == 10 ? 3000 : 5 + i, i));
            NetworkWriter* writer = ostrel::New<NetworkWriter>();
            writer->BeginMessage(50);
            for (uint8_t b : sent.back())
                writer->WriteByte(b);
            writer->EndMessage();
            // All twenty messages are queued without running a frame in between, which gives the
            // small ones the chance to share packets.
            ASSERT_TRUE(m_Client->SendWriter(writer, 0));
        }
        ASSERT_TRUE(RunFramesUntil([&] { return LoopbackHandlers::Count(false, 51) == sent.size(); }));
        size_t next = 0;
        // The nth echo must equal the nth message sent, so this checks the order as well as the
        // content, in spite of loss and reordering. The wait above ended at exactly 20 echoes, so
        // the index stays inside the list.
        for (const LoopbackRecord& record : LoopbackHandlers::s_Records)
        {
            if (!record.server && record.type == 51)
            {
                EXPECT_EQ(sent[next], record.body) << next;
                ++next;
            }
        }

        m_Client->Disconnect();
        // The proxy must still be running here, as it carries the disconnect to the server; it is
        // stopped only afterwards.
        EXPECT_TRUE(RunFramesUntil([&] { return LoopbackHandlers::Count(true, NetworkMessageType::Disconnect) == 1; }));
        proxy.Stop();
        // Shows that the traffic really went through the proxy.
        EXPECT_GT(proxy.GetCounters().delivered, 0u);
    }

    TEST_F(NetworkLoopbackConcurrent, AHostNameResolvesAsynchronouslyBeforeTheConnect)
    {
        // Only the exact texts skip the lookup: this spelling of the local host goes through it.
        m_Client->Connect(ostrel::NewString("LOCALHOST"), m_ServerPort);
        // Connect returns before the name is resolved. The result is picked up by the client
        // updates in the frames that follow.
        EXPECT_EQ(ClientConnectState::Resolving, m_Client->get_ConnectState());
        ASSERT_TRUE(RunFramesUntil([&] {
            return m_Client->get_IsConnected() && LoopbackHandlers::Count(true, NetworkMessageType::Connect) == 1;
        }));
        // The client now holds the address that was found, not the name it was given.
        EXPECT_EQ("127.0.0.1", Utf8(m_Client->get_ServerIp()));
    }

    TEST_F(NetworkLoopbackConcurrent, AFailedLookupReportsErrorElevenAndDisconnects)
    {
        // A lookup returns 0 or a socket error code and fills the vector with the addresses it
        // found.
        struct Case
        {
            HostAddressLookup lookup;
            int32_t level;
            const char* line;  // none: no error line at all
        };
        auto socketError = [](const std::string&, std::vector<std::string>&) { return int32_t(11001); };
        // The cases are a lookup that fails, one that succeeds but finds no address, and the first
        // again at a log level that hides errors. The error message and the disconnect must come
        // in all three, with or without a line in the log.
        const Case cases[] = {
            {socketError, LogFilter::kInfo, "error:DNS resolution failed: 11001"},
            {[](const std::string&, std::vector<std::string>&) { return int32_t(0); }, LogFilter::kInfo,
                "error:DNS lookup failed for:game.invalid"},
            {socketError, LogFilter::kFatal, nullptr},
        };
        for (const Case& c : cases)
        {
            // All cases share one client, so records and lines are cleared to make each count
            // start from zero.
            LoopbackHandlers::s_Records.clear();
            Lines().clear();
            LogFilter::set_currentLogLevel(c.level);
            NetworkClient::s_HostAddressLookup = c.lookup;
            m_Client->Connect(ostrel::NewString("game.invalid"), m_ServerPort);
            ASSERT_TRUE(RunFramesUntil([&] { return LoopbackHandlers::Count(false, NetworkMessageType::Error) == 1; }));
            EXPECT_EQ(ClientConnectState::Disconnected, m_Client->get_ConnectState());
            // The error code is in the first two bytes, low byte first, and the rest of the body
            // is not compared. The record is the first one, as no connection was ever made that
            // could have reported anything earlier.
            EXPECT_EQ((Bytes{11, 0}),
                Bytes(LoopbackHandlers::s_Records[0].body.begin(), LoopbackHandlers::s_Records[0].body.begin() + 2));
            if (c.line != nullptr)
                EXPECT_NE(std::find(Lines().begin(), Lines().end(), c.line), Lines().end()) << c.line;
            else
                EXPECT_EQ(Lines().end(), std::find_if(Lines().begin(), Lines().end(), [](const std::string& line) {
                    return line.rfind("error:", 0) == 0;
                }));
        }
    }

    TEST_F(NetworkLoopbackConcurrent, ASecureTunnelEndPointNamingTheLoopbackReachesTheHostAndReconnects)
    {
        auto* tunnel = ostrel::New<SocketTunnelEndPoint>(ostrel::NewString("127.0.0.1"), int32_t(m_ServerPort), 0);
        m_Client->Connect(tunnel);
        // The transport connect is issued at once, without a lookup or a resolved state.
        EXPECT_EQ(ClientConnectState::Connecting, m_Client->get_ConnectState());
        // The client keeps the very object it was given. With a plain IP end point it keeps none,
        // as a later test shows.
        EXPECT_EQ(tunnel, m_Client->get_RemoteEndPoint());
        // The connection object exists as soon as the attempt begins, well before the client
        // counts as connected.
        ASSERT_NE(nullptr, m_Client->get_Connection());
        ASSERT_TRUE(RunFramesUntil([&] {
            return m_Client->get_IsConnected() && LoopbackHandlers::Count(true, NetworkMessageType::Connect) == 1;
        }));
        EXPECT_EQ(1u, LoopbackHandlers::Count(false, NetworkMessageType::Connect));
        NetworkWriter* writer = ostrel::New<NetworkWriter>();
        writer->BeginMessage(50);
        writer->WriteByte(9);
        writer->EndMessage();
        ASSERT_TRUE(m_Client->SendWriter(writer, 0));
        ASSERT_TRUE(RunFramesUntil([&] { return LoopbackHandlers::Count(false, 51) == 1; }));

        // Reconnecting to the end point drops the connection and makes a new one from a new host.
        const int32_t firstHost = m_Client->get_ClientHostId();
        // The handlers registered in SetUp stay in use. The records are not cleared either, so the
        // server's second connect brings the count to 2.
        ASSERT_TRUE(m_Client->ReconnectToNewHost(tunnel));
        EXPECT_NE(firstHost, m_Client->get_ClientHostId());
        EXPECT_EQ(ClientConnectState::Connecting, m_Client->get_ConnectState());
        ASSERT_TRUE(RunFramesUntil([&] {
            return m_Client->get_IsConnected() && LoopbackHandlers::Count(true, NetworkMessageType::Connect) == 2;
        }));
    }

    TEST_F(NetworkLoopbackConcurrent, AnIpEndPointConnectsByItsAddress)
    {
        m_Client->Connect(ostrel::New<System::Net::IPEndPoint>(ostrel::NewString("127.0.0.1"), int32_t(m_ServerPort)));
        // The end point is taken apart into address text and port, so no lookup is needed. The
        // transport connect follows in a later update, whereas a tunnel end point is already
        // Connecting at this stage.
        EXPECT_EQ(ClientConnectState::Resolved, m_Client->get_ConnectState());
        EXPECT_EQ("127.0.0.1", Utf8(m_Client->get_ServerIp()));
        EXPECT_EQ(nullptr, m_Client->get_RemoteEndPoint());
        ASSERT_TRUE(RunFramesUntil([&] {
            return m_Client->get_IsConnected() && LoopbackHandlers::Count(true, NetworkMessageType::Connect) == 1;
        }));
    }

    TEST_F(NetworkLoopbackConcurrent, AnEndPointTheClientCannotUseLeavesItFailed)
    {
        // Returns the base type, which lets the table below hold end points of different kinds.
        auto odd = [](int32_t family) {
            OddEndPoint* endPoint = ostrel::New<OddEndPoint>();
            endPoint->m_Family = family;
            return static_cast<System::Net::EndPoint*>(endPoint);
        };
        auto* malformed = ostrel::New<SocketTunnelEndPoint>(ostrel::NewString("127.0.0.1"), int32_t(m_ServerPort), 0);
        // Spoils the family value in the socket address that the end point has already built.
        // Reading it back then throws, and the client turns the exception into a failed connect
        // with a log line.
        malformed->m_SocketAddress->Data()[1] = 7;
        struct Case
        {
            System::Net::EndPoint* endPoint;
            const char* line;
        };
        // The cases fail at successive stages: no end point at all, a family that is not supported
        // (30), a supported family (2) on an unknown type, an address that throws when it is read,
        // and an address that the transport turns down.
        const Case cases[] = {
            {nullptr, "error:Connect failed: null endpoint passed in"},
            {odd(30), "error:Connect failed: Endpoint AddressFamily must be InterNetwork or InterNetworkV6"},
            {odd(2), "error:Connect failed: invalid Endpoint (not IPEndPoint or a secure tunnel end point)"},
            {malformed,
                "error:Connect failed: Exception when trying to connect to EndPoint: System.ArgumentException: Wrong "
                "family value in the socket tunnel socket address"},
            // The host's socket is IPv4: the transport refuses an IPv6 address with WrongOperation.
            {ostrel::New<StorageTunnelEndPoint>(ostrel::NewString("::1"), int32_t(m_ServerPort)),
                "error:Connect failed: Unable to connect to EndPoint (8)"},
        };
        // No frame runs between the cases, so the client stays Failed and each Connect starts from
        // the failure before it.
        for (const Case& c : cases)
        {
            Lines().clear();
            m_Client->Connect(c.endPoint);
            EXPECT_EQ(ClientConnectState::Failed, m_Client->get_ConnectState()) << c.line;
            EXPECT_EQ(nullptr, m_Client->get_Connection()) << c.line;
            // Only the beginning of the line is compared, since more text may follow, as after an
            // exception message.
            EXPECT_NE(std::find_if(Lines().begin(), Lines().end(),
                          [&](const std::string& line) { return line.rfind(c.line, 0) == 0; }),
                Lines().end())
                << c.line;
        }
        // The next update reports error 11 to the error handler and leaves the client disconnected.
        ASSERT_TRUE(RunFramesUntil([&] { return LoopbackHandlers::Count(false, NetworkMessageType::Error) == 1; }));
        // Five failed attempts lead to a single report, because the failure is kept as a state and
        // handled once by the next update.
        EXPECT_EQ(ClientConnectState::Disconnected, m_Client->get_ConnectState());
        EXPECT_EQ(11, LoopbackHandlers::s_Records[0].body.at(0));
    }
}

OSTREL_CLASS(NetworkTests::LoopbackHandlers, System::Object)
{
    // The three functions that delegates are made from. The remaining static functions are called
    // directly from C++ and are not listed.
    OSTREL_METHODS(OnServer, OnClient, Echo)
}

OSTREL_CLASS(NetworkTests::OddEndPoint, System::Net::EndPoint)
{
    // The field is declared to the runtime here, and the two overrides below go by their names
    // without the Impl ending.
    OSTREL_FIELD(m_Family)
    OSTREL_OVERRIDES(get_AddressFamily, Serialize)
}
