// The scripts' transport API over the real transport on 127.0.0.1: two hosts opened from managed
// configurations exchange reliable messages through the seeded lossy proxy, and misuse raises its
// managed error before anything reaches the native side.
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "Managed/LudexEngine.Networking/NetworkTransport.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkTestSupport.h"
#include "Modules/Oknet/OknetManager.h"
#include "Testing/LossyUdpProxy.h"

using namespace LudexEngine::Networking;

namespace NetworkTests
{
    // Counts the transport's event notices (on its I/O thread).
    struct TransportNotices
    {
        static inline std::atomic<int32_t> s_Events{0};
        static void OnEvent(int32_t) { s_Events.fetch_add(1); }
        static NetworkEventAvailableCallback* Callback()
        {
            return ostrel::NewDelegate<NetworkEventAvailableCallback, &OnEvent>();
        }
    };

    class NetworkTransportApiConcurrent : public NetworkTest
    {
    protected:
        void TearDown() override
        {
            NetworkTransport::Shutdown();
            OknetManager::SetNetworkEventAvailableCallback(nullptr);
            NetworkTest::TearDown();
        }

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

        static uint16_t PortOf(int32_t host)
        {
            return OknetManager::Get().GetHostTable().slots[host].host->GetHost().GetLocalPort();
        }
    };

    TEST_F(NetworkTransportApiConcurrent, ManagedHostsExchangeReliableMessagesThroughTheProxy)
    {
        // Callbacks are handed over before the configuration's own check.
        GlobalConfig* global = ostrel::New<GlobalConfig>();
        global->set_NetworkEventAvailable(TransportNotices::Callback());
        global->m_ThreadPoolSize = 0;
        EXPECT_EQ("ArgumentOutOfRangeException", Raised([&] { NetworkTransport::Init(global); }).substr(0, 27));
        EXPECT_FALSE(NetworkTransport::IsStarted());
        global = ostrel::New<GlobalConfig>();
        global->set_ThreadAwakeTimeout(2);
        NetworkTransport::Init(global);
        ASSERT_TRUE(NetworkTransport::IsStarted());
        HostTopology* topology = ostrel::New<HostTopology>(FastConfig(), 4);
        const int32_t server = NetworkTransport::AddHost(topology, 0, Str("127.0.0.1"));
        const int32_t client = NetworkTransport::AddHost(topology, 0, Str("127.0.0.1"));
        ASSERT_GE(server, 0);
        ASSERT_GE(client, 0);
        LossyUdpProxySettings settings;
        settings.seed = 9;
        settings.dropRate = 0.1;
        settings.duplicateRate = 0.05;
        settings.reorderRate = 0.05;
        settings.maxDelayMs = 3;
        LossyUdpProxy proxy(PortOf(server), settings);
        proxy.Start();
        uint8_t error = 0;
        const int32_t connection = NetworkTransport::Connect(client, Str("127.0.0.1"), proxy.GetPort(), 0, error);
        ASSERT_NE(0, connection);

        const int32_t kCount = 300;
        ByteArray* buffer = ostrel::Array<uint8_t>::New(64);
        std::vector<int32_t> got;
        bool up = false;
        int32_t sent = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (int32_t(got.size()) < kCount && std::chrono::steady_clock::now() < deadline)
        {
            int32_t host = 0, id = 0, channel = 0, size = 0;
            error = 0;
            const int32_t type = NetworkTransport::Receive(host, id, channel, buffer, 64, size, error);
            if (type == NetworkEventType::ConnectEvent && host == client)
                up = true;
            if (type == NetworkEventType::DataEvent && host == server && size == 4)
                got.push_back(int32_t((*buffer)[0]) << 8 | (*buffer)[1]);
            if (up && sent < kCount)
            {
                ByteArray* message = ostrel::Array<uint8_t>::New(4);
                (*message)[0] = uint8_t(sent >> 8);
                (*message)[1] = uint8_t(sent);
                if (NetworkTransport::Send(client, connection, 0, message, 4, error))
                    ++sent;
            }
            if (type == NetworkEventType::Nothing)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        proxy.Stop();
        ASSERT_EQ(size_t(kCount), got.size());
        for (int32_t i = 0; i < kCount; ++i)
            ASSERT_EQ(i, got[size_t(i)]);
        EXPECT_GT(proxy.GetCounters().dropped, 0u);
        // The callback registered by the refused start was kept and hears of the events.
        EXPECT_GT(TransportNotices::s_Events.load(), 0);
        EXPECT_TRUE(NetworkTransport::Disconnect(client, connection, error));
    }

    TEST_F(NetworkTransportApiConcurrent, MisuseRaisesBeforeTheNativeSide)
    {
        EXPECT_EQ("NullReferenceException", Raised([] { NetworkTransport::GetMaxPacketSize(); }).substr(0, 22));
        NetworkTransport::Init();
        EXPECT_EQ(2000, NetworkTransport::GetMaxPacketSize());

        ConnectionConfig* config = ostrel::New<ConnectionConfig>();
        config->set_PacketSize(2000);
        config->set_FragmentSize(100);
        HostTopology* fits = ostrel::New<HostTopology>(config, 2);
        NetworkTransport::CheckTopology(fits);
        config->set_PacketSize(2001);
        HostTopology* tooLarge = ostrel::New<HostTopology>(config, 2);
        HostTopology* special = ostrel::New<HostTopology>(ostrel::New<ConnectionConfig>(), 2);
        special->AddSpecialConnectionConfig(config);

        // A TCP listener on a port makes it taken for a web socket host.
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
        ASSERT_EQ(0, listen(listener, 1));
        socklen_t length = sizeof(address);
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        const int32_t taken = ntohs(address.sin_port);

        uint8_t error = 9;
        ByteArray* ten = ostrel::Array<uint8_t>::New(10);
        const std::pair<std::string, std::function<void()>> refused[] = {
            {"ArgumentOutOfRangeException: Default config: packet size should be less than packet size in global "
             "config: 2000",
                [&] { NetworkTransport::AddHost(tooLarge, 0, Str("127.0.0.1")); }},
            {"ArgumentOutOfRangeException: Special config 0: packet size",
                [&] { NetworkTransport::AddHost(special, 0, nullptr); }},
            {"NullReferenceException", [&] { NetworkTransport::AddHost(nullptr, 0, nullptr); }},
            {"InvalidOperationException: Cannot open web socket on port " + std::to_string(taken),
                [&] { NetworkTransport::AddWebsocketHost(fits, taken, Str("127.0.0.1")); }},
            {"NullReferenceException", [&] { NetworkTransport::Send(0, 1, 0, nullptr, 4, error); }},
            {"ArgumentOutOfRangeException: Size: 11 is greater than buffer length: 10",
                [&] { NetworkTransport::StartBroadcastDiscovery(0, 47777, 1, 1, 1, ten, 11, 100, error); }},
            {"ArgumentOutOfRangeException: Cannot broadcast an empty payload",
                [&] { NetworkTransport::StartBroadcastDiscovery(0, 47777, 1, 1, 1, ten, 0, 100, error); }},
            {"NullReferenceException", [&] { NetworkTransport::ConnectEndPoint(0, nullptr, 0, error); }},
            {"ArgumentException: Endpoint of this type is not supported",
                [&] { NetworkTransport::ConnectEndPoint(0, ostrel::New<ConnectionConfig>(), 0, error); }},
            {"NullReferenceException", [&] { NetworkTransport::UsesPlatformProtocols(nullptr); }},
            {"ArgumentOutOfRangeException: FragmentSize",
                [] {
                    ConnectionConfig* bad = ostrel::New<ConnectionConfig>();
                    bad->set_PacketSize(128);
                    ostrel::New<HostTopology>(bad, 1);
                }},
            {"ArgumentOutOfRangeException: requested qos type doesn't exist: 11",
                [] { ostrel::New<ConnectionConfig>()->AddChannel(11); }},
            {"ArgumentException", [&] { special->GetSpecialConnectionConfig(0); }},
        };
        for (const auto& [expected, action] : refused)
            EXPECT_EQ(expected, Raised(action).substr(0, expected.size()));
        close(listener);
        EXPECT_EQ(0, error);
        EXPECT_EQ(0, OknetManager::Get().GetHostTable().activeCount.load());
        EXPECT_FALSE(NetworkTransport::UsesPlatformProtocols(ostrel::New<ConnectionConfig>()));

        // The private copy takes the derived bandwidth; special configurations are counted from 1.
        EXPECT_EQ(200000u, fits->get_DefaultConfig()->get_InitialBandwidth());
        EXPECT_EQ(144000u, ostrel::New<ConnectionConfig>(ostrel::New<ConnectionConfig>())->get_InitialBandwidth());
        EXPECT_EQ(2001, special->GetSpecialConnectionConfig(1)->get_PacketSize());
        // 255 channels pass the check; the native side keeps 254 of them.
        ConnectionConfig* many = ostrel::New<ConnectionConfig>();
        for (int32_t i = 0; i < 255; ++i)
            many->AddChannel(0);
        ConnectionConfig::Validate(many);
        many->AddChannel(0);
        EXPECT_EQ("ArgumentOutOfRangeException", Raised([&] { ConnectionConfig::Validate(many); }).substr(0, 27));
    }
}
