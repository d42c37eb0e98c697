// Shared order groups between two hosts on 127.0.0.1, over connections that reuse their slots.
#include "Modules/Oknet/Tests/OknetConnectionTestFixture.h"

// A connection on a slot used before: its order numbers start where the peer's fresh receiver expects
// them, so its reliable and unreliable messages of the group arrive.
TEST_P(OknetConnectionConcurrentTest, AnOrderGroupStartsAfreshOnAReusedConnection)
{
    const uint8_t reliable = OknetConfiguration::AddChannel(*m_Config, uint8_t(OknetQosType::Reliable));
    const uint8_t unreliable = OknetConfiguration::AddChannel(*m_Config, uint8_t(OknetQosType::Unreliable));
    const uint8_t group[] = {reliable, unreliable};
    ASSERT_TRUE(OknetConfiguration::MakeChannelsSharedOrder(*m_Config, group, 2));
    // One slot per host: every connection of a host reuses it.
    OknetConfiguration::DestroyHostTopology(m_Topology);
    m_Topology = OknetConfiguration::CreateHostTopology(*m_Config, 1);
    const int32_t server = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    const int32_t client = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
    TransportError error = TransportError::Ok;
    for (int round = 0; round < 2; ++round)
    {
        int32_t clientConnection = 0;
        int32_t serverConnection = 0;
        ASSERT_TRUE(Connect(client, server, PortOf(server), clientConnection, serverConnection)) << round;
        const std::vector<uint8_t> message = {uint8_t(round), 7, 9};
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(m_Manager->Send(client, clientConnection, reliable, message.data(), 3, error));
        OknetTestEvent event;
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_TRUE(WaitFor(TransportEventType::DataEvent, server, event, serverConnection, 2000))
                << "round " << round << ", message " << i;
            EXPECT_EQ(reliable, event.channel);
            EXPECT_EQ(message, event.bytes);
        }
        ASSERT_TRUE(m_Manager->Send(client, clientConnection, unreliable, message.data(), 3, error));
        ASSERT_TRUE(WaitFor(TransportEventType::DataEvent, server, event, serverConnection, 1000)) << round;
        EXPECT_EQ(unreliable, event.channel);
        // The client's own disconnect frees its slot without an event; the server's side ends with one.
        ASSERT_TRUE(m_Manager->Disconnect(client, clientConnection, error));
        ASSERT_TRUE(WaitFor(TransportEventType::DisconnectEvent, server, event, serverConnection)) << round;
    }
}
