// The scripts' transport API over the real transport on 127.0.0.1: two hosts opened from managed
// configurations exchange reliable messages through the seeded lossy proxy, and misuse raises its
// managed error before anything reaches the native side.
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "Managed/LudexEngine.Networking/Matchmaking.h"
#include "Managed/LudexEngine.Networking/NetworkTransport.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkTestSupport.h"
#include "Managed/LudexEngine.Networking/TransportLayer.h"
#include "Managed/LudexEngine.Networking/TunnelEndPoints.h"
#include "Modules/Oknet/OknetConfiguration.h"
#include "Modules/Oknet/OknetManager.h"
#include "Testing/LossyUdpProxy.h"

using namespace LudexEngine::Networking;

namespace NetworkTests
{
    // Counts the transport's event notices (on the thread that queued the event).
    struct TransportNotices
    {
        // Atomic because the notice comes on the thread that queued the event while the test reads
        // the count on its own. No test resets it, so it can be checked for growth but not for an
        // exact number.
        static inline std::atomic<int32_t> s_Events{0};
        static void OnEvent(int32_t) { s_Events.fetch_add(1); }
        static NetworkEventAvailableCallback* Callback()
        {
            return ostrel::NewDelegate<NetworkEventAvailableCallback, &OnEvent>();
        }
    };

    // Runs the managed API against real sockets on the loopback address. The helpers open two
    // hosts, place the proxy between them and pump messages on the test's own thread; each test
    // starts the transport itself if it needs it.
    class NetworkTransportApiConcurrent : public NetworkTest
    {
    protected:
        void TearDown() override
        {
            // The transport is stopped first and the callback removed after. The callback is
            // registered apart from a successful start, as the first test shows, so it would
            // otherwise stay in place for the next test.
            NetworkTransport::Shutdown();
            OknetManager::SetNetworkEventAvailableCallback(nullptr);
            NetworkTest::TearDown();
        }

        // One channel, number 0 with qos 5, and short timeouts, so that lost packets are sent
        // again many times within the deadlines of the tests. Tests that need more channels add
        // them after this one, counting from 1.
        static ConnectionConfig* FastConfig()
        {
            ConnectionConfig* config = ostrel::New<ConnectionConfig>();
            config->AddChannel(5);
            config->set_AcksType(2);
            config->set_PingTimeout(40);
            config->set_ReducedPingTimeout(20);
            config->set_ConnectTimeout(50);
            config->set_ResendTimeout(60);
            config->set_AckDelay(4);
            config->set_SendDelay(1);
            return config;
        }

        // An internal call reached by its name, as compiled scripts reach it.
        template<typename Sig>
        static Sig* Call(const char* name)
        {
            // The cast trusts the caller: Sig must match the native function, with the object as
            // the first parameter for instance methods. Names are looked up with or without their
            // parameter list; both forms are used below.
            return reinterpret_cast<Sig*>(const_cast<void*>(ostrel_aot_resolve_icall(name)));
        }

        // The hosts are opened on port 0, which lets the system choose a free port. The number has
        // to be read back from the native host, so the host must be open when this is called.
        static uint16_t PortOf(int32_t host)
        {
            return OknetManager::Get().GetHostTable().slots[host].host->GetHost().GetLocalPort();
        }

        struct ProxiedHosts
        {
            // These starting values mean "not opened" and "not connected". Callers check that the
            // proxy exists and that the connection is not 0 before they use the rest.
            int32_t server = -1, client = -1, connection = 0;
            std::unique_ptr<LossyUdpProxy> proxy;
        };
        // Two hosts of the topology on 127.0.0.1, the client connecting to the server through a proxy
        // with the settings; no proxy when a host could not be opened.
        static ProxiedHosts ConnectThroughProxy(HostTopology* topology, const LossyUdpProxySettings& settings)
        {
            ProxiedHosts hosts;
            hosts.server = NetworkTransport::AddHost(topology, 0, Str("127.0.0.1"));
            hosts.client = NetworkTransport::AddHost(topology, 0, Str("127.0.0.1"));
            if (hosts.server < 0 || hosts.client < 0)
                return hosts;
            // The proxy forwards to the server's port and the client is given the proxy's port, so
            // the packets of both directions pass through it. It is started before the connect,
            // since the handshake has to go through it too.
            hosts.proxy = std::make_unique<LossyUdpProxy>(PortOf(hosts.server), settings);
            hosts.proxy->Start();
            uint8_t error = 0;
            hosts.connection = NetworkTransport::Connect(hosts.client, Str("127.0.0.1"), hosts.proxy->GetPort(), 0,
                error);
            return hosts;
        }

        // Once the client's connect event came, sends count messages of three bytes (the number in two
        // bytes, then its channel) on channelOf(number) as fast as the transport takes them, and hands
        // each 3-byte message the server receives to onData (number, channel) until done() or 10 s.
        static void Exchange(int32_t server, int32_t client, int32_t connection, int32_t count,
            const std::function<int32_t(int32_t)>& channelOf, const std::function<void(int32_t, int32_t)>& onData,
            const std::function<bool()>& done)
        {
            // A managed array, because Receive fills the scripts' own buffer. 64 bytes are ample
            // for messages of three.
            ByteArray* buffer = ostrel::Array<uint8_t>::New(64);
            bool up = false;
            int32_t sent = 0;
            uint8_t error = 0;
            // The steady clock keeps the deadline right if the system time is changed during the
            // test. Reaching it ends the loop without a failure here, so the callers check what
            // arrived.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!done() && std::chrono::steady_clock::now() < deadline)
            {
                int32_t host = 0, id = 0, channel = 0, size = 0;
                error = 0;
                // Receive takes the next event of either host and names the host in its out
                // parameter. Both ends get a connect event, which is why the host is compared
                // before sending is allowed.
                const int32_t type = NetworkTransport::Receive(host, id, channel, buffer, 64, size, error);
                if (type == NetworkEventType::ConnectEvent && host == client)
                    up = true;
                if (type == NetworkEventType::DataEvent && host == server && size == 3)
                {
                    // The third byte says which channel the message was sent on, so this catches
                    // one delivered under a different channel number.
                    EXPECT_EQ(int32_t((*buffer)[2]), channel);
                    // The high byte comes first: message 299 is sent as 1 and 43, and 1 * 256 + 43
                    // is 299 again.
                    onData(int32_t((*buffer)[0]) << 8 | (*buffer)[1], channel);
                }
                // One message at most goes out in each round, so receiving and sending take turns
                // and the event queue is drained while the sender is busy.
                if (up && sent < count)
                {
                    ByteArray* message = ostrel::Array<uint8_t>::New(3);
                    (*message)[0] = uint8_t(sent >> 8);
                    (*message)[1] = uint8_t(sent);
                    (*message)[2] = uint8_t(channelOf(sent));
                    // The number advances once the transport has taken the message. A refused send
                    // is tried again with the same number in the next round, so the sequence has
                    // no gaps of the sender's making.
                    if (NetworkTransport::Send(client, connection, channelOf(sent), message, 3, error))
                        ++sent;
                }
                // Sleeps when there was nothing to receive; while events are waiting the loop runs
                // on without a pause.
                if (type == NetworkEventType::Nothing)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    };

    TEST_F(NetworkTransportApiConcurrent, ManagedHostsExchangeReliableMessagesThroughTheProxy)
    {
        // Callbacks are handed over before the configuration's own check.
        GlobalConfig* global = ostrel::New<GlobalConfig>();
        global->set_NetworkEventAvailable(TransportNotices::Callback());
        // Written to the field, which takes the zero without a check, so that the refusal comes
        // from Init.
        global->m_ThreadPoolSize = 0;
        // 27 is the length of "ArgumentOutOfRangeException"; the text after the type is not
        // compared.
        EXPECT_EQ("ArgumentOutOfRangeException", Raised([&] { NetworkTransport::Init(global); }).substr(0, 27));
        EXPECT_FALSE(NetworkTransport::IsStarted());
        // The second configuration has no callback of its own, so notices counted later can come
        // only through the one from the refused start.
        global = ostrel::New<GlobalConfig>();
        global->set_ThreadAwakeTimeout(2);
        NetworkTransport::Init(global);
        ASSERT_TRUE(NetworkTransport::IsStarted());
        HostTopology* topology = ostrel::New<HostTopology>(FastConfig(), 4);
        LossyUdpProxySettings settings;
        // The seed fixes the proxy's sequence of random choices. Thread timing still varies, so
        // the checks ask whether packets were dropped and not how many.
        settings.seed = 9;
        settings.dropRate = 0.1;
        settings.duplicateRate = 0.05;
        settings.reorderRate = 0.05;
        settings.maxDelayMs = 3;
        ProxiedHosts hosts = ConnectThroughProxy(topology, settings);
        ASSERT_TRUE(hosts.proxy && hosts.connection != 0);
        const int32_t client = hosts.client, connection = hosts.connection;

        // More than 256 messages, so the number needs both of its bytes.
        const int32_t kCount = 300;
        std::vector<int32_t> got;
        Exchange(
            hosts.server, client, connection, kCount, [](int32_t) { return 0; },
            [&](int32_t number, int32_t) { got.push_back(number); }, [&] { return int32_t(got.size()) >= kCount; });
        // Stopped before its counters are read, so they no longer change.
        hosts.proxy->Stop();
        ASSERT_EQ(size_t(kCount), got.size());
        // Comparing each place with its own number rules out losses, duplicates and swaps
        // together. A duplicate would have filled the list early, but then some later number would
        // be missing from its place.
        for (int32_t i = 0; i < kCount; ++i)
            ASSERT_EQ(i, got[size_t(i)]);
        // Shows that packets really were lost on the way, so the complete sequence above depended
        // on sending them again.
        EXPECT_GT(hosts.proxy->GetCounters().dropped, 0u);
        // The callback registered by the refused start was kept and hears of the events.
        EXPECT_GT(TransportNotices::s_Events.load(), 0);
        uint8_t error = 0;
        EXPECT_TRUE(NetworkTransport::Disconnect(client, connection, error));
    }

    TEST_F(NetworkTransportApiConcurrent, ChannelsSharingOrderDeliverInSendOrderThroughAReorderingProxy)
    {
        NetworkTransport::Init(ostrel::New<GlobalConfig>());
        ASSERT_TRUE(NetworkTransport::IsStarted());
        ConnectionConfig* config = FastConfig();
        config->AddChannel(3);  // 1: reliable
        config->AddChannel(0);  // 2: unreliable
        SharedOrderGroup* group = ostrel::New<SharedOrderGroup>();
        // The group takes channel numbers and not qos values: 1 and 2 are the two channels just
        // added. Channel 0 from FastConfig stays outside it.
        group->Add(1);
        group->Add(2);
        config->MakeChannelsSharedOrder(group);
        HostTopology* topology = ostrel::New<HostTopology>(config, 4);
        LossyUdpProxySettings settings;
        settings.seed = 5;
        // Nearly a third of the packets are held back and no drop rate is set, so the disorder
        // comes from overtaking.
        settings.reorderRate = 0.3;
        settings.maxDelayMs = 4;
        ProxiedHosts hosts = ConnectThroughProxy(topology, settings);
        ASSERT_TRUE(hosts.proxy && hosts.connection != 0);

        // Every message says its number and its channel; the two channels take turns, the reliable
        // one with the even numbers. An unreliable message overtaken by a later one may be dropped.
        const int32_t kCount = 200;
        std::vector<int32_t> got;
        int32_t reliable = 0;
        Exchange(
            hosts.server, hosts.client, hosts.connection, kCount, [](int32_t number) { return 1 + number % 2; },
            [&](int32_t number, int32_t channel) {
                got.push_back(number);
                // The reliable messages are what the test can wait for: all 100 must arrive, while
                // an unreliable one may be missing. Unreliable messages are still recorded for the
                // order check.
                reliable += channel == 1 ? 1 : 0;
            },
            [&] { return reliable >= kCount / 2; });
        hosts.proxy->Stop();
        // Without a packet out of order on the wire, the order of the result would prove nothing.
        EXPECT_GT(hosts.proxy->GetCounters().reordered, 0u);
        ASSERT_EQ(kCount / 2, reliable);
        // A strict comparison also refuses duplicates. Gaps are allowed, since they are where an
        // unreliable message was dropped.
        for (size_t i = 1; i < got.size(); ++i)
            ASSERT_LT(got[i - 1], got[i]) << "one order across both channels";
    }

    // Buffer sizes raise nothing: a send keeps the transport's own errors and is refused past the array; a
    // receive without a buffer still takes events that carry no data, and one whose size is past the array
    // is held to the array, so a message longer than it stays for a larger one. The information calls have
    // their out-address forms.
    TEST_F(NetworkTransportApiConcurrent, BufferSizesAreHeldToTheArrayWithTheTransportsOwnErrors)
    {
        NetworkTransport::Init();
        HostTopology* topology = ostrel::New<HostTopology>(FastConfig(), 2);
        const int32_t server = NetworkTransport::AddHost(topology, 0, Str("127.0.0.1"));
        const int32_t client = NetworkTransport::AddHost(topology, 0, Str("127.0.0.1"));
        ASSERT_GE(server, 0);
        ASSERT_GE(client, 0);
        uint8_t error = 0;
        // Connects directly to the server's port, without a proxy, so the byte counts and errors
        // below don't depend on losses.
        const int32_t connection = NetworkTransport::Connect(client, Str("127.0.0.1"), PortOf(server), 0, error);
        ASSERT_NE(0, connection);
        int32_t host = 0, id = 0, channel = 0, size = 0;
        bool up = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!up && std::chrono::steady_clock::now() < deadline)
        {
            error = 0;
            // The buffer is null although the size says 64. A connect event has no data to copy,
            // so it is still delivered.
            up = NetworkTransport::ReceiveFromHost(client, id, channel, nullptr, 64, size, error) ==
                NetworkEventType::ConnectEvent;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(up);
        ByteArray* message = ostrel::Array<uint8_t>::New(5);
        // The bytes are 1 to 5, so the last one, checked after the second receive, shows that the
        // whole message came through.
        for (int32_t i = 0; i < 5; ++i)
            (*message)[i] = uint8_t(i + 1);
        // Sizes the transport refuses keep its errors; one past the array that it would take is refused.
        const struct
        {
            // The array has 5 bytes. Sizes -1, 65528 and 0 fail by the transport's own limits and
            // keep their errors. 6 would suit the transport but is past the array, which gives
            // WrongOperation.
            int32_t size;
            TransportError error;
        } refused[] = {{-1, TransportError::MessageTooLong}, {65528, TransportError::MessageTooLong},
            {0, TransportError::BadMessage}, {6, TransportError::WrongOperation}};
        for (const auto& r : refused)
        {
            error = 0;
            EXPECT_FALSE(NetworkTransport::Send(client, connection, 0, message, r.size, error)) << r.size;
            EXPECT_EQ(uint8_t(r.error), error) << r.size;
        }
        ASSERT_TRUE(NetworkTransport::Send(client, connection, 0, message, 5, error));
        ByteArray* small = ostrel::Array<uint8_t>::New(4);
        int32_t type = NetworkEventType::Nothing;
        // The server's own connect event comes out of the same queue, so the loop passes over
        // other events until the data arrives. It shares the deadline set before connecting.
        while (type != NetworkEventType::DataEvent && std::chrono::steady_clock::now() < deadline)
        {
            error = 0;
            // The array holds 4 bytes while the call claims 20. The size is held to 4, which is
            // too little for 5.
            type = NetworkTransport::ReceiveFromHost(server, id, channel, small, 20, size, error);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(NetworkEventType::DataEvent, type);
        // The event is reported together with the error, and size gives the length needed. A
        // caller can use it to make a larger buffer and ask again.
        EXPECT_EQ(uint8_t(TransportError::MessageTooLong), error);
        EXPECT_EQ(5, size);
        ByteArray* large = ostrel::Array<uint8_t>::New(8);
        error = 0;
        // The same message is delivered again, this time whole, because the failed receive left it
        // in the queue.
        EXPECT_EQ(NetworkEventType::DataEvent, NetworkTransport::Receive(host, id, channel, large, 8, size, error));
        EXPECT_EQ(server, host);
        ASSERT_EQ(5, size);
        EXPECT_EQ(5, (*large)[4]);
        // No discovery message: the error byte says so.
        NetworkTransport::GetBroadcastConnectionMessage(server, nullptr, 8, size, error);
        EXPECT_EQ(uint8_t(TransportError::WrongOperation), error);

        // The information calls also give the address as an out parameter.
        ostrel::Ref<System::String> address;
        int32_t port = 0;
        uint64_t network = 0;
        uint16_t node = 0;
        NetworkTransport::GetConnectionInfo(client, connection, address, port, network, node, error);
        EXPECT_EQ(uint8_t(TransportError::Ok), error);
        EXPECT_EQ("127.0.0.1", NetTextOf(address));
        // The information describes the peer, so the client's connection gives the server's port.
        EXPECT_EQ(PortOf(server), port);
        NetworkTransport::GetBroadcastConnectionInfo(server, address, port, error);
        EXPECT_EQ(uint8_t(TransportError::WrongOperation), error);
    }

    TEST_F(NetworkTransportApiConcurrent, ASimulatorHostBindsTheAddressItIsGiven)
    {
        NetworkTransport::Init();
        HostTopology* topology = ostrel::New<HostTopology>(FastConfig(), 2);
        // The two numbers after the topology are the simulator's shortest and longest delay, and
        // the 0 asks the system for a free port.
        const int32_t host = NetworkTransport::AddHostWithSimulator(topology, 1, 5, 0, Str("127.0.0.1"));
        ASSERT_GE(host, 0);
        // Large enough for an address of either family, since the socket may be IPv4 or IPv6.
        sockaddr_storage bound = {};
        socklen_t length = sizeof(bound);
        // Asks the operating system for the bound address through the socket's descriptor, so the
        // check doesn't depend on what the transport reports about itself.
        ASSERT_EQ(0,
            getsockname(OknetManager::Get().GetHostTable().slots[host].host->GetHost().GetDescriptor(),
                reinterpret_cast<sockaddr*>(&bound), &length));
        // IPv4, or IPv4 mapped into a dual-mode IPv6 socket.
        const uint8_t* address = bound.ss_family == AF_INET
            ? reinterpret_cast<const uint8_t*>(&reinterpret_cast<sockaddr_in*>(&bound)->sin_addr)
            : reinterpret_cast<sockaddr_in6*>(&bound)->sin6_addr.s6_addr + 12;
        // A mapped address ends with the four IPv4 bytes, at offset 12 of 16, so both families
        // give four bytes to compare.
        EXPECT_EQ((std::vector<uint8_t>{127, 0, 0, 1}), std::vector<uint8_t>(address, address + 4));
        EXPECT_NE(0, PortOf(host));
    }

    TEST_F(NetworkTransportApiConcurrent, MisuseRaisesBeforeTheNativeSide)
    {
        // Before Init there is no global configuration to read the limit from. 22 is the length of
        // "NullReferenceException".
        EXPECT_EQ("NullReferenceException", Raised([] { NetworkTransport::GetMaxPacketSize(); }).substr(0, 22));
        NetworkTransport::Init();
        EXPECT_EQ(2000, NetworkTransport::GetMaxPacketSize());

        ConnectionConfig* config = ostrel::New<ConnectionConfig>();
        // Exactly the global limit of 2000. The topology check accepts it, and 2001 below is the
        // first size it refuses.
        config->set_PacketSize(2000);
        config->set_FragmentSize(100);
        HostTopology* fits = ostrel::New<HostTopology>(config, 2);
        NetworkTransport::CheckTopology(fits);
        // The topology made above holds its own copy, so this change doesn't reach it and it
        // remains valid for the web socket cases.
        config->set_PacketSize(2001);
        HostTopology* tooLarge = ostrel::New<HostTopology>(config, 2);
        HostTopology* special = ostrel::New<HostTopology>(ostrel::New<ConnectionConfig>(), 2);
        // The default configuration here is valid and the special one has a packet size of 2001,
        // so the error must name the special one. The special one is copied when added, after the
        // change to 2001.
        special->AddSpecialConnectionConfig(config);

        // A TCP listener on a port makes it taken for a web socket host.
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is left at zero, so the system picks a free one and getsockname reads it back
        // further down. The listener stays open until all refusals have run.
        ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
        ASSERT_EQ(0, listen(listener, 1));
        socklen_t length = sizeof(address);
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        const int32_t taken = ntohs(address.sin_port);

        // Starts at a value no check below expects. The test ends by comparing it with 0, which
        // shows that it was written on the way and that no transport error was left in it.
        uint8_t error = 9;
        ByteArray* ten = ostrel::Array<uint8_t>::New(10);
        // Tunnel end points whose socket address was spoiled after they were made.
        auto* shortTunnel = ostrel::New<SocketTunnelEndPoint>(Str("127.0.0.1"), 1, 0);
        // The first byte of the stored address is its size value; 8 doesn't fit the address, which
        // is what the expected message complains about.
        shortTunnel->m_SocketAddress->Data()[0] = 8;
        auto* unknownStorage = ostrel::New<StorageTunnelEndPoint>(Str("::1"), 1);
        // A reference with all bits set, in place of the one the constructor stored, so the
        // look-up finds no storage.
        unknownStorage->m_Reference = ~uint64_t(0);
        // Each entry pairs the start of the expected text with the misuse that raises it. The
        // comparison is cut to the length of the expected text, so an entry can name just the type
        // or go down to the values.
        const std::pair<std::string, std::function<void()>> refused[] = {
            {"ArgumentOutOfRangeException: Default config: packet size should be less than packet size in global "
             "config: 2000",
                [&] { NetworkTransport::AddHost(tooLarge, 0, Str("127.0.0.1")); }},
            {"ArgumentOutOfRangeException: Special config 0: packet size",
                [&] { NetworkTransport::AddHost(special, 0, nullptr); }},
            {"NullReferenceException", [&] { NetworkTransport::AddHost(nullptr, 0, nullptr); }},
            {"InvalidOperationException: Cannot open web socket on port " + std::to_string(taken),
                [&] { NetworkTransport::AddWebsocketHost(fits, taken, Str("127.0.0.1")); }},
            {"InvalidOperationException: Cannot open web socket on port " + std::to_string(taken),
                [&] { NetworkTransport::AddWebsocketHost(fits, taken, Str("localhost")); }},
            {"NullReferenceException", [&] { NetworkTransport::Send(0, 1, 0, nullptr, 4, error); }},
            {"ArgumentOutOfRangeException: Size: 11 is greater than buffer length: 10",
                [&] { NetworkTransport::StartBroadcastDiscovery(0, 47777, 1, 1, 1, ten, 11, 100, error); }},
            {"ArgumentOutOfRangeException: Cannot broadcast an empty payload",
                [&] { NetworkTransport::StartBroadcastDiscovery(0, 47777, 1, 1, 1, ten, 0, 100, error); }},
            {"NullReferenceException", [&] { NetworkTransport::ConnectEndPoint(0, nullptr, 0, error); }},
            {"ArgumentException: Endpoint of this type is not supported",
                [&] {
                    // An ordinary IP end point is a valid object but not one of the tunnel kinds,
                    // so it fails by its type and not as null.
                    NetworkTransport::ConnectEndPoint(0, ostrel::New<System::Net::IPEndPoint>(Str("127.0.0.1"), 1), 0,
                        error);
                }},
            {"ArgumentException: Wrong size value in the socket tunnel socket address",
                [&] { NetworkTransport::ConnectEndPoint(0, shortTunnel, 0, error); }},
            {"ArgumentException: The storage tunnel end point names no socket storage",
                [&] { NetworkTransport::ConnectEndPoint(0, unknownStorage, 0, error); }},
            {"NullReferenceException", [&] { NetworkTransport::UsesPlatformProtocols(nullptr); }},
            {"ArgumentOutOfRangeException: FragmentSize",
                [] {
                    // A packet size of 128 while the fragment size keeps its default: the two no
                    // longer fit together, and making the topology is what checks them.
                    ConnectionConfig* bad = ostrel::New<ConnectionConfig>();
                    bad->set_PacketSize(128);
                    ostrel::New<HostTopology>(bad, 1);
                }},
            {"ArgumentOutOfRangeException: requested qos type doesn't exist: 11",
                [] { ostrel::New<ConnectionConfig>()->AddChannel(11); }},
            {"ArgumentException", [&] { special->GetSpecialConnectionConfig(0); }},
            // A stored configuration with a zero update timeout cannot derive its bandwidth.
            {"DivideByZeroException",
                [] {
                    // Assigned to the field directly, as a value loaded from storage would be. The
                    // division happens when the topology makes its copy.
                    ConnectionConfig* stored = ostrel::New<ConnectionConfig>();
                    stored->m_MinUpdateTimeout = 0;
                    ostrel::New<HostTopology>(stored, 1);
                }},
        };
        for (const auto& [expected, action] : refused)
            EXPECT_EQ(expected, Raised(action).substr(0, expected.size()));
        // Closed after the loop, because both web socket entries need the port to be in use.
        close(listener);
        EXPECT_EQ(0, error);
        // None of the refused calls opened a host before it raised.
        EXPECT_EQ(0, OknetManager::Get().GetHostTable().activeCount.load());
        // Only a socket tunnel end point with a virtual port asks for the platform's protocols.
        EXPECT_FALSE(NetworkTransport::UsesPlatformProtocols(ostrel::New<System::Net::IPEndPoint>(Str("::1"), 1)));
        // This end point was made with virtual port 0. The spoiled address bytes play no part in
        // the answer.
        EXPECT_FALSE(NetworkTransport::UsesPlatformProtocols(shortTunnel));
        EXPECT_TRUE(NetworkTransport::UsesPlatformProtocols(ostrel::New<SocketTunnelEndPoint>(Str("127.0.0.1"), 1, 3)));

        // The private copy takes the derived bandwidth; special configurations are counted from 1.
        EXPECT_EQ(200000u, fits->get_DefaultConfig()->get_InitialBandwidth());
        // Copying a configuration derives the bandwidth as well, without a topology around it.
        // Above, 200000 is 100 times the packet size of 2000.
        EXPECT_EQ(144000u, ostrel::New<ConnectionConfig>(ostrel::New<ConnectionConfig>())->get_InitialBandwidth());
        EXPECT_EQ(2001, special->GetSpecialConnectionConfig(1)->get_PacketSize());
        ASSERT_EQ(1, special->get_SpecialConnectionConfigs()->get_Count());
        // The list itself counts from 0, so special configuration 1 is its item 0. Number 0 stands
        // for the default one and is refused in the table above.
        EXPECT_EQ(special->GetSpecialConnectionConfig(1), special->get_SpecialConnectionConfigs()->get_Item(0));
        // 255 channels pass the check; the native side keeps 254 of them.
        ConnectionConfig* many = ostrel::New<ConnectionConfig>();
        for (int32_t i = 0; i < 255; ++i)
            many->AddChannel(0);
        ConnectionConfig::Validate(many);
        // The 256th channel is the first one that Validate refuses.
        many->AddChannel(0);
        EXPECT_EQ("ArgumentOutOfRangeException", Raised([&] { ConnectionConfig::Validate(many); }).substr(0, 27));
    }

    // The default layer goes to the natives past the static API's argument checks: what the public
    // calls refuse with an exception comes back from the layer as the transport's own answer.
    TEST_F(NetworkTransportApiConcurrent, TheDefaultLayerSkipsTheStaticApisArgumentChecks)
    {
        NetworkTransport::Init();
        DefaultTransportLayer* layer = ostrel::New<DefaultTransportLayer>();
        ByteArray* ten = ostrel::Array<uint8_t>::New(10);
        uint8_t error = 0;
        // Starts as true, so the false expected below must come from the call.
        bool sent = true;
        // "(none)" is what Raised gives when the action ends without an exception.
        EXPECT_EQ("(none)", Raised([&] { sent = layer->Send(0, 1, 0, nullptr, 4, error); }));
        EXPECT_FALSE(sent);
        EXPECT_NE(0, error);
        // The two sizes the static API refuses for this array: an empty payload and one byte past
        // its end.
        for (int32_t size : {0, 11})
        {
            error = 0;
            bool started = true;
            EXPECT_EQ("(none)", Raised([&] {
                // Host 99 doesn't exist, so the call fails inside the transport and no broadcast
                // goes out.
                started = layer->StartBroadcastDiscovery(99, 47777, 1, 1, 1, ten, size, 100, error);
            })) << size;
            EXPECT_FALSE(started) << size;  // no host 99
            EXPECT_NE(0, error) << size;
        }
    }

    TEST_F(NetworkTransportApiConcurrent, TheWrappersCopyEveryManagedSettingIntoTheirRecords)
    {
        ConnectionConfig* config = ostrel::New<ConnectionConfig>();
        // The numeric settings are all given different values, so a value copied into the wrong
        // field shows up as well as one not copied at all.
        config->set_PacketSize(1400);
        config->set_FragmentSize(600);
        config->set_ResendTimeout(1201);
        config->set_DisconnectTimeout(2001);
        config->set_ConnectTimeout(2002);
        config->set_MinUpdateTimeout(11);
        config->set_PingTimeout(501);
        config->set_ReducedPingTimeout(101);
        config->set_AllCostTimeout(21);
        config->set_NetworkDropThreshold(6);
        config->set_OverflowDropThreshold(7);
        config->set_MaxConnectionAttempt(8);
        config->set_AckDelay(34);
        config->set_SendDelay(12);
        config->set_MaxCombinedReliableMessageSize(99);
        config->set_MaxCombinedReliableMessageCount(9);
        config->set_MaxSentMessageQueueSize(300);
        config->set_AcksType(3);
        config->set_InitialBandwidth(77777);
        config->set_BandwidthPeakFactor(1.5f);
        config->set_WebSocketReceiveBufferMaxSize(1000);
        config->set_UdpSocketReceiveBufferMaxSize(65536);
        config->set_SSLCAFilePath(Str("ca.pem"));
        config->AddChannel(5);
        config->AddChannel(2);
        ConnectionConfigInternal* wrapper = ostrel::New<ConnectionConfigInternal>(config);
        // The reference looks into the native record that the wrapper owns, so it may be used only
        // until Dispose.
        const auto& record = *static_cast<OknetConnectionConfig*>(wrapper->m_Ptr.value);
        const OknetProtocolRequired& required = record.m_ProtocolRequired;
        const OknetProtocolOptional& optional = record.m_ProtocolOptional;
        // Doubles hold each of these integers and the 1.5 exactly, so one table can compare fields
        // of different types with plain equality.
        const std::pair<const char*, std::pair<double, double>> fields[] = {
            {"PacketSize", {required.m_PacketSize, 1400}},
            {"FragmentSize", {required.m_FragmentSize, 600}},
            {"ResendTimeout", {required.m_ResendTimeout, 1201}},
            {"DisconnectTimeout", {required.m_DisconnectTimeout, 2001}},
            {"ConnectTimeout", {required.m_ConnectTimeout, 2002}},
            {"MinUpdateTimeout", {optional.m_MinUpdateTimeout, 11}},
            {"PingTimeout", {required.m_PingTimeout, 501}},
            {"ReducedPingTimeout", {required.m_ReducedPingTimeout, 101}},
            {"AllCostTimeout", {required.m_AllCostTimeout, 21}},
            {"NetworkDropThreshold", {optional.m_NetworkDropThreshold, 6}},
            {"OverflowDropThreshold", {optional.m_OverflowDropThreshold, 7}},
            {"MaxConnectionAttempt", {optional.m_MaxConnectionAttempt, 8}},
            {"AckDelay", {optional.m_AckDelay, 34}},
            {"SendDelay", {optional.m_SendDelay, 12}},
            {"MaxCombinedReliableMessageSize", {optional.m_MaxCombinedReliableMessageSize, 99}},
            {"MaxCombinedReliableMessageCount", {optional.m_MaxCombinedReliableMessageAmount, 9}},
            {"MaxSentMessageQueueSize", {optional.m_MaxSentMessageQueueSize, 300}},
            {"AcksType", {required.m_AcksType, 3}},
            {"UsePlatformSpecificProtocols", {required.m_UsePlatformSpecificProtocols, 0}},
            {"InitialBandwidth", {optional.m_InitialBandwidth, 77777}},
            {"BandwidthPeakFactor", {optional.m_BandwidthPeakFactor, 1.5}},
            {"WebSocketReceiveBufferMaxSize", {optional.m_WebSocketReceiveBufferMaxSize, 1000}},
            {"UdpSocketReceiveBufferMaxSize", {optional.m_UdpSocketReceiveBufferMaxSize, 65536}},
            {"channels", {double(record.m_Channels.size()), 2}},
            {"second channel", {record.m_Channels[1].qos, 2}},
        };
        // The name is printed on failure, since the loop would otherwise not tell which field
        // differs.
        for (const auto& [name, values] : fields)
            EXPECT_EQ(values.second, values.first) << name;
        EXPECT_STREQ("ca.pem", record.m_SSLCAFilePath);
        EXPECT_STREQ("", record.m_SSLCertFilePath);
        wrapper->Dispose();
        // Dispose clears the pointer, so calling it a second time finds nothing to release and
        // raises nothing.
        EXPECT_EQ(nullptr, wrapper->m_Ptr.value);
        wrapper->Dispose();

        // A path the record cannot hold stops the copy.
        config->set_SSLCertFilePath(Str(std::string(kOknetPathCapacity, 'p').c_str()));
        // The path is exactly as long as the record's capacity of 1024, which leaves no room for
        // the terminating zero. The message gives that length.
        EXPECT_EQ("ArgumentOutOfRangeException: The SSL certificate file path was refused: 1024", Raised([&] {
            ostrel::New<ConnectionConfigInternal>(config);
        }));
        // Taken out again, because the same configuration is copied several more times below.
        config->set_SSLCertFilePath(nullptr);

        // An acknowledgement type without a window is refused by the native record, which keeps its own.
        {
            // The managed setter accepts 5; the refusal happens in the native record during the
            // copy and raises nothing. The record keeps the 1 it got with the reliable channel.
            config->set_AcksType(5);
            ConnectionConfigInternal* refused = ostrel::New<ConnectionConfigInternal>(config);
            EXPECT_EQ(1, static_cast<OknetConnectionConfig*>(refused->m_Ptr.value)->m_ProtocolRequired.m_AcksType)
                << "the reliable channel's default";
            refused->Dispose();
            // Put back to a value the record accepts before the topology copies this
            // configuration.
            config->set_AcksType(3);
        }

        // The topology copies its default and special configurations; the pool settings follow.
        HostTopology* topology = ostrel::New<HostTopology>(config, 3);
        topology->AddSpecialConnectionConfig(ostrel::New<ConnectionConfig>());
        topology->set_SentMessagePoolSize(77);
        topology->set_MessagePoolSizeGrowthFactor(0.5f);
        HostTopologyInternal* host = ostrel::New<HostTopologyInternal>(topology);
        const auto& hostRecord = *static_cast<OknetHostTopology*>(host->m_Ptr.value);
        EXPECT_EQ(3, hostRecord.m_MaxDefaultConnections);
        // The 34 set at the top of the test shows that the topology's record got this
        // configuration and not a default one.
        EXPECT_EQ(34u, hostRecord.m_DefaultConfig.m_ProtocolOptional.m_AckDelay);
        EXPECT_EQ(1u, hostRecord.m_SpecialConnections.size());
        // The received pool was left alone and keeps its default of 1024, while the sent pool
        // beside it has the 77. The two sizes are copied separately.
        EXPECT_EQ(1024, hostRecord.m_ReceivedMessagePoolSize);
        EXPECT_EQ(77, hostRecord.m_SentMessagePoolSize);
        EXPECT_EQ(0.5f, hostRecord.m_MessagePoolSizeGrowthFactor);
        host->Dispose();

        ConnectionSimulatorConfigInternal* simulator = ostrel::New<ConnectionSimulatorConfigInternal>(
            ostrel::New<ConnectionSimulatorConfig>(1, 2, 3, 4, 5.5f));
        const auto& delays = *static_cast<OknetSimulatorConfig*>(simulator->m_Ptr.value);
        // Outgoing delays come before incoming ones, and the shortest before the average: 1 is the
        // first argument, 4 the fourth. Different values make a mixed-up order visible.
        EXPECT_EQ(1, delays.m_OutMinDelay);
        EXPECT_EQ(4, delays.m_InAvgDelay);
        EXPECT_EQ(5.5f, delays.m_PacketLossPercentage);
        simulator->Dispose();

        // The global record always gets one worker; more only warn.
        GlobalConfig* global = ostrel::New<GlobalConfig>();
        global->m_ThreadPoolSize = 4;
        global->m_MaxHosts = 5;
        global->m_ReactorModel = 1;
        global->m_MaxNetSimulatorTimeout = 8000;
        GlobalConfigInternal* transport = ostrel::New<GlobalConfigInternal>(global);
        const auto& globalRecord = *static_cast<OknetGlobalConfig*>(transport->m_Ptr.value);
        // The managed setting asked for 4.
        EXPECT_EQ(1, globalRecord.m_ThreadPoolSize);
        EXPECT_EQ(5, globalRecord.m_MaxHosts);
        EXPECT_EQ(1, globalRecord.m_ReactorModel);
        EXPECT_EQ(8000u, globalRecord.m_MaxNetSimulatorTimeout);
        EXPECT_EQ(1u, globalRecord.m_ThreadAwakeTimeout);
        transport->Dispose();
        // The warning about the pool is the last line logged, as nothing after that copy writes to
        // the log.
        ASSERT_FALSE(Lines().empty());
        EXPECT_NE(std::string::npos, Lines().back().find("Worker thread pool size can be > 1"));
    }

    TEST_F(NetworkTransportApiConcurrent, SharedOrderGroupsKeepValidChannelsAndReachTheRecord)
    {
        ConnectionConfig* config = ostrel::New<ConnectionConfig>();
        // Gives channel 0 qos 3, channel 1 qos 0, channel 2 qos 5 and channel 3 qos 3. By qos, 0,
        // 1 and 3 may share an order and 2 may not.
        for (int32_t qos : {3, 0, 5, 3})
            config->AddChannel(qos);
        // Makes a managed group from channel numbers and keeps the order they are given in.
        auto group = [](std::initializer_list<uint8_t> ids) {
            SharedOrderGroup* list = ostrel::New<SharedOrderGroup>();
            for (uint8_t id : ids)
                list->Add(id);
            return list;
        };
        // Given in descending order on purpose: the view and later the native record must show 1
        // before 0, so the group is not sorted.
        config->MakeChannelsSharedOrder(group({1, 0}));
        ASSERT_EQ(1, config->get_SharedOrderChannelCount());
        SharedOrderGroupView* view = config->GetSharedOrderChannels(0);
        ASSERT_EQ(2, view->get_Count());
        EXPECT_EQ(1, view->get_Item(0));
        EXPECT_EQ(0, view->get_Item(1));

        // A refused group adds nothing, not even its valid channels.
        const std::pair<std::initializer_list<uint8_t>, const char*> refused[] = {
            {{}, "ArgumentOutOfRangeException: no channels given to share order"},
            {{3, 4}, "ArgumentOutOfRangeException: channel 4 is not a channel of this configuration"},
            {{3, 2},
                "ArgumentOutOfRangeException: only unreliable and reliable channels share order; channel 2 has "
                "qos 5"},
            {{3, 3}, "ArgumentOutOfRangeException: channel 3 is named twice"},
            {{3, 0}, "ArgumentOutOfRangeException: channel 0 already shares order in a group"},
        };
        // Channel 3 appears in each refused group that isn't empty. Had one of those groups kept
        // it, the following entry would fail with "already shares order" and not with its own
        // message.
        for (const auto& entry : refused)
            EXPECT_EQ(entry.second, Raised([&] { config->MakeChannelsSharedOrder(group(entry.first)); }));
        EXPECT_NE(std::string::npos, Raised([&] {
            config->MakeChannelsSharedOrder(nullptr);
        }).find("ArgumentNullException"));
        // Still just the group {1, 0} after all the refusals.
        EXPECT_EQ(1, config->get_SharedOrderChannelCount());
        EXPECT_NE(std::string::npos, Raised([&] { config->GetSharedOrderChannels(1); }).find("ArgumentOutOfRange"));
        // The view has two items, so 2 is the first index past its end.
        EXPECT_NE(std::string::npos, Raised([&] { view->get_Item(2); }).find("ArgumentOutOfRange"));

        // A copy holds the same groups; the record gets them after the channels.
        ConnectionConfig* copy = ostrel::New<ConnectionConfig>(config);
        ASSERT_EQ(1, copy->get_SharedOrderChannelCount());
        EXPECT_EQ(config->m_SharedOrderChannels->get_Item(0), copy->m_SharedOrderChannels->get_Item(0));
        ConnectionConfigInternal* wrapper = ostrel::New<ConnectionConfigInternal>(copy);
        const auto& record = *static_cast<OknetConnectionConfig*>(wrapper->m_Ptr.value);
        ASSERT_EQ(1u, record.m_SharedOrderChannels.size());
        // Sizes are asserted before the elements are read, so a wrong count stops the test and no
        // index runs past the end.
        ASSERT_EQ(2u, record.m_SharedOrderChannels[0].size());
        EXPECT_EQ(1, record.m_SharedOrderChannels[0][0]);
        EXPECT_EQ(0, record.m_SharedOrderChannels[0][1]);
        // Copying a group also marks its channels. Channel 1 is in the group; channel 3 could have
        // been, but no group took it.
        EXPECT_EQ(1, record.m_Channels[1].inSharedGroup);
        EXPECT_EQ(0, record.m_Channels[3].inSharedGroup);
        wrapper->Dispose();
    }

    TEST_F(NetworkTransportApiConcurrent, TheTransportAndTheMatchmakerCarryTheirDeprecationNotices)
    {
        // Pairs each class with the full text of its notice, which is compared as a whole.
        const std::pair<OstrelClass*, const char*> notices[] = {
            {ostrel::ClassOf<NetworkTransport>(),
                "The Oknet transport will be removed in the future as soon a replacement is ready."},
            {ostrel::ClassOf<Match::MatchmakingClient>(),
                "The matchmaker and relay feature will be removed in the future, minimal support will continue "
                "until this can be safely done."},
        };
        for (const auto& [klass, expected] : notices)
        {
            OstrelCustomAttrInfo* info = ostrel_api_custom_attrs_of_class(klass);
            auto* all = reinterpret_cast<ostrel::Array<ostrel::Ref<System::Object>>*>(
                ostrel_api_custom_attrs_array(info));
            // The attribute info is released once the managed array has been built; the checks
            // below use just the array.
            ostrel_api_custom_attrs_free(info);
            ASSERT_NE(nullptr, all);
            ASSERT_EQ(1, all->Length());
            // The class is checked before the cast, since static_cast would accept any attribute
            // object.
            ASSERT_EQ(ostrel::ClassOf<System::ObsoleteAttribute>(), all->Data()[0]->klass);
            auto* notice = static_cast<System::ObsoleteAttribute*>(all->Data()[0].Get());
            EXPECT_EQ(expected, Utf8(notice->get_Message()));
            // With the error flag off, a script that uses the class still compiles and gets a
            // warning.
            EXPECT_FALSE(notice->get_IsError());
        }
    }

    TEST_F(NetworkTransportApiConcurrent, TheInternalCallsRaiseOnAReleasedRecordOrAStoppedTransport)
    {
        auto* isStarted = Call<bool()>("LudexEngine.Networking.NetworkTransport::IsStartedInternal()");
        auto* maxPacketSize = Call<int32_t()>("LudexEngine.Networking.NetworkTransport::GetMaxPacketSize()");
        auto* multicastLock = Call<void(bool)>("LudexEngine.Networking.NetworkTransport::SetMulticastLock");
        EXPECT_FALSE(isStarted());
        // Allowed before Init: it raises nothing while the transport is stopped.
        multicastLock(true);
        // 71 is the length of the expected text, so anything that follows it is ignored.
        EXPECT_EQ("NullReferenceException: Before using the library you should call Init()", Raised([&] {
            maxPacketSize();
        }).substr(0, 71));

        // The three wrappers build their records without a started transport. Disposing them
        // leaves managed objects whose native pointer is null, which is the state the calls below
        // are tried on.
        ConnectionConfigInternal* config = ostrel::New<ConnectionConfigInternal>(ostrel::New<ConnectionConfig>());
        HostTopologyInternal* topology = ostrel::New<HostTopologyInternal>(
            ostrel::New<HostTopology>(ostrel::New<ConnectionConfig>(), 1));
        GlobalConfigInternal* global = ostrel::New<GlobalConfigInternal>(ostrel::New<GlobalConfig>());
        config->Dispose();
        topology->Dispose();
        global->Dispose();
        auto* setAckDelay = Call<void(ConnectionConfigInternal*, uint32_t)>(
            "LudexEngine.Networking.ConnectionConfigInternal::set_AckDelay");
        auto* addSpecial = Call<uint16_t(HostTopologyInternal*, ConnectionConfigInternal*)>(
            "LudexEngine.Networking.HostTopologyInternal::AddSpecialConnectionConfig");
        auto* setMaxHosts = Call<void(GlobalConfigInternal*, uint16_t)>(
            "LudexEngine.Networking.GlobalConfigInternal::set_MaxHosts");
        auto* addHost = Call<int32_t(HostTopologyInternal*, System::String*, int32_t, int32_t, int32_t)>(
            "LudexEngine.Networking.NetworkTransport::AddHostInternal");
        auto* addWsHost = Call<int32_t(HostTopologyInternal*, System::String*, int32_t)>(
            "LudexEngine.Networking.NetworkTransport::AddWsHostInternal");
        // A released object and a null one raise the same error, naming the object parameter. In
        // the third entry both records are released and the topology, the object of the call, is
        // reported first.
        const std::pair<const char*, std::function<void()>> released[] = {
            {"_ludex_self", [&] { setAckDelay(config, 5); }},
            {"_ludex_self", [&] { setAckDelay(nullptr, 5); }},
            {"_ludex_self", [&] { addSpecial(topology, config); }},
            {"_ludex_self", [&] { setMaxHosts(global, 2); }},
        };
        for (const auto& [parameter, action] : released)
        {
            // Kept as text to be checked twice: the type at the front, 21 characters long, and the
            // parameter's name anywhere after it.
            const std::string raised = Raised(action);
            EXPECT_EQ("ArgumentNullException", raised.substr(0, 21));
            EXPECT_NE(std::string::npos, raised.find(parameter)) << raised;
        }
        // The started check comes first; then the record.
        EXPECT_EQ("NullReferenceException", Raised([&] { addHost(topology, nullptr, 0, 0, 0); }).substr(0, 22));

        NetworkTransport::Init();
        EXPECT_TRUE(isStarted());
        EXPECT_EQ(2000, maxPacketSize());
        multicastLock(false);
        // The same call as before Init. With the transport running it gets past the started check
        // and now complains about the released topology by name.
        const std::string raised = Raised([&] { addHost(topology, nullptr, 0, 0, 0); });
        EXPECT_NE(std::string::npos, raised.find("topology")) << raised;
        // No web-socket host without a topology: the transport's own null-reference error.
        const std::string noTopology = Raised([&] { addWsHost(nullptr, nullptr, 0); });
        EXPECT_EQ(0u, noTopology.rfind("NullReferenceException: topology is not defined", 0)) << noTopology;

        // The native side never reads past the managed array, whatever size it is given.
        auto* send = Call<bool(int32_t, int32_t, int32_t, ByteArray*, int32_t, uint8_t&)>(
            "LudexEngine.Networking.NetworkTransport::SendWrapper");
        uint8_t error = 0;
        // One byte more than the array holds. The call returns false with an error code and raises
        // no exception.
        EXPECT_FALSE(send(0, 1, 0, ostrel::Array<uint8_t>::New(4), 5, error));
        EXPECT_EQ(uint8_t(TransportError::WrongOperation), error);
        // The failed calls on either side of Init left no host open.
        EXPECT_EQ(0, OknetManager::Get().GetHostTable().activeCount.load());
    }
}
