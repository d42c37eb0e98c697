// Shared order groups between two hosts on 127.0.0.1, over connections that reuse their slots.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "Modules/Oknet/OknetManager.h"
#include "Testing/LogCapture.h"

namespace
{
    struct OknetGroupEvent
    {
        TransportEventType type = TransportEventType::Nothing;
        int32_t host = -1;
        int32_t connection = 0;
        int32_t channel = 0;
        std::vector<uint8_t> bytes;
    };

    class OknetOrderGroupConcurrentTest : public testing::TestWithParam<uint8_t>
    {
    protected:
        void SetUp() override
        {
            OknetGlobalConfig global;
            global.m_ReactorModel = GetParam();
            global.m_ThreadAwakeTimeout = 2;
            m_Manager = OknetManager::InitializeClassWithConfig(&global);
            m_Config = OknetConfiguration::CreateConnectionConfig();
            m_Reliable = OknetConfiguration::AddChannel(*m_Config, uint8_t(OknetQosType::Reliable));
            m_Unreliable = OknetConfiguration::AddChannel(*m_Config, uint8_t(OknetQosType::Unreliable));
            const uint8_t group[] = {m_Reliable, m_Unreliable};
            ASSERT_TRUE(OknetConfiguration::MakeChannelsSharedOrder(*m_Config, group, 2));
            m_Config->m_ProtocolOptional.m_AckDelay = 4;
            m_Config->m_ProtocolOptional.m_SendDelay = 1;
            // One slot per host: every connection of a host reuses it.
            m_Topology = OknetConfiguration::CreateHostTopology(*m_Config, 1);
        }
        void TearDown() override
        {
            OknetManager::Cleanup();
            OknetConfiguration::DestroyHostTopology(m_Topology);
            OknetConfiguration::DestroyConnectionConfig(m_Config);
        }

        uint16_t PortOf(int32_t host) { return m_Manager->GetHostTable().slots[host].host->GetHost().GetLocalPort(); }

        OknetGroupEvent Pop()
        {
            OknetGroupEvent event;
            uint8_t buffer[2048];
            int32_t size = 0;
            TransportError error = TransportError::Ok;
            event.type = m_Manager->PopData(event.host, event.connection, event.channel, buffer, sizeof(buffer), size,
                error);
            if (event.type == TransportEventType::DataEvent)
                event.bytes.assign(buffer, buffer + size);
            return event;
        }

        // Pops events until `done` is true for one of them or the time runs out.
        template<class Done>
        bool PopUntil(Done done, int milliseconds = 2000)
        {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
            while (std::chrono::steady_clock::now() < deadline)
            {
                const OknetGroupEvent event = Pop();
                if (event.type == TransportEventType::Nothing)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                else if (done(event))
                    return true;
            }
            return false;
        }

        LogCapture m_Quiet;
        OknetManager* m_Manager = nullptr;
        OknetConnectionConfig* m_Config = nullptr;
        OknetHostTopology* m_Topology = nullptr;
        uint8_t m_Reliable = 0;
        uint8_t m_Unreliable = 0;
    };
}

INSTANTIATE_TEST_SUITE_P(ReactorModels, OknetOrderGroupConcurrentTest, testing::Values(uint8_t(0), uint8_t(1)));

// A connection on a slot used before: its order numbers start where the peer's fresh receiver expects
// them, so its reliable and unreliable messages of the group arrive.
TEST_P(OknetOrderGroupConcurrentTest, AGroupStartsAfreshOnAReusedConnection)
{
    const int32_t server = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    const int32_t client = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    TransportError error = TransportError::Ok;
    for (int round = 0; round < 2; ++round)
    {
        const int32_t clientConnection = m_Manager->Connect(client, "127.0.0.1", PortOf(server), 0, error);
        ASSERT_NE(0, clientConnection) << round;
        int32_t serverConnection = 0;
        int connected = 0;
        ASSERT_TRUE(PopUntil([&](const OknetGroupEvent& event) {
            if (event.type == TransportEventType::ConnectEvent && event.host == server)
                serverConnection = event.connection;
            connected += event.type == TransportEventType::ConnectEvent ? 1 : 0;
            return connected == 2;
        })) << round;
        const uint8_t message[3] = {uint8_t(round), 7, 9};
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(m_Manager->Send(client, clientConnection, m_Reliable, message, sizeof(message), error));
        int received = 0;
        PopUntil([&](const OknetGroupEvent& event) {
            if (event.type == TransportEventType::DataEvent && event.host == server && event.channel == m_Reliable)
                received += event.bytes == std::vector<uint8_t>(message, message + 3) ? 1 : 100;
            return received >= 3;
        });
        EXPECT_EQ(3, received) << "round " << round;
        ASSERT_TRUE(m_Manager->Send(client, clientConnection, m_Unreliable, message, sizeof(message), error));
        EXPECT_TRUE(PopUntil([&](const OknetGroupEvent& event) {
            return event.type == TransportEventType::DataEvent && event.host == server && event.channel == m_Unreliable;
        })) << "round "
            << round;
        // The client's own disconnect frees its slot without an event; the server's side ends with one.
        ASSERT_TRUE(m_Manager->Disconnect(client, clientConnection, error));
        ASSERT_TRUE(PopUntil([&](const OknetGroupEvent& event) {
            return event.type == TransportEventType::DisconnectEvent && event.host == server &&
                event.connection == serverConnection;
        })) << round;
    }
}
